// AVX builds: 32-byte moves and fills with no 256-bit integer arithmetic,
// so AVX alone suffices (they are still selected only with AVX2 usable).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/detail/VxCPUFeatures.h"
#include "imaging/kernels/BlockKernels.h"
#include "imaging/kernels/BlockKernelsReplicate.inc"

VX_NAMESPACE_BEGIN

namespace {

struct Vec256 {
    static constexpr size_t kWidth = 32;
    static constexpr size_t kPrefetch = 512;
    static __m256i Load(const u8* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
    static __m256i LoadU(const u8* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(u8* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
    static void StoreU(u8* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static void Stream(u8* p, __m256i v) { _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v); }
    static __m256i Set1x32(u32 v) { return _mm256_set1_epi32(static_cast<int>(v)); }
};

#include "imaging/kernels/BlockKernelsCopy.inc"
#include "imaging/kernels/BlockKernelsFill.inc"

// Below 64 KiB 32-byte stores beat rep movsb (16 KiB: 0.66 against 0.71
// ms for 64 MiB in all); from there to the streaming size the string move
// was 1-2 % faster (it matches the C library, which moves strings there).
constexpr size_t kRepMovsFrom = size_t{64} << 10;
constexpr size_t kRepMovsTo = kCopyNonTemporalFrom;

}  // namespace

void VxCopyMemory_AVX(void* dst, const void* src, size_t bytes) {
    static const bool fastStrings = HasFastStringMoves();
    CopyForward<Vec256>(dst, src, bytes, fastStrings ? &RepMovsb : nullptr, kRepMovsFrom, kRepMovsTo);
}

void VxFillPixels32_AVX(void* dst, u32 value, size_t count) { FillPixels<Vec256, false>(dst, value, count); }
void VxStreamPixels32_AVX(void* dst, u32 value, size_t count) { FillPixels<Vec256, true>(dst, value, count); }

void VxReplicatePixels32x2_AVX(void* dst, const void* src, size_t srcBytes) {
    ReplicateRows32x2(dst, src, srcBytes, [](u8* d, const u8* s) {
        for (int k = 0; k < 2; ++k) {
            // In-lane unpacks give p0p0p1p1|p4p4p5p5 and p2p2p3p3|p6p6p7p7;
            // the lane exchange puts them in order.
            const __m256 v = _mm256_loadu_ps(reinterpret_cast<const float*>(s + 32 * k));
            const __m256 lo = _mm256_unpacklo_ps(v, v), hi = _mm256_unpackhi_ps(v, v);
            _mm256_storeu_ps(reinterpret_cast<float*>(d + 64 * k), _mm256_permute2f128_ps(lo, hi, 0x20));
            _mm256_storeu_ps(reinterpret_cast<float*>(d + 64 * k + 32), _mm256_permute2f128_ps(lo, hi, 0x31));
        }
    });
}

VX_NAMESPACE_END

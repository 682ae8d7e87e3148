// SSSE3 plane kernels: a byte shuffle gathers the channels inside each
// 16-byte group (mask in slot 0), dword and qword unpacks join the groups.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/Planes.h"
#include "imaging/kernels/Planes.inc"

// Splits rows of interleaved pixels into two, three or four planes, or pulls out a single channel,
// 64 input bytes at a time. The parameter block supplies the byte shuffle, so one code path serves
// whatever channel order the mask describes. Loads and stores are the aligned forms, so their
// addresses must be multiples of 16.
VX_NAMESPACE_BEGIN

namespace {

inline __m128i L(const u8* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void S(u8* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

template <u32 kPlanes>
void Split(void* out, const void* in, u32 count, const void* params) {
    const __m128i m = arrange_lanes::S128::Slot(params, 0);
    planes::ForEachGroup<4>(out, in, count, [m](const u8* s, u8* const* d, u32 o) {
        const __m128i v0 = _mm_shuffle_epi8(L(s), m), v1 = _mm_shuffle_epi8(L(s + 16), m);
        const __m128i v2 = _mm_shuffle_epi8(L(s + 32), m), v3 = _mm_shuffle_epi8(L(s + 48), m);
        // After the shuffle, dword k of each register belongs to plane k. The unpacks transpose
        // that 4x4 dword matrix: t0 and t2 carry dwords 0 and 1, t1 and t3 carry 2 and 3.
        const __m128i t0 = _mm_unpacklo_epi32(v0, v1), t1 = _mm_unpackhi_epi32(v0, v1);
        const __m128i t2 = _mm_unpacklo_epi32(v2, v3), t3 = _mm_unpackhi_epi32(v2, v3);
        S(d[0] + o, _mm_unpacklo_epi64(t0, t2));
        S(d[1] + o, _mm_unpackhi_epi64(t0, t2));
        if (kPlanes > 2) S(d[2] + o, _mm_unpacklo_epi64(t1, t3));
        if (kPlanes > 3) S(d[3] + o, _mm_unpackhi_epi64(t1, t3));
    });
}

}  // namespace

void VxSplitPlanes4Shuffle_SSSE3(void* out, const void* in, u32 count, const void* p) { Split<4>(out, in, count, p); }
void VxSplitPlanes3Shuffle_SSSE3(void* out, const void* in, u32 count, const void* p) { Split<3>(out, in, count, p); }
void VxSplitPlanes2Shuffle_SSSE3(void* out, const void* in, u32 count, const void* p) { Split<2>(out, in, count, p); }

void VxExtractChannelShuffle_SSSE3(void* out, const void* in, u32 count, const void* params) {
    const __m128i m = arrange_lanes::S128::Slot(params, 0);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // count is in 16-byte input units and is in effect rounded up to a multiple of 4: 5 units read
    // 128 bytes and write 32.
    for (u32 u = 0; u < count; u += 4, s += 64, d += 16) {
        const __m128i a = _mm_shuffle_epi8(L(s), m), b = _mm_shuffle_epi8(L(s + 16), m);
        const __m128i c = _mm_shuffle_epi8(L(s + 32), m), e = _mm_shuffle_epi8(L(s + 48), m);
        S(d, _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, e)));
    }
}

VX_NAMESPACE_END

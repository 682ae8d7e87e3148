// SSE2 builds of the channel-converter kernels: byte reversal by shifts
// and masks, 12-byte pixels gathered with float shuffles, narrowing through
// signed 16-bit packs.
#include <emmintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelConvert.h"

// Supplies the SSE2 versions of the steps that differ between instruction sets and hands them, as
// the type L, to the shared loops in ChannelConvert.inc. The exported 10-bit and float kernels are
// thin instantiations of those loops. The 16-bit narrowing and the 128-bit channel exchange are
// written out here instead, with aligned loads and stores throughout, so both pointers must be
// 16-byte aligned.
VX_NAMESPACE_BEGIN

namespace {

struct SLanesSSE2 {
    // Exchanges the 16-bit halves, then the bytes within each half: 0x11223344 becomes 0x33441122,
    // then 0x44332211.
    static __m128i Bswap32(__m128i v) {
        const __m128i m = _mm_set1_epi32(0x00FF00FF);
        const __m128i halves = _mm_or_si128(_mm_slli_epi32(v, 16), _mm_srli_epi32(v, 16));
        return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(halves, m), 8), _mm_and_si128(_mm_srli_epi16(halves, 8), m));
    }
    // Units r0g0b0r1 g1b1r2g2 b2r3g3b3.
    static void Load3(const float* s, __m128 px[4]) {
        // Reads 48 bytes from a 16-byte aligned address and spreads them over four registers, one
        // pixel each. Only lanes 0 to 2 are meaningful; the fourth holds a leftover such as r1 or
        // b1 and must not be taken for alpha.
        const __m128 u0 = _mm_load_ps(s), u1 = _mm_load_ps(s + 4), u2 = _mm_load_ps(s + 8);
        px[0] = u0;
        const __m128 t = _mm_shuffle_ps(u0, u1, _MM_SHUFFLE(1, 0, 3, 3));  // r1 r1 g1 b1
        px[1] = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 2, 1));
        px[2] = _mm_shuffle_ps(u1, u2, _MM_SHUFFLE(0, 0, 3, 2));
        px[3] = _mm_shuffle_ps(u2, u2, _MM_SHUFFLE(3, 3, 2, 1));
    }
    // Saturates twice: 300 becomes 255 and -5 becomes 0. The signed first pack also handles large
    // values, as 70000 stops at 32767 and then at 255.
    static __m128i Narrow(__m128i a, __m128i b, __m128i c, __m128i d) {
        return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    }
    // Per 64-bit lane: two pixels' six colour bytes.
    static void StoreRGB(u8* d, __m128i v) {
        const __m128i lo24 = _mm_set1_epi64x(0xFFFFFF), hi24 = _mm_set1_epi64x(0xFFFFFF000000ll);
        // Shifting the lane right by 8 closes the gap left by the first pixel's fourth byte,
        // moving the second pixel from bytes 4..6 to 3..5. The masks leave bytes 6 and 7 zero,
        // which the next step relies on when it ORs into them.
        const __m128i six = _mm_or_si128(_mm_and_si128(v, lo24), _mm_and_si128(_mm_srli_epi64(v, 8), hi24));
        // Lane 1's six bytes follow lane 0's.
        const __m128i first = _mm_or_si128(six, _mm_slli_epi64(_mm_srli_si128(six, 8), 48));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), first);
        // The first store already took two of lane 1's six bytes, so the shift by 16 leaves the
        // other four. Writing 8 and then 4 bytes touches exactly 12, with no alignment needed.
        const u32 tail = u32(_mm_cvtsi128_si32(_mm_srli_epi64(_mm_srli_si128(six, 8), 16)));
        __builtin_memcpy(d + 8, &tail, 4);
    }
};

}  // namespace

VX_NAMESPACE_END

#include "imaging/kernels/ChannelConvert.inc"

VX_NAMESPACE_BEGIN

using L = SLanesSSE2;

void VxUnpack10BETo8_SSE(void* d, const void* s, size_t n) { channel_convert::Unpack10To8<L, true, false>(d, s, n); }
void VxUnpack10BETo8Swap_SSE(void* d, const void* s, size_t n) { channel_convert::Unpack10To8<L, true, true>(d, s, n); }
void VxUnpack10To8_SSE(void* d, const void* s, size_t n) { channel_convert::Unpack10To8<L, false, false>(d, s, n); }
void VxUnpack10To8Swap_SSE(void* d, const void* s, size_t n) { channel_convert::Unpack10To8<L, false, true>(d, s, n); }
void VxPackFloatTo10_SSE(void* d, const void* s, size_t n) { channel_convert::PackFloatTo10<L, false>(d, s, n); }
void VxPackFloatTo10BE_SSE(void* d, const void* s, size_t n) { channel_convert::PackFloatTo10<L, true>(d, s, n); }
void VxPackFloatTo8RGB_SSE(void* d, const void* s, size_t n) { channel_convert::PackFloatTo8RGB<L>(d, s, n); }
void VxPackFloatRGBTo10_SSE(void* d, const void* s, size_t n) { channel_convert::PackFloatRGBTo10<L, false>(d, s, n); }
void VxPackFloatRGBTo10BE_SSE(void* d, const void* s, size_t n) { channel_convert::PackFloatRGBTo10<L, true>(d, s, n); }

// The 16-to-8-bit narrowing (AVX2 builds of the four-channel forms in
// ChannelConvert_AVX2.cpp) and the 128-bit channel exchange.
namespace {
// The shift must precede the pack, which reads its input as signed: 0xFF12 would count as negative
// and become 0, while 0x00FF passes through as 255.
inline __m128i Top8x16(const __m128i* s) {
    return _mm_packus_epi16(_mm_srli_epi16(_mm_load_si128(s), 8), _mm_srli_epi16(_mm_load_si128(s + 1), 8));
}
// Within each four-word pixel, words 0 and 2 trade places while 1 and 3 stay.
inline __m128i SwapRB16(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2)); }
}  // namespace

void VxPack16To8_SSE(void* dst, const void* src, size_t count) {
    const __m128i* s = static_cast<const __m128i*>(src);
    __m128i* d = static_cast<__m128i*>(dst);
    for (size_t i = 0; i < count; i += 16, s += 8, d += 4) {
        // One pass reads 128 bytes, so this reaches two passes ahead. Near the end of the row it
        // points past the data, which is harmless because a prefetch does not fault.
        _mm_prefetch(reinterpret_cast<const char*>(s) + 256, _MM_HINT_NTA);
        for (int k = 0; k < 4; ++k) _mm_store_si128(d + k, Top8x16(s + 2 * k));
    }
}

void VxPack16To8Swap_SSE(void* dst, const void* src, size_t count) {
    const __m128i* s = static_cast<const __m128i*>(src);
    __m128i* d = static_cast<__m128i*>(dst);
    for (size_t i = 0; i < count; i += 16, s += 8, d += 4) {
        _mm_prefetch(reinterpret_cast<const char*>(s) + 256, _MM_HINT_NTA);
        for (int k = 0; k < 4; ++k) {
            // Channels are exchanged while still 16 bits wide, since SSE2 can shuffle words but
            // not single bytes.
            const __m128i a = SwapRB16(_mm_load_si128(s + 2 * k)), b = SwapRB16(_mm_load_si128(s + 2 * k + 1));
            _mm_store_si128(d + k, _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
        }
    }
}

void VxPack16To8Dense_SSE(void* dst, const void* src, size_t count) {
    const __m128i* s = static_cast<const __m128i*>(src);
    __m128i* d = static_cast<__m128i*>(dst);
    // 32 samples are 64 source bytes and 32 destination bytes, hence four registers in and two
    // out.
    for (size_t i = 0; i < count; i += 32, s += 4, d += 2) {
        _mm_prefetch(reinterpret_cast<const char*>(s) + 256, _MM_HINT_NTA);
        _mm_store_si128(d, Top8x16(s));
        _mm_store_si128(d + 1, Top8x16(s + 2));
    }
}

void VxSwapRB128_SSE(void* dst, const void* src, size_t count) {
    const __m128i* s = static_cast<const __m128i*>(src);
    __m128i* d = static_cast<__m128i*>(dst);
    // One register is one pixel, so any count works here, and dst may equal src.
    for (size_t i = 0; i < count; ++i) _mm_store_si128(d + i, _mm_shuffle_epi32(_mm_load_si128(s + i), _MM_SHUFFLE(3, 0, 1, 2)));
}

VX_NAMESPACE_END

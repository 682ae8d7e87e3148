// SSE4.1 builds of the channel-converter kernels: 12-byte pixels gathered
// by float blends, narrowing through unsigned 32-bit packs.
#include <smmintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelConvert.h"

// Supplies the SSE4.1 versions of the steps that the shared loops in ChannelConvert.inc take
// through the type L, and instantiates the float kernels with them. The four-channel 8-bit packer
// has its own loop here but takes its pixel conversion from the same shared code.
VX_NAMESPACE_BEGIN

namespace {

struct SLanesSSE41 {
    static __m128i Bswap32(__m128i v) { return _mm_shuffle_epi8(v, _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12)); }
    // Units r0g0b0r1 g1b1r2g2 b2r3g3b3.
    static void Load3(const float* s, __m128 px[4]) {
        const __m128 u0 = _mm_load_ps(s), u1 = _mm_load_ps(s + 4), u2 = _mm_load_ps(s + 8);
        const __m128 b = _mm_blend_ps(u0, u1, 0x7);  // g1 b1 r2 r1
        const __m128 c = _mm_blend_ps(u1, u2, 0x3);  // b2 r3 r2 g2
        px[0] = u0;
        // The blend left each float in its own lane, so r1 sits last; this rotation gives r1 g1 b1
        // r2. The fourth lane is a leftover of the next pixel, not alpha.
        px[1] = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 1, 0, 3));
        px[2] = _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 0, 3, 2));
        px[3] = _mm_shuffle_ps(u2, u2, _MM_SHUFFLE(3, 3, 2, 1));
    }
    // Lanes must not exceed 32767: the second pack reads its words as signed, so 300 becomes 255
    // but 40000 would become 0. Negative lanes become 0 in the first pack.
    static __m128i Narrow(__m128i a, __m128i b, __m128i c, __m128i d) {
        return _mm_packus_epi16(_mm_packus_epi32(a, b), _mm_packus_epi32(c, d));
    }
    static void StoreRGB(u8* d, __m128i v) {
        // Drops every fourth byte, leaving twelve colour bytes at the front, stored below as 8 and
        // 4 so that nothing past them is written.
        const __m128i rgb = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), rgb);
        const u32 tail = u32(_mm_extract_epi32(rgb, 2));
        __builtin_memcpy(d + 8, &tail, 4);
    }
};

}  // namespace

VX_NAMESPACE_END

#include "imaging/kernels/ChannelConvert.inc"

VX_NAMESPACE_BEGIN

using L = SLanesSSE41;

void VxPackFloatTo8RGB_SSE41(void* d, const void* s, size_t n) { channel_convert::PackFloatTo8RGB<L>(d, s, n); }
void VxPackFloatRGBTo10_SSE41(void* d, const void* s, size_t n) { channel_convert::PackFloatRGBTo10<L, false>(d, s, n); }
void VxPackFloatRGBTo10BE_SSE41(void* d, const void* s, size_t n) { channel_convert::PackFloatRGBTo10<L, true>(d, s, n); }

void VxPackFloatTo8_SSE41(void* dst, const void* src, size_t count) {
    const float* s = static_cast<const float*>(src);
    __m128i* d = static_cast<__m128i*>(dst);
    // s counts floats, so 16 is four pixels or 64 bytes, narrowed to one register. The store needs
    // a 16-byte aligned destination.
    for (size_t i = 0; i < count; i += 4, s += 16, ++d) {
        _mm_prefetch(reinterpret_cast<const char*>(s) + 256, _MM_HINT_NTA);
        _mm_store_si128(d, channel_convert::Pixels8<L>(s));
    }
}

VX_NAMESPACE_END

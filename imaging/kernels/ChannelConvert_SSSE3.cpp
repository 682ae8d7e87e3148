// SSSE3 builds of the channel-converter kernels: byte reversal, channel
// exchange and gathering by byte shuffles, 12-byte pixels by byte
// alignment.
#include <tmmintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelConvert.h"

// Rearranges or narrows pixel channels in fixed blocks of 16-byte vectors. Five entry points pass
// a struct of static vector helpers to the channel_convert templates and add nothing of their own.
// The three others carry their own loops: two exchange the first and third byte of a pixel with a
// single shuffle mask, and the last one narrows 16-bit channels with a mask table built at compile
// time. Apart from that constant table nothing is shared between calls.
VX_NAMESPACE_BEGIN

namespace {

struct SLanesSSSE3 {
    static __m128i Bswap32(__m128i v) { return _mm_shuffle_epi8(v, _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12)); }
    // Splits twelve packed floats into four vectors, one per RGB pixel, and needs s aligned to 16
    // bytes. Pixel 1 is floats 3 to 5, so it is cut from the join of u0 and u1 at byte 12. Lane 3
    // is not a channel: it holds the next pixel's first float in px[0] to px[2] and zero in px[3].
    static void Load3(const float* s, __m128 px[4]) {
        const __m128i u0 = _mm_load_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i u1 = _mm_load_si128(reinterpret_cast<const __m128i*>(s + 4));
        const __m128i u2 = _mm_load_si128(reinterpret_cast<const __m128i*>(s + 8));
        px[0] = _mm_castsi128_ps(u0);
        px[1] = _mm_castsi128_ps(_mm_alignr_epi8(u1, u0, 12));
        px[2] = _mm_castsi128_ps(_mm_alignr_epi8(u2, u1, 8));
        px[3] = _mm_castsi128_ps(_mm_srli_si128(u2, 4));
    }
    // Both packing steps saturate, so out-of-range values clamp instead of wrapping: 300 becomes
    // 255, -5 becomes 0, and 70000 passes through 32767 to 255.
    static __m128i Narrow(__m128i a, __m128i b, __m128i c, __m128i d) {
        return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    }
    // Drops the fourth byte of each pixel and writes exactly 12 bytes, as 8 plus 4, so that the
    // bytes after d + 11 stay untouched.
    static void StoreRGB(u8* d, __m128i v) {
        const __m128i rgb = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), rgb);
        const u32 tail = u32(_mm_cvtsi128_si32(_mm_srli_si128(rgb, 8)));
        __builtin_memcpy(d + 8, &tail, 4);
    }
};

}  // namespace

VX_NAMESPACE_END

#include "imaging/kernels/ChannelConvert.inc"

VX_NAMESPACE_BEGIN

using L = SLanesSSSE3;

void VxUnpack10BETo8_SSSE3(void* d, const void* s, size_t n) { channel_convert::Unpack10To8<L, true, false>(d, s, n); }
void VxUnpack10BETo8Swap_SSSE3(void* d, const void* s, size_t n) { channel_convert::Unpack10To8<L, true, true>(d, s, n); }
void VxPackFloatTo10BE_SSSE3(void* d, const void* s, size_t n) { channel_convert::PackFloatTo10<L, true>(d, s, n); }
void VxPackFloatTo8RGB_SSSE3(void* d, const void* s, size_t n) { channel_convert::PackFloatTo8RGB<L>(d, s, n); }
void VxPackFloatRGBTo10BE_SSSE3(void* d, const void* s, size_t n) { channel_convert::PackFloatRGBTo10<L, true>(d, s, n); }

// Only SSSE3 builds exist of these.
void VxSwapRGB24_SSSE3(void* dst, const void* src, size_t count) {
    // Index 15 maps to itself. In place, the next group loads that byte after this group has
    // stored it, so it must survive unchanged.
    const __m128i mask = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    // A block is 30 pixels or 90 bytes, and a started block is processed whole, so count has to be
    // a multiple of 30.
    for (size_t i = 0; i < count; i += 30, s += 90, d += 90) {
        _mm_prefetch(reinterpret_cast<const char*>(s) + 256, _MM_HINT_NTA);
        // Five pixels per group; the sixteenth byte (the next pixel's first)
        // goes back unchanged and the next group rewrites it.
        for (int g = 0; g < 6; ++g) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 15 * g));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 15 * g), _mm_shuffle_epi8(v, mask));
        }
    }
}

void VxSwizzle32_SSSE3(void* dst, const void* src, size_t count) {
    const __m128i mask = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m128i* s = static_cast<const __m128i*>(src);
    __m128i* d = static_cast<__m128i*>(dst);
    // One step is 16 pixels in four vectors, so count has to be a multiple of 16. The source must
    // be 16-byte aligned, the destination need not be.
    for (size_t i = 0; i < count; i += 16, s += 4, d += 4) {
        for (int k = 0; k < 4; ++k) _mm_storeu_si128(d + k, _mm_shuffle_epi8(_mm_load_si128(s + k), mask));
    }
}

namespace {

// Masks gathering the top bytes of eight 6-byte pixels (48 bytes, three
// units) into two units of 4-byte pixels: kMasks[swap][out unit][src unit].
struct SPack16Masks {
    alignas(16) u8 m[2][2][3][16];
    constexpr SPack16Masks() : m() {
        for (int swap = 0; swap < 2; ++swap)
            for (int out = 0; out < 2; ++out)
                for (int unit = 0; unit < 3; ++unit)
                    for (int b = 0; b < 16; ++b) {
                        const int pixel = 4 * out + b / 4, ch = b % 4;
                        // A set top bit makes the shuffle write zero, so a byte found in another
                        // unit, or the fourth channel, adds nothing to the OR.
                        u8 v = 0x80;
                        if (ch < 3) {
                            const int from = swap ? 2 - ch : ch;
                            // The + 1 picks the high byte of a little-endian 16-bit sample. With
                            // swap 0, out 0 and b 10, pixel and ch are both 2 and index is 17,
                            // which is byte 1 of unit 1.
                            const int index = 6 * pixel + 2 * from + 1;
                            if (index / 16 == unit) v = u8(index % 16);
                        }
                        m[swap][out][unit][b] = v;
                    }
    }
};
constexpr SPack16Masks kPack16Masks;

}  // namespace

void VxPack16To8RGB_SSSE3(void* dst, const void* src, size_t count, u32 selector) {
    const auto& m = kPack16Masks.m[selector == 32 ? 1 : 0];
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i* s = static_cast<const __m128i*>(src);
    __m128i* d = static_cast<__m128i*>(dst);
    for (size_t i = 0; i < count; i += 8, s += 3, d += 2) {
        _mm_prefetch(reinterpret_cast<const char*>(s) + 256, _MM_HINT_NTA);
        // All three units are read before the first store. As output advances 32 bytes for 48
        // read, dst may equal src.
        const __m128i u[3] = {_mm_load_si128(s), _mm_load_si128(s + 1), _mm_load_si128(s + 2)};
        for (int out = 0; out < 2; ++out) {
            // The masks leave byte 3 of every pixel zero, so starting from alpha makes it 255.
            // Colour is truncated, not rounded: 0x12FF gives 0x12.
            __m128i v = alpha;
            for (int unit = 0; unit < 3; ++unit)
                v = _mm_or_si128(v, _mm_shuffle_epi8(u[unit], _mm_load_si128(reinterpret_cast<const __m128i*>(m[out][unit]))));
            _mm_store_si128(d + out, v);
        }
    }
}

VX_NAMESPACE_END

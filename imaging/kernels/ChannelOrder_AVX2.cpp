// AVX2 builds of the byte shuffle, the row copies and the 16-bit chroma fill.
#include <immintrin.h>

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelOrder.h"

// Processes rows in 256-bit steps and finishes the remaining 16-byte units with 128-bit ones. The
// shuffle and the copies take four units per turn, while the chroma fill advances by two because
// it also looks one unit ahead. Row data is accessed with unaligned loads and stores, and each
// entry point clears the upper register halves before it returns.
VX_NAMESPACE_BEGIN

void VxShuffleBytesOp_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m128i p = _mm_load_si128(static_cast<const __m128i*>(params));
    // The 256-bit shuffle looks up bytes within each 128-bit lane, so both lanes need their own
    // copy of the pattern. That keeps every index inside its own unit.
    const __m256i pattern = _mm256_broadcastsi128_si256(p);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    u32 u = 0;
    for (; u + 4 <= count; u += 4) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * size_t(u)));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * size_t(u) + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * size_t(u)), _mm256_shuffle_epi8(a, pattern));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * size_t(u) + 32), _mm256_shuffle_epi8(b, pattern));
    }
    for (; u < count; ++u) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * size_t(u)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * size_t(u)), _mm_shuffle_epi8(x, p));
    }
    _mm256_zeroupper();
}

namespace {

// Leaves the upper register halves dirty, so the caller has to run _mm256_zeroupper afterwards.
inline void Copy256(u8* d, const u8* s, u32 count) {
    u32 u = 0;
    for (; u + 4 <= count; u += 4) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * size_t(u)));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * size_t(u) + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * size_t(u)), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * size_t(u) + 32), b);
    }
    for (; u < count; ++u)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * size_t(u)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * size_t(u))));
}

}  // namespace

void VxCopyRow_AVX2(void* out, const void* in, u32 count, const void* /*params*/) {
    Copy256(static_cast<u8*>(out), static_cast<const u8*>(in), count);
    _mm256_zeroupper();
}

void VxCopyRowTail_AVX2(void* out, const void* in, u32 count, const void* params) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    Copy256(d, s, count);
    _mm256_zeroupper();
    u32 tail;
    std::memcpy(&tail, params, 4);
    // Goes byte by byte so that nothing past the stated tail is read or written. With count 2 and
    // tail 5 it moves bytes 32 to 36.
    for (u32 i = 0; i < tail; ++i) d[16 * size_t(count) + i] = s[16 * size_t(count) + i];
}

void VxChromaAverageU16_AVX2(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // Arguments run from the highest element down, so the set words are 5 and 6 of each lane:
    // channels 1 and 2 of the unit's second, odd pixel.
    const __m256i keep = _mm256_set_epi16(0, -1, -1, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0);
    u32 u = 0;
    // Two units per step; the neighbour pair is the same two units one unit
    // further on, so the last unit is left to the 128-bit step below.
    for (; u + 3 <= count; u += 2) {
        const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * size_t(u)));
        const __m256i nxt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * size_t(u) + 16));
        // The shift moves the even pixel of each lane up over the odd one, lining up the left
        // neighbour from cur and the right one from nxt. The average rounds up without
        // overflowing, so 65535 and 65534 give 65535.
        const __m256i avg = _mm256_avg_epu16(_mm256_slli_si256(cur, 8), _mm256_slli_si256(nxt, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * size_t(u)), _mm256_or_si256(cur, _mm256_and_si256(avg, keep)));
    }
    const __m128i keep4 = _mm256_castsi256_si128(keep);
    // One or two units remain after a run of wide steps: count 4 leaves units 2 and 3, count 3
    // leaves unit 2.
    for (; u < count; ++u) {
        const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * size_t(u)));
        // The last unit has nothing after it. Averaging cur with itself returns the left
        // neighbour's value and avoids a read past the row.
        const __m128i nxt = (u + 1 < count) ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * size_t(u) + 16)) : cur;
        const __m128i avg = _mm_avg_epu16(_mm_slli_si128(cur, 8), _mm_slli_si128(nxt, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * size_t(u)), _mm_or_si128(cur, _mm_and_si128(avg, keep4)));
    }
    _mm256_zeroupper();
}

VX_NAMESPACE_END

// AVX2 plane kernels: per-lane byte shuffles, then a cross-lane dword
// permute puts the groups in order; packs per lane, then a qword permute.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/Planes.h"
#include "imaging/kernels/Planes.inc"

// Splits and extracts channels of interleaved rows and turns pairs of mosaic rows into three
// planes, using 256-bit registers. The byte-shuffle kernels serve 8-bit and 16-bit samples with
// the same code, since the mask from the parameter block carries the sample size and the later
// steps move whole dwords. Shuffles, unpacks and packs stay inside 128-bit lanes here, so each
// path also needs a cross-lane permute to restore pixel order. The kernels clear the upper
// register halves before returning, which spares following SSE code a transition penalty.
VX_NAMESPACE_BEGIN

namespace {

inline __m256i L(const u8* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
inline void S128(u8* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline void S(u8* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
// Alternates the dwords of the two lanes: x0 x1 x2 x3 | y0 y1 y2 y3 becomes x0 y0 x1 y1 | x2 y2 x3
// y3.
inline __m256i Order() { return _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7); }

template <u32 kPlanes>
void Split(void* out, const void* in, u32 count, const void* params) {
    const __m256i m = arrange_lanes::S256::Slot(params, 0);
    planes::ForEachGroup<4>(out, in, count, [m](const u8* s, u8* const* d, u32 o) {
        const __m256i w0 = _mm256_shuffle_epi8(L(s), m), w1 = _mm256_shuffle_epi8(L(s + 32), m);
        // Call the channels R G B A and number the 16-byte groups 0 to 3. The unpack yields R0 R2
        // G0 G2 | R1 R3 G1 G3, and Order() makes that R0 R1 R2 R3 | G0 G1 G2 G3, one plane per
        // half.
        const __m256i lo = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi32(w0, w1), Order());
        S128(d[0] + o, _mm256_castsi256_si128(lo));
        S128(d[1] + o, _mm256_extracti128_si256(lo, 1));
        // kPlanes is a constant, so the two-plane build does not touch d[2] or d[3] and the output
        // array needs just n entries.
        if (kPlanes > 2) {
            const __m256i hi = _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi32(w0, w1), Order());
            S128(d[2] + o, _mm256_castsi256_si128(hi));
            if (kPlanes > 3) S128(d[3] + o, _mm256_extracti128_si256(hi, 1));
        }
    });
    _mm256_zeroupper();
}

inline __m256i Even8(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi16(0x00FF)); }
inline __m256i Odd8(__m256i v) { return _mm256_srli_epi16(v, 8); }
// The quad split's 32-bit intermediates are zero-extended, so its signed
// pack saturates samples from 32768 up to 32767.
inline __m256i ZEven16(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)); }
inline __m256i ZOdd16(__m256i v) { return _mm256_srli_epi32(v, 16); }

template <bool kWide>
void Quad(void* out, const void* in, u32 count) {
    const u8* const* rows = static_cast<const u8* const*>(in);
    u8* const* d = static_cast<u8* const*>(out);
    auto pack = [](__m256i a, __m256i b) {
        // The pack leaves the qwords as a.low b.low a.high b.high; 0xD8 picks 0, 2, 1, 3 and puts
        // both halves of a before those of b.
        return _mm256_permute4x64_epi64(kWide ? _mm256_packs_epi32(a, b) : _mm256_packus_epi16(a, b), 0xD8);
    };
    for (u32 u = 0, o = 0; u < count; u += 4, o += 32) {
        const __m256i a0 = L(rows[0] + 16 * u), a1 = L(rows[0] + 16 * u + 32);
        const __m256i b0 = L(rows[1] + 16 * u), b1 = L(rows[1] + 16 * u + 32);
        if (kWide) {
            S(d[0] + o, pack(ZEven16(a0), ZEven16(a1)));
            // Packing comes before averaging, so saturation affects the mean: 40000 and 100 are
            // averaged as 32767 and 100, giving 16434.
            S(d[1] + o, _mm256_avg_epu16(pack(ZOdd16(a0), ZOdd16(a1)), pack(ZEven16(b0), ZEven16(b1))));
            S(d[2] + o, pack(ZOdd16(b0), ZOdd16(b1)));
        } else {
            S(d[0] + o, pack(Even8(a0), Even8(a1)));
            // The average rounds halves up: 10 and 13 give (10 + 13 + 1) >> 1 = 12.
            S(d[1] + o, _mm256_avg_epu8(pack(Odd8(a0), Odd8(a1)), pack(Even8(b0), Even8(b1))));
            S(d[2] + o, pack(Odd8(b0), Odd8(b1)));
        }
    }
    _mm256_zeroupper();
}

}  // namespace

void VxSplitPlanes4Shuffle_AVX2(void* out, const void* in, u32 count, const void* p) { Split<4>(out, in, count, p); }
void VxSplitPlanes3Shuffle_AVX2(void* out, const void* in, u32 count, const void* p) { Split<3>(out, in, count, p); }
void VxSplitPlanes2Shuffle_AVX2(void* out, const void* in, u32 count, const void* p) { Split<2>(out, in, count, p); }

void VxExtractChannelShuffle_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m256i m = arrange_lanes::S256::Slot(params, 0);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (u32 u = 0; u < count; u += 4, s += 64, d += 16) {
        const __m256i a = _mm256_shuffle_epi8(L(s), m), b = _mm256_shuffle_epi8(L(s + 32), m);
        // Just the first dword of each shuffled lane is kept. The unpack puts them at dwords 0, 1,
        // 4 and 5, and Order() brings them together as a.low a.high b.low b.high.
        S128(d, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_unpacklo_epi32(a, b), Order())));
    }
    _mm256_zeroupper();
}

// Eight pixels per step: each register's two pixels give channel k by the
// index block of slots 0-1 (its low three bits), then the pairs are joined.
void VxExtractChannelF32_AVX2(void* out, const void* in, u32 count, const void* params) {
    // This is an aligned 32-byte load, so params must be 32-byte aligned. Only the first two
    // indices reach the output; for channel 2 they select floats 2 and 6.
    const __m256i idx = _mm256_load_si256(static_cast<const __m256i*>(params));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (u32 u = 0; u < count; u += 8, s += 128, d += 32) {
        const __m256i a = _mm256_permutevar8x32_epi32(L(s), idx), b = _mm256_permutevar8x32_epi32(L(s + 32), idx);
        const __m256i c = _mm256_permutevar8x32_epi32(L(s + 64), idx), e = _mm256_permutevar8x32_epi32(L(s + 96), idx);
        // The unpack keeps the low qword of each lane and 0x20 the low lanes, giving pixels 0 to 3
        // from a and b, then 4 to 7 from c and e.
        S(d, _mm256_permute2x128_si256(_mm256_unpacklo_epi64(a, b), _mm256_unpacklo_epi64(c, e), 0x20));
    }
    _mm256_zeroupper();
}

void VxBayerQuadToPlanesU8_AVX2(void* out, const void* in, u32 count, const void*) { Quad<false>(out, in, count); }
void VxBayerQuadToPlanesU16_AVX2(void* out, const void* in, u32 count, const void*) { Quad<true>(out, in, count); }

VX_NAMESPACE_END

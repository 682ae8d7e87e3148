// SSE2 builds of the import unpacking kernels. Packed groups are gathered
// into 64-bit lanes with 8-byte loads (the last group of a step is loaded
// from further back and shifted, so no load passes the step's bytes), then
// every sample is shifted and masked into its 16-bit word.
#include <immintrin.h>

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Unpack.h"

// These kernels do with shifts, masks and word shuffles what later instruction sets do with byte
// shuffles. The packed formats pass through two stages: a loader brings each group into a 64-bit
// lane, and a Words function spreads its four fields over four 16-bit words. The widening and
// reorder kernels work directly on aligned 16-byte units, with ExpandRuns12 as the common splitter
// for 8- and 16-bit three-sample pixels. No state is kept between calls, and most loads and stores
// need 16-byte aligned pointers.
VX_NAMESPACE_BEGIN

namespace {

// Reads 8 bytes from each address even when the group is shorter, so the caller must make sure
// that a + 8 and b + 8 stay within its source bytes. The surplus bytes are removed later by the
// field masks.
__m128i Load2(const u8* a, const u8* b) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
}

// Byte reversal of both 64-bit lanes.
__m128i Rev64(__m128i v) {
    // Swaps the two bytes of each word; the two shuffles below then reverse the word order in each
    // half, so bytes 0..7 come out as 7..0.
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
}

__m128i M64(u64 m) { return _mm_set1_epi64x(static_cast<long long>(m)); }

// Four 12-bit fields of a little-endian 48-bit lane value to four words.
__m128i Words12LE(__m128i x) {
    // The fields start at bits 0, 12, 24 and 36 and must move to 0, 16, 32 and 48, hence left
    // shifts of 0, 4, 8 and 12. The masks also remove the bits above 47, which belong to the next
    // group.
    return _mm_or_si128(
        _mm_or_si128(_mm_and_si128(x, M64(0xFFF)), _mm_and_si128(_mm_slli_epi64(x, 4), M64(0xFFFull << 16))),
        _mm_or_si128(_mm_and_si128(_mm_slli_epi64(x, 8), M64(0xFFFull << 32)), _mm_and_si128(_mm_slli_epi64(x, 12), M64(0xFFFull << 48))));
}

// The same for a big-endian 48-bit group held in bits 63..16.
__m128i Words12BE(__m128i r) {
    // The fields start at bits 52, 40, 28 and 16. The first needs no mask, as the logical shift by
    // 52 leaves 12 bits; the others must shed their neighbours and whatever lies below bit 16.
    return _mm_or_si128(
        _mm_or_si128(_mm_srli_epi64(r, 52), _mm_and_si128(_mm_srli_epi64(r, 24), M64(0xFFFull << 16))),
        _mm_or_si128(_mm_and_si128(_mm_slli_epi64(r, 4), M64(0xFFFull << 32)), _mm_and_si128(_mm_slli_epi64(r, 32), M64(0xFFFull << 48))));
}

// Big-endian 40-bit group in bits 63..24.
__m128i Words10BE(__m128i r) {
    // The fields start at bits 54, 44, 34 and 24, so the third moves by only 2 places, from 34 to
    // 32, while the fourth moves up from 24 to 48.
    return _mm_or_si128(
        _mm_or_si128(_mm_srli_epi64(r, 54), _mm_and_si128(_mm_srli_epi64(r, 28), M64(0x3FFull << 16))),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi64(r, 2), M64(0x3FFull << 32)), _mm_and_si128(_mm_slli_epi64(r, 24), M64(0x3FFull << 48))));
}

// Big-endian 56-bit group in bits 63..8.
__m128i Words14BE(__m128i r) {
    // The fields start at bits 50, 36, 22 and 8; the last moves up by 40 to bit 48, and the byte
    // below it is masked away.
    return _mm_or_si128(_mm_or_si128(_mm_srli_epi64(r, 50), _mm_and_si128(_mm_srli_epi64(r, 20), M64(0x3FFFull << 16))),
                        _mm_or_si128(_mm_and_si128(_mm_slli_epi64(r, 10), M64(0x3FFFull << 32)),
                                     _mm_and_si128(_mm_slli_epi64(r, 40), M64(0x3FFFull << 48))));
}

}  // namespace

// Pastes the suffix onto a kernel name. It has to be defined before UnpackWords.inc is included
// and is dropped right after it.
#define VX_UNPACK_BUILD(name) name##_SSE2

VX_NAMESPACE_END

#include "imaging/kernels/UnpackWords.inc"

VX_NAMESPACE_BEGIN

#undef VX_UNPACK_BUILD

void VxUnpack10LE_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    // n counts 4-byte pieces, so 5 pieces are one step of 20 bytes, or four groups. A granule of 5
    // units makes 4 steps and 8 output units.
    for (size_t n = 4 * size_t(count); n >= 5; n -= 5, s += 20, d += 2) {
        const __m128i x0 = unpack_words::Load2(s, s + 5);
        // The last group starts at s + 15, where an 8-byte load would end at s + 23, past the
        // step. Loading from s + 12 ends exactly at s + 20, and the shift by 24 bits drops the 3
        // bytes in front of the group.
        const __m128i x1 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 10)),
                                              _mm_srli_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 12)), 24));
        _mm_store_si128(d, unpack_words::Words10LE(x0));
        _mm_store_si128(d + 1, unpack_words::Words10LE(x1));
    }
}

void VxSubtractBlackU16_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128i black = _mm_load_si128(static_cast<const __m128i*>(params));
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    // Source, destination and params all have to be 16-byte aligned here; the saturating
    // subtraction stops at 0.
    for (u32 u = 0; u < count; ++u) _mm_store_si128(d + u, _mm_subs_epu16(_mm_load_si128(s + u), black));
}

void VxUnpackBits12x9_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m128i* s = static_cast<const __m128i*>(in);
    u8* d = static_cast<u8*>(out);
    const __m128i m9 = _mm_set1_epi32(511), m63 = _mm_set1_epi32(63), m7 = _mm_set1_epi32(7);
    for (u32 u = 0; u + 4 <= count; u += 4, s += 4, d += 72) {
        // Transpose so that lane g holds word k of group g.
        const __m128i g0 = _mm_load_si128(s), g1 = _mm_load_si128(s + 1), g2 = _mm_load_si128(s + 2), g3 = _mm_load_si128(s + 3);
        // The 4x4 transpose lets all four groups be decoded at once, one group per 32-bit lane.
        const __m128i t0 = _mm_unpacklo_epi32(g0, g1), t1 = _mm_unpackhi_epi32(g0, g1);
        const __m128i t2 = _mm_unpacklo_epi32(g2, g3), t3 = _mm_unpackhi_epi32(g2, g3);
        const __m128i w[4] = {_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2), _mm_unpacklo_epi64(t1, t3),
                              _mm_unpackhi_epi64(t1, t3)};
        __m128i A[4], B[4], C[4];
        for (int k = 0; k < 4; ++k) {
            // Each word carries three 9-bit fields at bits 0, 10 and 20; bits 9, 19 and 29..31 are
            // ignored. Four words thus give 12 x 9 = 108 bits, exactly nine 12-bit samples.
            A[k] = _mm_and_si128(w[k], m9);
            B[k] = _mm_and_si128(_mm_srli_epi32(w[k], 10), m9);
            C[k] = _mm_and_si128(_mm_srli_epi32(w[k], 20), m9);
        }
        // The fields form one bit stream B0 A0 A1 C0 C1 B1 B2 A2 A3 C2 C3 B3,
        // read back as nine 12-bit samples.
        const __m128i f[12] = {B[0], A[0], A[1], C[0], C[1], B[1], B[2], A[2], A[3], C[2], C[3], B[3]};
        __m128i smp[9];
        for (int j = 0; j < 3; ++j) {
            const __m128i* g = f + 4 * j;
            // Four fields of 36 bits make three samples, split as 9 + 3, 6 + 6 and 3 + 9 bits.
            // Fields 1, 2, 3, 4 give 1 << 3 = 8, then 2 << 6 = 128, then (3 << 9) | 4 = 1540.
            smp[3 * j] = _mm_or_si128(_mm_slli_epi32(g[0], 3), _mm_srli_epi32(g[1], 6));
            smp[3 * j + 1] = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(g[1], m63), 6), _mm_srli_epi32(g[2], 3));
            smp[3 * j + 2] = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(g[2], m7), 9), g[3]);
        }
        // Word pairs per lane, then a 4x4 transpose gives samples 0..7 of a group.
        const __m128i q0 = _mm_or_si128(smp[0], _mm_slli_epi32(smp[1], 16));
        const __m128i q1 = _mm_or_si128(smp[2], _mm_slli_epi32(smp[3], 16));
        const __m128i q2 = _mm_or_si128(smp[4], _mm_slli_epi32(smp[5], 16));
        const __m128i q3 = _mm_or_si128(smp[6], _mm_slli_epi32(smp[7], 16));
        const __m128i r0 = _mm_unpacklo_epi32(q0, q1), r1 = _mm_unpackhi_epi32(q0, q1);
        const __m128i r2 = _mm_unpacklo_epi32(q2, q3), r3 = _mm_unpackhi_epi32(q2, q3);
        const __m128i rows[4] = {_mm_unpacklo_epi64(r0, r2), _mm_unpackhi_epi64(r0, r2), _mm_unpacklo_epi64(r1, r3),
                                 _mm_unpackhi_epi64(r1, r3)};
        // The ninth sample of each group does not fit in its 16-byte row and is written
        // separately.
        u32 last[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last), smp[8]);
        for (int g = 0; g < 4; ++g) {
            // Groups are 18 bytes apart, so these stores are unaligned. Each row covers bytes
            // 0..15 and the copy below bytes 16..17, which ends the fourth group exactly at byte
            // 72.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 18 * g), rows[g]);
            const u16 v = u16(last[g]);
            std::memcpy(d + 18 * g + 16, &v, 2);
        }
    }
}

void VxUnpack12LE_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    // n counts 8-byte pieces; 3 of them are a step of 24 bytes, four groups of 6.
    for (size_t n = 2 * size_t(count); n >= 3; n -= 3, s += 24, d += 2) {
        const __m128i x0 = Load2(s, s + 6);
        // The group at s + 18 is loaded from s + 16, so that the load ends at s + 24, the end of
        // the step; the shift by 16 bits removes the 2 leading bytes.
        const __m128i x1 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 12)),
                                              _mm_srli_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 16)), 16));
        _mm_store_si128(d, Words12LE(x0));
        _mm_store_si128(d + 1, Words12LE(x1));
    }
}

namespace {

// Four big-endian groups of G bytes (two per 64-bit lane) to two output
// units per step. The last lane is loaded 8 - G bytes early, so that no
// load reaches past the four groups, and shifted back into place.
template <size_t G, __m128i (*Words)(__m128i)>
void UnpackGroupsBE(void* out, const void* in, u32 count) {
    const u8* s = static_cast<const u8*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    // n counts 4-byte pieces, and G of them are the 4 x G bytes of one step. The loop therefore
    // consumes count x 16 bytes completely when count is a multiple of G.
    for (size_t n = 4 * size_t(count); n >= G; n -= G, s += 4 * G, d += 2) {
        const __m128i r0 = Rev64(Load2(s, s + G));
        // After the byte reversal, the bytes loaded too early occupy the top of the upper lane.
        // Shifting left by 8 x (8 - G) pushes them out and puts the group at bit 63, where Words
        // expects it: 16 bits for G = 6, 24 for G = 5 and 8 for G = 7.
        const __m128i r1 = Rev64(Load2(s + 2 * G, s + 4 * G - 8));
        _mm_store_si128(d, Words(r0));
        _mm_store_si128(d + 1, Words(_mm_unpacklo_epi64(r1, _mm_slli_epi64(_mm_unpackhi_epi64(r1, r1), 8 * (8 - G)))));
    }
}

}  // namespace

void VxUnpack12BE_SSE2(void* out, const void* in, u32 count, const void* /*params*/) { UnpackGroupsBE<6, Words12BE>(out, in, count); }
void VxUnpack14BE_SSE2(void* out, const void* in, u32 count, const void* /*params*/) { UnpackGroupsBE<7, Words14BE>(out, in, count); }
void VxUnpack10BE_SSE2(void* out, const void* in, u32 count, const void* /*params*/) { UnpackGroupsBE<5, Words10BE>(out, in, count); }

void VxDecodeExpMantU16_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    const __m128i one = _mm_set1_epi16(1), m9 = _mm_set1_epi16(0x1FF), k256 = _mm_set1_epi16(256);
    for (u32 u = 0; u < count; ++u) {
        const __m128i v = _mm_load_si128(s + u);
        // e is at most 127, so the signed 16-bit comparisons below are correct for every input.
        const __m128i e = _mm_srli_epi16(v, 9), m = _mm_and_si128(v, m9);
        // k = 1, 1, 2, 4, ..., 64 for e = 0..7 as a sum of threshold terms; 0 from 8 on.
        __m128i k = one;
        // Each threshold that e passes adds a power of two: e = 4 passes the first three and gives
        // 1 + 1 + 2 + 4 = 8, and e = 7 reaches 64.
        for (int t = 2; t <= 7; ++t)
            k = _mm_add_epi16(k, _mm_and_si128(_mm_cmpgt_epi16(e, _mm_set1_epi16(short(t - 1))), _mm_set1_epi16(short(1 << (t - 2)))));
        k = _mm_andnot_si128(_mm_cmpgt_epi16(e, _mm_set1_epi16(7)), k);
        // For e = 0 the offset k << 9 must be dropped although k is 1, which leaves y = m. The
        // ranges then join without a gap: e = 0 ends at 511 - 256 = 255 and e = 1 starts at 512 -
        // 256 = 256.
        const __m128i base = _mm_andnot_si128(_mm_cmpeq_epi16(e, _mm_setzero_si128()), _mm_slli_epi16(k, 9));
        const __m128i round = _mm_subs_epu16(_mm_srli_epi16(k, 1), one);
        const __m128i y = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(m, k), base), round);
        // Saturation turns results below 256 into 0, including y = 0 for exponents from 8 up.
        _mm_store_si128(d + u, _mm_subs_epu16(y, k256));
    }
}

// ------------------------------------------------------------ widening

namespace {

// Three units of packed 12-byte runs (four runs); each run's two 6-byte
// halves moved to bytes 0 and 8 of h, which finish(h) turns into one unit.
template <class F>
void ExpandRuns12(void* out, const void* in, u32 count, F finish) {
    // The 48 source bytes are cut at 0, 12, 24 and 36. Runs two and three straddle a unit border
    // and are joined from two registers; bytes behind the first 12 of a run are left over and
    // masked off below.
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    const __m128i m6 = _mm_setr_epi32(-1, 0xFFFF, 0, 0), m6h = _mm_setr_epi32(0, 0, -1, 0xFFFF);
    for (u32 u = 0; u + 3 <= count; u += 3, s += 3, d += 4) {
        const __m128i u0 = _mm_load_si128(s), u1 = _mm_load_si128(s + 1), u2 = _mm_load_si128(s + 2);
        const __m128i z[4] = {u0, _mm_or_si128(_mm_srli_si128(u0, 12), _mm_slli_si128(u1, 4)),
                              _mm_or_si128(_mm_srli_si128(u1, 8), _mm_slli_si128(u2, 8)), _mm_srli_si128(u2, 4)};
        // Bytes 0..5 stay in place and bytes 6..11 move up by 2 to 8..13. Bytes 6, 7, 14 and 15
        // become 0, which lets finish simply OR in the fourth sample.
        for (int i = 0; i < 4; ++i)
            _mm_store_si128(d + i, finish(_mm_or_si128(_mm_and_si128(z[i], m6), _mm_and_si128(_mm_slli_si128(z[i], 2), m6h))));
    }
}

}  // namespace

void VxExpandRGBToRGBAU8_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m128i p0 = M64(0xFFFFFF), p1 = M64(0xFFFFFFull << 32), alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    ExpandRuns12(out, in, count, [&](__m128i h) {
        // Each lane holds two 3-byte pixels. The first stays at bytes 0..2, the second moves from
        // 3..5 to 4..6, which frees bytes 3 and 7 for the 0xFF.
        const __m128i px = _mm_or_si128(_mm_and_si128(h, p0), _mm_and_si128(_mm_slli_epi64(h, 8), p1));
        return _mm_or_si128(px, alpha);
    });
}

void VxExpandRGBToRGBAU16_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m128i alpha = M64(0xFFFFull << 48);
    // With 16-bit samples the 6 bytes of a lane are already one pixel, so only the top word has to
    // be filled.
    ExpandRuns12(out, in, count, [&](__m128i h) { return _mm_or_si128(h, alpha); });
}

void VxExpandRGBToRGBAF32_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)), one = _mm_setr_ps(0, 0, 0, 1.0f);
    for (u32 u = 0; u + 3 <= count; u += 3, s += 12, d += 16) {
        const __m128 u0 = _mm_load_ps(s), u1 = _mm_load_ps(s + 4), u2 = _mm_load_ps(s + 8);
        // t gathers s3, s3, s4, s5, from which the next line picks the second pixel; a single
        // shuffle cannot take one float from u0 and two from u1 in that order.
        const __m128 t = _mm_shuffle_ps(u0, u1, _MM_SHUFFLE(1, 0, 3, 3));
        const __m128 px[4] = {u0, _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 2, 0)), _mm_shuffle_ps(u1, u2, _MM_SHUFFLE(0, 0, 3, 2)),
                              _mm_shuffle_ps(u2, u2, _MM_SHUFFLE(3, 3, 2, 1))};
        // The fourth lane still holds a stray sample. It must be cleared first, because ORing 1.0f
        // into other float bits would not give 1.0f.
        for (int i = 0; i < 4; ++i) _mm_store_ps(d + 4 * i, _mm_or_ps(_mm_and_ps(px[i], keep), one));
    }
}

void VxWidenU8ToU16_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    const __m128i z = _mm_setzero_si128();
    for (u32 u = 0; u < count; ++u) {
        const __m128i v = _mm_load_si128(s + u);
        // Interleaving with zero makes each byte the low half of a 16-bit word; the low 8 bytes
        // fill the first output unit and the high 8 the second.
        _mm_store_si128(d + 2 * u, _mm_unpacklo_epi8(v, z));
        _mm_store_si128(d + 2 * u + 1, _mm_unpackhi_epi8(v, z));
    }
}

void VxTakeLowHalves_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    // Two source units make one output unit, hence u / 2. A single last unit would be skipped, so
    // count has to be even.
    for (u32 u = 0; u + 2 <= count; u += 2)
        _mm_store_si128(d + u / 2, _mm_unpacklo_epi64(_mm_load_si128(s + u), _mm_load_si128(s + u + 1)));
}

void VxTakeHighHalves_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    for (u32 u = 0; u + 2 <= count; u += 2)
        _mm_store_si128(d + u / 2, _mm_unpackhi_epi64(_mm_load_si128(s + u), _mm_load_si128(s + u + 1)));
}

void VxReorder422U16_SSE2(void* out, const void* in, u32 count, const void* params) {
    // Reads slot 0 alone; a byte pattern in slot 1 has no effect on this build.
    const __m128i orMask = _mm_load_si128(static_cast<const __m128i*>(params));
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    for (u32 u = 0; u < count; ++u) {
        const __m128i v = _mm_load_si128(s + u);
        // w3 w0 w1 w3 | w7 w4 w5 w6, then w4 into word 3 and w2 into word 5.
        __m128i r = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 0, 3)), _MM_SHUFFLE(2, 1, 0, 3));
        // The two word shuffles cannot move a word between the halves of a register, so w4 and w2,
        // which change sides, are carried over by extract and insert. Both are taken from v, since
        // r no longer holds w2.
        r = _mm_insert_epi16(r, _mm_extract_epi16(v, 4), 3);
        r = _mm_insert_epi16(r, _mm_extract_epi16(v, 2), 5);
        _mm_store_si128(d + u, _mm_or_si128(r, orMask));
    }
}

void VxUnpack422U8_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    const __m128i m16 = _mm_set1_epi32(0xFFFF), m8at16 = _mm_set1_epi32(0xFF0000), m8 = _mm_set1_epi32(0xFF);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (u32 u = 0; u < count; ++u) {
        const __m128i x = _mm_load_si128(s + u);
        // With a, b, c, d = 0x11, 0x22, 0x33, 0x44 the word is 0x44332211. This gives 0xFF442211,
        // with d moved down over c, and the next line gives 0xFF000033.
        const __m128i a = _mm_or_si128(_mm_or_si128(_mm_and_si128(x, m16), _mm_and_si128(_mm_srli_epi32(x, 8), m8at16)), alpha);
        const __m128i b = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(x, 16), m8), alpha);
        // Interleaving puts the two pixels of each source word next to each other, in source
        // order.
        _mm_store_si128(d + 2 * u, _mm_unpacklo_epi32(a, b));
        _mm_store_si128(d + 2 * u + 1, _mm_unpackhi_epi32(a, b));
    }
}

void VxUnpack422U16_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128i orMask = _mm_load_si128(static_cast<const __m128i*>(params));
    // Slot 1 is required here: the shuffle below leaves copies of a in words 3, 5, 6 and 7, and
    // only this mask can clear them before the OR.
    const __m128i keep = _mm_load_si128(static_cast<const __m128i*>(params) + 1);
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    for (u32 u = 0; u < count; ++u) {
        const __m128i v = _mm_load_si128(s + u);
        // Each 8-byte half is one a b c d group and yields one output unit; doubling it into both
        // halves lets the upper word shuffle reach c.
        for (int h = 0; h < 2; ++h) {
            const __m128i q = h ? _mm_unpackhi_epi64(v, v) : _mm_unpacklo_epi64(v, v);  // a b c d a b c d
            const __m128i r = _mm_shufflehi_epi16(_mm_shufflelo_epi16(q, _MM_SHUFFLE(0, 3, 1, 0)), _MM_SHUFFLE(0, 0, 0, 2));
            _mm_store_si128(d + 2 * u + h, _mm_or_si128(_mm_and_si128(r, keep), orMask));
        }
    }
}

void VxReorderFixed29_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    const __m128i keep = _mm_setr_epi16(-1, -1, -1, -1, -1, 0, 0, -1);
    for (u32 u = 0; u < count; ++u) {
        const __m128i v = _mm_load_si128(s + u);
        // Yields w1 w0 w2 w2 | w5 w4 w4 w6. Word 2 is then overwritten with w4, which comes from
        // the other half, and keep clears words 5 and 6.
        __m128i r = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 0, 1)), _MM_SHUFFLE(2, 0, 0, 1));
        r = _mm_insert_epi16(r, _mm_extract_epi16(v, 4), 2);
        _mm_store_si128(d + u, _mm_and_si128(r, keep));
    }
}

VX_NAMESPACE_END

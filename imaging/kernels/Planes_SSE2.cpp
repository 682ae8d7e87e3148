// SSE2 builds of the plane kernels: pack-based transposes for 8- and 16-bit
// samples, unpack transposes for floats.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/Planes.h"
#include "imaging/kernels/Planes.inc"

// Provides the 128-bit kernels for splitting, interleaving, channel extraction, row duplication
// and the mosaic quad split. Integer splits separate even from odd samples twice by mask or shift
// and pack, while interleaving runs two rounds of unpacks; floats go through a 4 x 4 transpose.
// The templates hold the loops, and the exported functions bind them to a plane count, channel,
// sample width or unpack step. Memory access is aligned to 16 bytes, and the loops work in whole
// steps, so a count between steps still processes a full last one.
VX_NAMESPACE_BEGIN

namespace {

// An address that is not a multiple of 16 faults here, so rows and plane pointers must keep that
// alignment.
inline __m128i L(const u8* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void S(u8* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// 8-bit: even and odd bytes of each word, packed unsigned.
inline __m128i Even8(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0x00FF)); }
// Both helpers leave words of 0 to 255, so the unsigned pack that follows cannot clip them.
inline __m128i Odd8(__m128i v) { return _mm_srli_epi16(v, 8); }
// 16-bit: even and odd words of each dword, sign-extended so that the
// signed pack gives their bits back unchanged.
inline __m128i Even16(__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); }
inline __m128i Odd16(__m128i v) { return _mm_srai_epi32(v, 16); }
// The quad split's 32-bit intermediates are zero-extended, so its signed
// pack saturates samples from 32768 up to 32767.
inline __m128i ZEven16(__m128i v) { return _mm_and_si128(v, _mm_set1_epi32(0xFFFF)); }
inline __m128i ZOdd16(__m128i v) { return _mm_srli_epi32(v, 16); }

// Handles 16 pixels per step in two rounds. Bytes 0 and 2 of a pixel are even and 1 and 3 odd, so
// the first round separates channels 0 and 2 from 1 and 3, and the second round parts each pair.
template <u32 kPlanes>
void Split8(void* out, const void* in, u32 count) {
    planes::ForEachGroup<4>(out, in, count, [](const u8* s, u8* const* d, u32 o) {
        const __m128i a0 = L(s), a1 = L(s + 16), a2 = L(s + 32), a3 = L(s + 48);
        const __m128i e01 = _mm_packus_epi16(Even8(a0), Even8(a1)), e23 = _mm_packus_epi16(Even8(a2), Even8(a3));
        const __m128i o01 = _mm_packus_epi16(Odd8(a0), Odd8(a1)), o23 = _mm_packus_epi16(Odd8(a2), Odd8(a3));
        // With pixels R G B A, e01 reads R0 B0 R1 B1 and so on, and o01 reads G0 A0 G1 A1. Their
        // even bytes are therefore planes 0 and 1, their odd bytes planes 2 and 3.
        S(d[0] + o, _mm_packus_epi16(Even8(e01), Even8(e23)));
        S(d[1] + o, _mm_packus_epi16(Even8(o01), Even8(o23)));
        if (kPlanes > 2) S(d[2] + o, _mm_packus_epi16(Odd8(e01), Odd8(e23)));
        if (kPlanes > 3) S(d[3] + o, _mm_packus_epi16(Odd8(o01), Odd8(o23)));
    });
}

// The same two rounds on words, eight pixels per step. A sample of 40000 becomes -25536 as a
// signed dword, fits the signed pack and comes out with the bits of 40000; zero extension would
// clip it to 32767.
template <u32 kPlanes>
void Split16(void* out, const void* in, u32 count) {
    planes::ForEachGroup<4>(out, in, count, [](const u8* s, u8* const* d, u32 o) {
        const __m128i a0 = L(s), a1 = L(s + 16), a2 = L(s + 32), a3 = L(s + 48);
        const __m128i e01 = _mm_packs_epi32(Even16(a0), Even16(a1)), e23 = _mm_packs_epi32(Even16(a2), Even16(a3));
        const __m128i o01 = _mm_packs_epi32(Odd16(a0), Odd16(a1)), o23 = _mm_packs_epi32(Odd16(a2), Odd16(a3));
        S(d[0] + o, _mm_packs_epi32(Even16(e01), Even16(e23)));
        S(d[1] + o, _mm_packs_epi32(Even16(o01), Even16(o23)));
        if (kPlanes > 2) S(d[2] + o, _mm_packs_epi32(Odd16(e01), Odd16(e23)));
        if (kPlanes > 3) S(d[3] + o, _mm_packs_epi32(Odd16(o01), Odd16(o23)));
    });
}

template <u32 kPlanes>
void SplitF32(void* out, const void* in, u32 count) {
    planes::ForEachGroup<4>(out, in, count, [](const u8* s, u8* const* d, u32 o) {
        const float* f = reinterpret_cast<const float*>(s);
        __m128 p0 = _mm_load_ps(f), p1 = _mm_load_ps(f + 4), p2 = _mm_load_ps(f + 8), p3 = _mm_load_ps(f + 12);
        // Four pixels go in as rows and come out as four samples of each channel. The offset o
        // counts bytes here, so it is added before the cast to float.
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        _mm_store_ps(reinterpret_cast<float*>(d[0] + o), p0);
        _mm_store_ps(reinterpret_cast<float*>(d[1] + o), p1);
        if (kPlanes > 2) _mm_store_ps(reinterpret_cast<float*>(d[2] + o), p2);
        if (kPlanes > 3) _mm_store_ps(reinterpret_cast<float*>(d[3] + o), p3);
    });
}

// One unit of each plane per step; the fourth plane advances by slot 0.
template <class Unpack>
void Interleave(void* out, const void* in, u32 count, const void* params, Unpack unpack) {
    const u8* const* p = static_cast<const u8* const*>(in);
    const u8 *p0 = p[0], *p1 = p[1], *p2 = p[2];
    // The fourth plane is read with aligned 16-byte loads, so the advance must be 0 or a multiple
    // of 16. With 0 the same 16 bytes serve the whole row, which suits a constant channel.
    const u32 advance = VxParamU32(params, 0, 0);
    planes::StreamedOrCached(out, count, [&](auto stream) {
        // p3 and d start afresh inside the lambda because the loop changes them, while the other
        // planes are indexed from u.
        const u8* p3 = p[3];
        u8* d = static_cast<u8*>(out);
        for (u32 u = 0; u < count; ++u, d += 64, p3 += advance) {
            __m128i o[4];
            // The callback must fill o[0] to o[3] in output order, as they are stored one after
            // the other as 64 bytes.
            unpack(L(p0 + 16 * u), L(p1 + 16 * u), L(p2 + 16 * u), L(p3), o);
            for (int k = 0; k < 4; ++k) {
                // The tag's type carries the choice, so it is settled at compile time and the loop
                // has no branch per store.
                if constexpr (decltype(stream)::value)
                    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16 * k), o[k]);
                else
                    S(d + 16 * k, o[k]);
            }
        }
    });
}

// Collects channel kK of four pixels without a full transpose. The low unpack holds channels 0 and
// 1, the high one 2 and 3.
template <u32 kK>
void ExtractF32(void* out, const void* in, u32 count) {
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (u32 u = 0; u < count; u += 4, s += 16, d += 4) {
        const __m128 p0 = _mm_load_ps(s), p1 = _mm_load_ps(s + 4), p2 = _mm_load_ps(s + 8), p3 = _mm_load_ps(s + 12);
        const __m128 t = kK < 2 ? _mm_unpacklo_ps(p0, p1) : _mm_unpackhi_ps(p0, p1);
        const __m128 v = kK < 2 ? _mm_unpacklo_ps(p2, p3) : _mm_unpackhi_ps(p2, p3);
        // For kK = 0 or 1, t is p0[0] p1[0] p0[1] p1[1]. movelh joins the low halves for even
        // channels; movehl takes the high half of its second operand first, hence the swapped
        // arguments.
        _mm_store_ps(d, (kK & 1) ? _mm_movehl_ps(v, t) : _mm_movelh_ps(t, v));
    }
}

template <bool kWide>
void Quad(void* out, const void* in, u32 count) {
    const u8* const* rows = static_cast<const u8* const*>(in);
    u8* const* d = static_cast<u8* const*>(out);
    // A step turns 32 bytes of both mosaic rows into 16 bytes per plane; a count of 3 is processed
    // like 4.
    for (u32 u = 0, o = 0; u < count; u += 2, o += 16) {
        const __m128i a0 = L(rows[0] + 16 * u), a1 = L(rows[0] + 16 * u + 16);
        const __m128i b0 = L(rows[1] + 16 * u), b1 = L(rows[1] + 16 * u + 16);
        if (kWide) {
            S(d[0] + o, _mm_packs_epi32(ZEven16(a0), ZEven16(a1)));
            // Both inputs are clipped to 32767 by the pack before they are averaged, so the mean
            // cannot exceed 32767 either.
            S(d[1] + o, _mm_avg_epu16(_mm_packs_epi32(ZOdd16(a0), ZOdd16(a1)), _mm_packs_epi32(ZEven16(b0), ZEven16(b1))));
            S(d[2] + o, _mm_packs_epi32(ZOdd16(b0), ZOdd16(b1)));
        } else {
            S(d[0] + o, _mm_packus_epi16(Even8(a0), Even8(a1)));
            // Upper odd and lower even samples share the middle plane; 4 and 7 average to 6, as
            // halves round up.
            S(d[1] + o, _mm_avg_epu8(_mm_packus_epi16(Odd8(a0), Odd8(a1)), _mm_packus_epi16(Even8(b0), Even8(b1))));
            S(d[2] + o, _mm_packus_epi16(Odd8(b0), Odd8(b1)));
        }
    }
}

}  // namespace

// Defines the three exported functions of one build; the names have to match those the header
// declares through VX_SPLIT_BUILDS.
#define VX_SPLIT_UNIT(name, fn)                                                                             \
    void VxSplitPlanes4##name(void* out, const void* in, u32 count, const void*) { fn<4>(out, in, count); } \
    void VxSplitPlanes3##name(void* out, const void* in, u32 count, const void*) { fn<3>(out, in, count); } \
    void VxSplitPlanes2##name(void* out, const void* in, u32 count, const void*) { fn<2>(out, in, count); }
VX_SPLIT_UNIT(U8_SSE2, Split8)
VX_SPLIT_UNIT(U16_SSE2, Split16)
VX_SPLIT_UNIT(F32_SSE2, SplitF32)
#undef VX_SPLIT_UNIT

void VxInterleavePlanesU8_SSE2(void* out, const void* in, u32 count, const void* params) {
    Interleave(out, in, count, params, [](__m128i a, __m128i b, __m128i c, __m128i e, __m128i* o) {
        // Bytes are paired first, a0 b0 a1 b1 and c0 e0 c1 e1; the word unpacks then join the
        // pairs into pixels a0 b0 c0 e0. The low halves hold pixels 0 to 7, so ab0 and ce0 have to
        // fill o[0] and o[1].
        const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
        const __m128i ce0 = _mm_unpacklo_epi8(c, e), ce1 = _mm_unpackhi_epi8(c, e);
        o[0] = _mm_unpacklo_epi16(ab0, ce0);
        o[1] = _mm_unpackhi_epi16(ab0, ce0);
        o[2] = _mm_unpacklo_epi16(ab1, ce1);
        o[3] = _mm_unpackhi_epi16(ab1, ce1);
    });
}
void VxInterleavePlanesU16_SSE2(void* out, const void* in, u32 count, const void* params) {
    Interleave(out, in, count, params, [](__m128i a, __m128i b, __m128i c, __m128i e, __m128i* o) {
        // The same scheme one size up: word pairs, then dword unpacks, for two pixels per output
        // register.
        const __m128i ab0 = _mm_unpacklo_epi16(a, b), ab1 = _mm_unpackhi_epi16(a, b);
        const __m128i ce0 = _mm_unpacklo_epi16(c, e), ce1 = _mm_unpackhi_epi16(c, e);
        o[0] = _mm_unpacklo_epi32(ab0, ce0);
        o[1] = _mm_unpackhi_epi32(ab0, ce0);
        o[2] = _mm_unpacklo_epi32(ab1, ce1);
        o[3] = _mm_unpackhi_epi32(ab1, ce1);
    });
}
void VxInterleavePlanesF32_SSE2(void* out, const void* in, u32 count, const void* params) {
    Interleave(out, in, count, params, [](__m128i a, __m128i b, __m128i c, __m128i e, __m128i* o) {
        // The casts only relabel the registers, so float bits pass unchanged through the shared
        // integer loop.
        __m128 r0 = _mm_castsi128_ps(a), r1 = _mm_castsi128_ps(b), r2 = _mm_castsi128_ps(c), r3 = _mm_castsi128_ps(e);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        o[0] = _mm_castps_si128(r0);
        o[1] = _mm_castps_si128(r1);
        o[2] = _mm_castps_si128(r2);
        o[3] = _mm_castps_si128(r3);
    });
}

void VxExtractChannelU8_SSE2(void* out, const void* in, u32 count, const void* params) {
    // The shift instruction reads its count from all 64 low bits, so slot 0 has to be written as a
    // full u64; stray high bits would make the count exceed 31 and zero the result.
    const __m128i shift = _mm_loadl_epi64(static_cast<const __m128i*>(params));
    const __m128i low = _mm_set1_epi32(0xFF);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (u32 u = 0; u < count; u += 4, s += 64, d += 16) {
        __m128i v[4];
        // For k = 2 the shift is 16: a pixel dword 0x44332211 becomes 0x4433, and the mask leaves
        // 0x33.
        for (int k = 0; k < 4; ++k) v[k] = _mm_and_si128(_mm_srl_epi32(L(s + 16 * k), shift), low);
        // The dwords are at most 255, so neither the signed nor the unsigned pack clips them.
        S(d, _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3])));
    }
}
void VxExtractChannelU16_SSE2(void* out, const void* in, u32 count, const void* params) {
    // The count applies to whole 64-bit pixels here, so channel 3 needs a shift of 48.
    const __m128i shift = _mm_loadl_epi64(static_cast<const __m128i*>(params));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (u32 u = 0; u < count; u += 4, s += 64, d += 16) {
        __m128i v[4];
        // The wanted word ends up in the low word of each pixel's low dword.
        for (int k = 0; k < 4; ++k) v[k] = Even16(_mm_shuffle_epi32(_mm_srl_epi64(L(s + 16 * k), shift), 0x88));
        // 0x88 copied dwords 0 and 2 into the low qword, so each v[k] offers its two pixels there;
        // the unpacks join them in row order. Even16 sign-extended the samples, so the signed pack
        // keeps values from 32768 up intact.
        S(d, _mm_packs_epi32(_mm_unpacklo_epi64(v[0], v[1]), _mm_unpacklo_epi64(v[2], v[3])));
    }
}
void VxExtractChannel0F32_SSE2(void* out, const void* in, u32 count, const void*) { ExtractF32<0>(out, in, count); }
void VxExtractChannel1F32_SSE2(void* out, const void* in, u32 count, const void*) { ExtractF32<1>(out, in, count); }
void VxExtractChannel2F32_SSE2(void* out, const void* in, u32 count, const void*) { ExtractF32<2>(out, in, count); }
void VxExtractChannel3F32_SSE2(void* out, const void* in, u32 count, const void*) { ExtractF32<3>(out, in, count); }

void VxDuplicateRow_SSE2(void* out, const void* in, u32 count, const void*) { planes::Duplicate<arrange_lanes::S128>(out, in, count); }

void VxBayerQuadToPlanesU8_SSE2(void* out, const void* in, u32 count, const void*) { Quad<false>(out, in, count); }
void VxBayerQuadToPlanesU16_SSE2(void* out, const void* in, u32 count, const void*) { Quad<true>(out, in, count); }

VX_NAMESPACE_END

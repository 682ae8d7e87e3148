// AVX2 + FMA build of the one-pass developed-row kernel, eight pixels per
// step with the channels in separate registers. The table is read by scalar
// loads inserted into registers (faster than the gather on the AMD cores
// here, and faster than a trip through memory). The codes of a step are
// made two steps ahead, so that their stores have left the store queue
// when the scalar loads read them back; both kinds of work then overlap.
// Where the caller asks for it (whole frames larger than the caches) and the
// output is 32-byte aligned, the output goes out in streaming stores, which
// spares reading each output line before it is written. The odd pixels at
// the end of a row go through the scalar twin.
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/DevelopedRow.h"

VX_NAMESPACE_BEGIN

namespace {

constexpr size_t kAhead = 2;  // steps between making codes and looking them up

struct SConsts {
    __m256 scale[3];
    __m256 w[3][4];
    __m256 outScale, outOne;
    __m256i fourth;
    const u32* table;
};

inline __m256 Lane(const void* params, u32 slot, u32 lane) {
    return _mm256_broadcast_ss(reinterpret_cast<const float*>(static_cast<const u8*>(params) + 16 * slot + 4 * lane));
}

template <u32 Sum>
inline __m256 Row(const SConsts& k, u32 r, __m256 v0, __m256 v1, __m256 v2) {
    const __m256* m = k.w[r];
    if constexpr (Sum == eVxDevelopedSumSeparate) {
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v0, m[0]), _mm256_mul_ps(v2, m[2])), _mm256_add_ps(_mm256_mul_ps(v1, m[1]), m[3]));
    } else if constexpr (Sum == eVxDevelopedSumPairwise) {
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v0, m[0]), _mm256_mul_ps(v1, m[1])), _mm256_add_ps(_mm256_mul_ps(v2, m[2]), m[3]));
    } else if constexpr (Sum == eVxDevelopedSumFused) {
        return _mm256_add_ps(_mm256_fmadd_ps(v2, m[2], _mm256_fmadd_ps(v1, m[1], _mm256_mul_ps(v0, m[0]))), m[3]);
    } else {
        // Gain/offset: slot 1 holds the gains and slot 2 the offsets, lane r.
        const __m256 v = r == 0 ? v0 : r == 1 ? v1 : v2;
        if constexpr (Sum == eVxDevelopedGainOffset)
            return _mm256_add_ps(_mm256_mul_ps(v, k.w[0][r]), k.w[1][r]);
        else
            return _mm256_fmadd_ps(v, k.w[0][r], k.w[1][r]);
    }
}

// The 16-bit codes of eight pixels, channel r at codes[8r ..]. The pixels
// are taken in the order 0 1 4 5 2 3 6 7 (the order of the in-lane
// shuffles); the packing puts them back.
template <u32 Sum>
inline void Codes(const SConsts& k, const u8* s, i32* codes) {
    const __m256i low = _mm256_set1_epi32(0xFFFF), none = _mm256_setzero_si256();
    const __m256 one = _mm256_set1_ps(1.0f), top = _mm256_set1_ps(65535.0f);
    const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(s));
    const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(s + 32));
    const __m256i rg = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
    const __m256i ba = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
    const __m256 v0 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(rg, low)), k.scale[0]);
    const __m256 v1 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(rg, 16)), k.scale[1]);
    const __m256 v2 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(ba, low)), k.scale[2]);
#pragma GCC unroll 3
    for (u32 r = 0; r < 3; ++r) {
        // round(min(max(y, 0), 1) x 65535) as max(round(min(1, y) x 65535), 0):
        // the same for every y (NaN and huge negatives give the negative
        // indefinite value, then 0), with one float operation fewer.
        const __m256 c = _mm256_mul_ps(_mm256_min_ps(one, Row<Sum>(k, r, v0, v1, v2)), top);
        _mm256_store_si256(reinterpret_cast<__m256i*>(codes + 8 * r), _mm256_max_epi32(_mm256_cvtps_epi32(c), none));
    }
}

inline __m256 Look(const u32* t, const i32* q) {
    return _mm256_castsi256_ps(
        _mm256_setr_epi32(int(t[q[0]]), int(t[q[1]]), int(t[q[2]]), int(t[q[3]]), int(t[q[4]]), int(t[q[5]]), int(t[q[6]]), int(t[q[7]])));
}

template <bool Stream>
inline void Put(u8* d, __m256i v) {
    if constexpr (Stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d), v);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
}

template <u32 Type, bool Stream>
inline void Pack(const SConsts& k, __m256 R, __m256 G, __m256 B, u8* d) {
    if constexpr (Type == eVxDevelopedOut8) {
        const __m256i bytes =
            _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        auto code = [&](__m256 x) { return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(k.outOne, x), k.outScale)); };
        const __m256i bg = _mm256_packs_epi32(code(B), code(G));
        const __m256i ra = _mm256_packs_epi32(code(R), k.fourth);
        // Lane 0 holds pixels 0 1 4 5, lane 1 pixels 2 3 6 7.
        const __m256i px = _mm256_shuffle_epi8(_mm256_packus_epi16(bg, ra), bytes);
        Put<Stream>(d, _mm256_permute4x64_epi64(px, 0xD8));
    } else if constexpr (Type == eVxDevelopedOut16) {
        // min(max(x, 0), one) as min(one, x): whatever it changes comes out as
        // 0 or less, which the unsigned packing saturates to 0 anyway.
        auto code = [&](__m256 x) { return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(k.outOne, x), k.outScale)); };
        const __m256i br = _mm256_packus_epi32(code(B), code(R));
        const __m256i ga = _mm256_packus_epi32(code(G), k.fourth);
        const __m256i bgbg = _mm256_unpacklo_epi16(br, ga), rara = _mm256_unpackhi_epi16(br, ga);
        // The low halves hold pixels 0 1 and 2 3, the high halves 4 5 and 6 7.
        Put<Stream>(d, _mm256_unpacklo_epi32(bgbg, rara));
        Put<Stream>(d + 32, _mm256_unpackhi_epi32(bgbg, rara));
    } else {
        const __m256 A = _mm256_castsi256_ps(k.fourth);
        const __m256 bg0 = _mm256_unpacklo_ps(B, G), ra0 = _mm256_unpacklo_ps(R, A);
        const __m256 bg1 = _mm256_unpackhi_ps(B, G), ra1 = _mm256_unpackhi_ps(R, A);
        // Lane 0 of p0..p3: pixels 0 1 4 5; lane 1: pixels 2 3 6 7.
        const __m256 p0 = _mm256_shuffle_ps(bg0, ra0, 0x44), p1 = _mm256_shuffle_ps(bg0, ra0, 0xEE);
        const __m256 p4 = _mm256_shuffle_ps(bg1, ra1, 0x44), p5 = _mm256_shuffle_ps(bg1, ra1, 0xEE);
        Put<Stream>(d, _mm256_castps_si256(_mm256_permute2f128_ps(p0, p1, 0x20)));
        Put<Stream>(d + 32, _mm256_castps_si256(_mm256_permute2f128_ps(p0, p1, 0x31)));
        Put<Stream>(d + 64, _mm256_castps_si256(_mm256_permute2f128_ps(p4, p5, 0x20)));
        Put<Stream>(d + 96, _mm256_castps_si256(_mm256_permute2f128_ps(p4, p5, 0x31)));
    }
}

template <u32 Sum, u32 Type, bool Stream>
void Run(const SConsts& k, const u8* s, u8* d, size_t steps) {
    constexpr size_t pixelBytes = Type == eVxDevelopedOut8 ? 4 : Type == eVxDevelopedOut16 ? 8 : 16;
    alignas(32) i32 codes[4][24];
    for (size_t j = 0; j < kAhead && j < steps; ++j) Codes<Sum>(k, s + 64 * j, codes[j & 3]);
    for (size_t g = 0; g < steps; ++g) {
        if (g + kAhead < steps) Codes<Sum>(k, s + 64 * (g + kAhead), codes[(g + kAhead) & 3]);
        const i32* c = codes[g & 3];
        Pack<Type, Stream>(k, Look(k.table, c), Look(k.table, c + 8), Look(k.table, c + 16), d + 8 * pixelBytes * g);
    }
}

// With a table of output samples: the three samples of a pixel are looked
// up and joined in general registers, two pixels to a 64-bit store (8-bit)
// or one (16-bit); only the codes use vector registers.
template <bool Stream>
inline void Put64(u8* d, u64 v) {
    if constexpr (Stream)
        _mm_stream_si64(reinterpret_cast<long long*>(d), static_cast<long long>(v));
    else
        std::memcpy(d, &v, 8);
}

template <u32 Sum, u32 Type, bool Stream>
void RunSamples(const SConsts& k, const u8* s, u8* d, size_t steps) {
    // Element j of a step's codes is pixel kPixel[j] of the step.
    static constexpr u32 kPixel[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    alignas(32) i32 codes[4][24];
    const u64 fourth = u64(u32(_mm256_cvtsi256_si32(k.fourth)));
    for (size_t j = 0; j < kAhead && j < steps; ++j) Codes<Sum>(k, s + 64 * j, codes[j & 3]);
    for (size_t g = 0; g < steps; ++g) {
        if (g + kAhead < steps) Codes<Sum>(k, s + 64 * (g + kAhead), codes[(g + kAhead) & 3]);
        const i32* c = codes[g & 3];
        if constexpr (Type == eVxDevelopedOut8) {
            const u8* t = reinterpret_cast<const u8*>(k.table);
            u8* o = d + 32 * g;
#pragma GCC unroll 4
            for (u32 j = 0; j < 8; j += 2) {
                const u64 a = u64(t[c[16 + j]]) | u64(t[c[8 + j]]) << 8 | u64(t[c[j]]) << 16 | fourth << 24;
                const u64 b = u64(t[c[17 + j]]) | u64(t[c[9 + j]]) << 8 | u64(t[c[1 + j]]) << 16 | fourth << 24;
                Put64<Stream>(o + 4 * kPixel[j], a | b << 32);
            }
        } else {
            const u16* t = reinterpret_cast<const u16*>(k.table);
            u8* o = d + 64 * g;
#pragma GCC unroll 8
            for (u32 j = 0; j < 8; ++j)
                Put64<Stream>(o + 8 * kPixel[j], u64(t[c[16 + j]]) | u64(t[c[8 + j]]) << 16 | u64(t[c[j]]) << 32 | fourth << 48);
        }
    }
}

template <u32 Sum, u32 Type>
void RunStream(bool stream, bool samples, const SConsts& k, const u8* s, u8* d, size_t steps) {
    if constexpr (Type != eVxDevelopedOutFloat) {
        if (samples) {
            if (stream)
                RunSamples<Sum, Type, true>(k, s, d, steps);
            else
                RunSamples<Sum, Type, false>(k, s, d, steps);
            return;
        }
    }
    if (stream)
        Run<Sum, Type, true>(k, s, d, steps);
    else
        Run<Sum, Type, false>(k, s, d, steps);
}

template <u32 Type>
void RunType(u32 sum, bool stream, bool samples, const SConsts& k, const u8* s, u8* d, size_t steps) {
    switch (sum) {
        case eVxDevelopedSumSeparate:
            return RunStream<eVxDevelopedSumSeparate, Type>(stream, samples, k, s, d, steps);
        case eVxDevelopedSumPairwise:
            return RunStream<eVxDevelopedSumPairwise, Type>(stream, samples, k, s, d, steps);
        case eVxDevelopedSumFused:
            return RunStream<eVxDevelopedSumFused, Type>(stream, samples, k, s, d, steps);
        case eVxDevelopedGainOffset:
            return RunStream<eVxDevelopedGainOffset, Type>(stream, samples, k, s, d, steps);
        default:
            return RunStream<eVxDevelopedGainOffsetFused, Type>(stream, samples, k, s, d, steps);
    }
}

}  // namespace

void VxDevelopedRow_AVX2FMA(void* out, const void* in, u32 count, const void* params) {
    u32 sum, type, fourth, flags;
    std::memcpy(&sum, static_cast<const u8*>(params) + 80, 4);
    std::memcpy(&type, static_cast<const u8*>(params) + 84, 4);
    std::memcpy(&fourth, static_cast<const u8*>(params) + 88, 4);
    std::memcpy(&flags, static_cast<const u8*>(params) + 92, 4);
    const size_t pixelBytes = VxDevelopedRowPixelBytes(type);
    if (pixelBytes == 0) return;
    SConsts k;
    for (u32 c = 0; c < 3; ++c) {
        k.scale[c] = Lane(params, 0, c);
        for (u32 j = 0; j < 4; ++j) k.w[c][j] = Lane(params, 1 + c, j);
    }
    k.outScale = Lane(params, 6, 0);
    k.outOne = Lane(params, 6, 1);
    const u32 f = type == eVxDevelopedOut8 ? (fourth & 0xFFu) : type == eVxDevelopedOut16 ? (fourth & 0xFFFFu) : fourth;
    k.fourth = _mm256_set1_epi32(int(f));
    u64 address;
    std::memcpy(&address, static_cast<const u8*>(params) + 64, 8);
    k.table = reinterpret_cast<const u32*>(static_cast<uintptr_t>(address));

    const size_t pixels = 2 * size_t(count), steps = pixels / 8, whole = 8 * steps;
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    const bool stream = (flags & kVxDevelopedStreamOutput) && reinterpret_cast<uintptr_t>(d) % 32 == 0;
    const bool samples = (flags & kVxDevelopedSampleTable) != 0;
    if (steps) {
        if (type == eVxDevelopedOut8)
            RunType<eVxDevelopedOut8>(sum, stream, samples, k, s, d, steps);
        else if (type == eVxDevelopedOut16)
            RunType<eVxDevelopedOut16>(sum, stream, samples, k, s, d, steps);
        else
            RunType<eVxDevelopedOutFloat>(sum, stream, samples, k, s, d, steps);
    }
    // Streaming stores are ordered before whatever the caller does next.
    if (stream) _mm_sfence();
    if (whole < pixels) VxDevelopedRow_Ref(d + pixelBytes * whole, s + 8 * whole, u32((pixels - whole) / 2), params);
}

VX_NAMESPACE_END

// AVX plane kernels: float transposes of 4 x 4 blocks per 128-bit lane,
// and the 256-bit row duplication.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/Planes.h"
#include "imaging/kernels/Planes.inc"

// Turns interleaved four-channel float rows into separate planes and back, eight pixels per loop
// step, and copies one row into two. Both directions rest on the same in-lane transpose, so the
// split pairs its 128-bit halves before it and the interleave pairs them after it. The split and
// interleave loops run in whole steps with aligned access, so buffers must cover count rounded up
// to the step: a split count of 9 still handles 16 pixels.
VX_NAMESPACE_BEGIN

namespace {

// Transposes the 4 x 4 float block of each lane.
inline void Transpose(__m256& a, __m256& b, __m256& c, __m256& d) {
    const __m256 u0 = _mm256_unpacklo_ps(a, b), u1 = _mm256_unpackhi_ps(a, b);
    const __m256 u2 = _mm256_unpacklo_ps(c, d), u3 = _mm256_unpackhi_ps(c, d);
    // 0x44 joins the low pairs of both sources and 0xEE the high pairs: u0 = a0 b0 a1 b1 and u2 =
    // c0 d0 c1 d1 give a0 b0 c0 d0, then a1 b1 c1 d1.
    a = _mm256_shuffle_ps(u0, u2, 0x44);
    b = _mm256_shuffle_ps(u0, u2, 0xEE);
    c = _mm256_shuffle_ps(u1, u3, 0x44);
    d = _mm256_shuffle_ps(u1, u3, 0xEE);
}

template <u32 kPlanes>
void Split(void* out, const void* in, u32 count) {
    u8* const* d = static_cast<u8* const*>(out);
    const float* s = static_cast<const float*>(in);
    for (u32 u = 0, o = 0; u < count; u += 8, s += 32, o += 8) {
        const __m256 v0 = _mm256_load_ps(s), v1 = _mm256_load_ps(s + 8), v2 = _mm256_load_ps(s + 16), v3 = _mm256_load_ps(s + 24);
        // Lanes are paired four pixels apart (0|4, 1|5, 2|6, 3|7), so the in-lane transpose leaves
        // samples 0 to 7 of a plane in order.
        __m256 m0 = _mm256_permute2f128_ps(v0, v2, 0x20), m1 = _mm256_permute2f128_ps(v0, v2, 0x31);
        __m256 m2 = _mm256_permute2f128_ps(v1, v3, 0x20), m3 = _mm256_permute2f128_ps(v1, v3, 0x31);
        Transpose(m0, m1, m2, m3);
        _mm256_store_ps(reinterpret_cast<float*>(d[0]) + o, m0);
        _mm256_store_ps(reinterpret_cast<float*>(d[1]) + o, m1);
        if (kPlanes > 2) _mm256_store_ps(reinterpret_cast<float*>(d[2]) + o, m2);
        if (kPlanes > 3) _mm256_store_ps(reinterpret_cast<float*>(d[3]) + o, m3);
    }
    _mm256_zeroupper();
}

}  // namespace

void VxSplitPlanes4F32_AVX(void* out, const void* in, u32 count, const void*) { Split<4>(out, in, count); }
void VxSplitPlanes3F32_AVX(void* out, const void* in, u32 count, const void*) { Split<3>(out, in, count); }
void VxSplitPlanes2F32_AVX(void* out, const void* in, u32 count, const void*) { Split<2>(out, in, count); }

// Two units of each plane per step; the fourth plane advances by slot 0.
void VxInterleavePlanesF32_AVX(void* out, const void* in, u32 count, const void* params) {
    const float* const* p = static_cast<const float* const*>(in);
    const float *p0 = p[0], *p1 = p[1], *p2 = p[2];
    // The fourth plane is read with aligned 32-byte loads, so the advance has to be 0 or a
    // multiple of 32; 0 feeds the same eight samples to each step.
    const u32 advance = VxParamU32(params, 0, 0);
    planes::StreamedOrCached(out, count, [&](auto stream) {
        const auto put = [](float* d, __m256 v) {
            if constexpr (decltype(stream)::value)
                _mm256_stream_ps(d, v);
            else
                _mm256_store_ps(d, v);
        };
        const u8* p3 = reinterpret_cast<const u8*>(p[3]);
        float* d = static_cast<float*>(out);
        for (u32 u = 0; u < count; u += 2, d += 32, p3 += advance) {
            __m256 r = _mm256_load_ps(p0 + 4 * u), g = _mm256_load_ps(p1 + 4 * u), b = _mm256_load_ps(p2 + 4 * u),
                   a = _mm256_load_ps(reinterpret_cast<const float*>(p3));
            Transpose(r, g, b, a);
            // The registers now hold pixels 0|4, 1|5, 2|6 and 3|7: the low halves make up pixels 0
            // to 3, the high halves 4 to 7.
            put(d, _mm256_permute2f128_ps(r, g, 0x20));
            put(d + 8, _mm256_permute2f128_ps(b, a, 0x20));
            put(d + 16, _mm256_permute2f128_ps(r, g, 0x31));
            put(d + 24, _mm256_permute2f128_ps(b, a, 0x31));
        }
    });
    _mm256_zeroupper();
}

void VxDuplicateRow_AVX(void* out, const void* in, u32 count, const void*) {
    planes::Duplicate<arrange_lanes::S256F>(out, in, count);
    _mm256_zeroupper();
}

VX_NAMESPACE_END

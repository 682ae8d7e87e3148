// SSE2 builds of the colour matrix, gain/offset and fill kernels.
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/ColorMatrixPlanar.inc"

// Works on 128-bit registers, where one register holds a whole interleaved pixel or four values of
// one plane. Kernels load their constants from 16-byte slots of params, then walk in and out with
// unaligned access. In the loops here count is in 16-byte units: the interleaved matrix and the
// masked fill take one unit per step and so accept any count, while gain and offset needs an even
// count and the plain fill a multiple of 4.
VX_NAMESPACE_BEGIN

namespace {

inline __m128 Slot(const void* params, int slot) {
    return _mm_loadu_ps(reinterpret_cast<const float*>(static_cast<const u8*>(params) + 16 * slot));
}
inline __m128i SlotI(const void* params, int slot) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16 * slot));
}

// The narrow layout: e4..e11 in slots 0-7, e0..e3 in slots 8-11, four copies each.
struct SPlanarSse {
    using V = __m128;
    static constexpr u32 kWidth = 4;
    static V Zero() { return _mm_setzero_ps(); }
    static V Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, V v) { _mm_storeu_ps(p, v); }
    // Maps element k to its slot: k = 2 reads slot 10 and k = 5 reads slot 1.
    static V Element(const void* params, int k) { return Slot(params, k < 4 ? 8 + k : k - 4); }
    static V Row(V R, V G, V B, V e0, V e1, V e2, V e3) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(R, e0), _mm_mul_ps(B, e2)), _mm_add_ps(_mm_mul_ps(G, e1), e3));
    }
};

}  // namespace

// Each lane of the result gathers q[k] * W[j][k] over k; broadcasting q[k]
// against column k of W gives all four rows at once, with no horizontal sum.
void VxMatrixRGBA_SSE2(void* out, const void* in, u32 count, const void* params) {
    __m128 c0 = Slot(params, 0), c1 = Slot(params, 1), c2 = Slot(params, 2), c3 = Slot(params, 3);
    // Params store W by rows; the transpose leaves its columns in c0 to c3 for the broadcasts
    // below.
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    const __m128 keep = Slot(params, 4), unit = Slot(params, 5);
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (size_t u = 0; u < count; ++u, s += 4, d += 4) {
        const __m128 x = _mm_loadu_ps(s);
        // keep is expected to be all ones or all zeros in a lane. A cleared lane takes its bits
        // from unit, so with 1.0 there a source value of 0.5 is ignored and the lane multiplies as
        // 1.0.
        const __m128 q = _mm_or_ps(_mm_and_ps(x, keep), unit);
        const __m128 t0 = _mm_mul_ps(_mm_shuffle_ps(q, q, 0x00), c0);
        const __m128 t1 = _mm_mul_ps(_mm_shuffle_ps(q, q, 0x55), c1);
        const __m128 t2 = _mm_mul_ps(_mm_shuffle_ps(q, q, 0xAA), c2);
        const __m128 t3 = _mm_mul_ps(_mm_shuffle_ps(q, q, 0xFF), c3);
        // Even and odd terms are summed apart, so the last bits may differ from a build that adds
        // t0 to t1 first.
        const __m128 v = _mm_add_ps(_mm_add_ps(t0, t2), _mm_add_ps(t1, t3));
        // Lanes outside keep are copied from x bit for bit.
        _mm_storeu_ps(d, _mm_or_ps(_mm_and_ps(v, keep), _mm_andnot_ps(keep, x)));
    }
}

void VxMatrixPlanar_SSE2(void* out, const void* in, u32 count, const void* params) {
    color_matrix::Planar<SPlanarSse, false>(out, in, count, params);
}
void VxMatrixPlanar2_SSE2(void* out, const void* in, u32 count, const void* params) {
    color_matrix::Planar<SPlanarSse, true>(out, in, count, params);
}

void VxGainOffsetF32_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128 g = Slot(params, 0), o = Slot(params, 1);
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (size_t u = 0; u < count; u += 2, s += 8, d += 8) {
        const __m128 a = _mm_loadu_ps(s), b = _mm_loadu_ps(s + 4);
        _mm_storeu_ps(d, _mm_add_ps(_mm_mul_ps(a, g), o));
        _mm_storeu_ps(d + 4, _mm_add_ps(_mm_mul_ps(b, g), o));
    }
}

// A source bit survives where mask is 1, and a pattern bit of 1 is set whatever the source holds:
// byte 0xAB with mask 0xF0 and pattern 0x05 gives 0xA5.
void VxFillMasked_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128i pattern = SlotI(params, 0), mask = SlotI(params, 1);
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    for (size_t u = 0; u < count; ++u) _mm_storeu_si128(d + u, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(s + u), mask), pattern));
}

void VxFill_SSE2(void* out, const void* /*in*/, u32 count, const void* params) {
    const __m128i pattern = SlotI(params, 0);
    __m128i* d = static_cast<__m128i*>(out);
    // Four stores run per pass with no check between them: a count of 5 would write 8 units.
    for (size_t u = 0; u < count; u += 4) {
        _mm_storeu_si128(d + u, pattern);
        _mm_storeu_si128(d + u + 1, pattern);
        _mm_storeu_si128(d + u + 2, pattern);
        _mm_storeu_si128(d + u + 3, pattern);
    }
}

VX_NAMESPACE_END

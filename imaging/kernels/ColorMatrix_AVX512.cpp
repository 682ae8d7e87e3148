// AVX-512F builds of the planar colour matrix, gain/offset and fill kernels.
// GCC 12's AVX-512 intrinsics start from undefined vectors and warn on them.
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/ColorMatrixPlanar.inc"

// Runs the planar matrix, gain and offset, and fill loops 512 bits at a time. Four-lane constants
// are repeated across the register, so a lane's position within its 16-byte group picks its
// constant. The gain and fill loops count 16-byte units and have no tail step: gain and offset
// needs a multiple of 8, the fills a multiple of 4, or the last pass goes beyond the end.
VX_NAMESPACE_BEGIN

namespace {

using color_matrix::SlotP;
// With all sixteen mask bits set nothing is zeroed, so this equals the plain broadcast.
inline __m512 Broadcast4(const void* params, int slot) { return _mm512_maskz_broadcast_f32x4(0xFFFF, _mm_loadu_ps(SlotP(params, slot))); }

struct SPlanarAvx512 {
    using V = __m512;
    // Must equal the number of floats in V, as Load and Store move 16 floats (64 bytes) at once.
    static constexpr u32 kWidth = 16;
    static V Zero() { return _mm512_setzero_ps(); }
    static V Load(const float* p) { return _mm512_loadu_ps(p); }
    static void Store(float* p, V v) { _mm512_storeu_ps(p, v); }
    static V Element(const void* params, int k) { return _mm512_set1_ps(*color_matrix::WideElement(params, k)); }
    static V Row(V R, V G, V B, V e0, V e1, V e2, V e3) {
        // B*e2 is rounded on its own, while R*e0 and G*e1 enter their sums unrounded, so the last
        // bits can differ from a build with separate multiplies.
        return _mm512_add_ps(_mm512_fmadd_ps(R, e0, _mm512_mul_ps(B, e2)), _mm512_fmadd_ps(G, e1, e3));
    }
};

}  // namespace

void VxMatrixPlanar_AVX512(void* out, const void* in, u32 count, const void* params) {
    color_matrix::Planar<SPlanarAvx512, false>(out, in, count, params);
}
void VxMatrixPlanar2_AVX512(void* out, const void* in, u32 count, const void* params) {
    color_matrix::Planar<SPlanarAvx512, true>(out, in, count, params);
}

void VxGainOffsetF32_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m512 g = Broadcast4(params, 0), o = Broadcast4(params, 1);
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (size_t u = 0; u < count; u += 8, s += 32, d += 32) {
        _mm512_storeu_ps(d, _mm512_fmadd_ps(_mm512_loadu_ps(s), g, o));
        _mm512_storeu_ps(d + 16, _mm512_fmadd_ps(_mm512_loadu_ps(s + 16), g, o));
    }
}

void VxFillMasked_AVX512(void* out, const void* in, u32 count, const void* params) {
    // Pattern and mask stay integers because the 512-bit float AND and OR need AVX-512DQ, which is
    // more than the AVX-512F this unit asks for.
    const __m512i pattern = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(params)));
    const __m512i mask =
        _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16)));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, s += 64, d += 64)
        _mm512_storeu_si512(d, _mm512_or_si512(_mm512_and_si512(_mm512_loadu_si512(s), mask), pattern));
}

void VxFill_AVX512(void* out, const void* /*in*/, u32 count, const void* params) {
    const __m512i pattern = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(params)));
    u8* d = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, d += 64) _mm512_storeu_si512(d, pattern);
}

VX_NAMESPACE_END

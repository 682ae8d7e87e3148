// AVX-512 builds that need AVX-512DQ (mask from the sign bits of a vector):
// the interleaved colour matrix and the 32-bit gather lookup.
// GCC 12's AVX-512 intrinsics start from undefined vectors and warn on them.
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorMatrix.h"

// Transforms interleaved four-float pixels by a 4x4 matrix, and turns 16-bit indexes into 32-bit
// table entries. Both kernels read lane switches from the sign bits of four 32-bit integers in
// params, repeated over the register as a 16-bit mask. A switched-off lane passes its source value
// through in the matrix kernel but becomes zero in the lookup.
VX_NAMESPACE_BEGIN

namespace {

inline const float* SlotP(const void* params, int slot) {
    return reinterpret_cast<const float*>(static_cast<const u8*>(params) + 16 * slot);
}

struct Matrix512 {
    __m512 c0, c1, c2, c3, one;
    __mmask16 keep;
    __m512 Apply(__m512 x) const {
        // Switched-off lanes multiply as 1.0, which turns their matrix column into a constant
        // offset.
        const __m512 q = _mm512_mask_mov_ps(one, keep, x);
        __m512 v = _mm512_mul_ps(_mm512_maskz_permute_ps(0xFFFF, q, 0x00), c0);
        // Each fused step adds one column's share to the running sum, so the order c0 to c3 is
        // part of the rounding.
        v = _mm512_fmadd_ps(_mm512_maskz_permute_ps(0xFFFF, q, 0x55), c1, v);
        v = _mm512_fmadd_ps(_mm512_maskz_permute_ps(0xFFFF, q, 0xAA), c2, v);
        v = _mm512_fmadd_ps(_mm512_maskz_permute_ps(0xFFFF, q, 0xFF), c3, v);
        return _mm512_mask_mov_ps(x, keep, v);
    }
};

}  // namespace

// Four pixels per register, sixteen per step; a final eight is two
// registers, so nothing past the count is touched.
void VxMatrixRGBA_AVX512(void* out, const void* in, u32 count, const void* params) {
    __m128 r0 = _mm_loadu_ps(SlotP(params, 0)), r1 = _mm_loadu_ps(SlotP(params, 1));
    __m128 r2 = _mm_loadu_ps(SlotP(params, 2)), r3 = _mm_loadu_ps(SlotP(params, 3));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    Matrix512 m;
    m.c0 = _mm512_maskz_broadcast_f32x4(0xFFFF, r0);
    m.c1 = _mm512_maskz_broadcast_f32x4(0xFFFF, r1);
    m.c2 = _mm512_maskz_broadcast_f32x4(0xFFFF, r2);
    m.c3 = _mm512_maskz_broadcast_f32x4(0xFFFF, r3);
    m.one = _mm512_set1_ps(1.0f);
    // Integers (-1, -1, -1, 0) give 0x7777: lanes 0 to 2 of each pixel are transformed and lane 3
    // is kept from the source.
    m.keep =
        _mm512_movepi32_mask(_mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(SlotP(params, 4)))));
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    size_t u = 0;
    for (; u + 16 <= count; u += 16, s += 64, d += 64) {
        for (int k = 0; k < 64; k += 16) _mm512_storeu_ps(d + k, m.Apply(_mm512_loadu_ps(s + k)));
    }
    // Handles exactly eight leftover pixels, so count modulo 16 must be 0 or 8: a count of 24 runs
    // one full step and then this one.
    if (u < count) {
        _mm512_storeu_ps(d, m.Apply(_mm512_loadu_ps(s)));
        _mm512_storeu_ps(d + 16, m.Apply(_mm512_loadu_ps(s + 16)));
    }
}

// The first eight bytes of params hold the table's address and the switches start at byte 16.
// Output is twice the size of the input, so the buffers must not overlap, and count must be a
// multiple of 4.
void VxLookupU16ToU32_AVX512(void* out, const void* in, u32 count, const void* params) {
    u64 address;
    std::memcpy(&address, params, 8);
    const int* table = reinterpret_cast<const int*>(static_cast<uintptr_t>(address));
    const __mmask16 mask = _mm512_movepi32_mask(
        _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16))));
    const __m512i zero = _mm512_setzero_si512();
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, s += 64, d += 128) {
        const __m512i i0 = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
        const __m512i i1 = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32)));
        // The scale of 4 turns index 3 into byte offset 12. Switched-off lanes do not read the
        // table at all.
        _mm512_storeu_si512(d, _mm512_mask_i32gather_epi32(zero, mask, i0, table, 4));
        _mm512_storeu_si512(d + 64, _mm512_mask_i32gather_epi32(zero, mask, i1, table, 4));
    }
}

VX_NAMESPACE_END

// SSE3 members of the shader primitives: horizontal-add dot products and
// nearest fetches that load with lddqu and split coordinates with movshdup.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ShaderPrimitives.h"

// Computes dot products by horizontal adds and fetches nearest texels, one lane per 128-bit
// register and eight lanes per call. Fetches clamp a lane's position, turn it into a byte offset
// and load from t->data; the four-component ones also write g_VxShaderAccumulator. The helpers are
// local because this file takes in neither the shared lane header nor the .inc.
#define VX_UNROLL _Pragma("GCC unroll 8")

VX_NAMESPACE_BEGIN

namespace {

// Lane i starts at float 4 * i. The load is aligned, so register pointers must sit on 16-byte
// boundaries.
inline __m128 Ld(const f32* p, int i) { return _mm_load_ps(p + 4 * i); }
inline void St(f32* p, int i, __m128 v) { _mm_store_ps(p + 4 * i, v); }

// Unsigned arithmetic wraps without undefined behaviour, and the signed result keeps negative
// pitches usable.
inline i32 RectOffset(i32 ix, i32 iy, i32 pitch, u32 texel) {
    return static_cast<i32>(static_cast<u32>(iy) * static_cast<u32>(pitch) + texel * static_cast<u32>(ix));
}
inline const u8* NearestTexel(const SVxCPUTextureUnit* t, __m128 xy, __m128 lim, u32 texel) {
    // max returns its second operand for NaN, so such a coordinate becomes 0.
    const __m128 c = _mm_min_ps(_mm_max_ps(xy, _mm_setzero_ps()), lim);
    const i32 ix = _mm_cvttss_si32(c);
    const i32 iy = _mm_cvttss_si32(_mm_movehdup_ps(c));
    return t->data + static_cast<intptr_t>(RectOffset(ix, iy, t->rowPitch[0], texel));
}
inline __m128 NearestLimit(const SVxCPUTextureUnit* t) { return _mm_setr_ps(t->nearestClampW[0], t->nearestClampH[0], 0.0f, 0.0f); }
inline __m128 LoadTexel(const u8* p) { return _mm_castsi128_ps(_mm_lddqu_si128(reinterpret_cast<const __m128i*>(p))); }
// Spreads four values over the same component of four successive lanes, leaving the other
// components untouched.
inline void S4(f32* p, __m128 v) {
    _mm_store_ss(p, v);
    _mm_store_ss(p + 4, _mm_movehdup_ps(v));
    _mm_store_ss(p + 8, _mm_movehl_ps(v, v));
    _mm_store_ss(p + 12, _mm_shuffle_ps(v, v, 3));
}

// p.x + (p.y + p.z) via horizontal adds of (0, x, y, z).
inline __m128 Dot3H(__m128 p) {
    const __m128 q = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(p), 4));
    const __m128 h = _mm_hadd_ps(q, q);
    return _mm_hadd_ps(h, h);
}
inline __m128 Dot4H(__m128 p) {  // (x + y) + (z + w)
    const __m128 h = _mm_hadd_ps(p, p);
    return _mm_hadd_ps(h, h);
}

}  // namespace

// The accumulator and d receive the same texel.
void VxShaderOpTexRect_SSE3(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    const __m128 lim = NearestLimit(t);
    f32* acc = g_VxShaderAccumulator;
    VX_UNROLL for (int i = 0; i < 8; ++i) {
        const __m128 r = LoadTexel(NearestTexel(t, Ld(a, i), lim, 16));
        St(acc, i, r);
        St(d, i, r);
    }
}
void VxShaderOpAccTexRectBegin_SSE3(f32*, const f32* a, const SVxCPUTextureUnit* t) {
    const __m128 lim = NearestLimit(t);
    f32* acc = g_VxShaderAccumulator;
    VX_UNROLL for (int i = 0; i < 8; ++i) St(acc, i, LoadTexel(NearestTexel(t, Ld(a, i), lim, 16)));
}
void VxShaderOpTexRect1_SSE3(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    const __m128 lim = NearestLimit(t);
    VX_UNROLL for (int i = 0; i < 8; ++i) std::memcpy(d + 4 * i, NearestTexel(t, Ld(a, i), lim, 4), 4);
}
// Reads only the first lane's position and takes eight consecutive floats from there: column 5
// supplies columns 5 to 12. Nothing is clamped, so the lanes must really be neighbours in one row
// and the whole run must lie inside the texture.
void VxShaderOpTexRectRow1_SSE3(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    const __m128 c = _mm_load_ps(a);
    const i32 ix = _mm_cvttss_si32(c), iy = _mm_cvttss_si32(_mm_movehdup_ps(c));
    const u8* src = t->data + static_cast<intptr_t>(RectOffset(ix, iy, t->rowPitch[0], 4));
    const __m128 lo = LoadTexel(src), hi = LoadTexel(src + 16);
    S4(d, lo);
    S4(d + 16, hi);
}

void VxShaderOpDot3_SSE3(f32* d, const f32* a, const f32* b) {
    VX_UNROLL for (int i = 0; i < 8; ++i) St(d, i, Dot3H(_mm_mul_ps(Ld(a, i), Ld(b, i))));
}
void VxShaderOpDot3To1_SSE3(f32* d, const f32* a, const f32* b) {
    VX_UNROLL for (int i = 0; i < 8; ++i) _mm_store_ss(d + 4 * i, Dot3H(_mm_mul_ps(Ld(a, i), Ld(b, i))));
}
void VxShaderOpDot4To1_SSE3(f32* d, const f32* a, const f32* b) {
    VX_UNROLL for (int i = 0; i < 8; ++i) _mm_store_ss(d + 4 * i, Dot4H(_mm_mul_ps(Ld(a, i), Ld(b, i))));
}
void VxShaderOpDotHTo1_SSE3(f32* d, const f32* a, const f32* b) {
    // (b.w + p.x) + (p.y + p.z): horizontal adds of (b.w, x, y, z)
    VX_UNROLL for (int i = 0; i < 8; ++i) {
        const __m128 y = Ld(b, i);
        const __m128 p = _mm_mul_ps(Ld(a, i), y);
        // b.w takes the place of the shifted-in zero, so two horizontal adds cover all four terms.
        // a.w is dropped by the shift.
        const __m128 q = _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(p), 4)), _mm_shuffle_ps(y, y, 0xFF));
        const __m128 h = _mm_hadd_ps(q, q);
        _mm_store_ss(d + 4 * i, _mm_hadd_ps(h, h));
    }
}

VX_NAMESPACE_END

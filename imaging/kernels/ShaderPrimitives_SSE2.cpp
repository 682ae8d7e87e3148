// SSE2 set of the shader primitives: one lane per 128-bit register. The
// floors convert to integer in the current rounding mode; the pass runner
// switches to rounding toward negative infinity while this set runs.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ShaderPrimitives.h"
#include "imaging/kernels/ShaderPrimitivesSSELanes.inc"

// Implements the primitives with 128-bit registers: dot products, swizzles, and nearest and linear
// texture fetches over eight lanes of four floats. Nearest fetches clamp a texel position and go
// through RectOffset and TexelAt to an address; linear ones split the position into index and
// fraction and blend neighbours with Lerp4. The rectangle fetches that deliver four components
// also fill g_VxShaderAccumulator, which is state shared beyond the call. L and the macros are
// defined before ShaderPrimitives.inc is included, and the members written by hand come after it.
VX_NAMESPACE_BEGIN

namespace {
using L = SShaderSse;
}  // namespace

#define VX_SHADER_OP(Name) VxShaderOp##Name##_SSE
#define VX_SHADER_GROUPS VX_SHADER_ALL

VX_NAMESPACE_END

#include "imaging/kernels/ShaderPrimitives.inc"

VX_NAMESPACE_BEGIN

namespace {

// The offset is sign-extended, so a negative one reaches memory before t->data.
inline const u8* TexelAt(const SVxCPUTextureUnit* t, i32 offset) { return t->data + static_cast<intptr_t>(offset); }
// Works in unsigned so that overflow wraps instead of being undefined, and the cast back restores
// the sign. Row 2, column 3, pitch -64 and 16-byte texels give -128 + 48 = -80.
inline i32 RectOffset(i32 ix, i32 iy, i32 pitch, u32 texel) {
    return static_cast<i32>(static_cast<u32>(iy) * static_cast<u32>(pitch) + texel * static_cast<u32>(ix));
}

// Nearest rectangle fetch of one lane: clamp (NaN to 0), truncate, address.
inline const u8* NearestTexel(const SVxCPUTextureUnit* t, __m128 xy, __m128 lim, u32 texel) {
    // The operand order is what maps NaN to 0, because max returns its second operand then.
    // Reversed, NaN would survive and convert to the most negative integer.
    const __m128i iv = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(xy, _mm_setzero_ps()), lim));
    const i32 ix = _mm_cvtsi128_si32(iv);
    // Shifting by four bytes brings y down to element 0, where it can be moved to a general
    // register.
    const i32 iy = _mm_cvtsi128_si32(_mm_srli_si128(iv, 4));
    return TexelAt(t, RectOffset(ix, iy, t->rowPitch[0], texel));
}
// The zero limits flatten z and w, which the address does not use.
inline __m128 NearestLimit(const SVxCPUTextureUnit* t) { return _mm_setr_ps(t->nearestClampW[0], t->nearestClampH[0], 0.0f, 0.0f); }

inline __m128 Lerp4(__m128 t0, __m128 t1, __m128 f) { return _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), f)); }

// Linear positions of four lanes along one axis: index and fraction.
inline void LinearAxis(__m128 s, f32 size, f32 lim, i32* idx, f32* frac) {
    __m128 u = _mm_sub_ps(_mm_mul_ps(s, _mm_set1_ps(size)), _mm_set1_ps(0.5f));
    u = _mm_min_ps(_mm_max_ps(u, _mm_setzero_ps()), _mm_set1_ps(lim));
    const __m128i iv = _mm_cvttps_epi32(u);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(idx), iv);
    // Converting the index back gives the truncated value. Since u is never negative here, this
    // equals a floor and does not depend on the rounding mode.
    _mm_storeu_ps(frac, _mm_sub_ps(u, _mm_cvtepi32_ps(iv)));
}

// Blends the eight texels around one lane's position. The base offset comes from the width fields,
// while the steps to the next row and slice use rowPitch3D and slicePitch3D, so both must describe
// the same layout.
inline __m128 Sample3D(const SVxCPUTextureUnit* t, __m128 c) {
    __m128 u = _mm_sub_ps(_mm_mul_ps(c, _mm_setr_ps(t->width[0], t->height[0], t->depth[0], 0.0f)), _mm_set1_ps(0.5f));
    u = _mm_min_ps(_mm_max_ps(u, _mm_setzero_ps()), _mm_setr_ps(t->linearClampW[0], t->linearClampH[0], t->linearClampD[0], 0.0f));
    const __m128i iv = _mm_cvttps_epi32(u);
    const __m128 fv = _mm_sub_ps(u, _mm_cvtepi32_ps(iv));
    alignas(16) i32 ii[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ii), iv);
    // The row and slice parts are summed in float and then truncated, which is exact only while
    // the values fit a float's 24-bit precision.
    const f32 sum = static_cast<f32>(ii[1]) * t->width[0] + static_cast<f32>(ii[2]) * t->widthTimesHeight[0];
    const u32 o = 16u * static_cast<u32>(ii[0] + _mm_cvttss_si32(_mm_set_ss(sum)));
    const u32 rp = static_cast<u32>(t->rowPitch3D[0]), sp = static_cast<u32>(t->slicePitch3D[0]);
    const u8* base = t->data;
    auto T = [&](u32 off) { return _mm_loadu_ps(reinterpret_cast<const f32*>(base + off)); };
    const __m128 fx = _mm_shuffle_ps(fv, fv, 0x00), fy = _mm_shuffle_ps(fv, fv, 0x55), fz = _mm_shuffle_ps(fv, fv, 0xAA);
    // Corner names carry the y step first and the z step second, so c01 lies one slice on and c10
    // one row on.
    const __m128 c00 = Lerp4(T(o), T(o + 16), fx);
    const __m128 c01 = Lerp4(T(o + sp), T(o + sp + 16), fx);
    const __m128 c10 = Lerp4(T(o + rp), T(o + rp + 16), fx);
    const __m128 c11 = Lerp4(T(o + rp + sp), T(o + rp + sp + 16), fx);
    const __m128 c0 = Lerp4(c00, c10, fy);
    const __m128 c1 = Lerp4(c01, c11, fy);
    return Lerp4(c0, c1, fz);
}

// The upper elements of the result are leftovers; callers must broadcast or store element 0 alone.
// The order of the additions decides the last bit.
inline __m128 Dot3Seq(__m128 p) {  // (p.z + p.x) + p.y in element 0
    return _mm_add_ss(_mm_add_ss(_mm_shuffle_ps(p, p, 0xAA), p), _mm_shuffle_ps(p, p, 0x55));
}
inline __m128 Dot4Pair(__m128 p) {  // (p.x + p.y) + (p.z + p.w) in element 0
    // The shuffle swaps neighbours, so t holds x + y in its low half and z + w in its high half.
    const __m128 t = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ss(t, _mm_movehl_ps(t, t));
}

}  // namespace

// The sum is spread over all four components; w of either input does not count.
void VxShaderOpDot3_SSE(f32* d, const f32* a, const f32* b) {
    VX_UNROLL for (int i = 0; i < 8; ++i) L::St(d, i, L::XXXX(Dot3Seq(_mm_mul_ps(L::Ld(a, i), L::Ld(b, i)))));
}

void VxShaderOpSwizzle_SSE(f32* d, const f32* a, u32 s0, u32 s1, u32 s2, u32 s3) {
    // Selectors act as byte offsets within a lane, so 0, 4, 8 and 12 pick components 0 to 3. Other
    // bits are dropped.
    const u32 k0 = (s0 >> 2) & 3, k1 = (s1 >> 2) & 3, k2 = (s2 >> 2) & 3, k3 = (s3 >> 2) & 3;
    VX_UNROLL for (int i = 0; i < 8; ++i) {
        alignas(16) f32 l[4];
        // The lane is copied out before the store, so d may be the same register as a.
        _mm_store_ps(l, L::Ld(a, i));
        L::St(d, i, _mm_setr_ps(l[k0], l[k1], l[k2], l[k3]));
    }
}

// Writes one float per lane and leaves the other three alone, so d may point at whichever
// component is wanted.
void VxShaderOpDot3To1_SSE(f32* d, const f32* a, const f32* b) {
    VX_UNROLL for (int i = 0; i < 8; ++i) _mm_store_ss(d + 4 * i, Dot3Seq(_mm_mul_ps(L::Ld(a, i), L::Ld(b, i))));
}
void VxShaderOpDot4To1_SSE(f32* d, const f32* a, const f32* b) {
    VX_UNROLL for (int i = 0; i < 8; ++i) _mm_store_ss(d + 4 * i, Dot4Pair(_mm_mul_ps(L::Ld(a, i), L::Ld(b, i))));
}
// Treats a.w as 1 without reading it into the sum: (1, 2, 3) with (4, 5, 6, 7) gives 32 + 7 = 39.
void VxShaderOpDotHTo1_SSE(f32* d, const f32* a, const f32* b) {
    VX_UNROLL for (int i = 0; i < 8; ++i) {
        const __m128 y = L::Ld(b, i);
        _mm_store_ss(d + 4 * i, _mm_add_ss(Dot3Seq(_mm_mul_ps(L::Ld(a, i), y)), _mm_shuffle_ps(y, y, 0xFF)));
    }
}

// ---- texture fetches --------------------------------------------------------
void VxShaderOpTexRect_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    const __m128 lim = NearestLimit(t);
    f32* acc = g_VxShaderAccumulator;
    VX_UNROLL for (int i = 0; i < 8; ++i) {
        const __m128 r = _mm_loadu_ps(reinterpret_cast<const f32*>(NearestTexel(t, L::Ld(a, i), lim, 16)));
        L::St(acc, i, r);
        L::St(d, i, r);
    }
}
// Overwrites the accumulator instead of adding to it; the destination argument is ignored.
void VxShaderOpAccTexRectBegin_SSE(f32*, const f32* a, const SVxCPUTextureUnit* t) {
    const __m128 lim = NearestLimit(t);
    f32* acc = g_VxShaderAccumulator;
    VX_UNROLL for (int i = 0; i < 8; ++i) L::St(acc, i, _mm_loadu_ps(reinterpret_cast<const f32*>(NearestTexel(t, L::Ld(a, i), lim, 16))));
}
void VxShaderOpTexRect1_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    const __m128 lim = NearestLimit(t);
    VX_UNROLL for (int i = 0; i < 8; ++i) {
        f32 v;
        // Copies exactly four bytes, so a one-float texel at the end of the data causes no read
        // past it.
        std::memcpy(&v, NearestTexel(t, L::Ld(a, i), lim, 4), 4);
        d[4 * i] = v;
    }
}

void VxShaderOpTex1D_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    // Handles lanes 0 to 3, then 4 to 7. Each half collects its coordinates before storing, so
    // fetching in place works.
    for (int h = 0; h < 2; ++h) {
        alignas(16) i32 idx[4];
        alignas(16) f32 fr[4];
        LinearAxis(L::Gather4(a + 16 * h), t->width[0], t->linearClampW[0], idx, fr);
        VX_UNROLL for (int j = 0; j < 4; ++j) {
            const f32* p = reinterpret_cast<const f32*>(t->data + 16u * static_cast<u32>(idx[j]));
            L::St(d, 4 * h + j, Lerp4(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_set1_ps(fr[j])));
        }
    }
}

// Linear in x, with a single truncated row in y. The row is not clamped, so the caller must keep y
// in range.
void VxShaderOpTex2D_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    const u32 shift = static_cast<u32>(t->rowPitch[0]) & 31;
    for (int h = 0; h < 2; ++h) {
        alignas(16) i32 idx[4];
        alignas(16) f32 fr[4];
        alignas(16) i32 row[4];
        LinearAxis(L::Gather4(a + 16 * h), t->width[0], t->linearClampW[0], idx, fr);
        _mm_store_si128(reinterpret_cast<__m128i*>(row),
                        _mm_cvttps_epi32(_mm_mul_ps(L::Gather4(a + 16 * h + 1), _mm_set1_ps(t->height[0]))));
        VX_UNROLL for (int j = 0; j < 4; ++j) {
            // The row start is found by shifting, so rowPitch[0] has to hold a shift count here,
            // whereas NearestTexel multiplies by it.
            const u32 off = (static_cast<u32>(row[j]) << shift) + 16u * static_cast<u32>(idx[j]);
            const f32* p = reinterpret_cast<const f32*>(t->data + off);
            L::St(d, 4 * h + j, Lerp4(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_set1_ps(fr[j])));
        }
    }
}

void VxShaderOpTex3D_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    VX_UNROLL for (int i = 0; i < 8; ++i) L::St(d, i, Sample3D(t, L::Ld(a, i)));
}

VX_NAMESPACE_END

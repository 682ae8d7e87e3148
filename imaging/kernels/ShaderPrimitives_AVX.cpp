// AVX set of the shader primitives: two lanes per 256-bit register for the
// vector forms; component forms gather the 8 lane values into one register.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ShaderPrimitives.h"
#include "imaging/kernels/ShaderPrimitivesAVXLanes.h"

// Builds the AVX set in two ways: the shared ShaderPrimitives.inc is included with SShaderAvx as
// its lane traits, and the dot products, table swizzle and texture fetches are written out by
// hand. Fetches turn coordinates into integer offsets or indices eight lanes at a time, then load
// texels one by one. Values gathered from one component stay in collected order (0 2 4 6 1 3 5 7),
// so element j belongs to lane kLaneOf[j]. The four-component rectangle fetches also leave their
// texels in the thread's accumulator for a chained primitive.
VX_NAMESPACE_BEGIN

namespace {
using L = SShaderAvx;
}  // namespace

// Pasting the suffix yields names such as VxShaderOpAdd_AVX, matching the set the header declares.
#define VX_SHADER_OP(Name) VxShaderOp##Name##_AVX
#define VX_SHADER_GROUPS VX_SHADER_ALL

VX_NAMESPACE_END

#include "imaging/kernels/ShaderPrimitives.inc"

VX_NAMESPACE_BEGIN

// The component-form abs chain has a routine of its own here.
VX_ACC_C1_CHAIN(Acc1Abs, O::Abs(x))

namespace {

// Byte offsets of the nearest texels of all 8 lanes (clamped, NaN to 0) in
// collected order, products by the 32-bit multiply instruction.
inline void NearestOffsets(const SVxCPUTextureUnit* t, const f32* a, u32 texelShift, i32* off) {
    // Operand order matters: max returns its second operand when the first is NaN, which is what
    // turns NaN into 0. The upper limit truncates to the last texel, so width 640 gives 639.499
    // and column 639.
    const __m256 x = _mm256_min_ps(_mm256_max_ps(lanes::Gather(a), _mm256_setzero_ps()), _mm256_set1_ps(t->nearestClampW[0]));
    const __m256 y = _mm256_min_ps(_mm256_max_ps(lanes::Gather(a + 1), _mm256_setzero_ps()), _mm256_set1_ps(t->nearestClampH[0]));
    const __m256i ix = _mm256_cvttps_epi32(x), iy = _mm256_cvttps_epi32(y);
    const __m128i pitch = _mm_set1_epi32(t->rowPitch[0]);
    // The pitch may be negative for a flipped rectangle, so offsets are signed. With pitch -10240,
    // x 3, y 2 and shift 4 the offset is -20480 + 48 = -20432.
    const __m128i lo = _mm_add_epi32(_mm_mullo_epi32(_mm256_castsi256_si128(iy), pitch),
                                     _mm_slli_epi32(_mm256_castsi256_si128(ix), static_cast<int>(texelShift)));
    const __m128i hi = _mm_add_epi32(_mm_mullo_epi32(_mm256_extractf128_si256(iy, 1), pitch),
                                     _mm_slli_epi32(_mm256_extractf128_si256(ix, 1), static_cast<int>(texelShift)));
    // Through general registers rather than a store and eight reloads.
    const u64 q[4] = {static_cast<u64>(_mm_cvtsi128_si64(lo)), static_cast<u64>(_mm_extract_epi64(lo, 1)),
                      static_cast<u64>(_mm_cvtsi128_si64(hi)), static_cast<u64>(_mm_extract_epi64(hi, 1))};
    // Each quadword carries two offsets, the earlier one in its low half: q[1] fills off[2] and
    // off[3], which are lanes 4 and 6.
    VX_UNROLL for (int k = 0; k < 4; ++k) {
        off[2 * k] = static_cast<i32>(static_cast<u32>(q[k]));
        off[2 * k + 1] = static_cast<i32>(static_cast<u32>(q[k] >> 32));
    }
}
// Widening through intptr_t keeps the sign, so negative offsets step back from the data pointer.
inline __m128 TexelAt(const SVxCPUTextureUnit* t, i32 off) {
    return _mm_loadu_ps(reinterpret_cast<const f32*>(t->data + static_cast<intptr_t>(off)));
}

// A weight of 0 returns t0 for finite texels. This form rounds differently from the two-product
// L::Lerp.
inline __m128 Lerp4(__m128 t0, __m128 t1, __m128 f) { return _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), f)); }

// Splits a normalized coordinate into a left texel index and a weight. For size 256, s = 0.5 gives
// u = 127.5, index 127 and weight 0.5; s = 1 is clamped to 254.99, so index + 1 is still texel
// 255. That holds for sizes of 2 or more.
inline void LinearAxis8(__m256 s, f32 size, f32 lim, i32* idx, f32* frac) {
    __m256 u = _mm256_sub_ps(_mm256_mul_ps(s, _mm256_set1_ps(size)), _mm256_set1_ps(0.5f));
    u = _mm256_min_ps(_mm256_max_ps(u, _mm256_setzero_ps()), _mm256_set1_ps(lim));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(idx), _mm256_cvttps_epi32(u));
    _mm256_storeu_ps(frac, _mm256_sub_ps(u, _mm256_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)));
}

// Two lanes of the 3D fetch per 256-bit register.
inline __m256 Sample3D2(const SVxCPUTextureUnit* t, __m256 c) {
    // The zero fourth element makes whatever w holds, NaN aside, irrelevant to the clamped result.
    const __m256 scale = _mm256_setr_ps(t->width8[0], t->height8[0], t->depth8[0], 0.0f, t->width8[0], t->height8[0], t->depth8[0], 0.0f);
    const __m256 lim = _mm256_setr_ps(t->linearClampW8[0], t->linearClampH8[0], t->linearClampD8[0], 0.0f, t->linearClampW8[0],
                                      t->linearClampH8[0], t->linearClampD8[0], 0.0f);
    __m256 u = _mm256_sub_ps(_mm256_mul_ps(c, scale), _mm256_set1_ps(0.5f));
    u = _mm256_min_ps(_mm256_max_ps(u, _mm256_setzero_ps()), lim);
    const __m256 iu = _mm256_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 fv = _mm256_sub_ps(u, iu);
    // index sum in single precision: iy * width + iz * (width * height)
    const __m256 ws = _mm256_setr_ps(0.0f, t->width8[0], t->widthTimesHeight8[0], 0.0f, 0.0f, t->width8[0], t->widthTimesHeight8[0], 0.0f);
    // Single precision represents these integers exactly only up to 2^24, which bounds the texel
    // indices that come out exact.
    const __m256 prod = _mm256_mul_ps(iu, ws);
    alignas(32) f32 pr[8];
    alignas(32) i32 ii[8];
    _mm256_store_ps(pr, prod);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ii), _mm256_cvttps_epi32(iu));
    const u32 rp = static_cast<u32>(t->rowPitch8[0]), sp = static_cast<u32>(t->slicePitch8[0]);
    __m128 res[2];
    for (int h = 0; h < 2; ++h) {
        const __m128 sum = _mm_add_ss(_mm_set_ss(pr[4 * h + 1]), _mm_set_ss(pr[4 * h + 2]));
        // For a 64 x 64 x 64 volume and texel (10, 3, 2) the sum is 192 + 8192, the index 8394 and
        // the byte offset 134304.
        const u32 o = 16u * static_cast<u32>(ii[4 * h] + _mm_cvttss_si32(sum));
        const u8* b = t->data;
        auto T = [&](u32 off) { return _mm_loadu_ps(reinterpret_cast<const f32*>(b + off)); };
        const __m128 f4 = h ? _mm256_extractf128_ps(fv, 1) : _mm256_castps256_ps128(fv);
        const __m128 fx = _mm_permute_ps(f4, 0x00), fy = _mm_permute_ps(f4, 0x55), fz = _mm_permute_ps(f4, 0xAA);
        // The first digit of each name is the y step and the second the z step; x is blended
        // first, then y, then z.
        const __m128 c00 = Lerp4(T(o), T(o + 16), fx);
        const __m128 c01 = Lerp4(T(o + sp), T(o + sp + 16), fx);
        const __m128 c10 = Lerp4(T(o + rp), T(o + rp + 16), fx);
        const __m128 c11 = Lerp4(T(o + rp + sp), T(o + rp + sp + 16), fx);
        res[h] = Lerp4(Lerp4(c00, c10, fy), Lerp4(c01, c11, fy), fz);
    }
    return _mm256_insertf128_ps(_mm256_castps128_ps256(res[0]), res[1], 1);
}

// Dot products of two lanes; results in element 0 of each 128-bit half.
inline __m256 Dot3Seq(__m256 p) {  // (p.z + p.x) + p.y
    return _mm256_add_ps(_mm256_add_ps(_mm256_permute_ps(p, 0xAA), p), _mm256_permute_ps(p, 0x55));
}
inline __m256 Dot4Pair(__m256 p) {  // (p.x + p.y) + (p.z + p.w)
    // The first shuffle swaps neighbours to form x + y and z + w; the second brings z + w to
    // element 0.
    const __m256 t = _mm256_add_ps(p, _mm256_permute_ps(p, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_add_ps(t, _mm256_permute_ps(t, _MM_SHUFFLE(1, 0, 3, 2)));
}
// Four pair results (dot products in element 0 of each half) into d's component.
#define VX_DOT_PAIRS(EXPR)                                    \
    do {                                                      \
        __m256 r_[4];                                         \
        VX_UNROLL for (int I = 0; I < 4; ++I) r_[I] = (EXPR); \
        lanes::ScatterPairs(d, r_[0], r_[1], r_[2], r_[3]);   \
    } while (0)
// Replaces w in both lanes, so the homogeneous dot product becomes a.xyz * b.xyz + b.w and a.w is
// ignored.
inline __m256 WithW1(__m256 a) { return _mm256_blend_ps(a, _mm256_set1_ps(1.0f), 0x88); }

// Component-index patterns of the swizzle table: entry 64*k0 + 16*k1 + 4*k2 + k3.
struct SwizzleTable {
    i32 e[256][4];
    constexpr SwizzleTable() : e() {
        for (int k = 0; k < 256; ++k) {
            e[k][0] = (k >> 6) & 3;
            e[k][1] = (k >> 4) & 3;
            e[k][2] = (k >> 2) & 3;
            e[k][3] = k & 3;
        }
    }
};
// The 16-byte alignment, with rows of 16 bytes each, is what permits the aligned load of any row.
alignas(16) constexpr SwizzleTable kSwizzle;

}  // namespace

void VxShaderOpDot3_AVX(f32* d, const f32* a, const f32* b) {
    // Mask 0x7F multiplies x, y and z only and copies the sum to all four components.
    VX_UNROLL for (int i = 0; i < 4; ++i) L::St(d, i, _mm256_dp_ps(L::Ld(a, i), L::Ld(b, i), 0x7F));
}

void VxShaderOpSwizzle_AVX(f32* d, const f32* a, u32 s0, u32 s1, u32 s2, u32 s3) {
    // Each selector is a component's byte offset (0, 4, 8 or 12). For the order w z y x, selectors
    // 12, 8, 4, 0 give 192 + 32 + 4 + 0 = 228, whose row is 3, 2, 1, 0.
    const u32 k = ((s0 & 12) << 4) | ((s1 & 12) << 2) | (s2 & 12) | ((s3 & 12) >> 2);
    const __m128i c4 = _mm_load_si128(reinterpret_cast<const __m128i*>(kSwizzle.e[k]));
    const __m256i ctrl = _mm256_insertf128_si256(_mm256_castsi128_si256(c4), c4, 1);
    VX_UNROLL for (int i = 0; i < 4; ++i) L::St(d, i, _mm256_permutevar_ps(L::Ld(a, i), ctrl));
}

// All four pair results are computed before the scatter, so d may be a component of a or b.
void VxShaderOpDot3To1_AVX(f32* d, const f32* a, const f32* b) { VX_DOT_PAIRS(_mm256_dp_ps(L::Ld(a, I), L::Ld(b, I), 0x71)); }
void VxShaderOpDot3To1Seq_AVX(f32* d, const f32* a, const f32* b) { VX_DOT_PAIRS(Dot3Seq(_mm256_mul_ps(L::Ld(a, I), L::Ld(b, I)))); }
void VxShaderOpDot4To1_AVX(f32* d, const f32* a, const f32* b) { VX_DOT_PAIRS(_mm256_dp_ps(L::Ld(a, I), L::Ld(b, I), 0xF1)); }
void VxShaderOpDot4To1Pair_AVX(f32* d, const f32* a, const f32* b) { VX_DOT_PAIRS(Dot4Pair(_mm256_mul_ps(L::Ld(a, I), L::Ld(b, I)))); }
void VxShaderOpDotHTo1_AVX(f32* d, const f32* a, const f32* b) { VX_DOT_PAIRS(_mm256_dp_ps(WithW1(L::Ld(a, I)), L::Ld(b, I), 0xF1)); }

// ---- texture fetches --------------------------------------------------------
void VxShaderOpTexRect_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    alignas(32) i32 off[8];
    NearestOffsets(t, a, 4, off);
    f32* acc = g_VxShaderAccumulator;
    VX_UNROLL for (int i = 0; i < 4; ++i) {
        // In collected order off[i] is lane 2i and off[4 + i] is lane 2i + 1, the two halves of
        // register i.
        const __m256 r = _mm256_setr_m128(TexelAt(t, off[i]), TexelAt(t, off[4 + i]));
        L::St(acc, i, r);
        L::St(d, i, r);
    }
}
// The destination is unnamed because the result goes to the accumulator alone.
void VxShaderOpAccTexRectBegin_AVX(f32*, const f32* a, const SVxCPUTextureUnit* t) {
    alignas(32) i32 off[8];
    NearestOffsets(t, a, 4, off);
    f32* acc = g_VxShaderAccumulator;
    VX_UNROLL for (int i = 0; i < 4; ++i) L::St(acc, i, _mm256_setr_m128(TexelAt(t, off[i]), TexelAt(t, off[4 + i])));
}
void VxShaderOpTexRect1_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    alignas(32) i32 off[8];
    // Shift 2 means one 4-byte float per texel; the values stay in collected order, as Scatter
    // expects.
    NearestOffsets(t, a, 2, off);
    alignas(32) f32 v[8];
    VX_UNROLL for (int j = 0; j < 8; ++j) std::memcpy(v + j, t->data + static_cast<intptr_t>(off[j]), 4);
    lanes::Scatter(d, _mm256_load_ps(v));
}

void VxShaderOpTex1D_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    alignas(32) i32 idx[8];
    alignas(32) f32 fr[8];
    // Every coordinate is read before the first store, so d may be the same register as a.
    LinearAxis8(lanes::Gather(a), t->width[0], t->linearClampW[0], idx, fr);
    VX_UNROLL for (int j = 0; j < 8; ++j) {
        const f32* p = reinterpret_cast<const f32*>(t->data + 16u * static_cast<u32>(idx[j]));
        _mm_store_ps(d + 4 * lanes::kLaneOf[j], Lerp4(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_broadcast_ss(fr + j)));
    }
}

void VxShaderOpTex2D_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    // For this target rowPitch[0] is a shift, so rows span a power of two bytes: 12 means 4096.
    const u32 shift = static_cast<u32>(t->rowPitch[0]) & 31;
    alignas(32) i32 idx[8];
    alignas(32) f32 fr[8];
    alignas(32) i32 row[8];
    const __m256 y = lanes::Gather(a + 1);
    LinearAxis8(lanes::Gather(a), t->width[0], t->linearClampW[0], idx, fr);
    // Filtering runs along x only; y picks one row by truncation, so y = 0.6 with height 4 gives
    // row 2.
    _mm256_store_si256(reinterpret_cast<__m256i*>(row), _mm256_cvttps_epi32(_mm256_mul_ps(y, _mm256_set1_ps(t->height[0]))));
    VX_UNROLL for (int j = 0; j < 8; ++j) {
        const u32 off = (static_cast<u32>(row[j]) << shift) + 16u * static_cast<u32>(idx[j]);
        const f32* p = reinterpret_cast<const f32*>(t->data + off);
        _mm_store_ps(d + 4 * lanes::kLaneOf[j], Lerp4(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_broadcast_ss(fr + j)));
    }
}

void VxShaderOpTex3D_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    // Each register of a is loaded before the same register of d is stored, so fetching in place
    // works.
    VX_UNROLL for (int i = 0; i < 4; ++i) L::St(d, i, Sample3D2(t, L::Ld(a, i)));
}

VX_NAMESPACE_END

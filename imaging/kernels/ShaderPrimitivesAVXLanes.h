#pragma once
// Component operands of the AVX builds. The eight values of one component
// are loaded with four full-width loads of the register and collected in
// the lane order 0 2 4 6 1 3 5 7 (elementwise operations do not care),
// and stored back with full-width blends: the next full-width load of the
// register is then forwarded from those stores instead of waiting for
// eight narrow ones to retire. Only the chosen component changes; the
// blends write the other three back unchanged.
//
// Include only from AVX-compiled translation units. Everything here has
// internal linkage so that each instruction-set build keeps its own copy;
// the FMA and AVX2 traits use their instructions only where those units
// instantiate them.
#include <immintrin.h>

#include <cstdint>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ShaderPrimitives.h"

VX_NAMESPACE_BEGIN

namespace {
namespace lanes {

// Component operands point at component k of lane 0 of a register.
inline f32* RegisterOf(f32* p) { return reinterpret_cast<f32*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(15)); }
inline const f32* RegisterOf(const f32* p) { return reinterpret_cast<const f32*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(15)); }
inline u32 ComponentOf(const f32* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p) >> 2) & 3; }

// All-ones in component k of both lanes of a pair register.
inline __m256 ComponentMask(u32 k) {
    const __m256 kf = _mm256_cvtepi32_ps(_mm256_set1_epi32(static_cast<int>(k)));
    return _mm256_cmp_ps(_mm256_setr_ps(0, 1, 2, 3, 0, 1, 2, 3), kf, _CMP_EQ_OQ);
}

// m ? a : b per float, m all-ones or all-zero. Written with logic
// operations: the compiler rewrites a variable blend into a generic select
// that AVX without AVX2 can only do one float at a time.
inline __m256 Select(__m256 m, __m256 a, __m256 b) { return _mm256_or_ps(_mm256_and_ps(m, a), _mm256_andnot_ps(m, b)); }

// Collects four pair registers (lanes 2i, 2i+1, each value broadcast in
// its half) into the order 0 2 4 6 1 3 5 7.
inline __m256 Collect(__m256 v0, __m256 v1, __m256 v2, __m256 v3) {
    const __m256 a = _mm256_blend_ps(v0, v1, 0x22);
    const __m256 b = _mm256_blend_ps(v2, v3, 0x88);
    return _mm256_blend_ps(a, b, 0xCC);
}

// The component p points at, from all 8 lanes, in collected order.
inline __m256 Gather(const f32* p) {
    const f32* r = RegisterOf(p);
    const __m256i ctrl = _mm256_set1_epi32(static_cast<int>(ComponentOf(p)));
    return Collect(_mm256_permutevar_ps(_mm256_loadu_ps(r), ctrl), _mm256_permutevar_ps(_mm256_loadu_ps(r + 8), ctrl),
                   _mm256_permutevar_ps(_mm256_loadu_ps(r + 16), ctrl), _mm256_permutevar_ps(_mm256_loadu_ps(r + 24), ctrl));
}

// Pair register i of a collected value: lane 2i in the low half, 2i+1 in the high half.
template <int i>
inline __m256 Pair(__m256 v) {
    return _mm256_permute_ps(v, i * 0x55);
}

// Writes the collected value v into the component p points at.
inline void Scatter(f32* p, __m256 v) {
    f32* r = RegisterOf(p);
    const __m256 m = ComponentMask(ComponentOf(p));
    const __m256 o0 = Select(m, Pair<0>(v), _mm256_loadu_ps(r));
    const __m256 o1 = Select(m, Pair<1>(v), _mm256_loadu_ps(r + 8));
    const __m256 o2 = Select(m, Pair<2>(v), _mm256_loadu_ps(r + 16));
    const __m256 o3 = Select(m, Pair<3>(v), _mm256_loadu_ps(r + 24));
    _mm256_storeu_ps(r, o0);
    _mm256_storeu_ps(r + 8, o1);
    _mm256_storeu_ps(r + 16, o2);
    _mm256_storeu_ps(r + 24, o3);
}

// Writes pair results (element 0 of each half holds lanes 2i and 2i+1)
// into the component p points at.
inline void ScatterPairs(f32* p, __m256 r0, __m256 r1, __m256 r2, __m256 r3) {
    f32* r = RegisterOf(p);
    const __m256 m = ComponentMask(ComponentOf(p));
    const __m256 o0 = Select(m, _mm256_permute_ps(r0, 0), _mm256_loadu_ps(r));
    const __m256 o1 = Select(m, _mm256_permute_ps(r1, 0), _mm256_loadu_ps(r + 8));
    const __m256 o2 = Select(m, _mm256_permute_ps(r2, 0), _mm256_loadu_ps(r + 16));
    const __m256 o3 = Select(m, _mm256_permute_ps(r3, 0), _mm256_loadu_ps(r + 24));
    _mm256_storeu_ps(r, o0);
    _mm256_storeu_ps(r + 8, o1);
    _mm256_storeu_ps(r + 16, o2);
    _mm256_storeu_ps(r + 24, o3);
}

// The component accumulator: one value per lane, kept broadcast across
// the lane's four floats (x is what the broadcast slots read).
inline __m256 LoadAcc1() {
    const f32* r = g_VxShaderAccumulator;
    return Collect(_mm256_load_ps(r), _mm256_load_ps(r + 8), _mm256_load_ps(r + 16), _mm256_load_ps(r + 24));
}
inline void StoreAcc1(__m256 v) {
    f32* r = g_VxShaderAccumulator;
    _mm256_store_ps(r, Pair<0>(v));
    _mm256_store_ps(r + 8, Pair<1>(v));
    _mm256_store_ps(r + 16, Pair<2>(v));
    _mm256_store_ps(r + 24, Pair<3>(v));
}

// Eight values in lane order 0..7 into collected order.
inline __m256 FromNatural(__m256 n) {
    const __m256 sw = _mm256_permute2f128_ps(n, n, 0x01);                 // halves exchanged
    const __m256 lo = _mm256_shuffle_ps(n, sw, _MM_SHUFFLE(2, 0, 2, 0));  // low: 0 2 4 6, high: 4 6 0 2
    const __m256 hi = _mm256_shuffle_ps(sw, n, _MM_SHUFFLE(3, 1, 3, 1));  // low: 5 7 1 3, high: 1 3 5 7
    return _mm256_blend_ps(lo, hi, 0xF0);
}

// Lane of element j of a collected value.
constexpr int kLaneOf[8] = {0, 2, 4, 6, 1, 3, 5, 7};

}  // namespace lanes

// 256-bit lane traits of the shader primitives (see ShaderPrimitives.inc):
// two lanes per register; component values in collected order. The FMA
// and AVX2 traits below derive from these.
struct SShaderAvx {
    using V = __m256;
    using C = __m256;
    static constexpr int kRegs = 4;

    static V Ld(const f32* p, int i) { return _mm256_load_ps(p + 8 * i); }
    static void St(f32* p, int i, V v) { _mm256_store_ps(p + 8 * i, v); }
    static V LdU(const f32* p, int i) { return _mm256_loadu_ps(p + 8 * i); }
    static V Set(f32 v) { return _mm256_set1_ps(v); }
    static V Bits(u32 v) { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(v))); }
    // x of lanes 2i and 2i+1, each broadcast to its half.
    static V SplatX(const f32* p, int i) { return _mm256_setr_m128(_mm_broadcast_ss(p + 8 * i), _mm_broadcast_ss(p + 8 * i + 4)); }
    static V WriteMask(u32 m) {
        const __m128 m4 = _mm_loadu_ps(reinterpret_cast<const f32*>(kVxShaderWriteMasks[(m >> 4) & 15]));
        return _mm256_setr_m128(m4, m4);
    }

    static V Add(V x, V y) { return _mm256_add_ps(x, y); }
    static V Sub(V x, V y) { return _mm256_sub_ps(x, y); }
    static V Mul(V x, V y) { return _mm256_mul_ps(x, y); }
    static V Div(V x, V y) { return _mm256_div_ps(x, y); }
    static V Sqrt(V x) { return _mm256_sqrt_ps(x); }
    static V Max(V x, V y) { return _mm256_max_ps(x, y); }
    static V Min(V x, V y) { return _mm256_min_ps(x, y); }
    static V And(V x, V y) { return _mm256_and_ps(x, y); }
    static V Or(V x, V y) { return _mm256_or_ps(x, y); }
    static V Xor(V x, V y) { return _mm256_xor_ps(x, y); }
    static V MulAdd(V x, V y, V z) { return _mm256_add_ps(_mm256_mul_ps(x, y), z); }
    static V Lerp(V x, V y, V z) { return _mm256_add_ps(_mm256_mul_ps(x, y), _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), x), z)); }
    static V RcpApprox(V x) { return _mm256_rcp_ps(x); }
    static V CmpLt(V x, V y) { return _mm256_cmp_ps(x, y, _CMP_LT_OQ); }
    static V CmpLe(V x, V y) { return _mm256_cmp_ps(x, y, _CMP_LE_OQ); }
    static V CmpNlt(V x, V y) { return _mm256_cmp_ps(x, y, _CMP_NLT_UQ); }
    static V CmpNge(V x, V y) { return _mm256_cmp_ps(x, y, _CMP_NGE_UQ); }
    static V Select(V m, V x, V y) { return lanes::Select(m, x, y); }
    static V Trunc(V x) { return _mm256_round_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static V Floor(V x) { return _mm256_floor_ps(x); }
    // Unbiased exponent of positive normal floats, and 2^n for integral n;
    // the integer steps on the two 128-bit halves (AVX has no 256-bit ones).
    static V Exponent(V x) {
        const __m256i v = _mm256_castps_si256(x);
        const __m128i lo = _mm_sub_epi32(_mm_srli_epi32(_mm256_castsi256_si128(v), 23), _mm_set1_epi32(127));
        const __m128i hi = _mm_sub_epi32(_mm_srli_epi32(_mm256_extractf128_si256(v, 1), 23), _mm_set1_epi32(127));
        return _mm256_cvtepi32_ps(_mm256_setr_m128i(lo, hi));
    }
    static V Exp2(V n) {
        const __m256i v = _mm256_cvttps_epi32(n);
        const __m128i lo = _mm_slli_epi32(_mm_add_epi32(_mm256_castsi256_si128(v), _mm_set1_epi32(127)), 23);
        const __m128i hi = _mm_slli_epi32(_mm_add_epi32(_mm256_extractf128_si256(v, 1), _mm_set1_epi32(127)), 23);
        return _mm256_castsi256_ps(_mm256_setr_m128i(lo, hi));
    }
    template <int imm>
    static V Perm(V x) {
        return _mm256_permute_ps(x, imm);
    }
    static V XXXX(V x) { return _mm256_shuffle_ps(x, x, 0); }
    static V XYXY(V x) { return _mm256_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 1, 0)); }
    static V ZWZW(V x) { return _mm256_shuffle_ps(x, x, _MM_SHUFFLE(3, 2, 3, 2)); }

    static C Gather(const f32* p) { return lanes::Gather(p); }
    static void Scatter(f32* p, C v) { lanes::Scatter(p, v); }
    static C LoadAcc1() { return lanes::LoadAcc1(); }
    static void StoreAcc1(C v) { lanes::StoreAcc1(v); }
    static C FromRow(const f32* p) { return lanes::FromNatural(_mm256_loadu_ps(p)); }
    template <class F, class... X>
    static C Map(F f, X... x) {
        return f(x...);
    }
};

// FMA3: one rounding for the multiply-adds and the lerp's second product.
struct SShaderFma : SShaderAvx {
    static V MulAdd(V x, V y, V z) { return _mm256_fmadd_ps(x, y, z); }
    static V Lerp(V x, V y, V z) { return _mm256_fmadd_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), x), z, _mm256_mul_ps(x, y)); }
};

// AVX2 with FMA3: the integer steps at full width.
struct SShaderAvx2 : SShaderFma {
    static V Exponent(V x) {
        return _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(x), 23), _mm256_set1_epi32(127)));
    }
    static V Exp2(V n) {
        return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(n), _mm256_set1_epi32(127)), 23));
    }
};

}  // namespace

VX_NAMESPACE_END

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
// internal linkage so that each instruction-set build keeps its own copy.
#include <immintrin.h>

#include <cstdint>

#include "imaging/kernels/ShaderPrimitives.h"

namespace {
namespace lanes {

// Component operands point at component k of lane 0 of a register.
inline f32* RegisterOf(f32* p) { return reinterpret_cast<f32*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(15)); }
inline const f32* RegisterOf(const f32* p) {
  return reinterpret_cast<const f32*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(15));
}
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
                 _mm256_permutevar_ps(_mm256_loadu_ps(r + 16), ctrl),
                 _mm256_permutevar_ps(_mm256_loadu_ps(r + 24), ctrl));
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
  const __m256 sw = _mm256_permute2f128_ps(n, n, 0x01);  // halves exchanged
  const __m256 lo = _mm256_shuffle_ps(n, sw, _MM_SHUFFLE(2, 0, 2, 0));  // low: 0 2 4 6, high: 4 6 0 2
  const __m256 hi = _mm256_shuffle_ps(sw, n, _MM_SHUFFLE(3, 1, 3, 1));  // low: 5 7 1 3, high: 1 3 5 7
  return _mm256_blend_ps(lo, hi, 0xF0);
}

// Lane of element j of a collected value.
constexpr int kLaneOf[8] = {0, 2, 4, 6, 1, 3, 5, 7};

}  // namespace lanes
}  // namespace

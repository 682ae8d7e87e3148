// AVX members with FMA3: the multiply-adds, lerps, the 1D fetch and log2
// round once where the AVX members round twice.
#include <immintrin.h>

#include <cstdint>

#include "imaging/kernels/ShaderPrimitives.h"
#include "imaging/kernels/ShaderPrimitivesAVXLanes.h"

#define VX_UNROLL _Pragma("GCC unroll 8")

namespace {

inline __m256 Ld(const f32* p, int i) { return _mm256_load_ps(p + 8 * i); }
inline void St(f32* p, int i, __m256 v) { _mm256_store_ps(p + 8 * i, v); }
inline __m256 One() { return _mm256_set1_ps(1.0f); }

inline __m256 Pair(const f32* p, int i) {  // x of lanes 2i and 2i+1, each broadcast to its half
  return _mm256_setr_m128(_mm_broadcast_ss(p + 8 * i), _mm_broadcast_ss(p + 8 * i + 4));
}

inline __m256 OpMulAdd(__m256 x, __m256 y, __m256 z) { return _mm256_fmadd_ps(x, y, z); }
inline __m256 OpLerp(__m256 x, __m256 y, __m256 z) {
  return _mm256_fmadd_ps(_mm256_sub_ps(One(), x), z, _mm256_mul_ps(x, y));
}

inline __m256 Log2x8(__m256 x) {
  x = _mm256_max_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x00800000)));
  const __m256i bits = _mm256_castps_si256(x);
  const __m128i elo = _mm_sub_epi32(_mm_srli_epi32(_mm256_castsi256_si128(bits), 23), _mm_set1_epi32(127));
  const __m128i ehi = _mm_sub_epi32(_mm_srli_epi32(_mm256_extractf128_si256(bits, 1), 23), _mm_set1_epi32(127));
  const __m256 e = _mm256_cvtepi32_ps(_mm256_setr_m128i(elo, ehi));
  const __m256 m =
      _mm256_or_ps(_mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(0x807FFFFFu)))), One());
  // 2 * ((m - 1) * rcp(m + 1)) with the exact doubling first, off the reciprocal's path
  const __m256 z =
      _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(m, One()), _mm256_set1_ps(2.0f)), _mm256_rcp_ps(_mm256_add_ps(m, One())));
  const __m256 w = _mm256_mul_ps(z, z);
  const __m256 p = _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_set1_ps(-0.789580286f), w, _mm256_set1_ps(16.3866653f)), w,
                                   _mm256_set1_ps(-64.1409988f));
  const __m256 q = _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_set1_ps(-35.6722794f), w, _mm256_set1_ps(312.093781f)), w,
                                   _mm256_set1_ps(-769.691956f));
  const __m256 r = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(w, p), _mm256_rcp_ps(q)), z);
  const __m256 il2 = _mm256_set1_ps(1.44269502f);
  return _mm256_fmadd_ps(r, il2, _mm256_fmadd_ps(z, il2, e));
}

}  // namespace

void VxShaderOpMulAdd_FMA(f32* d, const f32* a, const f32* b, const f32* c) {
  VX_UNROLL for (int i = 0; i < 4; ++i) St(d, i, OpMulAdd(Ld(a, i), Ld(b, i), Ld(c, i)));
}
void VxShaderOpLerp_FMA(f32* d, const f32* a, const f32* b, const f32* c) {
  VX_UNROLL for (int i = 0; i < 4; ++i) St(d, i, OpLerp(Ld(a, i), Ld(b, i), Ld(c, i)));
}
void VxShaderOpLerpScalar_FMA(f32* d, const f32* a, const f32* b, const f32* c) {
  VX_UNROLL for (int i = 0; i < 4; ++i) St(d, i, OpLerp(Ld(a, i), Pair(b, i), Pair(c, i)));
}
void VxShaderOpMulAdd1_FMA(f32* d, const f32* a, const f32* b, const f32* c) {
  lanes::Scatter(d, OpMulAdd(lanes::Gather(a), lanes::Gather(b), lanes::Gather(c)));
}
void VxShaderOpLog2_1_FMA(f32* d, const f32* a) { lanes::Scatter(d, Log2x8(lanes::Gather(a))); }

void VxShaderOpAccMulAddEnd_FMA(f32* d, const f32*, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i) {
    const __m256 r = OpMulAdd(Ld(acc, i), Ld(b, i), Ld(c, i));
    St(acc, i, r);
    St(d, i, r);
  }
}
void VxShaderOpAccMulAddBegin_FMA(f32*, const f32* a, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i) St(acc, i, OpMulAdd(Ld(a, i), Ld(b, i), Ld(c, i)));
}
void VxShaderOpAccMulAdd_FMA(f32*, const f32*, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i) St(acc, i, OpMulAdd(Ld(acc, i), Ld(b, i), Ld(c, i)));
}
void VxShaderOpAcc1MulAddEnd_FMA(f32* d, const f32*, const f32* b, const f32* c) {
  const __m256 r = OpMulAdd(lanes::LoadAcc1(), lanes::Gather(b), lanes::Gather(c));
  lanes::StoreAcc1(r);
  lanes::Scatter(d, r);
}
void VxShaderOpAcc1MulAddBegin_FMA(f32*, const f32* a, const f32* b, const f32* c) {
  lanes::StoreAcc1(OpMulAdd(lanes::Gather(a), lanes::Gather(b), lanes::Gather(c)));
}
void VxShaderOpAcc1MulAdd_FMA(f32*, const f32*, const f32* b, const f32* c) {
  lanes::StoreAcc1(OpMulAdd(lanes::LoadAcc1(), lanes::Gather(b), lanes::Gather(c)));
}

void VxShaderOpTex1D_FMA(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  __m256 u = _mm256_fmadd_ps(lanes::Gather(a), _mm256_set1_ps(t->width[0]), _mm256_set1_ps(-0.5f));
  u = _mm256_min_ps(_mm256_max_ps(u, _mm256_setzero_ps()), _mm256_set1_ps(t->linearClampW[0]));
  // Texel indices through general registers rather than a store and eight reloads.
  const __m256i iv = _mm256_cvttps_epi32(u);
  const __m128i ilo = _mm256_castsi256_si128(iv), ihi = _mm256_extractf128_si256(iv, 1);
  const u64 q[4] = {static_cast<u64>(_mm_cvtsi128_si64(ilo)), static_cast<u64>(_mm_extract_epi64(ilo, 1)),
                    static_cast<u64>(_mm_cvtsi128_si64(ihi)), static_cast<u64>(_mm_extract_epi64(ihi, 1))};
  u32 idx[8];
  VX_UNROLL for (int k = 0; k < 4; ++k) {
    idx[2 * k] = static_cast<u32>(q[k]);
    idx[2 * k + 1] = static_cast<u32>(q[k] >> 32);
  }
  const __m256 f = _mm256_sub_ps(u, _mm256_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
  // Two lanes per step: lanes 2i and 2i+1 are elements i and 4 + i of the collected order.
  const __m256 fp[4] = {lanes::Pair<0>(f), lanes::Pair<1>(f), lanes::Pair<2>(f), lanes::Pair<3>(f)};
  VX_UNROLL for (int i = 0; i < 4; ++i) {
    const f32* p0 = reinterpret_cast<const f32*>(t->data + 16u * idx[i]);
    const f32* p1 = reinterpret_cast<const f32*>(t->data + 16u * idx[4 + i]);
    const __m256 t0 = _mm256_setr_m128(_mm_loadu_ps(p0), _mm_loadu_ps(p1));
    const __m256 t1 = _mm256_setr_m128(_mm_loadu_ps(p0 + 4), _mm_loadu_ps(p1 + 4));
    St(d, i, _mm256_fmadd_ps(_mm256_sub_ps(t1, t0), fp[i], t0));
  }
}

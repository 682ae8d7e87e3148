// AVX set of the shader primitives: two lanes per 256-bit register for the
// vector forms; component forms gather the 8 lane values into one register.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/kernels/ShaderPrimitives.h"
#include "imaging/kernels/ShaderPrimitivesAVXLanes.h"

#define VX_UNROLL _Pragma("GCC unroll 8")

namespace {

inline __m256 Ld(const f32* p, int i) { return _mm256_load_ps(p + 8 * i); }
inline void St(f32* p, int i, __m256 v) { _mm256_store_ps(p + 8 * i, v); }
inline __m256 Zero() { return _mm256_setzero_ps(); }
inline __m256 One() { return _mm256_set1_ps(1.0f); }
inline __m256 Half() { return _mm256_set1_ps(0.5f); }
inline __m256 AbsMask() { return _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)); }
inline __m256 SignMask() { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(0x80000000u))); }

inline __m256 OpMov(__m256 x) { return x; }
inline __m256 OpAbs(__m256 x) { return _mm256_and_ps(x, AbsMask()); }
inline __m256 OpNeg(__m256 x) { return _mm256_xor_ps(x, SignMask()); }
inline __m256 OpSat(__m256 x) { return _mm256_min_ps(_mm256_max_ps(x, Zero()), One()); }
inline __m256 OpFloor(__m256 x) { return _mm256_floor_ps(x); }
inline __m256 OpFract(__m256 x) { return _mm256_sub_ps(x, _mm256_floor_ps(x)); }
inline __m256 OpAdd(__m256 x, __m256 y) { return _mm256_add_ps(x, y); }
inline __m256 OpSub(__m256 x, __m256 y) { return _mm256_sub_ps(x, y); }
inline __m256 OpMul(__m256 x, __m256 y) { return _mm256_mul_ps(x, y); }
inline __m256 OpMax(__m256 x, __m256 y) { return _mm256_max_ps(x, y); }
inline __m256 OpMin(__m256 x, __m256 y) { return _mm256_min_ps(x, y); }
inline __m256 OpSge(__m256 x, __m256 y) { return _mm256_and_ps(_mm256_cmp_ps(x, y, _CMP_NLT_UQ), One()); }
inline __m256 OpSlt(__m256 x, __m256 y) { return _mm256_and_ps(_mm256_cmp_ps(x, y, _CMP_LT_OQ), One()); }
inline __m256 OpMulAdd(__m256 x, __m256 y, __m256 z) { return _mm256_add_ps(_mm256_mul_ps(x, y), z); }
inline __m256 OpLerp(__m256 x, __m256 y, __m256 z) {
  return _mm256_add_ps(_mm256_mul_ps(x, y), _mm256_mul_ps(_mm256_sub_ps(One(), x), z));
}
inline __m256 OpCmp(__m256 x, __m256 y, __m256 z) {
  return lanes::Select(_mm256_cmp_ps(x, Zero(), _CMP_NGE_UQ), y, z);  // NaN selects y
}
inline __m256 OpRcp(__m256 x) { return _mm256_div_ps(One(), x); }
inline __m256 OpRsq(__m256 x) { return _mm256_div_ps(One(), _mm256_sqrt_ps(x)); }
inline __m256 OpXYXY(__m256 x) { return _mm256_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 1, 0)); }
inline __m256 OpZWZW(__m256 x) { return _mm256_shuffle_ps(x, x, _MM_SHUFFLE(3, 2, 3, 2)); }
inline __m256 OpXXXX(__m256 x) { return _mm256_shuffle_ps(x, x, 0); }

// 256-bit integer steps done on the two 128-bit halves (AVX has no 256-bit integer ops).
inline __m256i SrlSub(__m256i v, int s, int k) {
  const __m128i lo = _mm_sub_epi32(_mm_srli_epi32(_mm256_castsi256_si128(v), s), _mm_set1_epi32(k));
  const __m128i hi = _mm_sub_epi32(_mm_srli_epi32(_mm256_extractf128_si256(v, 1), s), _mm_set1_epi32(k));
  return _mm256_insertf128_si256(_mm256_castsi128_si256(lo), hi, 1);
}
inline __m256i AddSll(__m256i v, int k, int s) {
  const __m128i lo = _mm_slli_epi32(_mm_add_epi32(_mm256_castsi256_si128(v), _mm_set1_epi32(k)), s);
  const __m128i hi = _mm_slli_epi32(_mm_add_epi32(_mm256_extractf128_si256(v, 1), _mm_set1_epi32(k)), s);
  return _mm256_insertf128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

inline __m256 Log2x8(__m256 x) {
  x = _mm256_max_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x00800000)));
  const __m256 e = _mm256_cvtepi32_ps(SrlSub(_mm256_castps_si256(x), 23, 127));
  const __m256 m =
      _mm256_or_ps(_mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(0x807FFFFFu)))), One());
  // 2 * ((m - 1) * rcp(m + 1)) with the exact doubling first, off the reciprocal's path
  const __m256 z =
      _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(m, One()), _mm256_set1_ps(2.0f)), _mm256_rcp_ps(_mm256_add_ps(m, One())));
  const __m256 w = _mm256_mul_ps(z, z);
  const __m256 p = _mm256_add_ps(
      _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(-0.789580286f), w), _mm256_set1_ps(16.3866653f)), w),
      _mm256_set1_ps(-64.1409988f));
  const __m256 q = _mm256_add_ps(
      _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(-35.6722794f), w), _mm256_set1_ps(312.093781f)), w),
      _mm256_set1_ps(-769.691956f));
  const __m256 r = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(w, p), _mm256_rcp_ps(q)), z);
  const __m256 il2 = _mm256_set1_ps(1.44269502f);
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(z, il2), e), _mm256_mul_ps(r, il2));
}

inline __m256 Pow8(__m256 a, __m256 b) {
  const __m256 positive = _mm256_cmp_ps(Zero(), a, _CMP_LT_OQ);
  __m256 t = _mm256_mul_ps(Log2x8(a), b);
  t = _mm256_max_ps(_mm256_min_ps(t, _mm256_set1_ps(127.499992f)), _mm256_set1_ps(-127.499992f));
  const __m256 th = _mm256_add_ps(t, Half());
  // floor of t + 0.5 that also lowers exact non-positive integers by one
  const __m256 nf = _mm256_sub_ps(_mm256_round_ps(th, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
                                  _mm256_and_ps(_mm256_cmp_ps(th, Zero(), _CMP_LE_OQ), One()));
  const __m256 f = _mm256_sub_ps(t, nf);
  const __m256 g = _mm256_mul_ps(f, f);
  const __m256 p = _mm256_mul_ps(
      f, _mm256_add_ps(
             _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.0230933484f), g), _mm256_set1_ps(20.2020664f)), g),
             _mm256_set1_ps(1513.90686f)));
  const __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(233.184204f), g), _mm256_set1_ps(4368.21143f));
  // 1 + 2 * (p * rcp(q - p)), doubling p exactly while the reciprocal runs
  const __m256 e2f =
      _mm256_add_ps(One(), _mm256_mul_ps(_mm256_mul_ps(p, _mm256_set1_ps(2.0f)), _mm256_rcp_ps(_mm256_sub_ps(q, p))));
  const __m256 scale = _mm256_and_ps(_mm256_castsi256_ps(AddSll(_mm256_cvttps_epi32(nf), 127, 23)), positive);
  return _mm256_mul_ps(e2f, scale);
}

inline i32 RectOffset(i32 ix, i32 iy, i32 pitch, u32 texel) {
  return static_cast<i32>(static_cast<u32>(iy) * static_cast<u32>(pitch) + texel * static_cast<u32>(ix));
}
inline const u8* RowStart(const SVxCPUTextureUnit* t, const f32* a, u32 texel) {
  const __m128i iv = _mm_cvttps_epi32(_mm_load_ps(a));
  return t->data + static_cast<intptr_t>(RectOffset(_mm_cvtsi128_si32(iv), _mm_extract_epi32(iv, 1), t->rowPitch[0], texel));
}
// Byte offsets of the nearest texels of all 8 lanes (clamped, NaN to 0) in
// collected order, products by the 32-bit multiply instruction.
inline void NearestOffsets(const SVxCPUTextureUnit* t, const f32* a, u32 texelShift, i32* off) {
  const __m256 x = _mm256_min_ps(_mm256_max_ps(lanes::Gather(a), Zero()), _mm256_set1_ps(t->nearestClampW[0]));
  const __m256 y = _mm256_min_ps(_mm256_max_ps(lanes::Gather(a + 1), Zero()), _mm256_set1_ps(t->nearestClampH[0]));
  const __m256i ix = _mm256_cvttps_epi32(x), iy = _mm256_cvttps_epi32(y);
  const __m128i pitch = _mm_set1_epi32(t->rowPitch[0]);
  const __m128i lo = _mm_add_epi32(_mm_mullo_epi32(_mm256_castsi256_si128(iy), pitch),
                                   _mm_slli_epi32(_mm256_castsi256_si128(ix), static_cast<int>(texelShift)));
  const __m128i hi = _mm_add_epi32(_mm_mullo_epi32(_mm256_extractf128_si256(iy, 1), pitch),
                                   _mm_slli_epi32(_mm256_extractf128_si256(ix, 1), static_cast<int>(texelShift)));
  // Through general registers rather than a store and eight reloads.
  const u64 q[4] = {static_cast<u64>(_mm_cvtsi128_si64(lo)), static_cast<u64>(_mm_extract_epi64(lo, 1)),
                    static_cast<u64>(_mm_cvtsi128_si64(hi)), static_cast<u64>(_mm_extract_epi64(hi, 1))};
  VX_UNROLL for (int k = 0; k < 4; ++k) {
    off[2 * k] = static_cast<i32>(static_cast<u32>(q[k]));
    off[2 * k + 1] = static_cast<i32>(static_cast<u32>(q[k] >> 32));
  }
}
inline __m128 TexelAt(const SVxCPUTextureUnit* t, i32 off) {
  return _mm_loadu_ps(reinterpret_cast<const f32*>(t->data + static_cast<intptr_t>(off)));
}

inline __m128 Lerp4(__m128 t0, __m128 t1, __m128 f) { return _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), f)); }

inline void LinearAxis8(__m256 s, f32 size, f32 lim, i32* idx, f32* frac) {
  __m256 u = _mm256_sub_ps(_mm256_mul_ps(s, _mm256_set1_ps(size)), Half());
  u = _mm256_min_ps(_mm256_max_ps(u, Zero()), _mm256_set1_ps(lim));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(idx), _mm256_cvttps_epi32(u));
  _mm256_storeu_ps(frac, _mm256_sub_ps(u, _mm256_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)));
}

// Two lanes of the 3D fetch per 256-bit register.
inline __m256 Sample3D2(const SVxCPUTextureUnit* t, __m256 c) {
  const __m256 scale = _mm256_setr_ps(t->width8[0], t->height8[0], t->depth8[0], 0.0f, t->width8[0], t->height8[0],
                                      t->depth8[0], 0.0f);
  const __m256 lim = _mm256_setr_ps(t->linearClampW8[0], t->linearClampH8[0], t->linearClampD8[0], 0.0f,
                                    t->linearClampW8[0], t->linearClampH8[0], t->linearClampD8[0], 0.0f);
  __m256 u = _mm256_sub_ps(_mm256_mul_ps(c, scale), Half());
  u = _mm256_min_ps(_mm256_max_ps(u, Zero()), lim);
  const __m256 iu = _mm256_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256 fv = _mm256_sub_ps(u, iu);
  // index sum in single precision: iy * width + iz * (width * height)
  const __m256 ws = _mm256_setr_ps(0.0f, t->width8[0], t->widthTimesHeight8[0], 0.0f, 0.0f, t->width8[0],
                                   t->widthTimesHeight8[0], 0.0f);
  const __m256 prod = _mm256_mul_ps(iu, ws);
  alignas(32) f32 pr[8];
  alignas(32) i32 ii[8];
  _mm256_store_ps(pr, prod);
  _mm256_store_si256(reinterpret_cast<__m256i*>(ii), _mm256_cvttps_epi32(iu));
  const u32 rp = static_cast<u32>(t->rowPitch8[0]), sp = static_cast<u32>(t->slicePitch8[0]);
  __m128 res[2];
  for (int h = 0; h < 2; ++h) {
    const __m128 sum = _mm_add_ss(_mm_set_ss(pr[4 * h + 1]), _mm_set_ss(pr[4 * h + 2]));
    const u32 o = 16u * static_cast<u32>(ii[4 * h] + _mm_cvttss_si32(sum));
    const u8* b = t->data;
    auto T = [&](u32 off) { return _mm_loadu_ps(reinterpret_cast<const f32*>(b + off)); };
    const __m128 f4 = h ? _mm256_extractf128_ps(fv, 1) : _mm256_castps256_ps128(fv);
    const __m128 fx = _mm_permute_ps(f4, 0x00), fy = _mm_permute_ps(f4, 0x55), fz = _mm_permute_ps(f4, 0xAA);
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
  const __m256 t = _mm256_add_ps(p, _mm256_permute_ps(p, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm256_add_ps(t, _mm256_permute_ps(t, _MM_SHUFFLE(1, 0, 3, 2)));
}
// Four pair results (dot products in element 0 of each half) into d's component.
#define VX_DOT_PAIRS(EXPR)                                                                        \
  do {                                                                                            \
    __m256 r_[4];                                                                                 \
    VX_UNROLL for (int I = 0; I < 4; ++I) r_[I] = (EXPR);                                         \
    lanes::ScatterPairs(d, r_[0], r_[1], r_[2], r_[3]);                                           \
  } while (0)
inline __m256 WithW1(__m256 a) { return _mm256_blend_ps(a, One(), 0x88); }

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
alignas(16) constexpr SwizzleTable kSwizzle;

}  // namespace

// ---- vector operations ------------------------------------------------------
#define VX_V1(Name, OP)                                             \
  void VxShaderOp##Name##_AVX(f32* d, const f32* a) {               \
    VX_UNROLL for (int i = 0; i < 4; ++i) St(d, i, OP(Ld(a, i)));   \
  }
#define VX_V2(Name, OP)                                                      \
  void VxShaderOp##Name##_AVX(f32* d, const f32* a, const f32* b) {          \
    VX_UNROLL for (int i = 0; i < 4; ++i) St(d, i, OP(Ld(a, i), Ld(b, i)));  \
  }
#define VX_V3(Name, OP)                                                                 \
  void VxShaderOp##Name##_AVX(f32* d, const f32* a, const f32* b, const f32* c) {       \
    VX_UNROLL for (int i = 0; i < 4; ++i) St(d, i, OP(Ld(a, i), Ld(b, i), Ld(c, i)));    \
  }
#define VX_V2A(Name, OP)                                             \
  void VxShaderOp##Name##_AVX(f32* d, const f32* a, const f32* b) {  \
    f32* acc = g_VxShaderAccumulator;                                \
    VX_UNROLL for (int i = 0; i < 4; ++i) {                          \
      const __m256 r = OP(Ld(a, i), Ld(b, i));                       \
      St(acc, i, r);                                                 \
      St(d, i, r);                                                   \
    }                                                                \
  }

VX_V1(Mov, OpMov)
VX_V1(Abs, OpAbs)
VX_V1(Sat, OpSat)
VX_V1(Neg, OpNeg)
VX_V2(Add, OpAdd)
VX_V2A(Sub, OpSub)
VX_V2A(Mul, OpMul)
VX_V2(Max, OpMax)
VX_V2(Min, OpMin)
VX_V1(Floor, OpFloor)
VX_V1(Fract, OpFract)
VX_V3(MulAdd, OpMulAdd)
VX_V3(Lerp, OpLerp)
VX_V3(Cmp, OpCmp)
VX_V2(Sge, OpSge)
VX_V2(Slt, OpSlt)
VX_V1(SwizzleZWZW, OpZWZW)

void VxShaderOpSwizzleXYXY_AVX(f32* d, const f32* a) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i) {
    const __m256 r = OpXYXY(Ld(a, i));
    St(acc, i, r);
    St(d, i, r);
  }
}

void VxShaderOpDot3_AVX(f32* d, const f32* a, const f32* b) {
  VX_UNROLL for (int i = 0; i < 4; ++i) St(d, i, _mm256_dp_ps(Ld(a, i), Ld(b, i), 0x7F));
}

void VxShaderOpCross_AVX(f32* d, const f32* a, const f32* b) {
  VX_UNROLL for (int i = 0; i < 4; ++i) {
    const __m256 x = Ld(a, i), y = Ld(b, i);
    const __m256 p1 = _mm256_mul_ps(_mm256_permute_ps(x, _MM_SHUFFLE(0, 0, 2, 1)), _mm256_permute_ps(y, _MM_SHUFFLE(0, 1, 0, 2)));
    const __m256 p2 = _mm256_mul_ps(_mm256_permute_ps(x, _MM_SHUFFLE(0, 1, 0, 2)), _mm256_permute_ps(y, _MM_SHUFFLE(0, 0, 2, 1)));
    St(d, i, _mm256_sub_ps(p1, p2));
  }
}

void VxShaderOpRcpBroadcast_AVX(f32* d, const f32* a) {
  VX_UNROLL for (int i = 0; i < 4; ++i)
    St(d, i, OpRcp(_mm256_setr_m128(_mm_broadcast_ss(a + 8 * i), _mm_broadcast_ss(a + 8 * i + 4))));
}
void VxShaderOpRsqBroadcast_AVX(f32* d, const f32* a) {
  VX_UNROLL for (int i = 0; i < 4; ++i)
    St(d, i, OpRsq(_mm256_setr_m128(_mm_broadcast_ss(a + 8 * i), _mm_broadcast_ss(a + 8 * i + 4))));
}
void VxShaderOpSwizzleXXXX_AVX(f32* d, const f32* a) {
  VX_UNROLL for (int i = 0; i < 4; ++i)
    St(d, i, _mm256_setr_m128(_mm_broadcast_ss(a + 8 * i), _mm_broadcast_ss(a + 8 * i + 4)));
}

void VxShaderOpSwizzle_AVX(f32* d, const f32* a, u32 s0, u32 s1, u32 s2, u32 s3) {
  const u32 k = ((s0 & 12) << 4) | ((s1 & 12) << 2) | (s2 & 12) | ((s3 & 12) >> 2);
  const __m128i c4 = _mm_load_si128(reinterpret_cast<const __m128i*>(kSwizzle.e[k]));
  const __m256i ctrl = _mm256_insertf128_si256(_mm256_castsi128_si256(c4), c4, 1);
  VX_UNROLL for (int i = 0; i < 4; ++i) St(d, i, _mm256_permutevar_ps(Ld(a, i), ctrl));
}

void VxShaderOpMaskedMov_AVX(f32* d, const f32* a, u32 m) {
  const __m128 m4 = _mm_loadu_ps(reinterpret_cast<const f32*>(kVxShaderWriteMasks[(m >> 4) & 15]));
  const __m256 mask = _mm256_setr_m128(m4, m4);
  VX_UNROLL for (int i = 0; i < 4; ++i) St(d, i, lanes::Select(mask, Ld(a, i), Ld(d, i)));
}

void VxShaderOpLerpScalar_AVX(f32* d, const f32* a, const f32* b, const f32* c) {
  VX_UNROLL for (int i = 0; i < 4; ++i) {
    const __m256 y = _mm256_setr_m128(_mm_broadcast_ss(b + 8 * i), _mm_broadcast_ss(b + 8 * i + 4));
    const __m256 z = _mm256_setr_m128(_mm_broadcast_ss(c + 8 * i), _mm_broadcast_ss(c + 8 * i + 4));
    St(d, i, OpLerp(Ld(a, i), y, z));
  }
}

// ---- component operations ---------------------------------------------------
#define VX_C1(Name, OP) \
  void VxShaderOp##Name##_AVX(f32* d, const f32* a) { lanes::Scatter(d, OP(lanes::Gather(a))); }
#define VX_C2(Name, OP) \
  void VxShaderOp##Name##_AVX(f32* d, const f32* a, const f32* b) { lanes::Scatter(d, OP(lanes::Gather(a), lanes::Gather(b))); }
#define VX_C3(Name, OP) \
  void VxShaderOp##Name##_AVX(f32* d, const f32* a, const f32* b, const f32* c) { lanes::Scatter(d, OP(lanes::Gather(a), lanes::Gather(b), lanes::Gather(c))); }

VX_C1(Mov1, OpMov)
VX_C1(Abs1, OpAbs)
VX_C1(Sat1, OpSat)
VX_C1(Neg1, OpNeg)
VX_C2(Add1, OpAdd)
VX_C2(Sub1, OpSub)
VX_C2(Mul1, OpMul)
VX_C2(Max1, OpMax)
VX_C2(Min1, OpMin)
VX_C1(Floor1, OpFloor)
VX_C1(Fract1, OpFract)
VX_C3(MulAdd1, OpMulAdd)
VX_C3(Cmp1, OpCmp)
VX_C2(Sge1, OpSge)
VX_C2(Slt1, OpSlt)
VX_C1(Rcp1, OpRcp)
VX_C1(Rsq1, OpRsq)
VX_C2(Pow1, Pow8)
VX_C1(Log2_1, Log2x8)

void VxShaderOpDot3To1_AVX(f32* d, const f32* a, const f32* b) {
  VX_DOT_PAIRS(_mm256_dp_ps(Ld(a, I), Ld(b, I), 0x71));
}
void VxShaderOpDot3To1Seq_AVX(f32* d, const f32* a, const f32* b) {
  VX_DOT_PAIRS(Dot3Seq(_mm256_mul_ps(Ld(a, I), Ld(b, I))));
}
void VxShaderOpDot4To1_AVX(f32* d, const f32* a, const f32* b) {
  VX_DOT_PAIRS(_mm256_dp_ps(Ld(a, I), Ld(b, I), 0xF1));
}
void VxShaderOpDot4To1Pair_AVX(f32* d, const f32* a, const f32* b) {
  VX_DOT_PAIRS(Dot4Pair(_mm256_mul_ps(Ld(a, I), Ld(b, I))));
}
void VxShaderOpDotHTo1_AVX(f32* d, const f32* a, const f32* b) {
  VX_DOT_PAIRS(_mm256_dp_ps(WithW1(Ld(a, I)), Ld(b, I), 0xF1));
}

// ---- vector accumulator -----------------------------------------------------
#define VX_A2(Base, OP)                                                                  \
  void VxShaderOpAcc##Base##End_AVX(f32* d, const f32*, const f32* b) {                  \
    f32* acc = g_VxShaderAccumulator;                                                    \
    VX_UNROLL for (int i = 0; i < 4; ++i) {                                              \
      const __m256 r = OP(Ld(acc, i), Ld(b, i));                                         \
      St(acc, i, r);                                                                     \
      St(d, i, r);                                                                       \
    }                                                                                    \
  }                                                                                      \
  void VxShaderOpAcc##Base##Begin_AVX(f32*, const f32* a, const f32* b) {                \
    f32* acc = g_VxShaderAccumulator;                                                    \
    VX_UNROLL for (int i = 0; i < 4; ++i) St(acc, i, OP(Ld(a, i), Ld(b, i)));            \
  }                                                                                      \
  void VxShaderOpAcc##Base##_AVX(f32*, const f32*, const f32* b) {                       \
    f32* acc = g_VxShaderAccumulator;                                                    \
    VX_UNROLL for (int i = 0; i < 4; ++i) St(acc, i, OP(Ld(acc, i), Ld(b, i)));          \
  }
VX_A2(Add, OpAdd)
VX_A2(Mul, OpMul)
VX_A2(Sub, OpSub)
VX_A2(Max, OpMax)
VX_A2(Min, OpMin)

void VxShaderOpAccMulAddEnd_AVX(f32* d, const f32*, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i) {
    const __m256 r = OpMulAdd(Ld(acc, i), Ld(b, i), Ld(c, i));
    St(acc, i, r);
    St(d, i, r);
  }
}
void VxShaderOpAccMulAddBegin_AVX(f32*, const f32* a, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i) St(acc, i, OpMulAdd(Ld(a, i), Ld(b, i), Ld(c, i)));
}
void VxShaderOpAccMulAdd_AVX(f32*, const f32*, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i) St(acc, i, OpMulAdd(Ld(acc, i), Ld(b, i), Ld(c, i)));
}

#define VX_A1END(Name, OP)                                   \
  void VxShaderOp##Name##_AVX(f32* d, const f32*) {          \
    f32* acc = g_VxShaderAccumulator;                        \
    VX_UNROLL for (int i = 0; i < 4; ++i) {                  \
      const __m256 r = OP(Ld(acc, i));                       \
      St(acc, i, r);                                         \
      St(d, i, r);                                           \
    }                                                        \
  }
#define VX_A1BEGIN(Name, OP)                                            \
  void VxShaderOp##Name##_AVX(f32*, const f32* a) {                     \
    f32* acc = g_VxShaderAccumulator;                                   \
    VX_UNROLL for (int i = 0; i < 4; ++i) St(acc, i, OP(Ld(a, i)));      \
  }
#define VX_A1CHAIN(Name, OP)                                            \
  void VxShaderOp##Name##_AVX(f32*, const f32*) {                       \
    f32* acc = g_VxShaderAccumulator;                                   \
    VX_UNROLL for (int i = 0; i < 4; ++i) St(acc, i, OP(Ld(acc, i)));    \
  }

VX_A1END(AccStore, OpMov)
VX_A1BEGIN(AccSwizzleXYXYBegin, OpXYXY)
VX_A1BEGIN(AccSwizzleZWZWBegin, OpZWZW)
VX_A1END(AccBroadcastEnd, OpXXXX)
VX_A1CHAIN(AccBroadcast, OpXXXX)
VX_A1END(AccAbsEnd, OpAbs)
VX_A1CHAIN(AccAbs, OpAbs)
VX_A1END(AccSatEnd, OpSat)
VX_A1BEGIN(AccSatBegin, OpSat)
VX_A1CHAIN(AccSat, OpSat)
VX_A1BEGIN(AccFloorBegin, OpFloor)
VX_A1CHAIN(AccFloor, OpFloor)

void VxShaderOpAccSwizzleXXXXBegin_AVX(f32*, const f32* a) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i)
    St(acc, i, _mm256_setr_m128(_mm_broadcast_ss(a + 8 * i), _mm_broadcast_ss(a + 8 * i + 4)));
}

// ---- component accumulator ----------------------------------------------------
#define VX_K2(Base, OP)                                                       \
  void VxShaderOpAcc1##Base##End_AVX(f32* d, const f32*, const f32* b) {      \
    const __m256 r = OP(lanes::LoadAcc1(), lanes::Gather(b));                 \
    lanes::StoreAcc1(r);                                                      \
    lanes::Scatter(d, r);                                                     \
  }                                                                           \
  void VxShaderOpAcc1##Base##Begin_AVX(f32*, const f32* a, const f32* b) {    \
    lanes::StoreAcc1(OP(lanes::Gather(a), lanes::Gather(b)));                 \
  }                                                                           \
  void VxShaderOpAcc1##Base##_AVX(f32*, const f32*, const f32* b) {           \
    lanes::StoreAcc1(OP(lanes::LoadAcc1(), lanes::Gather(b)));                \
  }
VX_K2(Add, OpAdd)
VX_K2(Mul, OpMul)
VX_K2(Sub, OpSub)
VX_K2(Max, OpMax)
VX_K2(Min, OpMin)

void VxShaderOpAcc1MulAddEnd_AVX(f32* d, const f32*, const f32* b, const f32* c) {
  const __m256 r = OpMulAdd(lanes::LoadAcc1(), lanes::Gather(b), lanes::Gather(c));
  lanes::StoreAcc1(r);
  lanes::Scatter(d, r);
}
void VxShaderOpAcc1MulAddBegin_AVX(f32*, const f32* a, const f32* b, const f32* c) {
  lanes::StoreAcc1(OpMulAdd(lanes::Gather(a), lanes::Gather(b), lanes::Gather(c)));
}
void VxShaderOpAcc1MulAdd_AVX(f32*, const f32*, const f32* b, const f32* c) {
  lanes::StoreAcc1(OpMulAdd(lanes::LoadAcc1(), lanes::Gather(b), lanes::Gather(c)));
}

#define VX_K1END(Name, OP)                            \
  void VxShaderOp##Name##_AVX(f32* d, const f32*) {   \
    const __m256 r = OP(lanes::LoadAcc1());           \
    lanes::StoreAcc1(r);                              \
    lanes::Scatter(d, r);                             \
  }
#define VX_K1BEGIN(Name, OP) \
  void VxShaderOp##Name##_AVX(f32*, const f32* a) { lanes::StoreAcc1(OP(lanes::Gather(a))); }
#define VX_K1CHAIN(Name, OP) \
  void VxShaderOp##Name##_AVX(f32*, const f32*) { lanes::StoreAcc1(OP(lanes::LoadAcc1())); }
VX_K1END(Acc1FloorEnd, OpFloor)
VX_K1BEGIN(Acc1AbsBegin, OpAbs)
VX_K1CHAIN(Acc1Abs, OpAbs)
VX_K1END(Acc1SatEnd, OpSat)
VX_K1BEGIN(Acc1SatBegin, OpSat)
VX_K1CHAIN(Acc1Sat, OpSat)
VX_K1BEGIN(Acc1NegBegin, OpNeg)
VX_K1CHAIN(Acc1Neg, OpNeg)

// ---- texture fetches --------------------------------------------------------
void VxShaderOpTexRectRow_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  const f32* src = reinterpret_cast<const f32*>(RowStart(t, a, 16));
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i) {
    const __m256 r = _mm256_loadu_ps(src + 8 * i);
    St(acc, i, r);
    St(d, i, r);
  }
}
void VxShaderOpAccTexRectRowBegin_AVX(f32*, const f32* a, const SVxCPUTextureUnit* t) {
  const f32* src = reinterpret_cast<const f32*>(RowStart(t, a, 16));
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i) St(acc, i, _mm256_loadu_ps(src + 8 * i));
}
void VxShaderOpTexRectRow1_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  lanes::Scatter(d, lanes::FromNatural(_mm256_loadu_ps(reinterpret_cast<const f32*>(RowStart(t, a, 4)))));
}

void VxShaderOpTexRect_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  alignas(32) i32 off[8];
  NearestOffsets(t, a, 4, off);
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i) {
    const __m256 r = _mm256_setr_m128(TexelAt(t, off[i]), TexelAt(t, off[4 + i]));
    St(acc, i, r);
    St(d, i, r);
  }
}
void VxShaderOpAccTexRectBegin_AVX(f32*, const f32* a, const SVxCPUTextureUnit* t) {
  alignas(32) i32 off[8];
  NearestOffsets(t, a, 4, off);
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 4; ++i) St(acc, i, _mm256_setr_m128(TexelAt(t, off[i]), TexelAt(t, off[4 + i])));
}
void VxShaderOpTexRect1_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  alignas(32) i32 off[8];
  NearestOffsets(t, a, 2, off);
  alignas(32) f32 v[8];
  VX_UNROLL for (int j = 0; j < 8; ++j) std::memcpy(v + j, t->data + static_cast<intptr_t>(off[j]), 4);
  lanes::Scatter(d, _mm256_load_ps(v));
}

void VxShaderOpTex1D_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  alignas(32) i32 idx[8];
  alignas(32) f32 fr[8];
  LinearAxis8(lanes::Gather(a), t->width[0], t->linearClampW[0], idx, fr);
  VX_UNROLL for (int j = 0; j < 8; ++j) {
    const f32* p = reinterpret_cast<const f32*>(t->data + 16u * static_cast<u32>(idx[j]));
    _mm_store_ps(d + 4 * lanes::kLaneOf[j], Lerp4(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_broadcast_ss(fr + j)));
  }
}

void VxShaderOpTex2D_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  const u32 shift = static_cast<u32>(t->rowPitch[0]) & 31;
  alignas(32) i32 idx[8];
  alignas(32) f32 fr[8];
  alignas(32) i32 row[8];
  const __m256 y = lanes::Gather(a + 1);
  LinearAxis8(lanes::Gather(a), t->width[0], t->linearClampW[0], idx, fr);
  _mm256_store_si256(reinterpret_cast<__m256i*>(row), _mm256_cvttps_epi32(_mm256_mul_ps(y, _mm256_set1_ps(t->height[0]))));
  VX_UNROLL for (int j = 0; j < 8; ++j) {
    const u32 off = (static_cast<u32>(row[j]) << shift) + 16u * static_cast<u32>(idx[j]);
    const f32* p = reinterpret_cast<const f32*>(t->data + off);
    _mm_store_ps(d + 4 * lanes::kLaneOf[j], Lerp4(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_broadcast_ss(fr + j)));
  }
}

void VxShaderOpTex3D_AVX(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  VX_UNROLL for (int i = 0; i < 4; ++i) St(d, i, Sample3D2(t, Ld(a, i)));
}

// SSE2 set of the shader primitives: one lane per 128-bit register. The
// floors convert to integer in the current rounding mode; the pass runner
// switches to rounding toward negative infinity while this set runs.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/kernels/ShaderPrimitives.h"

#define VX_UNROLL _Pragma("GCC unroll 8")

namespace {

inline __m128 Ld(const f32* p, int i) { return _mm_load_ps(p + 4 * i); }
inline void St(f32* p, int i, __m128 v) { _mm_store_ps(p + 4 * i, v); }
inline __m128 Zero() { return _mm_setzero_ps(); }
inline __m128 One() { return _mm_set1_ps(1.0f); }
inline __m128 Half() { return _mm_set1_ps(0.5f); }
inline __m128 AbsMask() { return _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)); }
inline __m128 SignMask() { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u))); }
inline __m128 Bcast0(__m128 v) { return _mm_shuffle_ps(v, v, 0); }

// The x float of four lanes (stride 16 bytes) and back.
inline __m128 G4(const f32* p) {
  return _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(p), _mm_load_ss(p + 4)),
                       _mm_unpacklo_ps(_mm_load_ss(p + 8), _mm_load_ss(p + 12)));
}
inline void S4(f32* p, __m128 v) {
  _mm_store_ss(p, v);
  _mm_store_ss(p + 4, _mm_shuffle_ps(v, v, 1));
  _mm_store_ss(p + 8, _mm_shuffle_ps(v, v, 2));
  _mm_store_ss(p + 12, _mm_shuffle_ps(v, v, 3));
}

inline __m128 OpMov(__m128 x) { return x; }
inline __m128 OpAbs(__m128 x) { return _mm_and_ps(x, AbsMask()); }
inline __m128 OpNeg(__m128 x) { return _mm_xor_ps(x, SignMask()); }
inline __m128 OpSat(__m128 x) { return _mm_min_ps(_mm_max_ps(x, Zero()), One()); }
inline __m128 OpFloor(__m128 x) { return _mm_cvtepi32_ps(_mm_cvtps_epi32(x)); }
inline __m128 OpFract(__m128 x) { return _mm_sub_ps(x, OpFloor(x)); }
inline __m128 OpAdd(__m128 x, __m128 y) { return _mm_add_ps(x, y); }
inline __m128 OpSub(__m128 x, __m128 y) { return _mm_sub_ps(x, y); }
inline __m128 OpMul(__m128 x, __m128 y) { return _mm_mul_ps(x, y); }
inline __m128 OpMax(__m128 x, __m128 y) { return _mm_max_ps(x, y); }
inline __m128 OpMin(__m128 x, __m128 y) { return _mm_min_ps(x, y); }
inline __m128 OpSge(__m128 x, __m128 y) { return _mm_and_ps(_mm_cmpnlt_ps(x, y), One()); }
inline __m128 OpSlt(__m128 x, __m128 y) { return _mm_and_ps(_mm_cmplt_ps(x, y), One()); }
inline __m128 OpMulAdd(__m128 x, __m128 y, __m128 z) { return _mm_add_ps(_mm_mul_ps(x, y), z); }
inline __m128 OpLerp(__m128 x, __m128 y, __m128 z) {
  return _mm_add_ps(_mm_mul_ps(x, y), _mm_mul_ps(_mm_sub_ps(One(), x), z));
}
inline __m128 OpCmp(__m128 x, __m128 y, __m128 z) {
  const __m128 m = _mm_cmpnge_ps(x, Zero());  // NaN selects y
  return _mm_or_ps(_mm_and_ps(m, y), _mm_andnot_ps(m, z));
}
inline __m128 OpRcp(__m128 x) { return _mm_div_ps(One(), x); }
inline __m128 OpRsq(__m128 x) { return _mm_div_ps(One(), _mm_sqrt_ps(x)); }
inline __m128 OpXYXY(__m128 x) { return _mm_movelh_ps(x, x); }
inline __m128 OpZWZW(__m128 x) { return _mm_movehl_ps(x, x); }

// log2 of four values (rational approximation, about 4 significant digits).
inline __m128 Log2x4(__m128 x) {
  x = _mm_max_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x00800000)));
  const __m128i bits = _mm_castps_si128(x);
  const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127)));
  const __m128 m = _mm_or_ps(_mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x807FFFFFu)))), One());
  const __m128 z = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_mul_ps(_mm_sub_ps(m, One()), _mm_rcp_ps(_mm_add_ps(m, One()))));
  const __m128 w = _mm_mul_ps(z, z);
  const __m128 p = _mm_add_ps(
      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.789580286f), w), _mm_set1_ps(16.3866653f)), w),
      _mm_set1_ps(-64.1409988f));
  const __m128 q = _mm_add_ps(
      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(-35.6722794f), w), _mm_set1_ps(312.093781f)), w),
      _mm_set1_ps(-769.691956f));
  const __m128 r = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(w, p), _mm_rcp_ps(q)), z);
  const __m128 il2 = _mm_set1_ps(1.44269502f);
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(z, il2), e), _mm_mul_ps(r, il2));
}

inline __m128 Pow4(__m128 a, __m128 b) {
  const __m128 positive = _mm_cmplt_ps(Zero(), a);
  __m128 t = _mm_mul_ps(Log2x4(a), b);
  t = _mm_max_ps(_mm_min_ps(t, _mm_set1_ps(127.499992f)), _mm_set1_ps(-127.499992f));
  const __m128 th = _mm_add_ps(t, Half());
  __m128i n = _mm_cvttps_epi32(th);
  n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmple_ps(th, Zero())));  // -1 where t + 0.5 <= 0
  const __m128 f = _mm_sub_ps(t, _mm_cvtepi32_ps(n));
  const __m128 g = _mm_mul_ps(f, f);
  const __m128 p = _mm_mul_ps(
      f, _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.0230933484f), g), _mm_set1_ps(20.2020664f)), g),
                    _mm_set1_ps(1513.90686f)));
  const __m128 q = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(233.184204f), g), _mm_set1_ps(4368.21143f));
  const __m128 e2f = _mm_add_ps(One(), _mm_mul_ps(_mm_set1_ps(2.0f), _mm_mul_ps(p, _mm_rcp_ps(_mm_sub_ps(q, p)))));
  const __m128 scale =
      _mm_and_ps(_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23)), positive);
  return _mm_mul_ps(e2f, scale);
}

inline const u8* TexelAt(const SVxCPUTextureUnit* t, i32 offset) { return t->data + static_cast<intptr_t>(offset); }
inline i32 RectOffset(i32 ix, i32 iy, i32 pitch, u32 texel) {
  return static_cast<i32>(static_cast<u32>(iy) * static_cast<u32>(pitch) + texel * static_cast<u32>(ix));
}

// Nearest rectangle fetch of one lane: clamp (NaN to 0), truncate, address.
inline const u8* NearestTexel(const SVxCPUTextureUnit* t, __m128 xy, __m128 lim, u32 texel) {
  const __m128i iv = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(xy, Zero()), lim));
  const i32 ix = _mm_cvtsi128_si32(iv);
  const i32 iy = _mm_cvtsi128_si32(_mm_srli_si128(iv, 4));
  return TexelAt(t, RectOffset(ix, iy, t->rowPitch[0], texel));
}
inline __m128 NearestLimit(const SVxCPUTextureUnit* t) {
  return _mm_setr_ps(t->nearestClampW[0], t->nearestClampH[0], 0.0f, 0.0f);
}
inline const u8* RowStart(const SVxCPUTextureUnit* t, const f32* a, u32 texel) {
  const __m128i iv = _mm_cvttps_epi32(_mm_load_ps(a));
  const i32 ix = _mm_cvtsi128_si32(iv);
  const i32 iy = _mm_cvtsi128_si32(_mm_srli_si128(iv, 4));
  return TexelAt(t, RectOffset(ix, iy, t->rowPitch[0], texel));
}

inline __m128 Lerp4(__m128 t0, __m128 t1, __m128 f) { return _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), f)); }

// Linear positions of four lanes along one axis: index and fraction.
inline void LinearAxis(__m128 s, f32 size, f32 lim, i32* idx, f32* frac) {
  __m128 u = _mm_sub_ps(_mm_mul_ps(s, _mm_set1_ps(size)), Half());
  u = _mm_min_ps(_mm_max_ps(u, Zero()), _mm_set1_ps(lim));
  const __m128i iv = _mm_cvttps_epi32(u);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(idx), iv);
  _mm_storeu_ps(frac, _mm_sub_ps(u, _mm_cvtepi32_ps(iv)));
}

inline __m128 Sample3D(const SVxCPUTextureUnit* t, __m128 c) {
  __m128 u = _mm_sub_ps(_mm_mul_ps(c, _mm_setr_ps(t->width[0], t->height[0], t->depth[0], 0.0f)), Half());
  u = _mm_min_ps(_mm_max_ps(u, Zero()),
                 _mm_setr_ps(t->linearClampW[0], t->linearClampH[0], t->linearClampD[0], 0.0f));
  const __m128i iv = _mm_cvttps_epi32(u);
  const __m128 fv = _mm_sub_ps(u, _mm_cvtepi32_ps(iv));
  alignas(16) i32 ii[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(ii), iv);
  const f32 sum = static_cast<f32>(ii[1]) * t->width[0] + static_cast<f32>(ii[2]) * t->widthTimesHeight[0];
  const u32 o = 16u * static_cast<u32>(ii[0] + _mm_cvttss_si32(_mm_set_ss(sum)));
  const u32 rp = static_cast<u32>(t->rowPitch3D[0]), sp = static_cast<u32>(t->slicePitch3D[0]);
  const u8* base = t->data;
  auto T = [&](u32 off) { return _mm_loadu_ps(reinterpret_cast<const f32*>(base + off)); };
  const __m128 fx = _mm_shuffle_ps(fv, fv, 0x00), fy = _mm_shuffle_ps(fv, fv, 0x55), fz = _mm_shuffle_ps(fv, fv, 0xAA);
  const __m128 c00 = Lerp4(T(o), T(o + 16), fx);
  const __m128 c01 = Lerp4(T(o + sp), T(o + sp + 16), fx);
  const __m128 c10 = Lerp4(T(o + rp), T(o + rp + 16), fx);
  const __m128 c11 = Lerp4(T(o + rp + sp), T(o + rp + sp + 16), fx);
  const __m128 c0 = Lerp4(c00, c10, fy);
  const __m128 c1 = Lerp4(c01, c11, fy);
  return Lerp4(c0, c1, fz);
}

inline __m128 Dot3Seq(__m128 p) {  // (p.z + p.x) + p.y in element 0
  return _mm_add_ss(_mm_add_ss(_mm_shuffle_ps(p, p, 0xAA), p), _mm_shuffle_ps(p, p, 0x55));
}
inline __m128 Dot4Pair(__m128 p) {  // (p.x + p.y) + (p.z + p.w) in element 0
  const __m128 t = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_add_ss(t, _mm_movehl_ps(t, t));
}

}  // namespace

// ---- vector operations ------------------------------------------------------
#define VX_V1(Name, OP)                                         \
  void VxShaderOp##Name##_SSE(f32* d, const f32* a) {           \
    VX_UNROLL for (int i = 0; i < 8; ++i) St(d, i, OP(Ld(a, i))); \
  }
#define VX_V2(Name, OP)                                                    \
  void VxShaderOp##Name##_SSE(f32* d, const f32* a, const f32* b) {        \
    VX_UNROLL for (int i = 0; i < 8; ++i) St(d, i, OP(Ld(a, i), Ld(b, i))); \
  }
#define VX_V3(Name, OP)                                                                \
  void VxShaderOp##Name##_SSE(f32* d, const f32* a, const f32* b, const f32* c) {      \
    VX_UNROLL for (int i = 0; i < 8; ++i) St(d, i, OP(Ld(a, i), Ld(b, i), Ld(c, i)));   \
  }
// Full forms that also leave their result in the accumulator.
#define VX_V2A(Name, OP)                                             \
  void VxShaderOp##Name##_SSE(f32* d, const f32* a, const f32* b) {  \
    f32* acc = g_VxShaderAccumulator;                                \
    VX_UNROLL for (int i = 0; i < 8; ++i) {                          \
      const __m128 r = OP(Ld(a, i), Ld(b, i));                       \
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

void VxShaderOpSwizzleXYXY_SSE(f32* d, const f32* a) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 8; ++i) {
    const __m128 r = OpXYXY(Ld(a, i));
    St(acc, i, r);
    St(d, i, r);
  }
}

void VxShaderOpDot3_SSE(f32* d, const f32* a, const f32* b) {
  VX_UNROLL for (int i = 0; i < 8; ++i) St(d, i, Bcast0(Dot3Seq(_mm_mul_ps(Ld(a, i), Ld(b, i)))));
}

void VxShaderOpCross_SSE(f32* d, const f32* a, const f32* b) {
  VX_UNROLL for (int i = 0; i < 8; ++i) {
    const __m128 x = Ld(a, i), y = Ld(b, i);
    // w = a.x*b.x - a.x*b.x
    const __m128 p1 = _mm_mul_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 0, 2, 1)), _mm_shuffle_ps(y, y, _MM_SHUFFLE(0, 1, 0, 2)));
    const __m128 p2 = _mm_mul_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 0, 2)), _mm_shuffle_ps(y, y, _MM_SHUFFLE(0, 0, 2, 1)));
    St(d, i, _mm_sub_ps(p1, p2));
  }
}

void VxShaderOpRcpBroadcast_SSE(f32* d, const f32* a) {
  VX_UNROLL for (int i = 0; i < 8; ++i) St(d, i, OpRcp(_mm_set1_ps(a[4 * i])));
}
void VxShaderOpRsqBroadcast_SSE(f32* d, const f32* a) {
  VX_UNROLL for (int i = 0; i < 8; ++i) St(d, i, OpRsq(_mm_set1_ps(a[4 * i])));
}

void VxShaderOpSwizzle_SSE(f32* d, const f32* a, u32 s0, u32 s1, u32 s2, u32 s3) {
  const u32 k0 = (s0 >> 2) & 3, k1 = (s1 >> 2) & 3, k2 = (s2 >> 2) & 3, k3 = (s3 >> 2) & 3;
  VX_UNROLL for (int i = 0; i < 8; ++i) {
    alignas(16) f32 l[4];
    _mm_store_ps(l, Ld(a, i));
    St(d, i, _mm_setr_ps(l[k0], l[k1], l[k2], l[k3]));
  }
}

void VxShaderOpSwizzleXXXX_SSE(f32* d, const f32* a) {
  VX_UNROLL for (int i = 0; i < 8; ++i) St(d, i, _mm_set1_ps(a[4 * i]));
}

void VxShaderOpMaskedMov_SSE(f32* d, const f32* a, u32 m) {
  const __m128 mask = _mm_loadu_ps(reinterpret_cast<const f32*>(kVxShaderWriteMasks[(m >> 4) & 15]));
  VX_UNROLL for (int i = 0; i < 8; ++i) St(d, i, _mm_or_ps(_mm_and_ps(mask, Ld(a, i)), _mm_andnot_ps(mask, Ld(d, i))));
}

void VxShaderOpLerpScalar_SSE(f32* d, const f32* a, const f32* b, const f32* c) {
  VX_UNROLL for (int i = 0; i < 8; ++i) St(d, i, OpLerp(Ld(a, i), _mm_set1_ps(b[4 * i]), _mm_set1_ps(c[4 * i])));
}

// ---- component operations ---------------------------------------------------
#define VX_C1(Name, OP)                              \
  void VxShaderOp##Name##_SSE(f32* d, const f32* a) { \
    const __m128 lo = OP(G4(a)), hi = OP(G4(a + 16)); \
    S4(d, lo);                                       \
    S4(d + 16, hi);                                  \
  }
#define VX_C2(Name, OP)                                                 \
  void VxShaderOp##Name##_SSE(f32* d, const f32* a, const f32* b) {     \
    const __m128 lo = OP(G4(a), G4(b)), hi = OP(G4(a + 16), G4(b + 16)); \
    S4(d, lo);                                                          \
    S4(d + 16, hi);                                                     \
  }
#define VX_C3(Name, OP)                                                                   \
  void VxShaderOp##Name##_SSE(f32* d, const f32* a, const f32* b, const f32* c) {         \
    const __m128 lo = OP(G4(a), G4(b), G4(c)), hi = OP(G4(a + 16), G4(b + 16), G4(c + 16)); \
    S4(d, lo);                                                                            \
    S4(d + 16, hi);                                                                       \
  }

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
VX_C2(Pow1, Pow4)
VX_C1(Log2_1, Log2x4)

void VxShaderOpDot3To1_SSE(f32* d, const f32* a, const f32* b) {
  VX_UNROLL for (int i = 0; i < 8; ++i) _mm_store_ss(d + 4 * i, Dot3Seq(_mm_mul_ps(Ld(a, i), Ld(b, i))));
}
void VxShaderOpDot4To1_SSE(f32* d, const f32* a, const f32* b) {
  VX_UNROLL for (int i = 0; i < 8; ++i) _mm_store_ss(d + 4 * i, Dot4Pair(_mm_mul_ps(Ld(a, i), Ld(b, i))));
}
void VxShaderOpDotHTo1_SSE(f32* d, const f32* a, const f32* b) {
  VX_UNROLL for (int i = 0; i < 8; ++i) {
    const __m128 y = Ld(b, i);
    _mm_store_ss(d + 4 * i, _mm_add_ss(Dot3Seq(_mm_mul_ps(Ld(a, i), y)), _mm_shuffle_ps(y, y, 0xFF)));
  }
}

// ---- vector accumulator -----------------------------------------------------
#define VX_A2(Base, OP)                                                                  \
  void VxShaderOpAcc##Base##End_SSE(f32* d, const f32*, const f32* b) {                  \
    f32* acc = g_VxShaderAccumulator;                                                    \
    VX_UNROLL for (int i = 0; i < 8; ++i) {                                              \
      const __m128 r = OP(Ld(acc, i), Ld(b, i));                                         \
      St(acc, i, r);                                                                     \
      St(d, i, r);                                                                       \
    }                                                                                    \
  }                                                                                      \
  void VxShaderOpAcc##Base##Begin_SSE(f32*, const f32* a, const f32* b) {                \
    f32* acc = g_VxShaderAccumulator;                                                    \
    VX_UNROLL for (int i = 0; i < 8; ++i) St(acc, i, OP(Ld(a, i), Ld(b, i)));            \
  }                                                                                      \
  void VxShaderOpAcc##Base##_SSE(f32*, const f32*, const f32* b) {                       \
    f32* acc = g_VxShaderAccumulator;                                                    \
    VX_UNROLL for (int i = 0; i < 8; ++i) St(acc, i, OP(Ld(acc, i), Ld(b, i)));          \
  }
VX_A2(Add, OpAdd)
VX_A2(Mul, OpMul)
VX_A2(Sub, OpSub)
VX_A2(Max, OpMax)
VX_A2(Min, OpMin)

void VxShaderOpAccMulAddEnd_SSE(f32* d, const f32*, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 8; ++i) {
    const __m128 r = OpMulAdd(Ld(acc, i), Ld(b, i), Ld(c, i));
    St(acc, i, r);
    St(d, i, r);
  }
}
void VxShaderOpAccMulAddBegin_SSE(f32*, const f32* a, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 8; ++i) St(acc, i, OpMulAdd(Ld(a, i), Ld(b, i), Ld(c, i)));
}
void VxShaderOpAccMulAdd_SSE(f32*, const f32*, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 8; ++i) St(acc, i, OpMulAdd(Ld(acc, i), Ld(b, i), Ld(c, i)));
}

#define VX_A1END(Name, OP)                                   \
  void VxShaderOp##Name##_SSE(f32* d, const f32*) {          \
    f32* acc = g_VxShaderAccumulator;                        \
    VX_UNROLL for (int i = 0; i < 8; ++i) {                  \
      const __m128 r = OP(Ld(acc, i));                       \
      St(acc, i, r);                                         \
      St(d, i, r);                                           \
    }                                                        \
  }
#define VX_A1BEGIN(Name, OP)                                            \
  void VxShaderOp##Name##_SSE(f32*, const f32* a) {                     \
    f32* acc = g_VxShaderAccumulator;                                   \
    VX_UNROLL for (int i = 0; i < 8; ++i) St(acc, i, OP(Ld(a, i)));      \
  }
#define VX_A1CHAIN(Name, OP)                                            \
  void VxShaderOp##Name##_SSE(f32*, const f32*) {                       \
    f32* acc = g_VxShaderAccumulator;                                   \
    VX_UNROLL for (int i = 0; i < 8; ++i) St(acc, i, OP(Ld(acc, i)));    \
  }

VX_A1END(AccStore, OpMov)
VX_A1BEGIN(AccSwizzleXYXYBegin, OpXYXY)
VX_A1BEGIN(AccSwizzleZWZWBegin, OpZWZW)
VX_A1END(AccAbsEnd, OpAbs)
VX_A1CHAIN(AccAbs, OpAbs)
VX_A1END(AccSatEnd, OpSat)
VX_A1BEGIN(AccSatBegin, OpSat)
VX_A1CHAIN(AccSat, OpSat)
VX_A1BEGIN(AccFloorBegin, OpFloor)
VX_A1CHAIN(AccFloor, OpFloor)

void VxShaderOpAccBroadcastEnd_SSE(f32* d, const f32*) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 8; ++i) {
    const __m128 r = Bcast0(Ld(acc, i));
    St(acc, i, r);
    St(d, i, r);
  }
}
void VxShaderOpAccBroadcast_SSE(f32*, const f32*) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 8; ++i) St(acc, i, Bcast0(Ld(acc, i)));
}
void VxShaderOpAccSwizzleXXXXBegin_SSE(f32*, const f32* a) {
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 8; ++i) St(acc, i, _mm_set1_ps(a[4 * i]));
}

// ---- component accumulator (x float of each lane) ---------------------------
#define VX_K2(Base, OP)                                                          \
  void VxShaderOpAcc1##Base##End_SSE(f32* d, const f32*, const f32* b) {         \
    f32* acc = g_VxShaderAccumulator;                                            \
    const __m128 lo = OP(G4(acc), G4(b)), hi = OP(G4(acc + 16), G4(b + 16));     \
    S4(acc, lo);                                                                 \
    S4(acc + 16, hi);                                                            \
    S4(d, lo);                                                                   \
    S4(d + 16, hi);                                                              \
  }                                                                              \
  void VxShaderOpAcc1##Base##Begin_SSE(f32*, const f32* a, const f32* b) {       \
    f32* acc = g_VxShaderAccumulator;                                            \
    const __m128 lo = OP(G4(a), G4(b)), hi = OP(G4(a + 16), G4(b + 16));         \
    S4(acc, lo);                                                                 \
    S4(acc + 16, hi);                                                            \
  }                                                                              \
  void VxShaderOpAcc1##Base##_SSE(f32*, const f32*, const f32* b) {              \
    f32* acc = g_VxShaderAccumulator;                                            \
    const __m128 lo = OP(G4(acc), G4(b)), hi = OP(G4(acc + 16), G4(b + 16));     \
    S4(acc, lo);                                                                 \
    S4(acc + 16, hi);                                                            \
  }
VX_K2(Add, OpAdd)
VX_K2(Mul, OpMul)
VX_K2(Sub, OpSub)
VX_K2(Max, OpMax)
VX_K2(Min, OpMin)

void VxShaderOpAcc1MulAddEnd_SSE(f32* d, const f32*, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  const __m128 lo = OpMulAdd(G4(acc), G4(b), G4(c)), hi = OpMulAdd(G4(acc + 16), G4(b + 16), G4(c + 16));
  S4(acc, lo);
  S4(acc + 16, hi);
  S4(d, lo);
  S4(d + 16, hi);
}
void VxShaderOpAcc1MulAddBegin_SSE(f32*, const f32* a, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  const __m128 lo = OpMulAdd(G4(a), G4(b), G4(c)), hi = OpMulAdd(G4(a + 16), G4(b + 16), G4(c + 16));
  S4(acc, lo);
  S4(acc + 16, hi);
}
void VxShaderOpAcc1MulAdd_SSE(f32*, const f32*, const f32* b, const f32* c) {
  f32* acc = g_VxShaderAccumulator;
  const __m128 lo = OpMulAdd(G4(acc), G4(b), G4(c)), hi = OpMulAdd(G4(acc + 16), G4(b + 16), G4(c + 16));
  S4(acc, lo);
  S4(acc + 16, hi);
}

#define VX_K1END(Name, OP)                                   \
  void VxShaderOp##Name##_SSE(f32* d, const f32*) {          \
    f32* acc = g_VxShaderAccumulator;                        \
    const __m128 lo = OP(G4(acc)), hi = OP(G4(acc + 16));    \
    S4(acc, lo);                                             \
    S4(acc + 16, hi);                                        \
    S4(d, lo);                                               \
    S4(d + 16, hi);                                          \
  }
#define VX_K1BEGIN(Name, OP)                                 \
  void VxShaderOp##Name##_SSE(f32*, const f32* a) {          \
    f32* acc = g_VxShaderAccumulator;                        \
    const __m128 lo = OP(G4(a)), hi = OP(G4(a + 16));        \
    S4(acc, lo);                                             \
    S4(acc + 16, hi);                                        \
  }
#define VX_K1CHAIN(Name, OP)                                 \
  void VxShaderOp##Name##_SSE(f32*, const f32*) {            \
    f32* acc = g_VxShaderAccumulator;                        \
    const __m128 lo = OP(G4(acc)), hi = OP(G4(acc + 16));    \
    S4(acc, lo);                                             \
    S4(acc + 16, hi);                                        \
  }
VX_K1END(Acc1FloorEnd, OpFloor)
VX_K1BEGIN(Acc1AbsBegin, OpAbs)
VX_K1END(Acc1SatEnd, OpSat)
VX_K1BEGIN(Acc1SatBegin, OpSat)
VX_K1CHAIN(Acc1Sat, OpSat)
VX_K1BEGIN(Acc1NegBegin, OpNeg)
VX_K1CHAIN(Acc1Neg, OpNeg)

// ---- texture fetches --------------------------------------------------------
void VxShaderOpTexRectRow_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  const f32* src = reinterpret_cast<const f32*>(RowStart(t, a, 16));
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 8; ++i) {
    const __m128 r = _mm_loadu_ps(src + 4 * i);
    St(acc, i, r);
    St(d, i, r);
  }
}
void VxShaderOpAccTexRectRowBegin_SSE(f32*, const f32* a, const SVxCPUTextureUnit* t) {
  const f32* src = reinterpret_cast<const f32*>(RowStart(t, a, 16));
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 8; ++i) St(acc, i, _mm_loadu_ps(src + 4 * i));
}
void VxShaderOpTexRectRow1_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  const f32* src = reinterpret_cast<const f32*>(RowStart(t, a, 4));
  const __m128 lo = _mm_loadu_ps(src), hi = _mm_loadu_ps(src + 4);
  S4(d, lo);
  S4(d + 16, hi);
}

void VxShaderOpTexRect_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  const __m128 lim = NearestLimit(t);
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 8; ++i) {
    const __m128 r = _mm_loadu_ps(reinterpret_cast<const f32*>(NearestTexel(t, Ld(a, i), lim, 16)));
    St(acc, i, r);
    St(d, i, r);
  }
}
void VxShaderOpAccTexRectBegin_SSE(f32*, const f32* a, const SVxCPUTextureUnit* t) {
  const __m128 lim = NearestLimit(t);
  f32* acc = g_VxShaderAccumulator;
  VX_UNROLL for (int i = 0; i < 8; ++i)
    St(acc, i, _mm_loadu_ps(reinterpret_cast<const f32*>(NearestTexel(t, Ld(a, i), lim, 16))));
}
void VxShaderOpTexRect1_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  const __m128 lim = NearestLimit(t);
  VX_UNROLL for (int i = 0; i < 8; ++i) {
    f32 v;
    std::memcpy(&v, NearestTexel(t, Ld(a, i), lim, 4), 4);
    d[4 * i] = v;
  }
}

void VxShaderOpTex1D_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  for (int h = 0; h < 2; ++h) {
    alignas(16) i32 idx[4];
    alignas(16) f32 fr[4];
    LinearAxis(G4(a + 16 * h), t->width[0], t->linearClampW[0], idx, fr);
    VX_UNROLL for (int j = 0; j < 4; ++j) {
      const f32* p = reinterpret_cast<const f32*>(t->data + 16u * static_cast<u32>(idx[j]));
      St(d, 4 * h + j, Lerp4(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_set1_ps(fr[j])));
    }
  }
}

void VxShaderOpTex2D_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  const u32 shift = static_cast<u32>(t->rowPitch[0]) & 31;
  for (int h = 0; h < 2; ++h) {
    alignas(16) i32 idx[4];
    alignas(16) f32 fr[4];
    alignas(16) i32 row[4];
    LinearAxis(G4(a + 16 * h), t->width[0], t->linearClampW[0], idx, fr);
    _mm_store_si128(reinterpret_cast<__m128i*>(row),
                    _mm_cvttps_epi32(_mm_mul_ps(G4(a + 16 * h + 1), _mm_set1_ps(t->height[0]))));
    VX_UNROLL for (int j = 0; j < 4; ++j) {
      const u32 off = (static_cast<u32>(row[j]) << shift) + 16u * static_cast<u32>(idx[j]);
      const f32* p = reinterpret_cast<const f32*>(t->data + off);
      St(d, 4 * h + j, Lerp4(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_set1_ps(fr[j])));
    }
  }
}

void VxShaderOpTex3D_SSE(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
  VX_UNROLL for (int i = 0; i < 8; ++i) St(d, i, Sample3D(t, Ld(a, i)));
}

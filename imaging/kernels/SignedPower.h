#pragma once
// Signed power row kernels of the fast frame buffer: every float sample x
// becomes sign(x) * |x|^p[c], c = sample index modulo 4 (slot 0 of the
// parameter area holds the four exponents at their channels' memory
// positions). Plain declarations only: the instruction-set units include
// this header.
//
// Kernel convention: kernel(out, in, count, params), count = 16-byte units
// (one four-float pixel each), a positive multiple of the granule; out may
// equal in. All builds use unaligned loads and stores.
//
// The power is a fixed rational approximation of log2 and exp2, per sample:
//   a = max(|x|, 2^-126) (maxps order: a NaN magnitude gives 2^-126)
//   e = exponent of a - 127, m = mantissa of a in [1, 2)
//   w = 2 (m - 1) rcp(m + 1), y = w^2
//   N = (a2 y + a1) y + a0, D = (b2 y + b1) y + b0
//   L = (e + log2e w) + log2e ((w y) (N rcp(D)))        ~ log2(a)
//   t = min(max(L p, -127.49999), 127.49999) (maxps order: NaN gives the low end)
//   n = trunc(t + 0.5), minus 1 when t + 0.5 <= 0; f = t - n
//   g = f^2, P = ((c2 g + c1) g + c0) f, Q = d1 g + d0
//   r = 1 + (2 P) rcp(Q - P)                              ~ 2^f
//   out = r * (2^n with the sign of x), 2^n built from n + 127 in the
//   exponent field (0 when n = -127)
// rcp() is the processor's approximate reciprocal (rcpps, about 12 bits;
// rcp14 in the AVX-512 build), so results depend on the processor maker.
// The fused builds evaluate N, D, L, P and Q with fused multiply-adds:
//   N = fma(fma(a2, y, a1), y, a0), L = fma(log2e, (w y) (N rcp(D)), fma(log2e, w, e)),
//   P = fma(fma(c2, g, c1), g, c0) f, Q = fma(d1, g, d0), r = fma(2 P, rcp(Q - P), 1).
// Results saturate near 2^127.5; x = 0 with p >= 2 gives exactly +-0.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// Scalar twins, on this processor bit-identical to the builds they follow:
// _Ref to SSE2 and AVX (separate roundings), Fused_Ref to AVX2 (with FMA).
// Their reciprocal is rcpss, the scalar form of the builds' rcpps.
void VxPowF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxPowF32Fused_Ref(void* out, const void* in, u32 count, const void* params);

// Granules: SSE2 1, AVX and AVX2 2, AVX-512 4.
void VxPowF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxPowF32_AVX(void* out, const void* in, u32 count, const void* params);
void VxPowF32_AVX2(void* out, const void* in, u32 count, const void* params);    // AVX2 + FMA
void VxPowF32_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512F + DQ, rcp14, in SignedPower_AVX512BW.cpp

// Selection, a pure function of a feature set: AVX-512DQ, AVX2 with FMA,
// AVX, else SSE2. No FMA4 build is written, so its entry is skipped.
PFVxOpKernel SelectPowF32(const CVxCPUInfo& cpu);

VX_NAMESPACE_END

#pragma once
// Forced first into an AVX-512 build's source when it is compiled for the
// SIMDe check: the compiler's own intrinsic header is read first (so the
// source's include of it changes nothing), then SIMDe's native aliases turn
// every AVX-512 name the source uses into SIMDe's implementation, built
// from the AVX2, FMA and F16C instructions the unit is compiled for, and
// VxSimdeSupplement.h adds the few this SIMDe lacks. Where neither has a
// name, the source does not compile and its builds stay out of the check.
#include <immintrin.h>
// Compilers spell some intrinsics that take an immediate as macros (GCC
// without optimisation, clang always). Here they could not compile anyway
// (no AVX-512 flags), and they would hide whether SIMDe defines the name,
// which is how the supplement decides.
#undef _mm512_cvtps_ph
#undef _mm512_mask_i32gather_epi32
#undef _mm512_maskz_permute_ps
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

// SIMDe's 512-bit fused multiply-adds are the native 256-bit ones on each
// half; without them it rounds the product and the sum separately, and the
// fused builds would no longer match their twins.
#if !defined(SIMDE_X86_FMA_NATIVE) || !SIMDE_NATURAL_VECTOR_SIZE_LE(256)
#error "the SIMDe check needs native FMA over 256-bit vectors (-mavx2 -mfma)"
#endif

#include "VxSimdeSupplement.h"

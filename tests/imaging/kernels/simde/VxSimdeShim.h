#pragma once
// Forced first into an AVX-512 build's source when it is compiled for the
// SIMDe check: the compiler's own intrinsic header is read first (so the
// source's include of it changes nothing), then SIMDe's native aliases turn
// every AVX-512 name the source uses into SIMDe's implementation, built
// from the AVX2, FMA and F16C instructions the unit is compiled for.
// Nothing here computes: where SIMDe lacks a name, the source does not
// compile and its builds stay out of the check.
#include <immintrin.h>
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

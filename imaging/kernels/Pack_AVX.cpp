// AVX builds of the 10-bit word packing: the 128-bit algorithms with VEX
// encodings and the shuffle gather.
#include <immintrin.h>

#include "imaging/kernels/Pack.h"

#define VX_PACK_BUILD(name) name##_AVX
#define VX_PACK_SHUFFLE
#include "imaging/kernels/PackWords.inc"
#undef VX_PACK_SHUFFLE
#undef VX_PACK_BUILD

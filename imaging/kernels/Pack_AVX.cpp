// AVX builds of the 10-bit word packing: the 128-bit forms in VEX encoding
// (three-operand, no register copies), the three-sample one with shuffles.
#include <immintrin.h>

#include "imaging/kernels/Pack.h"

#define VX_PACK_BUILD(name) name##_AVX
#define VX_PACK_SHUFFLE
#define VX_PACK_FOUR
#include "imaging/kernels/PackWords.inc"
#undef VX_PACK_FOUR
#undef VX_PACK_SHUFFLE
#undef VX_PACK_BUILD

// AVX2 builds of the masked 8-bit blends (eight pixels per step, the scale
// block repeated for the upper four), of the over composite, plain (eight
// pixels a step, a last four in 128 bits) and doubled (four source pixels a
// step), and of the colour row blend.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Bgra8Composite.h"
#include "imaging/kernels/Bgra8CompositeColour.inc"
#include "imaging/kernels/Bgra8CompositeMasked.inc"
#include "imaging/kernels/Bgra8CompositeOver.inc"

VX_NAMESPACE_BEGIN

VX_OVER_BGRA8_BUILDS(_AVX2, L256, L128Shuffle)

VX_COLOUR_BGRA8_BUILDS(_AVX2, L256)

VX_MASKED_BGRA8_BUILDS(_AVX2, MaskedInt256)

VX_NAMESPACE_END

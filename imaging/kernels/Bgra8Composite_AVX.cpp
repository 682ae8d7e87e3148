// AVX (128-bit, VEX-encoded) build of the masked lerp to white, integer weight.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/kernels/Bgra8Composite.h"
#include "imaging/kernels/Bgra8CompositeMasked.inc"

void VxLerpMaskedToWhiteBGRA8_AVX(u8* dst, const u8* coverage, u32 count, const f32* scale) {
  MaskedInt128<1>(dst, coverage, count, scale, nullptr);
}

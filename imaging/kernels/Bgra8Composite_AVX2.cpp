// AVX2 builds of the masked 8-bit blends: eight pixels per step, the scale
// block repeated for the upper four.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/kernels/Bgra8Composite.h"
#include "imaging/kernels/Bgra8CompositeMasked.inc"

void VxMaskedBlendBGRA8_AVX2(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src) {
  MaskedInt256<2>(dst, coverage, count, scale, src);
}
void VxLerpMaskedBGRA8_AVX2(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src) {
  MaskedInt256<0>(dst, coverage, count, scale, src);
}
void VxLerpMaskedToWhiteBGRA8_AVX2(u8* dst, const u8* coverage, u32 count, const f32* scale) {
  MaskedInt256<1>(dst, coverage, count, scale, nullptr);
}

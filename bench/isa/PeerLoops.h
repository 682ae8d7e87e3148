#pragma once
// Hand-written AVX2 + FMA loops the shader pass benchmarks compare with.
// Callers check that the processor has AVX2 and FMA first.
#include <cstddef>

#include "imaging/foundation/VxTypes.h"

namespace vxbench {

// The CDL over two pixels a vector: slope, offset, power, saturation; alpha kept.
void CDLLoop(f32* d, const f32* s, size_t n, const f32* slope, const f32* offset, const f32* power, f32 sat);
// sgn(c) |c|^gamma per colour channel; alpha kept.
void GammaLoop(f32* d, const f32* s, size_t n, f32 gamma);
// d = s * gain over n floats (n a multiple of 8, both 32-byte aligned).
void GainLoopAVX2(f32* d, const f32* s, size_t n, f32 gain);

}  // namespace vxbench

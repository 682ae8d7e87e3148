#pragma once
// Tetrahedral interpolation in a cube of n^3 float RGBA texels (red
// fastest, then green, then blue), over rows of float RGBA pixels. The
// domain is the trilinear fetch's: v = sat(c * scale + offset) per colour
// channel, position p = v * n - 0.5 clamped to [0, n - 1], so a cube's
// corner texels are reached at v = 0.5 / n and 1 - 0.5 / n. Alpha passes
// through. NaN channels count as 0. Plain declarations, so the
// instruction-set units may include it.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

namespace Tintora {

// out and in may be the same row; cube holds n^3 texels, n >= 2.
using VxTetrahedralRowFn = void (*)(f32* out, const f32* in, u32 count, const f32* cube, u32 n, const f32* scale, const f32* offset);

// Every build gives the same bits: single precision, separate multiplies
// and adds in one order, no fused operations.
void VxTetrahedralRow_Scalar(f32* out, const f32* in, u32 count, const f32* cube, u32 n, const f32* scale, const f32* offset);
void VxTetrahedralRow_AVX2(f32* out, const f32* in, u32 count, const f32* cube, u32 n, const f32* scale, const f32* offset);

// The build for a processor: AVX2, else the scalar one.
VxTetrahedralRowFn VxSelectTetrahedralRow(const CVxCPUInfo& cpu);

// The same in double precision, for checks: rgb of one pixel.
void VxTetrahedralReference(f64 out[3], const f32 in[4], const f32* cube, u32 n, const f32* scale, const f32* offset);

}  // namespace Tintora

VX_NAMESPACE_END

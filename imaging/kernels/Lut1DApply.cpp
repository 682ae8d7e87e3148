// Scalar twins of the 1D and shaper kernels and the selection of builds.
#include "imaging/kernels/Lut1DApply.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

// Maps pixels through the 1D table in place, optionally followed by the cube, and selects a build
// by processor features, with SSE2 as the unconditional fallback.
VX_NAMESPACE_BEGIN

void VxLut1DLinear_Ref(f32* rgba, u64 count, const SVxLut1DParams& p) {
    const f32 last = f32(p.size - 1);
    const i32 lastIndex = i32(p.size) - 2;
    for (u64 k = 0; k < count; ++k) {
        f32* px = rgba + 4 * k;
        for (int c = 0; c < 3; ++c) {
            f32 t = (px[c] - p.min[c]) * p.scale[c];
            // NaN fails the comparison and becomes 0, so the integer conversion below stays
            // defined.
            t = t > 0.0f ? t : 0.0f;
            t = t < last ? t : last;
            i32 i = i32(t);
            // Keeps entry i + 1 inside the table: with size 5 and t = 4, i drops to 3 and f is 1.
            i = i < lastIndex ? i : lastIndex;
            const f32 f = t - f32(i);
            const f32 a = p.data[size_t(i) * 4 + c], b = p.data[size_t(i) * 4 + 4 + c];
            px[c] = (b - a) * f + a;
        }
    }
}

void VxLutShaperTrilinear_Ref(f32* rgba, u64 count, const SVxLutShaperParams& p) {
    for (u64 k = 0; k < count; ++k) {
        VxLut1DLinear_Ref(rgba + 4 * k, 1, p.shaper);
        VxLut3DTrilinear_Ref(rgba + 4 * k, 1, p.cube);
    }
}

PFVxLut1DKernel SelectLut1DLinear(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2)) return VxLut1DLinear_AVX2;
    return VxLut1DLinear_SSE2;
}

PFVxLutShaperKernel SelectLutShaperTrilinear(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2)) return VxLutShaperTrilinear_AVX2;
    return VxLutShaperTrilinear_SSE2;
}

VX_NAMESPACE_END

// Scalar twin of the trilinear cube kernels and the selection of builds.
#include "imaging/kernels/Lut3DApply.h"

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

// Maps RGBA pixels in place through a colour cube, one at a time. For each pixel, the first
// channel loop turns red, green and blue into the offset of a cell's first entry plus three
// fractions, and the second blends the cell's eight corners with them. The selector hands out only
// vector builds.
VX_NAMESPACE_BEGIN

namespace {

inline f32 Lerp(f32 a, f32 b, f32 w) { return (b - a) * w + a; }

}  // namespace

void VxLut3DTrilinear_Ref(f32* rgba, u64 count, const SVxLut3DParams& p) {
    const f32 last = f32(p.size - 1);
    const i32 lastIndex = i32(p.size) - 2;
    const i32 strides[3] = {4, p.greenStride, p.blueStride};
    for (u64 k = 0; k < count; ++k) {
        f32* px = rgba + 4 * k;
        f32 f[3];
        i64 offset = 0;
        for (int c = 0; c < 3; ++c) {
            f32 t = (px[c] - p.min[c]) * p.scale[c];
            t = t > 0.0f ? t : 0.0f;
            t = t < last ? t : last;
            i32 i = i32(t);
            // Capping at N - 2 keeps the next entry on each axis inside the table. With N = 33, an
            // input at the top gives t = 32, i = 31 and f = 1, so entry 32 gets the full weight.
            i = i < lastIndex ? i : lastIndex;
            f[c] = t - f32(i);
            offset += i64(i) * strides[c];
        }
        const f32* e = p.data + offset;
        const size_t gs = size_t(p.greenStride), bs = size_t(p.blueStride);
        f32 out[3];
        for (int c = 0; c < 3; ++c) {
            const f32 c00 = Lerp(e[c], e[bs + c], f[2]);
            const f32 c10 = Lerp(e[4 + c], e[4 + bs + c], f[2]);
            const f32 c01 = Lerp(e[gs + c], e[gs + bs + c], f[2]);
            const f32 c11 = Lerp(e[gs + 4 + c], e[gs + 4 + bs + c], f[2]);
            out[c] = Lerp(Lerp(c00, c10, f[0]), Lerp(c01, c11, f[0]), f[1]);
        }
        // Twelve bytes cover red, green and blue, so alpha stays as it was.
        std::memcpy(px, out, 12);
    }
}

PFVxLut3DKernel SelectLut3DTrilinear(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2)) return VxLut3DTrilinear_AVX2;
    return VxLut3DTrilinear_SSE2;
}

VX_NAMESPACE_END

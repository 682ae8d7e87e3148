// The tetrahedral LUT kernels: no CPU pass of theirs, so a kernel of our
// own with the trilinear passes' domain (and their 1D stage for the
// combined form), eight pixels a step where the processor has AVX2.
#include <cstring>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/cpudevice/detail/VxDeviceKernels.h"
#include "imaging/gpuengine/cpudevice/detail/VxDeviceLaunch.h"
#include "imaging/gpuengine/cpudevice/detail/VxFinalKernels.h"
#include "imaging/gpuengine/cpudevice/detail/VxTetrahedral.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

// The 1D stage of the combined pass, as the trilinear pass's 1D fetch: each
// channel of sat(c x scale + offset) read at its own position.
void ShaperRow(f32* row, u32 count, const f32* table, u32 n, const f32* scale, const f32* offset) {
    // The limit lies just below the last texel because the fetch also reads texel i + 1. With n =
    // 256 and v = 1, u is 255.5, limited to 254.99, so texels 254 and 255 are read.
    const f32 size = f32(n), lim = f32(n) - 1.01f;
    for (u32 x = 0; x < count; ++x) {
        f32* p = row + 4 * u64(x);
        for (u32 k = 0; k < 3; ++k) {
            f32 v = p[k] * scale[k] + offset[k];
            // A NaN fails this comparison and becomes 0, so the integer conversion below never
            // sees one.
            v = v > 0.0f ? v : 0.0f;
            v = v < 1.0f ? v : 1.0f;
            // Texel centres sit at half positions: with n = 256, v = 0.5 gives u = 127.5, halfway
            // between texels 127 and 128.
            f32 u = v * size - 0.5f;
            u = u > 0.0f ? u : 0.0f;
            u = u < lim ? u : lim;
            const i32 i = i32(u);
            const f32 f = u - f32(i);
            const f32 a = table[4 * u64(i) + k], b = table[4 * u64(i) + 4 + k];
            p[k] = a + (b - a) * f;
        }
    }
}

// Interpolation needs two texels along each edge, and the row function takes a single edge length,
// so the three sides must be equal.
bool CubeTexture(const KG::TextureView* t) {
    return t && t->data && t->width >= 2 && t->width == t->height && t->width == t->depth && t->width <= 256;
}

// The plain form finds its cube in the first extra texture. The combined form has the 1D table
// there and the cube in the second.
template <bool kShaper>
KG::Status RunTetrahedral(const KG::LaunchContext& c) {
    SVxDecodedLaunch d;
    if (const KG::Status s = VxDecodeLaunch(c, kShaper ? EVxDeviceRecord::TwoTexture : EVxDeviceRecord::ExtraTexture, d); s < 0) return s;
    const KG::TextureView* cubeTex = d.extra[kShaper ? 1 : 0];
    if (!CubeTexture(cubeTex)) return kVxDeviceTextureMismatch;
    const KG::TextureView* shaperTex = kShaper ? d.extra[0] : nullptr;
    if (kShaper && (!shaperTex || !shaperTex->data || shaperTex->width < 2 || shaperTex->height != 1 || shaperTex->depth > 1))
        return kVxDeviceTextureMismatch;
    // The table pointers below may point into these copies, so they have to live until VxRunRows
    // returns.
    SVxScratch cubeCopy, shaperCopy;
    const f32* cube = VxPackedTexels(*cubeTex, cubeCopy);
    const f32* shaper = kShaper ? VxPackedTexels(*shaperTex, shaperCopy) : nullptr;
    if (!cube || (kShaper && !shaper)) return kVxDeviceTextureMismatch;
    f32 scale[4] = {}, offset[4] = {};
    // Four floats of scale come first, then four of offset; a shorter block leaves both at zero.
    if (d.params && d.paramBytes >= 32) {
        std::memcpy(scale, d.params, 16);
        std::memcpy(offset, d.params + 4, 16);
    }
    const u32 n = cubeTex->width, w = d.out.width, h = d.out.height;
    // Chosen once for each launch, so all bands run the same row function.
    const VxTetrahedralRowFn row = VxSelectTetrahedralRow(VxDeviceKernelProcessor());
    static const f32 kOne[4] = {1.0f, 1.0f, 1.0f, 1.0f}, kZero[4] = {};
    auto band = [&](u32 y0, u32 y1) {
        std::vector<f32> pixels(size_t(w) * 4);
        for (u32 y = y0; y < y1; ++y) {
            d.src.ReadRow(y, pixels.data());
            if (kShaper) {
                ShaperRow(pixels.data(), w, shaper, shaperTex->width, scale, offset);
                // The scale and offset were already applied by the 1D stage, so the cube gets the
                // identity; passing them again would apply the domain twice. The row is converted
                // in place.
                row(pixels.data(), pixels.data(), w, cube, n, kOne, kZero);
            } else {
                row(pixels.data(), pixels.data(), w, cube, n, scale, offset);
            }
            d.out.WriteRow(y, pixels.data());
        }
    };
    return VxRunRows(c, h, w, band) ? KG::kSuccess : KG::kErrorKernelFailed;
}

}  // namespace

// The record kind registered for each form must be the one RunTetrahedral decodes, or arguments
// would be read from the wrong positions.
void VxRegisterTetrahedralKernels() {
    KG::RegisterLaunchKernel("COMPOP_LUT3D_TetrahedralInterpolation", "ShaderKernel_COMPOP_LUT3D_TetrahedralInterpolation",
                             VxDeviceRecordSignature(EVxDeviceRecord::ExtraTexture), &RunTetrahedral<false>, nullptr);
    KG::RegisterLaunchKernel("COMPOP_LUT1D3D_TetrahedralInterpolation", "ShaderKernel_COMPOP_LUT1D3D_TetrahedralInterpolation",
                             VxDeviceRecordSignature(EVxDeviceRecord::TwoTexture), &RunTetrahedral<true>, nullptr);
}

}  // namespace Tintora

VX_NAMESPACE_END

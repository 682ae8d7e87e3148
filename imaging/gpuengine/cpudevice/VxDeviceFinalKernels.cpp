// The final mix of a layer on the CPU device: the eight blends and the
// fade, through the row-mix kernels the CPU engine mixes its last pass with.
#include <cstring>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/cpudevice/detail/VxDeviceKernels.h"
#include "imaging/gpuengine/cpudevice/detail/VxDeviceLaunch.h"
#include "imaging/gpuengine/cpudevice/detail/VxFinalKernels.h"
#include "imaging/kernels/MixRowsFloat.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

// One blend variant. The two modes go to VxMixRowsFloat as they stand, while masked picks the
// record kind both at registration and in RunBlend, which keeps the signature and the decoding in
// step.
struct SBlend {
    const char* entry;
    u32 alphaMode, maskMode;
    bool masked;
};

const SBlend kBlends[] = {
    {"Mask_Blend_Normal_ANormal", 1, 1, true},   {"Mask_Blend_Normal_AInverted", 2, 1, true},
    {"Mask_Blend_Normal", 0, 1, true},           {"Mask_Blend_Inverted_ANormal", 1, 2, true},
    {"Mask_Blend_Inverted_AInverted", 2, 2, true}, {"Mask_Blend_Inverted", 0, 2, true},
    {"Blend_Normal", 1, 0, false},               {"Blend_Inverted", 2, 0, false},
};

// One function serves all the blends; the table row arrives as kernelData. Each row of the source
// is read as floats, mixed in place with the same row of the input, and written to the output.
KG::Status RunBlend(const KG::LaunchContext& c) {
    const auto* b = static_cast<const SBlend*>(c.kernelData);
    if (!b) return KG::kErrorInvalidKernel;
    SVxDecodedLaunch d;
    if (const KG::Status s = VxDecodeLaunch(c, b->masked ? EVxDeviceRecord::MaskBlend : EVxDeviceRecord::Blend, d); s < 0) return s;
    // The mask blends mix through their mask; there is none to read.
    if (b->masked && !d.mask) return kVxDeviceTextureMismatch;
    const u32 w = d.out.width, h = d.out.height;
    const f32 opacity = d.opacity;
    auto band = [&](u32 y0, u32 y1) {
        // The row buffers belong to the band, so bands share no scratch memory.
        std::vector<f32> result(size_t(w) * 4), input(size_t(w) * 4);
        for (u32 y = y0; y < y1; ++y) {
            d.src.ReadRow(y, result.data());
            d.input.ReadRow(y, input.data());
            // The mask is packed at w floats a row with no pitch, so row y starts at y x w. The
            // unmasked blends pass null.
            VxMixRowsFloat(b->alphaMode, b->maskMode, result.data(), input.data(), d.mask ? d.mask + u64(y) * w : nullptr, w, &opacity);
            d.out.WriteRow(y, result.data());
        }
    };
    return VxRunRows(c, h, w, band) ? KG::kSuccess : KG::kErrorKernelFailed;
}

// Here the extra texture holds the layer's result and the source holds the picture to fade back
// to.
KG::Status RunFade(const KG::LaunchContext& c) {
    SVxDecodedLaunch d;
    if (const KG::Status s = VxDecodeLaunch(c, EVxDeviceRecord::ExtraTexture, d); s < 0) return s;
    SVxDeviceFrame result;
    // The row buffers are sized from the output, and ReadRow writes as many pixels as its own
    // frame is wide, so a wider texture would overrun them.
    if (!d.extra[0] || !VxTextureFrame(*d.extra[0], result) || result.width != d.out.width || result.height != d.out.height)
        return kVxDeviceTextureMismatch;
    // With fewer than 16 bytes of parameters the four fractions stay 0.
    f32 p[4] = {};
    if (d.params && d.paramBytes >= 16) std::memcpy(p, d.params, 16);
    const u32 w = d.out.width, h = d.out.height;
    auto band = [&](u32 y0, u32 y1) {
        std::vector<f32> mixed(size_t(w) * 4), input(size_t(w) * 4);
        for (u32 y = y0; y < y1; ++y) {
            result.ReadRow(y, mixed.data());
            d.src.ReadRow(y, input.data());
            VxFadeRow(mixed.data(), input.data(), w, p);
            d.out.WriteRow(y, mixed.data());
        }
    };
    return VxRunRows(c, h, w, band) ? KG::kSuccess : KG::kErrorKernelFailed;
}

}  // namespace

// Mixes row towards in, with one fraction for each channel: 1 keeps row and 0 gives in. For row
// 0.8, in 0.4 and a fraction of 0.25 the result is (0.8 - 0.4) x 0.25 + 0.4 = 0.5.
void VxFadeRow(f32* row, const f32* in, u32 count, const f32 p[4]) {
    const bool grey = p[0] == p[1] && p[1] == p[2];
    if (grey) {
        // The colour as the engines mix their last pass; alpha below.
        VxMixRowsFloat(0, 0, row, in, nullptr, count, &p[0]);
    }
    for (u32 x = 0; x < count; ++x) {
        f32* o = row + 4 * u64(x);
        const f32* s = in + 4 * u64(x);
        if (!grey)
            for (u32 k = 0; k < 3; ++k) o[k] = (o[k] - s[k]) * p[k] + s[k];
        // At a fraction of 1 the alpha is left untouched, as subtracting and adding back could
        // round it.
        if (p[3] != 1.0f) o[3] = (o[3] - s[3]) * p[3] + s[3];
    }
}

void VxRegisterFinalKernels() {
    // The loop variable must stay a reference: its address is registered as kernelData, and
    // RunBlend reads it at launch, so it has to point into the static table.
    for (const SBlend& b : kBlends)
        KG::RegisterLaunchKernel("ShadingMask", b.entry, VxDeviceRecordSignature(b.masked ? EVxDeviceRecord::MaskBlend : EVxDeviceRecord::Blend),
                                 &RunBlend, &b);
    KG::RegisterLaunchKernel("COMPOP_FADE", "ShaderKernel_COMPOP_FADE", VxDeviceRecordSignature(EVxDeviceRecord::ExtraTexture), &RunFade,
                             nullptr);
}

}  // namespace Tintora

VX_NAMESPACE_END

// Builders of the resample, blend and 2:1 / 1:2 recipes.
#include "imaging/framebuffer/fast/detail/VxResizeBuilders.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Resize.h"

// Builds recipes that change a row's width or blend two rows. Sample type and planar layout first
// become a resize format, which together with the processor picks the kernel. Weights and
// positions are then written to the slots in the form that kernel reads.
VX_NAMESPACE_BEGIN

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

bool ValidType(u32 t) { return t >= 1 && t <= kVxSampleTypeLast; }

}  // namespace

u32 ResizeFormatOf(u32 type, bool planar) {
    if (type == kVxSampleU8) return planar ? eVxResize8 : eVxResize8x4;
    if (type == kVxSampleF32) return planar ? eVxResizeF32 : eVxResizeF32x4;
    // Half float falls in here with the 16-bit integers. That suits nearest-neighbour picking,
    // which moves samples unchanged, while the interpolating builders refuse half float.
    return planar ? eVxResize16 : eVxResize16x4;
}

Recipe* poMakeResampleOp(u32 type, bool planar, u32 filter, u32 start, u32 step, u32 limit, bool overRead, const CVxCPUInfo& cpu) {
    if (!ValidType(type)) return nullptr;
    const bool linear = filter == 4 || filter == 5;
    if (linear && type == kVxSampleF16) return nullptr;
    const u32 format = ResizeFormatOf(type, planar);
    // Chosen before the parameters because ResampleLayoutOf needs the kernel. overRead matters for
    // the linear filters, 4 and 5, only.
    const PFVxOpKernel k = linear ? SelectResampleLinear(format, overRead, cpu) : SelectResampleNearest(format, cpu);
    const u32 units = type == kVxSampleF32 ? 8 : 4;
    Recipe* r = Recipe::Create(k, units, units, Recipe::kKindDestinationWidth);
    if (!r) return nullptr;
    alignas(16) u8 block[128];
    VxResampleParams(ResampleLayoutOf(k, linear), start, step, limit, block);
    // The 128-byte block is handed over as eight 16-byte slots.
    for (u32 s = 0; s < 8; ++s) r->SetParamBytes(s, block + 16 * s);
    return r;
}

Recipe* poMakeBlendOp(u32 type, u16 w, const CVxCPUInfo& cpu) {
    if (!ValidType(type) || type == kVxSampleF16) return nullptr;
    const u32 bytes = type == kVxSampleU8 ? 1 : type == kVxSampleF32 ? 4 : 2;
    const u32 units = bytes == 4 ? 8 : 4;
    Recipe* r = Recipe::Create(SelectBlendRows(bytes, w, cpu), units, units, Recipe::kKindNormal);
    if (!r) return nullptr;
    // The exact half and three-quarter forms of the integer kernels take no weight.
    const bool exact = w == 32767 || w == 49151;
    // The 8-bit kernel takes the top byte of the weight: 16384 becomes 64.
    if (bytes == 1 && !exact) r->SetParamU16(0, u16(w >> 8));
    if (bytes == 2 && !exact) r->SetParamU32(0, w);
    // The factor is about 1/65535, so 16384 gives roughly 0.25. 32767 and 49151 are set to exactly
    // 0.5 and 0.75, since the product would fall just short of them.
    if (bytes == 4) r->SetParamFloat(0, w == 32767 ? 0.5f : w == 49151 ? 0.75f : f32(w) * 1.5259022e-5f);
    return r;
}

Recipe* poMakeHalveDoubleOp(u32 type, bool planar, bool enlarge, u32 width, const CVxCPUInfo& cpu) {
    if (!ValidType(type) || type == kVxSampleF16) return nullptr;
    const u32 format = ResizeFormatOf(type, planar);
    // Floats double both unit counts: halving is 4/2 or 8/4, doubling 2/4 or 4/8.
    const u32 f = type == kVxSampleF32 ? 2 : 1;
    Recipe* r = enlarge ? Recipe::Create(SelectDoubleWidth(format, cpu), 2 * f, 4 * f, Recipe::kKindDestinationWidth)
                        : Recipe::Create(SelectHalveWidth(format, cpu), 4 * f, 2 * f, Recipe::kKindDestinationWidth);
    // Slot 0 holds the last index of the width; a width of 0 stays 0 instead of wrapping to
    // 4294967295.
    if (r && enlarge) r->SetParamU32(0, width ? width - 1 : 0);
    return r;
}

VX_NAMESPACE_END

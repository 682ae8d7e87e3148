// Debayering of one-channel mosaics held in fast frame buffers: the full
// method through the shader machine's passes, the quick one from 2 x 2 quads.
#include <cstring>
#include <memory>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/detail/VxPassRunner.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/kernels/Planes.h"
#include "imaging/script/VxScriptParser.h"
#include "imaging/storage/VxPropertyList.h"
#include "imaging/storage/VxValue.h"

// Turns a one-channel mosaic into an RGB image. Debayer works on a clone and swaps the result in
// at the end, so a failed step costs the caller nothing. After optional white balance gains on the
// raw samples, the quick path packs each 2 x 2 quad into one pixel, while the full path picks pass
// names from the pattern and the target size and hands them to the pass runner. A mosaic without a
// usable pattern is just converted to float RGBA.
VX_NAMESPACE_BEGIN

namespace {

constexpr u32 kLayoutRGBA = 1, kOrderRGBA = 1, kLayoutPlanarRGB = 6, kOrderPlanarRGB = 25;
constexpr u32 kMaxHalfExtent = 1048574;

bool IsMosaicLayout(u32 layout) { return layout == 13 || layout == 15; }

// The un-mirrored image: the passes then see the image's own pattern.
bool Unmirror(CVxFastFrameBuffer& b) { return !b.m_bMirrored || b.Mirror(0, 3); }

// Un-mirrors src in place, so callers must pass a buffer they may change; dst and src may be the
// same one. False without a runner.
bool Run(CVxFastFrameBuffer& dst, CVxFastFrameBuffer& src, const CVxString* names, u32 count, CVxScriptParser* interp) {
    IVxPassRunner* runner = VxGetPassRunner();
    return runner && Unmirror(src) && runner->RunPasses(&dst, &src, names, count, interp);
}

// gain4 per pattern: top-left, top-right, bottom-left, bottom-right site.
bool ApplyWhiteBalance(CVxFastFrameBuffer& b, u32 pattern, const CVxPropertyList* properties) {
    f64 g[4];
    // Properties without a white balance count as success and leave the samples alone.
    if (!VxReadBayerWhiteBalance(properties, g)) return true;
    const f64 r = g[0], g1 = g[1], g2 = g[2], bl = g[3];
    // Indexed by pattern, so it must be at most 4. Pattern 1 (GBRG) gives top-left g1, top-right
    // blue, bottom-left red, bottom-right g2.
    const f64 cell[5][4] = {{r, g1, g2, bl}, {g1, bl, r, g2}, {bl, g1, g2, r}, {r, g1, g2, bl}, {g1, r, bl, g2}};
    CVxScriptParser interp;
    static const char* const kGain[4] = {"gain4.x", "gain4.y", "gain4.z", "gain4.w"};
    for (int k = 0; k < 4; ++k) interp.SetVariable(kGain[k], nullptr, cell[pattern][k]);
    const CVxString pass("RAWGain");
    return Run(b, b, &pass, 1, &interp);
}

// One RGB pixel per 2 x 2 quad into a planar half-size buffer.
bool QuickDebayer(CVxFastFrameBuffer& b, u32 pattern, u8 planarOutput, u8 halfSize) {
    const u32 t = b.m_uSampleType;
    // Only these three types are reduced to 8 bits; types 5 to 12 go on as two-byte samples.
    if ((t == kVxSampleF32 || t == kVxSampleF16 || t == kVxSampleU16) && !b.ConvertSampleType(kVxSampleU8)) return false;
    // An odd last column or row is dropped: 101 x 75 gives 50 x 37.
    const u32 hw = b.m_uWidth / 2, hh = b.m_uHeight / 2;
    if (hw < 1 || hh < 1 || hw > kMaxHalfExtent || hh > kMaxHalfExtent) return false;
    auto half = std::make_unique<CVxFastFrameBuffer>();
    if (!half->Describe(hw, hh, true, b.m_uSampleType, kLayoutPlanarRGB, kOrderPlanarRGB, b.m_bBottomUp, b.m_bMirrored)) return false;
    if (u64(half->m_uPlaneBytes) * 3 > (u64(32) << 30)) return false;
    for (u32 k = 0; k < 3; ++k)
        if (!half->AllocatePlane(k, 1u << k, false)) return false;
    // The pattern of the stored rows.
    u32 p = pattern;
    // Reversed columns exchange 1 with 2 and 3 with 4: for p = 1, 1 - 1 + 2 = 2. The flag can
    // still be set here, since only the gain pass un-mirrors.
    if (b.m_bMirrored) p = p - 1 + 2 * (p % 2);
    // Reversed rows exchange 1 with 3 and 2 with 4: for p = 4, 5 % 4 + 1 = 2.
    if (b.m_bBottomUp) p = (p + 1) % 4 + 1;
    // Patterns 1 and 4 start with green. Swapping their rows puts red or blue first, so one kernel
    // serves all four; blueFirst then exchanges output planes 0 and 2.
    const bool swapRows = p == 1 || p == 4;
    const bool blueFirst = p == 2 || p == 4;
    const u32 sampleBytes = CVxFastFrameBuffer::BytesPerSample(b.m_uSampleType);
    const PFVxOpKernel quad = SelectBayerQuadToPlanes(sampleBytes, CVxCPUInfo::Get());
    // Counted in 16-byte units of a source row, rounded up but kept within the stride: hw = 100 at
    // one byte gives 215 / 16 = 13.
    const u32 count = std::min(b.m_uStride / 16, (2 * hw * sampleBytes + 15) / 16);
    const u8* src = b.PlaneData(0);
    u8* planes[3] = {half->PlaneData(0), half->PlaneData(1), half->PlaneData(2)};
    for (u32 r = 0; r < hh; ++r) {
        const u8* rowA = src + u64(b.m_uStride) * (2 * r);
        const u8* rowB = rowA + b.m_uStride;
        const u8* in[2] = {swapRows ? rowB : rowA, swapRows ? rowA : rowB};
        u8* out[3] = {planes[blueFirst ? 2 : 0] + u64(half->m_uStride) * r, planes[1] + u64(half->m_uStride) * r,
                      planes[blueFirst ? 0 : 2] + u64(half->m_uStride) * r};
        quad(out, in, count, nullptr);
    }
    if (!planarOutput && !half->SetPlanar(false)) return false;
    // Filter code 2 takes the exact 1:2 step; an odd original size still ends at the full width
    // and height.
    if (!halfSize && !half->Resize(b.m_uWidth, b.m_uHeight, 2, 2, false)) return false;
    b.Swap(*half);
    return true;
}

// The smaller the target, the cheaper the pass, and both axes must be small enough. For a 6000 x
// 4000 mosaic, 2000 x 1333 gives LQ (5000 < 6000, 3332 < 4000), 3000 x 2000 gives SQ, and 5000 x
// 3333 gives HQ without the artifact remover.
const char* Quality(const SVxDebayerRequest* request, u32 w, u32 h, bool& artifacts) {
    artifacts = true;
    if (!request) return "HQ";
    u32 tw = 0, th = 0;
    request->resample.GetTargetSize(w, h, tw, th);
    auto below = [](u32 t, f32 f, u32 v) { return static_cast<u32>(static_cast<f32>(t) * f) < v; };
    artifacts = false;
    if (below(tw, 2.5f, w) && below(th, 2.5f, h)) return "LQ";
    if (below(tw, 1.5f, w) && below(th, 1.5f, h)) return "SQ";
    if (below(tw, 1.1f, w) && below(th, 1.1f, h)) return "HQ";
    artifacts = true;
    return "HQ";
}

}  // namespace

bool CVxFastFrameBuffer::SetBayerPattern(u32 pattern) {
    if (!IsMosaicLayout(m_uLayout)) return false;
    m_uMosaicPattern = pattern;
    return true;
}

bool CVxFastFrameBuffer::Debayer(const SVxDebayerRequest* request, const CVxPropertyList* properties, u8 planarOutput, u8 halfSize,
                                 u8 skipArtifactRemover) {
    if (!IsMosaicLayout(m_uLayout) || !PlanesHoldDescription()) return false;
    // Every step works on a copy: a failure leaves this buffer as it was.
    std::unique_ptr<CVxFastFrameBuffer> work(Clone(1));
    if (!work || !work->PlanesHoldDescription()) return false;
    // Keeps the table lookups below in range.
    const u32 p = m_uMosaicPattern <= 4 ? m_uMosaicPattern : 0;
    // This path ignores the request, the gains and the planar and half-size options.
    if (p == 0) {
        if (!work->ConvertLayout(kVxSampleF32, kLayoutRGBA, kOrderRGBA, false)) return false;
        Swap(*work);
        return true;
    }
    bool artifacts = true;
    const bool quick = request && request->mode == 0;
    const char* quality = quick ? "" : Quality(request, m_uWidth, m_uHeight, artifacts);
    if (properties && !ApplyWhiteBalance(*work, p, properties)) return false;
    if (quick) {
        if (!QuickDebayer(*work, p, planarOutput, halfSize)) return false;
        Swap(*work);
        return true;
    }
    // The first name follows whether the top-left site is green (patterns 1 and 4), the second
    // whether the top row holds blue (1 and 2) or red. Row 0 only fills the index.
    static const char* const kHQ[5][2] = {{"HQDeBayerGC", "HQDeBayerRB"},
                                          {"HQDeBayerGC", "HQDeBayerBR"},
                                          {"HQDeBayerCG", "HQDeBayerBR"},
                                          {"HQDeBayerCG", "HQDeBayerRB"},
                                          {"HQDeBayerGC", "HQDeBayerRB"}};
    CVxString names[2];
    if (std::strcmp(quality, "HQ") == 0) {
        names[0] = kHQ[p][0];
        names[1] = kHQ[p][1];
    } else {
        names[0] = CVxString(quality) + "DeBayer" + VxMosaicPatternName(p);
    }
    // Replaces whatever was chosen above by a single pass; the artifact remover may still follow.
    if (VxDeBayerAlgorithm() == 0) {
        names[0] = "DeBayerNONE";
        names[1].Clear();
    }
    auto rgb = std::make_unique<CVxFastFrameBuffer>();
    if (!Run(*rgb, *work, names, names[1].IsEmpty() ? 1 : 2, nullptr)) return false;
    if (artifacts && !skipArtifactRemover) {
        const CVxString remover[2] = {CVxString("ArtifactRemoverPass1"), CVxString("ArtifactRemoverPass2")};
        if (!Run(*rgb, *rgb, remover, 2, nullptr)) return false;
    }
    // The members still describe the mosaic here, because the swap comes last.
    if (halfSize && !rgb->Resize(m_uWidth / 2, m_uHeight / 2, 2, 2, false)) return false;
    if (planarOutput && !rgb->SetPlanar(true)) return false;
    Swap(*rgb);
    return true;
}

VX_NAMESPACE_END

// Demosaicking and LogC encoding of complex frame buffers through the CPU
// shader machine's passes.
#include <cstring>
#include <memory>

#include "imaging/framebuffer/VxCropResample.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/detail/VxPassRunner.h"
#include "imaging/script/VxScriptParser.h"
#include "imaging/storage/VxPropertyList.h"

// Turns a mosaic frame into a 32-bit float RGBA frame by naming shader passes and handing them to
// the pass runner, and encodes linear pixels as LogC the same way. DeBayer picks a quality from
// the planned shrink, derives the pass names from it, optionally runs a white-balance pass first,
// and finishes with the LogC step if the source still awaits it. DeBayerInPlace swaps that result
// into the frame. The mosaic and LogC flags decide whether there is work, so they change only
// along with the pixels.
VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

// The passes of a pattern at a quality; second empty for one pass.
void ChoosePasses(u32 pattern, const char* quality, CVxString& first, CVxString& second) {
    // Pattern must be 0 to 4, as it indexes the table below. Pattern 0 keeps this plain name
    // whatever the quality; pattern 2 at "HQ" becomes HQDeBayerCG followed by HQDeBayerBR.
    first = CVxString("DeBayer") + VxMosaicPatternName(pattern);
    second.Clear();
    if (pattern != 0) {
        if (std::strcmp(quality, "HQ") == 0) {
            static const char* const kHQ[5][2] = {{"DeBayerNONE", ""},
                                                  {"HQDeBayerGC", "HQDeBayerBR"},
                                                  {"HQDeBayerCG", "HQDeBayerBR"},
                                                  {"HQDeBayerCG", "HQDeBayerRB"},
                                                  {"HQDeBayerGC", "HQDeBayerRB"}};
            first = kHQ[pattern][0];
            second = kHQ[pattern][1];
        } else {
            first = CVxString(quality) + first;
        }
        // Tested last so that it overrides the quality choice.
        if (VxDeBayerAlgorithm() == 0) {
            first = "DeBayerNONE";
            second.Clear();
        }
    }
}

// "LQ" and "SQ" when the picture will shrink by more than 2.5 or 1.5 times
// on both axes, else "HQ".
const char* ChooseQuality(const SVxResampleDefinition* resample, u32 w, u32 h) {
    if (!resample) return "HQ";
    u32 tw = 0, th = 0;
    resample->GetTargetSize(w, h, tw, th);
    auto scaled = [](u32 v, f32 f) { return static_cast<u32>(static_cast<f32>(v) * f); };
    // A 4000 x 2000 frame bound for 1500 x 750 exceeds 3750 x 1875 and gets "LQ"; bound for 1600 x
    // 800 it only equals 4000 x 2000 and falls through to "SQ".
    if (w > scaled(tw, 2.5f) && h > scaled(th, 2.5f)) return "LQ";
    if (w > scaled(tw, 1.5f) && h > scaled(th, 1.5f)) return "SQ";
    return "HQ";
}

}  // namespace

// Returns a new frame the caller must delete, or null if there is no mosaic, runner or row table,
// or when an allocation or pass fails.
CVxComplexFrameBuffer* CVxComplexFrameBuffer::DeBayer(const SVxResampleDefinition* resample, const CVxPropertyList* settings) const {
    IVxPassRunner* runner = VxGetPassRunner();
    if (!m_bMosaic || !runner || !m_ppRows) return nullptr;
    // Unknown patterns become 0, which keeps the table lookups in range.
    const u32 pattern = m_uMosaicPattern <= 4 ? m_uMosaicPattern : 0;
    const char* quality = ChooseQuality(resample, m_uWidth, m_uHeight);
    CVxString names[2];
    ChoosePasses(pattern, quality, names[0], names[1]);
    const u32 count = names[1].IsEmpty() ? 1 : 2;

    // Rows take 16 bytes per pixel, rounded up to 128: a width of 1001 needs 16016 and gets 16128.
    const SVxFrameBufferFormat out(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float, kOrderRGB, 0, 1, 0,
                                   (m_uWidth * 16 + 127) & ~127u);
    std::unique_ptr<CVxComplexFrameBuffer> output(new CVxComplexFrameBuffer());
    if (!output->Allocate(m_uWidth, m_uHeight, out, nullptr)) return nullptr;
    auto* self = const_cast<CVxComplexFrameBuffer*>(this);

    f64 gains[4];
    if (settings && pattern != 0 && VxReadBayerWhiteBalance(settings, gains)) {
        // The runner shows the passes the image's top row first whatever
        // the storage direction, so the cell is named in image order.
        const f64 r = gains[0], g1 = gains[1], g2 = gains[2], b = gains[3];
        // Indexed by pattern; row 0 just keeps the numbering, since pattern 0 never gets here.
        const f64 cell[5][4] = {{r, g1, g2, b}, {g1, b, r, g2}, {b, g1, g2, r}, {r, g1, g2, b}, {g1, r, b, g2}};
        CVxScriptParser interp;
        static const char* const kGain[4] = {"gain4.x", "gain4.y", "gain4.z", "gain4.w"};
        for (int k = 0; k < 4; ++k) interp.SetVariable(kGain[k], nullptr, cell[pattern][k]);
        std::unique_ptr<CVxComplexFrameBuffer> balanced(new CVxComplexFrameBuffer());
        // Same format as the source, so the demosaicking passes can read it in the source's place.
        if (!balanced->Allocate(m_uWidth, m_uHeight, m_Format, nullptr)) return nullptr;
        const CVxString gainPass("RAWGain");
        if (!runner->RunPasses(balanced.get(), self, &gainPass, 1, &interp)) return nullptr;
        if (!runner->RunPasses(output.get(), balanced.get(), names, count, nullptr)) return nullptr;
    } else if (!runner->RunPasses(output.get(), self, names, count, nullptr)) {
        return nullptr;
    }

    output->CopyAttributes(*this, false);
    // Reset after CopyAttributes, so that nothing carried over from the source marks the result as
    // mosaic.
    output->m_bMosaic = false;
    output->m_uMosaicPattern = 0;
    output->m_bLogCPending = false;
    output->GetPipelinePath().AppendText(CVxString("CPU deBayer (") + quality + ")");
    if (m_bLogCPending) {
        const CVxValue* pre = GetProperties().FindValue("Src.Alexa.PreGain");
        const bool preGain = pre && pre->GetDouble(1.0) != 1.0;
        // EncodeAlexaLogC returns at once unless this flag is set. If the encoding fails, the
        // frame is still returned with the flag on.
        output->m_bLogCPending = true;
        output->EncodeAlexaLogC(preGain, false);
    }
    return output.release();
}

bool CVxComplexFrameBuffer::DeBayerInPlace(const SVxResampleDefinition* resample, const CVxPropertyList* settings) {
    if (!m_bMosaic) return true;
    std::unique_ptr<CVxComplexFrameBuffer> result(DeBayer(resample, settings));
    if (!result) return false;
    // The old mosaic pixels move into result and are freed with it.
    Swap(*result);
    return true;
}

// Runs in place; true also when nothing was pending.
bool CVxComplexFrameBuffer::EncodeAlexaLogC(bool preGain, bool withAlpha) {
    if (!m_bLogCPending) return true;
    IVxPassRunner* runner = VxGetPassRunner();
    if (!runner || !m_ppRows) return false;
    const CVxPropertyList& props = GetProperties();
    f64 ei = 400.0;
    u32 cct = 4300;
    bool haveEI = false, haveCCT = false;
    const CVxValue* custom = props.FindValue("Asset.Alexa.UseCustomSettings");
    // Custom values count only when switched on, and each falls back separately: a custom ISO
    // without a custom CCT is combined with the source's CCT. With neither present, 400 and 4300
    // remain.
    if (custom && custom->GetBool(false)) {
        if (const CVxValue* v = props.FindValue("Asset.Alexa.ISO")) ei = v->GetDouble(ei), haveEI = true;
        if (props.Has("Asset.Alexa.CCT")) cct = props.GetUInt("Asset.Alexa.CCT"), haveCCT = true;
    }
    if (!haveEI)
        if (const CVxValue* v = props.FindValue("Src.Alexa.ISO")) ei = v->GetDouble(ei);
    if (!haveCCT && props.Has("Src.Alexa.CCT")) cct = props.GetUInt("Src.Alexa.CCT");
    CVxScriptParser interp;
    runner->SetAlexaLogCUniforms(interp, ei, cct, withAlpha, preGain);
    const CVxString program(withAlpha ? "AlexaLogC.RGBA" : "AlexaLogC.RGB");
    if (!runner->RunPasses(this, this, &program, 1, &interp)) return false;
    // Cleared only after the pass succeeded, so a failed call can be repeated.
    m_bLogCPending = false;
    GetPipelinePath().AppendText("Alexa LinearToLog");
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END

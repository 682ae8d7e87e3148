/*
 * Picks the converter parameters for an effect's render colour space and writes the values that
 * depend on colour space into the effect's script. Luma weights go in first, because the tint is
 * then normalised with them; the linear values of signal 0 and 1 follow, and the wheel values are
 * scaled last. Converter parameters of the kind the first function obtains are the input of the
 * second. Tracing goes through three shared sites that remember the host's answer.
 */
#include "imaging/markup/detail/VxEffectColorSpace.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <sstream>

#include "imaging/foundation/VxExport.h"
#include "imaging/markup/detail/VxDebugNumber.h"
#include "imaging/markup/detail/VxLookupShaping.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/huemill/HmlColorConverter.h"
#include "platform/moxcore/MoxTrace.h"
#include "platform/strandbase/SbColorSpaceUtils.h"

VX_NAMESPACE_BEGIN

namespace {

// One cached "is tracing on" answer per site, asked again only when the
// host's trace levels changed.
class CTraceSite {
public:
    bool Enabled() {
        const std::int32_t count = moxcore::debug::TraceChangeCount();
        // The exchange lets one caller per change ask the host; INT_MIN as the start value makes
        // an ordinary first count look like a change.
        if (m_iCount.exchange(count) != count) m_bEnabled.store(moxcore::debug::TraceEnabled("QUORAN", 10, true));
        return m_bEnabled.load();
    }
    void Write(const std::ostringstream& text) {
        const std::string line = text.str() + "\r\n";
        moxcore::debug::Trace(10, "QUORAN", line.c_str());
    }

private:
    std::atomic<std::int32_t> m_iCount{INT_MIN};
    std::atomic<bool> m_bEnabled{false};
};

CTraceSite g_frameTrace, g_lumaTrace, g_tempTintTrace;

bool IsOneOf(const CVxString& effect, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (effect.Compare(n, 1) == 0) return true;
    return false;
}

}  // namespace

void GetEffectColorConverterParams(const moxmediatypes::color::ColorSpace& frame, bool colorSpaceAware,
                                   const moxmediatypes::color::ColorManagementSettings& settings,
                                   std::shared_ptr<KG::ColorConvertParams>& params, moxcore::utility::Guid& key) {
    // Without colour space awareness params and key stay as the caller passed them, so a null
    // params stays null.
    if (!colorSpaceAware) return;
    moxmediatypes::color::ColorSpace effect;
    SB::ColorSpaceUtils::GetEffectRenderingColorSpace(true, frame, effect);
    // The flag follows the effect's render space, not the frame's: whatever is not Rec.709 counts
    // as scene referred.
    const bool sceneReferred = !SB::ColorSpaceUtils::IsRec709ColorSpace(effect);
    if (g_frameTrace.Enabled()) {
        std::ostringstream s;
        s << "Frame color space is " << SB::ColorSpaceUtils::MOXColorSpaceToString(frame, 0) << ", Effect render color space is "
          << SB::ColorSpaceUtils::MOXColorSpaceToString(effect, 0) << ", scene referred " << (sceneReferred ? 1 : 0);
        g_frameTrace.Write(s);
    }
    HML::GetColorConverterParamsForColorSpace(effect, sceneReferred, settings, params, key);
}

void SetColorSpaceShaderConstants(bool colorSpaceAware, const CVxString& effect, CVxScriptParser* s,
                                  const moxmediatypes::color::ColorSpace& working, const std::shared_ptr<KG::ColorConvertParams>& params) {
    if (!s) return;
    char error[CVxScriptParser::kErrorSize];
    // These stay in force when there are no converter parameters, so the script then sees linear 1
    // and 0 for signal 1 and 0.
    float one = 1.0f, zero = 0.0f;
    if (colorSpaceAware && params) {
        if (IsOneOf(effect, {"BasicCorrection3", "LookAdjustments", "Vignette", "SecondaryLayer", "ColorCurves"})) {
            static const char* const kLuma[3] = {"lumaCoeff.x", "lumaCoeff.y", "lumaCoeff.z"};
            const float record[3] = {params->lumaRed, params->lumaGreen, params->lumaBlue};
            float l[3];
            for (int c = 0; c < 3; ++c) {
                s->SetVariable(kLuma[c], error, 0.0);
                s->SetVariableValue(kLuma[c], record[c]);
                // The weights are read back from the script, so the trace and the tint below use
                // what the script really holds.
                l[c] = float(s->GetVariableValue(kLuma[c], 0.0));
            }
            if (g_lumaTrace.Enabled()) {
                std::ostringstream t;
                t << "Luma coefficients are " << l[0] << ", " << l[1] << ", " << l[2];
                g_lumaTrace.Write(t);
            }
            if (IsOneOf(effect, {"BasicCorrection3", "SecondaryLayer"})) {
                static const char* const kTint[3] = {"tempTint.x", "tempTint.y", "tempTint.z"};
                float t[3];
                for (int c = 0; c < 3; ++c) t[c] = float(s->GetVariableValue(kTint[c], 0.0));
                // The tint is scaled until its weighted sum is 1, which changes its colour balance
                // but not its brightness. With weights 0.2126, 0.7152, 0.0722 a tint of 2, 1, 1
                // has luma 1.2126 and becomes about 1.649, 0.825, 0.825.
                const float luma = (t[1] * l[1] + t[0] * l[0]) + t[2] * l[2];
                // A tint without luma cannot be normalised: it stays as it is.
                if (luma != 0.0f && std::isfinite(luma)) {
                    const float k = 1.0f / luma;
                    for (int c = 0; c < 3; ++c) s->SetVariableValue(kTint[c], t[c] * k);
                }
                if (g_tempTintTrace.Enabled()) {
                    std::ostringstream m;
                    m << "TempTint values are " << s->GetVariableValue(kTint[0], 0.0) << ", " << s->GetVariableValue(kTint[1], 0.0) << ", "
                      << s->GetVariableValue(kTint[2], 0.0);
                    g_tempTintTrace.Write(m);
                }
            }
        }
        one = float(SignalToLinear(*params, 1.0));
        zero = float(SignalToLinear(*params, 0.0));
    }
    s->SetVariable("oneInLinearSpace.x", error, 1.0);
    s->SetVariableValue("oneInLinearSpace.x", one);
    s->SetVariable("zeroInLinearSpace.x", error, 0.0);
    s->SetVariableValue("zeroInLinearSpace.x", zero);

    // Wheel scaling needs the new colour management and one of these two effects; otherwise the
    // wheel values are left alone.
    if (!SB::ColorSpaceUtils::IsNewColorManagementEnabled() || !IsOneOf(effect, {"Wheels", "SecondaryLayer"})) return;
    f64 factor = 1.0;
    // An ACEScct working space takes the factor even when colorSpaceAware is false; other spaces
    // need the flag and must not be Rec.709.
    if (SB::ColorSpaceUtils::IsACEScctColorSpace(working) || (colorSpaceAware && !SB::ColorSpaceUtils::IsRec709ColorSpace(working))) {
        factor = VxWheelsFactor().Get();
        // A missing, zero or broken entry must not blow the wheels up.
        if (factor == 0.0 || !std::isfinite(factor)) factor = 1.0;
    }
    // A factor of 1 ends here, which also spares the wheel values the rounding to float below.
    if (!(std::fabs(float(factor) - 1.0f) > 1e-9f)) return;
    static const char* const kGroups[3][3] = {{"Shadows.x", "Shadows.y", "Shadows.z"},
                                              {"Midtones.x", "Midtones.y", "Midtones.z"},
                                              {"Highlights.x", "Highlights.y", "Highlights.z"}};
    for (const auto& group : kGroups) {
        f64 v[3];
        for (int c = 0; c < 3; ++c) v[c] = s->GetVariableValue(group[c], 0.0);
        // The division is done in place, so the script must hold fresh wheel values before each
        // call. With the default factor 2.5 a value of 0.5 becomes 0.2; a second call on the same
        // script would make it 0.08.
        for (int c = 0; c < 3; ++c) s->SetVariableValue(group[c], f64(float(v[c] / factor)));
    }
}

VX_NAMESPACE_END

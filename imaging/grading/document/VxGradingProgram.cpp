// The composition program of a document at a time: the current keyframe,
// or a cross-fade of two renders between keyframes, with private copies of
// the gradings that must change for this render only.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

struct SReleaser {
    void operator()(CVxGradingParamStorage* g) const { g->Release(); }
};
using GradingPtr = std::unique_ptr<CVxGradingParamStorage, SReleaser>;

}  // namespace

void CGrading::BuildRenderScript(CVxString& program, IVxRenderProvider& provider, f64 time, CVxGradingParamStorage* replaceFrom,
                                 CVxGradingParamStorage* replaceTo, CVxGradingParamStorage* grayOutTarget, u32 grayOutLayer,
                                 u32 grayOutValue, f64 neutralGray, u32 soloLayer, bool soloCumulative, CVxGradingParamStorage** selected) {
    if (!m_pAnimation) return;
    m_pAnimation->SetTime(time);
    CVxGradingParamStorage* a = m_pAnimation->GetCurrentKeyframe();
    CVxGradingParamStorage* b = m_pAnimation->GetNextKeyframe();
    const f64 f = m_pAnimation->GetBlend();
    GradingPtr copyA, copyB;

    auto grayOut = [&](CVxGradingParamStorage& g) {
        if (grayOutLayer == kNoLayer || grayOutLayer == 0) return;
        const u64 index = u64(g.GetKvColorGroupEnd()) + grayOutLayer - 1;
        if (index >= g.GetLayerCount()) return;
        CVxShaderParamStorage* l = g.GetLayerForWrite(u32(index));
        l->SetDouble("GrayOut", f64(grayOutValue), CVxString());
        l->SetDouble("NeutralGray", neutralGray, CVxString());
    };
    // Substitution, copy, solo, pointer redirection, mask posing and grey-out.
    auto prepare = [&](CVxGradingParamStorage*& g, GradingPtr& copy, bool isA) {
        const CVxGradingParamStorage* original = g;
        if (replaceFrom && g == replaceFrom) g = replaceTo;
        if (!g) return;
        const bool targetHit = grayOutTarget && original == grayOutTarget;
        const bool replacedHit = replaceTo && g == replaceTo && grayOutTarget && grayOutTarget == replaceFrom;
        const bool needCopy =
            targetHit || (isA ? (replaceTo && g == replaceTo) : replacedHit) || g->HasAnimatedMask() || (isA && soloLayer != kNoLayer);
        if (needCopy) {
            copy.reset(new CVxGradingParamStorage(*g));
            if (isA && soloLayer != kNoLayer) {
                const u64 solo = u64(copy->GetKvColorGroupEnd()) + soloLayer - 1;
                for (u32 i = 0; i < copy->GetLayerCount(); ++i) copy->SetLayerEnabled(i, i == solo || (soloCumulative && i < solo));
            }
            if (selected && *selected == g) *selected = copy.get();
            copy->EvaluateMasksAt(time);
            if (targetHit || replacedHit) grayOut(*copy);
            g = copy.get();
        }
        provider.SetGrading(g->GetName(), g);
    };

    prepare(a, copyA, true);
    if (!a) return;
    if (!b) {
        program.Append("|").Append(a->GetName());
    } else {
        prepare(b, copyB, false);
        if (!b || f < 1e-9) {
            program.Append("|").Append(a->GetName());
        } else if (f > 0.999999999) {
            program.Append("|").Append(b->GetName());
        } else {
            const CVxString fade = CVxString::FromDouble(f, 15, false, true);
            if (!a->HasKvColorGroup()) {
                program.Append("|*push|").Append(a->GetName()).Append("|*pop|").Append(b->GetName()).Append("|*fade ").Append(fade);
            } else {
                // The colour group is the same in every keyframe: applied once, before the fade.
                if (!copyA) {
                    copyA.reset(new CVxGradingParamStorage(*a));
                    a = copyA.get();
                }
                if (!copyB) {
                    copyB.reset(new CVxGradingParamStorage(*b));
                    b = copyB.get();
                }
                GradingPtr c(a->ExtractKvColorGroup());
                a->RemoveKvColorGroup();
                b->RemoveKvColorGroup();
                provider.SetGrading(a->GetName(), a);
                provider.SetGrading(b->GetName(), b);
                if (c) {
                    provider.SetGrading(c->GetName(), c.get());
                    program.Append("|").Append(c->GetName());
                }
                program.Append("|*push|").Append(a->GetName()).Append("|*pop|").Append(b->GetName()).Append("|*fade ").Append(fade);
            }
        }
    }
    for (auto* n = m_LUTs.GetHead(); n; n = n->pNext) provider.SetLUT(n->pData->GetFilename(), n->pData);
}

}  // namespace Tintora

VX_NAMESPACE_END

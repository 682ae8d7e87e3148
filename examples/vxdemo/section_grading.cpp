// The grading model: the Korvane Color template, two corrections changed,
// its <Grading> element written, read back and compared, and whether the
// grading changes the picture before and after.
#include <string>

#include "Demo.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxKvColorTemplate.h"
#include "imaging/grading/model/VxLayerRules.h"
#include "imaging/storage/VxXMLFile.h"

using namespace Tintora;

static int GradingSection() {
    // Reference counted, as is the grading read back later; both end with Release.
    CVxGradingParamStorage* g = CreateKvColorGrading(3);
    std::printf("  template: %u layers, Korvane Color group ends at %u, no-op: %s\n", g->GetLayerCount(), g->GetKvColorGroupEnd(),
                IsGradingNoOp(*g, true) ? "yes" : "no");

    // The wheels lift and the look's sharpness.
    int changed = 0;
    // The layers are found by effect name, not by position, so the order within the template does
    // not matter. The count shows whether both were there.
    for (u32 i = 0; i < g->GetLayerCount(); ++i) {
        // Refers to a string inside the layer, so it is compared before GetLayerForWrite is called
        // and not used after.
        const CVxString& effect = g->GetLayer(i)->GetEffectName();
        if (effect == "Wheels") {
            g->GetLayerForWrite(i)->SetDouble("Lift.r", 0.05, "0");
            ++changed;
        } else if (effect == "Sharpness") {
            g->GetLayerForWrite(i)->SetDouble("Amount", 0.3, "0");
            ++changed;
        }
    }
    std::printf("  changed %d values, no-op: %s\n", changed, IsGradingNoOp(*g, true) ? "yes" : "no");

    CVxString xml;
    g->WriteXML(xml, 0);
    const std::string path = std::string(vxdemo::OutputFolder()) + "/grading.xml";
    // Binary mode keeps the file the same length as the text that is reported below.
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(xml.GetText(), 1, xml.GetLength(), f);
        std::fclose(f);
    }

    CVxXMLFile reader;
    CVxGradingParamStorage* back = nullptr;
    if (reader.Open(path.c_str(), true)) {
        bool end = false;
        // Moves the reader to the first tag, the element that poReadXML then takes up.
        reader.NextTag(end);
        // A parse error arrives as an exception. It is printed, and back stays null, which the
        // code below treats as a difference.
        try {
            back = CVxGradingParamStorage::poReadXML(reader);
        } catch (const CVxXMLParseError& e) {
            std::printf("  read failed: %s\n", e.GetText().GetText());
        }
    }
    // The counts are compared first so that the loop can use one index for both gradings. The loop
    // stops at the first layer that differs.
    bool same = back && back->GetLayerCount() == g->GetLayerCount();
    for (u32 i = 0; same && i < g->GetLayerCount(); ++i) same = back->GetLayer(i)->IsSame(*g->GetLayer(i));
    std::printf("  wrote %u bytes to %s; read back %u layers, %s, no-op: %s\n", xml.GetLength(), path.c_str(),
                back ? back->GetLayerCount() : 0, same ? "the same" : "DIFFERENT", back && IsGradingNoOp(*back, true) ? "yes" : "no");
    if (back) back->Release();
    g->Release();
    // Success needs an equal grading and exactly two changed values, so a template lacking either
    // effect fails even if the round trip works.
    return same && changed == 2 ? 0 : 1;
}

VX_DEMO_SECTION("grading", 50, GradingSection);

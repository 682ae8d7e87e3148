// A project built on the installed library, doing the six jobs of the
// README's API guide and checking each result: a frame read from memory and
// converted, a LUT read and applied, a curve evaluated, a grading read,
// edited and written, a script run, a template parsed. Built by find_package,
// by pkg-config and as a subdirectory; the same source for all three.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/luts/VxColorTransformation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxKvColorTemplate.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxSimpleTemplateParser.h"
#include "imaging/script/VxScriptParser.h"
#include "imaging/storage/VxStorageXMLFile.h"
#include "imaging/storage/VxXMLFile.h"
#include "importer/VxImporterConversion.h"

namespace {

// Returns false so that a job can report and leave in a single return statement; the text goes to
// stderr, apart from the success line main prints.
bool Fail(const char* job, const char* what) {
    std::fprintf(stderr, "%s: %s\n", job, what);
    return false;
}

// The developed-frame road of the importer, sized by a property file.
bool ConvertDeveloped(const char* propertyFile) {
    CVxStorageXMLFile file(CVxString(propertyFile), CVxString("values"), false);
    if (!file.Load()) return Fail("property file", "cannot read it");
    const u32 w = file.GetUInt(CVxString("Frame.Width"), 0);
    const u32 h = file.GetUInt(CVxString("Frame.Height"), 0);
    const CVxString name = file.GetString(CVxString("Frame.Name"), CVxString(""));
    // The read defaults of 0 and an empty name differ from the expected values, so a missing key
    // fails here just as a wrong one does.
    if (w != 7 || h != 3 || !(name == "consumer check")) return Fail("property file", "wrong values");

    std::vector<u16> source(size_t(w) * h * 4);
    // The cast keeps the low 16 bits: i = 28 gives 64708, i = 29 gives 67019 - 65536 = 1483, so
    // the samples sweep the range repeatedly.
    for (size_t i = 0; i < source.size(); ++i) source[i] = u16(i * 2311u);
    // An identity table: code i maps to i / 65535, which leaves channel order and depth as the
    // changes the output can show.
    std::vector<f32> lut(65536);
    for (u32 i = 0; i < 65536; ++i) lut[i] = f32(i / 65535.0);
    std::vector<u8> output(size_t(w) * h * 4, 0);
    SDevelopedFrameConversion c;
    c.pSource = source.data();
    // Strides count bytes: a source pixel is four u16, so a row takes 7 * 8 = 56, while an output
    // row takes 7 * 4 = 28.
    c.uSourceStride = w * 8;
    c.uWidth = w;
    c.uHeight = h;
    c.pLookupTable = lut.data();
    c.pOutput = output.data();
    c.uOutputStride = w * 4;
    c.format = moxmediatypes::kPixelFormat_BGRA_4444_8u;
    if (!ConvertDevelopedFrame(c)) return Fail("developed frame", "the conversion refused the frame");
    for (size_t p = 0; p < size_t(w) * h; ++p) {
        const u16* in = &source[p * 4];
        // RGBA in, BGRA out, with alpha expected opaque whatever the fourth sample holds. Pixel 1
        // has 9244, 11555, 13866, so it should give 54, 45, 36, 255.
        const int want[4] = {int(std::lround(in[2] / 65535.0 * 255)), int(std::lround(in[1] / 65535.0 * 255)),
                             int(std::lround(in[0] / 65535.0 * 255)), 255};
        // One code of slack admits either rounding or truncation: 13866 scales to 53.95, which may
        // come out as 54 or 53.
        for (int k = 0; k < 4; ++k)
            if (std::abs(int(output[p * 4 + k]) - want[k]) > 1) return Fail("developed frame", "wrong sample");
    }
    return true;
}

// 1. A frame from memory, converted to another format.
bool ConvertFrame() {
    using Tintora::CVxComplexFrameBuffer;
    using F = SVxFrameBufferFormat;
    const u32 w = 5, h = 2;
    std::vector<u8> memory(size_t(w) * h * 4);
    // Since 7 and 256 share no factor, the 40 bytes are distinct even after wrapping (i = 37 gives
    // 3), and a swapped channel or row is noticed.
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = u8(i * 7);
    const F rgba8(F::kTypeRGBA, F::kPrecision8, F::kOrderRGB, 0, 1, 0, 0);
    std::unique_ptr<CVxComplexFrameBuffer> frame(CVxComplexFrameBuffer::Create(w, h, rgba8));
    if (!frame) return Fail("frame", "no frame");
    // Copied line by line through the row table because the frame chooses its own stride and row
    // order; the packed source has 20 bytes a line.
    for (u32 y = 0; y < h; ++y) std::memcpy(frame->GetWritableRowTable()[y], &memory[size_t(y) * w * 4], w * 4);
    const F floats(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0);
    // The converted frame is a separate object with its own owner, so both frames are freed on
    // every return path.
    std::unique_ptr<CVxComplexFrameBuffer> converted(frame->ConvertCopy(floats));
    if (!converted) return Fail("frame", "the conversion refused");
    for (u32 y = 0; y < h; ++y) {
        const f32* row = reinterpret_cast<const f32*>(converted->GetRowTable()[y]);
        for (u32 i = 0; i < w * 4; ++i)
            if (std::fabs(row[i] - memory[size_t(y) * w * 4 + i] / 255.0f) > 1e-6f) return Fail("frame", "wrong sample");
    }
    return true;
}

// 2. A LUT read from text and applied: a 2-point cube that inverts.
bool ApplyLut() {
    CVxString cube("LUT_3D_SIZE 2\n");
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                char line[32];
                // Red varies fastest, as the cube format requires, and each entry is the
                // complement of its grid position: (r, g, b) = (1, 0, 0) writes "0 1 1".
                std::snprintf(line, sizeof line, "%d %d %d\n", 1 - r, 1 - g, 1 - b);
                cube += line;
            }
    CVxColorTransformation* lut = new CVxColorTransformation;
    CVxError* error = nullptr;
    // Load reports details through the error pointer, which belongs to the caller. It is deleted
    // on success and failure alike, since deleting null does nothing.
    const bool loaded = lut->Load(cube, &error, true, true);
    delete error;
    if (!loaded) {
        lut->Release();
        return Fail("LUT", "not read");
    }
    // Interpolating between the two grid points yields 1 - x, so 0.25 becomes 0.75. Green at 0.5
    // maps to itself; red and blue are what prove the inversion.
    f32 pixel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const bool applied = lut->Apply(pixel, 1);
    lut->Release();
    if (!applied || std::fabs(pixel[0] - 0.75f) > 1e-6f || std::fabs(pixel[1] - 0.5f) > 1e-6f || std::fabs(pixel[2] - 0.25f) > 1e-6f)
        return Fail("LUT", "wrong result");
    // A refused text says why.
    CVxColorTransformation* bad = new CVxColorTransformation;
    CVxError* why = nullptr;
    // A size of 2 calls for 2 * 2 * 2 = 8 entries and this text supplies one.
    const bool refused = !bad->Load(CVxString("LUT_3D_SIZE 2\n0 0 0\n"), &why, true, true);
    delete why;
    bad->Release();
    if (!refused) return Fail("LUT", "a truncated cube was accepted");
    return true;
}

// 3. A keyframe curve evaluated between its keys.
bool EvaluateCurve() {
    CVxAnimation curve(CVxAnimation::kLinear, CVxAnimation::kValue);
    // SetKey takes the value first and the position second: value 0 at position 0, value 1 at
    // position 10. A negative return means the key was not set.
    if (curve.SetKey(0.0, 0.0) < 0 || curve.SetKey(1.0, 10.0) < 0) return Fail("curve", "no keys");
    // Position 2.5 is a quarter of the way, hence 0.25. Position 20 lies past the last key, where
    // the curve holds that key's value, so an exact comparison works.
    if (std::fabs(curve.Evaluate(2.5) - 0.25) > 1e-12 || curve.Evaluate(20.0) != 1.0) return Fail("curve", "wrong value");
    return true;
}

// 4. A grading edited, written as XML and read back.
bool EditGrading() {
    using namespace Tintora;
    CVxGradingParamStorage* g = CreateKvColorGrading(3);
    if (!g || g->GetLayerCount() == 0) return Fail("grading", "no template");
    // The layer count doubles as "not found", being one past the last valid index.
    u32 wheels = g->GetLayerCount();
    for (u32 i = 0; i < g->GetLayerCount(); ++i)
        if (g->GetLayer(i)->GetEffectName() == "Wheels") wheels = i;
    if (wheels == g->GetLayerCount()) return Fail("grading", "no wheels layer");
    g->GetLayerForWrite(wheels)->SetDouble("Lift.r", 0.05, "0");
    CVxString xml;
    g->WriteXML(xml, 0);
    CVxXMLFile reader;
    CVxGradingParamStorage* back = nullptr;
    if (reader.OpenText(xml.GetText(), xml.GetLength())) {
        bool end = false;
        reader.NextTag(end);
        // A parse error leaves back null, so it ends in the common failure below and the grading
        // is still released.
        try {
            back = CVxGradingParamStorage::poReadXML(reader);
        } catch (const CVxXMLParseError&) {}
    }
    // Layers holding masks compare them by identity, so the round trip is
    // judged by what the copy writes.
    bool same = back && back->GetLayerCount() == g->GetLayerCount();
    // The null test comes first in the condition, and the second text is written just when a copy
    // with the same number of layers exists.
    if (same) {
        CVxString again;
        back->WriteXML(again, 0);
        same = again == xml;
    }
    if (back) back->Release();
    g->Release();
    return same ? true : Fail("grading", "read back differently");
}

// 5. A script compiled once and run per sample.
bool RunScript() {
    CVxScriptParser script;
    char e[CVxScriptParser::kErrorSize];
    script.SetVariable("in", e, 0);
    // Both names are declared before Compile; "out" gets no starting value, because the script
    // assigns it.
    script.SetVariable("out", e, CVxScriptParser::kDeclareOnly);
    u32 offset = 0;
    if (!script.Compile("out = in * in + 1;", &offset, e)) return Fail("script", e);
    // The input is set after compiling, so a new value needs no new compile: 3 * 3 + 1 = 10, exact
    // in a double.
    script.SetVariableValue("in", 3.0);
    if (!script.Execute(e)) return Fail("script", e);
    return script.GetVariableValue("out", 0) == 10.0 ? true : Fail("script", "wrong value");
}

// 6. A shader template parsed: its controls become layer values, its script compiles.
bool ParseTemplate() {
    const CVxString text(
        "<shader name=Tint>\n"
        "<slider name=Amount default=0.5>\n"
        "<QUORANcript>\n"
        "gain = 1 + Amount;\n"
        "</QUORANcript>\n");
    CVxSimpleTemplateParser::SCachedTemplate effect;
    effect.passes = "Tint";
    Tintora::CVxMetaDataStorage layer;
    CVxSimpleTemplateParser parser;
    parser.Parse(text, &layer, &effect.textures, &effect.lookupTables, &effect.interpreter, &effect.passes, &effect.minPixelSize);
    const CVxValue* amount = layer.FindValue("Amount");
    if (!amount || amount->GetDouble(0.0) != 0.5) return Fail("template", "no Amount control");
    if (!effect.interpreter.IsCompiled()) return Fail("template", "its script did not compile");
    // Runs on a copy of the compiled interpreter, leaving the parsed template as it was. The
    // layer's control is not linked to it, so Amount is passed by hand and 1 + 0.5 gives 1.5.
    CVxScriptParser run(effect.interpreter);
    char e[CVxScriptParser::kErrorSize];
    run.SetVariableValue("Amount", 0.5);
    if (!run.Execute(e)) return Fail("template", e);
    return run.GetVariableValue("gain", 0.0) == 1.5 ? true : Fail("template", "wrong script result");
}

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 for a failed job, 0 when the jobs pass. The argument
// is the property file of the first job; the others build their own input.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s frame.xml\n", argv[0]);
        return 2;
    }
    // The chain stops at the first job that fails, so one message names the culprit and later jobs
    // do not run.
    const bool ok =
        ConvertDeveloped(argv[1]) && ConvertFrame() && ApplyLut() && EvaluateCurve() && EditGrading() && RunScript() && ParseTemplate();
    if (!ok) return 1;
    std::printf("consumer: the frame, LUT, curve, grading, script and template jobs all gave the expected results\n");
    return 0;
}

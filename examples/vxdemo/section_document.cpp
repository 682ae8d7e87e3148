// The grading document: a new document takes a generated 17^3 cube as its
// creative look at intensity 150, writes its definition, reads it back (the
// same text again) and exports the look as a 17^3 cube.
//
// No compositing engine is in the library yet, so this section registers
// its own small bake: it runs the "LUT" layers of a grading through the
// document's tables, each at its opacity, and passes every other layer on.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Demo.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"

using namespace Tintora;

namespace {

// Stands in for the rendering services while the section runs. Table baking is the one operation
// it carries out; frame rendering reports failure and no device engine or provider is offered. It
// holds no state of its own beyond a reference to the section's document pointer.
class CLUTLayerBake final : public IVxRenderServices {
public:
    explicit CLUTLayerBake(const CGrading*& document) : m_Document(document) {}

    CVxCPUCompositingEngine* CreateCPUEngine(const SVxColorManagementSettings&) override {
        // The object hands out its own address as a non-null engine handle. None of the methods
        // here look at the engine they are passed, and DeleteEngine does nothing because the
        // object lives on the section's stack.
        return reinterpret_cast<CVxCPUCompositingEngine*>(this);
    }
    CVxKGCompositingEngine* CreateDeviceEngine(const SVxColorManagementSettings&) override { return nullptr; }
    void DeleteEngine(CVxCPUCompositingEngine*) override {}
    void DeleteEngine(CVxKGCompositingEngine*) override {}
    void GetColorManagementSettings(CVxCPUCompositingEngine*, SVxColorManagementSettings&) override {}
    IVxRenderProvider* CreateProvider() override { return nullptr; }
    bool bRender(CVxCPUCompositingEngine*, CVxString&, IVxRenderProvider*, const u32*, const u32*, const i32*, CVxFrameBuffer*, void*,
                 void*, bool, u8, bool, f64, u32) override {
        return false;
    }
    bool bRender(CVxKGCompositingEngine*, CVxString&, IVxRenderProvider*, void*, u32, f64, u32) override { return false; }

    // Fills an n by n by n table by sending each lattice colour through Run. One-dimensional
    // requests, sizes below 2 and a missing document are turned down with null; size 1 would make
    // the divisions by n - 1 divide by zero.
    f32* RenderGradingOnCPU(CVxCPUCompositingEngine*, CVxGradingParamStorage* grading, bool is3D, u32 n, f32* buffer, u32, const CVxString&,
                            void*) override {
        if (!is3D || n < 2 || !m_Document) return nullptr;
        // A caller's buffer must hold n * n * n * 3 floats, which is 14739 for n = 17. Without one
        // the table is allocated here and has to come back through FreeTable.
        f32* out = buffer ? buffer : new f32[size_t(n) * n * n * 3];
        f32* e = out;
        // Red runs fastest and blue slowest, so entry (r, g, b) starts at ((b * n + g) * n + r) *
        // 3. For n = 17, index 8 on an axis stands for 8 / 16 = 0.5.
        for (u32 b = 0; b < n; ++b)
            for (u32 g = 0; g < n; ++g)
                for (u32 r = 0; r < n; ++r, e += 3) {
                    f32 p[3] = {f32(r) / f32(n - 1), f32(g) / f32(n - 1), f32(b) / f32(n - 1)};
                    Run(*grading, p);
                    for (int c = 0; c < 3; ++c) e[c] = p[c];
                }
        return out;
    }
    // Must stay delete[] to match the new[] in RenderGradingOnCPU.
    void FreeTable(f32* table) override { delete[] table; }
    void SetTemplateFolder(const CVxString&) override {}

    // Changes p in place, so each layer works on the result of the one before it and the layer
    // order matters. Hidden or disabled layers and other effects leave the colour as it is.
    void Run(const CVxGradingParamStorage& grading, f32 (&p)[3]) const {
        for (u32 i = 0; i < grading.GetLayerCount(); ++i) {
            const CVxShaderParamStorage& l = *grading.GetLayer(i);
            if (!l.IsVisible() || !l.IsEnabled() || !(l.GetEffectName() == "LUT")) continue;
            const CVxValue* name = l.FindValue("LUT");
            const CVx3DLUT* table = name ? Find(name->GetString()) : nullptr;
            // A layer without a LUT value, or one naming a table the document does not hold, is
            // passed over without an error.
            if (!table) continue;
            // Lookup overwrites its argument, so it gets a copy; the blend below still needs the
            // colour from before the table.
            f32 q[3] = {p[0], p[1], p[2]};
            table->Lookup(q);
            // Blends from the old colour towards the table's. With p = 0.4 and q = 0.6, opacity
            // 0.5 gives 0.5. Nothing is clamped, so an opacity of 1.5 would go past the table's
            // value to 0.7.
            for (int c = 0; c < 3; ++c) p[c] += (q[c] - p[c]) * l.GetOpacity();
        }
    }

private:
    // Walks the document's table list and returns the first whose filename matches exactly, or
    // null. It reads m_Document without a check, relying on the one in RenderGradingOnCPU.
    const CVx3DLUT* Find(const CVxString& name) const {
        for (auto* n = m_Document->GetLUTs().GetHead(); n; n = n->pNext)
            if (n->pData->GetFilename() == name) return n->pData;
        return nullptr;
    }
    // A reference to the pointer, not a copy of it: when the section assigns another document to
    // its variable, the next bake uses that one without a new registration. The variable must
    // outlive this object.
    const CGrading*& m_Document;
};

// Binary mode keeps the bytes as given, so a file has the length of its text. The close comes
// first in the return expression, so the file is closed even after a short write, and an error
// while flushing counts as failure too.
bool WriteFile(const std::string& path, const char* text, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

static int DocumentSection() {
    char folder[PATH_MAX];
    // Turns the output folder into an absolute path, so the look's path handed to the document
    // does not depend on the working directory. It fails if the folder does not exist.
    if (!realpath(vxdemo::OutputFolder(), folder)) return 1;
    // A cool look: blue lifted, red eased down.
    const u32 n = 17;
    std::string cube = "LUT_3D_SIZE 17\n";
    char line[96];
    // The .cube format lists red fastest, then green, then blue, hence this nesting.
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                const double x = r / double(n - 1), y = g / double(n - 1), z = b / double(n - 1);
                // The middle node, 8 on each axis, has the input 0.5 and is written as 0.46 0.50
                // 0.53. Black becomes 0 0 0.06, and white keeps green and blue at 1 with red at
                // 0.92.
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", 0.92 * x, y, 0.06 + 0.94 * z);
                cube += line;
            }
    const std::string lookPath = std::string(folder) + "/cool_look.cube";
    if (!WriteFile(lookPath, cube.data(), cube.size())) return 1;

    // Null until a document exists; the bake answers with null while it is.
    const CGrading* current = nullptr;
    CLUTLayerBake bake(current);
    SetRenderServices(&bake);
    int rc = 1;
    CGrading* doc = CGrading::Create(3);
    CGrading* back = nullptr;
    current = doc;
    // A loop that runs once, so that each failure can break out to the shared clean-up. The return
    // code stays 1 until the last step has succeeded.
    do {
        if (doc->SetFileParameter(14, CVxString(lookPath.c_str()), true) != 1) {
            std::printf("  applying %s failed\n", lookPath.c_str());
            break;
        }
        doc->SetDoubleParameter(15, 150.0);
        const CVxGradingParamStorage& k = *doc->GetAnimation()->GetKeyframe(0);
        std::printf("  document %s: look %s at intensity %.0f, %u layers, %u table(s)\n", doc->GetGuid().ToString().GetText(),
                    lookPath.c_str(), doc->GetDoubleParameter(15), k.GetLayerCount(), doc->GetLUTs().GetCount());

        const char* text = nullptr;
        u32 length = 0;
        doc->GetDefinition(&text, &length, nullptr);
        // The text is copied because the same pointer and length are filled again by the second
        // document, and both versions are needed for the comparison.
        const std::string definition(text, length);
        const std::string definitionPath = std::string(folder) + "/document.tintora";
        if (!WriteFile(definitionPath, definition.data(), definition.size())) break;
        std::printf("  definition: %u bytes, %s\n", length, definitionPath.c_str());

        back = CGrading::CreateFromDefinition(definition.data(), u32(definition.size()), nullptr, nullptr);
        if (!back) {
            std::printf("  reading the definition back failed\n");
            break;
        }
        back->GetDefinition(&text, &length, nullptr);
        // The whole text is compared, so a single differing byte ends the section with a failure.
        const bool same = std::string(text, length) == definition;
        std::printf("  read back: guid %s, %u keyframe(s), %u table(s), the same definition: %s\n", back->GetGuid().ToString().GetText(),
                    back->GetAnimation()->GetKeyframeCount(), back->GetLUTs().GetCount(), same ? "yes" : "no");
        if (!same) break;

        // Points the bake at the document that was read back before the cube is exported.
        // Otherwise the table names would be looked up in the first document.
        current = back;
        CVxString exported;
        back->ExportCube(exported, n, 0.0);
        const std::string exportPath = std::string(folder) + "/document_export.cube";
        if (exported.IsEmpty() || !WriteFile(exportPath, exported.GetText(), exported.GetLength())) break;
        // Mid grey through the look once and half again.
        CVx3DLUT check;
        // Parsing the exported text again also checks that it is a well-formed cube before any
        // entry is read.
        if (!check.Parse(exported.GetText(), exported.GetLength(), false, 0, false)) break;
        // Index 8 of 0 to 16 lies exactly halfway, so this is a stored entry for input 0.5 and
        // needs no interpolation.
        const f32* mid = check.GetEntry(8, 8, 8);
        std::printf("  exported %u^3 cube: %s; mid grey becomes %.4f %.4f %.4f\n", check.GetSize(), exportPath.c_str(), mid[0], mid[1],
                    mid[2]);
        rc = 0;
    } while (false);
    // Both documents go while the services are still registered. The registration is then cleared
    // before the bake leaves scope, so no pointer to a dead stack object stays behind. Deleting a
    // null back has no effect.
    delete back;
    delete doc;
    SetRenderServices(nullptr);
    return rc;
}

VX_DEMO_SECTION("document", 75, DocumentSection);

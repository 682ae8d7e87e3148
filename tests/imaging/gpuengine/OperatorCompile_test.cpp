// Compiling grading layers into device layers: passes, conditional pass
// texts, group markers, texture parameters, the built-in colour-space
// effect, the shared template cache under two threads, and the engine's
// LUT texture cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "EngineTestSupport.h"
#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/detail/VxCPUEffectLayer.h"
#include "imaging/cpuengine/detail/VxEffectTemplateCache.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/script/VxScriptParser.h"

using namespace vxtest;
using Engine = CVxKGCompositingEngine;
using CLayer = Engine::COperator::CLayer;

namespace {

std::unique_ptr<CLayer> Compile(SEngineRig& r, CVxShaderParamStorage* layer, f64 pixelSize = 1.0) {
    static std::vector<std::unique_ptr<SGrading>> keep;
    keep.push_back(std::make_unique<SGrading>());
    keep.back()->Add(layer);
    return std::make_unique<CLayer>(&r.engine, &r.provider, keep.back()->grading, 0, pixelSize);
}

std::string Passes(const CLayer& l) {
    std::string s;
    for (u32 i = 0; i < l.m_uPassCount; ++i) s += std::string(i ? "|" : "") + l.m_PassNames[i].GetText();
    return s;
}

std::string WriteFile(const char* name, const std::string& text) {
    const std::string path = std::string(::testing::TempDir()) + name;
    std::ofstream(path) << text;
    return path;
}

TEST(DeviceLayerCompile, PassListsTable) {
    SEngineRig r;
    struct SRow {
        const char* effect;
        f64 amount;
        const char* passes;
    } rows[] = {
        // Six names, blanks around them and one empty entry: the first five.
        {"FixturePasses", 0.75, "KvColor.BasicCorrection3|QUORAN.Primary|QUORAN.GainOffset|QUORAN.SimplePrimary|QUORAN.StereoColorMatch"},
        // A "?" text is evaluated against the layer's own variables.
        {"FixtureChoice", 0.75, "QUORAN.Primary"},
        {"FixtureChoice", 0.25, "QUORAN.GainOffset"},
        // Without a file: the built-in text, one pass of its name.
        {"QUORAN.ColorSpace", 0.75, "QUORAN.ColorSpace"},
    };
    for (const SRow& row : rows) {
        auto l = Compile(r, MakeLayer(row.effect, "Amount", row.amount));
        EXPECT_EQ(Passes(*l), row.passes) << row.effect << " " << row.amount;
        EXPECT_NE(l->m_pVariables, nullptr);
    }
    auto colorSpace = VxBuildEffectTemplateRecord(CVxString("QUORAN.ColorSpace"), 0);
    ASSERT_NE(colorSpace, nullptr);
    EXPECT_TRUE(colorSpace->folder.IsEmpty());
    EXPECT_STREQ(VxBuiltInColorSpaceTemplate(),
                 "<texturelist name=\"MatrixLUT\" unit=6 extern=1 default=\"\">\n"
                 "<texturelist name=\"BaseLUT\" unit=3 extern=1 default=\"\">\n"
                 "<extern name=\"InputCurve\" default=0>\n"
                 "<extern name=\"BlackLevel\" default=\"0,0,0,0\">\n"
                 "<extern name=\"Exposure\" default=\"1,1,1,1\">\n"
                 "<extern name=\"matrixR\" default=\"1,0,0,0\">\n"
                 "<extern name=\"matrixG\" default=\"0,1,0,0\">\n"
                 "<extern name=\"matrixB\" default=\"0,0,1,0\">\n"
                 "<QUORANcript>\n"
                 "BlackLevel.x = BlackLevel.x * Exposure.x;\n"
                 "BlackLevel.y = BlackLevel.y * Exposure.y;\n"
                 "BlackLevel.z = BlackLevel.z * Exposure.z;\n"
                 "</QUORANcript>\n");
}

TEST(DeviceLayerCompile, LayerFieldsGroupsAndMissingTemplates) {
    SEngineRig r;
    auto* data = MakeLayer("FixtureMinSize");
    data->SetOpacity(0.25f);
    data->SetMaskMode(2);
    data->SetVectorMask(1);
    auto l = Compile(r, data, 3.0);
    EXPECT_EQ(l->m_fOpacity, 0.25f);
    EXPECT_EQ(l->m_uAlphaMode, 2u);
    EXPECT_EQ(l->m_uMaskMode, 1u);
    EXPECT_EQ(l->m_dMinPixelSize, 2.0);
    EXPECT_EQ(l->m_pVariables->GetVariableValue("__PixelSize", -1.0), 3.0);

    auto group = Compile(r, MakeLayer("__GroupBegin", nullptr));
    EXPECT_EQ(group->m_uPassCount, 0u);
    EXPECT_EQ(group->m_pVariables, nullptr);

    // Past the grading's layers: an empty layer.
    SGrading g;
    CLayer empty(&r.engine, &r.provider, g.grading, 3, 1.0);
    EXPECT_TRUE(empty.m_EffectName.IsEmpty());
    EXPECT_EQ(empty.m_uPassCount, 0u);

    bool raised = false;
    try {
        Compile(r, MakeLayer("NoSuchEffectAnywhere"));
    } catch (bool) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(GetSharedTemplateCache().Find(CVxString("NoSuchEffectAnywhere")), nullptr);
}

TEST(DeviceLayerCompile, TextureParameters) {
    SEngineRig r;
    const std::string cube = WriteFile("vx_compile_table.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    // A texture parameter is no script variable; "*" leaves the unit empty.
    auto* star = MakeLayer("FixtureTexture");
    star->SetString("Table", "*", "");
    auto l = Compile(r, star);
    EXPECT_EQ(Passes(*l), "QUORAN.Primary|QUORAN.GainOffset");
    EXPECT_EQ(l->m_Textures[2], nullptr);
    EXPECT_EQ(l->m_pVariables->GetVariableValue("Table", -7.0), -7.0);

    auto* bad = MakeLayer("FixtureTexture");
    bad->SetString("Table", "vx-missing-table.cube", "");
    auto b = Compile(r, bad);
    EXPECT_EQ(b->m_uPassCount, 2u);
    EXPECT_STREQ(b->m_PassNames[0].GetText(), "QUORAN.BadTexture");
    EXPECT_TRUE(b->m_PassNames[1].IsEmpty());

    // A name that climbs out of the folders never opens.
    auto* climb = MakeLayer("FixtureTexture");
    climb->SetString("Table", "../../../../../../etc/passwd", "");
    EXPECT_STREQ(Compile(r, climb)->m_PassNames[0].GetText(), "QUORAN.BadTexture");

    auto* good = MakeLayer("FixtureTexture");
    good->SetString("Table", cube.c_str(), "");
    auto g = Compile(r, good);
    ASSERT_NE(g->m_Textures[2], nullptr);
    EXPECT_STREQ(g->m_PassNames[0].GetText(), "QUORAN.Primary");
    EXPECT_TRUE(g->m_Textures[2]->Is3D());
}

TEST(DeviceLayerCompile, TwoThreadsParseAtMostTwiceAndKeepOneEntry) {
    SEngineRig r;
    SGrading g;
    g.Add(MakeLayer("FixtureThreads"));
    const u64 before = VxEffectTemplateParseCount();
    std::unique_ptr<CLayer> a, b;
    std::thread t1([&] { a = std::make_unique<CLayer>(&r.engine, &r.provider, g.grading, 0, 1.0); });
    std::thread t2([&] { b = std::make_unique<CLayer>(&r.engine, &r.provider, g.grading, 0, 1.0); });
    t1.join();
    t2.join();
    EXPECT_LE(VxEffectTemplateParseCount() - before, 2u);
    EXPECT_EQ(Passes(*a), Passes(*b));
    EXPECT_NE(GetSharedTemplateCache().Find(CVxString("FixtureThreads")), nullptr);
}

TEST(DeviceLayerCompile, DeviceParsingFirstGivesTheCPUItsOwnVariables) {
    // The device parses first, with render flags of its own; the CPU layer
    // built from the same record still sees its version and pixel size.
    SEngineRig r;
    r.engine.m_uRenderFlags = 7;
    SGrading g;
    g.Add(MakeLayer("FixtureOrder", "Amount", 0.5));
    CLayer device(&r.engine, &r.provider, g.grading, 0, 2.0);
    EXPECT_EQ(device.m_pVariables->GetVariableValue("versioned", 0.0), 70.5);
    EXPECT_EQ(device.m_pVariables->GetVariableValue("sized", 0.0), 6.0);
    CVxCPUCompositingEngine cpuEngine;
    CVxCPUCompositingEngine::COperator::CLayer cpu(&cpuEngine, g.grading, 0, 1.0);
    ASSERT_NE(cpu.GetInterpreter(), nullptr);
    const f64 version = cpu.GetInterpreter()->GetVariableValue("__AlgorithmVersion", -1.0);
    EXPECT_EQ(cpu.GetInterpreter()->GetVariableValue("versioned", 0.0), version * 10 + 0.5);
    EXPECT_EQ(cpu.GetInterpreter()->GetVariableValue("sized", 0.0), 3.0);
    EXPECT_EQ(cpu.GetPassCount(), device.m_uPassCount);
}

TEST(DeviceLayerTextures, CacheByPathAndTarget) {
    SEngineRig r;
    const std::string cube = WriteFile("vx_texture_cube.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const std::string curve = WriteFile("vx_texture_curve.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
    CLayer a(&r.engine), b(&r.engine);
    const CVxString cubePath(cube.c_str()), curvePath(curve.c_str());

    // One path in two units: one texture, two shares.
    ASSERT_TRUE(a.LoadTexture(1, 0, cubePath));
    ASSERT_TRUE(a.LoadTexture(2, 0, cubePath));
    EXPECT_EQ(a.m_Textures[0], a.m_Textures[1]);
    EXPECT_EQ(a.m_Textures[0]->GetShareCount(), 2u);
    EXPECT_EQ(a.m_Textures[0]->GetTarget(), kVxTexture3D);

    // Target 0 finds the "/3D" texture before a "/1D" one of the path.
    ASSERT_TRUE(b.LoadTexture(1, kVxTexture1D, curvePath));
    ASSERT_TRUE(b.LoadTexture(2, 0, curvePath));
    EXPECT_EQ(b.m_Textures[1], b.m_Textures[0]);
    ASSERT_TRUE(b.LoadTexture(3, 0, cubePath));
    EXPECT_EQ(b.m_Textures[2], a.m_Textures[0]);
    EXPECT_EQ(a.m_Textures[0]->GetShareCount(), 3u);

    // A path cached as "/3D" asked as 1-D is loaded anew, never shared.
    b.LoadTexture(4, kVxTexture1D, cubePath);
    EXPECT_NE(b.m_Textures[3], a.m_Textures[0]);
    EXPECT_EQ(a.m_Textures[0]->GetShareCount(), 3u);

    // A key held under another target refuses; bad units refuse.
    ASSERT_TRUE(b.LoadTexture(5, 0x1234, curvePath));
    EXPECT_FALSE(b.LoadTexture(6, 0x5678, curvePath));
    EXPECT_FALSE(b.LoadTexture(0, 0, curvePath));
    EXPECT_FALSE(b.LoadTexture(16, 0, curvePath));
    EXPECT_FALSE(b.LoadTexture(7, 0, CVxString("/no/such/table.cube")));

    // Releasing one unit keeps the shared texture; the last share empties
    // its cache entry.
    CVxKGTexture* shared = a.m_Textures[0];
    r.engine.ReleaseTexture(a.m_Textures[1]);
    a.m_Textures[1] = nullptr;
    EXPECT_EQ(shared->GetShareCount(), 2u);
    const size_t cached = r.engine.m_TextureCache.size();
    r.engine.ReleaseTexture(a.m_Textures[0]);
    a.m_Textures[0] = nullptr;
    r.engine.ReleaseTexture(b.m_Textures[2]);
    b.m_Textures[2] = nullptr;
    EXPECT_EQ(r.engine.m_TextureCache.size(), cached - 1);
}

}  // namespace

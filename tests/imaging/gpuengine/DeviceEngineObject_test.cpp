/*
 * Checks the state that the device compositing engine and its operators keep, without rendering a
 * frame. The tests read members directly beside calling methods, so they pin the stored state as
 * well as the answers. Operators and layers are built with a pointer to their engine, which is
 * therefore declared before them and outlives them. Textures live by share count, and the last
 * test follows one texture's count from creation to zero.
 */
#include <gtest/gtest.h>

#include <memory>

#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/script/VxScriptParser.h"

using namespace Tintora;
using Engine = CVxKGCompositingEngine;

namespace {

TEST(DeviceEngineObject, ANewEngineHoldsTheTwoBuiltInOperatorsAndNoDevice) {
    auto engine = std::make_unique<Engine>();
    EXPECT_EQ(engine->GetOperatorCount(), 2u);
    // Both spellings must find the operator, so the lookup ignores case, while the stored names
    // checked below stay in lower case.
    for (const char* name : {"*lut", "*fade", "*LUT", "*Fade"}) {
        SCOPED_TRACE(name);
        const Engine::COperator* op = engine->FindOperator(name);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->m_uInputs, 2u);
        EXPECT_TRUE(op->m_Layers.empty());
        EXPECT_EQ(op->m_pGrading, nullptr);
        EXPECT_EQ(op->m_pEngine, engine.get());
    }
    EXPECT_STREQ(engine->FindOperator("*lut")->m_Name.GetText(), "*lut");
    EXPECT_STREQ(engine->FindOperator("*fade")->m_Name.GetText(), "*fade");
    EXPECT_EQ(engine->FindOperator("*push"), nullptr);
    EXPECT_EQ(engine->m_pDevice, nullptr);
    EXPECT_EQ(engine->m_pDeviceCompanion, nullptr);
    EXPECT_EQ(engine->m_pColorParams, nullptr);
    EXPECT_FALSE(engine->m_bHardwareResident);
    // Destroyed without ever rendering (the LSan build checks the rest).
    engine.reset();
}

TEST(DeviceEngineObject, ColourSpaceAwareFlagAndProbes) {
    Engine engine;
    EXPECT_FALSE(engine.IsColorSpaceAware());
    engine.SetColorSpaceAware(true);
    EXPECT_TRUE(engine.IsColorSpaceAware());
    engine.SetColorSpaceAware(false);
    EXPECT_FALSE(engine.m_bColorSpaceAware);

    engine.QueueVecColorID(0.25, 0.75, "first");
    engine.QueueVecColorID(1.5, -2.0, "second");
    ASSERT_EQ(engine.m_PendingProbes.size(), 2u);
    // Queuing answers nothing by itself: both probes stay pending, first in first, with their
    // colours still zero.
    EXPECT_TRUE(engine.m_AnsweredProbes.empty());
    const auto& probe = engine.m_PendingProbes.front();
    EXPECT_EQ(probe.x, 0.25);
    EXPECT_EQ(probe.y, 0.75);
    EXPECT_STREQ(probe.id.GetText(), "first");
    for (const auto& p : engine.m_PendingProbes)
        for (f32 c : p.color) {
            EXPECT_EQ(c, 0.0f);
        }
    EXPECT_STREQ(engine.m_PendingProbes.back().id.GetText(), "second");
}

TEST(DeviceEngineObject, LayersReleaseTheirTexturesAndNameTheirEffectAsAPath) {
    Engine engine;
    CVxGradingParamStorage grading;
    for (const char* effect : {"QUORAN.Primary", "fx/Bloom"}) {
        auto* layer = new CVxShaderParamStorage;
        layer->SetEffectName(effect);
        grading.AddLayer(layer);
    }
    CVx3DLUT table;
    auto* texture = new CVxKGTexture(table, nullptr);
    // The creator's share and this one make two, and layer 1 adds a third. When the scope ends,
    // layer 1 and the stray layer give up one each, which leaves the single share released last.
    texture->AddShare();  // the test's own share
    {
        Engine::COperator op(&engine, &grading, 1, CVxString());
        // The grading already holds this effect, but the operator has no layers yet, and the
        // search goes by the operator's own layers.
        EXPECT_FALSE(op.HasLayerEffect("QUORAN.Primary"));
        for (u32 i = 0; i < 2; ++i) {
            auto layer = std::make_unique<Engine::COperator::CLayer>(&engine);
            layer->m_pGrading = &grading;
            layer->m_uLayerIndex = i;
            layer->m_pVariables = std::make_unique<CVxScriptParser>();
            if (i == 1) {
                texture->AddShare();
                layer->m_Textures[3] = texture;
            }
            op.m_Layers.push_back(std::move(layer));
        }
        EXPECT_EQ(texture->GetShareCount(), 3u);
        // Matching ignores case, takes either slash and drops a trailing one, but still compares
        // whole names, so fx/Bloom2 is no match.
        EXPECT_TRUE(op.HasLayerEffect("quoran.primary"));
        EXPECT_TRUE(op.HasLayerEffect("FX\\BLOOM/"));
        EXPECT_FALSE(op.HasLayerEffect("fx/Bloom2"));
        EXPECT_TRUE(op.m_Layers.back()->IsEffect("fx\\bloom"));
        EXPECT_FALSE(op.m_Layers.front()->IsEffect("fx/Bloom"));
        // A layer past the grading's end names no effect.
        Engine::COperator::CLayer stray(&engine);
        stray.m_pGrading = &grading;
        stray.m_uLayerIndex = 9;
        EXPECT_FALSE(stray.IsEffect("QUORAN.Primary"));
        stray.m_Textures[0] = texture;  // the creator's share, released with the stray layer
    }
    EXPECT_EQ(texture->GetShareCount(), 1u);
    EXPECT_EQ(texture->Release(), 0u);
}

}  // namespace

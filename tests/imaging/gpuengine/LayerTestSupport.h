#pragma once
// A layer of a device engine on the CPU device: the dispatch rig's engine
// with every pass kernel a recording stub, the two secondary-key kernels as
// stubs of their own (both given back with the rig), lookup tables of a chosen row count, stored
// parameters, and a dispatcher stand-in for the sequences tested apart
// from the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DispatchTestSupport.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/gpuengine/detail/VxLayerRender.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/moxcore/MoxTrace.h"

namespace vxtest {

using Tintora::CVxGradingParamStorage;
using Tintora::CVxKGCompositingEngine;
using Tintora::CVxMetaDataStorage;
using Tintora::CVxShaderParamStorage;

// What a key kernel saw: textures, memory and values as the pass stubs keep
// them.
template <const char* Entry>
void KeyStub(const KG::LaunchContext& c, u32 rowBegin, u32) {
    if (rowBegin != 0) return;
    SSeenLaunch seen{"KvColorSecondaryKey", Entry, {}};
    for (u32 i = 0; i < c.count; ++i) {
        const KG::LaunchArgument& a = c.args[i];
        SSeenArgument s;
        s.kind = a.kind;
        if (a.kind == KG::ElementKind::Memory) {
            s.data = a.memory.data;
            const u64 n = std::min<u64>(a.memory.bytes / 4, 64);
            s.floats.assign(reinterpret_cast<const f32*>(a.memory.data), reinterpret_cast<const f32*>(a.memory.data) + n);
        } else if (a.kind == KG::ElementKind::Texture) {
            s.data = a.texture.data;
            s.width = a.texture.width;
            s.height = a.texture.height;
            s.pitch = a.texture.rowBytes;
        } else if (a.kind == KG::ElementKind::Value) {
            std::memcpy(s.value, a.value, 16);
        }
        seen.args.push_back(std::move(s));
    }
    CStubLog::Get().Add(std::move(seen));
}
inline constexpr char kKeyEntry[] = "ShaderKernel_KvColorSecondaryKey";
inline constexpr char kKeyAwareEntry[] = "ShaderKernel_KvColorSecondaryKey_CSAware";

// A lookup table of rows rows for a texture unit, rows filled from seed.
inline std::unique_ptr<CVxShaderLookupTable> MakeTable(u32 unit, u32 rows, f64 seed = 1.0) {
    auto table = std::make_unique<CVxShaderLookupTable>(unit);
    // One function a row.
    for (u32 r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        EXPECT_TRUE(table->AddFunction(CVxShaderLookupTable::kHLSRange, (n + "r," + n + "g," + n + "b").c_str(), "v0,v1,v2,v3"));
    }
    CVxScriptParser script;
    CVxMetaDataStorage meta;
    char e[256];
    for (int v = 0; v < 4; ++v) EXPECT_TRUE(script.SetVariable(("v" + std::to_string(v) + ".x").c_str(), e, v ? 0.0 : seed));
    table->Update(&script, &meta, "Table", nullptr);
    EXPECT_EQ(table->GetRowCount(), rows);
    return table;
}

// A layer of the rig's engine, with its stored parameters as layer 0 of a
// grading.
struct SLayerRig : SDispatchRig {
    CVxGradingParamStorage grading;
    CVxShaderParamStorage* stored = nullptr;
    std::unique_ptr<CVxKGCompositingEngine::COperator::CLayer> layer;
    SB::VideoFrameRef key;
    std::shared_ptr<PN::CachedDeviceMemory> scratch;

    explicit SLayerRig(i32 api = 3, u32 vendor = 3) : SDispatchRig(api, vendor) {
        // The modules hold the global their colour-space-aware kernels read.
        for (const char* m : {"ColorCurves", "KvColorSecondaryKey"})
            KG::RegisterModuleGlobal(m, "inColorConvertParams", sizeof(KG::ColorConvertParams));
        EXPECT_NE(stubs.swaps.Swap("KvColorSecondaryKey", kKeyEntry, Tintora::KernelSignatureOf<Tintora::SecondaryKeyArgs>(),
                                   &KeyStub<kKeyEntry>),
                  nullptr);
        EXPECT_NE(stubs.swaps.Swap("KvColorSecondaryKey", kKeyAwareEntry, Tintora::KernelSignatureOf<Tintora::ColorSecondaryKeyArgs>(),
                                   &KeyStub<kKeyAwareEntry>),
                  nullptr);
        EXPECT_GE(grading.AddLayer(new CVxShaderParamStorage()), 0);
        stored = grading.GetLayerForWrite(0);
        layer = std::make_unique<CVxKGCompositingEngine::COperator::CLayer>(&engine);
        layer->m_pGrading = &grading;
        layer->m_pVariables = std::make_unique<CVxScriptParser>();
        key = MakeFrame(device);
        scratch = std::make_shared<PN::CachedDeviceMemory>(moxcore::classref::InterfaceRef(key));
    }
    CVxScriptParser& Vars() { return *layer->m_pVariables; }
    void SetVar(const char* name, f64 value) { ASSERT_TRUE(Vars().SetVariable(name, nullptr, value)) << name; }
    void SetPasses(std::initializer_list<const char*> names) {
        u32 i = 0;
        for (const char* n : names) layer->m_PassNames[i++] = n;
        layer->m_uPassCount = i;
    }
    const CVxShaderLookupTable* AddTable(u32 unit, u32 rows) {
        layer->m_LookupTables.emplace_back(CVxString("t"), MakeTable(unit, rows, 1.0 + layer->m_LookupTables.size()));
        return layer->m_LookupTables.back().second.get();
    }
    bool Render() { return layer->bRender(output, input, scratch); }
    bool Render(SB::VideoFrameRef& out, SB::VideoFrameRef& in) { return layer->bRender(out, in, scratch); }
    // The layer as RenderLayer reads it, for the sequences run against the
    // dispatcher stand-in.
    Tintora::SLayerInputs Inputs() {
        Tintora::SLayerInputs l;
        l.device = device;
        l.colourSpaceAware = engine.m_bColorSpaceAware;
        l.colorParams = engine.m_pColorParams;
        l.frameColorSpace = engine.m_FrameColorSpace;
        l.settings = engine.m_Settings;
        l.variables = layer->m_pVariables.get();
        l.stored = stored;
        for (const auto& t : layer->m_LookupTables) l.tables.push_back(t.second.get());
        l.textures = layer->m_Textures;
        l.passNames = layer->m_PassNames;
        l.passCount = layer->m_uPassCount;
        l.opacity = layer->m_fOpacity;
        l.alphaMode = layer->m_uAlphaMode;
        l.maskMode = layer->m_uMaskMode;
        return l;
    }
};

// One hand-over as the dispatcher stand-in saw it.
struct SHandOverRecord {
    SB::IVideoFrame* output = nullptr;
    SB::IVideoFrame* input = nullptr;
    std::vector<std::string> passes;
    CVxScriptParser* variables = nullptr;
    f32 opacity = 0;
    u32 alphaMode = 0, maskMode = 0, flags = 0;
    KG::TextureRef extra1, extra2;
    bool scratch = false;
    // FillColor as the hand-over's variables held it (-1 when unset).
    f64 fill[4] = {};
};

// Records each hand-over and writes its target as the dispatcher does: a
// new frame when output and input name one frame, else the output.
struct SDispatcherStandIn {
    explicit SDispatcherStandIn(KG::DeviceRef d) : device(std::move(d)) {}
    KG::DeviceRef device;
    std::vector<SHandOverRecord> calls;
    bool result = true;
    std::vector<SB::VideoFrameRef> made;

    Tintora::FnHandOver Fn() {
        return [this](Tintora::SHandOver& h) {
            SHandOverRecord r;
            r.input = h.input->get();
            for (u32 i = 0; i < h.passCount; ++i) r.passes.push_back(h.passNames[i].GetText());
            r.variables = h.variables;
            r.opacity = h.opacity;
            r.alphaMode = h.alphaMode;
            r.maskMode = h.maskMode;
            r.flags = h.featureFlags;
            r.extra1 = h.extraTexture1 ? *h.extraTexture1 : nullptr;
            r.extra2 = h.extraTexture2 ? *h.extraTexture2 : nullptr;
            r.scratch = h.scratch != nullptr;
            for (u32 c = 0; c < 4; ++c)
                r.fill[c] = h.variables ? h.variables->GetVariableValue((std::string("FillColor.") + "xyzw"[c]).c_str(), -1.0) : -1.0;
            if (h.output->get() == h.input->get()) {
                const SB::FrameRect b = (*h.input)->GetBounds();
                made.push_back(MakeFrame(device, b.width, b.height, (*h.input)->GetPixelFormat()));
                *h.output = made.back();
            }
            r.output = h.output->get();
            calls.push_back(std::move(r));
            return result;
        };
    }
};

}  // namespace vxtest

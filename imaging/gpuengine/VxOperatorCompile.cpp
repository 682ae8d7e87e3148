// Compiling one grading layer into a device layer: its effect template
// (through the template cache the CPU engine shares), its own script and
// lookup tables, its passes and its LUT textures.
#include "imaging/cpuengine/detail/VxEffectTemplateCache.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/grading/textures/VxTextureTarget.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/markup/VxSimpleTemplateParser.h"
#include "imaging/markup/detail/VxEffectColorSpace.h"
#include "imaging/script/VxScriptParser.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "imaging/storage/VxValue.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using CLayer = CVxKGCompositingEngine::COperator::CLayer;

namespace {

// The target's suffix is part of the key, so one path can be listed both as a 1D and as a 3D
// texture. LoadTexture depends on this when it tries the two in turn.
std::string TextureKey(const CVxString& path, u32 target) {
    std::string key(path.GetText(), path.GetLength());
    key += TextureTargetSuffix(target);
    return key;
}

}  // namespace

// Gives back one share; null is ignored. It takes m_TextureMutex itself, and std::mutex is not
// recursive, so a caller must not hold that lock. The map is scanned by pointer because the key is
// not at hand here.
void CVxKGCompositingEngine::ReleaseTexture(CVxKGTexture* texture) {
    if (!texture) return;
    {
        std::lock_guard<std::mutex> lock(m_TextureMutex);
        // The cache holds no share: the last holder takes the entry out.
        if (texture->GetShareCount() == 1)
            for (auto it = m_TextureCache.begin(); it != m_TextureCache.end();)
                it = it->second == texture ? m_TextureCache.erase(it) : std::next(it);
    }
    texture->Release();
}

// With no layer at this index the constructor stops before reading any setting. An effect name
// starting with "__" keeps mode and opacity settings but gets no script, passes or textures.
CLayer::CLayer(CVxKGCompositingEngine* engine, IVxCompDataProvider* provider, CVxGradingParamStorage* grading, u32 layerIndex,
               f64 pixelSize)
    : m_pEngine(engine), m_pGrading(grading), m_uLayerIndex(layerIndex) {
    CVxShaderParamStorage* layer = grading && layerIndex < grading->GetLayerCount() ? grading->GetLayer(layerIndex) : nullptr;
    if (!layer) return;
    m_uAlphaMode = layer->GetMaskMode();
    m_uMaskMode = layer->GetVectorMask();
    m_fOpacity = layer->GetOpacity();
    m_EffectName = layer->GetEffectName();
    if (m_EffectName.StartsWith("__")) return;

    const u32 version = engine ? engine->m_uRenderFlags : 0;
    const SVxCachedTemplate* entry = VxFindOrBuildEffectTemplate(m_EffectName, version);
    // What is thrown is a plain bool, so a handler for std::exception does not catch it.
    if (!entry) throw false;
    if (engine) ++engine->m_uCompilations;

    // The cached entry is shared and const, so the layer works on its own copies: the token loop
    // consumes the pass text, and script and tables take this layer's values.
    CVxString passes(entry->passes);
    m_pVariables = std::make_unique<CVxScriptParser>(entry->interpreter);
    m_dMinPixelSize = entry->minPixelSize;
    for (u32 i = 0; i < entry->lookupTables.GetCount(); ++i)
        if (const CVxShaderLookupTable* table = entry->lookupTables.GetValue(i))
            m_LookupTables.emplace_back(entry->lookupTables.GetKey(i), std::make_unique<CVxShaderLookupTable>(*table));

    m_pVariables->SetVariableValue("__PixelSize", pixelSize);
    m_pVariables->SetVariableValue("__AlgorithmVersion", f64(version));
    // Values go in before Execute so that the script can compute from them. A value named like a
    // declared texture holds a file name, not a number, and is left for the texture loop.
    for (u32 i = 0; i < layer->GetValueCount(); ++i) {
        const CVxValue* value = layer->GetValueAt(i);
        if (!value || entry->textures.Find(value->GetName())) continue;
        m_pVariables->SetVariableValue(value->GetName().GetText(), value->GetDouble(0.0));
    }
    char error[256] = {};
    m_pVariables->Execute(error);
    static const std::shared_ptr<KG::ColorConvertParams> kNoParams;
    SetColorSpaceShaderConstants(engine && engine->m_bColorSpaceAware, m_EffectName, m_pVariables.get(),
                                 engine ? engine->m_FrameColorSpace : moxmediatypes::color::ColorSpace{},
                                 engine ? engine->m_pColorParams : kNoParams);

    // Conditions in the pass list are evaluated only now, because they may depend on variables
    // that the script has just computed.
    if (passes.Find("?") >= 0) passes = EvaluateConditionalText(passes, m_pVariables.get());
    CVxString token;
    // Blank tokens take no slot: "A, ;B" gives two passes. Names beyond kMaxPasses are dropped.
    while (m_uPassCount < kMaxPasses && passes.TakeToken(",;", token)) {
        token.Trim("\n\t \r");
        if (!token.IsEmpty()) m_PassNames[m_uPassCount++] = token;
    }

    for (auto& [name, table] : m_LookupTables) table->Update(m_pVariables.get(), layer, name, engine ? engine->m_pColorParams : kNoParams);

    for (u32 i = 0; i < entry->textures.GetCount(); ++i) {
        const CVxSimpleTemplateParser::STexture* declared = entry->textures.GetValue(i);
        if (!declared) continue;
        const CVxString& texName = entry->textures.GetKey(i);
        CVxString file = declared->defaultFile;
        // A value on the layer replaces the template's default even when it is empty, which then
        // clears the slot below.
        if (const CVxValue* value = layer->FindValue(texName)) file = value->GetString();
        // Units count from 1 and slots from 0, so unit 1 fills m_Textures[0]; a unit outside the
        // range is skipped.
        if (declared->unit < 1 || declared->unit > kTextureSlots) continue;
        CVxKGTexture*& slot = m_Textures[declared->unit - 1];
        if (file.IsEmpty() || file == "*") {
            if (engine) engine->ReleaseTexture(slot);
            slot = nullptr;
            continue;
        }
        // A LUT from the provider wins over a file of the same name and does not enter the texture
        // cache.
        if (CVx3DLUT* lut = provider ? provider->GetLUT(file) : nullptr) {
            if (engine) engine->ReleaseTexture(slot);
            slot = new CVxKGTexture(*lut, engine ? engine->m_pDevice : KG::DeviceRef());
            continue;
        }
        // Resolved in the LUT folders or under the template's own; a name
        // that would climb out of them resolves to nothing and fails.
        CVxString path;
        CVxGlobalSettings::Instance().FindLUTFile(path, file, entry->folder);
        if (slot && slot->GetName().Compare(path, 2) == 0) continue;
        // A texture that fails to load does not throw: it overwrites the first two pass names, and
        // the loop goes on with the remaining textures.
        if (path.IsEmpty() || !LoadTexture(declared->unit, declared->target, path)) {
            m_PassNames[0] = "QUORAN.BadTexture";
            m_PassNames[1] = CVxString();
        }
    }
}

// Fills the slot from the engine's cache or from disk. On failure the slot keeps what it had.
bool CLayer::LoadTexture(u32 unit, u32 target, const CVxString& path) {
    if (!m_pEngine || unit < 1 || unit > kTextureSlots) return false;
    CVxKGCompositingEngine& engine = *m_pEngine;
    CVxKGTexture* texture = nullptr;
    {
        // The lock spans look-up, load and insertion, so two layers asking for the same path do
        // not both load it.
        std::lock_guard<std::mutex> lock(engine.m_TextureMutex);
        auto find = [&](u32 t) -> CVxKGTexture* {
            auto it = engine.m_TextureCache.find(TextureKey(path, t));
            return it == engine.m_TextureCache.end() ? nullptr : it->second;
        };
        // Target 0 means the caller does not care: a cached 3D texture is preferred, then a 1D
        // one.
        if (target != 0) {
            texture = find(target);
            if (texture && texture->GetTarget() != target) return false;
        } else {
            texture = find(kVxTexture3D);
            if (!texture) texture = find(kVxTexture1D);
        }
        if (texture) {
            texture->AddShare();
        } else {
            texture = new CVxKGTexture(nullptr, path, target, engine.m_pDevice);
            if (texture->IsEmpty()) {
                texture->Release();
                return false;
            }
            // The key uses the target the texture reports, not the requested one, which may be 0;
            // later look-ups by real target then find it.
            const std::string key = TextureKey(path, texture->GetTarget());
            // A key taken by another texture keeps it; this one stays unlisted.
            engine.m_TextureCache.emplace(key, texture);
        }
    }
    CVxKGTexture*& slot = m_Textures[unit - 1];
    // This runs after the lock is dropped because ReleaseTexture takes it again. The new share is
    // already held, so reloading the texture the slot holds does not destroy it.
    engine.ReleaseTexture(slot);
    slot = texture;
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END

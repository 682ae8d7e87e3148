// Compiling one grading layer: template record from the shared cache, the
// layer's values in its own interpreter, pass list, lookup tables and
// textures.
#include "imaging/cpuengine/detail/VxCPUEffectLayer.h"

#include <sys/stat.h>

#include "imaging/cpuengine/detail/VxEffectTemplateCache.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/textures/VxCPUTexture.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/markup/detail/VxEffectColorSpace.h"
#include "imaging/storage/VxGlobalSettings.h"

// The constructor does all the compiling in one go, and its order matters: the interpreter takes
// the layer's values and runs its script before the pass list, the lookup tables and the textures
// are worked out, since the first two depend on the results. Textures for units 1 to 15 live in
// slots numbered one lower, and a filled slot holds one share that ReleaseSlot gives back. A layer
// without parameters, or with an effect name starting with "__", gets no passes, and RenderLayer
// answers false for it.
VX_NAMESPACE_BEGIN

// The texture registry's key suffix of a target (its header's target
// constants clash with the shader machine's).
VX_API const char* TextureTargetSuffix(u32 target);

namespace Tintora {

using CLayer = CVxCPUCompositingEngine::COperator::CLayer;

namespace {

// Textures open only as regular files: a folder or a device carrying a
// texture's name is no LUT.
bool IsRegularFile(const CVxString& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes.
    return !path.IsEmpty() && ::stat(path.GetText(), &st) == 0 && S_ISREG(st.st_mode);
}

// Cuts blanks from both ends; a token of blanks alone comes back empty, which the pass list loop
// relies on to drop it.
CVxString Trimmed(const CVxString& token) {
    const char* b = token.GetText();
    const char* e = b + token.GetLength();
    auto blank = [](char c) { return c == '\n' || c == '\t' || c == ' ' || c == '\r'; };
    while (b < e && blank(*b)) ++b;
    while (e > b && blank(e[-1])) --e;
    return CVxString(b, u32(e - b));
}

}  // namespace

CLayer::CLayer(CVxCPUCompositingEngine* engine, CVxGradingParamStorage* grading, u32 index, f64 pixelSize)
    : m_pEngine(engine), m_pGrading(grading), m_uIndex(index) {
    CVxShaderParamStorage* layer = GetLayerParams();
    if (!layer) return;
    m_uMaskMode = layer->GetMaskMode();
    m_uVectorMaskMode = layer->GetVectorMask();
    m_fOpacity = layer->GetOpacity();
    m_Effect = layer->GetEffectName();
    if (m_Effect.StartsWith("__")) return;

    const u32 version = engine->GetAlgorithmVersion();
    const SVxCachedTemplate* record = VxFindOrBuildEffectTemplate(m_Effect, version);
    // This throw comes before the layer holds a table or texture, which matters because the
    // destructor does not run when a constructor throws.
    if (!record) throw IVxCompositingEngine::ERenderError(IVxCompositingEngine::kNoTemplate);
    CVxString passes = record->passes;

    // The layer works on its own interpreter built from the record, so the values set below do not
    // reach the shared template.
    m_pInterpreter = std::make_unique<CVxScriptParser>(record->interpreter);
    m_dMinPixelSize = record->minPixelSize;
    for (u32 i = 0; i < record->lookupTables.GetCount(); ++i)
        if (const CVxShaderLookupTable* t = record->lookupTables.GetValue(i))
            m_Tables.Set(record->lookupTables.GetKey(i), new CVxShaderLookupTable(*t));

    CVxScriptParser& interp = *m_pInterpreter;
    interp.SetVariableValue("__PixelSize", pixelSize);
    interp.SetVariableValue("__AlgorithmVersion", f64(version));
    for (u32 i = 0; const CVxValue* v = layer->GetValueAt(i); ++i) {
        // A texture parameter names a file, not a number.
        if (!record->textures.IsEmpty() && record->textures.Find(v->GetName())) continue;
        interp.SetVariableValue(v->GetName().GetText(), v->GetDouble(0.0));
    }
    // Must follow the variable settings above, because the script computes from them, and precede
    // the pass conditions and table updates, which read its results.
    interp.Execute(nullptr);
    SetColorSpaceShaderConstants(engine->m_bColorSpaceAware, m_Effect, &interp, engine->m_ColorSpace, engine->m_pConverterParams);

    if (passes.Find("?") >= 0) passes = EvaluateConditionalText(passes, &interp);
    {
        const char* p = passes.GetText();
        const char* end = p + passes.GetLength();
        // The test is <= so that the text after the last separator is still visited. With "A, B;"
        // the loop stores "A", then "B", then meets an empty piece at the end, drops it and stops
        // with p past end. Names beyond kMaxPasses are ignored.
        while (p <= end && m_uPassCount < kMaxPasses) {
            const char* q = p;
            while (q < end && *q != ',' && *q != ';') ++q;
            const CVxString name = Trimmed(CVxString(p, u32(q - p)));
            if (!name.IsEmpty()) m_Passes[m_uPassCount++] = name;
            p = q + 1;
        }
    }

    for (u32 i = 0; i < m_Tables.GetCount(); ++i)
        m_Tables.GetValue(i)->Update(&interp, layer, m_Tables.GetKey(i), engine->m_pConverterParams);

    for (u32 i = 0; i < record->textures.GetCount(); ++i) {
        const CVxSimpleTemplateParser::STexture* t = record->textures.GetValue(i);
        if (!t) continue;
        const u32 unit = t->unit;
        // Unit 0 is the source image; the layer has slots for 1 to 15 only.
        if (unit == 0 || unit > kTextureSlots) continue;
        const CVxString& texName = record->textures.GetKey(i);
        const CVxValue* given = layer->FindValue(texName);
        // A value given by the layer wins even when it is empty: it then clears the slot and does
        // not fall back to the template's default file.
        const CVxString file = given ? given->GetString() : t->defaultFile;
        if (file.IsEmpty() || file.Compare("*") == 0) {
            ReleaseSlot(unit - 1);
            continue;
        }
        IVxCompDataProvider* provider = engine->GetProvider();
        // The provider is asked before the disk. Once it knows the name the search ends, even if
        // its table is empty, in which case the slot stays empty.
        if (CVx3DLUT* lut = provider ? provider->GetLUT(file) : nullptr) {
            ReleaseSlot(unit - 1);
            if (!lut->IsEmpty()) m_Textures[unit - 1] = new CVxCPUTexture(*lut);
            continue;
        }
        CVxString path;
        CVxGlobalSettings::Instance().FindLUTFile(path, file, record->folder);
        if (CVxCPUTexture* held = m_Textures[unit - 1]; held && !path.IsEmpty() && held->GetName().Compare(path, 2) == 0) continue;
        if (!IsRegularFile(path) || !LoadTexture(unit, t->target, path)) {
            // A texture that cannot be loaded does not stop the compile. The first pass name is
            // replaced, so RenderLayer no longer takes the branch of the intended effect, and the
            // loop goes on with the remaining textures.
            engine->SetTextureWarning(1);
            m_bBadTexture = true;
            m_Passes[0] = "QUORAN.BadTexture";
            m_Passes[1].Clear();
        }
    }
}

CLayer::~CLayer() {
    for (u32 s = 0; s < kTextureSlots; ++s) ReleaseSlot(s);
}

CVxShaderParamStorage* CLayer::GetLayerParams() const {
    if (!m_pGrading || m_uIndex >= m_pGrading->GetLayerCount()) return nullptr;
    return m_pGrading->GetLayer(m_uIndex);
}

// Takes a slot index, which is the unit minus one. Clearing the pointer makes a second call
// harmless, and an index out of range is ignored.
void CLayer::ReleaseSlot(u32 slot) {
    if (slot < kTextureSlots && m_Textures[slot]) {
        m_Textures[slot]->Release();
        m_Textures[slot] = nullptr;
    }
}

// Fills the slot of a unit from the cache or, failing that, from the file. On false the slot keeps
// what it had. Target 0 accepts either kind and tries the 3D entry before the 1D one.
bool CLayer::LoadTexture(u32 unit, u32 target, const CVxString& path) {
    if (unit == 0 || unit > kTextureSlots) return false;
    CVxIndex<CVxCPUTexture>& cache = m_pEngine->GetTextureCache();
    CVxCPUTexture* texture = nullptr;
    if (target == 0) {
        texture = cache.Find(path + TextureTargetSuffix(kVxTexture3D));
        if (!texture) texture = cache.Find(path + TextureTargetSuffix(kVxTexture1D));
        if (texture) texture->AddShare();
    } else {
        texture = cache.Find(path + TextureTargetSuffix(target));
        if (texture) {
            if (texture->GetTarget() != target) return false;
            texture->AddShare();
        }
    }
    if (!texture) {
        texture = new CVxCPUTexture(&cache, path, target);
        if (texture->IsEmpty()) {
            texture->Release();
            return false;
        }
    }
    // The old texture goes only after the new one has its own share, so loading the texture the
    // slot already holds cannot drop its last share.
    ReleaseSlot(unit - 1);
    m_Textures[unit - 1] = texture;
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END

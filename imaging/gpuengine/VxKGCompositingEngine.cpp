/*
 * Creates the compositing engine, its operators and its layers, tears them down, and finds
 * operators by name. The engine owns the operators in a map keyed by upper-cased name, each
 * operator owns its layers, and a layer holds shares of textures that it gives back through the
 * engine. Destruction therefore runs from the operators downwards while the texture cache still
 * exists.
 */
#include "imaging/gpuengine/VxKGCompositingEngine.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
namespace {

// Lookup and insertion both have to build their key here; "*lut" and "*LUT" then meet at the same
// entry.
std::string OperatorKey(const CVxString& name) {
    std::string key(name.GetText(), name.GetLength());
    for (char& c : key) c = VxToUpperAscii(c);
    return key;
}

}  // namespace

CVxKGCompositingEngine::COperator::CLayer::CLayer(CVxKGCompositingEngine* engine) : m_pEngine(engine) {}

CVxKGCompositingEngine::COperator::CLayer::~CLayer() {
    // Each slot holds one share; the last share deletes the texture and
    // takes it out of the engine's cache.
    for (CVxKGTexture*& texture : m_Textures) {
        // A layer without an engine has no cache to update, so its share is dropped directly.
        if (texture && m_pEngine)
            m_pEngine->ReleaseTexture(texture);
        else if (texture)
            texture->Release();
        texture = nullptr;
    }
    m_LookupTables.clear();
    m_pVariables.reset();
}

// Asks the grading for the name at call time instead of using m_EffectName; no grading or no layer
// at that index means no match.
bool CVxKGCompositingEngine::COperator::CLayer::IsEffect(const CVxString& name) const {
    if (!m_pGrading) return false;
    const CVxShaderParamStorage* layer = m_pGrading->GetLayer(m_uLayerIndex);
    return layer && layer->GetEffectName().Compare(name, 2) == 0;
}

CVxKGCompositingEngine::COperator::COperator(CVxKGCompositingEngine* engine, CVxGradingParamStorage* grading, u32 inputs,
                                             const CVxString& name)
    : m_pEngine(engine), m_pGrading(grading), m_uInputs(inputs), m_Name(name) {}

CVxKGCompositingEngine::COperator::~COperator() { m_Layers.clear(); }

bool CVxKGCompositingEngine::COperator::HasLayerEffect(const CVxString& name) const {
    for (const auto& layer : m_Layers)
        if (layer && layer->IsEffect(name)) return true;
    return false;
}

CVxKGCompositingEngine::CVxKGCompositingEngine(const SVxColorManagementSettings& settings)
    : m_Settings(settings), m_ColorParamsId(moxcore::utility::Guid::Generate()) {
    // These two steps take two inputs and have no grading, so they are registered up front.
    for (const char* name : {"*lut", "*fade"}) {
        const CVxString n(name);
        m_Operators[OperatorKey(n)] = std::make_unique<COperator>(this, nullptr, 2, n);
    }
}

CVxKGCompositingEngine::~CVxKGCompositingEngine() {
    // Layers release their textures before the cache that names them goes.
    m_Operators.clear();
    m_CalibrationList.clear();
    m_PendingProbes.clear();
    m_AnsweredProbes.clear();
    m_pColorParams.reset();
    m_TextureCache.clear();
    m_pDeviceCompanion.reset();
    m_pDevice.reset();
}

// Setting the mode already in force keeps the compiled layers.
void CVxKGCompositingEngine::SetColorSpaceAware(bool aware) {
    // Layers compiled in the other mode hold the other mode's constants
    // and folded gammas: they compile again on their next use.
    if (aware != m_bColorSpaceAware)
        for (auto& [key, op] : m_Operators) op->m_Layers.clear();
    m_bColorSpaceAware = aware;
}

void CVxKGCompositingEngine::QueueVecColorID(f64 x, f64 y, const CVxString& id) {
    SVecColorID probe;
    probe.x = x;
    probe.y = y;
    probe.id = id;
    m_PendingProbes.push_back(std::move(probe));
}

// The map keeps ownership; an unknown name gives null.
CVxKGCompositingEngine::COperator* CVxKGCompositingEngine::FindOperator(const CVxString& name) const {
    const auto it = m_Operators.find(OperatorKey(name));
    return it == m_Operators.end() ? nullptr : it->second.get();
}

}  // namespace Tintora

VX_NAMESPACE_END

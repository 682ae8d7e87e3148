/*
 * Gathers what one layer pass needs, from the engine and from the layer itself, into one
 * SLayerInputs record and passes it to RenderLayer with the frames and the scratch memory. The
 * engine's kernel dispatch goes along as a callback, which unpacks the hand-over it receives into
 * a bInvokeKernels call. A layer without an engine reports failure before anything is gathered.
 */
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxLayerRender.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

bool CVxKGCompositingEngine::COperator::CLayer::bRender(SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame,
                                                        std::shared_ptr<PN::CachedDeviceMemory> scratchMemory) {
    CVxKGCompositingEngine* engine = m_pEngine;
    if (!engine) return false;
    SLayerInputs layer;
    // A copy: the device stays alive for the whole layer.
    layer.device = engine->m_pDevice;
    layer.companion = layer.device ? layer.device->GetCompanion() : nullptr;
    layer.colourSpaceAware = engine->m_bColorSpaceAware;
    layer.hardwareResident = engine->m_bHardwareResident;
    layer.settings = engine->m_Settings;
    layer.colorParams = engine->m_pColorParams;
    layer.colorParamsId = engine->m_ColorParamsId;
    layer.frameColorSpace = engine->m_FrameColorSpace;
    layer.variables = m_pVariables.get();
    // Without a grading, or with an index past its last layer, stored is null and GetLayer is
    // never asked.
    layer.stored = m_pGrading && m_uLayerIndex < m_pGrading->GetLayerCount() ? m_pGrading->GetLayer(m_uLayerIndex) : nullptr;
    layer.tables.reserve(m_LookupTables.size());
    // Plain pointers: m_LookupTables goes on owning the tables, so it must stay unchanged until
    // RenderLayer returns.
    for (const auto& t : m_LookupTables) layer.tables.push_back(t.second.get());
    layer.textures = m_Textures;
    layer.passNames = m_PassNames;
    layer.passCount = m_uPassCount;
    layer.opacity = m_fOpacity;
    layer.alphaMode = m_uAlphaMode;
    layer.maskMode = m_uMaskMode;
    return RenderLayer(layer, outputFrame, inputFrame, scratchMemory, [engine](SHandOver& h) {
        return engine->bInvokeKernels(*h.output, *h.input, h.passNames, h.passCount, h.variables, h.opacity, h.scratch, h.alphaMode,
                                      h.maskMode, h.featureFlags, h.extraTexture1, h.extraTexture2);
    });
}

}  // namespace Tintora

VX_NAMESPACE_END

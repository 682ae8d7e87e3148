#include "imaging/cpuengine/VxCPUCompositingEngine.h"

#include <memory>

#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/markup/VxHSL.h"
#include "imaging/markup/VxShaderLookupTable.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

bool CVxCPUCompositingEngine::RunColorCurvesPass(CVxComplexFrameBuffer* destination, CVxFrameBuffer* source,
                                                 const CVxShaderLookupTable* table0, const CVxShaderLookupTable* table1,
                                                 const CVxShaderParamStorage* layer, CVxScriptParser* interpreter) {
    if (!destination || !source || !table0 || !table1 || !table0->GetRows() || !table1->GetRows()) return false;
    if (destination->GetWidth() != source->GetWidth() || destination->GetHeight() != source->GetHeight()) return false;
    // A complex source is read as it is; any other frame through a view of its memory.
    std::unique_ptr<CVxComplexFrameBuffer> view;
    CVxComplexFrameBuffer* src = dynamic_cast<CVxComplexFrameBuffer*>(source);
    if (!src) {
        view = std::make_unique<CVxComplexFrameBuffer>(*source);
        if (!view->GetRowTable()) return false;
        src = view.get();
    }
    auto ctx = std::make_unique<CVxCPUShaderContext>();
    if (!ctx->BindTexture(2, CVxShaderLookupTable::kEntries, table0->GetRowCount(), 1, kVxTexture2D, 4, table0->GetRows(), 0) ||
        !ctx->BindTexture(3, CVxShaderLookupTable::kEntries, table1->GetRowCount(), 1, kVxTexture2D, 4, table1->GetRows(), 0))
        return false;
    const i32 mask = CVxHSL::GetActiveCurveMask(layer);
    u8 switches[16] = {};
    for (u32 k = 0; k < 5; ++k) switches[k] = (mask >> k) & 1;
    const CVxString name("ColorCurves");
    return ctx->RunPasses(destination, src, &name, 1, interpreter, 1, 1.0f, nullptr, 0, 0, switches, 0);
}

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// The CPU compositing engine. Only its colour-curves pass is here so far.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxFrameBuffer;
class CVxScriptParser;
class CVxShaderLookupTable;

namespace Tintora {

class CVxComplexFrameBuffer;
class CVxShaderParamStorage;

/// The CPU compositing engine.
class VX_API CVxCPUCompositingEngine {
public:
    /// The "ColorCurves" pass of an HSL layer from source into destination
    /// (float RGBA of the source's size): table0 on unit 2, table1 on unit 3,
    /// switches 0 to 4 from the layer's active curves, uniforms from
    /// interpreter. False, destination untouched, when a table is empty or
    /// the sizes differ. Any thread; the objects are only read.
    static bool RunColorCurvesPass(CVxComplexFrameBuffer* destination, CVxFrameBuffer* source, const CVxShaderLookupTable* table0,
                                   const CVxShaderLookupTable* table1, const CVxShaderParamStorage* layer, CVxScriptParser* interpreter);
};

}  // namespace Tintora

VX_NAMESPACE_END

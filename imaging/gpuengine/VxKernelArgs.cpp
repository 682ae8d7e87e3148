/*
 * Finds a layer's lookup table by texture unit with a linear scan that skips null entries; the
 * first match wins and null means none.
 */
#include "imaging/gpuengine/detail/VxKernelArgs.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/markup/VxShaderLookupTable.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

const CVxShaderLookupTable* FindLayerLookupTable(const CVxShaderLookupTable* const* tables, u32 count, u32 n) {
    if (!tables) return nullptr;
    for (u32 i = 0; i < count; ++i)
        if (tables[i] && tables[i]->GetUnit() == n) return tables[i];
    return nullptr;
}

}  // namespace Tintora

VX_NAMESPACE_END

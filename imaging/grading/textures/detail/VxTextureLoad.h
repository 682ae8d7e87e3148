#pragma once
// What the CPU, device and OpenGL textures share about a table's target.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/textures/VxTextureTarget.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// A cube is drawn as a 3D texture, a set of curves as a 1D one.
inline u32 TextureTargetOf(const CVx3DLUT& table) { return table.Is3D() ? kVxTexture3D : kVxTexture1D; }

// The dimension a table file is read with for a target: 2 for 3D, 1 for
// any other target, 0 (either) for none.
inline u32 TextureLoadDimension(u32 target) { return target == kVxTexture3D ? 2 : target != 0 ? 1 : 0; }

// Loads the table file for a target (0: either kind) and returns the
// target, taken from what was read where it was 0. A failed load leaves
// the table empty and the target as it was.
inline u32 LoadTextureTable(CVx3DLUT& table, const CVxString& name, u32 target) {
    table.LoadFromFile(name, false, TextureLoadDimension(target), true);
    return target == 0 && !table.IsEmpty() ? TextureTargetOf(table) : target;
}

}  // namespace Tintora

VX_NAMESPACE_END

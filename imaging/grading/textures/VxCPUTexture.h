#pragma once
// Tintora::CVxCPUTexture: a LUT as the CPU engine's texture, loaded by name
// and entered in the engine's index under the name and its target suffix,
// or made from a copy of an existing table.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/objects/VxSharedObject.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/luts/Vx3DLUT.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

/// A shared LUT texture of the CPU engine (count starts at 1; release with
/// Release). The name form loads the file and enters itself in the index
/// under name + TextureTargetSuffix, also when the load failed (then the
/// table is empty); it leaves the entry on destruction only when the entry
/// still names it. The table form copies the table, so the source may go
/// away. Used on the thread that drives its engine.
class VX_API CVxCPUTexture : public CVx3DLUT, public CVxSharedObject {
public:
    // Target 0 accepts any table and becomes kVxTexture3D for a cube,
    // kVxTexture1D for a 1D table.
    CVxCPUTexture(CVxIndex<CVxCPUTexture>* index, const CVxString& name, u32 target);
    explicit CVxCPUTexture(const CVx3DLUT& table);
    ~CVxCPUTexture() override;

    const CVxString& GetName() const { return m_Name; }
    u32 GetTarget() const { return m_uTarget; }
    CVxIndex<CVxCPUTexture>* GetIndex() const { return m_pIndex; }
    bool IsRegistered() const { return m_bRegistered; }
    // name + suffix of the target.
    CVxString GetRegistryKey() const;

private:
    CVxString m_Name;
    u32 m_uTarget = 0;
    CVxIndex<CVxCPUTexture>* m_pIndex = nullptr;
    bool m_bRegistered = false;
};

}  // namespace Tintora

VX_NAMESPACE_END

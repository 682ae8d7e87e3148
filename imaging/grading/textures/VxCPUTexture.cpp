#include "imaging/grading/textures/VxCPUTexture.h"

#include "imaging/grading/textures/detail/VxTextureLoad.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

CVxCPUTexture::CVxCPUTexture(CVxIndex<CVxCPUTexture>* index, const CVxString& name, u32 target)
    : m_Name(name), m_uTarget(target), m_pIndex(index) {
    m_uTarget = LoadTextureTable(*this, name, target);
    // Entered also when the load failed, so the engine does not load it again.
    if (m_pIndex) m_pIndex->Set(GetRegistryKey(), this);
    m_bRegistered = true;
}

CVxCPUTexture::CVxCPUTexture(const CVx3DLUT& table) : CVx3DLUT(table), m_uTarget(TextureTargetOf(table)) { SetTitle(table.GetTitle()); }

CVxCPUTexture::~CVxCPUTexture() {
    if (m_bRegistered && m_pIndex) {
        const CVxString key = GetRegistryKey();
        // A newer texture of the same key keeps its entry.
        if (m_pIndex->Find(key) == this) m_pIndex->Remove(key);
    }
}

CVxString CVxCPUTexture::GetRegistryKey() const {
    CVxString key(m_Name);
    key += TextureTargetSuffix(m_uTarget);
    return key;
}

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// Tintora::CVxOpenGLTexture: a LUT uploaded into an OpenGL texture (with a
// second texture for its shaper), and the binding record that puts both
// on texture units for drawing.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/objects/VxSharedObject.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/luts/Vx3DLUT.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

/// A shared OpenGL texture of a LUT (count starts at 1; release with
/// Release). Made, used and released on a thread with the GL context
/// current; the destructor deletes the texture name when the context it was
/// made in is current. Texture name 0 marks a failed texture (file not
/// loaded, table too large, no upload), which draws nothing. The name form
/// enters itself in the index under name + suffix and makes a second texture
/// of the table's shaper.
class VX_API CVxOpenGLTexture : public CVxSharedObject {
public:
    explicit CVxOpenGLTexture(const CVx3DLUT& table);
    CVxOpenGLTexture(CVxIndex<CVxOpenGLTexture>* index, const CVxString& name, u32 target);
    ~CVxOpenGLTexture() override;

    u32 GetTexture() const { return m_uTexture; }
    u32 GetValueCount() const { return m_uValueCount; }
    u32 GetTarget() const { return m_uTarget; }
    const CVxString& GetName() const { return m_Name; }
    const f32* GetTextureScale() const { return m_TextureScale; }
    const f32* GetTextureOffset() const { return m_TextureOffset; }
    CVxOpenGLTexture* GetSubTexture() const { return m_pSubTexture; }

private:
    bool Upload(const CVx3DLUT& table);
    void DeleteTexture();

    CVxString m_Name;
    u32 m_uTexture = 0;
    u32 m_uValueCount = 0;
    u32 m_uTarget = 0;
    CVxIndex<CVxOpenGLTexture>* m_pIndex = nullptr;
    f32 m_TextureScale[4] = {};
    f32 m_TextureOffset[4] = {};
    CVxOpenGLTexture* m_pSubTexture = nullptr;
    const void* m_pContext = nullptr;
};

/// What a draw binds: the texture (not owned) and the GL wrap and filter
/// enumerants. On the thread with the texture's context current.
struct VX_API CVxOpenGLTextureBinding {
    CVxOpenGLTexture* pTexture = nullptr;
    u32 wrapS = 0x812F;  // GL_CLAMP_TO_EDGE
    u32 wrapT = 0x812F;
    u32 wrapR = 0x812F;
    u32 filter = 0x2601;  // GL_LINEAR

    // The sub-texture on unit firstUnit and the texture on the next (or the
    // texture alone on firstUnit), each with this record's wrap and filter;
    // leaves GL_TEXTURE0 active. Nothing for a null texture.
    void Bind(u32 firstUnit) const;
};

}  // namespace Tintora

VX_NAMESPACE_END

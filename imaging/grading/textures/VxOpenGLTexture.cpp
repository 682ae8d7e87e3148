/*
 * Uploads a colour table into a GL texture and binds such textures for a draw. Both constructors
 * record the current context, generate a name, bind it and let the table fill it; a failure after
 * that deletes the name, so GetTexture() returns 0. The form that reads a file also enters the
 * object in an index and holds a second texture made from the table's sub-table. The destructor
 * takes these down in turn: index entry, sub-texture, GL name.
 */
#include "imaging/grading/textures/VxOpenGLTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/grading/textures/detail/VxTextureLoad.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

CVxOpenGLTexture::CVxOpenGLTexture(const CVx3DLUT& table) : m_uTarget(TextureTargetOf(table)) {
    m_pContext = VxGetCurrentGLContext();
    if (!m_pContext) return;
    GLuint name = 0;
    glGenTextures(1, &name);
    m_uTexture = name;
    glBindTexture(m_uTarget, name);
    if (!Upload(table)) DeleteTexture();
}

CVxOpenGLTexture::CVxOpenGLTexture(CVxIndex<CVxOpenGLTexture>* index, const CVxString& name, u32 target)
    : m_Name(name), m_uTarget(target), m_pIndex(index) {
    CVx3DLUT table;
    const bool nonPowerOfTwo = IsGLExtensionSupported("GL_ARB_texture_non_power_of_two");
    const bool loaded = table.LoadFromFile(name, !nonPowerOfTwo, TextureLoadDimension(target), true);
    // Settle the target before the key is built: target 0 with a 3D table gives the suffix "/3D".
    // A failed load leaves target 0 and the bare name as key.
    if (m_uTarget == 0 && loaded) m_uTarget = TextureTargetOf(table);
    CVxString key(m_Name);
    key += TextureTargetSuffix(m_uTarget);
    // Entered ahead of the early returns, so a texture that failed to load is in the index too.
    if (m_pIndex) m_pIndex->Set(key, this);
    m_pContext = VxGetCurrentGLContext();
    if (!m_pContext || !loaded || m_uTarget == 0) return;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    m_uTexture = texture;
    glBindTexture(m_uTarget, texture);
    // Three values per entry: 35937 entries count as 107811.
    m_uValueCount = u32(table.GetEntryCount() * 3);
    if (!table.CreateGLTexture(m_uTarget)) {
        DeleteTexture();
        return;
    }
    const CVx3DLUT* source = &table;
    if (const CVx3DLUT* sub = table.GetSubTable()) {
        m_pSubTexture = new CVxOpenGLTexture(*sub);
        // The pair stands or falls together: without its sub-texture the main texture is dropped
        // as well.
        if (!m_pSubTexture->GetTexture()) {
            m_pSubTexture->Release();
            m_pSubTexture = nullptr;
            DeleteTexture();
            return;
        }
        source = sub;
    }
    // Copied because the table is a local and dies with this constructor.
    std::memcpy(m_TextureScale, source->GetTextureScale(), sizeof m_TextureScale);
    std::memcpy(m_TextureOffset, source->GetTextureOffset(), sizeof m_TextureOffset);
}

CVxOpenGLTexture::~CVxOpenGLTexture() {
    if (m_pIndex) {
        CVxString key(m_Name);
        key += TextureTargetSuffix(m_uTarget);
        // A later Set may have put another object under this key; that entry must stay.
        if (m_pIndex->Find(key) == this) m_pIndex->Remove(key);
    }
    if (m_pSubTexture) m_pSubTexture->Release();
    DeleteTexture();
}

bool CVxOpenGLTexture::Upload(const CVx3DLUT& table) {
    m_uValueCount = u32(table.GetEntryCount() * 3);
    if (!table.CreateGLTexture(m_uTarget)) return false;
    const CVx3DLUT* source = table.GetSubTable() ? table.GetSubTable() : &table;
    std::memcpy(m_TextureScale, source->GetTextureScale(), sizeof m_TextureScale);
    std::memcpy(m_TextureOffset, source->GetTextureOffset(), sizeof m_TextureOffset);
    return true;
}

void CVxOpenGLTexture::DeleteTexture() {
    // A name means something only in its own context; elsewhere it would
    // delete another texture.
    if (m_uTexture && m_pContext && VxGetCurrentGLContext() == m_pContext) {
        const GLuint name = m_uTexture;
        glDeleteTextures(1, &name);
    }
    m_uTexture = 0;
}

void CVxOpenGLTextureBinding::Bind(u32 firstUnit) const {
    if (!pTexture) return;
    u32 unit = firstUnit;
    auto bindOne = [this, &unit](const CVxOpenGLTexture& t) {
        const GLenum target = t.GetTarget();
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(target, t.GetTexture());
        // These parameters belong to the bound texture object, so the bind has to come first.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(filter));
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(filter));
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrapS));
        if (target != GL_TEXTURE_1D) glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrapT));
        if (target == GL_TEXTURE_3D) glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(wrapR));
        // With firstUnit 2 the sub-texture takes unit 2 and the main texture unit 3.
        ++unit;
    };
    if (const CVxOpenGLTexture* sub = pTexture->GetSubTexture()) bindOne(*sub);
    bindOne(*pTexture);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace Tintora

VX_NAMESPACE_END

// Uploads of a table into the bound OpenGL texture.
#include <GL/gl.h>
#include <GL/glext.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/storage/VxGlobalSettings.h"

// Sends the table's RGBA float entries to whichever texture the caller has bound. ShapeFor first
// decides from the table and the target whether the upload is a line, a one-row image or a cube,
// and both public methods switch on that answer. Creation also picks the internal format and sets
// the texture's size, so it must come before an update, which only overwrites texels.
VX_NAMESPACE_BEGIN

namespace Tintora {
namespace {

// Without the extension the setting is not even looked up. GL_RGBA8 stores normalised bytes, so
// entries outside 0 to 1 are clamped there.
GLint InternalFormat() {
    if (!IsGLExtensionSupported("GL_ARB_texture_float")) return GL_RGBA8;
    CVxStorage* settings = CVxGlobalSettings::Instance().GetSettings();
    // A missing entry is created with its default.
    const bool enabled = !settings || settings->GetOrAddBool("ColorTransforms.EnableFloatLUTs", true);
    return enabled ? GL_RGBA16F_ARB : GL_RGBA8;
}

// The 3D entries resolve once the first cube is uploaded.
bool Have3DEntries() {
    if (!glTexImage3D || !glTexSubImage3D) VxLoadGLExtensions();
    return glTexImage3D && glTexSubImage3D;
}

enum class EShape { None, Line1D, Line2D, Cube };

EShape ShapeFor(const CVx3DLUT& t, u32 target) {
    if (t.IsEmpty() || !t.GetData()) return EShape::None;
    const GLint n = GLint(t.GetSize());
    if (!t.Is3D()) {
        if (n > VxGetGLLimit(GL_MAX_TEXTURE_SIZE)) return EShape::None;
        if (target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE) return EShape::Line2D;
        return target == GL_TEXTURE_1D ? EShape::Line1D : EShape::None;
    }
    // The entry points are looked up last, so a wrong target or an oversized cube never triggers
    // the extension load.
    if (target != GL_TEXTURE_3D || n > VxGetGLLimit(GL_MAX_3D_TEXTURE_SIZE)) return EShape::None;
    return Have3DEntries() ? EShape::Cube : EShape::None;
}

// Unpack state belongs to the context and survives between uploads; a row length left by other
// code would make GL read the table with the wrong stride.
void ResetUnpack(bool cube) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    if (cube) {
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
        glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
    }
}

}  // namespace

bool CVx3DLUT::CreateGLTexture(u32 target) const {
    const EShape shape = ShapeFor(*this, target);
    if (shape == EShape::None) return false;
    const GLint format = InternalFormat();
    const GLsizei n = GLsizei(m_uSize);
    ResetUnpack(shape == EShape::Cube);
    switch (shape) {
        case EShape::Line1D:
            glTexImage1D(GL_TEXTURE_1D, 0, format, n, 0, GL_RGBA, GL_FLOAT, m_pData);
            break;
        case EShape::Line2D:
            glTexImage2D(target, 0, format, n, 1, 0, GL_RGBA, GL_FLOAT, m_pData);
            break;
        case EShape::Cube:
            glTexImage3D(GL_TEXTURE_3D, 0, format, n, n, n, 0, GL_RGBA, GL_FLOAT, m_pData);
            break;
        case EShape::None:
            break;
    }
    return true;
}

// The bound texture must already have this table's size, since glTexSubImage calls cannot resize
// it.
void CVx3DLUT::UpdateGLTexture(u32 target) const {
    const EShape shape = ShapeFor(*this, target);
    const GLsizei n = GLsizei(m_uSize);
    if (shape != EShape::None) ResetUnpack(shape == EShape::Cube);
    switch (shape) {
        case EShape::Line1D:
            glTexSubImage1D(GL_TEXTURE_1D, 0, 0, n, GL_RGBA, GL_FLOAT, m_pData);
            break;
        case EShape::Line2D:
            glTexSubImage2D(target, 0, 0, 0, n, 1, GL_RGBA, GL_FLOAT, m_pData);
            break;
        case EShape::Cube:
            glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, n, n, n, GL_RGBA, GL_FLOAT, m_pData);
            break;
        case EShape::None:
            break;
    }
}

}  // namespace Tintora

VX_NAMESPACE_END

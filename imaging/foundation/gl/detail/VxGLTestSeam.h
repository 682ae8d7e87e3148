#pragma once
// What the tests put in place of the driver's answers, so that "extension
// absent" and "limit too small" paths run on a real context. Not exported
// from the shared library.
#include <GL/gl.h>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

// The extension list IsGLExtensionSupported reads instead of the driver's
// (null: the driver's again), from the next time it reads a list: after
// VxResetGLExtensionCache or under another context.
void VxOverrideGLExtensions(const char* extensions);

// The value VxGetGLLimit gives for GL_MAX_TEXTURE_SIZE or
// GL_MAX_3D_TEXTURE_SIZE (a negative value: the driver's again).
void VxOverrideGLLimit(GLenum name, GLint value);

VX_NAMESPACE_END

#pragma once
// OpenGL extension queries, the queried limits and the process-wide table
// of extension entry points, over the system's libGL and libEGL. Kept out
// of the core foundation so that it does not link GL.
#include <GL/gl.h>
#include <GL/glext.h>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

/// True when the current context lists the extension: an exact match of one
/// space-separated token of GL_EXTENSIONS ("GL_ARB_texture_float" is not
/// found in "GL_ARB_texture_float_x"). False without a current context or for
/// a null name; that answer is not cached. The list is read once per context.
/// Call it on the thread whose context is current.
VX_API bool IsGLExtensionSupported(const char* name);

// Forgets the cached extension list (the next query reads it again).
void VxResetGLExtensionCache();

/// GL_MAX_TEXTURE_SIZE or GL_MAX_3D_TEXTURE_SIZE of the current context;
/// 0 without a context or for another name. On the context's thread.
VX_API GLint VxGetGLLimit(GLenum name);

namespace Tintora {

// Entry points resolved by VxLoadGLExtensions; null when the driver lacks
// them (for the EXT and ARB entries: or the current context does not list
// their extension) or the loader has not run. In the library's namespace,
// so they never stand in for libGL's own symbols of the same names.
extern PFNGLFOGCOORDFEXTPROC glFogCoordfEXT;              // GL_EXT_fog_coord
extern PFNGLMULTITEXCOORD2DARBPROC glMultiTexCoord2dARB;  // GL_ARB_multitexture
extern PFNGLTEXIMAGE3DPROC glTexImage3D;                  // core since 1.2
extern PFNGLTEXSUBIMAGE3DPROC glTexSubImage3D;            // core since 1.2

}  // namespace Tintora

/// The calling thread's current context (EGL or GLX), or null. Any thread.
VX_API const void* VxGetCurrentGLContext();

/// Resolves the entry-point table through the GetProcAddress of the current
/// context's binding (EGL or GLX), with the context that should use them
/// current. Every entry is set again (to null when missing or without a
/// context); true when all of them were found, false when any is null. Call
/// it from one thread, before other threads use the entries.
VX_API bool VxLoadGLExtensions();

VX_NAMESPACE_END

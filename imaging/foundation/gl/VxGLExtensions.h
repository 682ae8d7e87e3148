#pragma once
// OpenGL extension queries and the process-wide table of extension entry
// points. Kept out of the core foundation so that it does not link GL.
#include "platform/opengl/GL.h"

// True when the current context lists the extension: an exact match of one
// space-separated token of GL_EXTENSIONS ("GL_ARB_texture_float" is not
// found in "GL_ARB_texture_float_x"). False without a current context; that
// answer is not cached. The list is read once per context.
bool IsGLExtensionSupported(const char* name);

// Forgets the cached extension list (the next query reads it again).
void VxResetGLExtensionCache();

// Entry points resolved by VxLoadGLExtensions; null when the driver lacks
// them (for the EXT and ARB entries: or the current context does not list
// their extension) or the loader has not run.
extern PFNGLFOGCOORDFEXTPROC glFogCoordfEXT;            // GL_EXT_fog_coord
extern PFNGLMULTITEXCOORD2DARBPROC glMultiTexCoord2dARB;  // GL_ARB_multitexture
extern PFNGLTEXIMAGE3DPROC glTexImage3D;                // core since 1.2

// Resolves the table through the platform's GetProcAddress, with the
// context that should use them current. Every entry is set again (to null
// when missing); true when all of them were found. Call it from one thread,
// before other threads use the entries.
bool VxLoadGLExtensions();

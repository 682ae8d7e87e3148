#pragma once
// OpenGL as the library calls it, over a recording stand-in (see
// GLStandIn.h for the test controls). Only what the library uses so far.
#include <cstddef>

typedef unsigned int GLenum;
typedef unsigned char GLubyte;
typedef unsigned char GLboolean;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLuint;
typedef float GLfloat;
typedef double GLdouble;
typedef void GLvoid;

#define GL_NO_ERROR 0
#define GL_INVALID_ENUM 0x0500
#define GL_INVALID_OPERATION 0x0502
#define GL_VENDOR 0x1F00
#define GL_RENDERER 0x1F01
#define GL_VERSION 0x1F02
#define GL_EXTENSIONS 0x1F03
#define GL_TEXTURE0 0x84C0
#define GL_TEXTURE_3D 0x806F

// Null while no context is current (as the real call), or for an unknown name.
const GLubyte* glGetString(GLenum name);
GLenum glGetError();

// The current context (opaque; null when none) and the entry-point lookup of
// the platform's GL binding. A null result means the driver lacks the entry.
typedef struct SGLStandInContext* GLXContext;
typedef void (*GLProc)();
GLXContext glXGetCurrentContext();
GLProc glXGetProcAddress(const GLubyte* name);

// Entry-point types of the extension functions the library loads.
typedef void (*PFNGLFOGCOORDFEXTPROC)(GLfloat coord);
typedef void (*PFNGLMULTITEXCOORD2DARBPROC)(GLenum target, GLdouble s, GLdouble t);
typedef void (*PFNGLTEXIMAGE3DPROC)(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                    GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
                                    const GLvoid* pixels);

/*
 * Answers which OpenGL extensions and texture limits the current context has, and loads four entry
 * points into global pointers. The extension list is read on the first query for a context and
 * cached in one shared state under a mutex, until another context asks or the cache is reset.
 * Overrides in the same state can replace the list and the limits. Loading goes through the
 * extension query, so it sees the overridden list as well.
 */
#include "imaging/foundation/gl/VxGLExtensions.h"

#include <EGL/egl.h>
#include <GL/glx.h>

#include <cstring>
#include <mutex>
#include <string>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/gl/detail/VxGLTestSeam.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
// Null until VxLoadGLExtensions finds them, and null again after a load without a current context.
// The mutex does not guard them, so loading must not overlap with their use on another thread.
PFNGLFOGCOORDFEXTPROC glFogCoordfEXT = nullptr;
PFNGLMULTITEXCOORD2DARBPROC glMultiTexCoord2dARB = nullptr;
PFNGLTEXIMAGE3DPROC glTexImage3D = nullptr;
PFNGLTEXSUBIMAGE3DPROC glTexSubImage3D = nullptr;
}  // namespace Tintora

namespace {
struct SGLState {
    std::mutex lock;
    const void* context = nullptr;  // the context the list was read from
    bool valid = false;
    std::string extensions;
    bool overrideExtensions = false;
    std::string overrideList;
    GLint maxTextureSize = -1;  // overrides; negative: the driver's
    GLint max3DTextureSize = -1;
};

SGLState& State() {
    // A function-local static is built on first use, and C++ makes that construction thread-safe.
    static SGLState state;
    return state;
}

// The calling thread's current context, from whichever binding made it.
const void* CurrentContext(bool& egl) {
    // EGL is asked first, and egl tells Resolve which library must supply the addresses.
    egl = eglGetCurrentContext() != EGL_NO_CONTEXT;
    if (egl) return eglGetCurrentContext();
    return glXGetCurrentContext();
}

bool HasToken(const std::string& list, const char* name) {
    const size_t n = std::strlen(name);
    size_t pos = 0;
    while (pos < list.size()) {
        while (pos < list.size() && list[pos] == ' ') ++pos;
        size_t end = pos;
        while (end < list.size() && list[end] != ' ') ++end;
        // Compares whole tokens: "GL_EXT_texture" (14 characters) does not match
        // "GL_EXT_texture3D" (16). Trailing spaces yield an empty token, which is why the caller
        // refuses empty names.
        if (end - pos == n && list.compare(pos, n, name) == 0) return true;
        pos = end;
    }
    return false;
}

template <class T>
T Resolve(bool egl, const char* name) {
    if (egl) return reinterpret_cast<T>(eglGetProcAddress(name));
    return reinterpret_cast<T>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}
}  // namespace

const void* VxGetCurrentGLContext() {
    bool egl = false;
    return CurrentContext(egl);
}

bool IsGLExtensionSupported(const char* name) {
    if (name == nullptr || *name == '\0' || std::strchr(name, ' ') != nullptr) return false;
    bool egl = false;
    const void* context = CurrentContext(egl);
    if (context == nullptr) return false;
    SGLState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // One list is kept, so threads that alternate between two contexts make it reload each time.
    if (!s.valid || s.context != context) {
        const char* list = s.overrideExtensions ? s.overrideList.c_str() : reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (list == nullptr) return false;  // not cached: the context may not be ready yet
        s.extensions.assign(list);
        s.context = context;
        s.valid = true;
    }
    return HasToken(s.extensions, name);
}

void VxResetGLExtensionCache() {
    SGLState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Needed when a context is destroyed: a new one may get the same address, and the comparison
    // in IsGLExtensionSupported would then accept the old list.
    s.valid = false;
    s.context = nullptr;
    s.extensions.clear();
}

void VxOverrideGLExtensions(const char* extensions) {
    SGLState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Leaves the cached list alone, so the change is seen at the next refill; call
    // VxResetGLExtensionCache to force one. Null returns to the driver's list.
    s.overrideExtensions = extensions != nullptr;
    s.overrideList = extensions ? extensions : "";
}

void VxOverrideGLLimit(GLenum name, GLint value) {
    SGLState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // A negative value restores the driver's limit, while 0 counts as an override. Other names are
    // ignored.
    if (name == GL_MAX_TEXTURE_SIZE)
        s.maxTextureSize = value;
    else if (name == GL_MAX_3D_TEXTURE_SIZE)
        s.max3DTextureSize = value;
}

GLint VxGetGLLimit(GLenum name) {
    if (name != GL_MAX_TEXTURE_SIZE && name != GL_MAX_3D_TEXTURE_SIZE) return 0;
    bool egl = false;
    // A context is required even when an override is set.
    if (CurrentContext(egl) == nullptr) return 0;
    {
        // The inner block releases the mutex before the driver is called.
        SGLState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        const GLint o = name == GL_MAX_TEXTURE_SIZE ? s.maxTextureSize : s.max3DTextureSize;
        if (o >= 0) return o;
    }
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool VxLoadGLExtensions() {
    bool egl = false;
    const bool context = CurrentContext(egl) != nullptr;
    // A non-null address alone does not mean support (GetProcAddress
    // answers for any name), so the extension entries also need their
    // extension listed.
    Tintora::glFogCoordfEXT =
        context && IsGLExtensionSupported("GL_EXT_fog_coord") ? Resolve<PFNGLFOGCOORDFEXTPROC>(egl, "glFogCoordfEXT") : nullptr;
    Tintora::glMultiTexCoord2dARB = context && IsGLExtensionSupported("GL_ARB_multitexture")
                                        ? Resolve<PFNGLMULTITEXCOORD2DARBPROC>(egl, "glMultiTexCoord2dARB")
                                        : nullptr;
    // These two are core functions since OpenGL 1.2, so no extension is looked up for them.
    Tintora::glTexImage3D = context ? Resolve<PFNGLTEXIMAGE3DPROC>(egl, "glTexImage3D") : nullptr;
    Tintora::glTexSubImage3D = context ? Resolve<PFNGLTEXSUBIMAGE3DPROC>(egl, "glTexSubImage3D") : nullptr;
    // False means that at least one is missing; the others stay loaded, so test each pointer
    // before using it.
    return Tintora::glFogCoordfEXT != nullptr && Tintora::glMultiTexCoord2dARB != nullptr && Tintora::glTexImage3D != nullptr &&
           Tintora::glTexSubImage3D != nullptr;
}

VX_NAMESPACE_END

#include "imaging/foundation/gl/VxGLExtensions.h"

#include <cstring>
#include <mutex>
#include <string>

PFNGLFOGCOORDFEXTPROC glFogCoordfEXT = nullptr;
PFNGLMULTITEXCOORD2DARBPROC glMultiTexCoord2dARB = nullptr;
PFNGLTEXIMAGE3DPROC glTexImage3D = nullptr;

namespace
{
struct SExtensionCache
{
    std::mutex lock;
    GLXContext context = nullptr;  // the context the list was read from
    bool valid = false;
    std::string extensions;
};

SExtensionCache& Cache()
{
    static SExtensionCache cache;
    return cache;
}

bool HasToken(const std::string& list, const char* name)
{
    const size_t n = std::strlen(name);
    size_t pos = 0;
    while (pos < list.size())
    {
        while (pos < list.size() && list[pos] == ' ')
            ++pos;
        size_t end = pos;
        while (end < list.size() && list[end] != ' ')
            ++end;
        if (end - pos == n && list.compare(pos, n, name) == 0)
            return true;
        pos = end;
    }
    return false;
}

template <class T>
T Resolve(const char* name)
{
    return reinterpret_cast<T>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}
}  // namespace

bool IsGLExtensionSupported(const char* name)
{
    if (name == nullptr || *name == '\0' || std::strchr(name, ' ') != nullptr)
        return false;
    const GLXContext context = glXGetCurrentContext();
    if (context == nullptr)
        return false;
    SExtensionCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (!cache.valid || cache.context != context)
    {
        const GLubyte* list = glGetString(GL_EXTENSIONS);
        if (list == nullptr)
            return false;  // not cached: the context may not be ready yet
        cache.extensions.assign(reinterpret_cast<const char*>(list));
        cache.context = context;
        cache.valid = true;
    }
    return HasToken(cache.extensions, name);
}

void VxResetGLExtensionCache()
{
    SExtensionCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.valid = false;
    cache.context = nullptr;
    cache.extensions.clear();
}

bool VxLoadGLExtensions()
{
    // A non-null address alone does not mean support on every platform, so
    // the extension entries also need their extension listed.
    glFogCoordfEXT = IsGLExtensionSupported("GL_EXT_fog_coord")
                         ? Resolve<PFNGLFOGCOORDFEXTPROC>("glFogCoordfEXT")
                         : nullptr;
    glMultiTexCoord2dARB = IsGLExtensionSupported("GL_ARB_multitexture")
                               ? Resolve<PFNGLMULTITEXCOORD2DARBPROC>("glMultiTexCoord2dARB")
                               : nullptr;
    glTexImage3D = Resolve<PFNGLTEXIMAGE3DPROC>("glTexImage3D");
    return glFogCoordfEXT != nullptr && glMultiTexCoord2dARB != nullptr && glTexImage3D != nullptr;
}

/*
 * Answers a small set of OpenGL and GLX calls without a driver and logs string queries,
 * entry-point lookups and loaded calls as text. One process-wide state behind a mutex holds the
 * current context id, the reported strings, the offered entry points and the log; the glstandin
 * functions set it and the GL functions read it. A test makes a context current and offers an
 * entry point, and calls through the pointer that glXGetProcAddress returns then land in the log.
 */
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/opengl/GL.h"
#include "platform/opengl/GLStandIn.h"

struct SGLStandInContext
{
    unsigned id;
};

namespace
{
struct SState
{
    std::mutex lock;
    unsigned context = 0;
    std::map<unsigned, SGLStandInContext> contexts;  // handles, stable per id
    std::string extensions;
    std::string version = "2.1 stand-in";
    std::set<std::string> offered;
    std::vector<std::string> calls;
};

SState& State()
{
    static SState state;
    return state;
}

// Takes the state lock itself, so code that already holds it, such as glGetString, must push to
// calls directly.
void Record(const std::string& call)
{
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.push_back(call);
}

const char* EnumName(GLenum name)
{
    switch (name)
    {
    case GL_VENDOR: return "GL_VENDOR";
    case GL_RENDERER: return "GL_RENDERER";
    case GL_VERSION: return "GL_VERSION";
    case GL_EXTENSIONS: return "GL_EXTENSIONS";
    default: return "?";
    }
}

std::string Number(double v)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%g", v);
    return text;
}

void StandInFogCoordfEXT(GLfloat coord)
{
    Record("glFogCoordfEXT(" + Number(coord) + ")");
}

void StandInMultiTexCoord2dARB(GLenum target, GLdouble s, GLdouble t)
{
    Record("glMultiTexCoord2dARB(" + std::to_string(target) + "," + Number(s) + "," + Number(t) + ")");
}

// Border, format, type and pixels stay out of the log, so calls that differ only in them look
// alike.
void StandInTexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                       GLsizei depth, GLint, GLenum, GLenum, const GLvoid*)
{
    Record("glTexImage3D(" + std::to_string(target) + "," + std::to_string(level) + "," +
           std::to_string(internalFormat) + "," + std::to_string(width) + "," + std::to_string(height) + "," +
           std::to_string(depth) + ")");
}

struct SProc
{
    const char* name;
    GLProc proc;
};

// The casts erase the signatures; a caller must cast back to the matching PFNGL type before
// calling.
const SProc kProcs[] = {
    {"glFogCoordfEXT", reinterpret_cast<GLProc>(&StandInFogCoordfEXT)},
    {"glMultiTexCoord2dARB", reinterpret_cast<GLProc>(&StandInMultiTexCoord2dARB)},
    {"glTexImage3D", reinterpret_cast<GLProc>(&StandInTexImage3D)},
};
}  // namespace

const GLubyte* glGetString(GLenum name)
{
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Logged before the context check, so queries made with no context show up too.
    s.calls.push_back(std::string("glGetString(") + EnumName(name) + ")");
    if (s.context == 0)
        return nullptr;
    const char* text = nullptr;
    switch (name)
    {
    case GL_VENDOR: text = "Tintora"; break;
    case GL_RENDERER: text = "Recording stand-in"; break;
    case GL_VERSION: text = s.version.c_str(); break;
    case GL_EXTENSIONS: text = s.extensions.c_str(); break;
    default: return nullptr;
    }
    // For version and extensions this points into the stored string, so it lasts only until that
    // string is next set or reset.
    return reinterpret_cast<const GLubyte*>(text);
}

GLenum glGetError()
{
    return GL_NO_ERROR;
}

GLXContext glXGetCurrentContext()
{
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.context == 0)
        return nullptr;
    // Map nodes do not move and Reset keeps this map, so an id gives the same handle for the whole
    // process.
    SGLStandInContext& context = s.contexts[s.context];
    context.id = s.context;
    return &context;
}

GLProc glXGetProcAddress(const GLubyte* name)
{
    if (name == nullptr)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(name);
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.push_back(std::string("glXGetProcAddress(") + text + ")");
    // A name must be both offered by the test and listed in kProcs; offering one without a table
    // row still yields null.
    if (s.offered.count(text) == 0)
        return nullptr;
    for (const SProc& p : kProcs)
        if (std::strcmp(p.name, text) == 0)
            return p.proc;
    return nullptr;
}

namespace glstandin
{

void SetCurrentContext(unsigned id)
{
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.context = id;
}

unsigned GetCurrentContextId()
{
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.context;
}

void SetExtensions(const char* extensions)
{
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.extensions = extensions ? extensions : "";
}

void SetVersion(const char* version)
{
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.version = version ? version : "";
}

void OfferProc(const char* name, bool offered)
{
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (offered)
        s.offered.insert(name);
    else
        s.offered.erase(name);
}

std::vector<std::string> Calls()
{
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.calls;
}

void ClearCalls()
{
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.clear();
}

void Reset()
{
    SState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.context = 0;
    s.extensions.clear();
    s.version = "2.1 stand-in";
    s.offered.clear();
    s.calls.clear();
}

}  // namespace glstandin

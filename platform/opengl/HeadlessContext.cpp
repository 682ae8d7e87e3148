/*
 * Builds an OpenGL context with no window system, through EGL's surfaceless platform. The
 * constructor goes through extension check, shared display, configuration, context and pbuffer; a
 * step that fails leaves its reason in m_why and a null m_context. The display belongs to the
 * process and is set up under a lock, while each object owns its context and surface and destroys
 * them in Close.
 */
#include "platform/opengl/HeadlessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>

namespace headlessgl {
namespace {

// Matches whole names only: "EGL_EXT_platform_base" is not found in "EGL_EXT_platform_base2",
// since a space or the end must follow. The name must not be empty, because the scan advances by
// its length.
bool HasToken(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        if ((p == list || p[-1] == ' ') && (p[n] == '\0' || p[n] == ' ')) return true;
    }
    return false;
}

// Every context shares the one surfaceless display, initialised once and
// kept for the process: terminating it unloads the driver, which leaves
// allocations behind on every unload that no tool can attribute.
struct SDisplay {
    std::mutex lock;
    EGLDisplay display = EGL_NO_DISPLAY;
};

SDisplay& Shared() {
    static SDisplay d;
    return d;
}

}  // namespace

Context::Context(int width, int height) {
    // With EGL_NO_DISPLAY this asks for the client extensions, which are needed before a display
    // exists; an EGL without them returns null, which HasToken takes as absent.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasToken(client, "EGL_EXT_platform_base") || !HasToken(client, "EGL_MESA_platform_surfaceless")) {
        m_why = "EGL lacks EGL_MESA_platform_surfaceless";
        return;
    }
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getDisplay == nullptr) {
        m_why = "EGL has no eglGetPlatformDisplayEXT";
        return;
    }
    {
        SDisplay& shared = Shared();
        std::lock_guard<std::mutex> guard(shared.lock);
        // Tested and set under one lock so that two threads cannot both initialise it. A failure
        // stores nothing, so the next Context tries again.
        if (shared.display == EGL_NO_DISPLAY) {
            EGLDisplay d = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            EGLint major = 0, minor = 0;
            if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
                m_why = "the surfaceless EGL display does not initialise";
                return;
            }
            shared.display = d;
        }
        m_display = shared.display;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The bound API is per-thread state that eglReleaseThread resets, so it is set for each
    // context. eglChooseConfig can succeed with no match, hence the count test.
    if (!eglBindAPI(EGL_OPENGL_API) || !eglChooseConfig(m_display, configAttribs, &config, 1, &count) || count < 1) {
        m_why = "no EGL configuration for desktop OpenGL with a pbuffer";
        Close();
        return;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     4,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                     EGL_NONE};
    EGLContext context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        m_why = "the driver gives no OpenGL 4.5 compatibility context";
        Close();
        return;
    }
    // Stored before the surface is made, so that Close can destroy the context if the pbuffer or
    // MakeCurrent fails, which also turns Ok() false.
    m_context = context;
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    m_surface = eglCreatePbufferSurface(m_display, config, surfaceAttribs);
    if (m_surface == EGL_NO_SURFACE || !MakeCurrent()) {
        m_why = "the context cannot be made current on a pbuffer";
        Close();
    }
}

void Context::Close() {
    if (m_display == nullptr) return;
    if (m_context != nullptr) {
        // EGL puts off destroying a context while it is current, so it is released first; the test
        // sees only the calling thread.
        if (eglGetCurrentContext() == m_context) ReleaseCurrent();
        eglDestroyContext(m_display, m_context);
        m_context = nullptr;
    }
    if (m_surface != nullptr) {
        eglDestroySurface(m_display, m_surface);
        m_surface = nullptr;
    }
    // Forgotten, not terminated; the null also makes a second Close do nothing.
    m_display = nullptr;
}

bool Context::MakeCurrent() {
    return m_context != nullptr && m_surface != nullptr && eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE;
}

void Context::ReleaseCurrent() {
    // Being static, this asks the thread which display is in use; with none current there is
    // nothing to unbind.
    EGLDisplay d = eglGetCurrentDisplay();
    if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // Frees the thread's EGL state, which would otherwise show as a leak.
    eglReleaseThread();
}

}  // namespace headlessgl

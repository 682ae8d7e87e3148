// The OpenGL the library draws with: a headless context on the system's
// driver, and what the library's extension loader finds in it.
#include "Demo.h"
#include "imaging/foundation/gl/VxGLExtensions.h"
#include "platform/opengl/HeadlessContext.h"

static int OpenGL() {
    headlessgl::Context context;
    if (!context.Ok()) {
        std::printf("no headless OpenGL context: %s\n", context.Why().c_str());
        return 1;
    }
    std::printf("renderer: %s\nversion: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    GLint max2D = VxGetGLLimit(GL_MAX_TEXTURE_SIZE), max3D = VxGetGLLimit(GL_MAX_3D_TEXTURE_SIZE);
    std::printf("largest texture: %d, largest volume: %d\n", max2D, max3D);
    const bool loaded = VxLoadGLExtensions();
    std::printf("GL_ARB_texture_float: %s; extension entry points: %s\n", IsGLExtensionSupported("GL_ARB_texture_float") ? "yes" : "no",
                loaded ? "all found" : "some missing");
    return 0;
}
VX_DEMO_SECTION("opengl", 30, OpenGL);

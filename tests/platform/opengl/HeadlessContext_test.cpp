// The headless context is what every GL test stands on: a real 4.5
// compatibility context whose pbuffer can be drawn into and read back.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "support/GLTestSupport.h"

TEST(HeadlessContext, GivesCompatibilityContextOfAtLeast45) {
    std::unique_ptr<headlessgl::Context> ctx;
    VX_MAKE_GL_CONTEXT(ctx);
    EXPECT_TRUE(ctx->Why().empty());
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 45) << glGetString(GL_VERSION);
    EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << profile;
    EXPECT_NE(glGetString(GL_RENDERER), nullptr);
}

TEST(HeadlessContext, ClearedPbufferReadsBack) {
    std::unique_ptr<headlessgl::Context> ctx;
    VX_MAKE_GL_CONTEXT(ctx, 8, 4);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[8 * 4 * 4] = {};
    glReadPixels(0, 0, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int i = 0; i < 8 * 4; ++i) {
        ASSERT_EQ(px[4 * i], 255) << i;
        ASSERT_NEAR(px[4 * i + 1], 128, 1) << i;
        ASSERT_EQ(px[4 * i + 2], 0) << i;
        ASSERT_EQ(px[4 * i + 3], 255) << i;
    }
}

// Contexts share one display: closing one leaves the other usable, and a
// new one can be made after all are gone.
TEST(HeadlessContext, ContextsComeAndGoIndependently) {
    std::unique_ptr<headlessgl::Context> a, b;
    VX_MAKE_GL_CONTEXT(a);
    VX_MAKE_GL_CONTEXT(b);
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    b.reset();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);  // b was current
    ASSERT_TRUE(a->MakeCurrent());
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    headlessgl::Context::ReleaseCurrent();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    a.reset();
    VX_MAKE_GL_CONTEXT(a);
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

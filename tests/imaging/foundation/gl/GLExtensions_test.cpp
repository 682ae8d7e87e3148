// The extension cache, the limits and the entry-point loader on a real
// headless context, with the driver's own extension list and with an
// override of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/foundation/gl/detail/VxGLTestSeam.h"
#include "support/GLTestSupport.h"

class GLExtensions : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override {
        Clear();
        ctx.reset();
    }
    // Overrides take effect when a list is next read, so a change of the
    // list for a test comes with a reset of the cache.
    static void Override(const char* list) {
        VxOverrideGLExtensions(list);
        VxResetGLExtensionCache();
    }
    static void Clear() {
        Override(nullptr);
        VxOverrideGLLimit(GL_MAX_TEXTURE_SIZE, -1);
        VxOverrideGLLimit(GL_MAX_3D_TEXTURE_SIZE, -1);
    }
    static std::string DriverList() { return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)); }
    std::unique_ptr<headlessgl::Context> ctx;
};

TEST_F(GLExtensions, ExactTokensOnlyInTheDriversList) {
    VX_MAKE_GL_CONTEXT(ctx);
    const std::string list = DriverList();
    ASSERT_NE(list.find("GL_ARB_multitexture"), std::string::npos);
    EXPECT_TRUE(IsGLExtensionSupported("GL_ARB_multitexture"));
    EXPECT_TRUE(IsGLExtensionSupported("GL_EXT_fog_coord"));
    EXPECT_FALSE(IsGLExtensionSupported("GL_ARB_multi"));  // a prefix of a listed name
    EXPECT_FALSE(IsGLExtensionSupported("ARB_multitexture"));
    EXPECT_FALSE(IsGLExtensionSupported("GL_ARB_multitexture GL_EXT_fog_coord"));
    EXPECT_FALSE(IsGLExtensionSupported("GL_VX_not_an_extension"));
}

TEST_F(GLExtensions, ExactTokensOnlyInAnOverride) {
    VX_MAKE_GL_CONTEXT(ctx);
    Override("GL_ARB_texture_float_x  GL_EXT_fog_coord GL_ARB_multitexture");
    struct SCase {
        const char* name;
        bool listed;
    };
    const SCase cases[] = {
        {"GL_ARB_texture_float", false},  // only a longer name is listed
        {"GL_ARB_texture_float_x", true},
        {"GL_EXT_fog_coord", true},
        {"GL_ARB_multitexture", true},
        {"GL_ARB_multi", false},
        {"texture_float_x", false},
        {"", false},
        {"GL_EXT_fog_coord GL_ARB_multitexture", false},
        {"GL_ARB_vertex_buffer_object", false},  // the driver has it; the override does not
    };
    for (const SCase& c : cases) EXPECT_EQ(IsGLExtensionSupported(c.name), c.listed) << c.name;
    EXPECT_FALSE(IsGLExtensionSupported(nullptr));
}

// Without a context the answer is false, nothing is read and nothing is
// cached: the first query under a context reads that context's list.
TEST_F(GLExtensions, NoContextIsFalseAndNotCached) {
    Override("GL_VX_no_context");
    EXPECT_FALSE(IsGLExtensionSupported("GL_VX_no_context"));
    EXPECT_EQ(VxGetGLLimit(GL_MAX_TEXTURE_SIZE), 0);
    EXPECT_FALSE(VxLoadGLExtensions());
    EXPECT_EQ(Tintora::glTexImage3D, nullptr);
    VxOverrideGLExtensions(nullptr);  // no reset: a list cached above would survive
    VX_MAKE_GL_CONTEXT(ctx);
    EXPECT_TRUE(IsGLExtensionSupported("GL_ARB_multitexture"));
    EXPECT_FALSE(IsGLExtensionSupported("GL_VX_no_context"));
}

// The list is read once per context: a list that changes afterwards is
// not seen under the same context, and is read under another one.
TEST_F(GLExtensions, ListReadOncePerContext) {
    VX_MAKE_GL_CONTEXT(ctx);
    EXPECT_TRUE(IsGLExtensionSupported("GL_ARB_multitexture"));
    VxOverrideGLExtensions("GL_VX_second_list");
    EXPECT_TRUE(IsGLExtensionSupported("GL_ARB_multitexture"));  // still the first read
    EXPECT_FALSE(IsGLExtensionSupported("GL_VX_second_list"));
    std::unique_ptr<headlessgl::Context> other;
    VX_MAKE_GL_CONTEXT(other);
    EXPECT_TRUE(IsGLExtensionSupported("GL_VX_second_list"));
    EXPECT_FALSE(IsGLExtensionSupported("GL_ARB_multitexture"));
    VxOverrideGLExtensions(nullptr);
    ASSERT_TRUE(ctx->MakeCurrent());
    EXPECT_TRUE(IsGLExtensionSupported("GL_ARB_multitexture"));  // back on the first: read afresh
}

TEST_F(GLExtensions, LimitsFromTheDriverOrTheOverride) {
    VX_MAKE_GL_CONTEXT(ctx);
    GLint driver2D = 0, driver3D = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driver2D);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &driver3D);
    ASSERT_GT(driver2D, 2048);
    EXPECT_EQ(VxGetGLLimit(GL_MAX_TEXTURE_SIZE), driver2D);
    EXPECT_EQ(VxGetGLLimit(GL_MAX_3D_TEXTURE_SIZE), driver3D);
    EXPECT_EQ(VxGetGLLimit(GL_MAX_VIEWPORT_DIMS), 0);
    VxOverrideGLLimit(GL_MAX_TEXTURE_SIZE, 2048);
    VxOverrideGLLimit(GL_MAX_3D_TEXTURE_SIZE, 16);
    EXPECT_EQ(VxGetGLLimit(GL_MAX_TEXTURE_SIZE), 2048);
    EXPECT_EQ(VxGetGLLimit(GL_MAX_3D_TEXTURE_SIZE), 16);
    VxOverrideGLLimit(GL_MAX_TEXTURE_SIZE, -1);
    EXPECT_EQ(VxGetGLLimit(GL_MAX_TEXTURE_SIZE), driver2D);
}

// Only the entries of listed extensions are filled, whatever
// GetProcAddress would answer.
TEST_F(GLExtensions, LoaderFillsOnlyListedEntries) {
    VX_MAKE_GL_CONTEXT(ctx);
    struct SCase {
        const char* list;  // null: the driver's
        bool fog, multi;
    };
    const SCase cases[] = {
        {nullptr, true, true},
        {"GL_ARB_multitexture", false, true},
        {"GL_EXT_fog_coord", true, false},
        {"GL_EXT_fog_coordinate GL_ARB_multitexture_x", false, false},
    };
    for (const SCase& c : cases) {
        Override(c.list);
        EXPECT_EQ(VxLoadGLExtensions(), c.fog && c.multi) << (c.list ? c.list : "driver");
        EXPECT_EQ(Tintora::glFogCoordfEXT != nullptr, c.fog) << (c.list ? c.list : "driver");
        EXPECT_EQ(Tintora::glMultiTexCoord2dARB != nullptr, c.multi) << (c.list ? c.list : "driver");
        EXPECT_NE(Tintora::glTexImage3D, nullptr);  // core: needs no listing
    }
}

// A volume uploaded through the loaded entry is what GL holds.
TEST_F(GLExtensions, Texture3DUploadReadsBack) {
    VX_MAKE_GL_CONTEXT(ctx);
    ASSERT_TRUE(VxLoadGLExtensions());
    const int n = 4;
    std::vector<unsigned char> texels(n * n * n * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<unsigned char>(i * 7 + 3);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_3D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    Tintora::glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, n, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    std::vector<unsigned char> back(texels.size(), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(back, texels);
    glDeleteTextures(1, &tex);
}

// Immediate-mode drawing through the loaded entries: the fog coordinate
// set with glFogCoordfEXT decides the colour, the texture coordinate set
// with glMultiTexCoord2dARB picks the texel.
TEST_F(GLExtensions, DrawingThroughLoadedEntriesReadsBack) {
    VX_MAKE_GL_CONTEXT(ctx, 4, 2);
    ASSERT_TRUE(VxLoadGLExtensions());
    const unsigned char texels[2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255};  // red, green
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const GLfloat fogColor[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
    glEnable(GL_FOG);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Left half: the green texel, no fog (coordinate 0 = fog start).
    // Right half: the red texel under all fog (coordinate 1 = fog end).
    auto quad = [](double x0, double x1, double s, float fog) {
        const double corners[4][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, 1}};
        glBegin(GL_QUADS);
        for (const auto& v : corners) {
            Tintora::glMultiTexCoord2dARB(GL_TEXTURE0, s, 0.5);
            Tintora::glFogCoordfEXT(fog);
            glVertex2d(v[0], v[1]);
        }
        glEnd();
    };
    quad(-1, 0, 0.75, 0.0f);
    quad(0, 1, 0.25, 1.0f);
    unsigned char px[4 * 2 * 4] = {};
    glReadPixels(0, 0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, px);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const unsigned char* p = px + 4 * (y * 4 + x);
            const unsigned char want[3] = {0, static_cast<unsigned char>(x < 2 ? 255 : 0), static_cast<unsigned char>(x < 2 ? 0 : 255)};
            EXPECT_EQ(p[0], want[0]) << x << "," << y;
            EXPECT_EQ(p[1], want[1]) << x << "," << y;
            EXPECT_EQ(p[2], want[2]) << x << "," << y;
        }
    }
    glDeleteTextures(1, &tex);
}

#include <gtest/gtest.h>

#include <string>

#include "imaging/foundation/gl/VxGLExtensions.h"
#include "platform/opengl/GLStandIn.h"

namespace
{
size_t CountCalls(const char* call)
{
    size_t n = 0;
    for (const std::string& c : glstandin::Calls())
        n += (c == call);
    return n;
}
}  // namespace

class GLExtensions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        glstandin::Reset();
        VxResetGLExtensionCache();
    }
    void TearDown() override
    {
        glstandin::Reset();
        VxResetGLExtensionCache();
    }
};

TEST_F(GLExtensions, ExactTokensOnly)
{
    glstandin::SetCurrentContext(1);
    glstandin::SetExtensions("GL_ARB_texture_float_x  GL_EXT_fog_coord GL_ARB_multitexture");
    struct SCase
    {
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
    };
    for (const SCase& c : cases)
        EXPECT_EQ(IsGLExtensionSupported(c.name), c.listed) << c.name;
    EXPECT_FALSE(IsGLExtensionSupported(nullptr));
}

TEST_F(GLExtensions, NoContextIsFalseAndNotCachedListReadOncePerContext)
{
    glstandin::SetExtensions("GL_EXT_fog_coord");
    EXPECT_FALSE(IsGLExtensionSupported("GL_EXT_fog_coord"));  // no context
    glstandin::SetCurrentContext(1);
    EXPECT_TRUE(IsGLExtensionSupported("GL_EXT_fog_coord"));
    EXPECT_TRUE(IsGLExtensionSupported("GL_EXT_fog_coord"));
    EXPECT_FALSE(IsGLExtensionSupported("GL_ARB_multitexture"));
    EXPECT_EQ(CountCalls("glGetString(GL_EXTENSIONS)"), 1u);

    // Another context with another list is read afresh.
    glstandin::SetExtensions("GL_ARB_multitexture");
    glstandin::SetCurrentContext(2);
    EXPECT_TRUE(IsGLExtensionSupported("GL_ARB_multitexture"));
    EXPECT_FALSE(IsGLExtensionSupported("GL_EXT_fog_coord"));
    EXPECT_EQ(CountCalls("glGetString(GL_EXTENSIONS)"), 2u);
}

TEST_F(GLExtensions, LoaderFillsOnlyOfferedEntries)
{
    EXPECT_EQ(glFogCoordfEXT, nullptr);  // the loader has not run
    glstandin::SetCurrentContext(1);
    glstandin::SetExtensions("GL_EXT_fog_coord GL_ARB_multitexture");
    glstandin::OfferProc("glTexImage3D");
    EXPECT_FALSE(VxLoadGLExtensions());
    EXPECT_EQ(glFogCoordfEXT, nullptr);  // listed but not offered by the driver
    EXPECT_EQ(glMultiTexCoord2dARB, nullptr);
    ASSERT_NE(glTexImage3D, nullptr);

    glstandin::OfferProc("glFogCoordfEXT");
    glstandin::OfferProc("glMultiTexCoord2dARB");
    EXPECT_TRUE(VxLoadGLExtensions());
    ASSERT_NE(glFogCoordfEXT, nullptr);
    ASSERT_NE(glMultiTexCoord2dARB, nullptr);
    glstandin::ClearCalls();
    glFogCoordfEXT(0.25f);
    glMultiTexCoord2dARB(GL_TEXTURE0 + 1, 0.5, 2.0);
    const auto calls = glstandin::Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "glFogCoordfEXT(0.25)");
    EXPECT_EQ(calls[1], "glMultiTexCoord2dARB(33985,0.5,2)");

    // Offered but the context does not list the extension: left null.
    glstandin::SetCurrentContext(2);
    glstandin::SetExtensions("GL_ARB_multitexture");
    EXPECT_FALSE(VxLoadGLExtensions());
    EXPECT_EQ(glFogCoordfEXT, nullptr);
    EXPECT_NE(glMultiTexCoord2dARB, nullptr);
}

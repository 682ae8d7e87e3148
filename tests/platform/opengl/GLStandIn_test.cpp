#include <gtest/gtest.h>

#include <cstring>

#include "platform/opengl/GL.h"
#include "platform/opengl/GLStandIn.h"

class GLStandIn : public ::testing::Test
{
protected:
    void SetUp() override { glstandin::Reset(); }
    void TearDown() override { glstandin::Reset(); }
};

TEST_F(GLStandIn, StringsNeedACurrentContext)
{
    glstandin::SetExtensions("GL_A GL_B");
    EXPECT_EQ(glGetString(GL_EXTENSIONS), nullptr);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    glstandin::SetCurrentContext(3);
    ASSERT_NE(glGetString(GL_EXTENSIONS), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_A GL_B");
    EXPECT_EQ(glGetString(0x1234), nullptr);
    const GLXContext three = glXGetCurrentContext();
    // A number names a context: 4 gives another handle, and going back to 3 gives the first one
    // again.
    glstandin::SetCurrentContext(4);
    EXPECT_NE(glXGetCurrentContext(), three);
    glstandin::SetCurrentContext(3);
    EXPECT_EQ(glXGetCurrentContext(), three);
}

TEST_F(GLStandIn, OfferedEntryPointsRecordTheirCalls)
{
    const GLubyte* name = reinterpret_cast<const GLubyte*>("glFogCoordfEXT");
    EXPECT_EQ(glXGetProcAddress(name), nullptr);
    glstandin::OfferProc("glFogCoordfEXT");
    glstandin::OfferProc("glUnknownEXT");
    EXPECT_EQ(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glUnknownEXT")), nullptr);
    auto fog = reinterpret_cast<PFNGLFOGCOORDFEXTPROC>(glXGetProcAddress(name));
    ASSERT_NE(fog, nullptr);
    // Empties the record so that the single entry expected below comes from fog.
    glstandin::ClearCalls();
    fog(0.5f);
    ASSERT_EQ(glstandin::Calls().size(), 1u);
    EXPECT_EQ(glstandin::Calls()[0], "glFogCoordfEXT(0.5)");
}

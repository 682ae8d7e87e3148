// LUTs as OpenGL textures on a real headless context: read-backs, the
// internal format, size limits through the limit override, the binding of
// a texture and its shaper, and the texture name's lifetime.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TextureTestSupport.h"
#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/foundation/gl/detail/VxGLTestSeam.h"
#include "imaging/grading/textures/VxOpenGLTexture.h"
#include "imaging/grading/textures/VxTextureTarget.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "support/GLTestSupport.h"

namespace {

using namespace Tintora;
using texturetest::Fill;

// The overrides and the float setting are process-wide, so the fixture resets the overrides on
// both sides of a test and turns the setting back on afterwards.
class GLTextures : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override {
        Clear();
        SetFloatSetting(true);
        // The context goes last, after the overrides are lifted. Textures local to a test body are
        // destroyed before this point, while their context still exists.
        ctx.reset();
    }
    static void Override(const char* list) {
        VxOverrideGLExtensions(list);
        // The cached answers must be dropped after the list changes, or a later query could still
        // answer from the old list.
        VxResetGLExtensionCache();
    }
    // A null list and a limit of -1 bring back the driver's own values. Tests also call this
    // midway, to go from a lowered limit to the real one.
    static void Clear() {
        Override(nullptr);
        VxOverrideGLLimit(GL_MAX_TEXTURE_SIZE, -1);
        VxOverrideGLLimit(GL_MAX_3D_TEXTURE_SIZE, -1);
    }
    static void SetFloatSetting(bool on) {
        if (CVxStorage* s = CVxGlobalSettings::Instance().GetSettings()) s->SetBool("ColorTransforms.EnableFloatLUTs", on);
    }
    // The driver's list without one extension.
    static std::string ListWithout(const char* name) {
        // Needs a current context: without one glGetString returns null, which a std::string can't
        // be built from.
        std::string list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), out;
        size_t pos = 0;
        while (pos < list.size()) {
            size_t end = list.find(' ', pos);
            // The last name may have no space after it. Taking the list's size as its end keeps
            // it, and the step past that end then finishes the loop.
            if (end == std::string::npos) end = list.size();
            const std::string token = list.substr(pos, end - pos);
            // Whole names are compared, so a longer extension name that merely begins with the
            // removed one stays in the list.
            if (!token.empty() && token != name) out += token + " ";
            pos = end + 1;
        }
        return out;
    }
    // Asks about the texture currently bound to the target, so call it after ReadBack, which
    // leaves its texture bound.
    static GLint InternalFormat(GLenum target) {
        GLint f = 0;
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &f);
        return f;
    }
    static std::vector<f32> ReadBack(const CVxOpenGLTexture& t, u64 entries) {
        // Filled with -1 so that texels the read-back did not write show up as large differences
        // from the table.
        std::vector<f32> back(entries * 4, -1.0f);
        glBindTexture(t.GetTarget(), t.GetTexture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(t.GetTarget(), 0, GL_RGBA, GL_FLOAT, back.data());
        return back;
    }
    // Compares component by component, so the table must hold four floats per entry in the same
    // order as the RGBA read-back.
    static f32 LargestDifference(const std::vector<f32>& back, const CVx3DLUT& table) {
        f32 worst = 0;
        for (u64 i = 0; i < back.size(); ++i) worst = std::max(worst, std::fabs(back[i] - table.GetData()[i]));
        return worst;
    }
    std::unique_ptr<headlessgl::Context> ctx;
};

TEST_F(GLTextures, CubeAndTableReadBackEqualTheTable) {
    VX_MAKE_GL_CONTEXT(ctx);
    struct SCase {
        u32 size;
        bool cube;
        GLenum target;
    };
    // The cube of 17 has 4913 entries and the line has 1024. The value count leaves out the fourth
    // component, so the cube reports 4913 x 3 = 14739.
    for (const SCase c : {SCase{17, true, GL_TEXTURE_3D}, SCase{1024, false, GL_TEXTURE_1D}}) {
        CVx3DLUT table;
        Fill(table, c.size, c.cube);
        CVxOpenGLTexture t(table);
        ASSERT_NE(t.GetTexture(), 0u) << c.size;
        EXPECT_EQ(t.GetTarget(), c.target);
        EXPECT_EQ(t.GetValueCount(), u32(table.GetEntryCount() * 3));
        const std::vector<f32> back = ReadBack(t, table.GetEntryCount());
        EXPECT_EQ(InternalFormat(c.target), GL_RGBA16F_ARB);
        // Half precision: 11 significant bits for values up to 1.
        EXPECT_LE(LargestDifference(back, table), 1.0f / 2048) << c.size;
        EXPECT_EQ(t.GetTextureScale()[0], table.GetTextureScale()[0]);
        EXPECT_EQ(t.GetTextureOffset()[2], table.GetTextureOffset()[2]);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(GLTextures, EightBitsWithoutFloatTexturesOrWithTheSettingOff) {
    VX_MAKE_GL_CONTEXT(ctx);
    CVx3DLUT table;
    Fill(table, 9, true);
    // Each way alone must be enough to lose the float format. Both are undone at the end of a
    // turn, so the second turn runs with the full extension list.
    for (int way = 0; way < 2; ++way) {
        if (way == 0) Override(ListWithout("GL_ARB_texture_float").c_str());
        if (way == 1) SetFloatSetting(false);
        CVxOpenGLTexture t(table);
        ASSERT_NE(t.GetTexture(), 0u);
        const std::vector<f32> back = ReadBack(t, table.GetEntryCount());
        EXPECT_EQ(InternalFormat(GL_TEXTURE_3D), GL_RGBA8) << way;
        // Rounding to 8 bits is off by at most half a step, 0.5 / 255 or about 0.00196. The small
        // extra term allows for float arithmetic.
        EXPECT_LE(LargestDifference(back, table), 0.5f / 255 + 1e-6f) << way;
        Clear();
        SetFloatSetting(true);
    }
    // With both causes lifted, the same table gets the half-float format again, so the choice is
    // made anew for each texture.
    CVxOpenGLTexture t(table);
    ReadBack(t, table.GetEntryCount());
    EXPECT_EQ(InternalFormat(GL_TEXTURE_3D), GL_RGBA16F_ARB);
}

TEST_F(GLTextures, SizesPastTheLimitsAndMismatchedTargetsGiveFalse) {
    VX_MAKE_GL_CONTEXT(ctx);
    CVx3DLUT line, cube, small, empty;
    Fill(line, 4096, false);
    Fill(cube, 17, true);
    Fill(small, 16, true);
    GLuint name = 0;
    glGenTextures(1, &name);
    // The line of 4096 is past 2048 and the cube of 17 is past 16, while the cube of 16 sits
    // exactly on its limit and must still be accepted.
    VxOverrideGLLimit(GL_MAX_TEXTURE_SIZE, 2048);
    VxOverrideGLLimit(GL_MAX_3D_TEXTURE_SIZE, 16);
    struct SCase {
        const CVx3DLUT* table;
        GLenum target;
        bool ok;
    };
    const SCase cases[] = {
        {&line, GL_TEXTURE_1D, false}, {&line, GL_TEXTURE_2D, false},  {&cube, GL_TEXTURE_3D, false},
        {&small, GL_TEXTURE_3D, true}, {&small, GL_TEXTURE_2D, false}, {&empty, GL_TEXTURE_1D, false},
    };
    for (const SCase& c : cases) {
        // A name keeps the target it was first bound to.
        glDeleteTextures(1, &name);
        glGenTextures(1, &name);
        glBindTexture(c.target, name);
        EXPECT_EQ(c.table->CreateGLTexture(c.target), c.ok) << c.table->GetSize() << " " << c.target;
    }
    // Refusals have to come from checks made before the upload: a rejected GL call would have left
    // an error behind.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Clear();
    CVx3DLUT shortLine;
    Fill(shortLine, 64, false);
    // A line may go to any of these targets. On the two-dimensional ones it becomes an image 64
    // wide and 1 high.
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE}) {
        glBindTexture(target, name);
        EXPECT_TRUE(shortLine.CreateGLTexture(target)) << target;
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 1);
        glDeleteTextures(1, &name);
        glGenTextures(1, &name);
    }
    // The loop ended by generating a new name, so it can take the 3D target here. It stays bound
    // for the cube upload and the update below.
    glBindTexture(GL_TEXTURE_3D, name);
    EXPECT_FALSE(shortLine.CreateGLTexture(GL_TEXTURE_3D));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(cube.CreateGLTexture(GL_TEXTURE_RECTANGLE));
    // An update rewrites the storage the upload made.
    ASSERT_TRUE(cube.CreateGLTexture(GL_TEXTURE_3D));
    // The changed copy writes into the texture that the original cube uploaded, so reading 0.5
    // back proves that the bound texture was rewritten. Half precision holds 0.5 exactly; the
    // tolerance is only slack.
    CVx3DLUT changed(cube);
    changed.GetData()[0] = 0.5f;
    changed.UpdateGLTexture(GL_TEXTURE_3D);
    std::vector<f32> back(changed.GetEntryCount() * 4);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_FLOAT, back.data());
    EXPECT_NEAR(back[0], 0.5f, 1e-3f);
    glDeleteTextures(1, &name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A cube file with a 1D shaper (sub-table).
std::string ShapedCube(const texturetest::CTempFolder& folder) {
    std::string text = "LUT_1D_SIZE 4\nLUT_3D_SIZE 2\n";
    // The shaper is a straight ramp of four equal triples: 0, 1/3, 2/3 and 1.
    for (int i = 0; i < 4; ++i) text += std::to_string(i / 3.0) + " " + std::to_string(i / 3.0) + " " + std::to_string(i / 3.0) + "\n";
    // The eight cube corners with red changing fastest, each mapped to itself: k = 3 gives 1 1 0
    // and k = 4 gives 0 0 1.
    for (int k = 0; k < 8; ++k) text += std::to_string(k & 1) + " " + std::to_string((k >> 1) & 1) + " " + std::to_string(k >> 2) + "\n";
    return folder.WriteBytes("shaped.cube", text.data(), text.size());
}

TEST_F(GLTextures, BindPutsTheShaperFirstAndLeavesUnitZeroActive) {
    VX_MAKE_GL_CONTEXT(ctx);
    texturetest::CTempFolder folder;
    const std::string path = ShapedCube(folder);
    CVxIndex<CVxOpenGLTexture> index;
    // Made with new because Release ends its life further down. The index files it under the path
    // with "/3D" added.
    auto* t = new CVxOpenGLTexture(&index, path.c_str(), kVxTexture3D);
    ASSERT_NE(t->GetTexture(), 0u);
    ASSERT_NE(t->GetSubTexture(), nullptr);
    EXPECT_EQ(index.Find((path + "/3D").c_str()), t);
    CVx3DLUT table;
    ASSERT_TRUE(table.LoadFromFile(path.c_str(), false, 2, true));
    ASSERT_NE(table.GetSubTable(), nullptr);
    // The main texture maps through the shaper's coordinates.
    EXPECT_EQ(t->GetTextureScale()[0], table.GetSubTable()->GetTextureScale()[0]);

    CVxOpenGLTextureBinding binding;
    binding.pTexture = t;
    binding.wrapS = GL_REPEAT;
    binding.wrapT = GL_MIRRORED_REPEAT;
    binding.wrapR = GL_CLAMP_TO_EDGE;
    binding.filter = GL_NEAREST;
    // The shaper takes the given unit and the main texture the next one, here 2 and 3.
    binding.Bind(2);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    struct SUnit {
        u32 unit;
        GLenum target, binding;
        u32 texture;
    };
    // Each unit is made active in turn because the binding queries and parameter reads refer to
    // the active unit.
    for (const SUnit u : {SUnit{2, GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D, t->GetSubTexture()->GetTexture()},
                          SUnit{3, GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D, t->GetTexture()}}) {
        glActiveTexture(GL_TEXTURE0 + u.unit);
        GLint bound = 0, minFilter = 0, magFilter = 0, s = 0, w = 0;
        glGetIntegerv(u.binding, &bound);
        EXPECT_EQ(GLuint(bound), u.texture) << u.unit;
        glGetTexParameteriv(u.target, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(u.target, GL_TEXTURE_MAG_FILTER, &magFilter);
        glGetTexParameteriv(u.target, GL_TEXTURE_WRAP_S, &s);
        EXPECT_EQ(minFilter, GL_NEAREST);
        EXPECT_EQ(magFilter, GL_NEAREST);
        EXPECT_EQ(s, GL_REPEAT);
        // The 1D shaper has a single coordinate, so the T and R wrap modes are checked on the cube
        // alone.
        if (u.target == GL_TEXTURE_3D) {
            glGetTexParameteriv(u.target, GL_TEXTURE_WRAP_T, &w);
            EXPECT_EQ(w, GL_MIRRORED_REPEAT);
            glGetTexParameteriv(u.target, GL_TEXTURE_WRAP_R, &w);
            EXPECT_EQ(w, GL_CLAMP_TO_EDGE);
        }
    }
    glActiveTexture(GL_TEXTURE0);
    // Without a shaper the texture goes on the first unit.
    CVx3DLUT plain;
    Fill(plain, 5, true);
    CVxOpenGLTexture p(plain);
    binding.pTexture = &p;
    // Unit 1 itself holds the cube, where a texture with a shaper would have put it on unit 2.
    binding.Bind(1);
    glActiveTexture(GL_TEXTURE1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    EXPECT_EQ(GLuint(bound), p.GetTexture());
    glActiveTexture(GL_TEXTURE0);

    // Both names go with the texture, and its entry with it.
    const GLuint main = t->GetTexture(), sub = t->GetSubTexture()->GetTexture();
    EXPECT_TRUE(glIsTexture(main));
    // The last reference goes here, so t must not be used afterwards. Both names were read
    // beforehand to make the checks below possible.
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_FALSE(glIsTexture(main));
    EXPECT_FALSE(glIsTexture(sub));
    EXPECT_TRUE(index.IsEmpty());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLTextures, FailedLoadsGiveNameZero) {
    VX_MAKE_GL_CONTEXT(ctx);
    texturetest::CTempFolder folder;
    const std::string empty = folder.WriteBytes("empty.cube", "", 0);
    const std::string one = folder.WriteBytes("one.cube", "LUT_3D_SIZE 1\n0 0 0\n", 20);
    CVxIndex<CVxOpenGLTexture> index;
    // Three different failures: a file without content, a cube of size 1, and a path where no file
    // was written.
    for (const std::string& path : {empty, one, empty + ".missing"}) {
        auto* t = new CVxOpenGLTexture(&index, path.c_str(), kVxTexture3D);
        EXPECT_EQ(t->GetTexture(), 0u) << path;
        // Even a failed texture is entered in the index, so it needs its Release like any other
        // before the index can be empty.
        EXPECT_EQ(index.Find((path + "/3D").c_str()), t);
        // Binding a failed texture binds name 0: it draws nothing.
        CVxOpenGLTextureBinding binding;
        binding.pTexture = t;
        binding.Bind(0);
        // Starts at -1 so that the 0 checked below must have come from the query.
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
        EXPECT_EQ(bound, 0);
        t->Release();
    }
    EXPECT_TRUE(index.IsEmpty());
    // A cube past the 3D limit: no texture either, and no name left behind.
    VxOverrideGLLimit(GL_MAX_3D_TEXTURE_SIZE, 16);
    CVx3DLUT cube;
    Fill(cube, 17, true);
    CVxOpenGLTexture big(cube);
    EXPECT_EQ(big.GetTexture(), 0u);
    // 256^3 fits llvmpipe's limit.
    Clear();
    CVx3DLUT largest;
    // This is 16,777,216 entries. The lowered limit has to be lifted first, or the cube would be
    // refused like the one of 17.
    Fill(largest, 256, true);
    CVxOpenGLTexture l(largest);
    EXPECT_NE(l.GetTexture(), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

// Checks which handle of the transformation widget lies under a point, and what the widget draws.
// Hit tests work in the widget's own coordinates, with y upwards, and BeginDrag turns a mouse
// position into these before it looks for a handle. The drawing tests need a GL context; they
// count the generated primitives and read single pixels back from an offscreen target. The define
// must stand before the GL headers, since it makes glext.h declare the framebuffer and query
// functions.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "imaging/masks/VxTransformationWidget.h"
#include "support/GLTestSupport.h"

using W = CVxTransformationWidget;

TEST(WidgetHandles, HitTestTable) {
    // Each point is tested on a widget without the optional handles and on one with them. The
    // feather band and the two shear handles are found only on the second, and the other handles
    // must not change. A NaN coordinate hits nothing.
    struct SCase {
        f64 x, y;
        u32 plain, withFlags;
    } cases[] = {
        {0.2, 0.2, W::CentreDisc, W::CentreDisc},
        {-0.25, 1.8, W::ArrowY, W::ArrowY},
        {1.8, -0.25, W::ArrowX, W::ArrowX},
        {1, 1, W::CornerSquare, W::CornerSquare},
        {-0.75, -0.2, W::RotationRing, W::RotationRing},
        {0.3, -0.8, W::RotationRing, W::RotationRing},
        {0.5, 1.6, W::None, W::FeatherBand},
        {1.6, 0.5, W::None, W::FeatherBand},
        {-0.9, 1, W::None, W::ShearY},
        {1, -0.9, W::None, W::ShearX},
        {3, 3, W::None, W::None},
        {std::nan(""), 0, W::None, W::None},
    };
    W plain(false, false, false), flagged(false, true, true);
    for (const SCase& c : cases) {
        const f64 p[2] = {c.x, c.y};
        EXPECT_EQ(u32(plain.HitTest(p)), c.plain) << c.x << "," << c.y;
        EXPECT_EQ(u32(flagged.HitTest(p)), c.withFlags) << c.x << "," << c.y;
    }
}

TEST(WidgetHandles, BeginDragMapsTheMouseIntoTheWidget) {
    W w(true, true, true);
    const f64 home[2] = {300, 200};
    w.SetTransform(home, 0.0);
    const f64 ps[2] = {1, 1};
    // 40 pixels above the home position. At 25 pixels per unit this is the local point (0, 1.6),
    // which lies on the y arrow. After a quarter turn the same mouse position falls on the x
    // arrow.
    const f64 mouse[2] = {300, 160};
    w.BeginDrag(mouse, ps);
    EXPECT_EQ(w.m_nDragHandle, u32(W::ArrowY));
    EXPECT_EQ(w.m_ptLastMouse, CVx2Vector(300, 160));
    w.SetTransform(home, M_PI / 2);
    w.BeginDrag(mouse, ps);
    EXPECT_EQ(w.m_nDragHandle, u32(W::ArrowX));
    EXPECT_TRUE(w.IsOverHandle(mouse, ps));
    const f64 far[2] = {900, 900}, inf[2] = {std::numeric_limits<f64>::infinity(), 160};
    EXPECT_FALSE(w.IsOverHandle(far, ps));
    // A position that is not finite must replace the handle of the previous drag with None, not
    // leave the old one active.
    w.BeginDrag(inf, ps);
    EXPECT_EQ(w.m_nDragHandle, u32(W::None));
}

namespace {

constexpr int kSize = 160;

// An RGBA8 framebuffer object under a one-to-one projection, y down.
struct SOverlayTarget {
    GLuint fbo = 0, colour = 0;
    SOverlayTarget() {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom and top are swapped so that y grows downwards and one unit is one pixel.
        glOrtho(0, kSize, kSize, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        // Comes after the binding and the clear colour, so it empties this target. Starting from
        // zero, a blended pixel holds just colour times alpha.
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~SOverlayTarget() {
        // Unbinds first, so that the object being deleted is no longer the one in use.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &colour);
        glDeleteFramebuffers(1, &fbo);
    }
    // Pixel at screen column x, row y (y counted downwards).
    std::vector<f32> Read(int x, int y) const {
        std::vector<unsigned char> px(4);
        // glReadPixels counts rows from the bottom: with a height of 160, row 0 at the top is read
        // as row 159.
        glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return {px[0] / 255.f, px[1] / 255.f, px[2] / 255.f, px[3] / 255.f};
    }
};

// Counts what the driver generates while draw runs. Asking for GL_QUERY_RESULT waits until the
// count is ready, so no flush is needed.
GLuint CountPrimitives(const std::function<void()>& draw) {
    GLuint q = 0, n = 0;
    glGenQueries(1, &q);
    glBeginQuery(GL_PRIMITIVES_GENERATED, q);
    draw();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectuiv(q, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &q);
    return n;
}

}  // namespace

TEST(WidgetHandles, DrawIssuesTheFixedPrimitives) {
    std::unique_ptr<headlessgl::Context> ctx;
    VX_MAKE_GL_CONTEXT(ctx, kSize, kSize);
    SOverlayTarget target;
    const f64 scale[2] = {1, 1}, offset[2] = {0, 0};
    W plain(false, false, false), flagged(false, true, true);
    // A driver may turn a quad into two triangles or count it as one primitive, so its cost is
    // measured here and not assumed. With two per quad the second total below is 124 + 86 + 8 =
    // 218.
    const GLuint perQuad = CountPrimitives([] {
        glBegin(GL_QUADS);
        glVertex2d(0, 0), glVertex2d(1, 0), glVertex2d(1, 1), glVertex2d(0, 1);
        glEnd();
    });
    ASSERT_GE(perQuad, 1u);
    EXPECT_EQ(CountPrimitives([&] { plain.Draw(scale, offset, false); }), 110u + 80u);
    EXPECT_EQ(CountPrimitives([&] { flagged.Draw(scale, offset, true); }), 124u + 86u + 4u * perQuad);
}

TEST(WidgetHandles, DrawnAlphasAndTints) {
    std::unique_ptr<headlessgl::Context> ctx;
    VX_MAKE_GL_CONTEXT(ctx, kSize, kSize);
    // pixelAt and the gradient formula below use 25 and 1.5 as plain numbers, so the test stops
    // here if either value changes.
    ASSERT_EQ(W::GetPixelScale(), 25.0);
    ASSERT_EQ(W::GetOpacity(), 1.5f);
    const f64 centre = 80.0;
    // Screen pixel whose centre lies nearest the local point (a, b); the
    // local b of that centre is returned for the band's gradient.
    auto pixelAt = [&](f64 a, f64 b, f64* bAtCentre) {
        const int x = int(std::floor(centre + 25 * a)), y = int(std::floor(centre - 25 * b));
        // Rounding to a pixel moves the point a little: b = 1.65 falls in row 38, whose centre is
        // at 1.66. The gradient has to be computed for that centre.
        if (bAtCentre) *bAtCentre = (centre - (y + 0.5)) / 25.0;
        return std::pair<int, int>(x, y);
    };
    for (bool active : {false, true}) {
        // Made anew for each tint, so nothing drawn in the first pass shows through in the second.
        SOverlayTarget target;
        W w(false, true, true);
        const f64 pos[2] = {centre, centre}, scale[2] = {1, 1}, offset[2] = {0, 0};
        w.SetTransform(pos, 0.0);
        w.Draw(scale, offset, active);
        const f32 tint[3] = {active ? 0.5f : 1.0f, active ? 1.0f : 0.5f, 0.5f};
        struct SProbe {
            f64 a, b;
            f32 alpha;  // < 0: the band's gradient at the pixel centre
        } probes[] = {{0.25, -0.1, 0.3f}, {-0.3, 1.2, 0.45f}, {-0.75, -0.2, 0.45f}, {-0.9, 1.0, 0.3f}, {0.6, 1.34, -1}, {0.8, 1.65, -1}};
        for (const SProbe& p : probes) {
            f64 b = 0;
            const auto [x, y] = pixelAt(p.a, p.b, &b);
            // At b = 1.34 this gives (0.41 * 0.5 + 0.05) * 1.5 = 0.3825, and the alpha falls as b
            // grows.
            const f32 alpha = p.alpha >= 0 ? p.alpha : f32(((1.75 - b) * 0.5 + 0.05) * 1.5);
            const std::vector<f32> px = target.Read(x, y);
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(px[ch], tint[ch] * alpha, 1.5 / 255) << active << " " << p.a << "," << p.b << " ch " << ch;
        }
        // Draw leaves the colour of its last part behind, and it must switch blending and line
        // smoothing off again.
        f32 current[4];
        glGetFloatv(GL_CURRENT_COLOR, current);
        EXPECT_FLOAT_EQ(current[3], 0.6f) << "the outline's alpha";
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    }
}

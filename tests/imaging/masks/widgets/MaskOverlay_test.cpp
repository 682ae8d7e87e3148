// Draws masks into offscreen framebuffers and checks the pixels read back. Overlay tests count and
// sample the squares, outlines, handles and widget; coverage tests read colour channels and depth
// as numbers. A test first makes a GL context, then a target that binds itself and sets up the
// projection, then draws and reads while that target is still bound. The last test holds the drawn
// coverage against the CPU rasteriser's rows for the same contour.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "MaskTestSupport.h"
#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/foundation/gl/detail/VxGLTestSeam.h"
#include "imaging/masks/VxShadingMask.h"
#include "support/GLTestSupport.h"

using namespace Tintora;
using namespace Tintora::masktest;

namespace {

constexpr int kW = 400, kH = 400;

// A framebuffer object under a one-to-one projection with y down:
// RGBA8 for the overlay, RGBA32F with a float depth buffer for coverage.
struct STarget {
    // Zero is never a name GL generates for a renderbuffer, so depth staying 0 tells the
    // destructor that none was made.
    GLuint fbo = 0, colour = 0, depth = 0;
    bool coverage;
    explicit STarget(bool forCoverage) : coverage(forCoverage) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        // Float storage keeps coverage values free of 8-bit rounding, which the 1e-6 tolerances of
        // the colour test rely on.
        glRenderbufferStorage(GL_RENDERBUFFER, coverage ? GL_RGBA32F : GL_RGBA8, kW, kH);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        if (coverage) {
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, kW, kH);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
            glEnable(GL_DEPTH_TEST);
            // Every fragment passes and writes its depth, so the buffer ends up with what was
            // drawn last instead of the nearest value.
            glDepthFunc(GL_ALWAYS);
            glDepthMask(GL_TRUE);
            // 0.5 differs from the depths the colour test expects, 0.8, 0 and about 0.4, so an
            // area never drawn cannot pass for a drawn one.
            glClearDepth(0.5);
        }
        glViewport(0, 0, kW, kH);
        glMatrixMode(GL_PROJECTION);
        // glOrtho multiplies the current matrix, so the identity comes first. With near 0 and far
        // -1, z = 0.8 becomes 2 * 0.8 - 1 = 0.6, and the default depth range maps that to (0.6 +
        // 1) / 2 = 0.8.
        glLoadIdentity();
        // Depth z in [0, 1] lands on the window depth z.
        glOrtho(0, kW, kH, 0, 0, -1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        // glClear obeys the depth mask, so the mask has to be on by now for the depth clear to
        // take effect.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    ~STarget() {
        // The depth test belongs to the context, not to the framebuffer, and would otherwise stay
        // on for the next target.
        glDisable(GL_DEPTH_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &colour);
        if (depth) glDeleteRenderbuffers(1, &depth);
        glDeleteFramebuffers(1, &fbo);
    }
    // Rows top first.
    std::vector<f32> Pixels() const {
        std::vector<f32> raw(size_t(kW) * kH * 4), out(raw.size());
        // This reads whichever framebuffer is bound, so a target has to be read before another one
        // is constructed.
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_FLOAT, raw.data());
        // GL returns the bottom row first. Output row 0 comes from raw row 399, which matches the
        // projection's y pointing down.
        for (int y = 0; y < kH; ++y) std::copy_n(&raw[size_t(kH - 1 - y) * kW * 4], kW * 4, &out[size_t(y) * kW * 4]);
        return out;
    }
    f32 Depth(int x, int y) const {
        f32 d = 0;
        // The same flip as in Pixels, so both take coordinates from the top left.
        glReadPixels(x, kH - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }
};

// The pointer leads to the four channels of one pixel and is valid as long as the vector is. Pixel
// (2, 1) starts at (1 * 400 + 2) * 4 = 1608.
const f32* At(const std::vector<f32>& px, int x, int y) { return &px[(size_t(y) * kW + x) * 4]; }

// Pixels of a window whose channel ch is above 0.
u32 CountLit(const std::vector<f32>& px, int x0, int y0, int x1, int y1, int ch) {
    // The window is half open: 90 to 110 covers 20 pixels each way, and the end column and row are
    // left out.
    u32 n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += At(px, x, y)[ch] > 0.0f;
    return n;
}

// Holds one reference to the mask and gives it up with Release instead of delete. Contours handed
// to the mask's data are not deleted here.
struct SMask {
    CVxShadingMask* mask = new CVxShadingMask(0);
    ~SMask() { mask->Release(); }
    // Adds contours until index i exists, so asking for contour 1 first also creates contour 0.
    CContour& Contour(u32 i = 0) {
        while (mask->GetData()->GetCount() <= i) mask->GetData()->Add(new CContour);
        return *mask->GetData()->GetAt(i);
    }
};

// View and image have the same size, so one image pixel covers one screen pixel and contour
// coordinates can be read as pixel positions.
const i32 kView[4] = {0, 0, kW, kH}, kImage[4] = {0, 0, kW, kH}, kSizeWH[2] = {kW, kH};

}  // namespace

TEST(MaskOverlay, PointSquaresAndHandles) {
    // Declared first and so destroyed last: the GL calls in the target's destructor still need a
    // current context.
    std::unique_ptr<headlessgl::Context> ctx;
    VX_MAKE_GL_CONTEXT(ctx, kW, kH);
    STarget target(false);
    SMask m;
    m.mask->m_dWidth = kW;
    m.mask->m_dHeight = kH;
    CContour& c = m.Contour();
    CPointPair& p = *AddPoint(*c.m_pEditSet, 100, 100);
    p.m_bInnerSelected = true;
    p.m_bDetached = true;
    p.m_vOuter = CVx2Vector(300, 300);
    c.UpdateWidgetPlacement(false);
    m.mask->SetActiveContour(0);
    m.mask->DrawOverlay(kView, kImage, kSizeWH, false);
    const std::vector<f32> px = target.Pixels();
    // Eight pixels centred on 100 run from 96 to 103. The window is wider, so a larger square
    // would raise the count.
    EXPECT_EQ(CountLit(px, 90, 90, 110, 110, 1), 64u) << "selected inner: 8 x 8";
    // 191 / 255 is about 0.75, the strength of the green; red stays at 0.
    EXPECT_NEAR(At(px, 98, 98)[1] * 255, 191, 1);
    EXPECT_EQ(At(px, 98, 98)[0], 0.0f);
    EXPECT_EQ(CountLit(px, 290, 290, 310, 310, 1), 16u) << "unselected outer: 4 x 4";
    // Drawing must leave blending and line smoothing off, while the blend factors stay at the
    // usual alpha pair.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &src);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

    // Unselected inner 6 x 6, selected outer 8 x 8.
    STarget again(false);
    p.m_bInnerSelected = false;
    p.m_bOuterSelected = true;
    m.mask->DrawOverlay(kView, kImage, kSizeWH, false);
    const std::vector<f32> px2 = again.Pixels();
    EXPECT_EQ(CountLit(px2, 90, 90, 110, 110, 1), 36u);
    EXPECT_EQ(CountLit(px2, 290, 290, 310, 310, 1), 64u);

    // An attached spline point: the handle at (140, 100) is 4 x 4; the rows
    // off the tangent line show it alone.
    STarget third(false);
    p.m_bDetached = false;
    p.m_bOuterSelected = false;
    p.m_vOuter = p.m_vInner;
    p.m_bSpline = true;
    p.m_vInnerNextTangent = CVx2Vector(40, 0);
    p.m_vInnerPrevTangent = CVx2Vector(-40, 0);
    m.mask->DrawOverlay(kView, kImage, kSizeWH, false);
    const std::vector<f32> px3 = third.Pixels();
    // The handle covers x 138 to 141 and y 98 to 101. Row 98 crosses it above the tangent line at
    // y = 100, and row 96 in the next check lies just outside.
    EXPECT_EQ(CountLit(px3, 135, 98, 146, 99, 1), 4u);
    EXPECT_EQ(CountLit(px3, 135, 96, 146, 97, 1), 0u);
    EXPECT_EQ(CountLit(px3, 55, 98, 66, 99, 1), 4u) << "the previous handle";
}

TEST(MaskOverlay, OutlinesWidgetAndUnkeyedPoints) {
    std::unique_ptr<headlessgl::Context> ctx;
    VX_MAKE_GL_CONTEXT(ctx, kW, kH);
    SMask m;  // reference frame unset: the image size
    for (u32 i = 0; i < 2; ++i) {
        CContour& c = m.Contour(i);
        // Half coordinates run through pixel centres: a line at y = 50.5 falls on row 50 instead
        // of being shared between two rows.
        const f64 o = i ? 20.5 : 50.5, e = i ? 379.5 : 349.5;
        for (const auto& v : {CVx2Vector(o, o), CVx2Vector(e, o), CVx2Vector(e, e), CVx2Vector(o, e)}) AddPoint(*c.m_pEditSet, v.x, v.y);
        c.UpdateWidgetPlacement(false);
    }
    for (u32 i = 0; i < 4; ++i) {
        CPointPair& p = *PointAt(*m.Contour(1).m_pEditSet, i);
        p.m_bDetached = true;
        // Each outer point lies 10 further from the middle, so the top outer edge is at 20.5 - 10
        // = 10.5 and is sampled on row 10.
        p.m_vOuter = p.m_vInner + CVx2Vector(p.m_vInner.x < 200 ? -10 : 10, p.m_vInner.y < 200 ? -10 : 10);
    }
    m.mask->SetActiveContour(0);
    {
        STarget target(false);
        m.mask->DrawOverlay(kView, kImage, kSizeWH, false);
        // Drawing fills in the unset reference frame from the image size.
        EXPECT_EQ(m.mask->m_dWidth, kW);
        EXPECT_EQ(m.mask->m_dHeight, kH);
        const std::vector<f32> px = target.Pixels();
        const f32* active = At(px, 200, 50);
        EXPECT_EQ(active[0], 0.0f);
        EXPECT_EQ(active[2], 0.0f);
        EXPECT_GT(active[1], 0.5f) << "active outline: green";
        const f32* inactive = At(px, 200, 20);
        EXPECT_EQ(inactive[0], inactive[1]);
        EXPECT_EQ(inactive[1], inactive[2]);
        // The tolerance allows for one and a half steps of an 8-bit channel.
        EXPECT_NEAR(inactive[0], 0.25f, 1.5f / 255) << "inactive: white at 0.25";
        EXPECT_NEAR(At(px, 200, 10)[0], 0.125f, 1.5f / 255) << "outer edge at 0.125";
        // Both contours are centred on (200, 200), and no outline comes nearer than 50.5, so
        // whatever is lit in this window belongs to the widget.
        EXPECT_GT(CountLit(px, 150, 150, 250, 250, 0), 100u) << "the widget is drawn";
    }
    {
        // Unkeyed and marked: red squares; the widget takes the inactive tint.
        for (u32 i = 0; i < 4; ++i) PointAt(*m.Contour(0).m_pEditSet, i)->m_bKeyedAtTime = false;
        STarget target(false);
        m.mask->DrawOverlay(kView, kImage, kSizeWH, true);
        const std::vector<f32> px = target.Pixels();
        // A 6 x 6 square around (50.5, 50.5) reaches pixel 48, while the outline itself runs along
        // row and column 50. This samples the square alone.
        const f32* square = At(px, 48, 48);
        EXPECT_GT(square[0], 0.5f);
        EXPECT_EQ(square[1], 0.0f) << "red, not green";
        u32 greenTint = 0;
        for (int y = 150; y < 250; ++y)
            for (int x = 150; x < 250; ++x) greenTint += At(px, x, y)[1] > At(px, x, y)[0] + 0.02f;
        EXPECT_EQ(greenTint, 0u) << "no active widget over unkeyed points";
    }
    {
        SMask single;
        CContour& c = single.Contour();
        AddPoint(*c.m_pEditSet, 200, 200);
        c.UpdateWidgetPlacement(false);
        single.mask->SetActiveContour(0);
        STarget target(false);
        single.mask->DrawOverlay(kView, kImage, kSizeWH, false);
        const std::vector<f32> px = target.Pixels();
        // The count covers the whole target: 36 pixels are the 6 x 6 square and leave nothing over
        // for an outline or a widget.
        EXPECT_EQ(CountLit(px, 0, 0, kW, kH, 1), 36u) << "a single point: its square only";
        EXPECT_EQ(CountLit(px, 0, 0, kW, kH, 0), 0u);
    }
}

TEST(MaskOverlay, PannedOverlayLandsOnItsCoverage) {
    std::unique_ptr<headlessgl::Context> ctx;
    VX_MAKE_GL_CONTEXT(ctx, kW, kH);
    VxLoadGLExtensions();
    // DrawCoverage needs both entry points; without them it draws nothing, and the comparison
    // below would say nothing about panning.
    ASSERT_TRUE(Tintora::glFogCoordfEXT && Tintora::glMultiTexCoord2dARB);
    // Reference frame 200 x 200 on a 400 x 400 image (s = 2), the view
    // showing image pixels 100..300 over the whole viewport.
    SMask m;
    m.mask->m_dWidth = m.mask->m_dHeight = 200;
    CContour& c = m.Contour();
    for (const auto& v : {CVx2Vector(70, 70), CVx2Vector(110, 70), CVx2Vector(110, 110), CVx2Vector(70, 110)})
        AddPoint(*c.m_pEditSet, v.x, v.y);
    c.UpdateWidgetPlacement(false);
    m.mask->SetActiveContour(0);
    // The image rectangle gives left, top, right and bottom. Its 200 pixels fill a view of 400, so
    // a unit of the reference frame is 2 image pixels and 4 screen pixels.
    const i32 image[4] = {100, 100, 300, 300}, tex[8] = {0, 0, kW, kH, 0, 0, kW, kH};
    std::vector<f32> cov, over;
    {
        STarget target(true);
        m.mask->DrawCoverage(kView, image, kSizeWH, tex, 1.0f, false);
        cov = target.Pixels();
    }
    {
        STarget target(false);
        m.mask->DrawOverlay(kView, image, kSizeWH, false);
        over = target.Pixels();
    }
    // Point (70, 70): image pixel 140, screen (140 - 100) * 2 = 80.
    EXPECT_EQ(CountLit(over, 74, 74, 86, 86, 1) >= 36u, true);
    // Two pixels either side of the corner at 80 pin the coverage to the place where the overlay
    // draws its square. A pan or scale applied in one path alone would break one of the checks.
    EXPECT_GT(At(cov, 82, 82)[3], 0.99f) << "inside the coverage at the corner";
    EXPECT_EQ(At(cov, 78, 78)[3], 0.0f) << "outside it";
}

TEST(MaskOverlay, CoverageColoursAndDepth) {
    std::unique_ptr<headlessgl::Context> ctx;
    VX_MAKE_GL_CONTEXT(ctx, kW, kH);
    VxLoadGLExtensions();
    const i32 tex[8] = {0, 0, kW, kH, 0, 0, kW, kH};
    const f32 amount = 0.8f;
    // Inverting and a negative contour cancel out: the third case has both and ends at alpha 1
    // like the first, while inverting alone gives 0.
    struct SCase {
        bool positive, invert, detached;
        f32 interiorAlpha;
    } cases[] = {{true, false, false, 1}, {true, true, false, 0}, {false, true, false, 1}, {true, false, true, 1}};
    for (const SCase& k : cases) {
        SMask m;
        m.mask->m_dWidth = kW;
        m.mask->m_dHeight = kH;
        CContour& c = m.Contour();
        c.m_bPositive = k.positive;
        for (const auto& v : {CVx2Vector(100, 100), CVx2Vector(300, 100), CVx2Vector(300, 300), CVx2Vector(100, 300)}) {
            CPointPair* p = AddPoint(*c.m_pEditSet, v.x, v.y);
            if (k.detached) {
                p->m_bDetached = true;
                p->m_dFalloffExponent = 0.0;
                p->m_dFalloffWeight = 0.5;
                // Pushes each corner 40 outwards on both axes, so the top band runs from y = 100
                // up to y = 60.
                p->m_vOuter = p->m_vInner + CVx2Vector(v.x < 200 ? -40 : 40, v.y < 200 ? -40 : 40);
            }
        }
        STarget target(true);
        m.mask->DrawCoverage(kView, kImage, kSizeWH, tex, amount, k.invert);
        const std::vector<f32> px = target.Pixels();
        const f32* in = At(px, 200, 200);
        EXPECT_EQ(in[0], 0.0f);
        EXPECT_EQ(in[1], 0.0f);
        // Blue holds the complement of alpha, so the two add up to 1 inside the drawn area.
        EXPECT_NEAR(in[2], 1 - k.interiorAlpha, 1e-6);
        EXPECT_NEAR(in[3], k.interiorAlpha, 1e-6);
        // Depth carries alpha times amount: 1 * 0.8 = 0.8, or 0 in the inverted case.
        EXPECT_NEAR(target.Depth(200, 200), k.interiorAlpha * amount, 1e-6);
        // The band half-way out on the top side (y 80, between 100 and 60).
        const f32* band = At(px, 200, 80);
        if (k.detached) {
            // The centre of row 80 is at 80.5, which is 19.5 of the band's 40 outwards and not
            // quite half-way; the 0.03 leaves room for that.
            EXPECT_NEAR(band[3], 0.5f, 0.03f);
            EXPECT_NEAR(band[2], 1 - band[3], 1e-5);
            EXPECT_NEAR(band[1], 0.5f, 1e-5) << "weight";
            // About 0.5 * 0.8 = 0.4, worked out from the alpha read back, so the falloff tolerance
            // does not enter twice.
            EXPECT_NEAR(target.Depth(200, 80), band[3] * amount, 1e-3);
        } else {
            EXPECT_EQ(band[3], 0.0f) << "no band without detached points";
            // Blue is 0 as well, although alpha is 0: the complement is written where the contour
            // is drawn, not over the rest of the target.
            EXPECT_EQ(band[2], 0.0f);
        }
    }
}

TEST(MaskOverlay, CoverageWithoutExtensionEntriesDrawsNothing) {
    std::unique_ptr<headlessgl::Context> ctx;
    VX_MAKE_GL_CONTEXT(ctx, kW, kH);
    const i32 tex[8] = {0, 0, kW, kH, 0, 0, kW, kH};
    SMask m;
    CContour& c = m.Contour();
    for (const auto& v : {CVx2Vector(100, 100), CVx2Vector(300, 100), CVx2Vector(200, 300)}) AddPoint(*c.m_pEditSet, v.x, v.y);
    // Each list offers one of the two extensions that DrawCoverage needs, so either one missing on
    // its own is covered.
    const char* lists[] = {"GL_ARB_multitexture", "GL_EXT_fog_coord"};
    for (const char* list : lists) {
        VxOverrideGLExtensions(list);
        // The order matters: the cached extension list has to go before loading, or the override
        // would not be seen.
        VxResetGLExtensionCache();
        VxLoadGLExtensions();
        EXPECT_TRUE(Tintora::glFogCoordfEXT == nullptr || Tintora::glMultiTexCoord2dARB == nullptr) << list;
        STarget target(true);
        const std::vector<f32> before = target.Pixels();
        m.mask->DrawCoverage(kView, kImage, kSizeWH, tex, 1.0f, false);
        // Compares the whole target exactly with its cleared state, so a single changed pixel
        // fails.
        EXPECT_EQ(target.Pixels(), before) << "only " << list;
    }
    // The override and the loaded entry points outlive this test, so the real list is loaded again
    // for those that follow.
    VxOverrideGLExtensions(nullptr);
    VxResetGLExtensionCache();
    VxLoadGLExtensions();
}

TEST(MaskOverlay, BandMatchesTheCPURasteriser) {
    std::unique_ptr<headlessgl::Context> ctx;
    VX_MAKE_GL_CONTEXT(ctx, kW, kH);
    VxLoadGLExtensions();
    const i32 tex[8] = {0, 0, kW, kH, 0, 0, kW, kH};
    SMask m;
    m.mask->m_dWidth = kW;
    m.mask->m_dHeight = kH;
    CContour& c = m.Contour();
    for (const auto& v : {CVx2Vector(100, 100), CVx2Vector(300, 100), CVx2Vector(300, 300), CVx2Vector(100, 300)}) {
        CPointPair* p = AddPoint(*c.m_pEditSet, v.x, v.y);
        p->m_bDetached = true;
        p->m_dFalloffExponent = 0.0;
        p->m_dFalloffWeight = 0.5;
        p->m_vOuter = p->m_vInner + CVx2Vector(v.x < 200 ? -40 : 40, v.y < 200 ? -40 : 40);
    }
    STarget target(true);
    m.mask->DrawCoverage(kView, kImage, kSizeWH, tex, 1.0f, false);
    const std::vector<f32> px = target.Pixels();
    const i32 rect[4] = {0, 0, kW, kH};
    // RasterizeCPU works from what this call prepares, so it has to come before the first row.
    m.mask->PrepareRaster(rect, false);
    std::vector<f32> cpu(size_t(kW) * kH, 0.0f);
    // Row y of the mask goes to row y of the buffer, top first, the same layout as Pixels; one
    // index therefore fits both images.
    for (int y = 0; y < kH; ++y) m.mask->RasterizeCPU(y, 0.0, kW, kW, y, cpu.data(), false);
    // Away from the corners and one pixel from the band's edges.
    f32 worst = 0;
    // The top band spans y 60 to 100 and the right one x 300 to 340. The loops cover 61 to 98 and
    // 301 to 338, where the two rasterisers need not agree on which edge pixels they touch.
    for (int y = 61; y < 99; ++y)
        for (int x = 150; x < 250; ++x) worst = std::max(worst, std::fabs(At(px, x, y)[3] - cpu[size_t(y) * kW + x]));
    for (int y = 150; y < 250; ++y)
        for (int x = 301; x < 339; ++x) worst = std::max(worst, std::fabs(At(px, x, y)[3] - cpu[size_t(y) * kW + x]));
    // Only the largest difference in alpha counts, so one stray pixel cannot be averaged away;
    // 0.02 is about five 8-bit steps.
    EXPECT_LT(worst, 2e-2f);
}

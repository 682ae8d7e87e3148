/*
 * Checks that SVxImageTransform keeps its forward matrix, inverse matrix, recorded scale and
 * angle, and identity flag in step through edits, Reset and Compose. Points are sent through the
 * matrices and compared with hand-computed positions. The last test loads the transform into a
 * real OpenGL context and reads the matrix back; it is skipped where no context can be made.
 */
#include "imaging/framebuffer/geometry/VxImageTransform.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/opengl/HeadlessContext.h"

namespace {

CVx2Vector Apply(const CVxMatrix3x3& m, f64 x, f64 y) { return m.Transform(CVx2Vector{x, y}); }

void ExpectPoint(const CVx2Vector& p, f64 x, f64 y) {
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
}

TEST(ImageTransform, NegligibleEditsKeepTheIdentity) {
    SVxImageTransform t;
    // Edits this small are dropped entirely, not accumulated: the flag stays set and the scale
    // stays exactly 1.
    t.Translate(1e-10, -1e-10);
    t.Scale(1.0 + 1e-10, 1.0 - 1e-10);
    t.Rotate(5e-10);
    EXPECT_TRUE(t.identity);
    EXPECT_EQ(t.scaleX, 1.0);
    EXPECT_EQ(t.angle, 0.0);
}

TEST(ImageTransform, EditsKeepTheInverseConsistent) {
    SVxImageTransform t;
    t.Translate(1, 0);
    EXPECT_FALSE(t.identity);
    ExpectPoint(Apply(t.inverse, 1, 0), 0, 0);

    SVxImageTransform s;
    s.Scale(2, 0.5);
    s.Translate(10, 0);
    // Edits apply in the order they are called: (1, 1) scales to (2, 0.5) and then moves to (12,
    // 0.5). Moving first would give x = 22.
    ExpectPoint(Apply(s.forward, 1, 1), 12, 0.5);
    ExpectPoint(Apply(s.inverse, 12, 0.5), 1, 1);
    EXPECT_EQ(s.scaleX, 2.0);
    EXPECT_EQ(s.scaleY, 0.5);

    SVxImageTransform r;
    r.Rotate(std::numbers::pi / 2);
    ExpectPoint(Apply(r.forward, 1, 0), 0, 1);
    ExpectPoint(Apply(r.inverse, 0, 1), 1, 0);
    r.Rotate(std::numbers::pi / 2);
    // Successive rotations add up in the recorded angle.
    EXPECT_DOUBLE_EQ(r.angle, std::numbers::pi);
    ExpectPoint(Apply(r.forward, 1, 0), -1, 0);
}

TEST(ImageTransform, ResetKeepsTheCrop) {
    SVxImageTransform t;
    t.crop.left = 10;
    t.Rotate(1);
    t.Reset();
    EXPECT_TRUE(t.identity);
    EXPECT_EQ(t.angle, 0.0);
    EXPECT_EQ(t.crop.left, 10.0);
}

TEST(ImageTransform, Compose) {
    SVxImageTransform moved;
    moved.Translate(5, 7);
    moved.Scale(2, 2);

    SVxImageTransform fromIdentity;
    fromIdentity.Compose(moved);
    EXPECT_FALSE(fromIdentity.identity);
    // The origin moves to (5, 7) and is then doubled to (10, 14).
    ExpectPoint(Apply(fromIdentity.forward, 0, 0), 10, 14);
    EXPECT_EQ(fromIdentity.scaleX, 2.0);

    SVxImageTransform both, other;
    both.Compose(other);
    EXPECT_TRUE(both.identity);

    // Applied after what is recorded; the inverse undoes both.
    SVxImageTransform chain;
    chain.Rotate(0.3);
    chain.Compose(moved);
    const CVx2Vector p = Apply(chain.forward, 3, -2);
    ExpectPoint(Apply(chain.inverse, p.x, p.y), 3, -2);
    EXPECT_DOUBLE_EQ(chain.angle, 0.3);

    // An active crop travels; an inactive one leaves ours.
    SVxImageTransform cropped;
    cropped.crop.left = 4;
    // Only the crop was set on this transform, with no edit recorded, and Compose still has to
    // carry it over.
    chain.Compose(cropped);
    EXPECT_EQ(chain.crop.left, 4.0);
    chain.Compose(other);
    EXPECT_EQ(chain.crop.left, 4.0);
}

TEST(ImageTransform, LoadsTheModelViewMatrixOnARealContext) {
    headlessgl::Context context;
    if (!context.Ok()) GTEST_SKIP() << context.Why();
    SVxImageTransform t;
    t.Scale(2, 3);
    t.Translate(10, 20);
    glMatrixMode(GL_MODELVIEW);
    t.LoadGLMatrix(0.5, 0.25, false);
    f64 got[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, got);
    // OpenGL stores matrices by column, so the translation sits at elements 12 and 13. The two
    // factors passed in scale only the translation, not the 2 and 3 on the diagonal.
    const f64 want[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 10 * 0.5, 20 * 0.25, 0, 1};
    for (u32 i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(got[i], want[i]) << i;

    // The inverse, multiplied on: back to the identity.
    t.MultGLMatrix(0.5, 0.25, true);
    glGetDoublev(GL_MODELVIEW_MATRIX, got);
    for (u32 i = 0; i < 16; ++i) EXPECT_NEAR(got[i], (i % 5 == 0) ? 1.0 : 0.0, 1e-12) << i;

    SVxImageTransform identity;
    identity.MultGLMatrix(1, 1, false);  // nothing
    // A matrix other than the identity is loaded first, so the check shows that loading an
    // identity transform really replaces it.
    glLoadMatrixd(want);
    identity.LoadGLMatrix(1, 1, false);
    glGetDoublev(GL_MODELVIEW_MATRIX, got);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(got[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

/*
 * Builds up a placement from single edits and hands it to OpenGL. Each edit multiplies its matrix
 * onto the end of forward and the opposite matrix onto the front of inverse, which keeps the two
 * inverse to each other. The identity flag is cleared by edits and set again only by Reset, so two
 * shifts that cancel still leave it 0.
 */
#include "imaging/framebuffer/geometry/VxImageTransform.h"

#include <GL/gl.h>

#include <cmath>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {

constexpr f64 kNegligible = 1e-9;

}  // namespace

void SVxImageTransform::Reset() {
    forward.SetIdentity();
    inverse.SetIdentity();
    scaleX = 1.0;
    scaleY = 1.0;
    angle = 0.0;
    identity = 1;
}

void SVxImageTransform::Translate(f64 dx, f64 dy) {
    if (std::fabs(dx) < kNegligible && std::fabs(dy) < kNegligible) return;
    CVxMatrix3x3 t;
    t.SetTranslation(dx, dy);
    forward *= t;
    t.SetTranslation(-dx, -dy);
    // Undoing runs backwards, so the newest opposite step goes first. After Translate(10, 0) and
    // Scale(2, 2), x = 0 maps to 20; the inverse halves 20 to 10, then subtracts 10.
    CVxMatrix3x3::Multiply(t, inverse, inverse);
    identity = 0;
}

void SVxImageTransform::Scale(f64 sx, f64 sy) {
    if (std::fabs(sx - 1.0) < kNegligible && std::fabs(sy - 1.0) < kNegligible) return;
    CVxMatrix3x3 s;
    s.SetScale(sx, sy);
    forward *= s;
    s.SetScale(1.0 / sx, 1.0 / sy);
    CVxMatrix3x3::Multiply(s, inverse, inverse);
    scaleX *= sx;
    scaleY *= sy;
    identity = 0;
}

void SVxImageTransform::Rotate(f64 radians) {
    if (std::fabs(radians) < kNegligible) return;
    CVxMatrix3x3 r;
    r.SetRotation(radians);
    forward *= r;
    r.SetRotation(-radians);
    CVxMatrix3x3::Multiply(r, inverse, inverse);
    angle += radians;
    identity = 0;
}

void SVxImageTransform::Compose(const SVxImageTransform& other) {
    if (!identity) {
        forward *= other.forward;
        CVxMatrix3x3::Multiply(other.inverse, inverse, inverse);
        scaleX *= other.scaleX;
        scaleY *= other.scaleY;
        angle += other.angle;
    } else if (!other.identity) {
        forward = other.forward;
        inverse = other.inverse;
        scaleX = other.scaleX;
        scaleY = other.scaleY;
        angle = other.angle;
        identity = 0;
    }
    // Stands outside the branches because the identity flag says nothing of the crop: an other
    // with identity matrices may still carry one.
    if (!other.crop.IsIdentity()) crop = other.crop;
}

void SVxImageTransform::GetGLMatrix(f64 unitX, f64 unitY, bool useInverse, f64 out[16]) const {
    CVxMatrix4x4 wide(useInverse ? inverse : forward);
    // With row vectors the translation sits in row 3, so only that row is scaled to the caller's
    // units.
    wide.m[3][0] *= unitX;
    wide.m[3][1] *= unitY;
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) out[r * 4 + c] = wide.m[r][c];
}

void SVxImageTransform::LoadGLMatrix(f64 unitX, f64 unitY, bool useInverse) const {
    // Loading must still replace the current matrix, whereas MultGLMatrix can simply return.
    if (identity) {
        glLoadIdentity();
        return;
    }
    f64 m[16];
    GetGLMatrix(unitX, unitY, useInverse, m);
    glLoadMatrixd(m);
}

void SVxImageTransform::MultGLMatrix(f64 unitX, f64 unitY, bool useInverse) const {
    if (identity) return;
    f64 m[16];
    GetGLMatrix(unitX, unitY, useInverse, m);
    glMultMatrixd(m);
}

VX_NAMESPACE_END

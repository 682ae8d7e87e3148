/*
 * Builds, multiplies and applies transforms for points written as row vectors, so in a product a x
 * b the left matrix acts on the point first. Each setter overwrites the whole matrix, so
 * transforms are combined by multiplying separate matrices, not by calling setters in turn. A 3x3
 * matrix can also be widened to 4x4.
 */
#include "imaging/foundation/maths/VxMatrix.h"

#include <cmath>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

void CVxMatrix3x3::SetIdentity() {
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c) m[r][c] = (r == c) ? 1.0 : 0.0;
}

CVxMatrix3x3& CVxMatrix3x3::operator*=(const CVxMatrix3x3& b) { return Multiply(*this, *this, b); }

CVxMatrix3x3& CVxMatrix3x3::Multiply(const CVxMatrix3x3& a, CVxMatrix3x3& out, const CVxMatrix3x3& b) {
    // The product is collected in a local array because out may be one of the factors, as in
    // operator*=, and writing to it directly would change elements still to be read.
    f64 r[3][3];
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j) r[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j) out.m[i][j] = r[i][j];
    return out;
}

void CVxMatrix3x3::SetRotation(f64 radians) {
    const f64 c = std::cos(radians);
    const f64 s = std::sin(radians);
    SetIdentity();
    m[0][0] = c;
    // With a quarter turn the point (1, 0) picks up this row and lands on (0, 1), apart from
    // rounding.
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
}

void CVxMatrix3x3::SetScale(f64 sx, f64 sy) {
    SetIdentity();
    m[0][0] = sx;
    m[1][1] = sy;
}

void CVxMatrix3x3::SetTranslation(f64 dx, f64 dy) {
    SetIdentity();
    m[2][0] = dx;
    m[2][1] = dy;
}

CVx2Vector CVxMatrix3x3::Transform(const CVx2Vector& p) const {
    const f64 x = p.x * m[0][0] + p.y * m[1][0] + m[2][0];
    const f64 y = p.x * m[0][1] + p.y * m[1][1] + m[2][1];
    const f64 w = p.x * m[0][2] + p.y * m[1][2] + m[2][2];
    // A third component of 0 has no finite point to divide out, so x and y are returned as they
    // are.
    if (w == 1.0 || w == 0.0) return {x, y};
    return {x / w, y / w};
}

CVxMatrix4x4::CVxMatrix4x4() {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) m[r][c] = (r == c) ? 1.0 : 0.0;
}

CVxMatrix4x4::CVxMatrix4x4(const CVxMatrix3x3& a) {
    const f64 rows[4][4] = {
        {a.m[0][0], a.m[0][1], 0.0, a.m[0][2]},
        {a.m[1][0], a.m[1][1], 0.0, a.m[1][2]},
        {0.0, 0.0, 1.0, 0.0},
        {a.m[2][0], a.m[2][1], 0.0, a.m[2][2]},
    };
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) m[r][c] = rows[r][c];
}

CVxMatrix3x4::CVxMatrix3x4() { SetIdentity(); }

void CVxMatrix3x4::SetIdentity() {
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) m[r][c] = (r == c) ? 1.0 : 0.0;
}

VX_NAMESPACE_END

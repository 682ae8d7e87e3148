#pragma once
// Row-major matrices of doubles. Points are row vectors: (x, y, 1) times the
// 3x3 matrix, so the translation sits in the third row.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/maths/VxVector.h"

VX_NAMESPACE_BEGIN

/// 3x3 matrix of doubles for 2D transforms, row vectors (translation in
/// the third row). A plain value; const use from several threads is safe.
class VX_API CVxMatrix3x3 {
public:
    f64 m[3][3];

    CVxMatrix3x3() { SetIdentity(); }

    void SetIdentity();
    // this := this x b.
    CVxMatrix3x3& operator*=(const CVxMatrix3x3& b);
    // out := a x b, returned; out may be a or b.
    static CVxMatrix3x3& Multiply(const CVxMatrix3x3& a, CVxMatrix3x3& out, const CVxMatrix3x3& b);

    // Rows (cos a, sin a, 0), (-sin a, cos a, 0), (0, 0, 1).
    void SetRotation(f64 radians);
    // diag(sx, sy, 1).
    void SetScale(f64 sx, f64 sy);
    // The identity with third row (dx, dy, 1).
    void SetTranslation(f64 dx, f64 dy);

    // (p.x, p.y, 1) x this, divided by the third component when it is not 1.
    CVx2Vector Transform(const CVx2Vector& p) const;
};

/// 4x4 matrix of doubles, a plain value (the 2D transform lifted to 3D).
class VX_API CVxMatrix4x4 {
public:
    f64 m[4][4];

    CVxMatrix4x4();
    // Rows (m00, m01, 0, m02), (m10, m11, 0, m12), (0, 0, 1, 0), (m20, m21, 0, m22):
    // the 2D transform with z passed through.
    explicit CVxMatrix4x4(const CVxMatrix3x3& a);
};

/// 3x4 matrix of doubles, a plain value.
class VX_API CVxMatrix3x4 {
public:
    f64 m[3][4];

    CVxMatrix3x4();
    void SetIdentity();
};

VX_NAMESPACE_END

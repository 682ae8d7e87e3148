/*
 * Measures and normalises plane vectors; the parallel test normalises copies, so neither operand
 * changes.
 */
#include "imaging/foundation/maths/VxVector.h"

#include <cmath>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

f64 CVx2Vector::Length() const { return std::sqrt(x * x + y * y); }

f64 CVx2Vector::Normalize() {
    const f64 length = Length();
    if (length != 0.0 && length != 1.0) {
        x /= length;
        y /= length;
    }
    return length;
}

bool CVx2Vector::IsParallel(const CVx2Vector& other) const {
    CVx2Vector a = *this;
    CVx2Vector b = other;
    a.Normalize();
    b.Normalize();
    // The threshold tolerates an angle of about 0.0026 degrees between the two lines.
    return std::fabs(a.Dot(b)) > 0.999999999;
}

VX_NAMESPACE_END

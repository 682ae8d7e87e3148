#pragma once
// Two-dimensional vector of doubles (x then y).
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

/// Two-dimensional vector of doubles, a plain value.
class VX_API CVx2Vector {
public:
    f64 x = 0.0;
    f64 y = 0.0;

    constexpr CVx2Vector() = default;
    constexpr CVx2Vector(f64 vx, f64 vy) : x(vx), y(vy) {}

    f64 Length() const;
    f64 Dot(const CVx2Vector& other) const { return x * other.x + y * other.y; }

    // Scales to unit length unless the length is exactly 0 or exactly 1;
    // returns the length before scaling.
    f64 Normalize();
    // True when the unit vectors are parallel or opposite:
    // |unit(this) . unit(other)| > 0.999999999. A zero vector is parallel to
    // nothing.
    bool IsParallel(const CVx2Vector& other) const;

    CVx2Vector operator+(const CVx2Vector& o) const { return {x + o.x, y + o.y}; }
    CVx2Vector operator-(const CVx2Vector& o) const { return {x - o.x, y - o.y}; }
    CVx2Vector operator*(f64 s) const { return {x * s, y * s}; }
    CVx2Vector& operator+=(const CVx2Vector& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    CVx2Vector& operator-=(const CVx2Vector& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    bool operator==(const CVx2Vector& o) const = default;
};

VX_NAMESPACE_END

#pragma once
// Integer rectangle; right and bottom are exclusive.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

/// Integer rectangle, right and bottom exclusive. A plain value; const use
/// from several threads is safe.
class VX_API CVxRect {
public:
    // Anchor modes of AlignTo.
    static constexpr u32 kAlignCentre = 2;

    i32 left = 0;
    i32 top = 0;
    i32 right = 0;
    i32 bottom = 0;

    constexpr CVxRect() = default;
    constexpr CVxRect(i32 l, i32 t, i32 r, i32 b) : left(l), top(t), right(r), bottom(b) {}

    i32 Width() const { return right - left; }
    i32 Height() const { return bottom - top; }
    bool IsEmpty() const { return left >= right || top >= bottom; }

    // Clips in place to other; true when the result is not empty.
    bool Intersect(const CVxRect& other);
    // Grows to include other; an empty rectangle is replaced by the other.
    void Union(const CVxRect& other);
    // All edges times 2 (twice) or times 15/10 truncated toward zero.
    void ScaleUp(bool twice);
    // Halving (left, top halved; right, bottom (x + 1) / 2) or times 10/15.
    void ScaleDown(bool half);
    // Moves the rectangle on each axis whose mode is kAlignCentre so that its
    // centre is the point (left = x - width / 2, size kept); other modes
    // leave that axis as it is.
    void AlignTo(i32 x, i32 y, u32 horizontalMode, u32 verticalMode);

    bool operator==(const CVxRect& other) const = default;
};

VX_NAMESPACE_END

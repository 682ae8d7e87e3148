/*
 * Changes rectangles in place, edge by edge. Clipping and merging choose between the edges of two
 * rectangles, while scaling by a ratio and centring compute in 64 bits and narrow the result
 * through Wrap. Clipping rectangles that do not overlap can leave crossed edges, which IsEmpty
 * reports as empty.
 */
#include "imaging/foundation/maths/VxRect.h"

#include <algorithm>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {
// Edges are computed in 64 bits and stored modulo 2^32, so extreme values
// cannot overflow a signed intermediate.
i32 Wrap(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }

// Multiplying first keeps the fraction until the end: 5 gives 75 / 10 = 7, and -5 gives -7.
i32 Times15Over10(i32 v) { return Wrap(static_cast<i64>(v) * 15 / 10); }

i32 Times10Over15(i32 v) { return Wrap(static_cast<i64>(v) * 10 / 15); }

// 5 gives 3, but -5 gives -4 / 2 = -2, since division truncates toward zero. The 64-bit sum keeps
// the largest i32 from overflowing.
i32 HalfUp(i32 v) { return Wrap((static_cast<i64>(v) + 1) / 2); }
}  // namespace

bool CVxRect::Intersect(const CVxRect& other) {
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    right = std::min(right, other.right);
    bottom = std::min(bottom, other.bottom);
    return left < right && top < bottom;
}

void CVxRect::Union(const CVxRect& other) {
    // The edges of an empty rectangle would still stretch the result, as (50, 50, 50, 50) would
    // stretch (0, 0, 10, 10).
    if (other.IsEmpty()) return;
    if (IsEmpty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

void CVxRect::ScaleUp(bool twice) {
    if (twice) {
        left = Wrap(static_cast<i64>(left) * 2);
        top = Wrap(static_cast<i64>(top) * 2);
        right = Wrap(static_cast<i64>(right) * 2);
        bottom = Wrap(static_cast<i64>(bottom) * 2);
        return;
    }
    left = Times15Over10(left);
    top = Times15Over10(top);
    right = Times15Over10(right);
    bottom = Times15Over10(bottom);
}

void CVxRect::ScaleDown(bool half) {
    // Rounding the far edges up keeps an odd last column covered: 3 to 5 becomes 1 to 3.
    if (half) {
        left /= 2;
        top /= 2;
        right = HalfUp(right);
        bottom = HalfUp(bottom);
        return;
    }
    left = Times10Over15(left);
    top = Times10Over15(top);
    right = Times10Over15(right);
    bottom = Times10Over15(bottom);
}

void CVxRect::AlignTo(i32 x, i32 y, u32 horizontalMode, u32 verticalMode) {
    if (horizontalMode == kAlignCentre) {
        const i32 width = Wrap(static_cast<i64>(right) - left);
        left = Wrap(static_cast<i64>(x) - width / 2);
        // Derived from the new left edge, so an odd size survives: width 5 centred on 10 gives 8
        // to 13.
        right = Wrap(static_cast<i64>(left) + width);
    }
    if (verticalMode == kAlignCentre) {
        const i32 height = Wrap(static_cast<i64>(bottom) - top);
        top = Wrap(static_cast<i64>(y) - height / 2);
        bottom = Wrap(static_cast<i64>(top) + height);
    }
}

VX_NAMESPACE_END

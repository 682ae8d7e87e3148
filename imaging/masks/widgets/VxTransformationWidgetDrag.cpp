// Mouse drags and numeric steps of the transformation widget: each turns
// into one call of a target operation plus the widget's own bookkeeping.
#include <cmath>

#include "imaging/masks/VxTransformationWidget.h"

// Turns pointer movement and numeric steps into calls of Translate, Scale, Rotate, Shear, Feather
// and Reset, and keeps the widget's position, angle and reset amounts in step with them. Drag
// measures from m_ptLastMouse and advances it at the end, so each call applies just the movement
// since the previous one. ApplyOperation does the same from values and adds the resets, which play
// back the inverse amounts gathered by both paths. With widgetOnly set, the target operations are
// not called, and only moving and turning the widget still have an effect.
VX_NAMESPACE_BEGIN

namespace {

// A factor the target can take: above 0.00001 and finite (an integer
// mouse can reach S + u(L) = 0, and 2^(v/(S+1)) can overflow).
bool UsableFactor(f64 f) { return f > 0.00001 && std::isfinite(f); }

// The difference of two atan2 results lies within two pi of zero, so one turn is enough. Going
// from 170 to -170 degrees gives -340, which becomes 20.
f64 WrapAngle(f64 d) {
    if (d > M_PI)
        d -= 2.0 * M_PI;
    else if (d < -M_PI)
        d += 2.0 * M_PI;
    return d;
}

}  // namespace

void CVxTransformationWidget::Drag(const f64 point[2], bool widgetOnly, u8 edgeMode, bool createKeys) {
    if (!HasSelection() && !widgetOnly && !createKeys) return;
    // Returning here keeps m_ptLastMouse at the last finite point.
    if (!std::isfinite(point[0]) || !std::isfinite(point[1])) return;
    const CVx2Vector p(point[0], point[1]);
    const CVx2Vector last = m_ptLastMouse;
    const f64 lever = GetLever();
    const f64 c = m_dCos, s = m_dSin;
    // Coordinates along the widget's own axes, with v negated. At angle 0 the offset (10, -5)
    // gives u = 10, v = 5 and, along the diagonal, d = 15 * 0.7071, about 10.6.
    auto u = [&](const CVx2Vector& q) { return (q.x - m_ptPosition.x) * c - (q.y - m_ptPosition.y) * s; };
    auto v = [&](const CVx2Vector& q) { return -(q.x - m_ptPosition.x) * s - (q.y - m_ptPosition.y) * c; };
    auto d = [&](const CVx2Vector& q) { return (u(q) + v(q)) * M_SQRT1_2; };
    switch (m_nDragHandle) {
        case CentreDisc: {
            const f64 delta[2] = {p.x - last.x, p.y - last.y};
            if (!widgetOnly) Translate(delta, edgeMode, createKeys);
            m_ptPosition += CVx2Vector(delta[0], delta[1]);
            break;
        }
        case ArrowX:
        case ArrowY:
        case CornerSquare: {
            if (widgetOnly) break;
            f64 f = 0.0;
            if (m_nDragHandle == ArrowX)
                f = (lever + u(p)) / (lever + u(last));
            else if (m_nDragHandle == ArrowY)
                f = (lever + v(p)) / (lever + v(last));
            else
                f = (lever + d(p)) / (lever + d(last));
            // The step is dropped but m_ptLastMouse still advances, so the next ratio starts from
            // the new point.
            if (!UsableFactor(f)) break;
            const f64 factors[2] = {m_nDragHandle == ArrowY ? 1.0 : f, m_nDragHandle == ArrowX ? 1.0 : f};
            Scale(factors, edgeMode, createKeys);
            // With a lever of 50, a pull from u = 0 to u = 25 scales by 75 / 50 = 1.5, and a reset
            // factor of 1 becomes 1 / 1.5. The reset shear grows with the scale. The feather
            // amount grows by the same factor under an even scale; a single-axis scale sets it to
            // 0.
            m_ptResetScale.x /= factors[0];
            m_ptResetScale.y /= factors[1];
            m_ptResetShear.x *= factors[0];
            m_ptResetShear.y *= factors[1];
            m_dAppliedFeather = m_nDragHandle == CornerSquare ? m_dAppliedFeather * f : 0.0;
            break;
        }
        case RotationRing: {
            if (widgetOnly && !m_bRotateAlone) break;
            // The arguments are x then y, which makes turning from (1, 0) to (0, -1) +90 degrees,
            // the direction in which the u axis turns as m_dAngle grows.
            f64 delta = WrapAngle(std::atan2(p.x - m_ptPosition.x, p.y - m_ptPosition.y) -
                                  std::atan2(last.x - m_ptPosition.x, last.y - m_ptPosition.y));
            if (!widgetOnly) {
                // Rotate takes the angle by pointer, and whatever it leaves there is what m_dAngle
                // gains.
                Rotate(&delta, edgeMode, createKeys);
            } else {
                m_ptResetScale = CVx2Vector(1.0, 1.0);
                m_ptResetShear = CVx2Vector();
            }
            m_dAngle += delta;
            // The cached cosine and sine must follow m_dAngle, since the next drag measures u and
            // v with them.
            m_dCos = std::cos(m_dAngle);
            m_dSin = std::sin(m_dAngle);
            break;
        }
        case FeatherBand: {
            if (widgetOnly || !m_bFeatherHandle) break;
            // Adding 1 keeps the divisor from being zero at lever 0. With a lever of 49, a move of
            // 5 along the diagonal feathers by 10 * 5 / 50 = 1.
            const f64 a = 10.0 * (d(p) - d(last)) / (lever + 1.0);
            Feather(a, edgeMode, createKeys);
            m_dAppliedFeather += a;
            m_ptResetShear = CVx2Vector();
            break;
        }
        case ShearX:
        case ShearY: {
            if (widgetOnly || !m_bShearHandles) break;
            const bool alongX = m_nDragHandle == ShearX;
            const f64 k = alongX ? (u(p) - u(last)) / (lever + 1.0) : (v(p) - v(last)) / (lever + 1.0);
            const f64 amounts[2] = {alongX ? k : 0.0, alongX ? 0.0 : k};
            Shear(amounts, edgeMode, createKeys);
            if (alongX) {
                // Shears along the two axes do not commute, so the record holds one axis at a
                // time, and its negated sum undoes a run of steps along that axis.
                m_ptResetShear.x -= k;
                m_ptResetShear.y = 0.0;
            } else {
                m_ptResetShear.y -= k;
                m_ptResetShear.x = 0.0;
            }
            m_dAppliedFeather = 0.0;
            break;
        }
        default:
            break;
    }
    m_ptLastMouse = p;
}

void CVxTransformationWidget::ApplyOperation(i32 operation, const f64* value, bool widgetOnly, u8 edgeMode, bool createKeys) {
    if (!HasSelection() && !widgetOnly && !createKeys) return;
    if (operation < 0 || operation > 9) return;
    // Operations 3 and 4 take one value, 8 and 9 none, the others two, so value may be null only
    // for 8 and 9.
    const u32 valueCount = operation == 3 || operation == 4 ? 1 : operation >= 8 ? 0 : 2;
    if (valueCount && !value) return;
    for (u32 i = 0; i < valueCount; ++i)
        if (!std::isfinite(value[i])) return;
    const f64 divisor = GetLever() + 1.0;
    const auto op = EOperation(operation);
    // For the resets that take two values, these only choose the axes: {1, 0} resets x alone.
    const bool x = valueCount == 2 && std::fabs(value[0]) > 1e-9;
    const bool y = valueCount == 2 && std::fabs(value[1]) > 1e-9;
    switch (op) {
        case EOperation::Move: {
            const f64 delta[2] = {value[0], value[1]};
            if (!widgetOnly) Translate(delta, edgeMode, createKeys);
            m_ptPosition += CVx2Vector(delta[0], delta[1]);
            break;
        }
        case EOperation::Scale: {
            if (widgetOnly) break;
            // The exponential makes opposite steps cancel: with a lever of 49, a value of 50
            // doubles and -50 halves.
            const f64 f[2] = {std::exp2(value[0] / divisor), std::exp2(value[1] / divisor)};
            if (!UsableFactor(f[0]) || !UsableFactor(f[1])) break;
            Scale(f, edgeMode, createKeys);
            m_ptResetScale.x /= f[0];
            m_ptResetScale.y /= f[1];
            m_ptResetShear.x *= f[0];
            m_ptResetShear.y *= f[1];
            m_dAppliedFeather = std::fabs(f[0] - f[1]) < 1e-9 ? m_dAppliedFeather * f[0] : 0.0;
            break;
        }
        case EOperation::Shear: {
            if (widgetOnly || !m_bShearHandles) break;
            const f64 kx = value[0] / divisor, ky = value[1] / divisor;
            f64 amounts[2] = {0.0, 0.0};
            // Only the larger component is applied, x on a tie, to match the single axis that the
            // record holds.
            if (std::fabs(kx) >= std::fabs(ky)) {
                amounts[0] = kx;
                m_ptResetShear.x -= kx;
                m_ptResetShear.y = 0.0;
            } else {
                amounts[1] = ky;
                m_ptResetShear.y -= ky;
                m_ptResetShear.x = 0.0;
            }
            Shear(amounts, edgeMode, createKeys);
            m_dAppliedFeather = 0.0;
            break;
        }
        case EOperation::Rotate: {
            if (widgetOnly && !m_bRotateAlone) break;
            f64 a = value[0] * M_PI / 180.0;
            if (!widgetOnly) {
                Rotate(&a, edgeMode, createKeys);
            } else {
                m_ptResetScale = CVx2Vector(1.0, 1.0);
                m_ptResetShear = CVx2Vector();
            }
            m_dAngle += a;
            m_dCos = std::cos(m_dAngle);
            m_dSin = std::sin(m_dAngle);
            break;
        }
        case EOperation::Feather: {
            if (widgetOnly || !m_bFeatherHandle) break;
            const f64 a = value[0] * 10.0 / divisor;
            Feather(a, edgeMode, createKeys);
            m_dAppliedFeather += a;
            m_ptResetShear = CVx2Vector();
            break;
        }
        case EOperation::ResetPosition: {
            if (!x && !y) break;
            if (!widgetOnly) {
                // A true result from Reset ends the operation here, skipping both the fallback and
                // the widget's bookkeeping.
                if (Reset(operation, x, y, edgeMode, createKeys)) break;
                const f64 delta[2] = {x ? m_ptHome.x - m_ptPosition.x : 0.0, y ? m_ptHome.y - m_ptPosition.y : 0.0};
                Translate(delta, edgeMode, createKeys);
            }
            if (x) m_ptPosition.x = m_ptHome.x;
            if (y) m_ptPosition.y = m_ptHome.y;
            break;
        }
        case EOperation::ResetScale: {
            if (widgetOnly || (!x && !y)) break;
            if (Reset(operation, x, y, edgeMode, createKeys)) break;
            const f64 factors[2] = {x ? m_ptResetScale.x : 1.0, y ? m_ptResetScale.y : 1.0};
            Scale(factors, edgeMode, createKeys);
            m_ptResetShear.x *= factors[0];
            m_ptResetShear.y *= factors[1];
            // Must run before the reset scale is set to 1 below, as the feather follows the factor
            // just applied.
            if (x && y)
                m_dAppliedFeather = std::fabs(m_ptResetScale.x - m_ptResetScale.y) < 1e-9 ? m_dAppliedFeather * m_ptResetScale.x : 0.0;
            else
                m_dAppliedFeather = 0.0;
            if (x) m_ptResetScale.x = 1.0;
            if (y) m_ptResetScale.y = 1.0;
            break;
        }
        case EOperation::ResetShear: {
            if (widgetOnly || !m_bShearHandles || (!x && !y)) break;
            if (Reset(operation, x, y, edgeMode, createKeys)) break;
            const f64 amounts[2] = {x ? m_ptResetShear.x : 0.0, y ? m_ptResetShear.y : 0.0};
            Shear(amounts, edgeMode, createKeys);
            if (x) m_ptResetShear.x = 0.0;
            if (y) m_ptResetShear.y = 0.0;
            break;
        }
        case EOperation::ResetRotation: {
            if (widgetOnly && !m_bRotateAlone) break;
            if (widgetOnly) {
                m_ptResetScale = CVx2Vector(1.0, 1.0);
                m_ptResetShear = CVx2Vector();
            } else {
                if (Reset(operation, true, true, edgeMode, createKeys)) break;
                f64 a = -m_dAngle;
                Rotate(&a, edgeMode, createKeys);
            }
            // Set outright rather than accumulated, so no rounding remains in the angle.
            m_dAngle = 0.0;
            m_dCos = 1.0;
            m_dSin = 0.0;
            break;
        }
        case EOperation::ResetFeather: {
            if (widgetOnly || !m_bFeatherHandle) break;
            if (Reset(operation, true, true, edgeMode, createKeys)) break;
            Feather(-m_dAppliedFeather, edgeMode, createKeys);
            m_dAppliedFeather = 0.0;
            break;
        }
    }
}

VX_NAMESPACE_END

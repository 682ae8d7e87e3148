// The widget's handle tables, hit test and immediate-mode drawing.
#include <GL/gl.h>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "imaging/masks/VxTransformationWidget.h"

// Builds the widget's handles as flat triangle and line tables around the origin, then uses those
// tables both to hit test a mouse point and to draw with immediate-mode OpenGL. A table holds one
// half of a figure that is symmetric about y = x, so callers go through it twice, the second time
// with x and y swapped. ToLocal takes a mouse point back to widget units by undoing the rotation
// and y flip that SVertexMapper applies when drawing, so a change to one needs the matching change
// to the other. BeginDrag stores the handle that HitTest picks.
VX_NAMESPACE_BEGIN

namespace {

// Handle geometry in widget units: triangles of three (x, y) corners, each
// table also used mirrored across y = x.
constexpr u32 kDiscTriangles = 20;
constexpr u32 kArrowTriangles = 12;
constexpr u32 kCornerTriangles = 6;
constexpr u32 kRingTriangles = 17;
constexpr u32 kSliverTriangles = 7;
constexpr u32 kBandTriangles = 4;
constexpr u32 kOutlineSegments = 43;

// Sizes are in doubles: a triangle takes 6, a line segment 4, a quad 8. BuildTables writes without
// bounds checks, so each count above has to match the calls made for its table: arrow is 1 + 1 +
// 10 = 12, ring is 5 * 2 + 6 + 1 = 17.
struct SHandleTables {
    f64 disc[kDiscTriangles * 6];
    f64 arrow[kArrowTriangles * 6];
    f64 corner[kCornerTriangles * 6];
    f64 ring[kRingTriangles * 6];
    f64 sliver[kSliverTriangles * 6];
    f64 band[kBandTriangles * 6];
    f64 bandQuads[2 * 8];
    f64 outline[kOutlineSegments * 4];
};

struct SPt {
    f64 x, y;
};

// A point on the circle of radius 0.5, the disc's edge; Q does the same for radius 1, the ring's
// outer edge.
SPt P(f64 degrees) {
    const f64 r = degrees * M_PI / 180.0;
    return {0.5 * std::cos(r), 0.5 * std::sin(r)};
}

SPt Q(f64 degrees) {
    const f64 r = degrees * M_PI / 180.0;
    return {std::cos(r), std::sin(r)};
}

constexpr SPt kK{-0.5, 0.8628118661668};
constexpr SPt kA{-1.0, 1.3660254038};

// Appends at a moving pointer and does not know where its table ends. Assigning w = {table}
// restarts it on another table.
struct STableWriter {
    f64* at;
    void Tri(SPt a, SPt b, SPt c) { *at++ = a.x, *at++ = a.y, *at++ = b.x, *at++ = b.y, *at++ = c.x, *at++ = c.y; }
    void Seg(SPt a, SPt b) { *at++ = a.x, *at++ = a.y, *at++ = b.x, *at++ = b.y; }
    void Pt(SPt a) { *at++ = a.x, *at++ = a.y; }
};

SHandleTables BuildTables() {
    SHandleTables t{};
    STableWriter w{t.disc};
    // Twenty steps of 9 degrees from 225 down to 45 cover the half above y = x. Mirroring turns an
    // angle d into 90 - d, which fills the other half.
    for (i32 k = 0; k < 20; ++k) w.Tri({0, 0}, P(225 - 9 * k), P(216 - 9 * k));
    w = {t.arrow};
    w.Tri({-0.65, 1.5}, {-0.25, 2}, {0.15, 1.5});
    w.Tri({-0.5, 1.5}, {0, 1.5}, P(90));
    for (i32 k = 0; k < 10; ++k) w.Tri({-0.5, 1.5}, P(90 + 9 * k), P(99 + 9 * k));
    w = {t.corner};
    w.Tri({0, 1.25}, {0.35, 0.35}, P(54));
    for (i32 k = 0; k < 4; ++k) w.Tri({0, 1.25}, P(54 + 9 * k), P(63 + 9 * k));
    w.Tri({0, 1.25}, {1.25, 1.25}, {0.35, 0.35});
    w = {t.ring};
    // From 225 to 180 degrees the ring is cut into two triangles per step between the circles.
    // Beyond that a fan from (-0.5, 0) takes over and stays left of the arrow's shaft, whose edge
    // is x = -0.5.
    for (i32 a = 225; a >= 189; a -= 9) {
        w.Tri(P(a), Q(a), Q(a - 9));
        w.Tri(P(a), Q(a - 9), P(a - 9));
    }
    for (i32 k = 0; k < 6; ++k) w.Tri({-0.5, 0}, Q(180 - 9 * k), Q(171 - 9 * k));
    w.Tri({-0.5, 0}, Q(126), kK);
    w = {t.sliver};
    for (i32 k = 0; k < 6; ++k) w.Tri(Q(180 - 9 * k), kA, Q(171 - 9 * k));
    w.Tri(Q(126), kA, kK);
    w = {t.band};
    w.Tri({0, 1.25}, {0, 1.5}, {0.15, 1.5});
    w.Tri({0, 1.25}, {0.15, 1.5}, {1.25, 1.25});
    w.Tri({1.25, 1.25}, {0.15, 1.5}, {1.75, 1.75});
    w.Tri({1.75, 1.75}, {0.15, 1.5}, {-0.05, 1.75});
    // The same area as the band triangles, but cut along y = 1.5 so that Draw can give every
    // corner its own alpha.
    w = {t.bandQuads};
    for (SPt p :
         {SPt{0, 1.25}, SPt{0, 1.5}, SPt{1.5, 1.5}, SPt{1.25, 1.25}, SPt{0.15, 1.5}, SPt{-0.05, 1.75}, SPt{1.75, 1.75}, SPt{1.5, 1.5}})
        w.Pt(p);
    w = {t.outline};
    // These three segments must stay first: DrawOutline skips numbers 0 and 1 without the shear
    // handles and number 2 without the feather handle.
    w.Seg({-1, 0}, kA);
    w.Seg(kA, kK);
    w.Seg({1.75, 1.75}, {-0.05, 1.75});
    for (i32 j = 0; j < 20; ++j) w.Seg(P(45 + 9 * j), P(54 + 9 * j));
    w.Seg(kK, Q(126));
    for (i32 j = 0; j < 11; ++j) w.Seg(Q(126 + 9 * j), Q(135 + 9 * j));
    const SPt arrow[] = {{-0.5, 0}, {-0.5, 1.5}, {-0.65, 1.5}, {-0.25, 2}, {0.15, 1.5}, {0, 1.5}, {0, 0.5}};
    for (i32 j = 0; j < 6; ++j) w.Seg(arrow[j], arrow[j + 1]);
    w.Seg({1.25, 1.25}, {0, 1.25});
    // With its mirror image this makes a small cross at the centre.
    w.Seg({0, 0.15}, {0, -0.15});
    return t;
}

// Built once on first use and only read afterwards.
const SHandleTables& Tables() {
    static const SHandleTables tables = BuildTables();
    return tables;
}

struct SVertexMapper {
    f64 cx, cy, scale, cosA, sinA;
    // Swaps first, then rotates, scales and moves, with y flipped. Without rotation, at centre
    // (100, 100) and scale 40, the arrow tip (-0.25, 2) lands at (90, 20) and its mirror image at
    // (180, 110).
    void Emit(f64 a, f64 b, bool transposed) const {
        if (transposed) std::swap(a, b);
        const f64 v[2] = {cx + scale * (a * cosA - b * sinA), cy - scale * (a * sinA + b * cosA)};
        glVertex2dv(v);
    }
};

}  // namespace

// Counts the edges that a ray from the point towards larger x meets: one means inside, none or two
// outside. Swapping the point's coordinates tests the mirrored half without a second table.
bool CVxTransformationWidget::HitTriangles(const f64 point[2], const f64* triangles, u32 count, bool transposed) {
    const f64 px = transposed ? point[1] : point[0];
    const f64 py = transposed ? point[0] : point[1];
    for (u32 i = 0; i < count; ++i) {
        const f64* t = triangles + 6 * i;
        u32 crossings = 0;
        for (u32 e = 0; e < 3; ++e) {
            const f64 ax = t[2 * e], ay = t[2 * e + 1];
            const f64 bx = t[(2 * e + 2) % 6], by = t[(2 * e + 3) % 6];
            // The first condition holds only if the edge's ends lie on different sides of py, so
            // the division never sees by - ay equal to zero.
            if ((py > ay) != (py > by) && ax + (py - ay) * (bx - ax) / (by - ay) >= px) ++crossings;
        }
        if (crossings == 1) return true;
    }
    return false;
}

CVxTransformationWidget::EHandle CVxTransformationWidget::HitTest(const f64 local[2]) const {
    const SHandleTables& t = Tables();
    // The first match wins, so this order decides points on shared edges. The arrow and sliver
    // halves are tested separately because their mirror images are different handles.
    if (HitTriangles(local, t.disc, kDiscTriangles, false) || HitTriangles(local, t.disc, kDiscTriangles, true)) return CentreDisc;
    if (HitTriangles(local, t.arrow, kArrowTriangles, false)) return ArrowY;
    if (HitTriangles(local, t.arrow, kArrowTriangles, true)) return ArrowX;
    if (HitTriangles(local, t.corner, kCornerTriangles, false) || HitTriangles(local, t.corner, kCornerTriangles, true))
        return CornerSquare;
    if (HitTriangles(local, t.ring, kRingTriangles, false) || HitTriangles(local, t.ring, kRingTriangles, true)) return RotationRing;
    if (m_bFeatherHandle && (HitTriangles(local, t.band, kBandTriangles, false) || HitTriangles(local, t.band, kBandTriangles, true)))
        return FeatherBand;
    if (m_bShearHandles) {
        if (HitTriangles(local, t.sliver, kSliverTriangles, false)) return ShearY;
        if (HitTriangles(local, t.sliver, kSliverTriangles, true)) return ShearX;
    }
    return None;
}

namespace {

// Data point to widget units; false when the result is not finite (an
// unusable Scale setting or a hostile point), which hits nothing.
bool ToLocal(const CVxTransformationWidget& w, const f64 point[2], const f64 pixelScale[2], f64 local[2]) {
    // The negated b undoes the y flip, and the sine has the opposite sign to undo the rotation.
    // This needs r to be one over the scale used for drawing.
    const f64 r = CVxTransformationWidget::GetPixelScaleReciprocal();
    const f64 a = (point[0] - w.m_ptPosition.x) * pixelScale[0] * r;
    const f64 b = -(point[1] - w.m_ptPosition.y) * pixelScale[1] * r;
    local[0] = a * w.m_dCos + b * w.m_dSin;
    local[1] = b * w.m_dCos - a * w.m_dSin;
    return std::isfinite(local[0]) && std::isfinite(local[1]);
}

}  // namespace

void CVxTransformationWidget::BeginDrag(const f64 point[2], const f64 pixelScale[2]) {
    f64 local[2];
    // A point that is not finite in widget units starts a drag with None; the mouse position is
    // recorded in either case.
    m_nDragHandle = ToLocal(*this, point, pixelScale, local) ? HitTest(local) : None;
    m_ptLastMouse = CVx2Vector(point[0], point[1]);
}

bool CVxTransformationWidget::IsOverHandle(const f64 point[2], const f64 pixelScale[2]) const {
    f64 local[2];
    return ToLocal(*this, point, pixelScale, local) && HitTest(local) != None;
}

// Call between glBegin(GL_TRIANGLES) and glEnd. DrawOutline opens its own pair and so must be
// called outside one.
void CVxTransformationWidget::DrawTriangles(const f64 centre[2], const f64* triangles, u32 count, const f32 colour[4],
                                            bool transposed) const {
    const SVertexMapper m{centre[0], centre[1], GetPixelScale(), m_dCos, m_dSin};
    glColor4fv(colour);
    for (u32 i = 0; i < 3 * count; ++i) m.Emit(triangles[2 * i], triangles[2 * i + 1], transposed);
}

void CVxTransformationWidget::DrawOutline(const f64 centre[2]) const {
    const SVertexMapper m{centre[0], centre[1], GetPixelScale(), m_dCos, m_dSin};
    const f64* s = Tables().outline;
    glBegin(GL_LINES);
    // The loop header moves s, so a skipped segment still advances the table by four values.
    for (u32 i = 0; i < kOutlineSegments; ++i, s += 4) {
        if (i < 2 && !m_bShearHandles) continue;
        if (i == 2 && !m_bFeatherHandle) continue;
        m.Emit(s[0], s[1], false);
        m.Emit(s[2], s[3], false);
        m.Emit(s[0], s[1], true);
        m.Emit(s[2], s[3], true);
    }
    glEnd();
}

void CVxTransformationWidget::Draw(const f64 scale[2], const f64 offset[2], bool active) const {
    const SHandleTables& t = Tables();
    const f32 opacity = GetOpacity();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    const f64 c[2] = {scale[0] * m_ptPosition.x + offset[0], scale[1] * m_ptPosition.y + offset[1]};
    const f32 r = active ? 0.5f : 1.0f, g = active ? 1.0f : 0.5f, b = 0.5f;
    const f32 fill[4] = {r, g, b, 0.2f * opacity};
    const f32 handle[4] = {r, g, b, 0.3f * opacity};
    // The mirrored halves wind the other way round, so with GL face culling enabled one half would
    // disappear.
    glBegin(GL_TRIANGLES);
    DrawTriangles(c, t.disc, kDiscTriangles, fill, false);
    DrawTriangles(c, t.disc, kDiscTriangles, fill, true);
    DrawTriangles(c, t.corner, kCornerTriangles, fill, false);
    DrawTriangles(c, t.corner, kCornerTriangles, fill, true);
    if (m_bShearHandles) {
        DrawTriangles(c, t.sliver, kSliverTriangles, fill, false);
        DrawTriangles(c, t.sliver, kSliverTriangles, fill, true);
    }
    DrawTriangles(c, t.arrow, kArrowTriangles, handle, false);
    DrawTriangles(c, t.arrow, kArrowTriangles, handle, true);
    DrawTriangles(c, t.ring, kRingTriangles, handle, false);
    DrawTriangles(c, t.ring, kRingTriangles, handle, true);
    glEnd();
    if (m_bFeatherHandle) {
        const SVertexMapper m{c[0], c[1], GetPixelScale(), m_dCos, m_dSin};
        glBegin(GL_QUADS);
        for (u32 quad = 0; quad < 2; ++quad)
            for (bool transposed : {false, true})
                for (u32 k = 0; k < 4; ++k) {
                    const f64* p = t.bandQuads + 8 * quad + 2 * k;
                    // Uses the table's y before the swap, so both halves fade alike: 0.3 at y =
                    // 1.25, 0.175 at 1.5 and 0.05 at 1.75, times the opacity.
                    glColor4f(r, g, b, f32((1.75 - p[1]) * 0.5 + 0.05) * opacity);
                    m.Emit(p[0], p[1], transposed);
                }
        glEnd();
    }
    glColor4f(0.0f, 0.0f, 0.0f, 0.4f * opacity);
    DrawOutline(c);
    // Switched off outright, not put back to the earlier state, and the blend function stays
    // changed.
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
}

VX_NAMESPACE_END

// The editing overlay and the coverage geometry, drawn in immediate mode
// into the caller's current context.
#include <GL/gl.h>

#include <cmath>

#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/masks/VxShadingMask.h"

// Draws a mask's contours in legacy OpenGL in two ways: as an editing overlay of lines, squares
// and handles, and as filled coverage geometry whose colours, texture coordinates and depth carry
// the falloff. Both mask-level entry points first run PrepareDrawing for the scale from mask units
// to image pixels, then pass that scale to each contour. A contour builds its outline or
// tessellation before reading m_VertexPairs, and SMapping takes its points to a target rectangle.
// The calls need a current GL context, and drawing may fill in the mask's reference size.
VX_NAMESPACE_BEGIN

namespace Tintora {

using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;
using SVertexPair = CContour::SVertexPair;

namespace {

// screen = X.x0 + (s p - I.x0) Xw / Iw per axis, as one scale and offset.
// The overlay and the coverage use the same mapping, so a panned view
// draws the overlay over the coverage.
struct SMapping {
    f64 fx = 0.0, fy = 0.0, ox = 0.0, oy = 0.0;
    bool ok = false;
    SMapping(const i32 target[4], const i32 image[4], const f64 s[2]) {
        const f64 iw = f64(image[2]) - image[0], ih = f64(image[3]) - image[1];
        const f64 xw = f64(target[2]) - target[0], xh = f64(target[3]) - target[1];
        fx = s[0] * xw / iw;
        fy = s[1] * xh / ih;
        // With target {0, 0, 200, 100}, image {10, 0, 110, 50} and s = 1, fx is 200 / 100 = 2 and
        // ox is 0 - 10 * 2 = -20, so mask x = 10 lands on screen x = 0.
        ox = target[0] - image[0] * xw / iw;
        oy = target[1] - image[1] * xh / ih;
        // An empty image rectangle divides by zero above, so callers must test ok before mapping a
        // point.
        ok = iw != 0.0 && ih != 0.0 && std::isfinite(fx) && std::isfinite(fy);
    }
    CVx2Vector operator()(const CVx2Vector& p) const { return CVx2Vector(fx * p.x + ox, fy * p.y + oy); }
};

void Vertex(const CVx2Vector& v) {
    const f64 xy[2] = {v.x, v.y};
    glVertex2dv(xy);
}

void Square(const CVx2Vector& c, f64 h) {
    glVertex2d(c.x - h, c.y - h);
    glVertex2d(c.x + h, c.y - h);
    glVertex2d(c.x + h, c.y + h);
    glVertex2d(c.x - h, c.y + h);
}

void TangentHandle(const SMapping& m, const CVx2Vector& anchor, const CVx2Vector& tangent) {
    glBegin(GL_LINES);
    Vertex(m(anchor));
    Vertex(m(anchor + tangent));
    glEnd();
    glBegin(GL_QUADS);
    Square(m(anchor + tangent), 2.0);
    glEnd();
}

}  // namespace

// Inactive contours show only a faint white outline; the active one gets a green outline plus its
// points, handles and widget. An unusable mapping or an empty edit set returns before any GL state
// changes.
void CContour::DrawOverlay(const i32 viewport[4], const i32 imageRect[4], const f64 scale[2], bool active, bool markUnkeyed) {
    if (!m_pEditSet || m_pEditSet->m_Points.IsEmpty()) return;
    const SMapping m(viewport, imageRect, scale);
    if (!m.ok) return;
    BuildOutline();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    const f32 r = active ? 0.0f : 1.0f, g = 1.0f, b = active ? 0.0f : 1.0f, a = active ? 0.75f : 0.25f;
    const CVxList<CPointPair>& points = m_pEditSet->m_Points;
    if (points.GetCount() > 1 && !m_VertexPairs.IsEmpty()) {
        glBegin(GL_LINES);
        for (auto* n = m_VertexPairs.GetHead(); n; n = n->pNext) {
            const SVertexPair& v = *n->pData;
            // The last pair joins up with the head, which closes the outline.
            const SVertexPair& w = *(n->pNext ? n->pNext : m_VertexPairs.GetHead())->pData;
            glColor4f(r, g, b, a);
            Vertex(m(v.m_vInner));
            Vertex(m(w.m_vInner));
            // One detached end is enough for an outer line, since the outer edge parts from the
            // inner one there; it is drawn at half the opacity.
            if (v.m_bDetached || w.m_bDetached) {
                glColor4f(r, g, b, a * 0.5f);
                Vertex(m(v.m_vOuter));
                Vertex(m(w.m_vOuter));
            }
        }
        glEnd();
    }
    if (active) {
        const bool marked = m_pCurrentSet && m_pCurrentSet->m_bHasSelection;
        bool widgetActive = false;
        for (auto* n = points.GetHead(); n; n = n->pNext) {
            const CPointPair& p = *n->pData;
            if (markUnkeyed && !p.m_bKeyedAtTime) {
                glColor4f(1.0f, 0.0f, 0.0f, 0.75f);
            } else {
                glColor4f(0.0f, 1.0f, 0.0f, 0.75f);
                // With no selection marked, each point counts as selected, as in HasSelection, so
                // the widget can stand for the whole contour. A point drawn red never makes the
                // widget active.
                if (p.m_bInnerSelected || p.m_bOuterSelected || !marked) widgetActive = true;
            }
            glBegin(GL_QUADS);
            Square(m(p.m_vInner), p.m_bInnerSelected ? 4.0 : 3.0);
            glEnd();
            if (p.m_bSpline) {
                glBegin(GL_LINES);
                Vertex(m(p.m_vInner));
                Vertex(m(p.m_vInner + p.m_vInnerPrevTangent));
                Vertex(m(p.m_vInner));
                Vertex(m(p.m_vInner + p.m_vInnerNextTangent));
                glEnd();
                glBegin(GL_QUADS);
                Square(m(p.m_vInner + p.m_vInnerPrevTangent), 2.0);
                Square(m(p.m_vInner + p.m_vInnerNextTangent), 2.0);
                glEnd();
                if (p.m_bDetached) {
                    TangentHandle(m, p.m_vOuter, p.m_vOuterPrevTangent);
                    TangentHandle(m, p.m_vOuter, p.m_vOuterNextTangent);
                }
            }
            if (p.m_bDetached || p.m_bOuterSelected) {
                glBegin(GL_QUADS);
                Square(m(p.m_vOuter), p.m_bOuterSelected ? 4.0 : 2.0);
                glEnd();
            }
        }
        if (CVxTransformationWidget::IsVisible() && points.GetCount() > 1 && m_pWidget) {
            const f64 ws[2] = {m.fx, m.fy}, wo[2] = {m.ox, m.oy};
            // The qualified call bypasses any override of Draw. Passing the overlay's own scale
            // and offset keeps the widget aligned with the points.
            m_pWidget->CVxTransformationWidget::Draw(ws, wo, widgetActive);
        }
    }
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
}

void CContour::DrawCoverage(const i32 viewport[4], const i32 imageRect[4], const f64 scale[2], const i32 textureRects[8], f32 amount,
                            bool invert) {
    // Without the two entries the band could not carry its coordinates.
    if (!Tintora::glFogCoordfEXT || !Tintora::glMultiTexCoord2dARB || !m_pEditSet) return;
    // One point is mapped three ways: into the viewport, and into the two rectangles packed in
    // textureRects, entries 0 to 3 and 4 to 7.
    const SMapping mv(viewport, imageRect, scale), mc(textureRects, imageRect, scale), md(textureRects + 4, imageRect, scale);
    if (!mv.ok || !mc.ok || !md.ok) return;
    Tessellate();
    if (m_VertexPairs.GetCount() < 3) return;
    // k is 1 when m_bPositive and invert differ. A positive contour with invert false gives k = 1,
    // so the inner edge lies at depth amount and the outer at 0; flipping either flag swaps the
    // two.
    const f64 k = (!m_bPositive == invert) ? 1.0 : 0.0;
    auto corner = [&](const CVx2Vector& p, f64 z) {
        const CVx2Vector c = mc(p), d = md(p), v = mv(p);
        // glVertex emits the vertex with the current attributes, so both texture coordinates must
        // be set before it.
        glTexCoord2d(c.x, c.y);
        Tintora::glMultiTexCoord2dARB(GL_TEXTURE1, d.x, d.y);
        glVertex3d(v.x, v.y, z);
    };
    Tintora::glFogCoordfEXT(amount);
    for (auto* n = m_VertexPairs.GetHead(); n; n = n->pNext) {
        const SVertexPair& v = *n->pData;
        const SVertexPair& w = *(n->pNext ? n->pNext : m_VertexPairs.GetHead())->pData;
        if (!v.m_bDetached && !w.m_bDetached) continue;
        glBegin(GL_QUADS);
        auto colour = [&](const SVertexPair& pair, bool inner) {
            // Blue and alpha run between 0 and 1 across the band while red and green hold the
            // pair's falloff, so the interpolated colour carries both position and shape.
            const f32 green = f32(k == 1.0 ? pair.m_dFalloffWeight : 1.0 - pair.m_dFalloffWeight);
            glColor4f(f32(pair.m_dFalloffExponent), green, f32(inner ? 1.0 - k : k), f32(inner ? k : 1.0 - k));
        };
        colour(v, true);
        corner(v.m_vInner, k * amount);
        colour(w, true);
        corner(w.m_vInner, k * amount);
        colour(w, false);
        corner(w.m_vOuter, (1.0 - k) * amount);
        colour(v, false);
        corner(v.m_vOuter, (1.0 - k) * amount);
        glEnd();
    }
    // The interior uses the blue, alpha and depth of the band's inner edge, so the two meet
    // without a step.
    glColor4f(0.0f, 0.0f, f32(1.0 - k), f32(k));
    for (auto* n = m_Primitives.GetHead(); n; n = n->pNext) {
        glBegin(n->pData->m_nMode);
        for (auto* v = n->pData->m_Vertices.GetHead(); v; v = v->pNext) corner(*v->pData, k * amount);
        glEnd();
    }
}

namespace {

// An unset reference frame becomes the image size; then the scale to
// image pixels.
bool PrepareDrawing(CVxShadingMask& mask, const i32 imageSize[2], f64 s[2]) {
    // Either side near zero replaces both, and the new size stays in the mask after the draw.
    if (std::fabs(mask.m_dWidth) < 1e-9 || std::fabs(mask.m_dHeight) < 1e-9) {
        mask.m_dWidth = imageSize[0];
        mask.m_dHeight = imageSize[1];
    }
    mask.PrepareGeometry(imageSize);
    // An image of 1920 by 1080 over a frame of 960 by 540 gives 2 on both axes.
    s[0] = imageSize[0] / mask.m_dWidth;
    s[1] = imageSize[1] / mask.m_dHeight;
    return std::isfinite(s[0]) && std::isfinite(s[1]);
}

}  // namespace

void CVxShadingMask::DrawOverlay(const i32 viewport[4], const i32 imageRect[4], const i32 imageSize[2], bool markUnkeyed) {
    f64 s[2];
    if (!PrepareDrawing(*this, imageSize, s)) return;
    for (u32 i = 0; i < m_pData->GetCount(); ++i) {
        CContour* c = m_pData->GetAt(i);
        c->DrawOverlay(viewport, imageRect, s, c == m_pData->m_pActiveContour, markUnkeyed);
    }
}

void CVxShadingMask::DrawCoverage(const i32 viewport[4], const i32 imageRect[4], const i32 imageSize[2], const i32 textureRects[8],
                                  f32 amount, bool invert) {
    f64 s[2];
    if (!PrepareDrawing(*this, imageSize, s)) return;
    for (u32 i = 0; i < m_pData->GetCount(); ++i) m_pData->GetAt(i)->DrawCoverage(viewport, imageRect, s, textureRects, amount, invert);
}

}  // namespace Tintora

VX_NAMESPACE_END

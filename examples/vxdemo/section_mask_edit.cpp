// Editing a mask on screen: select two points, drag the widget's corner
// square, feather, add a point; then draw the coverage and the overlay at
// 1920 x 1080 on the headless context, write them as BMP files and list
// the keys the edit stored.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cfloat>
#include <cstdio>
#include <vector>

#include "Demo.h"
#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/masks/VxShadingMask.h"
#include "platform/opengl/HeadlessContext.h"

namespace {

using Tintora::CVxShadingMask;
using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;

constexpr i32 kW = 1920, kH = 1080;

// Reads the bound framebuffer back (bottom row first) into a BMP file.
bool SaveFramebuffer(bool floatColour, const char* name) {
    std::vector<f32> px(size_t(kW) * kH * 4);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_FLOAT, px.data());
    CVxFastFrameBuffer fast(kW, kH, false, kVxSampleU8, 1, 6, false, false);
    if (!fast.AllocatePlanes()) return false;
    for (i32 y = 0; y < kH; ++y) {
        u8* row = fast.PlaneData(0) + u64(y) * fast.m_uStride;
        const f32* src = &px[size_t(kH - 1 - y) * kW * 4];
        for (i32 x = 0; x < kW; ++x) {
            // Coverage shows its alpha as grey; the overlay its colour.
            for (int ch = 0; ch < 3; ++ch) {
                const f32 v = floatColour ? src[4 * x + 3] : src[4 * x + 2 - ch];
                row[4 * x + ch] = u8(v <= 0 ? 0 : v >= 1 ? 255 : v * 255 + 0.5f);
            }
            row[4 * x + 3] = 255;
        }
    }
    char path[512];
    std::snprintf(path, sizeof(path), "%s/%s", vxdemo::OutputFolder(), name);
    if (!fast.SaveBMP(CVxString(path))) return false;
    std::printf("Wrote %s\n", path);
    return true;
}

struct STarget {
    GLuint fbo = 0, colour = 0;
    explicit STarget(GLenum format) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, format, kW, kH);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glViewport(0, 0, kW, kH);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kW, kH, 0, 0, -1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~STarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &colour);
        glDeleteFramebuffers(1, &fbo);
    }
};

int MaskEditSection() {
    headlessgl::Context context(kW, kH);
    if (!context.Ok()) {
        std::printf("no headless OpenGL context: %s\n", context.Why().c_str());
        return 1;
    }
    VxLoadGLExtensions();
    auto* mask = new CVxShadingMask(0);
    mask->m_dWidth = kW;
    mask->m_dHeight = kH;
    CContour& c = *mask->GetActiveContour();
    for (const CVx2Vector& v : {CVx2Vector(560, 340), CVx2Vector(1360, 340), CVx2Vector(1360, 740), CVx2Vector(560, 740)})
        c.m_pEditSet->m_Points.AddTail(new CPointPair(v, 0.0));
    c.InvalidateOutline();
    c.m_dTime = 10.0;

    // Select the top two corners; the widget moves onto them.
    const f64 a[2] = {560, 340}, b[2] = {1360, 340};
    c.SelectNearest(a, 20, 0, 0);
    c.SelectNearest(b, 20, 1, 0);
    CVxTransformationWidget& w = *c.m_pWidget;
    // Drag the corner square (one widget unit up and right) outwards.
    const f64 ps[2] = {1, 1};
    const f64 grab[2] = {w.m_ptPosition.x + 25, w.m_ptPosition.y - 25};
    w.BeginDrag(grab, ps);
    const f64 to[2] = {grab[0] + 30, grab[1] - 30};
    w.Drag(to, false, 1, true);
    // Feather everything by 4 steps, then add a point on the bottom edge.
    c.SelectAll(false);
    const f64 feather[1] = {40};
    w.ApplyOperation(i32(CVxTransformationWidget::EOperation::Feather), feather, false, 0, true);
    const f64 add[2] = {960, 745};
    c.AddPoint(add, 20, 0);

    const i32 view[4] = {0, 0, kW, kH}, size[2] = {kW, kH}, tex[8] = {0, 0, kW, kH, 0, 0, kW, kH};
    bool ok = true;
    {
        STarget t(GL_RGBA32F);
        mask->DrawCoverage(view, view, size, tex, 1.0f, false);
        ok = SaveFramebuffer(true, "mask_edit_coverage.bmp") && ok;
    }
    {
        STarget t(GL_RGBA8);
        mask->DrawOverlay(view, view, size, false);
        ok = SaveFramebuffer(false, "mask_edit_overlay.bmp") && ok;
    }
    std::printf("widget handle grabbed: %u; points now: %u\n", w.m_nDragHandle, c.m_pEditSet->m_Points.GetCount());
    u32 i = 0;
    for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext, ++i) {
        const CPointPair& p = *n->pData;
        std::printf("point %u at (%.1f, %.1f), outer (%.1f, %.1f), keys at:", i, p.m_vInner.x, p.m_vInner.y, p.m_vOuter.x, p.m_vOuter.y);
        const CVxAnimation& curve = p.Curve(CPointPair::kInnerX);
        for (u32 k = 0; k < curve.GetKeyCount(); ++k) {
            f64 value = 0, time = 0;
            curve.GetKey(k, &value, &time);
            std::printf(" %g", time);
        }
        std::printf("\n");
    }
    mask->Release();
    return ok ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("mask edit", 74, MaskEditSection);

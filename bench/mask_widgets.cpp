// Costs of editing masks on screen. Per mouse move: the nearest outline
// point over 100,000 vertex pairs (goal under 1 ms) and the widget's hit
// test (goal under 1 us). Per frame at 1920x1080 on the headless context:
// the overlay plus the coverage of a 200-point detached spline mask with
// its widget (goal under 100 us to issue, and at most 1.1x a hand-written
// immediate-mode loop issuing the same vertex stream); glFinish is timed
// apart.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/masks/VxShadingMask.h"
#include "platform/opengl/HeadlessContext.h"

using namespace Tintora;

namespace {

using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;

// A wavy closed spline of n points around (960, 540), every point detached.
CVxShadingMask* SplineMask(u32 n, f64 radius) {
    // The caller owns the returned mask and ends with Release; the benchmarks below do so once
    // their timing loop is over.
    auto* m = new CVxShadingMask(0);
    m->m_dWidth = 1920;
    m->m_dHeight = 1080;
    // GetAt(0) below needs a contour, so one is added when the new mask holds none. A contour that
    // is already there is filled instead.
    if (m->GetData()->IsEmpty()) m->GetData()->Add(new CContour);
    CContour* c = m->GetData()->GetAt(0);
    for (u32 i = 0; i < n; ++i) {
        // The radius swings between 0.9 and 1.1 times the given one, seven waves to a turn, and
        // the vertical axis is halved below. With radius 500 the crest straight above the centre
        // has r = 550 and lies at y = 540 - 275 = 265. The product starts with a double, so i / n
        // is no integer division.
        const f64 a = 2 * M_PI * i / n, r = radius * (1.0 + 0.1 * std::sin(7 * a));
        auto* p = new CPointPair(CVx2Vector(960 + r * std::cos(a), 540 + r * 0.5 * std::sin(a)), 0.0);
        // Half the step to the next point, taken from the ellipse's derivative with r held
        // constant; the full step in angle is 2 * pi / n, hence pi / n here. For n = 200 and r =
        // 400 at angle 0 this gives (0, 3.14), against a spacing of about 6.28 px.
        const CVx2Vector t(-std::sin(a) * r * M_PI / n, std::cos(a) * r * 0.5 * M_PI / n);
        p->m_bSpline = p->m_bSmooth = p->m_bDetached = true;
        p->m_vInnerNextTangent = t;
        // Tangents are offsets from their point, not positions, so the opposite handle is the
        // negated vector and the curve runs through the point without a kink.
        p->m_vInnerPrevTangent = t * -1.0;
        // The outer point lies 20 px out along the angle's direction. Its tangents are copied
        // unscaled, so both outlines have handles of the same length.
        p->m_vOuter = p->m_vInner + CVx2Vector(std::cos(a), std::sin(a)) * 20.0;
        p->m_vOuterNextTangent = p->m_vInnerNextTangent;
        p->m_vOuterPrevTangent = p->m_vInnerPrevTangent;
        c->m_pEditSet->m_Points.AddTail(p);
    }
    // Selects the first two points. This needs n of at least 2, as the second node is reached
    // through pNext without a check.
    c->m_pEditSet->m_Points.GetHead()->pData->m_bInnerSelected = true;
    c->m_pEditSet->m_Points.GetHead()->pNext->pData->m_bInnerSelected = true;
    // The points were written straight into the edit set, so the outline is marked stale before
    // anything is derived from it.
    c->InvalidateOutline();
    c->UpdateWidgetPlacement(true);
    m->SetActiveContour(0);
    return m;
}

void BM_FindNearestOutlinePoint(benchmark::State& state) {
    CVxShadingMask* m = SplineMask(100000, 500);
    CContour& c = *m->GetActiveContour();
    // The outline is built ahead of the loop, which keeps the work on 100,000 points out of the
    // time per query.
    c.BuildOutline();
    u32 k = 0;
    for (auto _ : state) {
        // The query steps through x = 900 to 963 and then starts again, so neighbouring iterations
        // ask for different points. At x = 960 it lies 35 px below the crest at y = 265, close to
        // the outline.
        const f64 q[2] = {900.0 + (k++ & 63), 300.0};
        f64 out[2];
        CContour::PointNode* seg = nullptr;
        f64 t = 0;
        c.FindNearestOutlinePoint(out, q, 50, true, &seg, &t);
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["pairs"] = double(c.m_VertexPairs.GetCount());
    state.counters["goal_us"] = 1000;
    m->Release();
}
BENCHMARK(BM_FindNearestOutlinePoint)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state) {
    CVxTransformationWidget w(true, true, true);
    u32 k = 0;
    // A miss scans every table: the worst case.
    for (auto _ : state) {
        // The point shifts by a thousandth of a pixel among eight positions, so the argument
        // changes between calls while the outcome stays the same.
        const f64 p[2] = {3.0 + (k++ & 7) * 1e-3, 3.0};
        benchmark::DoNotOptimize(w.HitTest(p));
    }
    state.counters["goal_ns"] = 1000;
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kNanosecond);

// Headless context with a 1920 x 1080 colour buffer to draw into. Ok has to return true before
// anything is drawn; on false the benchmarks skip with an error, and fbo is still 0, so the
// destructor has nothing to delete.
struct SFrame {
    std::unique_ptr<headlessgl::Context> ctx = std::make_unique<headlessgl::Context>(1920, 1080);
    GLuint fbo = 0, colour = 0, depth = 0;
    bool Ok() {
        // The context is tested first, and a failure there short-circuits the loading of the
        // extensions, which comes before the framebuffer calls.
        if (!ctx->Ok() || !VxLoadGLExtensions()) return false;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1920, 1080);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glViewport(0, 0, 1920, 1080);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Maps one unit to one pixel with y pointing down from the top left corner. With near 0
        // and far -1, z = 0 lands on -1 and z = 1 on +1 in clip space, so both the flat glVertex2d
        // calls and the vertices at z = 1.0 in the hand loop stay inside the volume.
        glOrtho(0, 1920, 1080, 0, 0, -1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return true;
    }
    // The destructor body runs before the member ctx is destroyed, so the GL names are deleted
    // while their context still exists.
    ~SFrame() {
        if (fbo) {
            glDeleteRenderbuffers(1, &colour);
            glDeleteFramebuffers(1, &fbo);
        }
    }
};

// These rectangles describe the same 1920 x 1080 frame that SFrame sets up; a change of size has
// to reach both.
const i32 kView[4] = {0, 0, 1920, 1080}, kSize[2] = {1920, 1080}, kTex[8] = {0, 0, 1920, 1080, 0, 0, 1920, 1080};

// Times the issuing of one frame and, apart, its glFinish.
template <class Draw>
void TimeFrames(benchmark::State& state, Draw draw) {
    // Sum over all iterations in microseconds; the counter divides it by the iteration count, so
    // 1,000 frames with 50,000 us in total report 50.
    f64 finish = 0;
    for (auto _ : state) {
        draw();
        // glFinish blocks until the issued commands are done, so the next frame does not queue up
        // behind this one. The wait and the clear fall outside the benchmark's own time, which
        // leaves the cost of issuing.
        state.PauseTiming();
        const auto t0 = std::chrono::steady_clock::now();
        glFinish();
        finish += std::chrono::duration<f64, std::micro>(std::chrono::steady_clock::now() - t0).count();
        glClear(GL_COLOR_BUFFER_BIT);
        state.ResumeTiming();
    }
    state.counters["finish_us"] = benchmark::Counter(finish, benchmark::Counter::kAvgIterations);
}

void BM_OverlayAndCoverage(benchmark::State& state) {
    SFrame f;
    if (!f.Ok()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    CVxShadingMask* m = SplineMask(200, 400);
    m->DrawCoverage(kView, kView, kSize, kTex, 1.0f, false);  // builds outline and tessellation
    TimeFrames(state, [&] {
        m->DrawCoverage(kView, kView, kSize, kTex, 1.0f, false);
        m->DrawOverlay(kView, kView, kSize, false);
    });
    state.counters["goal_us"] = 100;
    m->Release();
}
BENCHMARK(BM_OverlayAndCoverage)->Unit(benchmark::kMicrosecond);

// The two halves apart.
void BM_OverlayPart(benchmark::State& state, bool coverage) {
    SFrame f;
    if (!f.Ok()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    CVxShadingMask* m = SplineMask(200, 400);
    // Run for the overlay variant too, so that both variants enter their timing loop after the
    // same first draw.
    m->DrawCoverage(kView, kView, kSize, kTex, 1.0f, false);
    TimeFrames(state, [&] {
        if (coverage)
            m->DrawCoverage(kView, kView, kSize, kTex, 1.0f, false);
        else
            m->DrawOverlay(kView, kView, kSize, false);
    });
    state.counters["pairs"] = double(m->GetActiveContour()->m_VertexPairs.GetCount());
    m->Release();
}
BENCHMARK_CAPTURE(BM_OverlayPart, Coverage, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OverlayPart, Overlay, false)->Unit(benchmark::kMicrosecond);

// The floor: the same outline, band, interior and point vertices issued by
// a plain loop under the same blend and line state (the widget's
// vertices as a fixed run of triangles).
void BM_OverlayAndCoverageHandLoop(benchmark::State& state) {
    SFrame f;
    if (!f.Ok()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    CVxShadingMask* m = SplineMask(200, 400);
    CContour& c = *m->GetActiveContour();
    // Prepares the primitives that the loop walks; the tessellation itself is not part of the
    // floor.
    c.Tessellate();
    TimeFrames(state, [&] {
        Tintora::glFogCoordfEXT(1.0f);
        for (auto* n = c.m_VertexPairs.GetHead(); n; n = n->pNext) {
            const auto& v = *n->pData;
            // The last pair takes the head as its successor, which closes the band. The line loop
            // below wraps in the same way.
            const auto& w = *(n->pNext ? n->pNext : c.m_VertexPairs.GetHead())->pData;
            glBegin(GL_QUADS);
            // The corners go round the quad: inner edge forwards, outer edge back. Swapping the
            // last two would fold it into a bow tie.
            for (const CVx2Vector* p : {&v.m_vInner, &w.m_vInner, &w.m_vOuter, &v.m_vOuter}) {
                glColor4f(1, 0.5f, 0, 1);
                glTexCoord2d(p->x, p->y);
                Tintora::glMultiTexCoord2dARB(GL_TEXTURE1, p->x, p->y);
                glVertex3d(p->x, p->y, 1.0);
            }
            glEnd();
        }
        glColor4f(0, 0, 0, 1);
        for (auto* n = c.m_Primitives.GetHead(); n; n = n->pNext) {
            // The mode differs by primitive, so each one needs its own begin and end.
            glBegin(n->pData->m_nMode);
            for (auto* v = n->pData->m_Vertices.GetHead(); v; v = v->pNext) {
                glTexCoord2d(v->pData->x, v->pData->y);
                Tintora::glMultiTexCoord2dARB(GL_TEXTURE1, v->pData->x, v->pData->y);
                glVertex3d(v->pData->x, v->pData->y, 1.0);
            }
            glEnd();
        }
        // Blending starts after the coverage has been drawn, so it applies to the outline, the
        // handles and the widget's vertices.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_BLEND);
        glBegin(GL_LINES);
        for (auto* n = c.m_VertexPairs.GetHead(); n; n = n->pNext) {
            const auto& v = *n->pData;
            const auto& w = *(n->pNext ? n->pNext : c.m_VertexPairs.GetHead())->pData;
            glColor4f(0, 1, 0, 0.75f);
            glVertex2d(v.m_vInner.x, v.m_vInner.y);
            glVertex2d(w.m_vInner.x, w.m_vInner.y);
            glColor4f(0, 1, 0, 0.375f);
            glVertex2d(v.m_vOuter.x, v.m_vOuter.y);
            glVertex2d(w.m_vOuter.x, w.m_vOuter.y);
        }
        glEnd();
        // Per point the overlay's begin/end structure: the inner square, the
        // inner handle lines and squares, each outer handle, the outer square.
        auto square = [](const CVx2Vector& q, f64 h) {
            // Emits four corners around q with half-size h, so h = 3 gives a 6 px square. It must
            // be called between glBegin(GL_QUADS) and glEnd.
            glVertex2d(q.x - h, q.y - h), glVertex2d(q.x + h, q.y - h), glVertex2d(q.x + h, q.y + h), glVertex2d(q.x - h, q.y + h);
        };
        for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
            const CPointPair& p = *n->pData;
            glColor4f(0, 1, 0, 0.75f);
            // One point costs 8 begin/end pairs and 32 vertices: 4 + 4 + 8 for the inner side,
            // twice 2 + 4 for the outer handles and 4 for the outer square. The 200 points make
            // 1,600 pairs and 6,400 vertices; merging the blocks would lower the floor and spoil
            // the comparison.
            glBegin(GL_QUADS);
            square(p.m_vInner, 3);
            glEnd();
            glBegin(GL_LINES);
            glVertex2d(p.m_vInner.x, p.m_vInner.y);
            glVertex2d(p.m_vInner.x + p.m_vInnerPrevTangent.x, p.m_vInner.y + p.m_vInnerPrevTangent.y);
            glVertex2d(p.m_vInner.x, p.m_vInner.y);
            glVertex2d(p.m_vInner.x + p.m_vInnerNextTangent.x, p.m_vInner.y + p.m_vInnerNextTangent.y);
            glEnd();
            glBegin(GL_QUADS);
            square(p.m_vInner + p.m_vInnerPrevTangent, 2);
            square(p.m_vInner + p.m_vInnerNextTangent, 2);
            glEnd();
            for (const CVx2Vector& q : {p.m_vOuterPrevTangent, p.m_vOuterNextTangent}) {
                glBegin(GL_LINES);
                glVertex2d(p.m_vOuter.x, p.m_vOuter.y);
                glVertex2d(p.m_vOuter.x + q.x, p.m_vOuter.y + q.y);
                glEnd();
                glBegin(GL_QUADS);
                square(p.m_vOuter + q, 2);
                glEnd();
            }
            glBegin(GL_QUADS);
            square(p.m_vOuter, 2);
            glEnd();
        }
        glBegin(GL_TRIANGLES);
        // Here the vertex counts matter, not the shape: 372 vertices make 124 triangles, the 16
        // below 4 quads and the 172 after them 86 lines, all within 50 x 30 px at the centre.
        for (u32 i = 0; i < 372; ++i) {
            glColor4f(0.5f, 1, 0.5f, 0.3f);
            glVertex2d(960 + i % 50, 540 + i % 30);
        }
        glEnd();
        glBegin(GL_QUADS);
        for (u32 i = 0; i < 16; ++i) {
            glColor4f(0.5f, 1, 0.5f, 0.3f);
            glVertex2d(960 + i % 50, 540 + i % 30);
        }
        glEnd();
        glColor4f(0, 0, 0, 0.6f);
        glBegin(GL_LINES);
        for (u32 i = 0; i < 172; ++i) glVertex2d(960 + i % 50, 540 + i % 30);
        glEnd();
        // Switched off again so that the next iteration draws its coverage without blending, as
        // the first one did.
        glDisable(GL_BLEND);
        glDisable(GL_LINE_SMOOTH);
    });
    m->Release();
}
BENCHMARK(BM_OverlayAndCoverageHandLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Costs of the grading document's text forms that must stay bounded: the
// definition is written anew on every call (goal under 20 ms for a
// 100-keyframe graded template), and a 65-cube export formats 274,625
// lines (goal under 100 ms beside the bake, which here hands back a
// prepared lattice so that only the formatting is timed).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"

using namespace Tintora;

namespace {

// Engines that do nothing and a bake that copies a prepared identity
// lattice.
class CPreparedBake final : public IVxRenderServices {
public:
    CVxCPUCompositingEngine* CreateCPUEngine(const SVxColorManagementSettings&) override {
        // A non-null handle made from this object's own address. No override here looks behind it,
        // and DeleteEngine leaves it alone, since the object lives on the benchmark's stack and
        // must not be freed.
        return reinterpret_cast<CVxCPUCompositingEngine*>(this);
    }
    CVxKGCompositingEngine* CreateDeviceEngine(const SVxColorManagementSettings&) override { return nullptr; }
    void DeleteEngine(CVxCPUCompositingEngine*) override {}
    void DeleteEngine(CVxKGCompositingEngine*) override {}
    void GetColorManagementSettings(CVxCPUCompositingEngine*, SVxColorManagementSettings&) override {}
    IVxRenderProvider* CreateProvider() override { return nullptr; }
    bool bRender(CVxCPUCompositingEngine*, CVxString&, IVxRenderProvider*, const u32*, const u32*, const i32*, CVxFrameBuffer*, void*,
                 void*, bool, u8, bool, f64, u32) override {
        return false;
    }
    bool bRender(CVxKGCompositingEngine*, CVxString&, IVxRenderProvider*, void*, u32, f64, u32) override { return false; }
    f32* RenderGradingOnCPU(CVxCPUCompositingEngine*, CVxGradingParamStorage*, bool, u32 n, f32*, u32, const CVxString&, void*) override {
        // Filled again only when the size changes. For n = 65 the lattice holds 65 * 65 * 65 * 3 =
        // 823,875 floats.
        if (m_Lattice.size() != size_t(n) * n * n * 3) {
            m_Lattice.resize(size_t(n) * n * n * 3);
            size_t at = 0;
            // Red runs fastest and blue slowest, so entry (r, g, b) starts at ((b * n + g) * n +
            // r) * 3. Dividing by n - 1 puts the ends exactly on 0 and 1: for n = 65, r = 16 gives
            // 16 / 64 = 0.25. n must be at least 2, or the division is 0 / 0.
            for (u32 b = 0; b < n; ++b)
                for (u32 g = 0; g < n; ++g)
                    for (u32 r = 0; r < n; ++r) {
                        m_Lattice[at++] = f32(r) / f32(n - 1);
                        m_Lattice[at++] = f32(g) / f32(n - 1);
                        m_Lattice[at++] = f32(b) / f32(n - 1);
                    }
        }
        // The caller gets an array of its own, which FreeTable deletes, so m_Lattice survives for
        // the next call. At n = 65 this copies 3,295,500 bytes, the part of the bake that repeats
        // on every call.
        auto* out = new f32[m_Lattice.size()];
        std::memcpy(out, m_Lattice.data(), m_Lattice.size() * sizeof(f32));
        return out;
    }
    void FreeTable(f32* table) override { delete[] table; }
    void SetTemplateFolder(const CVxString&) override {}

private:
    std::vector<f32> m_Lattice;
};

// The template with a few corrections, then 99 more keyframes.
CGrading* GradedTemplate(u32 keyframes) {
    CGrading* g = CGrading::Create(3);
    g->SetDoubleParameter(4, 0.5);
    g->SetDoubleParameter(6, 20.0);
    g->SetVectorParameter(42, 0.1, 0.0, -0.1);
    CVxGradingAnimation& a = *g->GetAnimation();
    // Starts at 1 because the template is expected to bring one keyframe itself: an argument of
    // 100 adds keys at times 1 to 99. BM_GetDefinition checks the total.
    for (u32 k = 1; k < keyframes; ++k) {
        a.SetTime(f64(k));
        a.SetKeyAtCurrentTime();
    }
    return g;
}

void BM_GetDefinition(benchmark::State& state) {
    CGrading* g = GradedTemplate(u32(state.range(0)));
    u32 length = 0;
    const double best = vxbench::BestIterationSeconds(state, [&] {
        const char* text = nullptr;
        // length ends up as the returned value, whatever the call wrote through &length, because
        // the assignment happens last.
        length = g->GetDefinition(&text, &length, nullptr);
        benchmark::DoNotOptimize(text);
    });
    // With keyframes missing the text would be shorter and the time flattering, so the count must
    // match the argument.
    if (g->GetAnimation()->GetKeyframeCount() != u32(state.range(0))) state.SkipWithError("keyframes missing");
    // Sized only now, as the length is known only after a call.
    std::vector<char> a(length), b(length);
    vxbench::ReportAgainstCopy(state, double(length), best, vxbench::CopySeconds(a.data(), b.data(), length, 20));
    state.counters["keyframes"] = double(g->GetAnimation()->GetKeyframeCount());
    state.counters["bytes"] = double(length);
    state.counters["best_ms"] = best * 1e3;
    state.counters["goal_ms"] = 20;
    delete g;
}
BENCHMARK(BM_GetDefinition)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ExportCube(benchmark::State& state) {
    CPreparedBake services;
    SetRenderServices(&services);
    CGrading* g = CGrading::Create(3);
    const u32 n = u32(state.range(0));
    CVxString cube;
    g->ExportCube(cube, n, 0.0);  // prepares the lattice outside the timing
    const double best = vxbench::BestIterationSeconds(state, [&] {
        g->ExportCube(cube, n, 0.0);
        benchmark::DoNotOptimize(cube.GetText());
    });
    // One line for each lattice entry and one more: 65 * 65 * 65 + 1 = 274,626 for n = 65.
    const u64 lines = u64(n) * n * n + 1;
    u64 found = 0;
    for (const char* p = cube.GetText(); *p; ++p) found += *p == '\n';
    if (found != lines) state.SkipWithError("wrong line count");
    std::vector<char> a(cube.GetLength()), b(cube.GetLength());
    vxbench::ReportAgainstCopy(state, double(cube.GetLength()), best, vxbench::CopySeconds(a.data(), b.data(), a.size(), 20));
    state.counters["lines"] = double(lines);
    state.counters["best_ms"] = best * 1e3;
    state.counters["goal_ms"] = 100;
    delete g;
    // Cleared after g is gone and before services goes out of scope, or the registered pointer
    // would dangle.
    SetRenderServices(nullptr);
}
BENCHMARK(BM_ExportCube)->Arg(65)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

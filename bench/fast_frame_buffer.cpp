// A 4096x2160 16-bit RGBA channel reorder through a one-step recipe, at 1, 2,
// 4, 8 and all bands, timed alternately with a plain copy of the same bytes
// split the same way by the same band runner; and the one-step recipe on
// one band against calling the kernel directly over the plane.
// Goals: "ratio" (copy time / recipe time) at least 0.8 at every band count;
// the recipe within 5 % of the direct kernel call (ratio at least 0.95).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "BenchSupport.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"

namespace {

using FFB = CVxFastFrameBuffer;

struct Frames {
    Frames() : src(4096, 2160, false, kVxSampleU16, 1, 1, false, false), dst(4096, 2160, false, kVxSampleU16, 1, 6, false, false) {
        src.AllocatePlanes();
        dst.AllocatePlanes();
        for (u64 i = 0; i < src.m_uPlaneBytes; ++i) src.PlaneData(0)[i] = u8(i * 13);
        std::memset(dst.PlaneData(0), 0, dst.m_uPlaneBytes);
        list.AddTail(poMakeChannelOrderOp(ChannelOrderBetween(1, 6), kVxSampleU16));
    }
    FFB src, dst;
    CVxDeletingList<FFB::COpRecipe> list;
};

Frames& Get() {
    static Frames f;
    return f;
}

// The same bytes copied with memcpy, in the same bands on the same executor.
void BandedCopy(Frames& f, u32 bands) {
    const u64 stride = f.src.m_uStride;
    vxbench::InBands(bands, f.src.m_uHeight, [&f, stride](u32 b, u32 e) {
        std::memcpy(f.dst.PlaneData(0) + b * stride, f.src.PlaneData(0) + b * stride, (e - b) * stride);
    });
}

void BM_ReorderRecipe(benchmark::State& state) {
    Frames& f = Get();
    const u32 bands = state.range(0) ? u32(state.range(0)) : vxbench::AllBands();
    state.counters["bands"] = bands;
    vxbench::TimeAlternately(
        state, [&] { BandedCopy(f, bands); },
        [&] {
            if (!f.src.RunRecipe(&f.dst, &f.list, bands, nullptr)) state.SkipWithError("RunRecipe failed");
        });
    state.SetBytesProcessed(int64_t(f.src.m_uPlaneBytes) * state.iterations());
}
BENCHMARK(BM_ReorderRecipe)->ArgName("bands")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->Apply([](benchmark::internal::Benchmark* b) {
    vxbench::Alternated(b);
});

// One band: the recipe runner against one direct kernel call over the plane.
void BM_RecipeVersusDirectKernel(benchmark::State& state) {
    Frames& f = Get();
    const FFB::COpRecipe& r = *f.list.GetHead()->pData;
    vxbench::TimeAlternately(
        state, [&] { r.m_pKernel(f.dst.PlaneData(0), f.src.PlaneData(0), f.src.m_uPlaneUnits, r.m_pParams); },
        [&] {
            if (!f.src.RunRecipe(&f.dst, &f.list, 1, nullptr)) state.SkipWithError("RunRecipe failed");
        });
    state.SetBytesProcessed(int64_t(f.src.m_uPlaneBytes) * state.iterations());
}
BENCHMARK(BM_RecipeVersusDirectKernel)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

}  // namespace

VX_BENCH_MAIN();

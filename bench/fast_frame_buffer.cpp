// A 4096x2160 16-bit RGBA channel reorder through a one-step recipe, at 1, 2,
// 4, 8 and all bands: throughput and the ratio to a plain copy of the same
// bytes split the same way on the same executor; and the one-step recipe
// against calling the kernel directly.
// Goals: at least 0.8 of the copy at every band count; the recipe within 5 %
// of the direct kernel call.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "BenchSupport.h"
#include "imaging/framebuffer/VxFastFrameBuffer.h"
#include "imaging/framebuffer/VxPixelOpBuilders.h"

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
  const double copy = vxbench::BestSeconds([&] { BandedCopy(f, bands); }, 7);
  const double best = vxbench::BestIterationSeconds(state, [&] {
    if (!f.src.RunRecipe(&f.dst, &f.list, bands, nullptr)) state.SkipWithError("RunRecipe failed");
  });
  state.counters["bands"] = bands;
  vxbench::ReportAgainstCopy(state, double(f.src.m_uPlaneBytes), best, copy);
}
BENCHMARK(BM_ReorderRecipe)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// One band: the recipe runner against one direct kernel call over the plane.
void BM_RecipeVersusDirectKernel(benchmark::State& state) {
  Frames& f = Get();
  const FFB::COpRecipe& r = *f.list.GetHead()->pData;
  const double direct =
      vxbench::BestSeconds([&] { r.m_pKernel(f.dst.PlaneData(0), f.src.PlaneData(0), f.src.m_uPlaneUnits, r.m_pParams); }, 7);
  const double best = vxbench::BestIterationSeconds(state, [&] { f.src.RunRecipe(&f.dst, &f.list, 1, nullptr); });
  state.SetBytesProcessed(int64_t(f.src.m_uPlaneBytes) * state.iterations());
  state.counters["recipe_over_direct"] = best / direct;
}
BENCHMARK(BM_RecipeVersusDirectKernel)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

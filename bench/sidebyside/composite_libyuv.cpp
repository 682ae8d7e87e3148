// Compositing beside libyuv: the alpha blit of a premultiplied source over
// an opaque destination against ARGBBlend (premultiplied source over the
// second image), at 1920x1080 and 3840x2160, one thread. Agreement: within
// 1 code per colour sample; libyuv writes alpha 255 where the blend keeps
// the destination's (255 here), so all four samples are compared.
#include <libyuv/planar_functions.h>

#include "CompositeFrames.h"
#include "SideBySide.h"

namespace {

using namespace vxside;

void BM_BlitOverLibyuv(benchmark::State& state) {
    const u32 w = state.range(0) ? 3840 : 1920, h = state.range(0) ? 2160 : 1080;
    SCompositeFrames f(w, h);
    const u8* src = f.SourceRow(0);
    const int srcStride = h > 1 ? int(f.SourceRow(1) - src) : int(w * 4);
    const auto ours = [&] { f.ours->BlitFrom(*f.source, {0, 0}, nullptr, true); };
    const auto theirs = [&] {
        libyuv::ARGBBlend(src, srcStride, f.theirs.data(), int(w * 4), f.theirs.data(), int(w * 4), int(w), int(h));
    };
    SRow row{"alpha blit (BlitFrom, premultiplied OVER)", f.Text(), 1, "libyuv ARGBBlend", "BGRA u8 within 1 code"};
    RunJob(
        state, row,
        [&] {
            f.Reset();
            ours();
            theirs();
            const std::vector<u8> o = f.OursPacked();
            return Agreed(state, Compare(o.data(), f.theirs.data(), o.size(), 1.0), 1.0, "BGRA u8");
        },
        ours, theirs, [&] { f.Copy(); });
}

BENCHMARK(BM_BlitOverLibyuv)->ArgName("uhd")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

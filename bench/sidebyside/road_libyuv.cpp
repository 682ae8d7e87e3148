// Conversion road beside libyuv's format-only AB64ToARGB (16-bit R, G, B, A
// in memory to 8-bit B, G, R, A: the top byte of each sample). It does no
// matrix and no table, so it is the floor of any conversion that reads
// these bytes, not the same formula: its output is checked exactly against
// a scalar model of that format conversion instead of against the road's.
// libyuv has no threading; "all threads" runs it in the road's row bands on
// the same executor.
#include <libyuv/convert_argb.h>

#include "RoadFrame.h"
#include "SideBySide.h"

namespace {

using namespace vxside;

void Apply(SRoadFrame& r, u32 bands) {
    vxbench::InBands(bands, kRoadHeight, [&](u32 b, u32 e) {
        libyuv::AB64ToARGB(reinterpret_cast<const uint16_t*>(r.source.p) + size_t(b) * kRoadWidth * 4, int(kRoadWidth) * 4,
                           r.theirs.p + size_t(b) * kRoadWidth * 4, int(kRoadWidth) * 4, int(kRoadWidth), int(e - b));
    });
}

bool FormatOnlyAgrees(benchmark::State& state, SRoadFrame& r) {
    std::vector<u8> model(r.theirs.size);
    const u16* s = reinterpret_cast<const u16*>(r.source.p);
    for (size_t i = 0; i < size_t(kRoadWidth) * kRoadHeight; ++i) {
        model[4 * i + 0] = u8(s[4 * i + 2] >> 8);
        model[4 * i + 1] = u8(s[4 * i + 1] >> 8);
        model[4 * i + 2] = u8(s[4 * i + 0] >> 8);
        model[4 * i + 3] = u8(s[4 * i + 3] >> 8);
    }
    return Agreed(state, Compare(model.data(), r.theirs.p, model.size(), 0.0), 0.0, "BGRA u8 against the format-only model");
}

void BM_RoadLibyuv(benchmark::State& state) {
    SRoadFrame& r = RoadFrame();
    const u32 bands = state.range(0) ? u32(state.range(0)) : vxbench::AllBands();
    const bool onePass = state.range(1) != 0;
    const SDevelopedFrameConversion c = r.Conversion(bands, onePass);
    SRow row{onePass ? "conversion road, one pass" : "conversion road, separate steps", kRoadFrameText, bands,
             "libyuv AB64ToARGB (format only)", "libyuv exact against its format-only model"};
    RunRoadJob(
        state, r, row, c, [&] { Apply(r, bands); }, [&] { return FormatOnlyAgrees(state, r); });
}
BENCHMARK(BM_RoadLibyuv)->Apply(RoadJobArgs);

}  // namespace

BENCHMARK_MAIN();

// Conversion road beside OpenColorIO's CPU processor: the same matrix (with
// the normalisation's offset) and the same 65,536-entry table on three
// channels, packed 16-bit RGBA in, 8-bit BGRA out, alpha passed through.
// OpenColorIO has no threading of its own, so "all threads" runs it in the
// same row bands on the same executor. It interpolates the table where the
// road indexes its nearest entry, which differs by up to 2 codes near black
// (the table's steepest part); anything more is refused.
#include <OpenColorIO/OpenColorIO.h>

#include "RoadFrame.h"
#include "SideBySide.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

using namespace vxside;

OCIO::ConstCPUProcessorRcPtr MakeProcessor(const SRoadFrame& r) {
    auto matrix = OCIO::MatrixTransform::Create();
    double m44[16] = {};
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j) m44[4 * i + j] = r.Matrix(i, j);
    m44[15] = 1.0;
    const double offset[4] = {r.o, r.o, r.o, 0.0};
    matrix->setMatrix(m44);
    matrix->setOffset(offset);
    auto lut = OCIO::Lut1DTransform::Create(65536, false);
    for (u32 i = 0; i < 65536; ++i) lut->setValue(i, r.table[i], r.table[i], r.table[i]);
    auto group = OCIO::GroupTransform::Create();
    group->appendTransform(matrix);
    group->appendTransform(lut);
    auto config = OCIO::Config::CreateRaw();
    return config->getProcessor(group)->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_UINT16, OCIO::BIT_DEPTH_UINT8, OCIO::OPTIMIZATION_DEFAULT);
}

void Apply(const OCIO::ConstCPUProcessorRcPtr& cpu, SRoadFrame& r, u32 bands) {
    vxbench::InBands(bands, kRoadHeight, [&](u32 b, u32 e) {
        OCIO::PackedImageDesc src(r.source.p + size_t(b) * kRoadWidth * 8, kRoadWidth, e - b, OCIO::CHANNEL_ORDERING_RGBA,
                                  OCIO::BIT_DEPTH_UINT16, 2, 8, ptrdiff_t(kRoadWidth) * 8);
        OCIO::PackedImageDesc dst(r.theirs.p + size_t(b) * kRoadWidth * 4, kRoadWidth, e - b, OCIO::CHANNEL_ORDERING_BGRA,
                                  OCIO::BIT_DEPTH_UINT8, 1, 4, ptrdiff_t(kRoadWidth) * 4);
        cpu->apply(src, dst);
    });
}

// args: threads (0 = all), one pass (1) or separate steps (0)
void BM_RoadOpenColorIO(benchmark::State& state) {
    SRoadFrame& r = RoadFrame();
    const u32 bands = state.range(0) ? u32(state.range(0)) : vxbench::AllBands();
    const bool onePass = state.range(1) != 0;
    const auto cpu = MakeProcessor(r);
    const SDevelopedFrameConversion c = r.Conversion(bands, onePass);
    SRow row{onePass ? "conversion road, one pass" : "conversion road, separate steps", kRoadFrameText, bands,
             "OpenColorIO " + std::string(OCIO::GetVersion()) + " CPU processor", "BGRA u8 within 2 codes"};
    RunRoadJob(
        state, r, row, c, [&] { Apply(cpu, r, bands); }, [&] { return RoadAgreed(state, r); });
}
BENCHMARK(BM_RoadOpenColorIO)->Apply(RoadJobArgs);

}  // namespace

BENCHMARK_MAIN();

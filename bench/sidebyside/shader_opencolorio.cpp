// The shader machine's "Gain" pass beside OpenColorIO: the same scale of a
// 4096x2160 float RGBA frame, ours through CVxCPUShaderContext::RunPasses
// with direct source and destination, theirs through a MatrixTransform's
// CPU processor (float in, float out), both on one thread; the copy limit
// is a memcpy of the frame.
#include <OpenColorIO/OpenColorIO.h>

#include <cstring>
#include <memory>
#include <string>

#include "SideBySide.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"

namespace OCIO = OCIO_NAMESPACE;
using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;
using namespace vxside;

namespace {

// One frame is 4096 * 2160 * 4 = 35,389,440 floats, or 141,557,760 bytes. Three such frames are
// held at once: source, our result and theirs.
constexpr u32 kWidth = 4096, kHeight = 2160;
constexpr double kGain = 1.25;

void BM_GainOpenColorIO(benchmark::State& state) {
    const F format(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0);
    std::unique_ptr<CVxComplexFrameBuffer> src(CVxComplexFrameBuffer::Create(kWidth, kHeight, format));
    std::unique_ptr<CVxComplexFrameBuffer> dst(CVxComplexFrameBuffer::Create(kWidth, kHeight, format));
    const size_t floats = size_t(kWidth) * kHeight * 4;
    // Borrowed pointers into the two frame buffers. The fill, the check and the copy treat each
    // frame as one unbroken run of floats, so the format must keep four 32-bit channels with no
    // gap between rows.
    f32* s = reinterpret_cast<f32*>(src->GetWritableData());
    f32* d = reinterpret_cast<f32*>(dst->GetWritableData());
    // Values run from -0.25 to about 0.749. The negative ones would expose a side that clamps at
    // zero. 997 shares no factor with 4, so each channel meets the whole range instead of a fixed
    // subset.
    for (size_t i = 0; i < floats; ++i) s[i] = f32(i % 997) / 997.0f - 0.25f;
    std::unique_ptr<f32[]> theirs(new f32[floats]);

    CVxScriptParser interp;
    // All four components get the same gain, alpha included, which is why the matrix below also
    // scales its fourth row.
    for (const char* c : {"gain.x", "gain.y", "gain.z", "gain.w"}) interp.SetVariable(c, nullptr, kGain);
    CVxCPUShaderContext ctx;
    const CVxString name("Gain");
    // One pass name goes with one interpreter. The result lands in dst, which the check reads
    // through d.
    const auto ours = [&] { ctx.RunPasses(dst.get(), src.get(), &name, 1, &interp, 1, 1.0f, nullptr, 0, 0, nullptr, 0); };

    auto matrix = OCIO::MatrixTransform::Create();
    // A diagonal matrix with no offset, so each output channel is its input times 1.25 and no
    // channel mixes with another.
    const double m[16] = {kGain, 0, 0, 0, 0, kGain, 0, 0, 0, 0, kGain, 0, 0, 0, 0, kGain};
    matrix->setMatrix(m);
    // The processor is built once out here, so the timed callback holds just the image
    // descriptions and apply.
    const auto cpu = OCIO::Config::CreateRaw()->getProcessor(matrix)->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                                                               OCIO::OPTIMIZATION_DEFAULT);
    const auto other = [&] {
        // PackedImageDesc wraps existing memory without copying it. The output goes to its own
        // array, leaving our result in d intact for the comparison.
        OCIO::PackedImageDesc in(s, kWidth, kHeight, 4);
        OCIO::PackedImageDesc out(theirs.get(), kWidth, kHeight, 4);
        cpu->apply(in, out);
    };
    SRow row{"\"Gain\" pass (c x gain)", "4096x2160 RGBA f32", 1, "OpenColorIO " + std::string(OCIO::GetVersion()) + " MatrixTransform",
             "every float within 1e-6 relative"};
    RunJob(
        state, row,
        [&] {
            ours();
            other();
            SAgreement g;
            for (size_t i = 0; i < floats; ++i) {
                // The divisor never falls below 1, so a result near zero cannot blow up the error.
                // An expected 0.5 is compared by plain difference, while an expected 4.0 would
                // have its difference divided by 4.
                const double diff = std::fabs(double(d[i]) - double(theirs[i])) / std::max(1.0, std::fabs(double(theirs[i])));
                ++g.uCompared;
                if (diff > g.dMaxDiff) g.dMaxDiff = diff, g.uWorstIndex = i;
            }
            g.bAgree = g.dMaxDiff <= 1e-6;
            return Agreed(state, g, 1e-6, "Gain results");
        },
        ours, other, [&] { std::memcpy(d, s, floats * 4); });
}
BENCHMARK(BM_GainOpenColorIO)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

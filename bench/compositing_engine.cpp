// The CPU compositing engine over two 4096x2160 float RGBA frames, one
// thread, each program timed alternately with its baseline: "*fade 0.25"
// and "*over 0.5" with a plain copy of one frame's bytes, "buffer" plus
// 1000 "*noop" steps with "buffer" alone (shared storage: no pixel moves),
// and "*lut" with a 33^3 cube with the "QUORAN.LUT.3D" pass alone.
#include <cmath>
#include <string>

#include "BenchSupport.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/script/VxScriptParser.h"
#include "sidebyside/EngineFrames.h"

namespace {

using vxside::SEngineFrames;

void BM_EngineBlend(benchmark::State& state) {
    CVxRowBands::SetBandCount(1);
    SEngineFrames e;
    std::unique_ptr<Tintora::CVxComplexFrameBuffer> copy(e.b->ConvertCopy(e.b->GetFormat()));
    const char* program = state.range(0) ? "B|F|*over 0.5" : "B|F|*fade 0.25";
    const size_t bytes = size_t(e.b->GetLineStride()) * SEngineFrames::kH;
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(copy->GetWritableData(), e.b->GetData(), bytes); }, [&] { e.Run(program); });
    state.SetLabel(program);
    CVxRowBands::SetBandCount(0);
}

void BM_EngineNoops(benchmark::State& state) {
    SEngineFrames e;
    std::string program = "B";
    for (int i = 0; i < 1000; ++i) program += "|*noop";
    vxbench::TimeAlternately(
        state, [&] { e.Run("B"); }, [&] { e.Run(program.c_str()); });
    state.counters["output_copies"] = double(e.engine.GetOutputCopies());
}

void BM_EngineLUT(benchmark::State& state) {
    CVxRowBands::SetBandCount(1);
    SEngineFrames e;
    Tintora::CVx3DLUT cube;
    cube.Allocate(33, true);
    for (u32 b = 0; b < 33; ++b)
        for (u32 g = 0; g < 33; ++g)
            for (u32 r = 0; r < 33; ++r) {
                f32* p = cube.GetEntry(r, g, b);
                p[0] = std::sqrt(r / 32.0f), p[1] = g / 64.0f, p[2] = 1 - b / 32.0f, p[3] = 1;
            }
    e.provider.SetLUT("L", &cube);
    // The pass alone, into a frame of its own, as the step binds it.
    std::unique_ptr<Tintora::CVxComplexFrameBuffer> dst(e.b->ConvertCopy(e.b->GetFormat()));
    CVxScriptParser parser;
    const char* names[] = {"__scale1.x", "__scale1.y", "__scale1.z", "__offset1.x", "__offset1.y", "__offset1.z"};
    for (int k = 0; k < 3; ++k) parser.SetVariable(names[k], nullptr, cube.GetTextureScale()[k]);
    for (int k = 0; k < 3; ++k) parser.SetVariable(names[3 + k], nullptr, cube.GetTextureOffset()[k]);
    parser.SetVariable("__scale1.w", nullptr, 1.0);
    parser.SetVariable("__offset1.w", nullptr, 0.0);
    CVxCPUShaderContext ctx;
    ctx.BindTexture(1, 33, 33, 33, kVxTexture3D, 4, cube.GetData(), 0);
    const CVxString pass("QUORAN.LUT.3D");
    vxbench::TimeAlternately(
        state, [&] { ctx.RunPasses(dst.get(), e.b.get(), &pass, 1, &parser, 0, 1.0f, nullptr, 0, 0, nullptr, 0); },
        [&] { e.Run("B|L|*lut"); });
    CVxRowBands::SetBandCount(0);
}

void Alternated(benchmark::internal::Benchmark* b) { vxbench::Alternated(b); }
BENCHMARK(BM_EngineBlend)->ArgName("over")->Arg(0)->Arg(1)->Apply(Alternated);
BENCHMARK(BM_EngineNoops)->Apply(Alternated);
BENCHMARK(BM_EngineLUT)->Apply(Alternated);

}  // namespace

VX_BENCH_MAIN();

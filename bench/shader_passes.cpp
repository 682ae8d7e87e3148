// The shader machine's pass runner on a 4096x2160 float RGBA frame: "Gain"
// and the copy pass with direct source and destination, against a plain
// copy of the frame and a straight AVX2 loop of c * gain; the copy pass
// with a staged destination (width 4000, stride not a multiple of 128)
// against the direct run of the same width. One thread (the runner uses no
// threads of its own), and all cores through the row-range form on worker
// contexts filled from one template, against a banded copy.
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"
#include "isa/PeerLoops.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

constexpr u32 kWidth = 4096, kHeight = 2160;
constexpr u32 kCopyPassKey = 0x8A75367Fu;

struct SFrames {
    std::unique_ptr<CVxComplexFrameBuffer> src, dst;
    CVxScriptParser interp;
    SFrames(u32 width, u32 dstStride) {
        const F format(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0);
        F dstFormat = format;
        dstFormat.minLineStride = dstStride;
        src.reset(CVxComplexFrameBuffer::Create(width, kHeight, format));
        dst.reset(CVxComplexFrameBuffer::Create(width, kHeight, dstFormat));
        f32* p = reinterpret_cast<f32*>(src->GetWritableData());
        const size_t n = size_t(src->GetLineStride()) / 4 * kHeight;
        for (size_t i = 0; i < n; ++i) p[i] = f32(i % 997) / 997.0f;
        std::memset(dst->GetWritableData(), 0, size_t(dst->GetLineStride()) * kHeight);
        for (const char* c : {"gain.x", "gain.y", "gain.z", "gain.w"}) interp.SetVariable(c, nullptr, 1.25);
    }
    size_t Bytes() const { return size_t(src->GetLineStride()) * kHeight; }
};

// A name with the copy pass's key (the pass is known only by it).
CVxString CopyPassName() {
    u32 n = 0;
    const SVxShaderPass* t = VxShaderPasses(&n);
    for (u32 i = 0; i < n; ++i)
        if (t[i].key == kCopyPassKey) return CVxString(t[i].name);
    return CVxString("");
}

bool Run(CVxCPUShaderContext& ctx, SFrames& f, const CVxString& name) {
    return ctx.RunPasses(f.dst.get(), f.src.get(), &name, 1, &f.interp, 1, 1.0f, nullptr, 0, 0, nullptr, 0);
}

// One pass over all rows in bands, each band on a worker context filled
// from the template.
bool RunBanded(CVxCPUShaderContext& templ, SFrames& f, const CVxString& name, u32 bands) {
    std::vector<std::unique_ptr<CVxCPUShaderContext>> workers(CVxRowBands::kMaxBands);
    return CVxRowBands::RunFrame(
        kHeight,
        [&](u32 b, u32 e, u32 k) {
            if (!workers[k]) {
                workers[k] = std::make_unique<CVxCPUShaderContext>();
                workers[k]->CopyStateFrom(templ);
            }
            workers[k]->RunPassRows(f.dst.get(), f.src.get(), name, &f.interp, nullptr, 0, b, e);
        },
        bands);
}

// args: pass (0 Gain, 1 copy), threads (1 or 0 = all cores)
void BM_PassAgainstCopy(benchmark::State& state) {
    SFrames f(kWidth, 0);
    CVxCPUShaderContext ctx;
    const CVxString name = state.range(0) == 0 ? CVxString("Gain") : CopyPassName();
    const u32 bands = state.range(1) ? 1 : vxbench::AllBands();
    if (!Run(ctx, f, name)) {
        state.SkipWithError("the pass did not run");
        return;
    }
    const size_t bytes = f.Bytes();
    const u8* s = f.src->GetData();
    u8* d = f.dst->GetWritableData();
    if (bands == 1) {
        vxbench::TimeAlternately(
            state, [&] { std::memcpy(d, s, bytes); }, [&] { Run(ctx, f, name); });
    } else {
        vxbench::TimeAlternately(
            state,
            [&] {
                vxbench::InBands(bands, kHeight, [&](u32 b, u32 e) {
                    const size_t stride = f.src->GetLineStride();
                    std::memcpy(d + b * stride, s + b * stride, (e - b) * stride);
                });
            },
            [&] { RunBanded(ctx, f, name, bands); });
    }
    state.SetLabel(std::string(state.range(0) == 0 ? "Gain" : "copy pass") + " vs memcpy of the frame, " + std::to_string(bands) +
                   " thread(s)");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_PassAgainstCopy)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0})->Apply([](benchmark::internal::Benchmark* b) {
    vxbench::Alternated(b);
});

// "Gain" through the runner against a straight AVX2 loop of c * gain.
void BM_GainAgainstAVX2Loop(benchmark::State& state) {
    if (!CVxCPUInfo::Get().Has(eVxAVX2)) {
        state.SkipWithError("no AVX2");
        return;
    }
    SFrames f(kWidth, 0);
    CVxCPUShaderContext ctx;
    const CVxString name("Gain");
    const size_t n = f.Bytes() / 4;
    const f32* s = reinterpret_cast<const f32*>(f.src->GetData());
    f32* d = reinterpret_cast<f32*>(f.dst->GetWritableData());
    vxbench::TimeAlternately(
        state, [&] { vxbench::GainLoopAVX2(d, s, n, 1.25f); }, [&] { Run(ctx, f, name); });
    state.SetLabel("Gain vs an AVX2 loop of c * gain, 1 thread");
}
BENCHMARK(BM_GainAgainstAVX2Loop)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

// The copy pass into a staged destination against the direct run.
void BM_CopyStagedAgainstDirect(benchmark::State& state) {
    constexpr u32 kW = 4000;
    SFrames direct(kW, 0), staged(kW, kW * 16 + 16);
    CVxCPUShaderContext ctx;
    const CVxString name = CopyPassName();
    vxbench::TimeAlternately(
        state, [&] { Run(ctx, direct, name); }, [&] { Run(ctx, staged, name); });
    state.SetLabel("copy pass, staged destination (4000 wide, stride 64016) vs direct, 1 thread");
}
BENCHMARK(BM_CopyStagedAgainstDirect)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

}  // namespace

VX_BENCH_MAIN();

// The stylising and filter passes on a 4096x2160 float RGBA frame, one
// thread: "fxBloomH" + "fxBloomV" as one two-pass run, "fxSobelOperator",
// the medians of 3 and 7 as H + V runs against a scalar std::nth_element
// version of the same two passes (goal: at least 10x), the median of 7
// against the median of 3 (goal: at most 3x), and the 4x4 Kuwahara pass
// against "Convolve" (goal: at most 6x). Each subject is timed alternately
// with its baseline; "ratio" is baseline time / subject time. The OpenCV
// side by side is bench/sidebyside/fx_opencv.cpp.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

constexpr u32 kWidth = 4096, kHeight = 2160;

struct SFrames {
    std::unique_ptr<CVxComplexFrameBuffer> src, dst, tmp;
    CVxScriptParser interp;
    SFrames() {
        const F format(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0);
        src.reset(CVxComplexFrameBuffer::Create(kWidth, kHeight, format));
        dst.reset(CVxComplexFrameBuffer::Create(kWidth, kHeight, format));
        tmp.reset(CVxComplexFrameBuffer::Create(kWidth, kHeight, format));
        f32* p = reinterpret_cast<f32*>(src->GetWritableData());
        const size_t n = size_t(src->GetLineStride()) / 4 * kHeight;
        u32 s = 12345;
        for (size_t i = 0; i < n; ++i) {
            s = s * 1664525u + 1013904223u;
            p[i] = f32(s >> 8) / 16777216.0f;
        }
        std::memset(dst->GetWritableData(), 0, size_t(dst->GetLineStride()) * kHeight);
        static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
        auto set = [&](const char* n, double v) {
            for (const char* c : kSuffix) interp.SetVariable((std::string(n) + c).c_str(), nullptr, v);
        };
        for (const char* w : {"w1", "w2", "w3", "w4", "w5", "w6", "w7"}) set(w, 0.5);
        set("invSum", 1.0 / 8);
        set("threshold", 0.2);
        set("negThreshold", -0.2);
        set("intensity", 1);
        set("blend", 0.5);
        set("center", 0.5);
        set("side", 0.1);
        set("corner", 0.025);
    }
};

SFrames& Frames() {
    static SFrames f;
    return f;
}

bool Run(CVxCPUShaderContext& ctx, const std::vector<CVxString>& names) {
    SFrames& f = Frames();
    return ctx.RunPasses(f.dst.get(), f.src.get(), names.data(), u32(names.size()), &f.interp, 1, 1.0f, nullptr, 0, 0, nullptr, 0);
}

// The scalar median of 2 side + 1 texels along rows then columns, clamped.
void ScalarMedianHV(u32 side) {
    SFrames& f = Frames();
    const f32* s = reinterpret_cast<const f32*>(f.src->GetData());
    f32* t = reinterpret_cast<f32*>(f.tmp->GetWritableData());
    f32* d = reinterpret_cast<f32*>(f.dst->GetWritableData());
    const size_t stride = f.src->GetLineStride() / 4;
    f32 v[7];
    const i64 n = 2 * side + 1;
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
            for (u32 c = 0; c < 4; ++c) {
                for (i64 k = 0; k < n; ++k) v[k] = s[y * stride + size_t(std::clamp<i64>(i64(x) + k - side, 0, kWidth - 1)) * 4 + c];
                std::nth_element(v, v + side, v + n);
                t[y * stride + x * 4 + c] = v[side];
            }
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
            for (u32 c = 0; c < 4; ++c) {
                for (i64 k = 0; k < n; ++k) v[k] = t[size_t(std::clamp<i64>(i64(y) + k - side, 0, kHeight - 1)) * stride + x * 4 + c];
                std::nth_element(v, v + side, v + n);
                d[y * stride + x * 4 + c] = v[side];
            }
}

std::vector<CVxString> Names(std::initializer_list<const char*> n) { return {n.begin(), n.end()}; }
CVxString Median(u32 size, char dir) {
    return CVxString(("fxMedianFilter(" + std::to_string(size) + "x" + std::to_string(size) + ")" + dir).c_str());
}

// args: median size (3 or 7); baseline the scalar nth_element version.
void BM_MedianHVAgainstNthElement(benchmark::State& state) {
    const u32 size = u32(state.range(0));
    CVxCPUShaderContext ctx;
    const std::vector<CVxString> names = {Median(size, 'H'), Median(size, 'V')};
    vxbench::TimeAlternately(
        state, [&] { ScalarMedianHV(size / 2); }, [&] { Run(ctx, names); });
    state.SetLabel("median of " + std::to_string(size) + ", H + V, vs scalar std::nth_element H + V, 1 thread");
}
BENCHMARK(BM_MedianHVAgainstNthElement)->Arg(3)->Arg(7)->Iterations(2)->Apply([](benchmark::internal::Benchmark* b) {
    vxbench::Alternated(b);
});

// The median of 7 (baseline) against the median of 3: the goal is a ratio of at most 3.
void BM_Median7AgainstMedian3(benchmark::State& state) {
    CVxCPUShaderContext ctx;
    const std::vector<CVxString> m3 = {Median(3, 'H'), Median(3, 'V')}, m7 = {Median(7, 'H'), Median(7, 'V')};
    vxbench::TimeAlternately(
        state, [&] { Run(ctx, m7); }, [&] { Run(ctx, m3); });
    state.SetLabel("median of 3 H + V (subject) vs median of 7 H + V (baseline), 1 thread");
}
BENCHMARK(BM_Median7AgainstMedian3)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

// Kuwahara 4x4 against "Convolve" (3x3); against a copy of the frame in a
// tree where "Convolve" has no kernel yet.
void BM_Kuwahara4AgainstConvolve(benchmark::State& state) {
    CVxCPUShaderContext ctx;
    const std::vector<CVxString> kuwahara = Names({"fxKuwaharaFilter(7x7)"}), convolve = Names({"Convolve"});
    SFrames& f = Frames();
    const size_t bytes = size_t(f.src->GetLineStride()) * kHeight;
    if (Run(ctx, convolve)) {
        vxbench::TimeAlternately(
            state, [&] { Run(ctx, convolve); }, [&] { Run(ctx, kuwahara); });
        state.SetLabel("fxKuwaharaFilter(7x7) vs Convolve, 1 thread");
    } else {
        vxbench::TimeAlternately(
            state, [&] { std::memcpy(f.tmp->GetWritableData(), f.src->GetData(), bytes); }, [&] { Run(ctx, kuwahara); });
        state.SetLabel("fxKuwaharaFilter(7x7) vs memcpy of the frame (Convolve has no kernel in this tree), 1 thread");
    }
}
BENCHMARK(BM_Kuwahara4AgainstConvolve)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

// Bloom H + V and Sobel against a plain copy of the frame.
void BM_AgainstCopy(benchmark::State& state) {
    CVxCPUShaderContext ctx;
    const std::vector<CVxString> names = state.range(0) == 0 ? Names({"fxBloomH", "fxBloomV"}) : Names({"fxSobelOperator"});
    SFrames& f = Frames();
    const size_t bytes = size_t(f.src->GetLineStride()) * kHeight;
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(f.tmp->GetWritableData(), f.src->GetData(), bytes); }, [&] { Run(ctx, names); });
    state.SetLabel(std::string(state.range(0) == 0 ? "fxBloomH + fxBloomV" : "fxSobelOperator") + " vs memcpy of the frame, 1 thread");
}
BENCHMARK(BM_AgainstCopy)->Arg(0)->Arg(1)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

}  // namespace

VX_BENCH_MAIN();

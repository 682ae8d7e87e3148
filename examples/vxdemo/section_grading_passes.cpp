// A grade through the shader machine's per-pixel passes: a CDL
// ("ASC-Combined"), a one-range primary ("QUORAN.Primary"), a Rec. 709 to
// P3 matrix ("ColorSpace") and a generated 33^3 cube ("QUORAN.LUT.3D"),
// each timed beside a plain copy of the frame; the graded frame is written.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"

namespace {

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

constexpr u32 kW = 1920, kH = 1080, kCube = 33;

// Source and target must share one format and size, because the passes swap them after every step.
std::unique_ptr<CVxComplexFrameBuffer> NewFrame() {
    return std::unique_ptr<CVxComplexFrameBuffer>(
        CVxComplexFrameBuffer::Create(kW, kH, F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
}

// The interpreter holds single numbers, so a vector becomes four variables: "slope" sets slope.x,
// slope.y, slope.z and slope.w.
void Set(CVxScriptParser& interp, const char* name, double x, double y, double z, double w) {
    static const char* const kSuffix[4] = {".x", ".y", ".z", ".w"};
    const double v[4] = {x, y, z, w};
    for (int k = 0; k < 4; ++k) interp.SetVariable((std::string(name) + kSuffix[k]).c_str(), nullptr, v[k]);
}

// A warm look: lifted blacks, softened highlights, a little cross-talk.
std::vector<f32> LookCube() {
    // Four floats per node, matching the channel count given to BindTexture: 33 * 33 * 33 * 4 =
    // 143748 values.
    std::vector<f32> t(size_t(kCube) * kCube * kCube * 4);
    for (u32 b = 0; b < kCube; ++b)
        for (u32 g = 0; g < kCube; ++g)
            for (u32 r = 0; r < kCube; ++r) {
                const double R = r / double(kCube - 1), G = g / double(kCube - 1), B = b / double(kCube - 1);
                // Red runs fastest. One step in red moves 4 floats, one in green 132 and one in
                // blue 4356.
                f32* p = &t[((size_t(b) * kCube + g) * kCube + r) * 4];
                // Black maps to 0.02, 0.02, 0.03 and white to 1.00, 0.97, 0.91. A neutral 0.5
                // becomes about 0.544, 0.495, 0.492, which is where the warmth comes from.
                p[0] = f32(0.02 + 0.96 * std::pow(R, 0.9) + 0.02 * G);
                p[1] = f32(0.02 + 0.95 * G);
                p[2] = f32(0.03 + 0.88 * B * (1.1 - 0.1 * B));
                p[3] = 1.0f;
            }
    return t;
}

double Ms(const std::chrono::steady_clock::time_point& a) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

bool Save(CVxComplexFrameBuffer& f, const char* file) {
    std::vector<u8> rows(size_t(kW) * kH * 4);
    std::vector<f32> row(size_t(kW) * 4);
    for (u32 y = 0; y < kH; ++y) {
        f.ReadRowFloat4(y, 0, kW, row.data());
        for (u32 x = 0; x < kW; ++x) {
            u8* o = &rows[(size_t(y) * kW + x) * 4];
            // Adding 0.5 before the cast rounds to nearest, since the cast cuts off the fraction:
            // 0.5 gives 128. The index 2 - c stores the colours as blue, green, red.
            for (u32 c = 0; c < 3; ++c) o[2 - c] = u8(std::clamp(row[x * 4 + c], 0.0f, 1.0f) * 255.0f + 0.5f);
            o[3] = 255;
        }
    }
    const std::string path = std::string(vxdemo::OutputFolder()) + "/" + file;
    const bool ok = vxdemo::WriteBmp32(path.c_str(), kW, kH, [&](unsigned y) { return &rows[size_t(y) * kW * 4]; });
    std::printf("  wrote %s\n", path.c_str());
    return ok;
}

int GradingPassesSection() {
    std::unique_ptr<CVxComplexFrameBuffer> a = NewFrame(), b = NewFrame();
    if (!a || !b) return 1;
    std::vector<f32> row(size_t(kW) * 4);
    for (u32 y = 0; y < kH; ++y) {
        for (u32 x = 0; x < kW; ++x) {
            f32* p = &row[x * 4];
            p[0] = f32(x) / kW;
            p[1] = f32(y) / kH;
            // A diagonal wave between 0.1 and 0.9, so that blue varies independently of the two
            // ramps.
            p[2] = 0.5f + 0.4f * std::sin(f32(x + 2 * y) * 0.01f);
            p[3] = 1.0f;
        }
        a->WriteRowFloat4(y, 0, kW, row.data(), y > 0);
    }

    // One interpreter carries the parameters of all the steps and is passed to each of them
    // unchanged.
    CVxScriptParser interp;
    Set(interp, "slope", 1.1, 0.95, 1.05, 1);
    Set(interp, "offset", 0.01, -0.02, 0.0, 0);
    Set(interp, "power", 1.2, 0.9, 1.1, 1);
    Set(interp, "saturation", 0.9, 0.9, 0.9, 1);
    Set(interp, "saturationLMH", 1.05, 1, 1, 1);
    Set(interp, "gainLow", 1.02, 1.0, 0.97, 1);
    Set(interp, "offsetLow", 0.01, 0.0, -0.01, 0);
    // Each of the three matrix rows adds up to 1 apart from rounding, so neutral colours stay
    // neutral through the conversion.
    Set(interp, "RCoeffs", 0.822457, 0.177543, 0, 0);
    Set(interp, "GCoeffs", 0.0331932, 0.966807, 0, 0);
    Set(interp, "BCoeffs", 0.017085, 0.0724098, 0.910505, 0);
    // A scale of one and an offset of zero leave values unchanged.
    Set(interp, "__scale1", 1, 1, 1, 1);
    Set(interp, "__offset1", 0, 0, 0, 0);
    const std::vector<f32> cube = LookCube();

    // A plain copy of the frame's bytes, the yardstick for each pass.
    const size_t bytes = size_t(a->GetLineStride()) * kH;
    std::vector<u8> copy(bytes);
    auto t0 = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), a->GetData(), bytes);
    // At least a microsecond, because the pass times are divided by this value.
    const double copyMs = std::max(Ms(t0), 1e-3);

    struct SStep {
        const char* pass;
        u8 switch4;
    } steps[] = {{"ASC-Combined", 0}, {"QUORAN.Primary", 1}, {"ColorSpace", 0}, {"QUORAN.LUT.3D", 0}};
    CVxCPUShaderContext ctx;
    // The two frames take turns as source and target, so the chain needs no third one. The
    // generated input in the first frame is overwritten by the second step.
    CVxComplexFrameBuffer* src = a.get();
    CVxComplexFrameBuffer* dst = b.get();
    for (const SStep& s : steps) {
        // Cleared for every step, so a switch set for one pass does not carry over to the next.
        u8 switches[16] = {};
        switches[4] = s.switch4;
        // The cube is bound before the clock starts, which leaves the binding out of the pass
        // time.
        if (!ctx.BindTexture(1, kCube, kCube, kCube, kVxTexture3D, 4, cube.data(), 0)) return 1;
        const CVxString name(s.pass);
        t0 = std::chrono::steady_clock::now();
        if (!ctx.RunPasses(dst, src, &name, 1, &interp, 1, 1.0f, nullptr, 0, 0, switches, 0)) {
            std::printf("  %s did not run\n", s.pass);
            return 1;
        }
        const double ms = Ms(t0);
        std::printf("  %-15s %7.2f ms on %ux%u float RGBA, %.2f x a copy of the frame (%.2f ms)\n", s.pass, ms, kW, kH, ms / copyMs,
                    copyMs);
        // The result of this step becomes the input of the next.
        std::swap(src, dst);
    }
    // After the last swap src is the newest result, while dst holds the step before it.
    return Save(*src, "graded_passes.bmp") ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("grading passes", 81, GradingPassesSection);

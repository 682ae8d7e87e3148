// The CPU shader machine: "Gain" and "QUORAN.BadTexture" over a frame
// (written as images), the pass table, and per primitive table a check of
// the passes with kernels against a double-precision computation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"

namespace {

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

// All frames here are 256x144 float RGBA, and the shared size lets Save and Check walk any of them
// with the same loops. The section renders both passes once on a default context and saves them,
// then repeats them on contexts built for restricted processor features. Check recomputes each
// pixel in doubles and hands back the largest deviation, which the section compares with a
// tolerance. The source frame is only read, so every run starts from the same pixels.
constexpr u32 kW = 256, kH = 144;

// Builds the source picture: red and green ramps that stop just short of 1, a diagonal sine wave
// in blue between 0 and 1, and alpha 1. Returns null when the buffer can't be created.
std::unique_ptr<CVxComplexFrameBuffer> Frame() {
    std::unique_ptr<CVxComplexFrameBuffer> f(
        CVxComplexFrameBuffer::Create(kW, kH, F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
    if (!f) return nullptr;
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x) {
            const f32 p[4] = {f32(x) / kW, f32(y) / kH, 0.5f + 0.5f * std::sin(f32(x + y) * 0.05f), 1.0f};
            f->SetPixel(x, y, p);
        }
    return f;
}

bool Save(CVxComplexFrameBuffer& f, const char* file) {
    std::vector<u8> rows(size_t(kW) * kH * 4);
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x) {
            f32 p[4];
            f.GetPixel(x, y, p);
            u8* o = &rows[(size_t(y) * kW + x) * 4];
            // Channel c goes to byte 2 - c, which turns RGB into the B, G, R order of the bitmap.
            // The clamp matters for "Gain", whose results reach about 1.5, since converting an
            // out-of-range float to u8 is undefined. Adding 0.5 rounds to nearest: 0.5 becomes
            // 128.
            for (u32 c = 0; c < 3; ++c) o[2 - c] = u8(std::clamp(p[c], 0.0f, 1.0f) * 255.0f + 0.5f);
            // Alpha is written as opaque because "Gain" scales it too, to 1.5.
            o[3] = 255;
        }
    const std::string path = std::string(vxdemo::OutputFolder()) + "/" + file;
    const bool ok = vxdemo::WriteBmp32(path.c_str(), kW, kH, [&](unsigned y) { return &rows[size_t(y) * kW * 4]; });
    std::printf("  wrote %s\n", path.c_str());
    return ok;
}

// Uses floor rather than truncation, so the result stays at or above 0 for negative input as well:
// -0.25 gives 0.75.
double Fract(double v) { return v - std::floor(v); }

// The largest relative error of "Gain" and "QUORAN.BadTexture" on ctx's
// table against doubles.
bool Check(CVxCPUShaderContext& ctx, CVxComplexFrameBuffer& src, CVxScriptParser& interp, double* worst) {
    std::unique_ptr<CVxComplexFrameBuffer> out(
        CVxComplexFrameBuffer::Create(kW, kH, F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
    *worst = 0;
    for (const char* pass : {"Gain", "QUORAN.BadTexture"}) {
        const CVxString name(pass);
        if (!out || !ctx.RunPasses(out.get(), &src, &name, 1, &interp, 1, 1.0f, nullptr, 0, 0, nullptr, 0)) return false;
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x) {
                f32 c[4], g[4];
                src.GetPixel(x, y, c);
                out->GetPixel(x, y, g);
                // Samples are taken at pixel centres, hence the half.
                const double px = x + 0.5, py = y + 0.5;
                // A checkerboard of 32-pixel squares: each term is 0 for an even square index and
                // 1 for an odd one, so k is 1 where the two differ. Pixel (40, 8) has indices 1
                // and 0 and gives k = 1.
                const double k = std::fabs(2 * Fract(std::floor(px / 32) * 0.5) - 2 * Fract(std::floor(py / 32) * 0.5));
                // Two sawtooth ramps with a period of 64 pixels, visible only in the lit squares.
                // Pixel (40, 8) gives 40.5 / 64 + 8.5 / 64 = 0.765625.
                const double ramp = k * (Fract(px / 64) + Fract(py / 64));
                for (u32 i = 0; i < 4; ++i) {
                    // The first letter tells the passes apart. "Gain" expects 1.5 times the source
                    // in all four channels, so this factor must follow the gain values set in
                    // ShaderSection; the other pass expects red and alpha of 1 with the ramp in
                    // green and blue. The error is divided by at least 1, so it is an absolute
                    // error for small values and no zero is divided by.
                    const double want = pass[0] == 'G' ? double(c[i]) * 1.5 : (i == 1 || i == 2) ? ramp : 1.0;
                    *worst = std::max(*worst, std::fabs(g[i] - want) / std::max(1.0, std::fabs(want)));
                }
            }
    }
    return true;
}

int ShaderSection() {
    std::unique_ptr<CVxComplexFrameBuffer> src = Frame(), dst = Frame();
    if (!src || !dst) return 1;
    CVxScriptParser interp;
    for (const char* v : {"gain.x", "gain.y", "gain.z", "gain.w"}) interp.SetVariable(v, nullptr, 1.5);
    CVxCPUShaderContext ctx;
    for (const char* pass : {"Gain", "QUORAN.BadTexture"}) {
        const CVxString name(pass);
        // Each pass reads src and writes dst, so the second pass doesn't build on the result of
        // the first.
        if (!ctx.RunPasses(dst.get(), src.get(), &name, 1, &interp, 1, 1.0f, nullptr, 0, 0, nullptr, 0)) {
            std::printf("  %s did not run\n", pass);
            return 1;
        }
        std::printf("  ran \"%s\" over %ux%u float RGBA\n", pass, kW, kH);
        if (!Save(*dst, pass[0] == 'G' ? "shader_gain.bmp" : "shader_badtexture.bmp")) return 1;
    }

    u32 n = 0;
    const SVxShaderPass* table = VxShaderPasses(&n);
    u32 withKernel = 0;
    for (u32 i = 0; i < n; ++i) withKernel += VxFindShaderKernel(table[i].key) != nullptr;
    std::printf("pass table: %u passes, %u with kernels\n", n, withKernel);

    // One row per feature set: the processor description handed to the context, and the feature
    // the real processor must have before the row is run.
    struct STable {
        const char* name;
        CVxCPUInfo cpu;
        EVxCPUFeature needs;
    };
    const STable tables[] = {
        {"SSE2", CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2}), eVxSSE2},
        {"SSE3", CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3}), eVxSSE3},
        {"SSSE3", CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3}), eVxSSSE3},
        {"SSE4.1", CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41}), eVxSSE41},
        {"AVX", CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX}), eVxAVX},
        {"AVX+FMA", CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA}), eVxFMA},
        {"AVX2+FMA", CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA, eVxAVX2}), eVxAVX2},
    };
    int failed = 0;
    for (const STable& t : tables) {
        // The description in the row is made up, so the running processor is asked first;
        // otherwise a kernel could execute instructions it lacks.
        if (!CVxCPUInfo::Get().Has(t.needs)) {
            std::printf("conformance %-8s: not run (this processor lacks it)\n", t.name);
            continue;
        }
        CVxCPUShaderContext c(t.cpu);
        double worst = 0;
        // Check has to come first, as it fills worst. When a pass can't run, worst may still be 0,
        // so its return value decides.
        const bool ok = Check(c, *src, interp, &worst) && worst <= 2.4e-7;
        std::printf("conformance %-8s: Gain, QUORAN.BadTexture %s (largest relative error %.3g%s)\n", t.name, ok ? "match" : "DIFFER",
                    worst, c.RoundDown() ? ", rows rounded down" : "");
        // A mismatch is counted and the remaining tables still run; a skipped table doesn't count
        // as a failure.
        failed += !ok;
    }
    return failed ? 1 : 0;
}

}  // namespace

VX_DEMO_SECTION("shader", 80, ShaderSection);

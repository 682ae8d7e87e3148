// Automatic tone correction: a 1920x1080 scene, darkened to a third of its
// codes, goes through the grading document's AutoTone, which prints the
// exposure, highlights, shadows, whites and blacks it found and the search
// rounds it took. The darkened frame and the corrected one are written as
// images. The CPU compositing engine is not in the library yet, so the
// corrected frame is the darkened one through the tone curve of those five
// parameters (ToneCurveFromParameters, per channel), not a render of the
// document's BasicCorrection layer.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/grading/document/VxAutoTone.h"
#include "imaging/grading/document/VxGrading.h"

using namespace Tintora;

namespace {

constexpr u32 kW = 1920, kH = 1080;

// A sky over textured ground with a bright sun disc, in 8-bit RGBA.
void PaintScene(CVxFastFrameBuffer& f, f32 scale) {
    for (u32 y = 0; y < kH; ++y) {
        u8* p = f.PlaneData(0) + u64(y) * f.m_uStride;
        for (u32 x = 0; x < kW; ++x) {
            f32 rgb[3];
            if (y < kH * 11 / 20) {
                const f32 t = f32(y) / (kH * 0.55f);
                rgb[0] = 0.35f + 0.35f * t, rgb[1] = 0.55f + 0.25f * t, rgb[2] = 0.9f - 0.1f * t;
                const f32 dx = f32(x) - 1400.0f, dy = f32(y) - 260.0f;
                if (dx * dx + dy * dy < 90.0f * 90.0f) rgb[0] = rgb[1] = rgb[2] = 1.0f;
            } else {
                const f32 grain = 0.08f * std::sin(f32(x) * 0.37f) * std::cos(f32(y) * 0.23f) + 0.06f * f32((x * 13 + y * 7) % 5) / 4.0f;
                const f32 shade = 0.25f + 0.2f * f32(x) / kW;
                rgb[0] = shade + grain, rgb[1] = shade * 0.8f + grain, rgb[2] = shade * 0.5f + grain;
            }
            for (u32 c = 0; c < 3; ++c) p[4 * x + c] = u8(std::lround(std::fmin(std::fmax(rgb[c] * scale, 0.0f), 1.0f) * 255.0f));
            p[4 * x + 3] = 255;
        }
    }
}

bool WriteFrame(const std::string& name, const CVxFastFrameBuffer& f) {
    std::vector<u8> bgra(u64(f.m_uWidth) * 4);
    const std::string path = std::string(vxdemo::OutputFolder()) + "/" + name;
    const bool ok = vxdemo::WriteBmp32(path.c_str(), f.m_uWidth, f.m_uHeight, [&](unsigned y) {
        const u8* s = f.PlaneData(0) + u64(y) * f.m_uStride;
        for (u32 x = 0; x < f.m_uWidth; ++x)
            bgra[4 * x] = s[4 * x + 2], bgra[4 * x + 1] = s[4 * x + 1], bgra[4 * x + 2] = s[4 * x], bgra[4 * x + 3] = s[4 * x + 3];
        return static_cast<const void*>(bgra.data());
    });
    std::printf("  %s: %s\n", ok ? "written" : "FAILED to write", path.c_str());
    return ok;
}

int AutoToneSection() {
    CVxFastFrameBuffer dark(kW, kH, false, kVxSampleU8, 1, 1, false, false);
    if (!dark.AllocatePlanes()) return 1;
    PaintScene(dark, 1.0f / 3.0f);
    std::unique_ptr<CVxFastFrameBuffer> analysed(dark.Clone(1));
    std::unique_ptr<CGrading> doc(CGrading::Create(3));
    if (!analysed || !doc) return 1;

    u32 rounds = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = doc->AutoTone(*analysed, &rounds);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) {
        std::printf("  AutoTone on the darkened %ux%u frame: FAILED\n", kW, kH);
        return 1;
    }
    const f64 p[5] = {doc->GetDoubleParameter(4), doc->GetDoubleParameter(7), doc->GetDoubleParameter(8), doc->GetDoubleParameter(9),
                      doc->GetDoubleParameter(10)};
    std::printf("  AutoTone on the darkened %ux%u frame (analysed at %ux%u) in %.2f ms, %u search rounds\n", kW, kH, analysed->m_uWidth,
                analysed->m_uHeight, ms, rounds);
    std::printf("  exposure %.2f, highlights %.0f, shadows %.0f, whites %.0f, blacks %.0f\n", p[0], p[1], p[2], p[3], p[4]);
    if (p[0] <= 0.0) {
        std::printf("  a darkened frame should raise the exposure\n");
        return 1;
    }

    // The document's tone correction as its own curve, per channel.
    f32 curve[kToneCurveEntries];
    ToneCurveFromParameters(p, curve, doc->GetVersion());
    u8 table[256];
    for (u32 i = 0; i < 256; ++i) table[i] = u8(std::lround(std::fmin(std::fmax(curve[i], 0.0f), 1.0f) * 255.0f));
    CVxFastFrameBuffer corrected(kW, kH, false, kVxSampleU8, 1, 1, false, false);
    if (!corrected.AllocatePlanes()) return 1;
    u64 darkSum = 0, correctedSum = 0;
    for (u32 y = 0; y < kH; ++y) {
        const u8* s = dark.PlaneData(0) + u64(y) * dark.m_uStride;
        u8* d = corrected.PlaneData(0) + u64(y) * corrected.m_uStride;
        for (u32 x = 0; x < 4 * kW; ++x) {
            d[x] = x % 4 == 3 ? s[x] : table[s[x]];
            if (x % 4 == 1) darkSum += s[x], correctedSum += d[x];
        }
    }
    std::printf(
        "  mean green code: darkened %.1f, corrected %.1f (the corrected frame is the darkened one through the tone curve;\n"
        "  the document's own render needs the CPU compositing engine, which the library does not have yet)\n",
        f64(darkSum) / (kW * kH), f64(correctedSum) / (kW * kH));
    return WriteFrame("autotone_darkened.bmp", dark) && WriteFrame("autotone_corrected.bmp", corrected) ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("autotone", 76, AutoToneSection);

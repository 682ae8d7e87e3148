// The debayer road and the HSL curves: the frame is mosaicked (RGGB),
// debayered with the LQ, SQ and HQ passes, and bent by a ColorCurves layer;
// the four images are written and each debayer's mean absolute error shown.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "imaging/cpuengine/VxCPUShaderMachine.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxHSL.h"

namespace {

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

constexpr u32 kW = 256, kH = 144;

// This is the reference image: DebayerSection fills the planes from it and later measures the
// error against it, so both uses must see the same formula. The index c must be 0, 1 or 2. Red and
// green stop just short of one, for example x = 255 gives 255/256.
f32 Picture(u32 x, u32 y, u32 c) {
    const f32 v[3] = {f32(x) / kW, f32(y) / kH, 0.5f + 0.5f * std::sin(f32(x + y) * 0.05f)};
    return v[c];
}

bool Save(const CVxComplexFrameBuffer& f, const char* file) {
    std::vector<u8> rows(size_t(kW) * kH * 4);
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x) {
            f32 p[4];
            f.GetPixel(x, y, p);
            u8* o = &rows[(size_t(y) * kW + x) * 4];
            // Channels are stored blue first, so red (c = 0) lands in byte 2. Clamping comes
            // before the cast because a float outside the byte range has no defined conversion. A
            // value of 0.5 becomes 127.5 + 0.5 = 128.
            for (u32 c = 0; c < 3; ++c) o[2 - c] = u8(std::clamp(p[c], 0.0f, 1.0f) * 255.0f + 0.5f);
            o[3] = 255;
        }
    const std::string path = std::string(vxdemo::OutputFolder()) + "/" + file;
    const bool ok = vxdemo::WriteBmp32(path.c_str(), kW, kH, [&](unsigned y) { return &rows[size_t(y) * kW * 4]; });
    std::printf("  wrote %s\n", path.c_str());
    return ok;
}

int DebayerSection() {
    VxInstallCPUShaderMachine();
    // Planar float RGB, mosaicked in place.
    CVxFastFrameBuffer rgb(kW, kH, true, kVxSampleF32, 6, 25, false, false);
    if (!rgb.AllocatePlanes()) return 1;
    for (u32 c = 0; c < 3; ++c)
        for (u32 y = 0; y < kH; ++y) {
            // The stride counts bytes, so it is added to the plane address before the cast to
            // f32*.
            f32* row = reinterpret_cast<f32*>(rgb.PlaneData(c) + u64(rgb.m_uStride) * y);
            for (u32 x = 0; x < kW; ++x) row[x] = Picture(x, y, c);
        }
    if (!rgb.BayerMosaic(CVxFrameBuffer::kMosaicRGGB, false, false)) return 1;
    std::printf("  mosaic: %u x %u, pattern RGGB\n", rgb.m_uWidth, rgb.m_uHeight);
    const struct {
        const char* quality;
        double target;
        const char* file;
    } runs[] = {{"LQ", 0.3, "debayer_lq.bmp"}, {"SQ", 0.6, "debayer_sq.bmp"}, {"HQ", 1.0, "debayer_hq.bmp"}};
    std::unique_ptr<CVxComplexFrameBuffer> hq;
    for (const auto& r : runs) {
        // Each run debayers its own clone, so all three start from the same mosaic and their
        // errors can be compared.
        std::unique_ptr<CVxFastFrameBuffer> b(rgb.Clone(1));
        SVxDebayerRequest req;
        // The request carries no quality name, only a target size: 0.3 asks for 76.8 x 43.2. The
        // result is still read at the full kW x kH below.
        req.resample.width = kW * r.target;
        req.resample.height = kH * r.target;
        if (!b || !b->Debayer(&req, nullptr, 0, 0, 0)) return 1;
        std::unique_ptr<CVxComplexFrameBuffer> out(b->ExportToComplexFrameBuffer(true));
        if (!out) return 1;
        double error = 0;
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x) {
                f32 p[4];
                out->GetPixel(x, y, p);
                for (u32 c = 0; c < 3; ++c) error += std::fabs(p[c] - Picture(x, y, c));
            }
        // The sum covers three channels of every pixel, so it is divided by 3 * 256 * 144 = 110592
        // samples.
        std::printf("  %s debayer: mean absolute error %.5f\n", r.quality, error / (3.0 * kW * kH));
        if (!Save(*out, r.file)) return 1;
        // The exact comparison holds because target is the literal 1.0 from the table. The
        // converted copy is kept because out is destroyed at the end of the iteration.
        if (r.target == 1.0) hq.reset(out->ConvertCopy(F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
    }
    if (!hq) return 1;
    Tintora::CVxHSL hsl;
    hsl.GetLayer().SetString("HueSatEnabled", "1", "");
    hsl.GetLayer().SetString("HueSatCurve", "cubic,value:0.8@0;0.2@0.5;0.8@1", "");
    hsl.GetLayer().SetString("HueHueEnabled", "1", "");
    hsl.GetLayer().SetString("HueHueCurve", "cubic,value:0.1@0;0.1@1", "");
    hsl.Update();
    const i32 rc = hsl.RenderOnCPU(*hq);
    std::printf("  ColorCurves on the HQ result: mask %d, result %d\n", Tintora::CVxHSL::GetActiveCurveMask(&hsl.GetLayer()), rc);
    // The curves are applied to hq itself, and the file is written only when the render returned
    // 0.
    return rc == 0 && Save(*hq, "colorcurves.bmp") ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("debayer", 85, DebayerSection);

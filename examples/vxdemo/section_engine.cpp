// The CPU compositing engine: a blend program and a LUT step over a
// generated frame, written as BMPs, and the codes of some bad programs.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "DemoFixtures.h"
#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/markup/VxCompDataProvider.h"

using namespace VX_NAMESPACE;
using namespace VX_NAMESPACE::Tintora;

namespace {

constexpr u32 kW = 640, kH = 360;

// Reads the frame one row at a time as RGBA floats, whatever its own row layout, and packs it into
// bytes for the bitmap. The fmax with 0 comes first, so a NaN turns into 0 before it is converted.
bool Save(CVxComplexFrameBuffer& frame, const char* name) {
    std::vector<u8> rows(size_t(kW) * kH * 4);
    std::vector<f32> row(size_t(kW) * 4);
    for (u32 y = 0; y < kH; ++y) {
        frame.ReadRowFloat4(y, 0, kW, row.data());
        for (u32 x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c) {
                const f32 v = row[size_t(x) * 4 + (c == 3 ? 3 : 2 - c)];  // B, G, R, A
                rows[(size_t(y) * kW + x) * 4 + c] = u8(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
            }
    }
    const std::string path = std::string(vxdemo::OutputFolder()) + "/" + name;
    return vxdemo::WriteBmp32(path.c_str(), kW, kH, [&](unsigned y) { return rows.data() + size_t(y) * kW * 4; });
}

int EngineSection() {
    SVxFrameBufferFormat f(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float, SVxFrameBufferFormat::kOrderRGB, 0, 0,
                           0, 0);
    // Set before the frames are created, since input and output are both made from this format.
    f.SetAlignedLineStride(kW);
    std::unique_ptr<CVxComplexFrameBuffer> frame(CVxComplexFrameBuffer::Create(kW, kH, f)), out(CVxComplexFrameBuffer::Create(kW, kH, f));
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x) {
            const f32 p[4] = {x / f32(kW), y / f32(kH), 0.5f + 0.5f * std::sin(x * 0.05f), 1.0f};
            frame->SetPixel(x, y, p);
        }
    CVx3DLUT cube;
    // Brightens red, scales green and inverts blue. Node 8 on each axis, input 0.5, holds about
    // 0.66, 0.4 and 0.5, so the step is easy to see in the picture.
    vxdemo::FillCube(
        cube, 17, [](u32 r, u32 g, u32 b, f32* e) { e[0] = std::pow(r / 16.0f, 0.6f), e[1] = g / 16.0f * 0.8f, e[2] = 1.0f - b / 16.0f; });
    CVxSimpleCompDataProvider provider;
    provider.SetFrameBuffer("frame", frame.get(), nullptr);
    provider.SetLUT("cube", &cube);
    CVxCPUCompositingEngine engine;
    const u32 size[2] = {kW, kH};
    // Every run draws into the same output frame, so a result has to be saved before the next
    // program starts.
    auto run = [&](const char* program) {
        CVxString p(program);
        return engine.bRender(p, &provider, size, size, nullptr, out.get(), nullptr, nullptr, false, 0, false, 1.0, 2);
    };
    int failures = 0;
    const char* blend = "frame|*push|*rgb 0.1,0.2,0.6,1|*fade 0.3|*pop|*over 0.5";
    // The frame is saved only if the render succeeded, and either failure counts once.
    if (!run(blend) || !Save(*out, "engine_blend.bmp")) ++failures;
    std::printf("  %s -> engine_blend.bmp\n", blend);
    if (!run("frame|cube|*lut") || !Save(*out, "engine_lut.bmp")) ++failures;
    std::printf("  frame|cube|*lut -> engine_lut.bmp\n");
    // These programs are run for their error codes. The return value is dropped, so they do not
    // count as failures. Names in them can be resolved only against "frame" and "cube", the two
    // entries the provider was given.
    for (const char* bad : {"*push", "frame|*pop", "frame|*lut", "frame|*foo", "?|*stretchleft 0.5", "frame|frame|*lut",
                            "frame|../../etc/passwd|*lut", "cube"}) {
        run(bad);
        std::printf("  %-30s code %u\n", bad, engine.GetRenderError());
    }
    // Zero means success, so the count of failed pictures, at most two, serves as the result.
    return failures;
}

}  // namespace

VX_DEMO_SECTION("engine", 78, EngineSection);

// The CPU device's kernels: each of the 42 effect passes renders a test
// card through the dispatcher on the CPU device, the tiles go into one
// contact sheet, and the largest difference from the CPU engine's own pass
// is printed per pass.
#include <algorithm>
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
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/picton/PnGPUVideoFrame.h"
#include "platform/picton/PnVideoFrame.h"

namespace {

using namespace Tintora;
using FBF = SVxFrameBufferFormat;

constexpr unsigned kW = 96, kH = 64, kColumns = 7;
const moxmediatypes::PixelFormat kFloat = moxmediatypes::kPixelFormat_DeviceFloatA;

// Colour ramps, a bright square and a dark line.
std::vector<float> TestCard() {
    std::vector<float> p(size_t(kW) * kH * 4);
    for (unsigned y = 0; y < kH; ++y)
        for (unsigned x = 0; x < kW; ++x) {
            float* q = &p[(size_t(y) * kW + x) * 4];
            q[0] = float(x) / (kW - 1);
            q[1] = float(y) / (kH - 1);
            q[2] = 0.5f + 0.5f * std::sin(float(x + y) * 0.2f);
            q[3] = 1.0f;
            // The bounds are exclusive: the square covers x 61 to 79 and y 17 to 35, 19 pixels
            // each way. The dark line at y = 48 lies below it, so the two never overlap.
            if (x > 60 && x < 80 && y > 16 && y < 36) q[0] = q[1] = q[2] = 0.95f;
            if (y == 48) q[0] = q[1] = q[2] = 0.05f;
        }
    return p;
}

// Values that make each effect visible; anything else is 0.5.
float UniformValue(const std::string& name, unsigned k) {
    // This value and the next must stay reciprocals of each other: 4 and 0.25.
    if (name == "numOfColors") return 4.0f;
    if (name == "invNumOfColors") return 0.25f;
    if (name == "invSum") return 1.0f / 3.0f;
    if (name == "gain" || name == "intensity") return 1.2f;
    if (name == "FillColor") return k == 0 ? 0.9f : k == 1 ? 0.4f : 0.1f;
    if (name == "lineWidth") return 2.0f;
    if (name == "exponent") return 8.0f;
    // This matches a w followed by one character: w1 gives 1/2, w2 gives 1/3 and w3 gives 1/4. A
    // longer name such as w10 falls through to 0.5.
    if (name[0] == 'w' && name.size() == 2) return 1.0f / float(name[1] - '0' + 1);
    return 0.5f;
}

void Write(const SB::VideoFrameRef& f, const std::vector<float>& pixels) {
    auto* data = reinterpret_cast<unsigned char*>(SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(f)->GetDeviceAddress());
    const unsigned rowBytes = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(f)->GetRowBytes();
    // Copying row by row respects the frame's row size, which may exceed the 16 bytes per pixel of
    // the packed source. The vector must hold kW * kH * 4 floats.
    for (unsigned y = 0; y < kH; ++y) std::memcpy(data + size_t(y) * rowBytes, &pixels[size_t(y) * kW * 4], size_t(kW) * 16);
}

std::vector<float> Read(const SB::VideoFrameRef& f) {
    auto* data = reinterpret_cast<const unsigned char*>(SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(f)->GetDeviceAddress());
    const unsigned rowBytes = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(f)->GetRowBytes();
    std::vector<float> p(size_t(kW) * kH * 4);
    // The reverse of Write: padding at the end of a frame row is dropped, so the result can be
    // indexed with kW alone.
    for (unsigned y = 0; y < kH; ++y) std::memcpy(&p[size_t(y) * kW * 4], data + size_t(y) * rowBytes, size_t(kW) * 16);
    return p;
}

int DeviceKernelsSection() {
    VxInstallDeviceEngine();
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(3);
    CVxKGCompositingEngine engine;
    engine.m_pDevice = device;
    engine.m_pColorParams = std::make_shared<KG::ColorConvertParams>();
    const std::vector<float> card = TestCard();

    // The effects' lookup texture: rows of 1024 ramps.
    std::vector<float> lookup(1024 * 16 * 4);
    // i / 4 is the texel and the remainder its column, so all four channels are equal and the 16
    // rows are identical. Column 0 holds 0 and column 1023 holds 1.
    for (size_t i = 0; i < lookup.size(); ++i) lookup[i] = std::pow(float((i / 4) % 1024) / 1023.0f, 0.8f);
    void* lookupMemory = device->GetDeviceMemoryAllocator()->Allocate(lookup.size() * 4, 0, 0);
    // The device gets its own copy, while the vector stays in use as the CPU engine's texture.
    // Both therefore read the same values.
    std::memcpy(lookupMemory, lookup.data(), lookup.size() * 4);
    KG::TextureRef lookupTexture;
    KG::BindTexture(device, KG::DeviceAddress(lookupMemory), 0, 1024, 16, kFloat, lookupTexture);

    // A colour cube for the pass that reads one (a warm twist of identity).
    constexpr unsigned n = 17;
    std::vector<float> cube(size_t(n) * n * n * 4);
    for (unsigned b = 0; b < n; ++b)
        for (unsigned g = 0; g < n; ++g)
            for (unsigned r = 0; r < n; ++r) {
                // Red varies fastest, then green, then blue. The entry r = 1, g = 2, b = 3 is
                // number (3 * 17 + 2) * 17 + 1 = 902 and starts at float 3608.
                float* t = &cube[4 * ((size_t(b) * n + g) * n + r)];
                // Red follows a square root and blue a square: r = 4 gives 0.5 and b = 8 gives
                // 64/256 = 0.25.
                t[0] = std::sqrt(float(r) / (n - 1)), t[1] = float(g) / (n - 1), t[2] = float(b * b) / float((n - 1) * (n - 1)), t[3] = 1;
            }
    void* cubeMemory = device->GetDeviceMemoryAllocator()->Allocate(cube.size() * 4, 0, 0);
    std::memcpy(cubeMemory, cube.data(), cube.size() * 4);
    KG::TextureRef cubeTexture;
    KG::Bind3DTexture(device, KG::DeviceAddress(cubeMemory), n, n, n, kFloat, cubeTexture);

    // The 42 effect passes close the table.
    const auto rows = DevicePassRows();
    // The table must hold at least 42 rows, since the unsigned subtraction would wrap otherwise.
    // New effect passes have to be added at the end and the count changed wherever it appears.
    const size_t first = rows.size() - 42;
    // The row count is rounded up: (42 + 6) / 7 = 6 rows, which makes a sheet of 672 x 384 pixels.
    const unsigned sheetW = kColumns * kW, sheetH = unsigned((42 + kColumns - 1) / kColumns) * kH;
    std::vector<unsigned char> sheet(size_t(sheetW) * sheetH * 4, 0);
    int failures = 0;
    std::printf("  pass                            largest |device - CPU|\n");
    for (size_t i = first; i < rows.size(); ++i) {
        const SDevicePassRow& row = rows[i];
        const SDevicePass* pass = FindDevicePass(row.key);
        CVxScriptParser script;
        // The position of a name is found from its address, so u must be a reference into the
        // vector; a copy would break the subtraction. Each name has four component names: the
        // second one uses components 4 to 7.
        for (const std::string& u : pass->uniforms.names)
            for (unsigned k = 0; k < 4; ++k)
                script.SetVariable(pass->uniforms.components[4 * (&u - pass->uniforms.names.data()) + k].c_str(), nullptr,
                                   UniformValue(u, k));
        SB::VideoFrameRef in, out;
        PN::CreateGPUVideoFrame(device, kW, kH, kFloat, in);
        PN::CreateGPUVideoFrame(device, kW, kH, kFloat, out);
        Write(in, card);
        const CVxString name(row.name);
        const bool extra = row.extra == PassTexture::Extra1;
        const bool cubic = std::strcmp(row.name, "fxTechnicolor(3strip)") == 0;
        // A pass without an extra texture gets null. Of those that have one, only the pass matched
        // by name above reads the cube, and the rest share the ramp texture.
        const KG::TextureRef* texture = !extra ? nullptr : cubic ? &cubeTexture : &lookupTexture;
        if (!engine.bInvokeKernels(out, in, &name, 1, &script, 1.0f, nullptr, 0, 0, 0, texture, nullptr)) {
            std::printf("  %-32s device run failed\n", row.name);
            ++failures;
            // Skipping the rest leaves this pass's tile at its initial zeros and counts the
            // failure once.
            continue;
        }
        const std::vector<float> got = Read(out);

        // The CPU engine's pass on the same card, uniforms and textures.
        CVxCPUShaderContext ctx;
        // Slot 2 is filled for every pass, whether it reads an extra texture or not. The card goes
        // into slot 1 below.
        if (cubic)
            ctx.BindTexture(2, n, n, n, kVxTexture3D, 4, cube.data(), 0);
        else
            ctx.BindTexture(2, 1024, 16, 1, kVxTexture2D, 4, lookup.data(), 0);
        ctx.BindTexture(1, kW, kH, 1, kVxTextureRectangle, 4, card.data(), 0);
        const FBF f(FBF::kTypeRGBA, FBF::kPrecision32Float, FBF::kOrderRGB, 0, 1, 0, 0);
        std::unique_ptr<CVxComplexFrameBuffer> src(CVxComplexFrameBuffer::Create(kW, kH, f)), dst(CVxComplexFrameBuffer::Create(kW, kH, f));
        for (unsigned y = 0; y < kH; ++y) src->WriteRowFloat4(y, 0, kW, &card[size_t(y) * kW * 4], false);
        double largest = 0.0;
        if (ctx.RunPasses(dst.get(), src.get(), &name, 1, &script, 1, 1.0f, nullptr, 0, 0, nullptr, 0)) {
            std::vector<float> want(size_t(kW) * 4);
            for (unsigned y = 0; y < kH; ++y) {
                dst->ReadRowFloat4(y, 0, kW, want.data());
                for (unsigned x = 0; x < kW * 4; ++x) {
                    const float a = got[size_t(y) * kW * 4 + x], b = want[x];
                    // NaN in the same place on both sides counts as agreement.
                    if (std::isnan(a) && std::isnan(b)) continue;
                    // A NaN on one side only is turned into infinity, because std::max would
                    // otherwise keep the old value and hide the mismatch.
                    largest = std::max(largest, std::isnan(a) || std::isnan(b) ? INFINITY : double(std::fabs(a - b)));
                }
            }
            std::printf("  %-32s %g\n", row.name, largest);
        } else {
            std::printf("  %-32s CPU run failed\n", row.name);
            ++failures;
        }
        // The two engines must agree exactly; the smallest difference is a failure. When the CPU
        // run failed, largest is still 0, so that pass is not counted twice.
        if (largest != 0.0) ++failures;

        // The cell follows from the table position, so a failed pass does not shift the others.
        // Tile 9 is column 2 of row 1 and starts at pixel (192, 64).
        const unsigned tile = unsigned(i - first), tx = (tile % kColumns) * kW, ty = (tile / kColumns) * kH;
        for (unsigned y = 0; y < kH; ++y)
            for (unsigned x = 0; x < kW; ++x) {
                const float* p = &got[(size_t(y) * kW + x) * 4];
                unsigned char* q = &sheet[((size_t(ty) + y) * sheetW + tx + x) * 4];
                // NaN is caught first because clamp would let it through, and converting it to a
                // byte is undefined.
                auto to8 = [](float v) { return (unsigned char)(std::isnan(v) ? 0 : std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
                q[0] = to8(p[2]);
                q[1] = to8(p[1]);
                q[2] = to8(p[0]);
                q[3] = 255;
            }
    }
    // The textures were bound to this memory, so it is freed only after the last pass has run.
    device->GetDeviceMemoryAllocator()->Free(lookupMemory, nullptr);
    device->GetDeviceMemoryAllocator()->Free(cubeMemory, nullptr);
    const std::string path = std::string(vxdemo::OutputFolder()) + "/device_kernels.bmp";
    if (!vxdemo::WriteBmp32(path.c_str(), sheetW, sheetH, [&](unsigned y) { return &sheet[size_t(y) * sheetW * 4]; })) {
        std::printf("  cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("  contact sheet of the 42 effect passes: %s\n", path.c_str());
    // The sheet is written even when passes failed, so the differing tiles can be looked at.
    return failures == 0 ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("device kernels", 92, DeviceKernelsSection);

// Masks rasterised on the device: a full-frame parametric ellipse in half
// resolution and a feathered 32-point spline, each through the CPU
// device's "RasterizationKernel", written as grey BMP files beside the CPU
// rasteriser's, with the largest difference of each pair.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Demo.h"
#include "DemoFixtures.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/device/GPUVideoFrameDeviceMemory.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace {

using Tintora::CVxShadingMask;

constexpr u32 kW = 1920, kH = 1080;

// Returns one coverage value per pixel, row after row without padding, the layout DeviceRaster
// returns too, so the two vectors can be compared index by index. The rows start at zero, and
// PrepareRaster has to see the full frame rectangle before the first row is asked for.
std::vector<f32> CPURaster(CVxShadingMask& m) {
    std::vector<f32> rows(size_t(kW) * kH, 0.0f);
    const i32 rect[4] = {0, 0, i32(kW), i32(kH)};
    m.PrepareRaster(rect, false);
    for (u32 y = 0; y < kH; ++y) m.RasterizeCPU(y, 0.0, kW, kW, y, rows.data(), false);
    return rows;
}

// The device raster and the milliseconds it took (upload and launch);
// empty when the device refused.
std::vector<f32> DeviceRaster(CVxShadingMask& m, bool half, f64& ms) {
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(3);
    auto holder = std::make_shared<PN::CachedDeviceMemory>();
    // The sample count is rounded up to a multiple of 256 before it is turned into bytes at four
    // per float. 1920 * 1080 = 2073600 is already 8100 * 256, so this frame takes 8294400 bytes;
    // another frame size could get some spare samples at the end.
    holder->Allocate(device, moxcore::utility::Guid{}, ((u64(kW) * kH + 255) & ~u64(255)) * 4, moxmediatypes::kPixelFormat_DeviceFloatA);
    const f64 scale[2] = {1.0, 1.0}, offset[2] = {0.0, 0.0};
    // The clock starts after the allocation, so the reported time covers the raster call alone.
    const auto t0 = std::chrono::steady_clock::now();
    const i32 status = m.RasterizeOnDevice(device, holder, kW, kH, scale, offset, half);
    ms = std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // A negative status means failure. The empty vector is the signal the caller tests before it
    // saves or compares anything.
    if (status < 0) {
        std::printf("device raster failed: 0x%08x\n", unsigned(status));
        return {};
    }
    // The device memory is read through a plain pointer and copied out here, because the holder
    // and the device are locals that go away when the function returns.
    const f32* out = reinterpret_cast<const f32*>(GetGPUVideoFrameDeviceMemory(holder.get()));
    return std::vector<f32>(out, out + size_t(kW) * kH);
}

bool SaveGrey(const std::vector<f32>& rows, const char* name) {
    std::vector<u8> pixels(size_t(kW) * kH * 4);
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        // Clamping comes first because a value outside 0 to 1 would not fit a byte. Then lround
        // rounds to nearest: 0.5 * 255 = 127.5 becomes 128.
        const u8 v = u8(std::lround(std::clamp(rows[i], 0.0f, 1.0f) * 255.0f));
        pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = v;
        pixels[4 * i + 3] = 255;
    }
    char path[512];
    std::snprintf(path, sizeof(path), "%s/%s", vxdemo::OutputFolder(), name);
    if (!vxdemo::WriteBmp32(path, kW, kH, [&](unsigned y) { return pixels.data() + size_t(y) * kW * 4; })) return false;
    std::printf("Wrote %s\n", path);
    return true;
}

// The length of the first vector drives the loop, so the second must be at least as long. An empty
// first vector would give 0, which reads as a perfect match; the caller therefore handles a
// refused raster before coming here.
f64 LargestDifference(const std::vector<f32>& a, const std::vector<f32>& b) {
    f64 worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(f64(a[i]) - f64(b[i])));
    return worst;
}

int DeviceMasksSection() {
    VxInstallDeviceEngine();
    bool ok = true;
    struct SCase {
        const char* name;
        bool half;
        const char* deviceFile;
        const char* cpuFile;
    };
    const SCase cases[] = {
        {"parametric ellipse, half resolution", true, "device_mask_parametric_half.bmp", "device_mask_parametric_cpu.bmp"},
        {"feathered 32-point spline", false, "device_mask_spline.bmp", "device_mask_spline_cpu.bmp"}};
    for (const SCase& c : cases) {
        // The half flag also picks the shape: the half-resolution case keeps the mask as
        // constructed, while the other one has its spline drawn on the next line. The mask is
        // given back with Release, not delete.
        auto* mask = new CVxShadingMask(c.half ? 4 : 0);
        if (!c.half) vxdemo::DrawWavyEllipse(*mask, kW, kH, 700, 380, 40);
        f64 ms = 0.0;
        const std::vector<f32> device = DeviceRaster(*mask, c.half, ms);
        const std::vector<f32> cpu = CPURaster(*mask);
        if (device.empty()) {
            ok = false;
        } else {
            // The earlier result stands last in the chain, so a failure in the first case does not
            // stop the second from writing its files.
            ok = SaveGrey(device, c.deviceFile) && SaveGrey(cpu, c.cpuFile) && ok;
            std::printf("%ux%u %s: device %.2f ms, largest difference from the CPU rasteriser %.4f\n", kW, kH, c.name, ms,
                        LargestDifference(device, cpu));
        }
        mask->Release();
    }
    return ok ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("device masks", 83, DeviceMasksSection);

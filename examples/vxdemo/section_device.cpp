// The CPU device the device engine runs on: launch sizes for a 1920x1080
// frame on every API kind and vendor, what two equal uniform uploads cost,
// and the pushes of one TextureArgs launch on a raw-argument API and on a
// handle API.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Demo.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "imaging/gpuengine/detail/VxDeviceUpload.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "platform/kestrel/KgTexture.h"

namespace {

using namespace Tintora;

// Bytes is the fallback, so a kind without its own case is also printed as "bytes".
const char* PushKindName(KG::PushKind k) {
    switch (k) {
        case KG::PushKind::Memory:
            return "memory";
        case KG::PushKind::Texture:
            return "texture";
        case KG::PushKind::Image:
            return "image";
        default:
            return "bytes";
    }
}

int DeviceSection() {
    VxInstallDeviceEngine();
    std::printf("block and grid for 1920x1080:\n");
    for (i32 api = 0; api <= 4; ++api) {
        std::printf("  API %d:", api);
        for (u32 vendor = 0; vendor <= 8; ++vendor) {
            // A fresh device for each pair keeps the settings of one API and vendor from leaking
            // into the next.
            KG::Device d;
            d.SetAPI(api);
            d.SetVendor(vendor);
            // The grid is computed from the block, so b has to be declared before g.
            const KernelDims b = KernelBlockSize(d), g = KernelGridSize(b, 1920, 1080);
            std::printf(" %s %ux%u/%ux%u", GPUVendorName(vendor).c_str(), b.x, b.y, g.x, g.y);
        }
        std::printf("\n");
    }

    auto device = std::make_shared<KG::Device>();
    float block[12 * 4];
    // 12 vec4 are 48 floats. Steps of 1/8 are exact in binary, running from 0 to 5.875.
    for (int i = 0; i < 48; ++i) block[i] = float(i) / 8;
    auto a = UploadShaderParameters(device, block, 12);
    auto b = UploadShaderParameters(device, block, 12);
    // Testing a first keeps two failed uploads, which would compare equal as nulls, from being
    // reported as one shared buffer. The counters cover both uploads together.
    std::printf("two equal uploads of 12 vec4: %s buffer; device allocations %llu, host allocations %llu, copies %llu, cache finds %llu\n",
                a && a == b ? "one" : "two", (unsigned long long)device->GetCallCount(KG::Op::AllocateDevice),
                (unsigned long long)device->GetCallCount(KG::Op::AllocateHost),
                (unsigned long long)device->GetCallCount(KG::Op::CopyHostToDevice),
                (unsigned long long)device->GetCallCount(KG::Op::AssetFind));

    const auto kernel = KG::RegisterKernel("DemoModule", "ShaderKernel_DemoModule", KernelSignatureOf<TextureArgs>(), nullptr);
    for (i32 api : {1, 3}) {
        device->SetAPI(api);
        device->SetLaunchMode(KG::LaunchMode::Record);
        // Clearing the records makes records[0] the launch of this API; otherwise the second round
        // would print the first one's launch again.
        device->ClearLaunchRecords();
        // 16 bytes per pixel is four floats, 33177600 bytes for the frame.
        void* out = device->GetDeviceMemoryAllocator()->Allocate(1920 * 1080 * 16, 0, 0);
        KG::TextureRef input;
        device->CreateTexture(1920, 1080, 0, 4, 4, input);
        // The record holds plain addresses, which keep nothing alive. Both a and out must
        // therefore last until the launch has been made and printed.
        const KernelArgs<TextureArgs> record(reinterpret_cast<u64>(out), reinterpret_cast<u64>(a.get()), input, 1920,
                                             moxmediatypes::kPixelFormat_DeviceFloatA, 1920, 1080);
        const KernelDims bl = KernelBlockSize(*device), gr = KernelGridSize(bl, 1920, 1080);
        const i32 r = LaunchKernel(device, kernel, TextureArgs{}, gr, bl, record);
        const auto records = device->GetLaunchRecords();
        // The empty check has to come before the first use of records[0].
        if (Failed(r) || records.empty()) return 1;
        std::printf("TextureArgs launch on API %d (%s), grid %ux%u, block %ux%u:\n", api, IsHandleAPI(api) ? "handles" : "raw values",
                    records[0].grid[0], records[0].grid[1], records[0].block[0], records[0].block[1]);
        for (u32 i = 0; i < records[0].pushCount; ++i) {
            const KG::PushRecord& p = records[0].pushes[i];
            // Word starts at zero and takes at most 8 bytes, so a 4-byte push leaves the other
            // half zero and a longer push shows only its beginning.
            u64 word = 0;
            std::memcpy(&word, p.bytes, p.size < 8 ? p.size : 8);
            std::printf("  %u: %-7s size %2u alignment %2u value 0x%llx\n", i, PushKindName(p.kind), p.size, p.alignment,
                        (unsigned long long)word);
        }
        device->GetDeviceMemoryAllocator()->Free(out, nullptr);
    }
    return 0;
}

}  // namespace

VX_DEMO_SECTION("device", 80, DeviceSection);

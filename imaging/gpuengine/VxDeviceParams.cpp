/*
 * Translates a device's API, index and vendor codes into cache slots, vendor names and the block
 * and grid sizes of kernel launches.
 */
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

u32 DeviceSlot(i32 api, u32 index) {
    if (api < 0 || api > 4 || index > 3) return kNoDeviceSlot;
    // Gives 0 to 19 without gaps: API 3, index 2 is slot 14.
    return u32(api) * 4 + index;
}

u32 DeviceSlot(const KG::Device& device) { return DeviceSlot(device.GetAPI(), device.GetIndex()); }

std::string GPUVendorName(u32 vendor) {
    static const char* const kNames[] = {"Apple", "AMD", "Intel", "NVIDIA", "Microsoft", "Adreno", "Mali", "Qualcomm", "Unknown"};
    return vendor < 9 ? kNames[vendor] : "";
}

KernelDims KernelBlockSize(const KG::Device& device) {
    const i32 api = device.GetAPI();
    if (api == 2) return {1, 1, 1};
    if (api == 3) return {16, 16, 1};
    // The API codes tested above win over the vendor; the vendor codes are the indices of kNames
    // in GPUVendorName.
    switch (device.GetVendor()) {
        case 1:
            return {64, 1, 1};
        case 3:
        case 5:
        case 6:
            return {16, 16, 1};
        default:
            return {1, 1, 1};
    }
}

KernelDims KernelGridSize(const KernelDims& block, i32 width, i32 height) {
    // Signed arithmetic as the callers use it; a zero block axis gives 0.
    auto up = [](i32 n, u32 b) -> u32 {
        if (b == 0 || n <= 0) return 0;
        // Rounds up so that partial blocks at the edge are launched: 1080 rows in blocks of 16
        // give 68. 64-bit values keep large block sizes positive.
        const i64 q = i64(n) / i64(b);
        return u32(q + (i64(n) % i64(b) ? 1 : 0));
    };
    return {up(width, block.x), up(height, block.y), 1};
}

bool IsIntelOpenCLDevice(std::shared_ptr<KG::Device> device) { return device && device->GetVendor() == 2 && device->GetAPI() == 1; }

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// The four numbers the engine reads from a device (API kind, index, vendor,
// context id) and what it decides from them: launch sizes, vendor names,
// the per-device cache slot.
#include <memory>
#include <string>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/strandbase/SbVideoFrame.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

struct KernelDims {
    u32 x = 1, y = 1, z = 1;
};

inline constexpr u32 kDeviceSlots = 20;
inline constexpr u32 kNoDeviceSlot = 0xFFFFFFFFu;

// API kind x 4 + index for API kinds 0-4 and indexes 0-3, else
// kNoDeviceSlot: every per-device table asks this one function, so a
// device outside the tables touches none of them.
u32 DeviceSlot(i32 api, u32 index);
u32 DeviceSlot(const KG::Device& device);

// The handle APIs 2-4 take memory and textures by handle.
inline bool IsHandleAPI(i32 api) { return u32(api - 2) < 3u; }

// "Apple" ... "Unknown" for vendors 0-8, "" for any other.
std::string GPUVendorName(u32 vendor);
KernelDims KernelBlockSize(const KG::Device& device);
// Rounded up per axis; z is 1.
KernelDims KernelGridSize(const KernelDims& block, i32 width, i32 height);
bool IsIntelOpenCLDevice(std::shared_ptr<KG::Device> device);

inline i32 RectWidth(const SB::FrameRect& bounds) { return bounds.width; }
inline i32 RectHeight(const SB::FrameRect& bounds) { return bounds.height; }

}  // namespace Tintora

VX_NAMESPACE_END

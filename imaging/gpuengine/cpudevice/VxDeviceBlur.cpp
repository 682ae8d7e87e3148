// The device blur of one channel: the recursive Gaussian over rows and
// columns, as the CPU engine blurs a secondary key.
#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/geometry/VxRecursiveBlur.h"
#include "imaging/gpuengine/cpudevice/detail/VxFinalKernels.h"
#include "platform/kestrel/KgGlobals.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

// The device addresses are cast straight to host pointers, so both ranges are checked against the
// device's allocations before the blur touches them.
KG::Status Blur(const KG::DeviceRef& device, KG::DeviceAddress source, KG::DeviceAddress destination, std::uint32_t width,
                std::uint32_t height, std::uint32_t rowBytes, float radius) {
    if (!device || !source || !destination || width == 0 || height == 0) return KG::kErrorInvalidValue;
    // Written as a negated comparison so that a NaN radius is refused too. The upper limit is
    // there because the blur takes its strides as i32.
    if (rowBytes < u64(width) * 4 || rowBytes > 0x7FFFFFFFu || !(radius >= 0.0f)) return KG::kErrorInvalidValue;
    // The last row needs only its pixels, not the whole pitch: width 100, height 10 and rowBytes
    // 512 need 512 x 9 + 400 = 5008 bytes.
    const u64 bytes = u64(rowBytes) * (height - 1) + u64(width) * 4;
    if (!device->IsAllocated(source, bytes) || !device->IsAllocated(destination, bytes)) return KG::kErrorInvalidMemory;
    const bool ok = VxRecursiveGaussianBlur(reinterpret_cast<const f32*>(source), i32(rowBytes), reinterpret_cast<f32*>(destination),
                                            i32(rowBytes), width, height, f64(radius), kVxBlurRows | kVxBlurColumns);
    return ok ? KG::kSuccess : KG::kErrorKernelFailed;
}

}  // namespace

void VxInstallDeviceBlur() { KG::SetSingleChannelBlur(&Blur); }

}  // namespace Tintora

VX_NAMESPACE_END

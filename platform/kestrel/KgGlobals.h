#pragma once
// Module globals, the colour-parameter copy, the CUDA error texts and the
// device blur of the host GPU library.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cuda/CudaDriver.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/moxcore/MoxUtility.h"

namespace KG {

// The device address of a module's global on a CUDA device (API kind 0);
// 0 on any other device, for a module that is not loaded, or when the
// look-up fails (which is reported on "KG.CUDAError").
std::uint64_t LoadGlobal(const DeviceRef& device, const char* module, const char* name);

// Makes the parameters available to a kernel: copied into the global at
// globalAddress when it is not 0, else into a device buffer of their own
// (one per GUID, from the asset cache). buffer receives the device memory
// the kernel is given.
Status CopyColorParams(const DeviceRef& device, std::uint64_t globalAddress, const ColorConvertParams* params,
                       const moxcore::utility::Guid& key, std::shared_ptr<void>& buffer);

// Device memory holding a copy of bytes of host data, given back to the
// device's allocator when the last reference goes.
Status LoadDeviceMemory(const DeviceRef& device, const void* data, std::uint64_t bytes, std::shared_ptr<void>& memory);

// The name of a CUDA result ("CUDA_ERROR_NOT_FOUND"), and the message for
// a failed driver call: "<function> failed: <description> (<name>)".
// Device memory of bytes under key in the device's asset cache (asset type
// assetType): the cached memory, or new memory from the allocation (the
// device's allocator when it has no function) that the filler fills and
// that is then cached. A filler that answers false leaves nothing cached
// and gives kErrorKernelFailed, so the next call fills again.
struct DeviceMemoryFiller {
    bool (*fill)(const void* state, void* destination, std::uint64_t bytes) = nullptr;
    const void* state = nullptr;
};
struct DeviceMemoryAllocation {
    std::shared_ptr<void> (*allocate)(const DeviceRef& device, std::uint64_t bytes, const void* state) = nullptr;
    const void* state = nullptr;
};
Status LoadDeviceMemory(const DeviceRef& device, const DeviceMemoryFiller& filler, std::shared_ptr<void>& memory, std::uint64_t bytes,
                        std::uint32_t assetType, const moxcore::utility::Guid& key, const DeviceMemoryAllocation& allocation);

std::string GetCUDAErrorString(cuda::CUresult result);
std::string GetCUDAErrorMessage(cuda::CUresult result, const char* function);
// Whether an error is logged in full (else traced briefly), and whether it
// is also reported as an assertion: every error but a missing symbol.
bool GetCUDAErrorNeedsLog();
bool GetCUDAErrorNeedsAssert(cuda::CUresult result);
// Test hook for GetCUDAErrorNeedsLog (true at start).
void SetCUDAErrorNeedsLog(bool needsLog);

// One channel of 32-bit floats blurred on the device; filled by the
// engine's initialiser, kErrorNotSupported until then.
using SingleChannelBlurFunction = Status (*)(const DeviceRef& device, DeviceAddress source, DeviceAddress destination, std::uint32_t width,
                                             std::uint32_t height, std::uint32_t rowBytes, float radius);
void SetSingleChannelBlur(SingleChannelBlurFunction blur);
Status SingleChannelBlur(const DeviceRef& device, DeviceAddress source, DeviceAddress destination, std::uint32_t width,
                         std::uint32_t height, std::uint32_t rowBytes, float radius);

}  // namespace KG

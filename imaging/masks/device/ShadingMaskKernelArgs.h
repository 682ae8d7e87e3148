#pragma once
// The shading-mask kernel's ten arguments, their marshalling and the
// launch. Memory arguments go as memory handles on the handle APIs (2-4)
// and as 8-byte values elsewhere; the rest always as values of their size
// and alignment.
#include <cstdint>
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgKernel.h"

VX_NAMESPACE_BEGIN

struct SShadingMaskKernelArgs {
    u64 m_pOutput = 0;
    u64 m_hCellGrid = 0;
    u64 m_hRecords = 0;
    u32 m_nRowLength = 0;
    alignas(16) u32 m_RasterRect[4] = {};
    alignas(16) u32 m_FrameRect[4] = {};
    alignas(8) u32 m_HalfSize[2] = {};
    u32 m_nCellsX = 0;
    u32 m_nCellsPerLayer = 0;
    u32 m_nCellLayers = 0;
};

// The signature the kernel is registered with (the output is written).
KG::KernelSignature ShadingMaskKernelSignature();

// Pushes the ten arguments in order while the status is not negative, then
// finishes the list; the first failing status is returned.
i32 MarshalShadingMaskArguments(const std::shared_ptr<KG::Device>& device, KG::KernelHandle kernel, const KG::ArgumentListRef& list,
                                const SShadingMaskKernelArgs* args);
// Makes a list (figure 68), marshals and launches over groups x block.
i32 LaunchShadingMaskKernel(const std::shared_ptr<KG::Device>& device, KG::KernelHandle kernel, const u32 groups[2], const u32 block[2],
                            const SShadingMaskKernelArgs* args);

VX_NAMESPACE_END

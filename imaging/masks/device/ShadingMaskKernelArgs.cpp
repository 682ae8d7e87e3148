/*
 * Describes the shading-mask kernel's parameters, pushes their values into an argument list and
 * launches the kernel. The launch begins a list on the device's queue, has it filled and finished
 * by the marshalling step, and queues the kernel only if no push failed. The signature table and
 * the sequence of pushes describe the same ten elements, so a change to one needs the same change
 * in the other.
 */
#include "imaging/masks/device/ShadingMaskKernelArgs.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {
// The unsigned cast folds two bounds into one test: 2, 3 and 4 give 0, 1 and 2, while 1 wraps to
// 0xFFFFFFFF and fails.
bool IsHandleAPI(i32 api) { return u32(api - 2) < 3u; }
}  // namespace

KG::KernelSignature ShadingMaskKernelSignature() {
    using K = KG::ElementKind;
    KG::KernelSignature s;
    const KG::ElementSpec e[] = {{K::Memory, 8, 8, true},   {K::Memory, 8, 8, false},  {K::Memory, 8, 8, false}, {K::Value, 4, 4, false},
                                 {K::Value, 16, 16, false}, {K::Value, 16, 16, false}, {K::Value, 8, 8, false},  {K::Value, 4, 4, false},
                                 {K::Value, 4, 4, false},   {K::Value, 4, 4, false}};
    for (const auto& x : e) s.elements[s.count++] = x;
    return s;
}

i32 MarshalShadingMaskArguments(const std::shared_ptr<KG::Device>& device, KG::KernelHandle, const KG::ArgumentListRef& list,
                                const SShadingMaskKernelArgs* args) {
    if (!device || !list || !args) return KG::kErrorInvalidValue;
    const bool handles = IsHandleAPI(device->GetAPI());
    i32 status = 0;
    auto memory = [&](u64 value) {
        // Once a push has failed the remaining ones do nothing, which keeps the first error.
        if (status < 0) return;
        status = handles ? list->PushMemory(KG::DeviceAddress(value), 0) : list->PushBytes(&value, 8, 8);
    };
    auto value = [&](const void* v, u32 size, u32 alignment) {
        if (status >= 0) status = list->PushBytes(v, size, alignment);
    };
    // Each value goes by a pointer to a copy of its own.
    const SShadingMaskKernelArgs a = *args;
    memory(a.m_pOutput);
    memory(a.m_hCellGrid);
    memory(a.m_hRecords);
    value(&a.m_nRowLength, 4, 4);
    value(a.m_RasterRect, 16, 16);
    value(a.m_FrameRect, 16, 16);
    value(a.m_HalfSize, 8, 8);
    value(&a.m_nCellsX, 4, 4);
    value(&a.m_nCellsPerLayer, 4, 4);
    value(&a.m_nCellLayers, 4, 4);
    if (status >= 0) status = list->Finish();
    return status;
}

i32 LaunchShadingMaskKernel(const std::shared_ptr<KG::Device>& device, KG::KernelHandle kernel, const u32 groups[2], const u32 block[2],
                            const SShadingMaskKernelArgs* args) {
    if (!device || !groups || !block) return KG::kErrorInvalidValue;
    std::shared_ptr<KG::Queue> queue = device->GetQueue();
    KG::ArgumentListRef list = queue->BeginArguments(kernel, 68);
    if (!list) return kernel ? KG::kErrorOutOfMemory : KG::kErrorInvalidKernel;
    // A null args is not checked above; the marshalling step rejects it, and the launch is then
    // judged by that status.
    i32 status = MarshalShadingMaskArguments(device, kernel, list, args);
    if (status >= 0) status = queue->Launch(kernel, list, groups[0], groups[1], block[0], block[1], nullptr);
    return status;
}

VX_NAMESPACE_END

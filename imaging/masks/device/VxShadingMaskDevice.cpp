// The device rasteriser: the first contour's triangle records and cell grid
// go to the device through staging buffers, and the host library's
// "RasterizationKernel" of "ShadingMask" turns them into one f32 of
// coverage per pixel. Nothing here waits for the device; every buffer's
// memory is released with the event of the last work queued on it.
#include <cstring>
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/device/GPUVideoFrameDeviceMemory.h"
#include "imaging/masks/device/KGHostBuffer.h"
#include "imaging/masks/device/ShadingMaskKernelArgs.h"
#include "imaging/masks/device/detail/VxDeviceGeometry.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/picton/PnGPUVideoFrame.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using CContour = CVxShadingMask::CContour;

namespace {

constexpr i32 kNoKernel = i32(0xa00f0001u);
constexpr i32 kNoMemory = i32(0xa00f0006u);

struct SKernelCacheEntry {
    u64 context = 0;
    KG::KernelHandle kernel = nullptr;
};
// By API kind and device index; a failed load stays until the context
// changes.
SKernelCacheEntry ShadingMaskKernelCache[5][4];

void BlockFor(const KG::Device& device, u32 block[2]) {
    const i32 api = device.GetAPI();
    const u32 vendor = device.GetVendor();
    u32 size = 1;
    if (api == 2) {
        size = 1;
    } else if (api == 3) {
        size = 16;
    } else if (vendor == 1) {
        block[0] = 64;
        block[1] = 1;
        return;
    } else if (vendor == 3 || vendor == 5 || vendor == 6) {
        size = 16;
    }
    block[0] = size;
    block[1] = size;
}

// Map, fill, unmap and queue the copy; the caller attaches the event.
i32 Upload(const std::shared_ptr<KG::Device>& device, SKGHostBuffer& host, SKGDeviceBuffer& target, const void* data, u64 bytes) {
    host.Map();
    if (void* at = host.GetHostAddress()) std::memcpy(at, data, size_t(bytes));
    i32 status = host.Unmap();
    if (status < 0) return status;
    status = device->GetQueue()->CopyHostToDevice(host.GetHostAddress(), KG::DeviceAddress(target.m_hMemory), bytes, nullptr, true);
    if (status < 0) return status;
    KG::EventRef done;
    device->GetQueue()->RecordEvent(done);
    host.Synchronize(done);
    target.m_pEvent = done;
    return 0;
}

}  // namespace

i32 CVxShadingMask::RasterizeOnDevice(std::shared_ptr<KG::Device> device, std::shared_ptr<PN::CachedDeviceMemory> holder, u32 w, u32 h,
                                      const f64 scale[2], const f64 offset[2], bool half) {
    if (w == 0 || h == 0) return kNoMemory;
    if (m_dWidth <= 1e-9 || m_dHeight <= 1e-9) {
        m_dWidth = w;
        m_dHeight = h;
    }
    const i32 size[2] = {i32(w < 0x7FFFFFFFu ? w : 0x7FFFFFFFu), i32(h < 0x7FFFFFFFu ? h : 0x7FFFFFFFu)};
    PrepareGeometry(size);
    if (m_pData->GetCount() == 0) return kNoKernel;
    return m_pData->GetAt(0)->RasterizeOnDevice(device, holder, w, h, scale, offset, half);
}

i32 CContour::RasterizeOnDevice(std::shared_ptr<KG::Device> device, std::shared_ptr<PN::CachedDeviceMemory> holder, u32 w, u32 h,
                                const f64 scale[2], const f64 offset[2], bool half) {
    // A raster needs one cell; a zero size would ask for no memory.
    if (w == 0 || h == 0 || !device) return kNoMemory;
    u64 rw = w, rh = h;
    u32 halfSize[2] = {0, 0};
    f64 s[2] = {scale[0], scale[1]}, o[2] = {offset[0], offset[1]};
    if (half) {
        // The half raster is sampled at every other frame pixel, with one
        // sample past the last so the fill can interpolate the frame's
        // last row and column.
        halfSize[0] = w;
        halfSize[1] = h;
        rw = ((u64(w) + 1) >> 1) + 1;
        rh = ((u64(h) + 1) >> 1) + 1;
        for (u32 i = 0; i < 2; ++i) {
            s[i] *= 0.5;
            o[i] *= 0.5;
        }
    }
    const u64 cellsX = (rw + kCellSize - 1) / kCellSize, cellsY = (rh + kCellSize - 1) / kCellSize;
    if (cellsX * cellsY * kCellBytes > kMaxDeviceArrayBytes) return kNoMemory;

    const u32 rasterSize[2] = {u32(rw), u32(rh)};
    BuildDeviceGeometry(rasterSize, s, o);
    const u64 cells = u64(m_nCellsX) * m_nCellsY;
    const u64 gridBytes = cells * m_nCellLayers * kCellBytes;
    const u64 recordBytes = u64(m_nDeviceRecordCount) * kDeviceRecordBytes;
    if (m_bCellGridOverflow || gridBytes == 0 || recordBytes == 0 || gridBytes > kMaxDeviceArrayBytes || recordBytes > kMaxDeviceArrayBytes)
        return kNoMemory;

    i32 result = 0;
    {
        SKGHostBuffer gridHost(device, gridBytes, false);
        SKGDeviceBuffer gridDevice(device, gridBytes, false);
        SKGHostBuffer recordHost(device, recordBytes, false);
        SKGDeviceBuffer recordDevice(device, recordBytes, false);
        [&] {
            if (!gridHost.GetHostAddress() || !gridDevice.m_hMemory || !recordHost.GetHostAddress() || !recordDevice.m_hMemory) {
                result = kNoMemory;
                return;
            }
            if ((result = Upload(device, gridHost, gridDevice, m_pCellGrid, gridBytes)) < 0) return;
            if ((result = Upload(device, recordHost, recordDevice, m_pDeviceRecords, recordBytes)) < 0) return;

            u32 block[2];
            BlockFor(*device, block);
            const u32 groups[2] = {u32((rw + block[0] - 1) / block[0]), u32((rh + block[1] - 1) / block[1])};

            // Only devices the cache has room for get a kernel.
            const i32 api = device->GetAPI();
            const u32 index = device->GetIndex();
            if (api < 0 || api > 4 || index > 3) {
                result = kNoKernel;
                return;
            }
            SKernelCacheEntry& entry = ShadingMaskKernelCache[api][index];
            const u64 previous = entry.context;
            entry.context = device->GetContextID();
            if (previous != entry.context) entry.kernel = KG::LoadKernel(device, "ShadingMask", "RasterizationKernel");
            if (!entry.kernel) {
                result = kNoKernel;
                return;
            }

            SShadingMaskKernelArgs args;
            args.m_pOutput = GetGPUVideoFrameDeviceMemory(holder.get());
            args.m_hCellGrid = u64(reinterpret_cast<std::uintptr_t>(gridDevice.m_hMemory));
            args.m_hRecords = u64(reinterpret_cast<std::uintptr_t>(recordDevice.m_hMemory));
            args.m_nRowLength = w;
            args.m_RasterRect[2] = u32(rw);
            args.m_RasterRect[3] = u32(rh);
            args.m_FrameRect[2] = w;
            args.m_FrameRect[3] = h;
            args.m_HalfSize[0] = halfSize[0];
            args.m_HalfSize[1] = halfSize[1];
            args.m_nCellsX = m_nCellsX;
            args.m_nCellsPerLayer = u32(cells);
            args.m_nCellLayers = m_nCellLayers;
            const i32 status = LaunchShadingMaskKernel(device, entry.kernel, groups, block, &args);
            if (status < 0) {
                result = status;
                return;
            }
            KG::EventRef done;
            device->GetQueue()->RecordEvent(done);
            gridHost.Synchronize(done);
            gridDevice.m_pEvent = done;
            recordHost.Synchronize(done);
            recordDevice.m_pEvent = done;
            result = status;
        }();
        // The buffers go in reverse order of creation, each after its event.
    }
    return result;
}

}  // namespace Tintora

VX_NAMESPACE_END

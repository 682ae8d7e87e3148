/*
 * Brings shader lookup tables into device memory and binds table memory as textures that kernels
 * can sample. pvOnDevice loads a table's rows under a key made from content and layout, and
 * TransposeLUTForDevice writes the bytes when the loader calls back. BindLookupTexture asks the
 * device's asset cache for a bound texture first and turns to bBindTexture on a miss. What
 * bBindTexture does depends on GetAPI(): a nonzero value binds the given memory directly, while
 * zero copies it into an array first and skips the cache.
 */
#include "imaging/gpuengine/detail/VxLookupTextures.h"

#include <cstring>
#include <string>

#include "imaging/gpuengine/detail/VxTraceSite.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/grading/textures/detail/VxCUDAErrorReport.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "platform/cuda/CudaDriver.h"
#include "platform/kestrel/KgAssetCache.h"
#include "platform/kestrel/KgGlobals.h"
#include "platform/rasterloom/RlTranspose.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
namespace {

// The state is the filler on pvOnDevice's stack, so it is valid only while that LoadDeviceMemory
// call runs.
bool FillLookupRows(const void* state, void* destination, u64 bytes) {
    return TransposeLUTForDevice(*static_cast<const STransposeFiller*>(state), destination, bytes);
}

}  // namespace

// An entry takes 16 bytes, so a 3-D table of size 33 needs 16 * 35937 = 574992 bytes. The product
// is formed in 64 bits, and a result that does not fit 32 bits comes back as 0; for 3-D tables
// that starts at size 646.
u32 LUTByteSize(u32 size, bool is3D) {
    const u64 n = size;
    const u64 bytes = is3D ? 16 * n * n * n : 16 * n;
    return bytes > 0xFFFFFFFFu ? 0 : u32(bytes);
}

u32 LUTByteSize(const CVx3DLUT& table) { return LUTByteSize(table.GetSize(), table.Is3D()); }

// The byteSize serves only the cache entry and the trace line; the binding itself goes by rowBytes
// and the dimensions. A cache hit returns at once and leaves arrayTexture as it was.
bool BindLookupTexture(const KG::DeviceRef& device, const KG::DeviceRef& companion, const char* textureName, const char* moduleName,
                       const void* memory, const moxcore::utility::Guid& key, u32 byteSize, u32 rowBytes, u32 width, u32 height, u32 depth,
                       moxmediatypes::PixelFormat format, KG::TextureRef& texture, KG::TextureRef& arrayTexture) {
    texture.reset();
    if (!device) return false;
    const bool cached = device->GetAPI() != 0;
    if (cached) {
        u64 bytes = 0;
        if (std::shared_ptr<void> hit = device->GetAssetCache()->Find(key, bytes, kLookupAssetType)) {
            texture = std::static_pointer_cast<KG::Texture>(hit);
            return true;
        }
    }
    const bool ok =
        bBindTexture(device, companion, moduleName, textureName, memory, rowBytes, width, height, depth, format, texture, arrayTexture);
    // Only a successful binding is stored, so a failed one is tried again at the next call.
    if (ok && cached) {
        static CVxTraceSite trace("QUORAN", 8);
        if (trace.Enabled())
            trace.Trace("Inserting LookupTable Bound Texture to cache GUID " + key.ToHexString() + " size  " + std::to_string(byteSize) +
                        " Bytes\r\n");
        device->GetAssetCache()->Insert(key, texture, byteSize, moxcore::utility::Guid(), kLookupAssetType);
    }
    return ok;
}

bool bBindTexture(const KG::DeviceRef& device, const KG::DeviceRef& companion, const char* moduleName, const char* textureName,
                  const void* memory, u32 rowBytes, u32 width, u32 height, u32 depth, moxmediatypes::PixelFormat format,
                  KG::TextureRef& texture, KG::TextureRef& arrayTexture) {
    texture.reset();
    if (!device) return false;
    if (device->GetAPI() != 0)
        return bVxLoadAndBindKGTexture(texture, device, moduleName, textureName, memory, rowBytes, width, height, depth,
                                       cuda::CU_TR_ADDRESS_MODE_CLAMP, cuda::CU_TR_FILTER_MODE_LINEAR, format, true);
    arrayTexture.reset();
    // A 1-D table arrives with depth 0. The copy below needs at least one row and one slice, or it
    // would move nothing, while CreateTexture still gets the depth as passed.
    const u32 rows = height ? height : 1, slices = depth ? depth : 1;
    // The array is made in float BGRA, four samples of four bytes.
    if (device->CreateTexture(width, rows, depth, 4, 4, arrayTexture) < 0 || !arrayTexture) return false;
    const KG::DeviceRef& streamOwner = companion ? companion : device;
    cuda::CUDA_MEMCPY3D copy;
    copy.srcMemoryType = cuda::CU_MEMORYTYPE_DEVICE;
    copy.srcDevice = cuda::CUdeviceptr(reinterpret_cast<std::uintptr_t>(memory));
    copy.srcPitch = rowBytes;
    copy.srcHeight = height;
    copy.dstMemoryType = cuda::CU_MEMORYTYPE_ARRAY;
    copy.dstArray = reinterpret_cast<cuda::CUarray>(arrayTexture.get());
    copy.WidthInBytes = rowBytes;
    copy.Height = rows;
    copy.Depth = slices;
    // The copy is queued on this stream; the call does not wait for it to finish.
    const cuda::CUresult r = device->GetCUDADriver().cuMemcpy3DAsync(&copy, streamOwner->GetCUDAStream());
    if (r != cuda::CUDA_SUCCESS) {
        ReportCUDAError(r, "cuMemcpy3DAsync", "VxKGCompositingEngine", 1004, "Tintora::bBindTexture");
        arrayTexture.reset();
        return false;
    }
    if (!bVxLoadAndBindKGTexture(texture, device, moduleName, textureName, arrayTexture.get(), rowBytes, width, height, depth,
                                 cuda::CU_TR_ADDRESS_MODE_CLAMP, cuda::CU_TR_FILTER_MODE_LINEAR, format, true))
        return false;
    // Kernels read the array's texels.
    texture = arrayTexture;
    return true;
}

bool TransposeLUTForDevice(const STransposeFiller& filler, void* destination, u64 bytes) {
    const CVxShaderLookupTable* table = filler.table;
    if (!table || !table->GetRows() || !destination) return false;
    const u32 rows = table->GetRowCount();
    const u64 need = u64(rows) * CVxShaderLookupTable::kBytesPerRow;
    // A plain copy may ask for just the first part of the rows, but never for more than the table
    // has. The transposed layout is stricter and takes the exact size only.
    if (bytes > need) return false;
    if (!filler.transpose) {
        std::memcpy(destination, table->GetRows(), bytes);
        return true;
    }
    static CVxTraceSite trace("QUORAN", 8);
    if (trace.Enabled()) trace.Trace("Transposing LUT for device\r\n");
    if (bytes != need) return false;
    // Each destination line gathers one entry from every row, so its pitch is rows * 16 bytes: 48
    // for a table of three rows.
    return RL_Transpose(table->GetRows(), CVxShaderLookupTable::kBytesPerRow, destination, i64(rows) * 16, CVxShaderLookupTable::kEntries,
                        rows, 16);
}

moxcore::utility::Guid LookupTableDeviceKey(const CVxShaderLookupTable& table, bool transpose) {
    moxcore::utility::HashValueMixerState state;
    moxcore::utility::UpdateHashState(state, "hashForTranspose", 16);
    u8 key[16];
    table.GetContentKey().ToBytes(key);
    moxcore::utility::UpdateHashState(state, key, sizeof key);
    // The layout is part of the key because the same content has different bytes when transposed.
    // A single row is the same either way, so both requests share one key.
    const u8 flag = transpose && table.GetRowCount() > 1 ? 1 : 0;
    moxcore::utility::UpdateHashState(state, &flag, 1);
    return moxcore::utility::GetHashResult(state);
}

std::shared_ptr<void> pvOnDevice(const KG::DeviceRef& device, const CVxShaderLookupTable* table, bool transpose) {
    if (!device || !table || !table->GetRowCount() || !table->GetRows()) return {};
    // This must stay the same condition as the flag in LookupTableDeviceKey, or memory found under
    // a key could hold the other layout.
    const STransposeFiller filler{table, transpose && table->GetRowCount() > 1};
    const u64 bytes = u64(table->GetRowCount()) * CVxShaderLookupTable::kBytesPerRow;
    std::shared_ptr<void> memory;
    if (KG::LoadDeviceMemory(device, {&FillLookupRows, &filler}, memory, bytes, kLookupAssetType, LookupTableDeviceKey(*table, transpose),
                             {}) < 0)
        return {};
    return memory;
}

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// LUTs and shader lookup tables as device textures: their device copies in
// the device's asset cache (a lookup table optionally transposed, so that
// the device sees 1024 rows of one entry per table row), and the binding of
// LUT memory as a named texture of a kernel module, cached on every API
// kind but CUDA.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/mediatypes/MoxMediaTypes.h"
#include "platform/moxcore/MoxUtility.h"

VX_NAMESPACE_BEGIN

class CVxShaderLookupTable;

namespace Tintora {

// The asset type of LUT memory and bound LUT textures.
inline constexpr u32 kLookupAssetType = 2;
// What the callers pass for every LUT and lookup-table texture.
inline constexpr moxmediatypes::PixelFormat kLookupTextureFormat = moxmediatypes::kPixelFormat_DeviceFloatA;

// 16 bytes an entry: 16 n for a 1D table, 16 n^3 for a cube; 0 for sizes
// past 4 GiB - 1, which the 32-bit byte sizes of the bindings cannot carry.
u32 LUTByteSize(u32 size, bool is3D);
u32 LUTByteSize(const CVx3DLUT& table);

// A texture from the device's asset cache under key (not on CUDA, which
// binds at every call), else bound with bBindTexture and then cached.
// texture is emptied first; the caller keeps texture and arrayTexture until
// its launch has returned. Nothing is cached on failure.
bool BindLookupTexture(const KG::DeviceRef& device, const KG::DeviceRef& companion, const char* textureName, const char* moduleName,
                       const void* memory, const moxcore::utility::Guid& key, u32 byteSize, u32 rowBytes, u32 width, u32 height, u32 depth,
                       moxmediatypes::PixelFormat format, KG::TextureRef& texture, KG::TextureRef& arrayTexture);

// On CUDA the memory is first copied into an array of its own (held by
// arrayTexture) and the array bound; elsewhere the memory is bound as it is.
bool bBindTexture(const KG::DeviceRef& device, const KG::DeviceRef& companion, const char* moduleName, const char* textureName,
                  const void* memory, u32 rowBytes, u32 width, u32 height, u32 depth, moxmediatypes::PixelFormat format,
                  KG::TextureRef& texture, KG::TextureRef& arrayTexture);

// The filler of a lookup table's device copy.
struct STransposeFiller {
    const CVxShaderLookupTable* table = nullptr;
    bool transpose = false;
};
// Copies the rows (bytes of them), or transposes them: entry e of row r
// lands at e * rows * 16 + r * 16. False when the transposition fails.
bool TransposeLUTForDevice(const STransposeFiller& filler, void* destination, u64 bytes);

// The key of a table's device copy: a hash of "hashForTranspose", the
// table's content key and whether it is transposed (never for one row).
moxcore::utility::Guid LookupTableDeviceKey(const CVxShaderLookupTable& table, bool transpose);

// The table's rows in device memory (transposed when asked and the table
// has more than one row), from the asset cache or filled once; empty for a
// null or empty table and on failure (a failed fill caches nothing).
std::shared_ptr<void> pvOnDevice(const KG::DeviceRef& device, const CVxShaderLookupTable* table, bool transpose);

}  // namespace Tintora

VX_NAMESPACE_END

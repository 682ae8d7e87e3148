#pragma once
// Tintora::CVxKGTexture: a LUT as a device texture of the host GPU library,
// with the content keys its device copies are cached under; and the binding
// of raw device memory as a named texture of a kernel module on every API
// kind of device.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/objects/VxSharedObject.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "platform/cuda/CudaDriver.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/mediatypes/MoxMediaTypes.h"
#include "platform/moxcore/MoxUtility.h"

VX_NAMESPACE_BEGIN

/// Bytes per pixel of a host pixel format; 0 for a format without a byte
/// size. No state, any thread.
VX_API u32 PixelFormatBytesPerPixel(moxmediatypes::PixelFormat format);

/// The host pixel format as its 64-bit value: the property word above the
/// code.
inline u64 PixelFormatValue(moxmediatypes::PixelFormat format) { return (u64(format.properties) << 32) | format.code; }

namespace Tintora {

/// A shared LUT texture of the device engine (count starts at 1; release
/// with Release). Loaded by name and entered in the index like
/// CVxCPUTexture, or made from a copy of a table. With a device, a 1D table
/// longer than the device's 1-D texture limit is resampled to the limit.
/// The two device records belong to the engine that holds the texture.
/// Used on the thread that drives its engine.
class VX_API CVxKGTexture : public CVx3DLUT, public CVxSharedObject {
public:
    struct SDeviceRecord {
        std::shared_ptr<void> memory;
        moxcore::utility::Guid id;
        u64 word = 0;
        std::shared_ptr<void> second;
    };

    CVxKGTexture(CVxIndex<CVxKGTexture>* index, const CVxString& name, u32 target, const KG::DeviceRef& device);
    CVxKGTexture(const CVx3DLUT& table, const KG::DeviceRef& device);
    ~CVxKGTexture() override;

    const CVxString& GetName() const { return m_Name; }
    u32 GetTarget() const { return m_uTarget; }
    CVxIndex<CVxKGTexture>* GetIndex() const { return m_pIndex; }
    bool IsRegistered() const { return m_bRegistered; }
    CVxString GetRegistryKey() const;
    SDeviceRecord& GetDeviceRecord(bool subTable) { return subTable ? m_SubRecord : m_Record; }

    // A hash of "TintoraTexture", the name (registered textures) or the
    // table's content hash, then "SubLUT" and "Bound" when asked.
    moxcore::utility::Guid GetCacheKey(bool subTable, bool bound) const;
    // The table's (or sub-table's) entries in device memory, 16 bytes each,
    // from the device's asset cache or uploaded once and cached; empty
    // without a device, without such a table, or on failure.
    std::shared_ptr<void> pvOnDevice(const KG::DeviceRef& device, bool subTable) const;

private:
    void FitDevice(const KG::DeviceRef& device);

    CVxString m_Name;
    u32 m_uTarget = 0;
    CVxIndex<CVxKGTexture>* m_pIndex = nullptr;
    bool m_bRegistered = false;
    SDeviceRecord m_Record, m_SubRecord;
};

/// Binds device memory (or, with isArray, a CUDA array) of width x height
/// (x depth; 0 for 2-D) texels, rows pitch bytes apart (0: bytes per pixel
/// x width), as the texture textureName of module on the device: CUDA
/// texture reference (API 0), OpenCL image (API 1) or the host library's
/// binding (APIs 2-4). texture is reset, then filled on success. False for
/// other API kinds and on every failure; CUDA failures are logged, traced
/// ("KG.CUDAError") and reported as assertions where the host asks for them.
/// Sizes are checked in 64 bits; nothing is read outside the memory.
VX_API bool bVxLoadAndBindKGTexture(KG::TextureRef& texture, const KG::DeviceRef& device, const char* module, const char* textureName,
                                    const void* data, u32 pitch, u32 width, u32 height, u32 depth, cuda::CUaddress_mode addressMode,
                                    cuda::CUfilter_mode filterMode, moxmediatypes::PixelFormat format, bool isArray);

}  // namespace Tintora

VX_NAMESPACE_END

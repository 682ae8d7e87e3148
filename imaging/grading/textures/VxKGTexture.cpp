/*
 * Turns a LUT into a texture of the device engine and puts its entries into device memory on
 * request. Both constructors fill the table first and then let FitDevice shorten a 1D table that
 * is too long for the device. A texture loaded by name also lives in the caller's index until its
 * destructor takes it out. pvOnDevice uploads the table or its sub-table through the asset cache,
 * using GetCacheKey to find copies made earlier.
 */
#include "imaging/grading/textures/VxKGTexture.h"

#include <cstring>

#include "imaging/grading/textures/detail/VxTextureLoad.h"
#include "platform/kestrel/KgGlobals.h"

VX_NAMESPACE_BEGIN

u32 PixelFormatBytesPerPixel(moxmediatypes::PixelFormat format) { return moxmediatypes::LookupProperties(format).bytesPerPixel; }

namespace Tintora {
namespace {

// Device copies of LUT entries in the asset cache.
constexpr u32 kLUTAssetType = 2;

// Copies as many bytes as it is asked for without a check, so the size passed along with this
// filler must not exceed the table's.
bool CopyEntries(const void* state, void* destination, u64 bytes) {
    std::memcpy(destination, static_cast<const CVx3DLUT*>(state)->GetData(), bytes);
    return true;
}

}  // namespace

CVxKGTexture::CVxKGTexture(CVxIndex<CVxKGTexture>* index, const CVxString& name, u32 target, const KG::DeviceRef& device)
    : m_Name(name), m_uTarget(target), m_pIndex(index) {
    m_uTarget = LoadTextureTable(*this, name, target);
    // Must follow the load: the key's suffix comes from the target the load settled on, not the
    // one asked for.
    if (m_pIndex) m_pIndex->Set(GetRegistryKey(), this);
    m_bRegistered = true;
    m_Record.id = moxcore::utility::Guid::Generate();
    m_SubRecord.id = moxcore::utility::Guid::Generate();
    FitDevice(device);
}

// This form never registers, so the destructor leaves the index alone and the cache key comes from
// the content. Only the copy is resampled.
CVxKGTexture::CVxKGTexture(const CVx3DLUT& table, const KG::DeviceRef& device) : CVx3DLUT(table), m_uTarget(TextureTargetOf(table)) {
    SetTitle(table.GetTitle());
    m_Record.id = moxcore::utility::Guid::Generate();
    m_SubRecord.id = moxcore::utility::Guid::Generate();
    FitDevice(device);
}

CVxKGTexture::~CVxKGTexture() {
    if (m_bRegistered && m_pIndex) {
        const CVxString key = GetRegistryKey();
        // The entry may by now name a newer texture with the same key, which has to stay.
        if (m_pIndex->Find(key) == this) m_pIndex->Remove(key);
    }
}

void CVxKGTexture::FitDevice(const KG::DeviceRef& device) {
    if (!device || IsEmpty() || Is3D()) return;
    const u32 limit = device->GetMax1DTextureWidth();
    // With a limit of 16384, a table of 65536 entries is resampled to 16384 and one of 16384 is
    // kept. A limit below 2 is ignored.
    if (limit < 2 || GetSize() <= limit) return;
    // Own copies: SetDomain writes the arrays these point at.
    f32 min[4], max[4];
    std::memcpy(min, GetDomainMin(), sizeof min);
    std::memcpy(max, GetDomainMax(), sizeof max);
    if (Resample(limit)) SetDomain(min, max);
}

CVxString CVxKGTexture::GetRegistryKey() const {
    CVxString key(m_Name);
    key += TextureTargetSuffix(m_uTarget);
    return key;
}

moxcore::utility::Guid CVxKGTexture::GetCacheKey(bool subTable, bool bound) const {
    moxcore::utility::HashValueMixerState state;
    moxcore::utility::UpdateHashState(state, "TintoraTexture", 14);
    if (m_bRegistered) {
        moxcore::utility::UpdateHashState(state, m_Name.GetText(), m_Name.GetLength());
    } else {
        u8 bytes[16] = {};
        if (const u8* hash = GetContentHash()) moxcore::utility::Guid::FromBytes(hash).ToBytes(bytes);
        moxcore::utility::UpdateHashState(state, bytes, sizeof bytes);
    }
    // The lengths 7 and 6 take in the terminating zero, while the 14 above does not; changing any
    // of them changes the keys.
    if (subTable) moxcore::utility::UpdateHashState(state, "SubLUT", 7);
    if (bound) moxcore::utility::UpdateHashState(state, "Bound", 6);
    return moxcore::utility::GetHashResult(state);
}

std::shared_ptr<void> CVxKGTexture::pvOnDevice(const KG::DeviceRef& device, bool subTable) const {
    const CVx3DLUT* source = subTable ? GetSubTable() : this;
    if (!device || !source || source->IsEmpty() || !source->GetData()) return {};
    std::shared_ptr<void> memory;
    const KG::DeviceMemoryFiller filler{&CopyEntries, source};
    if (KG::LoadDeviceMemory(device, filler, memory, source->GetByteSize(), kLUTAssetType, GetCacheKey(subTable, false), {}) < 0) return {};
    return memory;
}

}  // namespace Tintora

VX_NAMESPACE_END

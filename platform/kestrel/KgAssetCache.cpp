/*
 * Maps a GUID and asset type to a shared device buffer under one mutex. Find and Insert first pass
 * through the core's Call, and a negative status turns them into a miss or a no-op.
 */
#include "platform/kestrel/KgAssetCache.h"

#include "platform/kestrel/detail/KgDeviceCore.h"

namespace KG {

std::shared_ptr<void> AssetCache::Find(const moxcore::utility::Guid& key, std::uint64_t& bytes, std::uint32_t assetType) {
    if (m_pCore->Call(Op::AssetFind) < 0) return nullptr;
    std::lock_guard<std::mutex> lk(m_Mutex);
    auto it = m_Entries.find({key, assetType});
    if (it == m_Entries.end()) return nullptr;
    bytes = it->second.bytes;
    // The caller gets shared ownership, so the buffer survives a later Clear or replacement.
    return it->second.buffer;
}

void AssetCache::Insert(const moxcore::utility::Guid& key, const std::shared_ptr<void>& buffer, std::uint64_t bytes,
                        const moxcore::utility::Guid& second, std::uint32_t assetType) {
    // Null buffers are never stored, so an empty result from Find always means no hit.
    if (m_pCore->Call(Op::AssetInsert) < 0 || !buffer) return;
    std::lock_guard<std::mutex> lk(m_Mutex);
    m_Entries[{key, assetType}] = {buffer, bytes, second};
}

std::uint32_t AssetCache::GetEntryCount() const {
    std::lock_guard<std::mutex> lk(m_Mutex);
    return std::uint32_t(m_Entries.size());
}

void AssetCache::Clear() {
    // Declared outside the locked block so that buffers are destroyed after the mutex is released;
    // a buffer's deleter may then use this cache without deadlock.
    decltype(m_Entries) old;
    {
        std::lock_guard<std::mutex> lk(m_Mutex);
        old.swap(m_Entries);
    }
}

std::shared_ptr<AssetCache> GetDeviceAssetCache(const DeviceRef& device) { return device ? device->GetAssetCache() : nullptr; }

}  // namespace KG

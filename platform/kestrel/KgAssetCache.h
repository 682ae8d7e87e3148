#pragma once
// The device's asset cache: shared device buffers by (GUID, asset type),
// each with its size and a second GUID.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/kestrel/KgDevice.h"
#include "platform/moxcore/MoxUtility.h"

namespace KG {

class AssetCache {
public:
    // The buffer, or empty; bytes is set on a hit only.
    std::shared_ptr<void> Find(const moxcore::utility::Guid& key, std::uint64_t& bytes, std::uint32_t assetType);
    // Replaces an entry of the same key and type.
    void Insert(const moxcore::utility::Guid& key, const std::shared_ptr<void>& buffer, std::uint64_t bytes,
                const moxcore::utility::Guid& second, std::uint32_t assetType);
    std::uint32_t GetEntryCount() const;
    void Clear();

    explicit AssetCache(std::shared_ptr<detail::DeviceCore> core) : m_pCore(std::move(core)) {}

private:
    struct SEntry {
        std::shared_ptr<void> buffer;
        std::uint64_t bytes = 0;
        moxcore::utility::Guid second;
    };
    std::shared_ptr<detail::DeviceCore> m_pCore;
    mutable std::mutex m_Mutex;
    std::map<std::pair<moxcore::utility::Guid, std::uint32_t>, SEntry> m_Entries;
};

// The device's cache (one per device); null for a null device.
std::shared_ptr<AssetCache> GetDeviceAssetCache(const DeviceRef& device);

}  // namespace KG

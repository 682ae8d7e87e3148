/*
 * Puts a pass's uniform block or its colour conversion parameters into device memory and gives
 * back an owning pointer. A uniform block becomes a content key, taken from a small memo or else
 * from the full hash, and that key is looked up in the device's asset cache so that equal blocks
 * can share a buffer. On a miss the data goes through host staging memory and is cached after the
 * copy. Colour parameters are copied through a module global instead, whose address is kept per
 * device slot and module.
 */
#include "imaging/gpuengine/detail/VxDeviceUpload.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/gpuengine/detail/VxTraceSite.h"
#include "imaging/masks/device/KGHostBuffer.h"
#include "platform/kestrel/KgAssetCache.h"
#include "platform/kestrel/KgGlobals.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/moxcore/MoxThreads.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
namespace {

// Past this a block cannot be a pass's uniforms; the size stays far from
// overflow.
constexpr u64 kMaxUniformCount = u64(1) << 32;

// An address is good only for the context it was loaded in, so UploadColorParams compares
// contextID before using it.
struct SColorGlobal {
    u64 contextID = 0;
    u64 address = 0;
};

// Keyed by slot and module: one module's global is no other module's.
std::mutex g_colorGlobalMutex;
// Callers hold g_colorGlobalMutex while they use the returned reference. The table is built on the
// first call, whatever the order of static initialisation.
std::map<std::pair<u32, std::string>, SColorGlobal>& ColorGlobals() {
    static std::map<std::pair<u32, std::string>, SColorGlobal> table;
    return table;
}

void ReportColorCopyFailure(const char* module, i32 result, const std::string& vendor) {
    static CVxTraceSite structured("moxcore.StructuredLogging", 3), quoran("QUORAN", 7);
    const char* text = "Error: CopyColorParams API failed";
    if (moxcore::logging::LoggingIsEnabled()) {
        moxcore::logging::LogMessage m;
        m.level = 3;
        m.category = "moxcore.StructuredLogging";
        m.message = text;
        m.fields = {{"result", moxcore::serialization::GetJSONUTF8String(i64(result))},
                    {"vendor", moxcore::serialization::GetJSONUTF8String(vendor)}};
        m.file = "VxKGCompositingEngine";
        m.line = 903;
        m.function = "Tintora::UploadColorParams";
        m.stack = moxcore::debug::GenerateStackTrace(10);
        m.timeMicroseconds =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        m.threadID = moxcore::threads::GetCurrentThreadID();
        moxcore::logging::Log(m);
    }
    if (structured.Enabled())
        structured.Trace(std::string(text) + ", result: " + moxcore::serialization::GetJSONUTF8String(i64(result)) +
                         ", vendor: " + moxcore::serialization::GetJSONUTF8String(vendor) + "\r\n");
    if (quoran.Enabled())
        quoran.Trace("CopyColorParams API in " + std::string(module ? module : "") + " failed with result " + std::to_string(result) +
                     " for vendor " + vendor + "\r\n");
}

// Keys of recently seen blocks by their exact bytes: the content hash of a
// block is the same every time, and finding it here is far cheaper than
// hashing the block again. Direct-mapped by a fast hash of the words.
class CUniformKeyMemo {
public:
    bool Find(const f32* data, u64 count, u64 fast, moxcore::utility::Guid& key) {
        std::lock_guard<std::mutex> lk(m_Mutex);
        const SEntry& e = m_Entries[fast % kEntries];
        // The count is compared first, so memcmp runs only when the stored vector holds exactly
        // count * 4 floats, which is count * 16 bytes. The byte compare decides: two blocks with
        // the same fast hash still do not get each other's key.
        if (e.count != count || e.fast != fast || std::memcmp(e.values.data(), data, std::size_t(count * 16)) != 0) return false;
        key = e.key;
        return true;
    }
    void Remember(const f32* data, u64 count, u64 fast, const moxcore::utility::Guid& key) {
        if (count > kLargestRemembered) return;
        std::lock_guard<std::mutex> lk(m_Mutex);
        // A newer block overwrites the entry: hashes 5 and 261 both land in entry 5, so the older
        // block misses next time and is hashed in full again.
        SEntry& e = m_Entries[fast % kEntries];
        e.count = count;
        e.fast = fast;
        e.values.assign(data, data + count * 4);
        e.key = key;
    }
    static u64 FastHash(const f32* data, u64 count) {
        u64 h = count * 0x9E3779B97F4A7C15ull;
        const u8* p = reinterpret_cast<const u8*>(data);
        // One unit of count is four floats, or two 64-bit words: count 2 gives four rounds over 32
        // bytes. Bits are hashed, not values, so 0.0 and -0.0 differ, as they do in Find's memcmp.
        for (u64 i = 0; i < count * 2; ++i) {
            u64 w;
            std::memcpy(&w, p + i * 8, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 29;
        }
        return h;
    }

private:
    static constexpr u32 kEntries = 256;
    // Bounds the memo's memory: 64 units are 1024 bytes, so 256 entries hold at most 256 KiB of
    // values.
    static constexpr u64 kLargestRemembered = 64;
    struct SEntry {
        u64 count = 0;
        u64 fast = 0;
        std::vector<f32> values;
        moxcore::utility::Guid key;
    };
    std::mutex m_Mutex;
    SEntry m_Entries[kEntries];
};

CUniformKeyMemo& KeyMemo() {
    static CUniformKeyMemo memo;
    return memo;
}

}  // namespace

moxcore::utility::Guid UniformCacheKey(const f32* data, u64 count) {
    moxcore::utility::HashValueMixerState state;
    moxcore::utility::UpdateHashState(state, "TintoraParameters", 17);
    moxcore::utility::UpdateHashState(state, &count, 8);
    if (data && count) moxcore::utility::UpdateHashState(state, data, std::size_t(count * 16));
    return moxcore::utility::GetHashResult(state);
}

std::shared_ptr<void> UploadShaderParameters(const std::shared_ptr<KG::Device>& device, const f32* data, u64 count) {
    // The count is checked before it is multiplied by 16: at the limit of 2^32 the size is 2^36
    // bytes, well within u64.
    if (!device || !data || count == 0 || count > kMaxUniformCount || DeviceSlot(*device) == kNoDeviceSlot) return nullptr;
    const u64 size = 16 * count;
    const u64 fast = CUniformKeyMemo::FastHash(data, count);
    moxcore::utility::Guid key;
    // The key depends on content alone, so one memo serves every device; the asset cache below is
    // the per-device part.
    if (!KeyMemo().Find(data, count, fast, key)) {
        key = UniformCacheKey(data, count);
        KeyMemo().Remember(data, count, fast, key);
    }
    const auto cache = KG::GetDeviceAssetCache(device);
    u64 cachedSize = 0;
    if (auto hit = cache->Find(key, cachedSize, kUniformAssetType)) return hit;

    SKGHostBuffer staging(device, size, true);
    std::shared_ptr<KG::MemoryAllocator> allocator = device->GetDeviceMemoryAllocator();
    void* memory = allocator->Allocate(size, 0, 0);
    std::shared_ptr<void> buffer;
    // The deleter captures the allocator's shared_ptr, so the allocator outlives the buffer
    // however long the cache or a caller keeps it.
    if (memory) buffer = std::shared_ptr<void>(memory, [allocator](void* p) { allocator->Free(p, nullptr); });
    staging.Map();
    void* host = staging.m_pMapped;
    if (!host || !buffer) return nullptr;
    std::memcpy(host, data, size);
    if (staging.Unmap() < 0) return nullptr;
    KG::EventRef done;
    if (device->GetQueue()->CopyHostToDevice(staging.GetHostAddress(), reinterpret_cast<KG::DeviceAddress>(memory), size, &done, true) < 0)
        return nullptr;
    // The queue ran the copy; the staging memory goes back after its event.
    staging.Synchronize(done);

    static CVxTraceSite trace("QUORAN", 10);
    if (trace.Enabled())
        trace.Trace("Inserting parameters to AssetCache " + key.ToHexString() + " size " + std::to_string(size) + " bytes\r\n");
    // Inserted only after the copy and the wait, so a failed upload leaves no entry for a later
    // Find to return.
    cache->Insert(key, buffer, size, moxcore::utility::Guid(), kUniformAssetType);
    return buffer;
}

i32 UploadColorParams(const char* module, std::shared_ptr<KG::Device> device, const moxcore::utility::Guid& key,
                      std::shared_ptr<KG::ColorConvertParams> params, std::shared_ptr<void>& buffer) {
    buffer.reset();
    if (!device) return kNotLaunched;
    const u32 slot = DeviceSlot(*device);
    if (slot == kNoDeviceSlot) return kNotLaunched;
    u64 address = 0;
    {
        std::lock_guard<std::mutex> lk(g_colorGlobalMutex);
        SColorGlobal& g = ColorGlobals()[{slot, module ? module : ""}];
        const u64 context = device->GetContextID();
        // When the slot has another context than last time, the stored address belongs to the old
        // one and is loaded again. The lock covers both check and load, so two threads cannot
        // update the entry at once; the copy below runs outside it.
        if (g.contextID != context) {
            g.contextID = context;
            g.address = KG::LoadGlobal(device, module, "inColorConvertParams");
        }
        address = g.address;
    }
    const i32 result = KG::CopyColorParams(device, address, params.get(), key, buffer);
    if (result < 0) ReportColorCopyFailure(module, result, GPUVendorName(device->GetVendor()));
    return result;
}

}  // namespace Tintora

VX_NAMESPACE_END

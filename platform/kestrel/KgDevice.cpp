/*
 * Simulates a compute device in ordinary host memory, with hooks for faults, held events and guard
 * pages. A Device creates one DeviceCore and shares it with its queue, allocators, mapper and
 * asset cache; the core owns the allocation table that validates addresses. Operations first go
 * through the core's Call, and a negative status ends them, except in Free. Copies finish before
 * they return, so events do not order data; they mainly delay frees until Complete runs the
 * deferred actions.
 */
#include "platform/kestrel/KgDevice.h"

#include <sys/mman.h>
#include <unistd.h>

#include "platform/kestrel/KgAssetCache.h"
#include "platform/kestrel/detail/KgDeviceCore.h"

namespace KG {

Event::~Event() = default;

void Event::Complete() {
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard<std::mutex> lk(m_Mutex);
        // The flag and the list change under one lock, so WhenComplete either queues its action
        // before the swap or sees the flag and runs it itself; none is lost or run twice.
        m_bComplete.store(true, std::memory_order_release);
        actions.swap(m_Deferred);
    }
    // Run outside the lock so that an action may call back into this event. A second Complete
    // finds the list empty.
    for (auto& a : actions) a();
}

void Event::WhenComplete(std::function<void()> action) {
    {
        std::lock_guard<std::mutex> lk(m_Mutex);
        if (!m_bComplete.load(std::memory_order_acquire)) {
            m_Deferred.push_back(std::move(action));
            return;
        }
    }
    // Already complete: the action runs at once on the caller's thread.
    action();
}

namespace detail {

// No allocation past this size: a hostile size gives no memory instead of
// an attempt the system would refuse late.
constexpr std::uint64_t kMaxAllocation = 1ull << 36;

DeviceCore::DeviceCore() = default;

DeviceCore::~DeviceCore() {
    // Held events complete now: their deferred frees run.
    std::vector<EventRef> pending;
    {
        std::lock_guard<std::mutex> lk(eventMutex);
        pending.swap(held);
    }
    // Frees deferred by MemoryAllocator::Free hold a weak reference to this core, which can no
    // longer be locked during destruction. They do nothing here, and the loop below returns their
    // memory.
    for (auto& e : pending) e->Complete();
    for (auto& [base, a] : allocations) {
        if (a.mapping)
            munmap(a.mapping, a.mappingBytes);
        else
            std::free(reinterpret_cast<void*>(base));
    }
}

Status DeviceCore::FaultOf(Op op) {
    std::lock_guard<std::mutex> lk(faultMutex);
    SFault& f = faults[std::size_t(op)];
    if (f.countdown == 0) return kSuccess;
    // Counts down to the chosen call: with a countdown of 3, two calls succeed, the third returns
    // the status, and the fault is then spent.
    if (--f.countdown) return kSuccess;
    // A fault set with status 0 still has to fail, so it gets a default error.
    return f.status ? f.status : kErrorInvalidValue;
}

void* DeviceCore::Allocate(std::uint64_t bytes, bool host) {
    // Checked before any rounding, which also keeps the size arithmetic below from overflowing.
    if (bytes > kMaxAllocation) return nullptr;
    // A zero-byte request takes one byte, so it has an address of its own that Find can locate.
    const std::uint64_t size = bytes ? bytes : 1;
    SAllocation a;
    a.bytes = size;
    a.host = host;
    std::uint8_t* p = nullptr;
    if (guardPages.load(std::memory_order_relaxed)) {
        const std::uint64_t page = std::uint64_t(sysconf(_SC_PAGESIZE));
        // Whole pages for the data, followed by one inaccessible page. With 4096-byte pages, 5000
        // bytes need a body of 8192; the block would start at offset 3192, which is aligned down
        // to 3184 and ends 8 bytes before the guard.
        const std::uint64_t body = (size + page - 1) / page * page;
        void* m = mmap(nullptr, body + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return nullptr;
        std::uint8_t* start = static_cast<std::uint8_t*>(m);
        if (mprotect(start + body, page, PROT_NONE) != 0) {
            munmap(m, body + page);
            return nullptr;
        }
        // The end as close to the guard as a 16-byte aligned start allows.
        p = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(start + body - size)) & ~std::uintptr_t(15));
        // The returned pointer is usually not the start of the mapping, so munmap needs the
        // original address. A null mapping marks memory that came from aligned_alloc.
        a.mapping = m;
        a.mappingBytes = body + page;
    } else {
        // aligned_alloc wants a multiple of the alignment, so 100 bytes become 128. The table
        // keeps the requested 100, and Find rejects the padding.
        p = static_cast<std::uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64));
        if (!p) return nullptr;
    }
    std::lock_guard<std::mutex> lk(memoryMutex);
    allocations.emplace(reinterpret_cast<std::uintptr_t>(p), a);
    return p;
}

void DeviceCore::Free(void* handle) {
    SAllocation a;
    {
        std::lock_guard<std::mutex> lk(memoryMutex);
        auto it = allocations.find(reinterpret_cast<std::uintptr_t>(handle));
        // Only the exact start of a live allocation is freed; interior, unknown and already freed
        // addresses are ignored.
        if (it == allocations.end()) return;
        a = it->second;
        // Removing the entry under the lock means that of two concurrent frees just one releases
        // the memory.
        allocations.erase(it);
    }
    if (a.mapping)
        munmap(a.mapping, a.mappingBytes);
    else
        std::free(handle);
}

SRange DeviceCore::Find(std::uintptr_t address, std::uint64_t bytes) const {
    SRange r;
    std::lock_guard<std::mutex> lk(memoryMutex);
    // The first base above the address; the entry before it is the only allocation that could
    // contain the address.
    auto it = allocations.upper_bound(address);
    if (it == allocations.begin()) return r;
    --it;
    const std::uint64_t offset = address - it->first;
    // Subtracting instead of adding offset and bytes avoids overflow. In a 100-byte block, offset
    // 40 admits 60 bytes but not 61, and offset 100 is outside even for zero bytes.
    if (offset >= it->second.bytes || bytes > it->second.bytes - offset) return r;
    r.data = reinterpret_cast<std::uint8_t*>(address);
    // Reports what is left up to the end of the allocation, not the size asked for; the queue's
    // copies look up with 0 bytes and compare against this.
    r.bytes = it->second.bytes - offset;
    r.writeProtected = it->second.writeProtected;
    return r;
}

void DeviceCore::RecordProtection(Op op, DeviceAddress address) {
    std::lock_guard<std::mutex> lk(memoryMutex);
    protections.push_back({op, address});
}

EventRef DeviceCore::NewEvent() {
    auto e = std::make_shared<Event>();
    if (holdEvents.load(std::memory_order_relaxed)) {
        // Cleared before the event enters the held list, as otherwise a concurrent release could
        // complete it and this store would make it pending again.
        e->m_bComplete.store(false, std::memory_order_release);
        std::lock_guard<std::mutex> lk(eventMutex);
        held.push_back(e);
    }
    return e;
}

void DeviceCore::AddTexture(const TextureRef& texture) {
    std::lock_guard<std::mutex> lk(textureMutex);
    texture->id = nextTextureID++;
    // The table does not own the texture: FindTexture has to lock the entry and returns null once
    // the texture is gone.
    textures[texture->id] = texture;
}

TextureRef DeviceCore::FindTexture(std::uint64_t id) {
    std::lock_guard<std::mutex> lk(textureMutex);
    auto it = textures.find(id);
    return it == textures.end() ? nullptr : it->second.lock();
}

}  // namespace detail

void* MemoryAllocator::Allocate(std::uint64_t bytes, std::uint32_t, std::uint32_t) {
    if (m_pCore->Call(m_bHost ? Op::AllocateHost : Op::AllocateDevice) < 0) return nullptr;
    return m_pCore->Allocate(bytes, m_bHost);
}

void MemoryAllocator::Free(void* handle, const EventRef& event) {
    // The status is ignored, so an injected fault cannot keep memory from being freed.
    m_pCore->Call(m_bHost ? Op::FreeHost : Op::FreeDevice);
    if (!handle) return;
    if (event) {
        // The memory outlives the buffer object until its last work is done.
        std::weak_ptr<detail::DeviceCore> core = m_pCore;
        // The core may itself hold this event, so a strong reference here would form a cycle and
        // keep both alive. If the core is already gone, its destructor has returned the memory.
        event->WhenComplete([core, handle] {
            if (auto c = core.lock()) c->Free(handle);
        });
        return;
    }
    m_pCore->Free(handle);
}

void* Mapper::Map(void* handle, std::uint64_t bytes, EventRef* event, bool) {
    // Cleared first, so every failure leaves the caller with an empty event.
    if (event) event->reset();
    if (m_pCore->Call(Op::Map) < 0) return nullptr;
    const auto r = m_pCore->Find(reinterpret_cast<std::uintptr_t>(handle), bytes);
    // Only a whole allocation maps.
    if (!r.data || r.data != handle) return nullptr;
    if (event) *event = m_pCore->NewEvent();
    // Device memory is host memory here, so the mapped address is the handle itself; Unmap checks
    // that it gets the same pair back.
    return handle;
}

Status Mapper::Unmap(void* handle, void* host, EventRef* event, bool) {
    if (event) event->reset();
    if (const Status s = m_pCore->Call(Op::Unmap); s < 0) return s;
    if (!handle || host != handle || !m_pCore->Find(reinterpret_cast<std::uintptr_t>(handle), 0).data) return kErrorInvalidMemory;
    if (event) *event = m_pCore->NewEvent();
    return kSuccess;
}

Status Queue::CopyHostToDevice(const void* source, DeviceAddress destination, std::uint64_t bytes, EventRef* event, bool) {
    if (event) event->reset();
    if (const Status s = m_pCore->Call(Op::CopyHostToDevice); s < 0) return s;
    if (!source || !destination) return kErrorInvalidValue;
    const auto dst = m_pCore->Find(destination, bytes);
    if (!dst.data) return kErrorInvalidMemory;
    // A source that is this device's memory must hold the bytes too.
    const auto src = m_pCore->Find(reinterpret_cast<std::uintptr_t>(source), 0);
    if (src.data && src.bytes < bytes) return kErrorInvalidMemory;
    // Tested after the range checks, so a protection record stands for a copy that was otherwise
    // valid.
    if (dst.writeProtected) {
        m_pCore->RecordProtection(Op::CopyHostToDevice, destination);
        return kErrorWriteProtected;
    }
    // The two ranges may overlap within one allocation, which memcpy would not allow.
    if (bytes) std::memmove(dst.data, source, bytes);
    if (event) *event = m_pCore->NewEvent();
    return kSuccess;
}

Status Queue::CopyDeviceToHost(DeviceAddress source, void* destination, std::uint64_t bytes, EventRef* event, bool) {
    if (event) event->reset();
    if (const Status s = m_pCore->Call(Op::CopyDeviceToHost); s < 0) return s;
    if (!source || !destination) return kErrorInvalidValue;
    const auto src = m_pCore->Find(source, bytes);
    if (!src.data) return kErrorInvalidMemory;
    // Looked up with 0 bytes merely to learn whether the destination belongs to this device; plain
    // host memory is not found and its size goes unchecked.
    const auto dst = m_pCore->Find(reinterpret_cast<std::uintptr_t>(destination), 0);
    if (dst.data && dst.bytes < bytes) return kErrorInvalidMemory;
    if (dst.data && dst.writeProtected) {
        m_pCore->RecordProtection(Op::CopyDeviceToHost, reinterpret_cast<std::uintptr_t>(destination));
        return kErrorWriteProtected;
    }
    if (bytes) std::memmove(destination, src.data, bytes);
    if (event) *event = m_pCore->NewEvent();
    return kSuccess;
}

Status Queue::RecordEvent(EventRef& event) {
    event.reset();
    if (const Status s = m_pCore->Call(Op::RecordEvent); s < 0) return s;
    event = m_pCore->NewEvent();
    return kSuccess;
}

// Each helper shares ownership of the core, so a queue or allocator kept by a caller still has a
// valid core after the Device is destroyed.
Device::Device() : m_pCore(std::make_shared<detail::DeviceCore>()) {
    m_pQueue.reset(new Queue(m_pCore));
    m_pDeviceAllocator.reset(new MemoryAllocator(m_pCore, false));
    m_pHostAllocator.reset(new MemoryAllocator(m_pCore, true));
    m_pMapper.reset(new Mapper(m_pCore));
    m_pAssetCache = std::make_shared<AssetCache>(m_pCore);
}

// The cache is shared and may outlive the device in a caller's hands, so it is emptied explicitly.
Device::~Device() {
    // Cached buffers go back with the device.
    m_pAssetCache->Clear();
}

std::int32_t Device::GetAPI() const { return m_pCore->api.load(std::memory_order_relaxed); }
std::uint32_t Device::GetIndex() const { return m_pCore->index.load(std::memory_order_relaxed); }
std::uint32_t Device::GetVendor() const { return m_pCore->vendor.load(std::memory_order_relaxed); }
std::uint64_t Device::GetContextID() const { return m_pCore->contextID.load(std::memory_order_relaxed); }
bool Device::IsValid() const { return m_pCore->IsValid(); }
std::uint32_t Device::GetMax1DTextureWidth() const { return m_pCore->max1D.load(std::memory_order_relaxed); }
std::shared_ptr<Device> Device::GetCompanion() const { return m_pCore->companion.lock(); }
const std::shared_ptr<Queue>& Device::GetQueue() const { return m_pQueue; }
const std::shared_ptr<MemoryAllocator>& Device::GetDeviceMemoryAllocator() const { return m_pDeviceAllocator; }
const std::shared_ptr<MemoryAllocator>& Device::GetHostMemoryAllocator() const { return m_pHostAllocator; }
const std::shared_ptr<Mapper>& Device::GetMapper() const { return m_pMapper; }
const std::shared_ptr<AssetCache>& Device::GetAssetCache() const { return m_pAssetCache; }

bool Device::AcquireExclusiveAccess(const char* userName) {
    // Blocks until the current holder releases; the user names are written only while the lock is
    // held.
    m_Lock.lock();
    m_User = userName ? userName : "";
    m_LastUser = m_User;
    return true;
}

void Device::ReleaseExclusiveAccess() {
    // The name goes before the unlock, or it could wipe the one the next holder has just set.
    m_User.clear();
    m_Lock.unlock();
}

void Device::SetAPI(std::int32_t api) { m_pCore->api.store(api); }
void Device::SetIndex(std::uint32_t index) { m_pCore->index.store(index); }
void Device::SetVendor(std::uint32_t vendor) { m_pCore->vendor.store(vendor); }
void Device::SetContextID(std::uint64_t id) { m_pCore->contextID.store(id); }
void Device::SetMax1DTextureWidth(std::uint32_t width) { m_pCore->max1D.store(width); }
// Kept as a weak reference, so two devices that name each other do not keep each other alive.
void Device::SetCompanion(std::shared_ptr<Device> companion) { m_pCore->companion = companion; }

std::uint64_t Device::GetCallCount(Op op) const {
    return op < Op::kCount ? m_pCore->calls[std::size_t(op)].load(std::memory_order_relaxed) : 0;
}

void Device::InjectFault(Op op, std::uint32_t nth, Status status) {
    if (op >= Op::kCount) return;
    std::lock_guard<std::mutex> lk(m_pCore->faultMutex);
    // Replaces an earlier fault on the same operation; an nth of 0 disarms it.
    m_pCore->faults[std::size_t(op)] = {nth, status};
    bool any = false;
    // Recomputed over every operation, so disarming one does not hide a fault still armed on
    // another.
    for (const auto& f : m_pCore->faults) any |= f.countdown != 0;
    m_pCore->anyFault.store(any);
}

void Device::ClearFaults() {
    std::lock_guard<std::mutex> lk(m_pCore->faultMutex);
    for (auto& f : m_pCore->faults) f = {};
    m_pCore->anyFault.store(false);
}

// Switching this off affects new events only; those already held wait for ReleaseHeldEvents.
void Device::SetHoldEvents(bool hold) { m_pCore->holdEvents.store(hold); }

void Device::ReleaseHeldEvents() {
    std::vector<EventRef> pending;
    {
        std::lock_guard<std::mutex> lk(m_pCore->eventMutex);
        pending.swap(m_pCore->held);
    }
    // Completed outside eventMutex because the deferred actions may reach code that creates events
    // and takes that mutex. Events complete in the order they were held.
    for (auto& e : pending) e->Complete();
}

std::uint32_t Device::GetHeldEventCount() const {
    std::lock_guard<std::mutex> lk(m_pCore->eventMutex);
    return std::uint32_t(m_pCore->held.size());
}

// Applies to later allocations; existing ones are freed according to their own record, so
// switching midway is fine.
void Device::SetGuardPages(bool guard) { m_pCore->guardPages.store(guard); }

bool Device::SetWriteProtected(DeviceAddress address, bool writeProtected) {
    std::lock_guard<std::mutex> lk(m_pCore->memoryMutex);
    auto& table = m_pCore->allocations;
    auto it = table.upper_bound(address);
    if (it == table.begin()) return false;
    --it;
    if (address - it->first >= it->second.bytes) return false;
    // The flag covers the whole allocation, whichever address inside it was given. It is enforced
    // by the checks in the queue's copies, not by page protection.
    it->second.writeProtected = writeProtected;
    return true;
}

std::vector<ProtectionRecord> Device::GetProtectionRecords() const {
    std::lock_guard<std::mutex> lk(m_pCore->memoryMutex);
    return m_pCore->protections;
}

std::uint32_t Device::GetLiveAllocationCount() const {
    std::lock_guard<std::mutex> lk(m_pCore->memoryMutex);
    return std::uint32_t(m_pCore->allocations.size());
}

std::uint64_t Device::GetLiveAllocationBytes() const {
    std::lock_guard<std::mutex> lk(m_pCore->memoryMutex);
    std::uint64_t n = 0;
    // Adds up requested sizes, with a zero-byte request counted as 1; padding and guard pages are
    // left out.
    for (const auto& [base, a] : m_pCore->allocations) n += a.bytes;
    return n;
}

// The range must lie within a single allocation; one that spans two neighbours does not count.
bool Device::IsAllocated(DeviceAddress address, std::uint64_t bytes) const { return m_pCore->Find(address, bytes).data != nullptr; }

void Device::SetLaunchMode(LaunchMode mode) { m_pCore->mode.store(mode); }
LaunchMode Device::GetLaunchMode() const { return m_pCore->mode.load(); }

std::vector<LaunchRecord> Device::GetLaunchRecords() const {
    std::lock_guard<std::mutex> lk(m_pCore->recordMutex);
    // Returns a copy made under the lock, so the caller can read it while more launches are
    // recorded.
    return m_pCore->records;
}

void Device::ClearLaunchRecords() {
    std::lock_guard<std::mutex> lk(m_pCore->recordMutex);
    m_pCore->records.clear();
}

std::uint64_t Device::GetBandCount() const { return m_pCore->bands.load(std::memory_order_relaxed); }

}  // namespace KG

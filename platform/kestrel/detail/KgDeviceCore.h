#pragma once
// The state of one device that its services share: numbers, allocation
// table, handle table, counters, faults, held events and launch records.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgTexture.h"

namespace KG {

// Lives as long as its device's core.
struct ModuleObject {
    detail::DeviceCore* core = nullptr;
    std::string name;
};

class AssetCache;

namespace detail {

struct SAllocation {
    std::uint64_t bytes = 0;
    bool host = false;
    bool writeProtected = false;
    // Guarded: the mapping that holds it.
    void* mapping = nullptr;
    std::uint64_t mappingBytes = 0;
};

// What a launch or copy found for an address.
struct SRange {
    std::uint8_t* data = nullptr;
    std::uint64_t bytes = 0;  // to the end of the allocation
    bool writeProtected = false;
};

struct DeviceCore : std::enable_shared_from_this<DeviceCore> {
    DeviceCore();
    ~DeviceCore();

    std::atomic<std::int32_t> api{3};
    std::atomic<std::uint32_t> index{0};
    std::atomic<std::uint32_t> vendor{8};
    std::atomic<std::uint64_t> contextID{1};
    std::atomic<std::uint32_t> max1D{16384};
    bool IsValid() const {
        const std::int32_t a = api.load(std::memory_order_relaxed);
        return a >= 0 && a <= 4 && index.load(std::memory_order_relaxed) <= 3;
    }

    std::weak_ptr<Device> companion;

    // Counters and faults.
    std::atomic<std::uint64_t> calls[std::size_t(Op::kCount)] = {};
    std::atomic<bool> anyFault{false};
    std::mutex faultMutex;
    struct SFault {
        std::uint32_t countdown = 0;
        Status status = 0;
    } faults[std::size_t(Op::kCount)];
    // Counts the call; kSuccess, or the injected status when this is the
    // call chosen to fail.
    Status Call(Op op) {
        calls[std::size_t(op)].fetch_add(1, std::memory_order_relaxed);
        if (!anyFault.load(std::memory_order_relaxed)) return kSuccess;
        return FaultOf(op);
    }
    Status FaultOf(Op op);

    // Allocation table.
    mutable std::mutex memoryMutex;
    std::map<std::uintptr_t, SAllocation> allocations;
    std::atomic<bool> guardPages{false};
    std::vector<ProtectionRecord> protections;
    void* Allocate(std::uint64_t bytes, bool host);
    void Free(void* handle);
    // The live allocation holding [address, address + bytes), or null data.
    SRange Find(std::uintptr_t address, std::uint64_t bytes) const;
    void RecordProtection(Op op, DeviceAddress address);

    // Events.
    std::atomic<bool> holdEvents{false};
    mutable std::mutex eventMutex;
    std::vector<EventRef> held;
    EventRef NewEvent();

    // Handle table of textures.
    std::mutex textureMutex;
    std::uint64_t nextTextureID = 1;
    std::unordered_map<std::uint64_t, std::weak_ptr<Texture>> textures;
    void AddTexture(const TextureRef& texture);
    TextureRef FindTexture(std::uint64_t id);

    // Modules and their globals, per context.
    std::mutex moduleMutex;
    std::map<std::string, std::unique_ptr<ModuleObject>> modules;
    std::map<std::tuple<std::uint64_t, std::string, std::string>, std::uintptr_t> globals;

    // Launches.
    std::atomic<LaunchMode> mode{LaunchMode::Run};
    mutable std::mutex recordMutex;
    std::vector<LaunchRecord> records;
    std::atomic<std::uint64_t> bands{0};
};

}  // namespace detail

// The driver tables' module-global look-up (KgKernel.cpp).
cuda::CUresult LookUpModuleGlobal(ModuleHandle module, const char* name, std::uint64_t* address, std::size_t* bytes);

}  // namespace KG

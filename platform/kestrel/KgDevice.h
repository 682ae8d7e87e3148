#pragma once
// Stand-in for the host GPU library's device: a CPU device in host memory.
// Device memory is host memory listed in an allocation table, against
// which every copy and every memory argument of a launch is checked. The
// one queue runs copies and launches when they are queued; its events
// complete at once unless a test holds them. Kernels are C++ functions
// registered by (module, entry) with the signature their argument list
// must match (KgKernel.h).
//
// Test hooks: settable API kind, index, vendor, context id and 1-D texture
// limit; a counter per operation; the n-th call of an operation made to
// fail; held events; allocations against a guard page; write-protected
// allocations; launch modes and a record per launch.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cuda/CudaDriver.h"
#include "platform/opencl/ClDriver.h"

namespace KG {

// Device addresses are host addresses on this device.
using DeviceAddress = std::uintptr_t;
using Status = std::int32_t;

// Statuses of this device; every failure is negative.
enum : Status {
    kSuccess = 0,
    kErrorInvalidValue = -1,
    kErrorOutOfMemory = -2,
    kErrorInvalidDevice = -3,
    kErrorInvalidKernel = -4,
    kErrorCopy = -5,
    kErrorArgumentMismatch = -6,
    kErrorInvalidMemory = -7,
    kErrorInvalidHandle = -8,
    kErrorInvalidLaunchSize = -9,
    kErrorWriteProtected = -10,
    kErrorListState = -11,
    kErrorKernelFailed = -12,
    kErrorNotSupported = -13,
};

// Operations with a call counter and fault injection.
enum class Op : std::uint32_t {
    LoadKernel,
    FindModule,
    BeginArguments,
    PushMemory,
    PushTexture,
    PushImage,
    PushBytes,
    Finish,
    Launch,
    CopyHostToDevice,
    CopyDeviceToHost,
    RecordEvent,
    AllocateDevice,
    FreeDevice,
    AllocateHost,
    FreeHost,
    Map,
    Unmap,
    CreateTexture,
    BindTexture,
    Bind3DTexture,
    CopyBufferToImage,
    LoadGlobal,
    CopyColorParams,
    AssetFind,
    AssetInsert,
    SingleChannelBlur,
    DriverCall,
    LoadDeviceMemory,
    kCount
};

enum class LaunchMode : std::uint32_t { Run, Record, RecordAndRun };

namespace detail {
struct DeviceCore;
}

// Completes when the work queued before it has completed: at once on this
// device, or when a test releases it (Device::SetHoldEvents).
class Event {
public:
    ~Event();
    bool IsComplete() const { return m_bComplete.load(std::memory_order_acquire); }

private:
    friend struct detail::DeviceCore;
    friend class Device;
    friend class MemoryAllocator;
    void Complete();
    // Runs now when complete, else when the event completes.
    void WhenComplete(std::function<void()> action);

    std::atomic<bool> m_bComplete{true};
    std::mutex m_Mutex;
    std::vector<std::function<void()>> m_Deferred;
};
using EventRef = std::shared_ptr<Event>;

// The device-memory or host-memory allocator of a device. A handle is the
// host address of the memory; a free waits for the event it is given.
class MemoryAllocator {
public:
    // Null when there is no memory (also for sizes past the device's).
    void* Allocate(std::uint64_t bytes, std::uint32_t reserved, std::uint32_t options);
    void Free(void* handle, const EventRef& event);

private:
    friend struct detail::DeviceCore;
    friend class Device;
    MemoryAllocator(std::shared_ptr<detail::DeviceCore> core, bool host) : m_pCore(std::move(core)), m_bHost(host) {}
    std::shared_ptr<detail::DeviceCore> m_pCore;
    bool m_bHost;
};

// Maps host-side memory for the host to read and write: the handle itself
// on this device.
class Mapper {
public:
    void* Map(void* handle, std::uint64_t bytes, EventRef* event, bool blocking);
    Status Unmap(void* handle, void* host, EventRef* event, bool blocking);

private:
    friend struct detail::DeviceCore;
    friend class Device;
    explicit Mapper(std::shared_ptr<detail::DeviceCore> core) : m_pCore(std::move(core)) {}
    std::shared_ptr<detail::DeviceCore> m_pCore;
};

class ArgumentList;
struct KernelEntry;
using KernelHandle = const KernelEntry*;
using ArgumentListRef = std::shared_ptr<ArgumentList>;

// The device's one queue: argument lists, launches, copies and events, all
// run when queued.
class Queue {
public:
    // A list for the kernel's arguments (sizeHint is advisory); null for a
    // null kernel or when the list cannot be had.
    ArgumentListRef BeginArguments(KernelHandle kernel, std::uint32_t sizeHint);
    // Checks the finished list against the kernel's signature and every
    // memory argument against the allocation table, then runs the kernel
    // over gridX*blockX by gridY*blockY work items (or records the launch).
    Status Launch(KernelHandle kernel, const ArgumentListRef& list, std::uint32_t gridX, std::uint32_t gridY, std::uint32_t blockX,
                  std::uint32_t blockY, const void* reserved);
    // Source host memory of any kind (checked when it is an allocation of
    // this device); destination a device allocation.
    Status CopyHostToDevice(const void* source, DeviceAddress destination, std::uint64_t bytes, EventRef* event, bool blocking);
    Status CopyDeviceToHost(DeviceAddress source, void* destination, std::uint64_t bytes, EventRef* event, bool blocking);
    Status RecordEvent(EventRef& event);

private:
    friend struct detail::DeviceCore;
    friend class Device;
    explicit Queue(std::shared_ptr<detail::DeviceCore> core) : m_pCore(std::move(core)) {}
    std::shared_ptr<detail::DeviceCore> m_pCore;
};

// How a launch argument was pushed.
enum class PushKind : std::uint8_t { Memory, Texture, Image, Bytes };

// Left uninitialised when made: a list fills what it pushes.
struct PushRecord {
    PushKind kind;
    std::uint32_t size;
    // A memory push keeps its flags word here.
    std::uint32_t alignment;
    // Memory: the 8-byte value; texture: its 8-byte id; image: its 28
    // bytes; bytes: the bytes.
    alignas(16) std::uint8_t bytes[32];
};

inline constexpr std::uint32_t kMaxPushes = 24;

struct LaunchRecord {
    // User-provided: a new record is not zeroed first.
    LaunchRecord() {}
    // The registered names (valid for the process).
    const char* module = "";
    const char* entry = "";
    std::uint32_t grid[2] = {};
    std::uint32_t block[2] = {};
    std::uint32_t pushCount = 0;
    // The first pushCount are set.
    PushRecord pushes[kMaxPushes];
    Status status = kSuccess;
};

// A copy or launch refused because it would write a write-protected
// allocation.
struct ProtectionRecord {
    Op op;
    DeviceAddress address;
};

class AssetCache;
class Texture;
using TextureRef = std::shared_ptr<Texture>;

struct ModuleObject;
using ModuleHandle = cuda::CUmodule;

// Host buffers for read-backs of frames that only pose as device frames.
class MemoryManager {
public:
    void* AllocateHostBuffer(std::uint64_t bytes) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (p) ++m_live;
        return p;
    }
    void FreeHostBuffer(void* p) {
        if (!p) return;
        std::free(p);
        --m_live;
    }
    // Test hook: host buffers not yet freed.
    std::int32_t GetLiveHostBuffers() const { return m_live; }

private:
    std::int32_t m_live = 0;
};

class Device {
public:
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The device's numbers: API kind (0 CUDA, 1 OpenCL, 2-4 handle APIs),
    // index (0-3), vendor (0-8) and the id of its current context.
    std::int32_t GetAPI() const;
    std::uint32_t GetIndex() const;
    std::uint32_t GetVendor() const;
    std::uint64_t GetContextID() const;
    // True for API kinds 0-4 and indexes 0-3; other devices launch nothing.
    bool IsValid() const;
    std::uint32_t GetMax1DTextureWidth() const;
    // The device that shares this one's memory (null when none).
    std::shared_ptr<Device> GetCompanion() const;

    const std::shared_ptr<Queue>& GetQueue() const;
    const std::shared_ptr<MemoryAllocator>& GetDeviceMemoryAllocator() const;
    const std::shared_ptr<MemoryAllocator>& GetHostMemoryAllocator() const;
    const std::shared_ptr<Mapper>& GetMapper() const;
    // The device's asset cache (KG::GetDeviceAssetCache).
    const std::shared_ptr<AssetCache>& GetAssetCache() const;

    // A module with a registered kernel or global, or null.
    ModuleHandle FindModule(const char* name);
    // A texture of width x height (x depth) texels of channels samples of
    // bytesPerSample (2 half, 4 float) in memory of its own.
    Status CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t channels,
                         std::uint32_t bytesPerSample, TextureRef& texture);

    // The driver tables, filled by this device.
    const cuda::DriverTable& GetCUDADriver() const;
    const opencl::DriverTable& GetOpenCLDriver() const;
    // This device as the tables' device, queue and stream arguments.
    opencl::cl_device_id GetCLDevice() const;
    opencl::cl_command_queue GetCLQueue() const;
    cuda::CUstream GetCUDAStream() const;

    // Exclusive access by user name, for host-side reads of device frames.
    bool AcquireExclusiveAccess(const char* userName);
    void ReleaseExclusiveAccess();

    // Test hooks: the device's numbers.
    void SetAPI(std::int32_t api);
    void SetIndex(std::uint32_t index);
    void SetVendor(std::uint32_t vendor);
    void SetContextID(std::uint64_t id);
    void SetMax1DTextureWidth(std::uint32_t width);
    void SetCompanion(std::shared_ptr<Device> companion);
    // Driver tables in place of the device's own (null: its own again);
    // they must outlive their use.
    void SetCUDADriver(const cuda::DriverTable* table);
    void SetOpenCLDriver(const opencl::DriverTable* table);
    // Calls of an operation since the device was made.
    std::uint64_t GetCallCount(Op op) const;
    // The nth call of op from now (1: the next) fails with status, or, for
    // an allocation or list, gives nothing. 0 clears the fault of op.
    void InjectFault(Op op, std::uint32_t nth, Status status);
    void ClearFaults();
    // Events recorded from now on stay incomplete (and memory freed with
    // them stays allocated) until ReleaseHeldEvents.
    void SetHoldEvents(bool hold);
    void ReleaseHeldEvents();
    std::uint32_t GetHeldEventCount() const;
    // Allocations from now on end against an inaccessible page.
    void SetGuardPages(bool guard);
    // Launches and copies that would write the allocation holding address
    // fail with kErrorWriteProtected; false when no allocation holds it.
    bool SetWriteProtected(DeviceAddress address, bool writeProtected);
    std::vector<ProtectionRecord> GetProtectionRecords() const;
    // Live allocations and their bytes (device and host memory together).
    std::uint32_t GetLiveAllocationCount() const;
    std::uint64_t GetLiveAllocationBytes() const;
    // True when [address, address + bytes) lies in one live allocation.
    bool IsAllocated(DeviceAddress address, std::uint64_t bytes) const;
    void SetLaunchMode(LaunchMode mode);
    LaunchMode GetLaunchMode() const;
    std::vector<LaunchRecord> GetLaunchRecords() const;
    void ClearLaunchRecords();
    // Bands the launches of this device ran, through the band runner or
    // on the calling thread.
    std::uint64_t GetBandCount() const;
    const std::string& GetExclusiveUser() const { return m_User; }
    const std::string& GetLastExclusiveUser() const { return m_LastUser; }

    // Legacy host buffers and the plain device-to-host copy of frames that
    // only pose as device frames (their memory is not the device's).
    MemoryManager& GetMemoryManager() { return m_Memory; }
    Status CopyDeviceToHost(void* host, DeviceAddress source, std::uint64_t bytes) {
        if (m_bFailNextCopy) {
            m_bFailNextCopy = false;
            return kErrorCopy;
        }
        std::memcpy(host, reinterpret_cast<const void*>(source), bytes);
        return kSuccess;
    }
    void FailNextCopy() { m_bFailNextCopy = true; }

    detail::DeviceCore& Core() const { return *m_pCore; }
    const std::shared_ptr<detail::DeviceCore>& SharedCore() const { return m_pCore; }

private:
    std::shared_ptr<detail::DeviceCore> m_pCore;
    std::shared_ptr<Queue> m_pQueue;
    std::shared_ptr<MemoryAllocator> m_pDeviceAllocator, m_pHostAllocator;
    std::shared_ptr<Mapper> m_pMapper;
    std::shared_ptr<AssetCache> m_pAssetCache;
    std::mutex m_Lock;
    std::string m_User, m_LastUser;
    MemoryManager m_Memory;
    bool m_bFailNextCopy = false;
    const cuda::DriverTable* m_pCUDADriver = nullptr;
    const opencl::DriverTable* m_pCLDriver = nullptr;
};

using DeviceRef = std::shared_ptr<Device>;

}  // namespace KG

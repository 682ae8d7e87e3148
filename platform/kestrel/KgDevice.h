#pragma once
// Stand-in for the least of a compute device: a CPU device in host memory
// with exclusive access by user name, host buffers from a memory manager
// and a device-to-host copy. Test hooks: the current and last exclusive
// user, live host buffers, a copy made to fail.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace KG {

// Device addresses are host addresses on this device.
using DeviceAddress = std::uintptr_t;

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
    enum : std::int32_t { kOK = 0, kErrorCopy = -5 };

    bool AcquireExclusiveAccess(const char* userName) {
        m_lock.lock();
        m_user = userName ? userName : "";
        m_lastUser = m_user;
        return true;
    }
    void ReleaseExclusiveAccess() {
        m_user.clear();
        m_lock.unlock();
    }
    MemoryManager& GetMemoryManager() { return m_memory; }
    std::int32_t CopyDeviceToHost(void* host, DeviceAddress source, std::uint64_t bytes) {
        if (m_failNextCopy) {
            m_failNextCopy = false;
            return kErrorCopy;
        }
        std::memcpy(host, reinterpret_cast<const void*>(source), bytes);
        return kOK;
    }

    // Test hooks.
    const std::string& GetExclusiveUser() const { return m_user; }
    const std::string& GetLastExclusiveUser() const { return m_lastUser; }
    void FailNextCopy() { m_failNextCopy = true; }

private:
    std::mutex m_lock;
    std::string m_user, m_lastUser;
    MemoryManager m_memory;
    bool m_failNextCopy = false;
};

}  // namespace KG

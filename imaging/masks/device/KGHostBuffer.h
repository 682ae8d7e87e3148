#pragma once
// Staging memory between the host and the device, and plain device
// memory. Memory goes back to its allocator with the event of the last
// work queued on it, so queued copies and kernels never lose their memory.
#include <cstdint>
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "platform/kestrel/KgDevice.h"

VX_NAMESPACE_BEGIN

// Host-side staging memory from the device's host allocator. The host
// address is m_pMapped while mapped, else m_hMemory itself.
struct SKGHostBuffer {
    std::shared_ptr<KG::Device> m_pDevice;
    KG::EventRef m_pEvent;
    void* m_hMemory = nullptr;
    u64 m_nSize = 0;
    bool m_bPending = false;
    void* m_pMapped = nullptr;

    // option: the allocator's option 2 when true, 0 when false. A failed
    // allocation leaves m_hMemory null.
    SKGHostBuffer(const std::shared_ptr<KG::Device>& device, u64 size, bool option);
    ~SKGHostBuffer();
    SKGHostBuffer(const SKGHostBuffer&) = delete;
    SKGHostBuffer& operator=(const SKGHostBuffer&) = delete;

    // Maps once; marks an access pending.
    void Map();
    // 0, or the mapper's negative status (the buffer then stays mapped).
    i32 Unmap();
    // Keeps event as the completion that frees the memory, or records one
    // on the queue when it is empty. Waits for nothing.
    void Synchronize(const KG::EventRef& event);
    void* GetHostAddress() const { return m_pMapped ? m_pMapped : m_hMemory; }
};

// Device memory from the device-memory allocator; freed with m_pEvent.
struct SKGDeviceBuffer {
    std::shared_ptr<KG::Device> m_pDevice;
    KG::EventRef m_pEvent;
    void* m_hMemory = nullptr;

    SKGDeviceBuffer(const std::shared_ptr<KG::Device>& device, u64 size, bool option);
    ~SKGDeviceBuffer();
    SKGDeviceBuffer(const SKGDeviceBuffer&) = delete;
    SKGDeviceBuffer& operator=(const SKGDeviceBuffer&) = delete;
};

VX_NAMESPACE_END

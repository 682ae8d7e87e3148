/*
 * Owns host and device allocations and hands each back to its allocator together with the event
 * stored in m_pEvent. On the host side Map raises the pending flag, and Synchronize stores an
 * event and clears it; the destructor does this itself if the flag is still up, then unmaps and
 * frees. The device buffer has no such step and is freed with whatever event its user stored.
 */
#include "imaging/masks/device/KGHostBuffer.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {
u32 OptionWord(bool option) { return option ? 2 : 0; }
}  // namespace

SKGHostBuffer::SKGHostBuffer(const std::shared_ptr<KG::Device>& device, u64 size, bool option) : m_pDevice(device), m_nSize(size) {
    if (m_pDevice) m_hMemory = m_pDevice->GetHostMemoryAllocator()->Allocate(size, 0, OptionWord(option));
}

SKGHostBuffer::~SKGHostBuffer() {
    // A buffer dropped while the host may still be using it waits for
    // everything queued so far.
    if (m_bPending) Synchronize(nullptr);
    // A non-null handle implies a non-null device, since the constructor allocates only through
    // one.
    if (m_hMemory) {
        Unmap();
        m_pDevice->GetHostMemoryAllocator()->Free(m_hMemory, m_pEvent);
    }
}

void SKGHostBuffer::Map() {
    if (!m_hMemory || m_pMapped) return;
    KG::EventRef ignored;
    m_pMapped = m_pDevice->GetMapper()->Map(m_hMemory, m_nSize, &ignored, true);
    m_bPending = true;
}

i32 SKGHostBuffer::Unmap() {
    if (!m_pMapped) return 0;
    KG::EventRef ignored;
    const i32 status = m_pDevice->GetMapper()->Unmap(m_hMemory, m_pMapped, &ignored, true);
    // Keeping m_pMapped lets a later Unmap try again.
    if (status < 0) return status;
    m_pMapped = nullptr;
    return 0;
}

void SKGHostBuffer::Synchronize(const KG::EventRef& event) {
    if (event) {
        m_pEvent = event;
    } else if (m_pDevice) {
        KG::EventRef recorded;
        m_pDevice->GetQueue()->RecordEvent(recorded);
        m_pEvent = std::move(recorded);
    }
    m_bPending = false;
}

SKGDeviceBuffer::SKGDeviceBuffer(const std::shared_ptr<KG::Device>& device, u64 size, bool option) : m_pDevice(device) {
    if (m_pDevice) m_hMemory = m_pDevice->GetDeviceMemoryAllocator()->Allocate(size, 0, OptionWord(option));
}

SKGDeviceBuffer::~SKGDeviceBuffer() {
    if (m_hMemory) m_pDevice->GetDeviceMemoryAllocator()->Free(m_hMemory, m_pEvent);
}

VX_NAMESPACE_END

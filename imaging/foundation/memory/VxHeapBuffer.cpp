/*
 * Manages one block of bytes through two pointers: the base, which is what gets freed, and a data
 * start that alignment may move forward inside the block. ReadFromFile checks the requested range
 * against the file, grows the block through Reserve when too little room is left behind the data
 * start, then reads in chunks and zeroes the tail. The ownership flag decides whether the block
 * may be freed or replaced.
 */
#include "imaging/foundation/memory/VxHeapBuffer.h"

#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {
// Rounds the address up to a multiple of alignment; false when that would
// wrap the address space.
bool RoundUp(const u8* base, u64 alignment, u8*& out) {
    if (alignment == 0) alignment = 1;
    const u64 address = reinterpret_cast<std::uintptr_t>(base);
    // A base of 0x1010 with alignment 4096 gives rest 16 and step 4080, so out becomes 0x2000.
    const u64 rest = address % alignment;
    const u64 step = rest == 0 ? 0 : alignment - rest;
    if (address > UINTPTR_MAX - step) return false;
    out = reinterpret_cast<u8*>(static_cast<std::uintptr_t>(address + step));
    return true;
}
}  // namespace

CVxHeapBuffer::CVxHeapBuffer(u64 capacity) {
    AppendClassId(GetClassTypeId());
    m_bOwned = true;
    if (capacity != 0 && capacity <= SIZE_MAX) {
        m_pBase = static_cast<u8*>(AlignedAlloc(static_cast<size_t>(capacity)));
        // The capacity is set only once memory exists, so a failed allocation keeps the zero
        // defaults.
        if (m_pBase != nullptr) m_nCapacity = capacity;
    }
    m_pData = m_pBase;
}

// Null memory forces capacity and size to 0, and used is cut to capacity: 300 used bytes over 200
// are stored as 200.
CVxHeapBuffer::CVxHeapBuffer(void* memory, u64 capacity, u64 used)
    : m_pData(static_cast<u8*>(memory)),
      m_pBase(static_cast<u8*>(memory)),
      m_nCapacity(memory ? capacity : 0),
      m_nSize(memory ? (used < capacity ? used : capacity) : 0),
      m_bOwned(false) {
    AppendClassId(GetClassTypeId());
}

CVxHeapBuffer::~CVxHeapBuffer() { FreeOwned(); }

void CVxHeapBuffer::FreeOwned() {
    if (m_bOwned) AlignedFree(m_pBase);
    m_pBase = nullptr;
    m_pData = nullptr;
    m_nCapacity = 0;
    m_nSize = 0;
}

u64 CVxHeapBuffer::GetAvailable() const {
    // The pointers are public, so a data start before the base can occur; it counts as no room, as
    // the subtraction below would wrap.
    if (m_pBase == nullptr || m_pData < m_pBase) return 0;
    const u64 offset = static_cast<u64>(m_pData - m_pBase);
    return offset < m_nCapacity ? m_nCapacity - offset : 0;
}

u8* CVxHeapBuffer::AlignData(u64 alignment) {
    if (m_pBase != nullptr) {
        u8* aligned = nullptr;
        // Rounding starts at the base, not at the current data start, so repeated calls do not
        // creep forward. No bytes are moved, and in a small block the start can land past the end,
        // which GetAvailable reports as 0.
        if (RoundUp(m_pBase, alignment, aligned)) m_pData = aligned;
    }
    return m_pData;
}

bool CVxHeapBuffer::Reserve(u64 capacity, u32 /*flags*/) {
    if (!m_bOwned) return false;
    u64 offset = (m_pBase != nullptr && m_pData >= m_pBase) ? static_cast<u64>(m_pData - m_pBase) : 0;
    if (offset > capacity) offset = 0;
    // Freed first so that a large plane does not need twice its memory; the
    // contents are not kept anyway.
    AlignedFree(m_pBase);
    // Cleared before the new allocation, so a failure leaves no stale pointer that the destructor
    // would free again.
    m_pBase = nullptr;
    m_pData = nullptr;
    m_nCapacity = 0;
    m_nSize = 0;
    if (capacity == 0) return true;
    if (capacity > SIZE_MAX) return false;
    m_pBase = static_cast<u8*>(AlignedAlloc(static_cast<size_t>(capacity)));
    if (m_pBase == nullptr) return false;
    m_nCapacity = capacity;
    m_pData = m_pBase + offset;
    return true;
}

u8* CVxHeapBuffer::AlignForFile(const CVxFile& file) { return AlignData(file.GetSectorSize()); }

bool CVxHeapBuffer::ReadFromFile(CVxFile& file, u64 offset, u64 size, u32 extraBytes, u64 limit) {
    if (!file.IsOpen()) return false;
    // Every size is checked against the real file before memory is touched.
    const u64 fileSize = file.QuerySize();
    if (offset > fileSize) return false;
    const u64 count = (size == kReadAll) ? fileSize - offset : size;
    // offset is known to be at most fileSize here, so the subtraction cannot wrap. The limit
    // applies to kReadAll as well.
    if (count > limit || count > fileSize - offset) return false;
    if (count > ~u64(0) - extraBytes) return false;
    const u64 need = count + extraBytes;
    if (GetAvailable() < need) {
        if (!m_bOwned) return false;
        // Capacity counts from the base, so the bytes before the data start are added: start 512
        // and need 1000 reserve 1512.
        const u64 start = (m_pBase != nullptr && m_pData >= m_pBase) ? static_cast<u64>(m_pData - m_pBase) : 0;
        if (need > ~u64(0) - start || !Reserve(start + need, 0)) return false;
    }
    // Zero until the whole range has arrived, so a failed seek or read leaves no partly filled
    // bytes counted as used.
    m_nSize = 0;
    if (count != 0 && file.Seek(offset, CVxFile::kSeekBegin) != offset) return false;
    // CVxFile reads at most 4 GiB - 1 at a time; large ranges go in chunks.
    constexpr u32 kChunk = 1u << 30;
    u64 done = 0;
    while (done < count) {
        const u32 chunk = (count - done < kChunk) ? static_cast<u32>(count - done) : kChunk;
        if (file.Read(m_pData + done, chunk) != chunk) return false;  // the file shrank under us, or the read failed
        done += chunk;
    }
    // The zero bytes lie behind the used size and are not counted in it.
    if (extraBytes != 0) std::memset(m_pData + count, 0, extraBytes);
    m_nSize = count;
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END

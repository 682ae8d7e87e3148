#pragma once
// Contiguous array of element pointers with a count, a capacity and a grow
// step. CVxCompactArray never owns its elements; CVxDeletingCompactArray
// deletes them on RemoveAll and destruction.
#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// Capacity after one growth step: the largest multiple of the step not above
// capacity - 1 + 2 * step, i.e. (floor((capacity - 1) / step) + 2) * step.
// False when the result would not fit the limit (no change is made then).
inline bool VxGrowCapacity(u32 capacity, u32 step, u32 limit, u32& out) {
    if (step == 0) step = 1;
    const u64 next = capacity == 0 ? u64(step) : (u64(capacity - 1) / step + 2) * u64(step);
    if (next > limit) {
        if (capacity >= limit) return false;
        out = limit;  // the last partial step still gives room
        return true;
    }
    out = u32(next);
    return true;
}

template <class T>
class CVxCompactArray {
public:
    // Indexes are handed out as i32, so that is the largest count.
    static constexpr u32 kMaxCount = 0x7FFFFFFFu;

    CVxCompactArray() : CVxCompactArray(128, 128) {}
    CVxCompactArray(u32 capacity, u32 step) : m_uGrowth(step ? step : 1) {
        if (capacity > kMaxCount) capacity = kMaxCount;
        if (capacity) {
            m_ppSlots = new (std::nothrow) T*[capacity];
            if (m_ppSlots) m_uCapacity = capacity;
        }
    }
    virtual ~CVxCompactArray() { delete[] m_ppSlots; }

    CVxCompactArray(const CVxCompactArray&) = delete;
    CVxCompactArray& operator=(const CVxCompactArray&) = delete;

    u32 GetCount() const { return m_uCount; }
    bool IsEmpty() const { return m_uCount == 0; }
    u32 GetCapacity() const { return m_uCapacity; }
    u32 GetGrowth() const { return m_uGrowth; }

    T* GetAt(u32 index) const { return index < m_uCount ? m_ppSlots[index] : nullptr; }
    T* operator[](u32 index) const { return GetAt(index); }
    T* GetLast() const { return m_uCount ? m_ppSlots[m_uCount - 1] : nullptr; }
    T** GetData() const { return m_ppSlots; }

    // Replaces the pointer at an existing index; false when out of range.
    bool SetAt(u32 index, T* element) {
        if (index >= m_uCount) return false;
        m_ppSlots[index] = element;
        return true;
    }

    // Appends; the new index, or -1 (nothing changed) when it cannot grow.
    i32 Add(T* element) { return InsertAt(m_uCount, element); }

    // Inserts before index (index == count appends); -1 on failure.
    i32 InsertAt(u32 index, T* element) {
        if (index > m_uCount) return -1;
        if (m_uCount == m_uCapacity && !Grow()) return -1;
        std::memmove(m_ppSlots + index + 1, m_ppSlots + index, sizeof(T*) * (m_uCount - index));
        m_ppSlots[index] = element;
        ++m_uCount;
        return i32(index);
    }

    // Shifts the tail down and returns the removed element (null when out of range).
    T* RemoveAt(u32 index) {
        if (index >= m_uCount) return nullptr;
        T* element = m_ppSlots[index];
        std::memmove(m_ppSlots + index, m_ppSlots + index + 1, sizeof(T*) * (m_uCount - index - 1));
        --m_uCount;
        return element;
    }

    i32 Find(const T* element) const {
        for (u32 i = 0; i < m_uCount; ++i)
            if (m_ppSlots[i] == element) return i32(i);
        return -1;
    }

    // Orders the elements by less(const T*, const T*).
    template <class Less>
    void Sort(Less less) {
        if (m_uCount > 1) std::stable_sort(m_ppSlots, m_ppSlots + m_uCount, less);
    }

    // Empties the array; the storage is kept, the elements are left alone.
    virtual void RemoveAll() { m_uCount = 0; }

protected:
    bool Grow() {
        u32 next = 0;
        if (!VxGrowCapacity(m_uCapacity, m_uGrowth, kMaxCount, next)) return false;
        T** slots = new (std::nothrow) T*[next];
        if (!slots) return false;
        if (m_uCount) std::memcpy(slots, m_ppSlots, sizeof(T*) * m_uCount);
        delete[] m_ppSlots;
        m_ppSlots = slots;
        m_uCapacity = next;
        return true;
    }

    u32 m_uCount = 0;
    u32 m_uCapacity = 0;
    u32 m_uGrowth = 128;
    T** m_ppSlots = nullptr;
};

template <class T>
class CVxDeletingCompactArray : public CVxCompactArray<T> {
public:
    using CVxCompactArray<T>::CVxCompactArray;
    ~CVxDeletingCompactArray() override { RemoveAll(); }

    // Deletes every element, then empties the array.
    void RemoveAll() override {
        while (this->m_uCount) delete this->m_ppSlots[--this->m_uCount];
    }
};

VX_NAMESPACE_END

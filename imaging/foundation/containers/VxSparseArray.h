#pragma once
// A window of untyped pointers addressed by index. SetAt grows the window at
// either end in steps of the growth size; the used range runs from the
// first to the last index stored (first = -1 while empty). The array never
// owns what the pointers point to.
#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

template <class T>
class CVxSparseArray;

template <>
class CVxSparseArray<void> {
public:
    // The widest window SetAt will allocate (in slots). An index far from
    // the used range would otherwise ask for gigabytes in one go.
    static constexpr u32 kMaxWindow = 1u << 26;

    explicit CVxSparseArray(u32 growth = 128) : m_uGrowth(growth ? growth : 1) {}
    virtual ~CVxSparseArray() { Reset(); }

    CVxSparseArray(const CVxSparseArray&) = delete;
    CVxSparseArray& operator=(const CVxSparseArray&) = delete;

    i32 GetFirstIndex() const { return m_iFirst; }
    i32 GetLastIndex() const { return m_iLast; }
    bool IsEmpty() const { return m_iFirst < 0; }
    u32 GetCount() const { return m_iFirst < 0 ? 0 : u32(m_iLast - m_iFirst) + 1; }
    u32 GetGrowth() const { return m_uGrowth; }

    // Null outside the window.
    void* GetAt(i32 index) const {
        if (index < m_iWindowStart || !m_ppWindow) return nullptr;
        const u64 slot = u64(i64(index) - m_iWindowStart);
        return slot < m_uWindowSize ? m_ppWindow[slot] : nullptr;
    }

    // Stores the pointer, growing the window as needed and widening the used
    // range to hold the index. False (nothing changed) for a negative index,
    // a window wider than kMaxWindow, or when memory runs out.
    bool SetAt(i32 index, void* pointer) {
        if (index < 0) return false;
        if (!Cover(index)) return false;
        m_ppWindow[index - m_iWindowStart] = pointer;
        if (m_iFirst < 0) {
            m_iFirst = m_iLast = index;
        } else {
            if (index < m_iFirst) m_iFirst = index;
            if (index > m_iLast) m_iLast = index;
        }
        return true;
    }

    // Stores after the last index (at 0 when empty); the index or -1.
    i32 Add(void* pointer) {
        if (m_iLast == 0x7FFFFFFF) return -1;
        const i32 index = m_iFirst < 0 ? 0 : m_iLast + 1;
        return SetAt(index, pointer) ? index : -1;
    }

    // Takes the pointer at the last or the first index off the used range.
    void* RemoveLast() {
        if (m_iFirst < 0) return nullptr;
        void* p = GetAt(m_iLast);
        m_ppWindow[m_iLast - m_iWindowStart] = nullptr;
        if (m_iLast == m_iFirst)
            m_iFirst = m_iLast = -1;
        else
            --m_iLast;
        return p;
    }
    void* RemoveFirst() {
        if (m_iFirst < 0) return nullptr;
        void* p = GetAt(m_iFirst);
        m_ppWindow[m_iFirst - m_iWindowStart] = nullptr;
        if (m_iLast == m_iFirst)
            m_iFirst = m_iLast = -1;
        else
            ++m_iFirst;
        return p;
    }

    // Frees the window and empties the range; the objects are left alone.
    void Reset() {
        delete[] m_ppWindow;
        m_ppWindow = nullptr;
        m_iWindowStart = 0;
        m_uWindowSize = 0;
        m_iFirst = m_iLast = -1;
    }

private:
    bool Cover(i32 index) {
        if (m_ppWindow) {
            const i64 slot = i64(index) - m_iWindowStart;
            if (slot >= 0 && u64(slot) < m_uWindowSize) return true;
        }
        // New window bounds, whole growth steps, computed in 64 bits.
        const i64 g = m_uGrowth;
        i64 lo = m_ppWindow ? m_iWindowStart : index / g * g;
        i64 hi = m_ppWindow ? m_iWindowStart + i64(m_uWindowSize) : lo + g;
        if (index < lo) lo = lo - ((lo - index + g - 1) / g) * g;
        if (index >= hi) hi = hi + ((index - hi) / g + 1) * g;
        if (lo < 0) lo = 0;
        if (hi > i64(0x80000000)) hi = i64(0x80000000);
        if (hi - lo > i64(kMaxWindow)) return false;
        const u32 size = u32(hi - lo);
        void** window = new (std::nothrow) void*[size];
        if (!window) return false;
        std::memset(window, 0, sizeof(void*) * size);
        if (m_ppWindow) std::memcpy(window + (m_iWindowStart - lo), m_ppWindow, sizeof(void*) * m_uWindowSize);
        delete[] m_ppWindow;
        m_ppWindow = window;
        m_iWindowStart = i32(lo);
        m_uWindowSize = size;
        return true;
    }

    void** m_ppWindow = nullptr;
    i32 m_iWindowStart = 0;
    u32 m_uWindowSize = 0;
    i32 m_iFirst = -1;
    i32 m_iLast = -1;
    u32 m_uGrowth;
};

VX_NAMESPACE_END

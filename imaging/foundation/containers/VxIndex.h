#pragma once
// Sorted name index of T pointers.
//
// Entries {key copy, value pointer, name key} are kept in ascending order of
// the name key (the CRC-32 register of the upper-cased name; of the name as
// it is for CaseSensitive = 1); entries with equal name keys stay in the
// order they were inserted, and the name itself settles them (ignoring case,
// or exactly for the case-sensitive index).
//
// CVxIndex never owns its values: replacing or removing one leaves the old
// value alone, and destruction frees the keys only. CVxDeletingIndex owns
// them: a value it drops (replaced by another pointer, removed with a null
// Set, RemoveAll, destruction) is deleted.
#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxCompactArray.h"
#include "imaging/foundation/strings/VxNameKey.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

template <class T, int CaseSensitive = 0>
class CVxIndex {
public:
    struct SEntry {
        CVxString* pKey;
        T* pValue;
        u32 uNameKey;
    };

    static constexpr u32 kMaxCount = 0x7FFFFFFFu;

    // FindHashPosition modes.
    enum : u32 { kExact = 0, kFirstGreater = 1, kFirstNotLess = 2, kLastLess = 3, kLastNotGreater = 4 };

    explicit CVxIndex(u32 growth = 128) : m_uGrowth(growth ? growth : 1) {}
    virtual ~CVxIndex() { FreeEntries(); }

    CVxIndex(const CVxIndex&) = delete;
    CVxIndex& operator=(const CVxIndex&) = delete;

    static u32 NameKey(const CVxString& name) { return name.GetCRC32(CaseSensitive == 0); }

    u32 GetCount() const { return m_uCount; }
    bool IsEmpty() const { return m_uCount == 0; }
    u32 GetCapacity() const { return m_uCapacity; }

    const SEntry* GetEntry(u32 index) const { return index < m_uCount ? &m_pEntries[index] : nullptr; }
    const CVxString& GetKey(u32 index) const { return index < m_uCount ? *m_pEntries[index].pKey : CVxString::GetEmpty(); }
    T* GetValue(u32 index) const { return index < m_uCount ? m_pEntries[index].pValue : nullptr; }
    u32 GetNameKey(u32 index) const { return index < m_uCount ? m_pEntries[index].uNameKey : 0; }

    // Position of the entry holding the name, or -1.
    i32 FindPosition(const CVxString& name) const { return FindPositionOf(NameKey(name), name); }
    i32 FindPosition(const char* name) const {
        return FindPositionOf(VxNameKey(name ? name : "", kVxToEnd, CaseSensitive == 0), name ? name : "");
    }

    // The const char* form saves a string copy on hot look-ups.
    T* Find(const CVxString& name) const { return ValueAt(FindPosition(name)); }
    T* Find(const char* name) const { return ValueAt(FindPosition(name)); }

    // A null value removes the entry of the name; an existing name gets the
    // new value; any other name is inserted after the run of its name key.
    // False (nothing changed) only when the storage cannot grow.
    bool Set(const CVxString& name, T* value) {
        const i32 pos = FindPosition(name);
        if (pos >= 0) {
            T* old = m_pEntries[pos].pValue;
            if (!value) {
                RemoveAt(u32(pos));
                DisposeValue(old);
                return true;
            }
            m_pEntries[pos].pValue = value;
            if (old != value) DisposeValue(old);
            return true;
        }
        if (!value) return true;
        if (m_uCount == m_uCapacity && !Grow()) return false;
        CVxString* key = nullptr;
        try {
            key = new CVxString(name);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const u32 nameKey = NameKey(name);
        const i32 after = FindHashPosition(nameKey, kFirstGreater);
        const u32 at = after < 0 ? m_uCount : u32(after);
        std::memmove(m_pEntries + at + 1, m_pEntries + at, sizeof(SEntry) * (m_uCount - at));
        m_pEntries[at] = SEntry{key, value, nameKey};
        ++m_uCount;
        return true;
    }

    // Takes the entry out and hands its value back (never deleted here).
    T* RemoveAt(u32 index) {
        if (index >= m_uCount) return nullptr;
        T* value = m_pEntries[index].pValue;
        delete m_pEntries[index].pKey;
        std::memmove(m_pEntries + index, m_pEntries + index + 1, sizeof(SEntry) * (m_uCount - index - 1));
        --m_uCount;
        return value;
    }
    T* Remove(const CVxString& name) {
        const i32 pos = FindPosition(name);
        return pos < 0 ? nullptr : RemoveAt(u32(pos));
    }

    // Binary search on the name key: position by mode (kExact gives the
    // first entry of the key), or -1.
    i32 FindHashPosition(u32 key, u32 mode) const {
        u32 lo = 0, hi = m_uCount;  // first entry with uNameKey >= key
        while (lo < hi) {
            const u32 mid = lo + (hi - lo) / 2;
            if (m_pEntries[mid].uNameKey < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        const u32 lower = lo;
        hi = m_uCount;  // first entry with uNameKey > key
        while (lo < hi) {
            const u32 mid = lo + (hi - lo) / 2;
            if (m_pEntries[mid].uNameKey <= key)
                lo = mid + 1;
            else
                hi = mid;
        }
        const u32 upper = lo;
        switch (mode) {
            case kExact:
                return lower < upper ? i32(lower) : -1;
            case kFirstGreater:
                return upper < m_uCount ? i32(upper) : -1;
            case kFirstNotLess:
                return lower < m_uCount ? i32(lower) : -1;
            case kLastLess:
                return i32(lower) - 1;
            case kLastNotGreater:
                return i32(upper) - 1;
            default:
                return -1;
        }
    }

    // Removes every entry; values are disposed of as the variant says.
    virtual void RemoveAll() {
        while (m_uCount) {
            SEntry& e = m_pEntries[--m_uCount];
            delete e.pKey;
            DisposeValue(e.pValue);
        }
    }

protected:
    T* ValueAt(i32 pos) const { return pos < 0 ? nullptr : m_pEntries[pos].pValue; }

    template <class N>
    i32 FindPositionOf(u32 key, const N& name) const {
        const i32 pos = FindHashPosition(key, kFirstNotLess);
        if (pos < 0) return -1;
        for (u32 i = u32(pos); i < m_uCount && m_pEntries[i].uNameKey == key; ++i)
            if (m_pEntries[i].pKey->Compare(name, CaseSensitive ? 0u : 1u) == 0) return i32(i);
        return -1;
    }

    // What happens to a value the index drops; the plain index keeps it.
    virtual void DisposeValue(T*) {}

    bool Grow() {
        u32 next = 0;
        if (!VxGrowCapacity(m_uCapacity, m_uGrowth, kMaxCount, next)) return false;
        SEntry* entries = new (std::nothrow) SEntry[next];
        if (!entries) return false;
        if (m_uCount) std::memcpy(entries, m_pEntries, sizeof(SEntry) * m_uCount);
        delete[] m_pEntries;
        m_pEntries = entries;
        m_uCapacity = next;
        return true;
    }

    void FreeEntries() {
        for (u32 i = 0; i < m_uCount; ++i) delete m_pEntries[i].pKey;
        delete[] m_pEntries;
        m_pEntries = nullptr;
        m_uCount = m_uCapacity = 0;
    }

    SEntry* m_pEntries = nullptr;
    u32 m_uCount = 0;
    u32 m_uCapacity = 0;
    u32 m_uGrowth;
};

template <class T, int CaseSensitive = 0>
class CVxDeletingIndex : public CVxIndex<T, CaseSensitive> {
public:
    using CVxIndex<T, CaseSensitive>::CVxIndex;
    ~CVxDeletingIndex() override { this->RemoveAll(); }

protected:
    void DisposeValue(T* value) override { delete value; }
};

VX_NAMESPACE_END

#pragma once
// Typed layer over the sparse pointer window: index-addressed slots with a
// first and a last index (first = -1 while empty), count = last - first + 1,
// growing at either end in steps of the growth size (128 by default).
// CVxDeque never owns its elements; CVxDeletingDeque deletes the elements of
// its used range on RemoveAll and destruction.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/containers/VxSparseArray.h"

VX_NAMESPACE_BEGIN

template <class T>
class CVxDeque : public CVxSparseArray<void> {
public:
    using CVxSparseArray<void>::CVxSparseArray;

    T* GetAt(i32 index) const { return static_cast<T*>(CVxSparseArray<void>::GetAt(index)); }
    T* operator[](i32 index) const { return GetAt(index); }
    bool SetAt(i32 index, T* element) { return CVxSparseArray<void>::SetAt(index, element); }
    i32 Add(T* element) { return CVxSparseArray<void>::Add(element); }

    T* GetFirst() const { return GetAt(GetFirstIndex()); }
    T* GetLast() const { return GetAt(GetLastIndex()); }
    T* RemoveFirst() { return static_cast<T*>(CVxSparseArray<void>::RemoveFirst()); }
    T* RemoveLast() { return static_cast<T*>(CVxSparseArray<void>::RemoveLast()); }

    // Forgets every element (they are left alone) and frees the window.
    virtual void RemoveAll() { Reset(); }
};

template <class T>
class CVxDeletingDeque : public CVxDeque<T> {
public:
    using CVxDeque<T>::CVxDeque;
    ~CVxDeletingDeque() override { RemoveAll(); }

    void RemoveAll() override {
        while (!this->IsEmpty()) delete this->RemoveLast();
        this->Reset();
    }
};

VX_NAMESPACE_END

#pragma once
// Doubly linked list of element pointers.
//
// CVxList never owns its elements: clearing or destroying it frees the nodes
// only. CVxDeletingList owns them and deletes them when cleared or destroyed.
// A walk goes from GetHead() along pNext until null; ring readers take the
// tail as the head's predecessor themselves.
#include <memory>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

template <class T, class TAlloc = std::allocator<T>>
class CVxList {
public:
    struct SNode {
        SNode* pNext;
        SNode* pPrev;
        T* pData;
    };

    CVxList() = default;
    explicit CVxList(const TAlloc& alloc) : m_Alloc(alloc) {}
    virtual ~CVxList() { FreeNodes(); }

    CVxList(const CVxList&) = delete;
    CVxList& operator=(const CVxList&) = delete;

    u32 GetCount() const { return m_uCount; }
    bool IsEmpty() const { return m_uCount == 0; }
    SNode* GetHead() const { return m_pHead; }
    SNode* GetTail() const { return m_pTail; }

    // The new node is allocated before anything is linked or counted, so an
    // allocation failure (the allocator throws) leaves the list as it was.
    SNode* AddHead(T* data) { return LinkBefore(m_pHead, NewNode(data)); }
    SNode* AddTail(T* data) { return LinkAfter(m_pTail, NewNode(data)); }

    // Null node: append.
    SNode* InsertAfter(SNode* node, T* data) { return LinkAfter(node ? node : m_pTail, NewNode(data)); }
    // Null node: append, like inserting before the end.
    SNode* InsertBefore(SNode* node, T* data) {
        SNode* n = NewNode(data);
        return node ? LinkBefore(node, n) : LinkAfter(m_pTail, n);
    }

    // Unlinks and frees the node; the element goes back to the caller.
    T* RemoveAt(SNode* node) {
        if (!node) return nullptr;
        if (node->pPrev)
            node->pPrev->pNext = node->pNext;
        else
            m_pHead = node->pNext;
        if (node->pNext)
            node->pNext->pPrev = node->pPrev;
        else
            m_pTail = node->pPrev;
        --m_uCount;
        T* data = node->pData;
        FreeNode(node);
        return data;
    }
    T* RemoveHead() { return RemoveAt(m_pHead); }
    T* RemoveTail() { return RemoveAt(m_pTail); }

    // First node after start (from the head when start is null) holding data.
    SNode* Find(const T* data, SNode* start = nullptr) const {
        for (SNode* n = start ? start->pNext : m_pHead; n; n = n->pNext)
            if (n->pData == data) return n;
        return nullptr;
    }

    // Frees every node; the elements are left alone. Virtual so that a
    // deleting list cleared through a plain-list pointer still deletes.
    virtual void RemoveAll() { FreeNodes(); }

protected:
    using NodeAlloc = typename std::allocator_traits<TAlloc>::template rebind_alloc<SNode>;
    using NodeTraits = std::allocator_traits<NodeAlloc>;

    SNode* NewNode(T* data) {
        NodeAlloc a(m_Alloc);
        SNode* n = NodeTraits::allocate(a, 1);
        n->pNext = nullptr;
        n->pPrev = nullptr;
        n->pData = data;
        return n;
    }
    void FreeNode(SNode* n) {
        NodeAlloc a(m_Alloc);
        NodeTraits::deallocate(a, n, 1);
    }
    SNode* LinkAfter(SNode* at, SNode* n) {
        n->pPrev = at;
        n->pNext = at ? at->pNext : m_pHead;
        if (n->pNext)
            n->pNext->pPrev = n;
        else
            m_pTail = n;
        if (at)
            at->pNext = n;
        else
            m_pHead = n;
        ++m_uCount;
        return n;
    }
    SNode* LinkBefore(SNode* at, SNode* n) {
        if (!at) return LinkAfter(m_pTail, n);
        n->pNext = at;
        n->pPrev = at->pPrev;
        if (at->pPrev)
            at->pPrev->pNext = n;
        else
            m_pHead = n;
        at->pPrev = n;
        ++m_uCount;
        return n;
    }
    void FreeNodes() {
        SNode* n = m_pHead;
        m_pHead = m_pTail = nullptr;
        m_uCount = 0;
        while (n) {
            SNode* next = n->pNext;
            FreeNode(n);
            n = next;
        }
    }

    SNode* m_pHead = nullptr;
    SNode* m_pTail = nullptr;
    u32 m_uCount = 0;
    [[no_unique_address]] TAlloc m_Alloc{};
};

// The owning list: RemoveAll and destruction delete the elements (through
// their virtual destructor where they have one). RemoveAt, RemoveHead and
// RemoveTail hand the element back to the caller, who then owns it.
template <class T, class TAlloc = std::allocator<T>>
class CVxDeletingList : public CVxList<T, TAlloc> {
public:
    using Base = CVxList<T, TAlloc>;
    using Base::Base;
    ~CVxDeletingList() override { RemoveAll(); }

    void RemoveAll() override {
        while (this->m_pHead) delete Base::RemoveHead();
    }
};

VX_NAMESPACE_END

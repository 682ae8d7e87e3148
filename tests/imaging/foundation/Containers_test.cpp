// Lists, compact arrays, the sparse window and the deque.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "imaging/foundation/containers/VxCompactArray.h"
#include "imaging/foundation/containers/VxDeque.h"
#include "imaging/foundation/containers/VxList.h"
#include "imaging/foundation/containers/VxSparseArray.h"

namespace {

// Counts live objects, so tests can tell who deleted what.
struct SLive {
    // Shared by the tests in this process, so a test that reads it sets it to 0 first. Copying an
    // SLive would skip the increment yet still run the decrement, so the tests hand containers
    // addresses.
    static int s_count;
    int value;
    explicit SLive(int v = 0) : value(v) { ++s_count; }
    virtual ~SLive() { --s_count; }
};
int SLive::s_count = 0;

// An allocator that throws once its budget of allocations is spent.
template <class T>
struct SThrowingAlloc {
    using value_type = T;
    // A pointer, so copies of the allocator spend from one counter. The converting constructor
    // below passes it on, which keeps the limit in force when the allocator is rebound to another
    // element type.
    int* budget;
    explicit SThrowingAlloc(int* b) : budget(b) {}
    template <class U>
    SThrowingAlloc(const SThrowingAlloc<U>& o) : budget(o.budget) {}
    T* allocate(size_t n) {
        // Tested before the decrement: a refused call leaves the budget at 0, so the next call is
        // refused as well.
        if (*budget <= 0) throw std::bad_alloc();
        --*budget;
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) { ::operator delete(p); }
    template <class U>
    bool operator==(const SThrowingAlloc<U>& o) const {
        // Follows the C++ allocator rule that equal allocators may free each other's memory.
        return budget == o.budget;
    }
};

// The data of a list read forwards and backwards; both must agree with the count.
template <class L>
std::vector<int> Walk(const L& list) {
    // The backward walk inserts at the front, so it ends up in forward order. A node whose pPrev
    // was not updated shows as a difference between the two vectors, even when the forward walk
    // looks right.
    std::vector<int> fwd, back;
    for (auto* n = list.GetHead(); n; n = n->pNext) fwd.push_back(*n->pData);
    for (auto* n = list.GetTail(); n; n = n->pPrev) back.insert(back.begin(), *n->pData);
    EXPECT_EQ(fwd, back);
    EXPECT_EQ(fwd.size(), list.GetCount());
    if (list.GetHead()) {
        EXPECT_EQ(list.GetHead()->pPrev, nullptr);
    }
    if (list.GetTail()) {
        EXPECT_EQ(list.GetTail()->pNext, nullptr);
    }
    return fwd;
}

}  // namespace

// The values equal their intended positions, so the walk shows at once where a node went wrong.
// The list grows as {2}, {0,2}, {0,2,4}, {0,1,2,4}, {0,1,2,3,4} and then gains 5.
TEST(VxList, InsertionFormsKeepBothDirectionsLinked) {
    int v[6] = {0, 1, 2, 3, 4, 5};
    CVxList<int> list;
    auto* n2 = list.AddTail(&v[2]);
    list.AddHead(&v[0]);
    list.InsertAfter(nullptr, &v[4]);   // null: append
    list.InsertBefore(n2, &v[1]);       // before a middle node
    list.InsertAfter(n2, &v[3]);        // after a middle node
    list.InsertBefore(nullptr, &v[5]);  // null: append
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // The list holds pointers, so the same element may sit in two nodes; v[5] and v[0] now occur
    // twice.
    list.InsertBefore(list.GetHead(), &v[5]);  // new head
    list.InsertAfter(list.GetTail(), &v[0]);   // new tail
    EXPECT_EQ(Walk(list), (std::vector<int>{5, 0, 1, 2, 3, 4, 5, 0}));
}

// Nodes returned by AddTail serve as handles for a later RemoveAt. The steps take a middle node,
// then the head, then the tail, because each relinks different neighbours.
TEST(VxList, RemovalReturnsDataAndRelinks) {
    int v[4] = {10, 11, 12, 13};
    CVxList<int> list;
    CVxList<int>::SNode* nodes[4];
    for (int i = 0; i < 4; ++i) nodes[i] = list.AddTail(&v[i]);

    EXPECT_EQ(list.RemoveAt(nodes[1]), &v[1]);
    EXPECT_EQ(Walk(list), (std::vector<int>{10, 12, 13}));
    EXPECT_EQ(list.RemoveHead(), &v[0]);
    EXPECT_EQ(list.RemoveTail(), &v[3]);
    EXPECT_EQ(Walk(list), (std::vector<int>{12}));
    // Removing the last node has to clear both ends; a stale head or tail would point to a freed
    // node.
    EXPECT_EQ(list.RemoveTail(), &v[2]);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    // On an empty list the removals return null and leave the count at 0 instead of counting below
    // it.
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.RemoveTail(), nullptr);
    EXPECT_EQ(list.RemoveAt(nullptr), nullptr);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(VxList, FindStartsAfterTheStartNode) {
    int a = 1, b = 2;
    CVxList<int> list;
    auto* first = list.AddTail(&a);
    list.AddTail(&b);
    auto* second = list.AddTail(&a);
    EXPECT_EQ(list.Find(&a), first);
    // Passing the previous hit as the start continues the search. If the start node itself were
    // examined, a find-next loop would return the same node for ever.
    EXPECT_EQ(list.Find(&a, first), second);
    EXPECT_EQ(list.Find(&a, second), nullptr);
    int c = 3;
    EXPECT_EQ(list.Find(&c), nullptr);
}

TEST(VxList, FailedNodeAllocationLeavesListUnchanged) {
    // Enough for two nodes and nothing else, so an extra allocation by the list, such as a
    // sentinel node, would already break the second AddTail.
    int budget = 2;
    int v[3] = {1, 2, 3};
    CVxList<int, SThrowingAlloc<int>> list{SThrowingAlloc<int>(&budget)};
    list.AddTail(&v[0]);
    list.AddTail(&v[1]);
    // The four insertion forms are tried with the budget at 0. A form that raised the count or
    // changed a link before allocating would make the walk below disagree with the count.
    EXPECT_THROW(list.AddTail(&v[2]), std::bad_alloc);
    EXPECT_THROW(list.AddHead(&v[2]), std::bad_alloc);
    EXPECT_THROW(list.InsertAfter(list.GetHead(), &v[2]), std::bad_alloc);
    EXPECT_THROW(list.InsertBefore(list.GetTail(), &v[2]), std::bad_alloc);
    // The count still matches the nodes, so a walk by count stays inside.
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2}));
}

TEST(VxList, OnlyTheDeletingListDeletesElements) {
    SLive::s_count = 0;
    // These live on the stack, so a list that deleted them would free memory that never came from
    // new.
    SLive keep[2];
    {
        CVxList<SLive> plain;
        plain.AddTail(&keep[0]);
        plain.AddTail(&keep[1]);
        plain.RemoveAll();
        EXPECT_EQ(plain.GetCount(), 0u);
        // Left in the list on purpose: the scope's end then tests the destructor, as RemoveAll was
        // tested before.
        plain.AddTail(&keep[0]);
    }
    EXPECT_EQ(SLive::s_count, 2);

    {
        CVxDeletingList<SLive> owning;
        owning.AddTail(new SLive(1));
        owning.AddTail(new SLive(2));
        SLive* taken = owning.RemoveHead();  // handed back to us
        // Two in keep plus the two from new. Removal did not destroy the element, so the caller
        // now has to delete it.
        EXPECT_EQ(SLive::s_count, 4);
        delete taken;
        owning.AddHead(new SLive(3));
    }
    EXPECT_EQ(SLive::s_count, 2);

    CVxDeletingList<SLive> owning;
    owning.AddTail(new SLive(4));
    // The deletion must not depend on the static type: a call through the base reference still has
    // to destroy element 4.
    CVxList<SLive>& asPlain = owning;
    asPlain.RemoveAll();  // still the owning behaviour
    EXPECT_EQ(SLive::s_count, 2);
}

// The expected capacity is the old one rounded up to a multiple of the step, plus one further
// step. For 7 and 4 that is 8, then 12; for 1 and 3 it is 3, then 6; for 0 and 5 it is 0, then 5.
TEST(VxCompactArray, GrowthStepsToNextMultipleAfterOne) {
    struct SCase {
        u32 capacity, step, grown;
    };
    const SCase cases[] = {
        {128, 128, 256},                                    // default
        {256, 128, 384}, {7, 4, 12},                        // odd capacity: not the next multiple (8)
        {6, 6, 12},      {1, 3, 6},  {0, 5, 5}, {5, 0, 6},  // a zero step counts as 1
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << "/" << c.step);
        CVxCompactArray<int> a(c.capacity, c.step);
        int x = 0;
        // Runs to capacity inclusive, so the last Add is the one that no longer fits. The same
        // address is added repeatedly, since duplicates are allowed.
        for (u32 i = 0; i <= c.capacity; ++i) ASSERT_EQ(a.Add(&x), i32(i));
        EXPECT_EQ(a.GetCapacity(), c.grown);
        EXPECT_EQ(a.GetCount(), c.capacity + 1);
    }
}

TEST(VxCompactArray, GrowthIsCappedInsteadOfWrapping) {
    u32 out = 0;
    // The capacity already equals the limit, so there is no room to grow and the call reports
    // failure.
    EXPECT_FALSE(VxGrowCapacity(0x7FFFFFFFu, 128, 0x7FFFFFFFu, out));
    // 0x7FFFFF80 is a multiple of 128, and one more step gives 0x80000000, one above the limit.
    // The result is the limit itself, although that is not a multiple of the step.
    ASSERT_TRUE(VxGrowCapacity(0x7FFFFF80u, 128, 0x7FFFFFFFu, out));
    EXPECT_EQ(out, 0x7FFFFFFFu);
    // Rounding 0xFFFFFF00 up to a multiple of 0x80000000 gives 0x100000000, which 32 bits cannot
    // hold. Wrapped arithmetic would yield a capacity smaller than the old one.
    ASSERT_TRUE(VxGrowCapacity(0xFFFFFF00u, 0x80000000u, 0xFFFFFFFFu, out));
    EXPECT_EQ(out, 0xFFFFFFFFu);
}

TEST(VxCompactArray, AddInsertRemoveShiftTheTail) {
    int v[5] = {0, 1, 2, 3, 4};
    CVxCompactArray<int> a(2, 2);
    EXPECT_EQ(a.GetLast(), nullptr);
    EXPECT_EQ(a.Add(&v[0]), 0);
    EXPECT_EQ(a.Add(&v[2]), 1);
    // The array is full at two elements, so this insertion has to grow the storage as well as
    // shift the tail. The one at index 3 meets the same case with four elements.
    EXPECT_EQ(a.InsertAt(1, &v[1]), 1);
    EXPECT_EQ(a.Add(&v[4]), 3);
    EXPECT_EQ(a.InsertAt(3, &v[3]), 3);
    EXPECT_EQ(a.InsertAt(9, &v[3]), -1);
    ASSERT_EQ(a.GetCount(), 5u);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(a[i], &v[i]);
    EXPECT_EQ(a.GetLast(), &v[4]);
    EXPECT_EQ(a.Find(&v[3]), 3);

    EXPECT_EQ(a.RemoveAt(1), &v[1]);
    // The first removal moved v[4] from index 4 to 3. Once it is gone, index 3 lies past the end,
    // and removing there gives null.
    EXPECT_EQ(a.RemoveAt(3), &v[4]);
    EXPECT_EQ(a.RemoveAt(3), nullptr);
    EXPECT_EQ(a.GetCount(), 3u);
    EXPECT_EQ(a[0], &v[0]);
    EXPECT_EQ(a[1], &v[2]);
    EXPECT_EQ(a[2], &v[3]);
    EXPECT_EQ(a[3], nullptr);
    // SetAt replaces existing entries and does not extend the array, so an index equal to the
    // count is refused.
    EXPECT_FALSE(a.SetAt(3, &v[0]));
    EXPECT_TRUE(a.SetAt(0, &v[4]));
    // The comparison receives the stored pointers and has to look through them. The array {4, 2,
    // 3} becomes {2, 3, 4}.
    a.Sort([](const int* x, const int* y) { return *x < *y; });
    EXPECT_EQ(a[0], &v[2]);
    EXPECT_EQ(a.GetLast(), &v[4]);
}

TEST(VxCompactArray, OnlyTheDeletingArrayDeletesElements) {
    SLive::s_count = 0;
    SLive keep;
    {
        CVxCompactArray<SLive> plain;
        plain.Add(&keep);
        plain.RemoveAll();
        EXPECT_EQ(plain.GetCount(), 0u);
        plain.Add(&keep);
    }
    EXPECT_EQ(SLive::s_count, 1);
    {
        // Starting at capacity 1 with step 1, five adds grow the storage four times (2, 3, 4, 5).
        // Moving the pointers must not delete what they point to, hence the count of 6 with keep.
        CVxDeletingCompactArray<SLive> owning(1, 1);
        for (int i = 0; i < 5; ++i) owning.Add(new SLive(i));
        EXPECT_EQ(SLive::s_count, 6);
        delete owning.RemoveAt(0);
        CVxCompactArray<SLive>& asPlain = owning;
        asPlain.RemoveAll();
        EXPECT_EQ(SLive::s_count, 1);
        owning.Add(new SLive(9));
    }
    EXPECT_EQ(SLive::s_count, 1);
}

TEST(VxSparseArray, GrowsAtEitherEndAndKeepsContents) {
    int v[4];
    CVxSparseArray<void> a;
    // An empty window reports -1 as its first index, which cannot be mistaken for an entry at 0.
    EXPECT_EQ(a.GetFirstIndex(), -1);
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(a.GetAt(0), nullptr);

    ASSERT_TRUE(a.SetAt(500, &v[0]));
    ASSERT_TRUE(a.SetAt(3, &v[1]));     // grows downwards
    ASSERT_TRUE(a.SetAt(1000, &v[2]));  // grows upwards
    ASSERT_TRUE(a.SetAt(499, &v[3]));
    EXPECT_EQ(a.GetFirstIndex(), 3);
    EXPECT_EQ(a.GetLastIndex(), 1000);
    // The count is the span of the window, 1000 - 3 + 1 = 998, not the four entries that were set.
    EXPECT_EQ(a.GetCount(), 998u);
    EXPECT_EQ(a.GetAt(500), &v[0]);
    EXPECT_EQ(a.GetAt(3), &v[1]);
    EXPECT_EQ(a.GetAt(1000), &v[2]);
    EXPECT_EQ(a.GetAt(499), &v[3]);
    // Index 4 lies inside the window but was not set; the two below lie outside it. They read
    // alike, so a null result does not tell a gap from an index out of range.
    EXPECT_EQ(a.GetAt(4), nullptr);
    EXPECT_EQ(a.GetAt(-1), nullptr);
    EXPECT_EQ(a.GetAt(0x7FFFFFFF), nullptr);

    a.Reset();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetAt(500), nullptr);
}

TEST(VxSparseArray, FarIndexIsRefusedWithoutChange) {
    int v;
    CVxSparseArray<void> a;
    ASSERT_TRUE(a.SetAt(0, &v));
    // The window has to cover index 0 and the new index together, here 2^31 slots. The distance
    // between the entries decides, not the height of the index.
    EXPECT_FALSE(a.SetAt(0x7FFFFFFF, &v));
    EXPECT_FALSE(a.SetAt(i32(CVxSparseArray<void>::kMaxWindow) + 200, &v));
    EXPECT_FALSE(a.SetAt(-5, &v));
    EXPECT_EQ(a.GetLastIndex(), 0);
    EXPECT_EQ(a.GetCount(), 1u);

    // Alone, a high index only needs one step of window.
    CVxSparseArray<void> b;
    ASSERT_TRUE(b.SetAt(0x7FFFFFFF, &v));
    EXPECT_EQ(b.GetAt(0x7FFFFFFF), &v);
    // The next index would be 0x80000000, which i32 cannot represent, so Add reports -1.
    EXPECT_EQ(b.Add(&v), -1);  // no index after the largest
}

TEST(VxDeque, StackUseAndOwnership) {
    SLive::s_count = 0;
    {
        CVxDeletingDeque<SLive> stack;
        for (int i = 0; i < 300; ++i) ASSERT_EQ(stack.Add(new SLive(i)), i);
        EXPECT_EQ(stack.GetCount(), 300u);
        EXPECT_EQ(stack.GetFirst()->value, 0);
        EXPECT_EQ(stack.GetLast()->value, 299);
        SLive* top = stack.RemoveLast();
        EXPECT_EQ(top->value, 299);
        delete top;
        SLive* bottom = stack.RemoveFirst();
        EXPECT_EQ(bottom->value, 0);
        delete bottom;
        // Taking from the front does not renumber the rest: entries keep their indices, so the
        // range is now 1 to 298.
        EXPECT_EQ(stack.GetFirstIndex(), 1);
        EXPECT_EQ(stack.GetLastIndex(), 298);
        EXPECT_EQ(SLive::s_count, 298);
    }
    EXPECT_EQ(SLive::s_count, 0);

    SLive one(1);
    CVxDeque<SLive> plain;
    ASSERT_EQ(plain.Add(&one), 0);
    EXPECT_EQ(plain.RemoveLast(), &one);
    // Removing the sole element brings the deque back to its empty state, with -1 as first index
    // and null from further removals.
    EXPECT_EQ(plain.GetFirstIndex(), -1);
    EXPECT_EQ(plain.RemoveLast(), nullptr);
    plain.Add(&one);
    plain.RemoveAll();
    EXPECT_EQ(SLive::s_count, 1);
}

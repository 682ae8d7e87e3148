// The sorted name index and its owning variant.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/foundation/containers/VxIndex.h"

namespace {

// Counts live objects, so a test can tell whether an index deleted a value. Copies are not counted
// on construction, so the tests pass values by pointer only.
struct SLive {
    static int s_count;
    int value;
    explicit SLive(int v = 0) : value(v) { ++s_count; }
    ~SLive() { --s_count; }
};
int SLive::s_count = 0;

// Equal neighbours are legal because colliding names share a key, hence LE and not LT. A failed
// ASSERT leaves only this helper, not the calling test.
template <class I>
void ExpectSorted(const I& index) {
    for (u32 i = 1; i < index.GetCount(); ++i) ASSERT_LE(index.GetNameKey(i - 1), index.GetNameKey(i)) << "at " << i;
}

}  // namespace

TEST(VxIndex, CollidingNamesAreSeparateEntriesInInsertionOrder) {
    // A real CRC-32 collision: both names share the key 0x74176F96.
    ASSERT_EQ(CVxIndex<int>::NameKey("plumless"), 0x74176F96u);
    // The different case here also shows that the default key ignores case.
    ASSERT_EQ(CVxIndex<int>::NameKey("BUCKEROO"), 0x74176F96u);
    int a = 1, b = 2, c = 3;
    CVxIndex<int> index;
    ASSERT_TRUE(index.Set("alpha", &c));
    ASSERT_TRUE(index.Set("plumless", &a));
    ASSERT_TRUE(index.Set("buckeroo", &b));
    EXPECT_EQ(index.GetCount(), 3u);
    EXPECT_EQ(index.Find("PlumLess"), &a);
    EXPECT_EQ(index.Find(CVxString("Buckeroo")), &b);
    EXPECT_EQ(index.Find("alpha"), &c);

    // With several equal keys the exact search must return the first of the run; the next position
    // then holds the other name. Find has to compare the names as well, since the key alone cannot
    // tell them apart.
    const i32 first = index.FindHashPosition(0x74176F96u, CVxIndex<int>::kExact);
    ASSERT_GE(first, 0);
    EXPECT_EQ(index.GetKey(u32(first)), "plumless");  // inserted first, stays first
    EXPECT_EQ(index.GetKey(u32(first) + 1), "buckeroo");

    // Removing the first of the run leaves the second findable.
    ASSERT_TRUE(index.Set("PLUMLESS", nullptr));
    EXPECT_EQ(index.Find("plumless"), nullptr);
    EXPECT_EQ(index.Find("buckeroo"), &b);
    EXPECT_EQ(index.GetCount(), 2u);
}

TEST(VxIndex, ManyInsertsGrowAndStayFindableIgnoringCase) {
    // Sized up front because the index stores pointers to the elements; a vector that grew later
    // would move them and leave those pointers dangling.
    std::vector<int> values(300);
    CVxIndex<int> index;
    for (int i = 0; i < 300; ++i) {
        values[size_t(i)] = i;
        ASSERT_TRUE(index.Set(CVxString().Format("Name%d", i), &values[size_t(i)]));
    }
    EXPECT_EQ(index.GetCount(), 300u);
    EXPECT_EQ(index.GetCapacity(), 384u);  // 128, then two steps of 128
    ExpectSorted(index);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(index.Find(CVxString().Format("nAME%d", i)), &values[size_t(i)]) << i;
    }
    EXPECT_EQ(index.Find("Name300"), nullptr);
    EXPECT_EQ(index.Find(""), nullptr);
    EXPECT_EQ(index.Find(static_cast<const char*>(nullptr)), nullptr);

    // Setting null removes an entry. The even names go, which leaves 150 odd ones, and the
    // spelling differs from the one inserted.
    for (int i = 0; i < 300; i += 2) ASSERT_TRUE(index.Set(CVxString().Format("name%d", i), nullptr));
    EXPECT_EQ(index.GetCount(), 150u);
    ExpectSorted(index);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(index.Find(CVxString().Format("Name%d", i)), i % 2 ? &values[size_t(i)] : nullptr);
}

TEST(VxIndex, EmptyIndexAndNullSets) {
    CVxIndex<int> index;
    EXPECT_EQ(index.Find("x"), nullptr);
    EXPECT_EQ(index.FindHashPosition(5, CVxIndex<int>::kFirstNotLess), -1);
    EXPECT_EQ(index.FindHashPosition(5, CVxIndex<int>::kLastNotGreater), -1);
    EXPECT_TRUE(index.Set("missing", nullptr));  // nothing to remove
    EXPECT_EQ(index.GetCount(), 0u);
    // Position 0 is already past the end here, so the accessors must answer with an empty key or
    // null.
    EXPECT_EQ(index.GetKey(0), "");
    EXPECT_EQ(index.GetValue(0), nullptr);
    EXPECT_EQ(index.GetEntry(0), nullptr);
}

TEST(VxIndex, FindHashPositionModesMatchALinearScan) {
    int v = 0;
    CVxIndex<int> index;
    // The values do not matter, so all names share one. The colliding pair puts a duplicate key in
    // the list, where searching for the first and for the last match gives different positions.
    for (const char* n : {"a", "b", "c", "plumless", "buckeroo", "d", "e", "f", "g"}) ASSERT_TRUE(index.Set(n, &v));
    std::vector<u32> keys;
    for (u32 i = 0; i < index.GetCount(); ++i) keys.push_back(index.GetNameKey(i));

    // Restates the modes as plain scans over the sorted keys: 0 first equal, 1 first greater, 2
    // first not less, 3 last less, 4 last not greater. -1 means that no key fits.
    auto reference = [&](u32 key, u32 mode) -> i32 {
        const i32 n = i32(keys.size());
        switch (mode) {
            case 0:
                for (i32 i = 0; i < n; ++i)
                    if (keys[size_t(i)] == key) return i;
                return -1;
            case 1:
                for (i32 i = 0; i < n; ++i)
                    if (keys[size_t(i)] > key) return i;
                return -1;
            case 2:
                for (i32 i = 0; i < n; ++i)
                    if (keys[size_t(i)] >= key) return i;
                return -1;
            case 3:
                for (i32 i = n - 1; i >= 0; --i)
                    if (keys[size_t(i)] < key) return i;
                return -1;
            case 4:
                for (i32 i = n - 1; i >= 0; --i)
                    if (keys[size_t(i)] <= key) return i;
                return -1;
        }
        return -1;
    };
    // Probes both ends of the key range, then each key and its two neighbours, so that hits, gaps
    // and positions before the first or after the last key are covered.
    std::vector<u32> probes = {0u, 0xFFFFFFFFu};
    for (u32 k : keys) probes.insert(probes.end(), {k - 1, k, k + 1});
    for (u32 probe : probes)
        for (u32 mode = 0; mode <= 4; ++mode)
            EXPECT_EQ(index.FindHashPosition(probe, mode), reference(probe, mode)) << probe << " mode " << mode;
    // An unknown mode finds nothing, even for a key that is present.
    EXPECT_EQ(index.FindHashPosition(keys[0], 7), -1);
}

TEST(VxIndex, CaseSensitiveVariantKeepsCasesApart) {
    int lower = 1, upper = 2;
    CVxIndex<int, 1> index;
    // The extra parentheses keep the comma of the template arguments from splitting the macro
    // arguments.
    EXPECT_EQ((CVxIndex<int, 1>::NameKey("a")), CVxString("a").GetCRC32(false));
    ASSERT_TRUE(index.Set("a", &lower));
    ASSERT_TRUE(index.Set("A", &upper));
    EXPECT_EQ(index.GetCount(), 2u);
    EXPECT_EQ(index.Find("a"), &lower);
    EXPECT_EQ(index.Find("A"), &upper);
    ASSERT_TRUE(index.Set("A", nullptr));
    EXPECT_EQ(index.Find("A"), nullptr);
    EXPECT_EQ(index.Find("a"), &lower);
}

TEST(VxIndex, PlainIndexNeverDeletesValues) {
    // The counter is static and outlives a test, so each test that uses it starts from 0.
    SLive::s_count = 0;
    // These live on the stack, so an index that deleted them would free memory that never came
    // from new.
    SLive a(1), b(2);
    {
        CVxIndex<SLive> index;
        index.Set("x", &a);
        index.Set("X", &b);  // same name: replaced, old value kept alive
        EXPECT_EQ(index.GetCount(), 1u);
        EXPECT_EQ(index.Find("x"), &b);
        EXPECT_EQ(index.GetKey(0), "x");  // the first spelling stays the key
        index.Set("y", &a);
        index.Set("y", nullptr);
        index.Set("z", &a);
        index.RemoveAll();
        EXPECT_EQ(index.GetCount(), 0u);
        // Leaves an entry in place so that the destructor, too, runs with a value it must not
        // delete.
        index.Set("w", &a);
    }
    EXPECT_EQ(SLive::s_count, 2);
}

TEST(VxIndex, DeletingIndexDeletesWhatItDrops) {
    SLive::s_count = 0;
    {
        CVxDeletingIndex<SLive> index;
        SLive* first = new SLive(1);
        index.Set("k", first);
        // The index has to notice that old and new pointer are equal before it deletes the old
        // value; otherwise the entry would point to a destroyed object.
        index.Set("k", first);  // the same pointer again: kept
        EXPECT_EQ(SLive::s_count, 1);
        EXPECT_EQ(index.Find("K")->value, 1);

        index.Set("K", new SLive(2));  // replaced: the old value is deleted
        EXPECT_EQ(SLive::s_count, 1);
        EXPECT_EQ(index.Find("k")->value, 2);

        index.Set("gone", new SLive(3));
        index.Set("gone", nullptr);  // removed: deleted
        EXPECT_EQ(SLive::s_count, 1);

        SLive* taken = new SLive(4);
        index.Set("taken", taken);
        // Remove passes ownership to the caller, who must delete the object. The count of 2 is
        // this one plus the value under "k".
        EXPECT_EQ(index.Remove("TAKEN"), taken);  // handed back, not deleted
        EXPECT_EQ(SLive::s_count, 2);
        delete taken;

        // More entries than the first 128 slots hold, so the values must also survive growth
        // without being deleted or lost.
        for (int i = 0; i < 200; ++i) index.Set(CVxString().Format("v%d", i), new SLive(i));
        // The static type is the plain index, so the deletion has to follow from the object's real
        // type.
        CVxIndex<SLive>& asPlain = index;
        asPlain.RemoveAll();  // through the base: still deletes
        EXPECT_EQ(SLive::s_count, 0);
        // The index stays usable after RemoveAll, and this value is left for the destructor.
        index.Set("last", new SLive(5));
    }
    EXPECT_EQ(SLive::s_count, 0);  // destruction deletes
}

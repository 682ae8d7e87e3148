/*
 * Checks the chain of class ids that an object collects while it is being built, and the kind
 * tests that search it. Each test class appends its own id in its constructor, after its base has
 * done the same, so a chain runs from the outermost base to the final class. The tests cover a
 * full chain, one level too many, the ways of copying an object, and the uniqueness of the ids. A
 * last test lets sixteen threads ask for the same id for the first time together.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "imaging/foundation/objects/VxRunTimeTypeInfo.h"

namespace {

// A nine-deep hierarchy: one class more than a chain holds.
#define VX_TEST_LEVEL(Name, Base)                                          \
    class Name : public Base {                                             \
        VX_DECLARE_CLASS_ID(Name);                                         \
        Name() { AppendClassId(GetClassTypeId()); }                        \
        Name(const Name& o) : Base(o) { AppendClassId(GetClassTypeId()); } \
        Name& operator=(const Name&) = default;                            \
    }
VX_TEST_LEVEL(CLevel1, CVxRunTimeTypeInfo);
VX_TEST_LEVEL(CLevel2, CLevel1);
VX_TEST_LEVEL(CLevel3, CLevel2);
VX_TEST_LEVEL(CLevel4, CLevel3);
VX_TEST_LEVEL(CLevel5, CLevel4);
VX_TEST_LEVEL(CLevel6, CLevel5);
VX_TEST_LEVEL(CLevel7, CLevel6);
VX_TEST_LEVEL(CLevel8, CLevel7);
VX_TEST_LEVEL(CLevel9, CLevel8);
VX_TEST_LEVEL(CUnrelated, CVxRunTimeTypeInfo);
#undef VX_TEST_LEVEL

// No other test asks for the id of this class, so its first request really happens inside the
// thread race below. Using it elsewhere would take the point out of that test.
class CRaced : public CVxRunTimeTypeInfo {
    VX_DECLARE_CLASS_ID(CRaced);
};

}  // namespace

TEST(Rtti, ChainOfEightAndKindTests) {
    CLevel8 eight;
    EXPECT_EQ(eight.GetClassIdCount(), 8u);
    EXPECT_TRUE(eight.IsKindOf<CLevel1>());
    EXPECT_TRUE(eight.IsKindOf<CLevel5>());
    EXPECT_TRUE(eight.IsKindOf<CLevel8>());
    EXPECT_FALSE(eight.IsKindOf<CLevel9>());
    EXPECT_FALSE(eight.IsKindOf<CUnrelated>());
    EXPECT_EQ(eight.GetClassId(0), CLevel1::GetClassTypeId());
    EXPECT_EQ(eight.GetClassId(7), CLevel8::GetClassTypeId());
    // An index past the end of the chain gives 0, which is not the id of a class.
    EXPECT_EQ(eight.GetClassId(8), 0u);

    CLevel3 three;
    EXPECT_TRUE(three.IsKindOf<CLevel2>());
    EXPECT_FALSE(three.IsKindOf<CLevel4>());
    // Id 0 must match nothing, even though GetClassId returns 0 beyond the three entries in use.
    EXPECT_FALSE(three.IsKindOf(0u));

    // Deeper than a chain holds: the first eight stay, nothing overflows.
    CLevel9 nine;
    // The ninth append is dropped, so the object is not recognised as its own class CLevel9, while
    // the eight bases still are.
    EXPECT_EQ(nine.GetClassIdCount(), 8u);
    EXPECT_TRUE(nine.IsKindOf<CLevel8>());
    EXPECT_FALSE(nine.IsKindOf<CLevel9>());
}

namespace {
// Declares no copy constructor, so a copy runs only the one of CLevel2. Its own id can reach the
// copy only by being taken over with the chain of the source.
class CImplicitCopy : public CLevel2 {
    VX_DECLARE_CLASS_ID(CImplicitCopy);
    CImplicitCopy() { AppendClassId(GetClassTypeId()); }
};
}  // namespace

TEST(Rtti, CopiesKeepTheirChainWithoutDuplicates) {
    CLevel3 a;
    CLevel3 b(a);  // every copy constructor appends again
    // Appending an id that is already in the chain must add nothing. Otherwise the three ids taken
    // from the source plus three appends would make six.
    EXPECT_EQ(b.GetClassIdCount(), 3u);
    b = a;
    EXPECT_EQ(b.GetClassIdCount(), 3u);
    EXPECT_TRUE(b.IsKindOf<CLevel3>());

    CImplicitCopy c;
    CImplicitCopy d(c);  // the implicit copy appends nothing of its own
    EXPECT_TRUE(d.IsKindOf<CImplicitCopy>());
    // The three entries are CLevel1, CLevel2 and CImplicitCopy.
    EXPECT_EQ(d.GetClassIdCount(), 3u);
}

TEST(Rtti, ClassIdsAreDistinctAndStable) {
    const std::set<u32> ids = {CLevel1::GetClassTypeId(), CLevel2::GetClassTypeId(), CLevel3::GetClassTypeId(),
                               CUnrelated::GetClassTypeId()};
    // A set drops equal values, so two classes sharing an id would make it smaller than four.
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.count(0u), 0u);
    EXPECT_EQ(CLevel2::GetClassTypeId(), CLevel2::GetClassTypeId());
}

TEST(RttiThreaded, RacingFirstCallsAgreeOnOneId) {
    // Sized before the threads start: each thread writes only its own element and the vector never
    // reallocates under them.
    std::vector<u32> seen(16, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes i while the threads are starting.
    for (int i = 0; i < 16; ++i) threads.emplace_back([&seen, i] { seen[i] = CRaced::GetClassTypeId(); });
    for (auto& t : threads) t.join();
    for (u32 id : seen) EXPECT_EQ(id, seen[0]);
    EXPECT_NE(seen[0], 0u);
}

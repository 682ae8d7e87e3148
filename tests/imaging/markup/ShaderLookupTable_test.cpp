// The lookup table: swizzles, storage growth, keys, sampling and copies.
#include <gtest/gtest.h>

#include <cstring>

#include "MarkupTestSupport.h"
#include "imaging/foundation/crypto/VxGuid.h"

namespace {

TEST(ShaderLookupTable, ParseSwizzle) {
    struct SCase {
        const char* swizzle;
        u32 count;
        u32 entries[4];
        u32 largestRow;
    };
    // An entry is row * 4096 + channel, with r, g, b, a or x, y, z, w in either case standing for
    // 0 to 3: "3w" gives 3 * 4096 + 3 = 12291. A missing channel letter means channel 0, and
    // spaces around a token are dropped.
    const SCase cases[] = {
        {"0r,0g,0b,0a", 4, {0, 1, 2, 3}, 0},
        {" 2 b ", 1, {2 * 4096 + 2}, 2},
        {"g", 1, {1}, 0},
        {"0r,0g", 4, {0, 1, 0, 0}, 0},
        {",,1g,,2b", 2, {4096 + 1, 2 * 4096 + 2}, 2},  // empty tokens are skipped
        {"1X, 3w,0Z,2y", 4, {4096, 3 * 4096 + 3, 2, 2 * 4096 + 1}, 3},
        {"7", 1, {7 * 4096}, 7},
        {"q,-1r", 2, {0, 0}, 0},  // not a row number: row 0
        {"", 2, {0, 0}, 0},
        {"4095a", 1, {4095 * 4096 + 3}, 4095},
    };
    for (const SCase& t : cases) {
        // The 99s show that every requested output is written: "0r,0g" with a count of 4 must turn
        // the last two into 0.
        u32 entries[4] = {99, 99, 99, 99};
        u32 largest = 99;
        ASSERT_TRUE(CVxShaderLookupTable::ParseSwizzle(t.swizzle, t.count, entries, largest)) << t.swizzle;
        for (u32 n = 0; n < t.count; ++n) EXPECT_EQ(entries[n], t.entries[n]) << t.swizzle << " #" << n;
        EXPECT_EQ(largest, t.largestRow) << t.swizzle;
    }
    // Rows that would overflow the 32-bit entries refuse the function.
    u32 e[1], largest;
    EXPECT_FALSE(CVxShaderLookupTable::ParseSwizzle("4096r", 1, e, largest));
    // Twenty digits exceed even 64 bits, so the number must not wrap round to a small, acceptable
    // row.
    EXPECT_FALSE(CVxShaderLookupTable::ParseSwizzle("99999999999999999999r", 1, e, largest));
    CVxShaderLookupTable table(0);
    EXPECT_FALSE(table.AddFunction(CVxShaderLookupTable::kContrast, "1048576r", "a,b"));
    EXPECT_FALSE(table.AddFunction(14, "0r", "a,b"));
    // A function refused for its row or for its kind leaves nothing behind in the table.
    EXPECT_EQ(table.GetFunctionCount(), 0u);
}

TEST(ShaderLookupTable, StorageGrowsByDoubling) {
    CVxShaderLookupTable table(5);
    // The largest row named decides the row count: row 3 needs rows 0 to 3, although only one of
    // them is written.
    ASSERT_TRUE(table.AddFunction(CVxShaderLookupTable::kContrast, "3a", "a,b"));
    EXPECT_EQ(table.GetRowCount(), 4u);
    EXPECT_EQ(table.GetRowCapacity(), 0u);  // nothing until the first Update
    table.Update(nullptr, nullptr, "t", nullptr);
    EXPECT_EQ(table.GetRowCapacity(), 4u);
    // A row is 4096 floats, or 16384 bytes. The 16 bytes on top leave room to move the start of
    // the rows to the 16-byte boundary checked next.
    EXPECT_EQ(table.GetStorageBytes(), 4u * 16384 + 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.GetRows()) % 16, 0u);

    CVxShaderLookupTable grown(0);
    ASSERT_TRUE(grown.AddFunction(CVxShaderLookupTable::kContrast, "0r", "a,b"));
    grown.Update(nullptr, nullptr, "t", nullptr);
    EXPECT_EQ(grown.GetRowCapacity(), 1u);
    // Row 2 raises the count to 3, and the capacity doubles from 1 past 2 to 4 at the next Update.
    ASSERT_TRUE(grown.AddFunction(CVxShaderLookupTable::kContrast, "2r", "a,b"));
    grown.Update(nullptr, nullptr, "t", nullptr);
    EXPECT_EQ(grown.GetRowCount(), 3u);
    EXPECT_EQ(grown.GetRowCapacity(), 4u);
}

TEST(ShaderLookupTable, KeysFollowTheInputs) {
    using moxcore::utility::Guid;
    // An empty table hashes its tag, and the parameters' key word.
    CVxShaderLookupTable empty(0);
    empty.Update(nullptr, nullptr, "t", nullptr);
    EXPECT_EQ(empty.GetRowCapacity(), 0u);
    moxcore::utility::HashValueMixerState h;
    // 24 is the length of the tag without its terminating zero.
    moxcore::utility::UpdateHashState(h, "TintoraShaderLookupTable", 24);
    EXPECT_EQ(empty.GetContentKey(), moxcore::utility::GetHashResult(h));
    auto params = std::make_shared<KG::ColorConvertParams>();
    params->keyWord = 0x12345678;
    empty.Update(nullptr, nullptr, "t", params);
    // Hashing goes on in the same state, so taking the result above must not have closed it.
    moxcore::utility::UpdateHashState(h, &params->keyWord, 4);
    EXPECT_EQ(empty.GetContentKey(), moxcore::utility::GetHashResult(h));

    SLookupRig a(CVxShaderLookupTable::kContrast, {0, 0.5});
    // A second rig with equal inputs shows that the key depends on the content and not on which
    // table holds it.
    SLookupRig b(CVxShaderLookupTable::kContrast, {0, 0.5});
    a.Update();
    b.Update();
    const Guid first = a.Key();
    a.Update();  // every call rebuilds: same inputs, same keys
    EXPECT_EQ(a.Key(), first);
    EXPECT_EQ(b.Key(), first);
    Guid boundA, boundB;
    a.table->GetBoundTextureKey(&boundA);
    b.table->GetBoundTextureKey(&boundB);
    EXPECT_EQ(boundA, boundB);
    // The bound texture key is equal for equal tables too, but it is a value of its own and can't
    // stand in for the content key.
    EXPECT_NE(boundA, first);
    // Changes v1.x from 0.5 to 0.25, which has to reach the key through the next Update.
    a.SetComponent(1, 0, 0.25);
    a.Update();
    EXPECT_NE(a.Key(), first);
}

TEST(ShaderLookupTable, SampleRowInterpolatesAndClamps) {
    SLookupRig rig(CVxShaderLookupTable::kPrimaryRGBCurves, {});
    rig.Update();  // identity curves: entry i holds i / 1023
    struct SCase {
        float x;
        float expected;
    };
    // 0.5 / 1023 lies halfway between entries 0 and 1, and 0.25 falls at 255.75, three quarters of
    // the way from entry 255 to 256. Inputs below 0 or above 1 take the first or last entry.
    const SCase cases[] = {{0.0f, 0.0f}, {-1.0f, 0.0f}, {0.5f / 1023, 0.5f / 1023}, {1.0f, 1.0f}, {2.0f, 1.0f}, {0.25f, 0.25f}};
    for (const SCase& t : cases) {
        float out[4] = {-1, -1, -1, -1};
        rig.table->SampleRow(0, t.x, out);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(out[c], t.expected, 2e-6) << t.x;
    }
    float out[4] = {-7, -7, -7, -7};
    rig.table->SampleRow(1, 0.5f, out);  // beyond the capacity: untouched
    EXPECT_EQ(out[0], -7.0f);
}

TEST(ShaderLookupTable, CopiesRebuildAtTheirFirstUpdate) {
    SLookupRig rig(CVxShaderLookupTable::kContrast, {0, 0.5}, "1r");
    // Update fetches a variable's text from the layer under the variable's name, so v0 gets "0"
    // here.
    rig.layer.SetString("v0", "0", "0");
    rig.Update();
    EXPECT_STREQ(rig.table->GetFunction(0)->GetVariable(0)->text.GetText(), "0");
    // A copy takes over the functions, their channels and the row count, but not the rows, the key
    // or the texts read from the layer.
    CVxShaderLookupTable copy(*rig.table);
    EXPECT_EQ(copy.GetRowCount(), 2u);
    EXPECT_EQ(copy.GetRowCapacity(), 0u);
    EXPECT_EQ(copy.GetRows(), nullptr);
    EXPECT_TRUE(copy.GetContentKey().IsNull());
    ASSERT_EQ(copy.GetFunctionCount(), 1u);
    EXPECT_TRUE(copy.GetFunction(0)->GetVariable(0)->text.IsEmpty());
    EXPECT_EQ(copy.GetFunction(0)->m_Channels[0], 4096u);
    copy.Update(&rig.script, &rig.layer, "Table", nullptr);
    EXPECT_EQ(copy.GetContentKey(), rig.Key());
    // Compares row 1 alone, 4096 floats in and 16384 bytes long, as it is the row that "1r"
    // writes.
    EXPECT_EQ(std::memcmp(copy.GetRows() + 4096, rig.table->GetRows() + 4096, 16384), 0);
    EXPECT_STREQ(copy.GetFunction(0)->GetVariable(0)->text.GetText(), "0");
}

TEST(ShaderLookupTable, FunctionVariablesAreTakenAsTheyStand) {
    CVxShaderLookupTable table(0);
    // Empty names are skipped, but spaces stay part of a name, unlike in a swizzle: the list
    // yields "a", " b" and "c ".
    ASSERT_TRUE(table.AddFunction(CVxShaderLookupTable::kFade, "0r,0g", ",a, b,,c ,"));
    const CVxShaderLookupTable::CFunction* f = table.GetFunction(0);
    ASSERT_EQ(f->GetVariableCount(), 3u);
    EXPECT_STREQ(f->GetVariable(1)->name.GetText(), " b");
    EXPECT_STREQ(f->GetVariable(2)->name.GetText(), "c ");
    // Before the first Update a variable holds these placeholders, kUnread as value and "#" as
    // text.
    EXPECT_EQ(f->GetVariable(0)->value[0], CVxShaderLookupTable::kUnread);
    EXPECT_STREQ(f->GetVariable(0)->text.GetText(), "#");
}

TEST(ShaderLookupTable, GuidText) {
    EXPECT_TRUE(GuidFromString("").IsNull());
    const CVxGuid made = GuidFromString("xy");
    EXPECT_FALSE(made.IsNull());
    // Text that is no GUID yields a fresh one at each call, so two calls with "xy" differ, while
    // empty text yields the null GUID.
    EXPECT_NE(GuidFromString("xy"), made);
    const CVxGuid parsed = GuidFromString("0123abcd-4567-89ab-cdef-0123456789ab");
    EXPECT_EQ(parsed.m_uData1, 0x0123abcdu);
    EXPECT_STREQ(GuidToString(parsed).GetText(), "0123abcd-4567-89ab-cdef-0123456789ab");
}

}  // namespace

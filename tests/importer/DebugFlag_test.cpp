/*
 * Checks how DebugFlagIsTrue reads a flag from the debug database: the default counts only while
 * the entry is missing, and any stored text, even an empty one, overrides it.
 */
#include <gtest/gtest.h>

#include "importer/VxDebugFlag.h"
#include "platform/moxcore/MoxDebugDatabase.h"

TEST(DebugFlag, OnlyTheExactTextTrueCounts) {
    auto& db = moxcore::debug::DebugDatabase::Instance();
    const char* kName = "F65Decoder.DisableGamutCorrection";

    // The database instance is shared, so the entry is removed before and after.
    db.RemoveEntry(kName);
    EXPECT_FALSE(DebugFlagIsTrue(kName, false));
    EXPECT_TRUE(DebugFlagIsTrue(kName, true));

    struct Case {
        const char* text;
        bool want;
    };
    const Case cases[] = {{"true", true}, {"True", false}, {"TRUE", false}, {"1", false}, {"true ", false}, {"", false}, {"false", false}};
    for (const Case& c : cases) {
        db.SetEntry(kName, c.text);
        EXPECT_EQ(DebugFlagIsTrue(kName, false), c.want) << '"' << c.text << '"';
        EXPECT_EQ(DebugFlagIsTrue(kName, true), c.want) << '"' << c.text << "\" with default true";
    }
    db.RemoveEntry(kName);
}

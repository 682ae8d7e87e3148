/*
 * Exercises CVxPropertyList as a set of named texts: merging two lists, the checksum and the XML
 * form. Names match without regard to case, and the weak flag of a value helps decide which text
 * survives a merge. The XML tests reach the reader through ReadBack, where an unknown tag comes
 * back as a CVxError and a failure of the parser itself as an exception. The last test writes,
 * reads and merges on several threads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/storage/VxPropertyList.h"
#include "imaging/storage/VxXMLFile.h"

namespace {

enum EState { kAbsent, kWeak, kStrong };

void Put(CVxPropertyList& list, const char* name, const char* text, EState state) {
    if (state == kAbsent) return;
    // The flag is set before the value is handed over; from SetValue on, the list is relied on to
    // own the pointer.
    CVxValue* v = new CVxValue(name, text);
    v->SetWeak(state == kWeak);
    list.SetValue(v);
}

// Destination state x source state x overwrite -> which text survives.
TEST(PropertyList, StrengthRuleTable) {
    struct SRow {
        EState destination;
        EState source;
        bool overwrite;
        const char* result;  // "dst", "src" or "" (still absent)
    };
    // A stronger source wins whatever overwrite says, a weaker one never does, and at equal
    // strength overwrite decides. So strong over weak gives "src" even with false, and weak over
    // strong keeps "dst" even with true. An absent value ranks below a weak one.
    const SRow rows[] = {
        {kAbsent, kAbsent, false, ""},    {kAbsent, kAbsent, true, ""},    {kAbsent, kWeak, false, "src"}, {kAbsent, kWeak, true, "src"},
        {kAbsent, kStrong, false, "src"}, {kAbsent, kStrong, true, "src"}, {kWeak, kAbsent, false, "dst"}, {kWeak, kAbsent, true, "dst"},
        {kWeak, kWeak, false, "dst"},     {kWeak, kWeak, true, "src"},     {kWeak, kStrong, false, "src"}, {kWeak, kStrong, true, "src"},
        {kStrong, kAbsent, false, "dst"}, {kStrong, kAbsent, true, "dst"}, {kStrong, kWeak, false, "dst"}, {kStrong, kWeak, true, "dst"},
        {kStrong, kStrong, false, "dst"}, {kStrong, kStrong, true, "src"},
    };
    for (const SRow& r : rows) {
        // Each row runs once through CopyFrom and once through UpdateExisting, with new lists each
        // time so that no pass sees the result of the one before.
        for (int update = 0; update < 2; ++update) {
            SCOPED_TRACE(::testing::Message() << "dst " << r.destination << " src " << r.source << " overwrite " << r.overwrite
                                              << " update " << update);
            CVxPropertyList dst, src;
            Put(dst, "Key", "dst", r.destination);
            Put(src, "KEY", "src", r.source);
            if (update) {
                dst.UpdateExisting(src, r.overwrite);
                // Only names both lists hold are touched.
                const char* expected = r.destination == kAbsent ? "" : r.result;
                EXPECT_EQ(dst.GetString("key"), expected);
            } else {
                dst.CopyFrom(src, r.overwrite, CVxString(), false);
                EXPECT_EQ(dst.GetString("key"), r.result);
            }
        }
    }
}

TEST(PropertyList, CopyFromPrefixSelection) {
    CVxPropertyList src;
    Put(src, "Internal.A", "1", kStrong);
    Put(src, "INTERNAL.b", "2", kStrong);
    Put(src, "General.C", "3", kStrong);
    CVxPropertyList without, with;
    // With true the prefix names what to leave out, with false what to take. That is why an empty
    // prefix with false, as the other tests pass it, copies the whole list.
    without.CopyFrom(src, true, "Internal.", true);
    EXPECT_EQ(without.GetCount(), 1u);
    EXPECT_EQ(without.GetString("General.C"), "3");
    with.CopyFrom(src, true, "internal.", false);
    EXPECT_EQ(with.GetCount(), 2u);
    EXPECT_TRUE(with.Has("Internal.b"));
}

TEST(PropertyList, ChecksumIsCachedAndInvalidated) {
    CVxPropertyList list;
    Put(list, "a", "1", kStrong);
    Put(list, "b.x", "2", kStrong);
    const u32 all = list.GetCRC("");
    EXPECT_EQ(list.GetCRC(""), all);
    const u32 onlyB = list.GetCRC("B.");
    EXPECT_NE(onlyB, all);

    // Names and texts enter it, weak flags do not.
    CVxPropertyList same;
    Put(same, "b.x", "2", kWeak);
    EXPECT_EQ(same.GetCRC("b."), onlyB);

    // Each edit from here on follows a GetCRC call that may have filled the cache, so an edit that
    // kept the cached sum would return the old number. Undoing an edit must restore the first sum,
    // and a property with an empty text still counts.
    Put(list, "c", "3", kStrong);
    const u32 afterSet = list.GetCRC("");
    EXPECT_NE(afterSet, all);
    list.Remove("c");
    EXPECT_EQ(list.GetCRC(""), all);
    Put(list, "empty", "", kStrong);
    EXPECT_NE(list.GetCRC(""), all);
    list.RemoveEmptyValues();
    EXPECT_EQ(list.GetCRC(""), all);
}

TEST(PropertyList, SetWeakByPrefix) {
    CVxPropertyList list;
    Put(list, "Src.A", "1", kStrong);
    Put(list, "Other", "2", kStrong);
    list.SetWeak("src.");
    EXPECT_TRUE(list.FindValue("Src.A")->IsWeak());
    EXPECT_FALSE(list.FindValue("Other")->IsWeak());
    list.SetWeak("");
    EXPECT_TRUE(list.FindValue("Other")->IsWeak());
}

std::unique_ptr<CVxPropertyList> ReadBack(const std::string& body, CVxError** error) {
    CVxXMLFile reader;
    const std::string doc = "<properties>\n" + body + "</properties>\n";
    EXPECT_TRUE(reader.Open(doc.c_str(), false));
    bool isEnd = false;
    reader.NextTag(isEnd);
    return std::unique_ptr<CVxPropertyList>(CVxPropertyList::ReadXML(reader, error));
}

TEST(PropertyList, XMLRoundTripWithEscapingAndWeakFlags) {
    CVxPropertyList list;
    Put(list, "Text", "a \"quoted\" <b> & more", kStrong);
    Put(list, "na<me>", "x", kWeak);
    CVxValue* d = new CVxValue("Number", 1.25);
    list.SetValue(d);
    CVxString xml;
    // Indent 2 puts the property tag at two spaces and its children at four. The checks search for
    // fragments, so they do not depend on the order in which the properties are written.
    list.WriteXML(xml, 2);
    EXPECT_NE(std::string(xml.GetText()).find("  <property>\n    <name>\"Text\"</name>\n"), std::string::npos) << xml.GetText();
    EXPECT_NE(std::string(xml.GetText()).find("&quot;quoted&quot; &lt;b&gt; &amp; more"), std::string::npos);
    EXPECT_NE(std::string(xml.GetText()).find("    <weak>\"1\"</weak>\n"), std::string::npos);

    CVxError* error = nullptr;
    auto back = ReadBack(xml.GetText(), &error);
    ASSERT_TRUE(back);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(back->GetCount(), 3u);
    EXPECT_EQ(back->GetString("Text"), "a \"quoted\" <b> & more");
    EXPECT_TRUE(back->FindValue("na<me>")->IsWeak());
    EXPECT_FALSE(back->FindValue("Text")->IsWeak());
    EXPECT_EQ(back->GetString("Number"), "1.25");

    CVxPropertyList empty;
    CVxString none;
    // An empty list writes nothing at all, not even an empty tag.
    empty.WriteXML(none, 0);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(PropertyList, ReadDropsIncompletePropertiesAndKeepsTheLaterDuplicate) {
    CVxError* error = nullptr;
    // Five properties go in and one comes out. Those without a value, without a name or with an
    // empty name are skipped without failing the read, even where the weak flag is unreadable. The
    // last one then replaces the first, since their names differ in case alone.
    auto list = ReadBack(
        "<property><name>\"a\"</name><value>\"&lt;b&gt;\"</value></property>\n"
        "<property><name>\"missing value\"</name></property>\n"
        "<property><value>\"missing name\"</value></property>\n"
        "<property><name>\"\"</name><value>\"x\"</value><weak>maybe</weak></property>\n"
        "<property><name>\"A\"</name><value>\"later\"</value></property>\n",
        &error);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetString("a"), "later");
}

TEST(PropertyList, UnknownTagsFailWithTheReaderPosition) {
    struct SCase {
        const char* body;
        const char* message;
        u32 line;
        u32 column;           // of the thread's reason, from 1
        const char* tagName;  // the offending text (as the tag hash left it)
    };
    // Columns point just behind what the reader had consumed. In the first row the opening tag
    // fills columns 1 to 6, giving 7. In the second, a tag of five characters and a value of three
    // give 9. In the third, 10 + 6 + 3 + 1 = 20 characters give 21.
    const SCase cases[] = {
        {"<prop></prop>\n", "Unknown tag in property list definition", 2, 7, "PROP"},
        {"<property>\n<nom>\"a\"</nom></property>\n", "Unknown tag in property definition", 3, 9, "NOM"},
        // A child that is not a leaf.
        {"<property><name><x>1</x></name></property>\n", "Unknown tag in property definition", 2, 21, "x"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.body);
        CVxError* error = nullptr;
        auto list = ReadBack(c.body, &error);
        EXPECT_FALSE(list);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error->GetMessage().GetText(), c.message);
        EXPECT_EQ(error->GetLine(), c.line);
        EXPECT_GT(error->GetColumn(), 0u);
        EXPECT_EQ(error->GetSeverity(), u32(CVxError::Error));
        // The returned error counts columns from 0 and the thread's reason from 1, hence the + 1
        // below. The test deletes the former and merely borrows the latter.
        const CVxError* why = CVxError::GetLastReadError();
        ASSERT_NE(why, nullptr);
        EXPECT_STREQ(why->GetMessage().GetText(), c.message);
        EXPECT_EQ(why->GetLine(), c.line);
        EXPECT_EQ(why->GetColumn(), error->GetColumn() + 1);
        EXPECT_EQ(why->GetColumn(), c.column);
        EXPECT_STREQ(why->GetDetail().GetText(), c.tagName);
        delete error;
    }
    // Errors of the reader itself pass through.
    CVxError* error = nullptr;
    // The property is still open when the closing root tag arrives, so the parser throws instead
    // of filling in error.
    EXPECT_THROW(ReadBack("<property><name>\"a\"</name>", &error), CVxXMLParseError);
}

TEST(PropertyListThreaded, ConcurrentWritesReadsAndMerges) {
    CVxPropertyList a, b;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&a, t] {
            for (int i = 0; i < 300; ++i) {
                a.SetValue(new CVxValue(CVxString("T") + CVxString::FromInt32(t), CVxString::FromInt32(i)));
                (void)a.GetString("T0");
                (void)a.GetCRC("");
            }
        });
    threads.emplace_back([&a, &b] {
        for (int i = 0; i < 300; ++i) b.CopyFrom(a, true, CVxString(), false);
    });
    for (auto& th : threads) th.join();
    // The merging thread may finish before the writers do, so this copy after the joins is needed
    // before b can be expected to hold the last value, 299.
    b.CopyFrom(a, true, CVxString(), false);
    EXPECT_EQ(b.GetString("T2"), "299");
}

}  // namespace

/*
 * Saves a key/value store as XML, loads it back and checks that names, texts and typed values
 * survive, mostly against a string in memory and in some tests against files in a temporary
 * folder. Dotted keys become nested elements on saving and are joined again on loading, and
 * lookups ignore case. A load either replaces the whole content or fails and leaves the store as
 * it was, which is why many tests plant a value first and look for it afterwards. Further tests
 * cover object ownership by counting releases, failed file writes, very large input, concurrent
 * use and the error record left for the calling thread.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <thread>
#include <vector>

#include "StorageTestSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/storage/VxPropertyList.h"
#include "imaging/storage/VxStorageXMLFile.h"
#include "imaging/storage/VxXMLFile.h"

namespace {

// Built from pointer and length, so a zero byte inside the string would show up in a comparison
// instead of ending it early.
std::string Text(const CVxString& s) { return std::string(s.GetText(), s.GetLength()); }

// A store over a caller's text.
struct STextStore {
    // Must stay above the store: members are built in order and destroyed in reverse, so the text
    // the store points to exists for the store's whole life.
    CVxString doc;
    CVxStorageXMLFile store{&doc, "values", true};
};

TEST(StorageXMLFile, SortedSaveLayout) {
    STextStore s;
    s.store.SetString("UI.Scale", "2");
    s.store.SetString("UI.Mode", "dark");
    ASSERT_TRUE(s.store.Save(true));
    EXPECT_EQ(Text(s.doc),
              "<?xml version=\"1.0\" ?>\n"
              "\n"
              "<values>\n"
              "  <UI>\n"
              "    <Mode>\"dark\"</Mode>\n"
              "    <Scale>\"2\"</Scale>\n"
              "  </UI>\n"
              "</values>\n");
    // Unsorted follows ascending name keys.
    ASSERT_TRUE(s.store.Save(false));
    // The expected order is computed from the two checksums, not fixed, because unsorted output
    // follows the name's CRC and not the alphabet or the order of the calls.
    const bool modeFirst = CVxString("Mode").GetCRC32(true) < CVxString("Scale").GetCRC32(true);
    const size_t mode = Text(s.doc).find("<Mode>"), scale = Text(s.doc).find("<Scale>");
    EXPECT_EQ(mode < scale, modeFirst);
}

TEST(StorageXMLFile, EmptyStoreSavesTheDeclarationOnly) {
    STextStore s;
    ASSERT_TRUE(s.store.Save(true));
    // With no values not even the root element is written. Loading must accept this rootless text
    // as an empty store, or a store saved while empty could not be opened again.
    EXPECT_EQ(Text(s.doc), "<?xml version=\"1.0\" ?>\n\n");
    EXPECT_TRUE(s.store.Load());
    EXPECT_EQ(s.store.GetCount(), 0u);
}

TEST(StorageXMLFile, SaveThenLoadKeepsEveryKey) {
    // Each key strains the mapping from dotted names to nested elements: segments that XML does
    // not allow as names, a key that is both value and parent, and empty segments, which must not
    // collapse (x..y is not x.y).
    const char* keys[] = {
        "Presets.1",  // a segment that is not an element name
        "A",          // a key that is also a branch
        "A.B",
        "a.b.c",  // the branch spelled in another case
        "x..y",
        ".lead",
        "trail.",
        "",  // empty segments
        "with space.k",
        "Q\"uote.<k>&",
        "ok-name_1.v2",
    };
    STextStore s;
    // The index makes each text unique, so values swapped between keys would be noticed. Key 2,
    // for example, gets the text 2 "<&>" with a trailing blank, which covers quotes, escaped
    // characters and outer blanks at once.
    for (size_t i = 0; i < sizeof(keys) / sizeof(keys[0]); ++i) s.store.SetString(keys[i], CVxString::FromUInt32(u32(i)) + " \"<&>\" ");
    std::string deep;
    // Builds d.d.d and so on with 200 segments, 399 characters in all, so the writer has to open
    // and close 200 nested elements for a single value.
    for (int i = 0; i < 200; ++i) deep += i ? ".d" : "d";
    s.store.SetString(deep.c_str(), "deep");
    s.store.SetDouble("Number", 0.25);
    const u32 count = s.store.GetCount();
    for (int sorted = 0; sorted < 2; ++sorted) {
        ASSERT_TRUE(s.store.Save(sorted != 0));
        CVxString doc = s.doc;
        // Reads from a copy of the saved text, so the second store shares nothing with the first
        // and must rebuild every key from the XML.
        CVxStorageXMLFile back(&doc, "values", true);
        ASSERT_TRUE(back.Load()) << Text(doc);
        EXPECT_EQ(back.GetCount(), count);
        for (u32 i = 0; i < count; ++i) {
            const CVxString& key = *s.store.GetNameAt(i);
            const CVxValue* v = back.FindValueConst(key);
            ASSERT_NE(v, nullptr) << Text(key);
            EXPECT_EQ(Text(v->GetString()), Text(s.store.GetValueAt(i)->GetString())) << Text(key);
        }
        // Keys come back spelled as they were.
        for (u32 i = 0; i < count; ++i) EXPECT_EQ(Text(*back.GetNameAt(i)), Text(*s.store.GetNameAt(i)));
    }
}

TEST(StorageXMLFile, RandomKeysAndTextsRoundTrip) {
    // Keys and texts of letters in both cases, digits, dots, blanks, line
    // breaks, the characters XML escapes and bytes above 127.
    const char alphabet[] = "aAbB_-1.9. \"<>&;\n\t\r\xE9\xFFxX";
    // A fixed seed gives the same keys and texts in each run, so a failing round can be repeated.
    u32 seed = 2024;
    auto next = [&seed](u32 n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods (the lowest one just
        // alternates), so the bottom eight are dropped before the remainder is taken. The
        // multiplication above wraps at 32 bits by design of the type.
        return (seed >> 8) % n;
    };
    auto randomText = [&](u32 maxLength) {
        std::string t;
        // The length is drawn once, from 0 to maxLength inclusive, so empty keys and texts occur
        // too. The -1 keeps the alphabet's terminating zero out of the draw.
        for (u32 i = next(maxLength + 1); i; --i) t += alphabet[next(sizeof(alphabet) - 1)];
        return t;
    };
    for (int round = 0; round < 40; ++round) {
        STextStore s;
        // Random names can repeat or differ in case alone, and then a later value replaces an
        // earlier one. The store may therefore hold fewer than 60 values, and the checks below
        // compare with its own count.
        for (int i = 0; i < 60; ++i) s.store.SetString(CVxString(randomText(14).c_str()), CVxString(randomText(10).c_str()));
        for (int sorted = 0; sorted < 2; ++sorted) {
            ASSERT_TRUE(s.store.Save(sorted != 0));
            CVxString doc = s.doc;
            CVxStorageXMLFile back(&doc, "values", true);
            ASSERT_TRUE(back.Load()) << Text(doc);
            ASSERT_EQ(back.GetCount(), s.store.GetCount()) << Text(doc);
            for (u32 i = 0; i < s.store.GetCount(); ++i) {
                // Comparing by index requires both stores to list their values in the same order,
                // whichever order the file was written in.
                EXPECT_EQ(Text(*back.GetNameAt(i)), Text(*s.store.GetNameAt(i)));
                EXPECT_EQ(Text(back.GetValueAt(i)->GetString()), Text(s.store.GetValueAt(i)->GetString())) << Text(*s.store.GetNameAt(i));
            }
        }
    }
}

TEST(StorageXMLFile, EmptyValuesFollowTheKeepFlag) {
    for (int keep = 0; keep < 2; ++keep) {
        CVxString doc;
        CVxStorageXMLFile store(&doc, "values", keep != 0);
        store.SetString("E", "");
        ASSERT_TRUE(store.Save(true));
        // The reader keeps empty values in both rounds, so a missing E can be put down to the
        // writer's flag.
        CVxStorageXMLFile back(&doc, "values", true);
        ASSERT_TRUE(back.Load());
        EXPECT_EQ(back.FindValue("E") != nullptr, keep != 0) << Text(doc);
    }
}

// One document with its expected outcome; a rejected document has null for both key and value.
struct SLoadCase {
    const char* doc;
    bool ok;
    const char* key;    // looked up after a successful load (or null)
    const char* value;  // its text, or null when it must be absent
};

// The first two rows show the blank rule: bare text loses its leading blanks but keeps the
// trailing ones, while quoted text keeps both. Later rows show that tags match without regard to
// case, that the last of several equal elements wins, and that roots with another name are passed
// over. An entry element with a key attribute stands for that key directly under the root; inside
// g it is an ordinary element, giving g.entry.
const SLoadCase kLoads[] = {
    {"<values><a>  bare  </a></values>", true, "a", "bare  "},
    {"<values><a>\"  q  \"</a></values>", true, "a", "  q  "},
    {"<values><a>1</A  ></values>", true, "a", "1"},
    {"<values><a>1</ab></values>", false, nullptr, nullptr},
    {"<  values><a>1</a></values>", true, "a", "1"},
    {"<VALUES><a>1</a></VALUES>", true, "a", "1"},
    {"<values><a>1</a><a>2</a></values>", true, "a", "2"},
    {"<values><a>1</a><A>3</A></values>", true, "A", "3"},
    {"<other><a>1</a></other><values><b>2</b></values>", true, "a", nullptr},
    {"<other><a>1</a></other><values><b>2</b></values>", true, "b", "2"},
    {"</values>", false, nullptr, nullptr},
    {"text<values/>", false, nullptr, nullptr},
    {"<values><a>\"unterminated</a></values>", false, nullptr, nullptr},
    {"<values><a>bare", false, nullptr, nullptr},
    {"<values attr=\"x\"><a>1</a></values>", true, "a", "1"},
    {"<!-- a > b --><values><a>1</a></values>", false, nullptr, nullptr},  // ends at the first '>'
    {"<!-- a b --><values><a>1</a></values>", true, "a", "1"},
    {"<?xml version=\"1.0\" ?><values>\n  <a>\n  <!-- c -->\"1\"  </a></values>", true, "a", "1"},
    {"<values><1a>1</1a></values>", false, nullptr, nullptr},
    {"<values><a><b>1</b>junk</a></values>", false, nullptr, nullptr},
    {"<values><a>&lt;b&gt; &amp; &quot;</a></values>", true, "a", "<b> & \""},
    {"<values><entry key=\"x.1\">\"v\"</entry></values>", true, "x.1", "v"},
    {"<values><g><entry key=\"x.1\">\"v\"</entry></g></values>", true, "g.entry", "v"},
    {"<values><a", false, nullptr, nullptr},
};

TEST(StorageXMLFile, LoadGrammar) {
    for (const SLoadCase& c : kLoads) {
        SCOPED_TRACE(c.doc);
        CVxString doc(c.doc);
        CVxStorageXMLFile store(&doc, "values", true);
        // Planted before loading: it must vanish after a successful load, which replaces the
        // content, and survive a failed one.
        store.SetString("Before", "kept");
        EXPECT_EQ(store.Load(), c.ok);
        if (!c.ok) {
            // A failed load leaves the store as it was.
            EXPECT_EQ(store.GetCount(), 1u);
            EXPECT_EQ(Text(store.GetString("Before", "")), "kept");
            continue;
        }
        EXPECT_EQ(store.FindValue("Before"), nullptr);
        if (!c.key) continue;
        const CVxValue* v = store.FindValueConst(c.key);
        // A null value means the document loads but the key must be absent, as for a under the
        // root named other.
        if (!c.value) {
            EXPECT_EQ(v, nullptr);
        } else {
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(Text(v->GetString()), c.value);
        }
    }
}

TEST(StorageXMLFile, DeepNestingLoadsWithoutRecursion) {
    // A reader that called itself once per level would exhaust the stack at this depth.
    const int depth = 1000000;
    std::string doc = "<values>";
    // Each level adds 3 characters for the start tag and 4 for the end tag, so 8 per level is
    // enough, and the 32 cover the 20 characters of root tags and value. The text is built without
    // reallocation.
    doc.reserve(size_t(depth) * 8 + 32);
    for (int i = 0; i < depth; ++i) doc += "<a>";
    doc += "\"v\"";
    for (int i = 0; i < depth; ++i) doc += "</a>";
    doc += "</values>";
    CVxString target;
    CVxStorageXMLFile store(&target, "values", true);
    ASSERT_TRUE(store.LoadFromText(doc.data(), doc.size()));
    ASSERT_EQ(store.GetCount(), 1u);
    // One million letters a joined by 999,999 dots give 1,999,999 characters.
    EXPECT_EQ(store.GetNameAt(0)->GetLength(), u32(depth * 2 - 1));
    // Saving it again stays flat.
    ASSERT_TRUE(store.Save(false));
    CVxStorageXMLFile back(&target, "values", true);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(Text(back.GetString(*store.GetNameAt(0), "")), "v");
}

TEST(StorageXMLFile, TypedOperations) {
    STextStore s;
    CVxStorage& st = s.store;
    // Red sits in the lowest byte and alpha in the highest. An alpha of 255 is left out of the
    // text, so this gives three numbers; the colour 255u below has alpha 0 and needs the fourth.
    EXPECT_EQ(st.GetOrAddColor("Red", 255u | (255u << 24)), 255u | (255u << 24));
    EXPECT_EQ(Text(st.GetString("Red", "")), "255,0,0");
    st.GetOrAddColor("Clear", 255u);
    EXPECT_EQ(Text(st.GetString("Clear", "")), "255,0,0,0");

    // The value keeps the exact number beside its rounded text. GetDouble returns the exact one,
    // whereas GetOrAddDouble gives back what the written form 0.12346 reads as.
    st.SetDouble("D", 0.123456789);
    EXPECT_EQ(st.GetDouble("D", 0), 0.123456789);
    EXPECT_EQ(st.GetOrAddDouble("D", 1.0), 0.12346);

    // A negative text is accepted and wraps, so -1 becomes the largest 64-bit number and not the
    // default 3.
    st.SetString("U64", "-1");
    EXPECT_EQ(st.GetUInt64("U64", 3), ~u64(0));
    // 256 does not fit a byte, so GetByte returns its default and leaves the text alone, while
    // GetOrAddByte also overwrites the unusable text with its own default.
    st.SetString("Byte", "256");
    EXPECT_EQ(st.GetByte("Byte", 9), 9);
    EXPECT_EQ(st.GetOrAddByte("Byte", 7), 7);
    EXPECT_EQ(Text(st.GetString("Byte", "")), "7");

    // Get changes nothing; GetOrAdd adds the default in the written form.
    EXPECT_EQ(st.GetInt("Missing", -4), -4);
    EXPECT_EQ(st.FindValue("Missing"), nullptr);
    EXPECT_EQ(st.GetOrAddInt("Missing", -4), -4);
    EXPECT_EQ(Text(st.GetString("Missing", "")), "-4");
    EXPECT_TRUE(st.GetOrAddBool("Flag", true));
    EXPECT_EQ(Text(st.GetString("flag", "")), "1");
    // The word off counts as a valid false, so the default true is not used and the text is not
    // rewritten as 0, as the string read below confirms.
    st.SetString("Flag", "off");
    EXPECT_FALSE(st.GetOrAddBool("FLAG", true));
    EXPECT_EQ(st.GetOrAddString("Flag", "x"), CVxString("off"));

    // Points keep what read before a failure, also when rewritten.
    st.SetString("P", "5,x");
    // Reading 5,x sets the first component and fails on the second, which falls back to 2.
    // GetOrAddPoint then stores that mixture as 5,2.
    SVxPoint p = st.GetPoint("P", SVxPoint{1, 2});
    EXPECT_EQ(p, (SVxPoint{5, 2}));
    p = st.GetOrAddPoint("P", SVxPoint{1, 2});
    EXPECT_EQ(p, (SVxPoint{5, 2}));
    EXPECT_EQ(Text(st.GetString("P", "")), "5,2");
    st.SetRect("R", CVxRect(1, 2, 3, 4));
    EXPECT_EQ(st.GetRect("R", CVxRect()), CVxRect(1, 2, 3, 4));

    // Stored as two upper-case hex digits per byte: 0, 255, 16 become 00FF10.
    const u8 bytes[] = {0, 255, 16};
    st.SetBinary("Bin", bytes, 3);
    EXPECT_EQ(Text(st.GetString("Bin", "")), "00FF10");
    EXPECT_EQ(st.GetBinarySize("Bin"), 3u);
    EXPECT_EQ(st.GetBinarySize("NoBin"), 0u);
    u8 buf[4] = {};
    // For a missing key the call succeeds and sets the buffer to the fill byte, even though the
    // reported size is 0.
    EXPECT_TRUE(st.GetBinary("NoBin", buf, 4, 0xEE));
    EXPECT_EQ(buf[3], 0xEE);

    // One hour at 25 frames per second is 3600 * 25 = 90000 frames. The default passed on reading
    // has the same rate, since the frame count depends on it.
    CVxTimeCode tc(false, 1, 0, 0, 0, 25.0, false);
    st.SetTimeCode("TC", tc);
    EXPECT_EQ(st.GetTimeCode("TC", CVxTimeCode(false, 0, 0, 0, 0, 25.0, false)).GetFrameCount(), 90000);

    // A value keeps its default and weak flag when set again.
    CVxValue* v = st.FindValue("Missing");
    // Set through the pointer into the store; the later SetInt must change the value in place,
    // because a newly built entry would lose both settings.
    v->SetDefaultText("def");
    v->SetWeak(true);
    st.SetInt("Missing", 8);
    EXPECT_STREQ(st.FindValue("Missing")->GetDefaultText().GetText(), "def");
    EXPECT_TRUE(st.FindValue("Missing")->IsWeak());
    st.SetText("T", "plain");
    EXPECT_EQ(Text(st.GetString("T", "")), "plain");
}

TEST(StorageXMLFile, ClassChainAndEnumerationHelpers) {
    STextStore s;
    // CVxStorage and CVxStorageXMLFile after whatever the base records.
    EXPECT_EQ(s.store.GetClassIdCount(), CVxRunTimeTypeInfo().GetClassIdCount() + 2);
    EXPECT_TRUE(s.store.IsKindOf<CVxStorage>());
    EXPECT_TRUE(s.store.IsKindOf<CVxStorageXMLFile>());

    // The three names separate prefix matching with and without the dot: A.x and a.Y fall under A.
    // in any case, AB.x does not.
    s.store.SetString("A.x", "1");
    s.store.SetString("a.Y", "2");
    s.store.SetString("AB.x", "3");
    STextStore t;
    // The new prefix takes the place of the old one and the dot stays, so A.x arrives as B.x.
    // False comes back when no name matches, as with Z below.
    EXPECT_TRUE(s.store.CopyValuesTo(t.store, "A.", "B"));
    EXPECT_EQ(t.store.GetCount(), 2u);
    EXPECT_EQ(Text(t.store.GetString("B.x", "")), "1");
    EXPECT_FALSE(s.store.CopyValuesTo(t.store, "Z", "B"));

    CVxPropertyList list;
    // In a list the prefix is joined without a dot, so A.x becomes Bx and a.Y becomes BY, with the
    // spelling of the rest kept.
    EXPECT_TRUE(s.store.CopyValuesToList(list, "A", "B"));
    EXPECT_EQ(list.GetString("Bx"), "1");
    EXPECT_EQ(list.GetString("BY"), "2");

    STextStore u;
    // The reverse direction strips the filter and puts the new prefix in front: Bx becomes New.x.
    u.store.CopyValuesFromList(list, "New.", "B");
    EXPECT_EQ(Text(u.store.GetString("New.x", "")), "1");
    u.store.CopyValuesFromList(list, "Other.", "");
    EXPECT_EQ(u.store.GetCount(), 2u);  // an empty filter matches only empty names

    s.store.RemoveWithPrefix("a.");
    EXPECT_EQ(s.store.GetCount(), 1u);
    EXPECT_NE(s.store.FindValue("AB.x"), nullptr);
}

// An object that reports its own end: Release adds to a counter owned by the test, so the tests
// can tell exactly when the store gives an object up. The counter is held by reference and must
// outlive every object, clones included, and objects must be made with new because Release deletes
// them.
class CCountedObject : public IVxXMLObject {
public:
    explicit CCountedObject(int& releases, const char* text = "") : m_Text(text), m_Releases(releases) {}
    void WriteXML(CVxString& out, u32 indent) override {
        out += CVxString::Repeat(' ', indent);
        out += "<obj>\"";
        out += m_Text;
        out += "\"</obj>\n";
    }
    IVxXMLObject* Clone() override { return new CCountedObject(m_Releases, m_Text.GetText()); }
    void Release() override {
        // Counted before the delete, since the reference to the counter is itself a member and is
        // gone afterwards.
        ++m_Releases;
        delete this;
    }
    CVxString m_Text;

private:
    int& m_Releases;
};

// Turns an element into a CCountedObject whose text records the first inner tag and its value. The
// caller receives the object and with it the duty to release it.
class CObjectFactory : public IVxXMLObjectFactory {
public:
    explicit CObjectFactory(int& releases) : m_Releases(releases) {}
    IVxXMLObject* CreateFromXML(CVxXMLFile& reader) override {
        bool isEnd = false;
        // The reader arrives just past the start tag of the element the factory is registered for,
        // so this call moves to the first child. The factory may stop there without reading on to
        // the end tag.
        reader.NextTag(isEnd);
        CCountedObject* o = new CCountedObject(m_Releases);
        o->m_Text = reader.GetTagName() + "=" + reader.GetValue();
        return o;
    }

private:
    int& m_Releases;
};

TEST(StorageXMLFile, XMLObjectsAreReleased) {
    // Declared outside the inner block, because the store's destructor still counts into it when
    // the block ends.
    int releases = 0;
    {
        STextStore s;
        CCountedObject* a = new CCountedObject(releases, "a");
        EXPECT_TRUE(s.store.SetXMLObject("Obj", a));
        // Setting the object already held must not release it, or the store would keep a pointer
        // to a deleted object.
        EXPECT_TRUE(s.store.SetXMLObject("Obj", a));  // the same object again
        EXPECT_EQ(releases, 0);
        EXPECT_TRUE(s.store.SetXMLObject("Obj", new CCountedObject(releases, "b")));
        EXPECT_EQ(releases, 1);
        // Detaching hands ownership back: the count stays at 1 until the explicit Release makes it
        // 2, and the store must not release the object again.
        IVxXMLObject* detached = s.store.DetachXMLObject("obj");
        ASSERT_NE(detached, nullptr);
        detached->Release();
        EXPECT_EQ(releases, 2);
        s.store.SetXMLObject("Held", new CCountedObject(releases, "c"));
        s.store.SetXMLObject("Gone", new CCountedObject(releases, "d"));
        // Setting null removes the entry and releases its object, the third release.
        s.store.SetXMLObject("Gone", nullptr);
        EXPECT_EQ(releases, 3);
        ASSERT_TRUE(s.store.Save(true));
        // The object writes its whole element itself; the two leading blanks come from the indent
        // the store passes for a child of the root.
        EXPECT_NE(Text(s.doc).find("  <obj>\"c\"</obj>\n"), std::string::npos) << Text(s.doc);
    }
    EXPECT_EQ(releases, 4);  // the store released what it held
}

TEST(StorageXMLFile, FactoryElementsBecomeObjects) {
    int releases = 0;
    CObjectFactory factory(releases);
    CVxString doc("<values><Grade><Layer.Name>\"L1\"</Layer.Name></Grade><v>1</v></values>");
    {
        CVxStorageXMLFile store(&doc, "values", true);
        // Registered in lower case while the document says Grade, so the factory is found without
        // regard to case.
        store.SetXMLObjectFactory("grade", &factory);
        ASSERT_TRUE(store.Load());
        IVxXMLObject* o = store.FindXMLObject("Grade");
        ASSERT_NE(o, nullptr);
        // The cast holds because this factory makes nothing but CCountedObject. The dot in
        // Layer.Name stays part of the tag name, as the reader does not split names into levels.
        EXPECT_STREQ(static_cast<CCountedObject*>(o)->m_Text.GetText(), "Layer.Name=L1");
        EXPECT_EQ(store.GetCount(), 1u);  // values inside the object are not stored
    }
    EXPECT_EQ(releases, 1);
    // A failed load releases the objects it made.
    CVxString broken("<values><Grade><x>\"1\"</x></Grade><v>1</values>");
    CVxStorageXMLFile store(&broken, "values", true);
    store.SetXMLObjectFactory("Grade", &factory);
    // The mismatched end tag comes after the Grade element, so the object already exists when the
    // load fails. It must be released, raising the count to 2, and not reach the store.
    EXPECT_FALSE(store.Load());
    EXPECT_EQ(store.FindXMLObject("Grade"), nullptr);
    EXPECT_EQ(releases, 2);
}

TEST(StorageXMLFile, FileSaveIsAtomic) {
    StorageTempFolder dir;
    const std::string path = dir.Path("settings/User_Settings.xml");
    WriteFileBytes(path, "<values><Old>\"1\"</Old></values>");
    // An unusual mode, so that a save which replaces the file with a new one has to carry the old
    // permissions over.
    chmod(path.c_str(), 0640);
    CVxStorageXMLFile store(CVxString(path.c_str()), "values", true);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.GetInt("Old", 0), 1);
    store.SetString("New", "a \"q\"");
    ASSERT_TRUE(store.Save(true));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    CVxStorageXMLFile back(CVxString(path.c_str()), "values", true);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(Text(back.GetString("New", "")), "a \"q\"");

    // No temporary file is left beside it.
    int files = 0;
    // Counts regular files in the folder; a leftover temporary file would make it two.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("settings"))) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    // A folder that cannot be written: false, old file untouched.
    if (geteuid() != 0) {
        const std::string before = ReadFileBytes(path);
        chmod(dir.Path("settings").c_str(), 0500);
        store.SetString("Lost", "x");
        EXPECT_FALSE(store.Save(true));
        // Write access is restored before the comparison, so the temporary folder can be emptied
        // at the end.
        chmod(dir.Path("settings").c_str(), 0700);
        EXPECT_EQ(ReadFileBytes(path), before);
    }
    // Saving does not create missing folders; it fails.
    CVxStorageXMLFile missingFolder(CVxString(dir.Path("nope/x.xml").c_str()), "values", true);
    missingFolder.SetInt("a", 1);
    EXPECT_FALSE(missingFolder.Save(true));
}

// Write failures that root meets as well: a file size limit cuts the
// write short, and a folder stands where the file should go.
TEST(StorageXMLFile, FileSaveFailuresLeaveTheOldFile) {
    StorageTempFolder dir;
    const std::string path = dir.Path("User_Settings.xml");
    const std::string old = "<values><Old>\"1\"</Old></values>";
    WriteFileBytes(path, old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In a child, so the limit binds nothing else.
        signal(SIGXFSZ, SIG_IGN);
        // Ignoring the signal turns a write beyond 256 bytes into an ordinary error instead of
        // ending the process, so Save gets the chance to notice and report it.
        struct rlimit limit = {256, 256};
        setrlimit(RLIMIT_FSIZE, &limit);
        CVxStorageXMLFile store(CVxString(path.c_str()), "values", true);
        int code = store.Load() ? 0 : 10;
        // Each name has at least four characters and stands in a start and an end tag, so 100 keys
        // need at least 800 bytes for names alone and must hit the limit.
        for (int i = 0; i < 100; ++i) store.SetInt(CVxString("Key") + CVxString::FromInt32(i), i);
        if (store.Save(true)) code += 1;
        // Leaves without running destructors or exit handlers: the child's copy of dir must not
        // act on the folder the parent still checks, nor may the test runner finish twice.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the load failed, 1: the cut-short save returned true";
    EXPECT_EQ(ReadFileBytes(path), old);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Root())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);  // no temporary file left

    const std::string folder = dir.Path("folder.xml");
    // The folder gets content, so it cannot be replaced by renaming a file over it or removed as
    // an empty one.
    std::filesystem::create_directories(folder + "/inside");
    CVxStorageXMLFile onFolder(CVxString(folder.c_str()), "values", true);
    onFolder.SetInt("a", 1);
    EXPECT_FALSE(onFolder.Save(true));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));
    files = 0;
    // Folders are not counted, so User_Settings.xml is the one file expected.
    for (const auto& e : std::filesystem::directory_iterator(dir.Root())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST(StorageXMLFile, FileLoadFailures) {
    StorageTempFolder dir;
    // Without a file name there is nothing to read or write, and both calls report failure.
    CVxStorageXMLFile unnamed(CVxString(), "values", true);
    EXPECT_FALSE(unnamed.Load());
    EXPECT_FALSE(unnamed.Save(true));
    CVxStorageXMLFile missing(CVxString(dir.Path("missing.xml").c_str()), "values", true);
    EXPECT_FALSE(missing.Load());
    // A file of no bytes is refused and the store keeps its values, unlike a document with just
    // the declaration, which loads as empty.
    WriteFileBytes(dir.Path("empty.xml"), "");
    CVxStorageXMLFile empty(CVxString(dir.Path("empty.xml").c_str()), "values", true);
    empty.SetInt("keep", 1);
    EXPECT_FALSE(empty.Load());
    EXPECT_EQ(empty.GetInt("keep", 0), 1);

    // A sparse file that claims more than 4 GB is refused before reading.
    const std::string huge = dir.Path("huge.xml");
    FILE* f = std::fopen(huge.c_str(), "wb");
    ASSERT_TRUE(f);
    // The size is 2^32 + 1, which cut to 32 bits would look like 1 byte. Extending the file this
    // way takes hardly any disk space, and off_t is needed for the shift to reach bit 32.
    ASSERT_EQ(ftruncate(fileno(f), (off_t(1) << 32) + 1), 0);
    std::fclose(f);
    CVxStorageXMLFile big(CVxString(huge.c_str()), "values", true);
    EXPECT_FALSE(big.Load());

    // A zero byte with more text after it fails (a later save would drop
    // the rest); zero bytes at the end only are accepted.
    const std::string doc = "<values><a>\"1\"</a></values>";
    // The zero byte is added as a string of length one, because a literal converted to a string
    // would end at it.
    WriteFileBytes(dir.Path("nul.xml"), doc + std::string(1, '\0') + "<values><b>2</b></values>");
    CVxStorageXMLFile nul(CVxString(dir.Path("nul.xml").c_str()), "values", true);
    nul.SetInt("keep", 1);
    EXPECT_FALSE(nul.Load());
    EXPECT_EQ(nul.GetInt("keep", 0), 1);
    const std::string zeros = doc + std::string(3, '\0');
    WriteFileBytes(dir.Path("padded.xml"), zeros);
    CVxStorageXMLFile padded(CVxString(dir.Path("padded.xml").c_str()), "values", true);
    EXPECT_TRUE(padded.Load());
    EXPECT_EQ(padded.GetInt("a", 0), 1);
    EXPECT_TRUE(padded.LoadFromText(zeros.data(), zeros.size()));
    // The 19 is 17 characters of tags, the zero byte and the x; the explicit length is what lets
    // the loader see past the zero.
    EXPECT_FALSE(padded.LoadFromText("<values></values>\0x", 19));
    EXPECT_EQ(padded.GetInt("a", 0), 1);

    // Backslash paths from documents are accepted.
    WriteFileBytes(dir.Path("sub/a.xml"), "<values><a>\"1\"</a></values>");
    // A backslash is an ordinary name character on this platform, so the load succeeds only if the
    // path is translated to sub/a.xml.
    std::string back = dir.Path("sub\\a.xml");
    CVxStorageXMLFile slashes(CVxString(back.c_str()), "values", true);
    EXPECT_TRUE(slashes.Load());
}

TEST(StorageXMLFile, LoadsTenThousandKeysAndLargeFiles) {
    STextStore s;
    for (u32 i = 0; i < 10000; ++i)
        s.store.SetUInt(CVxString("Group") + CVxString::FromUInt32(i % 50) + ".Key" + CVxString::FromUInt32(i), i);
    ASSERT_TRUE(s.store.Save(false));
    CVxStorageXMLFile back(&s.doc, "values", true);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.GetCount(), 10000u);
    // 9957 leaves 7 when divided by 50, which puts this key in Group7.
    EXPECT_EQ(back.GetUInt("Group7.Key9957", 0), 9957u);

    // A file of hundreds of MB: 128 MB of blanks and comments, then a
    // 96 MB value. Both readers take it whole.
    StorageTempFolder dir;
    const std::string path = dir.Path("big.xml");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        const std::string blanks(1 << 20, ' ');
        // The markers take 5 and 4 characters, hence the 9: each comment is exactly 1 MB. With as
        // many blanks, 64 rounds make 128 MB.
        const std::string comment = "<!-- " + std::string((1 << 20) - 9, 'c') + " -->";
        for (int i = 0; i < 64; ++i) {
            std::fwrite(blanks.data(), 1, blanks.size(), f);
            std::fwrite(comment.data(), 1, comment.size(), f);
        }
        std::fputs("<values><Big>\"", f);
        const std::string chunk(1 << 20, 'v');
        for (int i = 0; i < 96; ++i) std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fputs("\"</Big><Small>1</Small></values>\n", f);
        ASSERT_EQ(std::fclose(f), 0);
    }
    {
        CVxStorageXMLFile big(CVxString(path.c_str()), "values", true);
        ASSERT_TRUE(big.Load());
        EXPECT_EQ(big.GetCount(), 2u);
        EXPECT_EQ(big.FindValueConst("Big")->GetString().GetLength(), 96u << 20);
        EXPECT_EQ(big.GetInt("Small", 0), 1);
    }
    CVxXMLFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), true));
    bool isEnd = false;
    // The first call passes the blanks and comments and stops at the root, the second at Big.
    reader.NextTag(isEnd);
    reader.NextTag(isEnd);
    EXPECT_EQ(reader.GetValue().GetLength(), 96u << 20);
    // The sole line break comes after the closing root tag, so the count is still 1 here.
    EXPECT_EQ(reader.GetLine(), 1u);
}

TEST(StorageXMLFileThreaded, WritersReadersAndSaves) {
    STextStore s;
    std::vector<std::thread> threads;
    // Each writer has its own group, so the final count is predictable, yet all of them change the
    // one store while another thread saves it.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&s, t] {
            for (int i = 0; i < 300; ++i) {
                const CVxString key = CVxString("G") + CVxString::FromInt32(t) + ".K" + CVxString::FromInt32(i % 17);
                s.store.SetInt(key, i);
                (void)s.store.GetOrAddDouble(key + "D", 0.5);
                (void)s.store.GetInt(key, 0);
            }
        });
    // This is the one thread that writes the shared text while the others run; it alternates
    // between unsorted and sorted output.
    threads.emplace_back([&s] {
        for (int i = 0; i < 50; ++i) s.store.Save(i & 1);
    });
    for (auto& th : threads) th.join();
    // Saved once more after the joins, since the earlier saves may have caught the store half
    // filled. Expected are 3 groups of 17 keys, each with a D twin: 102.
    ASSERT_TRUE(s.store.Save(true));
    CVxStorageXMLFile back(&s.doc, "values", true);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.GetCount(), 3u * 17u * 2u);
}

// Every refusal of the property-file reader leaves its reason, line, column
// (from 1) and the rest of the offending line on the thread; the store keeps
// what it held.
TEST(StorageXMLFile, RefusalsGiveTheirReasonAndPlace) {
    // The text is a std::string and not a pointer, so that one case can hold a zero byte.
    struct SCase {
        std::string text;
        const char* message;
        u32 line, column;
        const char* offending;
    };
    const SCase cases[] = {
        {"x", "Element expected.", 1, 1, "x"},
        {"</values>", "End tag without an element.", 1, 1, "</values>"},
        {"<values><1>", "Element name expected.", 1, 10, "1>"},
        {"<values>\n< a", "Tag not closed.", 2, 1, "< a"},
        {"<values>\n</b>", "End tag does not match the element.", 2, 1, "</b>"},
        {"<values>\n<a>\"open", "Value not closed.", 2, 4, "\"open"},
        {"<values><a>bare", "Value not closed.", 1, 12, "bare"},
        {"<values><a>\"1\" x</a>", "End tag expected after the value.", 1, 16, "x</a>"},
        {"<values><a>1</a>x", "Element or end tag expected.", 1, 17, "x"},
        {"<values><a>1</a>", "Element not closed.", 1, 17, ""},
        {"\r\n<values>\r\n\r<a>\"v", "Value not closed.", 4, 4, "\"v"},
        {std::string("<values/>\0x", 11), "Data after a zero byte.", 0, 0, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        STextStore s;
        s.store.SetString("kept", "1");
        EXPECT_FALSE(s.store.LoadFromText(c.text.data(), c.text.size()));
        EXPECT_EQ(Text(s.store.GetString("kept", "")), "1");
        // Fetched straight after the failed load, because the next load on this thread replaces or
        // clears it.
        const CVxError* why = CVxError::GetLastReadError();
        ASSERT_NE(why, nullptr);
        EXPECT_STREQ(why->GetMessage().GetText(), c.message);
        EXPECT_EQ(why->GetLine(), c.line);
        EXPECT_EQ(why->GetColumn(), c.column);
        EXPECT_EQ(Text(why->GetDetail()), c.offending);
    }
    // A file names itself; a load that succeeds clears the reason.
    StorageTempFolder dir;
    CVxStorageXMLFile missing(dir.Path("none.xml").c_str(), "values", true);
    EXPECT_FALSE(missing.Load());
    ASSERT_NE(CVxError::GetLastReadError(), nullptr);
    EXPECT_STREQ(CVxError::GetLastReadError()->GetMessage().GetText(), "File cannot be read.");
    EXPECT_EQ(Text(CVxError::GetLastReadError()->GetFile()), dir.Path("none.xml"));
    WriteFileBytes(dir.Path("bad.xml"), "<values>\n  <a>1</b>");
    CVxStorageXMLFile bad(dir.Path("bad.xml").c_str(), "values", true);
    EXPECT_FALSE(bad.Load());
    ASSERT_NE(CVxError::GetLastReadError(), nullptr);
    EXPECT_EQ(Text(CVxError::GetLastReadError()->GetFile()), dir.Path("bad.xml"));
    EXPECT_EQ(CVxError::GetLastReadError()->GetLine(), 2u);
    // Two blanks, three characters of start tag and the 1 come first, so the wrong end tag begins
    // at column 7.
    EXPECT_EQ(CVxError::GetLastReadError()->GetColumn(), 7u);
    STextStore good;
    const char doc[] = "<values><a>1</a></values>";
    // The -1 leaves out the terminating zero that sizeof counts.
    EXPECT_TRUE(good.store.LoadFromText(doc, sizeof(doc) - 1));
    EXPECT_EQ(CVxError::GetLastReadError(), nullptr);
}

}  // namespace

/*
 * Checks how a CGrading is turned into its text definition and back, what happens to the LUTs it
 * names, and how a binary record that points into a camera file is read. Writing a definition also
 * brings the held LUTs in line with the layers that name them, so several tests call Definition
 * for that effect and then count the tables. With an embedding callback the tables travel in a
 * blob of records, each made of hash, length and image, and the text carries just the hashes and
 * names. A refused definition gives null and leaves its reason in CVxError. The last tests cover
 * the document itself: the no-op question, copying, the folders and the arguments handed to the
 * render services.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "RecordingRenderServices.h"
#include "imaging/foundation/VxError.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "imaging/storage/VxPropertyList.h"
#include "imaging/storage/VxXMLFile.h"

using namespace Tintora;
using namespace Tintora::doctest;

namespace {

// Splits at the newlines and drops them. A last line without one is still kept, an empty line in
// the middle gives an empty string, and a newline at the very end adds nothing: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

TEST(GradingDefinition, OneKeyframeWritesItsLinesInOrder) {
    DocPtr g(CGrading::Create(3));
    std::vector<std::string> lines = Lines(Definition(*g));
    // Asserted, not just expected, because the fixed indices below would otherwise read past the
    // end.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "<Tintora>");
    EXPECT_EQ(lines[1], "  <guid>\"" + std::string(g->GetGuid().ToString().GetText()) + "\"</guid>");
    EXPECT_EQ(lines[2], "  <version>\"3\"</version>");
    EXPECT_EQ(lines[3], "  <name>\"\"</name>");
    EXPECT_EQ(lines[4], "  <keyframe>");
    // One keyframe element, then the end line.
    EXPECT_EQ(lines[lines.size() - 2], "  </keyframe>");
    EXPECT_EQ(lines.back(), "</Tintora>");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  <keyframe>"), 1);

    // Naming the animation puts its name line ahead of the guid, which moves from index 1 to index
    // 2. The ampersand must come out escaped for the text to stay readable as XML.
    g->GetAnimation()->SetName("Day & night");
    lines = Lines(Definition(*g));
    EXPECT_EQ(lines[1], "  <name>\"Day &amp; night\"</name>");
    EXPECT_EQ(lines[2].rfind("  <guid>", 0), 0u);
}

TEST(GradingDefinition, WhatIsWrittenReadsBackEqual) {
    DocPtr g(CGrading::Create(3));
    CVxGradingAnimation& a = *g->GetAnimation();
    a.SetName("Scene 4");
    AddGain(*a.GetKeyframe(0), 1.5);
    CVxGradingParamStorage* second = AddKeyframe(a, 2.0);
    // The second keyframe began as a copy with gain 1.5. Giving it 0.5 makes the two differ, so
    // the 1.5 read back from the first must be its own.
    second->GetLayerForWrite(0)->SetDouble("Gain", 0.5, "1");
    g->GetProperties()->SetValue(new CVxValue("Reel", "A001"));
    CVx3DLUT* lut = new CVx3DLUT;
    std::vector<u8> image = CubeImage(2, 0.75f);
    ASSERT_TRUE(lut->LoadFromMemory(image.data(), image.size(), false, 0, false));
    lut->SetFilename("LUT: in memory");
    // Held LUTs survive the sync only while a layer names them.
    AddLayer(*a.GetKeyframe(0), "LUT", "LUT", "LUT: in memory");
    // The list is handed out as const, hence the cast. It deletes its entries, so lut belongs to
    // the document from here on and must not be freed by the test.
    const_cast<CVxDeletingList<CVx3DLUT>&>(g->GetLUTs()).AddTail(lut);

    const std::string text = Definition(*g);
    DocPtr back(Read(text));
    ASSERT_NE(back, nullptr);
    // Reading restores the identity of the document, guid included, unlike the copy constructor,
    // which gives a new one.
    EXPECT_EQ(back->GetGuid(), g->GetGuid());
    EXPECT_EQ(back->GetVersion(), 3u);
    EXPECT_STREQ(back->GetAnimation()->GetName().GetText(), "Scene 4");
    ASSERT_EQ(back->GetAnimation()->GetKeyframeCount(), 2u);
    EXPECT_EQ(back->GetAnimation()->GetKeyframe(1)->GetTime(), 2.0);
    EXPECT_EQ(back->GetAnimation()->GetKeyframe(0)->GetLayer(0)->FindValue("Gain")->GetDouble(0), 1.5);
    ASSERT_EQ(back->GetLUTs().GetCount(), 1u);
    EXPECT_STREQ(back->GetLUTs().GetHead()->pData->GetContentHashText().GetText(), lut->GetContentHashText().GetText());
    EXPECT_STREQ(back->GetProperties()->GetString("Reel").GetText(), "A001");
    // And the text of the copy read back is the same text.
    EXPECT_EQ(Definition(*back), text);
}

// Edits that keep the layer list as it is (a value changed in place, a
// property, the name) must show too: a text cached against the structure
// would come back stale.
TEST(GradingDefinition, TheDefinitionIsRebuiltOnEveryCall) {
    DocPtr g(CGrading::Create(3));
    std::string last = Definition(*g);
    // Two calls with no edit between them must agree, otherwise the differences looked for below
    // would prove nothing.
    EXPECT_EQ(Definition(*g), last);
    CVxGradingParamStorage& key = *g->GetAnimation()->GetKeyframe(0);
    CVxShaderParamStorage* gain = nullptr;
    // The edits run in this order and build on each other: gain is null until the first one sets
    // it, and the next two change that same layer. They capture by reference so that they see the
    // pointer once it is set.
    struct SEdit {
        const char* what;
        std::function<void()> edit;
        const char* shows;
    } edits[] = {
        {"a new layer", [&] { gain = AddGain(key, 2.0); }, "<Gain>"},
        {"a value changed in place", [&] { gain->SetDouble("Gain", 3.25, "1"); }, "3.25"},
        {"another value in place", [&] { gain->SetDouble("Gain", 0.75, "1"); }, "0.75"},
        {"a property", [&] { g->GetProperties()->SetValue(new CVxValue("Reel", "C003")); }, "C003"},
        {"the animation's name", [&] { g->GetAnimation()->SetName("Renamed grade"); }, "Renamed grade"},
    };
    for (const SEdit& e : edits) {
        e.edit();
        const std::string text = Definition(*g);
        // Compared with the text before this edit, so each edit has to show by itself, and the
        // search that follows makes sure it is this edit that shows. The repeated call then checks
        // that the new text is stable.
        EXPECT_NE(text, last) << e.what;
        EXPECT_NE(text.find(e.shows), std::string::npos) << e.what;
        EXPECT_EQ(Definition(*g), text) << e.what;
        last = text;
    }
}

// Each refusal keeps its reason, on the caller's lines (the reader's own
// declaration lines are not counted); the place is where the failing
// element's start tag ends.
TEST(GradingDefinition, MalformedDefinitionsGiveNull) {
    // A keyframe that reads without complaint, so that each case fails for the reason it names and
    // not for want of one.
    const std::string keyframe = "<keyframe><time>\"0\"</time><shader><name>\"Gain\"</name></shader></keyframe>";
    struct SCase {
        const char* what;
        std::string text;
        const char* message;  // null: readable
        u32 line, column;
    } cases[] = {
        {"empty root", "<Tintora>\n</Tintora>", "The <Tintora> element is empty", 2, 10},
        {"no keyframe", "<Tintora><version>\"3\"</version></Tintora>", "The definition has no keyframe", 1, 41},
        {"other root", "\n<Grading>" + keyframe + "</Grading>", "The definition's root element is not <Tintora>", 2, 9},
        {"two properties", "<Tintora>" + keyframe + "\n<properties></properties>\n<properties></properties></Tintora>",
         "A second <properties> element", 3, 12},
        {"two masks", "<Tintora>" + keyframe + "<mask><name>\"a\"</name></mask>\n\n<mask><name>\"b\"</name></mask></Tintora>",
         "A second <mask> element", 3, 6},
        {"empty keyframe", "<Tintora>\n<keyframe></keyframe></Tintora>", "A <keyframe> element does not read", 2, 10},
        {"unterminated", "<Tintora>" + keyframe, "Unexpected end of file while looking for </Tintora>", 0, 0},
        {"bad lut", "<Tintora>" + keyframe + "\n  <lut><size>\"1\"</size></lut></Tintora>", "A <lut> element does not read", 2, 7},
        {"plain", "<Tintora>" + keyframe + "</Tintora>", nullptr, 0, 0},
        {"unknown element", "<Tintora><future><x>\"1\"</x></future>" + keyframe + "</Tintora>", nullptr, 0, 0},
    };
    for (const SCase& c : cases) {
        DocPtr g(Read(c.text));
        EXPECT_EQ(g != nullptr, c.message == nullptr) << c.what;
        const CVxError* e = CVxError::GetLastReadError();
        if (!c.message) {
            // The readable cases follow the refused ones, so a null record here also shows that a
            // successful read clears the reason left by the one before.
            EXPECT_EQ(e, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_STREQ(e->GetMessage().GetText(), c.message) << c.what;
        if (c.line) {
            EXPECT_EQ(e->GetLine(), c.line) << c.what;
            EXPECT_EQ(e->GetColumn(), c.column) << c.what;
        }
    }
    // Text that does not parse: the XML reader's words and place, on the caller's lines.
    const std::string broken = "<Tintora>" + keyframe + "\n\n<a></b></Tintora>";
    DocPtr bad(Read(broken));
    EXPECT_EQ(bad, nullptr);
    const CVxError* e = CVxError::GetLastReadError();
    ASSERT_NE(e, nullptr);
    // The direct read below leaves a record of its own: keep this one's words.
    const std::string message = e->GetMessage().GetText();
    const u32 line = e->GetLine(), column = e->GetColumn();
    const std::string prefixed = "<?xml version=\"1.0\" ?>\n\n" + broken;
    CVxXMLFile direct;
    ASSERT_TRUE(direct.OpenText(prefixed.c_str(), prefixed.size()));
    try {
        bool end = false;
        // Walks through the tags until the mismatched end tag throws. Reaching the end of the file
        // instead would mean that the text was no longer malformed, which is reported as a
        // failure.
        for (direct.NextTag(end); !direct.IsEndOfFile(); direct.NextTag(end)) {}
        ADD_FAILURE() << "the XML reader accepts it";
    } catch (const CVxXMLParseError& x) {
        EXPECT_EQ(message, x.GetMessage().GetText());
        EXPECT_EQ(line, x.GetLine() - 2);
        EXPECT_EQ(line, 3u);
        EXPECT_EQ(column, x.GetColumn() + 1);  // counted from 1 here
    }
    DocPtr noVersion(Read("<Tintora>" + keyframe + "</Tintora>"));
    ASSERT_NE(noVersion, nullptr);
    // A definition that names no version counts as version 1, and the property list exists even
    // when the text has no element for it.
    EXPECT_EQ(noVersion->GetVersion(), 1u);
    EXPECT_NE(noVersion->GetProperties(), nullptr);
}

TEST(GradingDefinition, AnEmbeddedLUTNamesItsHashWithThirtyTwoDigits) {
    const std::string keyframe = "<keyframe><time>\"0\"</time><shader><name>\"Gain\"</name></shader></keyframe>";
    std::vector<u8> image = CubeImage(2, 0.5f);
    CVx3DLUT lut;
    ASSERT_TRUE(lut.LoadFromMemory(image.data(), image.size(), false, 0, false));
    const std::string hash = lut.GetContentHashText().GetText();
    CBlobStore store;
    std::vector<u8>& blob = store.stored;
    // Builds one record by hand: 16 bytes of hash, 4 bytes of length with the lowest first, then
    // the image. The 2-cube takes 40 + 12 * 8 = 136 bytes, so its length is stored as 136, 0, 0,
    // 0.
    blob.insert(blob.end(), lut.GetContentHash(), lut.GetContentHash() + 16);
    for (u32 b = 0; b < 4; ++b) blob.push_back(u8(image.size() >> (8 * b)));
    blob.insert(blob.end(), image.begin(), image.end());

    DocPtr full(
        Read("<Tintora>" + keyframe + "<embeddedlut><hash>" + hash + "</hash><filename>a.vtx</filename></embeddedlut></Tintora>", &store));
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->GetLUTs().GetCount(), 1u);
    EXPECT_STREQ(full->GetLUTs().GetHead()->pData->GetFilename().GetText(), "a.vtx");
    ASSERT_EQ(full->GetEmbeddedLUTIds().GetCount(), 1u);
    // The id of an embedded table is its hash text with the file name joined on, so the same table
    // under another name would have another id.
    EXPECT_EQ(std::string(full->GetEmbeddedLUTIds().GetHead()->pData->GetText()), hash + "a.vtx");

    DocPtr shortHash(
        Read("<Tintora>" + keyframe + "<embeddedlut><hash>" + hash.substr(1) + "</hash><filename>a.vtx</filename></embeddedlut></Tintora>",
             &store));
    ASSERT_NE(shortHash, nullptr);
    // With 31 digits the hash names nothing: no table and no id come of it, yet the definition
    // itself still reads.
    EXPECT_EQ(shortHash->GetLUTs().GetCount(), 0u);
    EXPECT_EQ(shortHash->GetEmbeddedLUTIds().GetCount(), 0u);

    // A record under the right hash whose table the LUT reader refuses: the
    // definition still reads, the table stays missing, and the reader's
    // refusal is not left behind as the read's reason.
    CBlobStore broken;
    // Keeps just the hash of the good record and gives it 23 bytes that are no table. The declared
    // length is the true one, so the record is reached and it is the LUT reader that turns it
    // down.
    broken.stored.assign(blob.begin(), blob.begin() + 16);
    const std::string junk = "VTX3 not a table at all";
    for (u32 b = 0; b < 4; ++b) broken.stored.push_back(u8(junk.size() >> (8 * b)));
    broken.stored.insert(broken.stored.end(), junk.begin(), junk.end());
    // The good table was loaded earlier under this very hash. Clearing the shared cache keeps that
    // one from being handed out in place of the bytes in the blob.
    CVx3DLUT::FlushSharedCache();
    DocPtr refused(
        Read("<Tintora>" + keyframe + "<embeddedlut><hash>" + hash + "</hash><filename>a.vtx</filename></embeddedlut></Tintora>", &broken));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->GetLUTs().GetCount(), 0u);
    EXPECT_EQ(CVxError::GetLastReadError(), nullptr);
}

// Blob records: hash, length, VTX3 image.
void AppendRecord(std::vector<u8>& blob, const u8* hash, const std::vector<u8>& image, u32 declared) {
    // The length is a parameter of its own and not taken from the image, so that a test can
    // declare one that does not match the bytes that follow.
    blob.insert(blob.end(), hash, hash + 16);
    for (u32 b = 0; b < 4; ++b) blob.push_back(u8(declared >> (8 * b)));
    blob.insert(blob.end(), image.begin(), image.end());
}

TEST(GradingDefinition, TheBlobWalkSkipsStrangersAndStopsAtBadLengths) {
    const std::string keyframe = "<keyframe><time>\"0\"</time><shader><name>\"Gain\"</name></shader></keyframe>";
    std::vector<u8> a = CubeImage(2, 0.25f), b = CubeImage(3, 0.5f), stranger = CubeImage(2, 0.9f);
    CVx3DLUT la, lb, ls;
    ASSERT_TRUE(la.LoadFromMemory(a.data(), a.size(), false, 0, false));
    ASSERT_TRUE(lb.LoadFromMemory(b.data(), b.size(), false, 0, false));
    ASSERT_TRUE(ls.LoadFromMemory(stranger.data(), stranger.size(), false, 0, false));
    // Names the tables a and b but not the third one, which makes that record a stranger to this
    // definition.
    const std::string text = "<Tintora>" + keyframe + "<embeddedlut><hash>" + la.GetContentHashText().GetText() +
                             "</hash><filename>a</filename></embeddedlut><embeddedlut><hash>" + lb.GetContentHashText().GetText() +
                             "</hash><filename>b</filename></embeddedlut></Tintora>";
    struct SCase {
        const char* what;
        bool badLength;
        u32 expected;
    } cases[] = {{"stranger first, both found", false, 2}, {"bad length ends the walk", true, 1}};
    for (const SCase& c : cases) {
        CBlobStore store;
        // The stranger comes first, so a can be found only by stepping over it with its declared
        // length.
        AppendRecord(store.stored, ls.GetContentHash(), stranger, u32(stranger.size()));
        AppendRecord(store.stored, la.GetContentHash(), a, u32(a.size()));
        // In the second case b declares one byte more than the blob has left. The walk ends there,
        // and a, found before it, is kept: one table instead of two.
        AppendRecord(store.stored, lb.GetContentHash(), b, c.badLength ? u32(b.size() + 1) : u32(b.size()));
        DocPtr g(Read(text, &store));
        ASSERT_NE(g, nullptr) << c.what;
        EXPECT_EQ(g->GetLUTs().GetCount(), c.expected) << c.what;
        EXPECT_EQ(g->GetEmbeddedLUTIds().GetCount(), c.expected) << c.what;
        // The blob is fetched once per read, not once for each embedded element.
        EXPECT_EQ(store.gets, 1u);
    }
}

TEST(GradingDefinition, TheBlobHoldsEveryLUTAndIsNotRebuiltWhileUnchanged) {
    CTempFolder folder;
    const std::string p17 = folder.Write("a17.vtx", CubeImage(17, 1.0f));
    const std::string p33 = folder.Write("b33.vtx", CubeImage(33, 0.5f));
    DocPtr g(CGrading::Create(3));
    CVxGradingParamStorage& k = *g->GetAnimation()->GetKeyframe(0);
    AddLayer(k, "LUT", "LUT", p17.c_str());
    AddLayer(k, "LUT", "LUT", p33.c_str());
    AddLayer(k, "lut", "LUT", p17.c_str());  // the same file twice: one table
    // Announces the change; the blob is written when this flag is up and a hash is not embedded
    // yet.
    g->SetEmbeddedLUTsChanged(true);
    CBlobStore store;
    const std::string text = Definition(*g, &store);
    EXPECT_EQ(g->GetLUTs().GetCount(), 2u);
    EXPECT_EQ(store.sets, 1u);
    // Each record has 20 bytes of hash and length, and each image has 40 bytes plus 12 per entry,
    // with 17 cubed = 4913 and 33 cubed = 35937: 40 + 58996 + 431284 = 490320 bytes. A third
    // record for the repeated file would break the sum.
    EXPECT_EQ(store.stored.size(), 2u * 20 + (40 + 12u * 4913) + (40 + 12u * 35937));
    EXPECT_NE(text.find("<embeddedlut>"), std::string::npos);
    EXPECT_EQ(text.find("<lut>"), std::string::npos);

    // Every hash is already embedded: no blob.
    g->SetEmbeddedLUTsChanged(true);
    // The flag alone does not cause a write: both hashes are in the blob already, so the count of
    // writes stays at 1 and the text does not change.
    EXPECT_EQ(Definition(*g, &store), text);
    EXPECT_EQ(store.sets, 1u);

    // The blob reads back into the same tables.
    DocPtr back(Read(text, &store));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetLUTs().GetCount(), 2u);

    // A dropped reference deletes its table and leaves the text; the blob
    // follows when the change is announced (as the file parameters do).
    g->GetAnimation()->GetKeyframe(0)->RemoveLayer(1);
    const std::string one = Definition(*g, &store);
    EXPECT_EQ(g->GetLUTs().GetCount(), 1u);
    EXPECT_EQ(one.find("b33.vtx"), std::string::npos);
    EXPECT_NE(one.find("a17.vtx"), std::string::npos);
    EXPECT_EQ(store.sets, 1u);
    g->SetEmbeddedLUTsChanged(true);
    // Called for its effect on the blob. What remains is the one 17-cube record, 20 + 58996 =
    // 59016 bytes.
    Definition(*g, &store);
    EXPECT_EQ(store.sets, 2u);
    EXPECT_EQ(store.stored.size(), 20u + 40 + 12u * 4913);
}

// Names in a document resolve only under the LUT folders: a relative name
// cannot climb out of them, whatever lies there.
TEST(GradingDefinition, DocumentLUTNamesCannotClimbOutOfTheLUTFolders) {
    CTempFolder folder;
    const std::string real = folder.Write("outside.vtx", CubeImage(2, 0.5f));
    DocPtr g(CGrading::Create(3));
    CVxGradingParamStorage& k = *g->GetAnimation()->GetKeyframe(0);
    std::string climb;
    // Sixteen steps up are more than enough to reach the root from an ordinary folder. Joined with
    // the path less its leading slash, the name would lead exactly to the file written above if
    // such steps were followed.
    for (int i = 0; i < 16; ++i) climb += "../";
    for (const std::string& name : {climb + real.substr(1), std::string("../outside.vtx"), std::string("~/outside.vtx")})
        AddLayer(k, "LUT", "LUT", name.c_str());
    Definition(*g);
    // The refused names cost the document nothing but their tables: the definition is still
    // written.
    EXPECT_EQ(g->GetLUTs().GetCount(), 0u);
    AddLayer(k, "LUT", "LUT", real.c_str());  // the host's own absolute path loads
    Definition(*g);
    // The three earlier layers are still there and are tried again in this sync, so a count of 1
    // also shows that they go on being refused.
    EXPECT_EQ(g->GetLUTs().GetCount(), 1u);
}

TEST(GradingDefinition, ABuiltInLookIsKeptByNameOnly) {
    CTempFolder folder;
    const std::string path = folder.Write("Tintora Warm.vtx", CubeImage(2, 0.8f));
    // These bytes are not computed from the file, so the look is recognised by its file name.
    const u8 hash[16] = {1, 2, 3};
    CGrading::AddBuiltInLook("Tintora Warm.vtx", hash);
    DocPtr g(CGrading::Create(3));
    AddLayer(*g->GetAnimation()->GetKeyframe(0), "LUT", "LUT", path.c_str());
    const std::string text = Definition(*g);
    // The list of built-in looks is shared by all documents in the process, so it is emptied as
    // soon as the text is made, ahead of the checks, to keep it out of other tests.
    CGrading::ClearBuiltInLooks();
    EXPECT_EQ(g->GetLUTs().GetCount(), 0u);
    // Writing the definition changes the live layer as well: the absolute path in it is cut down
    // to the bare name.
    EXPECT_STREQ(g->GetAnimation()->GetKeyframe(0)->GetLayer(0)->FindValue("LUT")->GetString().GetText(), "Tintora Warm.vtx");
    EXPECT_EQ(text.find("<lut>"), std::string::npos);
}

TEST(GradingDefinition, NotEmbeddedReferencesAreLeftOutOfTheTextOnly) {
    CTempFolder folder;
    const std::string path = folder.Write("input.vtx", CubeImage(2, 0.5f));
    DocPtr g(CGrading::Create(3));
    // The prefix asks for a reference that is not embedded. It is not part of the path, as reading
    // the parameter back below shows.
    ASSERT_EQ(g->SetFileParameter(1, CVxString("noembed:") + path.c_str(), true), 1);
    const u32 input = g->GetParameterLayer(1);
    ASSERT_NE(input, CGrading::kNoLayer);
    const std::string text = Definition(*g);
    EXPECT_EQ(text.find("input.vtx"), std::string::npos);
    // The live document still names its input LUT.
    CVxString current;
    g->GetFileParameter(current, 1);
    EXPECT_STREQ(current.GetText(), path.c_str());
    // Leaving the reference out is a matter of the text alone, so a second call finds the document
    // as it was and gives the same result.
    EXPECT_EQ(Definition(*g), text);

    // A look that is not embedded: its preset and layers stay out of the
    // text, and stay in the document.
    const std::string look = folder.Write("look.vtx", CubeImage(2, 0.25f));
    ASSERT_EQ(g->SetFileParameter(14, CVxString("noembed:") + look.c_str(), true), 1);
    // Counted before the text is made, so that the comparison below can show that no layer was
    // lost in leaving the look out.
    const u32 layers = g->GetAnimation()->GetKeyframe(0)->GetLayerCount();
    const std::string withLook = Definition(*g);
    EXPECT_EQ(withLook.find("look.vtx"), std::string::npos);
    EXPECT_EQ(g->GetAnimation()->GetKeyframe(0)->GetLayerCount(), layers);
    g->GetFileParameter(current, 14);
    EXPECT_STREQ(current.GetText(), look.c_str());
    DocPtr back(Read(withLook));
    ASSERT_NE(back, nullptr);
    // The template without the look's two gamma steps and its LUT layer.
    EXPECT_EQ(layers, 30u);
    EXPECT_EQ(back->GetAnimation()->GetKeyframe(0)->GetLayerCount(), 27u);
    EXPECT_EQ(back->GetLUTs().GetCount(), 0u);
}

// ---- binary record ----

std::vector<u8> Record(const std::string& path, u64 offset, u32 size, u32 version = 2, const char* magic = "ZRLT", bool terminate = true) {
    // The record has a fixed size: 24 bytes of header and room for 2049 units of two bytes, 24 +
    // 4098 = 4122. Starting from zeros leaves bytes 12 to 15 clear and supplies the NUL behind the
    // path.
    std::vector<u8> r(CGrading::kBinaryRecordSize, 0);
    std::memcpy(r.data(), magic, 4);
    auto put32 = [&](size_t at, u32 v) {
        for (u32 b = 0; b < 4; ++b) r[at + b] = u8(v >> (8 * b));
    };
    put32(4, version);
    put32(8, size);
    // The 64-bit offset is stored as two halves, the low one at 16 and the high one at 20.
    put32(16, u32(offset));
    put32(20, u32(offset >> 32));
    // Writes just the low byte of each unit, so the path must be plain ASCII. Anything past the
    // room for 2049 units is dropped.
    for (size_t i = 0; i < path.size() && i < 2049; ++i) r[24 + 2 * i] = u8(path[i]);
    // Fills the rest of the field with letters, so that no zero unit is left to end the path.
    if (!terminate)
        for (size_t i = path.size(); i < 2049; ++i) r[24 + 2 * i] = 'a';
    return r;
}

// Builds a camera LUT of n steps per axis: a 32-byte header followed by six bytes per entry, so 32
// + 8 * 6 = 80 bytes for n = 2. Numbers here are stored with the highest byte first, the reverse
// of the record that points to them.
std::vector<u8> CameraLUT(u32 n) {
    std::vector<u8> out(32, 0);
    auto be32 = [&](size_t at, u32 v) {
        for (u32 b = 0; b < 4; ++b) out[at + b] = u8(v >> (24 - 8 * b));
    };
    be32(0, 32);
    std::memcpy(&out[4], "ALOK", 4);
    be32(12, 65535);
    const f32 one = 1.0f;
    u32 bits;
    // Takes the bit pattern of 1.0f, so that the float can be stored in the same byte order as the
    // integers.
    std::memcpy(&bits, &one, 4);
    be32(16, bits);
    out[24] = u8(n >> 8);
    out[25] = u8(n);
    for (u32 r = 0; r < n; ++r)
        for (u32 g = 0; g < n; ++g)
            for (u32 b = 0; b < n; ++b)
                for (u32 v : {r, g, b}) {
                    // Scales the index to the full 16 bits: with n = 2 the codes are 0 and 65535.
                    // Blue changes fastest and red slowest, and n must be at least 2 because of
                    // the division.
                    const u32 code = v * 65535 / (n - 1);
                    out.push_back(u8(code >> 8));
                    out.push_back(u8(code));
                }
    return out;
}

TEST(GradingDefinition, OnlyWholeVersionTwoRecordsAreBinary) {
    std::vector<u8> good = Record("/nonexistent", 0, 10);
    // The check looks at the bytes themselves; the file named in the record need not exist.
    EXPECT_TRUE(CGrading::IsBinaryRecord(good.data(), u32(good.size())));
    struct SCase {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"4121 bytes", std::vector<u8>(good.begin(), good.end() - 1)},
        {"wrong magic", Record("/x", 0, 10, 2, "ZRLX")},
        {"version 1", Record("/x", 0, 10, 1)},
    };
    // Each case departs from a whole record in one respect: a byte short, another magic, another
    // version.
    for (const SCase& c : cases) {
        EXPECT_FALSE(CGrading::IsBinaryRecord(c.bytes.data(), u32(c.bytes.size()))) << c.what;
        // Read as text, which it is not.
        EXPECT_EQ(CGrading::CreateFromDefinition(c.bytes.data(), u32(c.bytes.size()), nullptr, nullptr), nullptr) << c.what;
    }
    CVxString path;
    EXPECT_TRUE(CGrading::GetBinaryRecordPath(good.data(), u32(good.size()), path));
    EXPECT_STREQ(path.GetText(), "/nonexistent");
    // An unpaired surrogate becomes U+FFFD; a path without its NUL is refused.
    std::vector<u8> lone = Record("/a", 0, 10);
    // Bytes 28 and 29 are the third unit, 24 + 2 * 2, right behind "/a". Low byte first they make
    // D800, half of a surrogate pair whose other half does not follow.
    lone[28] = 0x00;
    lone[29] = 0xD8;
    EXPECT_TRUE(CGrading::GetBinaryRecordPath(lone.data(), u32(lone.size()), path));
    EXPECT_STREQ(path.GetText(), "/a\xEF\xBF\xBD");
    std::vector<u8> endless = Record("/a", 0, 10, 2, "ZRLT", false);
    EXPECT_FALSE(CGrading::GetBinaryRecordPath(endless.data(), u32(endless.size()), path));
}

TEST(GradingDefinition, ARecordReadsItsCameraLUTAndRefusesHostileFields) {
    CTempFolder folder;
    // A hundred filler bytes go ahead of the LUT, so the offset in the record has to be honoured
    // for the header to be found.
    std::vector<u8> file(100, 0xEE);
    const std::vector<u8> camera = CameraLUT(2);
    file.insert(file.end(), camera.begin(), camera.end());
    const std::string path = folder.Write("clip.mxf", file);

    std::vector<u8> good = Record(path, 100, u32(camera.size()));
    DocPtr g(CGrading::CreateFromDefinition(good.data(), u32(good.size()), nullptr, nullptr));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->GetLUTs().GetCount(), 1u);
    EXPECT_EQ(g->GetLUTs().GetHead()->pData->GetSize(), 2u);
    // A document made from a record reports dependency 2, while one with a plain gain layer
    // reports 1 in the no-op test below.
    EXPECT_EQ(g->GetLUTDependency(), 2u);
    // LoadCameraLUT takes no length, so it must be given a full record. The table it returns
    // belongs to the caller.
    std::unique_ptr<CVx3DLUT> lut(CGrading::LoadCameraLUT(good.data()));
    ASSERT_NE(lut, nullptr);
    EXPECT_STREQ(lut->GetTitle().GetText(), "AMIRA LUT");
    // Entry (1, 0, 1) was written as the codes 65535, 0 and 65535, which come back as 1, 0 and 1.
    EXPECT_NEAR(lut->GetEntry(1, 0, 1)[0], 1.0f, 1e-6);
    EXPECT_NEAR(lut->GetEntry(1, 0, 1)[1], 0.0f, 1e-6);
    EXPECT_NEAR(lut->GetEntry(1, 0, 1)[2], 1.0f, 1e-6);

    // The file has 100 + 80 = 180 bytes, so offset 181 and size 81 each go one past the end. In
    // the huge offset case, adding the size of 8 wraps around in 64 bits to 3, which a plain test
    // of the sum against the file size would let pass. The last case points at the filler, where
    // there is no LUT header.
    struct SCase {
        const char* what;
        std::vector<u8> record;
    } cases[] = {
        {"missing file", Record(folder.Path() + "/none.mxf", 100, u32(camera.size()))},
        {"a folder", Record(folder.Path(), 0, 64)},
        {"offset past the end", Record(path, file.size() + 1, 8)},
        {"size past the end", Record(path, 100, u32(camera.size() + 1))},
        {"huge size", Record(path, 0, 0xFFFFFFFFu)},
        {"huge offset", Record(path, ~u64(0) - 4, 8)},
        {"path without its NUL", Record(path, 100, u32(camera.size()), 2, "ZRLT", false)},
        {"not a camera LUT", Record(path, 0, 64)},
    };
    for (const SCase& c : cases) {
        // Never an empty document that would replace the user's grading.
        EXPECT_EQ(CGrading::CreateFromDefinition(c.record.data(), u32(c.record.size()), nullptr, nullptr), nullptr) << c.what;
        // The direct loader has to refuse the same records by itself, as it can be called without
        // going through a document.
        EXPECT_EQ(CGrading::LoadCameraLUT(c.record.data()), nullptr) << c.what;
    }
}

// ---- document ----

TEST(GradingDocument, NoOpAtAnyKeyframeOrBetweenTwo) {
    testrender::CRecordingServices services;
    DocPtr g(CGrading::Create(3));
    CVxGradingAnimation& a = *g->GetAnimation();
    // DBL_MAX asks about all keyframes together, while any other time asks about what is in force
    // at that moment.
    EXPECT_TRUE(g->IsNoOpAt(DBL_MAX));
    EXPECT_TRUE(g->IsNoOpAt(0.0));
    // The gain goes into the keyframe at 10 alone, and the first keyframe stays empty. Time 5 is
    // still no no-op, because the gain is already blending in there.
    AddGain(*AddKeyframe(a, 10.0), 2.0);
    EXPECT_FALSE(g->IsNoOpAt(DBL_MAX));
    EXPECT_FALSE(g->IsNoOpAt(5.0));
    EXPECT_TRUE(g->CanBakeToLUTAt(DBL_MAX));
    EXPECT_FALSE(g->UsesVectorMaskAt(DBL_MAX));
    EXPECT_EQ(g->GetLUTDependency(), 1u);
    // Every keyframe counts, not only the first or the last.
    CVxGradingParamStorage* last = AddKeyframe(a, 20.0);
    last->GetLayerForWrite(0)->SetDouble("Gain", 1.0, "1");
    // Gain 1.0 in a hidden layer makes the keyframe at 20 do nothing. Beyond it, at 25, that
    // keyframe alone counts, while the gain at 10 still decides the answer for the whole document.
    last->GetLayerForWrite(0)->SetVisible(false);
    EXPECT_TRUE(g->IsNoOpAt(25.0));
    EXPECT_FALSE(g->IsNoOpAt(DBL_MAX));
    EXPECT_FALSE(g->IsNoOpAt(15.0));  // blending from the gain towards the no-op
}

TEST(GradingDocument, ACopyIsANewDocumentWithTheSameContents) {
    DocPtr g(CGrading::Create(2));
    AddGain(*g->GetAnimation()->GetKeyframe(0), 3.0);
    g->GetProperties()->SetValue(new CVxValue("Reel", "B002"));
    std::vector<u8> image = CubeImage(2, 0.5f);
    auto* lut = new CVx3DLUT;
    ASSERT_TRUE(lut->LoadFromMemory(image.data(), image.size(), false, 0, false));
    lut->SetFilename("x.vtx");
    const_cast<CVxDeletingList<CVx3DLUT>&>(g->GetLUTs()).AddTail(lut);
    // Set before the copy is made, so that the flag is among the things the copy has to bring
    // along.
    g->SetHDR(true);

    CGrading copy(*g);
    // A copy is a document in its own right and gets a new guid, while the version and the
    // contents are taken over.
    EXPECT_NE(copy.GetGuid(), g->GetGuid());
    EXPECT_EQ(copy.GetVersion(), 2u);
    EXPECT_TRUE(copy.GetHDR());
    ASSERT_EQ(copy.GetLUTs().GetCount(), 1u);
    // Each document's list deletes its own tables, so the copy must hold a table of its own; a
    // shared pointer would be deleted twice.
    EXPECT_NE(copy.GetLUTs().GetHead()->pData, lut);
    EXPECT_STREQ(copy.GetLUTs().GetHead()->pData->GetFilename().GetText(), "x.vtx");
    EXPECT_STREQ(copy.GetProperties()->GetString("Reel").GetText(), "B002");
    EXPECT_NE(copy.GetAnimation(), g->GetAnimation());
    EXPECT_EQ(copy.GetAnimation()->GetKeyframe(0)->GetLayerCount(), g->GetAnimation()->GetKeyframe(0)->GetLayerCount());
}

TEST(GradingDocument, FoldersAreSetOnce) {
    testrender::CRecordingServices services;
    CTempFolder a, b;
    // The first call decides for the whole process: folder a is passed to the services and heads
    // the LUT folders, and the shared cache is limited to 1 << 20 bytes, which is 1048576.
    CGrading::InitializeFolders(CVxString(a.Path().c_str()), CVxString(), 1 << 20);
    ASSERT_EQ(services.templateFolders.size(), 1u);
    EXPECT_EQ(services.templateFolders[0], a.Path());
    EXPECT_STREQ(CVxGlobalSettings::Instance().GetLUTFolders().GetAt(0)->GetText(), a.Path().c_str());
    EXPECT_EQ(CVx3DLUT::GetSharedCacheStats().limitBytes, u64(1) << 20);
    // A later call changes nothing, neither the folders nor the cache limit, even though it brings
    // new values for all three.
    CGrading::InitializeFolders(CVxString(b.Path().c_str()), CVxString(b.Path().c_str()), 5);
    EXPECT_EQ(services.templateFolders.size(), 1u);
    EXPECT_STREQ(CVxGlobalSettings::Instance().GetLUTFolders().GetAt(0)->GetText(), a.Path().c_str());
    EXPECT_EQ(CVx3DLUT::GetSharedCacheStats().limitBytes, u64(1) << 20);
}

TEST(GradingDocument, RendersPassTheEngineTheirArguments) {
    testrender::CRecordingServices services;
    // Version 7 appears nowhere else in this test, so finding it in the recorded calls shows that
    // it came from the document.
    DocPtr g(CGrading::Create(7));
    AddGain(*g->GetAnimation()->GetKeyframe(0), 2.0);
    CVxCPUCompositingEngine* cpu = CGrading::CreateCPUEngine(SVxColorManagementSettings{5});
    SVxColorManagementSettings settings;
    // Reads the settings back from the engine, to show that the flags given at creation arrived
    // there.
    CGrading::GetEngineColorManagementSettings(&cpu, settings);
    EXPECT_EQ(settings.flags, 5u);
    std::unique_ptr<CVxComplexFrameBuffer> frame(CVxComplexFrameBuffer::Create(64, 32, SVxFrameBufferFormat(1024, 0, 1, 0, 1, 0, 0)));
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(g->RenderOnCPU(&cpu, frame.get(), 0.0, 77));
    // Asserted so that calls[0] exists before a reference to it is taken.
    ASSERT_EQ(services.calls.size(), 1u);
    const testrender::SRenderCall& c = services.calls[0];
    // The program handed to the engine is "frame|" followed by the name of the keyframe, so the
    // name is read from the document and not written out here.
    const std::string name = g->GetAnimation()->GetKeyframe(0)->GetName().GetText();
    EXPECT_EQ(c.program, "frame|" + name);
    EXPECT_EQ(c.renderSize[0], 64u);
    EXPECT_EQ(c.renderSize[1], 32u);
    EXPECT_EQ(c.frameSize[0], 64u);
    EXPECT_EQ(c.frameSize[1], 32u);
    // No rectangle is given to RenderOnCPU, so the call covers the whole frame, from 0, 0 to 64,
    // 32.
    EXPECT_EQ(c.rect[0], 0);
    EXPECT_EQ(c.rect[1], 0);
    EXPECT_EQ(c.rect[2], 64);
    EXPECT_EQ(c.rect[3], 32);
    EXPECT_EQ(c.output, frame.get());
    EXPECT_EQ(c.reserved1, nullptr);
    EXPECT_EQ(c.reserved2, nullptr);
    EXPECT_FALSE(c.fwEye);
    EXPECT_EQ(c.eye, 0u);
    EXPECT_FALSE(c.readout);
    EXPECT_EQ(c.pixelSize, 1.0);
    EXPECT_EQ(c.version, 7u);
    EXPECT_EQ(services.lastFrames.at("frame"), frame.get());
    EXPECT_EQ(services.lastGradings.count(name), 1u);

    CVxKGCompositingEngine* device = CGrading::CreateDeviceEngine(SVxColorManagementSettings());
    // Stands for the host's device frame; the test compares just its address, so what it holds
    // does not matter.
    int hostFrame = 0;
    ASSERT_TRUE(g->RenderOnDevice(&device, &hostFrame, 0.0, 3, 1.5));
    // The device render is the second recorded call, and the name is the same because the single
    // keyframe is in force in both.
    EXPECT_EQ(services.calls[1].program, "frame|" + name);
    EXPECT_EQ(services.calls[1].hostFrame, &hostFrame);
    EXPECT_EQ(services.calls[1].flags, 3u);
    EXPECT_EQ(services.calls[1].time, 1.5);
    EXPECT_EQ(services.calls[1].version, 7u);
    EXPECT_EQ(services.lastVideoFrames.at("frame"), &hostFrame);
    // The engines are given back through the services that made them, while those services are
    // still alive.
    services.DeleteEngine(cpu);
    services.DeleteEngine(device);
}

TEST(GradingDocument, WithoutRenderServicesNothingRenders) {
    // No recording services are set up in this test, which is the whole point: the document has to
    // cope without an engine.
    DocPtr g(CGrading::Create(3));
    EXPECT_EQ(CGrading::CreateCPUEngine(SVxColorManagementSettings()), nullptr);
    CVxString cube;
    // The export leaves the string empty instead of failing, and the look's XML below has no LUT
    // element, for which Find answers -1.
    g->ExportCube(cube, 2, 0.0);
    EXPECT_TRUE(cube.IsEmpty());
    EXPECT_EQ(g->GetLookXMLAt(0.0).Find("<LUT>"), -1);
}

}  // namespace

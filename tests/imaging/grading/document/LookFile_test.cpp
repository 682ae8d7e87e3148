/*
 * Writes gradings as look XML, reads look XML back into gradings and checks both directions down
 * to exact text and error positions. WriteLookXML puts out the layers as shaders and, for a
 * nonzero size, a LUT table baked through the render services, which a test replaces by keeping a
 * CRecordingServices in scope. ReadLookXML appends layers to the grading it is given and reports
 * the LUT size through a reference. It answers content it refuses with false and a stored
 * CVxError, but lets malformed XML out as a CVxXMLParseError, so callers have two kinds of failure
 * to handle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "RecordingRenderServices.h"
#include "imaging/foundation/VxError.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/document/VxLookFile.h"
#include "imaging/grading/model/TestShadingMask.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/storage/VxXMLFile.h"

using namespace Tintora;
using namespace Tintora::doctest;

namespace {

// The data lines of the LUT element: what stands between the quotes after
// "<data>", split at the line feeds.
std::vector<std::string> DataLines(const std::string& look) {
    const size_t open = look.find("<data>\"");
    const size_t close = look.find("\"</data>");
    EXPECT_NE(open, std::string::npos);
    EXPECT_NE(close, std::string::npos);
    std::vector<std::string> lines;
    // EXPECT does not stop the function, so this return keeps the substr below from calculating
    // with npos.
    if (open == std::string::npos || close == std::string::npos) return lines;
    // The opening tag with its quote is 7 characters long.
    const std::string data = look.substr(open + 7, close - open - 7);
    size_t at = 0;
    // At the top of each round, at stands on the line feed that begins a line. For "\nAB\nCD" it
    // goes 0, 3, 6 and gives "AB" and "CD". A line feed just before the closing quote would show
    // up as an extra empty line and break the counts in the tests.
    while (at < data.size()) {
        EXPECT_EQ(data[at], '\n');
        size_t next = data.find('\n', at + 1);
        if (next == std::string::npos) next = data.size();
        lines.push_back(data.substr(at + 1, next - at - 1));
        at = next;
    }
    return lines;
}

TEST(LookFile, TheLUTElementHoldsTheBakedTableInLinesOf32Bytes) {
    // The services are not passed to WriteLookXML; it is enough that the object exists while the
    // bake runs. It must therefore outlive each write in the test.
    testrender::CRecordingServices services;
    GradingPtrForTest g(new CVxGradingParamStorage);
    AddGain(*g, 0.5);
    struct SCase {
        u32 size;
        u32 fullLines;
        u32 lastDigits;  // 0: the last line is full
    } cases[] = {{2, 3, 0}, {17, 1842, 24}};
    for (const SCase& c : cases) {
        CVxString out;
        ASSERT_TRUE(WriteLookXML(*g, out, nullptr, c.size));
        const std::string look = out.GetText();
        EXPECT_EQ(look.rfind("<?xml version=\"1.0\" ?>\n<look>\n  <shaders>\n    <shader>", 0), 0u) << c.size;
        EXPECT_NE(look.find("  </shaders>\n  <LUT>\n    <size>\"" + std::to_string(c.size) + "\"</size>\n"), std::string::npos);
        const std::string tail = "\"</data>\n  </LUT>\n</look>\n";
        EXPECT_EQ(look.substr(look.size() - tail.size()), tail);
        const std::vector<std::string> lines = DataLines(look);
        ASSERT_EQ(lines.size(), c.fullLines + (c.lastDigits ? 1 : 0)) << c.size;
        u64 digits = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            // The indent is six blanks and is not counted as data; a full line has 64 digits after
            // it.
            ASSERT_EQ(lines[i].compare(0, 6, "      "), 0) << i;
            const size_t n = lines[i].size() - 6;
            EXPECT_EQ(n, (i < c.fullLines) ? 64u : c.lastDigits) << c.size << " line " << i;
            EXPECT_EQ(lines[i].find_first_not_of("0123456789ABCDEF", 6), std::string::npos);
            digits += n;
        }
        EXPECT_EQ(digits / 2, u64(c.size) * c.size * c.size * 12) << c.size;
    }
    // The first entry after (0, 0, 0) is red 0.5 × 1/1 = 0.5f: 0000003F.
    CVxString small;
    WriteLookXML(*g, small, nullptr, 2);
    // Skipping the indent, 32 digits cover 16 bytes: the 12 zero bytes of the black entry and the
    // red float of the next one. 0.5f is 3F000000 as a number and is written low byte first. Red
    // coming up first also fixes the table order, with red running fastest.
    EXPECT_EQ(DataLines(small.GetText())[0].substr(6, 32),
              "000000000000000000000000"
              "0000003F");

    // Size 0, or a bake that gives nothing: no LUT element.
    for (bool fail : {false, true}) {
        services.failBakes = fail;
        CVxString out;
        // One flag selects both cases: a working bake with size 0, then a failing bake with size
        // 2.
        WriteLookXML(*g, out, nullptr, fail ? 2 : 0);
        EXPECT_EQ(out.Find("<LUT>"), -1);
        EXPECT_TRUE(out.EndsWith("  </shaders>\n</look>\n"));
    }
    // The balance covers the failed bake too, so an engine must also be deleted on that path.
    EXPECT_EQ(services.enginesMade, services.enginesDeleted);
}

TEST(LookFile, AnEmptyTableWritesTheQuotesTogether) {
    CVxString out;
    WriteTextureXML(nullptr, 0, 0, out, "LUT");
    EXPECT_STREQ(out.GetText(), "  <LUT>\n    <size>\"0\"</size>\n    <data>\"\"</data>\n  </LUT>\n");
}

TEST(LookFile, ReadingAppendsTheLayersAndReportsTheLUTSize) {
    testrender::CRecordingServices services;
    GradingPtrForTest g(new CVxGradingParamStorage);
    AddGain(*g, 1.25);
    AddLayer(*g, "QUORAN.ColorSpace", "Space", "Rec709");
    CVxString look;
    WriteLookXML(*g, look, nullptr, 3);

    for (bool keep : {false, true}) {
        GradingPtrForTest back(new CVxGradingParamStorage);
        // A layer that is already there shows that reading appends: it stays at index 0 and the
        // look's layers start at 1.
        AddLayer(*back, "Existing");
        u32 size = 0;
        ASSERT_TRUE(ReadLookXML(*back, look, size, keep));
        EXPECT_EQ(size, 3u);
        // Without keep the reader leaves out the colour space layer, so only the existing layer
        // and the gain remain; with keep it follows the gain as the third.
        ASSERT_EQ(back->GetLayerCount(), keep ? 3u : 2u);
        EXPECT_STREQ(back->GetLayer(0)->GetEffectName().GetText(), "Existing");
        EXPECT_EQ(back->GetLayer(1)->FindValue("Gain")->GetDouble(0), 1.25);
        if (keep) {
            EXPECT_STREQ(back->GetLayer(2)->GetEffectName().GetText(), "QUORAN.ColorSpace");
        }
    }

    // Elements the reader passes over, and what it refuses.
    const std::string shader = "<shader><name>\"Gain\"</name></shader>";
    // A size of 0 means that the text has no readable size and the caller's 77 must survive. The
    // layer count is compared only for looks that are accepted, so it has no effect in the refused
    // rows.
    struct SCase {
        const char* what;
        std::string text;
        bool ok;
        u32 layers;
        u32 size;
    } cases[] = {
        {"other root name", "<anything><shaders>" + shader + "</shaders></anything>", true, 1, 0},
        {"ignored tables",
         "<look><ASC><x>\"1\"</x></ASC><1DLUT>\"1\"</1DLUT><LUT1D><n>\"2\"</n></LUT1D><shaders>" + shader + "</shaders></look>", true, 1,
         0},
        {"ignored shader kinds",
         "<look><shaders><1dgrading><a>\"1\"</a></1dgrading><grading1d>\"1\"</grading1d><other><x>\"1\"</x></other>" + shader +
             "</shaders></look>",
         true, 1, 0},
        {"empty shader", "<look><shaders><shader></shader>" + shader + "</shaders></look>", true, 1, 0},
        {"size before the shaders", "<look><LUT><size>\"5\"</size><data>\"00\"</data></LUT><shaders>" + shader + "</shaders></look>", true,
         1, 5},
        {"unreadable size", "<look><LUT><size>\"x\"</size></LUT><shaders>" + shader + "</shaders></look>", true, 1, 0},
        {"old base element", "<look><shaders>" + shader + "<base>\"1\"</base></shaders></look>", false, 1, 0},
        {"empty root", "<look></look>", false, 0, 0},
        {"no root", "", false, 0, 0},
    };
    for (const SCase& c : cases) {
        GradingPtrForTest back(new CVxGradingParamStorage);
        u32 size = 77;  // left as it is without a readable size
        EXPECT_EQ(ReadLookXML(*back, CVxString(c.text.c_str()), size, false), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(back->GetLayerCount(), c.layers) << c.what;
        }
        EXPECT_EQ(size, c.size ? c.size : 77u) << c.what;
    }
}

// Refusals keep their reason (where the reader stood: the end of the tag or
// its value); text that does not parse reaches the caller as
// the XML reader's own error, and the look file parameter and the look
// importer turn it into their failure result.
TEST(LookFile, RefusalsAndParseErrorsSayWhereAndWhy) {
    const std::string shader = "<shader><name>\"Gain\"</name></shader>";
    struct SCase {
        const char* what;
        std::string text;
        const char* message;
        u32 line, column;
    } refused[] = {
        {"empty root", "<look>\n</look>", "The look has no elements", 2, 7},
        {"old base element", "<look>\n<shaders>\n" + shader + "\n<base>\"1\"</base></shaders></look>",
         "The look uses the old <base> element, which is not read", 4, 9},
    };
    for (const SCase& c : refused) {
        GradingPtrForTest back(new CVxGradingParamStorage);
        u32 size = 0;
        EXPECT_FALSE(ReadLookXML(*back, CVxString(c.text.c_str()), size, false)) << c.what;
        const CVxError* e = CVxError::GetLastReadError();
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_STREQ(e->GetMessage().GetText(), c.message) << c.what;
        EXPECT_EQ(e->GetLine(), c.line) << c.what;
        EXPECT_EQ(e->GetColumn(), c.column) << c.what;
    }
    // Message and position stay blank because the expected values come from reading the same text
    // directly with CVxXMLFile further down.
    SCase broken[] = {
        {"truncated", "<look>\n<shaders>\n" + shader + "\n</shaders>\n<LUT><size>\"2", "", 0, 0},
        {"blank inside the brackets", "<look>\n<shaders>\n< shader><name>\"A\"</name></shader></shaders></look>", "", 0, 0},
        {"mismatched end tag", "<look><shaders>" + shader + "</look>", "", 0, 0},
    };
    for (const SCase& c : broken) {
        const CVxString text(c.text.c_str());
        GradingPtrForTest back(new CVxGradingParamStorage);
        u32 size = 0;
        bool threw = false;
        CVxString message;
        u32 line = 0, column = 0;
        // The exception has to reach this point unchanged; its details are copied out because e
        // ends with the handler.
        try {
            ReadLookXML(*back, text, size, false);
        } catch (const CVxXMLParseError& e) {
            threw = true;
            message = e.GetMessage();
            line = e.GetLine();
            column = e.GetColumn();
        }
        ASSERT_TRUE(threw) << c.what;
        // The reader's own words and place, also kept for whoever asks later.
        CVxXMLFile direct;
        ASSERT_TRUE(direct.OpenText(text.GetText(), text.GetLength()));
        try {
            bool end = false;
            // Walks the tags until the reader throws. Reaching the end of the file would mean the
            // sample is well formed and proves nothing, hence the explicit failure after the loop.
            for (direct.NextTag(end); !direct.IsEndOfFile(); direct.NextTag(end)) {}
            ADD_FAILURE() << c.what << ": the XML reader accepts it";
        } catch (const CVxXMLParseError& e) {
            EXPECT_STREQ(message.GetText(), e.GetMessage().GetText()) << c.what;
            EXPECT_EQ(line, e.GetLine()) << c.what;
            EXPECT_EQ(column, e.GetColumn()) << c.what;
        }
        const CVxError* kept = CVxError::GetLastReadError();
        ASSERT_NE(kept, nullptr) << c.what;
        EXPECT_STREQ(kept->GetMessage().GetText(), message.GetText()) << c.what;
        EXPECT_EQ(kept->GetLine(), line) << c.what;
        // The thrown error counts columns from 0 and the kept one from 1, while the line number is
        // the same in both.
        EXPECT_EQ(kept->GetColumn(), column + 1) << c.what;  // counted from 1 there
        bool full = false;
        // Unlike ReadLookXML, the importer and the file parameter must not let the exception out;
        // they report null and 0. The parameter takes a path, so the text is first written to a
        // temporary folder that lives until the end of the round.
        EXPECT_EQ(CGrading::CreateFromLookXML(text, "broken.look", &full), nullptr) << c.what;
        CTempFolder folder;
        const std::string path = folder.Write("broken.look", c.text);
        DocPtr g(CGrading::Create(3));
        EXPECT_EQ(g->SetFileParameter(14, CVxString(path.c_str()), true), 0) << c.what;
    }
}

TEST(LookFile, AMaskIsSharedByTheWholeLookAsOneLinkedRun) {
    // The factory must be in scope while looks are read, so that the masks the reader creates are
    // test masks that AsTest can open.
    testmask::CTestMaskFactory factory;
    // Two masks are given but only the first is used: the body checked below is "shape", not
    // "second".
    const std::string text =
        "<look><mask><kind>\"1\"</kind><body>\"shape\"</body></mask><mask><body>\"second\"</body></mask>"
        "<shaders><shader><name>\"A\"</name></shader><shader><name>\"B\"</name></shader><shader><name>\"C\"</name></shader>"
        "</shaders></look>";
    GradingPtrForTest g(new CVxGradingParamStorage);
    u32 size = 0;
    ASSERT_TRUE(ReadLookXML(*g, CVxString(text.c_str()), size, false));
    ASSERT_EQ(g->GetLayerCount(), 3u);
    IVxShadingMask* mask = g->GetLayer(0)->GetOwnShadingMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_STREQ(testmask::AsTest(mask)->m_Body.GetText(), "shape");
    for (u32 i = 0; i < 3; ++i) {
        // Only layer 0 owns the mask. Layers 1 and 2 are linked and must return the very same
        // pointer, not an equal copy.
        EXPECT_EQ(g->GetLayerForWrite(i)->GetShadingMask(), mask) << i;
        EXPECT_EQ(g->GetLayer(i)->IsLinked(), i > 0) << i;
    }

    // An empty mask is dropped.
    GradingPtrForTest plain(new CVxGradingParamStorage);
    // A mask with a kind but no body counts as empty, and the layer is still read.
    ASSERT_TRUE(ReadLookXML(*plain, "<look><mask><kind>\"1\"</kind></mask><shaders><shader><name>\"A\"</name></shader></shaders></look>",
                            size, false));
    EXPECT_EQ(plain->GetLayer(0)->GetOwnShadingMask(), nullptr);
}

TEST(LookFile, WritingWithAMaskLeavesTheGradingAlone) {
    testmask::CTestMaskFactory factory;
    GradingPtrForTest g(new CVxGradingParamStorage);
    AddGain(*g, 2.0);
    auto* mask = new testmask::CTestShadingMask(1);
    mask->m_bEmpty = false;
    mask->m_Body = "shape";
    CVxString out;
    // The mask is passed beside the grading, which must not receive it even for the duration of
    // the later checks. Size 0 leaves out the LUT, so no render services are needed here.
    WriteLookXML(*g, out, mask, 0);
    EXPECT_EQ(g->GetLayer(0)->GetOwnShadingMask(), nullptr);
    EXPECT_EQ(mask->m_uUniqueCalls, 1u);
    // The written layer carries it, and reads back with it.
    EXPECT_NE(out.Find("shape"), -1);
    // Gives up the reference the test has held since creating the mask, after the last check that
    // reads from it.
    mask->Release();
}

}  // namespace

/*
 * Checks how CVxFraming is written, parsed, compared and turned into sizes, transforms and output
 * rectangles. ReadText and Section feed it short XML texts, and Resample parses the size
 * definitions that several tests assign to its members. The geometry tests compare results with
 * hand-computed numbers, first for a disabled framing, which passes input through, then for an
 * enabled one. The last test covers undo snapshots.
 */
#include "imaging/framebuffer/geometry/VxFraming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/foundation/VxError.h"
#include "imaging/framebuffer/geometry/VxImageTransform.h"
#include "imaging/storage/VxXMLFile.h"

namespace {

// Framings are share-counted, so the smart pointer gives its reference back through Release
// instead of deleting the object.
struct SRelease {
    void operator()(CVxFraming* f) const { f->Release(); }
};
using FramingPtr = std::unique_ptr<CVxFraming, SRelease>;

// Reads the first <framing> section of text; the error message when refused.
FramingPtr ReadText(const std::string& text, std::string* message = nullptr) {
    CVxXMLFile reader;
    EXPECT_TRUE(reader.Open(text.c_str(), false));
    bool end = false;
    // Read expects the opening <framing> tag to be consumed already.
    reader.NextTag(end);
    CVxError* error = nullptr;
    FramingPtr f(CVxFraming::Read(reader, &error));
    // The error object belongs to the caller: its text is copied out first, then it is deleted.
    // Without an error, message keeps its old value.
    if (error) {
        if (message) *message = error->GetMessage().GetText();
        EXPECT_EQ(error->GetSeverity(), u32(CVxError::Error));
        EXPECT_TRUE(error->GetDetail().IsEmpty());
        delete error;
    }
    return f;
}

std::string Section(const char* tag, const char* value) {
    return std::string("<framing>\n  <") + tag + ">\"" + value + "\"</" + tag + ">\n</framing>\n";
}

// A text that does not parse fails the calling test, but the definition is still returned and the
// test goes on.
SVxResampleDefinition Resample(const char* text) {
    SVxResampleDefinition r;
    CVxString t(text), message;
    u32 position = 0;
    EXPECT_TRUE(r.Parse(t, position, message)) << text;
    return r;
}

TEST(Framing, WritesAFreshFramingLineByLine) {
    CVxFraming f;
    CVxString out;
    f.Write(out, 0);
    EXPECT_STREQ(out.GetText(),
                 "<framing>\n"
                 "  <enable>\"0\"</enable>\n"
                 "  <crop>\"\"</crop>\n"
                 "  <resample>\"\"</resample>\n"
                 "  <pixelaspect>\"1,1\"</pixelaspect>\n"
                 "  <outputfit>\"0\"</outputfit>\n"
                 "  <outputsize>\"\"</outputsize>\n"
                 "</framing>\n");
    out.Clear();
    f.Write(out, 4);
    // rfind with position 0 matches only at the start, so this is a prefix test: an indent of 4
    // puts the section at 4 spaces and its members at 6.
    EXPECT_EQ(std::string(out.GetText()).rfind("    <framing>\n      <enable>", 0), 0u);
}

TEST(Framing, ReadsBackWhatItWrites) {
    CVxFraming f;
    f.m_bEnable = 1;
    CVxString t("l10 t20 w50% h50%"), message;
    u32 position = 0;
    ASSERT_TRUE(f.m_Crop.Parse(t, position, message));
    f.m_Resample = Resample("W1920 H1080");
    f.m_OutputSize = Resample("W50% H50%");
    // 2 and 0.5 are exact in binary, which lets the comparison after the round trip be strict
    // equality.
    f.m_dPixelAspectX = 2;
    f.m_dPixelAspectY = 0.5;
    f.m_uOutputFit = CVxFraming::kFitFill;
    CVxString out;
    f.Write(out, 2);
    // Unknown tags around the members are skipped with their content.
    const std::string text = std::string("<framing>\n<other><deep>\"x\"</deep></other>\n") + std::string(out.GetText()).substr(12);
    FramingPtr back = ReadText(out.GetText());
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == f);
    FramingPtr again = ReadText(text);
    ASSERT_TRUE(again);
    // A framing fresh from Read carries exactly one reference, the one the smart pointer later
    // releases.
    EXPECT_EQ(again->GetShareCount(), 1u);
}

TEST(Framing, RefusesBadMembersWithTheirMessages) {
    // The rows probe both sides of each limit: output fit 3 is accepted and 4 refused, the aspect
    // needs exactly two numbers with nothing after them, though blanks before a number are
    // allowed, and an empty crop is valid.
    struct Case {
        const char* tag;
        const char* value;
        const char* message;  // null: accepted
    } cases[] = {
        {"enable", "Yes", nullptr},
        {"enable", "OFF", nullptr},
        {"enable", "2", "Invalid enable value in <framing> section"},
        {"outputfit", "3", nullptr},
        {"outputfit", "4", "Invalid output fit value in <framing> section"},
        {"outputfit", "-1", "Invalid output fit value in <framing> section"},
        {"pixelaspect", "1", "Invalid pixel aspect ratio in <framing> section"},
        {"pixelaspect", "1,2,3", "Invalid pixel aspect ratio in <framing> section"},
        {"pixelaspect", "1,2x", "Invalid pixel aspect ratio in <framing> section"},
        {"pixelaspect", " 2, 3", nullptr},
        {"crop", "", nullptr},
        {"crop", "l10 q", "Invalid crop definition in <framing> section"},
        {"resample", "W", "Invalid resample definition in <framing> section"},
        {"outputsize", "W-", "Invalid output size definition in <framing> section"},
    };
    for (const Case& c : cases) {
        std::string message;
        FramingPtr f = ReadText(Section(c.tag, c.value), &message);
        if (c.message) {
            EXPECT_FALSE(f) << c.tag << " " << c.value;
            EXPECT_EQ(message, c.message) << c.tag << " " << c.value;
        } else {
            EXPECT_TRUE(f) << c.tag << " " << c.value << ": " << message;
        }
    }
    FramingPtr yes = ReadText(Section("enable", "Yes"));
    ASSERT_TRUE(yes);
    EXPECT_TRUE(yes->m_bEnable);
    FramingPtr emptyCrop = ReadText(Section("crop", ""));
    ASSERT_TRUE(emptyCrop);
    // An empty crop text is not just tolerated, it yields a crop that does nothing.
    EXPECT_TRUE(emptyCrop->m_Crop.IsIdentity());
    FramingPtr aspect = ReadText(Section("pixelaspect", " 2, 3"));
    EXPECT_EQ(aspect->m_dPixelAspectX, 2.0);
    EXPECT_EQ(aspect->m_dPixelAspectY, 3.0);
}

TEST(Framing, OutputFitScale) {
    CVxFraming f;
    f.m_bEnable = 1;
    struct Case {
        u32 fit;
        f64 sx, sy;
    } cases[] = {{0, 1, 1}, {1, 0.6667, 0.6667}, {2, 0.9481, 0.9481}, {3, 0.6667, 0.9481}};
    for (const Case& c : cases) {
        f.m_uOutputFit = c.fit;
        f64 sx = 0, sy = 0;
        f.GetOutputFitScale({1920, 1080}, {1280, 1024}, sx, sy);
        EXPECT_NEAR(sx, c.sx, 5e-5) << c.fit;
        EXPECT_NEAR(sy, c.sy, 5e-5) << c.fit;
    }
    // Disabling overrides the fit: mode 3 would otherwise give two different factors here.
    f.m_bEnable = 0;
    f.m_uOutputFit = 3;
    f64 sx = 0, sy = 0;
    f.GetOutputFitScale({1920, 1080}, {1280, 1024}, sx, sy);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
}

TEST(Framing, DisabledFramingPassesSizesAndTransformsThrough) {
    CVxFraming f;
    f.m_Resample = Resample("W50% H50%");
    f.m_OutputSize = Resample("W100 H100");
    f.m_dPixelAspectX = 2;
    const SVxFrameSize in{640, 480};
    EXPECT_EQ(f.GetResampledSize(in), in);
    EXPECT_EQ(f.ApplyPixelAspect(in), in);
    EXPECT_EQ(f.GetOutputSize(in), in);
    SVxImageTransform t;
    f.BuildTransform(in, t);
    EXPECT_TRUE(t.identity);
    // An aspect passed by the caller applies even while the framing is disabled, whereas the
    // member m_dPixelAspectX does not: 640 * 2 = 1280.
    const f64 aspect[2] = {2.0, 1.0};
    f.BuildTransform(in, t, aspect);
    EXPECT_FALSE(t.identity);
    EXPECT_EQ(t.scaleX, 2.0);
    EXPECT_EQ(f.ApplyPixelAspect(in, aspect), (SVxFrameSize{1280, 480}));
}

TEST(Framing, EnabledFramingSizesAndTransform) {
    CVxFraming f;
    f.m_bEnable = 1;
    CVxString t("l100 t0 r300 b0"), message;
    u32 position = 0;
    ASSERT_TRUE(f.m_Crop.Parse(t, position, message));
    f.m_Resample = Resample("W50% H50%");
    f.m_dPixelAspectX = 2;
    const SVxFrameSize in{1000, 400};
    // The l and r values are margins: 1000 - 100 - 300 = 600 columns remain and all 400 rows, then
    // the 50% resample gives 300x200.
    EXPECT_EQ(f.GetResampledSize(in), (SVxFrameSize{300, 200}));
    EXPECT_EQ(f.ApplyPixelAspect({300, 200}), (SVxFrameSize{600, 200}));
    SVxImageTransform x;
    f.BuildTransform(in, x);
    // The crop's centre (400, 200) moves to the picture's (500, 200), then
    // the picture halves and widens by the aspect.
    const CVx2Vector p = x.forward.Transform(CVx2Vector{400, 200});
    EXPECT_NEAR(p.x, (400 + 100) * 0.5 * 2, 1e-9);
    EXPECT_NEAR(p.y, 200 * 0.5, 1e-9);
    // The recorded scale is resample times aspect: 0.5 * 2 = 1 across and 0.5 * 1 down.
    EXPECT_NEAR(x.scaleX, 1.0, 1e-12);
    EXPECT_NEAR(x.scaleY, 0.5, 1e-12);
    // An empty input gives no infinite scale.
    SVxImageTransform empty;
    f.BuildTransform({0, 0}, empty);
    EXPECT_TRUE(std::isfinite(empty.scaleX));
}

TEST(Framing, OutputPlacement) {
    CVxFraming f;
    CVxRect picture, canvas, window;
    // Disabled: the stage stretched into the output.
    f.GetOutputPlacement({960, 540}, {1920, 1080}, {1280, 720}, picture, canvas, window);
    EXPECT_EQ(canvas, CVxRect(0, 0, 1280, 720));
    EXPECT_EQ(window, CVxRect(0, 0, 1280, 720));
    // The sizes passed are picture, stage and output. The stage shrinks by 1280/1920 = 2/3, so the
    // picture becomes 640x360 and is centred: (1280 - 640) / 2 = 320 and (720 - 360) / 2 = 180.
    EXPECT_EQ(picture, CVxRect(320, 180, 960, 540));

    f.m_bEnable = 1;
    f.m_uOutputFit = CVxFraming::kFitInside;
    f.GetOutputPlacement({1920, 1080}, {1920, 1080}, {1280, 1024}, picture, canvas, window);
    EXPECT_EQ(canvas, CVxRect(0, 0, 1280, 720));
    // The window is the whole output in canvas coordinates, centred on the canvas. It is taller
    // than the canvas here, so it starts above it: (720 - 1024) / 2 = -152, and ends at -152 +
    // 1024 = 872.
    EXPECT_EQ(window, CVxRect(0, -152, 1280, 872));
    EXPECT_EQ(picture, CVxRect(0, 0, 1280, 720));

    f.m_uOutputFit = CVxFraming::kFitNone;
    // Without a fit the canvas keeps the stage size. The 300x300 output exceeds it by 100 and 200,
    // half of it on each side, and the picture sits centred at (200 - 100) / 2 = 50 and (100 - 50)
    // / 2 = 25.
    f.GetOutputPlacement({100, 50}, {200, 100}, {300, 300}, picture, canvas, window);
    EXPECT_EQ(canvas, CVxRect(0, 0, 200, 100));
    EXPECT_EQ(window, CVxRect(-50, -100, 250, 200));
    EXPECT_EQ(picture, CVxRect(50, 25, 150, 75));

    // An empty stage makes infinite factors and canvas edges at the i32
    // limit: the window saturates instead of overflowing.
    f.m_uOutputFit = CVxFraming::kFitInside;
    f.GetOutputPlacement({0, 0}, {0, 0}, {1280, 720}, picture, canvas, window);
    EXPECT_EQ(canvas.right, INT32_MIN);
    // The expected value is worked out in 64 bits, because INT32_MIN - 1280 does not fit in 32.
    // Halved, it does: -1073742464.
    EXPECT_EQ(window.left, (i64(INT32_MIN) - 1280) / 2);
}

TEST(Framing, UndoSnapshotIsACopy) {
    CVxFraming f;
    f.m_uOutputFit = 3;
    CVxUndoData* snap = f.GetUndoData();
    EXPECT_EQ(snap->GetShareCount(), 1u);
    EXPECT_GE(snap->GetMemorySize(), sizeof(CVxFraming));
    f.m_uOutputFit = 1;
    // Restoring copies the state back and does not consume the snapshot, so the test still
    // releases its own reference afterwards.
    f.RestoreUndoData(snap);
    EXPECT_EQ(f.m_uOutputFit, 3u);
    snap->Release();
    // The output fit is 3 again at this point, yet the framing counts as identity: the fit mode
    // alone does not matter to IsIdentity, while a changed pixel aspect does, even with the
    // framing disabled.
    EXPECT_TRUE(f.IsIdentity());
    f.m_dPixelAspectY = 1.5;
    EXPECT_FALSE(f.IsIdentity());
}

}  // namespace

/*
 * Checks clock times and frame-based time codes against values worked out by hand. CVxTime is set
 * from Unix seconds, the current clock or a file's modification time and then read back as text,
 * date fields or by comparison. CVxTimeCode goes from frame count to text and back through
 * Parse(), which has to reproduce both the count and the label. Failing input is expected to leave
 * a detectable state: an invalid time, or a time code with an error.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/time/VxTime.h"
#include "imaging/foundation/time/VxTimeCode.h"

TEST(Time, FormsOfAKnownInstant) {
    CVxTime t;
    CVxString out("x");
    // A time that was never set fails to format and also empties the caller's string, so the old
    // "x" must not survive.
    EXPECT_FALSE(t.FormatTime(out, true, false));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(t.FormatLocalDate().IsEmpty());
    EXPECT_EQ(t.GetYear(), 0u);

    t.SetFromUnixTime(1704200709);  // 2024-01-02 13:05:09 UTC
    ASSERT_TRUE(t.FormatTime(out, true, false));
    EXPECT_STREQ(out.GetText(), "13:05:09");
    ASSERT_TRUE(t.FormatTime(out, false, false));
    EXPECT_STREQ(out.GetText(), "01:05:09:PM");

    CVxTime before;
    // One second before the epoch is a real time, not the unset state, and has to wrap back into
    // the previous day instead of giving negative fields.
    before.SetFromUnixTime(-1);  // 1969-12-31 23:59:59
    ASSERT_TRUE(before.FormatTime(out, true, false));
    EXPECT_STREQ(out.GetText(), "23:59:59");
    EXPECT_TRUE(before < t);
}

TEST(Time, LocalFieldsAndFileTimes) {
    CVxTime now;
    now.SetToNow();
    // Converts the seconds already held in now instead of reading the clock again, so a midnight
    // between two readings cannot upset the comparison.
    const time_t raw = static_cast<time_t>(now.GetUnixSeconds());
    struct tm local {};
    localtime_r(&raw, &local);
    EXPECT_EQ(now.GetYear(), static_cast<u32>(local.tm_year + 1900));
    EXPECT_EQ(now.GetMonth(), static_cast<u32>(local.tm_mon + 1));
    EXPECT_EQ(now.GetDay(), static_cast<u32>(local.tm_mday));
    EXPECT_FALSE(now.FormatLocalDate().IsEmpty());

    const std::string path = ::testing::TempDir() + "vx_time_test.txt";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // its modification time is read.
    std::ofstream(path) << "x";
    CVxTime a, b;
    EXPECT_TRUE(a.SetFromFileModification(path.c_str()));
    EXPECT_TRUE(b.SetFromFileModification(path.c_str()));
    EXPECT_EQ(a, b);
    CVxFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CVxFile::kModeRead, CVxFile::kOpenExisting, false));
    CVxTime c;
    EXPECT_TRUE(c.SetFromFileModification(file));
    EXPECT_EQ(c, a);
    file.Close();
    std::remove(path.c_str());
    // b held a valid time until here; a failed read has to clear it, not keep the earlier value.
    EXPECT_FALSE(b.SetFromFileModification(path.c_str()));
    EXPECT_FALSE(b.IsValid());
}

// Text form: "hh:mm:ss:ff", ";" before the frames for drop frame, "-" for
// negatives; the plain form always uses ":".
TEST(TimeCode, FrameCountsAndTextForms) {
    struct SCase {
        i64 frames;
        f64 rate;
        bool drop;
        const char* text;
        const char* plain;
    };
    // Labels count at the rounded rate: 48 frames at 23.976 are two seconds of 24. At 29.97 drop
    // frame, ten minutes hold 10 * 1800 - 9 * 2 = 17982 frames, and an hour six times that,
    // 107892. At 59.94 four labels are skipped per minute instead of two, so frame 3600 reads
    // 00:01:00;04.
    const SCase cases[] = {
        {25, 25.0, false, "00:00:01:00", "00:00:01:00"},
        {-1, 25.0, false, "-00:00:00:01", "-00:00:00:01"},
        {-26, 25.0, false, "-00:00:01:01", "-00:00:01:01"},
        {90000, 25.0, false, "01:00:00:00", "01:00:00:00"},
        {0, 25.0, false, "00:00:00:00", "00:00:00:00"},
        {48, 23.976, false, "00:00:02:00", "00:00:02:00"},
        {1799, 29.97, true, "00:00:59;29", "00:00:59:29"},
        {1800, 29.97, true, "00:01:00;02", "00:01:00:02"},   // frames 0 and 1 skipped
        {17982, 29.97, true, "00:10:00;00", "00:10:00:00"},  // every tenth minute keeps them
        {107892, 29.97, true, "01:00:00;00", "01:00:00:00"},
        {3600, 59.94, true, "00:01:00;04", "00:01:00:04"},
        {1800, 29.97, false, "00:01:00:00", "00:01:00:00"},
        {50, 25.0, true, "00:00:02:00", "00:00:02:00"},  // drop frame does not exist at 25
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        CVxTimeCode tc;
        ASSERT_TRUE(tc.SetFromFrameCount(c.frames, c.rate, c.drop));
        EXPECT_STREQ(tc.Format().GetText(), c.text);
        EXPECT_STREQ(tc.Format(true).GetText(), c.plain);
        EXPECT_EQ(tc.GetFrameCount(), c.frames);
        // The same text serves as expected output and as input, so formatting and parsing must
        // agree on sign, separator and skipped labels.
        const CVxTimeCode parsed = CVxTimeCode::Parse(c.text, c.rate, c.drop);
        EXPECT_FALSE(parsed.HasError()) << parsed.GetError().GetText();
        EXPECT_EQ(parsed.GetFrameCount(), c.frames);
        EXPECT_STREQ(parsed.Format().GetText(), c.text);
    }
    // Drop-frame numbering stays a bijection over a day.
    for (i64 n = 0; n < 30 * 86400; n += 997) {
        CVxTimeCode tc;
        // A drop-frame day has 144 * 17982 = 2589408 frames, so the last two samples lie past 24
        // hours and must still come back unchanged.
        tc.SetFromFrameCount(n, 30000.0 / 1001.0, true);
        ASSERT_EQ(tc.GetFrameCount(), n);
    }
    CVxTimeCode none;
    EXPECT_FALSE(none.SetFromFrameCount(10, 0.0, false));
    EXPECT_TRUE(none.HasError());
}

TEST(TimeCode, ParseErrorsAndCopies) {
    // Entries break the field count, a field's range, the digits or the place of ";". At 25 fps
    // the frame labels end at 24, so 25 is already out of range.
    const char* bad[] = {
        "",
        "00:00:00",
        "00:00:00:00:00",
        "00:60:00:00",
        "00:00:60:00",
        "00:00:00:25",
        "aa:00:00:00",
        "00:00:00:00x",
        "00;00:00:00",
        "1234567890:00:00:00",
        "00:00:01;00",  // ";" at 25 fps
    };
    for (const char* text : bad) {
        const CVxTimeCode tc = CVxTimeCode::Parse(text, 25.0, false);
        EXPECT_TRUE(tc.HasError()) << text;
        EXPECT_EQ(tc.GetFrameCount(), 0) << text;
    }
    // A label that drop frame skips.
    EXPECT_TRUE(CVxTimeCode::Parse("00:01:00;01", 29.97, true).HasError());
    // Minute 10 is a multiple of ten and keeps labels 00 and 01, so the frame number refused in
    // minute 1 is valid here.
    EXPECT_FALSE(CVxTimeCode::Parse("00:10:00;01", 29.97, true).HasError());
    // ";" turns drop frame on; blanks and a sign are accepted.
    const CVxTimeCode semi = CVxTimeCode::Parse(" -00:01:00;02 ", 29.97, false);
    EXPECT_FALSE(semi.HasError());
    EXPECT_TRUE(semi.m_bDropFrame);
    // One minute and two frames is 1802 by label; less the two skipped labels that is 1800, and
    // the sign applies to the whole count.
    EXPECT_EQ(semi.GetFrameCount(), -1800);

    CVxTimeCode failed = CVxTimeCode::Parse("nonsense", 25.0, false);
    CVxTimeCode copy(false, 1, 2, 3, 4, 25.0, false);
    // Assignment has to carry the error over valid fields, and the later assignment from good has
    // to clear it again.
    copy = failed;
    EXPECT_EQ(copy.GetError(), failed.GetError());
    EXPECT_FALSE(copy.GetError().IsEmpty());
    const CVxTimeCode good = CVxTimeCode::Parse("01:02:03:04", 25.0, false);
    copy = good;
    EXPECT_FALSE(copy.HasError());
    EXPECT_EQ(copy.m_uHours, 1u);
    EXPECT_EQ(copy.m_uFrames, 4u);
}

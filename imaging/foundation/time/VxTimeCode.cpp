/*
 * Converts a timecode between three forms: text, separate fields with a sign, and a signed count
 * of frames. NominalRate and DroppedPerMinute turn the real rate into the integer base that the
 * other methods calculate with, so 29.97 counts in thirties. The constructor, Parse and
 * SetFromFrameCount turn the drop-frame flag off at rates that skip no labels. GetFrameCount
 * removes the skipped labels from the count, and SetFromFrameCount adds them back before it splits
 * the count into fields.
 */
#include "imaging/foundation/time/VxTimeCode.h"

#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/detail/VxLocale.h"

VX_NAMESPACE_BEGIN

CVxTimeCode::CVxTimeCode(bool negative, u32 hours, u32 minutes, u32 seconds, u32 frames, f64 frameRate, bool dropFrame)
    : m_bNegative(negative),
      m_uHours(hours),
      m_uMinutes(minutes),
      m_uSeconds(seconds),
      m_uFrames(frames),
      m_bDropFrame(dropFrame && DroppedPerMinute(frameRate) != 0),
      m_dFrameRate(frameRate) {}

// Writing the first test as !(rate > 0) also refuses NaN. The upper limit keeps the rounded value
// well inside u32. Callers read 0 as "no rate" and must test for it before dividing.
u32 CVxTimeCode::NominalRate(f64 frameRate) {
    if (!(frameRate > 0.0) || !std::isfinite(frameRate) || frameRate > 1.0e6) return 0;
    const u32 nominal = static_cast<u32>(std::lround(frameRate));
    // A small positive rate such as 0.4 rounds to 0, which would look like a missing rate, so it
    // is raised to 1.
    return nominal == 0 ? 1 : nominal;
}

// The test is on the rounded rate, so 29.97 and exactly 30 both give 30 / 15 = 2, and 59.94 gives
// 60 / 15 = 4. A result of 0 means that drop frame is impossible at this rate.
u32 CVxTimeCode::DroppedPerMinute(f64 frameRate) {
    const u32 nominal = NominalRate(frameRate);
    return (nominal == 30 || nominal == 60) ? nominal / 15 : 0;
}

namespace {
// Moves p past the digits and leaves it on the first other character, which the caller checks as a
// separator. It fails when there is no digit; out is not written when there are too many.
bool ReadField(const char*& p, u32& out) {
    u32 value = 0;
    u32 digits = 0;
    while (*p >= '0' && *p <= '9') {
        // Nine digits reach at most 999999999, which fits in u32, while ten could overflow it.
        if (++digits > 9) return false;
        value = value * 10 + static_cast<u32>(*p - '0');
        ++p;
    }
    out = value;
    return digits != 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

CVxTimeCode CVxTimeCode::Parse(const CVxString& text, f64 frameRate, bool dropFrame) {
    CVxTimeCode tc;
    // Starts again from an empty timecode, so a failure returns zero fields together with the
    // requested rate and the error text.
    auto fail = [&](const char* reason) {
        tc = CVxTimeCode();
        tc.m_dFrameRate = frameRate;
        tc.m_sError.Format("Invalid timecode \"%s\": %s", text.GetText(), reason);
        return tc;
    };

    const char* p = text.GetText();
    while (IsBlank(*p)) ++p;
    bool negative = false;
    // The pointer moves past either sign, but only "-" makes the result negative.
    if (*p == '+' || *p == '-') negative = (*p++ == '-');

    u32 fields[4] = {};
    bool semicolon = false;
    for (u32 i = 0; i < 4; ++i) {
        if (!ReadField(p, fields[i])) return fail("expected hh:mm:ss:ff");
        if (i < 3) {
            // A semicolon is accepted only after the seconds (i == 2); between the other fields it
            // is an error.
            if (*p == ';' && i == 2)
                semicolon = true;
            else if (*p != ':')
                return fail("expected hh:mm:ss:ff");
            ++p;
        }
    }
    while (IsBlank(*p)) ++p;
    if (*p != '\0') return fail("unexpected text after the frames");
    if (fields[1] >= 60 || fields[2] >= 60) return fail("minutes and seconds must be below 60");
    const u32 nominal = NominalRate(frameRate);
    // Without a rate there is no upper limit to compare with, so any frame number is accepted.
    if (nominal != 0 && fields[3] >= nominal) return fail("frames must be below the frame rate");

    const u32 dropped = DroppedPerMinute(frameRate);
    if (semicolon && dropped == 0) return fail("drop frame needs 29.97 or 59.94 frames per second");
    const bool drop = (semicolon || dropFrame) && dropped != 0;
    // At 29.97 this refuses 00:01:00;00 and 00:01:00;01, while 00:01:00;02 and 00:10:00;00 pass.
    if (drop && fields[2] == 0 && fields[3] < dropped && fields[1] % 10 != 0) return fail("this frame label does not exist in drop frame");

    // A minus sign before all-zero fields is discarded, so zero has a single representation.
    tc.m_bNegative = negative && (fields[0] | fields[1] | fields[2] | fields[3]) != 0;
    tc.m_uHours = fields[0];
    tc.m_uMinutes = fields[1];
    tc.m_uSeconds = fields[2];
    tc.m_uFrames = fields[3];
    tc.m_bDropFrame = drop;
    tc.m_dFrameRate = frameRate;
    return tc;
}

CVxString CVxTimeCode::Format(bool plain) const {
    const char separator = (m_bDropFrame && !plain) ? ';' : ':';
    CVxString out;
    out.Format("%s%02u:%02u:%02u%c%02u", m_bNegative ? "-" : "", m_uHours, m_uMinutes, m_uSeconds, separator, m_uFrames);
    return out;
}

// At 29.97, 01:00:00;00 gives 3600 * 30 = 108000 labels. Of its 60 minutes, 6 skip nothing, so 2 *
// (60 - 6) = 108 is subtracted and the result is 107892.
i64 CVxTimeCode::GetFrameCount() const {
    const u32 nominal = NominalRate(m_dFrameRate);
    if (nominal == 0) return 0;
    // The hours are widened before the multiplication, because large values would overflow in 32
    // bits.
    const i64 totalMinutes = static_cast<i64>(m_uHours) * 60 + m_uMinutes;
    i64 frames = (totalMinutes * 60 + m_uSeconds) * nominal + m_uFrames;
    if (m_bDropFrame) {
        const i64 dropped = DroppedPerMinute(m_dFrameRate);
        frames -= dropped * (totalMinutes - totalMinutes / 10);
    }
    return m_bNegative ? -frames : frames;
}

bool CVxTimeCode::SetFromFrameCount(i64 frames, f64 frameRate, bool dropFrame) {
    *this = CVxTimeCode();
    // The rate is stored before it is checked, so it is kept even when the call fails.
    m_dFrameRate = frameRate;
    const u32 nominal = NominalRate(frameRate);
    if (nominal == 0) {
        m_sError.Assign("Invalid timecode: no frame rate");
        return false;
    }
    const bool negative = frames < 0;
    // The magnitude of INT64_MIN still fits in u64.
    u64 n = negative ? 0 - static_cast<u64>(frames) : static_cast<u64>(frames);

    const u64 dropped = DroppedPerMinute(frameRate);
    m_bDropFrame = dropFrame && dropped != 0;
    if (m_bDropFrame) {
        // Add back the labels skipped so far, then split as non-drop.
        const u64 perMinute = u64(nominal) * 60 - dropped;
        // Only nine minutes in ten skip labels. At 29.97 a minute that skips has 1800 - 2 = 1798
        // frames, and ten minutes have 18000 - 18 = 17982.
        const u64 perTenMinutes = u64(nominal) * 600 - dropped * 9;
        const u64 tens = n / perTenMinutes;
        const u64 rest = n % perTenMinutes;
        n += dropped * 9 * tens;
        // The first minute of each ten is longer by the dropped count, hence the subtraction; the
        // test before it prevents unsigned wrap-around. At 29.97, frame 1799 adds nothing and
        // becomes 00:00:59;29, while frame 1800 adds 2 and becomes 00:01:00;02.
        if (rest > dropped) n += dropped * ((rest - dropped) / perMinute);
    }
    m_uFrames = static_cast<u32>(n % nominal);
    n /= nominal;
    m_uSeconds = static_cast<u32>(n % 60);
    n /= 60;
    m_uMinutes = static_cast<u32>(n % 60);
    n /= 60;
    // Hours beyond the range of u32 stay at its maximum instead of wrapping.
    m_uHours = n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(n);
    m_bNegative = negative;
    return true;
}

VX_NAMESPACE_END

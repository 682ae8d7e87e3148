/*
 * Holds a time as one signed count of nanoseconds since 1970 plus a valid flag, and turns it into
 * calendar fields or text. The setters end in SetFromUnixTime, which clamps, or in Clear when a
 * file's time cannot be read. The year, month, day and both formatters go through Broken, which
 * refuses an unset time.
 */
#include "imaging/foundation/time/VxTime.h"

#include <sys/stat.h>
#include <time.h>

#include <cwchar>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/strings/detail/VxLocale.h"

VX_NAMESPACE_BEGIN

namespace {
// Whole seconds toward minus infinity, so times before 1970 format right.
i64 FloorSeconds(i64 nanoseconds) {
    i64 s = nanoseconds / 1000000000;
    // Division truncates toward zero: -1500000000 ns gives -1 with a negative remainder, so one
    // more is taken off to reach -2.
    if (nanoseconds % 1000000000 < 0) --s;
    return s;
}

// Encodes one code point in one to four bytes, e.g. 0x20AC as E2 82 AC. Surrogates and values from
// 0x110000 up append nothing.
void AppendUTF8(CVxString& out, u32 cp) {
    char b[4];
    u32 n;
    if (cp < 0x80) {
        b[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        b[0] = static_cast<char>(0xC0 | (cp >> 6));
        b[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        if (cp >= 0xD800 && cp < 0xE000) return;
        b[0] = static_cast<char>(0xE0 | (cp >> 12));
        b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else if (cp < 0x110000) {
        b[0] = static_cast<char>(0xF0 | (cp >> 18));
        b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    } else
        return;
    out.Append(b, n);
}
}  // namespace

void CVxTime::SetToNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    SetFromUnixTime(ts.tv_sec, static_cast<u32>(ts.tv_nsec));
}

void CVxTime::SetFromUnixTime(i64 seconds, u32 nanoseconds) {
    // About +-292 years around 1970 fit; clamp rather than wrap beyond.
    constexpr i64 kLimit = 9223372035;
    if (seconds > kLimit) seconds = kLimit;
    if (seconds < -kLimit) seconds = -kLimit;
    // The limit leaves room for the added fraction: 9223372035 s plus 999999999 ns is still below
    // the largest i64.
    m_nNanoseconds = seconds * 1000000000 + static_cast<i64>(nanoseconds % 1000000000u);
    m_bValid = true;
}

bool CVxTime::SetFromFileModification(const char* path) {
    struct stat st {};
    if (path == nullptr || stat(path, &st) != 0) {
        // An earlier time must not survive a failed read, so the object becomes unset.
        Clear();
        return false;
    }
    SetFromUnixTime(st.st_mtim.tv_sec, static_cast<u32>(st.st_mtim.tv_nsec));
    return true;
}

bool CVxTime::SetFromFileModification(const CVxFile& file) {
    u64 nanoseconds = 0;
    if (!file.GetModificationTime(nanoseconds)) {
        Clear();
        return false;
    }
    SetFromUnixTime(static_cast<i64>(nanoseconds / 1000000000u), static_cast<u32>(nanoseconds % 1000000000u));
    return true;
}

i64 CVxTime::GetUnixSeconds() const { return FloorSeconds(m_nNanoseconds); }

bool CVxTime::Broken(struct tm& out, bool local) const {
    if (!m_bValid) return false;
    const time_t t = static_cast<time_t>(GetUnixSeconds());
    // Conversion can fail even for a valid time, and callers treat that like an unset one.
    return (local ? localtime_r(&t, &out) : gmtime_r(&t, &out)) != nullptr;
}

u32 CVxTime::GetYear() const {
    struct tm tm {};
    // struct tm counts years from 1900 and, in GetMonth, months from 0.
    return Broken(tm, true) ? static_cast<u32>(tm.tm_year + 1900) : 0;
}

u32 CVxTime::GetMonth() const {
    struct tm tm {};
    return Broken(tm, true) ? static_cast<u32>(tm.tm_mon + 1) : 0;
}

u32 CVxTime::GetDay() const {
    struct tm tm {};
    return Broken(tm, true) ? static_cast<u32>(tm.tm_mday) : 0;
}

CVxString CVxTime::FormatLocalDate() const {
    CVxString out;
    struct tm tm {};
    if (!Broken(tm, true)) return out;
    // Wide form, so the text is right whatever the locale's narrow encoding.
    wchar_t wide[128];
    // The result is the number of characters without the terminator, or 0 when the text does not
    // fit, which leaves out empty.
    const size_t n = wcsftime(wide, sizeof(wide) / sizeof(wide[0]), L"%x", &tm);
    for (size_t i = 0; i < n; ++i) AppendUTF8(out, static_cast<u32>(wide[i]));
    return out;
}

bool CVxTime::FormatTime(CVxString& out, bool twentyFourHours, bool local) const {
    out.Clear();
    struct tm tm {};
    if (!Broken(tm, local)) return false;
    char text[64];
    // The C locale keeps the digits and AM/PM the same whatever locale the process uses: 13:05:09
    // becomes "01:05:09:PM" in the 12-hour form.
    const size_t n = strftime_l(text, sizeof(text), twentyFourHours ? "%H:%M:%S" : "%I:%M:%S:%p", &tm, VxCLocale());
    out.Assign(text, static_cast<u32>(n));
    return true;
}

VX_NAMESPACE_END

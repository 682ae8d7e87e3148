/*
 * Implements a byte string that owns one growable, zero-terminated buffer, together with its
 * searching, comparing, number, colour, binary, XML and path conversions. A string without a
 * buffer points at a shared empty text, and Grow is the one place that allocates and makes the
 * text writable. Code that fills the buffer calls Grow first and SetLengthAndTerminate last. Many
 * operations build their result in a separate string and move it in, so their arguments may point
 * into the text being replaced. The reading conversions report unusable text by returning false.
 */
#include "imaging/foundation/strings/VxString.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/stat.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxNameKey.h"
#include "imaging/foundation/strings/detail/VxLocale.h"

VX_NAMESPACE_BEGIN

namespace {
// Never written: every empty CVxString without a buffer points here.
char s_EmptyText[1] = {'\0'};

// The position of a character is its 6-bit value, so '0' stands for 2. EncodeBinary writes with
// this table and BinaryValue inverts it, so a changed order makes stored texts unreadable.
const char kBinaryAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strchr also finds the terminator of the set, so a zero byte has to be ruled out first.
inline bool InSet(char c, const char* set) { return c != '\0' && set && std::strchr(set, c); }

// The length ends at the first zero byte even when a longer one is given: "ab\0cd" with length 5
// counts as 2. Copies and appends go through here, while moves take over the buffer with all its
// bytes.
inline u32 BoundedLength(const char* text, u32 length) {
    if (!text) return 0;
    return length == kVxToEnd ? u32(std::strlen(text)) : u32(strnlen(text, length));
}

inline bool EqualBytes(const char* a, const char* b, u32 n, bool caseSensitive) {
    if (caseSensitive) return std::memcmp(a, b, n) == 0;
    for (u32 i = 0; i < n; ++i)
        if (VxToUpperAscii(a[i]) != VxToUpperAscii(b[i])) return false;
    return true;
}

// Bytes are compared unsigned, so UTF-8 text sorts after ASCII. Without case the letters are
// lowered, not raised, which places '_' (0x5F) before them. When one text is the beginning of the
// other, the shorter comes first.
int CompareBytes(const char* a, u32 an, const char* b, u32 bn, bool caseSensitive) {
    const u32 n = an < bn ? an : bn;
    for (u32 i = 0; i < n; ++i) {
        u8 x = u8(a[i]), y = u8(b[i]);
        if (!caseSensitive) {
            x = u8(VxToLowerAscii(char(x)));
            y = u8(VxToLowerAscii(char(y)));
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return an == bn ? 0 : (an < bn ? -1 : 1);
}

// Digit runs compared by value, of any length.
int CompareDigitRuns(const char* a, u32 an, const char* b, u32 bn) {
    while (an > 1 && *a == '0') ++a, --an;
    while (bn > 1 && *b == '0') ++b, --bn;
    // Without leading zeros the longer run is the larger number, so nothing is converted and
    // nothing can overflow: "007" against "12" becomes "7" against "12", and 1 digit is less than
    // 2.
    if (an != bn) return an < bn ? -1 : 1;
    const int c = std::memcmp(a, b, an);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Path form for comparing: "\\" as "/", trailing separators dropped.
CVxString PathForCompare(const char* text, u32 length) {
    CVxString s(text, length);
    s.Replace("\\", "/");
    // A lone "/" is kept, so the root does not turn into an empty path.
    u32 n = s.GetLength();
    while (n > 1 && s[n - 1] == '/') --n;
    s.DeleteRight(s.GetLength() - n);
    return s;
}

// Mode 0 respects case, other modes ignore it. With numbers, "a10" comes after "a9": both leave
// "a" without digits, and then 10 is greater than 9. A result of 0 does not mean equal bytes,
// since "a01" and "a1" also give 0.
int CompareTexts(const char* a, u32 an, const char* b, u32 bn, u32 mode, bool numbers) {
    const bool caseSensitive = (mode == 0);
    if (!numbers) return CompareBytes(a, an, b, bn, caseSensitive);
    // The texts without their digits first; then the runs by value, in order.
    CVxString ra, rb;
    for (u32 i = 0; i < an; ++i)
        if (!IsDigit(a[i])) ra.Append(a[i]);
    for (u32 i = 0; i < bn; ++i)
        if (!IsDigit(b[i])) rb.Append(b[i]);
    const int c = CompareBytes(ra.GetText(), ra.GetLength(), rb.GetText(), rb.GetLength(), caseSensitive);
    if (c != 0) return c;
    u32 i = 0, j = 0;
    for (;;) {
        while (i < an && !IsDigit(a[i])) ++i;
        while (j < bn && !IsDigit(b[j])) ++j;
        // The text that runs out of digit runs first sorts first; if both end together, all runs
        // were equal.
        if (i >= an || j >= bn) return (i >= an && j >= bn) ? 0 : (i >= an ? -1 : 1);
        const u32 si = i, sj = j;
        while (i < an && IsDigit(a[i])) ++i;
        while (j < bn && IsDigit(b[j])) ++j;
        const int d = CompareDigitRuns(a + si, i - si, b + sj, j - sj);
        if (d != 0) return d;
    }
}

int BinaryValue(char c) {
    // Filled once, on the first call; the language makes the initialisation of a local static
    // thread-safe. Characters outside the alphabet stay at -1, which callers test for.
    static const struct Table {
        signed char v[256];
        Table() {
            for (int i = 0; i < 256; ++i) v[i] = -1;
            for (int i = 0; i < 64; ++i) v[u8(kBinaryAlphabet[i])] = static_cast<signed char>(i);
        }
    } s_Table;
    return s_Table.v[u8(c)];
}

// Demands a character after the "x", so callers may look at index 2.
bool HasHexPrefix(const CVxString& s) { return s.GetLength() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

// One component of "r,g,b[,a]": decimal 0-255, "0x" hex 0-255, or a fraction
// scaled by 255, rounded and clamped.
bool ParseColorComponent(CVxString part, u32& out) {
    part.Trim(" \t");
    if (part.IsEmpty()) return false;
    const char* text = part.GetText();
    char* end = nullptr;
    // Has to come before the test for a fraction, because hex digits include 'e': "0x1e" is 30 and
    // not a number with an exponent.
    if (HasHexPrefix(part)) {
        errno = 0;
        const u32 v = VxStrToU32(text + 2, &end, 16);
        // The first character after "0x" must itself be a hex digit. This refuses "0x-1" and "0x
        // 1", whatever sign or blank the number parser may accept.
        if (end != text + part.GetLength() || errno == ERANGE || v > 255 || !(VxHexDigitValue(text[2]) >= 0)) return false;
        out = v;
        return true;
    }
    // The spelling picks the scale: "1" is the byte value 1, while "1.0" is the full 255 and "0.5"
    // gives round(127.5) = 128.
    if (part.Find('.') >= 0 || part.Find('e') >= 0 || part.Find('E') >= 0) {
        const double v = VxStrToD(text, &end);
        if (end != text + part.GetLength() || !std::isfinite(v)) return false;
        const double scaled = std::round(v * 255.0);
        out = scaled <= 0.0 ? 0u : (scaled >= 255.0 ? 255u : u32(scaled));
        return true;
    }
    // Refuses signs and inner blanks before the number parser sees them.
    if (!part.ConsistsOf("0123456789")) return false;
    errno = 0;
    const u32 v = VxStrToU32(text, &end, 10);
    if (end != text + part.GetLength() || errno == ERANGE || v > 255) return false;
    out = v;
    return true;
}

struct NamedColor {
    const char* name;
    u32 color;  // byte 0 red
};

// Red is in the lowest byte and alpha in the highest, set to 255: Rgb(255, 0, 0) is 0xFF0000FF.
constexpr u32 Rgb(u32 r, u32 g, u32 b) { return r | (g << 8) | (b << 16) | 0xFF000000u; }

const NamedColor kColorNames[] = {
    {"black", Rgb(0, 0, 0)},    {"silver", Rgb(192, 192, 192)}, {"gray", Rgb(128, 128, 128)}, {"white", Rgb(255, 255, 255)},
    {"maroon", Rgb(128, 0, 0)}, {"red", Rgb(255, 0, 0)},        {"purple", Rgb(128, 0, 128)}, {"fuchsia", Rgb(255, 0, 255)},
    {"green", Rgb(0, 128, 0)},  {"lime", Rgb(0, 255, 0)},       {"olive", Rgb(128, 128, 0)},  {"yellow", Rgb(255, 255, 0)},
    {"navy", Rgb(0, 0, 128)},   {"blue", Rgb(0, 0, 255)},       {"teal", Rgb(0, 128, 128)},   {"aqua", Rgb(0, 255, 255)},
    {"transparent", 0u},
};

// Splits at ',' into at most maxParts parts; false when there are more.
bool SplitCommas(const CVxString& text, CVxString* parts, u32 maxParts, u32& count) {
    count = 0;
    u32 start = 0;
    for (;;) {
        const i32 comma = text.Find(',', start);
        const u32 stop = comma < 0 ? text.GetLength() : u32(comma);
        // Tested before storing, so parts is not written past its end. On failure the first
        // maxParts parts are already filled.
        if (count == maxParts) return false;
        // Empty parts are kept: "1,,2" gives three parts and "1," gives two. An empty text gives
        // one empty part, so on success count is at least 1.
        parts[count++] = text.Mid(start, stop - start);
        if (comma < 0) return true;
        start = stop + 1;
    }
}

bool ReadWholeI32(const CVxString& part, i32& out) {
    if (part.IsEmpty()) return false;
    char* end = nullptr;
    const i32 v = VxStrToI32(part.GetText(), &end, 10);
    // The first test catches a text in which no number was found, the second one with anything
    // left over, such as "12px". On failure out stays untouched.
    if (end == part.GetText() || end != part.GetText() + part.GetLength()) return false;
    out = v;
    return true;
}

bool ReadWholeDouble(const CVxString& part, double& out) {
    if (part.IsEmpty()) return false;
    char* end = nullptr;
    const double v = VxStrToD(part.GetText(), &end);
    if (end == part.GetText() || end != part.GetText() + part.GetLength()) return false;
    // Written so that NaN fails too, because every ordered comparison with NaN is false.
    // Infinities lie outside the range.
    if (!(v >= -DBL_MAX && v <= DBL_MAX)) return false;
    out = v;
    return true;
}
}  // namespace

// Greedy, with one backtrack point (the last star): linear in practice,
// never exponential whatever the pattern.
bool VxMatchWildcard(const char* pattern, u32 pn, const char* name, u32 nn) {
    // Matches "a*b" against "axbxb" like this: the star is noted at name index 1, the first "b"
    // uses up the pattern at index 3, and since name is left over the star takes one more
    // character until the last "b" fits. '?' stands for one byte, so a character of several UTF-8
    // bytes needs several.
    u32 p = 0, n = 0;
    u32 starP = kVxToEnd, starN = 0;
    while (n < nn) {
        // The star is tested before the plain comparison, so a '*' in the name cannot use it up as
        // an ordinary character. It first tries to match nothing.
        if (p < pn && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pn && (pattern[p] == '?' || VxToUpperAscii(pattern[p]) == VxToUpperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != kVxToEnd) {
            p = starP + 1;
            n = ++starN;
        } else
            return false;
    }
    while (p < pn && pattern[p] == '*') ++p;
    return p == pn;
}

// ---------------------------------------------------------------------------
// Storage

CVxString::CVxString() noexcept : m_pData(s_EmptyText), m_pBuffer(nullptr), m_uLength(0), m_uCapacity(0) {}

CVxString::CVxString(const char* text) : CVxString() { Assign(text, kVxToEnd); }

CVxString::CVxString(const char* text, u32 length) : CVxString() { Assign(text, length); }

CVxString::CVxString(const CVxString& other) : CVxString() { Assign(other.m_pData, other.m_uLength); }

// Takes over the buffer and leaves the source as a valid empty string; otherwise both destructors
// would free the same memory.
CVxString::CVxString(CVxString&& other) noexcept
    : m_pData(other.m_pData), m_pBuffer(other.m_pBuffer), m_uLength(other.m_uLength), m_uCapacity(other.m_uCapacity) {
    other.m_pData = s_EmptyText;
    other.m_pBuffer = nullptr;
    other.m_uLength = 0;
    other.m_uCapacity = 0;
}

// Frees m_pBuffer and not m_pData, which may point at the shared empty text. free accepts null.
CVxString::~CVxString() { std::free(m_pBuffer); }

CVxString& CVxString::operator=(const CVxString& other) {
    if (this != &other) Assign(other.m_pData, other.m_uLength);
    return *this;
}

CVxString& CVxString::operator=(CVxString&& other) noexcept {
    // Moving a string onto itself must do nothing, because the next step frees the buffer that is
    // about to be taken over.
    if (this != &other) {
        std::free(m_pBuffer);
        m_pData = other.m_pData;
        m_pBuffer = other.m_pBuffer;
        m_uLength = other.m_uLength;
        m_uCapacity = other.m_uCapacity;
        other.m_pData = s_EmptyText;
        other.m_pBuffer = nullptr;
        other.m_uLength = 0;
        other.m_uCapacity = 0;
    }
    return *this;
}

CVxString& CVxString::operator=(const char* text) { return Assign(text, kVxToEnd); }

const CVxString& CVxString::GetEmpty() {
    static const CVxString s_Empty;
    return s_Empty;
}

// Makes room for need characters plus the terminator and keeps the text. After it returns,
// m_pBuffer is not null, even for a need of 0. The buffer may have moved, so pointers into the old
// text are no longer valid.
void CVxString::Grow(u64 need) {
    if (need <= m_uCapacity && m_pBuffer) return;
    // The 64-bit need lets callers add lengths without wrapping around, so a total that is too
    // long is caught here.
    if (need > kMaxLength) throw std::bad_alloc();
    // Growing by half keeps the cost of many small appends low: a full buffer of 32 becomes 48,
    // then 72.
    u64 capacity = u64(m_uCapacity) + u64(m_uCapacity) / 2;
    if (capacity < need) capacity = need;
    if (capacity < 32) capacity = 32;
    if (capacity > kMaxLength) capacity = kMaxLength;
    // The result goes into a local first, because on failure realloc leaves the old block alive
    // and the string still owns it. The extra byte holds the terminator at index capacity.
    char* buffer = static_cast<char*>(std::realloc(m_pBuffer, size_t(capacity) + 1));
    if (!buffer) throw std::bad_alloc();
    // Only a first allocation has no text and no terminator yet; realloc has copied both for the
    // others.
    if (!m_pBuffer) buffer[0] = '\0';
    m_pBuffer = buffer;
    m_pData = buffer;
    m_uCapacity = u32(capacity);
}

// The caller guarantees length <= m_uCapacity. Without a buffer there is nothing to terminate, and
// the only length used then is 0.
void CVxString::SetLengthAndTerminate(u32 length) {
    m_uLength = length;
    if (m_pBuffer) m_pBuffer[length] = '\0';
}

void CVxString::Reserve(u32 capacity) { Grow(capacity); }

// Keeps the buffer and its capacity for the next text.
void CVxString::Clear() { SetLengthAndTerminate(0); }

void CVxString::SetAt(u32 index, char ch) {
    // An index inside the length implies that a buffer exists, so the shared empty text is not
    // written to. Other indexes are ignored.
    if (index < m_uLength) m_pBuffer[index] = ch;
}

CVxString& CVxString::Assign(const char* text, u32 length) {
    const u32 n = BoundedLength(text, length);
    // Own text has to be handled before Grow, since the source may start in the middle of the
    // buffer. A null text fails the comparison and reaches the n == 0 branch.
    if (m_pBuffer && text >= m_pBuffer && text <= m_pBuffer + m_uCapacity) {
        // A part of our own text: it stays inside the buffer, move it down.
        std::memmove(m_pBuffer, text, n);
        SetLengthAndTerminate(n);
        return *this;
    }
    if (n == 0) {
        Clear();
        return *this;
    }
    Grow(n);
    std::memcpy(m_pBuffer, text, n);
    SetLengthAndTerminate(n);
    return *this;
}

CVxString& CVxString::Assign(const CVxString& other) {
    if (this != &other) Assign(other.m_pData, other.m_uLength);
    return *this;
}

CVxString& CVxString::Append(const char* text, u32 length) {
    const u32 n = BoundedLength(text, length);
    if (n == 0) return *this;
    // Covers calls such as s.Append(s.GetText() + 2).
    if (m_pBuffer && text >= m_pBuffer && text <= m_pBuffer + m_uCapacity) {
        // Growing may move our own text; copy it out first.
        const CVxString copy(text, n);
        // The copy lies in a buffer of its own, so this second call does not get here again.
        return Append(copy.m_pData, copy.m_uLength);
    }
    Grow(u64(m_uLength) + n);
    std::memcpy(m_pBuffer + m_uLength, text, n);
    SetLengthAndTerminate(m_uLength + n);
    return *this;
}

CVxString& CVxString::Append(const CVxString& other) {
    if (this == &other) {
        const CVxString copy(other);
        return Append(copy.m_pData, copy.m_uLength);
    }
    return Append(other.m_pData, other.m_uLength);
}

CVxString& CVxString::Append(char ch) {
    // A zero byte would end the text early for everything that reads it as a C string.
    if (ch == '\0') return *this;
    Grow(u64(m_uLength) + 1);
    m_pBuffer[m_uLength] = ch;
    SetLengthAndTerminate(m_uLength + 1);
    return *this;
}

// Converts to UTF-8 up to maxUnits units or the first zero unit. A surrogate without its partner
// becomes U+FFFD, so no broken sequence is written. A null text gives an empty string.
CVxString& CVxString::AssignUTF16(const char16_t* text, u32 maxUnits) {
    CVxString out;
    if (text) {
        for (u32 i = 0; i < maxUnits && text[i] != 0; ++i) {
            u32 cp = text[i];
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                // The limit is checked before the next unit is read. For the pair D83D DE00 the
                // sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the ++i in it uses up the
                // second unit.
                const bool paired = i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
                if (paired)
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (u32(text[++i]) - 0xDC00);
                else
                    cp = 0xFFFD;
            } else if (cp >= 0xDC00 && cp <= 0xDFFF)
                cp = 0xFFFD;
            // Each branch puts the length mark in the first byte and 6 bits in each following one.
            // 0x1F600 needs four: F0 9F 98 80.
            char bytes[4];
            u32 n;
            if (cp < 0x80) {
                bytes[0] = char(cp);
                n = 1;
            } else if (cp < 0x800) {
                bytes[0] = char(0xC0 | (cp >> 6));
                bytes[1] = char(0x80 | (cp & 0x3F));
                n = 2;
            } else if (cp < 0x10000) {
                bytes[0] = char(0xE0 | (cp >> 12));
                bytes[1] = char(0x80 | ((cp >> 6) & 0x3F));
                bytes[2] = char(0x80 | (cp & 0x3F));
                n = 3;
            } else {
                bytes[0] = char(0xF0 | (cp >> 18));
                bytes[1] = char(0x80 | ((cp >> 12) & 0x3F));
                bytes[2] = char(0x80 | ((cp >> 6) & 0x3F));
                bytes[3] = char(0x80 | (cp & 0x3F));
                n = 4;
            }
            out.Append(bytes, n);
        }
    }
    *this = std::move(out);
    return *this;
}

// Gives direct access to at least n characters plus the terminator; the present text is kept.
// After writing, ReleaseBuffer has to be called, because the length is not updated until then.
char* CVxString::GetBuffer(u32 n) {
    Grow(n < m_uLength ? m_uLength : n);
    return m_pBuffer;
}

void CVxString::ReleaseBuffer() {
    // The search stops at the capacity, so a caller that filled the buffer without a terminator
    // still gets a valid length.
    if (m_pBuffer) SetLengthAndTerminate(u32(strnlen(m_pBuffer, m_uCapacity)));
}

CVxString& CVxString::FormatV(const char* format, va_list args) {
    // Formatted into a fresh string, so arguments may point into this one.
    // Short texts (numbers) go through the stack, so a value text does not
    // keep a large buffer.
    CVxString out;
    char local[512];
    va_list copy;
    // Formatting may take two passes, and a va_list cannot be read twice, so each pass gets its
    // own copy.
    va_copy(copy, args);
    const int n = VxFormatV(local, sizeof(local), format ? format : "", copy);
    va_end(copy);
    // n leaves out the terminator, so 511 characters still fit the local array and 512 take the
    // second pass. A negative n, a formatting error, ends as an empty string.
    if (n > 0 && size_t(n) < sizeof(local)) {
        out.Grow(u64(n));
        std::memcpy(out.m_pBuffer, local, size_t(n));
        out.SetLengthAndTerminate(u32(n));
    } else if (n > 0) {
        out.Grow(u64(n));
        va_copy(copy, args);
        const int again = VxFormatV(out.m_pBuffer, size_t(out.m_uCapacity) + 1, format, copy);
        va_end(copy);
        // A second pass of another length means that the text cannot be relied on, so the result
        // is empty.
        out.SetLengthAndTerminate(again == n ? u32(n) : 0);
    }
    *this = std::move(out);
    return *this;
}

CVxString& CVxString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    return *this;
}

CVxString CVxString::Repeat(char ch, u32 count) {
    CVxString out;
    if (count == 0 || ch == '\0') return out;
    out.Grow(count);
    std::memset(out.m_pBuffer, ch, count);
    out.SetLengthAndTerminate(count);
    return out;
}

// ---------------------------------------------------------------------------
// Pieces

CVxString CVxString::Mid(u32 start, u32 count) const {
    if (start >= m_uLength) return CVxString();
    const u32 left = m_uLength - start;
    // Comparing count with what is left avoids start + count, which would wrap around for
    // kVxToEnd.
    return CVxString(m_pData + start, count < left ? count : left);
}

void CVxString::DeleteLeft(u32 n) {
    // Also catches the empty string, which may have no buffer for the memmove below.
    if (n >= m_uLength) {
        Clear();
        return;
    }
    std::memmove(m_pBuffer, m_pBuffer + n, m_uLength - n);
    SetLengthAndTerminate(m_uLength - n);
}

void CVxString::DeleteRight(u32 n) { SetLengthAndTerminate(n >= m_uLength ? 0 : m_uLength - n); }

void CVxString::TrimLeft(const char* set) {
    u32 i = 0;
    while (i < m_uLength && InSet(m_pData[i], set)) ++i;
    DeleteLeft(i);
}

void CVxString::TrimRight(const char* set) {
    u32 n = m_uLength;
    while (n > 0 && InSet(m_pData[n - 1], set)) --n;
    SetLengthAndTerminate(n);
}

void CVxString::Trim(const char* set) {
    // The right end goes first, so that the left trim has fewer bytes to move.
    TrimRight(set);
    TrimLeft(set);
}

void CVxString::MakeUpper() {
    // With length 0 the loop does not run, so a missing buffer is not touched.
    for (u32 i = 0; i < m_uLength; ++i) m_pBuffer[i] = VxToUpperAscii(m_pBuffer[i]);
}

void CVxString::MakeLower() {
    for (u32 i = 0; i < m_uLength; ++i) m_pBuffer[i] = VxToLowerAscii(m_pBuffer[i]);
}

// ---------------------------------------------------------------------------
// Search

i32 CVxString::Find(char ch, u32 start) const {
    if (ch == '\0' || start >= m_uLength) return -1;
    const void* hit = std::memchr(m_pData + start, ch, m_uLength - start);
    return hit ? i32(static_cast<const char*>(hit) - m_pData) : -1;
}

i32 CVxString::Find(const char* text, u32 start, bool caseSensitive) const {
    const u32 n = BoundedLength(text, kVxToEnd);
    // The order of the tests keeps m_uLength - start from wrapping below zero. An empty search
    // text is found at start itself, even at the end of the string.
    if (start > m_uLength || n > m_uLength - start) return -1;
    for (u32 i = start; i + n <= m_uLength; ++i)
        if (EqualBytes(m_pData + i, text, n, caseSensitive)) return i32(i);
    return -1;
}

i32 CVxString::ReverseFind(char ch, u32 start) const {
    if (ch == '\0' || m_uLength == 0) return -1;
    // start is the last index looked at; a start beyond the end means the last character.
    u32 i = start < m_uLength ? start : m_uLength - 1;
    for (;; --i) {
        if (m_pData[i] == ch) return i32(i);
        // The end is tested before the --i, because an unsigned index would wrap around below
        // zero.
        if (i == 0) return -1;
    }
}

u32 CVxString::Count(char ch) const {
    u32 n = 0;
    for (u32 i = 0; i < m_uLength; ++i) n += (m_pData[i] == ch) ? 1 : 0;
    return n;
}

// Searches from left to right and does not look at inserted text again, so replacing "a" with "aa"
// ends. Returns whether anything was replaced; if not, the string keeps its buffer.
bool CVxString::Replace(const char* find, const char* replacement, bool caseSensitive) {
    const u32 n = BoundedLength(find, kVxToEnd);
    if (n == 0 || n > m_uLength) return false;
    const u32 rn = BoundedLength(replacement, kVxToEnd);
    CVxString out;
    bool replaced = false;
    u32 i = 0;
    while (i < m_uLength) {
        if (i + n <= m_uLength && EqualBytes(m_pData + i, find, n, caseSensitive)) {
            out.Append(replacement, rn);
            i += n;
            replaced = true;
        } else
            out.Append(m_pData[i++]);
    }
    if (replaced) *this = std::move(out);
    return replaced;
}

bool CVxString::StartsWith(const char* prefix, bool caseSensitive) const {
    const u32 n = BoundedLength(prefix, kVxToEnd);
    // An empty prefix matches only an empty string, and EndsWith keeps the same rule.
    if (n == 0) return m_uLength == 0;
    return n <= m_uLength && EqualBytes(m_pData, prefix, n, caseSensitive);
}

bool CVxString::EndsWith(const char* suffix, bool caseSensitive) const {
    const u32 n = BoundedLength(suffix, kVxToEnd);
    if (n == 0) return m_uLength == 0;
    return n <= m_uLength && EqualBytes(m_pData + m_uLength - n, suffix, n, caseSensitive);
}

// True for an empty string, so callers that need at least one character have to test for that
// themselves.
bool CVxString::ConsistsOf(const char* set) const {
    for (u32 i = 0; i < m_uLength; ++i)
        if (!InSet(m_pData[i], set)) return false;
    return true;
}

bool CVxString::MatchesWildcards(const char* patterns) const {
    const u32 total = BoundedLength(patterns, kVxToEnd);
    u32 start = 0;
    // Patterns are separated by ';' or ',', and one match is enough: "*.png; *.jpg" accepts
    // "a.JPG". An empty list matches nothing, and empty entries are skipped.
    while (start <= total && total > 0) {
        u32 stop = start;
        while (stop < total && patterns[stop] != ';' && patterns[stop] != ',') ++stop;
        u32 b = start, e = stop;
        while (b < e && (patterns[b] == ' ' || patterns[b] == '\t')) ++b;
        while (e > b && (patterns[e - 1] == ' ' || patterns[e - 1] == '\t')) --e;
        if (e > b) {
            // "*.*" is the everything mask, names without a dot included.
            if ((e - b == 3 && std::memcmp(patterns + b, "*.*", 3) == 0) || VxMatchWildcard(patterns + b, e - b, m_pData, m_uLength))
                return true;
        }
        start = stop + 1;
    }
    return false;
}

int CVxString::Compare(const CVxString& other, u32 mode, bool numbers) const {
    // Both sides are brought to path form first, so "A\b\" and "a/B" compare equal. The copies
    // leave the strings themselves as they are.
    if (mode == 2) {
        const CVxString a = PathForCompare(m_pData, m_uLength);
        const CVxString b = PathForCompare(other.m_pData, other.m_uLength);
        return CompareTexts(a.m_pData, a.m_uLength, b.m_pData, b.m_uLength, 2, numbers);
    }
    return CompareTexts(m_pData, m_uLength, other.m_pData, other.m_uLength, mode, numbers);
}

int CVxString::Compare(const char* other, u32 mode, bool numbers) const {
    // Goes through the other overload, which holds the path handling.
    if (mode == 2) return Compare(CVxString(other), mode, numbers);
    return CompareTexts(m_pData, m_uLength, other ? other : "", BoundedLength(other, kVxToEnd), mode, numbers);
}

// Cuts the next token off the front and removes the separators on both sides of it. With
// separators ", " and quotes honoured, "\"a b\", c" gives the token "\"a b\"", quotes included,
// and leaves "c". token has to be a different string, since it is cleared before the text is read.
bool CVxString::TakeToken(const char* separators, CVxString& token, bool honourQuotes, char escape) {
    if (m_uLength == 0) return false;
    token.Clear();
    u32 i = 0;
    while (i < m_uLength && InSet(m_pData[i], separators)) ++i;
    // Nothing but separators is left: the string is emptied, so a loop over the tokens ends here.
    if (i == m_uLength) {
        Clear();
        return false;
    }
    bool inQuotes = false;
    for (; i < m_uLength; ++i) {
        const char c = m_pData[i];
        // Tested before quotes and separators, so an escaped one is ordinary text. The escape
        // character itself is left out of the token.
        if (escape != '\0' && c == escape) {
            // The escaped character is taken as it is; a final escape stays.
            if (i + 1 < m_uLength) ++i;
            token.Append(m_pData[i]);
            continue;
        }
        if (honourQuotes && c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && InSet(c, separators))
            break;
        token.Append(c);
    }
    while (i < m_uLength && InSet(m_pData[i], separators)) ++i;
    DeleteLeft(i);
    return true;
}

u32 CVxString::GetCRC32(bool ignoreCase) const { return VxNameKey(m_pData, m_uLength, ignoreCase); }

// ---------------------------------------------------------------------------
// Numbers and values: writing

void CVxString::SetNumber(double value, u32 decimals, bool dropLeadingZero, bool trim) {
    // Beyond this every further digit of a double is a zero.
    const int precision = decimals > 1100 ? 1100 : int(decimals);
    Format("%.*f", precision, value);
    if (trim) TrimTrailingZeros();
    // Turns "0.5" into ".5". "-0.5" stays, because its first character is the sign, and a plain
    // "0" is kept by the length test.
    if (dropLeadingZero && m_uLength > 1 && m_pData[0] == '0') DeleteLeft(1);
}

void CVxString::SetNumber(u8 value) { Format("%u", unsigned(value)); }
void CVxString::SetNumber(u32 value) { Format("%u", value); }
void CVxString::SetNumber(i32 value) { Format("%d", value); }
// A variable argument has to have exactly the type that the format names, hence the casts here and
// below.
void CVxString::SetNumber(u64 value) { Format("%llu", static_cast<unsigned long long>(value)); }
void CVxString::SetNumber(i64 value) { Format("%lld", static_cast<long long>(value)); }

// Shortens a decimal text from both ends: "-007.50" loses two zeros behind the sign and one at the
// end, giving "-7.5".
void CVxString::TrimTrailingZeros() {
    const u32 sign = (m_uLength > 0 && (m_pData[0] == '-' || m_pData[0] == '+')) ? 1 : 0;
    // A zero right before the point or at the very end is not counted, so "0.5" and "0" keep
    // theirs.
    u32 zeros = 0;
    while (sign + zeros + 1 < m_uLength && m_pData[sign + zeros] == '0' && m_pData[sign + zeros + 1] != '.') ++zeros;
    if (zeros > 0) {
        std::memmove(m_pBuffer + sign, m_pBuffer + sign + zeros, m_uLength - sign - zeros);
        SetLengthAndTerminate(m_uLength - zeros);
    }
    // Without a point the zeros at the end belong to the value: "100" must not become "1".
    if (Find('.') >= 0) {
        u32 n = m_uLength;
        while (n > 0 && m_pData[n - 1] == '0') --n;
        if (n > 0 && m_pData[n - 1] == '.') --n;
        SetLengthAndTerminate(n);
    }
    // A text such as ".000" or "-.0" has lost all its digits by now and becomes "0".
    if (m_uLength == 0 || (m_uLength == sign)) Assign("0");
}

CVxString CVxString::FromDouble(double value, u32 decimals, bool dropLeadingZero, bool trim) {
    CVxString s;
    s.SetNumber(value, decimals, dropLeadingZero, trim);
    return s;
}

CVxString CVxString::FromUInt32(u32 value) {
    CVxString s;
    s.SetNumber(value);
    return s;
}

CVxString CVxString::FromInt32(i32 value) {
    CVxString s;
    s.SetNumber(value);
    return s;
}

CVxString CVxString::FromUInt64(u64 value) {
    CVxString s;
    s.SetNumber(value);
    return s;
}

CVxString CVxString::FromInt64(i64 value) {
    CVxString s;
    s.SetNumber(value);
    return s;
}

void CVxString::SetBool(bool value) { Assign(value ? "1" : "0", 1); }

void CVxString::SetColor(u32 color) {
    // The lowest byte is red. 0x80FF0000 is written as "0,0,255,128"; alpha 255 is left out, and
    // ToColor fills it in again.
    const int r = int(color & 0xFF), g = int((color >> 8) & 0xFF), b = int((color >> 16) & 0xFF), a = int(color >> 24);
    if (a == 255)
        Format("%i,%i,%i", r, g, b);
    else
        Format("%i,%i,%i,%i", r, g, b, a);
}

void CVxString::SetPoint(i32 x, i32 y) { Format("%i,%i", int(x), int(y)); }

void CVxString::SetRect(i32 left, i32 top, i32 right, i32 bottom) { Format("%i,%i,%i,%i", int(left), int(top), int(right), int(bottom)); }

// ---------------------------------------------------------------------------
// Numbers and values: reading

bool CVxString::ToBool(u8& out) const {
    static const char* const kTrue[] = {"1", "true", "on", "yes"};
    static const char* const kFalse[] = {"0", "false", "off", "no"};
    for (const char* word : kTrue)
        if (Compare(word, 1) == 0) {
            out = 1;
            return true;
        }
    for (const char* word : kFalse)
        if (Compare(word, 1) == 0) {
            out = 0;
            return true;
        }
    return false;
}

bool CVxString::ToNumber(double& out, double min, double max) const {
    if (m_uLength == 0) return false;
    char* end = nullptr;
    const double v = VxStrToD(m_pData, &end);
    if (end == m_pData || end != m_pData + m_uLength) return false;
    // Written so that NaN is refused: both comparisons are false for it.
    if (!(v >= min && v <= max)) return false;
    out = v;
    return true;
}

bool CVxString::ToNumber(u8& out, u8 min, u8 max) const {
    u32 v = 0;
    // The limits are u8 values, so an accepted number fits the cast below.
    if (!ToNumber(v, min, max)) return false;
    out = u8(v);
    return true;
}

bool CVxString::ToNumber(u32& out, u32 min, u32 max) const {
    if (m_uLength == 0) return false;
    char* end = nullptr;
    const u32 v = VxStrToU32(m_pData, &end, 10);
    if (end == m_pData || end != m_pData + m_uLength || v < min || v > max) return false;
    out = v;
    return true;
}

bool CVxString::ToNumber(i32& out, i32 min, i32 max) const {
    if (m_uLength == 0) return false;
    char* end = nullptr;
    const i32 v = VxStrToI32(m_pData, &end, 10);
    if (end == m_pData || end != m_pData + m_uLength || v < min || v > max) return false;
    out = v;
    return true;
}

bool CVxString::ToNumber(u64& out, u64 min, u64 max) const {
    // strtoull already saturates at UINT64_MAX, so every value the library
    // writes with SetNumber(u64) reads back unchanged.
    const u64 v = VxStrToULL(m_pData, nullptr, 10);
    if (v < min || v > max) return false;
    out = v;
    return true;
}

u32 CVxString::ToUInt() const {
    u32 v = 0;
    // Returns 0 for unreadable text as well as for "0"; use ToNumber where the difference matters.
    return ToNumber(v) ? v : 0;
}

// Tries the spellings in a fixed order: binary text, comma list, hex, decimal number, colour name.
// Except for the names, a form that is recognised but malformed fails at once and does not fall
// through to the next.
bool CVxString::ToColor(u32& out) const {
    CVxString text(*this);
    text.Trim("\n\t \r");
    if (text.IsEmpty()) return false;
    if (text[0] == 'X') {
        u8 bytes[4];
        // Four bytes take "X" and 6 characters. The bytes are joined lowest first, so the value
        // does not depend on the machine's byte order.
        if (text.GetDecodedSize() != 4 || !text.DecodeBinary(bytes, 4)) return false;
        out = u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
        return true;
    }
    if (text.Find(',') >= 0) {
        CVxString parts[4];
        u32 count = 0;
        if (!SplitCommas(text, parts, 4, count) || count < 3) return false;
        // Alpha is preset to opaque and stays so when only three parts are given.
        u32 c[4] = {0, 0, 0, 255};
        for (u32 i = 0; i < count; ++i)
            if (!ParseColorComponent(parts[i], c[i])) return false;
        out = c[0] | (c[1] << 8) | (c[2] << 16) | (c[3] << 24);
        return true;
    }
    char* end = nullptr;
    if (HasHexPrefix(text)) {
        if (VxHexDigitValue(text[2]) < 0) return false;
        errno = 0;
        const u32 v = VxStrToU32(text.GetText() + 2, &end, 16);
        if (end != text.GetText() + text.GetLength() || errno == ERANGE) return false;
        // The digits are the whole 32-bit value with alpha on top: "0xFF0000FF" is opaque red,
        // while "0xFF" has alpha 0.
        out = v;
        return true;
    }
    if (IsDigit(text[0]) || ((text[0] == '-' || text[0] == '+') && IsDigit(text[1]))) {
        u32 v = 0;
        if (!text.ToNumber(v)) return false;
        out = v;
        return true;
    }
    for (const NamedColor& named : kColorNames)
        if (text.Compare(named.name, 1) == 0) {
            out = named.color;
            return true;
        }
    return false;
}

// Reads one to four numbers: grey, grey with alpha, RGB, or RGB with alpha. The values are neither
// scaled nor clamped, and rgba is written only after all parts have been read.
bool CVxString::ToColorF(f32 (&rgba)[4]) const {
    CVxString text(*this);
    text.Trim("\n\t \r");
    CVxString parts[4];
    u32 count = 0;
    if (text.IsEmpty() || !SplitCommas(text, parts, 4, count)) return false;
    double v[4];
    for (u32 i = 0; i < count; ++i) {
        parts[i].Trim(" \t");
        if (!ReadWholeDouble(parts[i], v[i])) return false;
    }
    switch (count) {
        case 1:
            rgba[0] = rgba[1] = rgba[2] = f32(v[0]);
            rgba[3] = 1.0f;
            break;
        case 2:
            rgba[0] = rgba[1] = rgba[2] = f32(v[0]);
            rgba[3] = f32(v[1]);
            break;
        case 3:
            rgba[0] = f32(v[0]);
            rgba[1] = f32(v[1]);
            rgba[2] = f32(v[2]);
            rgba[3] = 1.0f;
            break;
        // Four parts: SplitCommas refuses more, and on success gives at least one.
        default:
            for (int i = 0; i < 4; ++i) rgba[i] = f32(v[i]);
            break;
    }
    return true;
}

bool CVxString::ToPoint(i32& x, i32& y) const {
    // Exactly one comma guarantees that the Find below succeeds.
    if (Count(',') != 1) return false;
    const u32 comma = u32(Find(','));
    // x is written before y is read, so it may have changed when the result is false.
    if (!ReadWholeI32(Mid(0, comma), x)) return false;
    return ReadWholeI32(Mid(comma + 1), y);
}

bool CVxString::ToRect(i32& left, i32& top, i32& right, i32& bottom) const {
    if (Count(',') != 3) return false;
    i32* outs[4] = {&left, &top, &right, &bottom};
    u32 start = 0;
    // The comma count makes the fourth search fail, so the last part runs to the end. Outputs are
    // written one by one, and a bad part leaves the earlier ones changed.
    for (i32* out : outs) {
        const i32 comma = Find(',', start);
        const u32 stop = comma < 0 ? m_uLength : u32(comma);
        if (!ReadWholeI32(Mid(start, stop - start), *out)) return false;
        start = stop + 1;
    }
    return true;
}

bool CVxString::ToVector2(double& x, double& y) const {
    if (Count(',') != 1) return false;
    const u32 comma = u32(Find(','));
    if (!ReadWholeDouble(Mid(0, comma), x)) return false;
    return ReadWholeDouble(Mid(comma + 1), y);
}

bool CVxString::ToVector3(double& x, double& y, double& z) const {
    CVxString parts[3];
    u32 count = 0;
    if (!SplitCommas(*this, parts, 3, count) || count != 3) return false;
    // Read into locals first, so the outputs stay untouched unless all three parts are numbers.
    double v[3];
    for (u32 i = 0; i < 3; ++i)
        if (!ReadWholeDouble(parts[i], v[i])) return false;
    x = v[0];
    y = v[1];
    z = v[2];
    return true;
}

// ---------------------------------------------------------------------------
// Binary text

void CVxString::EncodeBinary(const void* data, u32 count, bool hexadecimal) {
    CVxString out;
    const u8* p = static_cast<const u8*>(data);
    if (!p) count = 0;
    if (hexadecimal) {
        static const char kHex[] = "0123456789ABCDEF";
        out.Grow(u64(count) * 2);
        for (u32 i = 0; i < count; ++i) {
            out.m_pBuffer[2 * u64(i)] = kHex[p[i] >> 4];
            out.m_pBuffer[2 * u64(i) + 1] = kHex[p[i] & 15];
        }
        out.SetLengthAndTerminate(u32(u64(count) * 2));
    } else {
        // Full groups of 3 bytes take 4 characters, and a rest of 1 or 2 bytes takes 2 or 3. For 4
        // bytes this is 1 + 4 + 2 = 7.
        const u64 chars = 1 + u64(count / 3) * 4 + (count % 3 == 0 ? 0 : count % 3 + 1);
        out.Grow(chars);
        out.Append('X');
        u32 i = 0;
        for (; i + 3 <= count; i += 3) {
            const u32 v = u32(p[i]) | (u32(p[i + 1]) << 8) | (u32(p[i + 2]) << 16);
            for (int k = 0; k < 4; ++k) out.Append(kBinaryAlphabet[(v >> (6 * k)) & 63]);
        }
        const u32 tail = count - i;
        if (tail > 0) {
            const u32 v = u32(p[i]) | (tail == 2 ? u32(p[i + 1]) << 8 : 0u);
            // A rest of tail bytes needs tail + 1 characters; the unused upper bits are zero.
            for (u32 k = 0; k <= tail; ++k) out.Append(kBinaryAlphabet[(v >> (6 * k)) & 63]);
        }
    }
    *this = std::move(out);
}

// Checks the whole text and returns the number of bytes in it. The result 0 stands for malformed
// text and for no data alike. 'X' is not a hex digit, so the two forms cannot be confused.
u32 CVxString::GetDecodedSize() const {
    if (m_uLength == 0) return 0;
    if (m_pData[0] == 'X') {
        const u32 n = m_uLength - 1;
        // One character left over holds just 6 bits, which is less than a byte, so no valid text
        // ends this way.
        if (n % 4 == 1) return 0;
        for (u32 i = 1; i < m_uLength; ++i)
            if (BinaryValue(m_pData[i]) < 0) return 0;
        return n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1);
    }
    if (m_uLength % 2 != 0) return 0;
    for (u32 i = 0; i < m_uLength; ++i)
        if (VxHexDigitValue(m_pData[i]) < 0) return 0;
    return m_uLength / 2;
}

bool CVxString::DecodeBinary(void* buffer, u32 size) const {
    // This has checked every character, so the loops below need no test for -1. Nothing is written
    // to the buffer when the call fails.
    const u32 decoded = GetDecodedSize();
    if (decoded == 0 || decoded > size || !buffer) return false;
    u8* out = static_cast<u8*>(buffer);
    if (m_pData[0] == 'X') {
        const char* p = m_pData + 1;
        const u32 n = m_uLength - 1;
        u32 o = 0, i = 0;
        for (; i + 4 <= n; i += 4) {
            u32 v = 0;
            for (u32 k = 0; k < 4; ++k) v |= u32(BinaryValue(p[i + k])) << (6 * k);
            out[o++] = u8(v);
            out[o++] = u8(v >> 8);
            out[o++] = u8(v >> 16);
        }
        const u32 tail = n - i;  // 0, 2 or 3 characters
        if (tail > 0) {
            u32 v = 0;
            for (u32 k = 0; k < tail; ++k) v |= u32(BinaryValue(p[i + k])) << (6 * k);
            out[o++] = u8(v);
            // Three characters carry 18 bits, enough for two bytes; two carry 12 bits, enough for
            // one.
            if (tail == 3) out[o++] = u8(v >> 8);
        }
        return true;
    }
    for (u32 i = 0; i < decoded; ++i) out[i] = u8((VxHexDigitValue(m_pData[2 * i]) << 4) | VxHexDigitValue(m_pData[2 * i + 1]));
    return true;
}

// ---------------------------------------------------------------------------
// XML and paths

CVxString CVxString::EscapeXML() const {
    CVxString out;
    for (u32 i = 0; i < m_uLength; ++i) {
        switch (m_pData[i]) {
            case '&':
                out.Append("&amp;", 5);
                break;
            case '"':
                out.Append("&quot;", 6);
                break;
            case '<':
                out.Append("&lt;", 4);
                break;
            case '>':
                out.Append("&gt;", 4);
                break;
            default:
                out.Append(m_pData[i]);
                break;
        }
    }
    return out;
}

// Works in one pass and does not read its own output again, so "&amp;lt;" becomes "&lt;" and not
// "<". Other entities are copied unchanged.
CVxString CVxString::UnescapeXML() const {
    static const struct {
        const char* entity;
        u32 length;
        char ch;
    } kEntities[] = {{"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}};
    CVxString out;
    u32 i = 0;
    while (i < m_uLength) {
        bool matched = false;
        if (m_pData[i] == '&')
            for (const auto& e : kEntities)
                if (m_uLength - i >= e.length && std::memcmp(m_pData + i, e.entity, e.length) == 0) {
                    out.Append(e.ch);
                    i += e.length;
                    matched = true;
                    break;
                }
        if (!matched) out.Append(m_pData[i++]);
    }
    return out;
}

// Resolves a path by its text alone, without asking the file system: "a/./b/../c/" becomes "a/c/",
// "/../x" becomes "/x" and "../x" stays.
void CVxString::NormalizePath() {
    CVxString path(*this);
    path.Replace("\\", "/");
    const char* p = path.GetText();
    const u32 n = path.GetLength();
    // Root part: "//server", "/", "X:/" or a bare drive "X:".
    CVxString root;
    u32 i = 0;
    if (n >= 2 && p[0] == '/' && p[1] == '/') {
        root.Assign("//");
        i = 2;
    } else if (n >= 1 && p[0] == '/') {
        root.Assign("/");
        i = 1;
    } else if (n >= 2 && p[1] == ':' && (n == 2 || p[2] == '/') && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'))) {
        // Only "X:" alone or "X:/" is a drive; "r:x" is an ordinary name.
        root.Assign(p, n == 2 ? 2 : 3);
        i = n == 2 ? 2 : 3;
    }
    // Measured against the root, so the slash of "/" itself does not count as a trailing one.
    const bool trailing = n > i && p[n - 1] == '/';
    // Segments kept so far, as start offsets and lengths into the path.
    CVxString out;
    u32 kept = 0;  // kept segments that are not ".."
    while (i < n) {
        u32 e = i;
        while (e < n && p[e] != '/') ++e;
        const u32 len = e - i;
        if (len == 0 || (len == 1 && p[i] == '.')) {
            // empty and "." segments vanish
        } else if (len == 2 && p[i] == '.' && p[i + 1] == '.') {
            // ".." is appended only while kept is 0, so with kept above 0 the last segment in out
            // is a real name and may be removed.
            if (kept > 0) {
                const i32 slash = out.ReverseFind('/');
                // Without a slash the segment is the only one, and everything goes.
                out.DeleteRight(slash < 0 ? out.GetLength() : out.GetLength() - u32(slash));
                --kept;
            } else if (root.IsEmpty()) {
                // A relative path may climb above its start.
                if (!out.IsEmpty()) out.Append('/');
                out.Append("..", 2);
            }
        } else {
            if (!out.IsEmpty()) out.Append('/');
            out.Append(p + i, len);
            ++kept;
        }
        i = e + 1;
    }
    // An empty result gets no slash, since "a/../" would otherwise become the root "/".
    if (trailing && !out.IsEmpty()) out.Append('/');
    root.Append(out);
    *this = std::move(root);
}

// Replaces the string only when the whole file has been read; on failure the old text stays.
// Unless keepLineEnds is set, "\r\n" and a single "\r" become "\n".
bool CVxString::LoadFile(const char* path, bool keepLineEnds) {
    if (!path) return false;
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    struct stat info;
    // On some platforms fopen succeeds for a directory, so it is refused here. The size is tested
    // only for regular files; anything else is limited by Grow while reading.
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && u64(info.st_size) > kMaxLength)) {
        std::fclose(file);
        return false;
    }
    CVxString text;
    bool ok = true;
    // Grow reports a text that is too long or a lack of memory by throwing; caught here so that
    // the file is closed and the caller gets false.
    try {
        // Reserves the known size in one step instead of growing chunk by chunk.
        if (S_ISREG(info.st_mode) && info.st_size > 0) text.Grow(u64(info.st_size));
        char chunk[65536];
        for (;;) {
            const size_t got = std::fread(chunk, 1, sizeof(chunk), file);
            if (got > 0) {
                // Appended byte for byte: a file may hold zero bytes.
                text.Grow(u64(text.m_uLength) + got);
                std::memcpy(text.m_pBuffer + text.m_uLength, chunk, got);
                text.SetLengthAndTerminate(u32(text.m_uLength + got));
            }
            // fread returns less than asked for only at the end or on an error, and ferror tells
            // the two apart.
            if (got < sizeof(chunk)) {
                ok = !std::ferror(file);
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    std::fclose(file);
    if (!ok) return false;
    if (!keepLineEnds && text.Find('\r') >= 0) {
        // Converts in place: o does not overtake i, because each step writes one character and
        // reads at least one. "a\r\nb\rc" becomes "a\nb\nc".
        u32 o = 0;
        for (u32 i = 0; i < text.m_uLength; ++i) {
            if (text.m_pBuffer[i] == '\r') {
                text.m_pBuffer[o++] = '\n';
                if (i + 1 < text.m_uLength && text.m_pBuffer[i + 1] == '\n') ++i;
            } else
                text.m_pBuffer[o++] = text.m_pBuffer[i];
        }
        text.SetLengthAndTerminate(o);
    }
    *this = std::move(text);
    return true;
}

// ---------------------------------------------------------------------------
// Operators

CVxString operator+(const CVxString& a, const char* b) {
    CVxString s(a);
    s.Append(b);
    return s;
}

CVxString operator+(const CVxString& a, const CVxString& b) {
    CVxString s(a);
    s.Append(b);
    return s;
}

bool operator==(const CVxString& a, const CVxString& b) {
    // The lengths are compared first, which also keeps memcmp inside both texts. Case counts, and
    // zero bytes are compared like any others.
    return a.GetLength() == b.GetLength() && std::memcmp(a.GetText(), b.GetText(), a.GetLength()) == 0;
}

bool operator==(const CVxString& a, const char* b) {
    // Null is treated as an empty text.
    const char* t = b ? b : "";
    return std::strlen(t) == a.GetLength() && std::memcmp(a.GetText(), t, a.GetLength()) == 0;
}

bool operator<(const CVxString& a, const CVxString& b) { return a.Compare(b, 0) < 0; }

VX_NAMESPACE_END

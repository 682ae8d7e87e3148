/*
 * Formats and parses numbers by the rules of the C locale, whatever locale the program has set.
 * Formatting through VxFormatV switches the calling thread to a shared locale object for one call,
 * and the strto wrappers pass that object along. The range readers use from_chars or plain digit
 * loops, accept a text only when all of it is consumed, and leave the output untouched on failure.
 * VxStrToU32 and VxStrToI32 instead saturate, set errno and report where they stopped.
 */
#include "imaging/foundation/strings/detail/VxLocale.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

locale_t VxCLocale() {
    // Built once, never freed: other statics may format during shutdown.
    static const locale_t s_Locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_Locale;
}

// uselocale affects the calling thread only and returns its former locale, so scopes may nest but
// must end on the thread that opened them.
CVxCLocaleScope::CVxCLocaleScope() : m_Previous(uselocale(VxCLocale())) {}

CVxCLocaleScope::~CVxCLocaleScope() { uselocale(m_Previous); }

int VxFormatV(char* buffer, size_t size, const char* format, va_list args) {
    // glibc has no vsnprintf_l; the thread locale is switched around the call.
    CVxCLocaleScope scope;
    // Returns the length the full text needs, so a result of size or more means the output was
    // cut.
    return vsnprintf(buffer, size, format, args);
}

int VxFormat(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = VxFormatV(buffer, size, format, args);
    va_end(args);
    return n;
}

double VxStrToD(const char* text, char** end) { return strtod_l(text, end, VxCLocale()); }

float VxStrToF(const char* text, char** end) { return strtof_l(text, end, VxCLocale()); }

long long VxStrToLL(const char* text, char** end, int base) { return strtoll_l(text, end, base, VxCLocale()); }

unsigned long long VxStrToULL(const char* text, char** end, int base) { return strtoull_l(text, end, base, VxCLocale()); }

namespace {
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above every base up to 36, so a non-digit, the terminating zero included, ends the digit
    // loop.
    return 99;
}

// Magnitude and sign of a C integer text (strtoul's grammar); the magnitude
// saturates at UINT64_MAX. end is the text itself when no digit was read.
bool ParseMagnitude(const char* text, char** end, int base, u64& magnitude, bool& negative) {
    const char* p = text;
    while (IsCSpace(*p)) ++p;
    negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    // The prefix is taken only when a hex digit follows: "0x1F" gives 31, while "0xg" gives 0 and
    // stops at the x.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0)
        base = (p[0] == '0') ? 8 : 10;
    if (base < 2 || base > 36 || DigitValue(*p) >= base) {
        if (end) *end = const_cast<char*>(text);
        magnitude = 0;
        return false;
    }
    u64 v = 0;
    bool overflow = false;
    for (int d; (d = DigitValue(*p)) < base; ++p) {
        // Tested before multiplying, because the product itself could wrap. After an overflow the
        // remaining digits are still consumed, so end lies behind the whole number.
        if (v > (~u64(0) - u64(d)) / u64(base))
            overflow = true;
        else
            v = v * u64(base) + u64(d);
    }
    if (end) *end = const_cast<char*>(p);
    magnitude = overflow ? ~u64(0) : v;
    return true;
}
}  // namespace

u32 VxStrToU32(const char* text, char** end, int base) {
    u64 m = 0;
    bool negative = false;
    if (!ParseMagnitude(text, end, base, m, negative)) return 0;
    if (m > 0xFFFFFFFFull) {
        errno = ERANGE;
        return 0xFFFFFFFFu;
    }
    const u32 v = u32(m);
    // A minus sign wraps the value as strtoul does: "-1" gives 0xFFFFFFFF without an error.
    return negative ? u32(0u - v) : v;
}

i32 VxStrToI32(const char* text, char** end, int base) {
    u64 m = 0;
    bool negative = false;
    if (!ParseMagnitude(text, end, base, m, negative)) return 0;
    if (negative) {
        if (m > 0x80000000ull) {
            errno = ERANGE;
            return -2147483647 - 1;
        }
        // Negated in 64 bits, so the magnitude 0x80000000 becomes -2147483648 without overflow.
        return i32(-i64(m));
    }
    if (m > 0x7FFFFFFFull) {
        errno = ERANGE;
        return 2147483647;
    }
    return i32(m);
}

namespace {
// from_chars takes no '+' and knows no locale; out of range, strtod's
// answer (infinity or zero, or a subnormal) is taken from the rare slow road.
template <class T>
bool ReadWhole(const char* begin, const char* end, T& value) {
    if (!begin || begin >= end) return false;
    const char* p = begin;
    if (*p == '+') {
        ++p;
        // Rejects a lone plus, and "+-5", whose minus from_chars would accept.
        if (p == end || *p == '-') return false;
    }
    T v = 0;
    const std::from_chars_result r = std::from_chars(p, end, v);
    if (r.ptr != end) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // The strto functions need a terminating zero, which the range does not promise. "1e999"
        // ends up as infinity here and still counts as read.
        const std::string copy(p, end);
        v = sizeof(T) == sizeof(float) ? T(VxStrToF(copy.c_str(), nullptr)) : T(VxStrToD(copy.c_str(), nullptr));
    } else if (r.ec != std::errc())
        return false;
    value = v;
    return true;
}
}  // namespace

bool VxReadNumber(const char* begin, const char* end, f64& value) { return ReadWhole(begin, end, value); }

bool VxReadNumber(const char* begin, const char* end, f32& value) { return ReadWhole(begin, end, value); }

bool VxReadUnsigned(const char* begin, const char* end, u64 max, u64& value) {
    if (!begin || begin >= end) return false;
    u64 v = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        const u64 d = u64(*p - '0');
        // Checks the bound before the step. With max 255 and v 25, digit 5 passes because (255 -
        // 5) / 10 is 25, and digit 6 fails because the quotient is 24.
        if (d > max || v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    value = v;
    return true;
}

bool VxReadInteger(const char* begin, const char* end, i64 lo, i64 hi, i64& value) {
    if (!begin || begin >= end || lo > hi) return false;
    const bool negative = *begin == '-';
    if (negative || *begin == '+') ++begin;
    // The magnitude bound of the side the sign chose, as an unsigned value.
    const u64 limit = negative ? (lo >= 0 ? 0 : u64(-(lo + 1)) + 1) : (hi < 0 ? 0 : u64(hi));
    u64 m = 0;
    // Also turns away a lone sign, now an empty range, and a second sign, which is no digit.
    if (!VxReadUnsigned(begin, end, limit, m)) return false;
    // Goes through m - 1 so that a magnitude of 2^63 fits: 128 becomes -127 - 1.
    const i64 v = negative ? (m == 0 ? 0 : -i64(m - 1) - 1) : i64(m);
    // The limit bounds only the distance from zero: in the range 5 to 10, "3" passes it and is
    // stopped here.
    if (v < lo || v > hi) return false;
    value = v;
    return true;
}

u32 VxFormatFixed(char* out, u32 capacity, f64 value, u32 decimals) {
    if (!out) return 0;
    const std::to_chars_result r = std::to_chars(out, out + capacity, value, std::chars_format::fixed, int(decimals));
    // No terminating zero is written; the caller goes by the length. 2.5 with 2 decimals writes
    // "2.50" and returns 4, and a text that does not fit returns 0.
    return r.ec == std::errc() ? u32(r.ptr - out) : 0;
}

VX_NAMESPACE_END

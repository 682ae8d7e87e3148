#include "imaging/foundation/strings/VxLocale.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

locale_t VxCLocale() {
    // Built once, never freed: other statics may format during shutdown.
    static const locale_t s_Locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_Locale;
}

CVxCLocaleScope::CVxCLocaleScope() : m_Previous(uselocale(VxCLocale())) {}

CVxCLocaleScope::~CVxCLocaleScope() { uselocale(m_Previous); }

int VxFormatV(char* buffer, size_t size, const char* format, va_list args) {
    // glibc has no vsnprintf_l; the thread locale is switched around the call.
    CVxCLocaleScope scope;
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

long long VxStrToLL(const char* text, char** end, int base) { return strtoll_l(text, end, base, VxCLocale()); }

unsigned long long VxStrToULL(const char* text, char** end, int base) { return strtoull_l(text, end, base, VxCLocale()); }

namespace {
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// Magnitude and sign of a C integer text (strtoul's grammar); the magnitude
// saturates at UINT64_MAX. end is the text itself when no digit was read.
bool ParseMagnitude(const char* text, char** end, int base, u64& magnitude, bool& negative) {
    const char* p = text;
    while (IsCSpace(*p)) ++p;
    negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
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
        return i32(-i64(m));
    }
    if (m > 0x7FFFFFFFull) {
        errno = ERANGE;
        return 2147483647;
    }
    return i32(m);
}

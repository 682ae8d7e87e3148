#pragma once
// Number <-> text under the "C" locale, whatever locale the host process
// has set: files written in a comma-decimal locale must read everywhere.
#include <locale.h>
#include <cstdarg>
#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// The cached "C" locale object.
locale_t VxCLocale();

// Switches the calling thread to the "C" locale for its lifetime (for the
// rare caller that needs sscanf and the like).
class CVxCLocaleScope {
public:
    CVxCLocaleScope();
    ~CVxCLocaleScope();
    CVxCLocaleScope(const CVxCLocaleScope&) = delete;
    CVxCLocaleScope& operator=(const CVxCLocaleScope&) = delete;

private:
    locale_t m_Previous;
};

// snprintf / vsnprintf under the "C" locale.
int VxFormat(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VxFormatV(char* buffer, size_t size, const char* format, va_list args);

// strtod, strtoll, strtoull under the "C" locale (errno as the C functions).
double VxStrToD(const char* text, char** end);
float VxStrToF(const char* text, char** end);
long long VxStrToLL(const char* text, char** end, int base);
unsigned long long VxStrToULL(const char* text, char** end, int base);

// strtoul / strtol with a 32-bit long, as files written elsewhere expect:
// overflow gives 0xFFFFFFFF (or the i32 limit) and ERANGE; a minus sign
// negates modulo 2^32, so "-1" reads as 4294967295.
u32 VxStrToU32(const char* text, char** end, int base);
i32 VxStrToI32(const char* text, char** end, int base);

// Whole-text readers, the library's one way to read a number token: true
// only when all of [begin, end) is one number. Decimal text as strtod reads
// it in the "C" locale (one optional sign, "inf", "nan"), but no blanks and
// no hex. Overflow gives infinity and underflow zero, as strtod; a float is
// rounded once, from the text. value is left alone on false.
bool VxReadNumber(const char* begin, const char* end, f64& value);
bool VxReadNumber(const char* begin, const char* end, f32& value);
// Decimal digits only (no sign), at most max.
bool VxReadUnsigned(const char* begin, const char* end, u64 max, u64& value);
// One optional sign and decimal digits, within [lo, hi].
bool VxReadInteger(const char* begin, const char* end, i64 lo, i64 hi, i64& value);

// "%.*f" as the C library writes it in the "C" locale (std::to_chars: exact,
// ties to even, "inf"/"nan"). Returns the length written (no terminator), 0
// when it does not fit.
u32 VxFormatFixed(char* out, u32 capacity, f64 value, u32 decimals);

VX_NAMESPACE_END

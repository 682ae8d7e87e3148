// Number, boolean and point texts: every parser on hostile text, and the
// forms the library writes must read back unchanged.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/strings/detail/VxLocale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CVxString text(reinterpret_cast<const char*>(data), u32(size < 4096 ? size : 4096));

    double d = 0;
    if (text.ToNumber(d) && !(d >= -DBL_MAX && d <= DBL_MAX)) abort();
    u8 b = 0;
    (void)text.ToNumber(b);
    u32 u = 0;
    (void)text.ToNumber(u);
    i32 i = 0;
    (void)text.ToNumber(i);
    u64 w = 0;
    (void)text.ToNumber(w);
    (void)text.ToUInt();
    u8 flag = 0;
    (void)text.ToBool(flag);
    i32 x, y, r, t;
    (void)text.ToPoint(x, y);
    (void)text.ToRect(x, y, r, t);
    double vx, vy, vz;
    (void)text.ToVector2(vx, vy);
    (void)text.ToVector3(vx, vy, vz);
    CVxString trimmed(text);
    trimmed.TrimTrailingZeros();
    if (trimmed.IsEmpty()) abort();

    // Round trips of what the library writes.
    u64 v64 = 0;
    if (size >= 8) std::memcpy(&v64, data, 8);
    u64 back = ~v64;
    if (!CVxString::FromUInt64(v64).ToNumber(back) || back != v64) abort();
    const u32 v32 = u32(v64);
    u32 back32 = ~v32;
    if (!CVxString::FromUInt32(v32).ToNumber(back32) || back32 != v32) abort();
    i32 backI = 0;
    if (!CVxString::FromInt32(i32(v32)).ToNumber(backI) || backI != i32(v32)) abort();
    double dv = 0;
    std::memcpy(&dv, &v64, sizeof(dv));
    if (std::isfinite(dv)) {
        const u32 decimals = size > 8 ? data[8] % 40 : 6;
        CVxString s = CVxString::FromDouble(dv, decimals, size > 9 && (data[9] & 1), size > 9 && (data[9] & 2));
        double parsed = 0;
        if (!s.ToNumber(parsed)) abort();
    }
    char* end = nullptr;
    (void)VxStrToU32(text.GetText(), &end, 0);
    if (end < text.GetText() || end > text.GetText() + text.GetLength()) abort();
    (void)VxStrToI32(text.GetText(), &end, 16);

    // The whole-token readers on the bare bytes (no terminator, so a read
    // past the end is caught): what they take, strtod takes whole and to
    // the same value.
    const size_t n = size < 512 ? size : 512;
    std::unique_ptr<char[]> bare(new char[n ? n : 1]);
    std::memcpy(bare.get(), data, n);
    f64 whole = 0;
    if (VxReadNumber(bare.get(), bare.get() + n, whole)) {
        const CVxString copy(bare.get(), u32(n));
        char* stop = nullptr;
        const f64 ref = VxStrToD(copy.GetText(), &stop);
        if (stop != copy.GetText() + n || (whole != ref && !(std::isnan(whole) && std::isnan(ref)))) abort();
    }
    f32 single = 0;
    (void)VxReadNumber(bare.get(), bare.get() + n, single);
    i64 integer = 0;
    if (VxReadInteger(bare.get(), bare.get() + n, -1000, 1000, integer) && (integer < -1000 || integer > 1000)) abort();
    u64 unsignedValue = 0;
    (void)VxReadUnsigned(bare.get(), bare.get() + n, ~u64(0), unsignedValue);

    // The fixed formatter writes what the C library writes.
    if (std::isfinite(dv)) {
        const u32 decimals = size > 10 ? data[10] % 40 : 6;
        char mine[400], theirs[400];
        const u32 len = VxFormatFixed(mine, sizeof mine, dv, decimals);
        const int ref = VxFormat(theirs, sizeof theirs, "%.*f", int(decimals), dv);
        if (ref > 0 && ref < int(sizeof theirs) && (len != u32(ref) || std::memcmp(mine, theirs, len) != 0)) abort();
    }
    return 0;
}

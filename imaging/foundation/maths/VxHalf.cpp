#include "imaging/foundation/maths/VxHalf.h"

#include <bit>
#include <cstring>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {

constexpr u32 HalfToFloatBits(u32 h) {
    const u32 sign = (h & 0x8000u) << 16;
    const u32 exponent = (h >> 10) & 0x1Fu;
    u32 mantissa = h & 0x3FFu;
    if (exponent == 0) {
        if (mantissa == 0) return sign;
        // Denormal: shift the leading one into the implicit position.
        u32 e = 113;  // 127 - 15 + 1
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --e;
        }
        return sign | (e << 23) | ((mantissa & 0x3FFu) << 13);
    }
    if (exponent == 31) {
        // Infinity, or NaN with its payload; NaNs come out quiet.
        return sign | 0x7F800000u | (mantissa << 13) | (mantissa ? 0x00400000u : 0u);
    }
    return sign | ((exponent + 112) << 23) | (mantissa << 13);
}

// Filled in one pass at compile time and kept in read-only data, so no
// static initialiser of another unit can see it empty.
struct SHalfToFloat {
    f32 values[65536];
    constexpr SHalfToFloat() : values() {
        for (u32 h = 0; h < 65536; ++h) values[h] = std::bit_cast<f32>(HalfToFloatBits(h));
    }
};

struct SFloatToHalfExponent {
    u16 entries[512];
    constexpr SFloatToHalfExponent() : entries() {
        for (u32 i = 0; i < 512; ++i) {
            const u32 sign = (i & 0x100u) << 7;
            const i32 e = static_cast<i32>(i & 0xFFu) - 127 + 15;
            // Normal halves only: exponent 1..30.
            entries[i] = (e >= 1 && e <= 30) ? static_cast<u16>(sign | (static_cast<u32>(e) << 10)) : 0;
        }
    }
};

constexpr SHalfToFloat kHalfToFloat;
constexpr SFloatToHalfExponent kFloatToHalfExponent;

}  // namespace

// The public names refer to the compile-time tables (constant-initialised).
const f32 (&VxHalfToFloatTable)[65536] = kHalfToFloat.values;
const u16 (&VxFloatToHalfExponentTable)[512] = kFloatToHalfExponent.entries;

u16 FloatToHalf(f32 value) {
    const u32 bits = std::bit_cast<u32>(value);
    const u32 sign = (bits >> 16) & 0x8000u;
    const u32 exponent = (bits >> 23) & 0xFFu;
    const u32 mantissa = bits & 0x7FFFFFu;

    if (exponent == 0xFF) {
        if (mantissa == 0) return static_cast<u16>(sign | 0x7C00u);
        // Keep the top payload bits and make the NaN quiet, so it stays a NaN.
        return static_cast<u16>(sign | 0x7E00u | (mantissa >> 13));
    }

    const i32 e = static_cast<i32>(exponent) - 127 + 15;
    if (e >= 31) return static_cast<u16>(sign | 0x7C00u);

    if (e <= 0) {
        // Denormal half or zero: 24-bit significand shifted into 10 bits.
        if (e < -10) return static_cast<u16>(sign);
        const u32 significand = mantissa | 0x800000u;
        const u32 shift = static_cast<u32>(14 - e);  // 14..24
        u32 half = significand >> shift;
        const u32 rest = significand & ((1u << shift) - 1);
        const u32 halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u))) ++half;  // may carry into the smallest normal, which is right
        return static_cast<u16>(sign | half);
    }

    u32 half = (static_cast<u32>(e) << 10) | (mantissa >> 13);
    const u32 rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half;  // a carry out of the mantissa rounds up to the next exponent or infinity
    return static_cast<u16>(sign | half);
}

f32 HalfToFloat(u16 half) { return VxHalfToFloatTable[half]; }

VX_NAMESPACE_END

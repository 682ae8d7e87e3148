#pragma once
// The library's binary16 (half float) code.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// The exact float of every half code: denormals, infinities and NaN payloads
// carried over (a signalling NaN comes out quiet, as the F16C conversion does).
extern const f32 (&VxHalfToFloatTable)[65536];

// For the sign and exponent bits of a float (bits 31..23), the sign and
// exponent bits of the half; 0 where the result leaves the normal half range.
// half = table[bits >> 23] + ((mantissa + 0x1000) >> 13) when the entry is not
// 0, else FloatToHalf.
extern const u16 (&VxFloatToHalfExponentTable)[512];

/// Float to half, round to nearest even: denormal halves, overflow to
/// infinity, NaN stays NaN (payload truncated, kept non-zero and quiet).
/// Pure; any thread.
VX_API u16 FloatToHalf(f32 value);

/// Half to float, exact (a signalling NaN comes out quiet). Pure; any
/// thread.
VX_API f32 HalfToFloat(u16 half);

VX_NAMESPACE_END

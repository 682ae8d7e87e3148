#pragma once
// Scalar models of the SSE conversions and min/max that the vector builds
// use, so that every scalar twin gives the same bits as its builds.
#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// cvtps2dq: nearest even (the default rounding mode); NaN and anything
// outside the 32-bit range give the "integer indefinite" value.
inline i32 VxCvtPs2Dq(f32 x) {
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return i32(0x80000000u);
    return i32(std::nearbyint(x));
}

// cvttps2dq: truncation, with the same out-of-range value.
inline i32 VxCvttPs2Dq(f32 x) {
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return i32(0x80000000u);
    return i32(x);
}

// minps / maxps: the second operand unless the first compares strictly.
inline f32 VxMinPs(f32 a, f32 b) { return a < b ? a : b; }
inline f32 VxMaxPs(f32 a, f32 b) { return a > b ? a : b; }

inline u8 VxSaturateU8(i32 v) { return u8(v < 0 ? 0 : v > 255 ? 255 : v); }
inline u16 VxSaturateU16(i32 v) { return u16(v < 0 ? 0 : v > 65535 ? 65535 : v); }

// The float to 8-bit and 16-bit sample steps: clamp to `one`, scale, round.
inline u8 VxFloatToU8Lane(f32 x, f32 scale, f32 one) { return VxSaturateU8(VxCvtPs2Dq(VxMinPs(one, x) * scale)); }
inline u16 VxFloatToU16Lane(f32 x, f32 scale, f32 one) { return VxSaturateU16(VxCvtPs2Dq(VxMinPs(VxMaxPs(x, 0.0f), one) * scale)); }

VX_NAMESPACE_END

#pragma once
// F16C conversions for the half tests; call only where F16C is detected.
#include "imaging/foundation/VxTypes.h"

// The float of every half 0..65535.
void HardwareHalfToFloat(u32* out);
u16 HardwareFloatToHalf(f32 v);

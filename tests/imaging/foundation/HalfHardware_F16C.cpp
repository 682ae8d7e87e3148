// The hardware half conversions the half tests compare against. In a unit
// of its own so that only this object carries F16C code.
#include <immintrin.h>

#include <bit>

#include "HalfHardware.h"

void HardwareHalfToFloat(u32* out) {
    for (u32 h = 0; h < 65536; ++h) out[h] = std::bit_cast<u32>(_cvtsh_ss(static_cast<unsigned short>(h)));
}

u16 HardwareFloatToHalf(f32 v) { return static_cast<u16>(_cvtss_sh(v, _MM_FROUND_TO_NEAREST_INT)); }

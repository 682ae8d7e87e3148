#pragma once
// Windows MulDiv: number * numerator / denominator with a 64-bit product,
// rounded to nearest with halves away from zero; -1 when the denominator is
// 0 or the result does not fit 32 bits.
#include <cstdint>

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator);

#pragma once
// Stand-in for the host image renderer's transposition: element (x, y) of
// a width x height source becomes element (y, x) of the destination.
#include <cstdint>

// elementBytes 1 to 64; row bytes at least a row of elements. False (and
// nothing written) for null pointers or sizes that do not fit.
bool RL_Transpose(const void* source, std::int64_t sourceRowBytes, void* destination, std::int64_t destinationRowBytes, std::uint32_t width,
                  std::uint32_t height, std::uint32_t elementBytes);

#pragma once
// Stand-in for the host's colour types: a colour space is an id; the
// colour-management settings are opaque to the library.
#include <cstdint>

namespace moxmediatypes::color {

struct ColorSpace {
    enum : std::uint32_t { kUnknown = 0, kRec709 = 1, kACEScct = 2, kACEScg = 3, kRec2100PQ = 4, kRec2100HLG = 5 };
    // Linear light on Rec. 709 and Rec. 2020 primaries.
    enum : std::uint32_t { kLinear709 = 6, kLinear2020 = 7 };
    std::uint32_t id = kUnknown;
    constexpr bool operator==(const ColorSpace&) const = default;
};

struct ColorManagementSettings {
    std::uint32_t flags = 0;
    // 1: tetrahedral LUT interpolation, else trilinear.
    std::uint32_t lutInterpolation = 0;
    std::uint32_t GetLUTInterpolationMethod() const { return lutInterpolation; }
};

}  // namespace moxmediatypes::color

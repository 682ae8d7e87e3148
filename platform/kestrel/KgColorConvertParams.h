#pragma once
// Stand-in for the device library's colour-conversion record. Only a few
// fields are read by the library; the rest is opaque host data, kept so
// the luma weights sit where the host puts them.
#include <cstddef>
#include <cstdint>

namespace KG {

struct ColorConvertParams {
    static constexpr std::uint32_t kStatusValid = 0;
    static constexpr std::uint32_t kStatusInvalid = 2;

    std::uint32_t status = kStatusValid;
    // Host key of the conversion; 0 for display-referred spaces.
    std::uint32_t keyWord = 0;
    // Selects the signal/linear transfer pair (0 gamma 2.4, 3 PQ, 4 HLG,
    // 1000 linear; anything else passes values through).
    std::uint32_t transferCode = 0;
    std::uint8_t opaque[292] = {};
    float lumaRed = 0.2126f;
    float lumaGreen = 0.7152f;
    float lumaBlue = 0.0722f;
    std::uint8_t tail[52] = {};
};

static_assert(offsetof(ColorConvertParams, lumaRed) == 304);
static_assert(offsetof(ColorConvertParams, lumaGreen) == 308);
static_assert(offsetof(ColorConvertParams, lumaBlue) == 312);

}  // namespace KG

#pragma once
// Stand-in for the host's named colour spaces.
#include "platform/mediatypes/MoxColor.h"

namespace SB::ColorSpaces {

// Rec. 709, the space a frame without a colour-space id is taken to be in.
inline constexpr moxmediatypes::color::ColorSpace OR709{moxmediatypes::color::ColorSpace::kRec709};

}  // namespace SB::ColorSpaces

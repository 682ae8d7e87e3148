#pragma once
// Stand-in for the host's colour-space identifiers: the SDK names colour
// spaces by GUID; a small catalogue maps them to host colour spaces. The
// all-zero GUID is "undefined".
#include <cstdint>

#include "platform/mediatypes/MoxColor.h"
#include "platform/moxcore/MoxUtility.h"

namespace SB {

namespace ColorTags {
// What two colour spaces must share to count as the same.
enum MatchColorSpaceFlag : std::uint32_t { kMatchPrimaries = 1, kMatchTransfer = 2, kMatchAll = 3 };
}  // namespace ColorTags

namespace ColorSpaceUtils {

using KvSDKColorSpaceID = moxcore::utility::Guid;

// The catalogue's identifiers (Rec. 709, linear Rec. 709, ACEScct,
// Rec. 2100 PQ, Rec. 2100 HLG).
KvSDKColorSpaceID GetSDKColorSpaceID(std::uint32_t colorSpaceId);

// The host colour space of an identifier; false (unknown space) for the
// null GUID and for identifiers outside the catalogue.
bool KvSDKColorSpaceIDtoColorSpace(const KvSDKColorSpaceID& id, moxmediatypes::color::ColorSpace& out);

}  // namespace ColorSpaceUtils
}  // namespace SB

/*
 * Translates between colour-space ids and GUIDs through one list, with Make building the GUID in
 * both directions, so an entry added to kCatalogue is known to both.
 */
#include "platform/strandbase/SbColorSpaceCatalogue.h"

namespace SB::ColorSpaceUtils {
namespace {

using moxmediatypes::color::ColorSpace;

// Fixed identifiers: a tag byte pattern and the colour-space id.
KvSDKColorSpaceID Make(std::uint32_t id) {
    std::uint8_t b[16] = {0x5C, 0x0E, 0x7A, 0x11, 0xC5, 0x3D, 0x4B, 0x9A, 0x8E, 0x02, 0x6F, 0x71, 0, 0, 0, 0};
    // Keeps the low eight bits alone, so catalogue ids must differ there.
    b[15] = std::uint8_t(id);
    return KvSDKColorSpaceID::FromBytes(b);
}

constexpr std::uint32_t kCatalogue[] = {ColorSpace::kRec709, ColorSpace::kLinear709, ColorSpace::kACEScct, ColorSpace::kRec2100PQ,
                                        ColorSpace::kRec2100HLG};

}  // namespace

KvSDKColorSpaceID GetSDKColorSpaceID(std::uint32_t colorSpaceId) {
    for (std::uint32_t id : kCatalogue)
        if (id == colorSpaceId) return Make(id);
    return KvSDKColorSpaceID{};
}

bool KvSDKColorSpaceIDtoColorSpace(const KvSDKColorSpaceID& id, ColorSpace& out) {
    // Reset first, so a failed lookup does not leave the caller's old value.
    out = ColorSpace{};
    for (std::uint32_t c : kCatalogue)
        if (Make(c) == id) {
            out.id = c;
            return true;
        }
    return false;
}

}  // namespace SB::ColorSpaceUtils

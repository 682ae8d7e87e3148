#pragma once
// Stand-in for the host's colour-space utilities and colour tags.
#include <cstdint>
#include <string>

#include "platform/mediatypes/MoxColor.h"

namespace SB {

namespace ColorTags {
// Numbers as ITU-T H.273 gives them (1 BT.709, 16 PQ, 18 HLG); 900 is the
// host's linear.
enum class TransferCharacteristic : std::uint32_t { BT709 = 1, PQ = 16, HLG = 18, Linear = 900 };
enum class VideoColorimetry : std::uint32_t { Display = 0, Scene = 1 };
}  // namespace ColorTags

namespace ColorSpaceUtils {

using moxmediatypes::color::ColorSpace;

// Effects render in ACEScct for scene-referred frames and in Rec. 709
// otherwise (or when the caller is not colour-space aware).
void GetEffectRenderingColorSpace(bool colorSpaceAware, const ColorSpace& frame, ColorSpace& out);
bool IsRec709ColorSpace(const ColorSpace& space);
bool IsACEScctColorSpace(const ColorSpace& space);
bool IsNewColorManagementEnabled();
// kind 0: the descriptive name.
std::string MOXColorSpaceToString(const ColorSpace& space, int kind);

// A colour-space id of the host's SDK (16 bytes, most significant first)
// that names no colour space: the all-zero id.
inline bool IsKvSDKColorSpaceIDUndefined(const unsigned char* id) {
    for (int i = 0; i < 16; ++i)
        if (id[i] != 0) return false;
    return true;
}

// Test hook: the new colour-management switch (off by default).
void SetNewColorManagementEnabled(bool enabled);

}  // namespace ColorSpaceUtils
}  // namespace SB

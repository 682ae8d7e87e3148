/*
 * Chooses the space effects render in, names spaces as text and holds one process-wide
 * colour-management switch.
 */
#include "platform/strandbase/SbColorSpaceUtils.h"

#include <atomic>

namespace SB::ColorSpaceUtils {
namespace {
std::atomic<bool> g_newColorManagement{false};
}

void GetEffectRenderingColorSpace(bool colorSpaceAware, const ColorSpace& frame, ColorSpace& out) {
    // Worked out before out is written, so frame and out may be the same object. Unknown counts as
    // display: an aware caller gets ACEScct for a Rec. 2100 PQ frame but Rec. 709 for an unknown
    // one.
    const bool display = frame.id == ColorSpace::kRec709 || frame.id == ColorSpace::kUnknown;
    out.id = (!colorSpaceAware || display) ? ColorSpace::kRec709 : ColorSpace::kACEScct;
}

bool IsRec709ColorSpace(const ColorSpace& space) { return space.id == ColorSpace::kRec709; }
bool IsACEScctColorSpace(const ColorSpace& space) { return space.id == ColorSpace::kACEScct; }
bool IsNewColorManagementEnabled() { return g_newColorManagement.load(); }
void SetNewColorManagementEnabled(bool enabled) { g_newColorManagement.store(enabled); }

std::string MOXColorSpaceToString(const ColorSpace& space, int) {
    switch (space.id) {
        case ColorSpace::kRec709:
            return "Rec. 709";
        case ColorSpace::kACEScct:
            return "ACEScct";
        case ColorSpace::kACEScg:
            return "ACEScg";
        case ColorSpace::kRec2100PQ:
            return "Rec. 2100 PQ";
        case ColorSpace::kRec2100HLG:
            return "Rec. 2100 HLG";
        // Spaces without a case, kLinear709 among them, end here.
        default:
            return "Unknown";
    }
}

}  // namespace SB::ColorSpaceUtils

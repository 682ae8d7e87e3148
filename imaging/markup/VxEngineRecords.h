#pragma once
// Records the CPU and the device compositing engine keep alike: a colour
// probe (a position to sample, then its colour) and a calibration LUT held
// under its key.
#include <memory>
#include <string>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

class CVx3DLUT;

// Calibration LUTs an engine keeps at most (least recently used go first).
inline constexpr u32 kVxMaxCalibrationLUTs = 128;

struct SVxVecColorID {
    f64 x = 0.0;
    f64 y = 0.0;
    f32 color[4] = {};
    CVxString id;
};

struct SVxCalibrationLUT {
    std::unique_ptr<CVx3DLUT> lut;
    std::string key;
};

}  // namespace Tintora

VX_NAMESPACE_END

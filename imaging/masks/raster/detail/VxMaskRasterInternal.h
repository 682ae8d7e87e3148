#pragma once
// The CPU rasteriser's per-contour state and the seams its tests use.
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/MaskCoverage.h"
#include "imaging/masks/VxShadingMask.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// Built with the outline: the records in list order and, per band (band i
// ends at record i), the y-range (lo, hi] outside which no edge of the band
// can cross a row; bands bucketed by y, each bucket in list order. Then
// the sample positions of the last (x0, x1, width), extended as rows need
// them, and the sweep's scratch.
struct CVxShadingMask::CContour::SRasterCache {
    std::vector<SVertexPair*> records;
    std::vector<f64> bandLo, bandHi;
    std::vector<u32> bucketStart, bucketBands;
    f64 yLo = 0.0, bucketScale = 0.0;
    u32 buckets = 0;
    bool visitAllBands = false;

    bool positionsSet = false;
    f64 posX0 = 0.0, posX1 = 0.0;
    u32 posWidth = 0;
    f32 posStep = 0.0f, posNext = 0.0f;
    std::vector<f32> positions;

    VxMaskCoverageFn coverage = nullptr;
    std::vector<f32> scratch;
    std::vector<u32> pass, start, active;
    struct SEvent {
        u32 at;
        u32 span;
        u32 kind;  // bit 0 opens, bit 1 closes, bit 2 flips inside
    };
    std::vector<SEvent> events;
};

// Visits every band for every row, as the literal sweep does (tests).
void VxMaskVisitAllBands(CVxShadingMask::CContour& contour, bool all);
// The span coverage build the contour's rows use (selected by PrepareRaster
// or on the first row).
VxMaskCoverageFn VxMaskCoverageKernel(CVxShadingMask::CContour& contour);
void VxMaskSetCoverageKernel(CVxShadingMask::CContour& contour, VxMaskCoverageFn fn);
// The first count sample positions of rows from x0 to x1 over width values.
const f32* VxMaskSamplePositions(CVxShadingMask::CContour& contour, f64 x0, f64 x1, u32 width, u32 count);

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// The measures of the grading document's automatic tone correction
// (CGrading::AutoTone): the tone curve of the five basic-correction tone
// parameters, the gradient image of a luminance image, its weighted local
// mean, and how closely a curve follows a cumulative distribution.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

/// Entries of a tone curve and of a cumulative distribution.
inline constexpr u32 kToneCurveEntries = 256;

/// The tone curve of p = (exposure, highlights, shadows, whites, blacks):
/// out[i] is the corrected value of input i / 255, out[0] is 0. Versions
/// below 3 use the older exposure, whites and blacks shapes. Pure; any
/// thread.
VX_API void ToneCurveFromParameters(const f64 p[5], f32 out[kToneCurveEntries], u32 version);

/// G(x, y) = |c - r| + |c - b| + 0.7071 |c - d| + 0.7071 |r - b| of the
/// pixel c of L, its right, lower and lower-right neighbours, for every
/// pixel but the last column and row (which G keeps as they were); nothing
/// for a width or height below 2. Both images are width x height, row
/// after row. Any thread.
VX_API void GradientMagnitude(const f32* L, f32* G, u32 width, u32 height);

/// The Gaussian-weighted (sigma 2.75) mean of G around (x, y) over columns
/// x - 5 to x + 4 and rows y - 5 to y + 4, cut to the computed part of G
/// (width - 2 columns, height - 2 rows): the weighted sum divided by the
/// number of samples. 0 when no sample lies in the window. Any thread.
VX_API f32 LocalGradientMean(const f32* G, u32 width, u32 height, u32 x, u32 y);

/// Sum over the entries with C[i] > 1e-6 of (D[i] - C[i])^2 / C[i]. Any
/// thread.
VX_API f32 CurveDistance(const f32 D[kToneCurveEntries], const f32 C[kToneCurveEntries]);

/// The steepest rise between neighbouring entries, (C[i] - C[i-1]) x 256,
/// and at least 0. Any thread.
VX_API f32 MaxCurveSlope(const f32 C[kToneCurveEntries]);

/// The size AutoTone analyses a width x height frame at: the longer side
/// brought to 512 when above, to 256 when below 256, each side then
/// rounded up to a multiple of 8 (a side of 0 becomes 8). Both 0 for an
/// empty frame. Any thread.
VX_API void AutoToneAnalysisSize(u32 width, u32 height, u32* outWidth, u32* outHeight);

}  // namespace Tintora

VX_NAMESPACE_END

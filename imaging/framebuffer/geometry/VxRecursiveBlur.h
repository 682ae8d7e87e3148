#pragma once
// A Gaussian blur of one plane of floats by a second-order recursive
// filter (a causal and an anti-causal pass per line, added), so that the
// cost per pixel does not grow with sigma. Outside the plane counts as 0.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// Sigmas above this are blurred with it: past it the single-precision
// coefficients lose the filter's unit gain (1 % here) and, by 1e5, its
// stability.
inline constexpr f64 kVxMaxBlurSigma = 1000.0;
// Positive sigmas below this are blurred with it: the filter is already the
// identity there, and far below it (denormal sigmas) the coefficients would
// not be finite.
inline constexpr f64 kVxMinBlurSigma = 1e-3;

enum : u32 { kVxBlurRows = 1, kVxBlurColumns = 2 };

/// Blurs width x height floats by sigma. passes: kVxBlurRows and/or
/// kVxBlurColumns (rows first); other bits are ignored. Source and
/// destination may be the same plane; strides are in bytes; the caller owns
/// both. Sigma <= 0 copies the plane. Runs in row bands (and column strips)
/// on the band runner, with the same result at every band count; calls on
/// distinct planes may run on several threads. False, with the destination
/// untouched, for a NaN sigma or when no scratch memory can be had.
VX_API bool VxRecursiveGaussianBlur(const f32* source, i32 sourceStride, f32* destination, i32 destinationStride, u32 width, u32 height,
                                    f64 sigma, u32 passes);

VX_NAMESPACE_END

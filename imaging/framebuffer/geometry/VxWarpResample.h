#pragma once
// Placing one frame buffer into another on the CPU: a copy with an integer
// offset, a warp by an image transformation with filtered resampling
// (cubic convolution, a = -1), and a separable path for pure translations.
// Pixels are handled as four floats (R, G, B, A); every destination pixel
// is written, pixels from outside the source as (0, 0, 0, 0).
//
// Rows count from the top (display order) everywhere, and the offset moves
// the source as in VxCopyFrameBuffer: destination pixel (x, y) of an
// identity warp is source pixel (x + ox, y + oy).
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

struct SVxImageTransform;
namespace Tintora {
class CVxComplexFrameBuffer;
}

// A symmetric resampling kernel of the distance.
using VxResamplingKernel = f32 (*)(f32 distance);

/// The filter of id and its radius: 0 box (and any id not listed),
/// 1 triangle, 2 Gaussian, 3 Blackman, 4 cubic Hermite, 5 flattened
/// Hermite, 6 cubic convolution a = -1, 7 Catmull-Rom, 8 Mitchell-Netravali
/// (1/3, 1/3), 9 Lanczos 3. Never null; a static function, any thread.
VX_API VxResamplingKernel VxGetResamplingFilter(u32 id, f64& radius);

/// Destination row r, column c take source pixel (c + ox, r + oy); pixels
/// from outside are (0, 0, 0, 0). The caller owns both frames; the
/// destination must not be read or written elsewhere meanwhile. False when
/// memory runs out.
VX_API bool VxCopyFrameBuffer(const Tintora::CVxComplexFrameBuffer& source, i32 ox, i32 oy, Tintora::CVxComplexFrameBuffer& destination);
/// VxCopyFrameBuffer with the offset ((Ws - Wd) / 2, (Hs - Hd) / 2),
/// truncated toward 0.
VX_API bool VxCopyFrameBufferCentred(const Tintora::CVxComplexFrameBuffer& source, Tintora::CVxComplexFrameBuffer& destination);

// Windows wider than this many taps on an axis (minification beyond 1/256
// with the radius-2 kernel) are refused.
inline constexpr u32 kVxMaxWarpTaps = 1024;

/// Warps source into destination: a copy for the identity, the
/// translation path for pure translations, else the general path. The
/// transformation turns about the centres of both frames (with the
/// centred offset in the Centred form). Rows run in bands on the band
/// runner, with the same pixels at every band count; the caller owns both
/// frames and must not touch the destination meanwhile. False, with the
/// destination untouched, when the transformation's matrices are not
/// finite or its window exceeds kVxMaxWarpTaps; false as well when memory
/// runs out, and for a source of 4 GiB of float pixels or more.
VX_API bool VxWarpFrameBuffer(const SVxImageTransform& transform, const Tintora::CVxComplexFrameBuffer& source, i32 ox, i32 oy,
                              Tintora::CVxComplexFrameBuffer& destination);
/// VxWarpFrameBuffer with the centred offset of VxCopyFrameBufferCentred.
VX_API bool VxWarpFrameBufferCentred(const SVxImageTransform& transform, const Tintora::CVxComplexFrameBuffer& source,
                                     Tintora::CVxComplexFrameBuffer& destination);

/// The pure-translation path: four taps per axis, filtered separably, with
/// the weights of the general path's table; banded as VxWarpFrameBuffer.
/// False for a transformation whose inverse is not finite or when memory
/// runs out.
VX_API bool VxTranslateFrameBuffer(const SVxImageTransform& transform, const Tintora::CVxComplexFrameBuffer& source, i32 ox, i32 oy,
                                   Tintora::CVxComplexFrameBuffer& destination);

/// The general path, whatever the transformation: each row computed by the
/// warp-row kernel (straight into float RGBA destinations whose rows allow
/// it, else through a row of its own), so every destination gets the same
/// pixels; banded and refused as VxWarpFrameBuffer.
VX_API bool VxWarpResample(const SVxImageTransform& transform, const Tintora::CVxComplexFrameBuffer& source, i32 ox, i32 oy,
                           Tintora::CVxComplexFrameBuffer& destination);

VX_NAMESPACE_END

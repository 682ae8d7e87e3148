#pragma once
// Colour-space changes of frames go through the host's converter: the
// library names both spaces by the host SDK's identifiers and hands it the
// pixels.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "platform/mediatypes/MoxColor.h"
#include "platform/strandbase/SbColorSpaceCatalogue.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
class CVxComplexFrameBuffer;
}

// The result for frames the host cannot take (no host pixel format).
inline constexpr i32 kVxErrorNoHostPixelFormat = i32(0xa00f000cu);

/// Converts the frame's pixels in place and returns the host's result.
/// 8-bit, 16-bit integer and float RGBA frames only (others give
/// kVxErrorNoHostPixelFormat untouched); red-first frames are handed over
/// blue-first and turned back afterwards. The caller keeps the frame; one
/// frame per thread at a time.
VX_API i32 VxConvertFrameColorSpace(Tintora::CVxComplexFrameBuffer& frame, const SB::ColorSpaceUtils::KvSDKColorSpaceID& source,
                                    const SB::ColorSpaceUtils::KvSDKColorSpaceID& destination,
                                    const moxmediatypes::color::ColorManagementSettings& settings);

/// Whether going from a to b needs a conversion. Any thread.
VX_API bool VxColorSpacesDiffer(const SB::ColorSpaceUtils::KvSDKColorSpaceID& a, const SB::ColorSpaceUtils::KvSDKColorSpaceID& b);

/// count float BGRA pixels from space to its linear equivalent; nothing for
/// a null or unknown space or a count of 0. The host's result is dropped.
/// Any thread, over rows of its own.
VX_API void VxConvertRowToLinear(const f32* source, f32* destination, u32 count, const moxmediatypes::color::ColorSpace* space);

VX_NAMESPACE_END

/*
 * Converts pixels between colour spaces by handing them to the host's converter,
 * HML::ConvertFrame. Frames are checked against the few layouts the converter gets here, reordered
 * to blue first if needed, converted in place and put back in their own order; rows of float
 * pixels go to a linear space in one call. HostSpace turns the SDK identifiers into the
 * converter's colour spaces for both the frame conversion and the comparison.
 */
#include "imaging/framebuffer/host/VxHostColorSpace.h"

#include <algorithm>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "platform/huemill/HmlFrameConverter.h"
#include "platform/mediatypes/MoxMediaTypes.h"

VX_NAMESPACE_BEGIN

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

moxmediatypes::color::ColorSpace HostSpace(const SB::ColorSpaceUtils::KvSDKColorSpaceID& id) {
    moxmediatypes::color::ColorSpace space;
    (void)SB::ColorSpaceUtils::KvSDKColorSpaceIDtoColorSpace(id, space);
    return space;
}

// Picks the four-channel BGRA format with the same sample size. Other precisions, half float among
// them, return false and leave out unset, so the caller must test the result before using it.
bool HostFormat(u32 precision, moxmediatypes::PixelFormat& out) {
    switch (precision) {
        case F::kPrecision8:
            out = moxmediatypes::kPixelFormat_BGRA_4444_8u;
            return true;
        case F::kPrecision16Int:
            out = moxmediatypes::kPixelFormat_BGRA_4444_15u;
            return true;
        case F::kPrecision32Float:
            out = moxmediatypes::kPixelFormat_BGRA_4444_32f;
            return true;
        default:
            return false;
    }
}

// Exchanges samples 0 and 2 of every pixel of every row.
void SwapRedBlue(u8* data, u32 width, u32 height, u32 stride, u32 sampleBytes) {
    for (u32 y = 0; y < height; ++y) {
        // The row offset is formed in 64 bits, because y * stride can pass 32 bits in a large
        // frame.
        u8* p = data + u64(y) * stride;
        for (u32 x = 0; x < width; ++x, p += 4 * sampleBytes) {
            // Four bytes hold the largest sample handed in, a 32-bit float; 8-bit and 16-bit
            // samples use one or two of them.
            u8 t[4];
            std::memcpy(t, p, sampleBytes);
            std::memmove(p, p + 2 * sampleBytes, sampleBytes);
            std::memcpy(p + 2 * sampleBytes, t, sampleBytes);
        }
    }
}

}  // namespace

i32 VxConvertFrameColorSpace(CVxComplexFrameBuffer& frame, const SB::ColorSpaceUtils::KvSDKColorSpaceID& source,
                             const SB::ColorSpaceUtils::KvSDKColorSpaceID& destination,
                             const moxmediatypes::color::ColorManagementSettings& settings) {
    const moxmediatypes::color::ColorSpace from = HostSpace(source), to = HostSpace(destination);
    const F& f = frame.GetFormat();
    moxmediatypes::PixelFormat format;
    // Both format checks come before any pixel is touched, so a refused frame keeps its contents.
    if (!HostFormat(f.precision, format)) return kVxErrorNoHostPixelFormat;
    // The host reads four samples per pixel, blue first, little-endian: a
    // frame of three channels would be read past its pixels.
    if (f.type != F::kTypeRGBA || f.bigEndian) return kVxErrorNoHostPixelFormat;
    const u32 w = frame.GetWidth(), h = frame.GetHeight(), stride = frame.GetLineStride();
    u8* data = frame.GetWritableData();
    const bool redFirst = f.channelOrder == F::kOrderRGB;
    const u32 sampleBytes = f.BitsPerChannel() / 8;
    if (redFirst && data) SwapRedBlue(data, w, h, stride, sampleBytes);
    // Source and destination are the same memory with the same format and stride; only the colour
    // space changes.
    const i32 result = HML::ConvertFrame(data, data, w, h, from, format, i32(stride), to, format, i32(stride), settings);
    // Runs whatever the converter returned, so a red-first frame is back in its declared channel
    // order even after a failed conversion.
    if (redFirst && data) SwapRedBlue(data, w, h, stride, sampleBytes);
    return result;
}

bool VxColorSpacesDiffer(const SB::ColorSpaceUtils::KvSDKColorSpaceID& a, const SB::ColorSpaceUtils::KvSDKColorSpaceID& b) {
    // Compared for any pixel format on both sides, so the answer does not depend on how a frame
    // stores its samples.
    return !HML::AreColorSpacesEquivalent(HostSpace(a), HostSpace(b), moxmediatypes::kPixelFormat_Any, moxmediatypes::kPixelFormat_Any,
                                          SB::ColorTags::kMatchAll);
}

void VxConvertRowToLinear(const f32* source, f32* destination, u32 count, const moxmediatypes::color::ColorSpace* space) {
    // These early returns write nothing: destination keeps its old contents, and a caller with
    // separate rows must not expect a copy of source.
    if (!space || !count || space->id == moxmediatypes::color::ColorSpace::kUnknown) return;
    const moxmediatypes::color::ColorSpace linear = HML::MOXColorSpaceToEquivalentLinearColorSpace(*space);
    const u32 bytes = moxmediatypes::LookupProperties(moxmediatypes::kPixelFormat_BGRA_4444_32f).bytesPerPixel;
    const i32 stride = i32(std::min<u64>(u64(count) * bytes, 0x7FFFFFFF));
    (void)HML::ConvertFrame(source, destination, count, 1, *space, moxmediatypes::kPixelFormat_BGRA_4444_32f, stride, linear,
                            moxmediatypes::kPixelFormat_BGRA_4444_32f, stride, moxmediatypes::color::ColorManagementSettings());
}

VX_NAMESPACE_END

#pragma once
// Stand-in for the host's frame colour conversion: each colour space is a
// set of primaries and a transfer function; a conversion goes through
// linear XYZ on BGRA frames of 8-bit, 15-bit or float samples (alpha is
// left alone). Test hooks count the calls and make them fail.
#include <cstdint>

#include "platform/mediatypes/MoxColor.h"
#include "platform/mediatypes/MoxMediaTypes.h"
#include "platform/strandbase/SbColorSpaceCatalogue.h"

namespace HML {

// Results of ConvertFrame.
enum : std::int32_t { kConvertOK = 0, kConvertBadArgument = -1, kConvertUnknownColorSpace = -2, kConvertUnsupportedFormat = -3 };

std::int32_t ConvertFrame(const void* source, void* destination, std::uint32_t width, std::uint32_t height,
                          const moxmediatypes::color::ColorSpace& sourceSpace, moxmediatypes::PixelFormat sourceFormat,
                          std::int32_t sourceStride, const moxmediatypes::color::ColorSpace& destinationSpace,
                          moxmediatypes::PixelFormat destinationFormat, std::int32_t destinationStride,
                          const moxmediatypes::color::ColorManagementSettings& settings);

// Formats are accepted for the host's interface (kPixelFormat_Any matches
// all); only the colour spaces decide.
bool AreColorSpacesEquivalent(const moxmediatypes::color::ColorSpace& a, const moxmediatypes::color::ColorSpace& b,
                              moxmediatypes::PixelFormat formatA, moxmediatypes::PixelFormat formatB, std::uint32_t matchFlags);

// The linear space on the same primaries (unknown stays unknown).
moxmediatypes::color::ColorSpace MOXColorSpaceToEquivalentLinearColorSpace(const moxmediatypes::color::ColorSpace& space);

// Test hooks: calls of ConvertFrame so far, and a result the next call
// returns without converting (kConvertOK turns it off).
std::uint32_t GetConvertFrameCallCount();
void FailNextConvertFrame(std::int32_t result);

}  // namespace HML

#pragma once
// Stand-in for the host's media-types library: the host pixel formats the
// library converts into, and their properties. A pixel format is two 32-bit
// words, a four-character code and a property word.
#include <cstdint>

namespace moxmediatypes {

struct PixelFormat {
    uint32_t code = 0;
    uint32_t properties = 0;
    constexpr bool operator==(const PixelFormat&) const = default;
};

// Four-channel formats in memory order B, G, R, A; the X forms carry no
// alpha (the fourth sample is undefined for the host). 15u holds 15
// significant bits in 16-bit samples.
inline constexpr PixelFormat kPixelFormat_Invalid{0, 0};
inline constexpr PixelFormat kPixelFormat_Any{0x2A2A2A2A, 0};
inline constexpr PixelFormat kPixelFormat_BGRA_4444_8u{0x61726762, 0x00040101};   // 'bgra'
inline constexpr PixelFormat kPixelFormat_BGRX_4444_8u{0x78726762, 0x00040100};   // 'bgrx'
inline constexpr PixelFormat kPixelFormat_BGRA_4444_15u{0x61724742, 0x00040F01};  // 'BGra'
inline constexpr PixelFormat kPixelFormat_BGRX_4444_15u{0x78724742, 0x00040F00};  // 'BGrx'
inline constexpr PixelFormat kPixelFormat_BGRA_4444_32f{0x41524742, 0x00041001};  // 'BGRA'
inline constexpr PixelFormat kPixelFormat_BGRX_4444_32f{0x58524742, 0x00041000};  // 'BGRX'
// Premultiplied float BGRA in linear light.
inline constexpr PixelFormat kPixelFormat_BGRP_4444_32f_Linear{0x50524742, 0x00041011};  // 'BGRP'
// Device formats of half and float samples, known to the host only by
// their codes.
inline constexpr PixelFormat kPixelFormat_DeviceHalfA{0x61444340, 0x00080116};
inline constexpr PixelFormat kPixelFormat_DeviceHalfX{0x78444340, 0x00080316};
inline constexpr PixelFormat kPixelFormat_DeviceFloatA{0x41444340, 0x0008011A};
inline constexpr PixelFormat kPixelFormat_DeviceFloatX{0x58444340, 0x0008031A};

enum class SampleKind : uint32_t { None = 0, Unsigned8, Unsigned15, Float32, Float16 };

struct PixelFormatProperties {
    SampleKind sample = SampleKind::None;
    uint32_t channels = 0;
    uint32_t bytesPerPixel = 0;
    bool hasAlpha = false;
};

// Properties of a format; a format this stand-in does not know gives
// SampleKind::None and 0 bytes per pixel.
PixelFormatProperties LookupProperties(PixelFormat format);

// A pixel aspect ratio as a fraction; square is 1/1.
struct PixelAspectRatio {
    int32_t numerator = 1;
    int32_t denominator = 1;
    // 1.0 for a zero denominator.
    double ToDouble() const { return denominator ? double(numerator) / double(denominator) : 1.0; }
    constexpr bool operator==(const PixelAspectRatio&) const = default;
};
inline constexpr PixelAspectRatio kPixelAspectRatio_Square{1, 1};

}  // namespace moxmediatypes

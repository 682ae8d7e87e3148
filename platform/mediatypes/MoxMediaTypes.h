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

enum class SampleKind : uint32_t { None = 0, Unsigned8, Unsigned15, Float32 };

struct PixelFormatProperties {
    SampleKind sample = SampleKind::None;
    uint32_t channels = 0;
    uint32_t bytesPerPixel = 0;
    bool hasAlpha = false;
};

// Properties of a format; a format this stand-in does not know gives
// SampleKind::None and 0 bytes per pixel.
PixelFormatProperties LookupProperties(PixelFormat format);

}  // namespace moxmediatypes

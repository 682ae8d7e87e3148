#pragma once
// Small colour and row routines that the frame buffers and the converters
// share: RGB to hue-lightness-saturation and back, the YIQ chroma limiter,
// first/third channel exchange of 24-bit, 32-bit and float rows, byte-order
// reversal of rows, and the converter module's kernel slots. Internal: the
// library's own code includes it, users do not.
#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/ChannelConvert.h"
#include "imaging/kernels/SimdDispatch.h"

VX_NAMESPACE_BEGIN

// Hue in degrees [0, 360), lightness and saturation in [0, 1]; channels
// are clamped to [0, 1] first.
void RGBToHSL(const f32 rgb[3], f32& hue, f32& lightness, f32& saturation);
void HSLToRGB(f32 rgb[3], f32 hue, f32 lightness, f32 saturation);
f32 HueToChannel(f32 p, f32 q, f32 hue);
// True when the pixel (red, green, blue, alpha) was inside the limit and is
// unchanged; false when its chroma was limited (channels then clamped).
bool LimitChroma(f32 rgba[4]);

// Rows whose first and third channels swap places when the two orders
// differ (copies otherwise); dst may equal src. Nothing outside the count
// pixels is read or written.
void SwapRGB24Row(void* dst, u32 dstOrder, const void* src, u32 srcOrder, size_t count);
void SwapRGBA32Row(void* dst, u32 dstOrder, const void* src, u32 srcOrder, size_t count);
void SwapFloatRow(f32* dst, u32 dstOrder, const f32* src, u32 srcOrder, size_t count, u32 channels);
void CopyBytes(void* dst, const void* src, size_t bytes);
// Byte order of every 16-bit / 32-bit word of a row; dst may equal src.
void SwapBytes16Row(void* dst, const void* src, size_t words);
void SwapBytes32Row(void* dst, const void* src, size_t words);

// The converter module's dispatched kernels.
struct SVxConverterSlots {
    static SimdDispatchSlot<VxChannelConvertFn> unpack10BETo8;
    static SimdDispatchSlot<VxChannelConvertFn> unpack10BETo8Swap;
    static SimdDispatchSlot<VxChannelConvertFn> packFloatTo8RGB;
    static SimdDispatchSlot<VxChannelConvertFn> packFloatTo10BE;
    static SimdDispatchSlot<VxChannelConvertFn> packFloatRGBTo10;
    static SimdDispatchSlot<VxChannelConvertFn> packFloatRGBTo10BE;
};

VX_NAMESPACE_END

#pragma once
// Sample codecs of the complex frame buffer's formats, shared by the
// buffer and the converters. Internal: not part of the library's API.
#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/framebuffer/VxFrameBufferFormat.h"

VX_NAMESPACE_BEGIN

namespace vxcomplex {

// Intensity, RGB or RGBA with a precision of the table.
bool IsValidFormat(const SVxFrameBufferFormat& format);

// Pixel x of a row as red, green, blue, alpha; nothing for other types.
void ReadPixel(const u8* row, u32 x, const SVxFrameBufferFormat& format, f32 rgba[4]);
// Pixel x from red, green, blue, alpha; intensity rows store the luma.
void WritePixel(u8* row, u32 x, const SVxFrameBufferFormat& format, const f32 rgba[4]);
// The one sample of an intensity pixel.
void WriteIntensity(u8* row, u32 x, const SVxFrameBufferFormat& format, f32 value);

// Rows of an RGBA format to the RGB form of the same precision (8, 10 and
// 16-bit, 32-bit), and back with the given alpha (8, 10 and 16-bit).
void StripAlphaRow(u8* dst, const u8* src, u32 width, const SVxFrameBufferFormat& rgba);
void AddAlphaRow(u8* dst, const u8* src, u32 width, const SVxFrameBufferFormat& rgb, f32 alpha);

// The ten-bit sample number s of a packed row (three to a 32-bit word).
u32 GetStreamSample(const u8* row, u64 s, bool bigEndian);
void SetStreamSample(u8* row, u64 s, u32 value, bool bigEndian);

inline u32 Swap32(u32 v) { return __builtin_bswap32(v); }
inline u16 Swap16(u16 v) { return __builtin_bswap16(v); }

}  // namespace vxcomplex

VX_NAMESPACE_END

#pragma once
// Channel-converter kernels: the bulk work of the frame-buffer converters.
// They reorder channels, narrow 16-bit samples to 8 bits, unpack 10-bit RGB
// words (first field in bits 31..22, second 21..12, third 11..2) in either
// byte order, and turn float pixels into 8-bit or 10-bit ones.
//
// kernel(dst, src, count): count a non-zero multiple of the kernel's step;
// "both 16" means both pointers 16-byte aligned. The kernels check nothing.
// Float to integer rounds to nearest (ties to even) under the current
// rounding mode; NaN gives 0. Plain declarations only: the instruction-set
// units include this header.
#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

using VxChannelConvertFn = void (*)(void* dst, const void* src, size_t count);
using VxPack16To8RGBFn = void (*)(void* dst, const void* src, size_t count, u32 selector);

// 3-byte pixels, bytes 0 and 2 exchanged; 30 pixels (90 bytes) a step, any
// alignment. Each step reads and writes one byte past its 90: the caller
// leaves one addressable byte after the last step in both rows.
void VxSwapRGB24_SSSE3(void* dst, const void* src, size_t count);
// 4-byte pixels, bytes 0 and 2 exchanged; 16 a step; source 16-aligned.
void VxSwizzle32_SSSE3(void* dst, const void* src, size_t count);

// 10-bit words to 8-bit BGRA-style pixels: byte 2 = first field, 1 =
// second, 0 = third, 3 = 255 (the Swap forms put the first field in byte
// 0 and the third in byte 2). The top 8 bits of each field, no rounding.
// 8 pixels a step, both 16.
void VxUnpack10BETo8_SSE(void* dst, const void* src, size_t count);
void VxUnpack10BETo8_SSSE3(void* dst, const void* src, size_t count);
void VxUnpack10BETo8Swap_SSE(void* dst, const void* src, size_t count);
void VxUnpack10BETo8Swap_SSSE3(void* dst, const void* src, size_t count);
void VxUnpack10To8_SSE(void* dst, const void* src, size_t count);
void VxUnpack10To8Swap_SSE(void* dst, const void* src, size_t count);

// 16-bit samples to their top bytes. RGB: 6-byte pixels to 4-byte pixels
// with byte 3 = 255, 8 a step; selector 0 keeps the order, 32 exchanges the
// first and third channel. Four-channel: 16 pixels a step (Swap exchanges
// channels 0 and 2). Dense: 32 samples a step. All both 16.
void VxPack16To8RGB_SSSE3(void* dst, const void* src, size_t count, u32 selector);
void VxPack16To8_SSE(void* dst, const void* src, size_t count);
void VxPack16To8Swap_SSE(void* dst, const void* src, size_t count);
void VxPack16To8_AVX2(void* dst, const void* src, size_t count);
void VxPack16To8Swap_AVX2(void* dst, const void* src, size_t count);
void VxPack16To8Dense_SSE(void* dst, const void* src, size_t count);

// 16-byte pixels (4 floats or 4 words), channels 0 and 2 exchanged; 4 a
// step, both 16.
void VxSwapRB128_SSE(void* dst, const void* src, size_t count);

// Float RGBA to 10-bit words from channels 0, 1, 2, each clamped to [0, 1]
// and times 1023; 4 pixels a step, both 16. BE builds store the words byte
// reversed.
void VxPackFloatTo10_SSE(void* dst, const void* src, size_t count);
void VxPackFloatTo10BE_SSE(void* dst, const void* src, size_t count);
void VxPackFloatTo10BE_SSSE3(void* dst, const void* src, size_t count);

// Float RGBA to 8-bit: at most 1.0, times 255, rounded, saturated to
// [0, 255]. Four channels (same order), or three (12 bytes per 4 pixels,
// source 16-aligned). 4 pixels a step.
void VxPackFloatTo8_SSE41(void* dst, const void* src, size_t count);
void VxPackFloatTo8RGB_SSE(void* dst, const void* src, size_t count);
void VxPackFloatTo8RGB_SSSE3(void* dst, const void* src, size_t count);
void VxPackFloatTo8RGB_SSE41(void* dst, const void* src, size_t count);

// Float RGB (12-byte pixels) to 10-bit words; count in 16-byte source units,
// 3 a step of 4 pixels, both 16.
void VxPackFloatRGBTo10_SSE(void* dst, const void* src, size_t count);
void VxPackFloatRGBTo10_SSE41(void* dst, const void* src, size_t count);
void VxPackFloatRGBTo10BE_SSE(void* dst, const void* src, size_t count);
void VxPackFloatRGBTo10BE_SSSE3(void* dst, const void* src, size_t count);
void VxPackFloatRGBTo10BE_SSE41(void* dst, const void* src, size_t count);

// Scalar twins: any count (in the same unit), any alignment. The 24-bit
// twin touches nothing past its count pixels.
void VxSwapRGB24_Ref(void* dst, const void* src, size_t count);
void VxSwizzle32_Ref(void* dst, const void* src, size_t count);
void VxUnpack10To8_Ref(void* dst, const void* src, size_t count, bool bigEndian, bool swap);
void VxPack16To8RGB_Ref(void* dst, const void* src, size_t count, u32 selector);
void VxPack16To8_Ref(void* dst, const void* src, size_t count, bool swap);
void VxPack16To8Dense_Ref(void* dst, const void* src, size_t count);
void VxSwapRB128_Ref(void* dst, const void* src, size_t count);
void VxPackFloatTo10_Ref(void* dst, const void* src, size_t count, bool bigEndian);
void VxPackFloatTo8_Ref(void* dst, const void* src, size_t count, bool threeChannels);
void VxPackFloatRGBTo10_Ref(void* dst, const void* src, size_t count, bool bigEndian);

// The one-value steps of the twins: the converters finish rows with them.
u32 VxFloatTo10(f32 v);
u8 VxFloatTo8(f32 v);

// Selection of the dispatched operations: pure functions of a feature set.
VxChannelConvertFn SelectUnpack10BETo8(const CVxCPUInfo& cpu);
VxChannelConvertFn SelectUnpack10BETo8Swap(const CVxCPUInfo& cpu);
VxChannelConvertFn SelectPackFloatTo8RGB(const CVxCPUInfo& cpu);
VxChannelConvertFn SelectPackFloatTo10BE(const CVxCPUInfo& cpu);
VxChannelConvertFn SelectPackFloatRGBTo10(const CVxCPUInfo& cpu);
VxChannelConvertFn SelectPackFloatRGBTo10BE(const CVxCPUInfo& cpu);
VxChannelConvertFn SelectPack16To8(const CVxCPUInfo& cpu);
VxChannelConvertFn SelectPack16To8Swap(const CVxCPUInfo& cpu);

VX_NAMESPACE_END

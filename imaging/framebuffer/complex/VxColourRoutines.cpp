// Colour conversions, the chroma limiter, channel-exchange and byte-order
// rows, and the converter kernel slots.
#include "imaging/framebuffer/complex/detail/VxColourRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/BlockKernels.h"
#include "imaging/kernels/ByteSwapSlots.h"

// Converts single colours between RGB and hue, lightness and saturation, pulls strongly coloured
// pixels back under a brightness-dependent chroma limit, and rewrites pixel rows with red and blue
// exchanged or words byte-reversed. The channel-exchange rows copy plainly when both orders match;
// otherwise the 8-bit ones give the bulk to an SSSE3 kernel where the processor has it and finish
// in a scalar loop. The converter slots are constant-initialised, each with a resolver naming that
// slot and its selector, so they hold a value before any dynamic initialiser runs.
VX_NAMESPACE_BEGIN

constinit SimdDispatchSlot<VxChannelConvertFn> SVxConverterSlots::unpack10BETo8{
    &SimdDispatchSlot<VxChannelConvertFn>::Resolver<SVxConverterSlots::unpack10BETo8, &SelectUnpack10BETo8>};
constinit SimdDispatchSlot<VxChannelConvertFn> SVxConverterSlots::unpack10BETo8Swap{
    &SimdDispatchSlot<VxChannelConvertFn>::Resolver<SVxConverterSlots::unpack10BETo8Swap, &SelectUnpack10BETo8Swap>};
constinit SimdDispatchSlot<VxChannelConvertFn> SVxConverterSlots::packFloatTo8RGB{
    &SimdDispatchSlot<VxChannelConvertFn>::Resolver<SVxConverterSlots::packFloatTo8RGB, &SelectPackFloatTo8RGB>};
constinit SimdDispatchSlot<VxChannelConvertFn> SVxConverterSlots::packFloatTo10BE{
    &SimdDispatchSlot<VxChannelConvertFn>::Resolver<SVxConverterSlots::packFloatTo10BE, &SelectPackFloatTo10BE>};
constinit SimdDispatchSlot<VxChannelConvertFn> SVxConverterSlots::packFloatRGBTo10{
    &SimdDispatchSlot<VxChannelConvertFn>::Resolver<SVxConverterSlots::packFloatRGBTo10, &SelectPackFloatRGBTo10>};
constinit SimdDispatchSlot<VxChannelConvertFn> SVxConverterSlots::packFloatRGBTo10BE{
    &SimdDispatchSlot<VxChannelConvertFn>::Resolver<SVxConverterSlots::packFloatRGBTo10BE, &SelectPackFloatRGBTo10BE>};

// Hue comes out in degrees from 0 up to 360, the other two in 0..1. For (1, 0.5, 0), hi + lo is 1
// and d is 1, giving lightness 0.5, saturation 1 and hue 0.5 * 60 = 30.
void RGBToHSL(const f32 rgb[3], f32& hue, f32& lightness, f32& saturation) {
    auto clamp01 = [](f32 v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    const f32 r = clamp01(rgb[0]), g = clamp01(rgb[1]), b = clamp01(rgb[2]);
    const f32 hi = std::max(std::max(r, g), b), lo = std::min(std::min(r, g), b);
    lightness = (hi + lo) / 2.0f;
    const f32 d = hi - lo;
    // Greys have no hue, and the divisions by d below need it clear of zero.
    if (d <= 1e-6f) {
        hue = saturation = 0.0f;
        return;
    }
    saturation = lightness <= 0.5f ? d / (hi + lo) : d / (2.0f - hi - lo);
    if (hi - r < 1e-6f)
        hue = (g - b) * 60.0f / d;
    else if (hi - g < 1e-6f)
        hue = (b - r) * 60.0f / d + 120.0f;
    else
        hue = (r - g) * 60.0f / d + 240.0f;
    if (hue >= 360.0f) hue -= 360.0f;
    // Red on top with more blue than green gives a negative angle: (1, 0, 0.5) yields -30, stored
    // as 330.
    if (hue < 0.0f) hue += 360.0f;
}

// One channel as a function of angle: it climbs from p to q over 0..60, holds q to 180, falls back
// to p at 240 and stays there.
f32 HueToChannel(f32 p, f32 q, f32 hue) {
    f32 h = std::fmod(hue, 360.0f);
    // fmod keeps the sign of its argument, so -90 has to be moved to 270 before the range tests.
    if (h < 0.0f) h += 360.0f;
    if (h < 60.0f) return p + (q - p) * h / 60.0f;
    if (h < 180.0f) return q;
    if (h < 240.0f) return p + (q - p) * (240.0f - h) / 60.0f;
    return p;
}

// Inverse of RGBToHSL. Hue 30, lightness 0.5, saturation 1 give q = 1 and p = 0; red is read at
// 150 (1), green at 30 (0.5), blue at -90 (0).
void HSLToRGB(f32 rgb[3], f32 hue, f32 lightness, f32 saturation) {
    if (saturation == 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = lightness;
        return;
    }
    const f32 q = lightness <= 0.5f ? lightness * saturation + lightness : lightness - lightness * saturation + saturation;
    const f32 p = 2.0f * lightness - q;
    rgb[0] = HueToChannel(p, q, hue + 120.0f);
    rgb[1] = HueToChannel(p, q, hue);
    rgb[2] = HueToChannel(p, q, hue - 120.0f);
}

bool LimitChroma(f32 rgba[4]) {
    const f32 r = rgba[0], g = rgba[1], b = rgba[2];
    const f32 y = 0.2989f * r + 0.5866f * g + 0.1144f * b;
    f32 i = 0.5959f * r - 0.2741f * g - 0.3218f * b;
    f32 q = 0.2113f * r - 0.5227f * g + 0.3113f * b;
    const f32 level = (660.0f * y + 53.55f) / 7.14f;
    const f32 limit = std::min(std::min(200.0f - 2.0f * level, 2.0f * level + 40.0f), 100.0f);
    const f32 chroma = 185.232f * std::sqrt(i * i + q * q);
    if (limit >= chroma) return true;
    // Without chroma there is nothing to scale (0 / 0): the pixel keeps its
    // luma, clamped below.
    const f32 s = chroma > 0.0f ? limit / chroma : 0.0f;
    i *= s;
    q *= s;
    const f32 out[3] = {y + 0.9564f * i + 0.6211f * q, y - 0.2717f * i - 0.6484f * q, y - 1.1052f * i + 1.7024f * q};
    auto clamp01 = [](f32 v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    for (int k = 0; k < 3; ++k) rgba[k] = clamp01(out[k]);
    rgba[3] = clamp01(rgba[3]);
    return false;
}

void CopyBytes(void* dst, const void* src, size_t bytes) {
    if (dst != src) VxCopyMemory(dst, src, bytes);
}

void SwapRGB24Row(void* dst, u32 dstOrder, const void* src, u32 srcOrder, size_t count) {
    if (dstOrder == srcOrder) {
        CopyBytes(dst, src, count * 3);
        return;
    }
    // An empty row must leave here: count - 1 would wrap, and the tail below always writes one
    // pixel.
    if (count == 0) return;
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    size_t i = 0;
    if (CVxCPUInfo::Get().Has(eVxSSSE3)) {
        // The kernel touches one byte past each step: keep a pixel over.
        i = (count - 1) / 30 * 30;
        // For 61 pixels the kernel takes 60, for 30 it takes none.
        if (i) VxSwapRGB24_SSSE3(d, s, i);
    }
    // Stops before the last pixel, whose four-byte access would run past the row.
    for (; i + 1 < count; ++i) {
        // Four bytes at a time; the fourth goes back unchanged and the next
        // pixel rewrites it.
        u32 w;
        std::memcpy(&w, s + 3 * i, 4);
        w = __builtin_bswap32(w);
        w = (w >> 8) | (w << 24);
        std::memcpy(d + 3 * i, &w, 4);
    }
    // Both outer bytes are read before anything is written, so the row may be converted in place.
    const u8 a = s[3 * i], c = s[3 * i + 2];
    d[3 * i + 1] = s[3 * i + 1];
    d[3 * i] = c;
    d[3 * i + 2] = a;
}

void SwapRGBA32Row(void* dst, u32 dstOrder, const void* src, u32 srcOrder, size_t count) {
    if (dstOrder == srcOrder) {
        CopyBytes(dst, src, count * 4);
        return;
    }
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    size_t i = 0;
    // The kernel loads its source aligned.
    if (CVxCPUInfo::Get().Has(eVxSSSE3) && count >= 16 && reinterpret_cast<uintptr_t>(s) % 16 == 0) {
        // Whole groups of 16 pixels: of 35, the kernel does 32 and the loop 3.
        i = count / 16 * 16;
        VxSwizzle32_SSSE3(d, s, i);
    }
    for (; i < count; ++i) {
        const u8 a = s[4 * i], c = s[4 * i + 2];
        d[4 * i + 1] = s[4 * i + 1];
        d[4 * i + 3] = s[4 * i + 3];
        d[4 * i] = c;
        d[4 * i + 2] = a;
    }
}

// Needs at least three channels; a fourth is carried over unchanged.
void SwapFloatRow(f32* dst, u32 dstOrder, const f32* src, u32 srcOrder, size_t count, u32 channels) {
    if (dstOrder == srcOrder) {
        CopyBytes(dst, src, count * channels * sizeof(f32));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const f32* p = src + i * channels;
        f32* q = dst + i * channels;
        const f32 c0 = p[0], c1 = p[1], c2 = p[2];
        q[0] = c2;
        q[1] = c1;
        q[2] = c0;
        if (channels == 4) q[3] = p[3];
    }
}

namespace {
struct SRowSwapTag {};
}  // namespace

// The count is in words, while the swapper takes bytes and the word size.
void SwapBytes16Row(void* dst, const void* src, size_t words) { VxSwapBufferBytes<SRowSwapTag>(dst, src, words * 2, 2); }
void SwapBytes32Row(void* dst, const void* src, size_t words) { VxSwapBufferBytes<SRowSwapTag>(dst, src, words * 4, 4); }

VX_NAMESPACE_END

// Scalar twins and selection of the channel-converter kernels.
#include "imaging/kernels/ChannelConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

// Gives each channel conversion a plain per-pixel form and picks the vector build that a CPU's
// feature set allows. The scalar loops go through memcpy-based loads and stores, so they accept
// any alignment and any count, zero included. The float packers share the one-value functions
// VxFloatTo10 and VxFloatTo8, which hold the clamping and rounding rules. The selectors keep no
// state: the answer depends only on the features passed in.
VX_NAMESPACE_BEGIN

namespace {

inline u32 Load32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
inline u16 Load16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
inline f32 LoadF(const u8* p) {
    f32 v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// The clamp keeps the result within 0 to 1023, so callers can shift it into a 10-bit field without
// masking. 0.5 gives 511.5, which rounds to the even 512 in the default rounding mode.
u32 VxFloatTo10(f32 v) {
    // max(v, 0) then min(., 1), as maxps/minps order them: NaN gives 0.
    const f32 c = std::isnan(v) ? 0.0f : std::min(std::max(v, 0.0f), 1.0f);
    return u32(std::nearbyint(c * 1023.0f));
}

u8 VxFloatTo8(f32 v) {
    // NaN has to leave first: std::min would pass it on, and converting NaN to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    const f32 r = std::nearbyint(std::min(v, 1.0f) * 255.0f);
    // Negative input, minus infinity included, ends here as 0, before the cast to an unsigned
    // byte.
    return r <= 0.0f ? 0 : u8(std::min(r, 255.0f));
}

void VxSwapRGB24_Ref(void* dst, const void* src, size_t count) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    for (size_t i = 0; i < count; ++i) {
        // The whole pixel is read before any byte is written, so the swap also works with dst
        // equal to src.
        const u8 a = s[3 * i], b = s[3 * i + 1], c = s[3 * i + 2];
        d[3 * i] = c;
        d[3 * i + 1] = b;
        d[3 * i + 2] = a;
    }
}

void VxSwizzle32_Ref(void* dst, const void* src, size_t count) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    for (size_t i = 0; i < count; ++i) {
        const u8 a = s[4 * i], b = s[4 * i + 1], c = s[4 * i + 2], e = s[4 * i + 3];
        d[4 * i] = c;
        d[4 * i + 1] = b;
        d[4 * i + 2] = a;
        d[4 * i + 3] = e;
    }
}

void VxUnpack10To8_Ref(void* dst, const void* src, size_t count, bool bigEndian, bool swap) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    for (size_t i = 0; i < count; ++i) {
        u32 w = Load32(s + 4 * i);
        if (bigEndian) w = __builtin_bswap32(w);
        // Each shift drops the two low bits of a 10-bit field, and the cast cuts off the fields
        // above it. Fields 1023, 512 and 4 become 255, 128 and 1.
        const u8 first = u8(w >> 24), second = u8(w >> 14), third = u8(w >> 4);
        d[4 * i] = swap ? first : third;
        d[4 * i + 1] = second;
        d[4 * i + 2] = swap ? third : first;
        d[4 * i + 3] = 255;
    }
}

void VxPack16To8RGB_Ref(void* dst, const void* src, size_t count, u32 selector) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    for (size_t i = 0; i < count; ++i) {
        // Only selector 32 reverses the three channels, reading channel 2 - c; any other value
        // keeps their order. The shift truncates, so 0x12FF becomes 0x12.
        for (int c = 0; c < 3; ++c) d[4 * i + c] = u8(Load16(s + 6 * i + 2 * (selector == 32 ? 2 - c : c)) >> 8);
        d[4 * i + 3] = 255;
    }
}

// With swap, channels 0 and 2 read from 2 - c. Channel 3 must be left out of that, as it would
// give index -1.
void VxPack16To8_Ref(void* dst, const void* src, size_t count, bool swap) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c) d[4 * i + c] = u8(Load16(s + 8 * i + 2 * (swap && c != 1 && c != 3 ? 2 - c : c)) >> 8);
}

void VxPack16To8Dense_Ref(void* dst, const void* src, size_t count) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    for (size_t i = 0; i < count; ++i) d[i] = u8(Load16(s + 2 * i) >> 8);
}

void VxSwapRB128_Ref(void* dst, const void* src, size_t count) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    for (size_t i = 0; i < count; ++i) {
        // The channels move as raw 32-bit patterns, so floats, NaN included, arrive bit for bit
        // unchanged.
        const u32 a = Load32(s + 16 * i), b = Load32(s + 16 * i + 4), c = Load32(s + 16 * i + 8), e = Load32(s + 16 * i + 12);
        Store32(d + 16 * i, c);
        Store32(d + 16 * i + 4, b);
        Store32(d + 16 * i + 8, a);
        Store32(d + 16 * i + 12, e);
    }
}

namespace {
// pixelBytes is the source stride: 16 steps over a fourth channel that is never read, 12 walks
// tightly packed RGB. Bits 1 and 0 of each word stay zero. Pixel (1, 0, 0) gives 0xFFC00000, which
// the big-endian form stores as bytes FF C0 00 00.
void PackFloatPixelsTo10(u8* d, const u8* s, size_t pixels, size_t pixelBytes, bool bigEndian) {
    for (size_t i = 0; i < pixels; ++i) {
        const u8* p = s + pixelBytes * i;
        u32 w = VxFloatTo10(LoadF(p)) << 22 | VxFloatTo10(LoadF(p + 4)) << 12 | VxFloatTo10(LoadF(p + 8)) << 2;
        if (bigEndian) w = __builtin_bswap32(w);
        Store32(d + 4 * i, w);
    }
}
}  // namespace

void VxPackFloatTo10_Ref(void* dst, const void* src, size_t count, bool bigEndian) {
    PackFloatPixelsTo10(static_cast<u8*>(dst), static_cast<const u8*>(src), count, 16, bigEndian);
}

// Multiplying before dividing keeps the whole pixels of a partial group: 4 units are 64 bytes and
// give 5 pixels, the last 4 bytes being left unread.
void VxPackFloatRGBTo10_Ref(void* dst, const void* src, size_t count, bool bigEndian) {
    // Three 16-byte units hold four pixels.
    PackFloatPixelsTo10(static_cast<u8*>(dst), static_cast<const u8*>(src), count * 4 / 3, 12, bigEndian);
}

void VxPackFloatTo8_Ref(void* dst, const void* src, size_t count, bool threeChannels) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    // n sets only the destination stride; the source always advances by 16 bytes, so the
    // three-channel form skips the fourth float.
    const size_t n = threeChannels ? 3 : 4;
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < n; ++c) d[n * i + c] = VxFloatTo8(LoadF(s + 16 * i + 4 * c));
}

VxChannelConvertFn SelectUnpack10BETo8(const CVxCPUInfo& cpu) { return cpu.Has(eVxSSSE3) ? VxUnpack10BETo8_SSSE3 : VxUnpack10BETo8_SSE; }
VxChannelConvertFn SelectUnpack10BETo8Swap(const CVxCPUInfo& cpu) {
    return cpu.Has(eVxSSSE3) ? VxUnpack10BETo8Swap_SSSE3 : VxUnpack10BETo8Swap_SSE;
}
// The richest set is tested first, because a CPU with SSE4.1 also has SSSE3 and would otherwise
// stop at the lesser build. The SSE build is the fallback and needs no test.
VxChannelConvertFn SelectPackFloatTo8RGB(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxSSE41)) return VxPackFloatTo8RGB_SSE41;
    return cpu.Has(eVxSSSE3) ? VxPackFloatTo8RGB_SSSE3 : VxPackFloatTo8RGB_SSE;
}
VxChannelConvertFn SelectPackFloatTo10BE(const CVxCPUInfo& cpu) {
    return cpu.Has(eVxSSSE3) ? VxPackFloatTo10BE_SSSE3 : VxPackFloatTo10BE_SSE;
}
VxChannelConvertFn SelectPackFloatRGBTo10(const CVxCPUInfo& cpu) {
    return cpu.Has(eVxSSE41) ? VxPackFloatRGBTo10_SSE41 : VxPackFloatRGBTo10_SSE;
}
VxChannelConvertFn SelectPackFloatRGBTo10BE(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxSSE41)) return VxPackFloatRGBTo10BE_SSE41;
    return cpu.Has(eVxSSSE3) ? VxPackFloatRGBTo10BE_SSSE3 : VxPackFloatRGBTo10BE_SSE;
}
VxChannelConvertFn SelectPack16To8(const CVxCPUInfo& cpu) { return cpu.Has(eVxAVX2) ? VxPack16To8_AVX2 : VxPack16To8_SSE; }
VxChannelConvertFn SelectPack16To8Swap(const CVxCPUInfo& cpu) { return cpu.Has(eVxAVX2) ? VxPack16To8Swap_AVX2 : VxPack16To8Swap_SSE; }

VX_NAMESPACE_END

// Pixel and row access of the complex frame buffer in every precision,
// channel order and byte order, and drawing one buffer into another.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/complex/detail/VxColourRoutines.h"
#include "imaging/framebuffer/complex/detail/VxComplexPixels.h"
#include "imaging/kernels/BlockKernels.h"
#include "imaging/kernels/ByteSwapSlots.h"

// Translates pixels and rows between their stored form and RGBA floats, and draws one buffer into
// another. ReadPixel and WritePixel take a raw row pointer and a format, and split into grey,
// packed ten-bit and whole-sample layouts. The buffer's methods find the row in m_ppRows; the row
// methods add shortcuts for little-endian float rows and use the pixel functions for the rest.
// BlitFrom clips, then chooses a byte copy, an 8-bit integer blend or a trip through two float
// rows. Pixel and row positions are not range-checked, so callers must pass ones inside the
// buffer.
VX_NAMESPACE_BEGIN

namespace vxcomplex {

namespace {

using F = SVxFrameBufferFormat;

// NaN becomes 0 because std::clamp would hand it back unchanged, and converting a NaN to an
// integer is undefined.
inline f32 Clamp01(f32 v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The bytes are copied instead of read through a u16 pointer, so p may have any alignment. Callers
// pass the format's bigEndian flag as swap, which takes the machine itself to be little-endian.
inline u16 Load16(const u8* p, bool swap) {
    u16 v;
    std::memcpy(&v, p, 2);
    return swap ? Swap16(v) : v;
}
inline u32 Load32(const u8* p, bool swap) {
    u32 v;
    std::memcpy(&v, p, 4);
    return swap ? Swap32(v) : v;
}
inline void Store16(u8* p, u16 v, bool swap) {
    if (swap) v = Swap16(v);
    std::memcpy(p, &v, 2);
}
inline void Store32(u8* p, u32 v, bool swap) {
    if (swap) v = Swap32(v);
    std::memcpy(p, &v, 4);
}

// Rounds to nearest for v in 0 to 1: 0.5 gives 511.5 + 0.5 = 512 and 1.0 gives 1023. A larger v
// would spill out of the ten-bit field, so callers clamp first.
inline u32 To10(f32 v) { return u32(v * 1023.0f + 0.5f); }
// Scales by 2^32 in double, since a float cannot hold 32 significant bits. 0.5 gives 2147483648,
// while 1.0 reaches 4294967296.5 and is capped, as converting that to u32 would be undefined.
inline u32 To32(f32 v) {
    const f64 q = f64(v) * 4294967296.0 + 0.5;
    return q >= 4294967295.0 ? 0xFFFFFFFFu : u32(q);
}
// Negative zero compares equal to 0.0f, so both zeros are stored with all bits clear.
inline u16 ToHalf(f32 v) { return v == 0.0f ? u16(0) : FloatToHalf(v); }

// Sample k of a pixel of samples of one width, as a float.
f32 ReadSample(const u8* p, u32 precision, bool swap) {
    // The packed ten-bit precisions must be dealt with before this point: the default case would
    // take their word for the bits of a float.
    switch (precision) {
        case F::kPrecision8:
            return p[0] / 255.0f;
        case F::kPrecision16Int:
            return Load16(p, swap) / 65535.0f;
        case F::kPrecision16Float:
            return VxHalfToFloatTable[Load16(p, swap)];
        case F::kPrecision32Int:
            return f32(Load32(p, swap) * (1.0 / 4294967296.0));
        default: {
            const u32 bits = Load32(p, swap);
            f32 f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
    }
}

// v already clamped where the precision asks for it.
void WriteSample(u8* p, u32 precision, bool swap, f32 v) {
    switch (precision) {
        case F::kPrecision8:
            // Truncates, so 0.5 gives 127; WriteIntensity has its own 8-bit case, which rounds to
            // 128.
            p[0] = u8(v * 255.0f);
            break;
        case F::kPrecision16Int:
            Store16(p, u16(v * 65535.0f + 0.5f), swap);
            break;
        case F::kPrecision16Float:
            Store16(p, ToHalf(v), swap);
            break;
        case F::kPrecision32Int:
            Store32(p, To32(v), swap);
            break;
        default: {
            u32 bits;
            std::memcpy(&bits, &v, 4);
            Store32(p, bits, swap);
        }
    }
}

// Relies on the order of the precision codes. The packed ten-bit codes would get 2 here although
// their samples fill no whole bytes, so ReadPixel and WritePixel branch them off first.
inline u32 SampleBytes(u32 precision) { return precision == F::kPrecision8 ? 1 : precision <= F::kPrecision16Float ? 2 : 4; }

}  // namespace

// Looks at type and precision only; channel order, byte order and stride are not tested.
bool IsValidFormat(const SVxFrameBufferFormat& format) {
    return (format.type == F::kTypeIntensity || format.type == F::kTypeRGB || format.type == F::kTypeRGBA) &&
           format.precision < F::kPrecisionCount;
}

// Samples lie three to a 32-bit word from the top bits down, with the lowest two bits unused.
// Sample 4 is in word 1 (bytes 4 to 7) at shift 22 - 10 = 12. Four-sample pixels therefore
// straddle words: pixel 1 holds samples 4 to 7, in words 1 and 2.
u32 GetStreamSample(const u8* row, u64 s, bool bigEndian) {
    const u32 word = Load32(row + (s / 3) * 4, bigEndian);
    return (word >> (22 - 10 * u32(s % 3))) & 0x3FF;
}

// Replaces one ten-bit field and keeps the rest of the word, which can belong to neighbouring
// pixels. Two threads must therefore not write pixels that share a word. Excess bits of value are
// masked off.
void SetStreamSample(u8* row, u64 s, u32 value, bool bigEndian) {
    u8* p = row + (s / 3) * 4;
    const u32 shift = 22 - 10 * u32(s % 3);
    const u32 word = (Load32(p, bigEndian) & ~(0x3FFu << shift)) | ((value & 0x3FF) << shift);
    Store32(p, word, bigEndian);
}

// Leaves rgba untouched when the precision or channel count is not one it handles. Grey is
// repeated in red, green and blue, and formats without alpha report 1.
void ReadPixel(const u8* row, u32 x, const SVxFrameBufferFormat& format, f32 rgba[4]) {
    const u32 c = format.GetChannelCount();
    const u32 p = format.precision;
    const bool swap = format.bigEndian != 0;
    if (p >= F::kPrecisionCount) return;
    if (format.type == F::kTypeIntensity) {
        f32 v;
        if (p == F::kPrecision10)
            v = GetStreamSample(row, x, swap) / 1023.0f;
        else if (p == F::kPrecision10Plus2)
            v = (Load32(row + u64(x) * 4, swap) >> 22) / 1023.0f;
        else
            v = ReadSample(row + u64(x) * SampleBytes(p), p, swap);
        rgba[0] = rgba[1] = rgba[2] = v;
        rgba[3] = 1.0f;
        return;
    }
    if (c != 3 && c != 4) return;
    f32 s[4] = {0, 0, 0, 1.0f};
    // Four ten-bit channels run on as a stream, so pixel x starts at sample 4 * x. Three channels
    // fill one word per pixel and are read by the next branch.
    if (p == F::kPrecision10 && c == 4) {
        for (u32 i = 0; i < 4; ++i) s[i] = GetStreamSample(row, u64(x) * 4 + i, swap) / 1023.0f;
    } else if (p == F::kPrecision10 || p == F::kPrecision10Plus2) {
        const u32 w = Load32(row + u64(x) * 4, swap);
        s[0] = (w >> 22) / 1023.0f;
        s[1] = ((w >> 12) & 0x3FF) / 1023.0f;
        s[2] = ((w >> 2) & 0x3FF) / 1023.0f;
        // Two bits of alpha give four levels: a stored 2 reads as 0.667.
        if (p == F::kPrecision10Plus2 && c == 4) s[3] = (w & 3) / 3.0f;
    } else {
        const u32 sb = SampleBytes(p);
        const u8* px = row + u64(x) * c * sb;
        for (u32 i = 0; i < c; ++i) s[i] = ReadSample(px + i * sb, p, swap);
    }
    const bool bgr = format.channelOrder == F::kOrderBGR;
    rgba[0] = bgr ? s[2] : s[0];
    rgba[1] = s[1];
    rgba[2] = bgr ? s[0] : s[2];
    rgba[3] = s[3];
}

void WriteIntensity(u8* row, u32 x, const SVxFrameBufferFormat& format, f32 v) {
    const u32 p = format.precision;
    const bool swap = format.bigEndian != 0;
    const bool floats = p == F::kPrecision16Float || p == F::kPrecision32Float;
    // Float formats keep values outside 0 to 1. Integer formats need the clamp, or the scaled
    // value could overflow its field.
    if (!floats) v = Clamp01(v);
    switch (p) {
        case F::kPrecision8:
            row[x] = u8(std::lround(v * 255.0f));
            break;
        case F::kPrecision10:
            SetStreamSample(row, x, To10(v), swap);
            break;
        case F::kPrecision10Plus2:
            Store32(row + u64(x) * 4, To10(v) << 22, swap);
            break;
        default:
            WriteSample(row + u64(x) * SampleBytes(p), p, swap, v);
            break;
    }
}

void WritePixel(u8* row, u32 x, const SVxFrameBufferFormat& format, const f32 rgba[4]) {
    const u32 c = format.GetChannelCount();
    const u32 p = format.precision;
    const bool swap = format.bigEndian != 0;
    if (p >= F::kPrecisionCount) return;
    if (format.type == F::kTypeIntensity) {
        const bool floats = p == F::kPrecision16Float || p == F::kPrecision32Float;
        f32 r = rgba[0], g = rgba[1], b = rgba[2];
        // Each channel is clamped before weighting, so that one over-range channel cannot brighten
        // the grey: red 3.0 counts as 1.0 and adds 0.2989.
        if (!floats) {
            r = Clamp01(r);
            g = Clamp01(g);
            b = Clamp01(b);
        }
        // The weights add up to 0.9999, so white comes to 254.97 in 8 bits; the rounding in
        // WriteIntensity brings it to 255.
        WriteIntensity(row, x, format, 0.2989f * r + 0.5866f * g + 0.1144f * b);
        return;
    }
    if (c != 3 && c != 4) return;
    const bool floats = p == F::kPrecision16Float || p == F::kPrecision32Float;
    f32 v[4];
    for (u32 i = 0; i < 4; ++i) v[i] = floats ? rgba[i] : Clamp01(rgba[i]);
    const bool bgr = format.channelOrder == F::kOrderBGR;
    const f32 s[4] = {bgr ? v[2] : v[0], v[1], bgr ? v[0] : v[2], v[3]};
    if (p == F::kPrecision10 && c == 4) {
        for (u32 i = 0; i < 4; ++i) SetStreamSample(row, u64(x) * 4 + i, To10(s[i]), swap);
    } else if (p == F::kPrecision10 || p == F::kPrecision10Plus2) {
        // The nested shifts leave sample 0 at bit 22, sample 1 at bit 12 and sample 2 at bit 2,
        // where ReadPixel looks for them.
        u32 w = ((To10(s[0]) << 10 | To10(s[1])) << 10 | To10(s[2])) << 2;
        // Alpha is cut down, not rounded: 0.9 * 3 = 2.7 is stored as 2, and only 1.0 gives 3.
        if (p == F::kPrecision10Plus2 && c == 4) w |= u32(s[3] * 3.0f) & 3;
        Store32(row + u64(x) * 4, w, swap);
    } else {
        const u32 sb = SampleBytes(p);
        u8* px = row + u64(x) * c * sb;
        for (u32 i = 0; i < c; ++i) WriteSample(px + i * sb, p, swap, s[i]);
    }
}

// Can run in place, because it walks forwards: the target of pixel x ends at sample 3 * x + 3,
// which never passes 4 * x + 4, where the next source pixel starts.
void StripAlphaRow(u8* dst, const u8* src, u32 width, const SVxFrameBufferFormat& rgba) {
    const u32 p = rgba.precision;
    const bool swap = rgba.bigEndian != 0;
    if (p == F::kPrecision10) {
        for (u32 x = 0; x < width; ++x) {
            // The three samples are fetched before the word is stored, since in place that word
            // can be one they came from.
            const u32 w = GetStreamSample(src, u64(x) * 4, swap) << 22 | GetStreamSample(src, u64(x) * 4 + 1, swap) << 12 |
                          GetStreamSample(src, u64(x) * 4 + 2, swap) << 2;
            Store32(dst + u64(x) * 4, w, swap);
        }
        return;
    }
    const u32 sb = SampleBytes(p);
    // One pixel's source and target can overlap in place, hence memmove: with 8-bit samples pixel
    // 1 goes from bytes 4 to 6 to bytes 3 to 5.
    for (u32 x = 0; x < width; ++x) std::memmove(dst + u64(x) * 3 * sb, src + u64(x) * 4 * sb, 3 * sb);
}

// The target must not overlay the source: with 8-bit samples the alpha of pixel 0 goes to byte 3,
// which in the source is the first sample of pixel 1. The value a is not clamped here and must
// already lie in 0 to 1.
void AddAlphaRow(u8* dst, const u8* src, u32 width, const SVxFrameBufferFormat& rgb, f32 a) {
    const u32 p = rgb.precision;
    const bool swap = rgb.bigEndian != 0;
    if (p == F::kPrecision10) {
        const u32 alpha = u32(a * 1023.0f);
        for (u32 x = 0; x < width; ++x) {
            const u32 w = Load32(src + u64(x) * 4, swap);
            SetStreamSample(dst, u64(x) * 4, w >> 22, swap);
            SetStreamSample(dst, u64(x) * 4 + 1, (w >> 12) & 0x3FF, swap);
            SetStreamSample(dst, u64(x) * 4 + 2, (w >> 2) & 0x3FF, swap);
            SetStreamSample(dst, u64(x) * 4 + 3, alpha, swap);
        }
        return;
    }
    const u32 sb = SampleBytes(p);
    u8 alpha[2];
    // Alpha is the same for the whole row, so its stored form, byte order included, is prepared
    // once and copied behind each pixel.
    if (p == F::kPrecision8)
        alpha[0] = u8(a * 255.0f);
    else
        Store16(alpha, p == F::kPrecision16Int ? u16(a * 65535.0f) : ToHalf(a), swap);
    for (u32 x = 0; x < width; ++x) {
        std::memcpy(dst + u64(x) * 4 * sb, src + u64(x) * 3 * sb, 3 * sb);
        std::memcpy(dst + u64(x) * 4 * sb + 3 * sb, alpha, sb);
    }
}

}  // namespace vxcomplex

namespace {
// Empty tag; being in an unnamed namespace, it gives this source its own instantiation of
// VxSwapBufferBytes.
struct SComplexSwapTag {};
}  // namespace

// The count is in words while the call takes bytes: 3 words become 6 bytes, in elements of 2.
void VxSwapBytes16InPlace(void* words, size_t count) { VxSwapBufferBytes<SComplexSwapTag>(words, words, count * 2, 2); }

void VxSwapBytes32InPlace(void* words, size_t count) { VxSwapBufferBytes<SComplexSwapTag>(words, words, count * 4, 4); }

namespace Tintora {

using F = SVxFrameBufferFormat;

void CVxComplexFrameBuffer::GetPixel(u32 x, u32 y, f32 rgba[4]) const { vxcomplex::ReadPixel(m_ppRows[y], x, m_Format, rgba); }

// Writes into the row as it stands, without the MakeUnique call of WriteRowFloat4, so a caller
// whose storage is shared must deal with that beforehand.
void CVxComplexFrameBuffer::SetPixel(u32 x, u32 y, const f32 rgba[4]) { vxcomplex::WritePixel(m_ppRows[y], x, m_Format, rgba); }

// Gives RGBA order whatever the stored format, so out needs room for 4 * count floats. The
// shortcuts read through an f32 pointer and so need little-endian data at an address divisible by
// 4.
void CVxComplexFrameBuffer::ReadRowFloat4(u32 y, u32 x, u32 count, f32* out) const {
    const u8* row = m_ppRows[y];
    // Float rows of views with odd strides go pixel by pixel.
    if (m_Format.precision == F::kPrecision32Float && !m_Format.bigEndian && reinterpret_cast<uintptr_t>(row) % 4 == 0) {
        const f32* s = reinterpret_cast<const f32*>(row);
        const u32 order = m_Format.channelOrder == F::kOrderBGR ? F::kOrderBGR : F::kOrderRGB;
        if (m_Format.type == F::kTypeRGBA) {
            // A plain copy keeps the row in cache for the caller.
            if (order == F::kOrderRGB)
                std::memcpy(out, s + u64(x) * 4, u64(count) * 16);
            else
                SwapFloatRow(out, F::kOrderRGB, s + u64(x) * 4, order, count, 4);
            return;
        }
        if (m_Format.type == F::kTypeRGB) {
            // From the last pixel back, so the output may overlay the input.
            const f32* p = s + u64(x) * 3;
            // Pixel i goes to floats 4i to 4i + 3, past the sources 0 to 3i - 1 still to be read.
            // Its own samples pass through locals because the output can cover them: at i = 1 it
            // reads floats 3 to 5 and writes 4 to 7.
            for (u32 i = count; i-- > 0;) {
                const f32 r = p[3 * i], g = p[3 * i + 1], b = p[3 * i + 2];
                out[4 * i] = r;
                out[4 * i + 1] = g;
                out[4 * i + 2] = b;
                out[4 * i + 3] = 1.0f;
            }
            if (order != F::kOrderRGB) SwapFloatRow(out, F::kOrderRGB, out, order, count, 4);
            return;
        }
        if (m_Format.type == F::kTypeIntensity) {
            // Runs forwards, unlike the three-channel case, so out must not overlay the row: the
            // first pixel alone would cover the next three samples.
            for (u32 i = 0; i < count; ++i) {
                const f32 v = s[x + i];
                out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = v;
                out[4 * i + 3] = 1.0f;
            }
            return;
        }
    }
    for (u32 i = 0; i < count; ++i) vxcomplex::ReadPixel(row, x + i, m_Format, out + 4 * u64(i));
}

void CVxComplexFrameBuffer::WriteRowFloat4(u32 y, u32 x, u32 count, const f32* in, bool alreadyUnique) {
    // A caller writing many rows can call MakeUnique once and pass true, as BlitFrom does. The row
    // pointer is looked up after this call, so it comes from the table as MakeUnique leaves it.
    if (!alreadyUnique) MakeUnique();
    u8* row = m_ppRows[y];
    const u32 order = m_Format.channelOrder == F::kOrderBGR ? F::kOrderBGR : F::kOrderRGB;
    if (m_Format.precision == F::kPrecision32Float && !m_Format.bigEndian && reinterpret_cast<uintptr_t>(row) % 4 == 0) {
        f32* d = reinterpret_cast<f32*>(row);
        if (m_Format.type == F::kTypeRGBA) {
            SwapFloatRow(d + u64(x) * 4, order, in, F::kOrderRGB, count, 4);
            return;
        }
        if (m_Format.type == F::kTypeRGB) {
            f32* p = d + u64(x) * 3;
            for (u32 i = 0; i < count; ++i) {
                p[3 * i] = in[4 * i];
                p[3 * i + 1] = in[4 * i + 1];
                p[3 * i + 2] = in[4 * i + 2];
            }
            // Alpha is already gone here, so the in-place swap runs over three channels.
            if (order != F::kOrderRGB) SwapFloatRow(p, order, p, F::kOrderRGB, count, 3);
            return;
        }
    }
    // Grey rows take red, the inverse of the reader's replication, so a
    // read row written back is unchanged.
    if (m_Format.type == F::kTypeIntensity) {
        for (u32 i = 0; i < count; ++i) vxcomplex::WriteIntensity(row, x + i, m_Format, in[4 * u64(i)]);
        return;
    }
    for (u32 i = 0; i < count; ++i) {
        const f32 v[4] = {in[4 * i], in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]};
        vxcomplex::WritePixel(row, x + i, m_Format, v);
    }
}

// Fills out only for grey rows that are 8-bit, or little-endian half or 32-bit float. For other
// formats out keeps its old contents, so the caller must check the format first.
void CVxComplexFrameBuffer::ReadIntensityRowFloat(u32 y, u32 x, u32 count, f32* out) const {
    if (m_Format.type != F::kTypeIntensity) return;
    const u8* row = m_ppRows[y];
    if (m_Format.precision == F::kPrecision32Float && !m_Format.bigEndian) {
        std::memcpy(out, row + u64(x) * 4, u64(count) * 4);
    } else if (m_Format.precision == F::kPrecision8) {
        for (u32 i = 0; i < count; ++i) out[i] = row[x + i] * (1.0f / 255.0f);
    } else if (m_Format.precision == F::kPrecision16Float && !m_Format.bigEndian) {
        for (u32 i = 0; i < count; ++i) {
            u16 h;
            std::memcpy(&h, row + (u64(x) + i) * 2, 2);
            out[i] = VxHalfToFloatTable[h];
        }
    }
}

// Draws source with its top left corner at point, limited to this buffer and clipRect. Nothing is
// drawn when extra is not null or no overlap is left.
void CVxComplexFrameBuffer::BlitFrom(const CVxComplexFrameBuffer& source, SVxPoint point, const CVxRect* clipRect, f32 opacity,
                                     const void* extra) {
    CVxRect clip(0, 0, i32(m_uWidth), i32(m_uHeight));
    if (clipRect && !clip.Intersect(*clipRect)) return;
    if (clip.IsEmpty() || extra || !m_ppRows || !source.m_ppRows) return;
    // What sticks out to the left or above is skipped in the source. At point.x = -3 a source 10
    // wide starts at sx = 3, x0 = 0 and ends at x1 = 7, so 7 pixels are drawn. 64-bit sums keep
    // point plus size from overflowing.
    i64 x0 = point.x, y0 = point.y, sx = 0, sy = 0;
    if (x0 < clip.left) {
        sx = clip.left - x0;
        x0 = clip.left;
    }
    if (y0 < clip.top) {
        sy = clip.top - y0;
        y0 = clip.top;
    }
    const i64 x1 = std::min<i64>(clip.right, i64(point.x) + source.m_uWidth);
    const i64 y1 = std::min<i64>(clip.bottom, i64(point.y) + source.m_uHeight);
    if (x0 >= x1 || y0 >= y1) return;
    // Out-of-range opacities would push 8-bit blends past their bytes.
    opacity = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
    const u32 n = u32(x1 - x0);
    // Comes after the clipping, so a blit that misses the buffer does not reach it, and before any
    // row pointer is used for writing.
    MakeUnique();
    const u32 bpp = m_Format.BytesPerPixel();
    // With bpp at 0 a pixel has no byte offset, so such formats must take a later path even at
    // full opacity.
    if (opacity == 1.0f && bpp && m_Format.IsCompatible(source.m_Format)) {
        for (i64 y = y0; y < y1; ++y) VxCopyMemory(m_ppRows[y] + x0 * bpp, source.m_ppRows[sy + y - y0] + sx * bpp, u64(n) * bpp);
        return;
    }
    const u32 dc = m_Format.GetChannelCount(), sc = source.m_Format.GetChannelCount();
    if (m_Format.precision == F::kPrecision8 && source.m_Format.precision == F::kPrecision8 && dc >= 3 && sc >= 3) {
        // Opacity in 256ths: 0.5 becomes 128, and 1.0 becomes 256, which reproduces the source
        // exactly. At 128, a target of 100 and a source of 200 give 100 + (100 * 128 >> 8) = 150.
        const i32 a = i32(u16(opacity * 256.0f));
        // Opacities below 2/256 leave the target as it is.
        if (a <= 1) return;
        for (i64 y = y0; y < y1; ++y) {
            u8* d = m_ppRows[y] + x0 * dc;
            const u8* s = source.m_ppRows[sy + y - y0] + sx * sc;
            for (u32 i = 0; i < n; ++i, d += dc, s += sc) {
                for (u32 k = 0; k < 3; ++k) d[k] = u8(d[k] + (((s[k] - d[k]) * a) >> 8));
                // A source without alpha counts as opaque: at a = 128 a target alpha of 55 moves
                // to 55 + (200 * 128 >> 8) = 155.
                if (dc == 4 && sc == 4)
                    d[3] = u8(d[3] + (((s[3] - d[3]) * a) >> 8));
                else if (dc == 4)
                    d[3] = u8(d[3] + (((255 - d[3]) * a) >> 8));
            }
        }
        return;
    }
    // The general path holds one row of each buffer as RGBA floats. If memory runs out, the call
    // ends with the target's pixels unchanged.
    std::vector<f32> dst, src;
    try {
        dst.resize(u64(n) * 4);
        src.resize(u64(n) * 4);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (i64 y = y0; y < y1; ++y) {
        ReadRowFloat4(u32(y), u32(x0), n, dst.data());
        source.ReadRowFloat4(u32(sy + y - y0), u32(sx), n, src.data());
        if (opacity == 1.0f)
            std::copy(src.begin(), src.end(), dst.begin());
        else if (opacity != 0.0f)
            VxLerpRowFloat(dst.data(), src.data(), dst.size(), opacity);
        // MakeUnique has already run, hence true. A grey target takes the red of the blended row,
        // not a weighted sum.
        WriteRowFloat4(u32(y), u32(x0), n, dst.data(), true);
    }
}

}  // namespace Tintora

VX_NAMESPACE_END

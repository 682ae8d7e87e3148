// Scalar twins of the resize row kernels, their parameter blocks and their
// selection.
#include "imaging/kernels/Resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

// Computes resized rows one sample at a time in plain C++, fills the parameter blocks of the
// vector resample kernels, and picks a kernel for a format and processor. Integer resampling steps
// unsigned positions with 12 fraction bits; the float path converts them to pixels and accumulates
// in f32. A chosen resample kernel leads to its block layout through ResampleLayoutOf, and
// VxResampleParams writes the block in that layout, so the selection and the layout mapping have
// to change together. No state is kept between calls.
VX_NAMESPACE_BEGIN

u32 VxResizeUnitBytes(u32 format) {
    // Indexed by EVxResizeFormat, so the order must follow the enum. The row functions divide by
    // this size and therefore need a known format; others give 0.
    static const u32 kBytes[6] = {1, 2, 4, 8, 4, 16};
    return format < 6 ? kBytes[format] : 0;
}

namespace {

void Put32(u8* block, u32 index, u32 v) { std::memcpy(block + 4 * index, &v, 4); }
void PutF(u8* block, u32 index, f32 v) { std::memcpy(block + 4 * index, &v, 4); }
// Lane k holds position kEightOrder[k]: even positions fill the low four lanes, odd ones the high
// four, so lane 4 holds p(1).
constexpr u32 kEightOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};

// Float positions in pixels, formed as the kernels advance them.
void FloatPositions(u32 start, u32 step, u32 limit, f32& s, f32& st, f32& l) {
    // A 32-bit integer times 2^-12 is exact in f64, so each value is rounded only once, on the way
    // to f32. A step of 6144 becomes 1.5 pixels.
    s = f32(f64(std::min(start, limit)) * (1.0 / 4096.0));
    st = f32(f64(step) * (1.0 / 4096.0));
    l = f32(f64(limit) * (1.0 / 4096.0));
}

}  // namespace

// block must have room for 128 bytes whatever the layout, because all of it is cleared first.
// Unused words stay zero, and an unknown layout leaves the whole block zero.
void VxResampleParams(u32 layout, u32 start, u32 step, u32 limit, u8* block) {
    std::memset(block, 0, 128);
    const u32 p0 = std::min(start, limit);
    switch (layout) {
        case eVxResampleNearest:
        case eVxResampleNearestSigned: {
            // Adding 2^31 makes a signed compare order values as an unsigned one would: 0 becomes
            // the most negative number. Here only the limit is offset; the positions below are
            // stored plain.
            const u32 l = layout == eVxResampleNearestSigned ? limit + 0x80000000u : limit;
            for (u32 k = 0; k < 4; ++k) {
                Put32(block, k, step * 8);
                Put32(block, 4 + k, l);
            }
            for (u32 k = 0; k < 8; ++k) Put32(block, 8 + k, p0 + k * step);
            break;
        }
        case eVxResampleLinear4:
        case eVxResampleLinear4Signed: {
            const u32 o = layout == eVxResampleLinear4Signed ? 0x80000000u : 0;
            for (u32 k = 0; k < 4; ++k) {
                const u32 p = p0 + k * step;
                Put32(block, k, step * 4);
                Put32(block, 4 + k, limit + o);
                Put32(block, 8 + k, p + o);
                // The raw and the clamped position are both stored: with start 0, step 6144 and
                // limit 10000, lane 2 gets 12288 and 10000. The minimum is taken before the
                // offset, since this unsigned compare would misorder values already shifted by
                // 2^31.
                Put32(block, 12 + k, std::min(p, limit) + o);
            }
            break;
        }
        case eVxResampleLinear8:
        case eVxResampleLinear8Natural:
            for (u32 k = 0; k < 8; ++k) {
                // Only the lane order differs between the two layouts. With start 0 and step 4096,
                // the first holds 0, 8192, 16384, 24576, 4096 and so on; the natural one holds 0,
                // 4096, 8192 and so on.
                const u32 p = p0 + (layout == eVxResampleLinear8 ? kEightOrder[k] : k) * step;
                Put32(block, k, step * 8);
                Put32(block, 8 + k, limit);
                Put32(block, 16 + k, p);
                Put32(block, 24 + k, std::min(p, limit));
            }
            break;
        case eVxResampleFloat4:
        case eVxResampleFloat8: {
            const u32 lanes = layout == eVxResampleFloat4 ? 4 : 8;
            f32 s, st, l, p[8];
            FloatPositions(start, step, limit, s, st, l);
            p[0] = s;
            // Repeated addition rounds at each step, so s + k * st could differ in the last bit.
            // VxResampleLinearF32_Ref builds its positions the same way, and the two must stay
            // alike.
            for (u32 k = 1; k < 8; ++k) p[k] = p[k - 1] + st;
            for (u32 k = 0; k < lanes; ++k) {
                const u32 j = lanes == 4 ? k : kEightOrder[k];
                // Each of the four fields is lanes words long, so the 4-lane layout fills 64 bytes
                // and the 8-lane one all 128. The step covers a whole group of lanes.
                PutF(block, k, st * f32(lanes));
                PutF(block, lanes + k, l);
                PutF(block, 2 * lanes + k, p[j]);
                PutF(block, 3 * lanes + k, std::min(p[j], l));
            }
            break;
        }
        default:
            break;
    }
}

void VxResampleNearest_Ref(void* out, const void* in, u32 count, u32 unit, u32 start, u32 step, u32 limit) {
    u8* d = static_cast<u8*>(out);
    const u8* s = static_cast<const u8*>(in);
    const u64 n = u64(count) * 16 / unit;
    u32 p = std::min(start, limit);
    // The clamp applies to a copy, while p itself runs on and wraps at 2^32. The shift floors to a
    // pixel index: position 10000 reads pixel 2.
    for (u64 j = 0; j < n; ++j, p += step) std::memcpy(d + j * unit, s + u64(std::min(p, limit) >> 12) * unit, unit);
}

void VxResampleLinear_Ref(void* out, const void* in, u32 count, u32 format, u32 start, u32 step, u32 limit) {
    const u32 unit = VxResizeUnitBytes(format);
    const bool wide = format == eVxResize16 || format == eVxResize16x4;
    const u32 channels = format == eVxResize8x4 || format == eVxResize16x4 ? 4 : 1;
    const u64 n = u64(count) * 16 / unit;
    u32 p = std::min(start, limit);
    for (u64 j = 0; j < n; ++j, p += step) {
        // Moves from pixel centres to the left tap by half a pixel (2048). Raising to 2048 first
        // keeps the subtraction from wrapping below zero, so position 1000 gives q = 0.
        const u32 q = std::max(std::min(p, limit), 2048u) - 2048;
        const u64 i = q >> 12;
        // The weight runs from 1 to 4096, so b always counts a little and can take over fully.
        // Position 8191 gives q = 6143, i = 1, w = 2048; samples 100 and 200 then mix to 150.
        const u32 w = (q & 4095) + 1;
        for (u32 c = 0; c < channels; ++c) {
            if (wide) {
                u16 a, b;
                std::memcpy(&a, static_cast<const u8*>(in) + i * unit + 2 * c, 2);
                // Pixel i + 1 is read even when the position sits at the limit, so the row must
                // extend that far. A limit of 10000 gives i = 1 and reads pixels 1 and 2.
                std::memcpy(&b, static_cast<const u8*>(in) + (i + 1) * unit + 2 * c, 2);
                const u16 r = u16((u32(a) * (4096 - w) + u32(b) * w) >> 12);
                std::memcpy(static_cast<u8*>(out) + j * unit + 2 * c, &r, 2);
            } else {
                const u8 a = static_cast<const u8*>(in)[i * unit + c], b = static_cast<const u8*>(in)[(i + 1) * unit + c];
                static_cast<u8*>(out)[j * unit + c] = u8((u32(a) * (4096 - w) + u32(b) * w) >> 12);
            }
        }
    }
}

void VxResampleLinearF32_Ref(void* out, const void* in, u32 count, u32 lanes, bool fused, u32 start, u32 step, u32 limit) {
    f32 s, st, l, p[8];
    FloatPositions(start, step, limit, s, st, l);
    p[0] = s;
    for (u32 k = 1; k < lanes; ++k) p[k] = p[k - 1] + st;
    const f32 advance = st * f32(lanes);
    const f32* src = static_cast<const f32*>(in);
    f32* d = static_cast<f32*>(out);
    const u64 n = u64(count);  // one 16-byte pixel per unit
    for (u64 j = 0; j < n; ++j) {
        // Each lane keeps its own running position, as a vector register would: with 4 lanes,
        // pixel 5 uses p[1] after one advance. One shared position would gather rounding errors
        // differently.
        f32& pos = p[j % lanes];
        const f32 x = std::max(std::min(pos, l), 0.5f) - 0.5f;
        const u64 i = u64(x);
        const f32 f = x - f32(i);
        for (u32 c = 0; c < 4; ++c) {
            const f32 a = src[4 * i + c], b = src[4 * i + 4 + c];
            // The fused form rounds b * f and the sum once, the other form rounds them separately,
            // so results may differ in the last bits. fused must match the kernel being compared.
            d[4 * j + c] = fused ? std::fma(b, f, a * (1.0f - f)) : a * (1.0f - f) + b * f;
        }
        // Positions move only after a full group, by st * lanes at once.
        if (j % lanes == lanes - 1)
            for (u32 k = 0; k < lanes; ++k) p[k] += advance;
    }
}

namespace {

// Halves round up: 1 and 2 give 2.
u32 Avg(u32 x, u32 y) { return (x + y + 1) >> 1; }
u32 Dec(u32 x) { return x ? x - 1 : 0; }
// Weights c by 3/4 and n by 1/4. Lowering n by one offsets the double rounding up, so for n above
// 0 the result is (3c + n + 2) >> 2: c = 100 and n = 50 go 49, 75, 88. Equal inputs come back
// unchanged.
u32 Enlarge(u32 c, u32 n) { return Avg(Avg(Dec(n), c), c); }

template <class T>
T Get(const void* p, u64 i) {
    T v;
    // i counts elements of T, not bytes; memcpy lets the row have any alignment.
    std::memcpy(&v, static_cast<const u8*>(p) + i * sizeof(T), sizeof(T));
    return v;
}
template <class T>
void Set(void* p, u64 i, T v) {
    std::memcpy(static_cast<u8*>(p) + i * sizeof(T), &v, sizeof(T));
}

}  // namespace

void VxBlendRows_Ref(void* out, const void* in, u32 count, u32 sampleBytes, u32 w, u32 form) {
    // in is an array of two row pointers, not pixel data. Both samples at i are read before out is
    // written, which lets out be either row.
    const void* const* rows = static_cast<const void* const*>(in);
    const u64 n = u64(count) * 16 / sampleBytes;
    for (u64 i = 0; i < n; ++i) {
        if (sampleBytes == 4) {
            const f32 a = Get<f32>(rows[0], i), b = Get<f32>(rows[1], i);
            f32 r;
            if (w == 32767) {
                r = (a + b) * 0.5f;
            } else if (form == 2) {
                r = (a + b * 3.0f) * 0.25f;
            } else {
                // 49151 gets an exact 0.75, because the scale would give about 0.749996.
                const f32 f = w == 49151 ? 0.75f : f32(w) * 1.5259022e-5f;
                r = form == 1 ? std::fma(b, f, a * (1.0f - f)) : a * (1.0f - f) + b * f;
            }
            Set<f32>(out, i, r);
            continue;
        }
        const u32 a = sampleBytes == 1 ? Get<u8>(rows[0], i) : Get<u16>(rows[0], i);
        const u32 b = sampleBytes == 1 ? Get<u8>(rows[1], i) : Get<u16>(rows[1], i);
        u32 r;
        if (w == 32767) {
            r = Avg(a, b);
        } else if (w == 49151) {
            // One part a to three parts b, the same rounding as Enlarge: a = 40 and b = 80 go 39,
            // 60, 70.
            r = Avg(Avg(Dec(a), b), b);
        } else if (sampleBytes == 1) {
            const u32 w8 = w >> 8;
            // The two weights add up to 255, and adding 255 before the shift keeps equal inputs
            // unchanged: 100 and 100 give 25755 >> 8 = 100. Only the high byte of w counts here.
            r = (a * (255 - w8) + b * w8 + 255) >> 8;
        } else {
            // The 16-bit form of the same rule, with weights adding up to 65535. The sum peaks at
            // 65535 * 65536, so r fits in 16 bits.
            r = u32((u64(a) * (65535 - w) + u64(b) * w + 65535) >> 16);
        }
        if (sampleBytes == 1)
            Set<u8>(out, i, u8(r));
        else
            Set<u16>(out, i, u16(r));
    }
}

namespace {

// Samples per pixel unit and sample bytes of a format.
void Shape(u32 format, u32& channels, u32& sample) {
    channels = format == eVxResize8x4 || format == eVxResize16x4 || format == eVxResizeF32x4 ? 4 : 1;
    sample = VxResizeUnitBytes(format) / channels;
}

// Any size other than 1 is read as 16 bits, so callers must handle float samples before coming
// here.
u32 GetSample(const void* p, u64 i, u32 sample) { return sample == 1 ? Get<u8>(p, i) : Get<u16>(p, i); }
void SetSample(void* p, u64 i, u32 sample, u32 v) {
    if (sample == 1)
        Set<u8>(p, i, u8(v));
    else
        Set<u16>(p, i, u16(v));
}

}  // namespace

void VxHalveWidth_Ref(void* out, const void* in, u32 count, u32 format) {
    u32 ch, sample;
    Shape(format, ch, sample);
    const bool isFloat = format == eVxResizeF32 || format == eVxResizeF32x4;
    const u64 pixels = u64(count) * 16 / (ch * sample) / 2;
    for (u64 k = 0; k < pixels; ++k)
        for (u32 c = 0; c < ch; ++c) {
            // Output index o never passes a, and pixels go forward, so a row can be halved in
            // place: a write lands only on samples already read.
            const u64 a = 2 * k * ch + c, b = a + ch, o = k * ch + c;
            if (isFloat)
                Set<f32>(out, o, (Get<f32>(in, a) + Get<f32>(in, b)) * 0.5f);
            else
                SetSample(out, o, sample, Avg(GetSample(in, a, sample), GetSample(in, b, sample)));
        }
}

void VxDoubleWidth_Ref(void* out, const void* in, u32 count, u32 format, u32 last) {
    u32 ch, sample;
    Shape(format, ch, sample);
    const bool isFloat = format == eVxResizeF32 || format == eVxResizeF32x4;
    const u64 pixels = u64(count) * 16 / (ch * sample);
    for (u64 i = 0; i < pixels; ++i)
        for (u32 c = 0; c < ch; ++c) {
            // At the row ends the missing neighbour is replaced by the pixel itself. Output 2i
            // leans to the left neighbour and 2i + 1 to the right one; since writes run ahead of
            // reads, out must not overlap in.
            const u64 l = (i ? i - 1 : 0) * ch + c, m = i * ch + c, r = (i + 1 < pixels ? i + 1 : i) * ch + c;
            const u64 o0 = 2 * i * ch + c, o1 = o0 + ch;
            if (isFloat) {
                const f32 x = Get<f32>(in, m);
                Set<f32>(out, o0, (x * 3.0f + Get<f32>(in, l)) * 0.25f);
                Set<f32>(out, o1, (x * 3.0f + Get<f32>(in, r)) * 0.25f);
            } else {
                const u32 x = GetSample(in, m, sample);
                SetSample(out, o0, sample, Enlarge(x, GetSample(in, l, sample)));
                SetSample(out, o1, sample, Enlarge(x, GetSample(in, r, sample)));
            }
        }
    // Input past last is not valid, yet the loop blended it into the right half of pixel last.
    // That output is replaced by a plain copy: last = 2 rewrites output pixel 5. When last is
    // beyond the row, nothing is patched.
    if (u64(last) < pixels) {
        const u32 unit = ch * sample;
        std::memcpy(static_cast<u8*>(out) + (2 * u64(last) + 1) * unit, static_cast<const u8*>(in) + u64(last) * unit, unit);
    }
}

// ---------------------------------------------------------------- selection

PFVxOpKernel SelectResampleNearest(u32 format, const CVxCPUInfo& cpu) {
    // Planar float: one 4-byte unit per position, as the interleaved 8-bit builds copy.
    if (format == eVxResizeF32) format = eVxResize8x4;
    const bool avx2 = cpu.Has(eVxAVX2), sse41 = cpu.Has(eVxSSE41);
    switch (format) {
        case eVxResize8:
            return avx2 ? VxResampleNearest8_AVX2 : sse41 ? VxResampleNearest8_SSE41 : VxResampleNearest8_SSE2;
        case eVxResize16:
            return avx2 ? VxResampleNearest16_AVX2 : sse41 ? VxResampleNearest16_SSE41 : VxResampleNearest16_SSE2;
        case eVxResize8x4:
            // Only the 4-byte unit has an AVX-512 build, and planar float reaches it too through
            // the format change above.
            if (cpu.Has(eVxAVX512F)) return VxResampleNearest8x4_AVX512;
            return avx2 ? VxResampleNearest8x4_AVX2 : sse41 ? VxResampleNearest8x4_SSE41 : VxResampleNearest8x4_SSE2;
        case eVxResize16x4:
            return avx2 ? VxResampleNearest16x4_AVX2 : sse41 ? VxResampleNearest16x4_SSE41 : VxResampleNearest16x4_SSE2;
        case eVxResizeF32x4:
            return avx2 ? VxResampleNearestF32x4_AVX2 : sse41 ? VxResampleNearestF32x4_SSE41 : VxResampleNearestF32x4_SSE2;
        default:
            return nullptr;
    }
}

PFVxOpKernel SelectResampleLinear(u32 format, bool overRead, const CVxCPUInfo& cpu) {
    const bool avx2 = cpu.Has(eVxAVX2), sse41 = cpu.Has(eVxSSE41);
    switch (format) {
        case eVxResize8:
            // The AVX2 build gathers 32 bits at each pair: two bytes past it.
            return avx2 && overRead ? VxResampleLinear8_AVX2 : sse41 ? VxResampleLinear8_SSE41 : VxResampleLinear8_SSE2;
        case eVxResize16:
            return avx2 ? VxResampleLinear16_AVX2 : sse41 ? VxResampleLinear16_SSE41 : VxResampleLinear16_SSE2;
        case eVxResize8x4:
            return avx2 ? VxResampleLinear8x4_AVX2 : sse41 ? VxResampleLinear8x4_SSE41 : VxResampleLinear8x4_SSE2;
        case eVxResize16x4:
            return avx2 ? VxResampleLinear16x4_AVX2 : sse41 ? VxResampleLinear16x4_SSE41 : VxResampleLinear16x4_SSE2;
        case eVxResizeF32x4:
            // This build needs both AVX2 and FMA. A processor with AVX2 alone gets a four-lane
            // build, whose block layout differs.
            if (avx2 && cpu.Has(eVxFMA)) return VxResampleLinearF32x4_AVX2;
            return sse41 ? VxResampleLinearF32x4_SSE41 : VxResampleLinearF32x4_SSE2;
        default:
            return nullptr;  // planar float
    }
}

// Both kernels read the natural-order layout, so one block fits either; every other kernel gives
// null.
PFVxOpKernel ResampleTwoRowsOf(PFVxOpKernel k) { return k == VxResampleLinear8x4_AVX2 ? VxResampleLinear8x4Rows2_AVX2 : nullptr; }

u32 ResampleLayoutOf(PFVxOpKernel k, bool linear) {
    // The layout follows from the kernel's identity, so an integer or nearest SSE2 kernel absent
    // from this list would get a limit without the 2^31 offset. The linear float SSE2 build is
    // left out because float layouts have no offset.
    const bool sse2 = k == VxResampleNearest8_SSE2 || k == VxResampleNearest16_SSE2 || k == VxResampleNearest8x4_SSE2 ||
                      k == VxResampleNearest16x4_SSE2 || k == VxResampleNearestF32x4_SSE2 || k == VxResampleLinear8_SSE2 ||
                      k == VxResampleLinear16_SSE2 || k == VxResampleLinear8x4_SSE2 || k == VxResampleLinear16x4_SSE2;
    if (!linear) return sse2 ? eVxResampleNearestSigned : eVxResampleNearest;
    if (k == VxResampleLinearF32x4_AVX2) return eVxResampleFloat8;
    if (k == VxResampleLinearF32x4_SSE2 || k == VxResampleLinearF32x4_SSE41) return eVxResampleFloat4;
    // Tested ahead of the other eight-lane kernels, which expect the even-then-odd order.
    if (k == VxResampleLinear8x4_AVX2 || k == VxResampleLinear8x4Rows2_AVX2) return eVxResampleLinear8Natural;
    const bool eight = k == VxResampleLinear8_AVX2 || k == VxResampleLinear16_AVX2 || k == VxResampleLinear16x4_AVX2;
    return eight ? eVxResampleLinear8 : sse2 ? eVxResampleLinear4Signed : eVxResampleLinear4;
}

PFVxOpKernel SelectBlendRows(u32 sampleBytes, u32 w, const CVxCPUInfo& cpu) {
    const bool bw = cpu.Has(eVxAVX512BW), avx2 = cpu.Has(eVxAVX2);
    if (sampleBytes == 4) {
        if (w == 32767)
            return cpu.Has(eVxAVX512F) ? VxBlendRowsHalfF32_AVX512 : cpu.Has(eVxAVX) ? VxBlendRowsHalfF32_AVX : VxBlendRowsHalfF32_SSE2;
        if (cpu.Has(eVxAVX512F)) return VxBlendRowsF32_AVX512;
        // FMA is tested before AVX so that the fused form wins where both exist.
        if (cpu.Has(eVxFMA)) return VxBlendRowsF32_FMA;
        if (cpu.Has(eVxAVX)) return VxBlendRowsF32_AVX;
        // Only SSE2 has its own three-quarter float build, matched by form 2 of VxBlendRows_Ref;
        // the wider builds take 49151 through their general blend.
        return w == 49151 ? VxBlendRowsThreeQuarterF32_SSE2 : VxBlendRowsF32_SSE2;
    }
    const bool b8 = sampleBytes == 1;
    if (w == 32767) {
        if (bw) return b8 ? VxBlendRowsHalf8_AVX512BW : VxBlendRowsHalf16_AVX512BW;
        if (avx2) return b8 ? VxBlendRowsHalf8_AVX2 : VxBlendRowsHalf16_AVX2;
        return b8 ? VxBlendRowsHalf8_SSE2 : VxBlendRowsHalf16_SSE2;
    }
    if (w == 49151) {
        if (bw) return b8 ? VxBlendRowsThreeQuarter8_AVX512BW : VxBlendRowsThreeQuarter16_AVX512BW;
        if (avx2) return b8 ? VxBlendRowsThreeQuarter8_AVX2 : VxBlendRowsThreeQuarter16_AVX2;
        return b8 ? VxBlendRowsThreeQuarter8_SSE2 : VxBlendRowsThreeQuarter16_SSE2;
    }
    if (bw) return b8 ? VxBlendRows8_AVX512BW : VxBlendRows16_AVX512BW;
    if (avx2) return b8 ? VxBlendRows8_AVX2 : VxBlendRows16_AVX2;
    // SSE4.1 adds only a 16-bit general blend, so 8-bit rows go on to SSE2.
    if (!b8 && cpu.Has(eVxSSE41)) return VxBlendRows16_SSE41;
    return b8 ? VxBlendRows8_SSE2 : VxBlendRows16_SSE2;
}

PFVxOpKernel SelectHalveWidth(u32 format, const CVxCPUInfo& cpu) {
    // 256-bit integer arithmetic needs AVX2, while 256-bit float arithmetic needs only AVX, hence
    // two separate tests.
    const bool avx2 = cpu.Has(eVxAVX2), avx = cpu.Has(eVxAVX);
    switch (format) {
        case eVxResize8:
            return avx2 ? VxHalveWidth8_AVX2 : VxHalveWidth8_SSE2;
        case eVxResize16:
            return avx2 ? VxHalveWidth16_AVX2 : VxHalveWidth16_SSE2;
        case eVxResize8x4:
            return avx2 ? VxHalveWidth8x4_AVX2 : VxHalveWidth8x4_SSE2;
        case eVxResize16x4:
            return avx2 ? VxHalveWidth16x4_AVX2 : VxHalveWidth16x4_SSE2;
        case eVxResizeF32:
            return avx ? VxHalveWidthF32_AVX : VxHalveWidthF32_SSE2;
        case eVxResizeF32x4:
            return avx ? VxHalveWidthF32x4_AVX : VxHalveWidthF32x4_SSE2;
        default:
            return nullptr;
    }
}

PFVxOpKernel SelectDoubleWidth(u32 format, const CVxCPUInfo& cpu) {
    // The same split as in SelectHalveWidth, with SSE2 as the fallback for each known format.
    const bool avx2 = cpu.Has(eVxAVX2), avx = cpu.Has(eVxAVX);
    switch (format) {
        case eVxResize8:
            return avx2 ? VxDoubleWidth8_AVX2 : VxDoubleWidth8_SSE2;
        case eVxResize16:
            return avx2 ? VxDoubleWidth16_AVX2 : VxDoubleWidth16_SSE2;
        case eVxResize8x4:
            return avx2 ? VxDoubleWidth8x4_AVX2 : VxDoubleWidth8x4_SSE2;
        case eVxResize16x4:
            return avx2 ? VxDoubleWidth16x4_AVX2 : VxDoubleWidth16x4_SSE2;
        case eVxResizeF32:
            return avx ? VxDoubleWidthF32_AVX : VxDoubleWidthF32_SSE2;
        case eVxResizeF32x4:
            return avx ? VxDoubleWidthF32x4_AVX : VxDoubleWidthF32x4_SSE2;
        default:
            return nullptr;
    }
}

VX_NAMESPACE_END

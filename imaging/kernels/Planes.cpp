// Scalar twins of the plane kernels and their selection.
#include "imaging/kernels/Planes.h"

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

// Moves samples between interleaved four-sample pixels and separate planes, copies a row to two
// places, and reduces 2 x 2 sample quads to three planes. The scalar functions take the sample
// size b in bytes and work one sample at a time, while the selectors return a vector build for a
// sample size and feature set. Where several rows are involved, out or in points to an array of
// row pointers instead of samples.
VX_NAMESPACE_BEGIN

void VxSplitPlanes_Ref(void* out, const void* in, u32 count, u32 b, u32 planes) {
    u8* const* d = static_cast<u8* const*>(out);
    const u8* s = static_cast<const u8*>(in);
    // Any plane number but 2 or 3 means 4, the rule SelectSplitPlanes applies too, so d must then
    // hold four pointers.
    if (planes != 2 && planes != 3) planes = 4;
    // Example: count = 3 with b = 2 gives 48 / 8 = 6 pixels, so each plane receives 12 bytes.
    for (u64 j = 0; j < u64(count) * 16 / (4 * b); ++j)
        for (u32 c = 0; c < planes; ++c) std::memcpy(d[c] + j * b, s + (4 * j + c) * b, b);
}

void VxInterleavePlanes_Ref(void* out, const void* in, u32 count, u32 b, u32 fourthAdvance, u32 stepUnits) {
    const u8* const* p = static_cast<const u8* const*>(in);
    u8* d = static_cast<u8*>(out);
    // count measures 16-byte units of one plane here, not of interleaved data: each unit yields 16
    // / b pixels and 64 output bytes.
    const u32 perUnit = 16 / b;
    // The fourth row advances by fourthAdvance bytes per kernel step of
    // stepUnits units; 0 repeats its first step's bytes.
    for (u64 j = 0; j < u64(count) * perUnit; ++j) {
        for (u32 c = 0; c < 3; ++c) std::memcpy(d + (4 * j + c) * b, p[c] + j * b, b);
        // stepUnits must not be 0, as it is part of the divisor. Example: b = 1, stepUnits = 1, j
        // = 17 gives step 1 and within 1; fourthAdvance = 16 reads byte 17 of the fourth row, and
        // 0 reads byte 1 again.
        const u64 step = j / (perUnit * stepUnits), within = j % (perUnit * stepUnits);
        std::memcpy(d + (4 * j + 3) * b, p[3] + step * fourthAdvance + within * b, b);
    }
}

void VxExtractChannel_Ref(void* out, const void* in, u32 count, u32 b, u32 k) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // k is the sample's index within its pixel, 0 to 3; a larger one would read from the next
    // pixel.
    for (u64 j = 0; j < u64(count) * 16 / (4 * b); ++j) std::memcpy(d + j * b, s + (4 * j + k) * b, b);
}

void VxDuplicateRow_Ref(void* out, const void* in, u32 count, const void*) {
    u8* const* d = static_cast<u8* const*>(out);
    // Neither destination may overlap the input, since memcpy does not allow it.
    std::memcpy(d[0], in, u64(count) * 16);
    std::memcpy(d[1], in, u64(count) * 16);
}

void VxBayerQuadToPlanes_Ref(void* out, const void* in, u32 count, u32 b) {
    const u8* const* rows = static_cast<const u8* const*>(in);
    u8* const* d = static_cast<u8* const*>(out);
    // Any b other than 1 is read as 16-bit, through memcpy so that the rows need no alignment.
    auto get = [b](const u8* r, u64 i) -> u32 {
        if (b == 1) return r[i];
        u16 v;
        std::memcpy(&v, r + 2 * i, 2);
        return v;
    };
    auto put = [b](u8* r, u64 i, u32 v) {
        if (b == 1) {
            r[i] = u8(v);
        } else {
            const u16 w = u16(v);
            std::memcpy(r + 2 * i, &w, 2);
        }
    };
    // The 16-bit builds pack with signed saturation.
    auto sat = [b](u32 v) { return b == 2 && v > 32767 ? 32767u : v; };
    // A quad uses two samples of each row, so count = 1 with b = 1 gives 8 quads from 16 bytes per
    // row.
    for (u64 j = 0; j < u64(count) * 8 / b; ++j) {
        put(d[0], j, sat(get(rows[0], 2 * j)));
        // The middle plane averages the quad's other diagonal, with halves rounded up: 10 and 13
        // give 24 >> 1 = 12. Clamping comes before the average: 16-bit samples 40000 and 1000 give
        // (32767 + 1000 + 1) >> 1 = 16884.
        put(d[1], j, (sat(get(rows[0], 2 * j + 1)) + sat(get(rows[1], 2 * j)) + 1) >> 1);
        put(d[2], j, sat(get(rows[1], 2 * j + 1)));
    }
}

PFVxOpKernel SelectSplitPlanes(u32 b, u32 planes, const CVxCPUInfo& cpu) {
    const u32 n = planes == 2 ? 2 : planes == 3 ? 3 : 4;
    // The row numbers chosen below depend on this order: 0 to 2 are SSE2 by sample size, 3 and 4
    // serve both 8 and 16 bits, 5 and 6 are for 4-byte samples.
    static constexpr PFVxOpKernel kTable[7][3] = {
        {VxSplitPlanes2U8_SSE2, VxSplitPlanes3U8_SSE2, VxSplitPlanes4U8_SSE2},
        {VxSplitPlanes2U16_SSE2, VxSplitPlanes3U16_SSE2, VxSplitPlanes4U16_SSE2},
        {VxSplitPlanes2F32_SSE2, VxSplitPlanes3F32_SSE2, VxSplitPlanes4F32_SSE2},
        {VxSplitPlanes2Shuffle_SSSE3, VxSplitPlanes3Shuffle_SSSE3, VxSplitPlanes4Shuffle_SSSE3},
        {VxSplitPlanes2Shuffle_AVX2, VxSplitPlanes3Shuffle_AVX2, VxSplitPlanes4Shuffle_AVX2},
        {VxSplitPlanes2F32_AVX, VxSplitPlanes3F32_AVX, VxSplitPlanes4F32_AVX},
        {VxSplitPlanes2F32_AVX512, VxSplitPlanes3F32_AVX512, VxSplitPlanes4F32_AVX512},
    };
    u32 row;
    if (b == 4) {
        row = cpu.Has(eVxAVX) ? (cpu.Has(eVxAVX512F) ? 6 : 5) : 2;
    } else if (cpu.Has(eVxSSSE3)) {
        row = cpu.Has(eVxAVX2) ? 4 : 3;
    } else {
        row = b == 1 ? 0 : 1;
    }
    // Columns start at two planes, hence n - 2. Example: b = 4 and three planes with AVX but no
    // AVX-512F give row 5, column 1, the three-plane AVX build.
    return kTable[row][n - 2];
}

PFVxOpKernel SelectInterleavePlanes(u32 b, const CVxCPUInfo& cpu) {
    if (b == 1) return VxInterleavePlanesU8_SSE2;
    if (b == 2) return VxInterleavePlanesU16_SSE2;
    // Only this size has a wider build; every b other than 1 and 2 ends here.
    return cpu.Has(eVxAVX) ? VxInterleavePlanesF32_AVX : VxInterleavePlanesF32_SSE2;
}

PFVxOpKernel SelectExtractChannel(u32 b, u32 k, const CVxCPUInfo& cpu) {
    if (b == 4) {
        // The wide builds do not depend on k for their choice, whereas SSE2 has a separate
        // function for each channel.
        if (cpu.Has(eVxAVX2)) return cpu.Has(eVxAVX512F) ? VxExtractChannelF32_AVX512 : VxExtractChannelF32_AVX2;
        switch (k) {
            case 1:
                return VxExtractChannel1F32_SSE2;
            case 2:
                return VxExtractChannel2F32_SSE2;
            case 3:
                return VxExtractChannel3F32_SSE2;
            // A k above 3 is treated as channel 0.
            default:
                return VxExtractChannel0F32_SSE2;
        }
    }
    // The shuffle builds cover both 8 and 16 bits and every k, so neither value is looked at until
    // the SSE2 fallback.
    if (cpu.Has(eVxSSSE3)) return cpu.Has(eVxAVX2) ? VxExtractChannelShuffle_AVX2 : VxExtractChannelShuffle_SSSE3;
    return b == 1 ? VxExtractChannelU8_SSE2 : VxExtractChannelU16_SSE2;
}

PFVxOpKernel SelectDuplicateRow(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512F)) return VxDuplicateRow_AVX512;
    return cpu.Has(eVxAVX) ? VxDuplicateRow_AVX : VxDuplicateRow_SSE2;
}

PFVxOpKernel SelectBayerQuadToPlanes(u32 b, const CVxCPUInfo& cpu) {
    if (b == 1) {
        if (cpu.Has(eVxAVX512BW)) return VxBayerQuadToPlanesU8_AVX512BW;
        return cpu.Has(eVxAVX2) ? VxBayerQuadToPlanesU8_AVX2 : VxBayerQuadToPlanesU8_SSE2;
    }
    // The 16-bit form stops at AVX2, and any b other than 1 lands here, as in the scalar form.
    return cpu.Has(eVxAVX2) ? VxBayerQuadToPlanesU16_AVX2 : VxBayerQuadToPlanesU16_SSE2;
}

VX_NAMESPACE_END

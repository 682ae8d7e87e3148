// Scalar twin of the one-pass developed-row kernel (the reference its builds
// are tested against, and the tail of their rows) and its selection.
#include "imaging/kernels/DevelopedRow.h"

#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ScalarLanes.h"
#include "imaging/kernels/VxOpKernel.h"

// Turns 16-bit RGBA pixels into BGRA output one pixel at a time, and picks the vector build when
// the processor has it. The parameter slots are decoded once per call, then each pixel is scaled,
// summed, turned into table codes and looked up. The vector build passes its leftover pixels here
// with the same parameter block, so both must read the slots alike.
VX_NAMESPACE_BEGIN

u32 VxDevelopedRowPixelBytes(u32 outputType) {
    return outputType == eVxDevelopedOut8 ? 4 : outputType == eVxDevelopedOutFloat ? 16 : outputType == eVxDevelopedOut16 ? 8 : 0;
}

void VxDevelopedRow_Ref(void* out, const void* in, u32 count, const void* params) {
    const u32 sum = VxParamU32(params, 5, 0), type = VxParamU32(params, 5, 1), fourth = VxParamU32(params, 5, 2);
    // Float output ignores the sample-table flag, because its entries are 32-bit values copied
    // through unchanged.
    const bool samples = (VxParamU32(params, 5, 3) & kVxDevelopedSampleTable) && type != eVxDevelopedOutFloat;
    const u32 pixelBytes = VxDevelopedRowPixelBytes(type);
    if (pixelBytes == 0) return;
    u64 address;
    std::memcpy(&address, static_cast<const u8*>(params) + 64, 8);
    const u32* table = reinterpret_cast<const u32*>(static_cast<uintptr_t>(address));
    const u8* table8 = reinterpret_cast<const u8*>(table);
    const u16* table16 = reinterpret_cast<const u16*>(table);
    f32 scale[3], w[3][4];
    for (u32 c = 0; c < 3; ++c) {
        scale[c] = VxParamF32(params, 0, c);
        // In the gain/offset forms w[0] holds the three gains and w[1] the three offsets; w[2]
        // goes unused.
        for (u32 k = 0; k < 4; ++k) w[c][k] = VxParamF32(params, 1 + c, k);
    }
    const f32 outScale = VxParamF32(params, 6, 0), outOne = VxParamF32(params, 6, 1);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // Widened before doubling, so a large count cannot wrap in 32 bits.
    for (size_t px = 0; px < 2 * size_t(count); ++px, s += 8, d += pixelBytes) {
        u16 src[4];
        std::memcpy(src, s, 8);
        f32 v[3], y[3];
        for (u32 c = 0; c < 3; ++c) v[c] = f32(src[c]) * scale[c];
        for (u32 r = 0; r < 3; ++r) {
            const f32* m = w[r];
            switch (sum) {
                case eVxDevelopedSumSeparate:
                    // The grouping is part of the result: float addition is not associative, so
                    // reordering can change the last bit.
                    y[r] = (v[0] * m[0] + v[2] * m[2]) + (v[1] * m[1] + m[3]);
                    break;
                case eVxDevelopedSumPairwise:
                    y[r] = (v[0] * m[0] + v[1] * m[1]) + (v[2] * m[2] + m[3]);
                    break;
                case eVxDevelopedSumFused:
                    y[r] = std::fma(v[2], m[2], std::fma(v[1], m[1], v[0] * m[0])) + m[3];
                    break;
                case eVxDevelopedGainOffset:
                    y[r] = v[r] * w[0][r] + w[1][r];
                    break;
                default:
                    // Any unlisted sum value lands here too, as in the vector build's dispatch.
                    y[r] = std::fma(v[r], w[0][r], w[1][r]);
                    break;
            }
        }
        u32 code[3], l[3];
        // For example y = 0.5 gives 32767.5, which rounds to the even code 32768.
        for (u32 c = 0; c < 3; ++c) code[c] = VxFloatToU16Lane(y[c], 65535.0f, 1.0f);
        if (samples) {
            for (u32 c = 0; c < 3; ++c) {
                if (type == eVxDevelopedOut8) {
                    d[c] = table8[code[2 - c]];
                } else {
                    std::memcpy(d + 2 * c, &table16[code[2 - c]], 2);
                }
            }
        }
        // A sample table has 1- or 2-byte entries, so reading it as 32-bit words would run past
        // its end at high codes.
        for (u32 c = 0; c < 3; ++c) l[c] = samples ? 0u : table[code[c]];
        const u32 bgr[3] = {l[2], l[1], l[0]};
        if (type == eVxDevelopedOutFloat) {
            // Copied as integers, so even NaN bit patterns survive.
            std::memcpy(d, bgr, 12);
            std::memcpy(d + 12, &fourth, 4);
            continue;
        }
        for (u32 c = 0; c < 3 && !samples; ++c) {
            f32 x;
            std::memcpy(&x, &bgr[c], 4);
            if (type == eVxDevelopedOut8) {
                d[c] = VxFloatToU8Lane(x, outScale, outOne);
            } else {
                const u16 q = VxFloatToU16Lane(x, outScale, outOne);
                std::memcpy(d + 2 * c, &q, 2);
            }
        }
        if (type == eVxDevelopedOut8) {
            // The fourth sample is already in output units: truncated, never scaled.
            d[3] = u8(fourth);
        } else {
            const u16 q = u16(fourth);
            std::memcpy(d + 6, &q, 2);
        }
    }
}

PFVxOpKernel SelectDevelopedRow(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2) && cpu.Has(eVxFMA)) return VxDevelopedRow_AVX2FMA;
    return nullptr;
}

VX_NAMESPACE_END

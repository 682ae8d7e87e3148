// Scalar twins of the channel-order, row-copy and chroma kernels (the
// reference every build is tested against) and the selection of builds.
#include "imaging/kernels/ChannelOrder.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

// Defines each row operation one element at a time, then picks the vector build that a CPU feature
// set allows. The chroma functions fill channels 1 and 2 of a pixel by OR-ing in an average, which
// yields the plain average when those bits were zero beforehand. The selectors test features from
// the widest to the narrowest and return a function pointer without calling it.
VX_NAMESPACE_BEGIN

namespace {

// Works on the bit patterns, as the vector OR does. OR-ing with +0.0 leaves the other operand
// unchanged.
inline float BitsOr(float a, float b) { return std::bit_cast<float>(std::bit_cast<u32>(a) | std::bit_cast<u32>(b)); }

}  // namespace

void VxShuffleBytesOp_Ref(void* out, const void* in, u32 count, const void* params) {
    const u8* pattern = static_cast<const u8*>(params);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (u32 u = 0; u < count; ++u) {
        u8 unit[16];
        std::memcpy(unit, s + 16 * size_t(u), 16);  // in place is allowed
        for (int i = 0; i < 16; ++i) d[16 * size_t(u) + i] = (pattern[i] & 0x80) ? 0 : unit[pattern[i] & 15];
    }
}

void VxCopyRowTail_Ref(void* out, const void* in, u32 count, const void* params) {
    u32 tail;
    std::memcpy(&tail, params, 4);
    // Tail bytes follow directly after the whole units: count 2 and tail 5 move 37 bytes. A count
    // of 0 leaves just the tail, and memmove permits overlap.
    std::memmove(out, in, 16 * size_t(count) + tail);
}

void VxChromaAverageU16_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u16* s = static_cast<const u16*>(in);
    u16* d = static_cast<u16*>(out);
    const size_t pixels = 2 * size_t(count);
    for (size_t p = 0; p < pixels; ++p) {
        u16 v[4];
        std::memcpy(v, s + 4 * p, 8);
        if (p & 1) {
            const u16* left = s + 4 * (p - 1);
            // The pixel total is even, so the last pixel is odd and has no right neighbour. Using
            // left twice gives (x + x + 1) >> 1, which is x.
            const u16* right = (p + 1 < pixels) ? s + 4 * (p + 1) : left;
            // The sum is formed in 32 bits so that it cannot overflow. Neighbours 100 and 103 give
            // 102.
            for (int c = 1; c <= 2; ++c) v[c] |= u16((u32(left[c]) + right[c] + 1) >> 1);
        }
        std::memcpy(d + 4 * p, v, 8);
    }
}

void VxChromaAverageF32InPlace_Ref(void* out, const void* /*in*/, u32 count, const void* /*params*/) {
    float* d = static_cast<float*>(out);
    for (size_t p = 1; p < count; p += 2) {
        const float* left = d + 4 * (p - 1);
        for (int c = 1; c <= 2; ++c) {
            // left[c + 8] is the same channel two pixels on. Both neighbours are even pixels,
            // which this loop never writes, so working in place is sound.
            const float v = (p + 1 < count) ? (left[c] + left[c + 8]) * 0.5f : left[c];
            d[4 * p + c] = BitsOr(d[4 * p + c], v);
        }
    }
}

void VxChromaAverageRowsF32_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const float* const* rows = static_cast<const float* const*>(in);
    float* d = static_cast<float*>(out);
    for (size_t i = 0; i < 4 * size_t(count); ++i) {
        const size_t c = i & 3;
        const float x = (c == 1 || c == 2) ? (rows[0][i] + rows[1][i]) * 0.5f : 0.0f;
        d[i] = (c == 1 || c == 2) ? BitsOr(rows[2][i], x) : rows[2][i];
    }
}

void VxChromaAverageRowsF32Fused_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const float* const* rows = static_cast<const float* const*>(in);
    float* d = static_cast<float*>(out);
    for (size_t i = 0; i < 4 * size_t(count); ++i) {
        const size_t c = i & 3;
        if (c == 1 || c == 2) {
            const float ak = rows[0][i] * 0.5f;
            // Halving before adding can differ from the unfused form: with both rows at 3e38 the
            // plain sum overflows to infinity, while this gives 3e38.
            d[i] = BitsOr(rows[2][i], std::fma(rows[1][i], 0.5f, ak));
        } else {
            d[i] = rows[2][i];
        }
    }
}

PFVxOpKernel SelectShuffleBytesOp(const CVxCPUInfo& cpu) {
    // Callers must handle null here; the other selectors fall back to an SSE2 build.
    if (!cpu.Has(eVxSSSE3)) return nullptr;
    if (cpu.Has(eVxAVX512BW)) return VxShuffleBytesOp_AVX512;
    if (cpu.Has(eVxAVX2)) return VxShuffleBytesOp_AVX2;
    return VxShuffleBytesOp_SSSE3;
}

PFVxOpKernel SelectCopyRow(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512F)) return VxCopyRow_AVX512;
    if (cpu.Has(eVxAVX2)) return VxCopyRow_AVX2;
    return VxCopyRow_SSE2;
}

PFVxOpKernel SelectCopyRowTail(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2)) return VxCopyRowTail_AVX2;
    if (cpu.Has(eVxSSE3)) return VxCopyRowTail_SSE3;
    return VxCopyRowTail_SSE2;
}

PFVxOpKernel SelectCopyRowTailUnalignedDest(const CVxCPUInfo& /*cpu*/) { return VxCopyRowTailUnalignedDest_SSE2; }

PFVxOpKernel SelectChromaAverageU16(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2)) return VxChromaAverageU16_AVX2;
    return VxChromaAverageU16_SSE2;
}

PFVxOpKernel SelectChromaAverageRowsF32(const CVxCPUInfo& cpu) {
    // This build and the FMA one use fused arithmetic and match the Fused twin. The AVX and SSE2
    // builds match the plain one.
    if (cpu.Has(eVxAVX512F)) return VxChromaAverageRowsF32_AVX512;
    if (cpu.Has(eVxFMA)) return VxChromaAverageRowsF32_FMA;
    if (cpu.Has(eVxAVX)) return VxChromaAverageRowsF32_AVX;
    return VxChromaAverageRowsF32_SSE2;
}

VX_NAMESPACE_END

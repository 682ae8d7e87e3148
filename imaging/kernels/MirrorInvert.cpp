// Scalar twins of the mirror, invert and merge kernels, and their selection.
#include "imaging/kernels/MirrorInvert.h"

#include <bit>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

// Holds byte-wise and lane-wise reference versions of the row kernels and the functions that
// choose a vector build from the CPU's features. The references take pixel or sample size as an
// argument where the vector builds have it fixed in their code or carried by the parameter slots.
// A caller must therefore pair a selected kernel with slots prepared for the same size.
VX_NAMESPACE_BEGIN

void VxMirrorRow_Ref(void* row, u32 count, u32 pixelBytes) {
    u8* r = static_cast<u8*>(row);
    // Count is in 16-byte units: 4 units of 2-byte pixels are 64 / 2 = 32 pixels.
    const u64 pixels = u64(count) * 16 / pixelBytes;
    // Room for one pixel of at most 16 bytes, the largest size the selection accepts.
    u8 t[16];
    for (u64 i = 0, j = pixels - 1; i < j; ++i, --j) {
        std::memcpy(t, r + i * pixelBytes, pixelBytes);
        std::memcpy(r + i * pixelBytes, r + j * pixelBytes, pixelBytes);
        std::memcpy(r + j * pixelBytes, t, pixelBytes);
    }
}

void VxSwapRows_Ref(void* out, const void* in, u32 count, const void*) {
    u8* a = static_cast<u8*>(out);
    // The second row is written too, despite the const in the common kernel signature, so it must
    // be writable memory.
    u8* b = static_cast<u8*>(const_cast<void*>(in));
    for (u64 i = 0; i < u64(count) * 16; ++i) {
        const u8 t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

void VxInvertInt_Ref(void* out, const void* in, u32 count, const void* params) {
    const u8* s = static_cast<const u8*>(in);
    const u8* m = static_cast<const u8*>(params);
    u8* d = static_cast<u8*>(out);
    // The 16-byte mask repeats along the row, so a pixel layout has to repeat within 16 bytes. A
    // mask byte of 0xFF turns 0x30 into 0xCF, and a zero byte leaves the channel alone.
    for (u64 i = 0; i < u64(count) * 16; ++i) d[i] = s[i] ^ m[i & 15];
}

void VxInvertF32_Ref(void* out, const void* in, u32 count, const void* params) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (u64 i = 0; i < u64(count) * 4; ++i) {
        const u32 lane = u32(i & 3);
        u32 x, sel = VxParamU32(params, 0, lane), keep = VxParamU32(params, 1, lane);
        std::memcpy(&x, s + 4 * i, 4);
        const f32 inv = VxParamF32(params, 2, lane) - std::bit_cast<f32>(x);
        // Working on bits lets a kept lane (keep all ones, sel zero) pass through exactly, even
        // when it holds a NaN. An inverted lane has the masks the other way round: with 1.0 in
        // slot 2, 0.25 becomes 0.75.
        const u32 r = (x & keep) | (std::bit_cast<u32>(inv) & sel);
        std::memcpy(d + 4 * i, &r, 4);
    }
}

void VxMergeAlternate_Ref(void* out, const void* in, u32 count, u32 sampleBytes) {
    const u8* const* rows = static_cast<const u8* const*>(in);
    u8* d = static_cast<u8*>(out);
    // Samples keep their place and only the source row alternates. With 2-byte samples, bytes 0-1
    // come from the first row, 2-3 from the second and 4-5 from the first again.
    for (u64 i = 0; i < u64(count) * 16; ++i) d[i] = rows[(i / sampleBytes) & 1][i];
}

PFVxOpKernel SelectMirrorRow(u32 pixelBytes, const CVxCPUInfo& cpu) {
    switch (pixelBytes) {
        case 1:
            // Sizes 1 and 2 share the SSSE3 kernel, which learns the size only from the byte
            // pattern in slot 0. The SSE2 kernels have their size built in.
            return cpu.Has(eVxSSSE3) ? VxMirrorRowBytes_SSSE3 : VxMirrorRow8_SSE2;
        case 2:
            return cpu.Has(eVxSSSE3) ? VxMirrorRowBytes_SSSE3 : VxMirrorRow16_SSE2;
        case 4:
            return VxMirrorRow32_SSE2;
        case 8:
            return VxMirrorRow64_SSE2;
        case 16:
            return VxMirrorRow128_SSE2;
        default:
            return nullptr;
    }
}

PFVxOpKernel SelectSwapRows(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512F)) return VxSwapRows_AVX512;
    return cpu.Has(eVxAVX) ? VxSwapRows_AVX : VxSwapRows_SSE2;
}

PFVxOpKernel SelectInvert(bool isFloat, const CVxCPUInfo& cpu) {
    if (isFloat) {
        // Float needs the DQ feature while integer below needs only F, so a CPU with F but without
        // DQ gets the AVX build for float and the AVX-512 one for integer.
        if (cpu.Has(eVxAVX512DQ)) return VxInvertF32_AVX512;
        return cpu.Has(eVxAVX) ? VxInvertF32_AVX : VxInvertF32_SSE2;
    }
    if (cpu.Has(eVxAVX512F)) return VxInvertInt_AVX512;
    return cpu.Has(eVxAVX) ? VxInvertInt_AVX : VxInvertInt_SSE2;
}

PFVxOpKernel SelectMergeAlternate(u32 sampleBytes, const CVxCPUInfo& cpu) {
    // Sizes other than 4 go to the masked build here, which reads its sample size from the masks
    // in slots 0 and 1. The fixed 4-byte blend ignores params.
    if (cpu.Has(eVxAVX)) return sampleBytes == 4 ? VxMergeAlternate32_AVX : VxMergeAlternateMasked_AVX;
    if (cpu.Has(eVxSSE41))
        return sampleBytes == 1 ? VxMergeAlternate8_SSE41 : sampleBytes == 4 ? VxMergeAlternate32_SSE41 : VxMergeAlternate16_SSE41;
    return VxMergeAlternateMasked_SSE2;
}

VX_NAMESPACE_END

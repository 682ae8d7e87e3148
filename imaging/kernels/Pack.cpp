// Scalar twins of the export packing kernels and their selection.
#include "imaging/kernels/Pack.h"

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

// Shrinks pixels for export in plain scalar code, either by leaving out the fourth sample or by
// packing three samples into a 32-bit word, and chooses among the vector builds of the same
// operations. The scalar loops derive their pixel number from count in 16-byte units, and the
// selectors look only at the feature set and, for the channel drop, the sample size.
VX_NAMESPACE_BEGIN

const u8 kVxDropFourthPatternsU8[4][16] = {{0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0x80, 0x80, 0x80, 0x80},
                                           {5, 6, 8, 9, 10, 12, 13, 14, 0x80, 0x80, 0x80, 0x80, 0, 1, 2, 4},
                                           {10, 12, 13, 14, 0x80, 0x80, 0x80, 0x80, 0, 1, 2, 4, 5, 6, 8, 9},
                                           {0x80, 0x80, 0x80, 0x80, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}};
const u8 kVxDropFourthPatternsU16[4][16] = {{0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 0x80, 0x80, 0x80, 0x80},
                                            {4, 5, 8, 9, 10, 11, 12, 13, 0x80, 0x80, 0x80, 0x80, 0, 1, 2, 3},
                                            {10, 11, 12, 13, 0x80, 0x80, 0x80, 0x80, 0, 1, 2, 3, 4, 5, 8, 9},
                                            {0x80, 0x80, 0x80, 0x80, 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13}};

namespace {

void DropFourth(void* out, const void* in, u32 count, size_t sampleBytes) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    const size_t pixel = 4 * sampleBytes, kept = 3 * sampleBytes;
    // Example: count = 4 with 1-byte samples gives 64 / 4 = 16 pixels and 48 bytes written.
    // memmove allows out to equal in: pixel 1 then moves bytes 4..6 onto 3..5, and going forward
    // never overwrites a pixel not yet read.
    for (size_t p = 0; p < 16 * size_t(count) / pixel; ++p) std::memmove(d + kept * p, s + pixel * p, kept);
}

// Red needs no mask because the shift by 22 pushes its bits above 9 out of the word; green does,
// or they would land in red. Blue is not masked here, so bit 10 of b would reach green's lowest
// bit. Example: r = 1, g = 2, b = 3 gives 0x40200C.
inline u32 Word10(u32 r, u32 g, u32 b) { return (r << 22) | ((g & 0x3FF) << 12) | (b << 2); }

}  // namespace

void VxDropFourthChannelU8_Ref(void* out, const void* in, u32 count, const void*) { DropFourth(out, in, count, 1); }
void VxDropFourthChannelU16_Ref(void* out, const void* in, u32 count, const void*) { DropFourth(out, in, count, 2); }
void VxDropFourthChannelF32_Ref(void* out, const void* in, u32 count, const void*) { DropFourth(out, in, count, 4); }

void VxPackRGB10_Ref(void* out, const void* in, u32 count, const void*) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // A 16-byte unit holds two 8-byte pixels. Copying through memcpy keeps the loop free of
    // alignment demands.
    for (size_t p = 0; p < 2 * size_t(count); ++p) {
        u16 px[4];
        std::memcpy(px, s + 8 * p, 8);
        const u32 w = Word10(px[0], px[1], px[2] & 0x3FFu);
        std::memcpy(d + 4 * p, &w, 4);
    }
}

void VxPackRGB10FromRGB_Ref(void* out, const void* in, u32 count, const void*) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // The division is exact only when count is a multiple of 3: count = 3 gives 48 / 6 = 8 pixels
    // and 32 bytes written.
    for (size_t p = 0; p < 16 * size_t(count) / 6; ++p) {
        u16 px[3];
        std::memcpy(px, s + 6 * p, 6);
        const u32 w = Word10(px[0], px[1], px[2]);
        std::memcpy(d + 4 * p, &w, 4);
    }
}

PFVxOpKernel SelectDropFourthChannel(u32 sampleBytes, const CVxCPUInfo& cpu) {
    if (sampleBytes == 4) return cpu.Has(eVxSSE41) ? VxDropFourthChannelF32_SSE41 : VxDropFourthChannelF32_SSE2;
    // Other sample sizes have no kernel, so the caller must be ready for null.
    if (sampleBytes != 1 && sampleBytes != 2) return nullptr;
    // One shuffle kernel serves both sizes, and the patterns in params tell them apart: they must
    // match sampleBytes. The SSE2 builds ignore params.
    if (cpu.Has(eVxSSSE3)) return cpu.Has(eVxSSE41) ? VxDropFourthChannel_SSE41 : VxDropFourthChannel_SSSE3;
    return sampleBytes == 1 ? VxDropFourthChannelU8_SSE2 : VxDropFourthChannelU16_SSE2;
}

PFVxOpKernel SelectPackRGB10(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2)) return VxPackRGB10_AVX2;
    return cpu.Has(eVxAVX) ? VxPackRGB10_AVX : VxPackRGB10_SSE2;
}

PFVxOpKernel SelectPackRGB10FromRGB(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX)) return VxPackRGB10FromRGB_AVX;
    return cpu.Has(eVxSSSE3) ? VxPackRGB10FromRGB_SSSE3 : VxPackRGB10FromRGB_SSE2;
}

VX_NAMESPACE_END

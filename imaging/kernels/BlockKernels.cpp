// Scalar twins, selection and the call-site forms of the block kernels.
#include "imaging/kernels/BlockKernels.h"

#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ByteSwapSlots.h"
#include "imaging/kernels/SimdDispatch.h"

// Chooses among the instruction-set builds of the block kernels and wraps them so that callers may
// pass any count. The wrappers give the vector kernels only the counts those accept and finish the
// rest, or the whole job, with the plain loops here. Choices depend on CPU features for copies,
// fills and swaps, and on pointer alignment and pixel size for float rows and mirrors. Copy and
// swaps go through dispatch slots, while the fills ask for the CPU features on each long enough
// call.
VX_NAMESPACE_BEGIN

alignas(16) const u8 kVxSwapMask16[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
alignas(16) const u8 kVxSwapMask32[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};

namespace {

bool Aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0; }

// Empty type used only as a template argument. Being local to this unit, it gives the swap
// template an instantiation of its own here.
struct BlockKernelsSwapTag {};

}  // namespace

// --- Scalar twins

void VxCopyMemory_Ref(void* dst, const void* src, size_t bytes) {
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    for (size_t i = 0; i < bytes; ++i) d[i] = s[i];
}

void VxReplicatePixels32x2_Ref(void* dst, const void* src, size_t srcBytes) {
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    // Output runs at twice the input offset. One to three trailing source bytes are ignored.
    for (size_t i = 0; i + 4 <= srcBytes; i += 4) {
        std::memcpy(d + 2 * i, s + i, 4);
        std::memcpy(d + 2 * i + 4, s + i, 4);
    }
}

void VxFillPixels32_Ref(void* dst, u32 value, size_t count) {
    u8* d = static_cast<u8*>(dst);
    for (size_t i = 0; i < count; ++i) std::memcpy(d + 4 * i, &value, 4);
}

void VxFillPattern48_Ref(void* dst, const void* pattern48, size_t steps) {
    u8* d = static_cast<u8*>(dst);
    // One step is two patterns, 96 bytes, matching the vector kernel's unit of work.
    for (size_t i = 0; i < 2 * steps; ++i) std::memcpy(d + 48 * i, pattern48, 48);
}

void VxLerpRowFloat_Ref(f32* a, const f32* b, size_t count, const f32* t) {
    const f32 f = *t;
    for (size_t i = 0; i < count; ++i) {
        // Same order of operations as the vector kernel: for a = 2, b = 6, f = 0.25 the difference
        // 4 scales to 1 and the result is 3.
        const f32 diff = b[i] - a[i];
        const f32 scaled = diff * f;
        a[i] = scaled + a[i];
    }
}

void VxMirrorRow_Ref(void* left, size_t count, size_t pixelBytes) {
    u8* row = static_cast<u8*>(left);
    u8 tmp[16];
    // The swap buffer holds one pixel of up to 16 bytes; other sizes leave the row untouched.
    if (pixelBytes == 0 || pixelBytes > sizeof(tmp)) return;
    // An empty row starts with j = 0, since count - 1 would wrap. The middle pixel of an odd row
    // stays where it is.
    for (size_t i = 0, j = count ? count - 1 : 0; i < j; ++i, --j) {
        std::memcpy(tmp, row + i * pixelBytes, pixelBytes);
        std::memmove(row + i * pixelBytes, row + j * pixelBytes, pixelBytes);
        std::memcpy(row + j * pixelBytes, tmp, pixelBytes);
    }
}

void VxShuffleBytes_Ref(void* dst, const void* src, size_t words, const u8* mask) {
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    for (size_t g = 0; g < words / 4; ++g) {
        u8 in[16], out[16];
        // The group is copied out before anything is written, so dst may equal src.
        std::memcpy(in, s + 16 * g, 16);
        // A set top bit gives 0, as the byte shuffle instruction does.
        for (int k = 0; k < 16; ++k) out[k] = (mask[k] & 0x80) ? 0 : in[mask[k] & 15];
        std::memcpy(d + 16 * g, out, 16);
    }
}

void VxSwapBytes32_Scalar(void* dst, const void* src, size_t words, const u8*) {
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    // Word by word: a 16-byte reload of four narrow stores would stall on
    // store forwarding.
    for (size_t i = 0; i < words; i += 4, d += 16, s += 16) {
        // Each word is loaded before it is stored, which keeps in-place use correct. 0x11223344
        // becomes 0x44332211. Words go in fours, so a count that is not a multiple of 4 would be
        // rounded up.
        for (int k = 0; k < 16; k += 4) {
            u32 x;
            std::memcpy(&x, s + k, 4);
            x = __builtin_bswap32(x);
            std::memcpy(d + k, &x, 4);
        }
    }
}

// --- Selection

VxCopyMemoryFn SelectCopyMemory(const CVxCPUInfo& cpu) { return cpu.Has(eVxAVX2) ? &VxCopyMemory_AVX : &VxCopyMemory_SSE; }

VxReplicatePixels32x2Fn SelectReplicatePixels32x2(const CVxCPUInfo& cpu) {
    // Tested from the widest feature down, because a CPU with AVX2 also reports AVX and would
    // otherwise stop at the lesser build.
    if (cpu.Has(eVxAVX2)) return &VxReplicatePixels32x2_AVX2;
    if (cpu.Has(eVxAVX)) return &VxReplicatePixels32x2_AVX;
    return &VxReplicatePixels32x2_SSE;
}

VxFillPixels32Fn SelectFillPixels32(const CVxCPUInfo& cpu) { return cpu.Has(eVxAVX2) ? &VxFillPixels32_AVX : &VxFillPixels32_SSE; }

VxFillPixels32Fn SelectStreamPixels32(const CVxCPUInfo& cpu) { return cpu.Has(eVxAVX2) ? &VxStreamPixels32_AVX : &VxStreamPixels32_SSE; }

VxByteSwapFn SelectSwapBytes16U(const CVxCPUInfo& cpu) {
    if (cpu.HasB(eVxAVX2)) return &VxShuffleBytesU_AVX2;
    if (cpu.HasB(eVxSSSE3)) return &VxShuffleBytesU_SSSE3;
    return &VxSwapBytes16U_SSE2;
}

VxByteSwapFn SelectSwapBytes16(const CVxCPUInfo& cpu) {
    if (cpu.HasB(eVxAVX2)) return &VxShuffleBytes_AVX2;
    if (cpu.HasB(eVxSSSE3)) return &VxShuffleBytes_SSSE3;
    return &VxSwapBytes16_SSE2;
}

VxByteSwapFn SelectSwapBytes32U(const CVxCPUInfo& cpu) {
    if (cpu.HasB(eVxAVX2)) return &VxShuffleBytesU_AVX2;
    if (cpu.HasB(eVxSSSE3)) return &VxShuffleBytesU_SSSE3;
    // The unaligned 32-bit swap falls back to the scalar loop, unlike the aligned one, which has
    // an SSE2 kernel. Both shuffle builds need the mask; the fallbacks ignore it.
    return &VxSwapBytes32_Scalar;
}

VxByteSwapFn SelectSwapBytes32(const CVxCPUInfo& cpu) {
    if (cpu.HasB(eVxAVX2)) return &VxShuffleBytes_AVX2;
    if (cpu.HasB(eVxSSSE3)) return &VxShuffleBytes_SSSE3;
    return &VxSwapBytes32_SSE2;
}

VxLerpRowFloatFn SelectLerpRowFloat(const f32* a, const f32* b) {
    // One build serves both rows, so a single misaligned pointer rules out the aligned loads,
    // which fault on such addresses.
    return (Aligned16(a) && Aligned16(b)) ? &VxLerpRowFloat_SSE : &VxLerpRowFloatU_SSE;
}

VxMirrorRowFn SelectMirrorRow(size_t pixelBytes, const void* rowStart, size_t rowStride) {
    // The stride counts too, so that a choice made for the first row holds for the following ones.
    // A stride of 0 passes the test.
    const bool aligned = Aligned16(rowStart) && rowStride % 16 == 0;
    switch (pixelBytes) {
        case 4:
            return aligned ? &VxMirrorRow32 : &VxMirrorRow32U;
        case 8:
            return aligned ? &VxMirrorRow64 : &VxMirrorRow64U;
        case 16:
            return aligned ? &VxMirrorRow128 : &VxMirrorRow128U;
        default:
            return nullptr;
    }
}

// --- Call-site forms

// Selecting on every call cost more than half of a 64-byte copy.
VX_SIMD_DISPATCH_SLOT(g_CopyMemorySlot, VxCopyMemoryFn, &SelectCopyMemory);

void VxCopyMemory(void* dst, const void* src, size_t bytes) { g_CopyMemorySlot(dst, src, bytes); }

void VxFillPixels32(void* dst, u32 value, size_t count) {
    // The vector fills require at least 32 values; shorter runs, including 0, take the plain loop.
    if (count >= 32) {
        SelectFillPixels32(CVxCPUInfo::Get())(dst, value, count);
    } else {
        VxFillPixels32_Ref(dst, value, count);
    }
}

void VxStreamPixels32(void* dst, u32 value, size_t count) {
    if (count >= 32) {
        SelectStreamPixels32(CVxCPUInfo::Get())(dst, value, count);
    } else {
        VxFillPixels32_Ref(dst, value, count);
    }
}

void VxFillPixels24(void* dst, const u8* pixel, size_t count) {
    u8* d = static_cast<u8*>(dst);
    // 32 pixels of 3 bytes make one 96-byte step. A count of 70 gives 2 steps for 64 pixels, and
    // the last loop writes the other 6.
    const size_t steps = count / 32;
    if (steps) {
        u8 pattern[48];
        for (int i = 0; i < 16; ++i) std::memcpy(pattern + 3 * i, pixel, 3);
        VxFillPattern48(d, pattern, steps);
    }
    for (size_t i = steps * 32; i < count; ++i) std::memcpy(d + 3 * i, pixel, 3);
}

void VxLerpRowFloat(f32* a, const f32* b, size_t count, f32 t) {
    // Rounds down to the kernel's unit of 16: of 37 values, 32 go to the kernel and 5 to the
    // scalar loop.
    const size_t whole = count / 16 * 16;
    if (whole) SelectLerpRowFloat(a, b)(a, b, whole, &t);
    VxLerpRowFloat_Ref(a + whole, b + whole, count - whole, &t);
}

void VxMirrorRow(void* row, size_t width, size_t pixelBytes, size_t rowStride) {
    const VxMirrorRowFn kernel = SelectMirrorRow(pixelBytes, row, rowStride);
    // Pixels consumed per kernel iteration, both ends together: two 32-byte chunks hold 16 or 8
    // pixels, two 64-byte chunks hold 8. Any other width must go to the scalar twin, because the
    // kernels count down to exactly zero.
    const size_t step = pixelBytes == 4 ? 16 : 8;
    if (kernel && width && width % step == 0) {
        const size_t chunk = pixelBytes == 16 ? 64 : 32;
        // The second pointer is the start of the last chunk: 48 pixels of 4 bytes span 192 bytes,
        // so it is row + 160.
        kernel(row, static_cast<u8*>(row) + width * pixelBytes - chunk, width);
    } else {
        VxMirrorRow_Ref(row, width, pixelBytes);
    }
}

void VxSwapBytes16(void* dst, const void* src, size_t bytes) { VxSwapBufferBytes<BlockKernelsSwapTag>(dst, src, bytes, 2); }

void VxSwapBytes32(void* dst, const void* src, size_t bytes) { VxSwapBufferBytes<BlockKernelsSwapTag>(dst, src, bytes, 4); }

VX_NAMESPACE_END

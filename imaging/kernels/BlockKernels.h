#pragma once
// Bulk memory movers: copy, 2x pixel replication, 32-bit and 48-byte pattern
// fills, float row interpolation, in-place row mirrors and byte-order swaps.
// Kernels check nothing: counts and alignments are the caller's obligations.
// Plain declarations only, so the instruction-set units may include it.
#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// --- Memory copy: any count (0 allowed), any alignment, no overlap.
using VxCopyMemoryFn = void (*)(void* dst, const void* src, size_t bytes);
void VxCopyMemory_SSE(void* dst, const void* src, size_t bytes);
void VxCopyMemory_AVX(void* dst, const void* src, size_t bytes);
void VxCopyMemory_Ref(void* dst, const void* src, size_t bytes);

// --- 2x replication: every 32-bit source pixel written twice; the
// destination receives 2 * srcBytes. srcBytes is a multiple of 4.
using VxReplicatePixels32x2Fn = void (*)(void* dst, const void* src, size_t srcBytes);
void VxReplicatePixels32x2_SSE(void* dst, const void* src, size_t srcBytes);
void VxReplicatePixels32x2_AVX(void* dst, const void* src, size_t srcBytes);
void VxReplicatePixels32x2_AVX2(void* dst, const void* src, size_t srcBytes);
void VxReplicatePixels32x2_Ref(void* dst, const void* src, size_t srcBytes);

// --- 32-bit fill: count >= 32 values (the _Ref twin takes any count).
// The streaming builds store whole cache lines around the cache and leave
// those stores unordered: call VxStreamFence() after the last one, before
// the pixels are handed to anything else. They pay where the filled area
// is too large to stay cached (see VxStreamPixels32).
using VxFillPixels32Fn = void (*)(void* dst, u32 value, size_t count);
void VxFillPixels32_SSE(void* dst, u32 value, size_t count);
void VxFillPixels32_AVX(void* dst, u32 value, size_t count);  // needs AVX2
void VxStreamPixels32_SSE(void* dst, u32 value, size_t count);
void VxStreamPixels32_AVX(void* dst, u32 value, size_t count);  // needs AVX2
void VxFillPixels32_Ref(void* dst, u32 value, size_t count);
void VxStreamFence();

// --- 48-byte pattern fill: steps >= 1 of 96 bytes (the pattern twice).
void VxFillPattern48(void* dst, const void* pattern48, size_t steps);
void VxFillPattern48_Ref(void* dst, const void* pattern48, size_t steps);

// --- Float row interpolation in place: a[i] = (b[i] - a[i]) * t + a[i];
// count a non-zero multiple of 16. The aligned build needs both rows 16-aligned.
using VxLerpRowFloatFn = void (*)(f32* a, const f32* b, size_t count, const f32* t);
void VxLerpRowFloat_SSE(f32* a, const f32* b, size_t count, const f32* t);
void VxLerpRowFloatU_SSE(f32* a, const f32* b, size_t count, const f32* t);
void VxLerpRowFloat_Ref(f32* a, const f32* b, size_t count, const f32* t);

// --- Row mirror in place. left = row start, right = start of the last
// chunk (row end - 32 for 4- and 8-byte pixels, row end - 64 for 16-byte
// pixels); count = row width in pixels, a non-zero multiple of 16 (4-byte
// pixels) or 8 (8- and 16-byte pixels). Aligned builds need 16-aligned rows.
using VxMirrorRowFn = void (*)(void* left, void* right, size_t count);
void VxMirrorRow32(void* left, void* right, size_t count);
void VxMirrorRow32U(void* left, void* right, size_t count);
void VxMirrorRow64(void* left, void* right, size_t count);
void VxMirrorRow64U(void* left, void* right, size_t count);
void VxMirrorRow128(void* left, void* right, size_t count);
void VxMirrorRow128U(void* left, void* right, size_t count);
// Twin of every mirror build: reverses the count pixels of pixelBytes each
// that start at left (right is not needed).
void VxMirrorRow_Ref(void* left, size_t count, size_t pixelBytes);

// --- Byte-order swaps: count 32-bit words, a non-zero multiple of 16
// (64 bytes per step); dst may equal src. The shuffle builds apply mask to
// every 16-byte group; the fixed builds ignore it. Aligned builds need
// 16-byte (SSE) or 32-byte (AVX2) aligned pointers.
using VxByteSwapFn = void (*)(void* dst, const void* src, size_t words, const u8* mask);
void VxShuffleBytes_SSSE3(void* dst, const void* src, size_t words, const u8* mask);
void VxShuffleBytesU_SSSE3(void* dst, const void* src, size_t words, const u8* mask);
void VxShuffleBytes_AVX2(void* dst, const void* src, size_t words, const u8* mask);
void VxShuffleBytesU_AVX2(void* dst, const void* src, size_t words, const u8* mask);
void VxSwapBytes16_SSE2(void* dst, const void* src, size_t words, const u8* mask);
void VxSwapBytes16U_SSE2(void* dst, const void* src, size_t words, const u8* mask);
void VxSwapBytes32_SSE2(void* dst, const void* src, size_t words, const u8* mask);
void VxSwapBytes32_Scalar(void* dst, const void* src, size_t words, const u8* mask);
// Twin of every swap build: mask applied to each 16-byte group (any count
// of words that is a multiple of 4).
void VxShuffleBytes_Ref(void* dst, const void* src, size_t words, const u8* mask);

// The two swap masks, 16-byte aligned.
extern const u8 kVxSwapMask16[16];
extern const u8 kVxSwapMask32[16];

// --- Selection: pure functions of a feature set; the primary set for all
// but the byte swaps, which read the secondary set.
VxCopyMemoryFn SelectCopyMemory(const CVxCPUInfo& cpu);
VxReplicatePixels32x2Fn SelectReplicatePixels32x2(const CVxCPUInfo& cpu);
VxFillPixels32Fn SelectFillPixels32(const CVxCPUInfo& cpu);
VxFillPixels32Fn SelectStreamPixels32(const CVxCPUInfo& cpu);
VxByteSwapFn SelectSwapBytes16U(const CVxCPUInfo& cpu);
VxByteSwapFn SelectSwapBytes16(const CVxCPUInfo& cpu);
VxByteSwapFn SelectSwapBytes32U(const CVxCPUInfo& cpu);
VxByteSwapFn SelectSwapBytes32(const CVxCPUInfo& cpu);
// Caller rules: the aligned build when both rows are 16-aligned; for the
// mirrors also by pixel size (4, 8 or 16; null otherwise) and the stride.
VxLerpRowFloatFn SelectLerpRowFloat(const f32* a, const f32* b);
VxMirrorRowFn SelectMirrorRow(size_t pixelBytes, const void* rowStart, size_t rowStride);

// --- Call-site forms for any count, doing what the kernels' units do not
// cover with plain code. VxCopyMemory runs through g_CopyMemorySlot, which
// selects once, on its first call; the others choose from CVxCPUInfo::Get()
// on each call.
template <class Fn>
class SimdDispatchSlot;
extern SimdDispatchSlot<VxCopyMemoryFn> g_CopyMemorySlot;
void VxCopyMemory(void* dst, const void* src, size_t bytes);
void VxFillPixels32(void* dst, u32 value, size_t count);
// The streaming fill for any count (a short one is stored plainly); the
// caller fences after its last row. Worth it for fills of at least
// kVxStreamFillFrom bytes in all, rows of at least kVxStreamRowFrom: a
// 33 MB frame took 1.5 ms against 2.0-2.4 ms with plain stores. At 8 MB
// a streamed fill alone was up to a fifth faster, but a blend over the
// frame right after it lost more than that (fill and blend 0.79-0.97 ms
// plain, 0.89-0.97 ms streamed): plain stores leave the frame cached.
inline constexpr size_t kVxStreamFillFrom = size_t{8} << 20;
inline constexpr size_t kVxStreamRowFrom = 256;
void VxStreamPixels32(void* dst, u32 value, size_t count);
// count 3-byte pixels, each a copy of pixel[0..2].
void VxFillPixels24(void* dst, const u8* pixel, size_t count);
void VxLerpRowFloat(f32* a, const f32* b, size_t count, f32 t);
// Mirrors one row of width pixels in place; rowStride only steers the
// aligned/unaligned choice (pass 0 for a single row).
void VxMirrorRow(void* row, size_t width, size_t pixelBytes, size_t rowStride);
// Byte order of every 16-bit / 32-bit word of bytes (a multiple of 2 / 4;
// other trailing bytes stay as they are), dst may equal src. Through this
// module's own byte-swap slots.
void VxSwapBytes16(void* dst, const void* src, size_t bytes);
void VxSwapBytes32(void* dst, const void* src, size_t bytes);

VX_NAMESPACE_END

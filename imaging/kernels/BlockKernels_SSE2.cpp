// SSE2 builds of the block kernels (the "_SSE" kernels need nothing more).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/detail/VxCPUFeatures.h"
#include "imaging/kernels/BlockKernels.h"

// Moves, fills, mirrors, interpolates and byte-swaps memory through 128-bit registers. Most of the
// work sits in templates parameterised on alignment or on a per-register operation, and the
// exported functions at the end are thin instantiations of them. Copy and fill get their loops
// from the included templates, with Vec128 supplying the register operations. Mirror,
// interpolation and swap loops have no tail handling, so the counts must be whole multiples of
// their step.
VX_NAMESPACE_BEGIN

namespace {

inline bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }

inline __m128i Load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
inline __m128i LoadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
inline void StoreU(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

template <bool kAligned>
inline __m128i Ld(const void* p) {
    // The aligned form faults on an address that is not a multiple of 16, so kAligned = true is a
    // promise about every pointer the template touches.
    return kAligned ? Load(p) : LoadU(p);
}
template <bool kAligned>
inline void St(void* p, __m128i v) {
    if (kAligned) {
        Store(p, v);
    } else {
        StoreU(p, v);
    }
}

// Register policy for the included copy and fill templates: width in bytes, prefetch distance, and
// the load, store and streaming operations. Load, Store and Stream need 16-aligned addresses.
struct Vec128 {
    static constexpr size_t kWidth = 16;
    static constexpr size_t kPrefetch = 256;
    static __m128i Load(const u8* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static __m128i LoadU(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(u8* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    static void StoreU(u8* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static void Stream(u8* p, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
    static __m128i Set1x32(u32 v) { return _mm_set1_epi32(static_cast<int>(v)); }
};

#include "imaging/kernels/BlockKernelsCopy.inc"
#include "imaging/kernels/BlockKernelsFill.inc"

// With fast string moves, rep movsb beat 16-byte stores (one per cycle)
// from 2 KiB, as it stores whole cache lines; from 256 KiB the vector loop
// was as fast or faster again.
constexpr size_t kRepMovsFrom = 2048;
constexpr size_t kRepMovsTo = size_t{256} << 10;

// Pixel order reversed within a 16-byte group of 4-byte pixels.
inline __m128i Reverse32(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)); }
// ... of 8-byte pixels.
inline __m128i Reverse64(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)); }

// One 32-byte chunk at each end, each reversed and stored at the other end.
template <bool kAligned, __m128i (*Rev)(__m128i)>
void Mirror32ByteChunks(void* left, void* right, size_t count, size_t pixelsPerStep) {
    u8* l = static_cast<u8*>(left);
    u8* r = static_cast<u8*>(right);
    // The ends move towards each other until count is zero. With 32 pixels of 4 bytes, l takes
    // offsets 0 and 32 while r takes 96 and 64, and then the row is done. A count that is not a
    // multiple of pixelsPerStep would wrap past zero and run on outside the row.
    while (count) {
        // Both chunks are read before either is written, because each one's store overwrites the
        // other's source.
        const __m128i l0 = Ld<kAligned>(l), l1 = Ld<kAligned>(l + 16);
        const __m128i r0 = Ld<kAligned>(r), r1 = Ld<kAligned>(r + 16);
        St<kAligned>(r, Rev(l1));
        St<kAligned>(r + 16, Rev(l0));
        St<kAligned>(l, Rev(r1));
        St<kAligned>(l + 16, Rev(r0));
        l += 32;
        r -= 32;
        count -= pixelsPerStep;
    }
}

template <bool kAligned>
void Mirror128(void* left, void* right, size_t count) {
    u8* l = static_cast<u8*>(left);
    u8* r = static_cast<u8*>(right);
    while (count) {
        // A register holds exactly one 16-byte pixel, so only the order of registers is reversed,
        // never their contents. One step takes four pixels from each end.
        const __m128i l0 = Ld<kAligned>(l), l1 = Ld<kAligned>(l + 16), l2 = Ld<kAligned>(l + 32), l3 = Ld<kAligned>(l + 48);
        const __m128i r0 = Ld<kAligned>(r), r1 = Ld<kAligned>(r + 16), r2 = Ld<kAligned>(r + 32), r3 = Ld<kAligned>(r + 48);
        St<kAligned>(r, l3);
        St<kAligned>(r + 16, l2);
        St<kAligned>(r + 32, l1);
        St<kAligned>(r + 48, l0);
        St<kAligned>(l, r3);
        St<kAligned>(l + 16, r2);
        St<kAligned>(l + 32, r1);
        St<kAligned>(l + 48, r0);
        l += 64;
        r -= 64;
        count -= 8;
    }
}

template <bool kAligned>
void Lerp(f32* a, const f32* b, size_t count, const f32* t) {
    // The factor is read once, before any store to the row.
    const __m128 tv = _mm_set1_ps(*t);
    // Sixteen floats per step, as four registers. A count of 0 does nothing, and any other must be
    // a multiple of 16.
    for (size_t i = 0; i < count; i += 16) {
        for (size_t k = i; k < i + 16; k += 4) {
            const __m128 av = kAligned ? _mm_load_ps(a + k) : _mm_loadu_ps(a + k);
            const __m128 bv = kAligned ? _mm_load_ps(b + k) : _mm_loadu_ps(b + k);
            // Multiply, then a separate add: the same bits as the scalar form.
            const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(bv, av), tv), av);
            if (kAligned) {
                _mm_store_ps(a + k, r);
            } else {
                _mm_storeu_ps(a + k, r);
            }
        }
    }
}

// Swaps the bytes in each 16-bit lane; the right shift brings in zeros, so 0x1234 becomes 0x3400 |
// 0x0012 = 0x3412.
inline __m128i Swap16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }

template <bool kAligned, __m128i (*Op)(__m128i)>
void SwapBlocks(void* dst, const void* src, size_t words) {
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    for (size_t i = 0; i < words; i += 16, d += 64, s += 64) {
        // All 64 bytes are loaded before the first store, so dst may equal src.
        const __m128i a = Ld<kAligned>(s), b = Ld<kAligned>(s + 16), c = Ld<kAligned>(s + 32), e = Ld<kAligned>(s + 48);
        St<kAligned>(d, Op(a));
        St<kAligned>(d + 16, Op(b));
        St<kAligned>(d + 32, Op(c));
        St<kAligned>(d + 48, Op(e));
    }
}

inline __m128i Swap32(__m128i v) {
    // Exchange the 16-bit halves of every word, then the bytes of each half.
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    // For 0x11223344 the exchange above gives 0x33441122, and swapping bytes within the halves
    // gives 0x44332211.
    return Swap16(v);
}

}  // namespace

void VxCopyMemory_SSE(void* dst, const void* src, size_t bytes) {
    // Queried once, on the first call, and kept for the life of the process. Without fast string
    // moves the copy template receives a null function.
    static const bool fastStrings = HasFastStringMoves();
    CopyForward<Vec128>(dst, src, bytes, fastStrings ? &RepMovsb : nullptr, kRepMovsFrom, kRepMovsTo);
}

void VxReplicatePixels32x2_SSE(void* dst, const void* src, size_t srcBytes) {
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    size_t n = srcBytes;
    while (n >= 64) {
        // Hints the cache four iterations ahead. Running past the end of the source is harmless,
        // since a prefetch does not fault.
        _mm_prefetch(reinterpret_cast<const char*>(s + 256), _MM_HINT_T0);
        for (int k = 0; k < 4; ++k) {
            const __m128i v = LoadU(s + 16 * k);
            // Interleaving a register with itself doubles its pixels: the low half gives p0 p0 p1
            // p1, the high half p2 p2 p3 p3.
            StoreU(d + 32 * k, _mm_unpacklo_epi32(v, v));
            StoreU(d + 32 * k + 16, _mm_unpackhi_epi32(v, v));
        }
        d += 128;
        s += 64;
        n -= 64;
    }
    // Finishes pixel by pixel and stores exactly 8 bytes each time, so nothing is written past the
    // end. For 76 source bytes, one block and three single pixels give 128 + 24 = 152 bytes.
    for (; n >= 4; n -= 4, s += 4, d += 8) {
        int32_t px;
        std::memcpy(&px, s, 4);
        const __m128i v = _mm_cvtsi32_si128(px);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi32(v, v));
    }
}

void VxFillPixels32_SSE(void* dst, u32 value, size_t count) { FillPixels<Vec128, false>(dst, value, count); }
void VxStreamPixels32_SSE(void* dst, u32 value, size_t count) { FillPixels<Vec128, true>(dst, value, count); }

// Makes earlier streaming stores visible before any store that follows the fence.
void VxStreamFence() { _mm_sfence(); }

void VxFillPattern48(void* dst, const void* pattern48, size_t steps) {
    const u8* p = static_cast<const u8*>(pattern48);
    const __m128i a = LoadU(p), b = LoadU(p + 16), c = LoadU(p + 32);
    u8* d = static_cast<u8*>(dst);
    // One test is enough, since each step advances by 96 bytes, a multiple of 16, and so preserves
    // alignment. The pattern may sit at any address because it is loaded unaligned, once.
    if (Aligned16(d)) {
        for (; steps; --steps, d += 96) {
            Store(d, a), Store(d + 16, b), Store(d + 32, c);
            Store(d + 48, a), Store(d + 64, b), Store(d + 80, c);
        }
    } else {
        for (; steps; --steps, d += 96) {
            StoreU(d, a), StoreU(d + 16, b), StoreU(d + 32, c);
            StoreU(d + 48, a), StoreU(d + 64, b), StoreU(d + 80, c);
        }
    }
}

void VxLerpRowFloat_SSE(f32* a, const f32* b, size_t count, const f32* t) { Lerp<true>(a, b, count, t); }
void VxLerpRowFloatU_SSE(f32* a, const f32* b, size_t count, const f32* t) { Lerp<false>(a, b, count, t); }

// The last argument is pixels per step, 64 bytes over the pixel size: 16 here and 8 for the 64-bit
// pixels below.
void VxMirrorRow32(void* left, void* right, size_t count) { Mirror32ByteChunks<true, Reverse32>(left, right, count, 16); }
void VxMirrorRow32U(void* left, void* right, size_t count) { Mirror32ByteChunks<false, Reverse32>(left, right, count, 16); }
void VxMirrorRow64(void* left, void* right, size_t count) { Mirror32ByteChunks<true, Reverse64>(left, right, count, 8); }
void VxMirrorRow64U(void* left, void* right, size_t count) { Mirror32ByteChunks<false, Reverse64>(left, right, count, 8); }
void VxMirrorRow128(void* left, void* right, size_t count) { Mirror128<true>(left, right, count); }
void VxMirrorRow128U(void* left, void* right, size_t count) { Mirror128<false>(left, right, count); }

// The unnamed mask parameter is there only to match VxByteSwapFn, so these builds can stand in for
// the shuffle ones.
void VxSwapBytes16_SSE2(void* dst, const void* src, size_t words, const u8*) { SwapBlocks<true, Swap16>(dst, src, words); }
void VxSwapBytes16U_SSE2(void* dst, const void* src, size_t words, const u8*) { SwapBlocks<false, Swap16>(dst, src, words); }
void VxSwapBytes32_SSE2(void* dst, const void* src, size_t words, const u8*) { SwapBlocks<true, Swap32>(dst, src, words); }

VX_NAMESPACE_END

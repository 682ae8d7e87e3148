// SSE2 builds of the channel-order, row-copy and chroma kernels.
#include <emmintrin.h>

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelOrder.h"
#include "imaging/kernels/ChannelOrderRows.inc"

// Reorders channels, copies rows and fills in chroma with nothing beyond SSE2. Without a byte
// shuffle, 8-bit channels are moved by mask and shift, 16-bit ones by small copies, and float ones
// by a lane shuffle whose immediate is fixed at compile time. Aligned loads and stores are the
// rule here, so misaligned rows fault; the two tail copies each relax one side. Settings are read
// from params, and no state is kept between calls.
VX_NAMESPACE_BEGIN

namespace {

// Slots are 16 bytes apart and loaded aligned, so params must be 16-byte aligned at least.
inline __m128i Slot(const void* params, int k) { return _mm_load_si128(static_cast<const __m128i*>(params) + k); }

inline u32 TailBytes(const void* params) {
    u32 tail;
    std::memcpy(&tail, params, 4);
    return tail;
}

inline void CopyBytes(u8* d, const u8* s, u32 n) {
    for (u32 i = 0; i < n; ++i) d[i] = s[i];
}

// Lane shuffle immediates of order codes 2 to 24 (output lane j takes input
// lane row[j]).
constexpr int Imm(int a, int b, int c, int d) { return a | (b << 2) | (c << 4) | (d << 6); }

// The shuffle instruction encodes its order as an immediate, so it must be a template argument,
// and each order gets its own function.
template <int kImm>
void ReorderChannels32(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    for (u32 u = 0; u < count; ++u) _mm_store_si128(d + u, _mm_shuffle_epi32(_mm_load_si128(s + u), kImm));
}

}  // namespace

// Indexed directly by order code, so entries must not be moved. The 23 functions cover every order
// of four lanes except the unchanged one. The extern declaration in the header gives this const
// array external linkage.
const PFVxOpKernel VxReorderChannels32_SSE2[25] = {
    nullptr,
    nullptr,
    ReorderChannels32<Imm(1, 0, 2, 3)>,
    ReorderChannels32<Imm(0, 2, 1, 3)>,
    ReorderChannels32<Imm(2, 0, 1, 3)>,
    ReorderChannels32<Imm(1, 2, 0, 3)>,
    ReorderChannels32<Imm(2, 1, 0, 3)>,
    ReorderChannels32<Imm(0, 1, 3, 2)>,
    ReorderChannels32<Imm(1, 0, 3, 2)>,
    ReorderChannels32<Imm(0, 3, 1, 2)>,
    ReorderChannels32<Imm(3, 0, 1, 2)>,
    ReorderChannels32<Imm(1, 3, 0, 2)>,
    ReorderChannels32<Imm(3, 1, 0, 2)>,
    ReorderChannels32<Imm(0, 2, 3, 1)>,
    ReorderChannels32<Imm(2, 0, 3, 1)>,
    ReorderChannels32<Imm(0, 3, 2, 1)>,
    ReorderChannels32<Imm(3, 0, 2, 1)>,
    ReorderChannels32<Imm(2, 3, 0, 1)>,
    ReorderChannels32<Imm(3, 2, 0, 1)>,
    ReorderChannels32<Imm(1, 2, 3, 0)>,
    ReorderChannels32<Imm(2, 1, 3, 0)>,
    ReorderChannels32<Imm(1, 3, 2, 0)>,
    ReorderChannels32<Imm(3, 1, 2, 0)>,
    ReorderChannels32<Imm(2, 3, 1, 0)>,
    ReorderChannels32<Imm(3, 2, 1, 0)>,
};

void VxReorderChannels8_SSE2(void* out, const void* in, u32 count, const void* params) {
    __m128i mask[4], left[4], right[4];
    for (int j = 0; j < 4; ++j) {
        mask[j] = Slot(params, j);
        left[j] = Slot(params, 4 + j);
        right[j] = Slot(params, 8 + j);
    }
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    for (u32 u = 0; u < count; ++u) {
        const __m128i x = _mm_load_si128(s + u);
        __m128i r = _mm_setzero_si128();
        // Isolates one source byte per pixel, shifts it to its new place and merges it. With mask
        // 0xFF, left 16 and right 0, pixel 0xAABBCCDD contributes 0x00DD0000. Masking first keeps
        // neighbouring bytes out, and a shift count above 31 clears the contribution.
        for (int j = 0; j < 4; ++j) r = _mm_or_si128(r, _mm_srl_epi32(_mm_sll_epi32(_mm_and_si128(x, mask[j]), left[j]), right[j]));
        _mm_store_si128(d + u, r);
    }
}

void VxReorderChannels16_SSE2(void* out, const void* in, u32 count, const void* params) {
    u32 off[4];
    for (int j = 0; j < 4; ++j) std::memcpy(&off[j], static_cast<const u8*>(params) + 16 * j, 4);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    const size_t pixels = 2 * size_t(count);
    for (size_t p = 0; p < pixels; ++p) {
        const u8* px = s + 8 * p;
        u16 v[4];
        // Offsets 4, 2, 0, 6 exchange the first and third sample. All four are collected in v
        // before the write, so a pixel can be reordered in place.
        for (int j = 0; j < 4; ++j) std::memcpy(&v[j], px + (off[j] & 7), 2);
        std::memcpy(d + 8 * p, v, 8);
    }
}

void VxCopyRow_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    // The mapping returns each vector unchanged, which makes this a plain copy. Tail bytes in
    // params are ignored.
    MapVectors(out, in, count, [](__m128i v) { return v; });
}

void VxCopyRowTail_SSE2(void* out, const void* in, u32 count, const void* params) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // The destination must be 16-byte aligned while the source may start anywhere.
    for (u32 u = 0; u < count; ++u)
        _mm_store_si128(reinterpret_cast<__m128i*>(d + 16 * size_t(u)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * size_t(u))));
    CopyBytes(d + 16 * size_t(count), s + 16 * size_t(count), TailBytes(params));
}

void VxCopyRowTailUnalignedDest_SSE2(void* out, const void* in, u32 count, const void* params) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // The alignment needs are reversed here: the source must be aligned, the destination need not
    // be.
    for (u32 u = 0; u < count; ++u)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * size_t(u)),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(s + 16 * size_t(u))));
    CopyBytes(d + 16 * size_t(count), s + 16 * size_t(count), TailBytes(params));
}

void VxChromaAverageU16_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    // Channels 1 and 2 of the odd (upper) pixel of a unit.
    const __m128i keep = _mm_set_epi16(0, -1, -1, 0, 0, 0, 0, 0);
    for (u32 u = 0; u < count; ++u) {
        const __m128i cur = _mm_load_si128(s + u);
        const __m128i nxt = (u + 1 < count) ? _mm_load_si128(s + u + 1) : cur;
        // Shifting by 8 bytes puts the even pixels of this unit and the next over the odd
        // position. Values 100 and 103 average to 102, and in the last unit nxt equals cur, so the
        // left value comes back.
        const __m128i avg = _mm_avg_epu16(_mm_slli_si128(cur, 8), _mm_slli_si128(nxt, 8));
        _mm_store_si128(d + u, _mm_or_si128(cur, _mm_and_si128(avg, keep)));
    }
}

void VxChromaAverageF32InPlace_SSE2(void* out, const void* /*in*/, u32 count, const void* /*params*/) {
    float* d = static_cast<float*>(out);
    // Lanes 1 and 2 pass; without the mask, channels 0 and 3 of the odd pixel would be OR-ed with
    // neighbour data.
    const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, 0));
    const __m128 half = _mm_set1_ps(0.5f);
    for (u32 p = 1; p < count; p += 2) {
        const __m128 left = _mm_load_ps(d + 4 * size_t(p - 1));
        // With an even count the last odd pixel copies its left neighbour. With an odd count the
        // row ends on an even pixel and each odd one has both neighbours.
        const __m128 v = (p + 1 < count) ? _mm_mul_ps(_mm_add_ps(left, _mm_load_ps(d + 4 * size_t(p + 1))), half) : left;
        float* px = d + 4 * size_t(p);
        _mm_store_ps(px, _mm_or_ps(_mm_load_ps(px), _mm_and_ps(v, keep)));
    }
}

namespace {
// Handles one pixel per step with aligned accesses, so all rows must be 16-byte aligned. As a step
// is already the smallest amount, Tail simply forwards to it.
struct SChromaSse {
    static constexpr u32 kPixels = 1;
    static void Step(float* d, const float* a, const float* b, const float* c) {
        const __m128 x = _mm_mul_ps(_mm_add_ps(_mm_load_ps(a), _mm_load_ps(b)), chroma::Half4());
        _mm_store_ps(d, _mm_or_ps(_mm_load_ps(c), _mm_and_ps(x, chroma::Keep4())));
    }
    static void Tail(float* d, const float* a, const float* b, const float* c) { Step(d, a, b, c); }
};
}  // namespace

void VxChromaAverageRowsF32_SSE2(void* out, const void* in, u32 count, const void* /*params*/) {
    chroma::AverageRows<SChromaSse>(out, in, count);
}

VX_NAMESPACE_END

// SSE2 builds of the mirror, row exchange, invert and masked merge kernels.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/MirrorInvert.h"
#include "imaging/kernels/MirrorInvert.inc"

// Binds the shared row templates to 128-bit registers. For the mirrors, the template is given a
// function that reverses the pixels inside one register, and that function is all that differs
// between pixel sizes.
VX_NAMESPACE_BEGIN

using arrange_lanes::S128;

namespace {

// Reverses eight words in three steps, as SSE2 has no shuffle across all of them: 0 1 2 3 4 5 6 7
// becomes 3 2 1 0 4 5 6 7, then 3 2 1 0 7 6 5 4, and swapping the halves gives 7 6 5 4 3 2 1 0.
__m128i Reverse16(__m128i v) {
    v = _mm_shufflelo_epi16(v, 0x1B);
    v = _mm_shufflehi_epi16(v, 0x1B);
    return _mm_shuffle_epi32(v, 0x4E);
}

}  // namespace

void VxMirrorRow8_SSE2(void* out, const void*, u32 count, const void*) {
    mirror_invert::MirrorRow<S128>(out, count, [](__m128i v) {
        // Reversing words leaves each byte pair in its old order, 14 15 12 13 and so on; the two
        // shifts then swap within the pairs to give 15 14 13 12.
        v = Reverse16(v);
        return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    });
}
void VxMirrorRow16_SSE2(void* out, const void*, u32 count, const void*) { mirror_invert::MirrorRow<S128>(out, count, Reverse16); }
void VxMirrorRow32_SSE2(void* out, const void*, u32 count, const void*) {
    mirror_invert::MirrorRow<S128>(out, count, [](__m128i v) { return _mm_shuffle_epi32(v, 0x1B); });
}
void VxMirrorRow64_SSE2(void* out, const void*, u32 count, const void*) {
    // Swaps the two 8-byte halves and leaves the channels inside each pixel in order.
    mirror_invert::MirrorRow<S128>(out, count, [](__m128i v) { return _mm_shuffle_epi32(v, 0x4E); });
}
void VxMirrorRow128_SSE2(void* out, const void*, u32 count, const void*) {
    // One pixel fills the register, so nothing moves within it and only the order of registers
    // changes.
    mirror_invert::MirrorRow<S128>(out, count, [](__m128i v) { return v; });
}

void VxSwapRows_SSE2(void* out, const void* in, u32 count, const void*) { mirror_invert::SwapRows<S128>(out, in, count); }
void VxInvertInt_SSE2(void* out, const void* in, u32 count, const void* params) { mirror_invert::InvertInt<S128>(out, in, count, params); }
void VxInvertF32_SSE2(void* out, const void* in, u32 count, const void* params) { mirror_invert::InvertF32<S128>(out, in, count, params); }
void VxMergeAlternateMasked_SSE2(void* out, const void* in, u32 count, const void* params) {
    mirror_invert::MergeMasked<S128>(out, in, count, params);
}

VX_NAMESPACE_END

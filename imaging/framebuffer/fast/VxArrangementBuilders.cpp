// Builders of the arrangement, mirror, invert, clamp, statistics and mosaic
// recipes.
#include "imaging/framebuffer/fast/detail/VxArrangementBuilders.h"

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ClampMinMax.h"
#include "imaging/kernels/MirrorInvert.h"
#include "imaging/kernels/Planes.h"

// Turns a sample type and the processor's features into a recipe: a kernel picked by a Select
// function, the whole steps of input and output units it runs in, and the constants it reads from
// numbered parameter slots. The builders share no state, and a refused argument or a failed
// creation gives nullptr, which callers must test. Constants are laid out for the kernel actually
// picked, so where builds differ the code compares m_pKernel after Create and fills the slots to
// match. A new kernel build therefore needs its parameters set here too.
VX_NAMESPACE_BEGIN

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

bool ValidType(u32 t) { return t >= 1 && t <= kVxSampleTypeLast; }

// Integer bound: [0, 1] (NaN as 0) times the largest code, truncated.
u32 CodeBound(f32 v, u32 max) {
    // NaN fails the first compare and becomes 0. With a largest code of 255, 0.5 gives 127.5 and
    // is stored as 127, while 1.0 and above give 255.
    const f32 c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return u32(c * f32(max));
}

}  // namespace

Recipe* poMakeMirrorOp(u32 type, bool planar, bool vertical, const CVxCPUInfo& cpu) {
    if (!ValidType(type)) return nullptr;
    // Swapping whole rows does not depend on what a pixel holds, so the type is only validated
    // here.
    if (vertical) return Recipe::Create(SelectSwapRows(cpu), 4, 4);
    // p is the group of bytes that must keep its inner order: one sample in a plane, a whole
    // four-sample pixel when interleaved. An interleaved 8-bit pixel gives 4, an interleaved float
    // pixel 16.
    const u32 p = CVxFastFrameBuffer::BytesPerSample(type) * (planar ? 1 : 4);
    Recipe* r = Recipe::Create(SelectMirrorRow(p, cpu), p == 16 ? 8 : 4, p == 16 ? 8 : 4);
    if (!r) return nullptr;
    r->m_Flags[Recipe::kOutputOnly] = 1;
    r->m_Flags[Recipe::kMirrorInPlace] = 1;
    if (r->m_pKernel == VxMirrorRowBytes_SSSE3) {
        u8 pattern[16];
        // Single bytes are fully reversed, 15 down to 0. Two-byte samples reverse as pairs, 14,
        // 15, 12, 13 down to 0, 1, so that the bytes inside a sample keep their order.
        for (u32 i = 0; i < 16; ++i) pattern[i] = u8(p == 1 ? 15 - i : 14 - 2 * (i / 2) + (i & 1));
        r->SetParamBytes(0, pattern);
    }
    return r;
}

Recipe* poMakeMinMaxOp(u32 type, const CVxCPUInfo& cpu) {
    const u32 units = type == kVxSampleF32 ? 8 : 4;
    Recipe* r = Recipe::Create(SelectMinMax(type, cpu), units, units);
    if (r) r->m_uKind = Recipe::kKindReduction;
    return r;
}

Recipe* poMakeClampOp(u32 type, u32 order, f32 l0, f32 h0, f32 l1, f32 h1, f32 l2, f32 h2, f32 l3, f32 h3, const CVxCPUInfo& cpu) {
    if (!ValidType(type) || order < 1 || order > 24) return nullptr;
    const u32 max = CVxFastFrameBuffer::MaxCodeValue(type);
    const bool isFloat = type == kVxSampleF32 || type == kVxSampleF16;
    if (!isFloat && max == 0) return nullptr;  // type 12: no code range to scale by
    const u32 units = type == kVxSampleF32 ? 8 : 4;
    Recipe* r = Recipe::Create(SelectClamp(type, cpu), units, units);
    if (!r) return nullptr;
    const f32 lo[4] = {l0, l1, l2, l3}, hi[4] = {h0, h1, h2, h3};
    // Slot 0 collects the low limits and slot 1 the high ones, each a 16-byte image of stored
    // pixels. Limits arrive by logical channel but must lie at the position where that channel is
    // stored. Both float types use 32-bit limits, so one pixel fills the 16 bytes.
    u8 slot[2][16] = {};
    for (u32 pos = 0; pos < 4; ++pos) {
        const u32 c = ChannelOrderTable[order][pos];  // the channel stored at pos
        for (u32 s = 0; s < 2; ++s) {
            const f32 v = s ? hi[c] : lo[c];
            if (isFloat) {
                std::memcpy(slot[s] + 4 * pos, &v, 4);
            } else if (type == kVxSampleU8) {
                // Four pixels fit in 16 bytes: the limit for position 2 goes to bytes 2, 6, 10 and
                // 14.
                for (u32 px = 0; px < 4; ++px) slot[s][4 * px + pos] = u8(CodeBound(v, max));
            } else {
                // Two pixels of 16-bit samples fit: the limit for position 1 goes to bytes 2 and
                // 10.
                const u16 w = u16(CodeBound(v, max));
                for (u32 px = 0; px < 2; ++px) std::memcpy(slot[s] + 8 * px + 2 * pos, &w, 2);
            }
        }
    }
    r->SetParamBytes(0, slot[0]);
    r->SetParamBytes(1, slot[1]);
    return r;
}

Recipe* poMakeDeinterleaveOp(u32 type, u32 planes, const CVxCPUInfo& cpu) {
    if (!ValidType(type)) return nullptr;
    const u32 b = CVxFastFrameBuffer::BytesPerSample(type);
    // Units are 16 bytes. Eight float pixels are 128 bytes, so 8 units in give 2 units in each
    // plane; smaller samples step by 4 in and 1 out.
    Recipe* r = Recipe::Create(SelectSplitPlanes(b, planes, cpu), b == 4 ? 8 : 4, b == 4 ? 2 : 1);
    if (r && b != 4 && cpu.Has(eVxSSSE3)) r->SetParamBytes(0, b == 1 ? kSplitMask8 : kSplitMask16);
    return r;
}

Recipe* poMakeInterleaveOp(u32 type, bool constantFourth, const CVxCPUInfo& cpu) {
    if (!ValidType(type)) return nullptr;
    const u32 b = CVxFastFrameBuffer::BytesPerSample(type);
    Recipe* r = Recipe::Create(SelectInterleavePlanes(b, cpu), b == 4 ? 2 : 1, b == 4 ? 8 : 4);
    if (!r) return nullptr;
    // The step is 0 for a constant fourth source, otherwise the 32 bytes of the AVX float build or
    // the 16 of the others. It occupies the first byte of the slot and the rest stays zero.
    const u32 step = constantFourth ? 0 : r->m_pKernel == VxInterleavePlanesF32_AVX ? 32 : 16;
    const u8 slot[16] = {u8(step)};
    r->SetParamBytes(0, slot);
    return r;
}

Recipe* poMakeChannelExtractOp(u32 type, u32 p, const CVxCPUInfo& cpu) {
    // p is the stored position inside the pixel, not the logical channel; SetLayout translates
    // with PositionOf before calling.
    if (!ValidType(type) || p > 3) return nullptr;
    const u32 b = CVxFastFrameBuffer::BytesPerSample(type);
    Recipe* r = Recipe::Create(SelectExtractChannel(b, p, cpu), b == 4 ? 8 : 4, b == 4 ? 2 : 1);
    if (!r) return nullptr;
    if (r->m_pKernel == VxExtractChannelShuffle_SSSE3 || r->m_pKernel == VxExtractChannelShuffle_AVX2) {
        r->SetParamBytes(0, (b == 1 ? kExtractMask8 : kExtractMask16) + 4 * p);
    } else if (b != 4) {
        // The shift is in bits, so position 2 is 16 for 8-bit samples and 32 for 16-bit ones. It
        // is 64 bits wide because SSE shifts take their count from the low half of a register.
        const u64 shift = (b == 1 ? 8 : 16) * p;
        u8 slot[16] = {};
        std::memcpy(slot, &shift, 8);
        r->SetParamBytes(0, slot);
    } else if (r->m_pKernel == VxExtractChannelF32_AVX2 || r->m_pKernel == VxExtractChannelF32_AVX512) {
        u32 lanes[8];
        // Indices of position p among the 32 floats of eight pixels: p = 1 gives 1, 5, 9 and so on
        // up to 29.
        for (u32 i = 0; i < 8; ++i) lanes[i] = p + 4 * i;
        r->SetParamBytes32(0, lanes);
    }
    return r;
}

Recipe* poMakeInvertOp(u32 type, const u8 mask[16], const CVxCPUInfo& cpu) {
    if (!ValidType(type) || !mask) return nullptr;
    const bool isFloat = type == kVxSampleF32 || type == kVxSampleF16;
    Recipe* r = Recipe::Create(SelectInvert(isFloat, cpu), isFloat ? 8 : 4, isFloat ? 8 : 4);
    if (!r) return nullptr;
    if (isFloat) {
        u8 keep[16];
        // XOR cannot invert a float, so the float kernels get the mask, its complement and the
        // constant 1.0 in three slots.
        for (u32 i = 0; i < 16; ++i) keep[i] = u8(~mask[i]);
        r->SetParamBytes(0, mask);
        r->SetParamBytes(1, keep);
        r->SetParamFloat(2, 1.0f);
    } else if (type == kVxSampleU8) {
        // A full mask byte is already the largest 8-bit code, so the mask needs no trimming.
        r->SetParamBytes(0, mask);
    } else {
        // XOR with the largest code is max - x for every code up to max.
        const u16 max = u16(CVxFastFrameBuffer::MaxCodeValue(type));
        u8 slot[16];
        for (u32 i = 0; i < 8; ++i) {
            u16 w;
            std::memcpy(&w, mask + 2 * i, 2);
            // Trimming the mask to the code range keeps the unused high bits clear. With a largest
            // code of 0x03FF, the code 0x0100 becomes 0x02FF, which is 1023 - 256.
            w &= max;
            std::memcpy(slot + 2 * i, &w, 2);
        }
        r->SetParamBytes(0, slot);
    }
    return r;
}

Recipe* poMakeAlternateMergeOp(u32 type, const CVxCPUInfo& cpu) {
    if (!ValidType(type)) return nullptr;
    const u32 b = CVxFastFrameBuffer::BytesPerSample(type);
    Recipe* r = Recipe::Create(SelectMergeAlternate(b, cpu), b == 4 ? 8 : 4, b == 4 ? 8 : 4);
    if (!r) return nullptr;
    // The masked builds take two complementary masks, so each sample comes from exactly one
    // source. On this little-endian layout slot 0 covers the even samples and slot 1 the odd ones.
    if (r->m_pKernel == VxMergeAlternateMasked_SSE2 || r->m_pKernel == VxMergeAlternateMasked_AVX) {
        if (b == 1) {
            r->SetParamU16(0, 0x00FF);
            r->SetParamU16(1, 0xFF00);
        } else if (b == 2) {
            r->SetParamU32(0, 0x0000FFFF);
            r->SetParamU32(1, 0xFFFF0000);
        } else {
            r->SetParamU64(0, 0x00000000FFFFFFFFull);
            r->SetParamU64(1, 0xFFFFFFFF00000000ull);
        }
    }
    return r;
}

Recipe* poMakeQuadSplitOp(u32 type, const CVxCPUInfo& cpu) {
    if (!ValidType(type) || (type != kVxSampleU8 && type < kVxSampleU15)) return nullptr;
    return Recipe::Create(SelectBayerQuadToPlanes(CVxFastFrameBuffer::BytesPerSample(type), cpu), 2, 1);
}

Recipe* poMakeRowDuplicateOp(const CVxCPUInfo& cpu) { return Recipe::Create(SelectDuplicateRow(cpu), 4, 4); }

VX_NAMESPACE_END

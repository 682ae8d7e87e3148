// Builders of the channel-order, row-copy and chroma-fill recipes.
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"

#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelOrder.h"

// Builds recipes that rearrange or copy samples, plus the averages used for chroma. The
// channel-order constants are computed at compile time into one set of tables, from which
// poMakeChannelOrderOp takes shuffle bytes or shift counts, whichever the chosen kernel reads.
// Where a builder sets no units, the recipe keeps those that Create gave it.
VX_NAMESPACE_BEGIN

namespace {

// Shuffle patterns of orders 2 to 24: 8-bit byte 4p + j = 4p + row[j];
// 16-bit bytes 8p + 2j (+1) = 8p + 2 row[j] (+1).
struct SShuffleTables {
    // The first index is order - 2, so 23 entries cover orders 2 to 24.
    u8 bytes8[23][16];
    u8 bytes16[23][16];
    // 8-bit reorder without SSSE3: left and right shift per source byte.
    u8 left8[23][4];
    // A byte that stays in place has 0 in both shift arrays, and one that moves has 0 in one of
    // them.
    u8 right8[23][4];
};

constexpr SShuffleTables MakeShuffleTables() {
    SShuffleTables t{};
    for (u32 order = 2; order <= 24; ++order) {
        // A row of 2, 1, 0, 3 gives 8-bit patterns starting 2, 1, 0, 3, 6, 5, 4, 7 and a 16-bit
        // pattern starting 4, 5, 2, 3, 0, 1, 6, 7.
        const u8* row = ChannelOrderTable[order];
        for (u32 p = 0; p < 4; ++p)
            for (u32 j = 0; j < 4; ++j) t.bytes8[order - 2][4 * p + j] = u8(4 * p + row[j]);
        for (u32 p = 0; p < 2; ++p)
            for (u32 j = 0; j < 4; ++j) {
                t.bytes16[order - 2][8 * p + 2 * j] = u8(8 * p + 2 * row[j]);
                t.bytes16[order - 2][8 * p + 2 * j + 1] = u8(8 * p + 2 * row[j] + 1);
            }
        // The shifts are indexed by source byte, so a row has to name each channel once to fill
        // all four entries. With 2, 1, 0, 3, source byte 2 moves right by 16 bits and byte 0 left
        // by 16.
        for (u32 k = 0; k < 4; ++k) {  // source byte row[k] moves to byte k
            const u32 j = row[k];
            t.left8[order - 2][j] = u8(k > j ? 8 * (k - j) : 0);
            t.right8[order - 2][j] = u8(j > k ? 8 * (j - k) : 0);
        }
    }
    return t;
}

constexpr SShuffleTables kShuffle = MakeShuffleTables();

}  // namespace

CVxFastFrameBuffer::COpRecipe* poMakeChannelOrderOp(u32 order, u32 sampleType, const CVxCPUInfo& cpu) {
    if (order < 2 || order > 24 || sampleType < 1 || sampleType > kVxSampleTypeLast) return nullptr;
    CVxFastFrameBuffer::COpRecipe* r = CVxFastFrameBuffer::COpRecipe::Create();
    if (!r) return nullptr;
    const u32 bytes = CVxFastFrameBuffer::BytesPerSample(sampleType);
    if (bytes == 4) {
        // This kernel array is indexed by the order itself, without the - 2 of the shuffle tables.
        r->m_pKernel = VxReorderChannels32_SSE2[order];
        r->m_uInputUnits = r->m_uOutputUnits = 8;
        return r;
    }
    if (PFVxOpKernel shuffle = SelectShuffleBytesOp(cpu)) {
        r->m_pKernel = shuffle;
        r->SetParamBytes(0, bytes == 1 ? kShuffle.bytes8[order - 2] : kShuffle.bytes16[order - 2]);
        return r;
    }
    if (bytes == 1) {
        r->m_pKernel = VxReorderChannels8_SSE2;
        for (u32 j = 0; j < 4; ++j) {
            // Slot j isolates source byte j, with 0x00FF0000 for j = 2; slots 4 + j and 8 + j hold
            // that byte's left and right shift.
            r->SetParamU32(j, 0xFFu << (8 * j));
            r->SetParamU64(4 + j, kShuffle.left8[order - 2][j]);
            r->SetParamU64(8 + j, kShuffle.right8[order - 2][j]);
        }
    } else {
        r->m_pKernel = VxReorderChannels16_SSE2;
        for (u32 j = 0; j < 4; ++j) {
            // Byte offset of the 16-bit sample wanted at position j: a row entry of 2 gives 4.
            const u32 offset = 2u * ChannelOrderTable[order][j];
            u8 slot[16] = {};
            slot[0] = u8(offset);
            r->SetParamBytes(j, slot);
        }
    }
    return r;
}

CVxFastFrameBuffer::COpRecipe* poMakeRowCopyOp(bool sourceAligned, bool destinationAligned, u32 tailBytes, const CVxCPUInfo& cpu) {
    CVxFastFrameBuffer::COpRecipe* r = CVxFastFrameBuffer::COpRecipe::Create();
    if (!r) return nullptr;
    r->m_Flags[CVxFastFrameBuffer::COpRecipe::kRowCopy] = 1;
    if (destinationAligned) {
        // Only a fully aligned copy with no tail can do without the tail kernel and its byte count
        // in slot 0.
        if (sourceAligned && tailBytes == 0) {
            r->m_pKernel = SelectCopyRow(cpu);
            return r;
        }
        r->m_pKernel = SelectCopyRowTail(cpu);
        r->m_Flags[CVxFastFrameBuffer::COpRecipe::kUnalignedSource] = 1;
    } else {
        r->m_pKernel = SelectCopyRowTailUnalignedDest(cpu);
        r->m_Flags[CVxFastFrameBuffer::COpRecipe::kExactOutput] = 1;
    }
    r->SetParamU32(0, tailBytes);
    return r;
}

CVxFastFrameBuffer::COpRecipe* poMakeChromaAverageOp(u32 sampleType, bool horizontal, const CVxCPUInfo& cpu) {
    const bool isFloat = sampleType == kVxSampleF32;
    const bool isU16 = sampleType >= kVxSampleU16 && sampleType <= kVxSampleTypeLast;
    // Floats can be averaged along a row or across rows, 16-bit integers along a row only; 8-bit
    // and half-float samples get null.
    if (!(isFloat || (isU16 && horizontal))) return nullptr;
    CVxFastFrameBuffer::COpRecipe* r = CVxFastFrameBuffer::COpRecipe::Create();
    if (!r) return nullptr;
    if (isU16) {
        r->m_pKernel = SelectChromaAverageU16(cpu);
        return r;
    }
    r->m_uInputUnits = r->m_uOutputUnits = 8;
    if (horizontal) {
        r->m_pKernel = VxChromaAverageF32InPlace_SSE2;
        r->m_Flags[CVxFastFrameBuffer::COpRecipe::kOutputOnly] = 1;  // works in place in the destination
    } else {
        r->m_pKernel = SelectChromaAverageRowsF32(cpu);
    }
    return r;
}

VX_NAMESPACE_END

// Builders of the import, export and colour-model recipes.
#include "imaging/framebuffer/fast/detail/VxIOBuilders.h"

#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ByteOrder.h"
#include "imaging/kernels/ChannelOrder.h"
#include "imaging/kernels/ColorModel.h"
#include "imaging/kernels/Pack.h"
#include "imaging/kernels/Unpack.h"

// Maps a numeric code for a format, pack kind or colour-model target, together with the
// processor's features, to a recipe: a kernel pointer, its input and output units, and constants
// in numbered parameter slots. No pixel is touched here; the kernel reads the slots when the
// recipe runs. The slot contents therefore have to match the kernel that was picked, which is why
// CPU tests stand beside many of the SetParam calls. Arguments without a kernel give null, and so
// does a failed allocation.
VX_NAMESPACE_BEGIN

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

// A null kernel returns before anything is allocated, so callers pass a Select result straight in
// and need a single null check for both a missing kernel and a failed Create.
Recipe* NewRecipe(PFVxOpKernel kernel, u32 in, u32 out) {
    if (!kernel) return nullptr;
    Recipe* r = Recipe::Create();
    if (!r) return nullptr;
    r->m_pKernel = kernel;
    r->m_uInputUnits = in;
    r->m_uOutputUnits = out;
    return r;
}

}  // namespace

Recipe* poMakeUnpackOp(i32 code, u16 blackOffset, const CVxCPUInfo& cpu) {
    if (code < 8 || code > 38) return nullptr;
    SVxUnpackRates rates;
    if (!GetUnpackRates(u32(code), rates)) return nullptr;
    Recipe* r = NewRecipe(SelectUnpackKernel(u32(code), cpu), rates.in, rates.out);
    // Code 8 is the one format that gets a parameter, the black offset in slot 0; for the other
    // codes blackOffset is ignored.
    if (r && code == 8) r->SetParamU16(0, blackOffset);
    return r;
}

Recipe* poMakeByteSwapOp(u32 elementBytes, const CVxCPUInfo& cpu) {
    const u8* pattern = elementBytes == 2   ? kVxSwapPattern16
                        : elementBytes == 4 ? kVxSwapPattern32
                        : elementBytes == 8 ? kVxSwapPattern64
                                            : nullptr;
    if (!pattern) return nullptr;
    // One byte shuffle serves 2, 4 and 8-byte elements because the pattern alone carries the
    // element size. Without it the size selects an SSE2 kernel, which gets no parameter.
    if (PFVxOpKernel shuffle = SelectShuffleBytesOp(cpu)) {
        Recipe* r = NewRecipe(shuffle, 4, 4);
        if (r) r->SetParamBytes(0, pattern);
        return r;
    }
    return NewRecipe(SelectSwapBytesOpSSE2(elementBytes), 4, 4);
}

Recipe* poMakePackOp(u32 kind, u32 sampleType, const CVxCPUInfo& cpu) {
    if (kind == 1) {
        if (sampleType < 1 || sampleType > kVxSampleTypeLast) return nullptr;
        const u32 bytes = CVxFastFrameBuffer::BytesPerSample(sampleType);
        Recipe* r = NewRecipe(SelectDropFourthChannel(bytes, cpu), 4, 3);
        // The four drop patterns fill slots 0 to 3 for the byte-shuffle case only; 4-byte samples
        // and processors without SSSE3 get no parameters.
        if (r && bytes != 4 && cpu.Has(eVxSSSE3)) {
            const u8(*patterns)[16] = bytes == 1 ? kVxDropFourthPatternsU8 : kVxDropFourthPatternsU16;
            for (u32 k = 0; k < 4; ++k) r->SetParamBytes(k, patterns[k]);
        }
        return r;
    }
    // The word packings read 16-bit integer samples only.
    const bool integer16 = sampleType >= kVxSampleU16 && sampleType <= kVxSampleTypeLast;
    if (kind == 3 && integer16) {
        Recipe* r = NewRecipe(SelectPackRGB10(cpu), 4, 2);
        if (r) r->m_Flags[Recipe::kExactOutput] = 1;
        return r;
    }
    // Units 6/4 fit three 16-bit samples, 6 bytes, going into one 4-byte word; kind 3 has 4/2
    // because it takes four samples, 8 bytes, per word.
    if (kind == 4 && integer16) return NewRecipe(SelectPackRGB10FromRGB(cpu), 6, 4);
    return nullptr;
}

Recipe* poMakeImportAdjustOp(i32 code, u32 b, const CVxCPUInfo& cpu) {
    const bool ssse3 = cpu.Has(eVxSSSE3);
    switch (code) {
        case 2: {
            if (b != 1 && b != 2 && b != 4) return nullptr;
            Recipe* r = NewRecipe(SelectExpandRGBToRGBA(b, cpu), 3, 4);
            if (!r) return nullptr;
            if (b == 4) {
                const f32 one[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                r->SetParamBytes(0, one);
                // Without SSE4.1 slot 1 also carries a mask that keeps the three colour lanes and
                // zeroes the fourth, where the 1.0 of slot 0 belongs.
                if (!cpu.Has(eVxSSE41)) {
                    const u32 keep[4] = {~0u, ~0u, ~0u, 0};
                    r->SetParamBytes(1, keep);
                }
                return r;
            }
            // Slot 0 holds a full-scale fourth sample: in little-endian order 0xFF000000 sets byte
            // 3 of a 4-byte pixel, and the 64-bit value sets the last word of an 8-byte pixel.
            if (b == 1)
                r->SetParamU32(0, 0xFF000000u);
            else
                r->SetParamU64(0, 0xFFFF000000000000ull);
            if (ssse3) {
                const u8(*patterns)[16] = b == 1 ? kVxExpandRGBPatternsU8 : kVxExpandRGBPatternsU16;
                r->SetParamBytes(1, patterns[0]);
                r->SetParamBytes(2, patterns[1]);
            } else if (b == 1) {
                r->SetParamU32(1, 0x00FFFFFFu);
            } else {
                r->SetParamU64(1, 0x0000FFFFFFFFFFFFull);
            }
            return r;
        }
        case 6:
        case 7:
            return NewRecipe(VxWidenU8ToU16_SSE2, 2, 4);
        case 15:
        case 16:
        case 23:
        case 24:
            return NewRecipe(VxTakeLowHalves_SSE2, 4, 2);
        case 17:
        case 18:
        case 25:
            return NewRecipe(VxTakeHighHalves_SSE2, 4, 2);
        case 19:
        case 21: {
            PFVxOpKernel shuffle = SelectShuffleBytesOp(cpu);
            Recipe* r = NewRecipe(shuffle ? shuffle : VxReorder422U16_SSE2, 4, 4);
            if (r && shuffle) r->SetParamBytes(0, kVxReorder422Pattern);
            return r;  // the word-shuffle kernel ORs slot 0, which stays 0
        }
        case 20:
        case 22: {
            Recipe* r = NewRecipe(SelectShuffleOrU16(cpu), 4, 4);
            if (!r) return nullptr;
            // Slot 0 is taken by the fourth-sample bits, so the reorder pattern moves to slot 1,
            // unlike codes 19 and 21, which keep the same pattern in slot 0.
            r->SetParamU64(0, 0xFFFF000000000000ull);
            if (ssse3) r->SetParamBytes(1, kVxReorder422Pattern);
            return r;
        }
        case 37:
            return NewRecipe(SelectDecodeExpMant(cpu), 4, 4);
        default:
            return nullptr;
    }
}

// Codes 23 to 25 also get a recipe from poMakeImportAdjustOp, so the code alone does not tell
// which builder applies; the caller decides.
Recipe* poMakePairExpandOp(i32 code, u32 sampleType, const CVxCPUInfo& cpu) {
    const bool ssse3 = cpu.Has(eVxSSSE3);
    if (code == 4 && sampleType == kVxSampleU8) {
        Recipe* r = NewRecipe(ssse3 ? VxShuffleOrU8_SSSE3 : VxUnpack422U8_SSE2, 2, 4);
        if (r && ssse3) {
            r->SetParamU32(0, 0xFF000000u);
            r->SetParamBytes(1, kVxPair422PatternsU8[0]);
            r->SetParamBytes(2, kVxPair422PatternsU8[1]);
        }
        return r;
    }
    // Code 4 with wider samples has no pair expansion: its memory is 8-bit.
    if (code >= 23 && code <= 28) {
        // The SSSE3 kernel is the one used for 8-bit code 4: its patterns address bytes, so 16-bit
        // samples need only other patterns and another fourth-sample value.
        Recipe* r = NewRecipe(ssse3 ? VxShuffleOrU8_SSSE3 : VxUnpack422U16_SSE2, 2, 4);
        if (!r) return nullptr;
        const u16 m = u16(CVxFastFrameBuffer::MaxCodeValue(kVxSampleU10));
        const u16 fourth[8] = {0, 0, 0, m, 0, 0, 0, m};
        r->SetParamBytes(0, fourth);
        if (ssse3) {
            r->SetParamBytes(1, kVxPair422PatternsU16[0]);
            r->SetParamBytes(2, kVxPair422PatternsU16[1]);
        } else {
            // Keeps words 0 to 2 and word 4 and clears words 3 and 5 to 7, so both nonzero words
            // of the fourth-sample value, 3 and 7, fall on cleared places.
            const u16 keep[8] = {0xFFFF, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0, 0, 0};
            r->SetParamBytes(1, keep);
        }
        return r;
    }
    if (code == 29) {
        PFVxOpKernel shuffle = SelectShuffleBytesOp(cpu);
        Recipe* r = NewRecipe(shuffle ? shuffle : VxReorderFixed29_SSE2, 4, 4);
        if (r && shuffle) r->SetParamBytes(0, kVxReorder29Pattern);
        return r;
    }
    return nullptr;
}

Recipe* poMakeColorModelOp(i32 target, const CVxCPUInfo& cpu) {
    if (target == 7 || target == 11) {
        Recipe* r = NewRecipe(SelectColorModel(target, cpu), 8, 8);
        // Targets 7 and 11 keep the units equal and need the all-planes flag; target 1 turns 2
        // units into 8 and runs without it.
        if (r) r->m_Flags[Recipe::kAllPlanes] = 1;
        return r;
    }
    if (target == 1) return NewRecipe(SelectColorModel(target, cpu), 2, 8);
    return nullptr;
}

VX_NAMESPACE_END

// The one-pass developed-row recipe.
#include "imaging/framebuffer/fast/detail/VxDevelopedRowBuilder.h"

#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/DevelopedRow.h"

// Packs the constants of a whole developed row, from 16-bit input through a matrix or gain and
// offset and a table to the output samples, into one recipe. The input scale, the matrix
// narrowing, the form of the sums and the fourth sample follow the separate recipes. The table is
// referenced by address, so it must outlive the recipe. A caller may first fill a table of
// finished output samples with VxMakeDevelopedSampleTable and pass it in, which replaces the float
// table for integer output.
VX_NAMESPACE_BEGIN

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

void SetFloats(Recipe* r, u32 slot, f32 a, f32 b, f32 c, f32 d) {
    const f32 v[4] = {a, b, c, d};
    r->SetParamBytes(slot, v);
}

// The sum form of the matrix or gain/offset build the separate recipe
// would run on this processor.
u32 SumForm(bool matrix, const CVxCPUInfo& cpu) {
    // Fused and separate multiply-adds round differently, as do different orders of addition, so
    // the form follows the kernel that the selector returns. Every matrix kernel other than the
    // SSE2 and AVX512 ones counts as pairwise.
    if (!matrix) {
        const PFVxOpKernel k = SelectGainOffsetF32(cpu);
        return k == VxGainOffsetF32_FMA || k == VxGainOffsetF32_AVX512 ? eVxDevelopedGainOffsetFused : eVxDevelopedGainOffset;
    }
    const PFVxOpKernel k = SelectMatrixRGBA(cpu, 1, 1);
    if (k == VxMatrixRGBA_SSE2) return eVxDevelopedSumSeparate;
    if (k == VxMatrixRGBA_AVX512) return eVxDevelopedSumFused;
    return eVxDevelopedSumPairwise;
}

// The fourth sample as the fill recipe stores it.
u32 FourthBits(u32 type, f32 v) {
    // Starting from zero gives defined bits even where a sample is narrower than four bytes.
    u8 bytes[4] = {};
    CVxFastFrameBuffer::FillSampleBytes(type, v, bytes);
    u32 bits;
    std::memcpy(&bits, bytes, 4);
    return bits;
}

}  // namespace

Recipe* poMakeDevelopedRowOp(const f64* matrix, const f32* gainOffset, const void* table, u32 outputType, const f32* fourth,
                             bool streamOutput, const void* sampleTable, const CVxCPUInfo& cpu) {
    // The float table is required even when a sample table is given. If both matrix and gainOffset
    // are present, the matrix wins.
    if (!table || (!matrix && !gainOffset)) return nullptr;
    if (outputType != kVxSampleU8 && outputType != kVxSampleU15 && outputType != kVxSampleF32) return nullptr;
    const PFVxOpKernel kernel = SelectDevelopedRow(cpu);
    if (!kernel) return nullptr;
    Recipe* r = Recipe::Create();
    if (!r) return nullptr;
    r->m_pKernel = kernel;
    // 16-bit to float: the scale of poMakeSampleTypeOp for type 4.
    r->SetParamFloat(0, f32(1.0 / 65535.0));
    if (matrix) {
        // Narrowed as poMakeMatrixOp narrows them.
        for (u32 row = 0; row < 3; ++row)
            SetFloats(r, 1 + row, f32(matrix[4 * row]), f32(matrix[4 * row + 1]), f32(matrix[4 * row + 2]), f32(matrix[4 * row + 3]));
    } else {
        // gainOffset holds a gain and an offset in turn for each channel. They are separated here
        // into a vector of gains and one of offsets, with 1 and 0 as the neutral fourth pair.
        SetFloats(r, 1, gainOffset[0], gainOffset[2], gainOffset[4], 1.0f);
        SetFloats(r, 2, gainOffset[1], gainOffset[3], gainOffset[5], 0.0f);
    }
    const bool samples = sampleTable && outputType != kVxSampleF32;
    // Only the address is stored. The sample-table flag in slot 5 tells which of the two tables it
    // points to, so both must be set from the same condition.
    r->SetParamU64(4, u64(reinterpret_cast<uintptr_t>(samples ? sampleTable : table)));
    const u32 mode[4] = {SumForm(matrix != nullptr, cpu), outputType, fourth ? FourthBits(outputType, *fourth) : 0u,
                         (streamOutput ? kVxDevelopedStreamOutput : 0u) | (samples ? kVxDevelopedSampleTable : 0u)};
    r->SetParamBytes(5, mode);
    // Output scale and clamp of the sample-type conversion.
    const f32 outScale = outputType == kVxSampleU8 ? 255.0f : f32(CVxFastFrameBuffer::MaxCodeValue(kVxSampleU15));
    SetFloats(r, 6, outScale, 1.0f, 0.0f, 0.0f);
    r->m_uInputUnits = 4;
    // Four input units are 64 bytes, or eight pixels of four 16-bit samples. The same eight pixels
    // take 8 * bytes / 16 output units, which is half the pixel size: 2 units for a 4-byte pixel.
    r->m_uOutputUnits = VxDevelopedRowPixelBytes(outputType) / 2;
    return r;
}

// Runs the ordinary sample-type conversion over the table as if it were one row, so the entries
// equal what converting each looked-up float would give. table must hold 65536 floats, and samples
// needs room for as many outputs: 64 KiB for 8-bit and 128 KiB for 15-bit.
bool VxMakeDevelopedSampleTable(const f32* table, u32 outputType, void* samples, const CVxCPUInfo& cpu) {
    if (!table || !samples || (outputType != kVxSampleU8 && outputType != kVxSampleU15)) return false;
    Recipe* r = poMakeSampleTypeOp(kVxSampleF32, outputType, nullptr, cpu);
    if (!r) return false;
    // 65536 floats are 16384 units, a multiple of every build's granule.
    r->m_pKernel(samples, table, 65536 / 4, r->m_pParams);
    delete r;
    return true;
}

VX_NAMESPACE_END

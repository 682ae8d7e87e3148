// The importer's frame conversion over caller memory.
#include "importer/VxImporterConversion.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/fast/detail/VxDevelopedRowBuilder.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/kernels/DevelopedRow.h"

VX_NAMESPACE_BEGIN

namespace {

using FFB = CVxFastFrameBuffer;

// Output size from which the one-pass road may write with streaming stores
// (as the block copy does from this size).
constexpr u64 kStreamOutputFrom = u64{12} << 20;
// Pixels from which an 8- or 16-bit road looks its output samples up in a
// converted table (made once per frame, 65536 conversions).
constexpr u64 kSampleTableFrom = u64{1} << 18;

struct SBufferRelease {
    void operator()(Tintora::CVxSharedBuffer* b) const {
        if (b) b->Release();
    }
};
using SharedPtr = std::unique_ptr<Tintora::CVxSharedBuffer, SBufferRelease>;

// Output sample type of a host format: 8-bit 1, 16-bit (15 bits) 5, float 2.
u32 OutputType(const moxmediatypes::PixelFormatProperties& p) {
    if (p.channels != 4) return 0;
    switch (p.sample) {
        case moxmediatypes::SampleKind::Unsigned8:
            return kVxSampleU8;
        case moxmediatypes::SampleKind::Unsigned15:
            return kVxSampleU15;
        case moxmediatypes::SampleKind::Float32:
            return kVxSampleF32;
        default:
            return 0;
    }
}

bool Overlaps(const void* a, u64 aBytes, const void* b, u64 bBytes) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y + bBytes && y < x + aBytes;
}

// rows(begin, end) over the rows in the same bands as the road; false when
// a band fails.
template <class F>
bool InBands(u32 requested, u32 height, F&& rows) {
    const u32 bands = CVxRowBands::BandCountFor(requested, CVxCPUInfo::Get().GetProcessorCount(), height);
    return CVxRowBands::RunBands(CVxRowBands::PlanBands(bands, 0, height), [&rows](u32 b, u32 e, u32) { rows(b, e); });
}

}  // namespace

bool DevelopedFrameGainOffset(const SDevelopedFrameConversion& c, f32& k, f32& o) {
    // Equal black and white (from the clip) or an empty table range would
    // turn the whole frame into inf and NaN.
    const f32 span = c.fWhite - c.fBlack, range = c.fHigh - c.fLow;
    if (span == 0.0f || range == 0.0f) return false;
    const f32 ab = c.fScaleA / c.fScaleB;
    k = (65535.0f / range) * ab / span;
    o = -(c.fBlack * ab / span + c.fLow) / range;
    return std::isfinite(k) && std::isfinite(o);
}

bool ConvertDevelopedFrame(const SDevelopedFrameConversion& c) {
    if (!c.pSource || !c.pOutput || !c.pLookupTable || c.uWidth == 0 || c.uHeight == 0) return false;
    if (c.uWidth > kVxMaxDimension || c.uHeight > kVxMaxDimension) return false;
    const moxmediatypes::PixelFormatProperties props = moxmediatypes::LookupProperties(c.format);
    const u32 outType = OutputType(props);
    if (outType == 0) return false;
    const u64 sourceRow = u64(c.uWidth) * 8, outputRow = u64(c.uWidth) * props.bytesPerPixel;
    if (c.uSourceStride < sourceRow || c.uOutputStride < outputRow) return false;

    f32 k, o;
    if (!DevelopedFrameGainOffset(c, k, o)) return false;
    CVxMatrix3x4 matrix;
    if (c.pMatrix) {
        for (u32 r = 0; r < 3; ++r) {
            for (u32 j = 0; j < 3; ++j) {
                const f32 e = k * c.pMatrix[3 * r + j];
                if (!std::isfinite(e)) return false;
                matrix.m[r][j] = e;
            }
            matrix.m[r][3] = o;
        }
    }

    // Caller memory, wrapped (not owned).
    const u64 sourceBytes = u64(c.uSourceStride) * c.uHeight;
    const u64 outputBytes = u64(c.uOutputStride) * c.uHeight;
    const bool overlap = Overlaps(c.pSource, sourceBytes, c.pOutput, outputBytes);
    SharedPtr sourceMemory(new (std::nothrow) Tintora::CVxSharedBuffer(const_cast<void*>(c.pSource), sourceBytes, sourceBytes));
    SharedPtr outputMemory(new (std::nothrow) Tintora::CVxSharedBuffer(c.pOutput, outputBytes, outputBytes));
    if (!sourceMemory || !outputMemory) return false;

    // Source: attached when the decoder's rows have the buffer's own layout,
    // else staged row by row (zero padding keeps the row tails defined).
    FFB source(c.uWidth, c.uHeight, false, kVxSampleU16, 1, 1, false, false);
    if (source.m_uState != 1) return false;
    const bool sourceAttached = FFB::IsBufferCompatible(sourceMemory.get(), c.uWidth, c.uHeight, c.uSourceStride, kVxSampleU16, false) &&
                                source.AttachPlanes(sourceMemory.get(), nullptr, nullptr, nullptr);
    if (!sourceAttached) {
        if (!source.AllocatePlanes()) return false;
        const u8* s = static_cast<const u8*>(c.pSource);
        const bool staged = InBands(c.uBands, c.uHeight, [&](u32 begin, u32 end) {
            for (u32 y = begin; y < end; ++y) {
                u8* d = source.PlaneData(0) + u64(y) * source.m_uStride;
                std::memcpy(d, s + u64(y) * c.uSourceStride, sourceRow);
                std::memset(d + sourceRow, 0, source.m_uStride - sourceRow);
            }
        });
        if (!staged) return false;
    }

    // Output: attached when compatible and apart from the source, else a
    // buffer of its own copied out after the run.
    FFB output(c.uWidth, c.uHeight, false, outType, 1, 1, false, false);
    if (output.m_uState != 1) return false;
    const bool outputAttached = !overlap &&
                                FFB::IsBufferCompatible(outputMemory.get(), c.uWidth, c.uHeight, c.uOutputStride, outType, false) &&
                                output.AttachPlanes(outputMemory.get(), nullptr, nullptr, nullptr);
    if (!outputAttached && !output.AllocatePlanes()) return false;

    // The road as one step, where this processor has a build of it.
    std::unique_ptr<FFB::COpRecipe> onePass;
    std::unique_ptr<u8[]> sampleTable;  // read by the recipe: lives past the run
    if (c.bOnePass && SelectDevelopedRow(CVxCPUInfo::Get())) {
        f64 m[12] = {};
        for (u32 r = 0; c.pMatrix && r < 3; ++r)
            for (u32 j = 0; j < 4; ++j) m[4 * r + j] = matrix.m[r][j];
        const f32 gainOffset[6] = {k, o, k, o, k, o}, alpha = 1.0f;
        // Frames much larger than the caches go out in streaming stores when
        // several bands share the memory bus (one band is bound by arithmetic,
        // and streaming stores only cost it).
        const u32 bands = CVxRowBands::BandCountFor(c.uBands, CVxCPUInfo::Get().GetProcessorCount(), c.uHeight);
        const bool stream = outputAttached && outputBytes >= kStreamOutputFrom && bands > 1;
        // Large 8- and 16-bit frames look up their output samples directly: a
        // table of 65536 converted entries costs less than converting every
        // sample.
        if (outType != kVxSampleF32 && u64(c.uWidth) * c.uHeight >= kSampleTableFrom) {
            sampleTable.reset(new (std::nothrow) u8[outType == kVxSampleU8 ? 65536 : 2 * 65536]);
            if (sampleTable && !VxMakeDevelopedSampleTable(c.pLookupTable, outType, sampleTable.get())) sampleTable.reset();
        }
        onePass.reset(poMakeDevelopedRowOp(c.pMatrix ? m : nullptr, gainOffset, c.pLookupTable, outType, props.hasAlpha ? &alpha : nullptr,
                                           stream, sampleTable.get()));
    }
    if (onePass) {
        CVxDeletingList<FFB::COpRecipe> list;
        try {
            list.AddTail(onePass.get());
        } catch (...) {
            return false;
        }
        onePass.release();  // the list owns it now
        if (!source.RunRecipe(&output, &list, c.uBands, nullptr)) return false;
    } else {
        // The road, recorded on a sharing clone.
        std::unique_ptr<FFB> road(source.Clone(2));
        if (!road || road->m_uState != 2 || !road->SetRecordMode(true, nullptr)) return false;
        bool ok = road->ConvertSampleType(kVxSampleF32);
        if (ok && c.pMatrix)
            ok = road->ApplyMatrix(matrix, true);
        else if (ok)
            ok = road->ApplyGainOffset(k, o, k, o, k, o, 1.0f, 0.0f);
        ok = ok && road->ApplyLookupTable(c.pLookupTable, true);
        ok = ok && road->ConvertSampleType(outType);
        if (ok && props.hasAlpha) ok = road->FillChannels(8, 0.0f, 0.0f, 0.0f, 1.0f);
        ok = ok && road->SetChannelOrder(6);
        if (!ok) return false;
        road->m_bRecordMode = 0;
        if (!source.RunRecipe(&output, road->m_pRecorded, c.uBands, nullptr)) return false;
    }

    if (outputAttached) return true;
    u8* d = static_cast<u8*>(c.pOutput);
    return InBands(c.uBands, c.uHeight, [&](u32 begin, u32 end) {
        for (u32 y = begin; y < end; ++y)
            std::memcpy(d + u64(y) * c.uOutputStride, output.PlaneData(0) + u64(y) * output.m_uStride, outputRow);
    });
}

VX_NAMESPACE_END

// Memory import and export of the fast frame buffer. The import passes the
// caller's rows through a chain of recipes, one row at a time on the calling
// thread: a chain step reads an aligned row and writes a scratch row (or,
// last, the buffer row itself when it can take the whole result), so no
// kernel reads outside the caller's rows. The export is a batch over the
// caller's memory whose last step writes exactly each memory row.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/framebuffer/fast/detail/VxIOBuilders.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"

VX_NAMESPACE_BEGIN

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

bool Aligned64(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 63) == 0; }
bool ValidType(u32 type) { return type >= 1 && type <= kVxSampleTypeLast; }

// Bytes per pixel num / den, rows rounded up to whole groups.
struct SGeometry {
    u64 num, den, group;
};

bool SourceGeometry(u32 format, u32 sampleBytes, u32 bufferBytesPerPixel, SGeometry& g) {
    const u64 b = sampleBytes;
    switch (format) {
        case 0:
            g = {bufferBytesPerPixel, 1, 1};
            return true;
        case 1:
            g = {b, 1, 1};
            return true;
        case 2:
            g = {3 * b, 1, 1};
            return true;
        case 3:
            g = {4 * b, 1, 1};
            return true;
        case 4:
            g = {2 * b, 1, 1};
            return true;
        case 5:
            g = {4, 1, 1};
            return true;
        case 6:
        case 7:
            g = {1, 2, 1};
            return true;
        case 8:
            g = {2, 1, 1};
            return true;
        case 9:
            g = {16, 9, 16};
            return true;
        // 16-bit codes, two bytes each: the unpacking step reads exactly that.
        case 38:
            g = {2, 1, 1};
            return true;
        case 10:
        case 11:
        case 37:
            g = {3, 2, 3};
            return true;
        case 12:
            g = {7, 4, 7};
            return true;
        case 13:
        case 14:
            g = {5, 4, 5};
            return true;
        case 26:
            g = {5, 2, 5};
            return true;
        case 27:
        case 28:
            g = {8, 3, 8};
            return true;
        case 29:
        case 30:
        case 31:
            g = {4, 1, 1};
            return true;
        case 32:
        case 33:
            g = {16, 3, 16};
            return true;
        case 34:
        case 35:
        case 36:
            g = {4, 3, 4};
            return true;
        default:
            break;
    }
    if (format >= 15 && format <= 18) {
        g = {5, 2, 5};
        return true;
    }
    if (format >= 19 && format <= 25) {
        g = {5, 1, 1};
        return true;
    }
    return false;
}

u64 RowBytesOf(const SGeometry& g, u64 width) {
    const u64 bytes = (width * g.num + g.den - 1) / g.den;
    return (bytes + g.group - 1) / g.group * g.group;
}

// The sample type the memory holds once unpacked (0: refused).
u32 MemoryType(u32 format, u32 recordType, u32 bufferType) {
    if (format == 0) return bufferType;
    if (format <= 4) return recordType ? recordType : bufferType;
    if (format <= 7) return kVxSampleU8;
    if (format == 8) {
        const u32 t = recordType ? recordType : kVxSampleU16;
        return t >= kVxSampleU16 && t <= kVxSampleU9 ? t : 0;
    }
    if (format <= 11) return kVxSampleU12;
    if (format == 12) return kVxSampleU14;
    if (format <= 36) return kVxSampleU10;
    // Decoded exponent/mantissa codes are linear 16-bit values (up to 65247).
    return kVxSampleU16;
}

bool BufferMeets(const CVxFastFrameBuffer& fb, u32 format, u32 mask) {
    const bool planar = fb.m_bPlanar;
    const u32 layout = fb.m_uLayout;
    switch (format) {
        case 0:
            return true;
        case 1:
            return planar;
        case 2:
        case 3:
        case 5:
            return !planar;
        case 4:
            return !planar && layout == 4;
        case 6:
            return planar && (layout == 4 || layout == 9) && (mask == 128 || mask == 256);
        case 7:
            return planar && (layout == 5 || layout == 10) && (mask == 128 || mask == 256);
        case 19:
        case 20:
        case 31:
        case 32:
        case 33:
            return !planar && layout == 1;
        case 21:
        case 22:
        case 30:
            return !planar && layout == 3;
        default:
            break;
    }
    if (format >= 23 && format <= 29) return !planar && layout == 4;
    return planar && layout >= 13;  // 8 to 18 and 34 to 38
}

// Three-channel orders 25 to 30 stand for the four-channel orders 1 to 6
// once a fourth channel is added.
u32 FourChannelOrder(u32 order) { return order >= 25 && order <= 30 ? order - 24 : order; }

// A chain of recipes; a step may use another recipe on odd rows.
class CChain {
public:
    struct SStep {
        Recipe* even = nullptr;
        Recipe* odd = nullptr;
    };
    ~CChain() {
        for (SStep& s : m_Steps) {
            if (s.odd != s.even) delete s.odd;
            delete s.even;
        }
    }
    // False (and the recipe freed) when r is null: the request has no kernel.
    bool Add(Recipe* r, Recipe* odd = nullptr) {
        if (!r) {
            delete odd;
            return false;
        }
        m_Steps.push_back({r, odd ? odd : r});
        return true;
    }
    bool Empty() const { return m_Steps.empty(); }
    const std::vector<SStep>& Steps() const { return m_Steps; }

private:
    std::vector<SStep> m_Steps;
};

// Counts are rounded up to the kernel's step and to 8 units, the widest
// granule of the conversion kernels.
u32 RoundCount(u64 units, const Recipe& r) {
    const u64 g = std::lcm<u64>(r.m_uInputUnits ? r.m_uInputUnits : 1, 8);
    return u32((units + g - 1) / g * g);
}

// Largest row any step reads or writes, for rows of srcBytes.
u64 ScratchBytes(const CChain& chain, u64 srcBytes) {
    u64 units = (srcBytes + 15) / 16, largest = units;
    for (const CChain::SStep& s : chain.Steps()) {
        for (const Recipe* r : {s.even, s.odd}) {
            const u64 n = RoundCount(units, *r);
            largest = std::max({largest, n, n * u64(r->m_uOutputUnits) / r->m_uInputUnits});
        }
        const u64 n = RoundCount(units, *s.even);
        units = n * s.even->m_uOutputUnits / s.even->m_uInputUnits;
    }
    return (largest * 16 + 63) / 64 * 64 + 64;
}

class CScratch {
public:
    bool Allocate(u64 bytes) {
        m_uBytes = bytes;
        for (u8*& p : m_pRows) {
            p = static_cast<u8*>(Tintora::AlignedAlloc(bytes));
            if (!p) return false;
            std::memset(p, 0, bytes);
        }
        return true;
    }
    ~CScratch() {
        for (u8* p : m_pRows) Tintora::AlignedFree(p);
    }
    u8* Row(int k) const { return m_pRows[k]; }
    u64 Bytes() const { return m_uBytes; }

private:
    u8* m_pRows[3] = {};
    u64 m_uBytes = 0;
};

struct SRowEnds {
    const u8* src;
    u64 srcBytes;  // valid bytes: nothing past them is read
    u8* dst;
    u64 dstBytes;  // bytes the destination row takes, at most
};

// One row through the chain.
void RunRow(const CChain& chain, bool odd, const SRowEnds& e, const CScratch& scratch) {
    if (chain.Empty()) {
        std::memcpy(e.dst, e.src, std::min(e.srcBytes, e.dstBytes));
        return;
    }
    const auto& steps = chain.Steps();
    const u8* cur = e.src;
    u64 units = (e.srcBytes + 15) / 16;
    const Recipe& first = odd ? *steps[0].odd : *steps[0].even;
    if (!Aligned64(e.src) || u64(RoundCount(units, first)) * 16 > e.srcBytes) {
        // Bytes past srcBytes stay zero (nothing else writes this row), so a
        // row reads the same whatever lies beyond it in the caller's memory.
        std::memcpy(scratch.Row(0), e.src, e.srcBytes);
        cur = scratch.Row(0);
    }
    u8* out = nullptr;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Recipe& r = odd ? *steps[i].odd : *steps[i].even;
        const u32 n = RoundCount(units, r);
        const u64 produced = u64(n) * r.m_uOutputUnits / r.m_uInputUnits;
        const bool last = i + 1 == steps.size();
        const bool direct = last && Aligned64(e.dst) && produced * 16 <= e.dstBytes;
        out = direct ? e.dst : scratch.Row(1 + int(i & 1));
        r.m_pKernel(out, cur, n, r.m_pParams);
        cur = out;
        units = produced;
    }
    if (out != e.dst) std::memcpy(e.dst, out, std::min(units * 16, e.dstBytes));
}

}  // namespace

u64 CVxFastFrameBuffer::SourceRowBytes(u32 format, u32 width, u32 memorySampleBytes, u32 bufferBytesPerPixel) {
    SGeometry g;
    if (!SourceGeometry(format, memorySampleBytes, bufferBytesPerPixel, g)) return 0;
    return RowBytesOf(g, width);
}

bool CVxFastFrameBuffer::ReadFromMemory(const CSourceMemory& m) {
    if (!PlanesHoldDescription()) return false;
    const u32 last = m.uLastRow < m_uHeight - 1 ? m.uLastRow : m_uHeight - 1;
    // Target plane.
    u32 plane = 0;
    if (!m_bPlanar) {
        if (m.uChannelMask) return false;
    } else {
        const bool any = m.uChannelMask == 0 && m_uPlanesUsed == 1;
        plane = 4;
        for (u32 p = 0; p < m_uPlanesUsed && plane == 4; ++p)
            if (any || (m_uChannelMask[p] & m.uChannelMask)) plane = p;
        if (plane == 4) return false;
        const u32 f = m.uFormat;
        if (!(f == 1 || (f >= 6 && f <= 25) || f >= 34)) return false;
    }
    if (m.uFirstRow > last) return false;
    u32 width = m_uWidth;
    if (m.bHalfWidth) {
        if (m.pRowTable || (width & 1)) return false;
        width /= 2;
    }
    if (m.pRowTable ? m.pPointer != nullptr : m.pPointer == nullptr) return false;

    u8* const planeData = PlaneData(plane);
    const u32 bufferOrder = m_uChannelOrder;
    const u32 memoryOrderIn = m.uChannelOrder ? m.uChannelOrder : (m.uFormat == 0 ? bufferOrder : 1);
    if (m.pPointer == planeData && m.uStride == m_uStride && !m.pLookupTable && m.uGainMode == 0 && !m.bHalfWidth && !m.bSwapBytes &&
        (m.uChannelOrder == 0 || m.uChannelOrder == bufferOrder) && m.uFirstRow == 0 && last == m_uHeight - 1) {
        const u32 t = m.uSampleType ? m.uSampleType : m_uSampleType;
        if (m.uFormat == 0 || (m.uFormat == 3 && m_uChannels == 4 && t == m_uSampleType) ||
            (m.uFormat == 1 && m_uChannels == 1 && t == m_uSampleType))
            return true;
    }

    // Format and its requirements.
    const u32 format = m.uFormat;
    if (format > 38 || !BufferMeets(*this, format, m.uChannelMask)) return false;
    if (m.uSampleType > kVxSampleTypeLast) return false;
    u32 memType = MemoryType(format, m.uSampleType, m_uSampleType);
    if (!ValidType(memType)) return false;
    if (m.pLookupTable && (memType < 3 || m.uTableSampleType < 3 || m.uTableSampleType > kVxSampleTypeLast)) return false;
    if (m.uGainMode > 2) return false;
    if (m.uGainMode &&
        (memType == kVxSampleF32 || format == 5 || format == 7 || (m.pRowTable && (format == 16 || format == 17 || format == 24))))
        return false;
    SGeometry geometry;
    if (!SourceGeometry(format, CVxFastFrameBuffer::BytesPerSample(memType), m_uBytesPerPixel, geometry)) return false;
    const u64 rowBytes = RowBytesOf(geometry, width);
    if (!m.pRowTable && u64(m.uStride) < rowBytes) return false;  // rows would overlap
    // Memory row k feeds buffer row first + k (height - 1 - first - k
    // bottom-up); format 7 fills only even buffer rows and zeroes odd ones.
    const u32 rows = last - m.uFirstRow + 1;
    auto bufferRow = [&](u32 k) { return m.bBottomUp ? m_uHeight - 1 - m.uFirstRow - k : m.uFirstRow + k; };
    auto readsMemory = [&](u32 b) { return format != 7 || (b & 1) == 0; };
    if (m.pRowTable)
        for (u32 k = 0; k < rows; ++k)
            if (readsMemory(bufferRow(k)) && !m.pRowTable[bufferRow(k)]) return false;

    // Channel orders: the memory's (four-channel) order and the buffer's.
    const bool interleaved = !m_bPlanar && m_uChannels == 4;
    u32 memoryOrder = FourChannelOrder(memoryOrderIn);
    if (interleaved && (memoryOrder < 1 || memoryOrder > 24)) return false;

    // Byte order of the raw memory, before anything reads its samples.
    CChain chain;
    if (m.bSwapBytes) {
        u32 unit = m.uSwapUnit == 2 ? 2 : m.uSwapUnit == 4 ? 4 : m.uSwapUnit == 5 ? 8 : 0;
        if (m.uSwapUnit && !unit) return false;
        if (!unit) {
            if (memType == kVxSampleF32 || (format >= 27 && format <= 36))
                unit = 4;
            else if (memType == kVxSampleU8 && format <= 7)
                unit = 0;
            else if ((format == 3 || format == 0) && memoryOrder == 24 && interleaved)
                unit = 8;
            else
                unit = 2;
        }
        // An ABGR pixel of 16-bit samples reversed as a whole is its RGBA pixel.
        if (unit == 8 && memoryOrder == 24 && CVxFastFrameBuffer::BytesPerSample(memType) == 2 && (format == 3 || format == 0))
            memoryOrder = 1;
        // A row that ends inside a unit has no reversal.
        if (unit && (RowBytesOf(geometry, width) % unit || !chain.Add(poMakeByteSwapOp(unit)))) return false;
    }
    // The lookup table takes 16-bit samples: plain ones at once, packed ones
    // once they are unpacked.
    const u32 tableBytes = 2;
    const bool tableFirst = format <= 8;
    if (m.pLookupTable && tableFirst) {
        if (!chain.Add(poMakeLookupTableOp(m.pLookupTable, tableBytes, false))) return false;
        memType = m.uTableSampleType;
    }
    if (format >= 8 && !chain.Add(poMakeUnpackOp(i32(format), m.uBlackOffset))) return false;
    const bool adjusts = format == 2 || format == 6 || format == 7 || (format >= 15 && format <= 25) || format == 37;
    if (adjusts) {
        Recipe* odd = nullptr;
        if ((format == 16 || format == 17 || format == 24) && m_uHeight > 1) {
            odd = poMakeImportAdjustOp(format == 16 ? 18 : format == 17 ? 15 : 25, 0);
            if (!odd) return false;
        }
        if (!chain.Add(poMakeImportAdjustOp(i32(format), CVxFastFrameBuffer::BytesPerSample(memType)), odd)) return false;
    }
    if (m.pLookupTable && !tableFirst) {
        if (!chain.Add(poMakeLookupTableOp(m.pLookupTable, tableBytes, false))) return false;
        memType = m.uTableSampleType;
    }
    const u32 relative = interleaved ? ChannelOrderBetween(memoryOrder, bufferOrder) : 1;
    if (interleaved && relative == 0) return false;
    const u32 targetType = format == 5 || m.uGainMode ? u32(kVxSampleF32) : memType;
    // Reordering before a widening type change moves fewer bytes; it waits
    // for the pair expansion, the colour model and the gains, which read the
    // memory's own sample positions.
    const bool pairs = format == 4 || (format >= 23 && format <= 29);
    const bool reorderFirst = relative > 1 &&
                              CVxFastFrameBuffer::BytesPerSample(m_uSampleType) > CVxFastFrameBuffer::BytesPerSample(memType) && !pairs &&
                              format != 5 && m.uGainMode == 0;
    if (reorderFirst && !chain.Add(poMakeChannelOrderOp(relative, memType))) return false;
    if (pairs && !chain.Add(poMakePairExpandOp(i32(format), memType))) return false;
    if (m.uGainMode == 1) {
        if (!chain.Add(poMakeSampleTypeOp(memType, kVxSampleF32, m.fGains))) return false;
    } else if (m.uGainMode == 2) {
        // Even rows take gains 0 and 1 in alternate samples, odd rows 2 and 3.
        const f32 even[4] = {m.fGains[0], m.fGains[1], m.fGains[0], m.fGains[1]};
        const f32 oddGains[4] = {m.fGains[2], m.fGains[3], m.fGains[2], m.fGains[3]};
        Recipe* odd = poMakeSampleTypeOp(memType, kVxSampleF32, oddGains);
        if (!odd || !chain.Add(poMakeSampleTypeOp(memType, kVxSampleF32, even), odd)) return false;
    } else if (format == 5) {
        if (!chain.Add(poMakeColorModelOp(1))) return false;
    }
    memType = targetType;
    if (memType != m_uSampleType && !chain.Add(poMakeSampleTypeOp(memType, m_uSampleType))) return false;
    if (relative > 1 && !reorderFirst && !chain.Add(poMakeChannelOrderOp(relative, m_uSampleType))) return false;

    CScratch scratch;
    if (!scratch.Allocate(std::max<u64>(ScratchBytes(chain, rowBytes), m_uStride + 64ull))) return false;

    const u8* base = static_cast<const u8*>(m.pPointer);
    u64 memoryRow = 0;
    for (u32 k = 0; k < rows; ++k) {
        const u32 b = bufferRow(k);
        u8* dst = planeData + u64(b) * m_uStride;
        if (!readsMemory(b)) {
            std::memset(dst, 0, m_uStride);
            continue;
        }
        SRowEnds e;
        e.src = m.pRowTable ? static_cast<const u8*>(m.pRowTable[b]) : base + memoryRow * m.uStride;
        ++memoryRow;
        e.srcBytes = rowBytes;
        e.dst = dst;
        e.dstBytes = m_uStride;
        RunRow(chain, (b & 1) != 0, e, scratch);
    }
    return true;
}

bool CVxFastFrameBuffer::WriteToMemory(const CTargetMemory& m) const {
    if (!PlanesHoldDescription()) return false;
    const u32 last = m.uLastRow < m_uHeight - 1 ? m.uLastRow : m_uHeight - 1;
    if (m.uFirstRow > last || !m.pPointer) return false;
    // Caller memory holds one plane.
    if (m_bPlanar && m_uPlanesUsed > 1) return false;
    const u32 format = m.uFormat;
    u32 memType;
    if (format == 0)
        memType = m_uSampleType;
    else if (format == 1 || format == 2)
        memType = m.uSampleType ? m.uSampleType : m_uSampleType;
    else if (format == 3 || format == 4)
        memType = kVxSampleU10;
    else
        return false;
    if (!ValidType(memType)) return false;
    const bool interleaved = !m_bPlanar && m_uChannels == 4;
    if (format != 0 && !interleaved) return false;
    const u32 memoryOrder = m.uChannelOrder >= 1 && m.uChannelOrder <= 24 ? m.uChannelOrder : 1;

    const u64 pixels = m_uWidth;
    const u64 rowBytes = format == 0   ? pixels * m_uBytesPerPixel
                         : format == 1 ? pixels * 3 * CVxFastFrameBuffer::BytesPerSample(memType)
                         : format == 2 ? pixels * 4 * CVxFastFrameBuffer::BytesPerSample(memType)
                                       : pixels * 4;

    // The steps in order; every builder asked must give its recipe.
    std::vector<std::unique_ptr<Recipe>> steps;
    auto add = [&steps](Recipe* r) {
        if (!r) return false;
        steps.emplace_back(r);
        return true;
    };
    if (memType != m_uSampleType && !add(poMakeSampleTypeOp(m_uSampleType, memType))) return false;
    if (interleaved && format != 0) {
        const u32 relative = ChannelOrderBetween(m_uChannelOrder, memoryOrder);
        if (relative == 0) return false;
        if (relative > 1 && !add(poMakeChannelOrderOp(relative, memType))) return false;
    }
    if (format == 1 && !add(poMakePackOp(1, memType))) return false;
    if (format == 3 && !add(poMakePackOp(3, memType))) return false;
    if (format == 4 && (!add(poMakePackOp(1, memType)) || !add(poMakePackOp(4, memType)))) return false;
    if (m.bSwapBytes) {
        u32 unit = m.uSwapUnit == 2 ? 2 : m.uSwapUnit == 4 ? 4 : m.uSwapUnit == 5 ? 8 : 0;
        if (m.uSwapUnit && !unit) return false;
        if (!unit) unit = memType == kVxSampleF32 || format >= 3 ? 4 : memType == kVxSampleU8 ? 0 : 2;
        if (unit && (rowBytes % unit || !add(poMakeByteSwapOp(unit)))) return false;
    }

    const u32 rows = last - m.uFirstRow + 1;
    if (rows > 1 && u64(m.uStride) < rowBytes) return false;
    // One row needs no stride; the batch still takes one.
    const u64 stride = rows > 1 ? m.uStride : std::max<u64>(m.uStride, rowBytes);
    if (stride == 0 || stride > 0xFFFFFFFFull) return false;

    // A batch over the memory, moved so that buffer row r lands in memory row
    // r - first (bottom-up: last - r) when the run covers rows first to last.
    const u64 shift = (m.bBottomUp ? u64(m_uHeight - 1 - last) : u64(m.uFirstRow)) * stride;
    u8* const base = reinterpret_cast<u8*>(reinterpret_cast<uintptr_t>(m.pPointer) - uintptr_t(shift));
    CBatch batch(base, const_cast<CVxFastFrameBuffer*>(this), u32(stride), true);
    batch.m_uMisalignment[0] = u32(reinterpret_cast<uintptr_t>(m.pPointer) & 63);
    batch.m_uMemoryRowBytes = u32(rowBytes);
    // Steps read the source, then alternate between the scratch rows where a
    // step changes the size; the last writes the memory.
    u32 input = kDataSource;
    for (size_t i = 0; i < steps.size(); ++i) {
        Recipe* r = steps[i].release();
        const bool inPlace = input != kDataSource && r->m_uInputUnits == r->m_uOutputUnits;
        const u32 output = i + 1 == steps.size()    ? u32(kDataDestination)
                           : inPlace                ? input
                           : input == kDataScratchA ? u32(kDataScratchB)
                                                    : u32(kDataScratchA);
        if (!batch.AddStep(output, input, r)) return false;
        input = output;
    }
    // Nothing to convert: one step that PrepareForMemory makes a row copy.
    if (steps.empty() && !batch.AddStep(kDataDestination, kDataSource, nullptr)) return false;
    if (!batch.PrepareForMemory()) return false;
    return batch.Run(m.bBottomUp != 0, 1, m.uFirstRow, last + 1);
}

VX_NAMESPACE_END

// Pixel operations of the fast frame buffer: sample type, channel order,
// fills, gain/offset, power, quantisation, matrix, lookup table and
// copy-on-write of shared planes.
#include <bit>
#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"
#include "imaging/kernels/BlockKernels.h"

// Changes the pixels of a frame buffer through recipes, each a kernel with its parameter block. An
// operation builds a recipe from the current description and hands it to RecordOrRunInPlace, which
// runs it over the planes or, in record mode, appends it to a list for later. Record mode still
// updates sample type, channel order and geometry, because the next recipe is built from them.
// Work that needs float or 16-bit samples in between chains several recipes through a CBatch,
// which converts row by row in scratch memory. Recipes are raw owned pointers, so each call that
// takes one also disposes of it on failure.
VX_NAMESPACE_BEGIN

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

// Written with > and < so that a NaN fails the first test and becomes 0, which keeps the integer
// casts of the callers in range.
f32 Clamp01(f32 v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Half of a fill value: the exponent table with the mantissa rounded on its
// 13 dropped bits; what would be a half denormal becomes 0.
u16 FillHalf(f32 v) {
    // Shifting by 23 leaves sign and exponent, so the table has separate entries for negative
    // values.
    const u32 bits = std::bit_cast<u32>(v);
    const u16 e = VxFloatToHalfExponentTable[bits >> 23];
    // The rounded mantissa is added, not or-ed, so that a carry moves into the exponent: 0x7FFFFF
    // + 0x1000 shifted by 13 is 0x400, exactly one half exponent step.
    if (e != 0) return u16(e + (((bits & 0x7FFFFFu) + 0x1000u) >> 13));
    // The sign bit is masked off for the comparison, so small negative values also end as plain 0.
    if ((bits & 0x7FFFFFFFu) < 0x38800000u) return 0;  // below 2^-14
    return FloatToHalf(v);
}

}  // namespace

// For types 4 to 11 the type number sets the depth: 20 - type bits. Type 4 gives 0xFFFF (65535),
// type 10 gives 0x3FF (1023). The result is 0 for types without integer codes.
u32 CVxFastFrameBuffer::MaxCodeValue(u32 type) {
    if (type == kVxSampleU8) return 255;
    return type >= 4 && type <= 11 ? 0xFFFFFu >> type : 0;
}

u32 CVxFastFrameBuffer::FillSampleBytes(u32 type, f32 v, u8 out[4]) {
    switch (type) {
        case kVxSampleU8:
            out[0] = u8(Clamp01(v) * 255.0f);
            return 1;
        case kVxSampleF32:
            std::memcpy(out, &v, 4);
            return 4;
        case kVxSampleF16: {
            const u16 h = FillHalf(v);
            std::memcpy(out, &h, 2);
            return 2;
        }
        default: {
            const u16 c = u16(Clamp01(v) * f32(CVxFastFrameBuffer::MaxCodeValue(type)));
            std::memcpy(out, &c, 2);
            return 2;
        }
    }
}

namespace {}  // namespace

// Converts in one of three ways: in place when the sample size stays the same, by recording the
// step and adopting its geometry, or by moving to new planes and converting from a clone that
// holds the old pixels. Asking for the current type succeeds before CanApply is consulted.
bool CVxFastFrameBuffer::ConvertSampleType(u32 type) {
    if (type != 0 && type == m_uSampleType) return true;
    if (type == 0 || type > kVxSampleTypeLast || !CanApply()) return false;
    Recipe* r = poMakeSampleTypeOp(m_uSampleType, type);
    // No kernel for the pair: a relabel would misread the pixels.
    if (!r) return false;
    const u32 newBytes = BytesPerSample(type);
    if (newBytes == m_uBytesPerSample) {
        // The type changes only after the recipe was accepted, so a failure leaves label and
        // pixels in agreement.
        if (!RecordOrRunInPlace(r)) return false;
        m_uSampleType = type;
        return true;
    }
    if (m_bRecordMode) {
        // The recording buffer takes the geometry the recorded step produces.
        const u64 bytesPerPixel = u64(m_bPlanar ? 1 : 4) * newBytes;
        const u64 rowBytes = u64(m_uWidth) * bytesPerPixel;
        const u64 alignment = type == kVxSampleF32 ? 128 : 64;
        // Rounds the row up to the alignment. 100 interleaved float pixels take 1600 bytes, which
        // becomes a stride of 1664; as half floats they take 800, which becomes 832.
        const u64 stride = (rowBytes + alignment - 1) / alignment * alignment;
        // Checked before the recipe is appended, so a refusal leaves both the list and the
        // description untouched.
        if (stride * m_uHeight * m_uPlanesUsed > kVxMaxPlaneBytes) {
            delete r;
            return false;
        }
        if (!AppendRecipe(r)) return false;
        m_uSampleType = type;
        m_uBytesPerSample = newBytes;
        m_uBytesPerPixel = u32(bytesPerPixel);
        m_uRowBytes = u32(rowBytes);
        m_uAlignmentUnits = u32(alignment / 16);
        m_uStride = u32(stride);
        m_uStrideUnits = m_uStride / 16;
        m_uPlaneUnits = m_uStrideUnits * m_uHeight;
        m_uPlaneBytes = u64(m_uPlaneUnits) * 16;
        // Planes too small for the recorded result would be overrun by the next
        // pixel operation: the buffer keeps its description only.
        if (m_uState == 2 && !PlanesHoldDescription()) ReleasePlanes();
        return true;
    }
    // From here on the members describe the new planes, while old holds the previous geometry and
    // pixels and has to be deleted.
    CVxFastFrameBuffer* old = Redescribe(m_uWidth, m_uHeight, m_bPlanar, type, m_uLayout, m_uChannelOrder, m_bBottomUp, m_bMirrored, true);
    if (!old) {
        delete r;
        return false;
    }
    // Samples per row including padding. When they agree, the padding lines up and one kernel call
    // converts the whole plane; otherwise each row has to start at its own stride.
    const u32 oldSamples = old->m_uStride / old->m_uBytesPerSample;
    const u32 newSamples = m_uStride / m_uBytesPerSample;
    for (u32 p = 0; p < m_uPlanesUsed; ++p) {
        const u8* s = old->PlaneData(p);
        u8* d = PlaneData(p);
        if (!s || !d) continue;
        if (oldSamples == newSamples) {
            r->m_pKernel(d, s, old->m_uPlaneUnits, r->m_pParams);
            continue;
        }
        u32 count = old->m_uStrideUnits;
        // Kernel counts are input units of 16 bytes, so the shorter new row is translated back
        // into old units. From a 448-byte row of 1-byte samples to a 1664-byte row of 4-byte
        // samples: 104 * 1 / 4 = 26 units, or 416 samples, instead of the 28 units that would
        // write past the new row.
        if (newSamples < oldSamples) count = m_uStrideUnits * old->m_uBytesPerSample / m_uBytesPerSample;
        for (u32 y = 0; y < m_uHeight; ++y) r->m_pKernel(d + u64(y) * m_uStride, s + u64(y) * old->m_uStride, count, r->m_pParams);
    }
    delete old;
    delete r;
    return true;
}

// Planar buffers only change the label, since no sample has to move between planes. Interleaved
// buffers have their samples rearranged, and the label follows once that was recorded or run.
bool CVxFastFrameBuffer::SetChannelOrder(u32 order) {
    if (m_uState == 0) return false;
    if (order == m_uChannelOrder) return true;
    if (m_bPlanar) {
        if (ChannelOrderChannels(order) != m_uChannels) return false;
        m_uChannelOrder = order;
        return true;
    }
    if (!CanApply()) return false;
    const u32 relative = ChannelOrderBetween(m_uChannelOrder, order);
    if (relative == 0) return false;
    if (!RecordOrRunInPlace(poMakeChannelOrderOp(relative, m_uSampleType))) return false;
    m_uChannelOrder = order;
    return true;
}

// Returns how many recipes were made, 0 meaning nothing to fill or a failure, with all four
// entries null in that case. Planar buffers get one recipe per selected plane, at that plane's
// index; interleaved buffers get a single one at index 0. The caller owns the results.
u32 CVxFastFrameBuffer::BuildFillRecipes(u32 mask, const f32 values[4], COpRecipe* recipes[4]) const {
    for (u32 k = 0; k < 4; ++k) recipes[k] = nullptr;
    mask &= 15;
    if (mask == 0 || m_uSampleType == 0) return 0;
    u8 pattern[16] = {};
    if (m_bPlanar) {
        u32 made = 0;
        for (u32 k = 0; k < m_uPlanesUsed && k < 4; ++k) {
            if (!(mask & (1u << k))) continue;
            u8 s[4];
            const u32 n = FillSampleBytes(m_uSampleType, values[k], s);
            // The kernel works in 16-byte units, so the sample is repeated to fill one: 16, 8 or 4
            // times.
            for (u32 i = 0; i < 16; i += n) std::memcpy(pattern + i, s, n);
            recipes[k] = poMakeFillOp(pattern, nullptr);
            if (!recipes[k]) {
                for (u32 j = 0; j < 4; ++j) {
                    delete recipes[j];
                    recipes[j] = nullptr;
                }
                return 0;
            }
            ++made;
        }
        return made;
    }
    // Bytes of 0xFF mark what the fill must preserve, bytes of 0 what it replaces.
    u8 keep[16];
    std::memset(keep, 0xFF, 16);
    const u32 relative = ChannelOrderBetween(m_uChannelOrder, 1);  // position of logical channel c
    if (relative == 0) return 0;
    const u32 pixelBytes = 4 * m_uBytesPerSample;
    for (u32 c = 0; c < 4; ++c) {
        if (!(mask & (1u << c))) continue;
        u8 s[4];
        const u32 n = FillSampleBytes(m_uSampleType, values[c], s);
        const u32 pos = ChannelOrderTable[relative][c];
        // A 16-byte unit holds four 8-bit pixels, two 16-bit ones or one float pixel; the sample
        // goes to the same position in each.
        for (u32 px = 0; px < 16; px += pixelBytes) {
            std::memcpy(pattern + px + pos * n, s, n);
            std::memset(keep + px + pos * n, 0, n);
        }
    }
    recipes[0] = poMakeFillOp(pattern, mask == 15 ? nullptr : keep);
    return recipes[0] ? 1 : 0;
}

bool CVxFastFrameBuffer::FillChannels(u32 mask, f32 v0, f32 v1, f32 v2, f32 v3) {
    if ((mask & 15) == 0) return true;
    if (!CanApply()) return false;
    // Planar fills are never recorded.
    if (m_bPlanar && m_bRecordMode) return true;
    const f32 v[4] = {v0, v1, v2, v3};
    COpRecipe* r[4];
    if (BuildFillRecipes(mask, v, r) == 0) return false;
    // Ownership of the recipe passes on here, so it is not deleted in this function.
    if (!m_bPlanar) return RecordOrRunInPlace(r[0]);
    // RunInPlace would apply one recipe to all planes, but each plane has its own value, so the
    // kernels are called directly.
    for (u32 k = 0; k < 4; ++k) {
        if (!r[k]) continue;
        if (u8* d = PlaneData(k)) r[k]->m_pKernel(d, nullptr, m_uPlaneUnits, r[k]->m_pParams);
        delete r[k];
    }
    return true;
}

// The mask has one bit per channel in use. The second of two channels and the fourth of four are
// set to 1.0, the others to 0, and a lone channel depends on the layout.
bool CVxFastFrameBuffer::Clear() {
    switch (m_uChannels) {
        case 1:
            return FillChannels(1, m_uLayout == 17 ? 1.0f : 0.0f, 0, 0, 0);
        case 2:
            return FillChannels(3, 0, 1.0f, 0, 0);
        case 3:
            return FillChannels(7, 0, 0, 0, 0);
        case 4:
            return FillChannels(15, 0, 0, 0, 1.0f);
        default:
            return false;
    }
}

bool CVxFastFrameBuffer::ApplyGainOffset(f32 g0, f32 o0, f32 g1, f32 o1, f32 g2, f32 o2, f32 g3, f32 o3) {
    // The parameters differ per channel, so the samples must be interleaved floats. The two
    // quantise operations treat samples alike and accept planar buffers too.
    if (!CanApply() || m_bPlanar || m_uSampleType != kVxSampleF32) return false;
    return RecordOrRunInPlace(poMakeGainOffsetOp(m_uChannelOrder, g0, o0, g1, o1, g2, o2, g3, o3));
}

bool CVxFastFrameBuffer::ApplyPower(f32 p0, f32 p1, f32 p2, f32 p3) {
    if (!CanApply() || m_bPlanar || m_uSampleType != kVxSampleF32) return false;
    return RecordOrRunInPlace(poMakePowerOp(m_uChannelOrder, p0, p1, p2, p3));
}

bool CVxFastFrameBuffer::QuantizeFloat(f32 q) {
    if (!CanApply() || m_uSampleType != kVxSampleF32) return false;
    return RecordOrRunInPlace(poMakeQuantizeOp(q));
}

bool CVxFastFrameBuffer::QuantizeVideo10(f32 d) {
    if (!CanApply() || m_uSampleType != kVxSampleF32) return false;
    return RecordOrRunInPlace(poMakeVideoQuantizeOp(d));
}

// Takes ownership of op on all paths. Float buffers run it directly; others are converted to
// float, processed and, unless keepFloat is set, converted back.
bool CVxFastFrameBuffer::RunWithFloatStep(COpRecipe* op, bool keepFloat) {
    if (!op) return false;
    if (!CanApply()) {
        delete op;
        return false;
    }
    if (m_uSampleType == kVxSampleF32) return RecordOrRunInPlace(op);
    const u32 type = m_uSampleType;
    if (m_bRecordMode) {
        if (!ConvertSampleType(kVxSampleF32)) {
            delete op;
            return false;
        }
        // A failed append has already deleted op, so it must not be deleted again here.
        if (!AppendRecipe(op)) return false;
        return keepFloat || ConvertSampleType(type);
    }
    COpRecipe* toFloat = poMakeSampleTypeOp(type, kVxSampleF32);
    COpRecipe* back = keepFloat ? nullptr : poMakeSampleTypeOp(kVxSampleF32, type);
    if (!toFloat || (!keepFloat && !back)) {
        delete toFloat;
        delete back;
        delete op;
        return false;
    }
    bool ok;
    if (keepFloat) {
        // New float planes; the clone keeps the old pixels for the batch.
        CVxFastFrameBuffer* old =
            Redescribe(m_uWidth, m_uHeight, m_bPlanar, kVxSampleF32, m_uLayout, m_uChannelOrder, m_bBottomUp, m_bMirrored, true);
        ok = old != nullptr;
        if (ok) {
            CBatch batch(this, old, nullptr, 15, true);
            batch.AddStep(kDataScratchA, kDataSource, toFloat);
            batch.AddStep(kDataDestination, kDataScratchA, op);
            ok = batch.Run(false, 1, 0);
            delete old;
        } else {
            delete toFloat;
            delete op;
        }
    } else {
        // Source and destination are the same buffer: a row is widened into scratch, changed there
        // and written back before the next one, so the planes never need room for floats.
        CBatch batch(this, this, nullptr, 15, true);
        batch.AddStep(kDataScratchA, kDataSource, toFloat);
        batch.AddStep(kDataScratchA, kDataScratchA, op);
        batch.AddStep(kDataDestination, kDataScratchA, back);
        ok = batch.Run(false, 1, 0);
    }
    return ok;
}

bool CVxFastFrameBuffer::ApplyMatrix(const CVxMatrix3x4& matrix, bool keepFloat) {
    if (!CanApply() || m_uChannels < 3) return false;
    f64 m[12];
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) m[4 * r + c] = matrix.m[r][c];
    // Input and output order are the same, so the matrix changes values but leaves the channel
    // arrangement alone.
    COpRecipe* op = poMakeMatrixOp(m, m_uChannelOrder, m_uChannelOrder, m_bPlanar, false);
    if (!op) return false;
    return RunWithFloatStep(op, keepFloat);
}

bool CVxFastFrameBuffer::ApplyGreyWeights(f64 wr, f64 wg, f64 wb, bool keepFloat) {
    CVxMatrix3x4 m;
    for (u32 r = 0; r < 3; ++r) {
        m.m[r][0] = wr;
        m.m[r][1] = wg;
        m.m[r][2] = wb;
        m.m[r][3] = 0.0;
    }
    return ApplyMatrix(m, keepFloat);
}

bool CVxFastFrameBuffer::ApplyLookupTable(const void* table, bool threeChannels) {
    if (!CanApply() || !table) return false;
    if (threeChannels && (m_bPlanar || m_uSampleType != kVxSampleF32 || m_uChannelOrder < 1 || m_uChannelOrder > 6)) return false;
    if (m_uSampleType != kVxSampleU8 && m_uSampleType != kVxSampleF32)
        return RecordOrRunInPlace(poMakeLookupTableOp(table, 2, threeChannels));
    // 8-bit and float samples index the table through 16-bit codes.
    COpRecipe* toCodes = poMakeSampleTypeOp(m_uSampleType, kVxSampleU16);
    // The lookup writes samples of the buffer's own size, so codes exist only in between and the
    // sample type stays as it was.
    COpRecipe* lookup = poMakeLookupTableOp(table, m_uBytesPerSample, threeChannels);
    if (!toCodes || !lookup) {
        delete toCodes;
        delete lookup;
        return false;
    }
    if (m_bRecordMode) {
        if (!AppendRecipe(toCodes)) {
            delete lookup;
            return false;
        }
        return AppendRecipe(lookup);
    }
    CBatch batch(this, this, nullptr, 15, true);
    batch.AddStep(kDataScratchA, kDataSource, toCodes);
    batch.AddStep(kDataDestination, kDataScratchA, lookup);
    return batch.Run(false, 1, 0);
}

// Gives the buffer its own copy of each plane that others also hold, so writing cannot change
// their pixels. If an allocation fails, the planes already replaced stay valid and the rest remain
// shared.
bool CVxFastFrameBuffer::MakePlanesUnique() {
    // The copy below reads m_uPlaneBytes from each plane, so planes smaller than the description
    // are refused first.
    if (m_uState == 2 && !PlanesHoldDescription()) return false;
    for (u32 p = 0; p < 4; ++p) {
        Tintora::CVxSharedBuffer* b = m_pPlanes[p];
        if (!b || b->GetShareCount() <= 1) continue;
        Tintora::CVxSharedBuffer* copy = new (std::nothrow) Tintora::CVxSharedBuffer(m_uPlaneBytes);
        if (!copy || !copy->GetData()) {
            if (copy) copy->Release();
            return false;
        }
        VxCopyMemory(copy->GetData(), b->GetData(), m_uPlaneBytes);
        m_pPlanes[p] = copy;
        // The old plane is released only after its bytes were copied and the pointer replaced.
        b->Release();
    }
    return true;
}

VX_NAMESPACE_END

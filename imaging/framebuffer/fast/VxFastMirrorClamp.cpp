// Mirror, clamp, invert, statistics and mosaic operations of the fast frame
// buffer.
#include <cmath>
#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/fast/detail/VxArrangementBuilders.h"
#include "imaging/framebuffer/fast/detail/VxConversionTables.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"

// Geometry, range and mosaic operations that change a buffer's pixels or description, or measure
// its samples. An operation first checks the state and layout, then builds its kernels, and after
// that either appends them to the recorded list or runs them over the planes, in row bands where
// rows are independent. Mirror and BayerMosaic never record; they work on the planes at once.
// Where a sample type has no kernel of its own, clamp and statistics go through 32-bit float, and
// half float inversion takes the same route. A recipe given to AppendRecipe or to an owning batch
// is no longer deleted by the caller, while one whose kernel is called directly is.
VX_NAMESPACE_BEGIN

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

bool IsFloatType(u32 t) { return t == kVxSampleF32 || t == kVxSampleF16; }

// Stored position of logical channel c in an interleaved pixel.
u32 PositionOf(u32 order, u32 c) { return ChannelOrderTable[ChannelOrderBetween(order, 1)][c]; }

}  // namespace

// Each argument is two bits: bit 0 toggles the orientation flag, bit 1 moves the pixels. So 1
// changes only the description, 2 only the pixels, and 3 moves the pixels and lets the flag follow
// them. Larger values are refused.
bool CVxFastFrameBuffer::Mirror(u32 vertical, u32 horizontal) {
    // Tested before the state, so a request for nothing succeeds even on a buffer that has no
    // description yet.
    if (vertical == 0 && horizontal == 0) return true;
    if (vertical > 3 || horizontal > 3 || m_uState == 0) return false;
    const bool moveV = vertical >= 2, moveH = horizontal >= 2;
    Recipe* swap = nullptr;
    Recipe* reverse = nullptr;
    // Planes and kernels are needed only when pixels move; a flag-only mirror works without
    // planes. Both kernels exist before the first row is touched, so a failure here leaves pixels
    // and flags as they were.
    if (moveV || moveH) {
        if (!PlanesHoldDescription()) return false;
        if (moveV) swap = poMakeMirrorOp(m_uSampleType, m_bPlanar, true);
        if (moveH) reverse = poMakeMirrorOp(m_uSampleType, m_bPlanar, false);
        if ((moveV && !swap) || (moveH && !reverse)) {
            delete swap;
            delete reverse;
            return false;
        }
    }
    // The kernels take row pairs and whole strides: they run at once in both
    // modes.
    for (u32 p = 0; p < m_uPlanesUsed; ++p) {
        u8* d = PlaneData(p);
        if (!d) continue;
        // Bands of row pairs: pair i is rows i and H - 1 - i.
        if (swap)
            CVxRowBands::RunFrame(m_uHeight / 2, [&](u32 begin, u32 end, u32) {
                // The middle row of an odd height stays in place: with 5 rows the pairs are 0 and
                // 4, then 1 and 3, and row 2 is not visited. A row belongs to one pair only, so
                // bands never touch the same row.
                for (u32 i = begin; i < end; ++i)
                    swap->m_pKernel(d + u64(i) * m_uStride, d + u64(m_uHeight - 1 - i) * m_uStride, m_uStrideUnits, swap->m_pParams);
            });
        if (reverse)
            CVxRowBands::RunFrame(m_uHeight, [&](u32 begin, u32 end, u32) {
                for (u32 y = begin; y < end; ++y) {
                    u8* row = d + u64(y) * m_uStride;
                    // The kernel reverses the whole stride in place, padding included. With a
                    // 64-byte stride and 48 bytes of pixels, the pixels end up in bytes 16 to 63
                    // and must go down by 16. Source and target overlap there, hence memmove.
                    reverse->m_pKernel(row, nullptr, m_uStrideUnits, reverse->m_pParams);
                    // The reversed padding now leads the row: move the pixels back.
                    if (m_uStride > m_uRowBytes) std::memmove(row, row + (m_uStride - m_uRowBytes), m_uRowBytes);
                }
            });
    }
    delete swap;
    delete reverse;
    // Flags change last, after the point where the call can still fail.
    if (vertical & 1) m_bBottomUp = !m_bBottomUp;
    if (horizontal & 1) m_bMirrored = !m_bMirrored;
    return true;
}

// Clamps in place or records the step; each l/h pair is the low and high bound of one channel.
// Clamp is the variant that leaves this buffer's pixels alone and returns another buffer.
bool CVxFastFrameBuffer::ClampChannels(f32 l0, f32 h0, f32 l1, f32 h1, f32 l2, f32 h2, f32 l3, f32 h3) {
    // Type 12 has no code range: clamping would zero it.
    if (!CanApply() || m_bPlanar || m_uSampleType == kVxSampleU8In16) return false;
    // Integer codes stand for 0 to 1, so bounds at or outside that range cannot change them. Float
    // samples can lie beyond it and are always clamped.
    if (!IsFloatType(m_uSampleType) && l0 <= 0 && l1 <= 0 && l2 <= 0 && l3 <= 0 && h0 >= 1 && h1 >= 1 && h2 >= 1 && h3 >= 1) return true;
    if (Recipe* r = poMakeClampOp(m_uSampleType, m_uChannelOrder, l0, h0, l1, h1, l2, h2, l3, h3)) return RecordOrRunInPlace(r);
    // No kernel for the stored type: build the clamp for float and let RunWithFloatStep wrap the
    // conversions around it.
    Recipe* f = poMakeClampOp(kVxSampleF32, m_uChannelOrder, l0, h0, l1, h1, l2, h2, l3, h3);
    return f && RunWithFloatStep(f, false);
}

// Builds a 16-byte mask that marks the bytes to invert. Interleaved pixels select channels through
// that mask; planar buffers use a full mask and select whole planes instead.
bool CVxFastFrameBuffer::InvertChannels(u32 mask) {
    if (!CanApply() || m_uSampleType == kVxSampleU8In16) return false;
    // Higher bits are dropped, so 0x12 acts as 2, and 16 alone counts as nothing to do.
    mask &= 15;
    if (mask == 0) return true;
    const u32 type = m_uSampleType;
    // Half float is inverted as float: its mask covers 4-byte samples.
    const u32 sampleBytes = type == kVxSampleF16 ? 4 : m_uBytesPerSample;
    u8 bytes[16] = {};
    u32 planeMask = 1;
    if (m_bPlanar) {
        std::memset(bytes, 0xFF, 16);
        // Only the planes of the selected channels.
        planeMask = mask;
        // A recorded recipe carries no plane selection, so several planes cannot be handled later.
        if (m_bRecordMode && m_uPlanesUsed > 1) return false;
    } else {
        for (u32 c = 0; c < 4; ++c) {
            if (!(mask & (1u << c))) continue;
            const u32 pos = PositionOf(m_uChannelOrder, c);
            // The pixel's pattern is repeated until 16 bytes are filled. For a channel at position
            // 2, 1-byte samples set bytes 2, 6, 10 and 14; 2-byte samples set 4, 5, 12 and 13;
            // 4-byte samples set 8 to 11 in a single pass.
            for (u32 px = 0; px < 16; px += 4 * sampleBytes) std::memset(bytes + px + pos * sampleBytes, 0xFF, sampleBytes);
        }
    }
    Recipe* inv = poMakeInvertOp(type, bytes);
    if (!inv) return false;
    // Recording touches no pixels, so the planes are checked only when the kernel runs now.
    if (!m_bRecordMode && !PlanesHoldDescription()) {
        delete inv;
        return false;
    }
    if (type != kVxSampleF16) {
        if (m_bRecordMode) return AppendRecipe(inv);
        for (u32 p = 0; p < m_uPlanesUsed; ++p)
            if ((planeMask & (1u << p)) && PlaneData(p)) inv->m_pKernel(PlaneData(p), PlaneData(p), m_uPlaneUnits, inv->m_pParams);
        delete inv;
        return true;
    }
    Recipe* toFloat = poMakeSampleTypeOp(kVxSampleF16, kVxSampleF32);
    Recipe* back = poMakeSampleTypeOp(kVxSampleF32, kVxSampleF16);
    if (!toFloat || !back) {
        delete toFloat;
        delete back;
        delete inv;
        return false;
    }
    if (m_bRecordMode) {
        // The recorded list takes all three or none.
        if (!AppendRecipe(toFloat)) {
            delete inv;
            delete back;
            return false;
        }
        if (!AppendRecipe(inv)) {
            delete back;
            return false;
        }
        return AppendRecipe(back);
    }
    // Source and destination are both this buffer. The rows pass through float scratch, where the
    // inversion happens in place, and planeMask keeps unselected planes out of the run. The batch
    // owns the three recipes from here on.
    CBatch batch(this, this, nullptr, m_bPlanar ? planeMask : 15, true);
    batch.AddStep(kDataScratchA, kDataSource, toFloat);
    batch.AddStep(kDataScratchA, kDataScratchA, inv);
    batch.AddStep(kDataDestination, kDataScratchA, back);
    return batch.Run(false, 1, 0);
}

// Reduces a kernel's accumulator block to one min/max pair per colour, stored in out as min, max
// for R, G and B in turn. The block holds ten pixel slots of minima and, 40 floats later, the
// matching maxima. Slots 0 and 1 always count; slots 2 to 9 stand for the last eight columns of
// the stride. With width 13 and stride 16 these are columns 8 to 15, so the first five are folded
// and the last three skipped. Values already in out take part, so calls can accumulate.
void CVxFastFrameBuffer::FoldMinMax(const f32* block, u32 width, u32 stridePixels, u32 order, f32 out[6]) {
    u32 pos[3];
    for (u32 c = 0; c < 3; ++c) pos[c] = PositionOf(order, c);
    auto fold = [&](const f32* px) {
        for (u32 c = 0; c < 3; ++c) {
            const f32 lo = px[pos[c]], hi = px[40 + pos[c]];
            if (lo < out[2 * c]) out[2 * c] = lo;
            if (hi > out[2 * c + 1]) out[2 * c + 1] = hi;
        }
    };
    fold(block);
    fold(block + 4);
    // Tail positions inside the width only: the rest is padding.
    for (u32 p = 0; p < 8; ++p)
        if (stridePixels - 8 + p < width) fold(block + 8 + 4 * p);
}

bool CVxFastFrameBuffer::GetMinMax(f32* minR, f32* maxR, f32* minG, f32* maxG, f32* minB, f32* maxB, bool firstRowOnly) {
    if (!CanApply() || m_bPlanar || !IsFloatType(m_uSampleType)) return false;
    if (!minR || !maxR || !minG || !maxG || !minB || !maxB) return false;
    // The first-row path reads pixels at once even in record mode, so it needs valid planes there
    // too.
    if ((firstRowOnly || !m_bRecordMode) && !PlanesHoldDescription()) return false;
    // Minima start at the largest finite float and maxima at its negative, so the first ordinary
    // sample replaces both. If no sample qualifies, the minimum comes back greater than the
    // maximum.
    f32 out[6] = {3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f};
    const u32 stridePixels = m_uStride / m_uBytesPerPixel;
    if (firstRowOnly) {
        u32 pos[3];
        for (u32 c = 0; c < 3; ++c) pos[c] = PositionOf(m_uChannelOrder, c);
        const u8* row = PlaneData(0);
        for (u32 x = 0; x < m_uWidth; ++x)
            for (u32 c = 0; c < 3; ++c) {
                f32 v;
                if (m_uSampleType == kVxSampleF32) {
                    std::memcpy(&v, row + 16 * u64(x) + 4 * pos[c], 4);
                } else {
                    u16 h;
                    std::memcpy(&h, row + 8 * u64(x) + 2 * pos[c], 2);
                    v = HalfToFloat(h);
                }
                // Written as a negated range test because comparisons with NaN are false: NaN then
                // fails the range and is skipped.
                if (!(v > -3.4028235e38f && v < 3.4028235e38f)) continue;  // not finite
                if (v < out[2 * c]) out[2 * c] = v;
                if (v > out[2 * c + 1]) out[2 * c + 1] = v;
            }
    } else {
        Recipe* r = poMakeMinMaxOp(m_uSampleType);
        if (m_bRecordMode) {
            if (!r || !AppendRecipe(r)) return false;
        } else {
            // Half float without a kernel goes through a float row.
            Recipe* toFloat = nullptr;
            if (!r && m_uSampleType == kVxSampleF16) {
                r = poMakeMinMaxOp(kVxSampleF32);
                toFloat = poMakeSampleTypeOp(kVxSampleF16, kVxSampleF32);
            }
            // Each band folds its rows into blocks of its own, row by row at
            // every band count. The kernels start from the largest finite
            // values and keep the accumulator for a NaN sample, so no NaN
            // reaches a block; their strict compare keeps the first of equal
            // values (-0, +0). Band blocks combine slot by slot in band order
            // with the same rule, which gives the bits of one pass.
            const CVxRowBands::SBandPlan plan = CVxRowBands::PlanFrame(m_uHeight);
            const u32 floatUnits = StrideFor(m_uWidth, kVxSampleF32, false) / 16;
            f32* blocks[CVxRowBands::kMaxBands] = {};
            f32* scratch[CVxRowBands::kMaxBands] = {};
            f32 totals[CVxRowBands::kMaxBands][6];
            bool ok = r != nullptr;
            for (u32 k = 0; k < plan.uCount && ok; ++k) {
                // With a null argument this returns a new block, freed below; with an existing
                // block, as after each half row, it resets it. The pointer arrays start out null,
                // so the cleanup can walk all planned bands even if this loop stopped early.
                blocks[k] = VxInitMinMaxBlock(nullptr);
                if (toFloat) scratch[k] = static_cast<f32*>(Tintora::AlignedAlloc(size_t(floatUnits) * 16));
                ok = blocks[k] && (!toFloat || scratch[k]);
                for (u32 i = 0; i < 6; ++i) totals[k][i] = out[i];
            }
            if (ok) {
                const u8* d = PlaneData(0);
                ok = CVxRowBands::RunBands(plan, [&](u32 begin, u32 end, u32 k) {
                    for (u32 y = begin; y < end; ++y) {
                        const u8* row = d + u64(y) * m_uStride;
                        if (!toFloat) {
                            r->m_pKernel(blocks[k], row, m_uStrideUnits, r->m_pParams);
                            continue;
                        }
                        // Half rows fold one by one: a float pixel is one unit.
                        toFloat->m_pKernel(scratch[k], row, m_uStrideUnits, toFloat->m_pParams);
                        r->m_pKernel(blocks[k], scratch[k], floatUnits, r->m_pParams);
                        // The row's result goes into the band's totals before the block is reset,
                        // so nothing is lost between rows.
                        FoldMinMax(blocks[k], m_uWidth, floatUnits, m_uChannelOrder, totals[k]);
                        VxInitMinMaxBlock(blocks[k]);
                    }
                });
            }
            // On the float route the rows are already folded, so only the six totals of each band
            // remain to be combined.
            if (ok && toFloat) {
                for (u32 k = 0; k < plan.uCount; ++k)
                    for (u32 c = 0; c < 3; ++c) {
                        if (totals[k][2 * c] < out[2 * c]) out[2 * c] = totals[k][2 * c];
                        if (totals[k][2 * c + 1] > out[2 * c + 1]) out[2 * c + 1] = totals[k][2 * c + 1];
                    }
            } else if (ok && plan.uCount) {
                // Blocks are merged slot by slot before folding, because the slots still tell
                // columns apart and FoldMinMax needs that to leave out the padding. With no bands
                // there is no first block, and the starting values stand.
                f32* first = blocks[0];
                for (u32 k = 1; k < plan.uCount; ++k)
                    for (u32 i = 0; i < 40; ++i) {
                        if (blocks[k][i] < first[i]) first[i] = blocks[k][i];
                        if (blocks[k][40 + i] > first[40 + i]) first[40 + i] = blocks[k][40 + i];
                    }
                FoldMinMax(first, m_uWidth, stridePixels, m_uChannelOrder, out);
            }
            for (u32 k = 0; k < plan.uCount; ++k) {
                Tintora::AlignedFree(scratch[k]);
                Tintora::AlignedFree(blocks[k]);
            }
            delete toFloat;
            delete r;
            if (!ok) return false;
        }
    }
    *minR = out[0], *maxR = out[1], *minG = out[2], *maxG = out[3], *minB = out[4], *maxB = out[5];
    return true;
}

// Returns a new buffer owned by the caller, or null on failure. If the bounds cannot change
// integer samples, a Clone(2) is returned; otherwise the result gets planes of its own.
CVxFastFrameBuffer* CVxFastFrameBuffer::Clamp(f32 l0, f32 h0, f32 l1, f32 h1, f32 l2, f32 h2, f32 l3, f32 h3) {
    if (!CanApply() || m_bPlanar || m_uSampleType == kVxSampleU8In16) return nullptr;
    if (!IsFloatType(m_uSampleType) && l0 <= 0 && l1 <= 0 && l2 <= 0 && l3 <= 0 && h0 >= 1 && h1 >= 1 && h2 >= 1 && h3 >= 1)
        return Clone(2);
    if (!m_bRecordMode && !PlanesHoldDescription()) return nullptr;
    CVxFastFrameBuffer* c = Clone(0);
    if (!c) return nullptr;
    if (!c->AllocatePlanes()) {
        delete c;
        return nullptr;
    }
    Recipe* r = poMakeClampOp(m_uSampleType, m_uChannelOrder, l0, h0, l1, h1, l2, h2, l3, h3);
    if (r) {
        if (m_bRecordMode) {
            if (!AppendRecipe(r)) {
                delete c;
                return nullptr;
            }
        } else {
            // Sample by sample, so any split gives the same bytes.
            u8* out = c->PlaneData(0);
            const u8* in = PlaneData(0);
            CVxRowBands::RunFrame(m_uHeight, [&](u32 begin, u32 end, u32) {
                // One call covers the whole band, since rows follow each other at the stride. For
                // rows 4 to 7 with a 64-byte stride it starts at byte 256 and handles 16 units of
                // 16 bytes.
                r->m_pKernel(out + u64(begin) * m_uStride, in + u64(begin) * m_uStride, (end - begin) * m_uStrideUnits, r->m_pParams);
            });
            delete r;
        }
        return c;
    }
    Recipe* f = poMakeClampOp(kVxSampleF32, m_uChannelOrder, l0, h0, l1, h1, l2, h2, l3, h3);
    Recipe* toFloat = poMakeSampleTypeOp(m_uSampleType, kVxSampleF32);
    Recipe* back = poMakeSampleTypeOp(kVxSampleF32, m_uSampleType);
    bool ok = f && toFloat && back;
    if (ok && m_bRecordMode) {
        ok = AppendRecipe(toFloat);
        toFloat = nullptr;
        ok = ok && AppendRecipe(f);
        f = nullptr;
        ok = ok && AppendRecipe(back);
        back = nullptr;
    } else if (ok) {
        // Reads this buffer and writes c: to float in scratch, clamp there in place, then back to
        // the stored type.
        CBatch batch(c, this, nullptr, 15, true);
        batch.AddStep(kDataScratchA, kDataSource, toFloat);
        batch.AddStep(kDataScratchA, kDataScratchA, f);
        batch.AddStep(kDataDestination, kDataScratchA, back);
        toFloat = f = back = nullptr;
        ok = batch.Run(false, CVxRowBands::PlanFrame(m_uHeight).uCount, 0);
    }
    // These still point to something only when one of the three recipes could not be made.
    delete f;
    delete toFloat;
    delete back;
    if (!ok) {
        delete c;
        return nullptr;
    }
    return c;
}

// Turns separate R, G and B planes into one plane holding a single colour sample per pixel. A
// buffer already in an accepted mosaic layout only has its pattern noted.
bool CVxFastFrameBuffer::BayerMosaic(u32 pattern, bool reuseGreenPlane, bool acceptRGBA) {
    if (pattern < 1 || pattern > 4) return false;
    if (m_uLayout == 15 || (m_uLayout == 13 && !acceptRGBA)) {
        // Zero means no pattern is set yet. Repeating the same pattern succeeds, while asking for
        // 2 on a buffer marked 3 is refused.
        if (m_uMosaicPattern != 0 && m_uMosaicPattern != pattern) return false;
        m_uMosaicPattern = pattern;
        return true;
    }
    // The pattern is counted from stored row 0 and the first stored sample, so flipped or mirrored
    // storage is refused.
    if (!PlanesHoldDescription() || !m_bPlanar || m_bBottomUp || m_bMirrored) return false;
    if (m_uLayout != 6 && !(m_uLayout == 1 && acceptRGBA)) return false;
    // 4 marks a colour not found, as plane indices end at 3. The lookup goes by channel mask, so
    // the planes may be in any order.
    u32 plane[3] = {4, 4, 4};  // R, G, B
    for (u32 p = 0; p < m_uPlanesUsed; ++p)
        for (u32 c = 0; c < 3; ++c)
            if (m_uChannelMask[p] & (1u << c)) plane[c] = p;
    if (plane[0] > 3 || plane[1] > 3 || plane[2] > 3) return false;
    enum { R, G, B };
    // Indexed by pattern, row parity and source; entry 0 is only a filler because patterns start
    // at 1. Pattern 3 merges R with G on even rows and G with B on odd rows.
    static constexpr u8 kRows[5][2][2] = {{}, {{G, B}, {R, G}}, {{B, G}, {G, R}}, {{R, G}, {G, B}}, {{G, R}, {B, G}}};
    Recipe* merge = poMakeAlternateMergeOp(m_uSampleType);
    if (!merge) return false;
    Tintora::CVxSharedBuffer* out = m_pPlanes[plane[G]];
    if (!reuseGreenPlane) {
        out = new (std::nothrow) Tintora::CVxSharedBuffer(m_uPlaneBytes);
        if (!out || !out->GetData() || (reinterpret_cast<uintptr_t>(out->GetData()) & 63) != 0) {
            if (out) out->Release();
            delete merge;
            return false;
        }
    } else {
        // ReleasePlanes below gives up this buffer's hold on its planes; the extra share keeps the
        // green plane alive until it becomes plane 0. Green feeds both row kinds, so here the
        // merge writes over one of its own inputs.
        out->AddShare();
    }
    u8* d = out->GetData();
    for (u32 y = 0; y < m_uHeight; ++y) {
        const u64 o = u64(y) * m_uStride;
        const void* rows[2] = {PlaneData(plane[kRows[pattern][y & 1][0]]) + o, PlaneData(plane[kRows[pattern][y & 1][1]]) + o};
        merge->m_pKernel(d + o, rows, m_uStrideUnits, merge->m_pParams);
    }
    delete merge;
    // Only after the merge, which still reads the old planes. The description is rewritten from
    // here on, with no failure possible in between.
    ReleasePlanes();
    m_pPlanes[0] = out;
    // State 2 means that the used planes are present, the same value AllocatePlane sets once the
    // last one is in place.
    m_uState = 2;
    m_uLayout = 15;
    m_uChannelOrder = 33;
    m_uChannels = 1;
    m_uPlanesUsed = 1;
    m_uChannelMask[0] = kVxChannelGrey;
    m_uChannelMask[1] = m_uChannelMask[2] = m_uChannelMask[3] = 0;
    // A tag for a colour channel no longer matches any plane, so it survives only if it includes
    // grey.
    if (!(m_uChannelTag & kVxChannelGrey)) m_uChannelTag = 0;
    m_uMosaicPattern = pattern;
    return true;
}

VX_NAMESPACE_END

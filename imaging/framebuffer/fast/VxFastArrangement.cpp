// Arrangement, layout and copies of the fast frame buffer: reshape, planar
// and interleaved storage, layout changes, whole-buffer and region copies.
#include <cstring>
#include <memory>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/fast/detail/VxArrangementBuilders.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/framebuffer/fast/detail/VxIOBuilders.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"

// Changes how a frame buffer's pixels are shaped, stored and laid out, and copies them whole or by
// region. State 2 is a buffer with pixels, state 1 one that is described but has no planes yet,
// and state 0 an empty one. Most changes prepare their recipes and scratch first, then call
// Redescribe, which hands back the old contents as a separate buffer, and fill the new planes from
// it row by row before deleting it. SetLayout passes many of its cases to CopyTo, and
// ConvertLayout chains the single steps on a clone that is swapped in at the end.
VX_NAMESPACE_BEGIN

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;
using RecipePtr = std::unique_ptr<Recipe>;

// y counts rows as stored; the bottom-up flag is not considered, so callers convert first.
// Widening y keeps the offset from overflowing 32 bits.
u8* Row(const CVxFastFrameBuffer& b, u32 p, u32 y) { return b.PlaneData(p) + u64(y) * b.m_uStride; }

// Zeroed 64-byte aligned scratch memory, freed with the holder.
struct SScratch {
    u8* p = nullptr;
    explicit SScratch(u64 bytes) {
        p = static_cast<u8*>(Tintora::AlignedAlloc(size_t(bytes)));
        // SetPlanar uses a fresh block directly as its row of zeros, and kernels that work in
        // whole steps find defined bytes beyond the pixels. If the allocation fails, p stays null
        // and callers must test it.
        if (p) std::memset(p, 0, size_t(bytes));
    }
    ~SScratch() { Tintora::AlignedFree(p); }
    SScratch(const SScratch&) = delete;
    SScratch& operator=(const SScratch&) = delete;
};

// Stored position of logical channel c in an interleaved pixel.
u32 PositionOf(u32 order, u32 c) { return ChannelOrderTable[ChannelOrderBetween(order, 1)][c]; }

// The opaque fourth sample of a sample type, as 16 repeated bytes.
void OpaquePattern(u32 type, u8 out[16]) {
    if (type == kVxSampleF32) {
        const f32 one = 1.0f;
        for (int i = 0; i < 4; ++i) std::memcpy(out + 4 * i, &one, 4);
    } else if (type == kVxSampleF16) {
        // 0x3C00 is 1.0 as a half float.
        const u16 one = 0x3C00;
        for (int i = 0; i < 8; ++i) std::memcpy(out + 2 * i, &one, 2);
    } else if (type == kVxSampleU8) {
        std::memset(out, 0xFF, 16);
    } else {
        // Type 12 has no largest code: all bits set, as for the alpha planes.
        const u32 max = CVxFastFrameBuffer::MaxCodeValue(type);
        const u16 v = u16(max ? max : 0xFFFF);
        for (int i = 0; i < 8; ++i) std::memcpy(out + 2 * i, &v, 2);
    }
}

// Sets the geometry of a new width and height on the same planes.
void SetGeometry(CVxFastFrameBuffer& b, u32 w, u32 h) {
    // No memory is moved or allocated, so the caller must already know that h rows of the new
    // stride fit. The unit counts derive from the stride and must be set after it.
    b.m_uWidth = w;
    b.m_uHeight = h;
    b.m_uRowBytes = w * b.m_uBytesPerPixel;
    b.m_uStride = CVxFastFrameBuffer::StrideFor(w, b.m_uSampleType, b.m_bPlanar);
    b.m_uStrideUnits = b.m_uStride / 16;
    b.m_uPlaneUnits = b.m_uStrideUnits * h;
    b.m_uPlaneBytes = u64(b.m_uPlaneUnits) * 16;
}

}  // namespace

bool CVxFastFrameBuffer::Reshape(u32 w, u32 h) {
    if (m_uState != 2) return false;
    if (w == m_uWidth && h == m_uHeight) return true;
    if (w == 0 || h == 0 || w > kVxMaxDimension || h > kVxMaxDimension) return false;
    // The pixel count may shrink but not grow, so the copy loop below cannot run out of source
    // bytes.
    if (u64(w) * h > u64(m_uWidth) * m_uHeight) return false;
    const u64 rowBytes = u64(w) * m_uBytesPerPixel;
    const u32 stride = StrideFor(w, m_uSampleType, m_bPlanar);
    const u64 plane = u64(stride) * h;
    // The bytes already lie in the new shape if only the height changes, or if neither the old nor
    // the new rows have padding.
    const bool contiguous = w == m_uWidth || (m_uRowBytes == m_uStride && rowBytes == stride);
    // The allocation is kept only while the new plane fills about three quarters of it. With a
    // capacity of 1000 bytes, 760 gives 1013 and stays, while 700 gives 933 and moves to new
    // planes.
    if (contiguous && m_pPlanes[0] && double(plane) * 1.333 >= double(m_pPlanes[0]->GetCapacity())) {
        SetGeometry(*this, w, h);
        return true;
    }
    CVxFastFrameBuffer* old = Redescribe(w, h, m_bPlanar, m_uSampleType, m_uLayout, m_uChannelOrder, m_bBottomUp, m_bMirrored, true);
    if (!old) return false;
    // The pixel bytes in sequence, cut anew at the new row length.
    for (u32 p = 0; p < m_uPlanesUsed; ++p) {
        u32 sy = 0, sx = 0, dy = 0, dx = 0;
        while (dy < h) {
            // Each copy ends at whichever row ends first, source or destination. Two rows of 12
            // bytes become three of 8 through copies of 8, 4, 4 and 8 bytes.
            const u32 n = (old->m_uRowBytes - sx) < (m_uRowBytes - dx) ? old->m_uRowBytes - sx : m_uRowBytes - dx;
            std::memcpy(Row(*this, p, dy) + dx, Row(*old, p, sy) + sx, n);
            sx += n;
            dx += n;
            if (sx == old->m_uRowBytes) sx = 0, ++sy;
            if (dx == m_uRowBytes) dx = 0, ++dy;
        }
    }
    delete old;
    return true;
}

bool CVxFastFrameBuffer::SetPlanar(bool planar) {
    if (m_uState != 2) return false;
    if (bool(m_bPlanar) == planar) return true;
    if (planar) {
        // The recipe is made before Redescribe, so an unsupported type is refused with the buffer
        // untouched.
        RecipePtr split(poMakeDeinterleaveOp(m_uSampleType, 4));
        if (!split) return false;
        CVxFastFrameBuffer* old =
            Redescribe(m_uWidth, m_uHeight, true, m_uSampleType, m_uLayout, m_uChannelOrder, m_bBottomUp, m_bMirrored, true);
        if (!old) return false;
        // Stored position j holds logical channel table[order][j]: plane of that channel.
        CVxRowBands::RunFrame(m_uHeight, [&](u32 begin, u32 end, u32) {
            for (u32 y = begin; y < end; ++y) {
                void* out[4];
                for (u32 j = 0; j < 4; ++j) out[j] = Row(*this, ChannelOrderTable[m_uChannelOrder][j], y);
                // The count covers the whole old stride, in input units, so row padding passes
                // through the kernel as well.
                split->m_pKernel(out, Row(*old, 0, y), old->m_uStrideUnits, split->m_pParams);
            }
        });
        delete old;
        return true;
    }
    // Interleaved storage has four samples per pixel here, so the layout and order first move to
    // their four-channel counterparts; 0 means there is none.
    const u32 layout4 = FourChannelLayout(m_uLayout), order4 = ChannelOrderWithCount(m_uChannelOrder, 4);
    RecipePtr join(poMakeInterleaveOp(m_uSampleType, false));
    if (!join || layout4 == 0 || order4 == 0) return false;
    // Source plane of each logical channel of the four-channel layout: by
    // mask, grey feeding the three colours; a missing colour reads zeros and a
    // missing fourth channel the opaque value.
    i32 source[4] = {-1, -1, -1, -1};
    for (u32 c = 0; c < 4; ++c)
        for (u32 p = 0; p < m_uPlanesUsed; ++p)
            if ((m_uChannelMask[p] & LayoutPlaneMasks[layout4][c]) || (c < 3 && m_uChannelMask[p] == kVxChannelGrey)) {
                // The first matching plane wins. A lone grey plane gives 0, 0, 0, -1, so the
                // fourth sample comes from the opaque row.
                source[c] = i32(p);
                break;
            }
    // One row of each serves every row of the frame. Both are sized with the planar stride, so
    // this must come before Redescribe changes m_uStride.
    SScratch zero(m_uStride), opaque(m_uStride);
    if (!zero.p || !opaque.p) return false;
    u8 pattern[16];
    OpaquePattern(m_uSampleType, pattern);
    for (u32 i = 0; i < m_uStride; i += 16) std::memcpy(opaque.p + i, pattern, 16);
    CVxFastFrameBuffer* old = Redescribe(m_uWidth, m_uHeight, false, m_uSampleType, layout4, order4, m_bBottomUp, m_bMirrored, true);
    if (!old) return false;
    // m_uStride is by now the interleaved one: 1024 bytes give 16 units, which is 256 bytes read
    // from each plane.
    const u32 count = m_uStride / 64;  // one plane unit per 64 output bytes
    CVxRowBands::RunFrame(m_uHeight, [&](u32 begin, u32 end, u32) {
        for (u32 y = begin; y < end; ++y) {
            const void* in[4];
            for (u32 j = 0; j < 4; ++j) {
                const u32 c = ChannelOrderTable[order4][j];
                in[j] = source[c] >= 0 ? Row(*old, u32(source[c]), y) : c == 3 ? opaque.p : zero.p;
            }
            join->m_pKernel(Row(*this, 0, y), in, count, join->m_pParams);
        }
    });
    delete old;
    return true;
}

bool CVxFastFrameBuffer::SetLayout(u32 layout, bool keepFloat) {
    if (layout == m_uLayout && m_uState == 2) return true;
    if (layout == 0 || layout > kVxLayoutLast || m_uState != 2) return false;
    const u32 order = m_uChannelOrder;
    // The planar layout with the same colours lies 5 above the interleaved one. The three-way
    // split keeps stored positions 0 to 2 and drops the last, so this path needs an order whose
    // first three positions hold channels 0 to 2.
    if (!m_bPlanar && layout == m_uLayout + 5 && order <= 6) {
        RecipePtr split(poMakeDeinterleaveOp(m_uSampleType, 3));
        const u32 order3 = ChannelOrderWithCount(order, 3);
        if (!split || order3 == 0) return false;
        CVxFastFrameBuffer* old = Redescribe(m_uWidth, m_uHeight, true, m_uSampleType, layout, order3, m_bBottomUp, m_bMirrored, true);
        if (!old) return false;
        CVxRowBands::RunFrame(m_uHeight, [&](u32 begin, u32 end, u32) {
            for (u32 y = begin; y < end; ++y) {
                void* out[3];
                for (u32 j = 0; j < 3; ++j) out[j] = Row(*this, ChannelOrderTable[order][j], y);
                split->m_pKernel(out, Row(*old, 0, y), old->m_uStrideUnits, split->m_pParams);
            }
        });
        delete old;
        return true;
    }
    // Layouts 1 and 3 differ by a matrix only, so the pixels are changed in place without new
    // planes. The layout and channel bits are updated only after the matrix succeeds, so that they
    // keep describing the stored pixels.
    if (!m_bPlanar && ((m_uLayout == 1 && layout == 3) || (m_uLayout == 3 && layout == 1))) {
        const bool forward = layout == 3;
        if (!ApplyMatrix(forward ? m_MatrixA : m_MatrixB, keepFloat)) return false;
        m_uLayout = layout;
        m_uChannelMask[0] = forward ? 448 : 7;
        return true;
    }
    const u32 channels = ChannelsOfLayout(layout);
    const u32 newOrder = ChannelOrderWithCount(order, channels);
    if (newOrder == 0) return false;
    const bool planar = layout >= 6 || m_bPlanar;
    if (layout < 15) {
        // The last argument is false here, unlike in the other calls: CopyTo accepts only a target
        // in state 1 and allocates its planes itself.
        CVxFastFrameBuffer* old = Redescribe(m_uWidth, m_uHeight, planar, m_uSampleType, layout, newOrder, m_bBottomUp, m_bMirrored, false);
        if (!old) return false;
        if (!old->CopyTo(this, false, true)) {
            // Puts the former description and pixels back into this object, so that the delete
            // destroys the unfinished target instead.
            Swap(*old);
            delete old;
            return false;
        }
        delete old;
        return true;
    }
    // One channel: the one the layout (16) or the channel tag (15) names.
    u32 c;
    if (layout == 16) {
        c = m_uLayout >= 3 ? 0 : 1;
    } else if (m_uChannelTag == kVxChannelAlpha) {
        c = 3;
    } else if (m_uLayout == 1) {
        // Tags that match no test fall back to a default: the middle channel for layouts 1 and 2,
        // the first one for the rest.
        c = m_uChannelTag == 1 ? 0 : m_uChannelTag == 4 ? 2 : 1;
    } else if (m_uLayout == 2) {
        c = m_uChannelTag == 8 ? 0 : m_uChannelTag == 32 ? 2 : 1;
    } else {
        c = m_uChannelTag == 128 ? 1 : m_uChannelTag == 256 ? 2 : 0;
    }
    // Refuses a channel the buffer does not have, such as the alpha tag on a buffer of three
    // channels.
    if (c >= m_uChannels || layout == 17) return false;
    RecipePtr extract;
    if (!m_bPlanar) {
        // Interleaved pixels are addressed by stored position, so the channel is translated
        // through the order. In planar storage plane c is channel c and a plain row copy is
        // enough.
        extract.reset(poMakeChannelExtractOp(m_uSampleType, PositionOf(order, c)));
        if (!extract) return false;
    }
    CVxFastFrameBuffer* old = Redescribe(m_uWidth, m_uHeight, true, m_uSampleType, layout, 33, m_bBottomUp, m_bMirrored, true);
    if (!old) return false;
    CVxRowBands::RunFrame(m_uHeight, [&](u32 begin, u32 end, u32) {
        for (u32 y = begin; y < end; ++y) {
            if (extract)
                extract->m_pKernel(Row(*this, 0, y), Row(*old, 0, y), old->m_uStrideUnits, extract->m_pParams);
            else
                std::memcpy(Row(*this, 0, y), Row(*old, c, y), m_uRowBytes);
        }
    });
    delete old;
    return true;
}

// Fills a described but empty buffer of the same size. If type, order, layout and storage agree,
// dst takes over a clone, mirrored where needed; otherwise rows are converted one at a time, which
// works only from interleaved storage to the pairs of layouts listed below.
bool CVxFastFrameBuffer::CopyTo(CVxFastFrameBuffer* dst, bool makeUnique, bool acceptDirection) {
    if (!dst || dst == this || m_uState != 2 || dst->m_uState != 1) return false;
    if (dst->m_uWidth != m_uWidth || dst->m_uHeight != m_uHeight) return false;
    if (dst->m_uSampleType == m_uSampleType && dst->m_uChannelOrder == m_uChannelOrder && dst->m_uLayout == m_uLayout &&
        dst->m_bPlanar == m_bPlanar) {
        std::unique_ptr<CVxFastFrameBuffer> c(Clone(2));
        if (!c || c->m_uState != 2) return false;
        const bool flipV = dst->m_bBottomUp != m_bBottomUp, flipH = dst->m_bMirrored != m_bMirrored;
        // If the caller accepts it, a purely vertical difference costs no pixel work: the flag
        // changes and the rows stay as stored.
        if (acceptDirection && flipV && !flipH) {
            c->m_bBottomUp = dst->m_bBottomUp;
        } else if (flipV || flipH) {
            // The clone can share its planes with this buffer, so they must be made unique before
            // Mirror writes to them, or this buffer would be mirrored too.
            if (!c->MakePlanesUnique() || !c->Mirror(flipV ? 3 : 0, flipH ? 3 : 0)) return false;
        }
        if (makeUnique && !c->MakePlanesUnique()) return false;
        // dst is touched only here, so every earlier refusal leaves it still waiting to be filled.
        dst->Swap(*c);
        return true;
    }
    if (m_bPlanar || dst->m_bBottomUp != m_bBottomUp || dst->m_bMirrored != m_bMirrored) return false;
    if (!PlanesHoldDescription()) return false;

    // Which logical channel of this buffer feeds each destination plane, and
    // whether a colour-model or matrix step sits between.
    const u32 sl = m_uLayout, dl = dst->m_uLayout;
    i32 colourTarget = 0;  // 7, 11: colour model; 8, 12: matrix A
    u32 from[4] = {0, 1, 2, 3};
    // The colours stay the same, so channel k goes to plane k and the initial values of from
    // already say so.
    if (dl == sl + 5) {
    } else if (sl == 2 && (dl == 11 || dl == 14)) {
        // Two-plane targets pick their channels: from layout 2, layout 11 takes channels 0 and 2
        // and layout 14 takes 1 and 3.
        from[0] = dl == 11 ? 0 : 1, from[1] = dl == 11 ? 2 : 3;
    } else if (sl == 3 && (dl == 12 || dl == 13)) {
        from[0] = dl == 12 ? 1 : 0, from[1] = dl == 12 ? 2 : 3;
    } else if (sl == 1 && (dl == 7 || dl == 11 || dl == 8 || dl == 12)) {
        colourTarget = i32(dl);
    } else {
        return false;
    }
    // Colour steps run on floats only. An 8-bit buffer going from layout 1 to 8-bit layout 7 is
    // widened to float, split, colour-converted and narrowed again; without a colour step the
    // split works on the source type directly.
    const u32 work = colourTarget ? u32(kVxSampleF32) : m_uSampleType;
    RecipePtr toWork(work != m_uSampleType ? poMakeSampleTypeOp(m_uSampleType, work) : nullptr);
    RecipePtr split(poMakeDeinterleaveOp(work, 4));
    RecipePtr toDst(dst->m_uSampleType != work ? poMakeSampleTypeOp(work, dst->m_uSampleType) : nullptr);
    RecipePtr colour;
    if (colourTarget == 7 || colourTarget == 11) colour.reset(poMakeColorModelOp(colourTarget));
    if (colourTarget == 8 || colourTarget == 12) {
        f64 m[12];
        for (u32 r = 0; r < 3; ++r)
            for (u32 k = 0; k < 4; ++k) m[4 * r + k] = m_MatrixA.m[r][k];
        colour.reset(poMakeMatrixOp(m, 25, 25, true, colourTarget == 12));
    }
    if (!split || (work != m_uSampleType && !toWork) || (dst->m_uSampleType != work && !toDst) || (colourTarget && !colour)) return false;
    // Generous scratch: a widened row and four plane rows of it.
    const u64 rowBytes = u64(m_uStride) * 4 + 256;
    // Going from 8-bit to float makes a row four times as long, the widest case. The extra 256
    // bytes take the overrun of kernels that only run whole steps.
    SScratch wide(rowBytes), planes(rowBytes * 4);
    // The planes of dst are allocated last, once all recipes and scratch exist, so a refusal up to
    // here leaves dst without planes.
    if (!wide.p || !planes.p || !dst->AllocatePlanes()) return false;
    const u32 srcUnits = m_uStrideUnits;
    const u32 workUnits = toWork ? toWork->OutputUnitsFor(srcUnits) : srcUnits;
    const u32 workStep = split->m_uInputUnits;
    // Rounds up to whole steps of the split: 10 units at a step of 8 become 16.
    const u32 splitUnits = (workUnits + workStep - 1) / workStep * workStep;
    u8* plane[4];
    for (u32 k = 0; k < 4; ++k) plane[k] = planes.p + k * rowBytes;
    // Whole steps of the widest colour kernels (the scratch rows have room).
    const u32 planeUnits = (split->OutputUnitsFor(splitUnits) + 7) / 8 * 8;
    // The rows run one after another because they all pass through the same scratch rows. Running
    // them in bands would need separate scratch for each band.
    for (u32 y = 0; y < m_uHeight; ++y) {
        const u8* in = Row(*this, 0, y);
        if (toWork) {
            toWork->m_pKernel(wide.p, in, srcUnits, toWork->m_pParams);
            in = wide.p;
        }
        // plane[c] receives logical channel c.
        void* out[4];
        for (u32 j = 0; j < 4; ++j) out[j] = plane[ChannelOrderTable[m_uChannelOrder][j]];
        split->m_pKernel(out, in, splitUnits, split->m_pParams);
        u8* result[4] = {plane[from[0]], plane[from[1]], plane[from[2]], plane[from[3]]};
        if (colour) {
            // In place over the red, green and blue rows.
            void* rgb[3] = {plane[0], plane[1], plane[2]};
            colour->m_pKernel(rgb, rgb, planeUnits, colour->m_pParams);
            // The colour kernel has written its results over the first three rows, so the choice
            // made through from no longer applies to them.
            result[0] = plane[0], result[1] = plane[1], result[2] = plane[2];
        }
        for (u32 k = 0; k < dst->m_uPlanesUsed; ++k) {
            u8* d = Row(*dst, k, y);
            // The count starts from the destination stride and is turned back into input units, so
            // the conversion covers the whole destination row.
            if (toDst)
                toDst->m_pKernel(d, result[k], toDst->InputUnitsFor(dst->m_uStrideUnits), toDst->m_pParams);
            else
                std::memcpy(d, result[k], dst->m_uRowBytes);
        }
    }
    return true;
}

bool CVxFastFrameBuffer::ConvertLayout(u32 type, u32 layout, u32 order, bool planar) {
    if (m_uState != 2 || type == 0 || type > kVxSampleTypeLast) return false;
    // Layouts from 6 up exist only as planes, so asking for one interleaved is refused at once.
    if ((layout >= 6 && !planar) || !CheckLayoutOrder(layout, order)) return false;
    if (type == m_uSampleType && layout == m_uLayout && order == m_uChannelOrder && planar == bool(m_bPlanar)) return true;
    // The steps run on a copy that replaces this buffer only when all succeed,
    // so that a refusal leaves the buffer as it was. (A recording buffer
    // whose geometry has run ahead of its planes cannot be copied.)
    if (!PlanesHoldDescription()) return false;
    std::unique_ptr<CVxFastFrameBuffer> b(Clone(1));
    if (!b || b->m_uState != 2) return false;
    const u32 w = BytesPerSample(type), have = m_uBytesPerSample;
    bool ok;
    // Joining the planes adds the opaque fourth sample, so even a planar result goes through
    // interleaved storage and is split again.
    if (m_bPlanar && m_uLayout >= 6 && layout == FourChannelLayout(m_uLayout)) {
        // An opaque fourth channel joins a planar triple.
        ok = b->ConvertSampleType(type) && b->SetPlanar(false) && (!planar || b->SetPlanar(true)) && b->SetChannelOrder(order);
    } else if (w <= have) {
        // When samples get narrower or keep their size, the layout normally changes first, so that
        // colour arithmetic still sees the finer samples. Layouts 5 apart only need samples moved,
        // and converting first leaves fewer bytes to move; the layouts above 10 take this order
        // too.
        if (layout > 10 || m_uLayout > 10 || layout + 5 == m_uLayout || m_uLayout + 5 == layout)
            ok = b->ConvertSampleType(type) && b->SetLayout(layout, false);
        else
            ok = b->SetLayout(layout, type == kVxSampleF32) && b->ConvertSampleType(type);
        // In planar storage plane c holds channel c whatever the order says. The order is
        // therefore set after a split but before a join, which then writes the samples at their
        // final positions.
        if (planar)
            ok = ok && b->SetPlanar(true) && b->SetChannelOrder(order);
        else
            ok = ok && b->SetChannelOrder(order) && b->SetPlanar(false);
    } else {
        // When samples get wider, the type changes last, so the layout steps handle the smaller
        // samples.
        ok = b->SetLayout(layout, false);
        if (planar)
            ok = ok && b->SetPlanar(true) && b->SetChannelOrder(order) && b->ConvertSampleType(type);
        else
            ok = ok && b->SetChannelOrder(order) && b->SetPlanar(false) && b->ConvertSampleType(type);
    }
    // A step can succeed and still end elsewhere: SetPlanar(false), for example, switches to the
    // four-channel layout. Only an exact match with the request counts as success.
    ok = ok && b->m_uSampleType == type && b->m_uLayout == layout && b->m_uChannelOrder == order && bool(b->m_bPlanar) == planar;
    if (!ok) return false;
    Swap(*b);
    return true;
}

// Copies a rectangle so that its corner lands at x, y. A null dst means this same buffer, an empty
// dst is created to fit, and any other must match in storage, type, layout and horizontal
// direction.
bool CVxFastFrameBuffer::CopyRegion(const CVxRect& rect, CVxFastFrameBuffer* dst, i32 x, i32 y) {
    if (!PlanesHoldDescription()) return false;
    i64 l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    // Swapped edges are accepted. Right and bottom are exclusive, and 64-bit values keep the sums
    // and differences below from overflowing.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (l < 0 || t < 0 || r > m_uWidth || b > m_uHeight || l == r || t == b) return false;
    const u32 w = u32(r - l), h = u32(b - t);
    if (x < 0 || y < 0 || i64(x) + w > kVxMaxDimension || i64(y) + h > kVxMaxDimension) return false;
    if (!dst) {
        dst = this;
        // Within one buffer the rows are copied with memcpy, so source and target must not
        // overlap. Touching edges are fine: columns 0 to 10 may be copied to x = 10.
        const bool apart = i64(x) + w <= l || x >= r || i64(y) + h <= t || y >= b;
        if (!apart) return false;
    }
    if (dst->m_uState == 0) {
        // The new buffer reaches from its origin to the far corner of the region: 100 by 50 pixels
        // placed at 20, 10 make it 120 by 60. Only the region itself is filled here.
        if (!dst->Describe(u32(x) + w, u32(y) + h, m_bPlanar, m_uSampleType, m_uLayout, m_uChannelOrder, m_bBottomUp, m_bMirrored))
            return false;
        if (!dst->AllocatePlanes() || !dst->SetRecordMode(m_bRecordMode, m_pRecorded)) {
            dst->Reset();
            return false;
        }
        if (m_uLayout == 13 || m_uLayout == 15) dst->m_uMosaicPattern = m_uMosaicPattern;
        dst->m_uChannelTag = m_uChannelTag;
        dst->m_MatrixA = m_MatrixA;
        dst->m_MatrixB = m_MatrixB;
    } else {
        // Channel order and vertical direction may differ, because the copy below converts both.
        if (dst->m_bPlanar != m_bPlanar || dst->m_uSampleType != m_uSampleType || dst->m_uLayout != m_uLayout ||
            dst->m_bMirrored != m_bMirrored)
            return false;
        if (i64(x) + w > dst->m_uWidth || i64(y) + h > dst->m_uHeight) return false;
        if (dst->m_uState == 1 && !dst->AllocatePlanes()) return false;
        if (!dst->PlanesHoldDescription()) return false;
    }
    RecipePtr reorder;
    // Only interleaved pixels need reordering, since a plane holds the same channel under any
    // order.
    if (!m_bPlanar && dst->m_uChannelOrder != m_uChannelOrder) {
        const u32 rel = ChannelOrderBetween(m_uChannelOrder, dst->m_uChannelOrder);
        reorder.reset(rel ? poMakeChannelOrderOp(rel, m_uSampleType) : nullptr);
        if (!reorder) return false;
    }
    const u64 bytes = u64(w) * m_uBytesPerPixel;
    SScratch scratch(reorder ? bytes + 256 : 0);
    if (reorder && !scratch.p) return false;
    // The rectangle counts rows from the top of the picture, but a bottom-up buffer stores the
    // last row first. With 100 rows, picture rows 10 to 30 begin at stored row 70.
    const u32 srcFirst = m_bBottomUp ? m_uHeight - u32(b) : u32(t);
    const u32 dstFirst = dst->m_bBottomUp ? dst->m_uHeight - h - u32(y) : u32(y);
    const bool reverse = bool(m_bBottomUp) != bool(dst->m_bBottomUp);
    const u32 step = reorder ? reorder->m_uInputUnits : 1;
    // Rounds up to 16-byte units and then to the kernel's step: 100 bytes are 7 units, which a
    // step of 4 makes 8. The scratch has 256 spare bytes for this.
    const u32 units = u32((bytes + 15) / 16 + step - 1) / step * step;
    for (u32 p = 0; p < m_uPlanesUsed; ++p)
        for (u32 row = 0; row < h; ++row) {
            const u8* s = Row(*this, p, srcFirst + row) + u64(l) * m_uBytesPerPixel;
            u8* d = Row(*dst, p, dstFirst + (reverse ? h - 1 - row : row)) + u64(x) * m_uBytesPerPixel;
            if (reorder) {
                // The kernel writes whole steps and would spill over the pixels to the right of
                // the region. It therefore runs in scratch, and only the exact bytes are copied
                // out.
                std::memcpy(scratch.p, s, bytes);
                reorder->m_pKernel(scratch.p, scratch.p, units, reorder->m_pParams);
                std::memcpy(d, scratch.p, bytes);
            } else {
                std::memcpy(d, s, bytes);
            }
        }
    return true;
}

VX_NAMESPACE_END

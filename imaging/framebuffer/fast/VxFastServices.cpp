// Smaller services of the fast frame buffer: destruction, the channel tag
// and matrix slots, relabelling, and the static format functions.
#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"

// Releases a buffer's storage and keeps its descriptive fields consistent, and answers questions
// about layouts, strides and channel orders. The channel masks tie the tag methods, the plane
// lookup and the relabelling together: each mask tells which channel bits a plane carries, so
// relabelling rebuilds the masks and then checks the tag against them. Relabelling takes its
// checks from the static stride and layout functions, which need no buffer. The channel order
// functions work on rows of a table in which 255 marks an unused slot, and answer 0 when no order
// fits.
VX_NAMESPACE_BEGIN

void CVxFastFrameBuffer::DeleteThis(u32 flags) {
    // Recorded steps and planes go in either case; bit 0 decides only whether the object's own
    // memory is freed too. Without it the caller still owns that memory.
    DestroyRecorded();
    ReleasePlanes();
    if (flags & 1) delete this;
}

bool CVxFastFrameBuffer::SetChannelTag(u32 bits) {
    // One shared bit is enough, and then the whole of bits is stored, including any that no plane
    // carries. Without a match the former tag stays.
    for (u32 p = 0; p < m_uChannels && p < 4; ++p)
        if (m_uChannelMask[p] & bits) {
            m_uChannelTag = bits;
            return true;
        }
    return false;
}

u32 CVxFastFrameBuffer::PlaneOfChannelTag() const {
    for (u32 p = 0; p < 4; ++p)
        if (m_uChannelMask[p] & m_uChannelTag) return p;
    // Plane 0 is also the answer when no mask matches, so the result alone does not prove a match.
    return 0;
}

u8* CVxFastFrameBuffer::PlaneDataForMask(u32 bits) const {
    if (m_uState != 2) return nullptr;
    for (u32 p = 0; p < m_uPlanesUsed && p < 4; ++p)
        if (m_uChannelMask[p] & bits) return PlaneData(p);
    return nullptr;
}

bool CVxFastFrameBuffer::SetMatrix(const CVxMatrix3x4* matrix, bool second) {
    if (!matrix) return false;
    (second ? m_MatrixB : m_MatrixA) = *matrix;
    return true;
}

CVxMatrix3x4* CVxFastFrameBuffer::CopyMatrix(bool second) const {
    CVxMatrix3x4* m = new (std::nothrow) CVxMatrix3x4;
    if (m) *m = second ? m_MatrixB : m_MatrixA;
    return m;
}

// Changes only the description; no pixel is touched. Every check comes before the first
// assignment, so a refusal leaves the buffer as it was.
bool CVxFastFrameBuffer::Reinterpret(u32 width, bool planar, u32 type, u32 layout, u32 order) {
    if (m_uState != 2 || width == 0 || width > kVxMaxDimension) return false;
    if (type == 0 || type > kVxSampleTypeLast || layout == 0 || layout > kVxLayoutLast || order == 0 || order > kVxChannelOrderLast)
        return false;
    u32 channels = m_uChannels, bytesPerPixel = m_uBytesPerPixel;
    if (bool(m_bPlanar) != planar) {
        if (m_uPlanesUsed > 1) return false;
        if (planar && layout != 15 && layout != 16) return false;
        // One interleaved pixel spans four planar samples: a planar 8-bit row of 256 pixels can
        // become 64 interleaved ones, both with a stride of 256.
        channels = planar ? 1 : 4;
        bytesPerPixel = planar ? m_uBytesPerPixel / 4 : m_uBytesPerPixel * 4;
    }
    if (BytesPerSample(type) != m_uBytesPerSample) return false;
    // The rows stay where they are in memory, so the new width must round up to the very same
    // stride.
    if (StrideFor(width, type, planar) != m_uStride) return false;
    if (!CheckLayoutOrder(layout, order) || ChannelsOfLayout(layout) != channels) return false;

    m_uChannels = channels;
    m_uLayout = layout;
    m_bPlanar = planar;
    if (layout != 13 && layout != 15) m_uMosaicPattern = 0;
    for (u32 p = 0; p < 4; ++p) m_uChannelMask[p] = LayoutPlaneMasks[layout][p];
    if (!planar) {
        // Interleaved pixels all lie in plane 0, so its mask takes every channel and the others
        // must match nothing.
        m_uChannelMask[0] |= m_uChannelMask[1] | m_uChannelMask[2] | m_uChannelMask[3];
        m_uChannelMask[1] = m_uChannelMask[2] = m_uChannelMask[3] = 0;
    }
    const u32 masks = m_uChannelMask[0] | m_uChannelMask[1] | m_uChannelMask[2] | m_uChannelMask[3];
    // A tag that no longer names a channel of the new layout is dropped.
    if (!(m_uChannelTag & masks)) m_uChannelTag = 0;
    m_uBytesPerPixel = bytesPerPixel;
    m_uSampleType = type;
    m_uChannelOrder = order;
    m_uWidth = width;
    m_uRowBytes = width * bytesPerPixel;
    return true;
}

// ---------------------------------------------------------------- statics

u32 CVxFastFrameBuffer::ChannelsOfLayout(u32 layout) { return layout == 0 ? 0 : layout <= 5 ? 4 : layout <= 10 ? 3 : layout <= 14 ? 2 : 1; }

u32 CVxFastFrameBuffer::FourChannelLayout(u32 layout) {
    // Layout 17 (alpha only) goes back to RGBA, as the planar change maps it.
    static constexpr u8 kTable[18] = {0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 2, 3, 1, 2, 1, 2, 1};
    return layout <= kVxLayoutLast ? kTable[layout] : 0;
}

bool CVxFastFrameBuffer::IsLayoutOfFirstTwoTriples() const { return m_uLayout == 1 || m_uLayout == 2 || m_uLayout == 6 || m_uLayout == 7; }

u32 CVxFastFrameBuffer::StrideFor(u32 width, u32 type, bool planar) {
    const u64 alignment = type == kVxSampleF32 ? 128 : 64;
    // Rounds up to whole blocks: 5 interleaved float pixels take 80 bytes and get a stride of 128.
    // A stride beyond 32 bits gives 0.
    const u64 stride = (u64(width) * BytesPerSample(type) * (planar ? 1 : 4) + alignment - 1) / alignment * alignment;
    return stride > 0xFFFFFFFFull ? 0 : u32(stride);
}

u64 CVxFastFrameBuffer::PlaneSizeFor(u32 width, u32 height, u32 type, bool planar, u32* stride) {
    if (width > kVxMaxDimension || height > kVxMaxDimension) return 0;
    const u32 s = StrideFor(width, type, planar);
    const u64 size = u64(s) * height;
    // Returning here leaves *stride unwritten.
    if (size > kVxMaxPlaneBytes) return 0;
    if (stride) *stride = s;
    return size;
}

u32 CVxFastFrameBuffer::PrecisionFromSampleType(u32 type) {
    switch (type) {
        case kVxSampleU8:
            return 0;
        case kVxSampleF32:
            return 6;
        case kVxSampleF16:
            return 4;
        case kVxSampleU16:
            return 3;
        default:
            return 7;
    }
}

u32 CVxFastFrameBuffer::ChannelOrderCount(u32 order, u8 indices[4]) {
    const u32 row = order <= kVxChannelOrderLast ? order : 0;
    if (indices) std::memcpy(indices, ChannelOrderTable[row], 4);
    return ChannelOrderChannels(row);
}

u32 CVxFastFrameBuffer::ChannelOrderFromPermutation(const u8 indices[4], u32 count) {
    if (!indices || count == 0 || count > 4) return 0;
    for (u32 code = 1; code <= kVxChannelOrderLast; ++code) {
        bool same = true;
        // Slots from count on must be 255, so a shorter permutation never matches the start of a
        // longer order.
        for (u32 j = 0; j < 4 && same; ++j) same = ChannelOrderTable[code][j] == (j < count ? indices[j] : 255);
        if (same) return code;
    }
    return 0;
}

u32 CVxFastFrameBuffer::ChannelOrderWithCount(u32 order, u32 count) {
    const u32 have = ChannelOrderChannels(order <= kVxChannelOrderLast ? order : 0);
    if (have == 0 || count == 0 || count > 4) return 0;
    // Cut: the channels below count in their stored order (a plain cut of an
    // order such as 7 (0, 1, 3, 2) would not be an order of three channels);
    // extended: the unused channels follow in rising order.
    u8 row[4] = {255, 255, 255, 255};
    u32 n = 0;
    bool used[4] = {};
    for (u32 j = 0; j < have && n < count; ++j) {
        const u8 c = ChannelOrderTable[order][j];
        // For order 7 cut to three, 0 and 1 are kept, 3 is skipped and 2 follows, giving (0, 1,
        // 2).
        if (c < count) {
            row[n++] = c;
            used[c] = true;
        }
    }
    // Ends before c leaves used: the kept channels are all below count, so the free ones below
    // count fill the gap. A stored (2, 0) extended to four becomes (2, 0, 1, 3).
    for (u8 c = 0; n < count; ++c)
        if (!used[c]) row[n++] = c;
    return ChannelOrderFromPermutation(row, count);
}

// The leading :: is needed; without it the name would find this member and call itself forever.
u32 CVxFastFrameBuffer::ChannelOrderBetween(u32 from, u32 to) { return ::ChannelOrderBetween(from, to); }

VX_NAMESPACE_END

// Fast frame buffer: description, planes, clones.
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"

#include <cstdint>
#include <new>
#include <utility>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"

// Manages the description and storage of a pixel buffer. Describe checks a format, derives the
// padded geometry and moves the buffer to state 1; AllocatePlanes or AttachPlanes then supplies
// the planes and moves it to state 2, and ReleasePlanes steps back to 1. Planes are reference
// counted, so clones can share them. A separate small store of kept planes feeds AllocatePlanes
// and survives Reset and Swap. The recorded recipe list is owned by the buffer and copied deeply.
VX_NAMESPACE_BEGIN

u32 CVxFastFrameBuffer::BytesPerSample(u32 type) { return type == kVxSampleU8 ? 1 : type == kVxSampleF32 ? 4 : 2; }

namespace {

// Units are 16 bytes, the step of the row kernels. The plane size is 64 bits wide because it may
// reach 32 GiB.
struct SGeometry {
    u32 bytesPerSample, bytesPerPixel, rowBytes, stride, strideUnits, alignmentUnits, planeUnits, planesUsed;
    u64 planeBytes;
};

// Plane geometry in 64 bits; false past the 32 GiB limit.
bool ComputeGeometry(u32 width, u32 height, bool planar, u32 type, u32 channels, SGeometry& g) {
    // An interleaved pixel has four samples, which fits because Describe refuses interleaved
    // layouts of fewer channels. Width 100 in 8 bits gives 400 row bytes, a stride of 448, 28
    // stride units and 4 alignment units.
    g.bytesPerSample = CVxFastFrameBuffer::BytesPerSample(type);
    g.bytesPerPixel = planar ? g.bytesPerSample : 4 * g.bytesPerSample;
    const u64 rowBytes = u64(width) * g.bytesPerPixel;
    const u64 alignment = type == kVxSampleF32 ? 128 : 64;
    const u64 stride = (rowBytes + alignment - 1) / alignment * alignment;
    g.planesUsed = planar ? channels : 1;
    // The limit covers all used planes together. It is tested before the narrowing casts below,
    // which rely on it.
    if (stride * g.planesUsed * height > kVxMaxPlaneBytes) return false;
    g.rowBytes = u32(rowBytes);
    g.stride = u32(stride);
    g.strideUnits = g.stride / 16;
    g.alignmentUnits = u32(alignment / 16);
    const u64 planeUnits = u64(g.strideUnits) * height;
    g.planeUnits = u32(planeUnits);  // at most 2^31 by the limit above
    g.planeBytes = planeUnits * 16;
    return true;
}

}  // namespace

CVxFastFrameBuffer::CVxFastFrameBuffer() { Reset(); }

// A refused description leaves the buffer empty, in state 0; the caller has to look at m_uState to
// notice.
CVxFastFrameBuffer::CVxFastFrameBuffer(u32 width, u32 height, bool planar, u32 sampleType, u32 layout, u32 channelOrder, bool bottomUp,
                                       bool mirrored) {
    Reset();
    Describe(width, height, planar, sampleType, layout, channelOrder, bottomUp, mirrored);
}

CVxFastFrameBuffer::~CVxFastFrameBuffer() {
    DestroyRecorded();
    ReleasePlanes();
    ReleaseKeptPlanes();
}

// Moves ownership without touching the share count. Planes with other holders stay in from, yet
// its state still drops to 1. The newest plane sits in slot 0, and filled slots stay contiguous
// from the front.
void CVxFastFrameBuffer::KeepPlanes(CVxFastFrameBuffer& from) {
    if (&from == this) return;
    for (auto& p : from.m_pPlanes) {
        if (!p || p->GetShareCount() != 1) continue;
        // The oldest kept plane makes room.
        if (m_pKept[kKeptPlanes - 1]) m_pKept[kKeptPlanes - 1]->Release();
        for (u32 k = kKeptPlanes - 1; k > 0; --k) m_pKept[k] = m_pKept[k - 1];
        m_pKept[0] = p;
        p = nullptr;
    }
    // With planes gone, from may no longer pass as allocated.
    if (from.m_uState == 2) from.m_uState = 1;
}

void CVxFastFrameBuffer::SwapKeptPlanes(CVxFastFrameBuffer& other) {
    for (u32 k = 0; k < kKeptPlanes; ++k) std::swap(m_pKept[k], other.m_pKept[k]);
}

void CVxFastFrameBuffer::ReleaseKeptPlanes() {
    for (auto& p : m_pKept) {
        if (p) p->Release();
        p = nullptr;
    }
}

// Best fit by capacity; on a tie the lower slot, the more recently kept plane, wins. The caller
// takes over the store's share.
Tintora::CVxSharedBuffer* CVxFastFrameBuffer::TakeKeptPlane(u64 planeBytes) {
    u32 best = kKeptPlanes;
    for (u32 k = 0; k < kKeptPlanes; ++k)
        if (m_pKept[k] && PlaneFits(m_pKept[k], planeBytes) &&
            (best == kKeptPlanes || m_pKept[k]->GetCapacity() < m_pKept[best]->GetCapacity()))
            best = k;
    if (best == kKeptPlanes) return nullptr;
    Tintora::CVxSharedBuffer* b = m_pKept[best];
    // Closes the gap, so that the last slot stays the oldest plane when the store is full.
    for (u32 k = best; k + 1 < kKeptPlanes; ++k) m_pKept[k] = m_pKept[k + 1];
    m_pKept[kKeptPlanes - 1] = nullptr;
    return b;
}

void CVxFastFrameBuffer::DestroyRecorded() {
    delete m_pRecorded;  // the deleting list destroys every recipe
    m_pRecorded = nullptr;
}

// Accepts a pair only when both have the same channel count: layout 13 goes with orders 31 and 32,
// not with 25. Layouts above 17 fail here too, which keeps the mask table lookup in Describe
// within bounds.
bool CVxFastFrameBuffer::CheckLayoutOrder(u32 layout, u32 order) {
    if (order >= 1 && order <= 24) return layout >= 1 && layout <= 5;
    if (order >= 25 && order <= 30) return layout >= 6 && layout <= 10;
    if (order == 31 || order == 32) return layout >= 11 && layout <= 14;
    if (order == 33) return layout >= 15 && layout <= 17;
    return false;
}

// Unknown precisions give 0, which Describe refuses as a sample type.
u32 CVxFastFrameBuffer::SampleTypeFromPrecision(u32 precision) {
    switch (precision) {
        case 0:
            return kVxSampleU8;
        case 3:
            return kVxSampleU16;
        case 4:
            return kVxSampleF16;
        case 6:
            return kVxSampleF32;
        default:
            return 0;
    }
}

bool CVxFastFrameBuffer::Describe(u32 width, u32 height, bool planar, u32 sampleType, u32 layout, u32 channelOrder, bool bottomUp,
                                  bool mirrored) {
    if (width == 0 || height == 0 || width > kVxMaxDimension || height > kVxMaxDimension) return false;
    if (sampleType == 0 || sampleType > kVxSampleTypeLast || layout == 0 || channelOrder == 0) return false;
    // Layouts from 6 up have fewer than four channels and exist only as planar buffers.
    if (!planar && layout >= 6) return false;
    if (!CheckLayoutOrder(layout, channelOrder)) return false;
    // The size limit is checked before anything changes, so that a refused
    // description never costs the buffer its pixels or its recorded list.
    const u32 channels = LayoutChannels(layout);
    SGeometry g;
    if (!ComputeGeometry(width, height, planar, sampleType, channels, g)) return false;

    if (m_uState != 0) {
        // The flag works once. It spares the recorded list, record mode, matrices, mosaic pattern
        // and channel tag, which Reset would drop; the planes go either way, as they were sized
        // for the old format.
        if (m_bKeepRecipeOnDescribe) {
            m_bKeepRecipeOnDescribe = 0;
            ReleasePlanes();
        } else {
            Reset();
        }
    }
    m_bBottomUp = bottomUp;
    m_bMirrored = mirrored;
    m_uWidth = width;
    m_uHeight = height;
    m_uSampleType = sampleType;
    m_uLayout = layout;
    m_uChannelOrder = channelOrder;
    m_bPlanar = planar;
    m_uChannels = channels;
    m_uBytesPerSample = g.bytesPerSample;
    m_uBytesPerPixel = g.bytesPerPixel;
    m_uRowBytes = g.rowBytes;
    m_uStride = g.stride;
    m_uStrideUnits = g.strideUnits;
    m_uAlignmentUnits = g.alignmentUnits;
    m_uPlaneUnits = g.planeUnits;
    m_uPlanesUsed = g.planesUsed;
    m_uPlaneBytes = g.planeBytes;
    for (u32 p = 0; p < 4; ++p) m_uChannelMask[p] = LayoutPlaneMasks[layout][p];
    if (!planar) {
        // One plane holds every channel, so its mask is the union: layout 1 gives 1 + 2 + 4 + 1024
        // = 1031.
        m_uChannelMask[0] |= m_uChannelMask[1] | m_uChannelMask[2] | m_uChannelMask[3];
        m_uChannelMask[1] = m_uChannelMask[2] = m_uChannelMask[3] = 0;
    }
    m_uState = 1;
    return true;
}

// Needs state 1, so a second call on an allocated buffer returns false. Pixels are not cleared: a
// reused plane still holds its old contents.
bool CVxFastFrameBuffer::AllocatePlanes() {
    if (m_uState != 1) return false;
    for (u32 p = 0; p < m_uPlanesUsed; ++p) {
        // A slot that is already filled keeps its plane.
        if (m_pPlanes[p]) continue;
        Tintora::CVxSharedBuffer* b = TakeKeptPlane(m_uPlaneBytes);
        if (!b) b = new (std::nothrow) Tintora::CVxSharedBuffer(m_uPlaneBytes);
        // The object can exist while its storage failed, so the data pointer is tested as well.
        // Data off a 64-byte boundary is refused too.
        if (!b || !b->GetData() || (reinterpret_cast<uintptr_t>(b->GetData()) & 63) != 0) {
            if (b) b->Release();
            // Failure drops every plane, including those present before the call, and leaves the
            // buffer described.
            ReleasePlanes();
            return false;
        }
        m_pPlanes[p] = b;
    }
    m_uState = 2;
    return true;
}

// The upper bound stops a small image from holding on to a much larger allocation: a plane of
// 3,000,000 bytes takes capacities up to roughly 3,999,000. Capacity counts the whole allocation,
// usable bytes only those from the data start.
bool CVxFastFrameBuffer::PlaneFits(const Tintora::CVxSharedBuffer* b, u64 planeBytes) {
    if (UsableBytes(b) < planeBytes) return false;
    const double limit = double(planeBytes) * 1.333;
    // Converting a double of 2^64 or more to u64 is undefined, hence the clamp.
    const u64 upper = limit >= 18446744073709551616.0 ? ~u64(0) : u64(limit);
    if (b->GetCapacity() >= upper) return false;
    return (reinterpret_cast<uintptr_t>(b->GetData()) & 63) == 0;
}

// Exactly the used planes must be given and the remaining arguments must be null. The buffer adds
// its own shares, so the caller keeps the ones it holds.
bool CVxFastFrameBuffer::AttachPlanes(Tintora::CVxSharedBuffer* b0, Tintora::CVxSharedBuffer* b1, Tintora::CVxSharedBuffer* b2,
                                      Tintora::CVxSharedBuffer* b3) {
    if (m_uState != 1) return false;
    Tintora::CVxSharedBuffer* b[4] = {b0, b1, b2, b3};
    for (u32 p = 0; p < 4; ++p)
        if ((b[p] != nullptr) != (p < m_uPlanesUsed)) return false;
    // All planes are tested before the first share is added, so a refusal has nothing to undo.
    for (u32 p = 0; p < m_uPlanesUsed; ++p)
        if (m_pPlanes[p] || !PlaneFits(b[p], m_uPlaneBytes)) return false;
    for (u32 p = 0; p < m_uPlanesUsed; ++p) {
        b[p]->AddShare();
        m_pPlanes[p] = b[p];
    }
    m_uState = 2;
    return true;
}

// Tells whether foreign storage could serve as one plane without copying. The stride must equal
// the padded one exactly: 8-bit interleaved rows of width 100 need 448, and neither 400 nor 512
// will do. Unlike PlaneFits it sets no upper bound on the capacity.
bool CVxFastFrameBuffer::IsBufferCompatible(const Tintora::CVxSharedBuffer* buffer, u32 width, u32 height, u32 stride, u32 sampleType,
                                            bool planar) {
    if (!buffer || width > kVxMaxDimension || height > kVxMaxDimension) return false;
    if (sampleType == 0 || sampleType > kVxSampleTypeLast) return false;
    const u64 bytesPerPixel = u64(planar ? 1 : 4) * CVxFastFrameBuffer::BytesPerSample(sampleType);
    const u64 alignment = sampleType == kVxSampleF32 ? 128 : 64;
    const u64 aligned = (u64(width) * bytesPerPixel + alignment - 1) / alignment * alignment;
    const u64 plane = aligned * height;
    // A zero width or height ends here as a plane of 0 bytes.
    if (plane > kVxMaxPlaneBytes || plane == 0 || stride != aligned) return false;
    const uintptr_t data = reinterpret_cast<uintptr_t>(buffer->GetData());
    const uintptr_t base = reinterpret_cast<uintptr_t>(buffer->GetBase());
    if (!data || data < base || data - base > buffer->GetCapacity()) return false;
    // Subtracting the data offset from the capacity, instead of adding it to the plane size,
    // cannot wrap after the check above.
    if (plane > buffer->GetCapacity() - (data - base)) return false;
    return (data & 63) == 0;
}

void CVxFastFrameBuffer::ReleasePlanes() {
    for (auto& p : m_pPlanes) {
        if (p) p->Release();
        p = nullptr;
    }
    // An empty buffer stays in state 0 and does not become described.
    if (m_uState == 2) m_uState = 1;
}

// Returns to the empty state but leaves the kept planes, so the next allocation can still reuse
// them.
void CVxFastFrameBuffer::Reset() {
    DestroyRecorded();
    ReleasePlanes();
    for (u32 p = 0; p < 4; ++p) m_uChannelMask[p] = 0;
    m_uState = 0;
    m_uWidth = m_uHeight = 0;
    m_bPlanar = 0;
    m_uSampleType = m_uLayout = m_uChannelOrder = 0;
    m_bBottomUp = m_bMirrored = 0;
    m_uChannels = m_uBytesPerSample = m_uBytesPerPixel = 0;
    m_uStride = m_uRowBytes = m_uStrideUnits = m_uAlignmentUnits = m_uPlaneUnits = m_uPlanesUsed = 0;
    m_uPlaneBytes = 0;
    m_MatrixA.SetIdentity();
    m_MatrixB.SetIdentity();
    m_uMosaicPattern = 0;
    m_uChannelTag = 0;
    m_bKeepRecipeOnDescribe = 0;
    m_bRecordMode = 0;
}

u8* CVxFastFrameBuffer::PlaneData(u32 p) const { return p < 4 && m_pPlanes[p] ? m_pPlanes[p]->GetData() : nullptr; }

// State 2 alone is not taken as proof, since the fields are public: each used plane is measured,
// and a missing one counts as 0 bytes and fails.
bool CVxFastFrameBuffer::PlanesHoldDescription() const {
    if (m_uState != 2 || m_uPlanesUsed == 0 || m_uPlanesUsed > 4) return false;
    for (u32 p = 0; p < m_uPlanesUsed; ++p)
        if (UsableBytes(m_pPlanes[p]) < m_uPlaneBytes) return false;
    return true;
}

// With a capacity of 1000 and data starting 40 bytes after the base, 960 bytes are usable.
u64 CVxFastFrameBuffer::UsableBytes(const Tintora::CVxSharedBuffer* b) {
    if (!b || !b->GetData() || !b->GetBase()) return 0;
    const uintptr_t data = reinterpret_cast<uintptr_t>(b->GetData());
    const uintptr_t base = reinterpret_cast<uintptr_t>(b->GetBase());
    // A data start outside its allocation has no bytes at all.
    if (data < base || data - base > b->GetCapacity()) return 0;
    return b->GetCapacity() - (data - base);
}

// A null result is ambiguous, so ok tells an absent list (true) from exhausted memory (false).
CVxDeletingList<CVxFastFrameBuffer::COpRecipe>* CVxFastFrameBuffer::CopyList(const CVxDeletingList<COpRecipe>* list, bool& ok) {
    ok = true;
    if (!list) return nullptr;
    CVxDeletingList<COpRecipe>* copy = new (std::nothrow) CVxDeletingList<COpRecipe>;
    if (!copy) {
        ok = false;
        return nullptr;
    }
    for (auto* n = list->GetHead(); n; n = n->pNext) {
        COpRecipe* r = new (std::nothrow) COpRecipe(*n->pData);
        if (!r || !r->IsValid()) {
            delete r;
            // Also destroys the recipes already appended, as the list owns them.
            delete copy;
            ok = false;
            return nullptr;
        }
        copy->AddTail(r);
    }
    return copy;
}

bool CVxFastFrameBuffer::SetRecordMode(bool mode, const CVxDeletingList<COpRecipe>* list) {
    // Copy first: list may be this buffer's own.
    bool ok;
    CVxDeletingList<COpRecipe>* copy = CopyList(list, ok);
    if (!ok) return false;
    // Reached only with a complete copy in hand, so a failure above keeps the old list and mode.
    DestroyRecorded();
    m_pRecorded = copy;
    m_bRecordMode = mode;
    return true;
}

CVxFastFrameBuffer* CVxFastFrameBuffer::Clone(u32 mode) const {
    CVxFastFrameBuffer* c = new (std::nothrow) CVxFastFrameBuffer;
    // An empty source gives an empty clone, without its record mode or list.
    if (!c || m_uState == 0) return c;
    c->Describe(m_uWidth, m_uHeight, m_bPlanar, m_uSampleType, m_uLayout, m_uChannelOrder, m_bBottomUp, m_bMirrored);
    c->m_MatrixA = m_MatrixA;
    c->m_MatrixB = m_MatrixB;
    if (c->m_uLayout == 13 || c->m_uLayout == 15) c->m_uMosaicPattern = m_uMosaicPattern;
    const u32 masks = c->m_uChannelMask[0] | c->m_uChannelMask[1] | c->m_uChannelMask[2] | c->m_uChannelMask[3];
    // The clone carries the masks its layout prescribes; a tag that names none of those channels
    // is dropped.
    if (m_uChannelTag & masks) c->m_uChannelTag = m_uChannelTag;
    // The clone gets its own recipes, so either buffer can be destroyed first.
    if (!c->SetRecordMode(m_bRecordMode, m_pRecorded)) {
        delete c;
        return nullptr;
    }
    // Planes that cannot hold the description give a described clone.
    if (!PlanesHoldDescription()) return c;
    if (mode == 1) {
        COpRecipe* copy = poMakeRowCopyOp(true, true, 0);
        if (!copy || !c->AllocatePlanes()) {
            delete copy;
            delete c;
            return nullptr;
        }
        // One kernel call treats the whole plane, row padding included, as a single run of 16-byte
        // units; equal descriptions give both planes the same length.
        for (u32 p = 0; p < m_uPlanesUsed; ++p)
            if (m_pPlanes[p]) copy->m_pKernel(c->PlaneData(p), PlaneData(p), m_uPlaneUnits, copy->m_pParams);
        delete copy;
    } else if (mode == 2) {
        // Planes that fail the attachment rules leave the clone described only.
        c->AttachPlanes(m_pPlanes[0], m_pPlanes[1], m_pPlanes[2], m_pPlanes[3]);
    }
    return c;
}

// Exchanges pointers and fields without copying pixels or changing share counts. A new descriptive
// field must be added here, or it would stay behind with the wrong pixels. The kept planes are
// left out: each buffer retains its own store.
void CVxFastFrameBuffer::Swap(CVxFastFrameBuffer& o) {
    if (&o == this) return;
    using std::swap;
    for (u32 p = 0; p < 4; ++p) {
        swap(m_pPlanes[p], o.m_pPlanes[p]);
        swap(m_uChannelMask[p], o.m_uChannelMask[p]);
    }
    swap(m_uState, o.m_uState);
    swap(m_uWidth, o.m_uWidth);
    swap(m_uHeight, o.m_uHeight);
    swap(m_bPlanar, o.m_bPlanar);
    swap(m_uSampleType, o.m_uSampleType);
    swap(m_uLayout, o.m_uLayout);
    swap(m_uChannelOrder, o.m_uChannelOrder);
    swap(m_bBottomUp, o.m_bBottomUp);
    swap(m_bMirrored, o.m_bMirrored);
    swap(m_uChannels, o.m_uChannels);
    swap(m_uBytesPerSample, o.m_uBytesPerSample);
    swap(m_uBytesPerPixel, o.m_uBytesPerPixel);
    swap(m_uStride, o.m_uStride);
    swap(m_uRowBytes, o.m_uRowBytes);
    swap(m_uStrideUnits, o.m_uStrideUnits);
    swap(m_uAlignmentUnits, o.m_uAlignmentUnits);
    swap(m_uPlaneUnits, o.m_uPlaneUnits);
    swap(m_uPlanesUsed, o.m_uPlanesUsed);
    swap(m_uPlaneBytes, o.m_uPlaneBytes);
    swap(m_MatrixA, o.m_MatrixA);
    swap(m_MatrixB, o.m_MatrixB);
    swap(m_uMosaicPattern, o.m_uMosaicPattern);
    swap(m_uChannelTag, o.m_uChannelTag);
    swap(m_bKeepRecipeOnDescribe, o.m_bKeepRecipeOnDescribe);
    swap(m_bRecordMode, o.m_bRecordMode);
    swap(m_pRecorded, o.m_pRecorded);
}

VX_NAMESPACE_END

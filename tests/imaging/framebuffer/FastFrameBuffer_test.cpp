// Fast frame buffer: geometry, planes, attachment rules, clones, channel
// orders, and refused calls that must leave the buffer as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"

namespace {

using Tintora::CVxSharedBuffer;
using FFB = CVxFastFrameBuffer;

// A shared buffer over caller memory (not owned) with a chosen data start.
struct ForeignBuffer {
    // The allocation is 128 bytes longer than the capacity the shared buffer is told about. Moving
    // the data start by up to 64 bytes, as the tests do, therefore stays inside real memory even
    // when the claimed capacity is too small. The memory member is declared first, so it is set
    // before the body uses it.
    explicit ForeignBuffer(u64 capacity, u64 dataOffset = 0) : memory(static_cast<u8*>(Tintora::AlignedAlloc(capacity + 128))) {
        buffer = new CVxSharedBuffer(memory, capacity, capacity);
        buffer->m_pData = memory + dataOffset;
    }
    // The pixel memory is freed here even if a frame buffer still shares the CVxSharedBuffer.
    // After a ForeignBuffer leaves scope, nothing may read pixels through a plane attached from
    // it.
    ~ForeignBuffer() {
        buffer->Release();
        Tintora::AlignedFree(memory);
    }
    u8* memory;
    CVxSharedBuffer* buffer;
};

// Everything a refused call must leave alone.
struct Snapshot {
    // Pointers and counts are recorded, not pixel contents, and no reference is taken, so taking a
    // snapshot doesn't change the share counts it measures.
    explicit Snapshot(const FFB& b)
        : state(b.m_uState),
          width(b.m_uWidth),
          height(b.m_uHeight),
          type(b.m_uSampleType),
          order(b.m_uChannelOrder),
          stride(b.m_uStride),
          recorded(b.m_pRecorded),
          recordedCount(b.m_pRecorded ? b.m_pRecorded->GetCount() : 0) {
        // An empty plane slot counts as 0 shares, so a call that fills or clears a slot shows up
        // in both the pointer and the count.
        for (int p = 0; p < 4; ++p) {
            planes[p] = b.m_pPlanes[p];
            shares[p] = b.m_pPlanes[p] ? b.m_pPlanes[p]->GetShareCount() : 0;
        }
    }
    // A second snapshot is taken from the buffer's present state and compared field by field. The
    // checks are EXPECT, so one run reports every field that a refused call changed.
    void ExpectSame(const FFB& b) const {
        const Snapshot now(b);
        EXPECT_EQ(now.state, state);
        EXPECT_EQ(now.width, width);
        EXPECT_EQ(now.height, height);
        EXPECT_EQ(now.type, type);
        EXPECT_EQ(now.order, order);
        EXPECT_EQ(now.stride, stride);
        EXPECT_EQ(now.recorded, recorded);
        EXPECT_EQ(now.recordedCount, recordedCount);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(now.planes[p], planes[p]) << "plane " << p;
            // A refused call that took a reference and kept it would leave the pointer equal, and
            // only this count would give it away.
            EXPECT_EQ(now.shares[p], shares[p]) << "plane " << p;
        }
    }
    u32 state, width, height, type, order, stride;
    const void* recorded;
    u32 recordedCount;
    CVxSharedBuffer* planes[4];
    i32 shares[4];
};

// Rows are padded to a multiple of 64 bytes for integer samples and 128 for float. Seventeen float
// RGBA pixels take 17 * 16 = 272 bytes, which becomes 384, not 320. The stride unit is 16 bytes,
// so 384 gives 24 units. Plane units and plane bytes are the stride figures times the height: 17x3
// U16 has stride 192, thus 12 * 3 = 36 units and 192 * 3 = 576 bytes.
TEST(FastFrameBufferDescribe, Geometry) {
    struct Case {
        u32 width, height;
        bool planar;
        u32 type, layout, order;
        u32 rowBytes, stride, strideUnits, planeUnits, planesUsed;
        u64 planeBytes;
    };
    const Case cases[] = {
        {1, 1, false, kVxSampleU8, 1, 1, 4, 64, 4, 4, 1, 64},          {17, 1, false, kVxSampleF32, 1, 1, 272, 384, 24, 24, 1, 384},
        {17, 3, false, kVxSampleU16, 1, 6, 136, 192, 12, 36, 1, 576},  {100, 2, true, kVxSampleU8, 6, 25, 100, 128, 8, 16, 3, 256},
        {33, 1, true, kVxSampleF32, 15, 33, 132, 256, 16, 16, 1, 256},
    };
    for (const Case& c : cases) {
        FFB b;
        // ASSERT rather than EXPECT, because the geometry fields mean nothing if the description
        // was refused.
        ASSERT_TRUE(b.Describe(c.width, c.height, c.planar, c.type, c.layout, c.order, false, false)) << c.width;
        EXPECT_EQ(b.m_uState, 1u);
        EXPECT_EQ(b.m_uRowBytes, c.rowBytes);
        EXPECT_EQ(b.m_uStride, c.stride);
        EXPECT_EQ(b.m_uStrideUnits, c.strideUnits);
        EXPECT_EQ(b.m_uPlaneUnits, c.planeUnits);
        EXPECT_EQ(b.m_uPlanesUsed, c.planesUsed);
        EXPECT_EQ(b.m_uPlaneBytes, c.planeBytes);
    }
}

// Each used plane carries the tag bits of the channels stored in it. Planar layouts have one bit
// per plane, interleaved RGBA gathers all four in plane 0, and unused planes must read 0. The grey
// pair uses its own bit, 512, next to the alpha bit 1024.
TEST(FastFrameBufferDescribe, PlaneMasks) {
    FFB planar(8, 8, true, kVxSampleU8, 6, 25, false, false);
    EXPECT_EQ(planar.m_uChannelMask[0], 1u);
    EXPECT_EQ(planar.m_uChannelMask[1], 2u);
    EXPECT_EQ(planar.m_uChannelMask[2], 4u);
    EXPECT_EQ(planar.m_uChannelMask[3], 0u);
    EXPECT_EQ(planar.m_uPlanesUsed, 3u);
    FFB rgba(8, 8, false, kVxSampleU8, 1, 1, false, false);
    EXPECT_EQ(rgba.m_uChannelMask[0], 1u | 2u | 4u | 1024u);
    EXPECT_EQ(rgba.m_uChannelMask[1], 0u);
    FFB grey(8, 8, true, kVxSampleU16, 13, 31, false, false);
    EXPECT_EQ(grey.m_uChannelMask[0], 512u);
    EXPECT_EQ(grey.m_uChannelMask[1], 1024u);
}

// Each row breaks one rule: a size of 0 or 0xFFFFF, a sample type outside the valid range, a
// layout that doesn't go with the order or the plane mode, or a total size over the limit. A
// refused buffer that was never described must stay in state 0.
TEST(FastFrameBufferDescribe, Refusals) {
    struct Case {
        u32 width, height;
        bool planar;
        u32 type, layout, order;
    };
    const Case refused[] = {
        {0xFFFFF, 1, false, kVxSampleU8, 1, 1},
        {1, 0xFFFFF, false, kVxSampleU8, 1, 1},
        {0, 1, false, kVxSampleU8, 1, 1},
        {1, 1, false, 0, 1, 1},
        {1, 1, false, 13, 1, 1},
        {1, 1, false, kVxSampleU8, 0, 1},
        {1, 1, false, kVxSampleU8, 1, 0},
        {1, 1, false, kVxSampleU8, 6, 25},  // interleaved layout 6
        {1, 1, false, kVxSampleU8, 1, 25},
        {1, 1, true, kVxSampleU8, 18, 33},
        {1, 1, true, kVxSampleU8, 11, 33},
        {0xFFFFE, 0xFFFFE, false, kVxSampleF32, 1, 1},  // 32 GiB
    };
    for (const Case& c : refused) {
        FFB b;
        EXPECT_FALSE(b.Describe(c.width, c.height, c.planar, c.type, c.layout, c.order, false, false))
            << c.width << "x" << c.height << " type " << c.type << " layout " << c.layout << " order " << c.order;
        EXPECT_EQ(b.m_uState, 0u);
    }
    // The widest 8-bit rows (stride 4 MiB): 8192 rows are exactly 32 GiB.
    FFB big;
    // A row of 0xFFFFE pixels takes 4194296 bytes and is padded to 4194304, which is 0x400000. The
    // limit itself is allowed: 8192 such rows pass and 8193 do not.
    EXPECT_TRUE(big.Describe(0xFFFFE, 8192, false, kVxSampleU8, 1, 1, false, false));
    EXPECT_EQ(big.m_uPlaneBytes, u64(0x400000) * 8192);
    EXPECT_FALSE(big.Describe(0xFFFFE, 8193, false, kVxSampleU8, 1, 1, false, false));
    // The limit covers all planes together. Each plane alone is 4 MiB * 2731 = 10924 MiB and would
    // pass, but three make 32772 MiB, just over the 32768 allowed.
    EXPECT_FALSE(big.Describe(0xFFFFE, 2731, true, kVxSampleF32, 6, 25, false, false));  // three 12 GiB planes
    // The height still comes from the accepted call, so the two refusals after it wrote nothing.
    EXPECT_EQ(big.m_uHeight, 8192u);
}

// Describe has to finish its checks before it drops anything. The buffer holds both planes and a
// recorded list here, so losing either one would show in the snapshot.
TEST(FastFrameBufferDescribe, RefusedDescribeKeepsPixelsAndRecording) {
    FFB b(16, 16, false, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(b.AllocatePlanes());
    ASSERT_TRUE(b.AppendRecipe(poMakeChannelOrderOp(6, kVxSampleU8)));
    const Snapshot before(b);
    // Two different refusals are tried, one for size and one for a layout that needs planar
    // storage, since they may be found at different points in Describe.
    EXPECT_FALSE(b.Describe(0xFFFFE, 0xFFFFE, false, kVxSampleF32, 1, 1, false, false));
    EXPECT_FALSE(b.Describe(16, 16, false, kVxSampleU8, 6, 25, false, false));
    before.ExpectSame(b);
}

// The flag works for one accepted Describe. That call still drops the planes, taking the state
// from 2 back to 1, but keeps the list and the record mode, and clears the flag.
TEST(FastFrameBufferDescribe, KeepRecipeFlagKeepsTheListOnce) {
    FFB b(16, 16, false, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(b.AllocatePlanes());
    b.m_bRecordMode = 1;
    ASSERT_TRUE(b.AppendRecipe(poMakeChannelOrderOp(6, kVxSampleU8)));
    b.m_bKeepRecipeOnDescribe = 1;
    ASSERT_TRUE(b.Describe(8, 8, false, kVxSampleU16, 1, 1, false, false));
    EXPECT_EQ(b.m_uState, 1u);
    EXPECT_EQ(b.m_pPlanes[0], nullptr);
    ASSERT_NE(b.m_pRecorded, nullptr);
    EXPECT_EQ(b.m_bRecordMode, 1);
    EXPECT_EQ(b.m_bKeepRecipeOnDescribe, 0);
    // With the flag now 0, an ordinary Describe discards the list and turns record mode off.
    ASSERT_TRUE(b.Describe(4, 4, false, kVxSampleU16, 1, 1, false, false));
    EXPECT_EQ(b.m_pRecorded, nullptr);
    EXPECT_EQ(b.m_bRecordMode, 0);
}

// Five float samples take 20 bytes, padded to 128, so each of the four planes holds 128 * 3 = 384
// bytes. The capacity must equal that figure exactly.
TEST(FastFrameBufferPlanes, AllocateAndRelease) {
    FFB b(5, 3, true, kVxSampleF32, 1, 1, false, false);
    // A buffer that was never described has no plane size, so allocation is refused rather than
    // giving empty planes.
    EXPECT_FALSE(FFB().AllocatePlanes());
    ASSERT_TRUE(b.AllocatePlanes());
    EXPECT_EQ(b.m_uState, 2u);
    for (u32 p = 0; p < 4; ++p) {
        ASSERT_NE(b.m_pPlanes[p], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.PlaneData(p)) % 64, 0u);
        EXPECT_EQ(b.m_pPlanes[p]->GetCapacity(), b.m_uPlaneBytes);
    }
    EXPECT_FALSE(b.AllocatePlanes());  // already allocated
    // Releasing goes back to described, state 1, not to empty, so the same buffer can be allocated
    // again without a new Describe.
    b.ReleasePlanes();
    EXPECT_EQ(b.m_uState, 1u);
    for (auto* p : b.m_pPlanes) EXPECT_EQ(p, nullptr);
}

// A failed AllocatePlanes leaves no plane behind, not even plane 0, which was allocated separately
// beforehand. The buffer ends up described only.
TEST(FastFrameBufferPlanes, ExhaustedMemoryReleasesEveryPlane) {
    FFB b(16, 16, true, kVxSampleU8, 6, 25, false, false);
    ASSERT_TRUE(b.AllocatePlane(0, 0, false));  // a plane that was there before
    Tintora::AlignedAllocFailNext(1);
    EXPECT_FALSE(b.AllocatePlanes());
    // The failure hook is shared by the whole process, so it is switched off before anything else
    // allocates. The last check relies on this to show that the same buffer can still be
    // allocated.
    Tintora::AlignedAllocFailNext(0);
    EXPECT_EQ(b.m_uState, 1u);
    for (auto* p : b.m_pPlanes) EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(b.AllocatePlanes());
}

// A row is 16 * 4 = 64 bytes, already aligned, and 16 rows make 1024. The fixture builds a new b
// for each test, and b outlives the ForeignBuffer locals in the test body.
class FastFrameBufferAttach : public testing::Test {
protected:
    // 16x16 RGBA 8-bit: plane bytes 1024.
    FFB b{16, 16, false, kVxSampleU8, 1, 1, false, false};
};

TEST_F(FastFrameBufferAttach, AcceptsAFittingBuffer) {
    // 1324 bytes is more than the plane needs but below the upper bound of 1364, so a moderately
    // oversized buffer is accepted.
    ForeignBuffer f(1024 + 300);
    ASSERT_TRUE(b.AttachPlanes(f.buffer, nullptr, nullptr, nullptr));
    // One share belongs to the ForeignBuffer and one to b. Releasing the planes gives back only
    // the second.
    EXPECT_EQ(f.buffer->GetShareCount(), 2);
    EXPECT_EQ(b.PlaneData(0), f.memory);
    b.ReleasePlanes();
    EXPECT_EQ(f.buffer->GetShareCount(), 1);
}

// The allowed capacity runs from the plane size up to, but not including, 1.333 times it. A buffer
// that is much too large is refused just like one that is too small.
TEST_F(FastFrameBufferAttach, RefusalsTakeNoReference) {
    // 1024 * 1.333 is 1364.99, truncated to 1364. That capacity is refused and 1363 passes.
    const u64 limit = u64(1024 * 1.333);  // 1364
    struct Case {
        const char* what;
        u64 capacity, offset;
    };
    // The offset cases separate two rules. Capacity 1056 with the data at 64 leaves 992 bytes,
    // which is too few. Capacity 1088 with the data at 32 or 1 leaves 1056 or 1087, which is
    // enough, so only the alignment can refuse them.
    const Case cases[] = {
        {"capacity exactly 1.333 x plane", limit, 0},
        {"capacity above 1.333 x plane", limit + 100, 0},
        {"one byte short", 1023, 0},
        {"data start past the base leaves too few bytes", 1024 + 32, 64},
        {"odd multiple of 32", 1024 + 64, 32},
        {"odd data start", 1024 + 64, 1},
    };
    for (const Case& c : cases) {
        ForeignBuffer f(c.capacity, c.offset);
        const Snapshot before(b);
        EXPECT_FALSE(b.AttachPlanes(f.buffer, nullptr, nullptr, nullptr)) << c.what;
        EXPECT_EQ(f.buffer->GetShareCount(), 1) << c.what;
        before.ExpectSame(b);
    }
    // Capacity just below the limit passes.
    ForeignBuffer ok(limit - 1);
    EXPECT_TRUE(b.AttachPlanes(ok.buffer, nullptr, nullptr, nullptr));
}

// The number of buffers must match the planes in use, filled from slot 0 without a gap. One too
// few, one too many and a buffer in the wrong slot are all refused.
TEST_F(FastFrameBufferAttach, WrongBufferCountOrStateIsRefused) {
    ForeignBuffer f0(1024), f1(1024);
    EXPECT_FALSE(b.AttachPlanes(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(b.AttachPlanes(f0.buffer, f1.buffer, nullptr, nullptr));
    EXPECT_FALSE(b.AttachPlanes(nullptr, f0.buffer, nullptr, nullptr));
    EXPECT_EQ(f0.buffer->GetShareCount(), 1);
    EXPECT_EQ(f1.buffer->GetShareCount(), 1);
    FFB planar(16, 16, true, kVxSampleU8, 13, 31, false, false);  // two planes of 1024 bytes
    ForeignBuffer p0(1024), p1(1024), p2(1024);
    EXPECT_FALSE(planar.AttachPlanes(p0.buffer, nullptr, nullptr, nullptr));
    EXPECT_FALSE(planar.AttachPlanes(p0.buffer, p1.buffer, p2.buffer, nullptr));
    ForeignBuffer bad(1023);
    // The first buffer fits and the second is one byte short. All buffers must be checked before
    // the first reference is taken, or p0 would be left with an extra share.
    EXPECT_FALSE(planar.AttachPlanes(p0.buffer, bad.buffer, nullptr, nullptr));
    EXPECT_EQ(p0.buffer->GetShareCount(), 1);  // nothing taken when the second fails
    EXPECT_TRUE(planar.AttachPlanes(p0.buffer, p1.buffer, nullptr, nullptr));
    EXPECT_FALSE(planar.AttachPlanes(p0.buffer, p1.buffer, nullptr, nullptr));  // already allocated
    FFB empty;
    EXPECT_FALSE(empty.AttachPlanes(f0.buffer, nullptr, nullptr, nullptr));
    // The count is 2, from p0 itself and the one successful attach. The repeated attach was
    // refused without adding a share.
    EXPECT_EQ(p0.buffer->GetShareCount(), 2);
}

// The buffer has 704 bytes. Ten rows of 64 need 640 and fit, while twelve need 768 and don't. The
// stride passed in must be the one that the width and sample type lead to, not just any stride
// that is large enough.
TEST(FastFrameBufferCompatible, StrideSizeAndAlignment) {
    ForeignBuffer f(64 * 10 + 64);
    EXPECT_TRUE(FFB::IsBufferCompatible(f.buffer, 16, 10, 64, kVxSampleU8, false));
    EXPECT_FALSE(FFB::IsBufferCompatible(f.buffer, 16, 10, 128, kVxSampleU8, false));  // one step wider
    EXPECT_FALSE(FFB::IsBufferCompatible(f.buffer, 16, 12, 64, kVxSampleU8, false));   // too small
    EXPECT_FALSE(FFB::IsBufferCompatible(f.buffer, 0, 10, 0, kVxSampleU8, false));
    EXPECT_FALSE(FFB::IsBufferCompatible(f.buffer, 0xFFFFF, 1, 0x400000, kVxSampleU8, false));
    EXPECT_FALSE(FFB::IsBufferCompatible(nullptr, 16, 10, 64, kVxSampleU8, false));
    // With one float sample per pixel in each plane, 32 pixels give exactly 128 bytes, and five
    // rows again need 640.
    EXPECT_TRUE(FFB::IsBufferCompatible(f.buffer, 32, 5, 128, kVxSampleF32, true));  // float rows align to 128
    EXPECT_FALSE(FFB::IsBufferCompatible(f.buffer, 0xFFFFE, 0xFFFFE, 0x400000 * 4, kVxSampleF32, false));
    ForeignBuffer odd(64 * 11, 16);
    // From offset 16 there are still 688 bytes for the 640 needed, so the data alignment alone
    // causes this refusal.
    EXPECT_FALSE(FFB::IsBufferCompatible(odd.buffer, 16, 10, 64, kVxSampleU8, false));
}

// Mode 2 shares the planes and mode 1 copies the pixels. Both carry over the description, and the
// copy is also checked for matrix, flags and tag.
TEST(FastFrameBufferClone, ShareAndCopy) {
    FFB b(20, 7, false, kVxSampleU16, 1, 6, true, false);
    ASSERT_TRUE(b.AllocatePlanes());
    std::memset(b.PlaneData(0), 0x11, b.m_uPlaneBytes);
    b.m_MatrixA.m[0][3] = 0.25;
    b.m_uChannelTag = 1024 | 2048;
    std::unique_ptr<FFB> shared(b.Clone(2)), copy(b.Clone(1));
    ASSERT_TRUE(shared && copy);
    EXPECT_EQ(shared->m_uState, 2u);
    EXPECT_EQ(copy->m_uState, 2u);
    EXPECT_EQ(shared->PlaneData(0), b.PlaneData(0));
    EXPECT_NE(copy->PlaneData(0), b.PlaneData(0));
    // Only the sharing clone adds a reference. The copy has a plane of its own and doesn't count
    // here.
    EXPECT_EQ(b.m_pPlanes[0]->GetShareCount(), 2);
    EXPECT_EQ(0, std::memcmp(copy->PlaneData(0), b.PlaneData(0), b.m_uPlaneBytes));
    // Writing through the original after cloning tells the modes apart: the sharing clone sees
    // 0x77, the copy keeps 0x11.
    b.PlaneData(0)[5] = 0x77;
    EXPECT_EQ(shared->PlaneData(0)[5], 0x77);
    EXPECT_EQ(copy->PlaneData(0)[5], 0x11);
    EXPECT_EQ(copy->m_MatrixA.m[0][3], 0.25);
    EXPECT_EQ(copy->m_uChannelOrder, 6u);
    EXPECT_EQ(copy->m_bBottomUp, 1);
    // The tag shares bit 1024 with the channels of the plane, so the whole value is kept,
    // including bit 2048.
    EXPECT_EQ(copy->m_uChannelTag, 1024u | 2048u);
    EXPECT_EQ(copy->m_uMosaicPattern, 0u);
    shared.reset();
    EXPECT_EQ(b.m_pPlanes[0]->GetShareCount(), 1);
}

// Without planes there is nothing to share or copy, so each mode gives a described clone in state
// 1. A tag with no bit in common with the channel mask becomes 0 in the clone instead of being
// carried over.
TEST(FastFrameBufferClone, DescribedOnlyAndEmpty) {
    FFB b(20, 7, true, kVxSampleU8, 15, 33, false, false);
    b.m_uMosaicPattern = kVxMosaicRGGB;
    b.m_uChannelTag = 4;  // no common bit with the grey plane
    for (u32 mode : {1u, 2u, 3u}) {
        std::unique_ptr<FFB> c(b.Clone(mode));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->m_uState, 1u) << mode;
        EXPECT_EQ(c->m_uMosaicPattern, u32(kVxMosaicRGGB));
        EXPECT_EQ(c->m_uChannelTag, 0u);
    }
    FFB empty;
    // Cloning an empty buffer is not a failure. It returns a real object in state 0, so null is
    // left to mean that the clone could not be made.
    std::unique_ptr<FFB> c(empty.Clone(1));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->m_uState, 0u);
}

// Each clone owns its recipe nodes and parameter blocks, so either buffer can be changed or
// destroyed without touching the other's list. The kernel pointer is the same in both. The copied
// block must keep its 64-byte alignment.
TEST(FastFrameBufferClone, CopiesTheRecordingDeeply) {
    FFB b(8, 8, false, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(b.SetRecordMode(true, nullptr));
    ASSERT_TRUE(b.AppendRecipe(poMakeChannelOrderOp(6, kVxSampleU8)));
    ASSERT_TRUE(b.AppendRecipe(poMakeRowCopyOp(true, true, 0)));
    std::unique_ptr<FFB> c(b.Clone(2));
    ASSERT_TRUE(c && c->m_pRecorded);
    EXPECT_EQ(c->m_bRecordMode, 1);
    ASSERT_EQ(c->m_pRecorded->GetCount(), 2u);
    const auto* mine = b.m_pRecorded->GetHead()->pData;
    const auto* theirs = c->m_pRecorded->GetHead()->pData;
    EXPECT_NE(mine, theirs);
    EXPECT_NE(mine->m_pParams, theirs->m_pParams);
    EXPECT_EQ(mine->m_pKernel, theirs->m_pKernel);
    EXPECT_EQ(0, std::memcmp(mine->m_pParams, theirs->m_pParams, FFB::COpRecipe::kParamBytes));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(theirs->m_pParams) % 64, 0u);
}

// If the pixel copy can't be allocated, the caller gets null, never a clone without pixels, and
// the source keeps its single share.
TEST(FastFrameBufferClone, CopyFailsCleanlyWhenMemoryIsExhausted) {
    FFB b(16, 16, false, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(b.AllocatePlanes());
    Tintora::AlignedAllocFailNext(1);
    FFB* c = b.Clone(1);
    Tintora::AlignedAllocFailNext(0);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(b.m_pPlanes[0]->GetShareCount(), 1);
}

TEST(FastFrameBufferRecordMode, SetRecordModeWithItsOwnList) {
    FFB b(8, 8, false, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(b.AppendRecipe(poMakeChannelOrderOp(6, kVxSampleU8)));
    ASSERT_TRUE(b.SetRecordMode(true, b.m_pRecorded));  // copies before dropping the old list
    ASSERT_NE(b.m_pRecorded, nullptr);
    EXPECT_EQ(b.m_pRecorded->GetCount(), 1u);
    // Turning the mode off with no list drops the recorded recipes as well as the flag.
    ASSERT_TRUE(b.SetRecordMode(false, nullptr));
    EXPECT_EQ(b.m_pRecorded, nullptr);
    EXPECT_EQ(b.m_bRecordMode, 0);
}

// One buffer has planes and no list, the other a list and no planes, so each pointer has to cross
// over. The state travels with the planes: a ends in 1 and b in 2.
TEST(FastFrameBufferSwap, ExchangesEverything) {
    FFB a(8, 8, false, kVxSampleU8, 1, 1, false, false), b(4, 2, true, kVxSampleF32, 6, 30, true, true);
    ASSERT_TRUE(a.AllocatePlanes());
    ASSERT_TRUE(b.AppendRecipe(poMakeRowCopyOp(true, true, 0)));
    CVxSharedBuffer* plane = a.m_pPlanes[0];
    auto* list = b.m_pRecorded;
    a.Swap(b);
    EXPECT_EQ(a.m_uWidth, 4u);
    EXPECT_EQ(a.m_uChannelOrder, 30u);
    EXPECT_EQ(a.m_pRecorded, list);
    EXPECT_EQ(a.m_uState, 1u);
    EXPECT_EQ(b.m_pPlanes[0], plane);
    EXPECT_EQ(b.m_uState, 2u);
    EXPECT_EQ(b.m_pRecorded, nullptr);
    // Swapping a buffer with itself must change nothing, above all not release or lose its plane.
    b.Swap(b);
    EXPECT_EQ(b.m_pPlanes[0], plane);
}

TEST(FastFrameBufferReset, ClearsEverything) {
    FFB b(8, 8, false, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(b.AllocatePlanes());
    b.m_MatrixA.m[1][1] = 3.0;
    b.m_uChannelTag = 5;
    b.m_bRecordMode = 1;
    ASSERT_TRUE(b.AppendRecipe(poMakeRowCopyOp(true, true, 0)));
    b.Reset();
    EXPECT_EQ(b.m_uState, 0u);
    EXPECT_EQ(b.m_pPlanes[0], nullptr);
    EXPECT_EQ(b.m_pRecorded, nullptr);
    // The OR is 0 only if all four fields are 0, so one check covers them.
    EXPECT_EQ(b.m_uWidth | b.m_uStride | b.m_uChannelTag | b.m_uChannelMask[0], 0u);
    EXPECT_EQ(b.m_bRecordMode, 0);
    // The matrix returns to a diagonal of 1, not to zeros.
    EXPECT_EQ(b.m_MatrixA.m[1][1], 1.0);
}

// All pairs are tried, including the values just outside the valid ranges: 0 and 18 for the
// layout, 0 and 34 for the order.
TEST(FastFormat, CheckLayoutOrderAndPrecision) {
    for (u32 layout = 0; layout <= 18; ++layout)
        for (u32 order = 0; order <= 34; ++order) {
            // The order groups follow the channel count: 24 orders for four channels, 6 for three,
            // 2 for two and 1 for one. Each group goes only with its own range of layouts.
            const bool expect =
                (order >= 1 && order <= 24 && layout >= 1 && layout <= 5) || (order >= 25 && order <= 30 && layout >= 6 && layout <= 10) ||
                ((order == 31 || order == 32) && layout >= 11 && layout <= 14) || (order == 33 && layout >= 15 && layout <= 17);
            EXPECT_EQ(FFB::CheckLayoutOrder(layout, order), expect) << layout << "/" << order;
        }
    // The index is the precision and the entry is the sample type. Entry 0 means that no sample
    // type matches, and Describe refuses 0 as a type.
    const u32 expected[8] = {1, 0, 0, 4, 3, 0, 2, 0};
    for (u32 p = 0; p < 8; ++p) EXPECT_EQ(FFB::SampleTypeFromPrecision(p), expected[p]) << p;
}

TEST(FastFormat, ChannelOrderBetweenReordersATaggedPixel) {
    for (u32 a = 1; a <= kVxChannelOrderLast; ++a) {
        for (u32 b = 1; b <= kVxChannelOrderLast; ++b) {
            const u32 r = ChannelOrderBetween(a, b);
            // Orders with different channel counts can't be turned into each other by reordering,
            // and 0 reports that.
            if (ChannelOrderChannels(a) != ChannelOrderChannels(b)) {
                EXPECT_EQ(r, 0u) << a << "->" << b;
                continue;
            }
            ASSERT_NE(r, 0u) << a << "->" << b;
            const u32 n = ChannelOrderChannels(a);
            // A pixel stored in order a holds at position i the tag of channel
            // ChannelOrderTable[a][i]; gathering by r must give order b.
            for (u32 j = 0; j < n; ++j) EXPECT_EQ(ChannelOrderTable[a][ChannelOrderTable[r][j]], ChannelOrderTable[b][j]) << a << "->" << b;
        }
    }
    EXPECT_EQ(ChannelOrderBetween(1, 6), 6u);
    // Going from an order to itself gives 1, the order that leaves each channel in place, while 0
    // is kept for failure as in the two checks below.
    EXPECT_EQ(ChannelOrderBetween(6, 6), 1u);
    EXPECT_EQ(ChannelOrderBetween(0, 1), 0u);
    EXPECT_EQ(ChannelOrderBetween(1, 34), 0u);
}

// Eight threads make and delete 200 sharing clones each, so the share count goes up and down 1600
// times. Without atomic counting, updates could be lost and the final count would not be 1.
TEST(FastFrameBufferThreaded, SharingFromManyThreadsBalancesTheCount) {
    FFB b(64, 64, false, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(b.AllocatePlanes());
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                FFB* c = b.Clone(2);
                // The null test comes first, so a failed clone is counted without being
                // dereferenced. Deleting null afterwards is harmless.
                if (!c || c->PlaneData(0) != b.PlaneData(0)) ++failures;
                delete c;
            }
        });
    // The threads use b and failures by reference, so all must be joined before the results are
    // read and before those locals go away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(b.m_pPlanes[0]->GetShareCount(), 1);
}

}  // namespace

// Support operations: single-plane allocation and fill, redescription that
// hands back the previous pixels, batch step removal and memory preparation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"
#include "imaging/kernels/ChannelOrder.h"

namespace {

using FFB = CVxFastFrameBuffer;
using Recipe = FFB::COpRecipe;

// A plane that holds alpha alone is filled with the full value of its sample type; a colour plane,
// or one where alpha shares the mask with colour, is filled with zero. For half floats full is
// 0x3C00, stored as 00 3C, and 12-bit samples get all bits set.
TEST(FastFrameBufferAllocatePlane, FillValues) {
    struct Case {
        u32 type;
        u32 mask;
        u8 expect[4];  // the first bytes of the plane
    };
    const Case cases[] = {
        {kVxSampleF32, kVxChannelAlpha, {0x00, 0x00, 0x80, 0x3F}},  // 1.0f
        {kVxSampleF16, kVxChannelAlpha, {0x00, 0x3C, 0x00, 0x3C}},  {kVxSampleU8, kVxChannelAlpha, {0xFF, 0xFF, 0xFF, 0xFF}},
        {kVxSampleU12, kVxChannelAlpha, {0xFF, 0xFF, 0xFF, 0xFF}},  {kVxSampleF32, kVxChannelR, {0, 0, 0, 0}},
        {kVxSampleU8, kVxChannelR | kVxChannelAlpha, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FFB b(9, 3, true, c.type, 1, 1, false, false);
        // Plane 3 is allocated first, which shows that planes can come in any order.
        ASSERT_TRUE(b.AllocatePlane(3, c.mask, true));
        EXPECT_EQ(b.m_uChannelMask[3], c.mask);
        EXPECT_EQ(b.m_uState, 1u);  // three planes still missing
        const u8* d = b.PlaneData(3);
        ASSERT_NE(d, nullptr);
        // Checks the whole plane, padding included, four bytes at a time. This relies on the plane
        // size being a multiple of 4.
        for (u64 i = 0; i < b.m_uPlaneBytes; i += 4) ASSERT_EQ(0, std::memcmp(d + i, c.expect, 4)) << c.type << " at " << i;
    }
}

TEST(FastFrameBufferAllocatePlane, CompletesTheStateAndFailsCleanly) {
    FFB b(9, 3, true, kVxSampleU8, 13, 31, false, false);
    // Plane indices run from 0 to 3, so 4 is refused, as is any plane of a buffer that has no
    // description.
    EXPECT_FALSE(b.AllocatePlane(4, 0, false));
    EXPECT_FALSE(FFB().AllocatePlane(0, 0, false));
    Tintora::AlignedAllocFailNext(1);
    EXPECT_FALSE(b.AllocatePlane(0, 0, false));
    Tintora::AlignedAllocFailNext(0);
    // A failed allocation leaves the pointer null, so the same call can simply be repeated.
    EXPECT_EQ(b.m_pPlanes[0], nullptr);
    ASSERT_TRUE(b.AllocatePlane(0, 0, false));
    EXPECT_EQ(b.m_uChannelMask[0], 512u);  // mask 0 keeps the layout's
    // Layout 13 uses two planes, so this second one completes the buffer and moves its state from
    // 1 to 2.
    ASSERT_TRUE(b.AllocatePlane(1, 0, true));
    EXPECT_EQ(b.m_uState, 2u);
    EXPECT_EQ(b.PlaneData(1)[0], 0xFF);  // the alpha plane of layout 13
}

TEST(FastFrameBufferRedescribe, HandsBackThePreviousPixels) {
    FFB b(64, 64, false, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(b.AllocatePlanes());
    std::memset(b.PlaneData(0), 0x5A, b.m_uPlaneBytes);
    b.m_MatrixB.m[2][0] = 0.5;
    b.m_uChannelTag = 1;
    b.m_bRecordMode = 1;
    ASSERT_TRUE(b.AppendRecipe(poMakeChannelOrderOp(6, kVxSampleU8)));
    // A plain pointer that takes no share of its own, so the share count checked below is not
    // raised by the test.
    Tintora::CVxSharedBuffer* oldPlane = b.m_pPlanes[0];
    // The buffer takes the new description and a new plane, while its previous self comes back as
    // a separate object that the caller must free. Matrix, channel tag, record mode and recorded
    // recipes stay with the original object.
    std::unique_ptr<FFB> old(b.Redescribe(32, 32, false, kVxSampleU8, 1, 1, false, false, true));
    ASSERT_TRUE(old);
    EXPECT_EQ(b.m_uWidth, 32u);
    EXPECT_EQ(b.m_uState, 2u);
    EXPECT_NE(b.m_pPlanes[0], oldPlane);
    EXPECT_EQ(b.m_MatrixB.m[2][0], 0.5);
    EXPECT_EQ(b.m_uChannelTag, 1u);
    EXPECT_EQ(b.m_bRecordMode, 1);
    ASSERT_NE(b.m_pRecorded, nullptr);
    EXPECT_EQ(b.m_pRecorded->GetCount(), 1u);
    EXPECT_EQ(old->m_uWidth, 64u);
    EXPECT_EQ(old->m_pPlanes[0], oldPlane);
    EXPECT_EQ(oldPlane->GetShareCount(), 1);  // the clone is the only holder
    // The last byte of the old 64 x 64 image, at index 16383, shows that the returned buffer still
    // reaches all of its pixels.
    EXPECT_EQ(old->PlaneData(0)[64 * 64 * 4 - 1], 0x5A);
}

TEST(FastFrameBufferRedescribe, DescribedOnlyWithoutAllocate) {
    FFB b(16, 16, false, kVxSampleU16, 1, 1, false, false);
    ASSERT_TRUE(b.AllocatePlanes());
    // With the last argument false the new description gets no memory, so the state falls back to
    // 1 while the returned buffer keeps its pixels and state 2.
    std::unique_ptr<FFB> old(b.Redescribe(16, 16, true, kVxSampleF32, 6, 25, false, false, false));
    ASSERT_TRUE(old);
    EXPECT_EQ(b.m_uState, 1u);
    EXPECT_EQ(b.m_uPlanesUsed, 3u);
    EXPECT_EQ(old->m_uState, 2u);
}

// Redescribe can fail before or after it has begun to change the buffer. In both cases it returns
// null, and size, plane, tag and recorded list must be as they were.
TEST(FastFrameBufferRedescribe, FailureRestoresEverything) {
    FFB b(16, 16, false, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(b.AllocatePlanes());
    ASSERT_TRUE(b.AppendRecipe(poMakeRowCopyOp(true, true, 0)));
    b.m_uChannelTag = 2;
    Tintora::CVxSharedBuffer* plane = b.m_pPlanes[0];
    auto* list = b.m_pRecorded;
    // Refused description.
    EXPECT_EQ(b.Redescribe(16, 16, false, kVxSampleU8, 6, 25, false, false, true), nullptr);
    EXPECT_EQ(b.m_pPlanes[0], plane);
    EXPECT_EQ(b.m_pRecorded, list);
    // Exhausted memory for the new plane.
    Tintora::AlignedAllocFailNext(1);
    EXPECT_EQ(b.Redescribe(8, 8, false, kVxSampleU8, 1, 1, false, false, true), nullptr);
    Tintora::AlignedAllocFailNext(0);
    EXPECT_EQ(b.m_uWidth, 16u);
    EXPECT_EQ(b.m_uState, 2u);
    EXPECT_EQ(b.m_pPlanes[0], plane);
    // A count of 1 shows that the abandoned attempt left no clone holding a share of the plane.
    EXPECT_EQ(plane->GetShareCount(), 1);
    EXPECT_EQ(b.m_uChannelTag, 2u);
    ASSERT_NE(b.m_pRecorded, nullptr);
    EXPECT_EQ(b.m_pRecorded->GetCount(), 1u);
}

// ---------------------------------------------------------------- batch steps

class BatchSteps : public testing::Test {
protected:
    // Since 7 is odd, i * 7 gives a different byte for each of 256 successive positions, so a
    // misplaced channel cannot match by chance within them.
    void SetUp() override {
        src = std::make_unique<FFB>(16, 4, false, kVxSampleU8, 1, 1, false, false);
        dst = std::make_unique<FFB>(16, 4, false, kVxSampleU8, 1, 1, false, false);
        ASSERT_TRUE(src->AllocatePlanes());
        ASSERT_TRUE(dst->AllocatePlanes());
        for (u64 i = 0; i < src->m_uPlaneBytes; ++i) src->PlaneData(0)[i] = u8(i * 7);
    }
    // Batches are locals of the test body, so they are destroyed before the buffers they point to.
    std::unique_ptr<FFB> src, dst;
};

TEST_F(BatchSteps, RemoveStepJoinsNeighbours) {
    FFB::CBatch batch(dst.get(), src.get(), nullptr, 15, true);
    batch.AddStep(FFB::kDataScratchA, FFB::kDataSource, poMakeChannelOrderOp(6, kVxSampleU8));
    batch.AddStep(FFB::kDataScratchB, FFB::kDataScratchA, poMakeChannelOrderOp(6, kVxSampleU8));
    batch.AddStep(FFB::kDataDestination, FFB::kDataScratchB, poMakeRowCopyOp(true, true, 0));
    // Removing a middle step makes the next one read what the removed one read: the copy now takes
    // scratch A instead of B.
    ASSERT_TRUE(batch.RemoveStep(1));
    ASSERT_EQ(batch.m_uStepCount, 2u);
    EXPECT_EQ(batch.m_Steps[1].uIn, u32(FFB::kDataScratchA));
    ASSERT_TRUE(batch.RemoveStep(1));  // the last: the one before now writes its output
    ASSERT_EQ(batch.m_uStepCount, 1u);
    EXPECT_EQ(batch.m_Steps[0].uOut, u32(FFB::kDataDestination));
    // One step is left, so index 1 no longer exists.
    EXPECT_FALSE(batch.RemoveStep(1));
    ASSERT_TRUE(batch.Run(false, 1, 0));
    // Two of the three steps are gone, so the channels have been reordered exactly once.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(dst->PlaneData(0)[i], src->PlaneData(0)[ChannelOrderTable[6][i]]);
}

TEST_F(BatchSteps, PrepareDropsAnEmptyMiddleStep) {
    FFB::CBatch batch(dst.get(), src.get(), nullptr, 15, true);
    batch.AddStep(FFB::kDataScratchA, FFB::kDataSource, poMakeChannelOrderOp(6, kVxSampleU8));
    // A null recipe marks a step that does nothing. Preparing the batch removes it and lets the
    // following step read the output of the one before.
    batch.AddStep(FFB::kDataScratchB, FFB::kDataScratchA, nullptr);
    batch.AddStep(FFB::kDataDestination, FFB::kDataScratchB, poMakeChannelOrderOp(6, kVxSampleU8));
    ASSERT_TRUE(batch.PrepareForMemory());
    ASSERT_EQ(batch.m_uStepCount, 2u);
    EXPECT_EQ(batch.m_Steps[1].uIn, batch.m_Steps[0].uOut);
    ASSERT_TRUE(batch.Run(false, 1, 0));
    EXPECT_EQ(0, std::memcmp(dst->PlaneData(0), src->PlaneData(0), 64));  // reordered twice: back
}

TEST_F(BatchSteps, PrepareTurnsADirectStepIntoARowCopy) {
    FFB::CBatch batch(dst.get(), src.get(), nullptr, 15, false);
    // This empty step cannot be dropped, because it is the only link between source and
    // destination. It is given a real row copy instead.
    batch.AddStep(FFB::kDataDestination, FFB::kDataSource, nullptr);
    ASSERT_TRUE(batch.PrepareForMemory());
    ASSERT_EQ(batch.m_uStepCount, 1u);
    ASSERT_NE(batch.m_Steps[0].pRecipe, nullptr);
    EXPECT_EQ(batch.m_Steps[0].pRecipe->m_pKernel, SelectCopyRow(CVxCPUInfo::Get()));
    ASSERT_TRUE(batch.Run(false, 2, 0));
    EXPECT_EQ(0, std::memcmp(dst->PlaneData(0), src->PlaneData(0), dst->m_uPlaneBytes));
}  // the batch frees the copy it made although it owns no recipes (leak check under ASan)

TEST_F(BatchSteps, MisalignedMemoryGetsAFinalCopyThroughScratch) {
    alignas(64) u8 memory[4 * 100 + 64] = {};
    FFB::CBatch batch(memory + 3, src.get(), 100, true);
    // The offset is set by hand and must match the pointer, which starts 3 bytes past a 64-byte
    // boundary.
    batch.m_uMisalignment[0] = 3;
    batch.AddStep(FFB::kDataDestination, FFB::kDataSource, poMakeChannelOrderOp(6, kVxSampleU8));
    ASSERT_TRUE(batch.PrepareForMemory());
    // The reorder step cannot write at this offset, so it is redirected to scratch A and a copy
    // marked for exact output moves the rows to memory.
    ASSERT_EQ(batch.m_uStepCount, 2u);
    EXPECT_EQ(batch.m_Steps[0].uOut, u32(FFB::kDataScratchA));
    EXPECT_EQ(batch.m_Steps[1].uIn, u32(FFB::kDataScratchA));
    EXPECT_EQ(batch.m_Steps[1].uOut, u32(FFB::kDataDestination));
    EXPECT_EQ(batch.m_Steps[1].pRecipe->m_Flags[Recipe::kExactOutput], 1);
    EXPECT_TRUE(batch.m_bUsesScratchA);
    ASSERT_TRUE(batch.Run(false, 1, 0));
    // Rows are 100 bytes apart in memory and 64 in the source. Byte 5 of a row is channel 1 of the
    // second pixel, so it comes from 4 + ChannelOrderTable[6][1].
    for (u32 y = 0; y < 4; ++y)
        for (u32 i = 0; i < 64; ++i)
            ASSERT_EQ(memory[3 + 100 * y + i], src->PlaneData(0)[64 * y + (i & ~3u) + ChannelOrderTable[6][i & 3]]);
}

TEST_F(BatchSteps, ExactOutputRecipeWritesMisalignedMemoryItself) {
    alignas(64) u8 memory[4 * 100 + 64] = {};
    FFB::CBatch batch(memory + 5, src.get(), 100, true);
    batch.m_uMisalignment[0] = 5;
    batch.AddStep(FFB::kDataDestination, FFB::kDataSource, poMakeRowCopyOp(true, false, 0));
    ASSERT_TRUE(batch.PrepareForMemory());
    // The row copy can write misaligned memory itself, so no step is added and scratch stays
    // unused.
    EXPECT_EQ(batch.m_uStepCount, 1u);
    EXPECT_FALSE(batch.m_bUsesScratchA);
}

TEST_F(BatchSteps, AlignedMemoryWithAShortStrideIsCopiedToo) {
    alignas(64) u8 memory[4 * 48] = {};
    // A stride of 48 is shorter than the 64-byte row, so the reorder step would write beyond its
    // row. This alone calls for the extra copy, even with aligned memory.
    FFB::CBatch batch(memory, src.get(), 48, true);
    batch.AddStep(FFB::kDataDestination, FFB::kDataSource, poMakeChannelOrderOp(6, kVxSampleU8));
    ASSERT_TRUE(batch.PrepareForMemory());
    EXPECT_EQ(batch.m_uStepCount, 2u);
}

TEST_F(BatchSteps, SeventeenthStepMakesTheBatchInvalid) {
    alignas(64) u8 memory[4 * 100 + 64] = {};
    FFB::CBatch batch(memory + 1, src.get(), 100, true);
    batch.m_uMisalignment[0] = 1;
    batch.AddStep(FFB::kDataScratchA, FFB::kDataSource, poMakeChannelOrderOp(6, kVxSampleU8));
    // One step before the loop, 14 in it and one after make 16, the most a batch can hold.
    for (int i = 0; i < 14; ++i) batch.AddStep(FFB::kDataScratchA, FFB::kDataScratchA, poMakeChannelOrderOp(6, kVxSampleU8));
    batch.AddStep(FFB::kDataDestination, FFB::kDataScratchA, poMakeChannelOrderOp(6, kVxSampleU8));
    ASSERT_EQ(batch.m_uStepCount, 16u);
    // The misaligned memory needs a final copy, which would be step 17. Preparation fails, and the
    // batch stays invalid so that Run refuses it as well.
    EXPECT_FALSE(batch.PrepareForMemory());
    EXPECT_FALSE(batch.m_bOk);
    EXPECT_FALSE(batch.Run(false, 1, 0));
}

}  // namespace

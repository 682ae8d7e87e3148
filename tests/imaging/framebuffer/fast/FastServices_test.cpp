// Relabelling, channel tag, matrix slots and the static format functions.
#include "FastTestSupport.h"

namespace {

using namespace fasttest;
using FB = CVxFastFrameBuffer;

TEST(FastReinterpret, WidthMustKeepTheStride) {
    Buffer b = Make(64, 2, false, kVxSampleU8, 1, 1);
    ASSERT_TRUE(b->SetChannelTag(4));
    // The stride is kept, so the new row must round up to the same multiple of 64: 60 pixels of 4
    // bytes are 240 bytes and still give 256, while 65 are 260 bytes and would need 320.
    ASSERT_TRUE(b->Reinterpret(60, false, kVxSampleU8, 1, 6));
    EXPECT_EQ(60u, b->m_uWidth);
    EXPECT_EQ(256u, b->m_uStride);
    EXPECT_FALSE(b->Reinterpret(65, false, kVxSampleU8, 1, 6));
    EXPECT_FALSE(b->Reinterpret(60, false, kVxSampleU16, 1, 6));  // other sample size
    EXPECT_FALSE(b->Reinterpret(60, false, kVxSampleU8, 1, 25));  // order of three channels
    // One plane of four channels to a one-channel plane four times as wide.
    ASSERT_TRUE(b->Reinterpret(256, true, kVxSampleU8, 15, 33));
    EXPECT_EQ(1u, b->m_uChannels);
    EXPECT_EQ(512u, b->m_uChannelMask[0]);
    EXPECT_EQ(0u, b->m_uChannelTag);  // met no plane mask any more
    Buffer p = Make(8, 2, true, kVxSampleU8, 6, 25);
    EXPECT_FALSE(p->Reinterpret(32, false, kVxSampleU8, 1, 1));  // three planes
}

TEST(FastChannelTag, StoredOnlyWhenItMeetsAPlane) {
    Buffer b = Make(4, 2, true, kVxSampleU8, 6, 25);
    EXPECT_FALSE(b->SetChannelTag(1024));
    EXPECT_TRUE(b->SetChannelTag(4));
    EXPECT_EQ(2u, b->PlaneOfChannelTag());
    // Bits 2 and 4 belong to planes 1 and 2. When a mask meets several planes, the lowest one is
    // returned.
    EXPECT_EQ(b->PlaneData(1), b->PlaneDataForMask(2 | 4));
    EXPECT_EQ(nullptr, b->PlaneDataForMask(1024));
    // Without AllocatePlanes the buffer is described but has no memory, so the lookup yields null.
    CVxFastFrameBuffer described(4, 2, true, kVxSampleU8, 6, 25, false, false);
    EXPECT_EQ(nullptr, described.PlaneDataForMask(1));
}

TEST(FastMatrixSlots, SetAndCopy) {
    CVxFastFrameBuffer b;
    EXPECT_FALSE(b.SetMatrix(nullptr, false));
    CVxMatrix3x4 m;
    m.m[1][3] = 0.5;
    ASSERT_TRUE(b.SetMatrix(&m, true));
    // CopyMatrix hands over a new object that the caller must delete. The flag picks the slot, and
    // writing the true slot must leave the false one at its default.
    std::unique_ptr<CVxMatrix3x4> a(b.CopyMatrix(false)), c(b.CopyMatrix(true));
    EXPECT_EQ(0.0, a->m[1][3]);
    EXPECT_EQ(0.5, c->m[1][3]);
    FB* heap = new FB(4, 4, false, kVxSampleU8, 1, 1, false, false);
    heap->AllocatePlanes();
    heap->DeleteThis(1);  // ASan reports a leak or double free otherwise
}

TEST(FastStatics, MatchTheirTables) {
    // Layouts 6 to 10 map back to 1 to 5. Layout 18 has one channel by the next table, yet gives 0
    // here.
    const u32 four[20] = {0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 2, 3, 1, 2, 1, 2, 1, 0, 0};
    for (u32 l = 0; l < 20; ++l) EXPECT_EQ(four[l], FB::FourChannelLayout(l)) << l;
    const u32 channels[19] = {0, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1};
    for (u32 l = 0; l < 19; ++l) EXPECT_EQ(channels[l], FB::ChannelsOfLayout(l)) << l;
    const u32 precision[14] = {7, 0, 6, 4, 3, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    for (u32 t = 0; t < 14; ++t) EXPECT_EQ(precision[t], FB::PrecisionFromSampleType(t)) << t;
    EXPECT_EQ(64u, FB::StrideFor(1, kVxSampleU8, false));
    EXPECT_EQ(128u, FB::StrideFor(5, kVxSampleF32, false));
    EXPECT_EQ(128u, FB::StrideFor(33, kVxSampleU16, true));
    u32 stride = 0;
    // The size is stride times rows, 128 * 5 = 640, and the last argument receives the stride.
    EXPECT_EQ(640u, FB::PlaneSizeFor(3, 5, kVxSampleF32, false, &stride));
    EXPECT_EQ(128u, stride);
    EXPECT_EQ(0u, FB::PlaneSizeFor(0xFFFFF, 1, kVxSampleU8, false, nullptr));
    EXPECT_EQ(0u, FB::PlaneSizeFor(0xFFFFE, 0xFFFFE, kVxSampleF32, false, nullptr));  // beyond 32 GiB
    EXPECT_EQ(6u, FB::ChannelOrderBetween(6, 1));
    // 0 means that no order fits: 6 has four channels and 30 has three.
    EXPECT_EQ(0u, FB::ChannelOrderBetween(6, 30));
    u8 row[4];
    // All four entries are written; those beyond the channel count become 255.
    EXPECT_EQ(3u, FB::ChannelOrderCount(30, row));
    EXPECT_EQ(2, row[0]);
    EXPECT_EQ(255, row[3]);
    // The round trip proves that no two orders with the same channel count share a permutation.
    for (u32 order = 1; order <= 33; ++order) {
        FB::ChannelOrderCount(order, row);
        EXPECT_EQ(order, FB::ChannelOrderFromPermutation(row, ChannelOrderChannels(order)));
    }
    // Channel 0 appears twice and 3 is absent, so this is no permutation.
    const u8 none[4] = {0, 0, 1, 2};
    EXPECT_EQ(0u, FB::ChannelOrderFromPermutation(none, 4));
    // Shrinking drops the channels numbered at or above the new count, wherever they stand, and
    // closes the gap.
    EXPECT_EQ(30u, FB::ChannelOrderWithCount(6, 3));
    EXPECT_EQ(6u, FB::ChannelOrderWithCount(30, 4));
    EXPECT_EQ(31u, FB::ChannelOrderWithCount(25, 2));
    EXPECT_EQ(25u, FB::ChannelOrderWithCount(7, 3));  // (0, 1, 3, 2): channel 3 dropped
    EXPECT_EQ(1u, FB::ChannelOrderWithCount(33, 4));
    Buffer b = Make(4, 1, false, kVxSampleU8, 2, 1);
    EXPECT_TRUE(b->IsLayoutOfFirstTwoTriples());
    Buffer c = Make(4, 1, false, kVxSampleU8, 3, 1);
    EXPECT_FALSE(c->IsLayoutOfFirstTwoTriples());
}

}  // namespace

// Pixel operations of the fast frame buffer: immediate and record modes,
// relabels, refusals and the sample-size changes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"

namespace {

using FFB = CVxFastFrameBuffer;

// Allocates the planes but zeroes plane 0 alone, so a test that uses further planes of a planar
// buffer must clear or fill them itself. The constructor takes layout before order, the reverse of
// the parameters here.
std::unique_ptr<FFB> Make(u32 w, u32 h, u32 type, u32 order = 1, bool planar = false, u32 layout = 1) {
    auto b = std::make_unique<FFB>(w, h, planar, type, layout, order, false, false);
    EXPECT_TRUE(b->AllocatePlanes());
    std::memset(b->PlaneData(0), 0, b->m_uPlaneBytes);
    return b;
}

template <class T>
T* Row(FFB& b, u32 y, u32 plane = 0) {
    // The stride counts bytes, so it is added to the byte pointer before the cast to T.
    return reinterpret_cast<T*>(b.PlaneData(plane) + u64(y) * b.m_uStride);
}

// The list pointer can be null, which counts as nothing recorded.
u32 Recorded(const FFB& b) { return b.m_pRecorded ? b.m_pRecorded->GetCount() : 0; }

TEST(FastFrameBufferOps, SampleTypeSameSizeKeepsThePlanes) {
    auto b = Make(5, 3, kVxSampleU16);
    // Five pixels of four channels give the 20 samples of a row; the padding behind them is left
    // alone.
    for (u32 y = 0; y < 3; ++y)
        for (u32 i = 0; i < 20; ++i) Row<u16>(*b, y)[i] = u16(1000 * y + 7 * i + 1);
    const u8* before = b->PlaneData(0);
    ASSERT_TRUE(b->ConvertSampleType(kVxSampleU15));
    // Both types take two bytes a sample, so the conversion works in place and the plane pointer
    // must survive.
    EXPECT_EQ(b->PlaneData(0), before);
    EXPECT_EQ(b->m_uSampleType, u32(kVxSampleU15));
    // Going from 16 to 15 bits drops the lowest bit: the last sample, 2000 + 133 + 1 = 2134,
    // becomes 1067.
    for (u32 y = 0; y < 3; ++y)
        for (u32 i = 0; i < 20; ++i) ASSERT_EQ(Row<u16>(*b, y)[i], u16((1000 * y + 7 * i + 1) >> 1));
}

// Sizes that change the stride in samples convert row by row; from 8-bit
// the count is cut to what fits the new row.
TEST(FastFrameBufferOps, SampleTypeSizeChangesAllocateNewPlanes) {
    // The widths fall on both sides of the row padding and of 16-pixel blocks, so leftover pixels
    // at the row end are covered too.
    for (u32 w : {1u, 3u, 16u, 17u, 33u}) {
        SCOPED_TRACE(w);
        auto b = Make(w, 4, kVxSampleU8);
        for (u32 y = 0; y < 4; ++y)
            for (u32 i = 0; i < 4 * w; ++i) Row<u8>(*b, y)[i] = u8(y * 50 + i);
        const u8* before = b->PlaneData(0);
        ASSERT_TRUE(b->ConvertSampleType(kVxSampleF32));
        EXPECT_NE(b->PlaneData(0), before);
        // A float pixel takes 16 bytes and rows are padded to 128: width 17 needs 272 bytes and
        // gets 384, width 33 needs 528 and gets 640.
        EXPECT_EQ(b->m_uStride, (16 * w + 127) / 128 * 128);
        // Exact equality holds because the expected value multiplies by the float reciprocal of
        // 255; a division could differ in the last bit.
        for (u32 y = 0; y < 4; ++y)
            for (u32 i = 0; i < 4 * w; ++i) ASSERT_EQ(Row<f32>(*b, y)[i], f32(u8(y * 50 + i)) * f32(1.0 / 255.0));
        // Going on through 16 bits and back to 8 must return each starting code, so neither step
        // may lose or shift a value.
        ASSERT_TRUE(b->ConvertSampleType(kVxSampleU16));
        ASSERT_TRUE(b->ConvertSampleType(kVxSampleU8));
        for (u32 y = 0; y < 4; ++y)
            for (u32 i = 0; i < 4 * w; ++i) ASSERT_EQ(Row<u8>(*b, y)[i], u8(y * 50 + i));
    }
}

TEST(FastFrameBufferOps, SampleTypeRefusalsAndNothingToDo) {
    // Without AllocatePlanes the buffer has a description but no pixels, and an immediate
    // conversion has nothing to work on.
    FFB described(4, 4, false, kVxSampleU16, 1, 1, false, false);
    EXPECT_FALSE(described.ConvertSampleType(kVxSampleF32));
    auto b = Make(4, 4, kVxSampleU16);
    // Asking for the current type succeeds as a no-op, while 0 and 13 are refused as types.
    EXPECT_TRUE(b->ConvertSampleType(kVxSampleU16));
    EXPECT_FALSE(b->ConvertSampleType(0));
    EXPECT_FALSE(b->ConvertSampleType(13));
    auto t12 = Make(4, 4, kVxSampleU8In16);
    EXPECT_FALSE(t12->ConvertSampleType(kVxSampleF32));  // no code range to scale by
    // A refused conversion must leave the old type in place, or the description would no longer
    // match the pixels.
    EXPECT_EQ(t12->m_uSampleType, u32(kVxSampleU8In16));
}

TEST(FastFrameBufferOps, RecordModeGeometryFollowsTheRecordedType) {
    auto b = Make(100, 7, kVxSampleU16);
    // From here on, conversions are added to the list and change the description; the pixels are
    // not converted.
    ASSERT_TRUE(b->SetRecordMode(true, nullptr));
    ASSERT_TRUE(b->ConvertSampleType(kVxSampleF32));
    EXPECT_EQ(Recorded(*b), 1u);
    EXPECT_EQ(b->PlaneData(0), nullptr);  // too small for float rows: described only
    // State 1 is a buffer that is described but holds no planes.
    EXPECT_EQ(b->m_uState, 1u);
    EXPECT_EQ(b->m_uStride, 1664u);  // 1600 rounded up to 128
    EXPECT_EQ(b->m_uBytesPerPixel, 16u);
    EXPECT_EQ(b->m_uRowBytes, 1600u);
    EXPECT_EQ(b->m_uPlaneBytes, 1664u * 7);
    // Plane units are 16 bytes each, so 11648 bytes make 728 units.
    EXPECT_EQ(b->m_uPlaneUnits, 1664u * 7 / 16);
    ASSERT_TRUE(b->ConvertSampleType(kVxSampleU8));
    // 8-bit rows are padded more finely than float rows: 400 bytes become 448, where a step of 128
    // would give 512.
    EXPECT_EQ(b->m_uStride, 448u);
    // The second conversion is appended; it does not cancel or replace the first.
    EXPECT_EQ(Recorded(*b), 2u);
}

// A recorded widening leaves a recording clone with the source's smaller
// planes; nothing may then run over them (AddressSanitizer shows overruns).
class RecordedWidening : public ::testing::Test {
protected:
    // The order matters: the clone shares the planes first, then starts recording, then widens.
    // Its rows are now described as 640 bytes while the shared planes were allocated for rows of
    // 160 bytes of pixels.
    void SetUp() override {
        source = Make(40, 6, kVxSampleU8);
        for (u32 y = 0; y < 6; ++y)
            for (u32 i = 0; i < 160; ++i) Row<u8>(*source, y)[i] = u8(y * 31 + i);
        rec.reset(source->Clone(2));
        ASSERT_EQ(rec->PlaneData(0), source->PlaneData(0));
        ASSERT_TRUE(rec->SetRecordMode(true, nullptr));
        ASSERT_TRUE(rec->ConvertSampleType(kVxSampleF32));
    }
    // Both are kept so that tests can check that the source's planes outlive the clone's release
    // of them and can still feed the recorded list.
    std::unique_ptr<FFB> source, rec;
};

TEST_F(RecordedWidening, ReleasesThePlanesAndKeepsRecording) {
    EXPECT_EQ(rec->m_uState, 1u);
    EXPECT_EQ(rec->PlaneData(0), nullptr);
    EXPECT_FALSE(rec->PlanesHoldDescription());
    // The count is back to 1 because the clone gave up its share, leaving the source as the one
    // holder.
    EXPECT_EQ(source->m_pPlanes[0]->GetShareCount(), 1);
    // Still records, and the list runs from the source as before.
    ASSERT_TRUE(rec->ApplyGainOffset(2.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(rec->SetChannelOrder(6));
    // The three entries are the conversion from SetUp, the gain and the channel order.
    EXPECT_EQ(Recorded(*rec), 3u);
    // The target is described as the list leaves the pixels: float samples in order 6.
    FFB out(40, 6, false, kVxSampleF32, 1, 6, false, false);
    ASSERT_TRUE(out.AllocatePlanes());
    ASSERT_TRUE(source->RunRecipe(&out, rec->m_pRecorded, 2, nullptr));
    // The first sample of row 5 is 155, so red becomes 2 * 155 / 255, about 1.216; the float
    // result is not clamped to 1.
    EXPECT_FLOAT_EQ(Row<f32>(out, 5)[2], 2.0f * f32(u8(5 * 31)) / 255.0f);  // red, now in position 2
}

TEST_F(RecordedWidening, MemoryTransfersRefuse) {
    // The block has room for the full float picture, so a refusal cannot come from a lack of
    // memory on the caller's side.
    std::vector<u8> memory(40 * 16 * 6, 0xAB);
    FFB::CSourceMemory in;
    in.uFormat = 3;
    in.uSampleType = kVxSampleU8;
    in.pPointer = memory.data();
    in.uStride = 160;
    EXPECT_FALSE(rec->ReadFromMemory(in));
    FFB::CTargetMemory out;
    out.uFormat = 0;
    out.pPointer = memory.data();
    out.uStride = 40 * 16;
    EXPECT_FALSE(rec->WriteToMemory(out));
    // The refused write must not have started: the fill byte is still there.
    EXPECT_EQ(memory[0], 0xAB);
}

TEST_F(RecordedWidening, CloneGivesADescribedBuffer) {
    // Mode 2 normally shares planes, but with none to share both modes return a buffer in state 1,
    // not null.
    for (u32 mode : {1u, 2u}) {
        std::unique_ptr<FFB> c(rec->Clone(mode));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->m_uState, 1u) << mode;
        // The clone takes over the type that the recorded conversion set, not the source's 8-bit
        // type.
        EXPECT_EQ(c->m_uSampleType, u32(kVxSampleF32));
    }
}

TEST_F(RecordedWidening, InPlaceOperationsRefuseOnceRecordingEnds) {
    // Ending the recording brings no planes back, so each call below would now have to touch
    // pixels that are not there.
    ASSERT_TRUE(rec->SetRecordMode(false, nullptr));
    std::vector<f32> table(65536, 0.5f);
    CVxMatrix3x4 m;
    m.SetIdentity();
    EXPECT_FALSE(rec->ApplyGainOffset(2, 0, 1, 0, 1, 0, 1, 0));
    EXPECT_FALSE(rec->ApplyPower(2, 1, 1, 1));
    EXPECT_FALSE(rec->QuantizeFloat(4));
    EXPECT_FALSE(rec->FillChannels(15, 1, 1, 1, 1));
    EXPECT_FALSE(rec->Clear());
    EXPECT_FALSE(rec->SetChannelOrder(6));
    EXPECT_FALSE(rec->ApplyLookupTable(table.data(), true));
    EXPECT_FALSE(rec->ApplyMatrix(m, false));
    EXPECT_FALSE(rec->ConvertSampleType(kVxSampleU16));
    // Even a recipe with no operations is refused, so the plane check does not depend on the
    // contents. The temporary pointer frees the recipe once the call has returned.
    EXPECT_FALSE(rec->RunInPlace(*std::unique_ptr<FFB::COpRecipe>(FFB::COpRecipe::Create())));
    // New planes of the right size make it whole again.
    ASSERT_TRUE(rec->AllocatePlanes());
    EXPECT_TRUE(rec->FillChannels(15, 1, 1, 1, 1));
    // Index 159 is the last of 40 * 4 samples in the last row, so the fill reached the far end of
    // the new float plane.
    EXPECT_EQ(Row<f32>(*rec, 5)[159], 1.0f);
}

// Planes shorter than the description, however they came about, are never
// run over.
TEST(FastFrameBufferOps, ShortPlanesAreRefused) {
    auto b = Make(16, 4, kVxSampleU16);
    // Both size fields are changed together, so the description stays consistent in itself and
    // disagrees just with the memory that was allocated.
    b->m_uPlaneBytes *= 2;  // as if described larger after allocation
    b->m_uPlaneUnits *= 2;
    EXPECT_FALSE(b->PlanesHoldDescription());
    EXPECT_FALSE(b->FillChannels(15, 1, 1, 1, 1));
    EXPECT_FALSE(b->MakePlanesUnique());
    EXPECT_FALSE(b->AllocatePlane(0, 0, true));
    std::unique_ptr<FFB> c(b->Clone(1));
    // Cloning does not fail outright: it gives a described buffer instead of copying past the end
    // of the short plane.
    EXPECT_EQ(c->m_uState, 1u);
    FFB dst(16, 4, false, kVxSampleU16, 1, 1, false, false);
    // The target is complete, so the refusal below has to come from the short source.
    ASSERT_TRUE(dst.AllocatePlanes());
    CVxDeletingList<FFB::COpRecipe> list;
    list.AddTail(FFB::COpRecipe::Create());
    EXPECT_FALSE(b->RunRecipe(&dst, &list, 1, nullptr));
}

TEST(FastFrameBufferOps, ChannelOrder) {
    auto b = Make(3, 2, kVxSampleU16);
    for (u32 i = 0; i < 12; ++i) Row<u16>(*b, 1)[i] = u16(i);
    ASSERT_TRUE(b->SetChannelOrder(6));
    EXPECT_EQ(b->m_uChannelOrder, 6u);
    // Order 6 swaps the first and third samples, turning 0, 1, 2, 3 into 2, 1, 0, 3. The eight
    // bytes compared are the first pixel of row 1.
    const u16 want[4] = {2, 1, 0, 3};
    EXPECT_EQ(0, std::memcmp(Row<u16>(*b, 1), want, 8));
    // Setting the order the buffer already has succeeds; a second swap would undo the first.
    EXPECT_TRUE(b->SetChannelOrder(6));
    EXPECT_FALSE(b->SetChannelOrder(25));  // three channels on a four-channel buffer
    auto f = Make(2, 1, kVxSampleF32);
    for (u32 i = 0; i < 4; ++i) Row<f32>(*f, 0)[i] = f32(i + 1);
    ASSERT_TRUE(f->SetChannelOrder(24));
    // Order 24 moves the fourth sample to the front and the first to the end.
    EXPECT_EQ(Row<f32>(*f, 0)[0], 4.0f);
    EXPECT_EQ(Row<f32>(*f, 0)[3], 1.0f);

    // No planes are allocated, yet order 30 is accepted below: on a planar buffer this is a change
    // of label that needs no pixels. Order 6 does not suit this layout and is refused.
    FFB planar(4, 4, true, kVxSampleU8, 6, 25, false, false);
    EXPECT_FALSE(planar.SetChannelOrder(6));
    EXPECT_TRUE(planar.SetChannelOrder(30));
    EXPECT_EQ(planar.m_uChannelOrder, 30u);
}

TEST(FastFrameBufferOps, FillChannels) {
    auto b = Make(20, 2, kVxSampleU8);
    for (u32 i = 0; i < 80; ++i) Row<u8>(*b, 1)[i] = u8(i);
    // The mask has one bit per channel, so 8 picks channel 3 and the other three must keep their
    // values.
    ASSERT_TRUE(b->FillChannels(8, 0.0f, 0.0f, 0.0f, 1.0f));
    for (u32 i = 0; i < 80; ++i) ASSERT_EQ(Row<u8>(*b, 1)[i], i % 4 == 3 ? 255 : i) << i;
    // Channel 0 of a BGRA buffer is stored at position 2.
    auto bgra = Make(4, 1, kVxSampleU16, 6);
    ASSERT_TRUE(bgra->FillChannels(1, 0.5f, 0, 0, 0));
    // Half of 65535 is 32767.5 and is stored as 32767, so the fraction is dropped, not rounded up.
    EXPECT_EQ(Row<u16>(*bgra, 0)[2], 32767);
    EXPECT_EQ(Row<u16>(*bgra, 0)[0], 0);
    auto t12 = Make(4, 1, kVxSampleU8In16);
    std::memset(t12->PlaneData(0), 0x11, t12->m_uPlaneBytes);
    ASSERT_TRUE(t12->FillChannels(1, 1.0f, 0, 0, 0));
    // With this type even a fill value of 1.0 stores 0, while the channel outside the mask keeps
    // its 0x1111.
    EXPECT_EQ(Row<u16>(*t12, 0)[0], 0);
    EXPECT_EQ(Row<u16>(*t12, 0)[1], 0x1111);
    auto half = Make(4, 1, kVxSampleF16);
    ASSERT_TRUE(half->FillChannels(15, 1.0f, 0.5f, 1e-6f, 0.0f));
    // 0x3C00 and 0x3800 are 1.0 and 0.5 as half floats. The smallest normal half is about 6.1e-5,
    // well above 1e-6.
    const u16 wantHalf[8] = {0x3C00, 0x3800, 0, 0, 0x3C00, 0x3800, 0, 0};  // 1e-6 would be a denormal: 0
    EXPECT_EQ(0, std::memcmp(Row<u16>(*half, 0), wantHalf, 16));
    // An empty mask leaves nothing to do and counts as success.
    EXPECT_TRUE(b->FillChannels(0, 1, 1, 1, 1));
    FFB described(4, 4, false, kVxSampleU8, 1, 1, false, false);
    EXPECT_FALSE(described.FillChannels(1, 1, 1, 1, 1));
}

TEST(FastFrameBufferOps, PlanarFillAndClear) {
    auto p = Make(8, 2, kVxSampleF32, 25, true, 6);
    // Make cleared the first plane alone, and the check for untouched samples needs known
    // contents.
    for (u32 k = 0; k < 3; ++k) std::memset(p->PlaneData(k), 0, p->m_uPlaneBytes);
    // Mask 2 is channel 1, which in a planar buffer is the whole of plane 1.
    ASSERT_TRUE(p->FillChannels(2, 0, 0.75f, 0, 0));
    EXPECT_EQ(Row<f32>(*p, 1, 1)[7], 0.75f);
    EXPECT_EQ(Row<f32>(*p, 1, 0)[7], 0.0f);
    ASSERT_TRUE(p->SetRecordMode(true, nullptr));
    EXPECT_TRUE(p->FillChannels(1, 1, 1, 1, 1));
    // A fill while recording reports success but adds no entry, so it will not be replayed with
    // the list.
    EXPECT_EQ(Recorded(*p), 0u);

    auto f = Make(2, 1, kVxSampleF32);
    // Junk bytes go in first, so zeros left over from Make cannot pass for the work of Clear.
    std::memset(f->PlaneData(0), 0x7F, f->m_uPlaneBytes);
    ASSERT_TRUE(f->Clear());
    // Clearing gives opaque black: the fourth channel becomes 1, not 0.
    const f32 want[4] = {0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(Row<f32>(*f, 0), want, 16));
    FFB alpha(4, 2, true, kVxSampleU8, 17, 33, false, false);
    ASSERT_TRUE(alpha.AllocatePlanes());
    ASSERT_TRUE(alpha.Clear());
    // Here plane 0 itself is set to full value, so Clear cannot be replaced by zeroing the memory.
    EXPECT_EQ(alpha.PlaneData(0)[3], 255);
}

TEST(FastFrameBufferOps, GainOffsetPowerQuantize) {
    auto f = Make(4, 2, kVxSampleF32);
    for (u32 i = 0; i < 16; ++i) Row<f32>(*f, 1)[i] = 0.75f;
    // The arguments are gain and offset pairs per channel: 0.75 * 2 - 1 = 0.5 for the first, while
    // the neutral pairs leave the others at 0.75.
    ASSERT_TRUE(f->ApplyGainOffset(2, -1, 1, 0, 1, 0, 1, 0));
    EXPECT_EQ(Row<f32>(*f, 1)[0], 0.5f);
    EXPECT_EQ(Row<f32>(*f, 1)[1], 0.75f);
    ASSERT_TRUE(f->ApplyPower(2, 1, 1, 1));
    // Sample 4 is the first channel of the second pixel, now 0.5 squared. The check allows a small
    // error instead of asking for an exact power.
    EXPECT_NEAR(Row<f32>(*f, 1)[4], 0.25f, 1e-3f);
    Row<f32>(*f, 0)[0] = 0.3f;
    Row<f32>(*f, 0)[1] = 0.4f;
    // Values snap to the nearest quarter: 0.3 * 4 = 1.2 goes to 1 and gives 0.25, 0.4 * 4 = 1.6
    // goes to 2 and gives 0.5.
    ASSERT_TRUE(f->QuantizeFloat(4));
    EXPECT_EQ(Row<f32>(*f, 0)[0], 0.25f);
    EXPECT_EQ(Row<f32>(*f, 0)[1], 0.5f);
    auto u = Make(4, 2, kVxSampleU16);
    // Integer samples are refused even for neutral arguments; these operations do not convert to
    // float by themselves.
    EXPECT_FALSE(u->ApplyGainOffset(1, 0, 1, 0, 1, 0, 1, 0));
    EXPECT_FALSE(u->ApplyPower(1, 1, 1, 1));
    EXPECT_FALSE(u->QuantizeFloat(4));
}

TEST(FastFrameBufferOps, MatrixOnIntegerDataGoesThroughFloat) {
    CVxMatrix3x4 swap;
    for (auto& r : swap.m)
        for (f64& v : r) v = 0;
    swap.m[0][2] = swap.m[1][1] = swap.m[2][0] = 1.0;  // red and blue change places
    auto b = Make(16, 3, kVxSampleU8);
    for (u32 i = 0; i < 64; ++i) Row<u8>(*b, 2)[i] = u8(i * 3);
    ASSERT_TRUE(b->ApplyMatrix(swap, false));
    EXPECT_EQ(b->m_uSampleType, u32(kVxSampleU8));
    // This pointer is valid until the next ApplyMatrix, which leaves the buffer in float; the
    // later checks therefore fetch the row again.
    const u8* r = Row<u8>(*b, 2);
    // The first pixel was 0, 3, 6, 9: red and blue trade places and the fourth sample keeps its 9.
    EXPECT_EQ(r[0], 6);
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[3], 9);
    // The second swap restores the original order, and the true flag leaves the result in float
    // instead of converting back.
    ASSERT_TRUE(b->ApplyMatrix(swap, true));
    EXPECT_EQ(b->m_uSampleType, u32(kVxSampleF32));
    EXPECT_EQ(Row<f32>(*b, 2)[0], 0.0f);
    EXPECT_EQ(Row<f32>(*b, 2)[2], f32(6) * f32(1.0 / 255.0));
    ASSERT_TRUE(b->ApplyGreyWeights(0.25, 0.5, 0.25, false));
    // The second pixel holds 12, 15 and 18, so the weighted sum is 3 + 7.5 + 4.5 = 15, divided by
    // 255.
    EXPECT_FLOAT_EQ(Row<f32>(*b, 2)[4], (0.25f * 12 + 0.5f * 15 + 0.25f * 18) / 255.0f);

    auto rec = Make(16, 3, kVxSampleU16);
    ASSERT_TRUE(rec->SetRecordMode(true, nullptr));
    ASSERT_TRUE(rec->ApplyMatrix(swap, false));
    // One call on 16-bit data takes three entries: to float, the matrix, and back, which is why
    // the type ends as it began.
    EXPECT_EQ(Recorded(*rec), 3u);
    EXPECT_EQ(rec->m_uSampleType, u32(kVxSampleU16));
    FFB twoChannels(4, 4, true, kVxSampleF32, 11, 31, false, false);
    ASSERT_TRUE(twoChannels.AllocatePlanes());
    EXPECT_FALSE(twoChannels.ApplyMatrix(swap, false));
}

// Planar buffers take the all-planes kernel, through float for 8-bit planes.
TEST(FastFrameBufferOps, MatrixOnPlanarBuffers) {
    CVxMatrix3x4 m;
    for (auto& r : m.m)
        for (f64& v : r) v = 0;
    // Planes 0 and 2 trade places, and plane 1 is halved and then raised by 0.25.
    m.m[0][2] = m.m[2][0] = 1.0;
    m.m[1][1] = 0.5;
    m.m[1][3] = 0.25;
    for (u32 type : {u32(kVxSampleF32), u32(kVxSampleU8)}) {
        SCOPED_TRACE(type);
        auto p = Make(24, 3, type, 25, true, 6);
        // This is the row length in bytes, used by the 8-bit branch, where it equals the 24
        // samples.
        const u32 n = 24 * p->m_uBytesPerSample;
        for (u32 k = 0; k < 3; ++k)
            for (u32 y = 0; y < 3; ++y) {
                u8* row = p->PlaneData(k) + u64(y) * p->m_uStride;
                if (type == kVxSampleF32)
                    for (u32 x = 0; x < 24; ++x) reinterpret_cast<f32*>(row)[x] = f32(k * 100 + x) / 1000.0f;
                else
                    for (u32 x = 0; x < n; ++x) row[x] = u8(k * 80 + x);
            }
        ASSERT_TRUE(p->ApplyMatrix(m, false));
        EXPECT_EQ(p->m_uSampleType, type);
        if (type == kVxSampleF32) {
            // At x = 5 the planes held 0.005, 0.105 and 0.205, so plane 0 now has the value from
            // plane 2.
            EXPECT_EQ(Row<f32>(*p, 2, 0)[5], 205.0f / 1000.0f);
            EXPECT_EQ(Row<f32>(*p, 2, 2)[5], 5.0f / 1000.0f);
            EXPECT_FLOAT_EQ(Row<f32>(*p, 2, 1)[5], 0.5f * 105.0f / 1000.0f + 0.25f);
        } else {
            EXPECT_EQ(Row<u8>(*p, 2, 0)[5], 165);
            EXPECT_EQ(Row<u8>(*p, 2, 2)[5], 5);
            // Code 85 gives 0.5 * 85 + 63.75 = 106.25, which rounds to 106.
            EXPECT_EQ(Row<u8>(*p, 2, 1)[5], u8(std::nearbyint((0.5f * 85.0f / 255.0f + 0.25f) * 255.0f)));
        }
    }
}

TEST(FastFrameBufferOps, LookupTable) {
    std::vector<f32> table(65536);
    for (u32 i = 0; i < 65536; ++i) table[i] = f32(i) / 65536.0f;
    auto u = Make(4, 2, kVxSampleU16);
    // The flag says that the table holds floats, and such a table is refused for 16-bit samples.
    EXPECT_FALSE(u->ApplyLookupTable(table.data(), true));
    auto f = Make(4, 2, kVxSampleF32);
    for (u32 i = 0; i < 16; ++i) Row<f32>(*f, 1)[i] = 1.0f;
    ASSERT_TRUE(f->ApplyLookupTable(table.data(), true));
    // An input of 1.0 uses the last entry, 65535, and does not run one past the end of the table.
    EXPECT_EQ(Row<f32>(*f, 1)[0], 65535.0f / 65536.0f);
    // The fourth channel does not go through the table: its 1.0 comes out as 0.
    EXPECT_EQ(Row<f32>(*f, 1)[3], 0.0f);
    EXPECT_FALSE(f->ApplyLookupTable(nullptr, false));
    ASSERT_TRUE(f->SetRecordMode(true, nullptr));
    ASSERT_TRUE(f->ApplyLookupTable(table.data(), true));
    // A single float lookup takes two entries in the list.
    EXPECT_EQ(Recorded(*f), 2u);

    std::vector<u16> codes(65536);
    for (u32 i = 0; i < 65536; ++i) codes[i] = u16(65535 - i);
    auto w = Make(4, 2, kVxSampleU16);
    Row<u16>(*w, 1)[5] = 10;
    ASSERT_TRUE(w->ApplyLookupTable(codes.data(), false));
    // Code 10 picks entry 10, which holds 65535 - 10.
    EXPECT_EQ(Row<u16>(*w, 1)[5], 65525);
    std::vector<u8> bytes(65536);
    // The table for 8-bit samples also has 65536 entries. Entries with the same high byte are
    // equal, so an index with high byte 200 gives 255 - 200 = 55.
    for (u32 i = 0; i < 65536; ++i) bytes[i] = u8(255 - (i >> 8));
    auto b = Make(4, 2, kVxSampleU8);
    Row<u8>(*b, 1)[2] = 200;
    ASSERT_TRUE(b->ApplyLookupTable(bytes.data(), false));
    EXPECT_EQ(Row<u8>(*b, 1)[2], 55);
    EXPECT_EQ(b->m_uSampleType, u32(kVxSampleU8));
}

TEST(FastFrameBufferOps, MakePlanesUniqueStopsSharing) {
    auto a = Make(8, 2, kVxSampleU8);
    std::unique_ptr<FFB> b(a->Clone(2));
    ASSERT_EQ(b->PlaneData(0), a->PlaneData(0));
    // Written after cloning, through the first buffer, so the 9 reaches the second one just
    // because the plane is shared.
    Row<u8>(*a, 1)[0] = 9;
    ASSERT_TRUE(b->MakePlanesUnique());
    EXPECT_NE(b->PlaneData(0), a->PlaneData(0));
    EXPECT_EQ(Row<u8>(*b, 1)[0], 9);
    Row<u8>(*b, 1)[0] = 4;
    // A write to the separated copy must not show up in the first buffer.
    EXPECT_EQ(Row<u8>(*a, 1)[0], 9);
    const u8* own = b->PlaneData(0);
    ASSERT_TRUE(b->MakePlanesUnique());
    // With the plane no longer shared, a second call succeeds without copying and keeps the
    // pointer.
    EXPECT_EQ(b->PlaneData(0), own);
}

}  // namespace

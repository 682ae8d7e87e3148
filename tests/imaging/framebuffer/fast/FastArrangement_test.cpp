// Reshape, planar and layout changes, whole-buffer and region copies.
#include <climits>

#include "FastTestSupport.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/threads/VxRowBands.h"

namespace {

using namespace fasttest;

// Checks reshaping, splitting into and joining of planes, layout changes and copies of the fast
// frame buffer. Most tests build a small buffer with Make, keep its bytes, run one operation and
// compare samples at positions worked out by hand; calls that must be refused have to return
// false. ConvertLayout is instead compared with a chain of single operations run on a clone, and
// the last test compares runs at several band counts. The band count is set through a static call,
// so it goes back to 0 before an assertion can leave the test.
TEST(FastReshape, KeepsThePixelSequenceAndRefusesMore) {
    Buffer b = Make(100, 10, false, kVxSampleU8, 1, 1);
    std::vector<u32> seq;
    for (u32 y = 0; y < 10; ++y)
        for (u32 x = 0; x < 100; ++x) seq.push_back(At<u32>(*b, 0, y, x));
    // Both shapes hold 1000 pixels. A new row needs 40 bytes, which the stride rounds up to 64, so
    // pixels have to move although their sequence stays.
    ASSERT_TRUE(b->Reshape(10, 100));
    EXPECT_EQ(10u, b->m_uWidth);
    EXPECT_EQ(64u, b->m_uStride);
    // Pixel (y, x) of the new shape is number 10 * y + x of the old sequence: row 37, column 4 is
    // pixel 374, which was row 3, column 74.
    for (u32 y = 0; y < 100; ++y)
        for (u32 x = 0; x < 10; ++x) ASSERT_EQ(seq[10 * y + x], At<u32>(*b, 0, y, x));
    const std::string d = Describe(*b);
    // 1100 pixels do not fit into the 1000 the buffer has. The too wide and the zero width shapes
    // must fail too, and the description compared afterwards shows that none of the three left a
    // partial change.
    EXPECT_FALSE(b->Reshape(11, 100));
    EXPECT_FALSE(b->Reshape(0xFFFFF, 1));
    EXPECT_FALSE(b->Reshape(0, 5));
    EXPECT_EQ(d, Describe(*b));
    // Same width, fewer rows: the planes stay.
    u8* plane = b->PlaneData(0);
    ASSERT_TRUE(b->Reshape(10, 90));
    EXPECT_EQ(plane, b->PlaneData(0));
}

TEST(FastSetPlanar, SplitsIntoChannelPlanesAndJoinsWithAnOpaqueFourth) {
    Buffer b = Make(5, 2, false, kVxSampleU8, 1, 1);
    const std::vector<u8> px = Snapshot(*b);
    ASSERT_TRUE(b->SetPlanar(true));
    ASSERT_EQ(4u, b->m_uPlanesUsed);
    // Sample c of pixel x sits at byte 4 * x + c of the interleaved row, so plane 2 at x = 3 must
    // hold px[14].
    for (u32 c = 0; c < 4; ++c)
        for (u32 x = 0; x < 5; ++x) EXPECT_EQ(px[4 * x + c], At<u8>(*b, c, 0, x));
    // Joining four planes is the exact inverse of the split; the 20 bytes are the 5 pixels of row
    // 0 without the stride padding.
    ASSERT_TRUE(b->SetPlanar(false));
    for (u32 i = 0; i < 20; ++i) EXPECT_EQ(px[i], At<u8>(*b, 0, 0, i));

    struct Case {
        u32 type;
        u32 opaque;  // the fourth sample's bits
    };
    // The filled-in fourth sample is 1.0 for the float types (the bit patterns of 1.0f and of half
    // 1.0) and the largest code for the integer ones, so 10-bit samples get 1023 although they
    // occupy 16 bits.
    for (const Case& c : {Case{kVxSampleU8, 255}, Case{kVxSampleF32, 0x3F800000}, Case{kVxSampleF16, 0x3C00}, Case{kVxSampleU16, 0xFFFF},
                          Case{kVxSampleU10, 1023}}) {
        Buffer p = Make(3, 2, true, c.type, 6, 30);
        ASSERT_TRUE(p->SetPlanar(false)) << c.type;
        EXPECT_EQ(1u, p->m_uLayout);
        EXPECT_EQ(6u, p->m_uChannelOrder);  // BGR taken to BGRA
        const u32 bytes = p->m_uBytesPerSample;
        for (u32 x = 0; x < 3; ++x) {
            u32 v = 0;
            // Reads the fourth sample of pixel x in row 1. With 2-byte samples and x = 1 that is
            // 14 bytes into the row. Copying into a zeroed u32 lets one comparison serve samples
            // of 1, 2 and 4 bytes on a little-endian machine.
            std::memcpy(&v, p->PlaneData(0) + p->m_uStride + (4 * x + 3) * bytes, bytes);
            EXPECT_EQ(c.opaque, v) << c.type;
        }
    }
}

TEST(FastSetLayout, DropsAlphaUsesTheMatricesAndExtractsTheTaggedChannel) {
    Buffer b = Make(6, 2, false, kVxSampleU8, 1, 6);
    const std::vector<u8> px = Snapshot(*b);
    // Going from four interleaved channels to layout 6 makes the buffer planar by itself. The
    // planes do not follow the interleaved positions: position 2 goes to plane 0 and position 0 to
    // plane 2.
    ASSERT_TRUE(b->SetLayout(6, false));
    EXPECT_TRUE(b->m_bPlanar);
    EXPECT_EQ(3u, b->m_uPlanesUsed);
    EXPECT_EQ(30u, b->m_uChannelOrder);
    for (u32 x = 0; x < 6; ++x) {
        EXPECT_EQ(px[4 * x + 2], At<u8>(*b, 0, 0, x));  // red from position 2
        EXPECT_EQ(px[4 * x + 0], At<u8>(*b, 2, 0, x));
    }

    Buffer f = Make(4, 2, false, kVxSampleF32, 1, 1);
    for (u32 i = 0; i < 16; ++i) Set<f32>(*f, 0, 0, i, f32(i));
    CVxMatrix3x4 a;
    a.m[0][0] = 2.0;
    // Matrix A is applied on the way from layout 1 to 3 and matrix B on the way back. Sample 4,
    // the first channel of pixel 1, goes from 4 to 8 and then stays 8, because B does not undo the
    // doubling.
    ASSERT_TRUE(f->SetMatrix(&a, false));
    ASSERT_TRUE(f->SetLayout(3, false));
    EXPECT_EQ(3u, f->m_uLayout);
    // 448 is 64 + 128 + 256, the three tags used with layout 3 in the table below; the 7 expected
    // after the return to layout 1 is likewise 1 + 2 + 4.
    EXPECT_EQ(448u, f->m_uChannelMask[0]);
    EXPECT_EQ(8.0f, At<f32>(*f, 0, 0, 4));
    ASSERT_TRUE(f->SetLayout(1, false));  // matrix B is the identity
    EXPECT_EQ(7u, f->m_uChannelMask[0]);
    EXPECT_EQ(8.0f, At<f32>(*f, 0, 0, 4));

    // Layout 15 takes the channel the tag names.
    struct Tag {
        // The channel is the position within the interleaved pixel where the tagged sample is
        // expected.
        u32 layout, tag, channel;
    };
    for (const Tag& t : {Tag{1, 1, 0}, Tag{1, 4, 2}, Tag{1, 2, 1}, Tag{1, 1024, 3}, Tag{2, 8, 0}, Tag{2, 32, 2}, Tag{2, 16, 1},
                         Tag{3, 128, 1}, Tag{3, 256, 2}, Tag{3, 64, 0}}) {
        Buffer g = Make(5, 2, false, kVxSampleU16, t.layout, 1);
        const std::vector<u8> gp = Snapshot(*g);
        // The tag has to be set before the change to layout 15, which reads it to choose the
        // channel to keep.
        ASSERT_TRUE(g->SetChannelTag(t.tag));
        ASSERT_TRUE(g->SetLayout(15, false)) << t.layout << " " << t.tag;
        for (u32 x = 0; x < 5; ++x) {
            u16 want;
            std::memcpy(&want, gp.data() + g->m_uStride * 1 * 0 + 2 * (4 * x + t.channel), 2);
            EXPECT_EQ(want, At<u16>(*g, 0, 0, x)) << t.layout << " " << t.tag;
        }
    }
}

// The one call equals the single operations composed, or is refused with
// the buffer as it was.
TEST(FastConvertLayout, EqualsTheCompositionOrLeavesTheBufferUnchanged) {
    struct Case {
        u32 type, layout, order;
        bool planar;
    };
    const Case targets[] = {{kVxSampleF32, 7, 25, true}, {kVxSampleU8, 6, 30, true},   {kVxSampleU16, 1, 6, false},
                            {kVxSampleF32, 1, 1, true},  {kVxSampleF16, 1, 24, false}, {kVxSampleU8, 15, 33, true},
                            {kVxSampleU8, 6, 1, true},   {kVxSampleU8, 7, 25, false},  {kVxSampleF32, 2, 1, false}};
    // The same target can widen the samples of one source and narrow those of the other, so both
    // orders of the single steps below are exercised.
    for (u32 type : {u32(kVxSampleU8), u32(kVxSampleF32)})
        for (const Case& t : targets) {
            Buffer b = Make(7, 3, false, type, 1, 1);
            Buffer composed(b->Clone(1));
            const std::string before = Describe(*b);
            const std::vector<u8> pixels = Snapshot(*b);
            const bool ok = b->ConvertLayout(t.type, t.layout, t.order, t.planar);
            SCOPED_TRACE(before + " -> t" + std::to_string(t.type) + " l" + std::to_string(t.layout) + " o" + std::to_string(t.order) +
                         " p" + std::to_string(t.planar));
            // A refusal is an accepted outcome here, provided that neither the description nor the
            // pixels changed.
            if (!ok) {
                EXPECT_EQ(before, Describe(*b));
                EXPECT_EQ(pixels, Snapshot(*b));
                continue;
            }
            EXPECT_EQ(t.type, b->m_uSampleType);
            EXPECT_EQ(t.layout, b->m_uLayout);
            EXPECT_EQ(t.order, b->m_uChannelOrder);
            EXPECT_EQ(t.planar, bool(b->m_bPlanar));
            // The single steps in the documented order.
            CVxFastFrameBuffer& c = *composed;
            // Must be taken before the first step, since the steps change the sample size of c.
            // Equal sizes count as shrinking: 8-bit to 8-bit is true, 8-bit to float is false.
            const bool shrink = CVxFastFrameBuffer::BytesPerSample(t.type) <= c.m_uBytesPerSample;
            // When the samples do not grow, layout 6 and layouts above 10 get the type conversion
            // first. Other layouts change first, and the flag passed to SetLayout is true only for
            // a float target reached from samples at least as large.
            if (shrink && (t.layout > 10 || t.layout == 6)) {
                ASSERT_TRUE(c.ConvertSampleType(t.type));
                ASSERT_TRUE(c.SetLayout(t.layout, false));
            } else {
                ASSERT_TRUE(c.SetLayout(t.layout, shrink && t.type == kVxSampleF32));
                if (shrink) {
                    ASSERT_TRUE(c.ConvertSampleType(t.type));
                }
            }
            // For a planar target the split comes before the reordering; for an interleaved one
            // the channels are reordered before they are joined.
            if (t.planar) {
                ASSERT_TRUE(c.SetPlanar(true));
                ASSERT_TRUE(c.SetChannelOrder(t.order));
            } else {
                ASSERT_TRUE(c.SetChannelOrder(t.order));
                ASSERT_TRUE(c.SetPlanar(false));
            }
            // Growing samples are converted last, so the layout and order steps before it still
            // work on the narrow type.
            if (!shrink) {
                ASSERT_TRUE(c.ConvertSampleType(t.type));
            }
            EXPECT_EQ(Describe(c), Describe(*b));
            EXPECT_EQ(Pixels(c), Pixels(*b));
        }
    Buffer b = Make(4, 2, false, kVxSampleU8, 1, 1);
    EXPECT_FALSE(b->ConvertLayout(kVxSampleU8, 6, 25, false));  // three channels need planes
    EXPECT_FALSE(b->ConvertLayout(kVxSampleU8, 1, 25, false));  // order of another channel count
}

TEST(FastCopyTo, SameFormatSharesAndAcceptedDirectionOnlyToggles) {
    Buffer b = Make(8, 4, false, kVxSampleU8, 1, 1);
    CVxFastFrameBuffer d(8, 4, false, kVxSampleU8, 1, 1, false, false);
    // Equal plane addresses prove sharing: the destination only had a description and now refers
    // to the planes of b.
    ASSERT_TRUE(b->CopyTo(&d, false, false));
    EXPECT_EQ(b->PlaneData(0), d.PlaneData(0));
    CVxFastFrameBuffer up(8, 4, false, kVxSampleU8, 1, 1, true, false);
    // With the direction accepted, the destination stays flagged bottom-up yet refers to the same
    // stored rows, so no row is copied.
    ASSERT_TRUE(b->CopyTo(&up, false, true));
    EXPECT_EQ(b->PlaneData(0), up.PlaneData(0));
    EXPECT_TRUE(up.m_bBottomUp);
    // Without acceptDirection the rows move.
    CVxFastFrameBuffer moved(8, 4, false, kVxSampleU8, 1, 1, true, false);
    ASSERT_TRUE(b->CopyTo(&moved, false, false));
    EXPECT_NE(b->PlaneData(0), moved.PlaneData(0));
    // In 4 rows, row 0 of the source has to end up in stored row 3. Only the row bytes are
    // compared, as padding is not part of the image.
    EXPECT_EQ(0, std::memcmp(b->PlaneData(0), moved.PlaneData(0) + 3 * moved.m_uStride, b->m_uRowBytes));
    CVxFastFrameBuffer unique(8, 4, false, kVxSampleU8, 1, 1, false, false);
    // The second argument asks for planes of its own, even though the formats match and sharing
    // would be possible.
    ASSERT_TRUE(b->CopyTo(&unique, true, false));
    EXPECT_NE(b->PlaneData(0), unique.PlaneData(0));
    CVxFastFrameBuffer other(9, 4, false, kVxSampleU8, 1, 1, false, false);
    EXPECT_FALSE(b->CopyTo(&other, false, false));
}

TEST(FastCopyRegion, OverlapRowsAndReorder) {
    Buffer b = Make(16, 8, false, kVxSampleU8, 1, 1);
    // A null destination means this buffer. The source covers columns and rows 0 to 3, the target
    // 2 to 5, so they share pixels.
    EXPECT_FALSE(b->CopyRegion(CVxRect(0, 0, 4, 4), nullptr, 2, 2));  // overlaps itself
    EXPECT_FALSE(b->CopyRegion(CVxRect(0, 0, 17, 4), nullptr, 8, 0));
    // The width of this rectangle does not fit into an int, so the bounds have to be rejected
    // without relying on right minus left.
    EXPECT_FALSE(b->CopyRegion(CVxRect(INT_MIN, 0, INT_MAX, 4), nullptr, 8, 0));
    EXPECT_FALSE(b->CopyRegion(CVxRect(3, 3, 3, 5), nullptr, 8, 0));  // empty
    const std::vector<u8> px = Snapshot(*b);
    // Inverted rectangle, normalised, into the same buffer.
    ASSERT_TRUE(b->CopyRegion(CVxRect(4, 3, 0, 0), nullptr, 8, 4));
    // The rectangle becomes columns 0 to 3 and rows 0 to 2. Its 16-byte rows land at byte 32,
    // which is pixel 8, of rows 4 to 6.
    for (u32 y = 0; y < 3; ++y) EXPECT_EQ(0, std::memcmp(b->PlaneData(0) + (4 + y) * b->m_uStride + 32, px.data() + y * b->m_uStride, 16));

    // An empty destination takes this buffer's description; a bottom-up one
    // writes its rows reversed.
    CVxFastFrameBuffer d;
    // The destination is made just large enough for offset plus rectangle: 3 + 4 = 7 wide and 1 +
    // 3 = 4 high.
    ASSERT_TRUE(b->CopyRegion(CVxRect(1, 2, 5, 5), &d, 3, 1));
    EXPECT_EQ(7u, d.m_uWidth);
    EXPECT_EQ(4u, d.m_uHeight);
    EXPECT_EQ(0, std::memcmp(d.PlaneData(0) + d.m_uStride + 12, px.data() + 2 * b->m_uStride + 4, 16));
    CVxFastFrameBuffer up(4, 3, false, kVxSampleU8, 1, 6, true, false);
    ASSERT_TRUE(b->CopyRegion(CVxRect(0, 0, 4, 3), &up, 0, 0));
    for (u32 r = 0; r < 3; ++r)
        for (u32 x = 0; x < 4; ++x) {
            // Row r of the source lands in stored row 2 - r, red and blue swapped.
            EXPECT_EQ(px[r * b->m_uStride + 4 * x + 0], At<u8>(up, 0, 2 - r, 4 * x + 2));
            EXPECT_EQ(px[r * b->m_uStride + 4 * x + 3], At<u8>(up, 0, 2 - r, 4 * x + 3));
        }
    // A bottom-up source counts its rows from the bottom: rectangle rows 1..2
    // of a 6-row buffer are stored rows 3..4, and they land reversed in a
    // top-down destination.
    Buffer bu = Make(4, 6, false, kVxSampleU8, 1, 1);
    // Sets only the flag, so the stored rows stay put while their meaning as image rows reverses.
    bu->m_bBottomUp = 1;
    CVxFastFrameBuffer td(4, 2, false, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(bu->CopyRegion(CVxRect(0, 1, 4, 3), &td, 0, 0));
    EXPECT_EQ(0, std::memcmp(td.PlaneData(0), bu->PlaneData(0) + 4 * bu->m_uStride, 16));
    EXPECT_EQ(0, std::memcmp(td.PlaneData(0) + td.m_uStride, bu->PlaneData(0) + 3 * bu->m_uStride, 16));
    CVxFastFrameBuffer wrong(4, 3, false, kVxSampleU16, 1, 1, false, false);
    // A different channel order was converted above, but a different sample type is refused.
    EXPECT_FALSE(b->CopyRegion(CVxRect(0, 0, 4, 3), &wrong, 0, 0));
}

}  // namespace

// Mirrors, splits into planes, interleaves and channel extraction give the
// same bytes at every band count (odd heights leave a middle row unswapped).
TEST(FastArrangementThreaded, EveryBandCountGivesTheSameBytes) {
    struct SCase {
        const char* name;
        u32 type, layout, order;
        bool planar;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        bool (*run)(CVxFastFrameBuffer&);
    } cases[] = {
        {"mirror both", kVxSampleU8, 1, 1, false, [](CVxFastFrameBuffer& b) { return b.Mirror(2, 2); }},
        {"mirror planar", kVxSampleF32, 6, 25, true, [](CVxFastFrameBuffer& b) { return b.Mirror(3, 2); }},
        {"split four", kVxSampleU16, 1, 6, false, [](CVxFastFrameBuffer& b) { return b.SetPlanar(true); }},
        {"interleave", kVxSampleU8, 6, 25, true, [](CVxFastFrameBuffer& b) { return b.SetPlanar(false); }},
        {"split three", kVxSampleU8, 1, 6, false, [](CVxFastFrameBuffer& b) { return b.SetLayout(6, false); }},
        {"extract", kVxSampleU16, 1, 1, false, [](CVxFastFrameBuffer& b) { return b.SetChannelTag(4) && b.SetLayout(15, false); }},
    };
    for (const SCase& c : cases) {
        std::vector<u8> reference;
        // One band runs first and supplies the reference for the other counts.
        for (u32 bands : {1u, 2u, 7u, 0u}) {
            // The operations change the buffer in place, so every run starts from a newly made
            // one. In 301 rows, row 150 is the middle one that a vertical mirror leaves where it
            // is.
            Buffer b = Make(83, 301, c.planar, c.type, c.layout, c.order);
            CVxRowBands::SetBandCount(bands);
            const bool ok = c.run(*b);
            CVxRowBands::SetBandCount(0);
            ASSERT_TRUE(ok) << c.name;
            if (reference.empty())
                reference = Pixels(*b);
            else
                EXPECT_EQ(Pixels(*b), reference) << c.name << ", bands " << bands;
        }
    }
}

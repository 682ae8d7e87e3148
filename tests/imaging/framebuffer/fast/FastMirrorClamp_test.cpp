// Mirror, clamp, invert, statistics and mosaic operations.
#include <cmath>
#include <limits>

#include "FastTestSupport.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/threads/VxRowBands.h"

namespace {

using namespace fasttest;

// Checks mirroring, clamping, inverting, minimum and maximum, and the mosaic of the fast frame
// buffer. Small cases are compared with values worked out by hand; the others must agree with a
// second path, such as a recorded recipe, a run limited to SSE2 or a run with another band count.
// AllowedFeatures limits the processor features for as long as the object lives, so its scope
// decides which calls take the slower path. The band count is set through a static call and goes
// back to 0 after the operation. The last test covers buffers whose description has moved ahead of
// their pixels while recording.
TEST(FastMirror, VerticalMoveSwapsRowsAndModeOneOnlyToggles) {
    Buffer b = Make(5, 3, false, kVxSampleU8, 1, 1);
    std::vector<u8> r0(b->PlaneData(0), b->PlaneData(0) + b->m_uStride), r1(r0), r2(r0);
    std::memcpy(r1.data(), b->PlaneData(0) + b->m_uStride, b->m_uStride);
    std::memcpy(r2.data(), b->PlaneData(0) + 2 * b->m_uStride, b->m_uStride);
    ASSERT_TRUE(b->Mirror(2, 0));
    EXPECT_EQ(0, std::memcmp(b->PlaneData(0), r2.data(), b->m_uStride));
    EXPECT_EQ(0, std::memcmp(b->PlaneData(0) + b->m_uStride, r1.data(), b->m_uStride));
    EXPECT_EQ(0, std::memcmp(b->PlaneData(0) + 2 * b->m_uStride, r0.data(), b->m_uStride));
    EXPECT_FALSE(b->m_bBottomUp);
    const std::vector<u8> before = Snapshot(*b);
    ASSERT_TRUE(b->Mirror(1, 0));
    EXPECT_TRUE(b->m_bBottomUp);
    EXPECT_EQ(before, Snapshot(*b));
    ASSERT_TRUE(b->Mirror(0, 1));
    EXPECT_TRUE(b->m_bMirrored);
    EXPECT_EQ(before, Snapshot(*b));
}

// Horizontal moves reverse the pixels of the row, not of its stride.
TEST(FastMirror, HorizontalMoveKeepsPaddingOut) {
    struct Case {
        u32 type, layout, order;
        bool planar;
        u32 width;
    };
    // The cases cover pixels of 4, 1, 16, 8 and 2 bytes. The widths are odd, so the middle pixel
    // has to stay in place, and several are wider than one short run of pixels.
    for (const Case& c : {Case{kVxSampleU8, 1, 1, false, 5}, Case{kVxSampleU8, 6, 25, true, 67}, Case{kVxSampleF32, 1, 1, false, 3},
                          Case{kVxSampleU16, 1, 1, false, 9}, Case{kVxSampleF16, 15, 33, true, 33}}) {
        Buffer b = Make(c.width, 2, c.planar, c.type, c.layout, c.order);
        Buffer orig(b->Clone(1));
        ASSERT_TRUE(b->Mirror(0, 2)) << Describe(*b);
        const u32 px = b->m_uBytesPerPixel;
        // Compares whole pixels, so the samples inside a pixel must keep their order. At width 5,
        // pixel 0 has to come from pixel 4 at the end of the image row, not from the end of the
        // stride.
        for (u32 p = 0; p < b->m_uPlanesUsed; ++p)
            for (u32 y = 0; y < 2; ++y)
                for (u32 x = 0; x < c.width; ++x)
                    ASSERT_EQ(0, std::memcmp(b->PlaneData(p) + u64(y) * b->m_uStride + x * px,
                                             orig->PlaneData(p) + u64(y) * b->m_uStride + (c.width - 1 - x) * px, px))
                        << Describe(*b) << " x " << x;
        // Moving the pixels already gives the mirrored image; a set flag would mirror it a second
        // time.
        EXPECT_FALSE(b->m_bMirrored);
    }
}

TEST(FastMirror, Refusals) {
    CVxFastFrameBuffer empty;
    EXPECT_FALSE(empty.Mirror(1, 0));
    // Nothing is asked for, so this succeeds even without a description.
    EXPECT_TRUE(empty.Mirror(0, 0));
    CVxFastFrameBuffer described(4, 4, false, kVxSampleU8, 1, 1, false, false);
    // This buffer has a size and format but no planes, so there are no rows to move, while
    // toggling its flags remains possible.
    EXPECT_FALSE(described.Mirror(2, 0));
    EXPECT_TRUE(described.Mirror(1, 1));  // flags only
    Buffer b = Make(4, 4, false, kVxSampleU8, 1, 1);
    EXPECT_FALSE(b->Mirror(4, 0));
}

TEST(FastClamp, IntegerFullRangeDoesNothingAndBoundsGoToTheChannelPosition) {
    Buffer b = Make(7, 3, false, kVxSampleU8, 1, 6);  // BGRA: red at position 2
    const std::vector<u8> before = Snapshot(*b);
    // The arguments are low and high pairs for red, green, blue and alpha. For 8-bit samples 0 to
    // 1 is the whole code range, so no byte may change.
    ASSERT_TRUE(b->ClampChannels(0, 1, 0, 1, 0, 1, 0, 1));
    EXPECT_EQ(before, Snapshot(*b));
    ASSERT_TRUE(b->ClampChannels(0.5f, 0.5f, 0, 1, 0, 1, 0, 1));
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 7; ++x) {
            // 0.5 * 255 = 127.5 is cut to 127. With both bounds equal, every red sample becomes
            // that code, at position 2 because of the channel order.
            EXPECT_EQ(127, At<u8>(*b, 0, y, 4 * x + 2));
            EXPECT_EQ(before[y * b->m_uStride + 4 * x], At<u8>(*b, 0, y, 4 * x));
        }
}

TEST(FastClamp, FloatNaNTakesTheLowBoundAndHalfWithoutF16CGoesThroughFloat) {
    Buffer f = Make(3, 2, false, kVxSampleF32, 1, 1);
    Set<f32>(*f, 0, 0, 0, std::numeric_limits<f32>::quiet_NaN());
    Set<f32>(*f, 0, 0, 1, 5.0f);
    // Float samples are not held to 0 to 1: green may go up to its own bound, so 5.0 becomes 2.0
    // and not 1.0.
    ASSERT_TRUE(f->ClampChannels(0.25f, 0.75f, -1, 2, 0, 1, 0, 1));
    EXPECT_EQ(0.25f, At<f32>(*f, 0, 0, 0));
    EXPECT_EQ(2.0f, At<f32>(*f, 0, 0, 1));

    Buffer h = Make(9, 3, false, kVxSampleF16, 1, 1);
    // Fills the 9 pixels of row 1 with values from -0.5 to 1.25 in steps of 0.05, so samples fall
    // below, inside and above the bounds.
    for (u32 i = 0; i < 36; ++i) Set<u16>(*h, 0, 1, i, FloatToHalf(f32(i) / 20.0f - 0.5f));
    // Has to be cloned before the first clamp, so that both paths start from the same samples.
    Buffer h2(h->Clone(1));
    ASSERT_TRUE(h->ClampChannels(0.1f, 0.9f, 0, 1, 0.2f, 0.3f, 0, 1));
    {
        AllowedFeatures sse2("SSE SSE2");
        ASSERT_TRUE(h2->ClampChannels(0.1f, 0.9f, 0, 1, 0.2f, 0.3f, 0, 1));
    }
    for (u32 i = 0; i < 36; ++i) EXPECT_EQ(At<u16>(*h, 0, 1, i), At<u16>(*h2, 0, 1, i)) << i;
    // Sample 0 held -0.5 and takes the low bound. 0.1 has no exact half value, so the expected
    // number goes through the same rounding.
    EXPECT_EQ(HalfToFloat(At<u16>(*h, 0, 1, 0)), HalfToFloat(FloatToHalf(0.1f)));
}

// Type 12 has no largest code: clamping or inverting by it would destroy
// or skip the data.
// A recorded clamp, run by the recipe runner, gives the immediate pixels.
TEST(FastClamp, RecordedClampMatchesImmediate) {
    Buffer b = Make(13, 5, false, kVxSampleU10, 1, 10);
    Buffer now(b->Clone(1)), rec(b->Clone(2));
    // The last pair has its low bound above its high one, so the immediate and the recorded path
    // must also agree on which bound wins.
    ASSERT_TRUE(now->ClampChannels(0.1f, 0.6f, 0.2f, 0.3f, 0.0f, 1.0f, 0.5f, 0.4f));
    ASSERT_TRUE(rec->SetRecordMode(true, nullptr));
    ASSERT_TRUE(rec->ClampChannels(0.1f, 0.6f, 0.2f, 0.3f, 0.0f, 1.0f, 0.5f, 0.4f));
    // The call in record mode adds one step to the recipe; that step is then run on b, which still
    // has the original pixels.
    ASSERT_EQ(1u, rec->m_pRecorded->GetCount());
    Buffer out(b->Clone(0));
    // The recipe writes into existing planes, so the destination needs its own before the run.
    ASSERT_TRUE(out->AllocatePlanes());
    ASSERT_TRUE(b->RunRecipe(out.get(), rec->m_pRecorded, 4, nullptr));
    EXPECT_EQ(Pixels(*now), Pixels(*out));
}

TEST(FastClamp, TypeTwelveIsRefusedUnchanged) {
    Buffer b = Make(5, 2, false, kVxSampleU8In16, 1, 1);
    const std::vector<u8> before = Snapshot(*b);
    EXPECT_FALSE(b->ClampChannels(0.1f, 0.9f, 0, 1, 0, 1, 0, 1));
    // The copying form reports the refusal with a null pointer, where the in-place form returns
    // false.
    EXPECT_EQ(nullptr, b->Clamp(0.1f, 0.9f, 0, 1, 0, 1, 0, 1));
    EXPECT_FALSE(b->InvertChannels(1));
    EXPECT_EQ(before, Snapshot(*b));
}

TEST(FastClamp, ClampSharesWhenNothingChangesElseCopies) {
    Buffer b = Make(6, 2, false, kVxSampleU8, 1, 1);
    // Bounds of 0 to 1 or wider cannot change an 8-bit sample, so the result is a new buffer
    // object that refers to the same plane.
    Buffer same(b->Clamp(0, 1, 0, 1, 0, 1, -1, 2));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(b->PlaneData(0), same->PlaneData(0));
    Buffer c(b->Clamp(0.1f, 0.9f, 0.1f, 0.9f, 0.1f, 0.9f, 0.1f, 0.9f));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(b->PlaneData(0), c->PlaneData(0));
    for (u32 i = 0; i < 24; ++i) {
        const u8 v = At<u8>(*b, 0, 1, i);
        // The bounds are 0.1 * 255 = 25.5 cut to 25 and 0.9 * 255 = 229.5 cut to 229, so 10
        // becomes 25 and 240 becomes 229.
        EXPECT_EQ(v < 25 ? 25 : v > 229 ? 229 : v, At<u8>(*c, 0, 1, i));
    }
    // Half float without F16C: through float into the new buffer.
    Buffer h = Make(4, 2, false, kVxSampleF16, 1, 1);
    // Multiples of 1/8 up to 1.875 are exact in half float, as are the bounds 0.25 and 0.5, so the
    // results can be compared without a tolerance.
    for (u32 i = 0; i < 16; ++i) Set<u16>(*h, 0, 0, i, FloatToHalf(f32(i) / 8.0f));
    // Declared outside the block so that the result outlives the limit on the processor features.
    Buffer hc;
    {
        AllowedFeatures sse2("SSE SSE2");
        hc.reset(h->Clamp(0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f));
    }
    ASSERT_NE(hc, nullptr);
    for (u32 i = 0; i < 16; ++i) {
        const f32 v = f32(i) / 8.0f;
        EXPECT_EQ(v < 0.25f ? 0.25f : v > 0.5f ? 0.5f : v, HalfToFloat(At<u16>(*hc, 0, 0, i)));
    }
}

TEST(FastInvert, SelectedChannelsOnly) {
    Buffer b = Make(5, 2, false, kVxSampleU8, 1, 6);  // red at position 2
    const std::vector<u8> before = Snapshot(*b);
    // The argument is a bit mask of channels, not of positions: bit 1 is red, which this order
    // stores at position 2.
    ASSERT_TRUE(b->InvertChannels(1));
    for (u32 i = 0; i < 20; ++i) EXPECT_EQ(i % 4 == 2 ? 255 - before[i] : before[i], At<u8>(*b, 0, 0, i));
    Buffer t10 = Make(3, 1, false, kVxSampleU10, 1, 1);
    Set<u16>(*t10, 0, 0, 1, 1000);
    ASSERT_TRUE(t10->InvertChannels(2));
    // 10-bit samples are inverted within their code range: 1023 - 1000 = 23, not 65535 - 1000.
    EXPECT_EQ(23, At<u16>(*t10, 0, 0, 1));
    // Planar: the planes of the selected channels.
    Buffer p = Make(4, 2, true, kVxSampleU8, 6, 25);
    const std::vector<u8> pb = Snapshot(*p);
    ASSERT_TRUE(p->InvertChannels(2));
    // The snapshot holds the planes one after another, so plane p starts at p * m_uPlaneBytes.
    // Mask 2 selects green, and planes 0 and 2 must stay byte for byte.
    EXPECT_EQ(0, std::memcmp(p->PlaneData(0), pb.data(), p->m_uPlaneBytes));
    EXPECT_EQ(255 - pb[p->m_uPlaneBytes], p->PlaneData(1)[0]);
    EXPECT_EQ(0, std::memcmp(p->PlaneData(2), pb.data() + 2 * p->m_uPlaneBytes, p->m_uPlaneBytes));
    // Half float through float.
    Buffer h = Make(2, 1, false, kVxSampleF16, 1, 1);
    Set<u16>(*h, 0, 0, 0, FloatToHalf(0.25f));
    Set<u16>(*h, 0, 0, 1, FloatToHalf(-0.5f));
    ASSERT_TRUE(h->InvertChannels(1));
    // Inverting a float sample means 1 - v, here 1 - 0.25. The unselected neighbour has to come
    // back from the detour through float unchanged.
    EXPECT_EQ(0.75f, HalfToFloat(At<u16>(*h, 0, 0, 0)));
    EXPECT_EQ(-0.5f, HalfToFloat(At<u16>(*h, 0, 0, 1)));
}

// Minimum and maximum of every band layout equal the immediate result.
TEST(FastMinMax, IgnoresPaddingAndNaNAndRecordedMatchesImmediate) {
    for (u32 type : {u32(kVxSampleF32), u32(kVxSampleF16)}) {
        Buffer b = Make(3, 40, false, type, 1, 6);  // width 3 in an 8-pixel stride
        // Computed per type, since a pixel takes 16 bytes in float and 8 in half float and the
        // stride therefore holds different numbers of them.
        const u32 stridePx = b->m_uStride / b->m_uBytesPerPixel;
        for (u32 y = 0; y < 40; ++y)
            for (u32 x = 0; x < stridePx; ++x)
                for (u32 k = 0; k < 4; ++k) {
                    // Padding holds values far outside the pixels' range.
                    f32 v = x >= 3 ? (k & 1 ? 1000.0f : -1000.0f) : f32(y) * 0.125f + f32(x) - f32(k);
                    // One red sample is NaN; it must be passed over instead of spreading into the
                    // minimum or maximum of red.
                    if (x == 1 && y == 7 && k == 2) v = std::numeric_limits<f32>::quiet_NaN();
                    if (type == kVxSampleF32)
                        Set<f32>(*b, 0, y, 4 * x + k, v);
                    else
                        Set<u16>(*b, 0, y, 4 * x + k, FloatToHalf(v));
                }
        f32 m[6];
        ASSERT_TRUE(b->GetMinMax(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], false));
        // Order 6: red at position 2, blue at 0.
        EXPECT_EQ(-2.0f, m[0]);
        // Sample k holds y / 8 + x - k, so red (k = 2) is largest at row 39, column 2 with 4.875.
        // These multiples of 1/8 are exact in half float too, so both types share the expected
        // values.
        EXPECT_EQ(39 * 0.125f + 2 - 2, m[1]);
        EXPECT_EQ(-1.0f, m[2]);
        EXPECT_EQ(39 * 0.125f + 2 - 1, m[3]);
        EXPECT_EQ(0.0f, m[4]);
        EXPECT_EQ(39 * 0.125f + 2, m[5]);
        if (type == kVxSampleF16) {
            // Without F16C the half rows go through float rows first.
            AllowedFeatures sse2("SSE SSE2");
            f32 s[6];
            ASSERT_TRUE(b->GetMinMax(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], false));
            for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], s[i]) << i;
        }
        for (u32 bands : {1u, 3u, 32u}) {
            Buffer rec(b->Clone(2));
            ASSERT_TRUE(rec->SetRecordMode(true, nullptr));
            f32 r[6];
            // While recording, the call only has to succeed; r is not read, because the values
            // come from the accumulator buffer that the recipe run fills.
            ASSERT_TRUE(rec->GetMinMax(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], false));
            CVxFastFrameBuffer acc;
            Buffer dst(b->Clone(1));
            ASSERT_TRUE(b->RunRecipe(dst.get(), rec->m_pRecorded, bands, &acc));
            // The minima start at the largest finite float and the maxima at its negative, so that
            // samples found in the accumulator rows can replace them.
            f32 got[6] = {3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f};
            // The accumulator rows hold partial results, and all of them have to be folded into
            // the same six values to get the result of the whole image.
            for (u32 row = 0; row < acc.m_uHeight; ++row)
                CVxFastFrameBuffer::FoldMinMax(reinterpret_cast<const f32*>(acc.PlaneData(0) + u64(row) * acc.m_uStride), 3, stridePx, 6,
                                               got);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], got[i]) << "bands " << bands << " value " << i;
        }
    }
}

// NaN, both zeros and both infinities on rows around every band edge: the
// per-band blocks must combine to the bits of one band, whichever zero
// comes first in each accumulator slot.
TEST(FastMinMax, ThreadedGivesTheBitsOfOneBand) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    for (u32 type : {u32(kVxSampleF32), u32(kVxSampleF16)})
        for (bool viaFloat : {false, true}) {
            // Only half float has a detour through float rows, so this pairing would repeat the
            // plain float run.
            if (viaFloat && type == kVxSampleF32) continue;
            Buffer b = Make(13, 70, false, type, 1, 1);
            for (u32 y = 0; y < 70; ++y)
                for (u32 x = 0; x < 13; ++x) {
                    // Band starts for 2 to 4 bands of 70 rows (16 at least).
                    const bool edge = y % 8 == 0 || y % 8 == 7 || y == 17 || y == 23 || y == 46 || y == 52;
                    // Blue starts as NaN everywhere. The lines below replace chosen samples, and
                    // their order matters because later ones overwrite earlier ones.
                    f32 v[4] = {f32(1 + (x + y) % 5), f32(x) - f32(y) * 0.5f, nan, 2};
                    // +0 first in a tail slot, -0 later in a body slot: a
                    // band-by-band fold would keep the +0, one pass the -0.
                    if (y == 0 && x == 12) v[0] = 0.0f;
                    if (y >= 53 && x == 2) v[0] = -0.0f;
                    // One blue sample in each edge row becomes a zero whose sign depends on the
                    // row: row 7 gets -0 at column 8, row 8 gets +0 at column 11.
                    if (edge && x == (y * 3) % 13) v[2] = (y / 4) % 2 ? -0.0f : 0.0f;
                    if (edge && x == 0) v[0] = v[1] = nan;
                    if (y == 69 && x == 12) v[1] = -inf;
                    if (y == 32 && x == 5) v[1] = inf;
                    // NaN also compares unequal to 0, so from row 20 on the NaNs become 1 to 3,
                    // while zeros of both signs survive. This is where the blue maximum of 3 comes
                    // from.
                    if (y >= 20 && v[2] != 0) v[2] = f32(1 + x % 3);
                    for (u32 k = 0; k < 4; ++k)
                        if (type == kVxSampleF32)
                            Set<f32>(*b, 0, y, 4 * x + k, v[k]);
                        else
                            Set<u16>(*b, 0, y, 4 * x + k, FloatToHalf(v[k]));
                }
            std::unique_ptr<AllowedFeatures> sse2(viaFloat ? new AllowedFeatures("SSE SSE2") : nullptr);
            u32 reference[6] = {};
            // One band must stay first in this list, as it fills the reference that the other
            // counts are compared with.
            for (u32 bands : {1u, 2u, 3u, 5u, 32u, 0u}) {
                f32 m[6];
                CVxRowBands::SetBandCount(bands);
                const bool ok = b->GetMinMax(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], false);
                // Put back before the assertion, which would otherwise leave the test with the
                // band count still changed.
                CVxRowBands::SetBandCount(0);
                ASSERT_TRUE(ok);
                u32 bits[6];
                // Compares bit patterns because +0 and -0 are equal as floats, and the sign of a
                // zero is just what a different band split could change.
                std::memcpy(bits, m, sizeof bits);
                if (bands == 1) {
                    std::memcpy(reference, bits, sizeof bits);
                    EXPECT_EQ(0.0f, m[0]);
                    EXPECT_EQ(-inf, m[2]);
                    EXPECT_EQ(inf, m[3]);
                    EXPECT_EQ(0.0f, m[4]);
                    EXPECT_EQ(3.0f, m[5]);
                }
                for (int i = 0; i < 6; ++i) EXPECT_EQ(reference[i], bits[i]) << "type " << type << " bands " << bands << " value " << i;
            }
        }
}

// The clamp kernel in bands, and half float through float rows (no F16C).
TEST(FastClamp, ThreadedGivesTheBytesOfOneBand) {
    const struct {
        u32 type;
        bool withoutF16C;
    } cases[] = {{kVxSampleF32, false}, {kVxSampleF16, false}, {kVxSampleF16, true}};
    for (const auto& [type, withoutF16C] : cases) {
        // Lives for all band counts of the case, so the reference and the runs compared with it
        // take the same path.
        std::unique_ptr<AllowedFeatures> sse2(withoutF16C ? new AllowedFeatures("SSE SSE2") : nullptr);
        std::vector<u8> reference;
        for (u32 bands : {1u, 3u, 32u, 0u}) {
            Buffer b = Make(37, 90, false, type, 1, 1);
            // Rows 0, 11 and so on up to 88 carry a NaN, so that NaN handling is also compared
            // between different band splits.
            for (u32 y = 0; y < 90; y += 11) Set<f32>(*b, 0, y, 1, std::numeric_limits<f32>::quiet_NaN());
            CVxRowBands::SetBandCount(bands);
            Buffer c(b->Clamp(0.1f, 0.9f, -1, 2, 0, 1, 0.25f, 0.5f));
            CVxRowBands::SetBandCount(0);
            ASSERT_TRUE(c);
            if (reference.empty())
                reference = Pixels(*c);
            else
                EXPECT_EQ(reference, Pixels(*c)) << "type " << type << " bands " << bands;
        }
    }
}

TEST(FastMinMax, FirstRowOnlySkipsNonFiniteSamples) {
    Buffer b = Make(4, 2, false, kVxSampleF32, 1, 1);
    const f32 inf = std::numeric_limits<f32>::infinity();
    // Red has only one usable sample, 0.5, which is therefore both minimum and maximum. In green
    // the largest finite float is passed over like an infinity, which leaves 0.25 to 1.
    const f32 row[16] = {inf, 0.5f, 2, 0, -inf, 0.25f, -3, 0, std::numeric_limits<f32>::quiet_NaN(), 1, 4, 0, 0.5f, 3.4028235e38f, 1, 0};
    std::memcpy(b->PlaneData(0), row, sizeof row);
    f32 m[6];
    ASSERT_TRUE(b->GetMinMax(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], true));
    EXPECT_EQ(0.5f, m[0]);
    EXPECT_EQ(0.5f, m[1]);
    EXPECT_EQ(0.25f, m[2]);
    EXPECT_EQ(1.0f, m[3]);
    EXPECT_EQ(-3.0f, m[4]);
    EXPECT_EQ(4.0f, m[5]);
    Buffer u8b = Make(4, 2, false, kVxSampleU8, 1, 1);
    // Minimum and maximum are refused for 8-bit samples.
    EXPECT_FALSE(u8b->GetMinMax(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], false));
}

TEST(FastBayerMosaic, PatternsPickThePlaneOfEachSite) {
    Buffer b = Make(4, 3, true, kVxSampleU8, 6, 25);
    // The value names its origin: 100 * plane + 10 * row + column. The largest is 223, so it fits
    // into a byte.
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 4; ++x)
            for (u32 p = 0; p < 3; ++p) Set<u8>(*b, p, y, x, u8(100 * p + 10 * y + x));
    ASSERT_TRUE(b->BayerMosaic(3, false, false));  // RGGB
    EXPECT_EQ(15u, b->m_uLayout);
    EXPECT_EQ(1u, b->m_uPlanesUsed);
    EXPECT_EQ(3u, b->m_uMosaicPattern);
    // Even rows alternate planes 0 and 1, odd rows planes 1 and 2. The 211 in row 1, column 1 is
    // the plane 2 sample of that same site, so samples are picked and not averaged.
    const u32 want[3][4] = {{0, 101, 2, 103}, {110, 211, 112, 213}, {20, 121, 22, 123}};  // odd last row: even pair
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 4; ++x) EXPECT_EQ(want[y][x], At<u8>(*b, 0, y, x)) << y << "," << x;
    // A mosaic keeps its pattern; another one is refused.
    EXPECT_TRUE(b->BayerMosaic(3, false, false));
    EXPECT_FALSE(b->BayerMosaic(1, false, false));
    Buffer f = Make(4, 2, true, kVxSampleF32, 6, 25);
    EXPECT_TRUE(f->BayerMosaic(1, true, false));
    Buffer i = Make(4, 2, false, kVxSampleU8, 1, 1);
    // The source here is interleaved, not three separate planes, and is refused.
    EXPECT_FALSE(i->BayerMosaic(3, false, true));
}

}  // namespace

namespace {

using namespace fasttest;

// After a recorded change to float the recording buffer has no pixels of
// its new geometry: operations that move pixels at once refuse, recorded
// ones still record.
TEST(FastRecordMode, PixelMovesRefuseAGeometryTheirPlanesDoNotHold) {
    Buffer b = Make(8, 3, false, kVxSampleU8, 1, 1);
    ASSERT_TRUE(b->SetRecordMode(true, nullptr));
    // Only the description changes to float. A row of 8 pixels now claims 128 bytes of samples,
    // while the planes still hold 32 bytes of 8-bit ones, so moving pixels by the new geometry
    // would run past the data.
    ASSERT_TRUE(b->ConvertSampleType(kVxSampleF32));
    EXPECT_FALSE(b->Mirror(2, 2));
    EXPECT_TRUE(b->Mirror(1, 0));  // flags only
    CVxFastFrameBuffer d;
    EXPECT_FALSE(b->CopyRegion(CVxRect(0, 0, 4, 2), &d, 0, 0));
    f32 m[6];
    // The first-row form reads pixels at once and so has to refuse; the form over the whole image
    // can be recorded and still succeeds.
    EXPECT_FALSE(b->GetMinMax(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], true));
    EXPECT_TRUE(b->GetMinMax(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], false));  // recorded
    EXPECT_FALSE(b->ConvertLayout(kVxSampleF32, 6, 25, true));
    EXPECT_FALSE(b->SetPlanar(true));
}

}  // namespace

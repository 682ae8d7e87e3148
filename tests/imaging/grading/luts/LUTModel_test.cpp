// The LUT model: allocation limits, lookup, resampling, the content hash,
// the shared cache and the sub-table XML element.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "LUTTestSupport.h"
#include "imaging/foundation/crypto/detail/VxCheckSum.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/storage/VxXMLFile.h"

using Tintora::CVx3DLUT;

namespace {

// Sets each entry to its own position, so a lookup returns its input. In a table of size 3, entry
// (1, 0, 2) becomes (0.5, 0, 1). The size must be at least 2, or the division is by zero.
void FillIdentity(CVx3DLUT& t) {
    const u32 n = t.GetSize();
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                f32* e = t.GetEntry(r, g, b);
                e[0] = f32(r) / f32(n - 1);
                e[1] = f32(g) / f32(n - 1);
                e[2] = f32(b) / f32(n - 1);
                e[3] = 1.0f;
            }
}

// A cube with a smooth, non-separable content.
void FillWarped(CVx3DLUT& t) {
    // Needs a size of at least 2. Every output depends on two or more inputs or on a curve, so
    // swapped axes or a wrong weight change the result, which an identity table could partly hide.
    const u32 n = t.GetSize();
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                const f32 x = f32(r) / (n - 1), y = f32(g) / (n - 1), z = f32(b) / (n - 1);
                f32* e = t.GetEntry(r, g, b);
                e[0] = x * x + 0.1f * y;
                e[1] = std::sqrt(y) * (1 - 0.2f * z);
                e[2] = 0.5f * z + 0.5f * x * y;
                e[3] = 1.0f;
            }
}

// Turns the shared cache on for one test, then switches it off and empties it, so the next test
// starts clean. Declare it before any table: locals die in reverse order, so the tables then give
// up their shares before the flush.
struct SCacheLimit {
    explicit SCacheLimit(u64 bytes) { CVx3DLUT::SetSharedCacheLimit(bytes); }
    ~SCacheLimit() {
        CVx3DLUT::SetSharedCacheLimit(0);
        CVx3DLUT::FlushSharedCache();
    }
};

TEST(LUTModel, AllocationLimits) {
    // A cube may have up to 256 points per axis and a 1D table up to 65536 entries. One point is
    // too few for either kind, since a lookup needs two to interpolate between.
    struct {
        u32 n;
        bool cube, ok;
    } cases[] = {{257, true, false},    {256, true, true}, {257, false, true}, {65536, false, true},
                 {65537, false, false}, {1, false, false}, {1, true, false},   {0, false, false}};
    for (auto& c : cases) {
        CVx3DLUT t;
        EXPECT_EQ(t.Allocate(c.n, c.cube), c.ok) << c.n << " " << c.cube;
        // A refused size leaves the table empty.
        EXPECT_EQ(t.IsEmpty(), !c.ok);
    }
}

TEST(LUTModel, LookupClampsAndMapsChannelsSeparately) {
    CVx3DLUT t;
    ASSERT_TRUE(t.Allocate(3, false));
    // Written by channel here but stored by entry, four floats each, hence the swapped indices in
    // the loop below.
    const f32 curve[3][3] = {{0.0f, 0.5f, 1.0f}, {1.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.25f}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) t.GetData()[4 * i + c] = curve[c][i];
    struct {
        f32 in, out[3];
    } cases[] = {{0.0f, {0.0f, 1.0f, 0.0f}},      {0.25f, {0.25f, 0.75f, 0.0f}}, {0.75f, {0.75f, 0.25f, 0.125f}},
                 {1.0f, {1.0f, 0.0f, 0.25f}},     {7.0f, {1.0f, 0.0f, 0.25f}},   {-3.0f, {0.0f, 1.0f, 0.0f}},
                 {INFINITY, {1.0f, 0.0f, 0.25f}}, {-INFINITY, {0, 1, 0}},        {NAN, {0.0f, 1.0f, 0.0f}}};
    // In a table of three entries, 0.75 lies at 0.75 * 2 = 1.5, halfway between the last two: red
    // 0.75, green 0.25, blue 0.125. Inputs past either end take the end entry, and NaN takes the
    // first one.
    for (auto& c : cases) {
        f32 p[3] = {c.in, c.in, c.in};
        t.Lookup(p);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(p[k], c.out[k]) << c.in << " channel " << k;
    }
}

TEST(LUTModel, CubeApplyMatchesLookupToTheBit) {
    CVx3DLUT t;
    ASSERT_TRUE(t.Allocate(17, true));
    FillWarped(t);
    std::vector<f32> px;
    // Paired with each other these give 13 * 13 pixels. 1 / 16 falls exactly on a lattice point of
    // a 17-point axis, and the neighbours of 1 test the upper clamp from both sides.
    const f32 edges[] = {0.0f, 1.0f, -0.0f, 0.5f, 1e-30f, 0.99999994f, 1.0000001f, -1.0f, 2.0f, NAN, INFINITY, -INFINITY, 1.0f / 16};
    for (f32 a : edges)
        for (f32 b : edges) px.insert(px.end(), {a, b, 0.3f, 0.7f});
    // A fixed seed gives the same pixels on every run, so a failing index can be looked up again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> u(-0.1f, 1.1f);
    for (int i = 0; i < 4000; ++i) px.insert(px.end(), {u(rng), u(rng), u(rng), 1.0f});
    // Apply works in place, so the input is kept aside for Lookup.
    std::vector<f32> out = px;
    t.Apply(out.data(), px.size() / 4);
    for (size_t k = 0; k < px.size() / 4; ++k) {
        f32 p[3] = {px[4 * k], px[4 * k + 1], px[4 * k + 2]};
        t.Lookup(p);
        // The comparison is by bytes because NaN never equals itself and -0 equals 0. Twelve bytes
        // are the three colour floats; alpha must come through unchanged.
        ASSERT_EQ(std::memcmp(p, &out[4 * k], 12), 0) << k;
        ASSERT_EQ(std::memcmp(&px[4 * k + 3], &out[4 * k + 3], 4), 0);
    }
}

// A frame of odd values through Apply, pixel by pixel against Lookup: NaN,
// infinities, signed zeros, denormals, values outside the domain, every
// lattice point of each axis and its float neighbours, over per-channel
// domains (one reversed, one nearly empty) and an odd pixel count.
TEST(LUTModel, CubeApplyOfOddFramesMatchesLookupToTheBit) {
    CVx3DLUT t;
    ASSERT_TRUE(t.Allocate(33, true));
    FillWarped(t);
    // Red runs backwards from 1.5 to -0.5, and blue spans only 0.00001, where rounding in the
    // scaling step shows most.
    const f32 lo[4] = {1.5f, -0.25f, 0.2f, 0.0f}, hi[4] = {-0.5f, 1.25f, 0.20001f, 1.0f};
    t.SetDomain(lo, hi);
    std::vector<f32> odd = {NAN, -NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1e-45f, -1e-45f, 3e38f, -3e38f, 1e30f};
    for (int c = 0; c < 3; ++c)
        for (u32 k = 0; k < 33; ++k) {
            // Lattice point k of 33 lies at k / 32 of the domain; red at k = 16 is 1.5 - 2 * 0.5 =
            // 0.5. Its two float neighbours show whether both code paths choose the same cell.
            const f32 x = lo[c] + (hi[c] - lo[c]) * f32(k) / 32.0f;
            odd.insert(odd.end(), {x, std::nextafter(x, -INFINITY), std::nextafter(x, INFINITY)});
        }
    // Besides the ends themselves, this adds points a full domain width beyond each end; for green
    // the upper one is 2 * 1.25 + 0.25 = 2.75.
    for (int c = 0; c < 3; ++c)
        odd.insert(odd.end(), {lo[c], hi[c], 2 * hi[c] - lo[c], 2 * lo[c] - hi[c], std::nextafter(hi[c], -INFINITY)});
    std::mt19937 rng(3);
    std::uniform_int_distribution<size_t> pick(0, odd.size() - 1);
    std::vector<f32> px;
    // Alpha is drawn from the same odd values, so even a NaN there must be carried over bit for
    // bit.
    for (int i = 0; i < 20001; ++i) px.insert(px.end(), {odd[pick(rng)], odd[pick(rng)], odd[pick(rng)], odd[pick(rng)]});
    std::vector<f32> out = px;
    t.Apply(out.data(), px.size() / 4);
    for (size_t k = 0; k < px.size() / 4; ++k) {
        f32 p[3] = {px[4 * k], px[4 * k + 1], px[4 * k + 2]};
        t.Lookup(p);
        ASSERT_EQ(std::memcmp(p, &out[4 * k], 12), 0)
            << "pixel " << k << " (" << px[4 * k] << ", " << px[4 * k + 1] << ", " << px[4 * k + 2] << ")";
        ASSERT_EQ(std::memcmp(&px[4 * k + 3], &out[4 * k + 3], 4), 0) << k;
    }
}

TEST(LUTModel, ResizingKeepsContent) {
    // Each result is the smallest whole multiple of the old size that reaches 128: 17 * 8 = 136,
    // 100 * 2 = 200 and 2 * 64 = 128. A table that already has 128 entries stays as it is.
    for (auto [n, expected] : {std::pair<u32, u32>{17, 136}, {100, 200}, {128, 128}, {2, 128}}) {
        CVx3DLUT t;
        ASSERT_TRUE(t.Allocate(n, false));
        for (u32 i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c) t.GetData()[4 * i + c] = f32(i) / f32(n - 1);
        t.SetDomain(0.0f, 2.0f);
        ASSERT_TRUE(t.EnsureMinimum1DSize());
        EXPECT_EQ(t.GetSize(), expected);
        EXPECT_EQ(t.GetDomainMax()[0], 2.0f);
        // The table is a ramp over the domain 0 to 2, so 1 maps to 0.5 and 2 maps to 1. Had the
        // resize lost the domain, both would clamp to 1.
        f32 p[3] = {1.0f, 2.0f, 0.5f};
        t.Lookup(p);
        EXPECT_NEAR(p[0], 0.5f, 1e-6f);
        EXPECT_NEAR(p[1], 1.0f, 1e-6f);
    }
    CVx3DLUT cube;
    ASSERT_TRUE(cube.Allocate(17, true));
    // Linear content is reproduced exactly by interpolation, so whatever differs after the
    // resample is rounding. Half of the new points on each axis fall between two old ones.
    FillIdentity(cube);
    ASSERT_TRUE(cube.Resample(33));
    ASSERT_EQ(cube.GetSize(), 33u);
    cube.SetDomain(0.0f, 1.0f);
    f32 worst = 0;
    for (u32 b = 0; b < 33; ++b)
        for (u32 g = 0; g < 33; ++g)
            for (u32 r = 0; r < 33; ++r) {
                const f32* e = cube.GetEntry(r, g, b);
                worst = std::max({worst, std::fabs(e[0] - r / 32.0f), std::fabs(e[1] - g / 32.0f), std::fabs(e[2] - b / 32.0f)});
            }
    EXPECT_LT(worst, 1e-6f);
    // Resample keeps to the size limits of Allocate.
    EXPECT_FALSE(cube.Resample(1));
    EXPECT_FALSE(cube.Resample(257));
}

TEST(LUTModel, Extract1DGivesPerAxisCurves) {
    CVx3DLUT cube;
    ASSERT_TRUE(cube.Allocate(9, true));
    FillWarped(cube);
    // The caller owns the returned table.
    std::unique_ptr<CVx3DLUT> one(cube.Extract1D(64));
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->Is3D());
    EXPECT_EQ(one->GetSize(), 64u);
    f32 p[3] = {1.0f, 0.0f, 0.0f};
    // Red is sampled along its own axis with the other two inputs at 0, so the last red entry must
    // equal the cube at (1, 0, 0).
    cube.Lookup(p);
    EXPECT_FLOAT_EQ(one->GetData()[4 * 63], p[0]);
    // A table that is already 1D has no axes to take apart and gives null.
    EXPECT_EQ(one->Extract1D(10), nullptr);
}

TEST(LUTModel, ContentHashIsTheDocumentedDigest) {
    CVx3DLUT t;
    ASSERT_TRUE(t.Allocate(5, true));
    FillWarped(t);
    CVx3DLUT sub;
    ASSERT_TRUE(sub.Allocate(4, false));
    for (int i = 0; i < 16; ++i) sub.GetData()[i] = f32(i) / 16;
    t.SetSubTable(std::make_shared<CVx3DLUT>(sub));

    // The order is part of the digest: entries, domain minimum, domain maximum, then the entries
    // of the sub-table. Each domain end is four floats, and the sub-table's 4 entries of 16 bytes
    // make 64.
    CVxMD5CheckSum md5;
    md5.Add(t.GetData(), t.GetByteSize());
    md5.Add(t.GetDomainMin(), 16);
    md5.Add(t.GetDomainMax(), 16);
    md5.Add(t.GetSubTable()->GetData(), 64);
    u8 expected[16];
    md5.GetDigest(expected);
    ASSERT_NE(t.GetContentHash(), nullptr);
    EXPECT_EQ(std::memcmp(t.GetContentHash(), expected, 16), 0);
    // The 16 digest bytes are written as 32 characters.
    EXPECT_EQ(t.GetContentHashText().GetLength(), 32u);

    const CVxString before = t.GetContentHashText();
    // The domain is part of the digest, so changing it must change the hash although no entry was
    // touched.
    t.SetDomain(0.0f, 2.0f);
    EXPECT_NE(t.GetContentHashText(), before);
    CVx3DLUT empty;
    EXPECT_EQ(empty.GetContentHash(), nullptr);
}

TEST(LUTCache, LimitZeroRegistersNothing) {
    CVx3DLUT t;
    ASSERT_TRUE(t.Allocate(4, true));
    FillIdentity(t);
    // No SCacheLimit is set here. The test relies on a limit of zero, which is also what that
    // guard leaves behind.
    CVx3DLUT::RegisterShared(t, t.GetContentHashText());
    EXPECT_TRUE(t.GetCacheKey().IsEmpty());
    EXPECT_EQ(CVx3DLUT::GetSharedCacheStats().entries, 0u);
}

TEST(LUTCache, CopiesShareOneEntryAndIdenticalTablesKeepTheirOwn) {
    SCacheLimit limit(1 << 20);
    auto first = std::make_unique<CVx3DLUT>();
    ASSERT_TRUE(first->Allocate(4, true));
    FillIdentity(*first);
    const CVxString key = first->GetContentHashText();
    CVx3DLUT::RegisterShared(*first, key);
    ASSERT_EQ(first->GetCacheKey(), key);
    auto copy = std::make_unique<CVx3DLUT>(*first);
    // Copying a registered table shares its storage instead of duplicating it, and the copy counts
    // as a second user.
    EXPECT_EQ(copy->GetData(), first->GetData());
    EXPECT_EQ(CVx3DLUT::GetSharedCount(key), 2u);
    const auto stats = CVx3DLUT::GetSharedCacheStats();
    // 4 * 4 * 4 = 64 entries of 16 bytes. The storage is counted once however many tables use it.
    EXPECT_EQ(stats.inUseBytes, 64u * 16);
    EXPECT_EQ(stats.totalBytes, 64u * 16);

    CVx3DLUT twin;
    ASSERT_TRUE(twin.Allocate(4, true));
    FillIdentity(twin);
    // The key is already taken by equal content from another table. The twin is neither registered
    // nor switched over to the shared storage, so its empty key tells it apart.
    CVx3DLUT::RegisterShared(twin, twin.GetContentHashText());
    EXPECT_TRUE(twin.GetCacheKey().IsEmpty());
    EXPECT_NE(twin.GetData(), first->GetData());

    // Acquire, then release everything: the entry stays until purged.
    CVx3DLUT third;
    EXPECT_TRUE(CVx3DLUT::AcquireShared(third, key));
    EXPECT_TRUE(CVx3DLUT::AcquireShared(third, key));  // the same entry again: no double count
    EXPECT_EQ(CVx3DLUT::GetSharedCount(key), 3u);
    // Once the three users are gone the count is 0 and no bytes are in use, yet the entry can
    // still be acquired until the flush.
    third.ReleaseData();
    copy.reset();
    first.reset();
    EXPECT_EQ(CVx3DLUT::GetSharedCount(key), 0u);
    EXPECT_EQ(CVx3DLUT::GetSharedCacheStats().entries, 1u);
    EXPECT_EQ(CVx3DLUT::GetSharedCacheStats().inUseBytes, 0u);
    CVx3DLUT::FlushSharedCache();
    EXPECT_EQ(CVx3DLUT::GetSharedCacheStats().entries, 0u);
    EXPECT_FALSE(CVx3DLUT::AcquireShared(third, key));
}

TEST(LUTCache, LeastRecentlyUsedGoesFirst) {
    // Room for exactly three tables of 64 entries at 16 bytes each.
    SCacheLimit limit(3 * 64 * 16);
    CVxString keys[3];
    for (int i = 0; i < 3; ++i) {
        CVx3DLUT t;
        ASSERT_TRUE(t.Allocate(4, true));
        FillIdentity(t);
        // Changes one value so that the tables get different hashes; equal ones would share a key
        // and only the first would register.
        t.GetData()[0] = f32(i);
        keys[i] = t.GetContentHashText();
        // The table dies at the end of each round, so its entry has no user left and may be
        // dropped later.
        CVx3DLUT::RegisterShared(t, keys[i]);
    }
    EXPECT_EQ(CVx3DLUT::GetSharedCacheStats().entries, 3u);
    {
        CVx3DLUT touch;
        ASSERT_TRUE(CVx3DLUT::AcquireShared(touch, keys[0]));  // 0 is now the most recent
    }
    // The oldest use is now that of key 1, then 2, then 0. With room for two tables, lowering the
    // limit drops key 1 at once.
    CVx3DLUT::SetSharedCacheLimit(2 * 64 * 16);
    CVx3DLUT probe;
    EXPECT_FALSE(CVx3DLUT::AcquireShared(probe, keys[1]));
    EXPECT_TRUE(CVx3DLUT::AcquireShared(probe, keys[0]));
    EXPECT_TRUE(CVx3DLUT::AcquireShared(probe, keys[2]));
}

TEST(LUTCache, ResamplingASharingTableGivesUpItsShareOnce) {
    SCacheLimit limit(1 << 24);
    CVx3DLUT t;
    ASSERT_TRUE(t.Allocate(5, true));
    FillIdentity(t);
    const CVxString key = t.GetContentHashText();
    CVx3DLUT::RegisterShared(t, key);
    CVx3DLUT other(t);
    ASSERT_EQ(CVx3DLUT::GetSharedCount(key), 2u);
    // Resampling needs storage of its own, so the table leaves the shared entry and loses its key
    // while the copy goes on using the old data.
    ASSERT_TRUE(t.Resample(9));
    EXPECT_TRUE(t.GetCacheKey().IsEmpty());
    EXPECT_EQ(CVx3DLUT::GetSharedCount(key), 1u);
    EXPECT_NE(t.GetData(), other.GetData());
    // The share was already given up by the resample; a second decrement here would take away the
    // one that belongs to the copy.
    t.ReleaseData();
    EXPECT_EQ(CVx3DLUT::GetSharedCount(key), 1u);
    // The last corner of the old 5-point cube is still 1, so the resample did not write into
    // shared storage.
    const f32 p0 = other.GetEntry(4, 4, 4)[0];
    EXPECT_EQ(p0, 1.0f);
}

// Returns a table the caller owns, or null if the element is refused. The reader must stand on the
// opening tag before ReadSubLUTXML takes over. EXPECT is used because gtest's ASSERT macros work
// only in functions that return void.
CVx3DLUT* ReadElement(const CVxString& text) {
    CVxXMLFile reader;
    EXPECT_TRUE(reader.OpenText(text.GetText(), text.GetLength()));
    bool isEnd = false;
    reader.NextTag(isEnd);
    return CVx3DLUT::ReadSubLUTXML(reader);
}

TEST(LUTSubTableXML, RoundTripsWithItsShaper) {
    CVx3DLUT t;
    ASSERT_TRUE(t.Allocate(3, true));
    FillWarped(t);
    auto sub = std::make_shared<CVx3DLUT>();
    ASSERT_TRUE(sub->Allocate(128, false));
    // 128 entries of four floats make 512 values. The pattern 0, 1/3, 2/3, 1 includes fractions
    // that a short decimal form would not keep.
    for (int i = 0; i < 512; ++i) sub->GetData()[i] = f32(i % 4) / 3;
    t.SetSubTable(sub);
    // The "&" must be escaped in the XML and restored on reading.
    t.SetFilename("looks/a&b.cube");
    const f32 lo[4] = {0.5f, 0, 0, 1}, hi[4] = {1, 2, 4, 1};
    t.SetDomain(lo, hi);
    // WriteSubLUTXML writes only the children, so the enclosing element is added by hand.
    CVxString text("<sublut>\n");
    t.WriteSubLUTXML(text, 2);
    text.Append("</sublut>\n");
    std::unique_ptr<CVx3DLUT> back(ReadElement(text));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Is3D());
    EXPECT_EQ(back->GetFilename(), "looks/a&b.cube");
    EXPECT_EQ(back->GetDomainMin()[0], 0.5f);
    EXPECT_EQ(back->GetDomainMax()[2], 4.0f);
    // Equal bytes, not near values: writing and reading must lose nothing.
    EXPECT_EQ(std::memcmp(back->GetData(), t.GetData(), size_t(t.GetByteSize())), 0);
    ASSERT_TRUE(back->GetSubTable());
    EXPECT_EQ(back->GetSubTable()->GetSize(), 128u);
}

TEST(LUTSubTableXML, RefusesMalformedElements) {
    const char* texts[] = {
        "<sublut></sublut>",
        "<sublut><size>\"1\"</size><is3d>\"0\"</is3d><data>\"00000000000000000000000000000000\"</data></sublut>",
        "<sublut><size>\"2\"</size><is3d>\"0\"</is3d><data>\"00\"</data></sublut>",
        "<sublut><size>\"x\"</size></sublut>",
        "<sublut><size>\"2\"</size><min>\"0,0\"</min></sublut>",
        "<sublut><size>\"257\"</size><is3d>\"1\"</is3d></sublut>",
    };
    // In turn: no size, a size below the minimum, too little data for two entries, a size that is
    // not a number, a domain end with only two values, and a cube over the limit.
    for (const char* text : texts) EXPECT_EQ(ReadElement(text), nullptr) << text;
}

TEST(LUTSubTableXML, AdoptsACachedEntryOnlyWhenItMatches) {
    SCacheLimit limit(1 << 20);
    CVx3DLUT t;
    ASSERT_TRUE(t.Allocate(2, true));
    FillIdentity(t);
    const CVxString key = t.GetContentHashText();
    CVx3DLUT::RegisterShared(t, key);

    // A hash first, further children after it: all of them are read.
    CVxString body;
    // The written children are reused in both elements below, so the first one differs from the
    // registered table in nothing but being text.
    t.WriteSubLUTXML(body, 0);
    std::unique_ptr<CVx3DLUT> same(ReadElement("<sublut><hash>\"" + key + "\"</hash>" + body + "</sublut>"));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->GetCacheKey(), key);
    // The same pointer shows that the reader dropped its own copy of the data and joined the
    // cached entry.
    EXPECT_EQ(same->GetData(), t.GetData());

    // The same hash over other content keeps the element's own data.
    CVx3DLUT other;
    ASSERT_TRUE(other.Allocate(2, true));
    FillIdentity(other);
    // One changed value makes the claimed hash wrong for this content. The reader must compare
    // what it read and not rely on the hash in the text.
    other.GetData()[0] = 0.25f;
    CVxString otherBody;
    other.WriteSubLUTXML(otherBody, 0);
    std::unique_ptr<CVx3DLUT> own(ReadElement("<sublut><hash>\"" + key + "\"</hash>" + otherBody + "</sublut>"));
    ASSERT_TRUE(own);
    EXPECT_NE(own->GetData(), t.GetData());
    EXPECT_EQ(own->GetData()[0], 0.25f);

    // The same hash with another size or kind is not adopted either.
    std::unique_ptr<CVx3DLUT> wrong(ReadElement("<sublut><hash>\"" + key + "\"</hash><size>\"3\"</size></sublut>"));
    // Size 3 does not fit the cached 2-point cube, and the element has no data of its own to fall
    // back on.
    EXPECT_EQ(wrong, nullptr);
}

TEST(LUTBinary, WriteVTX3ThenParseIsByteExact) {
    CVx3DLUT t;
    ASSERT_TRUE(t.Allocate(5, true));
    FillWarped(t);
    const f32 lo[4] = {-0.5f, 0, 0, 1}, hi[4] = {1.5f, 1, 2, 1};
    t.SetDomain(lo, hi);
    // The buffer must have the full size first, since WriteVTX3 gets only a pointer.
    std::vector<u8> image(t.GetVTX3Size());
    t.WriteVTX3(image.data());
    CVx3DLUT back;
    ASSERT_TRUE(back.Parse(image.data(), image.size(), false, 0, false));
    std::vector<u8> again(back.GetVTX3Size());
    back.WriteVTX3(again.data());
    // Comparing whole images also covers the domain, whose ends differ per channel here; the
    // floats are then compared on their own.
    EXPECT_EQ(image, again);
    EXPECT_EQ(std::memcmp(back.GetData(), t.GetData(), size_t(t.GetByteSize())), 0);
}

}  // namespace

namespace {

// Copies and releases of one shared table from several threads keep the
// share count and the in-use bytes exact.
TEST(LUTCacheThreaded, ConcurrentSharesBalance) {
    SCacheLimit limit(1 << 20);
    CVx3DLUT t;
    ASSERT_TRUE(t.Allocate(4, true));
    FillIdentity(t);
    const CVxString key = t.GetContentHashText();
    CVx3DLUT::RegisterShared(t, key);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&t, &key] {
            // Each round takes two shares, one by copying and one by key, and gives both back at
            // the end of the scope. Both must point to the same storage.
            for (int k = 0; k < 500; ++k) {
                CVx3DLUT copy(t);
                CVx3DLUT acquired;
                if (!CVx3DLUT::AcquireShared(acquired, key) || copy.GetData() != acquired.GetData()) std::abort();
            }
        });
    // The counts are read only after every thread has finished. Just t is left then, so one share
    // and 64 entries of 16 bytes remain.
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(CVx3DLUT::GetSharedCount(key), 1u);
    EXPECT_EQ(CVx3DLUT::GetSharedCacheStats().inUseBytes, 64u * 16);
}

// Apply against LookupChain pixel by pixel for every chain Apply has a
// kernel for (a 1D table, a shaper before a cube, an empty shaper) and one
// it has not (two 1D tables): odd values, the domain's ends, random values.
TEST(LUTModel, ChainApplyMatchesLookupChainToTheBit) {
    auto curve = [](u32 n, f32 lo, f32 hi) {
        auto t = std::make_shared<CVx3DLUT>();
        EXPECT_TRUE(t->Allocate(n, false));
        for (u32 i = 0; i < n; ++i) {
            const f32 x = f32(i) / f32(n - 1);
            f32* e = t->GetData() + 4 * i;
            e[0] = std::sqrt(x);
            e[1] = x * x;
            e[2] = 1.0f - x;
            // Not a neutral alpha: if Apply took the fourth float from the table, the alpha check
            // would fail.
            e[3] = 0.5f;
        }
        t->SetDomain(lo, hi);
        return t;
    };
    auto cube = [](u32 n) {
        auto t = std::make_shared<CVx3DLUT>();
        EXPECT_TRUE(t->Allocate(n, true));
        FillWarped(*t);
        return t;
    };
    // A null sub means a single table. An empty one is still attached, so Apply has to pass over a
    // shaper without entries.
    struct {
        const char* name;
        std::shared_ptr<CVx3DLUT> table, sub;
    } chains[] = {
        {"1D 4096", curve(4096, 0.0f, 1.0f), nullptr},
        {"1D 2 over [-1, 3]", curve(2, -1.0f, 3.0f), nullptr},
        {"shaper 1024 + cube 33", cube(33), curve(1024, -0.25f, 4.0f)},
        {"empty shaper + cube 17", cube(17), std::make_shared<CVx3DLUT>()},
        {"1D + 1D", curve(17, 0.0f, 1.0f), curve(5, 0.0f, 2.0f)},
    };
    const f32 odd[] = {NAN, -NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1e-45f, -1e-45f, 3e38f, -3e38f, 1.0f, 0.5f, 4.0f, -0.25f, 0.99999994f};
    std::mt19937 rng(9);
    std::uniform_int_distribution<size_t> pick(0, std::size(odd) - 1);
    // Reaches a little past both ends of the widest domain, -0.25 to 4, so random pixels clamp as
    // well.
    std::uniform_real_distribution<f32> u(-0.5f, 4.5f);
    std::vector<f32> px;
    // The first half mixes odd values in the other channels with an ordinary green, so one bad
    // channel cannot hide behind another; the second half is plain random data.
    for (int i = 0; i < 3001; ++i) px.insert(px.end(), {odd[pick(rng)], u(rng), odd[pick(rng)], odd[pick(rng)]});
    for (int i = 0; i < 3001; ++i) px.insert(px.end(), {u(rng), u(rng), u(rng), u(rng)});
    for (auto& c : chains) {
        if (c.sub) c.table->SetSubTable(c.sub);
        std::vector<f32> out = px;
        c.table->Apply(out.data(), px.size() / 4);
        for (size_t k = 0; k < px.size() / 4; ++k) {
            f32 p[3] = {px[4 * k], px[4 * k + 1], px[4 * k + 2]};
            // LookupChain handles one pixel at a time and serves as the reference for the kernels
            // behind Apply.
            c.table->LookupChain(p);
            ASSERT_EQ(std::memcmp(p, &out[4 * k], 12), 0)
                << c.name << ", pixel " << k << " (" << px[4 * k] << ", " << px[4 * k + 1] << ", " << px[4 * k + 2] << ")";
            ASSERT_EQ(std::memcmp(&px[4 * k + 3], &out[4 * k + 3], 4), 0) << c.name << ", pixel " << k;
        }
    }
}

}  // namespace

namespace {

// Apply in 1, 2, 7 and all bands gives the same bytes, for a cube, a 1D
// table and a cube behind a shaper, on a frame with a short last row and
// NaN, infinities and values outside the domain.
TEST(LUTApplyThreaded, EveryBandCountGivesTheSameBytes) {
    // The band count is global to the process. Reading it on construction and setting it back in
    // the destructor keeps later tests unaffected, even when an assertion leaves early.
    struct SRestore {
        u32 bands = CVxRowBands::GetBandCount();
        ~SRestore() { CVxRowBands::SetBandCount(bands); }
    } restore;
    CVx3DLUT cube;
    ASSERT_TRUE(cube.Allocate(17, true));
    FillWarped(cube);
    cube.SetDomain(-0.25f, 1.5f);
    CVx3DLUT curve;
    ASSERT_TRUE(curve.Allocate(256, false));
    for (u32 i = 0; i < 256; ++i) {
        f32* e = curve.GetEntry(i);
        const f32 x = f32(i) / 255;
        e[0] = x * x, e[1] = std::sqrt(x), e[2] = 1 - x, e[3] = 1;
    }
    // The copy is made before the sub-table is attached, so cube itself stays without a shaper and
    // both can be tested.
    CVx3DLUT shaped(cube);
    shaped.SetSubTable(std::make_shared<CVx3DLUT>(curve));
    const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 edges[] = {nan, inf, -inf, -0.0f, 0.0f, 1.0f, 1.5f, -0.25f, 2.0f, 1e-40f, std::nextafter(1.0f, 2.0f)};
    // 180 banding rows of 1024 pixels, the last one short.
    std::vector<f32> source(size_t(180 * 1024 - 333) * 4);
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> value(-0.5f, 1.75f);
    for (size_t i = 0; i < source.size(); ++i) source[i] = i % 97 < 11 ? edges[i % 97] : value(random);
    // Eleven of every 97 floats are edge values. As 97 is odd, the pattern shifts against the four
    // channels and brings each edge value to every one of them in turn.
    const struct {
        const char* what;
        const CVx3DLUT* table;
    } tables[] = {{"cube", &cube}, {"1D table", &curve}, {"cube behind a shaper", &shaped}};
    for (const auto& t : tables) {
        // A single band gives the reference bytes for the other counts.
        CVxRowBands::SetBandCount(1);
        std::vector<f32> reference = source;
        t.table->Apply(reference.data(), reference.size() / 4);
        for (u32 bands : {2u, 7u, 0u}) {
            CVxRowBands::SetBandCount(bands);
            // Each run starts from the untouched source, since Apply overwrites its input.
            std::vector<f32> out = source;
            t.table->Apply(out.data(), out.size() / 4);
            EXPECT_EQ(std::memcmp(out.data(), reference.data(), out.size() * 4), 0) << t.what << ", " << bands << " bands";
        }
        // Banding does not change what a pixel maps to.
        for (size_t k = 0; k < source.size(); k += 4 * 331) {
            // Equal bytes alone would also hold for a result that is wrong in every band count, so
            // every 331st pixel of the reference is checked against the single-pixel lookup.
            f32 p[3] = {source[k], source[k + 1], source[k + 2]};
            t.table->LookupChain(p);
            EXPECT_EQ(std::memcmp(p, &reference[k], 12), 0) << t.what << " pixel " << k / 4;
            EXPECT_EQ(std::memcmp(&source[k + 3], &reference[k + 3], 4), 0) << t.what << " alpha";
        }
    }
}

}  // namespace

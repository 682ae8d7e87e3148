/*
 * Builds small archives byte by byte with SArchive, writes them to the temporary directory and
 * reads them back through CVxResourceFile. The checks run from well-formed fonts, images and data,
 * through name lookup and fallbacks, to files and entries that must be refused. The archives are
 * local objects except in one test, which swaps the process-wide one and puts the stock file back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TextTestSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "platform/moxcore/MoxAssert.h"

using namespace vxtext;

namespace {

// The bytes count up from first and wrap past 255, so a value tells its own position: in Data(20,
// 7) index 4 holds 11.
std::vector<uint8_t> Data(size_t n, uint8_t first) {
    std::vector<uint8_t> d(n);
    for (size_t i = 0; i < n; ++i) d[i] = uint8_t(first + i);
    return d;
}

}  // namespace

TEST(ResourceFile, FontsImagesAndDataRoundTrip) {
    // 4-byte image 2 x 2 as stored (bottom row first, B G R A), 3-byte image
    // of width 5 in rows of 16 bytes.
    std::vector<uint8_t> four = {1, 2, 3, 40, 5, 6, 7, 80, 9, 10, 11, 120, 13, 14, 15, 160};
    // Five pixels of three bytes take 15 bytes, padded to 16, so two rows need 32. The values run
    // from 100 to 164 and fit a byte; the padding byte stays 0.
    std::vector<uint8_t> three(32, 0);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 3; ++k) three[r * 16 + x * 3 + k] = uint8_t(100 + r * 50 + x * 3 + k);
    SArchive a;
    a.Add("FONT", "DejaVuSans", ReadFile(DejaVu("DejaVuSans.ttf")))
        .Add("SBMP", "four", Image(2, 2, 4, four))
        .Add("JPEG", "three", Image(5, 2, 3, three))
        .Add("DATA", "blob", Data(20, 7));
    CVxResourceFile archive(a.Write("roundtrip"));
    EXPECT_EQ(archive.GetEntryCount(), 4u);
    CVxFont* font = archive.GetFont("DejaVuSans");
    ASSERT_NE(font, nullptr);
    // A second request must give the same object, not a newly built font.
    EXPECT_EQ(archive.GetFont("DejaVuSans"), font);
    EXPECT_EQ(font->GetUnitsPerEm(), 2048u);

    CVxSimpleFrameBuffer* img4 = archive.GetImage("four");
    ASSERT_NE(img4, nullptr);
    EXPECT_EQ(img4->GetWidth(), 2u);
    EXPECT_EQ(img4->GetChannelOrder(), CVxFrameBuffer::kOrderRGB);
    EXPECT_TRUE(img4->GetProperties().Has("Internal.FromResources"));
    // The stored bytes are the buffer's image bytes, made RGB: stored row 0
    // is the bottom row.
    u8 r, g, b, al;
    // Stored row 0 begins with 1, 2, 3, 40 as B, G, R, A, so pixel (0, 1), at the bottom of the
    // two rows, reads as r 3, g 2, b 1, alpha 40.
    img4->GetPixel(0, 1, r, g, b, al);
    EXPECT_EQ((std::vector<int>{r, g, b, al}), (std::vector<int>{3, 2, 1, 40}));

    CVxSimpleFrameBuffer* img3 = archive.GetImage("three");
    ASSERT_NE(img3, nullptr);
    EXPECT_EQ(img3->GetBytesPerPixel(), 4u);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 5; ++x) {
            // Image row 0 (top) is stored row 1.
            const int stored = 1 - row;
            img3->GetPixel(u32(x), u32(row), r, g, b, al);
            // For row 0 and x 0 the stored row is 1 and base is 150: blue 150, green 151, red 152.
            // The entry has no alpha bytes, so 255 is expected.
            const int base = 100 + stored * 50 + x * 3;
            EXPECT_EQ((std::vector<int>{r, g, b, al}), (std::vector<int>{base + 2, base + 1, base, 255})) << x << "," << row;
        }

    // The entry was given 20 bytes, but the first four do not count as data: the size is 16 and
    // the first byte read is 7 + 4 = 11.
    EXPECT_EQ(archive.GetDataSize("blob"), 16u);
    u8 buffer[16] = {};
    EXPECT_TRUE(archive.ReadData("blob", buffer, 16));
    EXPECT_EQ(buffer[0], 11);
    // One byte more than the entry has makes the read fail instead of giving a shorter one.
    EXPECT_FALSE(archive.ReadData("blob", buffer, 17));
    EXPECT_FALSE(archive.ReadData("none", buffer, 1));
    EXPECT_EQ(archive.GetImage("missing"), nullptr);
}

TEST(ResourceFile, DoubleResolutionCompanionGoesOneWay) {
    std::vector<uint8_t> px(4 * 4, 9);
    SArchive a;
    a.Add("SBMP", "logo@2X", Image(2, 2, 4, px)).Add("SBMP", "logo", Image(1, 1, 4, {1, 2, 3, 4}));
    CVxResourceFile archive(a.Write("logo"));
    // Stored as logo@2X and found as logo@2x: the lookup ignores case.
    CVxSimpleFrameBuffer* big = archive.GetImage("logo@2x");
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(big->IsDoubleResolution());
    EXPECT_EQ(big->GetDoubleResolutionCompanion(), nullptr);
    CVxSimpleFrameBuffer* logo = archive.GetImage("logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->IsDoubleResolution());
    EXPECT_EQ(logo->GetDoubleResolutionCompanion(), big);
}

TEST(ResourceFile, EntriesEndAtTheNextOffsetAndTheFirstNameWins) {
    // A data entry at 100, the next at 164: data from 104, 60 bytes.
    SArchive a;
    // The duplicate is the last entry: the first still ends at its offset.
    a.Add("DATA", "first", Data(64, 0), 100).Add("DATA", "FIRST", Data(10, 0), 164);
    CVxResourceFile archive(a.Write("offsets"));
    // Two directory records end at 12 + 2 * 40 = 92, clear of offset 100. The first length is 164
    // - 100 - 4 = 60, so the second record's offset still counts although its repeated name is
    // dropped.
    EXPECT_EQ(archive.GetEntryCount(), 1u);
    const CVxResourceFile::SResource* first = archive.FindEntry(CVxResourceFile::kData, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->offset, 104u);
    EXPECT_EQ(first->length, 60u);
    u8 b[60];
    EXPECT_TRUE(archive.ReadData("First", b, 60));
    EXPECT_EQ(b[0], 4);
    EXPECT_FALSE(archive.ReadData("First", b, 61));
}

TEST(ResourceFile, RefusedArchivesAreEmpty) {
    struct SCase {
        const char* name;
        std::string magic;
        uint32_t version;
        const char* reason;
    } cases[] = {{"version101", "VXRF", 101, "Unsupported resource archive version"},
                 {"lowercase", "vxrf", 100, "Not a resource archive"},
                 {"garbage", "ABCD", 100, "Not a resource archive"}};
    // Each refused file also holds an ordinary entry, so a count of 0 shows that the header alone
    // decides. The reason must tell a wrong version from a wrong magic, and the magic is compared
    // with its case.
    for (const SCase& c : cases) {
        SArchive a;
        a.magic = c.magic;
        a.version = c.version;
        a.Add("DATA", "x", Data(8, 0));
        CVxResourceFile archive(a.Write(c.name));
        EXPECT_EQ(archive.GetEntryCount(), 0u) << c.name;
        ASSERT_NE(CVxError::GetLastReadError(), nullptr) << c.name;
        EXPECT_EQ(CVxError::GetLastReadError()->GetMessage(), c.reason);
    }
    SArchive good;
    good.Add("DATA", "x", Data(8, 0));
    CVxResourceFile fine(good.Write("fine"));
    // The loop left an error behind; opening a good archive must leave none.
    EXPECT_EQ(CVxError::GetLastReadError(), nullptr);
    CVxResourceFile missing((::testing::TempDir() + "no-such-archive.vxrf").c_str());
    EXPECT_EQ(missing.GetEntryCount(), 0u);
    EXPECT_EQ(missing.GetFont("DejaVuSans"), nullptr);
}

TEST(ResourceFile, FontFallsBackToDejaVuSansOrNull) {
    SArchive with;
    with.Add("FONT", "DejaVuSans", ReadFile(DejaVu("DejaVuSans.ttf")));
    CVxResourceFile a(with.Write("fallback"));
    // An unknown name yields the very font object stored as DejaVuSans. The second archive has a
    // font, but not under that name, so there the result is null.
    EXPECT_EQ(a.GetFont("Nope"), a.GetFont("DejaVuSans"));
    EXPECT_NE(a.GetFont("Nope"), nullptr);
    SArchive without;
    without.Add("FONT", "Other", ReadFile(DejaVu("DejaVuSans.ttf")));
    CVxResourceFile b(without.Write("nofallback"));
    EXPECT_EQ(b.GetFont("Nope"), nullptr);
    EXPECT_NE(b.GetFont("Other"), nullptr);
}

TEST(ResourceFile, HostileDirectoriesAndImages) {
    // The count says more entries than the file holds; offsets go back;
    // an image claims more pixels than its entry; bpp 0 and 7; a name
    // without its NUL.
    SArchive a;
    a.count = 1000000;
    a.Add("SBMP", "huge", Image(100000, 100000, 4, {}))
        .Add("SBMP", "bpp0", Image(1, 1, 0, {0, 0, 0, 0}))
        .Add("SBMP", "bpp7", Image(1, 1, 7, {0, 0, 0, 0, 0, 0, 0}))
        .Add("SBMP", std::string(32, 'n'), Image(1, 1, 4, {1, 2, 3, 4}))
        .Add("DATA", "back", Data(8, 0))
        .Add("DATA", "after", Data(8, 0), 20);
    // The six records end at 12 + 6 * 40 = 252. The entry at offset 20 overwrites part of the
    // first record's name field, bytes 16 to 47; its first byte is 0, so that name still reads
    // huge.
    CVxResourceFile archive(a.Write("hostile"));
    EXPECT_EQ(archive.GetImage("huge"), nullptr);
    EXPECT_EQ(archive.GetImage("bpp0"), nullptr);
    EXPECT_EQ(archive.GetImage("bpp7"), nullptr);
    // A name of 32 characters fills its field and leaves no room for a NUL; the entry must not
    // turn up under the first 31 characters either.
    EXPECT_EQ(archive.FindEntry(CVxResourceFile::kImages, CVxString(std::string(31, 'n').c_str())), nullptr);
    // "back" would end before it starts; "after" starts inside the directory.
    EXPECT_EQ(archive.GetDataSize("back"), 0u);
    EXPECT_EQ(archive.GetDataSize("after"), 0u);
    u8 b[4];
    EXPECT_FALSE(archive.ReadData("after", b, 4));
}

TEST(ResourceFile, ReplacingTheProcessArchiveKeepsWhatItHandedOut) {
    CVxFont* font = StockArchive()->GetFont("DejaVuSans");
    ASSERT_NE(font, nullptr);
    SArchive other;
    other.Add("DATA", "x", Data(8, 0));
    // The replacement holds no font, so the extent measured below can only come from the font
    // handed out earlier.
    EXPECT_TRUE(CVxResourceFile::Open(other.Write("replacement")));
    // The old font still draws.
    EXPECT_GT(font->ptTextExtent("abc", 12.0f).x, 0);
    // The stock file goes back in here, because the checks below need its _notfound image and the
    // process-wide archive outlives this test.
    EXPECT_TRUE(CVxResourceFile::Open(VX_TEST_RESOURCE_FILE));
    EXPECT_NE(CVxResourceFile::GetProcessArchive()->GetImageOrNotFound("nothing"), nullptr);
    EXPECT_EQ(CVxResourceFile::GetProcessArchive()->GetImageOrNotFound("nothing"),
              CVxResourceFile::GetProcessArchive()->GetImage("_notfound"));
}

TEST(ResourceFile, GarbageFontBytesGiveNullAndTheAssertion) {
    // The capture has to exist before GetFont raises the assertion. The bad bytes sit under the
    // fallback name itself, so no other font can step in.
    moxcore::debug::AssertCapture capture;
    SArchive a;
    a.Add("FONT", "DejaVuSans", Data(4000, 3));
    CVxResourceFile archive(a.Write("garbagefont"));
    EXPECT_EQ(archive.GetFont("DejaVuSans"), nullptr);
    EXPECT_TRUE(capture.Has("Font not found"));
}

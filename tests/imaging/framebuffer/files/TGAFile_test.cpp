/*
 * Builds small TGA files in memory, writes them to disk and checks what VxReadTGAFile makes of
 * them. MakeTGA lays out the bytes, and the fixture's Read stores them under one path per process
 * and hands that path to the reader. One test covers accepted files and their row order. The other
 * covers refusals, where the reader returns false and leaves its reason in
 * CVxError::GetLastReadError.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/files/VxImageFileIO.h"

namespace {

using Bytes = std::vector<u8>;

Bytes MakeTGA(u32 type, u32 width, u32 height, u32 bits, u32 descriptor, const Bytes& pixels, u32 idLength = 0, u32 mapLength = 0) {
    // Lengths and sizes are stored low byte first. A colour map is declared with 24-bit entries,
    // which is why each entry adds 3 filler bytes below.
    Bytes b(18, 0);
    b[0] = u8(idLength);
    b[1] = mapLength ? 1 : 0;
    b[2] = u8(type);
    b[5] = u8(mapLength);
    b[6] = u8(mapLength >> 8);
    b[7] = mapLength ? 24 : 0;
    b[12] = u8(width);
    b[13] = u8(width >> 8);
    b[14] = u8(height);
    b[15] = u8(height >> 8);
    b[16] = u8(bits);
    b[17] = u8(descriptor);
    // Filler of 0xEE stands between header and pixels, so a reader that fails to skip it returns
    // values the tests don't expect.
    b.insert(b.end(), idLength + 3 * mapLength, 0xEE);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

class TGAFile : public testing::Test {
protected:
    std::string path = (std::filesystem::temp_directory_path() / ("vx_tga_" + std::to_string(getpid()) + ".tga")).string();
    void TearDown() override { std::filesystem::remove(path); }
    bool Read(const Bytes& bytes, Tintora::CVxComplexFrameBuffer& frame) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the reader opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return VxReadTGAFile(frame, CVxString(path.c_str()));
    }
};

TEST_F(TGAFile, RowOrderFollowsTheOriginBit) {
    // Two rows of two 32-bit pixels, after an id field and a colour map.
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (u32 descriptor : {0u, 0x20u}) {
        Tintora::CVxComplexFrameBuffer frame;
        ASSERT_TRUE(Read(MakeTGA(2, 2, 2, 32, descriptor, pixels, 3, 2), frame)) << descriptor;
        ASSERT_EQ(frame.GetWidth(), 2u);
        ASSERT_EQ(frame.GetBytesPerPixel(), 4u);
        EXPECT_EQ(frame.GetChannelOrder(), 0u);
        // Row 0 of the table is the top row. With descriptor 0 the file starts at the bottom, so
        // the top row is the second one stored, bytes 9 to 16; with 0x20 it is the first, bytes 1
        // to 8.
        const u8* top = frame.GetRowTable()[0];
        EXPECT_EQ(top[0], descriptor ? 1 : 9) << descriptor;
        EXPECT_EQ(top[7], descriptor ? 8 : 16) << descriptor;
    }
    Tintora::CVxComplexFrameBuffer rgb;
    ASSERT_TRUE(Read(MakeTGA(2, 1, 1, 24, 0, {7, 8, 9}), rgb));
    EXPECT_EQ(rgb.GetBytesPerPixel(), 3u);
    EXPECT_EQ(rgb.GetRowTable()[0][2], 9);
}

TEST_F(TGAFile, RefusesWhatItDoesNotRead) {
    struct Case {
        Bytes bytes;
        const char* message;
        const char* detail;
    } cases[] = {
        {MakeTGA(10, 1, 1, 32, 0, {1, 2, 3, 4}), "only uncompressed true-colour images are read", "image type 10"},
        {MakeTGA(2, 1, 1, 16, 0, {1, 2}), "only 24 and 32 bits per pixel are read", "bits 16"},
        {MakeTGA(2, 1, 1, 32, 0x10, {1, 2, 3, 4}), "right-to-left rows are not read", "descriptor 16"},
        {Bytes(17, 0), "header shorter than 18 bytes", ""},
        {MakeTGA(2, 65535, 65535, 32, 0, {}), "the file is shorter than its header promises", "bytes 18"},
        {MakeTGA(2, 2, 2, 24, 0, Bytes(11, 0)), "the file is shorter than its header promises", "bytes 29"},
        {MakeTGA(2, 1, 1, 24, 0, {}, 0, 0), "the file is shorter than its header promises", "bytes 18"},
    };
    // The last case declares a map of 255 entries of 32 bits, 1020 bytes, with none of them in the
    // file. MakeTGA would have appended the map, so the header is patched here; the index must
    // follow the case if rows are added.
    cases[6].bytes[1] = 1;
    cases[6].bytes[5] = 0xFF;
    cases[6].bytes[7] = 32;
    for (const Case& c : cases) {
        Tintora::CVxComplexFrameBuffer frame;
        EXPECT_FALSE(Read(c.bytes, frame)) << c.message;
        const CVxError* e = CVxError::GetLastReadError();
        ASSERT_NE(e, nullptr) << c.message;
        EXPECT_STREQ(e->GetMessage().GetText(), c.message);
        EXPECT_STREQ(e->GetDetail().GetText(), c.detail) << c.message;
        EXPECT_STREQ(e->GetFile().GetText(), path.c_str());
        EXPECT_EQ(e->GetLine(), 0u);
    }
    Tintora::CVxComplexFrameBuffer frame;
    EXPECT_FALSE(VxReadTGAFile(frame, CVxString("/nonexistent/x.tga")));
    EXPECT_STREQ(CVxError::GetLastReadError()->GetMessage().GetText(), "the file cannot be opened");
    EXPECT_FALSE(VxReadTGAFile(frame, CVxString(std::filesystem::temp_directory_path().string().c_str())));
    EXPECT_NE(CVxError::GetLastReadError(), nullptr);
    // A successful read clears the error left by the failed ones before it.
    EXPECT_TRUE(Read(MakeTGA(2, 1, 1, 24, 0, {7, 8, 9}), frame));
    EXPECT_EQ(CVxError::GetLastReadError(), nullptr);
}

}  // namespace

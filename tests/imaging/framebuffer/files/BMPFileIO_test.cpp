/*
 * Builds bitmap files byte by byte in memory, runs them through CVxBMPFileIO and compares the
 * pixels, error texts and written bytes with values worked out by hand. On the reading side
 * MakeBMP gives the file, Decode turns it into a frame, and Pixel or Pixels bring the frame into
 * one form that does not depend on how it stores rows or channels. On the writing side TestFrame
 * gives a picture, SMemorySink catches the output, and the result is decoded again, also by
 * stb_image and FreeImage where the build has them. The last read error and the row band count
 * outlive a single read, so tests check the first straight after the read and set the second back
 * to 0. The last test works on real files in a temporary directory named after the process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/strings/VxByteSink.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/VxRenderQuality.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/framebuffer/files/VxImageFileIO.h"
#include "imaging/storage/VxStorageXMLFile.h"

#if __has_include(<stb/stb_image.h>)
// Finding the header switches on the stb_image comparison further down. STB_IMAGE_IMPLEMENTATION
// makes the include below emit the function bodies here, so another source linked into the same
// program must not define it as well.
#define VX_TEST_HAVE_STB 1
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#endif
#ifdef VX_TEST_HAVE_FREEIMAGE
#include <FreeImage.h>
#endif

using Tintora::CVxComplexFrameBuffer;
using Tintora::CVxHeapBuffer;
using Tintora::CVxSharedBuffer;
using Bytes = std::vector<u8>;
using F = SVxFrameBufferFormat;

namespace {

// Stores the low 16 bits with the low byte first, as bitmap files need whatever the byte order of
// the machine: 0x1234 becomes 0x34, 0x12. The vector must already reach past at + 1, since nothing
// here grows it.
void Put16(Bytes& b, size_t at, u32 v) {
    b[at] = u8(v);
    b[at + 1] = u8(v >> 8);
}
void Put32(Bytes& b, size_t at, u32 v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

// A bitmap file: header, palette (or masks) right after it, pixels at
// offset (0: right after the palette).
Bytes MakeBMP(i32 width, i32 height, u32 bits, u32 compression, const std::vector<u32>& palette, const Bytes& pixels, u32 offset = 0,
              u32 colours = 0) {
    // 54 is the 14-byte file header plus the 40-byte info header, and each palette entry or mask
    // adds 4 bytes. Three entries put the pixels at 66.
    const u32 after = 54 + u32(palette.size()) * 4;
    if (!offset) offset = after;
    // Zero-filled, so a gap between palette and pixels holds zeros, and so do the header fields
    // not set below, such as the file size at byte 2. An offset smaller than the palette end would
    // be stored as given, but the pixels would still go after the palette.
    Bytes b(std::max(offset, after), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, offset);
    Put32(b, 14, 40);
    // The casts keep the two's complement bits, so negative sizes reach the file unchanged. A
    // height of -2 is stored as 0xFFFFFFFE, which marks rows stored from the top down.
    Put32(b, 18, u32(width));
    Put32(b, 22, u32(height));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    Put32(b, 30, compression);
    // 0 stands for the full palette of the depth, 256 entries at 8 bits. Tests with a shorter
    // palette pass its length to have indices past it noticed.
    Put32(b, 46, colours);
    // An entry written as 0xRRGGBB lands as blue, green, red, 0, the order of the file format.
    // Bit-field masks are plain 32-bit words in the same place, so they go through the same loop.
    for (size_t i = 0; i < palette.size(); ++i) Put32(b, 54 + 4 * i, palette[i]);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

using FramePtr = std::unique_ptr<CVxComplexFrameBuffer>;

// Takes the bytes by value because the buffer wants a writable pointer. Null means either that the
// format check failed or that the read did, so tests that care which one call the reader
// themselves. The bytes are gone when the frame is returned, so its pixels must not point into
// them.
FramePtr Decode(Bytes bytes, bool keepBGR = true) {
    CVxHeapBuffer buffer(bytes.data(), bytes.size(), bytes.size());
    CVxBMPFileIO io;
    if (!io.IsMyFormat(buffer)) return nullptr;
    return FramePtr(io.Read(buffer, nullptr, SRenderQuality(), keepBGR));
}

// (red, green, blue, alpha) of one pixel, rows from the top.
u32 Pixel(const CVxComplexFrameBuffer& f, u32 x, u32 y) {
    u8 r, g, b, a;
    f.GetPixel(x, y, r, g, b, a);
    // Red goes to the top byte, so expected values read as 0xRRGGBBAA. File bytes 1, 2, 3 are
    // blue, green and red, and an opaque pixel made of them is 0x030201FF.
    return u32(r) << 24 | u32(g) << 16 | u32(b) << 8 | a;
}

std::vector<u32> Pixels(const CVxComplexFrameBuffer& f) {
    std::vector<u32> out;
    for (u32 y = 0; y < f.GetHeight(); ++y)
        for (u32 x = 0; x < f.GetWidth(); ++x) out.push_back(Pixel(f, x, y));
    return out;
}

TEST(BMPRead, TopDownAndBottomUpRowsGiveTheSamePicture) {
    // Width 3: rows of 9 bytes padded to 12.
    const Bytes top = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
    // 11, 12, 13 are decimal: the last pixel, 17, 18, 19, is 0x11, 0x12, 0x13 in the hexadecimal
    // values expected below.
    const Bytes bottom = {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    Bytes upward = bottom, downward = top;
    // With a positive height the bottom row comes first in the file, with a negative one the top
    // row does. Both files therefore hold the same picture with their rows swapped.
    upward.insert(upward.end(), top.begin(), top.end());
    downward.insert(downward.end(), bottom.begin(), bottom.end());
    FramePtr a = Decode(MakeBMP(3, 2, 24, 0, {}, upward));
    FramePtr b = Decode(MakeBMP(3, -2, 24, 0, {}, downward));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Pixels(*a), Pixels(*b));
    EXPECT_EQ(Pixel(*a, 0, 0), 0x030201FFu);
    EXPECT_EQ(Pixel(*a, 2, 1), 0x131211FFu);
    EXPECT_EQ(a->GetFormat().channelOrder, u32(F::kOrderBGR));
    // keepBGR chooses just the order the frame stores its channels in. GetPixel names its
    // channels, so the colours must come out equal to those of the BGR frame.
    FramePtr rgb = Decode(MakeBMP(3, 2, 24, 0, {}, upward), false);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->GetFormat().channelOrder, u32(F::kOrderRGB));
    EXPECT_EQ(Pixels(*rgb), Pixels(*a));
}

// Plain 32-bit files whose fourth bytes are all 0 are opaque; one non-zero
// fourth byte makes them alpha. Shared buffers follow the same rule.
TEST(BMPRead, ThirtyTwoBitFourthBytes) {
    for (bool shared : {false, true})
        for (u8 last : {0, 7}) {
            // Two rows of 16 pixels, 128 bytes. Colour bytes hold their own index, so an expected
            // value tells where it was read from.
            Bytes pixels(16 * 2 * 4, 0);
            for (size_t i = 0; i < pixels.size(); ++i)
                if (i % 4 != 3) pixels[i] = u8(i);
            // Byte 127 is the fourth byte of the last stored pixel. Rows run bottom-up, so that is
            // pixel (15, 0) at the top right, the last one a scan in file order meets. A reader
            // that decided from the first pixels would miss it.
            pixels.back() = last;
            const Bytes file = MakeBMP(16, 2, 32, 0, {}, pixels, 64);
            FramePtr f;
            if (shared) {
                CVxSharedBuffer* buffer = new CVxSharedBuffer(file.size());
                std::memcpy(buffer->GetData(), file.data(), file.size());
                buffer->m_nSize = file.size();
                f.reset(CVxBMPFileIO().Read(*buffer, nullptr, SRenderQuality(), true));
                // Given up before the pixels are read below, so a frame that borrows this memory
                // must hold its own reference.
                buffer->Release();
            } else {
                f = Decode(file);
            }
            ASSERT_TRUE(f) << shared << " " << int(last);
            // Row 1 is stored first, so pixel (1, 1) is bytes 4 to 7, colour 0x060504. With last =
            // 7 its own fourth byte is still 0, yet it must come out transparent: the one non-zero
            // byte turns the whole picture to alpha, not just its pixel.
            EXPECT_EQ(Pixel(*f, 1, 1), last ? 0x06050400u : 0x060504FFu) << shared;
            EXPECT_EQ(Pixel(*f, 15, 0), last ? 0x7E7D7C07u : 0x7E7D7CFFu) << shared;
            EXPECT_EQ(Pixel(*f, 14, 0), last ? 0x7A797800u : 0x7A7978FFu) << shared;
        }
}

TEST(BMPRead, PaletteAndPackedDepths) {
    // 1 bit, width 10: two bytes and two padding bytes per row.
    const Bytes oneBit = {0xA5, 0xC0, 0xEE, 0xEE, 0x00, 0x40, 0xEE, 0xEE};
    FramePtr mono = Decode(MakeBMP(10, 2, 1, 0, {0x000000, 0xFFFFFF}, oneBit));
    ASSERT_TRUE(mono);
    const u32 W = 0xFFFFFFFFu, K = 0x000000FFu;
    // Bits run from the top one down. The second stored row, 0x00 0x40, is the top of the picture:
    // nine zeros, then a one. The first, 0xA5 0xC0, gives 10100101 11 below it. The 0xEE padding
    // would show up as extra white pixels if the row length were wrong.
    EXPECT_EQ(Pixels(*mono), (std::vector<u32>{K, K, K, K, K, K, K, K, K, W, W, K, W, K, K, W, K, W, W, W}));
    // One byte short of the second row: the row padding is counted.
    Bytes shortRows = oneBit;
    shortRows.pop_back();
    // The 7 bytes left still hold all 20 pixels, but two rows of 4 bytes need 8, so the file is
    // refused.
    EXPECT_FALSE(Decode(MakeBMP(10, 2, 1, 0, {0x000000, 0xFFFFFF}, shortRows)));

    // 4 and 8 bits, index 3 past a 3-entry palette is opaque black.
    const std::vector<u32> pal = {0x102030, 0x405060, 0x708090};
    // The high nibble is the left pixel: 0x01 0x30 gives indices 0, 1, 3. The colour count of 3 is
    // needed here, because the bytes after the third entry are already pixel data and not a
    // colour.
    FramePtr four = Decode(MakeBMP(3, 1, 4, 0, pal, {0x01, 0x30, 0, 0}, 0, 3));
    ASSERT_TRUE(four);
    EXPECT_EQ(Pixels(*four), (std::vector<u32>{0x102030FFu, 0x405060FFu, 0x000000FFu}));
    FramePtr eight = Decode(MakeBMP(3, 1, 8, 0, pal, {2, 255, 0, 0}, 0, 3));
    ASSERT_TRUE(eight);
    EXPECT_EQ(Pixels(*eight), (std::vector<u32>{0x708090FFu, 0x000000FFu, 0x102030FFu}));

    // 16 bits: 0x8421, 0xF81F and 0xFFFF in 5-5-5 and 5-6-5; each field
    // reaches 255 (its top bits repeated below it).
    const Bytes words = {0x21, 0x84, 0x1F, 0xF8, 0xFF, 0xFF, 0, 0};
    // A 5-bit field v widens to v << 3 | v >> 2, a 6-bit one to v << 2 | v >> 4. In 5-5-5 the top
    // bit is ignored, so 0x8421 has 1 in each field and gives 8, and the red of 0xF81F is 30,
    // which gives 240 + 7 = 0xF7. In 5-6-5 the same 0x8421 splits into 16, 33 and 1, which gives
    // 0x84, 0x86 and 0x08.
    struct Case {
        u32 compression, greenMask;
        std::vector<u32> want;
    } cases[] = {
        {0, 0, {0x080808FFu, 0xF700FFFFu, 0xFFFFFFFFu}},
        {3, 0x3E0, {0x080808FFu, 0xF700FFFFu, 0xFFFFFFFFu}},
        {3, 0x7E0, {0x848608FFu, 0xFF00FFFFu, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        std::vector<u32> masks;
        // Compression 3 takes its three masks from right after the header, where MakeBMP puts the
        // palette. Compression 0 carries no masks and means 5-5-5.
        if (c.compression == 3) masks = {c.greenMask == 0x7E0 ? 0xF800u : 0x7C00u, c.greenMask, 0x1Fu};
        FramePtr f = Decode(MakeBMP(3, 1, 16, c.compression, masks, words));
        ASSERT_TRUE(f) << c.greenMask;
        EXPECT_EQ(Pixels(*f), c.want) << std::hex << c.greenMask;
    }
}

TEST(BMPRead, RunLengthData) {
    const std::vector<u32> pal = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    const u32 K = 0x000000FFu, B = 0x0000FFFFu, G = 0x00FF00FFu, R = 0xFF0000FFu;
    // RLE8, width 5: a run of 3, a literal of 3 clipped at the row end
    // (padded to 4 bytes), end of line; then a run of 9 clipped to 5 and the
    // end of the bitmap.
    const Bytes rle8 = {3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 9, 2, 0, 1};
    FramePtr f8 = Decode(MakeBMP(5, -2, 8, 1, pal, rle8));
    ASSERT_TRUE(f8);
    // The run 3, 1 gives three blues. The literal 2, 3, 1 has room for green and red, and its
    // third index is dropped at the row end rather than carried into the next row. The negative
    // height makes the first coded row the top one.
    EXPECT_EQ(Pixels(*f8), (std::vector<u32>{B, B, B, G, R, G, G, G, G, G}));
    // RLE4, width 6: a run of 3 alternating nibbles, a literal of 3 nibbles
    // (2 bytes, even), end of line; a short row keeps entry 0 after its run.
    const Bytes rle4 = {3, 0x12, 0, 3, 0x31, 0x20, 0, 0, 2, 0x33, 0, 1};
    FramePtr f4 = Decode(MakeBMP(6, -2, 4, 2, pal, rle4));
    ASSERT_TRUE(f4);
    // The run 3, 0x12 alternates its nibbles as 1, 2, 1, and the literal 0x31 0x20 gives 3, 1, 2
    // with the last nibble unused. Row 1 ends after two pixels, and the four left over take
    // palette entry 0, which is black here.
    EXPECT_EQ(Pixels(*f4), (std::vector<u32>{B, G, B, R, B, G, R, R, K, K, K, K}));

    // A delta escape, and data that ends before the last row.
    EXPECT_FALSE(Decode(MakeBMP(5, 2, 8, 1, pal, {3, 1, 0, 2, 1, 1, 0, 1})));
    // The first row ends properly but nothing follows for the second. The line after it promises a
    // literal of 5 bytes and has 2.
    EXPECT_FALSE(Decode(MakeBMP(5, 2, 8, 1, pal, {3, 1, 0, 0})));
    EXPECT_FALSE(Decode(MakeBMP(5, 1, 8, 1, pal, {0, 5, 1, 1})));
}

TEST(BMPRead, RefusesHostileHeaders) {
    const Bytes row = {1, 2, 3, 0};
    // The sizes are picked so that careless arithmetic would let them through. At 32 bits a width
    // of 0x40000001 needs 0x100000004 bytes a row, which wraps to 4 in 32 bits, just what the file
    // holds. A height of -2147483648 has no positive counterpart in 32 bits. The last run-length
    // case fills both rows but lacks the mark that closes row 1, and is still refused.
    struct Case {
        Bytes bytes;
        const char* message;
        const char* detail;
    } cases[] = {
        {MakeBMP(1, i32(0x80000000u), 24, 0, {}, row), "bitmap height out of range", "height -2147483648"},
        {MakeBMP(-1, 1, 24, 0, {}, row), "bitmap width out of range", "width -1"},
        {MakeBMP(1, 0, 24, 0, {}, row), "bitmap height out of range", "height 0"},
        {MakeBMP(0x40000001, 1, 32, 0, {}, row), "bitmap width out of range", "width 1073741825"},
        {MakeBMP(0xFFFFE, 0xFFFFE, 32, 0, {}, row), "pixel data shorter than the picture", "bytes 4"},
        {MakeBMP(0xFFFFE, 0xFFFFE, 8, 1, {0}, {0, 1}), "pixel data shorter than the picture", "bytes 2"},
        // 2 GB of pixels promised by a few bytes: refused before allocating.
        {MakeBMP(524294, -1026, 4, 2, {0}, {0, 1, 0, 0}), "pixel data shorter than the picture", "bytes 4"},
        {MakeBMP(400000, 1300, 8, 0, {0}, {0, 0, 0, 0}), "pixel data shorter than the picture", "bytes 4"},
        {[&] {
             // The pixels would start at 4096, but the file is cut to 1000 bytes, so the offset
             // points past its end.
             Bytes b = MakeBMP(1, 1, 24, 0, {}, row, 4096);
             b.resize(1000);
             return b;
         }(),
         "pixel data offset past the end of the file", "offset 4096"},
        {MakeBMP(1, 2, 24, 0, {}, row), "pixel data shorter than the picture", "bytes 4"},
        {MakeBMP(1, 1, 16, 3, {}, {0, 0, 0, 0}), "bit-field masks missing", ""},
        {MakeBMP(1, 1, 2, 0, {0, 0, 0, 0}, row), "unsupported bit depth", "bits 2"},
        {MakeBMP(1, 1, 24, 1, {}, row), "compression not allowed at this depth", "compression 1"},
        {MakeBMP(1, 1, 1, 1, {0, 0}, row), "compression not allowed at this depth", "compression 1"},
        {MakeBMP(1, 1, 24, 4, {}, row), "not a bitmap file", ""},
        {MakeBMP(2, 2, 8, 1, {0}, {2, 1, 0, 2, 0, 0}), "run-length data broken: a delta escape or data that ends early", "row 0"},
        {MakeBMP(2, 2, 8, 1, {0}, {2, 1, 0, 0, 2, 1}), "run-length data broken: a delta escape or data that ends early", "row 1"},
    };
    for (const Case& c : cases) {
        CVxHeapBuffer buffer(const_cast<u8*>(c.bytes.data()), c.bytes.size(), c.bytes.size());
        // Calls Read without asking IsMyFormat first, as Decode would, so Read itself has to
        // refuse the file and leave a reason.
        EXPECT_EQ(CVxBMPFileIO().Read(buffer, nullptr, SRenderQuality(), true), nullptr) << c.message;
        // Fetched before the next read, which replaces or clears it.
        const CVxError* e = CVxError::GetLastReadError();
        ASSERT_NE(e, nullptr) << c.message;
        EXPECT_STREQ(e->GetMessage().GetText(), c.message);
        EXPECT_STREQ(e->GetDetail().GetText(), c.detail) << c.message;
        EXPECT_EQ(e->GetLine(), 0u);
        EXPECT_EQ(e->GetColumn(), 0u);
    }
    // A read that succeeds clears the reason.
    EXPECT_TRUE(Decode(MakeBMP(1, 1, 24, 0, {}, row)));
    EXPECT_EQ(CVxError::GetLastReadError(), nullptr);
    // Truncated headers are not ours at all.
    Bytes b = MakeBMP(1, 1, 24, 0, {}, row);
    // One byte less than the 54 bytes of the two headers.
    b.resize(53);
    CVxHeapBuffer buffer(b.data(), b.size(), b.size());
    EXPECT_FALSE(CVxBMPFileIO().IsMyFormat(buffer));
    // A palette longer than 256 entries and than the file: clipped, read.
    FramePtr f = Decode(MakeBMP(1, 1, 8, 0, {0x123456}, {0, 0, 0, 0}, 0, 100000));
    // The file is 62 bytes long: 54 of headers, one entry and 4 of pixels. Even 256 entries would
    // reach byte 1078, so the palette must be limited by the file as well as by the depth.
    ASSERT_TRUE(f);
    EXPECT_EQ(Pixel(*f, 0, 0), 0x123456FFu);
}

// Every band split decodes to the same bytes.
TEST(BMPReadThreaded, DecodesAreIdenticalAtEveryBandCount) {
    // 37 pixels end in the middle of a byte at 1 and 4 bits and leave padding in each row except
    // at 32 bits. At 1 bit, 37 bits take 5 bytes, padded to 8; at 24 bits, 111 bytes are padded to
    // 112.
    const u32 w = 37, h = 140;
    u32 seed = 99;
    // A fixed seed and wrapping 32-bit arithmetic give the same pixels on each run, so a mismatch
    // can be repeated. The top byte is used because the low bits of such a generator repeat after
    // few steps.
    auto next = [&] { return u8((seed = seed * 1664525u + 1013904223u) >> 24); };
    struct Case {
        const char* what;
        u32 bits, compression;
        std::vector<u32> palette;
        u64 rowBytes;
    } cases[] = {
        {"1 bit", 1, 0, {0x000000, 0xFFFFFF}, 8},
        {"4 bits", 4, 0, std::vector<u32>(16, 0x336699), 20},
        {"8 bits", 8, 0, std::vector<u32>(256, 0x123456), 40},
        {"16 bits 5-6-5", 16, 3, {0xF800, 0x7E0, 0x1F}, 76},
        {"24 bits", 24, 0, {}, 112},
        {"32 bits", 32, 0, {}, 148},
    };
    for (Case& c : cases) {
        for (size_t i = 0; i < c.palette.size(); ++i) c.palette[i] += u32(i) * 0x010203;
        Bytes pixels(c.rowBytes * h);
        for (u8& p : pixels) p = next();
        const Bytes file = MakeBMP(i32(w), i32(h), c.bits, c.compression, c.palette, pixels);
        std::vector<u32> first;
        // 1 has to stay first: its picture is the reference the other counts are compared with.
        for (u32 bands : {1u, 2u, 7u, 0u}) {
            CVxRowBands::SetBandCount(bands);
            FramePtr f = Decode(file);
            ASSERT_TRUE(f) << c.what;
            std::vector<u32> got = Pixels(*f);
            if (bands == 1)
                first = got;
            else
                EXPECT_EQ(got, first) << c.what << " at " << bands << " bands";
        }
        // The count is set through a static call and outlives this test, so it goes back to 0 for
        // whatever runs next.
        CVxRowBands::SetBandCount(0);
    }
}

TEST(BMPRead, SharedThirtyTwoBitFileLendsItsMemory) {
    Bytes pixels(64 * 2 * 4);
    // Fourth bytes such as pixels[3] = 21 are not 0, so the picture counts as having alpha and the
    // file's bytes can be used as they stand.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u8(i * 7);
    const Bytes file = MakeBMP(64, 2, 32, 0, {}, pixels, 64);
    CVxSharedBuffer* shared = new CVxSharedBuffer(file.size());
    std::memcpy(shared->GetData(), file.data(), file.size());
    shared->m_nSize = file.size();
    CVxBMPFileIO io;
    ASSERT_TRUE(io.IsMyFormat(*shared));
    FramePtr f(io.Read(*shared, nullptr, SRenderQuality(), true));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetStorage(), shared);
    // The frame points straight at the pixels inside the file, 64 bytes from its start, so no copy
    // was made.
    EXPECT_EQ(f->GetData(), shared->GetBase() + 64);
    // Row 1 is the first stored row, so its first pixel is the first four bytes, in the order
    // blue, green, red, alpha.
    EXPECT_EQ(Pixel(*f, 0, 1), u32(pixels[2]) << 24 | u32(pixels[1]) << 16 | u32(pixels[0]) << 8 | pixels[3]);
    // The test's reference ends here, but f is read again below, so the frame must keep the memory
    // alive by its own.
    shared->Release();
    // A plain buffer of the same file is copied.
    Bytes copy = file;
    FramePtr g = Decode(copy);
    ASSERT_TRUE(g);
    EXPECT_EQ(Pixels(*g), Pixels(*f));
}

// Bytes the writer gives, in memory.
struct SMemorySink : CVxByteSink {
    Bytes bytes;
    // The default is the largest 64-bit value, which means no limit.
    u64 failAfter = ~u64(0);
    u64 Write(const void* data, u64 n) override {
        // A write that would pass the limit is refused whole: nothing is appended, and the count
        // of 0 instead of n is how the writer learns of the failure.
        if (bytes.size() + n > failAfter) return 0;
        bytes.insert(bytes.end(), static_cast<const u8*>(data), static_cast<const u8*>(data) + n);
        return n;
    }
};

FramePtr TestFrame(u32 type, u32 w, u32 h) {
    FramePtr f(CVxComplexFrameBuffer::Create(w, h, F(type, F::kPrecision8, F::kOrderRGB, 0, 1, 0, 0)));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            // Values are multiples of 1/255, the steps of an 8-bit channel. Red follows x, green y
            // and blue their sum, so swapped channels or rows show up: pixel (1, 2) gets 40, 120
            // and 60. Alpha is 128, neither clear nor opaque, so losing it is noticed too.
            const f32 v[4] = {f32(x * 40 % 256) / 255.0f, f32(y * 60 % 256) / 255.0f, f32((x + y) * 20 % 256) / 255.0f, f32(128) / 255.0f};
            f->SetPixel(x, y, v);
        }
    return f;
}

TEST(BMPWrite, HeaderRowsAndOptions) {
    FramePtr alpha = TestFrame(F::kTypeRGBA, 5, 3);
    SMemorySink sink;
    CVxBMPFileIO io;
    ASSERT_TRUE(io.Write(sink, *alpha, nullptr));
    auto u32At = [&](size_t at) {
        return u32(sink.bytes[at] | sink.bytes[at + 1] << 8 | sink.bytes[at + 2] << 16 | sink.bytes[at + 3] << 24);
    };
    // 64 bytes come before the pixels, then three rows of 5 pixels at 4 bytes: 124 in all. The
    // size field at byte 2 must agree.
    EXPECT_EQ(sink.bytes.size(), 64u + 4 * 5 * 3);
    EXPECT_EQ(u32At(2), 64u + 4 * 5 * 3);
    EXPECT_EQ(u32At(10), 64u);
    // Byte 28 is the low byte of the bit depth.
    EXPECT_EQ(sink.bytes[28], 32);
    FramePtr back = Decode(sink.bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(Pixels(*back), Pixels(*alpha));

    CVxString text;
    CVxStorageXMLFile options(&text, CVxString("preset"), false);
    options.SetBool(CVxString("StripAlpha"), true);
    SMemorySink stripped;
    ASSERT_TRUE(io.Write(stripped, *alpha, &options));
    EXPECT_EQ(stripped.bytes[28], 24);
    EXPECT_EQ(stripped.bytes.size(), 64u + 16 * 3);  // rows of 15 bytes padded to 16
    FramePtr opaque = Decode(stripped.bytes);
    ASSERT_TRUE(opaque);
    // Stripping must drop alpha without blending it in: colours stay as they were and alpha reads
    // as 255.
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 5; ++x) EXPECT_EQ(Pixel(*opaque, x, y), (Pixel(*alpha, x, y) & 0xFFFFFF00u) | 0xFF);

    // A grey frame goes out as a valid 24-bit file.
    FramePtr grey(CVxComplexFrameBuffer::Create(3, 2, F(F::kTypeIntensity, F::kPrecision8, 0, 0, 1, 0, 0)));
    const f32 mid[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 3; ++x) grey->SetPixel(x, y, mid);
    SMemorySink greyBytes;
    ASSERT_TRUE(io.Write(greyBytes, *grey, nullptr));
    EXPECT_EQ(greyBytes.bytes[28], 24);
    // Three pixels of 3 bytes make 9, padded to 12 for each of the two rows.
    EXPECT_EQ(greyBytes.bytes.size(), 64u + 12 * 2);
    FramePtr greyBack = Decode(greyBytes.bytes);
    ASSERT_TRUE(greyBack);
    // Compared with what the grey frame itself reports, so it does not matter which way 0.5 was
    // rounded to 8 bits.
    EXPECT_EQ(Pixels(*greyBack), Pixels(*grey));

    // A failing sink fails the write.
    SMemorySink failing;
    // Past the 64 bytes before the pixels but short of the 124 of the full file, so some write has
    // to fail however the writer splits its output.
    failing.failAfter = 70;
    EXPECT_FALSE(io.Write(failing, *alpha, nullptr));

    EXPECT_EQ(io.GetFormatName(), "Windows Bitmap");
    EXPECT_EQ(io.GetExtension(), ".bmp");
    EXPECT_STREQ(io.GetOptionsMarkup().GetText(),
                 "<p><tab><checkbox name=\"StripAlpha\" align=\"center\" default=\"0\"> Strip Alpha channel</p>");

    // The interface itself reads and writes nothing.
    struct SBare : CVxImageFileIO {
        CVxString GetFormatName() const override { return CVxString("bare"); }
        CVxString GetExtension() const override { return CVxString(".x"); }
    } bare;
    // A valid bitmap, so the refusals below come from the interface's defaults and not from bad
    // data.
    const Bytes file = MakeBMP(1, 1, 24, 0, {}, {1, 2, 3, 0});
    CVxHeapBuffer buffer(const_cast<u8*>(file.data()), file.size(), file.size());
    EXPECT_FALSE(bare.IsMyFormat(buffer));
    EXPECT_EQ(bare.Read(buffer, nullptr, SRenderQuality(), true), nullptr);
    EXPECT_FALSE(bare.CanWrite(CVxString("a.x"), *alpha, nullptr));
    EXPECT_FALSE(bare.CanWriteWithOptions(CVxString("a.x"), *alpha, nullptr));
    EXPECT_FALSE(bare.Write(sink, *alpha, nullptr));
    EXPECT_EQ(bare.GetFlags(), 0u);
    EXPECT_STREQ(bare.GetOptionsMarkup().GetText(), "");
}

#ifdef VX_TEST_HAVE_STB
// Our files as written: the pixels at offset 64, after ten zero bytes.
TEST(BMPWrite, OurFilesDecodeToTheSamePixelsElsewhere) {
    {
        // Releases of this decoder before 2.28 refuse any gap between the
        // header and pixels of 16 bits and more, which the format allows:
        // a file made here, not by our writer, tells which one this is.
        const Bytes gap = MakeBMP(1, 1, 24, 0, {}, {1, 2, 3, 0}, 64);
        int x = 0, y = 0, n = 0;
        stbi_uc* probe = stbi_load_from_memory(gap.data(), int(gap.size()), &x, &y, &n, 4);
        // Skips rather than fails, since the refusal says something about the installed decoder
        // and nothing about our writer.
        if (!probe) GTEST_SKIP() << "this stb_image refuses pixel data that does not follow the header (" << stbi_failure_reason() << ")";
        stbi_image_free(probe);
    }
    for (u32 type : {F::kTypeRGBA, F::kTypeRGB})
        for (u32 w : {1u, 5u, 16u}) {
            FramePtr frame = TestFrame(type, w, 3);
            SMemorySink sink;
            ASSERT_TRUE(CVxBMPFileIO().Write(sink, *frame, nullptr));
            int x = 0, y = 0, n = 0;
            // The final 4 asks for four channels whatever the file has, so the loop below can step
            // by 4 for both frame types; a 24-bit file gets alpha 255.
            stbi_uc* pixels = stbi_load_from_memory(sink.bytes.data(), int(sink.bytes.size()), &x, &y, &n, 4);
            ASSERT_TRUE(pixels) << stbi_failure_reason();
            ASSERT_EQ(x, int(w));
            ASSERT_EQ(y, 3);
            for (u32 r = 0; r < 3; ++r)
                for (u32 c = 0; c < w; ++c) {
                    const stbi_uc* p = pixels + 4 * (r * w + c);
                    // RGB frames are written without alpha, so the decoder reports 255 and the
                    // expected value must too.
                    const u32 want = Pixel(*frame, c, r) | (type == F::kTypeRGB ? 0xFF : 0);
                    EXPECT_EQ(u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3], want) << type << " " << c << "," << r;
                }
            stbi_image_free(pixels);
        }
}
#endif

#ifdef VX_TEST_HAVE_FREEIMAGE
// A second decoder that honours the pixel offset of every depth, so our
// files are read as written whatever the installed stb_image does.
TEST(BMPWrite, OurFilesDecodeToTheSamePixelsInFreeImage) {
    for (u32 type : {F::kTypeRGBA, F::kTypeRGB})
        for (u32 w : {1u, 5u, 16u}) {
            FramePtr frame = TestFrame(type, w, 3);
            SMemorySink sink;
            ASSERT_TRUE(CVxBMPFileIO().Write(sink, *frame, nullptr));
            // The stream reads the sink's bytes in place, so the sink must outlive it. The loaded
            // bitmap has its own pixels, which is why the stream can be closed right after
            // loading.
            FIMEMORY* memory = FreeImage_OpenMemory(sink.bytes.data(), DWORD(sink.bytes.size()));
            ASSERT_NE(memory, nullptr);
            FIBITMAP* read = FreeImage_LoadFromMemory(FIF_BMP, memory, 0);
            FreeImage_CloseMemory(memory);
            ASSERT_NE(read, nullptr) << type << " " << w;
            FIBITMAP* rgba = FreeImage_ConvertTo32Bits(read);
            // The conversion gives a new bitmap, so the first is freed here, before the check that
            // may leave the test.
            FreeImage_Unload(read);
            ASSERT_NE(rgba, nullptr);
            ASSERT_EQ(FreeImage_GetWidth(rgba), w);
            ASSERT_EQ(FreeImage_GetHeight(rgba), 3u);
            for (u32 r = 0; r < 3; ++r) {
                const BYTE* line = FreeImage_GetScanLine(rgba, int(2 - r));  // bottom row first
                for (u32 c = 0; c < w; ++c) {
                    const BYTE* p = line + 4 * c;
                    // The FI_RGBA constants are needed because the byte order of a FreeImage pixel
                    // depends on the platform.
                    const u32 got = u32(p[FI_RGBA_RED]) << 24 | u32(p[FI_RGBA_GREEN]) << 16 | u32(p[FI_RGBA_BLUE]) << 8 | p[FI_RGBA_ALPHA];
                    const u32 want = Pixel(*frame, c, r) | (type == F::kTypeRGB ? 0xFF : 0);
                    EXPECT_EQ(got, want) << type << " " << c << "," << r;
                }
            }
            FreeImage_Unload(rgba);
        }
}
#endif

// Binary mode keeps each byte as it is on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BMPWrite, WriteFileReplacesOnlyOnSuccess) {
    // The process id keeps test programs running at the same time out of each other's directory,
    // which the entry counts below rely on.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vx_bmp_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "out.bmp").string();
    { std::ofstream(path) << "precious"; }
    // A frame the writer cannot convert: the old file stays, no leftovers.
    CVxSimpleFrameBuffer simple;
    ASSERT_TRUE(simple.Allocate(4, 4, 4, false, 0, nullptr));
    CVxBMPFileIO io;
    EXPECT_FALSE(io.WriteFile(CVxString(path.c_str()), simple, nullptr));
    EXPECT_EQ(ReadFile(path), "precious");
    // One entry means out.bmp alone, so a temporary file left behind by the failed write would be
    // caught.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    FramePtr frame = TestFrame(F::kTypeRGBA, 7, 2);
    ASSERT_TRUE(io.WriteFile(CVxString(path.c_str()), *frame, nullptr));
    const std::string written = ReadFile(path);
    EXPECT_EQ(written.size(), 64u + 4 * 7 * 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    // The parent directory does not exist, so there is nowhere to put the file.
    EXPECT_FALSE(io.WriteFile(CVxString((dir / "missing" / "x.bmp").string().c_str()), *frame, nullptr));

    // The fast buffer's own save.
    CVxFastFrameBuffer fast(8, 2, false, kVxSampleU8, 1, 6, false, false);
    // Nothing is allocated yet, so there are no pixels to save and the call must fail.
    EXPECT_FALSE(fast.SaveBMP(CVxString((dir / "empty.bmp").string().c_str())));
    ASSERT_TRUE(fast.AllocatePlanes());
    ASSERT_TRUE(fast.FillChannels(15, 1.0f, 0.5f, 0.0f, 1.0f));
    const std::string saved = (dir / "fast.bmp").string();
    ASSERT_TRUE(fast.SaveBMP(CVxString(saved.c_str())));
    Bytes bytes;
    for (char c : ReadFile(saved)) bytes.push_back(u8(c));
    FramePtr back = Decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetWidth(), 8u);
    const u32 p = Pixel(*back, 7, 1);
    EXPECT_EQ(p >> 24, 0xFFu);
    // 0.5 of 255 is 127.5, so 127 and 128 are both accepted.
    EXPECT_NEAR(double((p >> 16) & 0xFF), 128.0, 1.0);
    EXPECT_EQ((p >> 8) & 0xFF, 0u);

    // Planes of several channels go out through an interleaved clone; the
    // buffer itself stays planar.
    CVxFastFrameBuffer planar(8, 2, true, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(planar.AllocatePlanes());
    ASSERT_TRUE(planar.FillChannels(15, 1.0f, 0.5f, 0.0f, 1.0f));
    const std::string planarPath = (dir / "planar.bmp").string();
    ASSERT_TRUE(planar.SaveBMP(CVxString(planarPath.c_str())));
    EXPECT_TRUE(planar.m_bPlanar);
    // The vector still holds the first file; without this the second would be appended and Decode
    // would read the first again.
    bytes.clear();
    for (char c : ReadFile(planarPath)) bytes.push_back(u8(c));
    back = Decode(bytes);
    ASSERT_TRUE(back);
    // The planar buffer was filled with the same values, so it must give the same pixel as the
    // interleaved one.
    EXPECT_EQ(Pixel(*back, 7, 1), p);
    std::filesystem::remove_all(dir);
}

}  // namespace

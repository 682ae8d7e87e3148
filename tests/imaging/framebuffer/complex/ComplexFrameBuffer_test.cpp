/*
 * Exercises the complex frame buffer: sharing of storage between copies, cropping, flipping, alpha
 * changes, mirroring, alignment, refusal of bad formats, texture formats and the recorded history.
 * Most tests create a small buffer, fill it with bytes computed from the pixel position, apply an
 * operation, and check pixels, row pointers and storage identity. Buffers may hold the same
 * reference-counted storage, so several tests keep a second holder and check that its pixels
 * survive. The history text serves as evidence of which internal step ran, for example whether a
 * copy was made.
 */
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/foundation/gl/detail/VxGLTestSeam.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "support/GLTestSupport.h"

using Tintora::CVxComplexFrameBuffer;
using Tintora::CVxSharedBuffer;
using F = SVxFrameBufferFormat;

namespace {

// Splits the pipeline text at newlines. A line is stored when its newline is reached, so text
// after the last newline would not be returned.
std::vector<std::string> History(const CVxFrameBuffer& b) {
    CVxString text;
    b.GetPipelinePath().ToString(text);
    std::vector<std::string> lines;
    std::string all = text.GetText(), line;
    for (char c : all) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

// Counts whole-line matches, not substrings, so the expected text must be exact.
int Count(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const auto& l : lines) n += l == text;
    return n;
}

// Pixel (x, y) of an 8-bit buffer holds x + 16 y + k in channel k.
void FillBytes(CVxComplexFrameBuffer& b) {
    // Writing goes through the row table with const cast away, which does not detach shared
    // storage: another holder sees the new bytes too, and the shared case in the alignment test
    // relies on that. Values are cut to a byte; pixel (9, 3) holds 9 + 48 + 3 = 60 in channel 3.
    const u32 bpp = b.GetBytesPerPixel();
    for (u32 y = 0; y < b.GetHeight(); ++y)
        for (u32 x = 0; x < b.GetWidth(); ++x)
            for (u32 k = 0; k < bpp; ++k) const_cast<u8*>(b.GetRowTable()[y])[x * bpp + k] = u8(x + 16 * y + k);
}

}  // namespace

TEST(ComplexFrameBuffer, CopiesShareUntilOneWrites) {
    // The first five format arguments are type, precision, channel order (1 for RGB, 0 for BGR),
    // big-endian flag and top-to-bottom flag. Precision 0 means 8 bits per channel.
    CVxComplexFrameBuffer* a = CVxComplexFrameBuffer::Create(8, 4, F(F::kTypeRGBA, 0, 1, 0, 1, 0, 0));
    ASSERT_NE(a, nullptr);
    FillBytes(*a);
    CVxComplexFrameBuffer b(*a);
    EXPECT_EQ(a->GetStorage(), b.GetStorage());
    EXPECT_EQ(a->GetStorage()->GetShareCount(), 2);
    EXPECT_EQ(History(b).back(), "Constructed as a copy (see pipeline above)");

    // Asking for writable data is what triggers the copy. b moves to new storage and gives up its
    // share, so a's count falls from 2 to 1 while the 128 pixel bytes stay equal.
    u8* data = b.GetWritableData();
    ASSERT_NE(data, nullptr);
    EXPECT_NE(a->GetStorage(), b.GetStorage());
    EXPECT_EQ(a->GetStorage()->GetShareCount(), 1);
    EXPECT_EQ(std::memcmp(a->GetData(), b.GetData(), 8 * 4 * 4), 0);
    EXPECT_EQ(Count(History(b), "Buffer was made unique (copied)"), 1);
    // The copy is recorded by the buffer that wrote; the one that kept the old storage gets no
    // line.
    EXPECT_EQ(Count(History(*a), "Buffer was made unique (copied)"), 0);
    // Unique now: a second write copies nothing.
    b.GetWritableData();
    EXPECT_EQ(Count(History(b), "Buffer was made unique (copied)"), 1);
    delete a;
}

TEST(ComplexFrameBuffer, CropAndFlip) {
    // Whole buffer (corners clamped): nothing moves.
    CVxComplexFrameBuffer* b = CVxComplexFrameBuffer::Create(10, 6, F(F::kTypeRGB, 0, 1, 0, 1, 0, 0));
    ASSERT_NE(b, nullptr);
    FillBytes(*b);
    // The corners clamp to (0, 0) and (10, 6), which is the full picture, so no offset or minimum
    // stride is set.
    b->Crop(CVxRect(-5, -5, 15, 11));
    EXPECT_EQ(b->GetWidth(), 10u);
    EXPECT_EQ(b->GetOffset(), 0u);
    EXPECT_EQ(b->GetFormat().minLineStride, 0u);

    // A crop keeps stride and storage; both row directions cut the same part
    // of the picture.
    for (u8 topToBottom : {1, 0}) {
        SCOPED_TRACE(int(topToBottom));
        CVxComplexFrameBuffer* c = CVxComplexFrameBuffer::Create(10, 6, F(F::kTypeRGB, 0, 1, 0, topToBottom, 0, 0));
        ASSERT_NE(c, nullptr);
        FillBytes(*c);
        const u32 stride = c->GetLineStride();
        CVxComplexFrameBuffer view(*c);
        // Sorted, the corners span x from 2 to 7 and y from 1 to 4, which gives 5 x 3 pixels.
        // Cropping is no write, so the storage stays shared with c.
        view.Crop(CVxRect(7, 4, 2, 1));  // corners in any order
        EXPECT_EQ(view.GetWidth(), 5u);
        EXPECT_EQ(view.GetHeight(), 3u);
        EXPECT_EQ(view.GetLineStride(), stride);
        EXPECT_EQ(view.GetStorage(), c->GetStorage());
        for (u32 y = 0; y < 3; ++y)
            for (u32 x = 0; x < 5; ++x) {
                u8 r, g, bl, a;
                view.GetPixel(x, y, r, g, bl, a);
                // View pixel (0, 0) is source pixel (2, 1), whose first channel holds 2 + 16 = 18.
                // The same value is expected for both row directions.
                EXPECT_EQ(r, u8(x + 2 + 16 * (y + 1)));
            }
        delete c;
    }

    // Packed 10-bit RGBA: only the top edge can move.
    CVxComplexFrameBuffer* p = CVxComplexFrameBuffer::Create(5, 4, F(F::kTypeRGBA, 1, 1, 0, 1, 0, 0));
    ASSERT_NE(p, nullptr);
    // The requested x range of 2 to 4 is ignored and the width stays 5. Dropping one row at the
    // top moves the offset by one stride: 5 pixels of 40 bits are 25 bytes, held in a 28-byte row.
    p->Crop(CVxRect(2, 1, 4, 3));
    EXPECT_EQ(p->GetWidth(), 5u);
    EXPECT_EQ(p->GetHeight(), 2u);
    EXPECT_EQ(p->GetOffset(), 28u);

    // Flipping twice restores the rows and never moves a pixel.
    const std::vector<const u8*> rows(b->GetRowTable(), b->GetRowTable() + 6);
    const std::vector<u8> bytes(b->GetData(), b->GetData() + b->GetImageBytes());
    b->FlipBottomUp();
    EXPECT_EQ(b->GetRowTable()[0], rows[5]);
    EXPECT_TRUE(b->IsBottomUp());
    b->FlipBottomUp();
    EXPECT_EQ(std::vector<const u8*>(b->GetRowTable(), b->GetRowTable() + 6), rows);
    EXPECT_EQ(std::vector<u8>(b->GetData(), b->GetData() + b->GetImageBytes()), bytes);
    delete b;
    delete p;
}

TEST(ComplexFrameBuffer, AlphaAndMirror) {
    CVxComplexFrameBuffer* b = CVxComplexFrameBuffer::Create(3, 2, F(F::kTypeRGB, 0, 1, 0, 1, 0, 0));
    ASSERT_NE(b, nullptr);
    FillBytes(*b);
    // The value is clamped to 1 before it is stored, so alpha becomes 255 and the history reports
    // 1, not 1.5.
    ASSERT_TRUE(b->AddAlpha(1.5));
    EXPECT_EQ(b->GetFormat().type, u32(F::kTypeRGBA));
    EXPECT_EQ(b->GetRowTable()[1][2 * 4 + 3], 255);
    // The first channel of pixel (2, 1), 2 + 16 = 18, is now found at a step of four bytes instead
    // of three.
    EXPECT_EQ(b->GetRowTable()[1][2 * 4 + 0], 2 + 16);
    EXPECT_EQ(History(*b).back(), "Alpha channel added, value: 1");
    EXPECT_TRUE(b->AddAlpha(0.2));  // already RGBA

    // Refused: 32-bit and 10+2 RGB.
    for (u32 precision : {2u, 5u, 6u}) {
        CVxComplexFrameBuffer* c = CVxComplexFrameBuffer::Create(3, 2, F(F::kTypeRGB, precision, 1, 0, 1, 0, 0));
        ASSERT_NE(c, nullptr);
        // A refusal has to leave the format as it was, so a caller can go on using the buffer as
        // RGB.
        EXPECT_FALSE(c->AddAlpha(1.0));
        EXPECT_EQ(c->GetFormat().type, u32(F::kTypeRGB));
        delete c;
    }

    // StripAlpha leaves RGB and 10+2 RGBA alone.
    for (const F& f : {F(F::kTypeRGB, 0, 1, 0, 1, 0, 0), F(F::kTypeRGBA, 2, 1, 0, 1, 0, 0)}) {
        CVxComplexFrameBuffer* c = CVxComplexFrameBuffer::Create(3, 2, f);
        ASSERT_NE(c, nullptr);
        // When there is nothing to strip, no history line may be added either, so the number of
        // lines is compared as well as the type.
        const size_t steps = History(*c).size();
        c->StripAlpha();
        EXPECT_EQ(c->GetFormat().type, f.type);
        EXPECT_EQ(History(*c).size(), steps);
        delete c;
    }

    // A single column is its own mirror image, so this counts as success. Packed 10-bit RGBA below
    // is refused instead.
    CVxComplexFrameBuffer* one = CVxComplexFrameBuffer::Create(1, 3, F(F::kTypeRGB, 0, 1, 0, 1, 0, 0));
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->MirrorHorizontally());
    CVxComplexFrameBuffer* packed = CVxComplexFrameBuffer::Create(4, 1, F(F::kTypeRGBA, 1, 1, 0, 1, 0, 0));
    ASSERT_NE(packed, nullptr);
    EXPECT_FALSE(packed->MirrorHorizontally());
    // b has been RGBA since AddAlpha, so pixels are four bytes apart: first channels 0, 1, 2 of
    // row 0 become 2, 1, 0, and byte 8 belongs to the third pixel.
    ASSERT_TRUE(b->MirrorHorizontally());
    EXPECT_EQ(b->GetRowTable()[0][0], 2);
    EXPECT_EQ(b->GetRowTable()[0][8], 0);
    delete b;
    delete one;
    delete packed;
}

// The aligned RGB stride can exceed the RGBA stride it replaces (widths 1
// to 15, 22 to 31, ...): stripping must not write past the storage.
TEST(ComplexFrameBuffer, StripAlphaKeepsColoursAtEveryWidth) {
    // Precision 2 is left out because 10+2 RGBA is not stripped. The width ranges above fit rows
    // rounded up to 64 bytes: at width 15, RGB takes 45 bytes rounded to 64 against 60 for RGBA,
    // while at width 16 both take 64.
    for (u32 precision : {0u, 1u, 3u, 4u, 5u, 6u}) {
        for (u32 w = 1; w <= 64; ++w) {
            SCOPED_TRACE(testing::Message() << "precision " << precision << " width " << w);
            CVxComplexFrameBuffer* b = CVxComplexFrameBuffer::Create(w, 3, F(F::kTypeRGBA, precision, 1, 0, 0, 0, 0));
            ASSERT_NE(b, nullptr);
            for (u32 y = 0; y < 3; ++y)
                for (u32 x = 0; x < w; ++x) {
                    // Red repeats after 7 pixels and green after 3 rows, so displaced pixels show
                    // up. Alpha is 0.25 so that the 1 expected after stripping cannot be a
                    // leftover.
                    const f32 v[4] = {(x % 7) / 7.0f, (y % 3) / 3.0f, 0.5f, 0.25f};
                    b->SetPixel(x, y, v);
                }
            // The copy must be taken before stripping, as it keeps the RGBA pixels for comparison.
            // Both sides went through the same rounding when stored, so the colours are compared
            // exactly.
            CVxComplexFrameBuffer copy(*b);
            b->StripAlpha();
            EXPECT_EQ(b->GetFormat().type, u32(F::kTypeRGB));
            for (u32 y = 0; y < 3; ++y)
                for (u32 x = 0; x < w; ++x) {
                    f32 p[4], q[4];
                    b->GetPixel(x, y, p);
                    copy.GetPixel(x, y, q);
                    ASSERT_EQ(p[0], q[0]);
                    ASSERT_EQ(p[1], q[1]);
                    ASSERT_EQ(p[2], q[2]);
                    // A format without alpha reads back as opaque.
                    ASSERT_EQ(p[3], 1.0f);
                }
            delete b;
        }
    }
}

// A view ending at the storage's last byte: the last row is shorter than
// a stride.
TEST(ComplexFrameBuffer, StripAlphaOfACroppedView) {
    CVxComplexFrameBuffer* b = CVxComplexFrameBuffer::Create(10, 4, F(F::kTypeRGBA, 0, 1, 0, 1, 0, 0));
    FillBytes(*b);
    CVxComplexFrameBuffer view(*b);
    // With 40-byte rows the view starts at byte 40 + 12 = 52, and its last row ends at 52 + 80 +
    // 28 = 160, the end of the pixels. Counting three full strides from the start would reach 172,
    // so the last row has to be measured by its 28 pixel bytes.
    view.Crop(CVxRect(3, 1, 10, 4));
    view.StripAlpha();
    ASSERT_EQ(view.GetFormat().type, u32(F::kTypeRGB));
    // View pixel (6, 2) is source pixel (9, 3), whose first channel is 9 + 48 = 57, now at a step
    // of three bytes.
    EXPECT_EQ(view.GetRowTable()[2][6 * 3], u8(9 + 16 * 3));
    EXPECT_EQ(b->GetFormat().type, u32(F::kTypeRGBA));  // the other holder keeps its pixels
    EXPECT_EQ(b->GetRowTable()[3][9 * 4 + 3], u8(9 + 48 + 3));
    delete b;
}

// Storage that others hold is never regrown under them.
TEST(ComplexFrameBuffer, OtherHoldersKeepTheirPixels) {
    CVxComplexFrameBuffer* a = CVxComplexFrameBuffer::Create(4, 4, F(F::kTypeRGBA, 0, 1, 0, 1, 0, 0));
    ASSERT_NE(a, nullptr);
    FillBytes(*a);
    const std::vector<u8> before(a->GetData(), a->GetData() + a->GetImageBytes());
    CVxComplexFrameBuffer b(*a);
    // The new size needs 64 * 64 * 16 = 65,536 bytes where a uses 64. b must leave the shared
    // storage and take its own, since enlarging it would pull the memory away from a.
    ASSERT_TRUE(b.Allocate(64, 64, F(F::kTypeRGBA, 6, 1, 0, 1, 0, 0), nullptr));
    EXPECT_NE(a->GetStorage(), b.GetStorage());
    EXPECT_EQ(std::vector<u8>(a->GetData(), a->GetData() + a->GetImageBytes()), before);

    // Caller memory too small for the rows: the buffer takes its own.
    u8 small[64] = {1, 2, 3};
    CVxSharedBuffer* wrapped = new CVxSharedBuffer(small, sizeof(small), 0);
    // The rows need 16 * 16 * 4 = 1,024 bytes but only 64 are wrapped. Construction still
    // succeeds, with storage of its own, and the caller's bytes are left unwritten.
    CVxComplexFrameBuffer c(wrapped, 16, 16, F(F::kTypeRGBA, 0, 1, 0, 1, 0, 0), 0);
    EXPECT_NE(c.GetStorage(), wrapped);
    EXPECT_EQ(c.GetWidth(), 16u);
    EXPECT_EQ(History(c).front(), "Constructed from a shared buffer with resizing");
    EXPECT_EQ(small[0], 1);
    // Large enough: shared.
    CVxComplexFrameBuffer d(wrapped, 4, 4, F(F::kTypeRGBA, 0, 1, 0, 1, 0, 0), 0);
    EXPECT_EQ(d.GetStorage(), wrapped);
    EXPECT_EQ(History(d)[1], "Size: 4 x 4");
    // Gives up only the test's own reference; d still holds one until it goes out of scope.
    wrapped->Release();
    delete a;
}

// The data start moves only where the rows still fit the allocation, and
// never under another holder's row table.
TEST(ComplexFrameBuffer, AlignStorageDataKeepsRowsInsideTheAllocation) {
    // The array itself starts on a 4096-byte boundary, so an offset into it has the same alignment
    // as the address it stands for.
    alignas(4096) static u8 memory[8192];
    const F rgba8(F::kTypeRGBA, 0, 1, 0, 1, 0, 0);
    // The picture takes 64 bytes. In the third case, the next 64-byte boundary after 16 is 64, and
    // the rows then end at 128, exactly where the block ends (16 + 112). One byte less and the
    // move is refused. In the first case the next boundary lies far past the block.
    struct Case {
        const char* what;
        u64 baseOffset, capacity, alignment;
        bool ok;
        u64 dataOffset;  // of the data start from memory, when ok
    } cases[] = {
        {"4096 past a 64-byte block", 64, 64, 4096, false, 64},
        {"4096 inside a large block", 64, 8192 - 64, 4096, true, 4096},
        {"the rows end at the block end", 16, 64 + 48, 64, true, 64},
        {"one byte short", 16, 64 + 47, 64, false, 16},
        {"0 counts as 1", 16, 64, 0, true, 16},
    };
    for (const Case& c : cases) {
        CVxSharedBuffer* storage = new CVxSharedBuffer(memory + c.baseOffset, c.capacity, 0);
        CVxComplexFrameBuffer b(storage, 4, 4, rgba8, 0);
        // The buffer has taken its own reference, so the storage stays alive for the checks below.
        storage->Release();
        ASSERT_EQ(b.GetStorage(), storage) << c.what;
        EXPECT_EQ(b.AlignStorageData(c.alignment), c.ok) << c.what;
        // After a refusal the data start must be unchanged, so this and the row pointer are
        // checked in either outcome. Row 3 lies 3 * 16 = 48 bytes further on.
        EXPECT_EQ(b.GetData(), memory + c.dataOffset) << c.what;
        EXPECT_EQ(b.GetRowTable()[3], memory + c.dataOffset + 48) << c.what;
    }

    // Shared: the aligning buffer copies first; the other keeps rows and pixels.
    CVxSharedBuffer* storage = new CVxSharedBuffer(memory + 16, 4096, 0);
    CVxComplexFrameBuffer a(storage, 4, 4, rgba8, 0);
    CVxComplexFrameBuffer b(storage, 4, 4, rgba8, 0);
    storage->Release();
    // Filled through a while both share the storage, so b sees the same pixels before it aligns.
    FillBytes(a);
    ASSERT_EQ(b.GetStorage(), a.GetStorage());
    ASSERT_TRUE(b.AlignStorageData(64));
    EXPECT_NE(b.GetStorage(), a.GetStorage());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetData()) % 64, 0u);
    // a's row pointers point straight into the storage, so moving the data under it would leave
    // them pointing at the wrong bytes.
    EXPECT_EQ(a.GetData(), memory + 16);
    EXPECT_EQ(a.GetRowTable()[0], memory + 16);
    EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), 64), 0);
    // A buffer without storage has nothing to align and reports failure.
    CVxComplexFrameBuffer empty;
    EXPECT_FALSE(empty.AlignStorageData(64));
}

TEST(ComplexFrameBuffer, InvalidFormatsAndSizesAreRefused) {
    // Refused are precisions above 6, including the largest 32-bit value, types 512 and 0, and a
    // size argument of 40 * 2^30, which does not fit in 32 bits.
    const F bad[] = {F(F::kTypeRGB, 7, 1, 0, 1, 0, 0), F(F::kTypeRGB, 0xFFFFFFFF, 1, 0, 1, 0, 0), F(512, 0, 1, 0, 1, 0, 0),
                     F(0, 0, 1, 0, 1, 0, 0), F(F::kTypeRGBA, 0, 1, 0, 1, u64(40) << 30, 0)};
    for (const F& f : bad) EXPECT_EQ(CVxComplexFrameBuffer::Create(8, 8, f), nullptr);
    EXPECT_EQ(CVxComplexFrameBuffer::Create(0, 8, F()), nullptr);
    EXPECT_EQ(CVxComplexFrameBuffer::Create(0xFFFFF, 1, F()), nullptr);
    // 1,048,574 x 1,048,574 floats would be far beyond one buffer's storage.
    EXPECT_EQ(CVxComplexFrameBuffer::Create(0xFFFFE, 0xFFFFE, F(F::kTypeRGBA, 6, 1, 0, 1, 0, 0)), nullptr);
    CVxComplexFrameBuffer b;
    // A failed allocation on an empty buffer leaves it empty.
    EXPECT_FALSE(b.Allocate(4, 4, F(F::kTypeRGB, 9, 0, 0, 0, 0, 0), nullptr));
    EXPECT_EQ(b.GetWidth(), 0u);
    EXPECT_EQ(History(b).front(), "Constructed empty");
}

TEST(ComplexFrameBuffer, GLTextureFormat) {
    // withFloat is the internal format expected when the float extensions are listed, and without
    // is the fallback. Rows with precision 0 expect the same value in both. The zeros in refused
    // rows are not compared.
    struct Case {
        u32 type, precision, order;
        bool ok;
        u32 withFloat, without, format, pixelType;
    };
    const Case cases[] = {
        {256, 0, 1, true, 0x8049, 0x8049, 0x1909, 0x1401},
        {256, 3, 1, true, 0x881D, 0x8049, 0x1909, 0x1403},
        {256, 6, 1, true, 0x8817, 0x8049, 0x1909, 0x1406},
        {768, 0, 0, true, 0x8051, 0x8051, 0x80E0, 0x1401},
        {768, 4, 1, true, 0x881B, 0x8051, 0x1907, 0x140B},
        {768, 5, 1, true, 0x8815, 0x8051, 0x1907, 0x1405},
        {1024, 6, 0, true, 0x8814, 0x8058, 0x80E1, 0x1406},
        {1024, 3, 1, true, 0x881A, 0x8058, 0x1908, 0x1403},
        {1024, 1, 1, false, 0, 0, 0, 0},
        {768, 2, 1, false, 0, 0, 0, 0},
    };
    std::unique_ptr<headlessgl::Context> context;
    VX_MAKE_GL_CONTEXT(context);
    for (bool present : {true, false}) {
        // The driver's own list, then one without the float extensions.
        VxOverrideGLExtensions(present ? nullptr : "GL_EXT_other");
        // The reset has to follow the override, or answers remembered from the previous list would
        // still be used.
        VxResetGLExtensionCache();
        ASSERT_EQ(IsGLExtensionSupported("GL_ARB_texture_float"), present) << "the driver lacks float textures";
        ASSERT_EQ(IsGLExtensionSupported("GL_ARB_half_float_pixel"), present);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.type << " " << c.precision << " present " << present);
            CVxComplexFrameBuffer* b = CVxComplexFrameBuffer::Create(2, 2, F(c.type, c.precision, c.order, 0, 1, 0, 0));
            ASSERT_NE(b, nullptr);
            u32 internal = 0, format = 0, type = 0;
            // Half-float pixels need their own extension.
            const bool ok = c.ok && (present || c.precision != 4);
            EXPECT_EQ(b->GetGLTextureFormat(internal, format, type), ok);
            // Without the extensions the half-float row changes from success to refusal, while the
            // other accepted rows stay accepted and change at most their internal format.
            if (ok) {
                EXPECT_EQ(internal, present ? c.withFloat : c.without);
                EXPECT_EQ(format, c.format);
                EXPECT_EQ(type, c.pixelType);
            }
            delete b;
        }
    }
    // The loop ended with the reduced extension list still active, but 16-bit integers are
    // accepted under it in the table above, so the refusal here comes from the big-endian flag.
    CVxComplexFrameBuffer* be = CVxComplexFrameBuffer::Create(2, 2, F(F::kTypeRGB, 3, 1, 1, 1, 0, 0));
    u32 i, f, t;
    EXPECT_FALSE(be->GetGLTextureFormat(i, f, t));
    delete be;
    // Puts the driver's own list back and clears the cached answers, so that later tests do not
    // see the substitute.
    VxOverrideGLExtensions(nullptr);
    VxResetGLExtensionCache();
}

// Each operation writes its own history line where the others leave off.
TEST(ComplexFrameBuffer, HistoryTexts) {
    CVxComplexFrameBuffer* b = CVxComplexFrameBuffer::Create(4, 2, F(F::kTypeRGBA, 0, 1, 0, 1, 0, 0));
    ASSERT_NE(b, nullptr);
    // Create starts from an empty buffer and then allocates, which is why even a new buffer has
    // four lines.
    EXPECT_EQ(History(*b), (std::vector<std::string>{"Constructed empty", "Allocated new buffer", "Size: 4 x 2",
                                                     "Format: Type = RGBA, Precision = 8 bits, Channel order =  RGB(A), Top to bottom"}));
    // The converted copy takes over the source's history and then adds two lines of its own, so
    // its first line is still the source's.
    CVxComplexFrameBuffer converted(*b, F(F::kTypeRGB, 3, 0, 1, 1, 0, 0));
    const auto c = History(converted);
    EXPECT_EQ(c[c.size() - 2], "Constructed as a copy (see pipeline above) with format conversion");
    EXPECT_EQ(c.back(), "Format: Type = RGB, Precision = 16 bit int, Channel order =  BGR(A), Big Endian, Top to bottom");
    EXPECT_EQ(c.front(), "Constructed empty");

    ASSERT_TRUE(b->MirrorHorizontally());
    EXPECT_EQ(History(*b).back(), "Mirrored horizontally");
    b->StripAlpha();
    EXPECT_EQ(History(*b).back(), "Alpha channel stripped");

    CVxSimpleFrameBuffer* simple = CVxSimpleFrameBuffer::Create(3, 2, 3, true);
    CVxComplexFrameBuffer wrapper(*simple);
    // Equal pointers show that wrapping shares the simple buffer's pixels instead of copying them.
    EXPECT_EQ(wrapper.GetData(), simple->GetData());
    EXPECT_EQ(wrapper.GetFormat().topToBottom, 0);
    const auto w = History(wrapper);
    // Indexed from the end: the construction line is followed by the size and one more line.
    EXPECT_EQ(w[w.size() - 3], "Constructed as a SimpleFB wrapper");
    EXPECT_EQ(w[w.size() - 2], "Size: 3 x 2");

    // Storage whose data start sits off a 16-byte boundary is moved down.
    Tintora::CVxSharedBuffer* storage = new Tintora::CVxSharedBuffer(256);
    // The start must be moved before the buffer below is constructed on it, so that its rows begin
    // at the shifted address.
    storage->m_pData = storage->GetBase() + 4;
    CVxComplexFrameBuffer shifted(storage, 2, 2, F(F::kTypeRGBA, 0, 1, 0, 1, 0, 0), 0);
    // Marks the first pixel byte at base + 4. Finding 42 at the base afterwards shows that the
    // pixels moved along with the data start.
    storage->GetData()[0] = 42;
    shifted.EnsureAlignment();
    EXPECT_EQ(storage->GetData(), storage->GetBase());
    EXPECT_EQ(shifted.GetData()[0], 42);
    EXPECT_EQ(History(shifted).back(), "Data was shifted to ensure alignment");
    storage->Release();
    delete simple;
    delete b;
}

/*
 * Exercises a frame buffer of 3- or 4-byte pixels: its storage and views, fills, blends, lines,
 * copies, rotation and sharing between threads. A typical test makes a frame, fills it with a
 * position-dependent pattern, takes a snapshot of the pixel bytes, runs one operation and compares
 * each byte with a rule computed in the test. Pixels are reached through the row table, so the
 * same expectations serve top-down and bottom-up frames. Where stray accesses matter, the storage
 * lies against a protected page or between canary bytes.
 */
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/kernels/BlockKernels.h"
#include "platform/win/WinMulDiv.h"
#include "support/GuardedBuffer.h"

namespace {

using Tintora::CVxSharedBuffer;
using vxtest::GuardedBuffer;
using Frame = std::unique_ptr<CVxSimpleFrameBuffer>;

Frame Make(u32 w, u32 h, u32 bpp, bool bottomUp = false) {
    Frame f(CVxSimpleFrameBuffer::Create(w, h, bpp, bottomUp));
    EXPECT_TRUE(f);
    return f;
}

// A buffer whose storage ends (or begins) against a protected page, so an
// operation that touches one byte outside the rows faults.
struct GuardedFrame {
    // Declared before the frame because members are destroyed in reverse order: the frame lets go
    // of the storage while the memory below it still exists. The constructor also needs mem first,
    // to wrap its data.
    GuardedBuffer mem;
    Frame frame;
    GuardedFrame(u32 w, u32 h, u32 bpp, bool bottomUp = false, GuardedBuffer::Guard g = GuardedBuffer::Guard::kAfter)
        : mem(size_t((w * bpp + 3) & ~3u) * h, g) {
        // The storage is exactly stride times height, with no slack. For 37 pixels of 3 bytes the
        // stride is 111 rounded up to 112, so five rows take 560 bytes.
        CVxSharedBuffer* s = new CVxSharedBuffer(mem.data(), mem.size(), mem.size());
        frame.reset(new CVxSimpleFrameBuffer(s, w, h, bpp, bottomUp));
        // Gives up the creating reference. The frame holds its own, so the storage now lives as
        // long as the frames that use it.
        s->Release();
    }
};

// Packs the pixels in row table order without the row padding. Byte k of pixel (x, y) is therefore
// at (y * width + x) * bpp + k in both row orders, and frames with different strides can be
// compared directly.
std::vector<u8> Bytes(const CVxSimpleFrameBuffer& f) {
    std::vector<u8> out;
    for (u32 y = 0; y < f.GetHeight(); ++y)
        out.insert(out.end(), f.GetRowTable()[y], f.GetRowTable()[y] + f.GetWidth() * f.GetBytesPerPixel());
    return out;
}

// Gives neighbouring bytes and rows different values, so that a shifted or swapped pixel shows up.
// Only the low 8 bits are kept: i = 8, y = 1, seed = 2 gives (248 + 17 + 14) ^ 1 = 278, stored as
// 22. Padding is not written, which the canary checks rely on.
void Pattern(CVxSimpleFrameBuffer& f, u32 seed) {
    for (u32 y = 0; y < f.GetHeight(); ++y)
        for (u32 i = 0; i < f.GetWidth() * f.GetBytesPerPixel(); ++i)
            f.GetWritableRowTable()[y][i] = u8((i * 31 + y * 17 + seed * 7) ^ (i >> 3));
}

const u8* Px(const CVxSimpleFrameBuffer& f, u32 x, u32 y) { return f.GetRowTable()[y] + x * f.GetBytesPerPixel(); }

// Copies only the bytes the pixel has into a zeroed value. The first byte lands in the low bits on
// a little-endian machine, and a 3-byte pixel reads back with a zero top byte, which is why
// expected values differ between the two pixel sizes.
u32 Pixel32(const CVxSimpleFrameBuffer& f, u32 x, u32 y) {
    u32 v = 0;
    std::memcpy(&v, Px(f, x, y), f.GetBytesPerPixel());
    return v;
}

// The factor is a + 1 so that alpha 255 keeps the colour exactly and alpha 0 gives 0. For c = 0xF0
// and a = 0x5A it is 240 * 91 >> 8 = 85.
u8 PremulByte(u32 c, u32 a) { return u8((c * (a + 1)) >> 8); }

// --- Storage and geometry

TEST(SimpleFrameBuffer, StridesPadRowsToFourBytes) {
    // 10 pixels of 3 bytes take 30 bytes and are padded to 32; a single one takes 3 and is padded
    // to 4. With 4-byte pixels there is nothing to pad.
    EXPECT_EQ(Make(10, 3, 3)->GetLineStride(), 32u);
    EXPECT_EQ(Make(10, 3, 4)->GetLineStride(), 40u);
    EXPECT_EQ(Make(1, 1, 3)->GetLineStride(), 4u);
    EXPECT_EQ(CVxSimpleFrameBuffer::Create(4, 4, 2, false), nullptr);
    EXPECT_EQ(CVxSimpleFrameBuffer::Create(CVxSimpleFrameBuffer::kMaxDimension + 1, 1, 4, false), nullptr);
    CVxSimpleFrameBuffer f;
    EXPECT_FALSE(f.Allocate(16, 16, 4, false, u64(1) << 50, nullptr));  // refused before any allocation
    // A refused request must leave the object usable, so the same object allocates normally right
    // after it.
    EXPECT_TRUE(f.Allocate(16, 16, 4, false, 0, nullptr));
}

TEST(SimpleFrameBuffer, FlipMovesRowsInTheTableOnly) {
    auto f = Make(5, 4, 3);
    Pattern(*f, 1);
    const u8* data = f->GetData();
    const std::vector<u8> stored(data, data + f->GetImageBytes());
    EXPECT_EQ(f->GetRowTable()[0], data);
    f->FlipBottomUp();
    EXPECT_TRUE(f->IsBottomUp());
    // With four rows the first logical row is now the last stored one, three strides in. Only the
    // pointers changed places, so a second flip restores the table exactly.
    EXPECT_EQ(f->GetRowTable()[0], data + 3 * f->GetLineStride());
    EXPECT_EQ(f->GetRowTable()[3], data);
    EXPECT_EQ(std::memcmp(data, stored.data(), stored.size()), 0);
    f->FlipBottomUp();
    EXPECT_EQ(f->GetRowTable()[0], data);
    EXPECT_EQ(std::memcmp(data, stored.data(), stored.size()), 0);
}

TEST(SimpleFrameBuffer, CropIsAViewWithOrderedClampedCorners) {
    for (bool bottomUp : {false, true}) {
        auto f = Make(6, 5, 4, bottomUp);
        Pattern(*f, 2);
        // Corners outside the frame are pulled back to (0, 0, 6, 5), so this crop changes nothing
        // and the next one still starts from the full frame.
        f->Crop(CVxRect(-5, -5, 11, 10));
        EXPECT_EQ(f->GetWidth(), 6u);
        EXPECT_EQ(f->GetHeight(), 5u);
        EXPECT_EQ(f->GetOffset(), 0u);
        const u8* data = f->GetData();
        const u32 stride = f->GetLineStride();
        f->Crop(CVxRect(2, 3, 1, 1));  // becomes (1, 1, 2, 3)
        EXPECT_EQ(f->GetWidth(), 1u);
        EXPECT_EQ(f->GetHeight(), 2u);
        // One pixel of 4 bytes plus one row of 24 makes 28. The stride stays that of the full
        // frame, because a crop moves the view and copies no pixels.
        EXPECT_EQ(f->GetOffset(), 4u + stride);
        EXPECT_EQ(f->GetLineStride(), stride);
        EXPECT_EQ(f->GetData(), data + 4 + stride);  // stored rows counted from the storage start
    }
}

TEST(SimpleFrameBuffer, CloneOfACroppedViewStaysInsideItsStorage) {
    // The view's last row ends at the storage's last byte; a copy of
    // stride x height bytes from the view's start would run past it.
    GuardedFrame g(9, 6, 4);
    Pattern(*g.frame, 3);
    g.frame->SetChannelOrderValue(CVxFrameBuffer::kOrderBGR);
    g.frame->GetProperties().SetValue(new CVxValue("Clip", "x"));
    g.frame->Crop(CVxRect(3, 2, 9, 6));
    const std::vector<u8> want = Bytes(*g.frame);
    std::unique_ptr<CVxFrameBuffer> c(g.frame->Clone());
    ASSERT_TRUE(c);
    auto& copy = static_cast<CVxSimpleFrameBuffer&>(*c);
    EXPECT_EQ(copy.GetWidth(), 6u);
    // The clone packs its rows for its own width, 6 * 4 = 24 bytes, instead of taking over the
    // 36-byte stride of the frame that was cropped.
    EXPECT_EQ(copy.GetLineStride(), 24u);
    EXPECT_EQ(Bytes(copy), want);
    EXPECT_EQ(copy.GetChannelOrder(), CVxFrameBuffer::kOrderBGR);
    EXPECT_EQ(std::string(copy.GetProperties().GetString("Clip").GetText()), "x");
    EXPECT_NE(copy.GetStorage(), g.frame->GetStorage());
}

TEST(SimpleFrameBuffer, ChannelOrderOfAViewTouchesOnlyItsPixels) {
    GuardedFrame g(6, 4, 4);
    Pattern(*g.frame, 4);
    // Taken from the raw storage rather than through Bytes, so that the pixels outside the coming
    // crop are checked as well.
    const std::vector<u8> before(g.mem.data(), g.mem.data() + g.mem.size());
    CVxSimpleFrameBuffer& f = *g.frame;
    f.Crop(CVxRect(2, 1, 6, 4));
    EXPECT_TRUE(f.ConvertChannelOrder(CVxFrameBuffer::kOrderRGB));  // already: nothing
    EXPECT_EQ(std::memcmp(g.mem.data(), before.data(), before.size()), 0);
    EXPECT_TRUE(f.ConvertChannelOrder(CVxFrameBuffer::kOrderBGR));
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 6; ++x) {
            const size_t at = y * 24 + x * 4;
            const bool inside = x >= 2 && y >= 1;
            // The conversion swaps bytes 0 and 2 of a pixel. Inside the view byte 0 must now hold
            // the old byte 2, while outside it the old byte 0 must still be there. Alpha at byte 3
            // stays in either case.
            EXPECT_EQ(g.mem.data()[at], before[at + (inside ? 2 : 0)]) << x << "," << y;
            EXPECT_EQ(g.mem.data()[at + 3], before[at + 3]);
        }
    u8 r, gr, b, a;
    f.GetPixel(0, 0, r, gr, b, a);
    const u8* p = Px(f, 0, 0);
    // GetPixel follows the channel order: after the change to BGR red comes from byte 2 and blue
    // from byte 0.
    EXPECT_EQ(r, p[2]);
    EXPECT_EQ(b, p[0]);
    EXPECT_EQ(a, p[3]);
}

TEST(SimpleFrameBuffer, AllocateDoesNotPullSharedStorageFromOtherHolders) {
    // Two frames share these 256 bytes. The later 64 x 64 request needs 16384, so a has to move to
    // storage of its own; growing or replacing the shared block in place would take the pixels
    // away from b.
    CVxSharedBuffer* s = new CVxSharedBuffer(8 * 8 * 4);
    CVxSimpleFrameBuffer a(s, 8, 8, 4, false), b(s, 8, 8, 4, false);
    s->Release();
    Pattern(b, 5);
    const std::vector<u8> want = Bytes(b);
    ASSERT_TRUE(a.Allocate(64, 64, 4, false, 0, nullptr));  // needs more than the shared storage holds
    EXPECT_NE(a.GetStorage(), b.GetStorage());
    a.Clear(0xFFFFFFFF);
    EXPECT_EQ(Bytes(b), want);
}

TEST(SimpleFrameBuffer, StorageTooSmallForTheRowsGivesAnEmptyBuffer) {
    // Eight rows of 32 bytes need 256, more than the 100 given here. The frame then has size zero,
    // which makes every later drawing call a no-op, but it keeps the storage and so still has
    // offsets to check.
    CVxSharedBuffer* s = new CVxSharedBuffer(100);
    CVxSimpleFrameBuffer f(s, 8, 8, 4, false);
    s->Release();
    EXPECT_EQ(f.GetWidth(), 0u);
    f.Clear(0xFF00FF00);  // draws nothing, reaches nothing
    f.FillTestPattern();
    f.SetOffset(64);
    EXPECT_EQ(f.GetOffset(), 64u);  // an empty view fits anywhere inside
    // 101 lies beyond the 100 bytes of storage, so the call is ignored and the previous offset of
    // 64 remains.
    f.SetOffset(101);
    EXPECT_EQ(f.GetOffset(), 64u);
}

TEST(SimpleFrameBuffer, AlignForFileKeepsRowsInsideTheStorageAndTheTableCurrent) {
    const CVxFile file;  // sector size 4096
    for (u64 room : {u64(0), u64(8192)}) {
        CVxSimpleFrameBuffer f;
        // The fifth argument asks for a storage size in bytes. The rows need 8 * 32 = 256; the
        // extra 8192 leave space to move them up to a sector boundary, while in the first round
        // there may be no such space.
        ASSERT_TRUE(f.Allocate(8, 8, 4, false, 8 * 32 + room, nullptr));
        f.AlignForFile(file);
        const CVxSharedBuffer& s = *f.GetStorage();
        EXPECT_EQ(f.GetRowTable()[0], f.GetData());
        // Moving the start for alignment moves the last row too, so its end is checked against the
        // capacity and not just the start of the data.
        EXPECT_LE(f.GetRowTable()[7] + 32, s.GetBase() + s.GetCapacity()) << room;
        if (room) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(f.GetData()) % 4096, 0u);
        }
        // Writes through the row table after the move. A table still pointing at the old rows
        // would send these stores to the wrong place.
        f.Clear(0xFFFFFFFF);
    }
}

TEST(SimpleFrameBuffer, FillTestPatternOnSmallAndTiledBuffers) {
    for (u32 w : {1u, 5u, 31u, 33u}) {
        GuardedFrame g(w, 2, 3);
        g.frame->FillTestPattern();  // fewer than 32 pixels: one tile, no division by zero
        EXPECT_EQ(Px(*g.frame, 0, 0)[0], 255);
        EXPECT_EQ(Px(*g.frame, 0, 0)[1], 0);
    }
    // Tiles are 32 pixels square, so this frame has 2 x 3 of them and pixel (40, 70) lies in
    // column 40 / 32 = 1, row 70 / 32 = 2.
    auto f = Make(64, 96, 4);
    f->FillTestPattern();
    // Tile (1, 2): X = 128, Y = 2 * (256 / 3) = 170.
    EXPECT_EQ(Pixel32(*f, 40, 70), 0xFFAA807Fu);
    // Opposite corners of the same tile: a tile has one colour throughout.
    EXPECT_EQ(Pixel32(*f, 63, 95), Pixel32(*f, 32, 64));
    f->SetChannelOrderValue(CVxFrameBuffer::kOrderBGR);
    f->FillTestPattern();
    EXPECT_EQ(Pixel32(*f, 40, 70), 0xFF7F80AAu);
}

// --- Colours and rectangles

TEST(SimpleFrameBuffer, BlendRectStoresAtFullAlphaKeepsAtZero) {
    auto f = Make(19, 3, 4);
    Pattern(*f, 6);
    const std::vector<u8> before = Bytes(*f);
    f->BlendRect(CVxRect(0, 0, 19, 3), 0x00FFFFFF, nullptr);
    EXPECT_EQ(Bytes(*f), before);
    const u32 colour = 0xFF204080;  // opaque: premultiplication keeps it
    // The corners are given in reverse and must be put in order first. Taken as they stand they
    // would describe an empty rectangle and nothing would be stored.
    f->BlendRect(CVxRect(19, 3, 0, 0), colour, nullptr);
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 19; ++x) ASSERT_EQ(Pixel32(*f, x, y), colour);
    // Over alpha 255 the rule gives (255 * 128 >> 8) + 128 = 127 + 128 = 255, so the rounding down
    // does not wear an opaque pixel away.
    f->BlendRect(CVxRect(0, 0, 19, 3), 0x80FFFFFF, nullptr);  // partial blends keep alpha 255
    for (u32 x = 0; x < 19; ++x) EXPECT_EQ(Px(*f, x, 1)[3], 255);
}

TEST(SimpleFrameBuffer, BlendRunsEqualTheRuleForEveryWidthAndAlpha) {
    // Kernel runs of 8 and scalar rests must give the same bytes as the rule.
    for (u32 bpp : {3u, 4u}) {
        for (u32 a = 1; a < 255; a += 7) {
            const u32 colour = 0x0040C0F0u | (a << 24);
            // 37 pixels make four runs of 8 and a rest of 5, so both paths work within each row.
            auto f = Make(37, 2, bpp);
            Pattern(*f, a);
            const std::vector<u8> before = Bytes(*f);
            f->BlendRect(CVxRect(0, 0, 37, 2), colour, nullptr);
            const std::vector<u8> after = Bytes(*f);
            // The colour is 0xAARRGGBB with its low byte stored first, so 0xF0 goes to byte 0. The
            // fourth entry is alpha itself and is reached only with 4-byte pixels.
            const u8 c[4] = {PremulByte(0xF0, a), PremulByte(0xC0, a), PremulByte(0x40, a), u8(a)};
            for (size_t i = 0; i < before.size(); ++i) {
                const u32 k = i % bpp;
                // For a = 78 and an old byte of 100 in byte 0 this is (100 * 178 >> 8) + 74 = 69 +
                // 74 = 143. The old byte is scaled and rounded down before the premultiplied
                // colour is added; adding first would round differently.
                const u32 want = ((before[i] * (256 - a)) >> 8) + c[k];
                ASSERT_EQ(after[i], want > 255 ? 255 : want) << "bpp " << bpp << " a " << a << " byte " << i;
            }
        }
    }
}

TEST(SimpleFrameBuffer, RectanglesInBothRowOrdersTouchOnlyTheirPixels) {
    // The rows are walked in address order: a bottom-up buffer from its last
    // row. The rectangle reaches the last column and the last row, which lie
    // against the protected page in one of the orders.
    const CVxRect rect(2, 1, 37, 5);
    const auto inside = [&](u32 x, u32 y) { return x >= u32(rect.left) && y >= u32(rect.top); };
    for (u32 bpp : {3u, 4u}) {
        for (bool bottomUp : {false, true}) {
            for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
                // With the page after the storage an overrun of the last stored row is caught,
                // with the page before it an underrun of the first. Which logical row lies there
                // depends on the row order, hence all four combinations.
                GuardedFrame g(37, 5, bpp, bottomUp, guard);
                CVxSimpleFrameBuffer& f = *g.frame;
                Pattern(f, bpp + bottomUp);
                const std::vector<u8> before = Bytes(f);
                const u32 a = 0x5A;
                f.BlendRect(rect, (a << 24) | 0x0040C0F0u, nullptr);
                const u8 c[4] = {PremulByte(0xF0, a), PremulByte(0xC0, a), PremulByte(0x40, a), u8(a)};
                std::vector<u8> after = Bytes(f);
                for (size_t i = 0; i < before.size(); ++i) {
                    // Turns a packed index back into a position. With bpp 3 a row has 111 bytes,
                    // so i = 116 is row 1, remainder 5, which is pixel 1, byte 2.
                    const u32 y = u32(i / (37 * bpp)), x = u32(i % (37 * bpp)) / bpp, k = u32(i % bpp);
                    const bool in = inside(x, y);
                    const u32 want = in ? std::min<u32>(((before[i] * (256 - a)) >> 8) + c[k], 255) : before[i];
                    ASSERT_EQ(after[i], want) << bpp << " " << bottomUp << " " << x << "," << y;
                }
                // Runs on top of the blended result. The snapshot from before the blend still
                // serves for the pixels outside, since neither call may change them.
                f.FillRect(rect, 0xFF102030u, nullptr);
                after = Bytes(f);
                for (u32 y = 0; y < 5; ++y)
                    for (u32 x = 0; x < 37; ++x) {
                        const size_t i = (size_t(y) * 37 + x) * bpp;
                        if (inside(x, y))
                            ASSERT_EQ(Pixel32(f, x, y), bpp == 4 ? 0xFF102030u : 0x102030u) << x << "," << y;
                        else
                            ASSERT_EQ(std::memcmp(&after[i], &before[i], bpp), 0) << x << "," << y;
                    }
            }
        }
    }
}

TEST(SimpleFrameBuffer, LargeFillsStoreWhatSmallOnesDo) {
    // Fills of at least kVxStreamFillFrom bytes take the streaming stores:
    // the same pixels as the plain path, none outside the rectangle, in
    // both row orders, with the last row against the protected page.
    const u32 colour = 0x80C04020u;
    GuardedFrame small(8, 1, 4);
    small.frame->FillRect(CVxRect(0, 0, 8, 1), colour, nullptr);
    // The expected value is read from an 8-pixel fill of only 32 bytes, so the two paths are
    // compared with each other and not with a formula.
    const u32 want = Pixel32(*small.frame, 3, 0);
    constexpr u32 w = 2048, h = 1030;
    const CVxRect rect(3, 1, w, h);  // rows of 2045 pixels: no row starts on a line
    // The filled part is 8180 * 1029 = 8417220 bytes. Should the threshold be raised above that,
    // the build stops here instead of the test quietly running the plain path.
    static_assert(size_t(w - 3) * 4 * (h - 1) >= kVxStreamFillFrom);
    for (bool bottomUp : {false, true}) {
        GuardedFrame g(w, h, 4, bottomUp);
        CVxSimpleFrameBuffer& f = *g.frame;
        Pattern(f, bottomUp);
        const std::vector<u8> before = Bytes(f);
        f.FillRect(rect, colour, nullptr);
        const std::vector<u8> after = Bytes(f);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const size_t i = (size_t(y) * w + x) * 4;
                if (x >= 3 && y >= 1) {
                    u32 v;
                    std::memcpy(&v, &after[i], 4);
                    ASSERT_EQ(v, want) << bottomUp << " " << x << "," << y;
                } else {
                    ASSERT_EQ(std::memcmp(&after[i], &before[i], 4), 0) << bottomUp << " " << x << "," << y;
                }
            }
    }
}

TEST(SimpleFrameBuffer, SolidStoresAndClipsNeverLeaveTheBuffer) {
    for (u32 bpp : {3u, 4u}) {
        GuardedFrame g(40, 5, bpp);
        CVxSimpleFrameBuffer& f = *g.frame;
        f.Clear(0x80402010);
        // At alpha 0x80 the channel 0x40 becomes 64 * 129 >> 8 = 32 = 0x20, and the others are
        // halved alike. Pixels of 3 bytes keep the colour as it was given.
        const u32 want = bpp == 4 ? 0x80201008u : 0x402010u;  // 4-byte pixels hold the premultiplied colour
        for (u32 y = 0; y < 5; ++y)
            for (u32 x = 0; x < 40; ++x) ASSERT_EQ(Pixel32(f, x, y), want) << bpp << " " << x << "," << y;  // fill kernels and rests
        const CVxRect huge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
        // The width INT_MAX - INT_MIN does not fit in 32 bits, so the rectangle has to be cut to
        // the frame before any size is computed from it.
        f.FillRect(CVxRect(INT_MAX, INT_MAX, INT_MIN, INT_MIN), 0xFF0000FF, &huge);  // clip larger than the buffer
        EXPECT_EQ(Pixel32(f, 0, 0) & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(Pixel32(f, 39, 4) & 0xFFFFFF, 0x0000FFu);
        const CVxRect clip(10, 1, 20, 3);
        f.FillRect(CVxRect(0, 0, 40, 5), 0xFF00FF00, &clip);
        // Left and top belong to the clip, right and bottom do not: (10, 1) is painted while
        // column 9 and row 3 keep the earlier colour.
        EXPECT_EQ(Pixel32(f, 10, 1) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(Pixel32(f, 9, 1) & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(Pixel32(f, 10, 3) & 0xFFFFFF, 0x0000FFu);
        f.FillRect(CVxRect(5, 5, 5, 9), 0xFFFFFFFF, nullptr);  // empty
        f.SetPixel({39, 4}, 0xFFFFFFFF);
        // One column past the last. In the last row this would land right behind the pixels, so
        // the coordinate has to be dropped and not wrapped or clamped.
        f.SetPixel({40, 4}, 0xFFFFFFFF);
        f.SetPixel({INT_MIN, -1}, 0xFFFFFFFF);
        EXPECT_EQ(Pixel32(f, 39, 4) & 0xFFFFFF, 0xFFFFFFu);
    }
}

TEST(SimpleFrameBuffer, FramesAreOnePixelOutlines) {
    auto f = Make(8, 8, 4);
    f->Clear(0);
    f->DrawFrame(CVxRect(1, 1, 7, 6), 0xFFFFFFFF, nullptr);
    int count = 0;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            // The right and bottom coordinates are exclusive, so the outline runs over columns 1
            // to 6 and rows 1 to 5: two rows of 6 and two sides of 3 more pixels make the 18
            // counted below.
            const bool edge = (x >= 1 && x <= 6 && (y == 1 || y == 5)) || ((x == 1 || x == 6) && y >= 1 && y <= 5);
            EXPECT_EQ(Pixel32(*f, x, y) != 0, edge) << x << "," << y;
            count += edge;
        }
    EXPECT_EQ(count, 18);
    // A clipped-away edge is not drawn and its row belongs to the sides.
    for (const CVxRect& clip : {CVxRect(0, 0, 8, 4), CVxRect(0, 0, 8, 5)}) {
        f->Clear(0);
        f->BlendFrame(CVxRect(2, 2, 5, 7), 0xFFFFFFFF, &clip);
        for (i32 y = 0; y < 8; ++y)
            for (i32 x = 0; x < 8; ++x) {
                // The rectangle ends with row 6, which both clips cut off. What remains is the top
                // edge at row 2 and the two sides down to the clip, and the last visible row must
                // not be filled as if it were the bottom edge.
                const bool lit = y >= 2 && y < clip.bottom && x >= 2 && x <= 4 && (y == 2 || x == 2 || x == 4);
                EXPECT_EQ(Pixel32(*f, x, y) != 0, lit) << x << "," << y;
            }
    }
    f->Clear(0);
    f->DrawFrame(CVxRect(2, 2, 6, 4), 0xFFFFFFFF, nullptr);
    EXPECT_NE(Pixel32(*f, 2, 3), 0u);                        // the bottom edge
    // Outlines do not put their corners in order, unlike FillRect and BlendRect, so a reversed
    // rectangle is empty and the white frame stays.
    f->DrawFrame(CVxRect(6, 2, 2, 4), 0xFF0000FF, nullptr);  // corners as given: nothing
    EXPECT_EQ(Pixel32(*f, 2, 3), 0xFFFFFFFFu);
}

// --- Lines

TEST(SimpleFrameBuffer, LinesIncludeTheirEndsOnlyWhenStraight) {
    for (bool bottomUp : {false, true}) {
        auto f = Make(8, 8, 4, bottomUp);
        f->Clear(0);
        // Drawn from right to left: a horizontal line covers columns 1 to 5 with both ends,
        // whichever end comes first.
        f->DrawLine({5, 2}, {1, 2}, 0xFFFFFFFF, nullptr);
        for (u32 x = 0; x < 8; ++x) EXPECT_EQ(Pixel32(*f, x, 2) != 0, x >= 1 && x <= 5) << x;
        f->Clear(0);
        f->DrawLine({0, 0}, {3, 3}, 0xFFFFFFFF, nullptr);
        for (u32 i = 0; i < 3; ++i) EXPECT_NE(Pixel32(*f, i, i), 0u);
        // A sloping line leaves out its end point. Lines joined end to start therefore do not
        // paint the shared pixel twice.
        EXPECT_EQ(Pixel32(*f, 3, 3), 0u);
        f->Clear(0);
        f->BlendLine({6, 7}, {6, 1}, 0xFFFFFFFF, nullptr);  // vertical: both ends
        for (u32 y = 0; y < 8; ++y) EXPECT_EQ(Pixel32(*f, 6, y) != 0, y >= 1) << y;
        f->Clear(0);
        f->DrawLine({0, 0}, {7, 3}, 0xFFFFFFFF, nullptr);
        int lit = 0;
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x) lit += Pixel32(*f, x, y) != 0;
        // One pixel for each of the 7 steps along x; the end point (7, 3) would be the eighth.
        EXPECT_EQ(lit, 7);
    }
}

TEST(SimpleFrameBuffer, BlendedColumnsEqualTheRuleInBothDirections) {
    for (u32 bpp : {3u, 4u})
        for (bool bottomUp : {false, true})
            for (u32 a : {1u, 2u, 77u, 200u}) {
                auto f = Make(4, 13, bpp, bottomUp);
                // The alpha also serves as the seed, so each round starts from different bytes.
                // Row 0 and row 12 lie outside the line and show a kernel that runs past either
                // end.
                Pattern(*f, a);
                const std::vector<u8> before = Bytes(*f);
                f->BlendLine({2, 1}, {2, 11}, (a << 24) | 0x00C08040u, nullptr);  // 8 rows by the kernel, 3 by the rule
                const std::vector<u8> after = Bytes(*f);
                const u8 c[4] = {PremulByte(0x40, a), PremulByte(0x80, a), PremulByte(0xC0, a), u8(a)};
                for (u32 y = 0; y < 13; ++y)
                    for (u32 x = 0; x < 4; ++x)
                        for (u32 k = 0; k < bpp; ++k) {
                            const size_t i = (y * 4 + x) * bpp + k;
                            u32 want = before[i];
                            // 3-byte columns leave alpha below 2 alone.
                            if (x == 2 && y >= 1 && y <= 11 && !(bpp == 3 && a < 2))
                                want = std::min(255u, ((want * (256 - a)) >> 8) + c[k]);
                            ASSERT_EQ(after[i], want) << bpp << " " << bottomUp << " a " << a << " at " << x << "," << y;
                        }
            }
}

// The textbook algorithm on 32-bit values, for comparison.
bool ReferenceClip(SVxPoint& a, SVxPoint& b, i32 xmin, i32 ymin, i32 xmax, i32 ymax) {
    // One bit for each side: 1 left, 2 right, 4 above, 8 below. Zero means inside, and a corner
    // region sets two bits.
    auto code = [&](const SVxPoint& p) {
        return (p.x < xmin ? 1 : 0) | (p.x > xmax ? 2 : 0) | (p.y < ymin ? 4 : 0) | (p.y > ymax ? 8 : 0);
    };
    int c0 = code(a), c1 = code(b);
    while (c0 | c1) {
        // A common bit means both ends lie beyond the same border, so no part of the line can meet
        // the box.
        if (c0 & c1) return false;
        // The first end is settled before the second. As each cut is rounded and the next one
        // starts from the moved point, another order could give ends that differ by a pixel, and
        // the test compares them exactly.
        const int c = c0 ? c0 : c1;
        SVxPoint n;
        // The divisor cannot be zero: this end lies beyond the border and the other does not, or
        // the test above would have returned. For (-7, 2) to (20, 3) the left cut gives y = 2 +
        // round(1 * 7 / 27) = 2, so a becomes (0, 2).
        if (c & 1)
            n = {xmin, a.y + MulDiv(b.y - a.y, xmin - a.x, b.x - a.x)};
        else if (c & 2)
            n = {xmax, a.y + MulDiv(b.y - a.y, xmax - a.x, b.x - a.x)};
        else if (c & 4)
            n = {a.x + MulDiv(b.x - a.x, ymin - a.y, b.y - a.y), ymin};
        else
            n = {a.x + MulDiv(b.x - a.x, ymax - a.y, b.y - a.y), ymax};
        if (c0)
            a = n, c0 = code(a);
        else
            b = n, c1 = code(b);
    }
    return true;
}

TEST(SimpleFrameBuffer, ClipLineEqualsCohenSutherland) {
    struct Case {
        SVxPoint a, b;
    } cases[] = {
        {{2, 2}, {5, 5}},   {{-5, 3}, {15, 3}},  {{3, -5}, {3, 15}},   {{-5, -5}, {15, 15}},     {{-10, 0}, {-1, 9}},
        {{0, 20}, {9, 11}}, {{-3, 4}, {4, -3}},  {{12, -1}, {-2, 13}}, {{-1, -1}, {-1, -1}},     {{5, 5}, {5, 5}},
        {{-7, 2}, {20, 3}}, {{4, 30}, {5, -30}}, {{9, 9}, {10, 10}},   {{-100, 37}, {100, -41}},
    };
    auto check = [](SVxPoint a, SVxPoint b) {
        // Both functions change their arguments, so each gets its own copies and the originals
        // remain for the failure message.
        SVxPoint ra = a, rb = b, ca = a, cb = b;
        const bool want = ReferenceClip(ra, rb, 0, 0, 9, 9);
        ASSERT_EQ(CVxSimpleFrameBuffer::ClipLine(ca, cb, 0, 0, 9, 9), want) << a.x << "," << a.y << " " << b.x << "," << b.y;
        // The ends are compared only for accepted lines; after a rejection they may have been
        // moved part of the way and mean nothing.
        if (want) {
            EXPECT_EQ(ca, ra);
            EXPECT_EQ(cb, rb);
        }
    };
    for (const Case& c : cases) {
        check(c.a, c.b);
        // The reversed line is a case of its own, because the order of the ends decides which one
        // is cut and rounded first.
        check(c.b, c.a);
    }
    // The seed is fixed, so a failing line turns up again on the next run. The range reaches well
    // beyond the 10 x 10 box on each side, which gives lines inside, crossing and missing it.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-60, 70);
    for (int i = 0; i < 20000; ++i) check({d(rng), d(rng)}, {d(rng), d(rng)});
}

TEST(SimpleFrameBuffer, ClipLineSurvivesExtremeCoordinates) {
    // The difference between these coordinates is 4294967295, too large for 32 bits. The exact
    // ends are left open here; what counts is that the line is accepted and both ends land in the
    // box.
    SVxPoint a{INT_MIN, INT_MIN}, b{INT_MAX, INT_MAX};
    ASSERT_TRUE(CVxSimpleFrameBuffer::ClipLine(a, b, 0, 0, 99, 49));
    EXPECT_TRUE(a.x >= 0 && a.x <= 99 && a.y >= 0 && a.y <= 49);
    EXPECT_TRUE(b.x >= 0 && b.x <= 99 && b.y >= 0 && b.y <= 49);
    // The left bound 5 is greater than the right bound 4, so no point can be inside and the line
    // must be refused rather than cut back and forth without end.
    SVxPoint c{0, 0}, e{5, 5};
    EXPECT_FALSE(CVxSimpleFrameBuffer::ClipLine(c, e, 5, 0, 4, 9));  // empty box
}

// Every byte of the storage outside the pixels: the row padding and the
// canary bytes around the rows.
std::vector<u8> OutsideBytes(const CVxSimpleFrameBuffer& f, const u8* lo, const u8* hi) {
    std::vector<u8> out;
    const size_t row = size_t(f.GetWidth()) * f.GetBytesPerPixel();
    for (const u8* p = lo; p < hi; ++p) {
        bool inside = false;
        // Compares each address with all rows of the table, so the result does not depend on the
        // row order. It is slow, but the frames checked with it are tiny.
        for (u32 y = 0; y < f.GetHeight() && !inside; ++y) inside = p >= f.GetRowTable()[y] && p < f.GetRowTable()[y] + row;
        if (!inside) out.push_back(*p);
    }
    return out;
}

// Hostile coordinates: calls that lie wholly on one side of the frame
// change nothing; no call writes outside the rows (canaries around and
// between them, guard pages beyond) and every call returns.
TEST(SimpleFrameBuffer, HostileCoordinatesStayInsideAndFinish) {
    // The frame is 13 x 9. With both values from low, or both from high, each call below lies
    // wholly to one side of it, since 13 is already the first column outside. The mixed values in
    // ext also give shapes that span the frame.
    const i32 low[] = {INT_MIN, INT_MIN + 1, -1}, high[] = {13, INT_MAX - 1, INT_MAX};
    const i32 ext[] = {INT_MIN, INT_MIN + 1, -1, 0, 7, INT_MAX - 1, INT_MAX};
    const double dbl[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          -1e300,
                          1e300,
                          -0.0,
                          3.5};
    auto calls = [](CVxSimpleFrameBuffer* f, i32 a, i32 b) {
        f->DrawLine({a, b}, {b, a}, 0xFF00FF00, nullptr);
        f->BlendLine({a, 3}, {b, 4}, 0x8000FF00, nullptr);
        f->BlendLine({3, a}, {3, b}, 0x8000FF00, nullptr);
        f->FillRect(CVxRect(a, b, b, a), 0x80808080, nullptr);
        f->BlendFrame(CVxRect(a, a, b, b), 0x80808080, nullptr);
        f->DrawFrame(CVxRect(a, 1, b, 8), 0xFF808080, nullptr);
        // The frame is both source and target, so extreme values reach the source region and the
        // target point at once.
        f->BlitFrom(*f, CVxRect(a, a, b, b), {b, a}, nullptr, true);
    };
    constexpr size_t kCanary = 48;
    for (u32 bpp : {3u, 4u}) {
        SCOPED_TRACE(bpp);
        // For bpp 3 a row of 39 bytes is padded to 40. That one byte belongs to the storage but to
        // no pixel, and the canary comparison covers it too.
        const size_t bytes = size_t((13 * bpp + 3) & ~3u) * 9;
        for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
            // Rows against the guard page, then with canary bytes in between.
            for (size_t canary : {size_t(0), kCanary}) {
                // Without canaries a stray access next to the guarded end faults at once, reads
                // included. With them, 48 bytes separate the rows from the page, and a stray write
                // there is found by comparison instead.
                GuardedBuffer mem(bytes + 2 * canary, guard);
                std::memset(mem.data(), 0xA5, mem.size());
                CVxSharedBuffer* shared = new CVxSharedBuffer(mem.data() + canary, bytes, bytes);
                CVxSimpleFrameBuffer frame(shared, 13, 9, bpp, false);
                shared->Release();
                CVxSimpleFrameBuffer* f = &frame;
                Pattern(*f, 3);
                // Taken after the pattern and before the calls. It holds the padding and the
                // canaries, which should still be 0xA5 at the end.
                const std::vector<u8> outside = OutsideBytes(*f, mem.data(), mem.data() + mem.size());
                const std::vector<u8> pixels = Bytes(*f);
                for (const auto* side : {&low, &high})
                    for (i32 a : *side)
                        for (i32 b : *side) calls(f, a, b);
                EXPECT_EQ(Bytes(*f), pixels) << "a call wholly outside the frame drew";
                for (i32 a : ext)
                    for (i32 b : ext) calls(f, a, b);
                for (double a : dbl)
                    for (double b : dbl) {
                        // Puts NaN, infinities and huge values into the end points, and the next
                        // call uses them as the width. A loop bounded by such a value without a
                        // check might never finish.
                        f->DrawLineAntialiased({a, 2}, {5, b}, 0xFFFFFFFF, 3, nullptr);
                        f->DrawLineAntialiased({1, 2}, {a, 4}, 0xFFFFFFFF, b, nullptr);
                    }
                f->DrawLineAntialiased({2, 2}, {3, 3}, 0x80FFFFFF, std::numeric_limits<double>::infinity(), nullptr);
                // Guards against a hollow pass: if every call were simply refused, the checks for
                // stray writes would succeed without testing anything.
                EXPECT_NE(Bytes(*f), pixels);  // the calls that meet the frame drew
                EXPECT_EQ(OutsideBytes(*f, mem.data(), mem.data() + mem.size()), outside);
            }
        }
    }
}

TEST(SimpleFrameBuffer, AntialiasedLineWidths) {
    auto f = Make(16, 16, 4);
    f->Clear(0);
    // A negative width draws nothing at all, whereas width 0 below still paints the pixels whose
    // centre is on the line.
    f->DrawLineAntialiased({2, 8}, {13, 8}, 0xFFFFFFFF, -1, nullptr);
    for (u32 x = 0; x < 16; ++x) EXPECT_EQ(Pixel32(*f, x, 8), 0u);
    f->DrawLineAntialiased({2, 8}, {13, 8}, 0xFFFFFFFF, 0, nullptr);  // still blends what lies on it
    EXPECT_EQ(Pixel32(*f, 7, 8), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel32(*f, 7, 9), 0u);
    f->Clear(0);
    f->DrawLineAntialiased({2, 8}, {13, 8}, 0xFFFFFFFF, 3, nullptr);
    EXPECT_EQ(Pixel32(*f, 7, 7), 0xFFFFFFFFu);  // inside r_in = 1
    EXPECT_EQ(Pixel32(*f, 7, 9), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel32(*f, 7, 11), 0u);
    EXPECT_EQ(Pixel32(*f, 7, 10), 0u);           // distance 2 = r_out: outside
    EXPECT_EQ(Pixel32(*f, 14, 8), 0xFFFFFFFFu);  // round end
    // Pixel (14, 9) is 1.414 away from the end (13, 8). Coverage falls from 256 at distance 1 to 0
    // at 2, so (2 - 1.414) * 256 gives 149, and on the cleared frame 255 * 149 >> 8 = 148 = 0x94
    // in each byte.
    EXPECT_EQ(Pixel32(*f, 14, 9), 0x94949494u);  // distance sqrt 2: coverage 149 of 256
    const CVxRect clip(0, 0, 7, 16);
    f->Clear(0);
    f->DrawLineAntialiased({2, 8}, {13, 8}, 0xFFFFFFFF, 3, &clip);
    EXPECT_EQ(Pixel32(*f, 7, 8), 0u);
    EXPECT_NE(Pixel32(*f, 6, 8), 0u);
}

// --- Copies

TEST(SimpleFrameBuffer, BlitFromANegativePointAtBothScales) {
    auto src = Make(6, 6, 4);
    Pattern(*src, 9);
    auto dst = Make(8, 8, 4, true);
    dst->Clear(0);
    // The part of the source left of and above the target is skipped: target pixel (0, 0) shows
    // source (2, 2), and column 4 would need source column 6, which does not exist.
    dst->BlitFrom(*src, {-2, -2}, nullptr, false);
    EXPECT_EQ(Pixel32(*dst, 0, 0), Pixel32(*src, 2, 2));
    EXPECT_EQ(Pixel32(*dst, 3, 3), Pixel32(*src, 5, 5));
    EXPECT_EQ(Pixel32(*dst, 4, 0), 0u);

    // Constructed with true, the target shows each source pixel as a 2 x 2 block, while the point
    // given to BlitFrom still counts target pixels. Two of them are one source pixel, so x = 0 and
    // 1 show source column 1, and x = 6 and 7 show column 4.
    CVxSimpleFrameBuffer twice(true);
    ASSERT_TRUE(twice.Allocate(8, 8, 4, false, 0, nullptr));
    twice.Clear(0);
    twice.BlitFrom(*src, {-2, -2}, nullptr, false);  // skips one source row and column
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) ASSERT_EQ(Pixel32(twice, x, y), Pixel32(*src, 1 + x / 2, 1 + y / 2)) << x << "," << y;
}

TEST(SimpleFrameBuffer, MagnifiedBlitWithOddClipsStaysInsideTheClip) {
    auto src = Make(7, 7, 4);
    Pattern(*src, 10);
    for (u8* const* r = src->GetWritableRowTable(); r != src->GetWritableRowTable() + 7; ++r)
        for (u32 x = 0; x < 7; ++x) (*r)[4 * x + 3] = 255;  // opaque: composite equals copy
    for (bool composite : {false, true})
        for (i32 ox : {-3, -2, -1, 0, 1})
            for (i32 oy : {-3, 0, 1}) {
                CVxSimpleFrameBuffer twice(true);
                ASSERT_TRUE(twice.Allocate(21, 17, 4, oy == 0, 0, nullptr));
                twice.Clear(0x01020304);
                // The background is read back rather than computed, since Clear stores the
                // premultiplied form of its colour.
                const u32 fill = Pixel32(twice, 0, 0);
                const CVxRect clip(1, 2, 18, 13);
                twice.BlitFrom(*src, {ox, oy}, &clip, composite);
                for (i32 y = 0; y < 17; ++y)
                    for (i32 x = 0; x < 21; ++x) {
                        // The 7 source pixels cover 14 target pixels from ox on, cut by the clip.
                        // With ox = -2 the clip starts at x = 1, where (1 + 2) / 2 = 1: the copy
                        // begins with the second half of a doubled pixel.
                        const bool covered =
                            x >= std::max(1, ox) && x < std::min(18, ox + 14) && y >= std::max(2, oy) && y < std::min(13, oy + 14);
                        const u32 want = covered ? Pixel32(*src, u32(x - ox) / 2, u32(y - oy) / 2) : fill;
                        ASSERT_EQ(Pixel32(twice, x, y), want) << composite << " " << ox << "," << oy << " at " << x << "," << y;
                    }
            }
}

TEST(SimpleFrameBuffer, BlitConvertsAndComposites) {
    auto src4 = Make(9, 2, 4);
    Pattern(*src4, 11);
    for (u32 x = 0; x < 9; ++x) {
        u8* p = src4->GetWritableRowTable()[0] + 4 * x;
        p[3] = u8(x * 30);
        // The composite rule adds the source bytes as they are, so they have to be premultiplied
        // first. At x = 0 alpha and colour are both 0 and the target must stay unchanged.
        for (int k = 0; k < 3; ++k) p[k] = PremulByte(p[k], p[3]);
    }
    for (u32 dbpp : {3u, 4u}) {
        auto dst = Make(9, 2, dbpp);
        Pattern(*dst, 12);
        const std::vector<u8> before = Bytes(*dst);
        dst->BlitFrom(*src4, {0, 0}, nullptr, true);
        for (u32 x = 0; x < 9; ++x) {
            const u8* s = Px(*src4, x, 0);
            for (u32 k = 0; k < dbpp; ++k)
                EXPECT_EQ(Px(*dst, x, 0)[k], u8(((before[x * dbpp + k] * (256 - s[3])) >> 8) + s[k])) << dbpp << " " << x;
        }
    }
    auto src3 = Make(5, 1, 3);
    Pattern(*src3, 13);
    auto dst = Make(5, 1, 4);
    // A source without alpha counts as opaque, so even with compositing asked for its colours are
    // stored as they are and the target alpha becomes 255.
    dst->BlitFrom(*src3, {0, 0}, nullptr, true);
    for (u32 x = 0; x < 5; ++x) {
        EXPECT_EQ(std::memcmp(Px(*dst, x, 0), Px(*src3, x, 0), 3), 0);
        EXPECT_EQ(Px(*dst, x, 0)[3], 255);
    }
}

TEST(SimpleFrameBuffer, BlitFromItselfReadsTheOriginalPixels) {
    auto f = Make(12, 9, 4);
    Pattern(*f, 14);
    // The copy holds the pixels before the blit. Reading from it avoids all overlap, so the same
    // call with it as the source gives the expected result for the blit within one frame.
    std::unique_ptr<CVxFrameBuffer> copy(f->Clone());
    auto want = Make(12, 9, 4);
    want->BlitFrom(*f, {0, 0}, nullptr, false);
    want->BlitFrom(*copy, CVxRect(0, 0, 10, 8), {2, 1}, nullptr, false);
    f->BlitFrom(*f, CVxRect(0, 0, 10, 8), {2, 1}, nullptr, false);
    EXPECT_EQ(Bytes(*f), Bytes(*want));
}

// Overlapping regions in every direction, copied and composited, top-down
// and bottom-up: each shows the pixels as they were before the blit.
TEST(SimpleFrameBuffer, OverlappingBlitsReadThePixelsBeforeTheBlit) {
    // A row shift needs the right order of rows, and a pure column shift the right order within a
    // row. Moving down by one from the top row would overwrite row 4 before it has been read, and
    // moving up has the same trouble from the other end.
    const SVxPoint shifts[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {2, 3}, {-3, -2}, {3, -1}};
    for (bool bottomUp : {false, true})
        for (bool composite : {false, true})
            for (const SVxPoint& d : shifts) {
                SCOPED_TRACE(::testing::Message() << bottomUp << composite << " " << d.x << "," << d.y);
                auto f = Make(13, 10, 4, bottomUp);
                Pattern(*f, 21);
                std::unique_ptr<CVxFrameBuffer> before(f->Clone());
                auto want = Make(13, 10, 4, bottomUp);
                // The expected frame starts with all the old pixels, so the comparison also covers
                // what lies outside the moved region.
                want->BlitFrom(*f, {0, 0}, nullptr, false);
                const CVxRect region(3, 3, 10, 7);
                want->BlitFrom(*before, region, {region.left + d.x, region.top + d.y}, nullptr, composite);
                f->BlitFrom(*f, region, {region.left + d.x, region.top + d.y}, nullptr, composite);
                EXPECT_EQ(Bytes(*f), Bytes(*want));
            }
}

TEST(SimpleFrameBuffer, CopiesBetweenPixelSizes) {
    auto f = Make(5, 3, 3, true);
    Pattern(*f, 15);
    CVxSimpleFrameBuffer t32, t24;
    ASSERT_TRUE(f->CopyTo32(t32, 0x7F));
    EXPECT_TRUE(t32.IsBottomUp());
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 5; ++x) {
            EXPECT_EQ(std::memcmp(Px(t32, x, y), Px(*f, x, y), 3), 0);
            EXPECT_EQ(Px(t32, x, y)[3], 0x7F);
        }
    ASSERT_TRUE(t32.CopyTo24(t24));
    EXPECT_EQ(Bytes(t24), Bytes(*f));
    // Works in place: the five pixels now take 15 bytes, padded to 16, and every row after the
    // first moves to a lower address.
    t32.StripAlpha();
    EXPECT_EQ(t32.GetBytesPerPixel(), 3u);
    EXPECT_EQ(t32.GetLineStride(), 16u);
    EXPECT_EQ(Bytes(t32), Bytes(*f));
    t32.StripAlpha();  // 3-byte: nothing
    EXPECT_EQ(Bytes(t32), Bytes(*f));

    // From a view whose last row ends at the storage's end, into a target
    // with a narrower stride: row by row on both sides.
    GuardedFrame g(9, 6, 4);
    Pattern(*g.frame, 16);
    g.frame->Crop(CVxRect(3, 2, 9, 6));
    CVxSimpleFrameBuffer same;
    ASSERT_TRUE(g.frame->CopyTo32(same, 0));
    EXPECT_EQ(same.GetLineStride(), 24u);
    // The source has alpha of its own, so it is copied as it is; the value 0 passed to CopyTo32
    // applies only to pixels that bring none.
    EXPECT_EQ(Bytes(same), Bytes(*g.frame));
}

TEST(SimpleFrameBuffer, RotateByColumns) {
    auto f = Make(3, 2, 4);
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 3; ++x) {
            const u32 v = 10 * y + x;
            std::memcpy(f->GetWritableRowTable()[y] + 4 * x, &v, 4);
        }
    ASSERT_TRUE(f->Rotate90(0));
    EXPECT_EQ(f->GetWidth(), 2u);
    EXPECT_EQ(f->GetHeight(), 3u);
    EXPECT_EQ(f->GetLineStride(), 8u);
    const u32 mode0[3][2] = {{0, 10}, {1, 11}, {2, 12}};
    // Mode 0 turns columns into rows: pixel (x, y) now shows what was at (y, x), so the frame
    // becomes 2 wide and 3 high.
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 2; ++x) EXPECT_EQ(Pixel32(*f, x, y), mode0[y][x]);
    // Starts from the result of mode 0 and not from the first frame. It takes the columns from
    // right to left and reads each from the bottom up, so both steps together turn the first frame
    // by 180 degrees.
    ASSERT_TRUE(f->Rotate90(1));
    const u32 mode1[2][3] = {{12, 11, 10}, {2, 1, 0}};
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 3; ++x) EXPECT_EQ(Pixel32(*f, x, y), mode1[y][x]);
    EXPECT_FALSE(f->Rotate90(2));
    EXPECT_FALSE(Make(3, 2, 3)->Rotate90(0));
}

TEST(SimpleFrameBuffer, PixelWideOperations) {
    auto f = Make(3, 1, 4);
    const u32 px[3] = {0xFF0080FFu, 0x80FFFFFFu, 0x00102030u};
    std::memcpy(f->GetWritableRowTable()[0], px, 12);
    // Each channel is multiplied by its component + 1 and divided by 256, so 255 changes nothing.
    // Green 0x80 becomes 128 * 128 >> 8 = 64 = 0x40. The colour argument has red in its low byte,
    // and alpha stays.
    f->MultiplyByColour(0x00FF7F00);  // red x 1/256, green x 128/256, blue x 1
    EXPECT_EQ(Pixel32(*f, 0, 0), 0xFF004000u);
    f->SetChannelOrderValue(CVxFrameBuffer::kOrderBGR);
    // The first call changed the pixels in place, so they are set again before the other channel
    // order is tried.
    std::memcpy(f->GetWritableRowTable()[0], px, 12);
    f->MultiplyByColour(0x00FF7F00);  // byte 0 is blue now
    EXPECT_EQ(Pixel32(*f, 0, 0), 0xFF0040FFu);
    f->SetAlpha(9);
    EXPECT_EQ(Px(*f, 2, 0)[3], 9);

    auto g = Make(2, 1, 3);
    g->GetWritableRowTable()[0][0] = 255, g->GetWritableRowTable()[0][1] = 255, g->GetWritableRowTable()[0][2] = 255;
    g->GetWritableRowTable()[0][3] = 255, g->GetWritableRowTable()[0][4] = 0, g->GetWritableRowTable()[0][5] = 0;
    // Alpha starts at 1 so that the 0 expected below proves that GetPixel wrote it. A 3-byte pixel
    // reports 0, not 255.
    u8 r, gr, b, a = 1;
    g->GetPixel(0, 0, r, gr, b, a);
    EXPECT_EQ(a, 0);
    // Column 5 does not exist in a frame 2 pixels wide; all four results must then be 0 instead of
    // keeping the values of the previous call.
    g->GetPixel(5, 0, r, gr, b, a);
    EXPECT_EQ(r | gr | b | a, 0);
    // The result is false when a pixel had to be changed, and true for the all-white frame below,
    // where nothing exceeds the limit.
    EXPECT_FALSE(g->LimitChroma());   // saturated red is limited
    EXPECT_EQ(Px(*g, 0, 0)[0], 255);  // white stays
    EXPECT_LT(Px(*g, 1, 0)[0], 255);
    auto w = Make(4, 4, 4);
    w->Clear(0xFFFFFFFF);
    EXPECT_TRUE(w->LimitChroma());
}

TEST(SimpleFrameBuffer, SwapExchangesEverything) {
    auto a = Make(3, 2, 4), b = Make(5, 4, 3, true);
    a->GetPipelinePath().AppendText("a");
    b->SetChannelOrderValue(CVxFrameBuffer::kOrderBGR);
    a->m_uMosaicPattern = 3;
    const u8* aData = a->GetData();
    a->Swap(*b);
    EXPECT_EQ(a->GetWidth(), 5u);
    EXPECT_TRUE(a->IsBottomUp());
    EXPECT_EQ(a->GetChannelOrder(), CVxFrameBuffer::kOrderBGR);
    // The storage changes hands by pointer, with no pixel copied, so b now has the very address
    // that a had before.
    EXPECT_EQ(b->GetData(), aData);
    EXPECT_EQ(b->m_uMosaicPattern, 3u);
    EXPECT_EQ(b->GetPipelinePath().GetCount(), 1u);
    EXPECT_TRUE(a->GetPipelinePath().IsEmpty());
}

TEST(SimpleFrameBufferThreaded, ViewsOverSharedStorageComeAndGoOnManyThreads) {
    CVxSharedBuffer* s = new CVxSharedBuffer(64 * 64 * 4);
    auto owner = std::make_unique<CVxSimpleFrameBuffer>(s, 64, 64, 4, false);
    s->Release();
    owner->Clear(0xFF102030);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([s, t] {
            // The raw pointer stays valid in the threads because the owner keeps its reference
            // until after the join. Each round adds and drops a share, so the four threads change
            // the count at the same time.
            for (int i = 0; i < 500; ++i) {
                CVxSimpleFrameBuffer view(s, 64, 64, 4, false);
                // Each thread gets a strip of 16 columns, and the rectangle below is relative to
                // that strip. No two threads write the same pixel, which leaves the share count as
                // the only state they contend for.
                view.Crop(CVxRect(t * 16, 0, t * 16 + 16, 64));
                view.FillRect(CVxRect(0, i % 64, 16, i % 64 + 1), 0xFF000000u | u32(t), nullptr);  // own columns only
            }
        });
    for (auto& th : threads) th.join();
    // Only the owner's share may be left. A lost update to the count would leave another number
    // here or free the storage too early.
    EXPECT_EQ(s->GetShareCount(), 1);
    // The 500 rounds pass over all 64 rows several times, so row 9 has been painted in each strip.
    // Reading it is in order only after the join.
    for (u32 t = 0; t < 4; ++t) EXPECT_EQ(Pixel32(*owner, t * 16 + 5, 9), 0xFF000000u | t);
}

}  // namespace

/*
 * Checks text drawing from font metrics through cached glyph runs and blending up to whole strings
 * placed on a canvas. Most drawing tests fill a canvas with a known byte, draw, and look for rows
 * that differ from it; the blend tests work out each expected byte themselves. Tests that call
 * psGetGlyph hold the font's mutex, while those that call DrawTextToCanvas or ptTextExtent do not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "TextTestSupport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "platform/glyphix/Tpx.h"
#include "platform/moxcore/MoxAssert.h"
#include "support/GuardedBuffer.h"

using namespace vxtext;

namespace {

std::unique_ptr<CVxSimpleFrameBuffer> Canvas(u32 w, u32 h, u32 bpp, bool bottomUp, u8 fill = 0) {
    std::unique_ptr<CVxSimpleFrameBuffer> c(CVxSimpleFrameBuffer::Create(w, h, bpp, bottomUp));
    // Filling through the row table works for both row orders and touches only the w * bpp bytes
    // that RowTouched later compares.
    for (u32 y = 0; y < h; ++y) std::memset(c->GetWritableRowTable()[y], fill, size_t(w) * bpp);
    return c;
}

// A write that leaves the fill value behind counts as untouched, so a test needs a text colour
// that differs from its fill.
bool RowTouched(const CVxSimpleFrameBuffer& c, u32 y, u8 fill) {
    const u8* p = c.GetRowTable()[y];
    for (u32 i = 0; i < c.GetWidth() * c.GetBytesPerPixel(); ++i)
        if (p[i] != fill) return true;
    return false;
}

// Rows of the canvas that changed, first and last, or -1.
std::pair<int, int> TouchedRows(const CVxSimpleFrameBuffer& c, u8 fill) {
    int first = -1, last = -1;
    for (u32 y = 0; y < c.GetHeight(); ++y)
        if (RowTouched(c, y, fill)) {
            if (first < 0) first = int(y);
            last = int(y);
        }
    return {first, last};
}

}  // namespace

TEST(Font, DejaVuSansMetricsAndExtents) {
    CVxFont* font = Sans();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetUnitsPerEm(), 2048u);
    EXPECT_EQ(font->GetAscent(), 1901);
    EXPECT_EQ(font->GetDescent(), 483);
    EXPECT_EQ(font->GetLineHeight(), 2384);
    struct {
        f32 size;
        // Line heights are scaled by size over units per em and rounded: 2384 * 10 / 2048 = 11.6
        // gives 12, and 2384 * 16 / 2048 = 18.6 gives 19. The extent is taller than the line in
        // both cases, so the two are not interchangeable.
        i32 line, height;
    } cases[] = {{10.0f, 12, 14}, {16.0f, 19, 20}};
    for (const auto& c : cases) {
        EXPECT_EQ(font->PixelSize(font->GetLineHeight(), c.size), c.line);
        const SVxPoint e = font->ptTextExtent("Hello", c.size);
        EXPECT_EQ(e.y, c.height);
        EXPECT_GT(e.x, 0);
    }
}

TEST(Font, CacheKeysFollowTextAndThreeDecimals) {
    CVxFont* font = Sans();
    CVxMutexLock lock(font->GetMutex());
    // The count can rise by exactly one only if this text has not been rendered at this size
    // before, so the string must stay unique to this test.
    const u64 before = TPX::RenderCount();
    CVxFont::SGlyphRef a = font->psGetGlyph("cache-key", 12.0f);
    // At three decimals 12.0004 and 12.0 are the same size and share one run, while 12.001 makes a
    // new key. Unlike names in a provider, texts keep their letter case.
    CVxFont::SGlyphRef b = font->psGetGlyph("cache-key", 12.0004f);
    EXPECT_EQ(a, b);
    EXPECT_EQ(TPX::RenderCount(), before + 1);
    EXPECT_NE(font->psGetGlyph("cache-key", 12.001f), a);
    EXPECT_NE(font->psGetGlyph("a", 12.0f), font->psGetGlyph("A", 12.0f));
}

TEST(Font, CrcCollidingTextsDrawTheirOwnRuns) {
    // Two key texts with the same CRC-32: "plumless12" and "buckeroo12"
    // collide under the standard CRC; check that they really do first.
    const CVxString k1 = "plumless12", k2 = "buckeroo12";
    // If the checksums differed, the rest would prove nothing, so the test stops here. Texts of
    // equal length with equal CRCs stay equal when the same ending is added to both.
    ASSERT_EQ(k1.GetCRC32(false), k2.GetCRC32(false));
    CVxFont* font = Sans();
    CVxMutexLock lock(font->GetMutex());
    CVxFont::SGlyphRef a = font->psGetGlyph("plumless", 12.0f), b = font->psGetGlyph("buckeroo", 12.0f);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // The first text still finds its own run, so the colliding one was stored beside it and did
    // not replace it.
    EXPECT_EQ(font->psGetGlyph("plumless", 12.0f), a);
}

TEST(Font, BlendIsExactOnASyntheticRun) {
    // A 3 x 2 run: coverages 0, 128, 255 / 255, 64, 1 (bottom row first).
    CVxFont::SGlyph g;
    g.left = 0;
    g.bottom = 0;
    g.width = 3;
    g.height = 2;
    g.bitmap.reset(new u8[24]());
    const u8 cov[6] = {0, 128, 255, 255, 64, 1};
    // Coverage sits in the first byte of each four-byte bitmap pixel; the other three stay zero.
    for (int i = 0; i < 6; ++i) g.bitmap[i * 4] = cov[i];
    const u32 colour = 0xC0306090u;
    // Through the bitmap and through its covered spans alike.
    for (bool spans : {false, true})
        for (u32 bpp : {3u, 4u})
            for (bool bottomUp : {false, true}) {
                // Spans stay on the run once built, so the passes without them have to come first
                // in the outer loop.
                if (spans) g.BuildSpans();
                auto c = Canvas(8, 8, bpp, bottomUp, 77);
                // The rectangle starts inside out, with the largest left and top and the smallest
                // right and bottom, so growing it by the run gives exactly the run's box. The
                // minimum is written as a difference because 2147483648 does not fit an int.
                CVxRect grown(2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1);
                CVxFont::BlendRun(*c, g, 2, 5, CVxRect(0, 0, 8, 8), colour, &grown);
                // The run starts at x = 2 and is 3 wide, so right is 5. Its bottom edge is 5 and
                // it is 2 high, so it fills rows 3 and 4; right and bottom are exclusive.
                EXPECT_EQ(grown.left, 2);
                EXPECT_EQ(grown.top, 3);
                EXPECT_EQ(grown.right, 5);
                EXPECT_EQ(grown.bottom, 5);
                const u32 alpha = colour >> 24;
                for (int row = 0; row < 2; ++row)
                    for (int x = 0; x < 3; ++x) {
                        // Bitmap row 0 (bottom) is canvas row 4.
                        const u8* px = c->GetRowTable()[4 - row] + (2 + x) * bpp;
                        const u32 cv = cov[row * 3 + x];
                        for (u32 k = 0; k < bpp; ++k) {
                            u32 want = 77;
                            if (cv) {
                                // For coverage 128 and alpha 192, a = 129 and kk = 129 * 192 >> 8
                                // = 96. Byte 0 of the colour is 144, so cb = 144 * 193 >> 8 = 108
                                // and the result is (77 * 160 + 129 * 108) >> 8 = 102. The fourth
                                // byte moves towards 255 instead: (178 * 96 + 77 * 256) >> 8 =
                                // 143.
                                const u32 a = cv + 1, kk = (a * alpha) >> 8;
                                const u32 cb = (((colour >> (8 * k)) & 0xFF) * (alpha + 1)) >> 8;
                                want = k < 3 ? std::min(255u, (77 * (256 - kk) + a * cb) >> 8) : ((255 - 77) * kk + 77 * 256) >> 8;
                            }
                            EXPECT_EQ(px[k], want) << bpp << bottomUp << row << x << k;
                        }
                    }
                EXPECT_FALSE(RowTouched(*c, 2, 77));
                EXPECT_FALSE(RowTouched(*c, 5, 77));
            }
}

TEST(Font, SpanBlendMatchesThePixelRuleOnEveryByte) {
    // Runs of 1 to 13 covered pixels (the four-pixel path and its tails)
    // over every destination byte pattern, with colours at the edges where
    // the colour sum reaches 256.
    CVxFont::SGlyph g;
    g.width = 13;
    g.height = 13;
    g.bitmap.reset(new u8[13 * 13 * 4]());
    for (u32 r = 0; r < 13; ++r)
        for (u32 x = 0; x <= r; ++x) g.bitmap[(r * 13 + x) * 4] = (x % 5 == 3) ? 0 : u8(1 + (r * 37 + x * 91) % 255);
    g.BuildSpans();
    // One span per row means that a hole of a single pixel does not split a span. The blend
    // therefore meets zero coverage inside spans and must leave those pixels alone.
    EXPECT_EQ(g.spans.size(), 13u);
    for (u32 colour : {0xFFFFFFFFu, 0x80FF10C0u, 0x01FFFFFFu, 0xFE00FF7Fu})
        for (u8 fill : {u8(0), u8(255), u8(77)}) {
            auto c = Canvas(16, 16, 4, true, fill);
            CVxFont::BlendRun(*c, g, 1, 14, CVxRect(0, 0, 16, 16), colour, nullptr);
            const u32 alpha = colour >> 24;
            for (u32 r = 0; r < 13; ++r)
                for (u32 x = 0; x < 13; ++x) {
                    const u32 cv = g.bitmap[(r * 13 + x) * 4];
                    const u8* px = c->GetRowTable()[13 - r] + (1 + x) * 4;
                    for (u32 k = 0; k < 4; ++k) {
                        u32 want = fill;
                        if (cv) {
                            const u32 a = cv + 1, kk = (a * alpha) >> 8;
                            const u32 cb = (((colour >> (8 * k)) & 0xFF) * (alpha + 1)) >> 8;
                            // The clamp is needed: with fill 255, colour byte 255, alpha 254 and
                            // coverage 199, a = 200, kk = 198 and cb = 254. The sum 255 * 58 + 200
                            // * 254 = 65590 shifts down to 256, which would wrap to 0 in a byte.
                            want = k < 3 ? std::min(255u, (fill * (256 - kk) + a * cb) >> 8) : ((255 - fill) * kk + fill * 256) >> 8;
                        }
                        ASSERT_EQ(px[k], want) << std::hex << colour << " fill " << int(fill) << " r" << r << " x" << x << " k" << k;
                    }
                }
        }
}

TEST(Font, AlignmentsThatDrawNothingAndAlphaZero) {
    CVxFont* font = Sans();
    struct {
        u32 h, v, colour;
    } cases[] = {{3, 4, 0xFFFFFFFFu}, {0, 6, 0xFFFFFFFFu}, {0, 1, 0xFFFFFFFFu}, {0, 4, 0x00FFFFFFu}};
    for (const auto& k : cases) {
        auto c = Canvas(64, 32, 4, true, 9);
        font->DrawTextToCanvas(*c, "Abc", SVxPoint{2, 20}, CVxRect(0, 0, 64, 32), 14.0f, k.colour, k.h, k.v, nullptr);
        EXPECT_EQ(TouchedRows(*c, 9).first, -1) << k.h << " " << k.v;
    }
}

TEST(Font, CountLines) {
    struct {
        const char* text;
        u32 lines;
    } cases[] = {{"", 0}, {"a", 1}, {"\r", 1}, {"\n", 1}, {"\r\n", 1}, {"\n\r", 1}, {"a\nb", 2}, {"a\r\n\r\nb", 3}, {"a\n\n", 2}};
    for (const auto& c : cases) EXPECT_EQ(CVxFont::CountLines(c.text), c.lines) << c.text;
}

TEST(Font, VerticalAlignmentsPlaceTheLines) {
    CVxFont* font = Sans();
    const f32 size = 10.0f;
    const int H = font->PixelSize(font->GetLineHeight(), size), D = font->PixelSize(font->GetDescent(), size);
    // "É" at y = 0 with alignment 5 writes nothing above row 0, and its top
    // stays within the first line.
    auto c = Canvas(40, 40, 4, false);
    font->DrawTextToCanvas(*c, "\xC3\x89", SVxPoint{1, 0}, CVxRect(0, 0, 40, 40), size, 0xFFFFFFFFu, 0, 5, nullptr);
    auto rows = TouchedRows(*c, 0);
    // TouchedRows gives -1 when nothing changed, so this check also proves that the letter was
    // drawn.
    EXPECT_GE(rows.first, 0);
    EXPECT_LT(rows.second, H + 1);
    // Two lines centred on y: the block spans about 2 (H + 1) around it.
    auto two = Canvas(40, 80, 3, true);
    font->DrawTextToCanvas(*two, "Hg\nHg", SVxPoint{1, 40}, CVxRect(0, 0, 40, 80), size, 0xFFFFFFFFu, 0, 2, nullptr);
    rows = TouchedRows(*two, 0);
    // H is 12 at this size, so the block has to stay within rows 27 to 53. It must also begin
    // above row 34, which a single centred line might not do.
    EXPECT_GE(rows.first, 40 - (H + 1));
    EXPECT_LE(rows.second, 40 + (H + 1));
    EXPECT_LT(rows.first, 40 - H / 2);
    EXPECT_GT(rows.second, 40 + H / 2 - D);
}

TEST(Font, DrawTextPutsItsPositionAtTheBottomLeft) {
    CVxFont* font = Sans();
    auto c = Canvas(60, 40, 4, true);
    c->SetChannelOrderValue(CVxFrameBuffer::kOrderBGR);
    // The low byte of the colour is red. On this BGR canvas it has to land in byte 2, although
    // BlendRun writes colour byte k to canvas byte k.
    c->DrawText("Hgy", SVxPoint{5, 30}, font, 14.0f, 0xFF0000FFu);
    auto rows = TouchedRows(*c, 0);
    EXPECT_LE(rows.second, 29);
    EXPECT_GE(rows.second, 27);  // the descenders reach down to it
    // The start value lies beyond the canvas width, so an empty canvas fails the upper bound
    // below.
    u32 minX = 1000;
    bool red = false;
    for (u32 y = 0; y < 40; ++y)
        for (u32 x = 0; x < 60; ++x) {
            const u8* px = c->GetRowTable()[y] + x * 4;
            if (px[0] | px[1] | px[2]) minX = std::min(minX, x);
            // BGR canvas: red is byte 2.
            if (px[2] > 200 && px[0] == 0) red = true;
        }
    EXPECT_GE(minX, 5u);
    EXPECT_LE(minX, 8u);
    EXPECT_TRUE(red);
}

TEST(Font, ClipRowsAreTheRowsWritten) {
    // A canvas whose rows sit against guard pages above and below: a text
    // straddling the top and bottom edges must write only inside.
    CVxFont* font = Sans();
    for (bool bottomUp : {false, true}) {
        const u32 w = 32, h = 16, stride = w * 4;
        vxtest::GuardedBuffer before(stride * h, vxtest::GuardedBuffer::Guard::kBefore);
        vxtest::GuardedBuffer after(stride * h, vxtest::GuardedBuffer::Guard::kAfter);
        for (auto* g : {&before, &after}) {
            CVxSimpleFrameBuffer canvas;
            // This allocation sets the size and the row table; the loop below then redirects each
            // row to the guarded memory, in reverse for a bottom-up canvas.
            ASSERT_TRUE(canvas.Allocate(w, h, 4, bottomUp, 0, nullptr));
            // Point the rows at the guarded memory.
            u8* const* rows = canvas.GetWritableRowTable();
            u8** writable = const_cast<u8**>(rows);
            for (u32 y = 0; y < h; ++y) writable[y] = g->data() + size_t(bottomUp ? h - 1 - y : y) * stride;
            // The clip rectangle is larger than the canvas and x starts at -3, so only the canvas
            // bounds can keep the writes inside. The heights run from above the first row to below
            // the last of 16.
            for (i32 y : {-6, 3, 14, 22})
                for (u32 v : {2u, 3u, 4u, 5u})
                    font->DrawTextToCanvas(canvas, "\xC3\x89gy", SVxPoint{-3, y}, CVxRect(-100, -100, 100, 100), 12.0f, 0xFFFFFFFFu, 0, v,
                                           nullptr);
            canvas.Allocate(w, h, 4, bottomUp, 0, nullptr);
        }
    }
}

TEST(Font, BadSizesAndHugeRunsDrawNothing) {
    CVxFont* font = Sans();
    // The capture has to exist before the loop, as the messages checked afterwards are raised
    // while the bad sizes are drawn.
    moxcore::debug::AssertCapture capture;
    for (f32 size : {0.0f, -4.0f, std::nanf(""), 1e6f}) {
        auto c = Canvas(16, 16, 4, true);
        font->DrawTextToCanvas(*c, "W", SVxPoint{0, 8}, CVxRect(0, 0, 16, 16), size, 0xFFFFFFFFu, 0, 4, nullptr);
        EXPECT_EQ(TouchedRows(*c, 0).first, -1) << size;
    }
    EXPECT_TRUE(capture.Has("Failed to allocate memory for buffer"));
    EXPECT_TRUE(capture.Has("Invalid glyph pointer received"));
    // A 1 MB label is measured but its run is refused, not allocated.
    const std::string label(1 << 20, 'W');
    EXPECT_EQ(font->ptTextExtent(CVxString(label.c_str()), 12.0f).x, 0);
    // Invalid UTF-8 draws replacement characters rather than failing.
    EXPECT_GT(font->ptTextExtent("\xFF\xFE\x80", 12.0f).x, 0);
}

TEST(Font, CacheStaysBoundedAndHandedOutRunsLive) {
    CVxFont* font = Sans();
    CVxMutexLock lock(font->GetMutex());
    CVxFont::SGlyphRef held = font->psGetGlyph("held run", 11.0f);
    ASSERT_TRUE(held);
    // Ten more distinct texts than the limit force evictions even from an empty cache. The run
    // held above must survive them, because its reference keeps it alive after the cache lets go.
    for (u32 i = 0; i < CVxFont::kMaxCachedRuns + 10; ++i) font->psGetGlyph(CVxString::FromDouble(i, 0), 9.0f);
    EXPECT_LE(font->GetCachedRunCount(), CVxFont::kMaxCachedRuns);
    EXPECT_LE(font->GetCachedBytes(), CVxFont::kMaxCacheBytes);
    EXPECT_GT(held->width, 0u);
    EXPECT_NE(held->bitmap.get(), nullptr);
    // Big runs push out the old ones by bytes.
    for (int i = 0; i < 12; ++i) font->psGetGlyph(CVxString::FromDouble(i, 0) + "MMMMMMMM", 400.0f);
    EXPECT_LE(font->GetCachedBytes(), CVxFont::kMaxCacheBytes);
}

TEST(Font, ThreadedDrawsShareOneFont) {
    CVxFont* font = Sans();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([font, t] {
            auto c = Canvas(64, 32, 4, true);
            for (int i = 0; i < 40; ++i) {
                // There are only 13 different texts, so the eight threads keep meeting on the same
                // cache entries. Each has its own canvas, which leaves the font as the shared
                // state. No lock is taken here, so the drawing and measuring calls must do their
                // own locking.
                const CVxString text = CVxString("thread ") + CVxString::FromDouble((t * 7 + i) % 13, 0);
                font->DrawTextToCanvas(*c, text, SVxPoint{1, 20}, CVxRect(0, 0, 64, 32), 12.0f, 0xFFFFFFFFu, 0, 4, nullptr);
                font->ptTextExtent(text, 10.0f);
            }
        });
    for (auto& th : threads) th.join();
}

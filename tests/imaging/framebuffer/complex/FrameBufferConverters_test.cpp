/*
 * Tests which converter takes a pair of formats and what bytes come out, from the registry order
 * up to the frame calls ConvertCopy, ConvertInPlace and CopyInto that use it. Converters are tried
 * in list order and the first to accept the pair does the work, so several inputs are chosen to
 * give different results by rounding, by keeping the top bits or by truncating. Samples are placed
 * and read straight in the rows, and the frame's pipeline text shows which road was taken. The
 * last tests move the data to odd addresses or up against a protected page to check how memory is
 * accessed.
 */
#include "imaging/framebuffer/complex/detail/VxFrameBufferConverters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/kernels/ChannelConvert.h"
#include "support/GuardedBuffer.h"

using Tintora::CVxChannelConverterList;
using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

// Returns the last n finished lines of the pipeline text, each followed by a bar, so one string
// comparison covers several steps. With fewer than n lines it returns them all, and text after the
// last line break is dropped.
std::string LastSteps(const CVxFrameBuffer& b, int n) {
    CVxString text;
    b.GetPipelinePath().ToString(text);
    std::string all = text.GetText();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == '\n') {
            lines.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    std::string out;
    // The size is compared before subtracting because lines.size() - n is unsigned and would wrap
    // to a huge index when there are fewer than n lines.
    for (size_t i = lines.size() >= size_t(n) ? lines.size() - n : 0; i < lines.size(); ++i) out += lines[i] + "|";
    return out;
}

// Index counts samples and not pixels: in a 16-bit RGB frame, index 1 is the green of pixel 0, at
// bytes 2 and 3. memcpy allows any address, and the value keeps the byte order of memory, so the
// caller has to swap samples of a frame in the other byte order.
template <class T>
T Sample(const CVxComplexFrameBuffer& b, u32 y, u32 index) {
    T v;
    std::memcpy(&v, b.GetRowTable()[y] + index * sizeof(T), sizeof(T));
    return v;
}

// Writes through the row table, which does not separate shared storage as GetWritableData does.
// Call it before the frame is copied, or the frames that share its storage change too.
template <class T>
void SetSample(CVxComplexFrameBuffer& b, u32 y, u32 index, T v) {
    std::memcpy(const_cast<u8*>(b.GetRowTable()[y]) + index * sizeof(T), &v, sizeof(T));
}

}  // namespace

TEST(FrameBufferConverters, RegistryOrderAtStartUp) {
    // The order matters because the first converter that accepts a pair is used. The count is
    // asserted first, since the checks below follow pNext twice without testing for null.
    auto* node = CVxChannelConverterList::Get().GetHead();
    ASSERT_EQ(CVxChannelConverterList::Get().GetCount(), 3u);
    EXPECT_NE(dynamic_cast<CVxDefaultChannelConverter*>(node->pData), nullptr);
    EXPECT_NE(dynamic_cast<CVxScalarFrameBufferConverter*>(node->pNext->pData), nullptr);
    EXPECT_NE(dynamic_cast<CVxFallbackFrameBufferConverter*>(node->pNext->pNext->pData), nullptr);
    // The optimised converter is not in the list and declines even the float to 8-bit pair here; a
    // later test calls its Convert directly.
    EXPECT_FALSE(CVxOptimizedFrameBufferConverter().CanConvert(F(1024, 6, 1, 0, 1, 0, 0), F(1024, 0, 1, 0, 1, 0, 0)));
}

TEST(FrameBufferConverters, DefaultConverterTables) {
    const CVxDefaultChannelConverter conv;
    struct Case {
        F from, to;
        bool ok;
    };
    // Despite the name, the table also holds pairs that must be refused: a big-endian source,
    // float RGB to 8 bits, a mere reorder at equal depth, grey, and a target of precision 2.
    const Case accept[] = {
        {F(768, 0, 1, 0, 1, 0, 0), F(768, 3, 1, 0, 1, 0, 0), true},  {F(768, 1, 1, 0, 1, 0, 0), F(1024, 0, 1, 0, 1, 0, 0), true},
        {F(768, 4, 1, 0, 1, 0, 0), F(768, 6, 0, 0, 1, 0, 0), true},  {F(768, 3, 1, 1, 1, 0, 0), F(768, 0, 1, 0, 1, 0, 0), false},
        {F(768, 6, 1, 0, 1, 0, 0), F(768, 0, 1, 0, 1, 0, 0), false}, {F(768, 3, 1, 0, 1, 0, 0), F(768, 3, 0, 0, 1, 0, 0), false},
        {F(256, 0, 1, 0, 1, 0, 0), F(256, 3, 1, 0, 1, 0, 0), false}, {F(768, 0, 1, 0, 1, 0, 0), F(768, 2, 1, 0, 1, 0, 0), false},
    };
    for (const Case& c : accept) EXPECT_EQ(conv.CanConvert(c.from, c.to), c.ok);

    // 8 to 16 bits, and a big-endian target gets swapped samples.
    for (u8 be : {0, 1}) {
        CVxComplexFrameBuffer* b8 = CVxComplexFrameBuffer::Create(2, 1, F(768, 0, 1, 0, 1, 0, 0));
        u8* p = const_cast<u8*>(b8->GetRowTable()[0]);
        // Widening repeats the byte, which is the same as multiplying by 257: 255 becomes 65535
        // and 128 becomes 32896.
        p[0] = 255, p[1] = 128, p[2] = 0;
        CVxComplexFrameBuffer* b16 = b8->ConvertCopy(F(768, 3, 1, be, 1, 0, 0));
        ASSERT_NE(b16, nullptr);
        const u16 v128 = Sample<u16>(*b16, 0, 1);
        EXPECT_EQ(Sample<u16>(*b16, 0, 0), 65535);
        EXPECT_EQ(be ? u16(__builtin_bswap16(v128)) : v128, 32896);
        // Two steps are fetched but only the first 16 characters compared, so the test fixes the
        // step that names the copy conversion and leaves the one after it open.
        EXPECT_EQ(LastSteps(*b16, 2).substr(0, 16), "Copy conversion|");
        delete b8;
        delete b16;
    }
    // 16 bits to 8 through the tables (RGB) and the kernels (RGBA).
    for (u32 type : {768u, 1024u}) {
        CVxComplexFrameBuffer* b16 = CVxComplexFrameBuffer::Create(20, 1, F(type, 3, 1, 0, 1, 0, 0));
        // 32767 is 0x7FFF, whose top byte is 127, and scaling gives 127.498, so 127 holds for the
        // tables and the kernels alike.
        SetSample<u16>(*b16, 0, 0, 32767);
        SetSample<u16>(*b16, 0, 1, 65535);
        CVxComplexFrameBuffer* b8 = b16->ConvertCopy(F(1024, 0, 1, 0, 1, 0, 0));
        ASSERT_NE(b8, nullptr);
        EXPECT_EQ(b8->GetRowTable()[0][0], 127);
        EXPECT_EQ(b8->GetRowTable()[0][1], 255);
        delete b16;
        delete b8;
    }
    // Half infinity and -1 to 8 bits.
    CVxComplexFrameBuffer* h = CVxComplexFrameBuffer::Create(1, 1, F(768, 4, 1, 0, 1, 0, 0));
    SetSample<u16>(*h, 0, 0, 0x7C00);
    SetSample<u16>(*h, 0, 1, FloatToHalf(-1.0f));
    SetSample<u16>(*h, 0, 2, FloatToHalf(0.5f));
    CVxComplexFrameBuffer* h8 = h->ConvertCopy(F(768, 0, 1, 0, 1, 0, 0));
    ASSERT_NE(h8, nullptr);
    EXPECT_EQ(h8->GetRowTable()[0][0], 255);
    EXPECT_EQ(h8->GetRowTable()[0][1], 0);
    // 0.5 * 255 = 127.5 is rounded up here. The float road of the fallback truncates the same
    // input to 127, as a later test expects, so this value also tells which converter ran.
    EXPECT_EQ(h8->GetRowTable()[0][2], 128);
    delete h;
    delete h8;
}

TEST(FrameBufferConverters, ScalarConverterKeepsOrientation) {
    for (u32 w : {5u, 32u}) {
        CVxComplexFrameBuffer* g = CVxComplexFrameBuffer::Create(w, 2, F(256, 3, 0, 0, 1, 0, 0));
        // The low byte is dropped and not rounded: 0x01FF must give 1, although 511 / 257 = 1.99
        // is nearer to 2.
        SetSample<u16>(*g, 0, 0, 0x01FF);
        SetSample<u16>(*g, 1, 0, 0xFFFF);
        CVxComplexFrameBuffer* out = g->ConvertCopy(F(256, 0, 0, 0, 0, 0, 0));  // the other direction
        ASSERT_NE(out, nullptr);
        // The row table follows the picture, so the top row stays row 0 even though the target
        // stores its rows from the bottom up.
        EXPECT_EQ(out->GetRowTable()[0][0], 1);
        EXPECT_EQ(out->GetRowTable()[1][0], 255);
        EXPECT_EQ(out->GetData()[0], 255);  // stored bottom row first
        delete g;
        delete out;
    }
}

TEST(FrameBufferConverters, FirstAcceptingConverterWins) {
    // A field of 1022: the default converter's kernel keeps its top 8 bits
    // (255); the float road of the fallback would truncate 254.75.
    CVxComplexFrameBuffer* b = CVxComplexFrameBuffer::Create(9, 1, F(768, 1, 1, 0, 1, 0, 0));
    // With order 1 red occupies the top ten bits, 22 to 31, so this sets red to 1022 and green and
    // blue to 0. Keeping the top 8 bits gives 1022 >> 2 = 255.
    for (u32 x = 0; x < 9; ++x) SetSample<u32>(*b, 0, x, 1022u << 22);
    CVxComplexFrameBuffer* out = b->ConvertCopy(F(1024, 0, 1, 0, 1, 0, 0));
    ASSERT_NE(out, nullptr);
    for (u32 x = 0; x < 9; ++x) EXPECT_EQ(out->GetRowTable()[0][4 * x], 255) << x;
    // The source has no alpha, so the converter has to fill in full opacity.
    EXPECT_EQ(out->GetRowTable()[0][3], 255);
    delete b;
    delete out;
}

TEST(FrameBufferConverters, OptimisedAndFallbackConverters) {
    // Misaligned data: refused before anything is written.
    const F rgbaF(1024, 6, 1, 0, 1, 0, 0), rgba8(1024, 0, 1, 0, 1, 0, 0);
    Tintora::CVxSharedBuffer* storage = new Tintora::CVxSharedBuffer(4096);
    // The last argument is the byte offset into the storage. Four bytes keep each float aligned
    // but take the rows off the 16-byte boundary.
    CVxComplexFrameBuffer src(storage, 8, 2, rgbaF, 4);
    CVxComplexFrameBuffer* dst = CVxComplexFrameBuffer::Create(8, 2, rgba8);
    // The fill value shows whether a refused conversion has already touched the target, which
    // matters because another converter may then be given the same pair.
    std::memset(dst->GetWritableData(), 0x5A, dst->GetImageBytes());
    EXPECT_FALSE(CVxOptimizedFrameBufferConverter().Convert(src, *dst));
    EXPECT_EQ(dst->GetData()[0], 0x5A);
    // The fallback then takes the float road.
    const f32 v[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // Pixel 3 of row 1 starts at byte 12 in the 8-bit target. Its green, 0.5 * 255 = 127.5, is
    // truncated to 127.
    src.SetPixel(3, 1, v);
    EXPECT_TRUE(CVxFallbackFrameBufferConverter().Convert(src, *dst));
    EXPECT_EQ(dst->GetRowTable()[1][12], 255);
    EXPECT_EQ(dst->GetRowTable()[1][13], 127);
    // Gives up the reference the test got from new; src holds its own and keeps the storage alive
    // until it goes out of scope.
    storage->Release();

    // Identical formats, storage and geometry: nothing to do, success.
    CVxComplexFrameBuffer same(*dst);
    EXPECT_TRUE(CVxFallbackFrameBufferConverter().Convert(*dst, same));
    EXPECT_EQ(same.GetStorage(), dst->GetStorage());
    delete dst;
}

// Every 10-bit word target against c0 << 22 | c1 << 12 | c2 << 2 of the
// clamped, rounded channels, in both byte orders and both source layouts.
TEST(FrameBufferConverters, TenBitWordsFollowTheKernelFormula) {
    // The list mixes values below 0 and above 1, NaN, and products that fall on or near half a
    // code, because clamping and rounding go wrong there.
    const f32 values[] = {0.0f, 1.0f, 0.5f, -3.0f, 7.0f, NAN, 0.25f, 511.5f / 1023, 0.999f, 1e-4f};
    for (u32 sourceType : {1024u, 768u})
        for (u32 order : {0u, 1u})
            for (u8 be : {0, 1}) {
                SCOPED_TRACE(testing::Message() << sourceType << " order " << order << " be " << int(be));
                const u32 w = 11;
                CVxComplexFrameBuffer* s = CVxComplexFrameBuffer::Create(w, 2, F(sourceType, 6, 1, 0, 1, 0, 0));
                ASSERT_NE(s, nullptr);
                const u32 n = sourceType == 1024 ? 4 : 3;
                // The offset 3 * k gives the channels of a pixel different values, and y shifts
                // the second row by one. With 11 pixels for ten values, each value passes through
                // every channel in each row.
                for (u32 y = 0; y < 2; ++y)
                    for (u32 x = 0; x < w; ++x)
                        for (u32 k = 0; k < n; ++k) SetSample<f32>(*s, y, x * n + k, values[(x + 3 * k + y) % 10]);
                CVxComplexFrameBuffer* t = s->ConvertCopy(F(768, 1, order, be, 1, 0, 0));
                ASSERT_NE(t, nullptr);
                for (u32 y = 0; y < 2; ++y)
                    for (u32 x = 0; x < w; ++x) {
                        const f32 r = values[(x + y) % 10], g = values[(x + 3 + y) % 10], b = values[(x + 6 + y) % 10];
                        // Order 1 puts red in the top field and order 0 puts blue there, with
                        // green in the middle either way. For x = 0, y = 0 red is 0, green is -3
                        // clamped to 0 and blue is 0.25 * 1023 = 255.75, rounded to 256: the word
                        // is 256 << 2 = 1024 in order 1 and 256 << 22 = 1073741824 in order 0.
                        const f32 first = order ? r : b, third = order ? b : r;
                        u32 word = VxFloatTo10(first) << 22 | VxFloatTo10(g) << 12 | VxFloatTo10(third) << 2;
                        if (be) word = __builtin_bswap32(word);
                        EXPECT_EQ(Sample<u32>(*t, y, x), word) << x;
                    }
                delete s;
                delete t;
            }
}

TEST(FrameBufferConverters, ConvertCopyInPlaceAndCopyInto) {
    const F rgba8(1024, 0, 1, 0, 1, 0, 0);
    CVxComplexFrameBuffer* b = CVxComplexFrameBuffer::Create(6, 3, rgba8);
    std::memset(b->GetWritableData(), 77, b->GetImageBytes());
    // Compatible, or different only in the buffer size: a shared copy.
    for (u64 size : {u64(0), u64(1) << 20}) {
        F f = rgba8;
        f.bufferSize = size;
        CVxComplexFrameBuffer* c = b->ConvertCopy(f);
        ASSERT_NE(c, nullptr);
        // Equal storage shows that no pixel was copied; a different buffer size alone does not
        // call for a conversion.
        EXPECT_EQ(c->GetStorage(), b->GetStorage());
        EXPECT_EQ(LastSteps(*c, 1), "Constructed as a copy (see pipeline above)|");
        delete c;
    }
    // A wider target cannot be converted in place: copied instead.
    ASSERT_TRUE(b->ConvertInPlace(F(1024, 6, 1, 0, 1, 0, 0)));
    EXPECT_EQ(b->GetFormat().precision, 6u);
    EXPECT_EQ(LastSteps(*b, 1), "Copy conversion was invoked from in-place (in-place failed)|");
    f32 p[4];
    b->GetPixel(5, 2, p);
    EXPECT_FLOAT_EQ(p[0], 77 / 255.0f);

    // Equal strides convert in place, walking the storage forwards in both
    // row directions; a copy sharing the storage keeps its pixels.
    for (u8 topToBottom : {1, 0}) {
        CVxComplexFrameBuffer* t = CVxComplexFrameBuffer::Create(9, 4, F(768, 1, 1, 0, topToBottom, 0, 0));
        // Each part is placed in the top 8 bits of its ten-bit field, so the conversion should
        // give red 4 * y + 1, green 0x80 and blue x + 1. Row and column can both be read from the
        // result, which exposes rows walked in the wrong order.
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 9; ++x) SetSample<u32>(*t, y, x, (4 * y + 1) << 24 | 0x80u << 14 | (x + 1) << 4);
        // Must be made before the conversion: it shares the storage that is about to be rewritten,
        // and its word for row 3, pixel 8 is checked afterwards.
        CVxComplexFrameBuffer keep(*t);
        ASSERT_TRUE(t->ConvertInPlace(F(1024, 0, 1, 0, topToBottom, 0, 0)));
        EXPECT_EQ(LastSteps(*t, 2).substr(0, 20), "In-place conversion|");
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 9; ++x) {
                EXPECT_EQ(t->GetRowTable()[y][4 * x], 4 * y + 1);
                EXPECT_EQ(t->GetRowTable()[y][4 * x + 2], x + 1);
            }
        EXPECT_EQ(Sample<u32>(keep, 3, 8), (13u << 24 | 0x80u << 14 | 9u << 4));
        delete t;
    }

    // Into a simple frame: rows copied into its memory.
    CVxComplexFrameBuffer* c8 = CVxComplexFrameBuffer::Create(100, 2, rgba8);
    std::memset(c8->GetWritableData(), 9, c8->GetImageBytes());
    CVxSimpleFrameBuffer* simple = CVxSimpleFrameBuffer::Create(100, 2, 4, false);
    ASSERT_TRUE(c8->CopyInto(*simple));
    // Byte 399 is the last of the second row, 100 * 4 - 1, so the whole row must have been copied.
    EXPECT_EQ(simple->GetRowTable()[1][399], 9);
    EXPECT_NE(simple->GetData(), c8->GetData());
    // Into an owned complex buffer: shared.
    CVxComplexFrameBuffer* other = CVxComplexFrameBuffer::Create(100, 2, rgba8);
    ASSERT_TRUE(c8->CopyInto(*other));
    // The target lets go of the storage it was created with and refers to the source's instead.
    EXPECT_EQ(other->GetStorage(), c8->GetStorage());
    // Into another format: converted.
    CVxComplexFrameBuffer* wide = CVxComplexFrameBuffer::Create(100, 2, F(768, 3, 0, 0, 1, 0, 0));
    ASSERT_TRUE(c8->CopyInto(*wide));
    // All channels hold 9, so the changed channel order does not affect the value; widening gives
    // 9 * 257 = 2313.
    EXPECT_EQ(Sample<u16>(*wide, 1, 0), 9 * 257);
    CVxComplexFrameBuffer* small = CVxComplexFrameBuffer::Create(10, 2, rgba8);
    // A target of another width is refused, since CopyInto does not scale or crop.
    EXPECT_FALSE(c8->CopyInto(*small));
    delete b;
    delete c8;
    delete simple;
    delete other;
    delete wide;
    delete small;
}

// Views may start anywhere in their storage: 16-bit samples on odd
// addresses are read and written whole, without misaligned access.
TEST(FrameBufferConverters, RowsOnOddAddresses) {
    Tintora::CVxSharedBuffer* storage = new Tintora::CVxSharedBuffer(4096);
    // Offset 1 puts each 16-bit sample on an odd address. The assertion below makes sure that the
    // view really uses this storage, without which the offset would prove nothing.
    CVxComplexFrameBuffer odd(storage, 5, 3, F(768, 3, 1, 0, 1, 0, 0), 1);
    ASSERT_EQ(odd.GetStorage(), storage);
    const f32 v[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 5; ++x) odd.SetPixel(x, y, v);
    for (const F& target : {F(768, 6, 0, 0, 1, 0, 0), F(1024, 4, 1, 1, 1, 0, 0), F(1024, 0, 1, 0, 1, 0, 0)}) {
        std::unique_ptr<CVxComplexFrameBuffer> out(odd.ConvertCopy(target));
        ASSERT_NE(out, nullptr);
        f32 p[4];
        out->GetPixel(4, 2, p);
        // The tolerance allows for the 8-bit target, where 0.25 * 255 = 63.75 may be stored as 63,
        // or 0.247.
        EXPECT_NEAR(p[0], 0.25f, 1e-2f);
        EXPECT_NEAR(p[2], 1.0f, 1e-2f);
    }
    storage->Release();
}

// Sources whose last row ends against a protected page: a view cropped on
// its left, or a tight buffer whose width is no whole kernel step. Every
// conversion reads each row's pixels and nothing after them.
TEST(FrameBufferConverters, ConversionsReadOnlyTheSourcePixels) {
    struct Case {
        const char* what;
        F source;
        u32 width, height, cropLeft;
        F target;
        // Zero demands that samples pass through unchanged. 0.6 of a code allows rounding but not
        // truncation: 0.125 * 255 = 31.875 may become 32, while 31 would be off by 0.875 of a
        // code.
        f32 tolerance;
    } cases[] = {
        {"8-bit RGB view, rows copied", F(768, 0, 1, 0, 1, 0, 0), 8, 3, 1, F(768, 0, 1, 0, 1, 0, 0), 0.0f},
        {"16-bit RGB view, bytes swapped", F(768, 3, 1, 0, 1, 0, 0), 4, 3, 1, F(768, 3, 1, 1, 1, 0, 0), 0.0f},
        {"16-bit RGBA view, to 8 bits", F(1024, 3, 1, 0, 1, 0, 0), 20, 2, 1, F(1024, 0, 0, 0, 1, 0, 0), 1.0f / 255},
        // Target strides of whole 16-byte units take the kernels.
        {"float RGBA, a partial step", F(1024, 6, 1, 0, 1, 0, 0), 5, 2, 0, F(1024, 0, 1, 0, 1, 0, 32), 0.6f / 255},
        {"float RGBA, orders swapped", F(1024, 6, 0, 0, 1, 0, 0), 5, 2, 0, F(1024, 0, 1, 0, 1, 0, 32), 0.6f / 255},
        {"float RGBA to 8-bit RGB", F(1024, 6, 1, 0, 1, 0, 0), 7, 2, 0, F(768, 0, 1, 0, 1, 0, 32), 0.6f / 255},
        {"float RGBA to 10-bit", F(1024, 6, 0, 0, 1, 0, 0), 3, 2, 0, F(768, 1, 1, 0, 1, 0, 16), 0.6f / 1023},
    };
    for (const Case& c : cases) {
        const u64 bytes = c.source.LineStrideFor(c.width) * c.height;
        // The block is exactly as long as the rows, so a read past the last one meets the
        // protected page. It is declared before the storage and the frames that use it, and is
        // therefore destroyed after them.
        vxtest::GuardedBuffer memory(bytes);
        Tintora::CVxSharedBuffer* storage = new Tintora::CVxSharedBuffer(memory.data(), bytes, 0);
        CVxComplexFrameBuffer source(storage, c.width, c.height, c.source, 0);
        storage->Release();
        ASSERT_EQ(source.GetStorage(), storage) << c.what;
        for (u32 y = 0; y < c.height; ++y)
            for (u32 x = 0; x < c.width; ++x) {
                // Eighths and quarters are exact in floats, and within a row the first eight
                // pixels all differ in red, so a shift by one pixel is seen.
                const f32 v[4] = {f32(x % 8) / 8, f32(y + 1) / 4, 0.5f, 0.75f};
                source.SetPixel(x, y, v);
            }
        // Cropping moves the start of each row by one pixel but keeps the stride. In the 8-bit RGB
        // case, copying a full stride from the last row would then read 3 bytes past the end.
        if (c.cropLeft) source.Crop(CVxRect(i32(c.cropLeft), 0, i32(c.width), i32(c.height)));
        std::unique_ptr<CVxComplexFrameBuffer> copy(source.ConvertCopy(c.target));
        ASSERT_TRUE(copy) << c.what;
        // The copy shares the guarded storage, so the conversion has to leave those pixels alone:
        // source is still read below for the expected values.
        CVxComplexFrameBuffer inPlace(source);
        ASSERT_TRUE(inPlace.ConvertInPlace(c.target)) << c.what;
        for (u32 y = 0; y < source.GetHeight(); ++y)
            for (u32 x = 0; x < source.GetWidth(); ++x) {
                f32 want[4], got[4], again[4];
                source.GetPixel(x, y, want);
                copy->GetPixel(x, y, got);
                inPlace.GetPixel(x, y, again);
                for (u32 k = 0; k < 3; ++k) {
                    EXPECT_NEAR(got[k], want[k], c.tolerance) << c.what << " " << x << "," << y << " " << k;
                    // Both calls convert the same pixels to the same format, so their results must
                    // be equal with no tolerance.
                    EXPECT_EQ(again[k], got[k]) << c.what << " " << x << "," << y << " " << k;
                }
            }
    }
}

/*
 * Checks how a frame format turns its type, precision and minimum stride into pixel sizes and row
 * strides, when two formats count as compatible, and how a format is written as text. Pixel size
 * feeds the row stride, and the stored minimum can only raise that stride. SetAlignedLineStride
 * writes this minimum, and LineStrideFor then reads it back. The last test follows the text into a
 * pipeline step, which keeps it unchanged through cloning and path copies.
 */
#include "imaging/framebuffer/VxFrameBufferFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using F = SVxFrameBufferFormat;

// Channel order, byte order, direction and buffer size stay 0, so the size and stride tests vary
// only the fields that affect the result.
F Fmt(u32 type, u32 precision, u32 minLineStride = 0) { return F(type, precision, 0, 0, 0, 0, minLineStride); }

// AppendText adds to the string it is given, so each call starts with an empty one. The result is
// copied into a std::string before the local string is destroyed.
std::string Text(const F& f) {
    CVxString out;
    f.AppendText(out);
    return out.GetText();
}

TEST(FrameBufferFormat, DefaultIsEightBitRGBBlueFirstBottomToTop) {
    const F f;
    EXPECT_EQ(f.type, 768u);
    EXPECT_EQ(f.precision, 0u);
    EXPECT_EQ(f.channelOrder, 0u);
    EXPECT_EQ(f.bigEndian, 0);
    EXPECT_EQ(f.topToBottom, 0);
    EXPECT_EQ(f.bufferSize, 0u);
    EXPECT_EQ(f.minLineStride, 0u);
    // Each argument is checked against its own field to catch a mix-up in constructor order. The
    // buffer size is above 2^32, so it must be held in 64 bits.
    const F g(1024, 6, 1, 1, 1, 5000000000ull, 16000);
    EXPECT_EQ(g.type, 1024u);
    EXPECT_EQ(g.precision, 6u);
    EXPECT_EQ(g.channelOrder, 1u);
    EXPECT_EQ(g.bigEndian, 1);
    EXPECT_EQ(g.topToBottom, 1);
    EXPECT_EQ(g.bufferSize, 5000000000ull);
    EXPECT_EQ(g.minLineStride, 16000u);
}

// The second byte of the type is the channel count: 768 is 0x300, so three channels, and at 16
// bits a pixel takes 3 * 2 = 6 bytes. A result of 0 bytes means that a pixel has no whole-byte
// size, or that the format is invalid. The bits per channel depend on precision alone, so 0xFF00
// still gives 8.
TEST(FrameBufferFormat, BytesAndBitsPerPixel) {
    struct Case {
        u32 type, precision, bytes, bits;
    };
    const Case cases[] = {
        {256, 0, 1, 8},    {768, 0, 3, 8},    {1024, 0, 4, 8},  {768, 1, 4, 10},  // one word per RGB pixel
        {256, 1, 0, 10},   {1024, 1, 0, 10},                                      // sample streams: pixels off byte boundaries
        {256, 2, 4, 10},   {768, 2, 4, 10},   {1024, 2, 4, 10}, {768, 3, 6, 16},          {1024, 4, 8, 16},
        {256, 5, 4, 32},   {1024, 6, 16, 32}, {768, 7, 0, 0},   {1024, 0xFFFFFFFF, 0, 0},  // precision out of range: no table read
        {0xFF00, 0, 0, 8},                                                                 // negative channel count in the type byte
        {0x0301, 0, 3, 8},                                                                 // not a named type, still three channels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " precision " << c.precision);
        const F f = Fmt(c.type, c.precision);
        EXPECT_EQ(f.BytesPerPixel(), c.bytes);
        EXPECT_EQ(f.BitsPerChannel(), c.bits);
    }
}

// Rows are padded to 4 bytes: five RGB8 pixels take 15 bytes and become 16. Precision 1 packs
// three samples into each 32-bit word, so five RGBA pixels are 20 samples in 7 words, or 28 bytes.
// The result is 64 bits wide, and at the largest width RGB8 gives 12884901885 padded to
// 12884901888.
TEST(FrameBufferFormat, LineStrideForWidth) {
    struct Case {
        u32 type, precision, minLineStride, width;
        u64 stride;
    };
    const Case cases[] = {
        {1024, 1, 0, 5, 28},  // (20 + 2) / 3 words
        {256, 1, 0, 1, 4},
        {256, 1, 0, 3, 4},
        {256, 1, 0, 4, 8},  // each row starts on a new word
        {768, 1, 0, 7, 28},
        {768, 2, 0, 7, 28},
        {256, 2, 0, 3, 12},
        {768, 0, 0, 5, 16},
        {768, 0, 64, 5, 64},
        {768, 0, 64, 100, 300},  // the minimum only raises
        {256, 0, 0, 1, 4},
        {1024, 6, 0, 3, 48},
        {768, 3, 0, 3, 20},
        {768, 0, 0, 0, 0},
        {768, 0, 64, 0, 64},
        {768, 7, 12, 100, 12},  // invalid precision: just the minimum
        // Past 32 bits: exact, no wrap.
        {1024, 6, 0, 0xFFFFFFFFu, 0xFFFFFFFFull * 16},
        {768, 0, 0, 0xFFFFFFFFu, 12884901888ull},
        {1024, 1, 0, 0xFFFFFFFFu, (0xFFFFFFFFull * 4 + 2) / 3 * 4},
        {1024, 0, 0, 0x40000000u, 0x100000000ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " precision " << c.precision << " width " << c.width);
        EXPECT_EQ(Fmt(c.type, c.precision, c.minLineStride).LineStrideFor(c.width), c.stride);
    }
}

// The stride is rounded up to 64 bytes, or 128 for 32-bit float. Five RGB8 pixels go from 15 to 64
// bytes, and one float RGB pixel from 12 to 128. Precisions without an aligned form, such as 1, 2,
// 5 and 7, set the minimum to 0 and still return true.
TEST(FrameBufferFormat, SetAlignedLineStride) {
    struct Case {
        u32 type, precision, width, aligned;
    };
    const Case cases[] = {
        {768, 0, 1920, 5760}, {1024, 6, 1000, 16000}, {768, 0, 5, 64},
        {768, 4, 100, 640},   {1024, 3, 10, 128},     {768, 6, 1, 128},
        {768, 0, 0, 0},       {1024, 5, 1000, 0},     {1024, 1, 1000, 0},
        {768, 2, 1000, 0},    {768, 7, 1000, 0},      {1024, 0, 0x3FFFFFF0u, 0xFFFFFFC0u},  // the largest that fits 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " precision " << c.precision << " width " << c.width);
        F f = Fmt(c.type, c.precision, 999);  // replaced, not combined
        EXPECT_TRUE(f.SetAlignedLineStride(c.width));
        EXPECT_EQ(f.minLineStride, c.aligned);
        // A nonzero aligned value is at least as long as the plain row, so LineStrideFor must
        // return exactly that value. With 0 there is no minimum and the plain stride applies, so
        // the check is skipped.
        if (c.aligned) {
            EXPECT_EQ(f.LineStrideFor(c.width), c.aligned);
        }
    }
    F huge = Fmt(1024, 6, 999);
    // The row needs 0xFFFFFFFF * 16 bytes, which doesn't fit the 32-bit field. The call returns
    // false and leaves 0 rather than the old 999 or a cut-off value, and LineStrideFor still gives
    // the exact length.
    EXPECT_FALSE(huge.SetAlignedLineStride(0xFFFFFFFFu));
    EXPECT_EQ(huge.minLineStride, 0u);
    EXPECT_EQ(huge.LineStrideFor(0xFFFFFFFFu), 0xFFFFFFFFull * 16);
}

// Fields are compared only where they affect how pixels are read. Byte order is ignored for 8-bit
// samples, channel order for a single channel, and buffer size in every case. An invalid precision
// gets no such allowance for byte order.
TEST(FrameBufferFormat, IsCompatible) {
    struct Case {
        const char* name;
        F a, b;
        bool compatible;
    };
    const Case cases[] = {
        {"same", F(1024, 3, 1, 1, 1, 0, 64), F(1024, 3, 1, 1, 1, 0, 64), true},
        {"8-bit, byte order", F(768, 0, 0, 0, 0, 0, 0), F(768, 0, 0, 1, 0, 0, 0), true},
        {"16-bit, byte order", F(768, 3, 0, 0, 0, 0, 0), F(768, 3, 0, 1, 0, 0, 0), false},
        {"10+2, byte order", F(768, 2, 0, 0, 0, 0, 0), F(768, 2, 0, 1, 0, 0, 0), false},
        {"intensity, channel order", F(256, 3, 0, 0, 0, 0, 0), F(256, 3, 1, 0, 0, 0, 0), true},
        {"RGB, channel order", F(768, 0, 0, 0, 0, 0, 0), F(768, 0, 1, 0, 0, 0, 0), false},
        {"buffer size", F(768, 0, 0, 0, 0, 100, 0), F(768, 0, 0, 0, 0, 200, 0), true},
        {"line stride", F(768, 0, 0, 0, 0, 0, 64), F(768, 0, 0, 0, 0, 0, 128), false},
        {"direction", F(768, 0, 0, 0, 0, 0, 0), F(768, 0, 0, 0, 1, 0, 0), false},
        {"type", F(768, 0, 0, 0, 0, 0, 0), F(1024, 0, 0, 0, 0, 0, 0), false},
        {"precision", F(768, 3, 0, 0, 0, 0, 0), F(768, 4, 0, 0, 0, 0, 0), false},
        {"invalid precision, byte order", F(768, 9, 0, 0, 0, 0, 0), F(768, 9, 0, 1, 0, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.IsCompatible(c.b), c.compatible);
        // Compatibility must not depend on which format is asked, so each pair is tested both ways
        // round.
        EXPECT_EQ(c.b.IsCompatible(c.a), c.compatible);
    }
}

// Parts that don't apply are left out: byte order at 8 bits, channel order for intensity, and
// buffer size and line stride when they are 0. Out-of-range values are named in the text instead
// of failing. The double space after "Channel order =" belongs to the expected text.
TEST(FrameBufferFormat, TextForm) {
    struct Case {
        F format;
        const char* text;
    };
    const Case cases[] = {
        {F(1024, 6, 1, 0, 1, 0, 16000),
         "Format: Type = RGBA, Precision = 32 bit float, Channel order =  RGB(A), Little Endian, Top to bottom, "
         "Line stride = 16000"},
        {F(), "Format: Type = RGB, Precision = 8 bits, Channel order =  BGR(A), Bottom to top"},
        {F(256, 3, 1, 1, 0, 5000000000ull, 0),
         "Format: Type = Intensity, Precision = 16 bit int, Big Endian, Bottom to top, Buffer size = 5000000000"},
        {F(512, 7, 0xFFFFFFFFu, 0, 1, 0, 0),
         "Format: Type = Invalid, Precision = Invalid, Channel order =  None (error), Little Endian, Top to bottom"},
        {F(768, 2, 2, 1, 0, 1, 4294967295u),
         "Format: Type = RGB, Precision = 10+2 bits, Channel order =  Invalid, Big Endian, Bottom to top, "
         "Buffer size = 1, Line stride = 4294967295"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.format), c.text);
}

TEST(FrameBufferFormatStep, TextIsFixedAtConstructionAndCloned) {
    F f(1024, 0, 1, 0, 1, 0, 0);
    Tintora::CVxFrameBufferFormatStep step(f);
    const std::string made = Text(f);
    f.type = 256;  // later changes must not reach the step
    EXPECT_EQ(std::string(step.GetText().GetText()), made);
    EXPECT_TRUE(step.IsKindOf<CVxPipelineStep>());
    EXPECT_TRUE(step.IsKindOf<Tintora::CVxFrameBufferFormatStep>());
    // The step shows up as its own kind and as the general step, but not as the plain string step,
    // although both only supply text.
    EXPECT_FALSE(step.IsKindOf<CVxPipelinePath::CStringStep>());

    CVxPipelinePath path;
    path.AppendText("Allocated new buffer");
    // The step is a local object, so the path is given a clone that can live on its own.
    path.Append(step.Clone());
    CVxPipelinePath copy;
    copy.PrependCopy(path);
    CVxString out;
    // ToString returns the number of steps and ends each one with a newline.
    EXPECT_EQ(copy.ToString(out), 2u);
    EXPECT_EQ(std::string(out.GetText()), "Allocated new buffer\n" + made + "\n");
    // The kind survives the path copy, so PrependCopy clones the step itself and doesn't reduce it
    // to its text.
    EXPECT_TRUE(copy.GetAt(1)->IsKindOf<Tintora::CVxFrameBufferFormatStep>());
}

}  // namespace

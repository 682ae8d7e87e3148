/*
 * Passes pixels between fast frame buffers and complex or simple ones, in both directions, and
 * checks when memory is shared and when it is copied. The helper makes a fast buffer with known
 * bytes; an export yields a new frame or null, and a fast buffer is filled from a complex frame by
 * its constructor or by InitFromFrameBuffer. Sharing is proved by comparing storage or data
 * pointers, copying by comparing bytes row by row with each side's own stride. A forced export may
 * rearrange the fast buffer itself, so those tests look at both sides afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

// An allocated fast buffer whose bytes count up from seed.
std::unique_ptr<CVxFastFrameBuffer> Fast(u32 w, u32 h, bool planar, u32 type, u32 layout, u32 order, bool bottomUp = false,
                                         bool mirrored = false, u8 seed = 0) {
    auto b = std::make_unique<CVxFastFrameBuffer>(w, h, planar, type, layout, order, bottomUp, mirrored);
    if (!b->AllocatePlanes()) return nullptr;
    // Planes that the layout does not use return null and are skipped. Adding p makes the planes
    // differ from each other, and the step of 3 repeats only after 256 bytes.
    for (u32 p = 0; p < 4; ++p)
        if (u8* d = b->PlaneData(p))
            for (u64 i = 0; i < b->m_uPlaneBytes; ++i) d[i] = u8(i * 3 + seed + p);
    return b;
}

}  // namespace

TEST(FastFrameBufferExchange, ExportsToComplexFrames) {
    struct Case {
        bool planar;
        u32 type, layout, order;
        bool bottomUp;
        u32 ftype, precision, forder;
        u8 topToBottom;
    };
    // Fast orders 6 and 1 are expected as channel orders 0 and 1. The single-plane grey case has
    // no channel order, which the complex format reports as 0xFFFFFFFF, and the bottom-up case
    // must come out with topToBottom 0.
    const Case cases[] = {
        {false, kVxSampleU8, 1, 6, false, 1024, 0, 0, 1},          {false, kVxSampleU8, 1, 1, false, 1024, 0, 1, 1},
        {true, kVxSampleU8, 15, 33, false, 256, 0, 0xFFFFFFFF, 1}, {false, kVxSampleF32, 1, 1, true, 1024, 6, 1, 0},
        {false, kVxSampleF16, 1, 6, false, 1024, 4, 0, 1},         {false, kVxSampleU16, 1, 1, false, 1024, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.layout << " " << c.order);
        auto fast = Fast(10, 3, c.planar, c.type, c.layout, c.order, c.bottomUp);
        ASSERT_NE(fast, nullptr);
        std::unique_ptr<CVxComplexFrameBuffer> out(fast->ExportToComplexFrameBuffer(false));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetFormat().type, c.ftype);
        EXPECT_EQ(out->GetFormat().precision, c.precision);
        EXPECT_EQ(out->GetFormat().channelOrder, c.forder);
        EXPECT_EQ(out->GetFormat().topToBottom, c.topToBottom);
        // Equal storage and stride mean that the export refers to the fast buffer's own plane and
        // copied nothing.
        EXPECT_EQ(out->GetStorage(), fast->m_pPlanes[0]);
        EXPECT_EQ(out->GetLineStride(), fast->m_uStride);
        // The bottom row of the picture is the stored row the fast buffer
        // calls last (top-down) or first (bottom-up); rows untouched.
        EXPECT_EQ(out->GetRowTable()[2], fast->PlaneData(0) + u64(c.bottomUp ? 0 : 2) * fast->m_uStride);
    }
    // Refused: planar colour, reduced 16-bit types, and mirrored or reordered
    // buffers without force.
    EXPECT_EQ(Fast(8, 2, true, kVxSampleU8, 6, 25)->ExportToComplexFrameBuffer(true), nullptr);
    EXPECT_EQ(Fast(8, 2, false, kVxSampleU12, 1, 1)->ExportToComplexFrameBuffer(true), nullptr);
    EXPECT_EQ(Fast(8, 2, false, kVxSampleU8, 1, 1, false, true)->ExportToComplexFrameBuffer(false), nullptr);
    EXPECT_EQ(Fast(8, 2, false, kVxSampleU8, 1, 2)->ExportToComplexFrameBuffer(false), nullptr);
}

TEST(FastFrameBufferExchange, ForcedExportReordersToRGBA) {
    auto fast = Fast(4, 1, false, kVxSampleU8, 1, 2);
    ASSERT_NE(fast, nullptr);
    std::unique_ptr<CVxComplexFrameBuffer> out(fast->ExportToComplexFrameBuffer(true));
    ASSERT_NE(out, nullptr);
    // Force reorders the fast buffer's own pixels from order 2 to order 1 before the export, so
    // the caller's buffer is changed as well.
    EXPECT_EQ(fast->m_uChannelOrder, 1u);
    EXPECT_EQ(out->GetFormat().channelOrder, u32(F::kOrderRGB));
}

TEST(FastFrameBufferExchange, ForcedExportUnmirrors) {
    auto fast = Fast(5, 2, false, kVxSampleU8, 1, 1, false, true);
    ASSERT_NE(fast, nullptr);
    // The forced export rewrites the plane, so the expected bytes must be saved before the call.
    const std::vector<u8> before(fast->PlaneData(0), fast->PlaneData(0) + fast->m_uPlaneBytes);
    std::unique_ptr<CVxComplexFrameBuffer> out(fast->ExportToComplexFrameBuffer(true));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(fast->m_bMirrored, 0);
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 5; ++x)
            for (u32 k = 0; k < 4; ++k) {
                // Pixel x comes from pixel 4 - x while the bytes inside a pixel keep their order:
                // bytes 0 to 3 of the new row are bytes 16 to 19 of the old one, and pixel 2 stays
                // in place.
                const u8 expected = before[y * fast->m_uStride + (4 - x) * 4 + k];
                EXPECT_EQ(fast->PlaneData(0)[y * fast->m_uStride + x * 4 + k], expected);
                EXPECT_EQ(out->GetRowTable()[y][x * 4 + k], expected);
            }
}

TEST(FastFrameBufferExchange, ExportsToSimpleFrames) {
    for (u32 w : {100u, 64u}) {
        auto fast = Fast(w, 3, false, kVxSampleU8, 1, 6);
        ASSERT_NE(fast, nullptr);
        std::unique_ptr<CVxSimpleFrameBuffer> s(fast->ExportToSimpleFrameBuffer());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetChannelOrder(), u32(CVxFrameBuffer::kOrderBGR));
        // Rows of 64 pixels take 256 bytes and are expected to be shared as they are, while the
        // 400-byte rows of 100 pixels are expected in memory of their own. The stride is printed
        // because it tells the two cases apart.
        EXPECT_EQ(s->GetData() == fast->PlaneData(0), w == 64) << "stride " << fast->m_uStride;
        for (u32 y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(s->GetRowTable()[y], fast->PlaneData(0) + y * fast->m_uStride, w * 4), 0);
    }
    EXPECT_EQ(Fast(8, 2, false, kVxSampleF32, 1, 1)->ExportToSimpleFrameBuffer(), nullptr);
}

// Fast to complex to fast: the export's rows fit as they are and are
// shared; a complex buffer with its own stride is read, bit-exact.
TEST(FastFrameBufferExchange, ComplexFramesBackToFastBuffers) {
    auto fast = Fast(100, 3, false, kVxSampleU8, 1, 1);
    std::unique_ptr<CVxComplexFrameBuffer> out(fast->ExportToComplexFrameBuffer(false));
    ASSERT_NE(out, nullptr);
    // Builds a second fast buffer on the exported frame, so three objects now refer to one plane.
    CVxFastFrameBuffer shared(*out);
    EXPECT_EQ(shared.m_uState, 2u);
    EXPECT_EQ(shared.m_pPlanes[0], fast->m_pPlanes[0]);

    for (u8 topToBottom : {1, 0})
        for (const F& f : {F(1024, 0, 0, 0, topToBottom, 0, 0), F(1024, 6, 1, 0, topToBottom, 0, 0), F(256, 3, 0, 0, topToBottom, 0, 0),
                           F(768, 4, 1, 0, topToBottom, 0, 0)}) {
            SCOPED_TRACE(testing::Message() << f.type << " " << f.precision << " " << int(topToBottom));
            std::unique_ptr<CVxComplexFrameBuffer> c(CVxComplexFrameBuffer::Create(100, 3, f));
            ASSERT_NE(c, nullptr);
            u8* d = c->GetWritableData();
            for (u32 i = 0; i < c->GetImageBytes(); ++i) d[i] = u8(i * 7 + 1);
            // Keep floats and halves finite.
            if (f.precision == 6 || f.precision == 4)
                for (u32 y = 0; y < 3; ++y)
                    for (u32 x = 0; x < 100; ++x) {
                        const f32 v[4] = {x / 100.0f, y / 3.0f, 0.5f, 0.75f};
                        c->SetPixel(x, y, v);
                    }
            // A new buffer is needed for each format, because InitFromFrameBuffer accepts only an
            // empty one; the last check of the loop calls it again and expects false.
            CVxFastFrameBuffer back;
            ASSERT_TRUE(back.InitFromFrameBuffer(*c));
            EXPECT_NE(back.m_pPlanes[0], c->GetStorage());
            // The orientation travels in this flag and not in the order of the rows, which is why
            // the loop below can compare stored row k with stored row k even for bottom-up frames.
            EXPECT_EQ(back.m_bBottomUp, topToBottom ? 0 : 1);
            const u32 bpp = f.BytesPerPixel();
            // The distance between neighbouring pixels is one sample in a planar buffer and a
            // whole pixel in an interleaved one. RGB halves, for example, take 6 bytes in the
            // complex frame but 8 in the fast buffer, and only the first 6 are compared.
            const u32 fastBpp = back.m_bPlanar ? back.m_uBytesPerSample : back.m_uBytesPerPixel;
            for (u32 k = 0; k < 3; ++k) {
                const u8* src = c->GetData() + k * c->GetLineStride();
                const u8* dst = back.PlaneData(0) + k * back.m_uStride;
                for (u32 x = 0; x < 100; ++x) {
                    // Three-channel frames gain a fourth channel in the fast buffer.
                    ASSERT_EQ(std::memcmp(dst + x * fastBpp, src + x * bpp, bpp), 0) << "row " << k << " pixel " << x;
                }
            }
            EXPECT_FALSE(back.InitFromFrameBuffer(*c));  // no longer empty
        }
}

TEST(FastFrameBufferExchange, GreyFrameWithAMatrixKeepsItsPixels) {
    std::unique_ptr<CVxComplexFrameBuffer> c(CVxComplexFrameBuffer::Create(20, 2, F(256, 0, 0, 0, 1, 0, 0)));
    u8* d = c->GetWritableData();
    for (u32 i = 0; i < c->GetImageBytes(); ++i) d[i] = u8(i);
    // The flag is set by hand after the pixels are filled, and the frame must still be accepted
    // with its bytes unchanged.
    c->m_bEncoded = true;
    CVxFastFrameBuffer fast;
    ASSERT_TRUE(fast.InitFromFrameBuffer(*c));
    EXPECT_EQ(fast.m_uState, 2u);
    // Pixel 5 of row 1 is addressed with each side's own stride, since the two may differ. The
    // fill stored each byte's own offset modulo 256, so the expected value follows from the
    // complex frame's stride.
    EXPECT_EQ(fast.PlaneData(0)[fast.m_uStride + 5], u8(c->GetLineStride() + 5));
}

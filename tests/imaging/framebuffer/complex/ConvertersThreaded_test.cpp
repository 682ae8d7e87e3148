/*
 * Runs frame conversions under concurrency and checks that threading does not change the pixels.
 * One test has eight threads copy and convert a single shared source, each writing to its own
 * copy. The other converts pseudo-random frames by ConvertCopy, ConvertInPlace and CopyInto under
 * several band counts and compares each result with that of a single band. The band count is a
 * setting of CVxRowBands shared by later conversions, so it is put back to 0 after each case.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "support/ThreadTestSupport.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

// First uses from many threads at once: the default converter's table
// cache, the converter slots and copy-on-write of shared storage.
TEST(ConvertersThreaded, FirstUsesRaceSafely) {
    vxtest::RunWithDeadline([] {
        std::unique_ptr<CVxComplexFrameBuffer> src(CVxComplexFrameBuffer::Create(37, 5, F(1024, 4, 1, 0, 1, 0, 0)));
        const f32 v[4] = {0.75f, 0.25f, 0.5f, 1.0f};
        for (u32 y = 0; y < 5; ++y)
            for (u32 x = 0; x < 37; ++x) src->SetPixel(x, y, v);
        // The targets differ in depth, channel order and byte order, yet each can hold 0.75 to
        // within 0.01, so one check on red serves for all four.
        const F targets[] = {F(768, 1, 1, 0, 1, 0, 0), F(1024, 5, 0, 1, 1, 0, 0), F(768, 3, 1, 0, 1, 0, 0), F(1024, 0, 0, 0, 1, 0, 0)};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                // The index (t + i) % 4 starts neighbouring threads on different targets, and with
                // eight threads each target is requested twice in the first round.
                for (int i = 0; i < 20; ++i) {
                    CVxComplexFrameBuffer copy(*src);
                    std::unique_ptr<CVxComplexFrameBuffer> out(copy.ConvertCopy(targets[(t + i) % 4]));
                    f32 p[4];
                    // The last pixel of the last row is read, so a conversion that stops early is
                    // noticed.
                    out->GetPixel(36, 4, p);
                    if (std::abs(p[0] - 0.75f) > 0.01f) ++wrong;
                    // Writing one copy leaves the shared pixels alone.
                    copy.GetWritableData()[0] = u8(t);
                }
            });
        // The joins must come before the counter is read and before src is destroyed, as the
        // threads use both by reference.
        for (auto& th : threads) th.join();
        EXPECT_EQ(wrong.load(), 0);
    });
}

namespace {

// The pixel bytes of every row, in image order.
std::vector<u8> RowBytesOf(const CVxComplexFrameBuffer& b) {
    // Padding at the end of a row is left out, since its content is not part of the picture. Where
    // the format reports no whole number of bytes per pixel, the row length is the stride computed
    // with the minimum stride set to 0.
    const u32 bpp = b.GetFormat().BytesPerPixel();
    F f = b.GetFormat();
    f.minLineStride = 0;
    const u64 n = bpp ? u64(bpp) * b.GetWidth() : f.LineStrideFor(b.GetWidth());
    std::vector<u8> out;
    for (u32 y = 0; y < b.GetHeight(); ++y) out.insert(out.end(), b.GetRowTable()[y], b.GetRowTable()[y] + n);
    return out;
}

}  // namespace

// Every band split gives the same bytes, whichever converter takes the pair:
// into a new frame, in place, and into an existing frame.
TEST(ConvertersThreaded, ConversionsAreIdenticalAtEveryBandCount) {
    struct Case {
        const char* what;
        F source, target;
    } cases[] = {
        {"16-bit RGBA to 8-bit BGRA", F(1024, 3, 1, 0, 1, 0, 0), F(1024, 0, 0, 0, 1, 0, 0)},
        {"float RGBA to 8-bit, orders swapped", F(1024, 6, 0, 0, 1, 0, 0), F(1024, 0, 1, 0, 1, 0, 256)},
        {"8-bit RGBA to float", F(1024, 0, 1, 0, 1, 0, 0), F(1024, 6, 1, 0, 0, 0, 0)},
        {"10-bit RGB to big-endian 16-bit", F(768, 1, 1, 0, 1, 0, 0), F(768, 3, 1, 1, 0, 0, 0)},
        {"8-bit RGB to BGRA", F(768, 0, 1, 0, 1, 0, 0), F(1024, 0, 0, 0, 1, 0, 0)},
        {"16-bit byte order", F(1024, 3, 1, 0, 1, 0, 0), F(1024, 3, 1, 1, 1, 0, 0)},
        {"half floats to 8-bit", F(1024, 4, 1, 0, 1, 0, 0), F(1024, 0, 1, 0, 1, 0, 0)},
        {"16-bit intensity to 8-bit", F(256, 3, 0, 0, 1, 0, 0), F(256, 0, 0, 0, 1, 0, 0)},
    };
    // 150 rows do not divide evenly by 7 (7 * 21 = 147), so the bands cannot all have the same
    // height.
    const u32 w = 61, h = 150;
    for (const Case& c : cases) {
        std::unique_ptr<CVxComplexFrameBuffer> src(CVxComplexFrameBuffer::Create(w, h, c.source));
        ASSERT_TRUE(src) << c.what;
        u32 seed = 12345;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                f32 v[4];
                // Shifting right by 8 leaves 24 bits, which an f32 holds exactly, so the samples
                // lie in [0, 1) and are the same on each run. The u32 arithmetic wraps by
                // definition.
                for (f32& k : v) k = f32((seed = seed * 1664525u + 1013904223u) >> 8) / f32(1 << 24);
                src->SetPixel(x, y, v);
            }
        std::vector<u8> copy1, inPlace1, into1;
        // One band has to come first, because its bytes are the reference for the counts that
        // follow.
        for (u32 bands : {1u, 2u, 7u, 0u}) {
            CVxRowBands::SetBandCount(bands);
            std::unique_ptr<CVxComplexFrameBuffer> copy(src->ConvertCopy(c.target));
            ASSERT_TRUE(copy) << c.what;
            CVxComplexFrameBuffer inPlace(*src);
            // The copy shares src's pixels until writable data is requested, so this call gives it
            // storage of its own before the conversion overwrites it.
            inPlace.GetWritableData();
            ASSERT_TRUE(inPlace.ConvertInPlace(c.target)) << c.what;
            std::unique_ptr<CVxComplexFrameBuffer> into(CVxComplexFrameBuffer::Create(w, h, c.target));
            ASSERT_TRUE(src->CopyInto(*into)) << c.what;
            if (bands == 1) {
                copy1 = RowBytesOf(*copy);
                inPlace1 = RowBytesOf(inPlace);
                into1 = RowBytesOf(*into);
                continue;
            }
            EXPECT_EQ(RowBytesOf(*copy), copy1) << c.what << " at " << bands << " bands";
            EXPECT_EQ(RowBytesOf(inPlace), inPlace1) << c.what << " at " << bands << " bands";
            EXPECT_EQ(RowBytesOf(*into), into1) << c.what << " at " << bands << " bands";
        }
        CVxRowBands::SetBandCount(0);
    }
}

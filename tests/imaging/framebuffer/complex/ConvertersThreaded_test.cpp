#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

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
        const F targets[] = {F(768, 1, 1, 0, 1, 0, 0), F(1024, 5, 0, 1, 1, 0, 0), F(768, 3, 1, 0, 1, 0, 0), F(1024, 0, 0, 0, 1, 0, 0)};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 20; ++i) {
                    CVxComplexFrameBuffer copy(*src);
                    std::unique_ptr<CVxComplexFrameBuffer> out(copy.ConvertCopy(targets[(t + i) % 4]));
                    f32 p[4];
                    out->GetPixel(36, 4, p);
                    if (std::abs(p[0] - 0.75f) > 0.01f) ++wrong;
                    // Writing one copy leaves the shared pixels alone.
                    copy.GetWritableData()[0] = u8(t);
                }
            });
        for (auto& th : threads) th.join();
        EXPECT_EQ(wrong.load(), 0);
    });
}

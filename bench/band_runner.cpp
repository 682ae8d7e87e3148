// The band runner against a plain std::thread pool: a banded copy of a
// 4096x2160 16-bit RGBA frame (70.8 MB, beyond the last-level cache) on 8
// and on all bands, each band one memcpy of its rows, timed alternately
// with the same copy on a pool of std::threads of the CPU-bound pool's
// size that takes one queued task per band; and a one-band run against a
// direct memcpy of the frame.
// Goals: "ratio" (pool time / runner time) at least 0.95 on 8 and all
// bands; at least 0.98 for one band against the direct call.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "platform/moxcore/MoxThreads.h"

namespace {

using FFB = CVxFastFrameBuffer;

constexpr u32 kWidth = 4096, kHeight = 2160;
constexpr u64 kRow = u64(kWidth) * 8;

struct SFrames {
    SFrames() : src(static_cast<u8*>(Tintora::AlignedAlloc(kRow * kHeight))), dst(static_cast<u8*>(Tintora::AlignedAlloc(kRow * kHeight))) {
        for (u64 i = 0; i < kRow * kHeight; ++i) src[i] = u8(i * 13 + (i >> 12));
        std::memset(dst, 0, kRow * kHeight);
    }
    ~SFrames() {
        Tintora::AlignedFree(src);
        Tintora::AlignedFree(dst);
    }
    void CopyRows(u32 b, u32 e) const { std::memcpy(dst + b * kRow, src + b * kRow, (e - b) * kRow); }
    u8* src;
    u8* dst;
};

SFrames& Frames() {
    static SFrames f;
    return f;
}

// A plain pool: fixed std::threads over one locked queue; the caller waits.
class CPlainPool {
public:
    explicit CPlainPool(u32 threads) {
        for (u32 i = 0; i < threads; ++i) m_Threads.emplace_back([this] { Loop(); });
    }
    ~CPlainPool() {
        {
            std::lock_guard<std::mutex> lk(m_Mutex);
            m_bStop = true;
        }
        m_Wake.notify_all();
        for (std::thread& t : m_Threads) t.join();
    }
    void Submit(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lk(m_Mutex);
            m_Tasks.push_back(std::move(task));
            ++m_uPending;
        }
        m_Wake.notify_one();
    }
    void WaitForAll() {
        std::unique_lock<std::mutex> lk(m_Mutex);
        m_Done.wait(lk, [this] { return m_uPending == 0; });
    }

private:
    void Loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lk(m_Mutex);
                m_Wake.wait(lk, [this] { return m_bStop || !m_Tasks.empty(); });
                if (m_Tasks.empty()) return;
                task = std::move(m_Tasks.front());
                m_Tasks.pop_front();
            }
            task();
            std::lock_guard<std::mutex> lk(m_Mutex);
            if (--m_uPending == 0) m_Done.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Done;
    std::deque<std::function<void()>> m_Tasks;
    u64 m_uPending = 0;
    bool m_bStop = false;
    std::vector<std::thread> m_Threads;
};

CPlainPool& Pool() {
    static CPlainPool pool(moxcore::threads::GetCPUBoundPoolSize());
    return pool;
}

// state.range(0): bands (0: all).
void BM_BandedCopyAgainstPlainPool(benchmark::State& state) {
    SFrames& f = Frames();
    const u32 bands = state.range(0) ? u32(state.range(0)) : vxbench::AllBands();
    const CVxRowBands::SBandPlan plan = CVxRowBands::PlanBands(bands, 0, kHeight);
    CPlainPool& pool = Pool();
    state.counters["bands"] = plan.uCount;
    vxbench::TimeAlternately(
        state,
        [&] {
            for (u32 k = 0; k < plan.uCount; ++k) pool.Submit([&f, &plan, k] { f.CopyRows(plan.uBegin[k], plan.uEnd[k]); });
            pool.WaitForAll();
        },
        [&] {
            if (!CVxRowBands::RunBands(plan, [&f](u32 b, u32 e, u32) { f.CopyRows(b, e); })) state.SkipWithError("band failed");
        });
    state.SetBytesProcessed(int64_t(kRow * kHeight) * state.iterations());
}
BENCHMARK(BM_BandedCopyAgainstPlainPool)->ArgName("bands")->Arg(8)->Arg(0)->Apply([](benchmark::internal::Benchmark* b) {
    vxbench::Alternated(b);
});

void BM_OneBandAgainstDirectCall(benchmark::State& state) {
    SFrames& f = Frames();
    const CVxRowBands::SBandPlan plan = CVxRowBands::PlanBands(1, 0, kHeight);
    vxbench::TimeAlternately(
        state, [&] { f.CopyRows(0, kHeight); },
        [&] {
            if (!CVxRowBands::RunBands(plan, [&f](u32 b, u32 e, u32) { f.CopyRows(b, e); })) state.SkipWithError("band failed");
        });
    state.SetBytesProcessed(int64_t(kRow * kHeight) * state.iterations());
}
BENCHMARK(BM_OneBandAgainstDirectCall)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

}  // namespace

VX_BENCH_MAIN();

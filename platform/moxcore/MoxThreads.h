#pragma once
// Host CPU executors: a process-wide pool of worker threads and executors
// that submit tasks to it.
//
// Every executor keeps its own set of pending tasks. WaitForAll runs queued
// tasks of that executor on the waiting thread before it blocks ("help
// first"), so a task that itself submits a batch and waits cannot starve a
// fixed-size pool, however deeply such waits nest.
//
// A band runner:
//   auto cpu = moxcore::threads::CreateCPUBoundExecutor();
//   auto bands = moxcore::threads::CreateSubExecutor(cpu, n);
//   for (u32 k = 0; k < n; ++k) bands->Submit([&, k] { RunBand(k); });
//   bands->WaitForAll();  // the caller runs bands too
//   bands.reset(); cpu.reset();
#include <cstdint>
#include <functional>
#include <memory>

namespace moxcore::threads {

using Task = std::function<void()>;

class Executor {
public:
    virtual ~Executor() = default;

    // Queues a task. Tasks may run on any pool thread or on a thread that
    // waits for this executor.
    virtual void Submit(Task task) = 0;

    // Returns when every task submitted so far has finished. The first
    // exception a task threw is rethrown here (once).
    virtual void WaitForAll() = 0;

    // The most tasks of this executor that run at the same time.
    virtual std::uint32_t GetMaxConcurrency() const = 0;
};

using ExecutorPtr = std::shared_ptr<Executor>;

// A fresh executor over the process's CPU-bound pool, whose size is the
// number of processors the process may run on (its affinity mask). Release
// it by dropping the pointer; tasks still queued then run anyway.
ExecutorPtr CreateCPUBoundExecutor();

// An executor over the same pool as parent that runs at most maxConcurrent
// of its tasks at once (0 is taken as 1).
ExecutorPtr CreateSubExecutor(const ExecutorPtr& parent, std::uint32_t maxConcurrent);

// An executor over a private pool of threadCount threads (0 is taken as 1);
// the pool's threads end when the last executor over it is released.
ExecutorPtr CreatePoolExecutor(std::uint32_t threadCount);

// Number of threads of the process-wide CPU-bound pool.
std::uint32_t GetCPUBoundPoolSize();

// True on a worker thread of any pool.
bool IsPoolThread();

// The kernel's id of the calling thread.
std::uint32_t GetCurrentThreadID();

}  // namespace moxcore::threads

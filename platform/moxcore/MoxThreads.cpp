#include "platform/moxcore/MoxThreads.h"

#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace moxcore::threads {
namespace {

class CTaskGroup;
struct SReaper;
SReaper& Reaper();

// What the worker threads share; each thread keeps a reference, so the
// state outlives the last pool handle when that handle dies on a worker.
struct SPoolState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<CTaskGroup>> tokens;  // "this group has work"
    bool stop = false;
    std::uint32_t size = 0;
};

thread_local const SPoolState* t_pPool = nullptr;

class CPool {
public:
    explicit CPool(std::uint32_t threadCount) : m_pState(std::make_shared<SPoolState>()) {
        m_pState->size = threadCount ? threadCount : 1;
        m_Threads.reserve(m_pState->size);
        for (std::uint32_t i = 0; i < m_pState->size; ++i) m_Threads.emplace_back([s = m_pState] { WorkerLoop(s); });
    }
    ~CPool() { Stop(); }

    CPool(const CPool&) = delete;
    CPool& operator=(const CPool&) = delete;

    // Ends and joins the threads (queued tasks still run on their waiters).
    void Stop();

    std::uint32_t GetSize() const { return m_pState->size; }
    void Post(std::shared_ptr<CTaskGroup> group) {
        {
            std::lock_guard<std::mutex> lk(m_pState->mutex);
            m_pState->tokens.push_back(std::move(group));
        }
        m_pState->wake.notify_one();
    }

private:
    static void WorkerLoop(std::shared_ptr<SPoolState> s);

    std::shared_ptr<SPoolState> m_pState;
    std::mutex m_ThreadsMutex;
    std::vector<std::thread> m_Threads;
};

class CTaskGroup final : public Executor, public std::enable_shared_from_this<CTaskGroup> {
public:
    CTaskGroup(std::shared_ptr<CPool> pool, std::uint32_t limit) : m_pPool(std::move(pool)), m_uLimit(limit ? limit : 1) {}

    void Submit(Task task) override {
        std::lock_guard<std::mutex> lk(m_Mutex);
        m_Queue.push_back(std::move(task));
        ++m_uPending;
        PostTokensLocked();
    }

    void WaitForAll() override {
        std::unique_lock<std::mutex> lk(m_Mutex);
        while (m_uPending > 0) {
            if (!m_Queue.empty() && m_uRunning < m_uLimit) {
                RunFrontLocked(lk);
                continue;
            }
            m_Done.wait(lk);
        }
        if (m_pError) {
            std::exception_ptr e = m_pError;
            m_pError = nullptr;
            std::rethrow_exception(e);
        }
    }

    std::uint32_t GetMaxConcurrency() const override {
        const std::uint32_t poolSize = m_pPool->GetSize();
        return m_uLimit < poolSize ? m_uLimit : poolSize;
    }

    // A pool thread took one of this group's tokens.
    void RunOne() {
        std::unique_lock<std::mutex> lk(m_Mutex);
        --m_uPosted;
        if (m_Queue.empty() || m_uRunning >= m_uLimit) return;  // a waiter got there first
        RunFrontLocked(lk);
    }

    const std::shared_ptr<CPool>& GetPool() const { return m_pPool; }

private:
    void RunFrontLocked(std::unique_lock<std::mutex>& lk) {
        Task task = std::move(m_Queue.front());
        m_Queue.pop_front();
        ++m_uRunning;
        lk.unlock();
        try {
            task();
        } catch (...) {
            std::lock_guard<std::mutex> g(m_Mutex);
            if (!m_pError) m_pError = std::current_exception();
        }
        task = nullptr;  // captured state goes before the count says "done"
        lk.lock();
        --m_uRunning;
        --m_uPending;
        PostTokensLocked();
        m_Done.notify_all();
    }

    // Keeps just enough tokens in the pool queue to use the free slots.
    void PostTokensLocked() {
        while (m_uRunning + m_uPosted < m_uLimit && m_uPosted < m_Queue.size()) {
            ++m_uPosted;
            m_pPool->Post(shared_from_this());
        }
    }

    std::shared_ptr<CPool> m_pPool;
    const std::uint32_t m_uLimit;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    std::deque<Task> m_Queue;
    std::uint64_t m_uPending = 0;  // queued plus running
    std::uint32_t m_uRunning = 0;
    std::uint64_t m_uPosted = 0;
    std::exception_ptr m_pError;
};

// Threads that had to stop themselves (a pool released on one of its own
// threads) are joined by the next pool that stops, or when the library's
// statics go, so no such thread still runs its code after an unload. Never destroyed: a thread may still hand itself over
// while the process exits.
struct SReaper {
    std::mutex mutex;
    std::vector<std::thread> threads;

    void Adopt(std::thread t) {
        // Whatever no later pool joins is joined when the statics go.
        static const struct SJoinAtExit {
            ~SJoinAtExit() { Reaper().JoinAll(); }
        } joinAtExit;
        std::lock_guard<std::mutex> lk(mutex);
        threads.push_back(std::move(t));
    }
    // Joins every adopted thread but the caller's own; leaves no storage
    // behind when there is none left.
    void JoinAll() {
        std::vector<std::thread> done;
        {
            std::lock_guard<std::mutex> lk(mutex);
            done.swap(threads);
        }
        for (std::thread& t : done) {
            if (t.get_id() == std::this_thread::get_id())
                Adopt(std::move(t));
            else
                t.join();
        }
    }
};

SReaper& Reaper() {
    alignas(SReaper) static unsigned char storage[sizeof(SReaper)];
    static SReaper* const reaper = new (storage) SReaper;
    return *reaper;
}

void CPool::Stop() {
    {
        std::lock_guard<std::mutex> lk(m_pState->mutex);
        m_pState->stop = true;
    }
    m_pState->wake.notify_all();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lk(m_ThreadsMutex);
        threads.swap(m_Threads);
    }
    for (std::thread& t : threads) {
        // The last executor may be released by a task on one of our own
        // threads; that thread finishes its loop on the shared state.
        if (t.get_id() == std::this_thread::get_id())
            Reaper().Adopt(std::move(t));
        else
            t.join();
    }
    Reaper().JoinAll();
}

void CPool::WorkerLoop(std::shared_ptr<SPoolState> s) {
    t_pPool = s.get();
    for (;;) {
        std::shared_ptr<CTaskGroup> group;
        {
            std::unique_lock<std::mutex> lk(s->mutex);
            s->wake.wait(lk, [&] { return s->stop || !s->tokens.empty(); });
            if (s->tokens.empty()) return;  // stopping and drained
            group = std::move(s->tokens.front());
            s->tokens.pop_front();
        }
        group->RunOne();
    }
}

std::uint32_t AffinityCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<std::uint32_t>(n);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::uint32_t>(online) : 1;
}

// The process pool stops its threads when the library's statics go (exit,
// or dlclose of the shared library), even while an executor or a token in
// flight still holds it: no pool thread may outlive the code it runs.
struct SProcessPool {
    std::shared_ptr<CPool> pool;
    ~SProcessPool() { pool->Stop(); }
};

const std::shared_ptr<CPool>& CPUBoundPool() {
    static const SProcessPool process{std::make_shared<CPool>(AffinityCount())};
    return process.pool;
}

constexpr std::uint32_t kUnlimited = std::numeric_limits<std::uint32_t>::max();

}  // namespace

ExecutorPtr CreateCPUBoundExecutor() { return std::make_shared<CTaskGroup>(CPUBoundPool(), kUnlimited); }

ExecutorPtr CreateSubExecutor(const ExecutorPtr& parent, std::uint32_t maxConcurrent) {
    auto group = std::dynamic_pointer_cast<CTaskGroup>(parent);
    return std::make_shared<CTaskGroup>(group ? group->GetPool() : CPUBoundPool(), maxConcurrent ? maxConcurrent : 1);
}

ExecutorPtr CreatePoolExecutor(std::uint32_t threadCount) {
    return std::make_shared<CTaskGroup>(std::make_shared<CPool>(threadCount), kUnlimited);
}

std::uint32_t GetCPUBoundPoolSize() { return CPUBoundPool()->GetSize(); }

bool IsPoolThread() { return t_pPool != nullptr; }

std::uint32_t GetCurrentThreadID() { return static_cast<std::uint32_t>(gettid()); }

}  // namespace moxcore::threads

/*
 * Splits a range of rows into contiguous bands and runs them on helper threads together with the
 * caller. PlanFrame picks a band count from the request, the process-wide setting or the processor
 * count, and PlanBands turns it into row limits. RunBands then hands out band numbers through an
 * atomic counter and returns after the helpers are done.
 */
#include "imaging/foundation/threads/VxRowBands.h"

#include <atomic>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "platform/moxcore/MoxThreads.h"

VX_NAMESPACE_BEGIN

namespace {
std::atomic<u32> g_bandSetting{0};
}  // namespace

u32 CVxRowBands::BandCountFor(u32 requested, u32 processorCount, u32 rows) {
    u32 n = requested ? requested : processorCount;
    if (n > rows) n = rows;
    if (n > kMaxBands) n = kMaxBands;
    return n ? n : 1;
}

CVxRowBands::SBandPlan CVxRowBands::PlanBands(u32 bands, u32 first, u32 end) {
    SBandPlan plan;
    if (end <= first) return plan;
    const u64 span = u64(end) - first;
    u64 n = bands ? bands : 1;
    if (n > span) n = span;
    if (n > kMaxBands) n = kMaxBands;
    plan.uCount = u32(n);
    for (u64 k = 0; k < n; ++k) {
        // The 64-bit product cannot overflow, and each end equals the next begin, so no row is
        // lost or doubled: 10 rows in 3 bands give [0,3), [3,6), [6,10).
        plan.uBegin[k] = u32(first + k * span / n);
        plan.uEnd[k] = u32(first + (k + 1) * span / n);
    }
    return plan;
}

bool CVxRowBands::RunBands(const SBandPlan& plan, BandFn band, void* context) {
    const u32 n = plan.uCount;
    if (n == 0) return true;
    if (n == 1) {
        try {
            band(context, plan.uBegin[0], plan.uEnd[0], 0);
        } catch (...) {
            return false;
        }
        return true;
    }
    // Bands go to whichever thread asks next, the caller included: a band
    // never queues behind a running one while a thread is free.
    std::atomic<u32> next{0};
    std::atomic<bool> failed{false};
    auto take = [&] {
        for (;;) {
            const u32 k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= n) return;
            try {
                band(context, plan.uBegin[k], plan.uEnd[k], k);
            } catch (...) {
                failed.store(true, std::memory_order_relaxed);
                // Pushing the counter to n leaves nothing more to take; bands already running
                // still finish.
                next.store(n, std::memory_order_relaxed);
                return;
            }
        }
    };
    moxcore::threads::ExecutorPtr helpers;
    try {
        helpers = moxcore::threads::CreateSubExecutor(moxcore::threads::CreateCPUBoundExecutor(), n - 1);
        // The caller is the nth worker, so n - 1 helpers are enough.
        for (u32 i = 0; i + 1 < n; ++i) helpers->Submit(take);
    } catch (...) {
        // Fewer helpers only cost time: the caller takes what is left.
    }
    take();
    if (helpers) {
        try {
            // take refers to locals of this call, so the helpers must be finished before it
            // returns.
            helpers->WaitForAll();
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
        }
    }
    return !failed.load(std::memory_order_relaxed);
}

void CVxRowBands::SetBandCount(u32 bands) { g_bandSetting.store(bands, std::memory_order_relaxed); }

u32 CVxRowBands::GetBandCount() { return g_bandSetting.load(std::memory_order_relaxed); }

CVxRowBands::SBandPlan CVxRowBands::PlanFrame(u32 rows, u32 requested, u32 minRows) {
    u32 bands = requested ? requested : GetBandCount();
    bands = BandCountFor(bands, CVxCPUInfo::Get().GetProcessorCount(), rows);
    // Capping at rows / minRows keeps bands long enough: 100 rows with a minimum of 16 allow 6
    // bands, the shortest having 16 rows. An explicit request skips this cap.
    if (minRows > 1 && !requested) {
        const u32 most = rows / minRows;
        if (bands > most) bands = most ? most : 1;
    }
    return PlanBands(bands, 0, rows);
}

VX_NAMESPACE_END

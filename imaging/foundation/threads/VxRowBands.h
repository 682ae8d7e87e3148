#pragma once
// The one row-band runner: work over the rows (or columns) of a frame is
// split into bands taken from a shared counter by the CPU-bound executor's
// threads and the calling thread alike.
#include <type_traits>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

/// The one row-band runner: work over the rows (or columns) of a frame is
/// split into bands taken from a shared counter by the CPU-bound executor's
/// threads and the calling thread alike; bands write disjoint rows, so
/// results do not depend on the band count. All members are static; RunFrame and RunBands may be called from
/// several threads at once (each waits only for its own bands); the band
/// callable must be safe to run on several threads for distinct bands.
/// SetBandCount is a process-wide setting, any thread; a run already
/// planned keeps its count.
class VX_API CVxRowBands {
public:
    static constexpr u32 kMaxBands = 32;

    // The rows a run covers, split into bands: band k is [begin[k], end[k]).
    struct SBandPlan {
        u32 uCount = 0;
        u32 uBegin[kMaxBands] = {};
        u32 uEnd[kMaxBands] = {};
    };
    // The band count for a run: requested, or the processor count when 0;
    // then at most the rows and at most 32 (and at least 1).
    static u32 BandCountFor(u32 requested, u32 processorCount, u32 rows);
    // n = min(bands, end - first, 32) bands; band k covers first + k*span/n
    // up to first + (k+1)*span/n. No bands for an empty range.
    static SBandPlan PlanBands(u32 bands, u32 first, u32 end);
    // Runs band(begin, end, k) for every band of plan and returns when all
    // have finished: a single band directly on the calling thread, more on
    // the CPU-bound executor, where the calling thread takes bands too and
    // every thread takes the next band nobody has started, so no band waits
    // behind another. Without an executor the calling thread runs them all.
    // False when a band threw (no band starts after that).
    using BandFn = void (*)(void* context, u32 begin, u32 end, u32 k);
    static bool RunBands(const SBandPlan& plan, BandFn band, void* context);
    template <class F>
    static bool RunBands(const SBandPlan& plan, F&& band) {
        using Fn = std::remove_reference_t<F>;
        return RunBands(
            plan, [](void* c, u32 b, u32 e, u32 k) { (*static_cast<Fn*>(c))(b, e, k); },
            const_cast<void*>(static_cast<const void*>(&band)));
    }

    // Whole-frame operations (LUT apply, conversions, warp, blur, resize,
    // arrangement, file decoding) split their rows by one process-wide
    // setting: 0 (the default) means one band per processor. Any thread.
    static void SetBandCount(u32 bands);
    static u32 GetBandCount();
    // A band below this many rows costs more to hand out than it saves.
    static constexpr u32 kMinBandRows = 16;
    // The plan for rows [0, rows) of a whole-frame operation: requested
    // bands, or the setting when 0, or the processors when that is 0 too;
    // no band shorter than minRows (a frame of fewer rows is one band).
    static SBandPlan PlanFrame(u32 rows, u32 requested = 0, u32 minRows = kMinBandRows);
    // Runs band(begin, end, k) over PlanFrame(rows, requested). The results
    // must not depend on the split: callers write disjoint rows only.
    template <class F>
    static bool RunFrame(u32 rows, F&& band, u32 requested = 0) {
        return RunBands(PlanFrame(rows, requested), static_cast<F&&>(band));
    }
};

VX_NAMESPACE_END

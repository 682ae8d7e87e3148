#pragma once
// Side-by-side measurement against another library: both sides run on the
// same frame in the same process, their outputs are compared before
// anything is timed, and the two sides and a plain copy of the same bytes
// are then timed in turn, round after round, so that the load of the
// machine falls on all three alike. Each job is one benchmark of one
// iteration; its label and counters form one row of scripts/bench.sh's
// table (median and minimum of the rounds, in milliseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vxside {

// Rounds of each job; the table shows their median and minimum.
inline constexpr int kRounds = 7;

struct STimes {
    double dMedian = 0.0;  // seconds
    double dMin = 0.0;
};

inline STimes Summarise(std::vector<double> seconds) {
    STimes t;
    if (seconds.empty()) return t;
    std::sort(seconds.begin(), seconds.end());
    const size_t n = seconds.size();
    t.dMedian = n % 2 ? seconds[n / 2] : 0.5 * (seconds[n / 2 - 1] + seconds[n / 2]);
    t.dMin = seconds.front();
    return t;
}

// Runs every side once per round, in order, for `rounds` rounds (after one
// untimed warm-up round) and summarises each side's times.
inline std::vector<STimes> Alternate(const std::vector<std::function<void()>>& sides, int rounds = kRounds) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<double>> seconds(sides.size());
    for (const auto& side : sides) side();
    for (int r = 0; r < rounds; ++r)
        for (size_t s = 0; s < sides.size(); ++s) {
            const auto t0 = Clock::now();
            sides[s]();
            benchmark::ClobberMemory();
            seconds[s].push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
    std::vector<STimes> out;
    for (auto& s : seconds) out.push_back(Summarise(std::move(s)));
    return out;
}

// The outcome of comparing two outputs element by element.
struct SAgreement {
    bool bAgree = true;
    double dMaxDiff = 0.0;  // largest absolute difference (NaN on both sides counts as equal)
    size_t uWorstIndex = 0;
    size_t uCompared = 0;
};

// Compares n elements, every `step`-th one from `offset` on (step 4 with
// offset 3 skips everything but alpha, for example); the outputs agree when
// no difference exceeds tolerance.
template <class T>
SAgreement Compare(const T* a, const T* b, size_t n, double tolerance, size_t step = 1, size_t offset = 0) {
    SAgreement g;
    for (size_t i = offset; i < n; i += step) {
        const double x = double(a[i]), y = double(b[i]);
        if (std::isnan(x) && std::isnan(y)) continue;
        const double d = (std::isnan(x) || std::isnan(y)) ? INFINITY : std::fabs(x - y);
        ++g.uCompared;
        if (d > g.dMaxDiff) {
            g.dMaxDiff = d;
            g.uWorstIndex = i;
        }
    }
    g.bAgree = g.dMaxDiff <= tolerance;
    return g;
}

// One row of the table.
struct SRow {
    std::string sJob;    // what is computed, e.g. "conversion road, one pass"
    std::string sFrame;  // e.g. "4096x2160 RGBA u16 -> BGRA u8"
    unsigned uThreads = 1;
    std::string sOther;      // the other library and its form, e.g. "OpenColorIO 2.1 CPU processor"
    std::string sAgreement;  // what was compared and how closely
};

// Marks the run as refused when the outputs disagree, so that nothing is
// timed for a pair that does not compute the same result. Prints the
// comparison either way.
inline bool Agreed(benchmark::State& state, const SAgreement& g, double tolerance, const char* what) {
    std::fprintf(stderr, "  check %s: %zu values, max difference %g (tolerance %g): %s\n", what, g.uCompared, g.dMaxDiff, tolerance,
                 g.bAgree ? "agree" : "REFUSED");
    if (g.bAgree) return true;
    char msg[256];
    std::snprintf(msg, sizeof msg, "outputs disagree (%s: max difference %g at %zu, tolerance %g); not timed", what, g.dMaxDiff,
                  g.uWorstIndex, tolerance);
    state.SkipWithError(msg);
    return false;
}

// Publishes a timed row: ours, the other library's and the copy limit's
// median and minimum, and the ratios ours/other and ours/copy.
inline void Report(benchmark::State& state, const SRow& row, const STimes& ours, const STimes& other, const STimes& copy) {
    state.SetLabel("job=" + row.sJob + ";frame=" + row.sFrame + ";threads=" + std::to_string(row.uThreads) + ";other=" + row.sOther +
                   ";agreement=" + row.sAgreement);
    state.counters["ours_ms"] = ours.dMedian * 1e3;
    state.counters["ours_min_ms"] = ours.dMin * 1e3;
    state.counters["other_ms"] = other.dMedian * 1e3;
    state.counters["other_min_ms"] = other.dMin * 1e3;
    state.counters["copy_ms"] = copy.dMedian * 1e3;
    state.counters["ours_over_other"] = other.dMedian > 0 ? ours.dMedian / other.dMedian : 0.0;
    state.counters["ours_over_copy"] = copy.dMedian > 0 ? ours.dMedian / copy.dMedian : 0.0;
}

// Runs one job: `check` runs both sides once and compares their outputs
// (returning false refuses the job); then ours, other and copy are timed
// alternately. A benchmark body is expected to call this once.
inline void RunJob(benchmark::State& state, const SRow& row, const std::function<bool()>& check, const std::function<void()>& ours,
                   const std::function<void()>& other, const std::function<void()>& copy) {
    for (auto _ : state) {
        if (!check()) return;
        const std::vector<STimes> t = Alternate({ours, other, copy});
        Report(state, row, t[0], t[1], t[2]);
    }
}

}  // namespace vxside

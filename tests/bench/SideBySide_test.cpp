// The side-by-side harness times a pair only when both sides computed the
// same result: a job whose other side uses a different formula is refused
// before anything is timed, and one within tolerance is timed.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "SideBySide.h"

namespace {

using vxside::RunJob;
using vxside::SRow;

// Encodes an even ramp from 0 to 1 with exponent 1 / gamma. Near the middle, gamma 2.4 gives 191
// and 2.2 gives 186, well beyond a tolerance of 1.
std::vector<unsigned char> Encode(double gamma) {
    std::vector<unsigned char> out(4096);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(std::lround(std::pow(i / 4095.0, 1.0 / gamma) * 255.0));
    return out;
}

// otherGamma: the other side's formula; the reference side always uses 2.4.
void Job(benchmark::State& state, double otherGamma, double tolerance, int* timedRuns) {
    // The lambdas below capture both buffers by reference and refill them on each call.
    std::vector<unsigned char> ours, theirs;
    SRow row{"encode", "4096 samples", 1, "a different formula", "within tolerance"};
    RunJob(
        state, row,
        [&] {
            ours = Encode(2.4);
            theirs = Encode(otherGamma);
            return vxside::Agreed(state, vxside::Compare(ours.data(), theirs.data(), ours.size(), tolerance), tolerance, "u8");
        },
        [&] {
            // Not counted in the check above, so a count of zero shows that this step never ran.
            ++*timedRuns;
            ours = Encode(2.4);
        },
        [&] { theirs = Encode(otherGamma); }, [] {});
}

class CCapture : public benchmark::BenchmarkReporter {
public:
    // Returning false would make the library skip the benchmarks.
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            // The library appends settings to the registered name, so
            // "different_formula/iterations:1" is stored as "different_formula". A later run of
            // the same name replaces the earlier one.
            results[name.substr(0, name.find('/'))] = r;
        }
    }
    std::map<std::string, Run> results;
};

TEST(SideBySide, RefusesADifferentFormulaAndTimesAnAgreeingOne) {
    int refusedTimed = 0, agreeingTimed = 0;
    // The counters are passed by address and must outlive RunSpecifiedBenchmarks.
    benchmark::RegisterBenchmark("different_formula", Job, 2.2, 1.0, &refusedTimed)->Iterations(1);
    benchmark::RegisterBenchmark("same_formula", Job, 2.4, 0.0, &agreeingTimed)->Iterations(1);
    CCapture capture;
    benchmark::RunSpecifiedBenchmarks(&capture);

    ASSERT_EQ(capture.results.count("different_formula"), 1u);
    const auto& refused = capture.results["different_formula"];
    EXPECT_TRUE(refused.error_occurred);
    EXPECT_NE(refused.error_message.find("outputs disagree"), std::string::npos);
    EXPECT_EQ(refusedTimed, 0) << "a refused pair must not be timed";
    EXPECT_EQ(refused.counters.count("ours_ms"), 0u);

    ASSERT_EQ(capture.results.count("same_formula"), 1u);
    const auto& timed = capture.results["same_formula"];
    EXPECT_FALSE(timed.error_occurred);
    // That is, at least kRounds calls of the timed step.
    EXPECT_GT(agreeingTimed, vxside::kRounds - 1);
    EXPECT_EQ(timed.counters.count("ours_ms"), 1u);
}

TEST(SideBySide, CompareCountsNaNOnOneSideAsADisagreement) {
    const float a[] = {0.0f, NAN, 1.0f, NAN};
    const float b[] = {0.0f, NAN, 1.0f, 2.0f};
    // The first three elements have NaN on both sides at index 1, which counts as agreement even
    // at zero tolerance.
    EXPECT_TRUE(vxside::Compare(a, b, 3, 0.0).bAgree);
    // Index 3 sets NaN against 2.0, and even a huge tolerance must not excuse it.
    const vxside::SAgreement g = vxside::Compare(a, b, 4, 1e9);
    EXPECT_FALSE(g.bAgree);
    EXPECT_EQ(g.uWorstIndex, 3u);
}

}  // namespace

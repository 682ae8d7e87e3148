// The LUT-shaping script, compiled once and run per sample, against native
// C++ (muparser side by side: sidebyside/script_muparser.cpp); and the
// update of a four-function, four-row lookup table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"

namespace {

// At in = 0.4 the pow base is 0.4*1.2 + 0.05*0.6 = 0.51, and out comes to about 0.636. MakeScript
// never declares pi, so the parser has to supply that name for the script to compile.
const char kScript[] = "out = pow(max(in*gain + lift*(1-in), 0), 1/gamma) + 0.1*sin(2*pi*in)*sat;";
const double kGain = 1.2, kLift = 0.05, kGamma = 2.2, kSat = 0.8;

// The script language's grouping: the final "* sat" closes everything
// before it, so the script computes (pow(...) + 0.1 * sin(...)) * sat.
double Native(double in) {
    // This must stay the same formula as kScript, term by term: a change to only one of them makes
    // the check in MakeScript abort the run.
    return (std::pow(std::max(in * kGain + kLift * (1 - in), 0.0), 1 / kGamma) + 0.1 * std::sin(2 * M_PI * in)) * kSat;
}

// Hands the caller a parser that is compiled and checked against Native. The check leaves "in" at
// 1, so a benchmark sets its own input before it executes.
std::unique_ptr<CVxScriptParser> MakeScript() {
    auto s = std::make_unique<CVxScriptParser>();
    char e[CVxScriptParser::kErrorSize];
    s->SetVariable("in", e, 0);
    s->SetVariable("out", e, 0);
    s->SetVariable("gain", e, kGain);
    s->SetVariable("lift", e, kLift);
    s->SetVariable("gamma", e, kGamma);
    s->SetVariable("sat", e, kSat);
    if (!s->Compile(kScript, nullptr, e)) {
        std::fprintf(stderr, "compile: %s\n", e);
        std::abort();
    }
    // Both sides must compute the same curve before they are timed.
    for (int i = 0; i <= 1023; ++i) {
        // Both ends are included: i = 0 gives 0 and i = 1023 gives exactly 1, the same grid that
        // the cycling benchmarks walk through.
        s->SetVariableValue("in", i / 1023.0);
        s->Execute(e);
        // The tolerance is absolute and far above double rounding for values near 1, so it lets a
        // different order of operations pass but not a different formula.
        if (std::fabs(s->GetVariableValue("out", 0) - Native(i / 1023.0)) > 1e-12) std::abort();
    }
    return s;
}

void BM_ScriptExecute(benchmark::State& state) {
    auto s = MakeScript();
    char e[CVxScriptParser::kErrorSize];
    // The input is set once, outside the loop, so only Execute is timed. BM_ScriptCycle adds the
    // cost of writing "in" and reading "out".
    s->SetVariableValue("in", 0.4);
    for (auto _ : state) {
        s->Execute(e);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptExecute);

void BM_ScriptCycle(benchmark::State& state) {
    auto s = MakeScript();
    char e[CVxScriptParser::kErrorSize];
    int i = 0;
    double sum = 0;
    for (auto _ : state) {
        // The mask wraps the index, so step 1023 gives about 1 and step 1024 starts again at 0.
        s->SetVariableValue("in", (i++ & 1023) * (1 / 1023.0));
        s->Execute(e);
        sum += s->GetVariableValue("out", 0);
    }
    // Using the sum after the loop keeps the compiler from treating the results as dead.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptCycle);

void BM_Native(benchmark::State& state) {
    int i = 0;
    double sum = 0;
    for (auto _ : state) {
        double in = (i++ & 1023) * (1 / 1023.0);
        // Makes the input opaque to the compiler, so Native is computed at run time for each
        // sample. BM_Native uses the same inputs as BM_ScriptCycle.
        benchmark::DoNotOptimize(in);
        sum += Native(in);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Native);

// state.range(0) = 1: the three wheel channels differ (none can be copied).
void BM_LookupTableUpdate(benchmark::State& state) {
    CVxScriptParser s;
    char e[CVxScriptParser::kErrorSize];
    for (const char* v : {"l0.x", "l1.x", "l2.x", "l3.x", "l4.x", "l5.x", "l6.x"}) s.SetVariable(v, e, 0.1);
    // With argument 0 only the .x variables exist. With 1, l1 to l3 also get .y and .z, for
    // example l3.y = 0.15 and l3.z = -0.12.
    if (state.range(0) == 1)
        for (int n = 1; n <= 3; ++n) {
            s.SetVariable(("l" + std::to_string(n) + ".y").c_str(), e, 0.05 * n);
            s.SetVariable(("l" + std::to_string(n) + ".z").c_str(), e, -0.04 * n);
        }
    for (const char* v : {"c0.x", "c1.x"}) s.SetVariable(v, e, 0.5);
    for (int n = 0; n < 12; ++n) s.SetVariable(("x" + std::to_string(n) + ".x").c_str(), e, n == 3 ? 0.5 : 1.0);
    Tintora::CVxMetaDataStorage layer;
    layer.SetString("TRed", "cubic,value:0@0;0.6@0.5;1@1", "");
    // The variables, the metadata and the table are set up before the loop, so the time is that of
    // Update alone.
    CVxShaderLookupTable table(0);
    table.AddFunction(CVxShaderLookupTable::kWheels, "0r,0g,0b", "l0,l1,l2,l3,l4,l5,l6");
    table.AddFunction(CVxShaderLookupTable::kToneCurves, "1r,1g,1b,1a", "");
    table.AddFunction(CVxShaderLookupTable::kExposure2, "2r,2g", "x0,x1,x2,x3,x4,x5,x6,x7,x8,x9,x10,x11");
    table.AddFunction(CVxShaderLookupTable::kContrast, "3r", "c0,c1");
    for (auto _ : state) {
        table.Update(&s, &layer, "T", nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["rows"] = table.GetRowCount();
}
BENCHMARK(BM_LookupTableUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One function of a kind on one row: where the table's time goes.
void BM_LookupFunctionUpdate(benchmark::State& state) {
    const u32 kind = u32(state.range(0));
    CVxScriptParser s;
    char e[CVxScriptParser::kErrorSize];
    std::string names;
    for (int n = 0; n < 17; ++n) {
        const std::string v = "v" + std::to_string(n);
        // Here v0 is 0, v3 is 0.5 and the others are 1.1. Every kind gets the same list
        // "v0,v1,...,v16", however many of the names it uses.
        s.SetVariable((v + ".x").c_str(), e, n == 3 ? 0.5 : (n == 0 ? 0.0 : 1.1));
        names += (n ? "," : "") + v;
    }
    Tintora::CVxMetaDataStorage layer;
    layer.SetString("TRed", "cubic,value:0@0;0.6@0.5;1@1", "");
    CVxShaderLookupTable table(0);
    table.AddFunction(kind, "0r,0g,0b,0a", names.c_str());
    for (auto _ : state) {
        table.Update(&s, &layer, "T", nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LookupFunctionUpdate)
    ->Arg(CVxShaderLookupTable::kWheels)
    ->Arg(CVxShaderLookupTable::kToneCurves)
    ->Arg(CVxShaderLookupTable::kExposure2)
    ->Arg(CVxShaderLookupTable::kContrast)
    ->Unit(benchmark::kMicrosecond);

// An endless LUT script under the default step bound: the time until
// Execute gives up (goal: under 1 s), so a hostile file cannot stall a load.
void BM_ScriptEndlessLoopToDefaultBound(benchmark::State& state) {
    CVxScriptParser s;
    char e[CVxScriptParser::kErrorSize];
    for (const char* name : {"in", "red", "green", "blue", "alpha"}) s.SetVariable(name, e, CVxScriptParser::kDeclareOnly);
    if (!s.Compile("red = in; while (1) { red = red + 1; }", nullptr, e)) std::abort();
    // The "steps" counter below reports the default constant, so the parser must really be running
    // with that limit.
    if (s.GetStepLimit() != CVxScriptParser::kDefaultStepLimit) std::abort();
    for (auto _ : state)
        if (s.Execute(e)) std::abort();
    state.counters["steps"] = double(CVxScriptParser::kDefaultStepLimit);
}
// Each iteration runs to the full bound, so the count is fixed at three instead of being left to
// the library.
BENCHMARK(BM_ScriptEndlessLoopToDefaultBound)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

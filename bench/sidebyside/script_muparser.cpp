// The LUT-shaping script beside muparser: 1024 samples of the same curve,
// compiled once. The script language's grouping makes the script
//   out = pow(max(in*gain + lift*(1-in), 0), 1/gamma) + 0.1*sin(2*pi*in)*sat;
// mean (pow(...) + 0.1*sin(...)) * sat, so muparser gets that expression
// (with "^" for pow, which it lacks). Both curves must agree first.
#include <muParser.h>

#include <cstring>
#include <memory>
#include <vector>

#include "SideBySide.h"
#include "imaging/script/VxScriptParser.h"

namespace {

using namespace vxside;

const char kScript[] = "out = pow(max(in*gain + lift*(1-in), 0), 1/gamma) + 0.1*sin(2*pi*in)*sat;";
// Both sides take their inputs from these four constants, so changing one moves both curves
// together. At in = 0 the power term starts from the lift alone, and at in = 1 from the gain
// alone.
const double kGain = 1.2, kLift = 0.05, kGamma = 2.2, kSat = 0.8;
// The input is i / 1023.0, one less than the sample count, so the samples run from exactly 0 to
// exactly 1. A new count needs a new divisor in both Curve methods.
const int kSamples = 1024;

// Compiles once in the constructor and then runs many times. The variables are set before Compile,
// and e is the error buffer shared by these calls.
struct SScript {
    CVxScriptParser s;
    char e[CVxScriptParser::kErrorSize];
    SScript() {
        s.SetVariable("in", e, 0);
        s.SetVariable("out", e, 0);
        s.SetVariable("gain", e, kGain);
        s.SetVariable("lift", e, kLift);
        s.SetVariable("gamma", e, kGamma);
        s.SetVariable("sat", e, kSat);
        s.Compile(kScript, nullptr, e);
    }
    void Curve(double* out) {
        for (int i = 0; i < kSamples; ++i) {
            s.SetVariableValue("in", i / 1023.0);
            s.Execute(e);
            out[i] = s.GetVariableValue("out", 0);
        }
    }
    // Leaves "in" alone, so each pass computes the same sample. After Curve has run, "in" stays at
    // 1, where the script gives about 1.2^(1/2.2) * 0.8 = 0.869.
    void ExecuteOnly(double* out) {
        for (int i = 0; i < kSamples; ++i) {
            s.Execute(e);
            out[i] = s.GetVariableValue("out", 0);
        }
    }
};

// DefineVar stores the address of each double, not its value. The parser therefore reads these
// members on each Eval, and a copied or moved SMuParser would still read the variables of the old
// object.
struct SMuParser {
    double in = 0, gain = kGain, lift = kLift, gamma = kGamma, sat = kSat;
    mu::Parser p;
    SMuParser() {
        p.DefineVar("in", &in);
        p.DefineVar("gain", &gain);
        p.DefineVar("lift", &lift);
        p.DefineVar("gamma", &gamma);
        p.DefineVar("sat", &sat);
        // The outer brackets put sat on both terms, matching how the script groups. _pi is
        // muParser's built-in constant. muParser translates the expression on the first Eval and
        // reuses the result afterwards, so a run of Curve before timing takes that cost out.
        p.SetExpr("(max(in*gain + lift*(1-in), 0)^(1/gamma) + 0.1*sin(2*_pi*in))*sat");
    }
    void Curve(double* out) {
        for (int i = 0; i < kSamples; ++i) {
            in = i / 1023.0;
            out[i] = p.Eval();
        }
    }
    void EvalOnly(double* out) {
        for (int i = 0; i < kSamples; ++i) out[i] = p.Eval();
    }
};

// Runs the full input range on both sides rather than a single sample, and leaves both inputs at 1
// for the fixed-input methods.
bool CurvesAgree(benchmark::State& state, SScript& ours, SMuParser& other) {
    std::vector<double> a(kSamples), b(kSamples);
    ours.Curve(a.data());
    other.Curve(b.data());
    return Agreed(state, Compare(a.data(), b.data(), kSamples, 1e-12), 1e-12, "1024 curve samples");
}

std::string MuVersion() { return "muparser " + std::string(mu::ParserVersion); }

// Execute alone (inputs unchanged between runs) against Eval alone.
void BM_ScriptExecuteMuparser(benchmark::State& state) {
    SScript ours;
    SMuParser other;
    // src and dst serve the copy callback alone: 1024 doubles, 8192 bytes. Both engines write to
    // out, which is not compared here because CurvesAgree keeps its own buffers.
    std::vector<double> out(kSamples), src(kSamples, 0.5), dst(kSamples);
    SRow row{"LUT-shaping script, Execute only", "1024 samples", 1, MuVersion() + " Eval", "1024 samples within 1e-12"};
    RunJob(
        state, row, [&] { return CurvesAgree(state, ours, other); }, [&] { ours.ExecuteOnly(out.data()); },
        [&] { other.EvalOnly(out.data()); }, [&] { std::memcpy(dst.data(), src.data(), kSamples * sizeof(double)); });
}
BENCHMARK(BM_ScriptExecuteMuparser)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole per-sample cycle: set the input by name, run, read the output by name.
void BM_ScriptCycleMuparser(benchmark::State& state) {
    // Built before RunJob, so constructing the parsers and compiling the script stay outside the
    // measured callbacks.
    SScript ours;
    SMuParser other;
    std::vector<double> out(kSamples), src(kSamples, 0.5), dst(kSamples);
    SRow row{"LUT-shaping script, set + Execute + get per sample", "1024 samples", 1, MuVersion() + " Eval with the input variable set",
             "1024 samples within 1e-12"};
    RunJob(
        state, row, [&] { return CurvesAgree(state, ours, other); }, [&] { ours.Curve(out.data()); }, [&] { other.Curve(out.data()); },
        [&] { std::memcpy(dst.data(), src.data(), kSamples * sizeof(double)); });
}
BENCHMARK(BM_ScriptCycleMuparser)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

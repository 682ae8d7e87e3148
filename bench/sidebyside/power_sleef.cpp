// The shader machine's power and base-2 logarithm (8 lanes a call, the
// build this processor installs) beside SLEEF's 8-lane single-precision
// forms (pow 1-ulp, log2 1-ulp and 3.5-ulp, through its run-time
// dispatch, which picks its AVX2 build here) and the C
// library's powf/log2f called 8 times. Each side computes the same 8,192
// results per round. The primitives keep about 4 significant digits, so
// both sides must agree within 1e-3 (relative for the power, absolute for
// the logarithm, whose values cross 0) before anything is timed, and the
// largest error of each side against a double-precision reference, in the
// same measure and in ulps, stands beside its time.
#include <immintrin.h>
#include <sleef.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "SideBySide.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPrimitiveTable.h"

namespace {

using namespace vxside;
constexpr size_t kN = 8192;

// Distance in units in the last place of float r from the exact value e.
double Ulps(float r, double e) {
    if (std::isnan(r) || std::isnan(e)) return std::isnan(r) && std::isnan(e) ? 0.0 : INFINITY;
    const float ef = float(e);
    const double ulp = std::fabs(double(std::nextafter(ef, INFINITY)) - double(ef));
    return ulp > 0 ? std::fabs(double(r) - e) / ulp : INFINITY;
}

struct SData {
    SData() : a(kN), b(kN), ours(kN), theirs(kN), exact(kN), aoA(kN * 4), aoB(kN * 4), aoD(kN * 4) {
        for (size_t i = 0; i < kN; ++i) {
            a[i] = 1e-3f + 4.0f * float(i) / kN;
            b[i] = 0.1f + 3.9f * float((i * 2654435761u) % kN) / kN;
            aoA[4 * i] = a[i];
            aoB[4 * i] = b[i];
        }
    }
    void Unpack() {
        for (size_t i = 0; i < kN; ++i) ours[i] = aoD[4 * i];
    }
    std::vector<float> a, b, ours, theirs;
    std::vector<double> exact;
    std::vector<float> aoA, aoB, aoD;  // four samples a lane, the shader's layout
};

double MaxUlps(const std::vector<float>& r, const std::vector<double>& e) {
    double m = 0;
    for (size_t i = 0; i < r.size(); ++i) m = std::max(m, Ulps(r[i], e[i]));
    return m;
}

// Relative difference for the power, absolute for the logarithm.
double Error(bool power, double r, double e) {
    if (std::isnan(r) || std::isnan(e)) return std::isnan(r) && std::isnan(e) ? 0.0 : INFINITY;
    return power ? std::fabs(r - e) / std::max(std::fabs(e), 1e-30) : std::fabs(r - e);
}

double MaxError(bool power, const std::vector<float>& r, const std::vector<double>& e) {
    double m = 0;
    for (size_t i = 0; i < r.size(); ++i) m = std::max(m, Error(power, r[i], e[i]));
    return m;
}

enum EForm { kSleefU10, kSleefU35, kLibm };

void Job(benchmark::State& state, bool power, EForm form) {
    SData d;
    for (size_t i = 0; i < kN; ++i) d.exact[i] = power ? std::pow(double(d.a[i]), double(d.b[i])) : std::log2(double(d.a[i]));
    const CVxCPUShaderContext ctx(CVxCPUInfo::Get());
    const VxShaderOpFn fn = ctx.Slot(power ? VxShaderOp::Pow1 : VxShaderOp::Log2_1);
    const auto ours = [&] {
        CVxRoundDownScope rounding(ctx.RoundDown(), nullptr);
        if (power)
            for (size_t i = 0; i < kN * 4; i += 32) reinterpret_cast<VxShaderOpFnDAB>(fn)(&d.aoD[i], &d.aoA[i], &d.aoB[i]);
        else
            for (size_t i = 0; i < kN * 4; i += 32) reinterpret_cast<VxShaderOpFnDA>(fn)(&d.aoD[i], &d.aoA[i]);
        benchmark::ClobberMemory();
    };
    const auto theirs = [&] {
        for (size_t i = 0; i < kN; i += 8) {
            if (form == kLibm) {
                for (size_t k = i; k < i + 8; ++k) d.theirs[k] = power ? std::pow(d.a[k], d.b[k]) : std::log2(d.a[k]);
                continue;
            }
            const __m256 x = _mm256_loadu_ps(&d.a[i]);
            __m256 r;
            if (power)
                r = Sleef_powf8_u10(x, _mm256_loadu_ps(&d.b[i]));
            else
                r = form == kSleefU10 ? Sleef_log2f8_u10(x) : Sleef_log2f8_u35(x);
            _mm256_storeu_ps(&d.theirs[i], r);
        }
        benchmark::ClobberMemory();
    };
    const char* formText = form == kLibm       ? (power ? "C library powf x8" : "C library log2f x8")
                           : power             ? "SLEEF Sleef_powf8_u10 (8 lanes, 1 ulp)"
                           : form == kSleefU10 ? "SLEEF Sleef_log2f8_u10 (8 lanes, 1 ulp)"
                                               : "SLEEF Sleef_log2f8_u35 (8 lanes, 3.5 ulp)";
    SRow row{power ? "shader power (8 lanes)" : "shader log2 (8 lanes)",
             power ? "8192 values, a in (0, 4], b in [0.1, 4]" : "8192 values in (0, 4]", 1, formText, ""};
    RunJob(
        state, row,
        [&] {
            ours();
            d.Unpack();
            theirs();
            const char* measure = power ? "relative" : "absolute";
            char text[192];
            std::snprintf(text, sizeof text, "max %s error: ours %.2g (%.0f ulp), other %.2g (%.2f ulp)", measure,
                          MaxError(power, d.ours, d.exact), MaxUlps(d.ours, d.exact), MaxError(power, d.theirs, d.exact),
                          MaxUlps(d.theirs, d.exact));
            row.sAgreement = text;
            std::fprintf(stderr, "  %s\n", text);
            SAgreement g;
            g.uCompared = kN;
            for (size_t i = 0; i < kN; ++i) {
                const double u = Error(power, d.ours[i], d.theirs[i]);
                if (u > g.dMaxDiff) g.dMaxDiff = u, g.uWorstIndex = i;
            }
            g.bAgree = g.dMaxDiff <= 1e-3;
            return Agreed(state, g, 1e-3, power ? "results, relative" : "results, absolute");
        },
        ours, theirs, [&] { std::memcpy(d.aoD.data(), d.aoA.data(), kN * 4 * sizeof(float)); });
}

void BM_PowerSleef(benchmark::State& s) { Job(s, true, kSleefU10); }
void BM_PowerLibm(benchmark::State& s) { Job(s, true, kLibm); }
void BM_Log2SleefU10(benchmark::State& s) { Job(s, false, kSleefU10); }
void BM_Log2SleefU35(benchmark::State& s) { Job(s, false, kSleefU35); }
void BM_Log2Libm(benchmark::State& s) { Job(s, false, kLibm); }
BENCHMARK(BM_PowerSleef)->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PowerLibm)->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Log2SleefU10)->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Log2SleefU35)->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Log2Libm)->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

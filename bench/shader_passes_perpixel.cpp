// Per-pixel passes of the shader machine on a 4096x2160 float RGBA frame,
// one thread: "ASC-Combined" and "Linearize" (gamma 2.4) against straight
// AVX2 loops of the same formulas (a polynomial power of like accuracy),
// and "QUORAN.LUT.1D" (1024), "QUORAN.LUT.3D" (33^3) and "ColorSpace"
// against a copy of the frame.
#include "BenchSupport.h"
#include "PassFrames.h"
#include "isa/PeerLoops.h"

namespace {

using vxpass::SPassRun;

// The object is built on the first call and kept until the process ends, so repeated calls of the
// benchmark function reuse the frames and uniforms and do not pay for them again.
SPassRun& ASC() {
    static SPassRun* r = [] {
        auto* p = new SPassRun("ASC-Combined");
        p->Uniform("slope", 1.1, 0.95, 1.05, 1);
        p->Uniform("offset", 0.01, -0.02, 0.0, 0);
        p->Uniform("power", 1.2, 0.9, 1.1, 1);
        p->Uniform("saturation", 0.9, 0.9, 0.9, 1);
        return p;
    }();
    return *r;
}

void BM_ASCCombinedAgainstAVX2Loop(benchmark::State& state) {
    // The peer loop needs both instruction sets, and a processor can have one without the other,
    // so both are tested before anything runs.
    if (!CVxCPUInfo::Get().Has(eVxAVX2) || !CVxCPUInfo::Get().Has(eVxFMA)) {
        state.SkipWithError("no AVX2 and FMA");
        return;
    }
    SPassRun& r = ASC();
    std::vector<f32> loop(r.Floats() + 8);
    // Rounds the address up to a multiple of 32. An address 16 bytes past a boundary moves on by
    // 16 bytes, or four floats. The shift is at most 28 bytes, which the 8 extra floats cover.
    f32* d = reinterpret_cast<f32*>((reinterpret_cast<uintptr_t>(loop.data()) + 31) & ~uintptr_t(31));
    // These are the values that ASC() gives the pass, as floats. Change both places together, or
    // the two sides compute different grades.
    const f32 slope[4] = {1.1f, 0.95f, 1.05f, 1}, offset[4] = {0.01f, -0.02f, 0, 0}, power[4] = {1.2f, 0.9f, 1.1f, 1};
    vxbench::TimeAlternately(
        state, [&] { vxbench::CDLLoop(d, r.Source(), r.Floats(), slope, offset, power, 0.9f); }, [&] { r.Run(); });
    state.SetLabel("ASC-Combined vs an AVX2 loop of the CDL with a polynomial power, 1 thread");
}
BENCHMARK(BM_ASCCombinedAgainstAVX2Loop)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

void BM_LinearizeAgainstAVX2Loop(benchmark::State& state) {
    if (!CVxCPUInfo::Get().Has(eVxAVX2) || !CVxCPUInfo::Get().Has(eVxFMA)) {
        state.SkipWithError("no AVX2 and FMA");
        return;
    }
    static SPassRun r("Linearize");
    r.Uniform("Gamma", 2.4, 0, 0, 0);
    std::vector<f32> loop(r.Floats() + 8);
    f32* d = reinterpret_cast<f32*>((reinterpret_cast<uintptr_t>(loop.data()) + 31) & ~uintptr_t(31));
    vxbench::TimeAlternately(
        state, [&] { vxbench::GammaLoop(d, r.Source(), r.Floats(), 2.4f); }, [&] { r.Run(); });
    state.SetLabel("Linearize 2.4 vs an AVX2 loop of sgn(c) |c|^2.4, 1 thread");
}
BENCHMARK(BM_LinearizeAgainstAVX2Loop)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

// args: 0 LUT.1D (1024), 1 LUT.3D (33^3), 2 ColorSpace (a matrix)
void BM_TablePassAgainstCopy(benchmark::State& state) {
    static SPassRun lut1("QUORAN.LUT.1D"), lut3("QUORAN.LUT.3D"), matrix("ColorSpace");
    SPassRun& r = state.range(0) == 0 ? lut1 : state.range(0) == 1 ? lut3 : matrix;
    // The pass objects outlive a call, so the tables are built only while nothing is bound yet.
    // The matrix pass has no table and is left out.
    if (r.binds.empty() && state.range(0) < 2) {
        r.Uniform("__scale1", 1, 1, 1, 1);
        r.Uniform("__offset1", 0, 0, 0, 0);
        if (state.range(0) == 0) r.Table(1, 1024, 1, 1, kVxTexture1D, vxpass::Shaper(1024));
        if (state.range(0) == 1) r.Table(1, 33, 33, 33, kVxTexture3D, vxpass::Cube(33));
    }
    if (state.range(0) == 2) {
        // Rec. 709 to P3 (D65).
        r.Uniform("RCoeffs", 0.822457, 0.177543, 0, 0);
        r.Uniform("GCoeffs", 0.0331932, 0.966807, 0, 0);
        // Each row adds up to about 1 (here 0.017085 + 0.0724098 + 0.910505 = 0.9999998), so the
        // matrix keeps neutral greys neutral.
        r.Uniform("BCoeffs", 0.017085, 0.0724098, 0.910505, 0);
    }
    // One untimed run shows a failure before the timing starts, since the timed lambda drops the
    // result.
    if (!r.Run()) {
        state.SkipWithError("the pass did not run");
        return;
    }
    std::vector<f32> copy(r.Floats());
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(copy.data(), r.Source(), r.Floats() * 4); }, [&] { r.Run(); });
    // The benchmark argument indexes this array, so a new Arg needs a name here and a case in the
    // choice of r above.
    static const char* kNames[3] = {"QUORAN.LUT.1D (1024)", "QUORAN.LUT.3D (33^3)", "ColorSpace (a 3x4 matrix)"};
    state.SetLabel(std::string(kNames[state.range(0)]) + " vs memcpy of the frame, 1 thread");
}
BENCHMARK(BM_TablePassAgainstCopy)->Arg(0)->Arg(1)->Arg(2)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

}  // namespace

VX_BENCH_MAIN();

// CPU shader primitives: time per call (8 lanes) of the SSE and AVX tables
// and of the scalar set, a 10-primitive chain, and power / log2 against the
// C library. Each call processes one 128-byte register; the copy baseline
// moves the same bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPrimitiveTable.h"

namespace {

// One shader register: 32 floats, or 128 bytes, seen as 8 lanes of 4 components. Component c of
// lane n is v[4 * n + c].
struct alignas(64) Reg {
    f32 v[32];
};

// These describe a made-up processor, not the one in use. The context built from the description
// decides which table is measured, so Runnable has to check the real processor first.
CVxCPUInfo SseCpu() { return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41}); }
CVxCPUInfo Sse2Cpu() { return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2}); }
CVxCPUInfo AvxCpu() { return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA, eVxAVX2}); }

enum Table { kSSE2, kSSE41, kAVX2, kScalar };

// False, with the run marked as an error, where this processor cannot run table t.
bool Runnable(benchmark::State& state, Table t) {
    const CVxCPUInfo& cpu = CVxCPUInfo::Get();
    // The AVX2 case also asks for FMA because AvxCpu claims both. SSE2 needs no test on x86-64,
    // where it is part of the base instruction set.
    const bool ok = t == kSSE41 ? cpu.Has(eVxSSE41) : t == kAVX2 ? cpu.Has(eVxAVX2) && cpu.Has(eVxFMA) : true;
    if (!ok) state.SkipWithError("processor lacks the build's instruction set");
    return ok;
}

struct Fixture {
    // Keep this declared before ctx: members are initialised in the order of declaration, and ctx
    // is constructed from cpu.
    CVxCPUInfo cpu;
    CVxCPUShaderContext ctx;
    std::vector<f32> rect, lut1d, lut3d;
    Reg a, b, c, d, coords, norm;
    explicit Fixture(Table t)
        : cpu(t == kSSE2    ? Sse2Cpu()
              : t == kSSE41 ? SseCpu()
                            : AvxCpu()),
          ctx(cpu),
          rect(64 * 64 * 4),
          lut1d(1024 * 4),
          lut3d(33 * 33 * 33 * 4) {
        // The periods 97, 89 and 83 are odd, so the pattern does not line up with the four
        // channels and neighbouring texels differ. All values lie from 0 to just under 1.
        for (size_t i = 0; i < rect.size(); ++i) rect[i] = static_cast<f32>(i % 97) / 97.0f;
        for (size_t i = 0; i < lut1d.size(); ++i) lut1d[i] = static_cast<f32>(i % 89) / 89.0f;
        for (size_t i = 0; i < lut3d.size(); ++i) lut3d[i] = static_cast<f32>(i % 83) / 83.0f;
        // Units 0, 2 and 4 hold the rectangle, 1D and 3D textures. The benchmarks below ask for
        // them by these numbers, so the two must agree.
        ctx.BindTexture(0, 64, 64, 1, kVxTextureRectangle, 4, rect.data(), 0);
        ctx.BindTexture(2, 1024, 1, 1, kVxTexture1D, 4, lut1d.data(), 0);
        ctx.BindTexture(4, 33, 33, 33, kVxTexture3D, 4, lut3d.data(), 0);
        for (int k = 0; k < 32; ++k) {
            // a runs from 0.1 to 1.03 and b from 1.5 down to 0.88. Both stay positive, which keeps
            // power and logarithm in their normal range.
            a.v[k] = 0.1f + 0.03f * k;
            b.v[k] = 1.5f - 0.02f * k;
            c.v[k] = 0.25f * (k % 5);
            // As 7 and 32 share no factor, each of the 32 values 0/32 to 31/32 appears once, in
            // scattered order.
            norm.v[k] = static_cast<f32>((k * 7) % 32) / 32.0f;
            // The division is on integers, so k = 12 gives 3.5 + 3 = 6.5: the first component
            // moves by one texel per lane, from 3.5 to 10.5, and the others stay at 7.5, well
            // inside the 64x64 texture.
            coords.v[k] = (k % 4 == 0) ? 3.5f + k / 4 : 7.5f;
        }
    }
};

// Calls slot s (through the installed table, or the scalar member for kScalar).
void BM_Slot(benchmark::State& state, Table t, u32 s) {
    // This comes before the fixture, so nothing from a table that the processor cannot run is set
    // up or called.
    if (!Runnable(state, t)) return;
    Fixture f(t);
    const VxShaderOpFn fn = (t == kScalar && s < 57) ? kVxShaderScalarSet[s] : f.ctx.Slot(s);
    // Slot 0 reads the 1D table and slot 2 the 3D table, both with the 0 to 1 coordinates in norm.
    // Other texture slots read the rectangle with texel coordinates.
    const SVxCPUTextureUnit* unit = s == 0 ? f.ctx.Unit(2) : s == 2 ? f.ctx.Unit(4) : f.ctx.Unit(0);
    const f32* coord = (s == 0 || s == 2) ? f.norm.v : f.coords.v;
    // Has to live as long as the timed loop. It is switched on only when a table is measured and
    // the context asks for it, never for the scalar set.
    CVxRoundDownScope rounding(t != kScalar && f.ctx.RoundDown(), nullptr);
    for (auto _ : state) {
        // The functions are stored under one general pointer type, so each must be cast back to
        // the signature of its slot's shape before the call. The switch is inside the timed loop
        // and costs every slot about the same.
        switch (kVxShaderSlotShape[s]) {
            case eVxShaderShapeDA:
                reinterpret_cast<VxShaderOpFnDA>(fn)(f.d.v, f.a.v);
                break;
            case eVxShaderShapeDAB:
                reinterpret_cast<VxShaderOpFnDAB>(fn)(f.d.v, f.a.v, f.b.v);
                break;
            case eVxShaderShapeDABC:
                reinterpret_cast<VxShaderOpFnDABC>(fn)(f.d.v, f.a.v, f.b.v, f.c.v);
                break;
            case eVxShaderShapeTex:
                reinterpret_cast<VxShaderOpFnTex>(fn)(f.d.v, coord, unit);
                break;
            case eVxShaderShapeMask:
                reinterpret_cast<VxShaderOpFnMask>(fn)(f.d.v, f.a.v, 176);
                break;
            case eVxShaderShapeSwizzle:
                reinterpret_cast<VxShaderOpFnSwizzle>(fn)(f.d.v, f.a.v, 12, 8, 4, 0);
                break;
        }
        benchmark::DoNotOptimize(f.d.v);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 128);
}

// A typical grading step: fetch, scale, offset, clamp, dot, mix, power.
void BM_Chain10(benchmark::State& state, Table t) {
    if (!Runnable(state, t)) return;
    Fixture f(t);
    using namespace VxShaderOp;
    Reg r0, r1, r2, r3;
    // Functions are looked up before the loop, so the loop times the calls and not the lookups.
    auto slot = [&](u32 s) { return t == kScalar ? kVxShaderScalarSet[s] : f.ctx.Slot(s); };
    const auto tex = reinterpret_cast<VxShaderOpFnTex>(slot(TexRect));
    const auto mul = reinterpret_cast<VxShaderOpFnDAB>(slot(Mul));
    const auto add = reinterpret_cast<VxShaderOpFnDAB>(slot(Add));
    const auto sat = reinterpret_cast<VxShaderOpFnDA>(slot(Sat));
    const auto dot = reinterpret_cast<VxShaderOpFnDAB>(slot(Dot3To1));
    const auto lerp = reinterpret_cast<VxShaderOpFnDABC>(slot(LerpScalar));
    const auto mad = reinterpret_cast<VxShaderOpFnDABC>(slot(MulAdd));
    const auto pw = reinterpret_cast<VxShaderOpFnDAB>(slot(Pow1));
    const auto mx = reinterpret_cast<VxShaderOpFnDAB>(slot(Max));
    const auto tex1d = reinterpret_cast<VxShaderOpFnTex>(slot(Tex1D));
    CVxRoundDownScope rounding(t != kScalar && f.ctx.RoundDown(), nullptr);
    for (auto _ : state) {
        tex(r0.v, f.coords.v, f.ctx.Unit(0));
        mul(r1.v, r0.v, f.b.v);
        add(r1.v, r1.v, f.c.v);
        sat(r1.v, r1.v);
        // Nothing else writes to r2, so the lerp below must take its factor from this same
        // address, r2.v + 3.
        dot(r2.v + 3, r1.v, f.a.v);
        lerp(r3.v, r1.v, r2.v + 3, f.c.v + 1);
        mad(r3.v, r3.v, f.b.v, f.a.v);
        // The offsets choose components: the first base is r3.v[1] and the first exponent b.v[2] =
        // 1.46. The result goes back in place, where the max below reads it.
        pw(r3.v + 1, r3.v + 1, f.b.v + 2);
        mx(r3.v, r3.v, f.c.v);
        tex1d(f.d.v, r3.v, f.ctx.Unit(2));
        benchmark::DoNotOptimize(f.d.v);
        benchmark::ClobberMemory();
    }
    // The 10 is the number of primitive calls in the loop. Change it when a step is added or
    // removed, or the rate will not compare with BM_Slot.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 128 * 10);
}

// The same length of chain as the shader kernels run it: a fetch into the
// accumulator, arithmetic on the accumulator, stores of the result. The
// scalar set has no accumulator forms and runs the full forms instead.
void BM_AccChain10(benchmark::State& state, Table t) {
    if (!Runnable(state, t)) return;
    Fixture f(t);
    using namespace VxShaderOp;
    Reg r0, r1, r2;
    CVxRoundDownScope rounding(t != kScalar && f.ctx.RoundDown(), nullptr);
    if (t == kScalar) {
        auto fn = [](u32 s) { return kVxShaderScalarSet[s]; };
        const auto tex = reinterpret_cast<VxShaderOpFnTex>(fn(TexRect));
        const auto mul = reinterpret_cast<VxShaderOpFnDAB>(fn(Mul)), add = reinterpret_cast<VxShaderOpFnDAB>(fn(Add));
        const auto mx = reinterpret_cast<VxShaderOpFnDAB>(fn(Max)), mn = reinterpret_cast<VxShaderOpFnDAB>(fn(Min));
        const auto mad = reinterpret_cast<VxShaderOpFnDABC>(fn(MulAdd));
        const auto abs = reinterpret_cast<VxShaderOpFnDA>(fn(Abs)), sat = reinterpret_cast<VxShaderOpFnDA>(fn(Sat));
        for (auto _ : state) {
            tex(r0.v, f.coords.v, f.ctx.Unit(0));
            // The steps here match the accumulator branch one for one, so the two branches stay
            // comparable and both count as ten primitives.
            mul(r0.v, r0.v, f.b.v);
            mad(r0.v, r0.v, f.b.v, f.c.v);
            add(r0.v, r0.v, f.c.v);
            mx(r0.v, r0.v, f.a.v);
            mn(r0.v, r0.v, f.b.v);
            abs(r0.v, r0.v);
            sat(r0.v, r0.v);
            mul(r1.v, r0.v, f.a.v);
            sat(r2.v, r1.v);
            benchmark::DoNotOptimize(r2.v);
            benchmark::ClobberMemory();
        }
    } else {
        const CVxCPUShaderContext& c = f.ctx;
        for (auto _ : state) {
            // The accumulator carries the value from call to call, so the fetch must come first
            // and the order must hold. AccMulEnd then stores to r1, which the last step takes as
            // its input.
            c.Call(AccTexRectBegin, r0.v, f.coords.v, c.Unit(0));
            c.Call(AccMul, r0.v, r0.v, f.b.v);
            c.Call(AccMulAdd, r0.v, r0.v, f.b.v, f.c.v);
            c.Call(AccAdd, r0.v, r0.v, f.c.v);
            c.Call(AccMax, r0.v, r0.v, f.a.v);
            c.Call(AccMin, r0.v, r0.v, f.b.v);
            c.Call(AccAbs, r0.v, r0.v);
            c.Call(AccSat, r0.v, r0.v);
            c.Call(AccMulEnd, r1.v, r0.v, f.a.v);
            c.Call(AccSatEnd, r2.v, r1.v);
            benchmark::DoNotOptimize(r2.v);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 128 * 10);
}

void BM_LibmPow(benchmark::State& state) {
    Reg a, b, d;
    for (int k = 0; k < 32; ++k) {
        a.v[k] = 0.1f + 0.03f * k;
        b.v[k] = 2.2f + 0.01f * k;
    }
    for (auto _ : state) {
        // One power per lane, taken from the first component: elements 0, 4, ... 28, so eight
        // calls with bases from 0.1 to 0.94.
        for (int i = 0; i < 8; ++i) d.v[4 * i] = std::pow(a.v[4 * i], b.v[4 * i]);
        benchmark::DoNotOptimize(d.v);
        benchmark::ClobberMemory();
    }
}
void BM_LibmLog2(benchmark::State& state) {
    Reg a, d;
    for (int k = 0; k < 32; ++k) a.v[k] = 0.1f + 0.03f * k;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) d.v[4 * i] = std::log2(a.v[4 * i]);
        benchmark::DoNotOptimize(d.v);
        benchmark::ClobberMemory();
    }
}

void BM_CopyRegister(benchmark::State& state) {
    // The source is zeroed because the copy reads it. The target is only written, so it can start
    // uninitialised.
    Reg a{}, d;
    for (auto _ : state) {
        std::memcpy(d.v, a.v, 128);
        benchmark::DoNotOptimize(d.v);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 128);
}

struct Named {
    const char* name;
    u32 slot;
};
// Each entry is registered once per table, so a new primitive needs only a line here. The name
// becomes the middle part of the benchmark's name, as in "Slot/Add/SSE2".
const Named kSlots[] = {{"Add", VxShaderOp::Add},
                        {"Mul", VxShaderOp::Mul},
                        {"MulAdd", VxShaderOp::MulAdd},
                        {"Lerp", VxShaderOp::Lerp},
                        {"Floor", VxShaderOp::Floor},
                        {"Dot3", VxShaderOp::Dot3},
                        {"Swizzle", VxShaderOp::Swizzle},
                        {"Add1", VxShaderOp::Add1},
                        {"TexRect", VxShaderOp::TexRect},
                        {"TexRectRow", VxShaderOp::TexRectRow},
                        {"Tex1D", VxShaderOp::Tex1D},
                        {"Tex3D", VxShaderOp::Tex3D},
                        {"Pow1", VxShaderOp::Pow1},
                        {"Log2_1", VxShaderOp::Log2_1},
                        {"AccMulEnd", VxShaderOp::AccMulEnd},
                        {"Cmp", VxShaderOp::Cmp},
                        {"MaskedMov", VxShaderOp::MaskedMov},
                        {"MulAdd1", VxShaderOp::MulAdd1},
                        {"Dot3To1", VxShaderOp::Dot3To1}};

// The value is only a vehicle: its initialiser runs before main, so the benchmarks are registered
// by the time BENCHMARK_MAIN looks for them.
const int kRegistered = [] {
    const struct {
        const char* name;
        Table t;
    } tables[] = {{"SSE2", kSSE2}, {"SSE41", kSSE41}, {"AVX2", kAVX2}, {"Scalar", kScalar}};
    for (const Named& n : kSlots)
        for (const auto& tb : tables) {
            // From slot 57 on, BM_Slot falls back to the context's table even for kScalar, so a
            // "Scalar" entry there would time the wrong function. The limit must match the one in
            // BM_Slot.
            if (tb.t == kScalar && n.slot >= 57) continue;
            benchmark::RegisterBenchmark((std::string("Slot/") + n.name + "/" + tb.name).c_str(), BM_Slot, tb.t, n.slot);
        }
    for (const auto& tb : tables) {
        benchmark::RegisterBenchmark((std::string("Chain10/") + tb.name).c_str(), BM_Chain10, tb.t);
        benchmark::RegisterBenchmark((std::string("AccChain10/") + tb.name).c_str(), BM_AccChain10, tb.t);
    }
    benchmark::RegisterBenchmark("Libm/Pow8", BM_LibmPow);
    benchmark::RegisterBenchmark("Libm/Log2x8", BM_LibmLog2);
    benchmark::RegisterBenchmark("CopyRegister", BM_CopyRegister);
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();

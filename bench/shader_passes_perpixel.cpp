// Per-pixel passes of the shader machine on a 4096x2160 float RGBA frame,
// one thread: "ASC-Combined" and "Linearize" (gamma 2.4) against straight
// AVX2 loops of the same formulas (a polynomial power of like accuracy),
// and "QUORAN.LUT.1D" (1024), "QUORAN.LUT.3D" (33^3) and "ColorSpace"
// against a copy of the frame.
#include <immintrin.h>

#include "BenchSupport.h"
#include "PassFrames.h"

namespace {

using vxpass::SPassRun;

// log2 and exp2 by polynomials (about 1e-4 relative, as the table's power).
__attribute__((target("avx2,fma"))) inline __m256 Log2(__m256 x) {
    const __m256i i = _mm256_castps_si256(x);
    const __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(i, 23), _mm256_set1_epi32(127)));
    const __m256 m = _mm256_or_ps(_mm256_castsi256_ps(_mm256_and_si256(i, _mm256_set1_epi32(0x007FFFFF))), _mm256_set1_ps(1.0f));
    __m256 p = _mm256_fmadd_ps(_mm256_set1_ps(-0.0344f), m, _mm256_set1_ps(0.3187f));
    p = _mm256_fmadd_ps(p, m, _mm256_set1_ps(-1.2315f));
    p = _mm256_fmadd_ps(p, m, _mm256_set1_ps(2.5988f));
    p = _mm256_fmadd_ps(p, m, _mm256_set1_ps(-1.6516f));
    return _mm256_add_ps(p, e);
}
__attribute__((target("avx2,fma"))) inline __m256 Exp2(__m256 x) {
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-126.99f)), _mm256_set1_ps(127.49f));
    const __m256 fl = _mm256_floor_ps(x), f = _mm256_sub_ps(x, fl);
    __m256 p = _mm256_fmadd_ps(_mm256_set1_ps(0.0135f), f, _mm256_set1_ps(0.0520f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(0.2413f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(0.6931f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.0f));
    const __m256i e = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(fl), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(e));
}
// sgn(v) |v|^e, 0 for 0.
__attribute__((target("avx2,fma"))) inline __m256 SignedPow(__m256 v, __m256 e) {
    const __m256 sign = _mm256_and_ps(v, _mm256_set1_ps(-0.0f));
    const __m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
    const __m256 p = _mm256_and_ps(Exp2(_mm256_mul_ps(e, Log2(a))), _mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_GT_OQ));
    return _mm256_or_ps(p, sign);
}

// The CDL over two pixels a vector: slope, offset, power, saturation; alpha kept.
__attribute__((target("avx2,fma"))) void CDLLoop(f32* d, const f32* s, size_t n, const f32* slope, const f32* offset, const f32* power,
                                                 f32 sat) {
    const __m256 sl = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(slope)),
                 of = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(offset)),
                 pw = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(power));
    const __m256 luma = _mm256_setr_ps(0.2126f, 0.7152f, 0.0722f, 0, 0.2126f, 0.7152f, 0.0722f, 0), st = _mm256_set1_ps(sat);
    const __m256 alpha = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1));
    for (size_t i = 0; i < n; i += 8) {
        const __m256 c = _mm256_load_ps(s + i);
        const __m256 p = SignedPow(_mm256_fmadd_ps(c, sl, of), pw);
        const __m256 l = _mm256_dp_ps(p, luma, 0x7F);
        _mm256_store_ps(d + i, _mm256_blendv_ps(_mm256_fmadd_ps(_mm256_sub_ps(p, l), st, l), c, alpha));
    }
}

__attribute__((target("avx2,fma"))) void GammaLoop(f32* d, const f32* s, size_t n, f32 gamma) {
    const __m256 e = _mm256_set1_ps(gamma);
    const __m256 alpha = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1));
    for (size_t i = 0; i < n; i += 8) {
        const __m256 c = _mm256_load_ps(s + i);
        _mm256_store_ps(d + i, _mm256_blendv_ps(SignedPow(c, e), c, alpha));
    }
}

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
    if (!CVxCPUInfo::Get().Has(eVxAVX2) || !CVxCPUInfo::Get().Has(eVxFMA)) {
        state.SkipWithError("no AVX2 and FMA");
        return;
    }
    SPassRun& r = ASC();
    std::vector<f32> loop(r.Floats() + 8);
    f32* d = reinterpret_cast<f32*>((reinterpret_cast<uintptr_t>(loop.data()) + 31) & ~uintptr_t(31));
    const f32 slope[4] = {1.1f, 0.95f, 1.05f, 1}, offset[4] = {0.01f, -0.02f, 0, 0}, power[4] = {1.2f, 0.9f, 1.1f, 1};
    vxbench::TimeAlternately(
        state, [&] { CDLLoop(d, r.Source(), r.Floats(), slope, offset, power, 0.9f); }, [&] { r.Run(); });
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
        state, [&] { GammaLoop(d, r.Source(), r.Floats(), 2.4f); }, [&] { r.Run(); });
    state.SetLabel("Linearize 2.4 vs an AVX2 loop of sgn(c) |c|^2.4, 1 thread");
}
BENCHMARK(BM_LinearizeAgainstAVX2Loop)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

// args: 0 LUT.1D (1024), 1 LUT.3D (33^3), 2 ColorSpace (a matrix)
void BM_TablePassAgainstCopy(benchmark::State& state) {
    static SPassRun lut1("QUORAN.LUT.1D"), lut3("QUORAN.LUT.3D"), matrix("ColorSpace");
    SPassRun& r = state.range(0) == 0 ? lut1 : state.range(0) == 1 ? lut3 : matrix;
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
        r.Uniform("BCoeffs", 0.017085, 0.0724098, 0.910505, 0);
    }
    if (!r.Run()) {
        state.SkipWithError("the pass did not run");
        return;
    }
    std::vector<f32> copy(r.Floats());
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(copy.data(), r.Source(), r.Floats() * 4); }, [&] { r.Run(); });
    static const char* kNames[3] = {"QUORAN.LUT.1D (1024)", "QUORAN.LUT.3D (33^3)", "ColorSpace (a 3x4 matrix)"};
    state.SetLabel(std::string(kNames[state.range(0)]) + " vs memcpy of the frame, 1 thread");
}
BENCHMARK(BM_TablePassAgainstCopy)->Arg(0)->Arg(1)->Arg(2)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

}  // namespace

VX_BENCH_MAIN();

// Per-pixel passes of the shader machine beside OpenColorIO's CPU
// processors on a 4096x2160 float RGBA frame, one thread, each after
// checking that both sides computed the same result: "ASC-Combined" and a
// CDLTransform (no-clamp style), "Linearize" 2.4 and an ExponentTransform
// (mirror negatives), "QUORAN.LUT.1D" (1024) and a Lut1DTransform,
// "QUORAN.LUT.3D" (33^3) and a Lut3DTransform (linear), "ColorSpace" and a
// MatrixTransform.
#include <OpenColorIO/OpenColorIO.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PassFrames.h"
#include "SideBySide.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

using namespace vxside;
using vxpass::SPassRun;

enum EJob { kCDL, kGamma, kLUT1D, kLUT3D, kMatrix };

struct SJob {
    SPassRun run;
    OCIO::ConstCPUProcessorRcPtr cpu;
    std::string other, agreement;
    double tolerance;
    explicit SJob(const char* pass) : run(pass) {}
};

struct V3 {
    double c[3];
};
// The texture read at x as the shader machine reads it (texel centres,
// clamped): the other side's table is filled from it at its own grid points.
double Coord(double x, u32 n) { return std::clamp(x * n - 0.5, 0.0, n - 1.01); }
V3 Linear1D(const std::vector<f32>& t, u32 n, double x) {
    const double u = Coord(x, n);
    const u32 i = u32(u);
    const double f = u - i;
    V3 v;
    for (int k = 0; k < 3; ++k) v.c[k] = t[i * 4 + k] + (t[(i + 1) * 4 + k] - t[i * 4 + k]) * f;
    return v;
}
V3 Trilinear(const std::vector<f32>& t, u32 n, double x, double y, double z) {
    const double u[3] = {Coord(x, n), Coord(y, n), Coord(z, n)};
    u32 i[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        i[a] = u32(u[a]);
        f[a] = u[a] - i[a];
    }
    V3 v{};
    for (u32 dz = 0; dz < 2; ++dz)
        for (u32 dy = 0; dy < 2; ++dy)
            for (u32 dx = 0; dx < 2; ++dx) {
                const double w = (dx ? f[0] : 1 - f[0]) * (dy ? f[1] : 1 - f[1]) * (dz ? f[2] : 1 - f[2]);
                const f32* e = &t[((size_t(i[2] + dz) * n + i[1] + dy) * n + i[0] + dx) * 4];
                for (int k = 0; k < 3; ++k) v.c[k] += w * e[k];
            }
    return v;
}

std::unique_ptr<SJob> Make(EJob job) {
    auto config = OCIO::Config::CreateRaw();
    switch (job) {
        case kCDL: {
            auto j = std::make_unique<SJob>("ASC-Combined");
            // The no-clamp style passes negatives by the power unchanged, the
            // pass mirrors them: compared on colours from 0, offsets from 0.
            j->run.NonNegative();
            j->run.Uniform("slope", 1.1, 0.95, 1.05, 1);
            j->run.Uniform("offset", 0.01, 0.0, 0.02, 0);
            j->run.Uniform("power", 1.2, 0.9, 1.1, 1);
            j->run.Uniform("saturation", 0.9, 0.9, 0.9, 1);
            auto t = OCIO::CDLTransform::Create();
            const double slope[3] = {1.1, 0.95, 1.05}, offset[3] = {0.01, 0.0, 0.02}, power[3] = {1.2, 0.9, 1.1};
            t->setSlope(slope);
            t->setOffset(offset);
            t->setPower(power);
            t->setSat(0.9);
            t->setStyle(OCIO::CDL_NO_CLAMP);
            j->cpu = config->getProcessor(t)->getDefaultCPUProcessor();
            j->other = "CDLTransform, no-clamp style";
            j->tolerance = 2e-3;
            return j;
        }
        case kGamma: {
            auto j = std::make_unique<SJob>("Linearize");
            j->run.Uniform("Gamma", 2.4, 0, 0, 0);
            auto t = OCIO::ExponentTransform::Create();
            const double e[4] = {2.4, 2.4, 2.4, 1.0};
            t->setValue(e);
            t->setNegativeStyle(OCIO::NEGATIVE_MIRROR);
            j->cpu = config->getProcessor(t)->getDefaultCPUProcessor();
            j->other = "ExponentTransform 2.4, mirror negatives";
            j->tolerance = 2e-3;
            return j;
        }
        case kLUT1D: {
            auto j = std::make_unique<SJob>("QUORAN.LUT.1D");
            j->run.Uniform("__scale1", 1, 1, 1, 1);
            j->run.Uniform("__offset1", 0, 0, 0, 0);
            const std::vector<f32> t1 = vxpass::Shaper(1024);
            j->run.Table(1, 1024, 1, 1, kVxTexture1D, t1);
            auto t = OCIO::Lut1DTransform::Create(1024, false);
            // Its entries sit at i / 1023, the texture's texel centres at
            // (i + 0.5) / 1024: it gets the texture's values at its own points.
            for (u32 i = 0; i < 1024; ++i) {
                const V3 v = Linear1D(t1, 1024, double(i) / 1023);
                t->setValue(i, f32(v.c[0]), f32(v.c[1]), f32(v.c[2]));
            }
            t->setInterpolation(OCIO::INTERP_LINEAR);
            j->cpu = config->getProcessor(t)->getDefaultCPUProcessor();
            j->other = "Lut1DTransform 1024, linear";
            // Two piecewise-linear curves on grids half a step apart: the square
            // root's first steps and the clamp at the last texel centre (against
            // the last entry) differ by up to 1e-2.
            j->tolerance = 2e-2;
            return j;
        }
        case kLUT3D: {
            auto j = std::make_unique<SJob>("QUORAN.LUT.3D");
            j->run.Uniform("__scale1", 1, 1, 1, 1);
            j->run.Uniform("__offset1", 0, 0, 0, 0);
            const std::vector<f32> c = vxpass::Cube(33);
            j->run.Table(1, 33, 33, 33, kVxTexture3D, c);
            auto t = OCIO::Lut3DTransform::Create(33);
            for (u32 b = 0; b < 33; ++b)
                for (u32 g = 0; g < 33; ++g)
                    for (u32 r = 0; r < 33; ++r) {
                        const V3 v = Trilinear(c, 33, r / 32.0, g / 32.0, b / 32.0);
                        t->setValue(r, g, b, f32(v.c[0]), f32(v.c[1]), f32(v.c[2]));
                    }
            t->setInterpolation(OCIO::INTERP_LINEAR);
            j->cpu = config->getProcessor(t)->getDefaultCPUProcessor();
            j->other = "Lut3DTransform 33^3, linear";
            j->tolerance = 2e-2;  // as the 1D table: grids half a step apart, clamps at different ends
            return j;
        }
        case kMatrix:
        default: {
            auto j = std::make_unique<SJob>("ColorSpace");
            const double m[16] = {0.822457, 0.177543, 0, 0, 0.0331932, 0.966807, 0, 0, 0.017085, 0.0724098, 0.910505, 0, 0, 0, 0, 1};
            j->run.Uniform("RCoeffs", m[0], m[1], m[2], 0);
            j->run.Uniform("GCoeffs", m[4], m[5], m[6], 0);
            j->run.Uniform("BCoeffs", m[8], m[9], m[10], 0);
            auto t = OCIO::MatrixTransform::Create();
            t->setMatrix(m);
            j->cpu = config->getProcessor(t)->getDefaultCPUProcessor();
            j->other = "MatrixTransform";
            j->tolerance = 1e-5;
            return j;
        }
    }
}

// The LUT passes clamp to the table; OpenColorIO extrapolates nothing
// either, but the comparison keeps to the table's domain: colours in [0, 1].
void BM_PassOpenColorIO(benchmark::State& state) {
    const EJob job = EJob(state.range(0));
    std::unique_ptr<SJob> j = Make(job);
    SPassRun& r = j->run;
    const size_t floats = r.Floats();
    std::vector<f32> theirs(floats), copyTarget(floats);
    auto other = [&] {
        std::memcpy(theirs.data(), r.Source(), floats * 4);
        OCIO::PackedImageDesc img(theirs.data(), vxpass::kWidth, vxpass::kHeight, 4);
        j->cpu->apply(img);
    };
    static const char* kJobs[] = {"ASC-Combined (CDL)", "Linearize 2.4", "QUORAN.LUT.1D 1024", "QUORAN.LUT.3D 33^3", "ColorSpace matrix"};
    SRow row{kJobs[job], "4096x2160 RGBA f32", 1, "OpenColorIO " + std::string(OCIO::GetVersion()) + " " + j->other,
             "RGB f32 within " + std::to_string(j->tolerance)};
    RunJob(
        state, row,
        [&] {
            if (!r.Run()) return false;
            other();
            // Colour channels only: the CDL's alpha stays, the others copy it.
            return Agreed(state, Compare(r.Output(), theirs.data(), floats, j->tolerance, 4, 0), j->tolerance, "red") &&
                   Agreed(state, Compare(r.Output(), theirs.data(), floats, j->tolerance, 4, 1), j->tolerance, "green") &&
                   Agreed(state, Compare(r.Output(), theirs.data(), floats, j->tolerance, 4, 2), j->tolerance, "blue");
        },
        [&] { r.Run(); }, other, [&] { std::memcpy(copyTarget.data(), r.Source(), floats * 4); });
}
BENCHMARK(BM_PassOpenColorIO)->ArgNames({"job"})->DenseRange(0, 4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

VX_BENCH_MAIN();

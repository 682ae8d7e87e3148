// The grading passes on identity and smooth lookup rows, their named cases,
// the row each coordinate reads at every table capacity, and hostile inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GradingReference.h"
#include "RunnerTestSupport.h"
#include "imaging/cpuengine/detail/VxShaderLoaders.h"
#include "imaging/cpuengine/passes/detail/VxGradingSteps.h"
#include "imaging/cpuengine/passes/detail/VxTransferFunctions.h"

using namespace runnertest;
using passref::Px;

namespace {

// Runs the grading passes of the CPU shader context on small images and compares the pixels with
// double-precision references or with values worked out by hand. LookupTable and its builders make
// the curve rows, and PassRun carries uniforms, switches and tables into a run and shows the same
// state to the references through View, so both sides compute from one set of inputs. The
// parameterised suite goes through the builds and switch combinations. The later tests pin single
// steps, edge colours, the row a coordinate selects and chained passes, and the scans near the end
// feed NaN canaries and hostile values.
constexpr u32 kRowFloats = 4096;

// A lookup texture of `rows` rows of 1024 RGBA entries.
struct LookupTable {
    u32 unit = 2, rows = 1;
    std::vector<f32> data;
    // The table starts out as zeros, so a builder has to write what the test relies on.
    LookupTable(u32 u, u32 r) : unit(u), rows(r), data(size_t(r) * kRowFloats, 0.0f) {}
    // A row is 1024 entries of 4 floats, hence 4096: row 1, entry 2, channel 3 is float 4096 + 8 +
    // 3 = 4107. There is no range check.
    f32& At(u32 row, u32 i, u32 c) { return data[size_t(row) * kRowFloats + i * 4 + c]; }
    template <class Fn>
    void FillAll(Fn fn) {
        // fn receives x = i / 1023, so the first entry is at exactly 0 and the last at exactly 1.
        for (u32 r = 0; r < rows; ++r)
            for (u32 i = 0; i < 1024; ++i)
                for (u32 c = 0; c < 4; ++c) At(r, i, c) = f32(fn(r, i / 1023.0, c));
    }
};

// t = a at the coordinate a^(1/2.4): the entry at x holds x^2.4.
LookupTable IdentityCurves(u32 unit, u32 rows) {
    // For example 0.5 is looked up at 0.5^(1/2.4) = 0.749, and the entry there holds 0.749^2.4 =
    // 0.5 again.
    LookupTable t(unit, rows);
    t.FillAll([](u32, double x, u32) { return std::pow(x, 2.4); });
    return t;
}

// Smooth random curves: x^2.4 bent by a few low sine terms per row and channel.
LookupTable SmoothCurves(u32 unit, u32 rows, u32 seed) {
    LookupTable t(unit, rows);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-0.08, 0.08);
    // Three sine amplitudes for each row and channel, found at (r * 4 + c) * 3 + k. The fixed seed
    // gives the same curves on each call with that seed.
    std::vector<double> a(size_t(rows) * 4 * 3);
    for (double& v : a) v = d(rng);
    t.FillAll([&](u32 r, double x, u32 c) {
        // The lift of 0.3 keeps the curve positive: three terms of at most 0.08 can take away 0.24
        // at the most. The sines vanish at both ends, so a row runs from about 0.3 to about 1.3.
        double v = std::pow(x, 2.4) + 0.3;
        for (u32 k = 0; k < 3; ++k) v += a[(r * 4 + c) * 3 + k] * std::sin(3.14159265358979 * (k + 1) * x);
        return v;
    });
    return t;
}

// One run of a named pass over packed RGBA pixels through the runner.
class PassRun {
public:
    // Without a CPU description the context is built by its default constructor; the parameterised
    // suite passes one to pick a build.
    explicit PassRun(const CVxCPUInfo* cpu = nullptr) {
        ctx_ = cpu ? std::make_unique<CVxCPUShaderContext>(*cpu) : std::make_unique<CVxCPUShaderContext>();
    }
    // Writes the four variables name.x to name.w. Components left out become 0, so setting a
    // two-component uniform also clears z and w. The values stay for later runs of the same
    // object.
    void Set(const char* name, double x, double y = 0, double z = 0, double w = 0) {
        const double v[4] = {x, y, z, w};
        static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
        for (int k = 0; k < 4; ++k) interp_.SetVariable((std::string(name) + kSuffix[k]).c_str(), nullptr, v[k]);
    }
    void Splat(const char* name, double v) { Set(name, v, v, v, v); }
    // Replaces the whole switch state: all 16 bytes are cleared before the listed ones are set.
    // Indices must be below 16.
    void Switches(std::initializer_list<u32> on) {
        for (u8& s : sw_) s = 0;
        for (u32 k : on) sw_[k] = 1;
    }
    // Writes through this pointer add to the current state, unlike Switches, which clears it
    // first.
    u8* SwitchBytes() { return sw_; }
    // Only the address is kept, so the table must outlive the runs and views that follow.
    void Table(const LookupTable& t) { tables_.push_back(&t); }
    // Copies the pixels. Once they are non-empty, Run and View bind them to unit 1 at the size of
    // the image, so they must hold w * h RGBA pixels.
    void Unit1(const std::vector<f32>& px) { unit1_ = px; }
    CVxScriptParser* Interp() { return &interp_; }

    // Copies image, tables and unit 1 into guarded buffers of exactly their size, binds them, runs
    // the one pass and returns the destination pixels. The buffers die on return, which is why
    // each call allocates and binds afresh. A failed bind or run is reported as a test failure and
    // the function still returns.
    std::vector<f32> Run(const char* pass, const std::vector<f32>& px, u32 w, u32 h) {
        GuardedFrame src(w, h, 4), dst(w, h, 4);
        src.Fill(px);
        // The buffers are held through pointers so that growing the vector does not move memory
        // that is already bound.
        std::vector<std::unique_ptr<vxtest::GuardedBuffer>> mem;
        for (const LookupTable* t : tables_) {
            mem.push_back(std::make_unique<vxtest::GuardedBuffer>(t->data.size() * 4));
            std::memcpy(mem.back()->data(), t->data.data(), t->data.size() * 4);
            EXPECT_TRUE(ctx_->BindTexture(t->unit, 1024, t->rows, 1, kVxTexture2D, 4, mem.back()->data(), 0));
        }
        std::unique_ptr<vxtest::GuardedBuffer> u1;
        if (!unit1_.empty()) {
            u1 = std::make_unique<vxtest::GuardedBuffer>(unit1_.size() * 4);
            std::memcpy(u1->data(), unit1_.data(), unit1_.size() * 4);
            EXPECT_TRUE(ctx_->BindTexture(1, w, h, 1, kVxTextureRectangle, 4, u1->data(), 0));
        }
        const CVxString name(pass);
        EXPECT_TRUE(ctx_->RunPasses(dst.fb(), src.fb(), &name, 1, &interp_, 1, 1.0f, nullptr, 0, 0, sw_, 0)) << pass;
        return dst.Pixels();
    }
    // Lays the pixels out as an image one row high, so neighbours in the list are horizontal
    // neighbours in the image.
    std::vector<f32> Run(const char* pass, const std::vector<Px>& px) {
        std::vector<f32> v;
        for (const Px& p : px)
            for (double c : p) v.push_back(f32(c));
        return Run(pass, v, u32(px.size()), 1);
    }

    // The reference's view of pixel (x, y) of the same run.
    passref::Pixel View(const std::vector<f32>& px, u32 w, u32 h, u32 x, u32 y) {
        // The returned Pixel points into this object and into px. The next call overwrites src_
        // and the table views, so a Pixel is to be used before another View is taken, and px has
        // to stay alive until then.
        src_.data = px.data();
        src_.width = w;
        src_.height = h;
        src_.rowFloats = int64_t(w) * 4;
        passref::Pixel p;
        p.ix = x;
        p.iy = y;
        // Texture coordinates address pixel centres: pixel 0 is at 0.5.
        p.x = x + 0.5;
        p.y = y + 0.5;
        p.unit[0] = &src_;
        // The vector gets its final size before addresses of its elements are stored in the pixel;
        // growing it inside the loop could leave those pointers dangling.
        refTables_.resize(tables_.size());
        for (size_t i = 0; i < tables_.size(); ++i) {
            refTables_[i].data = tables_[i]->data.data();
            refTables_[i].width = 1024;
            refTables_[i].height = tables_[i]->rows;
            refTables_[i].target = kVxTexture2D;
            refTables_[i].rowFloats = kRowFloats;
            p.unit[tables_[i]->unit] = &refTables_[i];
        }
        if (!unit1_.empty()) {
            // Unit 1 takes over the size and row length of the source image and differs only in
            // its data.
            u1_ = src_;
            u1_.data = unit1_.data();
            p.unit[1] = &u1_;
        }
        p.vars = &interp_;
        p.switches = sw_;
        return p;
    }

private:
    std::unique_ptr<CVxCPUShaderContext> ctx_;
    CVxScriptParser interp_;
    u8 sw_[16] = {};
    std::vector<const LookupTable*> tables_;
    std::vector<f32> unit1_;
    passref::Texture src_, u1_;
    std::vector<passref::Texture> refTables_;
};

// The default range goes below 0 and above 1 so that the branches outside the curves are exercised
// as well. Alpha is random too, and one seed gives one fixed image.
std::vector<f32> RandomColours(u32 n, u32 seed, double lo = -0.5, double hi = 1.5) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<f32> v(size_t(n) * 4);
    for (f32& f : v) f = f32(d(rng));
    return v;
}

Px PixelAt(const std::vector<f32>& v, size_t i) { return {v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]}; }

// ---------------------------------------------------------------------------
// Every build on identity and smooth rows, every switch combination, against
// the references.

struct CurvePass {
    const char* name;
    passref::ReferenceFn ref;
    // unit is the texture unit the pass reads its curves from; switches counts the leading switch
    // bytes the test goes through, so 7 means 128 combinations.
    u32 unit, switches;
};
// These wrappers bind the version argument, because the table below stores plain function pointers
// that take only the pixel.
Px Basic1(const passref::Pixel& p) { return gradingref::BasicCorrection(p, 1); }
Px Basic2(const passref::Pixel& p) { return gradingref::BasicCorrection(p, 2); }
Px Basic3(const passref::Pixel& p) { return gradingref::BasicCorrection(p, 3); }
Px Basic1Flipped(const passref::Pixel& p) { return gradingref::BasicCorrectionFlipped(p, 1); }

const CurvePass kCurvePasses[] = {
    {"KvColor.BasicCorrection", Basic1, 2, 7},
    {"KvColor.BasicCorrection2", Basic2, 2, 7},
    {"KvColor.BasicCorrection3", Basic3, 2, 8},
    {"KvColor.LookAdjustments", gradingref::LookAdjustments, 2, 6},
    {"KvColor.ToneCurves", gradingref::ToneCurves, 2, 3},
    {"KvColor.Wheels", gradingref::KvWheels, 2, 1},
    {"Wheels", gradingref::Wheels, 2, 0},
    {"PrimaryRGBCurves", gradingref::PrimaryRGBCurves, 2, 0},
    {"KvColor.SecondaryLayer", gradingref::SecondaryLayer, 3, 6},
    {"KvColor.SecondaryKey", gradingref::SecondaryKey, 2, 2},
};

// Sets the union of what the curve passes read, mostly to values that differ from neutral so that
// a skipped stage shows. The exposure and wheel lines outside the curve are kept at gain 1 and
// offset 0, which continues the identity rows beyond [0, 1].
void SetGradingUniforms(PassRun& r) {
    r.Set("lumaCoeff", 0.2126, 0.7152, 0.0722);
    r.Set("luminance", 0.2126, 0.7152, 0.0722);
    r.Set("tempTint", 1.05, 1.0, 0.93, 1.0);
    r.Splat("Saturation", 1.3);
    r.Set("ExposureMin", 1.0, 0.0, 1.0, 0.0);
    r.Set("ExposureMax", 1.0, 0.0, 1.0, 0.0);
    r.Set("prePostScale", 0.5, 2.0);
    r.Splat("HDRExp", 1.5);
    r.Splat("Specular", 0.6);
    r.Splat("Blacks", 0.9);
    r.Splat("Whites", 1.1);
    r.Splat("Vibrance", 0.4);
    r.Splat("WheelsMinGain", 1.0);
    r.Splat("WheelsMinOffset", 0.0);
    r.Splat("WheelsMaxGain", 1.0);
    r.Splat("WheelsMaxOffset", 0.0);
    r.Splat("specOffset", 1.0);
    r.Set("contrastMinMax", 1.0, 1.0);
    r.Set("invert", 1, 0, 1, 0);
    r.Set("maxDiff5", 0.05, 0.1);
    r.Splat("strength", 0.7);
}

// The key's hue is ill-conditioned near grey (the table's power moves the
// small channel differences it is taken from) and jumps where it wraps at
// red, which these rows are not periodic across. After PQ, which crowds the
// colours near 1 where its power of 78.8 is good to about 1%, too few
// colours are well conditioned on steep rows: the HDR key is checked with
// flat rows by the conformance suite and for oddness below.
bool HueWellDefined(const passref::Pixel& p) {
    // Switch 1 selects the HDR key, which is left out here altogether.
    if (p.Switch(1)) return false;
    Px c = p.Source();
    for (int i = 0; i < 3; ++i) c[i] = gradingref::Curve(c[i]);
    // The hue is taken before clamping and the spread after it, so a colour whose channels differ
    // only outside [0, 1] is rejected as grey.
    const double h = gradingref::HSL(c)[0];
    for (double& v : c) v = passref::Sat(v);
    return gradingref::Max3(c) - gradingref::Min3(c) > 0.05 && h > 0.02 && h < 0.98;
}

class GradingCurves : public testing::TestWithParam<Table> {};

TEST_P(GradingCurves, IdentityAndSmoothRowsMatchTheReferences) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const CVxCPUInfo cpu = GetParam().make();
    const u32 w = 100, h = 100;
    const std::vector<f32> px = RandomColours(w * h, 11);
    for (const CurvePass& pass : kCurvePasses) {
        for (int kind = 0; kind < 2; ++kind) {
            const LookupTable table = kind == 0 ? IdentityCurves(pass.unit, 8) : SmoothCurves(pass.unit, 8, 5);
            // A pass without switches still gets one combination, all off; BasicCorrection3 with 8
            // switches gets 256.
            const u32 combos = 1u << pass.switches;
            for (u32 bits = 0; bits < combos; ++bits) {
                PassRun r(&cpu);
                SetGradingUniforms(r);
                r.Table(table);
                // Bit k of the combination number is switch k, so the number in a failure message
                // tells which switches were on.
                for (u32 k = 0; k < pass.switches; ++k) r.SwitchBytes()[k] = (bits >> k) & 1;
                // Fewer pixels per combination where there are many.
                const u32 rows = combos > 16 ? 8 : h;
                // With more than 16 combinations only the first 8 rows are run, 800 pixels in
                // place of 10000.
                const std::vector<f32> in(px.begin(), px.begin() + size_t(w) * rows * 4);
                const std::vector<f32> out = r.Run(pass.name, in, w, rows);
                double worst = 0;
                std::string where;
                for (u32 y = 0; y < rows; ++y)
                    for (u32 x = 0; x < w; ++x) {
                        const passref::Pixel p = r.View(in, w, rows, x, y);
                        // Only the key is filtered. Pixels with an unstable hue are skipped, not
                        // compared with a wider tolerance.
                        if (pass.ref == gradingref::SecondaryKey && !HueWellDefined(p)) continue;
                        const Px want = pass.ref(p);
                        // The first version has two acceptable results, and the closer one counts
                        // for each channel. For the other passes alt equals want and changes
                        // nothing.
                        const Px alt = pass.ref == Basic1 ? Basic1Flipped(p) : want;
                        // The tolerance grows with the colour but never falls below that of
                        // magnitude 1: a largest channel of 1.5 allows 7.5e-3, one of 0.2 allows
                        // 5e-3.
                        const double mag = std::max(1.0, passref::MaxAbs3(p.Source()));
                        for (u32 c = 0; c < 4; ++c) {
                            const double got = out[(size_t(y) * w + x) * 4 + c];
                            // The error is expressed in units of the tolerance, so 1.0 is the
                            // limit for all pixels and the worst one can be kept across different
                            // magnitudes.
                            const double e = std::min(std::fabs(got - want[c]), std::fabs(got - alt[c])) / (5e-3 * mag);
                            if (e > worst) {
                                worst = e;
                                where = "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) + " got " +
                                        std::to_string(got) + " want " + std::to_string(want[c]);
                            }
                        }
                    }
                EXPECT_LE(worst, 1.0) << pass.name << (kind ? " smooth" : " identity") << " switches " << bits << " on " << GetParam().name
                                      << ": " << where;
                // One failing combination ends the scan of this pass and table; the next table is
                // still run.
                if (worst > 1.0) break;
            }
        }
    }
}

// The build name becomes part of the test name, so it has to be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Builds, GradingCurves, testing::ValuesIn(Tables()),
                         [](const testing::TestParamInfo<Table>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The key's ST 2084 encoding has no 10,000-nit scale (1 encodes to 1); the
// light-to-PQ transfer of the linearisation passes scales by 1e-4 first.
TEST(GradingSteps, TwoPQEncodings) {
    CVxCPUShaderContext ctx;
    const double p[5] = {0.1593017578125, 18.8515625, 0.8359375, 18.6875, 78.84375};
    // The five ST 2084 constants go into consecutive registers from 42, the base that
    // VxEncodePQUnscaled is given below.
    for (u32 i = 0; i < 5; ++i) CVxCPUShaderContext::SetUniform(ctx.R(42 + i), p[i]);
    const float values[8] = {1.0f, -1.0f, 0.5f, -0.5f, 0.0f, 0.01f, 1.5f, 0.18f};
    for (u32 k = 0; k < 8; ++k) {
        // A register holds eight pixels of four floats, so channel c of pixel k is float 4 * k +
        // c. Register 1 gets the value in all channels, register 2 only in x, since the second
        // encoding reads x and writes y.
        for (u32 c = 0; c < 4; ++c) ctx.R(1)[4 * k + c] = values[k];
        ctx.R(2)[4 * k] = values[k];
    }
    VxEncodePQUnscaled(ctx, 1, 42);
    VxLightToPQ(ctx, ctx.C(2, 1), ctx.C(2, 0));
    EXPECT_NEAR(ctx.R(1)[0], 1.0, 5e-3);
    EXPECT_NEAR(ctx.R(2)[1], gradingref::EncodePQUnscaled(1e-4), 2e-3);
    // A fixed number next to the reference, so that an error shared by pass and reference would
    // still show: 1 scaled by 1e-4 is 1 nit of 10,000, which ST 2084 encodes as about 0.1499.
    EXPECT_NEAR(ctx.R(2)[1], 0.1499, 2e-3);
    // The tolerance is 1% of the expected value, and the added 1e-6 keeps it from collapsing where
    // the encoding is almost 0.
    for (u32 k = 0; k < 8; ++k) {
        for (u32 c = 0; c < 3; ++c)
            EXPECT_NEAR(ctx.R(1)[4 * k + c], gradingref::EncodePQUnscaled(values[k]),
                        1e-2 * std::fabs(gradingref::EncodePQUnscaled(values[k])) + 1e-6)
                << values[k];
        EXPECT_EQ(ctx.R(1)[4 * k + 3], values[k]) << "alpha is kept";
    }
    // Odd: -x encodes to minus the encoding of x.
    EXPECT_EQ(ctx.R(1)[4], -ctx.R(1)[0]);
    // Pixels 0 and 1 hold 1 and -1, pixels 2 and 3 hold 0.5 and -0.5. Their x channels are floats
    // 0, 4, 8 and 12, and the pairs must mirror bit for bit.
    EXPECT_EQ(ctx.R(1)[12], -ctx.R(1)[8]);
}

}  // namespace

namespace {

const double kRec709[3] = {0.2126, 0.7152, 0.0722};

// The luma weights go in under both names, so a test need not know which one its pass reads.
void Rec709(PassRun& r) {
    r.Set("lumaCoeff", kRec709[0], kRec709[1], kRec709[2]);
    r.Set("luminance", kRec709[0], kRec709[1], kRec709[2]);
}

// The lookup result then depends on neither the coordinate nor the row, which lets a test work out
// the expected colour by hand.
LookupTable Constant(u32 unit, u32 rows, double x, double y, double z, double w) {
    LookupTable t(unit, rows);
    const double v[4] = {x, y, z, w};
    t.FillAll([&](u32, double, u32 c) { return v[c]; });
    return t;
}

std::vector<Px> EdgePixels() {
    const double e[] = {-1.0, -0.2, 0.0, 1e-6, 0.18, 0.5, 1.0, 1.5, 1e6};
    std::vector<Px> v;
    // The shifted indices take each channel through all nine values and mix magnitudes within a
    // pixel: pixel 0 is (-1, 1e-6, 0.5, 1.5).
    for (size_t i = 0; i < 9; ++i) v.push_back({e[i], e[(i + 3) % 9], e[(i + 5) % 9], e[(i + 7) % 9]});
    return v;
}

TEST(GradingPasses, AllSwitchesOffReturnTheInput) {
    const LookupTable t = SmoothCurves(2, 8, 3);
    for (const char* pass : {"KvColor.BasicCorrection", "KvColor.BasicCorrection2", "KvColor.BasicCorrection3", "KvColor.LookAdjustments",
                             "KvColor.ToneCurves"}) {
        PassRun r;
        SetGradingUniforms(r);
        r.Table(t);
        const std::vector<Px> in = EdgePixels();
        const std::vector<f32> out = r.Run(pass, in);
        // The comparison is exact: with all stages off, negatives, 1e-6 and 1e6 must come through
        // without clamping or rounding.
        for (size_t i = 0; i < in.size(); ++i)
            for (u32 c = 0; c < 4; ++c) EXPECT_EQ(out[4 * i + c], f32(in[i][c])) << pass << " pixel " << i << " channel " << c;
    }
}

TEST(BasicCorrection, FirstVersionLinesOutsideTheCurve) {
    // Random steps in the table: the lines do not depend on it.
    LookupTable t(2, 4);
    std::mt19937 rng(3);
    for (f32& v : t.data) v = f32(std::uniform_real_distribution<double>(-2, 2)(rng));
    PassRun r;
    Rec709(r);
    // x is the slope and y the offset of a line. ExposureMin serves the channels below the curve,
    // ExposureMax those from 1 upward.
    r.Set("ExposureMin", 2.0, 0.1);
    r.Set("ExposureMax", 0.5, 0.3);
    r.Switches({2});
    r.Table(t);
    const std::vector<f32> out = r.Run("KvColor.BasicCorrection", {{-0.2, 0.5, 1.0, 0.7}, {1.5, -1.0, 0.3, 0.2}});
    // -0.2 gives 2 * -0.2 + 0.1 = -0.3, and 1.0 already takes the upper line to 0.8. The channels
    // 0.5 and 0.3 fall inside the random curve and are not compared.
    EXPECT_NEAR(out[0], 2.0 * f32(-0.2) + 0.1, 1e-6);
    EXPECT_NEAR(out[2], 0.5 * 1.0 + 0.3, 1e-6);
    EXPECT_EQ(out[3], 0.7f);
    EXPECT_NEAR(out[4], 0.5 * 1.5 + 0.3, 1e-6);
    EXPECT_NEAR(out[5], 2.0 * -1.0 + 0.1, 1e-6);
}

TEST(BasicCorrection, FirstVersionPullKeepsLumaAndZeroesTheMinimum) {
    // Gain 1, offset -0.3: (0.2, 0.6, 0.5) curves to (-0.1, 0.3, 0.2).
    const LookupTable t = Constant(2, 4, 1.0, -0.3, 1.0, 0.0);
    PassRun r;
    Rec709(r);
    r.Set("ExposureMin", 1.0, 0.0);
    r.Set("ExposureMax", 1.0, 0.0);
    r.Switches({2});
    r.Table(t);
    const std::vector<f32> out = r.Run("KvColor.BasicCorrection", {{0.2, 0.6, 0.5, 1.0}});
    // Here L is 0.2077 and the minimum -0.1. Scaling the distances from L by 0.2077 / 0.3077 =
    // 0.675 takes red to 0 and green to about 0.270, and leaves the luma as it was.
    const double L = kRec709[0] * -0.1 + kRec709[1] * 0.3 + kRec709[2] * 0.2;
    EXPECT_NEAR(std::min({out[0], out[1], out[2]}), 0.0, 1e-7);
    EXPECT_NEAR(kRec709[0] * out[0] + kRec709[1] * out[1] + kRec709[2] * out[2], L, 1e-6);
}

TEST(BasicCorrection, HueCurveOfGreyIsTheCurvedGrey) {
    const LookupTable t = SmoothCurves(2, 4, 9);
    for (const char* pass : {"KvColor.BasicCorrection2", "KvColor.BasicCorrection3"})
        for (u32 sw : {2u, 3u}) {
            // Switch 2 takes the curve from the x channel of the row at coordinate 0.5, switch 3
            // from its y channel, as the expected value below picks them.
            PassRun r;
            SetGradingUniforms(r);
            r.Switches({sw});
            r.Table(t);
            const std::vector<f32> out = r.Run(pass, {{0.4, 0.4, 0.4, 0.3}, {0.0, 0.0, 0.0, 1.0}});
            // The view serves only to reach the table on unit 2; its source pixel is not part of
            // the expected value.
            const passref::Pixel p = r.View(out, 2, 1, 0, 0);
            for (u32 i = 0; i < 2; ++i) {
                const double g = i == 0 ? 0.4 : 0.0;
                const double want = gradingref::Lookup(p, 2, gradingref::Curve(g), 0.5)[sw == 2 ? 0 : 1];
                // The channels must be equal bit for bit: a grey may not pick up a tint through
                // rounding. Only the distance from the curve has a tolerance.
                EXPECT_EQ(out[4 * i], out[4 * i + 1]) << pass;
                EXPECT_EQ(out[4 * i], out[4 * i + 2]) << pass;
                EXPECT_NEAR(out[4 * i], want, 2e-3) << pass << " switch " << sw;
            }
        }
}

TEST(BasicCorrection, BoostWinsOverDesaturationAndFlatSpecularChangesNothing) {
    const LookupTable t = SmoothCurves(2, 4, 4);
    const std::vector<f32> in = RandomColours(64, 5, 0.0, 0.8);
    for (const char* pass : {"KvColor.BasicCorrection", "KvColor.BasicCorrection2", "KvColor.BasicCorrection3"}) {
        PassRun r;
        SetGradingUniforms(r);
        r.Splat("Saturation", 0.0);
        r.Table(t);
        r.Switches({4, 5});
        // If adding switch 5 to switch 4 changes no bit, the stage of switch 5 is passed over
        // while switch 4 is on.
        const std::vector<f32> both = r.Run(pass, in, 16, 4);
        r.Switches({4});
        EXPECT_EQ(both, r.Run(pass, in, 16, 4)) << pass;
        r.Switches({6});
        // The colours were drawn from 0 to 0.8, and below that level the specular stage has to
        // hand back the input exactly.
        EXPECT_EQ(r.Run(pass, in, 16, 4), in) << pass << ": specular with every channel at most 0.8";
    }
}

TEST(BasicCorrection, BlacksAndWhites) {
    const LookupTable t = SmoothCurves(2, 4, 4);
    const std::vector<f32> in = RandomColours(32, 6);
    // The pair (1, 1) is neutral, since 1 * (1 * v - 1) + 1 = v. With (0.5, 2) an input of 0.25
    // becomes 0.5 * (0.5 - 1) + 1 = 0.75.
    for (const auto& [blacks, whites] : {std::pair{1.0, 1.0}, std::pair{0.5, 2.0}}) {
        PassRun r;
        r.Splat("Blacks", blacks);
        r.Splat("Whites", whites);
        r.Switches({7});
        r.Table(t);
        const std::vector<f32> out = r.Run("KvColor.BasicCorrection3", in, 32, 1);
        for (size_t i = 0; i < in.size(); ++i) {
            // Every fourth float is alpha, which the stage must leave alone.
            const double want = i % 4 == 3 ? in[i] : blacks * (whites * in[i] - 1) + 1;
            // 2e-7 is less than two float steps at 1, so there is room only for the rounding of a
            // few operations.
            EXPECT_NEAR(out[i], want, 2e-7 * std::max(1.0, std::fabs(want))) << blacks << ", " << whites;
        }
    }
}

TEST(BasicCorrection, HDRScalesExposureAndWrapsContrast) {
    const LookupTable t = IdentityCurves(2, 4);
    PassRun r;
    SetGradingUniforms(r);
    r.Splat("HDRExp", 1.75);
    // The two scales multiply to 1.5 when the curve between them is the identity, so 0.3 should
    // become 0.45 and 1.6 should become 2.4.
    r.Set("prePostScale", 0.5, 3.0);
    r.Table(t);
    const std::vector<Px> in = {{0.3, 0.9, 1.6, 0.5}, {-0.4, 0.2, 0.6, 1.0}};
    r.Switches({0, 2});
    std::vector<f32> out = r.Run("KvColor.BasicCorrection2", in);
    // Exposure under HDR is a single multiplication by HDRExp. It is compared exactly and includes
    // 1.6, which lies outside the curve range.
    for (u32 c = 0; c < 3; ++c) EXPECT_EQ(out[c], f32(in[0][c]) * 1.75f);
    // Identity contrast curve: pre-scale, curve, post-scale multiply out.
    r.Switches({0, 3});
    out = r.Run("KvColor.BasicCorrection2", in);
    for (u32 i = 0; i < 2; ++i)
        for (u32 c = 0; c < 3; ++c)
            EXPECT_NEAR(out[4 * i + c], 1.5 * in[i][c], 3e-3 * std::max(1.0, 1.5 * std::fabs(in[i][c]))) << i << ", " << c;
}

TEST(LookCurves, IdentityRowsKeepValuesOutsideTheRange) {
    const LookupTable t = IdentityCurves(2, 4);
    // Each pixel mixes values below 0, inside the range and above 1, so a branch decided once for
    // the whole pixel would show up.
    const std::vector<Px> in = {{-0.2, 0.5, 1.5, 0.25}, {1.5, -0.2, 0.02, 1.0}};
    struct Stage {
        const char* pass;
        std::vector<u32> on;
    };
    for (const Stage& s : {Stage{"KvColor.LookAdjustments", {0}}, Stage{"KvColor.ToneCurves", {1}}, Stage{"KvColor.ToneCurves", {2}},
                           Stage{"KvColor.ToneCurves", {1, 2}}, Stage{"KvColor.Wheels", {}}, Stage{"Wheels", {}}}) {
        PassRun r;
        SetGradingUniforms(r);
        r.Table(t);
        // The stage list is a run-time vector, which Switches does not accept; the switches of a
        // new PassRun are all 0, so setting the listed ones is enough.
        for (u32 k : s.on) r.SwitchBytes()[k] = 1;
        const std::vector<f32> out = r.Run(s.pass, in);
        // The flat index covers both pixels including alpha, which these stages must carry through
        // as well.
        for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(out[i], in[i / 4][i % 4], 3e-3) << s.pass << " value " << i;
    }
}

TEST(LookCurves, LumaCurveKeepsTheHue) {
    // A monotonic luma curve: a -> a^0.7.
    LookupTable t(2, 4);
    // Only the w channel carries the curve and the colour channels are 0, so a pass that read a
    // colour row here would give black.
    t.FillAll([](u32, double x, u32 c) { return c == 3 ? std::pow(x, 2.4 * 0.7) : 0.0; });
    PassRun r;
    r.Switches({1});
    r.Table(t);
    const std::vector<Px> in = {{0.2, 0.5, 0.8, 1.0}, {0.7, 0.1, 0.3, 1.0}};
    const std::vector<f32> out = r.Run("KvColor.ToneCurves", in);
    for (u32 i = 0; i < 2; ++i) {
        const double mi = gradingref::Min3(in[i]), ma = gradingref::Max3(in[i]);
        const Px o = PixelAt(out, i);
        // For (0.2, 0.5, 0.8) the ends become 0.324 and 0.855. The middle channel sat halfway
        // between them and must stay halfway, at about 0.590, which is not the 0.616 that curving
        // it alone would give.
        EXPECT_NEAR(gradingref::Min3(o), std::pow(mi, 0.7), 2e-3);
        EXPECT_NEAR(gradingref::Max3(o), std::pow(ma, 0.7), 2e-3);
        for (u32 c = 0; c < 3; ++c)
            EXPECT_NEAR((o[c] - gradingref::Min3(o)) / (gradingref::Max3(o) - gradingref::Min3(o)), (in[i][c] - mi) / (ma - mi), 1e-5);
    }
}

TEST(LookCurves, WheelsEndsAndMirror) {
    const LookupTable t = Constant(2, 4, 0.3, 0.35, 0.4, 0.0);
    PassRun r;
    r.Splat("WheelsMinGain", 5.0);
    r.Splat("WheelsMinOffset", -1.0);
    r.Splat("WheelsMaxGain", 2.0);
    r.Splat("WheelsMaxOffset", 0.1);
    r.Table(t);
    // An input of 1 is already on the upper line, 2 * 1 + 0.1 = 2.1, while 0 still reads the table
    // and gives 0.35. The lower line would have given -1.
    std::vector<f32> out = r.Run("KvColor.Wheels", {{1.0, 0.0, 1.0, 0.5}});
    EXPECT_NEAR(out[0], 2.1, 1e-6);
    EXPECT_NEAR(out[1], 0.35, 1e-6);
    EXPECT_NEAR(out[2], 2.1, 1e-6);
    const LookupTable smooth = SmoothCurves(2, 4, 8);
    PassRun m;
    m.Table(smooth);
    out = m.Run("Wheels", {{-0.5, -0.5, -0.5, 1.0}, {0.5, 0.5, 0.5, 1.0}});
    // Negative input is curved by its magnitude and gets its sign back, so opposite greys must
    // give exactly opposite results, also where the curve at 0 is not 0.
    for (u32 c = 0; c < 3; ++c) EXPECT_EQ(out[c], -out[4 + c]);
}

TEST(LookCurves, PrimaryRGBCurvesOnBlack) {
    const LookupTable t = SmoothCurves(2, 16, 12);
    PassRun r;
    Rec709(r);
    r.Table(t);
    // The alpha of 1.7 is there to show that this pass writes alpha 1 and does not pass the
    // input's on.
    const std::vector<f32> out = r.Run("PrimaryRGBCurves", {{0.0, 0.0, 0.0, 1.7}});
    const passref::Pixel p = r.View(out, 1, 1, 0, 0);
    // 0.00048828125 is 0.5 / 1024, the centre of the first entry, where black has to land. Row 1
    // is row coordinate 0.0625 of a table with 16 rows.
    const Px at0 = passref::ReadLinearX(*p.unit[2], 0.00048828125, 1);
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(out[c], at0[c], 1e-6);
    EXPECT_EQ(out[3], 1.0f);
}

TEST(LookCurves, Vibrance) {
    const LookupTable t = SmoothCurves(2, 4, 2);
    PassRun up;
    Rec709(up);
    up.Splat("Vibrance", 0.8);
    up.Switches({2});
    up.Table(t);
    const std::vector<Px> greys = {{0.0, 0.0, 0.0, 1}, {0.3, 0.3, 0.3, 1}, {1.0, 1.0, 1.0, 1}};
    const std::vector<f32> g = up.Run("KvColor.LookAdjustments", greys);
    // A grey has no saturation to raise, and the result must match it exactly, also at black,
    // where a division by the largest channel would have no finite result.
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(g[i], f32(greys[i / 4][i % 4])) << "grey stays grey";
    PassRun down;
    Rec709(down);
    down.Splat("Vibrance", -1.0);
    down.Switches({3});
    down.Table(t);
    const std::vector<Px> in = {{0.8, 0.3, 0.1, 1}, {0.2, 0.6, 0.9, 1}};
    const std::vector<f32> out = down.Run("KvColor.LookAdjustments", in);
    for (u32 i = 0; i < 2; ++i) {
        const Px o = PixelAt(out, i);
        const double mx = gradingref::Max3(in[i]);
        // The distance of a channel from the pixel's largest channel stands for its saturation.
        // Lowering vibrance may shrink that distance but not widen it; 1e-7 covers the rounding.
        for (u32 c = 0; c < 3; ++c) EXPECT_LE(std::fabs(o[c] - gradingref::Max3(o)), std::fabs(in[i][c] - mx) + 1e-7);
    }
}

}  // namespace

namespace {

// A context with a 5 x 5 image on unit 0, its lanes at pixel (2, 2) (lane 0)
// and the loader of the key pass run over interp.
struct StepContext {
    // The texture binding refers to the memory in mem, and after Load the context points at interp
    // in the same object, so a StepContext must stay where it was built.
    CVxCPUShaderContext ctx;
    CVxScriptParser interp;
    std::unique_ptr<vxtest::GuardedBuffer> mem;
    explicit StepContext(const std::vector<f32>& image, u32 w, u32 h) {
        mem = std::make_unique<vxtest::GuardedBuffer>(image.size() * 4);
        std::memcpy(mem->data(), image.data(), image.size() * 4);
        EXPECT_TRUE(ctx.BindTexture(0, w, h, 1, kVxTextureRectangle, 4, mem->data(), 0));
        for (u32 k = 0; k < 8; ++k) {
            // 2.5 is the centre of pixel 2. All eight pixels of the register get the same
            // position, so one lane is enough for the check.
            ctx.R(124)[4 * k] = 2.5f;
            ctx.R(124)[4 * k + 1] = 2.5f;
        }
    }
    // Sets the threshold pair under the given uniform name and runs the loader, which moves the
    // uniforms into registers. It has to come before the step under test, which reads registers
    // and not the interpreter.
    void Load(const char* maxDiff, double dark, double bright) {
        interp.SetVariable((std::string(maxDiff) + ".x").c_str(), nullptr, dark);
        interp.SetVariable((std::string(maxDiff) + ".y").c_str(), nullptr, bright);
        ctx.m_interpreter = &interp;
        VxLoadSecondaryKey(ctx);
    }
};

TEST(GradingSteps, DirectionalSmoothing) {
    const std::vector<f32> image = RandomColours(25, 21, 0.0, 1.0);
    double mean[4] = {};
    for (size_t i = 0; i < 25; ++i)
        for (u32 c = 0; c < 4; ++c) mean[c] += image[4 * i + c] / 25.0;
    // No flat line: the centre; every line flat: the 17 samples on the lines.
    for (double md : {0.0, std::numeric_limits<double>::quiet_NaN(), 100.0}) {
        StepContext s(image, 5, 5);
        s.Load("maxDiff5", md, md);
        VxDirectionalSmooth(s.ctx, 120, 5, 32, 40, 41, 65);
        double want[4] = {};
        if (md == 100.0) {
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x) {
                    const int dx = x - 2, dy = y - 2;
                    // The row, the column and the two diagonals through the centre have 5 samples
                    // each and share the centre: 4 * 5 - 3 = 17.
                    const bool on = dx == 0 || dy == 0 || dx == dy || dx == -dy;
                    for (u32 c = 0; c < 4 && on; ++c) want[c] += image[4 * (5 * y + x) + c] / 17.0;
                }
        } else {
            // Sample 12 is the centre, 2 * 5 + 2. The NaN threshold ends here as well, because a
            // comparison with NaN is false and so no line counts as flat.
            for (u32 c = 0; c < 4; ++c) want[c] = image[4 * 12 + c];
        }
        for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(s.ctx.R(120)[c], want[c], 1e-6) << "maxDiff " << md;
    }
}

TEST(GradingSteps, HSLOfGreyAndBlack) {
    const std::vector<f32> image(25 * 4, 0.0f);
    StepContext s(image, 5, 5);
    s.Load("maxDiff5", 0, 0);
    const float greys[4] = {0.2f, 0.5f, 0.8f, 0.0f};
    // Four colours fill eight pixels, so they repeat from pixel 4 on. Pixel 3 is the black one.
    for (u32 k = 0; k < 8; ++k)
        for (u32 c = 0; c < 4; ++c) s.ctx.R(1)[4 * k + c] = greys[k % 4];
    VxHSL(s.ctx, 2, 1, 62);
    for (u32 k = 0; k < 3; ++k) {
        // The saturation of a grey is a tiny numerator over the usual denominator: 1e-10 / 0.4 =
        // 2.5e-10 for 0.2, and about the same for 0.8, whose denominator is 2.000001 - 1.6. At
        // exactly 0.5 the lower branch applies.
        const double g = greys[k], sum = 2 * g;
        EXPECT_FLOAT_EQ(s.ctx.R(2)[4 * k], 1.0f / 3.0f) << g;
        EXPECT_FLOAT_EQ(s.ctx.R(2)[4 * k + 1], float(g));
        const double want = 1e-10 / (g > 0.5 ? 2.000001 - sum : sum);
        EXPECT_NEAR(s.ctx.R(2)[4 * k + 2], want, want * 1e-5) << g;
    }
    // Black has a sum of 0, and 1e-10 / 0 is infinity. The key lookup that follows has to cope
    // with it.
    EXPECT_EQ(s.ctx.R(2)[4 * 3 + 2], std::numeric_limits<f32>::infinity()) << "black";
    // Black's infinite saturation reads the end of the row.
    LookupTable t(2, 8);
    // Only the z channel varies and the others are 1, so the key shows directly where in the row
    // the saturation was read.
    t.FillAll([](u32, double x, u32 c) { return c == 2 ? x : 1.0; });
    std::vector<std::unique_ptr<vxtest::GuardedBuffer>> mem;
    mem.push_back(std::make_unique<vxtest::GuardedBuffer>(t.data.size() * 4));
    std::memcpy(mem.back()->data(), t.data.data(), t.data.size() * 4);
    ASSERT_TRUE(s.ctx.BindTexture(2, 1024, 8, 1, kVxTexture2D, 4, mem.back()->data(), 0));
    VxHSLKey(s.ctx, 3, 1, 62, {2, 50, nullptr, s.ctx.C(48, 0), s.ctx.C(49, 0)});
    // The coordinate is held to 1024 - 1.01 = 1022.99 entries, just short of the last one, so the
    // interpolation stays inside the row. The value there is 1022.99 / 1023.
    EXPECT_NEAR(s.ctx.R(3)[4 * 3], double(1024 - 1.01f) / 1023.0, 1e-6);
}

TEST(SecondaryPasses, KeyInvertsTheNamedChannels) {
    const LookupTable t = SmoothCurves(2, 8, 31);
    const std::vector<f32> in = RandomColours(16, 4, 0.0, 1.0);
    PassRun plain, inverted;
    plain.Table(t);
    inverted.Table(t);
    // x and z are inverted, y and w are not, so a mix-up between channels cannot cancel out.
    inverted.Set("invert", 1, 0, 1, 0);
    const std::vector<f32> k = plain.Run("KvColor.SecondaryKey", in, 16, 1), ki = inverted.Run("KvColor.SecondaryKey", in, 16, 1);
    for (u32 i = 0; i < 16; ++i) {
        // 1 - k is computed in float on both sides, which makes an exact comparison possible.
        EXPECT_EQ(ki[4 * i], 1.0f - k[4 * i]);
        EXPECT_EQ(ki[4 * i + 1], k[4 * i + 1]);
        EXPECT_EQ(ki[4 * i + 2], 1.0f - k[4 * i + 2]);
        EXPECT_EQ(ki[4 * i + 3], k[4 * i + 3]);
    }
}

TEST(SecondaryPasses, KeyBlurRepeatsTheEdgeAlpha) {
    // Three columns (rows for pass 4) with alphas 0.1, 0.5, 0.9.
    const double a[3] = {0.1, 0.5, 0.9};
    for (const char* pass : {"SecondaryPass3", "SecondaryPass4"}) {
        // Character 13 is the digit of the pass name. Pass 3 blurs along x and pass 4 along y, so
        // the image is three pixels long in that direction.
        const bool vertical = pass[13] == '4';
        const u32 w = vertical ? 1 : 3, h = vertical ? 3 : 1;
        std::vector<f32> in;
        for (u32 i = 0; i < 3; ++i) in.insert(in.end(), {0.5f, 0.5f, 0.5f, f32(a[i])});
        PassRun r;
        r.Set("weights", 0.4, 0.3, 0.2, 0.1);
        r.Set("invSum", 0, 0, 0, 0.25);
        r.Splat("outsideA", 1.0);
        r.Splat("gain", 1.0);
        r.Splat("gamma", 1.0);
        r.Splat("saturation", 1.0);
        r.Splat("postSaturation", 1.0);
        // Unit 1 gets alphas of 0.125, 0.25 and 0.375, which differ from those of the image, so
        // the output shows which of the two an alpha came from.
        std::vector<f32> unit1 = in;
        for (u32 i = 0; i < 3; ++i) unit1[4 * i + 3] = 0.125f * (i + 1);
        r.Unit1(unit1);
        const std::vector<f32> out = r.Run(pass, in, w, h);
        // Pixel 0: taps below it all read a[0].
        const double key0 = (a[0] + 0.4 * (a[1] + a[0]) + 0.3 * (a[2] + a[0]) + 0.2 * (a[2] + a[0]) + 0.1 * (a[2] + a[0])) * 0.25;
        // key0 is (0.1 + 0.4 * 0.6 + 0.3 + 0.2 + 0.1) * 0.25 = 0.235. On the far side the taps
        // past the third pixel repeat 0.9 in the same way.
        if (!vertical) {
            EXPECT_NEAR(out[3], key0, 1e-6);
        } else {
            // Inside and outside grades are the identity here; alpha is unit 1's.
            EXPECT_NEAR(out[0], 0.5, 1e-6);
            for (u32 i = 0; i < 3; ++i) EXPECT_EQ(out[4 * i + 3], unit1[4 * i + 3]);
        }
    }
}

TEST(SecondaryPasses, QualifierFoldsTheHueDistance) {
    // Hue 0.95 (red top, blue above green), L 0.5, S 0.6; middle hue 0.05.
    const std::vector<Px> in(9, Px{0.8, 0.2, 0.38, 1.0});
    PassRun r;
    Rec709(r);
    r.Splat("saturation", 0.0);
    r.Splat("gain", 1.0);
    // The direct hue distance to 0.95 is 0.9, far beyond the tolerance of 0.2, and would leave the
    // colour unchanged. Folded around the circle it is 0.1, and 0.1 * 5 = 0.5 leaves a key of one
    // half.
    r.Set("middleHLS", 0.05, 0.5, 0.6);
    r.Splat("toleranceHLS", 0.2);
    r.Splat("oneOverToleranceHLS", 5.0);
    // The nine blur weights sum to 0.5 + 4 * 0.1 + 4 * 0.025 = 1, so on an image of one colour the
    // blurred key equals the unblurred one.
    r.Splat("center", 0.5);
    r.Splat("side", 0.1);
    r.Splat("corner", 0.025);
    r.Splat("invSum", 1.0);
    const std::vector<f32> out = r.Run("HSLRangeQualifier_22HPL3Z", in);
    // Saturation 0 turns the graded colour into its luma, so the key of 0.5 puts the result
    // halfway between luma and input.
    const double L0 = kRec709[0] * 0.8 + kRec709[1] * 0.2 + kRec709[2] * 0.38;
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(out[c], 0.5 * L0 + 0.5 * in[0][c], 1e-4) << c;
}

TEST(SecondaryPasses, ThreeRangesOfOneSettingAreOneRange) {
    const std::vector<f32> in = RandomColours(64, 8, 0.0, 1.0);
    PassRun three, one;
    for (PassRun* r : {&three, &one}) {
        Rec709(*r);
        // All three ranges get the same settings. Weights that sum to 1 then cancel out, whatever
        // the luma of the pixel is.
        for (const char* n : {"saturationLow", "saturationMid", "saturationHigh"}) r->Set(n, 1.4, 0.6, 1.1, 1.0);
        for (const char* n : {"gainLow", "gainMid", "gainHigh"}) r->Set(n, 0.9, 1.2, 1.05, 1.0);
        for (const char* n : {"contrastGainLow", "contrastGainMid", "contrastGainHigh"}) r->Set(n, 1.2, 0.9, 1.1, 1.0);
        for (const char* n : {"offsetGainLow", "offsetGainMid", "offsetGainHigh"}) r->Set(n, 0.45, 0.5, 0.55, 1.0);
        r->Splat("shiftLoMidHi_H", 0.05);
        r->Splat("shiftLoMidHi_L", -0.05);
        r->Splat("shiftLoMidHi_S", 0.1);
    }
    // midHigh and rcpOneMinusMidHigh belong together: 1 / (1 - 0.6) = 2.5.
    three.Splat("rcpLowMid", 2.5);
    three.Splat("midHigh", 0.6);
    three.Splat("rcpOneMinusMidHigh", 2.5);
    // Only the low range: its weight is 1 everywhere.
    one.Splat("rcpLowMid", 0.0);
    one.Splat("midHigh", 10.0);
    one.Splat("rcpOneMinusMidHigh", 2.5);
    for (const char* pass : {"ThreeRangeSaturationGain_2CGIVVG", "ThreeRangeContrastHLSShift_0R9TJFN"}) {
        const std::vector<f32> a = three.Run(pass, in, 16, 4), b = one.Run(pass, in, 16, 4);
        for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 2e-6) << pass << " value " << i;
    }
    // The single-range pass reads the plain names. With the same values it must agree with the
    // three-range pass that uses only its low range.
    one.Set("saturation", 1.4, 0.6, 1.1, 1.0);
    one.Set("gain", 0.9, 1.2, 1.05, 1.0);
    const std::vector<f32> a = one.Run("ThreeRangeSaturationGain_2CGIVVG", in, 16, 4), b = one.Run("SaturationGain_0LK5PID", in, 16, 4);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 2e-6);
}

}  // namespace

namespace {

// Which row each row coordinate reads at table capacities 1 to 16: row
// trunc(v x capacity). The effect compilation places its curves by it.
TEST(GradingRows, RowCoordinateByCapacity) {
    // The product is truncated, not rounded: 0.75 * 16 = 12 is row 12, while 0.125 * 4 = 0.5 is
    // still row 0. The same coordinate therefore means another row when the capacity changes.
    const u32 caps[5] = {1, 2, 4, 8, 16};
    const double coords[5] = {0.0625, 0.125, 0.25, 0.5, 0.75};
    const u32 golden[5][5] = {{0, 0, 0, 0, 0},    // capacity 1
                              {0, 0, 0, 1, 1},    // 2
                              {0, 0, 1, 2, 3},    // 4
                              {0, 1, 2, 4, 6},    // 8
                              {1, 2, 4, 8, 12}};  // 16
    for (u32 ci = 0; ci < 5; ++ci) {
        // Row r holds (r + 1) / 64 everywhere: the output names the row.
        LookupTable t(2, caps[ci]);
        t.FillAll([](u32 r, double, u32) { return (r + 1) / 64.0; });
        for (u32 vi = 0; vi < 5; ++vi) {
            PassRun r;
            Rec709(r);
            r.Table(t);
            double v = 0;
            // The coordinates are exact binary fractions, so comparing them with == is reliable.
            // Each branch runs a pass that reads its curve at that coordinate.
            if (coords[vi] == 0.0625) {
                v = r.Run("PrimaryRGBCurves", {{0, 0, 0, 1}})[0];
            } else if (coords[vi] == 0.125) {
                // The key multiplies three lookups. They all return the same value here, so the
                // cube root gives back a single one.
                v = std::cbrt(r.Run("KvColor.SecondaryKey", {{0.3, 0.6, 0.2, 1}})[0]);
            } else if (coords[vi] == 0.25) {
                r.Switches({0});
                v = r.Run("KvColor.LookAdjustments", {{0.5, 0.5, 0.5, 1}})[0];
            } else if (coords[vi] == 0.5) {
                r.Switches({2});
                v = r.Run("KvColor.ToneCurves", {{0.5, 0.5, 0.5, 1}})[0];
            } else {
                r.Switches({1});
                v = r.Run("KvColor.LookAdjustments", {{0, 0, 0, 1}})[0];
            }
            // Undoes (r + 1) / 64: an output of 13/64 means row 12. The added 1 keeps row 0 apart
            // from a plain black output.
            EXPECT_EQ(std::lround(v * 64) - 1, long(golden[ci][vi])) << "coordinate " << coords[vi] << " capacity " << caps[ci];
        }
    }
}

// The four-pass key chain in one run (units 0, 1 and 7 as the runner
// rotates them) equals the references chained.
TEST(SecondaryPasses, FourPassChainEqualsTheReferencesChained) {
    const u32 w = 24, h = 12;
    const std::vector<f32> src = RandomColours(w * h, 41, 0.0, 1.0);
    const LookupTable t = SmoothCurves(2, 8, 17);
    // This object runs no pass here. It holds the uniforms for the real run and builds the views
    // for the references.
    PassRun r;
    r.Set("maxDiff3", 0.05, 0.1);
    r.Set("maxDiff5", 0.05, 0.1);
    r.Splat("strength", 0.6);
    r.Set("invert", 0, 0, 0, 0);
    r.Set("weights", 0.4, 0.3, 0.2, 0.1);
    // The centre counts 1 and each of the four weights is used on both sides, 1 + 2 * (0.4 + 0.3 +
    // 0.2 + 0.1) = 3, so 1/3 normalises the blur.
    r.Set("invSum", 0, 0, 0, 1.0 / 3.0);
    r.Set("offset", 0.02, 0.0, -0.02, 0.0);
    r.Set("gamma", 1.1, 0.9, 1.0, 1.0);
    r.Set("gain", 1.1, 1.0, 0.9, 1.0);
    r.Splat("outsideA", 0.95);
    r.Splat("outsideB", 0.01);
    r.Set("luminance", kRec709[0], kRec709[1], kRec709[2]);
    r.Splat("saturation", 1.2);
    r.Splat("postSaturation", 0.9);
    r.Table(t);
    GuardedFrame in(w, h, 4), out(w, h, 4);
    in.Fill(src);
    CVxCPUShaderContext ctx;
    vxtest::GuardedBuffer mem(t.data.size() * 4);
    std::memcpy(mem.data(), t.data.data(), t.data.size() * 4);
    ASSERT_TRUE(ctx.BindTexture(2, 1024, t.rows, 1, kVxTexture2D, 4, mem.data(), 0));
    const CVxString names[4] = {CVxString("SecondaryPass1"), CVxString("SecondaryPass2"), CVxString("SecondaryPass3"),
                                CVxString("SecondaryPass4")};
    ASSERT_TRUE(ctx.RunPasses(out.fb(), in.fb(), names, 4, r.Interp(), 1, 1.0f, nullptr, 0, 0, nullptr, 0));
    const std::vector<f32> got = out.Pixels();
    // The references, each on the float output of the one before.
    const passref::ReferenceFn refs[4] = {gradingref::SecondaryPass1, gradingref::SecondaryPass2, gradingref::SecondaryPass3,
                                          gradingref::SecondaryPass4};
    std::vector<f32> cur = src;
    for (u32 k = 0; k < 4; ++k) {
        // The second and fourth references read the original image on unit 1, not the result of
        // the pass before.
        if (k == 1 || k == 3) r.Unit1(src);
        std::vector<f32> next(cur.size());
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const Px o = refs[k](r.View(cur, w, h, x, y));
                // Rounding to float after each pass follows the frames between the real passes, so
                // the references do not run ahead in precision.
                for (u32 c = 0; c < 4; ++c) next[(size_t(y) * w + x) * 4 + c] = f32(o[c]);
            }
        // The views point into cur, so it is replaced only once the whole image of this pass is
        // done.
        cur = next;
    }
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], cur[i], 3e-3) << "pixel " << i / 4 << " channel " << i % 4;
}

}  // namespace

namespace {

const char* const kGradingPasses[] = {"KvColor.BasicCorrection",
                                      "KvColor.BasicCorrection2",
                                      "KvColor.BasicCorrection3",
                                      "KvColor.LookAdjustments",
                                      "KvColor.ToneCurves",
                                      "KvColor.Wheels",
                                      "Wheels",
                                      "PrimaryRGBCurves",
                                      "KvColor.SecondaryKey",
                                      "KvColor.SecondaryLayer",
                                      "SecondaryPass1",
                                      "SecondaryPass2",
                                      "SecondaryPass3",
                                      "SecondaryPass4",
                                      "SaturationGain_0LK5PID",
                                      "ThreeRangeSaturationGain_2CGIVVG",
                                      "HSLRangeQualifier_22HPL3Z",
                                      "ThreeRangeContrastHLSShift_0R9TJFN"};

// SetAll goes through this list. A uniform missing from it would stay unset in the scans below, so
// a new uniform of these passes has to be added here.
const char* const kUniformNames[] = {"tempTint",
                                     "Saturation",
                                     "lumaCoeff",
                                     "ExposureMin",
                                     "ExposureMax",
                                     "prePostScale",
                                     "HDRExp",
                                     "Specular",
                                     "Slope",
                                     "Blacks",
                                     "Whites",
                                     "Vibrance",
                                     "WheelsMinGain",
                                     "WheelsMinOffset",
                                     "WheelsMaxGain",
                                     "WheelsMaxOffset",
                                     "specOffset",
                                     "luminance",
                                     "invert",
                                     "maxDiff5",
                                     "maxDiff3",
                                     "strength",
                                     "weights",
                                     "invSum",
                                     "offset",
                                     "gamma",
                                     "gain",
                                     "outsideA",
                                     "outsideB",
                                     "saturation",
                                     "postSaturation",
                                     "contrastMinMax",
                                     "saturationLow",
                                     "saturationMid",
                                     "saturationHigh",
                                     "gainLow",
                                     "gainMid",
                                     "gainHigh",
                                     "rcpLowMid",
                                     "midHigh",
                                     "rcpOneMinusMidHigh",
                                     "middleHLS",
                                     "toleranceHLS",
                                     "oneOverToleranceHLS",
                                     "center",
                                     "side",
                                     "corner",
                                     "contrastGainLow",
                                     "contrastGainMid",
                                     "contrastGainHigh",
                                     "offsetGainLow",
                                     "offsetGainMid",
                                     "offsetGainHigh",
                                     "shiftLoMidHi_H",
                                     "shiftLoMidHi_L",
                                     "shiftLoMidHi_S"};

// Runs pass on ctx with every uniform at 0.5 and its lookup tables and unit
// 1 bound; registers 64 to 84 hold canary when canary is set.
std::vector<f32> RunWithTables(CVxCPUShaderContext& ctx, CVxScriptParser& interp, const char* pass, const std::vector<f32>& px, u32 w,
                               u32 h, const u8* sw, u32 capacity, const f32* canary) {
    // All table entries are 0.5, so the curves add no extremes of their own, and unit 1 shows the
    // same pixels as the source.
    LookupTable t2 = Constant(2, capacity, 0.5, 0.5, 0.5, 0.5), t3 = Constant(3, capacity, 0.5, 0.5, 0.5, 0.5);
    vxtest::GuardedBuffer m2(t2.data.size() * 4), m3(t3.data.size() * 4), m1(px.size() * 4);
    std::memcpy(m2.data(), t2.data.data(), t2.data.size() * 4);
    std::memcpy(m3.data(), t3.data.data(), t3.data.size() * 4);
    std::memcpy(m1.data(), px.data(), px.size() * 4);
    EXPECT_TRUE(ctx.BindTexture(2, 1024, capacity, 1, kVxTexture2D, 4, m2.data(), 0));
    EXPECT_TRUE(ctx.BindTexture(3, 1024, capacity, 1, kVxTexture2D, 4, m3.data(), 0));
    EXPECT_TRUE(ctx.BindTexture(1, w, h, 1, kVxTextureRectangle, 4, m1.data(), 0));
    // The canary has to be in place before RunPasses: the loader then overwrites the registers it
    // fills, and the others still hold the canary when the kernels run. The 32 floats are eight
    // pixels of four channels.
    if (canary)
        for (u32 r = 64; r <= 84; ++r)
            for (u32 i = 0; i < 32; ++i) ctx.R(r)[i] = *canary;
    GuardedFrame src(w, h, 4), dst(w, h, 4);
    src.Fill(px);
    const CVxString name(pass);
    EXPECT_TRUE(ctx.RunPasses(dst.fb(), src.fb(), &name, 1, &interp, 1, 1.0f, nullptr, 0, 0, sw, 0)) << pass;
    return dst.Pixels();
}

void SetAll(CVxScriptParser& interp, double v) {
    static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
    for (const char* n : kUniformNames)
        for (const char* s : kSuffix) interp.SetVariable((std::string(n) + s).c_str(), nullptr, v);
}

// No kernel reads a uniform whose loader gate is off: such a register would
// hold a stale value of an earlier pass, here a NaN canary.
TEST(GradingPasses, NoKernelReadsAnUngatedUniform) {
    const std::vector<f32> px = RandomColours(16 * 9, 13, 0.0, 1.0);
    const f32 canary = std::numeric_limits<f32>::quiet_NaN();
    CVxScriptParser interp;
    SetAll(interp, 0.5);
    for (const char* pass : kGradingPasses) {
        // Goes through all states of the first 8 switches; bytes 8 to 15 stay 0.
        for (u32 bits = 0; bits < 256; ++bits) {
            u8 sw[16] = {};
            for (u32 k = 0; k < 8; ++k) sw[k] = (bits >> k) & 1;
            // A new context for each combination, so that a register filled under an earlier one
            // cannot hide a missing load.
            CVxCPUShaderContext ctx;
            const std::vector<f32> out = RunWithTables(ctx, interp, pass, px, 16, 9, sw, 8, &canary);
            bool finite = true;
            // Pixels lie in [0, 1] and the uniforms are 0.5, so the results should be finite. A
            // NaN taken from a register carries on through the arithmetic and shows here.
            for (f32 v : out) finite = finite && std::isfinite(v);
            EXPECT_TRUE(finite) << pass << " switches " << bits << " read a register its loader left alone";
            if (!finite) break;
        }
    }
}

// Hostile pixels and uniforms on guard pages: NaN, infinities and 1e38 in
// the image; NaN gains, tints, saturations and vibrance; zero scales and
// thresholds; zero tolerances (1/0 uniforms); tables of capacity 1. Every
// build classifies each output channel (NaN, +inf, -inf, finite) as the
// SSE2 table does. Overflow from 1e38 rounds to the largest float on the
// tables that round toward negative infinity (those without SSE4.1) and to
// infinity on the others, and a fused multiply-add keeps some products
// from overflowing at all, so those pixels are compared within each group.
TEST(GradingPasses, HostileInputsStayInsideAndClassifyAlike) {
    const u32 w = 19, h = 10;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Setting {
        const char* what;
        // These values replace the 0.5 that SetAll gives to the listed uniforms, in all four
        // components.
        std::vector<std::pair<const char*, double>> vars;
    };
    const Setting settings[] = {
        {"NaN uniforms", {{"ExposureMin", nan}, {"ExposureMax", nan}, {"tempTint", nan}, {"Saturation", nan}, {"Vibrance", nan}}},
        {"zero scale and thresholds", {{"prePostScale", 0.0}, {"maxDiff5", 0.0}, {"maxDiff3", 0.0}}},
        {"NaN thresholds", {{"maxDiff5", nan}, {"maxDiff3", nan}}},
        {"zero tolerances", {{"toleranceHLS", 0.0}, {"oneOverToleranceHLS", inf}}},
    };
    // All switches are on, so the gated stages of a pass meet the hostile values too.
    u8 allOn[16];
    std::fill(std::begin(allOn), std::end(allOn), u8(1));
    // NaN is tested first because the comparisons after it would be false for it. Class 2 also
    // takes finite values below -3.4e38, so the most negative float counts as minus infinity
    // there.
    auto cls = [](f32 v) { return std::isnan(v) ? 0 : v == std::numeric_limits<f32>::infinity() ? 1 : v < -3.4e38f ? 2 : 3; };
    for (bool huge : {false, true}) {
        std::vector<f32> px = RandomColours(w * h, 17);
        const f32 special[] = {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                               -std::numeric_limits<f32>::infinity()};
        // A step of 3 over 4 channels moves the hostile value from channel to channel: floats 0,
        // 3, 6 and 9 are red and alpha of pixel 0, blue of pixel 1 and green of pixel 2.
        for (size_t i = 0; i < px.size(); i += 3) px[i] = huge ? ((i / 3) % 2 ? 1e38f : -1e38f) : special[(i / 3) % 3];
        for (const Setting& s : settings) {
            CVxScriptParser interp;
            SetAll(interp, 0.5);
            for (const auto& [n, v] : s.vars)
                for (const char* suffix : {".x", ".y", ".z", ".w"}) interp.SetVariableValue((std::string(n) + suffix).c_str(), v);
            for (u32 capacity : {1u, 16u})
                for (const char* pass : kGradingPasses) {
                    // One baseline per group, started afresh for each pass, setting and capacity.
                    // The first build of a group that can run here supplies it, and the later ones
                    // are compared with it.
                    std::vector<f32> want[3];
                    for (const Table& t : Tables()) {
                        if (!vxtest::CpuCanRun(t.needs)) continue;
                        CVxCPUShaderContext ctx(t.make());
                        const std::vector<f32> got = RunWithTables(ctx, interp, pass, px, w, h, allOn, capacity, nullptr);
                        const bool fma = std::string(t.name).find("FMA") != std::string::npos;
                        // NaN and infinities put all builds into group 0. With 1e38, group 0 holds
                        // the builds that round down, group 1 those that round to nearest without
                        // fused multiply-add, and group 2 those with it.
                        std::vector<f32>& base = want[!huge || ctx.RoundDown() ? 0 : fma ? 2 : 1];
                        if (base.empty()) {
                            base = got;
                            continue;
                        }
                        // got.size() stands for no mismatch; the loop stops at the first value
                        // whose class differs.
                        size_t bad = got.size();
                        for (size_t i = 0; i < got.size() && bad == got.size(); ++i)
                            if (cls(got[i]) != cls(base[i])) bad = i;
                        EXPECT_EQ(bad, got.size()) << pass << ", " << s.what << (huge ? ", 1e38" : ", NaN and infinities") << ", capacity "
                                                   << capacity << " on " << t.name << ": value " << bad << " is " << got[bad % got.size()]
                                                   << ", first of its group " << base[bad % got.size()];
                    }
                }
        }
    }
}

}  // namespace

namespace {

// The pull toward the luma scales by 1 / max(L - m, 1e-10): with the luma at
// or below the minimum (weights that do not sum to 1, or a grey within
// rounding) that factor would blow the colour up by 1e10. It is held to
// [0, 1]: such a colour goes to its luma.
TEST(BasicCorrection, PullNeverScalesPastTheLuma) {
    const LookupTable t = Constant(2, 4, 1.0, 0.0, 1.0, 0.0);
    PassRun r;
    // The weights sum to 0.6, so the luma is 0.2 * 1.8 = 0.36, below the smallest channel 0.5. L -
    // m is then -0.14, the floor of 1e-10 takes over, and only the limit on the factor keeps the
    // result at 0.36.
    r.Set("lumaCoeff", 0.2, 0.2, 0.2);
    r.Set("ExposureMin", 1.0, 0.0);
    r.Set("ExposureMax", 1.0, 0.0);
    r.Switches({2});
    r.Table(t);
    const std::vector<f32> out = r.Run("KvColor.BasicCorrection", {{0.5, 0.6, 0.7, 1.0}});
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(out[c], 0.2 * (0.5 + 0.6 + 0.7), 1e-6) << c;
}

}  // namespace

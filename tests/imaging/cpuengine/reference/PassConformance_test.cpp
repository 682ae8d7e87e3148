// Every registered pass against its scalar reference, through the runner, on
// guard-page frames, for every primitive table this processor can run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PassReference.h"
#include "RunnerTestSupport.h"
#include "imaging/cpuengine/detail/VxShaderPassHooks.h"

using namespace runnertest;

namespace {

// Test parameter. ref points into passref::Registry(), whose entries have to stay at their
// addresses while the tests run; the table is held by value.
struct Case {
    const passref::SPassReference* ref;
    Table table;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.ref->name << " on " << c.table.name; }

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique.
// "GaussianBlur(Range)" becomes GaussianBlur_Range_, and the key keeps apart passes whose names
// turn equal by that replacement.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string s = info.param.ref->name ? info.param.ref->name : "key";
    char key[16];
    std::snprintf(key, sizeof(key), "_%08X_", info.param.ref->key);
    s += key;
    s += info.param.table.name;
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold.
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// The full product of passes and tables. A table that this processor cannot run is skipped in
// SetUp instead of being left out here.
std::vector<Case> AllCases() {
    std::vector<Case> v;
    for (const passref::SPassReference& r : passref::Registry())
        for (const Table& t : Tables()) v.push_back({&r, t});
    return v;
}

// Signed zeros, the smallest normal float, values below 0 and far above 1. The edge test indexes
// with a modulus of 11, so it has to change with the length of this list.
const f32 kEdgeValues[] = {-1.0f, -0.0f, 0.0f, 1e-6f, 1.17549435e-38f, 0.0078125f, 0.18f, 0.5f, 1.0f, 1.5f, 1e6f};

// The worst channel of a run, kept for the failure message.
struct Worst {
    // Starts below any finite excess so that the first channel is recorded; a value above 0 means
    // out of tolerance.
    double excess = -HUGE_VAL;
    u32 x = 0, y = 0, c = 0;
    passref::Px in{}, got{}, want{};
};

// The name every case runs under; the overlay maps it to the table's entry.
constexpr const char* kRunName = "PassUnderConformance";

// Runs one pass on one table and compares it with the scalar reference. Uniforms have to be drawn
// before a run, since interp_ is null until then, and a run leaves its textures in textures_ for
// the reference to read. All random data comes from one generator, so the order of draws is part
// of each test's input.
class PassConformance : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        VX_SKIP_UNLESS_RUNNABLE(GetParam().table);
        ref_ = GetParam().ref;
        cpu_ = std::make_unique<CVxCPUInfo>(GetParam().table.make());
        ctx_ = std::make_unique<CVxCPUShaderContext>(*cpu_);
        // The first entry of Tables() serves as the SSE2 baseline, so the order of that list
        // matters here.
        sse2Cpu_ = std::make_unique<CVxCPUInfo>(Tables()[0].make());
        sse2_ = std::make_unique<CVxCPUShaderContext>(*sse2Cpu_);
        // Seeding with the key makes failures repeatable and gives a pass the same random data on
        // each table.
        rng_.seed(ref_->key);
    }

    // Uniforms at random within their ranges, then the fixed values.
    void DrawUniforms() {
        // A new parser for each draw, so no value of an earlier draw survives.
        interp_ = std::make_unique<CVxScriptParser>();
        static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
        for (const passref::UniformRange& u : ref_->uniforms) {
            std::uniform_real_distribution<double> d(u.lo, u.hi);
            for (const char* s : kSuffix) interp_->SetVariable((std::string(u.name) + s).c_str(), nullptr, d(rng_));
        }
        // Set last so that a fixed value wins over a random one of the same name.
        for (const passref::FixedVar& v : ref_->vars) interp_->SetVariable(v.name, nullptr, v.value);
    }

    // Random texels for the units the pass reads besides its input.
    void BindTextures(CVxCPUShaderContext& ctx, u32 w, u32 h) {
        textures_.clear();
        textureData_.clear();
        for (const passref::TextureSpec& t : ref_->textures) {
            const bool rect = t.target == kVxTextureRectangle;
            // A rectangle texture with size 0 in its description takes the size of the frame; for
            // other targets a height of 0 means a single row.
            const u32 tw = rect && t.width == 0 ? w : t.width, th = rect && t.height == 0 ? h : std::max(t.height, 1u);
            const u32 td = t.target == kVxTexture3D ? t.depth : 1;
            const size_t floats = size_t(tw) * th * td * t.channels;
            // Sized to the exact number of floats, so that reads outside the texture run into the
            // guard instead of into neighbouring memory.
            textureData_.push_back(std::make_unique<vxtest::GuardedBuffer>(floats * 4));
            f32* p = textureData_.back()->as<f32>();
            std::uniform_real_distribution<double> d(t.lo, t.hi);
            for (size_t i = 0; i < floats; ++i) p[i] = f32(d(rng_));
            ASSERT_TRUE(ctx.BindTexture(t.unit, tw, th, td, t.target, t.channels, p, 0)) << "unit " << int(t.unit);
            passref::Texture tex;
            tex.data = p;
            tex.width = tw;
            tex.height = th;
            tex.depth = td;
            tex.channels = t.channels;
            tex.target = t.target;
            tex.rowFloats = int64_t(tw) * t.channels;
            textures_.push_back({t.unit, tex});
        }
    }

    // Runs the pass over pixels (packed rows, sourceChannels per pixel) on
    // ctx and returns the destination's RGBA rows.
    bool RunOn(CVxCPUShaderContext& ctx, const std::vector<f32>& pixels, u32 w, u32 h, bool direct, const u8* switches,
               std::vector<f32>* out, bool freshTextures = true) {
        // Direct and staged differ only in the row strides of both frames; the pixels are the
        // same, and so must be the result within tolerance.
        const u32 ch = ref_->sourceChannels;
        const SVxShaderPass* entry = VxFindShaderPass(ref_->key, interp_.get());
        // The colour-managed Linearize variants are outside the table (the
        // dispatch picks them): their entries have the empty loader.
        const SVxShaderPass variant{ref_->key, ref_->name, [](CVxCPUShaderContext&) {}, 4, 0, 0, {}};
        if (!entry && (ref_->key == VxPassKey(kVxLinearizeToACEScctName) || ref_->key == VxPassKey(kVxLinearizeToLinearName)))
            entry = &variant;
        if (!entry) return false;
        // The kernel is looked up under the pass's own key, before the next line replaces the key
        // in the copy with that of kRunName.
        SVxShaderPassOverride o{*entry, VxFindShaderKernel(entry->key)};
        o.pass.key = VxPassKey(kRunName);
        const SVxShaderPassOverride overlay[] = {o};
        // Puts the copied entry in place for this scope. The overlay array is declared first and
        // so outlives it.
        CVxShaderPassOverlay scope(overlay);
        // One float more than the row needs, and a second one where that would be a multiple of 32
        // bytes: width 7 gives 28 + 4 = 32, so 36. A staged grey row is therefore never a multiple
        // of 32, while the direct stride is rounded up to one.
        const u32 greyStaged = w * 4 + 4 + ((w * 4 + 4) % 32 == 0 ? 4 : 0);
        GuardedFrame src(w, h, ch, direct ? (ch == 4 ? DirectStride(w) : (w * 4 + 31) / 32 * 32) : ch == 4 ? StagedStride(w) : greyStaged);
        GuardedFrame dst(w, h, 4, direct ? DirectStride(w) : StagedStride(w));
        src.Fill(pixels);
        // Fresh textures consume random numbers and replace the data of the previous run.
        // Comparing two contexts therefore needs false on the second run.
        if (freshTextures) {
            BindTextures(ctx, w, h);
        } else {
            // The textures of the previous run, on this context too.
            for (auto& [u, t] : textures_)
                if (!ctx.BindTexture(u, t.width, t.height, t.depth, t.target, t.channels, t.data, 0)) return false;
        }
        const CVxString name(kRunName);
        if (!ctx.RunPasses(dst.fb(), src.fb(), &name, 1, interp_.get(), 1, 1.0f, nullptr, 0, 0, switches, ref_->switchValue)) return false;
        *out = dst.Pixels();
        return true;
    }

    // Compares one run with the reference; false with a message on failure.
    void Check(const char* what, const std::vector<f32>& pixels, u32 w, u32 h, const u8* switches) {
        // Each of the two layouts draws its own textures inside RunOn, so the reference is
        // evaluated anew for each, after the run.
        for (bool direct : {true, false}) {
            std::vector<f32> got;
            ASSERT_TRUE(RunOn(*ctx_, pixels, w, h, direct, switches, &got)) << what;
            passref::Texture in;
            in.data = pixels.data();
            in.width = w;
            in.height = h;
            in.channels = ref_->sourceChannels;
            in.rowFloats = int64_t(w) * in.channels;
            passref::Pixel p;
            p.unit[0] = &in;
            // These pointers refer to elements of textures_ and are valid only until the next run
            // with fresh textures.
            for (auto& [u, t] : textures_) p.unit[u] = &t;
            p.vars = interp_.get();
            p.switches = switches;
            p.switchValue = ref_->switchValue;
            Worst worst;
            for (u32 y = 0; y < h; ++y) {
                for (u32 x = 0; x < w; ++x) {
                    p.ix = x;
                    p.iy = y;
                    // Integer indices name texels, while x and y are the pixel centre: column 0 is
                    // at 0.5.
                    p.x = x + 0.5;
                    p.y = y + 0.5;
                    const passref::Px want = ref_->fn(p);
                    const f32* g = got.data() + (size_t(y) * w + x) * 4;
                    // Passes with a scale get an absolute allowance that grows with the size of
                    // the pixel's values, on top of the fixed one.
                    const double absTol = ref_->absTol + (ref_->scale ? ref_->relTol * ref_->scale(p) : 0.0);
                    for (u32 c = 0; c < 4; ++c) {
                        double e = passref::Excess(g[c], want[c], absTol, ref_->relTol);
                        // Some references allow a second result; the closer of the two counts. It
                        // is evaluated only when the first one is already out of tolerance.
                        if (ref_->alternative && e > 0)
                            e = std::min(e, passref::Excess(g[c], ref_->alternative(p)[c], absTol, ref_->relTol));
                        if (e > worst.excess) worst = {e, x, y, c, p.Source(), {g[0], g[1], g[2], g[3]}, want};
                    }
                }
            }
            // Only the worst channel is reported, one message per run, and the staged layout is
            // not tried after the direct one has failed.
            if (worst.excess > 0) {
                std::ostringstream m;
                m.precision(9);
                m << ref_->name << " on " << GetParam().table.name << ", " << what << (direct ? " (direct)" : " (staged)") << ", " << w
                  << "x" << h << ": worst pixel (" << worst.x << ", " << worst.y << ") channel " << worst.c << " in (" << worst.in[0]
                  << ", " << worst.in[1] << ", " << worst.in[2] << ", " << worst.in[3] << ") got (" << worst.got[0] << ", " << worst.got[1]
                  << ", " << worst.got[2] << ", " << worst.got[3] << ") want (" << worst.want[0] << ", " << worst.want[1] << ", "
                  << worst.want[2] << ", " << worst.want[3] << ")";
                ADD_FAILURE() << m.str();
                return;
            }
        }
    }

    // Takes a count of pixels, not floats, and draws within the colour range that the reference
    // declares.
    std::vector<f32> Random(size_t pixels) {
        std::uniform_real_distribution<double> d(ref_->colourLo, ref_->colourHi);
        std::vector<f32> v(pixels * ref_->sourceChannels);
        for (f32& f : v) f = f32(d(rng_));
        return v;
    }

    const passref::SPassReference* ref_ = nullptr;
    // The processor descriptions are declared before the contexts built from them, so they are
    // destroyed after them.
    std::unique_ptr<CVxCPUInfo> cpu_, sse2Cpu_;
    std::unique_ptr<CVxCPUShaderContext> ctx_, sse2_;
    std::unique_ptr<CVxScriptParser> interp_;
    std::vector<std::pair<u32, passref::Texture>> textures_;
    std::vector<std::unique_ptr<vxtest::GuardedBuffer>> textureData_;
    std::mt19937 rng_;
    u8 allOn_[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

TEST_P(PassConformance, EdgeValuesAndRandomColours) {
    const u32 ch = ref_->sourceChannels;
    // Every edge value in every channel, next to different partners.
    const u32 w = 33, h = 11;
    std::vector<f32> edges(size_t(w) * h * ch);
    // 7 and 11 have no common factor, so eleven floats in a row hold each value once: indices 0,
    // 7, 3 and so on. Adding i / 11 moves the next group on by one, which changes the partners
    // within a pixel.
    for (size_t i = 0; i < edges.size(); ++i) edges[i] = kEdgeValues[(i * 7 + i / 11) % 11];
    DrawUniforms();
    Check("edge values", edges, w, h, allOn_);
    DrawUniforms();
    Check("random colours", Random(100 * 100), 100, 100, allOn_);
}

TEST_P(PassConformance, EdgedCardAtEveryNarrowWidth) {
    // Flat patches with hard edges, cropped to widths 1 to 33.
    const u32 cw = 37, chgt = 23, ch = ref_->sourceChannels;
    std::vector<f32> card(size_t(cw) * chgt * ch);
    const std::vector<f32> patch = Random(6);
    for (u32 y = 0; y < chgt; ++y)
        for (u32 x = 0; x < cw; ++x)
            for (u32 c = 0; c < ch; ++c) card[(size_t(y) * cw + x) * ch + c] = patch[((x / 5 + y / 4) % 6) * ch + c];
    // Widths 1 to 33 cover each possible remainder of a row for vectors of 4, 8, 16 and 32 floats,
    // with at least one full vector before a remainder of 1.
    for (u32 w = 1; w <= 33; ++w) {
        std::vector<f32> crop(size_t(w) * chgt * ch);
        for (u32 y = 0; y < chgt; ++y) std::memcpy(&crop[size_t(y) * w * ch], &card[size_t(y) * cw * ch], size_t(w) * ch * 4);
        DrawUniforms();
        Check("edged card", crop, w, chgt, allOn_);
        // An assertion inside Check only leaves Check, so the loop has to stop by itself after the
        // first bad width.
        if (HasFailure()) return;
    }
}

TEST_P(PassConformance, EverySwitchCombination) {
    const u32 k = std::min(ref_->switchCount, 16u);
    // Up to 8 switches all 2^k combinations run, 8 for three switches and a single run for none;
    // beyond that, 256 random ones.
    const u32 combos = k <= 8 ? 1u << k : 256u;
    const std::vector<f32> pixels = Random(19 * 10);
    for (u32 i = 0; i < combos; ++i) {
        u8 sw[16] = {};
        const u32 bits = k <= 8 ? i : u32(rng_());
        for (u32 b = 0; b < k; ++b) sw[b] = (bits >> (b % 32)) & 1u;
        DrawUniforms();
        Check("switch combination", pixels, 19, 10, sw);
        if (HasFailure()) return;
    }
}

// NaN and infinities: each output channel falls in the class (NaN, +inf,
// -inf, finite) the SSE2 table gives it, and nothing outside the frames and
// textures is touched.
TEST_P(PassConformance, NaNAndInfinityClassifiedAsSSE2) {
    const u32 w = 21, h = 9;
    std::vector<f32> pixels = Random(size_t(w) * h);
    const f32 special[] = {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                           -std::numeric_limits<f32>::infinity()};
    // Each third float is replaced, in turn by NaN, +inf and -inf. With four channels a step of 3
    // reaches each channel position, and ordinary values remain next to the special ones.
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = special[(i / 3) % 3];
    DrawUniforms();
    std::vector<f32> mine, base;
    ASSERT_TRUE(RunOn(*ctx_, pixels, w, h, true, allOn_, &mine));
    // Runs second and with the same textures and uniforms, so the table is the only difference
    // between the two results.
    ASSERT_TRUE(RunOn(*sse2_, pixels, w, h, true, allOn_, &base, false));
    auto cls = [](f32 v) { return std::isnan(v) ? 0 : v == std::numeric_limits<f32>::infinity() ? 1 : v < -3.4e38f ? 2 : 3; };
    for (size_t i = 0; i < mine.size(); ++i)
        ASSERT_EQ(cls(mine[i]), cls(base[i])) << ref_->name << " on " << GetParam().table.name << ": pixel " << i / 4 % w << ", "
                                              << i / 4 / w << " channel " << i % 4 << " is " << mine[i] << ", SSE2 " << base[i];
}

INSTANTIATE_TEST_SUITE_P(Passes, PassConformance, testing::ValuesIn(AllCases()), CaseName);

// A kernel in the registry must have a reference.
TEST(PassConformanceRegistry, EveryKernelHasAReference) {
    // Keys are collected first, so one failure lists all that are missing.
    std::string missing;
    for (const SVxShaderKernelEntry& e : VxShaderKernelEntries()) {
        if (passref::Find(e.key)) continue;
        char key[16];
        std::snprintf(key, sizeof(key), " %08X", e.key);
        missing += key;
    }
    EXPECT_TRUE(missing.empty()) << "kernels without a reference:" << missing;
}

// Every pass of the table, and both ACES forms of "Linearize", can run on
// the CPU and is checked against a reference.
TEST(PassConformanceRegistry, EveryPassHasAKernelAndAReference) {
    std::string missing;
    u32 count = 0;
    const SVxShaderPass* table = VxShaderPasses(&count);
    std::vector<u32> keys;
    for (u32 i = 0; i < count; ++i) keys.push_back(table[i].key);
    // The two Linearize forms are not in the table, so the loop above does not find them and they
    // are added by hand.
    keys.push_back(VxPassKey(kVxLinearizeToACEScctName));
    keys.push_back(VxPassKey(kVxLinearizeToLinearName));
    for (u32 key : keys) {
        if (VxFindShaderKernel(key) && passref::Find(key)) continue;
        char text[16];
        std::snprintf(text, sizeof(text), " %08X", key);
        missing += text;
    }
    EXPECT_TRUE(missing.empty()) << "passes without a kernel or a reference:" << missing;
}

TEST(PassConformanceRegistry, ReferencesAreWellFormed) {
    for (const passref::SPassReference& r : passref::Registry()) {
        EXPECT_TRUE(r.name && r.fn) << std::hex << r.key;
        EXPECT_GE(r.absTol, 0.0) << r.name;
        EXPECT_GE(r.relTol, 0.0) << r.name;
        EXPECT_TRUE(r.sourceChannels == 1 || r.sourceChannels == 4) << r.name;
        // Each entry also counts itself, so 1 means that the key is unique.
        u32 same = 0;
        for (const passref::SPassReference& o : passref::Registry()) same += o.key == r.key;
        EXPECT_EQ(same, 1u) << r.name << " is registered twice";
    }
}

}  // namespace

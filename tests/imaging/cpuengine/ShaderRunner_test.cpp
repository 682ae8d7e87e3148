// The pass runner: pass lists and their failures, row walking and interior
// fetches at every width, chaining through intermediates and the unit
// exchange, direct and staged frames, in place, the final mix, the rounding
// mode, the row-range form and contexts filled from a template.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "RunnerTestSupport.h"
#include "imaging/cpuengine/VxCPUShaderMachine.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"
#include "reference/PassReference.h"

using namespace runnertest;
using namespace VxShaderOp;

namespace {

// A pass that reads four neighbours 7 columns and rows away:
// out = c(x-7, y) + 2 c(x+7, y+7) + 4 c(x, y-7) + 8 c(x-7, y+7). With
// sixteenths below 16 as inputs every sum is exact in any rounding mode.
void LoadReach7(CVxCPUShaderContext& ctx) {
    CVxCPUShaderContext::SetUniform(ctx.R(32), -7, 0, 0, 0);
    CVxCPUShaderContext::SetUniform(ctx.R(33), 7, 7, 0, 0);
    CVxCPUShaderContext::SetUniform(ctx.R(34), 0, -7, 0, 0);
    CVxCPUShaderContext::SetUniform(ctx.R(35), -7, 7, 0, 0);
}
// Register 124 is the pixel position (the copy kernel fetches with it directly) and 120 the
// output. The loop leaves the four taps in registers 1 to 4, in the order of the loaded offsets;
// register 0 is scratch for the address.
void KernelReach7(CVxCPUShaderContext& ctx) {
    for (u32 k = 0; k < 4; ++k) {
        ctx.Call(Add, ctx.R(0), ctx.R(124), ctx.R(32 + k));
        ctx.Call(TexRect, ctx.R(1 + k), ctx.R(0), ctx.Unit(0));
    }
    // MulAdd gives a times b plus c. The first tap enters unscaled, then registers 98, 100 and
    // 126, which the context must already hold, supply the weights 2, 4 and 8. Inputs are whole
    // sixteenths up to 255/16, so the largest sum is 15 x 255 = 3825 sixteenths, below 2^12 and
    // exact in a 24-bit significand, fused or not.
    ctx.Call(MulAdd, ctx.R(120), ctx.R(2), ctx.R(98), ctx.R(1));
    ctx.Call(MulAdd, ctx.R(120), ctx.R(3), ctx.R(100), ctx.R(120));
    ctx.Call(MulAdd, ctx.R(120), ctx.R(4), ctx.R(126), ctx.R(120));
}
// Scalar model of the kernel. Coordinates are signed 64-bit so that x - 7 goes negative instead of
// wrapping; the clamp then takes the edge pixel, so column 3 reads column 0 for its tap at -4.
std::vector<f32> Reach7Reference(const std::vector<f32>& src, u32 w, u32 h) {
    auto at = [&](i64 x, i64 y, u32 c) {
        x = std::clamp<i64>(x, 0, w - 1);
        y = std::clamp<i64>(y, 0, h - 1);
        return src[(size_t(y) * w + size_t(x)) * 4 + c];
    };
    std::vector<f32> out(src.size());
    for (i64 y = 0; y < h; ++y)
        for (i64 x = 0; x < w; ++x)
            for (u32 c = 0; c < 4; ++c)
                out[(size_t(y) * w + size_t(x)) * 4 + c] =
                    at(x - 7, y, c) + 2 * at(x + 7, y + 7, c) + 4 * at(x, y - 7, c) + 8 * at(x - 7, y + 7, c);
    return out;
}
std::vector<f32> Sixteenths(size_t floats, u32 seed) {
    std::vector<f32> v = RandomPixels(floats, seed, 0.0f, 16.0f);
    for (f32& f : v) f = std::floor(f * 16.0f) / 16.0f;
    return v;
}

// The output alpha of the mix is the kernel's: 1 minus the mask mode, so
// tests see it moved.
void LoadFill(CVxCPUShaderContext& ctx) { CVxCPUShaderContext::SetUniform(ctx.R(64), 0.25, 0.75, -0.5, 0.3); }
void KernelFill(CVxCPUShaderContext& ctx) { ctx.Call(Mov, ctx.R(120), ctx.R(64)); }
void KernelCopy(CVxCPUShaderContext& ctx) { ctx.Call(TexRect, ctx.R(120), ctx.R(124), ctx.Unit(0)); }
void LoadNothing(CVxCPUShaderContext&) {}

// c + unit 3 at the same place, for the unit checks and template contexts.
void KernelAddUnit3(CVxCPUShaderContext& ctx) {
    ctx.Call(TexRect, ctx.R(1), ctx.R(124), ctx.Unit(0));
    ctx.Call(TexRect, ctx.R(2), ctx.R(124), ctx.Unit(3));
    ctx.Call(Add, ctx.R(120), ctx.R(1), ctx.R(2));
}
// One channel of unit 0 into red, the rest 1.
void KernelGrey(CVxCPUShaderContext& ctx) {
    // The order matters: the move sets all four channels and the fetch then replaces red alone.
    // The other way round would wipe out the fetched value.
    ctx.Call(Mov, ctx.R(120), ctx.R(127));
    ctx.Call(TexRect1, ctx.C(120, 0), ctx.R(124), ctx.Unit(0));
}

// Overwritten at each kernel call, so it ends with the mode of the last one. A test must preset it
// to a value the kernel cannot store to know that the kernel ran.
u32 g_roundingSeen = 0;
void KernelRounding(CVxCPUShaderContext& ctx) {
    // 0x6000 selects the two rounding-control bits of MXCSR: 0 is to nearest, 0x2000 is down.
    // Reading them inside the kernel shows the mode in force while rows are being computed, not
    // the one before or after the run.
    g_roundingSeen = _mm_getcsr() & 0x6000u;
    KernelCopy(ctx);
}

class ShaderRunner : public testing::Test {
protected:
    ShaderRunner() {
        // The fourth argument is the reach in pixels, and the braces list extra units as unit,
        // channels and target. Reach7 has to declare the 7 its offsets use, since interior fetches
        // are taken on the strength of it.
        passes_ = {OverlayPass("Reach7", LoadReach7, KernelReach7, 7),
                   OverlayPass("Fill", LoadFill, KernelFill),
                   OverlayPass("Copy", LoadNothing, KernelCopy),
                   OverlayPass("AddUnit3", LoadNothing, KernelAddUnit3, 0, {{3, 4, kVxTextureRectangle}}),
                   OverlayPass("ReadUnit1", LoadNothing, KernelCopy, 0, {{1, 4, kVxTextureRectangle}}),
                   OverlayPass("Grey", LoadNothing, KernelGrey),
                   OverlayPass("Rounding", LoadNothing, KernelRounding)};
        // Index 5 is Grey, so an entry added before it in the list would move the one-channel mark
        // to another pass.
        passes_[5].pass.unit0Channels = 1;
        overlay_ = std::make_unique<CVxShaderPassOverlay>(passes_);
    }

    bool Run(CVxCPUShaderContext& ctx, GuardedFrame& dst, GuardedFrame& src, std::vector<const char*> names,
             CVxScriptParser* interp = nullptr, u8 noMix = 1, f32 opacity = 1.0f, const f32* mask = nullptr, u32 alphaMode = 0,
             u32 maskMode = 0) {
        std::vector<CVxString> n(names.begin(), names.end());
        return ctx.RunPasses(dst.fb(), src.fb(), n.data(), u32(n.size()), interp, noMix, opacity, mask, alphaMode, maskMode, nullptr, 0);
    }

    // Declared in this order so that destruction runs backwards: the context first, then the
    // overlay, and last the pass list it was built from.
    std::vector<SVxShaderPassOverride> passes_;
    std::unique_ptr<CVxShaderPassOverlay> overlay_;
    CVxCPUShaderContext ctx_;
};

// The two frames get different random pixels, so a row written by a refused run would change the
// destination. Names, pass count, sizes and units all have to be settled before the first write.
TEST_F(ShaderRunner, PassListsThatFailLeaveTheDestinationUntouched) {
    GuardedFrame src(19, 9, 4), dst(19, 9, 4);
    src.Fill(RandomPixels(19 * 9 * 4, 1));
    const std::vector<f32> canary = RandomPixels(19 * 9 * 4, 2);
    dst.Fill(canary);
    struct Case {
        const char* what;
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {"an unknown name", {"Copy", "NoSuchPass"}},
        {"the empty name", {""}},
        {"six passes", {"Copy", "Copy", "Copy", "Copy", "Copy", "Copy"}},
        {"an unbound unit 1", {"ReadUnit1"}},
        {"an unbound unit 3", {"AddUnit3"}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Run(ctx_, dst, src, c.names)) << c.what;
        EXPECT_EQ(dst.Pixels(), canary) << c.what;
    }
    // Zero passes succeed only with usable frames of equal size: a null destination, or a width of
    // 18 against 19 below, is refused even though nothing would be written.
    EXPECT_FALSE(ctx_.RunPasses(nullptr, src.fb(), nullptr, 0, nullptr, 1, 1, nullptr, 0, 0, nullptr, 0));
    GuardedFrame other(18, 9, 4);
    EXPECT_FALSE(Run(ctx_, other, src, {"Copy"})) << "sizes differ";
    EXPECT_FALSE(Run(ctx_, other, src, {})) << "sizes differ, no passes";
    // No passes: success, nothing written.
    EXPECT_TRUE(Run(ctx_, dst, src, {}));
    EXPECT_EQ(dst.Pixels(), canary);
    // Five is the most.
    EXPECT_TRUE(Run(ctx_, dst, src, {"Copy", "Copy", "Copy", "Copy", "Copy"}));
    EXPECT_EQ(dst.Pixels(), src.Pixels());
}

TEST_F(ShaderRunner, UnitsAreCheckedAgainstWhatThePassReads) {
    const u32 w = 17, h = 9;
    GuardedFrame src(w, h, 4), dst(w, h, 4);
    src.Fill(RandomPixels(w * h * 4, 3));
    std::vector<f32> tex = RandomPixels(w * h * 4, 4), small(16 * 9 * 4), grey(w * h);
    const std::vector<f32> before = dst.Pixels();
    ASSERT_TRUE(ctx_.BindTexture(3, 16, h, 1, kVxTextureRectangle, 4, small.data(), 0));
    EXPECT_FALSE(Run(ctx_, dst, src, {"AddUnit3"})) << "a rectangle not of the image's size";
    ASSERT_TRUE(ctx_.BindTexture(3, w, h, 1, kVxTextureRectangle, 1, grey.data(), 0));
    EXPECT_FALSE(Run(ctx_, dst, src, {"AddUnit3"})) << "four channels read from one";
    ASSERT_TRUE(ctx_.BindTexture(3, 16, 1, 1, kVxTexture1D, 4, small.data(), 0));
    EXPECT_FALSE(Run(ctx_, dst, src, {"AddUnit3"})) << "another target";
    EXPECT_EQ(dst.Pixels(), before);
    ASSERT_TRUE(ctx_.BindTexture(3, w, h, 1, kVxTextureRectangle, 4, tex.data(), 0));
    ASSERT_TRUE(Run(ctx_, dst, src, {"AddUnit3"}));
    const std::vector<f32> s = src.Pixels(), d = dst.Pixels();
    for (size_t i = 0; i < d.size(); ++i) ASSERT_EQ(d[i], s[i] + tex[i]) << i;
    // In a multi-pass run unit 1 is the source in every pass after the first.
    ASSERT_TRUE(Run(ctx_, dst, src, {"Copy", "ReadUnit1"}));
    // The ReadUnit1 kernel itself copies unit 0 and only declares unit 1, so the pixels show a
    // copy of a copy, while the success of the run shows that unit 1 was bound.
    EXPECT_EQ(dst.Pixels(), s);
}

// Rows of every group count, with interior fetches only where the whole
// reach lies inside the image: the clamped reference at every size, direct
// or staged, in place or not.
TEST_F(ShaderRunner, ReachOfSevenMatchesTheClampedReferenceAtEverySize) {
    // A column has its whole reach inside the image when 7 <= x <= w - 8. Below width 15 there is
    // none, at 15 just column 7, and at 31 the 17 columns from 7 to 23. The heights do the same
    // for rows.
    for (u32 w = 9; w <= 31; ++w) {
        for (u32 h : {8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 40u}) {
            const std::vector<f32> pixels = Sixteenths(size_t(w) * h * 4, w * 100 + h);
            const std::vector<f32> want = Reach7Reference(pixels, w, h);
            for (bool direct : {true, false}) {
                const u32 stride = direct ? DirectStride(w) : StagedStride(w);
                GuardedFrame src(w, h, 4, stride), dst(w, h, 4, stride);
                src.Fill(pixels);
                ASSERT_TRUE(Run(ctx_, dst, src, {"Reach7"}));
                {
                    const std::vector<f32> got = dst.Pixels();
                    for (size_t i = 0; i < got.size(); ++i)
                        ASSERT_EQ(got[i], want[i]) << w << "x" << h << (direct ? " direct" : " staged") << " px " << i / 4 % w << ","
                                                   << i / 4 / w << " c" << i % 4;
                }
                // Runs last because it overwrites the source. Row y needs rows y - 7 and y + 7, so
                // in whichever direction the rows are walked one of them has already been
                // replaced; the result matches only if the runner keeps the original rows it still
                // needs.
                ASSERT_TRUE(Run(ctx_, src, src, {"Reach7"}));
                ASSERT_EQ(src.Pixels(), want) << w << "x" << h << (direct ? " direct" : " staged") << " in place";
            }
        }
    }
}

TEST_F(ShaderRunner, BadTextureAtEverySizeWritesOnlyTheImage) {
    const passref::SPassReference* ref = passref::Find(VxPassKey("QUORAN.BadTexture"));
    ASSERT_NE(ref, nullptr);
    for (u32 w : {1u, 7u, 8u, 10u, 15u, 16u, 17u, 33u}) {
        for (u32 h : {1u, 7u, 8u, 9u, 17u}) {
            // Packed rows end at the guard page; padded ones carry a canary.
            for (u32 stride : {w * 16, w * 16 + 48}) {
                // A pixel takes 16 bytes, so the first stride has no padding and the second adds
                // 48 bytes, or 12 floats, to each row. In the packed case the canary loops run
                // zero times.
                GuardedFrame src(w, h, 4, stride), dst(w, h, 4, stride);
                for (u32 y = 0; y < h; ++y)
                    for (u32 i = w * 4; i < stride / 4; ++i) dst.Row(y)[i] = -123.0f;
                ASSERT_TRUE(Run(ctx_, dst, src, {"QUORAN.BadTexture"}));
                passref::Pixel p;
                for (u32 y = 0; y < h; ++y) {
                    for (u32 x = 0; x < w; ++x) {
                        p.x = x + 0.5;
                        p.y = y + 0.5;
                        const passref::Px want = ref->fn(p);
                        for (u32 c = 0; c < 4; ++c)
                            ASSERT_NEAR(dst.Pixel(x, y)[c], want[c], 1e-7) << w << "x" << h << " at " << x << "," << y;
                    }
                    for (u32 i = w * 4; i < stride / 4; ++i) ASSERT_EQ(dst.Row(y)[i], -123.0f) << "padding of row " << y;
                }
            }
        }
    }
    GuardedFrame src(40, 2, 4), dst(40, 2, 4);
    ASSERT_TRUE(Run(ctx_, dst, src, {"QUORAN.BadTexture"}));
    EXPECT_EQ(std::vector<f32>(dst.Pixel(0, 0), dst.Pixel(0, 0) + 4), (std::vector<f32>{1, 0, 0, 1}));
    // Fixed values next to the reference, which would also expose an error the two shared. Column
    // 32 gives 32.5/64 + 0.5/64 = 33/64 = 0.515625, exact in binary, so equality is a fair test.
    const f32 g = 32.5f / 64 + 0.5f / 64;
    EXPECT_EQ(std::vector<f32>(dst.Pixel(32, 0), dst.Pixel(32, 0) + 4), (std::vector<f32>{1, g, g, 1}));
}

// Every layout gives the bits of the direct top-to-bottom run.
TEST_F(ShaderRunner, DirectAndStagedFramesAreBitIdentical) {
    const u32 w = 27, h = 21;
    std::vector<f32> pixels = Sixteenths(size_t(w) * h * 4, 7);
    // Makes the image grey with alpha 1 so that the same picture can be fed in as one channel
    // further down. Through the four weights, alpha 1 becomes 1 + 2 + 4 + 8 = 15 in the output.
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i + 1] = pixels[i + 2] = pixels[i], pixels[i + 3] = 1.0f;
    GuardedFrame src(w, h, 4, DirectStride(w)), dst(w, h, 4, DirectStride(w));
    src.Fill(pixels);
    ASSERT_TRUE(Run(ctx_, dst, src, {"Reach7"}));
    const std::vector<f32> want = dst.Pixels();
    ASSERT_EQ(want, Reach7Reference(pixels, w, h));
    struct Layout {
        const char* what;
        u32 srcStride, dstStride;
        bool bottomUp;
    };
    for (const Layout& l :
         {Layout{"strides not a multiple of 128", w * 16 + 16, w * 16 + 32, false},
          Layout{"bottom-up, direct", DirectStride(w), DirectStride(w), true}, Layout{"bottom-up, staged", w * 16, w * 16, true}}) {
        GuardedFrame s(w, h, 4, l.srcStride, l.bottomUp), d(w, h, 4, l.dstStride, l.bottomUp);
        s.Fill(pixels);
        ASSERT_TRUE(Run(ctx_, d, s, {"Reach7"})) << l.what;
        EXPECT_EQ(d.Pixels(), want) << l.what;
    }
    // A one-channel source of the same greys, widened for a four-channel pass.
    std::vector<f32> greys(size_t(w) * h);
    for (size_t i = 0; i < greys.size(); ++i) greys[i] = pixels[4 * i];
    for (u32 stride : {w * 4u, (w * 4 + 31) / 32 * 32}) {
        GuardedFrame g(w, h, 1, stride), d(w, h, 4, DirectStride(w));
        g.Fill(greys);
        ASSERT_TRUE(Run(ctx_, d, g, {"Reach7"}));
        std::vector<f32> wantGrey = want;
        for (size_t i = 3; i < wantGrey.size(); i += 4) wantGrey[i] = 15.0f;  // alpha 1 in all four taps
        EXPECT_EQ(d.Pixels(), wantGrey) << "one channel, stride " << stride;
    }
    // Eight rows in place: the ring holds the whole image.
    GuardedFrame eight(w, 8, 4, DirectStride(w));
    eight.Fill(std::vector<f32>(pixels.begin(), pixels.begin() + size_t(w) * 8 * 4));
    ASSERT_TRUE(Run(ctx_, eight, eight, {"Reach7"}));
    // The reference is computed for height 8 and not cut from the larger result: clamping now
    // happens at row 7, so row 1 reads row 7 where the full image would read row 8.
    EXPECT_EQ(eight.Pixels(), Reach7Reference(std::vector<f32>(pixels.begin(), pixels.begin() + size_t(w) * 8 * 4), w, 8));
}

// Grey declares one channel for unit 0 and gets the values as they are; Copy expects four and must
// see (grey, grey, grey, 1). The same frame serves both, so the widening has to follow the pass,
// not the source.
TEST_F(ShaderRunner, OneChannelSourcesStayOneChannelForOneChannelPasses) {
    const u32 w = 18, h = 5;
    const std::vector<f32> greys = RandomPixels(w * h, 9);
    for (u32 stride : {w * 4u, 96u}) {
        GuardedFrame g(w, h, 1, stride), d(w, h, 4);
        g.Fill(greys);
        ASSERT_TRUE(Run(ctx_, d, g, {"Grey"}));
        std::vector<f32> got = d.Pixels();
        for (u32 i = 0; i < w * h; ++i) ASSERT_EQ(got[4 * i], greys[i]) << i;
        ASSERT_TRUE(Run(ctx_, d, g, {"Copy"}));
        got = d.Pixels();
        for (u32 i = 0; i < w * h; ++i)
            ASSERT_EQ(std::vector<f32>(got.begin() + 4 * i, got.begin() + 4 * i + 4),
                      (std::vector<f32>{greys[i], greys[i], greys[i], 1.0f}));
    }
}

// A snapshot of one pass. The pointers serve as identities only, since the intermediates they name
// are gone by the time the test compares them. Lane 5 of register 64 is y of the second pixel, at
// four floats per pixel.
struct Seen {
    const void* unit[8];
    u8 bound[8];
    const f32* a;
    const f32* b;
    f32 r64;
};
void Observe(const CVxCPUShaderContext& ctx, u32 pass, void* user) {
    Seen& s = static_cast<std::vector<Seen>*>(user)->emplace_back();
    ASSERT_EQ(static_cast<std::vector<Seen>*>(user)->size(), pass + 1);
    for (u32 i = 0; i < 8; ++i) {
        s.unit[i] = ctx.Unit(i)->data;
        s.bound[i] = u8(ctx.BoundChannels(i));
    }
    s.a = ctx.m_intermediateA;
    s.b = ctx.m_intermediateB;
    s.r64 = ctx.R(64)[5];
}

// Pass p >= 1 reads the previous output on unit 0 and the source on unit 1;
// with three passes or more unit 7 holds the output of pass p - 2. The
// caller's units 1 and 7 come back afterwards.
TEST_F(ShaderRunner, UnitsRotateBetweenPassesAndCallerUnitsComeBack) {
    const u32 w = 16, h = 8;
    GuardedFrame src(w, h, 4, DirectStride(w)), dst(w, h, 4, DirectStride(w));
    src.Fill(RandomPixels(w * h * 4, 11));
    std::vector<f32> one(w * h * 4), seven(w * h);
    ASSERT_TRUE(ctx_.BindTexture(1, w, h, 1, kVxTextureRectangle, 4, one.data(), 0));
    ASSERT_TRUE(ctx_.BindTexture(7, w, 2, 1, kVxTexture2D, 1, seven.data(), 0));
    const SVxCPUTextureUnit unit1 = *ctx_.Unit(1), unit7 = *ctx_.Unit(7);
    std::vector<Seen> seen;
    ctx_.SetPassObserver(Observe, &seen);
    CVxScriptParser interp;
    // Only the y factor is set, and the other three are expected to act as 0: green comes out
    // tripled, and red, blue and alpha as 0.
    interp.SetVariable("gain.y", nullptr, 3.0);
    ASSERT_TRUE(Run(ctx_, dst, src, {"Copy", "Gain", "Copy"}, &interp));
    ctx_.SetPassObserver(nullptr, nullptr);
    ASSERT_EQ(seen.size(), 3u);
    const void* source = src.Row(0);
    // The intermediate addresses are taken from the first snapshot and then used to recognise the
    // buffers in later passes. Two are enough for three passes: pass 0 writes B, pass 1 reads B
    // and writes A, and pass 2 reads A.
    const void* a = seen[0].a;
    const void* b = seen[0].b;
    ASSERT_TRUE(a && b);
    EXPECT_EQ(seen[0].unit[0], source);
    EXPECT_EQ(seen[1].unit[0], b) << "pass 0 of three writes B";
    EXPECT_EQ(seen[1].unit[1], source);
    // No output of pass p - 2 exists yet; unit 7 already holds A, the buffer pass 1 itself writes.
    EXPECT_EQ(seen[1].unit[7], a);
    EXPECT_EQ(seen[1].r64, 3.0f) << "the loader ran before the observer";
    EXPECT_EQ(seen[2].unit[0], a) << "pass 1 writes A";
    EXPECT_EQ(seen[2].unit[1], source);
    EXPECT_EQ(seen[2].unit[7], b) << "unit 7 holds the output of pass 0";
    const std::vector<f32> s = src.Pixels(), d = dst.Pixels();
    for (size_t i = 0; i < d.size(); ++i) ASSERT_EQ(d[i], i % 4 == 1 ? s[i] * 3.0f : 0.0f) << i;
    EXPECT_EQ(std::memcmp(ctx_.Unit(1), &unit1, sizeof(unit1)), 0);
    EXPECT_EQ(std::memcmp(ctx_.Unit(7), &unit7, sizeof(unit7)), 0);
    EXPECT_EQ(ctx_.BoundChannels(1), 4u);
    EXPECT_EQ(ctx_.BoundChannels(7), 1u);
    // Two passes: the exchange of units 0 and 1 only.
    ASSERT_TRUE(Run(ctx_, dst, src, {"Copy", "Copy"}));
    EXPECT_EQ(dst.Pixels(), s);
}

TEST_F(ShaderRunner, MixByOpacityAlphaAndMask) {
    const u32 h = 3;
    for (u32 w : {1u, 4u, 8u, 12u, 13u}) {
        std::vector<f32> pixels = RandomPixels(size_t(w) * h * 4, w, 0.0f, 1.0f);
        // The mask ends at a guard page.
        vxtest::GuardedBuffer maskMem(size_t(w) * h * 4);
        // One float per pixel without row padding, so the mask index equals the pixel index used
        // in the checks. Reading beyond the last pixel would fault, which widths such as 1 and 13
        // put to the test.
        f32* mask = maskMem.as<f32>();
        const std::vector<f32> m = RandomPixels(size_t(w) * h, w + 50, 0.0f, 1.0f);
        std::memcpy(mask, m.data(), m.size() * 4);
        const f32 fill[4] = {0.25f, 0.75f, -0.5f, 0.3f};
        for (u32 alphaMode = 0; alphaMode < 3; ++alphaMode) {
            for (u32 maskMode = 0; maskMode < 3; ++maskMode) {
                for (bool withMask : {true, false}) {
                    GuardedFrame src(w, h, 4), dst(w, h, 4);
                    src.Fill(pixels);
                    ASSERT_TRUE(Run(ctx_, dst, src, {"Fill"}, nullptr, 0, 0.5f, withMask ? mask : nullptr, alphaMode, maskMode));
                    for (u32 i = 0; i < w * h; ++i) {
                        const f32* s = &pixels[4 * size_t(i)];
                        const f32 a = alphaMode == 0 ? 1 : alphaMode == 1 ? s[3] : 1 - s[3];
                        const f32 k = !withMask || maskMode == 0 ? 1 : maskMode == 1 ? m[i] : 1 - m[i];
                        const f32 f = 0.5f * a * k;
                        const f32* o = dst.Pixel(i % w, i / w);
                        for (u32 c = 0; c < 3; ++c)
                            ASSERT_NEAR(o[c], s[c] + (fill[c] - s[c]) * f, 1e-6) << "w " << w << " A " << alphaMode << " M " << maskMode;
                        ASSERT_EQ(o[3], fill[3]) << "alpha is the kernel's";
                        // With both factors at 1, f is the opacity of 0.5 and the mix is the plain
                        // mean, a check that does not reuse the formula above.
                        if (alphaMode == 0 && (!withMask || maskMode == 0))
                            for (u32 c = 0; c < 3; ++c) ASSERT_NEAR(o[c], (s[c] + fill[c]) / 2, 1e-6) << "halfway";
                    }
                }
            }
        }
    }
}

TEST_F(ShaderRunner, RoundsDownInsideTheRowsOnlyWhereTheTableAsks) {
    const u32 before = _mm_getcsr();
    GuardedFrame src(17, 3, 4), dst(17, 3, 4);
    for (const Table& t : Tables()) {
        // A table with instructions the machine lacks would stop the process with an illegal
        // instruction.
        if (!vxtest::CpuCanRun(t.needs)) continue;
        const CVxCPUInfo cpu = t.make();
        CVxCPUShaderContext ctx(cpu);
        // The kernel stores a value masked with 0x6000, so 0xFFFF survives only if it was not
        // called.
        g_roundingSeen = 0xFFFF;
        ASSERT_TRUE(Run(ctx, dst, src, {"Rounding"})) << t.name;
        EXPECT_EQ(g_roundingSeen, ctx.RoundDown() ? 0x2000u : (before & 0x6000u)) << t.name;
        // The low six bits are sticky exception flags that arithmetic may set. The other bits, the
        // rounding mode among them, must be as the caller left them, also after the refused run
        // that follows.
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before & ~0x3Fu) << t.name << " after success";
        EXPECT_FALSE(Run(ctx, dst, src, {"Rounding", "NoSuchPass"}));
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before & ~0x3Fu) << t.name << " after failure";
    }
    EXPECT_TRUE(CVxCPUShaderContext(Tables()[0].make()).RoundDown()) << "the SSE2 table rounds down";
}

// The row-range form computes exactly the rows of the whole run.
TEST_F(ShaderRunner, RowRangesEqualThoseRowsOfTheWholeRun) {
    const u32 w = 29, h = 37;
    GuardedFrame src(w, h, 4, DirectStride(w)), whole(w, h, 4, DirectStride(w)), stagedSrc(w, h, 4, StagedStride(w));
    src.Fill(Sixteenths(size_t(w) * h * 4, 13));
    stagedSrc.Fill(src.Pixels());
    ASSERT_TRUE(Run(ctx_, whole, src, {"Reach7"}));
    const CVxString name("Reach7");
    for (bool direct : {true, false}) {
        GuardedFrame part(w, h, 4, direct ? DirectStride(w) : StagedStride(w));
        // Inputs and weights are not negative, so -1 cannot be a computed value and marks a row
        // that no range has written.
        for (u32 y = 0; y < h; ++y)
            for (u32 i = 0; i < w * 4; ++i) part.Row(y)[i] = -1.0f;
        // Ranges are half open: [0, 8), [8, 16) and [28, 37), the last one nine rows long. Rows 16
        // to 27 belong to none and must keep the mark.
        for (auto [y0, y1] : {std::pair{0u, 8u}, std::pair{8u, 16u}, std::pair{h - 9, h}})
            ASSERT_TRUE(ctx_.RunPassRows(part.fb(), direct ? src.fb() : stagedSrc.fb(), name, nullptr, nullptr, 0, y0, y1));
        for (u32 y = 0; y < h; ++y) {
            const bool done = y < 16 || y >= h - 9;
            for (u32 i = 0; i < w * 4; ++i)
                ASSERT_EQ(part.Row(y)[i], done ? whole.Row(y)[i] : -1.0f) << "row " << y << (direct ? " direct" : " staged");
        }
    }
    // A range reads rows up to the reach of the pass beyond its own ends, and in a shared frame
    // those could already hold output.
    EXPECT_FALSE(ctx_.RunPassRows(src.fb(), src.fb(), name, nullptr, nullptr, 0, 0, 8)) << "not in place";
    EXPECT_FALSE(ctx_.RunPassRows(whole.fb(), src.fb(), CVxString("NoSuchPass"), nullptr, nullptr, 0, 0, 8));
}

TEST_F(ShaderRunner, ContextFilledFromATemplateComputesAsTheTemplate) {
    const u32 w = 23, h = 12;
    GuardedFrame src(w, h, 4), a(w, h, 4), b(w, h, 4);
    src.Fill(RandomPixels(w * h * 4, 17));
    const std::vector<f32> tex = RandomPixels(w * h * 4, 18);
    const CVxCPUInfo sse2 = Tables()[0].make();
    // The two contexts start apart on purpose: the template has the SSE2 table, the worker the
    // process's own. The refused run below shows that unit 3 is missing before the copy, and
    // RoundDown afterwards that the flag of the table came along with the binding.
    CVxCPUShaderContext templ(sse2), worker;
    ASSERT_TRUE(templ.BindTexture(3, w, h, 1, kVxTextureRectangle, 4, tex.data(), 0));
    const CVxString name("AddUnit3");
    ASSERT_TRUE(templ.RunPassRows(a.fb(), src.fb(), name, nullptr, nullptr, 0, 0, h));
    EXPECT_FALSE(worker.RunPassRows(b.fb(), src.fb(), name, nullptr, nullptr, 0, 0, h)) << "unit 3 unbound in the worker";
    worker.CopyStateFrom(templ);
    EXPECT_EQ(worker.RoundDown(), templ.RoundDown());
    ASSERT_TRUE(worker.RunPassRows(b.fb(), src.fb(), name, nullptr, nullptr, 0, 0, h));
    EXPECT_EQ(a.Pixels(), b.Pixels());
    // Registers 96 to 127, 128 bytes each. The span takes in constants such as 98 and 100 but also
    // the position in 124 and the output in 120, so it can be compared only after both contexts
    // have run the same rows.
    EXPECT_EQ(std::memcmp(worker.R(96), templ.R(96), 32 * 128), 0);
}

// Frames near the widest the library makes: 64-bit sizes, and refusal
// where the fetch offsets would not fit.
TEST_F(ShaderRunner, WidthsNearTwoToTheTwentieth) {
    const u32 w = CVxComplexFrameBuffer::kMaxDimension;
    {
        GuardedFrame src(w, 2, 4), dst(w, 2, 4);
        src.Row(1)[4 * size_t(w - 1) + 2] = 5.0f;
        CVxScriptParser interp;
        for (const char* n : {"gain.x", "gain.y", "gain.z", "gain.w"}) interp.SetVariable(n, nullptr, 2.0);
        ASSERT_TRUE(Run(ctx_, dst, src, {"Gain"}, &interp));
        EXPECT_EQ(dst.Row(1)[4 * size_t(w - 1) + 2], 10.0f);
    }
    // 129 rows of 2^24 bytes pass 2^31: refused before anything is touched.
    const u32 h = 129;
    // 129 x 2^24 is 2,164,260,864, just over 2^31 = 2,147,483,648, which 128 rows would meet
    // exactly. The mapping below is twice as long and passes 2^32, hence size_t.
    const size_t bytes = size_t(w) * 16 * h;
    // Both frames share this one mapping. Its pages cost no memory until they are touched, so the
    // test stays cheap only because the refusal comes before any pixel access.
    void* mem = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    const F format(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0);
    auto* s1 = new Tintora::CVxSharedBuffer(mem, bytes, 0);
    auto* s2 = new Tintora::CVxSharedBuffer(static_cast<u8*>(mem) + bytes, bytes, 0);
    {
        // The frames live in an inner scope so that they are gone before the test releases its own
        // references and unmaps the memory under them.
        CVxComplexFrameBuffer src(s1, w, h, format, 0), dst(s2, w, h, format, 0);
        const CVxString name("Copy");
        EXPECT_FALSE(ctx_.RunPasses(&dst, &src, &name, 1, nullptr, 1, 1, nullptr, 0, 0, nullptr, 0));
    }
    s1->Release();
    s2->Release();
    munmap(mem, 2 * bytes);
}

}  // namespace

namespace {

// 8-bit BGRA rows of a fast buffer, image row y holding (x, y, 2x+y, 255 - y).
std::unique_ptr<CVxFastFrameBuffer> Bgra8(u32 w, u32 h, bool bottomUp) {
    auto b = std::make_unique<CVxFastFrameBuffer>(w, h, false, kVxSampleU8, 1, 6, bottomUp, false);
    if (!b->AllocatePlanes()) return nullptr;
    for (u32 y = 0; y < h; ++y) {
        // A bottom-up buffer stores image row 0 last: with h = 6 it goes to memory row 5. The
        // pattern itself follows image rows in both cases.
        u8* row = b->PlaneData(0) + size_t(bottomUp ? h - 1 - y : y) * b->m_uStride;
        for (u32 x = 0; x < w; ++x) {
            const u8 rgba[4] = {u8(x), u8(y), u8(2 * x + y), u8(255 - y)};
            row[4 * x] = rgba[2];
            row[4 * x + 1] = rgba[1];
            row[4 * x + 2] = rgba[0];
            row[4 * x + 3] = rgba[3];
        }
    }
    return b;
}

// The wrapper takes 8-bit BGRA in either row direction and has to deliver float RGBA top-down,
// also into a destination described differently and into the source itself. The channels depend on
// x and y in different ways, so swapped channels or flipped rows show up.
TEST_F(ShaderRunner, FastFrameBuffersRunAsFloatRGBATopDown) {
    const u32 w = 21, h = 6;
    const CVxString copy("Copy");
    for (bool bottomUp : {false, true}) {
        std::unique_ptr<CVxFastFrameBuffer> src = Bgra8(w, h, bottomUp);
        ASSERT_TRUE(src);
        CVxFastFrameBuffer dst;
        ASSERT_TRUE(RunCPUShaderOnFastFrameBuffers(&ctx_, &dst, src.get(), &copy, 1, nullptr, 1, 1, nullptr, 0, 0, nullptr, 0));
        EXPECT_EQ(ctx_.m_writeThrough, 0) << "write-through cleared";
        ASSERT_EQ(dst.m_uSampleType, kVxSampleF32);
        ASSERT_EQ(dst.m_uChannelOrder, 1u);
        ASSERT_FALSE(dst.m_bBottomUp);
        for (u32 y = 0; y < h; ++y) {
            const f32* row = reinterpret_cast<const f32*>(dst.PlaneData(0) + size_t(y) * dst.m_uStride);
            for (u32 x = 0; x < w; ++x) {
                const f32 want[4] = {x / 255.0f, y / 255.0f, (2 * x + y) / 255.0f, (255 - y) / 255.0f};
                for (u32 c = 0; c < 4; ++c)
                    ASSERT_NEAR(row[4 * x + c], want[c], 1e-6) << (bottomUp ? "bottom-up " : "") << x << "," << y << " c" << c;
            }
        }
        // The source is left as it was.
        EXPECT_EQ(src->m_uSampleType, kVxSampleU8);
        EXPECT_EQ(bool(src->m_bBottomUp), bottomUp);
        // A destination of another format is described again; in place works too.
        CVxFastFrameBuffer other(5, 5, false, kVxSampleU8, 1, 6, false, false);
        ASSERT_TRUE(RunCPUShaderOnFastFrameBuffers(&ctx_, &other, src.get(), &copy, 1, nullptr, 1, 1, nullptr, 0, 0, nullptr, 0));
        EXPECT_EQ(other.m_uWidth, w);
        EXPECT_EQ(other.m_uSampleType, kVxSampleF32);
        // Comes after the checks that the source is unchanged, since it turns the source into a
        // float buffer. The result is compared row by row over w * 16 bytes, which leaves out
        // padding and allows for different strides.
        ASSERT_TRUE(RunCPUShaderOnFastFrameBuffers(&ctx_, src.get(), src.get(), &copy, 1, nullptr, 1, 1, nullptr, 0, 0, nullptr, 0));
        EXPECT_EQ(src->m_uSampleType, kVxSampleF32);
        for (u32 y = 0; y < h; ++y)
            EXPECT_EQ(std::memcmp(src->PlaneData(0) + size_t(y) * src->m_uStride, dst.PlaneData(0) + size_t(y) * dst.m_uStride, w * 16), 0)
                << "in place, row " << y;
    }
    EXPECT_FALSE(RunCPUShaderOnFastFrameBuffers(&ctx_, nullptr, nullptr, &copy, 1, nullptr, 1, 1, nullptr, 0, 0, nullptr, 0));
}

}  // namespace

namespace {

// A mosaic whose first pass does not develop it runs on its debayered copy;
// a developing first pass reads the mosaic itself.
TEST_F(ShaderRunner, MosaicSourcesRunOnTheirDebayeredCopy) {
    VxInstallCPUShaderMachine();
    const u32 w = 16, h = 8;
    GuardedFrame mosaic(w, h, 1), dst(w, h, 4), expected(w, h, 4);
    mosaic.Fill(RandomPixels(w * h, 21));
    mosaic.fb()->m_bMosaic = true;
    mosaic.fb()->m_uMosaicPattern = 1;
    // The frame DeBayer returns is owned here. It is the yardstick: Grey run on it by hand must
    // give the same pixels as Grey run on the mosaic.
    std::unique_ptr<Tintora::CVxComplexFrameBuffer> developed(mosaic.fb()->DeBayer(nullptr, nullptr));
    ASSERT_TRUE(developed);
    ASSERT_TRUE(ctx_.RunPasses(expected.fb(), developed.get(), std::vector<CVxString>{CVxString("Grey")}.data(), 1, nullptr, 1, 1.0f,
                               nullptr, 0, 0, nullptr, 0));
    ASSERT_TRUE(Run(ctx_, dst, mosaic, {"Grey"}));
    EXPECT_EQ(dst.Pixels(), expected.Pixels());
    // Kernel, loader and channel count are the same as for Grey, so only the names set these
    // passes apart, and a developing pass has to be recognised by its name.
    SVxShaderPassOverride named[] = {OverlayPass("TestDeBayerGrey", LoadNothing, KernelGrey),
                                     OverlayPass("rawGrey", LoadNothing, KernelGrey)};
    for (SVxShaderPassOverride& p : named) p.pass.unit0Channels = 1;
    CVxShaderPassOverlay scope(named);
    EXPECT_TRUE(Run(ctx_, dst, mosaic, {"TestDeBayerGrey"}));
    EXPECT_TRUE(Run(ctx_, dst, mosaic, {"rawGrey", "Copy"})) << "any case";
}

}  // namespace

namespace {

// Switch byte 3 selects the fill (1) or the copy (0).
void KernelSwitch3(CVxCPUShaderContext& ctx) {
    if (ctx.m_switches[3])
        KernelFill(ctx);
    else
        KernelCopy(ctx);
}

TEST_F(ShaderRunner, NoSwitchesReadAsZeros) {
    const u32 w = 9, h = 2;
    GuardedFrame src(w, h, 4), dst(w, h, 4);
    src.Fill(RandomPixels(w * h * 4, 23));
    const SVxShaderPassOverride pass[] = {OverlayPass("Switch3", LoadFill, KernelSwitch3)};
    CVxShaderPassOverlay scope(pass);
    const CVxString name("Switch3");
    ASSERT_TRUE(ctx_.RunPasses(dst.fb(), src.fb(), &name, 1, nullptr, 1, 1, nullptr, 0, 0, nullptr, 0));
    EXPECT_EQ(dst.Pixels(), src.Pixels());
    // Byte 3 alone is set. Green must then be the 0.75 of the Fill loader, where the null switches
    // before gave the plain copy.
    const u8 on[16] = {0, 0, 0, 1};
    ASSERT_TRUE(ctx_.RunPasses(dst.fb(), src.fb(), &name, 1, nullptr, 1, 1, nullptr, 0, 0, on, 0));
    EXPECT_EQ(dst.Pixel(4, 1)[1], 0.75f);
}

}  // namespace

namespace {

// After a chained run the intermediates are gone: a pass reading unit 1 (or
// 7) is refused rather than reading freed memory.
TEST_F(ShaderRunner, NoFreedIntermediateIsLeftBound) {
    GuardedFrame src(17, 9, 4), dst(17, 9, 4);
    // Three passes are the fewest that use unit 7 as well as unit 1. The caller bound neither, so
    // the state to come back to is 0 channels on both.
    ASSERT_TRUE(Run(ctx_, dst, src, {"Copy", "Copy", "Copy"}));
    EXPECT_EQ(ctx_.BoundChannels(1), 0u);
    EXPECT_EQ(ctx_.BoundChannels(7), 0u);
    EXPECT_FALSE(Run(ctx_, dst, src, {"ReadUnit1"}));
}

}  // namespace

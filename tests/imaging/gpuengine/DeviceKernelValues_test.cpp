// Device kernels run through the dispatcher: values the passes are known
// to give, and the folded gamma stages against the CPU engine's unfolded
// layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DeviceKernelsSupport.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "platform/picton/PnGPUVideoFrame.h"
#include "platform/picton/PnVideoFrame.h"

using namespace Tintora;
using namespace devk;

namespace {

// Passes are run by name over small images, and the results are compared with values that can be
// worked out by hand or with the CPU engine's output. SRig holds one device, one engine and one
// script; Set fills the script, and Run copies pixels into device frames, invokes the listed
// passes together and reads the result back. Values put in the script stay there for later runs of
// the same rig. CpuChain runs single passes in order, each frame feeding the next, so the gamma
// tests can compare one folded call with separate Linearize layers.
struct SRig {
    std::shared_ptr<KG::Device> device = std::make_shared<KG::Device>();
    CVxKGCompositingEngine engine;
    CVxScriptParser script;
    SRig() {
        VxInstallDeviceEngine();
        device->SetAPI(3);
        engine.m_pDevice = device;
        engine.m_pColorParams = std::make_shared<KG::ColorConvertParams>();
    }
    void Set(const std::string& name, f32 x, f32 y, f32 z, f32 w) {
        const f32 v[4] = {x, y, z, w};
        const char* c[4] = {".x", ".y", ".z", ".w"};
        for (u32 k = 0; k < 4; ++k) script.SetVariable((name + c[k]).c_str(), nullptr, v[k]);
    }
    SB::VideoFrameRef Frame(u32 w, u32 h, const std::vector<f32>& pixels) {
        SB::VideoFrameRef f;
        EXPECT_EQ(PN::CreateGPUVideoFrame(device, i32(w), i32(h), FormatOf(false), f), PN::kSuccess);
        u8* data = Data(f);
        const u32 rowBytes = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(f)->GetRowBytes();
        // Device rows lie rowBytes apart, so the tightly packed pixels are copied row by row, 16
        // bytes for each pixel.
        for (u32 y = 0; y < h; ++y) std::memcpy(data + size_t(y) * rowBytes, &pixels[size_t(y) * w * 4], size_t(w) * 16);
        return f;
    }
    static u8* Data(const SB::VideoFrameRef& f) {
        return reinterpret_cast<u8*>(SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(f)->GetDeviceAddress());
    }
    static std::vector<f32> Pixels(const SB::VideoFrameRef& f) {
        const auto b = f->GetBounds();
        const u32 w = u32(b.width), h = u32(b.height);
        const u32 rowBytes = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(f)->GetRowBytes();
        std::vector<f32> v(size_t(w) * h * 4);
        for (u32 y = 0; y < h; ++y) std::memcpy(&v[size_t(y) * w * 4], Data(f) + size_t(y) * rowBytes, size_t(w) * 16);
        return v;
    }
    // The passes over pixels; the result's pixels.
    std::vector<f32> Run(const std::vector<std::string>& names, u32 w, u32 h, const std::vector<f32>& pixels, u32 flags = 0,
                         const KG::TextureRef* extra = nullptr) {
        // The output starts as a copy of the input, so pixels the kernel does not write come back
        // unchanged.
        SB::VideoFrameRef in = Frame(w, h, pixels), out = Frame(w, h, pixels);
        std::vector<CVxString> passes;
        for (const auto& n : names) passes.emplace_back(n.c_str());
        EXPECT_TRUE(engine.bInvokeKernels(out, in, passes.data(), u32(passes.size()), &script, 1.0f, nullptr, 0, 0, flags, extra, nullptr));
        return Pixels(out);
    }
};

// v goes to the three colour channels and a to every fourth value, so that a test can tell alpha
// from colour.
std::vector<f32> Uniform(u32 w, u32 h, f32 v, f32 a = 1.0f) {
    std::vector<f32> p(size_t(w) * h * 4, v);
    for (size_t i = 3; i < p.size(); i += 4) p[i] = a;
    return p;
}

TEST(DeviceKernelValues, DitheringTurnsHalfGreyIntoAlternatingPrimaries) {
    SRig rig;
    rig.Set("numOfColors", 1, 1, 1, 1);
    rig.Set("invNumOfColors", 1, 1, 1, 1);
    const u32 w = 9, h = 4;
    const auto out = rig.Run({"fxDithering"}, w, h, Uniform(w, h, 0.5f, 0.25f));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const f32* p = &out[(size_t(y) * w + x) * 4];
            // Green sits where x + y is even and magenta where it is odd: (0, 0) gives 0, 1, 0 and
            // (1, 0) gives 1, 0, 1. Alpha must stay at its input of 0.25.
            const bool even = (x + y) % 2 == 0;
            EXPECT_EQ(p[0], even ? 0.0f : 1.0f) << x << "," << y;
            EXPECT_EQ(p[1], even ? 1.0f : 0.0f) << x << "," << y;
            EXPECT_EQ(p[2], even ? 0.0f : 1.0f) << x << "," << y;
            EXPECT_EQ(p[3], 0.25f);
        }
}

TEST(DeviceKernelValues, MedianFiltersRemoveALineAcrossTheirDirectionOnly) {
    SRig rig;
    const u32 w = 5, h = 5;
    // A one-pixel-high horizontal line of 1 on 0.
    auto line = Uniform(w, h, 0.0f);
    for (u32 x = 0; x < w; ++x)
        for (u32 k = 0; k < 3; ++k) line[(2 * w + x) * 4 + k] = 1.0f;
    const auto h3 = rig.Run({"fxMedianFilter(3x3)H"}, w, h, line);
    const auto v3 = rig.Run({"fxMedianFilter(3x3)V"}, w, h, line);
    // On the line the horizontal neighbours are 1, 1, 1 with median 1, and the vertical ones 0, 1,
    // 0 with median 0. The loop takes in x = 0 and x = 4, so the result must hold at the edges
    // too.
    for (u32 x = 0; x < w; ++x) {
        EXPECT_EQ(h3[(2 * w + x) * 4], 1.0f) << x;
        EXPECT_EQ(v3[(2 * w + x) * 4], 0.0f) << x;
    }
    // A row 0, 1, 0: the middle becomes 0.
    auto dot = Uniform(3, 1, 0.0f);
    dot[4] = dot[5] = dot[6] = 1.0f;
    EXPECT_EQ(rig.Run({"fxMedianFilter(3x3)H"}, 3, 1, dot)[4], 0.0f);
}

TEST(DeviceKernelValues, WheelsKeepsTheSignAndScalesThePartAboveOne) {
    SRig rig;
    std::vector<f32> lookup(1024 * 4);
    // The table climbs from 0.3 to 0.8 in the first channel, with 0.01 more for each later one. It
    // never reaches 0, so the ratio tested below cannot hold trivially.
    for (u32 i = 0; i < 1024; ++i)
        for (u32 k = 0; k < 4; ++k) lookup[4 * i + k] = 0.3f + 0.5f * f32(i) / 1023.0f + 0.01f * f32(k);
    SDeviceBlock table(rig.device, lookup);
    KG::TextureRef t;
    ASSERT_EQ(KG::BindTexture(rig.device, KG::DeviceAddress(table.data), 0, 1024, 1, FormatOf(false), t), KG::kSuccess);
    const auto one = rig.Run({"Wheels"}, 2, 1, Uniform(2, 1, 1.0f), 0, &t);
    const auto minusTwo = rig.Run({"Wheels"}, 2, 1, Uniform(2, 1, -2.0f), 0, &t);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_GT(one[k], 0.5f);
        // Input -2 must give the result for 1, doubled and negated: if 1 gives 0.8, -2 gives -1.6.
        // Plain clamping to the table's range would lose the factor 2.
        EXPECT_FLOAT_EQ(minusTwo[k], -2.0f * one[k]) << k;
    }
}

TEST(DeviceKernelValues, BadTextureAndSolidFillIgnoreTheirInput) {
    SRig rig;
    const u32 w = 40, h = 2;
    const auto pattern = rig.Run({"QUORAN.BadTexture"}, w, h, RandomPixels(w, h, 1));
    EXPECT_EQ(std::vector<f32>(pattern.begin(), pattern.begin() + 4), (std::vector<f32>{1, 0, 0, 1}));
    // Index 32 * 4 + 1 is the green channel of pixel 32 in the first row, expected to be 33 / 64 =
    // 0.515625.
    EXPECT_FLOAT_EQ(pattern[32 * 4 + 1], 33.0f / 64.0f);
    EXPECT_EQ(rig.Run({"QUORAN.BadTexture"}, w, h, RandomPixels(w, h, 2)), pattern);

    rig.Set("FillColor", 0.25f, 0.5f, 0.75f, 1.0f);
    const auto a = rig.Run({"SolidFill"}, w, h, RandomPixels(w, h, 3));
    EXPECT_EQ(rig.Run({"SolidFill"}, w, h, RandomPixels(w, h, 4)), a);
    EXPECT_EQ(a[0], 0.25f);
    EXPECT_EQ(a[1], 0.5f);
    EXPECT_EQ(a[2], 0.75f);
}

// The CPU engine's passes in order, each with its own interpreter.
std::vector<f32> CpuChain(u32 w, u32 h, const std::vector<f32>& pixels, const std::vector<std::pair<std::string, CVxScriptParser*>>& passes,
                          const u8* switches = nullptr, const CVxShaderLookupTable* = nullptr, const f32* lookup = nullptr) {
    CVxCPUShaderContext ctx;
    if (lookup) EXPECT_TRUE(ctx.BindTexture(2, 1024, 1, 1, kVxTexture2D, 4, lookup, 0));
    auto frame = CpuFrame(w, h, &pixels);
    for (const auto& p : passes) {
        auto dst = CpuFrame(w, h, nullptr);
        const CVxString n(p.first.c_str());
        // Linearize layers run without switches; the given set belongs to the pass they surround.
        EXPECT_TRUE(
            ctx.RunPasses(dst.get(), frame.get(), &n, 1, p.second, 1, 1.0f, nullptr, 0, 0, p.first == "Linearize" ? nullptr : switches, 0));
        frame = std::move(dst);
    }
    return CpuPixels(*frame);
}

CVxScriptParser Gamma(f32 g) {
    CVxScriptParser p;
    for (const char* c : {"Gamma.x", "Gamma.y", "Gamma.z", "Gamma.w"}) p.SetVariable(c, nullptr, g);
    return p;
}

TEST(DeviceKernelGamma, FoldedGammaStagesRunOnceAsTheUnfoldedLayers) {
    SRig rig;
    const u32 w = 37, h = 23;
    auto pixels = RandomPixels(w, h, 5);
    // Non-negative input keeps the comparison independent of how a gamma treats negative values.
    for (f32& v : pixels) v = std::fabs(v);
    rig.Set("center", 0.5f, 0.5f, 0.5f, 0.5f);
    rig.Set("side", 0.1f, 0.1f, 0.1f, 0.1f);
    rig.Set("corner", 0.025f, 0.025f, 0.025f, 0.025f);
    rig.Set("invSum", 1.0f, 1.0f, 1.0f, 1.0f);
    rig.Set("w1", 0.3f, 0.3f, 0.3f, 0.3f);
    rig.Set("w2", 0.2f, 0.2f, 0.2f, 0.2f);
    rig.Set("w3", 0.1f, 0.1f, 0.1f, 0.1f);
    rig.Set("w4", 0.05f, 0.05f, 0.05f, 0.05f);
    // The two gammas are not exact inverses, 2.2 * 0.45 = 0.99, and differ from each other, so a
    // lost or swapped stage changes the result.
    rig.Set("GammaPre", 2.2f, 2.2f, 2.2f, 2.2f);
    rig.Set("GammaPost", 0.45f, 0.45f, 0.45f, 0.45f);
    CVxScriptParser pre = Gamma(2.2f), post = Gamma(0.45f);
    // Both bits: GammaPre before, GammaPost after.
    const auto folded = rig.Run({"Convolve"}, w, h, pixels, 3);
    const auto unfolded = CpuChain(w, h, pixels, {{"Linearize", &pre}, {"Convolve", &rig.script}, {"Linearize", &post}});
    // FirstDifference gives the length when nothing differs, so this asks for equality of all
    // values.
    EXPECT_EQ(FirstDifference(folded, unfolded), folded.size());
    // Without the bits, none.
    EXPECT_EQ(FirstDifference(rig.Run({"Convolve"}, w, h, pixels, 0), CpuChain(w, h, pixels, {{"Convolve", &rig.script}})), folded.size());
    // The pair of one layer gets the same flags; each gamma applies once.
    const auto pair = rig.Run({"ConvolveH", "ConvolveV"}, w, h, pixels, 3);
    // If both passes applied GammaPre, 0.5 would become 0.5^4.84, about 0.035, instead of 0.5^2.2,
    // about 0.218.
    const auto pairCpu =
        CpuChain(w, h, pixels, {{"Linearize", &pre}, {"ConvolveH", &rig.script}, {"ConvolveV", &rig.script}, {"Linearize", &post}});
    EXPECT_EQ(FirstDifference(pair, pairCpu), pair.size());
}

TEST(DeviceKernelGamma, BasicCorrection3WithBothBitsLinearisesAroundItsStages) {
    SRig rig;
    const u32 w = 37, h = 23;
    auto pixels = RandomPixels(w, h, 6);
    for (f32& v : pixels) v = std::fabs(v);
    rig.Set("tempTint", 1.1f, 1.0f, 0.9f, 1.0f);
    rig.Set("Saturation", 1.2f, 1.2f, 1.2f, 1.2f);
    rig.Set("lumaCoeff", 0.2126f, 0.7152f, 0.0722f, 0.0f);
    rig.Set("ExposureMax", 1.0f, 1.0f, 1.0f, 1.0f);
    rig.Set("prePostScale", 1.0f, 1.0f, 1.0f, 1.0f);
    rig.Set("Slope", 1.1f, 1.1f, 1.1f, 1.1f);
    rig.Set("GammaPre", 2.2f, 2.2f, 2.2f, 2.2f);
    rig.Set("GammaPost", 0.45f, 0.45f, 0.45f, 0.45f);
    std::vector<f32> lookup(1024 * 4);
    // The ramp runs over floats, not texels: it restarts every 1024 values, which is 256 texels,
    // and neighbouring channels of a texel are 1 / 1023 apart. Device and CPU read the same
    // values, so the comparison does not need a realistic curve.
    for (u32 i = 0; i < lookup.size(); ++i) lookup[i] = f32(i % 1024) / 1023.0f;
    SDeviceBlock table(rig.device, lookup);
    KG::TextureRef t;
    ASSERT_EQ(KG::BindTexture(rig.device, KG::DeviceAddress(table.data), 0, 1024, 1, FormatOf(false), t), KG::kSuccess);
    // bTempTint, bSaturationPlus, bLinearize, bDelinearize.
    const u32 flags = (1u << 1) | (1u << 4) | (1u << 8) | (1u << 9);
    const auto folded = rig.Run({"KvColor.BasicCorrection3"}, w, h, pixels, flags, &t);
    CVxScriptParser pre = Gamma(2.2f), post = Gamma(0.45f);
    u8 switches[16] = {};
    // Flag bits 1 and 4 become switches 1 and 4. Bits 8 and 9 have no switch here, because the two
    // Linearize layers take their place.
    switches[1] = switches[4] = 1;
    switches[7] = 0;
    const auto unfolded = CpuChain(w, h, pixels, {{"Linearize", &pre}, {"KvColor.BasicCorrection3", &rig.script}, {"Linearize", &post}},
                                   switches, nullptr, lookup.data());
    EXPECT_EQ(FirstDifference(folded, unfolded), folded.size());
}

}  // namespace

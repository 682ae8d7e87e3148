// The complex frame buffer's debayer and LogC road through the installed
// shader machine: pass and quality choice, white balance in image order,
// attributes of the result, and failures that leave the buffer alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/cpuengine/VxCPUShaderMachine.h"
#include "imaging/framebuffer/VxCropResample.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/detail/VxPassRunner.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "imaging/storage/VxPropertyList.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

// Records every call, then runs it on the installed machine (or fails).
class RecordingRunner : public IVxPassRunner {
public:
    // What is kept of one RunPasses call: copies of the pass names, a lookup for script values,
    // and whether source and destination were the same buffer.
    struct Call {
        std::vector<std::string> names;
        std::function<double(const char*)> var;
        bool inPlace;
    };
    // The machine is installed before the current runner is fetched, so real_ is a working one
    // when this object takes its place. With run false, calls are recorded and reported as
    // successful without touching pixels; with fail true they are reported as failed.
    explicit RecordingRunner(bool run = true, bool fail = false) : run_(run), fail_(fail) {
        VxInstallCPUShaderMachine();
        real_ = VxGetPassRunner();
        VxSetPassRunner(this);
    }
    // Puts the former runner back, so the global pointer does not outlive this object.
    ~RecordingRunner() override { VxSetPassRunner(real_); }
    bool RunPasses(CVxComplexFrameBuffer* d, CVxComplexFrameBuffer* s, const CVxString* n, u32 count, CVxScriptParser* interp) override {
        Record(n, count, interp, d == s);
        // Evaluated left to right: fail_ gives false at once, a cleared run_ gives true at once,
        // and the real runner is reached just when neither applies.
        return !fail_ && (!run_ || real_->RunPasses(d, s, n, count, interp));
    }
    bool RunPasses(CVxFastFrameBuffer* d, CVxFastFrameBuffer* s, const CVxString* n, u32 count, CVxScriptParser* interp) override {
        // Fast buffers go into the same list, so the order of calls is kept across both overloads.
        Record(n, count, interp, d == s);
        return !fail_ && (!run_ || real_->RunPasses(d, s, n, count, interp));
    }
    void SetAlexaLogCUniforms(CVxScriptParser& interp, f64 ei, u32 k, bool alpha, bool pre) override {
        // Forwarded whatever the run and fail settings are, so the recorded uniforms are the real
        // machine's numbers.
        real_->SetAlexaLogCUniforms(interp, ei, k, alpha, pre);
    }
    std::vector<Call> calls;

private:
    void Record(const CVxString* n, u32 count, CVxScriptParser* interp, bool inPlace) {
        Call c;
        for (u32 i = 0; i < count; ++i) c.names.push_back(n[i].GetText());
        // Values now: the parser dies with the call.
        std::vector<std::pair<std::string, double>> vars;
        // A call without an interpreter records NaN for these names, and NaN is also the default
        // for a variable the script does not hold.
        for (const char* v : {"gain4.x", "gain4.y", "gain4.z", "gain4.w", "invPrescale.x", "cutPointParam.w", "wgMatrixR0.x"})
            vars.push_back({v, interp ? interp->GetVariableValue(v, NAN) : NAN});
        // The lambda owns a copy of the pairs and can be asked after the call is over. A name
        // outside the fixed list gives NaN too, so a new test may have to extend that list.
        c.var = [vars](const char* name) {
            for (auto& [k, v] : vars)
                if (k == name) return v;
            return double(NAN);
        };
        c.inPlace = inPlace;
        calls.push_back(c);
    }
    // Borrowed: it is restored by the destructor, not deleted.
    IVxPassRunner* real_;
    bool run_, fail_;
};

// Builds a one-channel float frame flagged as a mosaic. The image is given top line first, also
// for a bottom-up frame, and must hold at least w * h samples; without one no pixels are written
// here.
std::unique_ptr<CVxComplexFrameBuffer> Mosaic(u32 w, u32 h, u32 pattern, bool bottomUp = false, std::vector<f32> image = {}) {
    std::unique_ptr<CVxComplexFrameBuffer> fb(
        CVxComplexFrameBuffer::Create(w, h, F(F::kTypeIntensity, F::kPrecision32Float, F::kOrderRGB, 0, bottomUp ? 0 : 1, 0, 0)));
    fb->m_bMosaic = true;
    fb->m_uMosaicPattern = pattern;
    // Going through the row table places image line y correctly for either row order. The 4 is the
    // size of a float sample.
    if (!image.empty())
        for (u32 y = 0; y < h; ++y) std::memcpy(fb->GetWritableRowTable()[y], &image[size_t(y) * w], size_t(w) * 4);
    return fb;
}

std::string History(const CVxComplexFrameBuffer& fb) {
    CVxString s;
    fb.GetPipelinePath().ToString(s);
    return s.GetText();
}

// The history's last lines, from the given line on.
std::string Tail(const CVxComplexFrameBuffer& fb, const std::string& from) {
    const std::string h = History(fb);
    // Takes the last occurrence. If the text is absent the whole history comes back, so a failed
    // comparison shows what was recorded instead.
    const size_t at = h.rfind(from);
    return at == std::string::npos ? h : h.substr(at);
}

void SetDouble(CVxPropertyList& p, const char* name, double v) { p.SetValue(new CVxValue(CVxString(name), v)); }

// Sets the global debayer choice for one scope. The destructor writes 3 rather than the value
// found, so 3 is what later tests start from.
struct DeBayerAlgorithm {
    explicit DeBayerAlgorithm(u32 v) { Tintora::CVxGlobalSettings::Instance().GetSettings()->SetUInt(kVxDeBayerAlgorithmSetting, v); }
    ~DeBayerAlgorithm() { Tintora::CVxGlobalSettings::Instance().GetSettings()->SetUInt(kVxDeBayerAlgorithmSetting, 3); }
};

// Checks the choice of passes without running them, which keeps the 4096 x 2160 frame cheap. The
// result's attributes are set even though its pixels are not computed.
TEST(ComplexDebayer, QualityByTargetSizeAndTheResultsAttributes) {
    RecordingRunner rec(false);
    auto src = Mosaic(4096, 2160, CVxFrameBuffer::kMosaicRGGB);
    // A marker line in the source's history; Tail cuts there to show what the debayer added after
    // it.
    src->GetPipelinePath().AppendText("loaded");
    struct Row {
        double tw, th;
        u32 algorithm;
        std::vector<std::string> passes;
        const char* quality;
    };
    // The target's size relative to the source picks the quality: 100 of 4096 columns is LQ, 2000
    // of 4096 (just under half) is SQ, full size is HQ with two passes. Algorithm 0 swaps in
    // DeBayerNONE, but the history still names the quality.
    const Row rows[] = {{100, 100, 3, {"LQDeBayerRGGB"}, "LQ"},
                        {2000, 1200, 3, {"SQDeBayerRGGB"}, "SQ"},
                        {4096, 2160, 3, {"HQDeBayerCG", "HQDeBayerRB"}, "HQ"},
                        {2000, 1200, 0, {"DeBayerNONE"}, "SQ"}};
    for (const Row& r : rows) {
        DeBayerAlgorithm setting(r.algorithm);
        SVxResampleDefinition target;
        target.width = r.tw;
        target.height = r.th;
        rec.calls.clear();
        std::unique_ptr<CVxComplexFrameBuffer> out(src->DeBayer(&target, nullptr));
        ASSERT_TRUE(out) << r.quality;
        // Asserted rather than expected, because the next line indexes the first call.
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].names, r.passes);
        // Four floats make 16 bytes a pixel, and the line is rounded up to a multiple of 128: 4096
        // * 16 = 65536 is one already.
        EXPECT_EQ(out->GetFormat().minLineStride, (4096u * 16 + 127) & ~127u);
        EXPECT_EQ(out->GetFormat().type, F::kTypeRGBA);
        EXPECT_FALSE(out->m_bMosaic);
        EXPECT_EQ(out->m_uMosaicPattern, 0u);
        EXPECT_EQ(Tail(*out, "loaded"), std::string("loaded\nCPU deBayer (") + r.quality + ")\n");
    }
}

// The red gain of 2 would normally call for a RAWGain pass. For patterns outside 1 to 4 the single
// recorded call shows that it is left out.
TEST(ComplexDebayer, PatternsAboveFourAndPatternZeroCopyGrey) {
    RecordingRunner rec(false);
    for (u32 p : {0u, 5u, 255u}) {
        auto src = Mosaic(8, 4, p);
        CVxPropertyList wb;
        SetDouble(wb, "Internal.Format.BayerWB.Red", 2.0);
        std::unique_ptr<CVxComplexFrameBuffer> out(src->DeBayer(nullptr, &wb));
        ASSERT_TRUE(out);
        ASSERT_EQ(rec.calls.size(), 1u) << "no gain pass for pattern " << p;
        EXPECT_EQ(rec.calls.back().names, std::vector<std::string>{"DeBayerNONE"});
        rec.calls.clear();
    }
}

// Gains within a small tolerance of 1 cost no pass: with 1 + 1e-10 in the four channels the
// debayer is the sole call.
TEST(ComplexDebayer, GainsNearOneRunNoGainPassAndOthersRunIt) {
    RecordingRunner rec(false);
    auto src = Mosaic(8, 4, CVxFrameBuffer::kMosaicGBRG);
    CVxPropertyList wb;
    for (const char* k : {"Red", "Green1", "Green2", "Blue"})
        SetDouble(wb, (std::string("Internal.Format.BayerWB.") + k).c_str(), 1 + 1e-10);
    std::unique_ptr<CVxComplexFrameBuffer> out(src->DeBayer(nullptr, &wb));
    ASSERT_EQ(rec.calls.size(), 1u);
    // The clip set when asked for: GBRG gives (G1, B, R, G2) in image order.
    wb.SetValue(new CVxValue(CVxString("Internal.UseClipBayerWB"), true));
    // The clip set has no green entries, so both greens fall back to exactly 1. The comparison
    // below is tight enough to tell that from the 1 + 1e-10 still stored in the format set.
    SetDouble(wb, "Internal.Clip.BayerWB.Red", 1.01);
    SetDouble(wb, "Internal.Clip.BayerWB.Blue", 0.5);
    rec.calls.clear();
    out.reset(src->DeBayer(nullptr, &wb));
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].names, std::vector<std::string>{"RAWGain"});
    // Two passes must be recorded in this order, since the gains apply to the mosaic before its
    // colours are interpolated.
    const double want[4] = {1.0, 0.5, 1.01, 1.0};
    const char* comp[4] = {"gain4.x", "gain4.y", "gain4.z", "gain4.w"};
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(rec.calls[0].var(comp[k]), want[k]) << comp[k];
    EXPECT_EQ(rec.calls[1].names, (std::vector<std::string>{"HQDeBayerGC", "HQDeBayerBR"}));
}

// The white balance names the cell in image order, so a bottom-up mosaic
// gets the gains of its top-down twin (memory order would give green's
// gain to red sites at an even height).
TEST(ComplexDebayer, BottomUpMosaicIsBalancedInImageOrder) {
    VxInstallCPUShaderMachine();
    const u32 w = 10, h = 8;
    std::vector<f32> image(w * h);
    // Neighbours differ along lines and columns: a step of one sample adds 3 modulo 17, a step of
    // one line adds 13. Shifted or flipped sites therefore change the result.
    for (u32 i = 0; i < w * h; ++i) image[i] = 0.1f + 0.8f * float((i * 37) % 17) / 17.0f;
    CVxPropertyList wb;
    SetDouble(wb, "Internal.Format.BayerWB.Red", 2.0);
    SetDouble(wb, "Internal.Format.BayerWB.Blue", 0.5);
    // Indexed by the bool: 0 holds the top-down result, 1 the bottom-up one.
    std::vector<f32> rgb[2];
    for (bool bottomUp : {false, true}) {
        auto src = Mosaic(w, h, CVxFrameBuffer::kMosaicRGGB, bottomUp, image);
        std::unique_ptr<CVxComplexFrameBuffer> out(src->DeBayer(nullptr, &wb));
        ASSERT_TRUE(out);
        for (u32 y = 0; y < h; ++y) {
            // Lines are read in image order and cut to 4 * w floats, which leaves out row order
            // and padding, so the two lists can be compared exactly.
            const f32* row = reinterpret_cast<const f32*>(out->GetRowTable()[y]);
            rgb[bottomUp].insert(rgb[bottomUp].end(), row, row + 4 * w);
        }
    }
    EXPECT_EQ(rgb[0], rgb[1]);
    // Red doubled at the red site (0, 0): the debayer copies the site's own sample.
    EXPECT_FLOAT_EQ(rgb[0][0], 2 * image[0]);
}

TEST(ComplexDebayer, InPlaceAndFailuresLeaveTheBufferAlone) {
    // This runner refuses without running anything, so whatever changes on the buffer would come
    // from the debayer's own bookkeeping.
    RecordingRunner fails(true, true);
    auto src = Mosaic(6, 4, CVxFrameBuffer::kMosaicBGGR);
    EXPECT_EQ(src->DeBayer(nullptr, nullptr), nullptr);
    EXPECT_FALSE(src->DeBayerInPlace(nullptr, nullptr));
    EXPECT_TRUE(src->m_bMosaic);
    EXPECT_EQ(src->GetFormat().type, F::kTypeIntensity);
    src->m_bMosaic = false;
    EXPECT_TRUE(src->DeBayerInPlace(nullptr, nullptr)) << "no mosaic: nothing to do";
    EXPECT_EQ(src->GetFormat().type, F::kTypeIntensity);
    // One call from each of the two refused attempts. The third request, made with the mosaic flag
    // cleared, did not reach the runner.
    EXPECT_TRUE(fails.calls.size() == 2u);
}

TEST(ComplexDebayer, InPlaceSwapsTheResultIn) {
    VxInstallCPUShaderMachine();
    // A flat mosaic stays flat under averaging, so 0.25 is expected at an interior pixel whatever
    // the interpolation weights; alpha is filled with 1.
    auto src = Mosaic(6, 4, CVxFrameBuffer::kMosaicRGGB, false, std::vector<f32>(24, 0.25f));
    ASSERT_TRUE(src->DeBayerInPlace(nullptr, nullptr));
    EXPECT_FALSE(src->m_bMosaic);
    EXPECT_EQ(src->GetFormat().type, F::kTypeRGBA);
    f32 px[4];
    src->GetPixel(3, 2, px);
    EXPECT_FLOAT_EQ(px[0], 0.25f);
    EXPECT_FLOAT_EQ(px[3], 1.0f);
}

TEST(ComplexDebayer, WithoutTheMachineNothingRuns) {
    VxInstallCPUShaderMachine();
    IVxPassRunner* real = VxGetPassRunner();
    // The real runner has to be put back at the end. The checks in between are EXPECTs, which
    // carry on after a failure; an ASSERT would return early and leave the pointer null for later
    // tests.
    VxSetPassRunner(nullptr);
    auto src = Mosaic(6, 4, CVxFrameBuffer::kMosaicRGGB);
    EXPECT_EQ(src->DeBayer(nullptr, nullptr), nullptr);
    src->m_bLogCPending = true;
    EXPECT_FALSE(src->EncodeAlexaLogC(false, false));
    // The flag stays set after the refusal, so the buffer still counts as linear and can be
    // encoded later.
    EXPECT_TRUE(src->m_bLogCPending);
    VxSetPassRunner(real);
}

// A float RGBA frame with 0.18, mid grey, in its four components, alpha included. It comes without
// the pending flag, which the tests set themselves.
std::unique_ptr<CVxComplexFrameBuffer> Linear(u32 w, u32 h) {
    std::unique_ptr<CVxComplexFrameBuffer> fb(
        CVxComplexFrameBuffer::Create(w, h, F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
    for (u32 y = 0; y < h; ++y) {
        f32* row = reinterpret_cast<f32*>(fb->GetWritableRowTable()[y]);
        for (u32 i = 0; i < 4 * w; ++i) row[i] = 0.18f;
    }
    return fb;
}

TEST(ComplexDebayer, LogCEncoding) {
    {
        // This recorder runs the real passes. Its block ends before the failing recorder is made,
        // so that one picks up the machine's runner and not this object.
        RecordingRunner rec;
        auto fb = Linear(4, 2);
        // With nothing pending the call succeeds and does no work, so callers need not test the
        // flag first.
        EXPECT_TRUE(fb->EncodeAlexaLogC(true, false)) << "flag clear";
        EXPECT_TRUE(rec.calls.empty());
        fb->m_bLogCPending = true;
        ASSERT_TRUE(fb->EncodeAlexaLogC(true, false));
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].names, std::vector<std::string>{"AlexaLogC.RGB"});
        EXPECT_TRUE(rec.calls[0].inPlace);
        EXPECT_FLOAT_EQ(rec.calls[0].var("invPrescale.x"), 0.05) << "pre-gain";
        // The recorder gives NaN for a variable that was not set, so a number here proves the
        // matrix uniform reached the interpreter.
        EXPECT_FALSE(std::isnan(rec.calls[0].var("wgMatrixR0.x")));
        EXPECT_FALSE(fb->m_bLogCPending);
        EXPECT_EQ(Tail(*fb, "Alexa"), "Alexa LinearToLog\n");
        f32 px[4];
        fb->GetPixel(1, 1, px);
        EXPECT_GT(px[0], 0.3f) << "mid grey encodes well above its linear value";
        // The first encode cleared the flag; without setting it again the second call would return
        // early and record no pass.
        fb->m_bLogCPending = true;
        rec.calls.clear();
        ASSERT_TRUE(fb->EncodeAlexaLogC(false, true));
        EXPECT_EQ(rec.calls[0].names, std::vector<std::string>{"AlexaLogC.RGBA"});
        EXPECT_FALSE(std::isnan(rec.calls[0].var("cutPointParam.w")));
    }
    RecordingRunner fails(true, true);
    auto fb = Linear(4, 2);
    fb->m_bLogCPending = true;
    EXPECT_FALSE(fb->EncodeAlexaLogC(false, false));
    EXPECT_TRUE(fb->m_bLogCPending);
    // A failed encode adds no history line, which keeps the path in step with the pixels.
    EXPECT_EQ(History(*fb).find("Alexa"), std::string::npos);
}

// A pending LogC encode is carried out as part of DeBayer: the result is encoded and its flag
// cleared, and the history shows the order of the two steps.
TEST(ComplexDebayer, LinearMosaicIsEncodedAfterTheDebayer) {
    VxInstallCPUShaderMachine();
    auto src = Mosaic(6, 4, CVxFrameBuffer::kMosaicRGGB, false, std::vector<f32>(24, 0.18f));
    src->m_bLogCPending = true;
    std::unique_ptr<CVxComplexFrameBuffer> out(src->DeBayer(nullptr, nullptr));
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->m_bLogCPending);
    EXPECT_EQ(Tail(*out, "CPU deBayer"), "CPU deBayer (HQ)\nAlexa LinearToLog\n");
    EXPECT_TRUE(src->m_bLogCPending) << "the source is not changed";
}

}  // namespace

namespace {

// Tiny mosaics and rows whose stride is no multiple of 32 bytes, at every
// quality of both buffers (the guard of the sanitizer builds is the check).
TEST(Debayers, TinyAndOddlyStridedMosaics) {
    VxInstallCPUShaderMachine();
    SVxResampleDefinition lq, sq;
    // Tiny targets against frames of 1 x 1 to 37 x 5 give very different size ratios, from 1 / 37
    // up to 1, and so reach different qualities.
    lq.width = lq.height = 1;
    sq.width = sq.height = 0.6;
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{2u, 1u}, std::pair{3u, 3u}, std::pair{37u, 5u}}) {
        for (u32 precision : {F::kPrecision16Int, F::kPrecision32Float}) {
            const u32 bytes = precision == F::kPrecision32Float ? 4 : 2;
            // Two samples of padding on each line: 37 samples of 2 bytes give a stride of 78,
            // which is 14 past a multiple of 32. The assertion below confirms this for each size.
            F format(F::kTypeIntensity, precision, F::kOrderRGB, 0, 1, 0, w * bytes + 2 * bytes);
            std::unique_ptr<CVxComplexFrameBuffer> fb(CVxComplexFrameBuffer::Create(w, h, format));
            ASSERT_TRUE(fb);
            ASSERT_NE(fb->GetLineStride() % 32, 0u);
            fb->m_bMosaic = true;
            fb->m_uMosaicPattern = CVxFrameBuffer::kMosaicGRBG;
            // The null request stands for full quality. Pixel values are not compared here; the
            // result's existence and width are.
            const SVxResampleDefinition* requests[3] = {nullptr, &lq, &sq};
            for (const SVxResampleDefinition* r : requests) {
                std::unique_ptr<CVxComplexFrameBuffer> out(fb->DeBayer(r, nullptr));
                ASSERT_TRUE(out) << w << " x " << h;
                EXPECT_EQ(out->GetWidth(), w);
            }
        }
        for (u32 type : {u32(kVxSampleU16), u32(kVxSampleF32)})
            for (u32 mode : {0u, 1u}) {
                CVxFastFrameBuffer fast(w, h, true, type, 15, 33, false, false);
                ASSERT_TRUE(fast.AllocatePlanes());
                // The plane is cleared so that the debayer reads defined samples. The stride is
                // widened first, so the byte count is computed in 64 bits.
                std::memset(fast.PlaneData(0), 0, u64(fast.m_uStride) * h);
                fast.SetBayerPattern(CVxFrameBuffer::kMosaicBGGR);
                SVxDebayerRequest req;
                req.mode = mode;
                // Of the four sizes, 1 x 1 and 2 x 1 must be refused, and 3 x 3 and 37 x 5
                // accepted, in both modes.
                const bool ok = fast.Debayer(&req, nullptr, 0, 1, 0);
                // Halving needs two pixels a side (and the quick method whole quads).
                EXPECT_EQ(ok, w >= 2 && h >= 2) << w << " x " << h << " mode " << mode;
            }
    }
}

}  // namespace

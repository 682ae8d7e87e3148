// The fast frame buffer's debayer: quality by target size, the quick
// method's quads, white balance, mirrored mosaics, and refusals that leave
// the buffer as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/cpuengine/VxCPUShaderMachine.h"
#include "imaging/framebuffer/VxFrameBuffer.h"
#include "imaging/framebuffer/detail/VxPassRunner.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "imaging/storage/VxPropertyList.h"

namespace {

// Stands in for the installed pass runner during its lifetime and notes the passes that the fast
// buffer asks for. With run false those passes are reported as done without touching a pixel, so a
// test can check the choice of passes alone.
class Recorder : public IVxPassRunner {
public:
    // The order matters: the CPU machine is installed first so that there is a real runner to
    // fetch, and only then does this object take its place.
    explicit Recorder(bool run) : run_(run) {
        VxInstallCPUShaderMachine();
        real_ = VxGetPassRunner();
        VxSetPassRunner(this);
    }
    // The runner is shared by the whole process; without putting the real one back, later tests
    // would call a destroyed object.
    ~Recorder() override { VxSetPassRunner(real_); }
    bool RunPasses(Tintora::CVxComplexFrameBuffer* d, Tintora::CVxComplexFrameBuffer* s, const CVxString* n, u32 c,
                   CVxScriptParser* i) override {
        return real_->RunPasses(d, s, n, c, i);
    }
    bool RunPasses(CVxFastFrameBuffer* d, CVxFastFrameBuffer* s, const CVxString* n, u32 c, CVxScriptParser* i) override {
        std::string line;
        // One entry per call, its pass names joined by spaces. Passes chained in one call
        // therefore read "A B", while separate calls give separate entries.
        for (u32 k = 0; k < c; ++k) line += (k ? " " : "") + std::string(n[k].GetText());
        // When a parser comes along, its four gains are added to the entry, with -1 for one that
        // is not set. std::to_string prints six decimals, hence "1.500000" in the expected text.
        if (i)
            for (const char* v : {"gain4.x", "gain4.y", "gain4.z", "gain4.w"}) line += " " + std::to_string(i->GetVariableValue(v, -1));
        calls.push_back(line);
        return !run_ || real_->RunPasses(d, s, n, c, i);
    }
    void SetAlexaLogCUniforms(CVxScriptParser& i, f64 e, u32 k, bool a, bool p) override { real_->SetAlexaLogCUniforms(i, e, k, a, p); }
    std::vector<std::string> calls;

private:
    IVxPassRunner* real_;
    bool run_;
};

// A one-channel mosaic; values by image position when given.
std::unique_ptr<CVxFastFrameBuffer> Mosaic(u32 w, u32 h, u32 pattern, u32 type = kVxSampleU8, bool bottomUp = false, bool mirrored = false,
                                           float (*value)(u32, u32) = nullptr) {
    auto fb = std::make_unique<CVxFastFrameBuffer>(w, h, true, type, 15, 33, bottomUp, mirrored);
    EXPECT_TRUE(fb->AllocatePlanes());
    EXPECT_TRUE(fb->SetBayerPattern(pattern));
    if (value)
        for (u32 y = 0; y < h; ++y) {
            // value() is asked by image position and the result is stored where the flags put that
            // position. In an 8 x 4 mosaic with both flags, image pixel (0, 0) lands in stored row
            // 3, column 7.
            const u32 stored = bottomUp ? h - 1 - y : y;
            // Widened to 64 bits before the multiplication, so the offset of a late row cannot
            // wrap.
            u8* row = fb->PlaneData(0) + u64(fb->m_uStride) * stored;
            for (u32 x = 0; x < w; ++x) {
                const u32 sx = mirrored ? w - 1 - x : x;
                // Expected in 0 to 1. The integer types scale and round to nearest: in 8 bits 0.35
                // gives 89.25 and is stored as 89, 0.85 gives 216.75 and is stored as 217.
                const float v = value(x, y);
                if (type == kVxSampleU8)
                    row[sx] = u8(v * 255 + 0.5f);
                else if (type == kVxSampleF32)
                    std::memcpy(row + 4 * sx, &v, 4);
                else {
                    const u16 s = u16(v * 65535 + 0.5f);
                    std::memcpy(row + 2 * sx, &s, 2);
                }
            }
        }
    return fb;
}

// Sets the process-wide debayer algorithm for one scope. The destructor writes 3, not the value
// found at construction.
struct Algorithm {
    explicit Algorithm(u32 v) { Tintora::CVxGlobalSettings::Instance().GetSettings()->SetUInt(kVxDeBayerAlgorithmSetting, v); }
    ~Algorithm() { Tintora::CVxGlobalSettings::Instance().GetSettings()->SetUInt(kVxDeBayerAlgorithmSetting, 3); }
};

TEST(FastDebayer, QualityByTargetSize) {
    Recorder rec(false);
    const auto src = Mosaic(4096, 2160, CVxFrameBuffer::kMosaicRGGB);
    struct Row {
        u32 tw, th;
        std::vector<std::string> calls;
    };
    // The rows sit on both sides of each switch. The low quality needs both sides below 0.4 of the
    // source (1638.4 and 864), so height 864 alone already leaves it. The next switches fall at
    // about 2/3 (2730 to 2731) and 0.909 (3723 to 3724) of the width; a height of 100 does not
    // hold them back, so the larger ratio decides.
    const Row rows[] = {{1638, 863, {"LQDeBayerRGGB"}},
                        {1639, 863, {"SQDeBayerRGGB"}},
                        {1638, 864, {"SQDeBayerRGGB"}},
                        {2730, 100, {"SQDeBayerRGGB"}},
                        {2731, 100, {"HQDeBayerCG HQDeBayerRB"}},
                        {3723, 100, {"HQDeBayerCG HQDeBayerRB"}},
                        {3724, 100, {"HQDeBayerCG HQDeBayerRB", "ArtifactRemoverPass1 ArtifactRemoverPass2"}}};
    for (const Row& r : rows) {
        // Debayer changes the buffer it is called on, so each row starts from a fresh copy of the
        // mosaic.
        std::unique_ptr<CVxFastFrameBuffer> b(src->Clone(2));
        SVxDebayerRequest req;
        req.resample.width = r.tw;
        req.resample.height = r.th;
        rec.calls.clear();
        ASSERT_TRUE(b->Debayer(&req, nullptr, 0, 0, 0));
        EXPECT_EQ(rec.calls, r.calls) << r.tw << " x " << r.th;
    }
}

TEST(FastDebayer, GreyAlgorithmStillRemovesArtifactsAndOneGainRunsTheGainPass) {
    Recorder rec(false);
    Algorithm zero(0);
    auto b = Mosaic(16, 8, CVxFrameBuffer::kMosaicGBRG);
    CVxPropertyList wb;
    // Only blue is given and the other gains stay 1. The gains follow the sites of the quad, not
    // red, green, blue: in GBRG blue is the second site, so 1.5 appears in gain4.y.
    wb.SetValue(new CVxValue(CVxString("Internal.Format.BayerWB.Blue"), 1.5));
    ASSERT_TRUE(b->Debayer(nullptr, &wb, 0, 0, 0));
    const std::vector<std::string> want = {"RAWGain 1.000000 1.500000 1.000000 1.000000", "DeBayerNONE",
                                           "ArtifactRemoverPass1 ArtifactRemoverPass2"};
    EXPECT_EQ(rec.calls, want);
}

// Depends only on whether x and y are odd, so all quads are alike and any output pixel can be
// compared.
float SiteValue(u32 x, u32 y) { return (x & 1) * 0.25f + (y & 1) * 0.5f + 0.1f; }

TEST(FastDebayer, QuickMethodTakesEachQuadsSitesPerPattern) {
    VxInstallCPUShaderMachine();
    // Site values 0.1 (top-left), 0.35 (top-right), 0.6 (bottom-left), 0.85.
    const u8 tl = 26, tr = 89, bl = 153, br = 217;
    struct Row {
        u32 pattern;
        u8 r, g, b;
    };
    // Red and blue are single sites on one diagonal, green is the rounded mean of the other.
    // Pattern 3 has red top-left: red 26, green (89 + 153 + 1) / 2 = 121, blue 217.
    const Row rows[] = {
        {1, bl, (tl + br + 1) / 2, tr}, {2, br, (tr + bl + 1) / 2, tl}, {3, tl, (tr + bl + 1) / 2, br}, {4, tr, (tl + br + 1) / 2, bl}};
    for (const Row& r : rows)
        for (bool bottomUp : {false, true})
            for (bool mirrored : {false, true}) {
                // The same colours are expected for all four storage orders, because the pattern
                // describes the image and not the order of the stored rows and columns.
                auto b = Mosaic(8, 4, r.pattern, kVxSampleU8, bottomUp, mirrored, SiteValue);
                SVxDebayerRequest quick;
                quick.mode = 0;
                ASSERT_TRUE(b->Debayer(&quick, nullptr, 1, 1, 0));
                // Each 2 x 2 quad becomes one pixel, so width 8 gives 4.
                ASSERT_EQ(b->m_uWidth, 4u);
                EXPECT_TRUE(b->m_bPlanar);
                for (u32 k = 0; k < 3; ++k) {
                    const u8 want = k == 0 ? r.r : k == 1 ? r.g : r.b;
                    EXPECT_NEAR(b->PlaneData(k)[1], want, 1)
                        << "pattern " << r.pattern << " plane " << k << (bottomUp ? " bottom-up" : "") << (mirrored ? " mirrored" : "");
                }
            }
}

TEST(FastDebayer, QuickMethodSizesAndTypes) {
    VxInstallCPUShaderMachine();
    SVxDebayerRequest quick;
    quick.mode = 0;
    auto f = Mosaic(8, 4, CVxFrameBuffer::kMosaicRGGB, kVxSampleF32, false, false, SiteValue);
    ASSERT_TRUE(f->Debayer(&quick, nullptr, 0, 0, 0));
    EXPECT_EQ(f->m_uSampleType, u32(kVxSampleU8)) << "float mosaics become 8-bit RGB";
    EXPECT_EQ(f->m_uWidth, 8u);
    EXPECT_FALSE(f->m_bPlanar);
    // Neither width divides into whole quads. The refusal has to come before anything is changed,
    // which the layout and sample type checks show.
    for (u32 w : {7u, 1u}) {
        auto odd = Mosaic(w, 4, CVxFrameBuffer::kMosaicRGGB, kVxSampleU16, false, false, SiteValue);
        EXPECT_FALSE(odd->Debayer(&quick, nullptr, 0, 0, 0)) << "width " << w;
        EXPECT_EQ(odd->m_uLayout, 15u) << "the mosaic stays";
        EXPECT_EQ(odd->m_uSampleType, u32(kVxSampleU16));
    }
    // A buffer without a mosaic layout: setting a pattern fails, and so does the debayer, even
    // with no request given.
    auto fb = std::make_unique<CVxFastFrameBuffer>(8, 4, false, kVxSampleU8, 1, 1, false, false);
    ASSERT_TRUE(fb->AllocatePlanes());
    EXPECT_FALSE(fb->SetBayerPattern(3));
    EXPECT_FALSE(fb->Debayer(nullptr, nullptr, 0, 0, 0)) << "no mosaic layout";
}

// The runner shows the passes the un-mirrored image, so a mirrored mosaic
// (its own pattern RGGB) debayers to the mirror of the plain one.
TEST(FastDebayer, MirroredMosaicGivesTheMirroredImage) {
    VxInstallCPUShaderMachine();
    // Eleven levels from 0.05 to about 0.87 in an uneven order, so the picture is not its own
    // mirror image and a missed flip would show.
    auto value = [](u32 x, u32 y) { return 0.05f + 0.9f * float((x * 7 + y * 13) % 11) / 11.0f; };
    auto plain = Mosaic(12, 6, CVxFrameBuffer::kMosaicRGGB, kVxSampleU16, false, false, value);
    auto mirrored = Mosaic(12, 6, CVxFrameBuffer::kMosaicRGGB, kVxSampleU16, false, true, value);
    CVxPropertyList wb;
    wb.SetValue(new CVxValue(CVxString("Internal.Format.BayerWB.Red"), 1.5));
    ASSERT_TRUE(plain->Debayer(nullptr, &wb, 0, 0, 1));
    ASSERT_TRUE(mirrored->Debayer(nullptr, &wb, 0, 0, 1));
    ASSERT_EQ(plain->m_uSampleType, u32(kVxSampleF32));
    ASSERT_FALSE(mirrored->m_bMirrored) << "the result holds the image unmirrored";
    // Compared bit for bit, 12 pixels of four 4-byte floats per row. Each buffer uses its own
    // stride, so padding after the pixels is not compared.
    for (u32 y = 0; y < 6; ++y)
        EXPECT_EQ(
            std::memcmp(plain->PlaneData(0) + u64(plain->m_uStride) * y, mirrored->PlaneData(0) + u64(mirrored->m_uStride) * y, 12 * 16), 0)
            << "row " << y;
}

}  // namespace

/*
 * Checks the automatic tone adjustment, CGrading::AutoTone, from its single measures up to whole
 * documents. MakeFrame writes synthetic pictures into frames; AutoTone resizes such a frame in
 * place, renders an input LUT into it if there is one, and searches for five tone parameters whose
 * curve comes close to the measured distribution. The measures are compared with sums worked by
 * hand and with a double-precision curve written out here. The document tests compare the
 * parameters of twin frames and check that a failed run leaves the definition as it was.
 * CLUTEngineServices acts as the renderer through a global registration, so an input LUT can be
 * rendered only while such an object is alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "RecordingRenderServices.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/grading/document/VxAutoTone.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/document/detail/VxToneAnalysis.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"

using namespace Tintora;
using namespace Tintora::doctest;

namespace {

// Entry i of a curve stands for the input i / 255. Sums worked by hand below, such as the 252
// terms in CurveDistanceAndSlope, count on 256 entries.
constexpr u32 kN = kToneCurveEntries;
using Picture = std::function<f32(u32 x, u32 y, u32 channel)>;
using FramePtr = std::unique_ptr<CVxFastFrameBuffer>;

// An interleaved frame of the picture (values 0 to 1 per logical channel),
// stored in the given order and direction; mirrored frames store column x
// of the picture at w - 1 - x.
FramePtr MakeFrame(u32 w, u32 h, const Picture& picture, u32 type = kVxSampleU8, u32 order = 1, bool bottomUp = false,
                   bool mirrored = false) {
    FramePtr f(new CVxFastFrameBuffer(w, h, false, type, 1, order, bottomUp, mirrored));
    // The constructor only describes the frame; the pixel memory comes from this call. A failure
    // is handed back as a null pointer.
    if (!f->AllocatePlanes()) return nullptr;
    for (u32 y = 0; y < h; ++y) {
        // Row 0 of the picture is the last row in memory for a bottom-up frame. The offset is
        // computed in 64 bits so that row times stride can't wrap.
        u8* row = f->PlaneData(0) + u64(bottomUp ? h - 1 - y : y) * f->m_uStride;
        for (u32 x = 0; x < w; ++x) {
            const u32 sx = mirrored ? w - 1 - x : x;
            for (u32 pos = 0; pos < 4; ++pos) {
                // The table gives the logical channel stored at this position of the pixel;
                // channel 3 is alpha and is written as opaque.
                const u8 c = ChannelOrderTable[order][pos];
                const f32 v = c < 3 ? picture(x, y, c) : 1.0f;
                // Float samples are stored unclamped, so NaN, infinities and huge values reach the
                // frame as they are. Bytes are clamped to 0 to 1 and rounded.
                if (type == kVxSampleF32)
                    std::memcpy(row + 16 * sx + 4 * pos, &v, 4);
                else
                    row[4 * sx + pos] = u8(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
            }
        }
    }
    return f;
}

// A textured scene: a soft gradient with blocks of detail, at the given
// brightness scale (values kept as even codes, so halving them is exact).
Picture Scene(f32 scale, f32 lift = 0.0f) {
    // The two numbers are captured by value because the returned picture outlives this call.
    return [scale, lift](u32 x, u32 y, u32 c) {
        // The gradient runs from 0.15 to about 0.84 and the blocks add at most 0.12, so the sum
        // stays below 0.96 before scaling.
        const f32 base = 0.15f + 0.7f * f32((x / 3 + y / 5) % 64) / 64.0f;
        const f32 detail = ((x / 8 + y / 8) % 3 == 0) ? 0.12f * f32((x * 7 + y * 13 + c * 5) % 5) / 4.0f : 0.0f;
        const f32 v = lift + scale * std::fmin(base + detail, 1.0f);
        // A step of 1 / 127.5 is two byte codes: 0.3 rounds to 38 / 127.5, which is stored as 76
        // and halves to exactly 38.
        return std::round(v * 127.5f) / 127.5f;
    };
}

Picture Uniform(f32 v) {
    return [v](u32, u32, u32) { return v; };
}

struct STone {
    f64 p[5];
};

// The order is the one ToneCurveFromParameters takes: exposure (4) first and whites (9) at index
// 3. Contrast (6) is left out because the curve has no input for it.
STone ToneOf(CGrading& g) {
    return {{g.GetDoubleParameter(4), g.GetDoubleParameter(7), g.GetDoubleParameter(8), g.GetDoubleParameter(9), g.GetDoubleParameter(10)}};
}

// The comparison is exact: frames that hold the same picture must lead to the same search, step
// for step.
void ExpectSameTone(CGrading& a, CGrading& b) {
    const STone x = ToneOf(a), y = ToneOf(b);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(x.p[i], y.p[i]) << "parameter " << i;
}

// ---- the double-precision reference of the tone curve ----

f64 RefSSG(f64 x, f64 g, f64 k, bool forced) {
    // A line of slope g runs up to the knee at x = k / g, followed by a power curve that starts
    // with the same slope and reaches 1 at x = 1. With k = 0 and g = 2, x = 0.5 gives 1 - 0.5 *
    // 0.5 = 0.75 instead of 1. A g of 1 or less is plain scaling unless the curve is forced; then
    // the knee lies at x = k.
    f64 knee = k;
    if (!(g > 1.0)) {
        if (!forced) return x * g;
        knee = k * g;
    }
    const f64 kx = knee / g;
    if (!(x > kx)) return x * g;
    const f64 u = (x - kx) / (1.0 - kx);
    return (1.0 - std::pow(1.0 - u, g * (1.0 - kx) / (1.0 - knee))) * (1.0 - knee) + knee;
}
// The clamp keeps negative values away from pow, which would return NaN for them with a fractional
// exponent.
f64 RefToLinear(f64 x) { return std::pow(std::fmin(std::fmax(x, 0.0), 1.0), 2.4); }
f64 RefToGamma(f64 x) { return std::pow(std::fmin(std::fmax(x, 0.0), 1.0), 1.0 / 2.4); }

f64 RefCurve(const f64 p[5], f64 x, bool old) {
    // An exposure of 5 gives t = 1, so the old curve uses a gain of 2^1.55 = 2.93 and a gamma of
    // 2^-1.5 = 0.354. The sign of t selects the formula, which keeps the base of each fractional
    // power positive or zero.
    const f64 t = p[0] / 5.0;
    const f64 a = t < 0 ? 1.4 * std::pow(-t, 0.5) : -1.5 * std::pow(t, 1.2);
    const f64 b = t < 0 ? -4.05 * t * t : 1.55 * std::pow(t, 0.5);
    const f64 gain = std::pow(2.0, b), gamma = std::pow(2.0, a);
    // From version 3 on, exposure is a power of two in linear light: 1 doubles the value before
    // the shoulder bends it below 1, and -1 simply halves it.
    if (!old)
        x = RefToGamma(RefSSG(RefToLinear(x), std::pow(2.0, p[0]), 0, false));
    else if (std::fabs(gain - 1) > 1e-9 || std::fabs(gamma - 1) > 1e-9)
        x = RefToGamma(RefSSG(std::pow(RefToLinear(x), gamma), gain, 0, false));
    const f64 h = std::pow(2.0, 0.01 * p[1]);
    // The last factor works out to 1 - x^8, so the change is weighted by x * (1 - x^8). That is 0
    // at both ends, which keeps black and white in place.
    if (std::fabs(h - 1) > 1e-9) x = x + (RefSSG(x, h, 0, true) - x) * x * RefSSG(1 - x, 8.0, 0, false);
    const f64 s = std::pow(2.0, -0.01 * p[2]);
    if (std::fabs(s - 1) > 1e-9) {
        // The same shape is applied to the inverted value. The exponent of s is negated, so a
        // positive parameter shrinks y and thereby raises x: at 100, s is 0.5 and y = 0.5 is
        // pulled towards 0.29.
        const f64 y = 1 - x;
        x = 1 - ((RefSSG(y, s, 0, true) - y) * y * RefSSG(1 - y, 8.0, 0, false) + y);
    }
    const f64 kw = old ? std::pow(1.3 + 0.001 * p[3], 0.01 * p[3]) : std::pow(2.0, 0.01 * p[3]);
    // At 100 the old factor is 1.4 with a knee at 0.9, mixed in by x. The new one is a gain of 2
    // in linear light, clipped at 1 by RefToGamma.
    if (std::fabs(kw - 1) > 1e-9) x = old ? x + (RefSSG(x, kw, 0.9, true) - x) * x : RefToGamma(RefToLinear(x) * kw);
    const f64 kb = old ? std::pow(1.3 - 0.001 * p[4], -0.01 * p[4]) : std::pow(1.02, -0.01 * p[4]);
    if (std::fabs(kb - 1) > 1e-9) {
        const f64 y = 1 - x;
        // The new form scales the distance from white, so 1 stays fixed and black moves. With p[4]
        // = 100, kb is 0.98039 and a linear 0 becomes 0.0196.
        x = old ? 1 - ((RefSSG(y, kb, 0.9, true) - y) * y + y) : RefToGamma((RefToLinear(x) - 1) * kb + 1);
    }
    return x;
}

// Render services whose CPU engine runs the "LUT" layers of the program's
// grading over "frame" (the table registered under the layer's name, else
// read from that file), writing through the frame's own rows. A table
// that cannot be found fails the render.
class CLUTEngineServices final : public IVxRenderServices {
public:
    // Construction registers the object globally and destruction clears the registration, so its
    // scope is the time during which rendering is possible. Copying is deleted because a copy's
    // destructor would clear it too early.
    CLUTEngineServices() { SetRenderServices(this); }
    ~CLUTEngineServices() override { SetRenderServices(nullptr); }
    CLUTEngineServices(const CLUTEngineServices&) = delete;
    CLUTEngineServices& operator=(const CLUTEngineServices&) = delete;

    CVxCPUCompositingEngine* CreateCPUEngine(const SVxColorManagementSettings& settings) override {
        ++enginesMade;
        defaultSettings = std::memcmp(&settings, &kDefault, sizeof settings) == 0;
        // The engine pointer is just a handle that isn't null. Nothing in this class reads through
        // it, and DeleteEngine merely counts.
        return reinterpret_cast<CVxCPUCompositingEngine*>(this);
    }
    CVxKGCompositingEngine* CreateDeviceEngine(const SVxColorManagementSettings&) override { return nullptr; }
    void DeleteEngine(CVxCPUCompositingEngine*) override { ++enginesDeleted; }
    void DeleteEngine(CVxKGCompositingEngine*) override {}
    void GetColorManagementSettings(CVxCPUCompositingEngine*, SVxColorManagementSettings&) override {}
    IVxRenderProvider* CreateProvider() override { return new testrender::CRecordingProvider; }
    bool bRender(CVxCPUCompositingEngine*, CVxString& program, IVxRenderProvider* provider, const u32* renderSize, const u32*, const i32*,
                 CVxFrameBuffer* output, void*, void*, bool, u8, bool, f64, u32) override {
        ++renders;
        lastProgram = program.GetText();
        auto* p = static_cast<testrender::CRecordingProvider*>(provider);
        // Exactly one grading must be registered, which also makes the begin() below valid.
        if (failRenders || p->gradings.size() != 1) return false;
        const auto& [name, grading] = *p->gradings.begin();
        auto* frame = static_cast<CVxComplexFrameBuffer*>(p->frames["frame"]);
        // The program must name the frame and then the grading, and the render must be in place,
        // with the source frame as the output. The null test comes before GetWidth is called.
        if (lastProgram != "frame|" + name || frame != output || !frame || renderSize[0] != frame->GetWidth()) return false;
        for (u32 i = 0; i < grading->GetLayerCount(); ++i) {
            const CVxShaderParamStorage& l = *grading->GetLayer(i);
            const CVxValue* v = l.FindValue("LUT");
            if (!(l.GetEffectName() == "LUT") || !v) continue;
            CVx3DLUT file;
            // A registered table wins over a file. The loaded table lives in this pass of the
            // loop, so the pointer stays valid for as long as the layer needs it.
            const CVx3DLUT* table = p->luts.count(v->GetString().GetText()) ? p->luts[v->GetString().GetText()] : nullptr;
            if (!table && file.LoadFromFile(v->GetString(), false, 0, true)) table = &file;
            if (!table) return false;
            u8* data = frame->GetWritableData();
            const bool rgb = frame->GetChannelOrder() == SVxFrameBufferFormat::kOrderRGB;
            for (u32 y = 0; y < frame->GetHeight(); ++y)
                for (u32 x = 0; x < frame->GetWidth(); ++x) {
                    // Pixels are four bytes with green at byte 1 in both orders; red and blue swap
                    // between bytes 0 and 2. The write back doesn't clamp, so a table used here
                    // has to yield values from 0 to 1.
                    u8* px = data + u64(y) * frame->GetLineStride() + 4 * x;
                    u8* r = rgb ? px : px + 2;
                    u8* b = rgb ? px + 2 : px;
                    f32 q[3] = {*r / 255.0f, px[1] / 255.0f, *b / 255.0f};
                    table->Lookup(q);
                    *r = u8(std::lround(q[0] * 255.0f));
                    px[1] = u8(std::lround(q[1] * 255.0f));
                    *b = u8(std::lround(q[2] * 255.0f));
                }
        }
        return true;
    }
    bool bRender(CVxKGCompositingEngine*, CVxString&, IVxRenderProvider*, void*, u32, f64, u32) override { return false; }
    f32* RenderGradingOnCPU(CVxCPUCompositingEngine*, CVxGradingParamStorage*, bool, u32, f32*, u32, const CVxString&, void*) override {
        return nullptr;
    }
    void FreeTable(f32* table) override { delete[] table; }
    void SetTemplateFolder(const CVxString&) override {}

    static inline const SVxColorManagementSettings kDefault{};
    u32 enginesMade = 0, enginesDeleted = 0, renders = 0;
    bool defaultSettings = false, failRenders = false;
    std::string lastProgram;
};

// ---- sizes ----

TEST(AutoTone, AnalysisSizes) {
    // The longer side is brought into 256 to 512 and both sides end as multiples of 8, at least 8.
    // For 7 x 9 the height becomes 256 and the width 256 * 7 / 9 = 199.1, which ends as 200. An
    // empty side gives 0 x 0.
    struct SCase {
        u32 w, h, aw, ah;
    } const cases[] = {
        {4000, 2000, 512, 256}, {100, 50, 256, 128}, {300, 300, 304, 304}, {512, 256, 512, 256}, {1, 10000, 8, 512},
        {10000, 1, 512, 8},     {1, 1, 256, 256},    {7, 9, 200, 256},     {0, 5, 0, 0},         {255, 3, 256, 8},
    };
    for (const SCase& c : cases) {
        // Starting at 1 shows that the 0 x 5 case really writes its zeros.
        u32 w = 1, h = 1;
        AutoToneAnalysisSize(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.aw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.ah) << c.w << "x" << c.h;
    }
    // The frame itself is reduced to that size.
    for (const SCase& c : {cases[0], cases[1], cases[2]}) {
        DocPtr g(CGrading::Create(3));
        FramePtr f = MakeFrame(c.w, c.h, Scene(0.4f));
        ASSERT_TRUE(g->AutoTone(*f));
        EXPECT_EQ(f->m_uWidth, c.aw);
        EXPECT_EQ(f->m_uHeight, c.ah);
    }
}

// ---- the measures ----

TEST(AutoTone, ToneCurveIsTheIdentityAtZeroAndFollowsTheReference) {
    const f64 zero[5] = {};
    f32 c[kN];
    ToneCurveFromParameters(zero, c, 3);
    EXPECT_EQ(c[0], 0.0f);
    for (u32 i = 0; i < kN; ++i) EXPECT_NEAR(c[i], i / 255.0, 1e-6) << i;

    // Columns 0 and 2 hold the ends of each parameter's range; column 1 holds a value in between
    // that is mixed in separately below.
    const f64 values[5][3] = {{-5, 1.5, 5}, {-100, 40, 100}, {-100, -30, 100}, {-100, 60, 100}, {-100, -20, 100}};
    for (u32 version : {2u, 3u})
        for (u32 combo = 0; combo < 243; ++combo) {
            f64 p[5];
            // The base-3 digits of combo choose low, zero or high for each parameter, 3^5 = 243
            // cases in all. Combo 5 has the digits 2, 1, 0, 0, 0 and gives 5, 0, -100, -100, -100.
            for (u32 k = 0, m = combo; k < 5; ++k, m /= 3) p[k] = m % 3 == 1 ? 0.0 : values[k][m % 3];
            // Some cases swap one parameter for its in-between value: combo 3 sets p[3] to 60.
            if (combo % 7 == 3) p[combo % 5] = values[combo % 5][1];
            ToneCurveFromParameters(p, c, version);
            // Entry 0 is held at 0 even where the formula would lift black, for example to a
            // linear 0.0196 at p[4] = 100, so the reference is compared from entry 1 on.
            ASSERT_EQ(c[0], 0.0f);
            for (u32 i = 1; i < kN; ++i)
                ASSERT_NEAR(c[i], RefCurve(p, i / 255.0, version < 3), 1e-6)
                    << "version " << version << " entry " << i << " p " << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << " " << p[4];
        }
}

TEST(AutoTone, GradientMagnitudeByHandAndNothingForOneRow) {
    const f32 L[6] = {0.0f, 0.5f, 0.25f, 1.0f, 0.75f, 0.5f};  // 3 x 2
    f32 G[6] = {9, 9, 9, 9, 9, 9};
    GradientMagnitude(L, G, 3, 2);
    // The terms are the absolute differences to the right (0.5), below (1.0) and diagonal (0.75)
    // neighbours, then the one between the right and the lower neighbour (0.5 against 1.0). The
    // two diagonal terms are weighted by 0.7071.
    EXPECT_FLOAT_EQ(G[0], 0.5f + 1.0f + 0.7071f * 0.75f + 0.7071f * 0.5f);
    EXPECT_FLOAT_EQ(G[1], 0.25f + 0.25f + 0.7071f * 0.0f + 0.7071f * 0.5f);
    for (int i : {2, 3, 4, 5}) EXPECT_EQ(G[i], 9.0f) << "the last column and row are left alone";

    f32 one[4] = {7, 7, 7, 7};
    // With a single row or column no pixel has both a right and a lower neighbour, so the sevens
    // must survive.
    GradientMagnitude(L, one, 4, 1);
    GradientMagnitude(L, one, 1, 4);
    for (f32 v : one) EXPECT_EQ(v, 7.0f);
}

TEST(AutoTone, LocalGradientMeanDividesBySamplesAndMatchesTheFramePass) {
    // A constant G of 1 at the corner: 5 x 5 samples weighted by
    // w[5..9] x w[5..9], divided by 25 (by the weights' sum it would be 1).
    const u32 w = 20, h = 16;
    std::vector<f32> G(w * h, 1.0f);
    // Weight k belongs to the pixel at offset k - 5, so k = 5 is the pixel itself and carries the
    // largest weight. At x = 0 the weights 0 to 4 fall outside the frame.
    const auto weights = [](int from, int to) {
        f64 sum = 0;
        for (int k = from; k <= to; ++k) sum += 0.7978846 * std::exp(-(k - 5) * (k - 5) / 15.125);
        return sum;
    };
    EXPECT_NEAR(LocalGradientMean(G.data(), w, h, 0, 0), weights(5, 9) * weights(5, 9) / 25.0, 1e-5);
    // The far corner: the window ends at width - 3 and height - 3, so 4 x 4
    // samples with the weights w[0..3].
    EXPECT_NEAR(LocalGradientMean(G.data(), w, h, w - 1, h - 1), weights(0, 3) * weights(0, 3) / 16.0, 1e-5);
    // A width of 2 puts the window's end below 0, and a pixel 40 past the frame starts beyond that
    // end. Neither has samples, and the mean is then 0 rather than 0 / 0.
    EXPECT_EQ(LocalGradientMean(G.data(), 2, 8, 0, 0), 0.0f);
    EXPECT_EQ(LocalGradientMean(G.data(), w, h, w + 40, 0), 0.0f);

    // The whole-frame pass gives the same values, bit for bit.
    for (const auto& [cw, ch] : {std::pair<u32, u32>{13, 11}, {3, 3}, {2, 5}, {40, 3}}) {
        // The results start at -1, which no mean of these non-negative gradients can equal, so a
        // pixel the pass skips would show up.
        std::vector<f32> g(cw * ch), e(cw * ch, -1.0f);
        for (u32 i = 0; i < cw * ch; ++i) g[i] = f32((i * 37) % 11) / 7.0f;
        LocalGradientMeans(g.data(), cw, ch, e.data());
        for (u32 y = 0; y < ch; ++y)
            for (u32 x = 0; x < cw; ++x)
                ASSERT_EQ(e[y * cw + x], LocalGradientMean(g.data(), cw, ch, x, y)) << cw << "x" << ch << " " << x << "," << y;
    }
}

TEST(AutoTone, CurveDistanceAndSlope) {
    f32 D[kN], C[kN];
    for (u32 i = 0; i < kN; ++i) D[i] = 0.5f, C[i] = 0.25f;
    C[0] = 0.0f;
    C[1] = 1e-6f;  // skipped
    C[2] = 2e-6f;  // counted
    C[3] = -0.5f;  // skipped
    // Each counted entry adds (D - C)^2 / C. Entry 2 alone gives about 125000 and the 252 plain
    // entries add 63, well above the tolerance of about 1.25, so leaving them out would be
    // noticed.
    const f32 d2 = (0.5f - 2e-6f) * (0.5f - 2e-6f) / 2e-6f;
    EXPECT_NEAR(CurveDistance(D, C), d2 + 252 * (0.25f * 0.25f / 0.25f), d2 * 1e-5);

    f32 flat[kN] = {};
    EXPECT_EQ(MaxCurveSlope(flat), 0.0f);
    // Falling steps don't count, and neither does the height of entry 0 itself.
    for (u32 i = 0; i < kN; ++i) flat[i] = 1.0f - i / 255.0f;  // falling, from 1 at entry 0
    EXPECT_EQ(MaxCurveSlope(flat), 0.0f);
    f32 ramp[kN];
    for (u32 i = 0; i < kN; ++i) ramp[i] = i / 255.0f;
    // The step into entry 200 becomes 1 / 255 + 0.02, which times 256 is about 6.12; the step out
    // of it falls and is ignored.
    ramp[200] += 0.02f;
    EXPECT_NEAR(MaxCurveSlope(ramp), (1 / 255.0f + 0.02f) * 256, 1e-4);
}

TEST(AutoTone, LuminanceTableHoldsTheFormulaValues) {
    const f32* t = Gamma24Table8();
    for (u32 i = 0; i < 256; ++i) ASSERT_EQ(t[i], std::pow(f32(i) / 255.0f, 2.4f)) << i;
    FramePtr f = MakeFrame(
        8, 2, [](u32 x, u32 y, u32 c) { return f32((x * 31 + y * 17 + c * 90) % 256) / 255.0f; }, kVxSampleU8, 6, true);
    std::vector<f32> L(16);
    // The arguments 2, 1, 0 are the byte positions of red, green and blue in order 6 (BGRA). The
    // output runs from the top row of the picture down, although the frame is stored bottom-up.
    Luminance8(*f, 2, 1, 0, L.data());
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 8; ++x) {
            const auto v = [&](u32 c) { return std::pow(f32((x * 31 + y * 17 + c * 90) % 256) / 255.0f, 2.4f); };
            EXPECT_EQ(L[y * 8 + x], 0.2126f * v(0) + 0.7152f * v(1) + 0.0722f * v(2));
        }
}

TEST(AutoTone, HistogramBinsFollowTheFormula) {
    const auto formula = [](f32 l) {
        // A luminance of 0.18 gives 0.4894 * 256 = 125.3 and so bin 125. A luminance of 1 would
        // give 256 and is held at 255.
        const f32 b = std::floor(std::pow(l, 1.0f / 2.4f) * 256.0f);
        return b > 0.0f ? (b < 255.0f ? u32(b) : 255u) : 0u;
    };
    // Every 61st float code from 0 to beyond 1, and each bin's edges.
    for (u32 bits = 0; bits <= 0x3F800100u; bits += 61) {
        f32 l;
        std::memcpy(&l, &bits, 4);
        ASSERT_EQ(ToneBin(l), formula(l)) << l;
    }
    for (u32 k = 1; k < 256; ++k) {
        const f32 edge = f32(std::pow(k / 256.0, 2.4));
        for (f32 l : {std::nextafter(edge, 0.0f), edge, std::nextafter(edge, 2.0f)}) ASSERT_EQ(ToneBin(l), formula(l)) << k;
    }
    for (f32 l : {0.0f, -0.0f, 1.0f, 1.5f}) EXPECT_EQ(ToneBin(l), formula(l)) << l;
}

TEST(AutoTone, DistributionNeedsSomeGradient) {
    std::vector<f32> L(64), E(64, 0.0f);
    for (u32 i = 0; i < 64; ++i) L[i] = f32(i) / 63.0f;
    f32 D[kN];
    // No gradient anywhere: every weight is 0, not 0 / 0.
    EXPECT_FALSE(ToneDistribution(L.data(), E.data(), 64, D));
    // One detailed pixel at mid grey: all its weight lands in one bin.
    E[40] = 0.25f;
    // The result is cumulative: L[40] = 0.635 falls into bin 211, so the entries before it are 0
    // and the rest, from 211 on, are 1.
    ASSERT_TRUE(ToneDistribution(L.data(), E.data(), 64, D));
    const u32 bin = ToneBin(L[40]);
    for (u32 i = 0; i < kN; ++i) EXPECT_EQ(D[i], i < bin ? 0.0f : 1.0f) << i;
}

// ---- the search ----

struct STrace {
    std::vector<f32> distances;
    std::vector<std::vector<f64>> params;
    f32 steepest = 0.0f;
};

// The search calls this with the curves it accepts, and the context pointer leads back to the
// STrace. The parameters are copied, so the trace doesn't depend on the search's own arrays.
void Record(void* context, const f64 p[5], f32 distance, const f32 curve[kN]) {
    auto& t = *static_cast<STrace*>(context);
    t.distances.push_back(distance);
    t.params.emplace_back(p, p + 5);
    t.steepest = std::max(t.steepest, MaxCurveSlope(curve));
}

TEST(AutoTone, SearchEndsWithinTheLimitsAndNeverAcceptsASteepCurve) {
    // Distributions that pull everything up (all pixels white), down (all
    // black), to the middle and to the ends.
    std::vector<std::vector<f32>> targets;
    targets.emplace_back(kN, 1.0f);
    targets.emplace_back(kN, 0.0f);
    targets.back()[kN - 1] = 1.0f;
    targets.emplace_back(kN);
    for (u32 i = 0; i < kN; ++i) targets.back()[i] = i < 128 ? 0.0f : 1.0f;
    targets.emplace_back(kN);
    // This distribution rises almost entirely at its two ends: 0.45 before entry 8, nearly flat in
    // between, and 0.5 more from entry 248 on.
    for (u32 i = 0; i < kN; ++i) targets.back()[i] = i < 8 ? 0.45f : i < 248 ? 0.5f : 1.0f;
    for (u32 version : {2u, 3u})
        for (size_t t = 0; t < targets.size(); ++t) {
            SCOPED_TRACE(testing::Message() << "version " << version << " target " << t);
            STrace trace;
            SToneSearch s;
            SearchToneParameters(targets[t].data(), version, s, Record, &trace);
            ASSERT_FALSE(trace.distances.empty());
            EXPECT_TRUE(s.bChanged);
            EXPECT_LE(trace.steepest, 8.0f);
            for (size_t k = 0; k < trace.distances.size(); ++k) {
                EXPECT_TRUE(std::isfinite(trace.distances[k]));
                // An accepted curve has to be strictly closer to the target than the one before
                // it, so equal distances can't keep the search going.
                if (k) EXPECT_LT(trace.distances[k], trace.distances[k - 1]);
                // The bounds leave room for one step past the nominal limits of 5 and 100; the
                // 1e-9 absorbs rounding in the exposure.
                EXPECT_LE(std::fabs(trace.params[k][0]), 5.5 + 1e-9);
                for (int i = 1; i < 5; ++i) EXPECT_LE(std::fabs(trace.params[k][i]), 110.0);
            }
            EXPECT_EQ(s.fDistance, trace.distances.back());
            // There are more rounds than recorded curves, because a round that accepts nothing is
            // counted as well.
            EXPECT_GT(s.uRounds, trace.distances.size());
        }
}

// ---- the document ----

TEST(AutoTone, UniformFramesChangeNothing) {
    for (f32 v : {0.0f, 0.5f, 1.0f}) {
        DocPtr g(CGrading::Create(3));
        // Contrast is set so that a reset would show. A flat frame has no gradient to weight the
        // distribution, so the run succeeds with 0 rounds and touches nothing, contrast included.
        g->SetDoubleParameter(6, 30.0);
        const std::string before = Definition(*g);
        FramePtr f = MakeFrame(640, 360, Uniform(v));
        u32 rounds = 99;
        EXPECT_TRUE(g->AutoTone(*f, &rounds)) << v;
        EXPECT_EQ(rounds, 0u);
        EXPECT_EQ(Definition(*g), before) << v;
    }
}

TEST(AutoTone, DarkFrameRaisesExposureAndBrightFrameLowersIt) {
    DocPtr dark(CGrading::Create(3)), bright(CGrading::Create(3));
    dark->SetDoubleParameter(6, 40.0);
    u32 rounds = 0;
    FramePtr d = MakeFrame(1024, 512, Scene(0.25f));
    ASSERT_TRUE(dark->AutoTone(*d, &rounds));
    EXPECT_GT(rounds, 1u);
    EXPECT_GT(dark->GetDoubleParameter(4), 0.0);
    EXPECT_EQ(dark->GetDoubleParameter(6), 0.0) << "contrast is reset";
    // Scaling by 0.25 and lifting by 0.75 keeps the same texture but moves it to about 0.79 to
    // 0.99.
    FramePtr b = MakeFrame(1024, 512, Scene(0.25f, 0.75f));
    ASSERT_TRUE(bright->AutoTone(*b));
    EXPECT_LT(bright->GetDoubleParameter(4), 0.0);
    for (CGrading* g : {dark.get(), bright.get()}) {
        f32 c[kN];
        const STone t = ToneOf(*g);
        // The curve is rebuilt from the stored parameters with the version the documents were
        // created with, so the slope limit is checked on what the document really holds.
        ToneCurveFromParameters(t.p, c, 3);
        EXPECT_LE(MaxCurveSlope(c), 8.0f);
    }
}

TEST(AutoTone, ParametersAtTheirLimitsStopWithinOneStep) {
    // Very dark with detail: the best curve wants more than +5 exposure and
    // more than +100 whites.
    DocPtr g(CGrading::Create(3));
    // At this scale the byte codes reach at most 24 of 255.
    FramePtr f = MakeFrame(512, 256, Scene(0.1f));
    u32 rounds = 0;
    ASSERT_TRUE(g->AutoTone(*f, &rounds));
    const f64 e = g->GetDoubleParameter(4), whites = g->GetDoubleParameter(9);
    EXPECT_GE(e, 5.0 - 1e-9);
    EXPECT_LE(e, 5.5 + 1e-9);
    EXPECT_GE(whites, 100.0);
    EXPECT_LE(whites, 110.0);
    for (u32 id : {7u, 8u, 10u}) EXPECT_LE(std::fabs(g->GetDoubleParameter(id)), 110.0) << id;
    EXPECT_GT(rounds, 2u);
}

TEST(AutoTone, StorageDirectionOrderAndMirroringDoNotMatter) {
    const Picture scene = Scene(0.35f);
    DocPtr reference(CGrading::Create(3));
    // 512 x 256 is already the analysis size, so no resampling can blur the comparison between the
    // storage layouts.
    FramePtr plain = MakeFrame(512, 256, scene);
    ASSERT_TRUE(reference->AutoTone(*plain));
    struct SCase {
        const char* name;
        u32 order;
        bool bottomUp, mirrored;
        u32 w, h;
    } const cases[] = {
        {"bottom-up", 1, true, false, 512, 256},
        {"BGRA", 6, false, false, 512, 256},
        {"ARGB bottom-up", 10, true, false, 512, 256},
        {"mirrored", 1, false, true, 512, 256},
    };
    for (const SCase& c : cases) {
        DocPtr g(CGrading::Create(3));
        FramePtr f = MakeFrame(c.w, c.h, scene, kVxSampleU8, c.order, c.bottomUp, c.mirrored);
        ASSERT_TRUE(g->AutoTone(*f)) << c.name;
        SCOPED_TRACE(c.name);
        ExpectSameTone(*g, *reference);
    }
    // A float twin converts to the same bytes.
    DocPtr g(CGrading::Create(3));
    // The scene's values are even byte codes divided by 255, so rounding the floats back to bytes
    // loses nothing.
    FramePtr f = MakeFrame(512, 256, scene, kVxSampleF32);
    ASSERT_TRUE(g->AutoTone(*f));
    EXPECT_EQ(f->m_uSampleType, u32(kVxSampleU8));
    ExpectSameTone(*g, *reference);
}

// ---- the input-LUT layer ----

TEST(AutoTone, InputLayerIsAppliedFirst) {
    CTempFolder folder;
    const std::string half = folder.Write("half.vtx", CubeImage(2, 0.5f));
    // The services must exist before AutoTone runs, since their constructor is what makes the
    // engine available.
    CLUTEngineServices services;
    const Picture scene = Scene(0.8f);

    DocPtr withLUT(CGrading::Create(3));
    ASSERT_EQ(withLUT->SetFileParameter(1, CVxString("noembed:") + half.c_str(), true), 1);
    FramePtr f = MakeFrame(512, 256, scene);
    ASSERT_TRUE(withLUT->AutoTone(*f));
    EXPECT_EQ(services.enginesMade, 1u);
    EXPECT_EQ(services.enginesDeleted, 1u);
    EXPECT_TRUE(services.defaultSettings);
    EXPECT_EQ(services.lastProgram.rfind("frame|", 0), 0u);
    // The frame now holds the rendered pixels.
    EXPECT_EQ(f->PlaneData(0)[0], u8(std::lround(scene(0, 0, 0) * 0.5f * 255.0f)));

    DocPtr twin(CGrading::Create(3));
    // This twin has the halving in its pixels and no LUT in its document. Equal parameters show
    // that the layer was applied before anything was measured.
    FramePtr halved = MakeFrame(512, 256, [&](u32 x, u32 y, u32 c) { return scene(x, y, c) * 0.5f; });
    ASSERT_TRUE(twin->AutoTone(*halved));
    EXPECT_NE(twin->GetDoubleParameter(4), 0.0);
    ExpectSameTone(*withLUT, *twin);

    // A no-op input layer (the template's own) makes no engine.
    DocPtr plain(CGrading::Create(3));
    plain->EnsureColorGroup();
    FramePtr p = MakeFrame(512, 256, scene);
    ASSERT_TRUE(plain->AutoTone(*p));
    EXPECT_EQ(services.enginesMade, 1u);
}

TEST(AutoTone, FailedInputRenderLeavesTheDocument) {
    CTempFolder folder;
    const std::string half = folder.Write("half.vtx", CubeImage(2, 0.5f));
    struct SCase {
        const char* name;
        std::string lut;
        bool services, fail;
    } const cases[] = {
        {"the engine fails", half, true, true},
        {"the LUT is missing", folder.Path() + "/missing.vtx", true, false},
        {"no render services", half, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without services nothing is registered during the case. The pointer's scope ends with
        // each pass, so the registration is cleared before the next case begins.
        std::unique_ptr<CLUTEngineServices> services(c.services ? new CLUTEngineServices : nullptr);
        if (services) services->failRenders = c.fail;
        DocPtr g(CGrading::Create(3));
        ASSERT_EQ(g->SetFileParameter(1, CVxString("noembed:") + c.lut.c_str(), true), 1);
        // A successful run would reset contrast, so keeping 25 shows that the document isn't
        // touched before the input render has succeeded.
        g->SetDoubleParameter(6, 25.0);
        const std::string before = Definition(*g);
        FramePtr f = MakeFrame(640, 320, Scene(0.3f));
        u32 rounds = 7;
        EXPECT_FALSE(g->AutoTone(*f, &rounds));
        EXPECT_EQ(rounds, 0u);
        EXPECT_EQ(Definition(*g), before);
        // An engine has to be deleted on the failing paths too.
        if (services) EXPECT_EQ(services->enginesMade, services->enginesDeleted);
    }
}

// ---- hostile frames ----

TEST(AutoTone, HostileFramesGiveAnAnswerAndNoNaN) {
    const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
    const Picture wild = [&](u32 x, u32 y, u32 c) {
        // Four of the nine residues give NaN, an infinity or 1e30, so bad samples sit beside
        // ordinary ones and reach the gradients as well as the luminance.
        const u32 k = (x * 7 + y * 3 + c) % 9;
        return k == 0 ? nan : k == 1 ? inf : k == 2 ? -inf : k == 3 ? 1e30f : f32((x + y * 5) % 17) / 16.0f;
    };
    struct SSize {
        u32 w, h;
    } const sizes[] = {{1, 1}, {1, 10000}, {10000, 1}, {7, 9}};
    for (const SSize& s : sizes)
        for (u32 type : {u32(kVxSampleU8), u32(kVxSampleF32)}) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " type " << type);
            DocPtr g(CGrading::Create(3));
            const std::string before = Definition(*g);
            // Bytes can't hold NaN or infinities, so the byte frames use the plain scene and test
            // the extreme shapes alone.
            FramePtr f = MakeFrame(s.w, s.h, type == kVxSampleF32 ? wild : Scene(0.3f), type);
            ASSERT_NE(f, nullptr);
            const bool ok = g->AutoTone(*f);
            for (u32 id : {4u, 6u, 7u, 8u, 9u, 10u}) EXPECT_TRUE(std::isfinite(g->GetDoubleParameter(id))) << id;
            // Either answer is accepted for these frames, but a refusal must leave the definition
            // unchanged.
            if (!ok) EXPECT_EQ(Definition(*g), before);
        }
    // Empty frames are refused as they are.
    DocPtr g(CGrading::Create(3));
    const std::string before = Definition(*g);
    CVxFastFrameBuffer empty;
    EXPECT_FALSE(g->AutoTone(empty));
    // This frame has a size but no pixel memory, because AllocatePlanes is never called, so it
    // must be refused before a sample is read.
    CVxFastFrameBuffer described(16, 16, false, kVxSampleU8, 1, 1, false, false);
    EXPECT_FALSE(g->AutoTone(described));
    EXPECT_EQ(Definition(*g), before);
}

}  // namespace

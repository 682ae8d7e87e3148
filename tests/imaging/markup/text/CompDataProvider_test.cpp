/*
 * Drives the composition data provider and the render function built on it, with doubles in place
 * of the engine and the frame cache. A test registers inputs under names, passes a program string
 * to RenderCompositionToFrameBuffer, and compares the returned frame with the arguments the engine
 * double recorded. The cache double matters only for pending frames, which SetFrameBuffer queues
 * and WaitForPendingFrames settles by polling. Ownership is checked through share counts and
 * release counts, so the order in which locals are destroyed is part of several tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/geometry/VxFraming.h"
#include "imaging/grading/model/VxFloatingWindow.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/markup/VxCompositingEngine.h"
#include "imaging/storage/VxPropertyList.h"
#include "imaging/storage/VxValue.h"

using Tintora::CVxGradingParamStorage;

// The object's own count (a grading's GetShareCount counts its data).
template <class T>
u32 Shares(T* object) {
    // Without the cast, a GetShareCount declared in T would hide the one in the base class.
    return static_cast<Tintora::CVxSharedObject*>(object)->GetShareCount();
}

namespace {

// Records the arguments of each render and fills the output with a byte.
class CRecordingEngine final : public IVxCompositingEngine {
public:
    struct SCall {
        CVxString program;
        // Sizes and rectangle are stored by value, because bRender gets them as bare pointers that
        // need not outlive the call.
        u32 renderSize[2], frameSize[2];
        i32 rect[4];
        u32 outW, outH;
        bool fwEye;
        u8 eye;
        bool readout;
        f64 pixelSize;
        u32 version;
    };
    std::vector<SCall> calls;
    bool result = true;

    bool IsAvailable() override { return true; }
    u32 GetEngineKind() override { return 99; }
    bool bRender(CVxString& program, IVxCompDataProvider*, const u32* renderSize, const u32* frameSize, const i32* rect,
                 CVxFrameBuffer* out, void*, void*, bool fwEye, u8 eye, bool readout, f64 pixelSize, u32 version) override {
        // The initialisers follow the member order of SCall, so a change there must be repeated
        // here. The size of the output is read during the call, before the caller can fit it to
        // another size.
        calls.push_back({program,
                         {renderSize[0], renderSize[1]},
                         {frameSize[0], frameSize[1]},
                         {rect[0], rect[1], rect[2], rect[3]},
                         out->GetWidth(),
                         out->GetHeight(),
                         fwEye,
                         eye,
                         readout,
                         pixelSize,
                         version});
        return result;
    }
    u32 GetRenderError() override { return 0; }
    u32 GetTextureWarning() override { return 0; }
    CVxString* GetRenderErrorMessage() override { return &message; }
    u32 GetPassCounter() override { return 0; }
    void InvalidateEffect(const CVxString&) override {}
    void SetInputTexture(CVxThread*, u32, bool) override {}
    Tintora::CVxComplexFrameBuffer* GetInputTextureBuffer(CVxThread*, u32) override { return nullptr; }
    CVxString message;
};

// Takes nothing at once; delivers each frame after three polls, or aborts.
class CFrameCacheDouble final : public CVxFrameCache {
public:
    bool abortAll = false;
    // The poll count is shared by all names and is never reset; aborted requests do not add to it.
    int polls = 0, released = 0;
    std::map<std::string, std::unique_ptr<CVxFrameCacheEntry>> entries;
    // The two maps own what Request hands out as raw pointers, so a cache has to be declared
    // before the provider that uses it.
    std::map<std::string, std::unique_ptr<CVxSimpleFrameBuffer>> frames;

    CVxFrameCacheEntry* Request(const CVxString& name, u32 priority, bool* abort, CVxString*, u32) override {
        EXPECT_EQ(priority, 0x7FFFFFFFu);
        if (abortAll) {
            *abort = true;
            return nullptr;
        }
        // Polls 1 and 2 give null, poll 3 and each later one deliver. A second delivery under the
        // same name would free the first frame and entry.
        if (++polls < 3) return nullptr;
        auto& f = frames[name.GetText()];
        f.reset(CVxSimpleFrameBuffer::Create(4, 4, 4, true));
        auto& e = entries[name.GetText()];
        e = std::make_unique<CVxFrameCacheEntry>();
        e->frame = f.get();
        return e.get();
    }
    CVxFrameCacheEntry* Offer(const CVxString&, CVxFrameBuffer*, CVxPropertyList*) override { return nullptr; }
    void ReleaseEntry(CVxFrameCacheEntry*) override { ++released; }
};

}  // namespace

TEST(CompDataProvider, LUTsGradingsAndWindowsRegister) {
    CVxSimpleCompDataProvider p;
    int dummy = 0;
    // The table is only an address to compare. No real LUT stands behind it, so the provider must
    // store the pointer without reading through it.
    auto* lut = reinterpret_cast<Tintora::CVx3DLUT*>(&dummy);
    // SetLUT returns false for storing and for removing alike, so only the lookups show the
    // effect. The lookup under "L" also shows that names ignore case.
    EXPECT_FALSE(p.SetLUT("l", lut));
    EXPECT_EQ(p.GetLUT("L"), lut);
    EXPECT_FALSE(p.SetLUT("l", nullptr));
    EXPECT_EQ(p.GetLUT("l"), nullptr);

    CVxGradingParamStorage* g = new CVxGradingParamStorage();
    CVxGradingParamStorage* other = new CVxGradingParamStorage();
    // One reference belongs to the test and one to the provider, hence 2. "G" is the same name as
    // "g", so the second grading is refused and its count stays at 1.
    EXPECT_TRUE(p.SetGrading("g", g));
    EXPECT_EQ(Shares(g), 2u);
    EXPECT_FALSE(p.SetGrading("G", other));
    EXPECT_EQ(Shares(other), 1u);
    EXPECT_EQ(p.GetGradingCount(), 1u);
    EXPECT_TRUE(p.ContainsGrading("g"));
    // Null removes the entry and returns true only if there was one. The provider's reference goes
    // with it, leaving the test's own for the Release below.
    EXPECT_TRUE(p.SetGrading("g", nullptr));
    EXPECT_FALSE(p.SetGrading("g", nullptr));
    EXPECT_EQ(Shares(g), 1u);
    g->Release();
    other->Release();
}

TEST(CompDataProvider, DestructorReleasesEveryReference) {
    CVxGradingParamStorage* g = new CVxGradingParamStorage();
    CVxFloatingWindow* w = new CVxFloatingWindow();
    {
        // The inner scope destroys the provider while the test still holds its references, so the
        // counts can be read safely afterwards. The refused second registration of the window must
        // not add a reference, or the count would be 3.
        CVxSimpleCompDataProvider p;
        EXPECT_TRUE(p.SetGrading("g", g));
        EXPECT_TRUE(p.SetFloatingWindow("w", w));
        EXPECT_FALSE(p.SetFloatingWindow("w", w));
        EXPECT_EQ(Shares(w), 2u);
    }
    EXPECT_EQ(Shares(g), 1u);
    EXPECT_EQ(Shares(w), 1u);
    g->Release();
    w->Release();
}

TEST(CompDataProvider, FirstProgramInput) {
    struct {
        const char* program;
        // A plain name wins even when a "*rgb" entry stands before it. Without a plain name the
        // "*rgb" entry is returned with its star, in either letter case. Empty parts, "?", "*lut"
        // and "*fade" are passed over.
        const char* input;
    } cases[] = {{"?|*rgb1|clip|x", "clip"}, {"*rgbA|*fade", "*rgbA"}, {"*lut", ""}, {"||a", "a"}, {"", ""}, {"*RGB2|?", "*RGB2"}};
    for (const auto& c : cases) EXPECT_EQ(FirstProgramInput(c.program), c.input) << c.program;
}

TEST(CompDataProvider, WithoutAnInputTheRenderClearsFullHD) {
    CVxSimpleCompDataProvider p;
    CRecordingEngine engine;
    CVxString program = "a|b";
    std::unique_ptr<CVxFrameBuffer> out(RenderCompositionToFrameBuffer(engine, program, p, false, 0, nullptr, nullptr, false, false));
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(out->GetWidth(), 1920u);
    EXPECT_EQ(out->GetHeight(), 1080u);
    // Row 540 at byte 4 * 960 is the middle of the frame at four bytes a pixel.
    EXPECT_EQ(out->GetRowTable()[540][4 * 960], 0);
    // A "*rgb" input renders at that size instead.
    CVxString rgb = "*rgb1|*fade";
    std::unique_ptr<CVxFrameBuffer> rendered(RenderCompositionToFrameBuffer(engine, rgb, p, false, 0, nullptr, nullptr, false, false));
    EXPECT_EQ(engine.calls.size(), 1u);
}

TEST(CompDataProvider, RenderArgumentsAndSizes) {
    CVxSimpleCompDataProvider p;
    // The test keeps ownership of frames registered directly. This one is deleted before the
    // provider declared above it, so the provider's destructor must not touch it.
    std::unique_ptr<CVxSimpleFrameBuffer> in(CVxSimpleFrameBuffer::Create(1921, 8, 4, true));
    in->GetProperties().SetValue(new CVxValue("Internal.RenderSize", "HALFW"));
    EXPECT_TRUE(p.SetFrameBuffer("clip", in.get(), nullptr));
    CRecordingEngine engine;
    CVxString program = "clip|g";
    std::unique_ptr<CVxFrameBuffer> out(RenderCompositionToFrameBuffer(engine, program, p, false, 1, nullptr, nullptr, false, true));
    ASSERT_EQ(engine.calls.size(), 1u);
    const auto& c = engine.calls[0];
    // HALFW halves the width in whole pixels: 1921 / 2 = 960, with the remainder dropped. Output,
    // render size, frame size and rectangle all have to agree on that number.
    EXPECT_EQ(c.outW, 960u);
    EXPECT_EQ(c.renderSize[0], 960u);
    EXPECT_EQ(c.frameSize[0], 960u);
    EXPECT_EQ(c.rect[2], 960);
    EXPECT_TRUE(c.fwEye);
    EXPECT_EQ(c.eye, 1);
    EXPECT_TRUE(c.readout);
    EXPECT_EQ(c.pixelSize, 1.0);
    EXPECT_EQ(c.version, 2u);

    // A half-size proxy renders at its own size with scale 0.5.
    std::unique_ptr<CVxSimpleFrameBuffer> proxy(CVxSimpleFrameBuffer::Create(100, 50, 4, true));
    // The scale is the stored size over the full size. Both axes give 0.5 here, 100 / 200 and 50 /
    // 100, so the test does not tell which one is used.
    proxy->m_uFullWidth = 200;
    proxy->m_uFullHeight = 100;
    EXPECT_TRUE(p.SetFrameBuffer("proxy", proxy.get(), nullptr));
    CVxString proxyProgram = "proxy";
    std::unique_ptr<CVxFrameBuffer> small(
        RenderCompositionToFrameBuffer(engine, proxyProgram, p, false, 0, nullptr, nullptr, false, false));
    ASSERT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[1].outW, 100u);
    EXPECT_EQ(engine.calls[1].pixelSize, 0.5);

    // A frame without pixels gives null before its proxy factor.
    std::unique_ptr<CVxSimpleFrameBuffer> empty(new CVxSimpleFrameBuffer());
    empty->m_uFullWidth = 200;
    EXPECT_TRUE(p.SetFrameBuffer("empty", empty.get(), nullptr));
    CVxString emptyProgram = "empty";
    EXPECT_EQ(RenderCompositionToFrameBuffer(engine, emptyProgram, p, false, 0, nullptr, nullptr, false, false), nullptr);
    // A failing engine gives null and consumes the target.
    engine.result = false;
    // "clip" rendered with success earlier in this test, so the null below can only come from the
    // engine's result.
    CVxString again = "clip";
    EXPECT_EQ(
        RenderCompositionToFrameBuffer(engine, again, p, false, 0, CVxSimpleFrameBuffer::Create(2, 2, 4, true), nullptr, false, false),
        nullptr);
}

TEST(CompDataProvider, PendingFramesArriveWithTheirProperties) {
    CFrameCacheDouble cache;
    {
        // Leaving this scope destroys the provider, and by then the cache entry must have been
        // released exactly once.
        CVxSimpleCompDataProvider p(&cache);
        CVxPropertyList props;
        props.SetValue(new CVxValue("Internal.AspectRatioCorrection", "2:1"));
        props.SetValue(new CVxValue("Other", "x"));
        // A null frame with properties is a request to the cache. A null frame without properties
        // removes the entry instead, as the last test of this group shows.
        EXPECT_TRUE(p.SetFrameBuffer("f", nullptr, &props));
        EXPECT_EQ(p.GetPendingCount(), 1u);
        EXPECT_EQ(p.GetFrameBuffer("f"), nullptr);
        p.WaitForPendingFrames();
        // Two empty answers and one delivery make three requests in all.
        EXPECT_EQ(cache.polls, 3);
        CVxFrameBuffer* f = p.GetFrameBuffer("f");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetProperties().GetString("Other"), "x");
        EXPECT_TRUE(f->m_bAspectCorrectionSet);
        // Only the quotient is compared, so "2:1" may be stored as any pair with that ratio.
        EXPECT_DOUBLE_EQ(f->m_dAspectCorrectionX / f->m_dAspectCorrectionY, 2.0);
        const CVxValue* v = f->GetProperties().FindValue("Internal.AspectRatioCorrection");
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->IsWeak());
        EXPECT_EQ(p.GetPendingCount(), 0u);
    }
    EXPECT_EQ(cache.released, 1);

    CFrameCacheDouble aborting;
    // Request returns null for good here, so the wait can end only by heeding the abort flag. The
    // name is then dropped from the pending list and no frame appears.
    aborting.abortAll = true;
    CVxSimpleCompDataProvider q(&aborting);
    CVxPropertyList props;
    props.SetValue(new CVxValue("Other", "x"));
    q.SetFrameBuffer("f", nullptr, &props);
    q.WaitForPendingFrames();
    EXPECT_EQ(q.GetFrameBuffer("f"), nullptr);
    EXPECT_EQ(q.GetPendingCount(), 0u);
}

TEST(CompDataProvider, FramedOutputsAreFittedIntoTheTarget) {
    // A 64 x 32 input framed to a 32 x 16 output: rendered at 64 x 32, then
    // fitted. A simple target receives a copy, a complex one the contents.
    CVxSimpleCompDataProvider p;
    std::unique_ptr<CVxSimpleFrameBuffer> in(CVxSimpleFrameBuffer::Create(64, 32, 4, true));
    EXPECT_TRUE(p.SetFrameBuffer("clip", in.get(), nullptr));
    CVxFraming* framing = new CVxFraming();
    framing->m_bEnable = 1;
    framing->m_uOutputFit = CVxFraming::kFitStretch;
    framing->m_OutputSize.width = 32;
    framing->m_OutputSize.height = 16;
    // The provider needs its own reference, because the test gives up its one on the next line and
    // both renders below still use the framing.
    p.SetHeldObject(framing);
    framing->Release();
    CRecordingEngine engine;
    {
        CVxSimpleFrameBuffer* target = CVxSimpleFrameBuffer::Create(4, 4, 4, true);
        CVxString program = "clip";
        std::unique_ptr<CVxFrameBuffer> out(RenderCompositionToFrameBuffer(engine, program, p, false, 0, target, nullptr, true, false));
        // The target itself comes back, so the smart pointer becomes its single owner and no
        // second frame has to be freed.
        ASSERT_EQ(out.get(), target);
        EXPECT_EQ(out->GetWidth(), 32u);
        EXPECT_EQ(out->GetHeight(), 16u);
        ASSERT_EQ(engine.calls.size(), 1u);
        EXPECT_EQ(engine.calls[0].outW, 64u);
    }
    {
        Tintora::CVxComplexFrameBuffer* target = new Tintora::CVxComplexFrameBuffer();
        CVxString program = "clip";
        std::unique_ptr<CVxFrameBuffer> out(RenderCompositionToFrameBuffer(engine, program, p, false, 0, target, nullptr, false, false));
        ASSERT_EQ(out.get(), target);
        EXPECT_EQ(out->GetWidth(), 32u);
        EXPECT_EQ(out->GetHeight(), 16u);
    }
}

TEST(CompDataProvider, DirectFramesVideoFramesAndTheFlag) {
    CVxSimpleCompDataProvider p;
    std::unique_ptr<CVxSimpleFrameBuffer> a(CVxSimpleFrameBuffer::Create(2, 2, 4, true));
    EXPECT_TRUE(p.SetFrameBuffer("a", a.get(), nullptr));
    EXPECT_EQ(p.GetFrameBuffer("A"), a.get());
    EXPECT_FALSE(p.HasFlaggedFrameBuffer());
    // The flag is set after registration and still found, so it is read from the frame at the time
    // of the query.
    a->m_bLogCPending = true;
    EXPECT_TRUE(p.HasFlaggedFrameBuffer());
    EXPECT_TRUE(p.SetFrameBuffer("a", nullptr, nullptr));
    EXPECT_EQ(p.GetFrameBuffer("a"), nullptr);
    int host = 0;
    EXPECT_TRUE(p.SetVideoFrame("v", &host));
    // The repeat passes the same pointer, so it does not show what a different one under a used
    // name would do.
    EXPECT_FALSE(p.SetVideoFrame("v", &host));
    EXPECT_EQ(p.GetVideoFrame("v"), &host);
    EXPECT_TRUE(p.SetVideoFrame("v", nullptr));
    EXPECT_FALSE(p.SetVideoFrame("v", nullptr));
    // The tail brings its own separator, so the parts are joined as they are. Asking for index 2
    // gives the names stored under 1, without the tail when the flag is false.
    p.SetNames("main|x", "|tail", 0);
    p.SetNames("second", "|tail", 1);
    CVxString program;
    p.GetProgram(program, true, 0);
    EXPECT_EQ(program, "main|x|tail");
    p.GetProgram(program, false, 2);
    EXPECT_EQ(program, "second");
}

// The secondary layer: its key kernel and blur, which steps the show-key
// mode, the colour flags and the sharpness start, where each step reads and
// writes, and the guards on hostile values.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LayerTestSupport.h"
#include "platform/kestrel/KgGlobals.h"

namespace {

using namespace vxtest;
using namespace Tintora;

// The blur amounts the device was asked for.
struct SBlurLog {
    // The blur hook is a plain function pointer without a context argument, so the log and the
    // result have to be static and are shared by all rigs in the process.
    static std::vector<f32>& Amounts() {
        static std::vector<f32> a;
        return a;
    }
    static std::atomic<KG::Status>& Result() {
        static std::atomic<KG::Status> r{KG::kSuccess};
        return r;
    }
    // Only the radius is recorded. The key memory stays untouched, so tests see what was requested
    // and not a blurred image.
    static KG::Status Blur(const KG::DeviceRef&, KG::DeviceAddress, KG::DeviceAddress, u32, u32, u32, f32 radius) {
        Amounts().push_back(radius);
        return Result().load();
    }
    // The statics outlive each test, so every new log starts empty and successful. A test that
    // wants a failure must set the result after its rig is built.
    SBlurLog() {
        Amounts().clear();
        Result() = KG::kSuccess;
        KG::SetSingleChannelBlur(&Blur);
    }
    // The hook is taken out again, so tests that run later do not end up in this log.
    ~SBlurLog() { KG::SetSingleChannelBlur(nullptr); }
};

// The unit-2 table gets height 2 and the unit-3 table height 3, which lets tests tell from the
// height alone which table a step received. The unit-2 table is added first, and a failure test
// below relies on that order.
struct SSecondaryRig : SLayerRig {
    SBlurLog blur;
    explicit SSecondaryRig(i32 api = 3, u32 vendor = 3) : SLayerRig(api, vendor) {
        AddTable(2, 2);
        AddTable(3, 3);
        SetPasses({"KvColor.SecondaryLayer", "Gain"});
    }
    bool RunStandIn(SDispatcherStandIn& d) { return RenderLayer(Inputs(), output, input, scratch, d.Fn()); }
    // The scratch memory is rebuilt on top of the new frame. The caller stores the returned frame
    // as the rig's key, so that both keep naming the same memory.
    SB::VideoFrameRef MakeKey(i32 w, i32 h) {
        SB::VideoFrameRef f = MakeFrame(device, w, h);
        scratch = std::make_shared<PN::CachedDeviceMemory>(moxcore::classref::InterfaceRef(f));
        return f;
    }
};

// Halves round away from zero, so 0.5 gives 1 and -0.6 gives -1. NaN becomes 0, and values outside
// the 32-bit range stop at its ends, because converting them directly would be undefined.
TEST(SecondaryLayer, ShowKeyRoundsToItsMode) {
    const struct {
        f64 value;
        i32 mode;
    } cases[] = {{0.49, 0},
                 {0.5, 1},
                 {2.6, 3},
                 {-0.6, -1},
                 {std::numeric_limits<f64>::quiet_NaN(), 0},
                 {1e20, std::numeric_limits<i32>::max()},
                 {-1e20, std::numeric_limits<i32>::min()},
                 {std::numeric_limits<f64>::infinity(), std::numeric_limits<i32>::max()}};
    for (const auto& c : cases) EXPECT_EQ(ShowKeyMode(c.value), c.mode) << c.value;
}

// Which hand-overs each show-key mode makes, with the correction started
// (Shadows) and sharpening asked for.
TEST(SecondaryLayer, TheModeChoosesTheStepsAndTheirMasks) {
    // One expected hand-over: the pass it names, its mask mode and its fill colour.
    struct SStep {
        const char* pass;
        u32 mask;
        f64 fill;  // FillColor.x; -1 for the layer's passes
    };
    // Mode 0 runs both layer passes with mask 1. Modes 1, 2 and -1 run them with mask 0 and then
    // add a fill with mask 2, which is 0.456 grey for mode 1 and black for the others. Mode 3
    // replaces the passes with a white fill. NaN rounds to 0 and so behaves like the first row.
    const struct {
        f64 showKey;
        std::vector<SStep> steps;
    } cases[] = {
        {0.49, {{"KvColor.SecondaryLayer", 1, -1}, {"Gain", 1, -1}}},
        {0.5, {{"KvColor.SecondaryLayer", 0, -1}, {"Gain", 0, -1}, {"SolidFill", 2, 0.456}}},
        {2.0, {{"KvColor.SecondaryLayer", 0, -1}, {"Gain", 0, -1}, {"SolidFill", 2, 0.0}}},
        {-0.6, {{"KvColor.SecondaryLayer", 0, -1}, {"Gain", 0, -1}, {"SolidFill", 2, 0.0}}},
        {2.6, {{"SolidFill", 0, 1.0}, {"SolidFill", 2, 0.0}}},
        // Past 3: no correction, and the black fill of the other modes.
        {1e20, {{"SolidFill", 2, 0.0}}},
        {std::numeric_limits<f64>::quiet_NaN(), {{"KvColor.SecondaryLayer", 1, -1}, {"Gain", 1, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.showKey);
        SSecondaryRig rig;
        rig.SetVar("ShowKey", c.showKey);
        // Shadows.x starts the correction and Sharpness the sharpening, so a step absent from a
        // row was left out by the mode and not for lack of work.
        rig.SetVar("Shadows.x", 0.1);
        rig.SetVar("Sharpness", 0.5);
        rig.layer->m_fOpacity = 0.75f;
        rig.layer->m_uAlphaMode = 1;
        SDispatcherStandIn d(rig.device);
        ASSERT_TRUE(rig.RunStandIn(d));
        // The sizes must agree before the loop uses one index for both lists.
        ASSERT_EQ(d.calls.size(), c.steps.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const SHandOverRecord& h = d.calls[i];
            ASSERT_EQ(h.passes.size(), 1u);
            EXPECT_EQ(h.passes[0], c.steps[i].pass) << i;
            EXPECT_EQ(h.maskMode, c.steps[i].mask) << i;
            EXPECT_EQ(h.fill[0], c.steps[i].fill) << i;
            // Scratch memory, opacity and alpha mode go with every hand-over, the fills included,
            // so a fill is blended just as the layer's own passes are.
            EXPECT_TRUE(h.scratch);
            EXPECT_EQ(h.opacity, 0.75f);
            EXPECT_EQ(h.alphaMode, 1u);
            // A fill is an opaque grey, checked by its second component and its alpha of 1. It
            // must carry variables of its own, so that its colour never ends up among the layer's.
            if (c.steps[i].fill >= 0) {
                EXPECT_EQ(h.fill[1], c.steps[i].fill);
                EXPECT_EQ(h.fill[3], 1.0);
                EXPECT_NE(h.variables, &rig.Vars());
            }
        }
    }
}

// Each row changes as few values as it can and lists the steps and flags that follow. HDR alone
// starts nothing and Specular.y counts only beside HDR, but together they give 0x3. Saturation has
// a flag for each side of 1: 1.2 gives 0x10 and 0.8 gives 0x20. Sharpness may be negative, yet
// 0.005 is too small to start its step and NaN never does.
TEST(SecondaryLayer, ColourFlagsAndSharpnessStartTheirSteps) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, f64>> values;
        bool correction;
        u32 flags;
        bool sharpen;
        u32 sharpFlags;
    } cases[] = {
        {"neutral", {}, false, 0, false, 0},
        {"HDR alone", {{"HDR", 1}}, false, 0, false, 0},
        {"HDR and Shadows", {{"HDR", 1}, {"Shadows.x", 0.1}}, true, 0x3, false, 0},
        {"highlights count only with HDR", {{"Specular.y", 0.2}}, false, 0, false, 0},
        {"highlights with HDR", {{"Specular.y", 0.2}, {"HDR", 1}}, true, 0x3, false, 0},
        {"tempTint", {{"tempTint.z", 0.9}}, true, 0x4, false, 0},
        {"Contrast", {{"Contrast", -0.2}}, true, 0x8, false, 0},
        {"Saturation", {{"Saturation", 1.2}}, true, 0x10, false, 0},
        {"Desaturation", {{"Saturation", 0.8}}, true, 0x20, false, 0},
        {"Sharpness -0.02", {{"Sharpness", -0.02}, {"GammaPost.x", 2.2}}, false, 0, true, 0x2},
        {"Sharpness 0.005", {{"Sharpness", 0.005}}, false, 0, false, 0},
        {"Sharpness NaN", {{"Sharpness", std::numeric_limits<f64>::quiet_NaN()}}, false, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SSecondaryRig rig;
        for (auto [n, v] : c.values) rig.SetVar(n, v);
        SDispatcherStandIn d(rig.device);
        ASSERT_TRUE(rig.RunStandIn(d));
        // Each step adds one hand-over, so the sum of the two booleans is the expected count: 0, 1
        // or 2.
        ASSERT_EQ(d.calls.size(), u32(c.correction) + u32(c.sharpen));
        if (c.correction) {
            EXPECT_EQ(d.calls[0].passes, std::vector<std::string>{"KvColor.SecondaryLayer"});
            EXPECT_EQ(d.calls[0].flags, c.flags);
            ASSERT_NE(d.calls[0].extra1, nullptr);
            EXPECT_EQ(d.calls[0].extra1->height, 3u);  // the unit-3 table
        }
        // Sharpening comes last when it runs, and it gets no lookup table, unlike the correction.
        if (c.sharpen) {
            EXPECT_EQ(d.calls.back().passes, std::vector<std::string>{"Gain"});
            EXPECT_EQ(d.calls.back().flags, c.sharpFlags);
            EXPECT_EQ(d.calls.back().extra1, nullptr);
        }
        // The key kernel ran every time.
        const auto seen = rig.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].entry, "ShaderKernel_KvColorSecondaryKey");
    }
}

// The engine's colour-space setting picks one of two kernel entries. The aware one takes an extra
// argument ahead of the source frame, which moves the source from index 3 to index 4.
TEST(SecondaryLayer, TheKeyKernelWritesTheScratchMemory) {
    for (bool aware : {false, true}) {
        SSecondaryRig rig;
        rig.engine.SetColorSpaceAware(aware);
        rig.SetVar("Denoise", 0.5);
        rig.SetVar("invert.x", 1.0);
        rig.SetVar("strength.w", 0.25);
        rig.SetVar("oneInLinearSpace.y", 0.5);
        SDispatcherStandIn d(rig.device);
        ASSERT_TRUE(rig.RunStandIn(d));
        const auto seen = rig.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].entry, aware ? "ShaderKernel_KvColorSecondaryKey_CSAware" : "ShaderKernel_KvColorSecondaryKey");
        const auto& a = seen[0].args;
        EXPECT_EQ(a[0].height, 2u);  // the unit-2 table
        EXPECT_EQ(a[1].data, FramePixels(rig.key));
        // The layer's variables arrive packed in one float block: invert.x is at 0, strength.w at
        // 11 and, for the aware kernel, oneInLinearSpace.y at 13. Reordering the block on one side
        // only would make the kernel read the wrong values.
        EXPECT_EQ(a[2].floats[0], 1.0f);
        EXPECT_EQ(a[2].floats[11], 0.25f);
        if (aware) {
            EXPECT_EQ(a[2].floats[13], 0.5f);
        }
        EXPECT_EQ(a[aware ? 4 : 3].data, FramePixels(rig.input));
        // The trailing arguments are counted from the end because the two entries differ in
        // length. The frame is 8 by 4.
        EXPECT_EQ(a[a.size() - 3].U32(), 8u);
        EXPECT_EQ(a[a.size() - 2].U32(), 4u);
        EXPECT_EQ(a.back().U32(), 1u);
    }
}

// The device is asked for blur divided by pixel size, so 2 with a pixel size of 0.5 asks for 4. A
// pixel size of zero, below zero or NaN counts as 1, which leaves the 2 as it is. A blur of 0.01,
// NaN or infinity asks for nothing, while 0.02 is already enough.
TEST(SecondaryLayer, TheBlurDividesByAUsablePixelSize) {
    const f64 nan = std::numeric_limits<f64>::quiet_NaN();
    const struct {
        f64 blur, pixel;
        bool pixelSet;
        f32 amount;  // 0: no blur
    } cases[] = {
        {0.01, 1, false, 0}, {2, 0.5, true, 4},  {2, 0, true, 2},         {2, -1, true, 2},
        {2, nan, true, 2},   {nan, 1, false, 0}, {0.02, 1, false, 0.02f}, {std::numeric_limits<f64>::infinity(), 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.blur) + " / " + std::to_string(c.pixel));
        SSecondaryRig rig;
        rig.SetVar("Blur", c.blur);
        // Rows without a pixel size leave the variable unset, so the default is covered along with
        // the unusable values.
        if (c.pixelSet) rig.SetVar("__PixelSize", c.pixel);
        SDispatcherStandIn d(rig.device);
        ASSERT_TRUE(rig.RunStandIn(d));
        if (c.amount == 0) {
            EXPECT_TRUE(SBlurLog::Amounts().empty());
        } else {
            ASSERT_EQ(SBlurLog::Amounts().size(), 1u);
            EXPECT_EQ(SBlurLog::Amounts()[0], c.amount);
        }
    }
    // A blur that fails fails the layer before any step.
    SSecondaryRig rig;
    rig.SetVar("Blur", 2);
    rig.SetVar("Shadows.x", 0.1);
    // This has to follow the rig's construction, which sets the result back to success.
    SBlurLog::Result() = KG::kErrorKernelFailed;
    SDispatcherStandIn d(rig.device);
    EXPECT_FALSE(rig.RunStandIn(d));
    EXPECT_TRUE(d.calls.empty());
}

// Every case breaks one precondition and expects false with no hand-over. Even the table needed
// only by the correction has to be found before the first step is dispatched, or a frame could be
// left half processed.
TEST(SecondaryLayer, FailuresBeforeTheFirstStepLeaveTheFramesAlone) {
    const struct {
        const char* what;
        int kind;
    } cases[] = {{"invalid converter parameters", 0},
                 {"no unit-2 table", 1},
                 {"no key memory", 2},
                 {"a key memory too small", 3},
                 {"a key kernel launch that fails", 4},
                 {"no unit-3 table for the correction", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SSecondaryRig rig;
        // Without a correction to start, the missing unit-3 table would not matter and the last
        // case would render normally.
        rig.SetVar("Shadows.x", 0.1);
        moxcore::debug::SetTraceLevel("QUORAN", 8);
        moxcore::debug::TraceCapture traces;
        switch (c.kind) {
            case 0:
                rig.engine.SetColorSpaceAware(true);
                rig.params->status = KG::ColorConvertParams::kStatusInvalid;
                break;
            case 1:
                // The rig adds the unit-2 table first and the unit-3 table last, so erasing the
                // front here and popping the back below each removes the intended one.
                rig.layer->m_LookupTables.erase(rig.layer->m_LookupTables.begin());
                break;
            case 2:
                rig.scratch.reset();
                break;
            case 3:
                // A 2 by 2 key cannot hold one entry for each pixel of the 8 by 4 input.
                rig.key = rig.MakeKey(2, 2);
                break;
            case 4:
                // The first launch of a render is the key kernel, so the fault hits it before any
                // step.
                rig.device->InjectFault(KG::Op::Launch, 1, KG::kErrorKernelFailed);
                break;
            case 5:
                rig.layer->m_LookupTables.pop_back();
                break;
        }
        SDispatcherStandIn d(rig.device);
        EXPECT_FALSE(rig.RunStandIn(d));
        EXPECT_TRUE(d.calls.empty());
        // Invalid converter parameters are found before the key kernel is launched, and they leave
        // exactly one trace line. Lines containing "Inserting" are filtered out so that they do
        // not disturb the comparison.
        if (c.kind == 0) {
            EXPECT_TRUE(rig.Seen().empty());
            std::vector<std::string> texts;
            for (const auto& l : traces.GetLines())
                if (l.message.find("Inserting") == std::string::npos) texts.push_back(std::to_string(l.level) + " " + l.message);
            EXPECT_EQ(texts, std::vector<std::string>{"7 Invalid color converter parameters\r\n"});
        }
        // The trace level is global, so it is cleared after each case to keep it from reaching
        // later tests.
        moxcore::debug::ClearTraceLevel("QUORAN");
    }
}

// Each step reads the running image and writes a frame that is neither
// its source nor the caller's input; the result ends in the output.
TEST(SecondaryLayer, EveryStepReadsTheRunningImageAndTheResultEndsInTheOutput) {
    // All 20 combinations of five modes with correction and sharpening on or off are run, because
    // the number of steps decides which frames are swapped.
    for (f64 showKey : {0.0, 1.0, 2.0, 3.0, -1.0})
        for (bool correction : {false, true})
            for (bool sharpen : {false, true}) {
                SCOPED_TRACE(std::to_string(showKey) + (correction ? " correction" : "") + (sharpen ? " sharpen" : ""));
                SSecondaryRig rig;
                rig.SetVar("ShowKey", showKey);
                if (correction) rig.SetVar("Contrast", 0.3);
                if (sharpen) rig.SetVar("Sharpness", 0.3);
                // The caller's frame is remembered here because the render may point the output
                // reference at another one.
                SB::VideoFrameRef callerOutput = rig.output;
                SDispatcherStandIn d(rig.device);
                ASSERT_TRUE(rig.RunStandIn(d));
                SB::IVideoFrame* running = rig.input.get();
                for (const SHandOverRecord& h : d.calls) {
                    // The chain starts at the input, and each hand-over must read what the one
                    // before it wrote. Reading and writing the same frame would let a step see its
                    // own partial result, so the two must differ.
                    EXPECT_EQ(h.input, running);
                    EXPECT_NE(h.output, h.input);
                    EXPECT_NE(h.output, rig.input.get());
                    running = h.output;
                }
                if (d.calls.empty()) {
                    EXPECT_EQ(rig.output, callerOutput);
                } else {
                    EXPECT_EQ(rig.output.get(), running);
                    // The first step writes to the caller's frame. Later steps may need another
                    // one, so the output reference has to follow the last frame written.
                    EXPECT_EQ(d.calls[0].output, callerOutput.get());
                }
            }
}

// The same through the engine's dispatcher: the input is write-protected,
// and the last launch writes the frame the output reference ends on.
TEST(SecondaryLayer, ThroughTheDispatcherNoProtectedFrameIsWritten) {
    for (f64 showKey : {0.0, 1.0, 3.0})
        for (bool sharpen : {false, true}) {
            SCOPED_TRACE(std::to_string(showKey) + (sharpen ? " sharpen" : ""));
            SSecondaryRig rig;
            rig.SetVar("ShowKey", showKey);
            rig.SetVar("Contrast", 0.3);
            if (sharpen) rig.SetVar("Sharpness", 0.3);
            // The protection makes the device record any write to the input, which the empty
            // record list below rules out.
            static_cast<PN::GPUVideoFrame*>(rig.input.get())->SetWriteProtected(true);
            // Launches from building the rig are dropped, so record 0 is the key kernel.
            rig.device->ClearLaunchRecords();
            ASSERT_TRUE(rig.Render());
            EXPECT_TRUE(rig.device->GetProtectionRecords().empty());
            const auto records = rig.device->GetLaunchRecords();
            // The key kernel and at least one step must have run: Contrast starts the correction
            // in modes 0 and 1, and mode 3 makes its fills.
            ASSERT_GE(records.size(), 2u);
            EXPECT_STREQ(records[0].entry, "ShaderKernel_KvColorSecondaryKey");
            for (const auto& r : records) EXPECT_GE(r.status, 0) << r.entry;
            const auto seen = rig.Seen();
            ASSERT_FALSE(seen.empty());
            // The last launch's written frame: its first written memory or image.
            const u8* written = nullptr;
            // The loop stops at the first match, so it relies on the destination coming before any
            // source memory in the argument list.
            for (const auto& a : seen.back().args)
                if ((a.kind == KG::ElementKind::Image && a.access == 2) || (!written && a.kind == KG::ElementKind::Memory)) {
                    written = a.data;
                    break;
                }
            EXPECT_EQ(written, FramePixels(rig.output));
            EXPECT_NE(rig.output, rig.input);
        }
}

// With neutral settings no step writes the output, yet the caller still expects an image there.
// The pixels have to be copied into the caller's frame, since the reference itself must stay the
// same.
TEST(SecondaryLayer, WithNothingToDoTheOutputHoldsTheInput) {
    SSecondaryRig rig;
    auto* in = reinterpret_cast<f32*>(SB::QueryInterface<PN::IHardwareResidentBufferAccessVideoFrame>(rig.input)->GetBufferHandle());
    // All 128 floats of the 8 by 4 frame get different values, so a shifted or incomplete copy
    // shows up in the 512-byte comparison below.
    for (u32 i = 0; i < 8 * 4 * 4; ++i) in[i] = f32(i);
    SB::VideoFrameRef out = rig.output;
    ASSERT_TRUE(rig.Render());
    EXPECT_EQ(rig.output, out);
    EXPECT_EQ(std::memcmp(FramePixels(rig.output), in, 8 * 4 * 16), 0);
    EXPECT_EQ(rig.Seen().size(), 1u);  // the key only
}

}  // namespace

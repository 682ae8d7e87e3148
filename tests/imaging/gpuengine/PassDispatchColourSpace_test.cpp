// The colour-space-aware kernels: the kernel choice, the parameter check,
// the copy and its report, the traces of the passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DispatchTestSupport.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/moxcore/MoxTrace.h"

using namespace Tintora;
using vxtest::SCall;
using vxtest::SDispatchRig;

namespace {

// Runs passes with the engine's colour-space mode on or off and judges them by what the rig's
// device recorded: call counts, launches and written pixels. Usually a test builds an
// SDispatchRig, sets the mode, spoils the parameters or injects a fault, runs passes by name and
// compares. CPassTraces is opened in a block of its own around the run, so its lines are copied
// out before the trace levels are cleared. The expected lines are compared as whole lists, so both
// their order and the absence of other lines count.
const char* const kAwarePasses[] = {"KvColor.BasicCorrection",
                                    "KvColor.BasicCorrection3",
                                    "KvColor.LookAdjustments",
                                    "KvColor.SecondaryLayer",
                                    "KvColor.ToneCurves",
                                    "KvColor.Wheels",
                                    "ColorCurves",
                                    "Linearize",
                                    "Convolve",
                                    "ConvolveH",
                                    "ConvolveV"};

// Traces of the passes (the uniform-cache inserts at level 10 left out).
class CPassTraces {
public:
    // The capture member is constructed before this body runs, so it already exists when the
    // levels go up.
    CPassTraces() {
        moxcore::debug::SetTraceLevel("QUORAN", 10);
        moxcore::debug::SetTraceLevel("moxcore.StructuredLogging", 3);
    }
    // The body runs before m_Capture is destroyed, so the levels are lowered while the capture
    // still exists.
    ~CPassTraces() {
        moxcore::debug::ClearTraceLevel("QUORAN");
        moxcore::debug::ClearTraceLevel("moxcore.StructuredLogging");
    }
    // Gives each line as "category/level: message". The message keeps its "\r\n", which is why the
    // expected texts end in it. The result is a copy and outlives the capture.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& l : m_Capture.GetLines())
            if (l.level <= 8) out.push_back(l.category + "/" + std::to_string(l.level) + ": " + l.message);
        return out;
    }

private:
    moxcore::debug::TraceCapture m_Capture;
};

// Two traps are set, an invalid status and a fault on the first parameter copy. Either would show
// if a plain pass touched the parameters; a successful run with both counters at zero proves that
// it does not.
TEST(PassDispatchColourSpace, WithTheFlagClearTheParametersAreNeverRead) {
    for (const char* name : kAwarePasses) {
        SCOPED_TRACE(name);
        SDispatchRig rig;
        rig.params->status = KG::ColorConvertParams::kStatusInvalid;
        rig.device->InjectFault(KG::Op::CopyColorParams, 1, -5);
        ASSERT_TRUE(rig.Run({name}));
        const auto seen = rig.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].entry, FindDevicePass(name)->entry);
        EXPECT_EQ(rig.device->GetCallCount(KG::Op::CopyColorParams), 0u);
        EXPECT_EQ(rig.device->GetCallCount(KG::Op::LoadGlobal), 0u);
    }
}

// The parameter check has to come before any device work. A pass refused here leaves no global,
// kernel or upload behind, and the counters below must all still be zero.
TEST(PassDispatchColourSpace, UnusableParametersFailBeforeAnyGlobalKernelOrBuffer) {
    for (const char* name : kAwarePasses) {
        SCOPED_TRACE(name);
        SDispatchRig rig;
        rig.engine.SetColorSpaceAware(true);
        rig.params->status = KG::ColorConvertParams::kStatusInvalid;
        rig.Set("w1", 1, 2, 3, 4);
        std::vector<std::string> lines;
        {
            CPassTraces traces;
            EXPECT_FALSE(rig.Run({name}));
            lines = traces.Lines();
        }
        // "ColorCurves" expects two lines, its level 8 announcement and then the level 7 refusal;
        // "KvColor.Wheels" expects the refusal alone.
        std::vector<std::string> want;
        const SDevicePass* pass = FindDevicePass(name);
        // The curves and the convolutions announce their kernel first.
        if (pass->row->family == PassFamily::ColorCurves || pass->row->family == PassFamily::Convolution)
            want.push_back(std::string("QUORAN/8: ") + pass->row->trace + "\r\n");
        want.push_back("QUORAN/7: Invalid color converter parameters\r\n");
        EXPECT_EQ(lines, want);
        for (KG::Op op : {KG::Op::LoadGlobal, KG::Op::CopyColorParams, KG::Op::LoadKernel, KG::Op::CopyHostToDevice, KG::Op::Launch})
            EXPECT_EQ(rig.device->GetCallCount(op), 0u) << u32(op);
    }
    // No parameters at all count as unusable.
    SDispatchRig rig;
    rig.engine.SetColorSpaceAware(true);
    // A null parameter pointer takes the same path as an invalid status: the run fails and nothing
    // is copied.
    rig.engine.m_pColorParams.reset();
    EXPECT_FALSE(rig.Run({"KvColor.Wheels"}));
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::CopyColorParams), 0u);
}

// One failed copy is reported twice, as a structured log entry with fields and as a plain trace.
// The pass then fails without launching.
TEST(PassDispatchColourSpace, AFailedCopyIsLoggedAndTracedWithItsResultAndVendor) {
    SDispatchRig rig(3, 3);  // NVIDIA
    rig.engine.SetColorSpaceAware(true);
    rig.device->InjectFault(KG::Op::CopyColorParams, 1, -5);
    // One byte of the output serves as a sample; it must be the same after the failed run.
    const u8 before = vxtest::FramePixels(rig.output)[0];
    // Declared outside the block below because the log messages are read after the traces have
    // been closed.
    moxcore::logging::LogCapture log;
    std::vector<std::string> lines;
    {
        CPassTraces traces;
        EXPECT_FALSE(rig.Run({"KvColor.Wheels"}));
        lines = traces.Lines();
    }
    const auto messages = log.GetMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, 3);
    EXPECT_EQ(messages[0].category, "moxcore.StructuredLogging");
    EXPECT_EQ(messages[0].message, "Error: CopyColorParams API failed");
    ASSERT_EQ(messages[0].fields.size(), 2u);
    EXPECT_EQ(messages[0].fields[0].name, "result");
    // Fields hold JSON text, so the number stands bare while the vendor string carries its own
    // quotes.
    EXPECT_EQ(messages[0].fields[0].json, "-5");
    EXPECT_EQ(messages[0].fields[1].name, "vendor");
    EXPECT_EQ(messages[0].fields[1].json, "\"NVIDIA\"");
    // The structured entry also appears as a trace of its own category, and it comes before the
    // pass's line. That second line spells the pass without its dot.
    const std::vector<std::string> want = {
        "moxcore.StructuredLogging/3: Error: CopyColorParams API failed, result: -5, vendor: \"NVIDIA\"\r\n",
        "QUORAN/7: CopyColorParams API in KvColorWheels failed with result -5 for vendor NVIDIA\r\n"};
    EXPECT_EQ(lines, want);
    EXPECT_TRUE(rig.Records().empty());
    EXPECT_EQ(vxtest::FramePixels(rig.output)[0], before);
}

// Wheels, Wheels and LookAdjustments use two modules, hence two global loads but three copies. One
// more Wheels run in the same context adds a copy and no load, giving 2 and 4.
TEST(PassDispatchColourSpace, GlobalsLoadOncePerModuleAndContextTheCopyOncePerPass) {
    SDispatchRig rig(0, 3);
    rig.engine.SetColorSpaceAware(true);
    ASSERT_TRUE(rig.Run({"KvColor.Wheels", "KvColor.Wheels", "KvColor.LookAdjustments"}));
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::LoadGlobal), 2u);
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::CopyColorParams), 3u);
    ASSERT_TRUE(rig.Run({"KvColor.Wheels"}));
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::LoadGlobal), 2u);
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::CopyColorParams), 4u);
    const auto seen = rig.Seen();
    // The launches of both runs are counted together, 3 + 1, because they collect until Seen is
    // called.
    ASSERT_EQ(seen.size(), 4u);
    // The colour field holds the module's global on a CUDA device.
    EXPECT_NE(seen[0].args[3].data, nullptr);
}

// Zero flags choose Delinearize and nonzero flags choose Linearize. The top-bit case matters: a
// test of bit 0 alone, or a signed "greater than zero", would send 0x80000000 the wrong way.
TEST(PassDispatchColourSpace, LinearizeFlagsChooseTheDirection) {
    struct SCase {
        u32 flags;
        const char *module, *entry, *trace;
    };
    const SCase cases[] = {{0, "Delinearize", "ShaderKernel_Delinearize_CSAware", "QUORAN/8: Delinearize kernel invoked\r\n"},
                           {1, "Linearize", "ShaderKernel_Linearize_CSAware", "QUORAN/8: Linearize kernel invoked\r\n"},
                           {0x80000000u, "Linearize", "ShaderKernel_Linearize_CSAware", "QUORAN/8: Linearize kernel invoked\r\n"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.entry);
        SDispatchRig rig;
        rig.engine.SetColorSpaceAware(true);
        SCall call;
        call.flags = c.flags;
        std::vector<std::string> lines;
        {
            CPassTraces traces;
            ASSERT_TRUE(rig.Run({"Linearize"}, call));
            lines = traces.Lines();
        }
        EXPECT_EQ(lines, std::vector<std::string>{c.trace});
        const auto seen = rig.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].module, c.module);
        EXPECT_EQ(seen[0].entry, c.entry);
        // This pass has no uniform block, so nothing is uploaded in either direction.
        EXPECT_EQ(rig.device->GetCallCount(KG::Op::CopyHostToDevice), 0u);
    }
}

// Both modes write the structured report when the kernel cannot load. The aware mode adds the
// kernel announcement before it and a plain trace after it.
TEST(PassDispatchColourSpace, ALinearizeKernelThatCannotLoadWritesTheLeakReport) {
    for (bool aware : {true, false}) {
        SCOPED_TRACE(aware ? "colour-space-aware" : "plain");
        SDispatchRig rig(3, 3);
        rig.engine.SetColorSpaceAware(aware);
        rig.device->InjectFault(KG::Op::LoadKernel, 1, KG::kErrorInvalidKernel);
        moxcore::logging::LogCapture log;
        std::vector<std::string> lines;
        {
            CPassTraces traces;
            EXPECT_FALSE(rig.Run({"Linearize"}));
            lines = traces.Lines();
        }
        const auto messages = log.GetMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, "Error: known gpu memory leaking, Tintora Color HASH_LINEARIZE launch kernel failed");
        EXPECT_EQ(messages[0].function, "Tintora::CVxKGCompositingEngine::bInvokeKernels");
        ASSERT_EQ(messages[0].fields.size(), 2u);
        // The result is printed as a signed number: 0xA00F0001 is 2685337601, and less 2^32 that
        // gives -1609629695, the value in the traces below.
        EXPECT_EQ(messages[0].fields[0].json, std::to_string(i32(0xA00F0001u)));
        std::vector<std::string> want;
        // The announcement is written before the kernel is loaded, so it appears even though the
        // load fails. It names Delinearize because the call sets no flags.
        if (aware) want.push_back("QUORAN/8: Delinearize kernel invoked\r\n");
        want.push_back(
            "moxcore.StructuredLogging/3: Error: known gpu memory leaking, Tintora Color HASH_LINEARIZE launch kernel failed, result: "
            "-1609629695, vendor: \"NVIDIA\"\r\n");
        if (aware)
            want.push_back(
                "QUORAN/7: GPU memory leaking, Tintora Color HASH_LINEARIZE launch kernel failed with result -1609629695 for vendor "
                "NVIDIA\r\n");
        EXPECT_EQ(lines, want);
    }
}

// Five plain passes run in one call, and the exact comparison shows that four of them stay silent.
// The launches are then read in pass order: index 0 is Linearize, index 1 the tone curves.
TEST(PassDispatchColourSpace, PlainKernelsTakeTheirValuesAndOnlyTheSecondaryLayerTraces) {
    SDispatchRig rig;
    // Neither Gamma nor prePostScale exist.
    std::vector<std::string> lines;
    {
        CPassTraces traces;
        ASSERT_TRUE(rig.Run({"Linearize", "KvColor.ToneCurves", "KvColor.Wheels", "KvColor.SecondaryLayer", "ColorCurves"}));
        lines = traces.Lines();
    }
    EXPECT_EQ(lines, std::vector<std::string>{"QUORAN/8: SecondaryLayer kernel invoked\r\n"});
    const auto seen = rig.Seen();
    ASSERT_EQ(seen.size(), 5u);
    // Argument 7 carries Gamma by value. With no such variable in the script it reads as 0, not as
    // a neutral 1.
    EXPECT_EQ(seen[0].args[7].F32(), 0.0f);
    const f32 zero[4] = {};
    // Compares 16 bytes, the four floats of prePostScale, which are zero for the same reason.
    EXPECT_EQ(std::memcmp(seen[1].args[7].value, zero, 16), 0);
    // The first two passes uploaded nothing; the first upload is the third pass's.
    SDispatchRig other;
    // A rig of its own starts with an upload count of zero, so the uploads of the other three
    // passes cannot blur the result.
    ASSERT_TRUE(other.Run({"Linearize", "KvColor.ToneCurves"}));
    EXPECT_EQ(other.device->GetCallCount(KG::Op::CopyHostToDevice), 0u);
}

}  // namespace

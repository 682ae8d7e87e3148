// The device render script: steps, commands, shortcuts, the sweep, the
// failure path, the frame geometry with and without the sequence suite,
// operands and the render services hook.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineTestSupport.h"
#include "imaging/grading/document/VxRenderServices.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "platform/hostsuites/HsSuites.h"
#include "platform/moxcore/MoxAssert.h"
#include "platform/moxcore/MoxLogging.h"

using namespace vxtest;
using Engine = CVxKGCompositingEngine;

namespace {

// Tests compare this count before and after a render, so launches made while a rig is set up do
// not matter.
u64 Launches(const KG::DeviceRef& d) { return d->GetCallCount(KG::Op::Launch); }

// Each script is run for its return value, and pairs of rows show the rules. "frame|*pop" fails
// with one operand, while "frame|*Pushed|*pop" succeeds because the middle step leaves something
// for "*pop" to take. Blank steps between bars are skipped, so "|||frame|||" behaves like "frame".
TEST(DeviceRenderScript, StepsAndCommandsTable) {
    struct SRow {
        const char* script;
        bool ok;
    } rows[] = {
        {"frame", true},
        {"?", true},
        {"", true},
        {"|||frame|||", true},
        {"frame|*pop", false},
        {"*push|frame", false},
        {"frame|*lut", false},
        {"frame|frame|*lut", false},
        {"frame|*MASK anything at all", true},
        {"frame|*Pushed|*pop", true},
        {"*Pushed", false},
        {"frame|*noop", false},
        {"frame|*over", false},
        {"missing-input", false},
        {"frame|*push|*pop|*fade 0.5", true},
        {"frame|*push|*pop|*fade! 0.5", true},
        {"?|?|*fade 0.5", true},
        {"frame|?|*fade 0.5", true},
    };
    // A new rig per row keeps operators and references left by one script from helping the next
    // one succeed.
    for (const SRow& row : rows) {
        SEngineRig r;
        const u64 before = Launches(r.device);
        EXPECT_EQ(r.Run(row.script), row.ok) << row.script;
        // The device is only held for the render.
        EXPECT_EQ(r.engine.m_pDevice, nullptr) << row.script;
        // Both device pointers must be cleared on failing rows as well, so an early return from a
        // render has to release them too.
        EXPECT_EQ(r.engine.m_pDeviceCompanion, nullptr) << row.script;
        // Nothing here reaches the device: shortcuts drop the equal pairs.
        EXPECT_EQ(Launches(r.device), before) << row.script;
        // This holds for failed rows as well: a script that stops halfway may not leave another
        // frame in the reference.
        EXPECT_EQ(r.output, r.input) << row.script;
    }
}

// An operator lives as long as renders keep naming it: a successful render sweeps those it did not
// use. The script "?" is the exception tested first, since it renders nothing and must leave both
// operators in place.
TEST(DeviceRenderScript, PlaceholderKeepsReferenceAndSweepsNothing) {
    SEngineRig r;
    SGrading a, b;
    r.AddGrading("*A", a);
    r.AddGrading("*B", b);
    ASSERT_TRUE(r.Run("frame|*A|*B"));
    ASSERT_NE(r.engine.FindOperator("*B"), nullptr);
    // "?" leaves the reference as it is and does not sweep.
    SB::VideoFrameRef other = MakeEngineFrame(r.device, 2, 2);
    // A frame other than the input makes a write to the reference visible, even one that only put
    // the input back.
    r.output = other;
    EXPECT_TRUE(r.Run("?"));
    EXPECT_EQ(r.output, other);
    EXPECT_NE(r.engine.FindOperator("*B"), nullptr);
    // A render that uses A only removes B; the built-ins stay.
    EXPECT_TRUE(r.Run("frame|*A"));
    EXPECT_NE(r.engine.FindOperator("*A"), nullptr);
    EXPECT_EQ(r.engine.FindOperator("*B"), nullptr);
    // Unlike "?", the empty script does sweep, so "*A" goes although no other operator was asked
    // for.
    EXPECT_TRUE(r.Run(""));
    EXPECT_EQ(r.engine.FindOperator("*A"), nullptr);
    // Neither "*lut" nor "*fade" was named by any script here, so their survival shows that the
    // sweep passes over built-ins.
    EXPECT_NE(r.engine.FindOperator("*lut"), nullptr);
    EXPECT_NE(r.engine.FindOperator("*fade"), nullptr);
    // The reference still held the 2 by 2 frame after the "?" run; the renders since then have
    // moved it back to the input.
    EXPECT_EQ(r.output, r.input);
}

// "*grading7" survives a render that does not name it, where "*A" in the test above is swept. The
// second half shows that "*noop" has no built-in meaning as a script step: it fails until a
// grading is registered under that name.
TEST(DeviceRenderScript, GradingNamesKeepTheirOperatorsAndNoopIsAnOperator) {
    SEngineRig r;
    SGrading g, noop;
    r.AddGrading("*grading7", g);
    ASSERT_TRUE(r.Run("frame|*grading7"));
    ASSERT_TRUE(r.Run("frame"));
    EXPECT_NE(r.engine.FindOperator("*grading7"), nullptr);
    EXPECT_FALSE(r.Run("frame|*noop"));
    r.AddGrading("*noop", noop);
    EXPECT_TRUE(r.Run("frame|*noop"));
}

// The provider hands out the input under the name "other", so the script gets one operand before
// "*pop" fails. The reference holds a different 2 by 2 frame, which makes an early write of the
// operand show up.
TEST(DeviceRenderScript, FailureLogsAssertsAndLeavesTheReference) {
    SEngineRig r;
    SB::VideoFrameRef other = MakeEngineFrame(r.device, 2, 2);
    r.output = other;
    r.provider.SetVideoFrame("other", &r.input);
    moxcore::logging::LogCapture logs;
    moxcore::debug::AssertCapture asserts;
    EXPECT_FALSE(r.Run("other|*pop"));
    EXPECT_EQ(r.output, other);
    EXPECT_EQ(r.engine.m_pDevice, nullptr);
    // One failed render reports exactly once. This has to be an ASSERT, because the next line
    // reads the first record.
    ASSERT_EQ(asserts.Count(), 1u);
    const auto report = asserts.Records()[0];
    EXPECT_EQ(report.condition, "false");
    EXPECT_EQ(report.file, "VxKGCompositingEngine");
    // File, line and function are compared with fixed values, so the report has to carry these
    // literals and must not follow the place of the code in its source file.
    EXPECT_EQ(report.line, 579);
    EXPECT_EQ(report.function, "Tintora::CVxKGCompositingEngine::bRender");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the message is free to vary.
    EXPECT_EQ(report.message.rfind("Error: ", 0), 0u);
    bool logged = false;
    // One log entry from the render function is enough; other messages may be logged around it.
    for (const auto& m : logs.GetMessages()) logged = logged || m.function == "Tintora::CVxKGCompositingEngine::bRender";
    EXPECT_TRUE(logged);
}

// A frame in host memory gives the engine no device to render with. That is an ordinary refusal,
// reported by the return value alone, in contrast to a script error, which raises an assert.
TEST(DeviceRenderScript, FrameWithoutDeviceFailsQuietly) {
    SEngineRig r;
    auto host = std::make_shared<PN::HostMemoryVideoFrame>(4, 2, moxmediatypes::kPixelFormat_DeviceFloatA, 16, 64);
    SB::VideoFrameRef frame = host;
    moxcore::debug::AssertCapture asserts;
    EXPECT_FALSE(r.engine.bRender(CVxString("frame"), &r.provider, &frame, 0x7FFFFFFF, 1.0, 0));
    EXPECT_EQ(asserts.Count(), 0u);
    // A null reference pointer has to be turned down with false before anything reads through it.
    EXPECT_FALSE(r.engine.bRender(CVxString("frame"), &r.provider, nullptr, 0x7FFFFFFF, 1.0, 0));
}

// The three names climb out of a folder, give an absolute path, and name a file that does not
// exist. Each must fail the render without adding a list entry or counting a load, so a refused
// name leaves nothing behind for a later render to find.
TEST(DeviceRenderScript, CalibrationLUTFilesStayInTheirFolders) {
    SEngineRig r;
    moxcore::debug::AssertCapture asserts;
    for (const char* step : {"frame|../../etc/passwd|*lut", "frame|/etc/passwd|*lut", "frame|no-such.cube|*lut"})
        EXPECT_FALSE(r.Run(step)) << step;
    EXPECT_EQ(r.engine.m_CalibrationList.size(), 0u);
    EXPECT_EQ(r.engine.m_uCalibrationLoads, 0u);
}

// ---- geometry ----

TEST(DeviceRenderGeometry, SequenceBoundsScaleAndRatio) {
    // In the second row the scale 2 halves 1920 by 1080 to 960 by 540, and the 2/1 ratio then
    // doubles the width back to 1920. The rejected rows give no expected sizes. They cover a zero,
    // negative, NaN or infinite scale, a zero numerator or denominator, and a zero frame ratio.
    struct SRow {
        i32 bounds[4];
        f64 scale;
        i32 num, den;
        f64 frameRatio;
        i32 x, y;
        bool ok;
        f64 w, h, ox, oy;
    } rows[] = {
        {{0, 0, 1920, 1080}, 1, 1, 1, 1, 0, 0, true, 1920, 1080, 0, 0},
        {{0, 0, 1920, 1080}, 2, 2, 1, 1, 10, 20, true, 1920, 540, 940, -40},
        {{0, 0, 1920, 1080}, 0, 1, 1, 1, 0, 0, false},
        {{0, 0, 1920, 1080}, -1, 1, 1, 1, 0, 0, false},
        {{0, 0, 1920, 1080}, std::nan(""), 1, 1, 1, 0, 0, false},
        {{0, 0, 1920, 1080}, std::numeric_limits<f64>::infinity(), 1, 1, 1, 0, 0, false},
        {{0, 0, 1920, 1080}, 1, 1, 0, 1, 0, 0, false},
        {{0, 0, 1920, 1080}, 1, 0, 0, 1, 0, 0, false},
        {{0, 0, 1920, 1080}, 1, 1, 1, 0, 0, 0, false},
    };
    for (const SRow& row : rows) {
        Engine::SGeometry g;
        const bool ok = Engine::ComputeGeometry(row.bounds, row.scale, row.num, row.den, row.frameRatio, row.x, row.y, g);
        // A mismatch ends the test here, so the size checks below never read a geometry that was
        // not computed.
        ASSERT_EQ(ok, row.ok) << row.scale << " " << row.num << "/" << row.den;
        if (!ok) continue;
        EXPECT_DOUBLE_EQ(g.width, row.w);
        EXPECT_DOUBLE_EQ(g.height, row.h);
        EXPECT_DOUBLE_EQ(g.offsetX, row.ox);
        EXPECT_DOUBLE_EQ(g.offsetY, row.oy);
    }
}

// The same 16 by 8 frame is rendered without a suite, with one, and with one but no sequence id.
// Only the middle case may take its size from the sequence; the others fall back to the frame and
// ignore the scale of 2.
TEST(DeviceRenderGeometry, SuiteOnlyWithASequence) {
    SEngineRig r(16, 8);
    // No suite: the frame's own size.
    ASSERT_TRUE(r.Run("frame", 2.0, 5));
    EXPECT_EQ(r.engine.m_dSequenceWidth, 16.0);
    EXPECT_EQ(r.engine.m_dSequenceHeight, 8.0);
    EXPECT_EQ(r.engine.m_dOffsetX, 0.0);
    {
        hostsuites::SequenceInfoStandIn suite({0, 0, 1920, 1080}, 2, 1);
        // The count is taken before the render and compared after it, so a suite that is acquired
        // but not released shows as a difference.
        const i64 outstanding = hostsuites::GetOutstandingAcquires();
        ASSERT_TRUE(r.Run("frame", 2.0, 5));
        // With bounds of 1920 by 1080, scale 2 and ratio 2/1, the width is 1920 / 2 * 2 = 1920 and
        // the height 1080 / 2 = 540.
        EXPECT_EQ(r.engine.m_dSequenceWidth, 1920.0);
        EXPECT_EQ(r.engine.m_dSequenceHeight, 540.0);
        EXPECT_EQ(r.engine.m_dOffsetX, 960.0);
        EXPECT_EQ(hostsuites::GetOutstandingAcquires(), outstanding);
        // No sequence: the suite is not asked.
        const u32 calls = suite.Calls();
        ASSERT_TRUE(r.Run("frame", 2.0, 0x7FFFFFFF));
        EXPECT_EQ(suite.Calls(), calls);
        EXPECT_EQ(r.engine.m_dSequenceWidth, 16.0);
        // A scale that cannot divide fails before dividing.
        EXPECT_FALSE(r.Run("frame", 0.0, 5));
        EXPECT_FALSE(r.Run("frame", std::nan(""), 5));
    }
    {
        // A zero denominator reported by the suite has to fail the whole render, not just the
        // geometry helper tested above.
        hostsuites::SequenceInfoStandIn suite({0, 0, 1920, 1080}, 1, 0);
        EXPECT_FALSE(r.Run("frame", 1.0, 5));
    }
}

// ---- operands ----

TEST(DeviceOperands, NoopQueuesAndCopies) {
    SEngineRig r;
    Engine::COperator noop(&r.engine, nullptr, 1, CVxString("*noop"));
    Engine::COperator other(&r.engine, nullptr, 1, CVxString("*other"));
    auto input = std::make_shared<SB::VideoFrameRef>(r.input);
    // Each call wraps the rig's own frame in a new operand. The last argument is true because the
    // rig keeps owning that reference; the next test shows both settings.
    auto make = [&] { return std::make_unique<Engine::COperandInstance>(new Engine::COperand(&r.engine, &r.input, nullptr, true)); };

    auto inst = make();
    // An empty queue does not count as all "*noop", so callers can tell nothing queued from only
    // "*noop" queued.
    EXPECT_FALSE(Engine::IsAllNoop(*inst));
    inst->m_Deferred.push_back({&noop, 0.0});
    EXPECT_TRUE(Engine::IsAllNoop(*inst));
    inst->m_Deferred.push_back({&other, 0.0});
    EXPECT_FALSE(Engine::IsAllNoop(*inst));

    // A copy has a queue of its own.
    Engine::COperandInstance copy(*inst);
    // Copying an instance shares the operand and raises its count to 2, while the queue is
    // duplicated. Work queued on one copy therefore does not reach the other.
    EXPECT_EQ(copy.m_pOperand, inst->m_pOperand);
    EXPECT_EQ(inst->m_pOperand->GetRefCount(), 2u);
    copy.m_Deferred.clear();
    EXPECT_EQ(inst->m_Deferred.size(), 2u);

    // Only "*noop" queued: the same instance comes back, queue empty.
    auto only = make();
    only->m_Deferred.push_back({&noop, 0.0});
    only->m_Deferred.push_back({&noop, 1.0});
    Engine::COperandInstance* before = only.get();
    // The unique_ptr goes in by reference and could come back holding another instance, so the
    // address is compared to show that "*noop" entries make no new result.
    r.engine.EvaluateDeferred(only, &r.provider, 1.0);
    EXPECT_EQ(only.get(), before);
    EXPECT_TRUE(only->m_Deferred.empty());
}

// The last constructor argument decides who frees the frame reference. Both halves copy the
// instance, so two holders share one operand and a missing or repeated release would upset the
// counts.
TEST(DeviceOperands, InputFramesOutliveTheirOperandsResultsDoNot) {
    SEngineRig r;
    const long uses = r.input.use_count();
    {
        Engine::COperandInstance a(new Engine::COperand(&r.engine, &r.input, nullptr, true));
        Engine::COperandInstance b(a);
    }
    EXPECT_EQ(r.input.use_count(), uses);
    std::weak_ptr<SB::IVideoFrame> result;
    {
        // After this line the heap reference is the only strong owner of the frame. The weak
        // pointer expires only if the operand deletes that reference along with its last instance.
        auto* owned = new SB::VideoFrameRef(MakeEngineFrame(r.device, 2, 2));
        result = *owned;
        Engine::COperandInstance a(new Engine::COperand(&r.engine, owned, nullptr, false));
        Engine::COperandInstance b(a);
    }
    EXPECT_TRUE(result.expired());
}

// Textures made from a provider's LUT are kept between renders and reused while the entries are
// unchanged. The address of the LUT is not enough to identify it, since its content can change in
// place.
TEST(DeviceOperands, ProviderLUTTexturesStayWhileTheirContentDoes) {
    SEngineRig r;
    CVx3DLUT cube;
    ASSERT_TRUE(cube.Allocate(5, true));
    r.provider.SetLUT("cube", &cube);
    ASSERT_TRUE(r.Run("frame|cube|*lut"));
    ASSERT_EQ(r.engine.m_LUTTextures.size(), 1u);
    CVxKGTexture* first = r.engine.m_LUTTextures.front().texture;
    // Each run starts again from the input, so the outcome does not depend on the frame left by
    // the run before.
    r.output = r.input;
    ASSERT_TRUE(r.Run("frame|cube|*lut"));
    EXPECT_EQ(r.engine.m_LUTTextures.front().texture, first);
    // Changed in place: a new texture, never the old content.
    cube.GetEntry(1, 1, 1)[0] = 0.25f;
    r.output = r.input;
    ASSERT_TRUE(r.Run("frame|cube|*lut"));
    // The size stays 1, so the stale texture is replaced instead of being kept beside the new one.
    ASSERT_EQ(r.engine.m_LUTTextures.size(), 1u);
    EXPECT_NE(r.engine.m_LUTTextures.front().texture, first);
    EXPECT_EQ(r.engine.m_LUTTextures.front().texture->GetEntry(1, 1, 1)[0], 0.25f);
    // The cube is declared after the rig and so is destroyed first; the provider has to drop its
    // address before then.
    r.provider.SetLUT("cube", nullptr);
}

// ---- services ----

TEST(DeviceRenderServices, DocumentDeviceEnginesComeFromTheHook) {
    // The hook has to be installed before the services are fetched, since they are the only way
    // this test reaches an engine.
    InstallEngine();
    IVxRenderServices* services = GetRenderServices();
    ASSERT_NE(services, nullptr);
    CVxKGCompositingEngine* engine = services->CreateDeviceEngine(SVxColorManagementSettings());
    ASSERT_NE(engine, nullptr);
    auto device = std::make_shared<KG::Device>();
    SB::VideoFrameRef frame = MakeEngineFrame(device, 4, 2);
    IVxRenderProvider* provider = services->CreateProvider();
    // The provider gets the address of the same reference that the render writes to, so the frame
    // must outlive the provider.
    provider->SetVideoFrame("frame", &frame);
    CVxString program("frame");
    // flags: the sequence id; time: the scale; version: the render flags.
    EXPECT_TRUE(services->bRender(engine, program, provider, &frame, 0x7FFFFFFF, 1.0, 9));
    // The 9 passed as the last argument has to arrive unchanged as the engine's render flags.
    EXPECT_EQ(engine->m_uRenderFlags, 9u);
    CVxString bad("frame|*pop");
    moxcore::debug::AssertCapture asserts;
    EXPECT_FALSE(services->bRender(engine, bad, provider, &frame, 0x7FFFFFFF, 1.0, 9));
    // The caller owns both objects but gives them back differently: the provider by plain delete,
    // the engine through the services that created it.
    delete provider;
    services->DeleteEngine(engine);
}

}  // namespace

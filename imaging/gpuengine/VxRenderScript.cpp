// The device render: set-up on the output frame's device, the frame
// geometry, the script's steps over the operand stack and the end-of-render
// sweep of operators no longer used.
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <string>

#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxTraceSite.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/markup/detail/VxEffectColorSpace.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "platform/hostsuites/HsSuites.h"
#include "platform/moxcore/MoxAssert.h"
#include "platform/moxcore/MoxClassRef.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/picton/PnGPUVideoFrame.h"
#include "platform/strandbase/SbColorSpaces.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using COperand = CVxKGCompositingEngine::COperand;
using COperandInstance = CVxKGCompositingEngine::COperandInstance;
using COperandList = CVxKGCompositingEngine::COperandList;

namespace {

// A sequenceID equal to this value skips the host query in bRender, so the render keeps the
// frame's own size and zero offsets.
constexpr i32 kNoSequence = 0x7FFFFFFF;

// Makes cache keys that ignore ASCII case. LUT paths and operator names both go through it, so
// "*Lut" and "*LUT" find the same operator. Literals compared with a key must therefore be upper
// case.
std::string UpperKey(const CVxString& s) {
    std::string u(s.GetText(), s.GetLength());
    for (char& c : u) c = VxToUpperAscii(c);
    return u;
}

// The device a frame lives on, as a shared reference (a frame that only
// knows the raw device lends it for the render).
KG::DeviceRef FrameDevice(const SB::VideoFrameRef& frame) {
    // An empty reference is the answer for a null frame and for one without the completion-event
    // interface. bRender then returns false before it has touched its device members.
    if (!frame || !SB::QueryInterface<PN::ICompletionEventVideoFrame>(frame)) return {};
    if (auto* gpu = dynamic_cast<PN::GPUVideoFrame*>(frame.get())) return gpu->GetSharedDevice();
    auto* access = SB::QueryInterface<PN::IGPUVideoFrame>(frame);
    KG::Device* raw = access ? access->GetDevice() : nullptr;
    // The empty owner means this reference points at the raw device without keeping it alive, so
    // the device has to outlive the render.
    return raw ? KG::DeviceRef(KG::DeviceRef(), raw) : KG::DeviceRef();
}

// The thrown value is a plain bool, not a std::exception. The catch-all in bRender turns it into a
// false result; a caller elsewhere has to catch it itself.
[[noreturn]] void Fail() { throw false; }

// Drops the instance next to the top (below = true) or the top itself.
void Drop(COperandList& stack, bool below) {
    // The list must hold at least one entry, or two when below is set, because stepping back from
    // the end of a shorter list is undefined.
    auto it = std::prev(stack.end());
    if (below) --it;
    stack.erase(it);
}

}  // namespace

// Serves LUTs from a list kept in order of use, least recent at the front and most recent at the
// back. The list owns the LUT, so the returned pointer holds only until later loads push that
// entry out. Failure throws through Fail and never returns null.
CVx3DLUT* CVxKGCompositingEngine::FindCalibrationLUT(const CVxString& name) {
    CVxString path;
    CVxGlobalSettings::Instance().FindLUTFile(path, name, CVxString());
    // An empty result is a name that would climb out of the folders.
    if (path.IsEmpty()) Fail();
    const std::string key = UpperKey(path);
    for (auto it = m_CalibrationList.begin(); it != m_CalibrationList.end(); ++it)
        if (it->key == key) {
            // Splicing relinks the node at the back without moving the LUT itself, so pointers
            // handed out earlier stay valid.
            m_CalibrationList.splice(m_CalibrationList.end(), m_CalibrationList, it);
            return m_CalibrationList.back().lut.get();
        }
    struct stat st {};
    // Folders and devices exist but are no LUT files.
    if (::stat(path.GetText(), &st) != 0 || !S_ISREG(st.st_mode)) Fail();
    auto lut = std::make_unique<CVx3DLUT>();
    if (!lut->LoadFromFile(path, false, 0, true)) Fail();
    ++m_uCalibrationLoads;
    // Eviction waits until the new file has loaded, so a bad file costs no cached entry.
    if (m_CalibrationList.size() >= kMaxCalibrationLUTs) m_CalibrationList.pop_front();
    m_CalibrationList.push_back(SCalibrationLUT{std::move(lut), key});
    return m_CalibrationList.back().lut.get();
}

// Converts the host's sequence rectangle into a size in frame pixels and the frame's offset. With
// bounds 1000 wide, scale 1, sequence ratio 2/1, frame ratio 1 and x = 0, the width becomes 2000
// and offsetX is -1 * ((1 - 2) * 1000 * 0.5) = 500. A false return leaves out untouched.
bool CVxKGCompositingEngine::ComputeGeometry(const i32 bounds[4], f64 scale, i32 ratioNum, i32 ratioDen, f64 frameRatio, i32 x, i32 y,
                                             SGeometry& out) {
    // Written as a negated comparison so that NaN is refused too; scale <= 0.0 would let it
    // through.
    if (!(scale > 0.0) || !std::isfinite(scale)) return false;
    if (ratioDen == 0 || ratioNum <= 0 || ratioDen < 0) return false;
    if (!(frameRatio > 0.0) || !std::isfinite(frameRatio)) return false;
    // Each bound is widened before the subtraction, since the difference of two extreme i32 values
    // can overflow.
    const f64 width = (f64(bounds[2]) - f64(bounds[0])) / scale;
    const f64 height = (f64(bounds[3]) - f64(bounds[1])) / scale;
    const f64 sequenceRatio = f64(ratioNum) / f64(ratioDen);
    out.offsetX = -scale * ((frameRatio - sequenceRatio) * width * 0.5 + f64(x) * frameRatio);
    out.offsetY = -scale * f64(y);
    out.width = (sequenceRatio / frameRatio) * width;
    out.height = height;
    return true;
}

// Runs the script from left to right as postfix steps separated by "|". A step without a leading
// "*" pushes an input, and one with it works on the top of the stack. In "a|b|*lut", a and b are
// pushed and "*lut" then takes both, with b as the texture. The bottom entry becomes the result in
// *frame.
bool CVxKGCompositingEngine::bRender(const CVxString& script, IVxCompDataProvider* provider, SB::VideoFrameRef* frame, i32 sequenceID,
                                     f64 scale, u32 renderFlags) {
    m_uRenderFlags = renderFlags;
    CVxString rest(script);
    COperandList stack, side;
    if (!frame) return false;
    KG::DeviceRef device = FrameDevice(*frame);
    if (!device) return false;
    m_pDevice = device;
    m_pDeviceCompanion = device->GetCompanion();
    auto release = [this] {
        m_pDevice.reset();
        m_pDeviceCompanion.reset();
    };
    // Once the device members are set, each return goes through here. The operands are dropped
    // first, while the device references are still held, and only then does release let the device
    // go.
    auto finish = [&](bool result) {
        stack.clear();
        side.clear();
        moxcore::config::ExecuteTopLevelFunction(release);
        return result;
    };
    if (SB::QueryInterface<PN::IHardwareResidentBufferAccessVideoFrame>(*frame)) m_bHardwareResident = true;

    // Geometry: the sequence's when the host describes it, else the frame's.
    const SB::FrameRect fb = (*frame)->GetBounds();
    m_dSequenceWidth = fb.width;
    m_dSequenceHeight = fb.height;
    m_dOffsetX = m_dOffsetY = 0.0;
    const hostsuites::BasicSuite* basic = hostsuites::GetBasicSuite();
    if (basic && sequenceID != kNoSequence) {
        const void* table = nullptr;
        // Failing to get the suite is tolerated and leaves the frame's own geometry in place. Once
        // the suite is there, a failed query or an unusable ratio fails the whole render.
        if (basic->AcquireSuite(hostsuites::kSequenceInfoSuite, hostsuites::kSequenceInfoSuiteVersion, &table) == hostsuites::kSuccess &&
            table) {
            const auto* suite = static_cast<const hostsuites::SequenceInfoSuite*>(table);
            hostsuites::SequenceRect r;
            std::uint32_t num = 1, den = 1;
            const bool got = suite->GetBounds(sequenceID, &r) == hostsuites::kSuccess &&
                             suite->GetPixelRatio(sequenceID, &num, &den) == hostsuites::kSuccess;
            // Released before the results are judged, so the acquire is paired on the failing path
            // as well.
            basic->ReleaseSuite(hostsuites::kSequenceInfoSuite, hostsuites::kSequenceInfoSuiteVersion);
            const i32 bounds[4] = {r.left, r.top, r.right, r.bottom};
            SGeometry g;
            // The host's ratio terms are unsigned. Values above the i32 range would turn negative
            // in the casts below, so they are refused first.
            const bool fits = num <= 0x7FFFFFFFu && den <= 0x7FFFFFFFu;
            if (!got || !fits ||
                !ComputeGeometry(bounds, scale, i32(num), i32(den), (*frame)->GetPixelAspectRatio().ToDouble(), fb.x, fb.y, g))
                return finish(false);
            m_dSequenceWidth = g.width;
            m_dSequenceHeight = g.height;
            m_dOffsetX = g.offsetX;
            m_dOffsetY = g.offsetY;
        }
    }

    // Frames carry no colour-space id yet: Rec. 709, as on the CPU.
    m_FrameColorSpace = SB::ColorSpaces::OR709;
    // Cleared first so that parameters left from an earlier render cannot satisfy the null check
    // below.
    m_pColorParams.reset();
    GetEffectColorConverterParams(m_FrameColorSpace, m_bColorSpaceAware, m_Settings, m_pColorParams, m_ColorParamsId);
    if (m_bColorSpaceAware && !m_pColorParams) {
        static CVxTraceSite site("QUORAN", 7);
        if (site.Enabled()) site.Trace("Color convert parameters for GPU are NULL in color space aware mode\r\n");
        return finish(false);
    }

    try {
        CVxString step;
        while (rest.TakeToken("|", step)) {
            // Empty steps are skipped, so "a||b" equals "a|b". The test also has to come before
            // the first character is read.
            if (step.IsEmpty()) continue;
            if (step.GetText()[0] != '*') {
                // ---- inputs ----
                if (step == "?") {
                    // An instance without an operand stands for an absent image. One-input
                    // operators ignore it, and a two-input operator passes its other side through.
                    stack.push_back(std::make_unique<COperandInstance>());
                    continue;
                }
                // The provider is asked before the LUT folders, frames first and then LUTs, so a
                // name it knows hides a calibration file of the same name. A name nobody knows
                // ends in Fail inside FindCalibrationLUT.
                if (provider) {
                    if (void* host = provider->GetVideoFrame(step)) {
                        auto* ref = static_cast<SB::VideoFrameRef*>(host);
                        stack.push_back(std::make_unique<COperandInstance>(new COperand(this, ref, nullptr, true)));
                        continue;
                    }
                    if (CVx3DLUT* lut = provider->GetLUT(step)) {
                        stack.push_back(std::make_unique<COperandInstance>(new COperand(this, *lut)));
                        continue;
                    }
                }
                stack.push_back(std::make_unique<COperandInstance>(new COperand(this, *FindCalibrationLUT(step))));
                continue;
            }
            // ---- commands ----
            if (step.StartsWith("*mask", false)) continue;
            if (step.StartsWith("*push", false)) {
                if (stack.empty()) Fail();
                // Pending operators run before the copy is taken, because the copy shares only the
                // operand and starts with an empty deferred list. The original stays on the main
                // stack.
                EvaluateDeferred(stack.back(), provider, scale);
                auto copy = std::make_unique<COperandInstance>();
                copy->m_pOperand = stack.back()->m_pOperand;
                if (copy->m_pOperand) copy->m_pOperand->AddRef();
                side.push_back(std::move(copy));
                continue;
            }
            if (step.StartsWith("*pop", false)) {
                if (side.empty()) Fail();
                stack.push_back(std::move(side.back()));
                side.pop_back();
                continue;
            }
            // ---- operators ----
            CVxString name, argText;
            CVxString args(step);
            args.TakeToken(" ", name);
            bool bang = false;
            // A trailing "!" is cut from the name and remembered. "*fade! 0.5" gives the name
            // "*fade", bang true and argument 0.5.
            if (name.GetLength() > 1 && name.GetText()[name.GetLength() - 1] == '!') {
                name.DeleteRight(1);
                bang = true;
            }
            if (name.Compare("*lut", 1) == 0) {
                if (stack.size() < 2) Fail();
                const COperand* top = stack.back()->m_pOperand;
                if (!top || !top->m_pTexture) Fail();
            }
            const std::string key = UpperKey(name);
            auto found = m_Operators.find(key);
            COperator* op = nullptr;
            if (found != m_Operators.end()) {
                op = found->second.get();
            } else {
                // A miss asks the provider for a grading under the name as spelled. The operator
                // made from it is stored under the upper-case key, so later steps and renders
                // reuse it until the sweep removes it.
                CVxGradingParamStorage* grading = provider ? provider->GetGrading(name) : nullptr;
                if (!grading) Fail();
                auto made = std::make_unique<COperator>(this, grading, 1, CVxString());
                op = made.get();
                m_Operators[key] = std::move(made);
            }
            op->m_bUsed = true;
            f64 argument = 0.0;
            if (args.TakeToken(" ", argText)) {
                // A missing or unreadable argument counts as 0.0, and words after the first are
                // ignored.
                f64 v = 0.0;
                if (argText.ToNumber(v, -DBL_MAX, DBL_MAX)) argument = v;
            }
            // One-input operators are only queued here with their argument. EvaluateDeferred
            // applies them when a push, a two-input operator or the end of the script needs the
            // image, which lets the shortcuts below compare or discard whole queues.
            if (op->m_uInputs <= 1) {
                if (stack.empty()) Fail();
                if (stack.back()->m_pOperand) stack.back()->m_Deferred.push_back({op, argument});
                continue;
            }
            // Two inputs: shortcuts that spare the device redundant work.
            if (stack.size() >= 2) {
                COperandInstance& t = *stack.back();
                COperandInstance& s = **std::prev(stack.end(), 2);
                bool done = true;
                // Both sides start from one operand, so only their queues can differ. A side whose
                // queue does nothing gives way to the other unless "!" was given, and equal queues
                // would yield equal images, so one side is enough.
                if (t.m_pOperand == s.m_pOperand) {
                    if (!t.m_pOperand) {
                        Drop(stack, false);
                    } else if (!bang && IsAllNoop(t)) {
                        Drop(stack, false);
                    } else if (!bang && IsAllNoop(s)) {
                        Drop(stack, true);
                    } else if (t.m_Deferred.size() == s.m_Deferred.size() &&
                               std::equal(t.m_Deferred.begin(), t.m_Deferred.end(), s.m_Deferred.begin(),
                                          [](const auto& a, const auto& b) { return a.Matches(b); })) {
                        Drop(stack, false);
                    } else {
                        done = false;
                    }
                } else if (!t.m_pOperand) {
                    Drop(stack, false);
                } else if (!s.m_pOperand) {
                    Drop(stack, true);
                } else {
                    done = false;
                }
                if (done) continue;
            }
            if (stack.size() < op->m_uInputs) Fail();
            {
                // Walks down from the top entry. The break comes before the decrement so that the
                // iterator never steps past the front when the stack holds exactly the needed
                // entries.
                auto it = std::prev(stack.end());
                for (u32 k = 0; k < op->m_uInputs; ++k, --it) {
                    EvaluateDeferred(*it, provider, scale);
                    if (k + 1 == op->m_uInputs) break;
                }
            }
            // Asked again because evaluation may have changed the operands; two entries on one
            // operand need no device pass.
            if (op->m_uInputs > 1 && stack.back()->m_pOperand == (*std::prev(stack.end(), 2))->m_pOperand) {
                Drop(stack, false);
                continue;
            }
            if (!bApplyOperator(op, provider, argument, scale, stack)) Fail();
        }

        if (!stack.empty()) {
            // The result is the bottom of the stack, not the top; entries left above it are
            // discarded by finish. An empty stack or an empty bottom entry counts as success and
            // leaves *frame as it was.
            std::unique_ptr<COperandInstance> bottom = std::move(stack.front());
            stack.pop_front();
            if (!bottom->m_pOperand) return finish(true);
            EvaluateDeferred(bottom, provider, scale);
            if (!bottom->m_pOperand || !bottom->m_pOperand->HasFrame()) Fail();
            *frame = *bottom->m_pOperand->m_pFrame;
        }
    } catch (...) {
        moxcore::logging::LogException(std::current_exception(), "VxKGCompositingEngine", 579, "Tintora::CVxKGCompositingEngine::bRender");
        // This default describes what Fail throws. The rethrow below replaces it with the real
        // text when the exception derives from std::exception.
        std::string what = "bool";
        try {
            throw;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {}
        const std::string message = "Error: " + what;
        moxcore::debug::DoSimpleAssert("false", "VxKGCompositingEngine", 579, "Tintora::CVxKGCompositingEngine::bRender", message.c_str());
        return finish(false);
    }

    // Sweep: gradings stay, as do operators this render used and the
    // built-ins, which a later "*lut" or "*fade" step needs.
    for (auto it = m_Operators.begin(); it != m_Operators.end();) {
        COperator* op = it->second.get();
        const bool keep = op->m_bUsed || it->first.rfind("*GRADING", 0) == 0 || !op->m_pGrading;
        op->m_bUsed = false;
        if (keep)
            ++it;
        else
            it = m_Operators.erase(it);
    }
    return finish(true);
}

}  // namespace Tintora

VX_NAMESPACE_END

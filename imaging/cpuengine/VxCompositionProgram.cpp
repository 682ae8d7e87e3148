// The composition program: steps cut at "|", an operand stack with a side
// stack, inputs, inline commands and operator steps, and the final write.
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxEngineSupport.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/geometry/VxFraming.h"
#include "imaging/framebuffer/geometry/VxWarpResample.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxFloatingWindow.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/markup/detail/VxEffectColorSpace.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/moxcore/MoxDebugDatabase.h"
#include "platform/moxcore/MoxTrace.h"
#include "platform/strandbase/SbColorSpaceUtils.h"
#include "platform/strandbase/SbColorSpaces.h"

// Runs a textual composition program against a provider of frames, LUTs and gradings, and leaves
// the picture in the caller's output buffer. bRender resets the per-render state, then RunProgram
// cuts the text into steps that push operands on m_Stack or work on its top entries. Single-input
// operators are mostly queued on an operand and run later by EvaluateDeferred, when a step or the
// final write needs the pixels. Geometry that an input brings with it waits in m_Pending until
// "*opxform" or "*stretch" composes it into the operand. Failures travel as thrown ERenderError
// codes, which bRender turns into m_uRenderError and a false result.
VX_NAMESPACE_BEGIN

namespace Tintora {

using E = IVxCompositingEngine;

// An empty prefix matches any string. The cast to unsigned char is needed because toupper is
// undefined for negative char values.
bool VxStartsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i]))) return false;
    return true;
}

// Reads a number at the start of the range and ignores what follows it, so "0.5,1" gives 0.5 with
// next on the comma. Leading blanks and one "+" are skipped by hand because from_chars accepts
// neither. On failure next is not written.
bool VxParseLeadingDouble(const char* begin, const char* end, f64& out, const char** next) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    if (begin < end && *begin == '+') ++begin;
    // from_chars reads the C locale's form whatever the process locale is.
    const auto r = std::from_chars(begin, end, out);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow: the sign's infinity; underflow: 0.
        const char* p = begin;
        while (p < end && *p != 'e' && *p != 'E') ++p;
        // The sign of the exponent tells the two range errors apart: 1e-400 gives 0, 1e400 gives
        // HUGE_VAL and -1e400 gives -HUGE_VAL.
        const bool small = p + 1 < end && p[1] == '-';
        out = small ? 0.0 : (*begin == '-' ? -HUGE_VAL : HUGE_VAL);
    } else if (r.ec != std::errc()) {
        return false;
    }
    if (next) *next = r.ptr;
    return true;
}

// Stricter than the leading form: the number must reach the end of the text, so "0.5 " with a
// trailing blank is refused. Note that out may already be written when this returns false.
bool VxParseWholeDouble(const std::string& text, f64& out) {
    const char* end = text.data() + text.size();
    const char* next = nullptr;
    if (!VxParseLeadingDouble(text.data(), end, out, &next)) return false;
    return next == end;
}

namespace {

// Two queues are equal when they hold the same operator objects in the same order, with arguments
// no more than 1e-9 apart. Operators are compared by pointer, not by name.
bool SameDeferred(const CVxCPUCompositingEngine::COperandInstance& a, const CVxCPUCompositingEngine::COperandInstance& b) {
    if (a.m_Deferred.size() != b.m_Deferred.size()) return false;
    for (size_t i = 0; i < a.m_Deferred.size(); ++i)
        if (a.m_Deferred[i].op != b.m_Deferred[i].op || std::fabs(a.m_Deferred[i].argument - b.m_Deferred[i].argument) > 1e-9) return false;
    return true;
}

// Whether "QUORAN" traces at the level; asked again only when the trace
// settings change.
bool TraceOn(i32 level) {
    // The mutex guards the cached answers, which threads rendering on different engines share.
    static std::mutex s_lock;
    static i32 s_seen = -1;
    static bool s_on[11] = {};
    std::lock_guard<std::mutex> lock(s_lock);
    const i32 count = moxcore::debug::TraceChangeCount();
    if (count != s_seen) {
        for (i32 l = 0; l <= 10; ++l) s_on[l] = moxcore::debug::TraceEnabled("QUORAN", l, true);
        s_seen = count;
    }
    // The range test comes first, so a level outside 0 to 10 answers false without indexing the
    // table.
    return level >= 0 && level <= 10 && s_on[level];
}

// Deletes every occurrence, letter case ignored.
void EraseNoCase(std::string& text, const char* word) {
    // Matching is done on an upper-case copy while the kept characters come from the original, so
    // the case of the remaining steps survives. Both strings are walked with one index and must
    // have equal length.
    const std::string upper = VxUpper(text), w = VxUpper(word);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // Near the end compare sees fewer characters than the word has and reports a difference,
        // so no bounds test is needed here.
        if (upper.compare(i, w.size(), w) == 0) {
            i += w.size();
            continue;
        }
        out += text[i++];
    }
    text.swap(out);
}

}  // namespace

// Returns true only when the program ran to its end without an error or an abort; otherwise
// m_uRenderError holds the reason. Sizes are optional: a null renderSize falls back to the
// output's size, and a null frameSize to the render size.
bool CVxCPUCompositingEngine::bRender(CVxString& program, IVxCompDataProvider* provider, const u32* renderSize, const u32* frameSize,
                                      const i32*, CVxFrameBuffer* output, void*, void*, bool floatingWindowEye, u8 eye, bool readout,
                                      f64 pixelSize, u32 version) {
    // Held for the whole render because the stacks, counters and pending transform are members.
    // Being recursive, it lets the same thread enter again.
    std::lock_guard<std::recursive_mutex> lock(m_RenderMutex);
    m_uVersion = version;
    m_uRenderW = renderSize ? renderSize[0] : (output ? output->GetWidth() : 0);
    m_uRenderH = renderSize ? renderSize[1] : (output ? output->GetHeight() : 0);
    m_uFrameW = frameSize ? frameSize[0] : m_uRenderW;
    m_uFrameH = frameSize ? frameSize[1] : m_uRenderH;
    m_pProvider = provider;
    m_uRenderError = 0;
    m_uTextureWarning = 0;
    // Clears an abort left from before, so just requests made after this point stop the render.
    m_bAbort.store(false, std::memory_order_release);
    m_uPassCounter = 0;
    m_uOutputCopies = 0;
    if (program.IsEmpty() || !output) {
        m_uRenderError = kEmptyProgramOrOutput;
        return false;
    }
    // The input size is taken from the output's properties when both entries exist; with one of
    // them absent both stay 0.
    m_uInputW = m_uInputH = 0;
    const CVxPropertyList& props = output->GetProperties();
    if (props.FindValue("inData.width") && props.FindValue("inData.height")) {
        m_uInputW = props.GetUInt("inData.width");
        m_uInputH = props.GetUInt("inData.height");
    }
    // Works on a copy, so erasing readout steps below leaves the caller's program as it was.
    std::string text(program.GetText(), program.GetLength());
    // Marks each mask as unused; SweepMasks deletes those whose keep is still zero after the run.
    for (auto& m : m_Masks) m.second.keep = 0;
    for (u32 u = 0; u < kReadoutUnits; ++u) {
        m_CurrentHandles[u] = readout ? m_Handles[u][eye ? 1 : 0] : nullptr;
        m_CurrentBuffers[u] = readout ? m_ReadoutBuffers[u][eye ? 1 : 0] : nullptr;
    }
    // A bare "*readout" cut out of "a|*readout|b" leaves "a||b", and RunProgram skips the doubled
    // bar.
    if (!readout) EraseNoCase(text, "*readout");

    m_ColorSpace = SB::ColorSpaces::OR709;
    // Frames carry no colour-space id yet: an undefined id keeps Rec. 709.
    if (SB::ColorSpaceUtils::IsNewColorManagementEnabled() && TraceOn(7))
        moxcore::debug::Trace(7, "QUORAN", "Color space of frame buffer for CPU rendering is Invalid");
    moxcore::utility::Guid key{};
    m_pConverterParams.reset();
    GetEffectColorConverterParams(m_ColorSpace, m_bColorSpaceAware, m_Settings, m_pConverterParams, key);
    if (m_bColorSpaceAware && !m_pConverterParams) {
        if (TraceOn(7))
            moxcore::debug::Trace(7, "QUORAN", "Color convert parameters for CPU rendering path are NULL for color space aware path");
        // Left at "no error", a caller would take the false for success.
        m_uRenderError = kOtherFailure;
        return false;
    }
    // Without the entry the CPU path renders without the conversion.
    if (!VxGradingInACESForCPU()) m_pConverterParams.reset();

    m_bRendering = true;
    try {
        RunProgram(text, floatingWindowEye, pixelSize, output);
    } catch (ERenderError code) {
        m_uRenderError = code;
    } catch (...) {
        m_uRenderError = kOtherFailure;
    }
    // Reached after success and failure alike, since the handlers above swallow the exception. The
    // stacks go before the operators below because queued entries hold plain COperator pointers
    // that must not outlive their operator.
    ReleaseStacks();
    SweepMasks();
    m_bRendering = false;
    // Operators named in m_PendingDrops are erased here, once no stack entry can refer to them.
    for (const std::string& key : m_PendingDrops) m_Operators.erase(key);
    m_PendingDrops.clear();
    if (m_uRenderError) return false;
    // Catches an abort raised during the last step or the final write, after RunProgram made its
    // last check. An error already recorded takes precedence.
    if (IsAbortSet()) {
        m_uRenderError = kAborted;
        return false;
    }
    return true;
}

// Hands the caller a buffer it then owns. The spare kept by WriteOutput is reused when size,
// format and row order fit and it is not a mosaic; its old pixels are not cleared, so the caller
// must write each one. A spare that does not fit is freed before the new allocation, which keeps
// the peak memory lower.
CVxComplexFrameBuffer* CVxCPUCompositingEngine::TakeWorkingBuffer(u32 width, u32 height) {
    const SVxFrameBufferFormat want = VxWorkingFormat(width, false);
    if (m_pSpare && m_pSpare->GetWidth() == width && m_pSpare->GetHeight() == height && m_pSpare->GetFormat().IsCompatible(want) &&
        m_pSpare->GetFormat().topToBottom == want.topToBottom && !m_pSpare->m_bMosaic)
        return m_pSpare.release();
    m_pSpare.reset();
    return CVxComplexFrameBuffer::Create(width, height, want);
}

// The pending transform is dropped as well, so geometry from a render that stopped halfway cannot
// leak into the next.
void CVxCPUCompositingEngine::ReleaseStacks() {
    m_Stack.clear();
    m_Side.clear();
    m_Pending = SVxImageTransform();
}

void CVxCPUCompositingEngine::SweepMasks() {
    for (auto it = m_Masks.begin(); it != m_Masks.end();) it = it->second.keep ? std::next(it) : m_Masks.erase(it);
}

// Fetches one step at a time and dispatches it by prefix, so a name beginning with "*rgb" or
// "*flip" never reaches the operator lookup. A step without a leading "*" names an input.
void CVxCPUCompositingEngine::RunProgram(const std::string& text, bool floatingWindowEye, f64 pixelSize, CVxFrameBuffer* output) {
    m_Pending = SVxImageTransform();
    size_t pos = 0;
    bool injectOpXform = false;
    for (;;) {
        std::string step;
        // An injected step runs before the next one from the text; pos is left alone, so nothing
        // is skipped.
        if (injectOpXform) {
            injectOpXform = false;
            step = "*opxform";
        } else {
            while (pos < text.size() && text[pos] == '|') ++pos;
            if (pos >= text.size()) break;
            size_t end = text.find('|', pos);
            if (end == std::string::npos) end = text.size();
            step.assign(text, pos, end - pos);
            pos = end;
        }
        if (IsAbortSet()) throw ERenderError(kAborted);

        // step holds at least one character here, because runs of bars were skipped before the
        // cut.
        if (step[0] != '*') {
            size_t rest = pos;
            while (rest < text.size() && text[rest] == '|') ++rest;
            // Eight characters of the following text are enough to recognise "*stretch".
            RunInputStep(step, text.substr(rest, 8), injectOpXform, pixelSize);
            continue;
        }
        if (VxStartsWithNoCase(step, "*mask")) continue;
        if (VxStartsWithNoCase(step, "*push")) {
            if (m_Stack.empty()) throw ERenderError(kPushOnEmptyStack);
            // Queued operators run before the copy is made, so their work is done once and both
            // entries start from the result.
            EvaluateDeferred(m_Stack.back(), pixelSize);
            m_Side.push_back(COperandInstance(m_Stack.back()));
            continue;
        }
        if (VxStartsWithNoCase(step, "*pop")) {
            if (m_Side.empty()) throw ERenderError(kPopWithoutSaved);
            m_Stack.push_back(std::move(m_Side.back()));
            m_Side.pop_back();
            continue;
        }
        if (VxStartsWithNoCase(step, "*flip")) {
            // Flipping nothing is no error, unlike "*opxform", which throws in the same situation.
            if (m_Stack.empty() || m_Stack.back().IsPlaceholder()) continue;
            COperand* op = m_Stack.back().GetOperand();
            if (step.size() > 5 && (step[5] == 'v' || step[5] == 'V'))
                op->FlipVertical();
            else
                op->MirrorHorizontal();
            continue;
        }
        if (VxStartsWithNoCase(step, "*opxform")) {
            if (m_Stack.empty() || m_Stack.back().IsPlaceholder()) throw ERenderError(kTooFewOperands);
            // Moves the waiting geometry to the top operand and resets it, so it is not applied a
            // second time to a later input.
            m_Stack.back().GetOperand()->GetTransform().Compose(m_Pending);
            m_Pending = SVxImageTransform();
            continue;
        }
        if (VxStartsWithNoCase(step, "*stretch")) {
            RunStretch(step);
            continue;
        }
        if (VxStartsWithNoCase(step, "*rgb")) {
            RunSolidColour(step);
            continue;
        }
        if (VxStartsWithNoCase(step, "*fwindow")) {
            RunFloatingWindow(step, floatingWindowEye, pixelSize);
            continue;
        }
        RunOperatorStep(step, pixelSize);
    }
    WriteOutput(output, pixelSize);
}

// Resolves a name in a fixed order: provider frame, provider LUT, calibration LUT. "?" pushes a
// placeholder, an entry without an operand that most later steps pass over or drop.
void CVxCPUCompositingEngine::RunInputStep(const std::string& step, const std::string& rest, bool& injectOpXform, f64 pixelSize) {
    if (step == "?") {
        m_Stack.emplace_back();
        return;
    }
    const CVxString name(step.c_str(), u32(std::min<size_t>(step.size(), 0xFFFFFFF0u)));
    CVxFrameBuffer* frame = m_pProvider ? m_pProvider->GetFrameBuffer(name) : nullptr;
    if (frame) {
        m_Stack.emplace_back(new COperand(this, frame, true));
        const u32 w = frame->GetWidth(), h = frame->GetHeight();
        // A full size of 0 means none was given, and the stored size stands in for it.
        const u32 nw = frame->m_uFullWidth ? frame->m_uFullWidth : w;
        const u32 nh = frame->m_uFullHeight ? frame->m_uFullHeight : h;
        CVxFraming* framing = m_pProvider->GetFraming();
        const bool framed = framing && framing->m_bEnable;
        const f64 ax = frame->m_dAspectCorrectionX, ay = frame->m_dAspectCorrectionY;
        // The squared distance from (1, 1) is compared, so corrections within about 0.00003 of 1
        // count as none.
        const bool aspect = frame->m_bAspectCorrectionSet && (ax - 1.0) * (ax - 1.0) + (ay - 1.0) * (ay - 1.0) > 1e-9;
        if ((nw != w || nh != h || framed || aspect) && w && h) {
            // Brings a reduced frame back to full size at the current pixel size: 1920 stored,
            // 3840 full and pixelSize 0.5 give 2 * 0.5 = 1.0. The w and h test above keeps the
            // division off zero.
            m_Pending.Scale(f64(nw) / w * pixelSize, f64(nh) / h * pixelSize);
            if (framed) {
                SVxFrameSize size{nw, nh};
                const CVxString half = frame->GetProperties().GetString("Internal.RenderSize");
                // Framing is built for half the full width or height when the frame is tagged so:
                // 3840 with "halfw" becomes 1920.
                if (half.Compare("halfw", 1) == 0) size.width /= 2;
                if (half.Compare("halfh", 1) == 0) size.height /= 2;
                const f64 pair[2] = {ax, ay};
                framing->BuildTransform(size, m_Pending, frame->m_bAspectCorrectionSet ? pair : nullptr);
            } else {
                m_Pending.Scale(ax, ay);
            }
            // A following "*stretch" composes m_Pending itself after its own moves; injecting
            // "*opxform" first would change that order.
            if (!VxStartsWithNoCase(rest, "*stretch")) injectOpXform = true;
        }
        return;
    }
    if (CVx3DLUT* lut = m_pProvider ? m_pProvider->GetLUT(name) : nullptr) {
        m_Stack.emplace_back(new COperand(this, lut));
        return;
    }
    // An operand is pushed whatever the lookup returns; "*lut" later checks that its top operand
    // holds a LUT.
    CVx3DLUT* lut = FindCalibrationLUT(name);
    m_Stack.emplace_back(new COperand(this, lut));
}

// Splits a step such as "*name! 0.5" into the name "*name", the "!" flag and the argument 0.5,
// then queues the operator, drops a redundant operand or applies it.
void CVxCPUCompositingEngine::RunOperatorStep(const std::string& step, f64 pixelSize) {
    const size_t blank = step.find_first_of(" \t");
    std::string name = step.substr(0, blank);
    const std::string argText = blank == std::string::npos ? std::string() : step.substr(blank + 1);
    bool bang = false;
    if (!name.empty() && name.back() == '!') {
        name.pop_back();
        bang = true;
    }
    const bool isLUT = VxUpper(name) == "*LUT";
    if (isLUT) {
        // These checks come before the lookup, so a missing LUT is reported with its own code
        // rather than as a failed operator.
        if (m_Stack.size() < 2) throw ERenderError(kTooFewLUTOperands);
        if (m_Stack.back().IsPlaceholder()) throw ERenderError(kNoLUTOnOperand);
        if (!m_Stack.back().GetOperand()->GetLUT()) throw ERenderError(kNoLUTOnOperand);
    }
    const CVxString key(name.c_str(), u32(std::min<size_t>(name.size(), 0xFFFFFFF0u)));
    COperator* op = FindOperator(key);
    CVxGradingParamStorage* grading = m_pProvider ? m_pProvider->GetGrading(key) : nullptr;
    if (!op) {
        if (!grading) throw ERenderError(kUnknownOperator);
        // A grading without an operator gets a one-input operator on first use, stored under the
        // upper-case name.
        auto made = std::make_unique<COperator>(this, grading, 1, CVxString());
        op = made.get();
        m_Operators[VxUpper(name)] = std::move(made);
    }
    // A missing, unreadable or infinite argument counts as 0 rather than failing the step.
    f64 argument = 0.0;
    if (!argText.empty()) {
        f64 v = 0.0;
        if (VxParseLeadingDouble(argText.data(), argText.data() + argText.size(), v, nullptr) && std::isfinite(v)) argument = v;
    }

    const u32 inputs = op->GetInputCount();
    if (inputs == 1 && op->GetName().Compare("*readout", 1) != 0) {
        if (m_Stack.empty()) throw ERenderError(kQueueOnEmptyStack);
        if (m_Stack.back().IsPlaceholder()) return;
        // Queued, not run: a later "*push", a multi-input step, "*fwindow" or the final write
        // evaluates it. "*readout" is excluded above and goes on to bApply at once.
        m_Stack.back().m_Deferred.push_back({op, argument});
        return;
    }
    if (inputs == 1) {
        if (m_Stack.empty()) throw ERenderError(kTooFewOperands);
        if (m_Stack.back().IsPlaceholder()) return;
    } else {
        if (m_Stack.size() < inputs) throw ERenderError(kTooFewOperands);
        COperandInstance& t = m_Stack[m_Stack.size() - 1];
        COperandInstance& u = m_Stack[m_Stack.size() - 2];
        // Both entries refer to one operand, so combining them may be needless. If one side has
        // nothing but no-ops queued it is removed and the other stays with its queue; "!" turns
        // this shortcut off. Equal queues drop the top entry even with "!".
        if (!t.IsPlaceholder() && t.GetOperand() == u.GetOperand()) {
            if (!bang && HasOnlyNoopDeferred(t)) {
                m_Stack.pop_back();
                return;
            }
            if (!bang && HasOnlyNoopDeferred(u)) {
                m_Stack.erase(m_Stack.end() - 2);
                return;
            }
            if (SameDeferred(t, u)) {
                m_Stack.pop_back();
                return;
            }
        } else if (t.IsPlaceholder()) {
            m_Stack.pop_back();
            return;
        } else if (u.IsPlaceholder()) {
            m_Stack.erase(m_Stack.end() - 2);
            return;
        }
    }
    // Pixels must be up to date before the operator reads them, so each input's queue is worked
    // off first, from the top down.
    for (u32 i = 0; i < inputs; ++i) EvaluateDeferred(m_Stack[m_Stack.size() - 1 - i], pixelSize);
    // If both entries still share one operand after evaluation, one is dropped and the operator is
    // not applied, with or without "!".
    if (inputs >= 2 && m_Stack.back().GetOperand() == m_Stack[m_Stack.size() - 2].GetOperand()) {
        m_Stack.pop_back();
        return;
    }
    if (!op->bApply(argument, pixelSize, m_Stack)) throw ERenderError(kOperatorFailed);
}

// Expects an edge, a blank and a split position from 0 to 1, such as "*stretchleftH 0.25". The
// operand is resampled at once, not left for a later step.
void CVxCPUCompositingEngine::RunStretch(const std::string& step) {
    std::string body = step.substr(8);
    const size_t blank = body.find(' ');
    f64 a = 0.0;
    // The range test is written in the negative so that NaN, for which both comparisons are false,
    // is refused too.
    if (blank == std::string::npos || !VxParseWholeDouble(body.substr(blank + 1), a) || !(a >= 0.0 && a <= 1.0))
        throw ERenderError(kBadStretch);
    const std::string edge = body.substr(0, blank);
    if (m_Stack.empty() || m_Stack.back().IsPlaceholder()) throw ERenderError(kTooFewOperands);
    COperand* op = m_Stack.back().GetOperand();
    // Earlier geometry is applied first, and the frame is fetched after it, so W and H are those
    // of the current picture.
    if (!op->GetTransform().identity) op->ApplyTransform();
    CVxFrameBuffer* frame = op->GetFrameBuffer();
    if (!frame) throw ERenderError(kMissingInput);
    const f64 W = frame->GetWidth(), H = frame->GetHeight();
    // None of the four edge words ends in "h", so a final H can only be the suffix. It selects the
    // full span; without it the span is half, rounded down.
    const bool full = !edge.empty() && (edge.back() == 'H' || edge.back() == 'h');
    SVxImageTransform& t = op->GetTransform();
    // A part of zero width would divide by zero, so it gets a huge finite scale instead. This
    // happens for left and top at a = 0, and for right and bottom at a = 1.
    auto factor = [](f64 span, f64 size, f64 part) { return part <= 1e-9 ? 1e9 : span / (size * part); };
    if (VxStartsWithNoCase(edge, "left")) {
        const f64 S = full ? W : f64(u32(W) / 2);
        // With W 1920, a 0.25 and the H suffix this moves by 480, scales by 1920 / 480 = 4 and
        // moves by 960. The order matters: the first move is in source pixels, the last in
        // stretched ones.
        t.Translate((0.5 - a) * W, 0.0);
        t.Scale(factor(S, W, a), 1.0);
        t.Translate(S / 2, 0.0);
    } else if (VxStartsWithNoCase(edge, "top")) {
        const f64 S = full ? H : f64(u32(H) / 2);
        t.Translate(0.0, (0.5 - a) * H);
        t.Scale(1.0, factor(S, H, a));
        t.Translate(0.0, S / 2);
    } else if (VxStartsWithNoCase(edge, "right")) {
        const f64 S = full ? W : f64(u32(W) / 2);
        t.Translate((0.5 - a) * W, 0.0);
        // The right and bottom edges use the remaining part, 1 - a: with a 0.25 and full width
        // 1920 the scale is 1920 / 1440, about 1.33.
        t.Scale(factor(S, W, 1.0 - a), 1.0);
        t.Translate(-S / 2, 0.0);
    } else if (VxStartsWithNoCase(edge, "bottom")) {
        const f64 S = full ? H : f64(u32(H) / 2);
        t.Translate(0.0, (0.5 - a) * H);
        t.Scale(1.0, factor(S, H, 1.0 - a));
        t.Translate(0.0, -S / 2);
    } else {
        throw ERenderError(kBadStretch);
    }
    // Takes over the input's waiting geometry, for which RunInputStep injected no "*opxform".
    if (!m_Pending.identity) {
        t.Compose(m_Pending);
        m_Pending = SVxImageTransform();
    }
    op->ApplyTransform();
}

// Reads up to four comma-separated values; a missing or unreadable one repeats the value before
// it, and the first defaults to 0. "*rgb 0.2,0.4" gives 0.2, 0.4, 0.4, 0.4.
void CVxCPUCompositingEngine::RunSolidColour(const std::string& step) {
    f32 c[4] = {};
    const char* p = step.data() + 4;
    const char* end = step.data() + step.size();
    for (int k = 0; k < 4; ++k) {
        f64 v = 0.0;
        const char* next = nullptr;
        const char* fieldEnd = std::find(p, end, ',');
        c[k] = VxParseLeadingDouble(p, fieldEnd, v, &next) ? f32(v) : (k ? c[k - 1] : 0.0f);
        p = fieldEnd < end ? fieldEnd + 1 : end;
    }
    // The rectangle covers the render size, clamped so the conversion to i32 cannot turn negative.
    m_Stack.emplace_back(
        new COperand(this, c, 0, 0, i32(std::min<u32>(m_uRenderW, 0x7FFFFFFF)), i32(std::min<u32>(m_uRenderH, 0x7FFFFFFF))));
}

// Replaces the top operand with the result of the "FloatingWindow" pass, fed with the window's
// edges for the chosen eye.
void CVxCPUCompositingEngine::RunFloatingWindow(const std::string& step, bool eye, f64 pixelSize) {
    if (m_Stack.empty()) throw ERenderError(kTooFewLUTOperands);
    if (m_Stack.back().IsPlaceholder()) throw ERenderError(kTooFewOperands);
    const CVxString name(step.c_str(), u32(std::min<size_t>(step.size(), 0xFFFFFFF0u)));
    CVxFloatingWindow* window = m_pProvider ? m_pProvider->GetFloatingWindow(name) : nullptr;
    if (!window) throw ERenderError(kNoFloatingWindow);
    f64 e[4] = {}, s[2] = {};
    window->Evaluate(i32(m_uFrameW), i32(m_uFrameH), e, s, eye ? 1 : 0);
    CVxScriptParser parser;
    const struct {
        const char* name;
        f64 value;
    } vars[] = {{"windowXZ.x", e[0]},    {"windowXZ.y", e[0]},   {"windowYW.x", e[1]},
                {"windowYW.y", e[1]},    {"windowXZ.z", e[2]},   {"windowXZ.w", e[2]},
                {"windowYW.z", e[3]},    {"windowYW.w", e[3]},   {"rcpHeightAA.x", m_uFrameH ? 1.0 / m_uFrameH : 0.0},
                {"rcpHeightAA.y", s[0]}, {"rcpHeightAA.z", s[1]}};
    // The pass gets its parameters as named script variables; each of the four edge values fills
    // two components.
    for (const auto& v : vars) parser.SetVariable(v.name, nullptr, v.value);
    // Taken off the stack but held in a local, so the source frame stays referenced while the pass
    // reads it.
    COperandInstance top = std::move(m_Stack.back());
    m_Stack.pop_back();
    EvaluateDeferred(top, pixelSize);
    CVxFrameBuffer* src = top.GetOperand() ? top.GetOperand()->GetFrameBuffer() : nullptr;
    if (!src) throw ERenderError(kMissingInput);
    // The pass reads the frame size: another size would leave rows unwritten.
    if (src->GetWidth() != m_uFrameW || src->GetHeight() != m_uFrameH) throw ERenderError(kOperatorFailed);
    std::unique_ptr<CVxComplexFrameBuffer> dst(CVxComplexFrameBuffer::Create(m_uFrameW, m_uFrameH, VxWorkingFormat(m_uFrameW, false)));
    if (!dst) throw ERenderError(kOperatorFailed);
    std::unique_ptr<CVxComplexFrameBuffer> holder;
    CVxComplexFrameBuffer* source = VxViewAsComplex(src, holder);
    CVxCPUShaderContext ctx;
    const CVxString pass("FloatingWindow");
    if (!source || !ctx.RunPasses(dst.get(), source, &pass, 1, &parser, 0, 1.0f, nullptr, 0, 0, nullptr, 0))
        throw ERenderError(kOperatorFailed);
    CountPass();
    // release() gives up the local ownership as the new operand takes the buffer.
    m_Stack.emplace_back(new COperand(this, dst.release(), false));
}

// The result is the bottom entry of the stack; entries above it are ignored. An empty stack or a
// placeholder leaves the output untouched and is not an error.
void CVxCPUCompositingEngine::WriteOutput(CVxFrameBuffer* output, f64 pixelSize) {
    if (m_Stack.empty()) return;
    COperandInstance& bottom = m_Stack.front();
    if (bottom.IsPlaceholder()) return;
    EvaluateDeferred(bottom, pixelSize);
    CVxFrameBuffer* frame = bottom.GetOperand() ? bottom.GetOperand()->GetFrameBuffer() : nullptr;
    if (!frame) throw ERenderError(kNoFinalFrame);
    if (frame == output) return;
    std::unique_ptr<CVxComplexFrameBuffer> srcHolder, dstHolder;
    CVxComplexFrameBuffer* src = VxViewAsComplex(frame, srcHolder);
    CVxComplexFrameBuffer* dst = VxViewAsComplex(output, dstHolder);
    if (!src || !dst) throw ERenderError(kOtherFailure);
    if (src->GetWidth() == dst->GetWidth() && src->GetHeight() == dst->GetHeight()) {
        const SVxFrameBufferFormat &sf = src->GetFormat(), &df = dst->GetFormat();
        // When neither side needed a converted view and type and precision agree, the output takes
        // over the source by Assign, without adding to m_uOutputCopies.
        if (!dstHolder && !srcHolder && sf.type == df.type && sf.precision == df.precision && src->GetStorage()) {
            std::unique_ptr<CVxComplexFrameBuffer> old;
            // This second header keeps the output's former storage alive across Assign, so it can
            // become the spare for TakeWorkingBuffer.
            if (dst->GetStorage() && dst->GetStorage() != src->GetStorage() && VxIsWorkingFloat(*dst))
                old.reset(new CVxComplexFrameBuffer(*dst));
            dst->Assign(*src);
            // Kept only when the output held it alone: nobody else sees its pixels change.
            if (old && old->GetStorage() && old->GetStorage()->GetShareCount() == 1) m_pSpare = std::move(old);
            return;
        }
        // Counts copied pixels, 2073600 for 1920 x 1080; widening before the multiplication avoids
        // a 32-bit overflow.
        m_uOutputCopies += u64(src->GetWidth()) * src->GetHeight();
        if (!src->CopyInto(*output)) throw ERenderError(kOtherFailure);
        return;
    }
    // With differing sizes the count uses the destination's pixels, and the copy is centred rather
    // than scaled.
    m_uOutputCopies += u64(dst->GetWidth()) * dst->GetHeight();
    if (!VxCopyFrameBufferCentred(*src, *dst)) throw ERenderError(kOtherFailure);
}

}  // namespace Tintora

VX_NAMESPACE_END

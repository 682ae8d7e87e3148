// Expansion of property names written between braces: 'Shot
// {General.EditNumberPadded.4} at {TimeLine.TimeCode}'. Each reference
// becomes the value of that property in a list, or a virtual property
// computed from frame numbers, timecodes, the frame rate or the time of
// expansion, rewritten by the caller's formatter before it is inserted.
#include <algorithm>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/time/VxTime.h"
#include "imaging/foundation/time/VxTimeCode.h"
#include "imaging/storage/VxPropertyList.h"

VX_NAMESPACE_BEGIN

namespace {

const char kTrimSet[] = "\n\t \r";
const char kMissing[] = "!! Missing } !!";

// One pass of the scan: the next literal run and reference of the text,
// as cutting tokens at "{" and "}" from its front would give them, but by
// position, so long patterns stay linear.
class CScanner {
public:
    explicit CScanner(const CVxString& text) : m_pText(text.GetText()), m_uLength(text.GetLength()) {}

    bool AtEnd() const { return m_uPos >= m_uLength; }

    // Appends the literal run to out; false when the scan ends here.
    bool TakeLiteral(CVxString& out) {
        if (m_pText[m_uPos] == '{') {
            ++m_uPos;
            return true;
        }
        const u32 start = m_uPos;
        while (m_uPos < m_uLength && m_pText[m_uPos] != '{') ++m_uPos;
        out.Append(m_pText + start, m_uPos - start);
        while (m_uPos < m_uLength && m_pText[m_uPos] == '{') ++m_uPos;
        return m_uPos < m_uLength;
    }

    // The reference up to the next "}" (or the end); false when nothing
    // but closing braces is left.
    bool TakeReference(CVxString& reference) {
        while (m_uPos < m_uLength && m_pText[m_uPos] == '}') ++m_uPos;
        if (m_uPos >= m_uLength) return false;
        const u32 start = m_uPos;
        while (m_uPos < m_uLength && m_pText[m_uPos] != '}') ++m_uPos;
        reference.Assign(m_pText + start, m_uPos - start);
        while (m_uPos < m_uLength && m_pText[m_uPos] == '}') ++m_uPos;
        return true;
    }

private:
    const char* m_pText;
    u32 m_uLength;
    u32 m_uPos = 0;
};

CVxString TimeCodeText(i64 frames, double fps) {
    CVxTimeCode tc;
    tc.SetFromFrameCount(frames, fps, false);
    return tc.Format(true);
}

CVxString TwoDigits(u32 v) {
    CVxString s;
    s.Format("%u", v);
    if (s.GetLength() == 1) s = CVxString("0") + s;
    return s;
}

void AppendListing(CVxString& out, const CVxPropertyList& list, double fps) {
    std::vector<CVxValue> entries;
    {
        CVxMutexLock lock(list.GetLock());
        entries.reserve(list.GetCount() + 5);
        for (u32 i = 0; i < list.GetCount(); ++i) {
            const CVxValue* v = list.GetValueAt(i);
            if (v && !v->GetName().StartsWith("Internal.", false)) entries.emplace_back(v->GetName(), *v);
        }
    }
    entries.emplace_back(CVxString("Src.TimeCodeFromFrameIndex"), TimeCodeText(list.GetInt("Src.FrameIndex"), fps));
    entries.emplace_back(CVxString("Src.TimeCodeFromFrameNo"), TimeCodeText(list.GetInt("Src.FrameNumber"), fps));
    entries.emplace_back(CVxString("TimeLine.TimeCode"), TimeCodeText(list.GetInt("TimeLine.Position"), fps));
    entries.emplace_back(CVxString("TimeLine.FrameRate"), fps);
    const CVxString tcText = list.GetString("Src.TimeCode");
    if (!tcText.IsEmpty())
        entries.emplace_back(CVxString("Src.TimeCodeFrames"), CVxString::FromInt64(CVxTimeCode::Parse(tcText, fps, false).GetFrameCount()));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CVxValue& a, const CVxValue& b) { return a.GetName().Compare(b.GetName(), 1) < 0; });
    for (const CVxValue& v : entries) {
        out += v.GetName();
        out += ": ";
        out += v.GetString();
        out += "\n";
    }
}

// Resolves a trimmed reference; false when it produces nothing at all.
bool Resolve(const CVxString& r, const CVxPropertyList& list, double fps, CVxString& name, CVxString& result) {
    static const char* const kPadded[][2] = {
        {"General.EditNumberPadded.", "General.EditNumber"},
        {"Src.FrameIndexPadded.", "Src.FrameIndex"},
        {"Src.FrameNumberPadded.", "Src.FrameNumber"},
        {"TimeLine.PositionPadded.", "TimeLine.Position"},
    };
    for (const auto& p : kPadded) {
        if (!r.StartsWith(p[0], false)) continue;
        name = p[0];
        result = list.GetString(p[1]);
        const char last = r.GetAt(r.GetLength() - 1);
        const u32 width = (last >= '0' && last <= '9') ? u32(last - '0') : 0;
        if (result.GetLength() < width) result = CVxString::Repeat('0', width - result.GetLength()) + result;
        return true;
    }

    // Frame-based references: (name, source property, timecode form).
    struct SFrameRef {
        const char* name;
        const char* source;
        bool timecode;
    };
    static const SFrameRef kFrameRefs[] = {
        {"Src.TimeCodeFrames", nullptr, false},
        {"Src.TimeCodeFromFrameIndex", "Src.FrameIndex", true},
        {"Src.TimeCodeFromFrameNo", "Src.FrameNumber", true},
        {"Src.FrameIndex", "Src.FrameIndex", false},
        {"Src.FrameNumber", "Src.FrameNumber", false},
        {"TimeLine.TimeCode", "TimeLine.Position", true},
        {"TimeLine.Position", "TimeLine.Position", false},
    };
    for (const SFrameRef& f : kFrameRefs) {
        if (!r.StartsWith(f.name, false)) continue;
        name = f.name;
        i64 n = 0;
        if (!f.source) {
            const CVxString tcText = list.GetString("Src.TimeCode");
            if (tcText.IsEmpty()) {
                result.Clear();
                return true;
            }
            n = CVxTimeCode::Parse(tcText, fps, false).GetFrameCount();
        } else {
            n = list.GetInt(f.source);
        }
        CVxString offset = r.Mid(name.GetLength());
        offset.Trim(kTrimSet);
        if (!offset.IsEmpty()) {
            bool negative = false;
            if (offset.GetAt(0) == '+' || offset.GetAt(0) == '-') {
                negative = offset.GetAt(0) == '-';
                offset.DeleteLeft(1);
                offset.Trim(kTrimSet);
            }
            i32 amount = 0;
            if (!offset.ToNumber(amount, i32(-2147483647 - 1), i32(2147483647))) return false;
            // 64-bit sums: an offset near the 32-bit limit must not wrap.
            n = negative ? n - i64(amount) : n + i64(amount);
        }
        result = f.timecode ? TimeCodeText(n, fps) : CVxString::FromInt64(n);
        return true;
    }

    static const char* const kDates[] = {
        "General.RenderStartDate",    "General.RenderStartDateYear",  "General.RenderStartDateMonth",
        "General.RenderStartDateDay", "General.RenderStartTime12hrs", "General.RenderStartTime24hrs",
    };
    for (u32 d = 0; d < 6; ++d) {
        if (r.Compare(kDates[d], 1) != 0) continue;
        name.Clear();
        CVxTime now;
        now.SetToNow();
        switch (d) {
            case 0:
                result = now.FormatLocalDate();
                break;
            case 1:
                result.Format("%u", now.GetYear());
                break;
            case 2:
                result = TwoDigits(now.GetMonth());
                break;
            case 3:
                result = TwoDigits(now.GetDay());
                break;
            case 4:
                now.FormatTime(result, false, true);
                break;
            default:
                now.FormatTime(result, true, true);
                break;
        }
        return true;
    }

    name = r;
    if (r.Compare("TimeLine.FrameRate", 1) == 0) {
        result = CVxString::FromDouble(fps, 15, false, true);
    } else if (r.Compare("__All", 1) == 0) {
        result.Clear();
        AppendListing(result, list, fps);
    } else {
        result = list.GetString(r);
    }
    return true;
}

// For file names: no inserted text may name another folder. Separators
// and ".." go; a text of dots only becomes underscores too, so that two
// inserted dots, or one beside a literal dot, cannot form "..".
void MakeFileNameSafe(CVxString& text) {
    text.Replace("/", "_");
    text.Replace("\\", "_");
    text.Replace("..", "__");
    bool dotsOnly = !text.IsEmpty();
    for (u32 i = 0; i < text.GetLength() && dotsOnly; ++i) dotsOnly = text.GetAt(i) == '.';
    if (dotsOnly) text = CVxString::Repeat('_', text.GetLength());
}

}  // namespace

bool CVxPropertyList::ExpandProperties(IVxPropertyFormatter& formatter, CVxString& text, const CVxPropertyList& list, double fps,
                                       bool forFileName) {
    const CVxString work(text);
    CVxString out;
    CScanner scan(work);
    CVxString reference, name, result;
    u32 steps = 0;
    while (!scan.AtEnd()) {
        if (!scan.TakeLiteral(out)) break;
        if (++steps > kMaxExpansionReferences || out.GetLength() > kMaxExpansionLength) return false;
        if (!scan.TakeReference(reference)) {
            out += kMissing;
            continue;
        }
        reference.Trim(kTrimSet);
        if (!Resolve(reference, list, fps, name, result)) continue;
        formatter.FormatProperty(name, result);
        if (forFileName) MakeFileNameSafe(result);
        if (u64(out.GetLength()) + result.GetLength() > kMaxExpansionLength) return false;
        out += result;
    }
    text = out;
    return true;
}

void CVxPropertyList::StripPropertyNames(CVxString& text) {
    const CVxString work(text);
    CVxString out;
    CScanner scan(work);
    CVxString reference;
    while (!scan.AtEnd()) {
        if (!scan.TakeLiteral(out)) break;
        if (!scan.TakeReference(reference)) out += kMissing;
    }
    text = out;
}

VX_NAMESPACE_END

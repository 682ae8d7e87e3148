/*
 * Loads a colour transformation from a file or from memory text and applies it to RGBA pixels.
 * Load tries a table first when asked, then a script, log parameters, a channel table, a Lookup
 * expression and bare integer triples, and the first form that reads wins. The result is held as a
 * 3D table, a compiled script or four curves, and Apply tests for them in that order, so leftovers
 * of a failed attempt must be cleared before the next one. Fill samples the script or curves into
 * a plain RGB ramp, from which CVx3DLUT builds its 1024-entry table.
 */
#include "imaging/grading/luts/VxColorTransformation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/foundation/strings/detail/VxLocale.h"
#include "imaging/foundation/strings/detail/VxLocalization.h"
#include "imaging/script/VxScriptParser.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "imaging/storage/VxXMLFile.h"
#include "imaging/storage/detail/VxDocumentFile.h"

VX_NAMESPACE_BEGIN

namespace {

// ReportError puts the path in place of the "%s", so a new message should hold that mark once; a
// text without it is reported as it stands.
const char kOutOfMemory[] = "$$$/Errors/LookUpTableCouldNotBeLoadedOutOfMemory=Lookup table \"%s\" could not be loaded: out of memory.";
const char kFileNotFound[] = "$$$/Errors/LookUpTableCouldNotBeLoadedFileNotFound=Lookup table \"%s\" could not be loaded: file not found.";
const char kUnknownFormat[] =
    "$$$/Errors/LookUpTableCouldNotBeLoadedUnknownFormat=Lookup table \"%s\" could not be loaded: unknown format.";

// The reason goes to the caller's error list when one is given, and is
// always kept as the thread's last read error.
void ReportError(CVxError** error, const char* key, const CVxString& path) {
    const CVxString text = CVxLocalization::Instance().Translate(CVxString(key));
    // Only the one "%s" of the text is filled; a translation cannot ask for more.
    CVxString message;
    const i32 at = text.Find("%s");
    if (at >= 0)
        message = text.Left(u32(at)) + path + text.Mid(u32(at) + 2);
    else
        message = text;
    CVxError::SetLastReadError(message, path, 0, 0, CVxString());
    if (error) CVxError::Report(error, new CVxError(message, CVxError::Error, CVxString()));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Lines may end in CR, LF or CRLF. They come back trimmed, and blank ones stay in the list as
// empty strings, so the readers test for empty lines themselves.
std::vector<std::string> SplitLines(const CVxString& text) {
    std::vector<std::string> lines;
    const char* p = text.GetText();
    const char* end = p + text.GetLength();
    while (p < end) {
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n') ++p;
        const char* a = start;
        const char* b = p;
        while (a < b && IsBlank(*a)) ++a;
        while (b > a && IsBlank(b[-1])) --b;
        lines.emplace_back(a, b);
        // Steps over the CR of a CRLF pair so that the pair counts as one line end: "a\r\nb" gives
        // two lines, not three.
        if (p < end && *p == '\r' && p + 1 < end && p[1] == '\n') ++p;
        if (p < end) ++p;
    }
    return lines;
}

// A run of separators counts as one, so empty fields vanish: "1,,2" split at commas gives two
// tokens. Callers that need a fixed number of fields check the size of the result.
std::vector<std::string> Tokens(const std::string& line, const char* separators) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::strchr(separators, line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !std::strchr(separators, line[i])) ++i;
        if (i > start) out.emplace_back(line, start, i - start);
    }
    return out;
}

// Accepts the text only if the number uses it up to the last character, so "1.5x" is refused. The
// output is left untouched on failure. Infinity is not ruled out here; ReadLogParameters tests for
// it itself.
bool ToDouble(const std::string& text, f64& out) {
    if (text.empty() || text.size() > 256) return false;
    char* end = nullptr;
    const f64 v = VxStrToD(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    out = v;
    return true;
}

bool ToInteger(const std::string& text, i64 lo, i64 hi, i64& out) {
    if (text.empty() || text.size() > 12) return false;
    return VxReadInteger(text.data(), text.data() + text.size(), lo, hi, out);
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Lengths are compared first, so a key that merely starts with the wanted word does not match.
bool EqualsNoCase(const std::string& a, const char* b) { return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0; }

}  // namespace

CVxColorTransformation::CVxColorTransformation() = default;

CVxColorTransformation::~CVxColorTransformation() { Clear(); }

// Deletes the curves, table and script, which this object owns. The pointers must go back to null
// because Apply and Fill choose their path by testing them, and because the destructor calls this
// again.
void CVxColorTransformation::Clear() {
    for (CVxAnimation*& c : m_pCurves) {
        delete c;
        c = nullptr;
    }
    delete m_pTable;
    m_pTable = nullptr;
    delete m_pScript;
    m_pScript = nullptr;
}

// Fills just the empty slots, so curves that already exist keep their keys. On a failed allocation
// the curves made so far remain, and Load then calls Clear.
bool CVxColorTransformation::CreateCurves() {
    for (CVxAnimation*& c : m_pCurves) {
        if (c) continue;
        c = new (std::nothrow) CVxAnimation(CVxAnimation::kFiniteDiff, CVxAnimation::kSlope);
        if (!c) return false;
    }
    return true;
}

void CVxColorTransformation::ClearKeys() {
    for (CVxAnimation* c : m_pCurves)
        if (c) c->DeleteAllKeys();
}

// Makes the curve run from 0 at time 0 to 1 at time 1. SetKey takes the value first and the time
// second, which matters wherever the two differ.
void CVxColorTransformation::SetUnitKeys(CVxAnimation& curve) {
    curve.SetKey(0.0, 0.0);
    curve.SetKey(1.0, 1.0);
}

bool CVxColorTransformation::SetIdentity() {
    Clear();
    if (!CreateCurves()) return false;
    for (CVxAnimation* c : m_pCurves) SetUnitKeys(*c);
    return true;
}

// Replaces the current content. Once a call has failed, the previous transformation is gone too,
// since the failing exits clear it. The argument is a file name, or the text itself when
// fromMemory is set.
bool CVxColorTransformation::Load(const CVxString& nameOrText, CVxError** error, bool asLUT, bool fromMemory) {
    CVxError::ClearLastReadError();
    // Stays empty for memory text, so messages about such text carry no name.
    CVxString path;
    if (!fromMemory) {
        path = nameOrText;
        path.NormalizePath();
        // Relative names resolve under the LUT folders and cannot climb out of
        // them; one that resolves to no absolute path is not opened at all.
        if (!IsAbsolutePath(path)) Tintora::CVxGlobalSettings::Instance().FindLUTFile(path, nameOrText, CVxString());
        if (!IsAbsolutePath(path)) path.Clear();
    }
    if (asLUT) {
        // The unique_ptr frees the table when it is refused or turned into curves; only a 3D table
        // is handed over to the object.
        std::unique_ptr<Tintora::CVx3DLUT> table(new Tintora::CVx3DLUT);
        const bool loaded = fromMemory ? table->LoadFromMemory(nameOrText.GetText(), nameOrText.GetLength(), false, 0, false)
                                       : (!path.IsEmpty() && table->LoadFromFile(path, false, 0, false));
        if (loaded && table->Is3D()) {
            Clear();
            m_pTable = table.release();
            return true;
        }
        if (loaded) {
            Clear();
            if (!CreateCurves()) {
                Clear();
                ReportError(error, kOutOfMemory, path);
                return false;
            }
            // A one-dimensional table becomes three curves. Entry i lies at lo + i * (hi - lo) /
            // (n - 1), so the first entry sits on the lower domain bound and the last on the upper
            // one. Data is stored four floats per entry, hence the stride, and alpha gets the unit
            // curve instead of the fourth float.
            const u32 n = table->GetSize();
            const f32* lo = table->GetDomainMin();
            const f32* hi = table->GetDomainMax();
            for (u32 i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c)
                    m_pCurves[c]->SetKey(table->GetData()[4 * size_t(i) + c], lo[c] + f64(i) * (hi[c] - lo[c]) / f64(n - 1));
            SetUnitKeys(*m_pCurves[3]);
            return true;
        }
    }
    CVxString text;
    if (fromMemory) {
        text = nameOrText;
    } else {
        u64 size = 0;
        std::unique_ptr<char[]> bytes;
        if (!path.IsEmpty()) bytes = VxReadDocumentFile(path.GetText(), Tintora::CVx3DLUT::kMaxFileSize, size);
        if (!bytes) {
            Clear();
            ReportError(error, kFileNotFound, path.IsEmpty() ? nameOrText : path);
            return false;
        }
        // The length is taken with strlen, so the text ends at the first zero byte even if the
        // file goes on.
        text = CVxString(bytes.get(), u32(std::strlen(bytes.get())));
    }
    // The table reader's refusal is not this read's reason: the text forms come next.
    CVxError::ClearLastReadError();
    Clear();
    const bool script = ReadScript(text);
    // Nor is the script compiler's: a text it refuses may still be one of the
    // other forms, and a text none reads gets the unknown-format reason.
    CVxError::ClearLastReadError();
    if (script) return true;
    // Drops the parser that a refused script leaves behind. If it stayed, Apply would run it
    // instead of the curves read below.
    Clear();
    if (!CreateCurves()) {
        Clear();
        ReportError(error, kOutOfMemory, path);
        return false;
    }
    // No clearing is needed between these two: ReadLogParameters sets no keys before its last
    // check has passed. ReadChannelTable and ReadLookup can stop halfway with keys already set, so
    // ClearKeys follows each of them.
    if (ReadLogParameters(text) || ReadChannelTable(text)) return true;
    ClearKeys();
    if (ReadLookup(text)) return true;
    ClearKeys();
    if (ReadTriples(text)) return true;
    Clear();
    ReportError(error, kUnknownFormat, path);
    return false;
}

// Works in place on count pixels of four floats. With nothing loaded the pixels stay as they are
// and the call succeeds. If a script fails midway, the values before that point have already been
// changed.
bool CVxColorTransformation::Apply(f32* rgba, u64 count) const {
    if (m_pTable) {
        m_pTable->Apply(rgba, count);
        return true;
    }
    if (m_pScript) {
        // The script runs four times per pixel, once for each channel. Each run gets that
        // channel's value as "in" and only the variable of the same channel is read back, so a
        // script cannot mix channels within a pixel.
        static const char* const kChannels[4] = {"red", "green", "blue", "alpha"};
        for (u64 k = 0; k < count; ++k)
            for (int c = 0; c < 4; ++c) {
                f32& v = rgba[4 * k + c];
                m_pScript->SetVariableValue("in", v);
                // Runs under the interpreter's step bound: an endless loop fails the call.
                if (!m_pScript->Execute(nullptr)) return false;
                v = f32(m_pScript->GetVariableValue(kChannels[c], v));
            }
        return true;
    }
    if (!m_pCurves[0]) return true;
    for (u64 k = 0; k < count; ++k)
        for (int c = 0; c < 4; ++c)
            if (m_pCurves[c]) rgba[4 * k + c] = f32(m_pCurves[c]->Evaluate(rgba[4 * k + c]));
    return true;
}

// Writes count packed RGB triples for inputs spread evenly from 0 to 1, both ends included; a
// single sample is taken at 0. A 3D table cannot be sampled this way: its curves are null, so the
// call returns false, as it does when nothing is loaded.
bool CVxColorTransformation::Fill(f32* rgb, u32 count) const {
    if (m_pScript) {
        for (u32 i = 0; i < count; ++i) {
            const f64 t = count > 1 ? f64(i) / f64(count - 1) : 0.0;
            m_pScript->SetVariableValue("in", t);
            if (!m_pScript->Execute(nullptr)) return false;
            f32* out = rgb + 3 * size_t(i);
            out[0] = f32(m_pScript->GetVariableValue("red", 0.0));
            out[1] = f32(m_pScript->GetVariableValue("green", 0.0));
            out[2] = f32(m_pScript->GetVariableValue("blue", 0.0));
        }
        return true;
    }
    if (!m_pCurves[0] || !m_pCurves[1] || !m_pCurves[2]) return false;
    for (u32 i = 0; i < count; ++i) {
        const f64 t = count > 1 ? f64(i) / f64(count - 1) : 0.0;
        for (int c = 0; c < 3; ++c) rgb[3 * size_t(i) + c] = f32(m_pCurves[c]->Evaluate(t));
    }
    return true;
}

// Rejects numbers for which the gain used in BuildLogToLinCurves is not finite. A zero display
// gamma makes the exponent infinite or NaN, and an exponent so small that the power rounds to 1 is
// caught by the last test.
bool CVxColorTransformation::AreLogParametersUsable(f64 gammaLog, f64 gammaDisplay, u32 black, u32 white) {
    const f64 e = gammaLog / gammaDisplay;
    if (!std::isfinite(e) || e == 0.0 || black == white) return false;
    const f64 gain = 255.0 / (1.0 - std::pow(10.0, (f64(black) - f64(white)) * e / 300.0));
    return std::isfinite(gain);
}

// Sets one key per 10-bit code from 0 to 1023 for red, green and blue, and a unit alpha curve. The
// numbers are not tested here; ReadLogParameters does that with AreLogParametersUsable before it
// calls.
void CVxColorTransformation::BuildLogToLinCurves(const f64 (&gammaLog)[3], const f64 (&gammaDisplay)[3], const u32 (&black)[3],
                                                 const u32 (&white)[3], const u32 (&softClip)[3]) {
    if (!CreateCurves()) return;
    for (int c = 0; c < 3; ++c) {
        CVxAnimation& curve = *m_pCurves[c];
        curve.DeleteAllKeys();
        const f64 e = gammaLog[c] / gammaDisplay[c];
        const f64 b = black[c], w = white[c], s = softClip[c];
        // Chosen so that black maps to 0 and white to 255. With gammas 1.7 and 2.2, black 95 and
        // white 685, the exponent ratio is about 0.773, the power about 0.030 and the gain about
        // 262.9.
        const f64 gain = 255.0 / (1.0 - std::pow(10.0, (b - w) * e / 300.0));
        // Cuts the result to a whole level from 0 to 255 and stores it as a fraction. The negated
        // comparison also turns NaN into 0, which a plain "v < 0.0" would let through.
        auto put = [&curve](i64 code, f64 out) {
            f64 v = std::trunc(out);
            if (!(v >= 0.0)) v = 0.0;
            if (v > 255.0) v = 255.0;
            curve.SetKey(v / 255.0, f64(code) / 1023.0);
        };
        // Codes up to the knee follow the log formula, those above it the soft-clip curve. With
        // white 685 and soft clip 20 the knee is 665.
        const i64 knee = i64(w) - i64(s);
        for (i64 v = 0; v <= knee && v <= 1023; ++v) put(v, std::pow(10.0, (f64(v) - w) * e / 300.0) * gain - (gain - 255.0));
        // The level at the knee, where the soft-clip curve starts so that the two parts join.
        const f64 p = std::pow(10.0, -s * e / 300.0) * gain - (gain - 255.0);
        // The curve reaches 255 at 5 * s codes past the knee, code 765 for white 685 and soft clip
        // 20, and put clamps what lies beyond. With soft clip 0 both powers are 1 and codes above
        // white give 255. The lower bound of 0 matters when the soft clip exceeds white and the
        // knee is negative.
        for (i64 v = std::max<i64>(knee + 1, 0); v <= 1023; ++v) {
            const f64 k = f64(v - knee);
            put(v, std::pow(k, s / 100.0) * (255.0 - p) / std::pow(5.0 * s, s / 100.0) + p);
        }
    }
    m_pCurves[3]->DeleteAllKeys();
    SetUnitKeys(*m_pCurves[3]);
}

void CVxColorTransformation::BuildLogToLinCurves(f64 gammaLog, f64 gammaDisplay, u32 black, u32 white, u32 softClip) {
    const f64 gl[3] = {gammaLog, gammaLog, gammaLog}, gd[3] = {gammaDisplay, gammaDisplay, gammaDisplay};
    const u32 b[3] = {black, black, black}, w[3] = {white, white, white}, s[3] = {softClip, softClip, softClip};
    BuildLogToLinCurves(gl, gd, b, w, s);
}

// Brings integer table values to fractions, guessing their full scale from the largest key of all
// curves. A largest value of 700 means division by 1023, while 255 or less means 255. One scale
// serves all channels, which keeps their proportions. Alpha must have no keys yet, or its 1 would
// be divided as well.
void CVxColorTransformation::Normalize(bool normalizeTime) {
    f64 largestValue = -DBL_MAX, largestTime = -DBL_MAX;
    for (CVxAnimation* c : m_pCurves) {
        if (!c) continue;
        for (u32 i = 0; i < c->GetKeyCount(); ++i) {
            largestValue = std::max(largestValue, c->GetKeyRecord(i).value);
            largestTime = std::max(largestTime, c->GetKeyRecord(i).time);
        }
    }
    const f64 scale = largestValue > 1023.000000001 ? 65535.0 : largestValue > 255.000000001 ? 1023.0 : 255.0;
    for (CVxAnimation* c : m_pCurves) {
        if (!c) continue;
        // Moves the last key to time 1. A single key at time 0 is left alone, since there is
        // nothing to divide by.
        if (normalizeTime && largestTime > 0.0) c->ScaleTime(0.0, 1.0 / largestTime);
        for (u32 i = 0; i < c->GetKeyCount(); ++i) c->SetKeyValue(i, c->GetKeyRecord(i).value / scale);
    }
}

// Takes what follows the first '>' as the script body. A false return may leave a parser that did
// not compile in m_pScript, which Load then clears.
bool CVxColorTransformation::ReadScript(const CVxString& text) {
    const i32 open = text.Find('>');
    if (open < 0) return false;
    u32 end = text.GetLength();
    // The last '<' ends the body only if a closing tag follows it. Otherwise the body runs to the
    // end of the text, so a '<' used as a comparison does not cut the script short.
    const i32 close = text.ReverseFind('<');
    if (close > open) {
        const CVxString tag = text.Mid(u32(close) + 1);
        if (tag.Left(12).Compare("/QUORANcript", 1) == 0 || tag.Left(13).Compare("/QUORANScript", 1) == 0) end = u32(close);
    }
    CVxString body = text.Mid(u32(open) + 1, end - u32(open) - 1);
    body.Trim();
    if (body.IsEmpty()) return false;
    delete m_pScript;
    m_pScript = new CVxScriptParser;
    // These names are the interface to Apply and Fill, which set "in" before each run and read the
    // results from the colour names.
    for (const char* name : {"in", "red", "green", "blue", "alpha"}) m_pScript->SetVariable(name, nullptr, CVxScriptParser::kDeclareOnly);
    m_pScript->SetStepLimit(Tintora::CVxGlobalSettings::Instance().GetSettings()->GetUInt64(CVxScriptParser::kStepLimitSetting,
                                                                                            CVxScriptParser::kDefaultStepLimit));
    return m_pScript->Compile(body.GetText(), nullptr, nullptr);
}

// Reads lines of key and value, parted by blanks or '='. An unknown key or a bad value refuses the
// whole text, which is how a channel table or triples fall through to their own readers: "LUT:"
// and "0" are no known keys. Lines without a value are skipped, and at least one known key is
// required.
bool CVxColorTransformation::ReadLogParameters(const CVxString& text) {
    // Values for the keys the text does not give.
    f64 gammaDisplay = 2.2, gammaLog = 1.7;
    i64 black = 95, white = 685, softClip = 0;
    bool bypass = false, known = false;
    for (const std::string& line : SplitLines(text)) {
        if (line.empty()) continue;
        const size_t split = line.find_first_of(" \t=");
        if (split == std::string::npos) continue;
        const std::string key = line.substr(0, split);
        size_t v = line.find_first_not_of(" \t=", split);
        if (v == std::string::npos) continue;
        const std::string value = Trim(line.substr(v));
        if (value.empty()) continue;
        f64 d = 0;
        i64 n = 0;
        if (EqualsNoCase(key, "GammaDisplay") || EqualsNoCase(key, "GammaLog")) {
            if (!ToDouble(value, d) || !(d >= 0.0) || !std::isfinite(d)) return false;
            (EqualsNoCase(key, "GammaDisplay") ? gammaDisplay : gammaLog) = d;
        } else if (EqualsNoCase(key, "ReferenceBlack") || EqualsNoCase(key, "ReferenceWhite") || EqualsNoCase(key, "SoftClip")) {
            if (!ToInteger(value, 0, 1023, n)) return false;
            (EqualsNoCase(key, "ReferenceBlack") ? black : EqualsNoCase(key, "ReferenceWhite") ? white : softClip) = n;
        } else if (EqualsNoCase(key, "BypassLUT")) {
            if (EqualsNoCase(value, "1") || EqualsNoCase(value, "true") || EqualsNoCase(value, "on") || EqualsNoCase(value, "yes"))
                bypass = true;
            else if (EqualsNoCase(value, "0") || EqualsNoCase(value, "false") || EqualsNoCase(value, "off") || EqualsNoCase(value, "no"))
                bypass = false;
            else
                return false;
        } else {
            return false;
        }
        known = true;
    }
    if (!known) return false;
    if (bypass) return SetIdentity();
    // Equal black and white, or a zero exponent, would give an infinite gain.
    if (!AreLogParametersUsable(gammaLog, gammaDisplay, u32(black), u32(white))) return false;
    BuildLogToLinCurves(gammaLog, gammaDisplay, u32(black), u32(white), u32(softClip));
    return true;
}

// Expects a head such as "LUT: 3 1024", giving channels and entries, then the entries of one
// channel after another, one per line. Blank lines and '#' lines before the head are skipped.
bool CVxColorTransformation::ReadChannelTable(const CVxString& text) {
    if (!CreateCurves()) return false;
    const std::vector<std::string> lines = SplitLines(text);
    size_t i = 0;
    while (i < lines.size() && (lines[i].empty() || lines[i][0] == '#')) ++i;
    if (i == lines.size()) return false;
    const std::vector<std::string> head = Tokens(lines[i++], " \t:");
    i64 channels = 0, entries = 0;
    if (head.size() != 3 || !EqualsNoCase(head[0], "LUT") || !ToInteger(head[1], 1, 3, channels) || !ToInteger(head[2], 1, 1024, entries))
        return false;
    for (i64 c = 0; c < channels; ++c) {
        CVxAnimation& curve = *m_pCurves[c];
        i64 last = 0;
        for (i64 j = 0; j < entries;) {
            if (i == lines.size()) return false;
            const std::vector<std::string> tok = Tokens(lines[i++], "# \t");
            // A line without tokens does not use up an entry; otherwise the first token is the
            // value and the rest of the line is ignored.
            if (tok.empty()) continue;
            if (!ToInteger(tok[0], 0, 65535, last)) return false;
            curve.SetKey(f64(last), f64(j) / 1023.0);
            ++j;
        }
        // A shorter table repeats its last value one step on. With 256 entries the keys lie at
        // 0/1023 to 255/1023, and the repeated one at 256/1023.
        if (entries < 1024) curve.SetKey(f64(last), f64(entries) / 1023.0);
    }
    // Missing channels copy the last one read, so a one-channel table drives red, green and blue
    // alike.
    for (i64 c = channels; c < 3; ++c) *m_pCurves[c] = *m_pCurves[channels - 1];
    Normalize(false);
    // Alpha gets its keys after Normalize, which would otherwise scale them down with the table
    // values.
    m_pCurves[3]->DeleteAllKeys();
    SetUnitKeys(*m_pCurves[3]);
    return true;
}

// Parses one curve, such as "Linear(0, 0@0, 1@1)": a type, an extrapolation from 0 to 4, then keys
// written value@time, at least one. On success, used receives the number of characters up to and
// including the closing parenthesis, from which ReadLookup finds the next curve. A failure can
// leave part of the keys set.
bool CVxColorTransformation::ReadCurve(const CVxString& text, CVxAnimation& curve, u32* used) {
    const char* s = text.GetText();
    const char* open = std::strchr(s, '(');
    if (!open) return false;
    std::string type = Trim(std::string(s, open));
    bool skipFirst = false;
    // A trailing V on a known type marks a form with one extra leading argument, which is skipped
    // without being checked.
    if (!type.empty() && (type.back() == 'V' || type.back() == 'v') && !EqualsNoCase(type, "V")) {
        const std::string base = type.substr(0, type.size() - 1);
        if (EqualsNoCase(base, "CSpline") || EqualsNoCase(base, "NSpline") || EqualsNoCase(base, "JSpline") ||
            EqualsNoCase(base, "Hermite") || EqualsNoCase(base, "Linear") || EqualsNoCase(base, "Step")) {
            type = base;
            skipFirst = true;
        }
    }
    CVxAnimation::EInterpolation mode;
    if (EqualsNoCase(type, "CSpline") || EqualsNoCase(type, "NSpline"))
        mode = CVxAnimation::kFiniteDiff;
    else if (EqualsNoCase(type, "JSpline"))
        mode = CVxAnimation::kNonOvershoot;
    else if (EqualsNoCase(type, "Hermite"))
        mode = CVxAnimation::kHermite;
    else if (EqualsNoCase(type, "Linear"))
        mode = CVxAnimation::kLinear;
    else if (EqualsNoCase(type, "Step"))
        mode = CVxAnimation::kStep;
    else
        return false;
    const bool hermite = mode == CVxAnimation::kHermite;
    // The arguments up to the closing parenthesis, split at top-level commas.
    std::vector<std::string> args;
    std::string current;
    int depth = 0;
    const char* p = open + 1;
    bool closed = false;
    for (; *p; ++p) {
        const char c = *p;
        // Inner parentheses are allowed for Hermite keys alone, and one level deep. The commas
        // inside them do not split arguments, so "(v, in, out)@t" stays in one piece.
        if (c == '(') {
            if (!hermite || depth > 0) return false;
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                closed = true;
                ++p;
                break;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            args.push_back(Trim(current));
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    if (!closed) return false;
    args.push_back(Trim(current));
    size_t a = skipFirst ? 1 : 0;
    i64 extrapolation = 0;
    if (a >= args.size() || !ToInteger(args[a], 0, 4, extrapolation)) return false;
    ++a;
    curve.DeleteAllKeys();
    curve.SetInterpolation(mode);
    curve.SetExtrapolation(CVxAnimation::EExtrapolation(extrapolation));
    if (a >= args.size()) return false;
    for (; a < args.size(); ++a) {
        const std::string& key = args[a];
        const size_t at = key.rfind('@');
        if (at == std::string::npos) return false;
        f64 time = 0, value = 0, in = 0, out = 0;
        if (!ToDouble(Trim(key.substr(at + 1)), time)) return false;
        std::string v = Trim(key.substr(0, at));
        const bool tangents = hermite && !v.empty() && v[0] == '(';
        if (tangents) {
            if (v.back() != ')') return false;
            const std::vector<std::string> parts = Tokens(v.substr(1, v.size() - 2), ",");
            if (parts.size() != 3 || !ToDouble(Trim(parts[0]), value) || !ToDouble(Trim(parts[1]), in) || !ToDouble(Trim(parts[2]), out))
                return false;
        } else if (!ToDouble(v, value)) {
            return false;
        }
        const i32 index = curve.SetKey(value, time, true);
        if (index < 0) return false;
        if (tangents) {
            // Turns a tangent from -100 to 100 into a slope, with 100 standing for a quarter turn:
            // 50 gives tan(pi/4), which is 1. The clamp keeps larger numbers from passing the
            // vertical and changing sign.
            auto slope = [](f64 angle) { return std::tan(std::clamp(angle, -100.0, 100.0) * 0.005 * M_PI); };
            curve.SetKeyTangents(u32(index), slope(in), slope(out));
        }
    }
    if (used) *used = u32(p - s);
    return true;
}

// Reads four curves in the order red, green, blue, alpha from a "Lookup(" expression. Whatever
// stands between the parenthesis and the first comma is passed over.
bool CVxColorTransformation::ReadLookup(const CVxString& text) {
    const i32 at = text.Find("Lookup");
    if (at < 0) return false;
    CVxString rest = text.Mid(u32(at) + 6);
    rest.TrimLeft();
    if (rest.GetAt(0) != '(') return false;
    if (!CreateCurves()) return false;
    u32 pos = 1;
    for (int c = 0; c < 4; ++c) {
        const i32 comma = rest.Find(',', pos);
        if (comma < 0) return false;
        CVxString curveText = rest.Mid(u32(comma) + 1);
        const u32 before = curveText.GetLength();
        curveText.TrimLeft();
        const u32 skipped = before - curveText.GetLength();
        u32 used = 0;
        if (!ReadCurve(curveText, *m_pCurves[c], &used)) return false;
        // Continues right behind the curve just read, so that commas among its keys are not taken
        // for separators. In "(c, Linear(0, 0@0, 1@1), ..." the comma is at 2, one blank is
        // skipped and 19 characters are used, giving 23, the position of the next comma.
        pos = u32(comma) + 1 + skipped + used;
    }
    return true;
}

// Reads lines of three integers, red, green and blue, with no head. The line count serves as time,
// which Normalize then scales to end at 1; blank lines do not count. This form has no mark of its
// own, so Load tries it last.
bool CVxColorTransformation::ReadTriples(const CVxString& text) {
    if (!CreateCurves()) return false;
    u32 k = 0;
    for (const std::string& line : SplitLines(text)) {
        if (line.empty()) continue;
        const std::vector<std::string> tok = Tokens(line, " \t");
        i64 v[3];
        if (tok.size() != 3) return false;
        for (int c = 0; c < 3; ++c)
            if (!ToInteger(tok[c], 0, 65535, v[c])) return false;
        for (int c = 0; c < 3; ++c) m_pCurves[c]->SetKey(f64(v[c]), f64(k));
        ++k;
    }
    Normalize(true);
    m_pCurves[3]->DeleteAllKeys();
    SetUnitKeys(*m_pCurves[3]);
    return true;
}

namespace Tintora {

// Samples a one-dimensional transformation into this table. Load is called with asLUT false, so it
// does not build another CVx3DLUT on the way. No error list is passed, but the reason for a
// refusal remains as the last read error.
bool CVx3DLUT::LoadFromColorTransformation(const CVxString& text) {
    CVxColorTransformation* transformation = new CVxColorTransformation;
    if (!transformation->Load(text, nullptr, false, true) || !Allocate(1024, false)) {
        transformation->Release();
        ReleaseData();
        return false;
    }
    const bool filled = transformation->Fill(GetData(), 1024);
    transformation->Release();
    if (!filled) {
        ReleaseData();
        return false;
    }
    // Fill has packed 3072 floats at the front of the buffer; this spreads them in place to the
    // four per entry that readers of the table expect.
    ExpandRGBToRGBA(GetData(), GetData(), 1024, 1.0f);
    SetDomain(0.0f, 1.0f);
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END

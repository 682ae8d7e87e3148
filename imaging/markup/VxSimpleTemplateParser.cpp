// The template parser object: declarations, the script section (plain or
// protected) and conditional pass lists.
#include "imaging/markup/VxSimpleTemplateParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/crypto/detail/VxProtectionKey.h"
#include "imaging/foundation/strings/detail/VxLocale.h"
#include "imaging/storage/VxGlobalSettings.h"

// Runs the mark-up parser over a template and turns what its handlers collect into layer
// parameters, script variables and a compiled script. Parse stores the caller's pointers and
// resets the script state, then the base class calls back into BodyHandler, which keeps one script
// text. The variables are set and the script is compiled only after the mark-up has been read, and
// the earliest failure reason becomes the thread's read error. Conditional texts are evaluated by
// a separate recursive function that shares no state with the parser object.
VX_NAMESPACE_BEGIN

namespace {

constexpr const char* kBlanks = "\n\t \r";

CVxTextStyle* MakeTemplateBaseStyle() { return new CVxTextStyle("p", 0x10007u, nullptr, 10.0f, 0xFFFFFFFFu, 0, CVxTextStyle::kLeft, 0); }

// Line and column (1-based) of offset o of text.
void LineColumn(const CVxString& text, u32 o, u32& line, u32& column) {
    o = std::min(o, text.GetLength());
    line = 1;
    u32 start = 0;
    for (u32 i = 0; i < o; ++i)
        if (text[i] == '\n') ++line, start = i + 1;
    column = o - start + 1;
}

bool IsHexBody(const CVxString& body) {
    // Blanks and line breaks are not hex digits, so "0A1B" is taken as the protected form, while
    // the same text with a trailing line break is plain script.
    return !body.IsEmpty() && (body.GetLength() % 2) == 0 && body.ConsistsOf("0123456789ABCDEFabcdef");
}

}  // namespace

struct CVxSimpleTemplateParser::SDefaults {
    std::unordered_map<std::string, CVxString> numbers;  // by upper-cased name
};

CVxSimpleTemplateParser::CVxSimpleTemplateParser() : CVxTextRenderer(MakeTemplateBaseStyle()), m_pDefaults(std::make_unique<SDefaults>()) {
    m_Script.Reserve(32);
}

CVxSimpleTemplateParser::~CVxSimpleTemplateParser() = default;

CVxString CVxSimpleTemplateParser::FormatNumber(f64 value) {
    // "%.15f" in the C locale, whatever the process locale is.
    char buffer[400];
    u32 n = VxFormatFixed(buffer, sizeof buffer, value, 15);
    // 0.5 arrives as "0.500000000000000" and becomes "0.5"; 2 loses its zeros and then the bare
    // point. Without the check for a point, the zeros of a whole number would go too.
    if (std::memchr(buffer, '.', n)) {
        while (n > 0 && buffer[n - 1] == '0') --n;
        if (n > 0 && buffer[n - 1] == '.') --n;
    }
    CVxString out(buffer, n);
    // A tiny negative value such as -1e-20 is stripped down to "-0".
    if (out == "-0") out = "0";
    return out;
}

void CVxSimpleTemplateParser::Parse(const CVxString& text, Tintora::CVxMetaDataStorage* layer, CVxIndex<STexture>* textures,
                                    CVxIndex<CVxShaderLookupTable>* lookupTables, CVxScriptParser* interpreter, CVxString* passes,
                                    f64* minPixelSize) {
    if (!layer || !textures || !lookupTables || !passes || !minPixelSize) return;
    m_pLayer = layer;
    m_pTextures = textures;
    m_pLookupTables = lookupTables;
    m_pPasses = passes;
    m_pMinPixelSize = minPixelSize;
    // Without an interpreter the placeholder text makes BodyHandler return at once, since it takes
    // a section only while m_Script is empty. Nothing is decoded and no refusal is noted.
    m_Script = interpreter ? "" : "Ignore";
    *m_pMinPixelSize = 0.0;

    Clear();
    m_uScriptStart = 0;
    m_bScriptProtected = false;
    m_bScriptRefused = false;
    m_uRefusedStart = 0;
    const bool parsed = CVxTextRenderer::Parse(text);
    // The first reason wins: the mark-up's, then the script section's. The
    // interpreter may use the thread's record itself, so it is copied.
    CVxString why, detail;
    u32 line = 0, column = 0;
    if (const CVxError* e = parsed ? nullptr : CVxError::GetLastReadError()) {
        why = e->GetMessage();
        detail = e->GetDetail();
        line = e->GetLine();
        column = e->GetColumn();
    } else if (m_bScriptRefused && m_Script.IsEmpty()) {
        // A later section that is taken makes up for one that did not decode.
        why = "the protected script section does not decode";
        LineColumn(text, m_uRefusedStart, line, column);
    }

    if (interpreter) {
        // Every layer parameter but the textures becomes a script variable
        // holding the layer's current value.
        for (u32 i = 0;; ++i) {
            const CVxValue* v = m_pLayer->GetValueAt(i);
            if (!v) break;
            if (m_pTextures->Find(v->GetName())) continue;
            const CVxString& name = v->GetName();
            if (interpreter->SetVariable(name.GetText(), nullptr, CVxScriptParser::kDeclareOnly))
                interpreter->SetVariableValue(name.GetText(), v->GetDouble(0.0));
        }
        if (!m_Script.IsEmpty()) {
            u32 offset = 0;
            char error[256] = {};
            interpreter->SetStepLimit(Tintora::CVxGlobalSettings::Instance().GetSettings()->GetUInt64(CVxScriptParser::kStepLimitSetting,
                                                                                                      CVxScriptParser::kDefaultStepLimit));
            // Compile runs whether or not a reason is already held; the test on why only keeps the
            // earlier reason. A section starting at 200 that fails at script offset 12 is reported
            // at text offset 212.
            if (!interpreter->Compile(m_Script.GetText(), &offset, error) && why.IsEmpty()) {
                why = error[0] ? error : "the script section does not compile";
                // A decrypted script has no place in the template text.
                LineColumn(text, m_uScriptStart + (m_bScriptProtected ? 0 : offset), line, column);
                detail = m_bScriptProtected ? CVxString() : m_Script.Mid(std::min(offset, m_Script.GetLength()), 64);
            }
        }
    }
    m_pDefaults->numbers.clear();
    if (why.IsEmpty())
        CVxError::ClearLastReadError();
    else
        CVxError::SetLastReadError(why, "", line, column, detail);
}

// After a first "Gain" of 0.5, a later "GAIN" of 2 with noop still uses "0.5" and gives the
// default text "N0.5". For an existing layer value only the default setters are called; a missing
// one is created with the number as its value.
void CVxSimpleTemplateParser::DeclareParameter(const CVxString& name, f64 value, bool noop) {
    if (!m_pLayer) return;
    CVxString number = FormatNumber(value);
    const CVxString prefix = noop ? "N" : "";
    // Names match ignoring case, as layer names do.
    std::string key(name.GetText(), name.GetLength());
    for (char& c : key) c = VxToUpperAscii(c);
    const auto [first, inserted] = m_pDefaults->numbers.try_emplace(std::move(key), number);
    if (!inserted) number = first->second;
    const CVxString defaultText = prefix + number;
    if (CVxValue* v = m_pLayer->FindValueForWrite(name)) {
        v->SetDefaultText(defaultText);
        f64 d = 0.0;
        if (defaultText.ToNumber(d))
            v->SetDefaultDouble(d, true);
        else
            v->SetDefaultDouble(v->GetDefaultDouble(), false);
        return;
    }
    m_pLayer->SetString(name, number, defaultText);
}

// An empty plain body leaves m_Script empty, so a later section can still be taken. m_uBodyStart
// must already hold the body's place in the text; the base parser sets it just before the call.
bool CVxSimpleTemplateParser::BodyHandler(const CTag&, const CVxString& body) {
    if (!m_Script.IsEmpty()) return true;  // only the first section counts
    if (!IsHexBody(body)) {
        m_Script = body;
        m_uScriptStart = m_uBodyStart;
        m_bScriptProtected = false;
        return true;
    }
    const u32 n = body.GetLength() / 2;
    std::vector<u8> bytes(n);
    if (!body.DecodeBinary(bytes.data(), n) || !VxDecryptProtected(bytes.data(), n)) {
        // Only the first failure keeps its place. m_Script stays empty, so a later section still
        // gets its chance.
        if (!m_bScriptRefused) m_uRefusedStart = m_uBodyStart;
        m_bScriptRefused = true;
        return false;
    }
    m_uScriptStart = m_uBodyStart;
    m_bScriptProtected = true;
    u32 len = 0;
    while (len < n && bytes[len] != 0) ++len;
    m_Script.Assign(reinterpret_cast<const char*>(bytes.data()), len);
    return true;
}

namespace {

// The flag tells a refusal from a kept branch that is itself empty, as both return the empty text.
CVxString Refuse(const char* message, const CVxString& text, bool& refused) {
    refused = true;
    CVxError::SetLastReadError(message, "", 0, 0, text.Left(64));
    return CVxString();
}

CVxString EvaluateConditional(const CVxString& text, CVxScriptParser* interpreter, u32 depth, bool& refused) {
    if (!interpreter) return Refuse("no interpreter for the condition", text, refused);
    if (depth >= kVxMaxConditionalDepth) return Refuse("conditions nested too deep", text, refused);
    const i32 q0 = text.Find('?');
    CVxString condition = q0 < 0 ? text : text.Left(u32(q0));
    CVxString rest = q0 < 0 ? text : text.Mid(u32(q0) + 1);
    condition.Trim(kBlanks);
    rest.Trim(kBlanks);

    // The ":" of this "?": nested pairs in the first branch are skipped.
    i32 q = rest.Find('?');
    i32 c = rest.Find(':');
    // For "a ? b ? 1 : 2 : 3" rest is "b ? 1 : 2 : 3" with q = 2 and c = 6. The inner pair is
    // skipped, c becomes 10, and the first branch is "b ? 1 : 2". A "?" after the ":" belongs to
    // the second branch and ends the loop.
    while (q >= 0 && c >= 0 && q < c) {
        q = rest.Find('?', u32(q) + 1);
        c = rest.Find(':', u32(c) + 1);
    }
    if (condition.IsEmpty()) return Refuse("empty condition", text, refused);
    // rest is trimmed, so a ":" at 0 means nothing stands before it. An empty second branch is
    // accepted.
    if (c <= 0) return Refuse(c < 0 ? "no \":\" for the \"?\"" : "empty first branch", text, refused);
    // Starts at 0 so that a condition the interpreter does not run is false.
    f64 result = 0.0;
    u32 offset = 0;
    if (!interpreter->EvaluateExpression(condition.GetText(), &result, &offset))
        return Refuse("the condition does not evaluate", condition, refused);
    // -1 counts as true and 1e-10 as false; a NaN also selects the second branch, because its
    // comparison fails.
    CVxString kept = std::fabs(result) > 1e-9 ? rest.Left(u32(c)) : rest.Mid(u32(c) + 1);
    kept.Trim(kBlanks);
    // Only the kept branch is looked at again, so conditions in the dropped one are not evaluated.
    // The depth limit bounds this recursion.
    if (kept.Find('?') >= 0) return EvaluateConditional(kept, interpreter, depth + 1, refused);
    return kept;
}

}  // namespace

CVxString EvaluateConditionalText(const CVxString& text, CVxScriptParser* interpreter) {
    bool refused = false;
    CVxString kept = EvaluateConditional(text, interpreter, 0, refused);
    // The interpreter may have left a record of its own on the way.
    if (!refused) CVxError::ClearLastReadError();
    return kept;
}

VX_NAMESPACE_END

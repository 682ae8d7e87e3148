/*
 * Cuts the first ColorCorrection element out of a file or text, has the XML store parse that piece
 * alone and splits its number lists into per-component layer parameters. Failures up to the parse
 * return null and leave the reason in the last read error. Once the layer exists no step returns
 * null, because unreadable numbers keep their identity defaults.
 */
#include "imaging/grading/model/VxCDLReader.h"

#include <cfloat>
#include <cmath>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/storage/VxStorageXMLFile.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next whitespace-separated token of text from pos; real files put
// numbers on lines of their own or leave a blank before the end tag.
bool NextToken(const CVxString& text, u32& pos, CVxString& token) {
    const u32 n = text.GetLength();
    while (pos < n && IsSpace(text[pos])) ++pos;
    if (pos >= n) return false;
    const u32 start = pos;
    while (pos < n && !IsSpace(text[pos])) ++pos;
    token.Assign(text.GetText() + start, pos - start);
    return true;
}

// Writes out only on success, so the caller's default survives a malformed, infinite or NaN token.
bool ReadFinite(const CVxString& token, double& out) {
    double d = 0;
    if (!token.ToNumber(d, -DBL_MAX, DBL_MAX) || !std::isfinite(d)) return false;
    out = d;
    return true;
}

}  // namespace

CVxShaderParamStorage* ReadCDL(const CVxString& pathOrText) {
    // Cleared first so that a record found after a failed parse stems from this call and not from
    // an earlier read.
    CVxError::ClearLastReadError();
    CVxString text, file;
    if (pathOrText.EndsWith(".cc", false) || pathOrText.EndsWith(".cdl", false)) {
        file = pathOrText;
        if (!text.LoadFile(pathOrText.GetText(), false)) {
            CVxError::SetLastReadError("The CDL file cannot be read", file, 0, 0, CVxString());
            return nullptr;
        }
    } else {
        text = pathOrText;
    }
    // Lines and columns count in the text as given, before any trimming.
    auto place = [&text](i32 at, u32& line, u32& column) {
        line = 1, column = 1;
        for (i32 i = 0; i < at; ++i) {
            if (text[u32(i)] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    };
    // The blank or bracket after the name keeps longer names such as ColorCorrectionCollection
    // from matching.
    const i32 spaced = text.Find("<ColorCorrection ");
    const i32 plain = text.Find("<ColorCorrection>");
    i32 start = spaced;
    // The earlier spelling wins; an absent one is -1 and must not pass as the smaller offset.
    if (start < 0 || (plain >= 0 && plain < start)) start = plain;
    if (start < 0) {
        CVxError::SetLastReadError("No <ColorCorrection> element", file, 0, 0, CVxString());
        return nullptr;
    }
    u32 line = 0, column = 0;
    place(start, line, column);
    text.Trim("\n\t \r");
    // Trimming may have shifted the element, so it is searched for again instead of being cut at
    // start.
    text.DeleteLeft(u32(text.Find(spaced == start ? "<ColorCorrection " : "<ColorCorrection>")));
    const char kEnd[] = "</ColorCorrection>";
    const i32 end = text.Find(kEnd);
    if (end < 0) {
        CVxError::SetLastReadError("The <ColorCorrection> element is not closed", file, line, column, CVxString("<ColorCorrection"));
        return nullptr;
    }
    // Drops what follows the end tag; sizeof includes the terminating zero, hence the minus one.
    text.DeleteRight(text.GetLength() - u32(end) - (sizeof(kEnd) - 1));

    CVxString document("<?xml version=\"1.0\" ?>\n");
    document.Append(text);
    CVxString scratch;
    CVxStorageXMLFile store(&scratch, "ColorCorrection", true);
    if (!store.LoadFromText(document.GetText(), document.GetLength())) {
        // The place is the element's start in the caller's text; the XML
        // reader's own words, when it gave any, are the detail.
        const CVxError* inner = CVxError::GetLastReadError();
        // Taken before SetLastReadError, which replaces the record that inner points to.
        const CVxString detail = inner ? inner->GetMessage() : CVxString("<ColorCorrection");
        CVxError::SetLastReadError("The <ColorCorrection> element does not parse", file, line, column, detail);
        return nullptr;
    }

    auto* layer = new CVxShaderParamStorage;
    layer->SetEffectName("ASC-Combined");
    const CVxString slope = store.GetString("SOPNode.Slope", "1 1 1");
    const CVxString offset = store.GetString("SOPNode.Offset", "0 0 0");
    const CVxString power = store.GetString("SOPNode.Power", "1 1 1");
    u32 ps = 0, po = 0, pp = 0;
    CVxString token, name;
    static const char kComponents[] = "xyz";
    for (u32 c = 0; c < 3; ++c) {
        double s = 1.0, o = 0.0, p = 1.0;
        // A bad token is still consumed, so later components keep their places: slope "1.2 x 0.9"
        // gives 1.2, 1 and 0.9, and "1.2" alone gives 1.2, 1 and 1.
        if (NextToken(slope, ps, token)) ReadFinite(token, s);
        if (NextToken(offset, po, token)) ReadFinite(token, o);
        if (NextToken(power, pp, token)) ReadFinite(token, p);
        name.Format("slope.%c", kComponents[c]);
        layer->SetDouble(name, s, "1");
        name.Format("offset.%c", kComponents[c]);
        layer->SetDouble(name, o, "0");
        name.Format("power.%c", kComponents[c]);
        layer->SetDouble(name, p, "1");
    }
    double saturation = 1.0;
    CVxString sat = store.GetString("SatNode.Saturation", "1");
    sat.Trim("\n\t \r");
    ReadFinite(sat, saturation);
    layer->SetDouble("saturation", saturation, "1");
    return layer;
}

}  // namespace Tintora

VX_NAMESPACE_END

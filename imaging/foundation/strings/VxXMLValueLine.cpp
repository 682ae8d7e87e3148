/*
 * Builds one-line XML elements whose value sits in double quotes. Each overload first turns its
 * value into text, then hands it to MakeLine, which alone writes the indent, tags, quotes and line
 * feed.
 */
#include "imaging/foundation/strings/detail/VxXMLValueLine.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {
// Neither tag nor text is escaped here; text stops at length bytes or an embedded zero, whichever
// comes first.
CVxString MakeLine(const char* tag, u32 indent, const char* text, u32 length) {
    CVxString line = CVxString::Repeat(' ', indent);
    line.Append('<').Append(tag).Append(">\"");
    line.Append(text, length);
    line.Append("\"</").Append(tag).Append(">\n");
    return line;
}
}  // namespace

CVxString VxMakeXMLValueLine(const char* tag, u32 indent, const char* text) { return MakeLine(tag, indent, text, kVxToEnd); }

CVxString VxMakeXMLValueLine(const char* tag, u32 indent, const CVxString& text) {
    return MakeLine(tag, indent, text.GetText(), text.GetLength());
}

CVxString VxMakeXMLValueLine(const char* tag, u32 indent, bool value) { return MakeLine(tag, indent, value ? "1" : "0", 1); }

CVxString VxMakeXMLValueLine(const char* tag, u32 indent, u32 value) {
    const CVxString text = CVxString::FromUInt32(value);
    return MakeLine(tag, indent, text.GetText(), text.GetLength());
}

CVxString VxMakeXMLValueLine(const char* tag, u32 indent, double value, u32 decimals, bool dropLeadingZero) {
    CVxString text;
    // Trimming precedes dropping the zero: 0.5 with 3 decimals goes "0.500", "0.5", then ".5" if
    // dropLeadingZero is set.
    text.SetNumber(value, decimals, dropLeadingZero, true);
    return MakeLine(tag, indent, text.GetText(), text.GetLength());
}

CVxString VxMakeXMLValueLine(const char* tag, u32 indent, double x, double y) {
    CVxString text;
    // %g keeps six significant digits, so 1234567 is written as 1.23457e+06.
    text.Format("%g,%g", x, y);
    return MakeLine(tag, indent, text.GetText(), text.GetLength());
}

CVxString VxMakeXMLValueLineEscaped(const char* tag, u32 indent, const char* text) {
    // Only the value is escaped, before wrapping, so the element's own quotes and brackets stay
    // markup.
    const CVxString escaped = CVxString(text).EscapeXML();
    return MakeLine(tag, indent, escaped.GetText(), escaped.GetLength());
}

VX_NAMESPACE_END

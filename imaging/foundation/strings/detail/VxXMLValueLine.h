#pragma once
// One-line XML value elements: indent blanks, <tag>"value"</tag> and a line
// feed. The plain text variant writes the text as it is: pass EscapeXML
// output, or use VxMakeXMLValueLineEscaped for user text.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

CVxString VxMakeXMLValueLine(const char* tag, u32 indent, const char* text);
CVxString VxMakeXMLValueLine(const char* tag, u32 indent, const CVxString& text);
CVxString VxMakeXMLValueLine(const char* tag, u32 indent, bool value);
CVxString VxMakeXMLValueLine(const char* tag, u32 indent, u32 value);
// SetNumber with trim.
CVxString VxMakeXMLValueLine(const char* tag, u32 indent, double value, u32 decimals, bool dropLeadingZero);
// "%g,%g".
CVxString VxMakeXMLValueLine(const char* tag, u32 indent, double x, double y);
// Escapes & " < > in the text first.
CVxString VxMakeXMLValueLineEscaped(const char* tag, u32 indent, const char* text);

VX_NAMESPACE_END

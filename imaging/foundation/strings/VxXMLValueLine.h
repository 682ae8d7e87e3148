#pragma once
// One-line XML value elements: indent blanks, <tag>"value"</tag> and a line
// feed. The plain text variant writes the text as it is: pass EscapeXML
// output, or use VxMakeXMLValueLineEscaped for user text.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxString.h"

VX_API CVxString VxMakeXMLValueLine(const char* tag, u32 indent, const char* text);
VX_API CVxString VxMakeXMLValueLine(const char* tag, u32 indent, const CVxString& text);
VX_API CVxString VxMakeXMLValueLine(const char* tag, u32 indent, bool value);
VX_API CVxString VxMakeXMLValueLine(const char* tag, u32 indent, u32 value);
// SetNumber with trim.
VX_API CVxString VxMakeXMLValueLine(const char* tag, u32 indent, double value, u32 decimals, bool dropLeadingZero);
// "%g,%g".
VX_API CVxString VxMakeXMLValueLine(const char* tag, u32 indent, double x, double y);
// Escapes & " < > in the text first.
VX_API CVxString VxMakeXMLValueLineEscaped(const char* tag, u32 indent, const char* text);

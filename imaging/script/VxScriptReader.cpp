// The script reader: characters, names, numbers, comments, and the place
// of a refusal in the text.
#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/detail/VxLocale.h"
#include "imaging/script/detail/VxScriptDetail.h"

// Low-level reading of script text: skipping blanks and comments, finding named constants,
// splitting variable names, converting numbers and locating a refusal by line and column. The
// readers take a cursor by reference and move it past what they accept, so calls chain along the
// text. The name and number readers report a refusal by returning false with a static message. No
// state is kept here apart from a constant table.
VX_NAMESPACE_BEGIN

namespace {
const SVxScriptConstant kConstants[] = {{"true", 1.0}, {"false", 0.0}, {"null", 0.0}, {"pi", 3.141592653589793}};

}  // namespace

// Returns -1 for any other character, including the terminator, so a caller can test for a missing
// letter and a wrong one at once.
i32 VxScriptComponentOf(char ch) {
    switch (ch) {
        case 'x':
        case 'X':
        case 'r':
        case 'R':
            return 0;
        case 'y':
        case 'Y':
        case 'g':
        case 'G':
            return 1;
        case 'z':
        case 'Z':
        case 'b':
        case 'B':
            return 2;
        case 'w':
        case 'W':
        case 'a':
        case 'A':
            return 3;
        default:
            return -1;
    }
}

void VxScriptSkipBlanks(const char*& p, const char* end) {
    while (p < end) {
        if (IsBlank(*p)) {
            ++p;
        } else if (*p == '/' && p + 1 < end && p[1] == '/') {
            while (p < end && *p != '\n') ++p;
        } else if (*p == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p < end && !(*p == '*' && p + 1 < end && p[1] == '/')) ++p;
            // A comment that is never closed swallows the rest of the range without an error; p
            // never passes end.
            p = p < end ? p + 2 : end;
        } else {
            break;
        }
    }
}

// The name is given with its length and may sit inside a longer text. The result points into the
// static table, or is null when nothing matches.
const SVxScriptConstant* VxScriptFindConstant(const char* name, u32 len) {
    for (const SVxScriptConstant& k : kConstants)
        if (SameName(name, len, k.name)) return &k;
    return nullptr;
}

// Splits "base[.c]" without allocating; baseLen is the base's length.
bool VxScriptSplitName(const char* name, u32& baseLen, i32& component, const char*& message) {
    const char* dot = std::strchr(name, '.');
    if (dot && std::strchr(dot + 1, '.')) {
        message = "Too many dots in variable name.";
        return false;
    }
    // Without a dot the component stays 0, which makes a the same as a.x.
    component = 0;
    if (dot) {
        component = VxScriptComponentOf(dot[1]);
        // For "a." the component is already -1, so the test stops before reading dot[2], which
        // would lie past the terminator.
        if (component < 0 || dot[2] != '\0') {
            message = "Invalid vector coordinate.";
            return false;
        }
    }
    baseLen = dot ? u32(dot - name) : u32(std::strlen(name));
    // The length test refuses ".x", whose base is empty.
    bool ok = baseLen > 0 && IsNameStart(name[0]);
    for (u32 i = 1; ok && i < baseLen; ++i) ok = IsNameChar(name[i]);
    if (!ok) {
        message = "Invalid character in variable name.";
        return false;
    }
    return true;
}

// Needs p < end on entry. On refusal p and value stay unchanged, and failAt tells where to point
// the message.
bool VxScriptReadNumber(const char*& p, const char* end, f64& value, const char*& failAt, const char*& message) {
    const char* at = p;
    if (*p == '0' && p + 1 < end && p[1] == 'x') {
        const char* q = p + 2;
        u32 hex = 0, digits = 0;
        for (; q < end && (IsDigit(*q) || (*q >= 'a' && *q <= 'f')); ++q) {
            // Leading zeros count too, so a ninth digit is refused whatever the value; eight
            // digits always fit the 32-bit accumulator.
            if (++digits > 8) return failAt = q, message = "Value too large.", false;
            hex = hex * 16u + u32(IsDigit(*q) ? *q - '0' : *q - 'a' + 10);
        }
        value = f64(hex);
        p = q;
    } else {
        char buf[256];
        u32 n = 0, dots = 0, markers = 0;
        const char* q = p;
        bool afterMarker = false;
        while (q < end) {
            const char d = *q;
            const bool sign = (d == '+' || d == '-');
            // A sign belongs to the number only directly after an exponent marker: "1e-2" is read
            // whole, while "1-2" stops after the 1 and leaves the operator.
            if (!(IsDigit(d) || d == '.' || d == 'e' || d == 'd' || (sign && afterMarker))) break;
            // Keeps the last byte of buf free for the terminator.
            if (n == 255) return failAt = at, message = "Number too long.", false;
            dots += d == '.';
            markers += (d == 'e' || d == 'd');
            afterMarker = (d == 'e' || d == 'd');
            // Rewrites the "d" marker for the conversion: "1d-3" becomes "1e-3", giving 0.001.
            buf[n++] = d == 'd' ? 'e' : d;
            ++q;
        }
        buf[n] = '\0';
        if (n == 0 || dots > 1 || markers > 1 || buf[n - 1] == '+' || buf[n - 1] == '-')
            return failAt = at, message = "Invalid number.", false;
        value = VxStrToD(buf, nullptr);
        p = q;
    }
    return true;
}

// The thread's last read error for a script refused at offset: line and
// column (1-based; CR LF, CR or LF end a line) and the rest of that line.
void VxScriptSetReadError(const char* message, const char* text, u32 offset) {
    u32 line = 1, column = 1;
    for (u32 i = 0; i < offset && text[i]; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) {
            ++line;
            column = 1;
        } else if (text[i] != '\r') {
            ++column;
        }
    }
    // The offset must lie within the text or on its terminator, as it is not clamped here; the
    // excerpt takes at most 40 characters.
    const char* at = text + offset;
    u32 n = 0;
    while (n < 40 && at[n] && at[n] != '\n' && at[n] != '\r') ++n;
    CVxError::SetLastReadError(message, CVxString(), line, column, CVxString(at, n));
}

bool CVxScriptParser::ParseVariableName(const char* name, CVxString& base, i32& component, const char*& message) {
    u32 len = 0;
    // A null name is split as an empty one and refused, so Assign below is reached only with a
    // real pointer.
    if (!VxScriptSplitName(name ? name : "", len, component, message)) return false;
    base.Assign(name, len);
    return true;
}

VX_NAMESPACE_END

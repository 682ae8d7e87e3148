#pragma once
// What the script reader, compiler and interpreter share: small character
// and message helpers (one copy per source file), the opcodes the evaluator
// runs inline, the compile state, and the reader's functions.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/script/VxScriptParser.h"
#include "imaging/script/detail/VxScriptProgram.h"

VX_NAMESPACE_BEGIN

namespace {

const f64 kTiny = 1e-12;

inline void CopyMessage(char* out, const char* message) {
    if (!out) return;
    const size_t n = std::min<size_t>(std::strlen(message), CVxScriptParser::kErrorSize - 1);
    std::memmove(out, message, n);
    out[n] = '\0';
}

inline void CopyComposed(char* out, const char* head, const char* detail, const char* tail = "") {
    if (!out) return;
    std::string s(head);
    s += detail;
    s += tail;
    CopyMessage(out, s.c_str());
}

// Truncation toward zero to i32; NaN and values out of range give INT32_MIN,
// as the processor's conversion does.
inline i32 T(f64 v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<i32>::min();
    return i32(v);
}

inline bool IsNameStart(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'; }
inline bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
inline bool IsNameChar(char ch) { return IsNameStart(ch) || IsDigit(ch); }
inline bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

inline bool SameName(const char* a, u32 len, const char* b) { return std::strlen(b) == len && strncasecmp(a, b, len) == 0; }

// A NUL-terminated copy of a base name; short names stay on the stack.
class CBaseName {
public:
    CBaseName(const char* name, u32 len) {
        if (name[len] == '\0') {
            m_pText = name;
        } else if (len < sizeof(m_Small)) {
            std::memcpy(m_Small, name, len);
            m_Small[len] = '\0';
            m_pText = m_Small;
        } else {
            m_Large.assign(name, len);
            m_pText = m_Large.c_str();
        }
    }
    const char* Get() const { return m_pText; }

private:
    const char* m_pText;
    char m_Small[128];
    std::string m_Large;
};

// Operators the evaluator runs inline instead of through their callback.
enum : u8 {
    kOpCall = 0,
    kOpAdd,
    kOpSub,
    kOpMul,
    kOpDiv,
    kOpNeg,
    kOpPush,
    kOpPow,
    kOpMax,
    kOpMin,
    kOpSin,
    kOpCos,
    // A binary operator whose right operand is read directly (a push fused in).
    kOpAddV,
    kOpSubV,
    kOpMulV,
    kOpDivV,
    kOpPowV,
    kOpMaxV,
    kOpMinV,
    // A push of (a op b), both operands read directly (two pushes fused in).
    kOpPushAdd,
    kOpPushSub,
    kOpPushMul,
    kOpPushDiv,
    kOpPushPow,
    kOpPushMax,
    kOpPushMin,
    // A product on the stack added to, or subtracted from, the value below.
    kOpMulAdd,
    kOpMulSub,
    kOpCount
};

}  // namespace

struct CVxScriptParser::SCompile {
    const char* begin = nullptr;
    const char* end = nullptr;
    const char* errPos = nullptr;
    char* error = nullptr;
    u32 depth = 0;
    bool callStatement = false;

    bool Fail(const char* pos, const char* message) {
        errPos = pos;
        CopyMessage(error, message);
        return false;
    }
};

// ---- the reader (VxScriptReader.cpp) ----

struct SVxScriptConstant {
    const char* name;
    f64 value;
};

// 0..3 for x y z w (r g b a, any case), -1 otherwise.
i32 VxScriptComponentOf(char ch);
// Past blanks and comments.
void VxScriptSkipBlanks(const char*& p, const char* end);
// A built-in constant of that name (any case), or null.
const SVxScriptConstant* VxScriptFindConstant(const char* name, u32 len);
// Splits "base[.c]" without allocating; baseLen is the base's length.
bool VxScriptSplitName(const char* name, u32& baseLen, i32& component, const char*& message);
// A number at p ("0x" hexadecimal or decimal): true with p past it, else
// false with the message and where it applies.
bool VxScriptReadNumber(const char*& p, const char* end, f64& value, const char*& failAt, const char*& message);
// The thread's last read error for a script refused at offset.
void VxScriptSetReadError(const char* message, const char* text, u32 offset);

// ---- the compiler (VxScriptCompiler.cpp) ----

// A built-in function of that name (any case), or null.
const CVxScriptParser::SFunction* VxScriptFindBuiltin(const char* name, u32 len);

VX_NAMESPACE_END

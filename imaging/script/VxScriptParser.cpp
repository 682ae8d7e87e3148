/*
 * Compiles a small C-like script, or a single expression, into postfix instructions and runs them
 * on a stack of doubles. ParseStatement turns control flow into jumps between entries of
 * m_Statements and hands expressions to CompileExpression, which fills the shared scratch vectors
 * m_Code and m_Operators. Finalize then fuses instructions and binds their operand pointers, and
 * must run before RunCode. Execute needs a successful Compile; it resets the script's own
 * variables and lets Run step through the statements. Host values come and go through the same
 * variable objects that the instructions point at.
 */
#include "imaging/script/VxScriptParser.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>

#include "imaging/foundation/strings/VxLocale.h"
#include "imaging/storage/VxGlobalSettings.h"

namespace {

// The tolerance shared by the language's tests: a divisor below it counts as zero, == takes values
// closer than this as equal, and a condition within it is false. It is absolute, so 1e-13 and
// 2e-13 compare equal.
const f64 kTiny = 1e-12;

// Cuts the message to kErrorSize - 1 characters and terminates it, so a non-null out must have
// room for kErrorSize bytes. memmove allows the message to lie in the same buffer.
void CopyMessage(char* out, const char* message) {
    if (!out) return;
    const size_t n = std::min<size_t>(std::strlen(message), CVxScriptParser::kErrorSize - 1);
    std::memmove(out, message, n);
    out[n] = '\0';
}

void CopyComposed(char* out, const char* head, const char* detail, const char* tail = "") {
    if (!out) return;
    // The whole text is assembled apart from out first, so detail may point into the buffer being
    // written.
    std::string s(head);
    s += detail;
    s += tail;
    CopyMessage(out, s.c_str());
}

// Truncation toward zero to i32; NaN and values out of range give INT32_MIN,
// as the processor's conversion does.
inline i32 T(f64 v) {
    // Written as a negated range test so that NaN, which fails both comparisons, takes the early
    // return too. Inside the range the cast is defined: 2.9 gives 2 and -2.9 gives -2.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<i32>::min();
    return i32(v);
}

inline bool IsNameStart(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'; }
inline bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
inline bool IsNameChar(char ch) { return IsNameStart(ch) || IsDigit(ch); }
inline bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// Position and color letters name the same four slots, so "v.y" and "v.G" both read component 1.
// Callers take the -1 for any other letter as a syntax error.
i32 ComponentOf(char ch) {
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

// Moves p past white space and both comment styles, and stops at end at the latest. A block
// comment that is not closed swallows the rest of the text. A lone '/' is left in place, since it
// may be a division.
void SkipBlanks(const char*& p, const char* end) {
    while (p < end) {
        if (IsBlank(*p)) {
            ++p;
        } else if (*p == '/' && p + 1 < end && p[1] == '/') {
            while (p < end && *p != '\n') ++p;
        } else if (*p == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p < end && !(*p == '*' && p + 1 < end && p[1] == '/')) ++p;
            p = p < end ? p + 2 : end;
        } else {
            break;
        }
    }
}

// ---- operators and built-in functions ----

bool OpOr(f64* a, char*) {
    // Operands are truncated to integers first, so 0.5 counts as false here, while a condition of
    // 0.5 in an if counts as true. Both sides have been evaluated by the time an operator is
    // called, so there is no short circuit.
    a[0] = (T(a[0]) != 0 || T(a[1]) != 0) ? 1.0 : 0.0;
    return true;
}
bool OpAnd(f64* a, char*) {
    a[0] = (T(a[0]) != 0 && T(a[1]) != 0) ? 1.0 : 0.0;
    return true;
}
bool OpBitOr(f64* a, char*) {
    a[0] = f64(T(a[0]) | T(a[1]));
    return true;
}
bool OpBitXor(f64* a, char*) {
    a[0] = f64(T(a[0]) ^ T(a[1]));
    return true;
}
bool OpBitAnd(f64* a, char*) {
    a[0] = f64(T(a[0]) & T(a[1]));
    return true;
}
bool OpNotEqual(f64* a, char*) {
    // A NaN operand fails the comparison and so counts as not equal, even to itself.
    a[0] = std::fabs(a[0] - a[1]) < kTiny ? 0.0 : 1.0;
    return true;
}
bool OpEqual(f64* a, char*) {
    a[0] = std::fabs(a[0] - a[1]) < kTiny ? 1.0 : 0.0;
    return true;
}
bool OpGreaterEqual(f64* a, char*) {
    // The ordering operators compare exactly, without the tolerance of ==. For 1 and 1 + 1e-13,
    // both == and < are true.
    a[0] = a[0] >= a[1] ? 1.0 : 0.0;
    return true;
}
bool OpGreater(f64* a, char*) {
    a[0] = a[0] > a[1] ? 1.0 : 0.0;
    return true;
}
bool OpLessEqual(f64* a, char*) {
    a[0] = a[0] <= a[1] ? 1.0 : 0.0;
    return true;
}
bool OpLess(f64* a, char*) {
    a[0] = a[0] < a[1] ? 1.0 : 0.0;
    return true;
}
bool OpShiftRight(f64* a, char*) {
    // The count is taken modulo 32 by the mask, so shifting by 33 shifts by 1. The value stays
    // signed here: -8 >> 1 gives -4.
    a[0] = f64(T(a[0]) >> (u32(T(a[1])) & 31u));
    return true;
}
bool OpShiftLeft(f64* a, char*) {
    // The shift is done on the unsigned value, because shifting bits out of a signed integer would
    // be undefined. 1 << 33 becomes 1 << 1, which is 2.
    a[0] = f64(i32(u32(T(a[0])) << (u32(T(a[1])) & 31u)));
    return true;
}
bool OpSub(f64* a, char*) {
    a[0] = a[0] - a[1];
    return true;
}
bool OpAdd(f64* a, char*) {
    a[0] = a[0] + a[1];
    return true;
}
bool OpMod(f64* a, char* e) {
    if (std::fabs(a[1]) < kTiny) {
        CopyMessage(e, "Division by zero.");
        return false;
    }
    // fmod works on fractions and keeps the sign of the dividend: 7.5 % 2 gives 1.5 and -7 % 3
    // gives -1.
    a[0] = std::fmod(a[0], a[1]);
    return true;
}
bool OpDiv(f64* a, char* e) {
    if (std::fabs(a[1]) < kTiny) {
        CopyMessage(e, "Division by zero.");
        return false;
    }
    a[0] = a[0] / a[1];
    return true;
}
bool OpMul(f64* a, char*) {
    a[0] = a[0] * a[1];
    return true;
}
bool OpNeg(f64* a, char*) {
    a[0] = -a[0];
    return true;
}
bool OpCompl(f64* a, char*) {
    a[0] = f64(~T(a[0]));
    return true;
}
bool OpNot(f64* a, char*) {
    // Uses the same test as the conditions in Run, so "if (!x)" takes the branch exactly when "if
    // (x)" would not.
    a[0] = std::fabs(a[0]) <= kTiny ? 1.0 : 0.0;
    return true;
}

// Generates callbacks of one argument. As for the operators above, a[0] is both the first argument
// and the place of the result, and false is returned for failure only. FnRound sends halves
// upward, so 2.5 gives 3 and -2.5 gives -2.
#define VX_UNARY(name, expr)   \
    bool name(f64* a, char*) { \
        const f64 x = a[0];    \
        a[0] = (expr);         \
        return true;           \
    }
VX_UNARY(FnAbs, std::fabs(x))
VX_UNARY(FnAcos, std::acos(x))
VX_UNARY(FnAsin, std::asin(x))
VX_UNARY(FnAtan, std::atan(x))
VX_UNARY(FnBool, std::fabs(x) > kTiny ? 1.0 : 0.0)
VX_UNARY(FnCeil, std::ceil(x))
VX_UNARY(FnCos, std::cos(x))
VX_UNARY(FnCosh, std::cosh(x))
VX_UNARY(FnExp, std::exp(x))
VX_UNARY(FnFloor, std::floor(x))
VX_UNARY(FnInt, f64(T(x)))
VX_UNARY(FnRound, std::floor(x + 0.5))
VX_UNARY(FnSin, std::sin(x))
VX_UNARY(FnSinh, std::sinh(x))
VX_UNARY(FnSqrt, std::sqrt(x))
VX_UNARY(FnTan, std::tan(x))
VX_UNARY(FnTanh, std::tanh(x))
#undef VX_UNARY

bool FnAtan2(f64* a, char*) {
    a[0] = std::atan2(a[0], a[1]);
    return true;
}
bool FnClamp(f64* a, char*) {
    // clamp(5, 0, 3) gives 3. The lower bound is tested first, so it is the answer when the value
    // is NaN.
    a[0] = a[0] > a[1] ? (a[0] > a[2] ? a[2] : a[0]) : a[1];
    return true;
}
bool FnInRange(f64* a, char*) {
    a[0] = (a[1] <= a[0] && a[0] <= a[2]) ? 1.0 : 0.0;
    return true;
}
bool FnLdexp(f64* a, char*) {
    a[0] = std::ldexp(a[0], T(a[1]));
    return true;
}
bool FnLog(f64* a, char* e) {
    // Positive values up to kTiny are refused along with zero and negative ones, so log(1e-13)
    // fails with this message.
    if (a[0] <= kTiny) {
        CopyMessage(e, "Non-positive value passed to function log().");
        return false;
    }
    a[0] = std::log(a[0]);
    return true;
}
bool FnLog10(f64* a, char* e) {
    if (a[0] <= kTiny) {
        CopyMessage(e, "Non-positive value passed to function log10().");
        return false;
    }
    a[0] = std::log10(a[0]);
    return true;
}
bool FnMax(f64* a, char*) {
    // The first operand stays on a tie and when either side is NaN. The inline max of RunCode
    // makes the same choice, and has to: constants are folded through this callback, other
    // operands are handled inline.
    a[0] = a[1] > a[0] ? a[1] : a[0];
    return true;
}
bool FnMin(f64* a, char*) {
    a[0] = a[0] > a[1] ? a[1] : a[0];
    return true;
}
bool FnPow(f64* a, char*) {
    a[0] = std::pow(a[0], a[1]);
    return true;
}

struct SBuiltin {
    const char* name;
    CVxScriptParser::SFunction fn;
};

// Each entry gives callback, argument count and whether there is a result. All have a result, and
// none needs more than three arguments, which is also the most that EmitLevel folds. Aliases share
// a callback; "trunc" is "int" and therefore bound to the 32-bit range.
const SBuiltin kBuiltins[] = {
    {"abs", {FnAbs, 1, 1}},         {"acos", {FnAcos, 1, 1}},     {"arccos", {FnAcos, 1, 1}}, {"arcsin", {FnAsin, 1, 1}},
    {"arctan", {FnAtan, 1, 1}},     {"arctan2", {FnAtan2, 2, 1}}, {"asin", {FnAsin, 1, 1}},   {"atan", {FnAtan, 1, 1}},
    {"atan2", {FnAtan2, 2, 1}},     {"bool", {FnBool, 1, 1}},     {"ceil", {FnCeil, 1, 1}},   {"clamp", {FnClamp, 3, 1}},
    {"cos", {FnCos, 1, 1}},         {"cosh", {FnCosh, 1, 1}},     {"exp", {FnExp, 1, 1}},     {"floor", {FnFloor, 1, 1}},
    {"inrange", {FnInRange, 3, 1}}, {"int", {FnInt, 1, 1}},       {"ldexp", {FnLdexp, 2, 1}}, {"log", {FnLog, 1, 1}},
    {"log10", {FnLog10, 1, 1}},     {"max", {FnMax, 2, 1}},       {"min", {FnMin, 2, 1}},     {"pow", {FnPow, 2, 1}},
    {"round", {FnRound, 1, 1}},     {"sin", {FnSin, 1, 1}},       {"sinh", {FnSinh, 1, 1}},   {"sqrt", {FnSqrt, 1, 1}},
    {"tan", {FnTan, 1, 1}},         {"tanh", {FnTanh, 1, 1}},     {"trunc", {FnInt, 1, 1}},
};

struct SConstant {
    const char* name;
    f64 value;
};
// Looked up after the variables, so a variable called "pi" hides the constant inside scripts.
const SConstant kConstants[] = {{"true", 1.0}, {"false", 0.0}, {"null", 0.0}, {"pi", 3.141592653589793}};

// Ignores case. The length is compared first because a need not be terminated: it may point into
// the middle of the script text.
bool SameName(const char* a, u32 len, const char* b) { return std::strlen(b) == len && strncasecmp(a, b, len) == 0; }

const CVxScriptParser::SFunction* FindBuiltin(const char* name, u32 len) {
    for (const SBuiltin& b : kBuiltins)
        if (SameName(name, len, b.name)) return &b.fn;
    return nullptr;
}

const SConstant* FindConstant(const char* name, u32 len) {
    for (const SConstant& k : kConstants)
        if (SameName(name, len, k.name)) return &k;
    return nullptr;
}

// Splits "base[.c]" without allocating; baseLen is the base's length.
bool SplitName(const char* name, u32& baseLen, i32& component, const char*& message) {
    // "pos.y" gives a base length of 3 and component 1; plain "pos" gives component 0. message is
    // written on failure and otherwise left as it was.
    const char* dot = std::strchr(name, '.');
    if (dot && std::strchr(dot + 1, '.')) {
        message = "Too many dots in variable name.";
        return false;
    }
    component = 0;
    if (dot) {
        component = ComponentOf(dot[1]);
        // dot[2] is read only when dot[1] was a valid letter, so the test does not step past the
        // terminator of a name that ends in a dot.
        if (component < 0 || dot[2] != '\0') {
            message = "Invalid vector coordinate.";
            return false;
        }
    }
    baseLen = dot ? u32(dot - name) : u32(std::strlen(name));
    bool ok = baseLen > 0 && IsNameStart(name[0]);
    for (u32 i = 1; ok && i < baseLen; ++i) ok = IsNameChar(name[i]);
    if (!ok) {
        message = "Invalid character in variable name.";
        return false;
    }
    return true;
}

// A NUL-terminated copy of a base name; short names stay on the stack.
class CBaseName {
public:
    CBaseName(const char* name, u32 len) {
        // A name without a component already ends at len and is used in place, so the object must
        // not outlive the caller's text. It must not be copied either, because m_pText may point
        // into its own buffers.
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

// Bits for what may come next in an expression. ParseExpression keeps a set of them in its state
// and checks each token against it, which is how "2 3" or "* 4" is refused.
enum : u32 { kBin = 1, kOperand = 2, kFunc = 4, kLParen = 8, kRParen = 16, kEnd = 32 };

// Operators the evaluator runs inline instead of through their callback.
enum : u8 {
    // The order matters twice. The label table in RunCode is indexed by these values, and Finalize
    // goes from a V opcode to its push form by a fixed distance, so the two groups of seven must
    // list their operators alike.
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

u8 FusedOpcode(u8 op) {
    switch (op) {
        case kOpAdd:
            return kOpAddV;
        case kOpSub:
            return kOpSubV;
        case kOpMul:
            return kOpMulV;
        case kOpDiv:
            return kOpDivV;
        case kOpPow:
            return kOpPowV;
        case kOpMax:
            return kOpMaxV;
        case kOpMin:
            return kOpMinV;
        default:
            return kOpCall;
    }
}

// Recognizes operators by callback address, so calls such as max(a, b) get an inline opcode just
// like a + b. Callbacks not listed keep kOpCall and are called through their pointer.
u8 OpcodeOf(CVxScriptParser::FnCallback fn) {
    if (fn == FnPow) return kOpPow;
    if (fn == FnMax) return kOpMax;
    if (fn == FnMin) return kOpMin;
    if (fn == FnSin) return kOpSin;
    if (fn == FnCos) return kOpCos;
    if (fn == OpAdd) return kOpAdd;
    if (fn == OpSub) return kOpSub;
    if (fn == OpMul) return kOpMul;
    if (fn == OpDiv) return kOpDiv;
    if (fn == OpNeg) return kOpNeg;
    return kOpCall;
}

}  // namespace

// ---- compile state ----

struct CVxScriptParser::SCompile {
    // begin, end and errPos point into the text copy held by the caller, so a compile state must
    // not outlive that copy. The offset reported to the host is errPos - begin.
    const char* begin = nullptr;
    const char* end = nullptr;
    const char* errPos = nullptr;
    char* error = nullptr;
    u32 depth = 0;
    bool callStatement = false;

    // Returns false so that a parser can record the place and the message and leave in one
    // statement.
    bool Fail(const char* pos, const char* message) {
        errPos = pos;
        CopyMessage(error, message);
        return false;
    }
};

namespace {
// Bounds the recursion of the compiler, so nesting cannot exhaust the stack.
struct SDepthGuard {
    u32& depth;
    // Statements and expressions count on the same depth, so blocks nested around parentheses add
    // up toward one limit. The destructor gives the level back on each way out, error returns
    // included.
    explicit SDepthGuard(u32& d) : depth(d) { ++depth; }
    ~SDepthGuard() { --depth; }
    bool TooDeep() const { return depth > CVxScriptParser::kMaxNesting; }
};
}  // namespace

// ---- scopes ----

CVxScriptParser::CVariable* CVxScriptParser::CVariableIndex::Find(const CVxString& name) const {
    for (const CVariableIndex* s = this; s; s = s->m_pParent)
        if (CVariable* v = s->m_Index.Find(name)) return v;
    return nullptr;
}

u32 CVxScriptParser::CVariableIndex::GetCount() const { return m_Index.GetCount() + (m_pParent ? m_pParent->GetCount() : 0); }

CVxScriptParser::CVariable* CVxScriptParser::CVariableIndex::GetAt(u32 index) const {
    // Numbering continues into the parent scope. With 2 variables here and 3 in the parent, index
    // 3 becomes index 1 there; an index past the outermost scope ends as null.
    if (index < m_Index.GetCount()) return m_Index.GetValue(index);
    return m_pParent ? m_pParent->GetAt(index - m_Index.GetCount()) : nullptr;
}

// ---- life cycle ----

CVxScriptParser::CVxScriptParser() {}

// The order of steps counts: variables are cloned and mapped first, then the statements are copied
// and their variable pointers exchanged, and Finalize comes last to rebuild the operand pointers
// from the exchanged ones. The step limit comes along, so the copy does not read the setting
// again.
CVxScriptParser::CVxScriptParser(const CVxScriptParser& other)
    : m_bCompiled(other.m_bCompiled), m_uStackNeed(other.m_uStackNeed), m_uStepLimit(other.m_uStepLimit) {
    std::unordered_map<const CVariable*, CVariable*> map;
    for (u32 i = 0; i < other.m_Variables.m_Index.GetCount(); ++i) {
        const CVariable* v = other.m_Variables.m_Index.GetValue(i);
        CVariable* copy = new CVariable(*v);
        m_Variables.m_Index.Set(other.m_Variables.m_Index.GetKey(i), copy);
        map[v] = copy;
    }
    m_NestedVariables.reserve(other.m_NestedVariables.size());
    for (const CVariable* v : other.m_NestedVariables) {
        CVariable* copy = new CVariable(*v);
        m_NestedVariables.push_back(copy);
        map[v] = copy;
    }
    for (u32 i = 0; i < other.m_Functions.GetCount(); ++i)
        m_Functions.Set(other.m_Functions.GetKey(i), new SFunction(*other.m_Functions.GetValue(i)));
    auto remap = [&map](CVariable* v) -> CVariable* {
        auto it = map.find(v);
        return it == map.end() ? nullptr : it->second;
    };
    for (const CVariable* v : other.m_Restart) m_Restart.push_back(remap(const_cast<CVariable*>(v)));
    m_Statements = other.m_Statements;
    for (SStatement& s : m_Statements) {
        s.pTarget = remap(s.pTarget);
        for (SInstruction& ins : s.code)
            if (ins.uKind != 1) ins.pVariable = remap(ins.pVariable);
        for (SInstruction& ins : s.code)
            if (ins.uKind == 3) ins.pVariableA = remap(ins.pVariableA);
        Finalize(s.code);
    }
}

CVxScriptParser::~CVxScriptParser() { FreeVariables(); }

// Variables have two owners: m_Variables for the top level and m_NestedVariables for blocks. No
// variable is in both, so none is deleted twice.
void CVxScriptParser::FreeVariables() {
    for (u32 i = 0; i < m_Variables.m_Index.GetCount(); ++i) delete m_Variables.m_Index.GetValue(i);
    m_Variables.m_Index.RemoveAll();
    for (CVariable* v : m_NestedVariables) delete v;
    m_NestedVariables.clear();
    for (u32 i = 0; i < m_Functions.GetCount(); ++i) delete m_Functions.GetValue(i);
    m_Functions.RemoveAll();
}

// Takes the object back to the state before Compile. Host variables and registered functions stay,
// so the next script sees the same host. Everything else that points at a script variable, the
// name cache and the two pointer lists included, is emptied along with the variables.
void CVxScriptParser::Reset() {
    std::memset(m_NameCache, 0, sizeof m_NameCache);
    m_Statements.clear();
    for (u32 i = m_Variables.m_Index.GetCount(); i-- > 0;) {
        CVariable* v = m_Variables.m_Index.GetValue(i);
        if (!v->m_bExternal) delete m_Variables.m_Index.RemoveAt(i);
    }
    for (CVariable* v : m_NestedVariables) delete v;
    m_NestedVariables.clear();
    m_Referenced.clear();
    m_Restart.clear();
    m_bCompiled = 0;
    m_uStackNeed = 0;
}

// Script variables are skipped because Execute restores them at each start. Host variables are not
// reset there, so a host that wants a fresh start calls this itself.
void CVxScriptParser::RestoreExternalVariables() {
    for (u32 i = 0; i < m_Variables.m_Index.GetCount(); ++i) {
        CVariable* v = m_Variables.m_Index.GetValue(i);
        if (!v->m_bExternal) continue;
        for (int c = 0; c < 4; ++c)
            if (v->m_bSet[c]) v->m_Current[c] = v->m_Initial[c];
    }
}

// ---- host variables and functions ----

bool CVxScriptParser::ParseVariableName(const char* name, CVxString& base, i32& component, const char*& message) {
    u32 len = 0;
    if (!SplitName(name ? name : "", len, component, message)) return false;
    base.Assign(name, len);
    return true;
}

const CVxScriptParser::CVariable* CVxScriptParser::FindVariable(const char* baseName) const {
    return m_Variables.m_Index.Find(baseName ? baseName : "");
}

// The host can replace a built-in by registering its name. registered tells the compiler which
// kind it got, because calls to host functions are neither folded nor dropped.
const CVxScriptParser::SFunction* CVxScriptParser::FindFunction(const CVxString& name, bool& registered) const {
    registered = false;
    if (const SFunction* f = m_Functions.Find(name)) {
        if (f->pCallback) {
            registered = true;
            return f;
        }
    }
    return FindBuiltin(name.GetText(), name.GetLength());
}

bool CVxScriptParser::IsFunctionName(const char* name) const {
    if (!name) return false;
    return FindBuiltin(name, u32(std::strlen(name))) || m_Functions.Find(name);
}

namespace {
// The first value set on a component is remembered as its initial value. Setting 5 and later 7
// leaves 7 as current, and RestoreExternalVariables returns to 5.
void ApplyValue(CVxScriptParser::CVariable& v, i32 c, f64 value) {
    v.m_Current[c] = value;
    if (!v.m_bSet[c]) {
        v.m_Initial[c] = value;
        v.m_bSet[c] = 1;
    }
}
}  // namespace

// Creates the host variable on first use, or updates the component given by the suffix. The base
// name alone is stored, so "pos.x" and "pos.y" share one variable. A script variable of the same
// name is updated too, and stays owned by the script.
bool CVxScriptParser::SetVariable(const char* name, char* error, f64 value) {
    u32 len = 0;
    i32 comp = 0;
    const char* message = nullptr;
    if (!name) name = "";
    if (!SplitName(name, len, comp, message)) return CopyMessage(error, message), false;
    const CBaseName base(name, len);
    CVariable* v = m_Variables.m_Index.Find(base.Get());
    if (!v) {
        if (IsFunctionName(base.Get())) return CopyMessage(error, "Variable name collides with an existing function."), false;
        try {
            v = new CVariable;
            v->m_bExternal = 1;
            if (!m_Variables.m_Index.Set(CVxString(base.Get()), v)) {
                delete v;
                return CopyMessage(error, "Out of memory."), false;
            }
        } catch (const std::bad_alloc&) {
            return CopyMessage(error, "Out of memory."), false;
        }
    }
    // kDeclareOnly marks a declaration: the name becomes known to scripts, but no value is applied
    // and the component does not count as set.
    if (value != kDeclareOnly) ApplyValue(*v, comp, value);
    return true;
}

CVxScriptParser::CVariable* CVxScriptParser::LookUp(const char* name, i32& comp, bool& malformed) const {
    malformed = false;
    if (!name) return malformed = true, nullptr;
    const size_t len = strnlen(name, sizeof(SNameSlot::name));
    SNameSlot* slot = nullptr;
    // strnlen stops at the slot size, so a shorter len proves that the terminator was found and
    // that len + 1 bytes fit in the slot. Longer names skip the cache and are searched each time.
    if (len > 0 && len < sizeof(SNameSlot::name)) {
        slot = &m_NameCache[(len * 7 + u8(name[0]) + u8(name[len - 1])) & 7];
        // Comparing the terminator as well keeps a cached "gains" from matching "gain".
        if (slot->pVariable && std::memcmp(slot->name, name, len + 1) == 0) {
            comp = slot->iComponent;
            return slot->pVariable;
        }
    }
    u32 baseLen = 0;
    const char* message = nullptr;
    if (!SplitName(name, baseLen, comp, message)) return malformed = true, nullptr;
    const CBaseName base(name, baseLen);
    CVariable* v = m_Variables.m_Index.Find(base.Get());
    if (v && slot) {
        std::memcpy(slot->name, name, len + 1);
        slot->pVariable = v;
        slot->iComponent = comp;
    }
    return v;
}

void CVxScriptParser::SetVariableValue(const char* name, f64 value) {
    i32 comp = 0;
    bool malformed = false;
    if (CVariable* v = LookUp(name, comp, malformed)) ApplyValue(*v, comp, value);
}

f64 CVxScriptParser::GetVariableValue(const char* name, f64 def) const {
    i32 comp = 0;
    bool malformed = false;
    const CVariable* v = LookUp(name, comp, malformed);
    // Hosts can tell a missing variable by passing a special default, but not a malformed name,
    // which gives 0.0 whatever the default is.
    return v ? v->m_Current[comp] : malformed ? 0.0 : def;
}

bool CVxScriptParser::IsVariableReferenced(const char* name) const {
    u32 len = 0;
    i32 comp = 0;
    const char* message = nullptr;
    if (!name || !SplitName(name, len, comp, message)) return false;
    const CBaseName base(name, len);
    const CVariable* v = m_Variables.m_Index.Find(base.Get());
    return v && v->m_bReferenced;
}

// Accepts a name with at most one dot, unlike variables, whose dot introduces a component.
// Registering the same name again replaces the entry; built-in names are allowed and then take
// precedence over the built-in.
bool CVxScriptParser::RegisterFunction(const char* name, FnCallback callback, u32 argCount, u8 hasResult, char* error) {
    if (!name || !IsNameStart(name[0])) return CopyMessage(error, "Function name starts with an invalid character."), false;
    bool dot = false;
    for (const char* p = name + 1; *p; ++p) {
        if (*p == '.') {
            if (dot) return CopyMessage(error, "Too many dots in function name."), false;
            dot = true;
        } else if (!IsNameChar(*p)) {
            return CopyMessage(error, "Invalid character in function name."), false;
        }
    }
    if (m_Variables.m_Index.Find(name)) return CopyMessage(error, "Function name collides with an existing variable."), false;
    // The compiler tries constants before functions, so a function named like a constant could not
    // be reached.
    if (FindConstant(name, u32(std::strlen(name)))) return CopyMessage(error, "Function name collides with an existing constant."), false;
    if (SFunction* f = m_Functions.Find(name)) {
        *f = SFunction{callback, argCount, u8(hasResult ? 1 : 0)};
        return true;
    }
    try {
        SFunction* f = new SFunction{callback, argCount, u8(hasResult ? 1 : 0)};
        if (!m_Functions.Set(CVxString(name), f)) {
            delete f;
            return CopyMessage(error, "Out of memory."), false;
        }
    } catch (const std::bad_alloc&) {
        return CopyMessage(error, "Out of memory."), false;
    }
    return true;
}

CVxScriptParser::CVariable* CVxScriptParser::CreateVariable(CVariableIndex& scope, const CVxString& name, bool external) {
    CVariable* v = new CVariable;
    v->m_bExternal = external ? 1 : 0;
    // A script variable counts as constant until an assignment to it has to be done at run time.
    // As long as it does, expressions that read it can still be computed during compilation.
    v->m_bConstant = external ? 0 : 1;
    if (&scope != &m_Variables) {
        // The block's scope object is gone once the block is parsed, while instructions still
        // point at its variables, so the list owns them. It takes the variable before the
        // insertion; if that fails, Reset still frees it.
        m_NestedVariables.push_back(v);
        if (!scope.m_Index.Set(name, v)) throw std::bad_alloc();
    } else if (!scope.m_Index.Set(name, v)) {
        delete v;
        throw std::bad_alloc();
    }
    return v;
}

// ---- expression compiler ----

void CVxScriptParser::EmitLevel(SCompile&, u32 level) {
    // Moves the pending operators of one parenthesis level, last one first, behind their operands
    // in m_Code. Operators of enclosing levels stay: in "2 * (3 + 4)" the right parenthesis emits
    // the plus, while the multiplication waits for level 0.
    while (!m_Operators.empty() && m_Operators.back().uLevel == level) {
        const SPendingOperator& op = m_Operators.back();
        // A built-in over constants is computed now (unless it fails: then
        // it fails at run time, with its message).
        const u32 n = op.uArgCount;
        if (op.bPure && n > 0 && n <= 3 && m_Code.size() >= n) {
            bool constant = true;
            f64 args[3];
            for (u32 i = 0; i < n && constant; ++i) {
                const SInstruction& a = m_Code[m_Code.size() - n + i];
                // If the last n instructions are all pushes of literals, they are exactly the
                // operands. A single variable or call among them rules folding out.
                constant = a.uKind == 0 && !a.pVariable;
                args[i] = a.value;
            }
            char detail[kErrorSize];
            // The callback works on copies, so a failure leaves m_Code intact for the normal path.
            // For "2 * 3" the two pushes shrink to one that holds 6; for "1 / 0" the division is
            // emitted and fails when run.
            if (constant && op.pCallback(args, detail)) {
                m_Code.resize(m_Code.size() - n + 1);
                m_Code.back() = SInstruction();
                m_Code.back().value = args[0];
                m_Operators.pop_back();
                continue;
            }
        }
        SInstruction ins;
        ins.uOpcode = op.uOpcode;
        ins.pCallback = op.pCallback;
        ins.uArgCount = op.uArgCount;
        ins.bHasResult = op.bHasResult;
        ins.uKind = 1;
        m_Code.push_back(ins);
        m_Operators.pop_back();
    }
}

// Parses one parenthesis level and calls itself for the next. Operands go straight to m_Code,
// operators wait in m_Operators. expected is the number of arguments still to come, 0 for plain
// parentheses and the outermost level. p is left behind the right parenthesis that closes the
// level.
bool CVxScriptParser::ParseExpression(SCompile& c, const char*& p, const char* end, u32 level, u32 expected, CVariableIndex& scope) {
    SDepthGuard guard(c.depth);
    if (guard.TooDeep()) return c.Fail(p, "Expression nested too deeply.");
    // An expression, an argument and the operand of an operator all begin in this state. After an
    // operand it changes to an operator, a right parenthesis or the end.
    u32 state = kOperand | kFunc | kLParen;
    // The priority of the operator pushed last at this level (0 after ",").
    u32 lastPriority = 0;
    bool afterFunction = false;
    SFunction named;

    auto push = [&](FnCallback fn, u32 argc, u32 priority, bool prefix) {
        SPendingOperator op;
        op.pCallback = fn;
        op.uLevel = level;
        op.uArgCount = argc;
        op.bHasResult = 1;
        op.uPriority = priority;
        op.uOpcode = OpcodeOf(fn);
        op.bPure = 1;
        // Prefix operators must not flush. In "!-x" the minus has priority 19 against 21 for the
        // not, and a flush would emit the not before its operand is there.
        if (!prefix && priority < lastPriority) EmitLevel(c, level);
        m_Operators.push_back(op);
        lastPriority = priority;
    };
    auto operandMessage = [&]() { return afterFunction ? "Syntax error: missing parenthesis." : "Syntax error: missing operator."; };

    for (;;) {
        SkipBlanks(p, end);
        if (p >= end) {
            if (!(state & kEnd)) return c.Fail(p, "Unexpected end of expression.");
            if (level > 0) return c.Fail(p, "Syntax error: missing right parenthesis.");
            EmitLevel(c, level);
            return true;
        }
        const char ch = *p;
        const char* at = p;
        if (ch == '(') {
            if (!(state & kLParen)) return c.Fail(at, "Misplaced left parenthesis.");
            ++p;
            // Remembered before the recursion, since the flag tells whether these parentheses hold
            // arguments. named is a local of this call, so functions used inside the arguments do
            // not overwrite it.
            const bool call = afterFunction;
            afterFunction = false;
            if (!ParseExpression(c, p, end, level + 1, call ? named.uArgCount : 0, scope)) return false;
            // A call without a result leaves nothing to compute with, so the expression has to end
            // right after it.
            state = (call && !named.bHasResult) ? kEnd : (kBin | kRParen | kEnd);
            continue;
        }
        if (ch == ')') {
            if (!(state & kRParen)) return c.Fail(at, "Syntax error: missing operand.");
            if (level == 0) return c.Fail(at, "Syntax error: no matching left parenthesis.");
            // Each comma takes one off expected, so the last argument is read with 1 left. pow(2)
            // arrives here with 2 and has too few, while a third argument to pow is refused at its
            // comma.
            if (expected > 1) return c.Fail(at, "Too few arguments for this function");
            EmitLevel(c, level);
            ++p;
            return true;
        }
        if (ch == ',') {
            if (expected == 0) return c.Fail(at, "Syntax error: comma outside function call.");
            if (expected == 1) return c.Fail(at, "Too many arguments passed to function.");
            // An argument must be complete before its comma (pow(, 2)).
            if (!(state & kRParen)) return c.Fail(at, "Syntax error: missing operand.");
            // Finishes the argument's own operators. The function itself was pushed one level
            // lower and stays pending until its arguments are complete.
            EmitLevel(c, level);
            --expected;
            // The next argument starts afresh, so no priority from the previous one may trigger a
            // flush.
            lastPriority = 0;
            state = kOperand | kFunc | kLParen;
            ++p;
            continue;
        }
        if (ch == '-' || ch == '~' || (ch == '!' && !(p + 1 < end && p[1] == '='))) {
            // The state decides what a minus means. In "a - -b" the first follows an operand and
            // subtracts, the second follows an operator and negates.
            if (ch == '-' && (state & kBin)) {
                push(OpSub, 2, 14, false);
            } else {
                if (!(state & kOperand)) {
                    if (ch == '~') return c.Fail(at, "Syntax error: unary operator (~) not expected.");
                    if (ch == '!') return c.Fail(at, "Syntax error: unary operator (!) not expected.");
                    return c.Fail(at, afterFunction ? "Syntax error: missing parenthesis." : "Syntax error: operator not expected.");
                }
                if (ch == '-')
                    push(OpNeg, 1, 19, true);
                else if (ch == '~')
                    push(OpCompl, 1, 20, true);
                else
                    push(OpNot, 1, 21, true);
            }
            ++p;
            state = kOperand | kFunc | kLParen;
            continue;
        }
        // A '!' that gets here begins "!=", since a single one was handled above. '?' and ':' are
        // listed so that, after an operand, they get the unsupported operator message from the
        // switch.
        if (std::strchr("*/%+<>=&^|?:!", ch)) {
            if (!(state & kBin)) return c.Fail(at, "Syntax error: operator not expected.");
            const char next = p + 1 < end ? p[1] : '\0';
            FnCallback fn = nullptr;
            u32 prio = 0, len = 1;
            switch (ch) {
                case '!':
                    fn = OpNotEqual, prio = 6, len = 2;
                    break;
                case '|':
                    if (next == '|')
                        fn = OpOr, prio = 1, len = 2;
                    else
                        fn = OpBitOr, prio = 3;
                    break;
                case '&':
                    if (next == '&')
                        fn = OpAnd, prio = 2, len = 2;
                    else
                        fn = OpBitAnd, prio = 5;
                    break;
                case '^':
                    fn = OpBitXor, prio = 4;
                    break;
                case '=':
                    if (next != '=') return c.Fail(at, "Syntax error: assignments not allowed.");
                    fn = OpEqual, prio = 7, len = 2;
                    break;
                case '>':
                    if (next == '=')
                        fn = OpGreaterEqual, prio = 8, len = 2;
                    else if (next == '>')
                        fn = OpShiftRight, prio = 12, len = 2;
                    else
                        fn = OpGreater, prio = 9;
                    break;
                case '<':
                    if (next == '=')
                        fn = OpLessEqual, prio = 10, len = 2;
                    else if (next == '<')
                        fn = OpShiftLeft, prio = 13, len = 2;
                    else
                        fn = OpLess, prio = 11;
                    break;
                case '+':
                    fn = OpAdd, prio = 15;
                    break;
                case '%':
                    fn = OpMod, prio = 16;
                    break;
                case '/':
                    fn = OpDiv, prio = 17;
                    break;
                case '*':
                    fn = OpMul, prio = 18;
                    break;
                default:
                    return c.Fail(at, "Unsupported operator.");
            }
            push(fn, 2, prio, false);
            p += len;
            state = kOperand | kFunc | kLParen;
            continue;
        }
        if (IsDigit(ch) || ch == '.') {
            if (!(state & kOperand)) return c.Fail(at, operandMessage());
            SInstruction ins;
            if (ch == '0' && p + 1 < end && p[1] == 'x') {
                const char* q = p + 2;
                u32 value = 0, digits = 0;
                for (; q < end && (IsDigit(*q) || (*q >= 'a' && *q <= 'f')); ++q) {
                    // Eight digits fill 32 bits, so stopping at the ninth keeps value from
                    // overflowing. 0x1f is built as 1 * 16 + 15 = 31.
                    if (++digits > 8) return c.Fail(q, "Value too large.");
                    value = value * 16u + u32(IsDigit(*q) ? *q - '0' : *q - 'a' + 10);
                }
                ins.value = f64(value);
                p = q;
            } else {
                char buf[256];
                u32 n = 0, dots = 0, markers = 0;
                const char* q = p;
                bool afterMarker = false;
                while (q < end) {
                    const char d = *q;
                    const bool sign = (d == '+' || d == '-');
                    // A sign belongs to the number only right after an exponent marker. "1e-3-2"
                    // is therefore read as 1e-3, and the second minus becomes an operator.
                    if (!(IsDigit(d) || d == '.' || d == 'e' || d == 'd' || (sign && afterMarker))) break;
                    // Leaves the last byte of buf for the terminator.
                    if (n == 255) return c.Fail(at, "Number too long.");
                    dots += d == '.';
                    markers += (d == 'e' || d == 'd');
                    afterMarker = (d == 'e' || d == 'd');
                    // Both 'd' and 'e' are accepted as exponent markers; the conversion is given
                    // 'e' in either case.
                    buf[n++] = d == 'd' ? 'e' : d;
                    ++q;
                }
                buf[n] = '\0';
                if (n == 0 || dots > 1 || markers > 1 || buf[n - 1] == '+' || buf[n - 1] == '-') return c.Fail(at, "Invalid number.");
                ins.value = VxStrToD(buf, nullptr);
                p = q;
            }
            m_Code.push_back(ins);
            state = kBin | kRParen | kEnd;
            afterFunction = false;
            continue;
        }
        if (IsNameStart(ch)) {
            const char* q = p;
            while (q < end && IsNameChar(*q)) ++q;
            CVxString name(p, u32(q - p));
            // Names are tried as variable, then constant, then function. The dot is left out at
            // first because its meaning depends on the outcome: a component after a variable, part
            // of the name for a function.
            if (CVariable* v = scope.Find(name)) {
                if (!(state & kOperand)) return c.Fail(at, operandMessage());
                // The flag keeps the variable from being listed twice within one expression.
                // CompileExpression clears it through this list before the next one.
                if (!v->m_bReferencedNow) {
                    v->m_bReferencedNow = 1;
                    m_Referenced.push_back(v);
                }
                if (!v->m_bConstant) m_bConstant = 0;
                i32 comp = 0;
                if (q < end && *q == '.') {
                    comp = q + 1 < end ? ComponentOf(q[1]) : -1;
                    // The coordinate must be a single letter: "v.x" passes, and "v.xy" is refused
                    // here because a name character follows.
                    if (comp < 0 || (q + 2 < end && IsNameChar(q[2]))) return c.Fail(q, "Syntax error: invalid vector coordinate.");
                    q += 2;
                }
                SInstruction ins;
                ins.pVariable = v;
                ins.iComponent = comp;
                m_Code.push_back(ins);
                p = q;
                state = kBin | kRParen | kEnd;
                afterFunction = false;
                continue;
            }
            if (const SConstant* k = FindConstant(name.GetText(), name.GetLength())) {
                if (!(state & kOperand)) return c.Fail(at, operandMessage());
                SInstruction ins;
                ins.value = k->value;
                m_Code.push_back(ins);
                p = q;
                state = kBin | kRParen | kEnd;
                afterFunction = false;
                continue;
            }
            if (q < end && *q == '.') {
                ++q;
                while (q < end && IsNameChar(*q)) ++q;
                name.Assign(p, u32(q - p));
            }
            bool registered = false;
            const SFunction* f = FindFunction(name, registered);
            if (!f) return c.Fail(at, "Unknown identifier.");
            if (!(state & kFunc)) return c.Fail(at, "Syntax error: missing operator.");
            if (registered) {
                // A host function may return something different each time, so its expression
                // cannot be taken as an initial value at compile time, and its call must be kept.
                m_bCallsRegistered = 1;
                m_bConstant = 0;
            }
            // A function without a result is accepted solely as the first item of a call
            // statement, where no operator or operand could need its value.
            if (!f->bHasResult && !(c.callStatement && m_Code.empty() && m_Operators.empty()))
                return c.Fail(at, "Function without return value used in expression.");
            named = *f;
            SPendingOperator op;
            op.pCallback = f->pCallback;
            op.uLevel = level;
            op.uArgCount = f->uArgCount;
            op.bHasResult = f->bHasResult;
            op.uPriority = 22;
            op.bPure = registered ? 0 : 1;
            op.uOpcode = registered ? u8(kOpCall) : OpcodeOf(f->pCallback);
            m_Operators.push_back(op);
            lastPriority = 22;
            p = q;
            if (f->uArgCount > 0) {
                afterFunction = true;
                state = kLParen;
            } else {
                // An empty argument list is consumed here and not by recursion, which would refuse
                // the right parenthesis for want of an operand.
                SkipBlanks(p, end);
                if (p >= end || *p != '(') return c.Fail(p, "Expected left parenthesis after function name");
                ++p;
                SkipBlanks(p, end);
                if (p >= end || *p != ')') return c.Fail(p, "Too many arguments passed to function");
                ++p;
                afterFunction = false;
                state = f->bHasResult ? (kBin | kRParen | kEnd) : kEnd;
            }
            continue;
        }
        return c.Fail(at, "Invalid character in expression.");
    }
}

bool CVxScriptParser::CompileExpression(SCompile& c, const char* begin, const char* end, CVariableIndex& scope, bool callStatement,
                                        u32& maxDepth) {
    // m_Code, m_Operators and the two flags are scratch shared by all expressions, so a caller
    // must copy what it needs before compiling the next one. The flags of the previous
    // expression's variables are cleared before the list that leads to them.
    for (CVariable* v : m_Referenced) v->m_bReferencedNow = 0;
    m_Referenced.clear();
    m_Code.clear();
    m_Operators.clear();
    m_bConstant = 1;
    m_bCallsRegistered = 0;
    m_bResultRequired = callStatement ? 0 : 1;
    c.callStatement = callStatement;
    const char* p = begin;
    if (!ParseExpression(c, p, end, 0, 0, scope)) return false;
    // The stack depth of every program is known here; one that would read
    // below its stack is refused rather than run.
    u32 depth = 0, need = 0;
    for (const SInstruction& ins : m_Code) {
        if (ins.uKind == 0) {
            ++depth;
        } else {
            // Simulates the stack by counting alone. For "a + b * c" the depth goes 1, 2, 3, then
            // 2 and 1 through the operators. Fusing instructions later does not raise the need, so
            // the figure stays valid for Finalize's output.
            if (depth < ins.uArgCount) return c.Fail(end, "Syntax error: missing operand.");
            need = std::max(need, depth + 1);  // a call without arguments writes one slot above the top
            depth = depth - ins.uArgCount + ins.bHasResult;
        }
        need = std::max(need, depth);
    }
    // A value must be left over, exactly one. A call statement may also end with none, when its
    // function has no result.
    if (callStatement ? depth > 1 : depth != 1) return c.Fail(end, "Syntax error: missing operand.");
    maxDepth = need;
    // Set on success only, so a failed expression does not make IsVariableReferenced report its
    // variables.
    for (CVariable* v : m_Referenced) v->m_bReferenced = 1;
    return true;
}

// ---- statements ----

bool CVxScriptParser::ParseStatement(SCompile& c, const char*& p, i32 continueTarget, CVariableIndex& scope, std::vector<u32>* breaks) {
    SDepthGuard guard(c.depth);
    if (guard.TooDeep()) return c.Fail(p, "Expression nested too deeply.");
    const char* end = c.end;
    SkipBlanks(p, end);
    if (p >= end) return c.Fail(p, "Unexpected end of script");
    // Braces only group. A new scope comes from the body of an if, else or while, so a variable
    // created in a bare block stays visible after it.
    if (*p == '{') {
        ++p;
        for (;;) {
            SkipBlanks(p, end);
            if (p >= end) return c.Fail(p, "Unexpected end of script");
            if (*p == ';') {
                ++p;
                continue;
            }
            if (*p == '}') {
                ++p;
                return true;
            }
            if (!ParseStatement(c, p, continueTarget, scope, breaks)) return false;
        }
    }
    if (*p == ';') {
        ++p;
        return true;
    }
    if (!(IsNameStart(*p) || *p == '#')) return c.Fail(p, "Identifier expected.");
    const char* word = p;
    ++p;
    while (p < end && (IsNameChar(*p) || *p == '.')) ++p;
    const u32 wordLen = u32(p - word);
    if (*word == '#') return c.Fail(word, "Unknown directive.");

    // Returns the index and not a reference, because m_Statements may move when it grows. Jump
    // targets are filled in later through that index.
    auto emit = [this](SStatement&& s) {
        m_Statements.push_back(std::move(s));
        return u32(m_Statements.size() - 1);
    };
    auto semicolon = [&](const char* message) {
        SkipBlanks(p, end);
        if (p >= end || *p != ';') return c.Fail(p, message);
        ++p;
        return true;
    };
    // The text of a condition: from after "(" to the matching ")".
    auto condition = [&](const char* keywordMessage, const char*& condBegin, const char*& condEnd) {
        SkipBlanks(p, end);
        if (p >= end || *p != '(') return c.Fail(p, keywordMessage);
        // Finds the matching parenthesis by counting, so "((a) + b)" ends at the last one.
        // Stopping at a brace or semicolon reports a missing parenthesis near its place and not at
        // the end of the script.
        const char* q = p + 1;
        u32 open = 1;
        for (; q < end; ++q) {
            if (*q == '(') {
                ++open;
            } else if (*q == ')') {
                if (--open == 0) break;
            } else if (*q == '{' || *q == '}' || *q == ';') {
                return c.Fail(q, "Missing right parenthesis.");
            }
        }
        if (q >= end) return c.Fail(q, "Missing right parenthesis.");
        condBegin = p + 1;
        condEnd = q;
        const char* r = condBegin;
        while (r < condEnd && IsBlank(*r)) ++r;
        if (r == condEnd) return c.Fail(condBegin, "Expression expected.");
        p = q + 1;
        return true;
    };

    if (SameName(word, wordLen, "if")) {
        const char *cb, *ce;
        if (!condition("strLeft parenthesis expected after 'if'.", cb, ce)) return false;
        SStatement cond;
        if (!CompileExpression(c, cb, ce, scope, false, cond.uMaxDepth)) return false;
        // m_Code is overwritten by the next expression, so the statement takes its own copy before
        // the body is parsed.
        cond.code = m_Code;
        const u32 ci = emit(std::move(cond));
        {
            // Variables created in the body are visible there only. An assignment to a name known
            // further out finds the outer variable and creates nothing.
            CVariableIndex body(&scope);
            if (!ParseStatement(c, p, continueTarget, body, breaks)) return false;
        }
        SkipBlanks(p, end);
        if (end - p >= 4 && strncasecmp(p, "else", 4) == 0) {
            p += 4;
            // The jump over the else part comes first, so that a false condition lands behind it.
            // With a and b known, "if (a) b = 1; else b = 2;" gives 0: condition, to 3 if false;
            // 1: b = 1; 2: jump to 4; 3: b = 2.
            const u32 ji = emit(SStatement());
            m_Statements[ci].iIndex = i32(m_Statements.size());
            CVariableIndex body(&scope);
            if (!ParseStatement(c, p, continueTarget, body, breaks)) return false;
            m_Statements[ji].iIndex = i32(m_Statements.size());
        } else {
            m_Statements[ci].iIndex = i32(m_Statements.size());
        }
        return true;
    }
    if (SameName(word, wordLen, "else")) return c.Fail(word, "Illegal 'else' without matching 'if'.");
    if (SameName(word, wordLen, "while")) {
        const char *cb, *ce;
        if (!condition("strLeft parenthesis expected after 'while'.", cb, ce)) return false;
        SStatement cond;
        if (!CompileExpression(c, cb, ce, scope, false, cond.uMaxDepth)) return false;
        cond.code = m_Code;
        const u32 loop = emit(std::move(cond));
        // Each loop has its own list, so a break leaves the innermost loop. The targets are
        // unknown until the body has been compiled and are patched below.
        std::vector<u32> loopBreaks;
        {
            CVariableIndex body(&scope);
            if (!ParseStatement(c, p, i32(loop), body, &loopBreaks)) return false;
        }
        // "while (i < 3) i = i + 1;" becomes 0: condition, to 3 if false; 1: the assignment; 2:
        // jump to 0. A continue jumps to the condition in the same way.
        SStatement back;
        back.iIndex = i32(loop);
        emit(std::move(back));
        const i32 after = i32(m_Statements.size());
        m_Statements[loop].iIndex = after;
        for (u32 b : loopBreaks) m_Statements[b].iIndex = after;
        return true;
    }
    if (SameName(word, wordLen, "break")) {
        if (!breaks) return c.Fail(word, "'break' found, but not in a loop.");
        breaks->push_back(emit(SStatement()));
        return semicolon("Missing semicolon after 'break'");
    }
    if (SameName(word, wordLen, "continue")) {
        if (continueTarget < 0) return c.Fail(word, "'continue' found, but not in a loop.");
        SStatement jump;
        jump.iIndex = continueTarget;
        emit(std::move(jump));
        return semicolon("Missing semicolon after 'continue'");
    }

    const CVxString wordText(word, wordLen);
    bool registered = false;
    // Tested before assignments, so a statement that starts with a function's name is taken as a
    // call.
    if (FindFunction(wordText, registered)) {
        const char* semi = static_cast<const char*>(std::memchr(word, ';', size_t(end - word)));
        if (!semi) return c.Fail(p, "Missing semicolon.");
        SStatement call;
        if (!CompileExpression(c, word, semi, scope, true, call.uMaxDepth)) return false;
        // Built-in functions have no side effects: only calls of registered ones are kept.
        if (m_bCallsRegistered) {
            call.code = m_Code;
            emit(std::move(call));
        }
        p = semi + 1;
        return true;
    }

    u32 baseLen = 0;
    i32 comp = 0;
    const char* message = nullptr;
    if (!SplitName(wordText.GetText(), baseLen, comp, message)) return c.Fail(word, message);
    const CVxString base(word, baseLen);
    // An assignment to an unknown name creates the variable in the current scope. It exists before
    // its right side is compiled, which is what lets the check below detect "x = x + 1;" for a new
    // x.
    CVariable* target = scope.Find(base);
    const bool created = target == nullptr;
    if (created) target = CreateVariable(scope, base, false);
    SkipBlanks(p, end);
    if (p < end && *p == ';') {
        ++p;
        return true;
    }
    if (p >= end || *p != '=') return c.Fail(p, "Assignment or semicolon expected.");
    ++p;
    const char* semi = static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
    if (!semi) return c.Fail(p, "Missing semicolon.");
    SStatement assign;
    if (!CompileExpression(c, p, semi, scope, false, assign.uMaxDepth)) return false;
    if (created && target->m_bReferencedNow) return c.Fail(p, "A variable can't be used to initialize itself.");
    // Not done in a loop, where the assignment has to be repeated on each pass: in "while (c) { b
    // = a; b = b + 1; }" b must return to a every time. Outside loops, "a = 2; b = a * 3;" leaves
    // a at 2 and b at 6 without a single statement.
    if (created && m_bConstant && continueTarget == -1) {
        // Known at compile time: becomes the variable's initial value.
        char detail[kErrorSize] = "";
        f64 value = 0.0;
        Finalize(m_Code);
        if (!RunCode(m_Code.data(), u32(m_Code.size()), assign.uMaxDepth, true, value, detail)) {
            CopyComposed(c.error, ("An error occured while initializing '" + std::string(word, wordLen) + "': ").c_str(),
                         detail[0] ? detail : "Unspecified error.");
            c.errPos = p;
            return false;
        }
        // Sets the initial value together with the current one, so that Execute can bring it back
        // for each run and later initializers can read it now.
        target->m_Initial[comp] = target->m_Current[comp] = value;
        target->m_bSet[comp] = 1;
    } else {
        assign.code = m_Code;
        assign.pTarget = target;
        assign.iIndex = comp;
        emit(std::move(assign));
        // From here on the value depends on the run, so expressions that read this variable are no
        // longer computed during compilation.
        target->m_bConstant = 0;
    }
    p = semi + 1;
    return true;
}

// Replaces the current script. On failure everything the script created is removed again and
// errorOffset tells where parsing stopped; on success errorOffset is the length of the text. Host
// variables should be set beforehand, as a name unknown at this point becomes a script variable or
// an error.
bool CVxScriptParser::Compile(const char* text, u32* errorOffset, char* error) {
    if (m_bCompiled) Reset();
    if (!text) text = "";
    try {
        const std::string copy(text);
        SCompile c;
        c.begin = copy.c_str();
        c.end = c.begin + copy.size();
        c.error = error;
        const char* p = c.begin;
        bool ok = true;
        for (;;) {
            SkipBlanks(p, c.end);
            if (p >= c.end) break;
            if (!ParseStatement(c, p, -1, m_Variables, nullptr)) {
                ok = false;
                break;
            }
        }
        if (!ok) {
            if (errorOffset) *errorOffset = u32((c.errPos ? c.errPos : p) - c.begin);
            Reset();
            return false;
        }
        u32 need = 0;
        // Done once all statements exist, because the operand pointers bound here may point into
        // the instructions. The code copied from m_Code earlier had no such pointers yet.
        for (SStatement& s : m_Statements) {
            Finalize(s.code);
            need = std::max(need, s.uMaxDepth);
        }
        m_uStackNeed = need;
        // Lists the variables that Execute resets: those of blocks and the script's own at top
        // level. Host variables are left out so that they keep their values between runs.
        m_Restart = m_NestedVariables;
        for (u32 i = 0; i < m_Variables.m_Index.GetCount(); ++i)
            if (!m_Variables.m_Index.GetValue(i)->m_bExternal) m_Restart.push_back(m_Variables.m_Index.GetValue(i));
        // Read at compile time, so a changed setting takes effect with the next Compile.
        m_uStepLimit = Tintora::CVxGlobalSettings::Instance().GetSettings()->GetUInt64(kStepLimitSetting, kDefaultStepLimit);
        m_bCompiled = 1;
        if (errorOffset) *errorOffset = u32(copy.size());
        return true;
    } catch (const std::bad_alloc&) {
        CopyMessage(error, "Out of memory");
        Reset();
        return false;
    }
}

// ---- execution ----

// Pushes read through a pointer, so the evaluator needs no test per push.
// Common sequences become one instruction, running the same operations in
// the same order (so results stay bit for bit):
// - a push followed by an inline binary operator (kind 2) reads its right
//   operand directly;
// - a push followed by such a kind 2 (kind 3) pushes (a op b) in one step;
// - a multiplication of the two top values followed by an addition or a
//   subtraction is one step.
// Running it again on final code changes nothing.
void CVxScriptParser::Finalize(std::vector<SInstruction>& code) {
    std::vector<SInstruction> out;
    out.reserve(code.size());
    for (size_t i = 0; i < code.size(); ++i) {
        SInstruction ins = code[i];
        if (ins.uKind == 0 && i + 1 < code.size() && code[i + 1].uKind == 1 && FusedOpcode(code[i + 1].uOpcode) != kOpCall) {
            ins.uKind = 2;
            ins.uOpcode = FusedOpcode(code[i + 1].uOpcode);
            ++i;
        } else if (ins.uKind == 0) {
            // The compiler leaves the opcode of a push unset, but RunCode dispatches on the opcode
            // alone, so it has to be filled in here.
            ins.uOpcode = kOpPush;
        }
        out.push_back(ins);
    }
    code.clear();
    for (size_t i = 0; i < out.size(); ++i) {
        SInstruction ins = out[i];
        // The second pass builds on the first. "a + b * c" starts as five instructions; the first
        // pass turns the push of c and the product into one, and this one adds the push of b,
        // leaving push a, pushMul and add.
        if (ins.uKind == 0 && i + 1 < out.size() && out[i + 1].uKind == 2) {
            const SInstruction& b = out[i + 1];
            SInstruction fused = b;
            fused.uKind = 3;
            // Relies on both opcode groups having the same order: kOpDivV lies 3 past kOpAddV and
            // becomes kOpPushDiv, 3 past kOpPushAdd.
            fused.uOpcode = u8(b.uOpcode - kOpAddV + kOpPushAdd);
            fused.valueA = ins.value;
            fused.pVariableA = ins.pVariable;
            fused.iComponentA = ins.iComponent;
            code.push_back(fused);
            ++i;
        } else if (ins.uKind == 1 && ins.uOpcode == kOpMul && i + 1 < out.size() && out[i + 1].uKind == 1 &&
                   (out[i + 1].uOpcode == kOpAdd || out[i + 1].uOpcode == kOpSub)) {
            // Applies when both factors were computed, as in "a + (b + c) * (d + e)". The sum
            // waits below the factors, so the combined step takes three values.
            ins.uOpcode = out[i + 1].uOpcode == kOpAdd ? kOpMulAdd : kOpMulSub;
            ins.uArgCount = 3;
            code.push_back(ins);
            ++i;
        } else {
            code.push_back(ins);
        }
    }
    for (SInstruction& ins : code) {
        // Must be the last step. A variable's operand is read where the variable lives, so new
        // values are seen without recompiling; a literal is read from inside the instruction,
        // which therefore may not be moved afterwards.
        if (ins.uKind != 1) ins.pSource = ins.pVariable ? &ins.pVariable->m_Current[ins.iComponent] : &ins.value;
        if (ins.uKind == 3) ins.pSourceA = ins.pVariableA ? &ins.pVariableA->m_Current[ins.iComponentA] : &ins.valueA;
    }
}

// Threaded dispatch: every operation jumps straight to the next one's code.
bool CVxScriptParser::RunCode(const SInstruction* code, u32 count, u32 maxDepth, bool resultRequired, f64& result, char* error) {
    // Runs finalized code from an empty stack; maxDepth must be the need computed by
    // CompileExpression, because no operation checks the bounds. A result is written only when
    // exactly one value is left.
    if (count == 0) return CopyMessage(error, "No code."), false;
    if (m_Stack.size() < maxDepth) m_Stack.resize(((maxDepth + 7) / 8) * 8);
    static const void* const kLabels[] = {
        &&call,    &&add,     &&sub,     &&mul,     &&div,     &&neg,     &&push,   &&pow,    &&max,  &&min,
        &&sin,     &&cos,     &&addV,    &&subV,    &&mulV,    &&divV,    &&powV,   &&maxV,   &&minV, &&pushAdd,
        &&pushSub, &&pushMul, &&pushDiv, &&pushPow, &&pushMax, &&pushMin, &&mulAdd, &&mulSub,
    };
    static_assert(sizeof kLabels / sizeof kLabels[0] == kOpCount, "one label per opcode");
    // m_Stack is grown above and not during the run, so base and sp stay valid to the end.
    f64* const base = m_Stack.data();
    f64* sp = base;
    const SInstruction* ins = code;
    const SInstruction* const last = code + count;
#define VX_NEXT()                     \
    do {                              \
        if (++ins == last) goto done; \
        goto* kLabels[ins->uOpcode];  \
    } while (0)
    goto* kLabels[ins->uOpcode];
push:
    *sp++ = *ins->pSource;
    VX_NEXT();
add:
    sp[-2] += sp[-1], --sp;
    VX_NEXT();
sub:
    sp[-2] -= sp[-1], --sp;
    VX_NEXT();
mul:
    sp[-2] *= sp[-1], --sp;
    VX_NEXT();
div:
    // A NaN divisor does not meet this test; the division then goes ahead and gives NaN.
    if (std::fabs(sp[-1]) < kTiny) return CopyMessage(error, "Division by zero."), false;
    sp[-2] /= sp[-1], --sp;
    VX_NEXT();
neg:
    sp[-1] = -sp[-1];
    VX_NEXT();
pow:
    sp[-2] = std::pow(sp[-2], sp[-1]), --sp;
    VX_NEXT();
max:
    sp[-2] = sp[-1] > sp[-2] ? sp[-1] : sp[-2], --sp;
    VX_NEXT();
min:
    sp[-2] = sp[-2] > sp[-1] ? sp[-1] : sp[-2], --sp;
    VX_NEXT();
sin:
    sp[-1] = std::sin(sp[-1]);
    VX_NEXT();
cos:
    sp[-1] = std::cos(sp[-1]);
    VX_NEXT();
addV:
    sp[-1] += *ins->pSource;
    VX_NEXT();
subV:
    sp[-1] -= *ins->pSource;
    VX_NEXT();
mulV:
    sp[-1] *= *ins->pSource;
    VX_NEXT();
divV : {
    const f64 b = *ins->pSource;
    if (std::fabs(b) < kTiny) return CopyMessage(error, "Division by zero."), false;
    sp[-1] /= b;
}
    VX_NEXT();
powV:
    sp[-1] = std::pow(sp[-1], *ins->pSource);
    VX_NEXT();
maxV : {
    const f64 b = *ins->pSource;
    sp[-1] = b > sp[-1] ? b : sp[-1];
}
    VX_NEXT();
minV : {
    const f64 b = *ins->pSource;
    sp[-1] = sp[-1] > b ? b : sp[-1];
}
    VX_NEXT();
pushAdd:
    *sp++ = *ins->pSourceA + *ins->pSource;
    VX_NEXT();
pushSub:
    *sp++ = *ins->pSourceA - *ins->pSource;
    VX_NEXT();
pushMul:
    *sp++ = *ins->pSourceA * *ins->pSource;
    VX_NEXT();
pushDiv : {
    const f64 b = *ins->pSource;
    if (std::fabs(b) < kTiny) return CopyMessage(error, "Division by zero."), false;
    *sp++ = *ins->pSourceA / b;
}
    VX_NEXT();
pushPow:
    *sp++ = std::pow(*ins->pSourceA, *ins->pSource);
    VX_NEXT();
pushMax : {
    const f64 a = *ins->pSourceA, b = *ins->pSource;
    *sp++ = b > a ? b : a;
}
    VX_NEXT();
pushMin : {
    const f64 a = *ins->pSourceA, b = *ins->pSource;
    *sp++ = a > b ? b : a;
}
    VX_NEXT();
mulAdd : {
    // The factors are the two top slots and the sum lies below them. For 2, 3, 4 on the stack the
    // product is 12 and 14 is left, with sp two lower.
    const f64 product = sp[-2] * sp[-1];
    sp[-3] = sp[-3] + product, sp -= 2;
}
    VX_NEXT();
mulSub : {
    const f64 product = sp[-2] * sp[-1];
    sp[-3] = sp[-3] - product, sp -= 2;
}
    VX_NEXT();
call : {
    // The callback reads its arguments from args and writes its result to args[0]. Without
    // arguments args equals sp, so that write goes one slot above the top, which the computed
    // depth allows for.
    f64* args = sp - ins->uArgCount;
    if (!ins->pCallback(args, error)) return false;
    sp = args + ins->bHasResult;
}
    VX_NEXT();
#undef VX_NEXT
done:
    if (sp - base == 1) {
        result = base[0];
        return true;
    }
    if (resultRequired) return CopyMessage(error, "Internal interpreter error (expression yielded no result)."), false;
    return true;
}

bool CVxScriptParser::Run(char* error) {
    const u32 n = u32(m_Statements.size());
    u64 steps = 0;
    u32 pc = 0;
    while (pc < n) {
        // Jumps count as steps too, so even an endless loop with an empty body is stopped. A limit
        // of 3 lets three statements run and refuses the fourth.
        if (++steps > m_uStepLimit) return CopyMessage(error, "Script step limit exceeded."), false;
        const SStatement& s = m_Statements[pc];
        if (s.code.empty()) {
            pc = s.iIndex < 0 ? n : u32(s.iIndex);
            continue;
        }
        f64 value = 0.0;
        // Assignments and conditions need a value; a plain call has neither target nor index and
        // may end without one.
        if (!RunCode(s.code.data(), u32(s.code.size()), s.uMaxDepth, s.pTarget != nullptr || s.iIndex >= 0, value, error)) return false;
        if (s.pTarget) {
            // Writes the current value only, so the initial value is still there for the next
            // Execute.
            s.pTarget->m_Current[s.iIndex] = value;
            ++pc;
        } else if (s.iIndex >= 0 && std::fabs(value) <= kTiny) {
            pc = u32(s.iIndex);
        } else {
            ++pc;
        }
    }
    return true;
}

bool CVxScriptParser::Execute(char* error) {
    if (!m_bCompiled) return CopyMessage(error, "No script loaded."), false;
    auto restart = [](CVariable* v) {
        for (int c = 0; c < 4; ++c)
            if (v->m_bSet[c]) v->m_Current[c] = v->m_Initial[c];
    };
    // Components without an initial value are skipped and keep what they last held.
    for (CVariable* v : m_Restart) restart(v);
    // The message is collected apart from error so that the prefix can be put before it. Starting
    // empty, it also shows when a callback failed without giving a reason.
    char detail[kErrorSize];
    detail[0] = '\0';
    bool ok = false;
    try {
        ok = Run(detail);
    } catch (const std::bad_alloc&) {
        CopyMessage(detail, "Out of memory.");
    }
    if (!ok) CopyComposed(error, "An error occured while executing script: ", detail[0] ? detail : "Unspecified error.");
    return ok;
}

// Evaluates one expression against the top-level variables and leaves the compiled statements
// alone. errorOffset is the place of a syntax error, or the text length once compiling succeeded,
// so after a failure at run time, as with "1 / 0", it equals the length.
bool CVxScriptParser::EvaluateExpression(const char* text, f64* result, u32* errorOffset) {
    if (!text) text = "";
    try {
        const std::string copy(text);
        SCompile c;
        c.begin = copy.c_str();
        c.end = c.begin + copy.size();
        u32 need = 0;
        if (!CompileExpression(c, c.begin, c.end, m_Variables, false, need)) {
            if (errorOffset) *errorOffset = u32((c.errPos ? c.errPos : c.end) - c.begin);
            return false;
        }
        if (errorOffset) *errorOffset = u32(copy.size());
        // Expressions that call host functions are checked for syntax but not run, so the return
        // is true while *result keeps its old value.
        if (m_bCallsRegistered) return true;
        f64 value = 0.0;
        char detail[kErrorSize] = "";
        Finalize(m_Code);
        if (!RunCode(m_Code.data(), u32(m_Code.size()), need, true, value, detail)) return false;
        if (result) *result = value;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

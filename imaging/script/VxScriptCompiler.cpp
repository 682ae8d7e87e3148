// The script compiler: operators and built-in functions with their
// priorities, expressions and statements, and the folding of constants.
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/script/detail/VxScriptDetail.h"

// Turns script text in one pass into a flat list of statements that hold postfix code or jumps.
// Compile calls ParseStatement for one statement after another; it recurses for blocks and bodies
// and gives expression text to CompileExpression, which runs ParseExpression and then checks the
// stack use. Operators wait in m_Operators until EmitLevel moves them to m_Code. Both buffers are
// reused by the next expression, so a statement copies its code out at once. Errors travel back as
// false, and Compile then reports the message and offset and resets the object.
VX_NAMESPACE_BEGIN

namespace {

// ---- operators and built-in functions ----

bool OpOr(f64* a, char*) {
    // Callbacks share one form: arguments lie in a[0], a[1] and so on, the result replaces a[0],
    // and false means failure with a message in the second parameter. The code of both operands
    // comes before the operator, so || and && do not short-circuit: (x != 0) && (1 / x) still
    // fails for x = 0.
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
    // Equality tolerates a difference below kTiny while the order comparisons are exact, so two
    // values that close can be both == and <. With a NaN operand == gives 0 and != gives 1.
    a[0] = std::fabs(a[0] - a[1]) < kTiny ? 0.0 : 1.0;
    return true;
}
bool OpEqual(f64* a, char*) {
    a[0] = std::fabs(a[0] - a[1]) < kTiny ? 1.0 : 0.0;
    return true;
}
bool OpGreaterEqual(f64* a, char*) {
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
    a[0] = f64(T(a[0]) >> (u32(T(a[1])) & 31u));
    return true;
}
bool OpShiftLeft(f64* a, char*) {
    // The count keeps its low five bits, so 33 shifts by 1. The shift is done unsigned, because
    // shifting a negative signed value left is not defined in older C++ standards.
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
    // A divisor nearer to zero than kTiny counts as zero, whatever its sign. std::fmod takes the
    // sign of the dividend, so -7 % 3 is -1.
    if (std::fabs(a[1]) < kTiny) {
        CopyMessage(e, "Division by zero.");
        return false;
    }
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
    // The opposite of bool() for ordinary numbers: both draw the line at kTiny, and exactly kTiny
    // still counts as false.
    a[0] = std::fabs(a[0]) <= kTiny ? 1.0 : 0.0;
    return true;
}

// These functions report no failure, so an argument outside the domain shows up as NaN: sqrt(-1)
// or acos(2) does not stop the script as log(-1) does. FnRound takes halves upwards: 2.5 gives 3
// and -2.5 gives -2.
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
    // The lower bound is tested first. clamp(7, 0, 5) is 5; with bounds in the wrong order,
    // clamp(5, 10, 0) is 10 but clamp(20, 10, 0) is 0. NaN gives the lower bound.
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
    // Positive values up to kTiny are refused as well.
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
    // A comparison with NaN is false and keeps a[0], so max(x, NaN) is x but max(NaN, x) is NaN;
    // min behaves the same way.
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

// The numbers are the argument count and whether a result is left. Entries must be free of side
// effects, because calls over constants are computed during compilation and a statement that calls
// only built-ins is dropped. One with more than three arguments would never be folded, as
// EmitLevel gathers at most three.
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

}  // namespace

// The result points into the static table, so it stays valid and is not to be freed.
const CVxScriptParser::SFunction* VxScriptFindBuiltin(const char* name, u32 len) {
    for (const SBuiltin& b : kBuiltins)
        if (SameName(name, len, b.name)) return &b.fn;
    return nullptr;
}

namespace {

// What may come next in an expression, kept as a set in ParseExpression's state. After an operator
// it is kOperand | kFunc | kLParen, after a finished operand kBin | kRParen | kEnd. A comma has no
// bit of its own: it is accepted where kRParen is, since both need a finished operand.
enum : u32 { kBin = 1, kOperand = 2, kFunc = 4, kLParen = 8, kRParen = 16, kEnd = 32 };

// Every operator with its priority (1 loosest). An operator closes the
// pending operators of its level only when its priority is lower than the
// last one's, so runs of rising priorities group from the right (a - b + c
// is a - (b + c)); stored scripts rely on that. Loosest first, except that a
// two-character spelling comes before its one-character prefix.
struct SOperator {
    const char* text;
    CVxScriptParser::FnCallback fn;
    u32 priority;
    bool prefix;
};
// Equal priorities do not close each other either, so 8 / 4 / 2 is 8 / (4 / 2) = 4. The minus sign
// has two rows, told apart by the prefix flag.
const SOperator kOperators[] = {
    {"||", OpOr, 1, false},          {"&&", OpAnd, 2, false},      {"|", OpBitOr, 3, false},       {"^", OpBitXor, 4, false},
    {"&", OpBitAnd, 5, false},       {"!=", OpNotEqual, 6, false}, {"==", OpEqual, 7, false},      {">=", OpGreaterEqual, 8, false},
    {">>", OpShiftRight, 12, false}, {">", OpGreater, 9, false},   {"<=", OpLessEqual, 10, false}, {"<<", OpShiftLeft, 13, false},
    {"<", OpLess, 11, false},        {"-", OpSub, 14, false},      {"+", OpAdd, 15, false},        {"%", OpMod, 16, false},
    {"/", OpDiv, 17, false},         {"*", OpMul, 18, false},      {"-", OpNeg, 19, true},         {"~", OpCompl, 20, true},
    {"!", OpNot, 21, true},
};
// A function call binds tighter than every operator.
const u32 kCallPriority = 22;

// The operator spelled at p (prefix or binary), longest spelling first; null
// when none is.
const SOperator* FindOperator(const char* p, const char* end, bool prefix) {
    // Reads p[0] unchecked, so p must lie before end.
    for (const SOperator& op : kOperators) {
        if (op.prefix != prefix || op.text[0] != p[0]) continue;
        if (op.text[1] && !(p + 1 < end && p[1] == op.text[1])) continue;
        return &op;
    }
    return nullptr;
}

// Callbacks without an opcode of their own run as kOpCall. EmitLevel stores the callback in both
// cases.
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

namespace {
// Bounds the recursion of the compiler, so nesting cannot exhaust the stack.
struct SDepthGuard {
    // Refers to the counter in SCompile that statements and expressions share, so an expression
    // inside nested blocks has less room left. The destructor lowers it on every way out,
    // including an exception.
    u32& depth;
    explicit SDepthGuard(u32& d) : depth(d) { ++depth; }
    ~SDepthGuard() { --depth; }
    bool TooDeep() const { return depth > CVxScriptParser::kMaxNesting; }
};
}  // namespace

// ---- expression compiler ----

void CVxScriptParser::EmitLevel(SCompile&, u32 level) {
    // Operators of outer parentheses have a lower level and lie further down, so the loop stops at
    // them. The last one pushed comes out first, which turns a + b * c into a b c * +.
    while (!m_Operators.empty() && m_Operators.back().uLevel == level) {
        const SPendingOperator& op = m_Operators.back();
        // A built-in over constants is computed now (unless it fails: then
        // it fails at run time, with its message).
        const u32 n = op.uArgCount;
        // If the last n instructions are all plain constants, they are exactly the n arguments,
        // because a computed argument ends in a call instruction. 2 * 3 + 4 folds to 6 and then to
        // 10, while in x + 2 * 3 only the product folds. Registered functions are not pure, so
        // their calls are left for run time.
        if (op.bPure && n > 0 && n <= 3 && m_Code.size() >= n) {
            bool constant = true;
            f64 args[3];
            for (u32 i = 0; i < n && constant; ++i) {
                const SInstruction& a = m_Code[m_Code.size() - n + i];
                constant = a.uKind == 0 && !a.pVariable;
                args[i] = a.value;
            }
            char detail[kErrorSize];
            // The callback works on the copy in args, so a failed attempt leaves m_Code as it was.
            if (constant && op.pCallback(args, detail)) {
                // The n arguments shrink to one slot that takes the result: with n = 3, seven
                // instructions become five.
                m_Code.resize(m_Code.size() - n + 1);
                m_Code.back() = SInstruction();
                m_Code.back().value = args[0];
                // op refers to this entry, so it is removed only after its last use.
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

// One call handles one parenthesis level. level counts the open parentheses, and expected is the
// number of arguments still due, counting the current one, or 0 for plain grouping. A nested call
// consumes its own closing parenthesis and leaves none of its operators pending, so the caller
// goes on as if it had read a single operand.
bool CVxScriptParser::ParseExpression(SCompile& c, const char*& p, const char* end, u32 level, u32 expected, CVariableIndex& scope) {
    SDepthGuard guard(c.depth);
    if (guard.TooDeep()) return c.Fail(p, "Expression nested too deeply.");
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
        // A prefix operator must not close anything, as its operand is still to come: in !-x the
        // minus (19) is below ! (21), and closing would emit ! before x. In 1 - 2 * 3 + 4 the +
        // closes both * and -, giving (1 - 2 * 3) + 4 = -1, while in 1 - 2 + 3 it closes nothing,
        // giving 1 - (2 + 3) = -4.
        if (!prefix && priority < lastPriority) EmitLevel(c, level);
        m_Operators.push_back(op);
        lastPriority = priority;
    };
    auto operandMessage = [&]() { return afterFunction ? "Syntax error: missing parenthesis." : "Syntax error: missing operator."; };

    for (;;) {
        VxScriptSkipBlanks(p, end);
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
            // Read before the flag is cleared, since it tells an argument list from plain
            // grouping. The nested call has its own named, so this one still describes the right
            // function afterwards.
            const bool call = afterFunction;
            afterFunction = false;
            if (!ParseExpression(c, p, end, level + 1, call ? named.uArgCount : 0, scope)) return false;
            // After a call without a result even a closing parenthesis is refused, because kRParen
            // is missing.
            state = (call && !named.bHasResult) ? kEnd : (kBin | kRParen | kEnd);
            continue;
        }
        if (ch == ')') {
            if (!(state & kRParen)) return c.Fail(at, "Syntax error: missing operand.");
            if (level == 0) return c.Fail(at, "Syntax error: no matching left parenthesis.");
            // A comma lowers expected, so the last argument is read with 1: pow(x, 2) starts at 2
            // and closes at 1, while pow(x) would close at 2 and fails.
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
            // The argument's own operators have to be emitted before the next argument adds code.
            // Nothing is then pending at this level, so lastPriority starts again from 0.
            EmitLevel(c, level);
            --expected;
            lastPriority = 0;
            state = kOperand | kFunc | kLParen;
            ++p;
            continue;
        }
        // A minus sign subtracts after a finished operand and negates anywhere else, so a - -b has
        // one of each. A ! followed by = is left to the next branch.
        if (ch == '-' || ch == '~' || (ch == '!' && !(p + 1 < end && p[1] == '='))) {
            if (ch == '-' && (state & kBin)) {
                const SOperator* op = FindOperator(p, end, false);
                push(op->fn, 2, op->priority, false);
            } else {
                if (!(state & kOperand)) {
                    if (ch == '~') return c.Fail(at, "Syntax error: unary operator (~) not expected.");
                    if (ch == '!') return c.Fail(at, "Syntax error: unary operator (!) not expected.");
                    return c.Fail(at, afterFunction ? "Syntax error: missing parenthesis." : "Syntax error: operator not expected.");
                }
                const SOperator* op = FindOperator(p, end, true);
                push(op->fn, 1, op->priority, true);
            }
            ++p;
            state = kOperand | kFunc | kLParen;
            continue;
        }
        if (std::strchr("*/%+<>=&^|?:!", ch)) {
            // There is no prefix plus, so +5 is refused here.
            if (!(state & kBin)) return c.Fail(at, "Syntax error: operator not expected.");
            // "=" alone, "?" and ":" are not operators of the language.
            if (ch == '=' && !(p + 1 < end && p[1] == '=')) return c.Fail(at, "Syntax error: assignments not allowed.");
            const SOperator* op = FindOperator(p, end, false);
            if (!op) return c.Fail(at, "Unsupported operator.");
            push(op->fn, 2, op->priority, false);
            p += std::strlen(op->text);
            state = kOperand | kFunc | kLParen;
            continue;
        }
        if (IsDigit(ch) || ch == '.') {
            if (!(state & kOperand)) return c.Fail(at, operandMessage());
            SInstruction ins;
            const char* failAt = nullptr;
            const char* message = nullptr;
            if (!VxScriptReadNumber(p, end, ins.value, failAt, message)) return c.Fail(failAt, message);
            m_Code.push_back(ins);
            state = kBin | kRParen | kEnd;
            afterFunction = false;
            continue;
        }
        if (IsNameStart(ch)) {
            const char* q = p;
            while (q < end && IsNameChar(*q)) ++q;
            CVxString name(p, u32(q - p));
            // Inside an expression a name is tried as a variable, then as a constant, then as a
            // function, so a variable hides the other two.
            if (CVariable* v = scope.Find(name)) {
                if (!(state & kOperand)) return c.Fail(at, operandMessage());
                // The flag lists a variable once per expression. ParseStatement also reads it to
                // detect a new variable used in its own first assignment.
                if (!v->m_bReferencedNow) {
                    v->m_bReferencedNow = 1;
                    m_Referenced.push_back(v);
                }
                // Clearing m_bConstant stops ParseStatement from turning the assignment into an
                // initial value.
                if (!v->m_bConstant) m_bConstant = 0;
                // A bare name means component 0. After a dot exactly one component letter may
                // follow, so v.xy is refused.
                i32 comp = 0;
                if (q < end && *q == '.') {
                    comp = q + 1 < end ? VxScriptComponentOf(q[1]) : -1;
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
            if (const SVxScriptConstant* k = VxScriptFindConstant(name.GetText(), name.GetLength())) {
                if (!(state & kOperand)) return c.Fail(at, operandMessage());
                SInstruction ins;
                ins.value = k->value;
                m_Code.push_back(ins);
                p = q;
                state = kBin | kRParen | kEnd;
                afterFunction = false;
                continue;
            }
            // The scan above stopped at the dot. As the name is neither a variable nor a constant,
            // one dotted part now joins it for the function lookup.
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
                // The result of a registered function is not known during compilation, and the
                // call itself may matter, so ParseStatement keeps a call statement only when this
                // flag is set.
                m_bCallsRegistered = 1;
                m_bConstant = 0;
            }
            // A function without a result must be the first item of a call statement, where
            // nothing can use the missing value: f(x); passes, but 1 + f(x) and abs(f(x)) do not.
            if (!f->bHasResult && !(c.callStatement && m_Code.empty() && m_Operators.empty()))
                return c.Fail(at, "Function without return value used in expression.");
            named = *f;
            SPendingOperator op;
            op.pCallback = f->pCallback;
            op.uLevel = level;
            op.uArgCount = f->uArgCount;
            op.bHasResult = f->bHasResult;
            op.uPriority = kCallPriority;
            op.bPure = registered ? 0 : 1;
            op.uOpcode = registered ? u8(kOpCall) : OpcodeOf(f->pCallback);
            // The call waits here while its arguments are compiled one level deeper. Any binary
            // operator that follows has a lower priority and so emits the call first.
            m_Operators.push_back(op);
            lastPriority = kCallPriority;
            p = q;
            if (f->uArgCount > 0) {
                afterFunction = true;
                state = kLParen;
            } else {
                // Empty parentheses are read here without recursion, because ParseExpression
                // refuses a closing parenthesis that has no operand before it.
                VxScriptSkipBlanks(p, end);
                if (p >= end || *p != '(') return c.Fail(p, "Expected left parenthesis after function name");
                ++p;
                VxScriptSkipBlanks(p, end);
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
    // Goes through the variables of the previous expression, so they must still exist, even if the
    // block that named them has ended.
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
    // Walks the code as it would run. For x * 2 + y the two operands bring the depth to 2, * asks
    // for 3 slots and leaves 1, y makes it 2, and + asks for 3 again and leaves 1, so maxDepth is
    // 3.
    for (const SInstruction& ins : m_Code) {
        if (ins.uKind == 0) {
            ++depth;
        } else {
            if (depth < ins.uArgCount) return c.Fail(end, "Syntax error: missing operand.");
            need = std::max(need, depth + 1);  // a call without arguments writes one slot above the top
            depth = depth - ins.uArgCount + ins.bHasResult;
        }
        need = std::max(need, depth);
    }
    // An expression must leave exactly one value; a call statement may leave none.
    if (callStatement ? depth > 1 : depth != 1) return c.Fail(end, "Syntax error: missing operand.");
    maxDepth = need;
    // Done after the last check, so a refused expression marks no variable as referenced.
    for (CVariable* v : m_Referenced) v->m_bReferenced = 1;
    return true;
}

// ---- statements ----

bool CVxScriptParser::ParseStatement(SCompile& c, const char*& p, i32 continueTarget, CVariableIndex& scope, std::vector<u32>* breaks) {
    // continueTarget is the index of the innermost loop's condition and breaks its list of jumps
    // to patch; outside a loop they are -1 and null.
    SDepthGuard guard(c.depth);
    if (guard.TooDeep()) return c.Fail(p, "Expression nested too deeply.");
    const char* end = c.end;
    VxScriptSkipBlanks(p, end);
    if (p >= end) return c.Fail(p, "Unexpected end of script");
    if (*p == '{') {
        // Braces open no scope of their own, so a name first used here lands in the surrounding
        // index. The bodies of if and while each get a new index, and their names are not found
        // afterwards.
        ++p;
        for (;;) {
            VxScriptSkipBlanks(p, end);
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

    // Hands back an index rather than a reference, because m_Statements can move when it grows
    // while a body is parsed.
    auto emit = [this](SStatement&& s) {
        m_Statements.push_back(std::move(s));
        return u32(m_Statements.size() - 1);
    };
    auto semicolon = [&](const char* message) {
        VxScriptSkipBlanks(p, end);
        if (p >= end || *p != ';') return c.Fail(p, message);
        ++p;
        return true;
    };
    // The text of a condition: from after "(" to the matching ")".
    auto condition = [&](const char* keywordMessage, const char*& condBegin, const char*& condEnd) {
        VxScriptSkipBlanks(p, end);
        if (p >= end || *p != '(') return c.Fail(p, keywordMessage);
        // Counting parentheses finds the matching one, so the expression can be compiled as a text
        // of its own that ends there. A condition cannot contain braces or semicolons, so meeting
        // one means the closing parenthesis is missing.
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
        // Copied before the body is parsed, because the body's expressions overwrite m_Code.
        cond.code = m_Code;
        const u32 ci = emit(std::move(cond));
        {
            CVariableIndex body(&scope);
            if (!ParseStatement(c, p, continueTarget, body, breaks)) return false;
        }
        VxScriptSkipBlanks(p, end);
        if (end - p >= 4 && strncasecmp(p, "else", 4) == 0) {
            p += 4;
            const u32 ji = emit(SStatement());
            // Set after the jump is emitted, so the condition's target is the else part and not
            // the jump. With one emitted statement per branch the order is 0 condition, 1 first
            // branch, 2 jump, 3 else branch: the condition gets 3 and the jump gets 4.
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
        // A fresh list per loop ties break to the innermost loop. An if hands on the list it was
        // given, so a break inside it still leaves the loop around it.
        std::vector<u32> loopBreaks;
        {
            CVariableIndex body(&scope);
            if (!ParseStatement(c, p, i32(loop), body, &loopBreaks)) return false;
        }
        SStatement back;
        back.iIndex = i32(loop);
        emit(std::move(back));
        const i32 after = i32(m_Statements.size());
        // With the condition at 0 and two body statements, the jump back is 3, so the condition
        // and the breaks get 4. A continue goes to 0, where the condition is evaluated again.
        m_Statements[loop].iIndex = after;
        for (u32 b : loopBreaks) m_Statements[b].iIndex = after;
        return true;
    }
    if (SameName(word, wordLen, "break")) {
        if (!breaks) return c.Fail(word, "'break' found, but not in a loop.");
        // The end of the loop is not known yet, so the index is noted and the while branch fills
        // in the target.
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
    // At the start of a statement a function name wins over a variable of the same name, the
    // reverse of the order inside expressions.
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
    if (!VxScriptSplitName(wordText.GetText(), baseLen, comp, message)) return c.Fail(word, message);
    const CVxString base(word, baseLen);
    CVariable* target = scope.Find(base);
    const bool created = target == nullptr;
    // Created before the right side is compiled, so in n = n + 1 a new n is found there and
    // refused for initializing itself, not reported as an unknown identifier.
    if (created) target = CreateVariable(scope, base, false);
    VxScriptSkipBlanks(p, end);
    // A name followed directly by a semicolon declares the variable without giving it a value.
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
    // Inside a loop the assignment has to run on every pass: in while (c) { n = 0; n = n + 1; } an
    // initial value of 0 would be set once and n would keep growing. A variable that already
    // exists also gets a real statement, since its value must change at this point of the script.
    if (created && m_bConstant && continueTarget == -1) {
        // Known at compile time: becomes the variable's initial value.
        char detail[kErrorSize] = "";
        f64 value = 0.0;
        // This code is never stored in a statement, so the loop in Compile that finalizes the
        // statements would not reach it.
        Finalize(m_Code);
        if (!RunCode(m_Code.data(), u32(m_Code.size()), assign.uMaxDepth, true, value, detail)) {
            CopyComposed(c.error, ("An error occured while initializing '" + std::string(word, wordLen) + "': ").c_str(),
                         detail[0] ? detail : "Unspecified error.");
            // Set by hand because the message is joined from two parts and does not go through
            // Fail.
            c.errPos = p;
            return false;
        }
        target->m_Initial[comp] = target->m_Current[comp] = value;
        target->m_bSet[comp] = 1;
    } else {
        assign.code = m_Code;
        assign.pTarget = target;
        assign.iIndex = comp;
        emit(std::move(assign));
        // From here on the value depends on the run, so later expressions that read this variable
        // are not constant.
        target->m_bConstant = 0;
    }
    p = semi + 1;
    return true;
}

bool CVxScriptParser::Compile(const char* text, u32* errorOffset, char* error) {
    CVxError::ClearLastReadError();
    if (m_bCompiled) Reset();
    // Null compiles like an empty script: it succeeds and yields no statements.
    if (!text) text = "";
    char message[kErrorSize] = "";
    try {
        // All parse positions point into this copy, and the error offset is the distance from its
        // start, so it has to live until the offset is computed.
        const std::string copy(text);
        SCompile c;
        c.begin = copy.c_str();
        c.end = c.begin + copy.size();
        c.error = message;
        const char* p = c.begin;
        bool ok = true;
        for (;;) {
            VxScriptSkipBlanks(p, c.end);
            if (p >= c.end) break;
            if (!ParseStatement(c, p, -1, m_Variables, nullptr)) {
                ok = false;
                break;
            }
        }
        if (!ok) {
            // errPos is the place a failing helper noted; without one, the point reached by the
            // parser is used.
            const u32 offset = u32((c.errPos ? c.errPos : p) - c.begin);
            if (errorOffset) *errorOffset = offset;
            if (error) CopyMessage(error, message);
            VxScriptSetReadError(message, c.begin, offset);
            Reset();
            return false;
        }
        u32 need = 0;
        for (SStatement& s : m_Statements) {
            Finalize(s.code);
            // Statements run one at a time, so the deepest one sets the stack size, not the sum.
            need = std::max(need, s.uMaxDepth);
        }
        m_uStackNeed = need;
        // Gathers the variables of nested scopes and the outer ones that are not external;
        // external ones are left out of the list.
        m_Restart = m_NestedVariables;
        for (u32 i = 0; i < m_Variables.m_Index.GetCount(); ++i)
            if (!m_Variables.m_Index.GetValue(i)->m_bExternal) m_Restart.push_back(m_Variables.m_Index.GetValue(i));
        // Set last, so an exception before this point never leaves a half-built program marked as
        // compiled.
        m_bCompiled = 1;
        if (errorOffset) *errorOffset = u32(copy.size());
        return true;
    } catch (const std::bad_alloc&) {
        // A failed allocation anywhere in the block above ends here, and Reset then drops whatever
        // was built so far.
        CopyMessage(error, "Out of memory");
        CVxError::SetLastReadError("Out of memory", CVxString(), 0, 0, CVxString());
        Reset();
        return false;
    }
}

VX_NAMESPACE_END

// The script language: values, grouping, numbers, and every message with the
// offset where compilation stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "imaging/foundation/VxError.h"
#include "imaging/script/VxScriptParser.h"
#include "imaging/script/detail/VxScriptProgram.h"

namespace {

// Count how often the scripts call f and g. They live as long as the test program, so a test sets
// them to 0 before it runs a script.
int g_fCalls = 0;
int g_gCalls = 0;
bool CallF(f64*, char*) { return ++g_fCalls, true; }
bool CallG(f64*, char*) { return ++g_gCalls, true; }
// The result goes into the first slot of the argument array, also for a function that takes no
// arguments.
bool Seven(f64* a, char*) { return a[0] = 7.0, true; }
// Fails without writing a text, so that the parser has to supply its own wording.
bool Silent(f64*, char*) { return false; }

const f64 kNaN = std::numeric_limits<f64>::quiet_NaN();
const f64 kInf = std::numeric_limits<f64>::infinity();

// Host variables r (the result), a = (1, 2, 3, 4), c = 0, n = NaN, p = +inf;
// registered f and g (no result), k (no arguments, a result), fail (an
// error without text).
void Prepare(CVxScriptParser& s) {
    char e[256];
    // Declared without a value, so that scripts can assign to r as a host variable.
    ASSERT_TRUE(s.SetVariable("r", e, CVxScriptParser::kDeclareOnly));
    ASSERT_TRUE(s.SetVariable("a.x", e, 1));
    ASSERT_TRUE(s.SetVariable("a.y", e, 2));
    ASSERT_TRUE(s.SetVariable("a.z", e, 3));
    ASSERT_TRUE(s.SetVariable("a.w", e, 4));
    ASSERT_TRUE(s.SetVariable("c", e, 0));
    ASSERT_TRUE(s.SetVariable("n", e, kNaN));
    ASSERT_TRUE(s.SetVariable("p", e, kInf));
    // The two numbers are the count of arguments and the count of results. f and g return nothing
    // and so may stand only as statements, not inside an expression.
    ASSERT_TRUE(s.RegisterFunction("f", CallF, 0, 0, e));
    ASSERT_TRUE(s.RegisterFunction("g", CallG, 0, 0, e));
    ASSERT_TRUE(s.RegisterFunction("k", Seven, 0, 1, e));
    ASSERT_TRUE(s.RegisterFunction("fail", Silent, 1, 1, e));
}

// A script and the value that r must have after it has run; NaN is a valid expectation.
struct SValueCase {
    const char* script;
    f64 r;
};

// Host variables keep most of these expressions from being worked out in advance: r belongs to the
// host, so its assignments run in Execute.
TEST(ScriptLanguage, ScriptsGiveTheirValues) {
    // Several results differ from C. Grouping from the right makes 10 - 2 - 3 equal 10 - (2 - 3) =
    // 11, and 8 / 2 * 2 equal 8 / (2 * 2) = 2. In tests of truth 1e-13 counts as zero but 1e-11
    // does not, and 0.5 is false for && although !0.5 is 0. Shift counts wrap at 32, so 1 << 33 is
    // 2. With a NaN, max and min return their first argument, because the comparison fails. Names
    // and keywords ignore case, and a comment left open runs to the end.
    const SValueCase cases[] = {
        // Grouping: a lower priority closes what stands before it; rising
        // priorities group from the right.
        {"r = 8 / 4 / 2;", 4},
        {"r = 10 - 2 + 3;", 5},
        {"r = 10 - 2 - 3;", 11},
        {"r = 8 / 2 * 2;", 2},
        {"r = 2 * 3 + 4;", 10},
        {"r = 2 + 3 * 4;", 14},
        {"r = -2 * 3;", -6},
        {"r = 2 * -3;", -6},
        {"r = (10 - 2) + 3;", 11},
        // Prefix operators take the operand that follows them.
        {"r = !-1;", 0},
        {"r = ~-1;", 0},
        {"r = !~0;", 0},
        {"r = - -2;", 2},
        {"r = !c == 1;", 1},
        // Numbers.
        {"r = 0x1f;", 31},
        {"r = 0x12;", 18},
        {"r = 0x;", 0},
        {"r = 0xffffffff;", 4294967295.0},
        {"r = 1e+5;", 100000},
        {"r = 1+5;", 6},
        {"r = 1d2;", 100},
        {"r = 2.5e-1;", 0.25},
        {"r = .5;", 0.5},
        // Components.
        {"r = a.X;", 1},
        {"r = a.R;", 1},
        {"r = a.x;", 1},
        {"r = a;", 1},
        {"r = a.g + a.B * 0 + a.w;", 2 + 4},
        // Truth.
        {"r = 0.5 && 1;", 0},
        {"r = 1.5 || 0;", 1},
        {"r = !0.5;", 0},
        {"r = !1e-13;", 1},
        {"r = 1 == 1 + 1e-13;", 1},
        {"r = 1 != 1 + 1e-13;", 0},
        {"r = bool(1e-11);", 1},
        {"r = 2 >= 2;", 1},
        {"r = 1 < 0;", 0},
        // Integer operators.
        {"r = 5 | 2;", 7},
        {"r = 6 & 3;", 2},
        {"r = 6 ^ 3;", 5},
        {"r = 1 << 31;", -2147483648.0},
        {"r = 1 << 33;", 2},
        {"r = -8 >> 1;", -4},
        {"r = 7 % 4;", 3},
        // Built-ins.
        {"r = int(-2.7);", -2},
        {"r = trunc(2.7);", 2},
        {"r = round(-2.5);", -2},
        {"r = clamp(5, 0, 1);", 1},
        {"r = clamp(-1, 0, 1);", 0},
        {"r = clamp(0.5, 0, 1);", 0.5},
        {"r = inrange(1, 1, 2);", 1},
        {"r = min(2, 3) + max(2, 3);", 5},
        {"r = ldexp(3, 2);", 12},
        {"r = atan2(0, -1);", 3.141592653589793},
        {"r = pow(2, 10);", 1024},
        {"r = log(exp(2));", 2},
        {"r = log10(1000);", 3},
        {"r = SQRT(16);", 4},
        {"r = k() + 1;", 8},
        {"r = pow(a.y, a.z) + max(a, c) + min(a.w, a.z) + sin(c) + cos(c) - a.w / a.y;", 8 + 1 + 3 + 0 + 1 - 2},
        {"r = max(c, n);", 0},
        {"r = max(n, c);", kNaN},
        {"r = min(n, c);", kNaN},
        {"r = pi;", 3.141592653589793},
        {"r = TRUE + null + false;", 1},
        // Non-finite values pass through; truncation of one is INT32_MIN.
        {"r = int(p);", -2147483648.0},
        {"r = int(n);", -2147483648.0},
        {"r = n == n;", 0},
        {"r = p > 1e308;", 1},
        // Statements.
        {"r = 1; if (c) r = 2; else r = 3;", 3},
        {"r = 0; if (1) { r = 1; } else { r = 2; }", 1},
        {"r = 0; while (r < 10) r = r + 3;", 12},
        {"r = 0; while (r < 10) { r = r + 1; if (r < 5) continue; break; }", 5},
        {"i = 0; while (i < 3) { if (i == 1) break; i = i + 1; } r = i;", 1},
        {"/* comment */ r = 1; // trailing\n r = r + 1; /* open", 2},
        {"r = 1;;; { ; } IF (1) R = 4;", 4},
    };
    // Each row gets a parser of its own, so no variable or error passes from one script to the
    // next.
    for (const SValueCase& t : cases) {
        CVxScriptParser s;
        Prepare(s);
        char e[256] = "";
        u32 offset = 0;
        ASSERT_TRUE(s.Compile(t.script, &offset, e)) << t.script << ": " << e << " at " << offset;
        ASSERT_TRUE(s.Execute(e)) << t.script << ": " << e;
        const f64 r = s.GetVariableValue("r", kNaN);
        // NaN differs from everything, itself included, so EXPECT_NEAR could never accept it.
        if (std::isnan(t.r))
            EXPECT_TRUE(std::isnan(r)) << t.script;
        else
            EXPECT_NEAR(r, t.r, 1e-12) << t.script;
    }
}

// A script that must fail, with its exact message and the zero-based offset where compilation
// stopped.
struct SErrorCase {
    const char* script;
    const char* message;
    i32 offset;  // -1: a run-time error
};

// The texts are compared letter by letter, so any change of wording or spelling in the parser has
// to be made in this table too.
TEST(ScriptLanguage, EveryMessageWithItsPosition) {
    // The offset is not always the place of the mistake. A malformed number is reported at its
    // first character, as with 1.2.3 at 4, but a hex value that is too large at the digit that no
    // longer fits: eight digits fill 32 bits, so in 0x123456789 it is the ninth, at 14. A constant
    // log(0) that initialises a new variable fails during compilation, while log(c) on a host
    // variable fails only when it runs.
    const SErrorCase cases[] = {
        // Lexical.
        {"r = 0x123456789;", "Value too large.", 14},
        {"r = 1.2.3;", "Invalid number.", 4},
        {"r = 1e5e2;", "Invalid number.", 4},
        {"r = 1e+;", "Invalid number.", 4},
        // Expressions.
        {"r = ;", "Unexpected end of expression.", 4},
        {"r = 1 +;", "Unexpected end of expression.", 7},
        {"r = (1;", "Syntax error: missing right parenthesis.", 6},
        {"r = 1 (2);", "Misplaced left parenthesis.", 6},
        {"r = (1 + );", "Syntax error: missing operand.", 9},
        {"r = 1);", "Syntax error: no matching left parenthesis.", 5},
        {"r = pow(2);", "Too few arguments for this function", 9},
        {"r = sin(1, 2);", "Too many arguments passed to function.", 9},
        {"r = (1, 2);", "Syntax error: comma outside function call.", 6},
        {"r = pow(, 2);", "Syntax error: missing operand.", 8},
        {"r = 1 ~ 2;", "Syntax error: unary operator (~) not expected.", 6},
        {"r = 1 ! 2;", "Syntax error: unary operator (!) not expected.", 6},
        {"r = * 2;", "Syntax error: operator not expected.", 4},
        {"r = 1 = 2;", "Syntax error: assignments not allowed.", 6},
        {"r = a ? 1 : 2;", "Unsupported operator.", 6},
        {"r = sin 1;", "Syntax error: missing parenthesis.", 8},
        {"r = sin -1;", "Syntax error: missing parenthesis.", 8},
        {"r = 1 2;", "Syntax error: missing operator.", 6},
        {"r = a.xy;", "Syntax error: invalid vector coordinate.", 5},
        {"r = a.q;", "Syntax error: invalid vector coordinate.", 5},
        {"r = nothere;", "Unknown identifier.", 4},
        {"r = f();", "Function without return value used in expression.", 4},
        {"r = k;", "Expected left parenthesis after function name", 5},
        {"r = k(1);", "Too many arguments passed to function", 6},
        {"r = 1 @ 2;", "Invalid character in expression.", 6},
        // Statements.
        {"if (c)", "Unexpected end of script", 6},
        {"{ r = 1;", "Unexpected end of script", 8},
        {"1 = 2;", "Identifier expected.", 0},
        {"#include x;", "Unknown directive.", 0},
        {"if c r = 1;", "strLeft parenthesis expected after 'if'.", 3},
        {"while 1 {}", "strLeft parenthesis expected after 'while'.", 6},
        {"if (c; r = 1;", "Missing right parenthesis.", 5},
        {"if (c", "Missing right parenthesis.", 5},
        {"if ( ) r = 1;", "Expression expected.", 4},
        {"else r = 1;", "Illegal 'else' without matching 'if'.", 0},
        {"break;", "'break' found, but not in a loop.", 0},
        {"while (1) { break }", "Missing semicolon after 'break'", 18},
        {"continue;", "'continue' found, but not in a loop.", 0},
        {"while (c) { continue }", "Missing semicolon after 'continue'", 21},
        {"r = 1", "Missing semicolon.", 3},
        {"a", "Assignment or semicolon expected.", 1},
        {"a b;", "Assignment or semicolon expected.", 2},
        {"a.b.c = 1;", "Too many dots in variable name.", 0},
        {"a.xy = 1;", "Invalid vector coordinate.", 0},
        {"x = x + 1;", "A variable can't be used to initialize itself.", 3},
        {"q = log(0);", "An error occured while initializing 'q': Non-positive value passed to function log().", 3},
        // Run time.
        {"r = log(c);", "An error occured while executing script: Non-positive value passed to function log().", -1},
        {"r = log10(c);", "An error occured while executing script: Non-positive value passed to function log10().", -1},
        {"r = 1 / c;", "An error occured while executing script: Division by zero.", -1},
        {"r = 1 % c;", "An error occured while executing script: Division by zero.", -1},
        {"r = fail(1);", "An error occured while executing script: Unspecified error.", -1},
    };
    for (const SErrorCase& t : cases) {
        CVxScriptParser s;
        Prepare(s);
        char e[256] = "";
        // No row expects this value, so an offset that was never written would show up.
        u32 offset = 12345;
        const bool compiled = s.Compile(t.script, &offset, e);
        if (t.offset >= 0) {
            EXPECT_FALSE(compiled) << t.script;
            EXPECT_STREQ(e, t.message) << t.script;
            EXPECT_EQ(offset, u32(t.offset)) << t.script << ": " << e;
            EXPECT_FALSE(s.IsCompiled());
            // The thread's reason says the same, on line 1.
            const CVxError* why = CVxError::GetLastReadError();
            ASSERT_NE(why, nullptr) << t.script;
            EXPECT_STREQ(why->GetMessage().GetText(), t.message) << t.script;
            EXPECT_EQ(why->GetLine(), 1u) << t.script;
            // Columns count from 1 and offsets from 0. All these scripts have a single line, so
            // the two differ by exactly 1.
            EXPECT_EQ(why->GetColumn(), u32(t.offset) + 1) << t.script;
        } else {
            // These scripts are well formed. Their fault depends on values, so Compile must accept
            // them and Execute must report it.
            ASSERT_TRUE(compiled) << t.script << ": " << e;
            EXPECT_FALSE(s.Execute(e)) << t.script;
            EXPECT_STREQ(e, t.message) << t.script;
        }
    }
}

// Scripts with lines: the thread's reason gives line, column and the rest
// of the offending line; a script that compiles clears it.
TEST(ScriptLanguage, CompileErrorsGiveLineAndColumn) {
    struct SCase {
        const char* script;
        const char* message;
        u32 line, column;
        const char* offending;
    };
    const SCase cases[] = {
        {"r = 1;\nr = (1;\n", "Syntax error: missing right parenthesis.", 2, 7, ";"},
        {"r = 1;\r\n\r\n  r = 1 = 2;", "Syntax error: assignments not allowed.", 3, 9, "= 2;"},
        {"r = 1;\r  r = * 2;", "Syntax error: operator not expected.", 2, 7, "* 2;"},
        {"r = 1;\n\tr = 0x123456789;", "Value too large.", 2, 16, "9;"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.script);
        CVxScriptParser s;
        Prepare(s);
        // Both outputs may be null; the reason kept for the thread is set all the same.
        ASSERT_FALSE(s.Compile(c.script, nullptr, nullptr));
        const CVxError* why = CVxError::GetLastReadError();
        ASSERT_NE(why, nullptr);
        EXPECT_STREQ(why->GetMessage().GetText(), c.message);
        EXPECT_EQ(why->GetLine(), c.line);
        EXPECT_EQ(why->GetColumn(), c.column);
        EXPECT_STREQ(why->GetDetail().GetText(), c.offending);
    }
    CVxScriptParser s;
    Prepare(s);
    f64 v = 0;
    EXPECT_FALSE(s.EvaluateExpression("1 +\n)", &v, nullptr));
    ASSERT_NE(CVxError::GetLastReadError(), nullptr);
    EXPECT_EQ(CVxError::GetLastReadError()->GetLine(), 2u);
    EXPECT_TRUE(s.Compile("r = 1;", nullptr, nullptr));
    // Had the reason not been cleared, a caller would take the old error for one of this script.
    EXPECT_EQ(CVxError::GetLastReadError(), nullptr);
}

TEST(ScriptLanguage, NumberLongerThanTheReaderTakes) {
    CVxScriptParser s;
    Prepare(s);
    char e[256];
    u32 offset = 0;
    // 300 digits are more than the number reader accepts. The error is given at the start of the
    // number, right after the four characters "r = ".
    EXPECT_FALSE(s.Compile(("r = " + std::string(300, '1') + ";").c_str(), &offset, e));
    EXPECT_STREQ(e, "Number too long.");
    EXPECT_EQ(offset, 4u);
}

// An assignment of a constant to a new variable is carried out by the compiler and leaves no
// statement behind, but this is allowed only where the code is sure to run exactly once.
TEST(ScriptLanguage, ConstantInitialisationFoldsOnlyOutsideLoops) {
    CVxScriptParser s;
    char e[256];
    ASSERT_TRUE(s.Compile("k = 2 * pi; j = k + 1;", nullptr, e)) << e;
    // Both assignments are gone from the program, yet their values can be read without calling
    // Execute. j can be folded because k is already known by then.
    EXPECT_EQ(s.GetStatementCount(), 0u);
    EXPECT_DOUBLE_EQ(s.GetVariableValue("k", 0), 2 * 3.141592653589793);
    EXPECT_DOUBLE_EQ(s.GetVariableValue("j", 0), 2 * 3.141592653589793 + 1);

    // c is 0, so the body would never run. Folding the assignment would give k a value that the
    // script never assigns.
    ASSERT_TRUE(s.SetVariable("c", e, 0));
    ASSERT_TRUE(s.Compile("while (c) { k = 2 * pi; }", nullptr, e)) << e;
    ASSERT_EQ(s.GetStatementCount(), 3u);  // condition, assignment, jump back
    // Statement 1 is the assignment. Its target shows that it was kept as code to be executed.
    EXPECT_NE(s.GetStatement(1)->pTarget, nullptr);
}

TEST(ScriptLanguage, OnlyTheFirstStatementAfterIfIsConditional) {
    CVxScriptParser s;
    Prepare(s);
    char e[256];
    // c is 0, so f is skipped, while g stands after the conditional statement and runs regardless.
    ASSERT_TRUE(s.Compile("if (c) f(); g(); sin(1);", nullptr, e)) << e;
    // What remains is the condition, the call of f and the call of g. Calls of registered
    // functions are kept, since the compiler cannot know what they do.
    EXPECT_EQ(s.GetStatementCount(), 3u);  // sin(1) has no effect and is dropped
    g_fCalls = g_gCalls = 0;
    ASSERT_TRUE(s.Execute(e)) << e;
    EXPECT_EQ(g_fCalls, 0);
    EXPECT_EQ(g_gCalls, 1);
    // Variables may be created in a branch without braces, also after else.
    EXPECT_TRUE(s.Compile("if (c) a = 1; else b = 2;", nullptr, e)) << e;
    // An empty script is valid: it compiles to nothing, and running it succeeds.
    EXPECT_TRUE(s.Compile("", nullptr, e));
    EXPECT_EQ(s.GetStatementCount(), 0u);
    EXPECT_TRUE(s.Execute(e));
}

TEST(ScriptLanguage, BodyScopesHideTheirNames) {
    CVxScriptParser s;
    Prepare(s);
    char e[256];
    u32 offset = 0;
    // t lives in the body only; outside, t is unknown in an expression.
    EXPECT_FALSE(s.Compile("if (1) { t = 1; } r = t;", &offset, e));
    EXPECT_STREQ(e, "Unknown identifier.");
    // Offset 22 is the t on the right of the last assignment, so the error concerns reading the
    // name and not the block that created it.
    EXPECT_EQ(offset, 22u);
    // Body variables stay alive for the code that uses them.
    ASSERT_TRUE(s.Compile("r = 0; while (r < 3) { t = r; r = t + 1; }", nullptr, e)) << e;
    ASSERT_TRUE(s.Execute(e)) << e;
    EXPECT_EQ(s.GetVariableValue("r", -1), 3);
}

// One parser is used throughout, so the later scripts also show that it still works after failed
// compilations.
TEST(ScriptLanguage, HostileTextFailsCleanly) {
    CVxScriptParser s;
    Prepare(s);
    char e[256];
    u32 offset = 0;
    // Deep nesting is tried with parentheses, if statements and blocks. A compiler that calls
    // itself for each level would run out of stack without a limit, so all three have to end in
    // the same error message.
    const std::string parens = "r = " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";";
    EXPECT_FALSE(s.Compile(parens.c_str(), &offset, e));
    EXPECT_STREQ(e, "Expression nested too deeply.");
    std::string ifs;
    for (int i = 0; i < 100000; ++i) ifs += "if (1) ";
    ifs += "r = 1;";
    EXPECT_FALSE(s.Compile(ifs.c_str(), &offset, e));
    EXPECT_STREQ(e, "Expression nested too deeply.");
    const std::string blocks = std::string(100000, '{') + std::string(100000, '}');
    EXPECT_FALSE(s.Compile(blocks.c_str(), &offset, e));
    EXPECT_STREQ(e, "Expression nested too deeply.");
    // 200 levels are fine.
    const std::string deep = "r = " + std::string(200, '(') + "1" + std::string(200, ')') + ";";
    EXPECT_TRUE(s.Compile(deep.c_str(), &offset, e)) << e;

    // The script ends at its first NUL.
    const char withNul[] = "r = 5; \0 garbage ((";
    ASSERT_TRUE(s.Compile(withNul, &offset, e)) << e;
    ASSERT_TRUE(s.Execute(e));
    EXPECT_EQ(s.GetVariableValue("r", 0), 5);

    // A megabyte of statements.
    std::string big;
    while (big.size() < (1u << 20)) big += "r = r + 1; ";
    // r still holds 5 from the script before. Starting from 0, each statement adds 1, so the
    // result has to equal the number of statements.
    ASSERT_TRUE(s.SetVariable("r", e, 0));
    ASSERT_TRUE(s.Compile(big.c_str(), &offset, e)) << e;
    ASSERT_TRUE(s.Execute(e));
    EXPECT_EQ(s.GetVariableValue("r", 0), f64(s.GetStatementCount()));
}

// The loop has an empty body and never ends by itself. Execute counts its steps and gives up with
// an error, so a script cannot hang the host.
TEST(ScriptLanguage, EndlessLoopHitsTheStepBound) {
    CVxScriptParser s;
    char e[256];
    ASSERT_TRUE(s.Compile("while (1) {}", nullptr, e)) << e;
    EXPECT_FALSE(s.Execute(e));
    EXPECT_STREQ(e, "An error occured while executing script: Script step limit exceeded.");
}

}  // namespace

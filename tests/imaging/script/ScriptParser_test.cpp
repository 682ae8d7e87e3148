// The interpreter object: host variables, registered functions, runs,
// copies, expressions and the step bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "imaging/script/VxScriptParser.h"

// Counts every allocation of the test process, for the no-allocation check.
namespace {
// Atomic because operator new can be called from more than one thread. The allocation check takes
// the difference of two readings, so the total reached earlier does not matter.
std::atomic<long> g_allocations{0};
}
// Replaces the allocation function for the whole test binary. The standard array form forwards
// here, so new[] is counted as well, while direct malloc calls are not. Size 0 becomes 1 because
// malloc(0) may return null, which would be taken for a failure.
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replacements pair malloc with free themselves; GCC cannot see that
// through inlined new-expressions.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Memory from the replaced operator new comes from malloc and has to go back through free. The
// sized form is needed too, since the language may pick it for objects of known size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// The largest finite f64. SetVariable takes it to mean that the variable is declared without a
// value, while SetVariableValue stores it as a number.
const f64 kLargest = 1.7976931348623157e308;

TEST(ScriptParser, HostVariablesKeepTheirFirstValue) {
    CVxScriptParser s;
    char e[256];
    ASSERT_TRUE(s.SetVariable("gain", e, 2.0));
    // Names are matched without regard to case, so this changes the same variable. Only the
    // current value becomes 3; m_Initial keeps the 2 that RestoreExternalVariables brings back.
    ASSERT_TRUE(s.SetVariable("GAIN", e, 3.0));
    EXPECT_EQ(s.GetVariableValue("gain", 0), 3.0);
    EXPECT_EQ(s.FindVariable("gain")->m_Initial[0], 2.0);
    s.RestoreExternalVariables();
    EXPECT_EQ(s.GetVariableValue("Gain", 0), 2.0);

    ASSERT_TRUE(s.SetVariable("v.y", e, kLargest));
    const CVxScriptParser::CVariable* v = s.FindVariable("v");
    ASSERT_NE(v, nullptr);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(v->m_bSet[c], 0) << c;
    // The default of 9 stands in for a missing variable, not for an unset component, which reads
    // as 0.
    EXPECT_EQ(s.GetVariableValue("v.y", 9), 0.0);
    // The largest double is an ordinary value for the silent setter.
    s.SetVariableValue("v.g", kLargest);
    EXPECT_EQ(s.GetVariableValue("v.y", 9), kLargest);
    // y and g are two names of component 1, so the value written as v.g is read back as v.y.
    EXPECT_EQ(v->m_bSet[1], 1);
    s.SetVariableValue("unknown", 1);
    s.SetVariableValue("v.q", 1);
    EXPECT_EQ(s.FindVariable("unknown"), nullptr);

    // The default is returned for a well-formed name that is not found. A name with too many dots
    // or a bad coordinate gives 0 instead.
    EXPECT_EQ(s.GetVariableValue("nothing", 5), 5.0);
    EXPECT_EQ(s.GetVariableValue("a.b.c", 5), 0.0);
    EXPECT_EQ(s.GetVariableValue("gain.q", 5), 0.0);
}

TEST(ScriptParser, NameRules) {
    struct SCase {
        const char* name;
        const char* message;  // null: accepted
    };
    const SCase variables[] = {
        {"sin", "Variable name collides with an existing function."},
        {"SIN.x", "Variable name collides with an existing function."},
        {"a.b.c", "Too many dots in variable name."},
        {"a.q", "Invalid vector coordinate."},
        {"a.", "Invalid vector coordinate."},
        {"a.xy", "Invalid vector coordinate."},
        {"1a", "Invalid character in variable name."},
        {"", "Invalid character in variable name."},
        {".x", "Invalid character in variable name."},
        {"a-b", "Invalid character in variable name."},
        {"myfn", "Variable name collides with an existing function."},
        {"pi", nullptr},
        {"_a9.W", nullptr},
    };
    // One parser serves both tables, and their order matters: the variables pi and _a9 accepted in
    // the first table cause the collisions expected in the second.
    CVxScriptParser s;
    char e[256];
    // Registered before the loop so that the myfn row of the variable table has a function to
    // collide with.
    ASSERT_TRUE(s.RegisterFunction(
        "myfn", [](f64*, char*) { return true; }, 0, 1, e));
    for (const SCase& t : variables) {
        // Clears the text of the previous row, so an old message cannot satisfy the comparison.
        e[0] = 0;
        EXPECT_EQ(s.SetVariable(t.name, e, 1.0), t.message == nullptr) << t.name;
        if (t.message) {
            EXPECT_STREQ(e, t.message) << t.name;
        }
    }
    const SCase functions[] = {
        {"", "Function name starts with an invalid character."},
        {"1f", "Function name starts with an invalid character."},
        {".f", "Function name starts with an invalid character."},
        {"a.b.c", "Too many dots in function name."},
        {"a-b", "Invalid character in function name."},
        {"_a9", "Function name collides with an existing variable."},
        {"NULL", "Function name collides with an existing constant."},
        {"pi", "Function name collides with an existing variable."},
        {"True", "Function name collides with an existing constant."},
        {"ns.scale", nullptr},
        {"sqrt", nullptr},  // a registered one is found before the built-in
        {"MAX", nullptr},
        {"myfn", nullptr},  // replaces the earlier record
    };
    for (const SCase& t : functions) {
        e[0] = 0;
        // The function writes its result over its first argument and returns true for success; the
        // comma expression does both in one statement.
        EXPECT_EQ(s.RegisterFunction(
                      t.name, [](f64* a, char*) { return a[0] = 42, true; }, 1, 1, e),
                  t.message == nullptr)
            << t.name;
        if (t.message) {
            EXPECT_STREQ(e, t.message) << t.name;
        }
    }
    EXPECT_TRUE(s.IsFunctionName("NS.Scale"));
    EXPECT_TRUE(s.IsFunctionName("atan2"));
    EXPECT_FALSE(s.IsFunctionName("pi"));
    ASSERT_TRUE(s.SetVariable("r", e, 0));
    // The four registered functions each give 42, also sqrt(4) and the one-argument max(3), which
    // shows that the built-ins are hidden. With pi at 1 the sum is 42 * 4 + 1 - 42 = 127.
    ASSERT_TRUE(s.Compile("r = ns.scale(1) + sqrt(4) + myfn(0) + pi + max(3) - 42;", nullptr, e)) << e;
    ASSERT_TRUE(s.Execute(e)) << e;
    EXPECT_EQ(s.GetVariableValue("r", 0), 42.0 * 3 + 1);  // the variable pi hides the constant
}

TEST(ScriptParser, RunsRestartScriptVariablesAndKeepHostOnes) {
    CVxScriptParser s;
    char e[256];
    EXPECT_FALSE(s.Execute(e));
    EXPECT_STREQ(e, "No script loaded.");
    ASSERT_TRUE(s.SetVariable("gain", e, 1));
    // The host declared gain but not count, so count belongs to the script. Over three runs gain
    // goes 2, 3, 4 while count ends at 1 each time.
    ASSERT_TRUE(s.Compile("count = 0; count = count + 1; gain = gain + 1;", nullptr, e)) << e;
    for (int run = 1; run <= 3; ++run) {
        ASSERT_TRUE(s.Execute(e)) << e;
        EXPECT_EQ(s.GetVariableValue("count", -1), 1.0) << run;
        EXPECT_EQ(s.GetVariableValue("gain", -1), 1.0 + run) << run;
    }
    EXPECT_TRUE(s.IsVariableReferenced("gain"));
    EXPECT_TRUE(s.IsVariableReferenced("count"));
    // A new compile drops the script's variables, not the host's.
    ASSERT_TRUE(s.Compile("", nullptr, e));
    EXPECT_EQ(s.FindVariable("count"), nullptr);
    EXPECT_NE(s.FindVariable("gain"), nullptr);
    EXPECT_TRUE(s.IsVariableReferenced("gain"));  // never cleared
    // A failed compile leaves nothing compiled and no script variable.
    EXPECT_FALSE(s.Compile("z = 1; y = ;", nullptr, e));
    // The statement for z is well formed and stands before the faulty one, so this checks that
    // nothing of a partly read script is kept.
    EXPECT_FALSE(s.IsCompiled());
    EXPECT_EQ(s.FindVariable("z"), nullptr);
    EXPECT_FALSE(s.Execute(e));
    EXPECT_STREQ(e, "No script loaded.");
}

TEST(ScriptParser, CopiesRunIndependently) {
    // Held by pointer so that the original can be destroyed while the copy is still to run.
    auto original = std::make_unique<CVxScriptParser>();
    char e[256];
    ASSERT_TRUE(original->SetVariable("in", e, 0));
    ASSERT_TRUE(original->SetVariable("out", e, 0));
    ASSERT_TRUE(original->RegisterFunction(
        "twice", [](f64* a, char*) { return a[0] *= 2, true; }, 1, 1, e));
    // The loop ends with t at 2, so out is 2 * in + 2: 4 for the original's input of 1 and 22 for
    // the copy's input of 10.
    ASSERT_TRUE(original->Compile("t = 0; while (t < 2) { u = t; t = u + 1; } out = twice(in) + t;", nullptr, e)) << e;
    CVxScriptParser copy(*original);
    EXPECT_TRUE(copy.IsCompiled());
    original->SetVariableValue("in", 1);
    copy.SetVariableValue("in", 10);
    ASSERT_TRUE(original->Execute(e)) << e;
    EXPECT_EQ(original->GetVariableValue("out", 0), 4.0);
    // Only the original has run so far, so the copy's out still holds its starting 0.
    EXPECT_EQ(copy.GetVariableValue("out", -1), 0.0);
    // The copy's code must not reach into the original's records.
    original.reset();
    ASSERT_TRUE(copy.Execute(e)) << e;
    EXPECT_EQ(copy.GetVariableValue("out", 0), 22.0);
}

TEST(ScriptParser, EvaluateExpression) {
    CVxScriptParser s;
    char e[256];
    // Static, so the lambda can count its calls without a capture.
    static int s_calls = 0;
    ASSERT_TRUE(s.SetVariable("a.y", e, 3));
    ASSERT_TRUE(s.RegisterFunction(
        "probe", [](f64* a, char*) { return ++s_calls, a[0] = 1, true; }, 1, 1, e));
    ASSERT_TRUE(s.RegisterFunction(
        "act", [](f64*, char*) { return true; }, 0, 0, e));
    f64 r = -1;
    u32 offset = 0;
    // a.g reads the 3 stored as a.y; 3 * 2 + 1 is 7, and a true comparison yields 1.
    ASSERT_TRUE(s.EvaluateExpression("a.g * 2 + 1 > 6", &r, &offset));
    EXPECT_EQ(r, 1.0);
    r = -1;
    // An expression that calls a registered function is accepted but not run: the call returns
    // true, r keeps its -1 and probe is not entered. A true return alone therefore does not mean
    // that r was written.
    EXPECT_TRUE(s.EvaluateExpression("probe(a.y) + 1", &r, &offset));
    EXPECT_EQ(r, -1.0);
    EXPECT_EQ(s_calls, 0);
    EXPECT_FALSE(s.EvaluateExpression("act()", &r, &offset));
    EXPECT_EQ(offset, 0u);
    EXPECT_FALSE(s.EvaluateExpression("1 / 0", &r, &offset));
    EXPECT_FALSE(s.EvaluateExpression("", &r, &offset));
    EXPECT_FALSE(s.EvaluateExpression("2 +", &r, &offset));
    // The offset points to where the missing operand was expected, here the end of the
    // three-character text.
    EXPECT_EQ(offset, 3u);
    EXPECT_FALSE(s.EvaluateExpression("x = 1", &r, &offset));
    // None of the failed calls above wrote to the result.
    EXPECT_EQ(r, -1.0);
}

// Operand reads and operator sequences the evaluator runs as one step give
// exactly the sequential result (the build contracts nothing into FMA).
TEST(ScriptParser, FusedStepsGiveTheSequentialResult) {
    // 0.1, 3.7e-5 and 1/3 have no exact binary form, so a changed grouping or a contracted
    // multiply-add can show in the last bits, which EXPECT_EQ compares.
    const f64 a = 0.1, b = 3.7e-5, c = -2.25, d = 1.0 / 3.0;
    struct SCase {
        const char* script;
        f64 want;
    };
    // The wanted values are computed here with the same f64 operations. In the last row they
    // follow the script's own grouping, not that of C++: 2 * (pi * a), and the final c multiplies
    // the whole sum.
    const SCase cases[] = {
        {"r = a + b;", a + b},
        {"r = a - b;", a - b},
        {"r = a * b;", a * b},
        {"r = a / b;", a / b},
        {"r = pow(a, d);", std::pow(a, d)},
        {"r = max(a, c);", a},
        {"r = min(a, c);", c},
        {"r = 2 / d;", 2 / d},
        {"r = pi * a;", 3.141592653589793 * a},
        {"r = c - 0.3;", c - 0.3},
        {"r = c + (a + d) * (b + d);", c + (a + d) * (b + d)},
        {"r = c - (a + d) * (b - d);", c - (a + d) * (b - d)},
        {"r = (a + d) * (b + d) - c;", (a + d) * (b + d) - c},
        {"r = pow(max(a*d + b*(1-a), 0), 1/d) + 0.1*sin(2*pi*a)*c;",
         (std::pow(std::max(a * d + b * (1 - a), 0.0), 1 / d) + 0.1 * std::sin(2 * (3.141592653589793 * a))) * c},
    };
    for (const SCase& k : cases) {
        CVxScriptParser s;
        char e[256];
        // Declaring the names before Compile makes them host variables, so the values set next
        // survive the start of a run.
        for (const char* n : {"a", "b", "c", "d", "r", "z"}) s.SetVariable(n, e, 0.0);
        s.SetVariableValue("a", a);
        s.SetVariableValue("b", b);
        s.SetVariableValue("c", c);
        s.SetVariableValue("d", d);
        ASSERT_TRUE(s.Compile(k.script, nullptr, e)) << k.script << ": " << e;
        ASSERT_TRUE(s.Execute(e)) << k.script << ": " << e;
        EXPECT_EQ(s.GetVariableValue("r", 0), k.want) << k.script;
        // A copy reads its own variables.
        CVxScriptParser copy(s);
        // Changed after the copy was made: a fused operand still pointing at the original's
        // variables would read 7 here.
        s.SetVariableValue("a", 7.0);
        s.SetVariableValue("c", 7.0);
        ASSERT_TRUE(copy.Execute(e)) << k.script << ": " << e;
        EXPECT_EQ(copy.GetVariableValue("r", 0), k.want) << k.script;
    }
    // A fused division still checks its divisor.
    CVxScriptParser s;
    char e[256];
    for (const char* n : {"a", "z", "r"}) s.SetVariable(n, e, 0.0);
    ASSERT_TRUE(s.Compile("r = a / z;", nullptr, e)) << e;
    // The zero in z is known only at run time, so the script compiles and the run reports the
    // error.
    EXPECT_FALSE(s.Execute(e));
    EXPECT_STREQ(e, "An error occured while executing script: Division by zero.");
}

TEST(ScriptParser, RepeatedRunsAllocateNothing) {
    CVxScriptParser s;
    char e[256];
    ASSERT_TRUE(s.SetVariable("in", e, 0));
    ASSERT_TRUE(s.SetVariable("out", e, 0));
    ASSERT_TRUE(s.Compile("i = 0; out = 0; while (i < 4) { out = out + pow(max(in, 0), 1 / 2.2) * sin(i); i = i + 1; }", nullptr, e)) << e;
    // One run before counting starts, so that storage set up on first use is not counted.
    ASSERT_TRUE(s.Execute(e));
    const long before = g_allocations.load();
    f64 sum = 0;
    for (int k = 0; k < 100; ++k) {
        // Setting and reading values by name lie inside the measured stretch, so they must not
        // allocate either.
        s.SetVariableValue("in", k / 100.0);
        ASSERT_TRUE(s.Execute(e));
        sum += s.GetVariableValue("out", 0);
    }
    EXPECT_EQ(g_allocations.load() - before, 0);
    // Shows that the runs did compute something: sin(0) to sin(3) add up to about 1.89, so each
    // positive input adds a positive amount.
    EXPECT_GT(sum, 0);
}

TEST(ScriptParser, StepBoundComesFromTheCaller) {
    CVxScriptParser s;
    EXPECT_EQ(s.GetStepLimit(), CVxScriptParser::kDefaultStepLimit);
    s.SetStepLimit(14);
    char e[256];
    ASSERT_TRUE(s.SetVariable("i", e, 0));
    // 1 + 3 * 4 + 1 = 14 statements run: allowed; one iteration more is not.
    ASSERT_TRUE(s.Compile("i = 0; while (i < 4) i = i + 1;", nullptr, e)) << e;
    EXPECT_TRUE(s.Execute(e)) << e;
    ASSERT_TRUE(s.Compile("i = 0; while (i < 5) i = i + 1;", nullptr, e)) << e;
    // This loop needs 1 + 3 * 5 + 1 = 17 steps. Thirteen of them bring i to 4, and the limit of 14
    // is used up before i can become 5.
    EXPECT_FALSE(s.Execute(e));
    EXPECT_STREQ(e, "An error occured while executing script: Script step limit exceeded.");
    EXPECT_EQ(s.GetVariableValue("i", -1), 4.0);  // values stay where the run stopped
    // The bound survives a reset and goes with a copy.
    s.Reset();
    ASSERT_TRUE(s.Compile("i = 0; while (i < 5) i = i + 1;", nullptr, e)) << e;
    CVxScriptParser copy(s);
    EXPECT_EQ(copy.GetStepLimit(), 14u);
    // The copy took over the limit of 14, so the 17-step script stops here as it did in the
    // original.
    EXPECT_FALSE(copy.Execute(e));
    copy.SetStepLimit(17);  // 1 + 3 * 5 + 1
    EXPECT_TRUE(copy.Execute(e)) << e;
}

}  // namespace

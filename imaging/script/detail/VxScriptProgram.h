#pragma once
// The interpreter's compiled program: one record per instruction and per
// statement, and the operators waiting while an expression is read. Only
// the script library and its tests see them.
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/script/VxScriptParser.h"

VX_NAMESPACE_BEGIN

struct CVxScriptParser::SInstruction {
    f64 value = 0.0;                 // push: the constant
    FnCallback pCallback = nullptr;  // call: the function
    CVariable* pVariable = nullptr;  // push: the variable read, or null
    u32 uArgCount = 0;
    u8 bHasResult = 0;
    i32 iComponent = -1;           // 0..3 for a variable read, -1 for a constant
    u8 uKind = 0;                  // 0 push, 1 call
    u8 uOpcode = 0;                // set when the code is final: how the evaluator runs it
    const f64* pSource = nullptr;  // push: the variable component, or value
    // Kind 3, a push of (a op b): a is read through these, b as above.
    f64 valueA = 0.0;
    CVariable* pVariableA = nullptr;
    i32 iComponentA = -1;
    const f64* pSourceA = nullptr;
};

struct CVxScriptParser::SStatement {
    std::vector<SInstruction> code;  // empty for a pure jump
    CVariable* pTarget = nullptr;
    // With a target: the component. Without: the statement to go to
    // (always for a jump, when the code yields false otherwise; -1 never).
    i32 iIndex = -1;
    u32 uMaxDepth = 0;  // value-stack slots the code needs
};

struct CVxScriptParser::SPendingOperator {
    FnCallback pCallback = nullptr;
    u32 uLevel = 0;
    u32 uArgCount = 0;
    u8 bHasResult = 0;
    u32 uPriority = 0;
    u8 uOpcode = 0;
    u8 bPure = 0;  // built in: constant arguments fold at compile time
};

VX_NAMESPACE_END

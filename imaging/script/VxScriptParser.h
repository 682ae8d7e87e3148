#pragma once
// CVxScriptParser: the interpreter of the library's numeric script language
// and the variable store through which host code and scripts exchange
// numbers.
//
// The language in short:
// - Variables have four f64 components x y z w (also r g b a, any case);
//   a.x reads one component, a alone is a.x. All arithmetic is scalar.
//   Names are case-insensitive.
// - Statements: "a = expr;", "a;" (declaration), "f(args);" (call of a
//   function), "if (c) stmt [else stmt]", "while (c) stmt", "break;",
//   "continue;", "{ ... }". Comments: // to the end of the line, /* */.
// - Numbers: decimal with an optional exponent written "e" or "d"
//   (lower case; 1E5 is 1 followed by the name E5), or "0x" with up to 8
//   lower-case hexadecimal digits. Always read in the "C" locale.
// - Operators, loosest first: || && | ^ & != == >= > <= < >> << - + % / *
//   then the prefix operators - ~ ! and function calls. Every operator has
//   a priority of its own, and an operator only closes the operators before
//   it when its priority is lower. So a run of operators whose priorities do
//   not fall groups from the RIGHT: a - b + c is a - (b + c), 8 / 4 / 2 is 4,
//   a / b * c is a / (b * c). Stored templates and LUT scripts rely on this:
//   do not "fix" it. Prefix operators apply to the operand that follows
//   (!-1 is !(-1)).
// - Truth: a condition, "!" and bool() treat |v| <= 1e-12 as false; "&&",
//   "||" and the bit operators work on v truncated to a 32-bit integer
//   (0.5 && 1 is 0). Comparisons and logic give exactly 1 or 0; "==" and
//   "!=" compare within 1e-12.
// - Hostile text cannot hang or crash the process: nesting is bounded at
//   compile time and Execute counts statements against the step bound the
//   caller sets (default 10^8 per run). Callers above the settings store
//   read it from "System.Script.StepLimit".
//
// One object serves one thread at a time; copy a compiled interpreter for
// independent use. Messages go to caller buffers of 256 bytes (may be null).
#include <string>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxIndex.h"

VX_NAMESPACE_BEGIN

/// The numeric script interpreter and its variable store. One thread at a
/// time per object; copy a compiled one for another thread. Compile and
/// EvaluateExpression are false on refusal, with the message, line and
/// column in CVxError::GetLastReadError(); Execute is false when a run
/// fails or exceeds the caller's step bound (SetStepLimit). Returned
/// variable and statement records belong to the object and die with its
/// next Compile or Reset.
class VX_API CVxScriptParser {
public:
    // Receives the address of its first argument (further arguments follow
    // as consecutive doubles) and a 256-byte error buffer that may be null;
    // writes its result over the first argument; false after writing a
    // message signals an error.
    typedef bool (*FnCallback)(f64* args, char* error);

    static constexpr u32 kErrorSize = 256;
    // Passing this value to SetVariable declares without setting a value.
    static constexpr f64 kDeclareOnly = 1.7976931348623157e308;
    static constexpr u32 kMaxNesting = 256;
    static constexpr u64 kDefaultStepLimit = 100000000ull;
    // The settings key callers read the bound from; this library reads no settings.
    static constexpr const char* kStepLimitSetting = "System.Script.StepLimit";

    class CVariable {
    public:
        f64 m_Initial[4] = {};
        u8 m_bSet[4] = {};
        f64 m_Current[4] = {};
        u8 m_bExternal = 0;
        u8 m_bConstant = 0;
        u8 m_bReferenced = 0;
        u8 m_bReferencedNow = 0;
    };

    // One variable scope; names found here, then in the parent.
    class CVariableIndex {
    public:
        explicit CVariableIndex(CVariableIndex* parent = nullptr) : m_pParent(parent) {}
        CVariable* Find(const CVxString& name) const;
        u32 GetCount() const;
        CVariable* GetAt(u32 index) const;

        CVxIndex<CVariable> m_Index;
        CVariableIndex* m_pParent;
    };

    struct SFunction {
        FnCallback pCallback = nullptr;
        u32 uArgCount = 0;
        u8 bHasResult = 0;
    };

    // The compiled program's records (imaging/script/detail/VxScriptProgram.h).
    struct SInstruction;
    struct SStatement;
    struct SPendingOperator;

    CVxScriptParser();
    CVxScriptParser(const CVxScriptParser& other);
    CVxScriptParser& operator=(const CVxScriptParser&) = delete;
    virtual ~CVxScriptParser();

    // Declares or sets a host variable (name, or name.component); value
    // kDeclareOnly only declares.
    bool SetVariable(const char* name, char* error, f64 value);
    // Silent: malformed or unknown names change nothing.
    void SetVariableValue(const char* name, f64 value);
    // Unknown variable: def; malformed name: 0.
    f64 GetVariableValue(const char* name, f64 def) const;
    bool RegisterFunction(const char* name, FnCallback callback, u32 argCount, u8 hasResult, char* error);
    bool IsFunctionName(const char* name) const;
    bool IsVariableReferenced(const char* name) const;

    bool Compile(const char* text, u32* errorOffset, char* error);
    bool Execute(char* error);
    // One expression against the outermost scope, no message. An expression
    // that calls a registered function is not run: true, result unchanged.
    bool EvaluateExpression(const char* text, f64* result, u32* errorOffset);
    // Drops the compiled script and its variables; host variables and
    // registered functions stay.
    void Reset();
    // Host variables back to their first values.
    void RestoreExternalVariables();

    // Statements one Execute may run before it fails with "Script step
    // limit exceeded."; kept across Compile and Reset, copied with the object.
    void SetStepLimit(u64 limit) { m_uStepLimit = limit; }
    u64 GetStepLimit() const { return m_uStepLimit; }

    bool IsCompiled() const { return m_bCompiled != 0; }
    u32 GetStatementCount() const;
    // The record of a compiled statement (for tests; null past the end).
    const SStatement* GetStatement(u32 index) const;
    // The variable record of a base name in the outermost scope, or null.
    const CVariable* FindVariable(const char* baseName) const;

    // Test hook: while set, GetVariableValue and FindVariable append each
    // name they are asked for, as given. Not copied with the object; null
    // (the default) turns it off.
    void SetReadLog(std::vector<std::string>* log) { m_pReadLog = log; }

    // Splits "base[.c]": false with the message of a malformed name.
    static bool ParseVariableName(const char* name, CVxString& base, i32& component, const char*& message);

private:
    struct SCompile;

    bool ParseStatement(SCompile& c, const char*& p, i32 continueTarget, CVariableIndex& scope, std::vector<u32>* breaks);
    bool ParseExpression(SCompile& c, const char*& p, const char* end, u32 level, u32 expected, CVariableIndex& scope);
    bool CompileExpression(SCompile& c, const char* begin, const char* end, CVariableIndex& scope, bool callStatement, u32& maxDepth);
    void EmitLevel(SCompile& c, u32 level);
    bool RunCode(const SInstruction* code, u32 count, u32 maxDepth, bool resultRequired, f64& result, char* error);
    bool Run(char* error);
    const SFunction* FindFunction(const CVxString& name, bool& registered) const;
    CVariable* CreateVariable(CVariableIndex& scope, const CVxString& name, bool external);
    void FreeVariables();
    static void Finalize(std::vector<SInstruction>& code);

    CVariableIndex m_Variables;
    std::vector<CVariable*> m_NestedVariables;
    CVxIndex<SFunction> m_Functions;
    std::vector<SStatement> m_Statements;
    u8 m_bCompiled = 0;
    std::vector<SInstruction> m_Code;
    std::vector<f64> m_Stack;
    std::vector<SPendingOperator> m_Operators;
    std::vector<CVariable*> m_Referenced;
    std::vector<CVariable*> m_Restart;  // the script's variables, restarted by every Execute
    u8 m_bConstant = 0;
    u8 m_bCallsRegistered = 0;
    u8 m_bResultRequired = 0;
    u32 m_uStackNeed = 0;
    u64 m_uStepLimit = kDefaultStepLimit;

    // Host setters and getters run per sample: recent names map straight
    // to their variable. Cleared whenever variables go away.
    struct SNameSlot {
        char name[32];
        CVariable* pVariable;
        i32 iComponent;
    };
    CVariable* LookUp(const char* name, i32& component, bool& malformed) const;
    mutable SNameSlot m_NameCache[8] = {};
    std::vector<std::string>* m_pReadLog = nullptr;
};

VX_NAMESPACE_END

// The script interpreter: the object's life cycle, host variables and
// functions, and the evaluator that runs compiled statements.
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/script/detail/VxScriptDetail.h"

VX_NAMESPACE_BEGIN

namespace {

// Maps an inline binary operator to the form that reads its right operand through pSource. kOpCall
// doubles as the answer "not fusible", which Finalize tests for before it joins two instructions.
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

}  // namespace

// ---- scopes ----

CVxScriptParser::CVariable* CVxScriptParser::CVariableIndex::Find(const CVxString& name) const {
    // The walk starts at the innermost scope, so a variable found there hides one of the same name
    // further out.
    for (const CVariableIndex* s = this; s; s = s->m_pParent)
        if (CVariable* v = s->m_Index.Find(name)) return v;
    return nullptr;
}

u32 CVxScriptParser::CVariableIndex::GetCount() const { return m_Index.GetCount() + (m_pParent ? m_pParent->GetCount() : 0); }

CVxScriptParser::CVariable* CVxScriptParser::CVariableIndex::GetAt(u32 index) const {
    if (index < m_Index.GetCount()) return m_Index.GetValue(index);
    return m_pParent ? m_pParent->GetAt(index - m_Index.GetCount()) : nullptr;
}

// ---- life cycle ----

CVxScriptParser::CVxScriptParser() {}

// Makes a deep copy. The variables are cloned first and entered in an old-to-new map, because the
// statements copied later still point at the other object's variables. remap then leads each
// pointer to its clone, so the copy can run and change values without touching the source. The
// name cache is not taken over, since its slots point at the source's variables.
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
    // Null is not a key of the map, so the null variable that marks a constant push stays null.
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
        // pSource and pSourceA were copied as they stood and still aim at variables or literals of
        // the source. Finalize derives them again from pVariable, so it has to follow the
        // remapping.
        Finalize(s.code);
    }
}

CVxScriptParser::~CVxScriptParser() { FreeVariables(); }

u32 CVxScriptParser::GetStatementCount() const { return u32(m_Statements.size()); }

const CVxScriptParser::SStatement* CVxScriptParser::GetStatement(u32 index) const {
    return index < m_Statements.size() ? &m_Statements[index] : nullptr;
}

// Frees what the object owns: top-level variables through the index, variables of inner blocks
// through m_NestedVariables, and the registered functions. Unlike Reset it also deletes external
// variables, which is why it serves the destructor.
void CVxScriptParser::FreeVariables() {
    for (u32 i = 0; i < m_Variables.m_Index.GetCount(); ++i) delete m_Variables.m_Index.GetValue(i);
    m_Variables.m_Index.RemoveAll();
    for (CVariable* v : m_NestedVariables) delete v;
    m_NestedVariables.clear();
    for (u32 i = 0; i < m_Functions.GetCount(); ++i) delete m_Functions.GetValue(i);
    m_Functions.RemoveAll();
}

void CVxScriptParser::Reset() {
    // The cached slots hold raw pointers, possibly to script variables deleted below. Clearing
    // them keeps LookUp from handing out a freed variable.
    std::memset(m_NameCache, 0, sizeof m_NameCache);
    m_Statements.clear();
    // Going backwards means that a removal cannot shift an entry the loop has yet to visit.
    for (u32 i = m_Variables.m_Index.GetCount(); i-- > 0;) {
        CVariable* v = m_Variables.m_Index.GetValue(i);
        if (!v->m_bExternal) delete m_Variables.m_Index.RemoveAt(i);
    }
    for (CVariable* v : m_NestedVariables) delete v;
    m_NestedVariables.clear();
    // CompileExpression begins by clearing a flag through each of these pointers, so they must not
    // outlive the variables deleted above.
    m_Referenced.clear();
    m_Restart.clear();
    m_bCompiled = 0;
    m_uStackNeed = 0;
}

// Puts host variables back to the first value they were given. Components that never received one
// are left alone, and so are script variables, which Execute restores itself.
void CVxScriptParser::RestoreExternalVariables() {
    for (u32 i = 0; i < m_Variables.m_Index.GetCount(); ++i) {
        CVariable* v = m_Variables.m_Index.GetValue(i);
        if (!v->m_bExternal) continue;
        for (int c = 0; c < 4; ++c)
            if (v->m_bSet[c]) v->m_Current[c] = v->m_Initial[c];
    }
}

// ---- host variables and functions ----

const CVxScriptParser::CVariable* CVxScriptParser::FindVariable(const char* baseName) const {
    // Logged before the search, so a name that does not exist is recorded as well.
    if (m_pReadLog) m_pReadLog->emplace_back(baseName ? baseName : "");
    return m_Variables.m_Index.Find(baseName ? baseName : "");
}

// A registered function wins over a built-in of the same name. An entry with a null callback is
// passed over and the search falls back to the built-ins, though IsFunctionName still treats its
// name as taken.
const CVxScriptParser::SFunction* CVxScriptParser::FindFunction(const CVxString& name, bool& registered) const {
    registered = false;
    if (const SFunction* f = m_Functions.Find(name)) {
        if (f->pCallback) {
            registered = true;
            return f;
        }
    }
    return VxScriptFindBuiltin(name.GetText(), name.GetLength());
}

bool CVxScriptParser::IsFunctionName(const char* name) const {
    if (!name) return false;
    return VxScriptFindBuiltin(name, u32(std::strlen(name))) || m_Functions.Find(name);
}

namespace {
// The first value given to a component also becomes its initial value; later ones change just the
// current value. After 5 and then 7, m_Current is 7 and m_Initial is 5, and 5 is what
// RestoreExternalVariables brings back.
void ApplyValue(CVxScriptParser::CVariable& v, i32 c, f64 value) {
    v.m_Current[c] = value;
    if (!v.m_bSet[c]) {
        v.m_Initial[c] = value;
        v.m_bSet[c] = 1;
    }
}
}  // namespace

bool CVxScriptParser::SetVariable(const char* name, char* error, f64 value) {
    u32 len = 0;
    i32 comp = 0;
    const char* message = nullptr;
    if (!name) name = "";
    if (!VxScriptSplitName(name, len, comp, message)) return CopyMessage(error, message), false;
    const CBaseName base(name, len);
    CVariable* v = m_Variables.m_Index.Find(base.Get());
    if (!v) {
        // Expressions look for a variable before a function, so a variable with a function's name
        // would make that function uncallable.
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
    if (value != kDeclareOnly) ApplyValue(*v, comp, value);
    return true;
}

// Resolves a name such as "pos.y" to its variable and component, with a small cache in front of
// the split and the search. Misses are not cached, so a variable created later is still found.
// Being const does not make it read-only: it fills the cache, so threads sharing one object need a
// lock around it.
CVxScriptParser::CVariable* CVxScriptParser::LookUp(const char* name, i32& comp, bool& malformed) const {
    malformed = false;
    if (!name) return malformed = true, nullptr;
    const size_t len = strnlen(name, sizeof(SNameSlot::name));
    SNameSlot* slot = nullptr;
    if (len > 0 && len < sizeof(SNameSlot::name)) {
        // The slot comes from the length and the first and last characters. For "gain" that is 28
        // + 103 + 110 = 241, and 241 & 7 gives slot 1. Names that collide simply replace each
        // other.
        slot = &m_NameCache[(len * 7 + u8(name[0]) + u8(name[len - 1])) & 7];
        if (slot->pVariable && std::memcmp(slot->name, name, len + 1) == 0) {
            comp = slot->iComponent;
            return slot->pVariable;
        }
    }
    u32 baseLen = 0;
    const char* message = nullptr;
    if (!VxScriptSplitName(name, baseLen, comp, message)) return malformed = true, nullptr;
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
    if (m_pReadLog) m_pReadLog->emplace_back(name ? name : "");
    i32 comp = 0;
    bool malformed = false;
    const CVariable* v = LookUp(name, comp, malformed);
    // An unknown but well-formed name yields the caller's default, while a malformed or null one
    // yields 0.0.
    return v ? v->m_Current[comp] : malformed ? 0.0 : def;
}

bool CVxScriptParser::IsVariableReferenced(const char* name) const {
    u32 len = 0;
    i32 comp = 0;
    const char* message = nullptr;
    if (!name || !VxScriptSplitName(name, len, comp, message)) return false;
    const CBaseName base(name, len);
    const CVariable* v = m_Variables.m_Index.Find(base.Get());
    return v && v->m_bReferenced;
}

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
    if (VxScriptFindConstant(name, u32(std::strlen(name))))
        return CopyMessage(error, "Function name collides with an existing constant."), false;
    // Replaced in place. Compiled statements carry their own copy of the callback, so a script
    // already compiled keeps calling the former one until it is compiled again.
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
    v->m_bConstant = external ? 0 : 1;
    // Inner scopes are local objects of the parser and disappear when their block ends, yet
    // compiled instructions go on pointing at the variables. m_NestedVariables therefore owns
    // them, and it takes the variable before the insertion so that a failed insertion does not
    // lose it.
    if (&scope != &m_Variables) {
        m_NestedVariables.push_back(v);
        if (!scope.m_Index.Set(name, v)) throw std::bad_alloc();
    } else if (!scope.m_Index.Set(name, v)) {
        delete v;
        throw std::bad_alloc();
    }
    return v;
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
        // For "a * b", the pushes of a and b and the kOpMul become a push of a and a kOpMulV that
        // reads b.
        if (ins.uKind == 0 && i + 1 < code.size() && code[i + 1].uKind == 1 && FusedOpcode(code[i + 1].uOpcode) != kOpCall) {
            ins.uKind = 2;
            ins.uOpcode = FusedOpcode(code[i + 1].uOpcode);
            ++i;
        } else if (ins.uKind == 0) {
            ins.uOpcode = kOpPush;
        }
        out.push_back(ins);
    }
    code.clear();
    for (size_t i = 0; i < out.size(); ++i) {
        SInstruction ins = out[i];
        if (ins.uKind == 0 && i + 1 < out.size() && out[i + 1].uKind == 2) {
            const SInstruction& b = out[i + 1];
            SInstruction fused = b;
            fused.uKind = 3;
            // The V opcodes and the push opcodes are listed in the same order, so the distance
            // from kOpAddV carries over: kOpMulV is 2 past it and maps to kOpPushMul, 2 past
            // kOpPushAdd.
            fused.uOpcode = u8(b.uOpcode - kOpAddV + kOpPushAdd);
            fused.valueA = ins.value;
            fused.pVariableA = ins.pVariable;
            fused.iComponentA = ins.iComponent;
            code.push_back(fused);
            ++i;
        } else if (ins.uKind == 1 && ins.uOpcode == kOpMul && i + 1 < out.size() && out[i + 1].uKind == 1 &&
                   (out[i + 1].uOpcode == kOpAdd || out[i + 1].uOpcode == kOpSub)) {
            ins.uOpcode = out[i + 1].uOpcode == kOpAdd ? kOpMulAdd : kOpMulSub;
            ins.uArgCount = 3;
            code.push_back(ins);
            ++i;
        } else {
            code.push_back(ins);
        }
    }
    for (SInstruction& ins : code) {
        // Taken last, when code no longer grows: a literal's pSource points into the instruction
        // itself, so moving or copying the instructions afterwards leaves the pointer behind.
        if (ins.uKind != 1) ins.pSource = ins.pVariable ? &ins.pVariable->m_Current[ins.iComponent] : &ins.value;
        if (ins.uKind == 3) ins.pSourceA = ins.pVariableA ? &ins.pVariableA->m_Current[ins.iComponentA] : &ins.valueA;
    }
}

// Threaded dispatch: every operation jumps straight to the next one's code.
bool CVxScriptParser::RunCode(const SInstruction* code, u32 count, u32 maxDepth, bool resultRequired, f64& result, char* error) {
    if (count == 0) return CopyMessage(error, "No code."), false;
    // Rounded up to a multiple of 8, so a need of 9 gives 16 slots. It must happen before base is
    // taken, since resizing can move the storage.
    if (m_Stack.size() < maxDepth) m_Stack.resize(((maxDepth + 7) / 8) * 8);
    static const void* const kLabels[] = {
        &&call,    &&add,     &&sub,     &&mul,     &&div,     &&neg,     &&push,   &&pow,    &&max,  &&min,
        &&sin,     &&cos,     &&addV,    &&subV,    &&mulV,    &&divV,    &&powV,   &&maxV,   &&minV, &&pushAdd,
        &&pushSub, &&pushMul, &&pushDiv, &&pushPow, &&pushMax, &&pushMin, &&mulAdd, &&mulSub,
    };
    static_assert(sizeof kLabels / sizeof kLabels[0] == kOpCount, "one label per opcode");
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
    // A divisor closer to zero than kTiny is refused with the same test and text as in the
    // callback, so folding and running agree.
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
    // The arguments lie in order from args[0], and the callback overwrites args[0] with its
    // result. For three arguments sp drops by 3 and rises by 1; without a result it ends at args.
    // A failing callback ends the run with whatever message it left in error.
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

// Statement kinds are told apart by their fields. Empty code is a jump to iIndex, or to the end
// when that is negative. With a target, the value is stored and iIndex is the component. With no
// target but an iIndex from 0 up, it is a condition that jumps there when the value is within
// kTiny of zero. What remains is a plain call.
bool CVxScriptParser::Run(char* error) {
    const u32 n = u32(m_Statements.size());
    u64 steps = 0;
    u32 pc = 0;
    while (pc < n) {
        if (++steps > m_uStepLimit) return CopyMessage(error, "Script step limit exceeded."), false;
        const SStatement& s = m_Statements[pc];
        if (s.code.empty()) {
            pc = s.iIndex < 0 ? n : u32(s.iIndex);
            continue;
        }
        f64 value = 0.0;
        if (!RunCode(s.code.data(), u32(s.code.size()), s.uMaxDepth, s.pTarget != nullptr || s.iIndex >= 0, value, error)) return false;
        if (s.pTarget) {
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

// Starts from the script variables' initial values, while host variables keep their current ones,
// so results can be carried from run to run through them. Assignments made before a failure are
// not undone.
bool CVxScriptParser::Execute(char* error) {
    if (!m_bCompiled) return CopyMessage(error, "No script loaded."), false;
    auto restart = [](CVariable* v) {
        for (int c = 0; c < 4; ++c)
            if (v->m_bSet[c]) v->m_Current[c] = v->m_Initial[c];
    };
    for (CVariable* v : m_Restart) restart(v);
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

bool CVxScriptParser::EvaluateExpression(const char* text, f64* result, u32* errorOffset) {
    CVxError::ClearLastReadError();
    if (!text) text = "";
    try {
        const std::string copy(text);
        char message[kErrorSize] = "";
        SCompile c;
        c.begin = copy.c_str();
        c.end = c.begin + copy.size();
        c.error = message;
        u32 need = 0;
        if (!CompileExpression(c, c.begin, c.end, m_Variables, false, need)) {
            const u32 offset = u32((c.errPos ? c.errPos : c.end) - c.begin);
            if (errorOffset) *errorOffset = offset;
            // The text passed on is the local copy, so the error is recorded here, while that copy
            // still exists.
            VxScriptSetReadError(message, c.begin, offset);
            return false;
        }
        if (errorOffset) *errorOffset = u32(copy.size());
        // An expression that calls a registered function is checked but not run: the return is
        // true and *result is left untouched.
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

VX_NAMESPACE_END

/*
 * Fills rows of four-channel float entries from a list of functions and samples them with linear
 * interpolation. AddFunction parses where a function's outputs go and thereby sets the number of
 * rows; Update reads the variables, grows the storage, lets each function build its rows and
 * derives two keys from the hash they share. SampleRow reads what the last Update built, so that
 * order of calls has to be kept.
 */
#include "imaging/markup/VxShaderLookupTable.h"

#include <cmath>
#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/detail/VxLookupFunctions.h"
#include "imaging/script/VxScriptParser.h"

VX_NAMESPACE_BEGIN

using namespace VxLookup;

// ---- functions ----

CVxShaderLookupTable::CFunction::CFunction(const CVxString& variables) {
    // Tokens at commas, blanks kept; empty tokens are skipped.
    CVxString rest(variables), token;
    while (rest.TakeToken(",", token)) {
        SVariable* v = new SVariable;
        v->name = token;
        // A variable that the list did not accept still belongs to this code and is deleted here.
        if (m_Variables.Add(v) < 0) delete v;
    }
}

CVxShaderLookupTable::CFunction::CFunction(const CFunction& other) : m_uLargestRow(other.m_uLargestRow) {
    for (u32 i = 0; i < other.m_Variables.GetCount(); ++i) {
        const SVariable* src = other.m_Variables.GetAt(i);
        SVariable* v = new SVariable;
        v->name = src->name;
        std::memcpy(v->value, src->value, sizeof v->value);
        // The text is not copied, so the copy takes it from the layer at its next ReadVariables.
        v->text.Clear();
        if (m_Variables.Add(v) < 0) delete v;
    }
    std::memcpy(m_Channels, other.m_Channels, sizeof m_Channels);
}

CVxShaderLookupTable::CFunction::~CFunction() {}

void CVxShaderLookupTable::CFunction::PublishResults(const float*, CVxScriptParser*) {}

void CVxShaderLookupTable::CFunction::ReadVariables(Tintora::CVxMetaDataStorage* layer, CVxScriptParser* interpreter) {
    for (u32 n = 0; n < m_Variables.GetCount(); ++n) {
        SVariable& var = *m_Variables.GetAt(n);
        if (interpreter) {
            // The record read once gives what name.x ... name.w would: names
            // that are unknown or malformed (no variable has one) read 0.
            const CVxScriptParser::CVariable* record = interpreter->FindVariable(var.name.GetText());
            for (u32 k = 0; k < 4; ++k) {
                const f64 v = record ? record->m_Current[k] : 0.0;
                // Differences up to 1e-9 keep the old value, so tiny numeric noise does not change
                // the hash and with it the table's key.
                if (std::fabs(var.value[k] - v) > 1e-9) var.value[k] = v;
            }
        }
        if (layer) {
            const CVxValue* p = layer->FindValue(var.name);
            // When the layer lacks the value, the text from an earlier read stays.
            if (p && p->GetString().Compare(var.text, 1) != 0) var.text = p->GetString();
        }
    }
}

// Without converter parameters linearisation falls back to a plain 2.4 gamma; GridL makes the same
// choice for a grid point.
f64 CVxShaderLookupTable::CFunction::L(f64 v) const { return m_pParams ? SignalToLinear(*m_pParams, v) : Gamma24ToLinear(v); }
f64 CVxShaderLookupTable::CFunction::GridL(u32 i) const {
    return m_pParams ? SignalToLinear(*m_pParams, i * kGridStep) : GridGamma24ToLinear(i);
}

CVxShaderLookupTable::CFunction* CVxShaderLookupTable::CreateFunction(u32 kind, const CVxString& variables) {
    switch (kind) {
        case kHLSRange:
            return new CHLSRangeFunction(variables);
        case kLowMidHigh:
            return new CLowMidHighFunction(variables);
        case kColorCurves1:
            return new CColorCurves1Function(variables);
        case kColorCurves2:
            return new CColorCurves2Function(variables);
        case kPrimaryRGBCurves:
            return new CPrimaryRGBCurvesFunction(variables);
        case kToneCurves:
            return new CToneCurvesFunction(variables);
        case kWheels:
            return new CWheelsFunction(variables);
        case kExposure:
            return new CExposureFunction(variables);
        case kExposure2:
            return new CExposure2Function(variables);
        case kExposure3:
            return new CExposure3Function(variables);
        case kSplitToning:
            return new CSplitToningFunction(variables);
        case kFade:
            return new CFadeFunction(variables);
        case kContrast:
            return new CContrastFunction(variables);
        case kSoftKnee:
            return new CSoftKneeFunction(variables);
        default:
            return nullptr;
    }
}

// ---- table ----

CVxShaderLookupTable::CVxShaderLookupTable(u32 unit) : m_uUnit(unit) {}

// The functions are cloned, but the built rows are not copied, so the copy needs its own Update
// before it can be sampled.
CVxShaderLookupTable::CVxShaderLookupTable(const CVxShaderLookupTable& other) : m_uRowCount(other.m_uRowCount), m_uUnit(other.m_uUnit) {
    for (u32 i = 0; i < other.m_Functions.GetCount(); ++i) {
        CFunction* f = other.m_Functions.GetAt(i)->Clone();
        if (m_Functions.Add(f) < 0) delete f;
    }
}

CVxShaderLookupTable::~CVxShaderLookupTable() {
    m_Functions.RemoveAll();
    // m_pRows points into this block, so there is nothing else to free for the rows.
    delete[] m_pStorage;
}

// Turns tokens such as "2g" into float offsets: channel 1 plus two rows of kFloatsPerRow. Missing
// tokens give offset 0, and a token without a number means row 0. It fails only on a row number
// that is too long or beyond kMaxRow.
bool CVxShaderLookupTable::ParseSwizzle(const CVxString& swizzle, u32 count, u32* entries, u32& largestRow) {
    largestRow = 0;
    CVxString rest(swizzle), token;
    bool more = true;
    for (u32 n = 0; n < count; ++n) {
        entries[n] = 0;
        if (!more || !rest.TakeToken(",", token)) {
            more = false;
            continue;
        }
        token.Trim("\n\t \r");
        u32 channel = 0;
        bool letter = true;
        // The last character chooses the channel. If it is no channel letter it stays part of the
        // token, so "3" means row 3, channel 0.
        switch (token.GetAt(token.GetLength() - 1)) {
            case 'A':
            case 'W':
            case 'a':
            case 'w':
                channel = 3;
                break;
            case 'B':
            case 'Z':
            case 'b':
            case 'z':
                channel = 2;
                break;
            case 'G':
            case 'Y':
            case 'g':
            case 'y':
                channel = 1;
                break;
            case 'R':
            case 'X':
            case 'r':
            case 'x':
                channel = 0;
                break;
            default:
                letter = false;
                break;
        }
        if (letter) token.DeleteRight(1);
        token.Trim("\n\t \r");
        entries[n] = channel;
        u32 row = 0;
        if (!token.IsEmpty() && token.ConsistsOf("0123456789")) {
            if (token.GetLength() > 9 || !token.ToNumber(row, 0u, kMaxRow)) return false;
            if (row > largestRow) largestRow = row;
            entries[n] += row * kFloatsPerRow;
        }
    }
    return true;
}

bool CVxShaderLookupTable::AddFunction(u32 kind, const CVxString& swizzle, const CVxString& variables) {
    CFunction* f = CreateFunction(kind, variables);
    if (!f) return false;
    // Until Add succeeds the function belongs to this method, so a bad swizzle and a full list
    // both end in the same delete.
    if (!ParseSwizzle(swizzle, f->GetChannelCount(), f->m_Channels, f->m_uLargestRow) || m_Functions.Add(f) < 0) {
        delete f;
        return false;
    }
    // Rows are counted up to the highest one named: "0r,2g" needs three, even though row 1 is not
    // mentioned.
    if (f->m_uLargestRow + 1 > m_uRowCount) m_uRowCount = f->m_uLargestRow + 1;
    return true;
}

void CVxShaderLookupTable::Update(CVxScriptParser* interpreter, Tintora::CVxMetaDataStorage* layer, CVxString tableName,
                                  const std::shared_ptr<KG::ColorConvertParams>& params) {
    // All functions read their variables before the first one builds, so a value that
    // PublishResults writes to the interpreter below is seen by them only at the next Update.
    for (u32 i = 0; i < m_Functions.GetCount(); ++i) m_Functions.GetAt(i)->ReadVariables(layer, interpreter);
    if (m_uRowCount > m_uRowCapacity) {
        // Capacity doubles from its present size, so three rows on an empty table give 1, 2, then
        // 4. The old rows are not carried over, because the functions build them anew below.
        u32 capacity = m_uRowCapacity ? m_uRowCapacity : 1;
        while (capacity < m_uRowCount) capacity *= 2;
        u8* storage = new (std::nothrow) u8[u64(capacity) * kBytesPerRow + 16];
        if (!storage) return;  // the old rows stay; nothing is built
        std::memset(storage, 0, u64(capacity) * kBytesPerRow + 16);
        delete[] m_pStorage;
        m_pStorage = storage;
        // Rounds up to a multiple of 16, for which the 16 extra bytes make room: 0x1008 becomes
        // 0x1010. The original pointer is kept in m_pStorage because delete needs it.
        m_pRows = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(storage) + 15) & ~uintptr_t(15));
        m_uRowCapacity = capacity;
    }
    moxcore::utility::HashValueMixerState hash;
    moxcore::utility::UpdateHashState(hash, "TintoraShaderLookupTable", 24);
    // The same curves under another colour conversion give other rows, so the parameters' key word
    // is part of the key.
    if (params) moxcore::utility::UpdateHashState(hash, &params->keyWord, 4);
    for (u32 i = 0; i < m_Functions.GetCount(); ++i) {
        CFunction* f = m_Functions.GetAt(i);
        f->m_pParams = params;
        // Functions run in the order they were added and share the rows, so a later one overwrites
        // an earlier one where their offsets coincide.
        f->BuildRows(m_pRows, layer, tableName, &hash);
        f->PublishResults(m_pRows, interpreter);
    }
    m_ContentKey = moxcore::utility::GetHashResult(hash);
    // The second key goes on from the same hash state, so it changes with the content yet is
    // derived separately from the content key.
    moxcore::utility::UpdateHashState(hash, "BoundTexture", 13);
    m_BoundTextureKey = moxcore::utility::GetHashResult(hash);
}

void CVxShaderLookupTable::SampleRow(u32 row, float x, float out[4]) const {
    // For a row outside the storage, or before the first build, out is left as it was. Rows
    // between the row count and the capacity hold zeros unless a build wrote them.
    if (row >= m_uRowCapacity || !m_pRows) return;
    u32 i = 0;
    float f = 0.0f;
    // Zero, negative input and NaN fail this test and give the first entry.
    if (x > 0.0f) {
        const float s = std::fmin(x, 1.0f) * 1023.0f;
        i = u32(s);
        // The last step starts at 1022 so that e[c + 4] stays within the row. x = 1 gives i = 1022
        // and f = 1, which is exactly the last entry; x = 0.5 gives 511.5, halfway between entries
        // 511 and 512.
        if (i > 1022) i = 1022;
        f = s - float(i);
    }
    const float* e = m_pRows + u64(row) * kFloatsPerRow + 4u * i;
    for (u32 c = 0; c < 4; ++c) out[c] = e[c] + (e[c + 4] - e[c]) * f;
}

VX_NAMESPACE_END

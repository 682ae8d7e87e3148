/*
 * Implements the copy-on-write parameter stores and the layer built on them, along with the text
 * form of a layer's parameters. A store holds one share of a data object; copying a plain store or
 * taking an undo snapshot adds a share, and MakeUnique clones the data before a write when others
 * hold it too. Layer accessors bring the name to its canonical suffix and then use the base store.
 * Linked layers reach their mask through the head of their run, found by walking the owning list
 * backwards. Undo swaps the whole data object and tells the layer listeners.
 */
#include "imaging/grading/model/VxMetaDataStorage.h"

#include <cfloat>
#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxShadingMaskInterface.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

constexpr u32 kValueGrowth = 128;

// A default text that reads whole as a finite number gives the default double.
void SetDefault(CVxValue& value, const CVxString& defaultText) {
    value.SetDefaultText(defaultText);
    double d = 0.0;
    const bool isDouble = defaultText.ToNumber(d, -DBL_MAX, DBL_MAX) && std::isfinite(d);
    // The flag, not the number, says whether a numeric default exists: "0.5" gives 0.5 and true,
    // while a text that is no number gives 0.0 and false.
    value.SetDefaultDouble(isDouble ? d : 0.0, isDouble);
}

}  // namespace

// ---- CData ----

CVxMetaDataStorage::CData::CData() : CVxIndex<CVxValue>(kValueGrowth) { AppendClassId(GetClassTypeId()); }

// CVxUndoData is default-constructed on purpose: the copy starts with its own share count instead
// of inheriting the source's.
CVxMetaDataStorage::CData::CData(const CData& other) : CVxIndex<CVxValue>(kValueGrowth), CVxUndoData() {
    AppendClassId(GetClassTypeId());
    for (u32 i = 0; i < other.GetCount(); ++i) {
        CVxValue* copy = new CVxValue(*other.GetValue(i));
        // When Set refuses the value, ownership stays here, so the copy must be deleted.
        if (!Set(other.GetKey(i), copy)) delete copy;
    }
}

// The values must go here, while DisposeValue still resolves to this class. In the base destructor
// the override would no longer be reached.
CVxMetaDataStorage::CData::~CData() { RemoveAll(); }

CVxMetaDataStorage::CData* CVxMetaDataStorage::CData::Clone() const { return new CData(*this); }

u64 CVxMetaDataStorage::CData::GetMemorySize() const {
    u64 bytes = 0;
    for (u32 i = 0; i < GetCount(); ++i) {
        const CVxValue* v = GetValue(i);
        bytes += sizeof(CVxValue) + v->GetName().GetCapacity() + v->GetStoredText().GetCapacity();
    }
    const u32 shares = GetShareCount();
    // Each sharer reports its part, rounded down: 1000 bytes held by 3 sharers count as 333 each.
    // The test keeps a count of zero from dividing.
    return shares ? bytes / shares : bytes;
}

// ---- CVxMetaDataStorage ----

CVxMetaDataStorage::CVxMetaDataStorage() : m_pData(new CData) {}

// Null is replaced by fresh data, because the other methods use m_pData without checking it.
CVxMetaDataStorage::CVxMetaDataStorage(CData* data) : m_pData(data ? data : new CData) {}

CVxMetaDataStorage::CVxMetaDataStorage(const CVxMetaDataStorage& other)
    : CVxUniqueObject(other), CVxUndoableObject(other), CVxRunTimeTypeInfo(other), m_pData(other.m_pData) {
    // Both stores now point to the same values; the first write through either one splits them in
    // MakeUnique.
    m_pData->AddShare();
}

CVxMetaDataStorage::~CVxMetaDataStorage() { m_pData->Release(); }

// Must run before any write to stored values. With 2 shares the clone becomes this store's own and
// the other holder keeps the old object with 1. Clone is virtual, so a layer gets layer data back.
// Value pointers fetched earlier still refer to the old object, so fetch them again afterwards.
void CVxMetaDataStorage::MakeUnique() {
    if (m_pData->GetShareCount() <= 1) return;
    CData* copy = m_pData->Clone();
    m_pData->Release();
    m_pData = copy;
}

// Callers detach the data first, since this writes into whatever m_pData points to. Replacing a
// value deletes the old one, so pointers to it end here.
void CVxMetaDataStorage::StoreValue(CVxValue* value) {
    // Set replaces (and deletes) the old value of the name.
    if (!m_pData->Set(value->GetName(), value)) delete value;
}

void CVxMetaDataStorage::SetDouble(const CVxString& name, f64 value, const CVxString& defaultText) {
    MakeUnique();
    CVxValue* v = new CVxValue(name, double(value));
    SetDefault(*v, defaultText);
    StoreValue(v);
}

void CVxMetaDataStorage::SetString(const CVxString& name, const CVxString& text, const CVxString& defaultText) {
    MakeUnique();
    CVxValue* v = new CVxValue(name, text);
    SetDefault(*v, defaultText);
    StoreValue(v);
}

void CVxMetaDataStorage::RemoveValue(const char* pattern) {
    MakeUnique();
    // Runs from the back so that a removal does not shift entries still to be visited. RemoveAt
    // hands the value back, hence the delete. The pattern is matched against stored names: on a
    // layer, "Gain.X" matches but "Gain.r" does not.
    for (u32 i = m_pData->GetCount(); i-- > 0;)
        if (m_pData->GetKey(i).MatchesWildcards(pattern)) delete m_pData->RemoveAt(i);
}

const CVxValue* CVxMetaDataStorage::FindValue(const CVxString& name) const { return m_pData->Find(name); }

const CVxValue* CVxMetaDataStorage::GetValueAt(u32 index) const { return m_pData->GetValue(index); }

CVxValue* CVxMetaDataStorage::FindValueForWrite(const CVxString& name, const CVxMetaDataStorage* defaults) {
    // Detaches even when the result turns out null, because the caller may write through the
    // returned pointer and that must not reach a snapshot.
    MakeUnique();
    if (CVxValue* v = m_pData->Find(name)) return v;
    if (!defaults) return nullptr;
    const CVxValue* def = defaults->FindValue(name);
    if (!def) return nullptr;
    // The copy carries the number's text as well as the number; formatted
    // in a local copy, so the defaults store is only read.
    const CVxValue source(*def);
    CVxValue* copy = new CVxValue(name, source);
    SetDefault(*copy, def->GetDefaultText());
    StoreValue(copy);
    // Looked up again instead of returning copy, which StoreValue deletes when the insertion
    // fails; the result is then null.
    return m_pData->Find(name);
}

CVxValue* CVxMetaDataStorage::GetValueAtForWrite(u32 index) {
    MakeUnique();
    return m_pData->GetValue(index);
}

// If the value exists, the caller's variable is overwritten; if not, it is left alone and stored.
// A read can therefore detach shared data. The calls are virtual, so on a layer the name is made
// canonical on both paths.
void CVxMetaDataStorage::GetDouble(const CVxString& name, f64& value, const CVxString& defaultText) {
    if (const CVxValue* v = FindValue(name)) {
        value = v->GetDouble(0.0);
        return;
    }
    SetDouble(name, value, defaultText);
}

void CVxMetaDataStorage::GetString(const CVxString& name, CVxString& value, const CVxString& defaultText) {
    if (const CVxValue* v = FindValue(name)) {
        GetValueText(*v, value);
        return;
    }
    SetString(name, value, defaultText);
}

CVxMetaDataStorage::CData* CVxMetaDataStorage::CreateData() const { return new CData; }

// The extra share makes the next write clone the data, which leaves the snapshot with the values
// of this moment.
CVxUndoData* CVxMetaDataStorage::GetUndoData() {
    m_pData->AddShare();
    return m_pData;
}

bool CVxMetaDataStorage::AdoptUndoData(CVxUndoData* data) {
    if (!data || !data->IsKindOf(CData::GetClassTypeId())) return false;
    CData* adopted = static_cast<CData*>(data);
    // Restoring the data already in use leaves the share counts as they are but still counts as
    // success.
    if (adopted == m_pData) return true;
    // The store takes a share of its own, so the caller still has to release the one it holds.
    adopted->AddShare();
    m_pData->Release();
    m_pData = adopted;
    return true;
}

void CVxMetaDataStorage::RestoreUndoData(CVxUndoData* data) { AdoptUndoData(data); }

void CVxMetaDataStorage::GetValueText(const CVxValue& value, CVxString& out) {
    if (value.IsDouble())
        CVxValue::FormatDouble(out, value.GetStoredDouble());
    else
        out = value.GetStoredText();
}

// ---- CShaderData ----

CVxShaderParamStorage::CShaderData::CShaderData() { AppendClassId(GetClassTypeId()); }

CVxShaderParamStorage::CShaderData::CShaderData(const CShaderData& other)
    : CData(other),
      m_EffectName(other.m_EffectName),
      m_CustomName(other.m_CustomName),
      m_bVisible(other.m_bVisible),
      m_bLockedVisible(other.m_bLockedVisible),
      m_bEnabled(other.m_bEnabled),
      m_bMarked(other.m_bMarked),
      m_fOpacity(other.m_fOpacity),
      m_bMaskEnabled(other.m_bMaskEnabled),
      m_bLinked(other.m_bLinked),
      m_pMask(other.m_pMask ? other.m_pMask->poCopy() : nullptr),
      m_uMaskMode(other.m_uMaskMode),
      m_uVectorMaskMode(other.m_uVectorMaskMode) {
    AppendClassId(GetClassTypeId());
}

CVxShaderParamStorage::CShaderData::~CShaderData() {
    // Gives back the one reference this data object holds; a clone has its own mask and releases
    // that separately.
    if (m_pMask) m_pMask->Release();
}

CVxMetaDataStorage::CData* CVxShaderParamStorage::CShaderData::Clone() const { return new CShaderData(*this); }

u64 CVxShaderParamStorage::CShaderData::GetMemorySize() const {
    return CData::GetMemorySize() + m_EffectName.GetCapacity() + m_CustomName.GetCapacity();
}

bool CVxShaderParamStorage::CShaderData::IsSame(const CShaderData& other) const {
    if (m_EffectName.Compare(other.m_EffectName, 1) != 0 || GetCount() != other.GetCount()) return false;
    if (m_bVisible != other.m_bVisible || m_bLockedVisible != other.m_bLockedVisible || m_bEnabled != other.m_bEnabled) return false;
    // Written as a negated "<=" so that NaN counts as a difference. Opacities 0.5 and 0.5000005
    // are about 5e-7 apart and count as equal.
    if (!(std::fabs(double(m_fOpacity) - double(other.m_fOpacity)) <= 1e-6)) return false;
    if (m_uMaskMode != other.m_uMaskMode || m_uVectorMaskMode != other.m_uVectorMaskMode || m_bLinked != other.m_bLinked) return false;
    if (m_pMask != other.m_pMask) return false;
    CVxString a, b;
    for (u32 i = 0; i < GetCount(); ++i) {
        const CVxValue* va = GetValue(i);
        const CVxValue* vb = other.GetValue(i);
        if (va->IsDouble() && vb->IsDouble()) {
            if (!(std::fabs(va->GetStoredDouble() - vb->GetStoredDouble()) <= 1e-9)) return false;
            continue;
        }
        // Reached when at least one side is text. A number is formatted first and the comparison
        // is then exact, without a tolerance.
        GetValueText(*va, a);
        GetValueText(*vb, b);
        if (!(a == b)) return false;
    }
    return true;
}

// ---- CVxShaderParamStorage ----

CVxShaderParamStorage::CVxShaderParamStorage() : CVxMetaDataStorage(new CShaderData) { AppendClassId(GetClassTypeId()); }

// Unlike the base copy, this clones at once and adopts the clone's single share. The list pointer
// stays null, so even a linked copy heads its own run until it enters a list.
CVxShaderParamStorage::CVxShaderParamStorage(const CVxShaderParamStorage& other)
    : CVxMetaDataStorage(other.GetShaderData().Clone()), m_pOwner(other.m_pOwner) {
    AppendClassId(GetClassTypeId());
}

// The listeners are called while m_pData is still held; the base destructor releases it
// afterwards.
CVxShaderParamStorage::~CVxShaderParamStorage() { Notify(true); }

void CVxShaderParamStorage::Notify(bool deleted) {
    // The distributor takes its companion mutex and its read lock itself.
    CVxRunTimeTypeInfo* self = this;
    if (deleted)
        g_LayerNotifier.ObjectDeleted(self);
    else
        g_LayerNotifier.ObjectChanged(self);
}

// Looks only at a single character after a dot. "Gain.r", "Gain.H" and "Gain.x" all become
// "Gain.X", and "Gain.L" becomes "Gain.Y". Names under three characters, such as ".r", come back
// unchanged.
CVxString CVxShaderParamStorage::CanonicalParameterName(const CVxString& name) {
    const u32 n = name.GetLength();
    if (n < 3 || name[n - 2] != '.') return name;
    char to = 0;
    switch (name[n - 1]) {
        case 'A':
        case 'a':
        case 'w':
            to = 'W';
            break;
        case 'H':
        case 'R':
        case 'h':
        case 'r':
        case 'x':
            to = 'X';
            break;
        case 'G':
        case 'L':
        case 'g':
        case 'l':
        case 'y':
            to = 'Y';
            break;
        case 'B':
        case 'S':
        case 'b':
        case 's':
        case 'z':
            to = 'Z';
            break;
        default:
            // Suffixes already canonical end up here too, so converting a name twice does no harm.
            return name;
    }
    CVxString out(name);
    out.SetAt(n - 1, to);
    return out;
}

void CVxShaderParamStorage::SetDouble(const CVxString& name, f64 value, const CVxString& defaultText) {
    CVxMetaDataStorage::SetDouble(CanonicalParameterName(name), value, defaultText);
}

void CVxShaderParamStorage::SetString(const CVxString& name, const CVxString& text, const CVxString& defaultText) {
    CVxMetaDataStorage::SetString(CanonicalParameterName(name), text, defaultText);
}

const CVxValue* CVxShaderParamStorage::FindValue(const CVxString& name) const {
    return CVxMetaDataStorage::FindValue(CanonicalParameterName(name));
}

const CVxValue* CVxShaderParamStorage::GetValueAt(u32 index) const { return CVxMetaDataStorage::GetValueAt(index); }

CVxValue* CVxShaderParamStorage::FindValueForWrite(const CVxString& name, const CVxMetaDataStorage* defaults) {
    return CVxMetaDataStorage::FindValueForWrite(CanonicalParameterName(name), defaults);
}

CVxValue* CVxShaderParamStorage::GetValueAtForWrite(u32 index) { return CVxMetaDataStorage::GetValueAtForWrite(index); }

CVxMetaDataStorage::CData* CVxShaderParamStorage::CreateData() const { return new CShaderData; }

void CVxShaderParamStorage::RestoreUndoData(CVxUndoData* data) {
    // Plain store data is turned away here because Shader() and GetShaderData() cast m_pData to
    // CShaderData without a check.
    if (data && data->IsKindOf(CShaderData::GetClassTypeId()) && AdoptUndoData(data)) Notify(false);
}

// In this and the following setters MakeUnique comes before Shader(): the reference belongs to the
// data current at that moment, and taking it earlier would write into the shared object.
void CVxShaderParamStorage::SetEffectName(const CVxString& name) {
    MakeUnique();
    Shader().m_EffectName = name;
}

void CVxShaderParamStorage::SetCustomName(const CVxString& name) {
    MakeUnique();
    Shader().m_CustomName = name;
}

void CVxShaderParamStorage::SetVisible(bool visible) {
    MakeUnique();
    Shader().m_bVisible = visible ? 1 : 0;
}

void CVxShaderParamStorage::SetLockedVisible(bool visible) {
    MakeUnique();
    Shader().m_bLockedVisible = visible ? 1 : 0;
}

void CVxShaderParamStorage::SetEnabled(bool enabled) {
    MakeUnique();
    Shader().m_bEnabled = enabled ? 1 : 0;
}

void CVxShaderParamStorage::SetOpacity(f32 opacity) {
    MakeUnique();
    Shader().m_fOpacity = opacity;
}

void CVxShaderParamStorage::SetMaskMode(u32 mode) {
    MakeUnique();
    Shader().m_uMaskMode = mode;
}

void CVxShaderParamStorage::SetMaskEnabled(bool enabled) {
    MakeUnique();
    Shader().m_bMaskEnabled = enabled ? 1 : 0;
}

void CVxShaderParamStorage::SetVectorMask(u32 mode) {
    MakeUnique();
    Shader().m_uVectorMaskMode = mode;
}

void CVxShaderParamStorage::SetLinked(bool linked) {
    MakeUnique();
    CShaderData& d = Shader();
    d.m_bLinked = linked ? 1 : 0;
    if (linked && d.m_pMask) {
        // Works on the detached data, so a snapshot keeps its mask and undo can bring it back.
        // Unlinking later does not restore it.
        d.m_pMask->Release();
        d.m_pMask = nullptr;
    }
}

void CVxShaderParamStorage::SetMarked(bool marked) { Shader().m_bMarked = marked ? 1 : 0; }

// Walks back to the nearest unlinked layer. In the list A, B (linked), C (linked), C starts at 2
// and stops at 0, giving A. A linked layer at index 0 is its own head, as is one its list does not
// contain.
const CVxShaderParamStorage* CVxShaderParamStorage::FindRunHead() const {
    // A layer that is not linked heads its own run: no search of the list.
    if (!m_pList || !IsLinked()) return this;
    const i32 at = m_pList->Find(this);
    if (at < 0) return this;
    u32 i = u32(at);
    while (i > 0 && m_pList->GetAt(i)->IsLinked()) --i;
    return m_pList->GetAt(i);
}

CVxShaderParamStorage* CVxShaderParamStorage::FindRunHead() {
    return const_cast<CVxShaderParamStorage*>(static_cast<const CVxShaderParamStorage*>(this)->FindRunHead());
}

IVxShadingMask* CVxShaderParamStorage::FindShadingMask() const { return FindRunHead()->GetOwnShadingMask(); }

IVxShadingMask* CVxShaderParamStorage::GetShadingMask() {
    CVxShaderParamStorage* head = FindRunHead();
    if (!head->GetShaderData().m_pMask) {
        IVxShadingMask* mask = IVxShadingMask::poCreate(0);
        // Created before the head is detached, so a failure leaves the layer and its data
        // untouched.
        if (!mask) return nullptr;
        head->MakeUnique();
        // The data takes over the reference from creation, so no AddShare is needed.
        head->Shader().m_pMask = mask;
    }
    return head->GetShaderData().m_pMask;
}

void CVxShaderParamStorage::SetShadingMask(IVxShadingMask* mask) {
    // The new reference first: the mask may be the one released below.
    if (mask) mask->AddShare();
    MakeUnique();
    CShaderData& d = Shader();
    if (d.m_pMask) {
        d.m_pMask->Release();
        d.m_pMask = nullptr;
    }
    // On a linked layer the change, including clearing with null, lands on the head and so affects
    // the whole run.
    CVxShaderParamStorage* target = d.m_bLinked ? FindRunHead() : this;
    // The head has its own data object, which snapshots may share, so it needs its own detach
    // before the write.
    if (target != this) target->MakeUnique();
    CShaderData& t = target->Shader();
    if (t.m_pMask) t.m_pMask->Release();
    t.m_pMask = mask;
}

// Escaping the quotes lets FromParameterText find the ends of values. The name My Text with value
// a "b" gives My$$_Text="a $$'b$$'"; and default texts are not written.
CVxString CVxShaderParamStorage::ToParameterText() const {
    CVxString out, name, text;
    for (u32 i = 0; i < m_pData->GetCount(); ++i) {
        const CVxValue* v = m_pData->GetValue(i);
        name = v->GetName();
        name.Replace(" ", "$$_");
        GetValueText(*v, text);
        text.Replace("\"", "$$'");
        out.Append(name);
        out.Append("=\"");
        out.Append(text);
        out.Append("\";");
    }
    return out;
}

CVxMetaDataStorage* CVxShaderParamStorage::FromParameterText(const CVxString& text) {
    if (text.IsEmpty()) return nullptr;
    // A plain store, so suffixes stay as written: "Gain.r" is not turned into "Gain.X" here.
    CVxMetaDataStorage* store = new CVxMetaDataStorage;
    const char* p = text.GetText();
    const u32 n = text.GetLength();
    u32 i = 0;
    CVxString token, name, value;
    while (i < n) {
        // One token up to the next ";" outside double quotes.
        while (i < n && p[i] == ';') ++i;
        const u32 start = i;
        bool quoted = false;
        // A semicolon inside quotes does not end the token: A="x;y";B=2 gives A="x;y" and then
        // B=2.
        for (; i < n; ++i) {
            if (p[i] == '"')
                quoted = !quoted;
            else if (!quoted && p[i] == ';')
                break;
        }
        token.Assign(p + start, i - start);
        const i32 eq = token.Find('=');
        // Also drops the empty token left after a closing semicolon. The scan has already moved
        // past the token, so the loop still advances.
        if (eq < 0) continue;
        token.Trim("\n\t \r");
        // Searched again because trimming moves the position: in "  A = 1" the sign is at 4 before
        // and at 2 after. The first one splits the pair, so a value may contain more.
        const i32 at = token.Find('=');
        if (at < 0) continue;
        name = token.Left(u32(at));
        value = token.Mid(u32(at) + 1);
        name.Trim();
        // Decoded after the trim, so blanks at the ends of a name survive when they were written
        // as "$$_".
        name.Replace("$$_", " ");
        value.Trim();
        // The trim came before the quotes are removed, so blanks inside them are kept. One quote
        // goes from each end, and escaped quotes are decoded last so that they are not mistaken
        // for the enclosing ones.
        if (value.StartsWith("\"")) value.DeleteLeft(1);
        if (value.EndsWith("\"")) value.DeleteRight(1);
        value.Replace("$$'", "\"");
        store->SetString(name, value, CVxString::GetEmpty());
    }
    // A text such as ";;" gives null, not an empty store, so callers test one result for nothing
    // found.
    if (store->GetValueCount() == 0) {
        delete store;
        return nullptr;
    }
    return store;
}

}  // namespace Tintora

VX_NAMESPACE_END

/*
 * Keeps named values in one index behind a mutex, merges lists by entry strength, checksums the
 * entries and turns them into XML elements and back. Methods that change or read a list's entries
 * hold its lock for their whole run, so a merge appears to other threads as one step. New entries,
 * whether set, merged or read from XML, pass through one insertion routine that takes ownership
 * and drops the cached checksum. The XML reader fills a fresh list and hands it out only if no
 * unknown tag turned up.
 */
#include "imaging/storage/VxPropertyList.h"

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/crypto/detail/VxCheckSum.h"
#include "imaging/foundation/strings/detail/VxXMLValueLine.h"
#include "imaging/storage/VxXMLFile.h"
#include "imaging/storage/detail/VxStorageText.h"

VX_NAMESPACE_BEGIN

namespace {

// These are compared with the reader's tag hash before the tag name itself. A key that disagreed
// with that hash would make its tag count as unknown.
const u32 kPropertyKey = 0xB23E7F6Du;  // "property"
const u32 kNameKey = 0x97496C4Du;      // "name"
const u32 kValueKey = 0x15DC657Bu;     // "value"
const u32 kWeakKey = 0xF65CBE8Fu;      // "weak"

const char kUnknownListTag[] = "$$$/Errors/UnknownTagInPropertyListDefinition=Unknown tag in property list definition";
const char kUnknownPropertyTag[] = "$$$/Errors/UnknownTagInPropertyDefinition=Unknown tag in property definition";

bool HasPrefix(const CVxString& name, const CVxString& prefix) { return prefix.IsEmpty() || name.StartsWith(prefix.GetText(), false); }

// The -1 for an absent entry lies below the lowest source strength, so even a weak source without
// overwrite (0) fills a gap.
int Strength(const CVxValue* value) { return value ? (value->IsWeak() ? 0 : 1) : -1; }

}  // namespace

CVxPropertyList::CVxPropertyList() : m_Values(128) {}

CVxPropertyList::~CVxPropertyList() = default;

CVxValue* CVxPropertyList::CloneValue(const CVxValue& value) { return new CVxValue(value); }

// The caller must hold m_Lock. Ownership passes in here: a value the index refuses is deleted at
// once, so the pointer must not be used after the call. Null is ignored and leaves the cached
// checksum alone.
void CVxPropertyList::SetValueLocked(CVxValue* value) {
    if (!value) return;
    if (!m_Values.Set(value->GetName(), value)) delete value;
    m_bCRCValid = false;
}

void CVxPropertyList::SetValue(CVxValue* value) {
    CVxMutexLock lock(m_Lock);
    SetValueLocked(value);
}

void CVxPropertyList::Remove(const CVxString& name) {
    CVxMutexLock lock(m_Lock);
    m_Values.Set(name, nullptr);
    m_bCRCValid = false;
}

CVxString CVxPropertyList::GetString(const CVxString& name) const {
    CVxMutexLock lock(m_Lock);
    const CVxValue* v = m_Values.Find(name);
    return v ? v->GetString() : CVxString();
}

i32 CVxPropertyList::GetInt(const CVxString& name) const {
    CVxMutexLock lock(m_Lock);
    const CVxValue* v = m_Values.Find(name);
    return v ? v->GetInt(0) : 0;
}

u32 CVxPropertyList::GetUInt(const CVxString& name) const {
    CVxMutexLock lock(m_Lock);
    const CVxValue* v = m_Values.Find(name);
    return v ? v->GetUInt(0) : 0;
}

CVxTimeCode CVxPropertyList::GetTimeCode(const CVxString& name) const {
    CVxMutexLock lock(m_Lock);
    CVxTimeCode out;
    const CVxValue* v = m_Values.Find(name);
    if (v) v->GetTimeCode(out, CVxTimeCode());
    return out;
}

bool CVxPropertyList::Has(const CVxString& name) const {
    CVxMutexLock lock(m_Lock);
    return m_Values.Find(name) != nullptr;
}

// Only a strictly greater strength copies, so a tie keeps the destination. Without overwrite a
// strong source (1) replaces a weak entry (0) but not a strong one (1). With overwrite a weak
// source (1) still yields to a strong entry (1), while a strong source (2) replaces either. The
// clone leaves the source list its own object. The caller holds the lock.
void CVxPropertyList::MergeEntry(const CVxValue& source, int destinationStrength, bool overwrite) {
    const int sourceStrength = (source.IsWeak() ? 0 : 1) + (overwrite ? 1 : 0);
    if (sourceStrength > destinationStrength) SetValueLocked(CloneValue(source));
}

void CVxPropertyList::CopyFrom(const CVxPropertyList& source, bool overwrite, const CVxString& prefix, bool excludePrefix) {
    CVxMutexLock lock(m_Lock);
    // The source stays locked through the loop because its values are read through raw pointers.
    CVxMutexLock sourceLock(source.m_Lock);
    for (u32 i = 0; i < source.m_Values.GetCount(); ++i) {
        const CVxValue* v = source.m_Values.GetValue(i);
        // Skips on equality: with excludePrefix false, a name lacking the prefix gives false ==
        // false; with true, a name having it gives true == true. An empty prefix turns the filter
        // off, whatever excludePrefix says.
        if (!prefix.IsEmpty() && v->GetName().StartsWith(prefix.GetText(), false) == excludePrefix) continue;
        MergeEntry(*v, Strength(m_Values.Find(v->GetName())), overwrite);
    }
}

void CVxPropertyList::UpdateExisting(const CVxPropertyList& source, bool overwrite) {
    CVxMutexLock lock(m_Lock);
    CVxMutexLock sourceLock(source.m_Lock);
    // Walks the shorter list and looks names up in the other; both branches merge the same pairs.
    // Only names already present are replaced, so no entries are added during the walk.
    if (m_Values.GetCount() <= source.m_Values.GetCount()) {
        for (u32 i = 0; i < m_Values.GetCount(); ++i) {
            const CVxValue* mine = m_Values.GetValue(i);
            const CVxValue* theirs = source.m_Values.Find(mine->GetName());
            // Strength is taken before the merge, since replacing the entry deletes the object
            // that mine points to.
            if (theirs) MergeEntry(*theirs, Strength(mine), overwrite);
        }
    } else {
        for (u32 i = 0; i < source.m_Values.GetCount(); ++i) {
            const CVxValue* theirs = source.m_Values.GetValue(i);
            const CVxValue* mine = m_Values.Find(theirs->GetName());
            if (mine) MergeEntry(*theirs, Strength(mine), overwrite);
        }
    }
}

void CVxPropertyList::SetWeak(const CVxString& prefix) {
    CVxMutexLock lock(m_Lock);
    for (u32 i = 0; i < m_Values.GetCount(); ++i) {
        CVxValue* v = m_Values.GetValue(i);
        // The checksum covers names and texts, not the weak flag, so its cache can stay valid
        // here.
        if (HasPrefix(v->GetName(), prefix)) v->SetWeak(true);
    }
}

void CVxPropertyList::RemoveEmptyValues() {
    CVxMutexLock lock(m_Lock);
    // The index advances only when nothing was removed, because the next entry moves into the
    // freed position.
    for (u32 i = 0; i < m_Values.GetCount();) {
        if (m_Values.GetValue(i)->GetString().IsEmpty())
            delete m_Values.RemoveAt(i);
        else
            ++i;
    }
    m_bCRCValid = false;
}

u32 CVxPropertyList::GetCRC(const CVxString& prefix) const {
    CVxMutexLock lock(m_Lock);
    // The cache holds one result, for the last prefix asked; alternating between two prefixes
    // recomputes each time.
    if (m_bCRCValid && m_CRCPrefix.Compare(prefix, 0) == 0) return m_uCachedCRC;
    CVxCRC32CheckSum crc;
    for (u32 i = 0; i < m_Values.GetCount(); ++i) {
        const CVxValue* v = m_Values.GetValue(i);
        if (!HasPrefix(v->GetName(), prefix)) continue;
        crc.Update(v->GetName().GetText(), v->GetName().GetLength());
        const CVxString& text = v->GetString();
        crc.Update(text.GetText(), text.GetLength());
    }
    m_uCachedCRC = crc.GetValue();
    m_CRCPrefix = prefix;
    m_bCRCValid = true;
    return m_uCachedCRC;
}

void CVxPropertyList::WriteXML(CVxString& out, u32 indent) const {
    CVxMutexLock lock(m_Lock);
    const CVxString pad = CVxString::Repeat(' ', indent);
    for (u32 i = 0; i < m_Values.GetCount(); ++i) {
        const CVxValue* v = m_Values.GetValue(i);
        out += pad;
        out += "<property>\n";
        // Name and text are escaped here and unescaped in ReadXML; the two must change together.
        out += VxMakeXMLValueLine("name", indent + 2, v->GetName().EscapeXML());
        out += VxMakeXMLValueLine("value", indent + 2, v->GetString().EscapeXML());
        if (v->IsWeak()) out += VxMakeXMLValueLine("weak", indent + 2, "1");
        out += pad;
        out += "</property>\n";
    }
}

CVxPropertyList* CVxPropertyList::ReadXML(CVxXMLFile& reader, CVxError** error) {
    CVxError::ClearLastReadError();
    CVxPropertyList* list = new CVxPropertyList();
    const char* failure = nullptr;
    try {
        for (;;) {
            bool isEnd = false;
            reader.NextTag(isEnd);
            if (isEnd || reader.IsEndOfFile()) break;
            if (reader.GetTagHash() != kPropertyKey || reader.GetTagName().Compare("property", 1) != 0) {
                failure = kUnknownListTag;
                break;
            }
            CVxString name;
            CVxString text;
            u8 weak = 0;
            reader.NextTag(isEnd);
            // Children may come in any order, and a repeated one overrides the earlier. The loop
            // ends at the end tag of the property.
            while (!isEnd && !reader.IsEndOfFile()) {
                const u32 key = reader.GetTagHash();
                if (key == kValueKey && reader.GetTagName().Compare("value", 1) == 0) {
                    text = reader.GetValue();
                } else if (key == kNameKey && reader.GetTagName().Compare("name", 1) == 0) {
                    name = reader.GetValue();
                } else if (key == kWeakKey && reader.GetTagName().Compare("weak", 1) == 0) {
                    u8 parsed = 0;
                    // A weak text that does not read as a boolean leaves the entry strong.
                    weak = reader.GetValue().ToBool(parsed) ? parsed : 0;
                } else {
                    failure = kUnknownPropertyTag;
                    break;
                }
                // A child must be a leaf: its end tag comes next.
                reader.NextTag(isEnd);
                if (!isEnd) {
                    failure = kUnknownPropertyTag;
                    break;
                }
                // Moves on to the next child, or to the end tag of the property, which ends the
                // loop.
                reader.NextTag(isEnd);
            }
            if (failure) break;
            // An entry without a name or text is dropped silently, so an empty value that WriteXML
            // wrote does not come back.
            if (!name.IsEmpty() && !text.IsEmpty()) {
                CVxValue* v = new CVxValue(name.UnescapeXML(), text.UnescapeXML());
                v->SetWeak(weak != 0);
                list->SetValue(v);
            }
        }
    } catch (...) {
        // Reader exceptions pass on to the caller, but the partly filled list has no other owner
        // and must go first.
        delete list;
        throw;
    }
    if (!failure) return list;
    delete list;
    // The loops stop right at the refused tag, so the reader's position and tag name still
    // describe it.
    CVxError::Report(error, new CVxError(VxTranslateMessage(failure), reader.GetFileName(), reader.GetLine(), reader.GetColumn(),
                                         CVxError::Error, CVxString()));
    // The reader's columns count from 0, the thread's reason from 1.
    CVxError::SetLastReadError(VxTranslateMessage(failure), reader.GetFileName(), reader.GetLine(), reader.GetColumn() + 1,
                               reader.GetTagName());
    return nullptr;
}

VX_NAMESPACE_END

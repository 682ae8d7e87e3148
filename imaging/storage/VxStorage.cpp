/*
 * Copies and removes groups of store entries by key prefix, between two stores or between a store
 * and a property list. It relies only on the store's virtual enumeration and set calls, so it
 * works with any implementation that offers them. Both copies out of a store share one prefix walk
 * and differ in whether the joining dot is kept.
 */
#include "imaging/storage/VxStorage.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/storage/VxPropertyList.h"

VX_NAMESPACE_BEGIN

namespace {
// Calls take(key, prefixLength, value) for each value whose key starts with
// the prefix and a "." (prefixLength counts that dot). False when a key is
// missing, else whether take was called.
template <class F>
bool ForEachUnderPrefix(CVxStorage& storage, const CVxString& prefix, F&& take) {
    // Prefixes "A" and "A." both become "A.", so "A.x" matches but "AB.x" does not.
    CVxString from(prefix);
    if (!from.EndsWith(".")) from += ".";
    bool any = false;
    for (u32 i = 0; i < storage.GetCount(); ++i) {
        const CVxString* key = storage.GetNameAt(i);
        // Values already passed to take stay copied, although the result is false.
        if (!key) return false;
        if (!key->StartsWith(from.GetText(), false)) continue;
        const CVxValue* value = storage.GetValueAtConst(i);
        if (!value) continue;
        take(*key, from.GetLength(), *value);
        any = true;
    }
    return any;
}
}  // namespace

void CVxStorage::RemoveWithPrefix(const CVxString& prefix) {
    // No dot is added here: prefix "A" removes "AB.x" as well as "A.x". After a removal the index
    // stays, as the next entry takes that position.
    for (u32 i = 0; i < GetCount();) {
        const CVxString* key = GetNameAt(i);
        if (!key) break;
        if (key->StartsWith(prefix.GetText(), false))
            delete DetachValueAt(i);
        else
            ++i;
    }
}

bool CVxStorage::CopyValuesTo(CVxStorage& target, const CVxString& prefix, const CVxString& newPrefix) {
    return ForEachUnderPrefix(*this, prefix, [&](const CVxString& key, u32 prefixLength, const CVxValue& value) {
        // The remainder keeps the prefix's final dot.
        target.SetValue(newPrefix + key.Mid(prefixLength - 1), value);
    });
}

bool CVxStorage::CopyValuesToList(CVxPropertyList& list, const CVxString& prefix, const CVxString& newPrefix) {
    return ForEachUnderPrefix(*this, prefix, [&](const CVxString& key, u32 prefixLength, const CVxValue& value) {
        // The list takes ownership of the new value.
        list.SetValue(new CVxValue(newPrefix + key.Mid(prefixLength), value));
    });
}

void CVxStorage::CopyValuesFromList(const CVxPropertyList& list, const CVxString& newPrefix, const CVxString& filterPrefix) {
    for (u32 i = 0; i < list.GetCount(); ++i) {
        const CVxValue* value = list.GetValueAt(i);
        if (!value || !value->GetName().StartsWith(filterPrefix.GetText(), false)) continue;
        // Prefixes are used as given: filter "A" and new prefix "B" turn "A.x" into "B.x" and "Ax"
        // into "Bx".
        SetValue(newPrefix + value->GetName().Mid(filterPrefix.GetLength()), *value);
    }
}

VX_NAMESPACE_END

#include "imaging/storage/VxStorage.h"

#include "imaging/storage/VxPropertyList.h"

void CVxStorage::RemoveWithPrefix(const CVxString& prefix)
{
    for (u32 i = 0; i < GetCount();) {
        const CVxString* key = GetNameAt(i);
        if (!key)
            break;
        if (key->StartsWith(prefix.GetText(), false))
            delete DetachValueAt(i);
        else
            ++i;
    }
}

bool CVxStorage::CopyValuesTo(CVxStorage& target, const CVxString& prefix, const CVxString& newPrefix)
{
    CVxString from(prefix);
    if (!from.EndsWith("."))
        from += ".";
    bool copied = false;
    for (u32 i = 0; i < GetCount(); ++i) {
        const CVxString* key = GetNameAt(i);
        if (!key)
            return false;
        if (!key->StartsWith(from.GetText(), false))
            continue;
        const CVxValue* value = GetValueAtConst(i);
        if (!value)
            continue;
        // The remainder keeps the prefix's final dot.
        target.SetValue(newPrefix + key->Mid(from.GetLength() - 1), *value);
        copied = true;
    }
    return copied;
}

bool CVxStorage::CopyValuesToList(CVxPropertyList& list, const CVxString& prefix, const CVxString& newPrefix)
{
    CVxString from(prefix);
    if (!from.EndsWith("."))
        from += ".";
    bool copied = false;
    for (u32 i = 0; i < GetCount(); ++i) {
        const CVxString* key = GetNameAt(i);
        if (!key)
            return false;
        if (!key->StartsWith(from.GetText(), false))
            continue;
        const CVxValue* value = GetValueAtConst(i);
        if (!value)
            continue;
        list.SetValue(new CVxValue(newPrefix + key->Mid(from.GetLength()), *value));
        copied = true;
    }
    return copied;
}

void CVxStorage::CopyValuesFromList(const CVxPropertyList& list, const CVxString& newPrefix,
                                    const CVxString& filterPrefix)
{
    for (u32 i = 0; i < list.GetCount(); ++i) {
        const CVxValue* value = list.GetValueAt(i);
        if (!value || !value->GetName().StartsWith(filterPrefix.GetText(), false))
            continue;
        SetValue(newPrefix + value->GetName().Mid(filterPrefix.GetLength()), *value);
    }
}

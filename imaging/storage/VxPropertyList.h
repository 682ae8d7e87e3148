#pragma once
// CVxPropertyList: a thread-safe set of named values that travels with
// frames, gradings and other objects carrying loose name/value pairs. Weak
// entries give way when lists are merged; strong ones stay. The list writes
// itself as "property" elements of the restricted XML dialect and reads them
// back, and expands property names written between braces in texts.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/foundation/time/VxTimeCode.h"
#include "imaging/storage/VxValue.h"

VX_NAMESPACE_BEGIN

class CVxError;
class CVxXMLFile;

// Rewrites each resolved property before it is inserted into an expansion.
/// Implemented by callers of ExpandProperties: rewrites each resolved value
/// before it is inserted. Called on the expanding thread only.
class VX_API IVxPropertyFormatter {
public:
    virtual ~IVxPropertyFormatter() = default;
    virtual void FormatProperty(const CVxString& name, CVxString& text) = 0;
};

/// Named values with weak and strong entries; every member locks, so a list
/// may be shared between threads. ReadXML returns a new list the caller
/// deletes (null on refusal, with the reason in the error record and in
/// CVxError::GetLastReadError()).
class VX_API CVxPropertyList {
public:
    // Expansion limits: hostile patterns fail instead of hanging or
    // exhausting memory.
    static constexpr u32 kMaxExpansionReferences = 1000000;
    static constexpr u32 kMaxExpansionLength = 256u << 20;

    CVxPropertyList();
    virtual ~CVxPropertyList();

    CVxPropertyList(const CVxPropertyList&) = delete;
    CVxPropertyList& operator=(const CVxPropertyList&) = delete;

    // Takes ownership; a value of the same name (any case) is deleted.
    void SetValue(CVxValue* value);
    void Remove(const CVxString& name);

    // A copy of the value's text ("" when absent): the list may change as
    // soon as its lock is released.
    CVxString GetString(const CVxString& name) const;
    i32 GetInt(const CVxString& name) const;
    u32 GetUInt(const CVxString& name) const;
    // The text as a timecode, else the zero timecode.
    CVxTimeCode GetTimeCode(const CVxString& name) const;
    bool Has(const CVxString& name) const;

    // Merges the source's entries by the strength rule: an entry is copied
    // when its strength (1 strong, 0 weak, +1 with overwrite) is greater than
    // that of the destination entry (1 strong, 0 weak, -1 absent). With a
    // prefix, excludePrefix false takes only names with it, true only names
    // without it.
    void CopyFrom(const CVxPropertyList& source, bool overwrite, const CVxString& prefix, bool excludePrefix);
    // The same rule, for names that both lists hold.
    void UpdateExisting(const CVxPropertyList& source, bool overwrite);
    // Marks every entry whose name begins with the prefix (all for "") weak.
    void SetWeak(const CVxString& prefix);
    void RemoveEmptyValues();
    // CRC-32 register over the names and texts of the entries with the
    // prefix; cached until the list changes or the prefix differs.
    u32 GetCRC(const CVxString& prefix) const;

    static CVxValue* CloneValue(const CVxValue& value);

    // Appends one "property" element per entry (name, escaped value, and a
    // "weak" line for weak entries).
    void WriteXML(CVxString& out, u32 indent) const;
    // Called after the start tag of the element holding the properties; reads
    // up to its end tag. Null with *error set on an unknown tag; parse errors
    // of the reader pass through as CVxXMLParseError.
    static CVxPropertyList* ReadXML(CVxXMLFile& reader, CVxError** error);

    // Replaces property references in braces by their values (see
    // VxPropertyExpansion.cpp). forFileName keeps each inserted text from
    // naming another folder ("/", "\\" and ".." are replaced). False, text
    // unchanged, when the pattern exceeds the expansion limits.
    static bool ExpandProperties(IVxPropertyFormatter& formatter, CVxString& text, const CVxPropertyList& list, double fps,
                                 bool forFileName = false);
    static void StripPropertyNames(CVxString& text);

    // Unlocked access for callers that keep the list from changing
    // meanwhile (a frame's own list while it is being converted).
    u32 GetCount() const { return m_Values.GetCount(); }
    const CVxValue* GetValueAt(u32 index) const { return m_Values.GetValue(index); }
    const CVxValue* FindValue(const CVxString& name) const { return m_Values.Find(name); }
    const CVxIndex<CVxValue>& GetValues() const { return m_Values; }
    CVxMutex& GetLock() const { return m_Lock; }

private:
    void SetValueLocked(CVxValue* value);
    void MergeEntry(const CVxValue& source, int destinationStrength, bool overwrite);

    CVxDeletingIndex<CVxValue> m_Values;
    mutable u32 m_uCachedCRC = 0;
    mutable bool m_bCRCValid = false;
    mutable CVxString m_CRCPrefix;
    mutable CVxMutex m_Lock;
};

VX_NAMESPACE_END

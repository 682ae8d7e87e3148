#pragma once
// CVxStorageXMLFile: the concrete CVxStorage, an index of named values and
// one of XML objects, guarded by a recursive mutex, loaded from and saved to
// a property file: an XML file whose nested elements spell the dotted names
// and whose innermost elements hold the values in quotes:
//
//   <?xml version="1.0" ?>
//
//   <values>
//     <UI>
//       <Scale>"2"</Scale>
//     </UI>
//   </values>
//
// A key that nested elements cannot spell (a segment that is not an element
// name, a key that is also the branch of other keys, a spelling that differs
// in case from its branch) is written as <entry key="...">"value"</entry>
// directly inside the root, so every key loads back as it was saved. Texts
// and such keys are escaped on save and unescaped on load.
//
// A second variant keeps the document in a caller's CVxString instead of a
// file.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/storage/VxStorage.h"

VX_NAMESPACE_BEGIN

/// The property-file store: values and XML objects under one recursive lock,
/// so every call may come from any thread. Load and LoadFromText replace the
/// values only on success and otherwise leave the reason, line and column in
/// CVxError::GetLastReadError(); Save writes atomically. Objects handed to
/// SetXMLObject are owned (one reference) from then on.
class VX_API CVxStorageXMLFile : public CVxStorage {
    VX_DECLARE_CLASS_ID(CVxStorageXMLFile);

    // Larger files are refused before anything is allocated.
    static constexpr u64 kMaxFileSize = u64(1) << 30;
    // Keys of more segments are saved as flat entries, so writing the
    // element tree never recurses deeper than this.
    static constexpr u32 kMaxSavedDepth = 64;

    // The file variant; the path is normalised.
    CVxStorageXMLFile(const CVxString& path, const CVxString& rootName, bool keepEmptyValues);
    // The in-memory variant: the caller keeps target alive as long as the store.
    CVxStorageXMLFile(CVxString* target, const CVxString& rootName, bool keepEmptyValues);
    ~CVxStorageXMLFile() override;

    const CVxString& GetPath() const { return m_Path; }
    const CVxString& GetRootName() const { return m_RootName; }
    CVxMutex& GetLock() { return m_Lock; }

    // Elements with children whose name has a factory are read as objects.
    // The factory is not owned; null removes the entry.
    void SetXMLObjectFactory(const CVxString& elementName, IVxXMLObjectFactory* factory);

    // Parses a document into this store as Load does (on success only).
    bool LoadFromText(const char* text, u64 length);

    u32 GetUInt(const CVxString& name, u32 def) override;
    i32 GetInt(const CVxString& name, i32 def) override;
    u8 GetByte(const CVxString& name, u8 def) override;
    f64 GetDouble(const CVxString& name, f64 def) override;
    bool GetBool(const CVxString& name, bool def) override;
    u64 GetUInt64(const CVxString& name, u64 def) override;
    u32 GetColor(const CVxString& name, u32 def) override;
    CVxString GetString(const CVxString& name, const CVxString& def) override;
    SVxPoint GetPoint(const CVxString& name, const SVxPoint& def) override;
    CVxRect GetRect(const CVxString& name, const CVxRect& def) override;
    CVxTimeCode GetTimeCode(const CVxString& name, const CVxTimeCode& def) override;

    u32 GetOrAddUInt(const CVxString& name, u32 def) override;
    i32 GetOrAddInt(const CVxString& name, i32 def) override;
    u8 GetOrAddByte(const CVxString& name, u8 def) override;
    f64 GetOrAddDouble(const CVxString& name, f64 def) override;
    bool GetOrAddBool(const CVxString& name, bool def) override;
    u64 GetOrAddUInt64(const CVxString& name, u64 def) override;
    u32 GetOrAddColor(const CVxString& name, u32 def) override;
    CVxString GetOrAddString(const CVxString& name, const CVxString& def) override;
    SVxPoint GetOrAddPoint(const CVxString& name, const SVxPoint& def) override;
    CVxRect GetOrAddRect(const CVxString& name, const CVxRect& def) override;
    CVxTimeCode GetOrAddTimeCode(const CVxString& name, const CVxTimeCode& def) override;

    u32 GetBinarySize(const CVxString& name) override;
    bool GetBinary(const CVxString& name, void* buffer, u32 size, u8 fill) override;

    void SetTimeCode(const CVxString& name, const CVxTimeCode& value) override;
    void SetRect(const CVxString& name, const CVxRect& value) override;
    void SetPoint(const CVxString& name, const SVxPoint& value) override;
    void SetBinary(const CVxString& name, const void* bytes, u32 count) override;
    void SetValue(const CVxString& name, const CVxValue& value) override;
    void SetString(const CVxString& name, const CVxString& value) override;
    void SetUInt64(const CVxString& name, u64 value) override;
    void SetBool(const CVxString& name, bool value) override;
    void SetDouble(const CVxString& name, f64 value) override;
    void SetByte(const CVxString& name, u8 value) override;
    void SetInt(const CVxString& name, i32 value) override;
    void SetUInt(const CVxString& name, u32 value) override;
    void SetColor(const CVxString& name, u32 color) override;

    // Replaces the values by those of the file or text; false (values
    // unchanged) when it cannot be read or does not parse, with the reason,
    // line and column in CVxError::GetLastReadError().
    bool Load() override;
    // The file is written beside the old one and renamed over it; false (old
    // file unchanged) on any failure.
    bool Save(bool sorted) override;

    u32 GetCount() override;
    const CVxValue* FindValueConst(const CVxString& name) override;
    CVxValue* FindValue(const CVxString& name) override;
    const CVxValue* GetValueAtConst(u32 index) override;
    CVxValue* GetValueAt(u32 index) override;
    CVxValue* DetachValueAt(u32 index) override;
    void RemoveAll() override;
    const CVxString* GetNameAt(u32 index) override;

    const IVxXMLObject* FindXMLObjectConst(const CVxString& name) override;
    IVxXMLObject* FindXMLObject(const CVxString& name) override;
    // A replaced object is released (unless it is the same object).
    bool SetXMLObject(const CVxString& name, IVxXMLObject* object) override;
    IVxXMLObject* DetachXMLObject(const CVxString& name) override;

    // The document text Save writes.
    CVxString BuildDocument(bool sorted);

protected:
    // Called under the lock after a set (fromSet) or after a get-or-add
    // added the key or rewrote an unreadable value.
    virtual void OnValueChanged(const CVxString& name, CVxValue& value, bool fromSet);

private:
    class CParser;

    bool ParseDocument(const char* text, u64 length);
    void Refuse(const char* message, const char* text = nullptr, const char* at = nullptr) const;
    bool WriteFileAtomically(const CVxString& document);

    CVxString m_Path;
    CVxString* m_pTarget;
    CVxString m_RootName;
    CVxMutex m_Lock;
    bool m_bKeepEmptyValues;
    CVxDeletingIndex<CVxValue>* m_pValues;
    CVxIndex<IVxXMLObject> m_Objects;
    CVxIndex<IVxXMLObjectFactory> m_Factories;
};

VX_NAMESPACE_END

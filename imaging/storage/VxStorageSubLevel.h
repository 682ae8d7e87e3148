#pragma once
// CVxStorageSubLevel: a view of one branch of a parent store. Every name
// gets the view's prefix and a "." before it is handed to the parent, so
// the holder reads and writes the branch with short names. The view does
// not enumerate (it reports no values); RemoveAll removes the branch.
#include "imaging/foundation/VxExport.h"
#include "imaging/storage/VxStorage.h"

VX_NAMESPACE_BEGIN

/// A view of one branch of a parent store: short names in, prefixed names to
/// the parent. Owns nothing; the parent must outlive it. As thread-safe as
/// the parent.
class VX_API CVxStorageSubLevel : public CVxStorage {
    VX_DECLARE_CLASS_ID(CVxStorageSubLevel);

    // The parent is not owned and must outlive the view. A "." is appended
    // to the prefix, also when it already ends in one.
    CVxStorageSubLevel(CVxStorage* parent, const CVxString& prefix);
    ~CVxStorageSubLevel() override = default;

    CVxStorage* GetParent() const { return m_pParent; }
    const CVxString& GetPrefix() const { return m_Prefix; }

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

    bool Load() override;
    // Saves the parent unsorted, whatever sorted says.
    bool Save(bool sorted) override;

    const CVxValue* FindValueConst(const CVxString& name) override;
    CVxValue* FindValue(const CVxString& name) override;
    void RemoveAll() override;

    const IVxXMLObject* FindXMLObjectConst(const CVxString& name) override;
    IVxXMLObject* FindXMLObject(const CVxString& name) override;
    bool SetXMLObject(const CVxString& name, IVxXMLObject* object) override;
    IVxXMLObject* DetachXMLObject(const CVxString& name) override;

private:
    CVxString Full(const CVxString& name) const { return m_Prefix + name; }

    CVxStorage* m_pParent;
    CVxString m_Prefix;
};

VX_NAMESPACE_END

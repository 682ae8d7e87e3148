#pragma once
// CVxStorage: the library's abstract typed key/value store. Keys are dotted
// names ("ColorTransforms.EnableFloatLUTs"); values are CVxValue objects
// reached through typed operations in three families:
//  - Get: the value read in the type's text form, or the default when the
//    name is absent or its text does not read; nothing changes.
//  - GetOrAdd: as Get, but an absent name is added with the default and an
//    unreadable value is overwritten with it.
//  - Set: create the name or replace its value in the type's written form.
// Besides values a store can hold XML objects (gradings, masks) that write
// and read themselves as elements.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/foundation/objects/VxRunTimeTypeInfo.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/time/VxTimeCode.h"
#include "imaging/storage/VxValue.h"

VX_NAMESPACE_BEGIN

class CVxPropertyList;
class CVxXMLFile;

// An object that writes and reads itself as one restricted-XML element.
/// Implemented by objects a store keeps beside its values; reference-counted:
/// Clone returns a new object (one reference), Release drops one. A store
/// calls them under its lock.
class VX_API IVxXMLObject {
public:
    virtual ~IVxXMLObject() = default;
    // Appends the object's whole element, its lines indented by indent blanks.
    virtual void WriteXML(CVxString& out, u32 indent) = 0;
    virtual IVxXMLObject* Clone() = 0;
    // Drops one reference; a store holds one reference to each object it keeps.
    virtual void Release() = 0;
};

// Makes objects from their element body (the reader is open on it).
/// Implemented by callers: makes an object from its element while a store
/// loads (null: nothing kept). The store does not own the factory.
class VX_API IVxXMLObjectFactory {
public:
    virtual ~IVxXMLObjectFactory() = default;
    virtual IVxXMLObject* CreateFromXML(CVxXMLFile& reader) = 0;
};

/// The typed key/value store interface. Get never changes the store,
/// GetOrAdd may add, Set replaces. Thread safety and persistence are those of
/// the implementation (CVxStorageXMLFile locks every call).
class VX_API CVxStorage : public CVxRunTimeTypeInfo {
    VX_DECLARE_CLASS_ID(CVxStorage);

    CVxStorage() { AppendClassId(GetClassTypeId()); }
    ~CVxStorage() override = default;

    CVxStorage(const CVxStorage&) = delete;
    CVxStorage& operator=(const CVxStorage&) = delete;

    // ---- Get ----
    virtual u32 GetUInt(const CVxString& name, u32 def) = 0;
    virtual i32 GetInt(const CVxString& name, i32 def) = 0;
    virtual u8 GetByte(const CVxString& name, u8 def) = 0;
    virtual f64 GetDouble(const CVxString& name, f64 def) = 0;
    virtual bool GetBool(const CVxString& name, bool def) = 0;
    virtual u64 GetUInt64(const CVxString& name, u64 def) = 0;
    virtual u32 GetColor(const CVxString& name, u32 def) = 0;
    virtual CVxString GetString(const CVxString& name, const CVxString& def) = 0;
    virtual SVxPoint GetPoint(const CVxString& name, const SVxPoint& def) = 0;
    virtual CVxRect GetRect(const CVxString& name, const CVxRect& def) = 0;
    virtual CVxTimeCode GetTimeCode(const CVxString& name, const CVxTimeCode& def) = 0;

    // ---- GetOrAdd ----
    virtual u32 GetOrAddUInt(const CVxString& name, u32 def) = 0;
    virtual i32 GetOrAddInt(const CVxString& name, i32 def) = 0;
    virtual u8 GetOrAddByte(const CVxString& name, u8 def) = 0;
    virtual f64 GetOrAddDouble(const CVxString& name, f64 def) = 0;
    virtual bool GetOrAddBool(const CVxString& name, bool def) = 0;
    virtual u64 GetOrAddUInt64(const CVxString& name, u64 def) = 0;
    virtual u32 GetOrAddColor(const CVxString& name, u32 def) = 0;
    virtual CVxString GetOrAddString(const CVxString& name, const CVxString& def) = 0;
    virtual SVxPoint GetOrAddPoint(const CVxString& name, const SVxPoint& def) = 0;
    virtual CVxRect GetOrAddRect(const CVxString& name, const CVxRect& def) = 0;
    virtual CVxTimeCode GetOrAddTimeCode(const CVxString& name, const CVxTimeCode& def) = 0;

    // ---- binary ----
    // 0 for an absent name.
    virtual u32 GetBinarySize(const CVxString& name) = 0;
    // Fills the buffer with fill first; an absent name leaves it so and gives true.
    virtual bool GetBinary(const CVxString& name, void* buffer, u32 size, u8 fill) = 0;

    // ---- Set ----
    virtual void SetTimeCode(const CVxString& name, const CVxTimeCode& value) = 0;
    virtual void SetRect(const CVxString& name, const CVxRect& value) = 0;
    virtual void SetPoint(const CVxString& name, const SVxPoint& value) = 0;
    virtual void SetBinary(const CVxString& name, const void* bytes, u32 count) = 0;
    virtual void SetValue(const CVxString& name, const CVxValue& value) = 0;
    virtual void SetText(const CVxString& name, const char* text) { SetString(name, CVxString(text)); }
    virtual void SetString(const CVxString& name, const CVxString& value) = 0;
    virtual void SetUInt64(const CVxString& name, u64 value) = 0;
    virtual void SetBool(const CVxString& name, bool value) = 0;
    virtual void SetDouble(const CVxString& name, f64 value) = 0;
    virtual void SetByte(const CVxString& name, u8 value) = 0;
    virtual void SetInt(const CVxString& name, i32 value) = 0;
    virtual void SetUInt(const CVxString& name, u32 value) = 0;
    virtual void SetColor(const CVxString& name, u32 color) = 0;

    // ---- persistence ----
    virtual bool Load() = 0;
    // sorted: the children of each element in natural name order.
    virtual bool Save(bool sorted) = 0;

    // ---- enumeration (a store without it reports no values) ----
    virtual u32 GetCount() { return 0; }
    virtual const CVxValue* FindValueConst(const CVxString& name) {
        (void)name;
        return nullptr;
    }
    virtual CVxValue* FindValue(const CVxString& name) {
        (void)name;
        return nullptr;
    }
    virtual const CVxValue* GetValueAtConst(u32 index) {
        (void)index;
        return nullptr;
    }
    virtual CVxValue* GetValueAt(u32 index) {
        (void)index;
        return nullptr;
    }
    // Removes the entry; the caller owns the value.
    virtual CVxValue* DetachValueAt(u32 index) {
        (void)index;
        return nullptr;
    }
    virtual void RemoveAll() {}
    virtual const CVxString* GetNameAt(u32 index) {
        (void)index;
        return nullptr;
    }

    // ---- XML objects ----
    virtual const IVxXMLObject* FindXMLObjectConst(const CVxString& name) {
        (void)name;
        return nullptr;
    }
    virtual IVxXMLObject* FindXMLObject(const CVxString& name) {
        (void)name;
        return nullptr;
    }
    // Takes the caller's reference; null removes the entry.
    virtual bool SetXMLObject(const CVxString& name, IVxXMLObject* object) {
        (void)name;
        (void)object;
        return false;
    }
    // Hands the store's reference to the caller.
    virtual IVxXMLObject* DetachXMLObject(const CVxString& name) {
        (void)name;
        return nullptr;
    }

    // ---- built on the slots above ----
    // Removes and deletes every value whose key starts with the prefix
    // (ignoring case).
    void RemoveWithPrefix(const CVxString& prefix);
    // Sets each value under prefix (a "." added) into the target under
    // newPrefix, keeping the dot: A, B and A.x give B.x. True when any was
    // copied.
    bool CopyValuesTo(CVxStorage& target, const CVxString& prefix, const CVxString& newPrefix);
    // The same walk into a property list, dropping the dot: A, B and A.x give Bx.
    bool CopyValuesToList(CVxPropertyList& list, const CVxString& prefix, const CVxString& newPrefix);
    // Sets each list value whose name starts with filterPrefix under
    // newPrefix + the rest of its name. The list is read without its lock.
    void CopyValuesFromList(const CVxPropertyList& list, const CVxString& newPrefix, const CVxString& filterPrefix);
};

VX_NAMESPACE_END

/*
 * Passes each named operation on to the parent store with the view's prefix put before the name,
 * so the view holds no values itself and a change made through it is a change in the parent. The
 * typed operations share one macro because they differ only in their types, and those with other
 * argument lists are written out. Load and Save go to the parent without the prefix, so they are
 * not limited to the branch.
 */
#include "imaging/storage/VxStorageSubLevel.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

CVxStorageSubLevel::CVxStorageSubLevel(CVxStorage* parent, const CVxString& prefix) : m_pParent(parent), m_Prefix(prefix + ".") {
    AppendClassId(GetClassTypeId());
}

// Defines one forwarding method. With the prefix "cam" the view holds "cam.", so GetInt("gain", 3)
// becomes the parent's GetInt("cam.gain", 3). The return also serves the void setters, as C++ lets
// a void function return a void expression.
#define VX_FORWARD(Result, Name, ArgType) \
    Result CVxStorageSubLevel::Name(const CVxString& name, ArgType arg) { return m_pParent->Name(Full(name), arg); }

VX_FORWARD(u32, GetUInt, u32)
VX_FORWARD(i32, GetInt, i32)
VX_FORWARD(u8, GetByte, u8)
VX_FORWARD(f64, GetDouble, f64)
VX_FORWARD(bool, GetBool, bool)
VX_FORWARD(u64, GetUInt64, u64)
VX_FORWARD(u32, GetColor, u32)
VX_FORWARD(CVxString, GetString, const CVxString&)
VX_FORWARD(SVxPoint, GetPoint, const SVxPoint&)
VX_FORWARD(CVxRect, GetRect, const CVxRect&)
VX_FORWARD(CVxTimeCode, GetTimeCode, const CVxTimeCode&)
VX_FORWARD(u32, GetOrAddUInt, u32)
VX_FORWARD(i32, GetOrAddInt, i32)
VX_FORWARD(u8, GetOrAddByte, u8)
VX_FORWARD(f64, GetOrAddDouble, f64)
VX_FORWARD(bool, GetOrAddBool, bool)
VX_FORWARD(u64, GetOrAddUInt64, u64)
VX_FORWARD(u32, GetOrAddColor, u32)
VX_FORWARD(CVxString, GetOrAddString, const CVxString&)
VX_FORWARD(SVxPoint, GetOrAddPoint, const SVxPoint&)
VX_FORWARD(CVxRect, GetOrAddRect, const CVxRect&)
VX_FORWARD(CVxTimeCode, GetOrAddTimeCode, const CVxTimeCode&)
VX_FORWARD(void, SetTimeCode, const CVxTimeCode&)
VX_FORWARD(void, SetRect, const CVxRect&)
VX_FORWARD(void, SetPoint, const SVxPoint&)
VX_FORWARD(void, SetValue, const CVxValue&)
VX_FORWARD(void, SetString, const CVxString&)
VX_FORWARD(void, SetUInt64, u64)
VX_FORWARD(void, SetBool, bool)
VX_FORWARD(void, SetDouble, f64)
VX_FORWARD(void, SetByte, u8)
VX_FORWARD(void, SetInt, i32)
VX_FORWARD(void, SetUInt, u32)
VX_FORWARD(void, SetColor, u32)
VX_FORWARD(bool, SetXMLObject, IVxXMLObject*)
#undef VX_FORWARD

u32 CVxStorageSubLevel::GetBinarySize(const CVxString& name) { return m_pParent->GetBinarySize(Full(name)); }

bool CVxStorageSubLevel::GetBinary(const CVxString& name, void* buffer, u32 size, u8 fill) {
    return m_pParent->GetBinary(Full(name), buffer, size, fill);
}

void CVxStorageSubLevel::SetBinary(const CVxString& name, const void* bytes, u32 count) { m_pParent->SetBinary(Full(name), bytes, count); }

bool CVxStorageSubLevel::Load() { return m_pParent->Load(); }

bool CVxStorageSubLevel::Save(bool) { return m_pParent->Save(false); }

// Uses the parent's FindValue just as the non-const form does; only the return type differs.
const CVxValue* CVxStorageSubLevel::FindValueConst(const CVxString& name) { return m_pParent->FindValue(Full(name)); }

CVxValue* CVxStorageSubLevel::FindValue(const CVxString& name) { return m_pParent->FindValue(Full(name)); }

// The prefix ends in ".", so for "cam" the parent is given "cam.", with which "cam.gain" begins
// but "camera.gain" does not.
void CVxStorageSubLevel::RemoveAll() { m_pParent->RemoveWithPrefix(m_Prefix); }

const IVxXMLObject* CVxStorageSubLevel::FindXMLObjectConst(const CVxString& name) { return m_pParent->FindXMLObject(Full(name)); }

IVxXMLObject* CVxStorageSubLevel::FindXMLObject(const CVxString& name) { return m_pParent->FindXMLObject(Full(name)); }

IVxXMLObject* CVxStorageSubLevel::DetachXMLObject(const CVxString& name) { return m_pParent->DetachXMLObject(Full(name)); }

VX_NAMESPACE_END

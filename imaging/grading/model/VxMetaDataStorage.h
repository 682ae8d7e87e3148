#pragma once
// Named-value stores whose contents live in a data object that copies share
// until one of them writes (copy-on-write). The same data object is the
// undo snapshot: keeping a snapshot is taking one more share of it.
//
// CVxShaderParamStorage is a layer of a grading: a store whose data also
// holds the effect, its display name, visibility, opacity, linking and mask,
// and whose component suffixes (".r", ".H", ".a" ...) are brought to one
// canonical form (".X", ".Y", ".Z", ".W") on every access.
//
// No store locks anything: a store belongs to one thread at a time, and the
// shared data is only read until a writer has made its own copy.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/objects/VxRunTimeTypeInfo.h"
#include "imaging/foundation/objects/VxUndoableObject.h"
#include "imaging/foundation/objects/VxUniqueObject.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/storage/VxValue.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

class CVxGradingParamStorage;
class CVxLayerArray;
class IVxShadingMask;

/// Named values (CVxValue) of a layer or an object, with copy-on-write data
/// shared between copies and undo snapshots. The caller owns it (delete).
/// One thread at a time per object; copies may be used on different threads.
class VX_API CVxMetaDataStorage : public CVxUniqueObject, public CVxUndoableObject, public CVxRunTimeTypeInfo {
public:
    /// The values, owned, in name-key order; the share count of the
    /// CVxUndoData part counts the stores and snapshots holding it. Released
    /// through Release, never deleted.
    class VX_API CData : public CVxIndex<CVxValue>, public CVxUndoData {
        VX_DECLARE_CLASS_ID(CData);

        CData();
        // Copies every value; the copy has one share.
        CData(const CData& other);
        CData& operator=(const CData&) = delete;
        ~CData() override;

        // A new data object of the same kind with copies of everything.
        virtual CData* Clone() const;
        // Values with their name and text buffers, divided among the sharers.
        u64 GetMemorySize() const override;

    protected:
        // The data owns its values.
        void DisposeValue(CVxValue* value) override { delete value; }
    };

    // An empty store.
    CVxMetaDataStorage();
    // Adopts data with the share it was created with.
    explicit CVxMetaDataStorage(CData* data);
    // Shares the source's data.
    CVxMetaDataStorage(const CVxMetaDataStorage& other);
    CVxMetaDataStorage& operator=(const CVxMetaDataStorage&) = delete;
    ~CVxMetaDataStorage() override;

    // The default text is parsed as a number (all of it, finite) into the
    // value's default double. An existing value of the name is replaced.
    virtual void SetDouble(const CVxString& name, f64 value, const CVxString& defaultText);
    virtual void SetString(const CVxString& name, const CVxString& text, const CVxString& defaultText);
    // Removes every value whose name matches the wildcard list (";" or ","
    // between patterns, "*" and "?", ignoring case).
    virtual void RemoveValue(const char* pattern);
    virtual const CVxValue* FindValue(const CVxString& name) const;
    // In name-key order; null at or past the count.
    virtual const CVxValue* GetValueAt(u32 index) const;
    // A missing value is copied from defaults (when given and it has one)
    // with its default text; otherwise null.
    virtual CVxValue* FindValueForWrite(const CVxString& name, const CVxMetaDataStorage* defaults = nullptr);
    virtual CVxValue* GetValueAtForWrite(u32 index);
    // Reading a missing value creates it with the caller's value.
    virtual void GetDouble(const CVxString& name, f64& value, const CVxString& defaultText);
    virtual void GetString(const CVxString& name, CVxString& value, const CVxString& defaultText);
    // A new empty data object of the store's kind.
    virtual CData* CreateData() const;

    u32 GetValueCount() const { return m_pData->GetCount(); }

    // Detaches shared data before a write; readers never call it.
    void MakeUnique();

    // A share of the data for the caller, who releases it.
    CVxUndoData* GetUndoData() override;
    // Snapshots that are not of this data class are ignored.
    void RestoreUndoData(CVxUndoData* data) override;

    const CData& GetData() const { return *m_pData; }
    u32 GetShareCount() const { return m_pData->GetShareCount(); }

    // The text of a value without touching its text cache, so readers of
    // shared data never write to it.
    static void GetValueText(const CVxValue& value, CVxString& out);

protected:
    // Inserts or replaces under the value's own name; takes ownership.
    void StoreValue(CVxValue* value);
    // Adopts another data object, releasing the current one; returns false
    // (nothing done) when the snapshot is not of the data class.
    bool AdoptUndoData(CVxUndoData* data);

    CData* m_pData;
};

/// One layer of a grading: its effect, names, flags, opacity, mask and
/// parameters. Owned by its grading, or by the caller until it is added
/// (delete). One thread at a time per layer.
class VX_API CVxShaderParamStorage : public CVxMetaDataStorage {
    VX_DECLARE_CLASS_ID(CVxShaderParamStorage);

    /// A layer's shared data: the values plus the layer fields; counted by the
    /// layers and snapshots holding it (Release).
    class VX_API CShaderData : public CData {
        VX_DECLARE_CLASS_ID(CShaderData);

        CShaderData();
        // Everything, with a copy of the mask.
        CShaderData(const CShaderData& other);
        ~CShaderData() override;

        CData* Clone() const override;
        // The values' share plus both names (which are not divided).
        u64 GetMemorySize() const override;
        // Custom names, marks and the mask-enabled byte are not compared; a
        // mask is the same only when it is the same object.
        bool IsSame(const CShaderData& other) const;

        CVxString m_EffectName;  // "__" first: group markers and other internal layers
        CVxString m_CustomName;  // of a group end: the group's name
        u8 m_bVisible = 1;
        u8 m_bLockedVisible = 0;  // a linked layer's own visibility while its head is hidden
        u8 m_bEnabled = 1;        // not stored in files
        u8 m_bMarked = 0;         // transient multi-selection
        f32 m_fOpacity = 1.0f;
        u8 m_bMaskEnabled = 0;
        u8 m_bLinked = 0;                   // uses the mask of the head of its run
        IVxShadingMask* m_pMask = nullptr;  // one reference; null on a linked layer
        u32 m_uMaskMode = 0;
        u32 m_uVectorMaskMode = 0;
    };

    CVxShaderParamStorage();
    // A deep copy: own data and own copy of the mask; the owner is copied.
    CVxShaderParamStorage(const CVxShaderParamStorage& other);
    // Tells the layer listeners first.
    ~CVxShaderParamStorage() override;

    // "name.r", "name.H", "name.x" ... are all "name.X" (also Y, Z, W):
    // RGBA, HLS and xyzw suffixes address one stored parameter.
    static CVxString CanonicalParameterName(const CVxString& name);

    void SetDouble(const CVxString& name, f64 value, const CVxString& defaultText) override;
    void SetString(const CVxString& name, const CVxString& text, const CVxString& defaultText) override;
    const CVxValue* FindValue(const CVxString& name) const override;
    const CVxValue* GetValueAt(u32 index) const override;
    CVxValue* FindValueForWrite(const CVxString& name, const CVxMetaDataStorage* defaults = nullptr) override;
    CVxValue* GetValueAtForWrite(u32 index) override;
    CData* CreateData() const override;

    // Tells the layer listeners that the layer changed.
    void RestoreUndoData(CVxUndoData* data) override;

    const CShaderData& GetShaderData() const { return *static_cast<const CShaderData*>(m_pData); }
    const CVxString& GetEffectName() const { return GetShaderData().m_EffectName; }
    const CVxString& GetCustomName() const { return GetShaderData().m_CustomName; }
    bool IsVisible() const { return GetShaderData().m_bVisible != 0; }
    bool IsLockedVisible() const { return GetShaderData().m_bLockedVisible != 0; }
    bool IsEnabled() const { return GetShaderData().m_bEnabled != 0; }
    bool IsMarked() const { return GetShaderData().m_bMarked != 0; }
    f32 GetOpacity() const { return GetShaderData().m_fOpacity; }
    bool IsMaskEnabled() const { return GetShaderData().m_bMaskEnabled != 0; }
    bool IsLinked() const { return GetShaderData().m_bLinked != 0; }
    u32 GetMaskMode() const { return GetShaderData().m_uMaskMode; }
    u32 GetVectorMask() const { return GetShaderData().m_uVectorMaskMode; }

    // Each makes the data unique first.
    void SetEffectName(const CVxString& name);
    void SetCustomName(const CVxString& name);
    void SetVisible(bool visible);
    void SetLockedVisible(bool visible);
    // Changes what renders, so it detaches like every stored field.
    void SetEnabled(bool enabled);
    void SetOpacity(f32 opacity);
    void SetMaskMode(u32 mode);
    void SetMaskEnabled(bool enabled);
    void SetVectorMask(u32 mode);
    // A linked layer uses its head's mask: its own is released.
    void SetLinked(bool linked);
    // Selection state only: written into the current data, shared or not.
    void SetMarked(bool marked);

    // The mask in force: a free layer's own, or that of the head of the
    // linked run in the owner's list; an empty mask (kind 0) is made on
    // first request when a mask factory is registered.
    IVxShadingMask* GetShadingMask();
    // The layer's own mask, never made.
    IVxShadingMask* GetOwnShadingMask() const { return GetShaderData().m_pMask; }
    // The mask in force as GetShadingMask finds it, but null instead of a
    // new empty one: for readers, which must not write into data that
    // snapshots share.
    IVxShadingMask* FindShadingMask() const;
    // Keeps a reference to mask (or clears with null); a linked layer sets
    // it on the head of its run.
    void SetShadingMask(IVxShadingMask* mask);

    // The grading that took the layer into its list. Undo snapshots share
    // layers with the grading they were taken from, and the layers keep
    // naming it: use the owner only while that grading lives.
    CVxGradingParamStorage* GetOwner() const { return m_pOwner; }
    void SetOwner(CVxGradingParamStorage* owner) { m_pOwner = owner; }
    // The list that holds the layer, null for a free layer. Set once, when
    // the layer enters the list, so layers shared between threads through
    // snapshots are never written for it.
    const CVxLayerArray* GetList() const { return m_pList; }

    bool IsSame(const CVxShaderParamStorage& other) const { return GetShaderData().IsSame(other.GetShaderData()); }

    // name="value"; pairs, blanks of names as "$$_", double quotes of
    // values as "$$'"; empty without values.
    CVxString ToParameterText() const;
    // The inverse; null for a text without pairs. The caller deletes it.
    static CVxMetaDataStorage* FromParameterText(const CVxString& text);

private:
    CShaderData& Shader() { return *static_cast<CShaderData*>(m_pData); }
    // The layer whose mask this one uses (itself when free or unlinked).
    CVxShaderParamStorage* FindRunHead();
    const CVxShaderParamStorage* FindRunHead() const;
    void Notify(bool deleted);

    friend class CVxLayerArray;

    CVxGradingParamStorage* m_pOwner = nullptr;  // not owned
    CVxLayerArray* m_pList = nullptr;            // not owned
};

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// What a keyframe editor needs of an object with keys: list them, delete and
// move them, and a link back to the editor that the object calls after it
// has changed keys on its own.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/objects/VxUndoableObject.h"

VX_NAMESPACE_BEGIN

/// The link between an animated object and the host's keyframe editor.
/// Not owned by the editor. One thread at a time.
class VX_API CVxKeyframeEditorInterface : public CVxUndoableObject {
public:
    /// The editor's side of the link: implemented by the host, which keeps it
    /// alive while it is set.
    class VX_API ILink {
    public:
        virtual void KeysChanged() = 0;

    protected:
        ~ILink() = default;
    };

    // Times closer than this are one key.
    static constexpr f64 kKeyTimeTolerance = 1e-9;

    CVxKeyframeEditorInterface() = default;
    CVxKeyframeEditorInterface(const CVxKeyframeEditorInterface&) = default;
    CVxKeyframeEditorInterface& operator=(const CVxKeyframeEditorInterface&) = default;
    ~CVxKeyframeEditorInterface() override;

    virtual bool IsAnimated() = 0;
    // The earliest key time, DBL_MAX without keys; kind 0 for a key with its
    // flag set, 1 for one without.
    virtual f64 GetFirstKeyTime(u32* kind) = 0;
    // The earliest key at or after t + 1e-9, or t - 1 (kind untouched) when
    // there is none: an editor walks the keys until the result stops growing.
    virtual f64 GetNextKeyTime(f64 t, u32* kind) = 0;
    virtual void DeleteKeyAt(f64 t) = 0;
    virtual void MoveKeyAt(f64 from, f64 to) = 0;
    virtual void SetEditorLink(ILink* link) { m_pEditorLink = link; }
    virtual ILink* GetEditorLink() { return m_pEditorLink; }
    virtual void NotifyKeysChanged() {}

protected:
    ILink* m_pEditorLink = nullptr;  // not owned
};

VX_NAMESPACE_END

#pragma once
// CVxFloatingWindow: the stereo floating window. For each eye four animated
// corners (top-left, bottom-left, top-right, bottom-right), each a
// percentage of the frame width measured in from the nearer side, give a
// window whose left and right edges may slant; the picture outside it is
// masked. The first curve (left eye, top-left) carries the key times of
// all eight, so keys are found there and edited at the same index in each.
//
//   <lefteye>
//     <topleft>"4,0:0@0"</topleft> ... <bottomright>"..."</bottomright>
//   </lefteye>
//   <righteye> ... </righteye>
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/objects/VxUndoableObject.h"
#include "imaging/foundation/objects/VxUniqueObject.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/model/VxKeyframeEditorInterface.h"

VX_NAMESPACE_BEGIN

class CVxXMLFile;

/// The stereo floating-window edges of a grading, with their XML form.
/// The caller owns it (Release); copies share data until written. One
/// thread at a time per object.
class VX_API CVxFloatingWindow : public CVxUniqueObject, public CVxKeyframeEditorInterface, public CVxUndoData {
    VX_DECLARE_CLASS_ID(CVxFloatingWindow);

    enum : u32 { kTopLeft = 0, kBottomLeft = 1, kTopRight = 2, kBottomRight = 3, kCornerCount = 8 };

    // One zero key per curve, at time 0.
    CVxFloatingWindow();
    // A new id and name; everything else copied.
    CVxFloatingWindow(const CVxFloatingWindow& other);
    CVxFloatingWindow& operator=(const CVxFloatingWindow&) = delete;
    ~CVxFloatingWindow() override;

    // Copies time, mark, editor link and curves; keeps id and name.
    void Assign(const CVxFloatingWindow& other);

    // ---- undo: a snapshot is an independent copy ----
    CVxUndoData* GetUndoData() override;
    void RestoreUndoData(CVxUndoData* data) override;
    u64 GetMemorySize() const override;

    // ---- keyframe editor ----
    bool IsAnimated() override;
    f64 GetFirstKeyTime(u32* kind) override;
    f64 GetNextKeyTime(f64 t, u32* kind) override;
    void DeleteKeyAt(f64 t) override;
    void MoveKeyAt(f64 from, f64 to) override;

    // ---- editing at the current time ----
    void SetCurrentTime(f64 t);
    f64 GetCurrentTime() const { return m_dCurrentTime; }
    bool IsOnKey() const { return m_bOnKey != 0; }
    // corner 0-7: left eye 0-3, right eye 4-7.
    void SetCornerValue(u32 corner, f64 value);
    void ToggleKeyAtCurrentTime();
    void DeleteKeyAtCurrentTime();
    // One key per curve at the first key time, holding the current values.
    void RemoveAnimation();
    void ShiftKeyTimes(f64 offset);
    // The time of the key from which the window stays constant up to the
    // current time; false while it still moves.
    bool GetHeldKeyTime(f64& time) const;
    // Animated, or some curve's first key is above zero.
    bool IsActive() const;

    const CVxString& GetName() const { return m_Name; }
    CVxAnimation& GetCorner(u32 corner) { return m_aCorners[corner < kCornerCount ? corner : 0]; }
    const CVxAnimation& GetCorner(u32 corner) const { return m_aCorners[corner < kCornerCount ? corner : 0]; }

    // Edge positions in pixels (top-left, bottom-left, top-right,
    // bottom-right x) and the slant factors of the left and right edges for
    // one eye (0 left, 1 right) at the current time.
    void Evaluate(i32 width, i32 height, f64 edges[4], f64 factors[2], u8 eye) const;

    void WriteXML(CVxString& out, u32 indent) const;
    // The reader is on the start tag of the element holding the eyes (or at
    // the start of a document of eyes). Null when a curve text is refused;
    // XML errors pass through as CVxXMLParseError. With verticalEdges the
    // bottom corners copy the top ones.
    static CVxFloatingWindow* FromXML(CVxXMLFile& reader, bool verticalEdges);

private:
    void CallEditorLink();
    // The index of the first curve's key within 1e-9 of t, or kNone.
    u32 KeyAt(f64 t) const;

    CVxString m_Name;
    f64 m_dCurrentTime = 0.0;
    u8 m_bOnKey = 1;
    CVxAnimation m_aCorners[kCornerCount];
};

VX_NAMESPACE_END

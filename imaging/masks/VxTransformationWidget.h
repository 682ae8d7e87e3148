#pragma once
// CVxTransformationWidget: the on-screen manipulator that moves, scales,
// shears, turns and feathers a selection. This part holds its placement,
// the bookkeeping that lets it undo what it applied, and the three user
// settings that fix its size, opacity and lever length for the process.
// Every change to the thing being edited goes through the six virtual
// target operations, which do nothing here.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/maths/VxVector.h"

VX_NAMESPACE_BEGIN

/// An on-screen manipulator over a target (derived classes apply the
/// changes). The creator owns it and may delete it through this class. One
/// thread at a time per widget; the constructor may run on any thread (the
/// settings are read once per process under a lock).
class VX_API CVxTransformationWidget {
public:
    // Operation codes of the numeric steps and resets.
    enum class EOperation : i32 {
        Move = 0,
        Scale,
        Shear,
        Rotate,
        Feather,
        ResetPosition,
        ResetScale,
        ResetShear,
        ResetRotation,
        ResetFeather,
    };
    // Hit codes of the handles.
    enum EHandle : u32 {
        None = 0,
        CentreDisc,
        ArrowX,
        ArrowY,
        CornerSquare,
        RotationRing,
        FeatherBand,
        ShearX,
        ShearY,
    };

    // Note the order: it differs from the fields'.
    CVxTransformationWidget(bool rotateAlone, bool shearHandles, bool featherHandle);
    // Every field but the grabbed handle, which becomes None.
    CVxTransformationWidget(const CVxTransformationWidget& other);
    CVxTransformationWidget& operator=(const CVxTransformationWidget&) = delete;
    virtual ~CVxTransformationWidget();

    // Reads "Application.TransformationWidget.Scale", ".Opacity" and
    // ".Sensitivity" from the user settings once per process. A read that
    // throws leaves them unread, so the next call tries again.
    static void LoadSettings();
    // Pixels per widget unit, its reciprocal, the alpha multiplier and the
    // lever length S of the scale, shear and feather handles.
    static f64 GetPixelScale();
    static f64 GetPixelScaleReciprocal();
    static f32 GetOpacity();
    static f64 GetLever();

    // Places the widget; a new position becomes the home position, a new
    // angle (more than 1e-9 away) clears the reset bookkeeping.
    void SetTransform(const f64 position[2], f64 angle);
    // Always true: widgets are drawn whenever their owner draws.
    static bool IsVisible() { return true; }

    // ---- handles ----
    // The handle under a point in widget units (the local frame).
    EHandle HitTest(const f64 local[2]) const;
    // Whether the point (mirrored across y = x when transposed) lies in one
    // of count triangles of six doubles each.
    static bool HitTriangles(const f64 point[2], const f64* triangles, u32 count, bool transposed);
    // Grabs the handle under a data point; pixelScale is Draw's scale.
    void BeginDrag(const f64 point[2], const f64 pixelScale[2]);
    bool IsOverHandle(const f64 point[2], const f64 pixelScale[2]) const;
    // Immediate-mode drawing in the caller's current GL context: screen =
    // scale * data + offset. Leaves blending and line smoothing off.
    void Draw(const f64 scale[2], const f64 offset[2], bool active) const;
    void DrawTriangles(const f64 centre[2], const f64* triangles, u32 count, const f32 colour[4], bool transposed) const;
    void DrawOutline(const f64 centre[2]) const;
    // ---- interaction ----
    // Applies the mouse motion since the last accepted point to the grabbed
    // handle. A non-finite point changes nothing.
    void Drag(const f64 point[2], bool widgetOnly, u8 edgeMode, bool createKeys);
    // One numeric step or reset (EOperation); value holds two doubles for
    // codes 0, 1, 2, 5, 6, 7, one for 3 and 4, none for 8 and 9. A
    // non-finite value changes nothing.
    void ApplyOperation(i32 operation, const f64* value, bool widgetOnly, u8 edgeMode, bool createKeys);
    // ---- the target: the base versions change nothing ----
    virtual bool HasSelection() { return true; }
    virtual void Translate(const f64 delta[2], u8 edgeMode, bool createKeys);
    virtual void Scale(const f64 factors[2], u8 edgeMode, bool createKeys);
    virtual void Shear(const f64 amounts[2], u8 edgeMode, bool createKeys);
    virtual void Rotate(const f64* angle, u8 edgeMode, bool createKeys);
    virtual void Feather(f64 amount, u8 edgeMode, bool createKeys);
    // True when the derived class handled the reset (codes 5 to 9) itself.
    virtual bool Reset(i32 operation, bool x, bool y, u8 edgeMode, bool createKeys);

    bool m_bRotateAlone;
    bool m_bFeatherHandle;
    bool m_bShearHandles;
    CVx2Vector m_ptPosition;
    f64 m_dAngle;
    f64 m_dCos = 1.0;
    f64 m_dSin = 0.0;
    CVx2Vector m_ptHome;
    CVx2Vector m_ptResetScale{1.0, 1.0};
    CVx2Vector m_ptResetShear;
    f64 m_dAppliedFeather = 0.0;
    u32 m_nDragHandle = None;
    CVx2Vector m_ptLastMouse;
};

VX_NAMESPACE_END

#pragma once
// CVxColorCurveManager: the nine input transfer curves (camera and file
// encodings to scene-linear and back), each with a display name, CPU
// conversions in single precision and fragment-program snippets. A curve's
// position in the list is its number ("InputCurve" of the CPU engine).
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxCompactArray.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

/// The nine built-in input transfer curves, by number; GetInstance is the
/// process's list. The curves belong to the manager. Nothing changes after
/// construction, so any thread may read it.
class VX_API CVxColorCurveManager {
public:
    /// One transfer curve, owned by its manager; its conversions are const
    /// and may run on several threads.
    class VX_API IColorCurve {
    public:
        virtual ~IColorCurve();
        virtual CVxString GetDisplayName() const = 0;
        virtual void ToLinear(f32 (&rgb)[3]) const = 0;
        virtual void FromLinear(f32 (&rgb)[3]) const = 0;
        virtual const char* GetShaderToLinear() const = 0;
        virtual const char* GetShaderFromLinear() const = 0;
    };
    class CLinearCurve;
    class CArriscanCurve;
    class CLogCV2Curve;
    class CLogCV3Curve;
    class CSLogACurve;
    class CCineonCurve;
    class CREDlogCurve;
    class CPanalogCurve;
    class CJPEGGammaCurve;

    enum : u32 { kLinear = 0, kArriscan, kLogCV2, kLogCV3, kSLogA, kCineon, kREDlog, kPanalog, kJPEGGamma, kCurveCount };

    static CVxColorCurveManager& GetInstance();

    CVxColorCurveManager();
    virtual ~CVxColorCurveManager();
    CVxColorCurveManager(const CVxColorCurveManager&) = delete;
    CVxColorCurveManager& operator=(const CVxColorCurveManager&) = delete;

    u32 GetCount() const { return m_Curves.GetCount(); }
    // Null past the end.
    const IColorCurve* GetCurve(u32 index) const { return index < m_Curves.GetCount() ? m_Curves.GetAt(index) : nullptr; }

private:
    CVxDeletingCompactArray<IColorCurve> m_Curves;
};

VX_NAMESPACE_END

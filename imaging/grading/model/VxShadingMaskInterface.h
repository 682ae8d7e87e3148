#pragma once
// What the grading needs of a shading mask. The masks sit above the grading,
// so the grading declares the interface and the masks library implements it
// and registers the factory that makes and reads masks. Without a factory a
// layer simply has no mask.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/objects/VxSharedObject.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/model/VxKeyframeEditorInterface.h"

VX_NAMESPACE_BEGIN

class CVxXMLFile;

namespace Tintora {

/// A shading mask as the grading sees it; made by the registered factory
/// (the masks library). Shared object: Release what you were given. One
/// thread at a time per mask.
class VX_API IVxShadingMask : public CVxKeyframeEditorInterface, public CVxSharedObject {
public:
    /// Makes masks for the grading; the masks library registers one at
    /// start-up and keeps it alive.
    class VX_API IFactory {
    public:
        // A new empty mask of the kind, with one reference.
        virtual IVxShadingMask* poCreate(u32 kind) = 0;
        // The mask from its element (the reader is on the mask element's start
        // tag), read through its end tag; one reference, or null with error
        // set when it is malformed.
        virtual IVxShadingMask* poReadXML(CVxXMLFile& reader, CVxString& error) = 0;

    protected:
        ~IFactory() = default;
    };

    IVxShadingMask() = default;
    IVxShadingMask(const IVxShadingMask&) = delete;
    IVxShadingMask& operator=(const IVxShadingMask&) = delete;
    ~IVxShadingMask() override;

    // Not owned; null removes it. Set once at start-up, before gradings exist.
    static void SetFactory(IFactory* factory);
    static IFactory* GetFactory();
    // Through the factory; null without one.
    static IVxShadingMask* poCreate(u32 kind);
    static IVxShadingMask* poReadXML(CVxXMLFile& reader, CVxString& error);

    // A copy with its own id and name and a copy of the data, one reference.
    virtual IVxShadingMask* poCopy() const = 0;
    virtual u32 GetKind() const = 0;
    // "*mask" followed by the mask's id.
    virtual const CVxString& GetName() const = 0;
    // Not parametric and every contour holds one empty point set.
    virtual bool IsEmpty() const = 0;
    // Evaluates the animated point attributes of every contour at t.
    virtual void EvaluateAt(f64 t) = 0;
    // Moves the key times of every contour by offset.
    virtual void ShiftKeyTimes(f64 offset, bool animatedOnly) = 0;
    // Maps them through the mapper, forwards or back.
    virtual void MapKeyTimes(CVxAnimation::IMapper& mapper, bool forward, bool animatedOnly) = 0;
    // Copy-on-write detach of the mask's data.
    virtual void MakeDataUnique() = 0;
    // Tells the mask listeners that the mask changed.
    virtual void NotifyChanged() = 0;
    // Appends the body elements of the mask's element.
    virtual void WriteXMLBody(CVxString& out, u32 indent, bool flag) const = 0;

    // What the colour panel shows of a vignette.
    virtual f64 GetMidpoint() const = 0;
    virtual void SetMidpoint(f64 value) = 0;
    virtual f64 GetRoundness() const = 0;
    virtual void SetRoundness(f64 value) = 0;
    virtual f64 GetFeather() const = 0;
    virtual void SetFeather(f64 value) = 0;
};

}  // namespace Tintora

VX_NAMESPACE_END

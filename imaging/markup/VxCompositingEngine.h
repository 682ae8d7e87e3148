#pragma once
// The compositing engines' common interface: a composition program, a data
// provider and an output frame buffer in; pixels, an error code and a pass
// count out. The CPU engine implements it.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

class CVxFrameBuffer;
class CVxThread;
class IVxCompDataProvider;

namespace Tintora {
class CVxComplexFrameBuffer;
}

/// A compositing engine. One render at a time per engine, on the calling
/// thread; read the error, warning, message and pass count after bRender
/// returned.
class VX_API IVxCompositingEngine {
public:
    /// Render error codes (0 none).
    enum ERenderError : u32 {
        kNoError = 0,
        kEmptyProgramOrOutput = 1,
        kBadStretch = 2,
        kPushOnEmptyStack = 3,
        kPopWithoutSaved = 4,
        kTooFewLUTOperands = 5,
        kUnknownOperator = 6,
        kNoFloatingWindow = 8,
        kQueueOnEmptyStack = 9,
        kTooFewOperands = 10,
        kOperatorFailed = 11,
        kQueuedOperatorFailed = 12,
        kNoTemplate = 13,
        kNoLUTOnOperand = 14,
        kLUTFileFailed = 15,
        kMissingInput = 17,
        kAborted = 20,
        kNoFinalFrame = 21,
        kOtherFailure = 255,
    };

    virtual ~IVxCompositingEngine() = default;
    virtual bool IsAvailable() = 0;
    virtual void Slot2() {}
    virtual u32 GetEngineKind() = 0;
    virtual void Slot4() {}
    /// Runs the program into output. renderSize and frameSize are (width,
    /// height), rect (left, top, right, bottom); pixelSize is the render's
    /// scale against full resolution; false with GetRenderError set.
    virtual bool bRender(CVxString& program, IVxCompDataProvider* provider, const u32* renderSize, const u32* frameSize, const i32* rect,
                         CVxFrameBuffer* output, void* reserved1, void* reserved2, bool floatingWindowEye, u8 eye, bool readout,
                         f64 pixelSize, u32 version) = 0;
    virtual u32 GetRenderError() = 0;
    virtual u32 GetTextureWarning() = 0;
    virtual bool Slot8() { return false; }
    virtual bool Slot9() { return false; }
    virtual CVxString* GetRenderErrorMessage() = 0;
    virtual void* Slot11() { return nullptr; }
    virtual u32 GetPassCounter() = 0;
    /// Drops every cached operator that uses the effect.
    virtual void InvalidateEffect(const CVxString& effect) = 0;
    virtual void SetInputTexture(CVxThread* handle, u32 unit, bool eye) = 0;
    virtual Tintora::CVxComplexFrameBuffer* GetInputTextureBuffer(CVxThread* handle, u32 unit) = 0;
};

VX_NAMESPACE_END

#pragma once
// CVxFraming: how a source picture is framed into an output picture: an
// optional crop, a resample of what the crop keeps, a pixel-aspect
// correction and an output size with a fit mode. Stored as a <framing>
// section of the restricted XML; gives the sizes of each stage and the
// transformation that places the picture. The object is its own undo
// snapshot.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/foundation/objects/VxUndoableObject.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/VxCropResample.h"

VX_NAMESPACE_BEGIN

class CVxError;
class CVxXMLFile;
struct SVxImageTransform;

struct SVxFrameSize {
    u32 width = 0;
    u32 height = 0;
    bool operator==(const SVxFrameSize&) const = default;
};

/// How a source frame is framed into an output: crop, fit, placement and the
/// transformation they give, read and written as XML, with undo snapshots.
/// A value type: the caller owns every instance and what GetUndoData
/// returns. One thread per instance; distinct instances on any threads.
class VX_API CVxFraming : public CVxUndoableObject, public CVxUndoData {
    VX_DECLARE_CLASS_ID(CVxFraming);

    // Output fit modes; any other value covers the output like kFitFill.
    enum : u32 { kFitNone = 0, kFitInside = 1, kFitFill = 2, kFitStretch = 3 };

    CVxFraming();
    CVxFraming(const CVxFraming& other);
    ~CVxFraming() override;
    // The members only.
    CVxFraming& operator=(const CVxFraming& other);
    bool operator==(const CVxFraming& other) const;

    // ---- undo: a snapshot is a full copy ----
    CVxUndoData* GetUndoData() override;
    void RestoreUndoData(CVxUndoData* data) override;
    u64 GetMemorySize() const override;

    // Crop, resample and pixel aspect change nothing; enable, fit and output
    // size are not consulted.
    bool IsIdentity() const;

    SVxFrameSize GetResampledSize(SVxFrameSize input) const;
    // With aspect (two factors) that aspect; else the framing's own when
    // enabled.
    SVxFrameSize ApplyPixelAspect(SVxFrameSize size, const f64* aspect = nullptr) const;
    SVxFrameSize GetOutputSize(SVxFrameSize size) const;
    void GetOutputFitScale(SVxFrameSize input, SVxFrameSize output, f64& sx, f64& sy) const;
    // Picture a inside stage b, output of size c: where the picture and the
    // scaled stage (canvas) lie, and the output's window on the canvas.
    void GetOutputPlacement(SVxFrameSize picture, SVxFrameSize stage, SVxFrameSize output, CVxRect& pictureRect, CVxRect& canvas,
                            CVxRect& window) const;
    // Extends t by the crop's centring, the resample's scale and the pixel
    // aspect (the given one, or the framing's own when enabled).
    void BuildTransform(SVxFrameSize input, SVxImageTransform& t, const f64* aspect = nullptr) const;

    void Write(CVxString& out, u32 indent) const;
    // The reader is on the <framing> start tag. A new framing (share count
    // 1) or null with a localised error in *ppError. XML errors pass through
    // as CVxXMLParseError.
    static CVxFraming* Read(CVxXMLFile& reader, CVxError** ppError);

    SVxCropDefinition m_Crop;
    SVxResampleDefinition m_Resample;
    f64 m_dPixelAspectX = 1.0;
    f64 m_dPixelAspectY = 1.0;
    u32 m_uOutputFit = kFitNone;
    SVxResampleDefinition m_OutputSize;
    u8 m_bEnable = 0;
};

VX_NAMESPACE_END

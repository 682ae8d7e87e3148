#pragma once
// CVxFrameBuffer: the abstract image that every frame buffer derives from.
// Besides the pixel interface (rows reached through a top-row-first row
// table) it carries what travels with a frame: row direction and channel
// order, how encoded samples decode (YUV matrix or colour-filter mosaic),
// the full-resolution size, named properties, the pipeline path and the
// aspect-ratio correction.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/foundation/objects/VxRunTimeTypeInfo.h"
#include "imaging/foundation/objects/VxUniqueObject.h"
#include "imaging/framebuffer/VxPipelinePath.h"
#include "imaging/storage/VxPropertyList.h"

VX_NAMESPACE_BEGIN

class CVxFile;

/// The abstract frame: derived buffers own their pixels (or view another
/// frame's) and are deleted by whoever created them. Not thread-safe: one
/// thread changes a frame at a time; const calls may run side by side.
class VX_API CVxFrameBuffer : public CVxRunTimeTypeInfo, public CVxUniqueObject {
    VX_DECLARE_CLASS_ID(CVxFrameBuffer);

public:
    // Channel orders.
    static constexpr u32 kOrderBGR = 0;
    static constexpr u32 kOrderRGB = 1;
    // Mosaic patterns.
    static constexpr u32 kMosaicGBRG = 1;
    static constexpr u32 kMosaicBGGR = 2;
    static constexpr u32 kMosaicRGGB = 3;
    static constexpr u32 kMosaicGRBG = 4;

    ~CVxFrameBuffer() override;
    CVxFrameBuffer(const CVxFrameBuffer&) = delete;
    CVxFrameBuffer& operator=(const CVxFrameBuffer&) = delete;

    // --- The frame interface, in slot order.
    // (Re)creates the pixel storage; options belong to the concrete class.
    virtual bool Allocate(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp, u64 minimumBytes, const void* options) = 0;
    virtual u8* GetWritableData() = 0;
    // First stored byte, null without storage.
    virtual const u8* GetData() const = 0;
    virtual u64 GetOffset() const = 0;
    virtual void SetOffset(u64 offset) = 0;
    // One pointer per row, top row first whatever the storage direction.
    virtual u8* const* GetWritableRowTable() = 0;
    virtual const u8* const* GetRowTable() const = 0;
    virtual u32 GetWidth() const = 0;
    virtual u32 GetHeight() const = 0;
    virtual u32 GetBytesPerPixel() const = 0;
    virtual u32 GetLineStride() const = 0;
    virtual u32 GetImageBytes() const;
    virtual u64 GetBufferSize() const = 0;
    virtual bool IsDeviceFrame() const;
    virtual CVxFrameBuffer* Clone() const = 0;
    // Keeps the inside of the rectangle (corners in any order; clamped to
    // the frame).
    virtual void Crop(const CVxRect& rect) = 0;
    // Toggles the bottom-up flag without moving stored bytes.
    virtual void FlipBottomUp() = 0;
    virtual void FillTestPattern() = 0;
    virtual CVxFrameBuffer* CreateEmpty(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp) const = 0;
    virtual void GetPixel(u32 x, u32 y, u8& red, u8& green, u8& blue, u8& alpha) const = 0;
    virtual bool IsBottomUp() const;
    virtual u32 GetChannelOrder() const;
    // Relabels without touching pixels.
    virtual void SetChannelOrderValue(u32 order);
    // Reorders the stored pixels; true when the frame holds the order after.
    virtual bool ConvertChannelOrder(u32 order) = 0;
    virtual bool SetRGBOrder();
    virtual bool HasAlpha() const = 0;
    virtual void StripAlpha() = 0;
    virtual void AlignForFile(const CVxFile& file);
    // False when any pixel had to be limited.
    virtual bool LimitChroma() = 0;

    // --- Attributes shared by every frame.
    // Makes this frame carry the source's attributes; withEncoding also
    // takes the description of encoded samples (set when the result holds
    // the same kind of samples as the source).
    void CopyAttributes(const CVxFrameBuffer& source, bool withEncoding);
    // From the property "Internal.AspectRatioCorrection" ("x:y", each factor
    // 0.1 .. 10).
    void ReadAspectRatioCorrection();
    // Encoded flag and decode matrix from the global YUV coefficients.
    i32 SetYUVMatrixFromSettings();

    CVxPropertyList& GetProperties() { return *m_pProperties; }
    const CVxPropertyList& GetProperties() const { return *m_pProperties; }
    CVxPipelinePath& GetPipelinePath() { return *m_pPipelinePath; }
    const CVxPipelinePath& GetPipelinePath() const { return *m_pPipelinePath; }

    bool m_bEncoded = false;
    // Row r gives output channel r as c0 s0 + c1 s1 + c2 s2 + c3.
    f32 m_afDecodeMatrix[12] = {};
    u32 m_uEncodedLayoutVariant = 0;
    bool m_bMosaic = false;
    bool m_bLogCPending = false;
    u32 m_uMosaicPattern = 0;
    u32 m_uFullWidth = 0;   // 0: the buffer's own width
    u32 m_uFullHeight = 0;  // 0: the buffer's own height
    f64 m_dAspectCorrectionX = 1.0;
    f64 m_dAspectCorrectionY = 1.0;
    bool m_bAspectCorrectionSet = false;

protected:
    CVxFrameBuffer();
    // Exchanges every attribute above with the other frame's, and the
    // orientation, channel order, properties and history.
    void SwapAttributes(CVxFrameBuffer& other);

    bool m_bBottomUp = false;
    u32 m_uChannelOrder = kOrderRGB;

private:
    // Held through pointers so that two frames can exchange them.
    std::unique_ptr<CVxPropertyList> m_pProperties;
    std::unique_ptr<CVxPipelinePath> m_pPipelinePath;
};

VX_NAMESPACE_END

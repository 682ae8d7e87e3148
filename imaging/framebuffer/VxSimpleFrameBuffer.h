#pragma once
// CVxSimpleFrameBuffer: the plain 8-bit interleaved frame, 3 bytes per
// pixel (no alpha) or 4 (alpha in byte 3), rows padded to 4 bytes, pixels in
// a reference-counted shared buffer that views (crops, other buffers over
// the same storage) share. It is the canvas of a small 2D drawing set:
// rectangles, frames, lines, anti-aliased thick lines, pixels, and copies
// from other frames with clipping, compositing and 2x magnification.
//
// Colours are 32-bit values with red in bits 0-7, green 8-15, blue 16-23
// and alpha 24-31; 4-byte pixels hold premultiplied colour.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/foundation/maths/VxVector.h"
#include "imaging/framebuffer/VxFrameBuffer.h"
#include "imaging/storage/VxValue.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
class CVxSharedBuffer;
}
class CVxFont;

/// The 8-bit interleaved frame and its drawing set. Pixels live in a shared
/// buffer that views share by reference; each frame is deleted by its
/// creator. One thread draws on a frame at a time. Drawing clips to the
/// frame (and the optional clip); false from Allocate, a copy or a rotation
/// means the size or target was refused and nothing changed.
class VX_API CVxSimpleFrameBuffer : public CVxFrameBuffer {
    VX_DECLARE_CLASS_ID(CVxSimpleFrameBuffer);

public:
    // Largest width and height a buffer is given.
    static constexpr u32 kMaxDimension = 0xFFFFE;

    // Over the caller's storage (one reference taken). Storage smaller than
    // the rows need, or sizes beyond the limits, give an empty buffer.
    CVxSimpleFrameBuffer(Tintora::CVxSharedBuffer* storage, u32 width, u32 height, u32 bytesPerPixel, bool bottomUp);
    // Empty (0 x 0) over a new storage of its own.
    explicit CVxSimpleFrameBuffer(bool doubleResolution = false);
    ~CVxSimpleFrameBuffer() override;

    // Null when the buffer cannot be allocated.
    static CVxSimpleFrameBuffer* Create(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp);

    // --- Frame interface
    // bytesPerPixel 3 or 4; width and height up to kMaxDimension.
    bool Allocate(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp, u64 minimumBytes, const void* options) override;
    u8* GetWritableData() override;
    const u8* GetData() const override;
    u64 GetOffset() const override { return m_nOffset; }
    void SetOffset(u64 offset) override;
    u8* const* GetWritableRowTable() override { return m_ppRows; }
    const u8* const* GetRowTable() const override { return m_ppRows; }
    u32 GetWidth() const override { return m_uWidth; }
    u32 GetHeight() const override { return m_uHeight; }
    u32 GetBytesPerPixel() const override { return m_uBytesPerPixel; }
    u32 GetLineStride() const override { return m_uStride; }
    u64 GetBufferSize() const override;
    CVxFrameBuffer* Clone() const override;
    // A view: offset, width and height change, stride and storage stay.
    // Top and bottom count stored rows from the start of the storage.
    void Crop(const CVxRect& rect) override;
    void FlipBottomUp() override;
    // 32 x 32 tiles, red falling and green rising to the right, blue rising
    // downwards.
    void FillTestPattern() override;
    CVxFrameBuffer* CreateEmpty(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp) const override;
    // All zero outside the buffer or without pixels; alpha 0 on 3-byte pixels.
    void GetPixel(u32 x, u32 y, u8& red, u8& green, u8& blue, u8& alpha) const override;
    bool ConvertChannelOrder(u32 order) override;
    bool HasAlpha() const override { return m_uBytesPerPixel > 3; }
    void StripAlpha() override;
    // Aligns the data start for unbuffered reads of the file, as long as the
    // rows still fit the storage after it.
    void AlignForFile(const CVxFile& file) override;
    bool LimitChroma() override;

    Tintora::CVxSharedBuffer* GetStorage() const { return m_pStorage; }
    bool IsDoubleResolution() const { return m_bDoubleResolution; }
    void SetDoubleResolution(bool on) { m_bDoubleResolution = on; }
    // The same picture at twice the resolution (not owned), or null.
    CVxSimpleFrameBuffer* GetDoubleResolutionCompanion() const { return m_pCompanion; }
    void SetDoubleResolutionCompanion(CVxSimpleFrameBuffer* companion) { m_pCompanion = companion; }
    // The colour with red and blue exchanged unless the order is RGB.
    u32 ToBufferColour(u32 colour) const;
    static u32 Premultiply(u32 colour);

    // --- Drawing (a null clip is the whole buffer; drawing never leaves
    // the buffer whatever the clip).
    void Clear(u32 colour);
    void FillRect(const CVxRect& rect, u32 colour, const CVxRect* clip);
    void BlendRect(const CVxRect& rect, u32 colour, const CVxRect* clip);
    // One-pixel outlines; the rectangle's corners are taken as given.
    void DrawFrame(const CVxRect& rect, u32 colour, const CVxRect* clip);
    void BlendFrame(const CVxRect& rect, u32 colour, const CVxRect* clip);
    // Horizontal and vertical lines include both ends; other lines leave
    // out the last point.
    void DrawLine(SVxPoint p0, SVxPoint p1, u32 colour, const CVxRect* clip);
    void BlendLine(SVxPoint p0, SVxPoint p1, u32 colour, const CVxRect* clip);
    // A segment of the given width with round ends and a one-pixel soft
    // edge; non-finite end points or a width below -1 draw nothing.
    void DrawLineAntialiased(CVx2Vector p0, CVx2Vector p1, u32 colour, double width, const CVxRect* clip);
    void SetPixel(SVxPoint p, u32 colour);
    // Colour bytes scaled by (colour byte + 1) / 256; alpha kept.
    void MultiplyByColour(u32 colour);
    void SetAlpha(u8 value);
    // The text with its bottom-left at position (the bottom of the last
    // line's descent), clipped to the buffer. Defined with the fonts.
    void DrawText(const CVxString& text, SVxPoint position, CVxFont* font, f32 size, u32 colour);

    // --- Copies
    // Copies sourceRect of any frame to destPoint, clipped; composite blends
    // premultiplied 4-byte sources over this buffer. A double-resolution
    // buffer draws ordinary sources magnified 2x.
    void BlitFrom(const CVxFrameBuffer& source, const CVxRect& sourceRect, SVxPoint destPoint, const CVxRect* clip, bool composite);
    void BlitFrom(const CVxFrameBuffer& source, SVxPoint destPoint, const CVxRect* clip, bool composite);
    // Allocate the target (4 or 3 bytes per pixel, this orientation) and
    // copy into it; false when the target cannot be allocated.
    bool CopyTo32(CVxFrameBuffer& target, u8 alpha) const;
    bool CopyTo24(CVxFrameBuffer& target) const;
    // 4-byte pixels: mode 0 writes the columns left to right, each top to
    // bottom, as the new stored rows; mode 1 right to left, each bottom to
    // top. False (nothing changed) otherwise.
    bool Rotate90(u32 mode);
    // Exchanges the whole state of two buffers (the unique ids stay).
    void Swap(CVxSimpleFrameBuffer& other);

    // Cohen-Sutherland clip of a segment to the inclusive box; false when
    // nothing of it is inside.
    static bool ClipLine(SVxPoint& p0, SVxPoint& p1, i32 xmin, i32 ymin, i32 xmax, i32 ymax);

private:
    void RebuildRowTable();
    // The clip intersected with the buffer; false when empty.
    bool EffectiveClip(const CVxRect* clip, CVxRect& out) const;
    u8* PixelAt(i32 x, i32 y) const { return m_ppRows[y] + size_t(x) * m_uBytesPerPixel; }
    // Runs of n pixels along a row or down a column (rows y .. y + n - 1).
    void SolidRun(u8* p, u32 n, u32 colour) const;
    void BlendRun(u8* p, u32 n, u32 colour) const;
    void SolidColumn(i32 x, i32 y, u32 n, u32 colour);
    void BlendColumn(i32 x, i32 y, u32 n, u32 colour);
    void BlendPixel(u8* p, u32 colour) const;
    void SolidPixel(u8* p, u32 colour) const;
    void FillOrBlendRect(const CVxRect& rect, u32 colour, const CVxRect* clip, bool blend);
    void Frame(const CVxRect& rect, u32 colour, const CVxRect* clip, bool blend);
    void Line(SVxPoint p0, SVxPoint p1, u32 colour, const CVxRect* clip, bool blend);
    bool CopyToSize(CVxFrameBuffer& target, u32 bytesPerPixel, u8 alpha) const;
    // BlitFrom once the rectangles are checked and the source cannot overlap.
    void BlitScaled(const CVxFrameBuffer& source, const CVxRect& sourceRect, SVxPoint destPoint, const CVxRect& dest, u32 scale,
                    bool composite);

    u32 m_uWidth = 0;
    u32 m_uHeight = 0;
    u32 m_uBytesPerPixel = 0;
    u8** m_ppRows = nullptr;
    u32 m_uStride = 0;
    Tintora::CVxSharedBuffer* m_pStorage = nullptr;
    u64 m_nOffset = 0;
    bool m_bDoubleResolution = false;
    CVxSimpleFrameBuffer* m_pCompanion = nullptr;
};

VX_NAMESPACE_END

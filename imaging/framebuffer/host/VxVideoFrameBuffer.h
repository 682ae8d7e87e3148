#pragma once
// CVxVideoFrameBuffer: a frame of the host (a host video frame, whose
// pixels may live on a device, or one described by the host's video
// segments) seen as a frame buffer, so that the engines can take its size,
// pixel aspect and memory description. It owns no pixels; the host
// interfaces answer. CopyToComplexFrameBuffer brings the pixels to the CPU.
#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/VxFrameBuffer.h"
#include "imaging/framebuffer/VxRenderQuality.h"
#include "platform/strandbase/SbVideoFrame.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
class CVxComplexFrameBuffer;
}

/// A host video frame seen as a frame buffer: it holds a reference to the
/// host frame (released with it) and owns no pixels, so it cannot be
/// written; CopyToComplexFrameBuffer gives a new CPU frame the caller
/// deletes, or null. One thread at a time.
class VX_API CVxVideoFrameBuffer : public CVxFrameBuffer {
    VX_DECLARE_CLASS_ID(CVxVideoFrameBuffer);

public:
    explicit CVxVideoFrameBuffer(const SB::VideoFrameRef& hostFrame);
    // At a resolution level above 0 the reported size is the segments'
    // halved that many times, and the full size the segments' own.
    CVxVideoFrameBuffer(const SB::VideoFrameRef& videoFrame, u64 frameValue, const BE::VideoSegmentsRef& segments,
                        const SRenderQuality& quality);
    ~CVxVideoFrameBuffer() override;

    bool Allocate(u32, u32, u32, bool, u64, const void*) override { return false; }
    u8* GetWritableData() override { return nullptr; }
    const u8* GetData() const override;
    u64 GetOffset() const override { return 0; }
    void SetOffset(u64) override {}
    u8* const* GetWritableRowTable() override { return nullptr; }
    const u8* const* GetRowTable() const override { return nullptr; }
    u32 GetWidth() const override;
    u32 GetHeight() const override;
    u32 GetBytesPerPixel() const override;
    u32 GetLineStride() const override;
    u32 GetImageBytes() const override;
    u64 GetBufferSize() const override;
    // Also true without a host frame (segments only).
    bool IsDeviceFrame() const override;
    CVxFrameBuffer* Clone() const override { return nullptr; }
    void Crop(const CVxRect&) override {}
    void FlipBottomUp() override {}
    void FillTestPattern() override {}
    CVxFrameBuffer* CreateEmpty(u32, u32, u32, bool) const override { return nullptr; }
    // An 8-bit pixel of a frame in host memory (blue first); 0 for other
    // frames and outside the frame.
    void GetPixel(u32 x, u32 y, u8& red, u8& green, u8& blue, u8& alpha) const override;
    bool IsBottomUp() const override { return false; }
    u32 GetChannelOrder() const override { return kOrderBGR; }
    void SetChannelOrderValue(u32) override {}
    bool ConvertChannelOrder(u32) override { return false; }
    bool SetRGBOrder() override { return false; }
    bool HasAlpha() const override { return true; }
    void StripAlpha() override {}
    bool LimitChroma() override { return false; }

    // The pixels as a new BGR(A) frame (the caller's): 8 bits, 16-bit
    // integer, half or float by the host format, downloaded first from a
    // device. Null for other formats and when the host or the device fails.
    Tintora::CVxComplexFrameBuffer* CopyToComplexFrameBuffer() const;

    u64 GetFrameValue() const { return m_uFrameValue; }
    const SRenderQuality& GetRenderQuality() const { return m_Quality; }

private:
    void TakeAspect(const moxmediatypes::PixelAspectRatio& aspect);

    SB::VideoFrameRef m_HostFrame;
    SB::VideoFrameRef m_VideoFrame;
    u64 m_uFrameValue = 0;
    BE::VideoSegmentsRef m_Segments;
    SRenderQuality m_Quality;
};

VX_NAMESPACE_END

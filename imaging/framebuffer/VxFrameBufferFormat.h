#pragma once
// SVxFrameBufferFormat: the explicit pixel format of a complex frame buffer
// (channel set, sample precision, channel order, byte order, row direction,
// requested storage and minimum line stride), and the history step that
// records a format as one line of text.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/VxPipelinePath.h"

VX_NAMESPACE_BEGIN

/// A complex frame buffer's pixel format: a plain value, copied freely and
/// safe to read from several threads.
struct VX_API SVxFrameBufferFormat {
    // Types: the channel count sits in bits 8..15.
    static constexpr u32 kTypeIntensity = 256;
    static constexpr u32 kTypeRGB = 768;
    static constexpr u32 kTypeRGBA = 1024;
    // Precision indexes.
    static constexpr u32 kPrecision8 = 0;
    static constexpr u32 kPrecision10 = 1;
    static constexpr u32 kPrecision10Plus2 = 2;
    static constexpr u32 kPrecision16Int = 3;
    static constexpr u32 kPrecision16Float = 4;
    static constexpr u32 kPrecision32Int = 5;
    static constexpr u32 kPrecision32Float = 6;
    static constexpr u32 kPrecisionCount = 7;
    // Channel orders.
    static constexpr u32 kOrderBGR = 0;
    static constexpr u32 kOrderRGB = 1;

    u32 type = kTypeRGB;
    u32 precision = kPrecision8;
    u32 channelOrder = kOrderBGR;
    u8 bigEndian = 0;
    u8 topToBottom = 0;
    u64 bufferSize = 0;     // storage to reserve at least; 0: what the image needs
    u32 minLineStride = 0;  // 0: no minimum

    // RGB, 8 bits, blue first, little endian, bottom to top.
    SVxFrameBufferFormat() = default;
    SVxFrameBufferFormat(u32 type, u32 precision, u32 channelOrder, u8 bigEndian, u8 topToBottom, u64 bufferSize, u32 minLineStride);

    // Bits 8..15 of the type as a signed byte; a negative count counts as 0.
    u32 GetChannelCount() const;
    // 0 for an index of 7 or more (formats are not validated).
    u32 BitsPerChannel() const;
    // 0 for 10-bit data of one or four channels: those pixels do not start
    // on byte boundaries.
    u32 BytesPerPixel() const;
    // Bytes per row for the width, never less than minLineStride. 64-bit:
    // huge widths give the exact stride, which callers keeping 32-bit
    // strides must refuse when it does not fit.
    u64 LineStrideFor(u32 width) const;
    // minLineStride := the stride for the width rounded up to 64 bytes (128
    // for 32-bit float), 0 for the other precisions. When that stride does
    // not fit 32 bits minLineStride becomes 0 and the result is false.
    bool SetAlignedLineStride(u32 width);
    // Both describe the same stored pixels; bufferSize takes no part.
    bool IsCompatible(const SVxFrameBufferFormat& other) const;
    // Appends the one-line description ("Format: Type = RGB, ...").
    void AppendText(CVxString& out) const;
};

namespace Tintora {

// A history step holding a format's line, fixed when the step is made.
/// The history step of a format: its text is fixed when it is made. Owned
/// by the pipeline path it is added to; Clone gives the caller a new step
/// (null when memory runs out).
class VX_API CVxFrameBufferFormatStep : public CVxPipelineStep {
    VX_DECLARE_CLASS_ID(CVxFrameBufferFormatStep);

public:
    explicit CVxFrameBufferFormatStep(const SVxFrameBufferFormat& format);
    CVxPipelineStep* Clone() const override;
    void AppendText(CVxString& out) const override;
    const CVxString& GetText() const { return m_Text; }

private:
    CVxString m_Text;
};

}  // namespace Tintora

VX_NAMESPACE_END

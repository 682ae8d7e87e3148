// The in-place rule that every converter shares.
#include "imaging/framebuffer/VxFrameBufferConverter.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

CVxFrameBufferConverter::~CVxFrameBufferConverter() = default;

bool CVxFrameBufferConverter::CanConvertInPlace(const SVxFrameBufferFormat& source, const SVxFrameBufferFormat& target, u32 width) const {
    // 64-bit strides: a huge width must not wrap a wider target into a
    // stride that seems to fit.
    const u64 sourceStride = source.LineStrideFor(width);
    const u64 targetStride = target.LineStrideFor(width);
    if (targetStride > sourceStride) return false;
    // stride / 1.3 truncated, kept in integers.
    if (sourceStride * 10 / 13 > targetStride) return false;
    if (source.topToBottom != target.topToBottom) return false;
    return CanConvert(source, target);
}

VX_NAMESPACE_END

#pragma once
// The registered frame-buffer converters and their registry. A conversion
// asks them in registry order: default channel converter, scalar converter,
// fallback converter. The optimised converter is not registered; the
// fallback converter calls it for float and 16-bit rows. Internal: users
// convert through CVxComplexFrameBuffer.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/containers/VxList.h"
#include "imaging/framebuffer/VxFrameBufferConverter.h"

VX_NAMESPACE_BEGIN

// Table-driven conversion between any two precisions of three or four
// channels (not between equal precisions, not from 32-bit sources).
class CVxDefaultChannelConverter : public CVxFrameBufferConverter {
public:
    bool CanConvert(const SVxFrameBufferFormat& source, const SVxFrameBufferFormat& target) const override;
    bool Convert(const Tintora::CVxComplexFrameBuffer& source, Tintora::CVxComplexFrameBuffer& target) const override;
};

// 16-bit intensity to 8-bit intensity: the top byte of every sample.
class CVxScalarFrameBufferConverter : public CVxFrameBufferConverter {
public:
    bool CanConvert(const SVxFrameBufferFormat& source, const SVxFrameBufferFormat& target) const override;
    bool Convert(const Tintora::CVxComplexFrameBuffer& source, Tintora::CVxComplexFrameBuffer& target) const override;
};

// Whole-row kernels for float and 16-bit sources; refuses (false, nothing
// written) misaligned data or strides too short for whole kernel steps.
class CVxOptimizedFrameBufferConverter : public CVxFrameBufferConverter {
public:
    bool CanConvert(const SVxFrameBufferFormat&, const SVxFrameBufferFormat&) const override { return false; }
    bool Convert(const Tintora::CVxComplexFrameBuffer& source, Tintora::CVxComplexFrameBuffer& target) const override;
};

// Anything of three or more channels, or between equal types: direct copies
// and swaps, the optimised converter, else row by row through floats.
class CVxFallbackFrameBufferConverter : public CVxFrameBufferConverter {
public:
    bool CanConvert(const SVxFrameBufferFormat& source, const SVxFrameBufferFormat& target) const override;
    bool Convert(const Tintora::CVxComplexFrameBuffer& source, Tintora::CVxComplexFrameBuffer& target) const override;
};

namespace Tintora {

// The process-wide registry, filled at start-up and only read after.
class CVxChannelConverterList : public CVxDeletingList<CVxFrameBufferConverter> {
public:
    static CVxChannelConverterList& Get();

private:
    CVxChannelConverterList();
};

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// The fast-buffer fuzz targets compare buffers by this key.
#include <string>

#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"

namespace vxfuzz {

// The description and the pixel bytes of every row (padding left out: new
// planes hold whatever the allocator left there).
inline std::string PixelKey(const CVxFastFrameBuffer& b) {
    std::string s;
    const u32 f[] = {b.m_uState,  b.m_uWidth,        b.m_uHeight,   b.m_bPlanar,   b.m_uSampleType,
                     b.m_uLayout, b.m_uChannelOrder, b.m_bBottomUp, b.m_bMirrored, b.m_uStride};
    s.append(reinterpret_cast<const char*>(f), sizeof f);
    for (u32 p = 0; p < b.m_uPlanesUsed && b.PlanesHoldDescription(); ++p)
        for (u32 y = 0; y < b.m_uHeight; ++y) s.append(reinterpret_cast<const char*>(b.PlaneData(p)) + u64(y) * b.m_uStride, b.m_uRowBytes);
    return s;
}

}  // namespace vxfuzz

#pragma once
// Stand-in for the host's video frames and video segments: shared
// references to interfaces, a frame reaching its other interfaces through
// a lookup by type name.
#include <cstdint>
#include <memory>

#include "platform/mediatypes/MoxMediaTypes.h"

namespace SB {

// x, y, width, height.
struct FrameRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

class IVideoFrame {
public:
    virtual ~IVideoFrame() = default;
    virtual FrameRect GetBounds() const = 0;
    virtual std::int64_t GetTime() const = 0;
    virtual moxmediatypes::PixelAspectRatio GetPixelAspectRatio() const = 0;
    virtual std::uint32_t GetFieldType() const = 0;
    virtual moxmediatypes::PixelFormat GetPixelFormat() const = 0;
    // The interface named typeName (its kTypeName), or null when the frame
    // does not offer it. Valid while the frame lives.
    virtual void* QueryInterfaceByName(const char* typeName) = 0;
};

using VideoFrameRef = std::shared_ptr<IVideoFrame>;

// The interface I of a frame, or null (also for an empty reference).
template <class I>
I* QueryInterface(const VideoFrameRef& frame) {
    return frame ? static_cast<I*>(frame->QueryInterfaceByName(I::kTypeName)) : nullptr;
}

}  // namespace SB

namespace BE {

// The host's description of a frame still to be rendered.
class IVideoSegments {
public:
    virtual ~IVideoSegments() = default;
    virtual SB::FrameRect GetBounds() const = 0;
    virtual moxmediatypes::PixelAspectRatio GetPixelAspectRatio() const = 0;
};

using VideoSegmentsRef = std::shared_ptr<IVideoSegments>;

}  // namespace BE

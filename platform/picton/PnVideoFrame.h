/*
 * Callers hold a frame as an SB::IVideoFrame and reach its other sides by name: SB::QueryInterface
 * passes an interface's kTypeName to QueryInterfaceByName, which answers with a pointer to that
 * base of the same object, or null. HostMemoryVideoFrame keeps its pixels in one vector, and both
 * the host pointer and the device address lead to it. Its public switches are read at the time of
 * each query or call, so a change shows on the next one. FixedVideoSegments carries bounds and
 * aspect alone, for code that needs geometry without pixels.
 */
#pragma once
// Stand-in for the host's video-frame library: the interfaces a frame
// offers by type name, and a frame over pixels in host memory that can
// pose as a device frame. Test hooks choose which interfaces it offers and
// count what was called.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/kestrel/KgDevice.h"
#include "platform/strandbase/SbVideoFrame.h"

namespace PN {

class IVideoFrameMemoryAccess {
public:
    // The lookup compares this text and hands the result back as void*, so each interface needs a
    // string of its own; two sharing one would make the caller's cast land on the wrong type.
    static constexpr const char* kTypeName = "PN::IVideoFrameMemoryAccess";
    virtual ~IVideoFrameMemoryAccess() = default;
    virtual std::uint8_t* GetData() = 0;
    virtual std::uint32_t GetImageBytes() const = 0;
    virtual std::uint64_t GetBufferSize() const = 0;
};

class IVideoFrame2DPixelMemoryAccess {
public:
    static constexpr const char* kTypeName = "PN::IVideoFrame2DPixelMemoryAccess";
    virtual ~IVideoFrame2DPixelMemoryAccess() = default;
    virtual std::uint32_t GetBytesPerPixel() const = 0;
    virtual std::uint32_t GetRowBytes() const = 0;
};

class IGPUVideoFrame {
public:
    static constexpr const char* kTypeName = "PN::IGPUVideoFrame";
    virtual ~IGPUVideoFrame() = default;
    virtual KG::Device* GetDevice() = 0;
};

class IGPUVideoFrameMemoryAccess {
public:
    static constexpr const char* kTypeName = "PN::IGPUVideoFrameMemoryAccess";
    virtual ~IGPUVideoFrameMemoryAccess() = default;
    virtual KG::DeviceAddress GetDeviceAddress() const = 0;
};

class ICompletionEventVideoFrame {
public:
    static constexpr const char* kTypeName = "PN::ICompletionEventVideoFrame";
    virtual ~ICompletionEventVideoFrame() = default;
    virtual void WaitForCompletion() = 0;
};

class IHostVideoFrame {
public:
    static constexpr const char* kTypeName = "PN::IHostVideoFrame";
    virtual ~IHostVideoFrame() = default;
    virtual bool IsHostMemoryValid() const = 0;
    // Negative on failure.
    virtual std::int32_t SynchronizeToHost() = 0;
    virtual bool NeedsSynchronization() const = 0;
};

// A frame of rowBytes x height bytes in host memory, rows in memory order.
class HostMemoryVideoFrame final : public SB::IVideoFrame,
                                   public IVideoFrameMemoryAccess,
                                   public IVideoFrame2DPixelMemoryAccess,
                                   public IGPUVideoFrame,
                                   public IGPUVideoFrameMemoryAccess,
                                   public ICompletionEventVideoFrame,
                                   public IHostVideoFrame {
public:
    // The buffer is rowBytes * height zeroed bytes: 64 and 4 give 256. Width and bytesPerPixel do
    // not enter the size, so the caller must pass a rowBytes that covers a row. A negative height
    // counts as no rows, since converting it to size_t would ask for an enormous vector; the
    // bounds still keep it as given.
    HostMemoryVideoFrame(std::int32_t width, std::int32_t height, moxmediatypes::PixelFormat format, std::uint32_t bytesPerPixel,
                         std::uint32_t rowBytes)
        : m_bounds{0, 0, width, height},
          m_format(format),
          m_bytesPerPixel(bytesPerPixel),
          m_rowBytes(rowBytes),
          m_pixels(std::size_t(rowBytes) * std::size_t(height > 0 ? height : 0)) {}

    // Test switches: a device frame (offers the device interfaces, on this
    // device), the completion and host-frame interfaces, the host sync.
    KG::Device* device = nullptr;
    // Affects the lookup alone: a direct call to WaitForCompletion is counted either way.
    bool offerCompletion = true;
    bool offerHostFrame = false;
    // SynchronizeToHost does not clear this, so the frame goes on asking for a sync until the test
    // resets it.
    bool needsSync = false;
    std::int32_t syncResult = 0;
    moxmediatypes::PixelAspectRatio aspect = moxmediatypes::kPixelAspectRatio_Square;
    // Test hooks.
    std::uint32_t completionWaits = 0;
    std::uint32_t syncCalls = 0;

    // Hands out the vector itself. Writes show through GetData and GetDeviceAddress, but a resize
    // may move the storage, which leaves pointers taken earlier dangling, and does not update the
    // bounds or row bytes.
    std::vector<std::uint8_t>& Pixels() { return m_pixels; }

    SB::FrameRect GetBounds() const override { return m_bounds; }
    std::int64_t GetTime() const override { return 0; }
    moxmediatypes::PixelAspectRatio GetPixelAspectRatio() const override { return aspect; }
    std::uint32_t GetFieldType() const override { return 0; }
    moxmediatypes::PixelFormat GetPixelFormat() const override { return m_format; }
    void* QueryInterfaceByName(const char* name) override {
        auto is = [name](const char* t) { return std::strcmp(name, t) == 0; };
        // The cast to the named base must come before the conversion to void*. The bases sit at
        // different addresses within the object, and the caller casts straight from void* to the
        // interface, so returning plain this would give it the wrong vtable.
        if (is(IVideoFrameMemoryAccess::kTypeName)) return static_cast<IVideoFrameMemoryAccess*>(this);
        if (is(IVideoFrame2DPixelMemoryAccess::kTypeName)) return static_cast<IVideoFrame2DPixelMemoryAccess*>(this);
        // Both device interfaces depend on device being set, so a caller that got IGPUVideoFrame
        // from the lookup also gets a non-null GetDevice while the switch is unchanged.
        if (device && is(IGPUVideoFrame::kTypeName)) return static_cast<IGPUVideoFrame*>(this);
        if (device && is(IGPUVideoFrameMemoryAccess::kTypeName)) return static_cast<IGPUVideoFrameMemoryAccess*>(this);
        if (offerCompletion && is(ICompletionEventVideoFrame::kTypeName)) return static_cast<ICompletionEventVideoFrame*>(this);
        if (offerHostFrame && is(IHostVideoFrame::kTypeName)) return static_cast<IHostVideoFrame*>(this);
        return nullptr;
    }

    std::uint8_t* GetData() override { return m_pixels.data(); }
    std::uint32_t GetImageBytes() const override { return std::uint32_t(m_pixels.size()); }
    std::uint64_t GetBufferSize() const override { return m_pixels.size(); }
    std::uint32_t GetBytesPerPixel() const override { return m_bytesPerPixel; }
    std::uint32_t GetRowBytes() const override { return m_rowBytes; }
    KG::Device* GetDevice() override { return device; }
    // The host pointer as an integer, valid as long as the vector keeps its storage.
    KG::DeviceAddress GetDeviceAddress() const override { return reinterpret_cast<KG::DeviceAddress>(m_pixels.data()); }
    void WaitForCompletion() override { ++completionWaits; }
    bool IsHostMemoryValid() const override { return true; }
    std::int32_t SynchronizeToHost() override {
        ++syncCalls;
        return syncResult;
    }
    bool NeedsSynchronization() const override { return needsSync; }

private:
    SB::FrameRect m_bounds;
    moxmediatypes::PixelFormat m_format;
    std::uint32_t m_bytesPerPixel, m_rowBytes;
    std::vector<std::uint8_t> m_pixels;
};

// Video segments of a fixed size and aspect.
class FixedVideoSegments final : public BE::IVideoSegments {
public:
    FixedVideoSegments(std::int32_t width, std::int32_t height,
                       moxmediatypes::PixelAspectRatio aspect = moxmediatypes::kPixelAspectRatio_Square)
        : m_bounds{0, 0, width, height}, m_aspect(aspect) {}
    SB::FrameRect GetBounds() const override { return m_bounds; }
    moxmediatypes::PixelAspectRatio GetPixelAspectRatio() const override { return m_aspect; }

private:
    SB::FrameRect m_bounds;
    moxmediatypes::PixelAspectRatio m_aspect;
};

}  // namespace PN

#pragma once
// Stand-in for the host's GPU video frames: frames in the device memory of
// a KG::Device (so launches and copies check them like any allocation),
// the frame copy, and the cached device memory that holds a frame by
// interface reference. Four-channel 32-bit float and half-float formats.
// Test hooks: a counter per call, write-protected frames.
#include <cstdint>
#include <memory>

#include "platform/kestrel/KgDevice.h"
#include "platform/mediatypes/MoxColor.h"
#include "platform/mediatypes/MoxMediaTypes.h"
#include "platform/moxcore/MoxClassRef.h"
#include "platform/moxcore/MoxUtility.h"
#include "platform/picton/PnVideoFrame.h"
#include "platform/strandbase/SbVideoFrame.h"

namespace PN {

// The frame's buffer as the device knows it.
class IHardwareResidentBufferAccessVideoFrame {
public:
    static constexpr const char* kTypeName = "PN::IHardwareResidentBufferAccessVideoFrame";
    virtual ~IHardwareResidentBufferAccessVideoFrame() = default;
    virtual KG::DeviceAddress GetBufferHandle() const = 0;
    virtual std::uint64_t GetBufferSize() const = 0;
};

enum class Op : std::uint32_t { CreateGPUVideoFrame, CopyFrame, GetDeviceAddress, AllocateCachedMemory, kCount };
// Calls since the process started.
std::uint64_t GetCallCount(Op op);

enum : std::int32_t { kSuccess = 0, kErrorInvalidArgument = -1, kErrorUnsupportedFormat = -2, kErrorOutOfMemory = -3 };

class GPUVideoFrame final : public SB::IVideoFrame,
                            public IVideoFrame2DPixelMemoryAccess,
                            public IGPUVideoFrame,
                            public IGPUVideoFrameMemoryAccess,
                            public ICompletionEventVideoFrame,
                            public IHardwareResidentBufferAccessVideoFrame {
public:
    GPUVideoFrame(KG::DeviceRef device, void* memory, std::int32_t width, std::int32_t height, moxmediatypes::PixelFormat format,
                  std::uint32_t bytesPerPixel, std::uint32_t rowBytes);
    ~GPUVideoFrame() override;

    const KG::DeviceRef& GetSharedDevice() const { return m_pDevice; }
    // Test hook: launches and copies into the frame fail (KG::kErrorWriteProtected).
    void SetWriteProtected(bool writeProtected);

    SB::FrameRect GetBounds() const override { return m_Bounds; }
    std::int64_t GetTime() const override { return 0; }
    moxmediatypes::PixelAspectRatio GetPixelAspectRatio() const override { return moxmediatypes::kPixelAspectRatio_Square; }
    std::uint32_t GetFieldType() const override { return 0; }
    moxmediatypes::PixelFormat GetPixelFormat() const override { return m_Format; }
    void* QueryInterfaceByName(const char* typeName) override;

    std::uint32_t GetBytesPerPixel() const override { return m_BytesPerPixel; }
    std::uint32_t GetRowBytes() const override { return m_RowBytes; }
    KG::Device* GetDevice() override { return m_pDevice.get(); }
    KG::DeviceAddress GetDeviceAddress() const override;
    void WaitForCompletion() override {}
    KG::DeviceAddress GetBufferHandle() const override { return reinterpret_cast<KG::DeviceAddress>(m_pMemory); }
    std::uint64_t GetBufferSize() const override { return std::uint64_t(m_RowBytes) * std::uint64_t(m_Bounds.height); }

private:
    KG::DeviceRef m_pDevice;
    void* m_pMemory;
    SB::FrameRect m_Bounds;
    moxmediatypes::PixelFormat m_Format;
    std::uint32_t m_BytesPerPixel, m_RowBytes;
};

// A frame of width x height in the device's memory, rows packed (16 bytes
// a pixel for float formats, 8 for half floats); kSuccess or a negative
// status with frame empty.
std::int32_t CreateGPUVideoFrame(const KG::DeviceRef& device, std::int32_t width, std::int32_t height, moxmediatypes::PixelFormat format,
                                 SB::VideoFrameRef& frame);

namespace GPUFrameManipulators {
// Copies source into destination (same size): rows as they are for equal
// formats and colour spaces, else through the host colour converter.
std::int32_t CopyFrame(const SB::VideoFrameRef& source, const moxmediatypes::color::ColorSpace& sourceSpace,
                       const SB::VideoFrameRef& destination, const moxmediatypes::color::ColorSpace& destinationSpace);
}  // namespace GPUFrameManipulators

// Device memory cached by the host: a frame held by interface reference,
// and the identifier of the content last stored in it.
class CachedDeviceMemory {
public:
    CachedDeviceMemory() = default;
    explicit CachedDeviceMemory(moxcore::classref::InterfaceRef frame) : m_Frame(std::move(frame)) {}
    const moxcore::classref::InterfaceRef& GetInterfaceRef() const { return m_Frame; }

    // True when the memory already holds identifier's content: same device,
    // a non-null identifier equal to the stored one, at least bytes in the
    // format. Otherwise the memory is made anew in the device's memory (its
    // content undefined, the identifier stored) and the answer is false;
    // when the device has no memory for it, nothing is held afterwards.
    bool Allocate(const KG::DeviceRef& device, const moxcore::utility::Guid& identifier, std::uint64_t bytes,
                  moxmediatypes::PixelFormat format);
    // Test hook: the host dropped the content (the memory stays).
    void Evict() { m_Content = moxcore::utility::Guid{}; }
    std::uint64_t GetBytes() const { return m_Bytes; }

private:
    moxcore::classref::InterfaceRef m_Frame;
    KG::DeviceRef m_pDevice;
    moxcore::utility::Guid m_Content;
    std::uint64_t m_Bytes = 0;
    moxmediatypes::PixelFormat m_Format;
};

}  // namespace PN

/*
 * Provides video frames and cached blocks in device memory, and copies between frames. Both kinds
 * of object hold a reference to their device, return their memory to its allocator when destroyed
 * and hand out interfaces by type name. CopyFrame takes two frames of equal size, copies rows when
 * format and color space agree, and otherwise passes both buffers to a converter. Counters per
 * operation record how often the main entry points ran.
 */
#include "platform/picton/PnGPUVideoFrame.h"

#include <atomic>
#include <cstring>

#include "platform/huemill/HmlFrameConverter.h"

namespace PN {
namespace {

std::atomic<std::uint64_t> g_calls[std::size_t(Op::kCount)];

// Relaxed is enough because each counter stands alone and orders no other memory.
void Count(Op op) { g_calls[std::size_t(op)].fetch_add(1, std::memory_order_relaxed); }

// The memory of a cached allocation, offered as a GPU frame's memory.
class CachedMemoryFrame final : public IGPUVideoFrameMemoryAccess, public IHardwareResidentBufferAccessVideoFrame {
public:
    CachedMemoryFrame(KG::DeviceRef device, void* memory, std::uint64_t bytes)
        : m_pDevice(std::move(device)), m_pMemory(memory), m_Bytes(bytes) {}
    // Members are destroyed after this body, so m_pDevice still holds the device while the memory
    // goes back.
    ~CachedMemoryFrame() override { m_pDevice->GetDeviceMemoryAllocator()->Free(m_pMemory, nullptr); }
    CachedMemoryFrame(const CachedMemoryFrame&) = delete;
    CachedMemoryFrame& operator=(const CachedMemoryFrame&) = delete;

    void* QueryInterfaceByName(const char* typeName) {
        auto is = [typeName](const char* t) { return typeName && std::strcmp(typeName, t) == 0; };
        // The cast picks the right base subobject; the interfaces sit at different addresses in
        // this object, so a plain this would not do for both.
        if (is(IGPUVideoFrameMemoryAccess::kTypeName)) return static_cast<IGPUVideoFrameMemoryAccess*>(this);
        if (is(IHardwareResidentBufferAccessVideoFrame::kTypeName)) return static_cast<IHardwareResidentBufferAccessVideoFrame*>(this);
        return nullptr;
    }
    KG::DeviceAddress GetDeviceAddress() const override {
        Count(Op::GetDeviceAddress);
        return reinterpret_cast<KG::DeviceAddress>(m_pMemory);
    }
    KG::DeviceAddress GetBufferHandle() const override { return reinterpret_cast<KG::DeviceAddress>(m_pMemory); }
    std::uint64_t GetBufferSize() const override { return m_Bytes; }

private:
    KG::DeviceRef m_pDevice;
    void* m_pMemory;
    std::uint64_t m_Bytes;
};

}  // namespace

// Returns true only when the held memory already carries this content, so the caller can skip
// filling it. False covers both a fresh block and a failure; after a failure m_Frame is empty.
bool CachedDeviceMemory::Allocate(const KG::DeviceRef& device, const moxcore::utility::Guid& identifier, std::uint64_t bytes,
                                  moxmediatypes::PixelFormat format) {
    Count(Op::AllocateCachedMemory);
    // A smaller request is a hit: a 4096-byte block serves 1024 bytes of the same identifier and
    // format. A null identifier never matches.
    if (!m_Frame.IsEmpty() && device && device == m_pDevice && !identifier.IsNull() && identifier == m_Content && bytes <= m_Bytes &&
        format == m_Format)
        return true;
    // The old block is let go before the new one is requested, and the identifier is cleared so
    // that a failed allocation cannot match later.
    m_Frame.Reset();
    m_pDevice.reset();
    m_Content = moxcore::utility::Guid{};
    m_Bytes = 0;
    if (!device) return false;
    void* memory = device->GetDeviceMemoryAllocator()->Allocate(bytes, 0, 0);
    if (!memory) return false;
    m_Frame = moxcore::classref::InterfaceRef(std::make_shared<CachedMemoryFrame>(device, memory, bytes));
    m_pDevice = device;
    // Recorded before the caller has written anything: after a fresh allocation the memory must be
    // filled before the next call with this identifier, which may answer true.
    m_Content = identifier;
    m_Bytes = bytes;
    m_Format = format;
    return false;
}

std::uint64_t GetCallCount(Op op) { return op < Op::kCount ? g_calls[std::size_t(op)].load() : 0; }

// Takes over memory, which must come from this device's allocator because the destructor frees it
// there.
GPUVideoFrame::GPUVideoFrame(KG::DeviceRef device, void* memory, std::int32_t width, std::int32_t height, moxmediatypes::PixelFormat format,
                             std::uint32_t bytesPerPixel, std::uint32_t rowBytes)
    : m_pDevice(std::move(device)),
      m_pMemory(memory),
      m_Bounds{0, 0, width, height},
      m_Format(format),
      m_BytesPerPixel(bytesPerPixel),
      m_RowBytes(rowBytes) {}

GPUVideoFrame::~GPUVideoFrame() {
    if (m_pMemory) m_pDevice->GetDeviceMemoryAllocator()->Free(m_pMemory, nullptr);
}

void GPUVideoFrame::SetWriteProtected(bool writeProtected) {
    m_pDevice->SetWriteProtected(reinterpret_cast<KG::DeviceAddress>(m_pMemory), writeProtected);
}

void* GPUVideoFrame::QueryInterfaceByName(const char* typeName) {
    auto is = [typeName](const char* t) { return typeName && std::strcmp(typeName, t) == 0; };
    if (is(IVideoFrame2DPixelMemoryAccess::kTypeName)) return static_cast<IVideoFrame2DPixelMemoryAccess*>(this);
    if (is(IGPUVideoFrame::kTypeName)) return static_cast<IGPUVideoFrame*>(this);
    if (is(IGPUVideoFrameMemoryAccess::kTypeName)) return static_cast<IGPUVideoFrameMemoryAccess*>(this);
    if (is(ICompletionEventVideoFrame::kTypeName)) return static_cast<ICompletionEventVideoFrame*>(this);
    if (is(IHardwareResidentBufferAccessVideoFrame::kTypeName)) return static_cast<IHardwareResidentBufferAccessVideoFrame*>(this);
    return nullptr;
}

KG::DeviceAddress GPUVideoFrame::GetDeviceAddress() const {
    Count(Op::GetDeviceAddress);
    return reinterpret_cast<KG::DeviceAddress>(m_pMemory);
}

std::int32_t CreateGPUVideoFrame(const KG::DeviceRef& device, std::int32_t width, std::int32_t height, moxmediatypes::PixelFormat format,
                                 SB::VideoFrameRef& frame) {
    Count(Op::CreateGPUVideoFrame);
    // Cleared first so that every error leaves the caller with an empty frame.
    frame.reset();
    if (!device || width <= 0 || height <= 0) return kErrorInvalidArgument;
    const auto p = moxmediatypes::LookupProperties(format);
    // Accepted formats fall into two layouts, 8 or 16 bytes per pixel; others are refused before
    // memory is taken.
    const bool half = (format.properties & 0xE) == 6;
    const bool floats = p.sample == moxmediatypes::SampleKind::Float32 || (format.properties & 0xE) == 0xA;
    if (!half && !floats) return kErrorUnsupportedFormat;
    const std::uint32_t bpp = half ? 8 : 16;
    const std::uint64_t row = std::uint64_t(width) * bpp;
    // The row length is kept in 32 bits. At 8 bytes per pixel a width of 536870911 gives
    // 4294967288 and passes; one more pixel is refused. The limit also keeps row times height
    // within 64 bits.
    if (row > 0xFFFFFFFFu) return kErrorInvalidArgument;
    void* memory = device->GetDeviceMemoryAllocator()->Allocate(row * std::uint64_t(height), 0, 0);
    if (!memory) return kErrorOutOfMemory;
    std::memset(memory, 0, row * std::uint64_t(height));
    frame = std::make_shared<GPUVideoFrame>(device, memory, width, height, format, bpp, std::uint32_t(row));
    return kSuccess;
}

namespace GPUFrameManipulators {

std::int32_t CopyFrame(const SB::VideoFrameRef& source, const moxmediatypes::color::ColorSpace& sourceSpace,
                       const SB::VideoFrameRef& destination, const moxmediatypes::color::ColorSpace& destinationSpace) {
    Count(Op::CopyFrame);
    // A null frame and a frame of another class both come out null here and are refused.
    auto* from = dynamic_cast<GPUVideoFrame*>(source.get());
    auto* to = dynamic_cast<GPUVideoFrame*>(destination.get());
    if (!from || !to) return kErrorInvalidArgument;
    const auto a = from->GetBounds(), b = to->GetBounds();
    if (a.width != b.width || a.height != b.height) return kErrorInvalidArgument;
    // Nothing to convert, so the pixel bytes are copied row by row, each side stepping by its own
    // row length.
    if (from->GetPixelFormat() == to->GetPixelFormat() && sourceSpace == destinationSpace) {
        const std::uint64_t row = std::uint64_t(a.width) * from->GetBytesPerPixel();
        for (std::int32_t y = 0; y < a.height; ++y) {
            const auto s = to->GetSharedDevice()->GetQueue()->CopyHostToDevice(
                reinterpret_cast<const std::uint8_t*>(from->GetBufferHandle()) + std::uint64_t(y) * from->GetRowBytes(),
                to->GetBufferHandle() + std::uint64_t(y) * to->GetRowBytes(), row, nullptr, true);
            // Stops at the first failed row, with the rows above it already copied.
            if (s < 0) return s;
        }
        return kSuccess;
    }
    // The converter gets raw pointers instead of going through the queue, so the destination range
    // is checked against the device first.
    if (!to->GetSharedDevice()->IsAllocated(to->GetBufferHandle(), to->GetBufferSize())) return kErrorInvalidArgument;
    return HML::ConvertFrame(reinterpret_cast<const void*>(from->GetBufferHandle()), reinterpret_cast<void*>(to->GetBufferHandle()),
                             std::uint32_t(a.width), std::uint32_t(a.height), sourceSpace, from->GetPixelFormat(),
                             std::int32_t(from->GetRowBytes()), destinationSpace, to->GetPixelFormat(), std::int32_t(to->GetRowBytes()),
                             moxmediatypes::color::ColorManagementSettings{});
}

}  // namespace GPUFrameManipulators
}  // namespace PN

/*
 * Presents a host video frame, or a set of video segments, through the frame buffer interface.
 * Size and aspect come from the host frame when there is one and otherwise from the segments,
 * scaled by the resolution level; memory questions are answered by asking the host frame for the
 * matching interface. CopyToComplexFrameBuffer is the path that produces pixels: it reads host
 * memory directly, or waits for the device, takes exclusive access and downloads first, then
 * copies row by row into a new frame.
 */
#include "imaging/framebuffer/host/VxVideoFrameBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "platform/picton/PnVideoFrame.h"

VX_NAMESPACE_BEGIN

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

constexpr const char* kExclusiveUser = "Vx::VideoFrameBuffer";

// Maps a host pixel format to the precision of the CPU frame. The caller builds a four-channel
// frame from each accepted format, the DeviceHalfX and DeviceFloatX ones included. On false,
// precision is left unset.
bool PrecisionOf(const moxmediatypes::PixelFormat& f, u32& precision) {
    using namespace moxmediatypes;
    if (f == kPixelFormat_BGRA_4444_8u) {
        precision = F::kPrecision8;
    } else if (f == kPixelFormat_BGRA_4444_15u) {
        precision = F::kPrecision16Int;
    } else if (f == kPixelFormat_DeviceHalfA || f == kPixelFormat_DeviceHalfX) {
        precision = F::kPrecision16Float;
    } else if (f == kPixelFormat_BGRA_4444_32f || f == kPixelFormat_BGRP_4444_32f_Linear || f == kPixelFormat_DeviceFloatA ||
               f == kPixelFormat_DeviceFloatX) {
        precision = F::kPrecision32Float;
    } else {
        return false;
    }
    return true;
}

// Host sizes are signed; a negative one becomes 0 here, where a plain cast would turn -1 into
// 4294967295.
u32 Positive(i32 v) { return v > 0 ? u32(v) : 0; }

// Exclusive use of the device for the length of a scope.
class CExclusiveAccess {
public:
    explicit CExclusiveAccess(KG::Device& device) : m_Device(device) { m_bHeld = device.AcquireExclusiveAccess(kExclusiveUser); }
    ~CExclusiveAccess() {
        if (m_bHeld) m_Device.ReleaseExclusiveAccess();
    }
    // A copy would release the same access a second time, so copying is ruled out.
    CExclusiveAccess(const CExclusiveAccess&) = delete;
    CExclusiveAccess& operator=(const CExclusiveAccess&) = delete;
    bool Held() const { return m_bHeld; }
    // Ends the access before the scope does. Clearing m_bHeld keeps the destructor from releasing
    // again.
    void Release() {
        if (m_bHeld) m_Device.ReleaseExclusiveAccess();
        m_bHeld = false;
    }

private:
    KG::Device& m_Device;
    bool m_bHeld;
};

}  // namespace

CVxVideoFrameBuffer::CVxVideoFrameBuffer(const SB::VideoFrameRef& hostFrame) : m_HostFrame(hostFrame) {
    AppendClassId(GetClassTypeId());
    if (m_HostFrame) TakeAspect(m_HostFrame->GetPixelAspectRatio());
}

// m_HostFrame stays empty in this form, so the size comes from the segments, while GetPixel gives
// zeros and CopyToComplexFrameBuffer gives null. Without segments the size is 0 by 0.
CVxVideoFrameBuffer::CVxVideoFrameBuffer(const SB::VideoFrameRef& videoFrame, u64 frameValue, const BE::VideoSegmentsRef& segments,
                                         const SRenderQuality& quality)
    : m_VideoFrame(videoFrame), m_uFrameValue(frameValue), m_Segments(segments), m_Quality(quality) {
    AppendClassId(GetClassTypeId());
    if (!m_Segments) return;
    if (m_Quality.resolutionLevel != 0) {
        const SB::FrameRect r = m_Segments->GetBounds();
        m_uFullWidth = Positive(r.width);
        m_uFullHeight = Positive(r.height);
    }
    TakeAspect(m_Segments->GetPixelAspectRatio());
}

CVxVideoFrameBuffer::~CVxVideoFrameBuffer() {
    m_Segments.reset();
    m_VideoFrame.reset();
    m_HostFrame.reset();
}

// Square pixels leave the correction fields and their flag as they were. Otherwise the whole ratio
// goes on x: a ratio of 1.5 gives 1.5 in x and 1.0 in y.
void CVxVideoFrameBuffer::TakeAspect(const moxmediatypes::PixelAspectRatio& aspect) {
    if (aspect == moxmediatypes::kPixelAspectRatio_Square) return;
    m_dAspectCorrectionX = aspect.ToDouble();
    m_dAspectCorrectionY = 1.0;
    m_bAspectCorrectionSet = true;
}

const u8* CVxVideoFrameBuffer::GetData() const {
    auto* memory = SB::QueryInterface<PN::IVideoFrameMemoryAccess>(m_HostFrame);
    return memory ? memory->GetData() : nullptr;
}

u32 CVxVideoFrameBuffer::GetWidth() const {
    if (m_HostFrame) return Positive(m_HostFrame->GetBounds().width);
    if (!m_Segments) return 0;
    // Shifting a 32-bit value by 32 or more is undefined, hence the limit of 31. Level 2 turns
    // 1920 into 480; a width of 3 would become 0 and is reported as 1.
    const u32 w = Positive(m_Segments->GetBounds().width) >> std::min<u32>(m_Quality.resolutionLevel, 31);
    return w ? w : 1;
}

u32 CVxVideoFrameBuffer::GetHeight() const {
    if (m_HostFrame) return Positive(m_HostFrame->GetBounds().height);
    if (!m_Segments) return 0;
    const u32 h = Positive(m_Segments->GetBounds().height) >> std::min<u32>(m_Quality.resolutionLevel, 31);
    return h ? h : 1;
}

u32 CVxVideoFrameBuffer::GetBytesPerPixel() const {
    auto* pixels = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(m_HostFrame);
    return pixels ? pixels->GetBytesPerPixel() : 0;
}

u32 CVxVideoFrameBuffer::GetLineStride() const {
    auto* pixels = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(m_HostFrame);
    return pixels ? pixels->GetRowBytes() : 0;
}

u32 CVxVideoFrameBuffer::GetImageBytes() const {
    auto* memory = SB::QueryInterface<PN::IVideoFrameMemoryAccess>(m_HostFrame);
    return memory ? memory->GetImageBytes() : 0;
}

u64 CVxVideoFrameBuffer::GetBufferSize() const {
    auto* memory = SB::QueryInterface<PN::IVideoFrameMemoryAccess>(m_HostFrame);
    return memory ? memory->GetBufferSize() : 0;
}

bool CVxVideoFrameBuffer::IsDeviceFrame() const { return !m_HostFrame || SB::QueryInterface<PN::IGPUVideoFrame>(m_HostFrame); }

void CVxVideoFrameBuffer::GetPixel(u32 x, u32 y, u8& red, u8& green, u8& blue, u8& alpha) const {
    // Cleared first, so each early return below leaves defined values.
    red = green = blue = alpha = 0;
    if (!m_HostFrame || IsDeviceFrame() || m_HostFrame->GetPixelFormat() != moxmediatypes::kPixelFormat_BGRA_4444_8u) return;
    const u8* data = GetData();
    const u64 stride = GetLineStride();
    // The stride must hold a full row of four-byte pixels and the buffer must hold all rows before
    // an address is formed. The products are 64-bit so that they cannot wrap and pass the test by
    // accident.
    if (!data || x >= GetWidth() || y >= GetHeight() || GetBytesPerPixel() != 4 || stride < u64(GetWidth()) * 4 ||
        GetBufferSize() < stride * GetHeight())
        return;
    // Host frames in memory are stored bottom row first.
    const u8* p = data + (u64(GetHeight()) - 1 - y) * stride + u64(x) * 4;
    blue = p[0];
    green = p[1];
    red = p[2];
    alpha = p[3];
}

CVxComplexFrameBuffer* CVxVideoFrameBuffer::CopyToComplexFrameBuffer() const {
    if (!m_HostFrame) return nullptr;
    u32 precision;
    if (!PrecisionOf(m_HostFrame->GetPixelFormat(), precision)) return nullptr;
    auto* pixels = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(m_HostFrame);
    auto* gpuMemory = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(m_HostFrame);
    if (!pixels) return nullptr;
    // From here on the memory access interface alone decides between the download and the direct
    // read.
    const bool device = gpuMemory != nullptr;
    const u32 w = GetWidth(), h = GetHeight();
    const u64 stride = pixels->GetRowBytes();
    const u64 bytes = stride * h;
    const F format(F::kTypeRGBA, precision, F::kOrderBGR, 0, device ? 1 : 0, 0, 0);

    // The frame's own memory, or a host copy of the device's.
    struct SHostBuffer {
        // manager stays null for frames in host memory, so the destructor frees only a downloaded
        // copy, on every way out of the function.
        KG::MemoryManager* manager = nullptr;
        void* data = nullptr;
        ~SHostBuffer() {
            if (manager) manager->FreeHostBuffer(data);
        }
    } download;
    const u8* source = nullptr;
    if (device) {
        auto* gpu = SB::QueryInterface<PN::IGPUVideoFrame>(m_HostFrame);
        auto* completion = SB::QueryInterface<PN::ICompletionEventVideoFrame>(m_HostFrame);
        KG::Device* kg = gpu ? gpu->GetDevice() : nullptr;
        // The host's rendering must be complete before the pixels are read.
        if (!kg || !completion) return nullptr;
        // Waiting comes before exclusive access is taken, so the device is not held while the host
        // finishes rendering.
        completion->WaitForCompletion();
        CExclusiveAccess access(*kg);
        if (!access.Held()) return nullptr;
        auto* hostFrame = SB::QueryInterface<PN::IHostVideoFrame>(m_HostFrame);
        // Frames that ask for synchronization get it while the device is held and before the
        // download; a negative result ends the copy.
        if (hostFrame && hostFrame->NeedsSynchronization() && hostFrame->SynchronizeToHost() < 0) return nullptr;
        download.manager = &kg->GetMemoryManager();
        download.data = download.manager->AllocateHostBuffer(bytes);
        if (!download.data) return nullptr;
        const std::int32_t copied = kg->CopyDeviceToHost(download.data, gpuMemory->GetDeviceAddress(), bytes);
        // Released as soon as the download returns, so the device is free during the row copy
        // below. The returns above rely on the destructor instead.
        access.Release();
        if (copied < 0) return nullptr;
        source = static_cast<const u8*>(download.data);
    } else {
        auto* memory = SB::QueryInterface<PN::IVideoFrameMemoryAccess>(m_HostFrame);
        // The buffer must cover stride times height, since the loop below reads up to the end of
        // the last row.
        if (!memory || !memory->GetData() || memory->GetBufferSize() < bytes) return nullptr;
        source = memory->GetData();
    }

    std::unique_ptr<CVxComplexFrameBuffer> result(CVxComplexFrameBuffer::Create(w, h, format));
    if (!result) return nullptr;
    u8* target = result->GetWritableData();
    // A null pointer is accepted for a frame without rows, where the loop below copies nothing.
    if (!target && h) return nullptr;
    // Row for row in storage order: both sides keep the host's direction.
    const u64 rowBytes = std::min<u64>(stride, result->GetLineStride());
    // Each side steps by its own stride and the shorter one limits the copy: with strides of 64
    // and 48, 48 bytes go over per row, so neither row is overrun.
    for (u32 y = 0; y < h; ++y) std::memcpy(target + u64(y) * result->GetLineStride(), source + u64(y) * stride, size_t(rowBytes));
    return result.release();
}

VX_NAMESPACE_END

// The fast frame buffer's exchange with the complex and simple frame
// buffers: sharing their storage, reading their pixels, and exporting its
// first plane.
#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/kernels/BlockKernels.h"

// Passes images between the fast buffer and the complex and simple ones, sharing storage where the
// layouts agree. On the way in, InitFromFrameBuffer first tries ShareFrameBufferStorage, which
// refuses what it would have to convert, then allocates its own planes and reads the frame as raw
// memory. On the way out, both exports need m_uState to be 2 and work from the first plane; the
// caller owns the object they return. Describe has to run before storage is attached or allocated,
// since the plane checks rely on the stride it sets up.
VX_NAMESPACE_BEGIN

using Tintora::CVxComplexFrameBuffer;
using Tintora::CVxSharedBuffer;
using F = SVxFrameBufferFormat;

namespace {

constexpr u32 kOrderRGBA = 1, kOrderBGRA = 6, kOrderSingle = 33;
constexpr u32 kLayoutRGBA = 1, kLayoutEncoded = 3, kLayoutEncodedVariant = 4, kLayoutSingle = 15;
// 32 GiB. The cast comes before the shift because 32 << 30 does not fit in 32 bits.
constexpr u64 kMaxPlaneBytes = u64(32) << 30;

// The twelve floats are row by row: r = 1, c = 2 reads f[6]. Taking the array by reference makes
// the compiler reject any other length.
void MatrixFromFloats(CVxMatrix3x4& m, const f32 (&f)[12]) {
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) m.m[r][c] = f[4 * r + c];
}

}  // namespace

// The result of sharing is dropped, so a caller has to look at the object's state to learn whether
// it worked.
CVxFastFrameBuffer::CVxFastFrameBuffer(const CVxFrameBuffer& frameBuffer) : CVxFastFrameBuffer() { ShareFrameBufferStorage(frameBuffer); }

// Takes over the frame's storage without copying, so it accepts only what the fast buffer can use
// as it lies. A failure after Describe leaves the description and perhaps a matrix or mosaic
// pattern behind, which is why InitFromFrameBuffer calls Reset.
bool CVxFastFrameBuffer::ShareFrameBufferStorage(const CVxFrameBuffer& frameBuffer) {
    if (!frameBuffer.IsKindOf<CVxComplexFrameBuffer>()) return false;
    const auto& fb = static_cast<const CVxComplexFrameBuffer&>(frameBuffer);
    const F& f = fb.GetFormat();
    const u32 sampleType = SampleTypeFromPrecision(f.precision);
    // Shared bytes cannot be swapped, so big-endian samples are refused; 8-bit samples have no
    // byte order and pass.
    if (!sampleType || (f.bigEndian && f.precision != F::kPrecision8)) return false;
    bool planar;
    u32 layout, order;
    if (f.type == F::kTypeIntensity) {
        planar = true;
        layout = kLayoutSingle;
        order = kOrderSingle;
    } else if (f.type == F::kTypeRGBA) {
        // A set flag after the matrix marks a variant this buffer has no form of.
        if (fb.m_bEncoded && fb.m_uEncodedLayoutVariant) return false;
        planar = false;
        layout = fb.m_bEncoded ? kLayoutEncoded : kLayoutRGBA;
        order = f.channelOrder == F::kOrderRGB ? kOrderRGBA : kOrderBGRA;
    } else {
        // Three-channel frames end here; InitFromFrameBuffer can still copy them.
        return false;
    }
    if (!Describe(fb.GetWidth(), fb.GetHeight(), planar, sampleType, layout, order, !f.topToBottom, false)) return false;
    if (planar && fb.m_bMosaic) m_uMosaicPattern = fb.m_uMosaicPattern;
    if (!planar && fb.m_bEncoded) MatrixFromFloats(m_MatrixB, fb.m_afDecodeMatrix);
    CVxSharedBuffer* storage = fb.GetStorage();
    if (fb.GetOffset() != 0 || !storage || !storage->GetData()) return false;
    // The rows will be walked with m_uStride, so it must equal the frame's stride exactly. The
    // data must also start on a 64-byte boundary and cover the plane, and the capacity must stay
    // below 1.333 times its size: for a plane of 3,000,000 bytes, below 3,999,000.
    const u64 plane = u64(m_uStride) * m_uHeight;
    // Storage much larger than the plane stays with the frame.
    if (m_uStride != fb.GetLineStride() || plane > kMaxPlaneBytes || storage->GetAvailable() < plane ||
        reinterpret_cast<uintptr_t>(storage->GetData()) % 64 != 0 || f64(storage->GetCapacity()) >= 1.333 * f64(plane))
        return false;
    return AttachPlanes(storage, nullptr, nullptr, nullptr);
}

// Works only on a buffer whose m_uState is 0. Once the copying path has called Describe, each
// failure goes through Reset, so no half-built description stays behind.
bool CVxFastFrameBuffer::InitFromFrameBuffer(const CVxFrameBuffer& frameBuffer) {
    if (m_uState != 0) return false;
    if (ShareFrameBufferStorage(frameBuffer)) return true;
    Reset();
    if (!frameBuffer.IsKindOf<CVxComplexFrameBuffer>()) return false;
    const auto& fb = static_cast<const CVxComplexFrameBuffer&>(frameBuffer);
    const F& f = fb.GetFormat();
    const u32 channels = f.GetChannelCount();
    // 32-bit integer samples are turned away here.
    if (!fb.GetData() || f.precision >= F::kPrecisionCount || f.precision == F::kPrecision32Int) return false;
    CSourceMemory source;
    u32 sampleType = SampleTypeFromPrecision(f.precision);
    const bool packed = f.precision == F::kPrecision10 || f.precision == F::kPrecision10Plus2;
    bool planar = false;
    u32 layout = kLayoutRGBA, order = f.channelOrder == F::kOrderRGB ? kOrderRGBA : kOrderBGRA;
    if (channels == 1) {
        planar = true;
        layout = kLayoutSingle;
        order = kOrderSingle;
        source.uFormat = packed ? 35 : 1;
        // Ten-bit intensity words hold one sample each: no memory form reads them.
        if (f.precision == F::kPrecision10Plus2) return false;
    } else if (channels == 3 || channels == 4) {
        // The layout variant that sharing refuses is accepted when copying, under its own layout
        // code.
        if (fb.m_bEncoded) layout = fb.m_uEncodedLayoutVariant ? kLayoutEncodedVariant : kLayoutEncoded;
        source.uFormat = packed ? 31 : channels == 3 ? 2 : 3;
        // The four-sample ten-bit stream is no word per pixel.
        if (packed && channels == 4 && f.precision == F::kPrecision10) return false;
    } else {
        return false;
    }
    // Packed ten-bit words are unpacked into 16-bit samples, so the type found from the precision
    // is replaced before Describe sizes the planes.
    if (packed) sampleType = kVxSampleU16;
    if (!Describe(fb.GetWidth(), fb.GetHeight(), planar, sampleType, layout, order, !f.topToBottom, false) || !AllocatePlanes()) {
        Reset();
        return false;
    }
    // The source descriptor points straight into the frame's memory, so the frame must stay alive
    // until ReadFromMemory returns.
    source.pPointer = fb.GetData();
    source.uStride = fb.GetLineStride();
    source.bSwapBytes = f.bigEndian && f.precision != F::kPrecision8;
    // The memory holds the pixels in the order the buffer keeps.
    if (!planar) source.uChannelOrder = order;
    if (!ReadFromMemory(source)) {
        Reset();
        return false;
    }
    if (fb.m_bEncoded && channels >= 3) MatrixFromFloats(m_MatrixB, fb.m_afDecodeMatrix);
    // Grey has no matrix: a one-channel frame keeps its pixels and only its
    // mosaic marking.
    if (channels == 1 && fb.m_bMosaic) m_uMosaicPattern = fb.m_uMosaicPattern;
    return true;
}

// Returns a complex buffer on the same storage, or null. Without force it refuses a mirrored image
// or another channel order. With force it rearranges this buffer's own pixels first, and that
// change remains even if a later step fails.
CVxComplexFrameBuffer* CVxFastFrameBuffer::ExportToComplexFrameBuffer(bool force) {
    if (m_uState != 2 || !m_pPlanes[0]) return nullptr;
    // A complex buffer gets just the first plane, so planar images pass only with a single
    // channel.
    if (m_bPlanar && m_uChannels != 1) return nullptr;
    const bool plainOrder = m_uChannelOrder == kOrderRGBA || m_uChannelOrder == kOrderBGRA || m_uChannelOrder == kOrderSingle;
    if (!force && (!plainOrder || m_bMirrored)) return nullptr;
    u32 precision;
    switch (m_uSampleType) {
        case kVxSampleU8:
            precision = F::kPrecision8;
            break;
        case kVxSampleF32:
            precision = F::kPrecision32Float;
            break;
        case kVxSampleF16:
            precision = F::kPrecision16Float;
            break;
        case kVxSampleU16:
            precision = F::kPrecision16Int;
            break;
        default:
            return nullptr;
    }
    if (force && !plainOrder && !SetChannelOrder(kOrderRGBA)) return nullptr;
    if (force && m_bMirrored) {
        for (u32 p = 0; p < 4; ++p) {
            u8* data = PlaneData(p);
            if (!data) continue;
            // A planar row is mirrored sample by sample, an interleaved one in whole pixels, or
            // the channels would be reversed too.
            const u32 pixelBytes = m_bPlanar ? m_uBytesPerSample : m_uBytesPerPixel;
            for (u32 y = 0; y < m_uHeight; ++y) VxMirrorRow(data + u64(y) * m_uStride, m_uWidth, pixelBytes, m_uStride);
        }
        // The rows now lie the right way round; leaving the flag set would have them mirrored
        // again.
        m_bMirrored = 0;
    }
    // The complex rows keep this buffer's padded stride.
    const F format(m_bPlanar ? F::kTypeIntensity : F::kTypeRGBA, precision,
                   m_bPlanar ? 0xFFFFFFFFu : (m_uChannelOrder == kOrderRGBA ? F::kOrderRGB : F::kOrderBGR), 0, m_bBottomUp ? 0 : 1, 0,
                   m_uStride);
    CVxComplexFrameBuffer* out = new (std::nothrow) CVxComplexFrameBuffer(m_pPlanes[0], m_uWidth, m_uHeight, format, 0);
    if (!out) return nullptr;
    // If the new object did not take over the plane's storage, it is deleted, so a returned buffer
    // really shares the pixels.
    if (out->GetStorage() != m_pPlanes[0]) {
        delete out;
        return nullptr;
    }
    if (m_uLayout == kLayoutEncoded) {
        out->m_bEncoded = true;
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 4; ++c) out->m_afDecodeMatrix[4 * r + c] = f32(m_MatrixA.m[r][c]);
    } else {
        out->m_bEncoded = m_bPlanar != 0;
        if (m_uLayout == kLayoutSingle && m_uMosaicPattern) {
            out->m_bMosaic = true;
            out->m_uMosaicPattern = m_uMosaicPattern;
        }
    }
    return out;
}

// Handles only unmirrored, interleaved 8-bit RGBA or BGRA in the plain layout; all else gives
// null. The storage is shared when rows have no padding: a width of 10 needs a stride of 40, and a
// stride of 64 means a copy.
CVxSimpleFrameBuffer* CVxFastFrameBuffer::ExportToSimpleFrameBuffer() const {
    if (m_uState != 2 || m_bPlanar || m_uLayout != kLayoutRGBA || m_uSampleType != kVxSampleU8 || m_bMirrored ||
        (m_uChannelOrder != kOrderRGBA && m_uChannelOrder != kOrderBGRA) || !m_pPlanes[0])
        return nullptr;
    CVxSimpleFrameBuffer* out;
    if (m_uStride == m_uWidth * 4) {
        out = new (std::nothrow) CVxSimpleFrameBuffer(m_pPlanes[0], m_uWidth, m_uHeight, 4, m_bBottomUp);
        // A width other than the one asked for means the object did not accept the storage.
        if (out && out->GetWidth() != m_uWidth) {
            delete out;
            return nullptr;
        }
    } else {
        out = CVxSimpleFrameBuffer::Create(m_uWidth, m_uHeight, 4, m_bBottomUp);
        if (!out) return nullptr;
        u8* dst = out->GetWritableData();
        const u8* src = PlaneData(0);
        // Each side advances by its own stride and only the pixels are copied. Rows keep their
        // stored order, which fits because the target was created with the same m_bBottomUp.
        for (u32 k = 0; k < m_uHeight; ++k) VxCopyMemory(dst + u64(k) * out->GetLineStride(), src + u64(k) * m_uStride, u64(m_uWidth) * 4);
    }
    // The bytes are left in BGR order and the result is marked accordingly. The shared path can
    // arrive here with a null out after a failed allocation.
    if (out && m_uChannelOrder == kOrderBGRA) out->SetChannelOrderValue(CVxFrameBuffer::kOrderBGR);
    return out;
}

VX_NAMESPACE_END

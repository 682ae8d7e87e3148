// Conversion of complex frame buffers through the converter registry.
#include <algorithm>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/complex/detail/VxFrameBufferConverters.h"
#include "imaging/kernels/BlockKernels.h"

// Converts pixel formats by walking a linked list of registered converters and asking each whether
// it accepts the source and target formats. A converter works either on two views of one storage
// or from one buffer into another, and the frame methods choose the route. Matching formats skip
// conversion: storage is shared, or rows are copied when one side does not own its memory. Storage
// about to be overwritten goes through MakeUnique first, so other holders of the same pixels keep
// theirs.
VX_NAMESPACE_BEGIN

using Tintora::CVxComplexFrameBuffer;

// Builds a second view with the target format over the buffer's own storage and converts from one
// to the other. The buffer's format stays the source format throughout; the caller updates it
// after success.
bool CVxFrameBufferConverter::bConvertInPlace(CVxComplexFrameBuffer& buffer, const SVxFrameBufferFormat& target) const {
    if (!CanConvertInPlace(buffer.GetFormat(), target, buffer.GetWidth())) return false;
    CVxComplexFrameBuffer view(buffer, target, true);
    // A view that had to take storage of its own is no in-place view.
    if (view.GetStorage() != buffer.GetStorage() || !view.GetStorage()) return false;
    return CanConvert(buffer.GetFormat(), target) && Convert(buffer, view);
}

// The target must already be allocated in the wanted format, since that format is read from the
// target itself.
bool CVxFrameBufferConverter::bConvertCopy(const CVxComplexFrameBuffer& source, CVxComplexFrameBuffer& target) const {
    return CanConvert(source.GetFormat(), target.GetFormat()) && Convert(source, target);
}

namespace Tintora {

// Compatible formats cost no pixel work: the result shares this storage until one side writes.
// Otherwise the first converter in list order that accepts the pair is used, and if it fails no
// other is tried.
CVxComplexFrameBuffer* CVxComplexFrameBuffer::ConvertCopy(const SVxFrameBufferFormat& format) const {
    if (m_Format.IsCompatible(format)) return new (std::nothrow) CVxComplexFrameBuffer(*this);
    const CVxFrameBufferConverter* chosen = nullptr;
    for (auto* node = CVxChannelConverterList::Get().GetHead(); node && !chosen; node = node->pNext) {
        if (node->pData->CanConvert(m_Format, format)) chosen = node->pData;
    }
    if (!chosen) return nullptr;
    CVxComplexFrameBuffer* result = new (std::nothrow) CVxComplexFrameBuffer();
    if (!result) return nullptr;
    if (!result->Allocate(m_uWidth, m_uHeight, format, nullptr) || !chosen->bConvertCopy(*this, *result)) {
        delete result;
        return nullptr;
    }
    result->CopyAttributes(*this, true);
    result->GetPipelinePath().AppendText("Copy conversion");
    result->GetPipelinePath().Append(new (std::nothrow) CVxFrameBufferFormatStep(format));
    return result;
}

// The copy route is taken only when no converter accepts the pair in place. If an accepting
// converter then fails, the call returns false without trying a copy.
bool CVxComplexFrameBuffer::ConvertInPlace(const SVxFrameBufferFormat& format) {
    const CVxFrameBufferConverter* chosen = nullptr;
    for (auto* node = CVxChannelConverterList::Get().GetHead(); node && !chosen; node = node->pNext) {
        if (node->pData->CanConvertInPlace(m_Format, format, m_uWidth)) chosen = node->pData;
    }
    if (chosen) {
        // Other holders of the storage keep their pixels.
        MakeUnique();
        if (!chosen->bConvertInPlace(*this, format)) return false;
        // The format changes only after the conversion, which reads it as the source format, and
        // before the row table is rebuilt to match it.
        m_Format = format;
        RebuildRowTable();
        GetPipelinePath().AppendText("In-place conversion");
        GetPipelinePath().Append(new (std::nothrow) CVxFrameBufferFormatStep(m_Format));
        return true;
    }
    CVxComplexFrameBuffer* copy = ConvertCopy(format);
    if (!copy) return false;
    // After the swap the temporary holds the former state, so deleting it drops this buffer's hold
    // on the old storage.
    Swap(*copy);
    delete copy;
    GetPipelinePath().AppendText("Copy conversion was invoked from in-place (in-place failed)");
    return true;
}

bool CVxComplexFrameBuffer::CopyInto(CVxFrameBuffer& frame) const {
    CVxComplexFrameBuffer* wrapper = nullptr;
    CVxComplexFrameBuffer* target;
    if (frame.IsKindOf<CVxSimpleFrameBuffer>()) {
        // The wrapper addresses the simple frame's own memory without owning it, so rows written
        // through it land in that frame.
        wrapper = new (std::nothrow) CVxComplexFrameBuffer(frame);
        if (!wrapper) return false;
        target = wrapper;
    } else if (frame.IsKindOf<CVxComplexFrameBuffer>()) {
        target = static_cast<CVxComplexFrameBuffer*>(&frame);
    } else {
        return false;
    }
    bool ok = false;
    if (target->m_uWidth == m_uWidth && target->m_uHeight == m_uHeight && m_pStorage && target->m_pStorage && m_ppRows &&
        target->m_ppRows) {
        if (target->m_Format.IsCompatible(m_Format)) {
            ok = true;
            if (target->m_pStorage == m_pStorage) {
                // One storage already.
            } else if (m_pStorage->IsOwned() && target->m_pStorage->IsOwned()) {
                // Sharing replaces a pixel copy when both sides own their storage. The target
                // drops its reference to its previous storage here, so its offset, stride and rows
                // must all be taken from the source as well.
                m_pStorage->AddShare();
                target->m_pStorage->Release();
                target->m_pStorage = m_pStorage;
                target->m_nOffset = m_nOffset;
                target->m_Format.minLineStride = m_Format.minLineStride;
                target->m_Format.bufferSize = m_Format.bufferSize;
                target->RebuildRowTable();
                target->m_uLineStride = m_uLineStride;
                // The source's row pointers replace the rebuilt ones, so both frames address the
                // same bytes. Equal heights, checked above, make the tables match in length.
                std::copy(m_ppRows, m_ppRows + m_uHeight, target->m_ppRows);
            } else {
                target->MakeUnique();
                // The pixels only: a view's last row ends short of a stride.
                SVxFrameBufferFormat pixels = m_Format;
                // Clearing the minimum keeps requested row padding out of the computed length.
                pixels.minLineStride = 0;
                const u32 bpp = m_Format.BytesPerPixel();
                // Formats reporting 0 bytes per pixel use the computed stride instead. With 4
                // bytes per pixel, width 100 and strides of 512 and 448, min(400, 448) copies 400
                // bytes per row.
                const u64 bytes = std::min<u64>(bpp ? u64(bpp) * m_uWidth : pixels.LineStrideFor(m_uWidth),
                                                std::min(m_uLineStride, target->m_uLineStride));
                CVxRowBands::RunFrame(m_uHeight, [&](u32 begin, u32 end, u32) {
                    for (u32 y = begin; y < end; ++y) VxCopyMemory(target->m_ppRows[y], m_ppRows[y], bytes);
                });
            }
        } else {
            target->MakeUnique();
            // Every accepting converter runs, until one fails.
            for (auto* node = CVxChannelConverterList::Get().GetHead(); node; node = node->pNext) {
                if (!node->pData->CanConvert(m_Format, target->m_Format)) continue;
                if (!node->pData->bConvertCopy(*this, *target)) break;
                ok = true;
            }
        }
    }
    frame.CopyAttributes(*this, true);
    // Null when the target was the caller's own complex frame, which makes this a no-op.
    delete wrapper;
    return ok;
}

}  // namespace Tintora

VX_NAMESPACE_END

// The complex frame buffer: construction, storage sharing and copy on
// write, geometry, alpha and the texture upload format.
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/framebuffer/complex/detail/VxComplexPixels.h"
#include "imaging/kernels/BlockKernels.h"

// Manages frames whose pixels sit in reference-counted storage that several frames may share, each
// with its own offset, size, format and row table. Copies and crops share the bytes where they
// can; writers go through MakeUnique, which detaches a shared frame first. The row table, stride,
// orientation and channel order are derived from format, size, offset and storage, so code
// changing one of those then calls RebuildRowTable or copies matching values. Failed allocations
// leave a frame of size 0 x 0. Most operations also add a line to the pipeline path, the frame's
// history.
VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

using F = SVxFrameBufferFormat;

// The history line "Size: w x h".
CVxString SizeText(u32 width, u32 height) {
    CVxString text("Size: ");
    text += CVxString::FromUInt32(width);
    text += " x ";
    text += CVxString::FromUInt32(height);
    return text;
}

void AppendFormatStep(CVxPipelinePath& path, const F& format) { path.Append(new (std::nothrow) CVxFrameBufferFormatStep(format)); }

// Bytes a buffer of the format needs for its rows, 0 when the format or
// the size is one the buffer refuses.
u64 ImageBytesFor(const F& format, u32 width, u32 height) {
    // Zero sizes are refused, so a result of 0 can only mean refusal.
    if (!vxcomplex::IsValidFormat(format) || width == 0 || height == 0 || width > CVxComplexFrameBuffer::kMaxDimension ||
        height > CVxComplexFrameBuffer::kMaxDimension)
        return 0;
    const u64 stride = format.LineStrideFor(width);
    // The frame keeps its stride in 32 bits. This bound also keeps the 64-bit product below from
    // overflowing.
    if (stride > 0xFFFFFFFFu) return 0;
    const u64 bytes = stride * height;
    return bytes <= CVxComplexFrameBuffer::kMaxStorageBytes ? bytes : 0;
}

// Bytes that can be read from data + offset of the storage.
u64 AvailableFrom(const CVxSharedBuffer* storage, u64 offset) {
    const u64 available = storage->GetAvailable();
    // An offset at or past the end gives 0 instead of wrapping to a huge unsigned count.
    return offset < available ? available - offset : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

CVxComplexFrameBuffer::CVxComplexFrameBuffer() {
    AppendClassId(GetClassTypeId());
    GetPipelinePath().AppendText("Constructed empty");
}

// Owned pixels are shared, not duplicated; the copy separates at the first writable access to
// either frame.
CVxComplexFrameBuffer::CVxComplexFrameBuffer(const CVxComplexFrameBuffer& other) : CVxFrameBuffer() {
    AppendClassId(GetClassTypeId());
    Assign(other);
    GetPipelinePath().AppendText("Constructed as a copy (see pipeline above)");
}

CVxComplexFrameBuffer::CVxComplexFrameBuffer(const CVxComplexFrameBuffer& other, const SVxFrameBufferFormat& format) {
    AppendClassId(GetClassTypeId());
    m_uWidth = other.m_uWidth;
    m_uHeight = other.m_uHeight;
    // Shares the pixels if the formats are compatible, and then keeps other's format rather than
    // the requested one. Storage that is not owned goes through ConvertCopy, since this frame
    // could outlive it.
    if (other.m_pStorage && other.m_pStorage->IsOwned() && other.m_Format.IsCompatible(format)) {
        CopyGeometryFrom(other);
    } else if (CVxComplexFrameBuffer* converted = other.ConvertCopy(format)) {
        // This takes its own share of the converted storage, so deleting the temporary leaves the
        // pixels alive.
        CopyGeometryFrom(*converted);
        delete converted;
    } else {
        m_uWidth = m_uHeight = 0;
    }
    GetPipelinePath().Clear();
    GetPipelinePath().PrependCopy(other.GetPipelinePath());
    GetPipelinePath().AppendText("Constructed as a copy (see pipeline above) with format conversion");
    AppendFormatStep(GetPipelinePath(), m_Format);
}

// Reads the bytes of other under a different format without converting them. The view shares the
// storage when the new layout fits behind other's offset; otherwise it gets fresh storage, whose
// contents are not taken from other.
CVxComplexFrameBuffer::CVxComplexFrameBuffer(CVxComplexFrameBuffer& other, const SVxFrameBufferFormat& format, bool) {
    AppendClassId(GetClassTypeId());
    m_Format = format;
    const u64 need = ImageBytesFor(format, other.m_uWidth, other.m_uHeight);
    bool resized = false;
    if (need && ResizeRowTable(other.m_uHeight)) {
        m_uWidth = other.m_uWidth;
        m_uHeight = other.m_uHeight;
        CVxSharedBuffer* storage = other.m_pStorage;
        if (storage && storage->GetData() && AvailableFrom(storage, other.m_nOffset) >= need) {
            storage->AddShare();
            m_pStorage = storage;
            m_nOffset = other.m_nOffset;
        } else {
            // Growing the storage would pull it from under its other
            // holders: the view gets storage of its own.
            resized = true;
            if (!TakeFreshStorage(need)) m_uWidth = m_uHeight = 0;
        }
        RebuildRowTable();
    }
    GetPipelinePath().PrependCopy(other.GetPipelinePath());
    GetPipelinePath().AppendText(resized ? "Constructed in-place with resizing (see pipeline above)"
                                         : "Constructed in-place (see pipeline above)");
    AppendFormatStep(GetPipelinePath(), m_Format);
}

// Takes its own share of the storage, so the caller's reference stays the caller's to release.
// Null storage, or too few bytes after the offset, leads to fresh storage instead.
CVxComplexFrameBuffer::CVxComplexFrameBuffer(CVxSharedBuffer* storage, u32 width, u32 height, const SVxFrameBufferFormat& format,
                                             u64 offset) {
    AppendClassId(GetClassTypeId());
    m_Format = format;
    const u64 need = ImageBytesFor(format, width, height);
    bool resized = false;
    if (need && ResizeRowTable(height)) {
        m_uWidth = width;
        m_uHeight = height;
        if (storage && storage->GetData() && AvailableFrom(storage, offset) >= need) {
            storage->AddShare();
            m_pStorage = storage;
            m_nOffset = offset;
        } else {
            resized = true;
            if (!TakeFreshStorage(need)) m_uWidth = m_uHeight = 0;
        }
        RebuildRowTable();
    }
    GetPipelinePath().AppendText(resized ? "Constructed from a shared buffer with resizing" : "Constructed from a shared buffer");
    GetPipelinePath().AppendText(SizeText(m_uWidth, m_uHeight));
    AppendFormatStep(GetPipelinePath(), m_Format);
}

// No pixels are copied: the rows point into the given frame's memory, which must stay alive while
// this wrapper is in use.
CVxComplexFrameBuffer::CVxComplexFrameBuffer(CVxFrameBuffer& frame) {
    AppendClassId(GetClassTypeId());
    m_Format = F(frame.GetBytesPerPixel() == 3 ? F::kTypeRGB : F::kTypeRGBA, F::kPrecision8, frame.GetChannelOrder(), 0,
                 frame.IsBottomUp() ? 0 : 1, 0, 0);
    u8* data = frame.GetWritableData();
    const u32 height = frame.GetHeight();
    const u8* const* rows = frame.GetRowTable();
    if (data && rows && ResizeRowTable(height)) {
        const u64 offset = frame.GetOffset();
        u64 capacity = frame.GetBufferSize();
        // The generic size need not be what can be read from the data start, so a simple frame's
        // storage is asked directly.
        if (frame.IsKindOf<CVxSimpleFrameBuffer>()) capacity = static_cast<CVxSimpleFrameBuffer&>(frame).GetStorage()->GetAvailable();
        m_pStorage = new (std::nothrow) CVxSharedBuffer(data - offset, capacity, 0);
        if (m_pStorage) {
            m_uWidth = frame.GetWidth();
            m_uHeight = height;
            m_uLineStride = frame.GetLineStride();
            m_nOffset = offset;
            // Taken from the frame instead of being computed, so they follow its real stride and
            // direction.
            for (u32 y = 0; y < height; ++y) m_ppRows[y] = const_cast<u8*>(rows[y]);
        }
    }
    // Set by hand because RebuildRowTable, which normally does it, is not called here.
    m_bBottomUp = !m_Format.topToBottom;
    m_uChannelOrder = m_Format.channelOrder;
    GetPipelinePath().PrependCopy(frame.GetPipelinePath());
    GetPipelinePath().AppendText("Constructed as a SimpleFB wrapper");
    GetPipelinePath().AppendText(SizeText(m_uWidth, m_uHeight));
    AppendFormatStep(GetPipelinePath(), m_Format);
}

CVxComplexFrameBuffer::~CVxComplexFrameBuffer() {
    // Gives up one share; other frames on the same storage keep their pixels.
    if (m_pStorage) m_pStorage->Release();
    delete[] m_ppRows;
}

CVxComplexFrameBuffer* CVxComplexFrameBuffer::Create(u32 width, u32 height, const SVxFrameBufferFormat& format, const void* options) {
    CVxComplexFrameBuffer* frame = new (std::nothrow) CVxComplexFrameBuffer();
    if (frame && !frame->Allocate(width, height, format, options)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

// ---------------------------------------------------------------------------
// Storage

bool CVxComplexFrameBuffer::ResizeRowTable(u32 height) {
    // Compares with the current height, so callers must call this before they change m_uHeight.
    // New entries are uninitialised until the table is rebuilt or copied into.
    if (m_ppRows && height == m_uHeight) return true;
    // After a failed allocation the table is null while m_uHeight is still the old value; callers
    // must leave the size at zero.
    delete[] m_ppRows;
    m_ppRows = height ? new (std::nothrow) u8*[height] : nullptr;
    return height == 0 || m_ppRows != nullptr;
}

bool CVxComplexFrameBuffer::TakeFreshStorage(u64 bytes) {
    // The old share goes first, so on failure the frame has neither the old pixels nor new ones.
    if (m_pStorage) m_pStorage->Release();
    m_pStorage = new (std::nothrow) CVxSharedBuffer(bytes);
    m_nOffset = 0;
    // The storage object can exist without memory behind it, so both are checked.
    if (m_pStorage && m_pStorage->GetData()) return true;
    if (m_pStorage) m_pStorage->Release();
    m_pStorage = nullptr;
    return false;
}

// Brings the derived fields in line with format, size, offset and storage. The table must already
// have m_uHeight entries.
void CVxComplexFrameBuffer::RebuildRowTable() {
    m_bBottomUp = !m_Format.topToBottom;
    m_uChannelOrder = m_Format.channelOrder;
    const u64 stride = m_Format.LineStrideFor(m_uWidth);
    m_uLineStride = stride <= 0xFFFFFFFFu ? u32(stride) : 0;
    if (!m_ppRows) return;
    if (!m_pStorage || !m_pStorage->GetData()) {
        // Null rows mark a frame without pixels; GetPixel tests for them.
        std::fill(m_ppRows, m_ppRows + m_uHeight, nullptr);
        return;
    }
    u8* d = m_pStorage->GetData() + m_nOffset;
    // The table runs from the image's top row down. With three bottom-up rows, stored row 0
    // becomes entry 2 and stored row 2 becomes entry 0.
    for (u32 k = 0; k < m_uHeight; ++k) m_ppRows[m_Format.topToBottom ? k : m_uHeight - 1 - k] = d + u64(k) * m_uLineStride;
}

void CVxComplexFrameBuffer::CopyGeometryFrom(const CVxComplexFrameBuffer& other) {
    m_uWidth = other.m_uWidth;
    m_Format = other.m_Format;
    if (!ResizeRowTable(other.m_uHeight)) {
        m_uWidth = m_uHeight = 0;
        return;
    }
    m_uHeight = other.m_uHeight;
    if (m_pStorage) m_pStorage->Release();
    m_pStorage = other.m_pStorage;
    if (m_pStorage) m_pStorage->AddShare();
    m_nOffset = other.m_nOffset;
    RebuildRowTable();
    // The rebuild derived stride and rows from the format; other's actual values replace them, as
    // a wrapped frame may have its own.
    m_uLineStride = other.m_uLineStride;
    if (m_ppRows && other.m_ppRows) std::copy(other.m_ppRows, other.m_ppRows + m_uHeight, m_ppRows);
}

void CVxComplexFrameBuffer::AppendSizeAndFormat() {
    GetPipelinePath().AppendText(SizeText(m_uWidth, m_uHeight));
    AppendFormatStep(GetPipelinePath(), m_Format);
}

bool CVxComplexFrameBuffer::Allocate(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp, u64 minimumBytes, const void* options) {
    // A bytesPerPixel other than 4 gives RGB.
    const F format(bytesPerPixel == 4 ? F::kTypeRGBA : F::kTypeRGB, F::kPrecision8, F::kOrderRGB, 0, bottomUp ? 0 : 1, minimumBytes, 0);
    return Allocate(width, height, format, options);
}

bool CVxComplexFrameBuffer::Allocate(u32 width, u32 height, const SVxFrameBufferFormat& format, const void* options) {
    const u64 need = ImageBytesFor(format, width, height);
    // A format may ask for more bytes than its rows need; the larger figure is allocated.
    const u64 size = std::max(need, format.bufferSize);
    if (!need || size > kMaxStorageBytes || !ResizeRowTable(height)) {
        m_uWidth = m_uHeight = 0;
        return false;
    }
    m_uWidth = width;
    m_uHeight = height;
    m_Format = format;
    m_nOffset = 0;
    // Options must point to at least sizeof(m_AllocationOptions) bytes.
    if (options)
        std::memcpy(m_AllocationOptions, options, sizeof(m_AllocationOptions));
    else
        std::memset(m_AllocationOptions, 0, sizeof(m_AllocationOptions));
    // Only storage this buffer alone owns is reused or regrown; shared or
    // caller storage stays with its other holders.
    bool ok;
    if (m_pStorage && m_pStorage->IsOwned() && m_pStorage->GetShareCount() == 1) {
        // Memory that is already large enough is kept as it is, so old pixel values may remain in
        // it.
        ok = (m_pStorage->GetData() && m_pStorage->GetAvailable() >= size) || m_pStorage->Reserve(size);
    } else {
        ok = TakeFreshStorage(size);
    }
    if (!ok || !m_pStorage->GetData()) {
        m_uWidth = m_uHeight = 0;
        RebuildRowTable();
        return false;
    }
    RebuildRowTable();
    GetPipelinePath().AppendText("Allocated new buffer");
    AppendSizeAndFormat();
    return true;
}

void CVxComplexFrameBuffer::Assign(const CVxComplexFrameBuffer& other) {
    // Assigning a frame to itself would otherwise release the storage it is about to read.
    if (&other == this) return;
    if (m_pStorage) m_pStorage->Release();
    m_pStorage = nullptr;
    m_nOffset = 0;
    if (!ResizeRowTable(other.m_uHeight)) {
        m_uWidth = m_uHeight = 0;
        RebuildRowTable();
        return;
    }
    m_uWidth = other.m_uWidth;
    m_uHeight = other.m_uHeight;
    m_Format = other.m_Format;
    m_uLineStride = other.m_uLineStride;
    std::memcpy(m_AllocationOptions, other.m_AllocationOptions, sizeof(m_AllocationOptions));
    CVxSharedBuffer* storage = other.m_pStorage;
    if (storage && storage->IsOwned()) {
        storage->AddShare();
        m_pStorage = storage;
        m_nOffset = other.m_nOffset;
        // Copied along with the stride above, so the rows match other exactly without a rebuild.
        if (m_ppRows && other.m_ppRows) std::copy(other.m_ppRows, other.m_ppRows + m_uHeight, m_ppRows);
    } else if (storage && storage->GetData()) {
        // Caller memory may go away: copy it.
        const u64 bytes = u64(other.m_uLineStride) * other.m_uHeight;
        // The new storage holds just the rows, so an extra size request in the format no longer
        // applies.
        m_Format.bufferSize = 0;
        if (TakeFreshStorage(bytes ? bytes : 1)) {
            VxCopyMemory(m_pStorage->GetData(), storage->GetData() + other.m_nOffset,
                         std::min(bytes, AvailableFrom(storage, other.m_nOffset)));
        } else {
            m_uWidth = m_uHeight = 0;
        }
        RebuildRowTable();
    } else {
        RebuildRowTable();
    }
    CopyAttributes(other, true);
    // Set again after CopyAttributes, so that both fields agree with the format.
    m_bBottomUp = !m_Format.topToBottom;
    m_uChannelOrder = m_Format.channelOrder;
}

void CVxComplexFrameBuffer::MakeUnique() {
    // A sole holder has nothing to detach from, so repeated writable access costs no further
    // copies.
    if (!m_pStorage || m_pStorage->GetShareCount() < 2 || !m_pStorage->GetData()) return;
    const u64 bytes = m_Format.LineStrideFor(m_uWidth) * m_uHeight;
    CVxSharedBuffer* fresh = new (std::nothrow) CVxSharedBuffer(bytes ? bytes : 1);
    // Without memory the frame stays as it was, still shared. Callers that depend on being alone
    // must check the share count afterwards.
    if (!fresh) return;
    if (!fresh->GetData()) {
        fresh->Release();
        return;
    }
    // A cropped view's last row may end short of a whole stride.
    VxCopyMemory(fresh->GetData(), m_pStorage->GetData() + m_nOffset, std::min(bytes, AvailableFrom(m_pStorage, m_nOffset)));
    m_pStorage->Release();
    m_pStorage = fresh;
    m_nOffset = 0;
    // The rows still pointed into the old storage. Row or data pointers fetched before this call
    // do not refer to the new copy.
    RebuildRowTable();
    GetPipelinePath().AppendText("Buffer was made unique (copied)");
}

void CVxComplexFrameBuffer::ReleaseStorage() {
    m_uWidth = m_uHeight = 0;
    m_nOffset = 0;
    if (m_pStorage) m_pStorage->Release();
    m_pStorage = nullptr;
    delete[] m_ppRows;
    m_ppRows = nullptr;
    m_uLineStride = 0;
}

namespace {
// Whether rows of the given bytes still fit the storage's allocation once its
// data start is the base rounded up to alignment.
bool FitsAligned(const CVxSharedBuffer& storage, u64 alignment, u64 offset, u64 bytes) {
    if (!storage.GetBase()) return false;
    const u64 a = alignment ? alignment : 1;
    const uintptr_t base = reinterpret_cast<uintptr_t>(storage.GetBase());
    // Bytes from the base to the next aligned address: base 1000 with alignment 512 gives 24. The
    // outer remainder turns a full step into 0 for a base already aligned.
    const u64 shift = (a - base % a) % a;
    // Tested in this order so that no subtraction wraps. With capacity 5000, shift 24 and offset
    // 0, 4976 bytes fit and 4977 do not.
    return shift <= storage.GetCapacity() && offset <= storage.GetCapacity() - shift && bytes <= storage.GetCapacity() - shift - offset;
}
}  // namespace

bool CVxComplexFrameBuffer::AlignStorageData(u64 alignment) {
    if (!m_pStorage) return false;
    const u64 bytes = u64(m_uLineStride) * m_uHeight;
    if (!FitsAligned(*m_pStorage, alignment, m_nOffset, bytes)) return false;
    // Other holders keep their row tables over the old start: detach first.
    if (m_pStorage->GetShareCount() > 1) {
        MakeUnique();
        // MakeUnique may have failed and left the storage shared. If it succeeded, base, capacity
        // and offset are new, so the fit is tested again.
        if (m_pStorage->GetShareCount() > 1 || !FitsAligned(*m_pStorage, alignment, m_nOffset, bytes)) return false;
    }
    m_pStorage->AlignData(alignment);
    RebuildRowTable();
    return true;
}

void CVxComplexFrameBuffer::EnsureAlignment() {
    if (!m_pStorage || !m_pStorage->GetData() || reinterpret_cast<uintptr_t>(m_pStorage->GetData()) % 16 == 0) return;
    u8* base = m_pStorage->GetBase();
    const u64 shift = u64(m_pStorage->GetData() - base);
    const u64 bytes = std::min<u64>(u64(m_uLineStride) * m_uHeight, m_pStorage->GetAvailable());
    // The ranges overlap whenever the shift is smaller than the byte count, which memmove allows
    // and memcpy does not.
    std::memmove(base, m_pStorage->GetData(), bytes);
    // The data now starts shift bytes earlier, so a size that is set grows by the same amount.
    if (m_pStorage->m_nSize != 0) m_pStorage->m_nSize += shift;
    m_pStorage->m_pData = base;
    RebuildRowTable();
    GetPipelinePath().AppendText("Data was shifted to ensure alignment");
}

// Each row table travels with the storage it points into, so neither frame needs a rebuild.
void CVxComplexFrameBuffer::Swap(CVxComplexFrameBuffer& other) {
    std::swap(m_uWidth, other.m_uWidth);
    std::swap(m_uHeight, other.m_uHeight);
    std::swap(m_uLineStride, other.m_uLineStride);
    std::swap(m_Format, other.m_Format);
    std::swap(m_pStorage, other.m_pStorage);
    std::swap(m_nOffset, other.m_nOffset);
    std::swap(m_ppRows, other.m_ppRows);
    for (u32 i = 0; i < 16; ++i) std::swap(m_AllocationOptions[i], other.m_AllocationOptions[i]);
    SwapAttributes(other);
}

// ---------------------------------------------------------------------------
// Frame interface

u8* CVxComplexFrameBuffer::GetWritableData() {
    // May move the pixels to new storage, so the address is formed afterwards. In a bottom-up
    // frame it is the start of the image's last row.
    MakeUnique();
    return m_pStorage && m_pStorage->GetData() ? m_pStorage->GetData() + m_nOffset : nullptr;
}

const u8* CVxComplexFrameBuffer::GetData() const {
    return m_pStorage && m_pStorage->GetData() ? m_pStorage->GetData() + m_nOffset : nullptr;
}

void CVxComplexFrameBuffer::SetOffset(u64 offset) {
    if (!m_pStorage || offset == m_nOffset) return;
    // Rows must stay inside the storage.
    if (u64(m_uLineStride) * m_uHeight > AvailableFrom(m_pStorage, offset)) return;
    m_nOffset = offset;
    RebuildRowTable();
}

u8* const* CVxComplexFrameBuffer::GetWritableRowTable() {
    MakeUnique();
    return m_ppRows;
}

// The capacity of the whole storage, which for a crop is more than its rows occupy.
u64 CVxComplexFrameBuffer::GetBufferSize() const { return m_pStorage ? m_pStorage->GetCapacity() : 0; }

CVxFrameBuffer* CVxComplexFrameBuffer::Clone() const { return new (std::nothrow) CVxComplexFrameBuffer(*this); }

void CVxComplexFrameBuffer::Crop(const CVxRect& rect) {
    if (m_uWidth == 0 || m_uHeight == 0) return;
    const i64 w = m_uWidth, h = m_uHeight;
    // Edges may come in either order. Left stops at w - 1 and right starts at 1, so both name
    // columns that exist.
    i64 left = std::clamp<i64>(std::min(rect.left, rect.right), 0, w - 1);
    i64 right = std::clamp<i64>(std::max(rect.left, rect.right), 1, w);
    i64 top = std::clamp<i64>(std::min(rect.top, rect.bottom), 0, h - 1);
    i64 bottom = std::clamp<i64>(std::max(rect.top, rect.bottom), 1, h);
    const u32 c = m_Format.GetChannelCount();
    // Whole bytes per pixel, or 0 for 10-bit samples in other than three channels, where a pixel
    // need not start on a byte.
    const u32 bpp = m_Format.precision == F::kPrecision10Plus2          ? 4
                    : (c == 3 || m_Format.precision != F::kPrecision10) ? (c * m_Format.BitsPerChannel() + 7) >> 3
                                                                        : 0;
    if (bpp == 0) {
        // The left edge of packed samples cannot move.
        left = 0;
        right = w;
    }
    // At least one pixel remains: on a width of 100, a rectangle from 120 to 150 keeps column 99,
    // and an empty one at 50 keeps column 49.
    if (left >= right) left = right - 1;
    if (top >= bottom) top = bottom - 1;
    if (left == 0 && top == 0 && right == w && bottom == h) return;
    const u32 stride = m_uLineStride;
    // Pins the old stride, since RebuildRowTable would otherwise derive a shorter one from the
    // reduced width.
    m_Format.minLineStride = stride;
    // Image rows: a bottom-up buffer stores its last image row first.
    const u64 firstStored = m_Format.topToBottom ? u64(top) : u64(h - bottom);
    // For 100 x 50 bottom-up pixels of 4 bytes and stride 400, cropping to left 10, top 5, bottom
    // 25 starts at stored row 25 and adds 25 * 400 + 40 = 10040. Stored top first, it would add
    // 2040.
    m_nOffset += firstStored * stride + u64(left) * bpp;
    m_uWidth = u32(right - left);
    m_uHeight = u32(bottom - top);
    RebuildRowTable();
}

void CVxComplexFrameBuffer::FlipBottomUp() {
    MakeUnique();
    // No pixel moves: the reversed row table alone turns the picture over.
    m_Format.topToBottom = m_Format.topToBottom ? 0 : 1;
    RebuildRowTable();
}

CVxFrameBuffer* CVxComplexFrameBuffer::CreateEmpty(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp) const {
    CVxComplexFrameBuffer* frame = new (std::nothrow) CVxComplexFrameBuffer();
    if (frame && !frame->Allocate(width, height, bytesPerPixel, bottomUp, 0, nullptr)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

void CVxComplexFrameBuffer::GetPixel(u32 x, u32 y, u8& red, u8& green, u8& blue, u8& alpha) const {
    f32 v[4] = {0, 0, 0, 0};
    if (m_ppRows && x < m_uWidth && y < m_uHeight && m_ppRows[y]) GetPixel(x, y, v);
    // NaN becomes 0, and the cast truncates: 0.5 gives 127.
    auto toByte = [](f32 f) { return u8(std::clamp(std::isnan(f) ? 0.0f : f, 0.0f, 1.0f) * 255.0f); };
    red = toByte(v[0]);
    green = toByte(v[1]);
    blue = toByte(v[2]);
    alpha = toByte(v[3]);
}

void CVxComplexFrameBuffer::SetChannelOrderValue(u32 order) {
    // Relabels the channels without moving bytes. The format must change too, because
    // RebuildRowTable copies the order from it.
    m_Format.channelOrder = order;
    m_uChannelOrder = order;
}

void CVxComplexFrameBuffer::GetAllocationOptions(u8 out[16]) const { std::memcpy(out, m_AllocationOptions, sizeof(m_AllocationOptions)); }

// ---------------------------------------------------------------------------
// Alpha and mirroring

void CVxComplexFrameBuffer::StripAlpha() {
    if (m_Format.type != F::kTypeRGBA || !m_ppRows || !GetData()) return;
    const u32 p = m_Format.precision;
    // Packed 10+2 samples and unknown precisions are left as they are.
    if (p == F::kPrecision10Plus2 || p >= F::kPrecisionCount) return;
    F target = m_Format;
    target.type = F::kTypeRGB;
    target.SetAlignedLineStride(m_uWidth);
    const u64 newStride = target.LineStrideFor(m_uWidth);
    // The aligned stride can exceed the old one, and other holders must keep
    // their pixels: both need new storage instead of compaction in place.
    const bool fresh = newStride > m_uLineStride || m_pStorage->GetShareCount() > 1;
    CVxSharedBuffer* out = m_pStorage;
    if (fresh) {
        out = new (std::nothrow) CVxSharedBuffer(newStride * m_uHeight);
        if (!out) return;
        if (!out->GetData()) {
            out->Release();
            return;
        }
    }
    // Allocated before any pixel is touched, so running out of memory leaves the frame unchanged.
    u8* scratch = new (std::nothrow) u8[m_uLineStride];
    if (!scratch) {
        if (fresh) out->Release();
        return;
    }
    u8* dstBase = fresh ? out->GetData() : m_pStorage->GetData() + m_nOffset;
    const u8* srcBase = m_pStorage->GetData() + m_nOffset;
    // Only the pixels: a cropped view's last row may end short of a stride.
    F pixels = m_Format;
    pixels.minLineStride = 0;
    const u64 rowBytes = std::min<u64>(pixels.LineStrideFor(m_uWidth), m_uLineStride);
    // Ascending order matters in place. With strides 400 and 300, row 1 is written to 300..599 and
    // covers only source bytes already read; row 2 starts at 800.
    for (u32 k = 0; k < m_uHeight; ++k) {
        // Through a scratch row: the compacted row may overlap its source.
        std::memcpy(scratch, srcBase + u64(k) * m_uLineStride, rowBytes);
        vxcomplex::StripAlphaRow(dstBase + u64(k) * newStride, scratch, m_uWidth, m_Format);
    }
    delete[] scratch;
    // Released only now, because the loop was still reading from the old storage.
    if (fresh) {
        m_pStorage->Release();
        m_pStorage = out;
        m_nOffset = 0;
    }
    // The format changes after the loop, as StripAlphaRow needs the old layout.
    m_Format = target;
    RebuildRowTable();
    GetPipelinePath().AppendText("Alpha channel stripped");
}

bool CVxComplexFrameBuffer::AddAlpha(f64 value) {
    // An existing alpha channel is kept and value is ignored.
    if (m_Format.type == F::kTypeRGBA) return true;
    const u32 p = m_Format.precision;
    if (m_Format.type != F::kTypeRGB || p == F::kPrecision10Plus2 || p == F::kPrecision32Int || p == F::kPrecision32Float ||
        p >= F::kPrecisionCount || !m_ppRows || !GetData())
        return false;
    const f64 a = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    F target = m_Format;
    target.type = F::kTypeRGBA;
    const u64 need = ImageBytesFor(target, m_uWidth, m_uHeight);
    if (!need) return false;
    // Rows with alpha need more room, so they go to new storage. The frame changes only once that
    // is complete, and other holders keep their pixels.
    CVxSharedBuffer* out = new (std::nothrow) CVxSharedBuffer(need);
    if (!out) return false;
    if (!out->GetData()) {
        out->Release();
        return false;
    }
    const u64 newStride = target.LineStrideFor(m_uWidth);
    const u8* src = m_pStorage->GetData() + m_nOffset;
    for (u32 k = 0; k < m_uHeight; ++k)
        vxcomplex::AddAlphaRow(out->GetData() + k * newStride, src + u64(k) * m_uLineStride, m_uWidth, m_Format, f32(a));
    m_pStorage->Release();
    m_pStorage = out;
    m_nOffset = 0;
    m_Format = target;
    RebuildRowTable();
    CVxString text("Alpha channel added, value: ");
    text += CVxString::FromDouble(a, 15, false, true);
    GetPipelinePath().AppendText(text);
    return true;
}

bool CVxComplexFrameBuffer::MirrorHorizontally() {
    const u32 bpp = m_Format.BytesPerPixel();
    // Pixels that do not fill whole bytes cannot be moved by memcpy.
    if (bpp == 0) return false;
    if (m_uWidth < 2 || !m_ppRows) return true;
    u8* scratch = new (std::nothrow) u8[m_uLineStride];
    if (!scratch) return false;
    // Must come before the loop reads m_ppRows, which it may rebuild. The scratch row is allocated
    // first, so a failure there costs no copy.
    MakeUnique();
    for (u32 y = 0; y < m_uHeight; ++y) {
        u8* row = m_ppRows[y];
        // In a row of 5, pixel 0 lands at 4 and pixel 2 stays. Only pixels are copied back, so the
        // padding is left alone.
        for (u32 x = 0; x < m_uWidth; ++x) std::memcpy(scratch + u64(m_uWidth - 1 - x) * bpp, row + u64(x) * bpp, bpp);
        std::memcpy(row, scratch, u64(m_uWidth) * bpp);
    }
    delete[] scratch;
    GetPipelinePath().AppendText("Mirrored horizontally");
    return true;
}

// ---------------------------------------------------------------------------
// Texture upload format

bool CVxComplexFrameBuffer::GetGLTextureFormat(u32& internalFormat, u32& pixelFormat, u32& pixelType) const {
    const u32 c = m_Format.GetChannelCount();
    // On false, here or below, none of the three outputs has been written.
    if (m_Format.bigEndian || (c != 1 && c != 3 && c != 4)) return false;
    const u32 p = m_Format.precision;
    switch (p) {
        case F::kPrecision8:
            pixelType = GL_UNSIGNED_BYTE;
            break;
        case F::kPrecision16Int:
            pixelType = GL_UNSIGNED_SHORT;
            break;
        case F::kPrecision16Float:
            if (!IsGLExtensionSupported("GL_ARB_half_float_pixel")) return false;
            pixelType = GL_HALF_FLOAT_ARB;
            break;
        case F::kPrecision32Int:
            pixelType = GL_UNSIGNED_INT;
            break;
        case F::kPrecision32Float:
            pixelType = GL_FLOAT;
            break;
        default:
            return false;
    }
    // Asked per call: the extension list is cached per context, and a
    // process may meet more than one driver.
    const bool floats = IsGLExtensionSupported("GL_ARB_texture_float");
    const bool half = p == F::kPrecision16Int || p == F::kPrecision16Float;
    const bool single = p == F::kPrecision32Int || p == F::kPrecision32Float;
    // Rows stand for one, three and four channels; columns for half float, single float and the
    // plain format.
    const u32 table[3][3] = {{GL_INTENSITY16F_ARB, GL_INTENSITY32F_ARB, GL_INTENSITY},
                             {GL_RGB16F_ARB, GL_RGB32F_ARB, GL_RGB8},
                             {GL_RGBA16F_ARB, GL_RGBA32F_ARB, GL_RGBA8}};
    const u32 row = c == 1 ? 0 : c == 3 ? 1 : 2;
    const u32 col = half ? 0 : single ? 1 : 2;
    // Three half-float channels give GL_RGB16F_ARB, or GL_RGB8 without float textures. 16-bit and
    // 32-bit integers use the float columns as well.
    internalFormat = floats ? table[row][col] : table[row][2];
    const bool bgr = m_Format.channelOrder == F::kOrderBGR;
    // BGR data is described to GL as such, so no bytes need swapping before the upload.
    pixelFormat = c == 1 ? GL_LUMINANCE : c == 3 ? (bgr ? GL_BGR : GL_RGB) : (bgr ? GL_BGRA : GL_RGBA);
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END

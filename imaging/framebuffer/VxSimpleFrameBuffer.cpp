// The simple 8-bit frame buffer: storage and geometry, pixel-wide
// operations, drawing and copies.
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/complex/detail/VxColourRoutines.h"
#include "imaging/kernels/Bgra8Composite.h"
#include "imaging/kernels/BlockKernels.h"

// Keeps an image of 3 or 4 bytes per pixel in a share-counted storage and reaches its pixels
// through a table of row pointers. Geometry calls change offset, size, stride or direction and
// then rebuild that table, so the drawing code can ignore where rows lie in memory. Drawing turns
// the colour into the buffer's channel order, premultiplies it where needed, clips, and hands
// runs, columns or single pixels to small helpers that work on unchecked addresses. Copies clip
// both sides and go through a temporary frame when source and destination memory overlap. Since
// storage can be shared, writes through one frame show up in others that hold the same memory.
VX_NAMESPACE_BEGIN

using Tintora::CVxSharedBuffer;

namespace {

// One plane of the library is at most 32 GiB.
constexpr u64 kMaxStorageBytes = u64(32) << 30;

// Rounds a row up to a multiple of 4 bytes: 5 pixels of 3 bytes take 15, and (15 + 3) & ~3 gives
// 16. The product is 32 bits wide, so the width has to be checked against kMaxDimension before
// coming here.
inline u32 RowStride(u32 width, u32 bytesPerPixel) { return (width * bytesPerPixel + 3) & ~3u; }

// Used by BlendRule. A colour from Premultiply has no byte above its alpha and then the sum cannot
// pass 255; the clamp matters for a colour that breaks that rule.
inline u8 Sat8(u32 v) { return u8(v > 255 ? 255 : v); }

// The blend rule on one pixel with a premultiplied colour of alpha a
// (1..254): ((p * (256 - a)) >> 8) + c per byte, alpha on byte 3.
inline void BlendRule(u8* p, u32 c, u32 bytesPerPixel) {
    // With alpha 128 the factor is 128, so a byte of 200 under a premultiplied 50 becomes (200 *
    // 128 >> 8) + 50 = 150.
    const u32 f = 256u - (c >> 24);
    for (u32 k = 0; k < 3; ++k) p[k] = Sat8(((p[k] * f) >> 8) + ((c >> (8 * k)) & 0xFF));
    if (bytesPerPixel > 3) p[3] = Sat8(((p[3] * f) >> 8) + (c >> 24));
}

// Puts one premultiplied 4-byte source pixel over d, which has 3 or 4 bytes. Alpha 255 gives
// factor 1, which shifts the old value down to 0 and leaves the source; alpha 0 gives 256 and
// keeps the old value. There is no clamp, so a source colour byte larger than its alpha can wrap
// around.
inline void OverRule(u8* d, const u8* s, u32 bytes) {
    const u32 f = 256u - s[3];
    for (u32 k = 0; k < bytes; ++k) d[k] = u8(((d[k] * f) >> 8) + s[k]);
}

// The copy through memcpy puts no alignment demand on p.
inline void Store32(u8* p, u32 v) { std::memcpy(p, &v, 4); }

// number * numerator / denominator rounded to nearest, halves away from
// zero, as MulDiv does, but for operands beyond 32 bits.
i64 MulDivWide(i64 number, i64 numerator, i64 denominator) {
    if (denominator == 0) return 0;
    const __int128 p = __int128(number) * numerator;
    const bool negative = (p < 0) != (denominator < 0);
    const unsigned __int128 ap = p < 0 ? (unsigned __int128)(-p) : (unsigned __int128)p;
    const unsigned __int128 ad = denominator < 0 ? (unsigned __int128)(-__int128(denominator)) : (unsigned __int128)denominator;
    // Adding half the denominator to the magnitude before dividing does the rounding: 5 * 1 / 2 is
    // (5 + 1) / 2 = 3, and -5 * 1 / 2 is -3 because the sign is put back afterwards.
    const unsigned __int128 q = (ap + ad / 2) / ad;
    return negative ? -i64(q) : i64(q);
}

// Clamps a real bound into [lo, hi]; NaN gives lo.
inline i64 ClampBound(double v, i64 lo, i64 hi) {
    // The negated test also catches NaN. Both tests come before the cast because converting a
    // double that does not fit the integer type is undefined.
    if (!(v > double(lo))) return lo;
    if (v > double(hi)) return hi;
    return i64(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and storage

CVxSimpleFrameBuffer::CVxSimpleFrameBuffer(CVxSharedBuffer* storage, u32 width, u32 height, u32 bytesPerPixel, bool bottomUp) {
    // Takes a share of its own in the given storage, which the destructor gives back; the caller
    // keeps the one it had. A null storage is replaced by an empty one, so m_pStorage can be used
    // without a null test. If the format, the dimensions or the amount of memory do not fit, the
    // storage is still held but no row table is made, and the drawing calls then do nothing.
    AppendClassId(GetClassTypeId());
    if (!storage) {
        m_pStorage = new CVxSharedBuffer();
        return;
    }
    storage->AddShare();
    m_pStorage = storage;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || width > kMaxDimension || height > kMaxDimension) return;
    const u32 stride = RowStride(width, bytesPerPixel);
    // Full strides are required here, padding of the last row included, and the product is taken
    // in 64 bits.
    if (!storage->GetData() || storage->GetAvailable() < u64(stride) * height) return;
    m_ppRows = height ? new (std::nothrow) u8*[height] : nullptr;
    if (height && !m_ppRows) return;
    m_uWidth = width;
    m_uHeight = height;
    m_uBytesPerPixel = bytesPerPixel;
    m_uStride = stride;
    m_bBottomUp = bottomUp;
    RebuildRowTable();
}

CVxSimpleFrameBuffer::CVxSimpleFrameBuffer(bool doubleResolution)
    : m_pStorage(new CVxSharedBuffer()), m_bDoubleResolution(doubleResolution) {
    AppendClassId(GetClassTypeId());
}

CVxSimpleFrameBuffer::~CVxSimpleFrameBuffer() {
    // Gives back this frame's share; other holders of the storage are not affected. The row table
    // belongs to this frame alone.
    if (m_pStorage) m_pStorage->Release();
    delete[] m_ppRows;
}

// Returns a frame the caller must delete, or null when the format is refused or memory runs out.
// The pixels are not cleared.
CVxSimpleFrameBuffer* CVxSimpleFrameBuffer::Create(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp) {
    CVxSimpleFrameBuffer* frame = new (std::nothrow) CVxSimpleFrameBuffer(false);
    if (!frame) return nullptr;
    if (!frame->Allocate(width, height, bytesPerPixel, bottomUp, 0, nullptr)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

bool CVxSimpleFrameBuffer::Allocate(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp, u64 minimumBytes, const void*) {
    // Refusals at this point leave the frame as it was. Once the old row table has been dropped
    // further down, a failure leaves an empty frame of 0 by 0 instead. The last parameter is not
    // used.
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || width > kMaxDimension || height > kMaxDimension || minimumBytes > kMaxStorageBytes)
        return false;
    try {
        CVxSharedBuffer* s = m_pStorage;
        const bool shared = s->GetShareCount() > 1;
        // A data pointer that was moved past the start of its block is set back, and the size
        // grows by the same distance, so the whole block can be used again. This is not done for
        // shared storage, since the row tables of other frames point into it.
        if (s->m_pData != s->m_pBase && !shared) {
            if (s->m_nSize) s->m_nSize += u64(s->m_pData - s->m_pBase);
            s->m_pData = s->m_pBase;
        }
        m_nOffset = 0;
        // Same geometry and enough memory: the pixels, the table and the stride stay, even if Crop
        // left a stride wider than the width needs. Only the row direction can change, which is
        // why the table is still rebuilt.
        if (minimumBytes <= s->GetAvailable() && width == m_uWidth && height == m_uHeight && bytesPerPixel == m_uBytesPerPixel &&
            (m_ppRows || height == 0) && s->GetData()) {
            m_bBottomUp = bottomUp;
            RebuildRowTable();
            return true;
        }
        delete[] m_ppRows;
        m_ppRows = nullptr;
        // With the size at zero before anything below can fail, no later call walks rows that have
        // no table.
        m_uWidth = m_uHeight = 0;
        const u32 stride = RowStride(width, bytesPerPixel);
        const u64 need = std::max<u64>(u64(stride) * height, minimumBytes);
        if (need > kMaxStorageBytes) return false;
        if (s->GetAvailable() < need || !s->GetData()) {
            if (shared || !s->IsOwned() || s->m_pData != s->m_pBase) {
                // Other holders keep the old memory; this buffer takes its own.
                CVxSharedBuffer* fresh = new (std::nothrow) CVxSharedBuffer(need ? need : 1);
                if (!fresh) return false;
                if (!fresh->GetData()) {
                    fresh->Release();
                    return false;
                }
                s->Release();
                m_pStorage = s = fresh;
            } else if (!s->Reserve(need ? need : 1)) {
                return false;
            }
        }
        if (height) {
            m_ppRows = new (std::nothrow) u8*[height];
            if (!m_ppRows) return false;
        }
        m_uWidth = width;
        m_uHeight = height;
        m_uBytesPerPixel = bytesPerPixel;
        m_uStride = stride;
        m_bBottomUp = bottomUp;
        RebuildRowTable();
        return true;
    } catch (...) {
        return false;
    }
}

// Must run after a change of storage, offset, height, stride or direction, because the table holds
// plain addresses. Entry y is picture row y: in a bottom-up frame of 3 rows with stride 8, row 0
// starts at byte 16 and row 2 at byte 0.
void CVxSimpleFrameBuffer::RebuildRowTable() {
    if (!m_ppRows) return;
    u8* d = m_pStorage->GetData() + m_nOffset;
    for (u32 y = 0; y < m_uHeight; ++y) m_ppRows[y] = d + size_t(m_bBottomUp ? m_uHeight - 1 - y : y) * m_uStride;
}

// Gives the lowest row in memory, which in a bottom-up frame is the last picture row and not row
// 0. Null means the storage has no memory.
u8* CVxSimpleFrameBuffer::GetWritableData() { return m_pStorage->GetData() ? m_pStorage->GetData() + m_nOffset : nullptr; }

const u8* CVxSimpleFrameBuffer::GetData() const { return m_pStorage->GetData() ? m_pStorage->GetData() + m_nOffset : nullptr; }

// The offset counts from the start of the storage's data and replaces the previous one. A value
// that does not fit is ignored without a signal, so a caller who must know has to compare
// afterwards.
void CVxSimpleFrameBuffer::SetOffset(u64 offset) {
    if (!m_pStorage->GetData() || offset == m_nOffset) return;
    // The rows must stay inside the storage.
    const u64 extent = m_uHeight ? u64(m_uHeight - 1) * m_uStride + u64(m_uWidth) * m_uBytesPerPixel : 0;
    // The last row counts only its pixels, not its padding. Testing the offset on its own first
    // keeps the subtraction from wrapping below zero.
    if (offset > m_pStorage->GetAvailable() || extent > m_pStorage->GetAvailable() - offset) return;
    m_nOffset = offset;
    RebuildRowTable();
}

u64 CVxSimpleFrameBuffer::GetBufferSize() const { return m_pStorage->GetCapacity(); }

// Makes a deep copy with storage of its own, or returns null on failure. A frame that has no
// format yet is cloned as 4 bytes per pixel, because Create accepts only 3 or 4.
CVxFrameBuffer* CVxSimpleFrameBuffer::Clone() const {
    CVxSimpleFrameBuffer* copy = Create(m_uWidth, m_uHeight, m_uBytesPerPixel ? m_uBytesPerPixel : 4, m_bBottomUp);
    if (!copy) return nullptr;
    // Row by row: a cropped view's stride exceeds the copy's own.
    const VxCopyMemoryFn copyRow = SelectCopyMemory(CVxCPUInfo::Get());
    const size_t rowBytes = size_t(m_uWidth) * m_uBytesPerPixel;
    for (u32 y = 0; y < m_uHeight; ++y) copyRow(copy->m_ppRows[y], m_ppRows[y], rowBytes);
    copy->m_bDoubleResolution = m_bDoubleResolution;
    copy->m_uChannelOrder = m_uChannelOrder;
    copy->CopyAttributes(*this, true);
    return copy;
}

// No pixel moves: the offset and the size change while the stride stays, so rows of a cropped
// frame have foreign bytes between them and must be reached through the row table. Corners may
// come in either order and are clamped: on a width of 100, a span of 10 to 200 becomes 10 to 100.
void CVxSimpleFrameBuffer::Crop(const CVxRect& rect) {
    if (!m_uWidth || !m_uHeight) return;
    const i64 w = m_uWidth, h = m_uHeight;
    i64 l = std::min(rect.left, rect.right), r = std::max(rect.left, rect.right);
    i64 t = std::min(rect.top, rect.bottom), b = std::max(rect.top, rect.bottom);
    // The left edge stops at w - 1 and the right edge starts at 1, so a span wholly outside still
    // leaves a strip one pixel wide: 200 to 300 on a width of 100 gives 99 to 100. An empty span
    // inside, such as 50 to 50, gives width 0.
    l = std::clamp<i64>(l, 0, w - 1);
    r = std::clamp<i64>(r, 1, w);
    t = std::clamp<i64>(t, 0, h - 1);
    b = std::clamp<i64>(b, 1, h);
    if (r < l) r = l;
    if (b < t) b = t;
    if (l == 0 && t == 0 && r == w && b == h) return;
    m_nOffset += u64(l) * m_uBytesPerPixel + u64(t) * m_uStride;
    m_uWidth = u32(r - l);
    m_uHeight = u32(b - t);
    RebuildRowTable();
}

// The bytes stay where they are and only their reading order changes, so the picture turns upside
// down. A second call restores it.
void CVxSimpleFrameBuffer::FlipBottomUp() {
    m_bBottomUp = !m_bBottomUp;
    RebuildRowTable();
}

void CVxSimpleFrameBuffer::FillTestPattern() {
    // Fewer than 32 pixels across still make one tile.
    const u32 tilesX = std::max(m_uWidth / 32, 1u), tilesY = std::max(m_uHeight / 32, 1u);
    // A width of 100 gives 3 tiles and a step of 85; the partial fourth column then gets 3 * 85 =
    // 255. The mask below wraps steps that go past 255, and FillRect cuts the tiles that stick
    // out.
    const u32 stepX = 256 / tilesX, stepY = 256 / tilesY;
    for (u32 j = 0; j * 32u < m_uHeight; ++j) {
        for (u32 i = 0; i * 32u < m_uWidth; ++i) {
            const u32 x = (i * stepX) & 255, y = (j * stepY) & 255;
            const u32 colour = (255 - x) | (x << 8) | (y << 16) | 0xFF000000u;
            const i32 l = i32(i * 32), t = i32(j * 32);
            FillRect(CVxRect(l, t, l + 32, t + 32), colour, nullptr);
        }
    }
}

CVxFrameBuffer* CVxSimpleFrameBuffer::CreateEmpty(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp) const {
    return Create(width, height, bytesPerPixel, bottomUp);
}

// Values come back as stored, so on 4-byte frames they are premultiplied: a red of 200 set with
// alpha 128 reads as 100. Positions outside the frame give zeros, and a 3-byte frame reports alpha
// 0.
void CVxSimpleFrameBuffer::GetPixel(u32 x, u32 y, u8& red, u8& green, u8& blue, u8& alpha) const {
    red = green = blue = alpha = 0;
    if (!m_ppRows || !GetData() || x >= m_uWidth || y >= m_uHeight) return;
    const u8* p = PixelAt(i32(x), i32(y));
    const bool rgb = m_uChannelOrder == kOrderRGB;
    red = p[rgb ? 0 : 2];
    green = p[1];
    blue = p[rgb ? 2 : 0];
    alpha = m_uBytesPerPixel > 3 ? p[3] : 0;
}

bool CVxSimpleFrameBuffer::ConvertChannelOrder(u32 order) {
    // Every order other than RGB stores B, G, R.
    if ((order == kOrderRGB) != (m_uChannelOrder == kOrderRGB)) {
        // Row by row: a view's rows are not contiguous.
        for (u32 y = 0; y < m_uHeight; ++y) {
            u8* p = m_ppRows[y];
            for (u32 x = 0; x < m_uWidth; ++x, p += m_uBytesPerPixel) std::swap(p[0], p[2]);
        }
    }
    m_uChannelOrder = order;
    return true;
}

// Packs the pixels in place to 3 bytes, dropping alpha without undoing the premultiplication. The
// storage keeps its size.
void CVxSimpleFrameBuffer::StripAlpha() {
    if (m_uBytesPerPixel != 4) return;
    const u32 newStride = RowStride(m_uWidth, 3);
    u8* d = GetWritableData();
    if (d) {
        // Goes by rising address instead of through the row table. Each pixel then moves to the
        // same or a lower address, as pixel 2 goes from byte 8 to byte 6, and the narrower stride
        // does the same for rows, so no unread pixel is overwritten. A bottom-up table would start
        // with the highest row and break this.
        for (u32 r = 0; r < m_uHeight; ++r) {
            const u8* from = d + size_t(r) * m_uStride;
            u8* to = d + size_t(r) * newStride;
            for (u32 x = 0; x < m_uWidth; ++x) {
                to[3 * x] = from[4 * x];
                to[3 * x + 1] = from[4 * x + 1];
                to[3 * x + 2] = from[4 * x + 2];
            }
        }
    }
    m_uBytesPerPixel = 3;
    m_uStride = newStride;
    RebuildRowTable();
}

void CVxSimpleFrameBuffer::AlignForFile(const CVxFile& file) {
    CVxSharedBuffer* s = m_pStorage;
    // Moving the data of shared storage would leave the row tables of the other frames pointing at
    // the old place.
    if (s->GetShareCount() > 1 || !s->GetData()) return;
    u8* const before = s->m_pData;
    s->AlignForFile(file);
    const u64 extent = m_uHeight ? u64(m_uHeight - 1) * m_uStride + u64(m_uWidth) * m_uBytesPerPixel : 0;
    if (!s->GetData() || s->GetAvailable() < m_nOffset + extent) s->m_pData = before;  // the rows would no longer fit: stay unaligned
    RebuildRowTable();
}

// Returns true when no pixel had to change. Alpha is passed to the check but not written back.
bool CVxSimpleFrameBuffer::LimitChroma() {
    bool untouched = true;
    const bool rgb = m_uChannelOrder == kOrderRGB;
    const u32 ri = rgb ? 0 : 2, bi = rgb ? 2 : 0;
    for (u32 y = 0; y < m_uHeight; ++y) {
        u8* p = m_ppRows[y];
        for (u32 x = 0; x < m_uWidth; ++x, p += m_uBytesPerPixel) {
            f32 v[4] = {p[ri] / 255.0f, p[1] / 255.0f, p[bi] / 255.0f, m_uBytesPerPixel > 3 ? p[3] / 255.0f : 1.0f};
            // The leading :: is needed, since the member of the same name would otherwise hide the
            // free function. A true result means the colour was already within limits.
            if (::LimitChroma(v)) continue;
            untouched = false;
            // Adding 0.5 before floor rounds to nearest: 0.5 * 255 + 0.5 gives 128.
            p[ri] = u8(std::floor(std::clamp(v[0], 0.0f, 1.0f) * 255.0f + 0.5f));
            p[1] = u8(std::floor(std::clamp(v[1], 0.0f, 1.0f) * 255.0f + 0.5f));
            p[bi] = u8(std::floor(std::clamp(v[2], 0.0f, 1.0f) * 255.0f + 0.5f));
        }
    }
    return untouched;
}

// Colours come in with red in the low byte. For orders other than RGB, bytes 0 and 2 trade places
// so that the low byte is the one stored first: 0xFF112233 becomes 0xFF332211.
u32 CVxSimpleFrameBuffer::ToBufferColour(u32 colour) const {
    if (m_uChannelOrder == kOrderRGB) return colour;
    return (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
}

u32 CVxSimpleFrameBuffer::Premultiply(u32 colour) {
    const u32 a = colour >> 24;
    u32 out = colour & 0xFF000000u;
    // Multiplying by a + 1 lets alpha 255 keep a byte exactly and alpha 0 clear it. With alpha
    // 128, 255 becomes 255 * 129 >> 8 = 128, so no colour byte ends up above its alpha, which
    // BlendRule relies on.
    for (u32 k = 0; k < 3; ++k) out |= ((((colour >> (8 * k)) & 0xFF) * (a + 1)) >> 8) << (8 * k);
    return out;
}

void CVxSimpleFrameBuffer::Swap(CVxSimpleFrameBuffer& other) {
    if (&other == this) return;
    SwapAttributes(other);
    std::swap(m_uWidth, other.m_uWidth);
    std::swap(m_uHeight, other.m_uHeight);
    std::swap(m_uBytesPerPixel, other.m_uBytesPerPixel);
    // The tables travel with the storage they point into, so no pixel is copied and neither table
    // is rebuilt.
    std::swap(m_ppRows, other.m_ppRows);
    std::swap(m_uStride, other.m_uStride);
    std::swap(m_pStorage, other.m_pStorage);
    std::swap(m_nOffset, other.m_nOffset);
    std::swap(m_bDoubleResolution, other.m_bDoubleResolution);
    std::swap(m_pCompanion, other.m_pCompanion);
}

// Turns columns into rows in new storage, for 4-byte frames. Rows are written by rising address
// and the table then follows m_bBottomUp. In a bottom-up frame mode 0 makes the old right column
// the top row, a quarter turn counterclockwise, and mode 1 turns clockwise; in a top-down frame
// the same writes mirror the picture across a diagonal.
bool CVxSimpleFrameBuffer::Rotate90(u32 mode) {
    if (m_uBytesPerPixel != 4 || mode > 1 || !GetData()) return false;
    const u32 nw = m_uHeight, nh = m_uWidth;
    const u64 need = u64(nw) * nh * 4;
    CVxSharedBuffer* fresh = new (std::nothrow) CVxSharedBuffer(std::max<u64>(std::max(m_pStorage->GetCapacity(), need), 1));
    if (!fresh) return false;
    u8** rows = nh ? new (std::nothrow) u8*[nh] : nullptr;
    // Both allocations are checked before the frame is touched, so a failure leaves the picture
    // intact.
    if (!fresh->GetData() || (nh && !rows)) {
        fresh->Release();
        delete[] rows;
        return false;
    }
    u8* out = fresh->GetData();
    for (u32 k = 0; k < nh; ++k) {
        const u32 x = mode == 0 ? k : m_uWidth - 1 - k;
        u8* d = out + size_t(k) * nw * 4;
        for (u32 j = 0; j < nw; ++j) {
            const u32 y = mode == 0 ? j : m_uHeight - 1 - j;
            std::memcpy(d + 4 * size_t(j), PixelAt(i32(x), i32(y)), 4);
        }
    }
    // The old storage can go only now, since PixelAt read from it in the loop above. Other holders
    // keep the picture as it was before.
    m_pStorage->Release();
    m_pStorage = fresh;
    delete[] m_ppRows;
    m_ppRows = rows;
    m_uWidth = nw;
    m_uHeight = nh;
    m_uStride = nw * 4;
    m_nOffset = 0;
    RebuildRowTable();
    return true;
}

// ---------------------------------------------------------------------------
// Pixel-wide operations

void CVxSimpleFrameBuffer::MultiplyByColour(u32 colour) {
    // The added 1 makes 255 neutral: a factor of 256 shifted by 8 returns the same byte, while 127
    // halves 200 to 100. The alpha of the colour is ignored and stored alpha is not changed.
    const u32 r = (colour & 0xFF) + 1, g = ((colour >> 8) & 0xFF) + 1, b = ((colour >> 16) & 0xFF) + 1;
    const bool rgb = m_uChannelOrder == kOrderRGB;
    // The factors are put in the byte order of the buffer once, so the inner loop needs no test
    // for it.
    const u32 f[3] = {rgb ? r : b, g, rgb ? b : r};
    for (u32 y = 0; y < m_uHeight; ++y) {
        u8* p = m_ppRows[y];
        for (u32 x = 0; x < m_uWidth; ++x, p += m_uBytesPerPixel)
            for (u32 k = 0; k < 3; ++k) p[k] = u8((p[k] * f[k]) >> 8);
    }
}

// Colour bytes are not scaled to the new alpha. Frames of 3 bytes per pixel are left alone.
void CVxSimpleFrameBuffer::SetAlpha(u8 value) {
    if (m_uBytesPerPixel != 4) return;
    for (u32 y = 0; y < m_uHeight; ++y) {
        u8* p = m_ppRows[y];
        for (u32 x = 0; x < m_uWidth; ++x) p[4 * size_t(x) + 3] = value;
    }
}

// ---------------------------------------------------------------------------
// Runs

bool CVxSimpleFrameBuffer::EffectiveClip(const CVxRect* clip, CVxRect& out) const {
    if (!m_ppRows || m_uWidth == 0 || m_uHeight == 0) return false;
    out = CVxRect(0, 0, i32(m_uWidth), i32(m_uHeight));
    if (clip) return out.Intersect(*clip);
    return true;
}

void CVxSimpleFrameBuffer::SolidPixel(u8* p, u32 store) const {
    if (m_uBytesPerPixel == 4) {
        Store32(p, store);
    } else {
        // The top byte is dropped, as a 3-byte pixel has no place for alpha.
        p[0] = u8(store), p[1] = u8(store >> 8), p[2] = u8(store >> 16);
    }
}

// Expects a premultiplied colour in buffer order. Alpha 0 returns early and alpha 255 is a plain
// store, which leaves BlendRule the range it is written for.
void CVxSimpleFrameBuffer::BlendPixel(u8* p, u32 c) const {
    const u32 a = c >> 24;
    if (a == 0) return;
    if (a == 255)
        SolidPixel(p, c);
    else
        BlendRule(p, c, m_uBytesPerPixel);
}

void CVxSimpleFrameBuffer::SolidRun(u8* p, u32 n, u32 store) const {
    if (m_uBytesPerPixel == 4) {
        VxFillPixels32(p, store, n);
    } else {
        const u8 px[3] = {u8(store), u8(store >> 8), u8(store >> 16)};
        VxFillPixels24(p, px, n);
    }
}

void CVxSimpleFrameBuffer::BlendRun(u8* p, u32 n, u32 c) const {
    const u32 a = c >> 24;
    if (a == 0 || n == 0) return;
    if (a == 255) {
        SolidRun(p, n, c);
        return;
    }
    u32 done = 0;
    if (m_uBytesPerPixel == 4) {
        // The block kernel gets a multiple of 8 pixels and the loop below takes the rest: of 21
        // pixels, 16 go to the kernel and 5 to BlendRule.
        done = n & ~7u;
        if (done) VxBlendColourBGRA8(p, c, done);
    }
    for (u32 i = done; i < n; ++i) BlendRule(p + size_t(i) * m_uBytesPerPixel, c, m_uBytesPerPixel);
}

void CVxSimpleFrameBuffer::SolidColumn(i32 x, i32 y, u32 n, u32 store) {
    for (u32 i = 0; i < n; ++i) SolidPixel(PixelAt(x, y + i32(i)), store);
}

void CVxSimpleFrameBuffer::BlendColumn(i32 x, i32 y, u32 n, u32 c) {
    const u32 a = c >> 24;
    if (a == 0 || n == 0) return;
    if (a == 255) {
        SolidColumn(x, y, n, c);
        return;
    }
    if (m_uBytesPerPixel == 3) {
        // On 3-byte frames a column of alpha 1 is skipped, whereas BlendRun still applies the rule
        // to it.
        if (a < 2) return;
        for (u32 i = 0; i < n; ++i) BlendRule(PixelAt(x, y + i32(i)), c, 3);
        return;
    }
    const u32 done = n & ~3u;
    if (done) {
        // From the row of the lowest address, one stride at a time.
        const i32 lowest = m_bBottomUp ? y + i32(done) - 1 : y;
        VxBlendColourColumnBGRA8(PixelAt(x, lowest), c, done, i32(m_uStride));
    }
    for (u32 i = done; i < n; ++i) BlendRule(PixelAt(x, y + i32(i)), c, 4);
}

// ---------------------------------------------------------------------------
// Rectangles and frames

void CVxSimpleFrameBuffer::Clear(u32 colour) { FillRect(CVxRect(0, 0, i32(m_uWidth), i32(m_uHeight)), colour, nullptr); }

void CVxSimpleFrameBuffer::FillRect(const CVxRect& rect, u32 colour, const CVxRect* clip) { FillOrBlendRect(rect, colour, clip, false); }

void CVxSimpleFrameBuffer::BlendRect(const CVxRect& rect, u32 colour, const CVxRect* clip) { FillOrBlendRect(rect, colour, clip, true); }

// Corners may come in either order; right and bottom are exclusive. Filling replaces the pixels,
// alpha included, while blending lays the colour over them.
void CVxSimpleFrameBuffer::FillOrBlendRect(const CVxRect& rect, u32 colour, const CVxRect* clip, bool blend) {
    CVxRect c;
    if (!EffectiveClip(clip, c)) return;
    CVxRect r(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
              std::max(rect.top, rect.bottom));
    if (!r.Intersect(c)) return;
    const u32 bc = ToBufferColour(colour);
    // A solid fill of a 3-byte frame keeps the colour at full strength, since no alpha is stored
    // beside it. Blending needs the premultiplied form in both formats.
    const u32 store = m_uBytesPerPixel == 4 ? Premultiply(bc) : bc;
    const u32 premul = Premultiply(bc);
    const u32 n = u32(r.right - r.left);
    // Rows in the order of their addresses, the order the memory streams
    // best in; each pixel is its own, so the order cannot change pixels.
    const bool up = m_ppRows[r.bottom - 1] < m_ppRows[r.top];
    const i32 rows = r.bottom - r.top;
    const size_t rowBytes = size_t(n) * m_uBytesPerPixel;
    if (!blend && m_uBytesPerPixel == 4 && rowBytes >= kVxStreamRowFrom && rowBytes * size_t(rows) >= kVxStreamFillFrom) {
        // Too large to stay cached: stores that go around the cache save
        // reading every line before it is written.
        for (i32 i = 0; i < rows; ++i) VxStreamPixels32(PixelAt(r.left, up ? r.bottom - 1 - i : r.top + i), store, n);
        // Streaming stores are weakly ordered, so the fence makes sure they are done before stores
        // that follow.
        VxStreamFence();
        return;
    }
    for (i32 i = 0; i < rows; ++i) {
        const i32 y = up ? r.bottom - 1 - i : r.top + i;
        if (blend)
            BlendRun(PixelAt(r.left, y), n, premul);
        else
            SolidRun(PixelAt(r.left, y), n, store);
    }
}

void CVxSimpleFrameBuffer::DrawFrame(const CVxRect& rect, u32 colour, const CVxRect* clip) { Frame(rect, colour, clip, false); }

void CVxSimpleFrameBuffer::BlendFrame(const CVxRect& rect, u32 colour, const CVxRect* clip) { Frame(rect, colour, clip, true); }

// Draws a border one pixel thick just inside rect. Unlike FillOrBlendRect it does not sort the
// corners.
void CVxSimpleFrameBuffer::Frame(const CVxRect& rect, u32 colour, const CVxRect* clip, bool blend) {
    CVxRect c;
    if (!EffectiveClip(clip, c)) return;
    CVxRect k = rect;
    if (!k.Intersect(c)) return;
    const u32 bc = ToBufferColour(colour);
    // Solid drawing on 3 bytes is the one case that takes the colour unscaled.
    const u32 value = blend || m_uBytesPerPixel == 4 ? Premultiply(bc) : bc;
    const u32 n = u32(k.right - k.left);
    auto row = [&](i32 y) {
        if (blend)
            BlendRun(PixelAt(k.left, y), n, value);
        else
            SolidRun(PixelAt(k.left, y), n, value);
    };
    // Edges are tested against the unclipped rect, so a side lying outside the clip is left out
    // and not redrawn along the clip border. Right and bottom are exclusive, hence the - 1 when
    // they are drawn.
    const bool topEdge = c.top <= rect.top && rect.top < c.bottom;
    const bool bottomEdge = c.top < rect.bottom && rect.bottom <= c.bottom;
    if (topEdge) row(rect.top);
    if (bottomEdge) row(rect.bottom - 1);
    // The sides fill the rows between the edges; an edge that is clipped
    // away leaves its row to the sides.
    const i32 first = k.top + (topEdge ? 1 : 0);
    // With top 10 and bottom 20 the edges are rows 10 and 19, and the sides run from 11 to 18.
    // Leaving the corners to the edges keeps them from being blended again by the sides.
    const i32 last = k.bottom - (bottomEdge ? 2 : 1);
    if (last < first) return;
    const u32 rows = u32(last - first + 1);
    auto column = [&](i32 x) {
        if (blend)
            BlendColumn(x, first, rows, value);
        else
            SolidColumn(x, first, rows, value);
    };
    if (c.left <= rect.left && rect.left < c.right) column(rect.left);
    if (c.left < rect.right && rect.right <= c.right) column(rect.right - 1);
}

// ---------------------------------------------------------------------------
// Lines

bool CVxSimpleFrameBuffer::ClipLine(SVxPoint& p0, SVxPoint& p1, i32 xmin, i32 ymin, i32 xmax, i32 ymax) {
    if (xmin > xmax || ymin > ymax) return false;
    // One bit for each side the point lies beyond. Zero means inside, and a bit shared by both
    // ends means the whole line is beyond that side.
    auto code = [&](i64 x, i64 y) {
        u32 c = 0;
        if (x < xmin) c |= 1;
        if (x > xmax) c |= 2;
        if (y < ymin) c |= 4;
        if (y > ymax) c |= 8;
        return c;
    };
    i64 x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
    u32 c0 = code(x0, y0), c1 = code(x1, y1);
    // Each end reaches the box in at most a few moves; rounding cannot make
    // it circle for longer than this.
    for (int round = 0; round < 16; ++round) {
        if (!(c0 | c1)) {
            p0.x = i32(x0), p0.y = i32(y0), p1.x = i32(x1), p1.y = i32(y1);
            return true;
        }
        if (c0 & c1) return false;
        const bool first = c0 != 0;
        const u32 c = first ? c0 : c1;
        i64 nx, ny;
        if (c & 3) {
            nx = (c & 1) ? xmin : xmax;
            // The line from (-10, 0) to (10, 20) with xmin 0 moves its first end to (0, 0 + 20 *
            // 10 / 20) = (0, 10). The divisor cannot be zero: the ends do not share this bit, so
            // their x values differ. The same holds for y below.
            ny = y0 + MulDivWide(y1 - y0, nx - x0, x1 - x0);
        } else {
            ny = (c & 4) ? ymin : ymax;
            nx = x0 + MulDivWide(x1 - x0, ny - y0, y1 - y0);
        }
        if (first) {
            x0 = nx, y0 = ny, c0 = code(x0, y0);
        } else {
            x1 = nx, y1 = ny, c1 = code(x1, y1);
        }
    }
    return false;
}

void CVxSimpleFrameBuffer::DrawLine(SVxPoint p0, SVxPoint p1, u32 colour, const CVxRect* clip) { Line(p0, p1, colour, clip, false); }

void CVxSimpleFrameBuffer::BlendLine(SVxPoint p0, SVxPoint p1, u32 colour, const CVxRect* clip) { Line(p0, p1, colour, clip, true); }

void CVxSimpleFrameBuffer::Line(SVxPoint p0, SVxPoint p1, u32 colour, const CVxRect* clip, bool blend) {
    CVxRect c;
    if (!EffectiveClip(clip, c)) return;
    // The clip's right and bottom are exclusive but ClipLine takes inclusive limits, hence the -
    // 1.
    if (!ClipLine(p0, p1, c.left, c.top, c.right - 1, c.bottom - 1)) return;
    const u32 bc = ToBufferColour(colour);
    const u32 value = blend || m_uBytesPerPixel == 4 ? Premultiply(bc) : bc;
    const i32 dx = p1.x - p0.x, dy = p1.y - p0.y;  // both ends are inside the buffer
    if (dx == 0) {
        // Straight lines include both ends, so a line from 3 to 7 has 5 pixels.
        const u32 n = u32(std::abs(dy)) + 1;
        const i32 y = std::min(p0.y, p1.y);
        if (blend)
            BlendColumn(p0.x, y, n, value);
        else
            SolidColumn(p0.x, y, n, value);
        return;
    }
    if (dy == 0) {
        const u32 n = u32(std::abs(dx)) + 1;
        u8* p = PixelAt(std::min(p0.x, p1.x), p0.y);
        if (blend)
            BlendRun(p, n, value);
        else
            SolidRun(p, n, value);
        return;
    }
    const i32 ax = std::abs(dx), ay = std::abs(dy), sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    i32 x = p0.x, y = p0.y;
    auto plot = [&]() {
        if (blend)
            BlendPixel(PixelAt(x, y), value);
        else
            SolidPixel(PixelAt(x, y), value);
    };
    if (ax > ay) {
        // Integer stepping along the longer axis, with e collecting the shorter one. For dx = 4
        // and dy = 2 it starts at 2 and plots (0,0), (1,0), (2,1) and (3,1). The loop ends before
        // p1, so a sloped line leaves its last point out.
        i32 e = ax >> 1;
        for (i32 i = 0; i < ax; ++i) {
            plot();
            x += sx;
            e += ay;
            if (e > ax) {
                y += sy;
                e -= ax;
            }
        }
    } else {
        i32 e = ay >> 1;
        for (i32 i = 0; i < ay; ++i) {
            plot();
            y += sy;
            e += ax;
            if (e > ay) {
                x += sx;
                e -= ay;
            }
        }
    }
}

// Blends each pixel by its distance to the segment, so the ends come out round. Integer
// coordinates are the middle of a pixel. Ends that are not finite draw nothing.
void CVxSimpleFrameBuffer::DrawLineAntialiased(CVx2Vector p0, CVx2Vector p1, u32 colour, double width, const CVxRect* clip) {
    if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y)) return;
    const double h = width / 2.0;
    // Coverage falls from full to none over one pixel centred on the edge of the line. Width 3
    // gives an inner radius of 1 and an outer one of 2.
    const double rOut = h + 0.5;
    if (!(rOut > 0) || rOut * rOut <= 1e-9) return;
    const double rIn = std::max(h - 0.5, 0.0);
    const double rIn2 = rIn * rIn, rOut2 = rOut * rOut;
    // Along the minor axis a line of slope up to 1 is at most the square root of 2 times as thick
    // as across, so this distance takes in the pixels the line can touch.
    const double reach = rOut * 1.4142135623730951;
    CVxRect c;
    if (!EffectiveClip(clip, c)) return;
    const u32 premul = Premultiply(ToBufferColour(colour));
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const bool majorY = std::fabs(dy) > std::fabs(dx);
    const double major0 = majorY ? p0.y : p0.x, major1 = majorY ? p1.y : p1.x;
    const double minor0 = majorY ? p0.x : p0.y;
    const double dMajor = majorY ? dy : dx, dMinor = majorY ? dx : dy;
    const i64 majorLo = majorY ? c.top : c.left, majorHi = majorY ? c.bottom : c.right;
    const i64 minorLo = majorY ? c.left : c.top, minorHi = majorY ? c.right : c.bottom;
    const double len2 = dx * dx + dy * dy;
    // Every loop bound is clamped into the clip, so any width or position
    // costs at most one pass over the clip.
    const i64 mBegin = ClampBound(std::floor(std::min(major0, major1) - reach), majorLo, majorHi);
    const i64 mEnd = ClampBound(std::ceil(std::max(major0, major1) + reach) + 1, majorLo, majorHi);
    for (i64 m = mBegin; m < mEnd; ++m) {
        // The middle of the line at this step along the longer axis. For a segment with next to no
        // length it stays at p0, which avoids dividing by zero. Very large coordinates can
        // overflow into NaN, which is skipped next.
        const double cm = std::fabs(dMajor) <= 1e-9 ? minor0 : minor0 + (double(m) - major0) / dMajor * dMinor;
        if (std::isnan(cm)) continue;
        const i64 nBegin = ClampBound(std::floor(cm - reach), minorLo, minorHi);
        const i64 nEnd = ClampBound(std::ceil(cm + reach) + 1, minorLo, minorHi);
        for (i64 n = nBegin; n < nEnd; ++n) {
            const double x = double(majorY ? n : m), y = double(majorY ? m : n);
            // Projects the pixel onto the segment, 0 at p0 and 1 at p1. Clamping makes pixels past
            // an end measure their distance to that end; the negated test also turns NaN into 0.
            double u = len2 <= 1e-9 ? 0.0 : ((p0.y - y) * -dy - (p0.x - x) * dx) / len2;
            if (!(u > 0)) u = 0;
            if (u > 1) u = 1;
            const double ex = p0.x + u * dx - x, ey = p0.y + u * dy - y;
            const double d = ey * ey + ex * ex;
            u8* p = PixelAt(i32(x), i32(y));
            // Squared distances are compared, so the square root is needed only for the rim.
            if (d <= rIn2) {
                BlendPixel(p, premul);
            } else if (d < rOut2) {
                // With width 3, a pixel 1.25 away gets (2 - 1.25) * 256 = 192, three quarters of
                // the colour. Alpha is scaled with the other bytes, so the result is still
                // premultiplied.
                const double cover = std::clamp((rOut - std::sqrt(d)) * 256.0, 0.0, 256.0);
                const u32 k = u32(cover);
                u32 scaled = 0;
                for (u32 b = 0; b < 4; ++b) scaled |= ((((premul >> (8 * b)) & 0xFF) * k) >> 8) << (8 * b);
                BlendPixel(p, scaled);
            }
        }
    }
}

void CVxSimpleFrameBuffer::SetPixel(SVxPoint p, u32 colour) {
    // Negative values are refused before the casts to unsigned. The pixel is replaced, not
    // blended, even when the colour is translucent.
    if (!m_ppRows || p.x < 0 || p.y < 0 || u32(p.x) >= m_uWidth || u32(p.y) >= m_uHeight) return;
    const u32 bc = ToBufferColour(colour);
    SolidPixel(PixelAt(p.x, p.y), m_uBytesPerPixel == 4 ? Premultiply(bc) : bc);
}

// ---------------------------------------------------------------------------
// Copies

void CVxSimpleFrameBuffer::BlitFrom(const CVxFrameBuffer& source, SVxPoint destPoint, const CVxRect* clip, bool composite) {
    // The size is capped to what a signed 32-bit coordinate can hold, so the rectangle cannot turn
    // negative.
    BlitFrom(source, CVxRect(0, 0, i32(std::min<u32>(source.GetWidth(), 0x7FFFFFFF)), i32(std::min<u32>(source.GetHeight(), 0x7FFFFFFF))),
             destPoint, clip, composite);
}

// Clips, picks the scale and sorts out overlap before BlitScaled writes. The corner of the source
// rectangle after clipping lands on destPoint, so a rectangle starting at column -5 shows column 0
// there. Bytes go over by position, so both frames need the same channel order for colours to
// match.
void CVxSimpleFrameBuffer::BlitFrom(const CVxFrameBuffer& source, const CVxRect& sourceRect, SVxPoint destPoint, const CVxRect* clip,
                                    bool composite) {
    CVxRect dest;
    if (!EffectiveClip(clip, dest)) return;
    CVxRect s = sourceRect;
    const u32 sbpp = source.GetBytesPerPixel();
    const u8* const* srcRows = source.GetRowTable();
    if (!srcRows || (sbpp != 3 && sbpp != 4) || source.GetWidth() > 0x7FFFFFFF || source.GetHeight() > 0x7FFFFFFF) return;
    if (!s.Intersect(CVxRect(0, 0, i32(source.GetWidth()), i32(source.GetHeight())))) return;
    const bool sourceDouble =
        source.IsKindOf<CVxSimpleFrameBuffer>() && static_cast<const CVxSimpleFrameBuffer&>(source).m_bDoubleResolution;
    // A source of normal resolution is doubled when drawn into a double resolution frame, and then
    // both must have 4 bytes per pixel. destPoint stays in destination pixels.
    const u32 scale = m_bDoubleResolution && !sourceDouble ? 2 : 1;
    if (scale == 2 && (sbpp != 4 || m_uBytesPerPixel != 4)) return;

    // Copying from memory this buffer also writes goes through a copy of
    // the source rectangle.
    const u8* sLo = srcRows[0];
    const u8* sHi = srcRows[0];
    for (u32 y : {u32(s.top), u32(s.bottom - 1)}) {
        sLo = std::min(sLo, srcRows[y]);
        sHi = std::max(sHi, srcRows[y] + size_t(source.GetWidth()) * sbpp);
    }
    const u8* dLo = std::min(m_ppRows[0], m_ppRows[m_uHeight - 1]);
    const u8* dHi = std::max(m_ppRows[0], m_ppRows[m_uHeight - 1]) + size_t(m_uWidth) * m_uBytesPerPixel;
    // The ranges cover whole rows, so they can meet although the rectangles do not. That costs a
    // needless copy but does not change the result.
    if (sLo < dHi && dLo < sHi) {
        CVxSimpleFrameBuffer* copy = Create(u32(s.Width()), u32(s.Height()), sbpp, false);
        if (!copy) return;
        for (i32 y = 0; y < s.Height(); ++y)
            std::memcpy(copy->m_ppRows[y], srcRows[s.top + y] + size_t(s.left) * sbpp, size_t(s.Width()) * sbpp);
        // The scale is handed on as already decided, because the temporary frame does not carry
        // the source's resolution flag.
        BlitScaled(*copy, CVxRect(0, 0, s.Width(), s.Height()), destPoint, dest, scale, composite);
        delete copy;
        return;
    }
    BlitScaled(source, s, destPoint, dest, scale, composite);
}

void CVxSimpleFrameBuffer::BlitScaled(const CVxFrameBuffer& source, const CVxRect& s, SVxPoint destPoint, const CVxRect& dest, u32 scale,
                                      bool composite) {
    const u32 sbpp = source.GetBytesPerPixel(), dbpp = m_uBytesPerPixel;
    const u8* const* srcRows = source.GetRowTable();
    // Destination pixel (x, y) shows source pixel (s.left + (x - rl) / scale,
    // s.top + (y - rt) / scale); only pixels inside dest are written.
    const i64 rl = destPoint.x, rt = destPoint.y;
    // Sums are taken in 64 bits, as destPoint plus a doubled width can exceed 32.
    const i64 x0 = std::max<i64>(rl, dest.left), x1 = std::min<i64>(rl + i64(scale) * s.Width(), dest.right);
    const i64 y0 = std::max<i64>(rt, dest.top), y1 = std::min<i64>(rt + i64(scale) * s.Height(), dest.bottom);
    if (x0 >= x1 || y0 >= y1) return;
    const VxCopyMemoryFn copyRow = SelectCopyMemory(CVxCPUInfo::Get());
    const VxReplicatePixels32x2Fn replicate = SelectReplicatePixels32x2(CVxCPUInfo::Get());
    // Top to bottom, the order the memory streams best in: BlitFrom hands
    // overlapping regions over as a copy, so the order cannot change pixels.
    for (i64 y = y0; y < y1; ++y) {
        const u8* srow = srcRows[s.top + (y - rt) / scale];
        u8* drow = m_ppRows[y];
        if (scale == 1) {
            const u32 n = u32(x1 - x0);
            const u8* sp = srow + size_t(s.left + (x0 - rl)) * sbpp;
            u8* dp = drow + size_t(x0) * dbpp;
            // A 3-byte source has no alpha, so compositing it onto 3 bytes is a plain copy; onto 4
            // bytes it is written as opaque below.
            if (sbpp == dbpp && (sbpp == 3 || !composite)) {
                copyRow(dp, sp, size_t(n) * sbpp);
            } else if (sbpp == 3) {
                for (u32 i = 0; i < n; ++i, sp += 3, dp += 4) dp[0] = sp[0], dp[1] = sp[1], dp[2] = sp[2], dp[3] = 255;
            } else if (dbpp == 3) {
                for (u32 i = 0; i < n; ++i, sp += 4, dp += 3) {
                    if (composite)
                        OverRule(dp, sp, 3);
                    else
                        dp[0] = sp[0], dp[1] = sp[1], dp[2] = sp[2];
                }
            } else {
                const u32 whole = n & ~3u;
                if (whole) VxBlendOverBGRA8(dp, sp, whole);
                for (u32 i = whole; i < n; ++i) OverRule(dp + 4 * size_t(i), sp + 4 * size_t(i), 4);
            }
            continue;
        }
        // 2x: a leading or trailing half source pixel is written once.
        i64 x = x0;
        const u8* sp = srow + size_t(s.left + (x0 - rl) / 2) * 4;
        u8* dp = drow + size_t(x0) * 4;
        // Starting on an odd distance means the first half of that source pixel was clipped away.
        // With rl = -3 and x0 = 0, source column 1 shows just its second half, at x = 0, and full
        // pairs begin at x = 1.
        if ((x - rl) & 1) {
            if (composite)
                OverRule(dp, sp, 4);
            else
                std::memcpy(dp, sp, 4);
            ++x, sp += 4, dp += 4;
        }
        // From x = 1 to x1 = 8 there are 3 pairs covering 1 to 6. Pixel 7 is left over and gets
        // the first half of the next source pixel at the end.
        const u32 pairs = u32((x1 - x) / 2);
        u32 done = 0;
        if (composite) {
            done = pairs & ~3u;
            if (done) VxBlendOverBGRA8x2(dp, sp, done);
            for (u32 i = done; i < pairs; ++i) {
                OverRule(dp + 8 * size_t(i), sp + 4 * size_t(i), 4);
                OverRule(dp + 8 * size_t(i) + 4, sp + 4 * size_t(i), 4);
            }
        } else if (pairs) {
            // The length counts source bytes; twice as many are written.
            replicate(dp, sp, size_t(pairs) * 4);
        }
        x += 2 * i64(pairs), sp += 4 * size_t(pairs), dp += 8 * size_t(pairs);
        if (x < x1) {
            if (composite)
                OverRule(dp, sp, 4);
            else
                std::memcpy(dp, sp, 4);
        }
    }
}

bool CVxSimpleFrameBuffer::CopyTo32(CVxFrameBuffer& target, u8 alpha) const { return CopyToSize(target, 4, alpha); }

bool CVxSimpleFrameBuffer::CopyTo24(CVxFrameBuffer& target) const { return CopyToSize(target, 3, 0); }

// Gives target the size and row direction of this frame and copies by picture row. Colour bytes
// are not rescaled, and alpha is used only when 3 bytes grow to 4.
bool CVxSimpleFrameBuffer::CopyToSize(CVxFrameBuffer& target, u32 bytesPerPixel, u8 alpha) const {
    // A frame cannot be converted into itself, so this succeeds only if it already has the wanted
    // format.
    if (&target == this) return m_uBytesPerPixel == bytesPerPixel;
    if (!target.Allocate(m_uWidth, m_uHeight, bytesPerPixel, m_bBottomUp, 0, nullptr)) return false;
    // target can be another kind of frame buffer, so the geometry it really took is checked before
    // its rows are written.
    if (target.GetWidth() != m_uWidth || target.GetHeight() != m_uHeight || target.GetBytesPerPixel() != bytesPerPixel) return false;
    u8* const* rows = target.GetWritableRowTable();
    // Without rows the copy counts as done only if there was nothing to copy.
    if (!rows || !m_ppRows) return m_uHeight == 0;
    for (u32 y = 0; y < m_uHeight; ++y) {
        const u8* s = m_ppRows[y];
        u8* d = rows[y];
        if (m_uBytesPerPixel == bytesPerPixel) {
            std::memmove(d, s, size_t(m_uWidth) * bytesPerPixel);
        } else if (bytesPerPixel == 4) {
            for (u32 x = m_uWidth; x-- > 0;) {
                d[4 * size_t(x)] = s[3 * size_t(x)];
                d[4 * size_t(x) + 1] = s[3 * size_t(x) + 1];
                d[4 * size_t(x) + 2] = s[3 * size_t(x) + 2];
                d[4 * size_t(x) + 3] = alpha;
            }
        } else {
            for (u32 x = 0; x < m_uWidth; ++x) {
                d[3 * size_t(x)] = s[4 * size_t(x)];
                d[3 * size_t(x) + 1] = s[4 * size_t(x) + 1];
                d[3 * size_t(x) + 2] = s[4 * size_t(x) + 2];
            }
        }
    }
    return true;
}

VX_NAMESPACE_END

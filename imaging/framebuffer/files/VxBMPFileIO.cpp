/*
 * Reads and writes Windows bitmaps, turning file bytes into frame buffers and back. Read checks
 * the header and that the pixel data covers the picture, then takes one of three roads: it lends
 * the file's own memory to a fast buffer, imports 24- and 32-bit rows, or decodes the lower depths
 * itself. Each road ends in Finish, which converts to the requested sample type and channel order
 * and exports a complex frame buffer. Read's own refusals leave their reason as the thread's last
 * read error. Write goes the other way, from a converted 8-bit copy to a header and padded rows,
 * and SaveBMP feeds it from a fast buffer.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/strings/VxByteSink.h"
#include "imaging/foundation/strings/detail/VxLocalization.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/VxRenderQuality.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/framebuffer/files/VxImageFileIO.h"
#include "imaging/storage/VxStorage.h"

VX_NAMESPACE_BEGIN

using Tintora::CVxComplexFrameBuffer;
using Tintora::CVxHeapBuffer;
using Tintora::CVxSharedBuffer;

namespace {

constexpr u32 kFileHeaderBytes = 14;
// The 14-byte file header plus the 40-byte info header. The palette, or the three bit-field masks,
// are read from this offset.
constexpr u32 kHeaderBytes = 54;
// Ten zero bytes follow the 54 header bytes, so the pixels start on a multiple of 64. Read lends
// the memory of a shared buffer only when the pixel offset is such a multiple.
constexpr u32 kWrittenPixelOffset = 64;
constexpr u32 kLayoutRGBA = 1;
constexpr u32 kOrderRGBA = 1;
constexpr u32 kOrderBGRA = 6;
constexpr u32 kOrderBGR = 30;
// Run-length files may describe at most this many pixels per byte of
// pixel data (a run pair gives 255): a few bytes cannot make the reader
// allocate gigabytes.
constexpr u64 kMaxPixelsPerRunByte = 128;

u16 U16(const u8* p) { return u16(p[0] | p[1] << 8); }
// Built byte by byte, so neither the alignment of p nor the host's byte order matters. The casts
// come before the shifts because a top byte of 128 or more shifted by 24 would not fit a signed
// int.
u32 U32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
void Put16(u8* p, u32 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
void Put32(u8* p, u32 v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
// Rounds up to a multiple of four, the row alignment of the format: five 24-bit pixels take 15
// bytes and are stored in 16.
u64 Padded4(u64 bytes) { return (bytes + 3) & ~u64(3); }

// The header after checking: width and height are at least 1, the sign of the stored height
// survives only in bottomUp, and offset is not past the end of the file. Later subtractions of
// offset from the file size rely on that.
struct SHeader {
    u32 offset, width, height, bits, compression, colours;
    bool bottomUp;
};

// A refusal: the thread's last read error says why; the result is null.
std::nullptr_t Refuse(const char* message, const CVxString& detail = CVxString()) {
    // Returning nullptr lets pointer functions return the call directly; the bool functions append
    // ", false" to it.
    CVxError::SetLastReadError(CVxString(message), CVxString(), 0, 0, detail);
    return nullptr;
}

CVxString Number(const char* name, i64 value) {
    CVxString text(name);
    text += " ";
    text += CVxString::FromInt64(value);
    return text;
}

// The fields the reader uses, or false (the reason set) when they describe
// no picture.
bool ParseHeader(const u8* p, u64 size, SHeader& h) {
    // Reads as far as byte 49 without a size check, so IsMyFormat must have accepted the bytes
    // first.
    const i64 width = i32(U32(p + 18));
    const i64 height = i32(U32(p + 22));
    // The height was widened to 64 bits beforehand, so negating the smallest 32-bit value cannot
    // overflow. A stored height of -100 gives 100 rows with bottomUp false.
    const i64 rows = height < 0 ? -height : height;
    if (width <= 0 || width > kVxMaxDimension) return Refuse("bitmap width out of range", Number("width", width)), false;
    if (rows == 0 || rows > kVxMaxDimension) return Refuse("bitmap height out of range", Number("height", height)), false;
    h.offset = U32(p + 10);
    h.width = u32(width);
    h.height = u32(rows);
    h.bottomUp = height > 0;
    h.bits = U16(p + 28);
    h.compression = U32(p + 30);
    h.colours = U32(p + 46);
    // An offset equal to the size passes here and leaves zero bytes of pixel data, which the later
    // length checks refuse.
    if (h.offset > size) return Refuse("pixel data offset past the end of the file", Number("offset", h.offset)), false;
    return true;
}

// 256 entries of (blue, green, red, 255); entries the file does not hold
// (past its palette, or past its end) are opaque black.
void ReadPalette(const u8* p, u64 size, const SHeader& h, u32 table[256]) {
    for (u32 i = 0; i < 256; ++i) table[i] = 0xFF000000u;
    // A colour count of 0 means the full palette of the depth, 16 entries at 4 bits. At 16 bits it
    // gives none.
    const u64 declared = h.colours ? h.colours : (h.bits <= 8 ? u64(1) << h.bits : 0);
    // The palette ends where the pixels begin. The max keeps the subtraction on the next line from
    // wrapping when the offset lies inside the headers. With an offset of 118, (118 - 54) / 4 = 16
    // entries are present, even if the header declares 256.
    const u64 end = std::min<u64>(size, std::max<u64>(h.offset, kHeaderBytes));
    const u64 present = (end - kHeaderBytes) / 4;
    const u64 count = std::min<u64>({declared, present, 256});
    // The fourth byte of a stored entry is dropped and replaced by 255, so palette colours are
    // opaque whatever the file holds there.
    for (u64 i = 0; i < count; ++i) table[i] = (U32(p + kHeaderBytes + 4 * i) & 0xFFFFFFu) | 0xFF000000u;
}

// Uses memcpy so that out needs no particular alignment.
void StorePixel(u8* out, u32 bgra) { std::memcpy(out, &bgra, 4); }

// One run-length row of palette indices into idx (width entries); runs stop
// at the row's end. pos advances through the data; false for a delta escape or data
// that ends early.
bool DecodeRunRow(const u8* data, u64 size, u64& pos, bool fourBits, u8* idx, u32 width) {
    u32 x = 0;
    for (;;) {
        if (pos + 2 > size) return false;
        const u32 count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // At 4 bits the two nibbles of value alternate, high one first: count 5 with value
            // 0x12 gives 1, 2, 1, 2, 1.
            for (u32 k = 0; k < count && x < width; ++k, ++x) idx[x] = fourBits ? u8((k & 1) ? value & 15 : value >> 4) : u8(value);
            continue;
        }
        // A zero count is an escape. Values 0 and 1 both end the row here, with pos left just
        // behind the pair, where the next row's data begins. Indices not reached keep what the
        // caller put in idx.
        if (value == 0 || value == 1) return true;
        if (value == 2) return false;
        // Values from 3 up announce that many literal indices, padded to an even number of bytes.
        // Five 4-bit indices take 3 bytes and are stored in 4.
        const u64 bytes = fourBits ? (value + 1) / 2 : value;
        const u64 padded = (bytes + 1) & ~u64(1);
        if (pos + padded > size) return false;
        for (u32 k = 0; k < value && x < width; ++k, ++x) {
            const u8 b = data[pos + (fourBits ? k / 2 : k)];
            idx[x] = fourBits ? u8((k & 1) ? b & 15 : b >> 4) : b;
        }
        // Skips the whole padded block even if the row was full before its end; otherwise the next
        // pair would be read from the middle of the literals.
        pos += padded;
    }
}

// Bytes of one stored row of the depths below 24 bits, 0 for others.
u64 PackedRowBytes(const SHeader& h) {
    switch (h.bits) {
        case 1:
            // One bit per pixel, rounded up to bytes and then to four: a width of 33 needs 5 bytes
            // and is stored in 8.
            return Padded4((u64(h.width) + 7) / 8);
        case 4:
            return Padded4((u64(h.width) + 1) / 2);
        case 8:
            return Padded4(h.width);
        case 16:
            return Padded4(2 * u64(h.width));
        default:
            return 0;
    }
}

// Whether the pixel data can hold the picture the header promises; asked
// before anything is allocated.
bool DataCoversPicture(const SHeader& h, u64 size) {
    const u64 n = size - h.offset;
    // At 4 or 8 bits every non-zero compression counts as run-length, and the depth decides
    // between nibble and byte runs. DecodeRows makes the same test, and the two must agree.
    const bool runs = h.compression != 0 && (h.bits == 4 || h.bits == 8);
    // Run-length rows have no fixed size, so only the ratio can be tested: 1000 bytes of data may
    // describe at most 128000 pixels.
    if (runs) return u64(h.width) * h.height <= kMaxPixelsPerRunByte * n;
    const u64 rowBytes = PackedRowBytes(h);
    return rowBytes != 0 && rowBytes * h.height <= n;
}

// Decodes every file row of the depths that are not stored as plain BGR(A)
// into fast-buffer rows of (blue, green, red, 255).
bool DecodeRows(const u8* file, u64 size, const SHeader& h, CVxFastFrameBuffer& fb) {
    // The caller must have limited the depth to 1, 4, 8 or 16, passed DataCoversPicture and
    // allocated fb as 8-bit BGRA. The fixed-size rows below are read without further bounds
    // checks. Rows are stored in file order; the direction was given to Describe.
    const u8* data = file + h.offset;
    const u64 n = size - h.offset;
    const u32 w = h.width;
    u8* const plane = fb.PlaneData(0);
    const u64 stride = fb.m_uStride;
    const bool runs = h.compression != 0 && (h.bits == 4 || h.bits == 8);
    u32 palette[256];
    ReadPalette(file, size, h, palette);

    if (runs) {
        std::unique_ptr<u8[]> idx(new (std::nothrow) u8[w]);
        if (!idx) return Refuse("out of memory"), false;
        u64 pos = 0;
        for (u32 r = 0; r < h.height; ++r) {
            // Pixels no run reaches take entry 0, the background.
            std::memset(idx.get(), 0, w);
            // Each row starts where the one before ended: decoded in order.
            if (!DecodeRunRow(data, n, pos, h.bits == 4, idx.get(), w))
                return Refuse("run-length data broken: a delta escape or data that ends early", Number("row", r)), false;
            u8* out = plane + r * stride;
            for (u32 x = 0; x < w; ++x) StorePixel(out + 4 * x, palette[idx[x]]);
        }
        return true;
    }

    const u64 rowBytes = PackedRowBytes(h);
    bool sixFiveFive = false;
    if (h.bits == 16 && h.compression == 3) {
        if (size < kHeaderBytes + 12) return Refuse("bit-field masks missing"), false;
        // The green mask alone picks the layout: 0x3E0 is five bits wide and means 5-5-5, any
        // other value is read as 5-6-5. Without masks the layout is 5-5-5.
        sixFiveFive = U32(file + kHeaderBytes + 4) != 0x3E0;
    }
    // Unlike run-length rows, these have a fixed size, so each row's start is computable and bands
    // can decode independently. They share only data that is read.
    CVxRowBands::RunFrame(h.height, [&](u32 begin, u32 end, u32) {
        for (u32 r = begin; r < end; ++r) {
            const u8* in = data + r * rowBytes;
            u8* out = plane + r * stride;
            for (u32 x = 0; x < w; ++x) {
                u32 bgra;
                switch (h.bits) {
                    case 1:
                        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right
                        // by 5.
                        bgra = palette[(in[x >> 3] >> (7 - (x & 7))) & 1];
                        break;
                    case 4:
                        bgra = palette[(x & 1) ? in[x >> 1] & 15 : in[x >> 1] >> 4];
                        break;
                    case 8:
                        bgra = palette[in[x]];
                        break;
                    default: {
                        // Each field widened by repeating its top bits, so that
                        // the largest value of a field is 255.
                        const u32 v = U16(in + 2 * x);
                        const u32 b5 = v & 31;
                        const u32 g = sixFiveFive ? (v >> 5) & 63 : (v >> 5) & 31;
                        const u32 r5 = sixFiveFive ? v >> 11 : (v >> 10) & 31;
                        // A 5-bit 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A 6-bit
                        // 63 becomes 252 | 3 = 255.
                        const u32 blue = b5 << 3 | b5 >> 2;
                        const u32 green = sixFiveFive ? g << 2 | g >> 4 : g << 3 | g >> 2;
                        const u32 red = r5 << 3 | r5 >> 2;
                        bgra = blue | green << 8 | red << 16 | 0xFF000000u;
                        break;
                    }
                }
                StorePixel(out + 4 * x, bgra);
            }
        }
    });
    return true;
}

// A frame that lends a shared buffer's memory: the buffer's data start is
// moved to the pixels (and back when attaching fails).
bool AttachShared(CVxSharedBuffer& shared, const SHeader& h, CVxFastFrameBuffer& fb) {
    if (!fb.Describe(h.width, h.height, false, kVxSampleU8, kLayoutRGBA, kOrderBGRA, h.bottomUp, false)) return false;
    // The file's rows lie exactly four bytes per pixel apart, so a buffer with padded rows cannot
    // use them in place.
    if (fb.m_uStride != u64(h.width) * 4) return false;
    u8* const data = shared.m_pData;
    const u64 size = shared.m_nSize;
    // On success this move stays: the caller's buffer then starts at the pixels and is shorter by
    // the offset. Code that still needs the headers must have kept what it read from them.
    shared.m_pData = data + h.offset;
    shared.m_nSize = size - h.offset;
    if (fb.AttachPlanes(&shared, nullptr, nullptr, nullptr)) return true;
    shared.m_pData = data;
    shared.m_nSize = size;
    // Clears the description as well, so that Read can go on to the copying import with the same
    // fb.
    fb.Reset();
    return false;
}

CVxComplexFrameBuffer* Finish(CVxFastFrameBuffer& fb, u32 sampleType, u32 order) {
    // Converts the buffer in place before exporting. On null the caller sets the error message.
    if (!fb.ConvertLayout(sampleType, kLayoutRGBA, order, false)) return nullptr;
    return fb.ExportToComplexFrameBuffer(false);
}

}  // namespace

CVxString CVxBMPFileIO::GetFormatName() const { return CVxString("Windows Bitmap"); }

CVxString CVxBMPFileIO::GetExtension() const { return CVxString(".bmp"); }

bool CVxBMPFileIO::IsMyFormat(const CVxHeapBuffer& bytes) const {
    const u8* p = bytes.GetData();
    // The size test comes before any field is read. Only the 40-byte info header, one plane and
    // compression codes 0 to 3 are accepted.
    return p && bytes.GetSize() >= kHeaderBytes && p[0] == 'B' && p[1] == 'M' && U32(p + 14) == 40 && U32(p + 30) <= 3 && U16(p + 26) == 1;
}

namespace {

// Whether no pixel of 32-bit rows has a non-zero fourth byte: most programs
// write 0 there, and such a picture is meant opaque.
bool FourthBytesAllZero(const u8* data, u64 rowBytes, const SHeader& h) {
    // Bands only ever change the flag from true to false, so their order does not matter and
    // relaxed stores are enough.
    std::atomic<bool> zero{true};
    CVxRowBands::RunFrame(h.height, [&](u32 begin, u32 end, u32) {
        u8 any = 0;
        // A band stops after its first row with a non-zero fourth byte, since one such pixel
        // already decides the answer.
        for (u32 r = begin; r < end && !any; ++r) {
            const u8* row = data + r * rowBytes;
            for (u32 x = 0; x < h.width; ++x) any |= row[4 * x + 3];
        }
        if (any) zero.store(false, std::memory_order_relaxed);
    });
    return zero.load();
}

}  // namespace

// The byte buffer is not const because the lending road moves its data start.
CVxComplexFrameBuffer* CVxBMPFileIO::Read(CVxHeapBuffer& bytes, const void*, const SRenderQuality& quality, bool keepBGROrder) const {
    CVxError::ClearLastReadError();
    if (!IsMyFormat(bytes)) return Refuse("not a bitmap file");
    const u8* file = bytes.GetData();
    const u64 size = bytes.GetSize();
    SHeader h;
    if (!ParseHeader(file, size, h)) return nullptr;
    const u32 sampleType = u32(quality.GetEffectiveLevel(SRenderQuality::kType8));
    const u32 order = keepBGROrder ? kOrderBGRA : kOrderRGBA;
    CVxFastFrameBuffer fb;

    if (h.bits == 24 || h.bits == 32) {
        if (h.compression != 0) return Refuse("compression not allowed at this depth", Number("compression", h.compression));
        const u64 rowBytes = h.bits == 32 ? 4 * u64(h.width) : Padded4(3 * u64(h.width));
        // Compares against the bytes behind the offset; ParseHeader has made sure that the
        // subtraction cannot wrap.
        if (rowBytes * h.height > size - h.offset) return Refuse("pixel data shorter than the picture", Number("bytes", size - h.offset));
        const bool opaque = h.bits == 32 && FourthBytesAllZero(file + h.offset, rowBytes, h);
        // Lending needs 64-byte aligned offsets and row lengths: 16 pixels of 4 bytes are 64.
        // Opaque pictures are left out because their fourth bytes must be rewritten, which would
        // change the caller's file bytes. If attaching fails, control falls through to the import
        // below.
        if (h.bits == 32 && !opaque && bytes.IsKindOf<CVxSharedBuffer>() && h.offset % 64 == 0 && h.width % 16 == 0 &&
            AttachShared(static_cast<CVxSharedBuffer&>(bytes), h, fb)) {
            if (CVxComplexFrameBuffer* frame = Finish(fb, sampleType, order)) return frame;
            return Refuse("the picture could not be converted");
        }
        // Opaque rows get their fourth bytes at 8 bits, before the samples
        // take the requested type.
        const u32 readType = opaque ? kVxSampleU8 : sampleType;
        const u32 readOrder = opaque ? kOrderBGRA : order;
        if (!fb.Describe(h.width, h.height, false, readType, kLayoutRGBA, readOrder, h.bottomUp, false) || !fb.AllocatePlanes())
            return Refuse("out of memory");
        CVxFastFrameBuffer::CSourceMemory m;
        m.uFormat = h.bits == 32 ? 3 : 2;
        m.uSampleType = kVxSampleU8;
        m.uChannelOrder = h.bits == 32 ? kOrderBGRA : kOrderBGR;
        m.pPointer = file + h.offset;
        // The stride includes the row padding, so the importer steps over it.
        m.uStride = u32(rowBytes);
        if (!fb.ReadFromMemory(m)) return Refuse("the pixels could not be imported");
        if (opaque) {
            u8* const plane = fb.PlaneData(0);
            const u64 stride = fb.m_uStride;
            CVxRowBands::RunFrame(h.height, [&](u32 begin, u32 end, u32) {
                for (u32 r = begin; r < end; ++r)
                    for (u32 x = 0; x < h.width; ++x) plane[r * stride + 4 * u64(x) + 3] = 255;
            });
        }
        if (CVxComplexFrameBuffer* frame = Finish(fb, sampleType, order)) return frame;
        return Refuse("the picture could not be converted");
    }

    // Depth 1 must be uncompressed and depth 16 may also carry bit-field masks. Depths 4 and 8
    // pass with any code IsMyFormat accepted.
    if (h.bits == 1 || h.bits == 16) {
        if (h.compression != 0 && !(h.bits == 16 && h.compression == 3))
            return Refuse("compression not allowed at this depth", Number("compression", h.compression));
    } else if (h.bits != 4 && h.bits != 8) {
        return Refuse("unsupported bit depth", Number("bits", h.bits));
    }
    if (!DataCoversPicture(h, size)) return Refuse("pixel data shorter than the picture", Number("bytes", size - h.offset));
    if (!fb.Describe(h.width, h.height, false, kVxSampleU8, kLayoutRGBA, kOrderBGRA, h.bottomUp, false) || !fb.AllocatePlanes())
        return Refuse("out of memory");
    // DecodeRows has already recorded its reason, so nothing is set here that would overwrite it.
    if (!DecodeRows(file, size, h, fb)) return nullptr;
    if (CVxComplexFrameBuffer* frame = Finish(fb, sampleType, order)) return frame;
    return Refuse("the picture could not be converted");
}

// Accepts everything up front; it is Write that returns false for frames it cannot store.
bool CVxBMPFileIO::CanWrite(const CVxString&, const CVxFrameBuffer&, CVxStorage*) const { return true; }

CVxString CVxBMPFileIO::GetOptionsMarkup() const {
    // The checkbox name must stay the same as the key Write asks the options for, and its default
    // of 0 matches the false used there.
    CVxString out("<p><tab><checkbox name=\"StripAlpha\" align=\"center\" default=\"0\"> ");
    out.Append(CVxLocalization::Instance().Translate("$$$/BMPFilePreset/Options/Checkboxes/StripAlpha=Strip Alpha channel"));
    out.Append("</p>");
    return out;
}

bool CVxBMPFileIO::Write(CVxByteSink& sink, const CVxFrameBuffer& frame, CVxStorage* options) const {
    if (!frame.IsKindOf<CVxComplexFrameBuffer>()) return false;
    const CVxComplexFrameBuffer& source = static_cast<const CVxComplexFrameBuffer&>(frame);
    // Without options the alpha channel is kept.
    const bool strip = options && options->GetBool("StripAlpha", false);
    // A grey frame goes out as RGB (each sample three times): a 24-bit
    // header over one sample per pixel would be a corrupt file.
    const u32 sourceType = source.GetFormat().type;
    const bool grey = sourceType == SVxFrameBufferFormat::kTypeIntensity;
    // Only an RGBA source that is not stripped stays at four channels. Grey is converted as one
    // channel and tripled while writing; everything else becomes RGB.
    const u32 type = grey                                                     ? sourceType
                     : strip || sourceType != SVxFrameBufferFormat::kTypeRGBA ? SVxFrameBufferFormat::kTypeRGB
                                                                              : SVxFrameBufferFormat::kTypeRGBA;
    const SVxFrameBufferFormat format(type, SVxFrameBufferFormat::kPrecision8, SVxFrameBufferFormat::kOrderBGR, 0, 0, 0, 0);
    std::unique_ptr<CVxComplexFrameBuffer> converted(source.ConvertCopy(format));
    if (!converted || !converted->GetRowTable()) return false;
    const u32 w = converted->GetWidth(), h = converted->GetHeight();
    const u32 pixelBytes = type == SVxFrameBufferFormat::kTypeRGBA ? 4 : 3;
    // Bytes per pixel in the converted frame, as opposed to pixelBytes in the file. A grey row of
    // 5 pixels is held in 5 bytes and written as 15, padded to 16.
    const u32 storedBytes = grey ? 1 : pixelBytes;
    const u64 rowBytes = Padded4(u64(pixelBytes) * w);
    const u64 imageBytes = rowBytes * h;
    // The size field in the header has 32 bits, so larger files are refused. The stride test
    // ensures that each source row really holds the bytes the loop below copies.
    if (u64(kWrittenPixelOffset) + imageBytes > 0xFFFFFFFFu || converted->GetLineStride() < u64(storedBytes) * w) return false;

    // Fields not set below stay 0, among them compression, the colour count and the gap between
    // byte 54 and the pixels.
    u8 header[kWrittenPixelOffset] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, u32(kWrittenPixelOffset + imageBytes));
    Put32(header + 10, kWrittenPixelOffset);
    Put32(header + kFileHeaderBytes, 40);
    Put32(header + 18, w);
    // A positive height declares the rows bottom-up, which is why the loop below starts with the
    // last row.
    Put32(header + 22, h);
    Put16(header + 26, 1);
    Put16(header + 28, pixelBytes * 8);
    Put32(header + 34, u32(imageBytes));
    if (sink.Write(header, sizeof(header)) != sizeof(header)) return false;
    // Each row exactly as the header promises: the pixels, then zero padding.
    std::unique_ptr<u8[]> row(new (std::nothrow) u8[rowBytes ? rowBytes : 1]());
    if (!row) return false;
    const u8* const* rows = converted->GetRowTable();
    // Testing before decrementing lets the unsigned counter reach row 0 without wrapping: h = 2
    // visits rows 1 and 0. Every pass overwrites the same leading bytes of row, so the zeroed
    // padding behind them stays zero.
    for (u32 r = h; r-- > 0;) {
        if (grey)
            for (u32 x = 0; x < w; ++x) std::memset(row.get() + 3 * size_t(x), rows[r][x], 3);
        else
            std::memcpy(row.get(), rows[r], size_t(pixelBytes) * w);
        if (sink.Write(row.get(), rowBytes) != rowBytes) return false;
    }
    return true;
}

bool CVxFastFrameBuffer::SaveBMP(CVxString path) {
    if (m_uState != 2) return false;
    std::unique_ptr<CVxComplexFrameBuffer> exported;
    if (m_bPlanar && m_uChannels > 1) {
        // Planes of several channels are exported from an interleaved clone.
        std::unique_ptr<CVxFastFrameBuffer> clone(Clone(2));
        // Working on a clone leaves this buffer's own arrangement untouched; the clone keeps its
        // sample type, layout and channel order and changes only from planes to interleaved.
        if (!clone || !clone->ConvertLayout(clone->m_uSampleType, clone->m_uLayout, clone->m_uChannelOrder, false)) return false;
        exported.reset(clone->ExportToComplexFrameBuffer(false));
    } else {
        exported.reset(ExportToComplexFrameBuffer(false));
    }
    if (!exported) return false;
    // Null options mean that an alpha channel, if there is one, is written too.
    return CVxBMPFileIO().WriteFile(path, *exported, nullptr);
}

VX_NAMESPACE_END

#pragma once
// CVxImageFileIO: the library's image file reader and writer interface, and
// CVxBMPFileIO, its Windows bitmap implementation. A reader decodes a whole
// file already in memory; a writer writes through a byte sink. Neither
// class holds data, so one can live on the stack for a single call.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

class CVxByteSink;
class CVxFrameBuffer;
class CVxStorage;
struct SRenderQuality;
namespace Tintora {
class CVxHeapBuffer;
class CVxComplexFrameBuffer;
}  // namespace Tintora

/// An image file reader and writer. Holds no data: make one on the stack for
/// a call, from any thread. Read gives a new frame the caller deletes, or
/// null with the reason in CVxError::GetLastReadError; Write gives false
/// when the frame cannot be converted or the sink refuses bytes.
class VX_API CVxImageFileIO {
public:
    CVxImageFileIO() = default;
    virtual ~CVxImageFileIO();

    virtual CVxString GetFormatName() const = 0;
    virtual CVxString GetExtension() const = 0;
    virtual u32 GetFlags() const { return 0; }
    // Whether the bytes start a file of this format.
    virtual bool IsMyFormat(const Tintora::CVxHeapBuffer& bytes) const;
    // The picture as a new frame (the caller's), or null. A shared buffer
    // may lend its memory to the result.
    virtual Tintora::CVxComplexFrameBuffer* Read(Tintora::CVxHeapBuffer& bytes, const void* reserved, const SRenderQuality& quality,
                                                 bool keepBGROrder) const;
    virtual bool CanWrite(const CVxString& path, const CVxFrameBuffer& frame, CVxStorage* options) const;
    virtual bool CanWriteWithOptions(const CVxString& path, const CVxFrameBuffer& frame, CVxStorage* options) const;
    // Writes a temporary file beside path and renames it over path once the
    // whole file is written, so a failed write leaves an existing file as
    // it was.
    virtual bool WriteFile(const CVxString& path, const CVxFrameBuffer& frame, CVxStorage* options) const;
    virtual CVxString GetOptionsMarkup() const;
    virtual bool Write(CVxByteSink& sink, const CVxFrameBuffer& frame, CVxStorage* options) const;
};

/// Windows bitmaps: reads 1, 4, 8, 16, 24 and 32 bits (with run-length and
/// 16-bit bit-field data), writes 24 or 32 bits; as CVxImageFileIO.
class VX_API CVxBMPFileIO : public CVxImageFileIO {
public:
    CVxString GetFormatName() const override;
    CVxString GetExtension() const override;
    bool IsMyFormat(const Tintora::CVxHeapBuffer& bytes) const override;
    // 1, 4, 8, 16, 24 and 32 bits, RLE8, RLE4 and 16-bit bit fields. Other
    // depths, and 1, 16, 24 or 32 bits with a compression code they cannot
    // have, are refused.
    Tintora::CVxComplexFrameBuffer* Read(Tintora::CVxHeapBuffer& bytes, const void* reserved, const SRenderQuality& quality,
                                         bool keepBGROrder) const override;
    bool CanWrite(const CVxString& path, const CVxFrameBuffer& frame, CVxStorage* options) const override;
    CVxString GetOptionsMarkup() const override;
    // 32 bits for frames with alpha, else 24 ("StripAlpha" forces 24); the
    // frame must be a complex frame buffer.
    bool Write(CVxByteSink& sink, const CVxFrameBuffer& frame, CVxStorage* options) const override;
};

/// An uncompressed 24- or 32-bit Targa file into frame (allocated here; the
/// caller keeps the frame), samples left in the file's BGR(A) order. False
/// for other files, with the reason in CVxError::GetLastReadError; the frame
/// is then left as far as reading got. Any thread, one frame per call.
VX_API bool VxReadTGAFile(CVxFrameBuffer& frame, const CVxString& path);

VX_NAMESPACE_END

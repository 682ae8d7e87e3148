#pragma once
// Tintora::CVxComplexFrameBuffer: the general frame of the library. Any
// SVxFrameBufferFormat of one, three or four channels in seven precisions,
// pixels in a reference-counted shared buffer that copies share until one
// of them writes (copy on write), a row table that hides the row direction,
// and the pipeline history of the base class.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/framebuffer/VxFrameBuffer.h"
#include "imaging/framebuffer/VxFrameBufferFormat.h"
#include "imaging/storage/VxValue.h"

VX_NAMESPACE_BEGIN

struct SVxResampleDefinition;
class CVxPropertyList;

namespace Tintora {

class CVxSharedBuffer;

/// The general frame: any format the library knows, pixels in reference-
/// counted storage that copies share until one writes. Made with new or
/// Create and released with delete; frames returned by ConvertCopy, Clone
/// and CreateEmpty belong to the caller. One frame is used by one thread at
/// a time; frames sharing storage may live on different threads (the count
/// is atomic, and a write copies first). Whole-frame work runs in row bands.
class VX_API CVxComplexFrameBuffer : public CVxFrameBuffer {
    VX_DECLARE_CLASS_ID(CVxComplexFrameBuffer);

public:
    // Largest width and height, and the largest storage one buffer takes.
    static constexpr u32 kMaxDimension = 0xFFFFE;
    static constexpr u64 kMaxStorageBytes = u64(32) << 30;

    CVxComplexFrameBuffer();
    // Shares other's pixels.
    CVxComplexFrameBuffer(const CVxComplexFrameBuffer& other);
    // Other's pixels in the given format: shared when compatible, else
    // converted; no storage when neither works.
    CVxComplexFrameBuffer(const CVxComplexFrameBuffer& other, const SVxFrameBufferFormat& format);
    // A second view of other's storage in another format (in-place
    // conversion). When the storage is too small, or others hold it, the
    // view takes fresh storage of its own instead.
    CVxComplexFrameBuffer(CVxComplexFrameBuffer& other, const SVxFrameBufferFormat& format, bool inPlace);
    // Over a shared buffer (one reference taken). Storage too small for the
    // rows is never grown under other holders: the buffer takes fresh owned
    // storage then.
    CVxComplexFrameBuffer(CVxSharedBuffer* storage, u32 width, u32 height, const SVxFrameBufferFormat& format, u64 offset);
    // Over another frame's memory, without owning it (8-bit, 3 or 4 bytes).
    explicit CVxComplexFrameBuffer(CVxFrameBuffer& frame);
    ~CVxComplexFrameBuffer() override;
    CVxComplexFrameBuffer& operator=(const CVxComplexFrameBuffer&) = delete;

    // Null when the format or size is refused or memory runs out.
    static CVxComplexFrameBuffer* Create(u32 width, u32 height, const SVxFrameBufferFormat& format, const void* options = nullptr);

    // --- Frame interface
    // 3 or 4 channels, 8 bits, red first.
    bool Allocate(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp, u64 minimumBytes, const void* options) override;
    u8* GetWritableData() override;
    const u8* GetData() const override;
    u64 GetOffset() const override { return m_nOffset; }
    void SetOffset(u64 offset) override;
    u8* const* GetWritableRowTable() override;
    const u8* const* GetRowTable() const override { return m_ppRows; }
    u32 GetWidth() const override { return m_uWidth; }
    u32 GetHeight() const override { return m_uHeight; }
    u32 GetBytesPerPixel() const override { return m_Format.BytesPerPixel(); }
    u32 GetLineStride() const override { return m_uLineStride; }
    u64 GetBufferSize() const override;
    CVxFrameBuffer* Clone() const override;
    // Rows counted in image order, so both row directions crop the same
    // part of the picture. Packed 10-bit pixels keep their left edge.
    void Crop(const CVxRect& rect) override;
    void FlipBottomUp() override;
    void FillTestPattern() override {}
    CVxFrameBuffer* CreateEmpty(u32 width, u32 height, u32 bytesPerPixel, bool bottomUp) const override;
    void GetPixel(u32 x, u32 y, u8& red, u8& green, u8& blue, u8& alpha) const override;
    bool IsBottomUp() const override { return !m_Format.topToBottom; }
    u32 GetChannelOrder() const override { return m_Format.channelOrder; }
    void SetChannelOrderValue(u32 order) override;
    bool ConvertChannelOrder(u32) override { return true; }
    bool HasAlpha() const override { return m_Format.type == SVxFrameBufferFormat::kTypeRGBA; }
    void StripAlpha() override;
    bool LimitChroma() override { return true; }
    // The 16 option bytes of the last Allocate (a colour-space GUID, zero
    // for undefined).
    virtual void GetAllocationOptions(u8 out[16]) const;

    // --- Storage and geometry
    // False (width and height 0) for invalid formats, sizes and storage
    // beyond the limits. Storage that others share or that wraps caller
    // memory is left to them: the buffer takes new owned storage.
    bool Allocate(u32 width, u32 height, const SVxFrameBufferFormat& format, const void* options);
    void Assign(const CVxComplexFrameBuffer& other);
    // Copies shared storage before a write; out of memory keeps sharing.
    void MakeUnique();
    void ReleaseStorage();
    // Moves the storage's data start to its allocation base rounded up to
    // alignment (0 counts as 1); the pixels are not moved. Shared storage is
    // copied first. False, the buffer unchanged, when there is no storage or
    // the rows would no longer fit the allocation.
    bool AlignStorageData(u64 alignment);
    void EnsureAlignment();
    void Swap(CVxComplexFrameBuffer& other);
    // False for types other than RGB and for 10+2 bits and 32-bit data.
    bool AddAlpha(f64 value);
    bool MirrorHorizontally();
    // Texture upload parameters; false for big-endian and packed formats.
    bool GetGLTextureFormat(u32& internalFormat, u32& pixelFormat, u32& pixelType) const;

    const SVxFrameBufferFormat& GetFormat() const { return m_Format; }
    CVxSharedBuffer* GetStorage() const { return m_pStorage; }

    // --- Conversion through the converter registry
    bool ConvertInPlace(const SVxFrameBufferFormat& format);
    // A new buffer (the caller owns it), or null.
    CVxComplexFrameBuffer* ConvertCopy(const SVxFrameBufferFormat& format) const;
    // Into a frame of the same size: a simple frame (rows copied) or a
    // complex one (shared when compatible, else converted).
    bool CopyInto(CVxFrameBuffer& target) const;

    // --- Mosaics and LogC (through the CPU shader machine, which
    // VxInstallCPUShaderMachine() installs; without it these fail)
    // A new float RGBA buffer (the caller owns it) of a Bayer mosaic,
    // demosaicked with a quality fit for the size resample will scale it to
    // (null: full quality) after the white balance of settings (null: none);
    // this buffer is not changed. Null when this is no mosaic or a step
    // fails. Codes above 4 count as no pattern.
    CVxComplexFrameBuffer* DeBayer(const SVxResampleDefinition* resample, const CVxPropertyList* settings) const;
    // DeBayer into this buffer: true at once for a buffer that is no
    // mosaic; false, the buffer unchanged, when DeBayer fails.
    bool DeBayerInPlace(const SVxResampleDefinition* resample, const CVxPropertyList* settings);
    // Encodes linear camera data to LogC in place with the exposure index
    // and colour temperature of the properties: true at once when the
    // linear-LogC flag is clear; on success the flag is cleared; false keeps
    // the flag and the pixels.
    bool EncodeAlexaLogC(bool preGain, bool withAlpha);

    // --- Pixel access (coordinates are the caller's to keep inside)
    void GetPixel(u32 x, u32 y, f32 rgba[4]) const;
    void SetPixel(u32 x, u32 y, const f32 rgba[4]);
    void ReadRowFloat4(u32 y, u32 x, u32 count, f32* out) const;
    void WriteRowFloat4(u32 y, u32 x, u32 count, const f32* in, bool alreadyUnique);
    void ReadIntensityRowFloat(u32 y, u32 x, u32 count, f32* out) const;
    // Draws source at point, clipped to this buffer (and clip); extra must
    // be null.
    void BlitFrom(const CVxComplexFrameBuffer& source, SVxPoint point, const CVxRect* clip, f32 opacity, const void* extra);

private:
    void RebuildRowTable();
    bool ResizeRowTable(u32 height);
    // Fresh owned storage for the current geometry and format.
    bool TakeFreshStorage(u64 bytes);
    void CopyGeometryFrom(const CVxComplexFrameBuffer& other);
    void AppendSizeAndFormat();

    u32 m_uWidth = 0;
    u32 m_uHeight = 0;
    u32 m_uLineStride = 0;
    SVxFrameBufferFormat m_Format;
    CVxSharedBuffer* m_pStorage = nullptr;
    u64 m_nOffset = 0;
    u8** m_ppRows = nullptr;
    u8 m_AllocationOptions[16] = {};
};

}  // namespace Tintora

/// Reverses the byte order of count 16-bit words in place. Any thread.
VX_API void VxSwapBytes16InPlace(void* words, size_t count);
/// Reverses the byte order of count 32-bit words in place. Any thread.
VX_API void VxSwapBytes32InPlace(void* words, size_t count);

VX_NAMESPACE_END

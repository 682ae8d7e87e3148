#pragma once
// Tintora::CVx3DLUT: a 1D table of RGB curves or a 3D colour cube, held as
// 16-byte aligned RGBA floats with the input domain it covers, an optional
// 1D shaper applied first, a title and a lazily computed content hash.
//
// Cubes are stored red fastest, then green, then blue: entry (r, g, b) is
// number (b * N + g) * N + r. Tables need at least 2 entries per axis; a
// cube has at most 256, a 1D table at most 65,536.
//
// Tables of equal content can share one copy of their data through the
// process-wide cache (RegisterShared, AcquireShared), bounded by a byte limit
// with least-recently-used eviction; the limit starts at 0.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/time/VxTime.h"

VX_NAMESPACE_BEGIN

class CVxXMLFile;

namespace Tintora {

/// A 1D or 3D lookup table with its domain, optional shaper and title; read
/// from every LUT file format by LoadFromFile/Parse (false on refusal, with
/// the reason, file and line in CVxError::GetLastReadError()). The caller
/// owns it. One thread at a time per table while it changes; Lookup and
/// Apply of a table nobody changes may run on several threads. The shared
/// cache functions are safe from any thread.
class VX_API CVx3DLUT {
public:
    static constexpr u32 kMaxCubeSize = 256;
    static constexpr u32 kMax1DSize = 65536;
    // Files longer than this are refused before anything is allocated.
    static constexpr u64 kMaxFileSize = 209715200;

    CVx3DLUT();
    CVx3DLUT(const CVx3DLUT& other);
    CVx3DLUT& operator=(const CVx3DLUT&) = delete;
    virtual ~CVx3DLUT();

    // ---- storage ----
    // False for N < 2, a cube over 256 or any table over 65,536 entries per
    // axis. A table already of that size and kind keeps its data.
    bool Allocate(u32 size, bool is3D);
    void ReleaseData();
    bool IsEmpty() const { return m_uSize == 0; }
    bool Is3D() const { return m_bIs3D; }
    u32 GetSize() const { return m_uSize; }
    u64 GetEntryCount() const { return m_bIs3D ? u64(m_uSize) * m_uSize * m_uSize : m_uSize; }
    u64 GetByteSize() const { return GetEntryCount() * 16; }
    u32 GetGreenStride() const { return m_uGreenStride; }
    u32 GetBlueStride() const { return m_uBlueStride; }
    // count entries of R, G, B, A.
    f32* GetData() const { return m_pData; }
    f32* GetEntry(u32 r, u32 g = 0, u32 b = 0) const {
        return m_pData + size_t(r) * 4 + size_t(g) * m_uGreenStride + size_t(b) * m_uBlueStride;
    }

    void SetDomain(const f32 (&min)[4], const f32 (&max)[4]);
    void SetDomain(f32 min, f32 max);
    const f32* GetDomainMin() const { return m_DomainMin; }
    const f32* GetDomainMax() const { return m_DomainMax; }
    const f32* GetTextureScale() const { return m_TextureScale; }
    const f32* GetTextureOffset() const { return m_TextureOffset; }
    const f32* GetIndexScale() const { return m_IndexScale; }

    void SetFilename(const CVxString& name) { m_Filename = name; }
    const CVxString& GetFilename() const { return m_Filename; }
    void SetTitle(const CVxString& title) { m_Title = title; }
    const CVxString& GetTitle() const { return m_Title; }
    const CVxString& GetCacheKey() const { return m_CacheKey; }
    const CVxTime& GetTime() const { return m_Time; }

    // The shaper applied before this table. Shared by copies that share data;
    // the last holder deletes it.
    CVx3DLUT* GetSubTable() const { return m_pSubTable.get(); }
    const std::shared_ptr<CVx3DLUT>& GetSubTableShare() const { return m_pSubTable; }
    void SetSubTable(std::shared_ptr<CVx3DLUT> table) {
        m_pSubTable = std::move(table);
        DropHash();
    }

    // Packed RGB triples to RGBA, backwards, so dst may equal src.
    static void ExpandRGBToRGBA(f32* dst, const f32* src, u64 count, f32 alpha);

    // ---- evaluation ----
    // Maps one RGB point in place. Inputs outside the domain clamp to the
    // end entries; NaN maps as the domain minimum.
    void Lookup(f32 (&point)[3]) const;
    // Through the sub-table chain first, then this table.
    void LookupChain(f32 (&point)[3]) const;
    // Applies LookupChain to count RGBA values in place (alpha kept), in row
    // bands of the process-wide band setting (CVxRowBands); the bytes do not
    // depend on it.
    void Apply(f32* rgba, u64 count) const;

    bool Resample(u32 newSize);
    bool EnsureMinimum1DSize();
    // A new 1D table of the cube's per-axis curves; null for a 1D table.
    CVx3DLUT* Extract1D(u32 minimumSize) const;

    // 16 bytes, computed on first use; null without data.
    const u8* GetContentHash() const;
    // The hash as 32 upper-case hex digits; empty without data.
    CVxString GetContentHashText() const;

    // ---- binary image and XML ----
    u32 GetVTX3Size() const { return u32(40 + GetEntryCount() * 12); }
    void WriteVTX3(void* buffer) const;
    void WriteSubLUTXML(CVxString& out, u32 indent) const;
    // Reader on the start tag; a new table or null (malformed element).
    static CVx3DLUT* ReadSubLUTXML(CVxXMLFile& reader);

    // ---- files ----
    // dimension: 0 any table, 1 only 1D tables, 2 only cubes. powerOfTwo asks
    // for power-of-two cube sizes (also the "ColorTransforms.AlwaysUpsampleToPoT"
    // setting). allowFallback lets the colour-transformation text formats in.
    bool LoadFromFile(const CVxString& name, bool powerOfTwo, u32 dimension, bool allowFallback);
    bool LoadFromMemory(const void* bytes, u64 size, bool powerOfTwo, u32 dimension, bool allowFallback);
    bool Parse(const void* bytes, u64 size, bool powerOfTwo, u32 dimension, bool allowFallback);
    bool ParseMeshInputLine(const CVxString& line, bool powerOfTwo, bool strict);
    // A 1D table of 1024 entries from a colour-transformation text.
    bool LoadFromColorTransformation(const CVxString& text);

    // ---- OpenGL ----
    // Uploads the entries into the texture bound to target of the current
    // context: RGBA16F where "GL_ARB_texture_float" is listed and the setting
    // "ColorTransforms.EnableFloatLUTs" is on, else RGBA8. False for an empty
    // table, a size past the context's limit, or a target that does not fit
    // the kind (1D: 1D, 2D or rectangle; cube: 3D).
    bool CreateGLTexture(u32 target) const;
    // The same into the texture's existing storage.
    void UpdateGLTexture(u32 target) const;

    // ---- shared cache ----
    static void RegisterShared(CVx3DLUT& table, const CVxString& key, const CVxTime* time = nullptr);
    static bool AcquireShared(CVx3DLUT& table, const CVxString& key, const CVxTime* time = nullptr);
    static void PurgeSharedCache();
    static void SetSharedCacheLimit(u64 bytes);
    static void FlushSharedCache();
    struct SCacheStats {
        u32 entries;
        u64 totalBytes;
        u64 inUseBytes;
        u64 limitBytes;
    };
    static SCacheStats GetSharedCacheStats();
    // Share count of the entry under the key; 0 when there is none.
    static u32 GetSharedCount(const CVxString& key);

private:
    friend struct SLUTCache;

    // Apply on one thread.
    void ApplyBand(f32* rgba, u64 count) const;
    void CopyFields(const CVx3DLUT& source);
    void DropHash() { m_bHashValid = false; }
    bool ResampleInto(u32 newSize, f32*& storage) const;
    void AdoptStorage(f32* storage, u32 size);
    void GiveUpShare();

    bool m_bIs3D = false;
    u32 m_uSize = 0;
    u32 m_uGreenStride = 0;
    u32 m_uBlueStride = 0;
    f32* m_pStorage = nullptr;  // owned; null while the data is shared
    f32* m_pData = nullptr;
    mutable bool m_bHashValid = false;
    mutable u8 m_Hash[16] = {};
    u32 m_uShareCount = 0;  // cache entries only
    CVxTime m_Time;
    CVxString m_Filename;
    CVxString m_CacheKey;
    CVxString m_Title;
    f32 m_DomainMin[4] = {0, 0, 0, 0};
    f32 m_DomainMax[4] = {1, 1, 1, 1};
    f32 m_TextureScale[4] = {};
    f32 m_TextureOffset[4] = {};
    f32 m_IndexScale[3] = {};
    std::shared_ptr<CVx3DLUT> m_pSubTable;
};

}  // namespace Tintora

VX_NAMESPACE_END

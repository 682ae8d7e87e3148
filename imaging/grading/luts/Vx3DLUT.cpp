/*
 * Holds colour lookup tables as RGBA float entries, evaluates them by linear or trilinear
 * interpolation, and resamples, hashes, serialises and shares them. SetDomain turns the input
 * range and the entry count into the scales that Lookup and the kernels behind Apply both read. A
 * sub-table, when present, maps the values first. Storage is either private to a table or owned by
 * an entry of the process-wide cache; a non-empty cache key marks the second case and decides how
 * the data is released. The cache's own methods take no lock, so the functions that call them hold
 * its mutex.
 */
#include "imaging/grading/luts/Vx3DLUT.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/crypto/detail/VxCheckSum.h"
#include "imaging/foundation/strings/detail/VxLocale.h"
#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/kernels/Lut1DApply.h"
#include "imaging/kernels/Lut3DApply.h"
#include "imaging/kernels/SimdDispatch.h"
#include "imaging/storage/VxXMLFile.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

// Returns uninitialised storage of 16 bytes (four floats) per entry on a 64-byte boundary, or null
// when the allocation fails. It comes from posix_memalign, so it is released with std::free and
// not with delete.
f32* AllocateEntries(u64 count) {
    void* p = nullptr;
    // One spare entry keeps vector reads of the last entry inside the block.
    if (posix_memalign(&p, 64, size_t(count + 1) * 16) != 0) return nullptr;
    return static_cast<f32*>(p);
}

// Folds ASCII letters only, whatever the locale, so hex keys match in either case. Inserting,
// finding and erasing must all go through it, or an evicted entry would leave its index record
// behind.
std::string UpperKey(const CVxString& key) {
    std::string k(key.GetText(), key.GetLength());
    for (char& c : k)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return k;
}

const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two digits make one byte, high half first: "3F" gives 3 << 4 | 15 = 63. An odd last digit is
// ignored, so callers compare the text length first. On failure the bytes before the bad pair have
// already been written.
bool DecodeHex(const char* text, u64 digits, u8* out) {
    for (u64 i = 0; i < digits / 2; ++i) {
        const int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = u8(hi << 4 | lo);
    }
    return true;
}

// Exactly three comma-separated numbers.
bool ReadTriple(const CVxString& text, f32 (&out)[3]) {
    const char* p = text.GetText();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        const double v = VxStrToD(p, &end);
        // No progress means there is no number here, so an empty text or a missing component
        // fails. Components read before the failure have already replaced their values in out.
        if (end == p) return false;
        out[i] = f32(v);
        p = end;
        while (*p == ' ' || *p == '\t') ++p;
        if (i < 2) {
            if (*p != ',') return false;
            ++p;
        }
    }
    // Anything after the third number fails the text: "0,0,0,1" stops at the last comma.
    return *p == '\0';
}

}  // namespace

// The process-wide cache of shared table data.
struct SLUTCache {
    // Pairs an entry with its place in the recency list, so that it can be moved to the front
    // without a search.
    struct SEntry {
        CVx3DLUT* table;
        std::list<CVx3DLUT*>::iterator lru;
    };
    // Guards the index, the list, the byte counts and the share counts of the entries. The methods
    // below expect the caller to hold it.
    CVxMutex mutex;
    std::unordered_map<std::string, SEntry> index;
    std::list<CVx3DLUT*> lru;  // most recently used first
    // Bytes of all entries, shared or idle. Sub-table data is not counted, since GetByteSize
    // covers a table's own entries.
    u64 total = 0;
    // Bytes of the entries whose share count is above zero; total minus inUse is what Purge could
    // free.
    u64 inUse = 0;
    u64 limit = 0;

    static SLUTCache& Get() {
        // Never destroyed: tables may be released by other static destructors.
        static SLUTCache* cache = new SLUTCache;
        return *cache;
    }
    // The returned pointer stays valid while other keys are added, because unordered_map does not
    // move its elements; it ends when this entry is erased. Finding an entry does not change its
    // place in the recency order.
    SEntry* Find(const CVxString& key) {
        auto it = index.find(UpperKey(key));
        return it == index.end() ? nullptr : &it->second;
    }
    // Bytes are counted on the step from zero to one share, so ten tables on one entry still add
    // its size once.
    void AddShare(CVx3DLUT* entry) {
        if (entry->m_uShareCount++ == 0) inUse += entry->GetByteSize();
    }
    // splice relinks the node without copying it, so the iterator kept in the entry remains valid.
    void Touch(SEntry& e) { lru.splice(lru.begin(), lru, e.lru); }
    // Lowers the share count; true when the entry is no longer shared.
    bool DropShare(CVx3DLUT* entry) {
        if (entry->m_uShareCount == 0) return false;
        if (--entry->m_uShareCount == 0) {
            inUse -= entry->GetByteSize();
            return true;
        }
        return false;
    }
    // Evicts idle entries, oldest first, until the total fits the limit. With a limit of 100 and,
    // from the oldest, 50 idle, 90 shared and 40 idle bytes, it frees the 50, skips the 90, frees
    // the 40 and ends at 90. Shared entries stay even when that leaves the total above the limit.
    void Purge() {
        // Every byte is in use, so there is nothing to evict and the walk can be skipped.
        if (inUse >= total) return;
        for (auto it = lru.end(); it != lru.begin() && total > limit;) {
            --it;
            CVx3DLUT* entry = *it;
            if (entry->m_uShareCount > 0) continue;
            total -= entry->GetByteSize();
            // The index record has to go while the entry still has its key, which is cleared
            // below.
            index.erase(UpperKey(entry->m_CacheKey));
            // erase returns the following, more recent-to-old neighbour's position already
            // visited, so the decrement at the top of the loop moves on to the next newer entry.
            it = lru.erase(it);
            // The entry owns its storage; without a key, its release frees it.
            entry->m_CacheKey.Clear();
            delete entry;
        }
    }
};

// ---- construction ----

CVx3DLUT::CVx3DLUT() {
    m_Time.SetToNow();
    SetDomain(0.0f, 1.0f);
    for (f32& v : m_DomainMin) v = 0.0f;
}

// Copies the pointers and not the entries, and leaves out the time, title, cache key and share
// count. Afterwards two tables name the same m_pStorage, so each caller must at once set one of
// the two to null, or the block would be freed twice.
void CVx3DLUT::CopyFields(const CVx3DLUT& s) {
    m_bIs3D = s.m_bIs3D;
    m_uSize = s.m_uSize;
    m_uGreenStride = s.m_uGreenStride;
    m_uBlueStride = s.m_uBlueStride;
    m_pStorage = s.m_pStorage;
    m_pData = s.m_pData;
    m_Filename = s.m_Filename;
    std::memcpy(m_DomainMin, s.m_DomainMin, sizeof m_DomainMin);
    std::memcpy(m_DomainMax, s.m_DomainMax, sizeof m_DomainMax);
    std::memcpy(m_TextureScale, s.m_TextureScale, sizeof m_TextureScale);
    std::memcpy(m_TextureOffset, s.m_TextureOffset, sizeof m_TextureOffset);
    std::memcpy(m_IndexScale, s.m_IndexScale, sizeof m_IndexScale);
    m_pSubTable = s.m_pSubTable;
    m_bHashValid = s.m_bHashValid;
    std::memcpy(m_Hash, s.m_Hash, sizeof m_Hash);
}

CVx3DLUT::CVx3DLUT(const CVx3DLUT& other) : m_Time(other.m_Time), m_Title(other.m_Title) {
    CopyFields(other);
    // The storage still belongs to the source or to its cache entry; this copy either joins the
    // share or allocates its own block below.
    m_pStorage = nullptr;
    if (!other.m_CacheKey.IsEmpty()) {
        SLUTCache& cache = SLUTCache::Get();
        CVxMutexLock lock(cache.mutex);
        // While the source's entry is found, the copy just adds a share and keeps the m_pData and
        // sub-table taken over by CopyFields.
        if (SLUTCache::SEntry* e = cache.Find(other.m_CacheKey)) {
            m_CacheKey = other.m_CacheKey;
            cache.AddShare(e->table);
            return;
        }
    }
    m_pData = nullptr;
    if (other.m_uSize == 0) return;
    m_pStorage = AllocateEntries(other.GetEntryCount());
    // Without memory the copy becomes an empty table instead of throwing; IsEmpty tells the
    // caller.
    if (!m_pStorage) {
        m_uSize = 0;
        m_bIs3D = false;
        m_pSubTable.reset();
        m_bHashValid = false;
        return;
    }
    m_pData = m_pStorage;
    std::memcpy(m_pData, other.m_pData, size_t(other.GetByteSize()));
    // A private copy gets its own sub-table too, and through this same constructor the whole chain
    // below it.
    if (other.m_pSubTable) m_pSubTable = std::make_shared<CVx3DLUT>(*other.m_pSubTable);
}

CVx3DLUT::~CVx3DLUT() { ReleaseData(); }

// Detaches the table from its cache entry. The pointers are set to null and not freed, because the
// entry owns the block. The lookup comes before the key is cleared, and the last share to go
// triggers a purge, since the entry may have been the one holding the total above the limit.
void CVx3DLUT::GiveUpShare() {
    SLUTCache& cache = SLUTCache::Get();
    CVxMutexLock lock(cache.mutex);
    SLUTCache::SEntry* e = cache.Find(m_CacheKey);
    m_CacheKey.Clear();
    m_pData = nullptr;
    m_pStorage = nullptr;
    if (e && cache.DropShare(e->table)) cache.Purge();
}

// Empties the table by whichever way its storage is held. The sub-table, domain, title and time
// are left as they are.
void CVx3DLUT::ReleaseData() {
    if (!m_CacheKey.IsEmpty())
        GiveUpShare();
    else
        std::free(m_pStorage);
    m_pStorage = nullptr;
    m_pData = nullptr;
    m_uSize = 0;
    m_bIs3D = false;
    m_uGreenStride = m_uBlueStride = 0;
    m_bHashValid = false;
    m_Filename.Clear();
}

bool CVx3DLUT::Allocate(u32 size, bool is3D) {
    // One entry per axis cannot be interpolated.
    if (size < 2 || (is3D && size > kMaxCubeSize) || size > kMax1DSize) return false;
    if (size == m_uSize && is3D == m_bIs3D && m_pData) return true;
    // The old data goes before the new block is requested, so a failed allocation leaves the table
    // empty and not with its former contents.
    ReleaseData();
    const u64 count = is3D ? u64(size) * size * size : size;
    m_pStorage = AllocateEntries(count);
    if (!m_pStorage) return false;
    m_pData = m_pStorage;
    m_uSize = size;
    m_bIs3D = is3D;
    // Strides count floats, not entries or bytes. A cube of 33 has a green stride of 132 and a
    // blue stride of 4356; a 1D table has zero for both, so GetEntry ignores g and b there.
    m_uGreenStride = is3D ? 4 * size : 0;
    m_uBlueStride = is3D ? 4 * size * size : 0;
    // Needs m_uSize in place, because the scales are derived from it.
    SetDomain(0.0f, 1.0f);
    for (f32& v : m_DomainMin) v = 0.0f;
    return true;
}

void CVx3DLUT::SetDomain(const f32 (&min)[4], const f32 (&max)[4]) {
    std::memcpy(m_DomainMin, min, sizeof m_DomainMin);
    std::memcpy(m_DomainMax, max, sizeof m_DomainMax);
    const f32 n = f32(m_uSize);
    for (int c = 0; c < 4; ++c) {
        const f32 range = max[c] - min[c];
        // Converts an input to an entry position: with 33 entries over -1 to 3 the scale is 32 / 4
        // = 8, so input 1 lands on (1 + 1) * 8 = 16. A range of 0.0001 or less takes a fixed steep
        // scale instead of dividing by nearly zero.
        if (c < 3) m_IndexScale[c] = std::fabs(range) > 0.0001f ? (n - 1.0f) / range : (n - 1.0f) * 10000.0f;
        // Scale and offset send the domain ends to the centres of the first and last texels. With
        // two entries over 0 to 1 they are 0.5 and 0.25, so 0 maps to 0.25 and 1 to 0.75.
        m_TextureScale[c] = n > 0 ? (1.0f - 1.0f / n) / range : 0.0f;
        m_TextureOffset[c] = n > 0 ? 0.5f / n - m_TextureScale[c] * min[c] : 0.0f;
    }
    // The domain is part of the content hash, so a new one makes the stored digest stale.
    m_bHashValid = false;
}

void CVx3DLUT::SetDomain(f32 min, f32 max) {
    const f32 lo[4] = {min, min, min, min}, hi[4] = {max, max, max, max};
    SetDomain(lo, hi);
}

void CVx3DLUT::ExpandRGBToRGBA(f32* dst, const f32* src, u64 count, f32 alpha) {
    // Runs from the last entry down, so in place no source triple is overwritten before it is
    // read. Entry 1 reads floats 3 to 5 and writes 4 to 7; the three values are taken first
    // because those ranges overlap.
    for (u64 i = count; i-- > 0;) {
        const f32 r = src[3 * i], g = src[3 * i + 1], b = src[3 * i + 2];
        dst[4 * i] = r;
        dst[4 * i + 1] = g;
        dst[4 * i + 2] = b;
        dst[4 * i + 3] = alpha;
    }
}

// ---- lookup ----

namespace {

// Four-lane vectors of the compiler's vector extension. Comparisons and ?: work lane by lane,
// which is what SLocator relies on to clamp all axes together.
typedef f32 V4 __attribute__((vector_size(16)));
typedef i32 V4i __attribute__((vector_size(16)));

inline V4 Load4(const f32* p) {
    V4 v;
    std::memcpy(&v, p, 16);
    return v;
}

inline V4 Lerp(V4 a, V4 b, f32 f) { return a + (b - a) * f; }

// Indexes and fractions of the three axes at once. NaN and values below the
// domain take the first entry (fraction 0), values at or above it the last
// (index N - 2, fraction 1). The cube kernels of Apply do the same arithmetic.
struct SLocator {
    V4 min, scale, last;
    V4i lastIndex;
    SLocator(const f32* domainMin, const f32* indexScale, u32 n) {
        min = V4{domainMin[0], domainMin[1], domainMin[2], 0.0f};
        scale = V4{indexScale[0], indexScale[1], indexScale[2], 0.0f};
        const f32 l = f32(n - 1);
        last = V4{l, l, l, l};
        const i32 li = i32(n) - 2;
        lastIndex = V4i{li, li, li, li};
    }
    inline void Locate(V4 in, V4i& index, V4& fraction) const {
        V4 t = (in - min) * scale;
        // A comparison with NaN is false, so this order of operands selects zero for it. Writing
        // the test the other way round would let NaN through to the integer conversion.
        t = t > 0.0f ? t : V4{0, 0, 0, 0};
        t = t < last ? t : last;
        // Comes after both clamps, since converting a float outside the integer range is
        // undefined.
        V4i i = __builtin_convertvector(t, V4i);
        // Keeps a right-hand neighbour available: with 33 entries, position 32 becomes index 31
        // with fraction 1, which still yields the last entry.
        i = i < lastIndex ? i : lastIndex;
        index = i;
        fraction = t - __builtin_convertvector(i, V4);
    }
};

VX_SIMD_DISPATCH_SLOT(s_cubeTrilinear, PFVxLut3DKernel, &SelectLut3DTrilinear);
VX_SIMD_DISPATCH_SLOT(s_curveLinear, PFVxLut1DKernel, &SelectLut1DLinear);
VX_SIMD_DISPATCH_SLOT(s_shaperTrilinear, PFVxLutShaperKernel, &SelectLutShaperTrilinear);

}  // namespace

void CVx3DLUT::Lookup(f32 (&p)[3]) const {
    // A table without usable entries leaves the point unchanged and so acts as the identity.
    if (m_uSize < 2 || !m_pData) return;
    const SLocator locator(m_DomainMin, m_IndexScale, m_uSize);
    V4i i;
    V4 f;
    locator.Locate(V4{p[0], p[1], p[2], 0.0f}, i, f);
    if (!m_bIs3D) {
        // Each channel has its own index and fraction, and reads only its own column of the table.
        for (int c = 0; c < 3; ++c) {
            const f32 a = m_pData[size_t(i[c]) * 4 + c], b = m_pData[size_t(i[c] + 1) * 4 + c];
            p[c] = a + (b - a) * f[c];
        }
        return;
    }
    // Lowest corner of the cell. For N = 33 and indexes (1, 2, 3) the offset is 4 + 264 + 13068 =
    // 13336 floats, which is entry 3334. Indexes end at N - 2, so all eight corners lie inside the
    // cube.
    const f32* e = m_pData + size_t(i[0]) * 4 + size_t(i[1]) * m_uGreenStride + size_t(i[2]) * m_uBlueStride;
    const size_t gs = m_uGreenStride, bs = m_uBlueStride;
    // Blue first, then red, then green.
    const V4 c00 = Lerp(Load4(e), Load4(e + bs), f[2]);
    const V4 c10 = Lerp(Load4(e + 4), Load4(e + 4 + bs), f[2]);
    const V4 c01 = Lerp(Load4(e + gs), Load4(e + gs + bs), f[2]);
    const V4 c11 = Lerp(Load4(e + gs + 4), Load4(e + gs + 4 + bs), f[2]);
    // Rounding depends on the order of the axes, so a change here would break the bit equality
    // with the kernels that Apply uses.
    const V4 r = Lerp(Lerp(c00, c10, f[0]), Lerp(c01, c11, f[0]), f[1]);
    p[0] = r[0];
    p[1] = r[1];
    p[2] = r[2];
}

void CVx3DLUT::LookupChain(f32 (&p)[3]) const {
    if (m_pSubTable) m_pSubTable->LookupChain(p);
    Lookup(p);
}

namespace {

// The parameters borrow the table's data pointer, so they must not outlive the table or a change
// of its storage.
SVxLut1DParams CurveParams(const CVx3DLUT& t) {
    SVxLut1DParams p;
    p.data = t.GetData();
    for (int c = 0; c < 3; ++c) {
        p.min[c] = t.GetDomainMin()[c];
        p.scale[c] = t.GetIndexScale()[c];
    }
    p.size = t.GetSize();
    return p;
}

SVxLut3DParams CubeParams(const CVx3DLUT& t) {
    SVxLut3DParams p;
    p.data = t.GetData();
    // The largest cube, 256 per axis, has a blue stride of 262,144, well within i32.
    p.greenStride = i32(t.GetGreenStride());
    p.blueStride = i32(t.GetBlueStride());
    for (int c = 0; c < 3; ++c) {
        p.min[c] = t.GetDomainMin()[c];
        p.scale[c] = t.GetIndexScale()[c];
    }
    p.size = t.GetSize();
    return p;
}

}  // namespace

// Pixels per banding row: a band of the minimum height is then long enough
// to be worth handing to another thread, and short calls (one row of an
// engine's band) stay on the calling thread.
constexpr u64 kApplyRowPixels = 1024;

void CVx3DLUT::Apply(f32* rgba, u64 count) const {
    if (m_uSize < 2 || !m_pData) return;
    // Every pixel maps on its own, so any split gives the same bytes.
    constexpr u64 kMaxRows = 0x80000000u;
    while (count > 0) {
        // Caps one round so that its row count fits in u32; larger counts take another round.
        const u64 part = std::min(count, kMaxRows * kApplyRowPixels);
        // Rounds up so that a partial row is covered: 2500 pixels make 3 rows, and the last holds
        // 2500 - 2048 = 452. The min below keeps the final band from running past the data.
        const u32 rows = u32((part + kApplyRowPixels - 1) / kApplyRowPixels);
        CVxRowBands::RunFrame(rows, [&](u32 begin, u32 end, u32) {
            const u64 first = u64(begin) * kApplyRowPixels;
            ApplyBand(rgba + 4 * first, std::min(part, u64(end) * kApplyRowPixels) - first);
        });
        rgba += 4 * part;
        count -= part;
    }
}

// The kernels do Lookup's arithmetic, so results match LookupChain to the
// bit. A table, a cube and a 1D shaper before a cube have kernels; other
// chains go pixel by pixel.
void CVx3DLUT::ApplyBand(f32* rgba, u64 count) const {
    if (m_uSize < 2 || !m_pData) return;
    const CVx3DLUT* sub = m_pSubTable.get();
    // A sub-table without entries of its own or below it is the identity, as in Lookup.
    if (sub && !sub->m_pSubTable && (sub->m_uSize < 2 || !sub->m_pData)) sub = nullptr;
    if (!sub) {
        if (m_bIs3D)
            s_cubeTrilinear(rgba, count, CubeParams(*this));
        else
            s_curveLinear(rgba, count, CurveParams(*this));
        return;
    }
    // The kernel takes one curve before one cube. A sub-table that is a cube, or has a sub-table
    // of its own, falls through to the loop.
    if (m_bIs3D && !sub->m_bIs3D && !sub->m_pSubTable) {
        s_shaperTrilinear(rgba, count, SVxLutShaperParams{CurveParams(*sub), CubeParams(*this)});
        return;
    }
    for (u64 k = 0; k < count; ++k) {
        f32 p[3] = {rgba[4 * k], rgba[4 * k + 1], rgba[4 * k + 2]};
        LookupChain(p);
        rgba[4 * k] = p[0];
        rgba[4 * k + 1] = p[1];
        rgba[4 * k + 2] = p[2];
    }
}

// ---- reshaping ----

namespace {

// Resamples n values (stride apart) to m values through a finite-difference curve.
void ResampleLine(const f32* src, size_t srcStride, u32 n, f32* dst, size_t dstStride, u32 m, CVxAnimation& curve) {
    // The curve object is reused from line to line, so keys of the previous line must go first.
    curve.DeleteAllKeys();
    // Source and result both span 0 to 1, so the end values line up. With n = 3 and m = 5 the keys
    // sit at 0, 0.5 and 1 and are read at 0, 0.25, 0.5, 0.75 and 1. Both counts must be at least
    // 2, or the division is by zero.
    for (u32 i = 0; i < n; ++i) curve.SetKey(src[i * srcStride], f64(i) / f64(n - 1));
    for (u32 j = 0; j < m; ++j) dst[j * dstStride] = f32(curve.Evaluate(f64(j) / f64(m - 1)));
}

}  // namespace

// Builds the resized entries in a new block and leaves this table alone. On success the caller
// owns storage; alpha is not interpolated but set to 1.
bool CVx3DLUT::ResampleInto(u32 newSize, f32*& storage) const {
    const u32 n = m_uSize;
    CVxAnimation curve;
    if (!m_bIs3D) {
        storage = AllocateEntries(newSize);
        if (!storage) return false;
        for (int c = 0; c < 3; ++c) ResampleLine(m_pData + c, 4, n, storage + c, 4, newSize, curve);
        for (u32 j = 0; j < newSize; ++j) storage[4 * size_t(j) + 3] = 1.0f;
        return true;
    }
    const u32 m = newSize;
    const u64 count = u64(m) * m * m;
    storage = AllocateEntries(count);
    if (!storage) return false;
    // Red, then green over the old blue slices, then blue; through a work block.
    std::vector<f32> work;
    try {
        // Holds full m by m slices, one for each old blue index at first. Going from 17 to 33, 17
        // slices are filled here and the last pass stretches each of the 33 * 33 blue lines to 33
        // entries.
        work.resize(size_t(std::max(n, m)) * m * m * 4);
    } catch (const std::bad_alloc&) {
        std::free(storage);
        storage = nullptr;
        return false;
    }
    // One old blue slice with red already resized: m entries across, n green lines down.
    std::vector<f32> row(size_t(m) * n * 4);
    for (u32 b = 0; b < n; ++b) {
        // row: new red x old green
        for (u32 g = 0; g < n; ++g)
            for (int c = 0; c < 3; ++c) ResampleLine(GetEntry(0, g, b) + c, 4, n, row.data() + size_t(g) * m * 4 + c, 4, m, curve);
        for (u32 r = 0; r < m; ++r)
            for (int c = 0; c < 3; ++c)
                ResampleLine(row.data() + size_t(r) * 4 + c, size_t(m) * 4, n, work.data() + (size_t(b) * m * m + r) * 4 + c, size_t(m) * 4,
                             m, curve);
    }
    // Reads along blue, one slice of m * m entries apart, and writes the result straight to the
    // new storage.
    for (u32 g = 0; g < m; ++g)
        for (u32 r = 0; r < m; ++r)
            for (int c = 0; c < 3; ++c)
                ResampleLine(work.data() + (size_t(g) * m + r) * 4 + c, size_t(m) * m * 4, n, storage + (size_t(g) * m + r) * 4 + c,
                             size_t(m) * m * 4, m, curve);
    for (u64 k = 0; k < count; ++k) storage[4 * k + 3] = 1.0f;
    return true;
}

// Takes ownership of storage. It runs after ResampleInto has finished, because that reads the old
// entries which are let go here.
void CVx3DLUT::AdoptStorage(f32* storage, u32 size) {
    // A sharing table gives up its share once, now that its own storage exists.
    if (!m_CacheKey.IsEmpty())
        GiveUpShare();
    else
        std::free(m_pStorage);
    m_pStorage = m_pData = storage;
    m_uSize = size;
    m_uGreenStride = m_bIs3D ? 4 * size : 0;
    m_uBlueStride = m_bIs3D ? 4 * size * size : 0;
    m_bHashValid = false;
}

bool CVx3DLUT::Resample(u32 newSize) {
    // An unchanged size counts as success and keeps the entries, shared or not.
    if (newSize == m_uSize) return true;
    if (newSize < 2 || m_uSize < 2 || (m_bIs3D && newSize > kMaxCubeSize) || newSize > kMax1DSize) return false;
    f32* storage = nullptr;
    if (!ResampleInto(newSize, storage)) return false;
    AdoptStorage(storage, newSize);
    return true;
}

bool CVx3DLUT::EnsureMinimum1DSize() {
    if (m_bIs3D || m_uSize >= 128 || m_uSize == 0) return true;
    const u32 n = m_uSize;
    // Rounds up to a multiple of the old size: 50 entries become (128 + 49) / 50 * 50 = 150, and 2
    // become 128.
    if (!Resample((128 + n - 1) / n * n)) return false;
    // Local copies, because SetDomain copies its arguments into these very members with memcpy,
    // which must not overlap.
    const f32 lo[4] = {m_DomainMin[0], m_DomainMin[1], m_DomainMin[2], m_DomainMin[3]};
    const f32 hi[4] = {m_DomainMax[0], m_DomainMax[1], m_DomainMax[2], m_DomainMax[3]};
    // Same domain, but the index and texture scales have to be worked out again for the new entry
    // count.
    SetDomain(lo, hi);
    return true;
}

// Walks each axis on its own with the other two held at the domain minimum, and keeps just that
// axis's output channel. LookupChain is used, so a shaper is already worked into the curves. The
// caller owns the result.
CVx3DLUT* CVx3DLUT::Extract1D(u32 minimumSize) const {
    if (!m_bIs3D || m_uSize < 2) return nullptr;
    // At least one entry per cube entry on an axis, more on request: a cube of 33 with a minimum
    // of 1024 gives 1024 entries.
    const u32 m = std::min<u32>(std::max(m_uSize, minimumSize), kMax1DSize);
    CVx3DLUT* out = new CVx3DLUT;
    if (!out->Allocate(m, false)) {
        delete out;
        return nullptr;
    }
    f32 step[3];
    for (int c = 0; c < 3; ++c) step[c] = (m_DomainMax[c] - m_DomainMin[c]) / f32(m - 1);
    const f32* lo = m_DomainMin;
    for (u32 i = 0; i < m; ++i) {
        f32 r[3] = {lo[0] + f32(i) * step[0], lo[1], lo[2]};
        f32 g[3] = {lo[0], lo[1] + f32(i) * step[1], lo[2]};
        f32 b[3] = {lo[0], lo[1], lo[2] + f32(i) * step[2]};
        LookupChain(r);
        LookupChain(g);
        LookupChain(b);
        f32* e = out->m_pData + 4 * size_t(i);
        e[0] = r[0];
        e[1] = g[1];
        e[2] = b[2];
        e[3] = 1.0f;
    }
    // The curves were sampled between these ends, and the scales need the size that Allocate has
    // set.
    out->SetDomain(m_DomainMin, m_DomainMax);
    return out;
}

// ---- hash ----

const u8* CVx3DLUT::GetContentHash() const {
    if (!m_pData || m_uSize == 0) return nullptr;
    if (!m_bHashValid) {
        CVxMD5CheckSum md5;
        md5.Add(m_pData, GetByteSize());
        md5.Add(m_DomainMin, sizeof m_DomainMin);
        md5.Add(m_DomainMax, sizeof m_DomainMax);
        if (m_pSubTable && m_pSubTable->m_pData) md5.Add(m_pSubTable->m_pData, m_pSubTable->GetByteSize());
        md5.GetDigest(m_Hash);
        m_bHashValid = true;
    }
    return m_Hash;
}

CVxString CVx3DLUT::GetContentHashText() const {
    CVxString out;
    const u8* h = GetContentHash();
    if (!h) return out;
    char text[33];
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kHexDigits[h[i] >> 4];
        text[2 * i + 1] = kHexDigits[h[i] & 15];
    }
    text[32] = '\0';
    out = text;
    return out;
}

// ---- binary image ----

void CVx3DLUT::WriteVTX3(void* buffer) const {
    u8* out = static_cast<u8*>(buffer);
    // Stores the low byte first by shifting, so the image is the same on hosts of either byte
    // order.
    auto put32 = [&out](u32 v) {
        out[0] = u8(v);
        out[1] = u8(v >> 8);
        out[2] = u8(v >> 16);
        out[3] = u8(v >> 24);
        out += 4;
    };
    auto putF = [&put32](f32 f) {
        u32 v;
        std::memcpy(&v, &f, 4);
        put32(v);
    };
    std::memcpy(out, "VTX3", 4);
    out += 4;
    put32(m_uSize);
    put32(m_bIs3D ? 3 : 1);
    put32(0);
    for (int c = 0; c < 3; ++c) putF(m_DomainMin[c]);
    for (int c = 0; c < 3; ++c) putF(m_DomainMax[c]);
    const u64 count = GetEntryCount();
    for (u64 k = 0; k < count; ++k)
        for (int c = 0; c < 3; ++c) putF(m_pData[4 * k + c]);
}

// ---- sub-table XML ----

void CVx3DLUT::WriteSubLUTXML(CVxString& out, u32 indent) const {
    const CVxString pad = CVxString::Repeat(' ', indent);
    auto leaf = [&](const char* tag, const CVxString& value) {
        out.Append(pad);
        out.Append("<").Append(tag).Append(">\"").Append(value).Append("\"</").Append(tag).Append(">\n");
    };
    if (!m_Filename.IsEmpty()) leaf("filename", m_Filename.EscapeXML());
    leaf("is3d", m_bIs3D ? "1" : "0");
    leaf("size", CVxString::FromUInt32(m_uSize));
    CVxString v;
    v.Format("%g,%g,%g", double(m_DomainMin[0]), double(m_DomainMin[1]), double(m_DomainMin[2]));
    leaf("min", v);
    v.Format("%g,%g,%g", double(m_DomainMax[0]), double(m_DomainMax[1]), double(m_DomainMax[2]));
    leaf("max", v);
    out.Append(pad).Append("<data>\"");
    const u8* bytes = reinterpret_cast<const u8*>(m_pData);
    const u64 n = m_pData ? GetByteSize() : 0;
    // Entries are written as the hex of their bytes in memory, so floats come back without decimal
    // rounding; 1.0 reads 0000803F on a little-endian host. The largest cube needs 536,870,912
    // digits, which still fits the u32 length below.
    std::string hex(size_t(n) * 2, '0');
    for (u64 i = 0; i < n; ++i) {
        hex[2 * i] = kHexDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kHexDigits[bytes[i] & 15];
    }
    out.Append(hex.data(), u32(hex.size()));
    out.Append("\"</data>\n");
    if (m_pSubTable) {
        out.Append(pad).Append("<sublut>\n");
        m_pSubTable->WriteSubLUTXML(out, indent + 2);
        out.Append(pad).Append("</sublut>\n");
    }
}

// Collects the child elements in any order, then either joins a cached table or builds one from
// the data. Errors in values just set bad, so the reader still advances to the end of the element
// before null is returned.
CVx3DLUT* CVx3DLUT::ReadSubLUTXML(CVxXMLFile& reader) {
    CVxString hash, filename, data;
    bool haveHash = false, haveData = false;
    u32 size = 0;
    bool is3D = false, bad = false;
    f32 min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    std::unique_ptr<CVx3DLUT> nested;
    bool sawNested = false;
    bool isEnd = false;
    reader.NextTag(isEnd);
    if (isEnd || reader.IsEndOfFile()) return nullptr;
    while (!isEnd && !reader.IsEndOfFile()) {
        const CVxString& tag = reader.GetTagName();
        if (tag.Compare("sublut", 1) == 0) {
            // A second sub-table is an error, whereas a repeated plain element simply replaces the
            // earlier value.
            if (sawNested) bad = true;
            sawNested = true;
            // The nested call consumes its element up to the end tag, so this branch has no
            // SkipElement.
            nested.reset(ReadSubLUTXML(reader));
            if (!nested) bad = true;
        } else {
            const CVxString value = reader.GetValue();
            if (tag.Compare("min", 1) == 0) {
                bad |= !ReadTriple(value, min);
            } else if (tag.Compare("max", 1) == 0) {
                bad |= !ReadTriple(value, max);
            } else if (tag.Compare("filename", 1) == 0) {
                filename = value.UnescapeXML();
            } else if (tag.Compare("hash", 1) == 0) {
                hash = value;
                haveHash = true;
            } else if (tag.Compare("size", 1) == 0) {
                bad |= !value.ToNumber(size);
            } else if (tag.Compare("is3d", 1) == 0) {
                u8 b = 0;
                bad |= !value.ToBool(b);
                is3D = b != 0;
            } else if (tag.Compare("data", 1) == 0) {
                data = value;
                haveData = true;
            }
            if (!reader.SkipElement()) break;
        }
        reader.NextTag(isEnd);
    }
    if (bad) return nullptr;

    // Adopt a cached entry only when it is the table this element describes.
    if (haveHash && !hash.IsEmpty()) {
        SLUTCache& cache = SLUTCache::Get();
        CVxMutexLock lock(cache.mutex);
        if (SLUTCache::SEntry* e = cache.Find(hash)) {
            const CVx3DLUT* entry = e->table;
            const u32 subSize = nested ? nested->m_uSize : 0;
            const u32 entrySubSize = entry->m_pSubTable ? entry->m_pSubTable->m_uSize : 0;
            bool match = entry->m_bIs3D == is3D && entry->m_uSize == size && subSize == entrySubSize;
            if (match && haveData) {
                const u64 digits = entry->GetByteSize() * 2;
                std::vector<u8> bytes(size_t(entry->GetByteSize()));
                // The length is checked before decoding, since DecodeHex reads as many digits as
                // it is told to.
                match = data.GetLength() == digits && DecodeHex(data.GetText(), digits, bytes.data()) &&
                        std::memcmp(bytes.data(), entry->m_pData, bytes.size()) == 0;
            }
            if (match) {
                CVx3DLUT* table = new CVx3DLUT;
                cache.AddShare(e->table);
                table->CopyFields(*entry);
                // The cache entry keeps ownership; the key set next makes the release give up a
                // share and not free the block.
                table->m_pStorage = nullptr;
                table->m_CacheKey = entry->m_CacheKey;
                cache.Touch(*e);
                return table;
            }
        }
    }
    if (size < 2 || (is3D && size > kMaxCubeSize) || size > kMax1DSize) return nullptr;
    const u64 count = is3D ? u64(size) * size * size : size;
    // Each entry takes 16 bytes, hence 32 digits. An element with a hash but no data can therefore
    // be met from the cache alone.
    if (!haveData || data.GetLength() != count * 32) return nullptr;
    std::unique_ptr<CVx3DLUT> table(new CVx3DLUT);
    if (!table->Allocate(size, is3D)) return nullptr;
    if (!DecodeHex(data.GetText(), count * 32, reinterpret_cast<u8*>(table->m_pData))) return nullptr;
    table->SetFilename(filename);
    if (nested) table->m_pSubTable.reset(nested.release());
    const f32 lo[4] = {min[0], min[1], min[2], 1.0f}, hi[4] = {max[0], max[1], max[2], 1.0f};
    // Follows the attachment of the sub-table, so the hash flag is cleared once everything that
    // the digest covers is in place.
    table->SetDomain(lo, hi);
    if (!table->EnsureMinimum1DSize()) return nullptr;
    // Registration may be declined, for instance at a limit of 0; the table then keeps its private
    // storage and is returned all the same.
    RegisterShared(*table, table->GetContentHashText());
    return table.release();
}

// ---- shared cache ----

void CVx3DLUT::RegisterShared(CVx3DLUT& table, const CVxString& key, const CVxTime* time) {
    if (key.IsEmpty() || table.m_uSize == 0 || !table.m_CacheKey.IsEmpty() || !table.m_pStorage) return;
    SLUTCache& cache = SLUTCache::Get();
    CVxMutexLock lock(cache.mutex);
    const u64 bytes = table.GetByteSize();
    // A key already present, or bytes that would pass the limit, leave the table private: with 80
    // of 100 bytes taken, a table of 30 is not admitted.
    if (cache.Find(key) || cache.total + bytes > cache.limit) return;
    CVx3DLUT* entry = new CVx3DLUT;
    entry->CopyFields(table);
    entry->m_Title = table.m_Title;
    if (time) entry->m_Time = *time;
    // This first share belongs to the table being registered, which goes on using the same data
    // through m_pData.
    entry->m_uShareCount = 1;
    entry->m_CacheKey = key;
    table.m_CacheKey = key;
    table.m_pStorage = nullptr;  // the entry owns it now
    cache.total += bytes;
    cache.inUse += bytes;
    cache.lru.push_front(entry);
    // The entry must already be at the front of the list, because its iterator is stored here.
    cache.index[UpperKey(key)] = SLUTCache::SEntry{entry, cache.lru.begin()};
    cache.Purge();
}

bool CVx3DLUT::AcquireShared(CVx3DLUT& table, const CVxString& key, const CVxTime* time) {
    SLUTCache& cache = SLUTCache::Get();
    CVxMutexLock lock(cache.mutex);
    SLUTCache::SEntry* e = cache.Find(key);
    // With a time given, an entry of another time counts as a miss. On a miss the table is left
    // untouched.
    if (!e || (time && !(e->table->m_Time == *time))) return false;
    CVx3DLUT* entry = e->table;
    // Take the new share before the old one goes, in case they are the same entry.
    cache.AddShare(entry);
    cache.Touch(*e);
    table.ReleaseData();
    table.CopyFields(*entry);
    table.m_pStorage = nullptr;
    table.m_CacheKey = entry->m_CacheKey;
    return true;
}

void CVx3DLUT::PurgeSharedCache() {
    SLUTCache& cache = SLUTCache::Get();
    CVxMutexLock lock(cache.mutex);
    cache.Purge();
}

void CVx3DLUT::SetSharedCacheLimit(u64 bytes) {
    SLUTCache& cache = SLUTCache::Get();
    CVxMutexLock lock(cache.mutex);
    cache.limit = bytes;
    // Lowering the limit evicts idle entries at once. Shared ones can hold the total above it
    // until their last share is given up.
    cache.Purge();
}

void CVx3DLUT::FlushSharedCache() {
    SLUTCache& cache = SLUTCache::Get();
    CVxMutexLock lock(cache.mutex);
    const u64 limit = cache.limit;
    // A limit of zero makes Purge drop every idle entry, while shared ones stay. The lock is held
    // until the real limit is back, so no other thread can see the zero.
    cache.limit = 0;
    cache.Purge();
    cache.limit = limit;
}

CVx3DLUT::SCacheStats CVx3DLUT::GetSharedCacheStats() {
    SLUTCache& cache = SLUTCache::Get();
    CVxMutexLock lock(cache.mutex);
    return SCacheStats{u32(cache.lru.size()), cache.total, cache.inUse, cache.limit};
}

u32 CVx3DLUT::GetSharedCount(const CVxString& key) {
    SLUTCache& cache = SLUTCache::Get();
    CVxMutexLock lock(cache.mutex);
    SLUTCache::SEntry* e = cache.Find(key);
    return e ? e->table->m_uShareCount : 0;
}

}  // namespace Tintora

VX_NAMESPACE_END

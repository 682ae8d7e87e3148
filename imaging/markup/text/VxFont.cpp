// Fonts over the host font engine: one render per distinct text and size,
// then a cache lookup and a blend.
#include "imaging/markup/text/VxFont.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "platform/glyphix/Glyphix.h"
#include "platform/glyphix/RecycledMemory.h"
#include "platform/glyphix/TamberInitializer.h"
#include "platform/glyphix/Tpx.h"
#include "platform/glyphix/Vem.h"
#include "platform/moxcore/MoxAssert.h"

// Turns text into cached bitmaps and blends them onto a canvas. A font buffer goes through the
// engine, whose start is tried once per process, into a font object that keeps its own engine
// reference. Drawing looks text and size up in a cache, renders on a miss, places the last line's
// baseline and blends the covered stretches. The cache is a map of iterators into a recency list,
// so the two must change together, and the font's mutex has to be held around a lookup.
VX_NAMESPACE_BEGIN

namespace {

// The font bytes the engine reads, freed with the store.
class MemDataStore : public VEM::DataStore {
public:
    MemDataStore(u8* bytes, u32 length) : m_pBytes(bytes), m_uLength(length) {}
    ~MemDataStore() override { std::free(m_pBytes); }
    void Touch() override {}
    // Hands out everything from offset to the end in one block; its release does nothing because
    // the store keeps the bytes until it is destroyed.
    bool GetBlock(u32 offset, SBlock& block) override {
        if (offset >= m_uLength) return false;
        block.data = m_pBytes + offset;
        block.size = m_uLength - offset;
        block.release = [](const SBlock&) {};
        return true;
    }

private:
    u8* m_pBytes;
    u32 m_uLength;
};

void Assert(const char* function, const char* expression, const char* message) {
    moxcore::debug::DoSimpleAssert(expression, "VxFont", 0, function, message);
}

struct SEngine {
    bool started = false;
    SEngine() {
        try {
            moxtamberinitializer::ProcLookup lookup = moxtamberinitializer::InitTamberComponents(nullptr, 97);
            VEM::Initialize(lookup);
            started = true;
        } catch (const VEM::TMBException&) {
            moxtamberinitializer::TerminateTamberComponents(0);
        }
    }
    ~SEngine() {
        if (!started) return;
        VEM::Shutdown();
        moxtamberinitializer::TerminateTamberComponents(0);
    }
};

// One pixel: a = coverage + 1, k = a x alpha >> 8; colour bytes
// (d (256 - k) + a c) >> 8, alpha ((255 - d) k + 256 d) >> 8. The colour
// sum can reach 256 at the edge (d 255, partial cover): it saturates.
inline void BlendPixel(u8* d, u32 cov, u32 alpha, const u32* c, bool withAlpha) {
    // With coverage 127, alpha 255, d = 100 and c = 200: a = 128, k = 127, and (100 * 129 + 128 *
    // 200) >> 8 = 150. Coverage 0 gives k = 0 and leaves d unchanged, since c stays below 256.
    const u32 a = cov + 1, k = (a * alpha) >> 8;
    for (int b = 0; b < 3; ++b) d[b] = u8(std::min<u32>(255, (d[b] * (256 - k) + a * c[b]) >> 8));
    if (withAlpha) d[3] = u8(((255 - d[3]) * k + d[3] * 256) >> 8);
}

// Four 4-byte pixels at once (SSE2, the x86-64 baseline), the same sums:
// each channel is one pair product d ik + x m with (x, m) = (a, colour)
// for the colour bytes and (k, 255) for alpha, as 256 d - d k + 255 k.
inline void BlendFour(u8* d, const u8* cov, u32 alpha, const u32* c) {
    const __m128i zero = _mm_setzero_si128();
    i32 cov4;
    std::memcpy(&cov4, cov, 4);
    if (cov4 == 0) return;  // the gaps between glyphs
    const __m128i a = _mm_add_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(cov4), zero), _mm_set1_epi16(1));
    // The product is at most 256 * 255 = 65280, which fits 16 unsigned bits, so the low half is
    // exact; the shift must be the logical one.
    const __m128i k = _mm_srli_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(i16(alpha))), 8);
    const __m128i ik = _mm_sub_epi16(_mm_set1_epi16(256), k);
    const __m128i ak = _mm_unpacklo_epi16(a, k);  // a0 k0 a1 k1 a2 k2 a3 k3
    const __m128i ik32 = _mm_unpacklo_epi16(ik, zero);
    // Colours sit in the odd 16-bit words and zeros in the even ones, so that an OR can drop 256 -
    // k into the gaps for the multiply-add.
    const __m128i m = _mm_setr_epi16(0, i16(c[0]), 0, i16(c[1]), 0, i16(c[2]), 0, 255);
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    __m128i out[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i dh = half ? _mm_unpackhi_epi8(px, zero) : _mm_unpacklo_epi8(px, zero);
        const __m128i pairs = half ? _mm_unpackhi_epi32(ak, ak) : _mm_unpacklo_epi32(ak, ak);
        // Spreads one pixel's pair to a a a k, since alpha is weighted by k where the colours take
        // a.
        const __m128i x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pairs, _MM_SHUFFLE(1, 0, 0, 0)), _MM_SHUFFLE(1, 0, 0, 0));
        __m128i r[2];
        for (int p = 0; p < 2; ++p) {
            const __m128i data = p ? _mm_unpackhi_epi16(dh, x) : _mm_unpacklo_epi16(dh, x);
            const int lane = half * 2 + p;
            const __m128i ikp = lane == 0   ? _mm_shuffle_epi32(ik32, _MM_SHUFFLE(0, 0, 0, 0))
                                : lane == 1 ? _mm_shuffle_epi32(ik32, _MM_SHUFFLE(1, 1, 1, 1))
                                : lane == 2 ? _mm_shuffle_epi32(ik32, _MM_SHUFFLE(2, 2, 2, 2))
                                            : _mm_shuffle_epi32(ik32, _MM_SHUFFLE(3, 3, 3, 3));
            r[p] = _mm_srli_epi32(_mm_madd_epi16(data, _mm_or_si128(ikp, m)), 8);
        }
        out[half] = _mm_packs_epi32(r[0], r[1]);
    }
    // The unsigned pack turns a sum of 256 into 255, as the min in BlendPixel does; the two must
    // agree because one stretch can use both.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(out[0], out[1]));
}

}  // namespace

bool CVxGlyphix::StartEngine() {
    // Built on the first call and kept until the process ends; a start that failed is remembered
    // and not tried again.
    static SEngine engine;
    return engine.started;
}

// Takes over bytes whatever the outcome: they are freed here on the early exits and belong to the
// store after that.
CVxFont* CVxGlyphix::poFromBuffer(u8* bytes, u32 length) {
    if (!bytes || length == 0) {
        std::free(bytes);
        Assert("CVxGlyphix::poFromBuffer", "false", "Font not found");
        return nullptr;
    }
    if (!StartEngine()) {
        std::free(bytes);
        throw VEM::TMBException("font engine not started");
    }
    VEM::DataStoreRef store = VEM::RegisterDataStore(new MemDataStore(bytes, length));
    Glyphix::Font* font = Glyphix::Font::Open(store);
    if (!font) {
        Assert("CVxGlyphix::poFromBuffer", "false", "Font not found");
        return nullptr;
    }
    CVxFont* fontPtr = new (std::nothrow) CVxFont(font);
    // The constructor took its own reference, so this drops the local one; if the allocation
    // failed, it gives up the only one held here.
    font->Release();
    if (!fontPtr) Assert("CVxGlyphix::poFromBuffer", "fontPtr != NULL", "Memory allocation failed");
    return fontPtr;
}

CVxFont::CVxFont(Glyphix::Font* font) : m_pFont(font) {
    m_pFont->AddRef();
    const Glyphix::SFontInfo info = m_pFont->GetInfo();
    const Glyphix::SFontMetrics metrics = m_pFont->GetMetrics();
    m_uUnitsPerEm = info.unitsPerEm;
    // Metrics are fractions of the em: with 1000 units, an ascent of 0.75 and a descent of -0.25
    // give 750 and 250, and a line height of 1000. The sign flip below makes a negative descent
    // positive.
    m_iAscent = i32(double(m_uUnitsPerEm) * metrics.ascent);
    m_iDescent = i32(-double(m_uUnitsPerEm) * metrics.descent);
    m_iLineHeight = m_iAscent + m_iDescent;
}

CVxFont::~CVxFont() {
    m_Cache.clear();
    m_Lru.clear();
    m_pFont->Release();
}

void CVxFont::ClearCache() {
    CVxMutexLock lock(m_Mutex);
    // Map and list go together, because the map's iterators point into the list. Runs still held
    // by a caller live on through their shared pointer.
    m_Cache.clear();
    m_Lru.clear();
    m_nCachedBytes = 0;
}

i32 CVxFont::PixelSize(i32 value, f32 size) const {
    if (m_uUnitsPerEm == 0) return 0;
    // Rounded up so that a part of a pixel counts as a whole one: 750 of 1000 units at size 21 is
    // 15.75 and gives 16.
    const f32 v = std::ceil(f32(value) * size / f32(m_uUnitsPerEm));
    // Sizes the engine refuses anyway must not overflow the pixel maths.
    if (!(v > -1e7f && v < 1e7f)) return 0;
    return i32(v);
}

// The caller must hold m_Mutex, as even a hit reorders the list. Returns null when the run cannot
// be rendered or is too large, so callers have to test the result.
CVxFont::SGlyphRef CVxFont::psGetGlyph(const CVxString& text, f32 size) {
    // Labels are drawn at few sizes: the size's text is kept for the last one.
    if (!(size == m_fKeySize) || m_KeySizeText.IsEmpty()) {
        m_fKeySize = size;
        m_KeySizeText = CVxString::FromDouble(double(size), 3, false, true);
    }
    CVxString keyText = text;
    keyText += m_KeySizeText;
    const u32 key = keyText.GetCRC32(false);
    auto range = m_Cache.equal_range(key);
    // Different texts can share a CRC, so the full key text decides.
    for (auto it = range.first; it != range.second; ++it) {
        const std::string& k = it->second->keyText;
        if (k.size() == keyText.GetLength() && std::memcmp(k.data(), keyText.GetText(), k.size()) == 0) {
            // Moving the node to the front keeps iterators to it valid, so the map needs no
            // update.
            m_Lru.splice(m_Lru.begin(), m_Lru, it->second);
            return it->second->glyph;
        }
    }
    const std::string keyString(keyText.GetText(), keyText.GetLength());

    try {
        // The engine reads its own copy of the text.
        std::unique_ptr<char[]> copy(new char[text.GetLength() + 1]);
        std::memcpy(copy.get(), text.GetText(), text.GetLength() + 1);
        TPX::TextRun run(*m_pFont, copy.get(), text.GetLength(), TPX::SMatrix{size, 0, 0, size, 0, 0});
        const TPX::SBox box = run.GetBounds();
        const u64 width = u64(std::abs(i64(box.x1) - box.x0)), height = u64(std::abs(i64(box.y1) - box.y0));
        const u64 bytes = width * height * 4;
        auto glyph = std::make_shared<SGlyph>();
        glyph->left = box.x0;
        glyph->bottom = box.y0;
        if (bytes > kMaxCacheBytes) {
            Assert("CVxFont::psGetGlyph", "buffer != NULL", "Failed to allocate memory for buffer");
            return nullptr;
        }
        // A run with no area skips rendering and is cached with no bitmap and zero width, so a
        // repeat costs only the lookup.
        if (bytes > 0) {
            void* memory = moxcore::memory::RecycledAllocate(size_t(bytes));
            if (!memory) {
                Assert("CVxFont::psGetGlyph", "buffer != NULL", "Failed to allocate memory for buffer");
                return nullptr;
            }
            std::memset(memory, 0, size_t(bytes));
            TPX::RasterPort port(memory, u32(width), u32(height), 4);
            try {
                TPX::DrawRun(port, run);
            } catch (...) {
                moxcore::memory::RecycledFree(memory);
                throw;
            }
            glyph->bitmap.reset(new (std::nothrow) u8[size_t(bytes)]);
            if (glyph->bitmap) std::memcpy(glyph->bitmap.get(), memory, size_t(bytes));
            moxcore::memory::RecycledFree(memory);
            if (!glyph->bitmap) {
                Assert("CVxFont::psGetGlyph", "glyph != NULL", "Memory allocation failed");
                return nullptr;
            }
            glyph->width = u32(width);
            glyph->height = u32(height);
            // Needs bitmap, width and height in place, so it comes last.
            glyph->BuildSpans();
        }
        // Room first: the least recently used runs go.
        while (!m_Lru.empty() && (m_Lru.size() >= kMaxCachedRuns || m_nCachedBytes + bytes > kMaxCacheBytes)) {
            SEntry& last = m_Lru.back();
            auto r = m_Cache.equal_range(last.key);
            // Entries with the same CRC share this range; the address picks the one for this list
            // node. It is erased before the node goes, or its iterator would dangle.
            for (auto it = r.first; it != r.second; ++it)
                if (&*it->second == &last) {
                    m_Cache.erase(it);
                    break;
                }
            m_nCachedBytes -= last.bytes;
            m_Lru.pop_back();
        }
        m_Lru.push_front(SEntry{key, keyString, glyph, bytes});
        m_Cache.emplace(key, m_Lru.begin());
        m_nCachedBytes += bytes;
        return glyph;
    } catch (const VEM::TMBException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        Assert("CVxFont::psGetGlyph", "glyph != NULL", "Memory allocation failed");
        return nullptr;
    }
}

SVxPoint CVxFont::ptTextExtent(const CVxString& text, f32 size) {
    CVxMutexLock lock(m_Mutex);
    SGlyphRef glyph = psGetGlyph(text, size);
    // The height comes from the font and size alone and does not grow with the lines of text. At
    // size 20 with 750 and 250 of 1000 units it is 5 + 1 + 15 = 21.
    SVxPoint extent{0, PixelSize(m_iDescent, size) + 1 + PixelSize(m_iAscent, size)};
    if (!glyph)
        Assert("CVxFont::ptTextExtent", "glyph", "Invalid glyph pointer received");
    else
        extent.x = i32(glyph->width);
    return extent;
}

i32 CVxFont::MeasureAdvance(const char* text, u32 length, f32 size) {
    CVxMutexLock lock(m_Mutex);
    return TPX::MeasureAdvance(*m_pFont, text, length, size);
}

u32 CVxFont::CountLines(const CVxString& text) {
    const char* p = text.GetText();
    const u32 n = text.GetLength();
    // A CR LF or LF CR pair counts as one break, and an unfinished last line counts too: a, break,
    // b is 2, a with a closing break is 1, and an empty text is 0.
    u32 lines = 0, i = 0, start = 0;
    while (i < n) {
        if (p[i] == '\r' || p[i] == '\n') {
            ++lines;
            const char other = p[i] == '\r' ? '\n' : '\r';
            i += (i + 1 < n && p[i + 1] == other) ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    return lines + (start < n ? 1 : 0);
}

void CVxFont::SGlyph::BuildSpans() {
    spans.clear();
    coverage.clear();
    if (!bitmap) return;
    // One stretch per row, first to last covered pixel: an uncovered pixel
    // inside it blends to itself (a = 1 makes k 0), so the stretch can go
    // four pixels at a time.
    for (u32 r = 0; r < height; ++r) {
        const u8* row = bitmap.get() + size_t(r) * width * 4;
        u32 first = 0, last = width;
        while (first < width && !row[first * 4]) ++first;
        if (first == width) continue;
        while (!row[(last - 1) * 4]) --last;
        // The offset is taken before the pixels are appended. A row of 0 0 9 0 7 0 gives first 2,
        // last 5 and length 3, with 9 0 7 stored.
        spans.push_back({r, first, last - first, u32(coverage.size())});
        for (u32 k = first; k < last; ++k) coverage.push_back(row[k * 4]);
    }
}

void CVxFont::BlendRun(CVxSimpleFrameBuffer& canvas, const SGlyph& glyph, i32 left, i32 baseline, const CVxRect& clip, u32 colour,
                       CVxRect* grow) {
    if (!glyph.bitmap || glyph.width == 0 || glyph.height == 0) return;
    // Canvas row of bitmap row r (bottom up): baseline - 1 - bottom - r.
    const i64 top = i64(baseline) - glyph.bottom - i64(glyph.height);
    i64 x0 = left, x1 = i64(left) + glyph.width, y0 = top, y1 = top + glyph.height;
    x0 = std::max<i64>({x0, clip.left, 0});
    y0 = std::max<i64>({y0, clip.top, 0});
    x1 = std::min<i64>({x1, clip.right, i64(canvas.GetWidth())});
    y1 = std::min<i64>({y1, clip.bottom, i64(canvas.GetHeight())});
    if (x0 >= x1 || y0 >= y1) return;
    if (grow) grow->Union(CVxRect(i32(x0), i32(y0), i32(x1), i32(y1)));
    const u32 alpha = colour >> 24;
    u32 c[3];
    // The colour is scaled by alpha once here, so the blend multiplies it by coverage alone: 200
    // at alpha 127 becomes 200 * 128 >> 8 = 100, and alpha 255 keeps it.
    for (int k = 0; k < 3; ++k) c[k] = (((colour >> (8 * k)) & 0xFF) * (alpha + 1)) >> 8;
    const u32 bpp = canvas.GetBytesPerPixel();
    u8* const* rows = canvas.GetWritableRowTable();
    if (!glyph.spans.empty()) {
        for (const SGlyph::SSpan& sp : glyph.spans) {
            const i64 y = i64(baseline) - 1 - glyph.bottom - sp.row;
            if (y < y0 || y >= y1) continue;
            const i64 a0 = std::max<i64>(x0, i64(left) + sp.x), a1 = std::min<i64>(x1, i64(left) + sp.x + sp.length);
            if (a0 >= a1) continue;
            // Skips the coverage that clipping cut off on the left: with left 10, span start 4 and
            // x0 16, reading begins at the third value.
            const u8* cov = glyph.coverage.data() + sp.offset + (a0 - left - sp.x);
            u8* dst = rows[y] + a0 * bpp;
            if (bpp == 4) {
                i64 x = a0;
                for (; x + 4 <= a1; x += 4, cov += 4, dst += 16) BlendFour(dst, cov, alpha, c);
                for (; x < a1; ++x, ++cov, dst += 4) BlendPixel(dst, *cov, alpha, c, true);
            } else {
                for (i64 x = a0; x < a1; ++x, ++cov, dst += bpp) BlendPixel(dst, *cov, alpha, c, false);
            }
        }
        return;
    }
    for (i64 y = y0; y < y1; ++y) {
        const i64 r = i64(baseline) - 1 - glyph.bottom - y;
        const u8* src = glyph.bitmap.get() + (r * glyph.width + (x0 - left)) * 4;
        u8* dst = rows[y] + x0 * bpp;
        for (i64 x = x0; x < x1; ++x, src += 4, dst += bpp) {
            if (src[0]) BlendPixel(dst, src[0], alpha, c, bpp == 4);
        }
    }
}

void CVxFont::DrawTextToCanvas(CVxSimpleFrameBuffer& canvas, const CVxString& text, SVxPoint position, const CVxRect& clip, f32 size,
                               u32 colour, u32 hAlign, u32 vAlign, CVxRect* grow) {
    CVxMutexLock lock(m_Mutex);
    const i64 n = CountLines(text), H = PixelSize(m_iLineHeight, size), D = PixelSize(m_iDescent, size);
    // The baseline of the last line, in canvas rows (down).
    i64 baseline;
    // For two lines with H = 20, D = 5 and position 100, case 2 centres the block and gives 100 +
    // 21 - 5 = 116, case 3 gives 95, case 4 gives 100 and case 5 gives 100 + 42 - 5 = 137. Other
    // values draw nothing.
    switch (vAlign) {
        case 2:
            baseline = position.y + (n * (H + 1)) / 2 - D;
            break;
        case 3:
            baseline = position.y - D;
            break;
        case 4:
            baseline = position.y;
            break;
        case 5:
            baseline = position.y + n * (H + 1) - D;
            break;
        default:
            return;
    }
    if (hAlign > 2) return;
    SGlyphRef glyph = psGetGlyph(text, size);
    if (!glyph) {
        Assert("CVxFont::DrawTextToCanvas", "glyph", "Invalid glyph pointer received");
        return;
    }
    i64 left = position.x;
    if (hAlign == 1) left -= glyph->width;
    if (hAlign == 2) left -= glyph->width / 2;
    // Positions are kept to half the 32-bit range, so the casts below lose nothing.
    if (baseline < INT32_MIN / 2 || baseline > INT32_MAX / 2 || left < INT32_MIN / 2 || left > INT32_MAX / 2) return;
    BlendRun(canvas, *glyph, i32(left), i32(baseline), clip, colour, grow);
}

VX_NAMESPACE_END

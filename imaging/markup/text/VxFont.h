#pragma once
// Text runs through the host font engine: a font renders a whole text at a
// size into a bitmap once, keeps it in its glyph cache, and blends it into
// 8-bit canvases.
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/storage/VxValue.h"

namespace Glyphix {
class Font;
}

VX_NAMESPACE_BEGIN

class CVxSimpleFrameBuffer;

/// A font of the font engine with its glyph cache. Every call takes the
/// font's own lock, so one font may serve several threads. Glyphs handed
/// out stay valid while held, even after the cache let them go. Failures
/// (no font, no memory, a size the engine refuses) raise the host
/// assertion and draw nothing or measure zero.
class VX_API CVxFont {
public:
    /// One rendered run: its box origin as the engine gives it (pixels,
    /// y up from the baseline), its size, and width x height pixels of 4
    /// bytes, rows bottom up, coverage in byte 0.
    struct SGlyph {
        i32 left = 0;
        i32 bottom = 0;
        u32 width = 0;
        u32 height = 0;
        std::unique_ptr<u8[]> bitmap;
        // Each row's stretch from its first to its last covered pixel
        // (bitmap row from the bottom, first column, length) with the
        // coverage packed in order; a redraw blends only these.
        struct SSpan {
            u32 row, x, length, offset;
        };
        std::vector<SSpan> spans;
        std::vector<u8> coverage;
        void BuildSpans();
    };
    using SGlyphRef = std::shared_ptr<const SGlyph>;

    // The cache keeps at most this many runs and this many bitmap bytes,
    // dropping the least recently used first; a larger run is refused.
    static constexpr u32 kMaxCachedRuns = 4096;
    static constexpr u64 kMaxCacheBytes = u64(64) << 20;

    /// Takes a reference on the engine's font; throws VEM::TMBException
    /// when the engine cannot describe it.
    explicit CVxFont(Glyphix::Font* font);
    ~CVxFont();
    CVxFont(const CVxFont&) = delete;
    CVxFont& operator=(const CVxFont&) = delete;

    i32 GetLineHeight() const { return m_iLineHeight; }
    i32 GetDescent() const { return m_iDescent; }
    i32 GetAscent() const { return m_iAscent; }
    u32 GetUnitsPerEm() const { return m_uUnitsPerEm; }
    /// ceil(v x size / units per em) in single precision; 0 without units.
    i32 PixelSize(i32 value, f32 size) const;

    /// The cached run of the text at the size (rendered on a miss), or null.
    /// The caller holds GetMutex().
    SGlyphRef psGetGlyph(const CVxString& text, f32 size);
    /// Width of the text's run and px(descent) + 1 + px(ascent).
    SVxPoint ptTextExtent(const CVxString& text, f32 size);
    /// Advance of the text in whole pixels (shaping only, nothing drawn).
    i32 MeasureAdvance(const char* text, u32 length, f32 size);

    /// Blends the text into an 8-bit canvas (3 or 4 bytes per pixel).
    /// y is a canvas row (row 0 at the top). Vertical alignment: 2 centres
    /// the lines on y, 3 puts the bottom of the last line's descent at y,
    /// 4 the last baseline, 5 the top of the first line; horizontal: 0 the
    /// left edge at x, 1 the right edge, 2 the centre; others draw nothing.
    /// colour is in the canvas's byte order. Only rows and columns inside
    /// the clip (right and bottom exclusive) and the canvas are written; the
    /// written rectangle grows grow when given.
    void DrawTextToCanvas(CVxSimpleFrameBuffer& canvas, const CVxString& text, SVxPoint position, const CVxRect& clip, f32 size, u32 colour,
                          u32 hAlign, u32 vAlign, CVxRect* grow);
    /// Lines of the text: 0 when empty; CR, LF, CR-LF and LF-CR end one.
    static u32 CountLines(const CVxString& text);

    /// Blends a run whose baseline is the boundary above canvas row
    /// baseline and whose box starts at column left. Public for tests of
    /// the blend on synthetic bitmaps.
    static void BlendRun(CVxSimpleFrameBuffer& canvas, const SGlyph& glyph, i32 left, i32 baseline, const CVxRect& clip, u32 colour,
                         CVxRect* grow);

    /// Empties the glyph cache (held glyphs stay valid).
    void ClearCache();
    CVxMutex& GetMutex() { return m_Mutex; }
    u32 GetCachedRunCount() const { return u32(m_Lru.size()); }
    u64 GetCachedBytes() const { return m_nCachedBytes; }

private:
    struct SEntry {
        u32 key;
        std::string keyText;
        SGlyphRef glyph;
        u64 bytes;
    };

    i32 m_iLineHeight = 0;
    i32 m_iDescent = 0;
    i32 m_iAscent = 0;
    u32 m_uUnitsPerEm = 0;
    Glyphix::Font* m_pFont;
    CVxMutex m_Mutex;
    // Most recently used first; the map finds the entries of a key.
    std::list<SEntry> m_Lru;
    std::unordered_multimap<u32, std::list<SEntry>::iterator> m_Cache{8};
    u64 m_nCachedBytes = 0;
    f32 m_fKeySize = 0.0f;
    CVxString m_KeySizeText;
};

/// Makes fonts from font-file bytes.
class VX_API CVxGlyphix {
public:
    /// A font from the bytes (ownership taken: freed with the font, or at
    /// once on failure), or null with the host assertion "Font not found"
    /// when they hold no font.
    static CVxFont* poFromBuffer(u8* bytes, u32 length);
    /// Starts the font engine once per process (shut down at exit).
    static bool StartEngine();
};

VX_NAMESPACE_END

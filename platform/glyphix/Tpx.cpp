/*
 * Shapes UTF-8 text into glyphs at whole-pixel positions and draws their coverage into 4-byte
 * pixels. A TextRun splits the text into lines, shapes each with HarfBuzz and gathers an ink box
 * from outline boxes cached on the face. DrawRun then renders the stored glyphs with FreeType,
 * with that box's lower-left corner as the port's origin. A run takes no reference on its font, so
 * the font must outlive it.
 */
#include "platform/glyphix/Tpx.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "platform/glyphix/GlyphixFace.h"
#include FT_OUTLINE_H

namespace TPX {
namespace {

std::atomic<std::uint64_t> g_Renders{0};

struct SLine {
    std::uint32_t start, length;
};

// CR, LF, CR-LF and LF-CR end one line; text after the last end is a line.
std::vector<SLine> SplitLines(const char* p, std::uint32_t n) {
    std::vector<SLine> lines;
    std::uint32_t start = 0, i = 0;
    while (i < n) {
        if (p[i] == '\r' || p[i] == '\n') {
            lines.push_back({start, i - start});
            const char other = p[i] == '\r' ? '\n' : '\r';
            // Only two different characters make a pair, so "a\r\nb" gives two lines while
            // "a\n\nb" gives three, the middle one empty.
            i += (i + 1 < n && p[i + 1] == other) ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n) lines.push_back({start, n - start});
    return lines;
}

// Shapes one line at the font's current scale; calls out(glyph id, x, y)
// with whole-pixel pen positions; returns the final pen position.
template <class F>
std::int32_t ShapeLine(Glyphix::SFace& f, const char* p, std::uint32_t n, double size, F&& out) {
    // Positions come back in the scale set here, 1/64 pixel: size 12.5 gives 800. Each call sets
    // it again, since runs of different sizes share the shaper.
    const int scale = int(std::lround(size * 64.0));
    hb_font_set_scale(f.shaper, scale, scale);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, p, int(n), 0, int(n));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(f.shaper, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    std::int64_t pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        // After shaping, codepoint holds a glyph index, not a character. The pen stays in 1/64
        // pixel and only the reported position is rounded, so rounding errors do not add up along
        // the line.
        out(info[i].codepoint, std::int32_t(std::llround((pen + pos[i].x_offset) / 64.0)),
            std::int32_t(std::llround(pos[i].y_offset / 64.0)));
        pen += pos[i].x_advance;
    }
    hb_buffer_destroy(buffer);
    return std::int32_t(std::llround(pen / 64.0));
}

bool ValidSize(double s) { return std::isfinite(s) && s > 0.0 && s <= 1e6; }

// The descender is normally negative, so the difference is the full height: 1500 and -500 at 2000
// units and size 20 give 20, and the extra pixel makes 21.
std::int32_t LineStep(Glyphix::SFace& f, double size) {
    const float height = float(f.face->ascender - f.face->descender);
    return std::int32_t(std::ceil(height * float(size) / float(f.face->units_per_EM))) + 1;
}

}  // namespace

TextRun::TextRun(Glyphix::Font& font, const char* utf8, std::uint32_t length, const SMatrix& t) : m_Font(font), m_dSize(t.a) {
    if (t.b != 0.0 || t.c != 0.0 || t.tx != 0.0 || t.ty != 0.0 || t.a != t.d || !ValidSize(t.a))
        throw VEM::TMBException("unsupported text transform");
    Glyphix::SFace& f = Glyphix::FontAccess::Of(font);
    const std::vector<SLine> lines = SplitLines(utf8 ? utf8 : "", utf8 ? length : 0);
    const std::int32_t step = LineStep(f, m_dSize);
    const double k = m_dSize / double(f.face->units_per_EM);
    std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        // Lines stack upwards from the last one: three lines with a step of 21 have baselines 42,
        // 21 and 0.
        const std::int32_t baseline = std::int32_t(lines.size() - 1 - li) * step;
        ShapeLine(f, utf8 + lines[li].start, lines[li].length, m_dSize, [&](std::uint32_t id, std::int32_t x, std::int32_t y) {
            m_Glyphs.push_back({id, x, y + baseline});
            // Boxes are cached in font units, so one entry serves every size. A glyph that fails
            // to load or has no outline gets a zero box and counts as blank.
            auto it = f.boxes.find(id);
            if (it == f.boxes.end()) {
                FT_BBox box{0, 0, 0, 0};
                if (FT_Load_Glyph(f.face, id, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0 &&
                    f.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                    FT_Outline_Get_CBox(&f.face->glyph->outline, &box);
                it = f.boxes.emplace(id, box).first;
            }
            const FT_BBox& b = it->second;
            if (b.xMax <= b.xMin || b.yMax <= b.yMin) return;  // a blank
            // Rounding outwards keeps partly covered pixels inside: with k 0.01, xMin 55 and xMax
            // 1010 become 0 and 11.
            x0 = std::min<std::int64_t>(x0, x + std::int64_t(std::floor(b.xMin * k)));
            x1 = std::max<std::int64_t>(x1, x + std::int64_t(std::ceil(b.xMax * k)));
            y0 = std::min<std::int64_t>(y0, y + baseline + std::int64_t(std::floor(b.yMin * k)));
            y1 = std::max<std::int64_t>(y1, y + baseline + std::int64_t(std::ceil(b.yMax * k)));
        });
    }
    if (x0 < x1 && y0 < y1) {
        // A pixel of slack for what the rasteriser's rounding adds.
        auto clamp = [](std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
        // Limits of half the 32-bit range let x1 - x0 still fit in 32 bits.
        m_Bounds = {clamp(x0 - 1), clamp(y0 - 1), clamp(x1 + 1), clamp(y1 + 1)};
    }
}

RasterPort::RasterPort(void* memory, std::uint32_t width, std::uint32_t height, std::uint32_t)
    : m_pMemory(static_cast<std::uint8_t*>(memory)), m_uWidth(width), m_uHeight(height) {}

void DrawRun(RasterPort& port, const TextRun& run) {
    Glyphix::SFace& f = Glyphix::FontAccess::Of(run.GetFont());
    const SBox box = run.GetBounds();
    // Counted before the early return, so a draw into an empty port counts too.
    ++g_Renders;
    if (!port.Memory() || port.Width() == 0 || port.Height() == 0) return;
    if (FT_Set_Char_Size(f.face, 0, FT_F26Dot6(std::lround(run.GetSize() * 64.0)), 72, 72) != 0)
        throw VEM::TMBException("size not supported by the font");
    const std::int64_t w = port.Width(), h = port.Height();
    for (const TextRun::SGlyph& g : run.Glyphs()) {
        if (FT_Load_Glyph(f.face, g.id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        if (f.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
        if (FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_Bitmap& bm = f.face->glyph->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
        // Bitmap row r covers the cell top - 1 - r above the baseline.
        const std::int64_t left = std::int64_t(g.x) + f.face->glyph->bitmap_left - box.x0;
        const std::int64_t top = std::int64_t(g.y) + f.face->glyph->bitmap_top - 1 - box.y0;
        for (std::uint32_t r = 0; r < bm.rows; ++r) {
            const std::int64_t row = top - r;
            if (row < 0 || row >= h) continue;
            const std::uint8_t* src = bm.buffer + std::int64_t(r) * bm.pitch;
            std::uint8_t* dst = port.Memory() + row * w * 4;
            // Clips to the port: with left -3, a bitmap 10 wide and a port 5 wide, columns 3 to 7
            // land on pixels 0 to 4.
            const std::int64_t c0 = std::max<std::int64_t>(0, -left), c1 = std::min<std::int64_t>(bm.width, w - left);
            for (std::int64_t c = c0; c < c1; ++c) {
                const std::uint8_t v = src[c];
                if (!v) continue;
                std::uint8_t* px = dst + (left + c) * 4;
                // Coverage adds to what the memory already holds, so the caller clears it before
                // the first draw. The four bytes are written equal, so the first stands for all;
                // 200 plus 100 stops at 255.
                const unsigned sum = std::min(255u, unsigned(px[0]) + v);
                px[0] = px[1] = px[2] = px[3] = std::uint8_t(sum);
            }
        }
    }
}

std::int32_t MeasureAdvance(Glyphix::Font& font, const char* utf8, std::uint32_t length, double size) {
    if (!ValidSize(size) || !utf8) return 0;
    // The whole text is shaped as one line, without splitting at line ends.
    return ShapeLine(Glyphix::FontAccess::Of(font), utf8, length, size, [](std::uint32_t, std::int32_t, std::int32_t) {});
}

std::uint64_t RenderCount() { return g_Renders.load(); }

}  // namespace TPX

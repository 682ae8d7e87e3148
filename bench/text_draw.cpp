// Text: a 40-line mark-up box drawn cold (empty caches, new renderer) and
// warm (the same renderer redrawn), beside a hand-written FreeType +
// HarfBuzz pipeline drawing the same lines with FreeType's glyph cache and
// the same blend (the floor; canvases checked equal first); and a cached
// 20-character DrawText label.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_OUTLINE_H
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "TextPage.h"

namespace {

using namespace vxtextbench;
using R = CVxTextRenderer;

// The floor: FreeType's cache manager with one face per DejaVu file.
struct SFloor {
    // The handles depend on one another: the manager and the outline faces come from library, and
    // images belongs to manager. The destructor releases them in the reverse direction.
    FT_Library library = nullptr;
    FTC_Manager manager = nullptr;
    FTC_ImageCache images = nullptr;
    // The position in this array is the face number used throughout: 0 regular, 1 bold, 2 oblique.
    // shapers, outlines, the box keys and the choice in DrawLines all rely on this order.
    const char* files[3] = {VX_BENCH_DEJAVU_DIR "/DejaVuSans.ttf", VX_BENCH_DEJAVU_DIR "/DejaVuSans-Bold.ttf",
                            VX_BENCH_DEJAVU_DIR "/DejaVuSans-Oblique.ttf"};
    hb_font_t* shapers[3] = {};
    FT_Face outlines[3] = {};  // unscaled boxes, as the run box is taken
    // Keyed by face and glyph and held in unscaled font units, so one entry serves any text size.
    std::map<std::pair<int, unsigned>, FT_BBox> boxes;
    // Scratch for one run, kept as a member so its memory is reused from call to call.
    std::vector<u8> coverage;

    static FT_Error Requester(FTC_FaceID id, FT_Library lib, FT_Pointer data, FT_Face* face) {
        // FreeType calls this when the manager needs a face it does not hold. The id is the face
        // number plus 1, which keeps regular from being a null id, so 1 is subtracted to get the
        // file.
        SFloor* self = static_cast<SFloor*>(data);
        return FT_New_Face(lib, self->files[reinterpret_cast<intptr_t>(id) - 1], 0, face);
    }
    SFloor() {
        FT_Init_FreeType(&library);
        // Allows up to 4 open faces, 8 sizes and 8 MiB of cached glyphs. this is stored as the
        // requester's data, so the object must stay at one address for the manager's lifetime.
        FTC_Manager_New(library, 4, 8, 8u << 20, &Requester, this, &manager);
        FTC_ImageCache_New(manager, &images);
        for (int k = 0; k < 3; ++k) {
            FT_New_Face(library, files[k], 0, &outlines[k]);
            // Each HarfBuzz object holds a reference to the one it was made from, so the blob and
            // face can be released here while the font lives on.
            hb_blob_t* blob = hb_blob_create_from_file(files[k]);
            hb_face_t* face = hb_face_create(blob, 0);
            shapers[k] = hb_font_create(face);
            hb_face_destroy(face);
            hb_blob_destroy(blob);
        }
    }
    ~SFloor() {
        // The outline faces must go before the library that made them. The manager releases its
        // own faces and the image cache, so images needs no call of its own.
        for (int k = 0; k < 3; ++k) hb_font_destroy(shapers[k]), FT_Done_Face(outlines[k]);
        FTC_Manager_Done(manager);
        FT_Done_FreeType(library);
    }
    void Clear() {
        // Drops the manager's faces, sizes and glyph images. The shapers and outline faces stay
        // open, so a cold run does not include creating them again.
        FTC_Manager_Reset(manager);
        boxes.clear();
    }

    // One line piece, its box corner at x and baseline as the library puts it.
    void DrawRun(CVxSimpleFrameBuffer& canvas, int face, const char* text, unsigned n, f32 size, i32 x, i32 baseline, u32 colour) {
        // Font size in 1/64 pixel, so HarfBuzz returns positions in that unit. A 14 px size
        // becomes 896.
        const int scale = int(std::lround(size * 64.0));
        hb_font_set_scale(shapers[face], scale, scale);
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, text, int(n), 0, int(n));
        // Sets script, direction and language from the text. HarfBuzz needs the direction set
        // before it shapes.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(shapers[face], buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        // A glyph with its origin rounded to whole pixels, y pointing up from the baseline.
        struct SG {
            unsigned id;
            i32 x, y;
        };
        std::vector<SG> glyphs;
        // Pixels per font unit. With 2048 units per em, a 16 px size gives 0.0078125, so a glyph
        // 1024 units wide covers 8 px.
        const double k = size / double(outlines[face]->units_per_EM);
        // The box starts inside out, so the first inked glyph sets all four edges, and a run
        // without ink can be told by x0 still being above x1.
        int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN, pen = 0;
        for (unsigned i = 0; i < count; ++i) {
            // Only the drawn position is rounded; pen keeps the 1/64 fractions, so errors do not
            // build up. With advances of 650, the fifth glyph is at 2600 / 64 = 40.6 and lands on
            // 41, where adding rounded advances of 10 would give 40.
            const SG g{info[i].codepoint, i32(std::llround((pen + pos[i].x_offset) / 64.0)), i32(std::llround(pos[i].y_offset / 64.0))};
            pen += pos[i].x_advance;
            glyphs.push_back(g);
            auto it = boxes.find({face, g.id});
            if (it == boxes.end()) {
                // If loading fails, the empty box is what gets cached, and the glyph then adds
                // nothing to the run box.
                FT_BBox b{0, 0, 0, 0};
                if (FT_Load_Glyph(outlines[face], g.id, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0)
                    FT_Outline_Get_CBox(&outlines[face]->glyph->outline, &b);
                it = boxes.emplace(std::make_pair(face, g.id), b).first;
            }
            const FT_BBox& b = it->second;
            // A blank glyph such as a space does not widen the box, but its advance has already
            // moved the pen.
            if (b.xMax <= b.xMin || b.yMax <= b.yMin) continue;
            // Low edges round down and high edges up, so a partly covered pixel stays inside the
            // box.
            x0 = std::min<int64_t>(x0, g.x + int64_t(std::floor(b.xMin * k)));
            x1 = std::max<int64_t>(x1, g.x + int64_t(std::ceil(b.xMax * k)));
            y0 = std::min<int64_t>(y0, g.y + int64_t(std::floor(b.yMin * k)));
            y1 = std::max<int64_t>(y1, g.y + int64_t(std::ceil(b.yMax * k)));
        }
        // info and pos point into this buffer, so they are finished with here. Releasing it before
        // the return below covers both ways out.
        hb_buffer_destroy(buffer);
        // A run of spaces ends here, before its untouched extreme values could overflow in the
        // widening and the size calculation.
        if (x0 >= x1) return;
        // One extra pixel on each side leaves room for antialiased edges.
        x0 -= 1, y0 -= 1, x1 += 1, y1 += 1;
        const int64_t w = x1 - x0, h = y1 - y0;
        coverage.assign(size_t(w * h), 0);  // rows top first here
        // A width of 0 means the same as the height. Hinting is off, and the render flag makes the
        // cache hold finished bitmaps rather than outlines.
        FTC_ImageTypeRec type{reinterpret_cast<FTC_FaceID>(intptr_t(face + 1)), 0, FT_UInt(std::lround(size)),
                              FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER};
        for (const SG& g : glyphs) {
            FT_Glyph glyph;
            // With no node requested, the glyph stays owned by the cache and may be dropped by the
            // next lookup. Its bitmap is therefore used up within this pass and never released
            // here.
            if (FTC_ImageCache_Lookup(images, &type, g.id, &glyph, nullptr) != 0 || glyph->format != FT_GLYPH_FORMAT_BITMAP) continue;
            const FT_BitmapGlyph bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
            // Turns upward glyph coordinates into a row counted from the top of the box. With g.y
            // = 0, bg->top = 12 and y1 = 13, top is 12 - 11 = 1, just below the margin row.
            const int64_t left = g.x + bg->left - x0, top = y1 - 1 - (g.y + bg->top - 1);
            for (unsigned r = 0; r < bg->bitmap.rows; ++r) {
                const int64_t row = top + r;
                if (row < 0 || row >= h) continue;
                for (unsigned c = 0; c < bg->bitmap.width; ++c) {
                    const int64_t col = left + c;
                    if (col < 0 || col >= w) continue;
                    u8& d = coverage[size_t(row * w + col)];
                    // Overlapping glyphs add up and stop at 255: 200 + 100 is stored as 255
                    // instead of wrapping to 44.
                    d = u8(std::min(255u, unsigned(d) + bg->bitmap.buffer[r * bg->bitmap.pitch + c]));
                }
            }
        }
        // The library's blend: premultiplied colour, coverage + 1.
        const u32 alpha = colour >> 24;
        u32 cb[3];
        // Scales each colour byte by (alpha + 1) / 256. Alpha 255 leaves 200 at 200, and alpha 127
        // makes it 100.
        for (int b = 0; b < 3; ++b) cb[b] = (((colour >> (8 * b)) & 0xFF) * (alpha + 1)) >> 8;
        // Canvas rows grow downward. With baseline 100 and y1 = 13 the box starts at row 87, and
        // glyph row 0 falls on row 99, directly above the baseline.
        const int64_t top = int64_t(baseline) - y1;
        for (int64_t r = 0; r < h; ++r) {
            const int64_t y = top + r;
            // Clipped to the box, as the library clips to its rectangle.
            if (y < Box().top || y >= Box().bottom) continue;
            u8* row = canvas.GetWritableRowTable()[y];
            for (int64_t c = 0; c < w; ++c) {
                // x is where the left edge of the box goes, margin included, so x0 is not added.
                const int64_t xx = x + c;
                const u32 cov = coverage[size_t(r * w + c)];
                // Uncovered pixels are skipped to save work; blending them would leave the
                // destination as it was.
                if (!cov || xx < Box().left || xx >= Box().right) continue;
                u8* d = row + xx * 4;
                // Coverage 255 becomes 256, so full cover at alpha 255 gives kk = 255. A
                // destination of 100 under a colour of 200 becomes (100 * 1 + 256 * 200) >> 8 =
                // 200. Even 255 over 255 yields 255, so the byte cannot overflow.
                const u32 a = cov + 1, kk = (a * alpha) >> 8;
                for (int b = 0; b < 3; ++b) d[b] = u8((d[b] * (256 - kk) + a * cb[b]) >> 8);
                // Moves the canvas alpha toward 255 by kk / 256. An opaque pixel stays at 255,
                // while an empty one under full cover reaches 254 because of the shift.
                d[3] = u8(((255 - d[3]) * kk + d[3] * 256) >> 8);
            }
        }
    }

    // Draws the pieces the library laid out.
    void DrawLines(CVxSimpleFrameBuffer& canvas, const R::CParagraph& p) {
        CVxStyleManager& m = CVxStyleManager::GetInstance();
        for (const R::CParagraph::SPiece& piece : p.m_Pieces) {
            // Embedded objects and empty pieces carry no text to shape.
            if (piece.object || !piece.length) continue;
            // The face is chosen by comparing font pointers with the style manager's bold font and
            // its font 2; any other font is drawn with the regular face.
            const int face = piece.style->m_pFont == m.GetFont(CVxStyleManager::kBold) ? 1 : piece.style->m_pFont == m.GetFont(2) ? 2 : 0;
            // The text is a slice of the paragraph and not terminated at its end, so the length
            // must go with it. Position, size and colour come from the library's layout, which
            // keeps line breaking out of the floor's work.
            DrawRun(canvas, face, p.m_Text.GetText() + piece.start, piece.length, piece.style->m_fSize, piece.x, piece.baseline,
                    piece.style->m_uForeground);
        }
    }
};

// Returns a pointer borrowed from the renderer's tree, so r must outlive it, or null if there is
// no paragraph.
const R::CParagraph* FirstParagraph(const R& r) {
    for (auto* n = r.GetRoot()->m_Elements.GetHead(); n; n = n->pNext)
        if (!n->pData->IsTextBox()) return static_cast<const R::CParagraph*>(n->pData);
    return nullptr;
}

void BM_TextBoxCold(benchmark::State& state) {
    if (!OpenArchive()) return state.SkipWithError("no resource archive");
    const CVxString page(Page(false).c_str());
    auto canvas = Canvas();
    for (auto _ : state) {
        ClearFontCaches();
        R r(BaseStyle());
        r.Parse(page);
        r.Draw(*canvas, Box(), nullptr, nullptr, 0, 0);
    }
    // One more render after the loop supplies the counters, since the renderers made inside the
    // loop are gone. It adds nothing to the measured time.
    R r(BaseStyle());
    r.Parse(page);
    r.Draw(*canvas, Box(), nullptr, nullptr, 0, 0);
    state.counters["lines"] = double(FirstParagraph(r)->m_CaretMoves.GetCount());
    state.counters["chars"] = double(page.GetLength());
}
BENCHMARK(BM_TextBoxCold)->Unit(benchmark::kMillisecond);

void BM_TextBoxWarm(benchmark::State& state) {
    if (!OpenArchive()) return state.SkipWithError("no resource archive");
    auto canvas = Canvas();
    R r(BaseStyle());
    r.Parse(Page(false).c_str());
    // Draws once before the loop, so the first measured pass already finds the layout and glyphs
    // in place.
    r.Draw(*canvas, Box(), nullptr, nullptr, 0, 0);
    for (auto _ : state) r.Draw(*canvas, Box(), nullptr, nullptr, 0, 0);
}
BENCHMARK(BM_TextBoxWarm)->Unit(benchmark::kMicrosecond);

// The floor, cold (FreeType's caches reset) and warm, on our lines.
void BM_TextBoxFloor(benchmark::State& state) {
    if (!OpenArchive()) return state.SkipWithError("no resource archive");
    R r(BaseStyle());
    r.Parse(Page(false).c_str());
    auto ours = Canvas(), floor = Canvas();
    r.Draw(*ours, Box(), nullptr, nullptr, 0, 0);
    SFloor f;
    const R::CParagraph* p = FirstParagraph(r);
    f.DrawLines(*floor, *p);
    // Compares whole rows first and looks at single bytes only in a row that differs, so the
    // message names the first difference from the top left.
    for (u32 y = 0; y < 1080; ++y)
        if (std::memcmp(ours->GetRowTable()[y], floor->GetRowTable()[y], 1920 * 4) != 0)
            for (u32 x = 0; x < 1920 * 4; ++x)
                if (ours->GetRowTable()[y][x] != floor->GetRowTable()[y][x])
                    return state.SkipWithError(("check: the floor's canvas differs from ours at row " + std::to_string(y) + " byte " +
                                                std::to_string(x) + ": " + std::to_string(ours->GetRowTable()[y][x]) + " against " +
                                                std::to_string(floor->GetRowTable()[y][x]))
                                                   .c_str());
    const bool cold = state.range(0) == 0;
    for (auto _ : state) {
        // The reset is inside the timed loop, so a cold figure includes emptying the caches as
        // well as refilling them.
        if (cold) f.Clear();
        // The canvas is not cleared, so each pass blends over the last. Skipping depends on
        // coverage and the clip box, not on the canvas, so the work stays the same.
        f.DrawLines(*floor, *p);
    }
    state.SetLabel(cold ? "cold" : "warm");
}
BENCHMARK(BM_TextBoxFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A cached 20-character label drawn again and again.
void BM_DrawTextLabel(benchmark::State& state) {
    if (!OpenArchive()) return state.SkipWithError("no resource archive");
    CVxFont* font = CVxStyleManager::GetInstance().GetFont(CVxStyleManager::kRegular);
    std::unique_ptr<CVxSimpleFrameBuffer> canvas(CVxSimpleFrameBuffer::Create(640, 360, 4, false));
    const CVxString label = "Timecode 01:02:03:04";
    // Font, size, position and text stay fixed, so repeated draws ask for the same glyphs each
    // time. The items rate counts whole labels, not characters.
    for (auto _ : state) canvas->DrawText(label, SVxPoint{20, 40}, font, 14.0f, 0xFFFFFFFFu);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawTextLabel);

}  // namespace

BENCHMARK_MAIN();

// The 40-line mark-up box beside Pango + Cairo laying out and drawing the
// same text (Pango markup for b and i) in the same box width into an
// ARGB32 surface: cold (new renderer and empty glyph caches; a new Pango
// font map) and warm (the unchanged renderer and layout drawn again).
// Both sides must break the same lines before anything is timed.
#include <pango/pangocairo.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "TextPage.h"

namespace {

using namespace vxside;
using namespace vxtextbench;
using R = CVxTextRenderer;

// Rebuilds the visible lines from the laid-out pieces. One line can hold several pieces, for
// example when the style changes in mid-line, and those pieces share the same top.
std::vector<std::string> OurLines(const R& r) {
    std::vector<std::string> lines;
    for (auto* n = r.GetRoot()->m_Elements.GetHead(); n; n = n->pNext) {
        // This test must come before the cast, which is valid only for paragraph elements.
        if (n->pData->IsTextBox()) continue;
        const auto* p = static_cast<const R::CParagraph*>(n->pData);
        // Reset for each paragraph, so the first piece opens a new line even if the paragraph
        // before ended at the same top. That also guarantees lines.back() exists when text is
        // appended.
        i32 top = INT32_MIN;
        for (const R::CParagraph::SPiece& piece : p->m_Pieces) {
            // Pieces with tops 0, 0, 20 give two lines: the first two are joined and the third
            // starts the next.
            if (piece.top != top) lines.emplace_back(), top = piece.top;
            lines.back().append(p->m_Text.GetText() + piece.start, piece.length);
        }
    }
    // The space at a wrap point may be counted in the line on one side and not on the other.
    // Trimming it on both sides leaves the real break positions to compare.
    for (std::string& l : lines)
        while (!l.empty() && l.back() == ' ') l.pop_back();
    return lines;
}

// start_index and length are byte offsets into the layout's text, which has the markup already
// removed. The line list belongs to the layout, so it is not freed here and must not be kept past
// a change to the layout.
std::vector<std::string> PangoLines(PangoLayout* layout) {
    std::vector<std::string> lines;
    const char* text = pango_layout_get_text(layout);
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        const PangoLayoutLine* line = static_cast<PangoLayoutLine*>(l->data);
        std::string s(text + line->start_index, size_t(line->length));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        lines.push_back(s);
    }
    return lines;
}

// Owns the Cairo and Pango objects. The surface and its context last as long as the struct, while
// the font map, context and layout are replaced by each Build. Build must run before Draw or
// PangoLines, as layout is null until then. surface is declared before cr because cr is created
// from it.
struct SPango {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
    cairo_t* cr = cairo_create(surface);
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    std::string markup = Page(true);
    ~SPango() {
        Drop();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Setting the pointers to null makes repeated calls harmless. Build calls this before creating
    // anything and the destructor calls it again, and a stale pointer would be released twice.
    void Drop() {
        if (layout) g_object_unref(layout);
        if (context) g_object_unref(context);
        if (map) g_object_unref(map);
        layout = nullptr, context = nullptr, map = nullptr;
    }
    void Build() {
        Drop();
        // A new map starts without the fonts loaded through the previous one, which is what makes
        // a run cold on this side.
        map = pango_cairo_font_map_new();
        context = pango_font_map_create_context(map);
        layout = pango_layout_new(context);
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        // An absolute size is in device units, so no screen resolution enters into it. PANGO_SCALE
        // is 1024, which makes a 16 px font 16384.
        pango_font_description_set_absolute_size(font, kSize * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        // The layout took its own copy of the description, so this one can be released at once.
        pango_font_description_free(font);
        // Wrapping has no effect without a width. Like the font size, the width is given in 1/1024
        // units.
        pango_layout_set_width(layout, kBoxWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_markup(layout, markup.c_str(), -1);
    }
    void Draw() {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, kBoxLeft, kBoxTop);
        // Pango lays out on demand, so the first use after Build pays for shaping and line
        // breaking, and later draws of the unchanged layout reuse them. The surface is not cleared
        // between draws.
        pango_cairo_show_layout(cr, layout);
        cairo_surface_flush(surface);
    }
};

// Counts the equal lines from the top and agrees only if that count covers both lists. With 40
// lines against 41 and the first 40 equal, same is 40 and the pair is still refused.
bool SameLines(benchmark::State& state, const R& r, SPango& p) {
    const std::vector<std::string> a = OurLines(r), b = PangoLines(p.layout);
    size_t same = 0;
    while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
    const bool agree = a.size() == b.size() && same == a.size();
    std::fprintf(stderr, "  check line breaks: ours %zu lines, Pango %zu, first %zu equal: %s\n", a.size(), b.size(), same,
                 agree ? "agree" : "REFUSED");
    if (!agree) {
        // Prints the first differing pair. If one list is merely a prefix of the other there is no
        // pair, and the counts printed above tell the story.
        if (same < a.size() && same < b.size())
            std::fprintf(stderr, "    ours:  '%s'\n    Pango: '%s'\n", a[same].c_str(), b[same].c_str());
        state.SkipWithError("the two sides break different lines; not timed");
    }
    return agree;
}

std::string PangoVersion() { return std::string("Pango ") + pango_version_string() + " + Cairo " + cairo_version_string(); }

void BM_TextBoxColdPango(benchmark::State& state) {
    if (!OpenArchive()) return state.SkipWithError("no resource archive");
    // Converted once out here, so building the text is not part of either side's time.
    const CVxString page(Page(false).c_str());
    auto canvas = Canvas();
    SPango pango;
    std::vector<u8> src(1920 * 1080 * 4, 1), dst(src.size());
    SRow row{"40-line mark-up box, parse + layout + draw, cold", "1920x1080 RGBA u8, 16 px, ~2000 chars", 1,
             PangoVersion() + " (new font map each time)", "same line breaks"};
    RunJob(
        state, row,
        [&] {
            R r(BaseStyle());
            r.Parse(page);
            r.Draw(*canvas, Box(), nullptr, nullptr, 0, 0);
            pango.Build();
            return SameLines(state, r, pango);
        },
        [&] {
            // The caches are emptied inside the timed callback, so the cost of clearing them
            // counts along with parsing, layout and drawing.
            ClearFontCaches();
            R r(BaseStyle());
            r.Parse(page);
            r.Draw(*canvas, Box(), nullptr, nullptr, 0, 0);
        },
        [&] {
            // Build releases the old font map and makes a new one, so each run pays for both.
            pango.Build();
            pango.Draw();
        },
        [&] { std::memcpy(dst.data(), src.data(), src.size()); });
}
BENCHMARK(BM_TextBoxColdPango)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TextBoxWarmPango(benchmark::State& state) {
    if (!OpenArchive()) return state.SkipWithError("no resource archive");
    auto canvas = Canvas();
    R r(BaseStyle());
    r.Parse(Page(false).c_str());
    SPango pango;
    // Built once. The check below then draws both sides, so their layouts exist before the redraw
    // callbacks run.
    pango.Build();
    std::vector<u8> src(1920 * 1080 * 4, 1), dst(src.size());
    SRow row{"40-line mark-up box, unchanged redraw", "1920x1080 RGBA u8, 16 px, ~2000 chars", 1, PangoVersion() + " (same layout)",
             "same line breaks"};
    RunJob(
        state, row,
        [&] {
            r.Draw(*canvas, Box(), nullptr, nullptr, 0, 0);
            pango.Draw();
            return SameLines(state, r, pango);
        },
        [&] { r.Draw(*canvas, Box(), nullptr, nullptr, 0, 0); }, [&] { pango.Draw(); },
        [&] { std::memcpy(dst.data(), src.data(), src.size()); });
}
BENCHMARK(BM_TextBoxWarmPango)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

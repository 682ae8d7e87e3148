/*
 * Supplies the inputs of a text run: a fixed marked-up string, a base style, a cleared canvas and
 * the layout rectangle. The string and rectangle depend on constants alone, so runs stay
 * comparable, while style and cache clearing both go through the single CVxStyleManager instance.
 */
#pragma once
// The text benchmarks' page: about 2,000 characters of mark-up in regular,
// bold and oblique at 16 px, laid out in a 40-line box on a 1920 x 1080
// RGBA canvas.
#include <memory>
#include <string>

#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/VxTextRenderer.h"
#include "imaging/markup/text/VxFont.h"
#include "imaging/markup/text/VxResourceFile.h"
#include "imaging/markup/text/VxStyleManager.h"

namespace vxtextbench {

constexpr f32 kSize = 16.0f;
constexpr i32 kBoxLeft = 40, kBoxTop = 40, kBoxWidth = 440;

inline bool OpenArchive() { return CVxResourceFile::Open(VX_BENCH_RESOURCE_FILE); }

// Words in turn plain, <b>bold</b> and <i>oblique</i>; text only, for both sides.
inline std::string Page(bool pangoMarkup) {
    static const char* const words[] = {"grading",    "colour", "frame",     "buffer", "layer", "shader", "lattice",
                                        "curve",      "wheel",  "exposure",  "gamma",  "lift",  "gain",   "offset",
                                        "saturation", "hue",    "luminance", "matte",  "key",   "window"};
    std::string out;
    size_t chars = 0;
    for (int i = 0; chars < 2000; ++i) {
        // 7 shares no factor with 20, so all twenty words appear before one repeats; i = 0, 1, 2,
        // 3 picks entries 0, 7, 14, 1.
        const std::string w = words[(i * 7) % 20];
        const int kind = i % 5;
        if (i) out += ' ';
        if (kind == 1)
            out += (pangoMarkup ? "<b>" : "<b>") + w + "</b>";
        else if (kind == 3)
            out += (pangoMarkup ? "<i>" : "<i>") + w + "</i>";
        else
            out += w;
        // Counts the word and one space but not the tags, so the visible text sets the page's
        // length.
        chars += w.size() + 1;
    }
    return out;
}

// Each call allocates a new style, which the receiver owns.
inline CVxTextStyle* BaseStyle() {
    return new CVxTextStyle("p", CVxTextStyle::kFont | CVxTextStyle::kSize | CVxTextStyle::kParagraph,
                            CVxStyleManager::GetInstance().GetFont(CVxStyleManager::kRegular), kSize, 0xFFFFFFFFu, 0, CVxTextStyle::kLeft,
                            0);
}

inline void ClearFontCaches() {
    // A slot without a font is skipped.
    for (u32 k = 0; k < 3; ++k)
        if (CVxFont* f = CVxStyleManager::GetInstance().GetFont(k)) f->ClearCache();
}

inline std::unique_ptr<CVxSimpleFrameBuffer> Canvas() {
    std::unique_ptr<CVxSimpleFrameBuffer> c(CVxSimpleFrameBuffer::Create(1920, 1080, 4, false));
    c->Clear(0xFF000000u);
    return c;
}

// Takes edges, not sizes: x from 40 to 480, y from 40 to 1040.
inline CVxRect Box() { return CVxRect(kBoxLeft, kBoxTop, kBoxLeft + kBoxWidth, 1040); }

}  // namespace vxtextbench

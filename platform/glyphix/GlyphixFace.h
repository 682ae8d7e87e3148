#pragma once
// What the font engine and the graphics manager share about one face: the
// FreeType face, its HarfBuzz font and the outline boxes already asked for.
// Used under the font owner's lock.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/glyphix/Glyphix.h"

namespace Glyphix {

struct SLibrary;

struct SFace {
    std::shared_ptr<SLibrary> library;  // outlives every face
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
    // Outline box of a glyph in font units: xMin, yMin, xMax, yMax.
    std::unordered_map<std::uint32_t, FT_BBox> boxes;
};

class FontAccess {
public:
    static SFace& Of(Font& font) { return *static_cast<SFace*>(font.m_pFace); }
};

}  // namespace Glyphix

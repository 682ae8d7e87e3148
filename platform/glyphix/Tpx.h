#pragma once
// The host's graphics manager: text runs of a font under a transform
// [s 0 0 s 0 0], their bounding box, and drawing them into a raster port
// over 4-byte memory. Runs shape with the font's own rules; glyphs sit at
// whole-pixel pen positions and overlapping coverage adds up, saturating.
// Lines (CR, LF, CR-LF, LF-CR end one) are left-aligned and one line
// height plus a pixel apart, the origin on the last line's baseline.
// Callers hold the font's owner lock around every call.
#include <cstdint>
#include <vector>

#include "platform/glyphix/Glyphix.h"

namespace TPX {

struct SMatrix {
    double a, b, c, d, tx, ty;
};

// Pixels, y up from the origin; x1 and y1 exclusive.
struct SBox {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class TextRun {
public:
    // Throws VEM::TMBException for a transform other than [s 0 0 s 0 0]
    // with a finite s in (0, 1e6].
    TextRun(Glyphix::Font& font, const char* utf8, std::uint32_t length, const SMatrix& transform);

    SBox GetBounds() const { return m_Bounds; }

    struct SGlyph {
        std::uint32_t id;
        std::int32_t x, y;  // pen position in whole pixels
    };
    const std::vector<SGlyph>& Glyphs() const { return m_Glyphs; }
    Glyphix::Font& GetFont() const { return m_Font; }
    double GetSize() const { return m_dSize; }

private:
    Glyphix::Font& m_Font;
    double m_dSize;
    std::vector<SGlyph> m_Glyphs;
    SBox m_Bounds;
};

// One bitmap of width x height pixels of 4 bytes, rows bottom up.
class RasterPort {
public:
    RasterPort(void* memory, std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel);
    std::uint8_t* Memory() const { return m_pMemory; }
    std::uint32_t Width() const { return m_uWidth; }
    std::uint32_t Height() const { return m_uHeight; }

private:
    std::uint8_t* m_pMemory;
    std::uint32_t m_uWidth, m_uHeight;
};

// Draws the run with its bounding box's corner (x0, y0) at the port's
// bottom-left: coverage into every byte of the pixel. Throws
// VEM::TMBException when the engine fails.
void DrawRun(RasterPort& port, const TextRun& run);

// The advance of the text at size s in whole pixels, shaping only.
std::int32_t MeasureAdvance(Glyphix::Font& font, const char* utf8, std::uint32_t length, double size);

// Test hook: runs drawn since the start of the process.
std::uint64_t RenderCount();

}  // namespace TPX

#pragma once
// The host's font engine: a font opened from a data store, with its design
// units per em and its font-wide ascent and descent. Fonts are counted by
// reference. Opening and closing fonts may run on any thread; one font is
// used by one thread at a time (its owner's lock).
#include <cstdint>

#include "platform/glyphix/Vem.h"

namespace Glyphix {

struct SFontInfo {
    std::uint32_t unitsPerEm = 0;
};

// Per em: ascent above the baseline positive, descent below it negative.
struct SFontMetrics {
    double ascent = 0.0;
    double descent = 0.0;
};

class Font {
public:
    // A font (one reference) from the store's bytes, or null when they hold
    // none. Throws VEM::TMBException when the binding layer is down.
    static Font* Open(const VEM::DataStoreRef& store);

    void AddRef();
    void Release();

    SFontInfo GetInfo() const;
    SFontMetrics GetMetrics() const;

    // The engine's own face (FreeType's FT_Face), for the graphics manager.
    void* Face() const { return m_pFace; }

private:
    Font(const VEM::DataStoreRef& store, void* face);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    VEM::DataStoreRef m_Store;
    void* m_pFace;
    void* m_pShaper = nullptr;  // HarfBuzz font, made on first use
    int m_iRefs = 1;
    friend class FontAccess;
};

// The shared FreeType library of the engine.
void* Library();

// Test hook: the next Open finds no font.
void FailNextOpen();

}  // namespace Glyphix

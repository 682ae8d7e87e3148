/*
 * Opens a font from a data store's bytes as a FreeType face paired with a HarfBuzz font, and reads
 * units and metrics from that face. One library object, created on first use, serves every face
 * and lends its mutex to Open and the destructor. Both engines read the bytes in place, so the
 * Font holds the store until its own destruction.
 */
#include "platform/glyphix/Glyphix.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/glyphix/GlyphixFace.h"

namespace Glyphix {

// One FreeType library; faces are made and destroyed under one mutex, each
// face is then used under its font owner's lock.
struct SLibrary {
    std::mutex mutex;
    FT_Library library = nullptr;
    std::atomic<bool> failNext{false};
    SLibrary() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~SLibrary() {
        if (library) FT_Done_FreeType(library);
    }
};

// Shared with every font, so that fonts destroyed at process exit (after
// this static) still find their library.
const std::shared_ptr<SLibrary>& LibRef() {
    static const std::shared_ptr<SLibrary> l = std::make_shared<SLibrary>();
    return l;
}

SLibrary& Lib() { return *LibRef(); }

void* Library() { return Lib().library; }

void FailNextOpen() { Lib().failNext = true; }

Font* Font::Open(const VEM::DataStoreRef& store) {
    if (!VEM::IsInitialized()) throw VEM::TMBException("binding layer not initialised");
    if (!store) throw VEM::TMBException("null data store");
    SLibrary& l = Lib();
    if (!l.library) throw VEM::TMBException("font engine not started");
    if (l.failNext.exchange(false)) return nullptr;
    VEM::DataStore::SBlock block;
    if (!store->GetBlock(0, block) || !block.data || block.size == 0) return nullptr;
    SFace* f = new SFace;
    f->library = LibRef();
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        if (FT_New_Memory_Face(l.library, block.data, FT_Long(block.size), 0, &f->face) != 0) f->face = nullptr;
        // Only outline fonts with a design size are of use here.
        if (f->face && (!FT_IS_SCALABLE(f->face) || f->face->units_per_EM == 0)) {
            FT_Done_Face(f->face);
            f->face = nullptr;
        }
    }
    if (!f->face) {
        delete f;
        return nullptr;
    }
    // The blob points at the bytes without copying them. Each HarfBuzz object holds a reference to
    // the one it was made from, so the local references can go and the shaper alone keeps the
    // chain alive.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(block.data), block.size, HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    f->shaper = hb_font_create(face);
    hb_face_destroy(face);
    return new Font(store, f);
}

Font::Font(const VEM::DataStoreRef& store, void* face) : m_Store(store), m_pFace(face) {}

Font::~Font() {
    SFace* f = static_cast<SFace*>(m_pFace);
    hb_font_destroy(f->shaper);
    {
        // The lock must end before f is deleted: f may hold the last reference to the library, and
        // with it this mutex.
        std::lock_guard<std::mutex> lock(f->library->mutex);
        FT_Done_Face(f->face);
    }
    delete f;
}

void Font::AddRef() { std::atomic_ref<int>(m_iRefs).fetch_add(1); }

void Font::Release() {
    // fetch_sub returns the count before the decrement, so 1 means the last reference.
    if (std::atomic_ref<int>(m_iRefs).fetch_sub(1) == 1) delete this;
}

SFontInfo Font::GetInfo() const { return {static_cast<SFace*>(m_pFace)->face->units_per_EM}; }

SFontMetrics Font::GetMetrics() const {
    const FT_Face face = static_cast<SFace*>(m_pFace)->face;
    // Never zero, since Open refuses such faces.
    const double units = face->units_per_EM;
    return {face->ascender / units, face->descender / units};
}

}  // namespace Glyphix

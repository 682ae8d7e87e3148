// The shared template cache: one record per effect per process, built the
// same way for every engine.
#include "imaging/cpuengine/detail/VxEffectTemplateCache.h"

#include <atomic>

#include "imaging/foundation/files/VxPath.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxShaderManager.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {
// Bumped after each parse and read only as a count; no other data depends on its order, so relaxed
// access is enough.
std::atomic<u64> g_Parses{0};
}

// Used by VxBuildEffectTemplateRecord in place of a shader-manager lookup. The script scales
// BlackLevel by Exposure per channel, so 0.1 with an exposure of 2 becomes 0.2, and w is left
// alone.
const char* VxBuiltInColorSpaceTemplate() {
    return "<texturelist name=\"MatrixLUT\" unit=6 extern=1 default=\"\">\n"
           "<texturelist name=\"BaseLUT\" unit=3 extern=1 default=\"\">\n"
           "<extern name=\"InputCurve\" default=0>\n"
           "<extern name=\"BlackLevel\" default=\"0,0,0,0\">\n"
           "<extern name=\"Exposure\" default=\"1,1,1,1\">\n"
           "<extern name=\"matrixR\" default=\"1,0,0,0\">\n"
           "<extern name=\"matrixG\" default=\"0,1,0,0\">\n"
           "<extern name=\"matrixB\" default=\"0,0,1,0\">\n"
           "<QUORANcript>\n"
           "BlackLevel.x = BlackLevel.x * Exposure.x;\n"
           "BlackLevel.y = BlackLevel.y * Exposure.y;\n"
           "BlackLevel.z = BlackLevel.z * Exposure.z;\n"
           "</QUORANcript>\n";
}

// Built on first use, which C++ makes thread-safe; the cache's contents are guarded by
// GetSharedTemplateCacheMutex, which must be held around Find and Set.
CVxDeletingIndex<SVxCachedTemplate>& GetSharedTemplateCache() {
    static CVxDeletingIndex<SVxCachedTemplate> cache(128);
    return cache;
}

CVxMutex& GetSharedTemplateCacheMutex() {
    static CVxMutex mutex;
    return mutex;
}

std::unique_ptr<SVxCachedTemplate> VxBuildEffectTemplateRecord(const CVxString& effect, u32 algorithmVersion) {
    auto record = std::make_unique<SVxCachedTemplate>();
    record->passes = effect;
    // Declared before parsing so the template's script compiles against them.
    record->interpreter.SetVariable("__PixelSize", nullptr, 1.0);
    record->interpreter.SetVariable("__AlgorithmVersion", nullptr, f64(algorithmVersion));
    CVxString text;
    if (effect.Compare("QUORAN.ColorSpace", 1) == 0) {
        text = VxBuiltInColorSpaceTemplate();
    } else {
        CVxShaderTemplate* entry = CVxShaderManager::GetInstance(CVxString()).FindTemplate(effect);
        // An unknown effect gives null and nothing is cached, so the next request looks it up
        // again.
        if (!entry) return nullptr;
        text = entry->GetText();
        record->folder = GetPathFolder(entry->GetPath());
    }
    // Parameter values land in this scratch storage and are dropped; the record keeps the
    // textures, tables, interpreter state, passes and pixel size.
    CVxShaderParamStorage scratch;
    CVxSimpleTemplateParser parser;
    parser.Parse(text, &scratch, &record->textures, &record->lookupTables, &record->interpreter, &record->passes, &record->minPixelSize);
    g_Parses.fetch_add(1, std::memory_order_relaxed);
    return record;
}

const SVxCachedTemplate* VxFindOrBuildEffectTemplate(const CVxString& effect, u32 algorithmVersion) {
    CVxDeletingIndex<SVxCachedTemplate>& cache = GetSharedTemplateCache();
    CVxMutex& mutex = GetSharedTemplateCacheMutex();
    {
        CVxMutexLock lock(mutex);
        if (const SVxCachedTemplate* hit = cache.Find(effect)) return hit;
    }
    // Parsed without the lock: two threads may build the same record.
    std::unique_ptr<SVxCachedTemplate> made = VxBuildEffectTemplateRecord(effect, algorithmVersion);
    if (!made) return nullptr;
    CVxMutexLock lock(mutex);
    // Another thread may have stored its record during the parse. That one wins and ours is freed,
    // so pointers already handed out are not replaced.
    if (const SVxCachedTemplate* hit = cache.Find(effect)) return hit;
    SVxCachedTemplate* kept = made.get();
    // Ownership moves only when Set succeeds: on failure made still frees the record, and on
    // success release stops a second delete.
    if (!cache.Set(effect, made.get())) return nullptr;
    made.release();
    return kept;
}

u64 VxEffectTemplateParseCount() { return g_Parses.load(std::memory_order_relaxed); }

}  // namespace Tintora

VX_NAMESPACE_END

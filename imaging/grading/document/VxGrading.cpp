/*
 * Builds, copies and destroys a grading document, renders it, and keeps its list of lookup tables
 * in step with the layers that name them. Rendering writes a program text while the document lock
 * is held, then passes it, with a provider holding the inputs, to the registered render services.
 * Table syncing walks the keyframes, drops tables that are no longer named and may hand the host a
 * new blob. The look text and the questions at a time share the animation's current time, which
 * they move under the same lock. Engine creation and rendering yield null or false until render
 * services are registered.
 */
#include "imaging/grading/document/VxGrading.h"

#include <cfloat>
#include <cstring>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/framebuffer/VxFrameBuffer.h"
#include "imaging/grading/document/VxLookFile.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxLayerRules.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "imaging/storage/VxPropertyList.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

IVxEmbeddingCallback::~IVxEmbeddingCallback() = default;

// ---- lifetime ----

CGrading::CGrading() : m_pLock(new CVxMutex), m_dLookTextTime(DBL_MAX) {
    m_Guid.Generate();
    // Until a layout is filled in, GetParameterLayer answers kNoLayer for each id.
    for (u32& l : m_Layout) l = kNoLayer;
}

CGrading* CGrading::Create(u32 version) {
    auto* g = new CGrading;
    g->m_uVersion = version;
    g->m_pAnimation = new CVxGradingAnimation;
    g->m_pProperties = new CVxPropertyList;
    return g;
}

// Delegating to the default constructor gives the copy its own lock and GUID before anything is
// copied. Tables are duplicated, not shared, because each document deletes the ones in its own
// list.
CGrading::CGrading(const CGrading& other) : CGrading() {
    m_uVersion = other.m_uVersion;
    m_bEmbeddedChanged = other.m_bEmbeddedChanged;
    m_bHDR = other.m_bHDR;
    if (other.m_pAnimation) {
        m_pAnimation = new CVxGradingAnimation(*other.m_pAnimation);
        m_pAnimation->SetTimeMapper(other.m_pAnimation->GetTimeMapper());
    }
    for (auto* n = other.m_LUTs.GetHead(); n; n = n->pNext) m_LUTs.AddTail(new CVx3DLUT(*n->pData));
    if (other.m_pProperties) {
        m_pProperties = new CVxPropertyList;
        m_pProperties->CopyFrom(*other.m_pProperties, true, CVxString(), false);
    }
}

CGrading::~CGrading() {
    // The animation is let go through Release, while the property list and lock are plainly
    // deleted. Either pointer may still be null when the document came from the bare constructor.
    if (m_pAnimation) m_pAnimation->Release();
    delete m_pProperties;
    delete m_pLock;
}

// ---- engines ----

CVxCPUCompositingEngine* CGrading::CreateCPUEngine(const SVxColorManagementSettings& settings) {
    IVxRenderServices* s = GetRenderServices();
    return s ? s->CreateCPUEngine(settings) : nullptr;
}

CVxKGCompositingEngine* CGrading::CreateDeviceEngine(const SVxColorManagementSettings& settings) {
    IVxRenderServices* s = GetRenderServices();
    return s ? s->CreateDeviceEngine(settings) : nullptr;
}

// Without services or an engine, out keeps whatever the caller put in it.
void CGrading::GetEngineColorManagementSettings(CVxCPUCompositingEngine** engine, SVxColorManagementSettings& out) {
    IVxRenderServices* s = GetRenderServices();
    if (s && engine && *engine) s->GetColorManagementSettings(*engine, out);
}

// ---- rendering ----

bool CGrading::RenderOnCPU(CVxCPUCompositingEngine** engine, CVxFrameBuffer* output, f64 time, u64 engineArgument) {
    (void)engineArgument;  // the engine's render takes no such argument
    IVxRenderServices* s = GetRenderServices();
    if (!s || !engine || !*engine || !output || !m_pAnimation) return false;
    IVxRenderProvider* provider = s->CreateProvider();
    if (!provider) return false;
    // The name given here must match the one the program text starts with, since that is how the
    // program refers to its input.
    provider->SetFrameBuffer("frame", output, nullptr);
    CVxString program("frame");
    {
        // BuildRenderScript expects the caller to hold this lock. The scope ends before bRender,
        // so the lock is not held while the engine works.
        CVxMutexLock lock(*m_pLock);
        CVxGradingParamStorage* selected = nullptr;
        BuildRenderScript(program, *provider, time, nullptr, nullptr, nullptr, kNoLayer, 0, 30.0, kNoLayer, false, &selected);
    }
    const u32 size[2] = {output->GetWidth(), output->GetHeight()};
    // The rectangle covers the whole output: a 1920 by 1080 buffer gives {0, 0, 1920, 1080}.
    const i32 rect[4] = {0, 0, i32(size[0]), i32(size[1])};
    const bool ok = s->bRender(*engine, program, provider, size, size, rect, output, nullptr, nullptr, false, 0, false, 1.0, m_uVersion);
    delete provider;
    return ok;
}

bool CGrading::RenderOnDevice(CVxKGCompositingEngine** engine, void* hostFrame, f64 scriptTime, u32 engineFlags, f64 engineTime) {
    IVxRenderServices* s = GetRenderServices();
    if (!s || !engine || !*engine || !hostFrame || !m_pAnimation) return false;
    IVxRenderProvider* provider = s->CreateProvider();
    if (!provider) return false;
    provider->SetVideoFrame("frame", hostFrame);
    CVxString program("frame");
    {
        CVxMutexLock lock(*m_pLock);
        CVxGradingParamStorage* selected = nullptr;
        BuildRenderScript(program, *provider, scriptTime, nullptr, nullptr, nullptr, kNoLayer, 0, 30.0, kNoLayer, false, &selected);
    }
    const bool ok = s->bRender(*engine, program, provider, hostFrame, engineFlags, engineTime, m_uVersion);
    // The provider has to outlive bRender, which reads from it, so it is deleted only after the
    // result is known.
    delete provider;
    return ok;
}

// ---- LUTs ----

CVx3DLUT* CGrading::FindLUT(const CVxString& filename) const {
    for (auto* n = m_LUTs.GetHead(); n; n = n->pNext)
        if (n->pData->GetFilename().Compare(filename, 2) == 0) return n->pData;
    return nullptr;
}

void CGrading::SyncLUTs(IVxEmbeddingCallback* callback) {
    std::vector<CVx3DLUT*> removal;
    // Each held table starts as a candidate for removal; a layer that names it clears its entry.
    // Tables loaded during the walk never enter this vector, so they survive the cleanup.
    for (auto* n = m_LUTs.GetHead(); n; n = n->pNext) removal.push_back(n->pData);
    if (m_pAnimation) {
        for (u32 k = 0; k < m_pAnimation->GetKeyframeCount(); ++k) {
            CVxGradingParamStorage* keyframe = m_pAnimation->GetKeyframe(k);
            for (u32 i = 0; i < keyframe->GetLayerCount(); ++i) {
                if (keyframe->GetLayer(i)->GetEffectName().Compare("LUT", 1) != 0) continue;
                const CVxValue* value = keyframe->GetLayer(i)->FindValue("LUT");
                if (!value) continue;
                const CVxString text = value->GetString();
                if (text.IsEmpty()) continue;
                const CVxString file = GetPathFileName(text);
                if (IsBuiltInLookName(file)) {
                    // Built-in looks are referenced by name only.
                    if (!(text == file)) keyframe->GetLayerForWrite(i)->SetString("LUT", file, CVxString());
                    continue;
                }
                if (CVx3DLUT* held = FindLUT(text)) {
                    for (CVx3DLUT*& r : removal)
                        if (r == held) r = nullptr;
                    continue;
                }
                // Relative names resolve only under the LUT folders (the loader's rule).
                auto* lut = new CVx3DLUT;
                if (lut->LoadFromFile(text, false, 0, true)) {
                    // The table is filed under the exact layer text, so FindLUT matches it for
                    // later layers and later syncs. If loading fails, the layer keeps its value
                    // and the next sync tries again.
                    lut->SetFilename(text);
                    m_LUTs.AddTail(lut);
                } else {
                    delete lut;
                }
            }
        }
    }
    for (CVx3DLUT* r : removal)
        if (r) delete m_LUTs.RemoveAt(m_LUTs.Find(r));
    if (!callback) return;

    bool rebuild;
    if (m_EmbeddedIds.GetCount() != 0 && m_EmbeddedIds.GetCount() == m_LUTs.GetCount()) {
        rebuild = false;
        // Stored ids are hash text followed by file name, so a prefix match compares contents and
        // ignores a rename. One table without a match forces a new blob, and so does an empty
        // hash.
        for (auto* n = m_LUTs.GetHead(); n && !rebuild; n = n->pNext) {
            const CVxString hash = n->pData->GetContentHashText();
            bool found = false;
            for (auto* e = m_EmbeddedIds.GetHead(); e && !found; e = e->pNext)
                found = !hash.IsEmpty() && e->pData->StartsWith(hash.GetText(), false);
            rebuild = !found;
        }
    } else {
        rebuild = m_bEmbeddedChanged != 0;
    }
    if (!rebuild) {
        m_bEmbeddedChanged = 0;
        return;
    }
    std::vector<u8> blob;
    u64 total = 0;
    // Each record is a 16-byte hash, a 4-byte length and the table. Tables of 100 and 50 bytes
    // need 120 + 70 = 190 bytes. The sum is 64-bit so that it cannot wrap before the check below.
    for (auto* n = m_LUTs.GetHead(); n; n = n->pNext) total += 20 + u64(n->pData->GetVTX3Size());
    if (total > 0xFFFFFFFFu) return;  // the host's blob size is 32-bit: keep the old blob
    blob.resize(size_t(total));
    size_t at = 0;
    for (auto* n = m_LUTs.GetHead(); n; n = n->pNext) {
        const CVx3DLUT& lut = *n->pData;
        const u8* hash = lut.GetContentHash();
        if (hash)
            std::memcpy(&blob[at], hash, 16);
        else
            std::memset(&blob[at], 0, 16);
        const u32 length = lut.GetVTX3Size();
        // The length is stored lowest byte first whatever the processor: 0x00012345 becomes 45 23
        // 01 00.
        for (u32 b = 0; b < 4; ++b) blob[at + 16 + b] = u8(length >> (8 * b));
        if (!lut.IsEmpty()) lut.WriteVTX3(&blob[at + 20]);
        at += 20 + length;
    }
    if (!m_LUTs.IsEmpty()) {
        m_EmbeddedIds.RemoveAll();
        for (auto* n = m_LUTs.GetHead(); n; n = n->pNext)
            m_EmbeddedIds.AddTail(new CVxString(n->pData->GetContentHashText() + n->pData->GetFilename()));
    }
    // The blob is a local vector that dies on return, so the host has to copy the bytes during
    // this call.
    callback->SetBlob(blob.empty() ? nullptr : blob.data(), u32(blob.size()));
    m_bEmbeddedChanged = 0;
}

u32 CGrading::GetLUTDependency() const {
    // One table whose name has this prefix decides the answer, even when others come from files,
    // so this test runs before the weaker one.
    for (auto* n = m_LUTs.GetHead(); n; n = n->pNext)
        if (n->pData->GetFilename().StartsWith("LUT: ")) return 2;
    if (!m_LUTs.IsEmpty() || (m_pAnimation && m_pAnimation->IsAnimated())) return 1;
    return 0;
}

// ---- text forms ----

const CVxString& CGrading::GetLookXMLAt(f64 t) {
    // The result refers to m_Scratch, so a later call that rewrites the text changes what an
    // earlier caller sees.
    if (m_Scratch.StartsWith("<Tintora>") || t != m_dLookTextTime || m_Scratch.IsEmpty()) {
        m_dLookTextTime = t;
        if (m_pAnimation) {
            CVxGradingParamStorage* current;
            {
                // Setting the time and fetching the keyframe belong under one lock, or another
                // evaluation could move the time in between.
                CVxMutexLock lock(*m_pLock);
                m_pAnimation->SetTime(t);
                current = m_pAnimation->GetCurrentKeyframe();
            }
            if (current) WriteLookXML(*current, m_Scratch, nullptr, 8);
        }
    }
    return m_Scratch;
}

// ---- questions at a time ----

namespace {

// DBL_MAX tests the stored keyframes and leaves the animation's time alone; with no keyframes,
// "every" gives true and "any" false. Other times test the current keyframe and the next one, if
// present. If only the first of the two passes, "any" is true and "every" false.
template <class F>
bool AtTime(CVxGradingAnimation* animation, CVxMutex& lock, f64 t, F test, bool every) {
    if (!animation) return false;
    if (t == DBL_MAX) {
        for (u32 i = 0; i < animation->GetKeyframeCount(); ++i) {
            const bool r = test(*animation->GetKeyframe(i));
            if (every && !r) return false;
            if (!every && r) return true;
        }
        return every;
    }
    CVxMutexLock hold(lock);
    animation->SetTime(t);
    CVxGradingParamStorage* a = animation->GetCurrentKeyframe();
    CVxGradingParamStorage* b = animation->GetNextKeyframe();
    if (every) return a && test(*a) && (!b || test(*b));
    return (a && test(*a)) || (b && test(*b));
}

}  // namespace

// One neighbouring keyframe with a mask is enough here, whereas the two questions below need both
// neighbours to agree.
bool CGrading::UsesVectorMaskAt(f64 t) {
    return AtTime(
        m_pAnimation, *m_pLock, t, [](const CVxGradingParamStorage& g) { return g.UsesVectorMask(); }, false);
}

bool CGrading::IsNoOpAt(f64 t) {
    return AtTime(
        m_pAnimation, *m_pLock, t, [](const CVxGradingParamStorage& g) { return IsGradingNoOp(g, true); }, true);
}

bool CGrading::CanBakeToLUTAt(f64 t) {
    return AtTime(
        m_pAnimation, *m_pLock, t, [](const CVxGradingParamStorage& g) { return CanBakeToLUT(g); }, true);
}

// ---- library set-up ----

void CGrading::InitializeFolders(const CVxString& templateFolder, const CVxString& lutFolder, u64 sharedCacheLimit) {
    static bool s_bDone = false;
    if (s_bDone) return;
    // The flag is set before the work, so render services must be registered before the first call
    // to receive the template folder.
    s_bDone = true;
    auto absolute = [](const CVxString& folder) {
        // The four-character long-path prefix is removed: "\\?\C:\Looks" becomes "C:\Looks". An
        // empty folder stays empty instead of turning into the current folder.
        if (folder.StartsWith("\\\\?\\")) return folder.Mid(4);
        if (folder.IsEmpty()) return folder;
        CVxString out;
        MakeAbsolutePath(out, folder, GetCurrentFolder());
        return out;
    };
    const CVxString templates = absolute(templateFolder);
    // An empty LUT folder falls back to the template folder; if both are empty, the global setting
    // is left alone.
    const CVxString luts = lutFolder.IsEmpty() ? templates : absolute(lutFolder);
    if (IVxRenderServices* s = GetRenderServices()) s->SetTemplateFolder(templates);
    if (!luts.IsEmpty()) CVxGlobalSettings::Instance().SetFirstLUTFolder(luts);
    CVx3DLUT::SetSharedCacheLimit(sharedCacheLimit);
}

}  // namespace Tintora

VX_NAMESPACE_END

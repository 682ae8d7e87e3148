// Outside colour decisions into a document (the two file parameters, the
// creators from looks, CDL, LUT data and camera LUTs) and one out (cube
// export), with the table of built-in look LUTs kept by name.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/foundation/strings/detail/VxLocale.h"
#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/document/VxLookFile.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxCDLReader.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxKvColorTemplate.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "imaging/storage/VxXMLFile.h"

// Brings outside looks into the grading by turning each source into a LUT or CDL layer, or a group
// of layers, and passing it to ApplyLook. SetFileParameter does this on an open document, while
// the creators start from a template document of version 3 or, for a look that is a full grading,
// use it as the keyframe itself. Camera data is first converted to a VTX3 image and then follows
// the path of other LUT data. Tables whose content hash is in the built-in list are referred to by
// name and not stored in the document. Access to that list goes through one mutex.
VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

struct SReleaser {
    void operator()(CVxGradingParamStorage* g) const { g->Release(); }
};
using GradingPtr = std::unique_ptr<CVxGradingParamStorage, SReleaser>;

struct SBuiltInLook {
    CVxString name;
    u8 hash[16];
};

// Ships empty: the names and hashes belong to the look collection.
CVxMutex g_BuiltInLock;
// Created on first use, so it does not depend on the order in which static objects are built.
// Callers hold g_BuiltInLock while they use the returned reference.
std::vector<SBuiltInLook>& BuiltInLooks() {
    static std::vector<SBuiltInLook> table;
    return table;
}

// The camera file stores its numbers highest byte first, while the VTX3 image is written lowest
// byte first by PutLE32. BEF32 and PutF32 copy the bits with memcpy, so no value is converted on
// the way.
u32 BE32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]); }
f32 BEF32(const u8* p) {
    const u32 v = BE32(p);
    f32 f;
    std::memcpy(&f, &v, 4);
    return f;
}
// Takes the pointer by reference and moves it on by four bytes, so successive calls write one
// field after another.
void PutLE32(u8*& out, u32 v) {
    for (u32 b = 0; b < 4; ++b) *out++ = u8(v >> (8 * b));
}
void PutF32(u8*& out, f32 f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    PutLE32(out, v);
}

// File parameters and look files name files the host chose; relative names
// resolve under the looks folder and cannot climb out of it, and only
// regular files are read.
bool ResolveInputFile(const CVxString& name, CVxString& out) {
    // An absolute path is used in its normalised form, a relative one must resolve under the looks
    // folder. An empty name is refused early. On false, out may already have been changed.
    CVxString n(name);
    n.NormalizePath();
    if (n.IsEmpty()) return false;
    if (IsAbsolutePath(n))
        out = n;
    else if (!ResolveUnderFolder(out, name, CVxGlobalSettings::Instance().GetLooksFolder()))
        return false;
    struct stat st;
    return ::stat(VxToNativePath(out).GetText(), &st) == 0 && S_ISREG(st.st_mode);
}

// The caller owns the new layer. Its "LUT" value is only a name; the table is looked up by it
// elsewhere.
CVxShaderParamStorage* NewLUTLayer(const CVxString& name) {
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName("LUT");
    l->SetString("LUT", name, CVxString());
    return l;
}

}  // namespace

// ---- built-in looks ----

bool CGrading::IsBuiltInLookName(const CVxString& name) {
    if (name.IsEmpty()) return false;
    CVxMutexLock lock(g_BuiltInLock);
    for (const SBuiltInLook& row : BuiltInLooks())
        if (row.name.Compare(name, 2) == 0) return true;
    return false;
}

bool CGrading::FindBuiltInLookByHash(const u8* hash, CVxString* name) {
    if (!hash) return false;
    CVxMutexLock lock(g_BuiltInLock);
    for (const SBuiltInLook& row : BuiltInLooks())
        if (std::memcmp(row.hash, hash, 16) == 0) {
            // Copied while the lock is held, as the row may be gone once it is released. If no row
            // matches, the caller's name stays unchanged.
            if (name) *name = row.name;
            return true;
        }
    return false;
}

void CGrading::AddBuiltInLook(const CVxString& name, const u8 (&hash)[16]) {
    CVxMutexLock lock(g_BuiltInLock);
    SBuiltInLook row;
    row.name = name;
    std::memcpy(row.hash, hash, 16);
    // Duplicates are not filtered out. Both lookups stop at the first match, so for two rows with
    // one hash the earlier name is given.
    BuiltInLooks().push_back(row);
}

void CGrading::ClearBuiltInLooks() {
    CVxMutexLock lock(g_BuiltInLock);
    BuiltInLooks().clear();
}

// ---- file parameters ----

void CGrading::ApplyLUTLook(const CVxString& name) {
    // The layer exists only to produce the undo data that ApplyLook takes as a look; both are
    // given up again before returning.
    std::unique_ptr<CVxShaderParamStorage> layer(NewLUTLayer(name));
    CVxUndoData* data = layer->GetUndoData();
    ApplyLook(data, CVxString());
    data->Release();
}

i32 CGrading::SetFileParameter(u32 id, const CVxString& path, bool compareFullPaths) {
    // Only id 1, the input LUT, and id 14, the look, name files. The result is 0 when the
    // parameter cannot be set and 1 when it is set or already had this value.
    if ((id != 1 && id != 14) || !m_pAnimation) return 0;
    EnsureColorGroup();
    if (m_Layout[id] == kNoLayer) return 0;
    m_pAnimation->MakeUnique();
    CVxGradingParamStorage& K = *m_pAnimation->GetKeyframe(0);
    CVxShaderParamStorage* L = K.GetLayerForWrite(m_Layout[id]);
    bool embed = true;
    CVxString P(path);
    bool F = compareFullPaths;
    // The 8 characters of "noembed:" are cut off and remembered as the embed flag, so the stored
    // path is the plain one.
    if (P.StartsWith("noembed:", false)) {
        P.DeleteLeft(8);
        embed = false;
    } else if (IsAbsolutePath(P) && P.Find("Tintora") >= 0 && IsBuiltInLookName(GetPathFileName(P))) {
        // An installed copy of a built-in look is reduced to its file name, and compared by that
        // alone, so the document does not depend on the folder it came from.
        P = GetPathFileName(P);
        F = false;
    }
    if (CVxValue* v = L->FindValueForWrite("__Embed"))
        v->SetBool(embed);
    else
        L->SetString("__Embed", embed ? "1" : "0", CVxString());

    const char* valueName = id == 1 ? "LUT" : "__Preset";
    if (CVxValue* v = L->FindValueForWrite(valueName)) {
        const CVxString text = v->GetString();
        const bool same = F ? text.Compare(P, 2) == 0 : GetPathFileName(text).Compare(GetPathFileName(P), 2) == 0;
        // An unchanged value returns before any file is read. Unless full paths are compared,
        // /a/x.cube and /b/x.cube count as the same. For an empty path, a stored "*" already means
        // no look, but other stored text must still be cleared, even if its file name part is
        // empty, as in "dir/".
        if ((same && !(P.IsEmpty() && !text.IsEmpty() && text != "*")) || (P.IsEmpty() && text == "*")) return 1;
        v->SetString(P);
    } else {
        L->SetString(valueName, P, CVxString());
        if (P.IsEmpty()) return 1;
    }

    if (id == 14) {
        if (P.IsEmpty()) {
            ApplyLook(nullptr, CVxString());
        } else if (P.EndsWith(".look", false)) {
            CVxString file, text;
            if (!ResolveInputFile(P, file) || !text.LoadFile(VxToNativePath(file).GetText(), false)) return 0;
            GradingPtr look(new CVxGradingParamStorage);
            u32 lutSize = 0;
            try {
                if (!ReadLookXML(*look, text, lutSize, false)) return 0;
            } catch (const CVxXMLParseError&) {
                return 0;  // the reason stays in the thread's last read error
            }
            // Done before ApplyLook, so that internal values of the look file do not enter the
            // document.
            look->StripInternalValues();
            CVxString name;
            SplitPath(P, nullptr, nullptr, &name, nullptr);
            ApplyLook(look.get(), name);
        } else if (P.EndsWith(".cc", false) || P.EndsWith(".cdl", false)) {
            CVxString file;
            if (!ResolveInputFile(P, file)) return 0;
            std::unique_ptr<CVxShaderParamStorage> cdl(ReadCDL(file));
            if (!cdl) return 0;
            CVxUndoData* data = cdl->GetUndoData();
            ApplyLook(data, CVxString());
            data->Release();
        } else {
            auto lut = std::make_unique<CVx3DLUT>();
            if (!lut->LoadFromFile(P, false, 0, true)) return 0;
            CVxString name;
            // A file with the content of a built-in look is stored under the built-in name, and
            // its table is freed. Any other table is kept in m_LUTs under P, after a table already
            // held by that name has been deleted, so that one name leads to one table.
            if (!FindBuiltInLookByHash(lut->GetContentHash(), &name)) {
                name = P;
                lut->SetFilename(P);
                if (CVx3DLUT* held = FindLUT(P)) delete m_LUTs.RemoveAt(m_LUTs.Find(held));
                m_LUTs.AddTail(lut.release());
            }
            ApplyLUTLook(name);
        }
    } else if (P.EndsWith(".cc", false) || P.EndsWith(".cdl", false)) {
        CVxString file;
        if (!ResolveInputFile(P, file)) return 0;
        std::unique_ptr<CVxShaderParamStorage> cdl(ReadCDL(file));
        if (!cdl) return 0;
        CVxUndoData* data = cdl->GetUndoData();
        L = K.GetLayerForWrite(m_Layout[1]);
        L->RestoreUndoData(data);
        data->Release();
        // RestoreUndoData put the CDL's state into the layer, so the path and the embed flag
        // stored earlier are written again.
        L->SetString("LUT", P, CVxString());
        L->SetString("__Embed", embed ? "1" : "0", CVxString());
    } else {
        L = K.GetLayerForWrite(m_Layout[1]);
        L->SetEffectName("LUT");
        // Clears the numbers an earlier CDL left in this layer; they would otherwise go on working
        // together with the new LUT.
        L->RemoveValue("slope*;offset*;power*;saturation");
    }
    // ApplyLook can change the number of layers, so the indices are discarded and worked out anew
    // before the colour group is synchronised to the keyframes.
    InvalidateParameterLayout();
    UpdateParameterLayout();
    SyncColorGroupToKeyframes();
    if (embed) m_bEmbeddedChanged = 1;
    return 1;
}

void CGrading::GetFileParameter(CVxString& out, u32 id) {
    out.Clear();
    if ((id != 1 && id != 14) || !m_pAnimation) return;
    UpdateParameterLayout();
    const CVxShaderParamStorage* l = GetParameterLayerOf(*m_pAnimation->GetKeyframe(0), id);
    const CVxValue* v = l ? l->FindValue(id == 1 ? "LUT" : "__Preset") : nullptr;
    if (!v) return;
    out = v->GetString();
    // SetFileParameter treats "*" like an empty path, so callers are shown an empty one too.
    if (id == 14 && out == "*") out.Clear();
}

// ---- creators ----

namespace {

// A document of version 3 whose only keyframe is the template.
CGrading* NewTemplateDocument() {
    // The caller owns the document. The template is copied into its first keyframe, and the layout
    // is invalidated because the indices described the keyframe as it was before.
    CGrading* g = CGrading::Create(3);
    GradingPtr tmpl(CreateKvColorGrading(3));
    g->GetAnimation()->MakeUnique();
    g->GetAnimation()->GetKeyframe(0)->CopyFrom(*tmpl);
    g->InvalidateParameterLayout();
    return g;
}

}  // namespace

CGrading* CGrading::CreateFromLookXML(const CVxString& lookText, const CVxString& path, bool* isFullGrading) {
    GradingPtr look(new CVxGradingParamStorage);
    u32 lutSize = 0;
    try {
        if (!ReadLookXML(*look, lookText, lutSize, false)) return nullptr;
    } catch (const CVxXMLParseError&) {
        return nullptr;  // the reason stays in the thread's last read error
    }
    // A look that has the colour group is a complete grading and becomes keyframe 0, which takes
    // over the pointer. Any other look is laid over the template. isFullGrading is written only on
    // success.
    if (look->HasKvColorGroup()) {
        CGrading* g = Create(3);
        g->m_pAnimation->ReplaceKey(0, look.release());
        if (isFullGrading) *isFullGrading = true;
        return g;
    }
    CGrading* g = NewTemplateDocument();
    g->ApplyLook(look.get(), GetPathFileName(path));
    if (isFullGrading) *isFullGrading = false;
    return g;
}

CGrading* CGrading::CreateFromCDLFile(const CVxString& path) {
    CVxString file;
    if (!ResolveInputFile(path, file)) return nullptr;
    std::unique_ptr<CVxShaderParamStorage> cdl(ReadCDL(file));
    if (!cdl) return nullptr;
    CGrading* g = NewTemplateDocument();
    CVxUndoData* data = cdl->GetUndoData();
    g->ApplyLook(data, CVxString());
    data->Release();
    return g;
}

CGrading* CGrading::CreateFromLUTData(const void* bytes, u32 size, const CVxString& name) {
    if (!bytes) return nullptr;
    auto lut = std::make_unique<CVx3DLUT>();
    if (!lut->LoadFromMemory(bytes, size, false, 0, false)) return nullptr;
    CVxString lutName;
    const bool builtIn = FindBuiltInLookByHash(lut->GetContentHash(), &lutName);
    // Unnamed data is named after its content hash, so the same table gets the same name each
    // time. The layer and the stored table must carry the same name, or the reference would not
    // find its table.
    if (!builtIn) lutName = name.IsEmpty() ? CVxString("LUT: ") + lut->GetContentHashText() : name;
    CGrading* g = NewTemplateDocument();
    if (!builtIn) {
        lut->SetFilename(lutName);
        g->m_LUTs.AddTail(lut.release());
    }
    g->ApplyLUTLook(lutName);
    g->m_bEmbeddedChanged = 1;
    return g;
}

CGrading* CGrading::CreateFromCameraLUTData(const void* bytes, u32 size) {
    u8* image = nullptr;
    u32 imageSize = 0;
    if (!CameraLUTToVTX3(bytes, size, &image, &imageSize)) return nullptr;
    std::unique_ptr<u8[]> owned(image);
    return CreateFromLUTData(image, imageSize, CVxString());
}

// ---- conversion and export ----

bool CGrading::CameraLUTToVTX3(const void* bytes, u32 size, u8** image, u32* imageSize) {
    // Cleared before anything is checked, so a caller sees null and 0 after any failure. On
    // success the image is an array the caller frees with delete[].
    if (image) *image = nullptr;
    if (imageSize) *imageSize = 0;
    if (!bytes || size < 30 || !image || !imageSize) return false;
    const u8* p = static_cast<const u8*>(bytes);
    const u32 dataOffset = BE32(p);
    if (std::memcmp(p + 4, "ALOK", 4) != 0) return false;
    // The size test above keeps size - 29 from wrapping below zero.
    if (dataOffset < 29 || dataOffset >= size - 29) return false;
    const u32 n = u32(p[24]) << 8 | p[25];
    // The upper limit also keeps sizes within 32 bits: for 254, 16387064 entries of 12 bytes plus
    // 40 make 196644808.
    if (n < 2 || n > 254) return false;
    const u64 count = u64(n) * n * n;
    // Each entry takes three 16-bit samples, 6 bytes. A cube of 33 has 35937 entries and so needs
    // 215622 bytes after dataOffset.
    if (count * 6 > u64(size) - dataOffset) return false;
    const u32 code = BE32(p + 12);
    // The samples are divided by this value, so a stored 0 is replaced by 1. With code 4095, scale
    // 1 and offset 0, a sample of 4095 becomes 1.0.
    const f64 codeValue = code ? f64(code) : 1.0;
    const f32 scale = BEF32(p + 16);
    const f32 offset = BEF32(p + 20);
    // Each entry becomes three 4-byte floats. The 40 bytes are the header: the 4-byte tag, three
    // integers and six floats.
    const u64 outSize = count * 12 + 40;
    std::unique_ptr<u8[]> out(new (std::nothrow) u8[size_t(outSize)]);
    if (!out) return false;
    u8* w = out.get();
    std::memcpy(w, "VTX3", 4);
    w += 4;
    PutLE32(w, n);
    PutLE32(w, 3);
    PutLE32(w, 0);
    for (int c = 0; c < 3; ++c) PutF32(w, 0.0f);
    for (int c = 0; c < 3; ++c) PutF32(w, 1.0f);
    const u8* samples = p + dataOffset;
    // Red fastest in the image; red slowest in the camera's samples.
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                // Turns the order around: for n = 2, the second entry written has r = 1, g = 0, b
                // = 0 and is read from sample 4, at byte 24.
                const u8* s = samples + (u64(r) * n * n + u64(g) * n + b) * 6;
                for (u32 c = 0; c < 3; ++c) {
                    const u32 v = u32(s[2 * c]) << 8 | s[2 * c + 1];
                    PutF32(w, f32(v / codeValue * scale + offset));
                }
            }
    *image = out.release();
    *imageSize = u32(outSize);
    return true;
}

void CGrading::ExportCube(CVxString& out, u32 size, f64 time) {
    // Every early return and a failed render leave out empty, which is how the caller recognises
    // failure.
    out.Clear();
    IVxRenderServices* s = GetRenderServices();
    if (!s || !m_pAnimation || size < 2 || size > CVx3DLUT::kMaxCubeSize) return;
    CVxGradingParamStorage* current;
    {
        // Setting the time and fetching the keyframe it leads to belong together; without the lock
        // another holder of it could move the time in between.
        CVxMutexLock lock(*m_pLock);
        m_pAnimation->SetTime(time);
        current = m_pAnimation->GetCurrentKeyframe();
    }
    if (!current) return;
    CVxCPUCompositingEngine* engine = s->CreateCPUEngine(SVxColorManagementSettings());
    if (!engine) return;
    f32* table = s->RenderGradingOnCPU(engine, current, true, size, nullptr, 0, CVxString(), nullptr);
    if (table) {
        const u64 count = u64(size) * size * size;
        out.Append("LUT_3D_SIZE ").Append(CVxString::FromUInt32(size)).Append("\r\n");
        // A row such as "0.123456 0.123456 0.123456" with its line end takes 28 characters, so 30
        // per row usually avoids growing the string again.
        out.Reserve(u32(out.GetLength() + count * 30));
        char line[3 * 352 + 2];
        for (u64 i = 0; i < count; ++i) {
            u32 k = 0;
            for (u32 c = 0; c < 3; ++c) {
                k += VxFormatFixed(line + k, 352, table[3 * i + c], 6);
                line[k++] = c < 2 ? ' ' : '\r';
            }
            line[k++] = '\n';
            out.Append(line, k);
        }
        s->FreeTable(table);
    }
    // Reached with or without a table, so the engine is given back in both cases.
    s->DeleteEngine(engine);
}

}  // namespace Tintora

VX_NAMESPACE_END

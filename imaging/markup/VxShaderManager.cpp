// The template registry: the scan, the lookups and the lazy, possibly
// protected, text loads.
#include "imaging/markup/VxShaderManager.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/crypto/detail/VxProtectionKey.h"
#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/files/VxFileFind.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "platform/moxcore/MoxFileSupport.h"
#include "platform/moxcore/MoxString.h"

VX_NAMESPACE_BEGIN

namespace fsup = moxcore::filesupport;

namespace {

CVxString FileTitle(const CVxString& path) {
    CVxString title;
    SplitPath(path, nullptr, nullptr, &title, nullptr);
    return title;
}

CVxString EngineFolder() { return Tintora::CVxGlobalSettings::Instance().GetBrandFolder(); }

bool IsFolder(const CVxString& path) {
    struct stat info;
    const CVxString native = VxToNativePath(path);
    if (native.IsEmpty() || std::strlen(native.GetText()) != native.GetLength()) return false;
    return stat(native.GetText(), &info) == 0 && S_ISDIR(info.st_mode);
}

CVxMutex& DefaultRootLock() {
    static CVxMutex s_Lock;
    return s_Lock;
}

CVxString& DefaultRootStore() {
    static CVxString s_Root;
    return s_Root;
}

// The templates installed with the library: the shared object (or the
// program the library is linked into) sits in the library folder, the
// templates in the data folder beside it.
CVxString InstalledTemplateFolder() {
#ifdef VX_TEMPLATE_FOLDER_FROM_LIBRARY
    Dl_info info;
    if (dladdr(reinterpret_cast<const void*>(&InstalledTemplateFolder), &info) == 0 || !info.dli_fname) return CVxString();
    const CVxString binary(info.dli_fname);
    const i32 slash = binary.ReverseFind('/');
    if (slash < 0) return CVxString();
    return binary.Left(u32(slash) + 1) + VX_TEMPLATE_FOLDER_FROM_LIBRARY;
#else
    return CVxString();
#endif
}

}  // namespace

CVxString CVxShaderManager::GetDefaultRoot() {
    {
        CVxMutexLock lock(DefaultRootLock());
        if (!DefaultRootStore().IsEmpty()) return DefaultRootStore();
    }
    const CVxString engine = EngineFolder();
    if (IsFolder(engine)) return engine;
    const CVxString installed = InstalledTemplateFolder();
    if (!installed.IsEmpty() && IsFolder(installed)) return installed;
#ifdef VX_BUILD_TREE_TEMPLATE_FOLDER
    const CVxString built(VX_BUILD_TREE_TEMPLATE_FOLDER);
    if (IsFolder(built)) return built;
#endif
    return engine;
}

void CVxShaderManager::SetDefaultRoot(const CVxString& folder) {
    CVxMutexLock lock(DefaultRootLock());
    DefaultRootStore() = folder;
}

namespace {

// Only regular files are read: a folder, a device or a pipe that carries a
// template's name never is.
bool IsReadableSize(const CVxString& path, u64& size) {
    struct stat info;
    const CVxString native = VxToNativePath(path);
    if (native.IsEmpty() || std::strlen(native.GetText()) != native.GetLength()) return false;
    if (stat(native.GetText(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = u64(info.st_size);
    return size <= CVxShaderManager::kMaxFileSize;
}

// The whole file through the library's file class; false leaves bytes empty.
bool ReadWholeFile(const CVxString& path, std::vector<u8>& bytes) {
    bytes.clear();
    u64 size = 0;
    if (!IsReadableSize(path, size)) return false;
    CVxFile file;
    if (!file.Open(path, CVxFile::kModeRead, CVxFile::kOpenExisting, false)) return false;
    const u64 actual = file.QuerySize();
    if (actual == CVxFile::kSeekFailed || actual > CVxShaderManager::kMaxFileSize) return false;
    bytes.resize(size_t(actual));
    if (actual && file.Read(bytes.data(), u32(actual)) != u32(actual)) {
        bytes.clear();
        return false;
    }
    return true;
}

// "Legacy" and "Korvane Color" folders, compared folding only A to Z.
bool EqualsFoldingAZ(const std::u16string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = char16_t(static_cast<unsigned char>(b[i]));
        if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// The decision on loaded bytes shared by every reader: a body behind the
// magic is decrypted when there is one; the text ends at its first zero
// byte. False (text empty) when a body does not decrypt.
static bool VxDecodeProtectedText(CVxString& text, const u8* bytes, u64 size, const char* magic) {
    // A copy first: bytes may be text's own buffer.
    std::vector<u8> data(bytes, bytes + size);
    u64 length = size;
    const u8* start = data.data();
    if (size > 4 && std::memcmp(data.data(), magic, 4) == 0) {
        if (!VxDecryptProtected(data.data() + 4, size - 4)) {
            text.Clear();
            return false;
        }
        start = data.data() + 4;
        length = size - 4;
    }
    u64 end = 0;
    while (end < length && start[end] != 0) ++end;
    text.Assign(reinterpret_cast<const char*>(start), u32(end));
    return true;
}

// ---- entries ----

CVxShaderTemplate::CVxShaderTemplate(const CVxString& path, bool legacy, bool base)
    : m_Name(FileTitle(path)), m_Folder(GetPathLastComponent(GetPathFolder(path))), m_Path(path), m_bLegacy(legacy), m_bBase(base) {}

u32 CVxShaderTemplate::GetKey() const { return CVxIndex<CVxShaderTemplate>::NameKey(m_Name); }

CVxString CVxShaderTemplate::GetText() {
    CVxMutexLock lock(m_Lock);
    if (!m_Text.IsEmpty()) return m_Text;
    const fsup::File file(moxcore::string::StdToUTF16String(m_Path.GetText()));
    if (!file.Exists()) return m_Text;
    const u64 size = file.GetSize();
    if (size > CVxShaderManager::kMaxFileSize) return m_Text;
    std::unique_ptr<fsup::IPlatformByteStream> stream = file.OpenRead();
    if (!stream || stream->GetSize() != size) return m_Text;
    std::vector<u8> bytes(size_t(size) + 1, 0);
    u32 read = 0;
    if (size && !stream->ReadBlock(0, bytes.data(), u32(size), &read)) return m_Text;
    VxDecodeProtectedText(m_Text, bytes.data(), size, "VXTP");
    return m_Text;
}

void CVxShaderTemplate::UnloadText() {
    CVxMutexLock lock(m_Lock);
    m_Text.Clear();
}

CVxShader::CVxShader(const CVxString& path) : m_Name(FileTitle(path)), m_Path(path) {}

u32 CVxShader::GetKey() const { return CVxIndex<CVxShader>::NameKey(m_Name); }

CVxString CVxShader::GetText() {
    CVxMutexLock lock(m_Lock);
    if (!m_Text.IsEmpty()) return m_Text;
    std::vector<u8> bytes;
    if (ReadWholeFile(m_Path, bytes)) VxDecodeProtectedText(m_Text, bytes.data(), bytes.size(), "VXFP");
    return m_Text;
}

void CVxShader::UnloadText() {
    CVxMutexLock lock(m_Lock);
    m_Text.Clear();
}

// ---- the registry ----

CVxShaderManager& CVxShaderManager::GetInstance(const CVxString& root) {
    static CVxShaderManager s_Manager(root);
    return s_Manager;
}

CVxShaderManager::CVxShaderManager(const CVxString& root)
    : m_Shaders(128), m_Templates(128), m_Root(root.IsEmpty() ? GetDefaultRoot() : root) {
    ScanFolders();
}

CVxShaderManager::~CVxShaderManager() { CVxShaderManager::Clear(); }

void CVxShaderManager::Clear() {
    CVxMutexLock lock(m_Lock);
    m_Templates.RemoveAll();
    m_Shaders.RemoveAll();
}

void CVxShaderManager::AddTemplate(const CVxString& path, bool legacy, bool base) {
    CVxShaderTemplate* entry = new CVxShaderTemplate(path, legacy, base);
    // Set replaces (and deletes) an entry of the same name: the later file wins.
    if (!m_Templates.Set(entry->GetName(), entry)) delete entry;
}

void CVxShaderManager::AddShader(const CVxString& path) {
    CVxShader* entry = new CVxShader(path);
    if (!m_Shaders.Set(entry->GetName(), entry)) delete entry;
}

void CVxShaderManager::AddStandIn(const CVxString& nfpPath) {
    CVxString drive, folder, title;
    SplitPath(nfpPath, &drive, &folder, &title, nullptr);
    if (m_Shaders.Find(title)) return;
    AddShader(MakePath(drive, folder, title, "afp"));
}

void CVxShaderManager::ScanSubfolder(const CVxString& folder, const CVxString& name) {
    const bool legacy = name.Compare("Legacy", 1) == 0 || name.Compare("Korvane Color", 1) == 0;
    const bool base = name.Compare("Base", 1) == 0;
    const char* const patterns[3] = {"*.vxtp", "*.afp", "*.nfp"};
    for (u32 pass = 0; pass < 3; ++pass) {
        CVxFileFind find(folder + "/" + patterns[pass]);
        while (find.FindNext()) {
            if (find.IsFolder()) continue;
            const CVxString path = find.GetFullPath();
            if (pass == 0)
                AddTemplate(path, legacy, base);
            else if (pass == 1)
                AddShader(path);
            else
                AddStandIn(path);
        }
    }
}

void CVxShaderManager::ScanFolders() {
    CVxMutexLock lock(m_Lock);
    Clear();
    CVxString pattern = m_Root;
    if (!pattern.IsEmpty() && !pattern.EndsWith("/") && !pattern.EndsWith("\\")) pattern += "/";
    pattern += "*";
    // The subfolders first: files may not be looked at while the root is
    // still being listed.
    std::vector<std::pair<CVxString, CVxString>> folders;
    CVxFileFind find(pattern);
    while (find.FindNext())
        if (find.IsFolder() && !find.IsDotEntry()) folders.emplace_back(find.GetFullPath(), find.GetFileName());
    find.Close();
    for (const auto& [path, name] : folders) ScanSubfolder(path, name);
}

void CVxShaderManager::ScanHostFolder(const fsup::Dir& root) {
    CVxMutexLock lock(m_Lock);
    Clear();
    for (auto sub = root.BeginSubdirs(); sub != root.EndSubdirs(); ++sub) {
        const std::u16string name = sub->GetName();
        const bool legacy = EqualsFoldingAZ(name, "Legacy") || EqualsFoldingAZ(name, "Korvane Color");
        const bool base = EqualsFoldingAZ(name, "Base");
        for (auto file = sub->BeginFiles(); file != sub->EndFiles(); ++file) {
            const std::u16string extension = file->GetExtension();
            const CVxString path(file->FullPathMultiByte().c_str());
            if (extension == u".vxtp")
                AddTemplate(path, legacy, base);
            else if (extension == u".afp")
                AddShader(path);
            else if (extension == u".nfp")
                AddStandIn(path);
        }
    }
}

CVxShaderTemplate* CVxShaderManager::FindTemplate(const CVxString& name) {
    CVxMutexLock lock(m_Lock);
    return m_Templates.Find(name);
}

CVxShader* CVxShaderManager::FindShader(const CVxString& name) {
    CVxMutexLock lock(m_Lock);
    return m_Shaders.Find(name);
}

void CVxShaderManager::UnloadTexts() {
    CVxMutexLock lock(m_Lock);
    for (u32 i = 0; i < m_Templates.GetCount(); ++i) m_Templates.GetValue(i)->UnloadText();
    for (u32 i = 0; i < m_Shaders.GetCount(); ++i) m_Shaders.GetValue(i)->UnloadText();
}

u32 CVxShaderManager::GetTemplateCount() {
    CVxMutexLock lock(m_Lock);
    return m_Templates.GetCount();
}

u32 CVxShaderManager::GetShaderCount() {
    CVxMutexLock lock(m_Lock);
    return m_Shaders.GetCount();
}

void CVxShaderManager::ReadProtectedFile(const CVxString& path, CVxString& text) {
    std::vector<u8> bytes;
    if (ReadWholeFile(path, bytes)) VxDecodeProtectedText(text, bytes.data(), bytes.size(), "VXFP");
}

void CVxShaderManager::DecodeProtectedBuffer(CVxString& text, u32 size, const u8* bytes) {
    if (!bytes && size) {
        text.Clear();
        return;
    }
    VxDecodeProtectedText(text, bytes, size, "VXFP");
}

VX_NAMESPACE_END

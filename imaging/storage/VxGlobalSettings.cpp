/*
 * Builds the library's folder paths from a few root folders once, at construction, then resolves
 * presets, LUTs, burn-ins and scripts against them. The settings store is created first, because
 * the CPU features and key seed are read from it; a listener then repeats those two steps when
 * their keys change. LUT look-ups go through an index of file names that is filled by a disk scan
 * on the first FindLUTFile and emptied when the first LUT folder changes. The index and its name
 * list change together under one lock, which methods here take again while already holding it.
 * Burn-in files have a separate cache and lock.
 */
#include "imaging/storage/VxGlobalSettings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/crypto/detail/VxProtectionKey.h"
#include "imaging/foundation/files/VxFileFind.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/foundation/threads/detail/VxProfilingManager.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

const char kTrimSet[] = "\n\t \r";
const char kCPUFeaturesKey[] = "System.CPU.Features";
const char kKeySeedKey[] = "System.Protection.KeySeed";

// Indexed by EPresetFile, so the order must match the enumerators. The same relative path is tried
// under the user folder and then under the application folder.
const char* const kPresetNames[CVxGlobalSettings::kPresetFileCount] = {
    "settings/Crop.fcps",        "settings/RenderSizes.fcps", "settings/Resample.fcps",
    "settings/AspectRatio.fcps", "settings/ZoomSteps.fcps",   "settings/Overlays.fcps",
    "settings/ColorRanges.fcps", "settings/Resolutions.fcps", "settings/AnnotationColors.fcps",
    "settings/FilmTypes.fcps",
};

// Each row holds Kr, Kg, Kb and sums to 1; GetYUVToRGBMatrix relies on that sum for its green row.
const f32 kYUVCoefficients[4][3] = {
    {0.299f, 0.587f, 0.114f},
    {0.212f, 0.701f, 0.087f},
    {0.2125f, 0.7154f, 0.0721f},
    {0.3f, 0.59f, 0.11f},
};

// Folders deeper than this are not scanned for LUT files.
const u32 kMaxScanDepth = 64;

bool EndsWithSeparator(const CVxString& s) {
    // The text must not be empty: length 0 would wrap the index around. AsFolder tests for that
    // first.
    const char c = s.GetAt(s.GetLength() - 1);
    return c == '/' || c == '\\';
}

// The folder text with a trailing "/".
CVxString AsFolder(const CVxString& folder) {
    CVxString f(folder);
    // An empty folder stays empty instead of becoming "/", so a missing root yields a relative
    // path, which ScanLUTFolders skips, and not one at the top of the disk.
    if (!f.IsEmpty() && !EndsWithSeparator(f)) f += "/";
    return f;
}

CVxString Join(const CVxString& folder, const char* rest) { return AsFolder(folder) + rest; }

// The user settings store: its folder is made by the first save, never by
// reading settings.
class CSettingsStore : public CVxStorageValidated {
public:
    CSettingsStore(const CVxString& path, const CVxString& folder) : CVxStorageValidated(path, "values", true), m_Folder(folder) {}

    bool Save(bool sorted) override {
        // The folder has to exist before the base class writes the file into it.
        CreateFolderTree(m_Folder);
        return CVxStorageValidated::Save(sorted);
    }

private:
    CVxString m_Folder;
};

}  // namespace

// Applies the two keys that reach beyond the store as soon as they are set.
class CVxGlobalSettings::CSettingsListener : public CVxStorageValidated::INotify {
public:
    explicit CSettingsListener(CVxGlobalSettings& owner) : m_Owner(owner) {}

    void OnValueChanged(const CVxString& name, CVxStorageValidated*, CVxValue&, bool, const CVxString&) override {
        // The notification's other arguments are not needed, since both Apply methods read the
        // store again. Names other than these two keys are ignored.
        if (name.Compare(kKeySeedKey, 1) == 0)
            m_Owner.ApplyKeySeed();
        else if (name.Compare(kCPUFeaturesKey, 1) == 0 && m_Owner.m_pCPU)
            m_Owner.ApplyAllowedCPUFeatures(*m_Owner.m_pCPU);
    }

private:
    CVxGlobalSettings& m_Owner;
};

CVxGlobalSettings::SRoots CVxGlobalSettings::SRoots::FromPlatform() {
    SRoots r;
    r.applicationFolder = ::GetApplicationFolder();
    r.appDataFolder = GetSpecialFolderPath(kVxFolderAppData);
    r.documentsFolder = GetSpecialFolderPath(kVxFolderDocuments);
    r.desktopFolder = GetSpecialFolderPath(kVxFolderDesktop);
    // Shared LUTs of every user of the machine.
    r.machineDataFolder = "/usr/share";
    return r;
}

CVxGlobalSettings& CVxGlobalSettings::Instance() {
    static CVxGlobalSettings s_Settings(SRoots::FromPlatform(), &CVxCPUInfo::Get());
    // A second static, so the start event is marked once per process and only after the settings
    // object is fully built.
    static const bool s_bStarted = [] {
        CVxProfilingManager::Instance().MarkEvent("Tintora.GlobalSettings");
        return true;
    }();
    (void)s_bStarted;
    return s_Settings;
}

CVxGlobalSettings::CVxGlobalSettings(const SRoots& roots, CVxCPUInfo* cpu) : m_LUTFileIndex(128), m_pCPU(cpu) {
    m_ApplicationName = "Norvik Tintora Plimsa 2015";
    m_ApplicationFolder = AsFolder(roots.applicationFolder);
    m_UserFolder = AsFolder(Join(roots.appDataFolder, "Norvik/Tintora/9.0"));

    // Nothing is created here: reading settings writes nothing. The settings
    // folder comes with the first save, the log folder with CreateLogFolder.
    m_LogFolder = GetPathFolder(m_UserFolder + "logs/Tintora.log");
    m_SettingsFile = m_UserFolder + "settings/User_Settings.xml";
    m_SettingsFolder = GetPathFolder(m_SettingsFile);
    m_pSettings = new CSettingsStore(m_SettingsFile, m_SettingsFolder);
    m_JobsFolder = m_UserFolder + "jobs/";

    // Called directly because the listener is not registered yet. The store has not been loaded at
    // this point, so values from the file take effect through ApplyLoadedSettings.
    if (m_pCPU) ApplyAllowedCPUFeatures(*m_pCPU);
    ApplyKeySeed();
    m_pListener = new CSettingsListener(*this);
    m_pSettings->AddNotify(m_pListener);

    m_DictionaryFolder = m_ApplicationFolder + "resources/dict/";
    m_ResourcesFolder = m_ApplicationFolder + "resources/";
    m_BrandFolder = m_ApplicationFolder + "Tintora/";
    m_UIFolder = m_ApplicationFolder + "UI/";
    m_LookExamplesFolder = m_ApplicationFolder + "Look Examples/";
    m_LooksFolder = m_ApplicationFolder + "settings/looks/";

    // Presets: the user's copy when it exists, else the application's.
    for (u32 i = 0; i <= kPresetFileCount; ++i) {
        // The loop runs one step past the preset names: i from 0 to 9 fills m_PresetFiles, and i
        // == 10 fills m_DefaultLookFile by the same rule.
        const char* rel = i < kPresetFileCount ? kPresetNames[i] : "settings/Default.look";
        const CVxString user = m_UserFolder + rel;
        CVxString& out = i < kPresetFileCount ? m_PresetFiles[i] : m_DefaultLookFile;
        out = FileExists(user, true) ? user : m_ApplicationFolder + rel;
    }

    const CVxString common = Join(roots.machineDataFolder, "Norvik/Common/LUTs/");
    const CVxString roaming = Join(roots.appDataFolder, "Norvik/Common/LUTs/");
    // The shared folders are passed as both arguments, so each normally appears twice in the list.
    // The second pass over one adds nothing, as names already indexed are skipped.
    // SetFirstLUTFolder overwrites entry 0 only, so the second copy of the common folder stays in
    // the list.
    AddFolders(m_LUTFolders, common, common);
    AddFolders(m_LUTFolders, roaming, roaming);
    AddFolders(m_LUTFolders, m_UserFolder + "Tintora/LUTs/", m_ApplicationFolder + "Tintora/LUTs");
    AddFolders(m_BurnInFolders, m_UserFolder + "settings/burn-in/", m_ApplicationFolder + "settings/burn-in");
    AddFolders(m_ScriptFolders, m_UserFolder + "scripts/", m_ApplicationFolder + "scripts");
    AddFolders(m_OutputFolders, m_UserFolder + "settings/output/", m_ApplicationFolder + "settings/output");

    CVxString stereo;
    // The application's file is read only when the user's cannot be loaded; the two sets of rules
    // are not merged.
    if (stereo.LoadFile((m_UserFolder + "settings/StereoNaming.fcps").GetText(), false) ||
        stereo.LoadFile((m_ApplicationFolder + "settings/StereoNaming.fcps").GetText(), false))
        ParseStereoNaming(m_StereoNaming, stereo);

    m_ProjectFolder = AsFolder(roots.desktopFolder);
}

CVxGlobalSettings::~CVxGlobalSettings() {
    // Unhook the listener while both objects still exist, so that the store holds no pointer to it
    // when it is deleted.
    if (m_pSettings && m_pListener) m_pSettings->RemoveNotify(m_pListener);
    delete m_pSettings;
    delete m_pListener;
}

CVxStorageValidated* CVxGlobalSettings::SetSettingsValidator(CVxStorageValidated::IValidator* validator) {
    m_pSettings->SetValidator(validator);
    return m_pSettings;
}

void CVxGlobalSettings::ApplyKeySeed() { VxSetProtectionKeySeed(m_pSettings->GetUInt(kKeySeedKey, kVxDefaultProtectionKeySeed)); }

void CVxGlobalSettings::ApplyAllowedCPUFeatures(CVxCPUInfo& cpu) {
    const CVxString features = m_pSettings->GetString(kCPUFeaturesKey, CVxString());
    if (!features.IsEmpty()) {
        cpu.SetAllowedFeatures(features.GetText());
        cpu.SetAllowedFeaturesB(features.GetText());
    }
    // Done after the allowed list is applied, so naming one of these features in the setting does
    // not keep it on.
    static const u32 kAlwaysOff[] = {eVxSSE42, eVxSSE4A, eVxAES, eVxPOPCNT, eVxUAL, eVxRDTSCP, eVxRDRAND};
    for (u32 f : kAlwaysOff) cpu.DisableFeature(f);
}

void CVxGlobalSettings::ApplyLoadedSettings() {
    if (m_pCPU) ApplyAllowedCPUFeatures(*m_pCPU);
    ApplyKeySeed();
}

bool CVxGlobalSettings::CreateLogFolder() const {
    CreateFolderTree(m_LogFolder);
    return FileExists(m_LogFolder, true);
}

const CVxString& CVxGlobalSettings::GetPresetFile(u32 which) const {
    // An index of kPresetFileCount or more gives the shared empty string, so the returned
    // reference is valid for any argument.
    return which < kPresetFileCount ? m_PresetFiles[which] : CVxString::GetEmpty();
}

// ---- folder lists and stereo naming ----

void CVxGlobalSettings::AddFolders(CVxDeletingCompactArray<CVxString>& list, const CVxString& user, const CVxString& app) {
    // The user folder is added as given, so callers pass it with its "/" already in place. The
    // parts of app get theirs below: "a; b" adds "a/" and "b/".
    list.Add(new CVxString(user));
    CVxString rest(app);
    CVxString part;
    while (rest.TakeToken(";", part)) {
        part.Trim(kTrimSet);
        if (part.IsEmpty()) continue;
        list.Add(new CVxString(AsFolder(part)));
    }
    // This counts the whole list, so the fallback applies only when the list was empty on entry
    // and app gave no usable part. App is then added unchanged, without a "/" being appended.
    if (list.GetCount() == 1) list.Add(new CVxString(app));
}

void CVxGlobalSettings::ParseStereoNaming(CVxDeletingList<SStereoNaming>& list, const CVxString& text) {
    CVxString rest(text);
    CVxString line;
    while (rest.TakeToken("\n", line)) {
        i32 cut = -1;
        // The first space or tab ends the left name; the rest of the line, trimmed, is the right
        // one. A line that starts with a blank is cut at 0, has an empty left name and is dropped.
        for (u32 i = 0; i < line.GetLength(); ++i)
            if (line[i] == ' ' || line[i] == '\t') {
                cut = i32(i);
                break;
            }
        if (cut < 0) continue;
        CVxString left = line.Left(u32(cut));
        CVxString right = line.Mid(u32(cut) + 1);
        left.Trim(kTrimSet);
        right.Trim(kTrimSet);
        if (left.IsEmpty() || right.IsEmpty()) continue;
        // More specific pairs (containing an earlier pair's names) go first.
        auto* node = list.GetHead();
        // One matching side is enough. With "_l _r" in the list, "_left _right" is placed before
        // it, because "_left" contains "_l"; a reader going from the head then meets the longer
        // names first. A repeated pair also goes before its earlier copy.
        for (; node; node = node->pNext)
            if (left.Find(node->pData->left.GetText()) >= 0 || right.Find(node->pData->right.GetText()) >= 0) break;
        list.InsertBefore(node, new SStereoNaming{left, right});
    }
}

// ---- YUV ----

const f32* CVxGlobalSettings::GetYUVCoefficients() const {
    // Row 0 is the default, and larger numbers are clamped: a setting of 7 uses row 3.
    const u32 row = std::min(m_pSettings->GetUInt("ColorTransforms.YUV.Coefficients", 0), 3u);
    return kYUVCoefficients[row];
}

f64* CVxGlobalSettings::GetYUVToRGBMatrix() const {
    const f32* k = GetYUVCoefficients();
    const f64 kr = k[0], kg = k[1], kb = k[2];
    // For row 0 this gives about R = Y + 1.402 V - 0.701, G = Y - 0.344 U - 0.714 V + 0.529 and B
    // = Y + 1.772 U - 0.886. Each constant cancels the chroma terms at U = V = 0.5, so neutral
    // colours give R = G = B = Y.
    const f64 m[12] = {
        1.0,
        0.0,
        2.0 * (1.0 - kr),
        -(1.0 - kr),
        (1.0 - kr - kb) / kg,
        -2.0 * kb * (1.0 - kb) / kg,
        -2.0 * kr * (1.0 - kr) / kg,
        (kb * (1.0 - kb) + kr * (1.0 - kr)) / kg,
        1.0,
        2.0 * (1.0 - kb),
        0.0,
        -(1.0 - kb),
    };
    f64* out = new f64[12];
    std::memcpy(out, m, sizeof(m));
    return out;
}

// ---- LUT files ----

void CVxGlobalSettings::InvalidateLUTIndex() {
    CVxMutexLock lock(m_LUTLock);
    // Names and index are emptied together. FindLUTFile takes an empty index as the sign to scan,
    // while LookUpLUTFile and GetLUTFileNames never scan and find nothing until then.
    m_LUTFileNames.RemoveAll();
    m_LUTFileIndex.RemoveAll();
}

bool CVxGlobalSettings::SetFirstLUTFolder(const CVxString& folder) {
    CVxMutexLock lock(m_LUTLock);
    if (m_LUTFolders.GetCount() > 0 && m_LUTFolders.GetAt(0)->Compare(folder, 2) == 0) return false;
    if (m_LUTFolders.GetCount() == 0)
        m_LUTFolders.Add(new CVxString(folder));
    else
        *m_LUTFolders.GetAt(0) = folder;
    // Takes m_LUTLock a second time on this thread, so the mutex has to be re-entrant.
    InvalidateLUTIndex();
    return true;
}

// Depth first, as the folder's own enumeration orders it, without
// recursion; a folder reached twice (links) is scanned once.
void CVxGlobalSettings::ScanFolderLocked(const CVxString& root) {
    // Device and inode identify a folder whatever path leads to it, so a link back to a parent
    // cannot loop. The set covers one root only; overlap between roots is handled by the file name
    // test below.
    std::set<std::pair<dev_t, ino_t>> seen;
    auto firstVisit = [&seen](const CVxString& folder) {
        struct stat st;
        if (stat(VxToNativePath(folder).GetText(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        return seen.insert({st.st_dev, st.st_ino}).second;
    };
    if (!firstVisit(root)) return;
    std::vector<std::unique_ptr<CVxFileFind>> stack;
    stack.push_back(std::make_unique<CVxFileFind>(AsFolder(root) + "*.*"));
    while (!stack.empty()) {
        // Refers to the enumeration itself, not to the vector's slot, so a push_back leaves it
        // valid. After pop_back it is gone, hence the immediate continue.
        CVxFileFind& find = *stack.back();
        if (!find.FindNext()) {
            stack.pop_back();
            continue;
        }
        if (find.IsDotEntry()) continue;
        const CVxString path = find.GetFullPath();
        if (find.IsFolder()) {
            // Depth is tested before firstVisit, so a folder refused for being too deep is not
            // marked as seen and can still be scanned through a shorter path. The root counts as
            // level 1, so at most 64 enumerations are open at once.
            if (stack.size() < kMaxScanDepth && firstVisit(path)) stack.push_back(std::make_unique<CVxFileFind>(AsFolder(path) + "*.*"));
            continue;
        }
        const CVxString name = GetPathFileName(path);
        // The key is the bare file name, and the first file found with it wins. This is what gives
        // earlier folders precedence over later ones.
        if (name.IsEmpty() || m_LUTFileIndex.Find(name)) continue;
        CVxString* full = new CVxString(path);
        // The index owns the path only once Set succeeds; on failure it is freed here and the name
        // is not listed, which keeps the list and index in step.
        if (!m_LUTFileIndex.Set(name, full)) {
            delete full;
            continue;
        }
        m_LUTFileNames.Add(new CVxString(name));
    }
}

void CVxGlobalSettings::ScanLUTFolders() {
    CVxMutexLock lock(m_LUTLock);
    m_LUTFileNames.RemoveAll();
    m_LUTFileIndex.RemoveAll();
    const u32 count = m_LUTFolders.GetCount();
    // Steps 0 and 1 are the two path settings, and step i from 2 on is LUT folder i - 2, so the
    // settings win over every listed folder.
    for (u32 i = 0; i < count + 2; ++i) {
        CVxString folder = i == 0   ? m_pSettings->GetString("ColorTransforms.LUTPath1", CVxString())
                           : i == 1 ? m_pSettings->GetString("ColorTransforms.LUTPath2", CVxString())
                                    : *m_LUTFolders.GetAt(i - 2);
        folder.NormalizePath();
        if (IsAbsolutePath(folder)) ScanFolderLocked(folder);
    }
    m_LUTFileNames.Sort([](const CVxString* a, const CVxString* b) { return a->Compare(*b, 0) < 0; });
}

bool CVxGlobalSettings::LookUpLUTFile(const CVxString& name, CVxString& out) {
    CVxMutexLock lock(m_LUTLock);
    const CVxString* path = m_LUTFileIndex.Find(name);
    if (!path) return false;
    out = *path;
    return true;
}

void CVxGlobalSettings::FindLUTFile(CVxString& out, const CVxString& name, const CVxString& base) {
    CVxMutexLock lock(m_LUTLock);
    // If a scan finds no files, the index stays empty and the next call scans the disk again.
    if (m_LUTFileIndex.IsEmpty()) ScanLUTFolders();
    CVxString n(name);
    n.NormalizePath();
    // Since keys are bare names, a name with a folder part, such as "sub/film.cube", is not
    // matched here and goes on to the path rules below.
    if (const CVxString* path = m_LUTFileIndex.Find(n)) {
        out = *path;
        return;
    }
    if (n.EndsWith(".cube", false)) {
        // Drops the 5 characters of ".cube": "film.cube" is looked up as "film.vtx". An indexed
        // ".cube" file has already been preferred above.
        CVxString vtx = n.Left(n.GetLength() - 5) + ".vtx";
        if (const CVxString* path = m_LUTFileIndex.Find(vtx)) {
            out = *path;
            return;
        }
    }
    if (IsAbsolutePath(n)) {
        // An absolute path is returned without checking that the file exists.
        out = n;
        return;
    }
    // Names from documents resolve under the base folder, never above it.
    if (!ResolveUnderFolder(out, n, base)) out.Clear();
}

std::vector<CVxString> CVxGlobalSettings::GetLUTFileNames() {
    CVxMutexLock lock(m_LUTLock);
    std::vector<CVxString> names;
    for (u32 i = 0; i < m_LUTFileNames.GetCount(); ++i) names.push_back(*m_LUTFileNames.GetAt(i));
    return names;
}

// ---- burn-ins, scripts, projects ----

std::vector<CVxString> CVxGlobalSettings::GetBurnInFiles() {
    CVxMutexLock lock(m_BurnInLock);
    // Once filled, the list is never cleared, so templates added later are not seen by this
    // object. Only the top level of each folder is searched, unlike the LUT scan.
    if (m_BurnInFiles.empty()) {
        for (u32 i = 0; i < m_BurnInFolders.GetCount(); ++i) {
            CVxString folder(*m_BurnInFolders.GetAt(i));
            folder.NormalizePath();
            if (!IsAbsolutePath(folder)) continue;
            CVxFileFind find(AsFolder(folder) + "*.burnin");
            while (find.FindNext())
                if (!find.IsFolder()) m_BurnInFiles.push_back(find.GetFullPath());
        }
    }
    return m_BurnInFiles;
}

void CVxGlobalSettings::FindScriptFile(CVxString& out, const CVxString& name) {
    for (u32 i = 0; i < m_ScriptFolders.GetCount(); ++i) {
        CVxString candidate;
        if (ResolveUnderFolder(candidate, name, *m_ScriptFolders.GetAt(i)) && FileExists(candidate, true)) {
            out = candidate;
            return;
        }
    }
    out = name;
}

bool CVxGlobalSettings::SetProjectPath(const CVxString& path) {
    // The text is stored as given before the comparison, so the setting is written even when the
    // method returns false.
    m_pSettings->SetString("Timeline.ProjectPath", path);
    CVxString folder(path);
    folder.NormalizePath();
    if (folder.Compare(m_ProjectFolder, 2) == 0) return false;
    m_ProjectFolder = folder;
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END

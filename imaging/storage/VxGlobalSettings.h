#pragma once
// Tintora::CVxGlobalSettings: the process-wide settings object. It knows the
// folders in which the library finds its resources, presets, looks, LUTs,
// burn-in templates, scripts and outputs, holds the user settings store
// (user folder + "settings/User_Settings.xml", root "values"), applies the
// CPU features the library may use and the protected-file key seed, indexes
// the LUT files used to resolve LUT names, and pairs left-eye and right-eye
// clip names.
//
// The settings store is bound to its file but neither loaded nor saved
// here: when that happens is the embedding application's choice (call
// ApplyLoadedSettings after a Load). Every folder text ends in "/".
// Reading writes nothing: the settings folder is made by the store's first
// Save, the log folder by CreateLogFolder before the first log line.
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/containers/VxCompactArray.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/containers/VxList.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/storage/VxStorageValidated.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

namespace Tintora {

/// One left-eye/right-eye clip name pair; a plain value, owned by the list
/// that GetStereoNaming returns.
struct VX_API SStereoNaming {
    CVxString left;
    CVxString right;
};

/// The process-wide settings and folders. Instance() is made on first use
/// (safe from any thread) and lives until exit; tests make their own over
/// temporary roots. Reading creates no file or folder. The LUT index and the
/// burn-in list take their own locks; the store is as thread-safe as
/// CVxStorageValidated; SetProjectPath must not race other calls.
class VX_API CVxGlobalSettings {
public:
    // The ten preset list files, in their order.
    enum EPresetFile : u32 {
        kCropPresets = 0,
        kRenderSizePresets,
        kResamplePresets,
        kAspectRatioPresets,
        kZoomStepPresets,
        kOverlayPresets,
        kColorRangePresets,
        kResolutionPresets,
        kAnnotationColorPresets,
        kFilmTypePresets,
        kPresetFileCount
    };

    // Where a settings object's folders start. Instance() takes them from
    // the platform (GetApplicationFolder, the special folders, which
    // TINTORA_SPECIAL_FOLDER_ROOT can move); tests give their own.
    struct SRoots {
        CVxString applicationFolder;  // the executable's folder
        CVxString appDataFolder;      // per-user roaming application data
        CVxString documentsFolder;    // the user's documents
        CVxString desktopFolder;      // the first project folder
        CVxString machineDataFolder;  // per-machine shared data (common LUTs)

        static SRoots FromPlatform();
    };

    static CVxGlobalSettings& Instance();

    // cpu: the CPU-identification record whose features the settings
    // restrict (null: leave every CPU record alone).
    CVxGlobalSettings(const SRoots& roots, CVxCPUInfo* cpu);
    ~CVxGlobalSettings();

    CVxGlobalSettings(const CVxGlobalSettings&) = delete;
    CVxGlobalSettings& operator=(const CVxGlobalSettings&) = delete;

    // ---- the settings store ----
    CVxStorageValidated* GetSettings() const { return m_pSettings; }
    // Installs the validator the store consults before every write.
    CVxStorageValidated* SetSettingsValidator(CVxStorageValidated::IValidator* validator);
    // Re-applies what the store decides beyond its own keys (the allowed
    // CPU features, the protected-file key seed), after a Load for instance.
    // Setting those keys through the store applies them at once.
    void ApplyLoadedSettings();
    // Keeps only the features named by "System.CPU.Features" (when it is not
    // empty) and always switches off SSE4.2, SSE4A, AES, POPCNT, UAL, RDTSCP
    // and RDRAND.
    void ApplyAllowedCPUFeatures(CVxCPUInfo& cpu);

    // ---- names and folders ----
    const CVxString& GetApplicationName() const { return m_ApplicationName; }
    const CVxString& GetApplicationFolder() const { return m_ApplicationFolder; }
    const CVxString& GetUserFolder() const { return m_UserFolder; }
    const CVxString& GetDictionaryFolder() const { return m_DictionaryFolder; }
    const CVxString& GetResourcesFolder() const { return m_ResourcesFolder; }
    // The engine folder: application folder + "Tintora/".
    const CVxString& GetBrandFolder() const { return m_BrandFolder; }
    const CVxString& GetUIFolder() const { return m_UIFolder; }
    const CVxString& GetLookExamplesFolder() const { return m_LookExamplesFolder; }
    const CVxString& GetLooksFolder() const { return m_LooksFolder; }
    const CVxString& GetJobsFolder() const { return m_JobsFolder; }
    const CVxString& GetLogFolder() const { return m_LogFolder; }
    // Makes the log folder (every missing level); a log writer calls it
    // before its first line. False when the folder is still missing.
    bool CreateLogFolder() const;
    const CVxString& GetSettingsFolder() const { return m_SettingsFolder; }
    const CVxString& GetSettingsFile() const { return m_SettingsFile; }
    const CVxString& GetPresetFile(u32 which) const;
    const CVxString& GetDefaultLookFile() const { return m_DefaultLookFile; }
    const CVxString& GetProjectFolder() const { return m_ProjectFolder; }
    const CVxDeletingCompactArray<CVxString>& GetLUTFolders() const { return m_LUTFolders; }
    const CVxDeletingCompactArray<CVxString>& GetBurnInFolders() const { return m_BurnInFolders; }
    const CVxDeletingCompactArray<CVxString>& GetScriptFolders() const { return m_ScriptFolders; }
    const CVxDeletingCompactArray<CVxString>& GetOutputFolders() const { return m_OutputFolders; }
    const CVxDeletingList<SStereoNaming>& GetStereoNaming() const { return m_StereoNaming; }

    // ---- YUV ----
    // (Kr, Kg, Kb) of row min("ColorTransforms.YUV.Coefficients", 3).
    const f32* GetYUVCoefficients() const;
    // A new array of 12 doubles (three rows of Y, U, V, constant), owned by
    // the caller (delete[]).
    f64* GetYUVToRGBMatrix() const;

    // ---- LUT files ----
    // Rebuilds the index from "ColorTransforms.LUTPath1", "...LUTPath2" and
    // the LUT folders, in that order of precedence.
    void ScanLUTFolders();
    // Empties the index; the next look-up scans again.
    void InvalidateLUTIndex();
    // Makes the folder the first LUT folder (compared as file paths) and
    // empties the index when that changed; true when it did.
    bool SetFirstLUTFolder(const CVxString& folder);
    // The indexed full path of a file name; false when it is not indexed.
    bool LookUpLUTFile(const CVxString& name, CVxString& out);
    // The indexed path of the name (or of its ".vtx" sibling for a ".cube"
    // name); otherwise the name resolved under the base folder. Relative
    // names cannot climb out of the base folder: out is then empty.
    void FindLUTFile(CVxString& out, const CVxString& name, const CVxString& base);
    // The sorted names of the indexed files (a copy, taken under the lock).
    std::vector<CVxString> GetLUTFileNames();
    CVxMutex& GetLUTLock() { return m_LUTLock; }

    // ---- burn-ins, scripts, projects ----
    // The full paths of the "*.burnin" files in the burn-in folders (cached
    // once something was found).
    std::vector<CVxString> GetBurnInFiles();
    // A relative name tried in each script folder (never above it); the
    // first that exists, else the name itself.
    void FindScriptFile(CVxString& out, const CVxString& name);
    // Stores the text under "Timeline.ProjectPath"; true when the folder
    // changed (compared as file paths).
    bool SetProjectPath(const CVxString& path);

    // Builds a folder list by the library's rule: U; then each ";"-part of
    // P, trimmed, with a "/" added; P itself when the list still holds one
    // entry only.
    static void AddFolders(CVxDeletingCompactArray<CVxString>& list, const CVxString& user, const CVxString& app);
    // Parses stereo naming rules: one "left right" pair per line; a pair
    // whose names contain those of an earlier pair goes before it.
    static void ParseStereoNaming(CVxDeletingList<SStereoNaming>& list, const CVxString& text);

private:
    class CSettingsListener;

    void ScanFolderLocked(const CVxString& folder);
    void ApplyKeySeed();

    CVxString m_ApplicationName;
    CVxString m_ApplicationFolder;
    CVxString m_UserFolder;
    CVxStorageValidated* m_pSettings = nullptr;
    CVxString m_DictionaryFolder;
    CVxString m_ResourcesFolder;
    CVxString m_BrandFolder;
    CVxString m_UIFolder;
    CVxString m_LookExamplesFolder;
    CVxString m_LooksFolder;
    CVxString m_JobsFolder;
    CVxString m_LogFolder;
    CVxString m_SettingsFolder;
    CVxString m_SettingsFile;
    CVxString m_PresetFiles[kPresetFileCount];
    CVxString m_DefaultLookFile;
    CVxString m_ProjectFolder;
    CVxDeletingCompactArray<CVxString> m_LUTFolders;
    CVxDeletingCompactArray<CVxString> m_LUTFileNames;
    CVxDeletingIndex<CVxString> m_LUTFileIndex;
    CVxMutex m_LUTLock;
    CVxDeletingCompactArray<CVxString> m_BurnInFolders;
    std::vector<CVxString> m_BurnInFiles;
    CVxMutex m_BurnInLock;
    CVxDeletingCompactArray<CVxString> m_ScriptFolders;
    CVxDeletingCompactArray<CVxString> m_OutputFolders;
    CVxDeletingList<SStereoNaming> m_StereoNaming;
    CVxCPUInfo* m_pCPU;
    CSettingsListener* m_pListener = nullptr;
};

}  // namespace Tintora

VX_NAMESPACE_END

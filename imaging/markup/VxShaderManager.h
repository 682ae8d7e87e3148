#pragma once
// The registry of shader-template files: one scan of the root's immediate
// subfolders records every ".vxtp" template (and ".afp" shader, with ".nfp"
// files standing in for theirs) under its file title; texts are read on
// first use and protected ones decrypted. Entries stay valid until the next
// scan, Clear or destruction; texts are handed out as copies, so no caller
// holds entry memory across an unload.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/threads/VxMutex.h"

namespace moxcore::filesupport {
class Dir;
}

VX_NAMESPACE_BEGIN

/// One registered template file; owned by its registry and valid until the
/// next scan, Clear or destruction of it. GetText and UnloadText lock, so
/// several threads may call them.
class VX_API CVxShaderTemplate {
public:
    CVxShaderTemplate(const CVxString& path, bool legacy, bool base);
    CVxShaderTemplate(const CVxShaderTemplate&) = delete;
    CVxShaderTemplate& operator=(const CVxShaderTemplate&) = delete;

    const CVxString& GetName() const { return m_Name; }
    // The subfolder that holds the file.
    const CVxString& GetFolder() const { return m_Folder; }
    const CVxString& GetPath() const { return m_Path; }
    bool IsLegacy() const { return m_bLegacy; }
    bool IsBase() const { return m_bBase; }
    u32 GetKey() const;

    // Loaded on first use; empty when the file is missing, not a regular
    // file, too large or does not decrypt (and then read again next time).
    CVxString GetText();
    void UnloadText();

private:
    CVxString m_Name;
    CVxString m_Folder;
    CVxString m_Path;
    CVxString m_Text;
    CVxMutex m_Lock;
    bool m_bLegacy;
    bool m_bBase;
};

/// One registered shader file (or its stand-in); owned by its registry and
/// valid until the next scan, Clear or destruction. Texts are locked copies.
class VX_API CVxShader {
public:
    explicit CVxShader(const CVxString& path);
    CVxShader(const CVxShader&) = delete;
    CVxShader& operator=(const CVxShader&) = delete;

    const CVxString& GetName() const { return m_Name; }
    const CVxString& GetPath() const { return m_Path; }
    u32 GetKey() const;
    CVxString GetText();
    void UnloadText();

private:
    CVxString m_Name;
    CVxString m_Path;
    CVxString m_Text;
    CVxMutex m_Lock;
};

/// The registry of template and shader files. Every member locks, so
/// several threads may use one registry; found entries belong to it. Null
/// from Find: no file of that name.
class VX_API CVxShaderManager {
public:
    // Larger files are refused before anything is read.
    static constexpr u64 kMaxFileSize = u64(64) << 20;

    // The process-wide registry, scanned from the first call's root (empty:
    // GetDefaultRoot); later roots are ignored.
    static CVxShaderManager& GetInstance(const CVxString& root);

    // The folder an empty root stands for: the one given to SetDefaultRoot,
    // else the settings' engine folder when it exists, else the library's
    // own templates (installed beside the shared library, or in the tree it
    // was built from); the engine folder when none of them exists.
    static CVxString GetDefaultRoot();
    // Takes effect for registries made afterwards; an empty folder clears it.
    static void SetDefaultRoot(const CVxString& folder);

    // A private registry, scanned at once (empty root: GetDefaultRoot).
    explicit CVxShaderManager(const CVxString& root);
    virtual ~CVxShaderManager();
    CVxShaderManager(const CVxShaderManager&) = delete;
    CVxShaderManager& operator=(const CVxShaderManager&) = delete;

    virtual void Clear();
    void ScanFolders();
    void ScanHostFolder(const moxcore::filesupport::Dir& folder);

    CVxShaderTemplate* FindTemplate(const CVxString& name);
    CVxShader* FindShader(const CVxString& name);
    void UnloadTexts();

    const CVxString& GetRoot() const { return m_Root; }
    u32 GetTemplateCount();
    u32 GetShaderCount();

    // The whole file, a "VXFP" body decrypted; a file that cannot be read
    // leaves text as it was.
    static void ReadProtectedFile(const CVxString& path, CVxString& text);
    // The same decision on bytes in memory (they may be text's own buffer).
    static void DecodeProtectedBuffer(CVxString& text, u32 size, const u8* bytes);

private:
    void ScanSubfolder(const CVxString& folder, const CVxString& name);
    void AddTemplate(const CVxString& path, bool legacy, bool base);
    void AddShader(const CVxString& path);
    void AddStandIn(const CVxString& nfpPath);

    CVxMutex m_Lock;
    CVxDeletingIndex<CVxShader> m_Shaders;
    CVxDeletingIndex<CVxShaderTemplate> m_Templates;
    CVxString m_Root;
};

VX_NAMESPACE_END

/*
 * Supplies the document tests with LUT images, a temporary folder, a blob callback and short ways
 * to build, write and read a CGrading. The folder deletes what was written through it, and the
 * smart pointers match how each object is given up: a CGrading is deleted, a parameter storage is
 * released. The layer helpers edit a keyframe directly, so a test that relies on parameter ids
 * afterwards has to refresh the document's layout itself.
 */
#pragma once
// Fixtures for the document's tests: LUT images, files in a private
// folder, an embedding callback that keeps the host's blob.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"

namespace Tintora::doctest {

// A VTX3 image of an N-cube whose entries are scaled by gain.
inline std::vector<u8> CubeImage(u32 n, f32 gain) {
    CVx3DLUT lut;
    // n must be at least 2, since the entries below are divided by n - 1.
    lut.Allocate(n, true);
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                f32* e = lut.GetEntry(r, g, b);
                // Spreads the index evenly from 0 to gain: with n = 3 and gain 0.5, the indices 0,
                // 1 and 2 give 0, 0.25 and 0.5.
                e[0] = gain * f32(r) / f32(n - 1);
                e[1] = gain * f32(g) / f32(n - 1);
                e[2] = gain * f32(b) / f32(n - 1);
                e[3] = 1.0f;
            }
    std::vector<u8> image(lut.GetVTX3Size());
    lut.WriteVTX3(image.data());
    return image;
}

// A private folder removed with its files.
class CTempFolder {
public:
    CTempFolder() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vxdocXXXXXX";
        m_Path = mkdtemp(tmpl);
    }
    ~CTempFolder() {
        // The files go first because rmdir removes only an empty folder. Just the files made
        // through Write are known here.
        for (const std::string& f : m_Files) std::remove(f.c_str());
        rmdir(m_Path.c_str());
    }
    // A copy would remove the same folder a second time, so copying is ruled out.
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    std::string Write(const std::string& name, const void* bytes, size_t size) {
        const std::string path = m_Path + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(bytes, 1, size, f);
            std::fclose(f);
        }
        m_Files.push_back(path);
        return path;
    }
    std::string Write(const std::string& name, const std::string& text) { return Write(name, text.data(), text.size()); }
    std::string Write(const std::string& name, const std::vector<u8>& bytes) { return Write(name, bytes.data(), bytes.size()); }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
    std::vector<std::string> m_Files;
};

// Plays the host's side of embedding: it keeps the last blob in memory and counts the calls, so a
// test can tell that a blob was not written again.
class CBlobStore final : public IVxEmbeddingCallback {
public:
    bool GetBlob(const void*& blob, u32& size) override {
        ++gets;
        // An empty store answers null, size 0 and false. Otherwise the pointer leads into stored
        // and holds until that vector changes.
        blob = stored.empty() ? nullptr : stored.data();
        size = u32(stored.size());
        return !stored.empty();
    }
    void SetBlob(const void* blob, u32 size) override {
        ++sets;
        stored.assign(static_cast<const u8*>(blob), static_cast<const u8*>(blob) + size);
    }
    std::vector<u8> stored;
    u32 gets = 0, sets = 0;
};

struct SGradingDeleter {
    void operator()(CGrading* g) const { delete g; }
};
using DocPtr = std::unique_ptr<CGrading, SGradingDeleter>;

struct SGradingReleaser {
    void operator()(CVxGradingParamStorage* g) const { g->Release(); }
};
using GradingPtrForTest = std::unique_ptr<CVxGradingParamStorage, SGradingReleaser>;

}  // namespace Tintora::doctest

namespace Tintora::doctest {

// Adds a layer of the effect to the keyframe, with one value.
inline CVxShaderParamStorage* AddLayer(CVxGradingParamStorage& k, const char* effect, const char* name = nullptr,
                                       const char* text = nullptr) {
    // The keyframe takes the new layer over; the pointer returned is for further edits and must
    // not be deleted.
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName(effect);
    if (name) l->SetString(name, text, CVxString());
    k.AddLayer(l);
    return l;
}

// A new keyframe at t (a tweened copy of the one in force there).
inline CVxGradingParamStorage* AddKeyframe(CVxGradingAnimation& a, f64 t) {
    a.SetTime(t);
    a.SetKeyAtCurrentTime();
    a.SetTime(t);
    // Looks for the exact time, with no tolerance, and gives null when no keyframe stands there.
    for (u32 i = 0; i < a.GetKeyframeCount(); ++i)
        if (a.GetKeyframe(i)->GetTime() == t) return a.GetKeyframe(i);
    return nullptr;
}

inline CVxShaderParamStorage* AddGain(CVxGradingParamStorage& k, f64 gain) {
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName("Gain");
    l->SetDouble("Gain", gain, "1");
    // What the library's "Gain" template scales by, for bakes on the real engine.
    for (const char* c : {"gain.r", "gain.g", "gain.b"}) l->SetDouble(c, gain, "1");
    k.AddLayer(l);
    return l;
}

inline std::string Definition(CGrading& g, IVxEmbeddingCallback* cb = nullptr) {
    const char* text = nullptr;
    u32 length = 0;
    g.GetDefinition(&text, &length, cb);
    // Copies by the reported length, so the result no longer depends on the document's buffer.
    return std::string(text, length);
}

inline CGrading* Read(const std::string& text, IVxEmbeddingCallback* cb = nullptr, CGrading* existing = nullptr) {
    return CGrading::CreateFromDefinition(text.data(), u32(text.size()), existing, cb);
}

}  // namespace Tintora::doctest

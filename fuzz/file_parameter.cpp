// Paths given to the two file parameters: "noembed:", relative names,
// "..", folders, files that are not what their extension says. Nothing may
// crash, and a failed call leaves no table behind that no layer names.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "imaging/grading/document/VxGrading.h"

using namespace Tintora;

namespace {

using vxfuzz::Check;

void Write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// A folder of small files the paths can name: a look, a CDL, a LUT, and
// files that lie about their kind; removed when the run ends.
const char* const kFiles[] = {"a.look", "b.cdl", "c.cube", "d.look", "e.cdl"};

struct SFolder {
    SFolder() {
        char tmpl[] = "/tmp/vxfuzzparamXXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) return;
        path = made;
        Write(path + "/a.look", "<look><shaders><shader><name>\"Gain\"</name></shader></shaders></look>");
        Write(path + "/b.cdl",
              "<ColorCorrection><SOPNode><Slope>1.1 1 1</Slope><Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode></ColorCorrection>");
        Write(path + "/c.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        Write(path + "/d.look", "LUT_3D_SIZE 2\n");
        Write(path + "/e.cdl", "<look></look>");
        mkdir((path + "/sub.look").c_str(), 0700);
    }
    ~SFolder() {
        if (path.empty()) return;
        for (const char* f : kFiles) std::remove((path + "/" + f).c_str());
        rmdir((path + "/sub.look").c_str());
        rmdir(path.c_str());
    }
    std::string path;
};

const std::string& Folder() {
    static const SFolder folder;
    return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const uint8_t mode = data[0];
    std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
    // Half the inputs start in the folder, so the names reach real files.
    if (Folder().empty()) return 0;
    if (mode & 2) path = Folder() + "/" + path;
    if (mode & 4) path = "noembed:" + path;
    std::unique_ptr<CGrading> g(CGrading::Create(3));
    const u32 id = (mode & 1) ? 14 : 1;
    const i32 result = g->SetFileParameter(id, CVxString(path.c_str()), (mode & 8) != 0);
    Check(result == 0 || result == 1);
    CVxString back;
    g->GetFileParameter(back, id);
    // Twice: the second call must see the first's state.
    (void)g->SetFileParameter(id, CVxString(path.c_str()), (mode & 8) != 0);
    (void)g->SetFileParameter(id == 1 ? 14 : 1, CVxString(path.c_str()), false);
    const char* text = nullptr;
    u32 length = 0;
    g->GetDefinition(&text, &length, nullptr);
    Check(text != nullptr && length > 0);
    return 0;
}

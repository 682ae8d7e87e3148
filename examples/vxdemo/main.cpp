// vxdemo: shows what the library can do, one section per capability.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Demo.h"
#include "imaging/foundation/VxVersion.h"
#include "imaging/foundation/files/VxPath.h"

namespace vxdemo {

// The vector is built on first use. Sections register from static initialisers in other source
// files, whose order is not defined, so a plain global might not be constructed yet when the first
// one arrives.
static std::vector<Section>& Sections() {
    static std::vector<Section> s;
    return s;
}

// The constant true exists so that VX_DEMO_SECTION can initialise a static bool with it, which is
// what runs the call before main.
bool RegisterSection(const Section& s) {
    Sections().push_back(s);
    return true;
}

const char* OutputFolder() {
    // Worked out once, so the returned pointer stays valid and later changes to VXDEMO_OUT have no
    // effect. An empty variable counts as unset.
    static const std::string dir = [] {
        const char* env = std::getenv("VXDEMO_OUT");
        // With an error code the call does not throw on failure. A folder that could not be made
        // is noticed by realpath in main.
        std::error_code ec;
        std::filesystem::create_directories((env && *env) ? env : "vxdemo-out", ec);
        return std::string((env && *env) ? env : "vxdemo-out");
    }();
    return dir.c_str();
}

namespace {

// Writes the low byte first whatever the host's byte order: 54 in four bytes becomes 54, 0, 0, 0.
void PutLE(unsigned char* at, unsigned v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

bool WriteBmp32(const char* path, unsigned w, unsigned h, const std::function<const void*(unsigned y)>& row) {
    // The remaining bytes start as zero, which already is the right value for the reserved,
    // compression and palette fields.
    unsigned char head[54] = {'B', 'M'};
    // No row padding is needed, since rows of 4-byte pixels are multiples of four already.
    const unsigned image = w * h * 4;
    PutLE(head + 2, 54 + image, 4);
    PutLE(head + 10, 54, 4);
    PutLE(head + 14, 40, 4);
    PutLE(head + 18, w, 4);
    PutLE(head + 22, h, 4);
    PutLE(head + 26, 1, 2);
    PutLE(head + 28, 32, 2);
    PutLE(head + 34, image, 4);
    PutLE(head + 38, 2835, 4);  // 72 dpi
    PutLE(head + 42, 2835, 4);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
    // Bottom row first, as most readers expect.
    for (unsigned y = h; ok && y-- > 0;) ok = std::fwrite(row(y), 1, size_t(w) * 4, f) == size_t(w) * 4;
    // fclose comes first so that the file is closed even after a failed write. Its result counts
    // too, because buffered data may fail only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace vxdemo

int main() {
    std::printf("Tintora imaging library %s\n", VX_VERSION_STRING);
    // The library's special folders (settings, logs, looks) move under the
    // output folder, so that nothing the demonstration writes lands in the
    // user's real configuration.
    char absolute[PATH_MAX];
    if (!realpath(vxdemo::OutputFolder(), absolute)) {
        std::printf("cannot use the output folder %s\n", vxdemo::OutputFolder());
        return 1;
    }
    // Must be set before any section runs. The last argument replaces a value inherited from the
    // environment.
    setenv(kVxSpecialFolderRootVariable, (std::string(absolute) + "/home").c_str(), 1);
    auto& sections = vxdemo::Sections();
    // Registration order across files is not defined, hence the sort. Sections of equal order keep
    // the sequence in which they registered.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const vxdemo::Section& a, const vxdemo::Section& b) { return a.order < b.order; });
    int failures = 0;
    for (const auto& s : sections) {
        std::printf("\n== %s ==\n", s.name);
        // A failed section is counted and the rest still run; one failure is enough for exit code
        // 1.
        if (s.run() != 0) {
            std::printf("!! section \"%s\" failed\n", s.name);
            ++failures;
        }
    }
    std::printf("\n%zu sections, %d failed\n", sections.size(), failures);
    return failures ? 1 : 0;
}

/*
 * Gives each test disk state of its own: the constructor makes a uniquely named directory, Path
 * builds names inside it, and the byte helpers move whole strings without newline translation.
 */
#pragma once
// Small helpers of the storage tests: a temporary folder removed with its
// contents, and whole-file reads and writes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class StorageTempFolder {
public:
    StorageTempFolder() {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char name[] = "/tmp/vxstorage-XXXXXX";
        const char* made = mkdtemp(name);
        m_Root = made ? made : "/tmp";
    }
    ~StorageTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_Root, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    StorageTempFolder(const StorageTempFolder&) = delete;
    StorageTempFolder& operator=(const StorageTempFolder&) = delete;

    // The folder itself ends in "/".
    std::string Path(const std::string& name) const { return m_Root + "/" + name; }
    const std::string& Root() const { return m_Root; }

private:
    std::string m_Root;
};

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

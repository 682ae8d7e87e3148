/*
 * Turns UTF-16 paths into file system queries, listings and byte streams. File and Dir store the
 * path as given and resolve it afresh at each query, so a moved root affects existing objects too,
 * except for a listing a Dir already holds. The queries use the error_code forms of the file
 * system calls, so a missing path gives false, zero, null or an empty list. The root and the
 * read-failure switch are shared by the whole process.
 */
#include "platform/moxcore/MoxFileSupport.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/moxcore/MoxString.h"

namespace fs = std::filesystem;

namespace moxcore::filesupport {

namespace {

std::mutex g_RootLock;
std::u16string g_Root;
std::atomic<bool> g_FailReads{false};

fs::path Resolve(const std::u16string& path) {
    const fs::path p(string::UTF16ToStdString(path));
    if (p.is_absolute()) return p;
    std::lock_guard<std::mutex> lock(g_RootLock);
    if (g_Root.empty()) return p;
    return fs::path(string::UTF16ToStdString(g_Root)) / p;
}

// Trailing separators are skipped first, so u"a/b/" gives u"b"; a path of separators alone gives
// an empty name.
std::u16string LastComponent(const std::u16string& path) {
    size_t end = path.size();
    while (end > 0 && (path[end - 1] == u'/' || path[end - 1] == u'\\')) --end;
    size_t start = end;
    while (start > 0 && path[start - 1] != u'/' && path[start - 1] != u'\\') --start;
    return path.substr(start, end - start);
}

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    if (folder.empty() || folder.back() == u'/' || folder.back() == u'\\') return folder + name;
    return folder + u'/' + name;
}

class CFileStream : public IPlatformByteStream {
public:
    CFileStream(std::FILE* f, std::uint64_t size) : m_pFile(f), m_uSize(size) {}
    ~CFileStream() override { std::fclose(m_pFile); }
    std::uint64_t GetSize() const override { return m_uSize; }
    bool ReadBlock(std::uint64_t offset, void* buffer, std::uint32_t size, std::uint32_t* read) override {
        if (read) *read = 0;
        if (g_FailReads.load()) return false;
        // The first test keeps the offset from turning negative in a signed 64-bit off_t. Seeking
        // past the end succeeds, so such a read fails below with zero bytes read.
        if (offset > std::uint64_t(INT64_MAX) || fseeko(m_pFile, off_t(offset), SEEK_SET) != 0) return false;
        const size_t got = std::fread(buffer, 1, size, m_pFile);
        if (read) *read = std::uint32_t(got);
        return got == size;
    }

private:
    std::FILE* m_pFile;
    std::uint64_t m_uSize;
};

}  // namespace

File::File(const std::u16string& path) : m_Path(path) {}

bool File::Exists() const {
    std::error_code ec;
    return fs::is_regular_file(Resolve(m_Path), ec);
}

std::uint64_t File::GetSize() const {
    std::error_code ec;
    const fs::path p = Resolve(m_Path);
    if (!fs::is_regular_file(p, ec)) return 0;
    const std::uintmax_t size = fs::file_size(p, ec);
    return ec ? 0 : std::uint64_t(size);
}

std::u16string File::GetName() const { return LastComponent(m_Path); }

std::u16string File::GetExtension() const {
    const std::u16string name = GetName();
    // The last dot counts: u"a.tar.gz" gives u".gz", and a name such as u".cfg" is all extension.
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

std::string File::FullPathMultiByte() const { return string::UTF16ToStdString(m_Path); }

std::unique_ptr<IPlatformByteStream> File::OpenRead() const {
    const fs::path p = Resolve(m_Path);
    std::error_code ec;
    // On Linux fopen can open a folder for reading, so the type is tested first.
    if (!fs::is_regular_file(p, ec)) return nullptr;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return nullptr;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) {
        // No stream owns the handle yet, so it must be closed here.
        std::fclose(f);
        return nullptr;
    }
    return std::make_unique<CFileStream>(f, std::uint64_t(size));
}

Dir::Dir(const std::u16string& path) : m_Path(path) {}

bool Dir::Exists() const {
    std::error_code ec;
    return fs::is_directory(Resolve(m_Path), ec);
}

std::u16string Dir::GetName() const { return LastComponent(m_Path); }

std::string Dir::FullPathMultiByte() const { return string::UTF16ToStdString(m_Path); }

void Dir::List() const {
    if (m_bListed) return;
    // Set before listing, so a folder that cannot be opened stays empty for this object and is not
    // tried again.
    m_bListed = true;
    std::error_code ec;
    fs::directory_iterator it(Resolve(m_Path), fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::u16string name = string::StdToUTF16String(it->path().filename().string());
        std::error_code typeError;
        // status follows links; a loop or a dangling link has no type.
        const fs::file_status status = it->status(typeError);
        if (typeError) continue;
        // Children are named from m_Path, not from the resolved path, so under a relative Dir they
        // stay relative and resolve against the root in their turn.
        if (fs::is_directory(status))
            m_Subdirs.emplace_back(Join(m_Path, name));
        else if (fs::is_regular_file(status))
            m_Files.emplace_back(Join(m_Path, name));
    }
}

// The comma runs List before the iterator is taken; later calls leave the vectors alone, so begin
// and end from separate calls match.
Dir::SubdirIterator Dir::BeginSubdirs() const { return List(), m_Subdirs.cbegin(); }
Dir::SubdirIterator Dir::EndSubdirs() const { return List(), m_Subdirs.cend(); }
Dir::FileIterator Dir::BeginFiles() const { return List(), m_Files.cbegin(); }
Dir::FileIterator Dir::EndFiles() const { return List(), m_Files.cend(); }

void SetRootForTesting(const std::u16string& root) {
    std::lock_guard<std::mutex> lock(g_RootLock);
    g_Root = root;
}

void SetFailReadsForTesting(bool fail) { g_FailReads.store(fail); }

}  // namespace moxcore::filesupport

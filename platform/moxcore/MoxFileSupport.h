#pragma once
// Host folder and file access: folders list their subfolders and files,
// files tell their name, extension, size and full path and open as a byte
// stream. Paths are UTF-16; relative paths resolve under the root, which
// tests can move.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace moxcore::filesupport {

// Reads a whole block or fails; the stream knows its size from opening.
class IPlatformByteStream {
public:
    virtual ~IPlatformByteStream() = default;
    virtual std::uint64_t GetSize() const = 0;
    // Reads size bytes from offset; false (read holding what arrived) when
    // fewer were there or the read failed.
    virtual bool ReadBlock(std::uint64_t offset, void* buffer, std::uint32_t size, std::uint32_t* read) = 0;
};

class File {
public:
    explicit File(const std::u16string& path);

    // A regular file (or a link to one) that exists now.
    bool Exists() const;
    // 0 for what is not a regular file.
    std::uint64_t GetSize() const;
    std::u16string GetName() const;
    // With its dot (u".vxtp"); empty without one.
    std::u16string GetExtension() const;
    std::u16string FullPath() const { return m_Path; }
    std::string FullPathMultiByte() const;
    // Null when the file is not a regular file or does not open.
    std::unique_ptr<IPlatformByteStream> OpenRead() const;

private:
    std::u16string m_Path;
};

class Dir {
public:
    using SubdirIterator = std::vector<Dir>::const_iterator;
    using FileIterator = std::vector<File>::const_iterator;

    explicit Dir(const std::u16string& path);

    bool Exists() const;
    // The last component of the path.
    std::u16string GetName() const;
    std::u16string FullPath() const { return m_Path; }
    std::string FullPathMultiByte() const;

    // Listed once, on the first call of either pair, in the order the file
    // system yields them; entries that cannot be examined (a link loop) are
    // left out.
    SubdirIterator BeginSubdirs() const;
    SubdirIterator EndSubdirs() const;
    FileIterator BeginFiles() const;
    FileIterator EndFiles() const;

private:
    void List() const;

    std::u16string m_Path;
    mutable bool m_bListed = false;
    mutable std::vector<Dir> m_Subdirs;
    mutable std::vector<File> m_Files;
};

// Test hooks. Relative paths resolve under root (empty: the current folder).
void SetRootForTesting(const std::u16string& root);
// While set, every ReadBlock fails (as an unreadable file does).
void SetFailReadsForTesting(bool fail);

}  // namespace moxcore::filesupport

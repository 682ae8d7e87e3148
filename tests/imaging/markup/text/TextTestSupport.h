/*
 * Builds resource archives in memory from raw entries and writes them to files that the tests then
 * open. SArchive collects entries through chained Add calls, Bytes lays out header, directory and
 * contents, and Write stores them and returns the path. Nothing is validated on the way, so a test
 * can write wrong magics, counts, offsets and sizes. The remaining helpers give access to real
 * font files and to the stock archive.
 */
#pragma once
// Archives written byte by byte, the stock archive and its fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/markup/text/VxFont.h"
#include "imaging/markup/text/VxResourceFile.h"

namespace vxtext {

// Lowest byte first: 100 is written as 100, 0, 0, 0.
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An archive of raw entries at the offsets given (0: packed one after the
// other); the directory says count entries, however many are given.
struct SArchive {
    struct SEntry {
        std::string tag, name;
        std::vector<uint8_t> bytes;
        uint32_t offset = 0;
    };
    std::vector<SEntry> entries;
    std::string magic = "VXRF";
    uint32_t version = 100;
    // A negative count stands for the real number of entries. Any other value goes into the header
    // as it is, while the directory still holds just the entries added.
    int64_t count = -1;

    SArchive& Add(const std::string& tag, const std::string& name, std::vector<uint8_t> bytes, uint32_t offset = 0) {
        entries.push_back({tag, name, std::move(bytes), offset});
        return *this;
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(magic.begin(), magic.end());
        Put32(out, version);
        Put32(out, count < 0 ? uint32_t(entries.size()) : uint32_t(count));
        // The header takes 12 bytes and each record 40: 4 for the tag, 32 for the name, 4 for the
        // offset. One entry therefore starts at 52. This holds only for a magic of four
        // characters.
        uint32_t at = 12 + 40 * uint32_t(entries.size());
        std::vector<uint32_t> offsets;
        for (const SEntry& e : entries) {
            offsets.push_back(e.offset ? e.offset : at);
            // Packing goes on from the end of the entry just placed, so an explicit offset also
            // moves the packed entries after it.
            at = offsets.back() + uint32_t(e.bytes.size());
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            const SEntry& e = entries[i];
            for (int k = 0; k < 4; ++k) out.push_back(uint8_t(k < int(e.tag.size()) ? e.tag[k] : ' '));
            char name[32] = {};
            // A shorter name is followed by zeros; one of 32 characters or more is cut to 32 and
            // has no NUL.
            for (size_t k = 0; k < e.name.size() && k < 32; ++k) name[k] = e.name[k];
            out.insert(out.end(), name, name + 32);
            Put32(out, offsets[i]);
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            // An offset inside what is written already overwrites it.
            const std::vector<uint8_t>& b = entries[i].bytes;
            // The buffer only grows, and gaps are filled with 0xEE. With two entries and the first
            // at 100, bytes 92 to 99 are such filler.
            if (out.size() < offsets[i] + b.size()) out.resize(offsets[i] + b.size(), 0xEE);
            std::copy(b.begin(), b.end(), out.begin() + offsets[i]);
        }
        return out;
    }
    CVxString Write(const std::string& stem) const {
        const std::string path = ::testing::TempDir() + stem + ".vxrf";
        const std::vector<uint8_t> b = Bytes();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is returned. Using a stem again overwrites the earlier file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return CVxString(path.c_str());
    }
};

// Image entry bytes: header and the stored rows as given.
inline std::vector<uint8_t> Image(uint32_t w, uint32_t h, uint32_t bpp, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    // The pixel bytes are not checked against width, height and depth, so an entry can claim more
    // than it holds.
    Put32(out, w);
    Put32(out, h);
    Put32(out, bpp);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

inline std::string DejaVu(const char* file) { return std::string(VX_TEST_DEJAVU_DIR) + "/" + file; }

// The stock archive, opened as the process-wide one.
inline CVxResourceFile* StockArchive() {
    // Each call opens the file again as the process-wide archive, so it also undoes a replacement
    // made by an earlier test.
    EXPECT_TRUE(CVxResourceFile::Open(VX_TEST_RESOURCE_FILE));
    return CVxResourceFile::GetProcessArchive();
}

inline CVxFont* Sans() { return StockArchive()->GetFont("DejaVuSans"); }

}  // namespace vxtext

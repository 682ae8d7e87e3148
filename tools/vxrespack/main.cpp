// vxrespack: writes a resource archive ("VXRF" version 100).
//
//   vxrespack OUT ENTRY...
//
// ENTRY is TAG:NAME:SOURCE. TAG is four characters ("FONT", "SBMP", or any
// other for a data entry); SOURCE is a file whose bytes become the entry,
// or "@notfound" for the stock placeholder image (a 16 x 16 magenta and
// black checker). Data entries get their 4 leading bytes written for them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::vector<std::uint8_t> NotFoundImage() {
    std::vector<std::uint8_t> out;
    Put32(out, 16);
    Put32(out, 16);
    Put32(out, 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool on = ((x / 4) + (y / 4)) % 2 == 0;
            // Stored as blue, green, red, alpha.
            const std::uint8_t px[4] = {std::uint8_t(on ? 255 : 0), 0, std::uint8_t(on ? 255 : 0), 255};
            out.insert(out.end(), px, px + 4);
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vxrespack OUT TAG:NAME:SOURCE...\n");
        return 2;
    }
    struct SEntry {
        std::string tag, name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<SEntry> entries;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t a = arg.find(':'), b = a == std::string::npos ? a : arg.find(':', a + 1);
        if (a != 4 || b == std::string::npos || b - a - 1 == 0 || b - a - 1 > 31) {
            std::fprintf(stderr, "vxrespack: bad entry '%s' (TAG:NAME:SOURCE, tag of 4, name of 1 to 31)\n", arg.c_str());
            return 2;
        }
        SEntry e{arg.substr(0, 4), arg.substr(a + 1, b - a - 1), {}};
        const std::string source = arg.substr(b + 1);
        if (source == "@notfound") {
            e.bytes = NotFoundImage();
        } else {
            std::ifstream in(source, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "vxrespack: cannot read '%s'\n", source.c_str());
                return 1;
            }
            e.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (e.tag != "FONT" && e.tag != "JPEG" && e.tag != "SBMP") e.bytes.insert(e.bytes.begin(), 4, 0);
        entries.push_back(std::move(e));
    }
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'V', 'X', 'R', 'F'});
    Put32(out, 100);
    Put32(out, std::uint32_t(entries.size()));
    std::uint64_t offset = 12 + 40 * std::uint64_t(entries.size());
    for (const SEntry& e : entries) {
        if (offset > 0xFFFFFFFFu) {
            std::fprintf(stderr, "vxrespack: archive larger than 4 GiB\n");
            return 1;
        }
        out.insert(out.end(), e.tag.begin(), e.tag.end());
        char name[32] = {};
        std::memcpy(name, e.name.data(), e.name.size());
        out.insert(out.end(), name, name + 32);
        Put32(out, std::uint32_t(offset));
        offset += e.bytes.size();
    }
    for (const SEntry& e : entries) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!file) {
        std::fprintf(stderr, "vxrespack: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}

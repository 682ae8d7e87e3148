// The binary camera-LUT record and the camera LUT it points at. The input
// is the record's fields, the kind of path it names and the bytes of the
// file it names; the same bytes also go to the camera LUT converter.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/luts/Vx3DLUT.h"

using namespace Tintora;

namespace {

using vxfuzz::Check;

// A private folder, removed with its file when the run ends.
struct SFolder {
    SFolder() {
        char tmpl[] = "/tmp/vxfuzzrecordXXXXXX";
        if (const char* made = mkdtemp(tmpl)) path = made;
    }
    ~SFolder() {
        if (path.empty()) return;
        std::remove((path + "/region.bin").c_str());
        rmdir(path.c_str());
    }
    std::string path;
};

const std::string& Folder() {
    static const SFolder folder;
    return folder.path;
}

void Put32(std::vector<uint8_t>& r, size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) r[at + b] = uint8_t(v >> (8 * b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;

    // The converter on the raw bytes.
    u8* image = nullptr;
    u32 imageSize = 0;
    if (CGrading::CameraLUTToVTX3(data, u32(size), &image, &imageSize)) {
        Check(imageSize >= 40 + 8 * 12 && std::memcmp(image, "VTX3", 4) == 0);
        CVx3DLUT lut;
        Check(lut.LoadFromMemory(image, imageSize, false, 0, false));
        delete[] image;
    } else {
        Check(image == nullptr && imageSize == 0);
    }

    if (size < 17) return 0;
    // Fields: size, cache id, offset (u32 + u8 high), path kind.
    std::vector<uint8_t> record(CGrading::kBinaryRecordSize, 0);
    std::memcpy(record.data(), "ZRLT", 4);
    Put32(record, 4, 2);
    std::memcpy(&record[8], data, 8);
    std::memcpy(&record[16], data + 8, 5);
    const uint8_t kind = data[13];
    const uint8_t* file = data + 14;
    const size_t fileSize = size - 14;
    if (Folder().empty()) return 0;
    std::string path;
    switch (kind % 5) {
        case 0:
        case 1: {
            path = Folder() + "/region.bin";
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) return 0;
            std::fwrite(file, 1, fileSize, f);
            std::fclose(f);
            break;
        }
        case 2:
            path = Folder();
            break;
        case 3:
            path = Folder() + "/missing.bin";
            break;
        default:
            break;
    }
    if (kind % 5 == 4) {
        // A path of the fuzzer's units, maybe without its NUL, maybe with
        // unpaired surrogates.
        for (size_t i = 0; i < fileSize && 24 + i < record.size(); ++i) record[24 + i] = file[i];
    } else {
        for (size_t i = 0; i < path.size(); ++i) record[24 + 2 * i] = uint8_t(path[i]);
    }
    // The cache id stays out of the way unless the input asks for it.
    if (!(kind & 0x80)) Put32(record, 12, 0);

    CVxString text;
    Check(CGrading::GetBinaryRecordPath(record.data(), u32(record.size()), text) || kind % 5 == 4);
    std::unique_ptr<CGrading> g(CGrading::CreateFromDefinition(record.data(), u32(record.size()), nullptr, nullptr));
    if (g) Check(g->GetLUTs().GetCount() <= 1);
    std::unique_ptr<CVx3DLUT> lut(CGrading::LoadCameraLUT(record.data()));
    if (lut) Check(lut->GetSize() >= 2);
    // One byte short: never binary.
    Check(!CGrading::IsBinaryRecord(record.data(), u32(record.size() - 1)));
    return 0;
}

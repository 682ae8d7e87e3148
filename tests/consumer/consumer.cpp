// A project built on the installed library: reads the frame size from a
// property file, converts a developed frame of that size to 8-bit BGRA and
// checks the samples. Built by find_package, by pkg-config and as a
// subdirectory; the same source for all three.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imaging/storage/VxStorageXMLFile.h"
#include "importer/VxImporterConversion.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s frame.xml\n", argv[0]);
        return 2;
    }
    CVxStorageXMLFile file(CVxString(argv[1]), CVxString("values"), false);
    if (!file.Load()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const u32 w = file.GetUInt(CVxString("Frame.Width"), 0);
    const u32 h = file.GetUInt(CVxString("Frame.Height"), 0);
    const CVxString name = file.GetString(CVxString("Frame.Name"), CVxString(""));
    if (w != 7 || h != 3 || !(name == "consumer check")) {
        std::fprintf(stderr, "property file read as %ux%u \"%s\"\n", w, h, name.GetText());
        return 1;
    }

    std::vector<u16> source(size_t(w) * h * 4);
    for (size_t i = 0; i < source.size(); ++i) source[i] = u16(i * 2311u);
    std::vector<f32> lut(65536);
    for (u32 i = 0; i < 65536; ++i) lut[i] = f32(i / 65535.0);
    std::vector<u8> output(size_t(w) * h * 4, 0);
    SDevelopedFrameConversion c;
    c.pSource = source.data();
    c.uSourceStride = w * 8;
    c.uWidth = w;
    c.uHeight = h;
    c.pLookupTable = lut.data();
    c.pOutput = output.data();
    c.uOutputStride = w * 4;
    c.format = moxmediatypes::kPixelFormat_BGRA_4444_8u;
    if (!ConvertDevelopedFrame(c)) {
        std::fprintf(stderr, "the conversion refused the frame\n");
        return 1;
    }
    for (size_t p = 0; p < size_t(w) * h; ++p) {
        const u16* in = &source[p * 4];
        const int want[4] = {int(std::lround(in[2] / 65535.0 * 255)), int(std::lround(in[1] / 65535.0 * 255)),
                             int(std::lround(in[0] / 65535.0 * 255)), 255};
        for (int k = 0; k < 4; ++k) {
            if (std::abs(int(output[p * 4 + k]) - want[k]) > 1) {
                std::fprintf(stderr, "pixel %zu sample %d: %d, expected %d\n", p, k, output[p * 4 + k], want[k]);
                return 1;
            }
        }
    }
    std::printf("converted a %ux%u frame read from %s\n", w, h, argv[1]);
    return 0;
}

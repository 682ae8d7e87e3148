// The same files read by OpenColorIO, when it is installed: both cube
// dialects (one with a 1D shaper), Truelight and .3dl agree on a 17^3 grid.
#include <gtest/gtest.h>

#if defined(VX_TEST_HAVE_OPENCOLORIO)
#include <OpenColorIO/OpenColorIO.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "LUTTestSupport.h"
#include "imaging/grading/luts/Vx3DLUT.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

// Curved and mixed across channels, so exchanged axes or a wrong interpolation show up. Over the
// unit cube the results stay within 0 to 1.
f64 Curve(int c, f64 x, f64 y, f64 z) {
    return c == 0 ? std::sqrt(x) * 0.9 + 0.05 * z : c == 1 ? 0.5 * (y + x * z) : z * z * 0.8 + 0.1 * y;
}

std::string Entries(u32 n, bool blueFastest, f64 scale, bool integers) {
    std::string s;
    char line[96];
    for (u32 a = 0; a < n; ++a)
        for (u32 b = 0; b < n; ++b)
            for (u32 c = 0; c < n; ++c) {
                // The innermost index c changes fastest, so the flag decides whether it stands for
                // blue or red; green is in the middle either way.
                const u32 r = blueFastest ? a : c, g = b, bl = blueFastest ? c : a;
                const f64 x = r / f64(n - 1), y = g / f64(n - 1), z = bl / f64(n - 1);
                if (integers)
                    std::snprintf(line, sizeof line, "%ld %ld %ld\n", std::lround(Curve(0, x, y, z) * scale),
                                  std::lround(Curve(1, x, y, z) * scale), std::lround(Curve(2, x, y, z) * scale));
                else
                    std::snprintf(line, sizeof line, "%.7f %.7f %.7f\n", Curve(0, x, y, z), Curve(1, x, y, z), Curve(2, x, y, z));
                s += line;
            }
    return s;
}

// Writes the text to a temporary file, reads it with both libraries and compares their results
// pixel by pixel. The name must contain a dot, since its extension is reused for the file.
void Check(const char* name, const std::string& text) {
    SCOPED_TRACE(name);
    char path[64];
    std::snprintf(path, sizeof path, "/tmp/vxocioXXXXXX%s", std::strrchr(name, '.'));
    // The second argument is the length of the suffix after the X characters, 5 for ".cube".
    // OpenColorIO uses the extension to choose a reader.
    const int fd = mkstemps(path, int(std::strlen(std::strrchr(name, '.'))));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    Tintora::CVx3DLUT ours;
    ASSERT_TRUE(ours.LoadFromFile(path, false, 0, false));
    auto file = OCIO::FileTransform::Create();
    file->setSrc(path);
    file->setInterpolation(OCIO::INTERP_LINEAR);
    OCIO::ConstCPUProcessorRcPtr cpu;
    try {
        cpu = OCIO::Config::CreateRaw()->getProcessor(file)->getDefaultCPUProcessor();
    } catch (const OCIO::Exception& e) {
        // FAIL returns from the function, so the file has to be removed first.
        unlink(path);
        FAIL() << e.what();
    }
    std::vector<f32> a;
    // On a 9-entry axis, every odd step of this grid falls halfway between two entries (1/16 * 8 =
    // 0.5), so interpolation is compared as well as stored values.
    for (u32 z = 0; z < 17; ++z)
        for (u32 y = 0; y < 17; ++y)
            for (u32 x = 0; x < 17; ++x) a.insert(a.end(), {x / 16.0f, y / 16.0f, z / 16.0f, 1.0f});
    std::vector<f32> b = a;
    ours.Apply(a.data(), a.size() / 4);
    // The descriptor only refers to b, as one row of four-channel pixels, so apply changes b
    // itself.
    OCIO::PackedImageDesc img(b.data(), long(b.size() / 4), 1, 4);
    cpu->apply(img);
    f32 worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    EXPECT_LT(worst, 1e-5f);
    unlink(path);
}

TEST(LUTOpenColorIOCrossCheck, SameFilesSameResults) {
    // OpenColorIO caches files it has read, so the checks start from an empty cache.
    OCIO::ClearAllCaches();
    Check("iridas.cube", "TITLE \"iridas\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 9\n" + Entries(9, false, 1, false));
    Check("resolve.cube", "LUT_3D_SIZE 9\nLUT_3D_INPUT_RANGE 0.0 1.0\n" + Entries(9, false, 1, false));
    // A shaper and a cube in one file, each over its own range.
    std::string shaper;
    for (u32 i = 0; i < 64; ++i) {
        char line[96];
        const f64 x = i / 63.0;
        std::snprintf(line, sizeof line, "%.7f %.7f %.7f\n", 0.05 + 0.9 * std::sqrt(x), x * x, 0.2 + 0.6 * x);
        shaper += line;
    }
    Check("shaper.cube", "# shaper first\nLUT_1D_SIZE 64\nLUT_1D_INPUT_RANGE 0.0 1.0\nLUT_3D_SIZE 9\nLUT_3D_INPUT_RANGE 0.0 1.0\n\n" +
                             shaper + Entries(9, false, 1, false));
    Check("truelight.cub",
          "# Truelight Cube v2.1\n# iDims 3\n# oDims 3\n# width 9 9 9\n\n# Cube\n" + Entries(9, false, 1, false) + "# end\n");
    std::string positions;
    for (u32 i = 0; i < 17; ++i) positions += std::to_string(std::min(i * 64, 1023u)) + " ";
    // Green reaches exactly 1 at the white corner, so the code 4095 does occur in the text and the
    // depth can be told from the entries.
    Check("mesh.3dl", positions + "\n" + Entries(17, true, 4095, true));
}

}  // namespace
#endif

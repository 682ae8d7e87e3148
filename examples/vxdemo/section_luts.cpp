// LUTs and input curves: write a 33^3 cube, load it as a colour
// transformation, apply it to a float frame, save the result, and print the
// nine input curves at code value 0.5.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Demo.h"
#include "imaging/grading/curves/VxColorCurveManager.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/luts/VxColorTransformation.h"

static int Luts() {
    // A warm look: lifted blacks, a gentle S on red, blue pulled down.
    const u32 n = 33;
    // LUT names that are not absolute resolve only under the LUT folders.
    char folder[PATH_MAX];
    if (!realpath(vxdemo::OutputFolder(), folder)) return 1;
    const std::string cubePath = std::string(folder) + "/warm.cube";
    FILE* f = std::fopen(cubePath.c_str(), "w");
    if (!f) return 1;
    std::fprintf(f, "TITLE \"warm look\"\nLUT_3D_SIZE %u\n", n);
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                const double x = r / double(n - 1), y = g / double(n - 1), z = b / double(n - 1);
                const double s = x * x * (3 - 2 * x);
                std::fprintf(f, "%.6f %.6f %.6f\n", 0.03 + 0.97 * (0.5 * x + 0.5 * s), 0.02 + 0.96 * y, 0.9 * z);
            }
    if (std::fclose(f) != 0) return 1;

    CVxColorTransformation* look = new CVxColorTransformation;
    CVxError* error = nullptr;
    if (!look->Load(CVxString(cubePath.c_str()), &error, true, false) || !look->GetTable()) {
        std::printf("  loading %s failed: %s\n", cubePath.c_str(), error ? error->GetMessage().GetText() : "");
        delete error;
        look->Release();
        return 1;
    }
    std::printf("  wrote and loaded %s: \"%s\", %u^3 entries, hash %s\n", cubePath.c_str(), look->GetTable()->GetTitle().GetText(),
                look->GetTable()->GetSize(), look->GetTable()->GetContentHashText().GetText());

    // A float test card: hue ramp across, brightness down.
    const unsigned w = 512, h = 256;
    std::vector<f32> frame(size_t(w) * h * 4);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            f32* p = &frame[(size_t(y) * w + x) * 4];
            const f32 hue = 6.0f * x / w, v = 1.0f - f32(y) / h;
            for (int c = 0; c < 3; ++c) {
                const f32 d = std::fabs(std::fmod(hue + 4.0f * c, 6.0f) - 3.0f) - 1.0f;
                p[2 - c] = v * std::clamp(d, 0.0f, 1.0f);
            }
            p[3] = 1.0f;
        }
    look->Apply(frame.data(), u64(w) * h);
    look->Release();

    std::vector<u8> row(size_t(w) * 4);
    const std::string bmp = std::string(vxdemo::OutputFolder()) + "/warm_look.bmp";
    const bool saved = vxdemo::WriteBmp32(bmp.c_str(), w, h, [&](unsigned y) -> const void* {
        for (unsigned x = 0; x < w; ++x) {
            const f32* p = &frame[(size_t(y) * w + x) * 4];
            for (int c = 0; c < 3; ++c) row[4 * x + c] = u8(std::lround(std::clamp(p[2 - c], 0.0f, 1.0f) * 255.0f));
            row[4 * x + 3] = 255;
        }
        return row.data();
    });
    if (!saved) return 1;
    std::printf("  applied it to a %ux%u float frame: %s\n", w, h, bmp.c_str());

    const CVxColorCurveManager& curves = CVxColorCurveManager::GetInstance();
    std::printf("  input curves at code 0.5:\n");
    for (u32 i = 0; i < curves.GetCount(); ++i) {
        f32 v[3] = {0.5f, 0.5f, 0.5f};
        curves.GetCurve(i)->ToLinear(v);
        std::printf("    %u %-30s %.6f\n", i, curves.GetCurve(i)->GetDisplayName().GetText(), double(v[0]));
    }
    return 0;
}

VX_DEMO_SECTION("luts", 70, Luts);

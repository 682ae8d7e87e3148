// The device mask kernel beside pixman 0.42: the interior triangles of an
// unfeathered 200-point spline (its tessellation, as the device geometry
// holds it) at 1920 x 1080, ours through the CPU device's rasteriser into
// floats (upload and launch, one band: pixman runs on the calling thread),
// pixman's through pixman_composite_triangles (ADD of solid white, a8
// mask) into a cleared a8 image. Goal: ours at most 1.0x pixman. Before
// timing, the two must agree within 1/255 wherever our coverage is the
// same over a pixel's 5 x 5 neighbourhood (pixman's anti-aliased edges
// differ from point samples by design).
#include <pixman.h>

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "DeviceMaskFixtures.h"
#include "SideBySide.h"
#include "imaging/foundation/threads/VxRowBands.h"

namespace {

using namespace vxside;
using namespace vxbench;

constexpr unsigned kW = 1920, kH = 1080;

// The contour's interior triangles in pixman's fixed point, shifted half a
// pixel: pixman covers pixel squares, our samples sit on the pixel origin.
std::vector<pixman_triangle_t> InteriorTriangles(CContour& c) {
    c.Tessellate();
    std::vector<pixman_triangle_t> out;
    auto fixed = [](const CVx2Vector* v) {
        return pixman_point_fixed_t{pixman_double_to_fixed(v->x + 0.5), pixman_double_to_fixed(v->y + 0.5)};
    };
    auto add = [&](const CVx2Vector* a, const CVx2Vector* b, const CVx2Vector* d) { out.push_back({fixed(a), fixed(b), fixed(d)}); };
    std::vector<const CVx2Vector*> v;
    for (auto* pn = c.m_Primitives.GetHead(); pn; pn = pn->pNext) {
        v.clear();
        for (auto* vn = pn->pData->m_Vertices.GetHead(); vn; vn = vn->pNext) v.push_back(vn->pData);
        if (pn->pData->m_nMode == GL_TRIANGLES) {
            for (size_t i = 0; i + 2 < v.size(); i += 3) add(v[i], v[i + 1], v[i + 2]);
        } else if (pn->pData->m_nMode == GL_TRIANGLE_FAN) {
            for (size_t i = 1; i + 1 < v.size(); ++i) add(v[0], v[i], v[i + 1]);
        } else {
            for (size_t i = 2; i < v.size(); ++i) add(v[i - 2], v[i - 1], v[i]);
        }
    }
    return out;
}

struct SPixman {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kW) * kH);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8, int(kW), int(kH), reinterpret_cast<uint32_t*>(pixels.data()), int(kW));
    pixman_color_t white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    pixman_image_t* src = pixman_image_create_solid_fill(&white);
    std::vector<pixman_triangle_t> triangles;

    ~SPixman() {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }
    void Fill() {
        std::memset(pixels.data(), 0, pixels.size());
        pixman_composite_triangles(PIXMAN_OP_ADD, src, dst, PIXMAN_a8, 0, 0, 0, 0, int(triangles.size()), triangles.data());
    }
};

void BM_MaskInteriorPixman(benchmark::State& state) {
    CVxRowBands::SetBandCount(1);
    CVxShadingMask* ours = WavyFrameMask(200, kW, kH, 0);
    SDeviceFrame frame(kW, kH);
    SPixman pixman;
    pixman.triangles = InteriorTriangles(*ours->GetActiveContour());
    std::vector<float> plain(size_t(kW) * kH), copy(plain.size());
    SRow row{"mask interior, 200-point spline, device kernel", "1920x1080 float (pixman: a8)", 1,
             "pixman 0.42 pixman_composite_triangles, a8 with clear", "within 1/255 away from edges"};
    RunJob(
        state, row,
        [&] {
            if (frame.Raster(*ours) < 0) return false;
            pixman.Fill();
            const float* a = frame.Output();
            SAgreement g;
            for (unsigned y = 2; y + 2 < kH; ++y)
                for (unsigned x = 2; x + 2 < kW; ++x) {
                    const float v = a[size_t(y) * kW + x];
                    bool uniform = true;
                    for (int dy = -2; dy <= 2 && uniform; ++dy)
                        for (int dx = -2; dx <= 2 && uniform; ++dx) uniform = a[size_t(y + dy) * kW + x + dx] == v;
                    if (!uniform) continue;
                    ++g.uCompared;
                    const double d = std::fabs(double(v) - pixman.pixels[size_t(y) * kW + x] / 255.0);
                    if (d > g.dMaxDiff) {
                        g.dMaxDiff = d;
                        g.uWorstIndex = size_t(y) * kW + x;
                    }
                }
            g.bAgree = g.dMaxDiff <= 1.0 / 255.0 + 1e-9;
            return Agreed(state, g, 1.0 / 255.0, "coverage away from edges");
        },
        [&] { frame.Raster(*ours); }, [&] { pixman.Fill(); },
        [&] { std::memcpy(copy.data(), plain.data(), plain.size() * sizeof(float)); });
    CVxRowBands::SetBandCount(0);
    ours->Release();
}
BENCHMARK(BM_MaskInteriorPixman)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

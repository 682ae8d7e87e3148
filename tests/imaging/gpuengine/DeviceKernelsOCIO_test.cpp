// The tetrahedral LUT kernel beside OpenColorIO's tetrahedral Lut3D, where
// the library is installed (the test command requires it).
#include <gtest/gtest.h>

#if defined(VX_TEST_HAVE_OPENCOLORIO)
#include <OpenColorIO/OpenColorIO.h>

#include <cmath>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/gpuengine/cpudevice/detail/VxTetrahedral.h"

namespace OCIO = OCIO_NAMESPACE;
using namespace Tintora;

namespace {

// The same smooth cube is given to the selected tetrahedral row and to OpenColorIO, and both are
// applied to the same 4096 pixels. Results may differ by 1e-5 in each channel, alpha included, for
// cubes of 2, 17 and 65 points per axis.
TEST(DeviceKernelsOCIO, TetrahedralCubesAgreeWithOpenColorIO) {
    for (u32 n : {2u, 17u, 65u}) {
        std::vector<f32> cube(size_t(n) * n * n * 4);
        auto lut = OCIO::Lut3DTransform::Create(n);
        lut->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
        for (u32 b = 0; b < n; ++b)
            for (u32 g = 0; g < n; ++g)
                for (u32 r = 0; r < n; ++r) {
                    const f32 x = f32(r) / f32(n - 1), y = f32(g) / f32(n - 1), z = f32(b) / f32(n - 1);
                    f32* t = &cube[4 * ((size_t(b) * n + g) * n + r)];
                    t[0] = x * x * 0.8f + 0.2f * z;
                    t[1] = std::sqrt(y) * 0.9f + 0.05f * x;
                    t[2] = z * (1.0f - 0.3f * x * y) + 0.1f;
                    // The fourth channel is ours alone; setValue takes three.
                    t[3] = 1.0f;
                    lut->setValue(r, g, b, t[0], t[1], t[2]);
                }
        const u32 count = 4096;
        std::vector<f32> in(size_t(count) * 4);
        // A fixed pattern in place of random numbers: i 1, k 1 gives (20 + 101) % 1000 / 999,
        // about 0.121. Values stay from 0 to 1, so nothing outside the cube is compared.
        for (u32 i = 0; i < count; ++i)
            for (u32 k = 0; k < 4; ++k) in[4 * i + k] = f32((i * (7 + 13 * k) + k * 101) % 1000) / 999.0f;
        // Our domain maps [0, 1] onto the texel centres as OpenColorIO's does.
        const f32 s = f32(n - 1) / f32(n), o = 0.5f / f32(n);
        // For n 2 the scale is 0.5 and the offset 0.25, so 0 and 1 go to 0.25 and 0.75, the two
        // texel centres.
        const f32 scale[4] = {s, s, s, 1}, offset[4] = {o, o, o, 0};
        std::vector<f32> ours(in.size());
        VxSelectTetrahedralRow(CVxCPUInfo::Get())(ours.data(), in.data(), count, cube.data(), n, scale, offset);
        std::vector<f32> theirs = in;
        auto cpu = OCIO::Config::CreateRaw()->getProcessor(lut)->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                                                          OCIO::OPTIMIZATION_NONE);
        OCIO::PackedImageDesc img(theirs.data(), long(count), 1, 4);
        cpu->apply(img);
        for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(ours[i], theirs[i], 1e-5) << "n " << n << " sample " << i;
    }
}

}  // namespace
#endif

#pragma once
// The cube the LUT kernel tests share: curved, non-separable, n entries per
// axis over [lo, hi], exactly sized and ending at a guard page.
#include <cmath>
#include <cstddef>

#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/Lut3DApply.h"
#include "support/GuardedBuffer.h"

namespace vxtest {

struct SCubeTable {
    GuardedBuffer entries;
    SVxLut3DParams params{};
    explicit SCubeTable(u32 n, f32 lo = 0.0f, f32 hi = 1.0f) : entries(size_t(n) * n * n * 16) {
        f32* e = entries.as<f32>();
        for (u32 b = 0; b < n; ++b)
            for (u32 g = 0; g < n; ++g)
                for (u32 r = 0; r < n; ++r) {
                    const f32 x = f32(r) / f32(n - 1), y = f32(g) / f32(n - 1), z = f32(b) / f32(n - 1);
                    f32* p = e + 4 * ((size_t(b) * n + g) * n + r);
                    p[0] = x * x + 0.1f * y - 0.3f * z;
                    p[1] = std::sqrt(y) * (1 - 0.2f * z) + 1e-3f * x;
                    p[2] = 0.5f * z + 0.5f * x * y;
                    p[3] = 0.25f + x;
                }
        params.data = e;
        params.greenStride = i32(4 * n);
        params.blueStride = i32(4 * n * n);
        params.size = n;
        for (int c = 0; c < 3; ++c) {
            params.min[c] = lo;
            params.scale[c] = f32(n - 1) / (hi - lo);
        }
    }
};

}  // namespace vxtest

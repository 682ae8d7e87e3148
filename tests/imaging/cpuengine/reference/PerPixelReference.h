#pragma once
// Helpers of the per-pixel pass references: sign-kept powers, clamps, dot
// products and the table reads of the linear and trilinear fetches.
#include <algorithm>
#include <cmath>

#include "PassReference.h"

namespace passref {

inline double Sgn(double v) { return v >= 0 ? 1.0 : -1.0; }
inline double SPow(double a, double e) { return a > 0 ? std::pow(a, e) : 0.0; }
inline double SignedPow(double v, double e) { return Sgn(v) * SPow(std::fabs(v), e); }
inline double Sat(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
inline double Dot3(const Px& a, const Px& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double MaxAbs3(const Px& a) { return std::max({std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2])}); }

// Fetch coordinate along an axis of n texels: x n - 0.5 clamped to [0, n - 1.01], NaN to 0.
inline double TableCoord(double x, u32 n) {
    const double u = float(float(x) * float(n) - 0.5f);
    if (!(u > 0)) return 0;
    return std::min(u, double(float(n) - 1.01f));
}

// Linear along x in row (the 2D fetch: row = trunc(y height)) or in the
// one row of a 1D table.
inline Px ReadLinearX(const Texture& t, double x, int64_t row = 0) {
    const double u = TableCoord(x, t.width);
    const int64_t i = int64_t(u);
    const double f = u - double(i);
    const Px a = t.Texel(i, row), b = t.Texel(i + 1, row);
    return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f, a[3] + (b[3] - a[3]) * f};
}

inline Px Read3D(const Texture& t, const Px& p) {
    const double u[3] = {TableCoord(p[0], t.width), TableCoord(p[1], t.height), TableCoord(p[2], t.depth)};
    int64_t i[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        i[a] = int64_t(u[a]);
        f[a] = u[a] - double(i[a]);
    }
    Px v{};
    for (int k = 0; k < 4; ++k) {
        double c[2][2];
        for (int dz = 0; dz < 2; ++dz)
            for (int dy = 0; dy < 2; ++dy) {
                const double a = t.Texel(i[0], i[1] + dy, i[2] + dz)[k], b = t.Texel(i[0] + 1, i[1] + dy, i[2] + dz)[k];
                c[dz][dy] = a + (b - a) * f[0];
            }
        const double c0 = c[0][0] + (c[0][1] - c[0][0]) * f[1], c1 = c[1][0] + (c[1][1] - c[1][0]) * f[1];
        v[k] = c0 + (c1 - c0) * f[2];
    }
    return v;
}

// Each channel of v through its own channel of a 1D table; rgb of a cube at v.
inline Px Apply1D(const Texture& t, Px v) {
    for (int k = 0; k < 3; ++k) v[k] = ReadLinearX(t, v[k])[k];
    return v;
}
inline Px Apply3D(const Texture& t, Px v) {
    const Px r = Read3D(t, v);
    for (int k = 0; k < 3; ++k) v[k] = r[k];
    return v;
}

// The register value of a constant, as the loader stores it.
inline double F(double v) { return double(float(v)); }

}  // namespace passref

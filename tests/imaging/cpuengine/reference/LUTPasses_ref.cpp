// References of the LUT passes and the colour-space conversion.
#include "PerPixelReference.h"

namespace {

using namespace passref;

Px LUTInput(const Pixel& p) {
    const Px c = p.Source(), s = p.Uniform("__scale1"), o = p.Uniform("__offset1");
    Px v;
    for (int k = 0; k < 4; ++k) v[k] = Sat(float(c[k]) * s[k] + o[k]);
    return v;
}
Px LUT1D(const Pixel& p) {
    Px out = Apply1D(*p.unit[1], LUTInput(p));
    out[3] = p.Source()[3];
    return out;
}
Px LUT3D(const Pixel& p) {
    Px out = Apply3D(*p.unit[1], LUTInput(p));
    out[3] = p.Source()[3];
    return out;
}
Px LUT1D3D(const Pixel& p) {
    Px out = Apply3D(*p.unit[2], Apply1D(*p.unit[1], LUTInput(p)));
    out[3] = p.Source()[3];
    return out;
}
// Random texels: a coordinate a last bit off moves the read by up to
// size x 1.2e-7 texel between unrelated neighbours.
const std::vector<UniformRange> kLUTUniforms = {{"__scale1", 0.8, 1.2}, {"__offset1", -0.1, 0.1}};
const Registrar kLUT1D({.key = VxPassKey("QUORAN.LUT.1D"),
                        .name = "QUORAN.LUT.1D",
                        .fn = LUT1D,
                        .absTol = 3e-4,
                        .relTol = 1e-5,
                        .uniforms = kLUTUniforms,
                        .textures = {{1, 4, kVxTexture1D, 1024, 1, 1, -0.5, 1.5}}});
const Registrar kLUT3D({.key = VxPassKey("QUORAN.LUT.3D"),
                        .name = "QUORAN.LUT.3D",
                        .fn = LUT3D,
                        .absTol = 3e-5,
                        .relTol = 1e-5,
                        .uniforms = kLUTUniforms,
                        .textures = {{1, 4, kVxTexture3D, 17, 17, 17, -0.5, 1.5}}});
const Registrar kLUT1D3D({.key = VxPassKey("QUORAN.LUT.1D3D"),
                          .name = "QUORAN.LUT.1D3D",
                          .fn = LUT1D3D,
                          .absTol = 1e-3,
                          .relTol = 1e-5,
                          .uniforms = kLUTUniforms,
                          .textures = {{1, 4, kVxTexture1D, 256, 1, 1, 0.0, 1.0}, {2, 4, kVxTexture3D, 9, 9, 9, -0.5, 1.5}}});

// Curve 3 of the colour-space pass (the loader's constants).
double Curve3(double x) {
    return (x >= F(0.1496582) ? std::pow(10.0, F(4.0454776414541715) * x + F(-1.5596813134533167))
                              : F(1.0350064004795805) * x + F(-0.04378604)) *
               F(0.18) +
           F(-0.00937677);
}

// Switches 0 and 1 vary here (output table, matrix), and the edge rows run
// with all switches on (shaper and cube on both sides), without a curve
// (its power's error would move the reads of the random tables). The
// other switch combinations and curves are rows of the per-pixel pass
// tests, which bind their tables to suit.
Px ColorSpace(const Pixel& p) {
    Px v = p.Source();
    const Px s6 = p.Uniform("__scale6"), o6 = p.Uniform("__offset6");
    if (p.Switch(4)) {
        for (int k = 0; k < 4; ++k) v[k] = float(v[k]) * s6[k] + o6[k];
        v = p.Switch(5) ? (p.Switch(6) ? Apply3D(*p.unit[7], Apply1D(*p.unit[6], v)) : Apply3D(*p.unit[6], v)) : Apply1D(*p.unit[6], v);
    }
    if (p.switchValue == 3)
        for (int k = 0; k < 3; ++k) v[k] = Curve3(v[k]);
    if (p.Switch(7)) {
        const Px e = p.Uniform("Exposure"), b = p.Uniform("BlackLevel");
        for (int k = 0; k < 4; ++k) v[k] = v[k] * e[k] + b[k];
    }
    if (p.Switch(1)) {
        const Px m = v;
        static const char* kRows[3] = {"matrixR", "matrixG", "matrixB"};
        for (int k = 0; k < 3; ++k) {
            const Px r = p.Uniform(kRows[k]);
            v[k] = Dot3(m, r) + r[3];
        }
    }
    if (p.Switch(0)) {
        const Px s3 = p.Uniform("__scale3"), o3 = p.Uniform("__offset3");
        for (int k = 0; k < 4; ++k) v[k] = v[k] * s3[k] + o3[k];
        v = p.Switch(2) ? (p.Switch(3) ? Apply3D(*p.unit[4], Apply1D(*p.unit[3], v)) : Apply3D(*p.unit[3], v)) : Apply1D(*p.unit[3], v);
    }
    v[3] = p.Source()[3];
    return v;
}
// Four random tables chained multiply a last-bit difference by each one's
// size times its texel spread (and the matrix and exposure between): the
// spread is kept to 0.1 so that the chain stays within 3e-3.
const Registrar kColorSpace({.key = VxPassKey("QUORAN.ColorSpace"),
                             .name = "QUORAN.ColorSpace",
                             .fn = ColorSpace,
                             .absTol = 3e-3,
                             .relTol = 1e-5,
                             .uniforms = {{"__scale3", 0.8, 1.2},
                                          {"__offset3", -0.1, 0.1},
                                          {"Exposure", 0.5, 2.0},
                                          {"BlackLevel", -0.05, 0.05},
                                          {"matrixR", -0.2, 1.0},
                                          {"matrixG", -0.2, 1.0},
                                          {"matrixB", -0.2, 1.0},
                                          {"__scale6", 0.8, 1.2},
                                          {"__offset6", -0.1, 0.1}},
                             .switchCount = 2,
                             .switchValue = 0,
                             .textures = {{6, 4, kVxTexture1D, 256, 1, 1, 0.45, 0.55},
                                          {7, 4, kVxTexture3D, 9, 9, 9, 0.45, 0.55},
                                          {3, 4, kVxTexture1D, 1024, 1, 1, 0.45, 0.55},
                                          {4, 4, kVxTexture3D, 17, 17, 17, 0.45, 0.55}},
                             .scale = [](const Pixel&) { return 1.0; }});

}  // namespace

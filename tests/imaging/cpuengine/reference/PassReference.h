#pragma once
// Scalar references of the shader passes and their registry.
//
// Each pass kernel has a reference here: a per-pixel function in double
// precision (libm, clamp-to-edge texture reads) written straight from the
// pass's description, with a stated tolerance. PassConformance_test.cpp runs
// every registered pass through CVxCPUShaderContext::RunPasses on guard-page
// buffers for every primitive table this processor can run and compares each
// output channel with the reference:
//     |got - want| <= absTol + relTol * |want|
// A kernel in the registry without a reference fails the registry check.
// Tables without SSE4.1 run the rows rounding toward negative infinity, so
// every float operation may be a whole ulp off there: tolerances count ulps,
// not half ulps.
//
// Declaring a reference (one file per pass family, e.g. PassesSimple_ref.cpp):
//
//     namespace {
//     passref::Px Gain(const passref::Pixel& p) {
//         const passref::Px c = p.Source(), g = p.Uniform("gain");
//         return {c[0] * g[0], c[1] * g[1], c[2] * g[2], c[3] * g[3]};
//     }
//     const passref::Registrar kGain({.key = VxPassKey("Gain"), .name = "Gain", .fn = Gain,
//                                     .absTol = 0, .relTol = 1e-7,
//                                     .uniforms = {{"gain", -2.0, 2.0}}});
//     }  // namespace
//
// What the harness does with a reference:
// - uniforms: each listed uniform gets random values in [lo, hi] per
//   component (script variables name.x .. name.w); fixed values (vars) are set
//   as given and win over random ones. Pixel::Uniform reads them back rounded
//   to float, as the loader stores them.
// - switches: every combination of the first switchCount bytes (0 or 1; up
//   to 8 bytes all 256, beyond that 256 random ones) on a small random
//   frame; the other frames run with all 16 bytes 1. switchValue as given.
// - textures: units 1 to 7 listed in textures are bound with random texels
//   in [lo, hi] (target, channels and size as given; a rectangle of size 0
//   takes the image's size); Pixel::unit[u] describes them.
// - sources: edge values, 10^4 random colours in [colourLo, colourHi], an
//   edged card cropped to widths 1 to 33, each through the direct and the
//   staged path; sourceChannels 1 gives one-channel sources.
// - NaN and infinities: every table must classify each output channel
//   (NaN, +inf, -inf, finite) as the SSE2 table does; no reference is asked.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/script/VxScriptParser.h"

namespace passref {

using Px = std::array<double, 4>;

// A bound texture as a reference reads it. Texel clamps each coordinate to
// the edge; a one-channel texture gives (v, v, v, 1) from Texel and v from
// Value.
struct Texture {
    const float* data = nullptr;
    u32 width = 0, height = 1, depth = 1, channels = 4;
    u32 target = kVxTextureRectangle;
    int64_t rowFloats = 0;  // floats from one row to the next (image row 0 first)

    const float* At(int64_t x, int64_t y, int64_t z = 0) const;
    Px Texel(int64_t x, int64_t y, int64_t z = 0) const;
    double Value(int64_t x, int64_t y, int64_t z = 0) const { return At(x, y, z)[0]; }
};

// One output pixel as the reference sees it.
struct Pixel {
    int64_t ix = 0, iy = 0;       // column and row
    double x = 0.5, y = 0.5;      // pixel centre (column + 0.5, row + 0.5)
    const Texture* unit[8] = {};  // unit 0: the pass input; null: not bound
    const CVxScriptParser* vars = nullptr;
    const u8* switches = nullptr;  // never null here: 16 bytes
    u32 switchValue = 0;

    // The pass input at the pixel itself, and at an offset (clamped).
    Px Source() const { return unit[0]->Texel(ix, iy); }
    Px Source(int64_t dx, int64_t dy) const { return unit[0]->Texel(ix + dx, iy + dy); }
    double SourceValue(int64_t dx = 0, int64_t dy = 0) const { return unit[0]->Value(ix + dx, iy + dy); }
    // name.x .. name.w rounded to float (0 when missing).
    Px Uniform(const char* name) const;
    bool Switch(u32 k) const { return switches[k] != 0; }
};

typedef Px (*ReferenceFn)(const Pixel& p);
// Where a formula cancels (large terms, a small result), the magnitude of
// the pixel's terms that the relative tolerance applies to.
typedef double (*ScaleFn)(const Pixel& p);

struct UniformRange {
    const char* name;
    double lo, hi;
};
struct FixedVar {
    const char* name;  // with the component, e.g. "Gamma.x"
    double value;
};
struct TextureSpec {
    u8 unit;
    u8 channels;
    u32 target;
    u32 width = 0, height = 0, depth = 1;  // rectangle 0 x 0: the image's size
    double lo = 0.0, hi = 1.0;
};

struct SPassReference {
    u32 key = 0;                 // the table entry run (found with VxFindShaderPass)
    const char* name = nullptr;  // shown in failures and test names
    ReferenceFn fn = nullptr;
    double absTol = 0.0;
    double relTol = 0.0;
    std::vector<UniformRange> uniforms;
    std::vector<FixedVar> vars;
    u32 switchCount = 0;
    u32 switchValue = 0;
    std::vector<TextureSpec> textures;
    u32 sourceChannels = 4;
    double colourLo = -0.5, colourHi = 1.5;
    ScaleFn scale = nullptr;
    // A second acceptable result where the formula jumps (a floor at a whole
    // number that float rounding may land either side of).
    ReferenceFn alternative = nullptr;
};

// Registration from static objects of the test executable.
struct Registrar {
    explicit Registrar(SPassReference r);
};
const std::vector<SPassReference>& Registry();
const SPassReference* Find(u32 key);

// Error of one channel against the tolerance: <= 0 passes. NaN and
// infinities must match exactly (same class, same sign).
double Excess(double got, double want, double absTol, double relTol);

}  // namespace passref

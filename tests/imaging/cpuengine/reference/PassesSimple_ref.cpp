// References of the per-pixel correction passes.
#include <cmath>

#include "PassReference.h"

namespace {

using passref::Pixel;
using passref::Px;

Px Gain(const Pixel& p) {
    const Px c = p.Source(), g = p.Uniform("gain");
    return {c[0] * g[0], c[1] * g[1], c[2] * g[2], c[3] * g[3]};
}
// One float rounding of the product (toward -inf on the tables without SSE4.1).
const passref::Registrar kGain(
    {.key = VxPassKey("Gain"), .name = "Gain", .fn = Gain, .absTol = 1e-37, .relTol = 1.2e-7, .uniforms = {{"gain", -2.0, 2.0}}});

double Fract(double v) { return v - std::floor(v); }

Px BadTexture(const Pixel& p) {
    const double kx = 2 * Fract(std::floor(p.x / 32) * 0.5), ky = 2 * Fract(std::floor(p.y / 32) * 0.5);
    const double g = std::fabs(kx - ky) * (Fract(p.x / 64) + Fract(p.y / 64));
    return {1.0, g, g, 1.0};
}
// Scaling by powers of two is exact; only the sum of the two ramps rounds.
const passref::Registrar kBadTexture(
    {.key = VxPassKey("QUORAN.BadTexture"), .name = "QUORAN.BadTexture", .fn = BadTexture, .absTol = 0, .relTol = 1.2e-7});

}  // namespace

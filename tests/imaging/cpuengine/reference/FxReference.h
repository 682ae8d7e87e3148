#pragma once
// Shared pieces of the stylising and filter references.
#include "PerPixelReference.h"

namespace fxref {

using passref::Pixel;
using passref::Px;

// floor(v), or where v lies within rounding of a whole number n >= 1, the
// floor on its other side (float arithmetic may land either way).
double FloorOrNeighbour(double v, bool alternative);

// The clamped 3x3 neighbourhood of the pass input, t[dy + 1][dx + 1].
struct Grid3 {
    Px t[3][3];
};
Grid3 Neighbourhood(const Pixel& p);
// Sobel gradients per channel.
void Sobel(const Grid3& g, Px* gx, Px* gy);
// Eight times the largest colour magnitude of the 3x3 neighbourhood (at least 8).
double Magnitude3x3(const Pixel& p);

}  // namespace fxref

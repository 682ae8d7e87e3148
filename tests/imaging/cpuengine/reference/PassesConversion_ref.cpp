// References of the conversion passes.
#include "PassReference.h"

namespace {

using passref::Pixel;
using passref::Px;

// Reads no source pixel; Uniform has already rounded the colour to float, so a zero tolerance can
// hold.
Px SolidFill(const Pixel& p) { return p.Uniform("FillColor"); }
const passref::Registrar kSolidFill({.key = VxPassKey("SolidFill"),
                                     .name = "SolidFill",
                                     .fn = SolidFill,
                                     .absTol = 0,
                                     .relTol = 0,
                                     .uniforms = {{"FillColor", -1.0, 2.0}}});

Px Copy(const Pixel& p) { return p.Source(); }
// Widening a float to double is exact, so each finite channel must come back unchanged.
const passref::Registrar kCopy({.key = 0x8A75367Fu, .name = "Copy_8A75367F", .fn = Copy, .absTol = 0, .relTol = 0});

}  // namespace

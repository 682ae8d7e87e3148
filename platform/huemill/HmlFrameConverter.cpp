/*
 * Converts BGRA frames between colour spaces pixel by pixel in double precision. ModelOf splits a
 * space into primaries and a transfer curve, and KindOf reduces a pixel format to its sample type.
 * ConvertFrame validates everything first, then for each pixel runs Load, ToLinear, a 3x3 matrix
 * built once per call, FromLinear and Store. The equivalence and linear-space queries rest on the
 * same ModelOf table. Two atomics carry the test hooks: a call counter and a one-shot failure.
 */
#include "platform/huemill/HmlFrameConverter.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace HML {
namespace {

using moxmediatypes::PixelFormat;
using moxmediatypes::color::ColorSpace;

std::atomic<std::uint32_t> g_calls{0};
std::atomic<std::int32_t> g_failNext{kConvertOK};

// Matrix indexes kToXYZ with the enum value minus one, so None has to stay first and the others
// have to follow the order of the table's rows.
enum class Primaries { None, Rec709, Rec2020, AP1 };
enum class Transfer { None, Linear, Gamma24, ACEScct, PQ, HLG };

// Primaries of None mark a space that ModelOf does not know; callers test that field.
struct SModel {
    Primaries primaries = Primaries::None;
    Transfer transfer = Transfer::None;
};

SModel ModelOf(const ColorSpace& s) {
    switch (s.id) {
        case ColorSpace::kRec709:
            return {Primaries::Rec709, Transfer::Gamma24};
        case ColorSpace::kLinear709:
            return {Primaries::Rec709, Transfer::Linear};
        case ColorSpace::kACEScct:
            return {Primaries::AP1, Transfer::ACEScct};
        case ColorSpace::kACEScg:
            return {Primaries::AP1, Transfer::Linear};
        case ColorSpace::kRec2100PQ:
            return {Primaries::Rec2020, Transfer::PQ};
        case ColorSpace::kRec2100HLG:
            return {Primaries::Rec2020, Transfer::HLG};
        case ColorSpace::kLinear2020:
            return {Primaries::Rec2020, Transfer::Linear};
        default:
            return {};
    }
}

// RGB to XYZ (D65; AP1 taken with its own white).
const double kToXYZ[3][3][3] = {
    {{0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}},
    {{0.6369580, 0.1446169, 0.1688810}, {0.2627002, 0.6779981, 0.0593017}, {0.0, 0.0280727, 1.0609851}},
    {{0.6624541811, 0.1340042065, 0.1561876870}, {0.2722287168, 0.6740817658, 0.0536895174}, {-0.0055746495, 0.0040607335, 1.0103391003}},
};

// The cyclic indices give each cofactor its sign without a separate factor. For r = 0, c = 1 they
// pick m[2][1] * m[0][2] - m[2][2] * m[0][1], already the negated minor. The matrix must have a
// non-zero determinant.
void Invert(const double m[3][3], double out[3][3]) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
}

// Source RGB to destination RGB through XYZ.
void Matrix(Primaries from, Primaries to, double out[3][3]) {
    // An exact identity avoids the rounding that multiplying a matrix by its computed inverse
    // would bring in.
    if (from == to) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out[r][c] = r == c ? 1.0 : 0.0;
        return;
    }
    // Neither side may be None here, since that would index the table at -1; ConvertFrame rejects
    // such spaces beforehand.
    double inverse[3][3];
    Invert(kToXYZ[int(to) - 1], inverse);
    const double(&a)[3][3] = kToXYZ[int(from) - 1];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = inverse[r][0] * a[0][c] + inverse[r][1] * a[1][c] + inverse[r][2] * a[2][c];
}

const double kPqM1 = 2610.0 / 16384.0, kPqM2 = 2523.0 / 4096.0 * 128.0, kPqC1 = 3424.0 / 4096.0, kPqC2 = 2413.0 / 4096.0 * 32.0,
             kPqC3 = 2392.0 / 4096.0 * 32.0;
const double kHlgA = 0.17883277, kHlgB = 1.0 - 4.0 * 0.17883277, kHlgC = 0.5 - 0.17883277 * std::log(4.0 * 0.17883277);

// Odd extensions below zero keep both directions inverse to each other.
double ToLinear(Transfer t, double v) {
    const double s = v < 0 ? -1.0 : 1.0, a = std::fabs(v);
    switch (t) {
        case Transfer::Gamma24:
            return s * std::pow(a, 2.4);
        case Transfer::ACEScct:
            // This curve has a straight toe that runs through zero into negative values, so it
            // takes v itself and not the sign and magnitude. At the threshold both branches give
            // 0.0078125: the exponent is 2.72 - 9.72 = -7. FromLinear switches at that same value.
            return v <= 0.155251141552511 ? (v - 0.0729055341958355) / 10.5402377416545 : std::exp2(v * 17.52 - 9.72);
        case Transfer::PQ: {
            const double p = std::pow(a, 1.0 / kPqM2);
            // Magnitudes too small to exceed kPqC1 after the first power come out as 0 instead of
            // NaN.
            return s * std::pow(std::fmax(p - kPqC1, 0.0) / (kPqC2 - kPqC3 * p), 1.0 / kPqM1);
        }
        case Transfer::HLG:
            return s * (a <= 0.5 ? a * a / 3.0 : (std::exp((a - kHlgC) / kHlgA) + kHlgB) / 12.0);
        default:
            return v;
    }
}

double FromLinear(Transfer t, double v) {
    const double s = v < 0 ? -1.0 : 1.0, a = std::fabs(v);
    switch (t) {
        case Transfer::Gamma24:
            return s * std::pow(a, 1.0 / 2.4);
        case Transfer::ACEScct:
            return v <= 0.0078125 ? 10.5402377416545 * v + 0.0729055341958355 : (std::log2(v) + 9.72) / 17.52;
        case Transfer::PQ: {
            const double p = std::pow(a, kPqM1);
            return s * std::pow((kPqC1 + kPqC2 * p) / (1.0 + kPqC3 * p), kPqM2);
        }
        case Transfer::HLG:
            // Above 1/12 the logarithm's argument is over 1 - kHlgB, so it stays positive; at 1/12
            // the square root gives 0.5, the point where ToLinear switches.
            return s * (a <= 1.0 / 12.0 ? std::sqrt(3.0 * a) : kHlgA * std::log(12.0 * a - kHlgB) + kHlgC);
        default:
            return v;
    }
}

enum class Kind { None, U8, U15, F32 };

// The A and X variants of a depth share a kind, so the fourth sample is carried through for both.
// The format decides the sample layout only; even for the format named Linear, the curve comes
// from the colour space.
Kind KindOf(PixelFormat f) {
    using namespace moxmediatypes;
    if (f == kPixelFormat_BGRA_4444_8u || f == kPixelFormat_BGRX_4444_8u) return Kind::U8;
    if (f == kPixelFormat_BGRA_4444_15u || f == kPixelFormat_BGRX_4444_15u) return Kind::U15;
    if (f == kPixelFormat_BGRA_4444_32f || f == kPixelFormat_BGRX_4444_32f || f == kPixelFormat_BGRP_4444_32f_Linear) return Kind::F32;
    return Kind::None;
}

void Load(Kind k, const std::uint8_t* p, double v[4]) {
    for (int c = 0; c < 4; ++c) {
        if (k == Kind::U8) {
            v[c] = p[c] / 255.0;
        } else if (k == Kind::U15) {
            std::uint16_t s;
            // Copying bytes avoids an unaligned read, as neither the frame pointer nor the stride
            // has to be a multiple of the sample size.
            std::memcpy(&s, p + 2 * c, 2);
            // Full scale is 32768, not 32767, so a stored 32768 is exactly 1.0.
            v[c] = s / 32768.0;
        } else {
            float f;
            std::memcpy(&f, p + 4 * c, 4);
            v[c] = f;
        }
    }
}

void Store(Kind k, const double v[4], std::uint8_t* p) {
    for (int c = 0; c < 4; ++c) {
        if (k == Kind::U8) {
            // Rounds to nearest after clamping: 0.5 becomes 127.5 and is stored as 128. A NaN ends
            // up as 0, because fmax returns its other operand.
            p[c] = std::uint8_t(std::lround(std::fmin(std::fmax(v[c], 0.0), 1.0) * 255.0));
        } else if (k == Kind::U15) {
            const std::uint16_t s = std::uint16_t(std::lround(std::fmin(std::fmax(v[c], 0.0), 1.0) * 32768.0));
            std::memcpy(p + 2 * c, &s, 2);
        } else {
            // Float samples are not clamped, so values below 0 or above 1 survive the conversion.
            const float f = float(v[c]);
            std::memcpy(p + 4 * c, &f, 4);
        }
    }
}

std::uint32_t BytesOf(Kind k) { return k == Kind::U8 ? 4 : k == Kind::U15 ? 8 : 16; }

}  // namespace

std::int32_t ConvertFrame(const void* source, void* destination, std::uint32_t width, std::uint32_t height, const ColorSpace& sourceSpace,
                          PixelFormat sourceFormat, std::int32_t sourceStride, const ColorSpace& destinationSpace,
                          PixelFormat destinationFormat, std::int32_t destinationStride,
                          const moxmediatypes::color::ColorManagementSettings&) {
    g_calls.fetch_add(1);
    // Taken and reset in one atomic step, so a single call gets the injected result. This comes
    // before the argument checks, which means a call with bad arguments uses it up too.
    const std::int32_t fail = g_failNext.exchange(kConvertOK);
    if (fail != kConvertOK) return fail;
    if (!source || !destination) return kConvertBadArgument;
    const SModel from = ModelOf(sourceSpace), to = ModelOf(destinationSpace);
    if (from.primaries == Primaries::None || to.primaries == Primaries::None) return kConvertUnknownColorSpace;
    const Kind in = KindOf(sourceFormat), out = KindOf(destinationFormat);
    if (in == Kind::None || out == Kind::None) return kConvertUnsupportedFormat;
    // Worked out in 64 bits, since a large width times 16 bytes can exceed 32.
    const std::int64_t inRow = std::int64_t(width) * BytesOf(in), outRow = std::int64_t(width) * BytesOf(out);
    // The magnitude is compared because strides may be negative: the pointer then names row 0 and
    // later rows lie at lower addresses. A row of 100 pixels at 15 bits needs 800 bytes, so -800
    // passes and 799 does not.
    if (std::abs(std::int64_t(sourceStride)) < inRow || std::abs(std::int64_t(destinationStride)) < outRow) return kConvertBadArgument;
    double m[3][3];
    Matrix(from.primaries, to.primaries, m);
    // With a zero width or height nothing is touched and the result is still kConvertOK.
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* s = static_cast<const std::uint8_t*>(source) + std::int64_t(y) * sourceStride;
        std::uint8_t* d = static_cast<std::uint8_t*>(destination) + std::int64_t(y) * destinationStride;
        for (std::uint32_t x = 0; x < width; ++x) {
            double v[4];
            // The whole pixel is read before any of it is written, so source and destination may
            // be the same buffer when pixel size and stride agree.
            Load(in, s + std::size_t(x) * BytesOf(in), v);
            // Memory order B, G, R: rgb[0] is red.
            const double rgb[3] = {ToLinear(from.transfer, v[2]), ToLinear(from.transfer, v[1]), ToLinear(from.transfer, v[0])};
            double o[3];
            for (int r = 0; r < 3; ++r) o[r] = m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2];
            // Puts the channels back into B, G, R order. The fourth value skips the curves and the
            // matrix and is merely rescaled between sample types, 255 at 8 bits becoming 32768 at
            // 15.
            const double w[4] = {FromLinear(to.transfer, o[2]), FromLinear(to.transfer, o[1]), FromLinear(to.transfer, o[0]), v[3]};
            Store(out, w, d + std::size_t(x) * BytesOf(out));
        }
    }
    return kConvertOK;
}

bool AreColorSpacesEquivalent(const ColorSpace& a, const ColorSpace& b, PixelFormat, PixelFormat, std::uint32_t matchFlags) {
    const SModel ma = ModelOf(a), mb = ModelOf(b);
    // A space without a model can be compared by id alone, whatever the flags say.
    if (ma.primaries == Primaries::None || mb.primaries == Primaries::None) return a.id == b.id;
    // Each flag adds a condition, so with neither set any two known spaces are equivalent. kRec709
    // and kLinear709 match on primaries but differ once the transfer is compared too.
    if ((matchFlags & SB::ColorTags::kMatchPrimaries) && ma.primaries != mb.primaries) return false;
    if ((matchFlags & SB::ColorTags::kMatchTransfer) && ma.transfer != mb.transfer) return false;
    return true;
}

ColorSpace MOXColorSpaceToEquivalentLinearColorSpace(const ColorSpace& space) {
    // Unknown primaries leave this default-constructed value as the result; the input's id is not
    // copied.
    ColorSpace out;
    switch (ModelOf(space).primaries) {
        case Primaries::Rec709:
            out.id = ColorSpace::kLinear709;
            break;
        case Primaries::Rec2020:
            out.id = ColorSpace::kLinear2020;
            break;
        case Primaries::AP1:
            out.id = ColorSpace::kACEScg;
            break;
        default:
            break;
    }
    return out;
}

// Includes the calls that failed, since the counter is raised before any check.
std::uint32_t GetConvertFrameCallCount() { return g_calls.load(); }
void FailNextConvertFrame(std::int32_t result) { g_failNext.store(result); }

}  // namespace HML

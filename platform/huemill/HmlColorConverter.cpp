/*
 * Builds conversion records and keys for colour spaces, and hands out per-pixel transfer functions
 * between signal and linear light. A record's transfer code, luma weights and key word follow from
 * the space id and the scene-referred flag alone. The transfer functions come from Make, which
 * wraps the PQ, HLG or gamma formulas in a callable for the requested direction.
 */
#include "platform/huemill/HmlColorConverter.h"

#include <atomic>
#include <cmath>

namespace HML {
namespace {

std::atomic<int> g_requests{0};

using SB::ColorTags::TransferCharacteristic;

// SMPTE ST 2084, signal to linear normalised to 10000 cd/m2.
double PQToLinear(double e) {
    const double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
    const double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
    const double p = std::pow(std::fmax(e, 0.0), 1.0 / m2);
    // The clamp keeps small signals from raising a negative base to a fraction, which would give
    // NaN; they become 0. At e = 1, p is 1 and both c1 and c2 - c3 fit so that the quotient is
    // 0.1640625 / 0.1640625, giving exactly full scale.
    return std::pow(std::fmax(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}
double LinearToPQ(double y) {
    const double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
    const double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
    const double p = std::pow(std::fmax(y, 0.0), m1);
    return std::pow((c1 + c2 * p) / (1.0 + c3 * p), m2);
}
// ARIB STD-B67 (BT.2100 HLG) OETF and its inverse, scene light in [0, 1].
const double kHlgA = 0.17883277, kHlgB = 1.0 - 4.0 * 0.17883277, kHlgC = 0.5 - 0.17883277 * std::log(4.0 * 0.17883277);
double HLGToLinear(double e) {
    // The two branches meet at e = 0.5, where 0.25 / 3 gives 1/12, the switch point LinearToHLG
    // uses.
    if (e <= 0.5) return e * e / 3.0;
    return (std::exp((e - kHlgC) / kHlgA) + kHlgB) / 12.0;
}
double LinearToHLG(double l) {
    if (l <= 1.0 / 12.0) return std::sqrt(3.0 * std::fmax(l, 0.0));
    return kHlgA * std::log(12.0 * l - kHlgB) + kHlgC;
}

// The callable captures just the direction, by value, so it may outlive this call.
TransferFn Make(TransferCharacteristic tc, bool toLinear) {
    switch (tc) {
        case TransferCharacteristic::BT709:
            // BT.1886 display gamma.
            return [toLinear](float* rgb, float gamma) {
                for (int c = 0; c < 3; ++c) {
                    // A negative base with a fractional exponent would make pow return NaN, so
                    // negatives become 0.
                    const double v = std::fmax(rgb[c], 0.0f);
                    rgb[c] = float(std::pow(v, toLinear ? gamma : 1.0 / gamma));
                }
            };
        case TransferCharacteristic::PQ:
            return [toLinear](float* rgb, float) {
                for (int c = 0; c < 3; ++c) rgb[c] = float(toLinear ? PQToLinear(rgb[c]) : LinearToPQ(rgb[c]));
            };
        case TransferCharacteristic::HLG:
            return [toLinear](float* rgb, float) {
                for (int c = 0; c < 3; ++c) rgb[c] = float(toLinear ? HLGToLinear(rgb[c]) : LinearToHLG(rgb[c]));
            };
        case TransferCharacteristic::Linear:
            // Does nothing but is callable, unlike the empty function returned below for an
            // unknown characteristic; calling that one throws std::bad_function_call, so callers
            // test it first.
            return [](float*, float) {};
    }
    return {};
}

}  // namespace

void GetColorConverterParamsForColorSpace(const moxmediatypes::color::ColorSpace& space, bool sceneReferred,
                                          const moxmediatypes::color::ColorManagementSettings&,
                                          std::shared_ptr<KG::ColorConvertParams>& params, moxcore::utility::Guid& key) {
    ++g_requests;
    using moxmediatypes::color::ColorSpace;
    auto p = std::make_shared<KG::ColorConvertParams>();
    switch (space.id) {
        case ColorSpace::kRec709:
            p->transferCode = 0;
            break;
        case ColorSpace::kRec2100PQ:
            p->transferCode = 3;
            break;
        case ColorSpace::kRec2100HLG:
            p->transferCode = 4;
            break;
        default:
            p->transferCode = 1000;
            break;
    }
    // Spaces outside both groups keep the record's default luma weights.
    if (space.id == ColorSpace::kACEScct || space.id == ColorSpace::kACEScg) {
        p->lumaRed = 0.2722287f;
        p->lumaGreen = 0.6740818f;
        p->lumaBlue = 0.0536895f;
    } else if (space.id == ColorSpace::kRec2100PQ || space.id == ColorSpace::kRec2100HLG) {
        p->lumaRed = 0.2627f;
        p->lumaGreen = 0.6780f;
        p->lumaBlue = 0.0593f;
    }
    // The | binds tighter than the ?:, so the id is merged into the scene-referred word only: id 5
    // would give 0x48000005.
    p->keyWord = sceneReferred ? 0x48000000u | space.id : 0u;
    std::uint8_t bytes[16] = {};
    // The key is built from the same two inputs that shape the record. Another input that changes
    // the record has to enter these bytes as well, or differing records would share a key.
    bytes[0] = std::uint8_t(space.id);
    bytes[1] = sceneReferred ? 1 : 0;
    key = moxcore::utility::Guid::FromBytes(bytes);
    params = std::move(p);
}

TransferFn GetSignalToLinearTransferFn(SB::ColorTags::TransferCharacteristic tc, SB::ColorTags::VideoColorimetry) { return Make(tc, true); }

TransferFn GetLinearToSignalTransferFn(SB::ColorTags::TransferCharacteristic tc, SB::ColorTags::VideoColorimetry) {
    return Make(tc, false);
}

int GetConverterRequestCount() { return g_requests.load(); }

}  // namespace HML

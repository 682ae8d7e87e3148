// Range keys, splits, toning, fades, contrast and soft knees.
#include "imaging/markup/detail/VxLookupFunctions.h"

#include <algorithm>
#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/script/VxScriptParser.h"

VX_NAMESPACE_BEGIN

using namespace VxLookup;
using T = CVxShaderLookupTable;

namespace {

// 1 inside the range, falling linearly to 0 across the softness width.
f64 RangeKey(bool enabled, f64 d, f64 r, f64 w) {
    // A key that is off gives 1, so it does not restrict the selection.
    if (!enabled) return 1.0;
    if (!(r + w > 1e-9)) return 0.0;
    // This is the distance left to the outer edge. With r = 10 and w = 5, d = 12 leaves 3 and
    // gives 3 / 5 = 0.6; up to d = 10 the result is 1, and from 15 on it is 0.
    const f64 m = r + w - d;
    if (!(m > 1e-9)) return 0.0;
    // Without softness the edge is hard, and the division by w below is avoided.
    if (!(w > 1e-9)) return 1.0;
    return std::min(m / w, 1.0);
}

}  // namespace

void T::CHLSRangeFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage*, CVxString, moxcore::utility::HashValueMixerState* hash) {
    // With too few variables the rows and the hash stay untouched; the other builders here do the
    // same.
    if (GetVariableCount() < 4) return;
    const bool ex = std::fabs(V(0, 0)) > 1e-9, ey = std::fabs(V(0, 1)) > 1e-9, ez = std::fabs(V(0, 2)) > 1e-9;
    HashText(hash, "CHLSRangeFunction");
    HashValue(hash, V(0));
    HashValue(hash, V(1));
    HashValue(hash, V(2));
    HashValue(hash, V(3));
    HashFlag(hash, ex);
    HashFlag(hash, ey);
    HashFlag(hash, ez);
    for (u32 i = 0; i < kEntries; ++i) {
        // Entries are sampled at their centres: the factors are 360 / 1024 and 1 / 1024, so hue
        // runs from about 0.18 to 359.82 degrees.
        const f64 t = i + 0.5;
        const f64 h = t * 0.3515625, l = t * 0.0009765625;
        f64 d = std::fabs(h - V(1, 0));
        // Hue is a circle, so the shorter way round counts: 10 against a centre of 350 differs by
        // 340, which becomes 20.
        if (d > 180.0) d = std::fabs(d - 360.0);
        const float c0 = float(RangeKey(ex, d, V(2, 0), V(3, 0)));
        const float c1 = float(RangeKey(ey, std::fabs(l - V(1, 1)), V(2, 1), V(3, 1)));
        const float c2 = float(RangeKey(ez, std::fabs(l - V(1, 2)), V(2, 2), V(3, 2)));
        At(rows, 0, i) = c0;
        At(rows, 1, i) = c1;
        At(rows, 2, i) = c2;
        HashEntry(hash, c0);
        HashEntry(hash, c1);
        HashEntry(hash, c2);
    }
}

void T::CLowMidHighFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage*, CVxString, moxcore::utility::HashValueMixerState* hash) {
    if (GetVariableCount() < 2) return;
    HashText(hash, "CLowMidHighFunction");
    HashValue(hash, V(0));
    HashValue(hash, V(1));
    // These are the slopes of the two ramps, capped at 10000 where the ramp would have almost no
    // width. V(0) = 0.25 gives 4, so the low weight at x = 0.125 is 0.5.
    const f64 lo = V(0) > 0.0001 ? 1.0 / V(0) : 10000.0;
    const f64 hi = V(1) < 0.9999 ? 1.0 / (1.0 - V(1)) : 10000.0;
    for (u32 i = 0; i < kEntries; ++i) {
        const f64 x = GridX(i);
        const float low = float(Clamp01(1.0 - x * lo));
        const f64 over = x - V(1);
        const float high = float((over > 0.0 ? std::min(over, 1.0) : 0.0) * hi);
        At(rows, 0, i) = low;
        At(rows, 2, i) = high;
        // The middle takes what the other two leave, so the three weights add up to 1.
        At(rows, 1, i) = 1.0f - low - high;
    }
}

void T::CSoftKneeFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage*, CVxString, moxcore::utility::HashValueMixerState* hash) {
    if (GetVariableCount() < 2) return;
    const f64 g = V(0), k = V(1);
    const bool third = GetVariableCount() >= 3;
    HashText(hash, "CSoftKneeFunction");
    HashValue(hash, g);
    HashValue(hash, k);
    if (third) HashValue(hash, V(2));
    // The Hermite shoulder needs a third variable above zero; otherwise the soft shoulder is used.
    const bool hermite = third && V(2) > 1e-9;
    for (u32 i = 1; i < kEntries; ++i) {
        const f64 x = GridX(i);
        f64 y;
        if (hermite) {
            // This is the input at which the straight gain reaches the knee: g = 2 and k = 0.8
            // give 0.4. Up to there y is g * x, and the stored ratio is simply 2.
            const f64 kx = VxSafeDivide(k, g);
            y = (g > 1.0 && x > kx) ? HermiteShoulderGain(x, g, V(2), k) : g * x;
        } else {
            y = SoftShoulderGain(x, g, k, true);
        }
        // The row holds output divided by input, a gain for the pixel. The loop starts at 1
        // because x is 0 at entry 0, which is set separately below.
        At(rows, 0, i) = float(y / x);
    }
    At(rows, 0, 0) = 0.0f;
}

void T::CSplitToningFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage*, CVxString, moxcore::utility::HashValueMixerState* hash) {
    if (GetVariableCount() < 7) return;
    HashText(hash, "CSplitToningFunction");
    for (u32 n = 0; n < 7; ++n) HashValue(hash, V(n));
    f64 gl[3], gh[3];
    for (u32 c = 0; c < 3; ++c) {
        // The amount moves each gain away from the neutral 1: a gain of 1.4 at amount 0.5 becomes
        // 1.2, and amount 0 has no effect.
        gl[c] = (V(1, c) - 1.0) * V(5) + 1.0;
        gh[c] = (V(2, c) - 1.0) * V(6) + 1.0;
    }
    const f64 loMin = std::min({gl[0], gl[1], gl[2]}), loMax = std::max({gl[0], gl[1], gl[2]});
    const f64 hiMin = std::min({gh[0], gh[1], gh[2]}), hiMax = std::max({gh[0], gh[1], gh[2]});
    const f64 loSpan = loMax - loMin, hiSpan = hiMax - hiMin;
    // The three shoulders spread by their gains, so the colour keeps its hue.
    auto spread = [](f64* s, const f64* gains, f64 minGain, f64 span) {
        // Gains that are nearly equal leave nothing to spread, and dividing by their span would
        // blow up.
        if (!(span > 1e-6)) return;
        const f64 mn = std::min({s[0], s[1], s[2]}), mx = std::max({s[0], s[1], s[2]});
        // Each channel gets the same relative place between the extremes as its gain has. Gains 1,
        // 1.5, 2 with shoulders 0.4, 0.65, 0.7 move the middle one to 0.55.
        for (u32 c = 0; c < 3; ++c) s[c] = (gains[c] - minGain) / span * (mx - mn) + mn;
    };
    for (u32 i = 0; i < kEntries; ++i) {
        const f64 b = GridX(i);
        // The blend weight follows the encoded grid position, while the shoulders work on the
        // linear value y. Weight 0 takes the first toning, weight 1 the second.
        const f64 w = Clamp01(std::pow(b, V(0)));
        const f64 y = GridGamma24ToLinear(i);
        f64 sl[3], sh[3];
        for (u32 c = 0; c < 3; ++c) {
            sl[c] = SoftShoulderGain(y, gl[c], V(3), true);
            sh[c] = SoftShoulderGain(y, gh[c], V(4), true);
        }
        spread(sl, gl, loMin, loSpan);
        spread(sh, gh, hiMin, hiSpan);
        for (u32 c = 0; c < 3; ++c) At(rows, c, i) = float(sl[c] + (sh[c] - sl[c]) * w);
    }
}

void T::CContrastFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage*, CVxString, moxcore::utility::HashValueMixerState* hash) {
    if (GetVariableCount() < 2) return;
    const bool plain = std::fabs(V(0)) > 1e-6;
    // The variable counts in powers of two: 0 keeps the slope at 1, and 1 doubles it.
    const f64 c = std::pow(2.0, V(1));
    HashText(hash, "CContrastFunction");
    HashValue(hash, V(0));
    HashValue(hash, V(1));
    for (u32 i = 1; i < kEntries; ++i) {
        const f64 x = GridX(i);
        const f64 base = GridL(i);
        f64 entry;
        if (plain) {
            // Only the lower half goes through a shoulder; the upper half is a straight line, so x
            // = 0.75 with c = 2 reaches 1.0. The max below is needed because pow of a negative
            // base with exponent 2.4 gives NaN.
            const f64 v = x < 0.5 ? 0.5 - 0.5 * SoftShoulderGain(2.0 * (0.5 - x), c, 0.0, true) : (x - 0.5) * c + 0.5;
            entry = VxSafeDivide(std::pow(std::max(v, 0.0), 2.4), base);
        } else {
            entry = VxSafeDivide(L(SymmetricSoftShoulder(x, c, 0.0)), base);
        }
        At(rows, 0, i) = float(entry);
    }
    // At x = 0 the ratio would divide by the linear value of black, so the neighbouring entry is
    // used.
    At(rows, 0, 0) = At(rows, 0, 1);
}

void T::CContrastFunction::PublishResults(const float* rows, CVxScriptParser* interpreter) {
    if (!interpreter || GetVariableCount() == 0) return;
    interpreter->SetVariableValue("contrastMinMax.x", rows[m_Channels[0]]);
    // Each entry has four floats, so 4 * 1023 leads to the same channel of the last entry.
    // BuildRows must have filled the rows before this.
    interpreter->SetVariableValue("contrastMinMax.y", rows[m_Channels[0] + 4 * 1023]);
}

void T::CFadeFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage*, CVxString, moxcore::utility::HashValueMixerState* hash) {
    if (GetVariableCount() < 4) return;
    HashText(hash, "CFadeFunction");
    for (u32 n = 0; n < 4; ++n) HashValue(hash, V(n));
    const f64 aHi = 1.0 - V(0), aLo = 1.0 - V(1);
    // The gains undo the later scaling by aLo and aHi: V(1) = 0.2 gives 0.8 and a gain of 1.25,
    // whose product is 1.
    const f64 gLo = VxSafeDivide(1.0, aLo), gHi = VxSafeDivide(1.0, aHi);
    for (u32 i = 0; i < kEntries; ++i) {
        const f64 x = GridX(i);
        const f64 base = GridL(i);
        At(rows, 0, i) = base > 0.0 ? float(L(SoftShoulderGain(x, gLo, V(3), false) * aLo) / base) : 1.0f;
        // The first channel is a ratio, but this one is a difference to be added, which can also
        // lift black. The curve is mirrored through 1 - x so that the shoulder acts at the dark
        // end.
        At(rows, 1, i) = float(L(1.0 - SoftShoulderGain(1.0 - x, gHi, V(2), false) * aHi) - base);
    }
}

VX_NAMESPACE_END

// Lift/gamma/gain wheels and the exposure chains.
#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/markup/detail/VxDebugNumber.h"
#include "imaging/markup/detail/VxLookupFunctions.h"
#include "imaging/script/VxScriptParser.h"

// Fills table rows for the colour wheels and three exposure chains, then hands numbers taken from
// those rows to a script interpreter. A build call checks its variable count, mixes its name and
// values into the hash and evaluates curves over the grid; the exposure chains pass one signal
// value by reference through stages based on a shared soft-shoulder gain. V(0) picks the plain or
// the shouldered form in build and publish alike, and publishing reads finished rows, so it has to
// follow the build.
VX_NAMESPACE_BEGIN

using namespace VxLookup;
using T = CVxShaderLookupTable;

namespace {

inline f64 SSG(f64 x, f64 g, f64 k, bool forced) { return SoftShoulderGain(x, g, k, forced); }
// Negated so that a NaN counts as one: NaN > 1e-9 is false, and a stage with such a gain is
// skipped.
inline bool IsOne(f64 g) { return !(std::fabs(g - 1.0) > 1e-9); }

// Exposure by stops around the middle grey of the signal; e is 2^stops,
// computed once per row.
f64 Expose(f64 v, f64 stops, f64 e, bool plain) {
    if (!(std::fabs(stops) > 1e-9)) return v;
    if (!plain) return SymmetricSoftShoulder(v, e, 0.0);
    // Above 0.5 the line is straight and may pass 1. With e = 2, 0.75 becomes 0.25 * 2 + 0.5 =
    // 1.0, while 0.9 becomes 1.3, which makes the callers skip their later stages.
    return v < 0.5 ? 0.5 - 0.5 * SSG(2.0 * (0.5 - v), e, 0.0, true) : (v - 0.5) * e + 0.5;
}

// The stages; each returns whether it ran.
bool Toe(f64& v, f64 g, f64 h) {
    if (IsOne(g)) return false;
    // The change made by the gain is weighted by v, so it fades out towards black and v = 0 stays
    // 0.
    v = v + (SSG(v, g, 0.0, true) - v) * v * SSG(1.0 - v, h, 0.0, false);
    return true;
}
bool Shoulder(f64& v, f64 g, f64 h) {
    if (IsOne(g)) return false;
    const f64 w = 1.0 - v;
    // The toe formula on the mirrored value w: at v = 1, w is 0 and the result is 1 again, so
    // white holds still.
    v = 1.0 - (w + (SSG(w, g, 0.0, true) - w) * w * SSG(1.0 - w, h, 0.0, false));
    return true;
}
bool Knee(f64& v, f64 g, f64 k) {
    if (IsOne(g)) return false;
    v = v + (SSG(v, g, k, true) - v) * v;
    return true;
}
bool MirroredKnee(f64& v, f64 g, f64 k) {
    if (IsOne(g)) return false;
    const f64 w = 1.0 - v;
    v = 1.0 - (w + (SSG(w, g, k, true) - w) * w);
    return true;
}

void HashAll(moxcore::utility::HashValueMixerState* hash, const char* name, const T::CFunction& f, u32 count) {
    HashText(hash, name);
    for (u32 n = 0; n < count; ++n) HashValue(hash, f.GetVariable(n)->value[0]);
}

void Set(CVxScriptParser* s, const char* name, f64 v) { s->SetVariableValue(name, v); }

}  // namespace

// ---- wheels ----

void T::CWheelsFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage*, CVxString, moxcore::utility::HashValueMixerState* hash) {
    if (GetVariableCount() < 7) return;
    HashAll(hash, "CWheelsFunction", *this, 7);
    const bool plain = std::fabs(V(0)) > 1e-6;
    const bool forced = std::fabs(V(6)) > 1e-9;
    // A channel whose wheels equal an earlier one's (bit for bit) copies it.
    auto same = [&](u32 a, u32 b) {
        // Bitwise equality differs from ==: 0.0 and -0.0 count as different, while two NaNs with
        // the same bits count as equal.
        for (u32 n = 1; n <= 3; ++n) {
            const f64 va = V(n, a), vb = V(n, b);
            if (std::memcmp(&va, &vb, sizeof va) != 0) return false;
        }
        return true;
    };
    float samples[3][kEntries];
    u32 from[3];
    for (u32 c = 0; c < 3; ++c) {
        from[c] = c;
        // The search stops at the lowest equal channel, which has no earlier twin, so its samples
        // have been computed. Three equal wheels give from = {0, 0, 0}; if just the last two agree
        // it is {0, 1, 1}.
        for (u32 d = 0; d < c && from[c] == c; ++d)
            if (same(c, d)) from[c] = d;
        if (from[c] != c) continue;
        for (u32 i = 0; i < kEntries; ++i) {
            const f64 t = GridX(i);
            f64 entry;
            if (plain) {
                const f64 u = (1.0 - V(1, c)) * (1.0 - t);
                const f64 a = SSG(u, 1.0 - V(2, c), 0.0, true);
                entry = Pow24(std::fmax((1.0 - a) * (1.0 + V(3, c)), 0.0));
            } else {
                const f64 a = SSG(1.0 - t, 1.0 - V(1, c), V(4), forced);
                const f64 b = SSG(1.0 - a, 1.0 + V(3, c), V(5), forced);
                entry = L(1.0 - SSG(1.0 - b, 1.0 - V(2, c), 0.0, true));
            }
            samples[c][i] = float(entry);
        }
    }
    // Written in the usual order, so channels that share a float end as before.
    for (u32 i = 0; i < kEntries; ++i)
        for (u32 c = 0; c < 3; ++c) At(rows, c, i) = samples[from[c]][i];
}

void T::CWheelsFunction::PublishResults(const float* rows, CVxScriptParser* s) {
    if (!s || GetVariableCount() == 0) return;
    static const char* const kMinGain[3] = {"WheelsMinGain.x", "WheelsMinGain.y", "WheelsMinGain.z"};
    static const char* const kMinOffset[3] = {"WheelsMinOffset.x", "WheelsMinOffset.y", "WheelsMinOffset.z"};
    static const char* const kMaxGain[3] = {"WheelsMaxGain.x", "WheelsMaxGain.y", "WheelsMaxGain.z"};
    static const char* const kMaxOffset[3] = {"WheelsMaxOffset.x", "WheelsMaxOffset.y", "WheelsMaxOffset.z"};
    const bool plain = GetVariableCount() >= 1 && std::fabs(V(0)) > 1e-6;
    if (plain) {
        const f64 d0 = std::pow(kGridStep, 2.4);
        const f64 d1 = 1.0 - std::pow(0.9990224828934506, 2.4);
        f64 gmax[3];
        for (u32 c = 0; c < 3; ++c) Set(s, kMinGain[c], f64(rows[m_Channels[c] + 4] - rows[m_Channels[c]]) / d0);
        for (u32 c = 0; c < 3; ++c) Set(s, kMinOffset[c], 0.0);
        for (u32 c = 0; c < 3; ++c) {
            // Entries are four floats apart, so 4092 and 4088 are the last entry and its
            // neighbour. The offset makes the line meet the last entry at input 1: an end value of
            // 1.2 and a slope of 1.5 give -0.3, and 1.5 * 1 - 0.3 = 1.2.
            gmax[c] = f64(rows[m_Channels[c] + 4092] - rows[m_Channels[c] + 4088]) / d1;
            Set(s, kMaxGain[c], gmax[c]);
            Set(s, kMaxOffset[c], rows[m_Channels[c] + 4092] - gmax[c]);
        }
    } else {
        for (u32 c = 0; c < 3; ++c) Set(s, kMinGain[c], 1.0);
        for (u32 c = 0; c < 3; ++c) Set(s, kMaxGain[c], 1.0);
        // Both values are read back from the interpreter and must have been set there before this
        // call; the offsets then tell how far the row ends lie from linear zero and one.
        const f64 z0 = s->GetVariableValue("zeroInLinearSpace.x", 0.0);
        const f64 o1 = s->GetVariableValue("oneInLinearSpace.x", 0.0);
        for (u32 c = 0; c < 3; ++c) Set(s, kMinOffset[c], rows[m_Channels[c]] - z0);
        for (u32 c = 0; c < 3; ++c) Set(s, kMaxOffset[c], rows[m_Channels[c] + 4092] - o1);
    }
}

// ---- exposure ----

void T::CExposureFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage*, CVxString, moxcore::utility::HashValueMixerState* hash) {
    if (GetVariableCount() < 17) return;
    HashAll(hash, "CExposureFunction", *this, 17);
    const bool plain = std::fabs(V(0)) > 1e-6;
    const bool identityAB = IsOne(V(2)) && IsOne(V(1));
    const f64 e4 = std::pow(2.0, V(4));
    // Entry 0 is left out because the gains divide by the linear input; it is filled after the
    // loop.
    for (u32 i = 1; i < kEntries; ++i) {
        f64 lin = GridGamma24ToLinear(i);
        if (identityAB) {
            At(rows, 0, i) = 1.0f;
            At(rows, 1, i) = 0.0f;
        } else {
            const f64 p = std::pow(lin, V(2));
            const f64 y = plain ? p * V(1) : SSG(p, V(1), 0.0, false);
            // Split so that row 0 * lin + row 1 gives y back. For lin = 0.5, y = 0.6 and V(3) =
            // 0.25 the gain is 1.2 * 0.25 = 0.3, the offset 0.75 * 0.6 = 0.45, and 0.3 * 0.5 +
            // 0.45 = 0.6.
            At(rows, 0, i) = float(VxSafeDivide(y, lin) * V(3));
            At(rows, 1, i) = float((1.0 - V(3)) * y);
        }
        f64 s = LinearToGamma24(lin);
        f64 gain = 1.0, offset = 0.0;
        if (std::fabs(V(4)) > 1e-9) {
            s = Expose(s, V(4), e4, plain);
            const f64 lin2 = plain ? std::pow(std::fmax(s, 0.0), 2.4) : Gamma24ToLinear(s);
            gain = VxSafeDivide(lin2, lin);
            lin = lin2;
        }
        if (s <= 1.0) {
            // Each stage that runs keeps part of its change as an offset
            // (its retention) and the rest as gain.
            auto retain = [&](f64 r) {
                const f64 lin2 = Gamma24ToLinear(s);
                const f64 off = (lin2 - lin) * (1.0 - r);
                // Keeps gain * input + offset equal to lin, so the old offset is scaled along.
                // From lin = 0.2 to lin2 = 0.3 with r = 0.4, off is 0.06 and k is 0.24 / 0.2 =
                // 1.2, and 1.2 * 0.2 + 0.06 = 0.3. With r = 1 the whole change is gain, with r = 0
                // it is offset.
                const f64 k = VxSafeDivide(lin2 - off, lin);
                offset = k * offset + off;
                gain *= k;
                lin = lin2;
            };
            // The order matters, since a later stage works on the s an earlier one left; retain
            // reads that s, so it has to run right after its stage.
            if (Toe(s, V(6), V(8))) retain(V(10));
            if (Shoulder(s, V(5), V(7))) retain(V(9));
            if (Knee(s, V(12), V(14))) retain(V(16));
            if (MirroredKnee(s, V(11), V(13))) retain(V(15));
        }
        At(rows, 2, i) = float(gain);
        At(rows, 3, i) = std::fabs(offset) < 1e-6 ? 0.0f : float(offset);
    }
    At(rows, 0, 0) = At(rows, 0, 1);
    At(rows, 1, 0) = 0.0f;
    At(rows, 2, 0) = At(rows, 2, 1);
    At(rows, 3, 0) = 0.0f;
}

void T::CExposureFunction::PublishResults(const float* rows, CVxScriptParser* s) {
    if (!s || GetVariableCount() == 0) return;
    const bool plain = std::fabs(V(0)) > 1e-6;
    const float a1 = rows[m_Channels[0] + 4092], b1 = rows[m_Channels[1] + 4092];
    const float c0 = rows[m_Channels[2]], c1 = rows[m_Channels[2] + 4092];
    const float d0 = rows[m_Channels[3]], d1 = rows[m_Channels[3] + 4092];
    Set(s, "ExposureMin.x", 1.0);
    Set(s, "ExposureMin.y", 0.0);
    Set(s, "ExposureMin.z", plain ? c0 : 1.0);
    Set(s, "ExposureMin.w", plain ? d0 : 0.0);
    Set(s, "ExposureMax.x", 1.0);
    // In the shouldered form the gain stays 1 and the offset alone carries the end value: a1 = 1.1
    // and b1 = 0.05 give 0.15, and 1 + 0.15 equals a1 + b1.
    Set(s, "ExposureMax.y", plain ? 0.0 : f64(b1 + a1 - 1.0f));
    Set(s, "ExposureMax.z", plain ? c1 : 1.0);
    Set(s, "ExposureMax.w", plain ? d1 : f64(d1 + c1 - 1.0f));
}

void T::CExposure2Function::BuildRows(float* rows, Tintora::CVxMetaDataStorage*, CVxString, moxcore::utility::HashValueMixerState* hash) {
    if (GetVariableCount() < 12) return;
    HashAll(hash, "CExposure2Function", *this, 12);
    const bool plain = std::fabs(V(0)) > 1e-6;
    const f64 e3 = std::pow(2.0, V(3));
    for (u32 i = 1; i < kEntries; ++i) {
        const f64 x = GridX(i);
        const f64 lin = GridGamma24ToLinear(i);
        f64 a = lin;
        if (!(IsOne(V(2)) && IsOne(V(1)))) {
            const f64 p = std::pow(lin, V(2));
            a = plain ? p * V(1) : SSG(p, V(1), 0.0, false);
        }
        f64 v = Expose(x, V(3), e3, plain);
        if (v <= 1.0) {
            Toe(v, V(5), V(7));
            Shoulder(v, V(4), V(6));
            Knee(v, V(9), V(11));
            MirroredKnee(v, V(8), V(10));
        }
        At(rows, 0, i) = float(a);
        At(rows, 1, i) = float(Gamma24ToLinear(v));
    }
    At(rows, 0, 0) = 0.0f;
    At(rows, 1, 0) = 0.0f;
}

void T::CExposure2Function::PublishResults(const float* rows, CVxScriptParser* s) {
    if (!s || GetVariableCount() == 0) return;
    Set(s, "ExposureMax.x", std::fabs(V(0)) > 1e-6 ? 1.0 : f64(rows[m_Channels[0] + 4092]));
}

void T::CExposure3Function::BuildRows(float* rows, Tintora::CVxMetaDataStorage*, CVxString, moxcore::utility::HashValueMixerState* hash) {
    if (GetVariableCount() < 8) return;
    const f64 limit = VxHighlightsLowerLimit().Get();
    HashAll(hash, "CExposure3Function", *this, 8);
    const bool plain = std::fabs(V(0)) > 1e-6;
    const bool limitForm = m_pParams && m_pParams->keyWord != 0;
    const f64 e3 = std::pow(2.0, V(3));
    for (u32 i = 1; i < kEntries; ++i) {
        const f64 x = GridX(i);
        const f64 lin = GridGamma24ToLinear(i);
        f64 v = Expose(x, V(3), e3, plain);
        if (v <= 1.0) {
            Toe(v, V(5), V(7));
            if (!IsOne(V(4))) {
                if (!limitForm) {
                    Shoulder(v, V(4), V(6));
                } else if (limit > v) {
                    // Highlights roll off below the scene's lower limit.
                    const f64 w = limit - v;
                    // The shoulder formula mirrored about limit in place of 1. The factor w is 0
                    // at v = limit, which joins this piece to the untouched values above. With
                    // limit 0.5, v 0.3 and gains returning 0.3 and 0.5, w = 0.2 grows by 0.1 * 0.2
                    // * 3 * 0.5 = 0.03 and v becomes 0.27.
                    v = limit - (w + (SSG(w, V(4), 0.0, true) - w) * w * 3.0 * SSG(v, limit * V(6), 0.0, false));
                }
            }
        }
        At(rows, 0, i) = float(SSG(lin, V(1), V(2), false));
        At(rows, 1, i) = float(L(v));
    }
    At(rows, 0, 0) = float(L(0.0));
    At(rows, 1, 0) = float(L(0.0));
}

void T::CExposure3Function::PublishResults(const float* rows, CVxScriptParser* s) {
    if (!s || GetVariableCount() == 0) return;
    Set(s, "ExposureMax.x", std::fabs(V(0)) > 1e-6 ? 1.0 : f64(rows[m_Channels[0] + 4092]));
}

VX_NAMESPACE_END

// Automatic tone correction: a constrained histogram equalisation. The
// frame is reduced, passed through the document's input LUT, measured as a
// luminance distribution weighted towards detailed regions, and the five
// tone parameters are searched so that their curve follows that
// distribution.
#include "imaging/grading/document/VxAutoTone.h"

#include <xmmintrin.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/grading/curves/detail/VxToneShaping.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/document/detail/VxToneAnalysis.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxLayerRules.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

constexpr u32 kN = kToneCurveEntries;

// Gaussian weights of the local gradient mean: sigma 2.75, sqrt(2 / pi).
const f32* GradientWeights() {
    static const struct SWeights {
        f32 w[11];
        SWeights() {
            for (int k = 0; k < 11; ++k) w[k] = f32(0.7978846 * std::exp(-f64((k - 5) * (k - 5)) / 15.125));
        }
    } s_weights;
    return s_weights.w;
}

// The columns (or rows) of the window around c within [0, computed).
inline bool Window(u32 c, u32 computed, u32& first, u32& last) {
    const i64 a = std::max<i64>(0, i64(c) - 5), b = std::min<i64>(i64(c) + 4, i64(computed) - 1);
    if (b < a) return false;
    first = u32(a);
    last = u32(b);
    return true;
}

// Gamma24ToLinear of the identity grid i / 255.
const f64* IdentityLinear() {
    static const struct SLinear {
        f64 v[kN];
        SLinear() {
            for (u32 i = 0; i < kN; ++i) v[i] = Gamma24ToLinear(f64(i) / 255.0);
        }
    } s_linear;
    return s_linear.v;
}

// One stage of the tone curve (0 exposure, 1 highlights, 2 shadows,
// 3 whites, 4 blacks) for one parameter value, applied entry by entry.
// Stage 0 comes first, on the identity grid.
class CToneStage {
public:
    CToneStage() : CToneStage(1, 0.0, false) {}
    CToneStage(u32 stage, f64 p, bool old) : m_uStage(stage), m_bOld(old) {
        switch (stage) {
            case 0:
                if (old) {
                    const f64 t = p / 5.0;
                    f64 a, b;
                    if (t < 0.0) {
                        a = 1.4 * std::sqrt(-t);
                        b = -4.05 * t * t;
                    } else {
                        a = -1.5 * std::pow(t, 1.2);
                        b = 1.55 * std::sqrt(t);
                    }
                    const f64 gain = std::pow(2.0, b);
                    m_dK = std::pow(2.0, a);
                    m_bSkip = std::fabs(gain - 1.0) <= 1e-9 && std::fabs(m_dK - 1.0) <= 1e-9;
                    m_Shoulder = SVxSoftShoulder(gain, 0.0, false);
                } else {
                    m_Shoulder = SVxSoftShoulder(std::pow(2.0, p), 0.0, false);
                }
                return;
            case 1:
            case 2:
                m_dK = std::pow(2.0, (stage == 1 ? 0.01 : -0.01) * p);
                m_bSkip = !(std::fabs(m_dK - 1.0) > 1e-9);
                m_Shoulder = SVxSoftShoulder(m_dK, 0.0, true);
                return;
            case 3:
                m_dK = old ? std::pow(1.3 + 0.001 * p, 0.01 * p) : std::pow(2.0, 0.01 * p);
                break;
            default:
                m_dK = old ? std::pow(1.3 - 0.001 * p, -0.01 * p) : std::pow(1.02, -0.01 * p);
                break;
        }
        m_bSkip = !(std::fabs(m_dK - 1.0) > 1e-9);
        m_Shoulder = SVxSoftShoulder(m_dK, 0.9, true);
    }

    bool IsSkipped() const { return m_bSkip; }

    // Entry i, whose value after the stages before is v.
    f64 Apply(u32 i, f64 v) const {
        // The shoulder of the highlights and shadows' weight, (1 - v)^8.
        static const SVxSoftShoulder s_falloff(8.0, 0.0, false);
        switch (m_uStage) {
            case 0:
                // The identity grid's linear values are computed once.
                return LinearToGamma24(m_Shoulder(m_bOld ? std::pow(IdentityLinear()[i], m_dK) : IdentityLinear()[i]));
            case 1:
                return v + (m_Shoulder(v) - v) * v * s_falloff(1.0 - v);
            case 2: {
                const f64 y = 1.0 - v;
                return 1.0 - ((m_Shoulder(y) - y) * y * s_falloff(1.0 - y) + y);
            }
            case 3:
                return m_bOld ? v + (m_Shoulder(v) - v) * v : LinearToGamma24(Gamma24ToLinear(v) * m_dK);
            default:
                if (m_bOld) {
                    const f64 y = 1.0 - v;
                    return 1.0 - ((m_Shoulder(y) - y) * y + y);
                }
                return LinearToGamma24((Gamma24ToLinear(v) - 1.0) * m_dK + 1.0);
        }
    }

private:
    u32 m_uStage;
    bool m_bOld;
    bool m_bSkip = false;
    f64 m_dK = 1.0;
    SVxSoftShoulder m_Shoulder{1.0, 0.0, false};
};

// Entries 1 to 255 of x through one stage, in place.
void ApplyToneStage(u32 stage, f64 p, bool old, f64* x) {
    const CToneStage s(stage, p, old);
    if (s.IsSkipped()) return;
    for (u32 i = 1; i < kN; ++i) x[i] = s.Apply(i, x[i]);
}

void IdentityGrid(f64* x) {
    x[0] = 0.0;
    for (u32 i = 1; i < kN; ++i) x[i] = f64(i) / 255.0;
}

void ToCurve(const f64* x, f32* out) {
    out[0] = 0.0f;
    for (u32 i = 1; i < kN; ++i) out[i] = f32(x[i]);
}

// out[x] = (((0 + w[0] in[x]) + w[1] in[x + step]) + ...) over taps taps,
// four columns at a time: the order and roundings of the scalar sum.
void MultiplyAddRows(f32* out, const f32* in, const f32* w, u32 taps, u64 step, u32 count) {
    u32 x = 0;
    for (; x + 4 <= count; x += 4) {
        __m128 sum = _mm_setzero_ps();
        for (u32 k = 0; k < taps; ++k) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(in + k * step + x)));
        _mm_storeu_ps(out + x, sum);
    }
    for (; x < count; ++x) {
        f32 sum = 0.0f;
        for (u32 k = 0; k < taps; ++k) sum += w[k] * in[k * step + x];
        out[x] = sum;
    }
}

struct SReleaser {
    void operator()(CVxGradingParamStorage* g) const { g->Release(); }
};

}  // namespace

// ---- measures ----

void ToneCurveFromParameters(const f64 p[5], f32 out[kToneCurveEntries], u32 version) {
    f64 x[kN];
    IdentityGrid(x);
    for (u32 s = 0; s < 5; ++s) ApplyToneStage(s, p[s], version < 3, x);
    ToCurve(x, out);
}

void GradientMagnitude(const f32* L, f32* G, u32 width, u32 height) {
    if (!L || !G || width < 2 || height < 2) return;
    for (u32 y = 0; y + 1 < height; ++y) {
        const f32* row = L + u64(y) * width;
        const f32* below = row + width;
        f32* g = G + u64(y) * width;
        for (u32 x = 0; x + 1 < width; ++x) {
            const f32 c = row[x], r = row[x + 1], b = below[x], d = below[x + 1];
            g[x] = std::fabs(c - r) + std::fabs(c - b) + 0.7071f * std::fabs(c - d) + 0.7071f * std::fabs(r - b);
        }
    }
}

// Weighted per row, then the row sums weighted: the product weights of
// each sample, in the order LocalGradientMeans adds them.
f32 LocalGradientMean(const f32* G, u32 width, u32 height, u32 x, u32 y) {
    u32 u0, u1, v0, v1;
    if (!G || width < 3 || height < 3 || !Window(x, width - 2, u0, u1) || !Window(y, height - 2, v0, v1)) return 0.0f;
    const f32* w = GradientWeights();
    f32 sum = 0.0f;
    for (u32 v = v0; v <= v1; ++v) {
        const f32* g = G + u64(v) * width;
        f32 row = 0.0f;
        for (u32 u = u0; u <= u1; ++u) row += w[u + 5 - x] * g[u];
        sum += w[v + 5 - y] * row;
    }
    return sum / f32((u1 - u0 + 1) * (v1 - v0 + 1));
}

f32 CurveDistance(const f32 D[kToneCurveEntries], const f32 C[kToneCurveEntries]) {
    f32 sum = 0.0f;
    for (u32 i = 0; i < kN; ++i) {
        if (!(C[i] > 1e-6f)) continue;
        const f32 d = D[i] - C[i];
        sum += d * d / C[i];
    }
    return sum;
}

f32 MaxCurveSlope(const f32 C[kToneCurveEntries]) {
    f32 slope = 0.0f;
    for (u32 i = 1; i < kN; ++i) slope = std::max(slope, (C[i] - C[i - 1]) * 256.0f);
    return slope;
}

void AutoToneAnalysisSize(u32 width, u32 height, u32* outWidth, u32* outHeight) {
    const u32 m = width == 0 || height == 0 ? 0 : std::max(width, height);
    auto side = [m](u32 s) -> u32 {
        if (m == 0) return 0;
        const u64 scaled = m >= 512 ? u64(s) * 512 / m : m < 256 ? u64(s) * 256 / m : s;
        return scaled == 0 ? 8u : u32((scaled + 7) / 8 * 8);
    };
    if (outWidth) *outWidth = side(width);
    if (outHeight) *outHeight = side(height);
}

// ---- analysis steps ----

const f32* Gamma24Table8() {
    static const struct STable {
        f32 v[256];
        STable() {
            for (u32 i = 0; i < 256; ++i) v[i] = std::pow(f32(i) / 255.0f, 2.4f);
        }
    } s_table;
    return s_table.v;
}

void Luminance8(const CVxFastFrameBuffer& frame, u32 redAt, u32 greenAt, u32 blueAt, f32* L) {
    const f32* t = Gamma24Table8();
    const u32 w = frame.m_uWidth, h = frame.m_uHeight, step = frame.m_uBytesPerPixel;
    const u8* data = frame.PlaneData(0);
    for (u32 y = 0; y < h; ++y) {
        const u8* px = data + u64(frame.m_bBottomUp ? h - 1 - y : y) * frame.m_uStride;
        f32* out = L + u64(y) * w;
        for (u32 x = 0; x < w; ++x, px += step) out[x] = 0.2126f * t[px[redAt]] + 0.7152f * t[px[greenAt]] + 0.0722f * t[px[blueAt]];
    }
}

void LocalGradientMeans(const f32* G, u32 width, u32 height, f32* E) {
    const u64 count = u64(width) * height;
    std::fill(E, E + count, 0.0f);
    if (width < 3 || height < 3) return;
    const f32* w = GradientWeights();
    const u32 cols = width - 2, rows = height - 2;
    // Row sums of every computed row, then weighted down the columns.
    std::vector<f32> sums(u64(rows) * width);
    std::vector<u32> firstCol(width), lastCol(width);
    for (u32 x = 0; x < width; ++x) {
        if (!Window(x, cols, firstCol[x], lastCol[x])) firstCol[x] = 1, lastCol[x] = 0;
    }
    // Columns whose window is whole take the ten taps in the same order,
    // tap by tap over the row.
    const u32 inner0 = 5, inner1 = cols >= 10 ? cols - 5 : 0;
    for (u32 v = 0; v < rows; ++v) {
        const f32* __restrict g = G + u64(v) * width;
        f32* __restrict s = sums.data() + u64(v) * width;
        for (u32 x = 0; x < width; ++x) {
            if (x >= inner0 && x <= inner1) continue;
            f32 row = 0.0f;
            for (u32 u = firstCol[x]; u <= lastCol[x]; ++u) row += w[u + 5 - x] * g[u];
            s[x] = row;
        }
        if (inner1 < inner0) continue;
        MultiplyAddRows(s + inner0, g + inner0 - 5, w, 10, 1, inner1 - inner0 + 1);
    }
    std::vector<f32> acc(width);
    for (u32 y = 0; y < height; ++y) {
        u32 v0, v1;
        if (!Window(y, rows, v0, v1)) continue;
        MultiplyAddRows(acc.data(), sums.data() + u64(v0) * width, w + (v0 + 5 - y), v1 - v0 + 1, width, width);
        f32* e = E + u64(y) * width;
        const u32 n = v1 - v0 + 1;
        for (u32 x = 0; x < width; ++x)
            if (firstCol[x] <= lastCol[x]) e[x] = acc[x] / f32((lastCol[x] - firstCol[x] + 1) * n);
    }
}

namespace {

// floor(L^(1/2.4) x 256) within 0 to 255, as written.
u32 BinFormula(f32 l) {
    const f32 b = std::floor(std::pow(l, 1.0f / 2.4f) * 256.0f);
    return b > 0.0f ? (b < 255.0f ? u32(b) : 255u) : 0u;
}

u32 Bits(f32 v) {
    u32 b;
    std::memcpy(&b, &v, 4);
    return b;
}

f32 FromBits(u32 b) {
    f32 v;
    std::memcpy(&v, &b, 4);
    return v;
}

// The formula is monotonic in L: the smallest L of every bin, and the bin
// of the smallest L of each stretch of 2^15 float codes, give it without a
// power per pixel.
struct SBinTable {
    static constexpr u32 kShift = 15;
    static constexpr u32 kOneBits = 0x3F800000u;
    f32 first[kN + 1];
    u8 bucket[(kOneBits >> kShift) + 1];
    SBinTable() {
        first[0] = 0.0f;
        for (u32 k = 1; k < kN; ++k) {
            u32 lo = 0, hi = kOneBits;  // BinFormula(hi) >= k
            while (lo < hi) {
                const u32 mid = lo + (hi - lo) / 2;
                if (BinFormula(FromBits(mid)) >= k)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            first[k] = FromBits(lo);
        }
        first[kN] = std::numeric_limits<f32>::infinity();
        for (u32 b = 0; b <= (kOneBits >> kShift); ++b) bucket[b] = u8(BinFormula(FromBits(b << kShift)));
    }
};

const SBinTable& BinTable() {
    static const SBinTable s_table;
    return s_table;
}

}  // namespace

u32 ToneBin(f32 l) {
    const SBinTable& t = BinTable();
    if (!(l > 0.0f)) return BinFormula(l);
    if (l >= t.first[kN - 1]) return kN - 1;
    u32 bin = t.bucket[Bits(l) >> SBinTable::kShift];
    while (l >= t.first[bin + 1]) ++bin;
    return bin;
}

bool ToneDistribution(const f32* L, const f32* E, u64 count, f32 D[kToneCurveEntries]) {
    f32 emax = 0.0f;
    for (u64 i = 0; i < count; ++i) emax = std::max(emax, E[i]);
    f32 h[kN] = {};
    // A uniform frame has no gradient at all: every weight is 0 then.
    if (emax > 0.0f)
        for (u64 i = 0; i < count; ++i) h[ToneBin(L[i])] += std::sqrt(E[i] / emax);
    for (u32 i = 1; i < kN; ++i) h[i] += h[i - 1];
    const f32 s = h[kN - 1];
    if (!(s >= 0.001f) || !std::isfinite(s)) return false;
    for (u32 i = 0; i < kN; ++i) D[i] = h[i] / s;
    return true;
}

namespace {

// The curve after stage k depends on p[0..k] only, and the rounds come back
// to the same leading parameters again and again: stage results are kept
// by those parameters (bit for bit), the oldest going first.
class CStageCache {
public:
    explicit CStageCache(bool old) : m_bOld(old), m_Entries(kSlots) {}

    void Curve(const f64 p[5], f32 out[kN]) {
        // The longest computed prefix, then the stages after it.
        const f64* x = nullptr;
        i32 k = 4;
        for (; k >= 0 && !(x = Find(u32(k), p)); --k) {}
        for (u32 s = u32(k + 1); s < 5; ++s) {
            SEntry& e = m_Entries[m_uNext];
            m_uNext = (m_uNext + 1) % kSlots;
            if (x)
                std::memcpy(e.x, x, sizeof e.x);
            else
                IdentityGrid(e.x);
            ApplyToneStage(s, p[s], m_bOld, e.x);
            e.uStage = s;
            std::memcpy(e.key, p, sizeof e.key);
            x = e.x;
        }
        ToCurve(x, out);
    }

    // Curve, unless its distance to D is sure to reach limit: the entries
    // are worked in the given order (largest expected terms first) and the
    // work stops once their terms alone pass limit with room for the float
    // sum's rounding. False then, and nothing is kept.
    bool Try(const f64 p[5], const f32 D[kN], const u8 order[kN], f32 limit, f32 out[kN]) {
        const f64* x = nullptr;
        i32 k = 4;
        for (; k >= 0 && !(x = Find(u32(k), p)); --k) {}
        if (k == 4 || !std::isfinite(limit)) {
            Curve(p, out);
            return true;
        }
        f64 base[kN];
        if (x)
            std::memcpy(base, x, sizeof base);
        else
            IdentityGrid(base);
        const u32 first = u32(k + 1);
        CToneStage stages[5];
        SEntry* entries[5] = {};
        for (u32 s = first; s < 5; ++s) {
            stages[s] = CToneStage(s, p[s], m_bOld);
            entries[s] = &m_Entries[(m_uNext + s - first) % kSlots];
            entries[s]->uStage = 5;
        }
        const f64 reject = f64(limit) * (1.0 + 1e-4);
        // Blocks of entries stage by stage: the entries of a block are
        // independent, so their powers overlap.
        constexpr u32 kBlock = 16;
        f64 sum = 0.0;
        for (u32 n = 0; n < kN; n += kBlock) {
            const u8* at = order + n;
            for (u32 s = first; s < 5; ++s) {
                f64* x = entries[s]->x;
                const f64* in = s == first ? base : entries[s - 1]->x;
                if (stages[s].IsSkipped()) {
                    for (u32 j = 0; j < kBlock; ++j) x[at[j]] = in[at[j]];
                } else {
                    for (u32 j = 0; j < kBlock; ++j) x[at[j]] = at[j] == 0 ? in[0] : stages[s].Apply(at[j], in[at[j]]);
                }
            }
            const f64* x = entries[4]->x;
            for (u32 j = 0; j < kBlock; ++j) {
                const u32 i = at[j];
                const f32 c = i == 0 ? 0.0f : f32(x[i]);
                out[i] = c;
                if (c > 1e-6f) {
                    const f32 d = D[i] - c;
                    sum += f64(d * d / c);
                }
            }
            if (sum > reject) return false;
        }
        for (u32 s = first; s < 5; ++s) {
            entries[s]->uStage = s;
            std::memcpy(entries[s]->key, p, sizeof entries[s]->key);
        }
        m_uNext = (m_uNext + 5 - first) % kSlots;
        return true;
    }

private:
    static constexpr u32 kSlots = 128;
    struct SEntry {
        u32 uStage = 5;  // none
        f64 key[5] = {};
        f64 x[kN];
    };
    const f64* Find(u32 stage, const f64 p[5]) const {
        for (const SEntry& e : m_Entries)
            if (e.uStage == stage && std::memcmp(e.key, p, sizeof(f64) * (stage + 1)) == 0) return e.x;
        return nullptr;
    }
    bool m_bOld;
    std::vector<SEntry> m_Entries;
    u32 m_uNext = 0;
};

}  // namespace

// Each round tries every parameter one step down and one step up and takes
// the last trial that beats the round's best. The search ends: an accepted
// candidate strictly lowers a finite distance, so no parameter set comes
// back, and a step is tried only from inside the limits, so each parameter
// stays on a finite grid at most one step beyond them.
void SearchToneParameters(const f32 D[kToneCurveEntries], u32 version, SToneSearch& out, ToneSearchObserver observer, void* context) {
    CStageCache cache(version < 3);
    f64 p[5] = {};
    f32 trial[kN], chosen[kN];
    cache.Curve(p, trial);
    f32 best = CurveDistance(D, trial);
    f64 step = 10.0;
    bool changed = false;
    u32 rounds = 0;
    f32 current[kN];
    u8 order[kN];
    for (;;) {
        ++rounds;
        // Trials are worked from the entries where the current curve is
        // furthest from D.
        cache.Curve(p, current);
        f32 terms[kN];
        for (u32 i = 0; i < kN; ++i) {
            const f32 d = D[i] - current[i];
            terms[i] = current[i] > 1e-6f ? d * d / current[i] : 0.0f;
            order[i] = u8(i);
        }
        std::stable_sort(order, order + kN, [&](u8 a, u8 b) { return terms[a] > terms[b]; });
        f32 roundBest = best;
        i32 which = -1;
        f64 value = 0.0;
        for (u32 i = 0; i < 5; ++i) {
            const f64 limit = i == 0 ? 5.0 : 100.0;
            const f64 delta = i == 0 ? step * 0.05 : step;
            for (int dir = -1; dir <= 1; dir += 2) {
                if (dir < 0 ? !(p[i] > -limit) : !(p[i] < limit)) continue;
                f64 q[5];
                std::memcpy(q, p, sizeof q);
                q[i] = p[i] + dir * delta;
                if (!cache.Try(q, D, order, roundBest, trial)) continue;
                const f32 d = CurveDistance(D, trial);
                if (d < roundBest && MaxCurveSlope(trial) <= 8.0f) {
                    roundBest = d;
                    which = i32(i);
                    value = q[i];
                    std::memcpy(chosen, trial, sizeof chosen);
                }
            }
        }
        if (which >= 0) {
            p[which] = value;
            best = roundBest;
            changed = true;
            if (observer) observer(context, p, best, chosen);
            continue;
        }
        if (step > 1.0) {
            step = 1.0;
            continue;
        }
        break;
    }
    std::memcpy(out.p, p, sizeof p);
    out.fDistance = best;
    out.uRounds = rounds;
    out.bChanged = changed;
}

// ---- the document's operation ----

bool CGrading::RenderInputLayer(CVxFastFrameBuffer& frame) {
    if (!m_pAnimation || m_pAnimation->GetKeyframeCount() == 0 || m_Layout[1] == kNoLayer) return true;
    const CVxShaderParamStorage* input = m_pAnimation->GetKeyframe(0)->GetLayer(m_Layout[1]);
    if (!input || IsNoOp(*input, false)) return true;
    IVxRenderServices* s = GetRenderServices();
    if (!s) return false;
    std::unique_ptr<CVxGradingParamStorage, SReleaser> grading(new CVxGradingParamStorage);
    auto* copy = new CVxShaderParamStorage(*input);
    if (grading->AddLayer(copy) < 0) {
        delete copy;
        return false;
    }
    std::unique_ptr<CVxComplexFrameBuffer> complex(frame.ExportToComplexFrameBuffer(true));
    if (!complex) return false;
    const SVxFrameBufferFormat format = complex->GetFormat();
    CVxCPUCompositingEngine* engine = s->CreateCPUEngine(SVxColorManagementSettings());
    if (!engine) return false;
    bool ok = false;
    if (IVxRenderProvider* provider = s->CreateProvider()) {
        provider->SetFrameBuffer("frame", complex.get(), nullptr);
        provider->SetGrading(grading->GetName(), grading.get());
        for (auto* n = m_LUTs.GetHead(); n; n = n->pNext) provider->SetLUT(n->pData->GetFilename(), n->pData);
        CVxString program("frame|");
        program.Append(grading->GetName());
        const u32 size[2] = {frame.m_uWidth, frame.m_uHeight};
        const i32 rect[4] = {0, 0, i32(size[0]), i32(size[1])};
        ok = s->bRender(engine, program, provider, size, size, rect, complex.get(), nullptr, nullptr, false, 0, false, 1.0, m_uVersion);
        delete provider;
    }
    s->DeleteEngine(engine);
    if (!ok) return false;
    // A render that wrote through the shared rows copied them first: its
    // pixels come back into the frame, when they still have its layout.
    const u8* rendered = complex->GetData();
    u8* own = frame.PlaneData(0);
    if (rendered == own) return true;
    const SVxFrameBufferFormat& now = complex->GetFormat();
    if (!rendered || !own || complex->GetWidth() != frame.m_uWidth || complex->GetHeight() != frame.m_uHeight || now.type != format.type ||
        now.precision != format.precision || now.channelOrder != format.channelOrder || now.topToBottom != format.topToBottom ||
        complex->GetLineStride() < frame.m_uRowBytes)
        return false;
    for (u32 y = 0; y < frame.m_uHeight; ++y)
        std::memcpy(own + u64(y) * frame.m_uStride, rendered + u64(y) * complex->GetLineStride(), frame.m_uRowBytes);
    return true;
}

bool CGrading::AutoTone(CVxFastFrameBuffer& frame, u32* rounds) {
    if (rounds) *rounds = 0;
    if (frame.m_uWidth == 0 || frame.m_uHeight == 0 || frame.m_bRecordMode || !frame.PlanesHoldDescription()) return false;
    // The reduction refuses mirrored columns: the pixels are put in order.
    if (frame.m_bMirrored && !frame.Mirror(0, 3)) return false;
    u32 w, h;
    AutoToneAnalysisSize(frame.m_uWidth, frame.m_uHeight, &w, &h);
    if (!frame.Resize(w, h, 5, 4, false)) return false;
    // Bytes with red, green and blue in one interleaved plane.
    const u8* order = ChannelOrderTable[frame.m_uChannelOrder <= kVxChannelOrderLast ? frame.m_uChannelOrder : 0];
    auto hasRGB = [&] {
        bool seen[3] = {};
        for (u32 i = 0; i < 4; ++i)
            if (order[i] < 3) seen[order[i]] = true;
        return seen[0] && seen[1] && seen[2];
    };
    if (frame.m_bPlanar || frame.m_uLayout != 1 || !hasRGB()) {
        if (!frame.ConvertLayout(kVxSampleU8, 1, 1, false)) return false;
        order = ChannelOrderTable[1];
    } else if (frame.m_uSampleType != kVxSampleU8 && !frame.ConvertSampleType(kVxSampleU8)) {
        return false;
    }
    if (frame.m_uSampleType != kVxSampleU8 || frame.m_bPlanar) return false;

    UpdateParameterLayout();
    if (!RenderInputLayer(frame)) return false;
    order = ChannelOrderTable[frame.m_uChannelOrder <= kVxChannelOrderLast ? frame.m_uChannelOrder : 0];
    u32 at[3] = {4, 4, 4};
    for (u32 i = 0; i < 4; ++i)
        if (order[i] < 3) at[order[i]] = i;
    if (at[0] >= frame.m_uBytesPerPixel || at[1] >= frame.m_uBytesPerPixel || at[2] >= frame.m_uBytesPerPixel) return false;

    const u64 count = u64(w) * h;
    std::vector<f32> L, G, E;
    try {
        L.resize(count);
        G.resize(count);
        E.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Luminance8(frame, at[0], at[1], at[2], L.data());
    GradientMagnitude(L.data(), G.data(), w, h);
    LocalGradientMeans(G.data(), w, h, E.data());
    f32 D[kN];
    if (!ToneDistribution(L.data(), E.data(), count, D)) return true;
    SToneSearch search;
    SearchToneParameters(D, m_uVersion, search);
    if (rounds) *rounds = search.uRounds;
    if (!search.bChanged) return true;
    SetDoubleParameter(4, search.p[0]);
    SetDoubleParameter(6, 0.0);
    SetDoubleParameter(7, search.p[1]);
    SetDoubleParameter(8, search.p[2]);
    SetDoubleParameter(9, search.p[3]);
    SetDoubleParameter(10, search.p[4]);
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END

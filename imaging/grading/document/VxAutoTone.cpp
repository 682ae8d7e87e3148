// Automatic tone correction: a constrained histogram equalisation. The
// frame is reduced, passed through the document's input LUT, measured as a
// luminance distribution weighted towards detailed regions, and the five
// tone parameters are searched so that their curve follows that
// distribution.
#include "imaging/grading/document/VxAutoTone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// One stage of the tone curve (0 exposure, 1 highlights, 2 shadows,
// 3 whites, 4 blacks) over entries 1 to 255 of x, in place.
void ApplyToneStage(u32 stage, f64 p, bool old, f64* x) {
    switch (stage) {
        case 0: {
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
                const f64 gain = std::pow(2.0, b), gamma = std::pow(2.0, a);
                if (std::fabs(gain - 1.0) <= 1e-9 && std::fabs(gamma - 1.0) <= 1e-9) return;
                for (u32 i = 1; i < kN; ++i)
                    x[i] = LinearToGamma24(SoftShoulderGain(std::pow(Gamma24ToLinear(x[i]), gamma), gain, 0.0, false));
            } else {
                const f64 gain = std::pow(2.0, p);
                for (u32 i = 1; i < kN; ++i) x[i] = LinearToGamma24(SoftShoulderGain(Gamma24ToLinear(x[i]), gain, 0.0, false));
            }
            return;
        }
        case 1: {
            const f64 h = std::pow(2.0, 0.01 * p);
            if (!(std::fabs(h - 1.0) > 1e-9)) return;
            for (u32 i = 1; i < kN; ++i) {
                const f64 v = x[i];
                x[i] = v + (SoftShoulderGain(v, h, 0.0, true) - v) * v * SoftShoulderGain(1.0 - v, 8.0, 0.0, false);
            }
            return;
        }
        case 2: {
            const f64 s = std::pow(2.0, -0.01 * p);
            if (!(std::fabs(s - 1.0) > 1e-9)) return;
            for (u32 i = 1; i < kN; ++i) {
                const f64 y = 1.0 - x[i];
                x[i] = 1.0 - ((SoftShoulderGain(y, s, 0.0, true) - y) * y * SoftShoulderGain(1.0 - y, 8.0, 0.0, false) + y);
            }
            return;
        }
        case 3: {
            const f64 k = old ? std::pow(1.3 + 0.001 * p, 0.01 * p) : std::pow(2.0, 0.01 * p);
            if (!(std::fabs(k - 1.0) > 1e-9)) return;
            for (u32 i = 1; i < kN; ++i) {
                const f64 v = x[i];
                x[i] = old ? v + (SoftShoulderGain(v, k, 0.9, true) - v) * v : LinearToGamma24(Gamma24ToLinear(v) * k);
            }
            return;
        }
        default: {
            const f64 k = old ? std::pow(1.3 - 0.001 * p, -0.01 * p) : std::pow(1.02, -0.01 * p);
            if (!(std::fabs(k - 1.0) > 1e-9)) return;
            for (u32 i = 1; i < kN; ++i) {
                const f64 v = x[i];
                if (old) {
                    const f64 y = 1.0 - v;
                    x[i] = 1.0 - ((SoftShoulderGain(y, k, 0.9, true) - y) * y + y);
                } else {
                    x[i] = LinearToGamma24((Gamma24ToLinear(v) - 1.0) * k + 1.0);
                }
            }
            return;
        }
    }
}

void IdentityGrid(f64* x) {
    x[0] = 0.0;
    for (u32 i = 1; i < kN; ++i) x[i] = f64(i) / 255.0;
}

void ToCurve(const f64* x, f32* out) {
    out[0] = 0.0f;
    for (u32 i = 1; i < kN; ++i) out[i] = f32(x[i]);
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
    for (u32 v = 0; v < rows; ++v) {
        const f32* g = G + u64(v) * width;
        f32* s = sums.data() + u64(v) * width;
        for (u32 x = 0; x < width; ++x) {
            f32 row = 0.0f;
            for (u32 u = firstCol[x]; u <= lastCol[x]; ++u) row += w[u + 5 - x] * g[u];
            s[x] = row;
        }
    }
    std::vector<f32> acc(width);
    for (u32 y = 0; y < height; ++y) {
        u32 v0, v1;
        if (!Window(y, rows, v0, v1)) continue;
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (u32 v = v0; v <= v1; ++v) {
            const f32 wv = w[v + 5 - y];
            const f32* s = sums.data() + u64(v) * width;
            for (u32 x = 0; x < width; ++x) acc[x] += wv * s[x];
        }
        f32* e = E + u64(y) * width;
        const u32 n = v1 - v0 + 1;
        for (u32 x = 0; x < width; ++x)
            if (firstCol[x] <= lastCol[x]) e[x] = acc[x] / f32((lastCol[x] - firstCol[x] + 1) * n);
    }
}

bool ToneDistribution(const f32* L, const f32* E, u64 count, f32 D[kToneCurveEntries]) {
    f32 emax = 0.0f;
    for (u64 i = 0; i < count; ++i) emax = std::max(emax, E[i]);
    f32 h[kN] = {};
    // A uniform frame has no gradient at all: every weight is 0 then.
    if (emax > 0.0f) {
        const f32 inv = 1.0f / 2.4f;
        for (u64 i = 0; i < count; ++i) {
            const f32 b = std::floor(std::pow(L[i], inv) * 256.0f);
            const u32 bin = b > 0.0f ? (b < 255.0f ? u32(b) : 255u) : 0u;
            h[bin] += std::sqrt(E[i] / emax);
        }
    }
    for (u32 i = 1; i < kN; ++i) h[i] += h[i - 1];
    const f32 s = h[kN - 1];
    if (!(s >= 0.001f) || !std::isfinite(s)) return false;
    for (u32 i = 0; i < kN; ++i) D[i] = h[i] / s;
    return true;
}

// Each round tries every parameter one step down and one step up and takes
// the last trial that beats the round's best. The search ends: an accepted
// candidate strictly lowers a finite distance, so no parameter set comes
// back, and a step is tried only from inside the limits, so each parameter
// stays on a finite grid at most one step beyond them.
void SearchToneParameters(const f32 D[kToneCurveEntries], u32 version, SToneSearch& out, ToneSearchObserver observer, void* context) {
    const bool old = version < 3;
    f64 p[5] = {};
    f32 curve[kN], trial[kN], chosen[kN];
    ToneCurveFromParameters(p, curve, version);
    f32 best = CurveDistance(D, curve);
    f64 step = 10.0;
    bool changed = false;
    u32 rounds = 0;
    // prefix[k]: the curve after the stages before k, at the current p.
    f64 prefix[5][kN], work[kN];
    for (;;) {
        ++rounds;
        IdentityGrid(prefix[0]);
        for (u32 k = 1; k < 5; ++k) {
            std::memcpy(prefix[k], prefix[k - 1], sizeof work);
            ApplyToneStage(k - 1, p[k - 1], old, prefix[k]);
        }
        f32 roundBest = best;
        i32 which = -1;
        f64 value = 0.0;
        for (u32 i = 0; i < 5; ++i) {
            const f64 limit = i == 0 ? 5.0 : 100.0;
            const f64 delta = i == 0 ? step * 0.05 : step;
            for (int dir = -1; dir <= 1; dir += 2) {
                if (dir < 0 ? !(p[i] > -limit) : !(p[i] < limit)) continue;
                const f64 v = p[i] + dir * delta;
                std::memcpy(work, prefix[i], sizeof work);
                ApplyToneStage(i, v, old, work);
                for (u32 k = i + 1; k < 5; ++k) ApplyToneStage(k, p[k], old, work);
                ToCurve(work, trial);
                const f32 d = CurveDistance(D, trial);
                if (d < roundBest && MaxCurveSlope(trial) <= 8.0f) {
                    roundBest = d;
                    which = i32(i);
                    value = v;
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

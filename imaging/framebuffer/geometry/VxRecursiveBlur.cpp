#include "imaging/framebuffer/geometry/VxRecursiveBlur.h"

#include <xmmintrin.h>
#include <algorithm>
#include <cmath>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "platform/rasterloom/RlTransientMemory.h"

VX_NAMESPACE_BEGIN

namespace {

// Lines are filtered several at a time (adjacent columns, or rows gathered
// side by side), so the recursion of one line never waits on itself. Column
// strips are wide so that each row visit reads whole cache lines, several
// of them, instead of one line per far-apart row.
constexpr u32 kRowLanes = 16;
constexpr u32 kColumnLanes = 64;
// Rows ahead of the one being gathered or scattered whose strip is fetched.
constexpr u32 kPrefetchRows = 8;

struct SCoefficients {
    f32 a0, a1, b1, b2, c1, c2;
};

SCoefficients Coefficients(f64 sigma) {
    const f64 w = f64(0.8448f) / sigma;
    const f64 e1 = std::exp(-f64(1.26f) / sigma);
    const f64 e2 = std::exp(-f64(2.52f) / sigma);
    const f32 d = f32(1.0 - 2.0 * e1 * std::cos(w) + e2);
    const f64 s = (f64(0.9629f) * (1.0 - e1 * std::cos(w)) + f64(1.942f) * e1 * std::sin(w)) / f64(d);
    const f64 k = 1.0 / f64(f32(2.0 * s - f64(0.9629f)));
    SCoefficients c;
    c.a0 = f32(f64(0.9629f) * k);
    c.a1 = f32(e1 * (std::sin(w) * f64(f32(f64(1.942f) * k)) - std::cos(w) * f64(c.a0)));
    c.b1 = f32(-2.0 * e1 * std::cos(w));
    c.b2 = f32(e2);
    c.c1 = c.a1 - c.b1 * c.a0;
    c.c2 = -c.b2 * c.a0;
    return c;
}

// Scratch lines of kLanes floats per position (kLanes = the pass's lane
// count): x with two zero positions on each side, y+ with two before, y-
// with two after.
struct SLines {
    f32* x;   // x[(i + 2) * kLanes + lane]
    f32* yp;  // yp[(i + 2) * kLanes + lane]
    f32* ym;  // ym[i * kLanes + lane], zeros at length and length + 1
};

// One position of a pass for every lane; the lines never overlap within a
// position, which the compiler needs to be told to use vectors.
template <u32 kLanes>
inline void Recurse(f32* __restrict y, const f32* __restrict x0, const f32* __restrict x1, const f32* __restrict y1,
                    const f32* __restrict y2, f32 k0, f32 k1, f32 b1, f32 b2) {
    for (u32 l = 0; l < kLanes; ++l) y[l] = k0 * x0[l] + k1 * x1[l] - b1 * y1[l] - b2 * y2[l];
}

template <u32 kLanes>
inline void Accumulate(f32* __restrict sum, const f32* __restrict add) {
    for (u32 l = 0; l < kLanes; ++l) sum[l] += add[l];
}

// Both passes over length positions; y+[i] becomes y+[i] + y-[i], the
// output, read from s.yp + (i + 2) * kLanes.
template <u32 kLanes>
void FilterLanes(const SCoefficients& c, const SLines& s, u32 length) {
    const f32 a0 = c.a0, a1 = c.a1, b1 = c.b1, b2 = c.b2, c1 = c.c1, c2 = c.c2;
    // The guard positions must be zero: a shorter line than the last one,
    // or a pass laid out with another lane count, left values there.
    std::fill(s.x, s.x + 2 * kLanes, 0.0f);
    std::fill(s.yp, s.yp + 2 * kLanes, 0.0f);
    std::fill(s.x + size_t(length + 2) * kLanes, s.x + size_t(length + 4) * kLanes, 0.0f);
    std::fill(s.ym + size_t(length) * kLanes, s.ym + size_t(length + 2) * kLanes, 0.0f);
    f32* yp = s.yp;
    const f32* x = s.x;
    for (u32 i = 0; i < length; ++i) {
        f32* y = yp + size_t(i + 2) * kLanes;
        const f32* xi = x + size_t(i + 2) * kLanes;
        Recurse<kLanes>(y, xi, xi - kLanes, y - kLanes, y - 2 * kLanes, a0, a1, b1, b2);
    }
    f32* ym = s.ym;
    for (u32 i = length; i-- > 0;) {
        f32* y = ym + size_t(i) * kLanes;
        const f32* xn = x + size_t(i + 3) * kLanes;
        Recurse<kLanes>(y, xn, xn + kLanes, y + kLanes, y + 2 * kLanes, c1, c2, b1, b2);
    }
    for (u32 i = 0; i < length; ++i) Accumulate<kLanes>(yp + size_t(i + 2) * kLanes, ym + size_t(i) * kLanes);
}

const f32* Row(const f32* plane, i64 stride, u32 y) {
    return reinterpret_cast<const f32*>(reinterpret_cast<const u8*>(plane) + i64(y) * stride);
}
f32* Row(f32* plane, i64 stride, u32 y) { return reinterpret_cast<f32*>(reinterpret_cast<u8*>(plane) + i64(y) * stride); }

}  // namespace

bool VxRecursiveGaussianBlur(const f32* source, i32 sourceStride, f32* destination, i32 destinationStride, u32 width, u32 height, f64 sigma,
                             u32 passes) {
    if (std::isnan(sigma)) return false;
    if (width == 0 || height == 0 || !source || !destination) return true;
    const u64 rowBytes = u64(width) * 4;
    if (sigma <= 0.0) {
        if (sourceStride == destinationStride && u64(sourceStride) == rowBytes)
            RL_CopyMemory(destination, source, size_t(rowBytes * height));
        else
            for (u32 y = 0; y < height; ++y)
                RL_CopyMemory(Row(destination, destinationStride, y), Row(source, sourceStride, y), size_t(rowBytes));
        return true;
    }
    passes &= kVxBlurRows | kVxBlurColumns;
    if (!passes) return true;
    const SCoefficients c = Coefficients(std::clamp(sigma, kVxMinBlurSigma, kVxMaxBlurSigma));

    // Each band filters its own lines in scratch of its own: lanes times
    // three lines of the longest pass it runs.
    const u32 groups = (height + kRowLanes - 1) / kRowLanes, strips = (width + kColumnLanes - 1) / kColumnLanes;
    const CVxRowBands::SBandPlan rowPlan = CVxRowBands::PlanFrame(passes & kVxBlurRows ? groups : 0, 0, 1);
    const CVxRowBands::SBandPlan columnPlan = CVxRowBands::PlanFrame(passes & kVxBlurColumns ? strips : 0, 0, 1);
    const u64 rowFloats = passes & kVxBlurRows ? (3 * u64(width) + 16) * kRowLanes : 0;
    const u64 columnFloats = passes & kVxBlurColumns ? (3 * u64(height) + 16) * kColumnLanes : 0;
    const u64 bandFloats = (std::max(rowFloats, columnFloats) + 15) / 16 * 16;
    const u32 bands = std::max(rowPlan.uCount, columnPlan.uCount);
    RL_TransientMemoryBlock block;
    u32 cookie = 0;
    f32* scratch = static_cast<f32*>(RL_AllocateTransientMemoryBlock(size_t(bandFloats * bands * 4), &block, &cookie));
    if (!scratch) return false;
    // Every position a pass reads it has written first (or zeroed as a guard).
    auto lines = [&](u32 lanes, u32 k, u32 n) {
        SLines s;
        s.x = scratch + bandFloats * k;
        s.yp = s.x + (u64(n) + 4) * lanes;
        s.ym = s.yp + (u64(n) + 2) * lanes;
        return s;
    };

    if (passes & kVxBlurRows) {
        constexpr u32 kLanes = kRowLanes;
        CVxRowBands::RunBands(rowPlan, [&](u32 gBegin, u32 gEnd, u32 slot) {
            const SLines s = lines(kLanes, slot, width);
            for (u32 y0 = gBegin * kLanes; y0 < std::min(height, gEnd * kLanes); y0 += kLanes) {
                const u32 rows = std::min(kLanes, height - y0);
                // Four rows at a time, turned into lanes four samples at a time.
                for (u32 r = 0; r < kLanes; r += 4) {
                    const f32* in[4];
                    for (u32 k = 0; k < 4; ++k) in[k] = r + k < rows ? Row(source, sourceStride, y0 + r + k) : nullptr;
                    f32* x = s.x + 2 * kLanes + r;
                    u32 i = 0;
                    if (r + 4 <= rows)
                        for (; i + 4 <= width; i += 4) {
                            __m128 a = _mm_loadu_ps(in[0] + i), b = _mm_loadu_ps(in[1] + i), c4 = _mm_loadu_ps(in[2] + i),
                                   d = _mm_loadu_ps(in[3] + i);
                            _MM_TRANSPOSE4_PS(a, b, c4, d);
                            _mm_storeu_ps(x + size_t(i) * kLanes, a);
                            _mm_storeu_ps(x + size_t(i + 1) * kLanes, b);
                            _mm_storeu_ps(x + size_t(i + 2) * kLanes, c4);
                            _mm_storeu_ps(x + size_t(i + 3) * kLanes, d);
                        }
                    for (; i < width; ++i)
                        for (u32 k = 0; k < 4; ++k) x[size_t(i) * kLanes + k] = in[k] ? in[k][i] : 0.0f;
                }
                FilterLanes<kLanes>(c, s, width);
                for (u32 r = 0; r < rows; r += 4) {
                    f32* out[4];
                    for (u32 k = 0; k < 4; ++k) out[k] = r + k < rows ? Row(destination, destinationStride, y0 + r + k) : nullptr;
                    const f32* sum = s.yp + 2 * kLanes + r;
                    u32 i = 0;
                    if (r + 4 <= rows)
                        for (; i + 4 <= width; i += 4) {
                            __m128 a = _mm_loadu_ps(sum + size_t(i) * kLanes), b = _mm_loadu_ps(sum + size_t(i + 1) * kLanes),
                                   c4 = _mm_loadu_ps(sum + size_t(i + 2) * kLanes), d = _mm_loadu_ps(sum + size_t(i + 3) * kLanes);
                            _MM_TRANSPOSE4_PS(a, b, c4, d);
                            _mm_storeu_ps(out[0] + i, a);
                            _mm_storeu_ps(out[1] + i, b);
                            _mm_storeu_ps(out[2] + i, c4);
                            _mm_storeu_ps(out[3] + i, d);
                        }
                    for (; i < width; ++i)
                        for (u32 k = 0; k < 4; ++k)
                            if (out[k]) out[k][i] = sum[size_t(i) * kLanes + k];
                }
            }
        });
    }
    if (passes & kVxBlurColumns) {
        const bool fromDestination = (passes & kVxBlurRows) != 0;
        const f32* in = fromDestination ? destination : source;
        const i64 inStride = fromDestination ? destinationStride : sourceStride;
        constexpr u32 kLanes = kColumnLanes;
        // The strip's scratch is refilled whole, so a narrow last strip
        // leaves no earlier columns in its unused lanes.
        CVxRowBands::RunBands(columnPlan, [&](u32 sBegin, u32 sEnd, u32 slot) {
            const SLines s = lines(kLanes, slot, height);
            for (u32 x0 = sBegin * kLanes; x0 < std::min(width, sEnd * kLanes); x0 += kLanes) {
                const u32 cols = std::min(kLanes, width - x0);
                for (u32 i = 0; i < height; ++i) {
                    if (i + kPrefetchRows < height)
                        for (u32 l = 0; l < cols; l += 16) __builtin_prefetch(Row(in, inStride, i + kPrefetchRows) + x0 + l);
                    const f32* row = Row(in, inStride, i) + x0;
                    f32* x = s.x + size_t(i + 2) * kLanes;
                    std::copy(row, row + cols, x);
                    std::fill(x + cols, x + kLanes, 0.0f);
                }
                FilterLanes<kLanes>(c, s, height);
                for (u32 i = 0; i < height; ++i) {
                    if (i + kPrefetchRows < height)
                        for (u32 l = 0; l < cols; l += 16)
                            __builtin_prefetch(Row(destination, destinationStride, i + kPrefetchRows) + x0 + l, 1);
                    f32* row = Row(destination, destinationStride, i) + x0;
                    const f32* sum = s.yp + size_t(i + 2) * kLanes;
                    std::copy(sum, sum + cols, row);
                }
            }
        });
    }
    RL_FreeTransientMemoryBlock(&block, cookie);
    return true;
}

VX_NAMESPACE_END

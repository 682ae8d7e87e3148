/*
 * Resamples one frame buffer into another by walking the destination and looking up source
 * positions; anything outside the source counts as zero. The dispatcher tries the cheapest route
 * first: a plain copy for almost no transform, a separable four-tap pass for a pure shift, and a
 * row kernel with scale-dependent windows for the rest. The shift and the general warp both build
 * a destination-to-source matrix, tabulate the same cubic filter and split the destination rows
 * into bands. Bands share read-only inputs, while their working rows and parameter blocks are
 * their own and are allocated before any band starts.
 */
#include "imaging/framebuffer/geometry/VxWarpResample.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/geometry/VxImageTransform.h"
#include "imaging/kernels/WarpRow.h"

VX_NAMESPACE_BEGIN

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

// Absolute tolerance within which a matrix entry, a scale or an angle counts as no change.
constexpr f64 kNegligible = 1e-9;
constexpr u32 kTableSize = 1024;
// The last table index, as a float: the filter's outer radius must land on entry 1023, not 1024,
// so that a clamped lookup stays inside the table.
constexpr f32 kTableBound = 1023.0f;
constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 6.2831855f;
// Destination columns per strip of a general warp: a multiple of the
// kernel's eight-pixel step.
constexpr u32 kWarpStrip = 256;
// Translated frames from this size on are written around the caches.
constexpr u64 kStreamBytes = u64(64) << 20;

// The interval is half open: a point midway between two pixels has distances -0.5 and 0.5, and
// only the first counts, so the weights add up to 1 and not 2.
f32 Box(f32 x) { return x >= -0.5f && x < 0.5f ? 1.0f : 0.0f; }
f32 Triangle(f32 x) {
    x = std::fabs(x);
    return x < 1.0f ? 1.0f - x : 0.0f;
}
// Peaks at 0.798 and is still about 0.108 just inside |x| = 1, where it is cut to 0. Weights taken
// from it need dividing by their sum.
f32 Gaussian(f32 x) { return std::fabs(x) < 1.0f ? 0.7978846f * std::exp(-2.0f * x * x) : 0.0f; }
// Goes from 1 at the centre to 0.42 - 0.5 + 0.08 = 0 at |x| = 1, so the cut-off there makes no
// step.
f32 Blackman(f32 x) { return std::fabs(x) < 1.0f ? 0.42f + 0.5f * std::cos(kPi * x) + 0.08f * std::cos(kTwoPi * x) : 0.0f; }
f32 Hermite(f32 x) {
    x = std::fabs(x);
    return x < 1.0f ? 2.0f * x * x * x - 3.0f * x * x + 1.0f : 0.0f;
}
// Hermite with its fall scaled by 0.92: it reaches 0.08 just inside |x| = 1 and then steps to 0.
f32 FlatHermite(f32 x) {
    x = std::fabs(x);
    return x < 1.0f ? 0.92f * (2.0f * x * x * x - 3.0f * x * x) + 1.0f : 0.0f;
}
// Negative between 1 and 2, so results can overshoot the source's range. Halfway between pixels
// the four weights are -0.125, 0.625, 0.625 and -0.125, which add up to 1.
f32 CubicConvolution(f32 x) {
    x = std::fabs(x);
    if (x < 1.0f) return x * x * x - 2.0f * x * x + 1.0f;
    if (x < 2.0f) return -x * x * x + 5.0f * x * x - 8.0f * x + 4.0f;
    return 0.0f;
}
// The negative lobe is half as deep as in CubicConvolution: -0.0625 at 1.5, against 0.5625 at 0.5.
f32 CatmullRom(f32 x) {
    x = std::fabs(x);
    if (x < 1.0f) return 0.5f * (3.0f * x * x * x - 5.0f * x * x + 2.0f);
    if (x < 2.0f) return 0.5f * (-x * x * x + 5.0f * x * x - 8.0f * x + 4.0f);
    return 0.0f;
}
// Does not reproduce the source even at a pixel centre: the centre weighs 0.8889 and each direct
// neighbour 0.0556. The sum is still 1.
f32 Mitchell(f32 x) {
    x = std::fabs(x);
    if (x < 1.0f) return 1.1666666f * x * x * x - 2.0f * x * x + 0.8888889f;
    if (x < 2.0f) return -0.38888887f * x * x * x + 2.0f * x * x - 3.3333333f * x + 1.7777778f;
    return 0.0f;
}
// Zero is handled first because sin(a) / a would be 0 / 0 there. The second factor is the window,
// three times as wide as the first and reaching zero at x = 3.
f32 Lanczos3(f32 x) {
    x = std::fabs(x);
    if (x == 0.0f) return 1.0f;
    if (x > 3.0f) return 0.0f;
    const f32 a = kPi * x, b = a * 0.33333334f;
    return (std::sin(a) / a) * (std::sin(b) / b);
}

// Filter 6 at i * R / 1023, R = 2.
void Tabulate(f32 table[kTableSize]) {
    // The last entry is the filter at 2046 / 1023 = 2, which is exactly 0. Lookups clamped to that
    // entry therefore add nothing.
    for (u32 i = 0; i < kTableSize; ++i) table[i] = CubicConvolution(f32(f64(i) * 2.0) / kTableBound);
}

// Takes the entry at or below the distance, without interpolating. With an index factor of 511.5,
// a distance of 0.5 gives 255.75 and so entry 255; the small error means that sets of weights have
// to be normalised.
f32 TableWeight(const f32* table, f32 distance, f32 indexFactor) {
    const f32 v = std::min(std::fabs(distance * indexFactor), kTableBound);
    return table[u32(v)];
}

bool Finite(const CVxMatrix3x3& m) {
    for (const auto& row : m.m)
        for (f64 v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// Footprint radius in source pixels: a minified axis widens the kernel.
f64 Radius(f64 scale) {
    // The sign only mirrors, so it does not matter here. A scale of 0.5 gives radius 4, an
    // enlargement keeps 2, and a scale of 0 gives infinity, which WarpAllowed refuses.
    const f64 s = std::fabs(scale);
    return s < 1.0 ? 2.0 / s : 2.0;
}

// Destination to source, rows from the top on both sides.
CVxMatrix3x3 Mapping(const SVxImageTransform& t, u32 ws, u32 hs, i32 ox, i32 oy, u32 wd, u32 hd) {
    (void)ws;
    (void)hs;
    // Turns about the frame's centre: the destination's centre moves to the origin, the inverse
    // transform applies, and the origin moves to the centre of the window at (ox, oy). Vectors are
    // rows, so the shift ends up in m[2]. With no transform, wd = 100 and ox = 10 give -50 + 60 =
    // 10: column 0 reads source column 10.
    CVxMatrix3x3 pre, post, m;
    pre.SetTranslation(-f64(wd) / 2.0, -f64(hd) / 2.0);
    post.SetTranslation(f64(ox) + f64(wd) / 2.0, f64(oy) + f64(hd) / 2.0);
    CVxMatrix3x3::Multiply(pre, m, t.inverse);
    m *= post;
    return m;
}

// Whether the warp can run: finite matrices and windows of at most
// kVxMaxWarpTaps per axis (NaN scales fail both tests).
bool WarpAllowed(const SVxImageTransform& t) {
    if (!Finite(t.forward) || !Finite(t.inverse)) return false;
    const f64 rx = Radius(t.scaleX), ry = Radius(t.scaleY);
    return std::isfinite(rx) && std::isfinite(ry) && 2.0 * rx <= f64(kVxMaxWarpTaps) && 2.0 * ry <= f64(kVxMaxWarpTaps);
}

// Accepts pixels of four native floats, 16 bytes, that can be used through a pointer. Row order is
// not tested, so callers must go through the row table or pass the orientation on.
bool IsPlainFloatRGBA(const F& f) {
    return f.type == F::kTypeRGBA && f.precision == F::kPrecision32Float && f.channelOrder == F::kOrderRGB && !f.bigEndian;
}

// Releases the memory without running a destructor, so AlignedPtr suits only arrays and plain
// structs that need none.
struct SAlignedFree {
    void operator()(void* p) const { Tintora::AlignedFree(p); }
};
template <class T>
using AlignedPtr = std::unique_ptr<T, SAlignedFree>;

template <class T>
AlignedPtr<T> AllocateArray(u64 count) {
    // A count of 0 still asks for one element, so a null result means failure and not an empty
    // array. The shift relies on this when no source column is in reach.
    return AlignedPtr<T>(static_cast<T*>(Tintora::AlignedAlloc(size_t(count ? count : 1) * sizeof(T))));
}

bool WriteZeroRows(CVxComplexFrameBuffer& d) {
    const u32 w = d.GetWidth();
    // Allocated before MakeUnique, so that a failure returns with the destination untouched. The
    // one zeroed row serves for all rows.
    AlignedPtr<f32> row = AllocateArray<f32>(u64(w) * 4);
    if (!row) return false;
    std::memset(row.get(), 0, size_t(w) * 16);
    d.MakeUnique();
    for (u32 y = 0; y < d.GetHeight(); ++y) d.WriteRowFloat4(y, 0, w, row.get(), true);
    return true;
}

}  // namespace

// The radius is the half-width beyond which the returned function is 0, in source pixels at unit
// scale. Id 0 and unknown ids give the box, so the result is never null.
VxResamplingKernel VxGetResamplingFilter(u32 id, f64& radius) {
    switch (id) {
        case 1:
            radius = 1.0;
            return &Triangle;
        case 2:
            radius = 1.0;
            return &Gaussian;
        case 3:
            radius = 1.0;
            return &Blackman;
        case 4:
            radius = 1.0;
            return &Hermite;
        case 5:
            radius = 1.0;
            return &FlatHermite;
        case 6:
            radius = 2.0;
            return &CubicConvolution;
        case 7:
            radius = 2.0;
            return &CatmullRom;
        case 8:
            radius = 2.0;
            return &Mitchell;
        case 9:
            radius = 3.0;
            return &Lanczos3;
        default:
            radius = 0.5;
            return &Box;
    }
}

bool VxCopyFrameBuffer(const CVxComplexFrameBuffer& source, i32 ox, i32 oy, CVxComplexFrameBuffer& destination) {
    const i64 ws = source.GetWidth(), hs = source.GetHeight(), wd = destination.GetWidth(), hd = destination.GetHeight();
    // CopyInto serves only the case where both frames coincide exactly; any offset or size
    // difference takes the row loop, which pads with zeros.
    if (ws == wd && hs == hd && ox == 0 && oy == 0) return source.CopyInto(destination);
    AlignedPtr<f32> row = AllocateArray<f32>(u64(wd) * 4);
    if (!row) return false;
    std::memset(row.get(), 0, size_t(wd) * 16);
    // Destination (x, r) takes source (x + ox, r + oy). With ws = 100, wd = 50 and ox = -10,
    // columns 10 to 49 receive source columns 0 to 39, so n = min(50, 110) - 10 = 40. Offsets are
    // widened before being negated, since the lowest i32 has no positive counterpart.
    const i64 dstStart = std::max<i64>(0, -i64(ox)), srcStart = std::max<i64>(0, ox);
    const i64 n = (-i64(ox) >= wd || ws - ox <= 0) ? 0 : std::min<i64>(wd, ws - ox) - dstStart;
    destination.MakeUnique();
    // Tells whether the row buffer still holds source pixels. It is cleared once on leaving the
    // overlap, and only over the n pixels ever filled; the margins stay zero from the first
    // memset.
    bool dirty = false;
    for (i64 r = 0; r < hd; ++r) {
        const i64 sr = r + oy;
        if (n > 0 && sr >= 0 && sr < hs) {
            source.ReadRowFloat4(u32(sr), u32(srcStart), u32(n), row.get() + dstStart * 4);
            dirty = true;
        } else if (dirty) {
            std::memset(row.get() + dstStart * 4, 0, size_t(n) * 16);
            dirty = false;
        }
        destination.WriteRowFloat4(u32(r), 0, u32(wd), row.get(), true);
    }
    return true;
}

bool VxCopyFrameBufferCentred(const CVxComplexFrameBuffer& source, CVxComplexFrameBuffer& destination) {
    // Positive crops, negative pads. The division truncates toward zero, so an odd difference of 3
    // gives 1 and one of -3 gives -1. Both sizes must fit in an i32.
    const i32 ox = (i32(source.GetWidth()) - i32(destination.GetWidth())) / 2;
    const i32 oy = (i32(source.GetHeight()) - i32(destination.GetHeight())) / 2;
    return VxCopyFrameBuffer(source, ox, oy, destination);
}

bool VxWarpFrameBuffer(const SVxImageTransform& transform, const CVxComplexFrameBuffer& source, i32 ox, i32 oy,
                       CVxComplexFrameBuffer& destination) {
    if (transform.identity) return VxCopyFrameBuffer(source, ox, oy, destination);
    // All nine entries are compared, the translation included, so a shift above the tolerance is
    // not lost to the plain copy.
    bool nearIdentity = true;
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j) nearIdentity &= std::fabs(transform.forward.m[i][j] - (i == j ? 1.0 : 0.0)) <= kNegligible;
    if (nearIdentity && (std::fabs(transform.scaleX - 1.0) <= kNegligible || std::fabs(transform.scaleY - 1.0) <= kNegligible))
        return VxCopyFrameBuffer(source, ox, oy, destination);
    // Comes before the translation branch, so that route too is reached only with finite matrices.
    if (!WarpAllowed(transform)) return false;
    // With unit scales and no rotation, the fractional position is the same for every pixel, so
    // one set of weights per axis does for the whole frame.
    if (std::fabs(transform.scaleX - 1.0) <= kNegligible && std::fabs(transform.scaleY - 1.0) <= kNegligible &&
        std::fabs(transform.angle) < kNegligible)
        return VxTranslateFrameBuffer(transform, source, ox, oy, destination);
    return VxWarpResample(transform, source, ox, oy, destination);
}

bool VxWarpFrameBufferCentred(const SVxImageTransform& transform, const CVxComplexFrameBuffer& source, CVxComplexFrameBuffer& destination) {
    const i32 ox = (i32(source.GetWidth()) - i32(destination.GetWidth())) / 2;
    const i32 oy = (i32(source.GetHeight()) - i32(destination.GetHeight())) / 2;
    return VxWarpFrameBuffer(transform, source, ox, oy, destination);
}

bool VxTranslateFrameBuffer(const SVxImageTransform& transform, const CVxComplexFrameBuffer& source, i32 ox, i32 oy,
                            CVxComplexFrameBuffer& destination) {
    if (!Finite(transform.inverse)) return false;
    const u32 ws = source.GetWidth(), hs = source.GetHeight(), wd = destination.GetWidth(), hd = destination.GetHeight();
    if (!wd || !hd) return true;
    const CVxMatrix3x3 m = Mapping(transform, ws, hs, ox, oy, wd, hd);
    const f64 x0 = m.m[2][0], y0 = m.m[2][1];
    // Finite inputs can still overflow in the matrix products, so the result is tested as well.
    if (!std::isfinite(x0) || !std::isfinite(y0)) return false;
    // Offsets beyond any frame only need to give an empty picture.
    const f64 far = 4.0 * f64(CVxComplexFrameBuffer::kMaxDimension);
    // Besides saving work, the bound keeps the conversions to i64 below in range.
    if (std::fabs(x0) > far || std::fabs(y0) > far || !ws || !hs || !source.GetData()) return WriteZeroRows(destination);
    alignas(64) f32 table[kTableSize];
    Tabulate(table);
    const f32 indexFactor = kTableBound / 2.0f;
    // Floor, not truncation, keeps the fraction from going negative: an offset of -0.25 gives
    // pixel -1 and fraction 0.75. A fraction that rounds up to 1 as a float is harmless, as the
    // third tap then takes all the weight.
    const i64 ix = i64(std::floor(x0)), iy = i64(std::floor(y0));
    const f32 fx = f32(x0 - std::floor(x0)), fy = f32(y0 - std::floor(y0));
    // The taps sit at whole positions -1, 0, 1 and 2 relative to the floor, hence these four
    // distances.
    f32 wx[4] = {TableWeight(table, 1.0f + fx, indexFactor), TableWeight(table, fx, indexFactor),
                 TableWeight(table, 1.0f - fx, indexFactor), TableWeight(table, 2.0f - fx, indexFactor)};
    f32 wy[4] = {TableWeight(table, 1.0f + fy, indexFactor), TableWeight(table, fy, indexFactor),
                 TableWeight(table, 1.0f - fy, indexFactor), TableWeight(table, 2.0f - fy, indexFactor)};
    // Truncated lookups miss unity slightly: at a fraction of 0.5 the entries are 767, 255, 255
    // and 767, with a sum near 1.003. Dividing by it keeps flat areas at their level.
    const f32 sumX = wx[0] + wx[1] + wx[2] + wx[3], sumY = wy[0] + wy[1] + wy[2] + wy[3];
    for (u32 k = 0; k < 4; ++k) {
        wx[k] /= sumX;
        wy[k] /= sumY;
    }
    // Source columns any destination pixel reaches.
    const i64 c0 = std::max<i64>(0, ix - 1), c1 = std::min<i64>(ws, ix + i64(wd) + 3);
    // Zero when the shift moves the source out of reach. No row or tap then qualifies, and the
    // normal path writes zeros.
    const u32 span = c1 > c0 ? u32(c1 - c0) : 0;
    // Float RGBA sources are read in place; others through a ring of rows.
    const bool direct = IsPlainFloatRGBA(source.GetFormat());
    const u8* const* sourceRows = source.GetRowTable();
    // Float RGBA destinations are written in place.
    const bool directOut = IsPlainFloatRGBA(destination.GetFormat());
    if (!sourceRows) return false;
    // Every band's rows exist before any pixel is written, so running out of
    // memory leaves the destination as it was.
    const CVxRowBands::SBandPlan plan = CVxRowBands::PlanFrame(hd);
    // The ring holds four source rows of span pixels, comb the vertically weighted row, and out a
    // finished row for destinations that need converting. Unused ones stay null.
    struct SBandRows {
        AlignedPtr<f32> ring, comb, out;
    };
    std::unique_ptr<SBandRows[]> bandRows(new (std::nothrow) SBandRows[plan.uCount]);
    if (!bandRows) return false;
    for (u32 k = 0; k < plan.uCount; ++k) {
        SBandRows& b = bandRows[k];
        b.ring = direct ? AlignedPtr<f32>() : AllocateArray<f32>(u64(span) * 16);
        b.comb = AllocateArray<f32>(u64(span) * 4);
        b.out = directOut ? AlignedPtr<f32>() : AllocateArray<f32>(u64(wd) * 4);
        if ((!direct && !b.ring) || !b.comb || (!directOut && !b.out)) return false;
    }
    u8* const* destinationRows = directOut ? destination.GetWritableRowTable() : nullptr;
    if (directOut && !destinationRows) return false;
    if (!directOut) destination.MakeUnique();
    // A frame far beyond the caches is written around them, so its lines
    // are not fetched only to be overwritten.
    const bool streamOut = directOut && u64(wd) * hd * 16 >= kStreamBytes;
    // Destination columns whose four taps all lie inside the source.
    const i64 xIn0 = std::clamp<i64>(c0 - ix + 1, 0, wd), xIn1 = std::clamp<i64>(c1 - ix - 2, xIn0, wd);
    // The row passes of this processor's build (every build gives the same bits).
    const VxTranslateColumnsFn combineRows = SelectTranslateColumns(CVxCPUInfo::Get());
    const VxTranslateTapsFn taps = SelectTranslateTaps(CVxCPUInfo::Get());
    auto band = [&](u32 yBegin, u32 yEnd, u32 k) {
        SBandRows& b = bandRows[k];
        // No row has this number, so each slot is loaded on first use. A band starts with an empty
        // ring and takes nothing from its neighbours.
        i64 loaded[4] = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
        for (u32 y = yBegin; y < yEnd; ++y) {
            const i64 r0 = iy + i64(y) - 1;
            const f32* rows[4];
            for (u32 t = 0; t < 4; ++t) {
                const i64 r = r0 + t;
                rows[t] = nullptr;
                if (r < 0 || r >= hs || !span) continue;
                if (direct) {
                    // Shifted by c0 so that index 0 means column c0, as it does in the ring.
                    rows[t] = reinterpret_cast<const f32*>(sourceRows[r]) + c0 * 4;
                    continue;
                }
                // Four consecutive rows always fall into different slots, so moving down one row
                // replaces only the row that is no longer needed.
                const u32 slot = u32(u64(r) & 3);
                f32* p = b.ring.get() + u64(slot) * span * 4;
                if (loaded[slot] != r) {
                    source.ReadRowFloat4(u32(r), u32(c0), span, p);
                    loaded[slot] = r;
                }
                rows[t] = p;
            }
            f32* c = b.comb.get();
            // Only rows inside the source are passed on, with their weights not rescaled, so the
            // picture fades towards zero at its top and bottom edges.
            const f32* present[4];
            f32 weights[4];
            u32 count = 0;
            for (u32 t = 0; t < 4; ++t)
                if (rows[t]) present[count] = rows[t], weights[count++] = wy[t];
            // Weighting vertically first, once per source column, lets neighbouring pixels share
            // the result: four row taps and four column taps instead of sixteen per pixel.
            combineRows(c, present, weights, count, u64(span) * 4);
            f32* o = directOut ? reinterpret_cast<f32*>(destinationRows[y]) : b.out.get();
            // Columns with taps outside the source test each tap.
            auto edge = [&](i64 x) {
                f32 acc[4] = {0, 0, 0, 0};
                for (u32 t = 0; t < 4; ++t) {
                    const i64 col = ix + x - 1 + t;
                    // Skipped taps are not made up for in the other weights, so the sides fade as
                    // the top and bottom do.
                    if (col < c0 || col >= c1) continue;
                    const f32* p = c + u64(col - c0) * 4;
                    for (u32 ch = 0; ch < 4; ++ch) acc[ch] += wx[t] * p[ch];
                }
                std::memcpy(o + u64(x) * 4, acc, 16);
            };
            // With ws = wd = 100 and ix = 0, xIn0 is 1 and xIn1 is 98: columns 0, 98 and 99 come
            // through here and the rest through the fast pass.
            for (i64 x = 0; x < xIn0; ++x) edge(x);
            // All four taps inside: no tests (streamed where the row allows).
            if (xIn1 > xIn0) taps(o + u64(xIn0) * 4, c + u64(ix + xIn0 - 1 - c0) * 4, wx, u64(xIn1 - xIn0), streamOut);
            for (i64 x = xIn1; x < wd; ++x) edge(x);
            if (!directOut) destination.WriteRowFloat4(y, 0, wd, o, true);
        }
        // Streamed stores are weakly ordered; the fence makes them visible before the band counts
        // as done.
        _mm_sfence();
    };
    return CVxRowBands::RunBands(plan, band);
}

bool VxWarpResample(const SVxImageTransform& transform, const CVxComplexFrameBuffer& source, i32 ox, i32 oy,
                    CVxComplexFrameBuffer& destination) {
    if (!WarpAllowed(transform)) return false;
    const u32 wd = destination.GetWidth(), hd = destination.GetHeight();
    if (!wd || !hd) return true;
    const CVxMatrix3x3 m = Mapping(transform, source.GetWidth(), source.GetHeight(), ox, oy, wd, hd);
    if (!Finite(m)) return false;
    const f32 rx = f32(Radius(transform.scaleX)), ry = f32(Radius(transform.scaleY));
    // The source step for one destination column; the step for one row is added in f64 where each
    // row starts.
    const f32 dx = f32(m.m[0][0]), dy = f32(m.m[0][1]);
    // The window as the kernel sees it: at lane 0's position before the
    // first step.
    const f32 px = f32(m.m[2][0]) - 8.0f * dx, py = f32(m.m[2][1]) - 8.0f * dy;
    // Computed in f32 at the real position, so rounding there is included. Radius 2 normally gives
    // 4 taps, and radius 4 gives 8.
    const f32 spanX = std::ceil((px + rx) - (px - rx)), spanY = std::ceil((py + ry) - (py - ry));
    // Written as negated comparisons so that NaN, such as from infinity minus infinity, is refused
    // too.
    if (!(spanX <= f32(kVxMaxWarpTaps)) || !(spanY <= f32(kVxMaxWarpTaps))) return false;
    // Far from the origin the radius can vanish in rounding and leave a span of 0; the window
    // still needs one tap.
    const u32 tapsX = std::max(1u, u32(spanX)), tapsY = std::max(1u, u32(spanY));

    // The kernel addresses the source directly: float RGBA, 16-byte aligned.
    const CVxComplexFrameBuffer* src = &source;
    std::unique_ptr<CVxComplexFrameBuffer> converted;
    const u8* data = source.GetData();
    if (!IsPlainFloatRGBA(source.GetFormat()) || !data || reinterpret_cast<uintptr_t>(data) % 16 || source.GetLineStride() % 16) {
        // An empty source is a valid, all-zero picture and not a failure, and there would be
        // nothing to convert.
        if (!source.GetWidth() || !source.GetHeight() || !data) return WriteZeroRows(destination);
        converted.reset(source.ConvertCopy(F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
        if (!converted || !converted->GetData() || reinterpret_cast<uintptr_t>(converted->GetData()) % 16) return false;
        src = converted.get();
        data = src->GetData();
    }
    // Read from src, not source, since a converted copy can have another stride. A 100 x 100 frame
    // with a stride of 2048 spans 99 * 2048 + 1600 = 204352 bytes, without the last row's padding.
    const u32 ws = src->GetWidth(), hs = src->GetHeight(), stride = src->GetLineStride();
    // From the data start to the end of the last pixel: the kernel reads no
    // further even for taps outside (a cropped view's storage may end there).
    const u64 sourceBytes = u64(hs - 1) * stride + u64(ws) * 16;
    // The kernel's offsets are 32-bit.
    if (sourceBytes >= (u64(1) << 32) - 16) return false;

    alignas(64) f32 table[kTableSize];
    Tabulate(table);

    // Straight into the destination when its rows hold whole steps of
    // eight pixels; else through a row of our own.
    const bool direct = IsPlainFloatRGBA(destination.GetFormat()) && destination.GetLineStride() % 128 == 0 && wd >= 16;
    u8* const* rows = direct ? destination.GetWritableRowTable() : nullptr;
    // The kernel writes whole steps: every row must have room for them
    // inside the storage.
    bool aligned = rows && reinterpret_cast<uintptr_t>(rows[0]) % 16 == 0 && destination.GetStorage();
    if (aligned) {
        const u8* begin = destination.GetStorage()->GetData();
        const u8* end = begin ? begin + destination.GetStorage()->GetAvailable() : nullptr;
        // The width rounded up to whole steps: 100 pixels take 13 steps, 1664 bytes, although the
        // pixels fill only 1600.
        const u64 stepBytes = (u64(wd) + 7) / 8 * 128;
        // The first and last rows bound the others in either row order, so testing these two
        // covers the frame.
        for (const u8* row : {rows[0], rows[hd - 1]}) aligned = aligned && begin && row >= begin && u64(end - row) >= stepBytes;
    }
    // Each band has its own parameter block (the positions change per row)
    // and, when the destination cannot take whole steps, its own row.
    const CVxRowBands::SBandPlan plan = CVxRowBands::PlanFrame(hd);
    struct SBandState {
        AlignedPtr<SVxWarpRowParams> block;
        AlignedPtr<f32> own;
    };
    std::unique_ptr<SBandState[]> state(new (std::nothrow) SBandState[plan.uCount]);
    if (!state) return false;
    for (u32 k = 0; k < plan.uCount; ++k) {
        state[k].block.reset(static_cast<SVxWarpRowParams*>(Tintora::AlignedAlloc(sizeof(SVxWarpRowParams))));
        if (!state[k].block) return false;
        // These inputs hold for the whole frame, so they are filled once per band; only the
        // positions are set again for each row.
        VxWarpRowFillInputs(state[k].block.get(), dx, dy, rx, ry, tapsX, tapsY, ws, hs, stride, !src->GetFormat().topToBottom, sourceBytes);
        if (!aligned) {
            // Rounded up to whole steps as well: 100 columns need room for 104 pixels, or 416
            // floats.
            state[k].own = AllocateArray<f32>((u64(wd) + 7) / 8 * 8 * 4);
            if (!state[k].own) return false;
        }
    }
    if (!aligned) destination.MakeUnique();
    // Written in place, a band runs in strips of columns: the source a strip
    // reads stays in L2 from one row to the next, where a whole rotated row
    // reaches across too many source rows. A row's positions carry on from
    // strip to strip as the kernel left them.
    const bool strips = aligned && wd > kWarpStrip;
    // Sixteen floats per destination row: eight x and eight y positions. Bands index it by row, so
    // they never touch each other's entries.
    AlignedPtr<f32> carried = strips ? AllocateArray<f32>(u64(hd) * 16) : AlignedPtr<f32>();
    if (strips && !carried) return false;
    auto band = [&](u32 yBegin, u32 yEnd, u32 k) {
        SVxWarpRowParams* block = state[k].block.get();
        if (strips) {
            for (u32 xa = 0; xa < wd; xa += kWarpStrip) {
                const u32 xb = std::min(wd, xa + kWarpStrip);
                for (u32 y = yBegin; y < yEnd; ++y) {
                    f32* pos = carried.get() + u64(y) * 16;
                    if (xa == 0) {
                        // Each row starts from the matrix in f64 and not from the row above, so
                        // errors do not build up downwards and band limits do not change the
                        // result.
                        VxWarpRowSetPositions(block, f32(m.m[2][0] + f64(y) * m.m[1][0]), f32(m.m[2][1] + f64(y) * m.m[1][1]), dx, dy);
                    } else {
                        std::memcpy(block->posX, pos, 32);
                        std::memcpy(block->posY, pos + 8, 32);
                    }
                    f32* row = reinterpret_cast<f32*>(rows[y]);
                    VxWarpRow(table, row + u64(xa) * 4, row + u64(xb) * 4, block, data + 1);
                    // Must follow the kernel call directly: the next row overwrites the block, and
                    // the next strip resumes from this copy.
                    std::memcpy(pos, block->posX, 32);
                    std::memcpy(pos + 8, block->posY, 32);
                }
            }
            return;
        }
        for (u32 y = yBegin; y < yEnd; ++y) {
            const f32 x0 = f32(m.m[2][0] + f64(y) * m.m[1][0]);
            const f32 y0 = f32(m.m[2][1] + f64(y) * m.m[1][1]);
            VxWarpRowSetPositions(block, x0, y0, dx, dy);
            f32* row = aligned ? reinterpret_cast<f32*>(rows[y]) : state[k].own.get();
            VxWarpRow(table, row, row + u64(wd) * 4, block, data + 1);
            // Only wd pixels are handed over; what the kernel wrote past them to finish its last
            // step stays in the band's own row.
            if (!aligned) destination.WriteRowFloat4(y, 0, wd, row, true);
        }
    };
    return CVxRowBands::RunBands(plan, band);
}

VX_NAMESPACE_END

// The CPU scanline rasteriser: per row, the crossings of every feather band
// become spans sorted by their right end, and one left-to-right sweep turns
// them into coverage.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/BlockKernels.h"
#include "imaging/kernels/MaskCoverage.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/raster/detail/VxMaskRasterInternal.h"

// Turns a contour's closed ring of vertex pairs into coverage for one pixel row at a time, or
// stores the row's spans instead. PrepareRaster comes first: it readies geometry, outlines and,
// when recording, an empty span table; RasterizeCPU then asks every contour for its row.
// RasterizeRow finds the bands that meet y through a bucket index, ProcessBand cuts them into
// spans, InsertSpan keeps those sorted, and WriteRowCoverage sweeps them into the caller's floats.
// Spans, index and scratch arrays live in the contour and are reused from row to row, so a contour
// can work on only one row at a time.
VX_NAMESPACE_BEGIN

namespace Tintora {

using CContour = CVxShadingMask::CContour;
using SVertexPair = CContour::SVertexPair;
using SSpanEnd = CContour::SSpanEnd;
using SSpan = CContour::SSpan;
using SRasterCache = CContour::SRasterCache;

void CContour::SRasterCacheDeleter::operator()(SRasterCache* cache) const { delete cache; }

namespace {

// Made on first use and owned by the contour through m_pRasterCache, so callers need no set-up
// order and must not keep the reference longer than the contour keeps its cache.
SRasterCache& CacheOf(CContour& c) {
    if (!c.m_pRasterCache) c.m_pRasterCache.reset(new SRasterCache);
    return *c.m_pRasterCache;
}

// ---- band index ----

// Bucket of a y value: monotone in y, so a band's buckets hold every row
// its range holds.
u32 BucketOf(const SRasterCache& rc, f64 v) {
    // With yLo 0, a range of 100 and 4 buckets the scale is 0.04: y 50 falls in bucket 2, and y
    // 100 gives 4 and is clamped to 3. The negated test also sends a NaN to bucket 0, which covers
    // the product of infinity and a zero scale when there is a single bucket.
    const f64 q = (v - rc.yLo) * rc.bucketScale;
    if (!(q > 0.0)) return 0;
    if (q >= f64(rc.buckets)) return rc.buckets - 1;
    return u32(q);
}

// Flattens the pair list into an array, notes the y range of each band and sorts the bands into
// buckets of y. The array holds plain pointers and the ranges are copies, so the index only holds
// while the pairs stay as they are; RasterizeRow rebuilds it when m_bRasterIndexValid is false.
void BuildBandIndex(CContour& c, SRasterCache& rc) {
    rc.records.clear();
    for (auto* n = c.m_VertexPairs.GetHead(); n; n = n->pNext) rc.records.push_back(n->pData);
    const size_t n = rc.records.size();
    rc.bandLo.assign(n, 0.0);
    rc.bandHi.assign(n, 0.0);
    f64 yLo = std::numeric_limits<f64>::infinity(), yHi = -yLo;
    for (size_t i = 0; i < n; ++i) {
        // Band i joins pair i - 1 to pair i, and band 0 joins the last pair to the first, which
        // closes the ring.
        const SVertexPair& p = *rc.records[i == 0 ? n - 1 : i - 1];
        const SVertexPair& q = *rc.records[i];
        const f64 ys[4] = {p.m_vInner.y, p.m_vOuter.y, q.m_vInner.y, q.m_vOuter.y};
        // A NaN corner is below every row ((NaN >= y) is false), so it
        // widens the range downwards without limit.
        f64 lo = std::numeric_limits<f64>::infinity(), hi = -lo;
        for (f64 v : ys) {
            if (std::isnan(v)) {
                lo = -std::numeric_limits<f64>::infinity();
                continue;
            }
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            if (std::isfinite(v)) {
                yLo = std::min(yLo, v);
                yHi = std::max(yHi, v);
            }
        }
        rc.bandLo[i] = lo;
        rc.bandHi[i] = hi;
    }
    const f64 range = yHi - yLo;
    rc.yLo = yLo;
    u32 buckets = u32(std::min<size_t>(std::max<size_t>(n, 1), 4096));
    // No finite corner, or all of them on one y, leaves nothing to divide the range by, so
    // everything shares one bucket.
    if (!(range > 0.0) || !std::isfinite(range)) buckets = 1;
    // Few buckets where bands are long, so the index stays within a few
    // entries per band.
    for (;;) {
        rc.buckets = buckets;
        rc.bucketScale = buckets > 1 ? f64(buckets) / range : 0.0;
        u64 total = 0;
        for (size_t i = 0; i < n; ++i)
            if (rc.bandHi[i] >= -std::numeric_limits<f64>::max()) total += BucketOf(rc, rc.bandHi[i]) - BucketOf(rc, rc.bandLo[i]) + 1;
        if (buckets == 1 || total <= 8 * u64(n) + 4096) break;
        buckets /= 2;
    }
    // A counting sort: count per bucket, sum to get starts, then place. If band 0 covers buckets 0
    // and 1 and band 1 only bucket 1, bucketStart becomes 0, 1, 3 and bucketBands 0, 0, 1. Within
    // a bucket the bands stay in ascending order, the same order in which the walk over all bands
    // meets them.
    rc.bucketStart.assign(size_t(rc.buckets) + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        if (!(rc.bandHi[i] >= -std::numeric_limits<f64>::max())) continue;  // no corner at or above any row
        for (u32 b = BucketOf(rc, rc.bandLo[i]), e = BucketOf(rc, rc.bandHi[i]); b <= e; ++b) ++rc.bucketStart[b + 1];
    }
    for (u32 b = 0; b < rc.buckets; ++b) rc.bucketStart[b + 1] += rc.bucketStart[b];
    rc.bucketBands.assign(rc.bucketStart[rc.buckets], 0);
    std::vector<u32> fill(rc.bucketStart.begin(), rc.bucketStart.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        if (!(rc.bandHi[i] >= -std::numeric_limits<f64>::max())) continue;
        for (u32 b = BucketOf(rc, rc.bandLo[i]), e = BucketOf(rc, rc.bandHi[i]); b <= e; ++b) rc.bucketBands[fill[b]++] = u32(i);
    }
}

// ---- crossings ----

bool Side(const CVx2Vector& a, const CVx2Vector& b, const CVx2Vector& q) {
    // The sign of a cross product: on which side of the line from a to b the point q lies. A point
    // on the line counts as the true side.
    return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) >= 0.0;
}

// Decides how the quad between two pairs is cut. Class 1 is one piece bounded by its own four
// edges, where each diagonal has the other two corners on opposite sides. Class 2 is cut along the
// diagonal from P1 to C0, class 3 along the one from C1 to P0. Class 4 is a quad whose two sides
// cross each other, so its outline runs along the inner edge, the outer edge and both diagonals. A
// pair that is not detached makes the quad class 1 without a test.
u32 QuadClass(const SVertexPair& p, const SVertexPair& c) {
    if (!p.m_bDetached || !c.m_bDetached) return 1;
    const CVx2Vector &P0 = p.m_vInner, &P1 = p.m_vOuter, &C0 = c.m_vInner, &C1 = c.m_vOuter;
    const u32 k = Side(P0, C0, C1) != Side(P0, P1, C1) ? 1 : 2;
    if (Side(C0, P0, P1) != Side(C0, C1, P1)) return k;
    if (k == 1) return 3;
    return Side(C0, C1, P0) == Side(C0, P1, P0) ? 4 : 2;
}

// In the diagonal names P is the previous pair and C the current one; 0 is the inner corner and 1
// the outer.
enum EEdge : u32 { kInner, kOuter, kPrevSide, kCurSide, kDiagC1P0, kDiagP1C0 };

// The crossings of one row with one part of a band, at most two. Callers test the inner edge
// first, so firstInner tells whether the row crosses that edge.
struct SPiece {
    SSpanEnd e[2];
    u32 n = 0;
    bool firstInner = false;
};

struct SBand {
    const SVertexPair& p;
    const SVertexPair& c;
    f64 y;
    f32 pe, pw, ce, cw;
};

// Adds the crossing of edge kind to the piece; false when it does not cross.
bool Cross(const SBand& b, EEdge kind, SPiece& piece) {
    CVx2Vector a, z;
    switch (kind) {
        case kInner:
            a = b.p.m_vInner, z = b.c.m_vInner;
            break;
        case kOuter:
            a = b.p.m_vOuter, z = b.c.m_vOuter;
            break;
        case kPrevSide:
            a = b.p.m_vOuter, z = b.p.m_vInner;
            break;
        case kCurSide:
            a = b.c.m_vOuter, z = b.c.m_vInner;
            break;
        case kDiagC1P0:
            a = b.c.m_vOuter, z = b.p.m_vInner;
            break;
        default:
            a = b.p.m_vOuter, z = b.c.m_vInner;
            break;
    }
    // A corner exactly on the row counts as above it, so a path passing through that corner
    // crosses once and not twice. Equal y values never get past this test, which keeps the
    // division below from having a zero divisor. From (10, 0) to (20, 4) at y 1, s is 0.25 and x
    // is 12.5.
    if ((a.y >= b.y) == (z.y >= b.y)) return false;
    const f64 s = (b.y - a.y) / (z.y - a.y);
    const f32 s1 = f32(s);
    SSpanEnd end;
    end.m_fX = f32(a.x + (z.x - a.x) * s);
    end.m_nInnerEdge = kind == kInner ? 1 : 0;
    // The ramp is 1 on the inner edge and 0 on the outer. The other edges start at an outer corner
    // and end at an inner one, so there the ramp is s1 itself. Exponent and weight must be blended
    // from the pair where the edge starts, which is why the two diagonals run in opposite
    // directions between p and c.
    switch (kind) {
        case kInner:
        case kOuter:
        case kDiagP1C0:
            end.m_fRamp = kind == kInner ? 1.0f : kind == kOuter ? 0.0f : s1;
            end.m_fExponent = b.pe + (b.ce - b.pe) * s1;
            end.m_fWeight = b.pw + (b.cw - b.pw) * s1;
            break;
        case kPrevSide:
            end.m_fRamp = s1;
            end.m_fExponent = b.pe;
            end.m_fWeight = b.pw;
            break;
        case kCurSide:
            end.m_fRamp = s1;
            end.m_fExponent = b.ce;
            end.m_fWeight = b.cw;
            break;
        default:
            end.m_fRamp = s1;
            end.m_fExponent = b.ce + (b.pe - b.ce) * s1;
            end.m_fWeight = b.cw + (b.pw - b.cw) * s1;
            break;
    }
    if (piece.n == 0) piece.firstInner = kind == kInner;
    if (piece.n < 2) piece.e[piece.n++] = end;
    return true;
}

void Test(const SBand& b, EEdge kind, SPiece& piece) {
    if (piece.n < 2) Cross(b, kind, piece);
}

}  // namespace

// ---- the contour's row ----

void CContour::InsertSpan(const SSpanEnd& left, const SSpanEnd& right) {
    SSpan* spans = m_pSpans;
    // Sorted by the right end: the first span whose right end is not below.
    u32 lo = 0, hi = m_nSpanCount;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (right.m_fX <= spans[mid].m_Right.m_fX)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (m_nSpanCount == m_nSpanCapacity) {
        // A count that would not fit in 32 bits drops the span and leaves the list as it was.
        if (m_nSpanCapacity > UINT32_MAX - 64) return;
        auto* grown = static_cast<SSpan*>(std::malloc((u64(m_nSpanCapacity) + 64) * sizeof(SSpan)));
        if (!grown) throw std::bad_alloc();
        if (m_nSpanCount) std::memcpy(grown, m_pSpans, u64(m_nSpanCount) * sizeof(SSpan));
        std::free(m_pSpans);
        m_pSpans = spans = grown;
        m_nSpanCapacity += 64;
    }
    // The new span goes before those with an equal right end: with right ends 3, 7, 9, another 7
    // lands at index 1. The sweep relies on this order to pass spans from left to right.
    std::memmove(spans + lo + 1, spans + lo, u64(m_nSpanCount - lo) * sizeof(SSpan));
    spans[lo].m_Left = left;
    spans[lo].m_Right = right;
    ++m_nSpanCount;
}

namespace {

// A piece's span: one crossing on the inner edge, or two crossings. A span
// with an end that is not finite (hostile geometry, or beyond the float
// range) is never made.
void Emit(CContour& c, const SPiece& piece, f32 x0, f32 x1m1) {
    // A lone crossing of the inner edge becomes a span of no width whose two ends are the same; it
    // covers nothing by itself but still flips the inside state.
    if (piece.n == 0 || (piece.n == 1 && !piece.firstInner)) return;
    const SSpanEnd* l = &piece.e[0];
    const SSpanEnd* r = &piece.e[0];
    if (piece.n == 2) {
        if (piece.e[0].m_fX < piece.e[1].m_fX) {
            r = &piece.e[1];
        } else {
            l = &piece.e[1];
        }
    }
    if (!std::isfinite(l->m_fX) || !std::isfinite(r->m_fX)) return;
    // Spans with an inner end are kept even when they lie outside the row, since one left of x0
    // decides whether the row starts inside. The others only add coverage, so they are dropped
    // when they have no width or miss the range from x0 to x1 - 1.
    if (!piece.firstInner && !(l->m_fX != r->m_fX && r->m_fX >= x0 && l->m_fX <= x1m1)) return;
    c.InsertSpan(*l, *r);
}

void ProcessBand(CContour& c, SVertexPair& p, SVertexPair& q, f64 y, f32 x0, f32 x1m1) {
    // The class is worked out once and kept in the pair, with 0 meaning not yet known; it depends
    // on the corners, so it must return to 0 when they move.
    if (q.m_nQuadClass == 0) q.m_nQuadClass = QuadClass(p, q);
    const SBand b{p, q, y, f32(p.m_dFalloffExponent), f32(p.m_dFalloffWeight), f32(q.m_dFalloffExponent), f32(q.m_dFalloffWeight)};
    const u32 cls = q.m_nQuadClass;
    if (cls == 1 || cls == 4) {
        SPiece piece;
        Cross(b, kInner, piece);
        Cross(b, kOuter, piece);
        if (cls == 1) {
            if (p.m_bDetached) Test(b, kPrevSide, piece);
            if (q.m_bDetached) Test(b, kCurSide, piece);
        } else {
            Test(b, kDiagC1P0, piece);
            Test(b, kDiagP1C0, piece);
        }
        Emit(c, piece, x0, x1m1);
        return;
    }
    // Classes 2 and 3: two triangles sharing a diagonal, whose crossing
    // belongs to both.
    const bool two = cls == 2;
    SPiece a, second;
    Cross(b, kInner, a);
    Cross(b, two ? kPrevSide : kCurSide, a);
    bool handed = false;
    // The diagonal is only tried when the first triangle still lacks a crossing. Its end is then
    // copied as the first end of the second triangle, so both spans meet at exactly the same x,
    // with no gap or overlap between them.
    if (a.n < 2 && Cross(b, two ? kDiagP1C0 : kDiagC1P0, a)) {
        second.e[0] = a.e[a.n - 1];
        second.n = 1;
        second.firstInner = false;
        handed = true;
        if (a.n == 2) Emit(c, a, x0, x1m1);
    }
    if (!handed) Emit(c, a, x0, x1m1);
    // The second triangle looks for its remaining crossings here. If it took over the diagonal's
    // end, one more completes it; if not, it needs both of these or Emit drops it.
    Cross(b, kOuter, second);
    Cross(b, two ? kCurSide : kPrevSide, second);
    Emit(c, second, x0, x1m1);
}

}  // namespace

// Fills the contour's span list for the row at y. With record set the spans stay there for the
// caller to copy and no pixel is written; otherwise they go to the given row of a buffer that is
// width floats wide.
void CContour::RasterizeRow(f64 y, f64 x0, f64 x1, u32 width, u32 row, f32* rows, bool record) {
    m_nSpanCount = 0;
    if (m_VertexPairs.GetCount() < 3) return;
    SRasterCache& rc = CacheOf(*this);
    if (!m_bRasterIndexValid) {
        BuildBandIndex(*this, rc);
        m_bRasterIndexValid = true;
    }
    // No edge crosses a row at a y that is not finite in a way that makes a
    // finite span.
    if (!std::isfinite(y)) return;
    const f32 fx0 = f32(x0), fx1m1 = f32(x1 - 1.0);
    const size_t n = rc.records.size();
    if (rc.visitAllBands) {
        for (size_t i = 0; i < n; ++i) ProcessBand(*this, *rc.records[i == 0 ? n - 1 : i - 1], *rc.records[i], y, fx0, fx1m1);
    } else {
        const u32 bucket = BucketOf(rc, y);
        for (u32 k = rc.bucketStart[bucket], e = rc.bucketStart[bucket + 1]; k < e; ++k) {
            const u32 i = rc.bucketBands[k];
            // The bucket only narrows the choice. This is the same half-open rule as in Cross: a
            // band can be crossed only if it has a corner below y and one at or above it.
            if (rc.bandLo[i] < y && y <= rc.bandHi[i])
                ProcessBand(*this, *rc.records[i == 0 ? n - 1 : i - 1], *rc.records[i], y, fx0, fx1m1);
        }
    }
    if (m_nSpanCount > 0 && !record) WriteRowCoverage(x0, x1, width, rows + u64(row) * width);
}

// Copies the current row's spans to the end of a caller's array, which must come from malloc or be
// null, since growing it frees the old block. Returns how many were added; 0 can also mean that
// the total would not fit in 32 bits, and then nothing changes.
u32 CContour::AppendSpans(SSpan*& spans, u32& count, u32& capacity) const {
    const u32 n = m_nSpanCount;
    if (u64(count) + n > capacity) {
        const u64 grown = u64(capacity) + n + 1000;
        if (grown > UINT32_MAX) return 0;
        auto* array = static_cast<SSpan*>(std::malloc(grown * sizeof(SSpan)));
        if (!array) throw std::bad_alloc();
        if (count) std::memcpy(array, spans, u64(count) * sizeof(SSpan));
        std::free(spans);
        spans = array;
        capacity = u32(grown);
    }
    if (n) std::memcpy(spans + count, m_pSpans, u64(n) * sizeof(SSpan));
    count += n;
    return n;
}

// ---- the sweep ----

namespace {

// Positions x0, x0 + step, ... in single precision, as the sweep steps
// them; the table holds at least `need` of them (at most width), computed
// once per (x0, x1, width) and extended as rows need.
const f32* Positions(SRasterCache& rc, f64 x0, f64 x1, u32 width, u64 need) {
    if (!rc.positionsSet || rc.posX0 != x0 || rc.posX1 != x1 || rc.posWidth != width) {
        rc.positionsSet = true;
        rc.posX0 = x0;
        rc.posX1 = x1;
        rc.posWidth = width;
        rc.posStep = f32((x1 - x0) / width);
        rc.posNext = f32(x0);
        rc.positions.clear();
    }
    need = std::min<u64>(need, width);
    if (rc.positions.size() < need) {
        size_t i = rc.positions.size();
        rc.positions.resize(need);
        f32 x = rc.posNext;
        // The positions are a running sum, not x0 + i * step, because rounding makes the two
        // differ. posNext carries the sum on, so a table extended in stages equals one built at
        // once.
        for (; i < need; ++i) {
            rc.positions[i] = x;
            x = x + rc.posStep;
        }
        rc.posNext = x;
    }
    return rc.positions.data();
}

// Extends the table until it passes x or holds the whole row.
const f32* PositionsPast(SRasterCache& rc, f64 x0, f64 x1, u32 width, f32 x) {
    const f32* p = Positions(rc, x0, x1, width, 0);
    // The table at least doubles each time, and a row whose spans end early never computes its far
    // positions. The pointer is taken again after each extension, as a resize can move the array.
    while (rc.positions.size() < width && (rc.positions.empty() || !(rc.positions.back() > x)))
        p = Positions(rc, x0, x1, width, std::max<u64>(256, 2 * u64(rc.positions.size())));
    return p;
}

// The first index in [lo, n) whose position passes v (above it, or with
// `orEqual` not below it); n when none does. Starts from where an even
// step puts v and walks to the exact bound, falling back to a binary
// search when the chain has drifted from that guess.
u32 FirstPast(const f32* pos, u32 lo, u32 n, f32 v, f32 x0, f32 step, bool orEqual) {
    auto past = [&](u32 i) { return orEqual ? pos[i] >= v : pos[i] > v; };
    if (lo >= n) return n;
    f64 g = step > 0.0f ? (f64(v) - f64(x0)) / f64(step) : 0.0;
    // Clamps the guess to a valid index before it is used; a NaN guess goes to lo. For positions
    // 0, 2, 4, 6 and v 3 the guess is 1; position 2 does not pass, position 4 does, and the result
    // is 2.
    u32 i = !(g > f64(lo)) ? lo : g >= f64(n) ? n - 1 : u32(g);
    for (u32 k = 0; k < 8; ++k) {
        if (past(i)) {
            if (i == lo || !past(i - 1)) return i;
            --i;
        } else {
            if (i + 1 >= n) return n;
            if (past(i + 1)) return i + 1;
            ++i;
        }
    }
    const f32* at = orEqual ? std::lower_bound(pos + lo, pos + n, v) : std::upper_bound(pos + lo, pos + n, v);
    return u32(at - pos);
}

// Finished coverage into the row: where it is above 0, at most 1, inverted
// for a negative contour; elsewhere the row keeps its value.
void Resolve(const f32* cov, f32* values, u32 len, bool positive) {
    if (positive) {
        for (u32 k = 0; k < len; ++k) {
            const f32 c = cov[k], v = c < 1.0f ? c : 1.0f;
            values[k] = c > 0.0f ? v : values[k];
        }
    } else {
        // For a negative contour, coverage 0.25 stores 0.75 and anything from 1 up stores 0. A NaN
        // fails the test against 0, so that pixel keeps its value.
        for (u32 k = 0; k < len; ++k) {
            const f32 c = cov[k], v = c < 1.0f ? c : 1.0f;
            values[k] = c > 0.0f ? 1.0f - v : values[k];
        }
    }
}

}  // namespace

void CContour::WriteRowCoverage(f64 x0, f64 x1, u32 width, f32* values) {
    SRasterCache& rc = CacheOf(*this);
    if (!rc.coverage) rc.coverage = SelectMaskCoverage(CVxCPUInfo::Get());
    const VxMaskCoverageFn kernel = rc.coverage;
    const u32 count = m_nSpanCount;
    const SSpan* spans = m_pSpans;
    if (width == 0 || count == 0) return;
    const f32 fill = m_bPositive ? 1.0f : 0.0f;
    const f32 step = f32((x1 - x0) / width);
    const f32 start = f32(x0);

    if (!(std::isfinite(start) && std::isfinite(step) && step >= 0.0f)) {
        // Positions that do not rise: the sweep pixel by pixel. It ends at
        // the first position that is not finite, which covers nothing.
        f32 x = start;
        u32 first = 0;
        bool parity = false;
        for (u64 i = 0; i < width; ++i, x = x + step) {
            if (!std::isfinite(x)) return;
            // A passed span leaves at most one flip behind in parity, whichever of its ends is
            // inner. Spans not yet passed flip only this pixel's copy, once x has reached their
            // inner left end.
            while (first < count && spans[first].m_Right.m_fX < x) {
                if (spans[first].m_Left.m_nInnerEdge || spans[first].m_Right.m_nInnerEdge) parity = !parity;
                ++first;
            }
            if (first == count) return;
            bool inside = parity;
            f32 cov = 0.0f;
            for (u32 j = first; j < count; ++j)
                if (spans[j].m_Left.m_fX <= x) {
                    if (spans[j].m_Left.m_nInnerEdge) inside = !inside;
                    kernel(&cov, &x, 1, &spans[j].m_Left.m_fX, &spans[j].m_Right.m_fX);
                }
            if (inside) {
                values[i] = fill;
            } else if (cov > 0.0f) {
                const f32 v = cov < 1.0f ? cov : 1.0f;
                values[i] = m_bPositive ? v : 1.0f - v;
            }
        }
        return;
    }

    // Rising positions: span j is passed at pass[j] and covers [start[j],
    // pass[j]); the row ends where the last span is passed. Runs between
    // those bounds have one inside state and one set of covering spans.
    const f32* pos = PositionsPast(rc, x0, x1, width, spans[count - 1].m_Right.m_fX);
    const u32 known = u32(rc.positions.size());
    rc.pass.resize(count);
    rc.start.resize(count);
    u32 lo = 0;
    for (u32 j = 0; j < count; ++j) {
        // Right ends are sorted, so each search can start where the last one stopped. Left ends
        // are not, so the search for them starts from 0.
        lo = FirstPast(pos, lo, known, spans[j].m_Right.m_fX, start, step, false);
        rc.pass[j] = lo;
    }
    const u32 end = rc.pass[count - 1];
    rc.events.clear();
    for (u32 j = 0; j < count; ++j) {
        const u32 s = FirstPast(pos, 0, end, spans[j].m_Left.m_fX, start, step, true);
        rc.start[j] = s;
        const bool leftInner = spans[j].m_Left.m_nInnerEdge != 0;
        const bool anyInner = leftInner || spans[j].m_Right.m_nInnerEdge != 0;
        if (s < rc.pass[j]) {
            // In kind, 1 starts the span's coverage, 2 ends it and 4 flips the inside state. Take
            // unit steps from 0 and two spans: outer 1.5 to inner 3.5, and inner 5.5 to outer 7.5.
            // The events fall at 2, 4, 6 and 8 with kinds 1, 6, 5 and 2, so pixels 2 and 3 are
            // ramp, 4 and 5 are filled, and 6 and 7 are ramp.
            rc.events.push_back({s, j, 1u | (leftInner ? 4u : 0u)});
            rc.events.push_back({rc.pass[j], j, 2u | ((leftInner != anyInner) ? 4u : 0u)});
        } else if (anyInner) {
            // The span lies between two samples and covers none, yet its inner edge has been
            // crossed, so the flip must remain.
            rc.events.push_back({rc.pass[j], j, 4u});
        }
    }
    // Order among events at one index does not matter to the state after them: flips commute, and
    // a span always starts at a lower index than it ends.
    std::sort(rc.events.begin(), rc.events.end(), [](const SRasterCache::SEvent& a, const SRasterCache::SEvent& b) { return a.at < b.at; });
    rc.active.clear();
    bool inside = false;
    u32 at = 0;
    size_t e = 0;
    for (;;) {
        const u32 next = e < rc.events.size() ? std::min(rc.events[e].at, end) : end;
        if (next > at) {
            const u32 len = next - at;
            if (inside) {
                VxFillPixels32(values + at, std::bit_cast<u32>(fill), len);
            } else if (!rc.active.empty()) {
                if (rc.scratch.size() < len) rc.scratch.resize(len);
                f32* cov = rc.scratch.data();
                // The kernel runs once for each active span on the same buffer, so the run has to
                // start from zero.
                std::memset(cov, 0, size_t(len) * 4);
                for (u32 j : rc.active) kernel(cov, pos + at, len, &spans[j].m_Left.m_fX, &spans[j].m_Right.m_fX);
                Resolve(cov, values + at, len, m_bPositive);
            }
            at = next;
        }
        if (at >= end || e >= rc.events.size()) break;
        for (; e < rc.events.size() && rc.events[e].at == at; ++e) {
            const SRasterCache::SEvent& ev = rc.events[e];
            if (ev.kind & 4u) inside = !inside;
            if (ev.kind & 1u) rc.active.push_back(ev.span);
            if (ev.kind & 2u) {
                auto it = std::find(rc.active.begin(), rc.active.end(), ev.span);
                if (it != rc.active.end()) {
                    *it = rc.active.back();
                    rc.active.pop_back();
                }
            }
        }
    }
}

// ---- the mask ----

void CVxShadingMask::PrepareRaster(const i32* rect, bool record) {
    // The rectangle is left, top, right, bottom; the 64-bit subtraction keeps extreme coordinates
    // from overflowing.
    const i64 w = i64(rect[2]) - rect[0], h = i64(rect[3]) - rect[1];
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return;
    if (m_dWidth <= 1e-9 || m_dHeight <= 1e-9) {
        m_dWidth = f64(w);
        m_dHeight = f64(h);
    }
    const i32 size[2] = {i32(w), i32(h)};
    PrepareGeometry(size);
    const VxMaskCoverageFn kernel = SelectMaskCoverage(CVxCPUInfo::Get());
    for (u32 i = 0; i < m_pData->GetCount(); ++i) {
        CContour& c = *m_pData->GetAt(i);
        c.BuildOutline();
        CacheOf(c).coverage = kernel;
    }
    if (!record) return;
    // The old recording is released and its counts are cleared before anything is allocated, so a
    // failed allocation leaves an empty recording and no dangling pointers.
    std::free(m_pRowSpanEnd);
    std::free(m_pSpanCache);
    m_pRowSpanEnd = nullptr;
    m_pSpanCache = nullptr;
    m_nSpanCapacity = m_nSpanCount = 0;
    m_nRecordedWidth = m_nRecordedHeight = 0;
    auto* table = static_cast<u32*>(std::malloc((u64(h) + 1) * sizeof(u32)));
    // Room for two spans per row to begin with; RasterizeCPU grows it. The height is at most
    // INT32_MAX, so twice that still fits the 32-bit capacity.
    auto* cache = static_cast<CContour::SSpan*>(std::malloc(2 * u64(h) * sizeof(CContour::SSpan)));
    if (!table || !cache) {
        std::free(table);
        std::free(cache);
        throw std::bad_alloc();
    }
    table[0] = 0;
    m_pRowSpanEnd = table;
    m_pSpanCache = cache;
    m_nRecordedWidth = u32(w);
    m_nRecordedHeight = u32(h);
    m_nSpanCapacity = u32(2 * u64(h));
    m_nSpanCount = 0;
}

// Runs the contours in index order on one row. Each replaces the values it covers, so a later
// contour wins over an earlier one. When recording, rows must come in order from 0, because their
// spans are simply appended.
void CVxShadingMask::RasterizeCPU(f64 y, f64 x0, f64 x1, u32 width, u32 row, f32* rows, bool record) {
    // A recorded row needs its slot in the table.
    const bool recordable = record && m_pRowSpanEnd && row < m_nRecordedHeight;
    if (record && !recordable) return;
    for (u32 i = 0; i < m_pData->GetCount(); ++i) {
        CContour& c = *m_pData->GetAt(i);
        c.RasterizeRow(y, x0, x1, width, row, rows, record);
        if (!record) continue;
        const u32 n = c.m_nSpanCount;
        if (u64(m_nSpanCount) + n > m_nSpanCapacity) {
            const u64 grown = u64(m_nSpanCapacity) + n + 1000;
            if (grown > UINT32_MAX) continue;
            auto* cache = static_cast<CContour::SSpan*>(std::malloc(grown * sizeof(CContour::SSpan)));
            if (!cache) throw std::bad_alloc();
            if (m_nSpanCount) std::memcpy(cache, m_pSpanCache, u64(m_nSpanCount) * sizeof(CContour::SSpan));
            std::free(m_pSpanCache);
            m_pSpanCache = cache;
            m_nSpanCapacity = u32(grown);
        }
        if (n) std::memcpy(m_pSpanCache + m_nSpanCount, c.m_pSpans, u64(n) * sizeof(CContour::SSpan));
        m_nSpanCount += n;
        // Written after each contour, so the last one leaves the row's end. Row r owns the spans
        // from entry r up to entry r + 1: with 2 spans in row 0 and 3 in row 1 the table reads 0,
        // 2, 5.
        m_pRowSpanEnd[u64(row) + 1] = m_nSpanCount;
    }
    // The x range is stored once, from row 0, and stands for the whole recording.
    if (record && row == 0) {
        m_dRecordedX0 = x0;
        m_dRecordedX1 = x1;
    }
}

// ---- seams ----

void VxMaskVisitAllBands(CContour& contour, bool all) { CacheOf(contour).visitAllBands = all; }
VxMaskCoverageFn VxMaskCoverageKernel(CContour& contour) {
    SRasterCache& rc = CacheOf(contour);
    if (!rc.coverage) rc.coverage = SelectMaskCoverage(CVxCPUInfo::Get());
    return rc.coverage;
}
// The kernel set here lasts until PrepareRaster selects one again; a null makes the next use
// select the default.
void VxMaskSetCoverageKernel(CContour& contour, VxMaskCoverageFn fn) { CacheOf(contour).coverage = fn; }
// The count is capped at width. The pointer holds until the table is extended or asked for another
// range or width.
const f32* VxMaskSamplePositions(CContour& contour, f64 x0, f64 x1, u32 width, u32 count) {
    return Positions(CacheOf(contour), x0, x1, width, count);
}

}  // namespace Tintora

VX_NAMESPACE_END

// "RasterizationKernel" of "ShadingMask" on the CPU device: the coverage of
// a contour's triangle records at every raster pixel, the largest falloff of
// the records that hold the pixel's sample, as one f32 a pixel.
//
// The records carry the sample offset (0.11, 0.17); sampling at the same
// offset puts each sample on the pixel's origin in frame pixels, where the
// CPU rasteriser samples, so the two agree. A band works one cell row of
// 32 pixels at a time: a record's edge functions bound, per row, the run of
// pixels it can hold, and only that run is tested sample by sample.
//
// In half mode the raster holds every other frame pixel (and one past the
// last); each band works its half rows and the one below them, and fills
// its frame rows by bilinear interpolation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/MaskCoverage.h"
#include "imaging/masks/device/ShadingMaskKernelArgs.h"
#include "imaging/masks/device/detail/VxDeviceGeometry.h"
#include "platform/kestrel/KgKernel.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace Tintora;

constexpr f32 kSampleX = 0.11f;
constexpr f32 kSampleY = 0.17f;
constexpr f32 kEdgeTolerance = 1e-3f;

struct SRasterArgs {
    f32* output;
    u64 outputCount;
    const u32* grid;
    u64 gridCells;  // cell layers the grid memory holds
    const f32* records;
    u64 recordCount;
    u32 rowLength;
    u32 raster[4];
    u32 frame[4];
    u32 half[2];
    u32 cellsX, cellsPerLayer, layers;
    u64 launchWidth;
};

SRasterArgs Decode(const KG::LaunchContext& ctx) {
    SRasterArgs a{};
    a.output = reinterpret_cast<f32*>(ctx.args[0].memory.data);
    a.outputCount = ctx.args[0].memory.bytes / 4;
    a.grid = reinterpret_cast<const u32*>(ctx.args[1].memory.data);
    a.gridCells = ctx.args[1].memory.bytes / kCellBytes;
    a.records = reinterpret_cast<const f32*>(ctx.args[2].memory.data);
    a.recordCount = ctx.args[2].memory.bytes / kDeviceRecordBytes;
    a.rowLength = ctx.U32(3);
    std::memcpy(a.raster, ctx.args[4].value, 16);
    std::memcpy(a.frame, ctx.args[5].value, 16);
    std::memcpy(a.half, ctx.args[6].value, 8);
    a.cellsX = ctx.U32(7);
    a.cellsPerLayer = ctx.U32(8);
    a.layers = ctx.U32(9);
    a.launchWidth = ctx.width;
    return a;
}

// One record as a tile uses it: its edge functions with the tolerance
// folded in, and the x where each sloped edge crosses a row as a linear
// function of the row (lower bounds first, then upper bounds). Horizontal
// edges bound rows, not runs.
struct SEdges {
    f32 a[3], b[3], c[3], tolerance[3];
    f32 alpha[3], beta[3];  // lower bounds [0, lower), upper [lower, bounds)
    u32 lower, bounds;
    u32 flat[3], flats;
    bool interior, sure;  // sure: every edge bounds the run, so its middle is inside
    const f32* values;
    f32 ymin, ymax;  // the rows' samples that can lie inside
};

// Neighbouring triangles round their shared edge each their own way: a
// sample within 1/1000 pixel of an edge (more for large rasters, where
// single precision is coarser) counts as on it, so no sample on a shared
// edge falls through both.
bool Prepare(const f32* r, f32 toleranceScale, SEdges& e) {
    f32 la[3], lb[3], ua[3], ub[3];
    u32 lower = 0, upper = 0;
    e.flats = 0;
    e.sure = true;
    for (u32 i = 0; i < 3; ++i) {
        const f32 a = r[3 * i], b = r[3 * i + 1], c = r[3 * i + 2];
        if (std::isnan(a) || std::isnan(b) || std::isnan(c)) return false;
        e.a[i] = a;
        e.b[i] = b;
        e.tolerance[i] = toleranceScale * (std::fabs(a) + std::fabs(b));
        e.c[i] = c + e.tolerance[i];
        if (a == 0.0f) {
            e.flat[e.flats++] = i;
            continue;
        }
        const f32 alpha = -b / a, beta = -e.c[i] / a - kSampleX;
        if (!std::isfinite(alpha) || !std::isfinite(beta)) {
            e.sure = false;
        } else if (a > 0.0f) {
            la[lower] = alpha;
            lb[lower++] = beta;
        } else {
            ua[upper] = alpha;
            ub[upper++] = beta;
        }
    }
    for (u32 i = 0; i < lower; ++i) {
        e.alpha[i] = la[i];
        e.beta[i] = lb[i];
    }
    for (u32 i = 0; i < upper; ++i) {
        e.alpha[lower + i] = ua[i];
        e.beta[lower + i] = ub[i];
    }
    e.lower = lower;
    e.bounds = lower + upper;
    e.sure = e.sure && lower > 0 && upper > 0;
    e.interior = r[9] == 1.0f && r[10] == 1.0f && r[11] == 1.0f;
    e.values = r + 9;
    // The vertices, where two edges meet, bound the rows to visit.
    e.ymin = -INFINITY;
    e.ymax = INFINITY;
    f64 lo = INFINITY, hi = -INFINITY;
    for (u32 i = 0; i < 3; ++i) {
        const u32 j = (i + 1) % 3, k = (i + 2) % 3;
        const f64 det = f64(e.a[j]) * e.b[k] - f64(e.a[k]) * e.b[j];
        const f64 y = (f64(e.a[k]) * r[3 * j + 2] - f64(e.a[j]) * r[3 * k + 2]) / det;
        if (!std::isfinite(y)) return true;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    const f64 slack = 0.05 + 1e-5 * std::max(std::fabs(lo), std::fabs(hi));
    e.ymin = f32(lo - slack);
    e.ymax = f32(hi + slack);
    return true;
}

// Raises row[x - xb] for the pixels x of [w0, w1) in row sy whose sample
// the record holds. The run where every edge function can be non-negative
// is found from the edges' crossings, a quarter pixel wider than they are;
// samples near its ends are tested one by one, those well inside an
// interior record are set at once.
void CoverRun(const SEdges& e, f32 sy, i64 w0, i64 w1, i64 xb, f32* row) {
    constexpr f32 kSlack = 0.25f;
    for (u32 i = 0; i < e.flats; ++i)
        if (!(e.b[e.flat[i]] * sy + e.c[e.flat[i]] >= 0.0f)) return;
    // Held to the window first, so that the conversions below stay exact.
    const f32 fw0 = f32(w0), fw1 = f32(w1);
    f32 lo = fw0 - 1.0f, hi = fw1 + 1.0f;
    for (u32 i = 0; i < e.lower; ++i) lo = std::max(lo, e.alpha[i] * sy + e.beta[i]);
    for (u32 i = e.lower; i < e.bounds; ++i) hi = std::min(hi, e.alpha[i] * sy + e.beta[i]);
    lo = std::min(lo, fw1 + 1.0f);
    hi = std::max(hi, fw0 - 1.0f);
    // Non-negative after the offset, so truncation is the floor.
    const i64 x0 = std::max(w0, i64(lo - kSlack + 2.0f) - 2);
    const i64 x1 = std::min(w1, i64(hi + kSlack + 2.0f) - 1);
    if (x0 >= x1) return;
    i64 f0 = x1, f1 = x1;
    if (e.interior && e.sure) {
        f0 = std::clamp<i64>(i64(lo + kSlack + 2.0f) - 1, x0, x1);
        f1 = std::clamp<i64>(i64(hi - kSlack + 2.0f) - 1, f0, x1);
    }
    const f32 k0 = e.b[0] * sy + e.c[0], k1 = e.b[1] * sy + e.c[1], k2 = e.b[2] * sy + e.c[2];
    for (i64 x = x0; x < x1; ++x) {
        if (x == f0) {
            for (; x < f1; ++x) row[x - xb] = 1.0f;
            if (x >= x1) break;
        }
        const f32 sx = f32(x) + kSampleX;
        f32 e0 = e.a[0] * sx + k0, e1 = e.a[1] * sx + k1, e2 = e.a[2] * sx + k2;
        if (!(e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f)) continue;
        // Back to the edge functions themselves, at least 0.
        e0 = std::max(e0 - e.tolerance[0], 0.0f);
        e1 = std::max(e1 - e.tolerance[1], 0.0f);
        e2 = std::max(e2 - e.tolerance[2], 0.0f);
        const f32 sum = e0 + e1 + e2;
        // Degenerate after rounding: no weights to interpolate with.
        if (!(sum > 0.0f)) continue;
        f32 v = 1.0f;
        if (!e.interior) {
            const f32* r = e.values;
            const f32 inv = 1.0f / sum;
            const f32 t = (e0 * r[0] + e1 * r[1] + e2 * r[2]) * inv;
            const f32 p = (e0 * r[3] + e1 * r[4] + e2 * r[5]) * inv;
            const f32 w = (e0 * r[6] + e1 * r[7] + e2 * r[8]) * inv;
            v = VxMaskFalloff_Ref(t, p, w);
        }
        f32& c = row[x - xb];
        if (v > c) c = v;
    }
}

// Coverage of raster rows [y0, y1) (within one cell row) for pixels
// [xb, xe) into strip, rows of xe - xb values. Per cell and row, the
// pixels still below 1 form a window that the records' runs are clipped
// to; a cell whose rows are all at 1 takes no further record.
void CoverStrip(const SRasterArgs& a, u32 y0, u32 y1, i64 xb, i64 xe, f32* strip) {
    const u64 width = u64(xe - xb);
    std::fill(strip, strip + (y1 - y0) * width, 0.0f);
    if (!a.grid || !a.records || a.cellsX == 0) return;
    const f32 toleranceScale = kEdgeTolerance + 2.5e-7f * (f32(a.raster[2]) + f32(a.raster[3]));
    const u64 cy = y0 / kCellSize;
    const u32 rows = y1 - y0;
    i64 open0[kCellSize], open1[kCellSize];
    for (i64 cx = xb / kCellSize; cx * kCellSize < xe && u64(cx) < a.cellsX; ++cx) {
        const u64 cell = cy * a.cellsX + u64(cx);
        if (cell >= a.cellsPerLayer) break;
        const i64 pb = std::max<i64>(xb, cx * kCellSize), pe = std::min<i64>(xe, (cx + 1) * kCellSize);
        for (u32 r = 0; r < rows; ++r) {
            open0[r] = pb;
            open1[r] = pe;
        }
        u32 open = rows;
        for (u32 layer = 0; layer < a.layers && open; ++layer) {
            const u64 at = u64(layer) * a.cellsPerLayer + cell;
            if (at >= a.gridCells) break;
            const u32* slots = a.grid + at * kCellSlots;
            u32 n = 255;
            bool last = slots[255] != kEmptySlot;
            if (slots[254] == kEmptySlot) {
                n = slots[255] == kEmptySlot ? 0 : std::min<u32>(slots[255], 254);
                last = false;
            }
            for (u32 i = 0; i < n + (last ? 1 : 0) && open; ++i) {
                const u32 k = i < n ? slots[i] : slots[255];
                if (k >= a.recordCount) continue;
                SEdges e;
                if (!Prepare(a.records + u64(k) * kDeviceRecordFloats, toleranceScale, e)) continue;
                for (u32 r = 0; r < rows; ++r) {
                    if (open0[r] >= open1[r]) continue;
                    const f32 sy = f32(y0 + r) + kSampleY;
                    if (!(sy >= e.ymin && sy <= e.ymax)) continue;
                    f32* row = strip + r * width;
                    CoverRun(e, sy, open0[r], open1[r], xb, row);
                    while (open0[r] < open1[r] && row[open0[r] - xb] == 1.0f) ++open0[r];
                    while (open1[r] > open0[r] && row[open1[r] - 1 - xb] == 1.0f) --open1[r];
                    if (open0[r] >= open1[r]) --open;
                }
            }
        }
    }
}

void RasterizationKernel(const KG::LaunchContext& ctx, u32 rowBegin, u32 rowEnd) {
    const SRasterArgs a = Decode(ctx);
    if (!a.output) return;
    const u32 rx0 = a.raster[0], ry0 = a.raster[1], rx1 = a.raster[2], ry1 = a.raster[3];
    if (rx0 >= rx1 || ry0 >= ry1) return;
    const i64 xb = rx0, xe = i64(std::min<u64>(rx1, a.launchWidth));
    if (xb >= xe) return;
    const u32 yb = std::max(rowBegin, ry0), ye = std::min(rowEnd, ry1);
    if (yb >= ye) return;
    const u64 width = u64(xe - xb);
    std::vector<f32> strip(kCellSize * width);
    const bool half = a.half[0] != 0 || a.half[1] != 0;

    // Half mode: raster pixel i stands for frame pixel 2i; half row y fills
    // frame rows 2y and 2y + 1 from rows y and y + 1.
    const u32 fw = std::min(a.half[0], a.frame[2]), fh = std::min(a.half[1], a.frame[3]);
    std::vector<f32> mid(half ? width : 0);
    auto emitRow = [&](u64 Y, const f32* h) {
        if (Y >= fh) return;
        const u64 base = Y * a.rowLength;
        // Frame pixels 2i and 2i + 1 from samples i and i + 1 (the last
        // sample repeats past the raster's end).
        const u64 X0 = u64(xb) * 2;
        if (X0 >= fw) return;
        const u64 n = std::min<u64>((fw - X0 + 1) / 2, width);
        const u64 fits = base + fw <= a.outputCount ? n : 0;
        f32* out = a.output + base + X0;
        u64 i = 0;
        for (; i < fits; ++i) {
            const f32 next = i + 1 < width ? h[i + 1] : h[i];
            out[2 * i] = h[i];
            if (X0 + 2 * i + 1 < fw) out[2 * i + 1] = (h[i] + next) * 0.5f;
        }
        // A row that would end past the output is written as far as it fits.
        for (; i < n; ++i) {
            const f32 next = i + 1 < width ? h[i + 1] : h[i];
            const u64 at = base + X0 + 2 * i;
            if (at < a.outputCount) a.output[at] = h[i];
            if (X0 + 2 * i + 1 < fw && at + 1 < a.outputCount) a.output[at + 1] = (h[i] + next) * 0.5f;
        }
    };
    auto emit = [&](u32 y, const f32* top, const f32* bottom) {
        emitRow(u64(y) * 2, top);
        for (u64 i = 0; i < width; ++i) mid[i] = (top[i] + bottom[i]) * 0.5f;
        emitRow(u64(y) * 2 + 1, mid.data());
    };
    std::vector<f32> previous(half ? width : 0);
    const u32 yc = half ? std::min(ye + 1, ry1) : ye;
    for (u32 y0 = yb; y0 < yc;) {
        const u32 y1 = u32(std::min<u64>(yc, (u64(y0) / kCellSize + 1) * kCellSize));
        CoverStrip(a, y0, y1, xb, xe, strip.data());
        for (u32 y = y0; y < y1; ++y) {
            const f32* row = strip.data() + u64(y - y0) * width;
            if (!half) {
                const u64 base = u64(y) * a.rowLength;
                for (i64 x = xb; x < xe; ++x)
                    if (base + u64(x) < a.outputCount) a.output[base + u64(x)] = row[u64(x - xb)];
                continue;
            }
            if (y > yb) emit(y - 1, previous.data(), row);
            std::copy(row, row + width, previous.begin());
        }
        y0 = y1;
    }
    // The raster's last row has none below it.
    if (half && yc == ye) emit(ye - 1, previous.data(), previous.data());
}

}  // namespace

namespace Tintora {

// Registers the kernel with the CPU device (the device kernels' list calls
// it; again only replaces the function).
void VxRegisterRasterizationKernel() {
    KG::RegisterKernel("ShadingMask", "RasterizationKernel", ShadingMaskKernelSignature(), &RasterizationKernel);
}

}  // namespace Tintora

VX_NAMESPACE_END

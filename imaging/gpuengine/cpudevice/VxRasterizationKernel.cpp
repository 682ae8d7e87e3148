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

// Raises cov[x - xb] for the pixels x of [xb, xe) in row sy whose sample
// the record holds.
void CoverRecord(const f32* r, f32 sy, i64 xb, i64 xe, f32* cov) {
    // Neighbouring triangles round their shared edge each their own way: a
    // sample within 1/1000 pixel of an edge (more far from the origin, where
    // single precision is coarser) counts as on it, so no sample on a shared
    // edge falls through both.
    const f32 a[3] = {r[0], r[3], r[6]};
    f32 row[3], tolerance[3];
    for (u32 i = 0; i < 3; ++i) {
        tolerance[i] = (kEdgeTolerance + 2.5e-7f * (std::fabs(sy) + f32(xe))) * (std::fabs(a[i]) + std::fabs(r[3 * i + 1]));
        row[i] = r[3 * i + 1] * sy + r[3 * i + 2] + tolerance[i];
    }
    // The run where every edge function can be non-negative, two pixels
    // wider than its exact ends; the test below decides each sample.
    f64 lo = f64(xb), hi = f64(xe);
    for (u32 i = 0; i < 3; ++i) {
        if (a[i] == 0.0f) {
            if (!(row[i] >= 0.0f)) return;
            continue;
        }
        if (std::isnan(a[i]) || std::isnan(row[i])) return;
        const f64 root = -f64(row[i]) / f64(a[i]) - kSampleX;
        if (!std::isfinite(root)) continue;
        const f64 slack = 2.0 + std::fabs(root) * 1e-5;
        if (a[i] > 0.0f)
            lo = std::max(lo, std::floor(root - slack));
        else
            hi = std::min(hi, std::ceil(root + slack));
    }
    if (!(lo < hi)) return;
    const i64 x0 = i64(lo), x1 = i64(hi);
    const bool interior = r[9] == 1.0f && r[10] == 1.0f && r[11] == 1.0f;
    for (i64 x = x0; x < x1; ++x) {
        const f32 sx = f32(x) + kSampleX;
        f32 e0 = a[0] * sx + row[0], e1 = a[1] * sx + row[1], e2 = a[2] * sx + row[2];
        if (!(e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f)) continue;
        // Back to the edge functions themselves, at least 0.
        e0 = std::max(e0 - tolerance[0], 0.0f);
        e1 = std::max(e1 - tolerance[1], 0.0f);
        e2 = std::max(e2 - tolerance[2], 0.0f);
        const f32 sum = e0 + e1 + e2;
        // Degenerate after rounding: no weights to interpolate with.
        if (!(sum > 0.0f)) continue;
        f32 v = 1.0f;
        if (!interior) {
            const f32 inv = 1.0f / sum;
            const f32 t = (e0 * r[9] + e1 * r[10] + e2 * r[11]) * inv;
            const f32 e = (e0 * r[12] + e1 * r[13] + e2 * r[14]) * inv;
            const f32 w = (e0 * r[15] + e1 * r[16] + e2 * r[17]) * inv;
            v = VxMaskFalloff_Ref(t, e, w);
        }
        f32& c = cov[x - xb];
        if (v > c) c = v;
    }
}

// Coverage of raster row y for pixels [xb, xe) into cov (xe - xb values).
void CoverRow(const SRasterArgs& a, u32 y, i64 xb, i64 xe, f32* cov) {
    std::fill(cov, cov + (xe - xb), 0.0f);
    if (!a.grid || !a.records || a.cellsX == 0) return;
    const f32 sy = f32(y) + kSampleY;
    const u64 cy = y / kCellSize;
    for (i64 cx = xb / kCellSize; cx * kCellSize < xe && u64(cx) < a.cellsX; ++cx) {
        const u64 cell = cy * a.cellsX + u64(cx);
        if (cell >= a.cellsPerLayer) break;
        const i64 pb = std::max<i64>(xb, cx * kCellSize), pe = std::min<i64>(xe, (cx + 1) * kCellSize);
        f32* out = cov + (pb - xb);
        for (u32 layer = 0; layer < a.layers; ++layer) {
            const u64 at = u64(layer) * a.cellsPerLayer + cell;
            if (at >= a.gridCells) break;
            const u32* slots = a.grid + at * kCellSlots;
            u32 n = 255;
            bool last = slots[255] != kEmptySlot;
            if (slots[254] == kEmptySlot) {
                n = slots[255] == kEmptySlot ? 0 : std::min<u32>(slots[255], 254);
                last = false;
            }
            for (u32 i = 0; i < n + (last ? 1 : 0); ++i) {
                const u32 k = i < n ? slots[i] : slots[255];
                if (k >= a.recordCount) continue;
                CoverRecord(a.records + u64(k) * kDeviceRecordFloats, sy, pb, pe, out);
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
    std::vector<f32> cov(width);

    if (a.half[0] == 0 && a.half[1] == 0) {
        for (u32 y = yb; y < ye; ++y) {
            CoverRow(a, y, xb, xe, cov.data());
            const u64 base = u64(y) * a.rowLength;
            for (i64 x = xb; x < xe; ++x)
                if (base + u64(x) < a.outputCount) a.output[base + u64(x)] = cov[u64(x - xb)];
        }
        return;
    }

    // Half mode: raster pixel i stands for frame pixel 2i.
    const u32 fw = std::min(a.half[0], a.frame[2]), fh = std::min(a.half[1], a.frame[3]);
    std::vector<f32> below(width);
    CoverRow(a, yb, xb, xe, cov.data());
    for (u32 y = yb; y < ye; ++y) {
        const bool more = y + 1 < ry1;
        if (more) CoverRow(a, y + 1, xb, xe, below.data());
        const f32* top = cov.data();
        const f32* bottom = more ? below.data() : cov.data();
        for (u32 dy = 0; dy < 2; ++dy) {
            const u64 Y = u64(y) * 2 + dy;
            if (Y >= fh) break;
            const u64 base = Y * a.rowLength;
            for (u64 X = u64(xb) * 2; X < fw; ++X) {
                const u64 i = (X >> 1) - u64(xb);
                if (i >= width) break;
                const u64 j = i + 1 < width ? i + 1 : i;
                f32 v = top[i];
                if (X & 1) v = (top[i] + top[j]) * 0.5f;
                if (dy) {
                    f32 u = bottom[i];
                    if (X & 1) u = (bottom[i] + bottom[j]) * 0.5f;
                    v = (v + u) * 0.5f;
                }
                if (base + X < a.outputCount) a.output[base + X] = v;
            }
        }
        cov.swap(below);
    }
}

}  // namespace

// Registers the kernel with the CPU device (once per process is enough;
// again only replaces the function).
void VxRegisterRasterizationKernel() {
    KG::RegisterKernel("ShadingMask", "RasterizationKernel", ShadingMaskKernelSignature(), &RasterizationKernel);
}

VX_NAMESPACE_END

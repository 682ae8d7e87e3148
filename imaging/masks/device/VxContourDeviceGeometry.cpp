// The device rasteriser's geometry: the feather band and the interior of a
// contour as triangle records of edge functions and vertex values, and a
// grid of 32 x 32-pixel cells listing the records that may touch each cell.
#include <GL/glu.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/device/detail/VxDeviceGeometry.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using CContour = CVxShadingMask::CContour;

namespace {

std::atomic<u64> g_CellGridLimit{kMaxDeviceArrayBytes};

void* Allocate(u64 bytes) {
    if (bytes > SIZE_MAX) throw std::bad_alloc();
    // At least one byte is requested, so a null result can only mean failure. Blocks are released
    // with std::free.
    void* p = std::malloc(size_t(bytes ? bytes : 1));
    if (!p) throw std::bad_alloc();
    return p;
}

// floor(v) as a cell index held within [-1, limit], so that values far
// off the grid (or huge ones) keep their side without an overflowing cast.
i32 CellOf(f32 v, i32 limit) {
    const f32 f = std::floor(v);
    // The negated test also sends NaN to -1, so the cast below only sees values within range.
    if (!(f >= -1.0f)) return -1;
    if (f >= f32(limit)) return limit;
    return i32(f);
}

struct SVertex {
    f32 x, y;
    // Borrowed from the caller's arrays, which need to last only for one AddDeviceTriangle call.
    const f64* values;
};

}  // namespace

void VxSetCellGridLimit(u64 bytes) { g_CellGridLimit.store(bytes ? bytes : kMaxDeviceArrayBytes, std::memory_order_relaxed); }
u64 VxGetCellGridLimit() { return g_CellGridLimit.load(std::memory_order_relaxed); }

void CContour::BuildDeviceGeometry(const u32 size[2], const f64 scale[2], const f64 offset[2]) {
    Tessellate();
    const CVx2Vector s(scale[0], scale[1]), o(offset[0], offset[1]);
    const CVx2Vector ds = s - m_vDeviceScale, dof = o - m_vDeviceOffset;
    // The limits apply to squared distances, so a scale or offset that moved by less than about
    // 3.2e-5 reuses the existing records and grid. The raster size must match exactly.
    if (m_bDeviceGeometryValid && ds.x * ds.x + ds.y * ds.y < 1e-9 && dof.x * dof.x + dof.y * dof.y < 1e-9 && size[0] == m_nDeviceWidth &&
        size[1] == m_nDeviceHeight)
        return;
    m_bDeviceGeometryValid = true;
    m_vDeviceScale = s;
    m_vDeviceOffset = o;
    m_nDeviceWidth = size[0];
    m_nDeviceHeight = size[1];
    // Rounds up in 64 bits so that a size near the 32-bit limit cannot wrap. With 32-pixel cells,
    // 1920 pixels need 60 cells and 1921 need 61.
    m_nCellsX = u32((u64(size[0]) + kCellSize - 1) / kCellSize);
    m_nCellsY = u32((u64(size[1]) + kCellSize - 1) / kCellSize);
    m_nDeviceRecordCount = 0;
    m_bCellGridOverflow = false;

    u64 n = 0;
    auto* first = m_VertexPairs.GetHead();
    for (auto* c = first; c; c = c->pNext) {
        const auto* d = c->pNext ? c->pNext : first;
        // Counts what the band loop below will add: one triangle for each detached end of an edge,
        // with the last pair joined back to the first. The total is an upper bound, as
        // AddDeviceTriangle may drop some.
        n += u64(c->pData->m_bDetached) + u64(d->pData->m_bDetached);
    }
    for (auto* p = m_Primitives.GetHead(); p; p = p->pNext) {
        const u64 count = p->pData->m_Vertices.GetCount();
        n += p->pData->m_nMode == GL_TRIANGLES ? count / 3 : (count > 2 ? count - 2 : 0);
    }

    std::free(m_pDeviceRecords);
    // Cleared before the new allocations, so one that throws leaves no dangling pointer to free
    // again.
    m_pDeviceRecords = nullptr;
    std::free(m_pCellGrid);
    m_pCellGrid = nullptr;
    m_nCellLayers = 0;
    m_nDeviceRecordCapacity = 0;
    m_pDeviceRecords = static_cast<f32*>(Allocate(n * kDeviceRecordBytes));
    m_nDeviceRecordCapacity = n;
    const u64 cells = u64(m_nCellsX) * m_nCellsY;
    if (cells == 0) return;
    // Starts with one layer per 256 records of the average cell. For 2040 cells, 1,044,480 records
    // average 512 and give 2 layers; crowded cells add more later.
    m_nCellLayers = u32(std::max<u64>(1, (n / cells) >> 8));
    const u64 gridBytes = cells * m_nCellLayers * kCellBytes;
    m_pCellGrid = static_cast<u32*>(Allocate(gridBytes));
    // All-ones bytes mark each slot as empty, the state AddRecordToCell expects of a new layer.
    std::memset(m_pCellGrid, 0xFF, size_t(gridBytes));

    for (auto* c = first; c; c = c->pNext) {
        const SVertexPair& p = *c->pData;
        const SVertexPair& q = *(c->pNext ? c->pNext : first)->pData;
        // The first value runs from 1 on the inner outline to 0 on the outer one. When both ends
        // are detached, this triangle and the next share the diagonal from p's outer to q's inner
        // point and fill the quad.
        if (p.m_bDetached) {
            const f64 a0[3] = {1.0, p.m_dFalloffExponent, p.m_dFalloffWeight};
            const f64 a1[3] = {0.0, p.m_dFalloffExponent, p.m_dFalloffWeight};
            const f64 a2[3] = {1.0, q.m_dFalloffExponent, q.m_dFalloffWeight};
            AddDeviceTriangle(&p.m_vInner, &p.m_vOuter, &q.m_vInner, a0, a1, a2);
        }
        if (q.m_bDetached) {
            // If p is not detached its inner point is the start of the band, so that corner
            // carries 1 and a single triangle covers the edge.
            const f64 a0[3] = {p.m_bDetached ? 0.0 : 1.0, p.m_dFalloffExponent, p.m_dFalloffWeight};
            const f64 a1[3] = {0.0, q.m_dFalloffExponent, q.m_dFalloffWeight};
            const f64 a2[3] = {1.0, q.m_dFalloffExponent, q.m_dFalloffWeight};
            AddDeviceTriangle(p.m_bDetached ? &p.m_vOuter : &p.m_vInner, &q.m_vOuter, &q.m_vInner, a0, a1, a2);
        }
    }

    static const f64 kInterior[3] = {1.0, 1.0, 1.0};
    std::vector<const CVx2Vector*> v;
    for (auto* pn = m_Primitives.GetHead(); pn; pn = pn->pNext) {
        const SPrimitive& prim = *pn->pData;
        v.clear();
        for (auto* vn = prim.m_Vertices.GetHead(); vn; vn = vn->pNext) v.push_back(vn->pData);
        if (prim.m_nMode == GL_TRIANGLES) {
            for (size_t i = 0; i + 2 < v.size(); i += 3) AddDeviceTriangle(v[i + 2], v[i + 1], v[i], kInterior, kInterior, kInterior);
        } else if (prim.m_nMode == GL_TRIANGLE_FAN) {
            for (size_t i = 1; i + 1 < v.size(); ++i) AddDeviceTriangle(v[0], v[i], v[i + 1], kInterior, kInterior, kInterior);
        } else if (v.size() >= 3) {
            // A strip: the pair carried on alternates which end it drops.
            const CVx2Vector* a = v[0];
            const CVx2Vector* b = v[1];
            // Vertices 0 to 4 give (0,1,2), then (2,1,3), then (2,3,4). The mixed winding does no
            // harm because AddDeviceTriangle orients each triangle itself.
            for (size_t i = 2; i < v.size(); ++i) {
                const bool even = ((i - 2) & 1) == 0;
                if (even) {
                    AddDeviceTriangle(a, b, v[i], kInterior, kInterior, kInterior);
                    a = v[i];
                } else {
                    AddDeviceTriangle(a, b, v[i], kInterior, kInterior, kInterior);
                    b = v[i];
                }
            }
        }
    }
}

void CContour::AddDeviceTriangle(const CVx2Vector* p0, const CVx2Vector* p1, const CVx2Vector* p2, const f64* a0, const f64* a1,
                                 const f64* a2) {
    // The cap keeps the highest record index at 0xFFFFFFFE, so no index can look like an empty
    // slot.
    if (!m_pCellGrid || !m_pDeviceRecords || m_nDeviceRecordCount >= std::min<u64>(m_nDeviceRecordCapacity, 0xFFFFFFFFu)) return;
    auto map = [this](const CVx2Vector* p, const f64* values) {
        return SVertex{f32(m_vDeviceScale.x * p->x + m_vDeviceOffset.x + kSampleOffsetX),
                       f32(m_vDeviceScale.y * p->y + m_vDeviceOffset.y + kSampleOffsetY), values};
    };
    SVertex A = map(p0, a0), B = map(p1, a1), C = map(p2, a2);
    // A mapping that overflows single precision gives no triangle.
    for (const SVertex* v : {&A, &B, &C})
        if (!std::isfinite(v->x) || !std::isfinite(v->y)) return;
    const f32 xmin = std::min({A.x, B.x, C.x}), xmax = std::max({A.x, B.x, C.x});
    const f32 ymin = std::min({A.y, B.y, C.y}), ymax = std::max({A.y, B.y, C.y});
    // Drops triangles narrower or lower than 1/256 pixel.
    if (!(xmax - xmin >= 0.00390625f) || !(ymax - ymin >= 0.00390625f)) return;
    const i32 gx = i32(std::min<u32>(m_nCellsX, 0x7FFFFFFF)), gy = i32(std::min<u32>(m_nCellsY, 0x7FFFFFFF));
    i32 cx0 = CellOf((xmin - 0.5f) * 0.03125f, gx), cy0 = CellOf((ymin - 0.5f) * 0.03125f, gy);
    i32 cx1 = CellOf((xmax + 0.5f) * 0.03125f, gx), cy1 = CellOf((ymax + 0.5f) * 0.03125f, gy);
    // CellOf returns -1 for before the grid and gx or gy for past it, so a triangle wholly to one
    // side is dropped here, before the clamping below could pull it into a border cell.
    if (cx0 >= gx || cy0 >= gy || cx1 < 0 || cy1 < 0) return;
    // Gives all records one winding, which makes the edge functions below positive inside. Values
    // travel with their vertex in the swap.
    if ((B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x) > 0.0f) std::swap(B, C);

    f32* r = m_pDeviceRecords + size_t(m_nDeviceRecordCount) * kDeviceRecordFloats;
    // Three edge functions x*r + y*r + r, for the sides BC, CA and AB. Each is zero on its side
    // and twice the area at the opposite vertex: with A (0,0), B (0,4), C (4,0) the first is -4x -
    // 4y + 16, which is 16 at A and 0 at B and C.
    r[0] = C.y - B.y;
    r[1] = B.x - C.x;
    r[2] = -(r[0] * C.x + r[1] * C.y);
    r[3] = A.y - C.y;
    r[4] = C.x - A.x;
    r[5] = -(r[4] * A.y + r[3] * A.x);
    r[6] = B.y - A.y;
    r[7] = A.x - B.x;
    r[8] = -(r[7] * B.y + r[6] * B.x);
    const SVertex* abc[3] = {&A, &B, &C};
    // Grouped by value, not by vertex: r[9] to r[11] hold the first value at A, B and C.
    for (u32 k = 0; k < 3; ++k)
        for (u32 i = 0; i < 3; ++i) r[9 + 3 * k + i] = f32(abc[i]->values[k]);

    cx0 = std::max(cx0, 0);
    cy0 = std::max(cy0, 0);
    cx1 = std::min(cx1, gx - 1);
    cy1 = std::min(cy1, gy - 1);
    const u32 k = m_nDeviceRecordCount;
    if (cy0 == cy1) {
        for (i32 cx = cx0; cx <= cx1; ++cx) AddRecordToCell(u32(cy0) * m_nCellsX + u32(cx), k);
    } else {
        // Each grid row gets the cells of the triangle's extent between the
        // row's own borders, where its samples lie, widened by half a pixel.
        const SVertex* V[3] = {&A, &B, &C};
        for (i32 row = cy0; row <= cy1; ++row) {
            const f32 top = f32(row) * 32.0f, bottom = top + 32.0f;
            f32 lo = INFINITY, hi = -INFINITY;
            auto note = [&](f32 x) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            };
            for (u32 i = 0; i < 3; ++i) {
                const SVertex& P = *V[i];
                const SVertex& Q = *V[(i + 1) % 3];
                if (P.y >= top && P.y < bottom) note(P.x);
                // Only an edge with ends on different sides of the line is cut, so Q.y - P.y is
                // never zero. The edge from (10,10) to (100,90) meets y = 32 at x = 34.75 and y =
                // 64 at x = 70.75, so in row 1 it needs cells 1 to 2, where its bounding box would
                // take 0 to 3.
                for (const f32 line : {top, bottom})
                    if ((P.y < line) != (Q.y < line)) note(P.x + (Q.x - P.x) * ((line - P.y) / (Q.y - P.y)));
            }
            // A row reached only through the half-pixel margin contains no part of the triangle
            // and leaves lo above hi.
            if (!(lo <= hi)) continue;
            const i32 c0 = std::max(CellOf((lo - 0.5f) * 0.03125f, gx), 0);
            const i32 c1 = std::min(CellOf((hi + 0.5f) * 0.03125f, gx), gx - 1);
            for (i32 cx = c0; cx <= c1; ++cx) AddRecordToCell(u32(row) * m_nCellsX + u32(cx), k);
        }
    }
    ++m_nDeviceRecordCount;
}

void CContour::AddRecordToCell(u32 cell, u32 record) {
    const u64 cells = u64(m_nCellsX) * m_nCellsY;
    if (!m_pCellGrid || cell >= cells) return;
    for (u32 layer = 0;; ++layer) {
        if (layer == m_nCellLayers) {
            const u64 bytes = (u64(m_nCellLayers) + 1) * cells * kCellBytes;
            // Past the largest grid the device takes the build is refused
            // as a whole; a bigger grid would only be thrown away.
            if (bytes > VxGetCellGridLimit()) {
                m_bCellGridOverflow = true;
                return;
            }
            // Layers lie one after another, so the old ones keep their offsets when copied to the
            // front. The old grid is freed only after the new one exists, so a failed allocation
            // leaves it intact.
            u32* grown = static_cast<u32*>(Allocate(bytes));
            const u64 old = u64(m_nCellLayers) * cells * kCellBytes;
            std::memcpy(grown, m_pCellGrid, size_t(old));
            std::memset(reinterpret_cast<u8*>(grown) + old, 0xFF, size_t(cells * kCellBytes));
            std::free(m_pCellGrid);
            m_pCellGrid = grown;
            ++m_nCellLayers;
        }
        u32* slots = m_pCellGrid + (u64(layer) * cells + cell) * kCellSlots;
        // While slot 254 is empty, slot 255 is the fill count, not a record. The first record sets
        // it to 1, and the 255th goes into slot 254 and turns slot 255 back to empty. The 256th
        // then takes slot 255 itself, and the next moves on a layer. A reader must test slot 254
        // before interpreting slot 255.
        if (slots[254] == kEmptySlot) {
            if (slots[255] == kEmptySlot) {
                slots[0] = record;
                slots[255] = 1;
            } else {
                const u32 at = slots[255];
                slots[at] = record;
                slots[255] = at < 254 ? at + 1 : kEmptySlot;
            }
            return;
        }
        if (slots[255] == kEmptySlot) {
            slots[255] = record;
            return;
        }
    }
}

}  // namespace Tintora

VX_NAMESPACE_END

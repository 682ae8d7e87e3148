// Triangle records and the cell grid of the device rasteriser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "../raster/RasterTestSupport.h"
#include "imaging/masks/device/detail/VxDeviceGeometry.h"

namespace {

using namespace Tintora;
using namespace Tintora::rastertest;

constexpr u32 kEmpty = 0xFFFFFFFFu;

struct SIdentity {
    const f64 scale[2] = {1.0, 1.0};
    const f64 offset[2] = {0.0, 0.0};
};

void Build(CContour& c, u32 w, u32 h, const f64* scale = nullptr, const f64* offset = nullptr) {
    static const SIdentity id;
    const u32 size[2] = {w, h};
    c.BuildDeviceGeometry(size, scale ? scale : id.scale, offset ? offset : id.offset);
}

// An empty contour's grid for w x h with room for `capacity` records, the
// mapping chosen so that a vertex lands exactly where it is given.
void EmptyGrid(CContour& c, u32 w, u32 h, u64 capacity) {
    const f64 scale[2] = {1.0, 1.0}, offset[2] = {-kSampleOffsetX, -kSampleOffsetY};
    Build(c, w, h, scale, offset);
    std::free(c.m_pDeviceRecords);
    c.m_pDeviceRecords = static_cast<f32*>(std::malloc(capacity * kDeviceRecordBytes));
    c.m_nDeviceRecordCapacity = capacity;
}

const f32* Record(const CContour& c, u32 k) { return c.m_pDeviceRecords + size_t(k) * kDeviceRecordFloats; }

// The record indices a cell lists, over every layer, as the kernel reads them.
std::vector<u32> CellList(const CContour& c, u32 cx, u32 cy) {
    std::vector<u32> out;
    const u64 cells = u64(c.m_nCellsX) * c.m_nCellsY;
    for (u32 l = 0; l < c.m_nCellLayers; ++l) {
        const u32* s = c.m_pCellGrid + (l * cells + u64(cy) * c.m_nCellsX + cx) * kCellSlots;
        if (s[254] == kEmpty) {
            const u32 n = s[255] == kEmpty ? 0 : s[255];
            out.insert(out.end(), s, s + n);
        } else {
            out.insert(out.end(), s, s + 255);
            if (s[255] != kEmpty) out.push_back(s[255]);
        }
    }
    return out;
}

bool Lists(const CContour& c, u32 cx, u32 cy, u32 k) {
    const auto l = CellList(c, cx, cy);
    return std::find(l.begin(), l.end(), k) != l.end();
}

// The kernel's inside test of a record at a sample.
bool Holds(const f32* r, f32 sx, f32 sy) {
    for (u32 i = 0; i < 3; ++i)
        if (!(r[3 * i] * sx + (r[3 * i + 1] * sy + r[3 * i + 2]) >= 0.0f)) return false;
    return true;
}

f64 Edge(const f32* r, u32 i, f64 x, f64 y) { return f64(r[3 * i]) * x + f64(r[3 * i + 1]) * y + f64(r[3 * i + 2]); }

// Whether (x, y) is a vertex of the record: two of its edge functions vanish.
bool IsVertex(const f32* r, f64 x, f64 y) {
    u32 zeros = 0;
    for (u32 i = 0; i < 3; ++i) zeros += std::fabs(Edge(r, i, x, y)) < 1e-2;
    return zeros >= 2;
}

TEST(DeviceGeometry, GridSizeAndAttachedContourGivesOnlyInteriorRecords) {
    auto m = NewMask();
    CContour& c = First(*m);
    Ring(c, {{10, 5}, {90, 5}, {90, 35}, {50, 20}, {10, 35}});
    Build(c, 100, 40);
    EXPECT_EQ(c.m_nCellsX, 4u);
    EXPECT_EQ(c.m_nCellsY, 2u);
    EXPECT_EQ(c.m_nCellLayers, 1u);
    ASSERT_EQ(c.m_nDeviceRecordCount, 3u);  // a pentagon in three triangles
    for (u32 k = 0; k < c.m_nDeviceRecordCount; ++k)
        for (u32 i = 9; i < 18; ++i) EXPECT_EQ(Record(c, k)[i], 1.0f) << k << " " << i;
}

TEST(DeviceGeometry, DetachedEndsGiveOneOrTwoBandTriangles) {
    // A square whose points are attached except the ones a case detaches;
    // the band records are those whose ramp is not 1 at every vertex.
    struct SCase {
        std::vector<u32> detached;
        u32 bandRecords;
    };
    const SCase cases[] = {{{}, 0}, {{1}, 2}, {{1, 2}, 4}, {{0, 1, 2, 3}, 8}};
    for (const SCase& t : cases) {
        auto m = NewMask();
        CContour& c = First(*m);
        Ring(c, {{20, 20}, {60, 20}, {60, 60}, {20, 60}});
        const CVx2Vector out[4] = {{10, 10}, {70, 10}, {70, 70}, {10, 70}};
        for (u32 i : t.detached) {
            PointAt(*c.m_pEditSet, i)->m_bDetached = true;
            PointAt(*c.m_pEditSet, i)->m_vOuter = out[i];
        }
        c.InvalidateOutline();
        Build(c, 100, 100);
        std::vector<u32> band;
        for (u32 k = 0; k < c.m_nDeviceRecordCount; ++k) {
            const f32* r = Record(c, k);
            if (!(r[9] == 1.0f && r[10] == 1.0f && r[11] == 1.0f)) band.push_back(k);
        }
        EXPECT_EQ(band.size(), t.bandRecords) << t.detached.size();
        if (t.detached.size() == 2) {
            // The band from point 1 to point 2: both triangles have point
            // 1's outer and point 2's inner sample as vertices.
            const f64 ox = out[1].x + kSampleOffsetX, oy = out[1].y + kSampleOffsetY;
            const f64 ix = 60 + kSampleOffsetX, iy = 60 + kSampleOffsetY;
            u32 sharing = 0;
            for (u32 k : band) sharing += IsVertex(Record(c, k), ox, oy) && IsVertex(Record(c, k), ix, iy);
            EXPECT_EQ(sharing, 2u);
        }
    }
}

TEST(DeviceGeometry, WindingIsFixedWithEachVertexKeepingItsValues) {
    CVxShadingMask::CContour c;
    EmptyGrid(c, 64, 64, 4);
    const CVx2Vector a(10, 10), b(20, 10), d(10, 20);
    const f64 va[3] = {0.1, 0.2, 0.3}, vb[3] = {0.4, 0.5, 0.6}, vd[3] = {0.7, 0.8, 0.9};
    c.AddDeviceTriangle(&a, &b, &d, va, vb, vd);  // (B - A) x (C - A) > 0: exchanged
    c.AddDeviceTriangle(&a, &d, &b, va, vd, vb);  // already in the stored winding
    ASSERT_EQ(c.m_nDeviceRecordCount, 2u);
    for (u32 k = 0; k < 2; ++k) {
        const f32* r = Record(c, k);
        const CVx2Vector* v[3] = {&a, &d, &b};
        const f64* values[3] = {va, vd, vb};
        for (u32 i = 0; i < 3; ++i) {
            for (u32 j = 0; j < 3; ++j) {
                // Twice the area at its own vertex, zero at the other two.
                EXPECT_NEAR(Edge(r, i, v[j]->x, v[j]->y), i == j ? 100.0 : 0.0, 1e-3) << k << i << j;
            }
            EXPECT_FLOAT_EQ(r[9 + i], f32(values[i][0]));
            EXPECT_FLOAT_EQ(r[12 + i], f32(values[i][1]));
            EXPECT_FLOAT_EQ(r[15 + i], f32(values[i][2]));
        }
    }
}

TEST(DeviceGeometry, ThinAndOffGridTrianglesAddNothing) {
    const f64 one[3] = {1, 1, 1};
    struct SCase {
        CVx2Vector a, b, c;
    };
    const SCase cases[] = {
        {{10, 10}, {10.003, 30}, {10.001, 50}},  // narrower than 1/256 in x
        {{10, 10}, {30, 10.003}, {50, 10.001}},  // and in y
        {{-40, 10}, {-1, 10}, {-20, 40}},        // wholly left of the raster
        {{10, -40}, {40, -1}, {20, -30}},        // wholly above it
        {{200, 10}, {260, 10}, {230, 40}},       // right of the grid
        {{NAN, 10}, {30, 10}, {20, 40}},         // not finite
        {{1e39, 10}, {30, 10}, {20, 40}},        // past single precision
    };
    for (const SCase& t : cases) {
        CVxShadingMask::CContour c;
        EmptyGrid(c, 100, 100, 1);
        c.AddDeviceTriangle(&t.a, &t.b, &t.c, one, one, one);
        EXPECT_EQ(c.m_nDeviceRecordCount, 0u) << t.a.x << " " << t.a.y;
        const u64 slots = u64(c.m_nCellsX) * c.m_nCellsY * c.m_nCellLayers * kCellSlots;
        EXPECT_TRUE(std::all_of(c.m_pCellGrid, c.m_pCellGrid + slots, [](u32 s) { return s == kEmpty; }));
    }
}

TEST(DeviceGeometry, OneRowTriangleTakesItsColumnsWithinHalfAPixel) {
    const f64 one[3] = {1, 1, 1};
    struct SCase {
        f64 x0, x1;
        u32 c0, c1;
    };
    const SCase cases[] = {{32.6, 63.3, 1, 1}, {32.4, 63.3, 0, 1}, {32.6, 63.6, 1, 2}, {5, 120, 0, 3}};
    for (const SCase& t : cases) {
        CVxShadingMask::CContour c;
        EmptyGrid(c, 128, 96, 1);
        const CVx2Vector a(t.x0, 40), b(t.x1, 40), d((t.x0 + t.x1) / 2, 50);
        c.AddDeviceTriangle(&a, &b, &d, one, one, one);
        ASSERT_EQ(c.m_nDeviceRecordCount, 1u);
        for (u32 cy = 0; cy < c.m_nCellsY; ++cy)
            for (u32 cx = 0; cx < c.m_nCellsX; ++cx)
                EXPECT_EQ(Lists(c, cx, cy, 0), cy == 1 && cx >= t.c0 && cx <= t.c1) << t.x0 << " " << cx << "," << cy;
    }
}

TEST(DeviceGeometry, TallThinDiagonalTriangleOnlyInCellsNearIt) {
    const f64 one[3] = {1, 1, 1};
    CVxShadingMask::CContour c;
    EmptyGrid(c, 320, 320, 1);
    const CVx2Vector a(5, 5), b(305, 303), d(303, 305);
    c.AddDeviceTriangle(&a, &b, &d, one, one, one);
    ASSERT_EQ(c.m_nDeviceRecordCount, 1u);
    u32 listed = 0;
    for (u32 cy = 0; cy < 10; ++cy) {
        EXPECT_TRUE(Lists(c, cy, cy, 0)) << cy;
        for (u32 cx = 0; cx < 10; ++cx) {
            if (!Lists(c, cx, cy, 0)) continue;
            ++listed;
            EXPECT_LE(std::abs(i32(cx) - i32(cy)), 1) << cx << "," << cy;
        }
    }
    EXPECT_LT(listed, 30u);  // its bounding box spans all 100
}

TEST(DeviceGeometry, FullCellLayerTakesItsLastIndexInSlot255ThenGrowsTheGrid) {
    CVxShadingMask::CContour c;
    EmptyGrid(c, 64, 32, 1);
    ASSERT_EQ(c.m_nCellLayers, 1u);
    const u32* s = c.m_pCellGrid;
    for (u32 k = 0; k < 254; ++k) c.AddRecordToCell(0, k);
    EXPECT_EQ(c.m_pCellGrid[255], 254u);  // the count while slot 254 is free
    c.AddRecordToCell(0, 254);
    s = c.m_pCellGrid;
    EXPECT_EQ(s[254], 254u);
    EXPECT_EQ(s[255], kEmpty);
    c.AddRecordToCell(0, 255);
    EXPECT_EQ(c.m_pCellGrid[255], 255u);
    EXPECT_EQ(c.m_nCellLayers, 1u);
    c.AddRecordToCell(0, 256);
    ASSERT_EQ(c.m_nCellLayers, 2u);
    s = c.m_pCellGrid;
    for (u32 k = 0; k < 256; ++k) ASSERT_EQ(s[k], k);  // layer 0 kept
    const u32* second = s + 2 * kCellSlots;            // cell 0 of layer 1
    EXPECT_EQ(second[0], 256u);
    EXPECT_EQ(second[255], 1u);
    for (const u32* other : {s + kCellSlots, s + 3 * kCellSlots})  // cell 1, both layers
        EXPECT_TRUE(std::all_of(other, other + kCellSlots, [](u32 v) { return v == kEmpty; }));
    std::vector<u32> expected(257);
    for (u32 k = 0; k < 257; ++k) expected[k] = k;
    EXPECT_EQ(CellList(c, 0, 0), expected);
}

TEST(DeviceGeometry, GridPastTheDeviceLimitStopsGrowing) {
    CVxShadingMask::CContour c;
    EmptyGrid(c, 64, 32, 1);
    VxSetCellGridLimit(2 * kCellBytes);  // one layer of two cells
    for (u32 k = 0; k < 257; ++k) c.AddRecordToCell(1, k);
    VxSetCellGridLimit(0);
    EXPECT_EQ(c.m_nCellLayers, 1u);
    EXPECT_TRUE(c.m_bCellGridOverflow);
    // A new build starts clean.
    Build(c, 64, 40);
    EXPECT_FALSE(c.m_bCellGridOverflow);
}

TEST(DeviceGeometry, EverySampleInsideATriangleFindsItInItsCell) {
    std::mt19937 rng(43);
    std::uniform_real_distribution<f64> pos(-30.0, 230.0), small(-3.0, 3.0), unit(0.0, 1.0);
    const f64 one[3] = {1, 1, 1};
    const u32 W = 200, H = 150, kTriangles = 300;
    CVxShadingMask::CContour c;
    EmptyGrid(c, W, H, kTriangles + 1);
    std::vector<std::pair<u32, u32>> missing;
    for (u32 n = 0; n < kTriangles; ++n) {
        CVx2Vector v[3];
        const u32 kind = n % 3;
        for (auto& p : v) p = CVx2Vector(pos(rng), pos(rng) * 0.75);
        if (kind == 1) {
            // Small ones around a point.
            for (u32 i = 1; i < 3; ++i) v[i] = CVx2Vector(v[0].x + small(rng), v[0].y + small(rng));
        } else if (kind == 2) {
            // Shallow ones: a long edge rising a few pixels across many cells.
            v[1] = CVx2Vector(v[0].x + 150 + 50 * unit(rng), v[0].y + 40 * unit(rng));
            v[2] = CVx2Vector(v[1].x, v[0].y - 3 * unit(rng));
        }
        const u32 before = c.m_nDeviceRecordCount;
        c.AddDeviceTriangle(&v[0], &v[1], &v[2], one, one, one);
        if (c.m_nDeviceRecordCount == before) continue;
        const f32* r = Record(c, before);
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x)
                if (Holds(r, f32(x) + 0.11f, f32(y) + 0.17f) && !Lists(c, x / 32, y / 32, before)) missing.push_back({x, y});
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " samples, first at " << missing[0].first << "," << missing[0].second;
}

TEST(DeviceGeometry, ShallowEdgeCoversTheTopOfACellRow) {
    // The edge rises 1 pixel every 100 across the top of cell row 1: the
    // row's first samples reach cells that a measure half a pixel lower
    // would not give it.
    const f64 one[3] = {1, 1, 1};
    CVxShadingMask::CContour c;
    EmptyGrid(c, 6400, 64, 1);
    const CVx2Vector a(0, 0), b(6400, 64), d(6400, 0);
    c.AddDeviceTriangle(&a, &b, &d, one, one, one);
    ASSERT_EQ(c.m_nDeviceRecordCount, 1u);
    ASSERT_TRUE(Holds(Record(c, 0), 3220.11f, 32.17f));
    EXPECT_TRUE(Lists(c, 3220 / 32, 1, 0));
}

TEST(DeviceGeometry, SameSizeAndMappingRebuildsNothing) {
    auto m = NewMask();
    CContour& c = First(*m);
    Rectangle(c, 20, 20, 60, 50, 8);
    const f64 scale[2] = {2.0, 2.0}, offset[2] = {3.0, 4.0};
    Build(c, 160, 120, scale, offset);
    ASSERT_GT(c.m_nDeviceRecordCount, 0u);
    const u32 records = c.m_nDeviceRecordCount;
    c.m_pCellGrid[0] = 0x1234;  // a mark that a rebuild would clear
    const f64 nearScale[2] = {2.0 + 1e-6, 2.0};
    Build(c, 160, 120, nearScale, offset);
    EXPECT_EQ(c.m_pCellGrid[0], 0x1234u);
    const f64 moved[2] = {3.5, 4.0};
    Build(c, 160, 120, scale, moved);
    EXPECT_NE(c.m_pCellGrid[0], 0x1234u);
    EXPECT_EQ(c.m_nDeviceRecordCount, records);
    c.m_pCellGrid[0] = 0x1234;
    Build(c, 161, 120, scale, moved);
    EXPECT_NE(c.m_pCellGrid[0], 0x1234u);
    // An edit clears the geometry through the outline.
    c.m_pCellGrid[0] = 0x1234;
    MovePoint(c, *PointAt(*c.m_pEditSet, 0), 62, 52);
    Build(c, 161, 120, scale, moved);
    EXPECT_NE(c.m_pCellGrid[0], 0x1234u);
}

TEST(DeviceGeometry, ZeroSizeGivesNoCellsAndNoRecords) {
    auto m = NewMask();
    CContour& c = First(*m);
    Rectangle(c, 20, 20, 60, 50, 8);
    Build(c, 0, 120);
    EXPECT_EQ(c.m_nCellsX, 0u);
    EXPECT_EQ(c.m_nDeviceRecordCount, 0u);
    EXPECT_EQ(c.m_pCellGrid, nullptr);
}

}  // namespace

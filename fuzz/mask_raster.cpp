// Masks as pixels from hostile bytes: a preset, a parametric shape or drawn
// points, random point edits and shape replacements, then rows of random
// ranges into buffers of exactly one row (the sanitiser sees any write past
// it). Every value stays finite and in [0, 1]; recordings stay within their
// table.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/MaskHolder.h"
#include "imaging/masks/VxShadingMask.h"

using namespace Tintora;

namespace {

using vxfuzz::Check;
using vxfuzz::SMaskHolder;
using vxfuzz::SReader;
using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;

f64 Coordinate(SReader& in) {
    const u8 kind = in.Take<u8>();
    // Kinds 0 to 7, one in 32, take eight raw bytes as a double; the rest take two bytes and give
    // -512 to just under 512 in steps of 1/64.
    if (kind < 8) return in.Take<f64>();  // anything, NaN and infinities included
    return f64(in.Take<i16>()) / 64.0;
}

// Gives null for an empty edit set, which callers have to test; otherwise any index is valid
// because it wraps.
CPointPair* PointAt(CContour& c, u32 i) {
    const u32 n = c.m_pEditSet->m_Points.GetCount();
    if (n == 0) return nullptr;
    auto* node = c.m_pEditSet->m_Points.GetHead();
    // The test uses i before the decrement, so the loop makes exactly i hops. With 3 points, index
    // 7 wraps to 1 and one hop reaches the second point.
    for (i %= n; i--;) node = node->pNext;
    return node->pData;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SReader in{data, size};
    const u8 type = in.Take<u8>() % 6;
    // Value 5 folds back to type 0, so that type comes up for two of the six remainders.
    SMaskHolder m{new CVxShadingMask(type < 5 ? type : 0)};
    CVxShadingMask& mask = *m.p;
    CContour& c = *mask.GetData()->GetAt(0);
    mask.m_dMidpoint = Coordinate(in);
    mask.m_dRoundness = Coordinate(in);
    mask.m_dFeather = Coordinate(in);
    const u32 points = in.Take<u8>() % 24;
    for (u32 i = 0; i < points; ++i) {
        auto* p = new CPointPair(CVx2Vector(Coordinate(in), Coordinate(in)), 0.0);
        c.m_pEditSet->m_Points.AddTail(p);
    }
    if (in.Take<u8>() & 1) {
        // Copied after the points are added, so both contours start with the same shape and differ
        // in sign. Later edits pick either one.
        auto* second = new CContour(c);
        second->m_bPositive = false;
        mask.GetData()->Add(second);
    }
    const u32 edits = in.Take<u8>() % 16;
    for (u32 e = 0; e < edits && in.n; ++e) {
        CContour& target = *mask.GetData()->GetAt(in.Take<u8>() % mask.GetData()->GetCount());
        CPointPair* p = PointAt(target, in.Take<u8>());
        const u8 op = in.Take<u8>() % 10;
        // With no point to edit, operations 0 to 5 fall through to the last branch and only move
        // the evaluation time, as operation 9 does.
        if (p && op < 6) {
            switch (op) {
                case 0:
                    p->m_vInner = CVx2Vector(Coordinate(in), Coordinate(in));
                    break;
                case 1:
                    p->m_bDetached = true;
                    p->m_vOuter = CVx2Vector(Coordinate(in), Coordinate(in));
                    break;
                case 2:
                    p->m_bSpline = !p->m_bSpline;
                    break;
                case 3:
                    p->m_vInnerNextTangent = p->m_vOuterPrevTangent = CVx2Vector(Coordinate(in), Coordinate(in));
                    break;
                case 4:
                    p->m_dFalloffExponent = Coordinate(in);
                    p->m_dFalloffWeight = Coordinate(in);
                    break;
                default:
                    target.m_pActivePoint = p;
                    break;
            }
            // The cases above write the fields directly, so the contour has to be told that its
            // outline is stale; otherwise the raster could be made from the old shape.
            target.InvalidateOutline();
        } else if (op == 6) {
            // Sets one of the times 0 to 7 before the shape is replaced, so replacements happen at
            // different times.
            target.EvaluateAt(f64(in.Take<u8>() % 8));
            const f64 frame[2] = {Coordinate(in), Coordinate(in)};
            target.ReplaceWithPreset(1 + in.Take<u8>() % 3, frame);
        } else if (op == 7) {
            target.KeyAtCurrentTime(in.Take<u8>() & 1);
        } else if (op == 8) {
            // The target may be c itself, so replacing a contour with its own shape has to work.
            target.ReplaceWithShapeOf(c);
        } else {
            target.EvaluateAt(f64(in.Take<u8>() % 8));
        }
    }
    if (in.Take<u8>() & 1) {
        mask.m_dWidth = Coordinate(in);
        mask.m_dHeight = Coordinate(in);
    }
    const bool record = in.Take<u8>() & 1;
    // The four values are read in order and not sorted, so the rectangle may be empty or inverted.
    const i32 rect[4] = {in.Take<i16>(), in.Take<i16>(), in.Take<i16>(), in.Take<i16>()};
    // Comes after the last edit and size change, and before any row is rasterised.
    mask.PrepareRaster(rect, record);
    const u32 rows = in.Take<u8>() % 12;
    for (u32 r = 0; r < rows; ++r) {
        const u32 width = in.Take<u8>() % 97;
        const f64 y = Coordinate(in), x0 = Coordinate(in), x1 = Coordinate(in);
        // The width is 0 to 96; at zero the vector is empty and its data pointer may be null.
        std::vector<f32> row(width, 0.0f);
        mask.RasterizeCPU(y, x0, x1, width, 0, row.data(), false);
        // NaN fails both comparisons, so this covers finiteness as well as the range.
        for (f32 v : row) Check(v >= 0.0f && v <= 1.0f);
        // The same row again as a recording: no pixel buffer, and the row index r counts up from 0
        // in step with the loop.
        if (record) mask.RasterizeCPU(y, x0, x1, width, r, nullptr, true);
    }
    if (record && mask.m_pRowSpanEnd) {
        Check(mask.m_pRowSpanEnd[0] == 0);
        Check(mask.m_nSpanCount <= mask.m_nSpanCapacity);
    }
    // A drag of the active point must find it alive.
    if (c.m_pActivePoint) {
        bool alive = false;
        // Only addresses are compared and the active pointer is never followed, so the search
        // itself is valid even if that point has been freed. The edit set is searched first, then
        // the stored point sets until a match turns up.
        for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) alive |= n->pData == c.m_pActivePoint;
        for (auto* s = c.m_PointSets.GetHead(); s && !alive; s = s->pNext)
            for (auto* n = s->pData->m_Points.GetHead(); n; n = n->pNext) alive |= n->pData == c.m_pActivePoint;
        Check(alive);
    }
    return 0;
}

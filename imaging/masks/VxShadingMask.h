#pragma once
// Tintora::CVxShadingMask: a grading layer's region. Closed contours of
// points with an inner and an outer edge, every point attribute a keyframed
// curve, and per contour a time line of point sets. The content (CData) is
// shared copy-on-write with undo snapshots; the contours cache their
// outline (Bezier edges sampled by subdivision) and its triangulation.
//
// A point's seventeen curves, in the order every operation visits them:
// inner x, y; inner previous tangent x, y; inner next tangent x, y; outer
// x, y; outer previous tangent x, y; outer next tangent x, y; falloff
// exponent; falloff weight; detached; spline; smooth. Tangents are half the
// offset to the Bezier control point. Two key times within 1e-9 are one key.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxCompactArray.h"
#include "imaging/foundation/containers/VxList.h"
#include "imaging/foundation/maths/VxVector.h"
#include "imaging/foundation/objects/VxRunTimeTypeInfo.h"
#include "imaging/foundation/objects/VxUndoableObject.h"
#include "imaging/foundation/objects/VxUniqueObject.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/model/VxShadingMaskInterface.h"
#include "imaging/masks/VxBlockPool.h"
#include "imaging/masks/VxTransformationWidget.h"
#include "imaging/storage/VxStorage.h"

namespace KG {
class Device;
}
namespace PN {
class CachedDeviceMemory;
}

VX_NAMESPACE_BEGIN

class CVxError;
class CVxHugeInteger;
class CVxXMLFile;

namespace Tintora {

/// A shading mask: type 0 drawn, 1 to 3 a preset still to be built, 4
/// parametric (midpoint, roundness, feather). Reference counted: the creator
/// holds one share and releases it with Release. One thread at a time per
/// mask; snapshots (GetUndoData) may be released on any thread.
class VX_API CVxShadingMask : public CVxUniqueObject,
                              public IVxShadingMask,
                              public CVxRunTimeTypeInfo,
                              public IVxXMLObject,
                              public IVxXMLObjectFactory {
    VX_DECLARE_CLASS_ID(CVxShadingMask);

    class CContour;

    /// The mask's content: owned contours, the name and the active contour.
    /// Shared by the mask and its snapshots (Release, never delete); change
    /// it only after the mask's MakeDataUnique.
    class VX_API CData : public CVxCompactArray<CContour>, public CVxUndoData {
        VX_DECLARE_CLASS_ID(CData);

        CData();
        // Deep: every contour copied; the active contour is the copy's.
        CData(const CData& other);
        CData& operator=(const CData&) = delete;
        ~CData() override;

        // Deletes every contour and frees the slots; no active contour.
        void DeleteAllContours();
        u64 GetMemorySize() const override;

        CVxString m_sName;
        CContour* m_pActiveContour = nullptr;
    };

    /// One closed contour: a time line of point sets, the active point, the
    /// widget and the outline and triangulation caches. Owned by its data.
    class VX_API CContour {
    public:
        class CPointPair;
        struct SVertexPair;
        struct SPrimitive;
        struct SWidgetPosition;
        class CWidget;
        struct SRasterCache;
        struct SRasterCacheDeleter {
            void operator()(SRasterCache* cache) const;
        };

        // The outline's nodes come from the contour's own pool.
        using VertexPairList = CVxList<SVertexPair, CVxPoolAllocator<SVertexPair>>;
        using VertexPairNode = VertexPairList::SNode;

        /// One point: inner and outer position with tangents, falloff and
        /// three flags, each keyframed. Owned by its point set.
        class VX_API CPointPair {
        public:
            enum ECurve : u32 {
                kInnerX = 0,
                kInnerY,
                kInnerPrevX,
                kInnerPrevY,
                kInnerNextX,
                kInnerNextY,
                kOuterX,
                kOuterY,
                kOuterPrevX,
                kOuterPrevY,
                kOuterNextX,
                kOuterNextY,
                kFalloffExponent,
                kFalloffWeight,
                kDetached,
                kSpline,
                kSmooth,
                kCurveCount,
                kValueCurveCount = kDetached,
            };

            // Both edges at the position, one key per curve at time.
            CPointPair(const CVx2Vector& position, f64 time);
            // Values, curves, selection and keyed flags; no outline link.
            CPointPair(const CPointPair& other);
            CPointPair& operator=(const CPointPair&) = delete;
            ~CPointPair();

            u64 GetMemorySize() const;
            CVxAnimation& Curve(u32 index) { return m_aCurves[index]; }
            const CVxAnimation& Curve(u32 index) const { return m_aCurves[index]; }
            // The current value that curve index keys (flags as 0 or 1).
            f64 GetCurrentValue(u32 index) const;

            // ---- keys ----
            // The current values as keys at t (a replaced key keeps its flag).
            void StoreKeys(f64 t);
            void EvaluateAt(f64 t);
            // Never removes the last key.
            void DeleteKeyAt(f64 t);
            void MoveKeyAt(f64 from, f64 to);
            void SetKeyFlagAt(f64 t, u8 flag);
            bool HasKeyAt(f64 t, u8* flag) const;
            void CopyKey(const CPointPair& source, f64 from, f64 to, u8 flag);
            void MergeKeys(const CPointPair& source);
            void DeleteKeysAfter(f64 t);
            void DeleteKeysBefore(f64 t);
            void ClearKeys();
            void ShiftKeyTimes(f64 offset, bool animatedOnly);
            void MapKeyTimes(CVxAnimation::IMapper& mapper, bool forward, bool animatedOnly);
            bool IsAnimated() const { return m_aCurves[kInnerX].GetKeyCount() > 1; }
            f64 GetFirstKeyTime(u32* kind) const;
            f64 GetLastKeyTime() const;
            f64 GetNextKeyTime(f64 t, u32* kind) const;
            // Index of the inner x key within 1e-9 of t (strictly below when
            // strict), else CVxAnimation::kNone.
            u32 FindKeyAt(f64 t, bool strict) const;

            // ---- XML ----
            void WriteXML(CVxString& out, u32 indent, bool withAnimation) const;
            // On the <point> start tag; returns on its end tag. Null for an
            // element without children, or without inner (error reported).
            static CPointPair* ReadXML(CVxXMLFile& reader, CVxError** ppError);

            CVx2Vector m_vInner;
            CVx2Vector m_vInnerPrevTangent;
            CVx2Vector m_vInnerNextTangent;
            CVx2Vector m_vOuter;
            CVx2Vector m_vOuterPrevTangent;
            CVx2Vector m_vOuterNextTangent;
            f64 m_dFalloffWeight = 0.5;
            f64 m_dFalloffExponent = 1.0;
            bool m_bDetached = false;
            bool m_bSpline = false;
            bool m_bSmooth = false;
            bool m_bInnerSelected = false;
            bool m_bOuterSelected = false;
            // The outline node after this point's own record; valid until
            // the next BuildOutline.
            VertexPairNode* m_pVertexPairLink = nullptr;
            bool m_bKeyedAtTime = true;

        private:
            friend class CContour;
            struct SUnfilled {};
            // No keys at all: the reader fills every curve itself.
            explicit CPointPair(SUnfilled) {}
            // scratch: two curves the caller keeps for a run of points.
            static CPointPair* ReadXML(CVxXMLFile& reader, CVxError** ppError, CVxAnimation* scratch);
            // Curve index in the point's modes, one key at time 0 holding
            // the current value.
            void FillDefault(u32 index);

            CVxAnimation m_aCurves[kCurveCount];
        };

        /// The points from a start time on. Owned by its contour.
        struct VX_API SPointSet {
            SPointSet() = default;
            SPointSet(const SPointSet&) = delete;
            SPointSet& operator=(const SPointSet&) = delete;
            ~SPointSet();

            CVxList<CPointPair> m_Points;
            f64 m_dStartTime = 0.0;
            bool m_bHasSelection = false;
            // Most recently used first, at most five.
            CVxList<SWidgetPosition> m_WidgetPositions;
        };

        /// One outline sample: inner and outer edge at the same place.
        struct VX_API SVertexPair {
            CVx2Vector m_vInner;
            CVx2Vector m_vOuter;
            f64 m_dT = 1.0;
            f64 m_dFalloffExponent = 1.0;
            f64 m_dFalloffWeight = 0.5;
            u32 m_nQuadClass = 0;
            bool m_bDetached = false;
        };

        /// One GL primitive of the triangulation; the vertices point into the
        /// outline or the combined vertices (not owned).
        struct VX_API SPrimitive {
            u32 m_nMode = 0;
            CVxList<CVx2Vector> m_Vertices;
        };

        /// A remembered widget placement for one selection of edges.
        struct VX_API SWidgetPosition {
            SWidgetPosition();
            SWidgetPosition(const SWidgetPosition& other);
            SWidgetPosition& operator=(const SWidgetPosition&) = delete;
            ~SWidgetPosition();

            // Bit 2i: inner edge of point i; 2i + 1: outer edge of a
            // detached point i; bit 2n always.
            CVxHugeInteger* m_pSelection;
            f64 m_dX = 0.0;
            f64 m_dY = 0.0;
            f64 m_dAngle = 0.0;
        };

        /// Where a row crosses one edge of a feather band.
        struct SSpanEnd {
            f32 m_fX;
            f32 m_fRamp;  // 1 on the inner edge, 0 on the outer edge
            f32 m_fExponent;
            f32 m_fWeight;
            u32 m_nInnerEdge;
        };

        /// The part of a row inside one band piece; m_Left.m_fX <= m_Right.m_fX.
        struct SSpan {
            SSpanEnd m_Left;
            SSpanEnd m_Right;
        };

        /// The contour's on-screen handle; owned by the contour.
        class VX_API CWidget : public CVxTransformationWidget {
        public:
            explicit CWidget(CContour* contour) : CVxTransformationWidget(true, true, true), m_pContour(contour) {}
            CWidget(const CWidget& other, CContour* contour) : CVxTransformationWidget(other), m_pContour(contour) {}
            // The target operations edit the contour's points about the
            // widget's position, in its rotated frame.
            bool HasSelection() override;
            void Translate(const f64 delta[2], u8 edgeMode, bool createKeys) override;
            void Scale(const f64 factors[2], u8 edgeMode, bool createKeys) override;
            void Shear(const f64 amounts[2], u8 edgeMode, bool createKeys) override;
            void Rotate(const f64* angle, u8 edgeMode, bool createKeys) override;
            void Feather(f64 amount, u8 edgeMode, bool createKeys) override;

            CContour* m_pContour;
        };

        CContour();
        // Points, sets and editing state; caches empty; no editor link.
        CContour(const CContour& other);
        CContour& operator=(const CContour&) = delete;
        virtual ~CContour();

        u64 GetMemorySize() const;
        // Keeps only the edit set at time 0 (selectedOnly false) and gives
        // every processed point one key per curve; notifies the link.
        void RemoveAnimation(bool selectedOnly);
        // Clears the outline (and so everything built on it) and takes a
        // new change stamp. Every edit of points calls it.
        void InvalidateOutline();
        u64 GetChangeStamp() const { return m_uChangeStamp; }
        void NotifyLink();

        // ---- evaluation and keys ----
        void EvaluateAt(f64 t);
        f64 GetFirstKeyTime(bool selectionOnly, u32* kind) const;
        f64 GetNextKeyTime(f64 t, bool selectionOnly, u32* kind) const;
        void DeleteKeyAt(f64 t, bool selectionOnly);
        void DeleteKeyAtCurrentTime(bool selectionOnly);
        void MoveKeyAt(f64 from, f64 to, bool selectionOnly);
        void CopyKeys(f64 from, f64 to, u8 flag);
        // Does nothing (no notification) without a set or a keyed point.
        void ReduceKeys(f64 from, f64 to, f64 tolerance);
        void ShiftKeyTimes(f64 offset, bool animatedOnly);
        void MapKeyTimes(CVxAnimation::IMapper& mapper, bool forward, bool animatedOnly);
        void DeleteSelectedPoints(bool force);
        bool IsAnimated() const;
        f64 GetNextSetStartTime() const;
        // The last set starting at or before t (the first set when t is
        // before them all, as evaluation chooses).
        SPointSet* SetInForce(f64 t) const;

        // ---- geometry ----
        // Rebuilds the outline when it is not valid: the records P1, the
        // samples of P1 to P2, P2, ..., the samples of Pn-1 to P0 and P0.
        void BuildOutline();
        // The interior samples of the segment p to q between the records
        // of nodes a and b (BuildOutline calls it with 0, 1 and level 0).
        void SubdivideSegment(const CPointPair& p, const CPointPair& q, VertexPairNode* a, VertexPairNode* b, f64 t0, f64 t1, i32 level);
        // BuildOutline, then the GLU triangulation (nonzero winding) of the
        // inner outline when it is not valid.
        void Tessellate();
        // The triangulated area of the inner outline; 0 without primitives.
        f64 GetArea();
        void UpdateWidgetPlacement(bool reset);
        // ---- selection, hit tests and insertion ----
        // edge: 0 inner, 1 outer, anything else both. mode: 0 replace, 2
        // remove, 3 toggle, anything else add. Distances in mask units.
        using PointNode = CVxList<CPointPair>::SNode;
        void SelectAll(bool select);
        void SelectNearest(const f64 pos[2], f64 maxDistance, i32 mode, i32 edge);
        void SelectInRect(const f64 cornerA[2], const f64 cornerB[2], i32 mode, i32 edge);
        bool HasSelection() const;
        bool IsOverPoint(const f64 pos[2], f64 maxDistance, i32 edge, bool selectedOnly) const;
        // Makes the nearest tangent handle the active one; null when none.
        bool PickTangent(const f64 pos[2], f64 maxDistance, i32 edge);
        void GetFalloff(f64* exponent, f64* weight, bool* mixed, u8 edgeMode) const;
        void SetFalloff(f64 exponent, f64 weight, u8 edgeMode, bool createKeys);
        // A non-finite delta moves nothing.
        void MoveSelected(const f64 delta[2], bool createKeys);
        void AddPoint(const f64 pos[2], f64 maxDistance, i32 edge);
        // Inserts a point into the segment after p at every key time of
        // the segment's ends; returns its node.
        PointNode* SplitSegment(PointNode* p, f64 t);
        // The query itself when nothing lies within maxDistance (segment
        // null, t 0) or the outline is too short (segment, t untouched).
        void FindNearestOutlinePoint(f64 out[2], const f64 query[2], f64 maxDistance, bool inner, PointNode** segment = nullptr,
                                     f64* t = nullptr);
        // Uses the C runtime's rand.
        bool GetRandomInteriorPoint(f64 out[2]);
        // ---- transforms of the selection (edgeMode 1: selected edges only;
        // createKeys: unkeyed points too, and the link is notified) ----
        void TranslateSelection(const CVx2Vector& delta, u8 edgeMode, bool createKeys);
        void ScaleSelection(const CVx2Vector& factors, const CVx2Vector& pivot, f64 cosAngle, f64 sinAngle, u8 edgeMode, bool createKeys);
        void ShearSelection(const CVx2Vector& amounts, const CVx2Vector& pivot, f64 cosAngle, f64 sinAngle, u8 edgeMode, bool createKeys);
        void RotateSelection(f64 angle, const CVx2Vector& pivot, u8 edgeMode, bool createKeys);
        // Moves outer edges along mitred normals (negative: inwards) and
        // detaches the points.
        void FeatherSelection(f64 amount, u8 edgeMode, bool createKeys);
        void SetSelectionPointType(bool spline, bool smooth, bool createKeys);
        void SetAllPointsType(bool spline, bool smooth, bool createKeys);
        void MoveActiveTangent(const CVx2Vector& delta, bool createKeys);
        // Whether the ray from `from` through `through` leaves the inner
        // control polygon (an even number of crossings).
        bool PointsOutward(const CVx2Vector& from, const CVx2Vector& through) const;
        // ---- drawing (immediate mode, the caller's current context) ----
        // scale: mask units to image pixels. Leaves blending and line
        // smoothing off.
        void DrawOverlay(const i32 viewport[4], const i32 imageRect[4], const f64 scale[2], bool active, bool markUnkeyed);
        // Nothing without the fog-coordinate and multitexture entries.
        void DrawCoverage(const i32 viewport[4], const i32 imageRect[4], const f64 scale[2], const i32 textureRects[8], f32 amount,
                          bool invert);

        // ---- shapes ----
        // Types 1 to 3 append a preset's points to the edit set, type 4
        // replaces them by the parametric shape; other types build nothing.
        void CreateShape(u32 type, const f64* size, f64 midpoint, f64 roundness, f64 feather);
        // A new, empty set at m_dTime between the old shape's parts before
        // and after it; keyFlag gets the flags of the keys at m_dTime.
        void OpenPointSet(u8& keyFlag);
        // Fuses the set OpenPointSet made with neighbours of its point count.
        void ClosePointSet(u8 keyFlag);
        void ReplaceWithPreset(u32 type, const f64* size);
        void ReplaceWithShapeOf(const CContour& source);
        // Keys the points taking part at m_dTime, or flips their keys' flag.
        void KeyAtCurrentTime(bool selectedOnly);

        // ---- device rasteriser ----
        // The band and interior as triangle records in raster pixels
        // (raster = scale * mask + offset) binned into 32 x 32-pixel cells;
        // rebuilt only when the outline, tessellation, mapping or size
        // changed. A size of 0 gives no cells and no records.
        void BuildDeviceGeometry(const u32 size[2], const f64 scale[2], const f64 offset[2]);
        // Positions in mask coordinates; values: ramp, falloff exponent,
        // falloff weight of each vertex. Thin, off-grid and non-finite
        // triangles add nothing.
        void AddDeviceTriangle(const CVx2Vector* p0, const CVx2Vector* p1, const CVx2Vector* p2, const f64* a0, const f64* a1,
                               const f64* a2);
        // cell: cy * m_nCellsX + cx. Grows the grid by a layer when every
        // layer of the cell is full.
        void AddRecordToCell(u32 cell, u32 record);
        // Builds the geometry for the raster, uploads it and queues the
        // device kernel into the holder's memory (w x h floats, rows of w).
        // Returns the launch status, 0xa00f0006 without memory (also for a
        // zero size or more than 4 GiB - 1 of geometry), 0xa00f0001 without
        // a kernel, or the device's negative status. Waits for nothing.
        i32 RasterizeOnDevice(std::shared_ptr<KG::Device> device, std::shared_ptr<PN::CachedDeviceMemory> holder, u32 w, u32 h,
                              const f64 scale[2], const f64 offset[2], bool half);

        // ---- CPU rasteriser ----
        // This row's spans (record) or its coverage written into rows.
        void RasterizeRow(f64 y, f64 x0, f64 x1, u32 width, u32 row, f32* rows, bool record);
        void InsertSpan(const SSpanEnd& left, const SSpanEnd& right);
        void WriteRowCoverage(f64 x0, f64 x1, u32 width, f32* values);
        // Appends this row's spans to a growing array; returns their count.
        u32 AppendSpans(SSpan*& spans, u32& count, u32& capacity) const;

        // ---- XML ----
        void WriteXML(CVxString& out, u32 indent, bool withAnimation) const;
        // On the <contour> start tag; returns on its end tag. Null for an
        // element without children.
        static CContour* ReadXML(CVxXMLFile& reader, CVxError** ppError);

        CVxKeyframeEditorInterface::ILink* m_pEditorLink = nullptr;
        f64 m_dTime = 0.0;
        bool m_bPositive = true;
        CVxList<SPointSet> m_PointSets;
        SPointSet* m_pCurrentSet = nullptr;
        SPointSet* m_pEditSet = nullptr;
        CPointPair* m_pActivePoint = nullptr;
        bool m_bActiveTangentInner = false;
        bool m_bActiveTangentNext = false;
        bool m_bOutlineValid = false;
        CVxBlockPool m_NodePool{sizeof(VertexPairList::SNode)};
        CVxBlockPool m_RecordPool{sizeof(SVertexPair)};
        VertexPairList m_VertexPairs{CVxPoolAllocator<SVertexPair>(&m_NodePool)};
        f64 m_dMinX = 0.0;
        f64 m_dMinY = 0.0;
        f64 m_dMaxX = 0.0;
        f64 m_dMaxY = 0.0;
        bool m_bTessellationValid = false;
        void* m_pTessellator = nullptr;  // a GLUtesselator
        SPrimitive* m_pOpenPrimitive = nullptr;
        CVxList<SPrimitive> m_Primitives;
        CVxList<CVx2Vector> m_CombinedVertices;
        // The device rasteriser's cache: cleared by every outline rebuild
        // and re-tessellation, filled by the device build.
        bool m_bDeviceGeometryValid = false;
        CVx2Vector m_vDeviceScale;
        CVx2Vector m_vDeviceOffset;
        u32 m_nDeviceWidth = 0;
        u32 m_nDeviceHeight = 0;
        f32* m_pDeviceRecords = nullptr;  // 18 floats per record, malloc'ed
        u32 m_nDeviceRecordCount = 0;
        u64 m_nDeviceRecordCapacity = 0;
        u32* m_pCellGrid = nullptr;  // malloc'ed
        u32 m_nCellsX = 0;
        u32 m_nCellsY = 0;
        u32 m_nCellLayers = 0;
        // A cell wanted a layer past the largest grid the device takes.
        bool m_bCellGridOverflow = false;
        // The CPU rasteriser's spans of the current row (malloc'ed), and its
        // band index and sample positions (valid while m_bRasterIndexValid;
        // BuildOutline clears it).
        SSpan* m_pSpans = nullptr;
        u32 m_nSpanCount = 0;
        u32 m_nSpanCapacity = 0;
        bool m_bRasterIndexValid = false;
        std::unique_ptr<SRasterCache, SRasterCacheDeleter> m_pRasterCache;
        CWidget* m_pWidget = nullptr;

    private:
        void ForcedReevaluation();
        void DestroySet(SPointSet* set);
        void ClearOutline();
        void ClearPrimitives();
        u64 m_uChangeStamp = 0;
        u64 m_uOutlineSamples = 0;  // interior samples of the build in progress
        SVertexPair* NewRecord();
    };

    explicit CVxShadingMask(u32 type);
    // A deep copy with a new id and name; the data is never shared.
    CVxShadingMask(const CVxShadingMask& other);
    CVxShadingMask& operator=(const CVxShadingMask&) = delete;
    ~CVxShadingMask() override;

    // The mask behind a grading's mask pointer: null when it is another
    // implementation.
    static CVxShadingMask* poFromInterface(IVxShadingMask* mask);
    static const CVxShadingMask* poFromInterface(const IVxShadingMask* mask);

    // ---- IVxXMLObject / IVxXMLObjectFactory ----
    // Nothing for an empty mask; else the <Mask> element, animation on.
    void WriteXML(CVxString& out, u32 indent) override;
    IVxXMLObject* Clone() override;
    // Drops one share of the mask; the last deletes it.
    void Release() override { CVxSharedObject::Release(); }
    IVxXMLObject* CreateFromXML(CVxXMLFile& reader) override;

    // The children of the element the reader stands on (or, for a reader
    // that has read nothing, of the whole text); returns on that element's
    // end tag. Null when neither a contour nor a parametric value came.
    // Content problems go to *ppError (the first as root, further ones as
    // children); syntax errors throw CVxXMLParseError.
    static CVxShadingMask* ReadXML(CVxXMLFile& reader, CVxError** ppError);

    // ---- IVxShadingMask ----
    IVxShadingMask* poCopy() const override;
    u32 GetKind() const override { return m_nType; }
    const CVxString& GetName() const override { return m_sObjectName; }
    bool IsEmpty() const override;
    void EvaluateAt(f64 t) override;
    void ShiftKeyTimes(f64 offset, bool animatedOnly) override;
    void MapKeyTimes(CVxAnimation::IMapper& mapper, bool forward, bool animatedOnly) override;
    void MakeDataUnique() override;
    void NotifyChanged() override { NotifyChanged(this); }
    void WriteXMLBody(CVxString& out, u32 indent, bool withAnimation) const override;
    f64 GetMidpoint() const override { return m_dMidpoint; }
    void SetMidpoint(f64 value) override;
    f64 GetRoundness() const override { return m_dRoundness; }
    void SetRoundness(f64 value) override;
    f64 GetFeather() const override { return m_dFeather; }
    void SetFeather(f64 value) override;

    // ---- undo and keys (CVxKeyframeEditorInterface) ----
    CVxUndoData* GetUndoData() override;
    void RestoreUndoData(CVxUndoData* data) override;
    bool IsAnimated() override;
    f64 GetFirstKeyTime(u32* kind) override;
    f64 GetNextKeyTime(f64 t, u32* kind) override;
    void DeleteKeyAt(f64 t) override;
    void MoveKeyAt(f64 from, f64 to) override;
    void SetEditorLink(ILink* link) override;
    ILink* GetEditorLink() override;

    // Listeners of g_ShadingMaskNotifier get the mask's type-info part (or
    // null); a throwing listener's exception passes after both locks are
    // released.
    static void NotifyChanged(CVxShadingMask* mask);

    // Replaces the content by one empty contour; keeps type and name.
    void Clear();
    u64 GetMemorySize() const;
    // ---- geometry and CPU raster ----
    // Builds a requested preset (types 1 to 3, then type 0) or the
    // parametric shape (type 4, when the size or a parameter changed) into
    // the first contour. size: frame width and height.
    void PrepareGeometry(const i32* size);
    // rect: left, top, right, bottom in pixels. Sets an unset reference
    // size, prepares the geometry and every outline; record starts a span
    // recording of rows 0, 1, ... A rectangle without area does nothing.
    void PrepareRaster(const i32* rect, bool record);
    // Writes row `row` of rows (width floats a row) at mask y, x from x0 to
    // x1, contour by contour; with record, stores the row's spans instead.
    void RasterizeCPU(f64 y, f64 x0, f64 x1, u32 width, u32 row, f32* rows, bool record);
    // ---- device raster ----
    // Sets an unset reference size, prepares the geometry and rasterises
    // the first contour only, never inverted (CContour::RasterizeOnDevice;
    // the same results, and 0xa00f0001 for a mask without contours).
    i32 RasterizeOnDevice(std::shared_ptr<KG::Device> device, std::shared_ptr<PN::CachedDeviceMemory> holder, u32 w, u32 h,
                          const f64 scale[2], const f64 offset[2], bool half);

    // Changes whenever an outline or triangulation was invalidated or a
    // parameter set: equal counts mean equal geometry.
    u64 GetChangeCount() const;
    // For callers that changed the data array itself.
    void Touch();
    // Out of range: no active contour.
    void SetActiveContour(u32 index);
    // Nearest outline point of the active contour (edge 0 inner, 1 outer,
    // else both); the query itself without an active contour.
    void FindNearestOutlinePoint(f64 out[2], const f64 query[2], f64 maxDistance, i32 edge);
    // Draw every contour over a view of the image (rectangles x0, y0, x1,
    // y1); an unset reference frame takes the image size.
    void DrawOverlay(const i32 viewport[4], const i32 imageRect[4], const i32 imageSize[2], bool markUnkeyed);
    // The interior and feather band as coverage geometry: colour (falloff
    // exponent, weight, 1 - coverage, coverage), texture units 0 and 1 at
    // textureRects' two rectangles, depth coverage times amount.
    void DrawCoverage(const i32 viewport[4], const i32 imageRect[4], const i32 imageSize[2], const i32 textureRects[8], f32 amount,
                      bool invert);

    CData* GetData() const { return m_pData; }
    CContour* GetActiveContour() const { return m_pData->m_pActiveContour; }

    CVxString m_sObjectName;
    f64 m_dWidth = 0.0;
    f64 m_dHeight = 0.0;
    u32 m_nType;
    // The CPU rasteriser's span recording (malloc'ed): row r's spans are
    // m_pSpanCache[m_pRowSpanEnd[r]] up to m_pSpanCache[m_pRowSpanEnd[r + 1]].
    u32* m_pRowSpanEnd = nullptr;
    CContour::SSpan* m_pSpanCache = nullptr;
    u32 m_nSpanCapacity = 0;
    u32 m_nSpanCount = 0;
    u32 m_nRecordedWidth = 0;
    u32 m_nRecordedHeight = 0;
    f64 m_dRecordedX0 = 0.0;
    f64 m_dRecordedX1 = 0.0;
    f64 m_dMidpoint = 50.0;
    f64 m_dRoundness = 0.0;
    f64 m_dFeather = 50.0;
    f64 m_dBuiltMidpoint;
    f64 m_dBuiltRoundness;
    f64 m_dBuiltFeather;
    i32 m_nBuiltWidth = 0;
    i32 m_nBuiltHeight = 0;

private:
    void AdoptData(CData* data);
    CData* m_pData;
    u64 m_uChangeStamp = 0;
};

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// CPU image buffer for fast pixel conversion: up to four planes of shared
// storage, rows padded to 64 bytes (128 for float) so that every row kernel
// works on whole 16-byte units, and operation recipes that run at once or
// are recorded and run later as a pipeline over row bands.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxList.h"
#include "imaging/foundation/maths/VxMatrix.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/VxCropResample.h"
#include "imaging/framebuffer/fast/VxFastFormat.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
class CVxSharedBuffer;
class CVxComplexFrameBuffer;
}  // namespace Tintora
class CVxFrameBuffer;
class CVxSimpleFrameBuffer;
class CVxPropertyList;

/// How a mosaic is to be debayered: the size it will be shown at and the
/// method (0 quick, from 2 x 2 quads; else full, with a quality fit for
/// resample). A plain value the caller owns.
struct VX_API SVxDebayerRequest {
    u64 reserved = 0;
    SVxResampleDefinition resample;
    u32 mode = 1;
};

/// A CPU image of up to four planes of shared storage with padded rows, and
/// the operations on it (conversions, arrangement, size changes), run at
/// once or recorded as recipes and run later over row bands. The caller
/// owns each buffer and whatever a method returns as new (delete it); planes
/// are shared by reference count, so clones are cheap. One thread per buffer
/// at a time; whole-frame operations spread their rows over the band runner
/// themselves, with the same bytes at every band count. False or null: the
/// operation was refused, and the buffer is as the method's comment says.
/// Members that take the hidden recipe types, the test seam and the private
/// helpers are not exported: only the library's own code calls them.
class VX_API CVxFastFrameBuffer {
public:
    // A row kernel with its parameter area, the record every builder fills
    // (imaging/framebuffer/fast/detail/VxFastRecipe.h; not exported).
    class __attribute__((visibility("hidden"))) COpRecipe;

    // Data kinds of batch steps.
    enum : u32 {
        kDataDestination = 0,  // or the caller memory
        kDataSource = 1,
        kDataThird = 2,
        kDataAccumulator = 3,
        kDataScratchA = 4,
        kDataScratchB = 5,
    };
    static constexpr u32 kMaxSteps = 16;
    // A pipeline of recipe steps over rows, run in parallel row bands
    // (imaging/framebuffer/fast/detail/VxFastRecipe.h; not exported).
    class __attribute__((visibility("hidden"))) CBatch;

    CVxFastFrameBuffer();
    CVxFastFrameBuffer(u32 width, u32 height, bool planar, u32 sampleType, u32 layout, u32 channelOrder, bool bottomUp, bool mirrored);
    ~CVxFastFrameBuffer();
    CVxFastFrameBuffer(const CVxFastFrameBuffer&) = delete;
    CVxFastFrameBuffer& operator=(const CVxFastFrameBuffer&) = delete;

    // Format and storage.
    bool Describe(u32 width, u32 height, bool planar, u32 sampleType, u32 layout, u32 channelOrder, bool bottomUp, bool mirrored);
    bool AllocatePlanes();
    bool AttachPlanes(Tintora::CVxSharedBuffer* b0, Tintora::CVxSharedBuffer* b1, Tintora::CVxSharedBuffer* b2,
                      Tintora::CVxSharedBuffer* b3);
    static bool IsBufferCompatible(const Tintora::CVxSharedBuffer* buffer, u32 width, u32 height, u32 stride, u32 sampleType, bool planar);
    void ReleasePlanes();
    void Reset();
    // Mode 1 copies the pixels, mode 2 shares them; other modes (and a
    // buffer without pixels) give a described clone. Null on exhausted memory.
    CVxFastFrameBuffer* Clone(u32 mode) const;
    void Swap(CVxFastFrameBuffer& other);
    // Sets record mode and replaces the recorded list by a deep copy of list
    // (none when null). False, with nothing changed, when a copy cannot be
    // allocated.
    bool SetRecordMode(bool mode, const CVxDeletingList<COpRecipe>* list);
    static u32 SampleTypeFromPrecision(u32 precision);
    static bool CheckLayoutOrder(u32 layout, u32 order);

    // Recipes and batches.
    // Appends a recipe (ownership passes to the list); false when the list
    // cannot be created, the recipe is then destroyed.
    __attribute__((visibility("hidden"))) bool AppendRecipe(COpRecipe* recipe);
    // Runs the recorded-style list from this buffer (the source) into dst in
    // row bands (0: one per processor); accumulator for reduction steps.
    bool RunRecipe(CVxFastFrameBuffer* dst, const CVxDeletingList<COpRecipe>* list, u32 bands, CVxFastFrameBuffer* accumulator) const;
    // Runs one recipe once over every used plane in place:
    // kernel(plane, plane, plane units, params).
    __attribute__((visibility("hidden"))) bool RunInPlace(const COpRecipe& recipe);
    // Records the recipe (record mode) or runs it in place over every plane;
    // takes it either way. False for a null recipe.
    __attribute__((visibility("hidden"))) bool RecordOrRunInPlace(COpRecipe* recipe);

    // Support operations.
    // Gives plane index a new plane when empty, replaces its channel mask when
    // mask is not 0 and, with fill, fills it with the value of a new plane (0;
    // 1.0, half 1.0 or all bits set for an alpha-only plane).
    bool AllocatePlane(u32 index, u32 mask, bool fill);
    // Gives this buffer a new description (and with allocate new planes) and
    // returns a buffer that holds the previous pixels; null, with this buffer
    // as it was, when the description is refused or memory is exhausted.
    CVxFastFrameBuffer* Redescribe(u32 width, u32 height, bool planar, u32 sampleType, u32 layout, u32 channelOrder, bool bottomUp,
                                   bool mirrored, bool allocate);

    // Pixel operations (VxFastFrameBufferOps.cpp). Each asks a builder for
    // its recipe and records it (record mode) or runs it at once; a refusal
    // returns false and leaves the buffer as it was.
    static u32 BytesPerSample(u32 sampleType);
    // 255 for 8-bit, 0xFFFFF >> type for the 16-bit kinds 4 to 11, else 0.
    static u32 MaxCodeValue(u32 sampleType);
    // The bytes of one sample of value v in a sample type, as a fill stores
    // them (integer types clamp v to [0, 1]); returns the byte count.
    static u32 FillSampleBytes(u32 sampleType, f32 value, u8 out[4]);
    bool ConvertSampleType(u32 sampleType);
    bool SetChannelOrder(u32 order);
    // Mask bit c selects logical channel c; values 0.0 to 1.0.
    bool FillChannels(u32 mask, f32 v0, f32 v1, f32 v2, f32 v3);
    // Opaque black.
    bool Clear();
    // Interleaved: one recipe in recipes[0]; planar: one plain fill per
    // selected plane k in recipes[k]. Returns the number made (0 on failure,
    // with nothing left allocated).
    __attribute__((visibility("hidden"))) u32 BuildFillRecipes(u32 mask, const f32 values[4], COpRecipe* recipes[4]) const;
    // out = in * g + o per logical channel (interleaved float).
    bool ApplyGainOffset(f32 g0, f32 o0, f32 g1, f32 o1, f32 g2, f32 o2, f32 g3, f32 o3);
    bool ApplyPower(f32 p0, f32 p1, f32 p2, f32 p3);
    bool QuantizeFloat(f32 q);
    bool QuantizeVideo10(f32 d);
    // Channels 0-2: M[r][0] c0 + M[r][1] c1 + M[r][2] c2 + M[r][3]; the fourth
    // passes. Non-float data goes through float (and stays float with
    // keepFloat).
    bool ApplyMatrix(const CVxMatrix3x4& matrix, bool keepFloat);
    bool ApplyGreyWeights(f64 wr, f64 wg, f64 wb, bool keepFloat);
    // table: 65536 entries of this buffer's sample size (caller-owned, must
    // outlive a recorded recipe).
    bool ApplyLookupTable(const void* table, bool threeChannels);
    // Every plane that another holder shares gets a copy of its own.
    bool MakePlanesUnique();
    // Runs (or records) op on float data: integer and half buffers are
    // converted to float and, unless keepFloat, back. Takes op.
    __attribute__((visibility("hidden"))) bool RunWithFloatStep(COpRecipe* op, bool keepFloat);

    // Memory import and export (VxFastFrameBufferIO.cpp).
    // Caller memory in one of 39 memory formats (0 to 38), read into rows
    // first to last of this buffer.
    struct CSourceMemory {
        u32 uFormat = 0;
        u32 uSampleType = 0;  // 0: the buffer's
        u8 bSwapBytes = 0;
        const void* pLookupTable = nullptr;  // 65536 entries over the memory's 16-bit samples
        u32 uChannelOrder = 0;               // 0: order 1
        u32 uChannelMask = 0;                // planar: the plane to fill (0: plane 0 of a one-plane buffer)
        const void* pPointer = nullptr;
        u32 uStride = 0;
        u32 uGainMode = 0;  // 1: to float with the gains; 2: even and odd rows with two gain sets
        u8 bHalfWidth = 0;
        const void* const* pRowTable = nullptr;  // entry r: memory row of buffer row r (then no pointer)
        u8 bBottomUp = 0;
        u32 uSwapUnit = 0;  // 2, 4, 5 (8 bytes), or 0 for the format's unit
        u32 uTableSampleType = 0;
        u32 uFirstRow = 0;
        u32 uLastRow = 0xFFFFFFFF;
        f32 fGains[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        u16 uBlackOffset = 0;  // format 8: subtracted, saturating at 0
    };
    // This buffer written to caller memory in export format 0 to 4.
    struct CTargetMemory {
        u32 uFormat = 0;
        u32 uSampleType = 0;  // formats 1 and 2 (0: the buffer's)
        u8 bSwapBytes = 0;
        void* pPointer = nullptr;
        u32 uStride = 0;
        u8 bBottomUp = 0;
        u32 uSwapUnit = 0;
        u32 uChannelOrder = 0;  // 1 to 24; any other value means 1
        u32 uFirstRow = 0;
        u32 uLastRow = 0xFFFFFFFF;
    };
    // Both run on the calling thread (the export as a one-band batch over the
    // memory, each memory row written exactly); a refusal returns false with
    // the buffer (or the memory) unchanged.
    bool ReadFromMemory(const CSourceMemory& source);
    bool WriteToMemory(const CTargetMemory& target) const;
    // Bytes of one memory row of a source format for width pixels (0 for an
    // unknown format), as ReadFromMemory reads it.
    static u64 SourceRowBytes(u32 format, u32 width, u32 memorySampleBytes, u32 bufferBytesPerPixel);

    // ------------------------------------------------------------------
    // Arrangement, layout, copies, mirror, clamp, statistics and the smaller
    // services (imaging/framebuffer/fast/). Operations return false and leave
    // the buffer as it was when they refuse.

    // Each mode: 0 nothing, 1 toggle the direction flag, 2 move the pixels,
    // 3 both.
    bool Mirror(u32 vertical, u32 horizontal);
    // Low and high per logical channel, in place (interleaved).
    bool ClampChannels(f32 low0, f32 high0, f32 low1, f32 high1, f32 low2, f32 high2, f32 low3, f32 high3);
    // Mask bit c: logical channel c becomes max - v (1 - v for float).
    bool InvertChannels(u32 mask);
    // Minimum and maximum of the first three logical channels (interleaved
    // float or half); padding and NaN are ignored. In record mode the step is
    // recorded and the results come from RunRecipe's accumulator.
    bool GetMinMax(f32* minR, f32* maxR, f32* minG, f32* maxG, f32* minB, f32* maxB, bool firstRowOnly);
    // Folds one 80-float statistics block of rows of this width and stride (in
    // pixels) into out (minR, maxR, minG, maxG, minB, maxB), skipping the tail
    // positions that only cover padding.
    static void FoldMinMax(const f32* block, u32 width, u32 stridePixels, u32 order, f32 out[6]);
    // Same pixel sequence cut into rows of the new width.
    bool Reshape(u32 width, u32 height);
    bool SetPlanar(bool planar);
    bool SetLayout(u32 layout, bool keepFloat);
    bool ConvertLayout(u32 sampleType, u32 layout, u32 order, bool planar);
    // destination: described (not allocated), this buffer's size.
    bool CopyTo(CVxFastFrameBuffer* destination, bool makeUnique, bool acceptDirection);
    // rect of this buffer into destination (null: this buffer) at (x, y).
    bool CopyRegion(const CVxRect& rect, CVxFastFrameBuffer* destination, i32 x, i32 y);
    // Drops the recorded list and the planes; bit 0 of flags also deletes.
    void DeleteThis(u32 flags);
    bool SetChannelTag(u32 bits);
    u32 PlaneOfChannelTag() const;
    u8* PlaneDataForMask(u32 bits) const;
    bool SetMatrix(const CVxMatrix3x4* matrix, bool second);
    CVxMatrix3x4* CopyMatrix(bool second) const;  // new, caller owns it
    // Relabels the pixels (height and bytes kept).
    bool Reinterpret(u32 width, bool planar, u32 sampleType, u32 layout, u32 order);
    // A clamped copy (or a sharing clone when nothing would change); null on
    // refusal.
    CVxFastFrameBuffer* Clamp(f32 low0, f32 high0, f32 low1, f32 high1, f32 low2, f32 high2, f32 low3, f32 high3);
    // Planar RGB to a one-channel mosaic of the pattern (1 GBRG, 2 BGGR,
    // 3 RGGB, 4 GRBG).
    bool BayerMosaic(u32 pattern, bool reuseGreenPlane, bool acceptRGBA);
    // The mosaic pattern of a one-channel mosaic (layouts 13 and 15; any
    // value is kept); false, nothing changed, for other layouts.
    bool SetBayerPattern(u32 pattern);
    // Replaces the mosaic by its RGB image: request null or of a non-zero
    // mode runs the shader machine's passes (VxInstallCPUShaderMachine) with
    // a quality fit for the request's size and, at full quality, the
    // artifact remover unless skipArtifactRemover; mode 0 builds one pixel
    // per 2 x 2 quad (enlarged back unless halfSize). The white balance of
    // properties (null: none) comes first. False, the buffer unchanged, for
    // another layout or when a step fails. Patterns above 4 count as none.
    bool Debayer(const SVxDebayerRequest* request, const CVxPropertyList* properties, u8 planarOutput, u8 halfSize, u8 skipArtifactRemover);

    static u32 ChannelsOfLayout(u32 layout);
    static u32 FourChannelLayout(u32 layout);
    bool IsLayoutOfFirstTwoTriples() const;
    static u32 StrideFor(u32 width, u32 sampleType, bool planar);
    // 0 beyond the size limits; the stride is stored when asked.
    static u64 PlaneSizeFor(u32 width, u32 height, u32 sampleType, bool planar, u32* stride);
    static u32 PrecisionFromSampleType(u32 sampleType);
    // The order's row of the channel-order table and its channel count.
    static u32 ChannelOrderCount(u32 order, u8 indices[4]);
    static u32 ChannelOrderFromPermutation(const u8 indices[4], u32 count);
    static u32 ChannelOrderWithCount(u32 order, u32 count);
    static u32 ChannelOrderBetween(u32 from, u32 to);
    // ------------------------------------------------------------------
    // Size changes (imaging/framebuffer/fast/VxFastResize.cpp). Filter codes:
    // 2 exact 2:1 and 1:2 steps, 4 linear, 5 (as reduction filter) a blend of
    // the two nearest mip levels, every other code nearest. A refusal returns
    // false: Resample and the single steps leave the buffer as it was, Resize
    // leaves it at the last size it reached.
    bool Resize(u32 width, u32 height, u32 reductionFilter, u32 enlargementFilter, bool keepFloat);
    bool Resample(u32 width, u32 height, u32 horizontalFilter, u32 verticalFilter);
    bool HalveSize(u32 outputSampleType, bool halveWidth, bool halveHeight);
    bool DoubleSize(u32 outputSampleType);
    // destination: described; it takes a resized copy of this buffer in its
    // own size, sample type, layout, order and direction.
    bool ResizeInto(u32 reductionFilter, u32 enlargementFilter, CVxFastFrameBuffer* destination, bool makeUnique, bool acceptDirection);
    // New width and height without scaling: the overlap stays centred, the
    // rest is opaque black.
    bool ResizeCanvas(u32 width, u32 height);
    // Test seam: each halving, doubling, resample and level blend reports its
    // target size, arguments (output type and axes; filters; weight) and
    // result to the sink (null: nobody listens). Not for threaded use.
    struct SResizeStep {
        u32 uKind;
        u32 uWidth;
        u32 uHeight;
        u32 uArg0;
        u32 uArg1;
        bool bOk;
    };
    enum : u32 { kResizeHalve = 1, kResizeDouble = 2, kResizeResample = 3, kResizeBlend = 4 };
    using ResizeStepSink = void (*)(void* context, const SResizeStep& step);
    __attribute__((visibility("hidden"))) static void SetResizeStepSink(ResizeStepSink sink, void* context);
    // Planes the resize steps let go of stay with the buffer for its next
    // resize (ResizeInto lends them to its work copy), so repeated resizes
    // of the same buffer allocate nothing: at most kKeptPlanes, unshared,
    // released with the buffer or by ReleaseKeptPlanes. Swap and Clone leave
    // them where they are.
    static constexpr u32 kKeptPlanes = 6;
    // Takes the planes of from that nobody else shares (from keeps none).
    void KeepPlanes(CVxFastFrameBuffer& from);
    void SwapKeptPlanes(CVxFastFrameBuffer& other);
    void ReleaseKeptPlanes();
    // ------------------------------------------------------------------

    // Bytes of plane p's data (null when absent).
    u8* PlaneData(u32 p) const;
    // Allocated, and every used plane holds the bytes the description asks
    // for: what every operation that touches pixels requires.
    bool PlanesHoldDescription() const;
    // Recording needs a description only; anything else needs the pixels.
    bool CanApply() const { return m_bRecordMode ? m_uState != 0 : PlanesHoldDescription(); }

    // Fields, read directly by the operations.
    Tintora::CVxSharedBuffer* m_pPlanes[4] = {};
    u32 m_uChannelMask[4] = {};
    u32 m_uState = 0;  // 0 empty, 1 described, 2 allocated
    u32 m_uWidth = 0;
    u32 m_uHeight = 0;
    u8 m_bPlanar = 0;
    u32 m_uSampleType = 0;
    u32 m_uLayout = 0;
    u32 m_uChannelOrder = 0;
    u8 m_bBottomUp = 0;
    u8 m_bMirrored = 0;
    u32 m_uChannels = 0;
    u32 m_uBytesPerSample = 0;
    u32 m_uBytesPerPixel = 0;
    u32 m_uStride = 0;
    u32 m_uRowBytes = 0;
    u32 m_uStrideUnits = 0;
    u32 m_uAlignmentUnits = 0;
    u32 m_uPlaneUnits = 0;
    u32 m_uPlanesUsed = 0;
    u64 m_uPlaneBytes = 0;
    CVxMatrix3x4 m_MatrixA;  // first triple (RGB) to the third triple
    CVxMatrix3x4 m_MatrixB;  // third triple back to RGB
    u32 m_uMosaicPattern = 0;
    u32 m_uChannelTag = 0;
    u8 m_bKeepRecipeOnDescribe = 0;
    u8 m_bRecordMode = 0;
    CVxDeletingList<COpRecipe>* m_pRecorded = nullptr;  // owned

private:
    // The smallest kept plane that fits planeBytes, or null.
    __attribute__((visibility("hidden"))) Tintora::CVxSharedBuffer* TakeKeptPlane(u64 planeBytes);
    Tintora::CVxSharedBuffer* m_pKept[kKeptPlanes] = {};
    __attribute__((visibility("hidden"))) void DestroyRecorded();
    __attribute__((visibility("hidden"))) static CVxDeletingList<COpRecipe>* CopyList(const CVxDeletingList<COpRecipe>* list, bool& ok);
    __attribute__((visibility("hidden"))) static bool PlaneFits(const Tintora::CVxSharedBuffer* b, u64 planeBytes);
    // Bytes from the data start to the end of the allocation (0 without data).
    __attribute__((visibility("hidden"))) static u64 UsableBytes(const Tintora::CVxSharedBuffer* b);

    // --- Exchange with the other frame buffers (framebuffer/complex).
public:
    // A default buffer that then shares the frame's storage
    // (ShareFrameBufferStorage); left described, or empty, when it cannot.
    explicit CVxFastFrameBuffer(const CVxFrameBuffer& frameBuffer);
    // Describes this buffer after a complex frame buffer and attaches its
    // storage when the rows fit as they are; false (described) otherwise.
    bool ShareFrameBufferStorage(const CVxFrameBuffer& frameBuffer);
    // An empty buffer takes the frame's pixels: shared when it can, else read.
    bool InitFromFrameBuffer(const CVxFrameBuffer& frameBuffer);
    // A complex buffer sharing plane 0 (the caller owns it), or null. With
    // force, other channel orders are reordered to RGBA and mirrored rows
    // un-mirrored in this buffer first.
    Tintora::CVxComplexFrameBuffer* ExportToComplexFrameBuffer(bool force);
    // 8-bit RGBA or BGRA as a simple frame: shared when the rows are packed,
    // else copied. Null otherwise.
    CVxSimpleFrameBuffer* ExportToSimpleFrameBuffer() const;

    // --- Files (framebuffer/files).
    // A BMP file of the pixels (exported without force); false for buffers
    // without pixels or that cannot be exported so.
    bool SaveBMP(CVxString path);
};

VX_NAMESPACE_END

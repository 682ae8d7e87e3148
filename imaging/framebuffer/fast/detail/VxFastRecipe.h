#pragma once
// The recipe record and the batch of the fast frame buffer: internals that
// the buffer's operations and the recipe builders share. Nothing here is
// exported.
#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

// A row kernel with its parameter area. The record and its block belong
// together: copying a recipe copies the parameters into a block of its own.
class CVxFastFrameBuffer::COpRecipe {
public:
    // Flag bytes.
    enum : u32 {
        kRowCopy = 0,          // an unaligned row-copy form
        kOutputOnly = 1,       // the kernel reads no input (in is null)
        kMirrorInPlace = 2,    // set with kOutputOnly by the horizontal mirror
        kAllPlanes = 3,        // the kernel takes arrays of four plane-row pointers
        kUnalignedSource = 4,  // slot 0 holds a value or table address; the source may be unaligned
        kExactOutput = 5,      // writes an unaligned destination, exactly what it is asked for
    };
    // Kinds (how the runner derives the work per row).
    enum : u32 {
        kKindNormal = 0,
        kKindReduction = 1,         // accumulates each row into a per-band accumulator row
        kKindDestinationWidth = 2,  // the count follows the destination width
    };
    static constexpr u32 kBlockBytes = 320;
    static constexpr u32 kParamBytes = 256;

    // Kernel null, units 4 and 4, flags clear, kind 0. When the block cannot
    // be allocated the recipe is not valid (params null).
    COpRecipe();
    COpRecipe(const COpRecipe& other);
    COpRecipe& operator=(const COpRecipe&) = delete;
    ~COpRecipe();

    bool IsValid() const { return m_pParams != nullptr; }
    // A new valid recipe, or null when memory runs out.
    static COpRecipe* Create();
    // The same with its kernel, units and kind set; null for a null kernel.
    static COpRecipe* Create(PFVxOpKernel kernel, u32 inputUnits, u32 outputUnits, u32 kind = kKindNormal);

    // Slot setters; the slot index is taken modulo 16.
    void SetParamBytes(u32 slot, const void* bytes16);
    void SetParamBytes32(u32 slot, const void* bytes32);  // slot and the next
    void SetParamU16(u32 slot, u16 v);                    // eight copies
    void SetParamU32(u32 slot, u32 v);                    // four copies
    void SetParamFloat(u32 slot, f32 v);                  // four copies
    void SetParamU64(u32 slot, u64 v);                    // two copies
    u8* Slot(u32 slot) const { return m_pParams + 16 * (slot & 15); }

    // n x output units / input units (and the reverse), in double precision,
    // truncated.
    u32 OutputUnitsFor(u32 n) const;
    u32 InputUnitsFor(u32 n) const;

    PFVxOpKernel m_pKernel = nullptr;
    u8* m_pBlock = nullptr;   // owned, kBlockBytes
    u8* m_pParams = nullptr;  // block + 64 rounded down to 64: sixteen 16-byte slots
    u32 m_uInputUnits = 4;    // 16-byte source units consumed per kernel step
    u32 m_uOutputUnits = 4;   // 16-byte destination units produced per step
    u8 m_Flags[6] = {};
    u32 m_uKind = kKindNormal;
};

// A pipeline of recipe steps over rows, run in parallel row bands.
class CVxFastFrameBuffer::CBatch {
public:
    struct SStep {
        u32 uOut = 0;
        u32 uIn = 0;
        COpRecipe* pRecipe = nullptr;
        bool bOwned = false;  // added by the batch itself (a row copy)
    };

    // Over buffers (kind 0 destination, kind 1 source, optional kind 2).
    CBatch(CVxFastFrameBuffer* dst, CVxFastFrameBuffer* src, CVxFastFrameBuffer* third, u32 planeMask, bool ownsRecipes);
    // Over caller memory that replaces kind 0 as output.
    CBatch(void* memory, CVxFastFrameBuffer* src, u32 memoryStride, bool ownsRecipes);
    ~CBatch();
    CBatch(const CBatch&) = delete;
    CBatch& operator=(const CBatch&) = delete;

    // False (and the batch no longer ok) beyond 16 steps; a recipe the batch
    // owns is then destroyed.
    bool AddStep(u32 outKind, u32 inKind, COpRecipe* recipe);
    // Removes step k, joining its neighbours.
    bool RemoveStep(u32 k);
    // Completes a batch that writes caller memory (or a destination whose
    // rows may be misaligned): empty steps become row copies or go, and a
    // final row copy through scratch A is added when the memory cannot be
    // written directly.
    bool PrepareForMemory();
    // Runs rows [first, end) (end kVxToEnd: all rows) in at most bands bands.
    bool Run(bool flip, u32 bands, u32 first, u32 end = kVxToEnd);
    // One band: rows [begin, end) with scratch region k.
    void RunBand(u32 begin, u32 end, u32 k);
    // The same, after registering the calling thread with the profiling
    // manager under its thread id in decimal.
    void RunBandRegistered(u32 begin, u32 end, u32 k);

    bool m_bOk = false;
    u32 m_uRows = 0;
    CVxFastFrameBuffer* m_pBuffers[4] = {};
    u32 m_uMisalignment[3] = {};  // bytes, kinds 0 to 2; kind 0 applies to the memory
    bool m_bUsesScratchA = false;
    bool m_bUsesScratchB = false;
    u8* m_pMemory = nullptr;
    u32 m_uKind0Stride = 0;
    // Bytes of each memory row a memory batch writes, exactly: set before
    // PrepareForMemory, which then writes the rows directly only when the
    // chain produces exactly that many and otherwise ends in a row copy of
    // that length. 0: the rows take what the kernels write.
    u32 m_uMemoryRowBytes = 0;
    bool m_bRowMajor = true;
    bool m_bOwnsRecipes = false;
    u32 m_uPlaneMask = 15;
    SStep m_Steps[kMaxSteps];
    u32 m_uStepCount = 0;

    // Set up by Run.
    struct SStepRun {
        u8* pOut[4] = {};
        const u8* pIn[4] = {};
        i64 nOutStride = 0;
        i64 nInStride = 0;
        u32 uCount = 0;
    };
    SStepRun m_Run[kMaxSteps];
    u64 m_uScratchRow = 0;
    u64 m_uBandSize = 0;
    u32 m_uPlanes = 0;
    u8* m_pScratch[2] = {};

private:
    bool OwnsStep(u32 k) const { return m_bOwnsRecipes || m_Steps[k].bOwned; }
    const u8* PlaneData(u32 kind, u32 plane) const;
    u32 KindStride(u32 kind) const;
};

VX_NAMESPACE_END

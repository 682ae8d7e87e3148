// Operation recipes, the batch and its row-band runner.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/foundation/threads/detail/VxProfilingManager.h"
#include "imaging/foundation/threads/detail/VxThread.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"

// Holds the recipes and the machinery that runs them over pixels. A recipe runs either over whole
// planes with RunInPlace, or as a step of a CBatch, which passes rows from source through scratch
// rows to destination. CBatch::Run first checks the steps and derives their unit counts, then
// allocates scratch and sets base pointers, and only then starts the bands; RunBand reads that
// shared setup and keeps its moving pointers local. RunRecipe turns a recorded list into such a
// batch and picks the scratch row for each step. Counts are in units of 16 bytes throughout.
VX_NAMESPACE_BEGIN

// ---------------------------------------------------------------- recipe

CVxFastFrameBuffer::COpRecipe::COpRecipe() {
    m_pBlock = new (std::nothrow) u8[kBlockBytes];
    if (m_pBlock) {
        // Moves the address to the next multiple of 64, by 1 to 64 bytes: 0x1000 and 0x1010 both
        // become 0x1040. The block therefore needs 64 bytes beyond kParamBytes.
        m_pParams = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(m_pBlock) + 64) & ~uintptr_t(63));
        std::memset(m_pParams, 0, kParamBytes);
    }
}

// Turns a failed parameter allocation into a null result, so callers test one pointer instead of
// also checking IsValid.
CVxFastFrameBuffer::COpRecipe* CVxFastFrameBuffer::COpRecipe::Create() {
    COpRecipe* r = new (std::nothrow) COpRecipe;
    if (r && !r->IsValid()) {
        delete r;
        r = nullptr;
    }
    return r;
}

// The two unit numbers give the ratio between bytes read and written; a widening from 1-byte to
// 4-byte samples is 1 to 4. The batch sizes its rows from them.
CVxFastFrameBuffer::COpRecipe* CVxFastFrameBuffer::COpRecipe::Create(PFVxOpKernel kernel, u32 inputUnits, u32 outputUnits, u32 kind) {
    if (!kernel) return nullptr;
    COpRecipe* r = Create();
    if (!r) return nullptr;
    r->m_pKernel = kernel;
    r->m_uInputUnits = inputUnits;
    r->m_uOutputUnits = outputUnits;
    r->m_uKind = kind;
    return r;
}

// Delegates to the default constructor to get a block of its own, then copies the contents.
// Sharing the pointer would free the block twice. If that allocation fails, the copy has no
// parameters and IsValid has to be checked.
CVxFastFrameBuffer::COpRecipe::COpRecipe(const CVxFastFrameBuffer::COpRecipe& o) : CVxFastFrameBuffer::COpRecipe() {
    m_pKernel = o.m_pKernel;
    m_uInputUnits = o.m_uInputUnits;
    m_uOutputUnits = o.m_uOutputUnits;
    std::memcpy(m_Flags, o.m_Flags, sizeof m_Flags);
    m_uKind = o.m_uKind;
    if (m_pParams && o.m_pParams) std::memcpy(m_pParams, o.m_pParams, kParamBytes);
}

// Frees the address that new returned, not the aligned m_pParams inside it.
CVxFastFrameBuffer::COpRecipe::~COpRecipe() { delete[] m_pBlock; }

void CVxFastFrameBuffer::COpRecipe::SetParamBytes(u32 slot, const void* bytes16) { std::memcpy(Slot(slot), bytes16, 16); }

// Fills two neighbouring 16-byte slots, so slot + 1 must be free as well.
void CVxFastFrameBuffer::COpRecipe::SetParamBytes32(u32 slot, const void* bytes32) {
    std::memcpy(Slot(slot), bytes32, 16);
    std::memcpy(Slot(slot + 1), static_cast<const u8*>(bytes32) + 16, 16);
}

// Like the other scalar setters, repeats the value across the 16-byte slot, so a kernel can load
// it as a full vector. memcpy avoids any alignment demand on the values.
void CVxFastFrameBuffer::COpRecipe::SetParamU16(u32 slot, u16 v) {
    for (int i = 0; i < 8; ++i) std::memcpy(Slot(slot) + 2 * i, &v, 2);
}

void CVxFastFrameBuffer::COpRecipe::SetParamU32(u32 slot, u32 v) {
    for (int i = 0; i < 4; ++i) std::memcpy(Slot(slot) + 4 * i, &v, 4);
}

void CVxFastFrameBuffer::COpRecipe::SetParamFloat(u32 slot, f32 v) {
    for (int i = 0; i < 4; ++i) std::memcpy(Slot(slot) + 4 * i, &v, 4);
}

void CVxFastFrameBuffer::COpRecipe::SetParamU64(u32 slot, u64 v) {
    for (int i = 0; i < 2; ++i) std::memcpy(Slot(slot) + 8 * i, &v, 8);
}

// The product is formed in double, so it does not wrap at 32 bits, and the fraction is dropped: 5
// units at a ratio of 2 to 1 give 2. A recipe with 0 input units yields 0 instead of a division by
// zero.
u32 CVxFastFrameBuffer::COpRecipe::OutputUnitsFor(u32 n) const {
    return m_uInputUnits ? u32(double(n) * m_uOutputUnits / m_uInputUnits) : 0;
}

u32 CVxFastFrameBuffer::COpRecipe::InputUnitsFor(u32 n) const {
    return m_uOutputUnits ? u32(double(n) * m_uInputUnits / m_uOutputUnits) : 0;
}

// ---------------------------------------------------------------- list

bool CVxFastFrameBuffer::AppendRecipe(CVxFastFrameBuffer::COpRecipe* recipe) {
    if (!recipe) return false;
    if (!m_pRecorded) m_pRecorded = new (std::nothrow) CVxDeletingList<CVxFastFrameBuffer::COpRecipe>;
    if (!m_pRecorded) {
        delete recipe;
        return false;
    }
    m_pRecorded->AddTail(recipe);
    return true;
}

// Consumes the recipe on both paths and accepts null, which lets callers pass a builder's result
// straight in and get false if there was no kernel.
bool CVxFastFrameBuffer::RecordOrRunInPlace(COpRecipe* recipe) {
    if (!recipe) return false;
    if (m_bRecordMode) return AppendRecipe(recipe);
    const bool ok = RunInPlace(*recipe);
    delete recipe;
    return ok;
}

// Runs the kernel once per plane over all its units, row padding included. Source and destination
// are the same memory, so this suits only recipes whose output is as large as their input.
bool CVxFastFrameBuffer::RunInPlace(const CVxFastFrameBuffer::COpRecipe& recipe) {
    if (!PlanesHoldDescription() || !recipe.m_pKernel) return false;
    const bool outputOnly = recipe.m_Flags[CVxFastFrameBuffer::COpRecipe::kOutputOnly] != 0;
    if (recipe.m_Flags[CVxFastFrameBuffer::COpRecipe::kAllPlanes]) {
        // A kernel that mixes planes receives the array of plane pointers instead of one plane;
        // unused entries stay null.
        void* planes[4] = {};
        for (u32 p = 0; p < m_uPlanesUsed; ++p) planes[p] = PlaneData(p);
        recipe.m_pKernel(planes, outputOnly ? nullptr : planes, m_uPlaneUnits, recipe.m_pParams);
        return true;
    }
    for (u32 p = 0; p < m_uPlanesUsed; ++p) {
        u8* d = PlaneData(p);
        if (d) recipe.m_pKernel(d, outputOnly ? nullptr : d, m_uPlaneUnits, recipe.m_pParams);
    }
    return true;
}

// ---------------------------------------------------------------- batch

CVxFastFrameBuffer::CBatch::CBatch(CVxFastFrameBuffer* dst, CVxFastFrameBuffer* src, CVxFastFrameBuffer* third, u32 planeMask,
                                   bool ownsRecipes)
    : m_bOwnsRecipes(ownsRecipes) {
    m_pBuffers[0] = dst;
    m_pBuffers[1] = src;
    m_pBuffers[2] = third;
    if (!dst || !src) return;
    m_uRows = dst->m_uHeight;
    m_uKind0Stride = dst->m_uStride;
    // The mask selects planes only in planar buffers; interleaved ones are always processed whole.
    m_uPlaneMask = dst->m_bPlanar ? planeMask : 15;
    // Widths of source and destination are not compared here; Run limits its counts to the
    // destination stride instead. A third buffer must match the source in width too.
    m_bOk = dst->PlanesHoldDescription() && src->PlanesHoldDescription() && dst->m_uHeight == src->m_uHeight &&
            dst->m_bPlanar == src->m_bPlanar && dst->m_uChannels == src->m_uChannels;
    if (third)
        m_bOk = m_bOk && third->PlanesHoldDescription() && third->m_uWidth == src->m_uWidth && third->m_uHeight == src->m_uHeight &&
                third->m_bPlanar == src->m_bPlanar && third->m_uChannels == src->m_uChannels;
}

// Writes into caller memory, which has no description of its own: rows come from the source and
// the stride from the caller.
CVxFastFrameBuffer::CBatch::CBatch(void* memory, CVxFastFrameBuffer* src, u32 memoryStride, bool ownsRecipes)
    : m_bOwnsRecipes(ownsRecipes) {
    m_pBuffers[1] = src;
    m_pMemory = static_cast<u8*>(memory);
    m_uKind0Stride = memoryStride;
    m_bOk = memory && src && src->PlanesHoldDescription() && memoryStride != 0;
    if (src) m_uRows = src->m_uHeight;
}

CVxFastFrameBuffer::CBatch::~CBatch() {
    for (u32 k = 0; k < m_uStepCount; ++k)
        if (OwnsStep(k)) delete m_Steps[k].pRecipe;
    for (u8* s : m_pScratch) Tintora::AlignedFree(s);
}

// A refused step clears m_bOk for good, so callers may add several steps without checking each and
// rely on Run to return false. An owned recipe is deleted on refusal, so it never goes back to the
// caller.
bool CVxFastFrameBuffer::CBatch::AddStep(u32 outKind, u32 inKind, CVxFastFrameBuffer::COpRecipe* recipe) {
    if (m_uStepCount >= kMaxSteps || outKind > kDataScratchB || inKind > kDataScratchB) {
        m_bOk = false;
        if (m_bOwnsRecipes) delete recipe;
        return false;
    }
    SStep& s = m_Steps[m_uStepCount++];
    s.uOut = outKind;
    s.uIn = inKind;
    s.pRecipe = recipe;
    s.bOwned = false;
    if (outKind == kDataScratchA || inKind == kDataScratchA) m_bUsesScratchA = true;
    if (outKind == kDataScratchB || inKind == kDataScratchB) m_bUsesScratchB = true;
    // Such a kernel needs the same row of all planes at once, so the batch can no longer finish
    // one plane before starting the next.
    if (recipe && recipe->m_Flags[CVxFastFrameBuffer::COpRecipe::kAllPlanes]) m_bRowMajor = false;
    return m_bOk;
}

// Kinds below 4 index m_pBuffers, with caller memory taking the place of the destination; the two
// scratch kinds have no buffer and give null.
const u8* CVxFastFrameBuffer::CBatch::PlaneData(u32 kind, u32 plane) const {
    if (kind == kDataDestination && m_pMemory) return plane == 0 ? m_pMemory : nullptr;
    return kind < 4 && m_pBuffers[kind] ? m_pBuffers[kind]->PlaneData(plane) : nullptr;
}

u32 CVxFastFrameBuffer::CBatch::KindStride(u32 kind) const {
    if (kind == kDataDestination) return m_uKind0Stride;
    return kind < 4 && m_pBuffers[kind] ? m_pBuffers[kind]->m_uStride : 0;
}

// Processes rows first to end - 1, with kVxToEnd standing for the last row of the batch; an empty
// range fails. All checks and allocations come before the first kernel call, so a false result up
// to that point leaves the destination unwritten.
bool CVxFastFrameBuffer::CBatch::Run(bool flip, u32 bands, u32 first, u32 end) {
    if (!m_bOk) return false;
    if (end == kVxToEnd) end = m_uRows;
    if (first >= end || end > m_uRows) return false;
    CVxFastFrameBuffer* src = m_pBuffers[1];
    m_uPlanes = src->m_uPlanesUsed;
    if (m_uPlanes == 0 || m_uPlanes > 4) return false;
    for (u32 i = 0; i < m_uStepCount; ++i) {
        const SStep& s = m_Steps[i];
        if (!s.pRecipe || !s.pRecipe->m_pKernel || !s.pRecipe->IsValid()) return false;
        if ((s.uIn < 4 && s.uIn != kDataDestination && !m_pBuffers[s.uIn]) ||
            (s.uOut < 4 && s.uOut != kDataDestination && !m_pBuffers[s.uOut]) ||
            (s.uOut == kDataDestination && !m_pMemory && !m_pBuffers[0]))
            return false;
    }

    // Counts in 16-byte input units, handed from each writer to its readers.
    u32 kindUnits[6] = {};
    bool kindWritten[6] = {};
    u64 largest = 0;
    for (u32 i = 0; i < m_uStepCount; ++i) {
        const SStep& s = m_Steps[i];
        const CVxFastFrameBuffer::COpRecipe& r = *s.pRecipe;
        u32 count;
        if (r.m_uKind == CVxFastFrameBuffer::COpRecipe::kKindDestinationWidth) {
            // Here the count follows the destination's width in source pixels, padded like a
            // stride: 100 pixels of 4 bytes are 400 bytes, padded to 448, so 28 units.
            const u64 w = u64(m_pBuffers[0] ? m_pBuffers[0]->m_uWidth : src->m_uWidth) * src->m_uBytesPerPixel;
            const u64 a = src->m_uSampleType == kVxSampleF32 ? 128 : 64;
            count = u32((w + a - 1) / a * a / 16);
        } else if (s.uIn < 4) {
            count = KindStride(s.uIn) / 16;
        } else {
            if (!kindWritten[s.uIn]) return false;  // a scratch row read before anything wrote it
            const u32 in = r.m_uInputUnits ? r.m_uInputUnits : 1;
            // Rounds up to whole input groups of the kernel: 5 units for a kernel that takes 4 at
            // a time become 8. The rounded count also enters the scratch size below.
            count = (kindUnits[s.uIn] + in - 1) / in * in;
        }
        u32 out = r.OutputUnitsFor(count);
        const bool exactRow =
            s.uOut == kDataDestination && m_pMemory && m_uMemoryRowBytes && r.m_Flags[CVxFastFrameBuffer::COpRecipe::kRowCopy];
        if (exactRow) {
            // Exact memory rows: the copy's count and tail make up the row.
            u32 tail;
            std::memcpy(&tail, r.m_pParams, 4);
            // The tail stored in the recipe must match the row: 1000 bytes need a tail of 8 and 62
            // units. The source row must also supply those full units.
            if (tail != m_uMemoryRowBytes % 16 || u64(count) * 16 < m_uMemoryRowBytes - tail) return false;
            count = out = m_uMemoryRowBytes / 16;
        } else if (s.uOut == kDataDestination && r.m_uKind != CVxFastFrameBuffer::COpRecipe::kKindDestinationWidth &&
                   u64(out) * 16 > m_uKind0Stride) {
            // Works backwards from the destination row, rounded down to 4 units. With a 1664-byte
            // stride and a ratio of 1 to 4, a 448-byte source row would give 28 * 4 = 112 units;
            // the limit of 104 brings the count down to 26.
            count = r.InputUnitsFor(m_uKind0Stride / 16 / 4 * 4);
            out = r.OutputUnitsFor(count);
        }
        if (!exactRow && s.uOut == kDataDestination && r.m_Flags[CVxFastFrameBuffer::COpRecipe::kRowCopy] && r.m_pKernel) {
            // A tail copy writes count units and then its tail; keep that inside
            // the destination row.
            u32 tail;
            std::memcpy(&tail, r.m_pParams, 4);
            // Without one of these flags the tail is left out of the fit.
            if (!r.m_Flags[CVxFastFrameBuffer::COpRecipe::kUnalignedSource] && !r.m_Flags[CVxFastFrameBuffer::COpRecipe::kExactOutput])
                tail = 0;
            // With a stride of 448, a tail of 8 and 28 units, the copy would end at 456, so the
            // count drops to 24 and it ends at 392.
            if (tail > m_uKind0Stride) return false;
            while (count && u64(count) * 16 + tail > m_uKind0Stride) count -= count >= 4 ? 4 : count;
            out = r.OutputUnitsFor(count);
        }
        m_Run[i].uCount = count;
        // Later steps that read this kind take their count from here, so steps must be listed in
        // the order they run.
        kindUnits[s.uOut] = out;
        kindWritten[s.uOut] = true;
        if (s.uIn >= 4 || s.uOut >= 4) {
            // Both sides count, since a step may widen or shrink the row and either end can be the
            // scratch row.
            if (count > largest) largest = count;
            if (out > largest) largest = out;
        }
    }

    // Scratch rows, one region per band.
    const CVxRowBands::SBandPlan plan = CVxRowBands::PlanBands(bands, first, end);
    // Drops scratch left from before, since sizes and band count are computed anew.
    for (u8*& s : m_pScratch) {
        Tintora::AlignedFree(s);
        s = nullptr;
    }
    if (m_bUsesScratchA || m_bUsesScratchB) {
        // Rounds up to 64 bytes and adds 256 spare. For 104 units that is 1664 + 256 = 1920 bytes.
        m_uScratchRow = (largest * 16 + 63) / 64 * 64 + 256;
        // Plane after plane, one scratch row serves them all; otherwise each plane needs its own.
        // Three planes of 1920 bytes take 5760, rounded up to a band size of 8192.
        u64 band = m_bRowMajor ? m_uScratchRow : m_uPlanes * m_uScratchRow;
        m_uBandSize = (band + 4095) / 4096 * 4096;
        for (u32 k = 0; k < 2; ++k) {
            if (!(k == 0 ? m_bUsesScratchA : m_bUsesScratchB)) continue;
            // One allocation holds the regions of all bands; band k starts at k * m_uBandSize, so
            // bands running at the same time do not overwrite each other.
            m_pScratch[k] = static_cast<u8*>(Tintora::AlignedAlloc(plan.uCount * m_uBandSize));
            if (!m_pScratch[k]) {
                // Kernels never run over missing scratch rows.
                for (u8*& s : m_pScratch) {
                    Tintora::AlignedFree(s);
                    s = nullptr;
                }
                return false;
            }
        }
    }

    // Base pointers and strides.
    for (u32 i = 0; i < m_uStepCount; ++i) {
        const SStep& s = m_Steps[i];
        SStepRun& run = m_Run[i];
        for (u32 p = 0; p < 4; ++p) {
            run.pOut[p] = nullptr;
            run.pIn[p] = nullptr;
            if (p >= m_uPlanes) continue;
            const u64 scratchOffset = m_bRowMajor ? 0 : p * m_uScratchRow;
            run.pOut[p] = s.uOut >= 4 ? m_pScratch[s.uOut - 4] + scratchOffset : const_cast<u8*>(PlaneData(s.uOut, p));
            run.pIn[p] = s.uIn >= 4 ? m_pScratch[s.uIn - 4] + scratchOffset : PlaneData(s.uIn, p);
        }
        // A scratch row is reused for each image row, hence stride 0.
        run.nOutStride = s.uOut >= 4 ? 0 : i64(KindStride(s.uOut));
        run.nInStride = s.uIn >= 4 ? 0 : i64(KindStride(s.uIn));
        if (flip && s.uOut == kDataDestination && run.pOut[0]) {
            // Starts plane 0 at its last row and walks upwards: with 1080 rows, row 0 is written
            // to row 1079.
            run.pOut[0] += (m_uRows - 1) * u64(m_uKind0Stride);
            run.nOutStride = -run.nOutStride;
        }
    }

    // The scratch rows are freed right after this call, so it must not return while a band is
    // still running.
    const bool ok = CVxRowBands::RunBands(plan, [this](u32 b, u32 e, u32 k) { RunBandRegistered(b, e, k); });
    for (u8*& s : m_pScratch) {
        Tintora::AlignedFree(s);
        s = nullptr;
    }
    return ok;
}

// Processes rows begin to end - 1 as band number k. m_Steps and m_Run are only read, and the
// moving pointers live on this stack, so several bands can run the function on the same batch.
void CVxFastFrameBuffer::CBatch::RunBand(u32 begin, u32 end, u32 k) {
    struct SPtr {
        u8* out[4];
        const u8* in[4];
    };
    SPtr ptr[kMaxSteps];
    for (u32 i = 0; i < m_uStepCount; ++i) {
        const SStep& s = m_Steps[i];
        const SStepRun& run = m_Run[i];
        for (u32 p = 0; p < 4; ++p) {
            u8* o = run.pOut[p];
            const u8* in = run.pIn[p];
            if (o) {
                // The accumulator has one row per band, not per image row, so its offset depends
                // on k and no two bands write the same row.
                if (s.uOut == kDataAccumulator)
                    o += i64(k) * run.nOutStride;
                else if (s.uOut >= 4)
                    o += k * m_uBandSize;
                else
                    o += i64(begin) * run.nOutStride;
            }
            if (in) {
                if (s.uIn >= 4)
                    in += k * m_uBandSize;
                else
                    in += i64(begin) * run.nInStride;
            }
            ptr[i].out[p] = o;
            ptr[i].in[p] = in;
        }
    }
    // Moves buffer pointers to the next row. Scratch pointers stay because the row is reused, and
    // the accumulator stays because the band keeps adding to one row.
    auto advance = [&](u32 i, u32 p) {
        const SStep& s = m_Steps[i];
        if (s.uOut < 4 && s.uOut != kDataAccumulator && ptr[i].out[p]) ptr[i].out[p] += m_Run[i].nOutStride;
        if (s.uIn < 4 && ptr[i].in[p]) ptr[i].in[p] += m_Run[i].nInStride;
    };
    if (m_bRowMajor) {
        for (u32 p = 0; p < m_uPlanes; ++p) {
            if (!(m_uPlaneMask & (1u << p))) continue;
            bool present = true;
            // One missing pointer in any step skips the plane entirely, since a later step would
            // otherwise read scratch that was not filled for it.
            for (u32 i = 0; i < m_uStepCount; ++i) present = present && ptr[i].out[p] && ptr[i].in[p];
            if (!present) continue;  // caller memory has plane 0 only
            for (u32 row = begin; row < end; ++row) {
                // All steps finish a row before the next row begins; the following row overwrites
                // the same scratch memory.
                for (u32 i = 0; i < m_uStepCount; ++i) {
                    const CVxFastFrameBuffer::COpRecipe& r = *m_Steps[i].pRecipe;
                    r.m_pKernel(ptr[i].out[p], r.m_Flags[CVxFastFrameBuffer::COpRecipe::kOutputOnly] ? nullptr : ptr[i].in[p],
                                m_Run[i].uCount, r.m_pParams);
                    advance(i, p);
                }
            }
        }
        return;
    }
    for (u32 row = begin; row < end; ++row) {
        for (u32 i = 0; i < m_uStepCount; ++i) {
            const CVxFastFrameBuffer::COpRecipe& r = *m_Steps[i].pRecipe;
            const bool outputOnly = r.m_Flags[CVxFastFrameBuffer::COpRecipe::kOutputOnly] != 0;
            // The plane mask is not applied here: the kernel gets all four pointers, null for
            // planes that do not exist.
            if (r.m_Flags[CVxFastFrameBuffer::COpRecipe::kAllPlanes]) {
                void* outs[4] = {ptr[i].out[0], ptr[i].out[1], ptr[i].out[2], ptr[i].out[3]};
                const void* ins[4] = {ptr[i].in[0], ptr[i].in[1], ptr[i].in[2], ptr[i].in[3]};
                r.m_pKernel(outs, outputOnly ? nullptr : ins, m_Run[i].uCount, r.m_pParams);
            } else {
                for (u32 p = 0; p < m_uPlanes; ++p)
                    if ((m_uPlaneMask & (1u << p)) && ptr[i].out[p] && ptr[i].in[p])
                        r.m_pKernel(ptr[i].out[p], outputOnly ? nullptr : ptr[i].in[p], m_Run[i].uCount, r.m_pParams);
            }
            // Advances masked planes as well, so all pointers stay on the same row.
            for (u32 p = 0; p < m_uPlanes; ++p) advance(i, p);
        }
    }
}

// Registers the executing thread with the profiler before working. The name buffer is large enough
// for a 32-bit id, at most 10 digits and the terminator.
void CVxFastFrameBuffer::CBatch::RunBandRegistered(u32 begin, u32 end, u32 k) {
    char name[16];
    std::snprintf(name, sizeof name, "%u", unsigned(CVxThread::GetCurrentId()));  // digits only: no locale effect
    CVxProfilingManager::Instance().RegisterThread(name);
    RunBand(begin, end, k);
}

// ---------------------------------------------------------------- run recipe

bool CVxFastFrameBuffer::RunRecipe(CVxFastFrameBuffer* dst, const CVxDeletingList<CVxFastFrameBuffer::COpRecipe>* list, u32 bands,
                                   CVxFastFrameBuffer* accumulator) const {
    if (!dst || !PlanesHoldDescription() || !dst->PlanesHoldDescription()) return false;
    if ((m_bPlanar && m_uPlanesUsed > 1) || (dst->m_bPlanar && dst->m_uPlanesUsed > 1)) return false;
    if (m_uHeight != dst->m_uHeight || m_bPlanar != dst->m_bPlanar) return false;
    if (!list || list->IsEmpty()) return true;
    if (list->GetCount() > kMaxSteps) return false;
    // Settled before the loop because the accumulator is allocated with one row per band.
    bands = CVxRowBands::BandCountFor(bands, CVxCPUInfo::Get().GetProcessorCount(), m_uHeight);

    // The last argument leaves the recipes with the list, so the same list can be run again.
    CVxFastFrameBuffer::CBatch batch(dst, const_cast<CVxFastFrameBuffer*>(this), nullptr, 15, false);
    // A chain of three steps becomes source to A, A to A, A to destination; a single step goes
    // straight from source to destination.
    u32 scratch = kDataScratchA, input = kDataSource;
    bool previousReduction = false;
    bool accumulatorDescribed = false;
    u32 k = 0;
    for (auto* n = list->GetHead(); n; n = n->pNext, ++k) {
        CVxFastFrameBuffer::COpRecipe* r = n->pData;
        if (!r) return false;
        // A reduction leaves its input unchanged and produces no row for the chain, so the step
        // after it reads the same input again.
        if (k > 0 && !previousReduction) input = scratch;
        const bool last = n->pNext == nullptr;
        u32 output = last ? u32(kDataDestination) : scratch;
        if (r->m_uKind == CVxFastFrameBuffer::COpRecipe::kKindReduction) {
            // The accumulator must arrive empty; it is set up at the first reduction and shared by
            // later ones in the same list.
            if (!accumulator || (accumulator->m_uState != 0 && !accumulatorDescribed)) return false;
            if (!accumulatorDescribed) {
                // 20 interleaved pixels give 80 floats per row, and the height is the number of
                // bands.
                if (!accumulator->Describe(20, bands, false, kVxSampleF32, m_uLayout, m_uChannelOrder, false, false) ||
                    !accumulator->AllocatePlanes()) {
                    accumulator->Reset();
                    return false;
                }
                for (u32 row = 0; row < bands; ++row) {
                    float* f = reinterpret_cast<float*>(accumulator->PlaneData(0) + u64(row) * accumulator->m_uStride);
                    // The first 40 floats start at the largest finite float and the next 40 at the
                    // lowest, the usual neutral starts for a minimum and a maximum; the row
                    // padding is set to 0.
                    for (u32 i = 0; i < accumulator->m_uStride / 4; ++i) f[i] = i < 40 ? 3.4028235e38f : i < 80 ? -3.4028235e38f : 0.0f;
                }
                batch.m_pBuffers[kDataAccumulator] = accumulator;
                accumulatorDescribed = true;
            }
            if (!batch.AddStep(kDataAccumulator, input, r)) return false;
            previousReduction = true;
            continue;
        }
        // A widening kernel working in place would overwrite input it has not read yet: at 1 to 4,
        // the first unit read already fills four. The chain becomes A to B, and the next step
        // reads B. Equal or shrinking steps can stay in the same row.
        if (input == output && r->m_uOutputUnits > r->m_uInputUnits) {
            // The result needs more room than its input: the other scratch row.
            scratch = scratch == kDataScratchA ? kDataScratchB : kDataScratchA;
            output = scratch;
        }
        if (!batch.AddStep(output, input, r)) return false;
        previousReduction = false;
    }
    // Passes the same band count the accumulator was sized with, since band k writes to its row k.
    return batch.m_bOk && batch.Run(false, bands, 0, kVxToEnd);
}

VX_NAMESPACE_END

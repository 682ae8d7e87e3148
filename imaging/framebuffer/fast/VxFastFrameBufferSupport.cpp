// Support operations: single-plane allocation, redescription that hands back
// the previous pixels, and batch step editing for memory output.
#include <cstdint>
#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"

VX_NAMESPACE_BEGIN

namespace {

bool Aligned64(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 63) == 0; }

}  // namespace

bool CVxFastFrameBuffer::AllocatePlane(u32 index, u32 mask, bool fill) {
    if (index >= 4 || m_uState == 0) return false;
    if (!m_pPlanes[index]) {
        Tintora::CVxSharedBuffer* b = TakeKeptPlane(m_uPlaneBytes);
        if (!b) b = new (std::nothrow) Tintora::CVxSharedBuffer(m_uPlaneBytes);
        if (!b || !b->GetData() || !Aligned64(b->GetData())) {
            if (b) b->Release();
            return false;
        }
        m_pPlanes[index] = b;
    }
    if (mask) m_uChannelMask[index] = mask;
    if (fill) {
        if (UsableBytes(m_pPlanes[index]) < m_uPlaneBytes) return false;  // a plane kept from a smaller description
        // A new plane is 0, except an alpha-only plane, which is opaque.
        u8 pattern[16] = {};
        if (m_uChannelMask[index] == kVxChannelAlpha) {
            if (m_uSampleType == kVxSampleF32) {
                const f32 one = 1.0f;
                for (int i = 0; i < 4; ++i) std::memcpy(pattern + 4 * i, &one, 4);
            } else if (m_uSampleType == kVxSampleF16) {
                const u16 one = 0x3C00;
                for (int i = 0; i < 8; ++i) std::memcpy(pattern + 2 * i, &one, 2);
            } else {
                std::memset(pattern, 0xFF, 16);
            }
        }
        u8* d = m_pPlanes[index]->GetData();
        for (u64 u = 0; u < m_uPlaneUnits; ++u) std::memcpy(d + 16 * u, pattern, 16);
    }
    if (m_uState == 1) {
        bool all = true;
        for (u32 p = 0; p < m_uPlanesUsed; ++p) all = all && m_pPlanes[p];
        if (all) m_uState = 2;
    }
    return true;
}

CVxFastFrameBuffer* CVxFastFrameBuffer::Redescribe(u32 width, u32 height, bool planar, u32 sampleType, u32 layout, u32 channelOrder,
                                                   bool bottomUp, bool mirrored, bool allocate) {
    CVxFastFrameBuffer* old = Clone(2);
    if (!old) return nullptr;
    // Pixels that cannot be shared cannot be handed back: refuse before
    // anything changes.
    if (old->m_uState != m_uState) {
        delete old;
        return nullptr;
    }
    const u8 keep = m_bKeepRecipeOnDescribe;
    if (!Describe(width, height, planar, sampleType, layout, channelOrder, bottomUp, mirrored)) {
        delete old;
        return nullptr;
    }
    bool ok = true;
    if (allocate) {
        ok = m_uState == 1;
        for (u32 p = 0; ok && p < m_uPlanesUsed; ++p) ok = AllocatePlane(p, 0, false);
        if (!ok) ReleasePlanes();
    }
    if (ok) {
        m_MatrixA = old->m_MatrixA;
        m_MatrixB = old->m_MatrixB;
        if (m_uLayout == 13 || m_uLayout == 15) m_uMosaicPattern = old->m_uMosaicPattern;
        const u32 masks = m_uChannelMask[0] | m_uChannelMask[1] | m_uChannelMask[2] | m_uChannelMask[3];
        m_uChannelTag = (old->m_uChannelTag & masks) ? old->m_uChannelTag : 0;
        ok = SetRecordMode(old->m_bRecordMode, old->m_pRecorded);
    }
    if (ok) return old;
    // Back to the previous description and pixels: the clone holds both.
    Swap(*old);
    m_bKeepRecipeOnDescribe = keep;
    delete old;
    return nullptr;
}

// ---------------------------------------------------------------- batch steps

bool CVxFastFrameBuffer::CBatch::RemoveStep(u32 k) {
    if (k >= m_uStepCount) return false;
    const SStep removed = m_Steps[k];
    if (OwnsStep(k)) delete removed.pRecipe;
    if (k + 1 < m_uStepCount) {
        if (m_Steps[k + 1].uIn == removed.uOut) m_Steps[k + 1].uIn = removed.uIn;
    } else if (k > 0 && m_Steps[k - 1].uOut == removed.uIn) {
        m_Steps[k - 1].uOut = removed.uOut;
    }
    for (u32 i = k; i + 1 < m_uStepCount; ++i) m_Steps[i] = m_Steps[i + 1];
    m_Steps[--m_uStepCount] = SStep{};
    return true;
}

bool CVxFastFrameBuffer::CBatch::PrepareForMemory() {
    CVxFastFrameBuffer* dst = m_pBuffers[kDataDestination];
    const u8* memory = m_pMemory ? m_pMemory : (dst ? dst->PlaneData(0) : nullptr);
    // Rows can take aligned stores only when the start and the stride allow it.
    const bool memoryAligned = memory && Aligned64(memory) && m_uMisalignment[0] == 0 && m_uKind0Stride % 64 == 0;

    // 1. Empty steps: a direct buffer-to-memory step becomes a row copy, any
    // other goes.
    for (u32 k = 0; k < m_uStepCount;) {
        SStep& s = m_Steps[k];
        if (s.pRecipe) {
            ++k;
            continue;
        }
        if (s.uOut == kDataDestination && s.uIn <= kDataThird) {
            const u8* in = s.uIn == kDataDestination ? memory : (m_pBuffers[s.uIn] ? m_pBuffers[s.uIn]->PlaneData(0) : nullptr);
            const bool aligned = in && Aligned64(in) && m_uMisalignment[s.uIn] == 0 && memoryAligned;
            const u32 mis = m_uMisalignment[s.uIn] < m_uMisalignment[0] ? m_uMisalignment[s.uIn] : m_uMisalignment[0];
            s.pRecipe = m_uMemoryRowBytes ? poMakeRowCopyOp(aligned, aligned, m_uMemoryRowBytes % 16)
                                          : poMakeRowCopyOp(aligned, aligned, aligned ? 0 : mis);
            if (!s.pRecipe) {
                m_bOk = false;
                return false;
            }
            s.bOwned = !m_bOwnsRecipes;
            ++k;
        } else {
            RemoveStep(k);
        }
    }
    if (m_uStepCount == 0) return m_bOk;

    // 2. Row units through the chain.
    const u32 in0 = m_Steps[0].uIn;
    u32 units = in0 == kDataDestination ? m_uKind0Stride / 16 : in0 < 4 && m_pBuffers[in0] ? m_pBuffers[in0]->m_uStrideUnits : 0;
    for (u32 k = 0; k < m_uStepCount; ++k) {
        units = m_Steps[k].pRecipe->OutputUnitsFor(units);
        if (k + 1 < m_uStepCount) {
            const u32 step = m_Steps[k + 1].pRecipe->m_uInputUnits ? m_Steps[k + 1].pRecipe->m_uInputUnits : 1;
            units = (units + step - 1) / step * step;
        }
    }

    // 3. Written directly when the memory takes whole aligned rows, or when
    // the last kernel writes unaligned memory itself.
    const CVxFastFrameBuffer::COpRecipe* last = m_Steps[m_uStepCount - 1].pRecipe;
    if (m_uMemoryRowBytes) {
        // Exact rows: written directly only when the chain ends in exactly the
        // row (a row copy is told the length by Run), into aligned memory or
        // by a kernel that stores unaligned.
        const bool copy = last->m_Flags[CVxFastFrameBuffer::COpRecipe::kRowCopy] && m_Steps[m_uStepCount - 1].uIn <= kDataThird;
        const bool anyAlignment = memoryAligned || last->m_Flags[CVxFastFrameBuffer::COpRecipe::kExactOutput];
        if (copy || (anyAlignment && 16 * u64(units) == m_uMemoryRowBytes)) return m_bOk;
    } else if ((memoryAligned && u64(m_uKind0Stride) >= 16 * u64(units)) || last->m_Flags[CVxFastFrameBuffer::COpRecipe::kExactOutput]) {
        return m_bOk;
    }

    // 4. Otherwise through scratch A and a final row copy.
    if (m_uStepCount >= kMaxSteps) {
        m_bOk = false;
        return false;
    }
    m_Steps[m_uStepCount - 1].uOut = kDataScratchA;
    CVxFastFrameBuffer::COpRecipe* copy = m_uMemoryRowBytes ? poMakeRowCopyOp(true, false, m_uMemoryRowBytes % 16)
                                                            : poMakeRowCopyOp(true, memoryAligned, memoryAligned ? 0 : m_uMisalignment[0]);
    if (!copy) {
        m_bOk = false;
        return false;
    }
    const bool owned = !m_bOwnsRecipes;
    AddStep(kDataDestination, kDataScratchA, copy);
    m_Steps[m_uStepCount - 1].bOwned = owned;
    m_bUsesScratchA = true;
    return m_bOk;
}

VX_NAMESPACE_END

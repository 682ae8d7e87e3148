// Pipeline-path steps and the path's own operations.
#include "imaging/framebuffer/VxPipelinePath.h"

#include <new>

#include "imaging/foundation/VxExport.h"

// Implements the history list, whose main concern is ownership: a step handed to the path is
// either stored or deleted, and stored steps live until they are cleared. Copying between paths
// goes through Clone, so no step ever belongs to two paths.
VX_NAMESPACE_BEGIN

CVxPipelineStep::CVxPipelineStep() { AppendClassId(GetClassTypeId()); }
CVxPipelineStep::~CVxPipelineStep() = default;

CVxPipelinePath::CStringStep::CStringStep(const CVxString& text) : m_Text(text) { AppendClassId(GetClassTypeId()); }

CVxPipelineStep* CVxPipelinePath::CStringStep::Clone() const { return new (std::nothrow) CStringStep(m_Text); }

void CVxPipelinePath::CStringStep::AppendText(CVxString& out) const { out += m_Text; }

CVxPipelinePath::~CVxPipelinePath() { Clear(); }

void CVxPipelinePath::Append(CVxPipelineStep* step) {
    // Add reports failure with a negative index. A null step is ignored, which lets AppendText
    // pass on a failed allocation unchecked.
    if (step && Add(step) < 0) delete step;
}

void CVxPipelinePath::AppendText(const CVxString& text) { Append(new (std::nothrow) CStringStep(text)); }

void CVxPipelinePath::Clear() {
    for (u32 i = 0; i < m_uCount; ++i) delete m_ppSlots[i];
    delete[] m_ppSlots;
    m_ppSlots = nullptr;
    m_uCount = 0;
    m_uCapacity = 0;
}

u32 CVxPipelinePath::ToString(CVxString& out) const {
    out.Clear();
    for (u32 i = 0; i < m_uCount; ++i) {
        // An empty slot still gets its line feed, so the number of lines equals the returned
        // count.
        if (m_ppSlots[i]) m_ppSlots[i]->AppendText(out);
        out += '\n';
    }
    return m_uCount;
}

void CVxPipelinePath::PrependCopy(const CVxPipelinePath& source) {
    // The source may be this path: take the count first and clone each step
    // from its shifted position.
    const u32 n = source.GetCount();
    u32 inserted = 0;
    for (u32 i = 0; i < n; ++i) {
        // With path [A, B] as its own source, the first pass gives [A', A, B]; B is then read at 1
        // + 1 = 2, giving [A', B', A, B]. Counting insertions rather than passes keeps this right
        // when a clone fails.
        const CVxPipelineStep* s = source.GetAt(&source == this ? i + inserted : i);
        CVxPipelineStep* copy = s ? s->Clone() : nullptr;
        if (!copy) continue;
        if (InsertAt(inserted, copy) < 0) {
            delete copy;
            continue;
        }
        ++inserted;
    }
}

VX_NAMESPACE_END

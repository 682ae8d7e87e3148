// Operators: readout, the built-in blends, the LUT step and gradings.
#include <emmintrin.h>

#include <cstring>
#include <vector>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/detail/VxCPUEffectLayer.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxEngineSupport.h"
#include "imaging/foundation/threads/detail/VxThread.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxLayerRules.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/script/VxScriptParser.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using COperator = CVxCPUCompositingEngine::COperator;
using COperandInstance = CVxCPUCompositingEngine::COperandInstance;

namespace {

// A buffer's place in the render area: centred (halves truncated toward
// zero), then clipped. ox, oy map render columns and rows to the buffer's.
struct SPlace {
    i64 ox = 0, oy = 0;
    u32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

// A buffer 100 wide in a render area 80 wide gives ox = -10, x0 = 0 and x1 = 80, so render column
// 0 reads buffer column 10. One 5 wide in an area of 10 gives ox = 2 and covers columns 2 to 6.
// The end columns and rows are exclusive.
SPlace Place(const CVxFrameBuffer& frame, u32 rw, u32 rh) {
    SPlace p;
    const u32 w = frame.GetWidth(), h = frame.GetHeight();
    p.ox = (i64(rw) - i64(w)) / 2;
    p.oy = (i64(rh) - i64(h)) / 2;
    p.x0 = u32(std::max<i64>(p.ox, 0));
    p.y0 = u32(std::max<i64>(p.oy, 0));
    p.x1 = u32(std::clamp<i64>(p.ox + w, 0, rw));
    p.y1 = u32(std::clamp<i64>(p.oy + h, 0, rh));
    return p;
}

// Tells whether an operand's pixels may be overwritten. With a second reference another instance
// would see the change, and borrowed pixels belong to someone else.
bool OwnedUnshared(const COperandInstance& inst) {
    const auto* op = inst.GetOperand();
    return op && !op->IsBorrowed() && op->GetRefCount() <= 1;
}

// Blends a foreground whose colour is not yet multiplied by its alpha. The weight is opacity times
// alpha: with a = 0.5 and alpha 0.5 it is 0.25, taking 0.2 toward 0.6 as far as 0.3. The row's
// alpha moves toward 1 by the same weight.
void BlendOver(f32* row, const f32* f, u32 n, f32 a) {
    for (u32 i = 0; i < n; ++i, row += 4, f += 4) {
        const f32 w = a * f[3];
        // Beyond saving work, this keeps an infinite foreground value from turning into NaN when
        // multiplied by zero.
        if (w == 0.0f) continue;
        row[0] += (f[0] - row[0]) * w;
        row[1] += (f[1] - row[1]) * w;
        row[2] += (f[2] - row[2]) * w;
        row[3] += (1.0f - row[3]) * w;
    }
}

void BlendOverPremultiplied(f32* row, const f32* f, u32 n, f32 a) {
    if (a == 0.0f) return;
    for (u32 i = 0; i < n; ++i, row += 4, f += 4) {
        const f32 k = 1.0f - a * f[3];
        // Written as a negation so that a NaN alpha is skipped as well. A pixel with zero alpha
        // adds nothing, not even its colour.
        if (!(k < 1.0f)) continue;
        for (int c = 0; c < 4; ++c) row[c] = k * row[c] + f[c];
    }
}

// out = b + (f - b) x a, four lanes at a time; out may be b.
void MixInto(f32* out, const f32* b, const f32* f, size_t count, f32 a) {
    size_t i = 0;
    const __m128 va = _mm_set1_ps(a);
    // Each step loads both inputs before it stores, so out may be f as well as b; the group blend
    // in ApplyGrading relies on that. Unaligned loads let rows start at any pixel.
    for (; i + 4 <= count; i += 4) {
        const __m128 vb = _mm_loadu_ps(b + i);
        _mm_storeu_ps(out + i, _mm_add_ps(vb, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(f + i), vb), va)));
    }
    for (; i < count; ++i) out[i] = b[i] + (f[i] - b[i]) * a;
}

void Mix(f32* row, const f32* f, u32 n, f32 a) { MixInto(row, row, f, size_t(n) * 4, a); }

}  // namespace

COperator::COperator(CVxCPUCompositingEngine* engine, CVxGradingParamStorage* grading, u32 inputs, const CVxString& name)
    : m_pEngine(engine), m_pGrading(grading), m_uInputs(inputs), m_Name(name) {}

// Picks the work by name, the empty name meaning a grading. Operands are taken from the back of
// the list and the result is left there. ApplyBlend and ApplyLUT index the last two entries
// without a check of their own, so operators of those names must be created with at least two
// inputs. Only the blends use argument.
bool COperator::bApply(f64 argument, f64 pixelSize, COperandList& operands) {
    if (operands.size() < m_uInputs) return false;
    if (m_Name.Compare("*readout") == 0) return ApplyReadout(operands);
    if (m_Name.IsEmpty()) return ApplyGrading(pixelSize, operands);
    if (m_Name.Compare("*over") == 0) return ApplyBlend(1, argument, operands);
    if (m_Name.Compare("*overp") == 0) return ApplyBlend(2, argument, operands);
    if (m_Name.Compare("*fade") == 0) return ApplyBlend(3, argument, operands);
    if (m_Name.Compare("*lut") == 0) return ApplyLUT(operands);
    return false;
}

// Copies the top picture to each readout unit that has both a thread and a buffer. The operands
// stay as they are, and having no picture is not an error.
bool COperator::ApplyReadout(COperandList& operands) {
    const auto* op = operands.back().GetOperand();
    CVxFrameBuffer* frame = op ? op->GetFrameBuffer() : nullptr;
    if (!frame) return true;
    for (u32 u = 0; u < CVxCPUCompositingEngine::kReadoutUnits; ++u) {
        CVxThread* handle = m_pEngine->m_CurrentHandles[u];
        CVxComplexFrameBuffer* buffer = m_pEngine->m_CurrentBuffers[u];
        if (!handle || !buffer) continue;
        // The unit's thread must be done with the buffer before it is overwritten; it is started
        // again once the new picture is in.
        handle->Wait(kVxInfinite);
        if (auto* c = dynamic_cast<CVxComplexFrameBuffer*>(frame)) {
            buffer->Assign(*c);
        } else {
            // The view lasts only for this block, so its pixels are copied and the copy swapped
            // in.
            CVxComplexFrameBuffer view(*frame);
            std::unique_ptr<CVxComplexFrameBuffer> copy(view.ConvertCopy(view.GetFormat()));
            if (copy) buffer->Swap(*copy);
        }
        handle->Start();
    }
    return true;
}

// Blends the top picture over the one below and replaces both with the result. Kind 1 takes plain
// colour, 2 colour already multiplied by alpha, 3 is a cross-fade. The output goes into the
// background if it may be overwritten, else into the foreground, else into a new buffer.
bool COperator::ApplyBlend(u32 kind, f64 argument, COperandList& operands) {
    CVxCPUCompositingEngine& e = *m_pEngine;
    e.CountPass();
    COperandInstance& T = operands[operands.size() - 1];
    COperandInstance& U = operands[operands.size() - 2];
    CVxFrameBuffer* F = T.GetOperand() ? T.GetOperand()->GetFrameBuffer() : nullptr;
    CVxFrameBuffer* B = U.GetOperand() ? U.GetOperand()->GetFrameBuffer() : nullptr;
    if (!F || !B) return false;
    const u32 rw = e.GetRenderWidth(), rh = e.GetRenderHeight();
    const SPlace pb = Place(*B, rw, rh), pf = Place(*F, rw, rh);
    // A centred picture misses the render area only when one of the two has no width or no height.
    // The foreground then stands as the result, unblended.
    if (pb.Empty()) {
        operands.erase(operands.end() - 2);
        return true;
    }
    // The result has render size, so only a buffer of just that size can take it. It must also be
    // held by this one instance, or the blend would show up elsewhere.
    auto usable = [&](CVxFrameBuffer* frame, const COperandInstance& inst) -> CVxComplexFrameBuffer* {
        auto* c = dynamic_cast<CVxComplexFrameBuffer*>(frame);
        if (!c || c->m_bMosaic || c->GetWidth() != rw || c->GetHeight() != rh || !OwnedUnshared(inst)) return nullptr;
        return c;
    };
    CVxComplexFrameBuffer* target = usable(B, U);
    int into = 0;  // 0: B, 1: F, 2: new
    std::unique_ptr<CVxComplexFrameBuffer> made;
    if (!target && (target = usable(F, T))) into = 1;
    if (!target) {
        // Each row is written over its full width below, so what the buffer held before does not
        // matter.
        made.reset(e.TakeWorkingBuffer(rw, rh));
        if (!made) return false;
        target = made.get();
        into = 2;
    }
    // Done before any row pointer is taken, so that those pointers refer to the storage that gets
    // written.
    target->MakeUnique();
    std::unique_ptr<CVxComplexFrameBuffer> bh, fh;
    const CVxComplexFrameBuffer* bc = VxViewAsComplex(B, bh);
    const CVxComplexFrameBuffer* fc = VxViewAsComplex(F, fh);
    const bool fDirect = VxIsWorkingFloat(*fc);
    const f32 a = f32(argument);
    // The foreground's staging row is needed only when its pixels have to be converted to float.
    std::vector<f32> row(size_t(rw) * 4), frow(fDirect ? 0 : size_t(pf.x1 - pf.x0) * 4);
    // Rows may be used in place only if the background spans the full width; its vertical extent
    // is tested for each row.
    const bool bDirect = VxIsWorkingFloat(*bc) && pb.x0 == 0 && pb.x1 == rw;
    // Not into F: its row would be overwritten before it is read.
    const bool tDirect = VxIsWorkingFloat(*target) && into != 1;
    u8* const* trows = tDirect ? target->GetWritableRowTable() : nullptr;
    for (u32 y = 0; y < rh; ++y) {
        // An abort leaves the remaining rows unwritten and the call still returns true.
        if (e.IsAbortSet()) break;
        // B covering the whole row and the target's own rows: no staging row.
        if (bDirect && tDirect && y >= pb.y0 && y < pb.y1) {
            f32* out = reinterpret_cast<f32*>(trows[y]);
            // With x0 at 0, ox is zero or negative, so the offset cannot underflow. A background
            // 100 wide in a render area 80 wide starts 10 pixels, or 40 floats, into its row.
            const f32* b = reinterpret_cast<const f32*>(bc->GetRowTable()[u32(i64(y) - pb.oy)]) + size_t(-pb.ox) * 4;
            const bool fRow = y >= pf.y0 && y < pf.y1 && pf.x1 > pf.x0 && fDirect;
            const f32* f =
                fRow ? reinterpret_cast<const f32*>(fc->GetRowTable()[u32(i64(y) - pf.oy)]) + size_t(i64(pf.x0) - pf.ox) * 4 : nullptr;
            // A fade across the whole row reads both sources and writes the output in one go,
            // which saves copying the background first.
            if (kind == 3 && fRow && pf.x0 == 0 && pf.x1 == rw) {
                MixInto(out, b, f, size_t(rw) * 4, a);
                continue;
            }
            // When the background is the target, the row is already in place, and memcpy must not
            // be given overlapping ranges.
            if (out != b) std::memcpy(out, b, size_t(rw) * 16);
            if (fRow) {
                f32* dst = out + size_t(pf.x0) * 4;
                const u32 n = pf.x1 - pf.x0;
                if (kind == 1)
                    BlendOver(dst, f, n, a);
                else if (kind == 2)
                    BlendOverPremultiplied(dst, f, n, a);
                else
                    Mix(dst, f, n, a);
                continue;
            }
            // Rows without foreground are finished by the copy. If the foreground needs
            // conversion, control goes on to the staging path, which reads the background again;
            // the copy has not altered it.
            if (!(y >= pf.y0 && y < pf.y1 && pf.x1 > pf.x0)) continue;
        }
        // Where the background does not reach, the foreground is blended over transparent black.
        std::fill(row.begin(), row.end(), 0.0f);
        if (y >= pb.y0 && y < pb.y1)
            bc->ReadRowFloat4(u32(i64(y) - pb.oy), u32(i64(pb.x0) - pb.ox), pb.x1 - pb.x0, row.data() + size_t(pb.x0) * 4);
        // If the target is the foreground, it has render size and each of its rows is read here
        // before the write below replaces it.
        if (y >= pf.y0 && y < pf.y1 && pf.x1 > pf.x0) {
            const u32 n = pf.x1 - pf.x0;
            const u32 fy = u32(i64(y) - pf.oy), fx = u32(i64(pf.x0) - pf.ox);
            const f32* src;
            if (fDirect) {
                src = reinterpret_cast<const f32*>(fc->GetRowTable()[fy]) + size_t(fx) * 4;
            } else {
                fc->ReadRowFloat4(fy, fx, n, frow.data());
                src = frow.data();
            }
            f32* dst = row.data() + size_t(pf.x0) * 4;
            if (kind == 1)
                BlendOver(dst, src, n, a);
            else if (kind == 2)
                BlendOverPremultiplied(dst, src, n, a);
            else
                Mix(dst, src, n, a);
        }
        target->WriteRowFloat4(y, 0, rw, row.data(), true);
    }
    // T and U refer into the list, so the one that was written is moved out before the two pops.
    // The pops then release whatever was left behind.
    COperandInstance result;
    if (into == 0)
        result = std::move(U);
    else if (into == 1)
        result = std::move(T);
    else
        result = COperandInstance(new CVxCPUCompositingEngine::COperand(m_pEngine, made.release(), false));
    operands.pop_back();
    operands.pop_back();
    operands.push_back(std::move(result));
    return true;
}

// Runs the image below through the table on top and replaces both with the result. A failure
// returns before the list is changed, though an image used as its own target may have been
// written.
bool COperator::ApplyLUT(COperandList& operands) {
    CVxCPUCompositingEngine& e = *m_pEngine;
    e.CountPass();
    COperandInstance& T = operands[operands.size() - 1];
    COperandInstance& U = operands[operands.size() - 2];
    CVx3DLUT* L = T.GetOperand() ? T.GetOperand()->GetLUT() : nullptr;
    CVxFrameBuffer* image = U.GetOperand() ? U.GetOperand()->GetFrameBuffer() : nullptr;
    if (!L || !image || L->IsEmpty()) return false;
    auto* complex = dynamic_cast<CVxComplexFrameBuffer*>(image);
    // Unlike the blends, this keeps the image's own size, so an image that may be overwritten
    // serves as target whatever its dimensions.
    CVxComplexFrameBuffer* target = complex && !complex->m_bMosaic && OwnedUnshared(U) ? complex : nullptr;
    std::unique_ptr<CVxComplexFrameBuffer> made, holder;
    if (!target) {
        made.reset(e.TakeWorkingBuffer(image->GetWidth(), image->GetHeight()));
        if (!made) return false;
        target = made.get();
    }
    CVxComplexFrameBuffer* source = VxViewAsComplex(image, holder);
    // Only a 3D table can bring a sub-table; with one, the combined pass is chosen and the
    // sub-table is applied first.
    CVx3DLUT* shaper = L->Is3D() ? L->GetSubTable() : nullptr;
    const CVxString pass(shaper ? "QUORAN.LUT.1D3D" : (L->Is3D() ? "QUORAN.LUT.3D" : "QUORAN.LUT.1D"));
    // Scale and offset belong to the table that is read first, which is the sub-table when there
    // is one.
    const CVx3DLUT& first = shaper ? *shaper : *L;
    CVxScriptParser parser;
    const f32* s = first.GetTextureScale();
    const f32* o = first.GetTextureOffset();
    parser.SetVariable("__scale1.x", nullptr, s[0]);
    parser.SetVariable("__scale1.y", nullptr, s[1]);
    parser.SetVariable("__scale1.z", nullptr, s[2]);
    // Scale 1 here and offset 0 below are neutral for the fourth component.
    parser.SetVariable("__scale1.w", nullptr, 1.0);
    parser.SetVariable("__offset1.x", nullptr, o[0]);
    parser.SetVariable("__offset1.y", nullptr, o[1]);
    parser.SetVariable("__offset1.z", nullptr, o[2]);
    parser.SetVariable("__offset1.w", nullptr, 0.0);
    auto bind = [](CVxCPUShaderContext& ctx, u32 unit, const CVx3DLUT& t) {
        const u32 n = t.GetSize();
        // A 1D table goes in as n texels, a 3D one as a cube of side n. BindTexture refuses fewer
        // than 2 entries per side, and for a cube more than 256.
        return t.Is3D() ? ctx.BindTexture(unit, n, n, n, kVxTexture3D, 4, t.GetData(), 0)
                        : ctx.BindTexture(unit, n, 1, 1, kVxTexture1D, 4, t.GetData(), 0);
    };
    CVxCPUShaderContext ctx;
    // The shaper is the 1D table the combined pass reads at unit 1.
    const bool bound = shaper ? (bind(ctx, 2, *L) && !shaper->Is3D() && bind(ctx, 1, *shaper)) : bind(ctx, 1, *L);
    if (!bound) return false;
    if (!ctx.RunPasses(target, source, &pass, 1, &parser, 0, 1.0f, nullptr, 0, 0, nullptr, 0)) return false;
    // Ownership of the new buffer passes to an operand only now that the pass has succeeded; on
    // the earlier returns it is freed.
    COperandInstance result =
        made ? COperandInstance(new CVxCPUCompositingEngine::COperand(m_pEngine, made.release(), false)) : std::move(U);
    operands.pop_back();
    operands.pop_back();
    operands.push_back(std::move(result));
    return true;
}

// ---- gradings ----

COperator::~COperator() = default;

// Turns the grading's layers into the list ApplyGrading runs, leaving out layers that do nothing
// and resolving groups that need no blending. What to do with a group is decided at its end
// marker, which carries the opacity; until then its begin stays in the list.
void COperator::CompileLayers(f64 pixelSize) {
    m_Layers.clear();
    m_LayerEffects.clear();
    if (!m_pGrading) return;
    // Positions in m_Layers of the open groups' begins.
    std::vector<size_t> open;
    const u32 count = m_pGrading->GetLayerCount();
    for (u32 i = 0; i < count; ++i) {
        CVxShaderParamStorage* layer = m_pGrading->GetLayer(i);
        if (!layer) continue;
        const CVxString& effect = layer->GetEffectName();
        if (effect.Compare("__GroupBegin", 1) == 0) {
            open.push_back(m_Layers.size());
            m_Layers.push_back(std::make_unique<CLayer>(m_pEngine, m_pGrading, i, pixelSize));
            continue;
        }
        if (effect.Compare("__GroupEnd", 1) == 0) {
            // Without an open group the end is kept, so the run refuses it.
            if (open.empty()) {
                m_Layers.push_back(std::make_unique<CLayer>(m_pEngine, m_pGrading, i, pixelSize));
                continue;
            }
            const size_t begin = open.back();
            open.pop_back();
            // The group's layers all dropped out, so its begin goes too. A group that held only
            // this one then becomes empty in turn.
            if (begin + 1 == m_Layers.size()) {
                m_Layers.pop_back();  // an empty group
                continue;
            }
            const f32 opacity = layer->GetOpacity();
            // Take a begin at position 2 with layers at 3 and 4. At full opacity only the begin is
            // erased and the layers run as if ungrouped. At 0.5 the end is added at 5 and the run
            // blends. Hidden or near zero, positions 2 to 4 are erased. Positions still in open
            // belong to enclosing groups and lie before this begin, so none of these erasures
            // shifts them.
            if (layer->IsVisible() && opacity > 0.001f) {
                if (opacity >= 0.999f)
                    m_Layers.erase(m_Layers.begin() + std::ptrdiff_t(begin));
                else
                    m_Layers.push_back(std::make_unique<CLayer>(m_pEngine, m_pGrading, i, pixelSize));
            } else {
                m_Layers.erase(m_Layers.begin() + std::ptrdiff_t(begin), m_Layers.end());
            }
            continue;
        }
        if (IsNoOp(*layer, false)) continue;
        m_Layers.push_back(std::make_unique<CLayer>(m_pEngine, m_pGrading, i, pixelSize));
    }
    // Collected last, because the erasures above would otherwise put the names out of step with
    // m_Layers.
    for (const auto& l : m_Layers) m_LayerEffects.push_back(l->GetEffectName());
}

// Colour samples want the picture as it enters the sampled layer, so they are answered once the
// next entry has reached that index. For sample index 3 and layers 1, 2 and 5 that is after layer
// 2. Dropped layers leave gaps in the indices, hence the comparison with >=. After the last entry
// they are answered in any case.
void COperator::AnswerSamplesAfter(u32 k, const CVxComplexFrameBuffer& image) {
    CVxCPUCompositingEngine& e = *m_pEngine;
    if (e.m_pSampledGrading != m_pGrading || e.m_PendingSamples.empty()) return;
    if (k + 1 >= m_Layers.size() || m_Layers[k + 1]->GetLayerIndex() >= e.m_uSampleLayerIndex) e.AnswerColorSamples(image);
}

// Runs the compiled layers over the top picture. current is what the next layer reads and target
// what it writes; after the first write both are the same buffer. A grading that compiles to
// nothing leaves the picture alone and still returns true.
bool COperator::ApplyGrading(f64 pixelSize, COperandList& operands) {
    CVxCPUCompositingEngine& e = *m_pEngine;
    // Compiled on first use and kept, so later calls reuse the layers whatever pixelSize they
    // pass. An empty list is compiled again each time.
    if (m_Layers.empty()) CompileLayers(pixelSize);
    COperandInstance& top = operands.back();
    CVxFrameBuffer* image = top.GetOperand() ? top.GetOperand()->GetFrameBuffer() : nullptr;
    // When the top entry has no picture, the one below is read instead. That entry stays in the
    // list; the result takes the place of the top one.
    if (!image && operands.size() >= 2) {
        const auto* below = operands[operands.size() - 2].GetOperand();
        image = below ? below->GetFrameBuffer() : nullptr;
    }
    if (m_Layers.empty()) {
        // Samples waiting on this grading still need an answer when no layer runs, and the picture
        // as it stands is the right one.
        if (image && e.m_pSampledGrading == m_pGrading && !e.m_PendingSamples.empty()) {
            std::unique_ptr<CVxComplexFrameBuffer> holder;
            e.AnswerColorSamples(*VxViewAsComplex(image, holder));
        }
        return true;
    }
    if (!image) return false;
    // Nothing of the picture would show, so it is left ungraded.
    if (Place(*image, e.GetRenderWidth(), e.GetRenderHeight()).Empty()) return true;

    auto* complex = dynamic_cast<CVxComplexFrameBuffer*>(image);
    // A picture taken from the entry below fails this test, since grading it in place would change
    // an operand that stays on the list.
    const bool inPlace = complex && !complex->m_bMosaic && top.GetOperand()->GetFrameBuffer() == image && OwnedUnshared(top);
    std::unique_ptr<CVxComplexFrameBuffer> holder, made;
    CVxComplexFrameBuffer* current = VxViewAsComplex(image, holder);
    CVxComplexFrameBuffer* target = inPlace ? complex : nullptr;
    if (inPlace) target->MakeUnique();
    const u32 w = current->GetWidth(), h = current->GetHeight();
    // Made on the first layer that writes: layers that write nothing take no buffer.
    auto ensureTarget = [&]() -> bool {
        if (target) return true;
        made.reset(e.TakeWorkingBuffer(w, h));
        if (!made) return false;
        target = made.get();
        return true;
    };
    const SPlace place = Place(*image, e.GetRenderWidth(), e.GetRenderHeight());
    // The mask is asked for over the whole buffer, along with the part of the render area the
    // buffer covers. A 100 by 50 buffer in a 200 by 100 area covers columns 50 to 149 and rows 25
    // to 74.
    const i32 rasterRect[4] = {0, 0, i32(w), i32(h)};
    const i32 placeRect[4] = {i32(place.x0), i32(place.y0), i32(place.x1), i32(place.y1)};
    // Snapshots of the open groups, innermost last, so nested groups end in the right order.
    std::vector<std::unique_ptr<CVxComplexFrameBuffer>> groups;
    // Remembers just the latest mask, which is enough for runs of neighbouring layers that share
    // one.
    const void* lastMask = nullptr;
    const f32* lastRaster = nullptr;
    std::vector<f32> a(size_t(w) * 4), b(size_t(w) * 4);

    for (u32 k = 0; k < m_Layers.size(); ++k) {
        CLayer& L = *m_Layers[k];
        const CVxString& effect = L.GetEffectName();
        if (effect.StartsWith("__")) {
            if (effect.Compare("__GroupBegin") == 0) {
                auto snap = std::make_unique<CVxComplexFrameBuffer>();
                // A true copy is needed because the group's layers may overwrite current in place.
                // Float format keeps the copy from losing precision.
                if (!snap->Allocate(w, h, VxWorkingFormat(w, true), nullptr)) return false;
                for (u32 y = 0; y < h; ++y) {
                    current->ReadRowFloat4(y, 0, w, a.data());
                    snap->WriteRowFloat4(y, 0, w, a.data(), true);
                }
                groups.push_back(std::move(snap));
            } else if (effect.Compare("__GroupEnd") == 0) {
                // An end without a begin is refused here; CompileLayers keeps such a marker for
                // this purpose.
                if (groups.empty() || !ensureTarget()) return false;
                std::unique_ptr<CVxComplexFrameBuffer> G = std::move(groups.back());
                groups.pop_back();
                const f32 opacity = L.GetOpacity();
                for (u32 y = 0; y < h; ++y) {
                    current->ReadRowFloat4(y, 0, w, a.data());
                    G->ReadRowFloat4(y, 0, w, b.data());
                    // Blends from the snapshot toward the graded picture: with snapshot 0.4,
                    // graded 0.8 and opacity 0.25 the result is 0.5.
                    MixInto(a.data(), b.data(), a.data(), a.size(), opacity);
                    target->WriteRowFloat4(y, 0, w, a.data(), true);
                }
                // Needed when no layer inside the group wrote anything and the blend was the first
                // to use target.
                current = target;
            } else {
                return false;
            }
        } else if (L.GetPassCount() > 0 && pixelSize >= L.GetMinPixelSize() - 1e-9) {
            // Layers without passes, or with a minimum pixel size above the current one, are
            // passed over; the small tolerance lets equal sizes count as large enough. raster
            // stays null if the layer uses no mask or has none attached.
            const f32* raster = nullptr;
            if (L.GetVectorMaskMode() != 0) {
                CVxShaderParamStorage* params = L.GetLayerParams();
                IVxShadingMask* mask = params ? params->FindShadingMask() : nullptr;
                if (mask && mask == lastMask) {
                    raster = lastRaster;
                } else if (mask) {
                    ++e.m_uMaskFetches;
                    raster = GetMaskBuffer(e, mask, rasterRect, placeRect);
                    lastMask = mask;
                    lastRaster = raster;
                }
            }
            // A bad texture only raises a warning; the layer is still rendered.
            if (L.HasBadTexture()) e.SetTextureWarning(1);
            if (!ensureTarget()) return false;
            // From the second writing layer on, source and target are the same buffer. If a layer
            // fails during in-place work, the picture keeps what earlier layers did to it.
            if (!L.RenderLayer(target, current, raster)) return false;
            current = target;
        }
        // Runs after skipped layers and group markers too, so samples get their answer even when
        // the layers around them do not render.
        AnswerSamplesAfter(k, *current);
    }
    // The operand on the list already holds the right picture, so nothing has to be exchanged.
    if (!made) return true;  // in place, or nothing written
    COperandInstance result(new CVxCPUCompositingEngine::COperand(m_pEngine, made.release(), false));
    operands.pop_back();
    operands.push_back(std::move(result));
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END

// Operators: readout, the built-in blends, the LUT step and gradings.
#include <emmintrin.h>

#include <cstring>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxEngineSupport.h"
#include "imaging/foundation/threads/detail/VxThread.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/luts/Vx3DLUT.h"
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

bool OwnedUnshared(const COperandInstance& inst) {
    const auto* op = inst.GetOperand();
    return op && !op->IsBorrowed() && op->GetRefCount() <= 1;
}

void BlendOver(f32* row, const f32* f, u32 n, f32 a) {
    for (u32 i = 0; i < n; ++i, row += 4, f += 4) {
        const f32 w = a * f[3];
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
        if (!(k < 1.0f)) continue;
        for (int c = 0; c < 4; ++c) row[c] = k * row[c] + f[c];
    }
}

// out = b + (f - b) x a, four lanes at a time; out may be b.
void MixInto(f32* out, const f32* b, const f32* f, size_t count, f32 a) {
    size_t i = 0;
    const __m128 va = _mm_set1_ps(a);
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

COperator::~COperator() = default;

bool COperator::bApply(f64 argument, f64 pixelSize, COperandList& operands) {
    (void)pixelSize;
    if (operands.size() < m_uInputs) return false;
    if (m_Name.Compare("*readout") == 0) return ApplyReadout(operands);
    if (m_Name.IsEmpty()) {
        // Layers compile with the effect compiler; until then a grading
        // has none to run and leaves its operand as it is.
        if (m_LayerEffects.empty()) {
            const auto* op = operands.back().GetOperand();
            CVxFrameBuffer* frame = op ? op->GetFrameBuffer() : nullptr;
            if (frame && m_pEngine->m_pSampledGrading == m_pGrading && !m_pEngine->m_PendingSamples.empty()) {
                std::unique_ptr<CVxComplexFrameBuffer> holder;
                m_pEngine->AnswerColorSamples(*VxViewAsComplex(frame, holder));
            }
            return true;
        }
        return false;
    }
    if (m_Name.Compare("*over") == 0) return ApplyBlend(1, argument, operands);
    if (m_Name.Compare("*overp") == 0) return ApplyBlend(2, argument, operands);
    if (m_Name.Compare("*fade") == 0) return ApplyBlend(3, argument, operands);
    if (m_Name.Compare("*lut") == 0) return ApplyLUT(operands);
    return false;
}

bool COperator::ApplyReadout(COperandList& operands) {
    const auto* op = operands.back().GetOperand();
    CVxFrameBuffer* frame = op ? op->GetFrameBuffer() : nullptr;
    if (!frame) return true;
    for (u32 u = 0; u < CVxCPUCompositingEngine::kReadoutUnits; ++u) {
        CVxThread* handle = m_pEngine->m_CurrentHandles[u];
        CVxComplexFrameBuffer* buffer = m_pEngine->m_CurrentBuffers[u];
        if (!handle || !buffer) continue;
        handle->Wait(kVxInfinite);
        if (auto* c = dynamic_cast<CVxComplexFrameBuffer*>(frame)) {
            buffer->Assign(*c);
        } else {
            CVxComplexFrameBuffer view(*frame);
            std::unique_ptr<CVxComplexFrameBuffer> copy(view.ConvertCopy(view.GetFormat()));
            if (copy) buffer->Swap(*copy);
        }
        handle->Start();
    }
    return true;
}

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
    if (pb.Empty()) {
        operands.erase(operands.end() - 2);
        return true;
    }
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
        made.reset(e.TakeWorkingBuffer(rw, rh));
        if (!made) return false;
        target = made.get();
        into = 2;
    }
    target->MakeUnique();
    std::unique_ptr<CVxComplexFrameBuffer> bh, fh;
    const CVxComplexFrameBuffer* bc = VxViewAsComplex(B, bh);
    const CVxComplexFrameBuffer* fc = VxViewAsComplex(F, fh);
    const bool fDirect = VxIsWorkingFloat(*fc);
    const f32 a = f32(argument);
    std::vector<f32> row(size_t(rw) * 4), frow(fDirect ? 0 : size_t(pf.x1 - pf.x0) * 4);
    const bool bDirect = VxIsWorkingFloat(*bc) && pb.x0 == 0 && pb.x1 == rw;
    // Not into F: its row would be overwritten before it is read.
    const bool tDirect = VxIsWorkingFloat(*target) && into != 1;
    u8* const* trows = tDirect ? target->GetWritableRowTable() : nullptr;
    for (u32 y = 0; y < rh; ++y) {
        if (e.IsAbortSet()) break;
        // B covering the whole row and the target's own rows: no staging row.
        if (bDirect && tDirect && y >= pb.y0 && y < pb.y1) {
            f32* out = reinterpret_cast<f32*>(trows[y]);
            const f32* b = reinterpret_cast<const f32*>(bc->GetRowTable()[u32(i64(y) - pb.oy)]) + size_t(-pb.ox) * 4;
            const bool fRow = y >= pf.y0 && y < pf.y1 && pf.x1 > pf.x0 && fDirect;
            const f32* f =
                fRow ? reinterpret_cast<const f32*>(fc->GetRowTable()[u32(i64(y) - pf.oy)]) + size_t(i64(pf.x0) - pf.ox) * 4 : nullptr;
            if (kind == 3 && fRow && pf.x0 == 0 && pf.x1 == rw) {
                MixInto(out, b, f, size_t(rw) * 4, a);
                continue;
            }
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
            if (!(y >= pf.y0 && y < pf.y1 && pf.x1 > pf.x0)) continue;
        }
        std::fill(row.begin(), row.end(), 0.0f);
        if (y >= pb.y0 && y < pb.y1)
            bc->ReadRowFloat4(u32(i64(y) - pb.oy), u32(i64(pb.x0) - pb.ox), pb.x1 - pb.x0, row.data() + size_t(pb.x0) * 4);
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

bool COperator::ApplyLUT(COperandList& operands) {
    CVxCPUCompositingEngine& e = *m_pEngine;
    e.CountPass();
    COperandInstance& T = operands[operands.size() - 1];
    COperandInstance& U = operands[operands.size() - 2];
    CVx3DLUT* L = T.GetOperand() ? T.GetOperand()->GetLUT() : nullptr;
    CVxFrameBuffer* image = U.GetOperand() ? U.GetOperand()->GetFrameBuffer() : nullptr;
    if (!L || !image || L->IsEmpty()) return false;
    auto* complex = dynamic_cast<CVxComplexFrameBuffer*>(image);
    CVxComplexFrameBuffer* target = complex && !complex->m_bMosaic && OwnedUnshared(U) ? complex : nullptr;
    std::unique_ptr<CVxComplexFrameBuffer> made, holder;
    if (!target) {
        made.reset(e.TakeWorkingBuffer(image->GetWidth(), image->GetHeight()));
        if (!made) return false;
        target = made.get();
    }
    CVxComplexFrameBuffer* source = VxViewAsComplex(image, holder);
    CVx3DLUT* shaper = L->Is3D() ? L->GetSubTable() : nullptr;
    const CVxString pass(shaper ? "QUORAN.LUT.1D3D" : (L->Is3D() ? "QUORAN.LUT.3D" : "QUORAN.LUT.1D"));
    const CVx3DLUT& first = shaper ? *shaper : *L;
    CVxScriptParser parser;
    const f32* s = first.GetTextureScale();
    const f32* o = first.GetTextureOffset();
    parser.SetVariable("__scale1.x", nullptr, s[0]);
    parser.SetVariable("__scale1.y", nullptr, s[1]);
    parser.SetVariable("__scale1.z", nullptr, s[2]);
    parser.SetVariable("__scale1.w", nullptr, 1.0);
    parser.SetVariable("__offset1.x", nullptr, o[0]);
    parser.SetVariable("__offset1.y", nullptr, o[1]);
    parser.SetVariable("__offset1.z", nullptr, o[2]);
    parser.SetVariable("__offset1.w", nullptr, 0.0);
    auto bind = [](CVxCPUShaderContext& ctx, u32 unit, const CVx3DLUT& t) {
        const u32 n = t.GetSize();
        return t.Is3D() ? ctx.BindTexture(unit, n, n, n, kVxTexture3D, 4, t.GetData(), 0)
                        : ctx.BindTexture(unit, n, 1, 1, kVxTexture1D, 4, t.GetData(), 0);
    };
    CVxCPUShaderContext ctx;
    // The shaper is the 1D table the combined pass reads at unit 1.
    const bool bound = shaper ? (bind(ctx, 2, *L) && !shaper->Is3D() && bind(ctx, 1, *shaper)) : bind(ctx, 1, *L);
    if (!bound) return false;
    if (!ctx.RunPasses(target, source, &pass, 1, &parser, 0, 1.0f, nullptr, 0, 0, nullptr, 0)) return false;
    COperandInstance result =
        made ? COperandInstance(new CVxCPUCompositingEngine::COperand(m_pEngine, made.release(), false)) : std::move(U);
    operands.pop_back();
    operands.pop_back();
    operands.push_back(std::move(result));
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END

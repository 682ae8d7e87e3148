// Operands of the device render script, their instances and the lazy run
// of the one-input operators queued on them.
#include <cmath>
#include <cstring>

#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/textures/VxKGTexture.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using COperand = CVxKGCompositingEngine::COperand;
using COperandInstance = CVxKGCompositingEngine::COperandInstance;

// Unless borrowed is set, the operand takes over the frame pointer and deletes it in its
// destructor. The texture reference passed in is given up there in either case.
COperand::COperand(CVxKGCompositingEngine* engine, SB::VideoFrameRef* frame, CVxKGTexture* texture, bool borrowed)
    : m_pEngine(engine), m_pFrame(frame), m_pTexture(texture), m_bBorrowed(borrowed) {}

// TextureOfLUT hands out a share for this operand; without an engine the operand holds a texture
// made just for it, with no device.
COperand::COperand(CVxKGCompositingEngine* engine, const CVx3DLUT& lut) : m_pEngine(engine) {
    m_pTexture = engine ? engine->TextureOfLUT(lut) : new CVxKGTexture(lut, KG::DeviceRef());
}

namespace {

bool SameTable(const CVx3DLUT& a, const CVx3DLUT& b) {
    // Comparing kind and size first lets one byte count serve for both data blocks in the last
    // compare.
    if (a.IsEmpty() != b.IsEmpty() || a.Is3D() != b.Is3D() || a.GetSize() != b.GetSize()) return false;
    if (std::memcmp(a.GetTextureScale(), b.GetTextureScale(), 4 * sizeof(f32)) != 0 ||
        std::memcmp(a.GetTextureOffset(), b.GetTextureOffset(), 4 * sizeof(f32)) != 0 ||
        std::memcmp(a.GetDomainMin(), b.GetDomainMin(), 4 * sizeof(f32)) != 0 ||
        std::memcmp(a.GetDomainMax(), b.GetDomainMax(), 4 * sizeof(f32)) != 0)
        return false;
    return a.IsEmpty() || std::memcmp(a.GetData(), b.GetData(), size_t(a.GetByteSize())) == 0;
}

// The texture's table is a copy of lut as it stood (a device with a short
// 1-D limit resamples it, and then it never matches: made anew each time).
bool SameLUT(const CVxKGTexture& texture, const CVx3DLUT& lut) {
    if (!SameTable(texture, lut)) return false;
    const CVx3DLUT *ta = texture.GetSubTable(), *tb = lut.GetSubTable();
    // Two missing sub-tables match; a missing one against a present one does not.
    if (!ta || !tb) return ta == tb;
    return SameTable(*ta, *tb);
}

}  // namespace

CVxKGCompositingEngine::SLUTTexture::~SLUTTexture() {
    if (texture) texture->Release();
}

// Entries are found by the address of lut and the device. An address can come to hold other
// values, so SameLUT also compares the contents before an entry is reused. The caller gets its own
// share in either case and must release it.
CVxKGTexture* CVxKGCompositingEngine::TextureOfLUT(const CVx3DLUT& lut) {
    for (auto it = m_LUTTextures.begin(); it != m_LUTTextures.end(); ++it)
        if (it->source == &lut && it->device == m_pDevice.get() && SameLUT(*it->texture, lut)) {
            it->texture->AddShare();
            return it->texture;
        }
    // The new texture's first reference becomes the cache entry's, released by ~SLUTTexture; the
    // AddShare below is the caller's.
    auto* texture = new CVxKGTexture(lut, m_pDevice);
    // A table changed in place replaces its old entry.
    m_LUTTextures.remove_if([&](const SLUTTexture& e) { return e.source == &lut && e.device == m_pDevice.get(); });
    // The front entry is the one inserted earliest, since a hit does not move its entry. Dropping
    // it gives up only the cache's share, so operands that still use the texture keep it.
    if (m_LUTTextures.size() >= kLUTTextures) m_LUTTextures.pop_front();
    SLUTTexture& entry = m_LUTTextures.emplace_back();
    entry.source = &lut;
    entry.device = m_pDevice.get();
    entry.texture = texture;
    texture->AddShare();
    return texture;
}

COperand::~COperand() {
    if (m_pFrame && !m_bBorrowed) delete m_pFrame;
    m_pFrame = nullptr;
    if (m_pTexture) {
        if (m_pEngine)
            m_pEngine->ReleaseTexture(m_pTexture);
        else
            m_pTexture->Release();
        m_pTexture = nullptr;
    }
}

// The operator is compared by pointer, the argument with a small tolerance for rounding.
bool COperandInstance::CDeferredOperator::Matches(const CDeferredOperator& other) const {
    return op == other.op && std::fabs(argument - other.argument) <= 1e-9;
}

COperandInstance::COperandInstance(const COperandInstance& other) : m_pOperand(other.m_pOperand) {
    if (!m_pOperand) return;
    m_pOperand->AddRef();
    // A failed copy of the queue must not leave an instance that looks
    // complete: release the reference and let the failure through.
    try {
        m_Deferred = other.m_Deferred;
    } catch (...) {
        m_pOperand->Release();
        m_pOperand = nullptr;
        throw;
    }
}

COperandInstance::~COperandInstance() {
    if (m_pOperand) m_pOperand->Release();
}

bool CVxKGCompositingEngine::IsAllNoop(const COperandInstance& instance) {
    // An empty queue is not "all noop": callers get true only if something is queued and all of it
    // does nothing.
    if (instance.m_Deferred.empty()) return false;
    for (const auto& d : instance.m_Deferred)
        if (!d.op || !(d.op->m_Name == CVxString("*noop"))) return false;
    return true;
}

// Runs the queue on a private stack holding only this instance, so an operator that needs two
// inputs fails. After a failure the instance is handed back with the results so far, the rest of
// the queue is gone, and a bool is thrown that the caller has to catch.
void CVxKGCompositingEngine::EvaluateDeferred(std::unique_ptr<COperandInstance>& instance, IVxCompDataProvider* provider, f64 scale) {
    if (!instance || instance->m_Deferred.empty()) return;
    if (!instance->m_pOperand) {
        instance->m_Deferred.clear();
        return;
    }
    std::list<COperandInstance::CDeferredOperator> work;
    // The queue is taken off before the run, so copies of the instance made while operators are
    // applied do not carry it along.
    work.swap(instance->m_Deferred);
    COperandList operands;
    operands.push_back(std::move(instance));
    for (const auto& d : work) {
        if (d.op && d.op->m_Name == CVxString("*noop")) continue;
        if (!d.op || !bApplyOperator(d.op, provider, d.argument, scale, operands)) {
            instance = std::move(operands.back());
            throw false;
        }
    }
    instance = std::move(operands.back());
}

}  // namespace Tintora

VX_NAMESPACE_END

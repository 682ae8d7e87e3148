// Operands (images and LUTs with a pending transform), their instances on
// the stacks and the queue of one-input operators each instance carries.
#include <climits>
#include <cstring>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/detail/VxEngineSupport.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/geometry/VxWarpResample.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// The stride is derived from the width, so a format made here suits only buffers of that width.
SVxFrameBufferFormat VxWorkingFormat(u32 width, bool topToBottom) {
    SVxFrameBufferFormat f(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float, SVxFrameBufferFormat::kOrderRGB, 0,
                           topToBottom ? 1 : 0, 0, 0);
    f.SetAlignedLineStride(width);
    return f;
}

// Line direction is not tested: a frame stored bottom-up passes too, so callers must reach its
// rows through the row table or the row methods rather than by stepping from the first.
bool VxIsWorkingFloat(const CVxComplexFrameBuffer& frame) {
    const SVxFrameBufferFormat& f = frame.GetFormat();
    return f.type == SVxFrameBufferFormat::kTypeRGBA && f.precision == SVxFrameBufferFormat::kPrecision32Float &&
           f.channelOrder == SVxFrameBufferFormat::kOrderRGB && !f.bigEndian;
}

// The holder is filled only when a wrapper had to be made. The result is valid as long as both the
// frame and the holder live, and callers must not delete it.
CVxComplexFrameBuffer* VxViewAsComplex(CVxFrameBuffer* frame, std::unique_ptr<CVxComplexFrameBuffer>& holder) {
    if (!frame) return nullptr;
    if (auto* c = dynamic_cast<CVxComplexFrameBuffer*>(frame)) return c;
    holder = std::make_unique<CVxComplexFrameBuffer>(*frame);
    return holder.get();
}

using COperand = CVxCPUCompositingEngine::COperand;
using COperandInstance = CVxCPUCompositingEngine::COperandInstance;

COperand::COperand(CVxCPUCompositingEngine* engine, const f32 rgba[4], i32 x0, i32 y0, i32 x1, i32 y1) : m_pEngine(engine) {
    // The corners may come in either order: x0 = 10 and x1 = 4 give width 6. Widening first keeps
    // the difference of two extreme coordinates from overflowing. Only the size is used, the
    // position is dropped.
    const u32 w = u32(std::abs(i64(x1) - x0)), h = u32(std::abs(i64(y1) - y0));
    CVxComplexFrameBuffer* frame = CVxComplexFrameBuffer::Create(w, h, VxWorkingFormat(w, false));
    if (!frame) throw IVxCompositingEngine::ERenderError(IVxCompositingEngine::kOtherFailure);
    std::vector<f32> row(size_t(w) * 4);
    for (u32 x = 0; x < w; ++x) std::memcpy(&row[size_t(x) * 4], rgba, 16);
    for (u32 y = 0; y < h; ++y) frame->WriteRowFloat4(y, 0, w, row.data(), y > 0);
    m_pFrame = frame;
}

COperand::COperand(CVxCPUCompositingEngine* engine, CVx3DLUT* lut) : m_pEngine(engine), m_pLUT(lut) {}

COperand::COperand(CVxCPUCompositingEngine* engine, CVxFrameBuffer* buffer, bool borrowed)
    : m_pEngine(engine), m_pFrame(buffer), m_bBorrowed(borrowed ? 1 : 0) {}

COperand::~COperand() {
    if (!m_bBorrowed) delete m_pFrame;
}

void COperand::ReplaceFrame(CVxFrameBuffer* buffer, bool borrowed) {
    // Passing the frame already held changes just its ownership and must not free it.
    if (!m_bBorrowed && m_pFrame != buffer) delete m_pFrame;
    m_pFrame = buffer;
    m_bBorrowed = borrowed ? 1 : 0;
}

// Renders the frame through its pending transform into a new buffer of render size and makes that
// the operand's own frame. The operand is altered only at the very end, so a false return leaves
// frame and transform as they were. Instances that share the operand all see the new picture.
bool COperand::ApplyTransform() {
    if (!m_pFrame) return false;
    const u32 W = m_pEngine->GetRenderWidth(), H = m_pEngine->GetRenderHeight();
    // Starts inside out, so a rectangle that is not filled in counts as empty below.
    CVxRect crop(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    m_Transform.crop.GetCropRect(W, H, crop, false);
    // A crop reaching outside the render area is clipped to it.
    CVxRect rect(std::max(crop.left, 0), std::max(crop.top, 0), std::min<i32>(crop.right, i32(W)), std::min<i32>(crop.bottom, i32(H)));
    const bool whole = rect.left == 0 && rect.top == 0 && rect.right == i32(W) && rect.bottom == i32(H);
    const bool empty = rect.right <= rect.left || rect.bottom <= rect.top;

    std::unique_ptr<CVxComplexFrameBuffer> target(CVxComplexFrameBuffer::Create(W, H, VxWorkingFormat(W, true)));
    if (!target) return false;
    // These own what source may point to, so they must live until the warp has read it.
    std::unique_ptr<CVxComplexFrameBuffer> holder, converted;
    const CVxComplexFrameBuffer* source = VxViewAsComplex(m_pFrame, holder);
    // A camera mosaic is developed before it is placed.
    std::unique_ptr<CVxComplexFrameBuffer> developed;
    if (source->m_bMosaic) {
        developed.reset(source->DeBayer(nullptr, nullptr));
        if (!developed) return false;
        source = developed.get();
    }
    if (!VxIsWorkingFloat(*source)) {
        converted.reset(source->ConvertCopy(VxWorkingFormat(source->GetWidth(), false)));
        if (!converted) return false;
        source = converted.get();
    }
    if (whole) {
        if (!VxWarpFrameBufferCentred(m_Transform, *source, *target)) return false;
    } else {
        // Outside the crop the result is transparent black. An empty crop gives a frame of zeros
        // and still counts as success.
        std::vector<f32> zeros(size_t(W) * 4, 0.0f);
        for (u32 y = 0; y < H; ++y) target->WriteRowFloat4(y, 0, W, zeros.data(), y > 0);
        if (!empty) {
            const u32 vw = u32(rect.right - rect.left), vh = u32(rect.bottom - rect.top);
            // The warp gets a buffer of the crop's size, so it centres the picture on the crop and
            // not on the render area. A crop from 100 to 500 gives a view 400 wide, which is then
            // copied in from column 100.
            std::unique_ptr<CVxComplexFrameBuffer> view(CVxComplexFrameBuffer::Create(vw, vh, VxWorkingFormat(vw, true)));
            if (!view || !VxWarpFrameBufferCentred(m_Transform, *source, *view)) return false;
            std::vector<f32> row(size_t(vw) * 4);
            for (u32 y = 0; y < vh; ++y) {
                view->ReadRowFloat4(y, 0, vw, row.data());
                target->WriteRowFloat4(u32(rect.top) + y, u32(rect.left), vw, row.data(), true);
            }
        }
    }
    // Has to follow the last read of source, which may be the old frame that this deletes.
    ReplaceFrame(target.release(), false);
    // The crop is rendered too: a fresh transform has none.
    m_Transform = SVxImageTransform();
    return true;
}

// Gives the operand pixels it may write. The copy is complete before anything changes, so on
// failure the borrowed frame stays. With no frame, or one already owned, there is nothing to do
// and the answer is true.
bool COperand::MakeOwned() {
    if (!m_pFrame || !m_bBorrowed) return true;
    std::unique_ptr<CVxComplexFrameBuffer> holder;
    const CVxComplexFrameBuffer* source = VxViewAsComplex(m_pFrame, holder);
    CVxComplexFrameBuffer* copy = source->ConvertCopy(VxWorkingFormat(source->GetWidth(), false));
    if (!copy) return false;
    copy->MakeUnique();
    m_pFrame = copy;
    m_bBorrowed = 0;
    return true;
}

void COperand::MirrorHorizontal() {
    // Mirroring rewrites pixels in place, so a borrowed frame is first replaced by a private copy.
    if (!m_pFrame || !MakeOwned()) return;
    if (auto* c = dynamic_cast<CVxComplexFrameBuffer*>(m_pFrame)) c->MirrorHorizontally();
}

void COperand::FlipVertical() {
    if (!m_pFrame || !MakeOwned()) return;
    m_pFrame->FlipBottomUp();
}

// The copy shares the operand but gets its own queue, so operators added to one instance later do
// not show in the other.
COperandInstance::COperandInstance(const COperandInstance& other) : m_pOperand(other.m_pOperand), m_Deferred(other.m_Deferred) {
    if (m_pOperand) m_pOperand->AddRef();
}

COperandInstance::COperandInstance(COperandInstance&& other) noexcept
    : m_pOperand(other.m_pOperand), m_Deferred(std::move(other.m_Deferred)) {
    // The reference moves without being counted again; clearing it here keeps the other's
    // destructor from releasing it.
    other.m_pOperand = nullptr;
}

COperandInstance& COperandInstance::operator=(COperandInstance&& other) noexcept {
    if (this != &other) {
        if (m_pOperand) m_pOperand->Release();
        m_pOperand = other.m_pOperand;
        other.m_pOperand = nullptr;
        m_Deferred = std::move(other.m_Deferred);
    }
    return *this;
}

COperandInstance::~COperandInstance() {
    if (m_pOperand) m_pOperand->Release();
}

bool CVxCPUCompositingEngine::HasOnlyNoopDeferred(const COperandInstance& instance) {
    // An empty queue is not a queue of no-ops.
    if (instance.m_Deferred.empty()) return false;
    for (const auto& d : instance.m_Deferred)
        if (std::strcmp(d.op->GetName().GetText(), "*noop") != 0) return false;
    return true;
}

// Renders the pending transform first, so queued operators see the placed picture, then runs the
// queue in order. A placeholder has no picture to work on, so its queue is simply dropped.
void CVxCPUCompositingEngine::EvaluateDeferred(COperandInstance& instance, f64 pixelSize) {
    if (instance.IsPlaceholder()) {
        instance.m_Deferred.clear();
        return;
    }
    if (!instance.GetOperand()->GetTransform().identity) instance.GetOperand()->ApplyTransform();
    if (instance.m_Deferred.empty()) return;
    std::vector<COperandInstance::CDeferredOperator> queue = std::move(instance.m_Deferred);
    instance.m_Deferred.clear();
    COperandList one;
    // Moved rather than copied: a second reference would make OwnedUnshared fail and cost the
    // operators their in-place rendering.
    one.push_back(std::move(instance));
    for (const auto& d : queue) {
        // bApply has no case for this name and would return false, which would end in the throw
        // below.
        if (std::strcmp(d.op->GetName().GetText(), "*noop") == 0) continue;
        if (!d.op->bApply(d.argument, pixelSize, one)) {
            // The instance gets its operand back before either exit. An abort leaves quietly, any
            // other failure throws.
            instance = std::move(one.back());
            if (IsAbortSet()) return;
            throw ERenderError(kQueuedOperatorFailed);
        }
    }
    instance = std::move(one.back());
}

}  // namespace Tintora

VX_NAMESPACE_END

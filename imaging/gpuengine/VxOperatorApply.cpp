// Applying one operator to the top of the operand stack: compiling a
// grading's layers on first use (groups, gamma folding), rendering them
// into the top frame or a new one, the fade and LUT built-ins, and the
// colour probes read back from the rendered frame.
#include <cmath>
#include <cstring>

#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "imaging/gpuengine/detail/VxDeviceUpload.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/gpuengine/detail/VxLookupTextures.h"
#include "imaging/gpuengine/detail/VxOperatorApply.h"
#include "imaging/gpuengine/detail/VxShadingMaskInput.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxLayerRules.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/masks/device/KGHostBuffer.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/picton/PnGPUVideoFrame.h"
#include "platform/strandbase/SbColorSpaces.h"
#include "platform/strandbase/SbGPUAcceleration.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using COperator = CVxKGCompositingEngine::COperator;
using CLayer = COperator::CLayer;
using COperand = CVxKGCompositingEngine::COperand;
using COperandInstance = CVxKGCompositingEngine::COperandInstance;
using COperandList = CVxKGCompositingEngine::COperandList;

namespace {

// A group at or below the first opacity is dropped with its content; one at or above the second is
// run without a backdrop. Only opacities in between cost a frame copy and a fade.
constexpr f32 kGroupTransparent = 0.001f;
constexpr f32 kGroupOpaque = 0.999f;

bool IsName(const CVxString& a, const char* b) { return a.Compare(b, 1) == 0; }

bool IsLinearize(const CVxString& name) { return IsName(name, "Linearize") || IsName(name, "HighlightRecovery"); }

// The effects that may stand in a list whose gammas get folded. One layer of another kind turns
// folding off for the whole operator.
bool IsFoldable(const CVxString& name) {
    static const char* const kNames[] = {"Linearize", "BasicCorrection3", "LUT", "LookAdjustments", "Sharpness", "HighlightRecovery"};
    for (const char* n : kNames)
        if (IsName(name, n)) return true;
    return false;
}

// What a kernel needs of a frame.
struct SFrameView {
    u64 address = 0;
    u32 rowBytes = 0, bytesPerPixel = 0, width = 0, height = 0;
    moxmediatypes::PixelFormat format{};
};

// Fills v only for a frame in device memory with a nonempty size. Checking bytesPerPixel here is
// what lets later code divide by it. Rows may be padded but not short: 1920 pixels of 16 bytes
// need a rowBytes of at least 30720.
bool View(const SB::VideoFrameRef& frame, SFrameView& v) {
    auto* mem = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(frame);
    auto* pix = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(frame);
    if (!mem || !pix) return false;
    const SB::FrameRect b = frame->GetBounds();
    if (b.width <= 0 || b.height <= 0) return false;
    v.address = mem->GetDeviceAddress();
    v.rowBytes = pix->GetRowBytes();
    v.format = frame->GetPixelFormat();
    v.bytesPerPixel = PixelFormatBytesPerPixel(v.format);
    v.width = u32(b.width);
    v.height = u32(b.height);
    return v.address && v.bytesPerPixel && v.rowBytes >= v.width * v.bytesPerPixel;
}

// Nothing is checked again here, so v has to come from a View that returned true.
bool BindFrame(const KG::DeviceRef& device, const char* module, const char* name, const SFrameView& v, KG::TextureRef& texture) {
    return bVxLoadAndBindKGTexture(texture, device, module, name, reinterpret_cast<const void*>(v.address), v.rowBytes, v.width, v.height,
                                   0, cuda::CUaddress_mode(1), cuda::CUfilter_mode(0), v.format, false);
}

// One table per kernel use, at file level and so shared by all engines. The group fade and the
// "*fade" operator run the same module but keep separate tables.
KernelCacheTable g_GroupFade, g_StepFade, g_LUT1D, g_LUT3D, g_LUT3DTetra, g_LUT1D3D, g_LUT1D3DTetra;

}  // namespace

// ---- probes ----

bool CVxKGCompositingEngine::TakeVecColorID(f32 color[4], CVxString& id) {
    // Answers leave in the order they were queued. With none waiting, color and id stay untouched.
    if (m_AnsweredProbes.empty()) return false;
    const SVecColorID& p = m_AnsweredProbes.front();
    std::memcpy(color, p.color, sizeof(p.color));
    id = p.id;
    m_AnsweredProbes.pop_front();
    return true;
}

// Empties the whole pending queue against this one frame, so the caller must pick the moment at
// which the frame shows the wanted state.
void CVxKGCompositingEngine::AnswerVecColorIDs(const SB::VideoFrameRef& frame) {
    SFrameView v;
    // The limit of 16 bytes is the size of p.color, the largest pixel that is read back.
    const bool readable = frame && m_pDevice && View(frame, v) && v.bytesPerPixel <= 16;
    while (!m_PendingProbes.empty()) {
        SVecColorID p = std::move(m_PendingProbes.front());
        m_PendingProbes.pop_front();
        // Written as a negated range test so that a NaN coordinate fails it too. Such probes are
        // dropped without an answer.
        if (!(p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0)) continue;
        if (readable) {
            // y counts upwards from the bottom row; x = 1 or y = 0 would
            // address one past the last column or row.
            const u32 col = std::min(u32(std::floor(v.width * p.x + 0.5)), v.width - 1);
            // With 1080 rows, y = 1 gives row 0, y = 0.25 gives row 810, and y = 0 gives 1080,
            // which is held to 1079.
            const u32 row = std::min(u32(std::floor((1.0 - p.y) * v.height + 0.5)), v.height - 1);
            SKGHostBuffer staging(m_pDevice, v.bytesPerPixel, false);
            staging.Map();
            void* host = staging.GetHostAddress();
            KG::EventRef done;
            if (host && m_pDevice->GetQueue()->CopyDeviceToHost(v.address + u64(row) * v.rowBytes + u64(col) * v.bytesPerPixel, host,
                                                                v.bytesPerPixel, &done, true) >= 0) {
                // The copy is asynchronous, so the host bytes may be read only after this wait.
                staging.Synchronize(done);
                // Pixels of four floats or four half floats are decoded. For other sizes the
                // colour stays as it was when the probe was queued.
                if (v.bytesPerPixel == 16) {
                    std::memcpy(p.color, host, 16);
                } else if (v.bytesPerPixel == 8) {
                    u16 h[4];
                    std::memcpy(h, host, 8);
                    for (int c = 0; c < 4; ++c) p.color[c] = HalfToFloat(h[c]);
                }
            }
            staging.Unmap();
        }
        // An in-range probe is answered even when its pixel could not be read, so that whoever
        // takes the answers still finds its id.
        m_AnsweredProbes.push_back(std::move(p));
    }
}

// ---- application ----

SB::VideoFrameRef PooledFrameLike(CVxKGCompositingEngine& engine, const SB::VideoFrameRef& source, bool* made) {
    if (made) *made = false;
    if (!source) return nullptr;
    const SB::FrameRect b = source->GetBounds();
    const moxmediatypes::PixelFormat format = source->GetPixelFormat();
    for (const SB::VideoFrameRef& kept : engine.m_FramePool) {
        // A count of one means that only the pool holds the frame. A higher count means an
        // operand, a group backdrop or a running pass may still use its pixels.
        if (kept.use_count() != 1) continue;
        auto* gpu = dynamic_cast<PN::GPUVideoFrame*>(kept.get());
        const SB::FrameRect k = kept->GetBounds();
        // A frame is reused only on the same device with equal size and format. It keeps its old
        // pixels, so the user has to overwrite all of them.
        if (gpu && gpu->GetSharedDevice() == engine.m_pDevice && k.width == b.width && k.height == b.height &&
            kept->GetPixelFormat().code == format.code && kept->GetPixelFormat().properties == format.properties)
            return kept;
    }
    SB::VideoFrameRef frame;
    if (PN::CreateGPUVideoFrame(engine.m_pDevice, b.width, b.height, format, frame) < 0 || !frame) return nullptr;
    if (made) *made = true;
    // The oldest entry makes room. If it is still in use elsewhere, those references keep it alive
    // and it merely stops being reusable.
    if (engine.m_FramePool.size() >= CVxKGCompositingEngine::kFramePoolSize) engine.m_FramePool.erase(engine.m_FramePool.begin());
    engine.m_FramePool.push_back(frame);
    return frame;
}

namespace {

// A new engine-owned frame like source for an operand; null on failure.
// The counter holds the operand frames made; the dispatcher's temporaries
// show in the frame stand-in's own count.
SB::VideoFrameRef* NewFrameLike(CVxKGCompositingEngine& engine, const SB::VideoFrameRef& source) {
    bool made = false;
    SB::VideoFrameRef frame = PooledFrameLike(engine, source, &made);
    if (made) ++engine.m_uFramesCreated;
    // The heap-allocated reference belongs to the caller, who gives it to a COperand or holds it
    // in a unique_ptr.
    return frame ? new SB::VideoFrameRef(std::move(frame)) : nullptr;
}

// The fade blend: from in (amount 0) to extra (amount 1) into out.
bool Fade(CVxKGCompositingEngine& engine, KernelCacheTable& cache, const SB::VideoFrameRef& in, const SB::VideoFrameRef& extra,
          const SB::VideoFrameRef& out, f64 amount) {
    const KG::DeviceRef& device = engine.m_pDevice;
    SFrameView vo, vi, ve;
    if (!View(out, vo) || !View(in, vi) || !View(extra, ve)) return false;
    // The kernel gets a single size and grid, taken from out, so all three frames must agree.
    if (vi.width != vo.width || vi.height != vo.height || ve.width != vo.width || ve.height != vo.height) return false;
    const KernelDims block = KernelBlockSize(*device);
    const KernelDims grid = KernelGridSize(block, i32(vo.width), i32(vo.height));
    KG::TextureRef t0, t1;
    if (!BindFrame(device, "COMPOP_FADE", "texture0_RECT", vi, t0) || !BindFrame(device, "COMPOP_FADE", "texture1_RECT", ve, t1))
        return false;
    const f32 a = f32(amount);
    const f32 params[4] = {a, a, a, a};
    std::shared_ptr<void> buffer = UploadShaderParameters(device, params, 1);
    if (!buffer) return false;
    KG::KernelHandle kernel = cache.Get(device, "COMPOP_FADE", "ShaderKernel_COMPOP_FADE");
    if (!kernel) return false;
    // The pitch is passed in pixels, not bytes: rows of 30976 bytes at 16 bytes per pixel give
    // 1936, padding included.
    KernelArgs<ExtraTextureArgs> args(t1, vo.address, u64(reinterpret_cast<std::uintptr_t>(buffer.get())), t0,
                                      vo.rowBytes / vo.bytesPerPixel, vo.format, vo.width, vo.height);
    return !Failed(LaunchKernel(device, kernel, ExtraTextureArgs{}, grid, block, args));
}

// Tells whether a frame may be overwritten in place. A borrowed frame belongs to someone else, and
// a second reference means another instance still expects the present pixels.
bool OwnedUnshared(const COperand* operand) { return operand && !operand->m_bBorrowed && operand->GetRefCount() <= 1; }

}  // namespace

// Replaces the operator's inputs on top of the stack with one result. When it returns false, the
// stack still holds the instances it had before, which EvaluateDeferred relies on to get its
// instance back.
bool CVxKGCompositingEngine::bApplyOperator(COperator* op, IVxCompDataProvider* provider, f64 argument, f64 pixelSize,
                                            COperandList& operands) {
    // Without the device the caller must fall back, not take the
    // untouched frame for a graded one.
    if (!SB::IsGPUAccelerationAvailable()) return false;
    // The separate check for an empty stack covers an operator that declares no inputs.
    if (!op || !m_pDevice || operands.size() < op->m_uInputs || operands.empty()) return false;

    // An operator without a name is a grading, compiled on first use and then kept in m_Layers. A
    // grading that compiles to no layers is compiled again at each call, because an empty list is
    // also the sign for "not yet compiled".
    if (op->m_Name.IsEmpty() && op->m_Layers.empty()) {
        CompileOperator(op, provider, pixelSize);
        if (op->m_Layers.empty()) {
            // With no layers the top operand is already the result and stays in place. Probes on
            // this grading still get their answer, from the unchanged frame.
            const COperand* top = operands.back()->m_pOperand;
            if (m_pProbeGrading && m_pProbeGrading == op->m_pGrading && !m_PendingProbes.empty() && top && top->HasFrame())
                AnswerVecColorIDs(*top->m_pFrame);
            return true;
        }
    }
    COperandInstance& topInstance = *operands.back();
    COperand* top = topInstance.m_pOperand;
    COperand* below = operands.size() >= 2 ? (*std::prev(operands.end(), 2))->m_pOperand : nullptr;
    if (!top) return false;
    const bool isFade = IsName(op->m_Name, "*fade"), isLUT = IsName(op->m_Name, "*lut");
    if (!op->m_Name.IsEmpty() && !isFade && !isLUT) return false;
    // This frame sets the size and format of a new output. For "*lut" the top operand can be a
    // texture only, and then the image below it is used.
    const SB::VideoFrameRef* sourceRef = top->HasFrame() ? top->m_pFrame : (below && below->HasFrame() ? below->m_pFrame : nullptr);
    if (!sourceRef) return false;
    // A copy and not a reference, because layers may rebind the very VideoFrameRef that sourceRef
    // points to.
    const SB::VideoFrameRef source = *sourceRef;

    if (isFade) {
        if (!below || !below->HasFrame() || !top->HasFrame()) return false;
        SB::VideoFrameRef* made = NewFrameLike(*this, source);
        if (!made) return false;
        // From here the result owns the new frame, so the early return below frees it.
        auto result = std::make_unique<COperandInstance>(new COperand(this, made, nullptr, false));
        if (!Fade(*this, g_StepFade, *below->m_pFrame, *top->m_pFrame, *made, argument)) return false;
        operands.pop_back();
        operands.pop_back();
        operands.push_back(std::move(result));
        return true;
    }
    if (isLUT) return ApplyLUT(operands);
    return ApplyLayers(op, pixelSize, operands, source);
}

// Turns the grading's stored layers into the list that ApplyLayers runs, resolving groups on the
// way. Take the stored layers begin, A, end: an end opacity of 0.5 keeps all three, 1 keeps only
// A, and 0 leaves nothing.
void CVxKGCompositingEngine::CompileOperator(COperator* op, IVxCompDataProvider* provider, f64 pixelSize) {
    CVxGradingParamStorage* grading = op->m_pGrading;
    if (!grading) return;
    auto& layers = op->m_Layers;
    // Begin markers of the groups still open, innermost last. They point into layers, so each is
    // popped here before its layer can be removed there.
    std::vector<CLayer*> groups;
    for (u32 i = 0; i < grading->GetLayerCount(); ++i) {
        CVxShaderParamStorage* layer = grading->GetLayer(i);
        if (!layer) continue;
        const CVxString& effect = layer->GetEffectName();
        if (IsName(effect, "__GroupBegin")) {
            // The marker is added before it is known to be needed: the group's opacity and
            // visibility stand on its end marker.
            layers.push_back(std::make_unique<CLayer>(this, provider, grading, i, pixelSize));
            groups.push_back(layers.back().get());
        } else if (IsName(effect, "__GroupEnd")) {
            // An end without an open group is ignored.
            if (groups.empty()) continue;
            CLayer* begin = groups.back();
            groups.pop_back();
            // Nothing was added since the begin marker, so the group is empty and the marker goes
            // as well.
            if (!layers.empty() && layers.back().get() == begin) {
                layers.pop_back();
            } else if (!layer->IsVisible() || layer->GetOpacity() <= kGroupTransparent) {
                // Removes everything from the back up to and including the begin marker, with any
                // inner groups.
                while (!layers.empty()) {
                    const bool last = layers.back().get() == begin;
                    layers.pop_back();
                    if (last) break;
                }
            } else if (layer->GetOpacity() >= kGroupOpaque) {
                // At full opacity the backdrop would not show, so only the begin marker goes. The
                // group's layers stay and run directly, and no end marker is added.
                for (auto it = layers.end(); it != layers.begin();) {
                    --it;
                    if (it->get() == begin) {
                        layers.erase(it);
                        break;
                    }
                }
            } else {
                layers.push_back(std::make_unique<CLayer>(this, provider, grading, i, pixelSize));
            }
        } else if (!IsNoOp(*layer, false)) {
            // The index i is the position in the grading, not in this list. Skipped layers leave
            // gaps, and ApplyLayers uses the index to find the stored data again.
            layers.push_back(std::make_unique<CLayer>(this, provider, grading, i, pixelSize));
        }
    }

    // Folding has to wait until groups are resolved: a marker that is still in the list is not
    // foldable and stops it.
    FoldLinearizeLayers(op);
}

void CVxKGCompositingEngine::FoldLinearizeLayers(COperator* op) {
    // A linearize layer before a grading layer becomes that layer's
    // GammaPre, one after it its GammaPost. Colour-space-aware kernels take
    // no such gammas, so nothing folds there; a linearize layer that no
    // grading layer takes stays and runs as a pass.
    auto& layers = op->m_Layers;
    if (m_bColorSpaceAware) return;
    for (const auto& l : layers)
        if (!IsFoldable(l->m_EffectName)) return;
    CLayer* previous = nullptr;
    auto pending = layers.end();
    f64 pendingGamma = 0.0;
    // Example: Linearize with gamma 2.2, BasicCorrection3, Linearize with gamma 0.45. The first
    // waits as pending, BasicCorrection3 takes 2.2 as its GammaPre, and the last becomes its
    // GammaPost, so one pass is left out of three.
    for (auto it = layers.begin(); it != layers.end();) {
        CLayer* l = it->get();
        if (IsLinearize(l->m_EffectName)) {
            const f64 g = l->m_pVariables ? l->m_pVariables->GetVariableValue("Gamma", 0.0) : 0.0;
            if (previous) {
                if (previous->m_pVariables) previous->m_pVariables->SetVariable("GammaPost", nullptr, g);
                // A layer has room for one GammaPost. Clearing previous makes a second linearize
                // layer in a row wait for the next grading layer instead of overwriting the value.
                previous = nullptr;
                it = layers.erase(it);
                continue;
            }
            pendingGamma = g;
            // If another linearize layer was already waiting, it loses its place here and stays in
            // the list as a pass of its own.
            pending = it;
            ++it;
            continue;
        }
        if (!IsName(l->m_EffectName, "LUT")) {
            previous = l;
            if (pending != layers.end()) {
                // A gamma of 0 stands for a missing variable: the linearize layer is removed but
                // GammaPre is not set.
                if (pendingGamma != 0.0 && l->m_pVariables) l->m_pVariables->SetVariable("GammaPre", nullptr, pendingGamma);
                layers.erase(pending);
                pending = layers.end();
                pendingGamma = 0.0;
            }
        }
        ++it;
    }
}

// Runs the compiled layers in order. Each pass reads current and writes output, after which
// current becomes output, so the first pass reads source and later ones build on the result.
bool CVxKGCompositingEngine::ApplyLayers(COperator* op, f64 pixelSize, COperandList& operands, const SB::VideoFrameRef& source) {
    COperandInstance& topInstance = *operands.back();
    COperand* top = topInstance.m_pOperand;
    std::unique_ptr<COperandInstance> result;
    // The test has to come before the instance is copied, because the copy adds a reference and
    // the operand would then count as shared.
    if (top->HasFrame() && OwnedUnshared(top)) {
        result = std::make_unique<COperandInstance>(topInstance);
    } else {
        SB::VideoFrameRef* made = NewFrameLike(*this, source);
        if (!made) return false;
        result = std::make_unique<COperandInstance>(new COperand(this, made, nullptr, false));
    }
    // The layers may rebind the output (ping-pong frames): the result
    // operand's own reference follows them.
    SB::VideoFrameRef& output = *result->m_pOperand->m_pFrame;
    SB::VideoFrameRef current = source;
    // Backdrops of the open groups, innermost last, matched with their end markers like brackets.
    std::vector<SB::VideoFrameRef> groups;
    // One memory block is kept across layers, so that neighbours with the same mask can use one
    // rasterised copy.
    auto scratch = std::make_shared<PN::CachedDeviceMemory>();
    IVxShadingMask* lastMask = nullptr;
    bool scratchUsed = false;
    const auto& layers = op->m_Layers;
    for (auto it = layers.begin(); it != layers.end(); ++it) {
        CLayer* layer = it->get();
        CVxShaderParamStorage* data = op->m_pGrading ? op->m_pGrading->GetLayer(layer->m_uLayerIndex) : nullptr;
        if (layer->m_EffectName.StartsWith("__")) {
            if (IsName(layer->m_EffectName, "__GroupBegin")) {
                // The backdrop must be a real copy of the pixels, since the group's layers may
                // write into the current frame.
                SB::VideoFrameRef* copy = NewFrameLike(*this, current);
                if (!copy) return false;
                // The holder frees only the heap-allocated reference on each way out; groups keeps
                // its own reference to the frame.
                std::unique_ptr<SB::VideoFrameRef> holder(copy);
                if (PN::GPUFrameManipulators::CopyFrame(current, m_FrameColorSpace, *copy, m_FrameColorSpace) < 0) return false;
                groups.push_back(*copy);
            } else if (IsName(layer->m_EffectName, "__GroupEnd") && !groups.empty()) {
                SB::VideoFrameRef backdrop = std::move(groups.back());
                groups.pop_back();
                // Blends from the backdrop to the group's result by the end marker's opacity. The
                // result goes to output, which is then the current frame for what follows.
                if (!Fade(*this, g_GroupFade, backdrop, current, output, layer->m_fOpacity)) return false;
                current = output;
            } else {
                // Reached by an end marker without an open group and by any other name starting
                // with "__"; either fails the whole operator.
                return false;
            }
            continue;
        }
        // A layer is skipped while pixelSize is below its minimum: a minimum of 1 skips it at 0.5
        // and runs it at 1. The small tolerance keeps a rounding error from skipping a layer that
        // is just at its limit.
        if (layer->m_dMinPixelSize - 1e-9 <= pixelSize) {
            IVxShadingMask* mask = data ? data->FindShadingMask() : nullptr;
            // The mask is prepared only when it differs, by pointer, from the last one. Otherwise
            // the scratch memory still holds it.
            if (layer->m_uMaskMode != 0 && data && mask != lastMask) {
                lastMask = mask;
                bool used = false;
                const u64 address = PrepareShadingMask(op, layer, scratch, current, used);
                scratchUsed = scratchUsed || used;
                // The mask needed device memory but has no address, so the operator fails instead
                // of rendering the layer without its mask.
                if (used && !address) return false;
            } else if (IsName(layer->m_EffectName, "SecondaryLayer")) {
                scratchUsed = true;
                if (scratch->GetInterfaceRef().IsEmpty()) {
                    const SB::FrameRect b = current->GetBounds();
                    // Four bytes per pixel, with the pixel count rounded up to a multiple of 256:
                    // a frame of 100 by 100 gives 10000, rounded to 10240, and so 40960 bytes.
                    const u64 bytes = ((u64(b.width) * u64(b.height) + 255) & ~u64(255)) * 4;
                    scratch->Allocate(m_pDevice, moxcore::utility::Guid::Generate(), bytes, kLookupTextureFormat);
                    if (scratch->GetInterfaceRef().IsEmpty()) return false;
                }
            }
            if (!layer->bRender(output, current, scratch)) return false;
            current = output;
            // The key the secondary layer left in the scratch memory is no
            // mask: the next masked layer rasterises again into new memory.
            if (IsName(layer->m_EffectName, "SecondaryLayer")) {
                lastMask = nullptr;
                scratch = std::make_shared<PN::CachedDeviceMemory>();
            }
        }
        if (m_pProbeGrading && m_pProbeGrading == layer->m_pGrading && !m_PendingProbes.empty()) {
            // The probe reads the image as it stands before the layer with the probe's index. With
            // compiled layers 0, 2 and 5 and a probe index of 3, the answer is taken after layer
            // 2, because the next one is 5. If no later layer exists, it is taken after the last.
            auto next = std::next(it);
            if (next == layers.end() || (*next)->m_uLayerIndex >= m_uProbeLayerIndex) AnswerVecColorIDs(current);
        }
    }
    (void)scratchUsed;
    if (!(output == current)) {
        // Nothing rendered into the new frame: the result is the top
        // operand itself, as borrowed or shared as it was, so nothing later
        // writes into that frame in place.
        result = std::make_unique<COperandInstance>();
        result->m_pOperand = top;
        top->AddRef();
    }
    // The result already holds its own reference, so an operand it shares with the popped instance
    // survives.
    operands.pop_back();
    operands.push_back(std::move(result));
    return true;
}

// Expects the LUT operand on top of the stack and the image right below it, and leaves the graded
// image in place of both.
bool CVxKGCompositingEngine::ApplyLUT(COperandList& operands) {
    COperand* lutOperand = operands.back()->m_pOperand;
    COperandInstance& imageInstance = **std::prev(operands.end(), 2);
    COperand* image = imageInstance.m_pOperand;
    if (!lutOperand || !lutOperand->m_pTexture || !image || !image->HasFrame()) return false;
    CVxKGTexture& lut = *lutOperand->m_pTexture;
    const KG::DeviceRef& device = m_pDevice;
    // The flag picks the table: false loads the main one, true, further down, its sub-table.
    std::shared_ptr<void> memory = lut.pvOnDevice(device, false);
    if (!memory) return false;
    const SB::VideoFrameRef& source = *image->m_pFrame;
    std::unique_ptr<COperandInstance> result;
    SB::VideoFrameRef output;
    // As in ApplyLayers, an owned and unshared image is graded in place; any other gets a new
    // frame.
    if (OwnedUnshared(image)) {
        result = std::make_unique<COperandInstance>(imageInstance);
        output = source;
    } else {
        SB::VideoFrameRef* made = NewFrameLike(*this, source);
        if (!made) return false;
        output = *made;
        result = std::make_unique<COperandInstance>(new COperand(this, made, nullptr, false));
    }
    const CVx3DLUT* sub = lut.GetSubTable();
    // When a sub-table exists, the scale and offset sent to the kernel are those of the sub-table,
    // not of the main table.
    const CVx3DLUT& p = sub ? *sub : static_cast<const CVx3DLUT&>(lut);
    const u32 n = lut.GetSize();
    // The setting counts only for 3-D tables; a 1-D table has just one kernel.
    const bool tetra = (m_Settings.flags & kTetrahedralLUTFlag) != 0 && lut.Is3D();
    // Three vectors of four floats: scale, offset, and the table size. The last stays zero unless
    // the tetrahedral kernel is used, but all three are always uploaded.
    f32 params[12] = {p.GetTextureScale()[0],  p.GetTextureScale()[1],  p.GetTextureScale()[2],  1.0f,
                      p.GetTextureOffset()[0], p.GetTextureOffset()[1], p.GetTextureOffset()[2], 1.0f};
    if (tetra)
        for (int c = 8; c < 12; ++c) params[c] = f32(n);
    SFrameView vo, vi;
    if (!View(output, vo) || !View(source, vi)) return false;
    const KernelDims block = KernelBlockSize(*device);
    const KernelDims grid = KernelGridSize(block, i32(vo.width), i32(vo.height));
    const KG::DeviceRef companion = device->GetCompanion();
    KG::TextureRef in, t1, t2, a1, a2;
    const char* module;
    KernelCacheTable* cache;
    if (lut.Is3D() && sub) {
        module = tetra ? "COMPOP_LUT1D3D_TetrahedralInterpolation" : "COMPOP_LUT1D3D";
        cache = tetra ? &g_LUT1D3DTetra : &g_LUT1D3D;
        std::shared_ptr<void> subMemory = lut.pvOnDevice(device, true);
        if (!subMemory) return false;
        // The sub-table is bound as a single row of m entries. The main table's rows have 16 * n
        // bytes, 528 for a size of 33, in n rows and n slices. The two cache keys differ in their
        // first flag, so the textures cannot be mistaken for each other.
        const u32 m = sub->GetSize();
        if (!BindLookupTexture(device, companion, "texture1_2D", module, subMemory.get(), lut.GetCacheKey(true, true), 16 * m, 16 * m, m, 1,
                               0, kLookupTextureFormat, t1, a1) ||
            !BindLookupTexture(device, companion, "texture2_3D", module, memory.get(), lut.GetCacheKey(false, true), LUTByteSize(lut),
                               16 * n, n, n, n, kLookupTextureFormat, t2, a2))
            return false;
    } else if (!lut.Is3D()) {
        module = "COMPOP_LUT1D";
        cache = &g_LUT1D;
        if (!BindLookupTexture(device, companion, "texture1_2D", module, memory.get(), lut.GetCacheKey(false, true), 16 * n, 16 * n, n, 1,
                               0, kLookupTextureFormat, t1, a1))
            return false;
    } else {
        module = tetra ? "COMPOP_LUT3D_TetrahedralInterpolation" : "COMPOP_LUT3D";
        cache = tetra ? &g_LUT3DTetra : &g_LUT3D;
        if (!BindLookupTexture(device, companion, "texture1_3D", module, memory.get(), lut.GetCacheKey(false, true), LUTByteSize(lut),
                               16 * n, n, n, n, kLookupTextureFormat, t1, a1))
            return false;
    }
    // Textures are bound by name within a module, so this has to wait until the module is chosen.
    if (!BindFrame(device, module, "texture0_RECT", vi, in)) return false;
    std::shared_ptr<void> buffer = UploadShaderParameters(device, params, 3);
    if (!buffer) return false;
    // The entry point is the module name with a prefix, such as ShaderKernel_COMPOP_LUT1D.
    const std::string entry = std::string("ShaderKernel_") + module;
    KG::KernelHandle kernel = cache->Get(device, module, entry.c_str());
    if (!kernel) return false;
    const u64 params64 = u64(reinterpret_cast<std::uintptr_t>(buffer.get()));
    const u32 pitch = vo.rowBytes / vo.bytesPerPixel;
    i32 status;
    // The same condition as for the module above: kernels with a sub-table take two lookup
    // textures, the others one, and the argument layout must fit the kernel.
    if (lut.Is3D() && sub) {
        KernelArgs<TwoTextureArgs> args(t1, t2, vo.address, params64, in, pitch, vo.format, vo.width, vo.height);
        status = LaunchKernel(device, kernel, TwoTextureArgs{}, grid, block, args);
    } else {
        KernelArgs<ExtraTextureArgs> args(t1, vo.address, params64, in, pitch, vo.format, vo.width, vo.height);
        status = LaunchKernel(device, kernel, ExtraTextureArgs{}, grid, block, args);
    }
    if (Failed(status)) return false;
    // The inputs go only after a successful launch, so each failure above leaves the stack as it
    // was. For an image graded in place, the result's reference keeps the operand alive.
    operands.pop_back();
    operands.pop_back();
    operands.push_back(std::move(result));
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END

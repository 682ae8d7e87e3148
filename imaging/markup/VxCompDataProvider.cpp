// The stock composition data provider and the render of a provider's
// program into a frame buffer of the right size.
#include "imaging/markup/VxCompDataProvider.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/VxCropResample.h"
#include "imaging/framebuffer/VxFrameBufferFormat.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/framebuffer/geometry/VxFraming.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxFloatingWindow.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxShadingMaskInterface.h"
#include "imaging/markup/VxCompositingEngine.h"
#include "imaging/storage/VxPropertyList.h"

// Keeps the named inputs of a composition and renders its program into a finished frame. The
// provider files each kind of input in its own name index, from which the engine later fetches it
// by name. Frames handed to a cache may arrive late, so WaitForPendingFrames has to run before a
// render that needs them; the render function does not call it. That function takes the program
// and its first input from the provider, derives the sizes from the input, the framing and the
// resample, lets the engine draw at a reduced scale where that is enough, and then fits the result
// to the output size.
VX_NAMESPACE_BEGIN

using Tintora::CVx3DLUT;
using Tintora::CVxComplexFrameBuffer;
using Tintora::CVxGradingParamStorage;
using Tintora::IVxShadingMask;

namespace {

// A shared object is registered only under a free name and gains the
// provider's reference; null gives the reference back.
template <class T, class Drop>
bool SetShared(CVxIndex<T>& index, const CVxString& name, T* object, Drop drop) {
    // The caller keeps its own reference throughout. A taken name is refused even when the same
    // object is offered again, so replacing an object takes two calls: null first, then the new
    // object.
    T* held = index.Find(name);
    if (!object) {
        if (!held) return false;
        // The name is cleared before the reference is dropped, because the drop may destroy the
        // object and the index must not still point at it.
        index.Set(name, nullptr);
        drop(held);
        return true;
    }
    if (held) return false;
    if (!index.Set(name, object)) return false;
    // The reference is taken only once the index has accepted the object, so a false result leaves
    // the share count untouched.
    object->AddShare();
    return true;
}

}  // namespace

CVxSimpleCompDataProvider::CVxSimpleCompDataProvider(CVxFrameCache* cache) : m_pCache(cache) {}

// The cache must outlive the provider, since the entries still held are given back to it here.
// Frames in m_Owned are not touched in this body; their deleting index frees them when the members
// are destroyed.
CVxSimpleCompDataProvider::~CVxSimpleCompDataProvider() {
    if (m_pCache)
        for (u32 i = 0; i < m_CacheEntries.GetCount(); ++i)
            if (CVxFrameCacheEntry* e = m_CacheEntries.GetValue(i)) m_pCache->ReleaseEntry(e);
    // These three loops call Release without a null test, so they count on the indexes holding no
    // null value after a removal.
    for (u32 i = 0; i < m_Gradings.GetCount(); ++i) m_Gradings.GetValue(i)->Release();
    for (u32 i = 0; i < m_Masks.GetCount(); ++i) m_Masks.GetValue(i)->Release();
    for (u32 i = 0; i < m_Windows.GetCount(); ++i) m_Windows.GetValue(i)->Release();
    for (u32 i = 0; i < m_PendingProperties.GetCount(); ++i) delete m_PendingProperties.GetValue(i);
    if (m_pFraming) m_pFraming->Release();
}

// Without a cache the frame pointer is stored as it is and properties are ignored. With one, the
// frame is either ready at once as an entry or its name is queued for WaitForPendingFrames. True
// therefore does not mean that GetFrameBuffer can already find the frame.
bool CVxSimpleCompDataProvider::SetFrameBuffer(const CVxString& name, CVxFrameBuffer* frame, CVxPropertyList* properties) {
    if (!m_pCache) return m_Frames.Set(name, frame);
    if (CVxFrameCacheEntry* entry = m_pCache->Offer(name, frame, properties)) return SetCacheEntry(name, entry);
    m_Pending.AddTail(new CVxString(name));
    if (properties) {
        // A second offer of the same name replaces the waiting properties; the old copy is deleted
        // and its slot cleared before the new one goes in.
        delete m_PendingProperties.Find(name);
        m_PendingProperties.Set(name, nullptr);
        // The properties are copied because they are applied only when the frame arrives, when the
        // caller's list may be gone.
        CVxPropertyList* copy = new CVxPropertyList();
        copy->CopyFrom(*properties, true, "", false);
        m_PendingProperties.Set(name, copy);
    }
    return true;
}

// Reached only with a cache present, as an entry can come from nowhere else; m_pCache is therefore
// used without a test.
bool CVxSimpleCompDataProvider::SetCacheEntry(const CVxString& name, CVxFrameCacheEntry* entry) {
    // An entry replaced under the same name goes back to the cache.
    CVxFrameCacheEntry* old = m_CacheEntries.Find(name);
    if (!m_CacheEntries.Set(name, entry)) return false;
    // Setting the same entry again must not release it, or the index would keep an entry already
    // given back to the cache.
    if (old && old != entry) m_pCache->ReleaseEntry(old);
    return true;
}

// A taken name keeps its first LUT, and the result does not tell the caller so. No reference is
// taken, so the caller must keep the LUT alive while it is registered.
bool CVxSimpleCompDataProvider::SetLUT(const CVxString& name, CVx3DLUT* lut) {
    if (!lut)
        m_LUTs.Set(name, nullptr);
    else if (!m_LUTs.Find(name))
        m_LUTs.Set(name, lut);
    return false;
}

bool CVxSimpleCompDataProvider::SetGrading(const CVxString& name, CVxGradingParamStorage* grading) {
    return SetShared(m_Gradings, name, grading, [](CVxGradingParamStorage* g) { g->Release(); });
}

bool CVxSimpleCompDataProvider::SetShadingMask(const CVxString& name, IVxShadingMask* mask) {
    return SetShared(m_Masks, name, mask, [](IVxShadingMask* m) { m->Release(); });
}

bool CVxSimpleCompDataProvider::SetFloatingWindow(const CVxString& name, CVxFloatingWindow* window) {
    return SetShared(m_Windows, name, window, [](CVxFloatingWindow* w) { w->Release(); });
}

// Follows the same rules as SetShared (null removes, a taken name is refused) but counts no
// references, since the host frame is an opaque pointer.
bool CVxSimpleCompDataProvider::SetVideoFrame(const CVxString& name, void* hostFrame) {
    void* held = m_VideoFrames.Find(name);
    if (!hostFrame) {
        if (!held) return false;
        m_VideoFrames.Set(name, nullptr);
        return true;
    }
    return !held && m_VideoFrames.Set(name, hostFrame);
}

// Any index other than 0 writes the second program. Both programs share one suffix, so the last
// call decides it for both.
void CVxSimpleCompDataProvider::SetNames(const CVxString& a, const CVxString& b, u8 index) {
    m_Programs[index ? 1 : 0] = a;
    m_Suffix = b;
}

void CVxSimpleCompDataProvider::SetHeldObject(CVxFraming* framing) {
    // The new object gains its reference before the old one loses its own; with the same object
    // passed twice, the reverse order could destroy it in between.
    if (framing) framing->AddShare();
    if (m_pFraming) m_pFraming->Release();
    m_pFraming = framing;
}

bool CVxSimpleCompDataProvider::AddOwnedFrameBuffer(const CVxString& name, CVxFrameBuffer* frame) { return m_Owned.Set(name, frame); }

// An index of 1 or 2 falls back to the first program while the second is empty, so a single
// program can serve every index.
void CVxSimpleCompDataProvider::GetProgram(CVxString& out, bool withSuffix, u8 index) {
    // Programs 1 and 2 share the second string.
    out = (index == 1 || index == 2) && !m_Programs[1].IsEmpty() ? m_Programs[1] : m_Programs[0];
    if (withSuffix) out += m_Suffix;
}

// Looks only at directly registered frames; owned frames and cache entries do not count.
bool CVxSimpleCompDataProvider::HasFlaggedFrameBuffer() {
    for (u32 i = 0; i < m_Frames.GetCount(); ++i)
        if (const CVxFrameBuffer* f = m_Frames.GetValue(i); f && f->m_bLogCPending) return true;
    return false;
}

// Where a name exists in several indexes, the directly registered frame wins, then the owned one,
// then the cache entry. An entry that carries no frame gives null.
CVxFrameBuffer* CVxSimpleCompDataProvider::GetFrameBuffer(const CVxString& name) {
    if (CVxFrameBuffer* f = m_Frames.Find(name)) return f;
    if (CVxFrameBuffer* f = m_Owned.Find(name)) return f;
    CVxFrameCacheEntry* e = m_CacheEntries.Find(name);
    return e ? e->frame : nullptr;
}

// Takes the queued names one at a time and asks the cache for each about every millisecond until
// it returns an entry or sets abort. There is no time limit, so a cache that does neither blocks
// the caller for good.
void CVxSimpleCompDataProvider::WaitForPendingFrames() {
    while (CVxString* name = m_Pending.RemoveHead()) {
        std::unique_ptr<CVxString> own(name);
        bool abort = false;
        CVxString message;
        CVxFrameCacheEntry* entry = nullptr;
        // The entry is tested before abort, so an entry that arrives together with abort is still
        // kept. Without a cache the loop ends at once.
        while (m_pCache && !(entry = m_pCache->Request(*name, 0x7FFFFFFF, &abort, &message, 0)) && !abort)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CVxPropertyList* pending = m_PendingProperties.Find(*name);
        if (entry) {
            SetCacheEntry(*name, entry);
            if (entry->frame && pending) {
                CVxPropertyList& props = entry->frame->GetProperties();
                // The waiting properties go on after delivery. The aspect correction is then read
                // again, because the frame's own fields would otherwise not reflect the value just
                // copied in.
                props.CopyFrom(*pending, true, "", false);
                if (props.Has("Internal.AspectRatioCorrection")) {
                    props.SetWeak("Internal.AspectRatioCorrection");
                    entry->frame->ReadAspectRatioCorrection();
                }
                if (props.Has("Internal.RenderSize")) props.SetWeak("Internal.RenderSize");
            }
        }
        // The copy is dropped whether the frame arrived or was given up, so nothing waits for a
        // name that has left the queue.
        if (pending) {
            m_PendingProperties.Set(*name, nullptr);
            delete pending;
        }
    }
}

// For "*rgb1|?|clip" the first step is remembered, "?" is skipped and "clip" is returned; for
// "?|*rgb1|*rgb2" the answer is "*rgb1".
CVxString FirstProgramInput(const CVxString& program) {
    CVxString rest = program, token, rgb;
    bool haveRgb = false;
    while (!rest.IsEmpty()) {
        rest.TakeToken("|", token);
        if (token.IsEmpty() || token == "?") continue;
        if (token[0] == '*') {
            if (!haveRgb && token.StartsWith("*rgb", false)) rgb = token, haveRgb = true;
            continue;
        }
        return token;
    }
    return haveRgb ? rgb : CVxString();
}

namespace {

// Frame through a fast buffer: resized and exported as a complex buffer.
CVxComplexFrameBuffer* ResizeToComplex(const CVxFrameBuffer& source, u32 width, u32 height, u32 filter, bool eightBit, u32 canvasW,
                                       u32 canvasH) {
    // Works on its own fast buffer and leaves the source as it is. The image is scaled to width x
    // height first, and the canvas is changed afterwards only where its size differs, so the
    // canvas step does not scale the picture. Null if any step fails.
    CVxFastFrameBuffer fast;
    if (!fast.InitFromFrameBuffer(source)) return nullptr;
    if (eightBit && !fast.ConvertSampleType(CVxFastFrameBuffer::SampleTypeFromPrecision(SVxFrameBufferFormat::kPrecision8))) return nullptr;
    if (!fast.Resize(width, height, filter, filter, !eightBit)) return nullptr;
    if ((canvasW != width || canvasH != height) && !fast.ResizeCanvas(canvasW, canvasH)) return nullptr;
    return fast.ExportToComplexFrameBuffer(true);
}

}  // namespace

CVxFrameBuffer* RenderCompositionToFrameBuffer(IVxCompositingEngine& engine, CVxString& program, IVxCompDataProvider& provider,
                                               bool floatOutput, u8 eye, CVxFrameBuffer* target, const SVxResampleDefinition* resample,
                                               bool filter, bool useInputTextures) {
    // Ownership of the target passes here at once, so each early return below destroys it.
    std::unique_ptr<CVxFrameBuffer> consumed(target);
    // An empty program is filled in place, so the caller sees the program that was used.
    if (program.IsEmpty()) provider.GetProgram(program, true, eye);
    if (target && target->IsKindOf<CVxSimpleFrameBuffer>()) floatOutput = false;

    const CVxString inputName = FirstProgramInput(program);
    CVxFrameBuffer* input = inputName.IsEmpty() ? nullptr : provider.GetFrameBuffer(inputName);
    SVxFrameSize size{1920, 1080}, full{0, 0};
    bool clear = false;
    if (input) {
        // A proxy frame states the size of its original in the full fields; where these are 0 the
        // frame's own size counts as full.
        full = {input->m_uFullWidth ? input->m_uFullWidth : input->GetWidth(),
                input->m_uFullHeight ? input->m_uFullHeight : input->GetHeight()};
        size = full;
        const CVxString renderSize = input->GetProperties().GetString("Internal.RenderSize");
        // Half sizes shrink one side only: a 3840 x 2160 input with "halfw" renders at 1920 x
        // 2160.
        if (renderSize.Compare("halfw", 1) == 0)
            size.width /= 2;
        else if (renderSize.Compare("halfh", 1) == 0)
            size.height /= 2;
    } else {
        // With no input frame the output is only zeroed and the engine is not called, unless the
        // program's input is an "*rgb" step, which needs no frame from the provider.
        clear = !inputName.StartsWith("*rgb", false);
    }

    SVxFrameSize aspectSize = size, output{0, 0};
    bool fit = false;
    f64 sx = 1.0, sy = 1.0;
    CVxFraming* framing = provider.GetFraming();
    if (framing && framing->m_bEnable) {
        f64 aspect[2] = {input ? input->m_dAspectCorrectionX : 1.0, input ? input->m_dAspectCorrectionY : 1.0};
        aspectSize = framing->ApplyPixelAspect(size, input && input->m_bAspectCorrectionSet ? aspect : nullptr);
        size = framing->GetResampledSize(aspectSize);
        output = framing->GetOutputSize(size);
        if (!(size == output)) {
            fit = true;
            framing->GetOutputFitScale(size, output, sx, sy);
            // The resample is folded into the fit so the picture is scaled only once. With an
            // output of 1920 x 1080 and a target of 960 x 540, sx and sy are halved and the output
            // becomes 960 x 540.
            if (resample) {
                SVxFrameSize t;
                resample->GetTargetSize(output.width, output.height, t.width, t.height);
                if (!(t == output) && output.width && output.height) {
                    sx *= f64(t.width) / output.width;
                    sy *= f64(t.height) / output.height;
                    output = t;
                }
            }
        }
    }
    // Kept before the proxy step below can overwrite output; the closing resample needs the size
    // at full scale.
    const SVxFrameSize finalSize = output;

    f64 renderScale = 1.0;
    if (input) {
        const u32 w = input->GetWidth(), h = input->GetHeight();
        // A frame without pixels says nothing about its proxy factor.
        if (w == 0 || h == 0) return nullptr;
        // The proxy factor: a 960 x 540 frame of a 3840 x 2160 original gives 4. A frame larger
        // than its stated full size gives 0, which skips the loop and renders unreduced.
        u32 f = std::min(full.width / w, full.height / h);
        // Without framing the output size is 0 x 0: any proxy will do, unless
        // a resample asks for a size (taken from the render size then).
        SVxFrameSize needed = output;
        if (!fit && resample) {
            const SVxFrameSize from = output.width && output.height ? output : size;
            resample->GetTargetSize(from.width, from.height, needed.width, needed.height);
        }
        // Halves the factor until the reduced picture still covers the needed size. With factor 4,
        // a full size of 3840 x 2160 and 1920 x 1080 needed, 960 is too small and 2 is chosen. If
        // no factor suffices, f ends at 0 and the render is unreduced.
        for (; f >= 1; f /= 2)
            if (full.width / f >= needed.width && full.height / f >= needed.height) break;
        if (f > 1) {
            size = {size.width / f, size.height / f};
            aspectSize = {aspectSize.width / f, aspectSize.height / f};
            renderScale = 1.0 / f;
            if (fit) {
                // The render is now f times smaller, so the fit scale grows by f to reach the same
                // result: 3840 * 0.25 and 1920 * 0.5 both give 960. If the reduced size already
                // equals the output, no fit is needed.
                if (output == size)
                    fit = false;
                else
                    sx *= f, sy *= f;
            } else {
                output = size;
            }
        }
    }
    if (size.width == 0 || size.height == 0) return nullptr;

    CVxFrameBuffer* work = nullptr;
    std::unique_ptr<CVxFrameBuffer> made;
    // The target can take the render directly only when no fit follows; otherwise a temporary
    // buffer is rendered and the target is filled at the end.
    if (consumed && !fit) {
        work = consumed.get();
    } else {
        made.reset(new (std::nothrow) CVxComplexFrameBuffer());
        work = made.get();
    }
    if (!work) return nullptr;
    SVxFrameBufferFormat format(SVxFrameBufferFormat::kTypeRGBA,
                                floatOutput ? SVxFrameBufferFormat::kPrecision32Float : SVxFrameBufferFormat::kPrecision8,
                                SVxFrameBufferFormat::kOrderRGB, 0, 1, 0, 0);
    format.SetAlignedLineStride(size.width);
    bool allocated = work->IsKindOf<CVxComplexFrameBuffer>()
                         ? static_cast<CVxComplexFrameBuffer*>(work)->Allocate(size.width, size.height, format, nullptr)
                         : work->Allocate(size.width, size.height, 4, false, 0, nullptr);
    if (!allocated) return nullptr;

    if (clear) {
        const u8* const* rows = work->GetRowTable();
        const u64 rowBytes = u64(work->GetWidth()) * work->GetBytesPerPixel();
        for (u32 y = 0; rows && y < work->GetHeight(); ++y) std::memset(const_cast<u8*>(rows[y]), 0, size_t(rowBytes));
    } else {
        const u32 renderSize[2] = {aspectSize.width, aspectSize.height}, frameSize[2] = {size.width, size.height};
        const i32 rect[4] = {0, 0, i32(size.width), i32(size.height)};
        if (!engine.bRender(program, &provider, renderSize, frameSize, rect, work, nullptr, nullptr, eye != 0, eye, useInputTextures,
                            renderScale, 2))
            return nullptr;
    }

    CVxFrameBuffer* answer = nullptr;
    if (fit) {
        // Rounded to the nearest pixel. The canvas step in ResizeToComplex then brings this to the
        // exact output size.
        const u32 rw = u32(std::floor(size.width * sx + 0.5)), rh = u32(std::floor(size.height * sy + 0.5));
        std::unique_ptr<CVxComplexFrameBuffer> result(
            ResizeToComplex(*work, rw, rh, filter ? 3 : 5, !floatOutput, output.width, output.height));
        if (!result) return nullptr;
        // Frees the temporary render before the target is allocated, so both are not held at once.
        // From here on work dangles and must not be used.
        made.reset();
        if (consumed) {
            if (consumed->IsKindOf<CVxSimpleFrameBuffer>()) {
                if (!consumed->Allocate(result->GetWidth(), result->GetHeight(), 4, false, 0, nullptr) || !result->CopyInto(*consumed))
                    return nullptr;
            } else if (consumed->IsKindOf<CVxComplexFrameBuffer>()) {
                static_cast<CVxComplexFrameBuffer*>(consumed.get())->Swap(*result);
            } else {
                return nullptr;
            }
            answer = consumed.release();
        } else {
            answer = result.release();
        }
    } else {
        answer = consumed ? consumed.release() : made.release();
        // Without enabled framing finalSize is 0 x 0 and this resize is skipped; the resample then
        // only influenced the choice of proxy factor.
        if (resample && finalSize.width && finalSize.height) {
            SVxFrameSize t;
            resample->GetTargetSize(finalSize.width, finalSize.height, t.width, t.height);
            if (t.width && t.height && !(t == SVxFrameSize{answer->GetWidth(), answer->GetHeight()})) {
                // The rendered frame, which may be the caller's target, is destroyed once the
                // resized one exists. Callers must therefore use the returned pointer and not the
                // one they passed in.
                std::unique_ptr<CVxFrameBuffer> old(answer);
                answer = ResizeToComplex(*old, t.width, t.height, 2, !floatOutput, t.width, t.height);
                if (!answer) return nullptr;
            }
        }
    }
    if (input) answer->CopyAttributes(*input, false);
    return answer;
}

VX_NAMESPACE_END

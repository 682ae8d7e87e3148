// The generic device kernel: a launch of a pass row reads its record, sets
// the row's uniforms into the row's interpreter and its flags into the CPU
// pass's switches, binds the textures where the CPU pass reads them, runs
// the CPU loader into a template context and the CPU kernel over the
// launch's bands, one context per worker copied from the template.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassHooks.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/gpuengine/cpudevice/detail/VxDeviceLaunch.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "imaging/script/VxScriptParser.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

std::atomic<const CVxCPUInfo*> g_processor{nullptr};

// A row's launch state: its interpreters are declared once and set per
// launch under the row's lock.
struct SRowState {
    const SVxDeviceKernelRow* row = nullptr;
    // The twin's units other than 0, in unit order: extra field i binds units[i].
    SVxShaderUnitUse units[8] = {};
    u32 unitCount = 0;
    std::vector<std::string> names;  // U.x, U.y, U.z, U.w of every uniform
    std::vector<std::string> ones;
    std::mutex mutex;
    CVxScriptParser interpreter;
    CVxScriptParser gammaPre, gammaPost;
    CVxString twin;
    i32 gammaPreIndex = -1, gammaPostIndex = -1;
};

struct SRegistry {
    std::mutex mutex;
    std::deque<SRowState> states;
};
SRegistry& Registry() {
    static SRegistry r;
    return r;
}

const char kSuffix[4][3] = {".x", ".y", ".z", ".w"};

void Declare(CVxScriptParser& p, const char* base) {
    for (const char* s : kSuffix) p.SetVariable((std::string(base) + s).c_str(), nullptr, 0.0);
}

void SetVec(CVxScriptParser& p, const char* base, const f32 v[4]) {
    char name[256];
    const size_t n = std::strlen(base);
    if (n + 3 > sizeof name) return;
    std::memcpy(name, base, n);
    for (u32 k = 0; k < 4; ++k) {
        std::memcpy(name + n, kSuffix[k], 3);
        p.SetVariableValue(name, f64(v[k]));
    }
}

// Contexts of this thread: the template a launch fills and the worker
// that runs bands (the launching thread runs bands too).
CVxCPUShaderContext& TemplateContext(const CVxCPUInfo& cpu) {
    thread_local std::optional<CVxCPUShaderContext> t;
    // Fresh for every launch: no unit of an earlier launch stays bound.
    t.emplace(cpu);
    t->m_writeThrough = 1;
    return *t;
}

CVxCPUShaderContext& WorkerContext() {
    thread_local std::unique_ptr<CVxCPUShaderContext> w;
    if (!w) w = std::make_unique<CVxCPUShaderContext>();
    return *w;
}

const CVxString& LinearizeName() {
    static const CVxString name("Linearize");
    return name;
}

bool Flag(const SVxDecodedLaunch& d, u8 bit) { return bit < 32 && d.hasFlags && ((d.flags >> bit) & 1u) != 0; }

// The uniform vec4 i of the block (zeros past the memory it came in).
void BlockVector(const SVxDecodedLaunch& d, u32 i, f32 v[4]) {
    for (u32 k = 0; k < 4; ++k) v[k] = 0.0f;
    if (d.params && u64(i + 1) * 16 <= d.paramBytes) std::memcpy(v, d.params + 4 * u64(i), 16);
}

// Binds extra texture t where the CPU pass reads it; false when the
// texture has another geometry than that read.
bool BindExtra(CVxCPUShaderContext& ctx, const SVxShaderUnitUse& use, const KG::TextureView& t, u32 width, u32 height,
               SVxScratch& scratch) {
    if (!t.data) return false;
    const u32 depth = t.depth ? t.depth : 1;
    switch (use.target) {
        case kVxTextureRectangle:
            if (t.width != width || t.height != height || depth != 1) return false;
            break;
        case kVxTexture2D:
            if (t.width != 1024 || depth != 1) return false;
            break;
        case kVxTexture1D:
            if (t.height != 1 || depth != 1 || t.width < 2) return false;
            break;
        case kVxTexture3D:
            if (t.width != t.height || t.width != depth || t.width < 2) return false;
            break;
        default:
            return false;
    }
    const f32* texels = VxPackedTexels(t, scratch);
    if (!texels) return false;
    return ctx.BindTexture(use.unit, t.width, use.target == kVxTexture1D ? 1 : t.height, depth, use.target, 4, texels, 0);
}

// May the pass runner write straight into f? Whole groups of 8 land past
// the width in the runner's direct path: only where the width is whole groups.
bool WritableInPlace(const SVxDeviceFrame& f) {
    if (f.rowBytes * f.height > f.bytes) return false;
    const bool direct = !f.half && f.width >= 16 && f.rowBytes % 128 == 0 && (reinterpret_cast<uintptr_t>(f.data) & 31u) == 0;
    return !direct || f.width % 8 == 0;
}

KG::Status RunPassKernel(const KG::LaunchContext& c) {
    auto* st = static_cast<SRowState*>(const_cast<void*>(c.kernelData));
    if (!st) return KG::kErrorInvalidKernel;
    const SVxDeviceKernelRow& row = *st->row;
    SVxDecodedLaunch d;
    if (const KG::Status s = VxDecodeLaunch(c, row.record, d); s < 0) return s;
    if (!d.hasSource) return kVxDeviceTextureMismatch;
    // Colour-space-aware kernels need usable parameters.
    if (d.hasColourField && (!d.colour || d.colour->status == KG::ColorConvertParams::kStatusInvalid)) return KG::kErrorKernelFailed;
    const u32 w = d.out.width, h = d.out.height;

    u8 switches[16] = {};
    for (u32 k = 0; k < 16; ++k) switches[k] = u8((row.alwaysOn >> k) & 1u);
    for (u32 i = 0; i < row.switchCount; ++i)
        if (Flag(d, row.switchMap[i].bit) && row.switchMap[i].sw < 16) switches[row.switchMap[i].sw] = 1;
    const bool pre = row.gammaPreBit != kVxNoGammaBit && st->gammaPreIndex >= 0 && Flag(d, row.gammaPreBit);
    const bool post = row.gammaPostBit != kVxNoGammaBit && st->gammaPostIndex >= 0 && Flag(d, row.gammaPostBit);

    std::lock_guard<std::mutex> lock(st->mutex);
    for (u32 i = 0; i < row.uniformCount; ++i) {
        f32 v[4];
        BlockVector(d, i, v);
        for (u32 k = 0; k < 4; ++k) st->interpreter.SetVariableValue(st->names[4 * i + k].c_str(), f64(v[k]));
    }
    if (d.hasGamma) {
        const f32 g[4] = {d.gamma, d.gamma, d.gamma, d.gamma};
        SetVec(st->interpreter, "Gamma", g);
    }
    if (d.hasVector) SetVec(st->interpreter, "prePostScale", d.vector);
    if (row.gamma != 0.0f) {
        const f32 g[4] = {row.gamma, row.gamma, row.gamma, row.gamma};
        SetVec(st->interpreter, "Gamma", g);
    }
    if (pre) {
        f32 g[4];
        BlockVector(d, u32(st->gammaPreIndex), g);
        SetVec(st->gammaPre, "Gamma", g);
    }
    if (post) {
        f32 g[4];
        BlockVector(d, u32(st->gammaPostIndex), g);
        SetVec(st->gammaPost, "Gamma", g);
    }

    // The pass must resolve as the CPU engine resolves it.
    SVxResolvedPass resolved;
    if (!VxResolveShaderPass(st->twin, &st->interpreter, &resolved)) return KG::kErrorInvalidKernel;
    // The colour-managed kernels have no plain form to fall back on.
    if (row.colourManagedOnly && resolved.pass->key == VxPassKey("Linearize")) return KG::kErrorNotSupported;

    // Units, all checked before any pixel.
    CVxCPUShaderContext& templ = TemplateContext(VxDeviceKernelProcessor());
    SVxScratch texels[8];
    for (u32 i = 0; i < st->unitCount; ++i) {
        const SVxShaderUnitUse& use = st->units[i];
        if (!VxShaderUnitRead(use, switches)) continue;
        if (i >= d.extraFields || !BindExtra(templ, use, *d.extra[i], w, h, texels[i])) return kVxDeviceTextureMismatch;
    }
    for (u32 u = 0; u < resolved.pass->unitCount; ++u) {
        const SVxShaderUnitUse& use = resolved.pass->units[u];
        if (use.unit == 0 || !VxShaderUnitRead(use, switches)) continue;
        if (templ.BoundChannels(use.unit) == 0) return kVxDeviceTextureMismatch;
    }

    // The source as the runner reads it in place, else one float copy.
    SVxScratchFrame sourceCopy, preFrame, middle, target;
    std::unique_ptr<CVxComplexFrameBuffer> source;
    if (d.src.RunnerLayout()) source = VxWrapDeviceFrame(d.src);
    std::atomic<bool> ok{true};
    if (!source) {
        if (!sourceCopy.Allocate(w, h)) return KG::kErrorOutOfMemory;
        auto copy = [&](u32 b, u32 e) {
            for (u32 y = b; y < e; ++y)
                d.src.ReadRow(y, reinterpret_cast<f32*>(sourceCopy.frame.data + sourceCopy.frame.rowBytes * y));
        };
        if (!VxRunRows(c, h, w, copy)) return KG::kErrorKernelFailed;
        source = VxWrapDeviceFrame(sourceCopy.frame);
        if (!source) return KG::kErrorOutOfMemory;
    }
    std::unique_ptr<CVxComplexFrameBuffer> preFB;
    if (pre) {
        if (!preFrame.Allocate(w, h) || !(preFB = VxWrapDeviceFrame(preFrame.frame))) return KG::kErrorOutOfMemory;
        auto lin = [&](u32 b, u32 e) {
            CVxCPUShaderContext& wc = WorkerContext();
            wc.CopyStateFrom(templ);
            if (!wc.RunPassRows(preFB.get(), source.get(), LinearizeName(), &st->gammaPre, nullptr, 0, b, e)) ok = false;
        };
        if (!VxRunRows(c, h, w, lin) || !ok) return KG::kErrorKernelFailed;
    }
    CVxComplexFrameBuffer* passSource = pre ? preFB.get() : source.get();

    // Where the pass writes: the device frame itself where the runner
    // writes only its width, else float rows stored per band.
    const bool toKey = d.key != nullptr;
    std::unique_ptr<CVxComplexFrameBuffer> outFB, middleFB;
    if (!toKey && WritableInPlace(d.out)) outFB = VxWrapDeviceFrame(d.out);
    if (!outFB) {
        if (!target.Allocate(w, h) || !(outFB = VxWrapDeviceFrame(target.frame))) return KG::kErrorOutOfMemory;
    }
    CVxComplexFrameBuffer* passTarget = outFB.get();
    if (post) {
        if (!middle.Allocate(w, h) || !(middleFB = VxWrapDeviceFrame(middle.frame))) return KG::kErrorOutOfMemory;
        passTarget = middleFB.get();
    }
    const bool stored = target.memory.p != nullptr;
    auto store = [&](u32 b, u32 e) {
        for (u32 y = b; y < e; ++y) {
            const f32* rowData = reinterpret_cast<const f32*>(target.frame.data + target.frame.rowBytes * y);
            if (toKey) {
                f32* k = d.key + u64(y) * w;
                for (u32 x = 0; x < w; ++x) k[x] = rowData[4 * u64(x)];
            } else {
                d.out.WriteRow(y, rowData);
            }
        }
    };
    auto band = [&](u32 b, u32 e) {
        CVxCPUShaderContext& wc = WorkerContext();
        wc.CopyStateFrom(templ);
        if (!wc.RunPassRows(passTarget, passSource, st->twin, &st->interpreter, switches, 0, b, e)) {
            ok = false;
            return;
        }
        if (!post && stored) store(b, e);
    };
    if (!VxRunRows(c, h, w, band) || !ok) return KG::kErrorKernelFailed;
    if (post) {
        // After every band: the runner may read neighbouring rows of its source.
        auto lin = [&](u32 b, u32 e) {
            CVxCPUShaderContext& wc = WorkerContext();
            wc.CopyStateFrom(templ);
            if (!wc.RunPassRows(outFB.get(), middleFB.get(), LinearizeName(), &st->gammaPost, nullptr, 0, b, e)) {
                ok = false;
                return;
            }
            if (stored) store(b, e);
        };
        if (!VxRunRows(c, h, w, lin) || !ok) return KG::kErrorKernelFailed;
    }
    return KG::kSuccess;
}

}  // namespace

void VxSetDeviceKernelProcessor(const CVxCPUInfo* cpu) { g_processor.store(cpu); }

const CVxCPUInfo& VxDeviceKernelProcessor() {
    const CVxCPUInfo* p = g_processor.load();
    return p ? *p : CVxCPUInfo::Get();
}

bool VxRegisterDeviceKernel(const SVxDeviceKernelRow& row) {
    if (!row.module || !row.entry || !row.twin || row.record >= EVxDeviceRecord::kCount) return false;
    const CVxString twin(row.twin);
    SVxResolvedPass resolved;
    CVxScriptParser probe;
    if (!VxResolveShaderPass(twin, &probe, &resolved)) return false;
    SRegistry& r = Registry();
    SRowState* st = nullptr;
    {
        std::lock_guard<std::mutex> lk(r.mutex);
        for (SRowState& s : r.states)
            if (s.row == &row) st = &s;
        if (!st) {
            st = &r.states.emplace_back();
            st->row = &row;
            st->twin = twin;
            for (u32 u = 1; u < CVxCPUShaderContext::kUnitCount; ++u)
                for (u32 i = 0; i < resolved.pass->unitCount; ++i)
                    if (resolved.pass->units[i].unit == u) {
                        st->units[st->unitCount++] = resolved.pass->units[i];
                        break;
                    }
            for (u32 i = 0; i < row.uniformCount; ++i) {
                const char* u = row.uniforms[i];
                for (const char* s : kSuffix) st->names.push_back(std::string(u) + s);
                Declare(st->interpreter, u);
                if (std::strcmp(u, "GammaPre") == 0) st->gammaPreIndex = i32(i);
                if (std::strcmp(u, "GammaPost") == 0) st->gammaPostIndex = i32(i);
            }
            if (row.record == EVxDeviceRecord::GammaImage || row.gamma != 0.0f) Declare(st->interpreter, "Gamma");
            if (row.record == EVxDeviceRecord::ToneCurves) Declare(st->interpreter, "prePostScale");
            for (u32 i = 0; i < row.onesCount; ++i) {
                Declare(st->interpreter, row.ones[i]);
                const f32 one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                SetVec(st->interpreter, row.ones[i], one);
            }
            Declare(st->gammaPre, "Gamma");
            Declare(st->gammaPost, "Gamma");
        }
    }
    // Colour-space-aware kernels read the parameters the module global holds.
    const bool colour = row.record == EVxDeviceRecord::ColorTextureFlags || row.record == EVxDeviceRecord::ColorImage ||
                        row.record == EVxDeviceRecord::ColorCurves || row.record == EVxDeviceRecord::ColorConvertImage ||
                        row.record == EVxDeviceRecord::ColorSecondaryKey;
    if (colour) KG::RegisterModuleGlobal(row.module, "inColorConvertParams", sizeof(KG::ColorConvertParams));
    return KG::RegisterLaunchKernel(row.module, row.entry, VxDeviceRecordSignature(row.record), &RunPassKernel, st) != nullptr;
}

}  // namespace Tintora

VX_NAMESPACE_END

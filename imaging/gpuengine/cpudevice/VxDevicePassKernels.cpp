// The generic device kernel: a launch of a pass row reads its record, sets
// the row's uniforms into the row's interpreter and its flags into the CPU
// pass's switches, binds the textures where the CPU pass reads them, runs
// the CPU loader into a template context and the CPU kernel over the
// launch's bands, one context per worker copied from the template.
#include <algorithm>
#include <atomic>
#include <cmath>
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
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgColorConvertParams.h"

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
    // What a launch set in each interpreter, for the workers' own copies
    // (a look-up writes the interpreter's name cache, so workers never
    // share one).
    struct SAssign {
        const char* name;
        f64 value;
    };
    std::vector<SAssign> assigns[3];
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

// The component names of the vectors a launch sets besides its block.
const char* const kGammaNames[4] = {"Gamma.x", "Gamma.y", "Gamma.z", "Gamma.w"};
const char* const kPrePostNames[4] = {"prePostScale.x", "prePostScale.y", "prePostScale.z", "prePostScale.w"};

// What a thread keeps between launches. On the heap behind one pointer:
// contexts are large and the library's thread-local block must stay small.
struct SThreadState {
    struct SReplica {
        const void* row;
        u32 role;
        std::unique_ptr<CVxScriptParser> parser;
    };
    std::vector<SReplica> replicas;
    std::unique_ptr<CVxCPUShaderContext> templ, worker;
    struct SEntry {
        const u8* data = nullptr;
        u64 rowBytes = 0;
        u32 width = 0, height = 0;
        bool half = false;
        std::unique_ptr<CVxComplexFrameBuffer> frame;
    };
    // Source and target views, six of each.
    SEntry views[2][6];
    u32 nexts[2] = {};
};

SThreadState& ThisThread() {
    thread_local std::unique_ptr<SThreadState> t;
    if (!t) t = std::make_unique<SThreadState>();
    return *t;
}

// This thread's copy of an interpreter of a row, with the launch's values.
CVxScriptParser& WorkerInterpreter(const CVxScriptParser& shared, const void* row, u32 role,
                                   const std::vector<SRowState::SAssign>& assigns) {
    using SReplica = SThreadState::SReplica;
    std::vector<SReplica>& replicas = ThisThread().replicas;
    CVxScriptParser* p = nullptr;
    for (SReplica& r : replicas)
        if (r.row == row && r.role == role) p = r.parser.get();
    if (!p) {
        replicas.push_back({row, role, std::make_unique<CVxScriptParser>(shared)});
        p = replicas.back().parser.get();
    }
    for (const SRowState::SAssign& a : assigns) p->SetVariableValue(a.name, a.value);
    return *p;
}

// Contexts of this thread: the template a launch fills and the worker
// that runs bands (the launching thread runs bands too). A unit an earlier
// launch bound may stay in the template: every unit the pass reads under
// its switches is bound anew before it runs.
CVxCPUShaderContext& TemplateContext(const CVxCPUInfo& cpu) {
    std::unique_ptr<CVxCPUShaderContext>& t = ThisThread().templ;
    if (!t) t = std::make_unique<CVxCPUShaderContext>(cpu);
    // The processor may change between launches (what-if tables).
    else
        t->FillPrimitiveTable(cpu);
    t->m_writeThrough = 1;
    return *t;
}

CVxCPUShaderContext& WorkerContext() {
    std::unique_ptr<CVxCPUShaderContext>& w = ThisThread().worker;
    if (!w) w = std::make_unique<CVxCPUShaderContext>();
    return *w;
}

const CVxString& LinearizeName() {
    static const CVxString name("Linearize");
    return name;
}

// Views of device frames, kept per launching thread: the frames of a
// layer's passes come back launch after launch. Sources and targets have
// caches of their own, so taking one view never drops the other.
enum EViewRole { eSourceView = 0, eTargetView = 1 };
CVxComplexFrameBuffer* FrameView(const SVxDeviceFrame& f, EViewRole role, std::unique_ptr<CVxComplexFrameBuffer>& own) {
    using SEntry = SThreadState::SEntry;
    SThreadState& t = ThisThread();
    SEntry* cache = t.views[role];
    u32& next = t.nexts[role];
    for (u32 i = 0; i < 6; ++i) {
        SEntry& e = cache[i];
        if (e.frame && e.data == f.data && e.rowBytes == f.rowBytes && e.width == f.width && e.height == f.height && e.half == f.half)
            return e.frame.get();
    }
    own = VxWrapDeviceFrame(f);
    if (!own) return nullptr;
    SEntry& e = cache[next++ % 6];
    e = {f.data, f.rowBytes, f.width, f.height, f.half, std::move(own)};
    return e.frame.get();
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
    if (row.fromZeroSwitch < 16 && switches[row.fromZeroSwitch]) {
        bool off = false;
        for (u32 i = 0; i < row.fromZeroCount; ++i) {
            f32 v[4];
            BlockVector(d, row.fromZeroVectors[i], v);
            off = off || std::fabs(f64(v[0])) > 1e-9;
        }
        switches[row.fromZeroSwitch] = u8(off);
    }
    const bool pre = row.gammaPreBit != kVxNoGammaBit && st->gammaPreIndex >= 0 && Flag(d, row.gammaPreBit);
    const bool post = row.gammaPostBit != kVxNoGammaBit && st->gammaPostIndex >= 0 && Flag(d, row.gammaPostBit);

    std::lock_guard<std::mutex> lock(st->mutex);
    CVxScriptParser* const interpreters[3] = {&st->interpreter, &st->gammaPre, &st->gammaPost};
    for (auto& a : st->assigns) a.clear();
    auto set = [&](u32 which, const char* name, f32 value) {
        interpreters[which]->SetVariableValue(name, f64(value));
        st->assigns[which].push_back({name, f64(value)});
    };
    for (u32 i = 0; i < row.uniformCount; ++i) {
        f32 v[4];
        BlockVector(d, i, v);
        for (u32 k = 0; k < 4; ++k) set(0, st->names[4 * i + k].c_str(), v[k]);
    }
    if (d.hasGamma)
        for (u32 k = 0; k < 4; ++k) set(0, kGammaNames[k], d.gamma);
    if (d.hasVector)
        for (u32 k = 0; k < 4; ++k) set(0, kPrePostNames[k], d.vector[k]);
    if (row.gamma != 0.0f)
        for (u32 k = 0; k < 4; ++k) set(0, kGammaNames[k], row.gamma);
    if (pre) {
        f32 g[4];
        BlockVector(d, u32(st->gammaPreIndex), g);
        for (u32 k = 0; k < 4; ++k) set(1, kGammaNames[k], g[k]);
    }
    if (post) {
        f32 g[4];
        BlockVector(d, u32(st->gammaPostIndex), g);
        for (u32 k = 0; k < 4; ++k) set(2, kGammaNames[k], g[k]);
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
    std::unique_ptr<CVxComplexFrameBuffer> sourceOwn, sourceCopyFB;
    CVxComplexFrameBuffer* source = d.src.RunnerLayout() ? FrameView(d.src, eSourceView, sourceOwn) : nullptr;
    std::atomic<bool> ok{true};
    if (!source) {
        if (!sourceCopy.Allocate(w, h)) return KG::kErrorOutOfMemory;
        auto copy = [&](u32 b, u32 e) {
            for (u32 y = b; y < e; ++y) d.src.ReadRow(y, reinterpret_cast<f32*>(sourceCopy.frame.data + sourceCopy.frame.rowBytes * y));
        };
        if (!VxRunRows(c, h, w, copy)) return KG::kErrorKernelFailed;
        sourceCopyFB = VxWrapDeviceFrame(sourceCopy.frame);
        source = sourceCopyFB.get();
        if (!source) return KG::kErrorOutOfMemory;
    }
    std::unique_ptr<CVxComplexFrameBuffer> preFB;
    if (pre) {
        if (!preFrame.Allocate(w, h) || !(preFB = VxWrapDeviceFrame(preFrame.frame))) return KG::kErrorOutOfMemory;
        auto lin = [&](u32 b, u32 e) {
            CVxCPUShaderContext& wc = WorkerContext();
            wc.CopyStateFrom(templ);
            if (!wc.RunPassRows(preFB.get(), source, LinearizeName(), &WorkerInterpreter(st->gammaPre, st, 1, st->assigns[1]), nullptr, 0,
                                b, e))
                ok = false;
        };
        if (!VxRunRows(c, h, w, lin) || !ok) return KG::kErrorKernelFailed;
    }
    CVxComplexFrameBuffer* passSource = pre ? preFB.get() : source;

    // Where the pass writes: the device frame itself where the runner
    // writes only its width, else float rows stored per band.
    const bool toKey = d.key != nullptr;
    std::unique_ptr<CVxComplexFrameBuffer> outOwn, middleFB;
    // A target that shares memory with the source gets rows of its own
    // first: bands read rows of their neighbours.
    // (A key launch has no output frame: nothing to overlap.)
    bool overlap = false;
    if (d.src.data && d.out.data) {
        const u8* srcEnd = d.src.data + d.src.rowBytes * (d.src.height - 1) + u64(d.src.width) * d.src.BytesPerPixel();
        const u8* outEnd = d.out.data + d.out.rowBytes * (d.out.height - 1) + u64(d.out.width) * d.out.BytesPerPixel();
        overlap = d.out.data < srcEnd && d.src.data < outEnd;
    }
    CVxComplexFrameBuffer* outFB = !toKey && !overlap && WritableInPlace(d.out) ? FrameView(d.out, eTargetView, outOwn) : nullptr;
    if (!outFB) {
        if (!target.Allocate(w, h) || !(outOwn = VxWrapDeviceFrame(target.frame))) return KG::kErrorOutOfMemory;
        outFB = outOwn.get();
    }
    CVxComplexFrameBuffer* passTarget = outFB;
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
        if (!wc.RunPassRows(passTarget, passSource, st->twin, &WorkerInterpreter(st->interpreter, st, 0, st->assigns[0]), switches, 0, b,
                            e)) {
            ok = false;
            return;
        }
        if (!post && stored && !overlap) store(b, e);
    };
    if (!VxRunRows(c, h, w, band) || !ok) return KG::kErrorKernelFailed;
    if (!post && stored && overlap && !VxRunRows(c, h, w, store)) return KG::kErrorKernelFailed;
    if (post) {
        // After every band: the runner may read neighbouring rows of its source.
        auto lin = [&](u32 b, u32 e) {
            CVxCPUShaderContext& wc = WorkerContext();
            wc.CopyStateFrom(templ);
            if (!wc.RunPassRows(outFB, middleFB.get(), LinearizeName(), &WorkerInterpreter(st->gammaPost, st, 2, st->assigns[2]), nullptr,
                                0, b, e)) {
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
            st->assigns[0].reserve(4u * row.uniformCount + 8);
            st->assigns[1].reserve(4);
            st->assigns[2].reserve(4);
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

// The engine object: construction, notifications, readout units, colour
// samples, calibration LUTs and the render services that hand it out.
#include "imaging/cpuengine/VxCPUCompositingEngine.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <memory>

#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxDeviceEngineHooks.h"
#include "imaging/cpuengine/detail/VxEngineSupport.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/foundation/threads/detail/VxThread.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/markup/VxHSL.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/markup/VxShaderManager.h"
#include "imaging/storage/VxGlobalSettings.h"

// Keeps what a CPU engine holds between renders and hands engines out through one services object.
// Operators are found by upper-cased name, and a changed or deleted grading drops the operator of
// its name through the notifiers the engine listens to. Colour samples wait in one queue until an
// image answers them and then in a second until they are taken. Calibration LUTs are loaded on
// demand into a bounded cache. Device engines are reached only through a hook table that may be
// absent.
VX_NAMESPACE_BEGIN

namespace Tintora {

// The cast matters: toupper is undefined for negative char values, which bytes above 127 can be.
// Every operator and calibration LUT key goes through here, so lookups ignore case.
std::string VxUpper(const std::string& s) {
    std::string u(s);
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

CVxCPUCompositingEngine::CVxCPUCompositingEngine(const SVxColorManagementSettings& settings) : m_Settings(settings) {
    {
        CVxMutexLock lock(g_LayerNotifyMutex);
        g_LayerNotifier.AddListener(this);
    }
    {
        CVxMutexLock lock(g_GradingNotifyMutex);
        g_GradingNotifier.AddListener(this);
    }
    static const struct {
        const char* name;
        u32 inputs;
    } kBuiltIns[] = {{"*noop", 1}, {"*over", 2}, {"*overp", 2}, {"*fade", 2}, {"*lut", 2}, {"*readout", 1}};
    // Built-ins have no grading. The key is upper-cased, as "*OVER", while the operator keeps the
    // name "*over".
    for (const auto& b : kBuiltIns) m_Operators[VxUpper(b.name)] = std::make_unique<COperator>(this, nullptr, b.inputs, CVxString(b.name));
    for (u32 u = 0; u < kReadoutUnits; ++u)
        for (u32 e = 0; e < 2; ++e) m_ReadoutBuffers[u][e] = new CVxComplexFrameBuffer();
}

CVxCPUCompositingEngine::~CVxCPUCompositingEngine() {
    {
        // Leaving both notifiers comes first, so that later notifications do not reach an engine
        // being taken apart.
        CVxMutexLock lock(g_LayerNotifyMutex);
        g_LayerNotifier.RemoveListener(this);
    }
    {
        CVxMutexLock lock(g_GradingNotifyMutex);
        g_GradingNotifier.RemoveListener(this);
    }
    // Stack entries can hold plain pointers to operators in their deferred queues, so the stacks
    // go before the operators. The operators are cleared here because m_Textures, declared after
    // them, would otherwise be destroyed first, while their layers still hold textures.
    ReleaseStacks();
    m_Operators.clear();
    m_Masks.clear();
    for (auto& unit : m_ReadoutBuffers)
        for (auto*& b : unit) {
            delete b;
            b = nullptr;
        }
}

void CVxCPUCompositingEngine::InvalidateEffect(const CVxString& effect) {
    std::lock_guard<std::recursive_mutex> lock(m_RenderMutex);
    // Keys are collected first because DropOperator may erase from the map being walked. The break
    // lists an operator once even if several of its layers use the effect.
    std::vector<std::string> drops;
    for (const auto& [key, op] : m_Operators)
        for (const CVxString& e : op->GetLayerEffects())
            if (e.Compare(effect, 2) == 0) {
                drops.push_back(key);
                break;
            }
    for (const std::string& key : drops) DropOperator(key);
}

void CVxCPUCompositingEngine::SetInputTexture(CVxThread* handle, u32 unit, bool eye) {
    // A unit outside the range is ignored. Slot 1 belongs to eye true, slot 0 to eye false.
    if (unit < kReadoutUnits) m_Handles[unit][eye ? 1 : 0] = handle;
}

CVxComplexFrameBuffer* CVxCPUCompositingEngine::GetInputTextureBuffer(CVxThread* handle, u32 unit) {
    // Unset slots are null, so a null handle would match one of them if it were not refused here.
    // A handle set for both eyes gets the buffer of slot 0.
    if (unit >= kReadoutUnits || !handle) return nullptr;
    if (handle == m_Handles[unit][0]) return m_ReadoutBuffers[unit][0];
    if (handle == m_Handles[unit][1]) return m_ReadoutBuffers[unit][1];
    return nullptr;
}

void CVxCPUCompositingEngine::ObjectDeleted(CVxRunTimeTypeInfo* object) {
    // ObjectChanged forwards here too, so an edited grading loses its operator just as a deleted
    // one does. Other kinds of object are ignored.
    if (!object || !object->IsKindOf<CVxGradingParamStorage>()) return;
    // The grading notifies through its undo-data part.
    const auto* grading = static_cast<const CVxGradingParamStorage*>(static_cast<CVxUndoData*>(object));
    // A render in progress keeps its operators: the drop waits for it.
    std::lock_guard<std::recursive_mutex> lock(m_RenderMutex);
    // The operator is found by the grading's current name, not by its address.
    DropOperator(VxUpper(grading->GetName().GetText()));
}

void CVxCPUCompositingEngine::DropOperator(const std::string& key) {
    // Callers hold m_RenderMutex. That mutex is recursive, so the rendering thread can get here in
    // the middle of a render; erasing then could destroy an operator that is still running, so the
    // key is queued instead.
    if (m_bRendering)
        m_PendingDrops.push_back(key);
    else
        m_Operators.erase(key);
}

bool CVxCPUCompositingEngine::HasOperator(const CVxString& name) const { return FindOperator(name) != nullptr; }

CVxCPUCompositingEngine::COperator* CVxCPUCompositingEngine::FindOperator(const CVxString& name) const {
    // The map keeps ownership; the pointer is valid until the operator is dropped.
    auto it = m_Operators.find(VxUpper(name.GetText()));
    return it == m_Operators.end() ? nullptr : it->second.get();
}

// ---- colour samples ----

void CVxCPUCompositingEngine::QueueColorSample(f64 x, f64 y, const CVxString& id) {
    // The position is stored unchecked. AnswerColorSamples discards one outside the image, and
    // such a sample never shows up in TakeColorSample.
    SVecColorID s;
    s.x = x;
    s.y = y;
    s.id = id;
    m_PendingSamples.push_back(std::move(s));
}

bool CVxCPUCompositingEngine::TakeColorSample(f32 color[4], CVxString& id) {
    if (m_FinishedSamples.empty()) return false;
    // A reference into the list, so the pop has to come after both copies. With nothing finished,
    // color and id stay untouched.
    const SVecColorID& s = m_FinishedSamples.front();
    std::copy(s.color, s.color + 4, color);
    id = s.id;
    m_FinishedSamples.pop_front();
    return true;
}

void CVxCPUCompositingEngine::AnswerColorSamples(const CVxComplexFrameBuffer& image) {
    const u32 w = image.GetWidth(), h = image.GetHeight();
    while (!m_PendingSamples.empty()) {
        SVecColorID s = std::move(m_PendingSamples.front());
        m_PendingSamples.pop_front();
        // Written as a negated range test so that NaN, which fails every comparison, is dropped
        // too. The zero-size test protects the w - 1 and h - 1 below from wrapping around.
        if (!(s.x >= 0.0 && s.x <= 1.0 && s.y >= 0.0 && s.y <= 1.0) || w == 0 || h == 0) continue;
        // x = 1 or y = 1 would address one past the last pixel.
        const u32 px = std::min(u32(std::floor(w * s.x + 0.5)), w - 1);
        // With h = 80, y = 0.5 gives floor(40.5) = 40, and y = 1 gives 80, which is clamped to 79.
        const u32 py = std::min(u32(std::floor(h * s.y + 0.5)), h - 1);
        image.GetPixel(px, py, s.color);
        m_FinishedSamples.push_back(std::move(s));
    }
}

// ---- calibration LUTs ----

bool CVxCPUCompositingEngine::HasCalibrationLUT(const CVxString& path) const {
    // Asking does not count as use: the order of eviction stays as it was.
    return m_CalibrationIndex.count(VxUpper(path.GetText())) != 0;
}

// Failure is thrown as ERenderError, never returned as null. The cache owns the result, so the
// pointer holds only until enough other LUTs are loaded to push it out.
CVx3DLUT* CVxCPUCompositingEngine::FindCalibrationLUT(const CVxString& name) {
    CVxString path;
    CVxGlobalSettings::Instance().FindLUTFile(path, name, CVxString());
    // An empty result is a name that would climb out of the folders.
    if (path.IsEmpty()) throw ERenderError(kMissingInput);
    const std::string key = VxUpper(path.GetText());
    auto hit = m_CalibrationIndex.find(key);
    if (hit != m_CalibrationIndex.end()) {
        // Splicing moves the node without invalidating its iterator, so the index entry needs no
        // update. A hit returns before the disk is consulted, so a file edited after loading keeps
        // its loaded table.
        m_CalibrationList.splice(m_CalibrationList.end(), m_CalibrationList, hit->second);
        return hit->second->lut.get();
    }
    struct stat st {};
    if (::stat(path.GetText(), &st) != 0) throw ERenderError(kMissingInput);
    // Folders and devices exist but are no LUT files.
    if (!S_ISREG(st.st_mode)) throw ERenderError(kLUTFileFailed);
    auto lut = std::make_unique<CVx3DLUT>();
    // The cache is changed only after a successful load, so a bad file neither evicts an entry nor
    // raises the load count.
    if (!lut->LoadFromFile(path, false, 0, true)) throw ERenderError(kLUTFileFailed);
    ++m_uCalibrationLoads;
    // Evicting before inserting keeps the list within the limit. The index entry goes first
    // because its key is read from the list node that the pop destroys.
    if (m_CalibrationList.size() >= kMaxCalibrationLUTs) {
        m_CalibrationIndex.erase(m_CalibrationList.front().key);
        m_CalibrationList.pop_front();
    }
    m_CalibrationList.push_back(SCalibrationLUT{std::move(lut), key});
    m_CalibrationIndex[key] = std::prev(m_CalibrationList.end());
    return m_CalibrationList.back().lut.get();
}

// ---- render services ----

namespace {

// Not owned: the table must stay alive for as long as it is set.
std::atomic<const SVxDeviceEngineHooks*> g_pDeviceHooks{nullptr};

class CVxCPURenderServices : public IVxRenderServices {
public:
    CVxCPUCompositingEngine* CreateCPUEngine(const SVxColorManagementSettings& settings) override {
        return new CVxCPUCompositingEngine(settings);
    }
    CVxKGCompositingEngine* CreateDeviceEngine(const SVxColorManagementSettings& settings) override {
        // The pointer is read once into a local, so the test and the call use the same table even
        // if another thread replaces it in between.
        const SVxDeviceEngineHooks* hooks = VxGetDeviceEngineHooks();
        return hooks && hooks->create ? hooks->create(settings) : nullptr;
    }
    void DeleteEngine(CVxCPUCompositingEngine* engine) override { delete engine; }
    void DeleteEngine(CVxKGCompositingEngine* engine) override {
        const SVxDeviceEngineHooks* hooks = VxGetDeviceEngineHooks();
        if (engine && hooks && hooks->destroy) hooks->destroy(engine);
    }
    void GetColorManagementSettings(CVxCPUCompositingEngine* engine, SVxColorManagementSettings& out) override {
        if (engine) engine->GetColorManagementSettings(out);
    }
    IVxRenderProvider* CreateProvider() override { return new CVxSimpleCompDataProvider(); }
    bool bRender(CVxCPUCompositingEngine* engine, CVxString& program, IVxRenderProvider* provider, const u32* renderSize,
                 const u32* frameSize, const i32* rect, CVxFrameBuffer* output, void* reserved1, void* reserved2, bool floatingWindowEye,
                 u8 eye, bool readout, f64 pixelSize, u32 version) override {
        if (!engine) return false;
        // A provider that is not an IVxCompDataProvider reaches the engine as null.
        auto* data = dynamic_cast<IVxCompDataProvider*>(provider);
        return engine->bRender(program, data, renderSize, frameSize, rect, output, reserved1, reserved2, floatingWindowEye, eye, readout,
                               pixelSize, version);
    }
    bool bRender(CVxKGCompositingEngine* engine, CVxString& program, IVxRenderProvider* provider, void* hostFrame, u32 flags, f64 time,
                 u32 version) override {
        const SVxDeviceEngineHooks* hooks = VxGetDeviceEngineHooks();
        return engine && hooks && hooks->render && hooks->render(engine, program, provider, hostFrame, flags, time, version);
    }
    // extra: null or a std::vector<CVx3DLUT*> of the LUTs lutName may name.
    f32* RenderGradingOnCPU(CVxCPUCompositingEngine* engine, CVxGradingParamStorage* grading, bool is3D, u32 size, f32* buffer, u32 order,
                            const CVxString& lutName, void* extra) override {
        return VxRenderGradingOnCPU(engine, grading, is3D, size, buffer, order, lutName, static_cast<const std::vector<CVx3DLUT*>*>(extra));
    }
    // Matches the new[] in VxRenderGradingOnCPU; meant for tables it allocated itself, not for a
    // buffer the caller passed in.
    void FreeTable(f32* table) override { delete[] table; }
    void SetTemplateFolder(const CVxString& folder) override { CVxShaderManager::SetDefaultRoot(folder); }
    bool RunColorCurvesPass(CVxComplexFrameBuffer* destination, CVxFrameBuffer* source, const CVxShaderLookupTable* table0,
                            const CVxShaderLookupTable* table1, const CVxShaderParamStorage* layer, CVxScriptParser* interpreter) override {
        // The remaining parameters keep their defaults: no mixing, opacity 1, alpha and mask modes
        // 0.
        return CVxCPUCompositingEngine::RunColorCurvesPass(destination, source, table0, table1, layer, interpreter);
    }
};

}  // namespace

// The release store pairs with the acquire load in the getter, so a thread that sees the pointer
// also sees the fields written before it was set.
void VxSetDeviceEngineHooks(const SVxDeviceEngineHooks* hooks) { g_pDeviceHooks.store(hooks, std::memory_order_release); }

const SVxDeviceEngineHooks* VxGetDeviceEngineHooks() { return g_pDeviceHooks.load(std::memory_order_acquire); }

IVxRenderServices& VxGetCPURenderServices() {
    static CVxCPURenderServices services;
    return services;
}

bool CVxCPUCompositingEngine::RunColorCurvesPass(CVxComplexFrameBuffer* destination, CVxFrameBuffer* source,
                                                 const CVxShaderLookupTable* table0, const CVxShaderLookupTable* table1,
                                                 const CVxShaderParamStorage* layer, CVxScriptParser* interpreter, bool mix, f32 opacity,
                                                 u32 alphaMode, u32 maskMode) {
    if (!destination || !source || !table0 || !table1 || !table0->GetRows() || !table1->GetRows()) return false;
    // The sizes must match exactly; nothing is scaled here.
    if (destination->GetWidth() != source->GetWidth() || destination->GetHeight() != source->GetHeight()) return false;
    // A complex source is read as it is; any other frame through a view of its memory.
    std::unique_ptr<CVxComplexFrameBuffer> view;
    CVxComplexFrameBuffer* src = dynamic_cast<CVxComplexFrameBuffer*>(source);
    if (!src) {
        view = std::make_unique<CVxComplexFrameBuffer>(*source);
        if (!view->GetRowTable()) return false;
        src = view.get();
    }
    // Each call builds its own context, so concurrent calls share no bindings. Both tables have to
    // be bound before the pass runs.
    auto ctx = std::make_unique<CVxCPUShaderContext>();
    if (!ctx->BindTexture(2, CVxShaderLookupTable::kEntries, table0->GetRowCount(), 1, kVxTexture2D, 4, table0->GetRows(), 0) ||
        !ctx->BindTexture(3, CVxShaderLookupTable::kEntries, table1->GetRowCount(), 1, kVxTexture2D, 4, table1->GetRows(), 0))
        return false;
    const i32 mask = CVxHSL::GetActiveCurveMask(layer);
    u8 switches[16] = {};
    // Spreads the low five bits over the switches: a mask of 5 sets switches 0 and 2 to 1, and the
    // eleven from 5 on stay 0.
    for (u32 k = 0; k < 5; ++k) switches[k] = (mask >> k) & 1;
    const CVxString name("ColorCurves");
    return ctx->RunPasses(destination, src, &name, 1, interpreter, mix ? 0 : 1, opacity, nullptr, alphaMode, maskMode, switches, 0);
}

}  // namespace Tintora

VX_NAMESPACE_END

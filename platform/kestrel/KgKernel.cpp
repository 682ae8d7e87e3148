#include "platform/kestrel/KgKernel.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "platform/kestrel/detail/KgDeviceCore.h"

namespace KG {
namespace {

struct SRegistry {
    std::mutex mutex;
    // Entries never move or go: handles stay valid for the process.
    std::deque<KernelEntry> kernels;
    std::map<std::pair<std::string, std::string>, KernelEntry*> byName;
    std::map<std::pair<std::string, std::string>, std::uint64_t> globals;
};

SRegistry& Registry() {
    static SRegistry r;
    return r;
}

std::atomic<BandRunner> g_bandRunner{nullptr};

bool IsHandleAPI(std::int32_t api) { return std::uint32_t(api - 2) < 3u; }

}  // namespace

namespace {

KernelHandle Register(const char* module, const char* entry, const KernelSignature& signature, KernelFunction function,
                      LaunchFunction launch, const void* data) {
    if (!module || !entry || signature.count > kMaxArguments) return nullptr;
    SRegistry& r = Registry();
    std::lock_guard<std::mutex> lk(r.mutex);
    auto key = std::make_pair(std::string(module), std::string(entry));
    auto it = r.byName.find(key);
    if (it != r.byName.end()) {
        // A second registration may change the function, never the
        // signature launches are checked against.
        const KernelSignature& old = it->second->signature;
        if (old.count != signature.count) return nullptr;
        for (std::uint32_t i = 0; i < old.count; ++i) {
            const ElementSpec &a = old.elements[i], &b = signature.elements[i];
            if (a.kind != b.kind || a.size != b.size || a.alignment != b.alignment || a.writes != b.writes) return nullptr;
        }
        it->second->function.store(function);
        it->second->launchData.store(data);
        it->second->launch.store(launch);
        return it->second;
    }
    KernelEntry& e = r.kernels.emplace_back();
    e.module = module;
    e.entry = entry;
    e.signature = signature;
    e.function.store(function);
    e.launchData.store(data);
    e.launch.store(launch);
    r.byName.emplace(std::move(key), &e);
    return &e;
}

}  // namespace

KernelHandle RegisterKernel(const char* module, const char* entry, const KernelSignature& signature, KernelFunction function) {
    return Register(module, entry, signature, function, nullptr, nullptr);
}

KernelHandle RegisterLaunchKernel(const char* module, const char* entry, const KernelSignature& signature, LaunchFunction function,
                                  const void* data) {
    return Register(module, entry, signature, nullptr, function, data);
}

void RegisterModuleGlobal(const char* module, const char* name, std::uint64_t bytes) {
    if (!module || !name) return;
    SRegistry& r = Registry();
    std::lock_guard<std::mutex> lk(r.mutex);
    r.globals[{module, name}] = bytes;
}

KernelHandle LoadKernel(const DeviceRef& device, const char* module, const char* entry) {
    if (!device) return nullptr;
    auto& core = device->Core();
    if (core.Call(Op::LoadKernel) < 0 || !core.IsValid() || !module || !entry) return nullptr;
    SRegistry& r = Registry();
    std::lock_guard<std::mutex> lk(r.mutex);
    auto it = r.byName.find({module, entry});
    return it == r.byName.end() ? nullptr : it->second;
}

ModuleHandle Device::FindModule(const char* name) {
    if (m_pCore->Call(Op::FindModule) < 0 || !name || !m_pCore->IsValid()) return nullptr;
    bool known = false;
    {
        SRegistry& r = Registry();
        std::lock_guard<std::mutex> lk(r.mutex);
        auto k = r.byName.lower_bound({name, std::string()});
        known = k != r.byName.end() && k->first.first == name;
        auto g = r.globals.lower_bound({name, std::string()});
        known |= g != r.globals.end() && g->first.first == name;
    }
    if (!known) return nullptr;
    std::lock_guard<std::mutex> lk(m_pCore->moduleMutex);
    auto& slot = m_pCore->modules[name];
    if (!slot) {
        slot = std::make_unique<ModuleObject>();
        slot->core = m_pCore.get();
        slot->name = name;
    }
    return reinterpret_cast<ModuleHandle>(slot.get());
}

// Looked up by the driver table's cuModuleGetGlobal.
cuda::CUresult LookUpModuleGlobal(ModuleHandle module, const char* name, std::uint64_t* address, std::size_t* bytes) {
    if (address) *address = 0;
    if (bytes) *bytes = 0;
    if (!module || !name) return cuda::CUDA_ERROR_INVALID_VALUE;
    auto* m = reinterpret_cast<ModuleObject*>(module);
    std::uint64_t size = 0;
    {
        SRegistry& r = Registry();
        std::lock_guard<std::mutex> lk(r.mutex);
        auto it = r.globals.find({m->name, name});
        if (it == r.globals.end()) return cuda::CUDA_ERROR_NOT_FOUND;
        size = it->second;
    }
    detail::DeviceCore& core = *m->core;
    const std::uint64_t context = core.contextID.load();
    std::lock_guard<std::mutex> lk(core.moduleMutex);
    auto& slot = core.globals[{context, m->name, name}];
    if (!slot) {
        void* p = core.Allocate(size, false);
        if (!p) return cuda::CUDA_ERROR_OUT_OF_MEMORY;
        std::memset(p, 0, size ? size : 1);
        slot = reinterpret_cast<std::uintptr_t>(p);
    }
    if (address) *address = slot;
    if (bytes) *bytes = size;
    return cuda::CUDA_SUCCESS;
}

Status ArgumentList::Begin(Op op) {
    if (const Status s = m_pCore->Call(op); s < 0) return s;
    if (m_bFinished || m_Count >= kMaxPushes) return kErrorListState;
    return kSuccess;
}

Status ArgumentList::PushMemory(DeviceAddress value, std::uint32_t flags) {
    if (const Status s = Begin(Op::PushMemory); s < 0) return s;
    PushRecord& p = m_Pushes[m_Count++];
    p.kind = PushKind::Memory;
    const std::uint64_t v = value;
    std::memcpy(p.bytes, &v, 8);
    p.size = 8;
    p.alignment = flags;
    return kSuccess;
}

Status ArgumentList::PushTexture(const TextureRef& texture) {
    if (const Status s = Begin(Op::PushTexture); s < 0) return s;
    if (texture && m_TextureCount > kMaxTexturePushes) return kErrorListState;
    const std::uint32_t i = m_Count++;
    PushRecord& p = m_Pushes[i];
    p.kind = PushKind::Texture;
    const std::uint64_t id = texture ? texture->id : 0;
    std::memcpy(p.bytes, &id, 8);
    p.size = 8;
    p.alignment = 8;
    if (texture) {
        m_TextureSlot[i] = std::uint8_t(m_TextureCount);
        m_Textures[m_TextureCount++] = texture;
    }
    return kSuccess;
}

Status ArgumentList::PushImage(const void* image) {
    if (const Status s = Begin(Op::PushImage); s < 0) return s;
    if (!image) return kErrorInvalidValue;
    PushRecord& p = m_Pushes[m_Count++];
    p.kind = PushKind::Image;
    std::memcpy(p.bytes, image, kImageArgumentBytes);
    p.size = kImageArgumentBytes;
    p.alignment = 8;
    return kSuccess;
}

Status ArgumentList::PushBytes(const void* data, std::uint32_t size, std::uint32_t alignment) {
    if (const Status s = Begin(Op::PushBytes); s < 0) return s;
    if (!data || size == 0 || size > sizeof(PushRecord::bytes) || alignment == 0 || alignment > 16 || (alignment & (alignment - 1)))
        return kErrorInvalidValue;
    PushRecord& p = m_Pushes[m_Count++];
    p.kind = PushKind::Bytes;
    std::memcpy(p.bytes, data, size);
    p.size = size;
    p.alignment = alignment;
    return kSuccess;
}

Status ArgumentList::Finish() {
    if (const Status s = m_pCore->Call(Op::Finish); s < 0) return s;
    if (m_bFinished) return kErrorListState;
    m_bFinished = true;
    return kSuccess;
}

ArgumentListRef Queue::BeginArguments(KernelHandle kernel, std::uint32_t) {
    if (m_pCore->Call(Op::BeginArguments) < 0 || !kernel) return nullptr;
    return std::make_shared<ArgumentList>(m_pCore, kernel);
}

void SetBandRunner(BandRunner runner) { g_bandRunner.store(runner); }
BandRunner GetBandRunner() { return g_bandRunner.load(); }

namespace {
struct SLaunchBands {
    void* user;
    BandFunction band;
    std::atomic<std::uint64_t>* counter;
};
void RunLaunchBand(void* job, std::uint32_t begin, std::uint32_t end) {
    auto* j = static_cast<SLaunchBands*>(job);
    if (j->counter) j->counter->fetch_add(1, std::memory_order_relaxed);
    j->band(j->user, begin, end);
}
}  // namespace

bool RunLaunchBands(const LaunchContext& context, std::uint32_t rows, std::uint64_t pixelsPerRow, void* user, BandFunction band) {
    if (!band) return false;
    if (rows == 0) return true;
    SLaunchBands job{user, band, context.bandCounter};
    if (const BandRunner runner = g_bandRunner.load(std::memory_order_acquire)) return runner(rows, pixelsPerRow, &job, &RunLaunchBand);
    try {
        RunLaunchBand(&job, 0, rows);
    } catch (...) {
        return false;
    }
    return true;
}

namespace {

std::uint64_t Word(const PushRecord& p) {
    std::uint64_t v;
    std::memcpy(&v, p.bytes, 8);
    return v;
}

Status DecodeMemory(detail::DeviceCore& core, std::uint64_t value, bool writes, LaunchArgument& a, bool& protectedWrite) {
    a.kind = ElementKind::Memory;
    a.memory = {};
    if (value == 0) return kSuccess;  // a null buffer: the kernel sees none
    const auto r = core.Find(std::uintptr_t(value), 0);
    if (!r.data) return kErrorInvalidMemory;
    a.memory = {r.data, r.bytes};
    if (writes && r.writeProtected) protectedWrite = true;
    return kSuccess;
}

Status DecodeTexture(detail::DeviceCore& core, std::uint64_t id, const TextureRef& pushed, LaunchArgument& a, TextureRef& keep) {
    a.kind = ElementKind::Texture;
    a.texture = {};
    if (id == 0 && !pushed) return kSuccess;
    keep = pushed ? pushed : core.FindTexture(id);
    if (!keep || keep->GetCore().get() != &core) return kErrorInvalidHandle;
    const auto r = core.Find(keep->memory, keep->bytes);
    if (!r.data) return kErrorInvalidMemory;
    a.texture = {r.data, keep->bytes, keep->width, keep->height, keep->depth, keep->rowBytes, keep->channels, keep->bytesPerSample};
    return kSuccess;
}

Status DecodeImage(detail::DeviceCore& core, const PushRecord& p, LaunchArgument& a, bool& protectedWrite) {
    a.kind = ElementKind::Image;
    std::uint64_t pointer;
    std::uint32_t f[5];
    std::memcpy(&pointer, p.bytes, 8);
    std::memcpy(f, p.bytes + 8, 20);
    ImageView& v = a.image;
    v = {};
    v.width = f[0];
    v.height = f[1];
    v.pitch = f[2];
    v.notHalf = f[3];
    v.access = f[4];
    if (v.notHalf > 1 || (v.access != 1 && v.access != 2)) return kErrorArgumentMismatch;
    if (v.width && v.pitch < v.width) return kErrorInvalidValue;
    std::uint64_t need = 0;
    if (v.width && v.height) need = (std::uint64_t(v.pitch) * (v.height - 1) + v.width) * v.BytesPerPixel();
    if (pointer == 0) return need ? kErrorInvalidMemory : kSuccess;
    const auto r = core.Find(std::uintptr_t(pointer), need);
    if (!r.data) return kErrorInvalidMemory;
    v.data = r.data;
    v.bytes = r.bytes;
    if (v.access == 2 && r.writeProtected) protectedWrite = true;
    return kSuccess;
}

struct SBandJob {
    const LaunchContext* context;
    KernelFunction function;
    std::atomic<std::uint64_t>* bands;
};

void RunBand(void* job, std::uint32_t begin, std::uint32_t end) {
    auto* j = static_cast<SBandJob*>(job);
    j->bands->fetch_add(1, std::memory_order_relaxed);
    j->function(*j->context, begin, end);
}

}  // namespace

Status Queue::Launch(KernelHandle kernel, const ArgumentListRef& list, std::uint32_t gridX, std::uint32_t gridY, std::uint32_t blockX,
                     std::uint32_t blockY, const void*) {
    detail::DeviceCore& core = *m_pCore;
    if (const Status s = core.Call(Op::Launch); s < 0) return s;
    if (!core.IsValid()) return kErrorInvalidDevice;
    if (!kernel) return kErrorInvalidKernel;
    if (!list || !list->IsFinished()) return kErrorListState;
    if (list->GetKernel() != kernel) return kErrorArgumentMismatch;
    const std::uint64_t width = std::uint64_t(gridX) * blockX, height = std::uint64_t(gridY) * blockY;
    if (!width || !height || width > kMaxLaunchWidth || height > kMaxLaunchHeight || width * height > kMaxLaunchItems)
        return kErrorInvalidLaunchSize;

    const KernelSignature& sig = kernel->signature;
    const std::uint32_t n = list->GetPushCount();
    if (n != sig.count) return kErrorArgumentMismatch;
    const bool handles = IsHandleAPI(core.api.load(std::memory_order_relaxed));
    LaunchContext ctx;
    ctx.gridX = gridX;
    ctx.gridY = gridY;
    ctx.blockX = blockX;
    ctx.blockY = blockY;
    ctx.width = width;
    ctx.height = height;
    ctx.count = n;
    TextureRef keep[kMaxTexturePushes + 1];
    std::uint32_t kept = 0;
    bool protectedWrite = false;
    // Every argument is checked before any is used.
    for (std::uint32_t i = 0; i < n; ++i) {
        const ElementSpec& e = sig.elements[i];
        const PushRecord& p = list->GetPush(i);
        LaunchArgument& a = ctx.args[i];
        const bool raw = p.kind == PushKind::Bytes && p.size == 8 && p.alignment == 8;
        Status s = kSuccess;
        switch (e.kind) {
            case ElementKind::Memory:
                if (handles ? !(p.kind == PushKind::Memory && p.alignment == 0) : !raw) return kErrorArgumentMismatch;
                s = DecodeMemory(core, Word(p), e.writes, a, protectedWrite);
                break;
            case ElementKind::Texture:
                if (handles ? p.kind != PushKind::Texture : !raw) return kErrorArgumentMismatch;
                if (kept > kMaxTexturePushes) return kErrorArgumentMismatch;
                s = DecodeTexture(core, Word(p), handles ? list->GetPushedTexture(i) : nullptr, a, keep[kept++]);
                break;
            case ElementKind::Image:
                if (p.kind != PushKind::Image) return kErrorArgumentMismatch;
                s = DecodeImage(core, p, a, protectedWrite);
                break;
            case ElementKind::Value:
                if (p.kind != PushKind::Bytes || p.size != e.size || p.alignment != e.alignment || p.size > sizeof a.value)
                    return kErrorArgumentMismatch;
                a.kind = ElementKind::Value;
                std::memset(a.value, 0, sizeof a.value);
                std::memcpy(a.value, p.bytes, p.size);
                break;
        }
        if (s < 0) return s;
    }

    const LaunchMode mode = core.mode.load(std::memory_order_relaxed);
    Status result = kSuccess;
    if (protectedWrite) {
        core.RecordProtection(Op::Launch, 0);
        result = kErrorWriteProtected;
    }
    if (mode != LaunchMode::Run) {
        std::lock_guard<std::mutex> lk(core.recordMutex);
        LaunchRecord& r = core.records.emplace_back();  // pushes left unset
        r.module = kernel->module.c_str();
        r.entry = kernel->entry.c_str();
        r.grid[0] = gridX;
        r.grid[1] = gridY;
        r.block[0] = blockX;
        r.block[1] = blockY;
        r.pushCount = n;
        for (std::uint32_t i = 0; i < n; ++i) r.pushes[i] = list->GetPush(i);
        r.status = result;
    }
    if (result < 0 || mode == LaunchMode::Record) return result;
    ctx.bandCounter = &core.bands;
    if (const LaunchFunction whole = kernel->launch.load(std::memory_order_acquire)) {
        ctx.kernelData = kernel->launchData.load(std::memory_order_acquire);
        try {
            return whole(ctx);
        } catch (...) {
            return kErrorKernelFailed;
        }
    }
    const KernelFunction fn = kernel->function.load(std::memory_order_acquire);
    if (!fn) return kErrorInvalidKernel;
    SBandJob job{&ctx, fn, &core.bands};
    if (const BandRunner runner = g_bandRunner.load(std::memory_order_acquire))
        return runner(std::uint32_t(height), width, &job, &RunBand) ? kSuccess : kErrorKernelFailed;
    try {
        RunBand(&job, 0, std::uint32_t(height));
    } catch (...) {
        return kErrorKernelFailed;
    }
    return kSuccess;
}

}  // namespace KG

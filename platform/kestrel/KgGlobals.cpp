#include "platform/kestrel/KgGlobals.h"

#include <atomic>
#include <chrono>
#include <string>

#include "platform/kestrel/KgAssetCache.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/kestrel/detail/KgDeviceCore.h"
#include "platform/moxcore/MoxAssert.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/moxcore/MoxThreads.h"
#include "platform/moxcore/MoxTrace.h"

namespace KG {
namespace {

std::atomic<bool> g_needsLog{true};
std::atomic<SingleChannelBlurFunction> g_blur{nullptr};

// A trace site asks again only when the host's trace settings changed.
class CTraceSite {
public:
    CTraceSite(const char* category, std::int32_t level) : m_Category(category), m_Level(level) {}
    bool Enabled() {
        const std::int32_t count = moxcore::debug::TraceChangeCount();
        if (m_Seen.load(std::memory_order_acquire) != count) {
            m_Enabled.exchange(moxcore::debug::TraceEnabled(m_Category, m_Level, true));
            m_Seen.exchange(count);
        }
        return m_Enabled.load(std::memory_order_relaxed);
    }
    void Trace(const std::string& text) { moxcore::debug::Trace(m_Level, m_Category, text.c_str()); }

private:
    const char* m_Category;
    std::int32_t m_Level;
    std::atomic<std::int32_t> m_Seen{-1};
    std::atomic<bool> m_Enabled{false};
};

struct SErrorText {
    cuda::CUresult result;
    const char* name;
    const char* description;
};
constexpr SErrorText kErrors[] = {
    {cuda::CUDA_SUCCESS, "CUDA_SUCCESS", "no error"},
    {cuda::CUDA_ERROR_INVALID_VALUE, "CUDA_ERROR_INVALID_VALUE", "invalid argument"},
    {cuda::CUDA_ERROR_OUT_OF_MEMORY, "CUDA_ERROR_OUT_OF_MEMORY", "out of memory"},
    {cuda::CUDA_ERROR_INVALID_CONTEXT, "CUDA_ERROR_INVALID_CONTEXT", "invalid device context"},
    {cuda::CUDA_ERROR_INVALID_HANDLE, "CUDA_ERROR_INVALID_HANDLE", "invalid resource handle"},
    {cuda::CUDA_ERROR_NOT_FOUND, "CUDA_ERROR_NOT_FOUND", "named symbol not found"},
    {cuda::CUDA_ERROR_ILLEGAL_ADDRESS, "CUDA_ERROR_ILLEGAL_ADDRESS", "an illegal memory access was encountered"},
};

const SErrorText& ErrorText(cuda::CUresult result) {
    static constexpr SErrorText kUnknown{-1, "CUDA_ERROR_UNKNOWN", "unknown error"};
    for (const auto& e : kErrors)
        if (e.result == result) return e;
    return kUnknown;
}

void ReportLoadGlobalError(cuda::CUresult result) {
    static CTraceSite fullTrace("KG.CUDAError", 3), briefTrace("KG.CUDAError", 5);
    const std::string message = GetCUDAErrorMessage(result, "cuModuleGetGlobal");
    const std::string name = GetCUDAErrorString(result);
    if (GetCUDAErrorNeedsLog()) {
        if (moxcore::logging::LoggingIsEnabled()) {
            moxcore::logging::LogMessage m;
            m.level = 3;
            m.category = "KG.CUDAError";
            m.message = "CUDA Error";
            m.fields = {{"result", moxcore::serialization::GetJSONUTF8String(name)},
                        {"detail", moxcore::serialization::GetJSONUTF8String(message)}};
            m.file = "CUDAModuleUtils";
            m.line = 45;
            m.function = "KG::LoadGlobal";
            m.stack = moxcore::debug::GenerateStackTrace(10);
            m.timeMicroseconds =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            m.threadID = moxcore::threads::GetCurrentThreadID();
            moxcore::logging::Log(m);
        }
        if (fullTrace.Enabled())
            fullTrace.Trace("CUDA Error, result: " + moxcore::serialization::GetJSONUTF8String(name) +
                            ", detail: " + moxcore::serialization::GetJSONUTF8String(message) + "\r\n");
    } else if (briefTrace.Enabled()) {
        briefTrace.Trace("CUDA Error: result: " + name + ", detail: " + message + "\r\n");
    }
    if (GetCUDAErrorNeedsAssert(result) &&
        moxcore::debug::DoSimpleAssert("!KG::GetCUDAErrorNeedsAssert(cuResult)", "CUDAModuleUtils", 45, "KG::LoadGlobal",
                                       message.c_str()) &&
        moxcore::debug::IsDebuggerAttached())
        __builtin_trap();
}

// The driver tables.
detail::DeviceCore* CoreOfModule(cuda::CUmodule module) { return module ? reinterpret_cast<ModuleObject*>(module)->core : nullptr; }

cuda::CUresult DriverModuleGetGlobal(cuda::CUdeviceptr* address, std::size_t* bytes, cuda::CUmodule module, const char* name) {
    detail::DeviceCore* core = CoreOfModule(module);
    if (!core) return cuda::CUDA_ERROR_INVALID_HANDLE;
    if (const Status s = core->Call(Op::DriverCall); s != 0) {
        if (address) *address = 0;
        return s;
    }
    std::uint64_t a = 0;
    const cuda::CUresult r = LookUpModuleGlobal(module, name, &a, bytes);
    if (address) *address = a;
    return r;
}

cuda::CUresult DriverMemcpy3DAsync(const cuda::CUDA_MEMCPY3D* copy, cuda::CUstream stream) {
    auto* core = reinterpret_cast<detail::DeviceCore*>(stream);
    if (!core || !copy) return cuda::CUDA_ERROR_INVALID_VALUE;
    const bool deviceSource = copy->srcMemoryType == cuda::CU_MEMORYTYPE_DEVICE;
    const bool arrayDestination = copy->dstMemoryType == cuda::CU_MEMORYTYPE_ARRAY;
    if (deviceSource ? !copy->srcDevice : !copy->srcHost) return cuda::CUDA_ERROR_INVALID_VALUE;
    if (arrayDestination && !copy->dstArray) return cuda::CUDA_ERROR_INVALID_VALUE;
    if (const Status s = core->Call(Op::DriverCall); s != 0) return s;
    const std::uint64_t depth = copy->Depth ? copy->Depth : 1;
    if (!copy->Height || !copy->WidthInBytes) return cuda::CUDA_SUCCESS;
    // An array takes its own pitch and slice height.
    const Texture* array = arrayDestination ? reinterpret_cast<const Texture*>(copy->dstArray) : nullptr;
    if (array && array->GetCore().get() != core) return cuda::CUDA_ERROR_INVALID_HANDLE;
    const std::uint64_t dstPitch = array ? array->rowBytes : copy->dstPitch;
    const std::uint64_t dstSlice = array ? std::uint64_t(array->height) : copy->Height;
    const std::uint64_t srcSlice = deviceSource && copy->srcHeight ? copy->srcHeight : copy->Height;
    if (dstPitch < copy->WidthInBytes || copy->srcPitch < copy->WidthInBytes || dstSlice < copy->Height || srcSlice < copy->Height)
        return cuda::CUDA_ERROR_INVALID_VALUE;
    if (array && depth > (array->depth ? array->depth : 1)) return cuda::CUDA_ERROR_INVALID_VALUE;
    // Spans in 64 bits: the last row of the last slice ends the box.
    const std::uint64_t dstSpan = dstPitch * ((depth - 1) * dstSlice + copy->Height - 1) + copy->WidthInBytes;
    const std::uint64_t srcSpan = std::uint64_t(copy->srcPitch) * ((depth - 1) * srcSlice + copy->Height - 1) + copy->WidthInBytes;
    const std::uintptr_t dstAddress = array ? array->memory : std::uintptr_t(copy->dstDevice);
    const auto dst = core->Find(dstAddress, dstSpan);
    if (!dst.data) return cuda::CUDA_ERROR_ILLEGAL_ADDRESS;
    if (dst.writeProtected) {
        core->RecordProtection(Op::DriverCall, dstAddress);
        return cuda::CUDA_ERROR_ILLEGAL_ADDRESS;
    }
    const std::uint8_t* src = static_cast<const std::uint8_t*>(copy->srcHost);
    if (deviceSource) {
        const auto s = core->Find(std::uintptr_t(copy->srcDevice), srcSpan);
        if (!s.data) return cuda::CUDA_ERROR_ILLEGAL_ADDRESS;
        src = s.data;
    }
    for (std::uint64_t z = 0; z < depth; ++z)
        for (std::uint64_t y = 0; y < copy->Height; ++y)
            std::memmove(dst.data + (z * dstSlice + y) * dstPitch, src + (z * srcSlice + y) * copy->srcPitch, copy->WidthInBytes);
    return cuda::CUDA_SUCCESS;
}

// Texture references: the settings a module's named texture was given.
struct STexRef {
    std::uint64_t memory = 0;
    cuda::CUDA_ARRAY_DESCRIPTOR descriptor;
    std::size_t pitch = 0;
    cuda::CUaddress_mode modes[3] = {};
    cuda::CUfilter_mode filter = cuda::CU_TR_FILTER_MODE_POINT;
    std::uint32_t flags = 0;
    cuda::CUarray array = nullptr;
    cuda::CUarray_format format = cuda::CU_AD_FORMAT_FLOAT;
    std::int32_t channels = 4;
};
std::mutex g_texRefMutex;
std::map<std::pair<const void*, std::string>, std::unique_ptr<STexRef>>& TexRefs() {
    static std::map<std::pair<const void*, std::string>, std::unique_ptr<STexRef>> m;
    return m;
}

cuda::CUresult DriverModuleGetTexRef(cuda::CUtexref* texture, cuda::CUmodule module, const char* name) {
    if (!texture) return cuda::CUDA_ERROR_INVALID_VALUE;
    *texture = nullptr;
    detail::DeviceCore* core = CoreOfModule(module);
    if (!core || !name) return cuda::CUDA_ERROR_INVALID_HANDLE;
    if (const Status s = core->Call(Op::DriverCall); s != 0) return s;
    std::lock_guard<std::mutex> lk(g_texRefMutex);
    auto& slot = TexRefs()[{module, name}];
    if (!slot) slot = std::make_unique<STexRef>();
    *texture = reinterpret_cast<cuda::CUtexref>(slot.get());
    return cuda::CUDA_SUCCESS;
}

cuda::CUresult DriverTexRefSetAddress2D(cuda::CUtexref texture, const cuda::CUDA_ARRAY_DESCRIPTOR* descriptor, cuda::CUdeviceptr memory,
                                        std::size_t pitch) {
    if (!texture || !descriptor) return cuda::CUDA_ERROR_INVALID_VALUE;
    auto* t = reinterpret_cast<STexRef*>(texture);
    t->memory = memory;
    t->descriptor = *descriptor;
    t->pitch = pitch;
    return cuda::CUDA_SUCCESS;
}

cuda::CUresult DriverTexRefSetAddressMode(cuda::CUtexref texture, std::int32_t dimension, cuda::CUaddress_mode mode) {
    if (!texture || dimension < 0 || dimension > 2) return cuda::CUDA_ERROR_INVALID_VALUE;
    reinterpret_cast<STexRef*>(texture)->modes[dimension] = mode;
    return cuda::CUDA_SUCCESS;
}

cuda::CUresult DriverTexRefSetFilterMode(cuda::CUtexref texture, cuda::CUfilter_mode mode) {
    if (!texture) return cuda::CUDA_ERROR_INVALID_VALUE;
    reinterpret_cast<STexRef*>(texture)->filter = mode;
    return cuda::CUDA_SUCCESS;
}

cuda::CUresult DriverTexRefSetFlags(cuda::CUtexref texture, std::uint32_t flags) {
    if (!texture) return cuda::CUDA_ERROR_INVALID_VALUE;
    reinterpret_cast<STexRef*>(texture)->flags = flags;
    return cuda::CUDA_SUCCESS;
}

cuda::CUresult DriverTexRefSetArray(cuda::CUtexref texture, cuda::CUarray array, std::uint32_t flags) {
    if (!texture || !array || flags != cuda::CU_TRSA_OVERRIDE_FORMAT) return cuda::CUDA_ERROR_INVALID_VALUE;
    auto* t = reinterpret_cast<STexRef*>(texture);
    t->array = array;
    t->memory = 0;
    return cuda::CUDA_SUCCESS;
}

cuda::CUresult DriverTexRefSetFormat(cuda::CUtexref texture, cuda::CUarray_format format, std::int32_t channels) {
    if (!texture || (channels != 1 && channels != 2 && channels != 4)) return cuda::CUDA_ERROR_INVALID_VALUE;
    auto* t = reinterpret_cast<STexRef*>(texture);
    t->format = format;
    t->channels = channels;
    return cuda::CUDA_SUCCESS;
}

constexpr cuda::DriverTable kCUDATable = {&DriverModuleGetGlobal,    &DriverMemcpy3DAsync,        &DriverModuleGetTexRef,
                                          &DriverTexRefSetAddress2D, &DriverTexRefSetAddressMode, &DriverTexRefSetFilterMode,
                                          &DriverTexRefSetFlags,     &DriverTexRefSetArray,       &DriverTexRefSetFormat};

// OpenCL images hold a texture of their own memory.
struct SCLImage {
    TextureRef texture;
};

opencl::cl_int CLGetDeviceInfo(opencl::cl_device_id device, opencl::cl_uint name, std::size_t bytes, void* value, std::size_t* written) {
    if (!device) return opencl::CL_INVALID_VALUE;
    std::string text;
    opencl::cl_uint number = 0;
    switch (name) {
        case opencl::CL_DEVICE_MEM_BASE_ADDR_ALIGN:
            number = 1024;
            break;  // bits
        case opencl::CL_DEVICE_IMAGE_PITCH_ALIGNMENT:
            number = 64;
            break;  // pixels
        case opencl::CL_DEVICE_EXTENSIONS:
            text = "cl_khr_fp16 cl_khr_3d_image_writes cl_khr_image2d_from_buffer";
            break;
        default:
            return opencl::CL_INVALID_VALUE;
    }
    const std::size_t need = text.empty() ? sizeof number : text.size() + 1;
    if (written) *written = need;
    if (!value) return opencl::CL_SUCCESS;
    if (bytes < need) return opencl::CL_INVALID_VALUE;
    if (text.empty())
        std::memcpy(value, &number, sizeof number);
    else
        std::memcpy(value, text.c_str(), need);
    return opencl::CL_SUCCESS;
}

opencl::cl_mem CLCreateImage(opencl::cl_device_id device, const opencl::cl_image_format* format, const opencl::cl_image_desc* desc,
                             opencl::cl_int* result) {
    auto set = [result](opencl::cl_int r) {
        if (result) *result = r;
    };
    auto* owner = reinterpret_cast<Device*>(device);
    if (!owner || !format || !desc) return set(opencl::CL_INVALID_VALUE), nullptr;
    if (owner->Core().Call(Op::DriverCall) != 0) return set(opencl::CL_MEM_OBJECT_ALLOCATION_FAILURE), nullptr;
    if (format->image_channel_order != opencl::CL_RGBA ||
        (format->image_channel_data_type != opencl::CL_HALF_FLOAT && format->image_channel_data_type != opencl::CL_FLOAT))
        return set(opencl::CL_INVALID_IMAGE_FORMAT_DESCRIPTOR), nullptr;
    if (desc->image_width > 0xFFFFFFFFu || desc->image_height > 0xFFFFFFFFu || desc->image_depth > 0xFFFFFFFFu)
        return set(opencl::CL_INVALID_VALUE), nullptr;
    const std::uint32_t depth = desc->image_type == opencl::CL_MEM_OBJECT_IMAGE3D ? std::uint32_t(desc->image_depth) : 0;
    if (desc->buffer) {
        // A 2-D image over the buffer's memory, rows image_row_pitch apart.
        const std::uint64_t texel = 4 * (format->image_channel_data_type == opencl::CL_HALF_FLOAT ? 2 : 4);
        const std::uint64_t packed = std::uint64_t(desc->image_width) * texel;
        if (depth || !desc->image_width || !desc->image_height || desc->image_row_pitch < packed || desc->image_row_pitch > 0xFFFFFFFFu)
            return set(opencl::CL_INVALID_VALUE), nullptr;
        const std::uint64_t bytes = std::uint64_t(desc->image_row_pitch) * (desc->image_height - 1) + packed;
        auto& core = owner->Core();
        if (!core.Find(std::uintptr_t(desc->buffer), bytes).data) return set(opencl::CL_INVALID_MEM_OBJECT), nullptr;
        auto t = std::make_shared<Texture>(owner->SharedCore(), false);
        t->memory = std::uintptr_t(desc->buffer);
        t->bytes = bytes;
        t->width = std::uint32_t(desc->image_width);
        t->height = std::uint32_t(desc->image_height);
        t->rowBytes = std::uint32_t(desc->image_row_pitch);
        t->bytesPerSample = std::uint32_t(texel / 4);
        core.AddTexture(t);
        set(opencl::CL_SUCCESS);
        return reinterpret_cast<opencl::cl_mem>(new SCLImage{std::move(t)});
    }
    TextureRef t;
    const Status s = owner->CreateTexture(std::uint32_t(desc->image_width), std::uint32_t(desc->image_height), depth, 4,
                                          format->image_channel_data_type == opencl::CL_HALF_FLOAT ? 2 : 4, t);
    if (s < 0) return set(s == kErrorOutOfMemory ? opencl::CL_MEM_OBJECT_ALLOCATION_FAILURE : opencl::CL_INVALID_VALUE), nullptr;
    set(opencl::CL_SUCCESS);
    return reinterpret_cast<opencl::cl_mem>(new SCLImage{std::move(t)});
}

opencl::cl_int CLEnqueueCopyBufferToImage(opencl::cl_command_queue queue, std::uint64_t buffer, opencl::cl_mem image, std::size_t offset,
                                          const std::size_t origin[3], const std::size_t region[3]) {
    auto* owner = reinterpret_cast<Device*>(queue);
    if (!owner || !image || !origin || !region) return opencl::CL_INVALID_VALUE;
    const TextureRef& t = reinterpret_cast<SCLImage*>(image)->texture;
    const std::uint64_t texel = std::uint64_t(t->channels) * t->bytesPerSample;
    const std::uint64_t depth = t->depth ? t->depth : 1;
    // The whole region inside the image, in 64-bit arithmetic.
    if (origin[0] + std::uint64_t(region[0]) > t->width || origin[1] + std::uint64_t(region[1]) > t->height ||
        origin[2] + std::uint64_t(region[2]) > depth || origin[0] > t->width || origin[1] > t->height || origin[2] > depth)
        return opencl::CL_INVALID_VALUE;
    const std::uint64_t row = region[0] * texel, rows = std::uint64_t(region[1]) * region[2];
    if (!row || !rows) return opencl::CL_SUCCESS;
    auto& core = owner->Core();
    if (const Status s = core.Call(Op::CopyBufferToImage); s < 0) return opencl::CL_OUT_OF_RESOURCES;
    if (buffer + offset < buffer) return opencl::CL_INVALID_MEM_OBJECT;
    const auto src = core.Find(std::uintptr_t(buffer + offset), row * rows);
    const auto dst = core.Find(t->memory, t->bytes);
    if (!src.data || !dst.data) return opencl::CL_INVALID_MEM_OBJECT;
    if (dst.writeProtected) {
        core.RecordProtection(Op::CopyBufferToImage, t->memory);
        return opencl::CL_INVALID_MEM_OBJECT;
    }
    for (std::uint64_t z = 0; z < region[2]; ++z)
        for (std::uint64_t y = 0; y < region[1]; ++y) {
            const std::uint64_t at = ((origin[2] + z) * t->height + origin[1] + y) * t->rowBytes + origin[0] * texel;
            std::memmove(dst.data + at, src.data + (z * region[1] + y) * row, row);
        }
    return opencl::CL_SUCCESS;
}

opencl::cl_int CLReleaseMemObject(opencl::cl_mem image) {
    if (!image) return opencl::CL_INVALID_MEM_OBJECT;
    delete reinterpret_cast<SCLImage*>(image);
    return opencl::CL_SUCCESS;
}

constexpr opencl::DriverTable kCLTable = {&CLGetDeviceInfo, &CLCreateImage, &CLEnqueueCopyBufferToImage, &CLReleaseMemObject};

}  // namespace

const cuda::DriverTable& Device::GetCUDADriver() const { return m_pCUDADriver ? *m_pCUDADriver : kCUDATable; }
const opencl::DriverTable& Device::GetOpenCLDriver() const { return m_pCLDriver ? *m_pCLDriver : kCLTable; }
void Device::SetCUDADriver(const cuda::DriverTable* table) { m_pCUDADriver = table; }
void Device::SetOpenCLDriver(const opencl::DriverTable* table) { m_pCLDriver = table; }
opencl::cl_device_id Device::GetCLDevice() const { return reinterpret_cast<opencl::cl_device_id>(const_cast<Device*>(this)); }
opencl::cl_command_queue Device::GetCLQueue() const { return reinterpret_cast<opencl::cl_command_queue>(const_cast<Device*>(this)); }
cuda::CUstream Device::GetCUDAStream() const { return reinterpret_cast<cuda::CUstream>(m_pCore.get()); }

TextureRef GetCLImageTexture(opencl::cl_mem image) { return image ? reinterpret_cast<SCLImage*>(image)->texture : nullptr; }

std::uint64_t LoadGlobal(const DeviceRef& device, const char* module, const char* name) {
    if (!device) return 0;
    if (device->Core().Call(Op::LoadGlobal) < 0 || device->GetAPI() != 0 || !device->IsValid()) return 0;
    const ModuleHandle m = device->FindModule(module);
    if (!m) return 0;
    cuda::CUdeviceptr address = 0;
    std::size_t bytes = 0;
    const cuda::CUresult r = device->GetCUDADriver().cuModuleGetGlobal(&address, &bytes, m, name);
    if (r == cuda::CUDA_SUCCESS) return address;
    ReportLoadGlobalError(r);
    return address;
}

Status CopyColorParams(const DeviceRef& device, std::uint64_t globalAddress, const ColorConvertParams* params,
                       const moxcore::utility::Guid& key, std::shared_ptr<void>& buffer) {
    buffer.reset();
    if (!device) return kErrorInvalidDevice;
    auto& core = device->Core();
    if (const Status s = core.Call(Op::CopyColorParams); s < 0) return s;
    if (!core.IsValid()) return kErrorInvalidDevice;
    if (!params) return kErrorInvalidValue;
    constexpr std::uint64_t kBytes = sizeof(ColorConvertParams);
    if (globalAddress) {
        const auto dst = core.Find(std::uintptr_t(globalAddress), kBytes);
        if (!dst.data) return kErrorInvalidMemory;
        if (dst.writeProtected) {
            core.RecordProtection(Op::CopyColorParams, std::uintptr_t(globalAddress));
            return kErrorWriteProtected;
        }
        std::memcpy(dst.data, params, kBytes);
        // The global lives with the device's core.
        buffer = std::shared_ptr<void>(device->SharedCore(), dst.data);
        return kSuccess;
    }
    // One buffer per parameter id.
    constexpr std::uint32_t kColorParamsAsset = 5;
    const auto& cache = device->GetAssetCache();
    std::uint64_t cached = 0;
    if (auto hit = cache->Find(key, cached, kColorParamsAsset); hit && cached == kBytes) {
        std::memcpy(hit.get(), params, kBytes);
        buffer = std::move(hit);
        return kSuccess;
    }
    auto allocator = device->GetDeviceMemoryAllocator();
    void* p = allocator->Allocate(kBytes, 0, 0);
    if (!p) return kErrorOutOfMemory;
    std::memcpy(p, params, kBytes);
    buffer = std::shared_ptr<void>(p, [allocator](void* q) { allocator->Free(q, nullptr); });
    cache->Insert(key, buffer, kBytes, moxcore::utility::Guid(), kColorParamsAsset);
    return kSuccess;
}

Status LoadDeviceMemory(const DeviceRef& device, const void* data, std::uint64_t bytes, std::shared_ptr<void>& memory) {
    memory.reset();
    if (!device) return kErrorInvalidDevice;
    if (!device->IsValid()) return kErrorInvalidDevice;
    if (!data || !bytes) return kErrorInvalidValue;
    std::shared_ptr<MemoryAllocator> allocator = device->GetDeviceMemoryAllocator();
    void* p = allocator->Allocate(bytes, 0, 0);
    if (!p) return kErrorOutOfMemory;
    std::shared_ptr<void> owned(p, [allocator](void* q) { allocator->Free(q, nullptr); });
    if (const Status s = device->GetQueue()->CopyHostToDevice(data, reinterpret_cast<DeviceAddress>(p), bytes, nullptr, true); s < 0)
        return s;
    memory = std::move(owned);
    return kSuccess;
}

Status LoadDeviceMemory(const DeviceRef& device, const DeviceMemoryFiller& filler, std::shared_ptr<void>& memory, std::uint64_t bytes,
                        std::uint32_t assetType, const moxcore::utility::Guid& key, const DeviceMemoryAllocation& allocation) {
    memory.reset();
    if (!device) return kErrorInvalidDevice;
    if (const Status s = device->Core().Call(Op::LoadDeviceMemory); s < 0) return s;
    if (!device->IsValid()) return kErrorInvalidDevice;
    if (!filler.fill || !bytes) return kErrorInvalidValue;
    const auto& cache = device->GetAssetCache();
    std::uint64_t cached = 0;
    if (auto hit = cache->Find(key, cached, assetType); hit && cached >= bytes) {
        memory = std::move(hit);
        return kSuccess;
    }
    std::shared_ptr<void> fresh;
    if (allocation.allocate) {
        fresh = allocation.allocate(device, bytes, allocation.state);
    } else {
        std::shared_ptr<MemoryAllocator> allocator = device->GetDeviceMemoryAllocator();
        if (void* p = allocator->Allocate(bytes, 0, 0))
            fresh = std::shared_ptr<void>(p, [allocator](void* q) { allocator->Free(q, nullptr); });
    }
    if (!fresh) return kErrorOutOfMemory;
    if (!device->Core().Find(reinterpret_cast<std::uintptr_t>(fresh.get()), bytes).data) return kErrorInvalidMemory;
    if (!filler.fill(filler.state, fresh.get(), bytes)) return kErrorKernelFailed;
    cache->Insert(key, fresh, bytes, moxcore::utility::Guid(), assetType);
    memory = std::move(fresh);
    return kSuccess;
}

std::string GetCUDAErrorString(cuda::CUresult result) { return ErrorText(result).name; }

std::string GetCUDAErrorMessage(cuda::CUresult result, const char* function) {
    const SErrorText& e = ErrorText(result);
    return std::string(function ? function : "") + " failed: " + e.description + " (" + e.name + ")";
}

bool GetCUDAErrorNeedsLog() { return g_needsLog.load(std::memory_order_relaxed); }
bool GetCUDAErrorNeedsAssert(cuda::CUresult result) { return result != cuda::CUDA_SUCCESS && result != cuda::CUDA_ERROR_NOT_FOUND; }
void SetCUDAErrorNeedsLog(bool needsLog) { g_needsLog.store(needsLog, std::memory_order_relaxed); }

void SetSingleChannelBlur(SingleChannelBlurFunction blur) { g_blur.store(blur); }

Status SingleChannelBlur(const DeviceRef& device, DeviceAddress source, DeviceAddress destination, std::uint32_t width,
                         std::uint32_t height, std::uint32_t rowBytes, float radius) {
    if (!device) return kErrorInvalidDevice;
    if (const Status s = device->Core().Call(Op::SingleChannelBlur); s < 0) return s;
    const SingleChannelBlurFunction blur = g_blur.load();
    return blur ? blur(device, source, destination, width, height, rowBytes, radius) : kErrorNotSupported;
}

}  // namespace KG

#pragma once
// Kernels of the CPU device: C++ functions registered by (module, entry)
// with the signature of their argument record, argument lists, and what a
// running kernel sees of its arguments.
//
// A launch decodes the list against the signature. On API kinds 0 and 1
// arguments are raw bytes: memory as an 8-byte value, a texture as its
// 8-byte id in the device's handle table (0 for none); on the handle APIs
// 2-4 memory and textures have pushes of their own. Images and values go
// the same way on every API. The work items' rows are split into bands by
// the band runner that the engine installs (one band on the calling thread
// without it).
#include <cstdint>
#include <memory>

#include "platform/kestrel/KgDevice.h"

namespace KG {

enum class ElementKind : std::uint8_t { Memory, Texture, Image, Value };

// One argument of a signature: a value has its exact size and alignment;
// a memory argument or image that the kernel writes is marked so.
struct ElementSpec {
    ElementKind kind = ElementKind::Value;
    std::uint8_t size = 0;
    std::uint8_t alignment = 0;
    bool writes = false;
};

inline constexpr std::uint32_t kMaxArguments = 16;
// Texture pushes a list can hold.
inline constexpr std::uint32_t kMaxTexturePushes = 8;

struct KernelSignature {
    std::uint32_t count = 0;
    ElementSpec elements[kMaxArguments] = {};
};

// The bytes of an image argument, as pushed: device pointer, width,
// height, pitch in pixels, not-half-float flag (8 or 16 bytes a pixel),
// access (1 read, 2 write).
inline constexpr std::uint32_t kImageArgumentBytes = 28;

// The views are plain aggregates, set by the launch that decodes them (a
// launch does not clear the views of other kinds).
struct MemoryView {
    std::uint8_t* data;
    // From data to the end of its allocation.
    std::uint64_t bytes;
};

struct TextureView {
    const std::uint8_t* data;
    std::uint64_t bytes;
    std::uint32_t width, height, depth;
    std::uint32_t rowBytes;
    std::uint32_t channels;
    std::uint32_t bytesPerSample;
};

struct ImageView {
    std::uint8_t* data;
    std::uint64_t bytes;
    std::uint32_t width, height, pitch;
    std::uint32_t notHalf, access;
    std::uint32_t BytesPerPixel() const { return notHalf ? 16 : 8; }
};

// Only the view of the argument's kind is set.
struct LaunchArgument {
    ElementKind kind;
    MemoryView memory;
    TextureView texture;
    ImageView image;
    alignas(16) std::uint8_t value[16];
};

// What a kernel sees: the launch sizes and its checked arguments. Work
// items run x in [0, width) and y in [0, height); a kernel tests them
// against its own image sizes.
struct LaunchContext {
    std::uint32_t gridX, gridY, blockX, blockY;
    std::uint64_t width, height;
    std::uint32_t count;
    // The first count are set.
    LaunchArgument args[kMaxArguments];
    // Where the launch counts the bands it ran (RunLaunchBands).
    std::atomic<std::uint64_t>* bandCounter = nullptr;
    // What a launch kernel was registered with.
    const void* kernelData = nullptr;

    std::uint32_t U32(std::uint32_t i) const {
        std::uint32_t v;
        std::memcpy(&v, args[i].value, 4);
        return v;
    }
    float F32(std::uint32_t i) const {
        float v;
        std::memcpy(&v, args[i].value, 4);
        return v;
    }
};

// Runs the work items of rows [rowBegin, rowEnd). Bands of one launch run
// at once on several threads; a kernel writes only its own rows.
using KernelFunction = void (*)(const LaunchContext& context, std::uint32_t rowBegin, std::uint32_t rowEnd);
// A kernel that takes its whole launch: it checks its arguments and sets up
// once, runs its rows through RunLaunchBands and answers the launch's
// status (negative: failed, nothing need be written).
using LaunchFunction = Status (*)(const LaunchContext& context);

struct KernelEntry {
    std::string module, entry;
    KernelSignature signature;
    std::atomic<KernelFunction> function{nullptr};
    std::atomic<LaunchFunction> launch{nullptr};
    std::atomic<const void*> launchData{nullptr};
};

// Registers (or replaces the function of) a kernel; the handle stays valid
// for the process. Null when the name is taken with another signature.
// Any thread.
KernelHandle RegisterKernel(const char* module, const char* entry, const KernelSignature& signature, KernelFunction function);
// The same for a kernel that takes its whole launch (a row function of the
// same name is dropped, and the reverse); data reaches it as kernelData.
KernelHandle RegisterLaunchKernel(const char* module, const char* entry, const KernelSignature& signature, LaunchFunction function,
                                  const void* data);
// A module global of the given size, allocated per device and context on
// its first look-up.
void RegisterModuleGlobal(const char* module, const char* name, std::uint64_t bytes);
// The kernel, or null when none is registered or the device is outside
// API kinds 0-4 and indexes 0-3.
KernelHandle LoadKernel(const DeviceRef& device, const char* module, const char* entry);

// A list made by Queue::BeginArguments. Each push returns a status; a push
// after Finish, or past kMaxPushes, fails with kErrorListState.
class ArgumentList {
public:
    Status PushMemory(DeviceAddress value, std::uint32_t flags);
    Status PushTexture(const TextureRef& texture);
    Status PushImage(const void* image);
    // size 1-32 bytes; alignment a power of two up to 16.
    Status PushBytes(const void* data, std::uint32_t size, std::uint32_t alignment);
    Status Finish();

    KernelHandle GetKernel() const { return m_Kernel; }
    bool IsFinished() const { return m_bFinished; }
    std::uint32_t GetPushCount() const { return m_Count; }
    const PushRecord& GetPush(std::uint32_t i) const { return m_Pushes[i]; }
    // The texture of push i (null for other pushes and null textures).
    const TextureRef& GetPushedTexture(std::uint32_t i) const { return m_Textures[m_TextureSlot[i]]; }

    ArgumentList(std::shared_ptr<detail::DeviceCore> core, KernelHandle kernel) : m_pCore(std::move(core)), m_Kernel(kernel) {}

private:
    Status Begin(Op op);

    std::shared_ptr<detail::DeviceCore> m_pCore;
    KernelHandle m_Kernel;
    bool m_bFinished = false;
    std::uint32_t m_Count = 0;
    PushRecord m_Pushes[kMaxPushes];
    // Slot 0 stays null; texture pushes take 1 onwards.
    std::uint8_t m_TextureSlot[kMaxPushes] = {};
    std::uint32_t m_TextureCount = 1;
    TextureRef m_Textures[kMaxTexturePushes + 1];
};

// The band runner: runs band(context, begin, end) over rows [0, rows)
// split into bands (pixelsPerRow work items a row) and returns false when
// a band failed. Installed once by the engine's initialiser.
using BandFunction = void (*)(void* context, std::uint32_t begin, std::uint32_t end);
using BandRunner = bool (*)(std::uint32_t rows, std::uint64_t pixelsPerRow, void* context, BandFunction band);
void SetBandRunner(BandRunner runner);
BandRunner GetBandRunner();
// Runs band(user, begin, end) over rows [0, rows) of a launch through the
// band runner (on the calling thread without one), counting its bands on
// the launch's device; false when a band failed.
bool RunLaunchBands(const LaunchContext& context, std::uint32_t rows, std::uint64_t pixelsPerRow, void* user, BandFunction band);

// Largest launch: at most 2^31 - 1 work items along x and 65535 * 1024
// along y, and 2^28 work items in all.
inline constexpr std::uint64_t kMaxLaunchWidth = 0x7FFFFFFFu;
inline constexpr std::uint64_t kMaxLaunchHeight = 65535ull * 1024u;
inline constexpr std::uint64_t kMaxLaunchItems = 1ull << 28;

}  // namespace KG

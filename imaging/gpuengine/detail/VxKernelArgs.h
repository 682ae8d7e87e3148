#pragma once
// Kernel-argument records: one kind per kernel signature, each an ordered
// list of fields that is pushed into a device argument list and launched.
// On the raw-argument APIs (0, 1) memory and textures go as 8-byte values
// (a texture as its first word, its id on the device); on the handle APIs
// (2-4) by their own pushes. Images, scalars and vectors go the same way
// everywhere; a pixel format reaches the kernel as its not-half-float flag.
#include <cstddef>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/mediatypes/MoxMediaTypes.h"

VX_NAMESPACE_BEGIN

class CVxShaderLookupTable;

namespace Tintora {

// Every launch result starts as this, so a kernel that was never loaded
// counts as a failure.
inline constexpr i32 kNotLaunched = i32(0xA00F0001u);

inline bool Failed(i32 result) { return result < 0; }

// 0 for the 16-bit float sample (code 3 in bits 1-3 of the second word).
inline u32 NotHalfFloatFlag(moxmediatypes::PixelFormat format) { return (format.properties & 0xE) == 6 ? 0u : 1u; }

// A frame handed to a kernel as an image: 28 bytes of data.
struct DeviceImageArg {
    u64 pointer = 0;
    u32 width = 0, height = 0, pitch = 0;
    u32 notHalf = 1;
    u32 access = 1;  // 1 read, 2 write
    DeviceImageArg() = default;
    DeviceImageArg(u64 device, u32 w, u32 h, u32 pitchPixels, moxmediatypes::PixelFormat format, u32 accessMode)
        : pointer(device), width(w), height(h), pitch(pitchPixels), notHalf(NotHalfFloatFlag(format)), access(accessMode) {}
};
static_assert(offsetof(DeviceImageArg, access) + 4 == KG::kImageArgumentBytes);

struct Vec4Arg {
    alignas(16) f32 v[4] = {};
};

// Field kinds of the records.
namespace fields {
struct MemoryIn {
    using Value = u64;
    static constexpr KG::ElementSpec kSpec{KG::ElementKind::Memory, 8, 8, false};
};
struct MemoryOut {
    using Value = u64;
    static constexpr KG::ElementSpec kSpec{KG::ElementKind::Memory, 8, 8, true};
};
struct Texture {
    using Value = KG::TextureRef;
    static constexpr KG::ElementSpec kSpec{KG::ElementKind::Texture, 8, 8, false};
};
struct Image {
    using Value = DeviceImageArg;
    static constexpr KG::ElementSpec kSpec{KG::ElementKind::Image, u8(KG::kImageArgumentBytes), 8, false};
};
struct UInt {
    using Value = u32;
    static constexpr KG::ElementSpec kSpec{KG::ElementKind::Value, 4, 4, false};
};
struct Float {
    using Value = f32;
    static constexpr KG::ElementSpec kSpec{KG::ElementKind::Value, 4, 4, false};
};
struct Vector {
    using Value = Vec4Arg;
    static constexpr KG::ElementSpec kSpec{KG::ElementKind::Value, 16, 16, false};
};
struct Format {
    using Value = moxmediatypes::PixelFormat;
    static constexpr KG::ElementSpec kSpec{KG::ElementKind::Value, 4, 4, false};
};
template <class... E>
struct List {};
}  // namespace fields

// The signature tags: each names its fields in kernel order.
namespace F = fields;
struct TextureArgs {
    using Fields = F::List<F::MemoryOut, F::MemoryIn, F::Texture, F::UInt, F::Format, F::UInt, F::UInt>;
};
struct TextureFlagsArgs {
    using Fields = F::List<F::MemoryOut, F::MemoryIn, F::Texture, F::UInt, F::Format, F::UInt, F::UInt, F::UInt>;
};
struct ColorTextureFlagsArgs {
    using Fields = F::List<F::MemoryIn, F::MemoryOut, F::MemoryIn, F::Texture, F::UInt, F::Format, F::UInt, F::UInt, F::UInt>;
};
struct ExtraTextureArgs {
    using Fields = F::List<F::Texture, F::MemoryOut, F::MemoryIn, F::Texture, F::UInt, F::Format, F::UInt, F::UInt>;
};
struct ExtraTextureFlagsArgs {
    using Fields = F::List<F::Texture, F::MemoryOut, F::MemoryIn, F::Texture, F::UInt, F::Format, F::UInt, F::UInt, F::UInt>;
};
struct TwoTextureArgs {
    using Fields = F::List<F::Texture, F::Texture, F::MemoryOut, F::MemoryIn, F::Texture, F::UInt, F::Format, F::UInt, F::UInt>;
};
struct ImageArgs {
    using Fields = F::List<F::Image, F::Image, F::Texture, F::MemoryIn, F::UInt, F::Format, F::UInt, F::UInt, F::UInt>;
};
struct ColorImageArgs {
    using Fields = F::List<F::Image, F::Image, F::Texture, F::MemoryIn, F::MemoryIn, F::UInt, F::Format, F::UInt, F::UInt, F::UInt>;
};
struct ToneCurvesArgs {
    using Fields = F::List<F::Image, F::Image, F::Texture, F::UInt, F::Format, F::UInt, F::UInt, F::Vector, F::UInt>;
};
struct CurvesArgs {
    using Fields = F::List<F::Image, F::Image, F::Texture, F::Texture, F::MemoryIn, F::UInt, F::Format, F::UInt, F::UInt, F::UInt>;
};
struct ColorCurvesArgs {
    using Fields =
        F::List<F::Image, F::Image, F::Texture, F::Texture, F::MemoryIn, F::MemoryIn, F::UInt, F::Format, F::UInt, F::UInt, F::UInt>;
};
// The source image first.
struct GammaImageArgs {
    using Fields = F::List<F::Image, F::Image, F::MemoryIn, F::UInt, F::Format, F::UInt, F::UInt, F::Float>;
};
struct ColorConvertImageArgs {
    using Fields = F::List<F::Image, F::Image, F::MemoryIn, F::UInt, F::Format, F::UInt, F::UInt>;
};
struct BlendArgs {
    using Fields = F::List<F::Image, F::Image, F::MemoryIn, F::UInt, F::Format, F::UInt, F::UInt, F::Float>;
};
struct MaskBlendArgs {
    using Fields = F::List<F::Image, F::Image, F::MemoryIn, F::MemoryIn, F::UInt, F::Format, F::UInt, F::UInt, F::Float>;
};
// No pitch in the key records.
struct SecondaryKeyArgs {
    using Fields = F::List<F::Texture, F::MemoryOut, F::MemoryIn, F::Texture, F::Format, F::UInt, F::UInt, F::UInt>;
};
struct ColorSecondaryKeyArgs {
    using Fields = F::List<F::Texture, F::MemoryOut, F::MemoryIn, F::MemoryIn, F::Texture, F::Format, F::UInt, F::UInt, F::UInt>;
};

template <class Tag, class Fields = typename Tag::Fields>
class KernelArgs;

// A record of the tag's fields, built on the stack for one launch. It holds
// one shared reference per texture, released last field first.
template <class Tag, class... E>
class KernelArgs<Tag, fields::List<E...>> {
public:
    using Values = std::tuple<typename E::Value...>;
    static constexpr u32 kCount = sizeof...(E);

    explicit KernelArgs(const typename E::Value&... values) : m_Values(values...) {}
    ~KernelArgs() { Release<kCount>(); }
    KernelArgs(const KernelArgs&) = delete;
    KernelArgs& operator=(const KernelArgs&) = delete;

    const Values& Get() const { return m_Values; }

private:
    template <u32 N>
    void Release() {
        if constexpr (N > 0) {
            if constexpr (std::is_same_v<std::tuple_element_t<N - 1, Values>, KG::TextureRef>) std::get<N - 1>(m_Values).reset();
            Release<N - 1>();
        }
    }
    Values m_Values;
};

// The device signature of a tag's records, for registering its kernels.
template <class Tag, class... E>
KG::KernelSignature SignatureOf(fields::List<E...>) {
    KG::KernelSignature s;
    ((s.elements[s.count++] = E::kSpec), ...);
    return s;
}
template <class Tag>
KG::KernelSignature KernelSignatureOf() {
    return SignatureOf<Tag>(typename Tag::Fields{});
}

namespace detail {
inline i32 PushField(F::MemoryIn, u64 v, KG::ArgumentList& list, bool handles) {
    return handles ? list.PushMemory(KG::DeviceAddress(v), 0) : list.PushBytes(&v, 8, 8);
}
inline i32 PushField(F::MemoryOut, u64 v, KG::ArgumentList& list, bool handles) { return PushField(F::MemoryIn{}, v, list, handles); }
inline i32 PushField(F::Texture, const KG::TextureRef& t, KG::ArgumentList& list, bool handles) {
    if (handles) return list.PushTexture(t);
    u64 word = 0;
    if (t) std::memcpy(&word, t.get(), 8);
    return list.PushBytes(&word, 8, 8);
}
inline i32 PushField(F::Image, const DeviceImageArg& image, KG::ArgumentList& list, bool) { return list.PushImage(&image); }
inline i32 PushField(F::UInt, u32 v, KG::ArgumentList& list, bool) { return list.PushBytes(&v, 4, 4); }
inline i32 PushField(F::Float, f32 v, KG::ArgumentList& list, bool) { return list.PushBytes(&v, 4, 4); }
inline i32 PushField(F::Vector, const Vec4Arg& v, KG::ArgumentList& list, bool) { return list.PushBytes(v.v, 16, 16); }
inline i32 PushField(F::Format, moxmediatypes::PixelFormat f, KG::ArgumentList& list, bool) {
    const u32 flag = NotHalfFloatFlag(f);
    return list.PushBytes(&flag, 4, 4);
}

template <class... E, std::size_t... I>
i32 PushAll(fields::List<E...>, std::index_sequence<I...>, const std::tuple<typename E::Value...>& values, KG::ArgumentList& list,
            bool handles) {
    i32 result = 0;
    // Once a push fails, no later field is pushed.
    ((result = result < 0 ? result : PushField(E{}, std::get<I>(values), list, handles)), ...);
    return result;
}
}  // namespace detail

// Pushes every field, then finishes the list; the first failing result.
template <class Tag>
i32 PushKernelArgs(std::shared_ptr<KG::Device> device, KG::KernelHandle, const KG::ArgumentListRef& list, const KernelArgs<Tag>& record) {
    if (!device || !list) return kNotLaunched;
    const bool handles = IsHandleAPI(device->GetAPI());
    using Args = KernelArgs<Tag>;
    i32 result = detail::PushAll(typename Tag::Fields{}, std::make_index_sequence<Args::kCount>{}, record.Get(), *list, handles);
    if (result >= 0) result = list->Finish();
    return result;
}

// Begins a list (hint 32), pushes the record and launches over grid x
// block (x and y only); kNotLaunched for a null kernel, without a list, and
// for a device outside the API kinds and indexes the engine knows.
template <class Tag>
i32 LaunchKernelImpl(const std::shared_ptr<KG::Device>& device, KG::KernelHandle kernel, const KernelDims& grid, const KernelDims& block,
                     const KernelArgs<Tag>& record) {
    if (!device || !kernel || DeviceSlot(*device) == kNoDeviceSlot) return kNotLaunched;
    std::shared_ptr<KG::Queue> queue = device->GetQueue();
    KG::ArgumentListRef list = queue->BeginArguments(kernel, 32);
    if (!list) return KG::kErrorOutOfMemory;
    const i32 result = PushKernelArgs(device, kernel, list, record);
    if (result < 0) return result;
    return queue->Launch(kernel, list, grid.x, grid.y, block.x, block.y, nullptr);
}

template <class Tag>
i32 LaunchKernel(const std::shared_ptr<KG::Device>& device, KG::KernelHandle kernel, Tag, KernelDims grid, KernelDims block,
                 const KernelArgs<Tag>& record) {
    return LaunchKernelImpl(device, kernel, grid, block, record);
}

// The first table of the list whose unit is n, or null.
const CVxShaderLookupTable* FindLayerLookupTable(const CVxShaderLookupTable* const* tables, u32 count, u32 n);

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// A CPU device with a buffer, two textures and two images to fill records
// with, and the records' fields made from the field kinds.
#include <atomic>
#include <memory>

#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/kestrel/KgTexture.h"

namespace vxtest {

struct SDeviceRig {
    std::shared_ptr<KG::Device> device = std::make_shared<KG::Device>();
    void* buffer = nullptr;  // 4096 bytes of device memory
    void* pixels = nullptr;  // 4 x 2 float pixels for the images, twice
    KG::TextureRef textures[2];

    explicit SDeviceRig(i32 api = 3, u32 vendor = 3) {
        device->SetAPI(api);
        device->SetVendor(vendor);
        buffer = device->GetDeviceMemoryAllocator()->Allocate(4096, 0, 0);
        pixels = device->GetDeviceMemoryAllocator()->Allocate(2 * 4 * 2 * 16, 0, 0);
        for (auto& t : textures)
            EXPECT_EQ(
                KG::BindTexture(device, reinterpret_cast<KG::DeviceAddress>(pixels), 0, 4, 2, moxmediatypes::kPixelFormat_DeviceFloatA, t),
                KG::kSuccess);
    }
    u64 Memory(u32 i) const { return reinterpret_cast<u64>(buffer) + 64 * i; }
    Tintora::DeviceImageArg Image(u32 i, u32 access) const {
        return Tintora::DeviceImageArg(reinterpret_cast<u64>(pixels) + (i & 1) * 128, 4, 2, 4, moxmediatypes::kPixelFormat_DeviceFloatA,
                                       access);
    }
};

// Field i of a record: memory and images name the rig's memory, scalars
// carry 100 + i, a format is the 32-bit float one.
struct SFieldMaker {
    const SDeviceRig& rig;
    u32 images = 0, textures = 0;
    u64 operator()(Tintora::fields::MemoryIn, u32 i) { return rig.Memory(i); }
    u64 operator()(Tintora::fields::MemoryOut, u32 i) { return rig.Memory(i); }
    KG::TextureRef operator()(Tintora::fields::Texture, u32) { return rig.textures[textures++ & 1]; }
    // The first image a record holds is written, the second read (the
    // test swaps them for the source-first kind).
    Tintora::DeviceImageArg operator()(Tintora::fields::Image, u32) {
        const u32 n = images++;
        return rig.Image(n, n == 0 ? 2 : 1);
    }
    u32 operator()(Tintora::fields::UInt, u32 i) { return 100 + i; }
    f32 operator()(Tintora::fields::Float, u32 i) { return 0.5f + f32(i); }
    Tintora::Vec4Arg operator()(Tintora::fields::Vector, u32 i) { return {{f32(i), f32(i) + 1, f32(i) + 2, f32(i) + 3}}; }
    moxmediatypes::PixelFormat operator()(Tintora::fields::Format, u32) { return moxmediatypes::kPixelFormat_DeviceFloatA; }
};

template <class Tag, class... E, std::size_t... I>
std::unique_ptr<Tintora::KernelArgs<Tag>> MakeRecordOf(SFieldMaker& make, Tintora::fields::List<E...>, std::index_sequence<I...>) {
    // Braced: the fields are made in order.
    return std::unique_ptr<Tintora::KernelArgs<Tag>>(new Tintora::KernelArgs<Tag>{make(E{}, u32(I))...});
}

template <class Tag>
std::unique_ptr<Tintora::KernelArgs<Tag>> MakeRecord(const SDeviceRig& rig) {
    SFieldMaker make{rig};
    return MakeRecordOf<Tag>(make, typename Tag::Fields{}, std::make_index_sequence<Tintora::KernelArgs<Tag>::kCount>{});
}

}  // namespace vxtest

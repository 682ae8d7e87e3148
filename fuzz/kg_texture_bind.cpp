// Random pixel-format words, pitches (0, unaligned, huge), sizes and depths
// against the texture binding on every API kind and the lookup binding:
// the answer is false or a texture, a texture of a handle API or OpenCL
// lies inside the device's allocations, and nothing outside the data is
// read (ASan).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "imaging/gpuengine/detail/VxLookupTextures.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "platform/kestrel/KgAssetCache.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/moxcore/MoxAssert.h"

namespace {

using namespace Tintora;

volatile u8 g_sink;

constexpr u32 kDataBytes = 1 << 16;

struct SDevices {
    KG::DeviceRef devices[6];
    u8* data[6];
    SDevices() {
        // CUDA failures would report assertions on stderr at every input.
        moxcore::debug::SetAssertSink([](const moxcore::debug::AssertReport&) {});
        KG::RegisterModuleGlobal("FuzzModule", "inColorConvertParams", 64);
        const i32 apis[6] = {0, 1, 2, 3, 4, 5};
        for (int i = 0; i < 6; ++i) {
            devices[i] = std::make_shared<KG::Device>();
            devices[i]->SetAPI(apis[i]);
            // The data ends against a guard page.
            devices[i]->SetGuardPages(true);
            data[i] = static_cast<u8*>(devices[i]->GetDeviceMemoryAllocator()->Allocate(kDataBytes, 0, 0));
            devices[i]->SetGuardPages(false);
        }
    }
};

void Touch(const KG::DeviceRef& device, const KG::TextureRef& t) {
    if (!t || !t->bytes) return;
    vxfuzz::Check(device->IsAllocated(t->memory, t->bytes));
    const auto* p = reinterpret_cast<const u8*>(t->memory);
    g_sink = p[0] ^ p[t->bytes - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static SDevices s;
    vxfuzz::SReader r{bytes, size};
    const u32 which = r.Take<u8>() % 6;
    const u64 word = r.Take<u64>();
    u32 pitch = r.Take<u32>();
    switch (r.Take<u8>() % 4) {
        case 0:
            pitch = 0;
            break;
        case 1:
            pitch &= 0xFFFF;
            break;
        default:
            break;  // anything, huge included
    }
    // CUDA and OpenCL make arrays and images of the size asked for before
    // the copy refuses data that short: small boxes there. The handle APIs
    // allocate nothing and take any size.
    u32 width = r.Take<u16>(), height = r.Take<u16>(), depth = r.Take<u8>();
    if (which <= 1) {
        width %= 257;
        height %= 65;
        depth %= 9;
    }
    const u32 offset = r.Take<u16>() % kDataBytes;
    const bool isArray = r.Take<u8>() & 1;
    const auto address = cuda::CUaddress_mode(r.Take<u8>() % 3);
    const auto filter = cuda::CUfilter_mode(r.Take<u8>() % 2);
    const KG::DeviceRef& device = s.devices[which];
    const moxmediatypes::PixelFormat format{u32(word), u32(word >> 32)};
    const void* data = s.data[which] + offset;

    KG::TextureRef t;
    const bool ok = bVxLoadAndBindKGTexture(t, device, "FuzzModule", "texture1_2D", data, pitch, width, height, depth, address, filter,
                                            format, isArray && which == 0);
    vxfuzz::Check(ok == (t != nullptr));
    if (ok && device->GetAPI() != 0) Touch(device, t);

    // The lookup binding over the same memory: a bound texture, or nothing
    // cached.
    KG::TextureRef bound, array;
    const moxcore::utility::Guid key = moxcore::utility::Guid::Generate();
    const bool bindOk = BindLookupTexture(device, nullptr, "texture2_3D", "FuzzModule", data, key, LUTByteSize(width, depth != 0), pitch,
                                          width, height, depth, format, bound, array);
    vxfuzz::Check(bindOk == (bound != nullptr));
    if (bindOk && device->GetAPI() != 0) Touch(device, bound);
    if (array) Touch(device, array);
    device->GetAssetCache()->Clear();
    return 0;
}

// Random argument lists against every record kind of the device engine and
// the shading-mask kernel, on every API kind: pushes of any kind, size and
// alignment, memory values anywhere, texture words naming nothing, grids
// 0, 1, 2 and 2^31. Only the device's documented statuses may come back,
// and a kernel that touches the ends of every argument it is given touches
// nothing outside the device's allocations.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/DeviceArgTouch.h"
#include "fuzz/FuzzSupport.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/masks/device/ShadingMaskKernelArgs.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/kestrel/KgTexture.h"

namespace {

using namespace Tintora;

void TouchEverything(const KG::LaunchContext& c, u32, u32) { vxfuzz::TouchArgumentEnds(c); }

// Registers one kernel for each argument record, once per process, since the entry point holds
// this in a static. The 18 here is repeated in the signature array, the loop and the entry point's
// modulus, and the four must change together.
struct SKinds {
    KG::KernelHandle kernels[18];
    SKinds() {
        const KG::KernelSignature s[18] = {KernelSignatureOf<TextureArgs>(),
                                           KernelSignatureOf<TextureFlagsArgs>(),
                                           KernelSignatureOf<ColorTextureFlagsArgs>(),
                                           KernelSignatureOf<ExtraTextureArgs>(),
                                           KernelSignatureOf<ExtraTextureFlagsArgs>(),
                                           KernelSignatureOf<TwoTextureArgs>(),
                                           KernelSignatureOf<ImageArgs>(),
                                           KernelSignatureOf<ColorImageArgs>(),
                                           KernelSignatureOf<ToneCurvesArgs>(),
                                           KernelSignatureOf<CurvesArgs>(),
                                           KernelSignatureOf<ColorCurvesArgs>(),
                                           KernelSignatureOf<GammaImageArgs>(),
                                           KernelSignatureOf<ColorConvertImageArgs>(),
                                           KernelSignatureOf<BlendArgs>(),
                                           KernelSignatureOf<MaskBlendArgs>(),
                                           KernelSignatureOf<SecondaryKeyArgs>(),
                                           KernelSignatureOf<ColorSecondaryKeyArgs>(),
                                           ShadingMaskKernelSignature()};
        for (u32 i = 0; i < 18; ++i) {
            const char entry[] = {char('A' + i), 0};
            kernels[i] = KG::RegisterKernel("Fuzz", entry, s[i], &TouchEverything);
        }
        VxInstallDeviceEngine();
    }
};

using SReader = vxfuzz::SByteReader;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SKinds kinds;
    SReader in{data, size};
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(i32(in.Byte() % 6) - (in.Byte() & 1));  // -1 to 5
    // Set before the allocation, so that an access beyond its end faults instead of landing in
    // neighbouring memory.
    device->SetGuardPages(true);
    auto* memory = static_cast<u8*>(device->GetDeviceMemoryAllocator()->Allocate(1024, 0, 0));
    KG::TextureRef texture;
    device->CreateTexture(4, 4, 0, 4, 4, texture);
    // Random 64-bit values would hardly ever hit an allocation, so these offer null, the start, an
    // address with 24 bytes left, the one just past the end, and the texture's id and memory, both
    // zero if no texture was made.
    const u64 candidates[] = {0,
                              u64(reinterpret_cast<uintptr_t>(memory)),
                              u64(reinterpret_cast<uintptr_t>(memory)) + 1000,
                              u64(reinterpret_cast<uintptr_t>(memory)) + 1024,
                              texture ? texture->id : 0,
                              texture ? texture->memory : 0};
    const KG::KernelHandle kernel = kinds.kernels[in.Byte() % 18];
    auto list = device->GetQueue()->BeginArguments(kernel, 32);
    if (!list) return 0;
    // The count, 0 to 13, is drawn without regard to the kernel's signature, so lists can come out
    // too short, too long or of the wrong kinds.
    const u32 pushes = in.Byte() % 14;
    for (u32 i = 0; i < pushes; ++i) {
        const u8 what = in.Byte();
        // Bit 7 of what picks a raw value over a candidate, the low two bits pick the push, and
        // bit 2 picks the texture over null. For example 0x05 draws a candidate, takes case 1 and
        // pushes the texture.
        u64 value = what & 0x80 ? in.Word<u64>() : candidates[in.Byte() % 6];
        u8 bytes[32];
        // The value fills the first eight bytes, so images and byte pushes can carry a real
        // address too.
        std::memcpy(bytes, &value, 8);
        for (int k = 8; k < 32; ++k) bytes[k] = in.Byte();
        switch (what & 3) {
            case 0:
                list->PushMemory(KG::DeviceAddress(value), in.Byte() & 1);
                break;
            case 1:
                list->PushTexture(what & 4 ? texture : nullptr);
                break;
            case 2:
                list->PushImage(bytes);
                break;
            default:
                // Sizes run from 1 to 32, so the push stays within bytes; alignments are powers of
                // two from 1 to 32.
                list->PushBytes(bytes, 1u + in.Byte() % 32, 1u << (in.Byte() % 6));
                break;
        }
    }
    if (in.Byte() & 7) list->Finish();
    // 2^31 makes 32-bit size products wrap: times a block side of 2 it gives 0. Block sides are 1
    // to 16, so a zero reaches the launch only through the grids.
    const u32 grids[] = {0, 1, 2, 0x80000000u};
    const u32 gx = grids[in.Byte() % 4], gy = grids[in.Byte() % 4], bx = 1 + in.Byte() % 16, by = 1 + in.Byte() % 16;
    const KG::Status s = device->GetQueue()->Launch(kernel, list, gx, gy, bx, by, nullptr);
    // Success is accepted whatever was pushed, because a bad access shows up in the touching
    // kernel instead. A status outside this list traps, which the fuzzer records as a crash.
    switch (s) {
        case KG::kSuccess:
        case KG::kErrorInvalidValue:
        case KG::kErrorInvalidDevice:
        case KG::kErrorArgumentMismatch:
        case KG::kErrorInvalidMemory:
        case KG::kErrorInvalidHandle:
        case KG::kErrorInvalidLaunchSize:
        case KG::kErrorListState:
            break;
        default:
            __builtin_trap();
    }
    return 0;
}

// Pass lists against the device dispatcher: the table's names in random
// letter case and junk names (empty, 64 KiB, with NUL, non-ASCII), counts
// past the names given, opacities NaN and infinite, random modes, flags
// and textures, frames of random size and format, in place or not. The
// call fails or succeeds; kernels that touch the ends of every argument
// touch nothing outside the device's allocations, and a write-protected
// input is never a launch's target.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/DeviceArgTouch.h"
#include "fuzz/FuzzSupport.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/moxcore/MoxClassRef.h"
#include "platform/picton/PnGPUVideoFrame.h"
#include "platform/picton/PnVideoFrame.h"

namespace {

using namespace Tintora;

// Once per launch: the body runs for every row band.
void TouchEverything(const KG::LaunchContext& c, u32 rowBegin, u32) {
    if (rowBegin == 0) vxfuzz::TouchArgumentEnds(c);
}

struct SKernels {
    SKernels() {
        for (const SPassKernelEntry& e : DevicePassKernelEntries())
            KG::RegisterKernel(e.module, e.entry, PassKernelSignature(e.kind), &TouchEverything);
        VxInstallDeviceEngine();
    }
};

using SReader = vxfuzz::SByteReader;

std::string PassName(SReader& in) {
    const u8 what = in.Byte();
    const auto rows = DevicePassRows();
    switch (what % 8) {
        case 0:
            return std::string();
        case 1:
            return std::string(65536, char('A' + in.Byte() % 26));
        case 2: {
            std::string s(rows[in.Byte() % rows.size()].name);
            s.insert(s.size() / 2, 1, '\0');
            return s;
        }
        case 3:
            return std::string("Gain\xC3\xA9\xFF");
        case 4: {
            std::string s(1 + in.Byte() % 12, ' ');
            for (char& c : s) c = char(in.Byte());
            return s;
        }
        default: {
            std::string s(rows[in.Byte() % rows.size()].name);
            const u32 mask = in.Word();
            for (std::size_t i = 0; i < s.size(); ++i)
                if (mask >> (i % 32) & 1)
                    s[i] = char(s[i] >= 'a' && s[i] <= 'z' ? s[i] - 32 : (s[i] >= 'A' && s[i] <= 'Z' ? s[i] + 32 : s[i]));
            return s;
        }
    }
}

moxmediatypes::PixelFormat Format(u8 b) {
    return b & 1 ? moxmediatypes::kPixelFormat_DeviceHalfA : moxmediatypes::kPixelFormat_DeviceFloatA;
}

SB::VideoFrameRef Frame(const KG::DeviceRef& device, SReader& in) {
    const u8 kind = in.Byte();
    const i32 w = 1 + in.Byte() % 40, h = 1 + in.Byte() % 24;
    if (kind % 8 == 7) {
        // Poses as a device frame in memory the device does not know, with
        // a format of no byte size.
        auto f = std::make_shared<PN::HostMemoryVideoFrame>(w, h, moxmediatypes::kPixelFormat_Invalid, 16, u32(w) * 16);
        f->device = device.get();
        return f;
    }
    SB::VideoFrameRef frame;
    PN::CreateGPUVideoFrame(device, w, h, Format(kind), frame);
    return frame;
}

f32 Opacity(SReader& in) {
    switch (in.Byte() % 6) {
        case 0:
            return std::numeric_limits<f32>::quiet_NaN();
        case 1:
            return std::numeric_limits<f32>::infinity();
        case 2:
            return -std::numeric_limits<f32>::infinity();
        case 3:
            return 1.0f;
        default: {
            const u32 bits = in.Word();
            f32 v;
            std::memcpy(&v, &bits, 4);
            return v;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SKernels kernels;
    SReader in{data, size};
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(i32(in.Byte() % 6));  // 5: outside the kernel caches
    device->SetIndex(in.Byte() % 5);
    device->SetGuardPages(true);
    Tintora::CVxKGCompositingEngine engine;
    engine.m_pDevice = device;
    engine.SetColorSpaceAware(in.Byte() & 1);
    auto params = std::make_shared<KG::ColorConvertParams>();
    params->status = in.Byte() % 3;
    if (in.Byte() & 1) engine.m_pColorParams = params;

    SB::VideoFrameRef input = Frame(device, in);
    SB::VideoFrameRef output = in.Byte() & 1 ? input : Frame(device, in);
    const bool protect = in.Byte() & 1;
    if (auto* gpu = dynamic_cast<PN::GPUVideoFrame*>(input.get()); gpu && protect) gpu->SetWriteProtected(true);

    std::vector<CVxString> names;
    const u32 count = in.Byte() % 8;
    for (u32 i = 0; i < count; ++i) {
        const std::string s = PassName(in);
        names.emplace_back(s.data(), u32(s.size()));
    }
    // The count the layer gives may pass the names it has: only the names
    // there are can be handed over.
    u32 given = count;
    if (in.Byte() & 1) given = count ? count - 1 : 0;

    CVxScriptParser script;
    char error[CVxScriptParser::kErrorSize];
    for (const char* u : {"gain.x", "w1.y", "FillColor.w", "Gamma.x", "prePostScale.z"})
        script.SetVariable(u, error, f64(i32(in.Word())) / 7.0);

    void* lutMemory = device->GetDeviceMemoryAllocator()->Allocate(16 * 64, 0, 0);
    KG::TextureRef textures[2];
    if (lutMemory)
        for (auto& t : textures)
            KG::BindTexture(device, KG::DeviceAddress(lutMemory), 0, 64, 1, moxmediatypes::kPixelFormat_DeviceFloatA, t);
    const u8 which = in.Byte();
    const KG::TextureRef* extra1 = which & 1 ? &textures[0] : nullptr;
    const KG::TextureRef* extra2 = which & 2 ? &textures[1] : nullptr;
    std::shared_ptr<PN::CachedDeviceMemory> mask;
    if (which & 4) {
        SB::VideoFrameRef maskFrame = Frame(device, in);
        mask = std::make_shared<PN::CachedDeviceMemory>(moxcore::classref::InterfaceRef(maskFrame));
    }
    const f32 opacity = Opacity(in);
    const u32 alphaMode = in.Byte() % 4 == 0 ? in.Word() : in.Byte() % 3;
    const u32 maskMode = in.Byte() % 4 == 0 ? in.Word() : in.Byte() % 3;
    const u32 flags = in.Word();

    SB::VideoFrameRef out = output;
    const bool ok = engine.bInvokeKernels(out, input, names.empty() ? nullptr : names.data(), given, &script, opacity, mask, alphaMode,
                                          maskMode, flags, extra1, extra2);
    // Whatever happened, the protected input was never a target.
    if (!device->GetProtectionRecords().empty()) __builtin_trap();
    if (!ok && out != output) __builtin_trap();
    if (ok && !out) __builtin_trap();
    if (lutMemory) device->GetDeviceMemoryAllocator()->Free(lutMemory, nullptr);
    return 0;
}

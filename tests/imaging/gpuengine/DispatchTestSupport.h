#pragma once
// A device engine on a CPU device that records every launch, with a
// recording stub in place of every pass kernel: each stub keeps what its
// launch saw (memory, textures, images, values), so a test can follow
// frames, textures and uniform blocks through a dispatcher call.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "KernelSwapSupport.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace vxtest {

// What one argument of a stub's launch held.
struct SSeenArgument {
    KG::ElementKind kind = KG::ElementKind::Value;
    const u8* data = nullptr;  // memory, texture or image data
    u32 width = 0, height = 0, pitch = 0, access = 0;
    std::vector<f32> floats;  // the first floats of a memory argument
    u8 value[16] = {};
    u32 U32() const {
        u32 v;
        std::memcpy(&v, value, 4);
        return v;
    }
    f32 F32() const {
        f32 v;
        std::memcpy(&v, value, 4);
        return v;
    }
};

struct SSeenLaunch {
    std::string module, entry;
    std::vector<SSeenArgument> args;
};

class CStubLog {
public:
    static CStubLog& Get() {
        static CStubLog log;
        return log;
    }
    void Add(SSeenLaunch launch) {
        std::lock_guard<std::mutex> lk(m_Mutex);
        m_Launches.push_back(std::move(launch));
    }
    std::vector<SSeenLaunch> Take() {
        std::lock_guard<std::mutex> lk(m_Mutex);
        return std::exchange(m_Launches, {});
    }
    std::vector<Tintora::SPassKernelEntry> entries;

private:
    std::mutex m_Mutex;
    std::vector<SSeenLaunch> m_Launches;
};

template <u32 I>
void RecordingStub(const KG::LaunchContext& context, u32 rowBegin, u32) {
    if (rowBegin != 0) return;  // once a launch
    const auto& entry = CStubLog::Get().entries[I];
    SSeenLaunch seen{entry.module, entry.entry, {}};
    for (u32 i = 0; i < context.count; ++i) {
        const KG::LaunchArgument& a = context.args[i];
        SSeenArgument s;
        s.kind = a.kind;
        switch (a.kind) {
            case KG::ElementKind::Memory:
                s.data = a.memory.data;
                if (a.memory.data) {
                    const u64 n = a.memory.bytes / 4 < 64 ? a.memory.bytes / 4 : 64;
                    s.floats.resize(std::size_t(n));
                    std::memcpy(s.floats.data(), a.memory.data, std::size_t(n * 4));
                }
                break;
            case KG::ElementKind::Texture:
                s.data = a.texture.data;
                s.width = a.texture.width;
                s.height = a.texture.height;
                s.pitch = a.texture.rowBytes;
                break;
            case KG::ElementKind::Image:
                s.data = a.image.data;
                s.width = a.image.width;
                s.height = a.image.height;
                s.pitch = a.image.pitch;
                s.access = a.image.access;
                break;
            case KG::ElementKind::Value:
                std::memcpy(s.value, a.value, 16);
                break;
        }
        seen.args.push_back(std::move(s));
    }
    CStubLog::Get().Add(std::move(seen));
}

template <std::size_t... I>
constexpr std::array<KG::KernelFunction, sizeof...(I)> StubTable(std::index_sequence<I...>) {
    return {&RecordingStub<u32(I)>...};
}

// Puts a stub in place of every pass kernel for the life of the object,
// then gives each its former kernel back. The engine installs its kernels
// first, so a later install cannot undo the stubs and the destructor hands
// back the real ones.
class CPassStubs {
public:
    CPassStubs() {
        static constexpr auto stubs = StubTable(std::make_index_sequence<128>{});
        VxInstallDeviceEngine();
        auto& log = CStubLog::Get();
        if (log.entries.empty()) log.entries = Tintora::DevicePassKernelEntries();
        EXPECT_LE(log.entries.size(), stubs.size());
        for (std::size_t i = 0; i < log.entries.size() && i < stubs.size(); ++i) {
            const auto& e = log.entries[i];
            EXPECT_NE(swaps.Swap(e.module, e.entry, Tintora::PassKernelSignature(e.kind), stubs[i]), nullptr) << e.entry;
            // The stubs make the module known, so it holds the colour global
            // its aware kernels read, as the real modules do.
            if (e.colorSpaceAware) KG::RegisterModuleGlobal(e.module, "inColorConvertParams", sizeof(KG::ColorConvertParams));
        }
        log.Take();
    }

    // Further stubs a rig puts in, given back with the pass stubs.
    CKernelSwaps swaps;
};

// Context ids no other test uses, so process-wide kernel caches load anew.
inline u64 FreshContext() {
    static std::atomic<u64> next{1000};
    return next.fetch_add(1);
}

inline SB::VideoFrameRef MakeFrame(const KG::DeviceRef& device, i32 width = 8, i32 height = 4,
                                   moxmediatypes::PixelFormat format = moxmediatypes::kPixelFormat_DeviceFloatA) {
    SB::VideoFrameRef frame;
    EXPECT_EQ(PN::CreateGPUVideoFrame(device, width, height, format, frame), PN::kSuccess);
    return frame;
}

inline const u8* FramePixels(const SB::VideoFrameRef& frame) {
    auto* m = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(frame);
    return m ? reinterpret_cast<const u8*>(m->GetDeviceAddress()) : nullptr;
}

// The arguments of a dispatcher call beyond the frames and the passes.
struct SCall {
    f32 opacity = 1.0f;
    u32 alphaMode = 0, maskMode = 0, flags = 0;
    std::shared_ptr<PN::CachedDeviceMemory> mask;
    const KG::TextureRef* extra1 = nullptr;
    const KG::TextureRef* extra2 = nullptr;
};

// An engine whose render device records and runs the stubs.
struct SDispatchRig {
    using SCall = vxtest::SCall;
    CPassStubs stubs;
    KG::DeviceRef device = std::make_shared<KG::Device>();
    Tintora::CVxKGCompositingEngine engine;
    CVxScriptParser script;
    SB::VideoFrameRef input, output;
    std::shared_ptr<KG::ColorConvertParams> params = std::make_shared<KG::ColorConvertParams>();

    explicit SDispatchRig(i32 api = 3, u32 vendor = 3) {
        device->SetAPI(api);
        device->SetVendor(vendor);
        device->SetContextID(FreshContext());
        device->SetLaunchMode(KG::LaunchMode::RecordAndRun);
        engine.m_pDevice = device;
        engine.m_pColorParams = params;
        input = MakeFrame(device);
        output = MakeFrame(device);
    }

    void Set(const std::string& name, f64 x, f64 y, f64 z, f64 w) {
        char error[256];
        const f64 v[4] = {x, y, z, w};
        const char* c[4] = {".x", ".y", ".z", ".w"};
        for (u32 i = 0; i < 4; ++i) ASSERT_TRUE(script.SetVariable((name + c[i]).c_str(), error, v[i])) << name << error;
    }

    bool Run(const std::vector<std::string>& names, SB::VideoFrameRef& out, SB::VideoFrameRef& in, const SCall& call) {
        std::vector<CVxString> passes;
        for (const auto& n : names) passes.emplace_back(n.c_str());
        return engine.bInvokeKernels(out, in, passes.data(), u32(passes.size()), &script, call.opacity, call.mask, call.alphaMode,
                                     call.maskMode, call.flags, call.extra1, call.extra2);
    }
    bool Run(const std::vector<std::string>& names, const SCall& call = SCall()) { return Run(names, output, input, call); }

    std::vector<SSeenLaunch> Seen() { return CStubLog::Get().Take(); }
    std::vector<KG::LaunchRecord> Records() {
        auto r = device->GetLaunchRecords();
        device->ClearLaunchRecords();
        return r;
    }
};

}  // namespace vxtest

// The pass dispatcher on the CPU device in record mode: a bloom layer
// ("fxBloomH", "fxBloomV" at opacity 0.7, alpha mode 1, so a blend
// follows) and a colour-space-aware "KvColor.BasicCorrection3" layer, with
// every launch they make: module, entry, grid, block, record kind and the
// uniform block the kernel was handed.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace {

using namespace Tintora;

// Which push of a kind's record holds the uniform buffer (-1: none).
int ParamsPush(PassRecordKind kind) {
    // The numbers are positions in the push list and must follow the argument order of each record
    // kind. For ImageArgs the uniform address is read from pushes[3]. A kind that is missing here
    // gets -1, and PrintLaunch then lists no uniforms for it.
    switch (kind) {
        case PassRecordKind::TextureArgs:
        case PassRecordKind::TextureFlagsArgs:
            return 1;
        case PassRecordKind::ColorTextureFlagsArgs:
        case PassRecordKind::ExtraTextureArgs:
        case PassRecordKind::ExtraTextureFlagsArgs:
            return 2;
        case PassRecordKind::TwoTextureArgs:
        case PassRecordKind::ImageArgs:
            return 3;
        case PassRecordKind::ColorImageArgs:
        case PassRecordKind::CurvesArgs:
            return 4;
        case PassRecordKind::ColorCurvesArgs:
            return 5;
        default:
            return -1;
    }
}

void PrintLaunch(const KG::LaunchRecord& r, const std::vector<SPassKernelEntry>& entries) {
    const SPassKernelEntry* e = nullptr;
    // Module and entry are compared by content, and both must match. The loop does not stop at a
    // hit, so the last matching entry would win. With no match e stays null and the kind is
    // printed as None.
    for (const auto& k : entries)
        if (std::strcmp(k.module, r.module) == 0 && std::strcmp(k.entry, r.entry) == 0) e = &k;
    const PassRecordKind kind = e ? e->kind : PassRecordKind::None;
    std::printf("    %s / %s  grid %ux%u  block %ux%u  %s\n", r.module, r.entry, r.grid[0], r.grid[1], r.block[0], r.block[1],
                PassRecordKindName(kind));
    // A pass has two uniform layouts, and the entry's colorSpaceAware flag picks the one its
    // kernel was given. Reading the block with the other layout would put the wrong names beside
    // the values.
    const SPassUniforms* uniforms = e && e->pass ? (e->colorSpaceAware ? &e->pass->csUniforms : &e->pass->uniforms) : nullptr;
    const int at = ParamsPush(kind);
    // The order of the tests matters: the null check guards the Count() call, and the negative
    // check comes before at is cast to unsigned.
    if (!uniforms || at < 0 || u32(at) >= r.pushCount || uniforms->Count() == 0) {
        if (e && !e->pass) std::printf("      (no uniforms; the final pass takes the opacity itself)\n");
        return;
    }
    u64 address = 0;
    // The push holds the address of the uniform buffer, not its contents. On the CPU device that
    // address can be read directly, so the buffer must still exist when the launch is printed.
    std::memcpy(&address, r.pushes[at].bytes, 8);
    const float* block = reinterpret_cast<const float*>(address);
    // Each name owns four consecutive floats: the third name (u = 2) reads block[8] to block[11].
    // A null address ends the loop before the first read.
    for (u32 u = 0; u < uniforms->Count() && block; ++u)
        std::printf("      %-18s (%g, %g, %g, %g)\n", uniforms->names[u].c_str(), block[u * 4], block[u * 4 + 1], block[u * 4 + 2],
                    block[u * 4 + 3]);
}

int DeviceDispatchSection() {
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(3);
    device->SetLaunchMode(KG::LaunchMode::Record);
    const std::vector<SPassKernelEntry> entries = DevicePassKernelEntries();
    // Record mode runs no kernel; any registered entry is enough.
    for (const SPassKernelEntry& e : entries)
        if (!KG::LoadKernel(device, e.module, e.entry)) KG::RegisterKernel(e.module, e.entry, PassKernelSignature(e.kind), nullptr);

    CVxKGCompositingEngine engine;
    engine.m_pDevice = device;
    engine.m_pColorParams = std::make_shared<KG::ColorConvertParams>();
    SB::VideoFrameRef input, output;
    if (PN::CreateGPUVideoFrame(device, 640, 360, moxmediatypes::kPixelFormat_DeviceFloatA, input) < 0 ||
        PN::CreateGPUVideoFrame(device, 640, 360, moxmediatypes::kPixelFormat_DeviceFloatA, output) < 0)
        return 1;
    CVxScriptParser script;
    char error[CVxScriptParser::kErrorSize];
    // The script holds scalars, so one vec4 uniform becomes four variables: set("w1", ...) writes
    // w1.x, w1.y, w1.z and w1.w.
    auto set = [&](const char* name, double x, double y, double z, double w) {
        const double v[4] = {x, y, z, w};
        const char* c[4] = {".x", ".y", ".z", ".w"};
        for (int i = 0; i < 4; ++i) script.SetVariable((std::string(name) + c[i]).c_str(), error, v[i]);
    };
    const double weights[7] = {0.9, 0.75, 0.55, 0.35, 0.2, 0.1, 0.05};
    // Names count from 1 while the array counts from 0, so weights[0] = 0.9 becomes w1 and
    // weights[6] = 0.05 becomes w7.
    for (int i = 0; i < 7; ++i) set(("w" + std::to_string(i + 1)).c_str(), weights[i], weights[i], weights[i], weights[i]);
    set("invSum", 1.0 / 6.8, 1.0 / 6.8, 1.0 / 6.8, 1.0 / 6.8);
    set("threshold", 0.8, 0.8, 0.8, 0);
    set("negThreshold", -0.8, -0.8, -0.8, 0);
    set("intensity", 0.6, 0.6, 0.6, 0);
    set("blend", 0.5, 0.5, 0.5, 1);

    std::printf("bloom layer: fxBloomH, fxBloomV, opacity 0.7, alpha mode 1\n");
    const CVxString bloom[2] = {"fxBloomH", "fxBloomV"};
    // The engine takes out by reference, so it is a separate variable; output stays available as
    // the target of the second layer.
    SB::VideoFrameRef out = output;
    const bool bloomed = engine.bInvokeKernels(out, input, bloom, 2, &script, 0.7f, nullptr, 1, 0, 0, nullptr, nullptr);
    std::printf("  %s, %zu launches\n", bloomed ? "rendered" : "FAILED", device->GetLaunchRecords().size());
    for (const auto& r : device->GetLaunchRecords()) PrintLaunch(r, entries);
    // Without this the second listing would count and print the bloom launches again.
    device->ClearLaunchRecords();

    set("tempTint", 1.02, 1.0, 0.97, 0);
    set("Saturation", 1.1, 0, 0, 0);
    set("lumaCoeff", 0.2126, 0.7152, 0.0722, 0);
    set("ExposureMax", 1.25, 0, 0, 0);
    set("prePostScale", 1, 1, 0, 0);
    set("Slope", 1.05, 1.05, 1.05, 1);
    set("Blacks", 0.01, 0.01, 0.01, 0);
    set("Whites", 0.98, 0.98, 0.98, 1);
    set("oneInLinearSpace", 1, 1, 1, 1);
    std::printf("correction layer: KvColor.BasicCorrection3, colour-space-aware\n");
    // The switch comes after the bloom layer, which therefore ran with the engine's initial
    // setting.
    engine.SetColorSpaceAware(true);
    const CVxString correction[1] = {"KvColor.BasicCorrection3"};
    out = output;
    const bool corrected = engine.bInvokeKernels(out, input, correction, 1, &script, 1.0f, nullptr, 0, 0, 0, nullptr, nullptr);
    std::printf("  %s, %zu launch\n", corrected ? "rendered" : "FAILED", device->GetLaunchRecords().size());
    for (const auto& r : device->GetLaunchRecords()) PrintLaunch(r, entries);
    // A failed bloom does not stop the correction layer from running, but either failure makes the
    // section fail.
    return bloomed && corrected ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("device dispatch", 82, DeviceDispatchSection);

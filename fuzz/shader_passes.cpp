// Pass lists from the fuzzer through the shader machine's runner: known and
// unknown names, zero to seven passes, frames of 1 to 67 pixels a side with
// one or four channels, bottom-up and padded rows, the same frame as source
// and destination, random textures on units 1 to 7, NaN uniforms, masks and
// switches. Every run succeeds or returns false with the destination
// untouched, and nothing outside the frames and textures is read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

using vxfuzz::Check;
using vxfuzz::SReader;

// Uniform names many passes read; each gets fuzzer values (NaN included).
const char* const kUniforms[] = {"gain", "offset", "contrast", "gamma", "saturation", "FillColor", "slope", "power", "black", "scale",
                                 "exponent", "Gamma", "clampScale", "negPivotCM1", "luminance", "desatCoeffs",
                                 // Weights and counts of the neighbourhood and posterising passes (H/V chains included).
                                 "w1", "w2", "w3", "w4", "w5", "w6", "w7", "invSum", "threshold", "numOfColors", "invNumOfColors",
                                 "lineWidth", "maxDiff3", "maxDiff5", "strength", "embossLevel"};

std::unique_ptr<CVxComplexFrameBuffer> Frame(SReader& r, u32 w, u32 h) {
    const u8 k = r.Take<u8>();
    const u32 precisions[] = {F::kPrecision32Float, F::kPrecision8, F::kPrecision16Float, F::kPrecision32Float};
    const u32 type = k & 1 ? F::kTypeIntensity : F::kTypeRGBA;
    const u32 pad = (k >> 4) * 4;
    const F format(type, precisions[(k >> 1) & 3], F::kOrderRGB, 0, k & 8 ? 0 : 1, 0, 0);
    F padded = format;
    padded.minLineStride = u32(format.LineStrideFor(w) + pad);
    std::unique_ptr<CVxComplexFrameBuffer> fb(CVxComplexFrameBuffer::Create(w, h, padded));
    if (!fb) return nullptr;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const f32 p[4] = {f32(x) / w, f32(y) / h, r.Take<i8>() / 64.0f, 1.0f};
            fb->SetPixel(x, y, p);
        }
    return fb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SReader r{data, size};
    const u32 w = 1 + r.Take<u8>() % 67, h = 1 + r.Take<u8>() % 67;
    const u8 mode = r.Take<u8>();
    std::unique_ptr<CVxComplexFrameBuffer> src = Frame(r, w, h);
    std::unique_ptr<CVxComplexFrameBuffer> own = (mode & 1) ? nullptr : Frame(r, w, h);
    if (!src || (!(mode & 1) && !own)) return 0;
    CVxComplexFrameBuffer* dst = (mode & 1) ? src.get() : own.get();

    // Names: table entries, unknown ones and the empty name.
    u32 tableCount = 0;
    const SVxShaderPass* table = VxShaderPasses(&tableCount);
    const u32 count = r.Take<u8>() % 8;
    std::vector<CVxString> names;
    for (u32 p = 0; p < count; ++p) {
        const u8 pick = r.Take<u8>();
        if (pick < 200 && tableCount)
            names.emplace_back(table[r.Take<u8>() % tableCount].name);
        else if (pick < 230)
            names.emplace_back("NoSuchPass");
        else
            names.emplace_back("");
    }

    CVxScriptParser interp;
    static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
    for (const char* u : kUniforms)
        for (const char* s : kSuffix) {
            f64 v = r.Take<i8>() / 16.0;
            const u8 special = r.Take<u8>();
            if (special == 1) v = NAN;
            if (special == 2) v = INFINITY;
            if (special == 3) v = 1e30;
            interp.SetVariable((CVxString(u) + s).GetText(), nullptr, v);
        }

    // Random textures on units 1 to 7 (the runner must refuse what a pass
    // cannot read).
    CVxCPUShaderContext ctx;
    std::vector<std::vector<f32>> textures;
    for (u32 unit = 1; unit < 8; ++unit) {
        const u8 k = r.Take<u8>();
        if (k % 3 == 0) continue;
        const u32 targets[] = {kVxTextureRectangle, kVxTexture1D, kVxTexture2D, kVxTexture3D};
        const u32 target = targets[(k >> 2) & 3], channels = k & 64 ? 1 : 4;
        u32 tw = k & 128 ? w : 1 + r.Take<u8>() % 40, th = k & 128 ? h : 1 + r.Take<u8>() % 40, td = 1 + r.Take<u8>() % 8;
        if (target == kVxTexture2D) tw = 1u << (r.Take<u8>() % 7);
        if (target == kVxTexture1D) th = 1;
        if (target != kVxTexture3D) td = 1;
        textures.emplace_back(size_t(tw) * th * td * channels, 0.5f);
        ctx.BindTexture(unit, tw, th, td, target, channels, textures.back().data(), k & 32);
    }

    std::vector<f32> mask;
    if (mode & 2) {
        mask.resize(size_t(w) * h);
        for (f32& m : mask) m = r.Take<i8>() / 100.0f;
    }
    u8 switches[16];
    for (u8& s : switches) s = r.Take<u8>() & 1;
    const u32 switchValue = r.Take<u8>();
    f32 opacity = r.Take<i8>() / 64.0f;
    if (mode & 4) opacity = NAN;

    const std::vector<u8> before(dst->GetData(), dst->GetData() + u64(dst->GetLineStride()) * h);
    const bool ok =
        ctx.RunPasses(dst, src.get(), names.data(), count, &interp, mode & 8 ? 1 : 0, opacity, mask.empty() ? nullptr : mask.data(),
                      (mode >> 4) & 3, (mode >> 6) & 3, mode & 16 ? switches : nullptr, switchValue);
    if (!ok) Check(std::memcmp(before.data(), dst->GetData(), before.size()) == 0);
    if (count == 0) Check(ok);
    if (count > 5) Check(!ok);
    return 0;
}

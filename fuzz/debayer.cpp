// Both frame buffers' debayers from the fuzzer: mosaics of 1 to 67 pixels a
// side in 8-bit, 16-bit and float samples, bottom-up and mirrored, pattern
// codes 0 to 255, quick and full requests with any target size, halving and
// planar output, and white-balance gains that may be NaN, infinite or 0.
// Every call succeeds, or fails with the source as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "imaging/cpuengine/VxCPUShaderMachine.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/storage/VxPropertyList.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

using vxfuzz::Check;
using vxfuzz::SReader;

// The low three bits choose the case and the upper five the size of an ordinary gain, which runs
// from 0.25 to 4.125 in steps of 0.125. Byte 13 has low bits 5 and upper bits 1, so it gives
// 0.375.
f64 Gain(SReader& r) {
    const u8 k = r.Take<u8>();
    switch (k & 7) {
        case 0:
            return std::numeric_limits<f64>::quiet_NaN();
        case 1:
            return std::numeric_limits<f64>::infinity();
        case 2:
            return -std::numeric_limits<f64>::infinity();
        case 3:
            return 0.0;
        case 4:
            return 1.0;
        default:
            return 0.25 + (k >> 3) / 8.0;
    }
}

void Gains(SReader& r, CVxPropertyList& p) {
    static const char* const kNames[] = {"Internal.Format.BayerWB.Red",  "Internal.Format.BayerWB.Green1", "Internal.Format.BayerWB.Green2",
                                         "Internal.Format.BayerWB.Blue", "Internal.Clip.BayerWB.Red",      "Internal.Clip.BayerWB.Blue"};
    // One bit per property, so a gain can be absent as well as odd. Mask 0x51 sets the format's
    // red, the clip's red and the switch to the clip's gains. A gain byte is read just for the
    // bits that are set.
    const u8 mask = r.Take<u8>();
    for (int i = 0; i < 6; ++i)
        if (mask & (1u << i)) p.SetValue(new CVxValue(CVxString(kNames[i]), Gain(r)));
    if (mask & 64) p.SetValue(new CVxValue(CVxString("Internal.UseClipBayerWB"), true));
}

// Goes through the row table, so rows may lie in any order in memory, and takes rowBytes of each,
// so padding after a row is not compared.
std::vector<u8> Bytes(const u8* const* rows, u32 h, size_t rowBytes) {
    std::vector<u8> v;
    for (u32 y = 0; y < h; ++y) v.insert(v.end(), rows[y], rows[y] + rowBytes);
    return v;
}

void FastRun(SReader& r, u32 w, u32 h, u32 pattern) {
    static const u32 kTypes[] = {kVxSampleU8, kVxSampleU16, kVxSampleF32, kVxSampleU12};
    const u8 k = r.Take<u8>();
    CVxFastFrameBuffer fb(w, h, true, kTypes[k & 3], 15, 33, k & 4, k & 8);
    if (!fb.AllocatePlanes()) return;
    // Setting the pattern must succeed for every code from 0 to 255; a code that cannot be
    // debayered may be refused later, by Debayer.
    Check(fb.SetBayerPattern(pattern));
    const u32 bytes = CVxFastFrameBuffer::BytesPerSample(fb.m_uSampleType);
    for (u32 y = 0; y < h; ++y) {
        u8* row = fb.PlaneData(0) + u64(fb.m_uStride) * y;
        for (u32 i = 0; i < w * bytes; ++i) row[i] = r.Take<u8>();
        if (fb.m_uSampleType == kVxSampleF32)
            for (u32 x = 0; x < w; ++x) {
                f32 v;
                std::memcpy(&v, row + 4 * x, 4);
                // Arbitrary bytes can form NaN, infinite or huge floats. Samples are kept finite
                // and within 4 of zero, so 10.0 becomes 0.5; the extreme values come in through
                // the gains instead.
                if (!std::isfinite(v) || std::fabs(v) > 4) v = 0.5f;
                std::memcpy(row + 4 * x, &v, 4);
            }
    }
    SVxDebayerRequest req;
    req.mode = r.Take<u8>() % 3;
    req.resample.width = r.Take<u16>() % 200;
    req.resample.height = r.Take<u16>() % 200;
    CVxPropertyList props;
    Gains(r, props);
    const u8 flags = r.Take<u8>();
    // Copies whole strides, so a failed call may not alter the padding after a row either.
    const std::vector<u8> before(fb.PlaneData(0), fb.PlaneData(0) + u64(fb.m_uStride) * h);
    const u32 layout = fb.m_uLayout, type = fb.m_uSampleType;
    if (!fb.Debayer(flags & 1 ? &req : nullptr, flags & 2 ? &props : nullptr, flags & 4, flags & 8, flags & 16)) {
        // Shape and sample type are compared before the bytes, because the memcmp reads as many
        // bytes as the plane had before the call.
        Check(fb.m_uLayout == layout && fb.m_uSampleType == type && fb.m_uWidth == w && fb.m_uHeight == h);
        Check(std::memcmp(before.data(), fb.PlaneData(0), before.size()) == 0);
    }
}

void ComplexRun(SReader& r, u32 w, u32 h, u32 pattern) {
    static const u32 kPrecisions[] = {F::kPrecision32Float, F::kPrecision8, F::kPrecision16Float, F::kPrecision16Int};
    const u8 k = r.Take<u8>();
    std::unique_ptr<CVxComplexFrameBuffer> fb(
        CVxComplexFrameBuffer::Create(w, h, F(F::kTypeIntensity, kPrecisions[k & 3], F::kOrderRGB, 0, k & 4 ? 0 : 1, 0, 0)));
    if (!fb) return;
    fb->m_bMosaic = true;
    fb->m_uMosaicPattern = pattern;
    fb->m_bLogCPending = k & 8;
    const size_t rowBytes = size_t(w) * fb->GetBytesPerPixel();
    // With k & 3 at 0 the samples are 32-bit floats. Bytes of at most 0x3F then keep every sample
    // finite, not negative and, at 0x3F3F3F3F, no larger than about 0.75. The other precisions
    // take all byte values.
    for (u32 y = 0; y < h; ++y)
        for (size_t i = 0; i < rowBytes; ++i) fb->GetWritableRowTable()[y][i] = r.Take<u8>() & (k & 3 ? 0xFF : 0x3F);
    SVxResampleDefinition target;
    target.width = r.Take<u16>() % 200;
    target.height = r.Take<u16>() % 200;
    CVxPropertyList props;
    Gains(r, props);
    const u8 flags = r.Take<u8>();
    const std::vector<u8> before = Bytes(fb->GetRowTable(), h, rowBytes);
    std::unique_ptr<CVxComplexFrameBuffer> out(fb->DeBayer(flags & 1 ? &target : nullptr, flags & 2 ? &props : nullptr));
    // DeBayer returns a new buffer or null, and the source must be the same in both cases.
    Check(Bytes(fb->GetRowTable(), h, rowBytes) == before);
    // The result keeps the mosaic's size even when a target of another size was passed.
    if (out) Check(out->GetWidth() == w && out->GetHeight() == h && !out->m_bMosaic);
    // Runs last because success rewrites the source that the checks above rely on. It gets the
    // gains even when the flags withheld them from DeBayer.
    if (flags & 4 && !fb->DeBayerInPlace(nullptr, &props)) Check(Bytes(fb->GetRowTable(), h, rowBytes) == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VxInstallCPUShaderMachine();
    SReader r{data, size};
    // Sides run from 1 to 67 and are never 0: byte 66 gives 67, byte 67 gives 1 again.
    const u32 w = 1 + r.Take<u8>() % 67, h = 1 + r.Take<u8>() % 67;
    const u32 pattern = r.Take<u8>();
    if (r.Take<u8>() & 1)
        FastRun(r, w, h, pattern);
    else
        ComplexRun(r, w, h, pattern);
    return 0;
}

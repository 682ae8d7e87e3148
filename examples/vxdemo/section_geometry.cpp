// Geometry and image files: a frame rotated by 7 degrees at scale 1.1 on
// the CPU warp, its luminance blurred by the recursive Gaussian (sigma 8),
// both saved as BMP files by the fast frame buffer, one read back, and a
// framing section as it is stored in grading files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "Demo.h"
#include "imaging/foundation/memory/VxHeapBuffer.h"
#include "imaging/framebuffer/VxRenderQuality.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/framebuffer/files/VxImageFileIO.h"
#include "imaging/framebuffer/geometry/VxFraming.h"
#include "imaging/framebuffer/geometry/VxImageTransform.h"
#include "imaging/framebuffer/geometry/VxRecursiveBlur.h"
#include "imaging/framebuffer/geometry/VxWarpResample.h"

namespace {

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

constexpr u32 kW = 320, kH = 180;

// Clamps, then rounds to nearest: 0.2 gives 51, and anything above 1 gives 255.
u8 ToByte(f32 v) { return u8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// An 8-bit BGRA fast buffer holding rows of RGBA floats.
bool FillFast(CVxFastFrameBuffer& fast, const std::vector<f32>& rgba) {
    // The pixel memory is requested here and not where the buffers are declared, so this has to
    // succeed before PlaneData is used.
    if (!fast.AllocatePlanes()) return false;
    for (u32 y = 0; y < kH; ++y) {
        // Rows are found through the buffer's own stride in bytes, which need not equal 4 * kW,
        // while the float source is tightly packed.
        u8* row = fast.PlaneData(0) + u64(y) * fast.m_uStride;
        for (u32 x = 0; x < kW; ++x) {
            const f32* p = &rgba[(size_t(y) * kW + x) * 4];
            // Red and blue change places: the source is R, G, B, A and the bytes are stored B, G,
            // R, A.
            row[4 * x + 0] = ToByte(p[2]);
            row[4 * x + 1] = ToByte(p[1]);
            row[4 * x + 2] = ToByte(p[0]);
            row[4 * x + 3] = ToByte(p[3]);
        }
    }
    return true;
}

int GeometrySection() {
    std::unique_ptr<CVxComplexFrameBuffer> frame(
        CVxComplexFrameBuffer::Create(kW, kH, F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
    std::unique_ptr<CVxComplexFrameBuffer> warped(
        CVxComplexFrameBuffer::Create(kW, kH, F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
    if (!frame || !warped) return 1;
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x) {
            // A checkerboard of 20-pixel squares, from the lowest bit of column xor row. Pixel
            // (25, 5) gives 1 ^ 0 = 1 and is bright; (25, 25) gives 1 ^ 1 = 0 and is dark.
            // Straight edges like these make the rotation visible.
            const bool check = ((x / 20) ^ (y / 20)) & 1;
            const f32 v[4] = {f32(x) / (kW - 1), check ? 0.9f : 0.2f, f32(y) / (kH - 1), 1.0f};
            frame->SetPixel(x, y, v);
        }

    SVxImageTransform t;
    // The angle is in radians: 7 degrees is about 0.1222.
    t.Rotate(7.0 * 3.14159265358979323846 / 180.0);
    t.Scale(1.1, 1.1);
    if (!VxWarpFrameBufferCentred(t, *frame, *warped)) return 1;
    std::vector<f32> rgba(size_t(kW) * kH * 4);
    // Gathers the warped rows into one packed array, which both the luminance step and FillFast
    // index by kW.
    for (u32 y = 0; y < kH; ++y) warped->ReadRowFloat4(y, 0, kW, &rgba[size_t(y) * kW * 4]);
    std::printf("Warped %ux%u by 7 degrees at scale 1.1 (angle %.4f rad, scale %.2f)\n", kW, kH, t.angle, t.scaleX);

    // Luminance of the warped frame, blurred in place.
    std::vector<f32> luma(size_t(kW) * kH);
    // These are the Rec. 709 luminance weights. They add up to 1, so a neutral pixel keeps its
    // value.
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = 0.2126f * rgba[4 * i] + 0.7152f * rgba[4 * i + 1] + 0.0722f * rgba[4 * i + 2];
    // Strides are in bytes, 320 * 4 = 1280 for a row of floats. Source and destination are the
    // same array, and both flags together blur along rows and columns.
    if (!VxRecursiveGaussianBlur(luma.data(), i32(kW * 4), luma.data(), i32(kW * 4), kW, kH, 8.0, kVxBlurRows | kVxBlurColumns)) return 1;
    std::vector<f32> grey(rgba.size());
    // Spreads the single channel over three colours with full alpha, because FillFast expects
    // RGBA.
    for (size_t i = 0; i < luma.size(); ++i) grey[4 * i] = grey[4 * i + 1] = grey[4 * i + 2] = luma[i], grey[4 * i + 3] = 1.0f;
    // The centre is element 90 * 320 + 160 = 28960 of the packed array.
    std::printf("Blurred its luminance with sigma 8: centre %.4f, corner %.4f\n", luma[size_t(kH / 2) * kW + kW / 2], luma[0]);

    char warpedPath[512], blurredPath[512];
    std::snprintf(warpedPath, sizeof(warpedPath), "%s/geometry_warped.bmp", vxdemo::OutputFolder());
    std::snprintf(blurredPath, sizeof(blurredPath), "%s/geometry_blurred_luma.bmp", vxdemo::OutputFolder());
    CVxFastFrameBuffer fastWarped(kW, kH, false, kVxSampleU8, 1, 6, false, false);
    CVxFastFrameBuffer fastBlurred(kW, kH, false, kVxSampleU8, 1, 6, false, false);
    if (!FillFast(fastWarped, rgba) || !FillFast(fastBlurred, grey)) return 1;
    // If the first file cannot be saved, the second is not attempted.
    if (!fastWarped.SaveBMP(CVxString(warpedPath)) || !fastBlurred.SaveBMP(CVxString(blurredPath))) {
        std::printf("Could not save the BMP files\n");
        return 1;
    }
    std::printf("Wrote %s\nWrote %s\n", warpedPath, blurredPath);

    // One file back through the reader.
    std::ifstream in(warpedPath, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Tintora::CVxHeapBuffer buffer(bytes.data(), bytes.size(), bytes.size());
    CVxBMPFileIO io;
    // The format is checked on the bytes themselves before the reader is asked to decode them.
    if (!io.IsMyFormat(buffer)) return 1;
    // The reader returns a raw pointer that is owned from here on; null means the file could not
    // be decoded.
    std::unique_ptr<CVxComplexFrameBuffer> back(io.Read(buffer, nullptr, SRenderQuality(), false));
    if (!back) return 1;
    u8 r, g, b, a;
    back->GetPixel(kW / 2, kH / 2, r, g, b, a);
    std::printf("Read back %s: %ux%u, %u bytes, centre pixel (%u, %u, %u, %u)\n", io.GetFormatName().GetText(), back->GetWidth(),
                back->GetHeight(), u32(bytes.size()), r, g, b, a);

    // A framing: crop, resample, anamorphic pixels, fitted into 1280 x 720.
    CVxFraming framing;
    // This part renders nothing: the framing is filled in, partly by parsing the text form of its
    // fields, and then written out as text to show how it is stored.
    framing.m_bEnable = 1;
    CVxString text("l10 t10 w80% h80%"), message;
    u32 at = 0;
    if (!framing.m_Crop.Parse(text, at, message)) return 1;
    text = "W1920 H1080";
    if (!framing.m_Resample.Parse(text, at, message)) return 1;
    text = "W1280 H720";
    if (!framing.m_OutputSize.Parse(text, at, message)) return 1;
    framing.m_dPixelAspectX = 2.0;
    framing.m_uOutputFit = CVxFraming::kFitInside;
    CVxString section;
    framing.Write(section, 0);
    std::printf("A framing section:\n%s", section.GetText());
    return 0;
}

}  // namespace

VX_DEMO_SECTION("geometry", 45, GeometrySection);

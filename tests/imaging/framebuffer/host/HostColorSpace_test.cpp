/*
 * Converts frame buffers between colour spaces in place through the host converter, and turns rows
 * of pixels into linear light. Small frames with a known gradient go in, and the outcome is
 * compared with a 2.4 power curve, an unconverted twin or the raw bytes. The converter keeps a
 * global call counter, read before and after a call to show whether the host was reached. An
 * injected failure is armed right before the conversion that must report it.
 */
#include "imaging/framebuffer/host/VxHostColorSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "platform/huemill/HmlFrameConverter.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;
using moxmediatypes::color::ColorSpace;
using SB::ColorSpaceUtils::GetSDKColorSpaceID;

namespace {

std::unique_ptr<CVxComplexFrameBuffer> Frame(u32 precision, u32 order = F::kOrderBGR, u32 type = F::kTypeRGBA) {
    std::unique_ptr<CVxComplexFrameBuffer> f(CVxComplexFrameBuffer::Create(5, 3, F(type, precision, order, 0, 1, 0, 0)));
    EXPECT_TRUE(f);
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 5; ++x) {
            const f32 p[4] = {0.1f + 0.15f * f32(x), 0.2f + 0.2f * f32(y), 0.7f - 0.1f * f32(x), 0.5f};
            f->SetPixel(x, y, p);
        }
    return f;
}

// Takes whole strides, so a comparison also covers any padding after the pixels of a row.
std::vector<u8> Bytes(const CVxComplexFrameBuffer& f) {
    const u8* d = f.GetData();
    return std::vector<u8>(d, d + u64(f.GetLineStride()) * f.GetHeight());
}

}  // namespace

TEST(HostColorSpace, PrecisionsWithoutAHostFormatAreRefusedUntouched) {
    const auto rec709 = GetSDKColorSpaceID(ColorSpace::kRec709), linear = GetSDKColorSpaceID(ColorSpace::kLinear709);
    for (u32 precision : {F::kPrecision10, F::kPrecision10Plus2, F::kPrecision16Float, F::kPrecision32Int}) {
        auto f = Frame(precision, F::kOrderBGR, precision == F::kPrecision10 ? F::kTypeRGB : F::kTypeRGBA);
        ASSERT_TRUE(f->GetData()) << precision;
        const std::vector<u8> before = Bytes(*f);
        const u32 calls = HML::GetConvertFrameCallCount();
        // The literal pins the numeric code, which is negative as an i32 because its top bit is
        // set.
        EXPECT_EQ(VxConvertFrameColorSpace(*f, rec709, linear, {}), i32(0xa00f000cu)) << precision;
        EXPECT_EQ(HML::GetConvertFrameCallCount(), calls);
        EXPECT_EQ(Bytes(*f), before);
    }
    // Three channels would be read as four by the host.
    auto rgb = Frame(F::kPrecision8, F::kOrderBGR, F::kTypeRGB);
    EXPECT_EQ(VxConvertFrameColorSpace(*rgb, rec709, linear, {}), kVxErrorNoHostPixelFormat);
}

TEST(HostColorSpace, RoundTripThroughLinear) {
    const auto rec709 = GetSDKColorSpaceID(ColorSpace::kRec709), linear = GetSDKColorSpaceID(ColorSpace::kLinear709);
    for (u32 order : {F::kOrderBGR, F::kOrderRGB}) {
        auto f = Frame(F::kPrecision32Float, order);
        auto original = Frame(F::kPrecision32Float, order);
        ASSERT_EQ(VxConvertFrameColorSpace(*f, rec709, linear, {}), HML::kConvertOK);
        f32 p[4], q[4];
        f->GetPixel(1, 1, p);
        original->GetPixel(1, 1, q);
        // At (1, 1) red 0.25 becomes about 0.036 and blue 0.6 about 0.294.
        EXPECT_NEAR(p[0], std::pow(q[0], 2.4f), 1e-6f);  // red stays red whatever the order
        EXPECT_NEAR(p[2], std::pow(q[2], 2.4f), 1e-6f);
        // Exact equality, because alpha must bypass the curve.
        EXPECT_EQ(p[3], q[3]);
        ASSERT_EQ(VxConvertFrameColorSpace(*f, linear, rec709, {}), HML::kConvertOK);
        for (u32 y = 0; y < 3; ++y)
            for (u32 x = 0; x < 5; ++x) {
                f->GetPixel(x, y, p);
                original->GetPixel(x, y, q);
                for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(p[c], q[c], 1e-6f) << x << "," << y;
            }
    }
    // 8-bit frames go through the host too; the host's failure is returned.
    auto small = Frame(F::kPrecision8);
    EXPECT_EQ(VxConvertFrameColorSpace(*small, rec709, linear, {}), HML::kConvertOK);
    HML::FailNextConvertFrame(-7);
    EXPECT_EQ(VxConvertFrameColorSpace(*small, rec709, linear, {}), -7);
    // The injected failure was used up by the call before, so this error comes from the id itself.
    EXPECT_EQ(VxConvertFrameColorSpace(*small, rec709, moxcore::utility::Guid{}, {}), HML::kConvertUnknownColorSpace);
}

TEST(HostColorSpace, DifferAndRowToLinear) {
    const auto rec709 = GetSDKColorSpaceID(ColorSpace::kRec709), pq = GetSDKColorSpaceID(ColorSpace::kRec2100PQ);
    EXPECT_FALSE(VxColorSpacesDiffer(rec709, rec709));
    EXPECT_FALSE(VxColorSpacesDiffer(moxcore::utility::Guid{}, moxcore::utility::Guid{}));
    EXPECT_TRUE(VxColorSpacesDiffer(rec709, pq));
    // A different transfer curve alone makes two spaces differ.
    EXPECT_TRUE(VxColorSpacesDiffer(rec709, GetSDKColorSpaceID(ColorSpace::kLinear709)));

    f32 in[8] = {0.25f, 0.5f, 0.75f, 1.0f, 0.0f, 1.0f, 0.1f, 0.3f}, out[8];
    // No conversion of these inputs yields -9, so an untouched output can be recognised.
    for (f32& v : out) v = -9.0f;
    const ColorSpace space{ColorSpace::kRec709}, unknown{};
    const u32 calls = HML::GetConvertFrameCallCount();
    VxConvertRowToLinear(in, out, 2, nullptr);
    VxConvertRowToLinear(in, out, 0, &space);
    VxConvertRowToLinear(in, out, 2, &unknown);
    EXPECT_EQ(HML::GetConvertFrameCallCount(), calls);
    for (f32 v : out) EXPECT_EQ(v, -9.0f);
    VxConvertRowToLinear(in, out, 2, &space);
    // Every fourth value is alpha and is copied: out[0] is about 0.036, while out[7] stays 0.3.
    for (u32 i = 0; i < 8; ++i) EXPECT_NEAR(out[i], i % 4 == 3 ? in[i] : std::pow(in[i], 2.4f), 1e-6f) << i;
}

/*
 * Presents a video frame, or segments of a known size, as a frame buffer and copies its pixels
 * into a separate complex frame buffer. Width and height come from the frame if there is one,
 * otherwise from the segments reduced by the resolution level. The copy path depends on where the
 * pixels live: host memory is compared row by row, while a device frame is downloaded with the
 * device held exclusively. The caller owns the returned copy, and null reports that none could be
 * made. Counters on the frame and device show the waits, syncs and releases along the way.
 */
#include "imaging/framebuffer/host/VxVideoFrameBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "platform/picton/PnVideoFrame.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

// By default a row holds 3 pixels of 4 bytes in a 16-byte stride, leaving 4 bytes of padding. The
// byte pattern only repeats after 256 bytes, so a copy that ignores the stride reads visibly wrong
// values.
std::shared_ptr<PN::HostMemoryVideoFrame> HostFrame(moxmediatypes::PixelFormat format = moxmediatypes::kPixelFormat_BGRA_4444_8u, i32 w = 3,
                                                    i32 h = 2, u32 rowBytes = 16) {
    auto f = std::make_shared<PN::HostMemoryVideoFrame>(w, h, format, 4, rowBytes);
    for (size_t i = 0; i < f->Pixels().size(); ++i) f->Pixels()[i] = u8(i * 7 + 1);
    return f;
}

}  // namespace

TEST(VideoFrameBuffer, SegmentSizesFollowTheResolutionLevel) {
    auto segments = std::make_shared<PN::FixedVideoSegments>(1920, 1080);
    // Each level halves both sides, so level 2 divides by 4: 1920x1080 becomes 480x270, with the
    // unreduced size kept beside it.
    CVxVideoFrameBuffer quarter(nullptr, 42, segments, SRenderQuality(2));
    EXPECT_EQ(quarter.GetWidth(), 480u);
    EXPECT_EQ(quarter.GetHeight(), 270u);
    EXPECT_EQ(quarter.m_uFullWidth, 1920u);
    EXPECT_EQ(quarter.m_uFullHeight, 1080u);
    EXPECT_EQ(quarter.GetFrameValue(), 42u);
    EXPECT_TRUE(quarter.IsDeviceFrame());
    EXPECT_TRUE(quarter.IsKindOf<CVxVideoFrameBuffer>());
    EXPECT_TRUE(quarter.IsKindOf<CVxFrameBuffer>());

    // Level 3 divides by 8, which would take 4 down to 0; the size is held at 1 at least.
    CVxVideoFrameBuffer tiny(nullptr, 0, std::make_shared<PN::FixedVideoSegments>(4, 4), SRenderQuality(3));
    EXPECT_EQ(tiny.GetWidth(), 1u);
    EXPECT_EQ(tiny.GetHeight(), 1u);
    CVxVideoFrameBuffer full(nullptr, 0, segments, SRenderQuality(0));
    EXPECT_EQ(full.GetWidth(), 1920u);
    // Zero here means that no reduction took place, so the full size must not be read without
    // checking for it.
    EXPECT_EQ(full.m_uFullWidth, 0u);

    // Host frames report their own size whatever a level would say.
    auto host = HostFrame(moxmediatypes::kPixelFormat_BGRA_4444_8u, 64, 32, 256);
    CVxVideoFrameBuffer wrapped(host);
    EXPECT_EQ(wrapped.GetWidth(), 64u);
    EXPECT_EQ(wrapped.GetHeight(), 32u);
    EXPECT_EQ(wrapped.GetLineStride(), 256u);
    EXPECT_EQ(wrapped.GetBytesPerPixel(), 4u);
    EXPECT_EQ(wrapped.GetBufferSize(), 256u * 32);
    // The wrapper exposes the host's own memory, so this pointer is good only while the host's
    // pixel storage stays in place.
    EXPECT_EQ(wrapped.GetData(), host->Pixels().data());
    EXPECT_FALSE(wrapped.IsDeviceFrame());
}

TEST(VideoFrameBuffer, PixelAspectAndEmptyWrapper) {
    auto host = HostFrame();
    host->aspect = {2, 1};
    CVxVideoFrameBuffer wide(host);
    EXPECT_TRUE(wide.m_bAspectCorrectionSet);
    EXPECT_EQ(wide.m_dAspectCorrectionX, 2.0);
    EXPECT_EQ(wide.m_dAspectCorrectionY, 1.0);
    CVxVideoFrameBuffer square(HostFrame());
    EXPECT_FALSE(square.m_bAspectCorrectionSet);
    CVxVideoFrameBuffer anamorphic(nullptr, 0, std::make_shared<PN::FixedVideoSegments>(8, 8, moxmediatypes::PixelAspectRatio{4, 3}),
                                   SRenderQuality());
    EXPECT_TRUE(anamorphic.m_bAspectCorrectionSet);
    // The 2:1 case alone could not tell a quotient from a bare numerator; 4:3 has to give 1.333
    // and not 4.
    EXPECT_NEAR(anamorphic.m_dAspectCorrectionX, 4.0 / 3.0, 1e-12);

    // A wrapper around no frame must answer every query below without dereferencing it: sizes are
    // zero, the data is null, and allocating or copying is refused.
    CVxVideoFrameBuffer empty(SB::VideoFrameRef{});
    EXPECT_EQ(empty.GetWidth(), 0u);
    EXPECT_EQ(empty.GetHeight(), 0u);
    EXPECT_EQ(empty.GetLineStride(), 0u);
    EXPECT_EQ(empty.GetBytesPerPixel(), 0u);
    EXPECT_EQ(empty.GetBufferSize(), 0u);
    EXPECT_EQ(empty.GetImageBytes(), 0u);
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_TRUE(empty.IsDeviceFrame());
    EXPECT_FALSE(empty.Allocate(4, 4, 4, false, 0, nullptr));
    EXPECT_EQ(empty.CopyToComplexFrameBuffer(), nullptr);
}

TEST(VideoFrameBuffer, CopyOfAHostMemoryFrame) {
    // The X forms of the half and float formats are copied, yet the 8-bit X form is refused, so
    // acceptance goes by the individual format.
    struct Case {
        moxmediatypes::PixelFormat format;
        u32 precision;  // 99: refused
    } cases[] = {
        {moxmediatypes::kPixelFormat_BGRA_4444_8u, F::kPrecision8},
        {moxmediatypes::kPixelFormat_BGRA_4444_15u, F::kPrecision16Int},
        {moxmediatypes::kPixelFormat_DeviceHalfA, F::kPrecision16Float},
        {moxmediatypes::kPixelFormat_DeviceHalfX, F::kPrecision16Float},
        {moxmediatypes::kPixelFormat_BGRA_4444_32f, F::kPrecision32Float},
        {moxmediatypes::kPixelFormat_BGRP_4444_32f_Linear, F::kPrecision32Float},
        {moxmediatypes::kPixelFormat_DeviceFloatA, F::kPrecision32Float},
        {moxmediatypes::kPixelFormat_DeviceFloatX, F::kPrecision32Float},
        {moxmediatypes::kPixelFormat_BGRX_4444_8u, 99},
        {moxmediatypes::kPixelFormat_Invalid, 99},
    };
    for (const Case& c : cases) {
        auto host = HostFrame(c.format, 2, 3, 64);
        // The wrapper is a temporary that is gone after this statement, so the copy must not
        // depend on it.
        std::unique_ptr<CVxComplexFrameBuffer> copy(CVxVideoFrameBuffer(host).CopyToComplexFrameBuffer());
        if (c.precision == 99) {
            EXPECT_FALSE(copy) << c.format.code;
            continue;
        }
        ASSERT_TRUE(copy) << c.format.code;
        EXPECT_EQ(copy->GetFormat().precision, c.precision);
        EXPECT_EQ(copy->GetFormat().type, F::kTypeRGBA);
        EXPECT_EQ(copy->GetFormat().channelOrder, F::kOrderBGR);
        EXPECT_EQ(copy->GetFormat().topToBottom, 0);
        // Only pixel bytes are compared, since the two strides may differ. For 8 bits that is 8
        // bytes out of each 64-byte host row.
        const u32 rowBytes = 2 * copy->GetBytesPerPixel();
        for (u32 y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(copy->GetData() + u64(y) * copy->GetLineStride(), host->Pixels().data() + y * 64u, rowBytes), 0) << y;
    }
    // A host that reports less memory than its rows need is not read.
    auto shortFrame = std::make_shared<PN::HostMemoryVideoFrame>(4, 4, moxmediatypes::kPixelFormat_BGRA_4444_8u, 4, 16);
    // Four rows of 16 bytes need 64 bytes. With 40 left, the third row, bytes 32 to 47, would
    // already run past the end.
    shortFrame->Pixels().resize(40);
    EXPECT_EQ(CVxVideoFrameBuffer(shortFrame).CopyToComplexFrameBuffer(), nullptr);
}

TEST(VideoFrameBuffer, DeviceFrameIsDownloadedUnderExclusiveAccess) {
    KG::Device device;
    auto host = HostFrame(moxmediatypes::kPixelFormat_BGRA_4444_8u, 3, 2, 16);
    // Attaching a device is what turns this frame into a device frame.
    host->device = &device;
    CVxVideoFrameBuffer frame(host);
    EXPECT_TRUE(frame.IsDeviceFrame());
    std::unique_ptr<CVxComplexFrameBuffer> copy(frame.CopyToComplexFrameBuffer());
    ASSERT_TRUE(copy);
    // Downloaded frames are marked top to bottom, unlike the copies of host memory above.
    EXPECT_EQ(copy->GetFormat().topToBottom, 1);
    // Offset 16 is the second source row, and 12 bytes are its three pixels without padding.
    EXPECT_EQ(std::memcmp(copy->GetData() + copy->GetLineStride(), host->Pixels().data() + 16, 12), 0);
    EXPECT_EQ(host->completionWaits, 1u);
    // The last user is still remembered after release, while the current user must be empty again.
    EXPECT_EQ(device.GetLastExclusiveUser(), "Vx::VideoFrameBuffer");
    EXPECT_EQ(device.GetExclusiveUser(), "");
    EXPECT_EQ(device.GetMemoryManager().GetLiveHostBuffers(), 0);

    // A failing copy gives null, with the host buffer freed and the access
    // given back.
    device.FailNextCopy();
    EXPECT_EQ(frame.CopyToComplexFrameBuffer(), nullptr);
    EXPECT_EQ(device.GetMemoryManager().GetLiveHostBuffers(), 0);
    EXPECT_EQ(device.GetExclusiveUser(), "");

    // A host frame that must be synchronised first, and whose sync fails.
    host->offerHostFrame = true;
    host->needsSync = true;
    host->syncResult = -1;
    EXPECT_EQ(frame.CopyToComplexFrameBuffer(), nullptr);
    // The count is still 1 after several copies, so the earlier downloads did not synchronise.
    EXPECT_EQ(host->syncCalls, 1u);
    EXPECT_EQ(device.GetExclusiveUser(), "");
    // A failed sync leaves nothing behind: the same wrapper copies again once the sync succeeds.
    host->syncResult = 0;
    copy.reset(frame.CopyToComplexFrameBuffer());
    EXPECT_TRUE(copy);

    // No completion event: the pixels are not known to be ready.
    host->offerCompletion = false;
    EXPECT_EQ(frame.CopyToComplexFrameBuffer(), nullptr);
}

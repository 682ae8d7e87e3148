// Random size changes of small fast frame buffers (sample type, layout,
// planar, bottom-up, mirrored, record mode, target size and both filters):
// every call returns true with exactly the target size, or false with a
// consistent buffer (unchanged for the single steps and the resample), and
// (under ASan) nothing outside the planes and scratch rows is touched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FastBufferKey.h"
#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"

namespace {

using vxfuzz::Check;

struct Reader {
    const uint8_t* p;
    size_t n;
    u32 Byte() { return n ? (--n, *p++) : 0; }
    // Mostly small extents, sometimes the edges; wide ones only with a small
    // other extent, to keep the planes small.
    void Extents(u32& w, u32& h) {
        const u32 k = Byte();
        w = k % 90;
        h = Byte() % 40;
        if (k == 250) w = 0xFFFFE, h %= 3;
        if (k == 251) w = 0xFFFFF;
        if (k == 252) h = 0xFFFFE, w %= 3;
    }
};

void CheckConsistent(const CVxFastFrameBuffer& b) {
    if (b.m_uState == 0) return;
    Check(b.m_uWidth >= 1 && b.m_uWidth <= 0xFFFFE && b.m_uHeight >= 1 && b.m_uHeight <= 0xFFFFE);
    Check(b.m_uBytesPerSample == CVxFastFrameBuffer::BytesPerSample(b.m_uSampleType));
    Check(b.m_uRowBytes == b.m_uWidth * b.m_uBytesPerPixel);
    Check(b.m_uStride == CVxFastFrameBuffer::StrideFor(b.m_uWidth, b.m_uSampleType, b.m_bPlanar));
    Check(b.m_uPlaneBytes == u64(b.m_uStride) * b.m_uHeight);
    Check(b.m_uPlanesUsed == (b.m_bPlanar ? b.m_uChannels : 1));
    if (b.m_uState == 2 && !b.m_bRecordMode) Check(b.PlanesHoldDescription());
}

std::string Key(const CVxFastFrameBuffer& b) {
    std::string s;
    const u32 f[] = {b.m_uState,  b.m_uWidth,        b.m_uHeight,   b.m_bPlanar,   b.m_uSampleType,
                     b.m_uLayout, b.m_uChannelOrder, b.m_bBottomUp, b.m_bMirrored, b.m_uStride};
    s.append(reinterpret_cast<const char*>(f), sizeof f);
    for (u32 p = 0; p < b.m_uPlanesUsed && b.PlanesHoldDescription(); ++p)
        s.append(reinterpret_cast<const char*>(b.PlaneData(p)), b.m_uPlaneBytes);
    return s;
}

}  // namespace

// One run of the input's steps; the final buffer's description and bytes.
static std::string Run(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const u32 planar = in.Byte() & 1;
    const u32 type = in.Byte() % 12 + 1;
    // Interleaved four channels, a planar triple or a planar single channel.
    const u32 shape = in.Byte() % 3;
    const u32 layout = planar ? (shape ? 6 : 15) : 1, order = planar ? (shape ? 25 : 33) : in.Byte() % 24 + 1;
    const u32 w = in.Byte() % 70 + 1, h = in.Byte() % 40 + 1;
    CVxFastFrameBuffer b(w, h, planar, type, layout, order, in.Byte() & 1, in.Byte() & 1);
    if (b.m_uState != 1 || !b.AllocatePlanes()) return std::string();
    for (u32 p = 0; p < b.m_uPlanesUsed; ++p)
        for (u64 i = 0; i < b.m_uPlaneBytes; ++i) b.PlaneData(p)[i] = u8(i * 37 + p * 11);
    const bool record = in.Byte() == 7;
    if (record) b.SetRecordMode(true, nullptr);
    for (int step = 0; step < 4 && in.n; ++step) {
        const std::string before = Key(b);
        const u32 t0 = b.m_uSampleType;
        u32 tw, th;
        in.Extents(tw, th);
        const u32 f0 = in.Byte() % 8, f1 = in.Byte() % 8;
        bool ok = false, exact = true, unchangedOnFalse = true;
        switch (in.Byte() % 6) {
            case 0:
                ok = b.Resize(tw, th, f0, f1, in.Byte() & 1);
                unchangedOnFalse = false;
                // In record mode a width change may only be recorded.
                exact = !record;
                if (ok && b.m_uSampleType != t0) Check(t0 == 3 && b.m_uSampleType == 2);
                break;
            case 1: {
                const u32 w0 = b.m_uWidth, h0 = b.m_uHeight;
                ok = b.Resample(tw, th, f0, f1);
                // A recorded width change keeps the old size.
                if (ok && record && tw != w0) {
                    Check(b.m_uWidth == w0 && b.m_uHeight == h0);
                    exact = false;
                }
                break;
            }
            case 2: {
                const u32 w0 = b.m_uWidth, h0 = b.m_uHeight;
                const bool hw = f0 & 1, hh = f0 & 2;
                ok = b.HalveSize(f1 % 13, hw, hh);
                exact = false;
                if (ok) Check(b.m_uWidth == (hw ? w0 / 2 : w0) && b.m_uHeight == (hh ? h0 / 2 : h0));
                break;
            }
            case 3: {
                const u32 w0 = b.m_uWidth, h0 = b.m_uHeight;
                ok = b.DoubleSize(f1 % 13);
                exact = false;
                if (ok) Check(b.m_uWidth == 2 * w0 && b.m_uHeight == 2 * h0);
                break;
            }
            case 4:
                ok = b.ResizeCanvas(tw, th);
                break;
            case 5: {
                const u32 dt = in.Byte() % 12 + 1, dorder = in.Byte() % 24 + 1;
                CVxFastFrameBuffer d(tw, th, false, dt, 1, dorder, in.Byte() & 1, in.Byte() & 1);
                if (d.m_uState == 1 && b.ResizeInto(f0, f1, &d, in.Byte() & 1, in.Byte() & 1)) {
                    CheckConsistent(d);
                    Check(d.m_uWidth == tw && d.m_uHeight == th && d.m_uSampleType == dt && d.PlanesHoldDescription());
                }
                Check(Key(b) == before);
                ok = true;
                exact = false;
                break;
            }
        }
        CheckConsistent(b);
        if (ok && exact) Check(b.m_uWidth == tw && b.m_uHeight == th);
        if (!ok && unchangedOnFalse) Check(Key(b) == before);
    }
    return vxfuzz::PixelKey(b);
}

// The same steps split into one, two and seven row bands give the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::SameAtEveryBandCount([&] { return Run(data, size); });
    return 0;
}

// Random sequences of the fast frame buffer's arrangement, layout, copy,
// mirror, clamp, invert and statistics operations on small buffers: every
// call either succeeds with a consistent description or fails with the
// buffer unchanged, and (under ASan) nothing outside the planes is touched.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FastBufferKey.h"
#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"

namespace {

using vxfuzz::Check;

struct Reader {
    const uint8_t* p;
    size_t n;
    // Past the end of the input every byte reads as 0, so a step cut short still gets defined
    // arguments and the same input repeats exactly.
    u32 Byte() { return n ? (--n, *p++) : 0; }
    u32 U16() { return Byte() | Byte() << 8; }
    i32 I32() {
        const u32 v = Byte() | Byte() << 8 | Byte() << 16 | Byte() << 24;
        return i32(v);
    }
    // Mostly small values, sometimes the edges.
    i32 Coordinate() {
        // Ordinary bytes give -4 to 75, which reaches past both sides of a starting buffer of at
        // most 67 x 40: byte 3 gives -1, byte 100 gives 16. The top three bytes are kept for the
        // integer limits and for any 32-bit value.
        const u32 k = Byte();
        if (k == 255) return INT_MAX;
        if (k == 254) return INT_MIN;
        if (k == 253) return I32();
        return i32(k % 80) - 4;
    }
    f32 Float() {
        static const f32 kValues[] = {0.0f, 1.0f, 0.5f, -0.5f, 0.1f, 0.9f, 2.0f, -1.0f, 1e30f, -0.0f};
        const u32 k = Byte();
        // Bytes below 200 pick from the table, so 17 gives -1.0. The rest take raw bits, which can
        // also be NaN, infinite or denormal.
        if (k < 200) return kValues[k % 10];
        u32 bits = Byte() | Byte() << 8 | Byte() << 16 | Byte() << 24;
        f32 f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// A description that the geometry rules allow.
void CheckConsistent(const CVxFastFrameBuffer& b) {
    // In state 0 the other fields are not held to these rules, which lets a default-built or
    // failed destination pass.
    if (b.m_uState == 0) return;
    Check(b.m_uWidth >= 1 && b.m_uWidth <= 0xFFFFE && b.m_uHeight >= 1);
    Check(b.m_uBytesPerSample == CVxFastFrameBuffer::BytesPerSample(b.m_uSampleType));
    // Interleaved pixels hold four samples whatever the layout, and a plane holds one: two-byte
    // samples give 8 bytes per pixel interleaved and 2 planar.
    Check(b.m_uBytesPerPixel == b.m_uBytesPerSample * (b.m_bPlanar ? 1 : 4));
    Check(b.m_uRowBytes == b.m_uWidth * b.m_uBytesPerPixel);
    Check(b.m_uStride == CVxFastFrameBuffer::StrideFor(b.m_uWidth, b.m_uSampleType, b.m_bPlanar));
    // The product is formed in 64 bits, since a 32-bit one could wrap and agree with a wrong size.
    Check(b.m_uPlaneBytes == u64(b.m_uStride) * b.m_uHeight);
    Check(CVxFastFrameBuffer::CheckLayoutOrder(b.m_uLayout, b.m_uChannelOrder));
    Check(b.m_uChannels == CVxFastFrameBuffer::ChannelsOfLayout(b.m_uLayout));
    Check(b.m_uPlanesUsed == (b.m_bPlanar ? b.m_uChannels : 1));
    if (b.m_uState == 2)
        for (u32 p = 0; p < b.m_uPlanesUsed; ++p) Check(b.PlaneData(p) != nullptr);
}

// A snapshot to compare before and after a step. It takes in the padding of each row as well, so a
// failed call may not write there either.
std::string Key(const CVxFastFrameBuffer& b) {
    std::string s;
    const u32 f[] = {b.m_uState,  b.m_uWidth,        b.m_uHeight,   b.m_bPlanar,   b.m_uSampleType,
                     b.m_uLayout, b.m_uChannelOrder, b.m_bBottomUp, b.m_bMirrored, b.m_uStride};
    s.append(reinterpret_cast<const char*>(f), sizeof f);
    // A recording buffer's planes may be smaller than its geometry: then
    // they are compared by identity.
    const bool whole = b.PlanesHoldDescription();
    for (u32 p = 0; p < b.m_uPlanesUsed && b.m_uState == 2; ++p) {
        if (whole) {
            s.append(reinterpret_cast<const char*>(b.PlaneData(p)), b.m_uPlaneBytes);
        } else {
            // The plane's address stands in for its bytes here. It shows a plane that was
            // replaced, not one whose pixels changed, and means nothing in another run.
            const u8* d = b.PlaneData(p);
            s.append(reinterpret_cast<const char*>(&d), sizeof d);
        }
    }
    return s;
}

}  // namespace

// One run of the input's steps; the final buffer's description and bytes.
static std::string Run(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const u32 planar = in.Byte() & 1;
    const u32 type = in.Byte() % 12 + 1;
    const u32 layout = planar ? in.Byte() % 17 + 1 : in.Byte() % 5 + 1;
    const u32 order = in.Byte() % 33 + 1;
    const u32 w = in.Byte() % 67 + 1, h = in.Byte() % 40 + 1;
    CVxFastFrameBuffer b(w, h, planar, type, layout, order, in.Byte() & 1, false);
    // The constructor can refuse a mix of type, layout and order, which shows as a state other
    // than 1. Such an input ends with an empty result.
    if (b.m_uState != 1 || !b.AllocatePlanes()) return std::string();
    // The fill depends on position alone, so each run starts from the same pixels. As 37 is odd,
    // 256 bytes in a row all differ, which makes a misplaced one show. Byte 7 of plane 1 is 260,
    // stored as 4.
    for (u32 p = 0; p < b.m_uPlanesUsed; ++p)
        for (u64 i = 0; i < b.m_uPlaneBytes; ++i) b.PlaneData(p)[i] = u8(i * 37 + p);
    std::unique_ptr<CVxFastFrameBuffer> other;
    // Record mode: recorded sample-size changes leave the planes behind the
    // geometry, and the operations that move pixels must notice.
    if (in.Byte() == 7) b.SetRecordMode(true, nullptr);
    // Ends after 12 steps or when the input is used up, which bounds the time one input can take.
    for (int step = 0; step < 12 && in.n; ++step) {
        const std::string before = Key(b);
        bool ok = true;
        bool unchangedOnFalse = true;
        switch (in.Byte() % 13) {
            case 0:
                ok = b.Mirror(in.Byte() % 5, in.Byte() % 5);
                break;
            case 1:
                // The large addend puts widths around the limit of 0xFFFFE: a remainder of 14
                // lands on it and 15 goes one past. Height 0 is possible too.
                ok = b.Reshape(in.U16() % 140 + (in.Byte() == 0 ? 0xFFFF0 : 0), in.Byte() % 12);
                break;
            case 2:
                ok = b.SetPlanar(in.Byte() & 1);
                break;
            case 3:
                ok = b.SetLayout(in.Byte() % 19, in.Byte() & 1);
                break;
            case 4: {
                // These ranges start at 0, which the constructor above was never given, so
                // refusals are tried as well. Separate declarators fix the order in which the
                // bytes are read.
                const u32 t = in.Byte() % 13, l = in.Byte() % 18, o = in.Byte() % 34;
                ok = b.ConvertLayout(t, l, o, in.Byte() & 1);
                break;
            }
            case 5: {
                // A braced list is evaluated left to right, so the eight floats take their bytes
                // in a fixed order.
                const f32 v[8] = {in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float()};
                ok = b.ClampChannels(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
                break;
            }
            case 6:
                ok = b.InvertChannels(in.Byte());
                break;
            case 7: {
                f32 m[6];
                ok = b.GetMinMax(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], in.Byte() & 1);
                break;
            }
            case 8: {
                const CVxRect r(in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate());
                const i32 x = in.Coordinate(), y = in.Coordinate();
                if (in.Byte() & 1) {
                    ok = b.CopyRegion(r, nullptr, x, y);
                } else {
                    // Each copy gets a fresh destination, which must be consistent even when the
                    // copy fails. With a null destination the region is copied within the buffer
                    // itself.
                    other.reset(new CVxFastFrameBuffer);
                    ok = b.CopyRegion(r, other.get(), x, y);
                    CheckConsistent(*other);
                }
                break;
            }
            case 9: {
                const u32 width = in.U16() % 300 + 1, t = in.Byte() % 13, l = in.Byte() % 18, o = in.Byte() % 34;
                ok = b.Reinterpret(width, in.Byte() & 1, t, l, o);
                break;
            }
            case 10: {
                ok = b.BayerMosaic(in.Byte() % 6, in.Byte() & 1, in.Byte() & 1);
                // Setting the pattern on a mosaic changes no pixels.
                break;
            }
            case 12:
                ok = b.ConvertSampleType(in.Byte() % 13);
                break;
            case 11: {
                const f32 v[8] = {in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float()};
                // Clamp hands back a new buffer or null and must leave this one as it was either
                // way, so the key is compared here and not just on failure.
                std::unique_ptr<CVxFastFrameBuffer> c(b.Clamp(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
                if (c) CheckConsistent(*c);
                ok = true;
                unchangedOnFalse = false;
                Check(Key(b) == before);
                break;
            }
        }
        CheckConsistent(b);
        // A successful step is held to a consistent description alone; its pixels are judged by
        // the comparison between band counts.
        if (!ok && unchangedOnFalse) Check(Key(b) == before);
    }
    return vxfuzz::PixelKey(b);
}

// The same steps split into one, two and seven row bands give the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Run builds its own buffer on each call and keeps nothing between calls, so the results can
    // differ just through the split into bands.
    vxfuzz::SameAtEveryBandCount([&] { return Run(data, size); });
    return 0;
}

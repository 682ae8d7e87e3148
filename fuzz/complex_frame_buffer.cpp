// Complex frame buffers of any format the bytes describe (invalid
// precisions and types too) through allocation, crops, alpha changes,
// pixel access and conversions: no crash, no access outside the storage,
// refusals as false or null.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/VxFrameBufferConverter.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/complex/VxFrameBufferConverters.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

using vxfuzz::Check;
using vxfuzz::SReader;

// Mostly plausible formats, with every field sometimes out of range.
F TakeFormat(SReader& r) {
    const u8 kind = r.Take<u8>();
    const u32 types[] = {256, 768, 1024, 512, 0, 0xFF00};
    F f;
    f.type = kind & 0x80 ? r.Take<u32>() : types[(kind & 7) % 6];
    f.precision = kind & 0x40 ? r.Take<u32>() : r.Take<u8>() % 8;
    f.channelOrder = kind & 0x20 ? r.Take<u32>() : r.Take<u8>() & 1;
    f.bigEndian = r.Take<u8>() & 1;
    f.topToBottom = r.Take<u8>() & 1;
    // Storage sizes stay small unless they are beyond every limit.
    const u8 sizes = r.Take<u8>();
    f.bufferSize = sizes & 1 ? (u64(1) << 40) + r.Take<u32>() : r.Take<u16>();
    f.minLineStride = sizes & 2 ? 0xFFFFFFFFu - r.Take<u8>() : r.Take<u16>() % 4096;
    return f;
}

// Allowed sizes beyond a few megabytes are real allocations, not faults:
// the fuzzer skips them (refusals above 32 GiB still run).
bool Affordable(const F& f, u32 w, u32 h) {
    auto fine = [](u64 bytes) { return bytes <= (u64(16) << 20) || bytes > (u64(32) << 30); };
    return fine(f.LineStrideFor(w) * h) && fine(f.bufferSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SReader r{data, size};
    const F format = TakeFormat(r);
    const u32 w = r.Take<u8>() % 40, h = r.Take<u8>() % 24;

    // Strides of huge widths in 64 bits.
    const u32 hugeWidth = r.Take<u32>();
    (void)format.LineStrideFor(hugeWidth);
    (void)format.BytesPerPixel();
    (void)CVxFallbackFrameBufferConverter().CanConvertInPlace(format, TakeFormat(r), hugeWidth);

    if (!Affordable(format, w, h)) return 0;
    std::unique_ptr<CVxComplexFrameBuffer> b(CVxComplexFrameBuffer::Create(w, h, format));
    if (!b) {
        // Caller memory far too small: the buffer must not use it.
        u8 small[16];
        Tintora::CVxSharedBuffer* wrapped = new Tintora::CVxSharedBuffer(small, sizeof(small), 0);
        CVxComplexFrameBuffer view(wrapped, w, h, format, r.Take<u8>());
        Check(view.GetWidth() == 0 || view.GetStorage() != wrapped || u64(view.GetLineStride()) * h + view.GetOffset() <= sizeof(small));
        wrapped->Release();
        return 0;
    }
    Check(b->GetWidth() == w && b->GetHeight() == h);
    for (u32 i = 0; i < b->GetImageBytes(); ++i) b->GetWritableData()[i] = r.Take<u8>();

    while (r.n > 0) {
        switch (r.Take<u8>() % 9) {
            case 0: {
                const CVxRect rect(r.Take<i8>(), r.Take<i8>(), r.Take<i8>(), r.Take<i8>());
                b->Crop(rect);
                Check(b->GetWidth() >= 1 && b->GetHeight() >= 1);
                break;
            }
            case 1:
                b->StripAlpha();
                break;
            case 2:
                b->AddAlpha(r.Take<u8>() / 100.0);
                break;
            case 3: {
                const u32 x = r.Take<u8>() % b->GetWidth(), y = r.Take<u8>() % b->GetHeight();
                f32 v[4] = {r.Take<i8>() / 50.0f, r.Take<i8>() / 50.0f, r.Take<i8>() / 50.0f, r.Take<i8>() / 50.0f};
                b->GetWritableData();
                b->SetPixel(x, y, v);
                b->GetPixel(x, y, v);
                break;
            }
            case 4: {
                const F f = TakeFormat(r);
                if (!Affordable(f, b->GetWidth(), b->GetHeight())) break;
                std::unique_ptr<CVxComplexFrameBuffer> c(b->ConvertCopy(f));
                if (c) Check(c->GetWidth() == b->GetWidth() && c->GetHeight() == b->GetHeight());
                break;
            }
            case 5: {
                const u32 before = b->GetWidth();
                const F f = TakeFormat(r);
                if (!Affordable(f, b->GetWidth(), b->GetHeight())) break;
                if (b->ConvertInPlace(f)) Check(b->GetWidth() == before);
                break;
            }
            case 6: {
                CVxComplexFrameBuffer copy(*b);
                copy.MirrorHorizontally();
                copy.FlipBottomUp();
                break;
            }
            case 7: {
                std::unique_ptr<f32[]> row(new f32[4 * b->GetWidth()]);
                const u32 y = r.Take<u8>() % b->GetHeight();
                b->ReadRowFloat4(y, 0, b->GetWidth(), row.get());
                b->WriteRowFloat4(y, 0, b->GetWidth(), row.get(), false);
                break;
            }
            default: {
                const F f = TakeFormat(r);
                if (!Affordable(f, w, h)) break;
                std::unique_ptr<CVxComplexFrameBuffer> other(CVxComplexFrameBuffer::Create(w, h, f));
                if (other) {
                    const SVxPoint p{r.Take<i8>(), r.Take<i8>()};
                    other->BlitFrom(*b, p, nullptr, r.Take<u8>() / 200.0f, nullptr);
                    b->CopyInto(*other);
                }
            }
        }
    }
    return 0;
}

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
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/VxFrameBufferConverter.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/complex/detail/VxFrameBufferConverters.h"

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

// The pixel bytes of every row, in image order.
std::vector<u8> RowBytes(const CVxComplexFrameBuffer& b) {
    F f = b.GetFormat();
    f.minLineStride = 0;
    const u32 bpp = f.BytesPerPixel();
    const u64 n = bpp ? u64(bpp) * b.GetWidth() : f.LineStrideFor(b.GetWidth());
    std::vector<u8> out;
    for (u32 y = 0; y < b.GetHeight(); ++y) out.insert(out.end(), b.GetRowTable()[y], b.GetRowTable()[y] + n);
    return out;
}

// The buffer's rows repeated until the frame splits into several bands of
// the minimum height; null when the size is beyond the fuzzer's means.
std::unique_ptr<CVxComplexFrameBuffer> Tall(const CVxComplexFrameBuffer& b) {
    const u32 h = b.GetHeight(), tall = (7 * CVxRowBands::kMinBandRows / h + 1) * h;
    F f = b.GetFormat();
    f.minLineStride = 0;
    f.bufferSize = 0;
    if (!Affordable(f, b.GetWidth(), tall)) return nullptr;
    std::unique_ptr<CVxComplexFrameBuffer> t(CVxComplexFrameBuffer::Create(b.GetWidth(), tall, f));
    if (!t) return nullptr;
    const u64 n = std::min(t->GetLineStride(), b.GetLineStride());
    const std::vector<u8> rows = RowBytes(b);
    const u64 row = rows.size() / h;
    for (u32 y = 0; y < tall; ++y) std::memcpy(const_cast<u8*>(t->GetRowTable()[y]), rows.data() + (y % h) * row, std::min(n, row));
    return t;
}

// A conversion gives the same bytes at every band count.
template <class Convert>
void SameAtEveryBandCount(Convert&& convert) {
    std::vector<u8> first;
    bool have = false;
    for (u32 bands : {1u, 2u, 7u, 0u}) {
        CVxRowBands::SetBandCount(bands);
        std::unique_ptr<CVxComplexFrameBuffer> out(convert());
        if (!out) continue;
        // Pixels as floats: the spare bits of packed words are not pixels.
        std::vector<f32> row(4 * out->GetWidth());
        std::vector<u8> bytes;
        for (u32 y = 0; y < out->GetHeight(); ++y) {
            out->ReadRowFloat4(y, 0, out->GetWidth(), row.data());
            const u8* p = reinterpret_cast<const u8*>(row.data());
            bytes.insert(bytes.end(), p, p + row.size() * sizeof(f32));
        }
        if (!have) first = std::move(bytes);
        Check(!have || bytes == first);
        have = true;
    }
    CVxRowBands::SetBandCount(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SReader r{data, size};
    // Single bands unless a check asks for more.
    CVxRowBands::SetBandCount(1);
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
                if (std::unique_ptr<CVxComplexFrameBuffer> tall = Tall(*b)) {
                    SameAtEveryBandCount([&] { return tall->ConvertCopy(f); });
                    SameAtEveryBandCount([&]() -> CVxComplexFrameBuffer* {
                        auto* copy = new CVxComplexFrameBuffer(*tall);
                        copy->GetWritableData();
                        if (copy->ConvertInPlace(f)) return copy;
                        delete copy;
                        return nullptr;
                    });
                }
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

// Bitmap files from disk or the network: the header test and the reader
// over plain and shared buffers must survive any bytes, and a frame they
// return has every pixel inside its storage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/VxRenderQuality.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/files/VxImageFileIO.h"

namespace {

using vxfuzz::Check;

void Touch(const Tintora::CVxComplexFrameBuffer* f) {
    if (!f) return;
    Check(f->GetWidth() > 0 && f->GetHeight() > 0);
    u32 sum = 0;
    for (u32 y = 0; y < f->GetHeight(); y += 1 + f->GetHeight() / 8) {
        u8 r, g, b, a;
        f->GetPixel(f->GetWidth() - 1, y, r, g, b, a);
        f->GetPixel(0, y, r, g, b, a);
        sum += r + g + b + a;
    }
    (void)sum;
}

// The pixel bytes of every row, in image order.
std::vector<u8> RowBytes(const Tintora::CVxComplexFrameBuffer& f) {
    const u64 n = u64(f.GetFormat().BytesPerPixel()) * f.GetWidth();
    std::vector<u8> out;
    for (u32 y = 0; y < f.GetHeight(); ++y) out.insert(out.end(), f.GetRowTable()[y], f.GetRowTable()[y] + n);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    CVxBMPFileIO io;
    // An exactly sized copy, so an over-read past the file faults.
    std::unique_ptr<u8[]> copy(new u8[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    Tintora::CVxHeapBuffer plain(copy.get(), size, size);
    if (io.IsMyFormat(plain)) {
        for (u32 policy : {SRenderQuality::kPolicyDefault, SRenderQuality::kPolicy32f}) {
            std::unique_ptr<Tintora::CVxComplexFrameBuffer> f(io.Read(plain, nullptr, SRenderQuality(0, policy), policy == 0));
            // A refusal says why; a success leaves no reason.
            Check((f == nullptr) == (CVxError::GetLastReadError() != nullptr));
            Touch(f.get());
        }
        // The same bytes at every band count.
        std::vector<u8> first;
        for (u32 bands : {1u, 2u, 7u, 0u}) {
            CVxRowBands::SetBandCount(bands);
            std::unique_ptr<Tintora::CVxComplexFrameBuffer> f(io.Read(plain, nullptr, SRenderQuality(), true));
            if (!f) break;
            std::vector<u8> bytes = RowBytes(*f);
            if (bands == 1) first = std::move(bytes);
            Check(bands == 1 || bytes == first);
        }
        CVxRowBands::SetBandCount(0);
    }
    Tintora::CVxSharedBuffer* shared = new Tintora::CVxSharedBuffer(size ? size : 1);
    if (shared->GetData()) {
        if (size) std::memcpy(shared->GetData(), data, size);
        shared->m_nSize = size;
        if (io.IsMyFormat(*shared)) {
            std::unique_ptr<Tintora::CVxComplexFrameBuffer> f(io.Read(*shared, nullptr, SRenderQuality(), true));
            Touch(f.get());
        }
    }
    shared->Release();
    return 0;
}

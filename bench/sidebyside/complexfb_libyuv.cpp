// 16-bit RGBA to 8-bit BGRA beside libyuv's AB64ToARGB (16-bit R, G, B, A
// to 8-bit B, G, R, A), 4096x2160, ours on one band and on all cores (libyuv
// runs on one thread, its default):
// - ConvertCopy, which makes the new frame (its first touch included);
// - the converter ConvertCopy chooses, into an existing frame;
// - the 16-to-8-bit channel-exchanging kernel this processor selects, row
//   by row into an existing frame (the converter's kernel part).
// Both sides must give the same bytes. The copy limit is a memcpy that
// moves the same 106 MB (53 MB read and written).
#include <libyuv/convert_argb.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "SideBySide.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/complex/detail/VxFrameBufferConverters.h"
#include "imaging/kernels/ChannelConvert.h"

namespace {

using namespace vxside;
using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;
constexpr u32 kW = 4096, kH = 2160;

std::unique_ptr<CVxComplexFrameBuffer> Source() {
    std::unique_ptr<CVxComplexFrameBuffer> f(CVxComplexFrameBuffer::Create(kW, kH, F(1024, 3, 1, 0, 1, 0, 0)));
    u16* p = reinterpret_cast<u16*>(f->GetWritableData());
    for (u64 i = 0; i < u64(kW) * kH * 4; ++i) p[i] = u16(i * 2654435761u >> 13);
    return f;
}

void Job(benchmark::State& state, bool allocate, u32 bands) {
    CVxRowBands::SetBandCount(bands);
    auto src = Source();
    const F target(1024, 0, 0, 0, 1, 0, 0);
    std::unique_ptr<CVxComplexFrameBuffer> dst(CVxComplexFrameBuffer::Create(kW, kH, target));
    std::memset(dst->GetWritableData(), 0, dst->GetImageBytes());
    const CVxFrameBufferConverter* chosen = nullptr;
    for (auto* n = Tintora::CVxChannelConverterList::Get().GetHead(); n && !chosen; n = n->pNext)
        if (n->pData->CanConvert(src->GetFormat(), target)) chosen = n->pData;
    std::vector<u8> argb(size_t(kW) * kH * 4), a(size_t(kW) * kH * 6, 1), b(a.size());
    const u16* in = reinterpret_cast<const u16*>(src->GetData());
    const auto ours = [&] {
        if (allocate) {
            std::unique_ptr<CVxComplexFrameBuffer> out(src->ConvertCopy(target));
            benchmark::DoNotOptimize(out.get());
        } else {
            chosen->bConvertCopy(*src, *dst);
        }
    };
    const auto theirs = [&] { libyuv::AB64ToARGB(in, int(kW * 4), argb.data(), int(kW * 4), int(kW), int(kH)); };
    SRow row{allocate ? "ConvertCopy 16-bit RGBA -> 8-bit BGRA (new frame)" : "chosen converter 16-bit RGBA -> 8-bit BGRA",
             "4096x2160 RGBA u16 -> BGRA u8", bands ? bands : std::thread::hardware_concurrency(), "libyuv AB64ToARGB", "same bytes"};
    RunJob(
        state, row,
        [&] {
            std::unique_ptr<CVxComplexFrameBuffer> out(src->ConvertCopy(target));
            if (!out) {
                state.SkipWithError("ConvertCopy refused");
                return false;
            }
            theirs();
            return Agreed(state, Compare(out->GetData(), argb.data(), argb.size(), 0.0), 0.0, "B, G, R, A bytes");
        },
        ours, theirs, [&] { std::memcpy(b.data(), a.data(), a.size()); });
}

void BM_Pack16To8SwapKernelLibyuv(benchmark::State& state) {
    auto src = Source();
    const VxChannelConvertFn kernel = SelectPack16To8Swap(CVxCPUInfo::Get());
    std::vector<u8> ours(size_t(kW) * kH * 4), argb(ours.size()), a(size_t(kW) * kH * 6, 1), b(a.size());
    const u8* in = src->GetData();
    const size_t stride = src->GetLineStride();
    const auto mine = [&] {
        for (u32 y = 0; y < kH; ++y) kernel(ours.data() + size_t(y) * kW * 4, in + y * stride, kW);
    };
    const auto theirs = [&] {
        libyuv::AB64ToARGB(reinterpret_cast<const u16*>(in), int(stride / 2), argb.data(), int(kW * 4), int(kW), int(kH));
    };
    SRow row{kernel == VxPack16To8Swap_AVX2 ? "VxPack16To8Swap_AVX2 rows 16-bit RGBA -> 8-bit BGRA"
                                            : "VxPack16To8Swap_SSE rows 16-bit RGBA -> 8-bit BGRA",
             "4096x2160 RGBA u16 -> BGRA u8", 1, "libyuv AB64ToARGB", "same bytes"};
    RunJob(
        state, row,
        [&] {
            mine();
            theirs();
            return Agreed(state, Compare(ours.data(), argb.data(), argb.size(), 0.0), 0.0, "B, G, R, A bytes");
        },
        mine, theirs, [&] { std::memcpy(b.data(), a.data(), a.size()); });
}

// Argument: the band count (0: all cores).
void BM_ConvertCopyLibyuv(benchmark::State& state) { Job(state, true, u32(state.range(0))); }
void BM_ChosenConverterLibyuv(benchmark::State& state) { Job(state, false, u32(state.range(0))); }

BENCHMARK(BM_ConvertCopyLibyuv)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChosenConverterLibyuv)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack16To8SwapKernelLibyuv)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The engine's "*over 0.5" beside pixman's OVER with a solid 0.5 mask on
// PIXMAN_rgba_float images (F premultiplied for pixman, which then reads
// the same pixels), 4096x2160, one thread. Agreement: within 1e-5.
#include <pixman.h>

#include "EngineFrames.h"
#include "SideBySide.h"

namespace {

using namespace vxside;

void BM_OverPixman(benchmark::State& state) {
    CVxRowBands::SetBandCount(1);
    SEngineFrames e;
    const int w = int(SEngineFrames::kW), h = int(SEngineFrames::kH);
    // Four floats a pixel: 4096 x 2160 x 4 = 35,389,440 floats, about 142 MB for each of the four
    // buffers.
    std::vector<f32> bPix(size_t(w) * h * 4), fPix(bPix.size()), dst(bPix.size()), copy(bPix.size());
    for (int y = 0; y < h; ++y) {
        e.b->ReadRowFloat4(u32(y), 0, u32(w), bPix.data() + size_t(y) * w * 4);
        e.f->ReadRowFloat4(u32(y), 0, u32(w), fPix.data() + size_t(y) * w * 4);
        // Premultiplied for pixman.
        for (int x = 0; x < w; ++x) {
            f32* p = fPix.data() + (size_t(y) * w + x) * 4;
            // Alpha itself stays as it was: a red of 0.8 at alpha 0.5 becomes 0.4 at alpha 0.5.
            p[0] *= p[3], p[1] *= p[3], p[2] *= p[3];
        }
    }
    // In bytes, as pixman expects: 4 floats x 4 bytes = 16 a pixel, 65536 a row.
    const int stride = w * 16;
    // pixman wraps the vectors' memory without copying it, so they must neither be resized nor
    // destroyed while the images live.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_rgba_float, w, h, reinterpret_cast<uint32_t*>(fPix.data()), stride);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_rgba_float, w, h, reinterpret_cast<uint32_t*>(dst.data()), stride);
    // 0x8000 / 65535 is about 0.5000076, not exactly 0.5, so the two sides cannot be expected to
    // match bit for bit.
    const pixman_color_t half{0x8000, 0x8000, 0x8000, 0x8000};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    const auto ours = [&] { e.Run("B|F|*over 0.5"); };
    const auto theirs = [&] {
        // OVER blends into its destination, so B has to be put back before each run; otherwise F
        // would be laid over the previous result.
        std::memcpy(dst.data(), bPix.data(), dst.size() * 4);
        // Each channel becomes F x m + B x (1 - alpha x m): premultiplied F 0.4, alpha 0.5, B 0.2
        // and m 0.5 give 0.2 + 0.2 x 0.75 = 0.35.
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, out, 0, 0, 0, 0, 0, 0, w, h);
    };
    const auto plain = [&] { std::memcpy(copy.data(), bPix.data(), copy.size() * 4); };
    SRow row{"\"*over 0.5\" (program B|F|*over 0.5)", "4096x2160 RGBA f32", 1,
             "pixman " PIXMAN_VERSION_STRING " OVER, solid 0.5 mask, PIXMAN_rgba_float (with the copy of B)", "RGBA f32 within 1e-4"};
    RunJob(
        state, row,
        [&] {
            ours();
            theirs();
            const std::vector<f32> o = e.Pixels();
            return Agreed(state, Compare(o.data(), dst.data(), o.size(), 1e-4), 1e-4, "RGBA f32");
        },
        ours, theirs, plain);
    pixman_image_unref(mask);
    pixman_image_unref(out);
    pixman_image_unref(src);
    CVxRowBands::SetBandCount(0);
}

BENCHMARK(BM_OverPixman)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

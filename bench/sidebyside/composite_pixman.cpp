// Compositing beside pixman: an alpha blit of a premultiplied source
// (PIXMAN_OP_OVER, a8r8g8b8, whose memory order is our B, G, R, A), a solid
// fill (pixman_fill) and a blended solid rectangle (OVER of a solid
// premultiplied colour), at 1920x1080 and 3840x2160, one thread (both
// sides run on the calling thread). Agreement: within 1 code per sample
// (the two sides round the division by 255 differently).
#include <pixman.h>

#include "CompositeFrames.h"
#include "SideBySide.h"

namespace {

using namespace vxside;

struct SPixman {
    explicit SPixman(SCompositeFrames& f) {
        // pixman reads the source through a row pointer and stride: our
        // frame is one block with a fixed stride.
        const u8* row0 = f.SourceRow(0);
        const int stride = f.uHeight > 1 ? int(f.SourceRow(1) - row0) : int(f.uWidth * 4);
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(f.uWidth), int(f.uHeight), reinterpret_cast<uint32_t*>(const_cast<u8*>(row0)),
                                       stride);
        dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(f.uWidth), int(f.uHeight), reinterpret_cast<uint32_t*>(f.theirs.data()),
                                       int(f.uWidth * 4));
    }
    ~SPixman() {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }
    pixman_image_t* src;
    pixman_image_t* dst;
};

u32 Size(benchmark::State& state, u32& h) {
    const u32 w = state.range(0) ? 3840 : 1920;
    h = state.range(0) ? 2160 : 1080;
    return w;
}

void BM_BlitOverPixman(benchmark::State& state) {
    u32 h;
    const u32 w = Size(state, h);
    SCompositeFrames f(w, h);
    SPixman p(f);
    const auto ours = [&] { f.ours->BlitFrom(*f.source, {0, 0}, nullptr, true); };
    const auto theirs = [&] { pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, int(w), int(h)); };
    SRow row{"alpha blit (BlitFrom, premultiplied OVER)", f.Text(), 1, "pixman " PIXMAN_VERSION_STRING " PIXMAN_OP_OVER",
             "BGRA u8 within 1 code"};
    RunJob(
        state, row,
        [&] {
            f.Reset();
            ours();
            theirs();
            const std::vector<u8> o = f.OursPacked();
            return Agreed(state, Compare(o.data(), f.theirs.data(), o.size(), 1.0), 1.0, "BGRA u8");
        },
        ours, theirs, [&] { f.Copy(); });
}

void BM_FillRectPixman(benchmark::State& state) {
    u32 h;
    const u32 w = Size(state, h);
    SCompositeFrames f(w, h);
    const CVxRect all(0, 0, i32(w), i32(h));
    const u32 colour = 0xFF336699;
    const auto ours = [&] { f.ours->FillRect(all, colour, nullptr); };
    const auto theirs = [&] {
        pixman_fill(reinterpret_cast<uint32_t*>(f.theirs.data()), int(w), 32, 0, 0, int(w), int(h), colour);
    };
    SRow row{"solid fill (FillRect)", f.Text(), 1, "pixman " PIXMAN_VERSION_STRING " pixman_fill", "BGRA u8 exact"};
    RunJob(
        state, row,
        [&] {
            f.Reset();
            ours();
            theirs();
            const std::vector<u8> o = f.OursPacked();
            return Agreed(state, Compare(o.data(), f.theirs.data(), o.size(), 0.0), 0.0, "BGRA u8");
        },
        ours, theirs, [&] { f.Copy(); });
}

void BM_BlendRectPixman(benchmark::State& state) {
    u32 h;
    const u32 w = Size(state, h);
    SCompositeFrames f(w, h);
    SPixman p(f);
    const CVxRect all(0, 0, i32(w), i32(h));
    const u32 colour = 0x80336699;  // A, R, G, B, not premultiplied
    // pixman's solid colours are 16 bits a channel and premultiplied.
    const auto premultiplied = [](u32 v) { return uint16_t(v * 257.0 * 0x80 / 255.0 + 0.5); };
    const pixman_color_t c{premultiplied(0x33), premultiplied(0x66), premultiplied(0x99), 0x8080};
    pixman_image_t* solid = pixman_image_create_solid_fill(&c);
    const auto ours = [&] { f.ours->BlendRect(all, colour, nullptr); };
    const auto theirs = [&] { pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, p.dst, 0, 0, 0, 0, 0, 0, int(w), int(h)); };
    SRow row{"blended rectangle (BlendRect, solid OVER)", f.Text(), 1, "pixman " PIXMAN_VERSION_STRING " solid OVER",
             "BGRA u8 within 1 code"};
    RunJob(
        state, row,
        [&] {
            f.Reset();
            ours();
            theirs();
            const std::vector<u8> o = f.OursPacked();
            return Agreed(state, Compare(o.data(), f.theirs.data(), o.size(), 1.0), 1.0, "BGRA u8");
        },
        ours, theirs, [&] { f.Copy(); });
    pixman_image_unref(solid);
}

BENCHMARK(BM_BlitOverPixman)->ArgName("uhd")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRectPixman)->ArgName("uhd")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendRectPixman)->ArgName("uhd")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// 3D LUTs beside OpenColorIO: a 33^3 cube applied trilinearly to a
// 4096x2160 float RGBA frame (ours through CVxColorTransformation::Apply,
// theirs through a Lut3DTransform's CPU processor with linear
// interpolation), on one thread and in 8 row bands on the same executor; and
// reading .cube texts of 33^3 and 65^3 entries (ours from memory, theirs from
// the file to a processor with its caches cleared each time).
#include <OpenColorIO/OpenColorIO.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "BenchSupport.h"
#include "SideBySide.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/luts/VxColorTransformation.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

using namespace vxside;

// One RGBA float frame of this size is 4096 * 2160 * 4 = 35,389,440 floats, or 141,557,760 bytes,
// so the three vectors of SFrames take about 425 MB together.
constexpr u32 kWidth = 4096, kHeight = 2160;

// The source is only read once it is built. The other two are worked on in place, so whoever needs
// fresh input must copy the source over them first.
struct SFrames {
    std::vector<f32> source, ours, theirs;
    SFrames() : source(size_t(kWidth) * kHeight * 4) {
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kWidth; ++x) {
                for (int c = 0; c < 4; ++c) source[(size_t(y) * kWidth + x) * 4 + c] = vxbench::LutSourceSample(x, y, c, kWidth, kHeight);
            }
        ours = theirs = source;
    }
    size_t Bytes() const { return source.size() * 4; }
};

// Built on the first call and kept until exit, so the runs with 1 and 8 threads share the same
// buffers and the source is computed once.
SFrames& Frames() {
    static SFrames f;
    return f;
}

// The cube is loaded once, on first use, and stays for the life of the process. Callers get a
// reference and must not release it. A failed load aborts, since nothing could be compared without
// it.
CVxColorTransformation& Ours() {
    static CVxColorTransformation* t = [] {
        auto* ct = new CVxColorTransformation;
        if (!ct->Load(CVxString(vxbench::CubeText(33).c_str()), nullptr, true, true)) std::abort();
        return ct;
    }();
    return *t;
}

// Fills the other side's LUT from our loaded table instead of reading the text a second time. Both
// sides then interpolate between the same 33^3 values, and a difference in the result comes from
// applying them, not from parsing.
OCIO::ConstCPUProcessorRcPtr Theirs() {
    const Tintora::CVx3DLUT& table = *Ours().GetTable();
    auto lut = OCIO::Lut3DTransform::Create(33);
    for (u32 b = 0; b < 33; ++b)
        for (u32 g = 0; g < 33; ++g)
            for (u32 r = 0; r < 33; ++r) {
                const f32* e = table.GetEntry(r, g, b);
                lut->setValue(r, g, b, e[0], e[1], e[2]);
            }
    lut->setInterpolation(OCIO::INTERP_LINEAR);
    auto config = OCIO::Config::CreateRaw();
    return config->getProcessor(lut)->getDefaultCPUProcessor();
}

// Each band gets rows b up to but not including e. Rows 270 to 540, for example, start at float
// 270 * 4096 * 4 = 4,423,680 and cover 270 * 4096 = 1,105,920 pixels. Bands write separate rows
// and share one transformation.
void ApplyOurs(SFrames& f, u32 bands) {
    vxbench::InBands(bands, kHeight, [&](u32 b, u32 e) { Ours().Apply(&f.ours[size_t(b) * kWidth * 4], u64(e - b) * kWidth); });
}

void ApplyTheirs(const OCIO::ConstCPUProcessorRcPtr& cpu, SFrames& f, u32 bands) {
    vxbench::InBands(bands, kHeight, [&](u32 b, u32 e) {
        // The descriptor wraps the band's memory without copying it, so apply overwrites these
        // rows in place.
        OCIO::PackedImageDesc img(&f.theirs[size_t(b) * kWidth * 4], kWidth, e - b, 4);
        cpu->apply(img);
    });
}

void BM_CubeApplyOpenColorIO(benchmark::State& state) {
    SFrames& f = Frames();
    const u32 bands = u32(state.range(0));
    const auto cpu = Theirs();
    std::vector<f32> copyTarget(f.source.size());
    SRow row{"33^3 cube, trilinear", "4096x2160 RGBA f32 in place", bands,
             "OpenColorIO " + std::string(OCIO::GetVersion()) + " Lut3D linear", "RGB f32 within 1e-5"};
    RunJob(
        state, row,
        [&] {
            // The frames are shared between runs and still hold the output of the last one, so
            // both must start again from the source.
            f.ours = f.source;
            f.theirs = f.source;
            ApplyOurs(f, bands);
            ApplyTheirs(cpu, f, bands);
            return Agreed(state, Compare(f.ours.data(), f.theirs.data(), f.ours.size(), 1e-5), 1e-5, "RGBA f32");
        },
        [&] { ApplyOurs(f, bands); }, [&] { ApplyTheirs(cpu, f, bands); },
        [&] {
            vxbench::InBands(bands, kHeight, [&](u32 b, u32 e) {
                // The copy baseline moves one whole frame in the same bands; 16 is the bytes in a
                // pixel of four floats.
                std::memcpy(&copyTarget[size_t(b) * kWidth * 4], &f.source[size_t(b) * kWidth * 4], size_t(e - b) * kWidth * 16);
            });
        });
}
BENCHMARK(BM_CubeApplyOpenColorIO)->ArgNames({"threads"})->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CubeReadOpenColorIO(benchmark::State& state) {
    const u32 n = u32(state.range(0));
    const std::string text = vxbench::CubeText(n);
    char path[] = "/tmp/vxsbs_cubeXXXXXX.cube";
    // The 5 is the length of ".cube". mkstemps replaces only the six X before it, so the name
    // keeps the extension by which OpenColorIO finds the format.
    const int fd = mkstemps(path, 5);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        state.SkipWithError("cannot write the cube file");
        return;
    }
    close(fd);
    auto config = OCIO::Config::CreateRaw()->createEditableCopy();
    // With the processor cache on, repeated calls could hand back the processor already built
    // instead of building it again.
    config->setProcessorCacheFlags(OCIO::PROCESSOR_CACHE_OFF);
    auto file = OCIO::FileTransform::Create();
    file->setSrc(path);
    file->setInterpolation(OCIO::INTERP_LINEAR);
    Tintora::CVx3DLUT table;
    // Declared outside the lambda so that the check can apply the processor that the last read
    // produced.
    OCIO::ConstCPUProcessorRcPtr cpu;
    auto theirs = [&] {
        OCIO::ClearAllCaches();
        cpu = config->getProcessor(file)->getDefaultCPUProcessor();
    };
    std::vector<char> copyTarget(text.size());
    SRow row{std::to_string(n) + "^3 .cube read", std::to_string(text.size() / 1000) + " kB text", 1,
             "OpenColorIO " + std::string(OCIO::GetVersion()) + " file to CPU processor, caches cleared", "17^3 grid within 1e-5"};
    RunJob(
        state, row,
        [&] {
            if (!table.Parse(text.data(), text.size(), false, 0, false)) return false;
            theirs();
            std::vector<f32> a, b;
            // Sample points are 1/16 apart. On a lattice spanning 0 to 1 that is every second
            // entry of 33 and every fourth of 65, so the 17^3 = 4913 pixels mainly test the values
            // read, not the interpolation.
            for (u32 z = 0; z < 17; ++z)
                for (u32 y = 0; y < 17; ++y)
                    for (u32 x = 0; x < 17; ++x) a.insert(a.end(), {x / 16.0f, y / 16.0f, z / 16.0f, 1.0f});
            b = a;
            table.Apply(a.data(), a.size() / 4);
            OCIO::PackedImageDesc img(b.data(), long(b.size() / 4), 1, 4);
            cpu->apply(img);
            return Agreed(state, Compare(a.data(), b.data(), a.size(), 1e-5), 1e-5, "17^3 grid");
        },
        [&] { table.Parse(text.data(), text.size(), false, 0, false); }, theirs,
        [&] { std::memcpy(copyTarget.data(), text.data(), text.size()); });
    // Removed only after RunJob returns, because each call of theirs opens the file again.
    unlink(path);
}
BENCHMARK(BM_CubeReadOpenColorIO)->ArgNames({"size"})->Arg(33)->Arg(65)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

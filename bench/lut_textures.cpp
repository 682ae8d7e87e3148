// LUT textures on the CPU device and on llvmpipe. Goals: a cached device
// copy (pvOnDevice of a texture or a lookup table) and a cached
// BindLookupTexture allocate nothing and take under 0.2 us; an uncached 33^3
// upload, and the transposed upload of a lookup table of the same bytes
// (35 rows), at most 1.1x a memcpy of those bytes ("ratio" = copy time /
// upload time, so at least 0.91); CreateGLTexture of a 33^3 cube at most
// 1.05x a hand-written glTexImage3D of the same data on the same context.
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "BenchSupport.h"
#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/gpuengine/detail/VxLookupTextures.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgAssetCache.h"
#include "platform/opengl/HeadlessContext.h"

// Every allocation of the program is counted, so a hit can show it makes none.
namespace {
std::atomic<unsigned long long> g_allocations{0};
}
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Tintora;

void FillCube(CVx3DLUT& t, u32 n) {
    t.Allocate(n, true);
    for (u64 i = 0; i < t.GetEntryCount() * 4; ++i) t.GetData()[i] = f32(i % 1000) / 1000.0f;
}

struct SLookupTable {
    CVxScriptParser script;
    CVxMetaDataStorage layer;
    CVxShaderLookupTable table{1};
    explicit SLookupTable(u32 rows) {
        std::string swizzle;
        for (u32 r = 0; r < rows; ++r) swizzle += (r ? "," : "") + std::to_string(r) + "r";
        // One channel a function: one function per row.
        for (u32 r = 0; r < rows; ++r) table.AddFunction(CVxShaderLookupTable::kFade, (std::to_string(r) + "r").c_str(), "a,b,c,d");
        table.Update(&script, &layer, "Bench", nullptr);
    }
};

void AllocationCounter(benchmark::State& state, unsigned long long before) {
    state.counters["allocations_per_call"] = double(g_allocations.load() - before) / double(state.iterations());
}

void BM_TextureDeviceCopyHit(benchmark::State& state) {
    auto device = std::make_shared<KG::Device>();
    CVx3DLUT cube;
    FillCube(cube, 33);
    CVxKGTexture texture(cube, device);
    auto first = texture.pvOnDevice(device, false);
    const auto before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(texture.pvOnDevice(device, false));
    AllocationCounter(state, before);
    state.counters["hit"] = texture.pvOnDevice(device, false) == first;
}
BENCHMARK(BM_TextureDeviceCopyHit);

void BM_LookupTableDeviceCopyHit(benchmark::State& state) {
    auto device = std::make_shared<KG::Device>();
    SLookupTable t(3);
    auto first = pvOnDevice(device, &t.table, true);
    const auto before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(pvOnDevice(device, &t.table, true));
    AllocationCounter(state, before);
    state.counters["hit"] = pvOnDevice(device, &t.table, true) == first;
}
BENCHMARK(BM_LookupTableDeviceCopyHit);

void BM_BindLookupTextureHit(benchmark::State& state) {
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(3);
    CVx3DLUT cube;
    FillCube(cube, 33);
    CVxKGTexture texture(cube, device);
    auto memory = texture.pvOnDevice(device, false);
    const auto key = texture.GetCacheKey(false, true);
    KG::TextureRef out, array;
    BindLookupTexture(device, nullptr, "texture2_3D", "Bench", memory.get(), key, LUTByteSize(cube), 33 * 16, 33, 33, 33,
                      kLookupTextureFormat, out, array);
    const KG::TextureRef first = out;
    const auto before = g_allocations.load();
    for (auto _ : state) {
        BindLookupTexture(device, nullptr, "texture2_3D", "Bench", memory.get(), key, LUTByteSize(cube), 33 * 16, 33, 33, 33,
                          kLookupTextureFormat, out, array);
        benchmark::DoNotOptimize(out.get());
    }
    AllocationCounter(state, before);
    state.counters["hit"] = out == first;
}
BENCHMARK(BM_BindLookupTextureHit);

// The upload of a miss: allocation, fill and cache entry; the cache is
// emptied between calls. Beside a memcpy of the same bytes into a warm buffer.
void BM_Upload33Cube(benchmark::State& state) {
    auto device = std::make_shared<KG::Device>();
    CVx3DLUT cube;
    FillCube(cube, 33);
    CVxKGTexture texture(cube, device);
    std::vector<u8> target(cube.GetByteSize());
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(target.data(), cube.GetData(), target.size()); },
        [&] {
            device->GetAssetCache()->Clear();
            benchmark::DoNotOptimize(texture.pvOnDevice(device, false));
        },
        16);
    state.SetBytesProcessed(i64(state.iterations()) * 16 * i64(cube.GetByteSize()));
}
BENCHMARK(BM_Upload33Cube)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b)->Unit(benchmark::kMicrosecond); });

void BM_UploadTransposedLookupTable(benchmark::State& state) {
    auto device = std::make_shared<KG::Device>();
    SLookupTable t(35);  // 573 KB, the size of a 33^3 cube
    std::vector<u8> target(u64(t.table.GetRowCount()) * CVxShaderLookupTable::kBytesPerRow);
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(target.data(), t.table.GetRows(), target.size()); },
        [&] {
            device->GetAssetCache()->Clear();
            benchmark::DoNotOptimize(pvOnDevice(device, &t.table, true));
        },
        16);
    state.counters["rows"] = t.table.GetRowCount();
}
BENCHMARK(BM_UploadTransposedLookupTable)->Apply([](benchmark::internal::Benchmark* b) {
    vxbench::Alternated(b)->Unit(benchmark::kMicrosecond);
});

// On llvmpipe: the library's upload beside the same glTexImage3D written
// out, each into a fresh texture name.
void BM_CreateGLTexture33(benchmark::State& state) {
    headlessgl::Context context;
    if (!context.Ok()) {
        state.SkipWithError(("no headless OpenGL context: " + context.Why()).c_str());
        return;
    }
    VxLoadGLExtensions();
    CVx3DLUT cube;
    FillCube(cube, 33);
    const GLint format = IsGLExtensionSupported("GL_ARB_texture_float") ? GL_RGBA16F_ARB : GL_RGBA8;
    auto fresh = [] {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_3D, name);
        return name;
    };
    auto done = [](GLuint name) {
        glFinish();
        glDeleteTextures(1, &name);
    };
    vxbench::TimeAlternately(
        state,
        [&] {
            const GLuint name = fresh();
            Tintora::glTexImage3D(GL_TEXTURE_3D, 0, format, 33, 33, 33, 0, GL_RGBA, GL_FLOAT, cube.GetData());
            done(name);
        },
        [&] {
            const GLuint name = fresh();
            benchmark::DoNotOptimize(cube.CreateGLTexture(GL_TEXTURE_3D));
            done(name);
        });
}
BENCHMARK(BM_CreateGLTexture33)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b)->Unit(benchmark::kMicrosecond); });

}  // namespace

int main(int argc, char** argv) { return vxbench::Main(argc, argv); }

// Baking a grading into a lookup table: an identity lattice of colours
// rendered through the grading on the CPU engine.
#include <atomic>
#include <cstdio>
#include <new>
#include <vector>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/detail/VxEngineSupport.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxCompDataProvider.h"

// Turns a colour grading into a table by treating the table as a picture: the lattice is filled
// with identity colours, copied row by row into a float image, rendered by the engine through a
// short program, and read back into the same array. The render works on a copy of the grading, so
// removing masked layers and renaming leave the caller's object alone. A null result means
// failure, and by then a caller's buffer may already hold the plain lattice.
VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {
// Only uniqueness matters, so a relaxed increment is enough to give bakes on different threads
// different names.
std::atomic<u32> g_BakeSerial{0};
}

void VxFillBakeLattice(f32* lattice, bool is3D, u32 size, u32 order) {
    // Dividing by size - 1 puts the last entry at 1.0, so size must be at least 2; size 3 gives 0,
    // 0.5 and 1. The caller checks this.
    const f64 step = 1.0 / f64(size - 1);
    if (!is3D) {
        for (u32 i = 0; i < size; ++i) lattice[size_t(i) * 3] = lattice[size_t(i) * 3 + 1] = lattice[size_t(i) * 3 + 2] = f32(i * step);
        return;
    }
    // Channels of the fastest, middle and slowest index.
    u32 fast = 0, mid = 1, slow = 2;
    // With size 3, entry 1 is (0.5, 0, 0) for order 0 but (0, 0, 0.5) for order 1; entry 3 is (0,
    // 0, 0.5) for order 2.
    if (order == 1) {
        fast = 2, mid = 1, slow = 0;
    } else if (order == 2) {
        fast = 0, mid = 2, slow = 1;
    }
    f32* p = lattice;
    for (u32 s = 0; s < size; ++s)
        for (u32 m = 0; m < size; ++m)
            for (u32 f = 0; f < size; ++f, p += 3) {
                p[fast] = f32(f * step);
                p[mid] = f32(m * step);
                p[slow] = f32(s * step);
            }
}

f32* VxRenderGradingOnCPU(CVxCPUCompositingEngine* engine, CVxGradingParamStorage* grading, bool is3D, u32 size, f32* buffer, u32 order,
                          const CVxString& lutName, const std::vector<CVx3DLUT*>* luts) {
    if (!engine || !grading) return nullptr;
    // Size 1 has no step; larger tables than the LUT model holds are refused.
    if (size < 2 || size > (is3D ? kVxMaxBakeCubeSize : kVxMaxBake1DSize)) return nullptr;
    const u64 entries = is3D ? u64(size) * size * size : u64(size);
    // A cube becomes an image with one row per pair of slower indices: size 33 renders as 33 by
    // 1089 pixels, and pixel (x, y) is entry y * 33 + x.
    const u32 rows = is3D ? size * size : 1;
    f32* lattice = buffer;
    if (!lattice) lattice = new (std::nothrow) f32[entries * 3];
    if (!lattice) return nullptr;
    // Frees only an array allocated here; a caller's buffer stays with the caller.
    auto fail = [&]() -> f32* {
        if (lattice != buffer) delete[] lattice;
        return nullptr;
    };
    VxFillBakeLattice(lattice, is3D, size, order);

    CVxComplexFrameBuffer image, output;
    if (!image.Allocate(size, rows, VxWorkingFormat(size, true), nullptr) ||
        !output.Allocate(size, rows, VxWorkingFormat(size, true), nullptr))
        return fail();
    std::vector<f32> row(size_t(size) * 4);
    for (u32 y = 0; y < rows; ++y) {
        const f32* src = lattice + size_t(y) * size * 3;
        for (u32 x = 0; x < size; ++x) {
            row[size_t(x) * 4 + 0] = src[x * 3 + 0];
            row[size_t(x) * 4 + 1] = src[x * 3 + 1];
            row[size_t(x) * 4 + 2] = src[x * 3 + 2];
            row[size_t(x) * 4 + 3] = 1.0f;
        }
        image.WriteRowFloat4(y, 0, size, row.data(), true);
    }

    // Masks cannot be baked into a table: masked layers leave the copy.
    auto* copy = new CVxGradingParamStorage(*grading);
    // Counting down keeps the indices still to be visited valid after a removal. Group markers
    // stay even when masked.
    for (u32 i = copy->GetLayerCount(); i-- > 0;) {
        const CVxShaderParamStorage* layer = copy->GetLayer(i);
        if (!layer || layer->GetEffectName().StartsWith("__Group")) continue;
        if (layer->GetMaskMode() != 0 || layer->GetVectorMask() != 0) copy->RemoveLayer(i);
    }
    // A name of its own: the program text cannot be broken by the grading's name.
    char name[48];
    std::snprintf(name, sizeof name, "*gradingbake%u", g_BakeSerial.fetch_add(1, std::memory_order_relaxed));
    copy->SetName(name);
    bool ok = false;
    {
        // The provider's scope ends before the copy is released, so it never outlives the grading
        // it was given.
        CVxSimpleCompDataProvider provider;
        provider.SetFrameBuffer("buffer", &image, nullptr);
        provider.SetGrading(copy->GetName(), copy);
        if (luts)
            for (CVx3DLUT* lut : *luts)
                if (lut) provider.SetLUT(lut->GetTitle(), lut);
        // The text reads operands first, for example "buffer|*gradingbake0|Film|*lut": the LUT is
        // named before the operator that takes two inputs.
        CVxString program("buffer|");
        program += copy->GetName();
        if (!lutName.IsEmpty()) {
            program += "|";
            program += lutName;
            program += "|*lut";
        }
        const u32 renderSize[2] = {size, rows};
        // A texture warning counts as failure even when the render succeeds, since the table would
        // lack that texture's effect.
        ok = engine->bRender(program, &provider, renderSize, renderSize, nullptr, &output, nullptr, nullptr, false, 0, false, 1.0, 2) &&
             engine->GetTextureWarning() == 0;
    }
    copy->Release();
    if (!ok) return fail();
    for (u32 y = 0; y < rows; ++y) {
        output.ReadRowFloat4(y, 0, size, row.data());
        f32* dst = lattice + size_t(y) * size * 3;
        for (u32 x = 0; x < size; ++x) {
            dst[x * 3 + 0] = row[size_t(x) * 4 + 0];
            dst[x * 3 + 1] = row[size_t(x) * 4 + 1];
            dst[x * 3 + 2] = row[size_t(x) * 4 + 2];
        }
    }
    return lattice;
}

}  // namespace Tintora

VX_NAMESPACE_END

// LUTs as textures: a generated 33^3 cube uploaded into an OpenGL texture
// on the headless context and read back, and a three-row lookup table
// bound on every API kind of the CPU device, with the pushes of a launch
// that reads it.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Demo.h"
#include "DemoFixtures.h"
#include "imaging/foundation/gl/VxGLExtensions.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/gpuengine/detail/VxLookupTextures.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/textures/VxOpenGLTexture.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/moxcore/MoxAssert.h"
#include "platform/opengl/HeadlessContext.h"

namespace {

using namespace Tintora;

// Runs two separate checks. One uploads a generated cube through CVxOpenGLTexture, reads the
// texture back as floats and compares it with the cube's own data on the CPU. The other evaluates
// a lookup table once, then takes it through upload, binding, launch and printing of the recorded
// pushes for API numbers 0 to 4. The table and the kernel are shared by the five passes, while the
// device, the uploaded rows and the textures belong to a single pass. A failed step makes the
// result non-zero, but the size of the read-back difference is only printed.
int CubeOnOpenGL() {
    headlessgl::Context context;
    if (!context.Ok()) {
        std::printf("no headless OpenGL context: %s\n", context.Why().c_str());
        return 1;
    }
    CVx3DLUT cube;
    // Indices run from 0 to 32, so dividing by 32.0f spans exactly 0 to 1; the float divisor also
    // avoids integer division. Index 16 on each axis gives about 0.574 for red (0.5 to the power
    // 0.8) and 0.5 for green and blue.
    if (!vxdemo::FillCube(cube, 33, [](u32 r, u32 g, u32 b, f32* e) {
            e[0] = std::pow(r / 32.0f, 0.8f);
            e[1] = g / 32.0f;
            e[2] = 1.0f - b / 32.0f;
        }))
        return 1;
    CVxOpenGLTexture texture(cube);
    if (!texture.GetTexture()) return 1;
    // glGetTexImage writes the whole level without knowing the buffer's size, so there must be
    // room for four floats per entry: 33^3 = 35937 entries make 143748 floats.
    std::vector<f32> back(cube.GetEntryCount() * 4);
    glBindTexture(GL_TEXTURE_3D, texture.GetTexture());
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_FLOAT, back.data());
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    f32 worst = 0;
    // A small difference is normal, since the texture may store less precision than the floats:
    // rounding to 8 bits alone can move a value by up to 1/510, about 0.002.
    for (u64 i = 0; i < back.size(); ++i) worst = std::max(worst, std::fabs(back[i] - cube.GetData()[i]));
    std::printf("33^3 cube as OpenGL texture %u (%s): largest difference read back %.6g\n", texture.GetTexture(),
                format == GL_RGBA16F_ARB ? "RGBA16F" : "RGBA8", worst);
    return 0;
}

int LookupTableOnEveryAPI() {
    VxInstallDeviceEngine();
    CVxScriptParser script;
    CVxMetaDataStorage layer;
    CVxShaderLookupTable table(1);
    table.AddFunction(CVxShaderLookupTable::kHLSRange, "0r,1g,2b", "v0,v1,v2,v3");
    char error[256];
    // Gives v0.x to v3.x the values 0.25, 0.5, 0.75 and 1. The names match the argument list
    // passed to AddFunction, and they are set before Update receives the script.
    for (int v = 0; v < 4; ++v) script.SetVariable(("v" + std::to_string(v) + ".x").c_str(), error, 0.25 * (v + 1));
    table.Update(&script, &layer, "DemoTable", nullptr);
    std::printf("lookup table of %u rows bound as \"texture1_2D\" (1024 x %u texels, transposed):\n", table.GetRowCount(),
                table.GetRowCount());
    moxcore::debug::SetAssertSink([](const moxcore::debug::AssertReport& r) { std::printf("  assertion: %s\n", r.message.c_str()); });
    const auto kernel = KG::RegisterKernel("DemoLookup", "ShaderKernel_DemoLookup", KernelSignatureOf<TextureArgs>(), nullptr);
    for (i32 api = 0; api <= 4; ++api) {
        auto device = std::make_shared<KG::Device>();
        device->SetAPI(api);
        device->SetLaunchMode(KG::LaunchMode::Record);
        // Held until the end of the pass, because the texture can be bound directly on this memory
        // instead of on a copy.
        std::shared_ptr<void> rows = pvOnDevice(device, &table, true);
        moxcore::utility::Guid key;
        table.GetBoundTextureKey(&key);
        KG::TextureRef texture, array;
        // A texel takes 16 bytes, so three table rows give 48 bytes per texture row and 1024 * 48
        // = 49152 bytes in total. Being transposed, the texture is as wide as the table has rows
        // and 1024 high.
        const u32 rowBytes = table.GetRowCount() * 16;
        if (!rows || !BindLookupTexture(device, nullptr, "texture1_2D", "DemoLookup", rows.get(), key, 1024 * rowBytes, rowBytes,
                                        table.GetRowCount(), 1024, 0, kLookupTextureFormat, texture, array)) {
            std::printf("  API %d: the binding failed\n", api);
            return 1;
        }
        void* out = device->GetDeviceMemoryAllocator()->Allocate(64 * 64 * 16, 0, 0);
        const KernelArgs<TextureArgs> record(reinterpret_cast<u64>(out), 0, texture, 64, kLookupTextureFormat, 64, 64);
        // 4 x 4 groups of 16 x 16 cover the 64 x 64 output, which at 16 bytes a pixel fills the
        // 65536 bytes allocated above.
        if (const i32 r = LaunchKernel(device, kernel, TextureArgs{}, {4, 4, 1}, {16, 16, 1}, record); Failed(r)) {
            std::printf("  API %d: the launch failed (%d)\n", api, r);
            return 1;
        }
        const auto records = device->GetLaunchRecords();
        if (records.empty()) return 1;
        // The array is tested first; without one, an address equal to that of the uploaded rows
        // shows that no copy was made.
        std::printf("  API %d: texture %ux%u, %s; pushes:", api, texture->width, texture->height,
                    array                                                                ? "copied into an array"
                    : texture->memory == reinterpret_cast<KG::DeviceAddress>(rows.get()) ? "bound on the memory"
                                                                                         : "copied into an image");
        for (u32 i = 0; i < records[0].pushCount; ++i) {
            const KG::PushRecord& p = records[0].pushes[i];
            u64 word = 0;
            // The word is zeroed and at most 8 bytes are copied, so a 4-byte push prints without
            // stray upper bytes and a longer one shows just its first 8.
            std::memcpy(&word, p.bytes, p.size < 8 ? p.size : 8);
            const char* kind = p.kind == KG::PushKind::Memory ? "mem" : p.kind == KG::PushKind::Texture ? "tex" : "val";
            std::printf(" %s/%u=0x%llx", kind, p.size, (unsigned long long)word);
        }
        std::printf("\n");
        device->GetDeviceMemoryAllocator()->Free(out, nullptr);
    }
    moxcore::debug::SetAssertSink({});
    return 0;
}

int LUTTextures() { return CubeOnOpenGL() || LookupTableOnEveryAPI(); }

}  // namespace

VX_DEMO_SECTION("lut textures", 85, LUTTextures);

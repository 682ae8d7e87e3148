// Composition programs from documents and hosts: any text, raw or built
// from the steps' grammar, renders or fails with a table code, and leaves
// the calibration cache within its bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/geometry/VxFraming.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxFloatingWindow.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/markup/VxCompDataProvider.h"

namespace {

using vxfuzz::Check;
using namespace VX_NAMESPACE::Tintora;

// Builds one small scene and renders each input's program against it, then checks the result and
// its error code. The scene and the engine are static, so both live on from one input to the next,
// and the cache bound is checked on an engine that has already run earlier programs. An input is
// either taken as the program text itself or, after a 0xFF byte, spelled out from the table of
// steps.
struct SWorld {
    std::unique_ptr<CVxComplexFrameBuffer> mosaic, framed, output;
    CVx3DLUT lut;
    CVxGradingParamStorage* grading = new CVxGradingParamStorage();
    CVxFloatingWindow window;
    CVxFraming framing;
    // Declared last so that it is destroyed first, while the buffers, LUT and window it was given
    // still exist.
    CVxSimpleCompDataProvider provider;

    SWorld() {
        SVxFrameBufferFormat f(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float, SVxFrameBufferFormat::kOrderRGB, 0,
                               0, 0, 0);
        f.SetAlignedLineStride(16);
        mosaic.reset(CVxComplexFrameBuffer::Create(16, 8, f));
        framed.reset(CVxComplexFrameBuffer::Create(16, 8, f));
        output.reset(CVxComplexFrameBuffer::Create(16, 8, f));
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 16; ++x) {
                const f32 p[4] = {x / 16.0f, y / 8.0f, 0.5f, 1.0f};
                mosaic->SetPixel(x, y, p);
                framed->SetPixel(x, y, p);
            }
        mosaic->m_bMosaic = true;
        mosaic->m_uMosaicPattern = CVxFrameBuffer::kMosaicRGGB;
        // A full size of twice the stored 16 x 8 in each direction, so the two sizes differ for
        // this input.
        framed->m_uFullWidth = 32;
        framed->m_uFullHeight = 16;
        lut.Allocate(4, true);
        framing.m_bEnable = 1;
        // These names must match the entries in kSteps, or the grammar no longer reaches the
        // objects.
        provider.SetFrameBuffer("mosaic", mosaic.get(), nullptr);
        provider.SetFrameBuffer("framed", framed.get(), nullptr);
        provider.SetLUT("L", &lut);
        provider.SetGrading("G", grading);
        provider.SetFloatingWindow("*fwindow w", &window);
    }
    ~SWorld() {
        // Detached before the release, so the provider is not left holding this pointer when it is
        // destroyed after this body.
        provider.SetGrading("G", nullptr);
        grading->Release();
    }
};

// Picked by index modulo the table's length, so adding or moving an entry changes what saved
// inputs mean. With 28 entries, byte 30 picks index 2, "L".
const char* const kSteps[] = {"mosaic",
                              "framed",
                              "L",
                              "G",
                              "?",
                              "*push",
                              "*pop",
                              "*flip",
                              "*flipv",
                              "*opxform",
                              "*stretchleft 0.5",
                              "*stretchrightH 0.25",
                              "*stretchtop 1",
                              "*stretchbottom 0",
                              "*rgb 0.1,0.2",
                              "*rgb nan,1e308",
                              "*fwindow w",
                              "*noop",
                              "*over 0.5",
                              "*overp 1",
                              "*fade 0.25",
                              "*lut",
                              "*readout",
                              "*over!",
                              "*mask1",
                              "/dev/zero",
                              "../../etc/passwd",
                              "/tmp"};

// Zero is not in the list, so a render that fails without setting a code aborts too, as do gaps
// such as 7 and 16.
bool IsTableCode(u32 code) {
    switch (code) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 17:
        case 20:
        case 21:
        case 255:
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    static SWorld world;
    static CVxCPUCompositingEngine engine;
    std::string program;
    // 0xFF occurs in no valid UTF-8 text, so ordinary programs take the raw branch. Bytes FF 00 07
    // give "mosaic|*flip"; FF alone gives an empty program.
    if (size && data[0] == 0xFF) {
        // Grammar: each byte after the first picks a step.
        for (size_t i = 1; i < size; ++i) {
            if (i > 1) program += '|';
            program += kSteps[data[i] % (sizeof kSteps / sizeof *kSteps)];
        }
    } else {
        program.assign(reinterpret_cast<const char*>(data), size);
    }
    // The length is passed explicitly because raw input may contain zero bytes.
    CVxString text(program.c_str(), u32(program.size()));
    const u32 renderSize[2] = {16, 8};
    const u32 frameSize[2] = {16, 8};
    const bool ok = engine.bRender(text, &world.provider, renderSize, frameSize, nullptr, world.output.get(), nullptr, nullptr, false, 0,
                                   true, size % 2 ? 0.5 : 1.0, 2);
    Check(ok ? engine.GetRenderError() == 0 : IsTableCode(engine.GetRenderError()));
    Check(engine.GetCalibrationLUTCount() <= CVxCPUCompositingEngine::kMaxCalibrationLUTs);
    return 0;
}

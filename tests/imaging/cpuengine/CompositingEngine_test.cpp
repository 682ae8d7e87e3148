// The CPU compositing engine: programs and their error codes, operands,
// blends, the LUT step, caches and the engine object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/VxCPUShaderMachine.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/foundation/threads/detail/VxThread.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxFloatingWindow.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/script/VxScriptParser.h"

using namespace VX_NAMESPACE;
using namespace VX_NAMESPACE::Tintora;
using Engine = CVxCPUCompositingEngine;

namespace {

// The constructor gets a stride of 0 and SetAlignedLineStride then works it out from the width.
// The zero orientation flag makes the rows bottom-up, so tests address pixels by coordinates and
// not by memory position.
SVxFrameBufferFormat Float4(u32 w) {
    SVxFrameBufferFormat f(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float, SVxFrameBufferFormat::kOrderRGB, 0, 0,
                           0, 0);
    f.SetAlignedLineStride(w);
    return f;
}

// Pixel (x, y) = (x, y, k, 1) scaled by 1/16, or one colour.
std::unique_ptr<CVxComplexFrameBuffer> Frame(u32 w, u32 h, f32 k = 0.5f, const f32* colour = nullptr) {
    std::unique_ptr<CVxComplexFrameBuffer> f(CVxComplexFrameBuffer::Create(w, h, Float4(w)));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            // Sixteenths are exact in a float, which lets tests compare with EXPECT_EQ. Pixel (3,
            // 2) is (0.1875, 0.125, 0.5, 1). A given colour must point to four floats.
            const f32 p[4] = {x / 16.0f, y / 16.0f, k, 1.0f};
            f->SetPixel(x, y, colour ? colour : p);
        }
    return f;
}

// Returns the pixel by value as an array, so that four components compare in a single EXPECT_EQ.
std::array<f32, 4> Px(const CVxComplexFrameBuffer& f, u32 x, u32 y) {
    std::array<f32, 4> p{};
    f.GetPixel(x, y, p.data());
    return p;
}

// One engine, a provider that knows an 8 x 4 frame as "buffer", and an output. The output starts
// with the same ramps as the buffer but 0 in the third component, so it is the 0.5 there that
// proves a write.
struct Rig {
    Engine engine;
    CVxSimpleCompDataProvider provider;
    std::unique_ptr<CVxComplexFrameBuffer> buffer = Frame(8, 4);
    std::unique_ptr<CVxComplexFrameBuffer> output = Frame(8, 4, 0.0f);
    u32 size[2] = {8, 4};
    // The provider is given a raw pointer while the Rig owns the frame. A test that replaces the
    // frame has to register the new one.
    Rig() { provider.SetFrameBuffer("buffer", buffer.get(), nullptr); }
    bool Run(const char* program, bool readout = false, f64 pixelSize = 1.0) {
        CVxString p(program);
        // The same size is passed as render area and as frame size. The result tells success; the
        // reason for a failure stays in the engine's error code.
        return engine.bRender(p, &provider, size, size, nullptr, output.get(), nullptr, nullptr, false, 0, readout, pixelSize, 2);
    }
};

std::string TempFile(const char* name, const std::string& content) {
    std::string path = std::string(::testing::TempDir()) + name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Builds a cube with red varying fastest; n must be at least 2, since positions are divided by n -
// 1. The channels get a square root, a half ramp and an inversion, so a mixed-up axis shows: for n
// = 3, entry (1, 2, 0) is 0.707107 0.500000 1.000000.
std::string CubeText(u32 n) {
    std::string s = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                char line[96];
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", std::sqrt(r / f64(n - 1)), g / f64(n - 1) * 0.5, 1.0 - b / f64(n - 1));
                s += line;
            }
    return s;
}

// Sets the engine's abort flag, or throws, when asked for a frame.
class CHostileProvider : public CVxSimpleCompDataProvider {
public:
    // Borrowed engine to abort; null means no abort. When throwIt is set it takes effect first,
    // and the flag is not touched.
    Engine* abortEngine = nullptr;
    bool throwIt = false;
    CVxFrameBuffer* GetFrameBuffer(const CVxString& name) override {
        if (throwIt) throw std::runtime_error("injected");
        // The flag goes up in the middle of the render, and the frame is still delivered, so the
        // engine has to notice the abort by itself.
        if (abortEngine) abortEngine->SetAbort(true);
        return CVxSimpleCompDataProvider::GetFrameBuffer(name);
    }
};

}  // namespace

// A new engine reports no error and already has its six built-in operators, the baseline for the
// operator counts further down.
TEST(CompositingEngine, FreshEngineAndReadoutHandles) {
    Engine e;
    EXPECT_EQ(e.GetEngineKind(), 3u);
    EXPECT_TRUE(e.IsAvailable());
    EXPECT_EQ(e.GetRenderError(), 0u);
    EXPECT_EQ(e.GetTextureWarning(), 0u);
    EXPECT_EQ(e.GetPassCounter(), 0u);
    EXPECT_TRUE(e.GetRenderErrorMessage()->IsEmpty());
    EXPECT_EQ(e.GetOperatorCount(), 6u);
    CVxThread a, b;
    EXPECT_EQ(e.GetInputTextureBuffer(&a, 2), nullptr);
    // Readout targets are told apart by thread and unit together: b on unit 2 does not replace a
    // on unit 2, and asking for b on unit 3 finds nothing.
    e.SetInputTexture(&a, 2, false);
    e.SetInputTexture(&b, 2, true);
    EXPECT_NE(e.GetInputTextureBuffer(&b, 2), nullptr);
    EXPECT_NE(e.GetInputTextureBuffer(&b, 2), e.GetInputTextureBuffer(&a, 2));
    EXPECT_EQ(e.GetInputTextureBuffer(&b, 3), nullptr);
}

TEST(CompositingEngine, ErrorCodes) {
    // The header promises 4 * 4 * 4 = 64 entries but a short line and a word follow, so the file
    // exists yet cannot be read as a cube.
    const std::string corrupt = TempFile("engine_corrupt.cube", "LUT_3D_SIZE 4\n1 2\nnonsense\n");
    const std::string missing = std::string(::testing::TempDir()) + "engine_missing.cube";
    const std::string lutFile = TempFile("engine_ok.cube", CubeText(3));
    // Codes separate the stages: 2 is a bad stretch argument, 6 an unknown operator, 10 an
    // operator without enough usable operands. For *lut, 5 means too few operands, 14 an operand
    // that is no LUT, 15 a file that cannot be read as one, and 17 a name that leads to nothing. A
    // LUT left as the final result gives 21.
    const struct {
        std::string program;
        u32 code;
    } cases[] = {
        {"buffer|*stretch left 0.5", 2},
        {"buffer|*stretchleft 2", 2},
        {"buffer|*stretchfoo 0.5", 2},
        {"buffer|*stretchleft nan", 2},
        {"*push", 3},
        {"buffer|*pop", 4},
        {"buffer|*lut", 5},
        {"buffer|*foo", 6},
        {"buffer|*fwindow none", 8},
        {"?|*stretchleft 0.5", 10},
        {"buffer|*over 1", 10},
        {"*opxform", 10},
        {"?|*fwindow w", 10},
        {"buffer|buffer|*lut", 14},
        {"buffer|?|*lut", 14},
        {"buffer|" + corrupt + "|*lut", 15},
        {"buffer|/tmp|*lut", 15},
        {"buffer|/dev/zero|*lut", 15},
        {"buffer|" + missing + "|*lut", 17},
        {"buffer|../../etc/passwd|*lut", 17},
        {"buffer|" + std::string(4096, 'x') + "|*lut", 17},
        {lutFile, 21},
    };
    for (const auto& c : cases) {
        // A fresh Rig for each program, so no cached table or earlier error code can influence the
        // next case.
        Rig r;
        EXPECT_FALSE(r.Run(c.program.c_str())) << c.program;
        EXPECT_EQ(r.engine.GetRenderError(), c.code) << c.program;
    }
    Rig r;
    EXPECT_FALSE(r.Run("*readout", true));  // with readout off the step vanishes
    EXPECT_EQ(r.engine.GetRenderError(), 10u);
    CVxString empty;
    // Code 1 covers requests that cannot start: here an empty program, and below a missing output
    // buffer.
    EXPECT_FALSE(r.engine.bRender(empty, &r.provider, r.size, r.size, nullptr, r.output.get(), nullptr, nullptr, false, 0, false, 1.0, 2));
    EXPECT_EQ(r.engine.GetRenderError(), 1u);
    CVxString prog("buffer");
    EXPECT_FALSE(r.engine.bRender(prog, &r.provider, r.size, r.size, nullptr, nullptr, nullptr, nullptr, false, 0, false, 1.0, 2));
    EXPECT_EQ(r.engine.GetRenderError(), 1u);
}

TEST(CompositingEngine, GradingWindowAbortAndExceptionCodes) {
    Rig r;
    auto* g = new CVxGradingParamStorage();
    r.provider.SetGrading(g->GetName(), g);
    // The program consists of the grading's name alone, so the grading has no picture to work on
    // and the render ends with 9.
    EXPECT_FALSE(r.Run(g->GetName().GetText()));
    EXPECT_EQ(r.engine.GetRenderError(), 9u);

    // The floating window's pass writes frame-size rows: another size is refused, nothing pushed.
    auto* window = new CVxFloatingWindow();
    r.provider.SetFloatingWindow("*fwindow w", window);
    window->Release();  // the provider holds its own
    // The frame size 16 x 8 differs from the render size 8 x 4, which is what triggers the
    // refusal.
    u32 frame[2] = {16, 8};
    CVxString p("buffer|*fwindow w");
    EXPECT_FALSE(r.engine.bRender(p, &r.provider, r.size, frame, nullptr, r.output.get(), nullptr, nullptr, false, 0, false, 1.0, 2));
    EXPECT_EQ(r.engine.GetRenderError(), 11u);
    g->Release();

    CHostileProvider hostile;
    hostile.SetFrameBuffer("buffer", r.buffer.get(), nullptr);
    // The same program serves both failures: an abort raised while an operand is fetched gives 20,
    // and an exception thrown by the provider is caught and becomes 255.
    CVxString abortProgram("buffer|buffer|*over 1");
    hostile.abortEngine = &r.engine;
    EXPECT_FALSE(
        r.engine.bRender(abortProgram, &hostile, r.size, r.size, nullptr, r.output.get(), nullptr, nullptr, false, 0, false, 1.0, 2));
    EXPECT_EQ(r.engine.GetRenderError(), 20u);
    hostile.abortEngine = nullptr;
    hostile.throwIt = true;
    EXPECT_FALSE(
        r.engine.bRender(abortProgram, &hostile, r.size, r.size, nullptr, r.output.get(), nullptr, nullptr, false, 0, false, 1.0, 2));
    EXPECT_EQ(r.engine.GetRenderError(), 255u);
}

// An abort noticed in the last step still reports failure with code 20, although the picture has
// been written by then.
TEST(CompositingEngine, AbortDuringLastStepWritesOutputFirst) {
    Rig r;
    CHostileProvider hostile;
    hostile.SetFrameBuffer("buffer", r.buffer.get(), nullptr);
    hostile.abortEngine = &r.engine;
    r.engine.SetAbort(true);  // cleared by the set-up
    CVxString p("buffer");
    EXPECT_FALSE(r.engine.bRender(p, &hostile, r.size, r.size, nullptr, r.output.get(), nullptr, nullptr, false, 0, false, 1.0, 2));
    EXPECT_EQ(r.engine.GetRenderError(), 20u);
    // The output began with 0 in the third component, so equality with the buffer proves that the
    // write took place.
    EXPECT_EQ(Px(*r.output, 3, 2), Px(*r.buffer, 3, 2));
    // A flag raised between two renders has no effect on the next one, because each render clears
    // it at the start.
    r.engine.SetAbort(true);
    EXPECT_TRUE(r.Run("buffer"));
}

TEST(CompositingEngine, ProgramsShareEliminateAndRun) {
    {
        Rig r;
        ASSERT_TRUE(r.Run("buffer"));
        // A program that leaves its operand unchanged copies no pixels: the output takes over the
        // storage of the buffer.
        EXPECT_EQ(r.output->GetStorage(), r.buffer->GetStorage());
        EXPECT_EQ(r.engine.GetOutputCopies(), 0u);
    }
    // The expected pass counts show what is optimised away. Blending an operand over its own
    // pushed copy costs nothing, even with a *noop in between or different capitals, while two
    // separate fetches of "buffer" need one real pass. Empty steps are skipped.
    const struct {
        const char* program;
        u32 passes;
    } cases[] = {
        {"buffer||*noop", 0},
        {"buffer|*push|*pop|*over 1", 0},
        {"buffer|*push|*noop|*pop|*over 1", 0},
        {"buffer|*push|*NOOP|*pop|*over! 1", 0},
        {"buffer|buffer|*over 1", 1},
        {"buffer|*readout|*readout", 0},
        {"?", 0},
    };
    for (const auto& c : cases) {
        Rig r;
        EXPECT_TRUE(r.Run(c.program)) << c.program << " " << r.engine.GetRenderError();
        EXPECT_EQ(r.engine.GetPassCounter(), c.passes) << c.program;
        // Blending an opaque frame over itself gives the frame back, so each program with a
        // picture must reproduce the buffer. "?" supplies none and is left out of this comparison.
        if (c.program[0] != '?') EXPECT_EQ(Px(*r.output, 5, 3), Px(*r.buffer, 5, 3)) << c.program;
    }
    Rig r;
    // "?" succeeds without a picture, so the output must keep the pixels it had before.
    const auto before = Px(*r.output, 1, 1);
    EXPECT_TRUE(r.Run("?"));
    EXPECT_EQ(Px(*r.output, 1, 1), before);
}

TEST(CompositingEngine, SolidColourBottomOperandAndStretch) {
    Rig r;
    // Components that are not given default to 0.5, alpha included.
    ASSERT_TRUE(r.Run("*rgb 1,0.5"));
    EXPECT_EQ(Px(*r.output, 7, 3), (std::array<f32, 4>{1, 0.5f, 0.5f, 0.5f}));
    // Spaces around numbers are accepted and the unreadable x falls back to 0.5. Two operands
    // remain without a blend, and the solid colour at the bottom is the one delivered.
    ASSERT_TRUE(r.Run("*rgb 0.25, 0.5 ,x,1|buffer"));  // the bottom is written
    EXPECT_EQ(Px(*r.output, 0, 0), (std::array<f32, 4>{0.25f, 0.5f, 0.5f, 1}));
    // Colours accept values a stretch would refuse: nan passes through, and 1e308 exceeds the
    // float range and becomes infinity.
    ASSERT_TRUE(r.Run("*rgb nan,1e308"));
    EXPECT_TRUE(std::isnan(Px(*r.output, 0, 0)[0]));
    EXPECT_TRUE(std::isinf(Px(*r.output, 0, 0)[1]));

    // 16 wide so the left half is 8 columns; a horizontal ramp shows the map.
    Rig s;
    s.buffer = Frame(16, 4);
    s.output = Frame(16, 4, 0.0f);
    s.size[0] = 16;
    // Registered again, because the Rig's constructor handed over a pointer to the 8 x 4 frame
    // that has just been replaced.
    s.provider.SetFrameBuffer("buffer", s.buffer.get(), nullptr);
    ASSERT_TRUE(s.Run("buffer|*stretchleftH 0.5")) << s.engine.GetRenderError();
    // Output column x shows source column x / 2: a slope of half the source's.
    const f32 slope = (Px(*s.output, 11, 1)[0] - Px(*s.output, 3, 1)[0]) / 8.0f;
    EXPECT_NEAR(slope, 0.5f / 16.0f, 1e-3);
    // Even the last output column must still come from the left half, around source column 7.5.
    EXPECT_LT(Px(*s.output, 15, 1)[0], 8.5f / 16.0f);
}

TEST(CompositingEngine, InputTransforms) {
    // A 960-wide frame of nominal 1920 at pixel size 1 scales by 2: a 4x2
    // frame of nominal 8x4 fills the 8x4 render area.
    Rig r;
    auto small = Frame(4, 2, 0.5f);
    // The nominal size says how large the frame would be in full. Nominal width over real width,
    // times the pixel size, gives the scale: 8 / 4 * 1 = 2.
    small->m_uFullWidth = 8;
    small->m_uFullHeight = 4;
    r.provider.SetFrameBuffer("small", small.get(), nullptr);
    ASSERT_TRUE(r.Run("small"));
    // Alpha serves as the coverage test, since the frame is opaque and uncovered output is 0.
    EXPECT_GT(Px(*r.output, 0, 0)[3], 0.5f);
    EXPECT_GT(Px(*r.output, 6, 2)[3], 0.5f);
    // At pixel size 0.5 the scale is 1: the frame sits in the centre.
    ASSERT_TRUE(r.Run("small", false, 0.5));
    EXPECT_EQ(Px(*r.output, 0, 0)[3], 0.0f);
    EXPECT_GT(Px(*r.output, 4, 2)[3], 0.5f);
}

TEST(CompositingEngine, OperandsDeferredAndTransforms) {
    Engine e;
    // Operator names are found whatever their capitals.
    CVxCPUCompositingEngine::COperator* noop = e.FindOperator("*NoOp");
    CVxCPUCompositingEngine::COperator* fade = e.FindOperator("*fade");
    ASSERT_TRUE(noop && fade);
    Engine::COperandInstance inst(new Engine::COperand(&e, nullptr, false));
    // An empty list of deferred steps does not count as "only no-ops"; at least one must be
    // present, and a single other operator makes the answer false again.
    EXPECT_FALSE(Engine::HasOnlyNoopDeferred(inst));
    inst.m_Deferred.push_back({noop, 0.0});
    EXPECT_TRUE(Engine::HasOnlyNoopDeferred(inst));
    inst.m_Deferred.push_back({fade, 0.0});
    EXPECT_FALSE(Engine::HasOnlyNoopDeferred(inst));

    const f32 red[4] = {1, 0, 0, 1};
    // A solid operand creates its own frame, here 4 x 2, filled with the colour.
    Engine::COperand solid(&e, red, 0, 0, 4, 2);
    ASSERT_NE(solid.GetFrameBuffer(), nullptr);
    EXPECT_EQ(solid.GetFrameBuffer()->GetWidth(), 4u);
    EXPECT_EQ(solid.GetFrameBuffer()->GetHeight(), 2u);
    EXPECT_EQ(Px(*static_cast<CVxComplexFrameBuffer*>(solid.GetFrameBuffer()), 3, 1), (std::array<f32, 4>{1, 0, 0, 1}));
}

// Follows what happens to a provider's frame when an operand changes it: the operand gets a frame
// of its own and the provider's bytes stay as they were.
TEST(CompositingEngine, ApplyTransformMakeOwnedMirrorAndFlip) {
    Rig r;
    ASSERT_TRUE(r.Run("buffer"));  // sets the render size
    auto src = Frame(8, 4);
    // A byte copy of the complete buffer, padding included, compared at the end after every block
    // has worked on the same source.
    std::vector<u8> before(src->GetData(), src->GetData() + src->GetBufferSize());
    {
        // The last argument marks the frame as borrowed. ApplyTransform replaces it with an owned
        // one even when nothing has to move, as the unchanged pixel shows.
        auto* op = new Engine::COperand(&r.engine, src.get(), true);
        ASSERT_TRUE(op->ApplyTransform());
        auto* owned = dynamic_cast<CVxComplexFrameBuffer*>(op->GetFrameBuffer());
        ASSERT_TRUE(owned && owned != src.get());
        EXPECT_FALSE(op->IsBorrowed());
        EXPECT_EQ(Px(*owned, 6, 2), Px(*src, 6, 2));
        op->Release();
    }
    {
        // A crop half outside the area is clipped; outside it the pixels are 0.
        auto* op = new Engine::COperand(&r.engine, src.get(), true);
        // Crop values count inwards from each edge, so a negative right value reaches outwards.
        // Columns 0 to 3 are cut away, and the result keeps the full width of 8.
        op->GetTransform().crop.left = 4;
        op->GetTransform().crop.right = -4;  // reaches past the right edge
        ASSERT_TRUE(op->ApplyTransform());
        auto* c = static_cast<CVxComplexFrameBuffer*>(op->GetFrameBuffer());
        EXPECT_EQ(c->GetWidth(), 8u);
        EXPECT_EQ(Px(*c, 1, 1), (std::array<f32, 4>{0, 0, 0, 0}));
        EXPECT_GT(Px(*c, 6, 1)[3], 0.0f);
        op->Release();
    }
    {
        // Mirroring a shared operand mirrors every instance; the provider's buffer stays.
        Engine::COperandInstance a(new Engine::COperand(&r.engine, src.get(), true));
        Engine::COperandInstance b(a);
        a.GetOperand()->MirrorHorizontal();
        // Fetched after the mirroring, which swapped the borrowed frame for an owned one. Reading
        // it through b shows that both instances refer to the same operand.
        auto* c = static_cast<CVxComplexFrameBuffer*>(b.GetOperand()->GetFrameBuffer());
        EXPECT_EQ(Px(*c, 0, 1), Px(*src, 7, 1));
        const u8* data = c->GetData();
        const auto top = Px(*c, 2, 0);
        // The flip reverses the order of the rows and not the data: of four rows, the former row 0
        // is now row 3, at the same address.
        b.GetOperand()->FlipVertical();
        EXPECT_EQ(c->GetData(), data);  // no pixel moved
        EXPECT_EQ(Px(*c, 2, 3), top);
    }
    EXPECT_EQ(std::vector<u8>(src->GetData(), src->GetData() + src->GetBufferSize()), before);
}

// A mosaic operand is developed before it is placed.
TEST(CompositingEngine, MosaicOperandsAreDebayered) {
    // DeBayer needs an installed pass runner; without one it returns null.
    VxInstallCPUShaderMachine();
    Rig r;
    ASSERT_TRUE(r.Run("buffer"));  // sets the render size
    using F = SVxFrameBufferFormat;
    std::unique_ptr<CVxComplexFrameBuffer> mosaic(
        CVxComplexFrameBuffer::Create(8, 4, F(F::kTypeIntensity, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 8; ++x) {
            // The format has one channel, so the first value is the sample and the others fill up
            // the four that SetPixel reads.
            const f32 v[4] = {f32((x * 7 + y * 3) % 11) / 11.0f, 0, 0, 1};
            mosaic->SetPixel(x, y, v);
        }
    mosaic->m_bMosaic = true;
    mosaic->m_uMosaicPattern = 1;
    // The reference comes from a direct DeBayer at full quality. The mosaic is as large as the
    // render area, so placing it moves nothing and the pixels must match exactly.
    std::unique_ptr<CVxComplexFrameBuffer> developed(mosaic->DeBayer(nullptr, nullptr));
    ASSERT_TRUE(developed);
    auto* op = new Engine::COperand(&r.engine, mosaic.get(), true);
    ASSERT_TRUE(op->ApplyTransform());
    auto* placed = static_cast<CVxComplexFrameBuffer*>(op->GetFrameBuffer());
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 8; ++x) EXPECT_EQ(Px(*placed, x, y), Px(*developed, x, y)) << x << "," << y;
    op->Release();
}

// Checks the arithmetic of the blends together with the centring of operands smaller than the
// render area.
TEST(CompositingEngine, BlendsPlaceAndMix) {
    const f32 fColour[4] = {0.2f, 0.1f, 0.0f, 0.5f};
    const f32 bColour[4] = {1, 1, 1, 1};
    const f32 opaque[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // With B all ones, a fade by 0.25 gives 0.75 * 1 + 0.25 * 0.2 = 0.8 in red. For overp, F is
    // taken as premultiplied: 0.2 + (1 - 0.5) * 1 = 0.7. Without a number the amount is 0 and B
    // shows unchanged.
    const struct {
        const char* program;
        const f32* f;
        u32 fw, fh;
        std::array<f32, 4> inside, outside;
    } cases[] = {
        {"B|F|*fade 0.25", fColour, 4, 2, {0.8f, 0.775f, 0.75f, 0.875f}, {1, 1, 1, 1}},
        {"B|F|*over 1", opaque, 4, 2, {0.25f, 0.5f, 0.75f, 1}, {1, 1, 1, 1}},
        {"B|F|*overp 1", fColour, 4, 2, {0.7f, 0.6f, 0.5f, 1}, {1, 1, 1, 1}},
        {"B|F|*over", opaque, 4, 2, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"B|F|*fade", opaque, 4, 2, {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        Rig r;
        auto B = Frame(6, 4, 0, bColour);    // centred: columns 1..6
        auto F = Frame(c.fw, c.fh, 0, c.f);  // columns 2..5, rows 1..2
        r.provider.SetFrameBuffer("B", B.get(), nullptr);
        r.provider.SetFrameBuffer("F", F.get(), nullptr);
        ASSERT_TRUE(r.Run(c.program)) << c.program;
        // The three points lie inside F, inside B but outside F, and outside both.
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(Px(*r.output, 3, 1)[k], c.inside[k], 1e-6) << c.program;
            EXPECT_NEAR(Px(*r.output, 1, 0)[k], c.outside[k], 1e-6) << c.program;
            EXPECT_EQ(Px(*r.output, 0, 0)[k], 0.0f) << c.program;  // outside both
        }
        EXPECT_EQ(Px(*B, 3, 1)[0], 1.0f);  // the provider's buffer is untouched
    }
    // An odd, larger F gives its centre: (9 - 8) / 2 truncates to 0.
    Rig r;
    // The height works the same way, (5 - 4) / 2 = 0, so output pixels carry the same coordinates
    // as those of F.
    auto F = Frame(9, 5);
    r.provider.SetFrameBuffer("F", F.get(), nullptr);
    ASSERT_TRUE(r.Run("buffer|F|*over 1"));
    EXPECT_EQ(Px(*r.output, 0, 0), Px(*F, 0, 0));
    EXPECT_EQ(Px(*r.output, 7, 3), Px(*F, 7, 3));
}

// Compares the *lut step with the shader pass run directly, for a 1D table, a cube, and a cube
// behind a 1D shaper.
TEST(CompositingEngine, LUTStepMatchesThePasses) {
    auto cube = std::make_shared<CVx3DLUT>();
    ASSERT_TRUE(cube->LoadFromMemory(CubeText(33).data(), CubeText(33).size(), false, 0, true));
    CVx3DLUT oneD;
    ASSERT_TRUE(oneD.Allocate(16, false));
    for (u32 i = 0; i < 16; ++i) {
        f32* e = oneD.GetEntry(i);
        // A different curve for each channel, so that a lookup taken from the wrong channel gives
        // a wrong colour.
        e[0] = std::sqrt(i / 15.0f), e[1] = i / 30.0f, e[2] = 1 - i / 15.0f, e[3] = 1;
    }
    auto shaper = std::make_shared<CVx3DLUT>();
    ASSERT_TRUE(shaper->Allocate(1024, false));
    for (u32 i = 0; i < 1024; ++i) {
        f32* e = shaper->GetEntry(i);
        e[0] = e[1] = e[2] = std::pow(i / 1023.0f, 0.8f), e[3] = 1;
    }
    // The shaper is attached to a copy; the plain cube must stay without one for its own case.
    CVx3DLUT combined(*cube);
    combined.SetSubTable(shaper);
    const struct {
        CVx3DLUT* lut;
        const char* pass;
    } cases[] = {{&oneD, "QUORAN.LUT.1D"}, {cube.get(), "QUORAN.LUT.3D"}, {&combined, "QUORAN.LUT.1D3D"}};
    for (const auto& c : cases) {
        Rig r;
        r.size[0] = 32;
        // The ramp is 32 columns wide and reaches 31 / 16 = 1.9375, so inputs above the tables'
        // range of 0 to 1 are compared as well.
        r.buffer = Frame(32, 4);
        r.output = Frame(32, 4, 0.0f);
        r.provider.SetFrameBuffer("buffer", r.buffer.get(), nullptr);
        r.provider.SetLUT("L", c.lut);
        // A fade by 0 keeps the bottom picture, so the LUT step sees the same pixels as the direct
        // pass, which reads the buffer itself.
        ASSERT_TRUE(r.Run("buffer|*rgb 0,0,0,0|*fade 0|L|*lut")) << c.pass << " " << r.engine.GetRenderError();
        // The pass alone over the same pixels.
        const CVx3DLUT* first = c.lut->GetSubTable() ? c.lut->GetSubTable() : c.lut;
        CVxScriptParser parser;
        const char* names[] = {"__scale1.x", "__scale1.y", "__scale1.z", "__offset1.x", "__offset1.y", "__offset1.z"};
        for (int k = 0; k < 3; ++k) parser.SetVariable(names[k], nullptr, first->GetTextureScale()[k]);
        for (int k = 0; k < 3; ++k) parser.SetVariable(names[3 + k], nullptr, first->GetTextureOffset()[k]);
        // A scale of 1 and an offset of 0 leave the fourth component unchanged.
        parser.SetVariable("__scale1.w", nullptr, 1.0);
        parser.SetVariable("__offset1.w", nullptr, 0.0);
        CVxCPUShaderContext ctx;
        const u32 n = c.lut->GetSize();
        // With a shaper, the shaper takes slot 1 and the cube moves to slot 2; a table used alone
        // sits in slot 1.
        if (c.lut->GetSubTable()) {
            ASSERT_TRUE(ctx.BindTexture(2, n, n, n, kVxTexture3D, 4, c.lut->GetData(), 0));
            ASSERT_TRUE(ctx.BindTexture(1, 1024, 1, 1, kVxTexture1D, 4, shaper->GetData(), 0));
        } else if (c.lut->Is3D()) {
            ASSERT_TRUE(ctx.BindTexture(1, n, n, n, kVxTexture3D, 4, c.lut->GetData(), 0));
        } else {
            ASSERT_TRUE(ctx.BindTexture(1, n, 1, 1, kVxTexture1D, 4, c.lut->GetData(), 0));
        }
        auto expect = Frame(32, 4, 0.0f);
        const CVxString pass(c.pass);
        // Both routes run the same pass with the same uniforms, which is why the pixels are
        // compared for equality and not within a tolerance.
        ASSERT_TRUE(ctx.RunPasses(expect.get(), r.buffer.get(), &pass, 1, &parser, 0, 1.0f, nullptr, 0, 0, nullptr, 0));
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 32; ++x) EXPECT_EQ(Px(*r.output, x, y), Px(*expect, x, y)) << c.pass << " " << x << "," << y;
    }
}

// Checks that a table file is loaded once, and that the cache drops an entry when it exceeds its
// limit.
TEST(CompositingEngine, CalibrationLUTsAreCachedAndBounded) {
    Rig r;
    const std::string text = CubeText(2);
    std::vector<std::string> files;
    // The loop includes the limit itself, making one file more than the cache may hold. The
    // contents are identical, so the entries can differ by path alone.
    for (u32 i = 0; i <= Engine::kMaxCalibrationLUTs; ++i)
        files.push_back(TempFile(("engine_cal" + std::to_string(i) + ".cube").c_str(), text));
    ASSERT_TRUE(r.Run(("buffer|" + files[0] + "|*lut").c_str())) << r.engine.GetRenderError();
    ASSERT_TRUE(r.Run(("buffer|" + files[0] + "|*lut").c_str()));
    EXPECT_EQ(r.engine.GetCalibrationLoads(), 1u);
    // The last of these files overflows the cache, and the entry that has gone unused longest,
    // file 0, has to make room.
    for (u32 i = 1; i <= Engine::kMaxCalibrationLUTs; ++i) ASSERT_TRUE(r.Run(("buffer|" + files[i] + "|*lut").c_str()));
    EXPECT_EQ(r.engine.GetCalibrationLUTCount(), Engine::kMaxCalibrationLUTs);
    EXPECT_FALSE(r.engine.HasCalibrationLUT(files[0].c_str()));
    EXPECT_TRUE(r.engine.HasCalibrationLUT(files[1].c_str()));
    for (const auto& f : files) std::remove(f.c_str());
}

TEST(CompositingEngine, ColourSamplesOfALayerlessGrading) {
    Rig r;
    r.size[0] = 4;
    r.size[1] = 2;
    r.buffer = Frame(4, 2);
    r.output = Frame(4, 2, 0.0f);
    r.provider.SetFrameBuffer("buffer", r.buffer.get(), nullptr);
    auto* g = new CVxGradingParamStorage();
    r.provider.SetGrading(g->GetName(), g);
    f32 colour[4];
    CVxString id;
    // Nothing has been queued or rendered yet, so there is no sample to take.
    EXPECT_FALSE(r.engine.TakeColorSample(colour, id));
    r.engine.SetSampledGrading(g, 0);
    // Positions are fractions of the frame: (0.5, 0.5) of 4 x 2 is pixel (2, 1), hence 2 / 16 and
    // 1 / 16. The position 1.0 would be column 4 and is clamped to 3, while 1.5 is dropped.
    r.engine.QueueColorSample(0.5, 0.5, "centre");
    r.engine.QueueColorSample(1.0, 1.0, "corner");
    r.engine.QueueColorSample(1.5, 0.0, "outside");
    ASSERT_TRUE(r.Run(("buffer|" + std::string(g->GetName().GetText())).c_str())) << r.engine.GetRenderError();
    // Samples become available through the render and are handed out in the order they were
    // queued, each one once.
    ASSERT_TRUE(r.engine.TakeColorSample(colour, id));
    EXPECT_STREQ(id.GetText(), "centre");
    EXPECT_EQ(colour[0], 2 / 16.0f);
    EXPECT_EQ(colour[1], 1 / 16.0f);
    ASSERT_TRUE(r.engine.TakeColorSample(colour, id));
    EXPECT_EQ(colour[0], 3 / 16.0f);  // clamped to the last column
    EXPECT_FALSE(r.engine.TakeColorSample(colour, id));
    EXPECT_EQ(Px(*r.output, 1, 1), Px(*r.buffer, 1, 1));  // the operand is unchanged
    g->Release();
}

// Operators made for a grading are kept between renders, so a change to the grading has to remove
// them.
TEST(CompositingEngine, GradingNotificationsDropTheOperator) {
    Rig r;
    auto* g = new CVxGradingParamStorage();
    r.provider.SetGrading(g->GetName(), g);
    const std::string program = "buffer|" + std::string(g->GetName().GetText());
    ASSERT_TRUE(r.Run(program.c_str()));
    EXPECT_TRUE(r.engine.HasOperator(g->GetName()));
    // A layer notice without an object concerns no grading, and the operator stays.
    g_LayerNotifier.ObjectChanged(nullptr);
    EXPECT_TRUE(r.engine.HasOperator(g->GetName()));
    g_GradingNotifier.ObjectChanged(static_cast<CVxUndoData*>(g));
    EXPECT_FALSE(r.engine.HasOperator(g->GetName()));
    // Back to the six built-in operators; the next render makes the grading's operator anew.
    EXPECT_EQ(r.engine.GetOperatorCount(), 6u);
    ASSERT_TRUE(r.Run(program.c_str()));
    EXPECT_TRUE(r.engine.HasOperator(g->GetName()));
    g->Release();
}

// Says when the render first asks for a grading, which it does while it
// holds the engine.
struct SSignallingProvider : CVxSimpleCompDataProvider {
    // Atomic because the rendering thread sets it while the deleting thread polls it.
    std::atomic<bool> asked{false};
    CVxGradingParamStorage* GetGrading(const CVxString& name) override {
        asked.store(true);
        return CVxSimpleCompDataProvider::GetGrading(name);
    }
};

// A deletion notice from another thread must not take an operator away from a running render.
TEST(CompositingEngine, ThreadedDeletionDuringARenderWaits) {
    Engine engine;
    SSignallingProvider provider;
    auto buffer = Frame(8, 4), output = Frame(8, 4, 0.0f);
    provider.SetFrameBuffer("buffer", buffer.get(), nullptr);
    auto* g = new CVxGradingParamStorage();
    provider.SetGrading(g->GetName(), g);
    std::string program = "buffer";
    // The grading is repeated 2000 times to make the render long enough for the notice to arrive
    // while it is running.
    for (int i = 0; i < 2000; ++i) program += "|" + std::string(g->GetName().GetText());
    // The deletion comes once the render has its operator: it waits for the
    // render, then drops the operator.
    std::thread t([&] {
        while (!provider.asked.load()) std::this_thread::yield();
        // Just the notice is sent; the grading itself lives on through the reference held by this
        // test.
        g_GradingNotifier.ObjectDeleted(static_cast<CVxUndoData*>(g));
    });
    CVxString text(program.c_str());
    const u32 size[2] = {8, 4};
    EXPECT_TRUE(engine.bRender(text, &provider, size, size, nullptr, output.get(), nullptr, nullptr, false, 0, false, 1.0, 2));
    // The join comes before the check, because the notice may still be waiting when bRender
    // returns, and before the Release, because the thread uses g.
    t.join();
    EXPECT_FALSE(engine.HasOperator(g->GetName()));
    g->Release();
}

TEST(CompositingEngine, ThreadedReadoutWaitsSharesAndRestarts) {
    Rig r;
    std::atomic<int> runs{0};
    // The threads serve as readout targets, and their bodies count how often they were started.
    // The counter is declared first, so it outlives them.
    CVxThread unit0([&] { runs.fetch_add(1); });
    CVxThread unit3([&] { runs.fetch_add(1); });
    r.engine.SetInputTexture(&unit0, 0, false);
    r.engine.SetInputTexture(&unit3, 3, false);
    ASSERT_TRUE(r.Run("buffer|*readout", true));
    // The render may return before the threads have run, so both are awaited before the counter is
    // read.
    unit0.Wait();
    unit3.Wait();
    EXPECT_EQ(runs.load(), 2);
    // The readout refers to the storage of the rendered frame instead of a copy.
    EXPECT_EQ(r.engine.GetInputTextureBuffer(&unit3, 3)->GetStorage(), r.buffer->GetStorage());
}

// Goes through the service interface as a caller without the engine's type would: the services
// create the engine, render with it and delete it.
TEST(CompositingEngine, RenderServicesHandOutTheEngine) {
    VxInstallCPUShaderMachine();
    SetRenderServices(&VxGetCPURenderServices());
    IVxRenderServices* s = GetRenderServices();
    ASSERT_NE(s, nullptr);
    CVxCPUCompositingEngine* e = s->CreateCPUEngine({});
    ASSERT_NE(e, nullptr);
    IVxRenderProvider* p = s->CreateProvider();
    auto frame = Frame(8, 4);
    auto out = Frame(8, 4, 0.0f);
    p->SetFrameBuffer("buffer", frame.get(), nullptr);
    CVxString program("buffer|*rgb 1,1,1,1|*fade 0.5");
    const u32 size[2] = {8, 4};
    EXPECT_TRUE(s->bRender(e, program, p, size, size, nullptr, out.get(), nullptr, nullptr, false, 0, false, 1.0, 2));
    // Halfway between the buffer's 0.5 and the colour's 1 lies 0.75.
    EXPECT_NEAR(Px(*out, 0, 0)[2], 0.75f, 1e-6);
    delete p;
    // The engine goes back to the services that created it, while the provider is deleted
    // directly. Clearing the global pointer afterwards keeps later tests independent of this one.
    s->DeleteEngine(e);
    SetRenderServices(nullptr);
}

TEST(CompositingEngine, RenderCompositionToFrameBufferGivesSizeScaleAndBytes) {
    CVxSimpleCompDataProvider p;
    std::unique_ptr<CVxSimpleFrameBuffer> proxy(CVxSimpleFrameBuffer::Create(100, 50, 4, true));
    // The proxy stands for a picture of twice its size, yet the result is expected at the 100 x 50
    // pixels that really exist.
    proxy->m_uFullWidth = 200;
    proxy->m_uFullHeight = 100;
    // Four bytes a pixel make 400 bytes a row; the cast wraps the pattern at 256.
    for (u32 y = 0; y < 50; ++y)
        for (u32 x = 0; x < 400; ++x) proxy->GetWritableRowTable()[y][x] = u8(x * 3 + y * 7);
    ASSERT_TRUE(p.SetFrameBuffer("proxy", proxy.get(), nullptr));
    Engine engine;
    CVxString program = "proxy";
    // The returned frame belongs to the caller.
    std::unique_ptr<CVxFrameBuffer> out(RenderCompositionToFrameBuffer(engine, program, p, false, 0, nullptr, nullptr, false, false));
    ASSERT_NE(out, nullptr) << engine.GetRenderError();
    EXPECT_EQ(out->GetWidth(), 100u);
    EXPECT_EQ(out->GetHeight(), 50u);
    EXPECT_EQ(engine.GetRenderError(), 0u);
    // Steps of 13 bytes visit the four channels in turn, since 13 leaves 1 when divided by 4. A
    // direct byte comparison requires the trip through the engine to lose nothing.
    for (u32 y = 0; y < 50; y += 7)
        for (u32 x = 0; x < 400; x += 13) ASSERT_EQ(out->GetRowTable()[y][x], proxy->GetRowTable()[y][x]) << x << "," << y;
}

TEST(CompositingEngine, ADeletionFromTheRenderingThreadWaitsForTheEnd) {
    // The provider deletes the grading's operator while the render still queues it.
    struct CDropping : CVxSimpleCompDataProvider {
        CVxGradingParamStorage* grading = nullptr;
        CVxFrameBuffer* GetFrameBuffer(const CVxString& name) override {
            // Sent from within the render on its own thread. Waiting for the render to end would
            // block that thread on itself, so the removal has to be put off instead.
            if (grading) g_GradingNotifier.ObjectDeleted(static_cast<CVxUndoData*>(grading));
            return CVxSimpleCompDataProvider::GetFrameBuffer(name);
        }
    } p;
    auto frame = Frame(8, 4), out = Frame(8, 4, 0.0f);
    p.SetFrameBuffer("buffer", frame.get(), nullptr);
    auto* g = new CVxGradingParamStorage();
    p.SetGrading(g->GetName(), g);
    Engine e;
    const std::string name = g->GetName().GetText();
    // The grading appears again after a second fetch of "buffer", so its operator is still needed
    // once a notice has been sent.
    CVxString program(("buffer|" + name + "|buffer|" + name + "|*fade 0.5").c_str());
    p.grading = g;
    const u32 size[2] = {8, 4};
    EXPECT_TRUE(e.bRender(program, &p, size, size, nullptr, out.get(), nullptr, nullptr, false, 0, false, 1.0, 2));
    EXPECT_FALSE(e.HasOperator(g->GetName()));
    // Cleared before the last reference is given up, so the provider can send no notice for a
    // grading that is gone.
    p.grading = nullptr;
    g->Release();
}

// Extreme programs must end with a result or an error code, however long or odd the text is.
TEST(CompositingEngine, HostileProgramsEndCleanly) {
    std::string pushes = "buffer";
    for (int i = 0; i < 10000; ++i) pushes += "|*push";
    // Unmatched pushes and 100000 empty steps are accepted. A name of a million letters fails like
    // a missing file with 17, and a row of stars is an unknown operator, 6. Stretch numbers must
    // be complete, so "0.5e" and an empty one give 2, while "-0" is a valid zero.
    const struct {
        std::string program;
        bool ok;
        u32 code;
    } cases[] = {
        {"buffer" + std::string(100000, '|'), true, 0},
        {pushes, true, 0},
        {"buffer|" + std::string(1 << 20, 'a'), false, 17},
        {std::string(1 << 20, '*'), false, 6},
        {"buffer|*stretchleft 0.5e", false, 2},
        {"buffer|*stretchleft ", false, 2},
        {"buffer|*stretchleft -0", true, 0},
        {"*rgb ,,,", true, 0},
        {"*rgb", true, 0},
        {"buffer|*fade 1e999|buffer|*over -nan", false, 10},
    };
    for (const auto& c : cases) {
        Rig r;
        // The message is cut to 40 characters because some of these programs are a megabyte long.
        EXPECT_EQ(r.Run(c.program.c_str()), c.ok) << c.program.substr(0, 40);
        EXPECT_EQ(r.engine.GetRenderError(), c.code) << c.program.substr(0, 40);
    }
}

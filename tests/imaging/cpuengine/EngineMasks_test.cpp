// Mask rasters kept by the engine across renders: reuse, rebuild, sweep.
#include <gtest/gtest.h>

#include "../masks/raster/RasterTestSupport.h"
#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/markup/VxCompDataProvider.h"

using namespace VX_NAMESPACE;
using namespace VX_NAMESPACE::Tintora;
using Engine = CVxCPUCompositingEngine;

namespace {

// Asks for the rasters of its masks while the engine renders (as a layer does).
class CMaskingProvider : public CVxSimpleCompDataProvider {
public:
    // Must be set before the first render: GetFrameBuffer dereferences it when abort is set or
    // masks holds an entry. MaskRig points it at its own engine.
    Engine* engine = nullptr;
    std::vector<CVxShadingMask*> masks;
    i32 rect[4] = {0, 0, 8, 4};
    bool abort = false;
    // Grows by one pointer per mask for each frame buffer lookup and is not cleared between
    // renders, so two renders with one mask leave two entries.
    std::vector<const f32*> rasters;
    CVxFrameBuffer* GetFrameBuffer(const CVxString& name) override {
        // The abort is raised from inside the render, through the lookup of "buffer", and ahead of
        // the raster requests, so those run with it already set.
        if (abort) engine->SetAbort(true);
        for (CVxShadingMask* m : masks) rasters.push_back(Engine::COperator::GetMaskBuffer(*engine, m, rect, rect));
        return CVxSimpleCompDataProvider::GetFrameBuffer(name);
    }
};

struct MaskRig {
    Engine engine;
    CMaskingProvider provider;
    std::unique_ptr<CVxComplexFrameBuffer> frame, output;
    rastertest::MaskPtr mask = rastertest::NewMask();
    MaskRig() {
        SVxFrameBufferFormat f(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float, SVxFrameBufferFormat::kOrderRGB, 0,
                               0, 0, 0);
        f.SetAlignedLineStride(8);
        frame.reset(CVxComplexFrameBuffer::Create(8, 4, f));
        output.reset(CVxComplexFrameBuffer::Create(8, 4, f));
        provider.engine = &engine;
        provider.SetFrameBuffer("buffer", frame.get(), nullptr);
        rastertest::Rectangle(rastertest::AddContour(*mask), 2, 1, 6, 3, 0);
        mask->m_sObjectName = "*mask1";
    }
    bool Render(bool withMasks) {
        // The list is set aside and put back, so Render(false) runs the same program without
        // asking for a raster and a later Render(true) still has its masks.
        std::vector<CVxShadingMask*> keep = provider.masks;
        if (!withMasks) provider.masks.clear();
        CVxString p("buffer");
        const u32 size[2] = {8, 4};
        const bool ok = engine.bRender(p, &provider, size, size, nullptr, output.get(), nullptr, nullptr, false, 0, false, 1.0, 2);
        provider.masks = keep;
        return ok;
    }
};

}  // namespace

TEST(EngineMasks, StaticRasterIsReusedAndSwept) {
    MaskRig r;
    r.provider.masks = {r.mask.get()};
    ASSERT_TRUE(r.Render(true));
    ASSERT_TRUE(r.Render(true));
    // Two requests but a count of 1: the count goes up when a raster is built, not when one is
    // asked for.
    EXPECT_EQ(r.engine.GetMaskRasterCount(), 1u);
    ASSERT_EQ(r.provider.rasters.size(), 2u);
    ASSERT_NE(r.provider.rasters[0], nullptr);
    EXPECT_GT(r.provider.rasters[0][2 * 8 + 4], 0.5f) << r.provider.rasters[0][1 * 8 + 3];  // inside the rectangle
    EXPECT_EQ(r.provider.rasters[0][0], 0.0f);
    // A completed render in which nobody asks for the mask drops its raster.
    ASSERT_TRUE(r.Render(false));
    EXPECT_FALSE(r.engine.HasMaskBuffer("*mask1"));
}

TEST(EngineMasks, SizeOrGeometryChangesRebuild) {
    MaskRig r;
    r.provider.masks = {r.mask.get()};
    ASSERT_TRUE(r.Render(true));
    // Narrows the requested area from 8 to 6 columns. The name and geometry are unchanged, so the
    // size alone has to force the second build.
    r.provider.rect[2] = 6;
    ASSERT_TRUE(r.Render(true));
    EXPECT_EQ(r.engine.GetMaskRasterCount(), 2u);
    // Here the name and the area stay the same and only the contours differ, so a lookup by name
    // and size alone would return the old raster.
    rastertest::Rectangle(rastertest::AddContour(*r.mask), 0, 0, 1, 1, 0);  // a point dragged
    ASSERT_TRUE(r.Render(true));
    EXPECT_EQ(r.engine.GetMaskRasterCount(), 3u);
}

TEST(EngineMasks, NamesAreCaseSensitiveAndAnAbortDropsTheRecord) {
    MaskRig r;
    rastertest::MaskPtr other = rastertest::NewMask();
    rastertest::Rectangle(rastertest::AddContour(*other), 0, 0, 4, 4, 0);
    // Differs from "*mask1" in case only; were names folded, the two masks would share one record
    // and the checks below could not tell them apart.
    other->m_sObjectName = "*MASK1";
    r.provider.masks = {r.mask.get(), other.get()};
    ASSERT_TRUE(r.Render(true));
    EXPECT_TRUE(r.engine.HasMaskBuffer("*mask1"));
    EXPECT_TRUE(r.engine.HasMaskBuffer("*MASK1"));
    r.provider.abort = true;
    r.provider.rect[2] = 6;  // a new raster, which the abort stops
    EXPECT_FALSE(r.Render(true));
    EXPECT_EQ(r.engine.GetRenderError(), 20u);
    // The raster from the first, successful render is gone as well, so no record of the old size
    // stays behind under this name.
    EXPECT_FALSE(r.engine.HasMaskBuffer("*mask1"));
}

/*
 * Checks the style manager's fixed values, its notifications, its cache of colour wheel bitmap
 * pairs and its fonts. All but the font test use a manager of their own, so observers and cached
 * pairs start out empty. The fonts are asked of the shared instance after the stock archive has
 * been opened.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TextTestSupport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/text/VxStyleManager.h"

namespace {

class CObserver final : public IVxStyleAwareObject {
public:
    std::vector<u32> codes;
    void Notify(u32 code) override { codes.push_back(code); }
};

}  // namespace

TEST(StyleManager, PointsPerStopAndStyleValues) {
    CVxStyleManager m;
    // Index 7 gives the same value as index 2 instead of failing.
    EXPECT_EQ(m.GetPointsPerFStop(7, false), m.GetPointsPerFStop(2, false));
    EXPECT_DOUBLE_EQ(m.GetPointsPerFStop(0, true), 8.0 * 1023.0 / 90.0);
    EXPECT_EQ(m.GetStyleValue(0), 0xFF262626u);
    EXPECT_EQ(m.GetStyleValue(18), 2000u);
    EXPECT_EQ(m.GetStyleValue(48), 0xA0B37700u);
    // Index 48 still has a value, while 49 gives 0.
    EXPECT_EQ(m.GetStyleValue(49), 0u);
    EXPECT_DOUBLE_EQ(m.GetTrackballSpeed(false), 0.01);
    EXPECT_DOUBLE_EQ(m.GetTrackballSpeed(true), 0.1);
}

TEST(StyleManager, WheelOrientationAndLUTListsNotify) {
    CVxStyleManager m;
    CObserver a, b;
    m.AddObserver(&a);
    m.AddObserver(&b);
    CVxSimpleFrameBuffer *first = nullptr, *second = nullptr;
    bool created = false;
    ASSERT_TRUE(m.GetColorWheelBitmaps(CVxRect(0, 0, 8, 6), 0, first, second, created));
    EXPECT_TRUE(created);
    // Setting the orientation already in force must neither notify nor drop the cached pair. The
    // real change below sends 258 and empties the cache.
    m.SetRedPointsUp(m.GetRedPointsUp());
    EXPECT_TRUE(a.codes.empty());
    EXPECT_EQ(m.GetCachedWheelPairs(), 1u);
    m.SetRedPointsUp(!m.GetRedPointsUp());
    EXPECT_EQ(a.codes, std::vector<u32>{258});
    EXPECT_EQ(m.GetCachedWheelPairs(), 0u);
    m.RemoveObserver(&b);
    m.RefreshLUTLists();
    EXPECT_EQ(a.codes, (std::vector<u32>{258, 260}));
    EXPECT_EQ(b.codes, std::vector<u32>{258});
}

TEST(StyleManager, WheelBitmapsArePerRectangleAndVariant) {
    CVxStyleManager m;
    CVxSimpleFrameBuffer *f0, *s0, *f1, *s1, *f2, *s2;
    bool c0, c1, c2;
    const CVxRect r(10, 10, 74, 42);
    ASSERT_TRUE(m.GetColorWheelBitmaps(r, 0, f0, s0, c0));
    ASSERT_TRUE(m.GetColorWheelBitmaps(r, 1, f1, s1, c1));
    // The same rectangle and variant give back the same two buffers, with created false; variant 1
    // shares nothing with variant 0.
    ASSERT_TRUE(m.GetColorWheelBitmaps(r, 1, f2, s2, c2));
    EXPECT_TRUE(c0 && c1);
    EXPECT_FALSE(c2);
    EXPECT_NE(f0, f1);
    EXPECT_EQ(f1, f2);
    EXPECT_EQ(s1, s2);
    // The size comes from the rectangle's extent, not its position: 74 - 10 = 64 by 42 - 10 = 32.
    EXPECT_EQ(f0->GetWidth(), 64u);
    EXPECT_EQ(f0->GetHeight(), 32u);
    EXPECT_EQ(m.GetCachedWheelPairs(), 2u);
    CVxSimpleFrameBuffer *f3, *s3;
    bool c3;
    // Left equals right, so there is no width; the call fails and adds nothing to the cache.
    EXPECT_FALSE(m.GetColorWheelBitmaps(CVxRect(5, 5, 5, 9), 0, f3, s3, c3));
    EXPECT_EQ(m.GetCachedWheelPairs(), 2u);
}

TEST(StyleManager, FontsComeFromTheArchive) {
    vxtext::StockArchive();
    CVxStyleManager& m = CVxStyleManager::GetInstance();
    ASSERT_NE(m.GetFont(CVxStyleManager::kRegular), nullptr);
    EXPECT_NE(m.GetFont(CVxStyleManager::kBold), m.GetFont(CVxStyleManager::kRegular));
    EXPECT_NE(m.GetFont(CVxStyleManager::kOblique), nullptr);
    EXPECT_EQ(m.GetFont(3), nullptr);
}

/*
 * Checks how widgets obtain their shared settings, then how a widget is constructed, copied and
 * placed. Constructing a widget triggers the settings read, and the result is kept until
 * VxForgetWidgetSettings. The fixtures install FakeReader, which the globals below steer and which
 * counts its calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/VxTransformationWidget.h"
#include "imaging/masks/detail/VxWidgetSettings.h"

using namespace Tintora;

namespace {

// Atomic because widgets are constructed on several threads at once, and any of them may end up
// running the reader.
std::atomic<u32> g_uReads{0};
std::atomic<u32> g_uThrowsLeft{0};
f64 g_dSensitivity = 0.5;

void FakeReader(SVxWidgetSettingsRead& v) {
    // Counted before the throw, so failed reads are included.
    ++g_uReads;
    // Keeps the read open long enough for other threads to arrive during it; an unguarded read
    // would then be counted more than once.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (g_uThrowsLeft > 0) {
        --g_uThrowsLeft;
        throw std::runtime_error("settings unreadable");
    }
    v.sensitivity = g_dSensitivity;
}

// Each test starts with unread settings and the fake reader.
class WidgetSettings : public ::testing::Test {
protected:
    void SetUp() override {
        g_uReads = 0;
        g_uThrowsLeft = 0;
        g_dSensitivity = 0.5;
        VxSetWidgetSettingsReader(&FakeReader);
        VxForgetWidgetSettings();
    }
    void TearDown() override {
        // The last test does not use this fixture, so the fake must not stay installed.
        VxSetWidgetSettingsReader(nullptr);
        VxForgetWidgetSettings();
    }
};

// The same, for the suites that also run under the thread checker.
class WidgetSettingsThreaded : public WidgetSettings {};

}  // namespace

TEST_F(WidgetSettings, SensitivityGivesTheLever) {
    struct SCase {
        // Sensitivity is limited to 0..1, with NaN taken as 0, and the levers fit 10^(3 - 2s): 0.5
        // gives 10^2 = 100, and 7 counts as 1 and gives 10.
        f64 sensitivity;
        f64 lever;
    } cases[] = {{-3.0, 1000.0}, {std::nan(""), 1000.0}, {0.0, 1000.0}, {0.5, 100.0}, {1.0, 10.0}, {7.0, 10.0}};
    for (const SCase& c : cases) {
        // Without this the first case's settings would serve all the others.
        VxForgetWidgetSettings();
        g_dSensitivity = c.sensitivity;
        CVxTransformationWidget w(false, false, false);
        EXPECT_NEAR(CVxTransformationWidget::GetLever(), c.lever, 1e-9 * c.lever) << c.sensitivity;
    }
    EXPECT_EQ(CVxTransformationWidget::GetPixelScale(), 25.0);
    EXPECT_EQ(CVxTransformationWidget::GetOpacity(), 1.5f);
}

TEST_F(WidgetSettingsThreaded, EightThreadsReadOnce) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { CVxTransformationWidget w(true, true, true); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(g_uReads.load(), 1u);
}

// The failed read must not be kept as a result: the second widget reads again, making two, and the
// third uses what that read stored.
TEST_F(WidgetSettings, AThrowingReadIsTriedAgain) {
    g_uThrowsLeft = 1;
    EXPECT_THROW(CVxTransformationWidget(true, true, true), std::runtime_error);
    CVxTransformationWidget w(true, true, true);
    EXPECT_EQ(g_uReads.load(), 2u);
    CVxTransformationWidget again(true, true, true);
    EXPECT_EQ(g_uReads.load(), 2u);
}

TEST(TransformationWidget, ConstructionCopyAndPlacement) {
    static_assert(std::has_virtual_destructor_v<CVxTransformationWidget>);
    CVxTransformationWidget* base = new CVxShadingMask::CContour::CWidget(nullptr);
    EXPECT_TRUE(base->m_bRotateAlone && base->m_bShearHandles && base->m_bFeatherHandle);
    // Deletes the derived widget through its base pointer, which needs the virtual destructor
    // asserted above.
    delete base;

    CVxTransformationWidget w(true, false, true);
    EXPECT_EQ(w.m_ptPosition.x, 0.0);
    EXPECT_EQ(w.m_dAngle, 0.0);
    EXPECT_EQ(w.m_dCos, 1.0);
    EXPECT_EQ(w.m_ptResetScale.x, 1.0);
    EXPECT_FALSE(w.m_bShearHandles);
    // A drag in progress belongs to this widget alone, so the copy must start with no handle.
    w.m_nDragHandle = CVxTransformationWidget::ArrowX;
    const CVxTransformationWidget copy(w);
    EXPECT_EQ(copy.m_nDragHandle, u32(CVxTransformationWidget::None));

    // Sets values that differ from the reset state of scale 1, shear 0 and feather 0, so a reset
    // can be seen.
    auto dirty = [&] {
        w.m_ptResetScale = CVx2Vector(2, 3);
        w.m_ptResetShear = CVx2Vector(0.5, 0.5);
        w.m_dAppliedFeather = 4;
    };
    auto kept = [&] { return w.m_ptResetScale.x == 2 && w.m_ptResetShear.y == 0.5 && w.m_dAppliedFeather == 4; };
    dirty();
    const f64 moved[2] = {10, 20};
    w.SetTransform(moved, 0.0);
    EXPECT_TRUE(kept()) << "new position, same angle";
    EXPECT_EQ(w.m_ptHome.x, 10.0);
    EXPECT_EQ(w.m_ptHome.y, 20.0);
    // A change this small counts as the same angle, so rounding noise does not discard the reset
    // values; 0.001 does.
    w.SetTransform(moved, 1e-10);
    EXPECT_TRUE(kept()) << "angle changed by 1e-10";
    w.SetTransform(moved, 0.001);
    EXPECT_FALSE(kept()) << "angle changed by 0.001";
    EXPECT_EQ(w.m_ptResetScale.x, 1.0);
    EXPECT_EQ(w.m_ptResetShear.x, 0.0);
    EXPECT_EQ(w.m_dAppliedFeather, 0.0);
    EXPECT_NEAR(w.m_dSin, std::sin(0.001), 1e-15);
}

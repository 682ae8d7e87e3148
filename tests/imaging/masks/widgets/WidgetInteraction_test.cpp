/*
 * Checks how the widget turns numeric steps and mouse drags into calls on its target. CRecorder
 * stands for the target: it overrides the virtual calls and notes their arguments, while the base
 * class keeps the position, the angle and the values needed to undo a step. ApplyOperation takes
 * an operation code with values, and Drag works from the active handle and the last mouse
 * position. A step that is refused must reach neither the target nor this state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imaging/masks/VxTransformationWidget.h"

using W = CVxTransformationWidget;
using Op = W::EOperation;

namespace {

struct SCall {
    std::string name;
    f64 a = 0, b = 0;
    // Compares the numbers exactly, so a whole list of calls can be checked at once only where the
    // results carry no rounding error.
    bool operator==(const SCall&) const = default;
};

// Lets gtest print a readable list of calls when a comparison fails.
std::ostream& operator<<(std::ostream& o, const SCall& c) { return o << c.name << "(" << c.a << ", " << c.b << ")"; }

// Records every target call with its arguments.
class CRecorder : public W {
public:
    CRecorder() : W(true, true, true) {}
    bool HasSelection() override { return selection; }
    void Translate(const f64 d[2], u8, bool) override { calls.push_back({"Translate", d[0], d[1]}); }
    void Scale(const f64 f[2], u8, bool) override { calls.push_back({"Scale", f[0], f[1]}); }
    void Shear(const f64 k[2], u8, bool) override { calls.push_back({"Shear", k[0], k[1]}); }
    void Rotate(const f64* a, u8, bool) override { calls.push_back({"Rotate", *a, 0}); }
    void Feather(f64 a, u8, bool) override { calls.push_back({"Feather", a, 0}); }
    // Packs the two axis flags into one number: 2 for x alone, 1 for y alone, 3 for both.
    // Returning false tells the widget to undo the change itself through a normal call.
    bool Reset(i32 op, bool x, bool y, u8, bool) override {
        calls.push_back({"Reset", f64(op), f64(x) * 2 + f64(y)});
        return handleResets;
    }
    void Op2(Op op, f64 x, f64 y) {
        const f64 v[2] = {x, y};
        ApplyOperation(i32(op), v, false, 0, false);
    }
    std::vector<SCall> calls;
    bool selection = true;
    bool handleResets = false;
};

// The distance from the pivot at which a drag takes hold. Numeric steps are measured against kS +
// 1 = 101.
constexpr f64 kS = 100.0;

}  // namespace

TEST(WidgetInteraction, NumericStepsAndResets) {
    ASSERT_EQ(W::GetLever(), kS);
    {
        CRecorder w;
        w.m_dAppliedFeather = 3;
        // A step of 101 gives the factor 2, and the untouched axis keeps 1. The widget stores the
        // inverse, 0.5, for a later reset. Scaling one axis alone drops the applied feather to 0.
        w.Op2(Op::Scale, kS + 1, 0);
        EXPECT_EQ(w.calls, (std::vector<SCall>{{"Scale", 2, 1}}));
        EXPECT_EQ(w.m_ptResetScale, CVx2Vector(0.5, 1));
        EXPECT_EQ(w.m_dAppliedFeather, 0);
        w.calls.clear();
        w.Op2(Op::ResetScale, 1, 0);
        // Reset is asked first with code 6. It returns false, so the stored inverse is sent as an
        // ordinary Scale, after which nothing is left to undo.
        EXPECT_EQ(w.calls, (std::vector<SCall>{{"Reset", 6, 2}, {"Scale", 0.5, 1}}));
        EXPECT_EQ(w.m_ptResetScale, CVx2Vector(1, 1));
    }
    {
        CRecorder w;
        w.m_dAppliedFeather = 3;
        // With the same factor on both axes the feather scales along, from 3 to 6.
        w.Op2(Op::Scale, kS + 1, kS + 1);
        EXPECT_EQ(w.m_dAppliedFeather, 6);
    }
    {
        CRecorder w;
        const f64 ninety = 90;
        // The step is given in degrees, but the target and m_dAngle get radians.
        w.ApplyOperation(i32(Op::Rotate), &ninety, false, 0, false);
        EXPECT_NEAR(w.m_dAngle, M_PI / 2, 1e-15);
        w.ApplyOperation(i32(Op::ResetRotation), nullptr, false, 0, false);
        // The call in the middle is Reset. The reverse rotation brings the angle back to exactly
        // 0, so sine and cosine are exact too.
        ASSERT_EQ(w.calls.size(), 3u);
        EXPECT_EQ(w.calls[0], (SCall{"Rotate", M_PI / 2, 0}));
        EXPECT_EQ(w.calls[2], (SCall{"Rotate", -M_PI / 2, 0}));
        EXPECT_EQ(w.m_dAngle, 0.0);
        EXPECT_EQ(w.m_dCos, 1.0);
        EXPECT_EQ(w.m_dSin, 0.0);
    }
    {
        CRecorder w;
        // 50.5 / 101 = 0.5 on both axes. A shear acts on one axis only, the one with the larger
        // value.
        w.Op2(Op::Shear, 0.5 * (kS + 1), 0.5 * (kS + 1));
        EXPECT_EQ(w.calls, (std::vector<SCall>{{"Shear", 0.5, 0}})) << "ties go to x";
        EXPECT_EQ(w.m_ptResetShear, CVx2Vector(-0.5, 0));
    }
    {
        CRecorder w;
        w.Op2(Op::Move, 10, 20);
        w.calls.clear();
        // Only x is asked for, so the 20 in y stays.
        w.Op2(Op::ResetPosition, 1, 0);
        EXPECT_EQ(w.calls, (std::vector<SCall>{{"Reset", 5, 2}, {"Translate", -10, 0}}));
        EXPECT_EQ(w.m_ptPosition, CVx2Vector(0, 20));
        w.calls.clear();
        w.Op2(Op::ResetPosition, 0, 0);
        EXPECT_TRUE(w.calls.empty()) << "no axis: Reset is not asked";
    }
    {
        CRecorder w;
        w.handleResets = true;
        w.m_dAppliedFeather = 2;
        // A reset needs no values, so null is passed. The target reports that it handled the
        // reset, and the widget then leaves its own feather value alone.
        w.ApplyOperation(i32(Op::ResetFeather), nullptr, false, 0, false);
        EXPECT_EQ(w.calls, (std::vector<SCall>{{"Reset", 9, 3}}));
        EXPECT_EQ(w.m_dAppliedFeather, 2);
    }
}

TEST(WidgetInteraction, GuardsAndRefusedSteps) {
    const f64 inf = std::numeric_limits<f64>::infinity(), nan = std::nan("");
    // Each row has one reason for being refused. The checks after the call are the same for all
    // rows: nothing recorded, and position, angle and stored scale as they were at the start.
    struct SCase {
        const char* what;
        i32 op;
        f64 x, y;
        bool widgetOnly, selection;
    } cases[] = {
        {"no selection", i32(Op::Move), 1, 1, false, false},
        {"unknown code", 10, 1, 1, false, true},
        {"negative code", -1, 1, 1, false, true},
        {"widget-only scale", i32(Op::Scale), 10, 10, true, true},
        {"overflowing factor", i32(Op::Scale), 1e308, 0, false, true},
        {"underflowing factor", i32(Op::Scale), -1e308, 0, false, true},
        {"NaN value", i32(Op::Move), nan, 0, false, true},
        {"inf value", i32(Op::Shear), inf, 0, false, true},
        {"NaN rotation", i32(Op::Rotate), nan, 0, false, true},
        {"inf feather", i32(Op::Feather), inf, 0, false, true},
    };
    for (const SCase& c : cases) {
        CRecorder w;
        w.selection = c.selection;
        const f64 v[2] = {c.x, c.y};
        w.ApplyOperation(c.op, v, c.widgetOnly, 0, false);
        EXPECT_TRUE(w.calls.empty()) << c.what;
        EXPECT_EQ(w.m_ptPosition, CVx2Vector(0, 0)) << c.what;
        EXPECT_EQ(w.m_dAngle, 0.0) << c.what;
        EXPECT_EQ(w.m_ptResetScale, CVx2Vector(1, 1)) << c.what;
    }
    CRecorder rotateAlone;
    const f64 ninety = 90;
    rotateAlone.m_ptResetScale = CVx2Vector(2, 2);
    // Unlike the widget-only scale in the table, a widget-only rotation is carried out: it turns
    // the widget without calling the target. It also discards the stored scale.
    rotateAlone.ApplyOperation(i32(Op::Rotate), &ninety, true, 0, false);
    EXPECT_TRUE(rotateAlone.calls.empty());
    EXPECT_NEAR(rotateAlone.m_dAngle, M_PI / 2, 1e-15);
    EXPECT_EQ(rotateAlone.m_ptResetScale, CVx2Vector(1, 1));
}

TEST(WidgetInteraction, Drags) {
    {
        // A ring drag across the half-line towards smaller y.
        CRecorder w;
        w.m_nDragHandle = W::RotationRing;
        // The mouse passes from just left to just right of the pivot, 100 away from it. Each side
        // is about 0.01 radians off the line, so the step is 0.02. Without wrapping, the
        // difference would be close to 6.26.
        w.m_ptLastMouse = CVx2Vector(-1, -100);
        const f64 to[2] = {1, -100};
        w.Drag(to, false, 0, false);
        ASSERT_EQ(w.calls.size(), 1u);
        EXPECT_NEAR(w.calls[0].a, -0.02, 1e-4) << "the small step, not 2 pi minus it";
        EXPECT_EQ(w.calls[0].a, w.m_dAngle);
    }
    {
        CRecorder w;
        w.m_nDragHandle = W::ArrowX;
        const f64 to[2] = {100, 0};
        // The factor is the ratio of the new and the old distance, both with kS added: (100 + 100)
        // / (100 + 0) = 2.
        w.Drag(to, false, 0, false);
        EXPECT_EQ(w.calls, (std::vector<SCall>{{"Scale", 2, 1}}));
        w.calls.clear();
        w.m_ptLastMouse = CVx2Vector(0, 0);
        const f64 back[2] = {-100, 0};
        // (100 - 100) / 100 = 0 would flatten the shape for good, so the target is not called. The
        // last mouse position still moves on, unlike after input that is not finite.
        w.Drag(back, false, 0, false);
        EXPECT_TRUE(w.calls.empty()) << "ratio 0 is ignored";
        EXPECT_EQ(w.m_ptLastMouse, CVx2Vector(-100, 0));
        // The mouse on the pivot makes the ratio infinite.
        w.m_ptLastMouse = CVx2Vector(-kS, 0);
        // The old distance is 100 - 100 = 0, so 105 / 0 is infinite. The stored 0.5 from the first
        // drag must survive.
        const f64 beyond[2] = {5, 0};
        w.Drag(beyond, false, 0, false);
        EXPECT_TRUE(w.calls.empty());
        EXPECT_EQ(w.m_ptResetScale, CVx2Vector(0.5, 1));
    }
    // The last value overflows to minus infinity.
    for (const f64 bad : {std::nan(""), std::numeric_limits<f64>::infinity(), -1e308 * 10}) {
        CRecorder w;
        w.m_nDragHandle = W::CentreDisc;
        w.m_ptLastMouse = CVx2Vector(3, 4);
        const f64 p[2] = {bad, 0};
        w.Drag(p, false, 0, false);
        EXPECT_TRUE(w.calls.empty());
        EXPECT_EQ(w.m_ptLastMouse, CVx2Vector(3, 4));
        EXPECT_EQ(w.m_ptPosition, CVx2Vector(0, 0));
    }
    {
        CRecorder w;
        w.selection = false;
        w.m_nDragHandle = W::CentreDisc;
        const f64 p[2] = {5, 5};
        w.Drag(p, false, 0, false);
        EXPECT_EQ(w.m_ptLastMouse, CVx2Vector(0, 0)) << "a closed guard keeps the last point";
        w.selection = true;
        // Because the refused drag did not use up the movement, this one delivers all of it.
        w.Drag(p, false, 0, false);
        EXPECT_EQ(w.calls, (std::vector<SCall>{{"Translate", 5, 5}}));
        EXPECT_EQ(w.m_ptPosition, CVx2Vector(5, 5));
    }
    {
        CRecorder w;
        w.m_nDragHandle = W::FeatherBand;
        // The screen's y is turned round, so the point lies on the diagonal. A distance of 101 is
        // worth 10 units of feather, which makes this drag about 14.14.
        const f64 p[2] = {kS + 1, -(kS + 1)};  // u = v = S + 1: d = (S + 1) * sqrt 2
        w.Drag(p, false, 0, false);
        ASSERT_EQ(w.calls.size(), 1u);
        EXPECT_NEAR(w.calls[0].a, 10 * std::sqrt(2.0), 1e-12);
        EXPECT_NEAR(w.m_dAppliedFeather, 10 * std::sqrt(2.0), 1e-12);
    }
}

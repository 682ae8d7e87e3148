// Keyframe curves: the text form, evaluation, tangents and key reduction.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "imaging/grading/curves/VxAnimation.h"

namespace {

using A = CVxAnimation;

// Builds keyframe curves from text or key by key and checks them through Evaluate, GetKey and the
// text written back. A table of these cases drives the first test, which parses each text,
// compares key count and modes, and evaluates one point. Later tests cover damaged input, storage
// growth, extrapolation, the tangents each mode computes, key reduction and edits. A key is given
// as value first, time second, both in SetKey and in the text's value@time.
struct STextCase {
    const char* text;
    u32 keys;
    A::EInterpolation interpolation;
    A::EExtrapolation extrapolation;
    f64 at, expected;     // Evaluate(at) == expected
    const char* written;  // nullptr: not checked
};

TEST(AnimationText, ReadsKeysModesAndWritesBack) {
    // An item without a time counts only if no timed key was read: "3;4@2" keeps just the key 4 at
    // 2, while "x@1;3" becomes the constant 3. Unknown mode names fall back to the defaults, and
    // names ignore case and blanks. A "!" makes the key discontinuous, so the curve holds the
    // value before it: "0@0;2!@5" is still 0 at 4.9.
    const STextCase cases[] = {
        {"0.5", 1, A::kFiniteDiff, A::kValue, 0.0, 0.5, "0.5"},
        {"linear:0@0;10@10", 2, A::kLinear, A::kValue, 5.0, 5.0, "linear,value:0@0;10@10"},
        {"linear:0@0;10@10", 2, A::kLinear, A::kValue, 20.0, 10.0, nullptr},
        {"cubic,mirror:0@0;1@1;0@2", 3, A::kCubic, A::kMirror, 1.0, 1.0, "cubic,mirror:0@0;1@1;0@2"},
        {" Catmull-Rom , OFFSET :1@0", 1, A::kFiniteDiff, A::kOffset, 3.0, 1.0, nullptr},
        {"3;4@2", 1, A::kFiniteDiff, A::kValue, 2.0, 4.0, nullptr},
        {"x@1;3", 1, A::kFiniteDiff, A::kValue, 0.0, 3.0, "3"},
        {"1@1;3", 1, A::kFiniteDiff, A::kValue, 1.0, 1.0, nullptr},
        {"linear:0@0;2!@5", 2, A::kLinear, A::kValue, 4.9, 0.0, "linear,value:0@0;2!@5"},
        {"hermite,value:0/0|1@0;1!@10", 2, A::kHermite, A::kValue, 0.0, 0.0, "hermite,value:0/0|1@0;1/0|0!@10"},
        {"step:1@2e9;2@1", 1, A::kStep, A::kValue, 0.0, 2.0, nullptr},        // time out of range
        {"linear:5@0x10;;6@3", 1, A::kLinear, A::kValue, 3.0, 6.0, nullptr},  // no hex times
        {"nosuch,nothing:1@0;2@1", 2, A::kFiniteDiff, A::kValue, 0.0, 1.0, nullptr},
    };
    for (const STextCase& c : cases) {
        SCOPED_TRACE(c.text);
        A curve;
        ASSERT_TRUE(curve.FromString(c.text));
        EXPECT_EQ(curve.GetKeyCount(), c.keys);
        EXPECT_EQ(curve.GetInterpolation(), c.interpolation);
        EXPECT_EQ(curve.GetExtrapolation(), c.extrapolation);
        EXPECT_NEAR(curve.Evaluate(c.at), c.expected, 1e-12);
        if (c.written) {
            EXPECT_STREQ(curve.ToString().GetText(), c.written);
        }
    }
}

TEST(AnimationText, RefusesTwoColonsAfterClearingKeys) {
    A curve;
    // Gives the curve a key to lose, so the count of 0 below shows that the refusal also clears
    // it.
    curve.SetKey(1.0, 0.0);
    EXPECT_FALSE(curve.FromString("a:b:c"));
    EXPECT_EQ(curve.GetKeyCount(), 0u);
}

TEST(AnimationText, HermiteTangentsAndFlagRoundTrip) {
    A curve;
    // A Hermite item reads value/in|out, then an optional "!", then the time: 1/-2|0.25!@10 is
    // value 1, in-tangent -2, out-tangent 0.25.
    ASSERT_TRUE(curve.FromString("hermite,value:0/0|1@0;1/-2|0.25!@10"));
    f64 in = 0, out = 0;
    bool cont = true;
    curve.GetKey(0, nullptr, nullptr, &in, &out);
    EXPECT_EQ(in, 0.0);
    EXPECT_EQ(out, 1.0);
    curve.GetKey(1, nullptr, nullptr, &in, &out, &cont);
    EXPECT_EQ(in, -2.0);
    EXPECT_EQ(out, 0.25);
    EXPECT_FALSE(cont);
    A again;
    ASSERT_TRUE(again.FromString(curve.ToString()));
    EXPECT_STREQ(again.ToString().GetText(), curve.ToString().GetText());
}

TEST(AnimationText, MultiCurveRoundTripIncludingShorterCurve) {
    // Commas separate the curves within an item. These texts are already in the written form, so
    // they must come back unchanged, even where the second curve has no key at time 12.
    for (const char* text : {"finite-diff,value:0.5,0.25@0;0.75,0.5@12", "finite-diff,value:0.5,0.25@0;0.75@12",
                             "hermite,repeat:0/1|2,3/4|5!@0;1/0|0,2/0|0@4", "0.5,0.25"}) {
        SCOPED_TRACE(text);
        A a, b;
        A* curves[] = {&a, &b};
        ASSERT_TRUE(A::FromStringMulti(text, 2, curves));
        const A* constCurves[] = {&a, &b};
        EXPECT_STREQ(A::ToStringMulti(2, constCurves).GetText(), text);
    }
    A a, b;
    A* curves[] = {&a, &b};
    // With two curves the third component, 3, is dropped. In the second item x is invalid, so the
    // 4 after it is not read and neither curve gets a key at time 1.
    ASSERT_TRUE(A::FromStringMulti("linear:1,2,3@0;x,4@1", 2, curves));
    EXPECT_EQ(a.GetKeyCount(), 1u);  // an invalid first component ends the item
    EXPECT_EQ(b.GetKeyCount(), 1u);
    EXPECT_EQ(b.Evaluate(0), 2.0);
}

TEST(AnimationText, HostileTextsAreHandled) {
    A curve;
    std::string longToken(100000, '1');
    // Each text ends in an item without a valid time: the constant fallback.
    const std::pair<std::string, f64> cases[] = {
        {longToken + "@0;2@" + longToken, 2.0},
        {"nan@0;inf@1;1e400@2;5@nan;6@inf", 6.0},
        {";;;@;!@1;/|@2;1@", 1.0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_TRUE(curve.FromString(text.c_str()));
        ASSERT_EQ(curve.GetKeyCount(), 1u);
        EXPECT_EQ(curve.Evaluate(0.0), value);
    }
}

TEST(AnimationKeys, ReplacesKeyWithinEpsilonAndGrowsByHundred) {
    A curve;
    EXPECT_EQ(curve.SetKey(1.0, 5.0), 0);
    // The times differ by 1e-10, within the epsilon, so the key at index 0 is overwritten together
    // with its continuity flag.
    EXPECT_EQ(curve.SetKey(2.0, 5.0 + 1e-10, false), 0);
    EXPECT_EQ(curve.GetKeyCount(), 1u);
    bool cont = true;
    f64 v = 0;
    curve.GetKey(0, &v, nullptr, nullptr, nullptr, &cont);
    EXPECT_EQ(v, 2.0);
    EXPECT_FALSE(cont);
    EXPECT_EQ(curve.GetCapacity(), 100u);
    // Adds times 10 to 109, making 101 keys, one more than the first step of 100 can hold.
    for (int i = 0; i < 100; ++i) curve.SetKey(i, 10.0 + i);
    EXPECT_EQ(curve.GetCapacity(), 200u);
    A copy(curve);
    // A copy allocates just its keys, 101, without the spare room of the source.
    EXPECT_EQ(copy.GetCapacity(), copy.GetKeyCount());
    // A NaN time has no place in the order and is refused with -1.
    EXPECT_EQ(curve.SetKey(1.0, NAN), -1);
}

TEST(AnimationKeys, MillionKeysLoadFromText) {
    CVxString text("linear,value:");
    for (int i = 0; i < 1000000; ++i) {
        char item[32];
        std::snprintf(item, sizeof item, "%d@%d;", i & 7, i);
        // The last item ends in a semicolon as well; the empty item after it must not add a key.
        text.Append(item);
    }
    A curve;
    ASSERT_TRUE(curve.FromString(text));
    EXPECT_EQ(curve.GetKeyCount(), 1000000u);
    // Whole steps of 100, taken at once rather than one per 100 keys.
    EXPECT_EQ(curve.GetCapacity() % 100, 0u);
    EXPECT_LE(curve.GetCapacity(), 1000100u);
    // Halfway between the last two keys: 999998 & 7 is 6 and 999999 & 7 is 7, so the linear value
    // is 6.5.
    EXPECT_EQ(curve.Evaluate(999998.5), 6.5);
}

TEST(AnimationEvaluate, Extrapolation) {
    // The keys span times 0 to 10 and rise from 0 to 1 overall, so a cycle lasts 10 and the offset
    // mode adds 1 per cycle.
    auto make = [](A::EInterpolation i, A::EExtrapolation e) {
        A c(i, e);
        c.SetKey(0.0, 0.0);
        c.SetKey(1.0, 4.0);
        c.SetKey(0.25, 7.0);
        c.SetKey(1.0, 10.0);
        return c;
    };
    const A repeat = make(A::kFiniteDiff, A::kRepeat);
    EXPECT_NEAR(repeat.Evaluate(13), repeat.Evaluate(3), 1e-12);
    // -7 must wrap to 3, not to -7 or 7, so the cycle number is rounded down for times before the
    // range.
    EXPECT_NEAR(repeat.Evaluate(-7), repeat.Evaluate(3), 1e-12);
    const A mirror = make(A::kFiniteDiff, A::kMirror);
    // Mirroring reverses every other cycle: 13 is 3 past the end and reads 10 - 3 = 7. -13 is
    // first reflected to 13 and gives the same.
    EXPECT_NEAR(mirror.Evaluate(13), mirror.Evaluate(7), 1e-12);
    EXPECT_NEAR(mirror.Evaluate(-3), mirror.Evaluate(3), 1e-12);
    EXPECT_NEAR(mirror.Evaluate(-13), mirror.Evaluate(7), 1e-12);
    for (A::EInterpolation mode : {A::kFiniteDiff, A::kStep}) {
        const A offset = make(mode, A::kOffset);
        EXPECT_NEAR(offset.Evaluate(13), 1.0 + offset.Evaluate(3), 1e-12);
        EXPECT_NEAR(offset.Evaluate(-7), -1.0 + offset.Evaluate(3), 1e-12);
    }
    const A value = make(A::kLinear, A::kValue);
    EXPECT_EQ(value.Evaluate(-1e300), 0.0);
    EXPECT_EQ(value.Evaluate(INFINITY), 1.0);
    // An infinite time has no position in a cycle; the first key's value is returned instead.
    EXPECT_EQ(repeat.Evaluate(-INFINITY), 0.0);
    EXPECT_TRUE(std::isnan(repeat.Evaluate(NAN)));
    // Time 6 lies between the keys at 4 (value 1) and 7 (value 0.25), and a step holds the earlier
    // one. At 10 the last key itself must count, not the 0.25 before it.
    EXPECT_EQ(make(A::kStep, A::kValue).Evaluate(6.0), 1.0);
    EXPECT_EQ(make(A::kStep, A::kValue).Evaluate(10.0), 1.0);
}

TEST(AnimationEvaluate, SlopeTestsTheTangentItUses) {
    A c(A::kHermite, A::kSlope);
    c.SetKey(1.0, 0.0);
    c.SetKey(2.0, 10.0);
    // The first key's out-tangent extrapolates before the range, the last
    // key's in-tangent after it; the unused tangents are huge.
    c.SetKeyTangents(0, 1e6, 2.0);
    c.SetKeyTangents(1, 3.0, 1e6);
    EXPECT_DOUBLE_EQ(c.Evaluate(-1.0), 1.0 - 2.0);
    EXPECT_DOUBLE_EQ(c.Evaluate(11.0), 2.0 + 3.0);
    c.SetKeyTangents(0, 0.0, 1e6);
    c.SetKeyTangents(1, 1e7, 0.0);
    // The tangents in use are now the huge ones, 1e6 and 1e7, and the curve stays at the end key's
    // value instead. Following the slope would give 1 - 1e6 here.
    EXPECT_EQ(c.Evaluate(-1.0), 1.0);
    EXPECT_EQ(c.Evaluate(11.0), 2.0);
}

TEST(AnimationTangents, NonOvershootStaysWithinKeys) {
    for (A::EInterpolation mode : {A::kNonOvershoot, A::kNonOverConst, A::kKeepConst}) {
        A c(mode, A::kValue);
        c.SetKey(0.0, 0.0);
        c.SetKey(1.0, 1.0);
        c.SetKey(1.0, 2.0);
        f64 in = 1, out = 1;
        c.GetKey(1, nullptr, nullptr, &in, &out);
        // The middle key's right neighbour has the same value, so a slope other than 0 would carry
        // the curve beyond 1.
        EXPECT_EQ(in, 0.0);
        EXPECT_EQ(out, 0.0);
        // For this mode only the tangents are checked, not the range in between.
        if (mode == A::kKeepConst) continue;
        // 1/64 is exact in binary, so the loop visits the keys' times exactly, including 2.0.
        for (f64 t = 0.0; t <= 2.0; t += 1.0 / 64) {
            EXPECT_GE(c.Evaluate(t), 0.0);
            EXPECT_LE(c.Evaluate(t), 1.0);
        }
    }
    // Plain finite differences overshoot on the same keys.
    A fd;
    fd.SetKey(0.0, 0.0);
    fd.SetKey(1.0, 1.0);
    fd.SetKey(1.0, 2.0);
    // The middle key keeps a rising slope from its neighbours 0 and 1, which lifts the flat
    // stretch after it above 1.
    EXPECT_GT(fd.Evaluate(1.5), 1.0);
}

TEST(AnimationTangents, NaturalCubicMatchesReferenceSolve) {
    const std::vector<f64> t = {0, 1, 2.5, 4, 7, 8};
    const std::vector<f64> v = {0, 2, -1, 3, 3.5, 0};
    A c(A::kCubic, A::kValue);
    for (size_t i = 0; i < t.size(); ++i) c.SetKey(v[i], t[i]);
    // Thomas algorithm on the inner second derivatives, natural ends.
    const size_t n = t.size();
    // The arrays a, b and cc are the three diagonals and d the right side; m takes the second
    // derivatives and stays 0 at both ends.
    std::vector<f64> a(n), b(n), cc(n), d(n), m(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        a[i] = (t[i] - t[i - 1]) / 6;
        b[i] = (t[i + 1] - t[i - 1]) / 3;
        cc[i] = (t[i + 1] - t[i]) / 6;
        // The difference of the secant slopes on both sides: for i = 1 it is -3 / 1.5 - 2 / 1 =
        // -4.
        d[i] = (v[i + 1] - v[i]) / (t[i + 1] - t[i]) - (v[i] - v[i - 1]) / (t[i] - t[i - 1]);
    }
    // Starts at 2 because row 1 has no inner row before it to eliminate.
    for (size_t i = 2; i + 1 < n; ++i) {
        const f64 w = a[i] / b[i - 1];
        b[i] -= w * cc[i - 1];
        d[i] -= w * d[i - 1];
    }
    // Solves backwards, as each row needs the result of the next. The index is unsigned, so the
    // loop must end at 1; the last inner row has no term to its right since that end is 0.
    for (size_t i = n - 2; i >= 1; --i) m[i] = (d[i] - (i + 2 < n ? cc[i] * m[i + 1] : 0.0)) / b[i];
    for (f64 x = 0.0; x <= 8.0; x += 0.125) {
        size_t i = 0;
        while (i + 2 < n && x >= t[i + 1]) ++i;
        // The search stops at the last segment, so x = 8 is evaluated there with B = 1 and does
        // not run past the arrays.
        const f64 h = t[i + 1] - t[i], B = (x - t[i]) / h, Aw = 1 - B;
        const f64 ref = Aw * v[i] + B * v[i + 1] + ((Aw * Aw * Aw - Aw) * m[i] + (B * B * B - B) * m[i + 1]) * h * h / 6;
        EXPECT_NEAR(c.Evaluate(x), ref, 1e-12) << x;
    }
}

TEST(AnimationReduce, LinearRampKeepsOnlyTheEnds) {
    A c(A::kLinear, A::kValue);
    for (int i = 0; i <= 10; ++i) c.SetKey(i, i);
    // Filled with -1, which is neither of the expected results, so an entry left unwritten would
    // fail.
    std::vector<f64> out(11, -1.0);
    c.ReduceKeys(out.data(), 1e-6, false);
    // DBL_MAX marks a key that must stay. The inner keys lie exactly on the ramp and get 0.
    EXPECT_EQ(out[0], DBL_MAX);
    EXPECT_EQ(out[10], DBL_MAX);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(out[i], 0.0) << i;
    // ReduceKeys only reports its values; the keys themselves stay in the curve.
    EXPECT_EQ(c.GetKeyCount(), 11u);

    // A real corner survives, and only-continuous protects a held key.
    A corner(A::kLinear, A::kValue);
    // Values climb to 5 at time 5 and fall again. Key 8 lies on the straight flank and could go by
    // its value, but it is set as discontinuous.
    for (int i = 0; i <= 10; ++i) corner.SetKey(i <= 5 ? i : 10 - i, i, i != 8);
    std::vector<f64> cout(11);
    corner.ReduceKeys(cout.data(), 1e-6, true);
    EXPECT_EQ(cout[5], DBL_MAX);
    // Kept only because the last argument is true; key 2, just as straight but continuous, gets 0.
    EXPECT_EQ(cout[8], DBL_MAX);
    EXPECT_EQ(cout[2], 0.0);
}

TEST(AnimationKeys, EditsKeepTangentsAndOrder) {
    A c;
    c.SetKey(0.0, 0.0);
    c.SetKey(1.0, 1.0);
    c.SetKey(0.0, 2.0);
    // The moved key goes past both others, so the keys must be sorted anew: value 1 at time 1,
    // then 0 at 2 and 0 at 3.
    c.MoveKey(0, 3.0);  // now keys at 1, 2, 3
    f64 time = 0;
    c.GetKey(0, nullptr, &time);
    EXPECT_EQ(time, 1.0);
    f64 in = 5;
    c.GetKey(0, nullptr, nullptr, &in);
    EXPECT_EQ(in, -1.0);  // one secant only: (0 - 1) / 1
    // Stretches times around 1 by a factor of 2: 1 stays, 2 becomes 3, and 3 becomes 1 + 2 * 2 =
    // 5.
    c.ScaleTime(1.0, 2.0);
    c.GetKey(2, nullptr, &time);
    EXPECT_EQ(time, 5.0);
    // A key exactly at the limit survives: this removes only the one at 5, and the call below,
    // with the same limit, only the one at 1.
    c.DeleteKeysAfter(3.0);
    EXPECT_EQ(c.GetKeyCount(), 2u);
    c.DeleteKeysBefore(3.0);
    EXPECT_EQ(c.GetKeyCount(), 1u);
    // The sign of the second argument is the search direction. From -5 there is nothing backwards
    // and key 0 forwards; from 10 there is nothing forwards.
    EXPECT_EQ(c.FindKey(-5, -1), A::kNone);
    EXPECT_EQ(c.FindKey(-5, 1), 0u);
    EXPECT_EQ(c.FindKey(10, 1), A::kNone);
}

}  // namespace

// Every build of the colour matrix, 32-bit lookup, gain/offset and fill
// kernels against its scalar twin on awkward floats (NaN payloads, infinities,
// signed zeros, denormals) with buffers against guard pages; then the named
// results and the selection on synthetic processors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/SampleConvert.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::MatrixW;
using vxtest::ParamArea;
using vxtest::TestMatrices;
using Build = vxtest::KernelBuild<PFVxOpKernel>;

const f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
const f32 kInf = std::numeric_limits<f32>::infinity();

// Edge floats, ordinary values and raw bit patterns (NaNs with payloads
// among them), padded to whole steps of 64 units.
std::vector<f32> TestFloats() {
    // The vector is built from named edge cases first, then extremes, a fine ramp and raw bit
    // patterns, and the padding comes last. Every 256 floats are 64 four-channel pixels, so
    // kernels that step through many pixels at once never see a partial step here.
    std::vector<f32> v = vxtest::EdgeFloats();
    const f32 more[] = {0.75f, 0.25f, 2.0f, -2.5f, 1e-40f, -1e-40f, 3.4e38f, -3.4e38f, 1e20f, 123.456f};
    v.insert(v.end(), std::begin(more), std::end(more));
    // The ramp runs from about -2.06 to 3.09. Dividing by 97 gives values that are mostly inexact
    // in binary, so a different order of additions or an extra rounding shows up in the low bits.
    for (int i = -200; i <= 300; ++i) v.push_back(f32(i) / 97.0f);
    // The pattern advances by 2105058 for each i, about a quarter of 2^23, so there are roughly
    // four samples for each exponent value across both signs. The unsigned product wraps just
    // before the end, which is well defined and only adds a few more small patterns.
    for (u32 i = 0; i < 2048; ++i) v.push_back(std::bit_cast<f32>(i * 0x001FFFF3u + i * 7919u));
    v.push_back(std::bit_cast<f32>(0xFFC12345u));  // negative quiet NaN with a payload
    // The top mantissa bit is clear here. Arithmetic on x86 would set it, so a pass-through
    // channel that was computed and not copied comes back with different bits.
    v.push_back(std::bit_cast<f32>(0x7F812345u));  // signalling NaN with a payload
    while (v.size() % 256) v.push_back(f32(v.size() % 13) - 6.0f);
    return v;
}

// The fourth channel must come back with exactly its bits; computed lanes
// match the twin bit for bit except that two NaNs may differ in payload.
void ExpectSameFloats(const f32* got, const f32* want, size_t n, int exactLane) {
    // A failed ASSERT returns from this helper only, so a caller carries on with its next matrix
    // or parameter set, and one call reports at most one mismatch.
    for (size_t i = 0; i < n; ++i) {
        // The index i & 3 lies between 0 and 3, so passing -1 for exactLane matches no lane and
        // every sample takes the looser comparison. The planar and gain/offset tests rely on that.
        if (int(i & 3) == exactLane) {
            ASSERT_EQ(std::bit_cast<u32>(got[i]), std::bit_cast<u32>(want[i])) << "pass-through sample " << i;
        } else {
            ASSERT_TRUE(vxtest::SameFloat(got[i], want[i])) << "sample " << i << ": " << got[i] << " vs " << want[i];
        }
    }
}

// ---------------------------------------------------------------- interleaved matrix

struct MatrixCase {
    Build build;
    // The scalar kernel whose rounding the build must reproduce. Float addition is not associative
    // and a fused multiply-add rounds once where separate steps round twice, so builds that sum
    // differently need different twins.
    PFVxOpKernel twin;
    // True for a build that handles the pass-through channel at position 3 only; the tests must
    // not hand it any other position.
    bool alphaLastOnly;
    // Asks the kernel's own lookup for the parameter layout it reads, so a test cannot pair a
    // build with a block laid out for another one.
    EVxMatrixLayout Layout() const { return VxMatrixLayoutOf(build.fn); }
};
// GoogleTest finds this overload through the namespace of the type and prints the build name on
// failure in place of the raw bytes of the struct.
void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.build.name; }

// Expands to the name, the function pointer and the list of CPU features a build needs. Because
// the name is the stringized function name, it is a valid identifier and can serve as a GoogleTest
// parameter name. With no features given, the list is empty and the build counts as runnable
// anywhere.
#define BUILD(fn, ...)           \
    {                            \
#fn, fn, { __VA_ARGS__ } \
    }

// A new build goes here with the twin that matches its order of operations. The features must name
// every instruction set it uses, since they decide whether the tests may call it on the current
// processor.
const MatrixCase kMatrixCases[] = {
    {BUILD(VxMatrixRGBA_SSE2, eVxSSE2), VxMatrixRGBA_Ref, false},
    {BUILD(VxMatrixRGBA_SSE3, eVxSSE3), VxMatrixRGBAPairwise_Ref, false},
    {BUILD(VxMatrixRGBA_SSE41, eVxSSE41), VxMatrixRGBAPairwise_Ref, true},
    {BUILD(VxMatrixRGBA_AVX, eVxAVX), VxMatrixRGBAPairwise_Ref, false},
    {BUILD(VxMatrixRGBA_AVX512, eVxAVX512F, eVxAVX512DQ), VxMatrixRGBAFused_Ref, false},
};

class MatrixRGBABuild : public testing::TestWithParam<MatrixCase> {};

TEST_P(MatrixRGBABuild, MatchesScalarTwinForEveryAlphaPosition) {
    const MatrixCase& c = GetParam();
    // This has to come before the first call of the build, which could otherwise stop the whole
    // test program with an illegal instruction.
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    const std::vector<f32> src = TestFloats();
    const u32 count = u32(src.size() / 4);
    // A build limited to alpha last starts at 3 and gets a single pass; the others run positions 0
    // to 3.
    for (u32 a = c.alphaLastOnly ? 3 : 0; a < 4; ++a) {
        for (const auto& e : TestMatrices()) {
            f32 w[4][4];
            MatrixW(e, a, w);
            ParamArea twinParams, buildParams;
            // The twins read the SSE2 layout whichever build they are paired with, so the same
            // weights are laid out twice, once for the twin and once in the build's own layout.
            VxLayOutMatrixParams(eVxMatrixLayoutSSE2, w, a, twinParams.bytes);
            VxLayOutMatrixParams(c.Layout(), w, a, buildParams.bytes);
            std::vector<f32> want(src.size());
            c.twin(want.data(), src.data(), count, twinParams.bytes);
            // One pass puts the guard page behind the buffers and one in front, so stray accesses
            // past either end fault instead of going unnoticed.
            for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
                GuardedBuffer in(4 * src.size(), guard), out(4 * src.size(), guard);
                std::memcpy(in.data(), src.data(), 4 * src.size());
                c.build.fn(out.data(), in.data(), count, buildParams.bytes);
                SCOPED_TRACE("alpha position " + std::to_string(a));
                ExpectSameFloats(out.as<f32>(), want.data(), src.size(), int(a));
            }
            // In place, as the recipes run it on scratch rows.
            std::vector<f32> inPlace(src);
            // Source and destination are the same memory here, so a build that stores a pixel
            // before it has loaded everything it needs from it would read its own output.
            c.build.fn(inPlace.data(), inPlace.data(), count, buildParams.bytes);
            ExpectSameFloats(inPlace.data(), want.data(), src.size(), int(a));
        }
    }
}

// The smallest calls (8 units, then 24: the wide builds' remainder path)
// write exactly their pixels and nothing past them.
TEST_P(MatrixRGBABuild, SmallCallsStayInsideTheirRows) {
    const MatrixCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    f32 w[4][4];
    MatrixW(TestMatrices()[0], 3, w);
    ParamArea twinParams, buildParams;
    VxLayOutMatrixParams(eVxMatrixLayoutSSE2, w, 3, twinParams.bytes);
    VxLayOutMatrixParams(c.Layout(), w, 3, buildParams.bytes);
    // The counts are pixels of 16 bytes, so the buffers hold 128 and 384 bytes. They are sized
    // exactly, with no slack that could hide a write past the last pixel.
    for (u32 count : {8u, 24u}) {
        GuardedBuffer in(16 * count), out(16 * count);
        for (u32 i = 0; i < 4 * count; ++i) in.as<f32>()[i] = f32(i) * 0.01f - 0.3f;
        std::vector<f32> want(4 * count);
        c.twin(want.data(), in.data(), count, twinParams.bytes);
        c.build.fn(out.data(), in.data(), count, buildParams.bytes);
        ExpectSameFloats(out.as<f32>(), want.data(), want.size(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(All, MatrixRGBABuild, testing::ValuesIn(kMatrixCases),
                         [](const testing::TestParamInfo<MatrixCase>& i) { return std::string(i.param.build.name); });

// Runnable interleaved builds with their layouts, plus the twins.
std::vector<MatrixCase> RunnableMatrixBuilds(bool alphaLast) {
    // The scalar kernel comes first and needs no CPU feature, so the value tests check at least
    // one kernel on any machine.
    std::vector<MatrixCase> v = {{BUILD(VxMatrixRGBA_Ref), VxMatrixRGBA_Ref, false}};
    for (const MatrixCase& c : kMatrixCases)
        if (vxtest::CpuCanRun(c.build.needs) && (alphaLast || !c.alphaLastOnly)) v.push_back(c);
    return v;
}

std::vector<f32> RunMatrix(const MatrixCase& c, const f32 w[4][4], u32 a, const std::vector<f32>& pixels) {
    const PFVxOpKernel fn = c.build.fn;
    ParamArea p;
    VxLayOutMatrixParams(c.Layout(), w, a, p.bytes);
    // The copy is padded with zeros to a multiple of 128 floats, which is 32 pixels, and the
    // result is cut back afterwards. Two pixels, or 8 floats, thus run as a count of 32 and come
    // back as 8 floats.
    std::vector<f32> in(pixels);
    while (in.size() % 128) in.push_back(0.0f);
    std::vector<f32> out(in.size());
    fn(out.data(), in.data(), u32(in.size() / 4), p.bytes);
    out.resize(pixels.size());
    return out;
}

TEST(MatrixRGBAValues, IdentityWithFourthColumnAddsAnOffsetAndKeepsAlpha) {
    // Three rows of four: the weights of the three colour channels, then the constant added to
    // that row's result.
    const std::vector<f32> e = {1, 0, 0, 0.25f, 0, 1, 0, 0.25f, 0, 0, 1, 0.25f};
    f32 w[4][4];
    MatrixW(e, 3, w);
    const f32 nanAlpha = std::bit_cast<f32>(0x7FC0BEEFu);
    // The second pixel carries NaN in its alpha. Even a zero weight times NaN is NaN, so outputs 4
    // to 6 would be NaN if a build let alpha into the colour sums.
    const std::vector<f32> px = {0.1f, 0.5f, 0.75f, 0.3f, -1.0f, 0.0f, 2.0f, nanAlpha};
    for (const MatrixCase& fn : RunnableMatrixBuilds(true)) {
        const std::vector<f32> out = RunMatrix(fn, w, 3, px);
        // Exact equality holds because the products with 1 and 0 are exact and only the final
        // addition of 0.25 can round; -1.0 gives -0.75, for example.
        for (int i : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(out[i], px[i] + 0.25f) << i;
        EXPECT_EQ(std::bit_cast<u32>(out[3]), std::bit_cast<u32>(px[3]));
        EXPECT_EQ(std::bit_cast<u32>(out[7]), 0x7FC0BEEFu);
    }
}

TEST(MatrixRGBAValues, RgbaToBgraSwapsRedAndBlue) {
    // Source RGBA: R at 0, B at 2; destination BGRA: B at 0, R at 2.
    f32 w[4][4] = {};
    // The first index is the destination position and the second the source position. Row 3 stays
    // zero, yet alpha must still come through because it is copied and not computed.
    w[2][0] = 1.0f;  // destination red from source red
    w[1][1] = 1.0f;
    w[0][2] = 1.0f;  // destination blue from source blue
    const std::vector<f32> px = {0.1f, 0.2f, 0.3f, 0.4f, 5.0f, -6.0f, 7.0f, 8.0f};
    for (const MatrixCase& fn : RunnableMatrixBuilds(true)) {
        // Weights of 0 and 1 move values without rounding, so whole vectors can be compared: (0.1,
        // 0.2, 0.3, 0.4) becomes (0.3, 0.2, 0.1, 0.4).
        EXPECT_EQ(RunMatrix(fn, w, 3, px), (std::vector<f32>{0.3f, 0.2f, 0.1f, 0.4f, 7.0f, -6.0f, 5.0f, 8.0f}));
    }
}

TEST(MatrixRGBAValues, AlphaFirstOrdersKeepTheirFourthChannel) {
    const std::vector<f32> e = {1, 0, 0, 0.5f, 0, 1, 0, 0.5f, 0, 0, 1, 0.5f};
    f32 w[4][4];
    MatrixW(e, 0, w);
    // The pass-through sample is a signalling NaN at position 0. Quieting it would give
    // 0xFFC00001, so the exact bits below prove that no arithmetic touched it.
    const std::vector<f32> px = {std::bit_cast<f32>(0xFF800001u), 0.0f, 1.0f, 2.0f};
    for (const MatrixCase& fn : RunnableMatrixBuilds(false)) {
        const std::vector<f32> out = RunMatrix(fn, w, 0, px);
        EXPECT_EQ(std::bit_cast<u32>(out[0]), 0xFF800001u);
        EXPECT_EQ((std::vector<f32>(out.begin() + 1, out.end())), (std::vector<f32>{0.5f, 1.5f, 2.5f}));
    }
}

// ---------------------------------------------------------------- planar matrix

struct PlanarCase {
    Build build;
    PFVxOpKernel twin;
    // Such a kernel computes the second and third matrix rows only and writes them to the first
    // two output planes.
    bool twoOutputs;
};
void PrintTo(const PlanarCase& c, std::ostream* os) { *os << c.build.name; }

const PlanarCase kPlanarCases[] = {
    {BUILD(VxMatrixPlanar_SSE2, eVxSSE2), VxMatrixPlanar_Ref, false},
    {BUILD(VxMatrixPlanar_AVX, eVxAVX), VxMatrixPlanar_Ref, false},
    {BUILD(VxMatrixPlanar_FMA, eVxAVX, eVxFMA), VxMatrixPlanarFused_Ref, false},
    {BUILD(VxMatrixPlanar_AVX512, eVxAVX512F), VxMatrixPlanarFused_Ref, false},
    {BUILD(VxMatrixPlanar2_SSE2, eVxSSE2), VxMatrixPlanar2_Ref, true},
    {BUILD(VxMatrixPlanar2_AVX, eVxAVX), VxMatrixPlanar2_Ref, true},
    {BUILD(VxMatrixPlanar2_FMA, eVxAVX, eVxFMA), VxMatrixPlanar2Fused_Ref, true},
    {BUILD(VxMatrixPlanar2_AVX512, eVxAVX512F), VxMatrixPlanar2Fused_Ref, true},
};

class MatrixPlanarBuild : public testing::TestWithParam<PlanarCase> {};

TEST_P(MatrixPlanarBuild, MatchesScalarTwin) {
    const PlanarCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    const std::vector<f32> all = TestFloats();
    // Integer division cuts the data into three planes and rounds each down to whole blocks of 64
    // floats. With 2816 floats a third is 938, which leaves 896 per plane and a count of 224, as
    // one count unit covers four floats of every plane.
    const size_t n = all.size() / 3 / 64 * 64;
    const u32 count = u32(n / 4);
    const u32 outputs = c.twoOutputs ? 2 : 3;
    for (const auto& e : TestMatrices()) {
        ParamArea twinParams, buildParams;
        VxLayOutPlanarMatrixParams(false, c.twoOutputs, e.data(), twinParams.bytes);
        // The twin takes the narrow layout, hence the false above, while the build gets the wide
        // or narrow one that matches it. Handing a kernel the wrong one would make it read its
        // coefficients from the wrong places.
        VxLayOutPlanarMatrixParams(VxPlanarMatrixIsWide(c.build.fn), c.twoOutputs, e.data(), buildParams.bytes);
        std::vector<f32> planes[3], want[3];
        for (u32 k = 0; k < 3; ++k) {
            planes[k].assign(all.begin() + k * n, all.begin() + (k + 1) * n);
            want[k].assign(n, 0.0f);
        }
        // The planar kernels share the signature of the interleaved ones, but their source and
        // destination arguments point to arrays of plane pointers and not to samples.
        const f32* inPtrs[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
        f32* wantPtrs[3] = {want[0].data(), want[1].data(), want[2].data()};
        c.twin(wantPtrs, inPtrs, count, twinParams.bytes);
        GuardedBuffer g0(4 * n), g1(4 * n), g2(4 * n), o0(4 * n), o1(4 * n), o2(4 * n);
        GuardedBuffer* ins[3] = {&g0, &g1, &g2};
        for (u32 k = 0; k < 3; ++k) std::memcpy(ins[k]->data(), planes[k].data(), 4 * n);
        const f32* gin[3] = {g0.as<f32>(), g1.as<f32>(), g2.as<f32>()};
        f32* gout[3] = {o0.as<f32>(), o1.as<f32>(), o2.as<f32>()};
        c.build.fn(gout, gin, count, buildParams.bytes);
        // No channel is passed through in the planar form, so no lane is held to exact bits. For
        // two-output kernels the third plane is checked separately below.
        for (u32 k = 0; k < outputs; ++k) ExpectSameFloats(gout[k], want[k].data(), n, -1);
        if (c.twoOutputs) {
            // This check depends on the output buffer starting out as zeros; any nonzero sample
            // means the kernel stored to a plane it should leave alone.
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(std::bit_cast<u32>(gout[2][i]), 0u) << "third plane written at " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, MatrixPlanarBuild, testing::ValuesIn(kPlanarCases),
                         [](const testing::TestParamInfo<PlanarCase>& i) { return std::string(i.param.build.name); });

TEST(MatrixPlanarValues, OutputsFollowTheRows) {
    // The rows mean 2r + 0.5, 3g - 1 and r + g + b. At i = 3 the inputs are 3, 1.5 and -3, which
    // gives 6.5, 3.5 and 1.5. All of these are exact in binary, so fused and separate rounding
    // agree and EXPECT_EQ is fair to every build.
    const f32 e[12] = {2, 0, 0, 0.5f, 0, 3, 0, -1, 1, 1, 1, 0};
    f32 r[16], g[16], b[16];
    for (int i = 0; i < 16; ++i) {
        r[i] = f32(i);
        g[i] = 0.5f * f32(i);
        b[i] = -f32(i);
    }
    const f32* in[3] = {r, g, b};
    for (const PlanarCase& c : kPlanarCases) {
        if (!vxtest::CpuCanRun(c.build.needs)) continue;
        SCOPED_TRACE(c.build.name);
        ParamArea p;
        VxLayOutPlanarMatrixParams(VxPlanarMatrixIsWide(c.build.fn), c.twoOutputs, e, p.bytes);
        f32 o[3][16] = {};
        f32* out[3] = {o[0], o[1], o[2]};
        // Four units are 16 floats per plane, exactly the size of the local arrays, so a larger
        // count here would overrun them.
        c.build.fn(out, in, 4, p.bytes);
        for (int i = 0; i < 16; ++i) {
            const f32 row0 = 2 * r[i] + 0.5f, row1 = 3 * g[i] - 1, row2 = r[i] + g[i] + b[i];
            if (c.twoOutputs) {
                // The first row is skipped, so the second one lands in plane 0 and the third in
                // plane 1.
                EXPECT_EQ(o[0][i], row1);
                EXPECT_EQ(o[1][i], row2);
                EXPECT_EQ(o[2][i], 0.0f);
            } else {
                EXPECT_EQ(o[0][i], row0);
                EXPECT_EQ(o[1][i], row1);
                EXPECT_EQ(o[2][i], row2);
            }
        }
    }
}

// ---------------------------------------------------------------- lookup

struct LookupCase {
    Build build;
    bool threeChannels;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.build.name << (c.threeChannels ? "x3" : ""); }

// The vector builds serve both forms and read the choice from the parameter block, so they are
// listed twice. The scalar code has a separate function for three channels.
const LookupCase kLookupCases[] = {
    {BUILD(VxLookupU16ToU32x3), true},
    {BUILD(VxLookupU16ToU32_AVX2, eVxAVX2), false},
    {BUILD(VxLookupU16ToU32_AVX2, eVxAVX2), true},
    {BUILD(VxLookupU16ToU32_AVX512, eVxAVX512F, eVxAVX512DQ), false},
    {BUILD(VxLookupU16ToU32_AVX512, eVxAVX512F, eVxAVX512DQ), true},
};

class LookupBuild : public testing::TestWithParam<LookupCase> {};

// Every index, through a table that ends against a guard page and holds NaN
// and infinity patterns; the twin is the all-lanes scalar table kernel with
// every fourth result cleared for the three-channel form.
TEST_P(LookupBuild, MatchesScalarTableOnEveryIndex) {
    const LookupCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    GuardedBuffer table(65536 * 4);
    // Every fifth entry is a quiet NaN whose low bits hold its own index. The others come from an
    // odd multiplier, which gives distinct products modulo 2^32, so a wrong index shows up as a
    // wrong value.
    for (u32 i = 0; i < 65536; ++i) table.as<u32>()[i] = i % 5 == 0 ? 0x7FC00000u + i : i * 2654435761u;
    // The last entry sits at the end of the table, where a load reaching beyond index 65535 would
    // run into the guard page.
    table.as<u32>()[65535] = 0xFF800000u;
    std::vector<u16> idx(65536 * 2);
    // The first half walks through all 65536 indices in order. The second half scrambles them, so
    // neighbouring lanes of one vector also fetch from distant places.
    for (u32 i = 0; i < idx.size(); ++i) idx[i] = u16(i < 65536 ? i : (i * 40503u) ^ (i >> 3));
    // One count unit is eight samples, so the 131072 indices make 16384 units.
    const u32 count = u32(idx.size() / 8);
    ParamArea p;
    VxLayOutLookupParams(table.data(), c.threeChannels, p.bytes);
    std::vector<u32> want(idx.size());
    // This kernel looks up all lanes whatever the parameter block says, so the expected zeros of
    // the three-channel form are put in afterwards.
    VxLookupU16ToU32(want.data(), idx.data(), count, p.bytes);
    if (c.threeChannels)
        for (size_t i = 3; i < want.size(); i += 4) want[i] = 0;
    GuardedBuffer in(2 * idx.size()), out(4 * idx.size());
    std::memcpy(in.data(), idx.data(), 2 * idx.size());
    c.build.fn(out.data(), in.data(), count, p.bytes);
    // Compared as integers, because the table holds NaNs and a float comparison would reject even
    // correct copies of them.
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(out.as<u32>()[i], want[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(All, LookupBuild, testing::ValuesIn(kLookupCases), [](const testing::TestParamInfo<LookupCase>& i) {
    return std::string(i.param.build.name) + (i.param.threeChannels ? "_x3" : "");
});

TEST(LookupValues, ThreeChannelFormGivesZeroInEveryFourthOutput) {
    std::vector<f32> table(65536, 1.0f);
    // The entries run from 0.5 to 1.5 and none is zero, so a zero in the output cannot have come
    // from the table.
    for (u32 i = 0; i < 65536; ++i) table[i] = f32(i) / 65535.0f + 0.5f;
    ParamArea p;
    VxLayOutLookupParams(table.data(), true, p.bytes);
    std::vector<u16> idx(64);
    // The largest i is 63, which gives 2535, so the indices fall without wrapping around.
    for (u32 i = 0; i < 64; ++i) idx[i] = u16(65535 - 1000 * i);
    for (PFVxOpKernel fn : {SelectLookupU16ToU32(CVxCPUInfo::Get(), true), VxLookupU16ToU32x3}) {
        // The output starts at -1 so that a kernel which merely skips the fourth sample fails; it
        // has to store a zero there.
        std::vector<f32> out(64, -1.0f);
        fn(out.data(), idx.data(), 8, p.bytes);
        for (u32 i = 0; i < 64; ++i) {
            if (i % 4 == 3) {
                EXPECT_EQ(std::bit_cast<u32>(out[i]), 0u) << i;
            } else {
                EXPECT_EQ(out[i], table[idx[i]]) << i;
            }
        }
    }
}

// ---------------------------------------------------------------- gain/offset and fill

struct ElementCase {
    Build build;
    // Besides giving the expected result, the twin tells the fill test which kind of fill it is
    // dealing with.
    PFVxOpKernel twin;
};
void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.build.name; }

const ElementCase kGainCases[] = {
    {BUILD(VxGainOffsetF32_SSE2, eVxSSE2), VxGainOffsetF32_Ref},
    {BUILD(VxGainOffsetF32_AVX, eVxAVX), VxGainOffsetF32_Ref},
    {BUILD(VxGainOffsetF32_FMA, eVxAVX, eVxFMA), VxGainOffsetF32Fused_Ref},
    {BUILD(VxGainOffsetF32_AVX512, eVxAVX512F), VxGainOffsetF32Fused_Ref},
};
const ElementCase kFillCases[] = {
    {BUILD(VxFillMasked_SSE2, eVxSSE2), VxFillMasked_Ref},
    {BUILD(VxFillMasked_AVX, eVxAVX), VxFillMasked_Ref},
    {BUILD(VxFillMasked_AVX512, eVxAVX512F), VxFillMasked_Ref},
    {BUILD(VxFill_SSE2, eVxSSE2), VxFill_Ref},
    {BUILD(VxFill_AVX, eVxAVX), VxFill_Ref},
    {BUILD(VxFill_AVX512, eVxAVX512F), VxFill_Ref},
};

class GainOffsetBuild : public testing::TestWithParam<ElementCase> {};

TEST_P(GainOffsetBuild, MatchesScalarTwin) {
    const ElementCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    const std::vector<f32> src = TestFloats();
    const u32 count = u32(src.size() / 4);
    ParamArea sets[3];
    // Group 0 holds the four channel gains and group 1 the offsets. In the fourth channel a gain
    // of 1 with an offset of -0.0 keeps the sign of a zero input, which an offset of +0.0 would
    // lose.
    sets[0].Floats(0, 2.0f, 0.5f, -1.0f, 1.0f);
    sets[0].Floats(1, -1.0f, 0.1f, 0.0f, -0.0f);
    // These gains push results out of range: 1e20 times 1e30 overflows to infinity, while 1e-30
    // drives small inputs down to denormals or zero.
    sets[1].Floats(0, 1.0f / 3.0f, 1e30f, 1e-30f, 65535.0f);
    sets[1].Floats(1, 1e-3f, -1e30f, 1.0f, 0.5f);
    // NaN and infinity now sit in the parameters. The zero gain meets infinite inputs as well,
    // where the product is NaN and not zero.
    sets[2].Floats(0, kNaN, kInf, 0.0f, -kInf);
    sets[2].Floats(1, 0.0f, kNaN, kInf, 1.0f);
    for (const ParamArea& p : sets) {
        std::vector<f32> want(src.size());
        c.twin(want.data(), src.data(), count, p.bytes);
        GuardedBuffer in(4 * src.size()), out(4 * src.size());
        std::memcpy(in.data(), src.data(), 4 * src.size());
        c.build.fn(out.data(), in.data(), count, p.bytes);
        ExpectSameFloats(out.as<f32>(), want.data(), src.size(), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(All, GainOffsetBuild, testing::ValuesIn(kGainCases),
                         [](const testing::TestParamInfo<ElementCase>& i) { return std::string(i.param.build.name); });

TEST(GainOffsetValues, GainTwoOffsetMinusOneOnThreeQuartersGivesOneHalf) {
    ParamArea p;
    // The colour channels give 2 * 0.75 - 1 = 0.5, while the fourth has gain 1 and offset 0 and
    // stays at 0.75. All steps are exact, so fused and unfused kernels must agree.
    p.Floats(0, 2.0f, 2.0f, 2.0f, 1.0f);
    p.Floats(1, -1.0f, -1.0f, -1.0f, 0.0f);
    std::vector<f32> in(32, 0.75f), out(32);
    for (PFVxOpKernel fn : {VxGainOffsetF32_Ref, SelectGainOffsetF32(CVxCPUInfo::Get())}) {
        fn(out.data(), in.data(), 8, p.bytes);
        for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], i % 4 == 3 ? 0.75f : 0.5f) << i;
    }
}

class FillBuild : public testing::TestWithParam<ElementCase> {};

// Byte patterns in pattern and mask (not just whole floats); the plain fill
// gets no source at all, since it must not read one.
TEST_P(FillBuild, MatchesScalarTwin) {
    const ElementCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    // The table has no flag for the plain fill, so the twin's address decides. A new plain build
    // must be listed with VxFill_Ref or it would be given a source and the check for reading one
    // would be lost.
    const bool plain = c.twin == VxFill_Ref;
    const std::vector<f32> src = TestFloats();
    const u32 count = u32(src.size() / 4);
    ParamArea p;
    // The first 16 bytes are the pattern and the next 16 the mask, covering one pixel.
    vxtest::FillPattern(p.bytes, 32, 11);
    std::vector<u8> want(4 * src.size());
    c.twin(want.data(), src.data(), count, p.bytes);
    GuardedBuffer in(4 * src.size()), out(4 * src.size());
    std::memcpy(in.data(), src.data(), 4 * src.size());
    c.build.fn(out.data(), plain ? nullptr : in.data(), count, p.bytes);
    EXPECT_EQ(0, std::memcmp(out.data(), want.data(), want.size()));
}

INSTANTIATE_TEST_SUITE_P(All, FillBuild, testing::ValuesIn(kFillCases),
                         [](const testing::TestParamInfo<ElementCase>& i) { return std::string(i.param.build.name); });

TEST(FillValues, MaskedFillSetsTheFourthFloatAndKeepsTheOthersBitwise) {
    ParamArea p;
    p.Floats(0, 0.0f, 0.0f, 0.0f, 1.0f);
    // A mask word of all ones keeps the source and a zero word drops it. The pattern is zero where
    // the source is kept, so channels 0 to 2 return their own bits, NaN payloads included, and
    // channel 3 becomes 1.0f.
    p.Words(1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    const std::vector<f32> src = TestFloats();
    std::vector<f32> out(src.size());
    for (PFVxOpKernel fn : {VxFillMasked_Ref, SelectFill(CVxCPUInfo::Get(), true)}) {
        fn(out.data(), src.data(), u32(src.size() / 4), p.bytes);
        for (size_t i = 0; i < src.size(); ++i) {
            ASSERT_EQ(std::bit_cast<u32>(out[i]), i % 4 == 3 ? std::bit_cast<u32>(1.0f) : std::bit_cast<u32>(src[i])) << i;
        }
    }
}

// ---------------------------------------------------------------- selection

TEST(ColorMatrixSelection, InterleavedMatrixFollowsItsOrderAndTuningFlags) {
    // The selection tests compare function pointers and never call the kernels, so processors the
    // host does not match can be tested too.
    EXPECT_EQ(SelectMatrixRGBA(CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2}), 1, 1), VxMatrixRGBA_SSE2);
    const CVxCPUInfo sse41 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41});
    EXPECT_EQ(SelectMatrixRGBA(sse41, 1, 6), VxMatrixRGBA_SSE41);
    EXPECT_EQ(SelectMatrixRGBA(sse41, 1, 7), VxMatrixRGBA_SSE3);  // alpha-first destination
    EXPECT_EQ(SelectMatrixRGBA(sse41, 13, 2), VxMatrixRGBA_SSE3);
    // RDRAND without AVX turns the SSE4.1 build off.
    const CVxCPUInfo rdrand = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxRDRAND});
    // Checked first so that a wrongly derived flag fails here and is not mistaken for a fault in
    // the selection order.
    ASSERT_TRUE(rdrand.bXOPFMA4OrRDRANDWithoutAVX);
    EXPECT_EQ(SelectMatrixRGBA(rdrand, 1, 1), VxMatrixRGBA_SSE3);
    // SSSE3 without SSE4A and SSE4.1 turns the SSE3 build off.
    const CVxCPUInfo ssse3 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3});
    ASSERT_TRUE(ssse3.bSSSE3WithoutSSE4);
    EXPECT_EQ(SelectMatrixRGBA(ssse3, 1, 1), VxMatrixRGBA_SSE2);
    // Without SSSE3 the flag from the previous case is not set, so the SSE3 build is chosen again.
    EXPECT_EQ(SelectMatrixRGBA(CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3}), 1, 1), VxMatrixRGBA_SSE3);
    const CVxCPUInfo avx2 =
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxFMA, eVxAVX2});
    // FMA and AVX2 change nothing for the interleaved matrix, which goes from the AVX build
    // straight to the AVX-512 one.
    EXPECT_EQ(SelectMatrixRGBA(avx2, 1, 1), VxMatrixRGBA_AVX);
    EXPECT_EQ(SelectMatrixRGBA(avx2, 7, 13), VxMatrixRGBA_AVX);
    const CVxCPUInfo avx512 = CVxCPUInfo::FromFeatures(
        {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxFMA, eVxAVX2, eVxAVX512F, eVxAVX512CD, eVxAVX512DQ});
    EXPECT_EQ(SelectMatrixRGBA(avx512, 1, 1), VxMatrixRGBA_AVX512);
    // The SSE3 build shares the SSE2 layout although it has a different scalar twin, so the layout
    // cannot be inferred from the twin.
    EXPECT_EQ(VxMatrixLayoutOf(VxMatrixRGBA_SSE3), eVxMatrixLayoutSSE2);
    EXPECT_EQ(VxMatrixLayoutOf(VxMatrixRGBA_AVX512), eVxMatrixLayoutAVX512);
}

struct FamilyRow {
    const char* what;
    // A plain function pointer, which lambdas without captures convert to. They fix the extra bool
    // argument of selectors that take one.
    PFVxOpKernel (*select)(const CVxCPUInfo&);
    // Position k belongs to processor k of the cpus array in the test, so both must be changed
    // together.
    PFVxOpKernel expect[5];  // SSE4.2, AVX, AVX+FMA, AVX2+FMA, AVX-512F+DQ
};

TEST(ColorMatrixSelection, OtherFamiliesFollowTheirOrder) {
    const CVxCPUInfo cpus[5] = {
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42}),
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C}),
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxFMA}),
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxFMA, eVxAVX2}),
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxFMA, eVxAVX2, eVxAVX512F,
                                  eVxAVX512CD, eVxAVX512DQ}),
    };
    // A repeated entry means the family has no build for the newer features: lookups stay scalar
    // until AVX2 and the fills have no FMA form.
    const FamilyRow rows[] = {
        {"planar",
         [](const CVxCPUInfo& c) { return SelectMatrixPlanar(c, false); },
         {VxMatrixPlanar_SSE2, VxMatrixPlanar_AVX, VxMatrixPlanar_FMA, VxMatrixPlanar_FMA, VxMatrixPlanar_AVX512}},
        {"planar two outputs",
         [](const CVxCPUInfo& c) { return SelectMatrixPlanar(c, true); },
         {VxMatrixPlanar2_SSE2, VxMatrixPlanar2_AVX, VxMatrixPlanar2_FMA, VxMatrixPlanar2_FMA, VxMatrixPlanar2_AVX512}},
        {"lookup",
         [](const CVxCPUInfo& c) { return SelectLookupU16ToU32(c, false); },
         {VxLookupU16ToU32, VxLookupU16ToU32, VxLookupU16ToU32, VxLookupU16ToU32_AVX2, VxLookupU16ToU32_AVX512}},
        {"lookup x3",
         [](const CVxCPUInfo& c) { return SelectLookupU16ToU32(c, true); },
         {VxLookupU16ToU32x3, VxLookupU16ToU32x3, VxLookupU16ToU32x3, VxLookupU16ToU32_AVX2, VxLookupU16ToU32_AVX512}},
        {"gain/offset",
         SelectGainOffsetF32,
         {VxGainOffsetF32_SSE2, VxGainOffsetF32_AVX, VxGainOffsetF32_FMA, VxGainOffsetF32_FMA, VxGainOffsetF32_AVX512}},
        {"masked fill",
         [](const CVxCPUInfo& c) { return SelectFill(c, true); },
         {VxFillMasked_SSE2, VxFillMasked_AVX, VxFillMasked_AVX, VxFillMasked_AVX, VxFillMasked_AVX512}},
        {"fill",
         [](const CVxCPUInfo& c) { return SelectFill(c, false); },
         {VxFill_SSE2, VxFill_AVX, VxFill_AVX, VxFill_AVX, VxFill_AVX512}},
    };
    for (const FamilyRow& r : rows)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(r.select(cpus[k]), r.expect[k]) << r.what << ", processor " << k;
    EXPECT_TRUE(VxPlanarMatrixIsWide(VxMatrixPlanar_FMA));
    EXPECT_FALSE(VxPlanarMatrixIsWide(VxMatrixPlanar2_SSE2));
}

// The plain fill avoids the AVX build on the family-21 cores with FMA4.
TEST(ColorMatrixSelection, PlainFillAvoidsAvxOnFamily21Fma4Cores) {
    // The last two arguments set family 21 and a model number, since the feature list alone does
    // not identify these cores.
    const CVxCPUInfo core = CVxCPUInfo::FromFeatures(
        {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE4A, eVxSSE41, eVxSSE42, eVxAVX, eVxXOP, eVxFMA4, eVxFMA}, 21, 2);
    ASSERT_TRUE(core.bFamily21FMA4Core);
    EXPECT_EQ(SelectFill(core, false), VxFill_SSE2);
    // The masked fill still takes AVX on the same processor, so the exception applies to the plain
    // fill alone.
    EXPECT_EQ(SelectFill(core, true), VxFillMasked_AVX);
}

}  // namespace

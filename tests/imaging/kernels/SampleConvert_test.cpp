// Every build of the sample-type conversions against its scalar twin: all
// 256 / 65,536 integer and half codes, a table of awkward floats, every
// 16-bit kind, buffers against guard pages; then the named values and the
// selection on synthetic processors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/kernels/SampleConvert.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::ParamArea;

// Checks the sample conversion kernels by result and by choice. The parameterized suite takes each
// entry of kCases, gets its parameter blocks from ParamSets and its source from InputBytes, and
// compares the build with its scalar twin. The value tests and the table path fixture go through
// Convert, which pads short inputs to a length the kernels take. Every kernel call has the same
// shape: output, input, a count of 16-byte source units, and the parameter bytes. The selection
// test only compares function pointers for made-up feature lists, so it does not need a processor
// with those features.
u32 MaxOf(u32 t) { return t == 1 ? 255 : (t >= 4 && t <= 11) ? (1u << (20 - t)) - 1 : 0; }

// Parameter blocks as the builder lays them out, one per sample type (or
// type pair) that the operation serves.
enum class ParamKind { kNone, kScaleU8, kScaleU16, kToU8, kToU16, kExpandU8, kWiden, kNarrow, kU16ToU8 };

// Returns at least one block for every kind. The order matters: ToU8, ToU16, ExpandU8 and Widen
// pick blocks by position, so a new block in front of the existing ones would shift what they
// return.
std::vector<ParamArea> ParamSets(ParamKind kind) {
    std::vector<ParamArea> sets;
    // Each fill writes into a fresh ParamArea, so nothing set for one type carries over to the
    // next.
    auto add = [&](auto fill) {
        ParamArea p;
        fill(p);
        sets.push_back(p);
    };
    switch (kind) {
        case ParamKind::kNone:
            // A kernel without parameters still gets one block. With an empty list the loop over
            // ParamSets would run no comparison at all, and front() in the smallest-call test
            // would have no element to return.
            add([](ParamArea&) {});
            break;
        case ParamKind::kScaleU8:
            add([](ParamArea& p) { p.Float(0, f32(1.0 / 255.0)); });
            // Four different factors, one of them negative, expose a kernel that mixes up its
            // channels; the block with a single factor cannot show that.
            add([](ParamArea& p) {
                const f32 s = f32(1.0 / 255.0);
                p.Floats(0, s * 2.0f, s, s * 0.25f, s * -3.0f);
            });
            break;
        case ParamKind::kScaleU16:
            // The division is done in double and rounded once to float. The types run from 1/65535
            // for type 4 down to 1/511 for type 11, because MaxOf gives 20 - t bits.
            for (u32 t = 4; t <= 11; ++t) add([t](ParamArea& p) { p.Float(0, f32(1.0 / MaxOf(t))); });
            break;
        case ParamKind::kToU8:
            add([](ParamArea& p) {
                p.Float(0, 255.0f);
                p.Float(1, 1.0f);
            });
            break;
        case ParamKind::kToU16:
            for (u32 t = 4; t <= 11; ++t)
                add([t](ParamArea& p) {
                    p.Float(0, f32(MaxOf(t)));
                    p.Float(1, 1.0f);
                });
            break;
        case ParamKind::kExpandU8:
            // Expansion from 8 to 20 - t bits shifts left by k = 12 - t. Type 4 has k = 8 and a
            // low-bit mask of 255; type 11 has k = 1 and a mask of 1. The three slots hold the
            // mask, the shift count and the constant 1.
            for (u32 t = 4; t <= 11; ++t)
                add([t](ParamArea& p) {
                    const u32 k = 12 - t;
                    p.U16(0, u16((1u << k) - 1));
                    p.U64(1, k);
                    p.U16(2, 1);
                });
            break;
        case ParamKind::kWiden:
            // Same slot layout as the 8-bit expansion, but indexed by the shift itself, from 1 to
            // 8.
            for (u32 k = 1; k <= 8; ++k)
                add([k](ParamArea& p) {
                    p.U16(0, u16((1u << k) - 1));
                    p.U64(1, k);
                    p.U16(2, 1);
                });
            break;
        case ParamKind::kNarrow:
            // Starts at 0, so a shift that must leave every code unchanged is covered too.
            for (u32 k = 0; k <= 8; ++k) add([k](ParamArea& p) { p.U64(0, k); });
            break;
        case ParamKind::kU16ToU8:
            // Runs one type further than the other 16-bit loops: type 12 gives a shift of 0, where
            // type 4 gives 8.
            for (u32 t = 4; t <= 12; ++t) add([t](ParamArea& p) { p.U64(0, 12 - t); });
            break;
    }
    return sets;
}

enum class Input { kU8, kU16, kF32 };

// The float table: NaNs, infinities, signed zeros, denormals, ties at the
// 8-bit and half rounding points, the half range ends, and a sweep of
// values around 0..1 and the denormal half range.
std::vector<f32> FloatTable() {
    std::vector<f32> v = vxtest::EdgeFloats();
    // The values sit on both sides of each limit. 65504 is the largest finite half and 65520 lies
    // halfway to the next step, so the float just below 65520 is listed too. 2^-25 is the tie
    // between zero and the smallest denormal half, and adding 2^-38 puts it just above that tie.
    // The values of plus and minus 2^32 do not fit a 32-bit integer, which matters to a kernel
    // that converts before it clamps.
    const f32 more[] = {127.5f / 255.0f,
                        0.5f / 255.0f,
                        1.5f / 255.0f,
                        254.5f / 255.0f,
                        1.0f,
                        std::nextafter(1.0f, 2.0f),
                        std::nextafter(1.0f, 0.0f),
                        65504.0f,
                        65520.0f,
                        std::nextafter(65520.0f, 0.0f),
                        1e6f,
                        -1e6f,
                        std::ldexp(1.0f, -24),
                        std::ldexp(1.0f, -25),
                        std::ldexp(1.0f, -25) + std::ldexp(1.0f, -38),
                        std::ldexp(3.0f, -26),
                        std::ldexp(1.0f, -14),
                        std::nextafter(std::ldexp(1.0f, -14), 0.0f),
                        -0.2f,
                        1.5f,
                        70000.0f,
                        2.0f,
                        -1.0f,
                        0.25f,
                        0.75f,
                        1e-8f,
                        4294967296.0f,
                        -4294967296.0f};
    v.insert(v.end(), std::begin(more), std::end(more));
    // Steps of 1/1024 are exact in float, and the range from about -0.29 to 1.27 crosses both
    // clamp limits.
    for (int i = -300; i <= 1300; ++i) v.push_back(f32(i) / 1024.0f);
    // Denormal halves are 2^-24 apart, so i + 0.5 steps is an exact tie between two neighbours.
    // The last one, 1023.5, lies between the largest denormal and the smallest normal half. Odd i
    // are negated, so both signs are covered.
    for (int i = 0; i < 1024; ++i) v.push_back(std::ldexp(f32(i) + 0.5f, -24) * (i & 1 ? -1.0f : 1.0f));
    // Raw bit patterns across the whole range.
    for (u32 i = 0; i < 4096; ++i) {
        // The arithmetic wraps modulo 2^32. Each step adds 0x01001DFF, which moves the exponent
        // field by two and stirs the mantissa, so 4096 steps pass about sixteen times through all
        // bit patterns, negative numbers and NaNs included.
        v.push_back(std::bit_cast<f32>(i * 0x000FFFF1u * 16u + (i * 7919u)));
    }
    return v;
}

// Lays out the source codes as raw bytes. The integer inputs hold each code once in ascending
// order, and 16-bit codes are stored low byte first.
std::vector<u8> InputBytes(Input in, u32 granuleBytes) {
    std::vector<u8> b;
    switch (in) {
        case Input::kU8:
            for (u32 i = 0; i < 256; ++i) b.push_back(u8(i));
            break;
        case Input::kU16:  // also every half code
            for (u32 i = 0; i < 65536; ++i) {
                b.push_back(u8(i));
                b.push_back(u8(i >> 8));
            }
            break;
        case Input::kF32: {
            const std::vector<f32> f = FloatTable();
            b.resize(4 * f.size());
            std::memcpy(b.data(), f.data(), b.size());
            break;
        }
    }
    // Whole steps of the widest granule; repeat from the start.
    for (size_t i = 0; b.size() % granuleBytes; ++i) b.push_back(b[i]);
    return b;
}

// One build together with everything needed to judge it. outPer16 sizes the output buffers, so a
// wrong value there makes the guard page trip or leaves output bytes uncompared. Example: 16 bytes
// become 16 floats, hence 64 for U8ToF32, while 16 bytes of floats are four samples, hence 4 for
// F32ToU8.
struct ConvCase {
    vxtest::KernelBuild<PFVxOpKernel> build;
    PFVxOpKernel ref;
    Input in;
    u32 outPer16;  // output bytes per 16 source bytes
    ParamKind params;
    bool floatOut = false;  // compare NaNs as equal (quieting may differ)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConvCase. Failures then show the kernel name instead of the raw bytes of the struct.
void PrintTo(const ConvCase& c, std::ostream* os) { *os << c.build.name; }

// Expands to the braced initializer of the build field: the name as text, the function, and the
// list of features it needs. The variadic part lets an entry name more than one feature, such as
// eVxAVX with eVxF16C.
#define BUILD(fn, ...)           \
    {                            \
#fn, fn, { __VA_ARGS__ } \
    }

// The builds of one operation share a twin, an input kind and an output size, so they must agree
// with each other as well. Features are listed per build, not per instruction set name: some
// AVX512 builds need only eVxAVX512F, others eVxAVX512BW. Only the half-to-float entries set
// floatOut, because their input holds every half NaN code.
const ConvCase kCases[] = {
    {BUILD(VxConvertU8ToF32_SSE2, eVxSSE2), VxConvertU8ToF32_Ref, Input::kU8, 64, ParamKind::kScaleU8},
    {BUILD(VxConvertU8ToF32_SSE41, eVxSSE41), VxConvertU8ToF32_Ref, Input::kU8, 64, ParamKind::kScaleU8},
    {BUILD(VxConvertU8ToF32_AVX, eVxAVX), VxConvertU8ToF32_Ref, Input::kU8, 64, ParamKind::kScaleU8},
    {BUILD(VxConvertU8ToF32_AVX2, eVxAVX2), VxConvertU8ToF32_Ref, Input::kU8, 64, ParamKind::kScaleU8},
    {BUILD(VxConvertU8ToF32_AVX512, eVxAVX512F), VxConvertU8ToF32_Ref, Input::kU8, 64, ParamKind::kScaleU8},
    {BUILD(VxConvertU16ToF32_SSE2, eVxSSE2), VxConvertU16ToF32_Ref, Input::kU16, 32, ParamKind::kScaleU16},
    {BUILD(VxConvertU16ToF32_AVX, eVxAVX), VxConvertU16ToF32_Ref, Input::kU16, 32, ParamKind::kScaleU16},
    {BUILD(VxConvertU16ToF32_AVX2, eVxAVX2), VxConvertU16ToF32_Ref, Input::kU16, 32, ParamKind::kScaleU16},
    {BUILD(VxConvertU16ToF32_AVX512, eVxAVX512F), VxConvertU16ToF32_Ref, Input::kU16, 32, ParamKind::kScaleU16},
    {BUILD(VxConvertF32ToU8_SSE2, eVxSSE2), VxConvertF32ToU8_Ref, Input::kF32, 4, ParamKind::kToU8},
    {BUILD(VxConvertF32ToU8_AVX, eVxAVX), VxConvertF32ToU8_Ref, Input::kF32, 4, ParamKind::kToU8},
    {BUILD(VxConvertF32ToU8_AVX2, eVxAVX2), VxConvertF32ToU8_Ref, Input::kF32, 4, ParamKind::kToU8},
    {BUILD(VxConvertF32ToU8_AVX512, eVxAVX512BW), VxConvertF32ToU8_Ref, Input::kF32, 4, ParamKind::kToU8},
    {BUILD(VxConvertF32ToU16_SSE2, eVxSSE2), VxConvertF32ToU16_Ref, Input::kF32, 8, ParamKind::kToU16},
    {BUILD(VxConvertF32ToU16_SSSE3, eVxSSSE3), VxConvertF32ToU16_Ref, Input::kF32, 8, ParamKind::kToU16},
    {BUILD(VxConvertF32ToU16_SSE41, eVxSSE41), VxConvertF32ToU16_Ref, Input::kF32, 8, ParamKind::kToU16},
    {BUILD(VxConvertF32ToU16_AVX, eVxAVX), VxConvertF32ToU16_Ref, Input::kF32, 8, ParamKind::kToU16},
    {BUILD(VxConvertF32ToU16_AVX2, eVxAVX2), VxConvertF32ToU16_Ref, Input::kF32, 8, ParamKind::kToU16},
    {BUILD(VxConvertF32ToU16_AVX512, eVxAVX512BW), VxConvertF32ToU16_Ref, Input::kF32, 8, ParamKind::kToU16},
    {BUILD(VxConvertU8ToU16_SSE2, eVxSSE2), VxConvertU8ToU16_Ref, Input::kU8, 32, ParamKind::kExpandU8},
    {BUILD(VxConvertU8ToU16_AVX2, eVxAVX2), VxConvertU8ToU16_Ref, Input::kU8, 32, ParamKind::kExpandU8},
    {BUILD(VxConvertU8ToU16_AVX512, eVxAVX512BW), VxConvertU8ToU16_Ref, Input::kU8, 32, ParamKind::kExpandU8},
    {BUILD(VxWidenU16_SSE2, eVxSSE2), VxWidenU16_Ref, Input::kU16, 16, ParamKind::kWiden},
    {BUILD(VxWidenU16_AVX2, eVxAVX2), VxWidenU16_Ref, Input::kU16, 16, ParamKind::kWiden},
    {BUILD(VxWidenU16_AVX512, eVxAVX512BW), VxWidenU16_Ref, Input::kU16, 16, ParamKind::kWiden},
    {BUILD(VxNarrowU16_SSE2, eVxSSE2), VxNarrowU16_Ref, Input::kU16, 16, ParamKind::kNarrow},
    {BUILD(VxNarrowU16_AVX2, eVxAVX2), VxNarrowU16_Ref, Input::kU16, 16, ParamKind::kNarrow},
    {BUILD(VxNarrowU16_AVX512, eVxAVX512BW), VxNarrowU16_Ref, Input::kU16, 16, ParamKind::kNarrow},
    {BUILD(VxConvertU16ToU8_SSE2, eVxSSE2), VxConvertU16ToU8_Ref, Input::kU16, 8, ParamKind::kU16ToU8},
    {BUILD(VxConvertU16ToU8_AVX2, eVxAVX2), VxConvertU16ToU8_Ref, Input::kU16, 8, ParamKind::kU16ToU8},
    {BUILD(VxConvertU16ToU8_AVX512, eVxAVX512BW), VxConvertU16ToU8_Ref, Input::kU16, 8, ParamKind::kU16ToU8},
    {BUILD(VxConvertF32ToF16_SSE2, eVxSSE2), VxConvertF32ToF16_Ref, Input::kF32, 8, ParamKind::kNone},
    {BUILD(VxConvertF32ToF16_SSE41, eVxSSE41), VxConvertF32ToF16_Ref, Input::kF32, 8, ParamKind::kNone},
    // The hardware conversion against the integer twin: equal on every input.
    {BUILD(VxConvertF32ToF16_F16C, eVxAVX, eVxF16C), VxConvertF32ToF16_Ref, Input::kF32, 8, ParamKind::kNone},
    {BUILD(VxConvertF32ToF16_AVX512, eVxAVX512F), VxConvertF32ToF16_Ref, Input::kF32, 8, ParamKind::kNone},
    {BUILD(VxConvertF16ToF32_F16C, eVxAVX, eVxF16C), VxConvertF16ToF32_Ref, Input::kU16, 32, ParamKind::kNone, true},
    {BUILD(VxConvertF16ToF32_AVX512, eVxAVX512F), VxConvertF16ToF32_Ref, Input::kU16, 32, ParamKind::kNone, true},
    {BUILD(VxConvertF16ToU8_F16C, eVxAVX, eVxF16C), VxConvertF16ToU8_Ref, Input::kU16, 8, ParamKind::kNone},
    {BUILD(VxConvertF16ToU8_AVX2, eVxAVX2, eVxF16C), VxConvertF16ToU8_Ref, Input::kU16, 8, ParamKind::kNone},
    {BUILD(VxConvertF16ToU8_AVX512, eVxAVX512BW), VxConvertF16ToU8_Ref, Input::kU16, 8, ParamKind::kNone},
    {BUILD(VxConvertF16ToU16_F16C, eVxAVX, eVxF16C), VxConvertF16ToU16_Ref, Input::kU16, 16, ParamKind::kToU16},
    {BUILD(VxConvertF16ToU16_AVX2, eVxAVX2, eVxF16C), VxConvertF16ToU16_Ref, Input::kU16, 16, ParamKind::kToU16},
    {BUILD(VxConvertF16ToU16_AVX512, eVxAVX512BW), VxConvertF16ToU16_Ref, Input::kU16, 16, ParamKind::kToU16},
    {BUILD(VxConvertU8ToF16_F16C, eVxAVX, eVxF16C), VxConvertU8ToF16_Ref, Input::kU8, 32, ParamKind::kNone},
    {BUILD(VxConvertU8ToF16_AVX2, eVxAVX2, eVxF16C), VxConvertU8ToF16_Ref, Input::kU8, 32, ParamKind::kNone},
    {BUILD(VxConvertU8ToF16_AVX512, eVxAVX512F), VxConvertU8ToF16_Ref, Input::kU8, 32, ParamKind::kNone},
    {BUILD(VxConvertU16ToF16_F16C, eVxAVX, eVxF16C), VxConvertU16ToF16_Ref, Input::kU16, 16, ParamKind::kScaleU16},
    {BUILD(VxConvertU16ToF16_AVX2, eVxAVX2, eVxF16C), VxConvertU16ToF16_Ref, Input::kU16, 16, ParamKind::kScaleU16},
    {BUILD(VxConvertU16ToF16_AVX512, eVxAVX512F), VxConvertU16ToF16_Ref, Input::kU16, 16, ParamKind::kScaleU16},
};

class SampleConvertBuild : public testing::TestWithParam<ConvCase> {};

// Runs the build and its twin over the whole input, with the buffers ending
// at (then starting after) a guard page, in one call and in granule-sized
// calls.
TEST_P(SampleConvertBuild, MatchesScalarTwinOnEveryInput) {
    const ConvCase& c = GetParam();
    // Has to come before any call through build.fn, since an instruction the processor does not
    // know would end the whole test program.
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    // A granule of 128 bytes makes count a multiple of 8 units, the same amount the smallest-call
    // test uses.
    const std::vector<u8> src = InputBytes(c.in, 128);
    // All 256 byte codes make 16 units, so U8ToF32 writes 16 * 64 = 1024 bytes, one float for each
    // code.
    const u32 count = u32(src.size() / 16);
    const size_t outBytes = size_t(count) * c.outPer16;
    for (const ParamArea& p : ParamSets(c.params)) {
        std::vector<u8> expect(outBytes);
        // The twin writes to a plain vector, once for each parameter block, and both guard
        // placements are compared with that result.
        c.ref(expect.data(), src.data(), count, p.bytes);
        for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
            GuardedBuffer in(src.size(), guard), out(outBytes, guard);
            std::memcpy(in.data(), src.data(), src.size());
            c.build.fn(out.data(), in.data(), count, p.bytes);
            // Everything without floatOut is compared byte by byte, including the float results of
            // the integer sources, so even a difference in the last mantissa bit or in the sign of
            // a zero fails there.
            if (c.floatOut) {
                const f32* got = out.as<f32>();
                const f32* want = reinterpret_cast<const f32*>(expect.data());
                for (size_t i = 0; i < outBytes / 4; ++i)
                    ASSERT_TRUE(vxtest::SameFloat(got[i], want[i])) << "sample " << i << ": " << got[i] << " vs " << want[i];
            } else {
                for (size_t i = 0; i < outBytes; ++i)
                    ASSERT_EQ(out.data()[i], expect[i]) << "output byte " << i << " (param set " << (&p - &ParamSets(c.params)[0]) << ")";
            }
        }
    }
}

// The smallest call a build accepts (8 units covers every granule) writes
// exactly its output and nothing past it.
TEST_P(SampleConvertBuild, SmallestCallStaysInsideItsRows) {
    const ConvCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    // Eight units are 128 source bytes, which is one full granule.
    const u32 count = 8;
    const size_t outBytes = size_t(count) * c.outPer16;
    GuardedBuffer in(16 * count), out(outBytes);
    vxtest::FillPattern(in.data(), 16 * count, 3);
    // Only the first block is used, because this test is about the extent of reads and writes; the
    // other blocks are covered by the full-input test.
    const ParamArea p = ParamSets(c.params).front();
    std::vector<u8> expect(outBytes);
    c.ref(expect.data(), in.data(), count, p.bytes);
    c.build.fn(out.data(), in.data(), count, p.bytes);
    // NaN payloads may differ between a half-to-float build and its twin, so a memcmp would be too
    // strict. For those builds the test is that the call finishes without touching a guard page.
    if (!c.floatOut) {
        EXPECT_EQ(0, std::memcmp(out.data(), expect.data(), outBytes));
    }
}

// The kernel name becomes part of the test name. GoogleTest requires these names to be unique and
// made of letters, digits and underscores, so a kernel can appear only once in kCases.
INSTANTIATE_TEST_SUITE_P(All, SampleConvertBuild, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ConvCase>& i) { return std::string(i.param.build.name); });

// ---------------------------------------------------------------- values

template <class Out, class In>
std::vector<Out> Convert(PFVxOpKernel fn, const std::vector<In>& values, const ParamArea& p, size_t outPerIn = 1) {
    // Works on a padded copy, so callers can pass a handful of values. Six floats are 24 bytes;
    // they grow with zeros to 32 floats, which are 128 bytes and a count of 8.
    std::vector<In> in(values);
    while ((in.size() * sizeof(In)) % 128) in.push_back(In{});
    const u32 count = u32(in.size() * sizeof(In) / 16);
    // Sized from the padded input, because the kernel also writes results for the padding.
    std::vector<Out> out(in.size() * outPerIn);
    fn(out.data(), in.data(), count, p.bytes);
    // Drops the results of the padding, so callers can compare with a list as long as their own
    // input.
    out.resize(values.size() * outPerIn);
    return out;
}

ParamArea ToU8() { return ParamSets(ParamKind::kToU8)[0]; }
// The list starts at type 4, hence the offset; t must be from 4 to 11. ToU16(4) scales to 65535
// and ToU16(11) to 511.
ParamArea ToU16(u32 t) { return ParamSets(ParamKind::kToU16)[t - 4]; }
ParamArea ExpandU8(u32 t) { return ParamSets(ParamKind::kExpandU8)[t - 4]; }
ParamArea Shift(u32 k) {
    ParamArea p;
    p.U64(0, k);
    return p;
}
// k must be from 1 to 8, because the list has no block for a shift of 0.
ParamArea Widen(u32 k) { return ParamSets(ParamKind::kWiden)[k - 1]; }

// Each named value through the twin and through what this processor selects.
TEST(SampleConvertValues, NamedResults) {
    const CVxCPUInfo& cpu = CVxCPUInfo::Get();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected build" : "scalar twin");
        // Gives either the twin or the build that the selector returns for the running processor,
        // so both must meet the same literal results.
        auto pick = [&](PFVxOpKernel ref, PFVxOpKernel (*sel)(const CVxCPUInfo&)) { return selected ? sel(cpu) : ref; };

        // 0.5 * 255 is 127.5 and becomes 128. Values outside 0 to 1 are clamped, and both NaN and
        // negative zero give 0.
        EXPECT_EQ((Convert<u8, f32>(pick(VxConvertF32ToU8_Ref, SelectConvertF32ToU8), {0.5f, 1.5f, -0.2f, nan, -0.0f, 1.0f}, ToU8())),
                  (std::vector<u8>{128, 255, 0, 0, 0, 255}));
        EXPECT_EQ((Convert<u16, f32>(pick(VxConvertF32ToU16_Ref, SelectConvertF32ToU16), {0.5f, 2.0f, -1.0f, nan}, ToU16(4))),
                  (std::vector<u16>{32768, 65535, 0, 0}));
        // Overflow stops at the largest finite half instead of becoming infinity: 1e6, 70000 and
        // 65520 all give 0x7BFF, which is 65504. NaN gives 0xFBFF, which is -65504. Negative zero
        // keeps its sign, and a value just above the tie at 2^-25 rounds up to the smallest
        // denormal, 0x0001.
        EXPECT_EQ((Convert<u16, f32>(
                      pick(VxConvertF32ToF16_Ref, SelectConvertF32ToF16),
                      {nan, 1e6f, -1e6f, 70000.0f, std::ldexp(1.0f, -24), -0.0f, std::ldexp(1.0f, -25) + std::ldexp(1.0f, -38), 65520.0f},
                      ParamArea())),
                  (std::vector<u16>{0xFBFF, 0x7BFF, 0xFBFF, 0x7BFF, 0x0001, 0x8000, 0x0001, 0x7BFF}));
        // An odd code gets its vacated low bits filled with ones, an even code with zeros: 129
        // gives 129 * 256 + 255 = 33279, and 128 gives 32768. This way 0 and 255 reach both ends
        // of the wider range.
        EXPECT_EQ((Convert<u16, u8>(pick(VxConvertU8ToU16_Ref, SelectConvertU8ToU16), {0, 1, 128, 129, 254, 255}, ExpandU8(4))),
                  (std::vector<u16>{0, 511, 32768, 33279, 65024, 65535}));
        // Type 5 has 15 bits and a shift of 7: 255 * 128 + 127 = 32767, and 1 * 128 + 127 = 255.
        EXPECT_EQ((Convert<u16, u8>(pick(VxConvertU8ToU16_Ref, SelectConvertU8ToU16), {255, 1}, ExpandU8(5))),
                  (std::vector<u16>{32767, 255}));
        // Narrowing drops the low bits without rounding, so 255 shifted by 8 gives 0 and not 1.
        EXPECT_EQ((Convert<u8, u16>(pick(VxConvertU16ToU8_Ref, SelectConvertU16ToU8), {65535, 257, 255}, Shift(8))),
                  (std::vector<u8>{255, 1, 0}));
        EXPECT_EQ((Convert<u16, u16>(pick(VxNarrowU16_Ref, SelectNarrowU16), {65535, 3}, Shift(1))), (std::vector<u16>{32767, 1}));
        // The same low-bit rule at a shift of 1: 1 gives 2 + 1 = 3, while 2 gives 4.
        EXPECT_EQ((Convert<u16, u16>(pick(VxWidenU16_Ref, SelectWidenU16), {32767, 1, 2, 0}, Widen(1))),
                  (std::vector<u16>{65535, 3, 4, 0}));
    }
}

TEST(SampleConvertValues, GainsScaleEachChannel) {
    ParamArea p;
    const f32 s = f32(1.0 / 255.0);
    // 255 * s is exactly 1 in float, and the gains 2 and 0.5 only change the exponent, so exact
    // comparison is valid. The four factors repeat for every group of four samples.
    p.Floats(0, s * 2.0f, s, s, s * 0.5f);
    for (PFVxOpKernel fn : {VxConvertU8ToF32_Ref, SelectConvertU8ToF32(CVxCPUInfo::Get())}) {
        const std::vector<f32> out = Convert<f32, u8>(fn, std::vector<u8>(16, 255), p);
        for (int i = 0; i < 16; i += 4)
            EXPECT_EQ((std::vector<f32>(out.begin() + i, out.begin() + i + 4)), (std::vector<f32>{2.0f, 1.0f, 1.0f, 0.5f}));
    }
}

// float(1/255) is the float whose bits are 0x3B808081; the half builds use it.
TEST(SampleConvertValues, ReciprocalOf255) { EXPECT_EQ(std::bit_cast<u32>(f32(1.0 / 255.0)), 0x3B808081u); }

TEST(SampleConvertTables, LookupKernelsReplaceEverySampleInOrder) {
    std::vector<u32> table32(65536);
    std::vector<u16> table16(65536);
    std::vector<u8> table8(65536);
    for (u32 i = 0; i < 65536; ++i) {
        // The odd multiplier makes all 65,536 entries distinct, so a lookup at a wrong index
        // cannot pass by chance. The 16-bit table is distinct too, as XOR with a constant is
        // reversible.
        table32[i] = i * 2654435761u;
        table16[i] = u16(i ^ 0x5A5A);
        table8[i] = u8(i * 7 + (i >> 8));
    }
    std::vector<u16> idx(65536);
    // Multiplying by an odd number modulo 65536 is a permutation: every entry is looked up once,
    // but not in ascending order, so results written in the wrong places show up.
    for (u32 i = 0; i < 65536; ++i) idx[i] = u16(i * 40503u);
    ParamArea p;
    // Writes the table address into slot 0 of the one shared block, so it must be called again
    // before each kernel that uses another table.
    auto at = [&](const void* t) {
        const u64 a = reinterpret_cast<uintptr_t>(t);
        p.U64(0, a);
    };
    // Odd (unaligned) input and output addresses: the table kernels take any.
    std::vector<u8> src(2 * idx.size() + 1), dst(4 * idx.size() + 3);
    std::memcpy(src.data() + 1, idx.data(), 2 * idx.size());
    // Eight 16-bit indices fill one 16-byte unit, which makes 8192 units.
    const u32 count = u32(idx.size() / 8);
    at(table32.data());
    VxLookupU16ToU32(dst.data() + 3, src.data() + 1, count, p.bytes);
    for (size_t i = 0; i < idx.size(); ++i) {
        u32 v;
        // The output starts at an odd offset, so the values are copied out rather than read
        // through a misaligned pointer.
        std::memcpy(&v, dst.data() + 3 + 4 * i, 4);
        ASSERT_EQ(v, table32[idx[i]]) << i;
    }
    at(table16.data());
    VxLookupU16ToU16(dst.data() + 3, src.data() + 1, count, p.bytes);
    for (size_t i = 0; i < idx.size(); ++i) {
        u16 v;
        std::memcpy(&v, dst.data() + 3 + 2 * i, 2);
        ASSERT_EQ(v, table16[idx[i]]) << i;
    }
    at(table8.data());
    VxLookupU16ToU8(dst.data() + 3, src.data() + 1, count, p.bytes);
    for (size_t i = 0; i < idx.size(); ++i) ASSERT_EQ(dst[3 + i], table8[idx[i]]) << i;
    std::vector<u8> bytes(256);
    // Descending bytes make sure that the result follows the input values and not the sample
    // position.
    for (u32 i = 0; i < 256; ++i) bytes[i] = u8(255 - i);
    at(table16.data());
    // 256 bytes are 16 units. Byte indices reach only the first 256 entries, so the 16-bit table
    // from above can serve here as well.
    VxLookupU8ToU16(dst.data(), bytes.data(), 16, p.bytes);
    for (u32 i = 0; i < 256; ++i) {
        u16 v;
        std::memcpy(&v, dst.data() + 2 * i, 2);
        ASSERT_EQ(v, table16[255 - i]);
    }
}

// ---------------------------------------------------------------- table paths against F16C

// The paths without F16C are the table kernels over tables built as below;
// on a processor with F16C they must give what the F16C builds give, apart
// from the documented code-to-half differences.
class SampleConvertTablePaths : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests below can call the
        // F16C builds directly.
        if (!vxtest::CpuCanRun({eVxAVX, eVxF16C})) GTEST_SKIP() << "needs F16C";
        // Position and code are equal, so result h of any run over this list belongs to half code
        // h.
        for (u32 h = 0; h < 65536; ++h) halves.push_back(u16(h));
    }
    template <class Out, class In>
    static std::vector<Out> Run(PFVxOpKernel fn, const std::vector<In>& in, const ParamArea& p) {
        return Convert<Out, In>(fn, in, p);
    }
    // The block holds only the address. The table has to stay alive and must not be resized until
    // Run has returned.
    static ParamArea TableAt(const void* t) {
        ParamArea p;
        p.Address(0, t);
        return p;
    }
    // Clamped value of a half code, NaN giving 0.
    static f32 Clamped(u16 h) {
        const f32 x = HalfToFloat(h);
        // Infinities are clamped like other large values: 0x7C00 gives 1 and 0xFC00 gives 0.
        return std::isnan(x) ? 0.0f : std::fmin(std::fmax(x, 0.0f), 1.0f);
    }
    // The table method: sign and exponent from the float's top nine bits, the
    // mantissa rounded by adding 0x1000 (so halfway rounds up), and +0 below
    // the normal half range.
    static u16 TableMethodHalf(f32 v) {
        const u32 b = std::bit_cast<u32>(v);
        // The shift leaves the sign and the eight exponent bits, an index from 0 to 511.
        const u16 e = VxFloatToHalfExponentTable[b >> 23];
        // The rounded mantissa is added, not ORed, so that a carry reaches the exponent. With all
        // 23 mantissa bits set, (0x7FFFFF + 0x1000) >> 13 is 0x400, which moves the result to the
        // next power of two.
        return e == 0 ? u16(0) : u16(e + (((b & 0x7FFFFFu) + 0x1000u) >> 13));
    }
    std::vector<u16> halves;
};

// A table that carries signalling NaNs over unchanged differs from F16C,
// which quiets them, on exactly those codes and only in the quiet bit; the
// library's half table quiets them too and so matches F16C everywhere.
TEST_F(SampleConvertTablePaths, HalfToFloatTableEqualsF16CExceptSignallingNaNs) {
    std::vector<u32> quieted(65536), keeping(65536);
    for (u32 h = 0; h < 65536; ++h) {
        quieted[h] = std::bit_cast<u32>(VxHalfToFloatTable[h]);
        // A signalling NaN has all exponent bits set, a nonzero mantissa and the quiet bit 0x200
        // clear. 0x7C01 is one, 0x7C00 is infinity and 0x7E00 is already quiet.
        const bool snan = (h & 0x7C00u) == 0x7C00u && (h & 0x3FFu) != 0 && (h & 0x200u) == 0;
        // 0x00400000 is the quiet bit of a float, the place where half bit 0x200 lands after the
        // shift by 13.
        keeping[h] = snan ? quieted[h] & ~0x00400000u : quieted[h];
    }
    // The outputs are read as u32, so NaNs are compared by their bits; as floats they would never
    // be equal.
    const auto viaF16C = Run<u32, u16>(VxConvertF16ToF32_F16C, halves, ParamArea());
    EXPECT_EQ((Run<u32, u16>(VxLookupU16ToU32, halves, TableAt(quieted.data()))), viaF16C);
    const auto viaKeeping = Run<u32, u16>(VxLookupU16ToU32, halves, TableAt(keeping.data()));
    u32 differing = 0;
    for (u32 h = 0; h < 65536; ++h) {
        if (viaKeeping[h] == viaF16C[h]) continue;
        ++differing;
        // Setting the quiet bit must make the two equal, so the sign and the rest of the payload
        // have to match already.
        EXPECT_EQ(viaKeeping[h] | 0x00400000u, viaF16C[h]) << "half code " << h;
        // The mask leaves out the sign and the low nine bits: the exponent must be all ones and
        // the quiet bit clear.
        EXPECT_EQ(h & 0x7E00u, 0x7C00u) << "half code " << h;
    }
    // Nine payload bits without the all-zero pattern, which is infinity, give 511 codes for each
    // sign, 1022 in all.
    EXPECT_EQ(differing, 2u * 511u);
}

TEST_F(SampleConvertTablePaths, HalfTo8BitTableEqualsF16COnEveryCode) {
    std::vector<u8> table(65536);
    // Adding 0.5 before floor rounds halves up: code 0x3800 is 0.5, and 127.5 + 0.5 gives 128.
    // Clamping comes first, so the result always fits a byte.
    for (u32 h = 0; h < 65536; ++h) table[h] = u8(std::floor(Clamped(u16(h)) * 255.0f + 0.5f));
    const auto viaTable = Run<u8, u16>(VxLookupU16ToU8, halves, TableAt(table.data()));
    const auto viaF16C = Run<u8, u16>(VxConvertF16ToU8_F16C, halves, ParamArea());
    EXPECT_EQ(viaTable, viaF16C);
}

TEST_F(SampleConvertTablePaths, HalfToCodeTablesEqualF16COnEveryCode) {
    // Each type needs its own table, because the maximum is built into the entries; the F16C build
    // takes the same maximum from its parameter block.
    for (u32 t = 4; t <= 11; ++t) {
        std::vector<u16> table(65536);
        for (u32 h = 0; h < 65536; ++h) table[h] = u16(std::floor(Clamped(u16(h)) * f32(MaxOf(t)) + 0.5f));
        const auto viaTable = Run<u16, u16>(VxLookupU16ToU16, halves, TableAt(table.data()));
        const auto viaF16C = Run<u16, u16>(VxConvertF16ToU16_F16C, halves, ToU16(t));
        EXPECT_EQ(viaTable, viaF16C) << "type " << t;
    }
}

TEST_F(SampleConvertTablePaths, ByteToHalfTableEqualsF16C) {
    std::vector<u16> table(256);
    std::vector<u8> bytes(256);
    for (u32 v = 0; v < 256; ++v) {
        // Even code 1, about 0.0039, lies far above the smallest normal half of 2^-14, so only
        // code 0 takes the zero branch. That is why full equality can be asked for here, unlike
        // for the 16-bit types.
        table[v] = TableMethodHalf(f32(v) * f32(1.0 / 255.0));
        bytes[v] = u8(v);
    }
    EXPECT_EQ((Run<u16, u8>(VxLookupU8ToU16, bytes, TableAt(table.data()))), (Run<u16, u8>(VxConvertU8ToF16_F16C, bytes, ParamArea())));
}

// The code-to-half tables round a halfway mantissa up (F16C: to even) and
// give +0 below the normal half range (F16C: a denormal), which changes
// exactly these codes.
TEST_F(SampleConvertTablePaths, CodeToHalfTablesDifferFromF16COnlyOnTheDocumentedCodes) {
    // One list for each type from 4 to 11. For 16 bits, 3/65535 is below 2^-14 but 4/65535 is just
    // above it, so codes 1 to 3 differ; for 15 bits only code 1 does, and from 14 bits down none.
    // The large codes are ties: 65423/65535 as a float is 2044.5 steps of 2^-11, which goes to
    // 2045 in the table and to the even 2044 in F16C.
    const std::vector<std::vector<u32>> expected = {{1, 2, 3, 65423, 65487}, {1, 32743}, {}, {}, {}, {}, {}, {}};
    for (u32 t = 4; t <= 11; ++t) {
        const u32 m = MaxOf(t);
        const f32 scale = f32(1.0 / m);
        // The table always has an entry for every 16-bit index, while the input stops at the
        // largest code of the type.
        std::vector<u16> table(65536, 0), codes(m + 1);
        for (u32 v = 0; v <= m; ++v) {
            table[v] = TableMethodHalf(f32(v) * scale);
            codes[v] = u16(v);
        }
        ParamArea p;
        // Both paths start from the same float scale, so any difference comes from the rounding to
        // half and not from the product.
        p.Float(0, scale);
        const auto viaTable = Run<u16, u16>(VxLookupU16ToU16, codes, TableAt(table.data()));
        const auto viaF16C = Run<u16, u16>(VxConvertU16ToF16_F16C, codes, p);
        std::vector<u32> differ;
        for (u32 v = 0; v <= m; ++v) {
            if (viaTable[v] == viaF16C[v]) continue;
            differ.push_back(v);
            // The codes below the normal range are at most 3, and the ties lie far higher, so this
            // limit is enough to tell the two causes apart.
            if (v <= 3) {
                EXPECT_EQ(viaTable[v], 0) << "type " << t << " code " << v << " (below the normal range)";
            } else {
                EXPECT_EQ(viaTable[v], viaF16C[v] + 1) << "type " << t << " code " << v << " (halfway, rounded up)";
            }
        }
        EXPECT_EQ(differ, expected[t - 4]) << "type " << t;
    }
}

// ---------------------------------------------------------------- selection

const std::initializer_list<EVxCPUFeature> kSse2 = {eVxSSE, eVxSSE2};
// Each list contains the whole list before it, so the seven processors grow step by step.
const std::initializer_list<EVxCPUFeature> kSse41 = {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41};
// AVX without F16C is the richest of these processors on which the half conversions still use
// tables.
const std::initializer_list<EVxCPUFeature> kAvx = {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX};
const std::initializer_list<EVxCPUFeature> kAvxF16C = {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C};
const std::initializer_list<EVxCPUFeature> kAvx2 = {eVxSSE,   eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41,
                                                    eVxSSE42, eVxAVX,  eVxF16C, eVxFMA,   eVxAVX2};
// Has the foundation set without BW, so operations whose AVX512 build needs BW must stay with AVX2
// here.
const std::initializer_list<EVxCPUFeature> kAvx512F = {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41,  eVxSSE42,
                                                       eVxAVX, eVxF16C, eVxFMA,  eVxAVX2,  eVxAVX512F};
const std::initializer_list<EVxCPUFeature> kAvx512BW = {eVxSSE,  eVxSSE2, eVxSSE3, eVxSSSE3,   eVxSSE41,    eVxSSE42,    eVxAVX,
                                                        eVxF16C, eVxFMA,  eVxAVX2, eVxAVX512F, eVxAVX512BW, eVxAVX512DQ, eVxAVX512VL};

// The position in expect is the index into the processor array of the test below, so the two
// orders must change together.
struct SelectionRow {
    const char* what;
    PFVxOpKernel (*select)(const CVxCPUInfo&);
    PFVxOpKernel expect[7];  // SSE2, SSE4.1, AVX, AVX+F16C, AVX2, AVX-512F, AVX-512BW
};

TEST(SampleConvertSelection, FollowsTheOrderOfEachOperation) {
    const CVxCPUInfo cpus[7] = {CVxCPUInfo::FromFeatures(kSse2),    CVxCPUInfo::FromFeatures(kSse41), CVxCPUInfo::FromFeatures(kAvx),
                                CVxCPUInfo::FromFeatures(kAvxF16C), CVxCPUInfo::FromFeatures(kAvx2),  CVxCPUInfo::FromFeatures(kAvx512F),
                                CVxCPUInfo::FromFeatures(kAvx512BW)};
    // A better processor does not always mean another build. F32ToF16 stays with SSE4.1 on plain
    // AVX and with F16C on AVX2, and the integer shifts stay with SSE2 until AVX2. The half
    // sources and the code-to-half rows move from a lookup kernel to F16C in the fourth column.
    const SelectionRow rows[] = {
        {"U8ToF32",
         SelectConvertU8ToF32,
         {VxConvertU8ToF32_SSE2, VxConvertU8ToF32_SSE41, VxConvertU8ToF32_AVX, VxConvertU8ToF32_AVX, VxConvertU8ToF32_AVX2,
          VxConvertU8ToF32_AVX512, VxConvertU8ToF32_AVX512}},
        {"F32ToU8",
         SelectConvertF32ToU8,
         {VxConvertF32ToU8_SSE2, VxConvertF32ToU8_SSE2, VxConvertF32ToU8_AVX, VxConvertF32ToU8_AVX, VxConvertF32ToU8_AVX2,
          VxConvertF32ToU8_AVX2, VxConvertF32ToU8_AVX512}},
        {"F32ToU16",
         SelectConvertF32ToU16,
         {VxConvertF32ToU16_SSE2, VxConvertF32ToU16_SSE41, VxConvertF32ToU16_AVX, VxConvertF32ToU16_AVX, VxConvertF32ToU16_AVX2,
          VxConvertF32ToU16_AVX2, VxConvertF32ToU16_AVX512}},
        {"F32ToF16",
         SelectConvertF32ToF16,
         {VxConvertF32ToF16_SSE2, VxConvertF32ToF16_SSE41, VxConvertF32ToF16_SSE41, VxConvertF32ToF16_F16C, VxConvertF32ToF16_F16C,
          VxConvertF32ToF16_AVX512, VxConvertF32ToF16_AVX512}},
        {"F16ToF32",
         SelectConvertF16ToF32,
         {VxLookupU16ToU32, VxLookupU16ToU32, VxLookupU16ToU32, VxConvertF16ToF32_F16C, VxConvertF16ToF32_F16C, VxConvertF16ToF32_AVX512,
          VxConvertF16ToF32_AVX512}},
        {"F16ToU8",
         SelectConvertF16ToU8,
         {VxLookupU16ToU8, VxLookupU16ToU8, VxLookupU16ToU8, VxConvertF16ToU8_F16C, VxConvertF16ToU8_AVX2, VxConvertF16ToU8_AVX2,
          VxConvertF16ToU8_AVX512}},
        {"U8ToF16",
         SelectConvertU8ToF16,
         {VxLookupU8ToU16, VxLookupU8ToU16, VxLookupU8ToU16, VxConvertU8ToF16_F16C, VxConvertU8ToF16_AVX2, VxConvertU8ToF16_AVX512,
          VxConvertU8ToF16_AVX512}},
        {"U16ToF16",
         SelectConvertU16ToF16,
         {VxLookupU16ToU16, VxLookupU16ToU16, VxLookupU16ToU16, VxConvertU16ToF16_F16C, VxConvertU16ToF16_AVX2, VxConvertU16ToF16_AVX512,
          VxConvertU16ToF16_AVX512}},
        {"U8ToU16",
         SelectConvertU8ToU16,
         {VxConvertU8ToU16_SSE2, VxConvertU8ToU16_SSE2, VxConvertU8ToU16_SSE2, VxConvertU8ToU16_SSE2, VxConvertU8ToU16_AVX2,
          VxConvertU8ToU16_AVX2, VxConvertU8ToU16_AVX512}},
        {"WidenU16",
         SelectWidenU16,
         {VxWidenU16_SSE2, VxWidenU16_SSE2, VxWidenU16_SSE2, VxWidenU16_SSE2, VxWidenU16_AVX2, VxWidenU16_AVX2, VxWidenU16_AVX512}},
        {"NarrowU16",
         SelectNarrowU16,
         {VxNarrowU16_SSE2, VxNarrowU16_SSE2, VxNarrowU16_SSE2, VxNarrowU16_SSE2, VxNarrowU16_AVX2, VxNarrowU16_AVX2, VxNarrowU16_AVX512}},
    };
    // Only pointers are compared and no kernel is called, so every column can be checked on any
    // machine that runs the test.
    for (const SelectionRow& r : rows)
        for (int k = 0; k < 7; ++k) EXPECT_EQ(r.select(cpus[k]), r.expect[k]) << r.what << ", processor " << k;
    // F16ToU16 has no row above; only its change from a table kernel on AVX to a computing one
    // with F16C is checked.
    EXPECT_TRUE(IsSampleTableKernel(SelectConvertF16ToU16(cpus[2])));
    EXPECT_FALSE(IsSampleTableKernel(SelectConvertF16ToU16(cpus[3])));
}

}  // namespace

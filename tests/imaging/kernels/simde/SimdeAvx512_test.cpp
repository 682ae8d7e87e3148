// The AVX-512 builds compiled over SIMDe (cmake/VxSimde.cmake) against their
// scalar twins, on the kind of inputs and parameters the family tests use,
// with the buffers against guard pages. Every build that compiled must have
// a case here; the sources that do not compile are listed as skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "VxSimdeBuilds.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ChannelOrder.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/ColorModel.h"
#include "imaging/kernels/Planes.h"
#include "imaging/kernels/SampleConvert.h"
#include "imaging/kernels/SignedPower.h"
#include "imaging/kernels/Unpack.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::MatrixW;
using vxtest::ParamArea;
using vxtest::TestMatrices;

// The SIMDe units are compiled for AVX2, FMA and F16C.
const std::vector<EVxCPUFeature> kSimdeNeeds = {eVxAVX2, eVxFMA, eVxF16C};

struct SimdeBuild {
    const char* name;
    PFVxOpKernel simde;   // null for a kernel of another signature (no case shape yet)
    PFVxOpKernel native;  // for what the library decides by build (parameter layouts)
};

template <class Fn>
SimdeBuild Entry(const char* name, Fn simde, Fn native) {
    if constexpr (std::is_same_v<Fn, PFVxOpKernel>) {
        return {name, simde, native};
    } else {
        return {name, nullptr, nullptr};
    }
}

#define X(n) Entry(#n, &n##_SIMDe, &n),
const std::vector<SimdeBuild> kSimdeBuilds = {VX_SIMDE_BUILDS(X)};
#undef X
#define X(s) s,
const std::vector<std::string> kLeftOut = {VX_SIMDE_LEFT_OUT(X)};
#undef X

using ParamsFn = std::function<void(ParamArea&)>;

enum class Shape {
    kRow,         // in and out are rows of count units (in may be unread)
    kRows3,       // in: three row addresses, out: one row
    kPlanes,      // planar matrix: three plane addresses in, three (or two) out
    kMatrixRGBA,  // interleaved matrix, every alpha position
    kColorModel,  // three planes in, hue, lightness and saturation (or two) out
    kQuadRows,    // in: two mosaic row addresses, out: three plane addresses
};
enum class Input {
    kBytes,    // odd bytes, then noise
    kFloats,   // the float table
    kCodes8,   // every byte value
    kCodes16,  // every 16-bit code (and half) in order, then scrambled
    kNone,
};
enum Flags : u32 {
    kAnyNaN = 1,      // computed floats: any NaN matches any NaN
    kTwoOutputs = 2,  // the planar forms with two outputs
    kInPlace = 4,     // also run with out == in
};

struct Case {
    const char* build;
    PFVxOpKernel twin;
    Shape shape;
    Input input;
    u32 outPerIn;  // output bytes per 4 input bytes
    u32 granule;
    std::vector<ParamsFn> params = {[](ParamArea&) {}};
    u32 flags = 0;
    const char* variant = "";  // test name suffix where a build has two cases
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.build << c.variant; }

// The mosaic quad kernels' scalar twin in the kernel signature (8-bit samples).
void QuadToPlanesU8_Ref(void* out, const void* in, u32 count, const void*) { VxBayerQuadToPlanes_Ref(out, in, count, 1); }

const f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
const f32 kInf = std::numeric_limits<f32>::infinity();

// Edge floats; ties at the 8-bit and half rounding points and the half
// range ends; sweeps around 0..1, over the denormal halves and wider; NaNs
// with payloads; raw bit patterns across the whole range.
const std::vector<f32>& FloatTable() {
    static const std::vector<f32> table = [] {
        std::vector<f32> v = vxtest::EdgeFloats();
        const f32 more[] = {0.75f,
                            0.25f,
                            2.0f,
                            -2.5f,
                            1e-40f,
                            -1e-40f,
                            3.4e38f,
                            -3.4e38f,
                            1e20f,
                            123.456f,
                            -2.0f,
                            -0.75f,
                            1e-38f,
                            1e-45f,
                            1e38f,
                            -1e38f,
                            10.0f,
                            0.001f,
                            127.5f / 255.0f,
                            0.5f / 255.0f,
                            1.5f / 255.0f,
                            254.5f / 255.0f,
                            std::nextafter(1.0f, 2.0f),
                            std::nextafter(1.0f, 0.0f),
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
                            1e-8f,
                            4294967296.0f,
                            -4294967296.0f,
                            std::bit_cast<f32>(0xFFC12345u),
                            std::bit_cast<f32>(0x7F812345u)};
        v.insert(v.end(), std::begin(more), std::end(more));
        for (int i = -300; i <= 1300; ++i) v.push_back(f32(i) / 1024.0f);
        for (int i = -500; i <= 500; ++i) v.push_back(f32(i) / 37.0f);
        for (int i = -200; i <= 300; ++i) v.push_back(f32(i) / 97.0f);
        for (int i = 0; i < 1024; ++i) v.push_back(std::ldexp(f32(i) + 0.5f, -24) * (i & 1 ? -1.0f : 1.0f));
        for (u32 i = 0; i < 4096; ++i) v.push_back(std::bit_cast<f32>(i * 0x000FFFF1u * 16u + i * 7919u));
        for (u32 i = 0; i < 2048; ++i) v.push_back(std::bit_cast<f32>(i * 0x001FFFF3u + i * 7919u));
        return v;
    }();
    return table;
}

constexpr u32 kCodes16 = 2 * 65536;
u16 Code16(u32 i) { return u16(i < 65536 ? i : (i * 40503u) ^ (i >> 3)); }

// The float table, bytes or codes from position seed on, repeated to fill.
void FillFloats(f32* p, size_t n, u32 seed) {
    const std::vector<f32>& t = FloatTable();
    for (size_t i = 0; i < n; ++i) p[i] = t[(i + seed) % t.size()];
}
void Fill(Input in, u8* p, size_t bytes, u32 seed) {
    static const u8 kOdd[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x80, 0x7F, 0x00, 0x00, 0xC0, 0x7F,
                              0x00, 0x00, 0x80, 0x7F, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00};
    switch (in) {
        case Input::kBytes:
        case Input::kNone:
            vxtest::FillPattern(p, bytes, seed);
            std::memcpy(p, kOdd, std::min(bytes, sizeof kOdd));
            break;
        case Input::kFloats:
            FillFloats(reinterpret_cast<f32*>(p), bytes / 4, seed);
            break;
        case Input::kCodes8:
            for (size_t i = 0; i < bytes; ++i) p[i] = u8(i + seed);
            break;
        case Input::kCodes16:
            for (size_t i = 0; i < bytes / 2; ++i) {
                const u16 v = Code16(u32((i + seed) % kCodes16));
                std::memcpy(p + 2 * i, &v, 2);
            }
            break;
    }
}

// Units that take the whole table or code range once (0 for noise).
u32 WholeCount(const Case& c) {
    size_t bytes = 0;
    if (c.input == Input::kFloats) bytes = 4 * FloatTable().size();
    if (c.input == Input::kCodes8) bytes = 256;
    if (c.input == Input::kCodes16) bytes = 2 * size_t(kCodes16);
    const u32 units = u32((bytes + 15) / 16);
    return (units + c.granule - 1) / c.granule * c.granule;
}

// Bytes equal; or, with kAnyNaN, floats equal but for NaN payloads, except
// in lane exactLane of every four, which must keep its bits.
void ExpectSame(const Case& c, const void* got, const void* want, size_t bytes, const std::string& what, int exactLane = -1) {
    if (!(c.flags & kAnyNaN)) {
        ASSERT_EQ(0, std::memcmp(got, want, bytes)) << what;
        return;
    }
    for (size_t i = 0; i < bytes / 4; ++i) {
        f32 g, w;
        std::memcpy(&g, static_cast<const u8*>(got) + 4 * i, 4);
        std::memcpy(&w, static_cast<const u8*>(want) + 4 * i, 4);
        if (int(i & 3) == exactLane) {
            ASSERT_EQ(std::bit_cast<u32>(g), std::bit_cast<u32>(w)) << what << " pass-through sample " << i;
        } else {
            ASSERT_TRUE(vxtest::SameFloat(g, w)) << what << " sample " << i << ": " << g << " vs " << w;
        }
    }
}

// ---------------------------------------------------------------- parameters

// Shuffle patterns: byte swaps of 16- and 32-bit samples, then arbitrary
// ones with top-bit bytes (which give 0).
std::vector<ParamsFn> ShufflePatterns() {
    std::vector<ParamsFn> v;
    for (u8 size : {u8{2}, u8{4}}) {
        v.push_back([size](ParamArea& p) {
            for (u8 i = 0; i < 16; ++i) p.bytes[i] = u8(i / size * size + (size - 1 - i % size));
        });
    }
    for (u32 seed : {1u, 2u, 3u}) {
        v.push_back([seed](ParamArea& p) {
            std::mt19937 rng(seed);
            for (int i = 0; i < 16; ++i) p.bytes[i] = u8(rng());
            p.bytes[0] = 0x80;
            p.bytes[5] = 0xFF;
        });
    }
    return v;
}

std::vector<ParamsFn> GainOffsets() {
    return {[](ParamArea& p) {
                p.Floats(0, 2.0f, 0.5f, -1.0f, 1.0f);
                p.Floats(1, -1.0f, 0.1f, 0.0f, -0.0f);
            },
            [](ParamArea& p) {
                p.Floats(0, 1.0f / 3.0f, 1e30f, 1e-30f, 65535.0f);
                p.Floats(1, 1e-3f, -1e30f, 1.0f, 0.5f);
            },
            [](ParamArea& p) {
                p.Floats(0, kNaN, kInf, 0.0f, -kInf);
                p.Floats(1, 0.0f, kNaN, kInf, 1.0f);
            }};
}

// Byte patterns (not just whole floats) in pattern and mask.
const ParamsFn kFillPattern = [](ParamArea& p) { vxtest::FillPattern(p.bytes, 32, 11); };

// A 32-bit table ending against a guard page, with NaN and infinity
// patterns among its entries.
ParamsFn LookupTable(bool threeChannels) {
    return [threeChannels](ParamArea& p) {
        static const GuardedBuffer& table = *[] {
            auto* t = new GuardedBuffer(65536 * 4);
            for (u32 i = 0; i < 65536; ++i) t->as<u32>()[i] = i % 5 == 0 ? 0x7FC00000u + i : i * 2654435761u;
            t->as<u32>()[65535] = 0xFF800000u;
            return t;
        }();
        VxLayOutLookupParams(table.data(), threeChannels, p.bytes);
    };
}

// The sample-conversion parameter blocks as the builder lays them out, one
// per sample type (or type pair) the operation serves.
u32 MaxOf(u32 t) { return (1u << (20 - t)) - 1; }  // 16-bit kinds 4 to 11: 16 down to 9 bits
enum class Conv { kScaleU8, kScaleU16, kToU8, kToU16, kExpand, kNarrow, kU16ToU8 };
std::vector<ParamsFn> ConvertParams(Conv kind) {
    std::vector<ParamsFn> v;
    switch (kind) {
        case Conv::kScaleU8:
            v.push_back([](ParamArea& p) { p.Float(0, f32(1.0 / 255.0)); });
            v.push_back([](ParamArea& p) {
                const f32 s = f32(1.0 / 255.0);
                p.Floats(0, s * 2.0f, s, s * 0.25f, s * -3.0f);
            });
            break;
        case Conv::kScaleU16:
            for (u32 t = 4; t <= 11; ++t) v.push_back([t](ParamArea& p) { p.Float(0, f32(1.0 / MaxOf(t))); });
            break;
        case Conv::kToU8:
            v.push_back([](ParamArea& p) {
                p.Float(0, 255.0f);
                p.Float(1, 1.0f);
            });
            break;
        case Conv::kToU16:
            for (u32 t = 4; t <= 11; ++t)
                v.push_back([t](ParamArea& p) {
                    p.Float(0, f32(MaxOf(t)));
                    p.Float(1, 1.0f);
                });
            break;
        case Conv::kExpand:  // shifts 1 to 8: 8-bit to the types 11 to 4, or widening by k
            for (u32 k = 1; k <= 8; ++k)
                v.push_back([k](ParamArea& p) {
                    p.U16(0, u16((1u << k) - 1));
                    p.U64(1, k);
                    p.U16(2, 1);
                });
            break;
        case Conv::kNarrow:
            for (u32 k = 0; k <= 8; ++k) v.push_back([k](ParamArea& p) { p.U64(0, k); });
            break;
        case Conv::kU16ToU8:
            for (u32 t = 4; t <= 12; ++t) v.push_back([t](ParamArea& p) { p.U64(0, 12 - t); });
            break;
    }
    return v;
}

// Signed power exponents: ordinary, gamma-like, NaN and infinities, steep,
// huge and tiny.
std::vector<ParamsFn> PowExponents() {
    const f32 sets[][4] = {{1.0f, 2.0f, 0.5f, 0.0f},
                           {2.2f, 1.0f / 2.2f, 3.0f, -1.0f},
                           {kNaN, kInf, -kInf, -0.0f},
                           {100.0f, -100.0f, 0.01f, 7.0f},
                           {1e-30f, 1e30f, -2.5f, 0.3f}};
    std::vector<ParamsFn> v;
    for (const auto& e : sets) v.push_back([e](ParamArea& p) { p.Floats(0, e[0], e[1], e[2], e[3]); });
    return v;
}

ParamsFn Black(u16 b) {
    return [b](ParamArea& p) { p.U16(0, b); };
}
ParamsFn Reorder(bool opaque) {
    return [opaque](ParamArea& p) {
        p.U64(0, opaque ? 0xFFFF000000000000ull : 0);
        p.Bytes(1, kVxReorder422Pattern);
    };
}

// ---------------------------------------------------------------- cases

// The signed power's and the colour model's rcp14 is rcpps here (see
// VxSimdeSupplement.h): the power is then bit for bit its fused twin, and
// the colour model build the FMA build, which the family test holds to the
// exact-quotient twin.
const Case kCases[] = {
    {"VxCopyRow_AVX512", VxCopyRowTail_Ref, Shape::kRow, Input::kBytes, 4, 4},
    {"VxShuffleBytesOp_AVX512", VxShuffleBytesOp_Ref, Shape::kRow, Input::kBytes, 4, 1, ShufflePatterns()},
    {"VxChromaAverageRowsF32_AVX512", VxChromaAverageRowsF32Fused_Ref, Shape::kRows3, Input::kFloats, 4, 8},
    {"VxUnpackRGB10WordReversed_AVX512", VxUnpackRGB10WordReversed_Ref, Shape::kRow, Input::kBytes, 6, 4},
    {"VxSubtractBlackU16_AVX512",
     VxSubtractBlackU16_Ref,
     Shape::kRow,
     Input::kCodes16,
     4,
     1,
     {Black(0), Black(1), Black(4096), Black(65535)}},
    {"VxShuffleOrU16_AVX512", VxShuffleOrU16_Ref, Shape::kRow, Input::kBytes, 4, 1, {Reorder(false), Reorder(true)}},
    {"VxGainOffsetF32_AVX512", VxGainOffsetF32Fused_Ref, Shape::kRow, Input::kFloats, 4, 8, GainOffsets(), kAnyNaN},
    {"VxFillMasked_AVX512", VxFillMasked_Ref, Shape::kRow, Input::kFloats, 4, 4, {kFillPattern}},
    {"VxFill_AVX512", VxFill_Ref, Shape::kRow, Input::kNone, 4, 4, {kFillPattern}},
    {"VxMatrixPlanar_AVX512", VxMatrixPlanarFused_Ref, Shape::kPlanes, Input::kFloats, 4, 4, {}, kAnyNaN},
    {"VxMatrixPlanar2_AVX512", VxMatrixPlanar2Fused_Ref, Shape::kPlanes, Input::kFloats, 4, 4, {}, kAnyNaN | kTwoOutputs},
    {"VxBayerQuadToPlanesU8_AVX512BW", QuadToPlanesU8_Ref, Shape::kQuadRows, Input::kFloats, 2, 4},
    {"VxMatrixRGBA_AVX512", VxMatrixRGBAFused_Ref, Shape::kMatrixRGBA, Input::kFloats, 4, 8, {}, kAnyNaN | kInPlace},
    // Every index, all lanes (against the scalar table kernel) and three.
    {"VxLookupU16ToU32_AVX512", VxLookupU16ToU32, Shape::kRow, Input::kCodes16, 8, 4, {LookupTable(false)}},
    {"VxLookupU16ToU32_AVX512", VxLookupU16ToU32x3, Shape::kRow, Input::kCodes16, 8, 4, {LookupTable(true)}, 0, "_x3"},
    {"VxPowF32_AVX512", VxPowF32Fused_Ref, Shape::kRow, Input::kFloats, 4, 4, PowExponents(), kInPlace},
    {"VxRGBToHLSPlanes_AVX512", VxRGBToHLSPlanes_FMA, Shape::kColorModel, Input::kFloats, 4, 4, {}, kAnyNaN | kInPlace},
    {"VxRGBToHSPlanes_AVX512", VxRGBToHSPlanes_FMA, Shape::kColorModel, Input::kFloats, 4, 4, {}, kAnyNaN | kInPlace | kTwoOutputs},
    // Sample conversions: every byte value, every 16-bit code and half, the
    // float table.
    {"VxConvertU8ToF32_AVX512", VxConvertU8ToF32_Ref, Shape::kRow, Input::kCodes8, 16, 2, ConvertParams(Conv::kScaleU8)},
    {"VxConvertU16ToF32_AVX512", VxConvertU16ToF32_Ref, Shape::kRow, Input::kCodes16, 8, 4, ConvertParams(Conv::kScaleU16)},
    {"VxConvertF32ToU8_AVX512", VxConvertF32ToU8_Ref, Shape::kRow, Input::kFloats, 1, 8, ConvertParams(Conv::kToU8)},
    {"VxConvertF32ToU16_AVX512", VxConvertF32ToU16_Ref, Shape::kRow, Input::kFloats, 2, 8, ConvertParams(Conv::kToU16)},
    {"VxConvertU8ToU16_AVX512", VxConvertU8ToU16_Ref, Shape::kRow, Input::kCodes8, 8, 2, ConvertParams(Conv::kExpand)},
    {"VxWidenU16_AVX512", VxWidenU16_Ref, Shape::kRow, Input::kCodes16, 4, 4, ConvertParams(Conv::kExpand)},
    {"VxNarrowU16_AVX512", VxNarrowU16_Ref, Shape::kRow, Input::kCodes16, 4, 4, ConvertParams(Conv::kNarrow)},
    {"VxConvertU16ToU8_AVX512", VxConvertU16ToU8_Ref, Shape::kRow, Input::kCodes16, 2, 4, ConvertParams(Conv::kU16ToU8)},
    {"VxConvertF32ToF16_AVX512", VxConvertF32ToF16_Ref, Shape::kRow, Input::kFloats, 2, 8},
    {"VxConvertF16ToF32_AVX512", VxConvertF16ToF32_Ref, Shape::kRow, Input::kCodes16, 8, 4, {}, kAnyNaN},
    {"VxConvertF16ToU8_AVX512", VxConvertF16ToU8_Ref, Shape::kRow, Input::kCodes16, 2, 4},
    {"VxConvertF16ToU16_AVX512", VxConvertF16ToU16_Ref, Shape::kRow, Input::kCodes16, 4, 4, ConvertParams(Conv::kToU16)},
    {"VxConvertU8ToF16_AVX512", VxConvertU8ToF16_Ref, Shape::kRow, Input::kCodes8, 8, 2},
    {"VxConvertU16ToF16_AVX512", VxConvertU16ToF16_Ref, Shape::kRow, Input::kCodes16, 4, 4, ConvertParams(Conv::kScaleU16)},
};

const SimdeBuild* FindBuild(const char* name) {
    for (const SimdeBuild& b : kSimdeBuilds)
        if (b.simde && std::strcmp(b.name, name) == 0) return &b;
    return nullptr;
}

// ---------------------------------------------------------------- runs

const GuardedBuffer::Guard kGuards[] = {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore};

// Input and output both against the guard page on one side, then the other.
void RunRow(const Case& c, const SimdeBuild& b, u32 count, const ParamArea& p, const std::string& what) {
    const size_t inBytes = 16 * size_t(count), outBytes = inBytes * c.outPerIn / 4;
    std::vector<u8> src(inBytes);
    Fill(c.input, src.data(), inBytes, count);
    std::vector<u8> want(outBytes, 0xCD);
    c.twin(want.data(), src.data(), count, p.bytes);
    for (GuardedBuffer::Guard guard : kGuards) {
        GuardedBuffer in(inBytes, guard), out(outBytes, guard);
        std::memcpy(in.data(), src.data(), inBytes);
        std::memset(out.data(), 0xCD, outBytes);
        b.simde(out.data(), c.input == Input::kNone ? nullptr : in.data(), count, p.bytes);
        ExpectSame(c, out.data(), want.data(), outBytes, what);
        if (testing::Test::HasFatalFailure()) return;
    }
    if (c.flags & kInPlace) {
        b.simde(src.data(), src.data(), count, p.bytes);
        ExpectSame(c, src.data(), want.data(), outBytes, what + " in place");
    }
}

// Rows A and B of odd floats; C with channels 1 and 2 clear, as the callers
// leave them for the OR.
void RunRows3(const Case& c, const SimdeBuild& b, u32 count, const ParamArea& p, const std::string& what) {
    const size_t n = 4 * size_t(count);
    GuardedBuffer a(4 * n), bb(4 * n), cc(4 * n), out(4 * n, GuardedBuffer::Guard::kBefore);
    FillFloats(a.as<f32>(), n, count);
    FillFloats(bb.as<f32>(), n, count + 7);
    FillFloats(cc.as<f32>(), n, count + 13);
    for (size_t i = 0; i < n; ++i)
        if ((i & 3) == 1 || (i & 3) == 2) cc.as<f32>()[i] = 0.0f;
    const void* rows[3] = {a.data(), bb.data(), cc.data()};
    std::vector<u8> want(4 * n);
    c.twin(want.data(), rows, count, p.bytes);
    b.simde(out.data(), rows, count, p.bytes);
    ExpectSame(c, out.data(), want.data(), 4 * n, what);
}

// Two mosaic rows of every byte value (16 bytes a unit each) into three
// planes of 8 bytes a unit, each plane against a guard page.
void RunQuadRows(const Case& c, const SimdeBuild& b, u32 count, const std::string& what) {
    GuardedBuffer up(16 * size_t(count)), lo(16 * size_t(count)), o0(8 * size_t(count)), o1(8 * size_t(count)), o2(8 * size_t(count));
    vxtest::FillPattern(up.data(), up.size(), count + 5);
    vxtest::FillPattern(lo.data(), lo.size(), count + 6);
    up.data()[0] = 255, lo.data()[0] = 255, up.data()[1] = 0, lo.data()[1] = 0;
    const void* in[2] = {up.data(), lo.data()};
    void* out[3] = {o0.data(), o1.data(), o2.data()};
    std::vector<u8> w[3] = {std::vector<u8>(8 * size_t(count)), std::vector<u8>(8 * size_t(count)), std::vector<u8>(8 * size_t(count))};
    void* want[3] = {w[0].data(), w[1].data(), w[2].data()};
    c.twin(want, in, count, nullptr);
    b.simde(out, in, count, nullptr);
    for (u32 k = 0; k < 3; ++k) ExpectSame(c, out[k], w[k].data(), w[k].size(), what + " plane " + std::to_string(k));
}

void RunPlanes(const Case& c, const SimdeBuild& b, u32 count, const std::string& what) {
    const bool two = c.flags & kTwoOutputs;
    const size_t n = 4 * size_t(count);
    for (size_t m = 0; m < TestMatrices().size(); ++m) {
        ParamArea twinParams, buildParams;
        VxLayOutPlanarMatrixParams(false, two, TestMatrices()[m].data(), twinParams.bytes);
        VxLayOutPlanarMatrixParams(VxPlanarMatrixIsWide(b.native), two, TestMatrices()[m].data(), buildParams.bytes);
        GuardedBuffer g0(4 * n), g1(4 * n), g2(4 * n), o0(4 * n), o1(4 * n), o2(4 * n);
        FillFloats(g0.as<f32>(), n, count);
        FillFloats(g1.as<f32>(), n, count + 5);
        FillFloats(g2.as<f32>(), n, count + 11);
        const f32* in[3] = {g0.as<f32>(), g1.as<f32>(), g2.as<f32>()};
        std::vector<f32> want[3] = {std::vector<f32>(n), std::vector<f32>(n), std::vector<f32>(n)};
        f32* wantPtrs[3] = {want[0].data(), want[1].data(), want[2].data()};
        c.twin(wantPtrs, in, count, twinParams.bytes);
        f32* out[3] = {o0.as<f32>(), o1.as<f32>(), o2.as<f32>()};
        b.simde(out, in, count, buildParams.bytes);
        const std::string at = what + " matrix " + std::to_string(m);
        for (u32 k = 0; k < (two ? 2u : 3u); ++k) {
            ExpectSame(c, out[k], want[k].data(), 4 * n, at + " plane " + std::to_string(k));
            if (testing::Test::HasFatalFailure()) return;
        }
        if (two) {
            const std::vector<u8> zero(4 * n, 0);
            ASSERT_EQ(0, std::memcmp(o2.data(), zero.data(), 4 * n)) << at << ": third plane written";
        }
    }
}

// Every alpha position with every matrix, in the build's own parameter
// layout; the alpha lane must keep its bits (NaN payloads included).
void RunMatrixRGBA(const Case& c, const SimdeBuild& b, u32 count, const std::string& what) {
    const size_t n = 4 * size_t(count);
    std::vector<f32> src(n);
    FillFloats(src.data(), n, count);
    for (u32 a = 0; a < 4; ++a) {
        for (size_t m = 0; m < TestMatrices().size(); ++m) {
            f32 w[4][4];
            MatrixW(TestMatrices()[m], a, w);
            ParamArea twinParams, buildParams;
            VxLayOutMatrixParams(eVxMatrixLayoutSSE2, w, a, twinParams.bytes);
            VxLayOutMatrixParams(VxMatrixLayoutOf(b.native), w, a, buildParams.bytes);
            std::vector<f32> want(n);
            c.twin(want.data(), src.data(), count, twinParams.bytes);
            const std::string at = what + " alpha " + std::to_string(a) + " matrix " + std::to_string(m);
            for (GuardedBuffer::Guard guard : kGuards) {
                GuardedBuffer in(4 * n, guard), out(4 * n, guard);
                std::memcpy(in.data(), src.data(), 4 * n);
                b.simde(out.data(), in.data(), count, buildParams.bytes);
                ExpectSame(c, out.data(), want.data(), 4 * n, at, int(a));
                if (testing::Test::HasFatalFailure()) return;
            }
            std::vector<f32> inPlace(src);
            b.simde(inPlace.data(), inPlace.data(), count, buildParams.bytes);
            ExpectSame(c, inPlace.data(), want.data(), 4 * n, at + " in place", int(a));
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

// Red, green and blue planes from different places of the float table; the
// last output plane starts after a guard page.
void RunColorModel(const Case& c, const SimdeBuild& b, u32 count, const std::string& what) {
    const size_t n = 4 * size_t(count);
    const int planes = c.flags & kTwoOutputs ? 2 : 3;
    GuardedBuffer in[3] = {GuardedBuffer(4 * n), GuardedBuffer(4 * n), GuardedBuffer(4 * n)};
    GuardedBuffer out[3] = {GuardedBuffer(4 * n), GuardedBuffer(4 * n), GuardedBuffer(4 * n, GuardedBuffer::Guard::kBefore)};
    for (int k = 0; k < 3; ++k) FillFloats(in[k].as<f32>(), n, count + 5 * k);
    std::vector<f32> want[3] = {std::vector<f32>(n), std::vector<f32>(n), std::vector<f32>(n)};
    const void* src[3] = {in[0].data(), in[1].data(), in[2].data()};
    void* dst[3] = {out[0].data(), out[1].data(), out[2].data()};
    void* ref[3] = {want[0].data(), want[1].data(), want[2].data()};
    c.twin(ref, src, count, nullptr);
    b.simde(dst, src, count, nullptr);
    for (int k = 0; k < planes; ++k) {
        ExpectSame(c, out[k].data(), want[k].data(), 4 * n, what + " plane " + std::to_string(k));
        if (testing::Test::HasFatalFailure()) return;
    }
    void* inPlace[3] = {in[0].data(), in[1].data(), in[2].data()};
    b.simde(inPlace, inPlace, count, nullptr);
    for (int k = 0; k < planes; ++k) {
        ExpectSame(c, in[k].data(), want[k].data(), 4 * n, what + " in place, plane " + std::to_string(k));
        if (testing::Test::HasFatalFailure()) return;
    }
}

class SimdeBuilds : public testing::TestWithParam<Case> {};

// Counts of one granule up to many steps, then the whole input table in
// one call.
TEST_P(SimdeBuilds, MatchesScalarTwin) {
    const Case& c = GetParam();
    const SimdeBuild* b = FindBuild(c.build);
    if (!b) GTEST_SKIP() << c.build << " is not in the SIMDe check (its source is left out or gone)";
    if (!vxtest::CpuCanRun(kSimdeNeeds)) GTEST_SKIP() << "the SIMDe units need " << vxtest::MissingFeatures(kSimdeNeeds);
    std::vector<u32> counts;
    for (u32 steps : {1u, 2u, 3u, 5u, 16u, 67u}) counts.push_back(steps * c.granule);
    if (const u32 whole = WholeCount(c)) counts.push_back(whole);
    const std::vector<ParamsFn> sets = c.params.empty() ? std::vector<ParamsFn>{[](ParamArea&) {}} : c.params;
    for (u32 count : counts) {
        for (size_t ps = 0; ps < sets.size(); ++ps) {
            ParamArea p;
            sets[ps](p);
            const std::string what = std::string(c.build) + " count " + std::to_string(count) + " params " + std::to_string(ps);
            switch (c.shape) {
                case Shape::kRow:
                    RunRow(c, *b, count, p, what);
                    break;
                case Shape::kRows3:
                    RunRows3(c, *b, count, p, what);
                    break;
                case Shape::kPlanes:
                    RunPlanes(c, *b, count, what);
                    break;
                case Shape::kMatrixRGBA:
                    RunMatrixRGBA(c, *b, count, what);
                    break;
                case Shape::kColorModel:
                    RunColorModel(c, *b, count, what);
                    break;
                case Shape::kQuadRows:
                    RunQuadRows(c, *b, count, what);
                    break;
            }
            if (HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AVX512, SimdeBuilds, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.build) + i.param.variant; });

// A build that compiled over SIMDe but has no case above would go unchecked.
TEST(SimdeCheck, EveryCompiledBuildHasACase) {
    for (const SimdeBuild& b : kSimdeBuilds) {
        const bool found =
            std::any_of(std::begin(kCases), std::end(kCases), [&](const Case& c) { return std::strcmp(c.build, b.name) == 0; });
        EXPECT_TRUE(found && b.simde) << b.name << " compiled over SIMDe but has no case in this test";
    }
}

TEST(SimdeCheck, SourcesThisSimdeCannotCompile) {
    if (kLeftOut.empty()) return;
    std::string list;
    for (const std::string& s : kLeftOut) list += "\n  " + s;
    GTEST_SKIP() << "left out of the SIMDe check (missing intrinsics):" << list;
}

}  // namespace

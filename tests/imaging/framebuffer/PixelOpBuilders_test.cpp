// Golden table of the channel-order, row-copy and chroma builders: for each
// argument set and forced feature set, the chosen kernel, units, kind, flags
// and parameter bytes. Built recipes are also run on tagged pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/detail/VxConversionTables.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"
#include "imaging/kernels/ChannelOrder.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/SampleConvert.h"
#include "support/FeatureSets.h"

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

using namespace vxtest;

// Expected parameter area.
struct Area {
    // The 256 bytes stand for 16 slots of 16 bytes. They start at zero, so anything a helper
    // doesn't set is expected to be zero in the recipe too.
    u8 b[256] = {};
    // The value is repeated in all four 32-bit lanes of the slot, and U64 does the same for its
    // two 64-bit lanes.
    void U32(int slot, u32 v) {
        for (int i = 0; i < 4; ++i) std::memcpy(b + 16 * slot + 4 * i, &v, 4);
    }
    void U64(int slot, u64 v) {
        for (int i = 0; i < 2; ++i) std::memcpy(b + 16 * slot + 8 * i, &v, 8);
    }
};

// Builds a byte shuffle control: i & ~3 is the start of the pixel and the table entry picks the
// source byte within it. Order 6 is 2 1 0 3, so the control begins 2 1 0 3 6 5 4 7.
Area Shuffle8(u32 order) {
    Area a;
    for (u32 i = 0; i < 16; ++i) a.b[i] = u8((i & ~3u) + ChannelOrderTable[order][i & 3]);
    return a;
}
// A pixel is 8 bytes here, so each table entry is doubled and i & 1 selects the low or high byte
// of the sample. Order 6 begins 4 5 2 3 0 1 6 7.
Area Shuffle16(u32 order) {
    Area a;
    for (u32 i = 0; i < 16; ++i) a.b[i] = u8((i & ~7u) + 2 * ChannelOrderTable[order][(i & 7) / 2] + (i & 1));
    return a;
}
// SSE2 has no byte shuffle, so the parameters describe mask and shift work: slots 0 to 3 isolate
// one source byte each, slots 4 to 7 hold its left shift in bits, and slots 8 to 11 its right
// shift.
Area Reorder8(u32 order) {
    Area a;
    for (u32 k = 0; k < 4; ++k) {
        const u32 j = ChannelOrderTable[order][k];  // source byte j lands at k
        a.U32(int(j), 0xFFu << (8 * j));
        // At most one of the two shifts is nonzero. In order 6, source byte 2 lands at position 0,
        // so slot 6 holds 0 and slot 10 holds 16; source byte 0 moves up, so slot 4 holds 16.
        a.U64(int(4 + j), k > j ? 8 * (k - j) : 0);
        a.U64(int(8 + j), j > k ? 8 * (j - k) : 0);
    }
    return a;
}
Area Reorder16(u32 order) {
    Area a;
    // Only the first byte of slots 0 to 3 is set, to the byte offset of the source sample: order 6
    // gives 4, 2, 0, 6.
    for (u32 k = 0; k < 4; ++k) a.b[16 * k] = u8(2 * ChannelOrderTable[order][k]);
    return a;
}
Area Tail(u32 bytes) {
    Area a;
    a.U32(0, bytes);
    return a;
}

// One expected row. The builder call is stored as a function so that the same row can be built
// again for each forced feature set.
struct Golden {
    std::string what;
    std::function<Recipe*(const CVxCPUInfo&)> make;
    PFVxOpKernel kernel[kSets];  // all null: the builder gives no recipe
    u32 in, out, kind;
    u8 flags[6];
    // The test decides by this member: an empty function means the builder must return null, and
    // kernel, units and flags are then not compared. It takes the set because SSE2 and later sets
    // can need different parameters.
    std::function<Area(int set)> area;
};

std::vector<Golden> Table() {
    std::vector<Golden> t;
    // Indexed by feature set. The first entry stays null because SSE2 has no byte shuffle; the
    // loops below put the matching reorder kernel there.
    const PFVxOpKernel sh[kSets] = {
        nullptr, VxShuffleBytesOp_SSSE3, VxShuffleBytesOp_SSSE3, VxShuffleBytesOp_SSSE3, VxShuffleBytesOp_AVX2, VxShuffleBytesOp_AVX512};
    for (u32 order : {2u, 6u, 10u, 17u, 24u}) {
        Golden g8{"reorder 8-bit order " + std::to_string(order),
                  [order](const CVxCPUInfo& c) { return poMakeChannelOrderOp(order, kVxSampleU8, c); },
                  {},
                  4,
                  4,
                  0,
                  {},
                  [order](int s) { return s == kSSE2 ? Reorder8(order) : Shuffle8(order); }};
        // The kernel and the parameter layout must switch together at SSE2, since the shuffle
        // kernels would misread the masks and shifts.
        for (int s = 0; s < kSets; ++s) g8.kernel[s] = s == kSSE2 ? VxReorderChannels8_SSE2 : sh[s];
        t.push_back(g8);
        // Reordering moves samples without interpreting them, so these three 16-bit types share
        // kernels and parameters and differ only in the type passed.
        for (u32 type : {u32(kVxSampleU16), u32(kVxSampleF16), u32(kVxSampleU8In16)}) {
            Golden g16{"reorder type " + std::to_string(type) + " order " + std::to_string(order),
                       [order, type](const CVxCPUInfo& c) { return poMakeChannelOrderOp(order, type, c); },
                       {},
                       4,
                       4,
                       0,
                       {},
                       [order](int s) { return s == kSSE2 ? Reorder16(order) : Shuffle16(order); }};
            for (int s = 0; s < kSets; ++s) g16.kernel[s] = s == kSSE2 ? VxReorderChannels16_SSE2 : sh[s];
            t.push_back(g16);
        }
        Golden gf{"reorder float order " + std::to_string(order),
                  [order](const CVxCPUInfo& c) { return poMakeChannelOrderOp(order, kVxSampleF32, c); },
                  {},
                  8,
                  8,
                  0,
                  {},
                  [](int) { return Area{}; }};
        // For floats the order selects the kernel itself, the same one on each set, which is why
        // the expected parameter area is all zero.
        for (auto& k : gf.kernel) k = VxReorderChannels32_SSE2[order];
        t.push_back(gf);
    }
    // Order 1 leaves each channel where it is, so there is nothing to build; 0, 25 and 33 lie
    // outside the four-channel orders 1 to 24.
    for (u32 order : {0u, 1u, 25u, 33u})
        for (u32 type : {u32(kVxSampleU8), u32(kVxSampleU16), u32(kVxSampleF32)})
            t.push_back({"no reorder for order " + std::to_string(order) + " type " + std::to_string(type),
                         [order, type](const CVxCPUInfo& c) { return poMakeChannelOrderOp(order, type, c); },
                         {},
                         0,
                         0,
                         0,
                         {},
                         nullptr});
    // Order 6 is valid, as the rows above show, so the sample type alone causes the refusal here.
    for (u32 type : {0u, 13u})
        t.push_back({"no reorder for type " + std::to_string(type),
                     [type](const CVxCPUInfo& c) { return poMakeChannelOrderOp(6, type, c); },
                     {},
                     0,
                     0,
                     0,
                     {},
                     nullptr});

    // The plain copy is the case with both sides aligned and no tail bytes; it has no parameters,
    // and AVX2 and AVX-512 get wider kernels.
    Golden copy{"row copy aligned",
                [](const CVxCPUInfo& c) { return poMakeRowCopyOp(true, true, 0, c); },
                {VxCopyRow_SSE2, VxCopyRow_SSE2, VxCopyRow_SSE2, VxCopyRow_SSE2, VxCopyRow_AVX2, VxCopyRow_AVX512},
                4,
                4,
                0,
                {1, 0, 0, 0, 0, 0},
                [](int) { return Area{}; }};
    t.push_back(copy);
    // The tail copy has no AVX-512 kernel of its own, so the last set falls back to the AVX2 one.
    const PFVxOpKernel tail[kSets] = {VxCopyRowTail_SSE2, VxCopyRowTail_SSE3, VxCopyRowTail_SSE3,
                                      VxCopyRowTail_SSE3, VxCopyRowTail_AVX2, VxCopyRowTail_AVX2};
    struct TailCase {
        bool src;
        u32 bytes;
    };
    // Either a misaligned source or a leftover byte count is enough to leave the plain copy: the
    // first case has an aligned source with 5 tail bytes, the second a misaligned source with
    // none.
    for (TailCase c : {TailCase{true, 5}, TailCase{false, 0}, TailCase{false, 63}}) {
        Golden g{"row copy unaligned source, tail " + std::to_string(c.bytes),
                 [c](const CVxCPUInfo& cpu) { return poMakeRowCopyOp(c.src, true, c.bytes, cpu); },
                 {},
                 4,
                 4,
                 0,
                 {1, 0, 0, 0, 1, 0},
                 [c](int) { return Tail(c.bytes); }};
        for (int s = 0; s < kSets; ++s) g.kernel[s] = tail[s];
        t.push_back(g);
    }
    // A misaligned destination outranks the other conditions: one SSE2 kernel serves all sets, and
    // only the last flag is raised, even when the source is misaligned as well.
    for (TailCase c : {TailCase{true, 0}, TailCase{false, 7}}) {
        Golden g{"row copy unaligned destination, tail " + std::to_string(c.bytes),
                 [c](const CVxCPUInfo& cpu) { return poMakeRowCopyOp(c.src, false, c.bytes, cpu); },
                 {},
                 4,
                 4,
                 0,
                 {1, 0, 0, 0, 0, 1},
                 [c](int) { return Tail(c.bytes); }};
        for (auto& k : g.kernel) k = VxCopyRowTailUnalignedDest_SSE2;
        t.push_back(g);
    }

    for (u32 type : {u32(kVxSampleU16), u32(kVxSampleU10), u32(kVxSampleU8In16)}) {
        Golden g{"chroma horizontal type " + std::to_string(type),
                 [type](const CVxCPUInfo& c) { return poMakeChromaAverageOp(type, true, c); },
                 {},
                 4,
                 4,
                 0,
                 {},
                 [](int) { return Area{}; }};
        // The averaging kernel for 16-bit samples changes only at AVX2, so the SSSE3 and AVX sets
        // still expect the SSE2 build.
        for (int s = 0; s < kSets; ++s) g.kernel[s] = s >= kAVX2 ? VxChromaAverageU16_AVX2 : VxChromaAverageU16_SSE2;
        t.push_back(g);
    }
    // The horizontal float average uses an in-place kernel, and the second flag goes with it. The
    // step is 8 units, against 4 for the 16-bit form.
    Golden hf{"chroma horizontal float",
              [](const CVxCPUInfo& c) { return poMakeChromaAverageOp(kVxSampleF32, true, c); },
              {},
              8,
              8,
              0,
              {0, 1, 0, 0, 0, 0},
              [](int) { return Area{}; }};
    for (auto& k : hf.kernel) k = VxChromaAverageF32InPlace_SSE2;
    t.push_back(hf);
    // This row has the finest split by features: AVX, FMA and AVX-512 each have their own kernel,
    // and only the three lowest sets share one.
    t.push_back({"chroma vertical float",
                 [](const CVxCPUInfo& c) { return poMakeChromaAverageOp(kVxSampleF32, false, c); },
                 {VxChromaAverageRowsF32_SSE2, VxChromaAverageRowsF32_SSE2, VxChromaAverageRowsF32_SSE2, VxChromaAverageRowsF32_AVX,
                  VxChromaAverageRowsF32_FMA, VxChromaAverageRowsF32_AVX512},
                 8,
                 8,
                 0,
                 {},
                 [](int) { return Area{}; }});
    for (u32 type : {0u, u32(kVxSampleU8), u32(kVxSampleF16), 13u})
        t.push_back({"no horizontal chroma for type " + std::to_string(type),
                     [type](const CVxCPUInfo& c) { return poMakeChromaAverageOp(type, true, c); },
                     {},
                     0,
                     0,
                     0,
                     {},
                     nullptr});
    // The vertical average accepts floats, as the row above shows, but 16-bit samples have it only
    // in the horizontal direction.
    t.push_back({"no vertical chroma for 16-bit",
                 [](const CVxCPUInfo& c) { return poMakeChromaAverageOp(kVxSampleU16, false, c); },
                 {},
                 0,
                 0,
                 0,
                 {},
                 nullptr});
    return t;
}

TEST(PixelOpBuildersGolden, KernelUnitsFlagsAndSlots) {
    const std::vector<Golden> table = Table();
    for (int s = 0; s < kSets; ++s) {
        // Recipes are only built and compared here, not run, so sets that this machine can't
        // execute are covered as well.
        const CVxCPUInfo cpu = MakeSet(s);
        for (const Golden& g : table) {
            SCOPED_TRACE(g.what + " on " + kSetNames[s]);
            std::unique_ptr<Recipe> r(g.make(cpu));
            // The null check has to come first, because calling an empty area function further
            // down would throw.
            if (!g.area) {
                EXPECT_EQ(r, nullptr);
                continue;
            }
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->m_pKernel, g.kernel[s]);
            EXPECT_EQ(r->m_uInputUnits, g.in);
            EXPECT_EQ(r->m_uOutputUnits, g.out);
            EXPECT_EQ(r->m_uKind, g.kind);
            EXPECT_EQ(0, std::memcmp(r->m_Flags, g.flags, 6));
            // Kernels may load parameters with aligned instructions, and the widest, for 512-bit
            // registers, need 64-byte alignment.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(r->m_pParams) % 64, 0u);
            const Area want = g.area(s);
            // All 16 slots are compared, the unused ones against zero. Going slot by slot makes a
            // failure name the place that differs.
            for (int slot = 0; slot < 16; ++slot)
                EXPECT_EQ(0, std::memcmp(r->m_pParams + 16 * slot, want.b + 16 * slot, 16)) << "slot " << slot;
        }
    }
}

// Every recipe this processor can run reorders a tagged pixel into the
// target order, for every pair of four-channel orders.
TEST(PixelOpBuildersGolden, ReorderRecipesReachTheTargetOrder) {
    for (int s = 0; s < kSets; ++s) {
        const CVxCPUInfo cpu = MakeSet(s);
        // A forced set can claim features this processor lacks, and running such a kernel would
        // stop the test with an illegal instruction.
        bool runnable = true;
        for (u32 f = 0; f < eVxFeatureCount; ++f)
            if (cpu.GetUsable()[f] && !CVxCPUInfo::Get().Has(EVxCPUFeature(f))) runnable = false;
        if (!runnable) continue;
        for (u32 bytes : {1u, 2u, 4u}) {
            const u32 type = bytes == 1 ? kVxSampleU8 : bytes == 2 ? kVxSampleU16 : kVxSampleF32;
            for (u32 a = 1; a <= 24; ++a)
                for (u32 b = 1; b <= 24; ++b) {
                    // Equal orders need no reordering, so there is no recipe to run for them.
                    if (a == b) continue;
                    // ChannelOrderBetween turns the pair into the one order number that the
                    // builder takes, so this loop tests that mapping together with the kernels.
                    std::unique_ptr<Recipe> r(poMakeChannelOrderOp(ChannelOrderBetween(a, b), type, cpu));
                    ASSERT_NE(r, nullptr);
                    alignas(64) u8 in[128], out[128];
                    for (u32 i = 0; i < 128; ++i) {  // sample at position j holds tag ChannelOrderTable[a][j]
                        const u32 pos = (i / bytes) % 4;
                        // The high four bits name the channel and the low four the pixel. With
                        // 8-bit samples, byte 37 is position 1 of pixel 9, so it holds
                        // ChannelOrderTable[a][1] * 16 + 9.
                        in[i] = u8(ChannelOrderTable[a][pos] * 16 + i / (4 * bytes) % 16);
                    }
                    // 8 units are the full 128 bytes: two steps for the 4-unit kernels and one for
                    // the 8-unit float kernels.
                    r->m_pKernel(out, in, 8, r->m_pParams);
                    for (u32 i = 0; i < 128; ++i) {
                        const u32 pos = (i / bytes) % 4;
                        ASSERT_EQ(out[i] >> 4, ChannelOrderTable[b][pos]) << kSetNames[s] << " " << a << "->" << b << " byte " << i;
                    }
                }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversion-road builders. Cases run on every forced feature set this
// processor can execute, so each build the builders choose is exercised.

namespace {

// Guards the run tests below: a set counts as runnable when each feature it may use has its
// prerequisites detected on this processor.
bool Runnable(const CVxCPUInfo& cpu) {
    for (u32 f = 0; f < eVxFeatureCount; ++f)
        if (cpu.GetUsable()[f] && !CVxCPUInfo::Get().PrerequisitesDetected(f)) return false;
    return true;
}

// The runnable forced sets, and the same sets without F16C (table paths).
std::vector<std::pair<std::string, CVxCPUInfo>> RunnableSets() {
    std::vector<std::pair<std::string, CVxCPUInfo>> v;
    for (int s = 0; s < kSets; ++s) {
        CVxCPUInfo cpu = MakeSet(s);
        if (!Runnable(cpu)) continue;
        // The entry is a copy, so turning F16C off in cpu afterwards leaves the set just stored
        // untouched.
        v.emplace_back(kSetNames[s], cpu);
        if (cpu.Has(eVxF16C)) {
            // Without F16C the half conversions have to go through lookup tables, a path that a
            // modern processor would otherwise not take for these sets.
            cpu.DisableFeature(eVxF16C);
            v.emplace_back(std::string(kSetNames[s]) + " without F16C", cpu);
        }
    }
    return v;
}

// Runs a recipe over n source samples (padded to 256 bytes of source).
template <class Out, class In>
std::vector<Out> RunSamples(const Recipe& r, const std::vector<In>& in) {
    // 256 bytes are 16 units, a multiple of the 2, 4 and 8 unit steps in use, so a few samples
    // still make whole steps. Four bytes become 256, with zeros behind them.
    const size_t bytes = (in.size() * sizeof(In) + 255) / 256 * 256;
    std::vector<u8> src(bytes + 64, 0);
    // Moves the start up to the next 64-byte boundary inside the 64 spare bytes: a remainder of 16
    // adds 48. The outer modulo keeps an already aligned start in place.
    u8* s = src.data() + (64 - reinterpret_cast<uintptr_t>(src.data()) % 64) % 64;
    std::memcpy(s, in.data(), in.size() * sizeof(In));
    const u32 units = u32(bytes / 16);
    // The recipe converts source units to destination units, so a conversion from 1 to 4 bytes per
    // sample gets 64 units of room for 16 units of source.
    std::vector<u8> dst(size_t(r.OutputUnitsFor(units)) * 16 + 64, 0);
    u8* d = dst.data() + (64 - reinterpret_cast<uintptr_t>(dst.data()) % 64) % 64;
    r.m_pKernel(d, s, units, r.m_pParams);
    // Results of the padding are cut off here. The copy relies on the recipe giving one output
    // sample for each input sample.
    std::vector<Out> out(in.size());  // one result per sample
    std::memcpy(out.data(), d, out.size() * sizeof(Out));
    return out;
}

// Sets the exponent and quiet bit of a float NaN and puts the payload in the low bits, so a test
// can tell whether the exact bits survived.
f32 NaNWithPayload(u32 payload) { return std::bit_cast<f32>(0x7FC00000u | payload); }

TEST(PixelOpBuildersRoad, SampleTypeNamedCases) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    for (auto& [name, cpu] : RunnableSets()) {
        SCOPED_TRACE(name);
        auto make = [&cpu](u32 s, u32 t, const f32* g = nullptr) { return std::unique_ptr<Recipe>(poMakeSampleTypeOp(s, t, g, cpu)); };
        auto u8u16 = make(kVxSampleU8, kVxSampleU16);
        ASSERT_TRUE(u8u16);
        // The byte moves up by 8 bits and the low byte is filled with ones only if the source is
        // odd: 1 gives 256 + 255 = 511, while 254 gives 65024 with a zero low byte.
        EXPECT_EQ((RunSamples<u16, u8>(*u8u16, {0, 1, 254, 255})), (std::vector<u16>{0, 511, 65024, 65535}));
        auto u8u15 = make(kVxSampleU8, kVxSampleU15);
        // The same rule with 7 bits: 128 is even and gives 128 * 128, and 129 is odd and gains
        // 127.
        EXPECT_EQ((RunSamples<u16, u8>(*u8u15, {255, 0, 128, 129})), (std::vector<u16>{32767, 0, 128 * 128, 129 * 128 + 127}));
        auto u16u8 = make(kVxSampleU16, kVxSampleU8);
        // Narrowing keeps the high byte without rounding, so 257 and 256 both give 1 and 255 gives
        // 0.
        EXPECT_EQ((RunSamples<u8, u16>(*u16u8, {65535, 257, 256, 255})), (std::vector<u8>{255, 1, 1, 0}));
        auto f32u8 = make(kVxSampleF32, kVxSampleU8);
        // Values are limited to 0..1 before scaling, and a NaN becomes 0. 0.5 * 255 = 127.5 ends
        // up as 128.
        EXPECT_EQ((RunSamples<u8, f32>(*f32u8, {1.5f, -0.2f, 0.5f, nan, -0.0f, 1.0f})), (std::vector<u8>{255, 0, 128, 0, 0, 255}));
        auto f32f16 = make(kVxSampleF32, kVxSampleF16);
        // The output stays finite: 0x7BFF is 65504, the largest finite half, and 65520, which
        // ordinary rounding would turn into infinity, gives it too. A NaN becomes the lowest
        // value, 0xFBFF. Negative zero keeps its sign, and 2^-24 is the smallest subnormal.
        EXPECT_EQ((RunSamples<u16, f32>(*f32f16, {70000.0f, nan, 1e6f, -1e6f, -0.0f, 0x1p-24f, 1.0f, 65520.0f})),
                  (std::vector<u16>{0x7BFF, 0xFBFF, 0x7BFF, 0xFBFF, 0x8000, 0x0001, 0x3C00, 0x7BFF}));
        auto f32u16 = make(kVxSampleF32, kVxSampleU16);
        EXPECT_EQ((RunSamples<u16, f32>(*f32u16, {2.0f, -1.0f, nan, 0.5f})), (std::vector<u16>{65535, 0, 0, 32768}));
        auto u16u5 = make(kVxSampleU16, kVxSampleU15);
        // One bit is dropped by shifting, so 1 gives 0 and 2 gives 1.
        EXPECT_EQ((RunSamples<u16, u16>(*u16u5, {65535, 1, 2})), (std::vector<u16>{32767, 0, 1}));
        // The gains apply by position within each group of four samples, so in the result only
        // samples 0 and 4 are doubled.
        const f32 gains[4] = {2.0f, 1.0f, 1.0f, 1.0f};
        auto u8f = make(kVxSampleU8, kVxSampleF32, gains);
        const std::vector<f32> got = RunSamples<f32, u8>(*u8f, {1, 1, 1, 1, 1, 1, 1, 1});
        // The comparison is exact, so the step has to be rounded to float once from the double
        // quotient, as it is here.
        const f32 step = f32(1.0 / 255.0);
        EXPECT_EQ(got, (std::vector<f32>{2.0f * step, step, step, step, 2.0f * step, step, step, step}));
    }
}

// Half to 8-bit, 16-bit and float over every half code: the table paths
// give what the F16C builds give.
TEST(PixelOpBuildersRoad, HalfSourcesAgreeAcrossBuildsOnEveryCode) {
    std::vector<u16> codes(65536);
    for (u32 i = 0; i < 65536; ++i) codes[i] = u16(i);
    // Two bytes of input cover all 65536 codes, including infinities, NaNs and subnormals, where
    // table and hardware paths are most likely to part.
    for (u32 target : {u32(kVxSampleU8), u32(kVxSampleU16), u32(kVxSampleU15), u32(kVxSampleF32)}) {
        std::vector<u32> first;
        std::string firstName;
        for (auto& [name, cpu] : RunnableSets()) {
            std::unique_ptr<Recipe> r(poMakeSampleTypeOp(kVxSampleF16, target, nullptr, cpu));
            ASSERT_TRUE(r) << name;
            std::vector<u32> out;
            if (target == kVxSampleU8)
                for (u8 v : RunSamples<u8, u16>(*r, codes)) out.push_back(v);
            else if (target == kVxSampleF32)
                out = RunSamples<u32, u16>(*r, codes);
            else
                for (u16 v : RunSamples<u16, u16>(*r, codes)) out.push_back(v);
            if (first.empty()) {
                // The first runnable set becomes the reference, and the results of the others are
                // compared with it code by code.
                first = out;
                firstName = name;
                continue;
            }
            for (u32 h = 0; h < 65536; ++h)
                ASSERT_EQ(out[h], first[h]) << "target " << target << ": " << name << " vs " << firstName << " at " << std::hex << h;
        }
    }
}

TEST(PixelOpBuildersRoad, SampleTypeSlotsAndUnits) {
    const CVxCPUInfo sse2 = MakeSet(kSSE2), avx2 = MakeSet(kAVX2);
    struct Case {
        u32 s, t, in, out;
    };
    // Each case gives source type, target type and the units of one step. 1 to 2 is bytes to
    // floats, four times the size, so 2 units become 8; 2 to 1 is the reverse.
    for (Case c :
         {Case{1, 2, 2, 8}, Case{1, 3, 2, 4}, Case{1, 4, 2, 4}, Case{2, 1, 8, 2}, Case{2, 3, 8, 4}, Case{2, 5, 8, 4}, Case{4, 1, 4, 2},
          Case{4, 2, 4, 8}, Case{4, 3, 4, 4}, Case{4, 6, 4, 4}, Case{6, 4, 4, 4}, Case{3, 1, 4, 2}, Case{3, 2, 4, 8}, Case{3, 4, 4, 4}}) {
        // The step size must not depend on the chosen variant, so both feature sets are held to
        // the same units.
        for (const CVxCPUInfo* cpu : {&sse2, &avx2}) {
            std::unique_ptr<Recipe> r(poMakeSampleTypeOp(c.s, c.t, nullptr, *cpu));
            ASSERT_TRUE(r) << c.s << "->" << c.t;
            EXPECT_EQ(r->m_uInputUnits, c.in) << c.s << "->" << c.t;
            EXPECT_EQ(r->m_uOutputUnits, c.out) << c.s << "->" << c.t;
        }
    }
    // Table paths: the table address in slot 0, the unaligned-source flag
    // except for half to float.
    std::unique_ptr<Recipe> h2f(poMakeSampleTypeOp(3, 2, nullptr, sse2)), h2b(poMakeSampleTypeOp(3, 1, nullptr, sse2));
    u64 address;
    // The parameter area holds the table's address as 8 raw bytes, and the copy reads it without
    // treating the bytes as another type.
    std::memcpy(&address, h2f->Slot(0), 8);
    EXPECT_EQ(address, u64(reinterpret_cast<uintptr_t>(VxConversionTable(eVxTableHalfToFloat))));
    EXPECT_EQ(h2f->m_Flags[Recipe::kUnalignedSource], 0);
    EXPECT_EQ(h2b->m_Flags[Recipe::kUnalignedSource], 1);
    EXPECT_EQ(h2f->m_pKernel, VxLookupU16ToU32);
    // Widening 8 to type 4: fill 255, shift 8, ones.
    std::unique_ptr<Recipe> w(poMakeSampleTypeOp(1, 4, nullptr, sse2));
    Area want;
    // Slot 0 holds the fill, slot 1 the shift count and slot 2 (byte 32) the ones. The ones single
    // out the lowest source bit, which decides whether the fill is added.
    for (int i = 0; i < 8; ++i) {
        const u16 fill = 255, one = 1;
        std::memcpy(want.b + 2 * i, &fill, 2);
        std::memcpy(want.b + 32 + 2 * i, &one, 2);
    }
    want.U64(1, 8);
    // The whole area is compared, so a stray value in slots 3 to 15 fails as well.
    EXPECT_EQ(0, std::memcmp(w->m_pParams, want.b, 256));
}

TEST(PixelOpBuildersRoad, RefusedArgumentsGiveNull) {
    for (u32 bad : {0u, 13u, 255u}) {
        EXPECT_EQ(poMakeSampleTypeOp(bad, kVxSampleF32), nullptr) << bad;
        EXPECT_EQ(poMakeSampleTypeOp(kVxSampleU8, bad), nullptr) << bad;
    }
    // Equal types leave nothing to convert, so the caller gets null and not a recipe that merely
    // copies.
    EXPECT_EQ(poMakeSampleTypeOp(kVxSampleU16, kVxSampleU16), nullptr);
    EXPECT_EQ(poMakeSampleTypeOp(kVxSampleU8In16, kVxSampleF32), nullptr);
    EXPECT_EQ(poMakeSampleTypeOp(kVxSampleF16, kVxSampleU8In16), nullptr);
    const u16 table[65536] = {};
    // These entry sizes have no lookup kernel; sizes 1 and 4 are built successfully in
    // LookupTableForms.
    for (u32 size : {0u, 3u, 8u}) EXPECT_EQ(poMakeLookupTableOp(table, size, false), nullptr) << size;
    // The three-channel form is refused for 1 and 2 byte entries even though the table is valid;
    // with 4 byte entries it exists.
    EXPECT_EQ(poMakeLookupTableOp(table, 1, true), nullptr);
    EXPECT_EQ(poMakeLookupTableOp(table, 2, true), nullptr);
    EXPECT_EQ(poMakeLookupTableOp(nullptr, 4, false), nullptr);
    for (u32 order : {0u, 25u, 33u}) {
        EXPECT_EQ(poMakeGainOffsetOp(order, 1, 0, 1, 0, 1, 0, 1, 0), nullptr) << order;
        EXPECT_EQ(poMakePowerOp(order, 1, 1, 1, 1), nullptr) << order;
    }
    // Three rows of four: the factors for the three channels and then an offset. This one is the
    // identity, so only the source order can cause the refusals below.
    const f64 m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (u32 order : {0u, 31u, 33u}) EXPECT_EQ(poMakeMatrixOp(m, order, 1, false, false), nullptr) << order;
}

TEST(PixelOpBuildersRoad, GainOffsetAndPowerFollowTheOrder) {
    // Arguments come as gain and offset pairs by channel, while the parameters are stored by
    // position: four gains, then four offsets.
    std::unique_ptr<Recipe> g(poMakeGainOffsetOp(6, 2.0f, -1.0f, 3.0f, 0.0f, 4.0f, 0.0f, 5.0f, 0.0f));
    ASSERT_TRUE(g);
    f32 lanes[8];
    std::memcpy(lanes, g->m_pParams, 32);
    EXPECT_EQ(lanes[2], 2.0f);  // channel 0 is stored at position 2 in order 6
    EXPECT_EQ(lanes[0], 4.0f);
    // The offset of channel 0 is at position 2 of the second group, so its index is 4 + 2 = 6.
    EXPECT_EQ(lanes[6], -1.0f);
    for (auto& [name, cpu] : RunnableSets()) {
        std::unique_ptr<Recipe> r(poMakeGainOffsetOp(1, 2.0f, -1.0f, 2.0f, -1.0f, 2.0f, -1.0f, 2.0f, -1.0f, cpu));
        // The gain is applied before the offset: 0.75 * 2 - 1 = 0.5. The other order would give
        // -0.5.
        EXPECT_EQ((RunSamples<f32, f32>(*r, {0.75f, 0.75f, 0.75f, 0.75f})), (std::vector<f32>{0.5f, 0.5f, 0.5f, 0.5f})) << name;
    }
    // The exponents are placed by the same order rule: channel 0 goes to position 2, and channel 3
    // stays at position 3.
    std::unique_ptr<Recipe> p(poMakePowerOp(6, 2.0f, 3.0f, 4.0f, 5.0f));
    std::memcpy(lanes, p->m_pParams, 16);
    EXPECT_EQ(lanes[2], 2.0f);
    EXPECT_EQ(lanes[3], 5.0f);
}

TEST(PixelOpBuildersRoad, PowerCases) {
    for (auto& [name, cpu] : RunnableSets()) {
        SCOPED_TRACE(name);
        // The power works on the magnitude and puts the sign back: -3 to the power 0 gives -1, and
        // -0.5 squared gives about -0.25. Zero to the power 0 gives 1, and zero squared is exactly
        // 0.
        std::unique_ptr<Recipe> zero(poMakePowerOp(1, 0.0f, 0.0f, 2.0f, 2.0f, cpu));
        const std::vector<f32> z = RunSamples<f32, f32>(*zero, {-3.0f, 0.0f, -0.5f, 0.0f});
        EXPECT_EQ(std::fabs(z[0]), 1.0f);
        EXPECT_LT(z[0], 0.0f);
        EXPECT_NEAR(z[1], 1.0f, 1e-6f);
        EXPECT_NEAR(z[2], -0.25f, 0.25f * 1e-3f);
        EXPECT_EQ(z[3], 0.0f);
        // 1e30 to the power 10 is far beyond the float range. The result must stay finite and
        // close to the largest float, not become infinity.
        std::unique_ptr<Recipe> big(poMakePowerOp(1, 10.0f, 10.0f, 10.0f, 10.0f, cpu));
        const f32 b = RunSamples<f32, f32>(*big, {1e30f, 1e30f, 1e30f, 1e30f})[0];
        EXPECT_TRUE(std::isfinite(b));
        EXPECT_GT(b, 1e38f);
        double worst = 0;
        for (f32 e : {0.4545f, 1.0f, 2.2f, 2.6f}) {
            std::unique_ptr<Recipe> r(poMakePowerOp(1, e, e, e, e, cpu));
            std::vector<f32> xs;
            // The inputs run from 0.01 to 4.00. Zero is left out because the error below is
            // relative and divides by the exact power.
            for (int i = 1; i <= 400; ++i) xs.push_back(f32(i) / 100.0f);
            const std::vector<f32> ys = RunSamples<f32, f32>(*r, xs);
            for (size_t i = 0; i < xs.size(); ++i) worst = std::max(worst, std::fabs(ys[i] / std::pow(double(xs[i]), double(e)) - 1.0));
        }
        // The kernels approximate the power, so the limit is a relative error of one in a thousand
        // against the double result, over all four exponents.
        EXPECT_LT(worst, 1e-3);
    }
}

TEST(PixelOpBuildersRoad, QuantizeVectorAndScalarPathsAgree) {
    std::unique_ptr<Recipe> q(poMakeQuantizeOp(4.0f));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->m_uInputUnits, 8u);
    // Each value is rounded to a multiple of 1/4: 0.3 * 4 = 1.2 goes to 1, giving 0.25. 1.125 * 4
    // = 4.5 goes to 5 and gives 1.25, so this half rounds away from zero and not to the even 4.
    EXPECT_EQ((RunSamples<f32, f32>(*q, {0.3f, 0.4f, -0.3f, 1.125f})), (std::vector<f32>{0.25f, 0.5f, -0.25f, 1.25f}));
    std::unique_ptr<Recipe> q3(poMakeQuantizeOp(1023.0f));
    // These inputs are where two implementations tend to differ: values that aren't finite,
    // magnitudes too large for an integer conversion, negative zero, and points half a step from
    // zero.
    std::vector<f32> xs = {std::numeric_limits<f32>::quiet_NaN(),
                           std::numeric_limits<f32>::infinity(),
                           -std::numeric_limits<f32>::infinity(),
                           1e30f,
                           -1e30f,
                           -0.0f,
                           0.5f / 1023.0f,
                           -0.5f / 1023.0f};
    for (int i = 0; i < 1000; ++i) xs.push_back(f32(i - 500) * 0.0137f);
    while (xs.size() % 4) xs.push_back(0.0f);
    // inPlace begins as a copy of the input, since the second call overwrites its own source.
    std::vector<f32> separate(xs.size()), inPlace = xs;
    q3->m_pKernel(separate.data(), xs.data(), u32(xs.size() / 4), q3->m_pParams);      // vector path
    q3->m_pKernel(inPlace.data(), inPlace.data(), u32(xs.size() / 4), q3->m_pParams);  // scalar path
    // Comparing bytes also catches a different zero sign or NaN payload, which a float comparison
    // would miss or reject.
    EXPECT_EQ(0, std::memcmp(separate.data(), inPlace.data(), 4 * xs.size()));
    EXPECT_TRUE(std::isnan(separate[0]));
    EXPECT_EQ(separate[3], 1e30f);

    std::unique_ptr<Recipe> v(poMakeVideoQuantizeOp(876.0f));
    alignas(16) f32 px[4] = {0.5f, 0.25f, 0.125f, 7.0f}, out[4] = {0, 0, 0, 9.0f};
    // One unit is a single pixel of four floats, so only this pixel is processed.
    v->m_pKernel(out, px, 1, v->m_pParams);
    // For 0.5 the inner term is (112 + 128) * 4 = 960, so the result is 0.5 + 20 / 876, about
    // 0.523. The other two colour samples follow their own rules, and the third comes through
    // unchanged here.
    EXPECT_EQ(out[0], 0.5f - (940.0f - std::round((224.0f * 0.5f + 128.0f) * 4.0f)) / 876.0f);
    EXPECT_EQ(out[2], 0.125f);
    EXPECT_EQ(out[3], 9.0f);  // the fourth sample is left as the destination holds it
}

TEST(PixelOpBuildersRoad, InterleavedMatrixKeepsTheFourthChannelBitForBit) {
    const f64 identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const f64 offset[12] = {1, 0, 0, 0.25, 0, 1, 0, 0.25, 0, 0, 1, 0.25};
    const f32 n = NaNWithPayload(0x1234);
    for (auto& [name, cpu] : RunnableSets()) {
        SCOPED_TRACE(name);
        std::vector<f32> px;
        // The fourth channel alternates between negated pixel numbers, starting with negative
        // zero, and a NaN with a payload. Any arithmetic on it, even adding 0, could change those
        // bits.
        for (int i = 0; i < 16; ++i) px.insert(px.end(), {0.1f * i, 0.2f, 0.3f, i % 2 ? n : -f32(i)});
        std::unique_ptr<Recipe> id(poMakeMatrixOp(identity, 1, 1, false, false, cpu));
        // With factors of 1 and 0 the colour must come back exactly too, so the whole buffer is
        // compared as bytes.
        EXPECT_EQ(0, std::memcmp(RunSamples<f32, f32>(*id, px).data(), px.data(), 4 * px.size()));
        std::unique_ptr<Recipe> off(poMakeMatrixOp(offset, 1, 1, false, false, cpu));
        const std::vector<f32> o = RunSamples<f32, f32>(*off, px);
        for (size_t i = 0; i < px.size(); ++i) {
            // Bits are compared for the fourth channel because a NaN is unequal to itself. The
            // colours allow an exact float comparison, as only one addition of 0.25 is rounded.
            if (i % 4 == 3)
                ASSERT_EQ(std::bit_cast<u32>(o[i]), std::bit_cast<u32>(px[i])) << i;
            else
                ASSERT_EQ(o[i], px[i] + 0.25f) << i;
        }
        // The source is in order 1 and the target in order 6, so the identity matrix swaps the
        // first and third samples, and the fourth still has to pass through untouched.
        std::unique_ptr<Recipe> swap(poMakeMatrixOp(identity, 1, 6, false, false, cpu));
        const std::vector<f32> s = RunSamples<f32, f32>(*swap, {1.0f, 2.0f, 3.0f, n});
        EXPECT_EQ(s[0], 3.0f);
        EXPECT_EQ(s[1], 2.0f);
        EXPECT_EQ(s[2], 1.0f);
        EXPECT_EQ(std::bit_cast<u32>(s[3]), std::bit_cast<u32>(n));
    }
    // The AVX layout: rows twice each, the keep mask and the unit vector.
    std::unique_ptr<Recipe> r(poMakeMatrixOp(offset, 1, 1, false, false, MakeSet(kAVX)));
    EXPECT_EQ(r->m_pKernel, VxMatrixRGBA_AVX);
    f32 row0[8];
    // The first 32 bytes are one 256-bit register: row 0 with its offset in lane 3, then the same
    // row again for the second pixel.
    std::memcpy(row0, r->m_pParams, 32);
    EXPECT_EQ(row0[0], 1.0f);
    EXPECT_EQ(row0[3], 0.25f);
    EXPECT_EQ(row0[4], 1.0f);
    u32 keep[4];
    std::memcpy(keep, r->Slot(7), 16);
    // The mask is zero in lane 3 and all ones in lane 0, which separates the fourth channel from
    // the colour lanes.
    EXPECT_EQ(keep[3], 0u);
    EXPECT_EQ(keep[0], 0xFFFFFFFFu);
}

TEST(PixelOpBuildersRoad, PlanarMatrixAndItsTwoRowForm) {
    const f64 m[12] = {1, 2, 3, 0.5, 0, 1, 0, 0.25, 0, 0, 2, 0};
    for (auto& [name, cpu] : RunnableSets()) {
        SCOPED_TRACE(name);
        // The two-row form leaves out row 0 and writes rows 1 and 2 to the first two output
        // planes.
        for (bool two : {false, true}) {
            std::unique_ptr<Recipe> r(poMakeMatrixOp(m, 25, 25, true, two, cpu));
            ASSERT_TRUE(r);
            EXPECT_EQ(r->m_Flags[Recipe::kAllPlanes], 1);
            // The outputs start at zero, so the two-row check can tell that the third plane was
            // not written.
            alignas(64) f32 R[16], G[16], B[16], o0[16] = {}, o1[16] = {}, o2[16] = {};
            for (int i = 0; i < 16; ++i) {
                R[i] = f32(i);
                G[i] = 0.5f;
                B[i] = 0.25f * i;
            }
            // An all-planes kernel takes arrays of plane pointers where other kernels take the
            // pixel pointers themselves, which is why the flag is checked first.
            const void* in[3] = {R, G, B};
            void* out[3] = {o0, o1, o2};
            // The count is per plane: 4 units are 16 floats of each of R, G and B.
            r->m_pKernel(out, in, 4, r->m_pParams);
            for (int i = 0; i < 16; ++i) {
                // For i = 2 the inputs are 2, 0.5 and 0.5, so row 0 is 2 + 1 + 1.5 + 0.5 = 5, row
                // 1 is 0.75 and row 2 is 1.
                const f32 row0 = R[i] + 2 * G[i] + 3 * B[i] + 0.5f, row1 = G[i] + 0.25f, row2 = 2 * B[i];
                if (two) {
                    // A small tolerance is needed because variants with fused multiply-add round
                    // once where the others round twice.
                    ASSERT_FLOAT_EQ(o0[i], row1);
                    ASSERT_FLOAT_EQ(o1[i], row2);
                    ASSERT_EQ(o2[i], 0.0f);
                } else {
                    ASSERT_FLOAT_EQ(o0[i], row0);
                    ASSERT_FLOAT_EQ(o1[i], row1);
                    ASSERT_FLOAT_EQ(o2[i], row2);
                }
            }
        }
    }
}

TEST(PixelOpBuildersRoad, LookupTableForms) {
    // A 16-bit sample is used directly as the index, so the table needs all 65536 entries. Each
    // entry i + 0.5 is exact in a float, which allows exact comparisons below.
    std::vector<f32> table(65536);
    for (u32 i = 0; i < 65536; ++i) table[i] = f32(i) + 0.5f;
    for (auto& [name, cpu] : RunnableSets()) {
        SCOPED_TRACE(name);
        for (bool three : {false, true}) {
            std::unique_ptr<Recipe> r(poMakeLookupTableOp(table.data(), 4, three, cpu));
            ASSERT_TRUE(r);
            EXPECT_EQ(r->m_uInputUnits, 4u);
            EXPECT_EQ(r->m_uOutputUnits, 8u);
            const std::vector<f32> got = RunSamples<f32, u16>(*r, {0, 1, 65535, 7, 100, 200, 300, 400});
            // The three-channel form writes 0 for each fourth sample and does not look it up, so
            // inputs 7 and 400 have no effect.
            EXPECT_EQ(got, (std::vector<f32>{0.5f, 1.5f, 65535.5f, three ? 0.0f : 7.5f, 100.5f, 200.5f, 300.5f, three ? 0.0f : 400.5f}));
        }
    }
    std::unique_ptr<Recipe> g(poMakeLookupTableOp(table.data(), 4, true, MakeSet(kAVX2)));
    u32 lanes[4];
    std::memcpy(lanes, g->Slot(1), 16);
    // An AVX2 gather loads only the lanes whose top bit is set in the mask, so lane 3 stays out of
    // the lookup.
    EXPECT_EQ(lanes[2], 0x80000000u);
    EXPECT_EQ(lanes[3], 0u);
    std::vector<u8> bytes(65536);
    // Each entry is the high byte of its index, so 0x1234 must give 0x12. With 1-byte entries, 4
    // units of samples shrink to 2.
    for (u32 i = 0; i < 65536; ++i) bytes[i] = u8(i >> 8);
    std::unique_ptr<Recipe> b(poMakeLookupTableOp(bytes.data(), 1, false));
    EXPECT_EQ(b->m_uOutputUnits, 2u);
    EXPECT_EQ(b->m_Flags[Recipe::kUnalignedSource], 1);
    EXPECT_EQ((RunSamples<u8, u16>(*b, {0x1234, 0xFF00})), (std::vector<u8>{0x12, 0xFF}));
}

TEST(PixelOpBuildersRoad, FillKeepsUnmaskedBitsAndPlainFillReadsNothing) {
    u8 pattern[16] = {}, keep[16];
    const f32 one = 1.0f;
    std::memcpy(pattern + 12, &one, 4);
    // The result takes the source bits where keep is ones and the pattern elsewhere: the first
    // three floats stay, and the fourth becomes 1.0.
    std::memset(keep, 0xFF, 12);
    std::memset(keep + 12, 0, 4);
    for (auto& [name, cpu] : RunnableSets()) {
        SCOPED_TRACE(name);
        std::unique_ptr<Recipe> m(poMakeFillOp(pattern, keep, cpu));
        std::vector<f32> px;
        // NaN payloads and negative zero show that the kept samples are moved as bits and not
        // passed through float arithmetic.
        for (int i = 0; i < 16; ++i) px.insert(px.end(), {NaNWithPayload(i), -0.0f, f32(i), 5.0f});
        const std::vector<f32> o = RunSamples<f32, f32>(*m, px);
        for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(std::bit_cast<u32>(o[i]), std::bit_cast<u32>(i % 4 == 3 ? 1.0f : px[i])) << i;
        // With no keep mask the whole unit is overwritten, and the output-only flag tells the
        // caller that no source is needed.
        std::unique_ptr<Recipe> plain(poMakeFillOp(pattern, nullptr, cpu));
        EXPECT_EQ(plain->m_Flags[Recipe::kOutputOnly], 1);
        alignas(64) u8 out[256];
        // A null source is passed on purpose: a kernel that touched it would crash. The 16 units
        // fill the 256-byte buffer exactly.
        plain->m_pKernel(out, nullptr, 16, plain->m_pParams);
        for (int u = 0; u < 16; ++u) ASSERT_EQ(0, std::memcmp(out + 16 * u, pattern, 16));
    }
}

}  // namespace

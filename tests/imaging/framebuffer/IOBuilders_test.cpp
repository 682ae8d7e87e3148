// The import, export and colour-model builders: what each code gets (or
// that it gets nothing), the units and flags, the named values of each
// step on every processor kind that chooses a different variant.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/detail/VxIOBuilders.h"

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;
using RecipePtr = std::unique_ptr<Recipe>;

// The static keeps the returned reference valid for the whole run, so Processors can hand out its
// address.
const CVxCPUInfo& Sse2() {
    static const CVxCPUInfo c = CVxCPUInfo::FromFeatures({eVxSSE2});
    return c;
}
const CVxCPUInfo& Ssse3() {
    static const CVxCPUInfo c = CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3});
    return c;
}

// Processors whose variants this machine can run, from SSE2 only up.
std::vector<const CVxCPUInfo*> Processors() {
    // The pointers refer to function statics and to the detected processor, so the vector can be
    // returned by value. On a machine whose best features equal a forced set, the same variants
    // simply run twice.
    std::vector<const CVxCPUInfo*> v = {&Sse2()};
    if (CVxCPUInfo::Get().Has(eVxSSSE3)) v.push_back(&Ssse3());
    v.push_back(&CVxCPUInfo::Get());
    return v;
}

// Runs a recipe over 16-bit words, padded to whole steps.
std::vector<u16> RunWords(const Recipe& r, std::vector<u16> words, size_t keep) {
    // One unit is 16 bytes, or eight 16-bit words, so a recipe with 3 input units consumes 24
    // words per step.
    const size_t step = 8 * r.m_uInputUnits;
    // The size is rounded up to whole steps and then doubled, with zeros behind the data. Four
    // words for a 4-unit recipe round to 32 and become 64.
    words.resize((words.size() + step - 1) / step * step * 2, 0);
    // The extra division by 2 undoes the doubling: 64 words give 4 units, one step. The zero half
    // behind them is readable slack that the kernel isn't asked to convert.
    const u32 count = u32(words.size() / 8 / 2);
    // Output grows or shrinks by the unit ratio, and 64 spare words leave room for stores past the
    // last result.
    std::vector<u16> out(words.size() * r.m_uOutputUnits / r.m_uInputUnits + 64);
    // The kernel reads from a 64-byte aligned copy because a vector's storage has no such
    // alignment. The padded, doubled input has to fit in these 4096 words.
    alignas(64) static u16 in[4096];
    std::memcpy(in, words.data(), words.size() * 2);
    r.m_pKernel(out.data(), in, count, r.m_pParams);
    out.resize(keep);
    return out;
}

TEST(IOBuilders, NothingForCodesWithoutAStep) {
    // The unique_ptr takes whatever the builder returns, so a recipe that should not exist is
    // still freed when the expectation fails.
    for (i32 code : {-1, 0, 3, 7, 39, 255}) EXPECT_EQ(nullptr, RecipePtr(poMakeUnpackOp(code, 0))) << code;
    for (i32 code = 8; code <= 38; ++code) EXPECT_NE(nullptr, RecipePtr(poMakeUnpackOp(code, 0))) << code;
    // The host-frame import (code 3) gets no adjustment and no pair step.
    EXPECT_EQ(nullptr, RecipePtr(poMakeImportAdjustOp(3, 2)));
    EXPECT_EQ(nullptr, RecipePtr(poMakePairExpandOp(3, kVxSampleU16)));
    for (i32 code : {-5, 1, 8, 26, 38, 100}) EXPECT_EQ(nullptr, RecipePtr(poMakeImportAdjustOp(code, 2))) << code;
    // The second argument is the sample size in bytes: 1, 2 and 4 are used with code 2 further
    // down, and 3 has no variant.
    EXPECT_EQ(nullptr, RecipePtr(poMakeImportAdjustOp(2, 3)));
    // Code 4 pairs exist for 8-bit memory only (no 16-bit or float pair kernel).
    EXPECT_NE(nullptr, RecipePtr(poMakePairExpandOp(4, kVxSampleU8)));
    EXPECT_EQ(nullptr, RecipePtr(poMakePairExpandOp(4, kVxSampleU16)));
    EXPECT_EQ(nullptr, RecipePtr(poMakePairExpandOp(4, kVxSampleF32)));
    EXPECT_EQ(nullptr, RecipePtr(poMakeColorModelOp(2)));
    EXPECT_EQ(nullptr, RecipePtr(poMakeColorModelOp(0)));
    EXPECT_EQ(nullptr, RecipePtr(poMakeByteSwapOp(3)));
    EXPECT_EQ(nullptr, RecipePtr(poMakePackOp(2, kVxSampleU8)));
    EXPECT_EQ(nullptr, RecipePtr(poMakePackOp(0, kVxSampleU8)));
    EXPECT_EQ(nullptr, RecipePtr(poMakePackOp(3, kVxSampleF32)));
    EXPECT_EQ(nullptr, RecipePtr(poMakePackOp(4, kVxSampleU8)));
}

TEST(IOBuilders, UnitsAndFlags) {
    // Units are 16 bytes, so the ratio shows the expansion: code 10 turns 3 units (48 bytes) into
    // 4 (64 bytes), which is three samples widened to four of the same size.
    struct {
        i32 code;
        u32 in, out;
    } const kUnpack[] = {{8, 4, 4},  {9, 8, 9},  {10, 3, 4}, {11, 3, 4}, {37, 3, 4}, {12, 7, 8}, {13, 5, 8},
                         {26, 5, 8}, {27, 4, 6}, {28, 4, 6}, {29, 2, 4}, {31, 2, 4}, {36, 4, 6}, {38, 4, 4}};
    for (const auto& c : kUnpack) {
        RecipePtr r(poMakeUnpackOp(c.code, 0));
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(c.in, r->m_uInputUnits) << c.code;
        EXPECT_EQ(c.out, r->m_uOutputUnits) << c.code;
    }
    // Only one of these two colour models needs the plane pointers together, and the flag tells
    // the caller which calling form the kernel expects.
    RecipePtr hls(poMakeColorModelOp(7)), ycck(poMakeColorModelOp(1));
    EXPECT_EQ(1, hls->m_Flags[Recipe::kAllPlanes]);
    EXPECT_EQ(8u, hls->m_uInputUnits);
    EXPECT_EQ(0, ycck->m_Flags[Recipe::kAllPlanes]);
    EXPECT_EQ(2u, ycck->m_uInputUnits);
    EXPECT_EQ(8u, ycck->m_uOutputUnits);
    // Packing as code 4 shrinks 6 units to 4, the reverse of the 4 to 6 growth that codes 27, 28
    // and 36 show when unpacking.
    RecipePtr p4(poMakePackOp(4, kVxSampleU10));
    EXPECT_EQ(6u, p4->m_uInputUnits);
    EXPECT_EQ(4u, p4->m_uOutputUnits);
}

TEST(IOBuilders, BlackOffsetIsSubtracted) {
    // The 16-bit argument of code 8 is a black offset subtracted with
    // saturation, not a fill value.
    for (const CVxCPUInfo* cpu : Processors()) {
        RecipePtr r(poMakeUnpackOp(8, 4096, *cpu));
        // 4095 - 4096 stops at 0 instead of wrapping to 65535, 4097 leaves 1, and 65535 leaves
        // 61439.
        EXPECT_EQ((std::vector<u16>{0, 0, 1, 61439}), RunWords(*r, {4095, 4096, 4097, 65535}, 4));
    }
}

TEST(IOBuilders, CompandedExpansionOfCode37AndCode38) {
    const std::vector<u16> in = {0, 256, 300, 1535, 1536, 2048, 4095, 0x200};
    // The values fit a curve that removes 256 and doubles its slope every 512 codes from 1024 on.
    // 1535 gives 768 + 511 * 2 = 1790. From 1536 on, half a step less one is added: 2048 gives
    // 3840 + 3, and 4095 gives 32512 + 511 * 64 + 31 = 65247.
    const std::vector<u16> want = {0, 0, 44, 1790, 1793, 3843, 65247, 256};
    for (const CVxCPUInfo* cpu : Processors()) {
        // Code 37 applies the curve as a separate adjustment and code 38 inside its unpack step,
        // so both must give the same words.
        RecipePtr adjust(poMakeImportAdjustOp(37, 2, *cpu)), unpack(poMakeUnpackOp(38, 0, *cpu));
        EXPECT_EQ(want, RunWords(*adjust, in, 8));
        EXPECT_EQ(want, RunWords(*unpack, in, 8));
    }
}

TEST(IOBuilders, WordReorderOfCodes19To22) {
    for (const CVxCPUInfo* cpu : Processors()) {
        for (i32 code : {19, 21})
            EXPECT_EQ((std::vector<u16>{3, 0, 1, 4, 7, 2, 5, 6}),
                      RunWords(*RecipePtr(poMakeImportAdjustOp(code, 2, *cpu)), {0, 1, 2, 3, 4, 5, 6, 7}, 8));
        // The order is that of codes 19 and 21, but words 4 and 6, which would land in the fourth
        // places, are replaced by 65535.
        for (i32 code : {20, 22})
            EXPECT_EQ((std::vector<u16>{3, 0, 1, 65535, 7, 2, 5, 65535}),
                      RunWords(*RecipePtr(poMakeImportAdjustOp(code, 2, *cpu)), {0, 1, 2, 3, 4, 5, 6, 7}, 8));
    }
}

TEST(IOBuilders, PairExpansion) {
    for (const CVxCPUInfo* cpu : Processors()) {
        // Code 4, 8-bit: bytes 16 128 235 64 -> (16 128 64 255) (235 0 0 255).
        RecipePtr p4(poMakePairExpandOp(4, kVxSampleU8, *cpu));
        // The low byte comes first in memory, so 16 | 128 << 8 stores 16 and then 128. The shift
        // binds tighter than the or.
        const u16 bytes = u16(16 | 128 << 8), bytes2 = u16(235 | 64 << 8);
        const auto o = RunWords(*p4, {bytes, bytes2}, 4);
        u8 px[8];
        std::memcpy(px, o.data(), 8);
        EXPECT_EQ((std::vector<u8>{16, 128, 64, 255, 235, 0, 0, 255}), std::vector<u8>(px, px + 8));
        // The split is the one code 4 uses: samples one, two and four form the first pixel, sample
        // three goes alone into the second, and the fill is 1023, the 10-bit maximum.
        EXPECT_EQ((std::vector<u16>{11, 22, 44, 1023, 33, 0, 0, 1023}),
                  RunWords(*RecipePtr(poMakePairExpandOp(23, kVxSampleU10, *cpu)), {11, 22, 33, 44}, 8));
        // Here the fourth places come from the source, words 2 and 6, and not from a constant.
        // Words 3 and 7 do not reach the output.
        EXPECT_EQ((std::vector<u16>{1, 0, 4, 2, 5, 0, 0, 6}),
                  RunWords(*RecipePtr(poMakePairExpandOp(29, kVxSampleU10, *cpu)), {0, 1, 2, 3, 4, 5, 6, 7}, 8));
    }
}

TEST(IOBuilders, AlphaCompletionAndWidening) {
    for (const CVxCPUInfo* cpu : Processors()) {
        // 16-bit: the fourth sample is 65535 whatever the type's bits.
        std::vector<u16> rgb(24);
        // 24 words are 3 units, one full step, and hold eight three-sample pixels numbered 1 to
        // 24.
        for (int i = 0; i < 24; ++i) rgb[i] = u16(i + 1);
        const auto o = RunWords(*RecipePtr(poMakeImportAdjustOp(2, 2, *cpu)), rgb, 32);
        for (int p = 0; p < 8; ++p) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(3 * p + c + 1, o[4 * p + c]);
            EXPECT_EQ(65535, o[4 * p + 3]);
        }
        // 8-bit: every fourth byte 255.
        std::vector<u16> b8(24);
        // Two consecutive byte values go into each word, low byte first: i = 0 gives 0x0201, so
        // memory holds 1, 2, 3 up to 48.
        for (int i = 0; i < 24; ++i) b8[i] = u16((2 * i + 1) | (2 * i + 2) << 8);
        const auto e = RunWords(*RecipePtr(poMakeImportAdjustOp(2, 1, *cpu)), b8, 32);
        const u8* eb = reinterpret_cast<const u8*>(e.data());
        for (int p = 0; p < 16; ++p) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(3 * p + c + 1, eb[4 * p + c]);
            EXPECT_EQ(255, eb[4 * p + 3]);
        }
        // Float: the fourth is 1.0.
        std::vector<u16> f(24);
        const float vals[12] = {0.5f, -2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f};
        // RunWords only carries 16-bit words, so the twelve floats travel as their 48 raw bytes
        // and are copied back to floats after the run.
        std::memcpy(f.data(), vals, 48);
        const auto fo = RunWords(*RecipePtr(poMakeImportAdjustOp(2, 4, *cpu)), f, 32);
        float px[16];
        std::memcpy(px, fo.data(), 64);
        for (int p = 0; p < 4; ++p) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(vals[3 * p + c], px[4 * p + c]);
            EXPECT_EQ(1.0f, px[4 * p + 3]);
        }
        // Codes 6 and 7: bytes 10 20 -> 10 0 20 0.
        const auto w = RunWords(*RecipePtr(poMakeImportAdjustOp(6, 1, *cpu)), {u16(10 | 20 << 8)}, 2);
        // Bytes 10 0 20 0 read back as the words 10 and 20, because the added zero is the high
        // byte.
        EXPECT_EQ((std::vector<u16>{10, 20}), w);
    }
}

TEST(IOBuilders, ByteSwapAndPacking) {
    for (const CVxCPUInfo* cpu : Processors()) {
        // Memory holds 00 11 22 33; reversing each group of four gives 33 22 11 00, which reads as
        // 0x2233 and 0x0011.
        const auto s = RunWords(*RecipePtr(poMakeByteSwapOp(4, *cpu)), {0x1100, 0x3322}, 2);
        EXPECT_EQ((std::vector<u16>{0x2233, 0x0011}), s);
        const auto s8 = RunWords(*RecipePtr(poMakeByteSwapOp(8, *cpu)), {0x0201, 0x0403, 0x0605, 0x0807}, 4);
        EXPECT_EQ((std::vector<u16>{0x0708, 0x0506, 0x0304, 0x0102}), s8);
        const auto w = RunWords(*RecipePtr(poMakePackOp(3, kVxSampleU10, *cpu)), {1023, 0, 1023, 5, 1, 2, 3, 0}, 4);
        // The three samples sit at bits 22, 12 and 2, with the lowest two bits zero. The fourth
        // sample, 5, must leave no trace in the word.
        EXPECT_EQ(u32(1023u << 22 | 1023u << 2), u32(w[0] | w[1] << 16));
        EXPECT_EQ(u32(1u << 22 | 2u << 12 | 3u << 2), u32(w[2] | w[3] << 16));
        // Packing to three samples drops each fourth one, so 4 and 8 are gone and the pixels close
        // up.
        const auto d = RunWords(*RecipePtr(poMakePackOp(1, kVxSampleU16, *cpu)), {1, 2, 3, 4, 5, 6, 7, 8}, 6);
        EXPECT_EQ((std::vector<u16>{1, 2, 3, 5, 6, 7}), d);
    }
}

}  // namespace

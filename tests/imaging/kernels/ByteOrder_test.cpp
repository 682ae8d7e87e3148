// The SSE2 byte-order kernels and the byte-shuffle builds with the unit
// patterns against the scalar shuffle, with guard pages; reversal twice
// restores the input.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ByteOrder.h"
#include "imaging/kernels/ChannelOrder.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;

// One kernel under test and the size of the byte group it reverses. The swap kernels have the
// group size built in, while the shuffle builds learn it from the pattern, so unit has to agree
// with fn for the swap rows and picks the pattern for the shuffle rows.
struct Case {
    const char* name;
    PFVxOpKernel fn;
    std::vector<EVxCPUFeature> needs;
    u32 unit;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// Any unit other than 2 or 4 falls through to the 64-bit pattern, so a new size needs its own
// branch here.
const u8* PatternOf(u32 unit) { return unit == 2 ? kVxSwapPattern16 : unit == 4 ? kVxSwapPattern32 : kVxSwapPattern64; }

const Case kCases[] = {
    {"VxSwapBytes16Op_SSE2", VxSwapBytes16Op_SSE2, {eVxSSE2}, 2},
    {"VxSwapBytes32Op_SSE2", VxSwapBytes32Op_SSE2, {eVxSSE2}, 4},
    {"VxSwapBytes64Op_SSE2", VxSwapBytes64Op_SSE2, {eVxSSE2}, 8},
    {"VxShuffleBytesOp_SSSE3_16", VxShuffleBytesOp_SSSE3, {eVxSSSE3}, 2},
    {"VxShuffleBytesOp_SSSE3_32", VxShuffleBytesOp_SSSE3, {eVxSSSE3}, 4},
    {"VxShuffleBytesOp_AVX2_64", VxShuffleBytesOp_AVX2, {eVxAVX2}, 8},
    {"VxShuffleBytesOp_AVX512_32", VxShuffleBytesOp_AVX512, {eVxAVX512BW}, 4},
};

class ByteOrderBuilds : public testing::TestWithParam<Case> {};

TEST_P(ByteOrderBuilds, ReversesEveryUnit) {
    const Case& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c);
    alignas(64) u8 params[256] = {};
    // The pattern fills the first 16 bytes and the rest stay zero. The swap kernels get the same
    // area, which lets one call fit both kinds.
    std::memcpy(params, PatternOf(c.unit), 16);
    for (u32 count : {4u, 8u, 12u, 260u}) {
        const size_t bytes = 16 * size_t(count);
        GuardedBuffer src(bytes), dst(bytes), back(bytes, GuardedBuffer::Guard::kBefore);
        vxtest::FillPattern(src.data(), bytes, count);
        c.fn(dst.data(), src.data(), count, params);
        // The expected source index is mirrored inside its unit: with unit 4, byte 5 comes from 4
        // + (3 - 1) = 6.
        for (size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(src.data()[i / c.unit * c.unit + (c.unit - 1 - i % c.unit)], dst.data()[i]) << c.name << " byte " << i;
        c.fn(back.data(), dst.data(), count, params);
        ASSERT_EQ(0, std::memcmp(back.data(), src.data(), bytes));
        std::vector<u8> want(bytes);
        // The scalar shuffle runs on the same pattern, which ties the swap kernels to the shuffle
        // definition as well as to the index formula.
        VxShuffleBytesOp_Ref(want.data(), src.data(), count, params);
        ASSERT_EQ(0, std::memcmp(want.data(), dst.data(), bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(All, ByteOrderBuilds, testing::ValuesIn(kCases), CaseName);

TEST(ByteOrder, NamedUnits) {
    alignas(16) u8 in[64] = {1, 2, 3, 4}, out[64];
    VxSwapBytes32Op_SSE2(out, in, 4, nullptr);
    EXPECT_EQ((std::vector<u8>{4, 3, 2, 1}), std::vector<u8>(out, out + 4));
    EXPECT_EQ(VxSwapBytes64Op_SSE2, SelectSwapBytesOpSSE2(8));
    // A size without a kernel gives null, so a caller has to test the result before calling it.
    EXPECT_EQ(nullptr, SelectSwapBytesOpSSE2(3));
}

}  // namespace

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "HalfHardware.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/maths/VxHalf.h"

namespace {

u32 Bits(f32 v) { return std::bit_cast<u32>(v); }

// Detected by the CPU and the operating system (AVX state), whatever the
// usable sets say.
bool HasF16C() { return CVxCPUInfo::Get().PrerequisitesDetected(eVxF16C); }

u16 TablePath(f32 v) {
    const u32 bits = Bits(v);
    const u16 entry = VxFloatToHalfExponentTable[bits >> 23];
    if (entry == 0) return FloatToHalf(v);
    return static_cast<u16>(entry + (((bits & 0x7FFFFFu) + 0x1000u) >> 13));
}

}  // namespace

TEST(HalfTable, EveryEntryMatchesF16C) {
    if (!HasF16C()) GTEST_SKIP() << "this CPU has no F16C";
    std::vector<u32> hardware(65536);
    HardwareHalfToFloat(hardware.data());
    u32 mismatches = 0;
    for (u32 h = 0; h < 65536; ++h) {
        if (Bits(VxHalfToFloatTable[h]) != hardware[h] && ++mismatches < 10)
            ADD_FAILURE() << std::hex << "half 0x" << h << ": table 0x" << Bits(VxHalfToFloatTable[h]) << ", F16C 0x" << hardware[h];
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(HalfTable, KnownValues) {
    EXPECT_EQ(VxHalfToFloatTable[0x3C00], 1.0f);
    EXPECT_EQ(VxHalfToFloatTable[0x7BFF], 65504.0f);
    EXPECT_EQ(Bits(VxHalfToFloatTable[0x8000]), 0x80000000u);      // -0
    EXPECT_EQ(VxHalfToFloatTable[0x0001], std::ldexp(1.0f, -24));  // smallest denormal
    EXPECT_EQ(VxHalfToFloatTable[0x7C00], std::numeric_limits<f32>::infinity());
    EXPECT_EQ(VxHalfToFloatTable[0xFC00], -std::numeric_limits<f32>::infinity());
    EXPECT_EQ(Bits(VxHalfToFloatTable[0x7E01]), 0x7FC02000u);  // payload carried over
}

TEST(FloatToHalf, TableAndGeneralRoutine) {
    struct SCase {
        f32 value;
        u16 half;
    };
    const SCase cases[] = {
        {1.0f, 0x3C00},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00},  // rounds past the largest half
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {-2.0f, 0xC000},
        {std::ldexp(1.0f, -14), 0x0400},  // smallest normal
        {std::ldexp(1.0f, -20), 0x0010},  // denormal, general routine
        {std::ldexp(1.0f, -25), 0x0000},  // exactly half the smallest denormal: ties to even
        {std::ldexp(1.5f, -25), 0x0001},
        {1.0e10f, 0x7C00},
        {std::numeric_limits<f32>::infinity(), 0x7C00},
        {-std::numeric_limits<f32>::infinity(), 0xFC00},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TablePath(c.value), c.half);
        EXPECT_EQ(FloatToHalf(c.value), c.half);
    }
    EXPECT_EQ(VxFloatToHalfExponentTable[0], 0);
    EXPECT_EQ(VxFloatToHalfExponentTable[Bits(std::ldexp(1.0f, -20)) >> 23], 0);  // denormals go the general way

    // A NaN stays a NaN, even when its payload sits only in the low bits.
    const u16 nan = FloatToHalf(std::bit_cast<f32>(0x7F800001u));
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
}

TEST(FloatToHalf, GeneralRoutineMatchesF16C) {
    if (!HasF16C()) GTEST_SKIP() << "this CPU has no F16C";
    u32 mismatches = 0;
    auto check = [&](u32 bits) {
        const f32 v = std::bit_cast<f32>(bits);
        const u16 hw = HardwareFloatToHalf(v);
        const u16 sw = FloatToHalf(v);
        if (sw != hw && ++mismatches < 10) ADD_FAILURE() << std::hex << "float 0x" << bits << ": 0x" << sw << " vs F16C 0x" << hw;
        // The table path rounds ties up instead of to even; elsewhere it agrees.
        const u16 table = TablePath(v);
        const bool tie = (bits & 0x1FFFu) == 0x1000u;
        if (!(table == hw || (tie && table == hw + 1)) && ++mismatches < 10)
            ADD_FAILURE() << std::hex << "table path, float 0x" << bits << ": 0x" << table << " vs 0x" << hw;
    };
    for (u64 bits = 0; bits <= 0xFFFFFFFFull; bits += 4093) check(static_cast<u32>(bits));
    // Every float around the denormal, normal and overflow edges, both signs.
    const u32 edges[] = {0x33000000u, 0x38800000u, 0x477FE000u, 0x7F800000u};
    for (u32 edge : edges)
        for (u32 d = 0; d < 0x4000; ++d) {
            check(edge - 0x2000 + d);
            check((edge - 0x2000 + d) | 0x80000000u);
        }
    EXPECT_EQ(mismatches, 0u);
}

// Conversion tables: contents against the F16C conversions they stand in
// for, the documented code-to-half differences, and once-only creation.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/framebuffer/fast/detail/VxConversionTables.h"
#include "imaging/kernels/SampleConvert.h"

namespace {

// Tables returned by the VxBuild functions belong to the caller and go back through AlignedFree,
// so unique_ptr's default delete would not match.
struct FreeTable {
    void operator()(void* p) const { Tintora::AlignedFree(p); }
};
// T is the element type, not an array, so entries are read through get()[i]. Pointers from
// VxConversionTable() are shared and must not be put in here.
template <class T>
using Table = std::unique_ptr<T, FreeTable>;

// The comparison tests ask this before calling an F16C kernel, since running one on a CPU without
// those instructions would end the process.
bool HasF16C() { return CVxCPUInfo::Get().PrerequisitesDetected(eVxF16C) && CVxCPUInfo::Get().PrerequisitesDetected(eVxAVX); }

alignas(64) u8 g_Params[256];
// Writes a four times into bytes 0 to 15 and b four times into bytes 16 to 31. Every call
// overwrites the same buffer, so a result is good only until the next call.
const void* ScaleParams(f32 a, f32 b) {
    for (int i = 0; i < 4; ++i) {
        std::memcpy(g_Params + 4 * i, &a, 4);
        std::memcpy(g_Params + 16 + 4 * i, &b, 4);
    }
    return g_Params;
}

// Each value equals its index, so element i of a converted array is the conversion of bit pattern
// i and can be compared directly with table entry i.
std::vector<u16> AllCodes() {
    std::vector<u16> v(65536);
    for (u32 i = 0; i < 65536; ++i) v[i] = u16(i);
    return v;
}

TEST(ConversionTables, NamedEntries) {
    Table<u16> b2h(VxBuildByteToHalfTable());
    ASSERT_TRUE(b2h);
    EXPECT_EQ(b2h.get()[0], 0);
    EXPECT_EQ(b2h.get()[255], 0x3C00);
    EXPECT_EQ(b2h.get()[1], FloatToHalf(f32(1.0 / 255.0)));

    Table<u8> h2b(VxBuildHalfTo8BitTable());
    ASSERT_TRUE(h2b);
    // Indices are half bit patterns: 0x3800 is 0.5 and 0x3C00 is 1.0. The tie at 127.5 gives 128
    // whether rounded up or to even, so this entry does not tell the two apart.
    EXPECT_EQ(h2b.get()[0x3800], 128);  // 0.5 * 255 = 127.5
    EXPECT_EQ(h2b.get()[0x3C00], 255);
    EXPECT_EQ(h2b.get()[0x4000], 255);  // 2.0 clamps
    EXPECT_EQ(h2b.get()[0xBC00], 0);    // -1.0
    EXPECT_EQ(h2b.get()[0x7E00], 0);    // NaN
    EXPECT_EQ(h2b.get()[0x7C00], 255);  // +inf

    Table<u16> c2h(VxBuildCodeToHalfTable(10));
    ASSERT_TRUE(c2h);
    EXPECT_EQ(c2h.get()[1], FloatToHalf(f32(1.0 / 1023.0)));
    EXPECT_EQ(c2h.get()[1023], 0x3C00);
    // Type 10 has codes up to 0xFFFFF >> 10 = 1023, yet the table spans all 16-bit indices, with
    // zeros above the last code.
    for (u32 i = 1024; i < 65536; ++i) ASSERT_EQ(c2h.get()[i], 0) << i;

    Table<u32> h2f(VxBuildHalfToFloatTable());
    ASSERT_TRUE(h2f);
    // Compares bits, because NaN entries would not compare equal as floats.
    for (u32 h = 0; h < 65536; ++h) ASSERT_EQ(0, std::memcmp(&h2f.get()[h], &VxHalfToFloatTable[h], 4)) << h;

    // Types 4 to 11 have code tables; these values lie on both sides of that range and must give
    // null.
    for (u32 type : {0u, 1u, 2u, 3u, 12u, 13u}) {
        EXPECT_EQ(VxBuildCodeToHalfTable(type), nullptr) << type;
        EXPECT_EQ(VxBuildHalfToCodeTable(type), nullptr) << type;
    }

    Table<f32> mm(VxInitMinMaxBlock(nullptr));
    ASSERT_TRUE(mm);
    EXPECT_EQ(mm.get()[39], 3.4028235e38f);
    EXPECT_EQ(mm.get()[40], -3.4028235e38f);
    EXPECT_EQ(mm.get()[79], -3.4028235e38f);
}

// Half-to-8-bit, half-to-code and byte-to-half tables equal the F16C
// conversions on every input.
TEST(ConversionTables, HalfTablesEqualTheF16CConversions) {
    if (!HasF16C()) GTEST_SKIP() << "no F16C";
    const std::vector<u16> codes = AllCodes();
    std::vector<u8> b(65536);
    // The count is in groups, not samples: 8192 groups of eight cover the 65536 halves. The byte
    // conversion further down takes 16 for 256 values, so its groups hold sixteen.
    VxConvertF16ToU8_F16C(b.data(), codes.data(), 8192, ScaleParams(255.0f, 1.0f));
    Table<u8> h2b(VxBuildHalfTo8BitTable());
    for (u32 h = 0; h < 65536; ++h) ASSERT_EQ(h2b.get()[h], b[h]) << std::hex << h;

    for (u32 type = 4; type <= 11; ++type) {
        // The highest code of the type: 65535 for type 4, down to 511 for type 11. Scaling by it
        // maps half 1.0 to the top code.
        const u32 max = 0xFFFFFu >> type;
        std::vector<u16> w(65536);
        VxConvertF16ToU16_F16C(w.data(), codes.data(), 8192, ScaleParams(f32(max), 1.0f));
        Table<u16> h2c(VxBuildHalfToCodeTable(type));
        for (u32 h = 0; h < 65536; ++h) ASSERT_EQ(h2c.get()[h], w[h]) << "type " << type << " half " << std::hex << h;
    }

    alignas(64) u8 bytes[256];
    for (u32 i = 0; i < 256; ++i) bytes[i] = u8(i);
    alignas(64) u16 half[256];
    VxConvertU8ToF16_F16C(half, bytes, 16, g_Params);
    Table<u16> b2h(VxBuildByteToHalfTable());
    for (u32 i = 0; i < 256; ++i) ASSERT_EQ(b2h.get()[i], half[i]) << i;
}

// The code-to-half tables round a halfway mantissa up and flush results
// below the normal half range to +0; the F16C path rounds to even and keeps
// denormals. These are the only codes where the two differ.
TEST(ConversionTables, CodeToHalfDiffersFromF16COnlyWhereDocumented) {
    if (!HasF16C()) GTEST_SKIP() << "no F16C";
    const std::vector<u16> codes = AllCodes();
    for (u32 type = 4; type <= 11; ++type) {
        const u32 max = 0xFFFFFu >> type;
        std::vector<u16> f16c(65536);
        VxConvertU16ToF16_F16C(f16c.data(), codes.data(), 8192, ScaleParams(f32(1.0 / max), 0.0f));
        Table<u16> table(VxBuildCodeToHalfTable(type));
        std::vector<u32> differ;
        // Stops at max, as larger values are not codes of this type.
        for (u32 v = 0; v <= max; ++v)
            if (table.get()[v] != f16c[v]) differ.push_back(v);
        std::vector<u32> want;
        // The smallest normal half is 2^-14, about 0.000061. For type 4, 3/65535 is below it and
        // 4/65535 just above, so codes 1 to 3 flush to zero; for type 5 only code 1 does. Code
        // 65423 lands on 2044.5 steps of 1/2048 in single precision: rounding to even gives 2044,
        // rounding up 2045. Types 6 to 11 keep an empty list and must match everywhere.
        if (type == 4) want = {1, 2, 3, 65423, 65487};
        if (type == 5) want = {1, 32743};
        EXPECT_EQ(differ, want) << "type " << type;
        if (type == 4) {
            for (u32 v : {1u, 2u, 3u}) EXPECT_EQ(table.get()[v], 0) << v;
            EXPECT_EQ(table.get()[65423], f16c[65423] + 1);
            EXPECT_EQ(table.get()[65487], f16c[65487] + 1);
        }
    }
}

TEST(ConversionTables, SharedTablesAreBuiltOnceAndKept) {
    // Held as a plain pointer, since the shared table stays alive for later callers and is not the
    // test's to free.
    const void* a = VxConversionTable(eVxTableHalfTo8Bit);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(VxConversionTable(eVxTableHalfTo8Bit), a);
    EXPECT_EQ(VxConversionTableBuilds(eVxTableHalfTo8Bit), 1u);
    EXPECT_EQ(VxConversionTable(eVxTableCodeToHalf, 12), nullptr);
    EXPECT_EQ(VxConversionTable(eVxTableHalfToCode, 3), nullptr);
    EXPECT_NE(VxConversionTable(eVxTableCodeToHalf, 4), VxConversionTable(eVxTableCodeToHalf, 5));
    EXPECT_TRUE(VxIsPointerSet(&a));
    const void* none = nullptr;
    EXPECT_FALSE(VxIsPointerSet(&none));
}

// Threads released together onto tables nobody has asked for yet: each
// table is built once and every thread sees the same one.
TEST(ConversionTablesThreaded, RacingFirstRequestsBuildOnce) {
    const u32 kThreads = 8;
    for (u32 type : {9u, 10u, 11u}) {
        // Under ctest each test has a process of its own; run in one process,
        // another test may have asked first.
        if (VxConversionTableBuilds(eVxTableHalfToCode, type) != 0) GTEST_SKIP() << "table already built";
        // Workers report in and then spin on go, which is set once all eight have arrived, so
        // their first requests overlap as closely as possible.
        std::atomic<u32> ready{0};
        std::atomic<bool> go{false};
        std::vector<const void*> got(kThreads);
        std::vector<std::thread> threads;
        for (u32 t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (!go.load()) std::this_thread::yield();
                // Each thread writes its own preallocated slot, so no lock is needed, and the
                // slots are read after the joins.
                got[t] = VxConversionTable(eVxTableHalfToCode, type);
            });
        while (ready.load() < kThreads) std::this_thread::yield();
        go.store(true);
        for (auto& th : threads) th.join();
        EXPECT_EQ(VxConversionTableBuilds(eVxTableHalfToCode, type), 1u);
        // Without this check, eight null results would pass as the same table.
        ASSERT_NE(got[0], nullptr);
        for (const void* p : got) EXPECT_EQ(p, got[0]);
    }
}

}  // namespace

/*
 * Checks how CPU features are read from CPUID and XGETBV and then reduced to the sets that code
 * may use. Fake processors built from register tables go through the reader into a raw record, and
 * CVxCPUInfo turns such a record, or a feature list given to FromFeatures, into detected flags,
 * two usable sets and tuning flags. Raw flags and usable flags are tested apart, because a feature
 * can be detected while a prerequisite is absent. Other tests compare the reader and the
 * process-wide object with the real processor, and the last ones change the usable sets at run
 * time, also while other threads read them.
 */
#include <cpuid.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/cpu/detail/VxCPUFeatures.h"

namespace {

// Both are bits of leaf 1 ECX. The first says that the OS has enabled XGETBV, the second that the
// processor has AVX.
constexpr u32 kOSXSAVE = 1u << 27, kAVXBit = 1u << 28;

// A processor made of register tables.
struct FakeCpu {
    // Keyed by leaf number, with the registers in the order EAX, EBX, ECX, EDX. Tests change
    // single registers through leaves[leaf][reg].
    std::map<u32, std::array<u32, 4>> leaves;
    u64 xcr0 = 0xE7;  // x87, SSE, AVX and the three AVX-512 states
    // Lets a test prove that XGETBV was not issued. On a real processor the instruction faults
    // when the OS has not enabled it.
    int xgetbvCalls = 0;

    // Stands in for the CPUID instruction; c is the FakeCpu given as the source's context. The
    // subleaf is ignored, and a leaf missing from the table reads as four zeros, so an unset leaf
    // reports no features.
    static void Cpuid(void* c, u32 leaf, u32, u32 regs[4]) {
        auto* f = static_cast<FakeCpu*>(c);
        auto it = f->leaves.find(leaf);
        for (int i = 0; i < 4; ++i) regs[i] = it == f->leaves.end() ? 0 : it->second[i];
    }
    static u64 Xgetbv(void* c, u32) {
        auto* f = static_cast<FakeCpu*>(c);
        ++f->xgetbvCalls;
        return f->xcr0;
    }

    // "GenuineIntel" as EBX, EDX, ECX, with max leaf 7 and extended 0x80000004.
    FakeCpu() {
        // The text order is EBX, EDX, ECX but the table order is EBX, ECX, EDX, so "ntel" stands
        // here before "ineI".
        leaves[0] = {7, 0x756E6547, 0x6C65746E, 0x49656E69};
        leaves[1] = {0, 0, 0, 0};
        leaves[7] = {0, 0, 0, 0};
        leaves[0x80000000] = {0x80000004, 0, 0, 0};
        leaves[0x80000001] = {0, 0, 0, 0};
    }
    // Spreads the text over leaves 0x80000002 to 0x80000004, 16 bytes each. It copies exactly 48
    // bytes without looking for a terminator, so text48 must have at least that many readable
    // bytes.
    void SetBrand(const char* text48) {
        for (u32 i = 0; i < 3; ++i) {
            std::array<u32, 4> r;
            std::memcpy(r.data(), text48 + 16 * i, 16);
            leaves[0x80000002 + i] = r;
        }
    }
};

struct ReadResult {
    SVxCPUFeatureRecord rec;
    // Room for 48 brand bytes and a terminator; vendor likewise holds 12 and a terminator.
    char brand[49];
    char vendor[13];
};

ReadResult Read(FakeCpu& cpu) {
    ReadResult r;
    // Zeroing first means that a flag or text the reader leaves alone shows up as unset or empty,
    // which the tests for skipped leaves depend on. It must come before the two pointers are set,
    // or it would wipe them.
    std::memset(&r, 0, sizeof(r));
    r.rec.brand = r.brand;
    r.rec.vendor = r.vendor;
    VxReadCPUFeatures(r.rec, SVxCPUIDSource{&cpu, &FakeCpu::Cpuid, &FakeCpu::Xgetbv});
    return r;
}

// Counts set flags over the whole range, so a test can show that nothing beyond the expected flag
// was raised.
int CountFlags(const u8* f) {
    int n = 0;
    for (u32 i = 0; i < eVxFeatureCount; ++i) n += f[i] != 0;
    return n;
}

// --- The reader on fake processors

TEST(CPUFeatureReader, HighestLeafZeroGivesVendorOnly) {
    FakeCpu cpu;
    cpu.leaves[0][0] = 0;
    // Leaf 1 and the extended leaves are filled with ones although the highest standard leaf is 0.
    // If the reader touched them, flags, signature or brand would appear. The extended maximum
    // still reads 0x80000004, so this also shows that the extended range is skipped.
    cpu.leaves[1] = {0x00A20F12, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    cpu.leaves[0x80000001] = {0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
    cpu.SetBrand("Some Processor Brand Text That Fills 48 Bytes..");
    ReadResult r = Read(cpu);
    EXPECT_STREQ(r.vendor, "GenuineIntel");
    EXPECT_EQ(CountFlags(r.rec.flags), 0);
    EXPECT_EQ(r.rec.signature, 0u);
    EXPECT_STREQ(r.brand, "");
    EXPECT_EQ(cpu.xgetbvCalls, 0);
}

// Every plain feature bit maps to its own flag and to nothing else.
struct BitCase {
    EVxCPUFeature feature;
    u32 leaf;
    int reg;  // 0 EAX .. 3 EDX
    int bit;
};

// AVX and AVX512F are left out because one bit is not enough to raise them; kOs covers those two.
const BitCase kBits[] = {
    {eVxMMX, 1, 3, 23},
    {eVx3DNowPlus, 0x80000001, 3, 30},
    {eVxSSE, 1, 3, 25},
    {eVxSSE2, 1, 3, 26},
    {eVxSSE3, 1, 2, 0},
    {eVxSSSE3, 1, 2, 9},
    {eVxSSE4A, 0x80000001, 2, 6},
    {eVxSSE41, 1, 2, 19},
    {eVxSSE42, 1, 2, 20},
    {eVxXOP, 0x80000001, 2, 11},
    {eVxFMA4, 0x80000001, 2, 16},
    {eVxF16C, 1, 2, 29},
    {eVxFMA, 1, 2, 12},
    {eVxAVX2, 7, 1, 5},
    {eVxAVX512CD, 7, 1, 28},
    {eVxAVX512DQ, 7, 1, 17},
    {eVxAVX512VL, 7, 1, 31},
    {eVxAVX512BW, 7, 1, 30},
    {eVxAVX512IFMA, 7, 1, 21},
    {eVxAVX512VBMI, 7, 2, 1},
    {eVxAVX512VBMI2, 7, 2, 6},
    {eVxAVX512VNNI, 7, 2, 11},
    {eVxAVX512BITALG, 7, 2, 12},
    {eVxAVX512VPOPCNTDQ, 7, 2, 14},
    {eVxAVX512ER, 7, 1, 27},
    {eVxAVX512PF, 7, 1, 26},
    {eVxAVX5124FMAPS, 7, 3, 3},
    {eVxAVX5124VNNIW, 7, 3, 2},
    {eVxUAL, 0x80000001, 2, 7},
    {eVxRDTSCP, 0x80000001, 3, 27},
    {eVxCLMUL, 1, 2, 1},
    {eVxAES, 1, 2, 25},
    {eVxSHA, 7, 1, 29},
    {eVxRDRAND, 1, 2, 30},
    {eVxRDSEED, 7, 1, 18},
    {eVxPOPCNT, 1, 2, 23},
    {eVxABM, 0x80000001, 2, 5},
    {eVxTBM, 0x80000001, 2, 21},
    {eVxBMI, 7, 1, 3},
    {eVxBMI2, 7, 1, 8},
    {eVxADX, 7, 1, 19},
    {eVxMOVBE, 1, 2, 22},
};

TEST(CPUFeatureReader, EachBitSetsExactlyItsFlag) {
    for (const BitCase& c : kBits) {
        FakeCpu cpu;
        // This is the only feature bit in the whole fake processor. For eVxBMI2 it is bit 8 of
        // leaf 7 EBX, and the count of 1 below shows that no other flag reacts. Features such as
        // AVX2 are raised here without AVX, since the record holds raw bits and prerequisites are
        // applied later by CVxCPUInfo.
        cpu.leaves[c.leaf][c.reg] = 1u << c.bit;
        ReadResult r = Read(cpu);
        EXPECT_EQ(r.rec.flags[c.feature], 1) << CVxCPUInfo::GetFeatureName(c.feature);
        EXPECT_EQ(CountFlags(r.rec.flags), 1) << CVxCPUInfo::GetFeatureName(c.feature);
    }
}

// AVX and AVX512F need the processor bits and the OS-enabled state together.
struct OsCase {
    const char* what;
    u32 leaf1ECX;
    u64 xcr0;
    // Bit 16 of leaf 7 EBX, the processor's own AVX512F bit.
    bool leaf7Bit16;
    u8 avx, avx512f;
};

// Each row takes one condition away from the first. In XCR0, bits 1 and 2 are the SSE and AVX
// states and bits 5 to 7 the AVX-512 ones, so 0xE5 is 0xE7 without bit 1 and 0xC7 is 0xE7 without
// bit 5. The raw AVX512F flag follows bits 5 to 7 alone, which is why it stays 1 in the two rows
// where AVX drops to 0.
const OsCase kOs[] = {
    {"all present", kOSXSAVE | kAVXBit, 0xE7, true, 1, 1},
    {"OSXSAVE clear", kAVXBit, 0xE7, true, 0, 0},
    {"AVX bit clear", kOSXSAVE, 0xE7, true, 0, 0},
    {"XCR0 without SSE state", kOSXSAVE | kAVXBit, 0xE5, true, 0, 1},
    {"XCR0 without AVX state", kOSXSAVE | kAVXBit, 0xE3, true, 0, 1},
    {"XCR0 without opmask", kOSXSAVE | kAVXBit, 0xC7, true, 1, 0},
    {"XCR0 without ZMM_Hi256", kOSXSAVE | kAVXBit, 0xA7, true, 1, 0},
    {"XCR0 without Hi16_ZMM", kOSXSAVE | kAVXBit, 0x67, true, 1, 0},
    {"no leaf 7 AVX512F bit", kOSXSAVE | kAVXBit, 0xE7, false, 1, 0},
};

TEST(CPUFeatureReader, AVXNeedsOperatingSystemState) {
    for (const OsCase& c : kOs) {
        FakeCpu cpu;
        cpu.leaves[1][2] = c.leaf1ECX;
        cpu.xcr0 = c.xcr0;
        cpu.leaves[7][1] = c.leaf7Bit16 ? (1u << 16) : 0;
        ReadResult r = Read(cpu);
        EXPECT_EQ(r.rec.flags[eVxAVX], c.avx) << c.what;
        EXPECT_EQ(r.rec.flags[eVxAVX512F], c.avx512f) << c.what;
        // XGETBV is expected once when both leaf 1 bits are set and not at all otherwise, so the
        // reader must test those bits before it asks for XCR0.
        EXPECT_EQ(cpu.xgetbvCalls, (c.leaf1ECX & kOSXSAVE) && (c.leaf1ECX & kAVXBit) ? 1 : 0) << c.what;
    }
}

TEST(CPUFeatureReader, WithoutLeaf7ThereIsNoAVX512) {
    FakeCpu cpu;
    // The OS state is left complete, so the highest leaf of 6 is the only thing that can keep the
    // AVX2 and AVX512F flags down.
    cpu.leaves[0][0] = 6;
    cpu.leaves[1][2] = kOSXSAVE | kAVXBit;
    cpu.leaves[7] = {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};  // must not be read
    ReadResult r = Read(cpu);
    EXPECT_EQ(r.rec.flags[eVxAVX], 1);
    EXPECT_EQ(r.rec.flags[eVxAVX512F], 0);
    EXPECT_EQ(r.rec.flags[eVxAVX2], 0);
}

TEST(CPUFeatureReader, NoOSStateDropsTheWholeAVXFamilyFromTheUsableSet) {
    FakeCpu cpu;
    // ECX reports SSE3, SSSE3, SSE4.1, SSE4.2, FMA, F16C and AVX, and EDX reports SSE and SSE2;
    // OSXSAVE, bit 27, is the one left out.
    cpu.leaves[1] = {0, 0, (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 12) | (1u << 29) | kAVXBit, (1u << 25) | (1u << 26)};
    cpu.leaves[7][1] = (1u << 5) | (1u << 16);
    ReadResult r = Read(cpu);  // OSXSAVE clear
    // The record still carries raw FMA, F16C and AVX2 bits. They have to disappear at this step,
    // because the AVX flag they depend on was never raised.
    CVxCPUInfo info(r.rec);
    // Shows that the loss stops at the AVX family and that the SSE chain stays usable.
    EXPECT_TRUE(info.Has(eVxSSE42));
    for (EVxCPUFeature f : {eVxAVX, eVxFMA, eVxF16C, eVxAVX2, eVxAVX512F}) {
        EXPECT_FALSE(info.Has(f)) << CVxCPUInfo::GetFeatureName(f);
        EXPECT_FALSE(info.HasB(f)) << CVxCPUInfo::GetFeatureName(f);
    }
}

TEST(CPUFeatureReader, ExtendedLeavesAndBrand) {
    const char kBrand[49] = "  Example(R) Processor 9000 @ 4.00GHz           ";
    {
        FakeCpu cpu;
        // The extended range ends right after the feature leaf, so SSE4A and XOP are read while
        // the brand leaves, though filled, must be left alone.
        cpu.leaves[0x80000000][0] = 0x80000001;
        cpu.leaves[0x80000001] = {0, 0, (1u << 6) | (1u << 11), 0};
        cpu.SetBrand(kBrand);
        ReadResult r = Read(cpu);
        EXPECT_EQ(r.rec.flags[eVxSSE4A], 1);
        EXPECT_EQ(r.rec.flags[eVxXOP], 1);
        EXPECT_EQ(std::string(r.brand, 48), std::string(48, '\0'));
    }
    {
        FakeCpu cpu;
        cpu.SetBrand(kBrand);
        cpu.leaves[1][0] = 0x00A20F12;
        ReadResult r = Read(cpu);
        // The record keeps the brand with its outer spaces; trimming happens only in CVxCPUInfo.
        EXPECT_EQ(std::string(r.brand), std::string(kBrand));
        EXPECT_EQ(r.rec.signature, 0x00A20F12u);
        CVxCPUInfo info(r.rec);
        EXPECT_STREQ(info.GetBrand(), "Example(R) Processor 9000 @ 4.00GHz");  // trimmed
        EXPECT_STREQ(info.GetVendor(), "GenuineIntel");
        // In 0x00A20F12 the base family is 0xF and the extended family 0x0A, which are added to
        // give 25. The model joins extended 2 and base 1 into 0x21.
        EXPECT_EQ(info.GetFamily(), 15u + 10u);
        EXPECT_EQ(info.GetModel(), 0x21u);
    }
    {
        // A processor without the extended range echoes standard-leaf data.
        FakeCpu cpu;
        // 0x0D lies below 0x80000000, so it cannot be a highest extended leaf. The reader has to
        // reject it, or the ones in 0x80000001 would turn into flags.
        cpu.leaves[0x80000000][0] = 0x0000000D;
        cpu.leaves[0x80000001] = {0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
        cpu.SetBrand(kBrand);
        ReadResult r = Read(cpu);
        EXPECT_EQ(CountFlags(r.rec.flags), 0);
        EXPECT_STREQ(r.brand, "");
    }
}

TEST(CPUFeatureReader, NullTextBuffersAreSkipped) {
    FakeCpu cpu;
    cpu.SetBrand("0123456789abcdef0123456789abcdef0123456789abcdef");
    SVxCPUFeatureRecord rec;
    // Leaves both text pointers null, which the reader must accept. CVxCPUInfo then has to hand
    // out real strings, since EXPECT_STREQ does not treat null as equal to any text.
    std::memset(&rec, 0, sizeof(rec));
    VxReadCPUFeatures(rec, SVxCPUIDSource{&cpu, &FakeCpu::Cpuid, &FakeCpu::Xgetbv});
    CVxCPUInfo info(rec);
    EXPECT_STREQ(info.GetVendor(), "");
    EXPECT_STREQ(info.GetBrand(), "");
}

// --- The reader on this processor

TEST(CPUFeatureReader, AgreesWithTheCompilerOnThisProcessor) {
    SVxCPUFeatureRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    // Without a source argument the reader queries the processor that runs the test.
    VxReadCPUFeatures(rec);
    __builtin_cpu_init();
    const struct {
        EVxCPUFeature f;
        bool has;
    } kChecks[] = {
        {eVxMMX, __builtin_cpu_supports("mmx") != 0},           {eVxSSE, __builtin_cpu_supports("sse") != 0},
        {eVxSSE2, __builtin_cpu_supports("sse2") != 0},         {eVxSSE3, __builtin_cpu_supports("sse3") != 0},
        {eVxSSSE3, __builtin_cpu_supports("ssse3") != 0},       {eVxSSE41, __builtin_cpu_supports("sse4.1") != 0},
        {eVxSSE42, __builtin_cpu_supports("sse4.2") != 0},      {eVxAVX, __builtin_cpu_supports("avx") != 0},
        {eVxAVX2, __builtin_cpu_supports("avx2") != 0},         {eVxFMA, __builtin_cpu_supports("fma") != 0},
        {eVxPOPCNT, __builtin_cpu_supports("popcnt") != 0},     {eVxAVX512F, __builtin_cpu_supports("avx512f") != 0},
        {eVxAVX512BW, __builtin_cpu_supports("avx512bw") != 0}, {eVxBMI, __builtin_cpu_supports("bmi") != 0},
        {eVxBMI2, __builtin_cpu_supports("bmi2") != 0},
    };
    for (const auto& c : kChecks) EXPECT_EQ(rec.flags[c.f] != 0, c.has) << CVxCPUInfo::GetFeatureName(c.f);
    // F16C is not among the compiler's names: ask CPUID directly.
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Returns 0 when leaf 1 is not supported, which leaves the registers unfilled, so the test
    // stops there.
    ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
    // The raw flag mirrors bit 29 of ECX without regard to OS support, so it can be compared with
    // the bit directly.
    EXPECT_EQ(rec.flags[eVxF16C] != 0, ((c >> 29) & 1) != 0);
    EXPECT_EQ(rec.signature, a);
}

TEST(CPUInfo, ProcessWideRecordMatchesThisProcessor) {
    const CVxCPUInfo& cpu = CVxCPUInfo::Get();
    // Equal addresses show that each call returns the same object and not a fresh copy.
    EXPECT_EQ(&cpu, &CVxCPUInfo::Get());
    EXPECT_EQ(std::strlen(cpu.GetVendor()), 12u);
    cpu_set_t set;
    CPU_ZERO(&set);
    // The expected count comes from the affinity mask, so a test process pinned to two processors
    // expects 2 even on a larger machine.
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(cpu.GetProcessorCount(), static_cast<u32>(CPU_COUNT(&set)));
    __builtin_cpu_init();
    EXPECT_EQ(cpu.Has(eVxAVX2), __builtin_cpu_supports("avx2") != 0);
    // FMA is usable only together with AVX, so both go into the expected value; the same holds for
    // XOP and FMA4 below.
    EXPECT_EQ(cpu.Has(eVxFMA), __builtin_cpu_supports("fma") != 0 && __builtin_cpu_supports("avx") != 0);
    // No machine here can run XOP or FMA4, whatever else it has.
    EXPECT_EQ(cpu.Has(eVxXOP), __builtin_cpu_supports("xop") != 0 && __builtin_cpu_supports("avx") != 0);
    EXPECT_EQ(cpu.Has(eVxFMA4), __builtin_cpu_supports("fma4") != 0 && __builtin_cpu_supports("avx") != 0);
    const bool ssse3 = __builtin_cpu_supports("ssse3"), sse4a = __builtin_cpu_supports("sse4a"), sse41 = __builtin_cpu_supports("sse4.1");
    EXPECT_EQ(cpu.bSSSE3OrSSE4A, ssse3 || sse4a);
    EXPECT_EQ(cpu.bSSSE3WithoutSSE4, ssse3 && !sse4a && !sse41);
    EXPECT_EQ(cpu.bWithoutSSE4, !sse4a && !sse41);
    for (u32 k = 0; k < eVxFeatureCount; ++k) {
        EXPECT_EQ(cpu.GetUsable()[k], cpu.GetUsableB()[k]) << k;  // unchanged by anyone here
        // Usable must be a subset of detected. The reverse need not hold, as a detected feature
        // may lack a prerequisite.
        if (cpu.GetUsable()[k]) {
            EXPECT_TRUE(cpu.GetDetected()[k]) << k;
        }
    }
}

// --- Names

TEST(CPUInfo, FeatureNamesInOrder) {
    // The order is that of the enum, because the loop uses the position as the feature number.
    const char* const kNames[] = {"MMX",          "3DNow!+",
                                  "SSE",          "SSE2",
                                  "SSE3",         "SSSE3",
                                  "SSE4A",        "SSE4.1",
                                  "SSE4.2",       "AVX",
                                  "XOP",          "FMA4",
                                  "F16C",         "FMA",
                                  "AVX2",         "AVX512F",
                                  "AVX512CD",     "AVX512DQ",
                                  "AVX512VL",     "AVX512BW",
                                  "AVX512IFMA",   "AVX512VBMI",
                                  "AVX512VBMI2",  "AVX512VNNI",
                                  "AVX512BITALG", "AVX512VPOPCNTDQ",
                                  "AVX512ER",     "AVX512PF",
                                  "AVX5124FMAPS", "AVX5124VNNIW",
                                  "UAL",          "RDTSCP",
                                  "CLMUL",        "AES",
                                  "SHA",          "RDRAND",
                                  "RDSEED",       "POPCNT",
                                  "ABM",          "TBM",
                                  "BMI",          "BMI2",
                                  "ADX",          "MOVBE"};
    // Stops the build when a feature is added to or removed from the enum without a matching
    // change here.
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == eVxFeatureCount);
    for (u32 k = 0; k < eVxFeatureCount; ++k) EXPECT_STREQ(CVxCPUInfo::GetFeatureName(k), kNames[k]) << k;
    EXPECT_STREQ(CVxCPUInfo::GetFeatureName(9), "AVX");
    // 44 is the first number past the last feature, so this and the next line check the upper
    // bound of the name lookup.
    EXPECT_STREQ(CVxCPUInfo::GetFeatureName(44), "");
    EXPECT_STREQ(CVxCPUInfo::GetFeatureName(0xFFFFFFFFu), "");
}

// --- Derived sets

TEST(CPUInfo, PrerequisitesAreTestedAgainstRawFlags) {
    struct Case {
        const char* what;
        CVxCPUInfo cpu;
        EVxCPUFeature feature;
        bool usable;
    };
    // FromFeatures takes its list as the raw detected flags. A prerequisite is looked up in that
    // list, not in the usable result, so checks do not chain: AVX512VL passes with F and DQ
    // present even though AVX512F itself would fail for want of AVX2.
    const Case kCases[] = {
        {"AVX2 without OS AVX", CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxAVX2}), eVxAVX2, false},
        {"FMA without AVX", CVxCPUInfo::FromFeatures({eVxSSE2, eVxFMA}), eVxFMA, false},
        {"SSE2 without SSE", CVxCPUInfo::FromFeatures({eVxSSE2}), eVxSSE2, false},
        // SSE4.1 needs SSSE3 detected, not SSSE3 usable (SSSE3 lacks SSE3 here).
        {"SSE4.1 over an unusable SSSE3", CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSSE3, eVxSSE41}), eVxSSE41, true},
        {"... while SSSE3 itself", CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSSE3, eVxSSE41}), eVxSSSE3, false},
        {"AVX512F needs AVX2", CVxCPUInfo::FromFeatures({eVxSSE2, eVxAVX, eVxAVX512F}), eVxAVX512F, false},
        {"AVX512BW needs VL", CVxCPUInfo::FromFeatures({eVxSSE2, eVxAVX, eVxAVX2, eVxAVX512F, eVxAVX512BW}), eVxAVX512BW, false},
        {"AVX512VL needs DQ", CVxCPUInfo::FromFeatures({eVxAVX512F, eVxAVX512VL}), eVxAVX512VL, false},
        {"AVX512VL with F and DQ", CVxCPUInfo::FromFeatures({eVxAVX512F, eVxAVX512DQ, eVxAVX512VL}), eVxAVX512VL, true},
        {"AVX5124VNNIW needs 4FMAPS", CVxCPUInfo::FromFeatures({eVxAVX512F, eVxAVX5124VNNIW}), eVxAVX5124VNNIW, false},
        {"BMI2 needs BMI", CVxCPUInfo::FromFeatures({eVxBMI2}), eVxBMI2, false},
        {"taken as detected", CVxCPUInfo::FromFeatures({eVxPOPCNT}), eVxPOPCNT, true},
        {"SSE4A needs SSE3", CVxCPUInfo::FromFeatures({eVxSSE4A}), eVxSSE4A, false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.cpu.Has(c.feature), c.usable) << c.what;
        EXPECT_EQ(c.cpu.HasB(c.feature), c.usable) << c.what;
        // An unusable feature must remain visible as detected; only the two usable sets drop it.
        EXPECT_TRUE(c.cpu.GetDetected()[c.feature]) << c.what;
    }
}

TEST(CPUInfo, TuningFlags) {
    struct Case {
        const char* what;
        CVxCPUInfo cpu;
        bool ssse3OrSse4a, ssse3WithoutSse4, withoutSse4, xopOrRdrand, family21;
    };
    // Deduced as an initializer_list, so the same features can be paired with different family and
    // model numbers in the rows below.
    const auto kFam21 = {eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE4A, eVxSSE41, eVxAVX, eVxXOP, eVxFMA4, eVxFMA};
    // SSE4A counts as a form of SSE4 here, so the SSE4A row clears both "without SSE4" flags.
    // RDRAND raises its flag only while AVX is absent, whereas XOP with FMA4 raises it with AVX
    // present. The family 21 flag holds for models 2, 16 and 31, fails for 1 and 48, and fails for
    // another family or once AVX2 is there.
    const Case kCases[] = {
        {"SSE2 only", CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2}), false, false, true, false, false},
        {"SSSE3 core", CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3}), true, true, true, false, false},
        {"SSE4A core", CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSE4A}), true, false, false, false, false},
        {"SSE4.1 core", CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41}), true, false, false, false, false},
        {"RDRAND without AVX", CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE41, eVxRDRAND}), false, false, false, true, false},
        {"RDRAND with AVX", CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE41, eVxAVX, eVxRDRAND}), false, false, false, false, false},
        {"XOP and FMA4", CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE41, eVxAVX, eVxXOP, eVxFMA4}), false, false, false, true, false},
        {"family 21 model 2", CVxCPUInfo::FromFeatures(kFam21, 21, 2), true, false, false, true, true},
        {"family 21 model 16", CVxCPUInfo::FromFeatures(kFam21, 21, 16), true, false, false, true, true},
        {"family 21 model 31", CVxCPUInfo::FromFeatures(kFam21, 21, 31), true, false, false, true, true},
        {"family 21 model 1", CVxCPUInfo::FromFeatures(kFam21, 21, 1), true, false, false, true, false},
        {"family 21 model 48", CVxCPUInfo::FromFeatures(kFam21, 21, 48), true, false, false, true, false},
        {"family 22 model 2", CVxCPUInfo::FromFeatures(kFam21, 22, 2), true, false, false, true, false},
        {"family 21 with AVX2",
         CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE4A, eVxSSE41, eVxAVX, eVxXOP, eVxFMA4, eVxFMA, eVxAVX2}, 21, 2), true,
         false, false, true, false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.cpu.bSSSE3OrSSE4A, c.ssse3OrSse4a) << c.what;
        EXPECT_EQ(c.cpu.bSSSE3WithoutSSE4, c.ssse3WithoutSse4) << c.what;
        EXPECT_EQ(c.cpu.bWithoutSSE4, c.withoutSse4) << c.what;
        EXPECT_EQ(c.cpu.bXOPFMA4OrRDRANDWithoutAVX, c.xopOrRdrand) << c.what;
        EXPECT_EQ(c.cpu.bFamily21FMA4Core, c.family21) << c.what;
    }
}

TEST(CPUInfo, FamilyAndModelFromTheSignature) {
    // In a CPUID signature the base family has four bits, so 21 is held as 15 plus an extended 6,
    // and model 0x9E splits into extended 9 and base 0xE. The pairs cover values with and without
    // these extended parts.
    const struct { u32 family, model; } kCases[] = {{6, 0}, {6, 0x9E}, {15, 4}, {21, 2}, {25, 0x61}, {26, 0x44}};
    for (const auto& c : kCases) {
        CVxCPUInfo cpu = CVxCPUInfo::FromFeatures({eVxSSE2}, c.family, c.model);
        EXPECT_EQ(cpu.GetFamily(), c.family);
        EXPECT_EQ(cpu.GetModel(), c.model);
    }
}

// A fresh object for each test that changes features. XOP and AVX512F are missing on purpose:
// later tests name or enable them to show that undetected features stay off.
CVxCPUInfo ModernCpu() {
    return CVxCPUInfo::FromFeatures(
        {eVxMMX, eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxFMA, eVxAVX2, eVxPOPCNT, eVxBMI, eVxBMI2});
}

TEST(CPUInfo, SetAllowedFeaturesKeepsOnlyTheNamedOnes) {
    CVxCPUInfo cpu = ModernCpu();
    // Names match without regard to case, and features that are not named are switched off.
    cpu.SetAllowedFeatures("sse2 AVX");
    for (u32 k = 0; k < eVxFeatureCount; ++k) {
        const bool named = k == eVxSSE2 || k == eVxAVX;
        EXPECT_EQ(cpu.GetUsable()[k] != 0, named) << CVxCPUInfo::GetFeatureName(k);
    }
    // The secondary set is a separate copy.
    EXPECT_TRUE(cpu.HasB(eVxAVX2));
    // Space, comma, semicolon and bar all separate names, and an unknown word is skipped. SSSE3
    // stays usable although SSE3 is not named, because naming a feature does not require naming
    // its prerequisites.
    cpu.SetAllowedFeaturesB("SSSE3,sse4.1;Avx2|XOP nonsense");
    EXPECT_TRUE(cpu.HasB(eVxSSSE3));
    EXPECT_TRUE(cpu.HasB(eVxSSE41));
    EXPECT_TRUE(cpu.HasB(eVxAVX2));
    EXPECT_FALSE(cpu.HasB(eVxXOP));  // named, not detected
    EXPECT_FALSE(cpu.HasB(eVxSSE2));
    // The secondary list has not touched the primary set, which still follows "sse2 AVX".
    EXPECT_FALSE(cpu.Has(eVxAVX2));
    // A new list starts again from the detected set, undoing earlier changes.
    cpu.DisableFeature(eVxFMA);
    // FMA was disabled just before, so seeing it usable again proves that the list is applied to
    // the detected features and not to the current set.
    cpu.SetAllowedFeatures("FMA AVX2 avx");
    EXPECT_TRUE(cpu.Has(eVxFMA));
    EXPECT_TRUE(cpu.Has(eVxAVX2));
    cpu.SetAllowedFeatures("");
    EXPECT_EQ(std::count(cpu.GetUsable(), cpu.GetUsable() + eVxFeatureCount, 0), eVxFeatureCount);
    // A null list switches everything off; it does not mean that there is no restriction.
    cpu.SetAllowedFeatures(nullptr);
    EXPECT_EQ(std::count(cpu.GetUsable(), cpu.GetUsable() + eVxFeatureCount, 0), eVxFeatureCount);
}

TEST(CPUInfo, DisableAndEnableFeature) {
    CVxCPUInfo cpu = ModernCpu();
    // Acts on both usable sets and leaves the detected set alone, which is what allows
    // EnableFeature to bring the feature back.
    cpu.DisableFeature(eVxAVX2);
    EXPECT_FALSE(cpu.Has(eVxAVX2));
    EXPECT_FALSE(cpu.HasB(eVxAVX2));
    EXPECT_TRUE(cpu.GetDetected()[eVxAVX2]);
    cpu.EnableFeature(eVxAVX2);
    EXPECT_TRUE(cpu.Has(eVxAVX2));
    EXPECT_TRUE(cpu.HasB(eVxAVX2));

    // Never usable what the processor or the OS lacks.
    u8 before[eVxFeatureCount], beforeB[eVxFeatureCount];
    std::memcpy(before, cpu.GetUsable(), eVxFeatureCount);
    std::memcpy(beforeB, cpu.GetUsableB(), eVxFeatureCount);
    cpu.EnableFeature(eVxXOP);
    cpu.EnableFeature(eVxAVX512F);
    // Starts with the first invalid number, which would catch a bound check that is off by one,
    // and ends with the largest u32. Both calls must ignore them.
    for (u32 outOfRange : {u32{eVxFeatureCount}, 1000u, 0xFFFFFFFFu}) {
        cpu.EnableFeature(outOfRange);
        cpu.DisableFeature(outOfRange);
    }
    EXPECT_EQ(std::memcmp(before, cpu.GetUsable(), eVxFeatureCount), 0);
    EXPECT_EQ(std::memcmp(beforeB, cpu.GetUsableB(), eVxFeatureCount), 0);

    // Detected, but a prerequisite was not: AVX2 reported without OS AVX.
    CVxCPUInfo noOs = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxAVX2, eVxFMA});
    // EnableFeature has to apply the prerequisites again. Checking detection alone would turn on
    // AVX2 and FMA here, where AVX is missing.
    noOs.EnableFeature(eVxAVX2);
    noOs.EnableFeature(eVxFMA);
    EXPECT_FALSE(noOs.Has(eVxAVX2));
    EXPECT_FALSE(noOs.HasB(eVxFMA));
}

// A settings thread may change the sets while kernel threads select.
TEST(CPUInfoThreaded, FeatureChangesWhileOthersSelect) {
    CVxCPUInfo cpu = ModernCpu();
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::atomic<long> seen{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            // Each thread counts locally and adds to seen once at the end, so the readers do not
            // contend on a shared counter. The total depends on timing and is not checked.
            long n = 0;
            while (!stop.load(std::memory_order_relaxed)) n += cpu.Has(eVxAVX2) + cpu.HasB(eVxSSSE3);
            seen += n;
        });
    }
    // All changes come from this one thread while four others read. The last pass has i = 1999,
    // which is odd, so the secondary set ends with "SSSE3".
    for (int i = 0; i < 2000; ++i) {
        cpu.DisableFeature(eVxAVX2);
        cpu.EnableFeature(eVxAVX2);
        cpu.SetAllowedFeaturesB(i % 2 ? "SSSE3" : "SSE2");
    }
    // Must be set before the joins, since the readers loop until they see it. Joining before the
    // checks also keeps cpu, which they hold by reference, alive for as long as they run.
    stop = true;
    for (auto& th : readers) th.join();
    // Each pass ends with AVX2 enabled again, so the primary set must hold it whatever the readers
    // saw in between.
    EXPECT_TRUE(cpu.Has(eVxAVX2));
    EXPECT_TRUE(cpu.HasB(eVxSSSE3));  // the last list named it alone
    EXPECT_FALSE(cpu.HasB(eVxSSE2));
}

}  // namespace

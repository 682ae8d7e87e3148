#include "imaging/foundation/cpu/detail/VxCPUFeatures.h"

#include <cpuid.h>

#include <cstring>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {

void ProcessorCPUID(void*, u32 leaf, u32 subleaf, u32 regs[4]) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subleaf, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
}

u64 ProcessorXGETBV(void*, u32 index) {
    u32 lo = 0, hi = 0;
    // The mnemonic, not the intrinsic: the intrinsic needs -mxsave for the
    // whole unit, and this unit must stay baseline.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
    return (static_cast<u64>(hi) << 32) | lo;
}

const SVxCPUIDSource kProcessor = {nullptr, &ProcessorCPUID, &ProcessorXGETBV};

struct SBit {
    EVxCPUFeature feature;
    u8 reg;  // 0 EAX, 1 EBX, 2 ECX, 3 EDX
    u8 bit;
};

constexpr u8 kEBX = 1, kECX = 2, kEDX = 3;

// AVX and AVX512F are not listed: they also need the operating system.
constexpr SBit kLeaf1[] = {
    {eVxMMX, kEDX, 23},   {eVxSSE, kEDX, 25},    {eVxSSE2, kEDX, 26},   {eVxSSE3, kECX, 0},   {eVxSSSE3, kECX, 9},
    {eVxSSE41, kECX, 19}, {eVxSSE42, kECX, 20},  {eVxF16C, kECX, 29},   {eVxFMA, kECX, 12},   {eVxCLMUL, kECX, 1},
    {eVxAES, kECX, 25},   {eVxRDRAND, kECX, 30}, {eVxPOPCNT, kECX, 23}, {eVxMOVBE, kECX, 22},
};

constexpr SBit kLeaf7[] = {
    {eVxAVX2, kEBX, 5},
    {eVxAVX512CD, kEBX, 28},
    {eVxAVX512DQ, kEBX, 17},
    {eVxAVX512VL, kEBX, 31},
    {eVxAVX512BW, kEBX, 30},
    {eVxAVX512IFMA, kEBX, 21},
    {eVxAVX512VBMI, kECX, 1},
    {eVxAVX512VBMI2, kECX, 6},
    {eVxAVX512VNNI, kECX, 11},
    {eVxAVX512BITALG, kECX, 12},
    {eVxAVX512VPOPCNTDQ, kECX, 14},
    {eVxAVX512ER, kEBX, 27},
    {eVxAVX512PF, kEBX, 26},
    {eVxAVX5124FMAPS, kEDX, 3},
    {eVxAVX5124VNNIW, kEDX, 2},
    {eVxSHA, kEBX, 29},
    {eVxRDSEED, kEBX, 18},
    {eVxBMI, kEBX, 3},
    {eVxBMI2, kEBX, 8},
    {eVxADX, kEBX, 19},
};

constexpr SBit kExt1[] = {
    {eVx3DNowPlus, kEDX, 30}, {eVxSSE4A, kECX, 6},   {eVxXOP, kECX, 11}, {eVxFMA4, kECX, 16},
    {eVxUAL, kECX, 7},        {eVxRDTSCP, kEDX, 27}, {eVxABM, kECX, 5},  {eVxTBM, kECX, 21},
};

template <size_t N>
void SetFlags(u8* flags, const SBit (&table)[N], const u32 regs[4]) {
    for (const SBit& b : table) flags[b.feature] = static_cast<u8>((regs[b.reg] >> b.bit) & 1u);
}

}  // namespace

const SVxCPUIDSource& VxProcessorCPUIDSource() { return kProcessor; }

void VxReadCPUFeatures(SVxCPUFeatureRecord& record) { VxReadCPUFeatures(record, kProcessor); }

void VxReadCPUFeatures(SVxCPUFeatureRecord& record, const SVxCPUIDSource& source) {
    u32 r[4] = {};
    source.cpuid(source.context, 0, 0, r);
    if (record.vendor) {
        std::memcpy(record.vendor + 0, &r[1], 4);
        std::memcpy(record.vendor + 4, &r[3], 4);
        std::memcpy(record.vendor + 8, &r[2], 4);
    }
    if (static_cast<i32>(r[0]) < 1) return;

    source.cpuid(source.context, 1, 0, r);
    record.signature = r[0];
    SetFlags(record.flags, kLeaf1, r);
    bool avx512Provisional = false;
    // Bit 27: the OS saves extended state (XGETBV is allowed); bit 28: AVX.
    if ((r[2] & (1u << 27)) && (r[2] & (1u << 28))) {
        const u64 xcr0 = source.xgetbv(source.context, 0);
        record.flags[eVxAVX] = (xcr0 & 0x6) == 0x6 ? 1 : 0;
        // Only settled with leaf 7: without it the processor has no AVX-512.
        avx512Provisional = (xcr0 & 0xE0) == 0xE0;
    }

    source.cpuid(source.context, 0, 0, r);
    if (static_cast<i32>(r[0]) >= 7) {
        source.cpuid(source.context, 7, 0, r);
        SetFlags(record.flags, kLeaf7, r);
        record.flags[eVxAVX512F] = (avx512Provisional && (r[1] & (1u << 16))) ? 1 : 0;
    }

    // The extended range is only trusted when the reply is itself in that
    // range: processors without it echo unrelated standard-leaf data.
    auto extendedMax = [&]() {
        source.cpuid(source.context, 0x80000000u, 0, r);
        return (r[0] & 0xFFFF0000u) == 0x80000000u ? r[0] : 0u;
    };
    if (extendedMax() >= 0x80000001u) {
        source.cpuid(source.context, 0x80000001u, 0, r);
        SetFlags(record.flags, kExt1, r);
        if (extendedMax() >= 0x80000004u && record.brand) {
            for (u32 i = 0; i < 3; ++i) {
                source.cpuid(source.context, 0x80000002u + i, 0, r);
                std::memcpy(record.brand + 16 * i, r, 16);
            }
        }
    }
}

VX_NAMESPACE_END

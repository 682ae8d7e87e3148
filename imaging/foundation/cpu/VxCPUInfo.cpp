#include "imaging/foundation/cpu/VxCPUInfo.h"

#include <sched.h>

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/detail/VxCPUFeatures.h"

VX_NAMESPACE_BEGIN

namespace {

const char* const kFeatureNames[eVxFeatureCount] = {
    "MMX",          "3DNow!+",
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
    "ADX",          "MOVBE",
};

constexpr u32 kNone = eVxFeatureCount;

// The features a feature needs besides itself (kNone pads).
struct SPrereq {
    u32 a, b;
};

constexpr SPrereq MakePrereq(EVxCPUFeature f) {
    switch (f) {
        case eVxSSE2:
            return {eVxSSE, kNone};
        case eVxSSE3:
            return {eVxSSE2, kNone};
        case eVxSSSE3:
        case eVxSSE4A:
            return {eVxSSE3, kNone};
        case eVxSSE41:
            return {eVxSSSE3, kNone};
        case eVxSSE42:
            return {eVxSSE41, kNone};
        case eVxAVX:
            return {eVxSSE2, kNone};
        case eVxXOP:
        case eVxFMA4:
        case eVxF16C:
        case eVxFMA:
        case eVxAVX2:
            return {eVxAVX, kNone};
        case eVxAVX512F:
            return {eVxAVX, eVxAVX2};
        case eVxAVX512CD:
            return {eVxAVX512F, kNone};
        case eVxAVX512DQ:
            return {eVxAVX512F, eVxAVX512CD};
        case eVxAVX512VL:
            return {eVxAVX512F, eVxAVX512DQ};
        case eVxAVX512BW:
            return {eVxAVX512F, eVxAVX512VL};
        case eVxAVX512IFMA:
            return {eVxAVX512F, eVxAVX512BW};
        case eVxAVX512VBMI:
            return {eVxAVX512F, eVxAVX512IFMA};
        case eVxAVX512VBMI2:
            return {eVxAVX512F, eVxAVX512VBMI};
        case eVxAVX512VNNI:
            return {eVxAVX512F, eVxAVX512VBMI2};
        case eVxAVX512BITALG:
            return {eVxAVX512F, eVxAVX512VNNI};
        case eVxAVX512VPOPCNTDQ:
        case eVxAVX512ER:
            return {eVxAVX512F, eVxAVX512CD};
        case eVxAVX512PF:
            return {eVxAVX512F, eVxAVX512ER};
        case eVxAVX5124FMAPS:
            return {eVxAVX512F, eVxAVX512PF};
        case eVxAVX5124VNNIW:
            return {eVxAVX512F, eVxAVX5124FMAPS};
        case eVxBMI2:
            return {eVxBMI, kNone};
        default:
            return {kNone, kNone};
    }
}

u32 ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask, not the online count: containers and taskset limit it.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<u32>(n);
    }
    return 1;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == '|'; }

bool EqualNoCase(const char* a, size_t n, const char* b) {
    for (size_t i = 0; i < n; ++i) {
        if (b[i] == 0 || LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return b[n] == 0;
}

// Bounded copy of a text field that may lack its terminator, with the
// surrounding spaces removed (brands are padded on many processors).
void CopyTrimmed(char* out, size_t capacity, const char* in, size_t maxLength) {
    out[0] = 0;
    if (!in) return;
    size_t n = strnlen(in, maxLength);
    size_t start = 0;
    while (start < n && in[start] == ' ') ++start;
    while (n > start && in[n - 1] == ' ') --n;
    if (n - start >= capacity) n = start + capacity - 1;
    std::memcpy(out, in + start, n - start);
    out[n - start] = 0;
}

CVxCPUInfo Detect() {
    char brand[49] = {};
    char vendor[13] = {};
    SVxCPUFeatureRecord raw;
    std::memset(&raw, 0, sizeof(raw));
    raw.brand = brand;
    raw.vendor = vendor;
    VxReadCPUFeatures(raw);
    return CVxCPUInfo(raw, ProcessorCount());
}

}  // namespace

CVxCPUInfo& CVxCPUInfo::Get() {
    static CVxCPUInfo info = Detect();
    return info;
}

CVxCPUInfo::CVxCPUInfo(const SVxCPUFeatureRecord& raw, u32 processorCount) : m_processorCount(processorCount ? processorCount : 1) {
    for (u32 k = 0; k < eVxFeatureCount; ++k) m_detected[k] = raw.flags[k] ? 1 : 0;
    const u32 sig = raw.signature;
    m_family = ((sig >> 8) & 0xF) + ((sig >> 20) & 0xFF);
    m_model = ((sig >> 16) & 0xF) * 16 + ((sig >> 4) & 0xF);
    m_osAVX = m_detected[eVxAVX] != 0;  // the reader sets AVX only with OS support
    CopyTrimmed(m_vendor, sizeof(m_vendor), raw.vendor, 12);
    CopyTrimmed(m_brand, sizeof(m_brand), raw.brand, 48);
    Derive();

    const u8* d = m_detected;
    bSSSE3OrSSE4A = d[eVxSSSE3] || d[eVxSSE4A];
    bSSSE3WithoutSSE4 = d[eVxSSSE3] && !d[eVxSSE4A] && !d[eVxSSE41];
    bWithoutSSE4 = !d[eVxSSE4A] && !d[eVxSSE41];
    bXOPFMA4OrRDRANDWithoutAVX = (d[eVxXOP] && d[eVxFMA4]) || (d[eVxRDRAND] && !m_osAVX);
    bFamily21FMA4Core = d[eVxSSE4A] && d[eVxXOP] && d[eVxFMA4] && d[eVxFMA] && !d[eVxAVX2] && m_family == 21 &&
                        (m_model == 2 || (m_model >= 16 && m_model <= 31));
}

CVxCPUInfo CVxCPUInfo::FromFeatures(std::initializer_list<EVxCPUFeature> raw, u32 family, u32 model) {
    SVxCPUFeatureRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    for (EVxCPUFeature f : raw) {
        if (f < eVxFeatureCount) rec.flags[f] = 1;
    }
    const u32 baseFamily = family < 15 ? family : 15;
    const u32 extFamily = (family - baseFamily) & 0xFF;
    rec.signature = (extFamily << 20) | (((model >> 4) & 0xF) << 16) | (baseFamily << 8) | ((model & 0xF) << 4);
    return CVxCPUInfo(rec, 1);
}

bool CVxCPUInfo::PrerequisitesDetected(u32 index) const {
    if (index >= eVxFeatureCount || !m_detected[index]) return false;
    const SPrereq p = MakePrereq(static_cast<EVxCPUFeature>(index));
    if (p.a != kNone && !m_detected[p.a]) return false;
    if (p.b != kNone && !m_detected[p.b]) return false;
    return true;
}

void CVxCPUInfo::Derive() {
    for (u32 k = 0; k < eVxFeatureCount; ++k) {
        m_usable[k] = PrerequisitesDetected(k) ? 1 : 0;
        m_usableB[k] = m_usable[k];
    }
}

// The usable sets may be changed by a settings thread while kernel threads
// test them: single-byte relaxed atomics keep that free of data races.
bool CVxCPUInfo::Has(EVxCPUFeature f) const { return f < eVxFeatureCount && __atomic_load_n(&m_usable[f], __ATOMIC_RELAXED) != 0; }

bool CVxCPUInfo::HasB(EVxCPUFeature f) const { return f < eVxFeatureCount && __atomic_load_n(&m_usableB[f], __ATOMIC_RELAXED) != 0; }

static void StoreFlag(u8* p, bool v) { __atomic_store_n(p, static_cast<u8>(v ? 1 : 0), __ATOMIC_RELAXED); }

void CVxCPUInfo::Restrict(u8* set, const char* names, const u8* start) {
    u8 named[eVxFeatureCount] = {};
    const char* p = names ? names : "";
    while (*p) {
        while (*p && IsSeparator(*p)) ++p;
        const char* start = p;
        while (*p && !IsSeparator(*p)) ++p;
        const size_t n = static_cast<size_t>(p - start);
        if (n == 0) continue;
        for (u32 k = 0; k < eVxFeatureCount; ++k) {
            if (EqualNoCase(start, n, kFeatureNames[k])) named[k] = 1;
        }
    }
    for (u32 k = 0; k < eVxFeatureCount; ++k) StoreFlag(&set[k], start[k] && named[k]);
}

void CVxCPUInfo::SetAllowedFeatures(const char* names) {
    u8 derived[eVxFeatureCount];
    for (u32 k = 0; k < eVxFeatureCount; ++k) derived[k] = PrerequisitesDetected(k) ? 1 : 0;
    Restrict(m_usable, names, derived);
}

void CVxCPUInfo::SetAllowedFeaturesB(const char* names) {
    u8 derived[eVxFeatureCount];
    for (u32 k = 0; k < eVxFeatureCount; ++k) derived[k] = PrerequisitesDetected(k) ? 1 : 0;
    Restrict(m_usableB, names, derived);
}

void CVxCPUInfo::DisableFeature(u32 index) {
    if (index >= eVxFeatureCount) return;
    StoreFlag(&m_usable[index], false);
    StoreFlag(&m_usableB[index], false);
}

void CVxCPUInfo::EnableFeature(u32 index) {
    // Never mark usable what the processor or the OS lacks: the next
    // selection would run an illegal instruction.
    if (!PrerequisitesDetected(index)) return;
    StoreFlag(&m_usable[index], true);
    StoreFlag(&m_usableB[index], true);
}

const char* CVxCPUInfo::GetFeatureName(u32 index) { return index < eVxFeatureCount ? kFeatureNames[index] : ""; }

VX_NAMESPACE_END

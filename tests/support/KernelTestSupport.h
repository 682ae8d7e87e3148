#pragma once
// The per-build kernel test pattern: a table of builds, each with the
// features it needs, run as one named test instance per build and skipped
// (not passed) where this processor cannot run it.
//
//   const vxtest::KernelBuild<MyFn> kBuilds[] = {
//       {"SSE2", &Foo_SSE2, {eVxSSE2}}, {"AVX2", &Foo_AVX2, {eVxAVX2}}};
//   class FooBuilds : public testing::TestWithParam<vxtest::KernelBuild<MyFn>> {};
//   TEST_P(FooBuilds, MatchesScalar) { VX_SKIP_UNLESS_RUNNABLE(GetParam()); ... }
//   INSTANTIATE_TEST_SUITE_P(All, FooBuilds, testing::ValuesIn(kBuilds), vxtest::KernelBuildName<MyFn>);
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

namespace vxtest {

template <class Fn>
struct KernelBuild {
    const char* name;  // test instance name: letters, digits and '_' only
    Fn fn;
    std::vector<EVxCPUFeature> needs;
};

template <class Fn>
void PrintTo(const KernelBuild<Fn>& b, std::ostream* os) {
    *os << b.name;
}

// Whether this processor (and its OS) can run code that needs these
// features: detection with the prerequisite chains, ignoring any allowed-
// feature restriction a test may have set.
inline bool CpuCanRun(const std::vector<EVxCPUFeature>& needs) {
    const CVxCPUInfo& cpu = CVxCPUInfo::Get();
    for (EVxCPUFeature f : needs) {
        if (!cpu.PrerequisitesDetected(f)) return false;
    }
    return true;
}

inline std::string MissingFeatures(const std::vector<EVxCPUFeature>& needs) {
    std::string s;
    for (EVxCPUFeature f : needs) {
        if (!CVxCPUInfo::Get().PrerequisitesDetected(f)) s += std::string(s.empty() ? "" : " ") + CVxCPUInfo::GetFeatureName(f);
    }
    return s;
}

template <class Fn>
std::string KernelBuildName(const testing::TestParamInfo<KernelBuild<Fn>>& info) {
    return info.param.name;
}

#define VX_SKIP_UNLESS_RUNNABLE(build)                                                                                               \
    do {                                                                                                                             \
        if (!::vxtest::CpuCanRun((build).needs))                                                                                     \
            GTEST_SKIP() << (build).name << " needs " << ::vxtest::MissingFeatures((build).needs) << ", which this processor lacks"; \
    } while (0)

// Floats that kernels get wrong first: NaNs, infinities, signed zeros,
// denormals and the ends of the finite range.
inline std::vector<float> EdgeFloats() {
    using L = std::numeric_limits<float>;
    std::vector<float> v = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            0.5f,
                            L::infinity(),
                            -L::infinity(),
                            L::quiet_NaN(),
                            -L::quiet_NaN(),
                            L::denorm_min(),
                            -L::denorm_min(),
                            L::min(),
                            L::max(),
                            -L::max(),
                            65504.0f,
                            1e-30f,
                            3.0e38f};
    v.push_back(std::bit_cast<float>(0x7FA00001u));  // a signalling NaN with a payload
    return v;
}

// Bit equality, except that any two NaNs match (NaN propagation may pick
// either operand's payload).
inline bool SameFloat(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Deterministic bytes for test inputs.
inline void FillPattern(void* p, size_t n, std::uint32_t seed) {
    auto* b = static_cast<std::uint8_t*>(p);
    std::uint32_t x = seed * 2654435761u + 1u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = static_cast<std::uint8_t>(x);
    }
}

// A kernel's parameter area: sixteen 16-byte slots. Floats and Words set a
// slot's four 32-bit lanes; Float, U16, U32, U64 and Address repeat one value
// across the slot; U32Low and U64Low write only its first lane and leave the
// rest as it was.
struct alignas(64) ParamArea {
    u8 bytes[256] = {};
    void Floats(int slot, f32 a, f32 b, f32 c, f32 d) {
        const f32 v[4] = {a, b, c, d};
        std::memcpy(bytes + 16 * slot, v, 16);
    }
    void Words(int slot, u32 a, u32 b, u32 c, u32 d) {
        const u32 v[4] = {a, b, c, d};
        std::memcpy(bytes + 16 * slot, v, 16);
    }
    void Bytes(int slot, const void* p) { std::memcpy(bytes + 16 * slot, p, 16); }
    void Float(int slot, f32 v) { Floats(slot, v, v, v, v); }
    void U16(int slot, u16 v) {
        for (int i = 0; i < 8; ++i) std::memcpy(bytes + 16 * slot + 2 * i, &v, 2);
    }
    void U32(int slot, u32 v) {
        for (int i = 0; i < 4; ++i) std::memcpy(bytes + 16 * slot + 4 * i, &v, 4);
    }
    void U64(int slot, u64 v) {
        for (int i = 0; i < 2; ++i) std::memcpy(bytes + 16 * slot + 8 * i, &v, 8);
    }
    void Address(int slot, const void* p) { U64(slot, u64(reinterpret_cast<std::uintptr_t>(p))); }
    void U32Low(int slot, u32 v) { std::memcpy(bytes + 16 * slot, &v, 4); }
    void U64Low(int slot, u64 v) { std::memcpy(bytes + 16 * slot, &v, 8); }
};

// Colour matrices (three rows of four): ordinary, identity, huge and tiny,
// NaN and infinities.
inline const std::vector<std::vector<f32>>& TestMatrices() {
    constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
    constexpr f32 kInf = std::numeric_limits<f32>::infinity();
    static const std::vector<std::vector<f32>> m = {
        {0.8f, 0.15f, 0.05f, 0.01f, -0.1f, 1.2f, -0.1f, 0.0f, 0.02f, 0.03f, 0.95f, -0.02f},
        {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {1e30f, -1e30f, 3.0f, 7.5f, 1e-39f, 2.0f, -0.0f, 0.0f, 0.5f, 0.25f, 0.125f, 65504.0f},
        {kNaN, 0.0f, 0.0f, 0.0f, 0.0f, kInf, 0.0f, 0.0f, 0.0f, 0.0f, -kInf, kNaN},
    };
    return m;
}

// The interleaved matrix W for alpha position a, as the builder leaves it:
// rows and columns at the other positions in order, the row of lane a zero.
inline void MatrixW(const std::vector<f32>& e, u32 a, f32 w[4][4]) {
    u32 pos[3], n = 0;
    for (u32 k = 0; k < 4; ++k)
        if (k != a) pos[n++] = k;
    std::memset(w, 0, sizeof(f32) * 16);
    for (u32 r = 0; r < 3; ++r) {
        for (u32 c = 0; c < 3; ++c) w[pos[r]][pos[c]] = e[4 * r + c];
        w[pos[r]][a] = e[4 * r + 3];
    }
}

}  // namespace vxtest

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

#include "imaging/foundation/VxCPUInfo.h"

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

#define VX_SKIP_UNLESS_RUNNABLE(build)                                                              \
  do {                                                                                              \
    if (!::vxtest::CpuCanRun((build).needs))                                                        \
      GTEST_SKIP() << (build).name << " needs " << ::vxtest::MissingFeatures((build).needs)         \
                   << ", which this processor lacks";                                                \
  } while (0)

// Floats that kernels get wrong first: NaNs, infinities, signed zeros,
// denormals and the ends of the finite range.
inline std::vector<float> EdgeFloats() {
  using L = std::numeric_limits<float>;
  std::vector<float> v = {0.0f,       -0.0f,      1.0f,       -1.0f,      0.5f,        L::infinity(),
                          -L::infinity(), L::quiet_NaN(), -L::quiet_NaN(), L::denorm_min(), -L::denorm_min(),
                          L::min(),   L::max(),   -L::max(),  65504.0f,   1e-30f,      3.0e38f};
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

}  // namespace vxtest

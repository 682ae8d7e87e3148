// The AVX-512 builds compiled over SIMDe (cmake/VxSimde.cmake) against their
// scalar twins, on the kind of inputs and parameters the family tests use,
// with the buffers against guard pages. Every build that compiled must have
// a case here; the sources this SIMDe cannot compile are listed as skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "VxSimdeBuilds.h"
#include "imaging/foundation/VxCPUInfo.h"
#include "imaging/kernels/ChannelOrder.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/Unpack.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;

// The SIMDe units are compiled for AVX2, FMA and F16C.
const std::vector<EVxCPUFeature> kSimdeNeeds = {eVxAVX2, eVxFMA, eVxF16C};

struct SimdeBuild {
  const char* name;
  PFVxOpKernel simde;   // null for a kernel of another signature (no case shape yet)
  PFVxOpKernel native;  // for what the library decides by build (parameter layouts)
};

template <class Fn>
SimdeBuild Entry(const char* name, Fn simde, Fn native) {
  if constexpr (std::is_same_v<Fn, PFVxOpKernel>) {
    return {name, simde, native};
  } else {
    return {name, nullptr, nullptr};
  }
}

#define X(n) Entry(#n, &n##_SIMDe, &n),
const std::vector<SimdeBuild> kSimdeBuilds = {VX_SIMDE_BUILDS(X)};
#undef X
#define X(s) s,
const std::vector<std::string> kLeftOut = {VX_SIMDE_LEFT_OUT(X)};
#undef X

struct alignas(64) Params {
  u8 bytes[256] = {};
  void Floats(int slot, f32 a, f32 b, f32 c, f32 d) {
    const f32 v[4] = {a, b, c, d};
    std::memcpy(bytes + 16 * slot, v, 16);
  }
};
using ParamsFn = std::function<void(Params&)>;

enum class Shape {
  kRow,     // in and out are rows of count units (in may be unread)
  kRows3,   // in: three row addresses, out: one row
  kPlanes,  // in: three plane addresses, out: three (or two) planes
};
enum class Input { kBytes, kFloats, kNone };

struct Case {
  const char* build;
  PFVxOpKernel twin;
  Shape shape;
  Input input;
  u32 outPerIn;  // output bytes per 4 input bytes
  u32 granule;
  std::vector<ParamsFn> params = {[](Params&) {}};
  bool floats = false;      // computed floats: any NaN matches any NaN
  bool twoOutputs = false;  // planar two-output form
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.build; }

const f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
const f32 kInf = std::numeric_limits<f32>::infinity();

// Odd bytes first (all ones, sign bits, float NaN/inf/-0 patterns), then noise.
void FillBytes(u8* p, size_t n, u32 seed) {
  static const u8 kOdd[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x80, 0x7F, 0x00, 0x00, 0xC0, 0x7F,
                            0x00, 0x00, 0x80, 0x7F, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00};
  vxtest::FillPattern(p, n, seed);
  std::memcpy(p, kOdd, std::min(n, sizeof kOdd));
}

// Edge floats, ordinary values and raw bit patterns, repeated to n.
void FillFloats(f32* p, size_t n, u32 seed) {
  std::vector<f32> v = vxtest::EdgeFloats();
  for (f32 f : {0.75f, 0.25f, 2.0f, -2.5f, 1e-40f, -1e-40f, 3.4e38f, -3.4e38f, 1e20f, 123.456f}) v.push_back(f);
  for (int i = -100; i <= 100; ++i) v.push_back(f32(i) / 97.0f);
  std::vector<u32> raw(256);
  vxtest::FillPattern(raw.data(), 4 * raw.size(), seed);
  for (u32 r : raw) {
    f32 f;
    std::memcpy(&f, &r, 4);
    v.push_back(f);
  }
  for (size_t i = 0; i < n; ++i) p[i] = v[(i + seed) % v.size()];
}

void Fill(Input in, u8* p, size_t bytes, u32 seed) {
  if (in == Input::kFloats) {
    FillFloats(reinterpret_cast<f32*>(p), bytes / 4, seed);
  } else {
    FillBytes(p, bytes, seed);
  }
}

void ExpectSame(const Case& c, const u8* got, const u8* want, size_t bytes, const std::string& what) {
  if (!c.floats) {
    ASSERT_EQ(0, std::memcmp(got, want, bytes)) << what;
    return;
  }
  for (size_t i = 0; i < bytes / 4; ++i) {
    f32 g, w;
    std::memcpy(&g, got + 4 * i, 4);
    std::memcpy(&w, want + 4 * i, 4);
    ASSERT_TRUE(vxtest::SameFloat(g, w)) << what << " sample " << i << ": " << g << " vs " << w;
  }
}

// Shuffle patterns: byte swaps of 16- and 32-bit samples, then arbitrary
// ones with top-bit bytes (which give 0).
std::vector<ParamsFn> ShufflePatterns() {
  std::vector<ParamsFn> v;
  for (u8 size : {u8{2}, u8{4}}) {
    v.push_back([size](Params& p) {
      for (u8 i = 0; i < 16; ++i) p.bytes[i] = u8(i / size * size + (size - 1 - i % size));
    });
  }
  for (u32 seed : {1u, 2u, 3u}) {
    v.push_back([seed](Params& p) {
      std::mt19937 rng(seed);
      for (int i = 0; i < 16; ++i) p.bytes[i] = u8(rng());
      p.bytes[0] = 0x80;
      p.bytes[5] = 0xFF;
    });
  }
  return v;
}

std::vector<ParamsFn> GainOffsets() {
  return {[](Params& p) {
            p.Floats(0, 2.0f, 0.5f, -1.0f, 1.0f);
            p.Floats(1, -1.0f, 0.1f, 0.0f, -0.0f);
          },
          [](Params& p) {
            p.Floats(0, 1.0f / 3.0f, 1e30f, 1e-30f, 65535.0f);
            p.Floats(1, 1e-3f, -1e30f, 1.0f, 0.5f);
          },
          [](Params& p) {
            p.Floats(0, kNaN, kInf, 0.0f, -kInf);
            p.Floats(1, 0.0f, kNaN, kInf, 1.0f);
          }};
}

// Byte patterns (not just whole floats) in pattern and mask.
const ParamsFn kFillPattern = [](Params& p) { vxtest::FillPattern(p.bytes, 32, 11); };

// Planar matrices: ordinary, identity, huge and tiny, NaN and infinities.
const std::vector<std::vector<f32>> kMatrices = {
    {0.8f, 0.15f, 0.05f, 0.01f, -0.1f, 1.2f, -0.1f, 0.0f, 0.02f, 0.03f, 0.95f, -0.02f},
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
    {1e30f, -1e30f, 3.0f, 7.5f, 1e-39f, 2.0f, -0.0f, 0.0f, 0.5f, 0.25f, 0.125f, 65504.0f},
    {kNaN, 0.0f, 0.0f, 0.0f, 0.0f, kInf, 0.0f, 0.0f, 0.0f, 0.0f, -kInf, kNaN},
};

const Case kCases[] = {
    {"VxCopyRow_AVX512", VxCopyRowTail_Ref, Shape::kRow, Input::kBytes, 4, 4},
    {"VxShuffleBytesOp_AVX512", VxShuffleBytesOp_Ref, Shape::kRow, Input::kBytes, 4, 1, ShufflePatterns()},
    {"VxChromaAverageRowsF32_AVX512", VxChromaAverageRowsF32Fused_Ref, Shape::kRows3, Input::kFloats, 4, 8},
    {"VxUnpackRGB10WordReversed_AVX512", VxUnpackRGB10WordReversed_Ref, Shape::kRow, Input::kBytes, 6, 4},
    {"VxGainOffsetF32_AVX512", VxGainOffsetF32Fused_Ref, Shape::kRow, Input::kFloats, 4, 8, GainOffsets(), true},
    {"VxFillMasked_AVX512", VxFillMasked_Ref, Shape::kRow, Input::kFloats, 4, 4, {kFillPattern}},
    {"VxFill_AVX512", VxFill_Ref, Shape::kRow, Input::kNone, 4, 4, {kFillPattern}},
    {"VxMatrixPlanar_AVX512", VxMatrixPlanarFused_Ref, Shape::kPlanes, Input::kFloats, 4, 4, {}, true, false},
    {"VxMatrixPlanar2_AVX512", VxMatrixPlanar2Fused_Ref, Shape::kPlanes, Input::kFloats, 4, 4, {}, true, true},
};

const SimdeBuild* FindBuild(const char* name) {
  for (const SimdeBuild& b : kSimdeBuilds)
    if (b.simde && std::strcmp(b.name, name) == 0) return &b;
  return nullptr;
}

void RunRow(const Case& c, const SimdeBuild& b, u32 count, const Params& p, const std::string& what) {
  const size_t inBytes = 16 * size_t(count), outBytes = inBytes * c.outPerIn / 4;
  GuardedBuffer src(inBytes);
  Fill(c.input, src.data(), inBytes, count);
  const void* in = c.input == Input::kNone ? nullptr : src.data();
  std::vector<u8> want(outBytes, 0xCD);
  c.twin(want.data(), src.data(), count, p.bytes);
  for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
    GuardedBuffer dst(outBytes, guard);
    std::memset(dst.data(), 0xCD, outBytes);
    b.simde(dst.data(), in, count, p.bytes);
    ExpectSame(c, dst.data(), want.data(), outBytes, what);
  }
}

// Rows A and B of odd floats; C with channels 1 and 2 clear, as the callers
// leave them for the OR.
void RunRows3(const Case& c, const SimdeBuild& b, u32 count, const Params& p, const std::string& what) {
  const size_t n = 4 * size_t(count);
  GuardedBuffer a(4 * n), bb(4 * n), cc(4 * n), out(4 * n, GuardedBuffer::Guard::kBefore);
  FillFloats(a.as<f32>(), n, count);
  FillFloats(bb.as<f32>(), n, count + 7);
  FillFloats(cc.as<f32>(), n, count + 13);
  for (size_t i = 0; i < n; ++i)
    if ((i & 3) == 1 || (i & 3) == 2) cc.as<f32>()[i] = 0.0f;
  const void* rows[3] = {a.data(), bb.data(), cc.data()};
  std::vector<u8> want(4 * n);
  c.twin(want.data(), rows, count, p.bytes);
  b.simde(out.data(), rows, count, p.bytes);
  ExpectSame(c, out.data(), want.data(), 4 * n, what);
}

void RunPlanes(const Case& c, const SimdeBuild& b, u32 count, const std::string& what) {
  const size_t n = 4 * size_t(count);
  for (size_t m = 0; m < kMatrices.size(); ++m) {
    Params twinParams, buildParams;
    VxLayOutPlanarMatrixParams(false, c.twoOutputs, kMatrices[m].data(), twinParams.bytes);
    VxLayOutPlanarMatrixParams(VxPlanarMatrixIsWide(b.native), c.twoOutputs, kMatrices[m].data(), buildParams.bytes);
    GuardedBuffer g0(4 * n), g1(4 * n), g2(4 * n), o0(4 * n), o1(4 * n), o2(4 * n);
    FillFloats(g0.as<f32>(), n, count);
    FillFloats(g1.as<f32>(), n, count + 5);
    FillFloats(g2.as<f32>(), n, count + 11);
    const f32* in[3] = {g0.as<f32>(), g1.as<f32>(), g2.as<f32>()};
    std::vector<f32> want[3] = {std::vector<f32>(n), std::vector<f32>(n), std::vector<f32>(n)};
    f32* wantPtrs[3] = {want[0].data(), want[1].data(), want[2].data()};
    c.twin(wantPtrs, in, count, twinParams.bytes);
    f32* out[3] = {o0.as<f32>(), o1.as<f32>(), o2.as<f32>()};
    b.simde(out, in, count, buildParams.bytes);
    const std::string at = what + " matrix " + std::to_string(m);
    for (u32 k = 0; k < (c.twoOutputs ? 2u : 3u); ++k)
      ExpectSame(c, reinterpret_cast<const u8*>(out[k]), reinterpret_cast<const u8*>(want[k].data()), 4 * n,
                 at + " plane " + std::to_string(k));
    if (c.twoOutputs) {
      const std::vector<u8> zero(4 * n, 0);
      ASSERT_EQ(0, std::memcmp(o2.data(), zero.data(), 4 * n)) << at << ": third plane written";
    }
  }
}

class SimdeBuilds : public testing::TestWithParam<Case> {};

TEST_P(SimdeBuilds, MatchesScalarTwin) {
  const Case& c = GetParam();
  const SimdeBuild* b = FindBuild(c.build);
  if (!b) GTEST_SKIP() << c.build << " is not in the SIMDe check (its source is left out or gone)";
  if (!vxtest::CpuCanRun(kSimdeNeeds)) GTEST_SKIP() << "the SIMDe units need " << vxtest::MissingFeatures(kSimdeNeeds);
  for (u32 steps : {1u, 2u, 3u, 5u, 16u, 67u}) {
    const u32 count = steps * c.granule;
    const std::vector<ParamsFn> sets = c.params.empty() ? std::vector<ParamsFn>{[](Params&) {}} : c.params;
    for (size_t ps = 0; ps < sets.size(); ++ps) {
      Params p;
      sets[ps](p);
      const std::string what = std::string(c.build) + " count " + std::to_string(count) + " params " + std::to_string(ps);
      switch (c.shape) {
        case Shape::kRow:
          RunRow(c, *b, count, p, what);
          break;
        case Shape::kRows3:
          RunRows3(c, *b, count, p, what);
          break;
        case Shape::kPlanes:
          if (ps == 0) RunPlanes(c, *b, count, what);
          break;
      }
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AVX512, SimdeBuilds, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.build); });

// A build that compiled over SIMDe but has no case above would go unchecked.
TEST(SimdeCheck, EveryCompiledBuildHasACase) {
  for (const SimdeBuild& b : kSimdeBuilds) {
    const bool found = std::any_of(std::begin(kCases), std::end(kCases),
                                   [&](const Case& c) { return std::strcmp(c.build, b.name) == 0; });
    EXPECT_TRUE(found && b.simde) << b.name << " compiled over SIMDe but has no case in this test";
  }
}

TEST(SimdeCheck, SourcesThisSimdeCannotCompile) {
  if (kLeftOut.empty()) return;
  std::string list;
  for (const std::string& s : kLeftOut) list += "\n  " + s;
  GTEST_SKIP() << "left out of the SIMDe check (missing intrinsics):" << list;
}

}  // namespace

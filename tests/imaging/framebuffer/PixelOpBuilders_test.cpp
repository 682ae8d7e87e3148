// Golden table of the channel-order, row-copy and chroma builders: for each
// argument set and forced feature set, the chosen kernel, units, kind, flags
// and parameter bytes. Built recipes are also run on tagged pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/VxCPUInfo.h"
#include "imaging/framebuffer/VxPixelOpBuilders.h"
#include "imaging/kernels/ChannelOrder.h"

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

// Forced feature sets, each adding to the one before.
enum { kSSE2, kSSSE3, kSSE41, kAVX, kAVX2, kAVX512, kSets };
const char* const kSetNames[kSets] = {"SSE2", "SSSE3", "SSE4.1", "AVX", "AVX2+FMA+F16C", "AVX-512BW"};

CVxCPUInfo MakeSet(int s) {
  std::vector<EVxCPUFeature> f = {eVxMMX, eVxSSE, eVxSSE2};
  if (s >= kSSSE3) f.insert(f.end(), {eVxSSE3, eVxSSSE3});
  if (s >= kSSE41) f.insert(f.end(), {eVxSSE41});
  if (s >= kAVX) f.insert(f.end(), {eVxSSE42, eVxAVX});
  if (s >= kAVX2) f.insert(f.end(), {eVxAVX2, eVxFMA, eVxF16C});
  if (s >= kAVX512) f.insert(f.end(), {eVxAVX512F, eVxAVX512CD, eVxAVX512DQ, eVxAVX512VL, eVxAVX512BW});
  SVxCPUFeatureRecord raw{};
  for (EVxCPUFeature x : f) raw.flags[x] = 1;
  return CVxCPUInfo(raw, 4);
}

// Expected parameter area.
struct Area {
  u8 b[256] = {};
  void U32(int slot, u32 v) {
    for (int i = 0; i < 4; ++i) std::memcpy(b + 16 * slot + 4 * i, &v, 4);
  }
  void U64(int slot, u64 v) {
    for (int i = 0; i < 2; ++i) std::memcpy(b + 16 * slot + 8 * i, &v, 8);
  }
};

Area Shuffle8(u32 order) {
  Area a;
  for (u32 i = 0; i < 16; ++i) a.b[i] = u8((i & ~3u) + ChannelOrderTable[order][i & 3]);
  return a;
}
Area Shuffle16(u32 order) {
  Area a;
  for (u32 i = 0; i < 16; ++i) a.b[i] = u8((i & ~7u) + 2 * ChannelOrderTable[order][(i & 7) / 2] + (i & 1));
  return a;
}
Area Reorder8(u32 order) {
  Area a;
  for (u32 k = 0; k < 4; ++k) {
    const u32 j = ChannelOrderTable[order][k];  // source byte j lands at k
    a.U32(int(j), 0xFFu << (8 * j));
    a.U64(int(4 + j), k > j ? 8 * (k - j) : 0);
    a.U64(int(8 + j), j > k ? 8 * (j - k) : 0);
  }
  return a;
}
Area Reorder16(u32 order) {
  Area a;
  for (u32 k = 0; k < 4; ++k) a.b[16 * k] = u8(2 * ChannelOrderTable[order][k]);
  return a;
}
Area Tail(u32 bytes) {
  Area a;
  a.U32(0, bytes);
  return a;
}

struct Golden {
  std::string what;
  std::function<Recipe*(const CVxCPUInfo&)> make;
  PFVxOpKernel kernel[kSets];  // all null: the builder gives no recipe
  u32 in, out, kind;
  u8 flags[6];
  std::function<Area(int set)> area;
};

std::vector<Golden> Table() {
  std::vector<Golden> t;
  const PFVxOpKernel sh[kSets] = {nullptr, VxShuffleBytesOp_SSSE3, VxShuffleBytesOp_SSSE3, VxShuffleBytesOp_SSSE3,
                                  VxShuffleBytesOp_AVX2, VxShuffleBytesOp_AVX512};
  for (u32 order : {2u, 6u, 10u, 17u, 24u}) {
    Golden g8{"reorder 8-bit order " + std::to_string(order),
              [order](const CVxCPUInfo& c) { return poMakeChannelOrderOp(order, kVxSampleU8, c); },
              {},
              4, 4, 0, {},
              [order](int s) { return s == kSSE2 ? Reorder8(order) : Shuffle8(order); }};
    for (int s = 0; s < kSets; ++s) g8.kernel[s] = s == kSSE2 ? VxReorderChannels8_SSE2 : sh[s];
    t.push_back(g8);
    for (u32 type : {u32(kVxSampleU16), u32(kVxSampleF16), u32(kVxSampleU8In16)}) {
      Golden g16{"reorder type " + std::to_string(type) + " order " + std::to_string(order),
                 [order, type](const CVxCPUInfo& c) { return poMakeChannelOrderOp(order, type, c); },
                 {},
                 4, 4, 0, {},
                 [order](int s) { return s == kSSE2 ? Reorder16(order) : Shuffle16(order); }};
      for (int s = 0; s < kSets; ++s) g16.kernel[s] = s == kSSE2 ? VxReorderChannels16_SSE2 : sh[s];
      t.push_back(g16);
    }
    Golden gf{"reorder float order " + std::to_string(order),
              [order](const CVxCPUInfo& c) { return poMakeChannelOrderOp(order, kVxSampleF32, c); },
              {},
              8, 8, 0, {},
              [](int) { return Area{}; }};
    for (auto& k : gf.kernel) k = VxReorderChannels32_SSE2[order];
    t.push_back(gf);
  }
  for (u32 order : {0u, 1u, 25u, 33u})
    for (u32 type : {u32(kVxSampleU8), u32(kVxSampleU16), u32(kVxSampleF32)})
      t.push_back({"no reorder for order " + std::to_string(order) + " type " + std::to_string(type),
                   [order, type](const CVxCPUInfo& c) { return poMakeChannelOrderOp(order, type, c); }, {}, 0, 0, 0, {},
                   nullptr});
  for (u32 type : {0u, 13u})
    t.push_back({"no reorder for type " + std::to_string(type),
                 [type](const CVxCPUInfo& c) { return poMakeChannelOrderOp(6, type, c); }, {}, 0, 0, 0, {}, nullptr});

  Golden copy{"row copy aligned", [](const CVxCPUInfo& c) { return poMakeRowCopyOp(true, true, 0, c); },
              {VxCopyRow_SSE2, VxCopyRow_SSE2, VxCopyRow_SSE2, VxCopyRow_SSE2, VxCopyRow_AVX2, VxCopyRow_AVX512},
              4, 4, 0, {1, 0, 0, 0, 0, 0},
              [](int) { return Area{}; }};
  t.push_back(copy);
  const PFVxOpKernel tail[kSets] = {VxCopyRowTail_SSE2, VxCopyRowTail_SSE3, VxCopyRowTail_SSE3,
                                    VxCopyRowTail_SSE3, VxCopyRowTail_AVX2, VxCopyRowTail_AVX2};
  struct TailCase {
    bool src;
    u32 bytes;
  };
  for (TailCase c : {TailCase{true, 5}, TailCase{false, 0}, TailCase{false, 63}}) {
    Golden g{"row copy unaligned source, tail " + std::to_string(c.bytes),
             [c](const CVxCPUInfo& cpu) { return poMakeRowCopyOp(c.src, true, c.bytes, cpu); },
             {},
             4, 4, 0, {1, 0, 0, 0, 1, 0},
             [c](int) { return Tail(c.bytes); }};
    for (int s = 0; s < kSets; ++s) g.kernel[s] = tail[s];
    t.push_back(g);
  }
  for (TailCase c : {TailCase{true, 0}, TailCase{false, 7}}) {
    Golden g{"row copy unaligned destination, tail " + std::to_string(c.bytes),
             [c](const CVxCPUInfo& cpu) { return poMakeRowCopyOp(c.src, false, c.bytes, cpu); },
             {},
             4, 4, 0, {1, 0, 0, 0, 0, 1},
             [c](int) { return Tail(c.bytes); }};
    for (auto& k : g.kernel) k = VxCopyRowTailUnalignedDest_SSE2;
    t.push_back(g);
  }

  for (u32 type : {u32(kVxSampleU16), u32(kVxSampleU10), u32(kVxSampleU8In16)}) {
    Golden g{"chroma horizontal type " + std::to_string(type),
             [type](const CVxCPUInfo& c) { return poMakeChromaAverageOp(type, true, c); },
             {},
             4, 4, 0, {},
             [](int) { return Area{}; }};
    for (int s = 0; s < kSets; ++s) g.kernel[s] = s >= kAVX2 ? VxChromaAverageU16_AVX2 : VxChromaAverageU16_SSE2;
    t.push_back(g);
  }
  Golden hf{"chroma horizontal float", [](const CVxCPUInfo& c) { return poMakeChromaAverageOp(kVxSampleF32, true, c); },
            {},
            8, 8, 0, {0, 1, 0, 0, 0, 0},
            [](int) { return Area{}; }};
  for (auto& k : hf.kernel) k = VxChromaAverageF32InPlace_SSE2;
  t.push_back(hf);
  t.push_back({"chroma vertical float", [](const CVxCPUInfo& c) { return poMakeChromaAverageOp(kVxSampleF32, false, c); },
               {VxChromaAverageRowsF32_SSE2, VxChromaAverageRowsF32_SSE2, VxChromaAverageRowsF32_SSE2,
                VxChromaAverageRowsF32_AVX, VxChromaAverageRowsF32_FMA, VxChromaAverageRowsF32_AVX512},
               8, 8, 0, {}, [](int) { return Area{}; }});
  for (u32 type : {0u, u32(kVxSampleU8), u32(kVxSampleF16), 13u})
    t.push_back({"no horizontal chroma for type " + std::to_string(type),
                 [type](const CVxCPUInfo& c) { return poMakeChromaAverageOp(type, true, c); }, {}, 0, 0, 0, {}, nullptr});
  t.push_back({"no vertical chroma for 16-bit",
               [](const CVxCPUInfo& c) { return poMakeChromaAverageOp(kVxSampleU16, false, c); }, {}, 0, 0, 0, {}, nullptr});
  return t;
}

TEST(PixelOpBuildersGolden, KernelUnitsFlagsAndSlots) {
  const std::vector<Golden> table = Table();
  for (int s = 0; s < kSets; ++s) {
    const CVxCPUInfo cpu = MakeSet(s);
    for (const Golden& g : table) {
      SCOPED_TRACE(g.what + " on " + kSetNames[s]);
      std::unique_ptr<Recipe> r(g.make(cpu));
      if (!g.area) {
        EXPECT_EQ(r, nullptr);
        continue;
      }
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->m_pKernel, g.kernel[s]);
      EXPECT_EQ(r->m_uInputUnits, g.in);
      EXPECT_EQ(r->m_uOutputUnits, g.out);
      EXPECT_EQ(r->m_uKind, g.kind);
      EXPECT_EQ(0, std::memcmp(r->m_Flags, g.flags, 6));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(r->m_pParams) % 64, 0u);
      const Area want = g.area(s);
      for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(0, std::memcmp(r->m_pParams + 16 * slot, want.b + 16 * slot, 16)) << "slot " << slot;
    }
  }
}

// Every recipe this processor can run reorders a tagged pixel into the
// target order, for every pair of four-channel orders.
TEST(PixelOpBuildersGolden, ReorderRecipesReachTheTargetOrder) {
  for (int s = 0; s < kSets; ++s) {
    const CVxCPUInfo cpu = MakeSet(s);
    bool runnable = true;
    for (u32 f = 0; f < eVxFeatureCount; ++f)
      if (cpu.GetUsable()[f] && !CVxCPUInfo::Get().Has(EVxCPUFeature(f))) runnable = false;
    if (!runnable) continue;
    for (u32 bytes : {1u, 2u, 4u}) {
      const u32 type = bytes == 1 ? kVxSampleU8 : bytes == 2 ? kVxSampleU16 : kVxSampleF32;
      for (u32 a = 1; a <= 24; ++a)
        for (u32 b = 1; b <= 24; ++b) {
          if (a == b) continue;
          std::unique_ptr<Recipe> r(poMakeChannelOrderOp(ChannelOrderBetween(a, b), type, cpu));
          ASSERT_NE(r, nullptr);
          alignas(64) u8 in[128], out[128];
          for (u32 i = 0; i < 128; ++i) {  // sample at position j holds tag ChannelOrderTable[a][j]
            const u32 pos = (i / bytes) % 4;
            in[i] = u8(ChannelOrderTable[a][pos] * 16 + i / (4 * bytes) % 16);
          }
          r->m_pKernel(out, in, 8, r->m_pParams);
          for (u32 i = 0; i < 128; ++i) {
            const u32 pos = (i / bytes) % 4;
            ASSERT_EQ(out[i] >> 4, ChannelOrderTable[b][pos]) << kSetNames[s] << " " << a << "->" << b << " byte " << i;
          }
        }
    }
  }
}

}  // namespace

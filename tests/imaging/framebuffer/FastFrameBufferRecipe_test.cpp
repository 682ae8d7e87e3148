// Recipes, the band planner and the recipe runner: scratch use, refusals,
// identical results at every band count, memory output with flip and a
// short stride.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/threads/detail/VxProfilingManager.h"
#include "imaging/foundation/threads/detail/VxThread.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"
#include "support/GuardedBuffer.h"
#include "support/ThreadTestSupport.h"

namespace {

using FFB = CVxFastFrameBuffer;
using Recipe = FFB::COpRecipe;

// ---------------------------------------------------------------- test kernels

// Slot 0: step id; slot 1: 1 widens every byte to a 16-bit sample.
struct SCall {
    u32 step;
    // Both pointers are kept only as addresses to compare. The tests never read through them, so
    // it does not matter whether the scratch memory still exists after the run.
    void* out;
    const void* in;
    // Counts 16-byte units of input, not bytes or pixels: a row of 16 four-byte pixels is 64
    // bytes, so the count is 4.
    u32 count;
};
// Kernels may be called from several bands at once, so appends to g_log go through this mutex.
std::mutex g_logMutex;
std::vector<SCall> g_log;

void LoggingKernel(void* out, const void* in, u32 count, const void* params) {
    const u8* p = static_cast<const u8*>(params);
    u32 id, widen;
    // Slots are 16 bytes apart, which puts slot 1 at p + 16. SetParamU32 repeats its value through
    // the slot, so reading the first four bytes is enough.
    std::memcpy(&id, p, 4);
    std::memcpy(&widen, p + 16, 4);
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log.push_back({id, out, in, count});
    }
    const u8* s = static_cast<const u8*>(in);
    if (widen) {
        u16* d = static_cast<u16*>(out);
        // Sample i lands on bytes 2i and 2i + 1, which are never below byte i. Going from the end
        // down, a write in place therefore only covers input that has already been read.
        // Multiplying by 257 repeats the byte, so 0x12 becomes 0x1212 and 0xFF becomes 0xFFFF.
        for (size_t i = 16 * size_t(count); i-- > 0;) d[i] = u16(s[i] * 257);  // backwards: may run in place
    } else {
        std::memmove(out, in, 16 * size_t(count));
    }
}

// Builds a step that records its own call. The caller owns the result until it hands it to a list
// or a batch.
Recipe* Logging(u32 id, bool widen) {
    Recipe* r = new Recipe;
    r->m_pKernel = LoggingKernel;
    r->SetParamU32(0, id);
    r->SetParamU32(1, widen ? 1 : 0);
    // Input units stay at the default 4, so 8 output units declare a doubling in size. This must
    // agree with what the kernel writes, because the buffers and the next step's count follow from
    // it.
    if (widen) r->m_uOutputUnits = 8;
    return r;
}

// Widens 8-bit samples to 16-bit (x * 257); rates 4 -> 8.
void WidenKernel(void* out, const void* in, u32 count, const void*) {
    const u8* s = static_cast<const u8*>(in);
    u16* d = static_cast<u16*>(out);
    for (size_t i = 16 * size_t(count); i-- > 0;) d[i] = u16(s[i] * 257);
}

// Reduction: counts the rows each band saw in float 80 of its row.
void CountRowsKernel(void* out, const void*, u32, const void*) { static_cast<float*>(out)[80] += 1.0f; }

// Makes an allocated buffer with repeatable random content. Tests pass different seeds for source
// and destination where a run that writes nothing has to show up as a difference.
std::unique_ptr<FFB> Make(u32 w, u32 h, u32 type, u32 order = 1, u32 seed = 0) {
    auto b = std::make_unique<FFB>(w, h, false, type, 1, order, false, false);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(b->AllocatePlanes());
    std::mt19937 rng(seed);
    // The fill covers the whole plane, including any padding after each row.
    for (u64 i = 0; i < b->m_uPlaneBytes; ++i) b->PlaneData(0)[i] = u8(rng());
    return b;
}

std::vector<u8> Bytes(const FFB& b) { return std::vector<u8>(b.PlaneData(0), b.PlaneData(0) + b.m_uPlaneBytes); }

// Each row's first rowBytes, ignoring the padding the kernels may fill.
bool SameRows(const FFB& a, const FFB& b) {
    // Strides may differ between the two buffers, so they are not compared; each side steps
    // through its rows with its own stride.
    if (a.m_uHeight != b.m_uHeight || a.m_uRowBytes != b.m_uRowBytes) return false;
    for (u32 y = 0; y < a.m_uHeight; ++y)
        if (std::memcmp(a.PlaneData(0) + u64(y) * a.m_uStride, b.PlaneData(0) + u64(y) * b.m_uStride, a.m_uRowBytes)) return false;
    return true;
}

// ---------------------------------------------------------------- recipe record

TEST(OpRecipe, DefaultsSettersAndUnits) {
    Recipe r;
    ASSERT_TRUE(r.IsValid());
    // The parameters start on a 64-byte boundary inside a larger block. The two range checks that
    // follow make sure that moving up to the boundary still leaves kParamBytes before the block
    // ends.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.m_pParams) % 64, 0u);
    EXPECT_GE(r.m_pParams, r.m_pBlock);
    EXPECT_LE(r.m_pParams + Recipe::kParamBytes, r.m_pBlock + Recipe::kBlockBytes);
    EXPECT_EQ(r.m_uInputUnits, 4u);
    EXPECT_EQ(r.m_uOutputUnits, 4u);
    EXPECT_EQ(r.m_uKind, 0u);
    for (u8 f : r.m_Flags) EXPECT_EQ(f, 0);

    r.SetParamU32(17, 0xA1B2C3D4);  // slot 17 is slot 1
    r.SetParamU16(2, 0xBEEF);
    r.SetParamFloat(3, 1.5f);
    r.SetParamU64(4, 0x0102030405060708ull);
    u8 pair[32];
    for (int i = 0; i < 32; ++i) pair[i] = u8(i);
    // The 32 bytes fill two slots and wrap round: bytes 0 to 15 go to slot 15 and bytes 16 to 31
    // to slot 0, which is why slot 0 must begin with 16.
    r.SetParamBytes32(15, pair);  // slots 15 and 0
    for (int i = 0; i < 4; ++i) {
        u32 v;
        std::memcpy(&v, r.Slot(1) + 4 * i, 4);
        EXPECT_EQ(v, 0xA1B2C3D4u);
        float f;
        std::memcpy(&f, r.Slot(3) + 4 * i, 4);
        EXPECT_EQ(f, 1.5f);
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.Slot(2)[2 * i] | (r.Slot(2)[2 * i + 1] << 8), 0xBEEF);
    // The 64-bit value fills a slot twice, so byte 8 starts the second copy. Its lowest byte,
    // 0x08, comes first in little-endian order.
    EXPECT_EQ(r.Slot(4)[8], 0x08);
    EXPECT_EQ(r.Slot(15)[0], 0);
    EXPECT_EQ(r.Slot(0)[0], 16);

    // Sizes scale by output over input units. With 2 in and 8 out, 4 units of input give 4 * 8 / 2
    // = 16 of output, and 16 of output need 16 * 2 / 8 = 4 of input.
    r.m_uInputUnits = 2;
    r.m_uOutputUnits = 8;
    r.m_Flags[Recipe::kAllPlanes] = 1;
    r.m_uKind = Recipe::kKindDestinationWidth;
    EXPECT_EQ(r.OutputUnitsFor(4), 16u);
    EXPECT_EQ(r.InputUnitsFor(16), 4u);
    r.m_uInputUnits = 3;
    r.m_uOutputUnits = 4;
    EXPECT_EQ(r.OutputUnitsFor(5), 6u);  // 6.67 truncated
    EXPECT_EQ(r.InputUnitsFor(5), 3u);   // 3.75 truncated

    Recipe copy(r);
    // A copy has a block of its own, so its aligned start has to be worked out again. The
    // parameters are compared from m_pParams because that start may lie at another offset in the
    // new block.
    EXPECT_NE(copy.m_pBlock, r.m_pBlock);
    EXPECT_EQ(0, std::memcmp(copy.m_pParams, r.m_pParams, Recipe::kParamBytes));
    EXPECT_EQ(copy.m_uInputUnits, 3u);
    EXPECT_EQ(copy.m_uKind, r.m_uKind);
    EXPECT_EQ(copy.m_Flags[Recipe::kAllPlanes], 1);
}

// ---------------------------------------------------------------- scratch use

class RecipeScratch : public testing::Test {
protected:
    // The log is global and outlives each test, so old entries have to go before the calls are
    // counted.
    void SetUp() override { g_log.clear(); }
    // Runs the list from a 16x1 8-bit source into dst with one band and
    // returns the logged calls.
    std::vector<SCall> RunList(std::vector<Recipe*> recipes, FFB& dst) {
        // The source is a member, so it is still alive when the test compares logged addresses
        // with its plane.
        src = Make(16, 1, kVxSampleU8);
        CVxDeletingList<FFB::COpRecipe> list;
        for (Recipe* r : recipes) list.AddTail(r);
        EXPECT_TRUE(src->RunRecipe(&dst, &list, 1, nullptr));
        return g_log;
    }
    std::unique_ptr<FFB> src;
};

// With a single step there is nothing to hold in between, so the kernel reads the source plane and
// writes the destination plane directly.
TEST_F(RecipeScratch, OneRecipeRunsSourceToDestination) {
    auto dst = Make(16, 1, kVxSampleU8);
    auto log = RunList({Logging(0, false)}, *dst);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].in, src->PlaneData(0));
    EXPECT_EQ(log[0].out, dst->PlaneData(0));
    EXPECT_EQ(log[0].count, 4u);
    EXPECT_EQ(Bytes(*dst), Bytes(*src));
}

// Only the last step may write the destination. The first therefore widens into scratch, the
// second works in place there because its size does not change, and the third moves the result
// out.
TEST_F(RecipeScratch, WidenThenSameSizeStepsWorkInScratchA) {
    auto dst = Make(16, 1, kVxSampleU16);
    auto log = RunList({Logging(0, true), Logging(1, false), Logging(2, false)}, *dst);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].in, src->PlaneData(0));
    void* a = log[0].out;
    EXPECT_NE(a, dst->PlaneData(0));
    EXPECT_EQ(log[1].in, a);
    EXPECT_EQ(log[1].out, a);
    // Widening turned 64 bytes into 128, so the following steps see 128 / 16 = 8 units.
    EXPECT_EQ(log[1].count, 8u);
    EXPECT_EQ(log[2].in, a);
    EXPECT_EQ(log[2].out, dst->PlaneData(0));
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(reinterpret_cast<const u16*>(dst->PlaneData(0))[i], src->PlaneData(0)[i] * 257);
}

// A step that changes the size does not run in place, so the second widening needs another buffer.
// The row grows from 64 to 128 to 256 bytes, which the last step sees as 16 units.
TEST_F(RecipeScratch, SecondWidenSwitchesToScratchB) {
    // A float destination is used only for its size: 16 pixels of 16 bytes make the 256-byte row
    // that two widenings produce.
    auto dst = Make(16, 1, kVxSampleF32);
    auto log = RunList({Logging(0, true), Logging(1, true), Logging(2, false)}, *dst);
    ASSERT_EQ(log.size(), 3u);
    void* a = log[0].out;
    EXPECT_EQ(log[1].in, a);
    EXPECT_NE(log[1].out, a);
    EXPECT_EQ(log[2].in, log[1].out);
    EXPECT_EQ(log[2].count, 16u);
    EXPECT_EQ(log[2].out, dst->PlaneData(0));
}

// ---------------------------------------------------------------- refusals

TEST(RecipeRefusal, SeventeenRecipesLeaveTheDestinationUntouched) {
    // The seeds differ, so even one row copy that ran before the refusal would change the
    // destination.
    auto src = Make(16, 4, kVxSampleU8, 1, 1), dst = Make(16, 4, kVxSampleU8, 1, 2);
    const auto before = Bytes(*dst);
    CVxDeletingList<FFB::COpRecipe> list;
    for (int i = 0; i < 17; ++i) list.AddTail(poMakeRowCopyOp(true, true, 0));
    EXPECT_FALSE(src->RunRecipe(dst.get(), &list, 2, nullptr));
    EXPECT_EQ(Bytes(*dst), before);
    // RemoveTail hands the recipe back to the caller, who must delete it. The 16 that remain are
    // the largest list accepted.
    delete list.RemoveTail();  // 16 run
    EXPECT_TRUE(src->RunRecipe(dst.get(), &list, 2, nullptr));
}

TEST(RecipeRefusal, StatesShapesAndChannelCounts) {
    auto src = Make(16, 4, kVxSampleU8), dst = Make(16, 4, kVxSampleU8);
    CVxDeletingList<FFB::COpRecipe> list;
    list.AddTail(poMakeRowCopyOp(true, true, 0));
    // This buffer is described but has no planes. It is refused both as destination and as source.
    FFB described(16, 4, false, kVxSampleU8, 1, 1, false, false);
    EXPECT_FALSE(src->RunRecipe(&described, &list, 1, nullptr));
    EXPECT_FALSE(described.RunRecipe(dst.get(), &list, 1, nullptr));
    EXPECT_FALSE(src->RunRecipe(nullptr, &list, 1, nullptr));
    auto taller = Make(16, 5, kVxSampleU8);
    EXPECT_FALSE(src->RunRecipe(taller.get(), &list, 1, nullptr));
    FFB planarGrey(64, 4, true, kVxSampleU8, 15, 33, false, false);
    ASSERT_TRUE(planarGrey.AllocatePlanes());
    EXPECT_FALSE(src->RunRecipe(&planarGrey, &list, 1, nullptr));  // planar flags differ
    FFB planar2(16, 4, true, kVxSampleU8, 13, 31, false, false);
    ASSERT_TRUE(planar2.AllocatePlanes());
    // Source and destination are the same buffer, so size and layout agree and the number of
    // planes is what remains to refuse.
    EXPECT_FALSE(planar2.RunRecipe(&planar2, &list, 1, nullptr));  // more than one plane
    // The batch itself refuses different channel counts.
    FFB grey(16, 4, true, kVxSampleU16, 15, 33, false, false);
    ASSERT_TRUE(grey.AllocatePlanes());
    FFB::CBatch batch(&planar2, &grey, nullptr, 15, false);
    EXPECT_FALSE(batch.m_bOk);
    // Empty and absent lists succeed without touching anything.
    CVxDeletingList<FFB::COpRecipe> empty;
    EXPECT_TRUE(src->RunRecipe(dst.get(), &empty, 1, nullptr));
    EXPECT_TRUE(src->RunRecipe(dst.get(), nullptr, 1, nullptr));
}

TEST(RecipeRefusal, ScratchAllocationFailureRunsNoKernel) {
    auto src = Make(16, 8, kVxSampleU8, 1, 1), dst = Make(16, 8, kVxSampleU16, 1, 2);
    const auto before = Bytes(*dst);
    CVxDeletingList<FFB::COpRecipe> list;
    Recipe* widen = new Recipe;
    widen->m_pKernel = WidenKernel;
    widen->m_uOutputUnits = 8;
    list.AddTail(widen);
    // The second step is needed to bring scratch into play: a lone widening step would write
    // straight to the destination and allocate nothing.
    list.AddTail(poMakeChannelOrderOp(6, kVxSampleU16));
    Tintora::AlignedAllocFailNext(1);
    EXPECT_FALSE(src->RunRecipe(dst.get(), &list, 2, nullptr));
    // Clears the failure counter, so that a failure nobody used up cannot hit a later allocation.
    Tintora::AlignedAllocFailNext(0);
    EXPECT_EQ(Bytes(*dst), before);
    // The same list runs once memory is available, which shows that the failed attempt left the
    // recipes usable.
    EXPECT_TRUE(src->RunRecipe(dst.get(), &list, 2, nullptr));
}

// A reduction needs somewhere to collect its values. No accumulator and one that already has a
// description are both refused; a default-constructed buffer is accepted and the run shapes it.
TEST(RecipeRefusal, ReductionNeedsAnEmptyAccumulator) {
    auto src = Make(16, 8, kVxSampleF32), dst = Make(16, 8, kVxSampleF32);
    CVxDeletingList<FFB::COpRecipe> list;
    Recipe* count = new Recipe;
    count->m_pKernel = CountRowsKernel;
    count->m_uKind = Recipe::kKindReduction;
    list.AddTail(count);
    list.AddTail(poMakeRowCopyOp(true, true, 0));
    EXPECT_FALSE(src->RunRecipe(dst.get(), &list, 3, nullptr));
    FFB used(4, 4, false, kVxSampleF32, 1, 1, false, false);
    EXPECT_FALSE(src->RunRecipe(dst.get(), &list, 3, &used));
    FFB acc;
    ASSERT_TRUE(src->RunRecipe(dst.get(), &list, 3, &acc));
    EXPECT_EQ(acc.m_uWidth, 20u);
    // The accumulator has one row for each band, so bands add to their values without sharing a
    // row.
    ASSERT_EQ(acc.m_uHeight, 3u);
    float rows = 0;
    for (u32 y = 0; y < 3; ++y) {
        const float* f = reinterpret_cast<const float*>(acc.PlaneData(0) + u64(y) * acc.m_uStride);
        // Floats 0 to 39 start at the largest float and 40 to 79 at its negative, so the first
        // sample compared replaces them whether a kernel looks for a minimum or a maximum.
        EXPECT_EQ(f[0], 3.4028235e38f);
        EXPECT_EQ(f[39], 3.4028235e38f);
        EXPECT_EQ(f[40], -3.4028235e38f);
        EXPECT_EQ(f[79], -3.4028235e38f);
        EXPECT_GT(f[80], 0.0f);  // every band saw rows
        rows += f[80];
    }
    // The kernel adds 1 per call and is called once per row. The sum over the bands must equal the
    // 8 source rows however they were divided, so no row is skipped or seen twice.
    EXPECT_EQ(rows, 8.0f);
    EXPECT_TRUE(SameRows(*src, *dst));  // the step after a reduction reads the source
}

// ---------------------------------------------------------------- results

// Runs the list through the planner at every band count and in immediate
// mode (each recipe in place over a copy of the source).
TEST(RecipeBandsThreaded, EveryBandCountAndImmediateModeAgree) {
    // The sizes are uneven on purpose: a row of 37 * 4 = 148 bytes is 9.25 units, and 67 rows do
    // not divide evenly into any band count from 2 to 32.
    auto src = Make(37, 67, kVxSampleU8, 1, 9);
    CVxDeletingList<FFB::COpRecipe> list;
    list.AddTail(poMakeChannelOrderOp(6, kVxSampleU8));
    list.AddTail(poMakeChannelOrderOp(10, kVxSampleU8));
    list.AddTail(poMakeChannelOrderOp(3, kVxSampleU8));
    std::unique_ptr<FFB> immediate(src->Clone(1));
    for (auto* n = list.GetHead(); n; n = n->pNext) ASSERT_TRUE(immediate->RunInPlace(*n->pData));
    for (u32 bands = 1; bands <= 32; ++bands) {
        auto dst = Make(37, 67, kVxSampleU8, 1, bands);
        ASSERT_TRUE(src->RunRecipe(dst.get(), &list, bands, nullptr)) << bands;
        ASSERT_TRUE(SameRows(*dst, *immediate)) << "bands " << bands;
    }
}

TEST(RecipeBandsThreaded, ScratchPipelinesAgreeAtEveryBandCount) {
    // Again a row that ends inside a unit: 41 * 4 = 164 bytes is 10.25 units before widening.
    auto src = Make(41, 53, kVxSampleU8, 1, 4);
    CVxDeletingList<FFB::COpRecipe> list;
    Recipe* widen = new Recipe;
    widen->m_pKernel = WidenKernel;
    widen->m_uOutputUnits = 8;
    list.AddTail(widen);
    list.AddTail(poMakeChannelOrderOp(24, kVxSampleU16));
    list.AddTail(poMakeChromaAverageOp(kVxSampleU16, true));
    list.AddTail(poMakeChannelOrderOp(6, kVxSampleU16));
    // The one-band result serves as the reference, since no row is then handled by a different
    // band from its neighbours.
    auto reference = Make(41, 53, kVxSampleU16, 1, 0);
    ASSERT_TRUE(src->RunRecipe(reference.get(), &list, 1, nullptr));
    // A band count of 0 is accepted too and must give the same pixels as the explicit counts.
    for (u32 bands : {2u, 3u, 7u, 16u, 32u, 0u}) {
        auto dst = Make(41, 53, kVxSampleU16, 1, bands + 100);
        ASSERT_TRUE(src->RunRecipe(dst.get(), &list, bands, nullptr));
        ASSERT_TRUE(SameRows(*dst, *reference)) << "bands " << bands;
    }
    // Spot check: pixel 0 is src pixel 0 widened, reversed, then BGRA.
    const u16* d = reinterpret_cast<const u16*>(reference->PlaneData(0));
    const u8* s = src->PlaneData(0);
    EXPECT_EQ(d[0], s[1] * 257);  // (a b c d) -> (d c b a) -> (b c d a)
    EXPECT_EQ(d[1], s[2] * 257);
    EXPECT_EQ(d[2], s[3] * 257);
    EXPECT_EQ(d[3], s[0] * 257);
}

// ---------------------------------------------------------------- band runner

std::mutex g_bandThreadsMutex;
std::set<u32> g_bandThreads;

// Copies its units and notes which thread ran it. A set is enough because one thread may handle
// many rows, and the lock is needed because bands insert at the same time.
void RecordThreadKernel(void* out, const void* in, u32 count, const void*) {
    std::memmove(out, in, 16 * size_t(count));
    std::lock_guard<std::mutex> lock(g_bandThreadsMutex);
    g_bandThreads.insert(CVxThread::GetCurrentId());
}

TEST(BandRunnerThreaded, BatchBandThreadsAreNamedInTheProfile) {
    vxtest::RunWithDeadline([] {
        auto src = Make(16, 64, kVxSampleU8, 1, 3);
        auto dst = Make(16, 64, kVxSampleU8, 1, 0);
        // No band is running yet, so the set can be cleared without taking the lock.
        g_bandThreads.clear();
        FFB::CBatch batch(dst.get(), src.get(), nullptr, 15, true);
        Recipe* r = new Recipe;
        r->m_pKernel = RecordThreadKernel;
        // The last constructor argument made the batch the owner of its recipes, so the test does
        // not delete r.
        ASSERT_TRUE(batch.AddStep(FFB::kDataDestination, FFB::kDataSource, r));
        ASSERT_TRUE(batch.Run(false, 8, 0));
        EXPECT_EQ(0, std::memcmp(dst->PlaneData(0), src->PlaneData(0), src->m_uPlaneBytes));
        // Only a non-empty set is required, not eight threads, since one thread may end up running
        // several bands.
        ASSERT_FALSE(g_bandThreads.empty());
        for (u32 id : g_bandThreads) EXPECT_EQ(CVxProfilingManager::Instance().GetThreadName(id), std::to_string(id));
    });
}

// ---------------------------------------------------------------- memory output

TEST(RecipeMemory, FlipWritesTheFirstRowLast) {
    auto src = Make(16, 5, kVxSampleU8, 1, 3);
    // Exactly 5 rows of 64 bytes, so a flipped row placed one too far would leave the buffer. Row
    // 0 belongs at byte 256 and row 4 at byte 0.
    vxtest::GuardedBuffer memory(64 * 5);
    FFB::CBatch batch(memory.data(), src.get(), 64, true);
    ASSERT_TRUE(batch.m_bOk);
    ASSERT_TRUE(batch.AddStep(FFB::kDataDestination, FFB::kDataSource, poMakeRowCopyOp(true, true, 0)));
    ASSERT_TRUE(batch.Run(true, 2, 0));
    for (u32 y = 0; y < 5; ++y) EXPECT_EQ(0, std::memcmp(memory.data() + 64 * (4 - y), src->PlaneData(0) + 64 * y, 64)) << y;
    EXPECT_FALSE(batch.Run(false, 1, 3, 3));
    // The source has 5 rows, so a range that reaches 6 is refused rather than shortened.
    EXPECT_FALSE(batch.Run(false, 1, 0, 6));
}

TEST(RecipeMemory, RegisteredBandEntryNamesTheThread) {
    auto src = Make(16, 4, kVxSampleU8, 1, 3);
    alignas(64) u8 memory[64 * 4];
    FFB::CBatch batch(memory, src.get(), 64, true);
    ASSERT_TRUE(batch.AddStep(FFB::kDataDestination, FFB::kDataSource, poMakeRowCopyOp(true, true, 0)));
    ASSERT_TRUE(batch.Run(false, 1, 0));  // sets up the pointers
    // Clears what the full run wrote, so that whatever is found afterwards came from the single
    // band call.
    std::memset(memory, 0, sizeof memory);
    // Runs rows 1 and 2 on the calling thread; the end row 3 is not included. That is 128 bytes
    // from offset 64, while row 0 stays zero.
    batch.RunBandRegistered(1, 3, 0);
    EXPECT_EQ(0, std::memcmp(memory + 64, src->PlaneData(0) + 64, 128));
    EXPECT_EQ(memory[0], 0);
    const u32 id = CVxThread::GetCurrentId();
    EXPECT_EQ(CVxProfilingManager::Instance().GetThreadName(id), std::to_string(id));
}

TEST(RecipeMemory, ShortStrideLimitsEveryRow) {
    auto src = Make(64, 3, kVxSampleU8, 1, 5);  // 256-byte rows
    vxtest::GuardedBuffer memory(200 * 3);
    // The fill byte marks memory that the copy must leave alone.
    std::memset(memory.data(), 0xEE, memory.size());
    FFB::CBatch batch(memory.data(), src.get(), 200, true);
    // A 200-byte stride holds 12 whole 16-byte units, or 192 bytes, so the copy stops there
    // although the source row has 256. The last 8 bytes of each row keep the fill.
    ASSERT_TRUE(batch.AddStep(FFB::kDataDestination, FFB::kDataSource, poMakeRowCopyOp(true, false, 0)));
    ASSERT_TRUE(batch.Run(false, 1, 0));
    for (u32 y = 0; y < 3; ++y) {
        EXPECT_EQ(0, std::memcmp(memory.data() + 200 * y, src->PlaneData(0) + 256 * y, 192)) << y;
        for (u32 x = 192; x < 200; ++x) EXPECT_EQ(memory.data()[200 * y + x], 0xEE) << y << "," << x;
    }
}

TEST(RecipeMemory, TailCopyNeverPassesTheLastRow) {
    // A copy whose tail would run past a short stride is cut back, so the
    // last row ends inside the memory (the guard page would fault).
    auto src = Make(16, 2, kVxSampleU8, 1, 6);
    // Two rows of 70 bytes with nothing to spare, so the second row ends exactly where the memory
    // does.
    vxtest::GuardedBuffer memory(2 * 70);
    FFB::CBatch batch(memory.data(), src.get(), 70, true);
    ASSERT_TRUE(batch.AddStep(FFB::kDataDestination, FFB::kDataSource, poMakeRowCopyOp(true, false, 40)));
    ASSERT_TRUE(batch.Run(false, 1, 0));
    // Row 1 begins at byte 70 in memory but at byte 64 in the source, because each side uses its
    // own stride.
    EXPECT_EQ(0, std::memcmp(memory.data() + 70, src->PlaneData(0) + 64, 40));
}

}  // namespace

/*
 * Exercises start-up, font opening, text drawing and recycled memory of the text platform. Font
 * bytes travel from a file on disk into an in-memory store, through store registration to an
 * opened font, and from there into text runs that are drawn on a plain byte buffer. Tests that
 * touch fonts hold a scoped starter, because registering a store throws while the system is down.
 * The recycled memory test needs no such start.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/glyphix/Glyphix.h"
#include "platform/glyphix/RecycledMemory.h"
#include "platform/glyphix/TamberInitializer.h"
#include "platform/glyphix/Tpx.h"
#include "platform/glyphix/Vem.h"

namespace {

class CBytes final : public VEM::DataStore {
public:
    explicit CBytes(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    void Touch() override {}
    // Hands out the whole rest of the file as one block. The block points into the vector, so the
    // vector must not change while a reader holds it. An offset equal to the size is already
    // refused.
    bool GetBlock(std::uint32_t offset, SBlock& block) override {
        if (offset >= bytes.size()) return false;
        block.data = bytes.data() + offset;
        block.size = std::uint32_t(bytes.size() - offset);
        return true;
    }
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> Sans() {
    // A file that cannot be opened gives an empty vector here, not an error.
    std::ifstream in(VX_TEST_DEJAVU_DIR "/DejaVuSans.ttf", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SStarted {
    // Initialize takes the pointer that the component start returns, so the components come up
    // first; the destructor goes the other way round.
    SStarted() { VEM::Initialize(moxtamberinitializer::InitTamberComponents(nullptr, 97)); }
    ~SStarted() {
        VEM::Shutdown();
        moxtamberinitializer::TerminateTamberComponents(0);
    }
};

}  // namespace

TEST(Glyphix, StartNeedsTheTextSubsystems) {
    // A start with 33 yields null, and the next line shows that Initialize throws on null.
    EXPECT_EQ(moxtamberinitializer::InitTamberComponents(nullptr, 33), nullptr);
    EXPECT_THROW(VEM::Initialize(nullptr), VEM::TMBException);
    EXPECT_THROW(VEM::RegisterDataStore(new CBytes({})), VEM::TMBException);
    SStarted started;
    EXPECT_TRUE(VEM::IsInitialized());
}

TEST(Glyphix, FontsOpenFromStoresAndRunsDraw) {
    SStarted started;
    VEM::DataStoreRef store = VEM::RegisterDataStore(new CBytes(Sans()));
    // The failure is used up by one Open, so the second Open of the same store succeeds.
    Glyphix::FailNextOpen();
    EXPECT_EQ(Glyphix::Font::Open(store), nullptr);
    Glyphix::Font* font = Glyphix::Font::Open(store);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetInfo().unitsPerEm, 2048u);
    EXPECT_NEAR(font->GetMetrics().ascent * 2048, 1901, 1e-9);
    EXPECT_NEAR(font->GetMetrics().descent * 2048, -483, 1e-9);
    EXPECT_THROW(TPX::TextRun(*font, "a", 1, TPX::SMatrix{10, 1, 0, 10, 0, 0}), VEM::TMBException);
    EXPECT_THROW(TPX::TextRun(*font, "a", 1, TPX::SMatrix{0, 0, 0, 0, 0, 0}), VEM::TMBException);
    // Two lines are one line step (line height + 1) apart, left-aligned,
    // the origin on the last baseline.
    TPX::TextRun one(*font, "H", 1, TPX::SMatrix{10, 0, 0, 10, 0, 0});
    TPX::TextRun two(*font, "H\nH", 3, TPX::SMatrix{10, 0, 0, 10, 0, 0});
    // At size 10 the font's 1901 + 483 units come to 11.64 pixels; 12 whole pixels plus 1 make 13.
    EXPECT_EQ(two.GetBounds().y1 - one.GetBounds().y1, 13);
    EXPECT_EQ(two.GetBounds().x0, one.GetBounds().x0);
    const TPX::SBox b = one.GetBounds();
    const std::uint32_t w = std::uint32_t(b.x1 - b.x0), h = std::uint32_t(b.y1 - b.y0);
    std::vector<std::uint8_t> memory(size_t(w) * h * 4, 0);
    TPX::RasterPort port(memory.data(), w, h, 4);
    const std::uint64_t renders = TPX::RenderCount();
    TPX::DrawRun(port, one);
    EXPECT_EQ(TPX::RenderCount(), renders + 1);
    int covered = 0;
    for (size_t i = 0; i < memory.size(); i += 4) covered += memory[i] > 128 && memory[i + 1] == memory[i];
    EXPECT_GT(covered, 10);
    // The advance is the rounded end of the pen, not a sum of rounded ones.
    EXPECT_NEAR(TPX::MeasureAdvance(*font, "HH", 2, 10.0), 2 * 10.0 * 1542 / 2048, 0.5);
    font->Release();
}

TEST(Glyphix, RecycledMemoryComesBackAndCanFail) {
    void* a = moxcore::memory::RecycledAllocate(1000);
    ASSERT_NE(a, nullptr);
    moxcore::memory::RecycledFree(a);
    void* b = moxcore::memory::RecycledAllocate(900);
    // The freed 1000-byte block serves the smaller request of 900, hence the same address.
    EXPECT_EQ(a, b);
    moxcore::memory::RecycledFree(b);
    moxcore::memory::FailNextRecycledAllocation();
    EXPECT_EQ(moxcore::memory::RecycledAllocate(10), nullptr);
    void* c = moxcore::memory::RecycledAllocate(10);
    EXPECT_NE(c, nullptr);
    moxcore::memory::RecycledFree(c);
}

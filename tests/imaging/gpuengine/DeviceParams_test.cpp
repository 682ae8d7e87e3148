/*
 * Pins down the small helpers that turn a device's API, vendor and index into block sizes, grid
 * sizes, vendor names and slot numbers. DeviceOf builds a bare device from those three values, and
 * the tests compare the answers with fixed tables. The block size feeds the grid size, so the
 * first test hands one result on to the next call.
 */
#include <gtest/gtest.h>

#include <memory>

#include "imaging/gpuengine/detail/VxDeviceParams.h"

using namespace Tintora;

namespace {
std::shared_ptr<KG::Device> DeviceOf(i32 api, u32 vendor, u32 index = 0) {
    auto d = std::make_shared<KG::Device>();
    d->SetAPI(api);
    d->SetVendor(vendor);
    d->SetIndex(index);
    return d;
}
}  // namespace

TEST(DeviceParams, BlockAndGridSizes) {
    struct SCase {
        i32 api;
        u32 vendor;
        KernelDims block, grid;  // grid for 1920 x 1080
    };
    // API and vendor decide together: on API 0, vendor 1 gets 64 x 1, vendor 3 gets 16 x 16 and an
    // unlisted 99 falls back to 1 x 1. A part-filled block counts whole, so 1080 / 16 = 67.5 gives
    // 68 rows.
    const SCase cases[] = {
        {2, 1, {1, 1, 1}, {1920, 1080, 1}}, {2, 3, {1, 1, 1}, {1920, 1080, 1}}, {3, 1, {16, 16, 1}, {120, 68, 1}},
        {3, 2, {16, 16, 1}, {120, 68, 1}},  {3, 8, {16, 16, 1}, {120, 68, 1}},  {0, 1, {64, 1, 1}, {30, 1080, 1}},
        {0, 3, {16, 16, 1}, {120, 68, 1}},  {4, 5, {16, 16, 1}, {120, 68, 1}},  {4, 6, {16, 16, 1}, {120, 68, 1}},
        {1, 2, {1, 1, 1}, {1920, 1080, 1}}, {1, 0, {1, 1, 1}, {1920, 1080, 1}}, {0, 4, {1, 1, 1}, {1920, 1080, 1}},
        {0, 7, {1, 1, 1}, {1920, 1080, 1}}, {0, 8, {1, 1, 1}, {1920, 1080, 1}}, {0, 99, {1, 1, 1}, {1920, 1080, 1}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "api " << c.api << " vendor " << c.vendor);
        const KernelDims b = KernelBlockSize(*DeviceOf(c.api, c.vendor));
        EXPECT_EQ(b.x, c.block.x);
        EXPECT_EQ(b.y, c.block.y);
        EXPECT_EQ(b.z, 1u);
        const KernelDims g = KernelGridSize(b, 1920, 1080);
        EXPECT_EQ(g.x, c.grid.x);
        EXPECT_EQ(g.y, c.grid.y);
        EXPECT_EQ(g.z, 1u);
    }
    // Exact multiples are not rounded up.
    const KernelDims g = KernelGridSize({16, 16, 1}, 32, 17);
    EXPECT_EQ(g.x, 2u);
    EXPECT_EQ(g.y, 2u);
}

TEST(DeviceParams, VendorNamesAndTheIntelOpenCLTest) {
    const char* names[] = {"Apple", "AMD", "Intel", "NVIDIA", "Microsoft", "Adreno", "Mali", "Qualcomm", "Unknown"};
    for (u32 v = 0; v < 9; ++v) EXPECT_EQ(GPUVendorName(v), names[v]);
    EXPECT_EQ(GPUVendorName(9), "");
    EXPECT_EQ(GPUVendorName(0xFFFFFFFFu), "");

    EXPECT_TRUE(IsIntelOpenCLDevice(DeviceOf(1, 2)));
    EXPECT_FALSE(IsIntelOpenCLDevice(DeviceOf(0, 2)));
    EXPECT_FALSE(IsIntelOpenCLDevice(DeviceOf(1, 1)));
    EXPECT_FALSE(IsIntelOpenCLDevice(nullptr));
}

TEST(DeviceParams, OneSlotFunctionAnswersNoneOutsideTheTables) {
    EXPECT_EQ(DeviceSlot(0, 0), 0u);
    EXPECT_EQ(DeviceSlot(4, 3), 19u);
    EXPECT_EQ(DeviceSlot(2, 1), 9u);
    // Slots run four to an API, so index 4 on API 0 would land on slot 4, which is API 1's first,
    // unless it is refused.
    for (auto [api, index] : {std::pair<i32, u32>{-1, 0}, {5, 0}, {7, 0}, {0, 4}, {0, 0xFFFFFFFFu}})
        EXPECT_EQ(DeviceSlot(*DeviceOf(api, 3, index)), kNoDeviceSlot) << api << " " << index;
    EXPECT_TRUE(IsHandleAPI(2) && IsHandleAPI(3) && IsHandleAPI(4));
    EXPECT_FALSE(IsHandleAPI(0) || IsHandleAPI(1) || IsHandleAPI(5) || IsHandleAPI(-1));
    // The last two members are the size itself; read as edges they would give 1917 x 1076.
    const SB::FrameRect r{3, 4, 1920, 1080};
    EXPECT_EQ(RectWidth(r), 1920);
    EXPECT_EQ(RectHeight(r), 1080);
}

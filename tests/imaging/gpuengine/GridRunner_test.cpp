/*
 * Launches small hand-written kernels over row bands and checks three things: each work item is
 * visited once, the work splits into the planned number of bands, and the launch modes record and
 * run as told. LaunchCounter makes the one-argument launches, and the kernels leave their findings
 * in device memory or in the two globals below. The band count and the band runner are
 * process-wide settings, so a test that changes one sets it again before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "platform/kestrel/KgKernel.h"
#include "support/ThreadTestSupport.h"

using namespace Tintora;

namespace {

// One counter per work item, in device memory: argument 0.
void CountItems(const KG::LaunchContext& c, u32 rowBegin, u32 rowEnd) {
    // The counters are atomic so that two bands visiting the same item would give 2 and not lose
    // an update. Relaxed order is enough because the test reads them only after the launch has
    // returned.
    auto* counts = reinterpret_cast<std::atomic<u32>*>(c.args[0].memory.data);
    for (u64 y = rowBegin; y < rowEnd; ++y)
        for (u64 x = 0; x < c.width; ++x) counts[y * c.width + x].fetch_add(1, std::memory_order_relaxed);
}

KG::KernelSignature CounterSignature() {
    KG::KernelSignature s;
    s.elements[s.count++] = {KG::ElementKind::Memory, 8, 8, true};
    return s;
}

// Set by the test before it launches; NoteThread then only reads it. The flag beside it is atomic
// because a split launch may set it from several threads.
std::thread::id g_caller;
std::atomic<bool> g_offCaller{false};
void NoteThread(const KG::LaunchContext&, u32, u32) {
    if (std::this_thread::get_id() != g_caller) g_offCaller = true;
}

// Pushes the address as the kernel's single argument, launches a gx by gy grid with 1 by 1 blocks,
// and returns the launch status for the caller to check.
i32 LaunchCounter(const std::shared_ptr<KG::Device>& device, KG::KernelHandle kernel, void* counts, u32 gx, u32 gy) {
    auto queue = device->GetQueue();
    auto list = queue->BeginArguments(kernel, 32);
    const u64 address = reinterpret_cast<u64>(counts);
    list->PushMemory(KG::DeviceAddress(address), 0);
    list->Finish();
    return queue->Launch(kernel, list, gx, gy, 1, 1, nullptr);
}

}  // namespace

TEST(GridRunner, ThreadedCountingKernelVisitsEveryWorkItemOnce) {
    vxtest::RunWithDeadline([] {
        VxInstallDeviceEngine();
        auto device = std::make_shared<KG::Device>();
        const auto kernel = KG::RegisterKernel("Grid", "Count", CounterSignature(), &CountItems);
        const std::pair<u32, u32> grids[] = {{1, 1}, {1, 3}, {7, 1}, {4097, 3}, {4097, 40}, {1920, 1080}, {128, 1024}};
        for (u32 workers : {1u, 2u, 15u}) {
            CVxRowBands::SetBandCount(workers);
            for (auto [gx, gy] : grids) {
                SCOPED_TRACE(testing::Message() << workers << " workers, grid " << gx << "x" << gy);
                const u64 items = u64(gx) * gy;
                void* memory = device->GetDeviceMemoryAllocator()->Allocate(items * 4, 0, 0);
                std::memset(memory, 0, items * 4);
                // The device's band count keeps growing over the launches of all grids, so the
                // test compares the difference.
                const u64 bands = device->GetBandCount();
                ASSERT_EQ(LaunchCounter(device, kernel, memory, gx, gy), KG::kSuccess);
                const auto* counts = static_cast<const u32*>(memory);
                u64 wrong = 0;
                for (u64 i = 0; i < items; ++i) wrong += counts[i] != 1;
                EXPECT_EQ(wrong, 0u);
                // The runner's plan: no band under 16,384 items.
                const u32 minRows = u32(std::min<u64>(gy, (16384 + gx - 1) / gx));
                // Rows are rounded up to reach 16,384 items, then capped at the grid's height. For
                // 1920x1080 that is (16384 + 1919) / 1920 = 9 rows, 17,280 items; for 4097x3 the
                // quotient is 4 but the grid has only 3 rows.
                EXPECT_EQ(device->GetBandCount() - bands, CVxRowBands::PlanFrame(gy, 0, minRows).uCount);
                device->GetDeviceMemoryAllocator()->Free(memory, nullptr);
            }
        }
        CVxRowBands::SetBandCount(0);
    });
}

TEST(GridRunner, ThreadedWithoutTheHookOneBandRunsOnTheCallingThread) {
    vxtest::RunWithDeadline([] {
        // Kept so that line-up of the later tests is unchanged: the same runner goes back in at
        // the end.
        const KG::BandRunner installed = KG::GetBandRunner();
        KG::SetBandRunner(nullptr);
        auto device = std::make_shared<KG::Device>();
        const auto kernel = KG::RegisterKernel("Grid", "Thread", CounterSignature(), &NoteThread);
        // Four bytes are enough for the large grid because NoteThread never touches its argument.
        void* memory = device->GetDeviceMemoryAllocator()->Allocate(4, 0, 0);
        // Read inside the body, so that it names the thread that really makes the launch.
        g_caller = std::this_thread::get_id();
        g_offCaller = false;
        ASSERT_EQ(LaunchCounter(device, kernel, memory, 1920, 1080), KG::kSuccess);
        EXPECT_EQ(device->GetBandCount(), 1u);
        EXPECT_FALSE(g_offCaller.load());
        KG::SetBandRunner(installed);
    });
}

TEST(GridRunner, ThreadedRecordAndRunRecordsWhatRecordDoes) {
    vxtest::RunWithDeadline([] {
        VxInstallDeviceEngine();
        auto device = std::make_shared<KG::Device>();
        const auto kernel = KG::RegisterKernel("Grid", "Count", CounterSignature(), &CountItems);
        // Both launches use this one buffer, so even the pushed address must match byte for byte
        // in the two records.
        void* memory = device->GetDeviceMemoryAllocator()->Allocate(64 * 64 * 4, 0, 0);
        std::memset(memory, 0, 64 * 64 * 4);
        device->SetLaunchMode(KG::LaunchMode::Record);
        ASSERT_EQ(LaunchCounter(device, kernel, memory, 64, 64), KG::kSuccess);
        EXPECT_EQ(static_cast<const u32*>(memory)[0], 0u);
        device->SetLaunchMode(KG::LaunchMode::RecordAndRun);
        ASSERT_EQ(LaunchCounter(device, kernel, memory, 64, 64), KG::kSuccess);
        // The last counter is 1, not 2: the first launch was only recorded, and the second ran
        // through to the final row.
        EXPECT_EQ(static_cast<const u32*>(memory)[64 * 64 - 1], 1u);
        const auto records = device->GetLaunchRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].pushCount, records[1].pushCount);
        for (u32 i = 0; i < records[0].pushCount; ++i) {
            EXPECT_EQ(records[0].pushes[i].kind, records[1].pushes[i].kind);
            EXPECT_EQ(records[0].pushes[i].size, records[1].pushes[i].size);
            EXPECT_EQ(std::memcmp(records[0].pushes[i].bytes, records[1].pushes[i].bytes, records[0].pushes[i].size), 0);
        }
        EXPECT_EQ(std::memcmp(records[0].grid, records[1].grid, sizeof records[0].grid), 0);
    });
}

/*
 * Runs the staging buffers, the kernel launch and the frame-memory lookup against a KG::Device
 * that counts calls, fails calls on request and can hold events back. Buffers sit in inner scopes
 * so that their destructors run before the counts are read. Live allocation counts show when
 * memory really goes back, and call counts show which device calls were made. The launch test
 * reads the pushed arguments back from the device's launch records and compares them byte by byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/masks/device/GPUVideoFrameDeviceMemory.h"
#include "imaging/masks/device/KGHostBuffer.h"
#include "imaging/masks/device/ShadingMaskKernelArgs.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace {

// A new device for each use starts its call counts, faults and held events afresh. The default, 3,
// belongs to the family that takes addresses as Memory pushes.
std::shared_ptr<KG::Device> MakeDevice(i32 api = 3) {
    auto d = std::make_shared<KG::Device>();
    d->SetAPI(api);
    return d;
}

// Answers "yes" to the frame-memory interface with a null pointer.
struct SLyingObject {
    static constexpr const char* kTypeName = "SLyingObject";
    // The name asked for is ignored, so a caller that checks only the returned bool goes on with a
    // null interface.
    bool QueryInterface(const char*, void** out) {
        *out = nullptr;
        return true;
    }
};

}  // namespace

TEST(KGHostBuffer, MapsOnceAndUnmapsWhatIsMapped) {
    auto device = MakeDevice();
    SKGHostBuffer buffer(device, 64, true);
    ASSERT_TRUE(buffer.m_hMemory);
    EXPECT_EQ(buffer.GetHostAddress(), buffer.m_hMemory);
    // Nothing is mapped yet, so Unmap reports success without a device call.
    EXPECT_EQ(buffer.Unmap(), 0);
    EXPECT_EQ(device->GetCallCount(KG::Op::Unmap), 0u);
    buffer.Map();
    // The second Map finds the buffer mapped and leaves the device alone; the count below stays at
    // one.
    buffer.Map();
    EXPECT_EQ(device->GetCallCount(KG::Op::Map), 1u);
    EXPECT_TRUE(buffer.m_bPending);
    EXPECT_TRUE(buffer.m_pMapped);
    EXPECT_EQ(buffer.Unmap(), 0);
    EXPECT_EQ(buffer.m_pMapped, nullptr);
    // The earlier Unmap cleared m_pMapped, so this one is a no-op and the total stays at one.
    EXPECT_EQ(buffer.Unmap(), 0);
    EXPECT_EQ(device->GetCallCount(KG::Op::Unmap), 1u);
}

TEST(KGHostBuffer, AFailedUnmapStaysMappedAndTheDestructorRetriesAndFrees) {
    auto device = MakeDevice();
    {
        SKGHostBuffer buffer(device, 64, false);
        buffer.Map();
        // The failed call must keep m_pMapped, since that pointer is what tells the destructor to
        // try again. The two Unmap calls counted below are this failure and the retry.
        device->InjectFault(KG::Op::Unmap, 1, -9);
        EXPECT_EQ(buffer.Unmap(), -9);
        EXPECT_TRUE(buffer.m_pMapped);
        EXPECT_EQ(device->GetLiveAllocationCount(), 1u);
    }
    EXPECT_EQ(device->GetCallCount(KG::Op::Unmap), 2u);
    EXPECT_EQ(device->GetLiveAllocationCount(), 0u);
    // A failed unmap in the destructor still frees the memory.
    {
        SKGHostBuffer buffer(device, 64, false);
        buffer.Map();
        device->InjectFault(KG::Op::Unmap, 1, -9);
    }
    EXPECT_EQ(device->GetLiveAllocationCount(), 0u);
}

TEST(KGHostBuffer, PendingBuffersRecordAnEventAndLiveUntilItIsReleased) {
    auto device = MakeDevice();
    // With events held, memory tied to an event stays live until ReleaseHeldEvents.
    device->SetHoldEvents(true);
    {
        SKGHostBuffer buffer(device, 64, true);
        buffer.Map();
    }
    // The buffer was still pending, so its destructor recorded an event of its own and left the
    // memory waiting on it.
    EXPECT_EQ(device->GetCallCount(KG::Op::RecordEvent), 1u);
    EXPECT_EQ(device->GetLiveAllocationCount(), 1u);
    device->ReleaseHeldEvents();
    EXPECT_EQ(device->GetLiveAllocationCount(), 0u);

    // The last of several events counts; Synchronize waits for nothing.
    KG::EventRef first, second;
    device->GetQueue()->RecordEvent(first);
    device->GetQueue()->RecordEvent(second);
    {
        SKGHostBuffer buffer(device, 64, true);
        buffer.Map();
        buffer.Synchronize(first);
        buffer.Synchronize(second);
        // Synchronize hands over an event, so the buffer is no longer pending and its destructor
        // need not record another.
        EXPECT_FALSE(buffer.m_bPending);
        EXPECT_EQ(buffer.m_pEvent, second);
    }
    // One event from the first buffer plus the two recorded here by hand; the second buffer added
    // none.
    EXPECT_EQ(device->GetCallCount(KG::Op::RecordEvent), 3u);
    EXPECT_EQ(device->GetLiveAllocationCount(), 1u);
    device->ReleaseHeldEvents();
    EXPECT_EQ(device->GetLiveAllocationCount(), 0u);
}

TEST(KGHostBuffer, NoMemoryMeansNothingToMapOrFree) {
    auto device = MakeDevice();
    device->InjectFault(KG::Op::AllocateHost, 1, 0);
    {
        SKGHostBuffer buffer(device, 64, true);
        EXPECT_EQ(buffer.m_hMemory, nullptr);
        // Without memory Map returns before reaching the device and leaves the buffer not pending,
        // so the destructor has neither an event to record nor memory to free.
        buffer.Map();
        EXPECT_FALSE(buffer.m_bPending);
    }
    EXPECT_EQ(device->GetCallCount(KG::Op::Map), 0u);
    EXPECT_EQ(device->GetCallCount(KG::Op::FreeHost), 0u);
    // A device buffer goes back with its owner's event.
    device->SetHoldEvents(true);
    {
        SKGDeviceBuffer buffer(device, 32, false);
        ASSERT_TRUE(buffer.m_hMemory);
        // The event goes straight into the buffer's own field; the destructor then ties the memory
        // to it.
        device->GetQueue()->RecordEvent(buffer.m_pEvent);
    }
    EXPECT_EQ(device->GetLiveAllocationCount(), 1u);
    device->ReleaseHeldEvents();
    EXPECT_EQ(device->GetLiveAllocationCount(), 0u);
}

TEST(ShadingMaskArgs, TenArgumentsOnBothAPIFamilies) {
    for (i32 api : {1, 3}) {
        SCOPED_TRACE(api);
        auto device = MakeDevice(api);
        const auto kernel = KG::RegisterKernel("ShadingMask", "RasterizationKernel", ShadingMaskKernelSignature(), nullptr);
        void* out = device->GetDeviceMemoryAllocator()->Allocate(64, 0, 0);
        void* grid = device->GetDeviceMemoryAllocator()->Allocate(64, 0, 0);
        void* records = device->GetDeviceMemoryAllocator()->Allocate(64, 0, 0);
        SShadingMaskKernelArgs a;
        a.m_pOutput = reinterpret_cast<u64>(out);
        a.m_hCellGrid = reinterpret_cast<u64>(grid);
        a.m_hRecords = reinterpret_cast<u64>(records);
        // Every value from here on is different, so two swapped arguments cannot pass the byte
        // comparison.
        a.m_nRowLength = 11;
        for (u32 i = 0; i < 4; ++i) a.m_RasterRect[i] = 20 + i, a.m_FrameRect[i] = 30 + i;
        a.m_HalfSize[0] = 40;
        a.m_HalfSize[1] = 41;
        a.m_nCellsX = 50;
        a.m_nCellsPerLayer = 51;
        a.m_nCellLayers = 52;
        device->SetLaunchMode(KG::LaunchMode::Record);
        const u32 groups[2] = {3, 4}, block[2] = {16, 16};
        ASSERT_EQ(LaunchShadingMaskKernel(device, kernel, groups, block, &a), KG::kSuccess);
        const auto r = device->GetLaunchRecords().at(0);
        ASSERT_EQ(r.pushCount, 10u);
        const u64 memories[] = {a.m_pOutput, a.m_hCellGrid, a.m_hRecords};
        // The three addresses come first. API 3 gets them as Memory pushes with alignment 0, API 1
        // as plain 8-byte values aligned to 8; the bytes are the same either way.
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(r.pushes[i].kind, api == 3 ? KG::PushKind::Memory : KG::PushKind::Bytes);
            EXPECT_EQ(r.pushes[i].alignment, api == 3 ? 0u : 8u);
            EXPECT_EQ(std::memcmp(r.pushes[i].bytes, &memories[i], 8), 0);
        }
        // The other seven pushes follow in signature order, each aligned to its own size: 16 for a
        // rectangle of four values, 8 for the half-size pair, 4 for a scalar.
        const u32 sizes[] = {4, 16, 16, 8, 4, 4, 4};
        const void* values[] = {&a.m_nRowLength, a.m_RasterRect,      a.m_FrameRect,   a.m_HalfSize,
                                &a.m_nCellsX,    &a.m_nCellsPerLayer, &a.m_nCellLayers};
        for (u32 i = 0; i < 7; ++i) {
            const auto& p = r.pushes[3 + i];
            EXPECT_EQ(p.kind, KG::PushKind::Bytes);
            EXPECT_EQ(p.size, sizes[i]);
            EXPECT_EQ(p.alignment, sizes[i]);
            EXPECT_EQ(std::memcmp(p.bytes, values[i], sizes[i]), 0);
        }
        EXPECT_EQ(r.grid[0], 3u);
        EXPECT_EQ(r.block[1], 16u);

        // The first failing push stops the rest and the launch.
        device->InjectFault(KG::Op::PushBytes, 2, -21);
        // Taken after the successful launch, so that only a launch made despite the failed push
        // would change it.
        const auto launches = device->GetCallCount(KG::Op::Launch);
        EXPECT_EQ(LaunchShadingMaskKernel(device, kernel, groups, block, &a), -21);
        EXPECT_EQ(device->GetCallCount(KG::Op::Launch), launches);
    }
}

TEST(FrameDeviceMemory, AddressNullOrTheNullPointerException) {
    auto device = MakeDevice();
    SB::VideoFrameRef frame;
    ASSERT_EQ(PN::CreateGPUVideoFrame(device, 4, 4, moxmediatypes::kPixelFormat_DeviceFloatA, frame), PN::kSuccess);
    PN::CachedDeviceMemory holder{moxcore::classref::InterfaceRef(frame)};
    EXPECT_EQ(GetGPUVideoFrameDeviceMemory(&holder), SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(frame)->GetDeviceAddress());

    PN::CachedDeviceMemory empty;
    // A holder without an object gives address 0 and does not throw.
    EXPECT_EQ(GetGPUVideoFrameDeviceMemory(&empty), 0u);
    // A host frame offers no device memory.
    auto host = std::make_shared<PN::HostMemoryVideoFrame>(2, 2, moxmediatypes::kPixelFormat_BGRA_4444_8u, 4, 8);
    PN::CachedDeviceMemory hostHolder{moxcore::classref::InterfaceRef(host)};
    EXPECT_EQ(GetGPUVideoFrameDeviceMemory(&hostHolder), 0u);

    // Claiming the interface but handing out null is a different case from not offering it: the
    // first throws, the second gives 0.
    PN::CachedDeviceMemory liar{moxcore::classref::InterfaceRef(std::make_shared<SLyingObject>())};
    try {
        GetGPUVideoFrameDeviceMemory(&liar);
        ADD_FAILURE() << "no exception";
    } catch (const moxcore::config::NullPtrException& e) {
        // The exception names the interface that was asked for, not the type of the object that
        // answered.
        EXPECT_EQ(e.GetTypeName(), "PN::IGPUVideoFrameMemoryAccess");
    }
}

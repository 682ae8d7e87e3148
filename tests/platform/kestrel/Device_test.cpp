/*
 * Drives the simulated device layer through its public calls: argument lists and launches,
 * allocation tracking, events, textures, driver entry points, and GPU video frames. Most launch
 * tests build a rig holding a device, a registered kernel, a frame, a buffer and a texture, then
 * change one argument and compare the returned status. The kernel is an ordinary function that
 * writes into the frame and bumps a counter shared by the tests, which tells whether a refused
 * launch really stayed unrun. Faults are injected per operation to reach the failure paths.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "platform/kestrel/KgAssetCache.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgGlobals.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/moxcore/MoxAssert.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/moxcore/MoxTrace.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace {

// Shared by every test in the process, so a test saves the value first and compares against that,
// not against zero.
std::atomic<int> g_runs{0};

// Writes 1.0 into every float of its output image that its grid covers.
void FillImage(const KG::LaunchContext& c, std::uint32_t rowBegin, std::uint32_t rowEnd) {
    ++g_runs;
    // Relies on the image being the first element of the signature built in ImageMemoryTexture.
    const KG::ImageView& out = c.args[0].image;
    // Both loops stop at the image's edge as well as the grid's, so a 100 by 100 grid on an 8 by 4
    // image writes 32 pixels. The 64-bit counters also keep y * pitch from wrapping.
    for (std::uint64_t y = rowBegin; y < rowEnd && y < out.height; ++y)
        for (std::uint64_t x = 0; x < c.width && x < out.width; ++x) {
            // The pitch counts pixels, not bytes: it is added to x before the sum is scaled by the
            // pixel size.
            auto* p = reinterpret_cast<float*>(out.data + (y * out.pitch + x) * out.BytesPerPixel());
            for (int k = 0; k < 4; ++k) p[k] = 1.0f;
        }
}

// The image element is 28 bytes: an 8-byte address and five 4-byte words, as in SImage.
// sizeof(SImage) would give 32, since the struct is padded to its 8-byte alignment. Launch in the
// rig must push its arguments in this same order.
KG::KernelSignature ImageMemoryTexture() {
    KG::KernelSignature s;
    s.elements[s.count++] = {KG::ElementKind::Image, 28, 8, false};
    s.elements[s.count++] = {KG::ElementKind::Memory, 8, 8, true};
    s.elements[s.count++] = {KG::ElementKind::Texture, 8, 8, false};
    s.elements[s.count++] = {KG::ElementKind::Value, 4, 4, false};
    return s;
}

// Passed to PushImage by address, so the order and width of the fields are part of the contract.
struct SImage {
    std::uint64_t pointer;
    std::uint32_t width, height, pitch, notHalf, access;
};

// One accepted launch's worth of objects. Each rig registers the kernel again under the same name
// and signature, which gives back the existing handle. The constructor uses EXPECT because the
// ASSERT macros return from the function and cannot be used in a constructor.
struct SRig {
    std::shared_ptr<KG::Device> device = std::make_shared<KG::Device>();
    KG::KernelHandle kernel = KG::RegisterKernel("DeviceTest", "Fill", ImageMemoryTexture(), &FillImage);
    SB::VideoFrameRef frame;
    KG::TextureRef texture;
    void* memory = nullptr;
    explicit SRig(std::int32_t api, bool guard = false) {
        // API and guard mode are set before anything is allocated, so the frame, the buffer and
        // the texture are all made under them.
        device->SetAPI(api);
        device->SetGuardPages(guard);
        EXPECT_EQ(PN::CreateGPUVideoFrame(device, 8, 4, moxmediatypes::kPixelFormat_DeviceFloatA, frame), PN::kSuccess);
        memory = device->GetDeviceMemoryAllocator()->Allocate(256, 0, 0);
        EXPECT_EQ(device->CreateTexture(4, 4, 0, 4, 4, texture), KG::kSuccess);
    }
    std::uint64_t FrameAddress() const { return SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(frame)->GetDeviceAddress(); }
    // A list as the signature wants it, with each field replaceable.
    KG::Status Launch(SImage image, std::uint64_t mem, std::uint64_t textureWord, std::uint32_t gx = 8, std::uint32_t gy = 4) {
        auto queue = device->GetQueue();
        auto list = queue->BeginArguments(kernel, 32);
        list->PushImage(&image);
        // True for APIs 2, 3 and 4. The unsigned cast folds the lower bound into one comparison:
        // API 1 gives -1, which becomes 0xFFFFFFFF and fails the test, and API 5 gives 3, which
        // fails too.
        const bool handles = std::uint32_t(device->GetAPI() - 2) < 3u;
        if (handles) {
            list->PushMemory(KG::DeviceAddress(mem), 0);
            // On this path textureWord is a mere flag: any nonzero value pushes the rig's own
            // texture. On the other path the word itself goes into the list, so a made-up id can
            // reach the launch there.
            list->PushTexture(textureWord ? texture : nullptr);
        } else {
            list->PushBytes(&mem, 8, 8);
            list->PushBytes(&textureWord, 8, 8);
        }
        const std::uint32_t v = 5;
        list->PushBytes(&v, 4, 4);
        list->Finish();
        // The results of the pushes are not looked at, so a bad argument has to show in the status
        // returned here.
        return queue->Launch(kernel, list, gx, gy, 1, 1, nullptr);
    }
    // Describes the rig's frame exactly: 8 by 4 pixels with a pitch of 8, opened with access 2,
    // which a write-protected frame refuses.
    SImage Image() const { return {FrameAddress(), 8, 4, 8, 1, 2}; }
};

}  // namespace

TEST(KestrelLaunch, MemoryArgumentsAreCheckedAgainstTheAllocationTable) {
    // API 1 sends memory and texture as raw 8-byte words, API 3 through PushMemory and
    // PushTexture, so both paths of the rig's Launch meet the same checks.
    for (std::int32_t api : {1, 3}) {
        SCOPED_TRACE(api);
        SRig rig(api);
        const std::uint64_t mem = reinterpret_cast<std::uint64_t>(rig.memory);
        const int runs = g_runs;
        EXPECT_EQ(rig.Launch(rig.Image(), mem, rig.texture->id), KG::kSuccess);
        EXPECT_EQ(g_runs, runs + 1);
        // Null memory is allowed; an address in no allocation is not.
        EXPECT_EQ(rig.Launch(rig.Image(), 0, rig.texture->id), KG::kSuccess);
        // The buffer is 256 bytes long, so this address is the first one past its end.
        EXPECT_EQ(rig.Launch(rig.Image(), mem + 256, rig.texture->id), KG::kErrorInvalidMemory);
        std::vector<std::uint8_t> stack(64);
        EXPECT_EQ(rig.Launch(rig.Image(), reinterpret_cast<std::uint64_t>(stack.data()), rig.texture->id), KG::kErrorInvalidMemory);
        // An image larger than its memory.
        SImage big = rig.Image();
        // Five rows of 8 pixels at 16 bytes need 640 bytes, while the frame holds 4 rows, or 512.
        big.height = 5;
        EXPECT_EQ(rig.Launch(big, mem, rig.texture->id), KG::kErrorInvalidMemory);
        SImage narrow = rig.Image();
        // A pitch of 4 under a width of 8 would make rows overlap. It would fit in the memory, so
        // the refusal is about the value and has its own status.
        narrow.pitch = 4;
        EXPECT_EQ(rig.Launch(narrow, mem, rig.texture->id), KG::kErrorInvalidValue);
        SImage access = rig.Image();
        access.access = 3;
        EXPECT_EQ(rig.Launch(access, mem, rig.texture->id), KG::kErrorArgumentMismatch);
        // A freed buffer is no longer memory of the device.
        rig.device->GetDeviceMemoryAllocator()->Free(rig.memory, nullptr);
        EXPECT_EQ(rig.Launch(rig.Image(), mem, rig.texture->id), KG::kErrorInvalidMemory);
        // Two launches in this round were accepted, the plain one and the one with null memory.
        // None of the refused ones reached the kernel.
        EXPECT_EQ(g_runs, runs + 2);
    }
}

// Uses API 1, where the texture word is passed on as it is; under API 3 the rig would swap in its
// own texture.
TEST(KestrelLaunch, TextureWordsNamingNothingAreRefused) {
    SRig rig(1);
    const std::uint64_t mem = reinterpret_cast<std::uint64_t>(rig.memory);
    EXPECT_EQ(rig.Launch(rig.Image(), mem, rig.texture->id + 1000), KG::kErrorInvalidHandle);
    // A texture of another device.
    SRig other(1);
    // Ids of two devices may coincide, and then the other texture's id would name a valid texture
    // here. In that case 0x7777 stands in as the unknown word.
    EXPECT_EQ(rig.Launch(rig.Image(), mem, other.texture->id == rig.texture->id ? 0x7777 : other.texture->id), KG::kErrorInvalidHandle);
    // The id is saved first because the reference is empty after the reset. Once the last
    // reference is gone the device no longer accepts the id.
    const std::uint64_t id = rig.texture->id;
    rig.texture.reset();
    EXPECT_EQ(rig.Launch(rig.Image(), mem, id), KG::kErrorInvalidHandle);
}

TEST(KestrelLaunch, LaunchSizesOutsideTheDeviceAreRefused) {
    SRig rig(3);
    const std::uint64_t mem = reinterpret_cast<std::uint64_t>(rig.memory);
    // Covers a zero side, a side of 2^31, and 65536 by 65536, whose sides are modest but whose
    // product is 2^32 and would wrap to 0 in 32 bits.
    for (auto [gx, gy] : {std::pair<std::uint32_t, std::uint32_t>{0, 1}, {1, 0}, {0x80000000u, 1}, {1, 0x80000000u}, {65536, 65536}})
        EXPECT_EQ(rig.Launch(rig.Image(), mem, 1, gx, gy), KG::kErrorInvalidLaunchSize) << gx << "x" << gy;
    // A grid larger than the image runs; the kernel stays inside the image.
    EXPECT_EQ(rig.Launch(rig.Image(), mem, 1, 100, 100), KG::kSuccess);
}

TEST(KestrelLaunch, DevicesOutsideTheKnownKindsLaunchNothing) {
    SRig rig(3);
    const std::uint64_t mem = reinterpret_cast<std::uint64_t>(rig.memory);
    // The first three pairs have a bad API with index 0; the last two keep the valid API 3 and
    // break the index instead. The rig is built as a valid device beforehand, so its frame and
    // memory exist and the device kind is what gets refused.
    for (auto [api, index] : {std::pair<std::int32_t, std::uint32_t>{-1, 0}, {5, 0}, {7, 0}, {3, 4}, {3, 0xFFFFFFFFu}}) {
        rig.device->SetAPI(api);
        rig.device->SetIndex(index);
        EXPECT_EQ(rig.Launch(rig.Image(), mem, 0), KG::kErrorInvalidDevice);
        EXPECT_EQ(KG::LoadKernel(rig.device, "DeviceTest", "Fill"), nullptr);
    }
}

TEST(KestrelLaunch, WriteProtectedFramesRefuseLaunchesAndCopies) {
    SRig rig(3);
    // Needed for GetLaunchRecords below. The mode also keeps launches that were refused.
    rig.device->SetLaunchMode(KG::LaunchMode::RecordAndRun);
    auto* gpu = static_cast<PN::GPUVideoFrame*>(SB::QueryInterface<PN::IGPUVideoFrame>(rig.frame));
    gpu->SetWriteProtected(true);
    const int runs = g_runs;
    EXPECT_EQ(rig.Launch(rig.Image(), 0, 0), KG::kErrorWriteProtected);
    EXPECT_EQ(g_runs, runs);
    // Reading it is fine.
    SImage read = rig.Image();
    // Access 1 reads and does not write, so the protection has nothing to object to even though
    // the kernel is the same.
    read.access = 1;
    EXPECT_EQ(rig.Launch(read, 0, 0), KG::kSuccess);
    const float one = 1.0f;
    EXPECT_EQ(rig.device->GetQueue()->CopyHostToDevice(&one, rig.FrameAddress(), 4, nullptr, true), KG::kErrorWriteProtected);
    const auto faults = rig.device->GetProtectionRecords();
    // The refused launch and the refused copy leave one entry each, in call order; the reading
    // launch leaves none.
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].op, KG::Op::Launch);
    EXPECT_EQ(faults[1].op, KG::Op::CopyHostToDevice);
    const auto records = rig.device->GetLaunchRecords();
    // Holds the refused launch and the reading one. The copy is not a launch, and the last launch
    // of this test comes after the list is fetched.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].status, KG::kErrorWriteProtected);
    gpu->SetWriteProtected(false);
    EXPECT_EQ(rig.Launch(rig.Image(), 0, 0), KG::kSuccess);
}

// With guard pages a block is placed so that its end, rounded up to 16 bytes, meets a page that
// cannot be touched. Size 100 is chosen because it is not a multiple of 16, which separates the
// exact size kept by the device from the rounded one the guard enforces.
TEST(KestrelLaunch, GuardPageAllocationsEndAtTheirSize) {
    SRig rig(3, true);
    auto* p = static_cast<std::uint8_t*>(rig.device->GetDeviceMemoryAllocator()->Allocate(100, 0, 0));
    ASSERT_TRUE(p);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    std::memset(p, 1, 100);
    EXPECT_TRUE(rig.device->IsAllocated(reinterpret_cast<KG::DeviceAddress>(p), 100));
    // The table knows the requested size to the byte, although bytes 100 to 111 lie before the
    // guard.
    EXPECT_FALSE(rig.device->IsAllocated(reinterpret_cast<KG::DeviceAddress>(p), 101));
    // (100 + 15) / 16 * 16 is 7 * 16 = 112, the first guarded byte. The write happens in a child
    // process, so the test goes on after the crash.
    EXPECT_DEATH(p[(100 + 15) / 16 * 16] = 0, "");
    const int runs = g_runs;
    // The kernel fills the whole guarded frame, so a write past its end would crash the test.
    EXPECT_EQ(rig.Launch(rig.Image(), 0, 0), KG::kSuccess);
    EXPECT_EQ(g_runs, runs + 1);
}

TEST(KestrelLaunch, FaultsHitTheNthCall) {
    SRig rig(3);
    auto alloc = rig.device->GetDeviceMemoryAllocator();
    // Counting starts at the injection: the rig has already allocated device memory, yet the
    // second call from here is the one that fails. The fault then expires, and the third call
    // succeeds.
    rig.device->InjectFault(KG::Op::AllocateDevice, 2, 0);
    void* a = alloc->Allocate(8, 0, 0);
    void* b = alloc->Allocate(8, 0, 0);
    void* c = alloc->Allocate(8, 0, 0);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(c);
    // The injected number comes back from Launch unchanged, so a test can pick a value that no
    // real status has.
    rig.device->InjectFault(KG::Op::Launch, 1, -42);
    EXPECT_EQ(rig.Launch(rig.Image(), 0, 0), -42);
    EXPECT_EQ(rig.Launch(rig.Image(), 0, 0), KG::kSuccess);
    // The call that was made to fail is counted as well.
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::Launch), 2u);
    // A request of 2^62 bytes must return null and not wrap to something small.
    EXPECT_EQ(alloc->Allocate(std::uint64_t(1) << 62, 0, 0), nullptr);
}

TEST(KestrelLaunch, HeldEventsKeepFreedMemoryUntilReleased) {
    SRig rig(3);
    // Stands for a queue that has not caught up: events recorded from now on stay incomplete until
    // ReleaseHeldEvents.
    rig.device->SetHoldEvents(true);
    KG::EventRef event;
    ASSERT_EQ(rig.device->GetQueue()->RecordEvent(event), KG::kSuccess);
    EXPECT_FALSE(event->IsComplete());
    const auto live = rig.device->GetLiveAllocationCount();
    void* p = rig.device->GetHostMemoryAllocator()->Allocate(32, 0, 2);
    // The free is tied to the event, so the block still counts as live until the event completes.
    rig.device->GetHostMemoryAllocator()->Free(p, event);
    EXPECT_EQ(rig.device->GetLiveAllocationCount(), live + 1);
    rig.device->ReleaseHeldEvents();
    EXPECT_TRUE(event->IsComplete());
    EXPECT_EQ(rig.device->GetLiveAllocationCount(), live);
}

// Pushes are checked for their own form at once, but not against the kernel's signature: a list of
// 4-byte values is accepted although the kernel wants an image first. The signature is compared at
// launch.
TEST(KestrelLists, PushesAfterFinishOrPastTheLimitFail) {
    SRig rig(3);
    auto list = rig.device->GetQueue()->BeginArguments(rig.kernel, 32);
    const std::uint32_t v = 1;
    for (std::uint32_t i = 0; i < KG::kMaxPushes; ++i) ASSERT_EQ(list->PushBytes(&v, 4, 4), KG::kSuccess);
    // The refused push leaves the list usable, so the first Finish succeeds and the second one is
    // the error.
    EXPECT_EQ(list->PushBytes(&v, 4, 4), KG::kErrorListState);
    EXPECT_EQ(list->Finish(), KG::kSuccess);
    EXPECT_EQ(list->Finish(), KG::kErrorListState);
    auto fresh = rig.device->GetQueue()->BeginArguments(rig.kernel, 32);
    EXPECT_EQ(fresh->PushBytes(&v, 0, 4), KG::kErrorInvalidValue);
    // An alignment of 3 is not a power of two.
    EXPECT_EQ(fresh->PushBytes(&v, 4, 3), KG::kErrorInvalidValue);
    EXPECT_EQ(fresh->PushBytes(nullptr, 4, 4), KG::kErrorInvalidValue);
    EXPECT_EQ(fresh->PushImage(nullptr), KG::kErrorInvalidValue);
    // Unfinished lists and lists of another kernel do not launch.
    EXPECT_EQ(rig.device->GetQueue()->Launch(rig.kernel, fresh, 1, 1, 1, 1, nullptr), KG::kErrorListState);
    // Without a kernel there is no list at all; the caller gets null, not a list in an error
    // state.
    EXPECT_EQ(rig.device->GetQueue()->BeginArguments(nullptr, 32), nullptr);
    // A kernel name keeps the signature it was registered with.
    EXPECT_EQ(KG::RegisterKernel("DeviceTest", "Fill", KG::KernelSignature{}, &FillImage), nullptr);
    // Registering again with an equal signature returns the same handle, which is what lets every
    // rig register the kernel anew.
    EXPECT_EQ(KG::RegisterKernel("DeviceTest", "Fill", ImageMemoryTexture(), &FillImage), rig.kernel);
}

// Feeds each API argument lists that are mostly wrong and accepts a short set of statuses. Guard
// pages are on, so a launch that is wrongly let through and runs past its memory is likely to
// crash instead of passing unseen.
TEST(KestrelLaunch, RandomListsGiveDocumentedStatusesOnly) {
    // The fixed seed makes the engine give the same numbers on each run, which helps to repeat a
    // failure.
    std::mt19937 random(37);
    for (std::int32_t api : {0, 1, 2, 3, 4}) {
        SRig rig(api, true);
        // Mixes null, the frame's start, an address inside the frame, the buffer, two addresses
        // that should belong to nothing, and a texture id, so that some lists come close to being
        // valid.
        const std::uint64_t candidates[] = {
            0, rig.FrameAddress(), rig.FrameAddress() + 8, reinterpret_cast<std::uint64_t>(rig.memory), 0xDEADBEEF, ~0ull, rig.texture->id};
        for (int round = 0; round < 400; ++round) {
            auto list = rig.device->GetQueue()->BeginArguments(rig.kernel, 32);
            // From 0 to 6 arguments where the signature has 4, so short and long lists both occur.
            const int n = int(random() % 7);
            for (int i = 0; i < n; ++i) {
                std::uint8_t bytes[32];
                for (auto& b : bytes) b = std::uint8_t(random());
                const std::uint64_t value = candidates[random() % 7];
                SImage image{candidates[random() % 7],     std::uint32_t(random() % 10), std::uint32_t(random() % 6),
                             std::uint32_t(random() % 12), std::uint32_t(random() % 3),  std::uint32_t(random() % 4)};
                switch (random() % 4) {
                    case 0:
                        list->PushMemory(KG::DeviceAddress(value), std::uint32_t(random() % 2));
                        break;
                    case 1:
                        list->PushTexture(random() % 2 ? rig.texture : nullptr);
                        break;
                    case 2:
                        list->PushImage(&image);
                        break;
                    default: {
                        // The first 8 bytes become a candidate address, so an 8-byte push can pass
                        // for a real memory or texture word. The rest stays random.
                        std::memcpy(bytes, &value, 8);
                        // Size 3 matches no element of the signature; the alignment runs over the
                        // powers of two from 1 to 16.
                        const std::uint32_t sizes[] = {4, 8, 16, 3};
                        list->PushBytes(bytes, sizes[random() % 4], 1u << (random() % 5));
                    }
                }
            }
            list->Finish();
            const std::uint32_t grids[] = {0, 1, 2, 0x80000000u};
            // The second index stops at 2, so the 2^31 side turns up in the first dimension alone.
            const KG::Status s = rig.device->GetQueue()->Launch(rig.kernel, list, grids[random() % 4], grids[random() % 3], 1, 1, nullptr);
            // The statuses for a bad device, an unfinished list and a protected frame are left out
            // on purpose: the APIs are valid, each list is finished, and the frame is not
            // protected.
            const KG::Status documented[] = {KG::kSuccess,
                                             KG::kErrorArgumentMismatch,
                                             KG::kErrorInvalidMemory,
                                             KG::kErrorInvalidHandle,
                                             KG::kErrorInvalidLaunchSize,
                                             KG::kErrorInvalidValue};
            EXPECT_NE(std::find(std::begin(documented), std::end(documented), s), std::end(documented)) << s;
        }
    }
}

TEST(KestrelGlobals, CUDAErrorTextsAndTheLoadGlobalReport) {
    EXPECT_EQ(KG::GetCUDAErrorString(500), "CUDA_ERROR_NOT_FOUND");
    EXPECT_EQ(KG::GetCUDAErrorString(12345), "CUDA_ERROR_UNKNOWN");
    EXPECT_EQ(KG::GetCUDAErrorMessage(700, "cuModuleGetGlobal"),
              "cuModuleGetGlobal failed: an illegal memory access was encountered (CUDA_ERROR_ILLEGAL_ADDRESS)");
    EXPECT_FALSE(KG::GetCUDAErrorNeedsAssert(500));
    EXPECT_TRUE(KG::GetCUDAErrorNeedsAssert(700));

    KG::RegisterModuleGlobal("GlobalTest", "known", 16);
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(0);
    // The successful load and the one with an unknown module come before the captures are set up,
    // so what is captured stems from the two failures below.
    EXPECT_NE(KG::LoadGlobal(device, "GlobalTest", "known"), 0u);
    EXPECT_EQ(KG::LoadGlobal(device, "NoSuchModule", "known"), 0u);

    std::vector<moxcore::debug::AssertReport> asserts;
    // The sink writes to the local vector by reference, so the previous sink has to be put back
    // before the vector goes away.
    auto previous = moxcore::debug::SetAssertSink([&](const moxcore::debug::AssertReport& r) { asserts.push_back(r); });
    moxcore::logging::LogCapture logs;
    moxcore::debug::TraceCapture traces;
    // The brief line is traced at level 5 and would be missing at a lower setting.
    moxcore::debug::SetTraceLevel("KG.CUDAError", 5);
    // Fails the next driver call with 700, an error that both logs and asserts, although the
    // symbol exists.
    device->InjectFault(KG::Op::DriverCall, 1, 700);
    EXPECT_EQ(KG::LoadGlobal(device, "GlobalTest", "known"), 0u);
    // The brief form when no full log is wanted; a missing symbol asserts nothing.
    KG::SetCUDAErrorNeedsLog(false);
    EXPECT_EQ(KG::LoadGlobal(device, "GlobalTest", "unknown"), 0u);
    // A process-wide switch, set back to true so that later tests get the full log again.
    KG::SetCUDAErrorNeedsLog(true);
    moxcore::debug::ClearTraceLevel("KG.CUDAError");
    moxcore::debug::SetAssertSink(previous);

    const auto messages = logs.GetMessages();
    // The two failures give one log entry and two trace lines: the brief form used for the missing
    // symbol goes to the trace alone.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].category, "KG.CUDAError");
    EXPECT_EQ(messages[0].message, "CUDA Error");
    EXPECT_EQ(messages[0].fields[0].json, "\"CUDA_ERROR_ILLEGAL_ADDRESS\"");
    EXPECT_EQ(messages[0].file, "CUDAModuleUtils");
    EXPECT_EQ(messages[0].line, 45);
    EXPECT_EQ(messages[0].function, "KG::LoadGlobal");
    const auto lines = traces.GetLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].message,
              "CUDA Error, result: \"CUDA_ERROR_ILLEGAL_ADDRESS\", detail: \"cuModuleGetGlobal failed: an illegal memory access was "
              "encountered (CUDA_ERROR_ILLEGAL_ADDRESS)\"\r\n");
    EXPECT_EQ(lines[1].level, 5);
    EXPECT_EQ(
        lines[1].message,
        "CUDA Error: result: CUDA_ERROR_NOT_FOUND, detail: cuModuleGetGlobal failed: named symbol not found (CUDA_ERROR_NOT_FOUND)\r\n");
    // Error 700 asserts and error 500 does not, as GetCUDAErrorNeedsAssert said above.
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0].condition, "!KG::GetCUDAErrorNeedsAssert(cuResult)");
    EXPECT_EQ(asserts[0].line, 45);
}

TEST(KestrelTextures, BindCopyAndImageFormats) {
    auto device = std::make_shared<KG::Device>();
    // Exactly 4 by 4 pixels of four floats, 256 bytes, so one row more is already too much.
    void* memory = device->GetDeviceMemoryAllocator()->Allocate(4 * 4 * 16, 0, 0);
    KG::TextureRef t;
    EXPECT_EQ(KG::BindTexture(device, reinterpret_cast<KG::DeviceAddress>(memory), 0, 4, 4, moxmediatypes::kPixelFormat_DeviceFloatA, t),
              KG::kSuccess);
    EXPECT_EQ(t->rowBytes, 64u);
    // Five rows of 64 bytes need 320 of the 256 available.
    EXPECT_EQ(KG::BindTexture(device, reinterpret_cast<KG::DeviceAddress>(memory), 0, 4, 5, moxmediatypes::kPixelFormat_DeviceFloatA, t),
              KG::kErrorInvalidMemory);
    // Both volumes fill the buffer to the last byte: 2 * 2 * 4 pixels at 16 bytes and 4 * 4 * 2
    // pixels at 8 bytes are 256 each.
    EXPECT_EQ(KG::Bind3DTexture(device, reinterpret_cast<KG::DeviceAddress>(memory), 2, 2, 4, moxmediatypes::kPixelFormat_DeviceFloatA, t),
              KG::kSuccess);
    EXPECT_EQ(KG::Bind3DTexture(device, reinterpret_cast<KG::DeviceAddress>(memory), 4, 4, 2, moxmediatypes::kPixelFormat_DeviceHalfA, t),
              KG::kSuccess);
    EXPECT_EQ(t->bytesPerSample, 2u);

    opencl::cl_image_format format;
    ASSERT_TRUE(KG::GetCLImageFormat(moxmediatypes::kPixelFormat_DeviceHalfA, format));
    EXPECT_EQ(format.image_channel_data_type, opencl::CL_HALF_FLOAT);
    ASSERT_TRUE(KG::GetCLImageFormat(moxmediatypes::kPixelFormat_DeviceFloatA, format));
    EXPECT_EQ(format.image_channel_data_type, opencl::CL_FLOAT);
    // The image below is created from this same variable, so the refused format must leave the
    // float description in place.
    EXPECT_FALSE(KG::GetCLImageFormat(moxmediatypes::kPixelFormat_BGRA_4444_8u, format));

    const auto& cl = device->GetOpenCLDriver();
    opencl::cl_image_desc desc;
    desc.image_width = 4;
    desc.image_height = 4;
    // Starts at a value other than CL_SUCCESS, so the check after the call shows that the driver
    // wrote it.
    opencl::cl_int result = 1;
    opencl::cl_mem image = cl.clCreateImage(device->GetCLDevice(), &format, &desc, &result);
    ASSERT_EQ(result, opencl::CL_SUCCESS);
    std::vector<float> values(64);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i);
    std::memcpy(memory, values.data(), 256);
    // A two-dimensional image takes a depth of 1 in its region. The second region is 5 pixels wide
    // on an image of 4.
    const std::size_t origin[3] = {0, 0, 0}, region[3] = {4, 4, 1}, tooFar[3] = {5, 4, 1};
    EXPECT_EQ(cl.clEnqueueCopyBufferToImage(device->GetCLQueue(), reinterpret_cast<std::uint64_t>(memory), image, 0, origin, region),
              opencl::CL_SUCCESS);
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(KG::GetCLImageTexture(image)->memory), values.data(), 256), 0);
    EXPECT_EQ(cl.clEnqueueCopyBufferToImage(device->GetCLQueue(), reinterpret_cast<std::uint64_t>(memory), image, 0, origin, tooFar),
              opencl::CL_INVALID_VALUE);
    // Reading 256 bytes from offset 16 ends at 272, past the buffer. The fault lies with the
    // source memory here, hence another error than for the region outside the image.
    EXPECT_EQ(cl.clEnqueueCopyBufferToImage(device->GetCLQueue(), reinterpret_cast<std::uint64_t>(memory), image, 16, origin, region),
              opencl::CL_INVALID_MEM_OBJECT);
    EXPECT_EQ(cl.clReleaseMemObject(image), opencl::CL_SUCCESS);
    char extensions[128] = {};
    EXPECT_EQ(cl.clGetDeviceInfo(device->GetCLDevice(), opencl::CL_DEVICE_EXTENSIONS, sizeof extensions, extensions, nullptr),
              opencl::CL_SUCCESS);
    EXPECT_NE(std::strstr(extensions, "cl_khr_fp16"), nullptr);
}

TEST(PictonFrames, FramesLiveInDeviceMemoryAndCopy) {
    auto device = std::make_shared<KG::Device>();
    SB::VideoFrameRef a, b, half;
    ASSERT_EQ(PN::CreateGPUVideoFrame(device, 3, 2, moxmediatypes::kPixelFormat_DeviceFloatA, a), PN::kSuccess);
    ASSERT_EQ(PN::CreateGPUVideoFrame(device, 3, 2, moxmediatypes::kPixelFormat_DeviceFloatA, b), PN::kSuccess);
    ASSERT_EQ(PN::CreateGPUVideoFrame(device, 3, 2, moxmediatypes::kPixelFormat_DeviceHalfA, half), PN::kSuccess);
    // Three pixels at 8 bytes make 24, so rows are not padded.
    EXPECT_EQ(SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(half)->GetRowBytes(), 24u);
    SB::VideoFrameRef none;
    EXPECT_EQ(PN::CreateGPUVideoFrame(device, 3, 2, moxmediatypes::kPixelFormat_BGRA_4444_8u, none), PN::kErrorUnsupportedFormat);
    EXPECT_EQ(PN::CreateGPUVideoFrame(device, 0, 2, moxmediatypes::kPixelFormat_DeviceFloatA, none), PN::kErrorInvalidArgument);
    auto* gpu = SB::QueryInterface<PN::IHardwareResidentBufferAccessVideoFrame>(a);
    ASSERT_TRUE(gpu);
    EXPECT_TRUE(device->IsAllocated(gpu->GetBufferHandle(), gpu->GetBufferSize()));
    auto* data = reinterpret_cast<float*>(gpu->GetBufferHandle());
    // 3 * 2 pixels with 4 floats each are 24 values, the 96 bytes compared after the copy.
    for (int i = 0; i < 24; ++i) data[i] = float(i);
    const moxmediatypes::color::ColorSpace rec709{moxmediatypes::color::ColorSpace::kRec709};
    EXPECT_EQ(PN::GPUFrameManipulators::CopyFrame(a, rec709, b, rec709), PN::kSuccess);
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(b)->GetDeviceAddress()), data, 96), 0);
    // Both failed creations left this reference empty, and copying into it must report an error;
    // any negative status will do.
    EXPECT_LT(PN::GPUFrameManipulators::CopyFrame(a, rec709, none, rec709), 0);
    const auto live = device->GetLiveAllocationCount();
    // Dropping the last reference frees the frame's device memory, so data must not be used from
    // here on.
    a.reset();
    EXPECT_EQ(device->GetLiveAllocationCount(), live - 1);
}

TEST(KestrelDriver, BoxCopiesTextureReferencesAndLoadedMemory) {
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(0);
    // Four rows of 64 bytes against source rows of 48: the differing pitches show that each side
    // is stepped by its own.
    auto* dst = static_cast<std::uint8_t*>(device->GetDeviceMemoryAllocator()->Allocate(4 * 64, 0, 0));
    std::vector<std::uint8_t> src(4 * 48);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::uint8_t(i);
    cuda::CUDA_MEMCPY3D copy;
    copy.srcHost = src.data();
    copy.srcPitch = 48;
    copy.dstDevice = reinterpret_cast<std::uint64_t>(dst);
    copy.dstPitch = 64;
    copy.WidthInBytes = 48;
    copy.Height = 2;
    copy.Depth = 2;
    const auto& cu = device->GetCUDADriver();
    ASSERT_EQ(cu.cuMemcpy3DAsync(&copy, device->GetCUDAStream()), cuda::CUDA_SUCCESS);
    // Checks the last row, the second of slice 1. With 2 rows per slice it is row 3 on both sides,
    // at byte 192 in the target and 144 in the source.
    EXPECT_EQ(std::memcmp(dst + 3 * 64, src.data() + 3 * 48, 48), 0);
    copy.Depth = 3;  // one row past the memory
    EXPECT_EQ(cu.cuMemcpy3DAsync(&copy, device->GetCUDAStream()), cuda::CUDA_ERROR_ILLEGAL_ADDRESS);
    EXPECT_EQ(cu.cuMemcpy3DAsync(&copy, nullptr), cuda::CUDA_ERROR_INVALID_VALUE);

    // Registering a kernel is what makes its module known to FindModule; the entry is not launched
    // here, so it needs no function.
    KG::RegisterKernel("TexRefModule", "Entry", KG::KernelSignature{}, nullptr);
    const KG::ModuleHandle module = device->FindModule("TexRefModule");
    ASSERT_TRUE(module);
    EXPECT_EQ(device->FindModule("NoSuchModule"), nullptr);
    cuda::CUtexref ref = nullptr, again = nullptr;
    ASSERT_EQ(cu.cuModuleGetTexRef(&ref, module, "texture0_RECT"), cuda::CUDA_SUCCESS);
    ASSERT_EQ(cu.cuModuleGetTexRef(&again, module, "texture0_RECT"), cuda::CUDA_SUCCESS);
    // Asking twice for one name gives the same reference, so settings made through either apply to
    // both.
    EXPECT_EQ(ref, again);
    cuda::CUDA_ARRAY_DESCRIPTOR desc;
    EXPECT_EQ(cu.cuTexRefSetAddress2D(ref, &desc, copy.dstDevice, 64), cuda::CUDA_SUCCESS);
    EXPECT_EQ(cu.cuTexRefSetAddressMode(ref, 0, cuda::CU_TR_ADDRESS_MODE_CLAMP), cuda::CUDA_SUCCESS);
    EXPECT_EQ(cu.cuTexRefSetAddressMode(ref, 3, cuda::CU_TR_ADDRESS_MODE_CLAMP), cuda::CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(cu.cuTexRefSetFilterMode(ref, cuda::CU_TR_FILTER_MODE_POINT), cuda::CUDA_SUCCESS);
    EXPECT_EQ(cu.cuTexRefSetFlags(nullptr, 0), cuda::CUDA_ERROR_INVALID_VALUE);

    std::shared_ptr<void> loaded;
    // The shared pointer owns the device memory; resetting it below lowers the live count by one.
    ASSERT_EQ(KG::LoadDeviceMemory(device, src.data(), src.size(), loaded), KG::kSuccess);
    EXPECT_TRUE(device->IsAllocated(reinterpret_cast<KG::DeviceAddress>(loaded.get()), src.size()));
    EXPECT_EQ(std::memcmp(loaded.get(), src.data(), src.size()), 0);
    const auto live = device->GetLiveAllocationCount();
    loaded.reset();
    EXPECT_EQ(device->GetLiveAllocationCount(), live - 1);
    // The copy fails after the memory for it is allocated. The status comes back as injected, the
    // pointer stays empty and the live count does not grow, so the block was given back.
    device->InjectFault(KG::Op::CopyHostToDevice, 1, -3);
    EXPECT_EQ(KG::LoadDeviceMemory(device, src.data(), src.size(), loaded), -3);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(device->GetLiveAllocationCount(), live - 1);
    EXPECT_EQ(KG::SingleChannelBlur(device, 0, 0, 1, 1, 4, 1.0f), KG::kErrorNotSupported);
}

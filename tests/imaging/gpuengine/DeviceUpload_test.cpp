/*
 * Tests the two ways parameters reach a device: uniform blocks, which go through staging memory
 * into a buffer kept in the device's asset cache, and colour parameters, which go to a module
 * global or to a buffer, depending on the API. The checks rest on the CPU device's own counters of
 * calls, live allocations and held events, so they can tell a cache hit from a second copy. Faults
 * injected into single operations drive the failure paths. Log and trace captures compare the
 * reports word for word.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "imaging/gpuengine/detail/VxDeviceUpload.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "platform/kestrel/KgAssetCache.h"
#include "platform/kestrel/KgGlobals.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/moxcore/MoxTrace.h"

using namespace Tintora;

namespace {

std::shared_ptr<KG::Device> MakeDevice(i32 api = 3, u32 vendor = 3) {
    auto d = std::make_shared<KG::Device>();
    d->SetAPI(api);
    d->SetVendor(vendor);
    return d;
}

// Makes n vectors of four floats that count up from base, so a misplaced float shows in a
// comparison: Block(2, 7) holds 7 to 14.
std::vector<f32> Block(u32 n, f32 base = 1.0f) {
    std::vector<f32> v(4 * n);
    for (u32 i = 0; i < v.size(); ++i) v[i] = base + f32(i);
    return v;
}

std::shared_ptr<KG::ColorConvertParams> Params() {
    auto p = std::make_shared<KG::ColorConvertParams>();
    p->transferCode = 3;
    return p;
}

}  // namespace

TEST(UniformUpload, EqualBlocksShareOneBufferAndOneCopy) {
    auto device = MakeDevice();
    const auto a = Block(3);
    auto first = UploadShaderParameters(device, a.data(), 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::memcmp(first.get(), a.data(), 48), 0);
    EXPECT_EQ(device->GetCallCount(KG::Op::CopyHostToDevice), 1u);
    // Taken after the first upload, so it includes the staging and uniform memory; the second
    // upload has to leave the sum as it is.
    const auto allocations = device->GetCallCount(KG::Op::AllocateDevice) + device->GetCallCount(KG::Op::AllocateHost);

    // The block is a new vector at another address, so the hit must come from the contents and not
    // from the pointer.
    auto again = UploadShaderParameters(device, Block(3).data(), 3);
    EXPECT_EQ(again, first);
    EXPECT_EQ(device->GetCallCount(KG::Op::CopyHostToDevice), 1u);
    // A hit allocates nothing on the device.
    EXPECT_EQ(device->GetCallCount(KG::Op::AllocateDevice) + device->GetCallCount(KG::Op::AllocateHost), allocations);

    auto changed = Block(3);
    // Element 5 is 6.0, where neighbouring floats lie about 4.8e-7 apart, so adding 1e-6 moves it
    // by two steps instead of being rounded away.
    changed[5] += 1e-6f;
    auto other = UploadShaderParameters(device, changed.data(), 3);
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(device->GetCallCount(KG::Op::CopyHostToDevice), 2u);
    // The staging memory went back; the two uniform buffers stay cached.
    EXPECT_EQ(KG::GetDeviceAssetCache(device)->GetEntryCount(), 2u);
    EXPECT_EQ(device->GetLiveAllocationCount(), 2u + 0u);
}

TEST(UniformUpload, TheCountIsPartOfTheKey) {
    const auto two = Block(2);
    // Both keys start from the same address. If the calls shared a buffer, the second would get 16
    // bytes where it needs 32.
    EXPECT_NE(UniformCacheKey(two.data(), 1), UniformCacheKey(two.data(), 2));
    auto device = MakeDevice();
    auto one = UploadShaderParameters(device, two.data(), 1);
    auto both = UploadShaderParameters(device, two.data(), 2);
    ASSERT_TRUE(one && both);
    EXPECT_NE(one, both);
    EXPECT_EQ(KG::GetDeviceAssetCache(device)->GetEntryCount(), 2u);
}

TEST(UniformUpload, EveryFailureGivesEmptyAndCachesNothing) {
    const auto block = Block(2);
    struct SCase {
        KG::Op op;
        KG::Status status;
    };
    // The last two faults name an error status; the first three carry 0 and must still give an
    // empty result.
    const SCase cases[] = {
        {KG::Op::AllocateHost, 0}, {KG::Op::AllocateDevice, 0}, {KG::Op::Map, 0}, {KG::Op::Unmap, -31}, {KG::Op::CopyHostToDevice, -32}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(int(c.op));
        // A new device for each case starts with an empty cache and counters at zero, so one fault
        // cannot affect the next case.
        auto device = MakeDevice();
        device->InjectFault(c.op, 1, c.status);
        EXPECT_FALSE(UploadShaderParameters(device, block.data(), 2));
        EXPECT_EQ(KG::GetDeviceAssetCache(device)->GetEntryCount(), 0u);
        // Nothing leaks on the failing path.
        EXPECT_EQ(device->GetLiveAllocationCount(), 0u);
        // The next upload goes through.
        EXPECT_TRUE(UploadShaderParameters(device, block.data(), 2));
    }
    auto device = MakeDevice();
    EXPECT_FALSE(UploadShaderParameters(device, block.data(), 0));
    EXPECT_FALSE(UploadShaderParameters(device, nullptr, 2));
    EXPECT_FALSE(UploadShaderParameters(nullptr, block.data(), 2));
    device->SetAPI(5);
    EXPECT_FALSE(UploadShaderParameters(device, block.data(), 2));
    // Bad arguments are turned away before the cache is searched, so none of the four calls above
    // reaches AssetFind.
    EXPECT_EQ(device->GetCallCount(KG::Op::AssetFind), 0u);
}

TEST(UniformUpload, LargeBlocksUpload) {
    auto device = MakeDevice();
    const u64 n = u64(1) << 20;
    std::vector<f32> big(4 * n, 0.25f);
    // 2^20 vectors of 16 bytes make 16 MiB. Only the last float differs, so finding 9 at index 4n
    // - 1 shows that the copy reached the end.
    big.back() = 9.0f;
    auto buffer = UploadShaderParameters(device, big.data(), n);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(static_cast<const f32*>(buffer.get())[4 * n - 1], 9.0f);
}

TEST(UniformUpload, TracesTheInsertWithItsKeyAndSize) {
    moxcore::debug::TraceCapture capture;
    // The level has to be set before the upload, or the insert would leave no line to capture. It
    // outlives the device, so it is cleared again below.
    moxcore::debug::SetTraceLevel("QUORAN", 10);
    auto device = MakeDevice();
    const auto block = Block(2, 7.0f);
    ASSERT_TRUE(UploadShaderParameters(device, block.data(), 2));
    ASSERT_TRUE(UploadShaderParameters(device, block.data(), 2));  // a hit: no trace
    moxcore::debug::ClearTraceLevel("QUORAN");
    const auto lines = capture.GetLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "QUORAN");
    EXPECT_EQ(lines[0].level, 10);
    EXPECT_EQ(lines[0].message,
              "Inserting parameters to AssetCache " + UniformCacheKey(block.data(), 2).ToHexString() + " size 32 bytes\r\n");
}

TEST(UniformUpload, StagingMemoryLivesUntilItsEventIsReleased) {
    auto device = MakeDevice();
    device->SetHoldEvents(true);
    const auto block = Block(4);
    auto buffer = UploadShaderParameters(device, block.data(), 4);
    ASSERT_TRUE(buffer);
    // The upload is complete (the queue ran the copy) ...
    EXPECT_EQ(std::memcmp(buffer.get(), block.data(), 64), 0);
    // ... while the staging memory waits for the copy's event.
    EXPECT_EQ(device->GetLiveAllocationCount(), 2u);
    // Two allocations are live here, the uniform buffer and the staging memory. Releasing the
    // events frees the second and leaves the cached buffer.
    EXPECT_GE(device->GetHeldEventCount(), 1u);
    device->ReleaseHeldEvents();
    EXPECT_EQ(device->GetLiveAllocationCount(), 1u);
}

TEST(ColorUpload, CUDADevicesLookTheGlobalUpOncePerContext) {
    KG::RegisterModuleGlobal("UploadTestModule", "inColorConvertParams", sizeof(KG::ColorConvertParams));
    auto device = MakeDevice(0, 3);
    const auto key = moxcore::utility::Guid::Generate();
    std::shared_ptr<void> buffer;
    ASSERT_EQ(UploadColorParams("UploadTestModule", device, key, Params(), buffer), KG::kSuccess);
    ASSERT_TRUE(buffer);
    const u64 global = KG::LoadGlobal(device, "UploadTestModule", "inColorConvertParams");
    // On this API the returned pointer is the module's global itself, so the colour parameters are
    // written in place.
    EXPECT_EQ(reinterpret_cast<u64>(buffer.get()), global);
    EXPECT_EQ(static_cast<const KG::ColorConvertParams*>(buffer.get())->transferCode, 3u);
    // Read after the direct LoadGlobal above, so that a look-up made by the test itself is already
    // in the baseline.
    const auto lookups = device->GetCallCount(KG::Op::LoadGlobal);
    ASSERT_EQ(UploadColorParams("UploadTestModule", device, key, Params(), buffer), KG::kSuccess);
    EXPECT_EQ(device->GetCallCount(KG::Op::LoadGlobal), lookups);
    // The remembered address belongs to one context, so a new context must cost exactly one more
    // look-up.
    device->SetContextID(device->GetContextID() + 1);
    ASSERT_EQ(UploadColorParams("UploadTestModule", device, key, Params(), buffer), KG::kSuccess);
    EXPECT_EQ(device->GetCallCount(KG::Op::LoadGlobal), lookups + 1);
}

TEST(ColorUpload, ModulesKeepTheirOwnGlobals) {
    KG::RegisterModuleGlobal("ModuleA", "inColorConvertParams", sizeof(KG::ColorConvertParams));
    KG::RegisterModuleGlobal("ModuleB", "inColorConvertParams", sizeof(KG::ColorConvertParams));
    auto device = MakeDevice(0, 3);
    device->SetIndex(2);
    const auto key = moxcore::utility::Guid::Generate();
    std::shared_ptr<void> a, b;
    ASSERT_EQ(UploadColorParams("ModuleA", device, key, Params(), a), KG::kSuccess);
    ASSERT_EQ(UploadColorParams("ModuleB", device, key, Params(), b), KG::kSuccess);
    // The global has the same name in both modules. An address remembered by name alone would send
    // ModuleB's parameters into ModuleA's memory.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(reinterpret_cast<u64>(b.get()), KG::LoadGlobal(device, "ModuleB", "inColorConvertParams"));
}

TEST(ColorUpload, OtherAPIsCopyWithAddressZero) {
    auto device = MakeDevice(1, 2);
    std::shared_ptr<void> buffer;
    ASSERT_EQ(UploadColorParams("ColorCurves", device, moxcore::utility::Guid::Generate(), Params(), buffer), KG::kSuccess);
    EXPECT_EQ(device->GetCallCount(KG::Op::CopyColorParams), 1u);
    // No look-up reaches the driver on API 1.
    EXPECT_EQ(device->GetCallCount(KG::Op::FindModule), 0u);
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(device->IsAllocated(reinterpret_cast<KG::DeviceAddress>(buffer.get()), sizeof(KG::ColorConvertParams)));

    // A null colour record fails without a crash.
    EXPECT_LT(UploadColorParams("ColorCurves", device, moxcore::utility::Guid(), nullptr, buffer), 0);
    // The variable still held the buffer from the first call, so a failed upload must also clear
    // what the caller passed in.
    EXPECT_FALSE(buffer);

    // Outside the slots: nothing touched.
    device->SetAPI(7);
    EXPECT_EQ(UploadColorParams("ColorCurves", device, moxcore::utility::Guid(), Params(), buffer), kNotLaunched);
    // The two copies are the good one and the one with the null record, which fails inside the
    // copy; the call on API 7 adds none.
    EXPECT_EQ(device->GetCallCount(KG::Op::CopyColorParams), 2u);
}

TEST(ColorUpload, AFailedCopyWritesTheThreeReportsExactly) {
    auto device = MakeDevice(0, 3);
    device->InjectFault(KG::Op::CopyColorParams, 1, -5);
    moxcore::logging::LogCapture logs;
    moxcore::debug::TraceCapture traces;
    // The two categories get different levels, 3 and 7, so the captured lines show that each trace
    // is written at its own category's level.
    moxcore::debug::SetTraceLevel("moxcore.StructuredLogging", 3);
    moxcore::debug::SetTraceLevel("QUORAN", 7);
    std::shared_ptr<void> buffer;
    EXPECT_EQ(UploadColorParams("ColorCurves", device, moxcore::utility::Guid(), Params(), buffer), -5);
    moxcore::debug::ClearTraceLevel("moxcore.StructuredLogging");
    moxcore::debug::ClearTraceLevel("QUORAN");

    const auto messages = logs.GetMessages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    EXPECT_EQ(m.level, 3);
    EXPECT_EQ(m.category, "moxcore.StructuredLogging");
    EXPECT_EQ(m.message, "Error: CopyColorParams API failed");
    ASSERT_EQ(m.fields.size(), 2u);
    EXPECT_EQ(m.fields[0].name, "result");
    // Field values are JSON text: the number stands bare, while the vendor name below carries its
    // quotes, which also appear in the first trace line.
    EXPECT_EQ(m.fields[0].json, "-5");
    EXPECT_EQ(m.fields[1].name, "vendor");
    EXPECT_EQ(m.fields[1].json, "\"NVIDIA\"");
    // File and line are matched as fixed values, so the report has to keep them wherever the
    // upload code itself sits.
    EXPECT_EQ(m.file, "VxKGCompositingEngine");
    EXPECT_EQ(m.line, 903);
    EXPECT_LE(m.stack.size(), 10u);
    EXPECT_GT(m.timeMicroseconds, 0);

    const auto lines = traces.GetLines();
    // The order is part of the check: the structured line comes first, then the plain one that
    // names the module.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].category, "moxcore.StructuredLogging");
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].message, "Error: CopyColorParams API failed, result: -5, vendor: \"NVIDIA\"\r\n");
    EXPECT_EQ(lines[1].category, "QUORAN");
    EXPECT_EQ(lines[1].level, 7);
    EXPECT_EQ(lines[1].message, "CopyColorParams API in ColorCurves failed with result -5 for vendor NVIDIA\r\n");
}

TEST(ColorUpload, TraceSitesAskAgainOnlyAfterTheChangeCountMoved) {
    auto device = MakeDevice(1, 3);
    std::shared_ptr<void> buffer;
    device->InjectFault(KG::Op::CopyColorParams, 1, -5);
    UploadColorParams("ColorCurves", device, moxcore::utility::Guid(), Params(), buffer);
    // The first failure lets the trace sites ask for their levels and remember the answers. The
    // second repeats it with no level changed, so the count must stand still.
    const auto asked = moxcore::debug::TraceEnabledCallCount();
    device->InjectFault(KG::Op::CopyColorParams, 1, -5);
    UploadColorParams("ColorCurves", device, moxcore::utility::Guid(), Params(), buffer);
    EXPECT_EQ(moxcore::debug::TraceEnabledCallCount(), asked);
    // Any level change counts, even for a category these sites do not use, so the next failure has
    // to ask again.
    moxcore::debug::SetTraceLevel("Unrelated", 1);
    // A fault serves one copy, so it is set anew before each upload; without a failure the trace
    // sites would not be reached.
    device->InjectFault(KG::Op::CopyColorParams, 1, -5);
    UploadColorParams("ColorCurves", device, moxcore::utility::Guid(), Params(), buffer);
    EXPECT_GT(moxcore::debug::TraceEnabledCallCount(), asked);
    moxcore::debug::ClearTraceLevel("Unrelated");
}

/*
 * Checks how typed argument records become kernel pushes, and what happens when a launch is
 * refused or fails. Each record kind is described by a string with one letter per push, and the
 * tests compare the recorded pushes with it letter by letter. Record mode captures the pushes
 * without running the kernel; they are then replayed in Run mode, whole or with one change,
 * against the kind's signature. A run counter shows whether the kernel was really entered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"

using namespace Tintora;
using vxtest::SDeviceRig;

namespace {

// Shared by all tests in the program, so each one notes the value before it launches and compares
// against that.
std::atomic<u32> g_kernelRuns{0};
void CountRun(const KG::LaunchContext&, u32, u32) { g_kernelRuns.fetch_add(1); }

// What each kind pushes, written from the field tables: M memory, T
// texture, D image written, S image read, U integer, P the pixel format's
// flag, F float, V vector.
struct SKind {
    const char* name;
    // Letter i describes push i, so the string fixes the order and the number of pushes as well as
    // their types.
    const char* fields;
    // Hides the record's type, so that kinds with different tags fit in one vector and one loop
    // can go through them.
    std::function<i32(SDeviceRig&, KG::KernelHandle)> launch;
    KG::KernelSignature signature;
};

template <class Tag>
SKind Kind(const char* name, const char* fields) {
    SKind k{name, fields, nullptr, KernelSignatureOf<Tag>()};
    // The tag comes in through the template, so the lambda captures nothing. The z sizes 7 and 9
    // match no other size here and would stand out if they reached the device.
    k.launch = [](SDeviceRig& rig, KG::KernelHandle kernel) {
        // The record is built anew for each launch and lives until LaunchKernel has returned.
        auto record = vxtest::MakeRecord<Tag>(rig);
        return LaunchKernel(rig.device, kernel, Tag{}, KernelDims{2, 3, 7}, KernelDims{4, 5, 9}, *record);
    };
    return k;
}

std::vector<SKind> AllKinds() {
    // To read an entry: "MMTUPUU" is two memory pushes, a texture, an integer, the format flag and
    // two more integers. A new field in a record needs its letter here at the same position.
    return {
        Kind<TextureArgs>("TextureArgs", "MMTUPUU"),
        Kind<TextureFlagsArgs>("TextureFlagsArgs", "MMTUPUUU"),
        Kind<ColorTextureFlagsArgs>("ColorTextureFlagsArgs", "MMMTUPUUU"),
        Kind<ExtraTextureArgs>("ExtraTextureArgs", "TMMTUPUU"),
        Kind<ExtraTextureFlagsArgs>("ExtraTextureFlagsArgs", "TMMTUPUUU"),
        Kind<TwoTextureArgs>("TwoTextureArgs", "TTMMTUPUU"),
        Kind<ImageArgs>("ImageArgs", "DSTMUPUUU"),
        Kind<ColorImageArgs>("ColorImageArgs", "DSTMMUPUUU"),
        Kind<ToneCurvesArgs>("ToneCurvesArgs", "DSTUPUUVU"),
        Kind<CurvesArgs>("CurvesArgs", "DSTTMUPUUU"),
        Kind<ColorCurvesArgs>("ColorCurvesArgs", "DSTTMMUPUUU"),
        Kind<GammaImageArgs>("GammaImageArgs", "DSMUPUUF"),
        Kind<ColorConvertImageArgs>("ColorConvertImageArgs", "DSMUPUU"),
        Kind<BlendArgs>("BlendArgs", "DSMUPUUF"),
        Kind<MaskBlendArgs>("MaskBlendArgs", "DSMMUPUUF"),
        Kind<SecondaryKeyArgs>("SecondaryKeyArgs", "TMMTPUUU"),
        Kind<ColorSecondaryKeyArgs>("ColorSecondaryKeyArgs", "TMMMTPUUU"),
    };
}

// Checks push i against letter c of a record made by vxtest::MakeRecord.
void ExpectPush(const SDeviceRig& rig, bool handles, const KG::PushRecord& p, char c, u32 i, u32 imageIndex,
                const std::vector<u64>& textureIDs, u32 textureIndex) {
    // The push bytes have no type, so values are copied out with memcpy instead of being read
    // through a cast pointer.
    auto word = [&] {
        u64 v;
        std::memcpy(&v, p.bytes, 8);
        return v;
    };
    auto u = [&] {
        u32 v;
        std::memcpy(&v, p.bytes, 4);
        return v;
    };
    switch (c) {
        case 'M':
            // Handle APIs take an address as a memory push with alignment 0; raw APIs take the
            // same 8 bytes as plain bytes aligned to 8. The value is the same on both.
            EXPECT_EQ(p.kind, handles ? KG::PushKind::Memory : KG::PushKind::Bytes);
            EXPECT_EQ(p.size, 8u);
            EXPECT_EQ(p.alignment, handles ? 0u : 8u);
            EXPECT_EQ(word(), rig.Memory(i));
            break;
        case 'T':
            // The rig has two textures and records use them in turn, hence the mask. In
            // "TTMMTUPUU" the texture pushes 0, 1 and 4 have texture indices 0, 1 and 2, and the
            // last wraps round to texture 0.
            EXPECT_EQ(p.kind, handles ? KG::PushKind::Texture : KG::PushKind::Bytes);
            EXPECT_EQ(p.size, 8u);
            EXPECT_EQ(p.alignment, 8u);
            // On the raw APIs the texture's first word: its id.
            EXPECT_EQ(word(), textureIDs[textureIndex & 1]);
            break;
        case 'D':
        case 'S': {
            EXPECT_EQ(p.kind, KG::PushKind::Image);
            EXPECT_EQ(p.size, 28u);
            // Image 0 is the written one, with access 2, and the next is read, with access 1. The
            // access word is the last of the 28 bytes, at offset 24, and is also checked on its
            // own against the letter.
            const DeviceImageArg want = rig.Image(imageIndex, imageIndex == 0 ? 2 : 1);
            EXPECT_EQ(std::memcmp(p.bytes, &want, 28), 0);
            u32 access;
            std::memcpy(&access, p.bytes + 24, 4);
            EXPECT_EQ(access, c == 'D' ? 2u : 1u);
            break;
        }
        case 'U':
            EXPECT_EQ(p.kind, KG::PushKind::Bytes);
            EXPECT_EQ(p.size, 4u);
            EXPECT_EQ(p.alignment, 4u);
            // The expected value depends on the position, so two swapped integers are noticed. In
            // "MMTUPUU" they are 103, 105 and 106.
            EXPECT_EQ(u(), 100 + i);
            break;
        case 'P':
            EXPECT_EQ(p.kind, KG::PushKind::Bytes);
            EXPECT_EQ(p.size, 4u);
            EXPECT_EQ(p.alignment, 4u);
            EXPECT_EQ(u(), 1u);  // 32-bit float frame
            break;
        case 'F': {
            EXPECT_EQ(p.size, 4u);
            EXPECT_EQ(p.alignment, 4u);
            f32 f;
            std::memcpy(&f, p.bytes, 4);
            // Position-dependent like the integers: in "DSMUPUUF" the float is push 7 and must be
            // 7.5.
            EXPECT_EQ(f, 0.5f + f32(i));
            break;
        }
        case 'V': {
            EXPECT_EQ(p.size, 16u);
            EXPECT_EQ(p.alignment, 16u);
            f32 v[4];
            std::memcpy(v, p.bytes, 16);
            // The vector counts up from its position: in "DSTUPUUVU" it is push 7 and holds 7 to
            // 10, of which the first and last are checked.
            EXPECT_EQ(v[0], f32(i));
            EXPECT_EQ(v[3], f32(i) + 3);
            break;
        }
        default:
            FAIL() << c;
    }
}

// The parameter is the API number. The engine is installed before each test body, ahead of any rig
// or launch.
class KernelRecords : public ::testing::TestWithParam<i32> {
protected:
    void SetUp() override { VxInstallDeviceEngine(); }
};

}  // namespace

TEST_P(KernelRecords, EveryKindPushesExactlyItsFieldTable) {
    const i32 api = GetParam();
    for (const SKind& kind : AllKinds()) {
        SCOPED_TRACE(kind.name);
        SDeviceRig rig(api);
        const auto kernel = KG::RegisterKernel("RecordTable", kind.name, kind.signature, &CountRun);
        rig.device->SetLaunchMode(KG::LaunchMode::Record);
        const u32 runs = g_kernelRuns.load();
        ASSERT_EQ(kind.launch(rig, kernel), KG::kSuccess);
        // Record mode must not enter the kernel, so the counter stands still although the launch
        // succeeds.
        EXPECT_EQ(g_kernelRuns.load(), runs);
        const auto records = rig.device->GetLaunchRecords();
        ASSERT_EQ(records.size(), 1u);
        const KG::LaunchRecord& r = records[0];
        EXPECT_STREQ(r.module, "RecordTable");
        EXPECT_STREQ(r.entry, kind.name);
        // x and y of grid and block; no z reaches the device.
        EXPECT_EQ(r.grid[0], 2u);
        EXPECT_EQ(r.grid[1], 3u);
        EXPECT_EQ(r.block[0], 4u);
        EXPECT_EQ(r.block[1], 5u);
        const std::string fields = kind.fields;
        // Has to stop the test on a mismatch, because the loop below uses the push index to read
        // the letters.
        ASSERT_EQ(r.pushCount, fields.size());
        const std::vector<u64> ids = {rig.textures[0]->id, rig.textures[1]->id};
        u32 images = 0, textures = 0;
        for (u32 i = 0; i < r.pushCount; ++i) {
            SCOPED_TRACE(i);
            const char c = fields[i];
            ExpectPush(rig, IsHandleAPI(api), r.pushes[i], c, i, images, ids, textures);
            // Counted after the check, so ExpectPush gets the number of images or textures before
            // this push, which is the index of the current one.
            images += c == 'D' || c == 'S';
            textures += c == 'T';
        }
    }
}

// Records a good launch of each kind, then replays it with one push missing, one too many, one
// resized or one realigned. Each change must be refused before the kernel is entered.
TEST_P(KernelRecords, ListsThatMissTheSignatureFailForEveryKind) {
    const i32 api = GetParam();
    for (const SKind& kind : AllKinds()) {
        SCOPED_TRACE(kind.name);
        SDeviceRig rig(api);
        const auto kernel = KG::RegisterKernel("MismatchTable", kind.name, kind.signature, &CountRun);
        rig.device->SetLaunchMode(KG::LaunchMode::Record);
        ASSERT_EQ(kind.launch(rig, kernel), KG::kSuccess);
        const KG::LaunchRecord good = rig.device->GetLaunchRecords().at(0);
        rig.device->SetLaunchMode(KG::LaunchMode::Run);

        // Replays the good pushes with one change.
        auto replay = [&](i32 drop, bool extra, i32 resize, i32 realign) {
            auto queue = rig.device->GetQueue();
            auto list = queue->BeginArguments(kernel, 32);
            for (u32 i = 0; i < good.pushCount; ++i) {
                if (i32(i) == drop) continue;
                const KG::PushRecord& p = good.pushes[i];
                // Copied for every push but used only for memory and texture pushes, whose first 8
                // bytes are the address or the texture's id.
                u64 w;
                std::memcpy(&w, p.bytes, 8);
                switch (p.kind) {
                    case KG::PushKind::Memory:
                        list->PushMemory(KG::DeviceAddress(w), 0);
                        break;
                    case KG::PushKind::Texture:
                        // A texture push needs the texture object, and the record holds only its
                        // id, so the id is matched with the rig's two textures.
                        list->PushTexture(w == rig.textures[0]->id ? rig.textures[0] : rig.textures[1]);
                        break;
                    case KG::PushKind::Image:
                        list->PushImage(p.bytes);
                        break;
                    case KG::PushKind::Bytes:
                        // Only byte pushes can be resized or realigned, so the index passed in has
                        // to name one. A 4-byte integer becomes 8 bytes long, or stays 4 bytes
                        // with alignment 8.
                        list->PushBytes(p.bytes, i32(i) == resize ? p.size * 2 : p.size, i32(i) == realign ? p.alignment * 2 : p.alignment);
                        break;
                }
            }
            if (extra) {
                const u32 one = 1;
                list->PushBytes(&one, 4, 4);
            }
            list->Finish();
            return queue->Launch(kernel, list, 1, 1, 1, 1, nullptr);
        };
        const std::string fields = kind.fields;
        // Every kind has at least one U, and a U is a byte push on both APIs, which makes the last
        // one a fit target. In "DSMUPUUF" it is push 6.
        const i32 lastU = i32(fields.rfind('U'));
        const u32 runs = g_kernelRuns.load();
        // The unchanged replay comes first as a control: it shows that the replay itself is
        // faithful, so the failures after it are due to the change. Its 1 by 1 grid enters the
        // kernel once.
        EXPECT_EQ(replay(-1, false, -1, -1), KG::kSuccess);
        EXPECT_EQ(g_kernelRuns.load(), runs + 1);
        EXPECT_EQ(replay(i32(fields.size()) - 1, false, -1, -1), KG::kErrorArgumentMismatch);
        EXPECT_EQ(replay(-1, true, -1, -1), KG::kErrorArgumentMismatch);
        EXPECT_EQ(replay(-1, false, lastU, -1), KG::kErrorArgumentMismatch);
        EXPECT_EQ(replay(-1, false, -1, lastU), KG::kErrorArgumentMismatch);
        // Still one run more than at the start: none of the four refused lists got as far as the
        // kernel.
        EXPECT_EQ(g_kernelRuns.load(), runs + 1);
    }
}

// One API of each sort: 1 takes addresses and textures as raw bytes, 3 takes them as handles. The
// names come out as API1 and API3.
INSTANTIATE_TEST_SUITE_P(RawAndHandleAPIs, KernelRecords, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<i32>& info) { return "API" + std::to_string(info.param); });

TEST(KernelLaunch, FailedSecondPushStopsThePushesFinishAndLaunch) {
    SDeviceRig rig(1);
    const auto kernel = KG::RegisterKernel("Launch", "Texture", KernelSignatureOf<TextureArgs>(), &CountRun);
    auto record = vxtest::MakeRecord<TextureArgs>(rig);
    // On API 1 every push of this record is a byte push.
    rig.device->InjectFault(KG::Op::PushBytes, 2, -77);
    const auto pushes = rig.device->GetCallCount(KG::Op::PushBytes);
    const u32 runs = g_kernelRuns.load();
    EXPECT_EQ(LaunchKernel(rig.device, kernel, TextureArgs{}, {1, 1, 1}, {1, 1, 1}, *record), -77);
    // Two calls, the good one and the failing one. The record has seven pushes, so the other five
    // were never tried.
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::PushBytes), pushes + 2);
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::Finish), 0u);
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::Launch), 0u);
    EXPECT_EQ(g_kernelRuns.load(), runs);
}

TEST(KernelLaunch, NullKernelAndUnknownDevicesAreNotLaunched) {
    SDeviceRig rig(3);
    auto record = vxtest::MakeRecord<TextureArgs>(rig);
    // A null kernel has its own error code and is turned away before an argument list is begun.
    EXPECT_EQ(LaunchKernel(rig.device, nullptr, TextureArgs{}, {1, 1, 1}, {1, 1, 1}, *record), i32(0xA00F0001u));
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::BeginArguments), 0u);
    EXPECT_TRUE(Failed(kNotLaunched));

    const auto kernel = KG::RegisterKernel("Launch", "Texture", KernelSignatureOf<TextureArgs>(), &CountRun);
    // Each pair is wrong in one respect: the first three have an API that is not accepted with
    // index 0, the last two the good API 3 with an index out of range.
    for (auto [api, index] : {std::pair<i32, u32>{-1, 0}, {5, 0}, {7, 0}, {3, 4}, {3, 0xFFFFFFFFu}}) {
        rig.device->SetAPI(api);
        rig.device->SetIndex(index);
        EXPECT_EQ(LaunchKernel(rig.device, kernel, TextureArgs{}, {1, 1, 1}, {1, 1, 1}, *record), kNotLaunched) << api << " " << index;
    }
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::BeginArguments), 0u);
}

TEST(KernelLaunch, HalfFloatFramesPassFlagZero) {
    EXPECT_EQ(NotHalfFloatFlag(moxmediatypes::kPixelFormat_DeviceHalfA), 0u);
    EXPECT_EQ(NotHalfFloatFlag(moxmediatypes::kPixelFormat_DeviceHalfX), 0u);
    EXPECT_EQ(NotHalfFloatFlag(moxmediatypes::kPixelFormat_DeviceFloatA), 1u);
    EXPECT_EQ(NotHalfFloatFlag(moxmediatypes::kPixelFormat_BGRA_4444_32f), 1u);
    // The image's flag is fixed when it is built.
    const DeviceImageArg image(0, 1, 1, 1, moxmediatypes::kPixelFormat_DeviceHalfA, 1);
    EXPECT_EQ(image.notHalf, 0u);

    SDeviceRig rig(1);
    const auto kernel = KG::RegisterKernel("Launch", "Texture", KernelSignatureOf<TextureArgs>(), &CountRun);
    rig.device->SetLaunchMode(KG::LaunchMode::Record);
    // The seven values follow the letters "MMTUPUU": the 0 in second place is the parameter buffer
    // and the half-float format stands for P.
    KernelArgs<TextureArgs> record(rig.Memory(0), 0, rig.textures[0], 4, moxmediatypes::kPixelFormat_DeviceHalfA, 4, 2);
    ASSERT_EQ(LaunchKernel(rig.device, kernel, TextureArgs{}, {1, 1, 1}, {1, 1, 1}, record), KG::kSuccess);
    const auto r = rig.device->GetLaunchRecords().at(0);
    // Both start at 7, a value neither check accepts, so a copy that did not happen could not pass
    // as the expected zero.
    u32 flag = 7, params = 7;
    std::memcpy(&flag, r.pushes[4].bytes, 4);
    EXPECT_EQ(flag, 0u);
    // No uniforms: a null parameter buffer.
    std::memcpy(&params, r.pushes[1].bytes, 4);
    EXPECT_EQ(params, 0u);
}

// A record shares ownership of its textures from construction on, with no launch needed. The weak
// pointers watch them without keeping them alive.
TEST(KernelLaunch, RecordsHoldTheirTexturesUntilDestroyed) {
    SDeviceRig rig(3);
    std::weak_ptr<KG::Texture> first = rig.textures[0], second = rig.textures[1];
    {
        KernelArgs<TwoTextureArgs> record(rig.textures[0], rig.textures[1], 0, 0, nullptr, 1, moxmediatypes::kPixelFormat_DeviceFloatA, 1,
                                          1);
        // From here on the rig no longer holds the textures, so only the record can keep them
        // alive; they go when the block ends and destroys it.
        rig.textures[0].reset();
        rig.textures[1].reset();
        EXPECT_FALSE(first.expired());
        EXPECT_FALSE(second.expired());
    }
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
}

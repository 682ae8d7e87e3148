// Lookup tables and LUT memory on the device: sizes, the transposed device
// copy and its key, and the binding with its asset-cache entry per API kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/gpuengine/detail/VxLookupTextures.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgAssetCache.h"
#include "platform/kestrel/KgGlobals.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/moxcore/MoxAssert.h"
#include "platform/moxcore/MoxTrace.h"

namespace {

using namespace Tintora;

// A cube of edge n takes n * n * n * 16 bytes and a curve of n entries n * 16. The result is 32
// bits wide, so a size past 4294967295 is answered with 0 rather than wrapped to a small,
// plausible number.
TEST(LookupTextures, ByteSizesIn64Bits) {
    EXPECT_EQ(LUTByteSize(33, true), 33u * 33 * 33 * 16);
    EXPECT_EQ(LUTByteSize(1024, false), 16384u);
    // 645 cubed times 16 is 4293378000, just under 2^32 = 4294967296. An edge of 646 gives
    // 4313378176 and is refused.
    EXPECT_EQ(LUTByteSize(645, true), 16u * 645 * 645 * 645);  // the largest that fits
    EXPECT_EQ(LUTByteSize(646, true), 0u);                     // would wrap
    EXPECT_EQ(LUTByteSize(0xFFFFFFFFu, false), 0u);
    CVx3DLUT t;
    ASSERT_TRUE(t.Allocate(17, true));
    EXPECT_EQ(LUTByteSize(t), 17u * 17 * 17 * 16);
    // A table that was never allocated counts as 0 bytes.
    EXPECT_EQ(LUTByteSize(CVx3DLUT()), 0u);
}

// A lookup table of rows rows whose entry e of row r holds (r, e, r + e, 1).
struct STable {
    CVxScriptParser script;
    CVxMetaDataStorage layer;
    CVxShaderLookupTable table{1};
    explicit STable(u32 rows) {
        std::string swizzle;
        // Channel r reads row min(r, rows - 1), so the highest row named is rows - 1. Three rows
        // give "0r,1g,2b,2a" and one row gives "0r,0g,0b,0a". The row count check below therefore
        // holds for 1 to 4 rows.
        for (u32 r = 0; r < 4; ++r) swizzle += (r ? "," : "") + std::to_string(std::min(r, rows - 1)) + "rgba"[r];
        EXPECT_TRUE(table.AddFunction(CVxShaderLookupTable::kHLSRange, swizzle.c_str(), "v0,v1,v2,v3"));
        Set(f64(rows));
        EXPECT_EQ(table.GetRowCount(), rows);
        // Has to follow Set, whose Update rebuilds the rows and would wipe the pattern.
        Overwrite();
    }
    // Rebuilds the rows from v0 = value (a new content key).
    void Set(f64 value) {
        char e[256];
        // Only v0.x carries the value and the other three stay 0. Set does not call Overwrite, so
        // after a later Set the rows no longer hold the (r, e, r + e, 1) pattern.
        for (int v = 0; v < 4; ++v) EXPECT_TRUE(script.SetVariable(("v" + std::to_string(v) + ".x").c_str(), e, v ? 0.0 : value));
        table.Update(&script, &layer, "Table", nullptr);
    }
    // Writes straight into the table's own storage without another Update, so the content key
    // stays the one the last Set produced.
    void Overwrite() {
        const u32 rows = table.GetRowCount();
        float* rowsData = const_cast<float*>(table.GetRows());
        for (u32 r = 0; r < rows; ++r)
            for (u32 i = 0; i < 1024; ++i) {
                // A row is 1024 entries of 4 floats, that is 4096 floats or 16384 bytes. Entry 2
                // of row 1 starts at float 4096 + 8 = 4104.
                float* p = rowsData + r * 4096 + i * 4;
                p[0] = f32(r);
                p[1] = f32(i);
                p[2] = f32(r + i);
                p[3] = 1;
            }
    }
};

TEST(LookupTextures, DeviceCopiesTransposeOnlyTablesOfSeveralRows) {
    auto device = std::make_shared<KG::Device>();
    STable three(3), one(1);
    std::shared_ptr<void> m = pvOnDevice(device, &three.table, true);
    ASSERT_NE(m, nullptr);
    const auto* f = static_cast<const f32*>(m.get());
    // Every seventh entry is enough, because each one carries its own row and index and a
    // misplaced one shows at once.
    for (u32 e = 0; e < 1024; e += 7)
        for (u32 r = 0; r < 3; ++r) {
            // In the transposed copy the three rows of one entry lie side by side, 48 bytes per
            // entry. Entry 7 of row 2 is at byte 7 * 48 + 2 * 16 = 368, float 92, and holds (2, 7,
            // 9, 1).
            const f32* at = f + (e * 48 + r * 16) / 4;
            ASSERT_EQ(at[0], f32(r)) << e << " " << r;
            ASSERT_EQ(at[1], f32(e));
            ASSERT_EQ(at[2], f32(r + e));
        }
    // Untransposed: the rows as they are, under a key of its own.
    std::shared_ptr<void> plain = pvOnDevice(device, &three.table, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain, m);
    EXPECT_EQ(std::memcmp(plain.get(), three.table.GetRows(), 3 * 16384), 0);
    // Making the plain copy has not displaced the transposed one: asking again returns the same
    // memory.
    EXPECT_EQ(pvOnDevice(device, &three.table, true), m);
    // One row: never transposed, so both asks share one copy.
    const u64 fills = device->GetCallCount(KG::Op::AllocateDevice);
    std::shared_ptr<void> a = pvOnDevice(device, &one.table, true), b = pvOnDevice(device, &one.table, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(LookupTableDeviceKey(one.table, true), LookupTableDeviceKey(one.table, false));
    EXPECT_NE(LookupTableDeviceKey(three.table, true), LookupTableDeviceKey(three.table, false));
    // Two asks, one allocation: the second was served by the copy the first had made.
    EXPECT_EQ(device->GetCallCount(KG::Op::AllocateDevice), fills + 1);
    EXPECT_EQ(std::memcmp(a.get(), one.table.GetRows(), 16384), 0);
    // A new content key gets new memory.
    const moxcore::utility::Guid before = three.table.GetContentKey();
    // Only the key and the address matter from here on, so the pattern is not written again. m is
    // still held, which keeps its memory from being handed out a second time and makes the
    // comparison of pointers meaningful.
    three.Set(0.25);
    ASSERT_NE(three.table.GetContentKey(), before);
    std::shared_ptr<void> changed = pvOnDevice(device, &three.table, true);
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed, m);
    // A missing table or a missing device yields no memory instead of a crash.
    EXPECT_EQ(pvOnDevice(device, nullptr, true), nullptr);
    EXPECT_EQ(pvOnDevice(nullptr, &three.table, true), nullptr);
}

TEST(LookupTextures, AFailedTranspositionLeavesNothingCached) {
    auto device = std::make_shared<KG::Device>();
    STable three(3);
    // The filler refuses a size that is not the whole table.
    STransposeFiller filler{&three.table, true};
    std::vector<u8> out(3 * 16384);
    // One texel short of the 49152 bytes is already refused. So is a default filler, which names
    // no table.
    EXPECT_FALSE(TransposeLUTForDevice(filler, out.data(), out.size() - 16));
    EXPECT_FALSE(TransposeLUTForDevice(STransposeFiller{}, out.data(), out.size()));
    EXPECT_TRUE(TransposeLUTForDevice(filler, out.data(), out.size()));
    // A failing fill: no memory handed out, no cache entry, and the next
    // call fills again.
    device->InjectFault(KG::Op::LoadDeviceMemory, 1, KG::kErrorKernelFailed);
    EXPECT_EQ(pvOnDevice(device, &three.table, true), nullptr);
    EXPECT_EQ(device->GetAssetCache()->GetEntryCount(), 0u);
    EXPECT_NE(pvOnDevice(device, &three.table, true), nullptr);
    EXPECT_EQ(device->GetAssetCache()->GetEntryCount(), 1u);
}

// The LUT memory of a 5^3 cube on a device of the given API kind.
struct SBindRig {
    KG::DeviceRef device = std::make_shared<KG::Device>();
    void* memory;
    // A new key per rig, so no rig can find the texture of another.
    moxcore::utility::Guid key = moxcore::utility::Guid::Generate();
    explicit SBindRig(i32 api) {
        device->SetAPI(api);
        // Bind passes the module name "LUTPass", so the module's global is registered before the
        // first call.
        KG::RegisterModuleGlobal("LUTPass", "inColorConvertParams", 64);
        memory = device->GetDeviceMemoryAllocator()->Allocate(5 * 5 * 5 * 16, 0, 0);
        auto* f = static_cast<f32*>(memory);
        // 500 floats counting upwards: no two are equal, so a shifted or partial copy cannot
        // compare equal.
        for (u32 i = 0; i < 5 * 5 * 5 * 4; ++i) f[i] = f32(i);
    }
    bool Bind(KG::TextureRef& t, KG::TextureRef& array, u32 depth = 5) {
        // The pitch is 5 * 16 = 80 bytes per row. The byte size stays that of the whole cube,
        // 2000, even when a test passes another depth.
        return BindLookupTexture(device, nullptr, "texture2_3D", "LUTPass", memory, key, LUTByteSize(5, true), 5 * 16, 5, 5, depth,
                                 kLookupTextureFormat, t, array);
    }
};

TEST(LookupTextures, HandleAPIsBindOnceThenHitTheCache) {
    moxcore::debug::SetTraceLevel("QUORAN", 8);
    for (i32 api : {1, 2, 3, 4}) {
        SBindRig rig(api);
        KG::TextureRef t, array;
        moxcore::debug::TraceCapture traces;
        ASSERT_TRUE(rig.Bind(t, array)) << api;
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(traces.GetLines().size(), 1u);
        EXPECT_EQ(traces.GetLines()[0].message,
                  "Inserting LookupTable Bound Texture to cache GUID " + rig.key.ToHexString() + " size  2000 Bytes\r\n");
        KG::TextureRef again;
        ASSERT_TRUE(rig.Bind(again, array));
        EXPECT_EQ(again, t) << api;
        // No second trace line means that the second call inserted nothing.
        EXPECT_EQ(traces.GetLines().size(), 1u);
        // Counted over both Bind calls: kinds 2 to 4 bind a 3D texture once, while kind 1 gets its
        // texture without that call.
        EXPECT_EQ(rig.device->GetCallCount(KG::Op::Bind3DTexture), api == 1 ? 0u : 1u);
        u64 bytes = 0;
        EXPECT_EQ(rig.device->GetAssetCache()->Find(rig.key, bytes, kLookupAssetType), t);
        EXPECT_EQ(bytes, 2000u);
    }
    moxcore::debug::ClearTraceLevel("QUORAN");
}

TEST(LookupTextures, AFailedBindInsertsNothing) {
    for (i32 api : {0, 2}) {
        SBindRig rig(api);
        // Kind 0 creates a texture and kind 2 binds one, so the fault is placed on the call each
        // of them really makes.
        rig.device->InjectFault(api == 0 ? KG::Op::CreateTexture : KG::Op::Bind3DTexture, 1, KG::kErrorOutOfMemory);
        KG::TextureRef t, array;
        EXPECT_FALSE(rig.Bind(t, array)) << api;
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(rig.device->GetAssetCache()->GetEntryCount(), 0u);
    }
}

TEST(LookupTextures, CUDACopiesIntoAnArrayAtEveryCall) {
    SBindRig rig(0);
    KG::TextureRef t, array;
    ASSERT_TRUE(rig.Bind(t, array));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->depth, 5u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(array->memory), rig.memory, 2000), 0);
    ASSERT_TRUE(rig.Bind(t, array));
    // Two calls made two textures and left no cache entry. The texels are copied each time, and
    // the key plays no part.
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::CreateTexture), 2u);
    EXPECT_EQ(rig.device->GetAssetCache()->GetEntryCount(), 0u);
    // Depth 0 is copied as one slice.
    ASSERT_TRUE(rig.Bind(t, array, 0));
    // One slice is 5 * 5 * 16 = 400 bytes, so only that much is compared.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(array->memory), rig.memory, 5 * 5 * 16), 0);
    // A failed copy is reported and binds nothing.
    rig.device->InjectFault(KG::Op::DriverCall, 1, cuda::CUDA_ERROR_ILLEGAL_ADDRESS);
    moxcore::debug::SetTraceLevel("KG.CUDAError", 5);
    moxcore::debug::TraceCapture traces;
    // The failing copy may raise an assert, which an empty sink swallows. The previous sink goes
    // back right after the call, before the checks.
    auto previous = moxcore::debug::SetAssertSink([](const moxcore::debug::AssertReport&) {});
    EXPECT_FALSE(rig.Bind(t, array));
    moxcore::debug::SetAssertSink(previous);
    moxcore::debug::ClearTraceLevel("KG.CUDAError");
    // t still held the texture of the previous Bind, so null here shows that a failure clears it.
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(traces.GetLines().size(), 1u);
    EXPECT_NE(traces.GetLines()[0].message.find("cuMemcpy3DAsync failed"), std::string::npos);
}

}  // namespace

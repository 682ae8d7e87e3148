// CPU and device textures: registry entries, copies, device limits, cache
// keys and device copies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "TextureTestSupport.h"
#include "imaging/grading/textures/VxCPUTexture.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/grading/textures/VxTextureTarget.h"
#include "platform/kestrel/KgAssetCache.h"

namespace {

using namespace Tintora;
using texturetest::CTempFolder;
using texturetest::Fill;

// The suffix ends a registry key: CheckRegistry finds a texture under its file path followed by
// one of these strings, so a changed suffix renames entries.
TEST(TextureTarget, Suffixes) {
    EXPECT_STREQ(TextureTargetSuffix(kVxTexture1D), "/1D");
    EXPECT_STREQ(TextureTargetSuffix(kVxTexture2D), "/2D");
    EXPECT_STREQ(TextureTargetSuffix(kVxTexture3D), "/3D");
    EXPECT_STREQ(TextureTargetSuffix(kVxTextureRectangle), "/RECT");
    EXPECT_STREQ(TextureTargetSuffix(0), "");
    EXPECT_STREQ(TextureTargetSuffix(0x0DE2), "");
}

// The paths point into folder, whose destructor deletes the directory with its files, so this
// object has to outlive any load made from them.
struct SLookFiles {
    CTempFolder folder;
    std::string cube, line, empty;
    SLookFiles() {
        CVx3DLUT c, l;
        Fill(c, 17, true);
        Fill(l, 64, false);
        cube = folder.Write("look.vtx", c);
        line = folder.Write("line.vtx", l);
        // The file exists but holds no bytes. It covers a load that can open its file and still
        // fails, beside the ".missing" path, which cannot be opened.
        empty = folder.WriteBytes("empty.cube", "", 0);
    }
};

// One name, two targets: two entries; each leaves only its own.
template <class T, class... Device>
void CheckRegistry(const SLookFiles& files, Device... device) {
    // The Device pack is empty for CVxCPUTexture and one device pointer for CVxKGTexture, so a
    // single body serves both constructors. The index starts empty and ends empty in each call.
    CVxIndex<T> index;
    T* cube = new T(&index, files.cube.c_str(), kVxTexture3D, device...);
    // The file holds a cube but is asked for as 1D. The key follows the requested target, so this
    // entry stands beside the "/3D" one instead of replacing it.
    T* line = new T(&index, files.cube.c_str(), kVxTexture1D, device...);
    EXPECT_EQ(index.GetCount(), 2u);
    EXPECT_EQ(index.Find((files.cube + "/3D").c_str()), cube);
    EXPECT_EQ(index.Find((files.cube + "/1D").c_str()), line);
    EXPECT_TRUE(cube->Is3D());
    EXPECT_EQ(cube->GetSize(), 17u);
    // A newer texture of the same key takes the entry; the old one, going,
    // leaves it alone.
    T* newer = new T(&index, files.cube.c_str(), kVxTexture3D, device...);
    EXPECT_EQ(index.Find((files.cube + "/3D").c_str()), newer);
    EXPECT_EQ(cube->Release(), 0u);
    EXPECT_EQ(index.Find((files.cube + "/3D").c_str()), newer);
    // A new texture starts with one reference, so a single Release ends it. newer holds the entry
    // at this point and takes it along, and the lookup gives null, not the cube freed before.
    EXPECT_EQ(newer->Release(), 0u);
    EXPECT_EQ(index.Find((files.cube + "/3D").c_str()), nullptr);
    EXPECT_EQ(line->Release(), 0u);
    EXPECT_TRUE(index.IsEmpty());

    // Target 0 takes the kind of the file.
    T* any = new T(&index, files.line.c_str(), 0, device...);
    EXPECT_EQ(any->GetTarget(), kVxTexture1D);
    EXPECT_EQ(index.Find((files.line + "/1D").c_str()), any);
    any->Release();

    // Files that do not load: an empty texture, registered all the same.
    for (const std::string& bad : {files.empty, files.cube + ".missing"}) {
        // A failed load shows through IsEmpty, not through an exception. The object still holds an
        // entry and needs its Release, or the index would not be empty after the loop.
        T* failed = new T(&index, bad.c_str(), kVxTexture3D, device...);
        EXPECT_TRUE(failed->IsEmpty()) << bad;
        EXPECT_TRUE(failed->IsRegistered());
        EXPECT_EQ(index.Find((bad + "/3D").c_str()), failed) << bad;
        failed->Release();
    }
    EXPECT_TRUE(index.IsEmpty());
}

TEST(LUTTextures, RegistryEntriesPerTarget) {
    SLookFiles files;
    CheckRegistry<CVxCPUTexture>(files);
    CheckRegistry<CVxKGTexture>(files, std::make_shared<KG::Device>());
    // A null device is accepted too: loading and registering do not depend on having one.
    CheckRegistry<CVxKGTexture>(files, KG::DeviceRef());
}

TEST(LUTTextures, TableMadeTexturesKeepTheirValuesAfterTheSource) {
    auto source = std::make_unique<CVx3DLUT>();
    Fill(*source, 9, true);
    auto shaper = std::make_shared<CVx3DLUT>();
    Fill(*shaper, 128, false);
    source->SetSubTable(shaper);
    source->SetTitle("Warm");
    // A snapshot taken while source is alive: 9 * 9 * 9 = 729 entries of 4 floats, 2916 values,
    // compared below as bytes.
    std::vector<f32> expected(source->GetData(), source->GetData() + source->GetEntryCount() * 4);
    auto* cpu = new CVxCPUTexture(*source);
    auto* kg = new CVxKGTexture(*source, std::make_shared<KG::Device>());
    // source still holds the shaper after this line. Once source is gone as well, the sub-table
    // read below can have survived only through the textures.
    shaper.reset();
    source.reset();  // freed: the textures must not read it (ASan)
    for (CVx3DLUT* t : {static_cast<CVx3DLUT*>(cpu), static_cast<CVx3DLUT*>(kg)}) {
        ASSERT_EQ(t->GetSize(), 9u);
        EXPECT_EQ(std::memcmp(t->GetData(), expected.data(), expected.size() * 4), 0);
        ASSERT_NE(t->GetSubTable(), nullptr);
        EXPECT_EQ(t->GetSubTable()->GetSize(), 128u);
        EXPECT_EQ(t->GetTitle(), CVxString("Warm"));
        // The result is not compared. What counts is that the lookup runs on memory the textures
        // keep alive themselves.
        f32 p[3] = {0.5f, 0.5f, 0.5f};
        t->LookupChain(p);
    }
    EXPECT_EQ(cpu->GetTarget(), kVxTexture3D);
    // A table-made texture is given no index, so there is no entry to remove on Release.
    EXPECT_FALSE(cpu->IsRegistered());
    cpu->Release();
    kg->Release();
}

TEST(LUTTextures, LongTablesShrinkToTheDeviceLimit) {
    auto device = std::make_shared<KG::Device>();
    device->SetMax1DTextureWidth(4096);
    CVx3DLUT line;
    Fill(line, 8192, false);
    const f32 min[4] = {0, 0, 0, 0}, max[4] = {2, 2, 2, 1};
    // With the domain 0 to 2 the scales depend on both the size and the domain, so a stale value
    // from either would show.
    line.SetDomain(min, max);
    CVxKGTexture t(line, device);
    EXPECT_EQ(t.GetSize(), 4096u);
    EXPECT_EQ(t.GetDomainMax()[0], 2.0f);
    // The derived scales fit the new size.
    EXPECT_FLOAT_EQ(t.GetTextureScale()[0], (1 - 1 / 4096.0f) / 2);
    // An input spans 4095 steps over a domain of width 2, so 1.0 maps to index 2047.5. A scale
    // left over from 8192 entries would give 4095.5.
    EXPECT_FLOAT_EQ(t.GetIndexScale()[0], 4095 / 2.0f);
    f32 a[3] = {1, 1, 1}, b[3] = {1, 1, 1};
    line.Lookup(a);
    t.Lookup(b);
    // In line, input 1 lands between entries 4095 and 4096, worth about 0.49988 and 0.5. The
    // shrunk table has to agree within 1e-4, less than its own step of 1 / 4096.
    EXPECT_NEAR(a[0], b[0], 1e-4);
    EXPECT_NEAR(a[2], b[2], 1e-4);
    // Within the limit, and without a device, nothing changes.
    CVx3DLUT fits;
    Fill(fits, 4096, false);
    // A table of exactly the limit is kept whole: the bound is inclusive.
    EXPECT_EQ(CVxKGTexture(fits, device).GetSize(), 4096u);
    EXPECT_EQ(CVxKGTexture(line, nullptr).GetSize(), 8192u);
    // Cubes are not resampled.
    device->SetMax1DTextureWidth(8);
    CVx3DLUT cube;
    Fill(cube, 17, true);
    // 17 is above the limit of 8 set just before, so a 1D table of this length would have shrunk.
    EXPECT_EQ(CVxKGTexture(cube, device).GetSize(), 17u);
}

TEST(LUTTextures, CacheKeys) {
    SLookFiles files;
    CVxKGTexture a(nullptr, files.cube.c_str(), kVxTexture3D, nullptr);
    CVxKGTexture b(nullptr, files.cube.c_str(), kVxTexture3D, nullptr);
    CVxKGTexture other(nullptr, files.line.c_str(), kVxTexture1D, nullptr);
    // Registered textures are keyed by name: stable, and the same for two
    // loads of one file.
    EXPECT_EQ(a.GetCacheKey(false, false), a.GetCacheKey(false, false));
    EXPECT_EQ(a.GetCacheKey(false, false), b.GetCacheKey(false, false));
    EXPECT_NE(a.GetCacheKey(false, false), other.GetCacheKey(false, false));
    // The two flags are part of the key, so the four combinations must differ pairwise, or one
    // variant could be served from another's cache entry.
    const moxcore::utility::Guid keys[4] = {a.GetCacheKey(false, false), a.GetCacheKey(true, false), a.GetCacheKey(false, true),
                                            a.GetCacheKey(true, true)};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) EXPECT_NE(keys[i], keys[j]) << i << " " << j;
    // Table-made textures by content.
    CVx3DLUT t;
    Fill(t, 5, true);
    CVxKGTexture c1(t, nullptr), c2(t, nullptr);
    EXPECT_EQ(c1.GetCacheKey(false, false), c2.GetCacheKey(false, false));
    // This entry was 0 after Fill. c1 made its copy earlier, so its key still stands for the old
    // content while c3 gets the new one.
    t.GetData()[0] = 0.75f;
    CVxKGTexture c3(t, nullptr);
    EXPECT_NE(c1.GetCacheKey(false, false), c3.GetCacheKey(false, false));
    EXPECT_NE(c1.GetCacheKey(false, false), a.GetCacheKey(false, false));
}

TEST(LUTTextures, DeviceCopies) {
    auto device = std::make_shared<KG::Device>();
    CVx3DLUT t;
    Fill(t, 33, true);
    auto shaper = std::make_shared<CVx3DLUT>();
    Fill(*shaper, 256, false);
    t.SetSubTable(shaper);
    CVxKGTexture tex(t, device);
    // The count is taken after construction, so the check below measures just what the two
    // pvOnDevice calls allocate.
    const u64 allocations = device->GetCallCount(KG::Op::AllocateDevice);
    std::shared_ptr<void> m = tex.pvOnDevice(device, false);
    ASSERT_NE(m, nullptr);
    // 33 * 33 * 33 = 35937 entries of four floats, 16 bytes each. The comparison after it reads
    // the device address directly from the CPU.
    EXPECT_TRUE(device->IsAllocated(reinterpret_cast<KG::DeviceAddress>(m.get()), 33 * 33 * 33 * 16));
    EXPECT_EQ(std::memcmp(m.get(), tex.GetData(), 33 * 33 * 33 * 16), 0);
    // A second ask is the cached copy.
    EXPECT_EQ(tex.pvOnDevice(device, false), m);
    EXPECT_EQ(device->GetCallCount(KG::Op::AllocateDevice), allocations + 1);
    // The flag selects the sub-table, which has a cached copy of its own: 256 entries, 4096 bytes.
    std::shared_ptr<void> sub = tex.pvOnDevice(device, true);
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub, m);
    EXPECT_EQ(std::memcmp(sub.get(), shaper->GetData(), 256 * 16), 0);
    // No shaper, no device, no memory: nothing.
    CVx3DLUT plain;
    Fill(plain, 4, true);
    CVxKGTexture p(plain, device);
    EXPECT_EQ(p.pvOnDevice(device, true), nullptr);
    EXPECT_EQ(p.pvOnDevice(nullptr, false), nullptr);
    // p has no cached main table yet, so the next call must allocate and meets the fault. A copy
    // cached earlier would hide it.
    device->InjectFault(KG::Op::AllocateDevice, 1, KG::kErrorOutOfMemory);
    EXPECT_EQ(p.pvOnDevice(device, false), nullptr);
    // Nothing was cached by the failure: the next call uploads.
    EXPECT_NE(p.pvOnDevice(device, false), nullptr);
    // An empty texture has nothing to upload.
    CVxKGTexture failed(nullptr, "/nonexistent/look.cube", kVxTexture3D, device);
    EXPECT_EQ(failed.pvOnDevice(device, false), nullptr);
}

}  // namespace

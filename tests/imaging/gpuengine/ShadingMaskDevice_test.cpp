// The device rasteriser and its CPU-device kernel: launch geometry, the
// kernel cache, failures and held memory, and coverage against the CPU
// rasteriser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ShadingMaskDeviceTestSupport.h"
#include "imaging/masks/device/ShadingMaskKernelArgs.h"
#include "imaging/masks/device/detail/VxDeviceGeometry.h"
#include "platform/kestrel/KgKernel.h"

namespace {

using namespace Tintora;
using namespace Tintora::rastertest;
using vxtest::SMaskRig;

// Runs masks through the device rasteriser on a CPU device and checks launch arguments, call
// counts, result codes, live allocations and pixels. Each test builds an SMaskRig, whose fresh
// context id forces a kernel load of its own and whose output is one allocation, so a live count
// of 1 means the rasteriser's own buffers are gone. Faults, record mode and held events are set on
// the device before the Raster call they are to affect. Pixel tests read the output back and
// compare it with the CPU rasteriser or a full-size device raster. The last test launches the
// kernel directly with hand-made arguments.
constexpr i32 kNoKernel = i32(0xa00f0001u);
// Both codes have their top bit set, so the cast makes them negative; that is why success is
// tested as a result of at least 0.
constexpr i32 kNoMemory = i32(0xa00f0006u);

// The reference size equals the raster size, so at unit scale the mask maps one to one: for 64 x
// 48 the square runs from 19.2 to 44.8 across and 14.4 to 33.6 down.
MaskPtr SquareMask(u32 w, u32 h, f64 feather = 10) {
    auto m = NewMask();
    m->m_dWidth = w;
    m->m_dHeight = h;
    Rectangle(First(*m), w * 0.3, h * 0.3, w * 0.7, h * 0.7, feather);
    return m;
}

// Reads one 32-bit word of a recorded argument: word 2 of push 4 is bytes 8 to 11 of the fifth
// argument. The copy avoids an unaligned read of the raw bytes; the caller must name a word that
// the push contains.
u32 PushU32(const KG::LaunchRecord& r, u32 push, u32 word) {
    u32 v;
    std::memcpy(&v, r.pushes[push].bytes + 4 * word, 4);
    return v;
}

TEST(DeviceRasteriser, LaunchGeometryByModeAndDevice) {
    struct SCase {
        i32 api;
        u32 vendor;
        bool half;
        u32 raster[2], block[2], groups[2];
    };
    // Half mode rasters w / 2 + 1 by h / 2 + 1 samples, 961 x 541 here. The group counts are the
    // raster over the block, rounded up: 961 / 16 gives 61, 541 / 16 gives 34, and 1920 / 64 gives
    // exactly 30.
    const SCase cases[] = {
        {3, 0, true, {961, 541}, {16, 16}, {61, 34}},      {0, 3, true, {961, 541}, {16, 16}, {61, 34}},
        {1, 1, false, {1920, 1080}, {64, 1}, {30, 1080}},  {2, 3, false, {1920, 1080}, {1, 1}, {1920, 1080}},
        {0, 2, false, {1920, 1080}, {1, 1}, {1920, 1080}},
    };
    for (const SCase& t : cases) {
        SMaskRig rig(1920, 1080, t.api, t.vendor);
        // The launch is looked at through its record; this test never reads a pixel.
        rig.device->SetLaunchMode(KG::LaunchMode::Record);
        auto m = SquareMask(1920, 1080);
        ASSERT_GE(rig.Raster(*m, t.half), 0) << t.api;
        const auto records = rig.device->GetLaunchRecords();
        ASSERT_EQ(records.size(), 1u);
        const KG::LaunchRecord& r = records[0];
        EXPECT_STREQ(r.module, "ShadingMask");
        EXPECT_STREQ(r.entry, "RasterizationKernel");
        EXPECT_EQ(r.block[0], t.block[0]) << t.api << "/" << t.vendor;
        EXPECT_EQ(r.block[1], t.block[1]);
        // The launch grid counts blocks, not pixels, so block times grid must cover the raster: 61
        // x 16 = 976 for a width of 961.
        EXPECT_EQ(r.grid[0], t.groups[0]);
        EXPECT_EQ(r.grid[1], t.groups[1]);
        ASSERT_EQ(r.pushCount, 10u);
        EXPECT_EQ(PushU32(r, 3, 0), 1920u);        // row length: the frame's
        EXPECT_EQ(PushU32(r, 4, 2), t.raster[0]);  // raster rectangle
        EXPECT_EQ(PushU32(r, 4, 3), t.raster[1]);
        EXPECT_EQ(PushU32(r, 5, 2), 1920u);  // frame rectangle
        EXPECT_EQ(PushU32(r, 5, 3), 1080u);
        // Only half mode passes the full frame size here; otherwise both words are zero.
        EXPECT_EQ(PushU32(r, 6, 0), t.half ? 1920u : 0u);
        EXPECT_EQ(PushU32(r, 6, 1), t.half ? 1080u : 0u);
        // Cells are 32 pixels wide and a partial cell counts as a whole one. 961 x 541 gives 31 x
        // 17 = 527 cells a layer, 1920 x 1080 gives 60 x 34 = 2040.
        EXPECT_EQ(PushU32(r, 7, 0), (t.raster[0] + 31) / 32);
        EXPECT_EQ(PushU32(r, 8, 0), ((t.raster[0] + 31) / 32) * ((t.raster[1] + 31) / 32));
    }
}

TEST(DeviceRasteriser, KernelLoadsOncePerContext) {
    SMaskRig rig(64, 48);
    auto m = SquareMask(64, 48);
    ASSERT_GE(rig.Raster(*m), 0);
    ASSERT_GE(rig.Raster(*m), 0);
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::LoadKernel), 1u);
    // The device stays the same and only its context id changes, which must be enough to make the
    // cached kernel stale.
    rig.device->SetContextID(vxtest::FreshContext());
    ASSERT_GE(rig.Raster(*m), 0);
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::LoadKernel), 2u);

    // A failed load stands until the context changes.
    rig.device->SetContextID(vxtest::FreshContext());
    // The 1 counts from this call on, not from the device's creation, since two loads have already
    // run.
    rig.device->InjectFault(KG::Op::LoadKernel, 1, KG::kErrorInvalidKernel);
    EXPECT_EQ(rig.Raster(*m), kNoKernel);
    EXPECT_EQ(rig.Raster(*m), kNoKernel);
    // The failing attempt counts as a load, so 3 means the second raster returned the remembered
    // failure without trying again.
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::LoadKernel), 3u);
}

TEST(DeviceRasteriser, DevicesOutsideTheCacheGetNoKernelAndLeaveItAlone) {
    SMaskRig rig(64, 48, 0, 3);
    rig.device->SetIndex(0);
    auto m = SquareMask(64, 48);
    ASSERT_GE(rig.Raster(*m), 0);
    const u64 context = rig.device->GetContextID();
    struct SCase {
        i32 api;
        u32 index;
    };
    // The cases leave the cache's range by api (5 and -1), by index (4) and by both at once (7
    // with 9).
    for (const SCase& t : {SCase{5, 0}, SCase{-1, 0}, SCase{0, 4}, SCase{7, 9}}) {
        SMaskRig other(64, 48, t.api, 3);
        other.device->SetIndex(t.index);
        // A context differing from the first rig's makes a stray write visible: had one of these
        // devices overwritten that entry, the first rig would load again and its count would be 2.
        other.device->SetContextID(context + 1000);
        EXPECT_EQ(other.Raster(*m), kNoKernel) << t.api << "/" << t.index;
        EXPECT_EQ(other.device->GetCallCount(KG::Op::LoadKernel), 0u);
    }
    // The first device's entry still holds its kernel for its context.
    ASSERT_GE(rig.Raster(*m), 0);
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::LoadKernel), 1u);
}

TEST(DeviceRasteriser, FailuresGiveTheirCodes) {
    struct SCase {
        const char* name;
        KG::Op op;
        u32 nth;
        i32 status, expected;
    };
    // The third column picks the call by its order: the grid's buffers are handled before the
    // records'. A failed allocation is turned into the no-memory code, while other statuses come
    // back unchanged, which the distinct values -77 to -80 make visible.
    const SCase cases[] = {
        {"grid host buffer", KG::Op::AllocateHost, 1, KG::kErrorOutOfMemory, kNoMemory},
        {"record host buffer", KG::Op::AllocateHost, 2, KG::kErrorOutOfMemory, kNoMemory},
        {"grid device buffer", KG::Op::AllocateDevice, 1, KG::kErrorOutOfMemory, kNoMemory},
        {"record device buffer", KG::Op::AllocateDevice, 2, KG::kErrorOutOfMemory, kNoMemory},
        {"grid unmap", KG::Op::Unmap, 1, -77, -77},
        {"record copy", KG::Op::CopyHostToDevice, 2, -78, -78},
        {"launch", KG::Op::Launch, 1, -79, -79},
        {"argument", KG::Op::PushBytes, 3, -80, -80},
    };
    for (const SCase& t : cases) {
        SMaskRig rig(64, 48);
        auto m = SquareMask(64, 48);
        // Injected after the rig has allocated its output, so the fault meets the rasteriser's own
        // allocations and not the rig's.
        rig.device->InjectFault(t.op, t.nth, t.status);
        EXPECT_EQ(rig.Raster(*m), t.expected) << t.name;
        EXPECT_EQ(rig.device->GetLiveAllocationCount(), 1u) << t.name;  // only the output
    }
}

TEST(DeviceRasteriser, SizesThatCannotBeRasterisedAskForNoMemory) {
    SMaskRig rig(64, 48);
    auto m = SquareMask(64, 48);
    const f64 one[2] = {1, 1}, zero[2] = {0, 0};
    // The mask is called directly because the rig's Raster passes the rig's own size. One zero
    // side is enough for the refusal.
    for (const auto& [w, h] : {std::pair<u32, u32>{0, 48}, {64, 0}}) {
        EXPECT_EQ(m->RasterizeOnDevice(rig.device, rig.holder, w, h, one, zero, false), kNoMemory);
        EXPECT_FALSE(First(*m).m_bDeviceGeometryValid);  // no geometry built
    }
    // A grid past 4 GiB - 1 is refused before it is built.
    EXPECT_EQ(m->RasterizeOnDevice(rig.device, rig.holder, 1u << 20, 1u << 17, one, zero, false), kNoMemory);
    // 2^20 by 2^17 pixels are 32768 x 4096 = 2^27 cells, which reach 4 GiB at 32 bytes a cell. The
    // flag still being false shows that the size check comes before the geometry is built.
    EXPECT_FALSE(First(*m).m_bDeviceGeometryValid);
    // A contour wholly off the raster has no record: a zero-byte request.
    const f64 away[2] = {-10000, 0};
    // Here the geometry is built, but the offset puts the square more than 9900 pixels left of the
    // raster, so the failure comes from the empty record list.
    EXPECT_EQ(rig.Raster(*m, false, one, away), kNoMemory);
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::Launch), 0u);
}

TEST(DeviceRasteriser, HeldEventsKeepEveryBufferUntilItsWorkCompletes) {
    struct SCase {
        const char* name;
        KG::Op op;
        u32 nth;
        u32 heldBuffers;  // buffers that had device work queued
    };
    // kCount stands for no fault. By the time of the launch, the host and device buffers of both
    // grid and records have work queued, which makes 4. If the records' unmap or copy fails, their
    // device buffer has received nothing and is freed at once, leaving 3.
    const SCase cases[] = {{"success", KG::Op::kCount, 0, 4},
                           {"launch", KG::Op::Launch, 1, 4},
                           {"record copy", KG::Op::CopyHostToDevice, 2, 3},
                           {"record unmap", KG::Op::Unmap, 2, 3}};
    for (const SCase& t : cases) {
        SMaskRig rig(64, 48);
        auto m = SquareMask(64, 48);
        if (t.op != KG::Op::kCount) rig.device->InjectFault(t.op, t.nth, -90);
        // Set after the rig's own allocation and before the raster, so the events held are those
        // of the rasteriser's work.
        rig.device->SetHoldEvents(true);
        const i32 result = rig.Raster(*m);
        EXPECT_EQ(result < 0, t.op != KG::Op::kCount) << t.name;
        // The 1 is the output. The raster has already returned, yet the buffers must live on,
        // because queued work may still read them.
        EXPECT_EQ(rig.device->GetLiveAllocationCount(), 1u + t.heldBuffers) << t.name;
        rig.device->ReleaseHeldEvents();
        EXPECT_EQ(rig.device->GetLiveAllocationCount(), 1u) << t.name;
    }
}

TEST(DeviceRasteriser, FirstContourOnlyNeverInvertedAndAnUnsetReferenceTakesTheFrame) {
    const u32 w = 96, h = 64;
    SMaskRig rig(w, h);
    auto m = NewMask();  // reference size unset
    CContour& first = First(*m);
    Rectangle(first, 20, 16, 60, 48, 6);
    // The raster below must ignore this flag: a point inside the contour still reads 1.
    first.m_bPositive = false;
    Rectangle(AddContour(*m), 70, 10, 90, 30, 0);
    // No coverage can be -1, so a pixel the kernel skipped would show up in the comparison.
    rig.Fill(-1.0f);
    ASSERT_GE(rig.Raster(*m), 0);
    EXPECT_EQ(m->m_dWidth, f64(w));
    EXPECT_EQ(m->m_dHeight, f64(h));
    const auto device = rig.Read();

    // The reference is a separate mask holding just the first contour, left positive, as neither
    // the inversion nor the second contour may show in the device's output.
    auto alone = NewMask();
    Rectangle(First(*alone), 20, 16, 60, 48, 6);
    const auto cpu = Raster(*alone, w, h);
    EXPECT_EQ(device[u64(32) * w + 40], 1.0f);  // inside the negative contour
    EXPECT_EQ(device[u64(20) * w + 80], 0.0f);  // inside the second contour
    EXPECT_LE(vxtest::MaxDifferenceAwayFromEdges(*alone, device, cpu, w, h, 1.0), 1e-3);
}

TEST(DeviceKernel, CoverageMatchesTheCPURasteriser) {
    // Bands whose inner and outer edges run parallel interpolate alike on
    // both; where they do not (a wobbling spline's coarse band pieces), the
    // kernel's two triangles and the CPU's row spans part by up to ~1.3e-2.
    const u32 w = 320, h = 200;
    struct SCase {
        const char* name;
        u32 type;  // a preset, or 0 for a spline
        f64 wobble, feather, tolerance;
    };
    // Presets ignore the wobble and feather columns; the tolerance is looser only for the splines.
    const SCase cases[] = {{"circle", 2, 0, 0, 1e-3},
                           {"feathered ellipse", 3, 0, 0, 1e-3},
                           {"square", 1, 0, 0, 1e-3},
                           {"feathered circular spline", 0, 0.0, 20, 3e-3},
                           {"feathered spline", 0, 0.25, 20, 1.5e-2}};
    for (const SCase& t : cases) {
        auto m = NewMask(t.type);
        m->m_dWidth = w;
        m->m_dHeight = h;
        if (t.type == 0) {
            // Twelve points lie 30 degrees apart, so sin(3a) runs through 0, 1, 0, -1. A wobble of
            // 0.25 on a radius of 60 thus puts points at 45 and 75 from the centre.
            vxtest::SplineBlob(First(*m), 160, 100, 12, 60, t.wobble, t.feather);
            Falloff(First(*m), 0.3, 0.7);
        }
        SMaskRig rig(w, h);
        // NaN fails both comparisons of the range check below, so a pixel left unwritten cannot
        // pass.
        rig.Fill(std::numeric_limits<f32>::quiet_NaN());
        ASSERT_GE(rig.Raster(*m), 0) << t.name;
        const auto device = rig.Read();
        for (f32 v : device) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << t.name;  // every pixel written
        const auto cpu = Raster(*m, w, h);
        u32 x = 0, y = 0;
        const f64 worst = vxtest::MaxDifferenceAwayFromEdges(*m, device, cpu, w, h, 1.0, &x, &y);
        EXPECT_LE(worst, t.tolerance) << t.name << " at " << x << "," << y << ": device " << device[u64(y) * w + x] << ", cpu "
                                      << cpu[u64(y) * w + x];
    }
}

TEST(DeviceKernel, HalfModeParametricEllipseCoversTheFrame) {
    const u32 w = 640, h = 360;
    auto m = NewMask(4);
    SMaskRig full(w, h), half(w, h);
    half.Fill(std::numeric_limits<f32>::quiet_NaN());
    ASSERT_GE(full.Raster(*m, false), 0);
    ASSERT_GE(half.Raster(*m, true), 0);
    const auto a = full.Read(), b = half.Read();
    for (f32 v : b) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
    // The middle of each quadrant, and near the right and bottom edges.
    for (const auto& [x, y] : {std::pair<u32, u32>{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}}) {
        // The lower bound keeps two black frames from passing as equal.
        EXPECT_GT(b[u64(y) * w + x], 0.5f) << x << "," << y;
        EXPECT_NEAR(b[u64(y) * w + x], a[u64(y) * w + x], 2e-2);
    }
    // The margin is 2 pixels here, not 1, as half mode's samples lie two pixels apart.
    EXPECT_LE(vxtest::MaxDifferenceAwayFromEdges(*m, a, b, w, h, 2.0), 2e-2);
    // Odd sizes too: the last row and column come from the extra sample.
    SMaskRig odd(w - 1, h - 1);
    odd.Fill(std::numeric_limits<f32>::quiet_NaN());
    auto n = NewMask(4);
    ASSERT_GE(odd.Raster(*n, true), 0);
    for (f32 v : odd.Read()) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
}

TEST(DeviceKernel, HostileArgumentsReadNothingOutside) {
    // The kernel alone, on a grid whose lists name records that do not
    // exist and whose layer count exceeds its memory.
    SMaskRig rig(64, 64);
    vxtest::SMaskRig* r = &rig;
    // 64 x 64 pixels are 2 x 2 cells, so this grid has memory for exactly one layer. Both blocks
    // come straight from the allocator and must be freed by the test.
    void* grid = r->device->GetDeviceMemoryAllocator()->Allocate(4 * kCellBytes, 0, 0);
    void* records = r->device->GetDeviceMemoryAllocator()->Allocate(kDeviceRecordBytes, 0, 0);
    std::vector<u32> slots(4 * kCellSlots, 7u);  // slot 254 full: 255 indices of 7
    std::memcpy(grid, slots.data(), 4 * kCellBytes);
    // One record exists, so index 7 lies past the end of the records. The NaN and 1e30 put extreme
    // values in the record that does exist.
    const f32 rec[18] = {NAN, 1, 0, 0, 0, 1e30f, 1, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0, 0, 1, 1, 1};
    std::memcpy(records, rec, sizeof rec);
    SShadingMaskKernelArgs args;
    args.m_pOutput = u64(reinterpret_cast<std::uintptr_t>(r->Output()));
    args.m_hCellGrid = u64(reinterpret_cast<std::uintptr_t>(grid));
    args.m_hRecords = u64(reinterpret_cast<std::uintptr_t>(records));
    args.m_nRowLength = 64;
    args.m_RasterRect[2] = args.m_RasterRect[3] = 64;
    args.m_FrameRect[2] = args.m_FrameRect[3] = 64;
    args.m_nCellsX = 2;
    args.m_nCellsPerLayer = 4;
    // The grid has one layer; following this count would read far beyond it.
    args.m_nCellLayers = 1000;
    KG::KernelHandle kernel = KG::LoadKernel(r->device, "ShadingMask", "RasterizationKernel");
    ASSERT_NE(kernel, nullptr);
    // 4 groups of 16 cover the 64 pixels each way.
    const u32 groups[2] = {4, 4}, block[2] = {16, 16};
    rig.Fill(NAN);
    ASSERT_GE(LaunchShadingMaskKernel(r->device, kernel, groups, block, &args), 0);
    for (f32 v : rig.Read()) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
    // Both blocks must outlive the launch, which reads through their raw addresses.
    r->device->GetDeviceMemoryAllocator()->Free(grid, nullptr);
    r->device->GetDeviceMemoryAllocator()->Free(records, nullptr);
}

}  // namespace

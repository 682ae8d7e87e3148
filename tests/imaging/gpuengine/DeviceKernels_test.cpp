// The CPU device's kernels against the CPU engine's passes they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DeviceKernelsSupport.h"
#include "imaging/cpuengine/ProcessorTables.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/geometry/VxRecursiveBlur.h"
#include "imaging/gpuengine/cpudevice/detail/VxDevicePassRows.h"
#include "imaging/gpuengine/cpudevice/detail/VxFinalKernels.h"
#include "imaging/gpuengine/cpudevice/detail/VxTetrahedral.h"
#include "imaging/kernels/MixRowsFloat.h"
#include "platform/kestrel/KgGlobals.h"
#include "support/KernelTestSupport.h"

using namespace Tintora;
using namespace devk;

namespace {

// The device kernels and the CPU twin use the same primitive table.
class DeviceKernels : public CDeviceTableTest {
protected:
    // When the base skips, control still comes back here, so what follows must not need m_cpu.
    void SetUp() override {
        CDeviceTableTest::SetUp();
        m_device->SetAPI(3);
    }

    // A new context on each call, so no variables or textures carry over from an earlier run.
    // Valid only once SetUp has filled m_cpu.
    std::unique_ptr<CVxCPUShaderContext> Cpu() const { return std::make_unique<CVxCPUShaderContext>(*m_cpu); }
    KG::KernelHandle Kernel(const char* module, const char* entry) const { return KG::LoadKernel(m_device, module, entry); }

    // Made with the fixture object, thus before SetUp installs the engine. The install also serves
    // devices that already exist.
    std::shared_ptr<KG::Device> m_device = std::make_shared<KG::Device>();
};

// One "Gain" launch: out = in x gain.
i32 LaunchGain(const std::shared_ptr<KG::Device>& device, const SDeviceFrame& in, const SDeviceFrame& out, const f32 gain[4],
               const KG::TextureRef* texture = nullptr) {
    // The record holds just the address of this block, so the block has to stay alive across the
    // launch below.
    SDeviceBlock block(device, {gain[0], gain[1], gain[2], gain[3]});
    // The override lets a test bind a source that does not match the output, while the rest of the
    // launch stays valid.
    const KG::TextureRef t = texture ? *texture : in.Texture();
    KernelArgs<TextureArgs> record(out.Address(), block.Address(), t, out.pitch, FormatOf(out.half), out.width, out.height);
    return LaunchKernel(device, KG::LoadKernel(device, "Gain", "ShaderKernel_Gain"), TextureArgs{}, Grid(out.width, out.height), Block(),
                        record);
}

// Runs the same pass on the CPU engine. The defaults give the plain pass result; noMix 0 makes the
// engine mix that result with the source by opacity, mask and the two modes, which is what the
// blend tests compare with.
std::vector<f32> CpuGain(CVxCPUShaderContext& ctx, u32 w, u32 h, const std::vector<f32>& in, const f32 gain[4], u8 noMix = 1,
                         f32 opacity = 1.0f, const f32* mask = nullptr, u32 alphaMode = 0, u32 maskMode = 0) {
    auto src = CpuFrame(w, h, &in);
    auto dst = CpuFrame(w, h, nullptr);
    CVxScriptParser interp;
    const char* names[4] = {"gain.x", "gain.y", "gain.z", "gain.w"};
    // The pass finds its uniform by these component names, where the device kernel reads the same
    // four floats from its block.
    for (u32 k = 0; k < 4; ++k) interp.SetVariable(names[k], nullptr, gain[k]);
    const CVxString name("Gain");
    // EXPECT and not ASSERT, since the function returns a value; after a failure the pixels are
    // still read and returned.
    EXPECT_TRUE(ctx.RunPasses(dst.get(), src.get(), &name, 1, &interp, noMix, opacity, mask, alphaMode, maskMode, nullptr, 0));
    return CpuPixels(*dst);
}

TEST_P(DeviceKernels, GainEqualsItsCpuTwinOnFloatAndHalfFrames) {
    const f32 gain[4] = {1.25f, -0.5f, 3.0f, 0.75f};
    // 37 x 23 and 67 x 35 leave partial blocks at the right and bottom edges, while 64 x 16 fills
    // its 4 x 1 blocks exactly.
    for (const auto& size : {std::pair<u32, u32>{37, 23}, {67, 35}, {64, 16}}) {
        const u32 w = size.first, h = size.second;
        const auto pixels = RandomPixels(w, h, w * 131 + h);
        const auto expected = CpuGain(*Cpu(), w, h, pixels, gain);
        for (bool half : {false, true}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << (half ? " half" : " float"));
            // The output pitch is three pixels wider than the frame, so a kernel that steps rows
            // by width instead of pitch gives wrong pixels from the second row on.
            SDeviceFrame in(m_device, w, h, half), out(m_device, w, h, half, w + 3);
            Fill(in, pixels);
            // The half kernel reads the rounded pixels.
            const auto read = Pixels(in);
            // Float frames keep the pixels exactly and can share the result computed once per
            // size. A half frame needs its own run on the rounded input.
            const auto want = half ? CpuGain(*Cpu(), w, h, read, gain) : expected;
            ASSERT_EQ(LaunchGain(m_device, in, out, gain), KG::kSuccess);
            const auto got = Pixels(out);
            if (!half) {
                EXPECT_EQ(FirstDifference(got, want), got.size());
            } else {
                // The CPU result has to be rounded the way the output frame stores it. With pixels
                // up to 2 and gains up to 3 in size, the products stay within 6, far from the
                // limit of a half.
                for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], HalfToFloat(FloatToHalf(want[i]))) << i;
            }
        }
    }
}

// Compares NaN, infinities, signed zeros, a denormal and values near the float limit through both
// paths. NaN matches any NaN, and the rest must agree in every bit, the sign of zero included.
TEST_P(DeviceKernels, HostileValuesGiveWhatTheCpuTwinGives) {
    const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
    const u32 w = 21, h = 3;
    auto pixels = RandomPixels(w, h, 7);
    // 1e-40 lies below the smallest normal float, so a path that flushes denormals to zero would
    // differ here.
    const f32 edges[] = {nan, inf, -inf, 0.0f, -0.0f, 1e-40f, 3.4e38f, -3.4e38f};
    for (size_t i = 0; i < pixels.size(); ++i)
        if (i % 3 == 0) pixels[i] = edges[(i / 3) % 8];
    // The first gain makes new NaNs: index 3 is an alpha holding inf and is multiplied by 0, and
    // index 9 is a green holding 0 and is multiplied by inf. The second gain multiplies by zero
    // and flips signs.
    for (const auto& gain : std::vector<std::vector<f32>>{{nan, inf, -inf, 0.0f}, {2.0f, 0.0f, -1.0f, 1.0f}}) {
        SDeviceFrame in(m_device, w, h), out(m_device, w, h);
        Fill(in, pixels);
        ASSERT_EQ(LaunchGain(m_device, in, out, gain.data()), KG::kSuccess);
        const auto got = Pixels(out);
        const auto want = CpuGain(*Cpu(), w, h, pixels, gain.data());
        EXPECT_EQ(FirstDifference(got, want), got.size());
    }
}

// The final mix kernels against the CPU engine's mix of its last pass.
TEST_P(DeviceKernels, BlendsAndFadeMixAsTheCpuEngineMixesItsLastPass) {
    // The CPU engine applies the gain and mixes in one call. On the device these are two launches:
    // Gain writes result once, then each blend kernel mixes result with in.
    const u32 w = 37, h = 23;
    const f32 gain[4] = {1.5f, 0.25f, -1.0f, 0.5f};
    const auto pixels = RandomPixels(w, h, 3);
    std::vector<f32> mask(size_t(w) * h);
    // A ramp from 0 to 1 in 17 steps, both ends included. A row of 37 pixels is no multiple of 17,
    // so the ramp shifts by three pixels from row to row.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = f32(i % 17) / 16.0f;
    struct SCase {
        const char* entry;
        u32 alphaMode, maskMode;
    };
    // Pairs each entry with the modes that make the CPU mix do the same. In the masked entries the
    // first Normal or Inverted goes with the mask mode and the A suffix with the alpha mode;
    // without a mask that word goes with the alpha mode instead.
    const SCase cases[] = {
        {"Mask_Blend_Normal_ANormal", 1, 1},
        {"Mask_Blend_Normal_AInverted", 2, 1},
        {"Mask_Blend_Normal", 0, 1},
        {"Mask_Blend_Inverted_ANormal", 1, 2},
        {"Mask_Blend_Inverted_AInverted", 2, 2},
        {"Mask_Blend_Inverted", 0, 2},
        {"Blend_Normal", 1, 0},
        {"Blend_Inverted", 2, 0},
    };
    SDeviceFrame in(m_device, w, h), result(m_device, w, h), out(m_device, w, h);
    Fill(in, pixels);
    ASSERT_EQ(LaunchGain(m_device, in, result, gain), KG::kSuccess);
    // One float a pixel, packed at w a row like the CPU mask, with no pitch of its own.
    void* maskMemory = m_device->GetDeviceMemoryAllocator()->Allocate(mask.size() * 4, 0, 0);
    std::memcpy(maskMemory, mask.data(), mask.size() * 4);
    const f32 opacity = 0.7f;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.entry);
        const KG::KernelHandle k = Kernel("ShadingMask", c.entry);
        ASSERT_NE(k, nullptr);
        i32 r;
        // The masked record has one more address than the plain one, so the two need different
        // record types and cannot share one launch.
        if (c.maskMode) {
            KernelArgs<MaskBlendArgs> rec(out.Image(2), result.Image(1), in.Address(), reinterpret_cast<u64>(maskMemory), out.pitch,
                                          FormatOf(false), w, h, opacity);
            r = LaunchKernel(m_device, k, MaskBlendArgs{}, Grid(w, h), Block(), rec);
        } else {
            KernelArgs<BlendArgs> rec(out.Image(2), result.Image(1), in.Address(), out.pitch, FormatOf(false), w, h, opacity);
            r = LaunchKernel(m_device, k, BlendArgs{}, Grid(w, h), Block(), rec);
        }
        ASSERT_EQ(r, KG::kSuccess);
        // noMix is 0 here, so the twin mixes its own gain result with the source pixels. Both
        // sides start from the same input and gain.
        const auto want = CpuGain(*Cpu(), w, h, pixels, gain, 0, opacity, c.maskMode ? mask.data() : nullptr, c.alphaMode, c.maskMode);
        const auto got = Pixels(out);
        EXPECT_EQ(FirstDifference(got, want), got.size());
    }
    m_device->GetDeviceMemoryAllocator()->Free(maskMemory, nullptr);

    // The fade: (o, o, o, 1) keeps the result's alpha, (a, a, a, a) fades it.
    const KG::KernelHandle fade = Kernel("COMPOP_FADE", "ShaderKernel_COMPOP_FADE");
    ASSERT_NE(fade, nullptr);
    const auto res = Pixels(result);
    // -1 is no opacity but the mark for the second form, which fades all four channels by 0.3. The
    // first form uses 0.7 for the colours and 1 for alpha.
    for (const f32 a : {opacity, -1.0f}) {
        const f32 o = a < 0 ? 0.3f : a;
        const std::vector<f32> p = a < 0 ? std::vector<f32>{o, o, o, o} : std::vector<f32>{o, o, o, 1.0f};
        SDeviceBlock block(m_device, p);
        // The faded result is the first texture and the source it fades towards is the second.
        KernelArgs<ExtraTextureArgs> rec(result.Texture(), out.Address(), block.Address(), in.Texture(), out.pitch, FormatOf(false), w, h);
        ASSERT_EQ(LaunchKernel(m_device, fade, ExtraTextureArgs{}, Grid(w, h), Block(), rec), KG::kSuccess);
        const auto got = Pixels(out);
        // The twin is compared for the colours alone; alpha is checked below against what the
        // block asks for.
        const auto mixed = CpuGain(*Cpu(), w, h, pixels, gain, 0, o);
        for (size_t i = 0; i < got.size(); ++i) {
            if (i % 4 != 3) {
                ASSERT_TRUE(SameFloat(got[i], mixed[i])) << i;
            } else if (p[3] == 1.0f) {
                ASSERT_TRUE(SameFloat(got[i], res[i])) << i;
            } else {
                // The expected alpha is worked out here, so rounding may differ in the last bits.
                // A source alpha of 1 becomes 0.5 through the gain, and a fade of 0.3 gives (0.5 -
                // 1) * 0.3 + 1 = 0.85.
                ASSERT_FLOAT_EQ(got[i], (res[i] - pixels[i]) * o + pixels[i]) << i;
            }
        }
    }
}

// The key kernel writes the CPU key pass's first channel, one float a pixel.
TEST_P(DeviceKernels, SecondaryKeyWritesTheCpuKeyPerPixel) {
    const u32 w = 37, h = 23;
    const auto pixels = RandomPixels(w, h, 11);
    SDeviceFrame in(m_device, w, h);
    Fill(in, pixels);
    std::vector<f32> lookup(1024 * 4 * 4);
    // Repeatable values from 0 to 1 that jump between neighbours, so reading a wrong texel is
    // likely to change the key.
    for (size_t i = 0; i < lookup.size(); ++i) lookup[i] = f32((i * 37) % 1000) / 999.0f;
    SDeviceBlock table(m_device, lookup);
    KG::TextureRef lookupTexture;
    ASSERT_EQ(KG::BindTexture(m_device, KG::DeviceAddress(table.data), 1024 * 16, 1024, 4, FormatOf(false), lookupTexture), KG::kSuccess);
    // Rounds the pixel count up to a multiple of 256 before taking four bytes each: 37 * 23 = 851
    // pixels become 1024, or 4096 bytes. The comparison below reads the first 851 floats.
    const u64 keyBytes = (u64(w) * h + 255) / 256 * 256 * 4;
    void* key = m_device->GetDeviceMemoryAllocator()->Allocate(keyBytes, 0, 0);
    // Three groups of four floats, in the order of the names given to the CPU pass below: invert,
    // maxDiff5, strength.
    const std::vector<f32> block = {0.0f, 0.0f, 0.0f, 0.0f, 0.05f, 0.1f, 0.0f, 0.0f, 0.6f, 0.6f, 0.6f, 0.6f};
    // Runs the four combinations of the two low flag bits. The key memory is reused, as each
    // launch writes it anew.
    for (u32 flags : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(flags);
        SDeviceBlock params(m_device, block);
        KernelArgs<SecondaryKeyArgs> rec(lookupTexture, reinterpret_cast<u64>(key), params.Address(), in.Texture(), FormatOf(false), w, h,
                                         flags);
        ASSERT_EQ(LaunchKernel(m_device, Kernel("KvColorSecondaryKey", "ShaderKernel_KvColorSecondaryKey"), SecondaryKeyArgs{}, Grid(w, h),
                               Block(), rec),
                  KG::kSuccess);
        auto ctx = Cpu();
        // The twin reads the very floats the device texture was filled from, so a difference
        // cannot come from the table.
        ASSERT_TRUE(ctx->BindTexture(2, 1024, 4, 1, kVxTexture2D, 4, lookup.data(), 0));
        CVxScriptParser interp;
        const char* names[3] = {"invert", "maxDiff5", "strength"};
        const char* comp[4] = {".x", ".y", ".z", ".w"};
        // Splits the block into named components; maxDiff5.y, for example, is block[4 * 1 + 1] =
        // 0.1.
        for (u32 i = 0; i < 3; ++i)
            for (u32 k = 0; k < 4; ++k) interp.SetVariable((std::string(names[i]) + comp[k]).c_str(), nullptr, block[4 * i + k]);
        // The CPU pass takes the flag bits as separate switches: flags 2 gives {0, 1}, and the
        // other fourteen stay 0.
        const u8 switches[16] = {u8(flags & 1), u8((flags >> 1) & 1)};
        auto src = CpuFrame(w, h, &pixels);
        auto dst = CpuFrame(w, h, nullptr);
        const CVxString name("KvColor.SecondaryKey");
        ASSERT_TRUE(ctx->RunPasses(dst.get(), src.get(), &name, 1, &interp, 1, 1.0f, nullptr, 0, 0, switches, 0));
        const auto want = CpuPixels(*dst);
        const f32* got = static_cast<const f32*>(key);
        // The key is packed with no row pitch, so pixel i is float i. The CPU frame has four
        // channels, hence the step of 4 to its first one.
        for (u32 i = 0; i < w * h; ++i) ASSERT_TRUE(SameFloat(got[i], want[4 * i])) << i;
    }
    m_device->GetDeviceMemoryAllocator()->Free(key, nullptr);
}

INSTANTIATE_TEST_SUITE_P(PrimitiveTables, DeviceKernels, testing::ValuesIn(cputables::Standard<STable>()), TableName);

// --- Tetrahedral LUTs

struct SCube {
    // Edge length, at least 2: the texel values below divide by n - 1.
    u32 n;
    std::vector<f32> texels;
    explicit SCube(u32 size) : n(size), texels(size_t(size) * size * size * 4) {
        // A curved cube, so interpolation forms differ.
        for (u32 b = 0; b < n; ++b)
            for (u32 g = 0; g < n; ++g)
                for (u32 r = 0; r < n; ++r) {
                    // Red runs fastest, then green, then blue. For n = 17 a step in red moves 4
                    // floats, in green 68 and in blue 1156.
                    f32* t = &texels[4 * (size_t(b) * n * n + size_t(g) * n + r)];
                    const f32 x = f32(r) / f32(n - 1), y = f32(g) / f32(n - 1), z = f32(b) / f32(n - 1);
                    t[0] = x * x * 0.8f + 0.2f * z;
                    t[1] = std::sqrt(y) * 0.9f + 0.05f * x;
                    t[2] = z * (1.0f - 0.3f * x * y) + 0.1f;
                    t[3] = 1.0f;
                }
    }
    // The trilinear passes' mapping of [0, 1] onto the texel centres.
    std::vector<f32> Scale() const { return {f32(n - 1) / f32(n), f32(n - 1) / f32(n), f32(n - 1) / f32(n), 1.0f}; }
    // Scale and Offset belong together as x * scale + offset. For n = 17, 0 maps to 0.5 / 17 and 1
    // to 16.5 / 17, the centres of the first and last texel.
    std::vector<f32> Offset() const { return {0.5f / f32(n), 0.5f / f32(n), 0.5f / f32(n), 0.0f}; }
};

std::vector<f32> EdgePixels(u32 count) {
    const std::vector<f32> edges = vxtest::EdgeFloats();
    std::vector<f32> v = RandomPixels(count, 1, 5);
    for (size_t i = 0; i < v.size(); ++i)
        if (i % 5 == 0) v[i] = edges[(i / 5) % edges.size()];
    return v;
}

using TetraBuild = vxtest::KernelBuild<VxTetrahedralRowFn>;

class TetrahedralBuilds : public testing::TestWithParam<TetraBuild> {};

// The scalar row sets the expected bits, and every build that can run here must match them
// exactly, so the choice of build cannot change an image.
TEST_P(TetrahedralBuilds, EveryBuildGivesTheScalarBits) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    for (u32 n : {2u, 17u, 65u}) {
        const SCube cube(n);
        const auto s = cube.Scale(), o = cube.Offset();
        // 8 floats fill one AVX2 register. The counts give one pixel, one below 8, exactly 8, and
        // 37 = 4 * 8 + 5 with a remainder.
        for (u32 count : {1u, 7u, 8u, 37u}) {
            const auto in = EdgePixels(count);
            std::vector<f32> want(in.size()), got(in.size());
            VxTetrahedralRow_Scalar(want.data(), in.data(), count, cube.texels.data(), n, s.data(), o.data());
            GetParam().fn(got.data(), in.data(), count, cube.texels.data(), n, s.data(), o.data());
            EXPECT_EQ(FirstDifference(got, want), got.size()) << "n " << n << " count " << count;
            // In place too.
            std::vector<f32> inPlace = in;
            // Source and target are the same pointer, so a build has to read its input pixels
            // before it writes over them.
            GetParam().fn(inPlace.data(), inPlace.data(), count, cube.texels.data(), n, s.data(), o.data());
            EXPECT_EQ(FirstDifference(inPlace, want), want.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, TetrahedralBuilds,
                         testing::Values(TetraBuild{"Scalar", &VxTetrahedralRow_Scalar, {}},
                                         TetraBuild{"AVX2", &VxTetrahedralRow_AVX2, {eVxAVX2}}),
                         vxtest::KernelBuildName<VxTetrahedralRowFn>);

// Checks the form of the interpolation itself, which the bit comparison between builds cannot do:
// a mistake shared by all builds would pass there.
TEST(TetrahedralLUT, WithinOneMillionthOfTheDoubleReference) {
    for (u32 n : {2u, 17u, 65u}) {
        const SCube cube(n);
        const auto s = cube.Scale(), o = cube.Offset();
        const u32 count = 4096;
        std::vector<f32> in = RandomPixels(count, 1, n);
        // The corners and the top edge exactly.
        const f32 corners[] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0.5f, 1, 0, 1};
        // Overwrites the first four pixels: black, white, (1, 0, 1) and (0.5, 1, 0), each with
        // alpha 1. A coordinate of exactly 1 is where a cell index could run past the last texel.
        std::memcpy(in.data(), corners, sizeof corners);
        std::vector<f32> out(in.size());
        // Uses the row chosen for this processor, so which build is measured depends on the
        // machine.
        VxSelectTetrahedralRow(CVxCPUInfo::Get())(out.data(), in.data(), count, cube.texels.data(), n, s.data(), o.data());
        for (u32 i = 0; i < count; ++i) {
            f64 ref[3];
            VxTetrahedralReference(ref, &in[4 * i], cube.texels.data(), n, s.data(), o.data());
            for (u32 k = 0; k < 3; ++k) ASSERT_NEAR(out[4 * i + k], ref[k], 1e-6) << "n " << n << " pixel " << i;
            // Alpha does not go through the cube and has to come out bit for bit.
            ASSERT_TRUE(SameFloat(out[4 * i + 3], in[4 * i + 3]));
        }
        // A corner lands on its texel.
        EXPECT_FLOAT_EQ(out[4], cube.texels[4 * (size_t(n) * n * n - 1)]);
    }
}

// --- Launch faults and edges

class DeviceKernelEdges : public testing::Test {
protected:
    // Sets no processor for the kernels. The table fixture clears its own in TearDown, so none of
    // its tables is left behind for these tests.
    void SetUp() override {
        VxInstallDeviceEngine();
        m_device->SetAPI(3);
    }
    std::shared_ptr<KG::Device> m_device = std::make_shared<KG::Device>();
};

TEST_F(DeviceKernelEdges, TetrahedralKernelFollowsTheReferenceAndRefusesACubeThatIsNot) {
    const u32 w = 37, h = 5, n = 17;
    const SCube cube(n);
    SDeviceFrame in(m_device, w, h), out(m_device, w, h);
    const auto pixels = RandomPixels(w, h, 9);
    Fill(in, pixels);
    SDeviceBlock table(m_device, cube.texels);
    auto s = cube.Scale(), o = cube.Offset();
    // Twelve floats in the order scale, offset, cube size, four for each.
    std::vector<f32> block = s;
    block.insert(block.end(), o.begin(), o.end());
    block.insert(block.end(), {f32(n), f32(n), f32(n), 0.0f});
    SDeviceBlock params(m_device, block);
    const KG::KernelHandle k =
        KG::LoadKernel(m_device, "COMPOP_LUT3D_TetrahedralInterpolation", "ShaderKernel_COMPOP_LUT3D_TetrahedralInterpolation");
    ASSERT_NE(k, nullptr);
    // One true cube and two shapes that are not. Both of those fit in the memory of the 17 cube,
    // 18 * 17 * 16 = 4896 texels against 4913, so the bind succeeds and the refusal has to come
    // from the launch.
    for (const auto& dims : {std::array<u32, 3>{n, n, n}, {n, n, n - 1}, {n + 1, n, n - 1}}) {
        KG::TextureRef t;
        ASSERT_EQ(KG::Bind3DTexture(m_device, KG::DeviceAddress(table.data), dims[0], dims[1], dims[2], FormatOf(false), t), KG::kSuccess);
        // A known byte pattern, so the check after a refused launch can tell that the start of the
        // output was left alone.
        std::memset(out.data, 0x5A, out.bytes);
        KernelArgs<ExtraTextureArgs> rec(t, out.Address(), params.Address(), in.Texture(), w, FormatOf(false), w, h);
        const i32 r = LaunchKernel(m_device, k, ExtraTextureArgs{}, Grid(w, h), Block(), rec);
        // Both wrong shapes have a depth of 16, so this one comparison picks them out.
        if (dims[2] != n) {
            EXPECT_EQ(r, KG::kErrorArgumentMismatch);
            EXPECT_EQ(reinterpret_cast<const u8*>(out.data)[0], 0x5A);
            continue;
        }
        ASSERT_EQ(r, KG::kSuccess);
        const auto got = Pixels(out);
        for (u32 i = 0; i < w * h; ++i) {
            f64 ref[3];
            VxTetrahedralReference(ref, &pixels[4 * i], cube.texels.data(), n, s.data(), o.data());
            for (u32 c = 0; c < 3; ++c) ASSERT_NEAR(got[4 * i + c], ref[c], 1e-6) << i;
        }
    }
}

TEST_F(DeviceKernelEdges, UnreadableTexturesFailTheLaunchBeforeAnyPixel) {
    const u32 w = 19, h = 4;
    SDeviceFrame in(m_device, w, h), out(m_device, w, h);
    Fill(in, RandomPixels(w, h, 1));
    // Sized for the widest binding below, 2048 texels by 2 rows of four floats.
    std::vector<f32> lookup(2048 * 4 * 2, 0.5f);
    SDeviceBlock table(m_device, lookup);
    SDeviceBlock params(m_device, std::vector<f32>(12, 0.1f));
    const KG::KernelHandle key = KG::LoadKernel(m_device, "KvColorSecondaryKey", "ShaderKernel_KvColorSecondaryKey");
    void* keyMemory = m_device->GetDeviceMemoryAllocator()->Allocate(u64(w) * h * 4, 0, 0);
    std::memset(keyMemory, 0x5A, u64(w) * h * 4);
    // A lookup texture 512 or 2048 wide: the key pass reads rows of 1024.
    for (u32 width : {512u, 2048u}) {
        KG::TextureRef t;
        ASSERT_EQ(KG::BindTexture(m_device, KG::DeviceAddress(table.data), 0, width, 2, FormatOf(false), t), KG::kSuccess);
        KernelArgs<SecondaryKeyArgs> rec(t, reinterpret_cast<u64>(keyMemory), params.Address(), in.Texture(), FormatOf(false), w, h, 0u);
        EXPECT_EQ(LaunchKernel(m_device, key, SecondaryKeyArgs{}, Grid(w, h), Block(), rec), KG::kErrorArgumentMismatch) << width;
        EXPECT_EQ(static_cast<const u8*>(keyMemory)[0], 0x5A);
    }
    // A key buffer smaller than one float a pixel, and an output pitch below the width.
    {
        KG::TextureRef t;
        ASSERT_EQ(KG::BindTexture(m_device, KG::DeviceAddress(table.data), 0, 1024, 2, FormatOf(false), t), KG::kSuccess);
        // Four bytes short: 19 x 4 pixels need 304 bytes and this has 300. The lookup above is
        // 1024 wide, so the key buffer is the one thing wrong with this launch.
        void* small = m_device->GetDeviceMemoryAllocator()->Allocate(u64(w) * h * 4 - 4, 0, 0);
        KernelArgs<SecondaryKeyArgs> rec(t, reinterpret_cast<u64>(small), params.Address(), in.Texture(), FormatOf(false), w, h, 0u);
        EXPECT_EQ(LaunchKernel(m_device, key, SecondaryKeyArgs{}, Grid(w, h), Block(), rec), KG::kErrorArgumentMismatch);
        m_device->GetDeviceMemoryAllocator()->Free(small, nullptr);
    }
    const f32 gain[4] = {2, 2, 2, 2};
    SDeviceBlock g(m_device, {2, 2, 2, 2});
    std::memset(out.data, 0x5A, out.bytes);
    // A pitch of 18 pixels for a width of 19: rows would overlap, so the launch has to be refused.
    KernelArgs<TextureArgs> narrow(out.Address(), g.Address(), in.Texture(), w - 1, FormatOf(false), w, h);
    EXPECT_EQ(LaunchKernel(m_device, KG::LoadKernel(m_device, "Gain", "ShaderKernel_Gain"), TextureArgs{}, Grid(w, h), Block(), narrow),
              KG::kErrorArgumentMismatch);
    EXPECT_EQ(out.data[0], 0x5A);
    // A source of another size than the output.
    SDeviceFrame other(m_device, w + 1, h);
    const KG::TextureRef otherTexture = other.Texture();
    // The texture is 20 x 4 and the output 19 x 4. The frame passed as in is not read, because the
    // override takes its place.
    EXPECT_EQ(LaunchGain(m_device, in, out, gain, &otherTexture), KG::kErrorArgumentMismatch);
    m_device->GetDeviceMemoryAllocator()->Free(keyMemory, nullptr);
}

TEST_F(DeviceKernelEdges, SmallFramesOnGuardPagesStayInside) {
    // Must come before the frames are made, since it acts on how their memory is allocated. A
    // frame has no spare bytes at its end, so a read or write past its last pixel hits the guard
    // page.
    m_device->SetGuardPages(true);
    const f32 gain[4] = {0.5f, 2.0f, -1.0f, 1.0f};
    CVxCPUShaderContext ctx;
    // Widths 1 to 18 one by one, then steps of 7 up to 67: 25, 32, 39 and so on. This covers the
    // widths around 8 and 16, where row code changes from whole vectors to a remainder.
    for (u32 w = 1; w <= 67; w += (w < 18 ? 1 : 7)) {
        for (u32 h = 1; h <= 9; ++h) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            const auto pixels = RandomPixels(w, h, w * 10 + h);
            SDeviceFrame in(m_device, w, h), out(m_device, w, h);
            Fill(in, pixels);
            ASSERT_EQ(LaunchGain(m_device, in, out, gain), KG::kSuccess);
            const auto got = Pixels(out);
            ASSERT_EQ(FirstDifference(got, CpuGain(ctx, w, h, pixels, gain)), got.size());
        }
    }
}

TEST_F(DeviceKernelEdges, PitchPaddingAndGridOverCoverageAreNotWritten) {
    const u32 w = 21, h = 5;
    // Rows are 26 pixels apart and 21 wide. The grid of 2 x 1 blocks spans 32 x 16 pixels, so it
    // reaches past the padding and below the last row, and the kernel has to stop at the frame's
    // size.
    SDeviceFrame in(m_device, w, h), out(m_device, w, h, false, w + 5);
    Fill(in, RandomPixels(w, h, 2));
    std::memset(out.data, 0x5A, out.bytes);
    const f32 gain[4] = {1, 1, 1, 1};
    ASSERT_EQ(LaunchGain(m_device, in, out, gain), KG::kSuccess);
    // Leaves out the last row, which has no padding in memory. In the others, bytes 336 to 415
    // must keep the pattern.
    for (u32 y = 0; y + 1 < h; ++y)
        for (u32 b = w * 16; b < out.pitch * 16; ++b) ASSERT_EQ(out.data[u64(y) * out.pitch * 16 + b], 0x5A) << y;
}

TEST_F(DeviceKernelEdges, ThreadedWorkerCountsGiveIdenticalFrames) {
    // Enough work items for bands of the minimum size on 15 workers.
    const u32 w = 67, h = 3700;
    const auto pixels = RandomPixels(w, h, 4);
    const f32 gain[4] = {1.1f, 0.9f, 1.3f, 1.0f};
    SDeviceFrame in(m_device, w, h);
    Fill(in, pixels);
    std::vector<f32> first;
    // The band count is a static setting shared with other tests, so it is put back at the end.
    const u32 saved = CVxRowBands::GetBandCount();
    for (u32 workers : {1u, 2u, 15u}) {
        CVxRowBands::SetBandCount(workers);
        SDeviceFrame out(m_device, w, h);
        // The device's counter keeps growing over its launches, so the check needs the difference.
        const u64 bandsBefore = m_device->GetBandCount();
        ASSERT_EQ(LaunchGain(m_device, in, out, gain), KG::kSuccess);
        EXPECT_GE(m_device->GetBandCount() - bandsBefore, u64(workers)) << workers;
        const auto got = Pixels(out);
        // The run with one worker comes first and is the reference for the threaded ones.
        if (first.empty()) first = got;
        EXPECT_EQ(FirstDifference(got, first), got.size()) << workers;
    }
    CVxRowBands::SetBandCount(saved);
}

TEST_F(DeviceKernelEdges, KernelsAreTheRegistrationsOfTheInstall) {
    // Without its function a kernel is "no kernel" on any device; the install
    // fills it in again for devices made before it.
    auto early = std::make_shared<KG::Device>();
    early->SetAPI(3);
    const KG::KernelSignature sig = VxDeviceRecordSignature(EVxDeviceRecord::Texture);
    // Registers the same module and entry again with the right signature but no function. The call
    // takes no device, so it changes the kernel for all of them.
    ASSERT_NE(KG::RegisterLaunchKernel("Gain", "ShaderKernel_Gain", sig, nullptr, nullptr), nullptr);
    SDeviceFrame in(early, 4, 2), out(early, 4, 2);
    const f32 gain[4] = {1, 1, 1, 1};
    EXPECT_EQ(LaunchGain(early, in, out, gain), KG::kErrorInvalidKernel);
    // Also puts the Gain kernel back for whatever runs after this test.
    VxInstallDeviceEngine();
    EXPECT_EQ(LaunchGain(early, in, out, gain), KG::kSuccess);
}

TEST_F(DeviceKernelEdges, ColourSpaceAwareKernelsRefuseUnusableParameters) {
    const u32 w = 9, h = 3;
    SDeviceFrame in(m_device, w, h), out(m_device, w, h);
    Fill(in, RandomPixels(w, h, 8));
    SDeviceBlock block(m_device, std::vector<f32>(20, 0.2f));
    KG::ColorConvertParams params;
    void* colour = m_device->GetDeviceMemoryAllocator()->Allocate(sizeof params, 0, 0);
    const KG::KernelHandle k = KG::LoadKernel(m_device, "ConvolveH", "ShaderKernel_ConvolveH_CSAware");
    ASSERT_NE(k, nullptr);
    for (u32 status : {KG::ColorConvertParams::kStatusInvalid, KG::ColorConvertParams::kStatusValid}) {
        params.status = status;
        // The kernel reads the parameters from device memory, so the changed status has to be
        // copied there before each launch.
        std::memcpy(colour, &params, sizeof params);
        std::memset(out.data, 0x5A, out.bytes);
        KernelArgs<ColorTextureFlagsArgs> rec(reinterpret_cast<u64>(colour), out.Address(), block.Address(), in.Texture(), w,
                                              FormatOf(false), w, h, 0u);
        const i32 r = LaunchKernel(m_device, k, ColorTextureFlagsArgs{}, Grid(w, h), Block(), rec);
        // Ties both outcomes in one check: a negative result exactly when the status is invalid.
        // The next line does the same for the output, whose first byte keeps the pattern just when
        // the launch is refused.
        EXPECT_EQ(r < 0, status == KG::ColorConvertParams::kStatusInvalid) << status;
        EXPECT_EQ(out.data[0] == 0x5A, status == KG::ColorConvertParams::kStatusInvalid) << status;
    }
    m_device->GetDeviceMemoryAllocator()->Free(colour, nullptr);
}

TEST_F(DeviceKernelEdges, ThreadedInPlaceLaunchesGiveTheResultOfDistinctFrames) {
    // Bands read rows of their neighbours: a target on its own source must not feed them.
    const u32 w = 64, h = 600;
    const auto pixels = RandomPixels(w, h, 12);
    SDeviceBlock block(m_device, {0.3f,  0.3f,  0.3f,  0.3f,  0.2f,  0.2f,  0.2f, 0.2f, 0.1f, 0.1f, 0.1f, 0.1f, 0.05f, 0.05f,
                                  0.05f, 0.05f, 0.33f, 0.33f, 0.33f, 0.33f, 0,    0,    0,    0,    0,    0,    0,     0});
    const KG::KernelHandle k = KG::LoadKernel(m_device, "ConvolveV", "ShaderKernel_ConvolveV");
    ASSERT_NE(k, nullptr);
    const u32 saved = CVxRowBands::GetBandCount();
    // Several bands are needed to show the fault this guards against: one band could overwrite
    // rows that its neighbour has yet to read.
    CVxRowBands::SetBandCount(8);
    SDeviceFrame in(m_device, w, h), out(m_device, w, h);
    Fill(in, pixels);
    // This launch has to come first, because the next one overwrites in, the source of both.
    KernelArgs<TextureFlagsArgs> apart(out.Address(), block.Address(), in.Texture(), w, FormatOf(false), w, h, 0u);
    ASSERT_EQ(LaunchKernel(m_device, k, TextureFlagsArgs{}, Grid(w, h), Block(), apart), KG::kSuccess);
    // Same record but for the target, which is now the memory the source texture is bound to.
    KernelArgs<TextureFlagsArgs> same(in.Address(), block.Address(), in.Texture(), w, FormatOf(false), w, h, 0u);
    ASSERT_EQ(LaunchKernel(m_device, k, TextureFlagsArgs{}, Grid(w, h), Block(), same), KG::kSuccess);
    CVxRowBands::SetBandCount(saved);
    const auto a = Pixels(out), b = Pixels(in);
    EXPECT_EQ(FirstDifference(a, b), a.size());
}

TEST_F(DeviceKernelEdges, ListsThatFailDecodingReachNoKernel) {
    const u32 w = 8, h = 2;
    SDeviceFrame in(m_device, w, h), out(m_device, w, h);
    std::memset(out.data, 0x5A, out.bytes);
    const KG::KernelHandle blend = KG::LoadKernel(m_device, "ShadingMask", "Blend_Normal");
    ASSERT_NE(blend, nullptr);
    auto queue = m_device->GetQueue();
    // Bytes where the record has its destination image; an image whose pitch is below its width.
    const Tintora::DeviceImageArg narrow(out.Address(), w, h, w - 1, FormatOf(false), 2);
    for (int form = 0; form < 2; ++form) {
        // The arguments follow the order of the blend record: destination image, result image,
        // source address, pitch, format, width, height, opacity. Apart from the first, they are
        // the same in both forms.
        auto list = queue->BeginArguments(blend, 32);
        // A valid device address of the right memory, so form 0 is refused for being bytes in an
        // image's place and not for where it points.
        const u64 word = out.Address();
        const Tintora::DeviceImageArg src = in.Image(1);
        if (form == 0)
            list->PushBytes(&word, 8, 8);
        else
            list->PushImage(&narrow);
        list->PushImage(&src);
        list->PushBytes(&word, 8, 8);
        const u32 v[4] = {w, 1, w, h};
        for (u32 x : v) list->PushBytes(&x, 4, 4);
        const f32 opacity = 0.5f;
        list->PushBytes(&opacity, 4, 4);
        list->Finish();
        // One group of 16 x 16 covers the whole 8 x 2 frame, so the launch size gives no reason to
        // refuse.
        EXPECT_LT(queue->Launch(blend, list, 1, 1, 16, 16, nullptr), 0) << form;
        EXPECT_EQ(out.data[0], 0x5A);
    }
}

TEST_F(DeviceKernelEdges, SingleChannelBlurIsTheRecursiveGaussian) {
    const u32 w = 33, h = 17;
    void* mem = m_device->GetDeviceMemoryAllocator()->Allocate(u64(w) * h * 4, 0, 0);
    std::vector<f32> plane(size_t(w) * h);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = f32((i * 7) % 11);
    std::memcpy(mem, plane.data(), plane.size() * 4);
    const auto address = KG::DeviceAddress(mem);
    // Source and target are the same address, and the reference below also blurs in place, first
    // having been given the same plane. The pitch is in bytes here: 33 * 4 = 132.
    ASSERT_EQ(KG::SingleChannelBlur(m_device, address, address, w, h, w * 4, 2.5f), KG::kSuccess);
    ASSERT_TRUE(VxRecursiveGaussianBlur(plane.data(), i32(w * 4), plane.data(), i32(w * 4), w, h, 2.5, kVxBlurRows | kVxBlurColumns));
    // Compares raw bytes, so the device call must give exactly what the recursive blur gives over
    // rows and columns, not just something close.
    EXPECT_EQ(std::memcmp(mem, plane.data(), plane.size() * 4), 0);
    // Memory the device does not hold, and a pitch below the width.
    std::vector<f32> host(size_t(w) * h);
    // An ordinary heap vector: large enough and readable, but not from the device's allocator, so
    // it must be refused as memory.
    EXPECT_EQ(KG::SingleChannelBlur(m_device, KG::DeviceAddress(host.data()), KG::DeviceAddress(host.data()), w, h, w * 4, 1.0f),
              KG::kErrorInvalidMemory);
    // A pitch of 128 bytes for rows of 132. The memory is valid this time, so the error is about
    // the value.
    EXPECT_EQ(KG::SingleChannelBlur(m_device, address, address, w, h, w * 4 - 4, 1.0f), KG::kErrorInvalidValue);
    m_device->GetDeviceMemoryAllocator()->Free(mem, nullptr);
}

}  // namespace

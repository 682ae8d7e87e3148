// Every kernel of the pass table on the CPU device, launched by the
// dispatcher, against its CPU twin run by the CPU shader machine on the
// same primitive table, uniforms, switches, textures and pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DeviceKernelsSupport.h"
#include "imaging/cpuengine/ProcessorTables.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/cpudevice/detail/VxDevicePassRows.h"
#include "imaging/gpuengine/cpudevice/detail/VxTetrahedral.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "platform/moxcore/MoxDebugDatabase.h"
#include "platform/picton/PnGPUVideoFrame.h"
#include "platform/picton/PnVideoFrame.h"
#include "platform/strandbase/SbColorSpaceUtils.h"
#include "support/KernelTestSupport.h"

using namespace Tintora;
using namespace devk;

namespace {

// Each pass in the table is run once through the engine and once along a separate path, and the
// two pixel buffers are compared. The test at the end picks pass, colour mode, flags, size and
// pixel format; Check then builds a fresh device, derives uniforms, textures and pixels from one
// seed, invokes the engine and works out the expected pixels. Tetrahedral passes are held to a
// reference function, the others to the shader pass named by their kernel row, with gamma passes
// around it where the flags ask for them. KernelRow finds that row by exact entry name, or gives
// null.
const SVxDeviceKernelRow* KernelRow(const std::string& entry) {
    u32 n = 0;
    const SVxDeviceKernelRow* rows = VxDevicePassRows(&n);
    for (u32 i = 0; i < n; ++i)
        if (entry == rows[i].entry) return &rows[i];
    return nullptr;
}

// A device frame of the engine and its pixels.
struct SFrame {
    SB::VideoFrameRef ref;
    u8* data = nullptr;
    u32 rowBytes = 0, width = 0, height = 0;
    bool half = false;
    SFrame(const KG::DeviceRef& device, u32 w, u32 h, bool halfFloat) : width(w), height(h), half(halfFloat) {
        EXPECT_EQ(PN::CreateGPUVideoFrame(device, i32(w), i32(h), FormatOf(halfFloat), ref), PN::kSuccess);
        data = reinterpret_cast<u8*>(SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(ref)->GetDeviceAddress());
        rowBytes = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(ref)->GetRowBytes();
    }
    // v holds width * height RGBA pixels without padding, while device rows lie rowBytes apart. In
    // a half frame, pixel (2, 1) starts at rowBytes + 16.
    void Fill(const std::vector<f32>& v) {
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                const f32* p = &v[(size_t(y) * width + x) * 4];
                u8* d = data + size_t(y) * rowBytes + size_t(x) * (half ? 8 : 16);
                if (!half) {
                    std::memcpy(d, p, 16);
                } else {
                    for (int k = 0; k < 4; ++k) reinterpret_cast<u16*>(d)[k] = FloatToHalf(p[k]);
                }
            }
    }
    std::vector<f32> Pixels() const {
        std::vector<f32> v(size_t(width) * height * 4);
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                const u8* s = data + size_t(y) * rowBytes + size_t(x) * (half ? 8 : 16);
                f32* p = &v[(size_t(y) * width + x) * 4];
                if (!half) {
                    std::memcpy(p, s, 16);
                } else {
                    for (int k = 0; k < 4; ++k) p[k] = HalfToFloat(reinterpret_cast<const u16*>(s)[k]);
                }
            }
        return v;
    }
};

// A lookup table, LUT or cube the twin reads on a unit, in device memory
// and as host floats.
struct STextureData {
    std::vector<f32> texels;
    u32 width = 0, height = 1, depth = 1, target = 0;
    // Owns the storage the texture is bound to. It is declared before the texture, so the texture
    // reference is destroyed first.
    std::unique_ptr<SDeviceBlock> memory;
    KG::TextureRef texture;
};

void MakeTexture(const KG::DeviceRef& device, u32 target, std::mt19937& rng, STextureData& t) {
    std::uniform_real_distribution<f32> d(0.0f, 1.0f);
    t.target = target;
    if (target == kVxTexture2D) {
        t.width = 1024, t.height = 16;
    } else if (target == kVxTexture1D) {
        t.width = 33;
    } else {
        t.width = t.height = t.depth = 17;
    }
    t.texels.resize(size_t(t.width) * t.height * t.depth * 4);
    for (f32& v : t.texels) v = d(rng);
    if (target == kVxTexture3D) {
        // A smooth cube: the tetrahedral rows are held to 1e-6 of a reference.
        for (u32 b = 0; b < t.depth; ++b)
            for (u32 g = 0; g < t.height; ++g)
                for (u32 r = 0; r < t.width; ++r) {
                    // Red runs fastest, then green, then blue: r 1, g 2, b 3 is texel (3 * 17 + 2)
                    // * 17 + 1 = 902. Only three channels are rewritten, so the fourth keeps its
                    // random value.
                    f32* q = &t.texels[4 * ((size_t(b) * t.height + g) * t.width + r)];
                    const f32 x = f32(r) / f32(t.width - 1), y = f32(g) / f32(t.height - 1), z = f32(b) / f32(t.depth - 1);
                    q[0] = x * x * 0.8f + 0.2f * z;
                    q[1] = std::sqrt(y) * 0.9f + 0.05f * x;
                    q[2] = z * (1.0f - 0.3f * x * y) + 0.1f;
                }
    }
    t.memory = std::make_unique<SDeviceBlock>(device, t.texels);
    const auto address = KG::DeviceAddress(t.memory->data);
    const KG::Status s = target == kVxTexture3D ? KG::Bind3DTexture(device, address, t.width, t.height, t.depth, FormatOf(false), t.texture)
                                                : KG::BindTexture(device, address, 0, t.width, t.height, FormatOf(false), t.texture);
    EXPECT_EQ(s, KG::kSuccess);
}

void SetVector(CVxScriptParser& p, const std::string& name, const f32 v[4]) {
    const char* c[4] = {".x", ".y", ".z", ".w"};
    for (u32 k = 0; k < 4; ++k) p.SetVariable((name + c[k]).c_str(), nullptr, v[k]);
}

// Within 4 ulp or 1e-6, whichever is larger; NaN equal to NaN.
bool Near(f32 a, f32 b) {
    if (SameFloat(a, b)) return true;
    if (std::isnan(a) || std::isnan(b) || std::isinf(a) || std::isinf(b)) return false;
    // Four ulps overtake the 1e-6 floor from magnitude 4 on: at 8 one ulp is about 9.5e-7, which
    // allows 3.8e-6, while at 1 four ulps are only 4.8e-7 and the floor decides.
    const f32 ulp4 = 4.0f * (std::nextafter(std::fabs(b), INFINITY) - std::fabs(b));
    return std::fabs(a - b) <= std::max(ulp4, 1e-6f);
}

class DeviceKernelTable : public CDeviceTableTest {
protected:
    void SetUp() override {
        CDeviceTableTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be tested here
        // before the global settings are touched.
        if (IsSkipped()) return;
        // Colour-managed as a colour-space-aware CPU render is.
        SB::ColorSpaceUtils::SetNewColorManagementEnabled(true);
        moxcore::debug::DebugDatabase::Instance().SetEntry("TintoraGradingInACESForCPU", "1");
    }
    // gtest runs TearDown after a skipped SetUp too. The settings are process-wide and must be off
    // again before other tests run, and the base is torn down last, in reverse of SetUp.
    void TearDown() override {
        moxcore::debug::DebugDatabase::Instance().RemoveEntry("TintoraGradingInACESForCPU");
        SB::ColorSpaceUtils::SetNewColorManagementEnabled(false);
        CDeviceTableTest::TearDown();
    }

    // One pass through the dispatcher against its twin; false after a failure.
    void Check(const SDevicePass& pass, bool cs, u32 flags, u32 w, u32 h, bool half, u32 seed);
};

// An ASSERT leaves only this function, so the caller has to look at HasFatalFailure. The row may
// be null for a tetrahedral pass, hence the guards on row up to that branch's return; beyond it
// the row is known to exist.
void DeviceKernelTable::Check(const SDevicePass& pass, bool cs, u32 flags, u32 w, u32 h, bool half, u32 seed) {
    const std::string entry = cs ? pass.csEntry : pass.entry;
    SCOPED_TRACE(testing::Message() << entry << " flags " << flags << " " << w << "x" << h << (half ? " half" : ""));
    const bool tetra = std::string(pass.row->name).find("Tetrahedral") != std::string::npos;
    const bool linearize = pass.row->family == PassFamily::Linearize;
    // With colour-space awareness and flags 0, a Linearize pass is compared through the
    // delinearising row, so twin, switches and tolerance all come from that row instead of the one
    // named by entry.
    const SVxDeviceKernelRow* row = KernelRow(linearize && cs && flags == 0 ? "ShaderKernel_Delinearize_CSAware" : entry);
    ASSERT_TRUE(tetra || row) << "no kernel row";

    auto device = std::make_shared<KG::Device>();
    device->SetAPI(3);
    Tintora::CVxKGCompositingEngine engine;
    engine.m_pDevice = device;
    engine.m_pColorParams = std::make_shared<KG::ColorConvertParams>();
    engine.SetColorSpaceAware(cs);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<f32> uniform(0.1f, 1.2f);

    // Uniforms of the block, random; the gamma of the plain linearisation.
    CVxScriptParser script, twinScript;
    const SPassUniforms& list = cs ? pass.csUniforms : pass.uniforms;
    // Neutral values of what the block lacks; the block's own values win.
    for (u32 i = 0; row && i < row->onesCount; ++i) {
        const f32 one[4] = {1, 1, 1, 1};
        SetVector(twinScript, row->ones[i], one);
    }
    for (const std::string& u : list.names) {
        f32 v[4];
        for (f32& x : v) x = uniform(rng);
        SetVector(script, u, v);
        SetVector(twinScript, u, v);
    }
    if (tetra) {
        // The trilinear mapping of [0, 1] onto the cube's texel centres.
        const f32 s[4] = {16.0f / 17, 16.0f / 17, 16.0f / 17, 1}, o[4] = {0.5f / 17, 0.5f / 17, 0.5f / 17, 0};
        SetVector(script, "__scale1", s);
        SetVector(script, "__offset1", o);
        SetVector(twinScript, "__scale1", s);
        SetVector(twinScript, "__offset1", o);
    }
    if (row && row->record == EVxDeviceRecord::GammaImage) {
        const f32 g[4] = {2.2f, 2.2f, 2.2f, 2.2f};
        SetVector(script, "Gamma", g);
        SetVector(twinScript, "Gamma", g);
    }
    if (row && row->record == EVxDeviceRecord::ToneCurves) {
        const f32 v[4] = {uniform(rng), uniform(rng), uniform(rng), uniform(rng)};
        SetVector(script, "prePostScale", v);
        SetVector(twinScript, "prePostScale", v);
    }
    // A fixed gamma in the row goes to the twin alone and replaces any Gamma set above; zero means
    // the row has none.
    if (row && row->gamma != 0.0f) {
        const f32 g[4] = {row->gamma, row->gamma, row->gamma, row->gamma};
        SetVector(twinScript, "Gamma", g);
    }

    // Textures where the twin reads them, in the record's field order.
    const SVxShaderPass* twinPass = tetra ? nullptr : VxFindShaderPass(VxPassKey(row->twin), &twinScript);
    STextureData textures[2];
    const KG::TextureRef* extra[2] = {nullptr, nullptr};
    std::vector<SVxShaderUnitUse> units;
    // Collects the units from 1 to 7 in ascending order, each once however often the pass lists
    // it: units 3, 0, 1, 3 give 1, 3. Unit 0 is left out, and a position in this list is matched
    // with a texture field below.
    for (u32 u = 1; twinPass && u < 8; ++u)
        for (u32 i = 0; i < twinPass->unitCount; ++i)
            if (twinPass->units[i].unit == u) {
                units.push_back(twinPass->units[i]);
                break;
            }
    const PassTexture sources[2] = {pass.row->extra, pass.row->second};
    if (tetra) {
        const bool shaper = pass.row->kind == PassRecordKind::TwoTextureArgs;
        MakeTexture(device, shaper ? kVxTexture1D : kVxTexture3D, rng, textures[0]);
        extra[0] = &textures[0].texture;
        if (shaper) {
            MakeTexture(device, kVxTexture3D, rng, textures[1]);
            extra[1] = &textures[1].texture;
        }
    } else {
        u32 field = 0;
        for (u32 i = 0; i < 2; ++i) {
            if (sources[i] == PassTexture::None) continue;
            // field counts the sources in use, not the slot i: with the first None and the second
            // a texture, f is 0 while the data goes to textures[1]. InputFrame takes a field as
            // well but needs no texture made.
            const u32 f = field++;
            if (sources[i] == PassTexture::InputFrame || f >= units.size()) continue;
            MakeTexture(device, units[f].target, rng, textures[i]);
            extra[sources[i] == PassTexture::Extra2 ? 1 : 0] = &textures[i].texture;
        }
    }

    SFrame input(device, w, h, half), output(device, w, h, half);
    const auto pixels = RandomPixels(w, h, seed * 7 + 1);
    input.Fill(pixels);
    // Read back so that the expected result starts from the pixels the kernel sees, half rounding
    // included.
    const auto read = input.Pixels();
    const CVxString name(pass.row->name);
    ASSERT_TRUE(engine.bInvokeKernels(output.ref, input.ref, &name, 1, &script, 1.0f, nullptr, 0, 0, flags, extra[0], extra[1]));
    const auto got = output.Pixels();

    std::vector<f32> want;
    if (tetra) {
        // Against the double-precision reference; the combined form through its 1D stage first.
        const bool shaper = pass.row->kind == PassRecordKind::TwoTextureArgs;
        const STextureData& cube = shaper ? textures[1] : textures[0];
        const f32 s[4] = {16.0f / 17, 16.0f / 17, 16.0f / 17, 1}, o[4] = {0.5f / 17, 0.5f / 17, 0.5f / 17, 0};
        const f32 one[4] = {1, 1, 1, 1}, zero[4] = {};
        want = read;
        for (size_t i = 0; i < want.size(); i += 4) {
            f32 p[4] = {want[i], want[i + 1], want[i + 2], want[i + 3]};
            if (shaper) {
                const STextureData& t = textures[0];
                for (u32 k = 0; k < 3; ++k) {
                    f32 v = std::clamp(p[k] * s[k] + o[k], 0.0f, 1.0f);
                    // The upper clamp of 31.99 for 33 texels keeps j at 31 or less, so that texel
                    // j + 1 exists. Input 0.5 maps to 0.5, then to 0.5 * 33 - 0.5 = 16, which is
                    // texel 16 with fraction 0.
                    f32 u = std::clamp(v * t.width - 0.5f, 0.0f, f32(t.width) - 1.01f);
                    const u32 j = u32(u);
                    const f32 f = u - f32(j);
                    p[k] = t.texels[4 * j + k] + (t.texels[4 * j + 4 + k] - t.texels[4 * j + k]) * f;
                }
            }
            f64 ref[3];
            // After the 1D stage the cube gets the identity mapping, since the scale and offset
            // were already applied there. The reference gives three channels, so alpha stays as
            // read.
            VxTetrahedralReference(ref, p, cube.texels.data(), cube.width, shaper ? one : s, shaper ? zero : o);
            for (u32 k = 0; k < 3; ++k) want[i + k] = f32(ref[k]);
        }
        for (size_t i = 0; i < got.size(); ++i) {
            const f32 expect = half ? HalfToFloat(FloatToHalf(want[i])) : want[i];
            const f32 tol = half ? std::max(1e-5f, std::fabs(expect) / 1024.0f) : 1e-6f;
            ASSERT_NEAR(got[i], expect, tol) << i;
        }
        return;
    }

    // The twin: same table, textures, switches and interpreter values.
    u8 switches[16] = {};
    for (u32 k = 0; k < 16; ++k) switches[k] = u8((row->alwaysOn >> k) & 1u);
    for (u32 i = 0; i < row->switchCount; ++i)
        if ((flags >> row->switchMap[i].bit) & 1u) switches[row->switchMap[i].sw] = 1;
    const bool hasFlags = row->record == EVxDeviceRecord::TextureFlags || row->record == EVxDeviceRecord::ExtraTextureFlags ||
                          row->record == EVxDeviceRecord::ColorTextureFlags || row->record == EVxDeviceRecord::Image ||
                          row->record == EVxDeviceRecord::ColorImage || row->record == EVxDeviceRecord::ToneCurves ||
                          row->record == EVxDeviceRecord::Curves || row->record == EVxDeviceRecord::ColorCurves;
    // For records outside this list the flags are ignored, so the switches go back to the fixed
    // ones even when flags has all bits set.
    if (!hasFlags)
        for (u32 k = 0; k < 16; ++k) switches[k] = u8((row->alwaysOn >> k) & 1u);
    auto ctx = std::make_unique<CVxCPUShaderContext>(*m_cpu);
    std::vector<f32> rect;
    for (u32 i = 0, field = 0; i < 2; ++i) {
        if (sources[i] == PassTexture::None) continue;
        const u32 f = field++;
        if (f >= units.size()) continue;
        if (sources[i] == PassTexture::InputFrame) {
            // rect lives outside the loop so that the pointer handed to BindTexture stays valid
            // until the passes have run.
            rect = read;
            ASSERT_TRUE(ctx->BindTexture(units[f].unit, w, h, 1, kVxTextureRectangle, 4, rect.data(), 0));
        } else {
            const STextureData& t = textures[i];
            ASSERT_TRUE(ctx->BindTexture(units[f].unit, t.width, t.height, t.depth, t.target, 4, t.texels.data(), 0));
        }
    }
    auto frame = CpuFrame(w, h, &read);
    // Each run draws into a new frame that then becomes the input of the next, so calls chain in
    // the order they are made.
    auto run = [&](const char* passName, CVxScriptParser* interp, const u8* sw) {
        auto dst = CpuFrame(w, h, nullptr);
        const CVxString n(passName);
        EXPECT_TRUE(ctx->RunPasses(dst.get(), frame.get(), &n, 1, interp, 1, 1.0f, nullptr, 0, 0, sw, 0)) << passName;
        frame = std::move(dst);
    };
    // Runs a separate Linearize pass only if the row has the bit, the flag is set and the pass
    // lists the uniform. The last test also means the variable was set above, before
    // FindVariable's result is used.
    auto gammaStage = [&](u8 bit, const char* uniform) {
        if (bit == kVxNoGammaBit || !((flags >> bit) & 1u)) return;
        if (std::find(list.names.begin(), list.names.end(), uniform) == list.names.end()) return;
        // The pass reads its value as Gamma, so GammaPre or GammaPost is copied under that name
        // into a script of its own.
        CVxScriptParser g;
        const auto* v = twinScript.FindVariable(uniform);
        const f32 gv[4] = {f32(v->m_Current[0]), f32(v->m_Current[1]), f32(v->m_Current[2]), f32(v->m_Current[3])};
        SetVector(g, "Gamma", gv);
        run("Linearize", &g, nullptr);
    };
    gammaStage(row->gammaPreBit, "GammaPre");
    run(row->twin, &twinScript, switches);
    gammaStage(row->gammaPostBit, "GammaPost");
    want = CpuPixels(*frame);
    for (size_t i = 0; i < got.size(); ++i) {
        if (half) {
            const f32 r = HalfToFloat(FloatToHalf(want[i]));
            // One half-float step at r: for 0.75 ilogb is -1, giving 2^-11 or about 4.9e-4. Below
            // about 6.1e-5 halves are subnormal and evenly spaced by about 6e-8, so ilogb would
            // give too small a step.
            const f32 ulp = std::fabs(r) < 6.1e-5f ? 6e-8f : std::ldexp(1.0f, std::ilogb(r) - 10);
            ASSERT_TRUE(SameFloat(got[i], r) || std::fabs(got[i] - r) <= ulp) << i << " " << got[i] << " " << r;
        } else if (row->exact) {
            ASSERT_TRUE(SameFloat(got[i], want[i])) << i << " " << got[i] << " " << want[i];
        } else {
            ASSERT_TRUE(Near(got[i], want[i])) << i << " " << got[i] << " " << want[i];
        }
    }
}

// The seed goes up with each Check, so every run gets its own data and a repeated test run gets
// the same again. The loop stops only after all three runs of one flag value, so more than one
// failure can be reported.
TEST_P(DeviceKernelTable, EveryKernelEqualsItsCpuTwin) {
    u32 seed = 1;
    for (const SDevicePass& pass : DevicePasses()) {
        for (bool cs : {false, true}) {
            if (cs && !pass.HasColorSpaceAwareKernel()) continue;
            for (u32 flags : {0u, 0xFFFFFFFFu}) {
                for (const auto& size : {std::pair<u32, u32>{37, 23}, {67, 35}})
                    Check(pass, cs, flags, size.first, size.second, false, seed++);
                Check(pass, cs, flags, 37, 23, true, seed++);
                if (HasFatalFailure()) return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PrimitiveTables, DeviceKernelTable, testing::ValuesIn(cputables::Standard<STable>()), TableName);

}  // namespace

#pragma once
// Runs one pass kernel over a guarded source image the way the pass runner
// does (rows, 8-pixel groups, pixel-centre coordinates, the row fetches in
// the middle groups of interior rows, rounding down where the table asks
// for it), with its uniform registers set as its loader sets them, and
// compares every pixel with a double-precision reference.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../ProcessorTables.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace pixelrows {

// Every primitive table the shader machine installs, from plain SSE2 up.
struct Table {
    const char* name;
    CVxCPUInfo (*make)();
    std::vector<EVxCPUFeature> needs;
};
inline const std::vector<Table>& Tables() {
    static const std::vector<Table> t = cputables::Standard<Table>();
    return t;
}

typedef std::array<double, 4> V4;

// A source image: channels 4 (RGBA) or 1 (a mosaic), top row first.
struct Image {
    u32 w = 0, h = 0, ch = 4;
    std::vector<float> px;
    double at(i64 x, i64 y, u32 c) const {
        x = std::clamp<i64>(x, 0, static_cast<i64>(w) - 1);
        y = std::clamp<i64>(y, 0, static_cast<i64>(h) - 1);
        return px[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * ch + c];
    }
    V4 pixel(i64 x, i64 y) const {
        V4 v{0, 0, 0, 0};
        for (u32 c = 0; c < ch; ++c) v[c] = at(x, y, c);
        return v;
    }
};

// A table bound to a unit, on a guard page.
struct Texture {
    u32 unit, w, h, d, target, ch;
    std::vector<float> texels;
};

// A pass run: its kernel key, its registers as the loader writes them, its
// switches and value, its tables, and the reference for one pixel.
struct Case {
    std::string name;
    u32 key;
    std::vector<std::pair<u32, V4>> regs;
    std::array<u8, 16> switches{};
    u32 switchValue = 0;
    std::vector<Texture> textures;
    std::function<V4(const Image& src, u32 x, u32 y)> reference;
    // A second acceptable result where the formula jumps (a floor at an
    // integer that rounding may land on either side of).
    std::function<V4(const Image& src, u32 x, u32 y)> alternative;
    double abs = 1e-6, rel = 1e-6;
    // Channels to compare (RAWGain writes only the first).
    u32 channels = 4;
    // Where the formula cancels (a sum of large terms with a small result),
    // the relative tolerance applies to this magnitude of the pixel's terms.
    std::function<double(const Image& src, u32 x, u32 y)> magnitude;
};

// Registers in the loader's forms: a named uniform (four components), a
// scalar in every component, a triple with w = 1.
inline std::pair<u32, V4> U(u32 r, double x, double y = 0, double z = 0, double w = 0) { return {r, {x, y, z, w}}; }
inline std::pair<u32, V4> S(u32 r, double v) { return {r, {v, v, v, v}}; }
inline std::pair<u32, V4> T3(u32 r, double x, double y, double z) { return {r, {x, y, z, 1}}; }
inline double F(double v) { return static_cast<double>(static_cast<float>(v)); }  // as the register holds it

inline double Sgn(double v) { return v >= 0 ? 1.0 : -1.0; }
inline double SPow(double a, double e) { return a > 0 ? std::pow(a, e) : 0.0; }
inline double SignedPow(double v, double e) { return Sgn(v) * SPow(std::fabs(v), e); }
inline double Sat(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// The register value of the case (as float; the last entry for it wins,
// as in the run), for references.
inline V4 Reg(const Case& c, u32 r) {
    V4 out{0, 0, 0, 0};
    for (const auto& [i, v] : c.regs)
        if (i == r) out = {F(v[0]), F(v[1]), F(v[2]), F(v[3])};
    return out;
}

// Edge values of the conformance rows, then random colours in [-0.5, 1.5].
inline Image EdgeCard(u32 w, u32 h, u32 ch = 4, u32 seed = 7) {
    static const float kEdges[] = {-1.0f, -0.0f, 0.0f, 1e-6f, 1.17549435e-38f, 0.0078125f, 0.18f, 0.5f, 1.0f, 1.5f, 1e6f};
    Image im;
    im.w = w;
    im.h = h;
    im.ch = ch;
    im.px.resize(static_cast<size_t>(w) * h * ch);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 1.5f);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        for (u32 c = 0; c < ch; ++c) im.px[i * ch + c] = i < 33 ? kEdges[(i + 3 * c + i / 11) % 11] : d(rng);
    return im;
}

// Output of the kernel over the image, RGBA floats, on the given table.
inline std::vector<float> RunKernel(const Table& table, const Case& c, const Image& src) {
    const CVxCPUInfo cpu = table.make();
    auto ctx = std::make_unique<CVxCPUShaderContext>(cpu);
    const VxShaderKernelFn kernel = VxFindShaderKernel(c.key);
    EXPECT_NE(kernel, nullptr) << c.name << ": no kernel";
    if (!kernel) return {};
    vxtest::GuardedBuffer srcMem(src.px.size() * sizeof(float));
    std::memcpy(srcMem.data(), src.px.data(), src.px.size() * sizeof(float));
    EXPECT_TRUE(ctx->BindTexture(0, src.w, src.h, 1, kVxTextureRectangle, src.ch, srcMem.data(), 0));
    std::vector<std::unique_ptr<vxtest::GuardedBuffer>> tables;
    for (const Texture& t : c.textures) {
        tables.push_back(std::make_unique<vxtest::GuardedBuffer>(t.texels.size() * sizeof(float)));
        std::memcpy(tables.back()->data(), t.texels.data(), t.texels.size() * sizeof(float));
        EXPECT_TRUE(ctx->BindTexture(t.unit, t.w, t.h, t.d, t.target, t.ch, tables.back()->data(), 0)) << c.name;
    }
    for (const auto& [r, v] : c.regs) CVxCPUShaderContext::SetUniform(ctx->R(r), v[0], v[1], v[2], v[3]);
    ctx->m_switches = c.switches.data();
    ctx->m_switchValue = c.switchValue;
    const u32 groups = (std::max<u32>(16, src.w) + 7) / 8;
    std::vector<float> out(static_cast<size_t>(src.w) * src.h * 4);
    for (u32 y = 0; y < src.h; ++y) {
        CVxRoundDownScope rounding(ctx->RoundDown(), &ctx->m_savedRoundingState);
        for (u32 g = 0; g < groups; ++g) {
            // Row fetches only where every column the group can reach is inside the image.
            const bool interior = y >= 8 && static_cast<u64>(y) + 8 < src.h && g > 0 && g + 1 < groups && 8 * g + 14 < src.w;
            ctx->SetInteriorFetches(interior);
            for (u32 k = 0; k < 8; ++k) {
                for (u32 r : {124u, 125u}) {
                    f32* p = ctx->R(r) + 4 * k;
                    p[0] = static_cast<f32>(8 * g + k) + 0.5f;
                    p[1] = static_cast<f32>(y) + 0.5f;
                    p[2] = p[3] = 0.0f;
                }
            }
            kernel(*ctx);
            for (u32 k = 0; k < 8 && 8 * g + k < src.w; ++k)
                std::memcpy(&out[(static_cast<size_t>(y) * src.w + 8 * g + k) * 4], ctx->R(120) + 4 * k, 16);
        }
        ctx->SetInteriorFetches(false);
    }
    return out;
}

// Compares the run with the reference; names pass, table and the worst pixel.
inline void ExpectMatchesReference(const Table& table, const Case& c, const Image& src) {
    const std::vector<float> out = RunKernel(table, c, src);
    if (out.empty()) return;
    double worst = 0;
    std::string where;
    for (u32 y = 0; y < src.h; ++y)
        for (u32 x = 0; x < src.w; ++x) {
            V4 r = c.reference(src, x, y);
            if (c.alternative) {
                const V4 a = c.alternative(src, x, y);
                for (u32 k = 0; k < c.channels; ++k)
                    if (std::fabs(out[(static_cast<size_t>(y) * src.w + x) * 4 + k] - a[k]) <
                        std::fabs(out[(static_cast<size_t>(y) * src.w + x) * 4 + k] - r[k]))
                        r[k] = a[k];
            }
            for (u32 k = 0; k < c.channels; ++k) {
                const double got = out[(static_cast<size_t>(y) * src.w + x) * 4 + k];
                const double err = std::fabs(got - r[k]);
                const double allowed = c.abs + c.rel * std::max(std::fabs(r[k]), c.magnitude ? c.magnitude(src, x, y) : 0.0);
                const bool bad = got != r[k] && (std::isnan(r[k]) != std::isnan(got) || (!std::isnan(r[k]) && !(err <= allowed)));
                const double score = bad ? (std::isfinite(err) ? err / allowed : 1e300) : 0;
                if (score > worst) {
                    worst = score;
                    std::ostringstream os;
                    os.precision(9);
                    const V4 in = src.pixel(x, y);
                    os << "pixel (" << x << ", " << y << ") of " << src.w << "x" << src.h << " in (" << in[0] << ", " << in[1] << ", "
                       << in[2] << ", " << in[3] << ") channel " << k << ": got " << got << ", reference " << r[k];
                    where = os.str();
                }
            }
        }
    EXPECT_EQ(worst, 0) << c.name << " on " << table.name << ": worst " << where;
}

// The cases of each family (one file each).
std::vector<Case> TransferCases();
std::vector<Case> PrimaryCases();
std::vector<Case> LUTCases();
std::vector<Case> SimpleCases();
std::vector<Case> ConversionCases();

inline std::string CaseName(const std::string& pass) {
    std::string s;
    for (char ch : pass) s += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return s;
}

}  // namespace pixelrows

// The importer's frame conversion against a scalar float reference that
// follows the arithmetic of the builds this processor selects, for every
// output format, with and without a decoder matrix, attached and staged
// memory, and widths 1 to 130, both as one row kernel and as the separate
// steps; the two paths against each other over whole memories; the
// refused parameter sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/detail/VxDevelopedRowBuilder.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/DevelopedRow.h"
#include "importer/VxImporterConversion.h"

namespace {

namespace mt = moxmediatypes;

// Sum forms of the matrix builds and the gain/offset builds.
enum class ESum { Separate, Pairwise, Fused };

ESum MatrixSum() {
    const PFVxOpKernel k = SelectMatrixRGBA(CVxCPUInfo::Get(), 1, 1);
    if (k == VxMatrixRGBA_SSE2) return ESum::Separate;
    if (k == VxMatrixRGBA_AVX512) return ESum::Fused;
    return ESum::Pairwise;
}

bool GainOffsetFused() {
    const PFVxOpKernel k = SelectGainOffsetF32(CVxCPUInfo::Get());
    return k == VxGainOffsetF32_FMA || k == VxGainOffsetF32_AVX512;
}

// minps / maxps operand order: the second operand unless the first compares.
f32 MinPs(f32 a, f32 b) { return a < b ? a : b; }
f32 MaxPs(f32 a, f32 b) { return a > b ? a : b; }
i32 Cvt(f32 x) { return x >= -2147483648.0f && x < 2147483648.0f ? i32(std::nearbyint(x)) : i32(0x80000000u); }
u32 Saturate(i32 v, u32 max) { return v < 0 ? 0 : u32(v) > max ? max : u32(v); }

struct SFrame {
    u32 width = 0, height = 0;
    std::vector<u16> rgba;  // width x height x 4, tightly packed
    std::vector<f32> lut;
    f32 matrix[9] = {0.8f, 0.15f, 0.05f, -0.1f, 1.2f, -0.1f, 0.02f, -0.3f, 1.28f};
    bool useMatrix = false;
    f32 lo = 0.0625f, hi = 0.9375f, black = 4096, white = 60000, a = 1.0f, b = 0.9f;
};

SFrame MakeFrame(u32 w, u32 h, bool matrix) {
    SFrame f;
    f.width = w;
    f.height = h;
    f.useMatrix = matrix;
    u32 seed = 12345 + w * 7 + h;
    f.rgba.resize(size_t(w) * h * 4);
    for (u16& v : f.rgba) {
        seed = seed * 1664525u + 1013904223u;
        v = u16(seed >> 16);
    }
    f.lut.resize(65536);
    for (u32 i = 0; i < 65536; ++i) f.lut[i] = f32(std::pow(i / 65535.0, 1.0 / 2.4));
    // Hostile entries: NaN, infinities, values outside 0..1.
    f.lut[0] = std::numeric_limits<f32>::quiet_NaN();
    f.lut[1] = std::numeric_limits<f32>::infinity();
    f.lut[2] = -std::numeric_limits<f32>::infinity();
    f.lut[65535] = 1.75f;
    f.lut[3] = -0.5f;
    return f;
}

// The reference output row bytes for one pixel.
void ReferencePixel(const SFrame& f, const u16* px, u32 outType, bool alpha, u8* out) {
    const f32 ab = f.a / f.b, span = f.white - f.black, range = f.hi - f.lo;
    const f32 k = (65535.0f / range) * ab / span;
    const f32 o = -(f.black * ab / span + f.lo) / range;
    const f32 s = f32(1.0 / 65535.0);
    f32 v[3], y[3], l[4];
    for (int c = 0; c < 3; ++c) v[c] = f32(px[c]) * s;
    for (int r = 0; r < 3; ++r) {
        if (f.useMatrix) {
            const f32 w0 = k * f.matrix[3 * r], w1 = k * f.matrix[3 * r + 1], w2 = k * f.matrix[3 * r + 2];
            switch (MatrixSum()) {
                case ESum::Separate:
                    y[r] = (v[0] * w0 + v[2] * w2) + (v[1] * w1 + o);
                    break;
                case ESum::Pairwise:
                    y[r] = (v[0] * w0 + v[1] * w1) + (v[2] * w2 + o);
                    break;
                case ESum::Fused:
                    y[r] = std::fma(1.0f, o, std::fma(v[2], w2, std::fma(v[1], w1, v[0] * w0)));
                    break;
            }
        } else {
            y[r] = GainOffsetFused() ? std::fma(v[r], k, o) : v[r] * k + o;
        }
        const u32 index = Saturate(Cvt(MinPs(MaxPs(y[r], 0.0f), 1.0f) * 65535.0f), 65535);
        l[r] = f.lut[index];
    }
    l[3] = alpha ? 1.0f : 0.0f;
    const f32 bgra[4] = {l[2], l[1], l[0], l[3]};
    for (int c = 0; c < 4; ++c) {
        if (outType == 1) {
            out[c] = u8(Saturate(Cvt(MinPs(1.0f, bgra[c]) * 255.0f), 255));
        } else if (outType == 5) {
            const u16 q = u16(Saturate(Cvt(MinPs(MaxPs(bgra[c], 0.0f), 1.0f) * 32767.0f), 65535));
            std::memcpy(out + 2 * c, &q, 2);
        } else {
            std::memcpy(out + 4 * c, &bgra[c], 4);
        }
    }
}

struct SFormat {
    const char* name;
    mt::PixelFormat format;
    u32 type, bytes;
    bool alpha;
};
const SFormat kFormats[] = {
    {"BGRA 8u", mt::kPixelFormat_BGRA_4444_8u, 1, 4, true},    {"BGRX 8u", mt::kPixelFormat_BGRX_4444_8u, 1, 4, false},
    {"BGRA 15u", mt::kPixelFormat_BGRA_4444_15u, 5, 8, true},  {"BGRX 15u", mt::kPixelFormat_BGRX_4444_15u, 5, 8, false},
    {"BGRA 32f", mt::kPixelFormat_BGRA_4444_32f, 2, 16, true},
};

u32 Aligned(u32 bytes, u32 to) { return (bytes + to - 1) / to * to; }

// Caller memory laid out at offset from a 64-byte boundary with the given
// stride; the slack after the rows is checked afterwards.
struct SMemory {
    std::vector<u8> bytes;
    u8* p = nullptr;
    u32 stride = 0;
    SMemory(u32 rows, u32 stride_, u32 offset, u8 fill) : bytes(size_t(rows) * stride_ + 192, fill), stride(stride_) {
        p = bytes.data() + (64 - reinterpret_cast<uintptr_t>(bytes.data()) % 64) % 64 + offset;
    }
};

SDevelopedFrameConversion Conversion(const SFrame& f, const SMemory& src, SMemory& out, mt::PixelFormat format) {
    SDevelopedFrameConversion c;
    c.pSource = src.p;
    c.uSourceStride = src.stride;
    c.uWidth = f.width;
    c.uHeight = f.height;
    c.pMatrix = f.useMatrix ? f.matrix : nullptr;
    c.pLookupTable = f.lut.data();
    c.fLow = f.lo;
    c.fHigh = f.hi;
    c.fBlack = f.black;
    c.fWhite = f.white;
    c.fScaleA = f.a;
    c.fScaleB = f.b;
    c.pOutput = out.p;
    c.uOutputStride = out.stride;
    c.format = format;
    return c;
}

SMemory Source(const SFrame& f, u32 stride, u32 offset) {
    SMemory m(f.height, stride, offset, 0xEE);
    for (u32 y = 0; y < f.height; ++y) std::memcpy(m.p + u64(y) * stride, &f.rgba[size_t(y) * f.width * 4], f.width * 8);
    return m;
}

// Run with the one-pass row kernel allowed (true) and with the separate
// steps forced (false).
class ImporterConversionPaths : public testing::TestWithParam<bool> {};

// Attached (aligned, buffer-shaped strides) and staged (odd offsets and
// strides) memory give the same bytes, equal to the reference; staged
// output rows are written without their padding.
TEST_P(ImporterConversionPaths, MatchesTheScalarReferenceOnEveryPathAndWidth) {
    for (const SFormat& fmt : kFormats) {
        for (bool matrix : {false, true}) {
            for (u32 w = 1; w <= 130; ++w) {
                SCOPED_TRACE(std::string(fmt.name) + (matrix ? " with matrix" : "") + " width " + std::to_string(w));
                const SFrame f = MakeFrame(w, 3, matrix);
                const u32 row = w * fmt.bytes;
                std::vector<u8> want(size_t(row) * f.height);
                for (u32 y = 0; y < f.height; ++y)
                    for (u32 x = 0; x < w; ++x)
                        ReferencePixel(f, &f.rgba[(size_t(y) * w + x) * 4], fmt.type, fmt.alpha, &want[size_t(y) * row + x * fmt.bytes]);
                struct SPath {
                    u32 srcStride, srcOffset, outStride, outOffset;
                };
                const SPath paths[] = {{Aligned(w * 8, 64), 0, Aligned(row, fmt.type == 2 ? 128 : 64), 0},
                                       {w * 8 + 8, 2, row + 4, 4},
                                       {Aligned(w * 8, 64), 0, row, 0}};
                for (const SPath& path : paths) {
                    const bool attached = &path == &paths[0];  // its padding belongs to the buffer
                    const SMemory src = Source(f, path.srcStride, path.srcOffset);
                    SMemory out(f.height, path.outStride, path.outOffset, 0xCD);
                    SDevelopedFrameConversion c = Conversion(f, src, out, fmt.format);
                    c.bOnePass = GetParam();
                    ASSERT_TRUE(ConvertDevelopedFrame(c));
                    for (u32 y = 0; y < f.height; ++y) {
                        ASSERT_EQ(0, std::memcmp(out.p + u64(y) * out.stride, &want[size_t(y) * row], row))
                            << "row " << y << " stride " << out.stride;
                        for (u32 i = row; !attached && i < out.stride; ++i)
                            ASSERT_EQ(out.p[u64(y) * out.stride + i], 0xCD) << "padding of row " << y;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OnePassAndSteps, ImporterConversionPaths, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "OnePass" : "SeparateSteps"; });

// The one-pass kernel and the separate steps write the same bytes, row
// padding of attached buffers included, on frames
// whose codes cover the table's hostile entries (black and the far ends of
// the range), with NaN or infinite gains kept out by the refusals.
TEST(ImporterConversion, OnePassEqualsTheSeparateStepsOverWholeMemories) {
    for (const SFormat& fmt : kFormats) {
        for (bool matrix : {false, true}) {
            for (u32 w : {1u, 2u, 7u, 8u, 9u, 31u, 64u, 129u, 130u, 517u}) {
                SCOPED_TRACE(std::string(fmt.name) + (matrix ? " with matrix" : "") + " width " + std::to_string(w));
                SFrame f = MakeFrame(w, 5, matrix);
                f.rgba[0] = f.rgba[1] = f.rgba[2] = 0;  // below black: code 0 (NaN entry)
                if (f.rgba.size() > 4) f.rgba[4] = f.rgba[5] = f.rgba[6] = 65535;
                const u32 row = w * fmt.bytes;
                for (u32 path = 0; path < 2; ++path) {
                    const SMemory src = path == 0 ? Source(f, Aligned(w * 8, 64), 0) : Source(f, w * 8 + 24, 6);
                    const u32 outStride = path == 0 ? Aligned(row, fmt.type == 2 ? 128 : 64) : row + 12;
                    SMemory one(f.height, outStride, path == 0 ? 0 : 4, 0x3C), steps(f.height, outStride, path == 0 ? 0 : 4, 0x3C);
                    SDevelopedFrameConversion c = Conversion(f, src, one, fmt.format);
                    ASSERT_TRUE(ConvertDevelopedFrame(c));
                    c = Conversion(f, src, steps, fmt.format);
                    c.bOnePass = false;
                    ASSERT_TRUE(ConvertDevelopedFrame(c));
                    // Every pixel a source row holds (its padding included, as far as
                    // the output row has room). Beyond that the separate steps leave
                    // what their scratch rows held; the one pass writes nothing.
                    const u32 covered = std::min(path == 0 ? src.stride / 8 * fmt.bytes : row, outStride);
                    for (u32 y = 0; y < f.height; ++y) {
                        const u8* a = one.p + u64(y) * outStride;
                        ASSERT_EQ(0, std::memcmp(a, steps.p + u64(y) * outStride, covered)) << "path " << path << " row " << y;
                        for (u32 i = covered; i < outStride; ++i) ASSERT_EQ(a[i], 0x3C) << "path " << path << " row " << y;
                    }
                }
            }
        }
    }
}

// The one-pass recipe exists exactly where its kernel has a build, and takes
// the sum form of the matrix and gain/offset builds the separate recipe
// would choose on each kind of processor.
TEST(ImporterConversion, OnePassRecipeFollowsTheSeparateBuilds) {
    const CVxCPUInfo cpus[] = {
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2}),
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxAVX2}),
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxAVX2, eVxFMA}),
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxAVX2, eVxFMA, eVxAVX512F,
                                  eVxAVX512DQ, eVxAVX512BW, eVxAVX512VL}),
    };
    const std::vector<f32> lut(65536, 0.5f);
    const f64 m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const f32 gainOffset[6] = {1, 0, 1, 0, 1, 0};
    using Recipe = CVxFastFrameBuffer::COpRecipe;
    for (const CVxCPUInfo& cpu : cpus) {
        std::unique_ptr<Recipe> withMatrix(poMakeDevelopedRowOp(m, nullptr, lut.data(), 1, nullptr, false, nullptr, cpu));
        std::unique_ptr<Recipe> withGains(poMakeDevelopedRowOp(nullptr, gainOffset, lut.data(), 5, nullptr, false, nullptr, cpu));
        ASSERT_EQ(withMatrix != nullptr, SelectDevelopedRow(cpu) != nullptr);
        if (!withMatrix) continue;
        ASSERT_TRUE(withGains);
        u32 matrixSum, gainSum;
        std::memcpy(&matrixSum, withMatrix->Slot(5), 4);
        std::memcpy(&gainSum, withGains->Slot(5), 4);
        const PFVxOpKernel mk = SelectMatrixRGBA(cpu, 1, 1), gk = SelectGainOffsetF32(cpu);
        const u32 wantMatrix = mk == VxMatrixRGBA_AVX512 ? eVxDevelopedSumFused
                               : mk == VxMatrixRGBA_SSE2 ? eVxDevelopedSumSeparate
                                                         : eVxDevelopedSumPairwise;
        const bool fused = gk == VxGainOffsetF32_FMA || gk == VxGainOffsetF32_AVX512;
        EXPECT_EQ(matrixSum, wantMatrix);
        EXPECT_EQ(gainSum, u32(fused ? eVxDevelopedGainOffsetFused : eVxDevelopedGainOffset));
    }
    const CVxCPUInfo& any = cpus[2];
    EXPECT_EQ(poMakeDevelopedRowOp(m, nullptr, nullptr, 1, nullptr, false, nullptr, any), nullptr);
    EXPECT_EQ(poMakeDevelopedRowOp(nullptr, nullptr, lut.data(), 1, nullptr, false, nullptr, any), nullptr);
    EXPECT_EQ(poMakeDevelopedRowOp(m, nullptr, lut.data(), 4, nullptr, false, nullptr, any), nullptr);
}

TEST(ImporterConversionThreaded, LargerFrameInBandsMatchesOneBand) {
    const SFrame f = MakeFrame(1024, 67, true);
    const SMemory src = Source(f, 1024 * 8, 0);
    SMemory one(f.height, 4096, 0, 0), many(f.height, 4096, 0, 0);
    SDevelopedFrameConversion c = Conversion(f, src, one, mt::kPixelFormat_BGRA_4444_8u);
    c.uBands = 1;
    ASSERT_TRUE(ConvertDevelopedFrame(c));
    c = Conversion(f, src, many, mt::kPixelFormat_BGRA_4444_8u);
    c.uBands = 0;
    ASSERT_TRUE(ConvertDevelopedFrame(c));
    EXPECT_EQ(0, std::memcmp(one.p, many.p, size_t(4096) * f.height));
}

// A frame whose output is large enough for streaming stores: the same bytes
// as the separate steps, in bands.
// (8- and 16-bit frames of this size also look their samples up in a
// converted table.)
TEST(ImporterConversionThreaded, LargeFrameOnePassEqualsTheSeparateSteps) {
    for (const SFormat& fmt : {kFormats[0], kFormats[3]}) {
        for (bool matrix : {true, false}) {
            SCOPED_TRACE(std::string(fmt.name) + (matrix ? " matrix" : " gain and offset"));
            const SFrame f = MakeFrame(2048, 1700, matrix);
            const SMemory src = Source(f, 2048 * 8, 0);
            const u32 stride = 2048 * fmt.bytes;
            SMemory one(f.height, stride, 0, 0), steps(f.height, stride, 0, 1);
            SDevelopedFrameConversion c = Conversion(f, src, one, fmt.format);
            ASSERT_TRUE(ConvertDevelopedFrame(c));
            c = Conversion(f, src, steps, fmt.format);
            c.bOnePass = false;
            ASSERT_TRUE(ConvertDevelopedFrame(c));
            EXPECT_EQ(0, std::memcmp(one.p, steps.p, size_t(stride) * f.height));
        }
    }
}

// Output into the decoder's own memory, with wider output rows: attached,
// each output row would overwrite source rows not yet read, so the output
// is written after the run instead.
TEST(ImporterConversionThreaded, OutputOverTheSourceMemory) {
    const SFrame f = MakeFrame(256, 16, true);
    const u32 row = 256 * 16;
    std::vector<u8> want(size_t(row) * f.height);
    for (u32 y = 0; y < f.height; ++y)
        for (u32 x = 0; x < f.width; ++x)
            ReferencePixel(f, &f.rgba[(size_t(y) * f.width + x) * 4], 2, true, &want[size_t(y) * row + x * 16]);
    for (u32 bands : {1u, 4u}) {
        SMemory shared(f.height, row, 0, 0);
        for (u32 y = 0; y < f.height; ++y) std::memcpy(shared.p + u64(y) * 256 * 8, &f.rgba[size_t(y) * 256 * 4], 256 * 8);
        SMemory src(0, 256 * 8, 0, 0), out(0, row, 0, 0);
        src.p = out.p = shared.p;
        SDevelopedFrameConversion c = Conversion(f, src, out, mt::kPixelFormat_BGRA_4444_32f);
        c.uBands = bands;
        ASSERT_TRUE(ConvertDevelopedFrame(c));
        EXPECT_EQ(0, std::memcmp(shared.p, want.data(), want.size())) << bands << " bands";
    }
}

// Parameters that would fill the frame with inf and NaN, or that have no
// direct output, are refused with the output untouched, so the caller can
// fall back to the host's conversion.
TEST(ImporterConversion, RefusedParametersLeaveTheOutputUntouched) {
    const SFrame base = MakeFrame(16, 2, false);
    const SMemory src = Source(base, 128, 0);
    struct SCase {
        const char* what;
        void (*change)(SDevelopedFrameConversion&);
    };
    static f32 nanMatrix[9] = {1, 0, 0, 0, std::numeric_limits<f32>::quiet_NaN(), 0, 0, 0, 1};
    const SCase cases[] = {
        {"white == black", [](SDevelopedFrameConversion& c) { c.fWhite = c.fBlack; }},
        {"hi == lo", [](SDevelopedFrameConversion& c) { c.fHigh = c.fLow; }},
        {"scale b 0", [](SDevelopedFrameConversion& c) { c.fScaleB = 0.0f; }},
        {"NaN black", [](SDevelopedFrameConversion& c) { c.fBlack = std::numeric_limits<f32>::quiet_NaN(); }},
        {"NaN in the matrix", [](SDevelopedFrameConversion& c) { c.pMatrix = nanMatrix; }},
        {"unknown format", [](SDevelopedFrameConversion& c) { c.format = mt::kPixelFormat_Any; }},
        {"no table", [](SDevelopedFrameConversion& c) { c.pLookupTable = nullptr; }},
        {"no source", [](SDevelopedFrameConversion& c) { c.pSource = nullptr; }},
        {"short source stride", [](SDevelopedFrameConversion& c) { c.uSourceStride = 127; }},
        {"short output stride", [](SDevelopedFrameConversion& c) { c.uOutputStride = 63; }},
        {"no rows", [](SDevelopedFrameConversion& c) { c.uHeight = 0; }},
    };
    for (const SCase& k : cases) {
        SMemory out(base.height, 64, 0, 0x5A);
        SDevelopedFrameConversion c = Conversion(base, src, out, mt::kPixelFormat_BGRA_4444_8u);
        k.change(c);
        EXPECT_FALSE(ConvertDevelopedFrame(c)) << k.what;
        for (u8 v : out.bytes) ASSERT_EQ(v, 0x5A) << k.what;
    }
    SDevelopedFrameConversion c;
    c.fWhite = c.fBlack = 100.0f;
    f32 g, o;
    EXPECT_FALSE(DevelopedFrameGainOffset(c, g, o));
    c.fWhite = 1100.0f;
    c.fLow = 0.0f;
    c.fHigh = 1.0f;
    ASSERT_TRUE(DevelopedFrameGainOffset(c, g, o));
    EXPECT_EQ(g, 65535.0f / 1000.0f);
    EXPECT_EQ(o, -(100.0f / 1000.0f));
}

}  // namespace

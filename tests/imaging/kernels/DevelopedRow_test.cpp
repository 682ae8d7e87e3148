// The one-pass developed-row kernel: its scalar twin against the chain of
// the separate kernels' twins (to float, matrix or gain/offset, 16-bit
// codes, three-channel lookup, output type, fill, BGRA shuffle) for every
// sum form and output type; every build against the twin at every length
// up to 130 pixels with rows against guard pages; hostile tables and
// matrices; the selection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ChannelOrder.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/DevelopedRow.h"
#include "imaging/kernels/SampleConvert.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::ParamArea;
using Build = vxtest::KernelBuild<PFVxOpKernel>;

const f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
const f32 kInf = std::numeric_limits<f32>::infinity();

// A table with the entries conversions get wrong: NaNs (one with a payload),
// infinities, signed zeros, denormals, values just outside 0..1, the
// rounding ties of 255 and 32767, and a smooth curve elsewhere.
std::vector<f32> HostileTable() {
    std::vector<f32> t(65536);
    for (u32 i = 0; i < 65536; ++i) t[i] = f32(std::pow(i / 65535.0, 1.0 / 2.2)) * 1.1f - 0.05f;
    u32 snan = 0x7FA00001u;
    f32 payload;
    std::memcpy(&payload, &snan, 4);
    const f32 odd[] = {kNaN,           -kNaN,
                       payload,        kInf,
                       -kInf,          0.0f,
                       -0.0f,          1e-40f,
                       -1e-40f,        1.0f,
                       1.0000001f,     0.99999994f,
                       0.5f / 255.0f,  1.5f / 255.0f,
                       0.5f / 32767,   2.5f / 32767.0f,
                       3.0e38f,        -3.0e38f,
                       2.0f,           -0.5f,
                       65504.0f,       127.5f / 255.0f,
                       254.5f / 255.0f};
    for (u32 i = 0; i < std::size(odd); ++i) {
        t[i] = odd[i];
        t[65535 - i] = odd[i];
        t[32768 + 97 * i] = odd[i];
    }
    return t;
}

// Source pixels: the ends of the 16-bit range, codes that land on the table's
// odd entries, and a pseudo-random rest.
std::vector<u16> SourcePixels(size_t pixels, u32 seed) {
    std::vector<u16> s(4 * pixels);
    vxtest::FillPattern(s.data(), s.size() * 2, seed);
    const u16 edges[] = {0, 1, 2, 65535, 65534, 32768, 32767, 4096, 60000};
    for (size_t i = 0; i < s.size(); i += 7) s[i] = edges[(i / 7) % std::size(edges)];
    return s;
}

struct SRoad {
    u32 sum;
    u32 type;
    bool alpha;
};

std::string Describe(const SRoad& r) {
    return "sum " + std::to_string(r.sum) + " type " + std::to_string(r.type) + (r.alpha ? " alpha" : "");
}

u32 PixelBytes(u32 type) { return VxDevelopedRowPixelBytes(type); }

// Matrix rows (w0, w1, w2, o) with mixed signs and an offset; gain/offset
// uses row 0 as gains and row 1 as offsets.
const f32 kRows[3][4] = {{1.31f, -0.21f, -0.07f, -0.061f}, {-0.12f, 1.27f, -0.09f, -0.061f}, {0.03f, -0.33f, 1.41f, -0.061f}};
const f32 kGains[3] = {1.094f, 1.2f, 0.97f}, kOffsets[3] = {-0.071f, -0.02f, 0.013f};

// The output samples of every table entry, by the separate conversion's
// twin (what the importer's sample tables hold).
std::vector<u8> SampleTable(const std::vector<f32>& table, u32 type) {
    std::vector<u8> out(65536 * (type == 1 ? 1 : 2));
    ParamArea p;
    p.Floats(0, type == 1 ? 255.0f : 32767.0f, type == 1 ? 255.0f : 32767.0f, type == 1 ? 255.0f : 32767.0f, type == 1 ? 255.0f : 32767.0f);
    p.Floats(1, 1.0f, 1.0f, 1.0f, 1.0f);
    (type == 1 ? VxConvertF32ToU8_Ref : VxConvertF32ToU16_Ref)(out.data(), table.data(), 16384, p.bytes);
    return out;
}

ParamArea OnePassParams(const SRoad& r, const f32* table, const f32 rows[3][4], bool stream = false) {
    ParamArea p;
    const f32 s = f32(1.0 / 65535.0);
    p.Floats(0, s, s, s, s);
    if (r.sum >= eVxDevelopedGainOffset) {
        p.Floats(1, kGains[0], kGains[1], kGains[2], 1.0f);
        p.Floats(2, kOffsets[0], kOffsets[1], kOffsets[2], 0.0f);
    } else {
        for (int i = 0; i < 3; ++i) p.Floats(1 + i, rows[i][0], rows[i][1], rows[i][2], rows[i][3]);
    }
    p.Address(4, table);
    const u32 fourth = !r.alpha ? 0u : r.type == 1 ? 255u : r.type == 5 ? 32767u : 0x3F800000u;
    p.Words(5, r.sum, r.type, fourth, stream ? kVxDevelopedStreamOutput : 0u);
    p.Floats(6, r.type == 1 ? 255.0f : 32767.0f, 1.0f, 0.0f, 0.0f);
    return p;
}

// The same road through the twins of the separate kernels, one row buffer
// after another, as the seven-step recipe runs them.
void SeparateChain(const SRoad& r, const f32* table, const f32 rows[3][4], const u16* src, size_t pixels, u8* out) {
    const u32 units = u32(pixels);  // float units (one pixel each)
    std::vector<f32> f(4 * pixels), g(4 * pixels), l(4 * pixels);
    std::vector<u16> codes(4 * pixels);
    ParamArea toFloat;
    const f32 s = f32(1.0 / 65535.0);
    toFloat.Floats(0, s, s, s, s);
    VxConvertU16ToF32_Ref(f.data(), src, units / 2, toFloat.bytes);

    ParamArea step;
    if (r.sum < eVxDevelopedGainOffset) {
        f32 w[4][4] = {};
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k) w[j][k] = rows[j][k];
        VxLayOutMatrixParams(eVxMatrixLayoutSSE2, w, 3, step.bytes);
        const PFVxOpKernel twin = r.sum == eVxDevelopedSumSeparate   ? VxMatrixRGBA_Ref
                                  : r.sum == eVxDevelopedSumPairwise ? VxMatrixRGBAPairwise_Ref
                                                                     : VxMatrixRGBAFused_Ref;
        twin(g.data(), f.data(), units, step.bytes);
    } else {
        step.Floats(0, kGains[0], kGains[1], kGains[2], 1.0f);
        step.Floats(1, kOffsets[0], kOffsets[1], kOffsets[2], 0.0f);
        (r.sum == eVxDevelopedGainOffset ? VxGainOffsetF32_Ref : VxGainOffsetF32Fused_Ref)(g.data(), f.data(), units, step.bytes);
    }

    ParamArea toCodes;
    toCodes.Floats(0, 65535.0f, 65535.0f, 65535.0f, 65535.0f);
    toCodes.Floats(1, 1.0f, 1.0f, 1.0f, 1.0f);
    VxConvertF32ToU16_Ref(codes.data(), g.data(), units, toCodes.bytes);
    ParamArea lookup;
    VxLayOutLookupParams(table, true, lookup.bytes);
    VxLookupU16ToU32x3(l.data(), codes.data(), units / 2, lookup.bytes);

    const u32 bytes = PixelBytes(r.type);
    std::vector<u8> typed(bytes * pixels + 64), filled(bytes * pixels + 64);
    ParamArea convert, fill, shuffle;
    u32 sample = 4;
    if (r.type == 1) {
        convert.Floats(0, 255.0f, 255.0f, 255.0f, 255.0f);
        convert.Floats(1, 1.0f, 1.0f, 1.0f, 1.0f);
        VxConvertF32ToU8_Ref(typed.data(), l.data(), units, convert.bytes);
        sample = 1;
    } else if (r.type == 5) {
        convert.Floats(0, 32767.0f, 32767.0f, 32767.0f, 32767.0f);
        convert.Floats(1, 1.0f, 1.0f, 1.0f, 1.0f);
        VxConvertF32ToU16_Ref(typed.data(), l.data(), units, convert.bytes);
        sample = 2;
    } else {
        std::memcpy(typed.data(), l.data(), 16 * pixels);
    }
    const u32 fillUnits = u32(bytes * pixels / 16), tailBytes = u32(bytes * pixels % 16);
    if (r.alpha) {
        // The fill recipe's pattern and keep mask for the fourth sample.
        u8 pattern[16] = {}, keep[16];
        std::memset(keep, 0xFF, 16);
        const u32 pixelBytes = 4 * sample;
        for (u32 px = 0; px < 16; px += pixelBytes) {
            const u32 one = r.type == 1 ? 255u : r.type == 5 ? 32767u : 0x3F800000u;
            std::memcpy(pattern + px + 3 * sample, &one, sample);
            std::memset(keep + px + 3 * sample, 0, sample);
        }
        std::memcpy(fill.bytes, pattern, 16);
        std::memcpy(fill.bytes + 16, keep, 16);
        VxFillMasked_Ref(filled.data(), typed.data(), fillUnits + (tailBytes ? 1 : 0), fill.bytes);
    } else {
        filled = typed;
    }
    // RGBA to BGRA: samples 0 and 2 trade places.
    for (u32 i = 0; i < 16; ++i) {
        const u32 inPixel = i % (4 * sample), base = i - inPixel, c = inPixel / sample, b = inPixel % sample;
        const u32 from = c == 0 ? 2 : c == 2 ? 0 : c;
        shuffle.bytes[i] = u8(base + from * sample + b);
    }
    std::vector<u8> ordered(filled.size());
    VxShuffleBytesOp_Ref(ordered.data(), filled.data(), fillUnits + (tailBytes ? 1 : 0), shuffle.bytes);
    std::memcpy(out, ordered.data(), bytes * pixels);
}

std::vector<SRoad> AllRoads() {
    std::vector<SRoad> v;
    for (u32 sum = 0; sum <= 4; ++sum)
        for (u32 type : {1u, 5u, 2u})
            for (bool alpha : {false, true}) v.push_back({sum, type, alpha});
    return v;
}

// The twin is what the separate steps give, byte for byte, for every sum
// form the separate builds use and every output type.
TEST(DevelopedRowTwin, EqualsTheChainOfSeparateKernelTwins) {
    const std::vector<f32> table = HostileTable();
    const size_t pixels = 4096;
    const std::vector<u16> src = SourcePixels(pixels, 7);
    for (const SRoad& r : AllRoads()) {
        SCOPED_TRACE(Describe(r));
        const ParamArea p = OnePassParams(r, table.data(), kRows);
        const u32 bytes = PixelBytes(r.type);
        std::vector<u8> got(bytes * pixels, 0xAB), want(bytes * pixels, 0xCD);
        VxDevelopedRow_Ref(got.data(), src.data(), u32(pixels / 2), p.bytes);
        SeparateChain(r, table.data(), kRows, src.data(), pixels, want.data());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "byte " << i << " of pixel " << i / bytes;
    }
}

// Rows that overflow to infinity and to inf - inf (NaN).
const f32 kHugeRows[3][4] = {{3e38f, 3e38f, 0.0f, 0.0f}, {3e38f, -3e38f, 3e38f, -3e38f}, {-3e38f, 1e-45f, 0.0f, 0.5f}};

// Matrices that overflow still give the chain's bytes: codes clamp, NaN
// gives code 0.
TEST(DevelopedRowTwin, OverflowingMatrixEqualsTheChain) {
    const std::vector<f32> table = HostileTable();
    const auto& huge = kHugeRows;
    const size_t pixels = 512;
    const std::vector<u16> src = SourcePixels(pixels, 11);
    for (u32 sum = 0; sum < 3; ++sum) {
        const SRoad r{sum, 1, true};
        SCOPED_TRACE(Describe(r));
        const ParamArea p = OnePassParams(r, table.data(), huge);
        std::vector<u8> got(4 * pixels), want(4 * pixels);
        VxDevelopedRow_Ref(got.data(), src.data(), u32(pixels / 2), p.bytes);
        SeparateChain(r, table.data(), huge, src.data(), pixels, want.data());
        ASSERT_EQ(got, want);
    }
}

// Looking up converted samples gives the bytes of converting looked-up
// floats.
TEST(DevelopedRowTwin, SampleTableGivesTheSameBytes) {
    const std::vector<f32> table = HostileTable();
    const size_t pixels = 4096;
    const std::vector<u16> src = SourcePixels(pixels, 5);
    for (const SRoad& r : AllRoads()) {
        if (r.type == 2) continue;
        SCOPED_TRACE(Describe(r));
        const std::vector<u8> samples = SampleTable(table, r.type);
        const ParamArea floats = OnePassParams(r, table.data(), kRows);
        ParamArea looked = floats;
        looked.Address(4, samples.data());
        looked.Words(5, r.sum, r.type, r.type == 1 ? (r.alpha ? 255u : 0u) : (r.alpha ? 32767u : 0u), kVxDevelopedSampleTable);
        const u32 bytes = PixelBytes(r.type);
        std::vector<u8> a(bytes * pixels), b(bytes * pixels);
        VxDevelopedRow_Ref(a.data(), src.data(), u32(pixels / 2), floats.bytes);
        VxDevelopedRow_Ref(b.data(), src.data(), u32(pixels / 2), looked.bytes);
        ASSERT_EQ(a, b);
    }
}

TEST(DevelopedRowTwin, NamedPixels) {
    std::vector<f32> table(65536, 0.25f);
    table[0] = kNaN;      // black lands here
    table[65535] = 1.0f;  // white
    table[32768] = 0.5f;  // 0.5 x 255 = 127.5 rounds to even 128
    const SRoad r{eVxDevelopedGainOffset, 1, true};
    ParamArea p = OnePassParams(r, table.data(), kRows);
    p.Floats(1, 1.0f, 1.0f, 1.0f, 1.0f);
    p.Floats(2, 0.0f, 0.0f, 0.0f, 0.0f);
    const u16 src[8] = {0, 65535, 32768, 7, 65535, 0, 0, 0};
    u8 out[8];
    VxDevelopedRow_Ref(out, src, 1, p.bytes);
    const u8 want[8] = {128, 255, 0, 255, 0, 0, 255, 255};  // B G R A of each pixel
    EXPECT_EQ(0, std::memcmp(out, want, 8));
}

// ---------------------------------------------------------------- builds

const Build kBuilds[] = {
    {"AVX2FMA", &VxDevelopedRow_AVX2FMA, {eVxAVX2, eVxFMA}},
};

class DevelopedRowBuilds : public testing::TestWithParam<Build> {};

// Every length from 1 to 65 units (2 to 130 pixels), source and output rows
// ending against a guard page and (second pass) starting right after one, at
// odd addresses; every sum form, output type and fourth sample.
TEST_P(DevelopedRowBuilds, MatchesTheTwinAtEveryLengthAgainstGuardPages) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const std::vector<f32> table = HostileTable();
    const std::vector<u8> samples8 = SampleTable(table, 1), samples16 = SampleTable(table, 5);
    for (const SRoad& r : AllRoads()) {
        const u32 bytes = PixelBytes(r.type);
        for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
            // Streaming stores where asked for: taken by the aligned rows after
            // the guard in front, skipped by the odd addresses; the rows against
            // the guard behind look up a sample table where the type has one.
            ParamArea p = OnePassParams(r, table.data(), kRows, guard == GuardedBuffer::Guard::kBefore);
            if (guard == GuardedBuffer::Guard::kAfter && r.type != 2) {
                p.Address(4, r.type == 1 ? samples8.data() : samples16.data());
                p.Words(5, r.sum, r.type, r.alpha ? (r.type == 1 ? 255u : 32767u) : 0u, kVxDevelopedSampleTable);
            }
            for (u32 units = 1; units <= 65; ++units) {
                SCOPED_TRACE(Describe(r) + " units " + std::to_string(units));
                const size_t pixels = 2 * size_t(units);
                const std::vector<u16> pattern = SourcePixels(pixels, units * 31 + r.sum);
                // Against the guard after: the rows end on its first byte, at odd
                // addresses; before: they start right after it.
                const size_t srcShift = guard == GuardedBuffer::Guard::kAfter ? 2 : 0;
                const size_t dstShift = guard == GuardedBuffer::Guard::kAfter ? 1 : 0;
                GuardedBuffer src(8 * pixels + srcShift, guard), got(bytes * pixels + dstShift, guard);
                u8* s = src.data() + srcShift;
                u8* d = got.data() + dstShift;
                std::memcpy(s, pattern.data(), 8 * pixels);
                std::vector<u8> want(bytes * pixels);
                GetParam().fn(d, s, units, p.bytes);
                VxDevelopedRow_Ref(want.data(), s, units, p.bytes);
                ASSERT_EQ(0, std::memcmp(d, want.data(), want.size()));
            }
        }
    }
}

// Long rows with many source values (every 16-bit code on each channel):
// overflowing rows with plain stores; ordinary rows with streaming stores
// into an aligned row, with a sample table, and both.
TEST_P(DevelopedRowBuilds, MatchesTheTwinOverEveryCode) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const std::vector<f32> table = HostileTable();
    const size_t pixels = 65536;
    std::vector<u16> src(4 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        src[4 * i] = u16(i);
        src[4 * i + 1] = u16(i * 40503u);
        src[4 * i + 2] = u16(65535 - i);
        src[4 * i + 3] = u16(i * 7);
    }
    std::vector<u8> row(16 * pixels + 64);
    u8* got = row.data() + (64 - reinterpret_cast<uintptr_t>(row.data()) % 64) % 64;
    for (const SRoad& r : AllRoads()) {
        const std::vector<u8> samples = r.type == 2 ? std::vector<u8>() : SampleTable(table, r.type);
        for (u32 form = 0; form < 4; ++form) {
            // 0 overflowing rows, 1 streaming, 2 sample table, 3 both.
            const bool stream = form & 1, looked = form >= 2;
            if (looked && r.type == 2) continue;
            SCOPED_TRACE(Describe(r) + (form == 0 ? " overflowing rows" : "") + (stream ? " streaming" : "") +
                         (looked ? " sample table" : ""));
            ParamArea p = OnePassParams(r, table.data(), form == 0 ? kHugeRows : kRows, stream);
            if (looked) {
                p.Address(4, samples.data());
                u32 flags;
                std::memcpy(&flags, p.bytes + 92, 4);
                flags |= kVxDevelopedSampleTable;
                std::memcpy(p.bytes + 92, &flags, 4);
            }
            const u32 bytes = PixelBytes(r.type);
            std::vector<u8> want(bytes * pixels);
            std::memset(got, 0xE1, bytes * pixels);
            GetParam().fn(got, src.data(), u32(pixels / 2), p.bytes);
            VxDevelopedRow_Ref(want.data(), src.data(), u32(pixels / 2), p.bytes);
            ASSERT_EQ(0, std::memcmp(got, want.data(), want.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, DevelopedRowBuilds, testing::ValuesIn(kBuilds), vxtest::KernelBuildName<PFVxOpKernel>);

TEST(DevelopedRowSelection, NeedsAVX2AndFMA) {
    using F = EVxCPUFeature;
    const std::initializer_list<F> base = {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C};
    EXPECT_EQ(SelectDevelopedRow(CVxCPUInfo::FromFeatures(base)), nullptr);
    EXPECT_EQ(
        SelectDevelopedRow(CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxAVX2})),
        nullptr);
    EXPECT_EQ(SelectDevelopedRow(
                  CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxAVX2, eVxFMA})),
              VxDevelopedRow_AVX2FMA);
    EXPECT_EQ(VxDevelopedRowPixelBytes(3), 0u);
}

}  // namespace

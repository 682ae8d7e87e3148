/*
 * Tests the SIMD builds of the BGRA8 compositing kernels against formulas written out here and
 * against the scalar _Ref functions. A table per kernel lists its builds, and parameterised tests
 * run each one, skipping those this processor cannot run. Large rows cover the byte and alpha
 * pairs, guarded buffers catch access outside a row, and shifted rows cover unaligned pointers.
 * The kernels work in place, so the tests save or rebuild the destination before they compare. The
 * last two tests check which build is selected for a feature set and that the unsuffixed entry
 * points agree with the scalar code.
 */
#include "imaging/kernels/Bgra8Composite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::KernelBuild;

// A build of a blend that comes in a plain and a doubled (x2) form.
template <class Fn>
struct DoubledBuild {
    const char* name;
    Fn fn;
    std::vector<EVxCPUFeature> needs;
    // When set, one source pixel is blended onto two neighbouring destination pixels: source pixel
    // 3 goes to destination pixels 6 and 7. The count passed to fn stays in source pixels, so dst
    // must hold twice as many.
    bool doubled;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in messages instead of
// the raw bytes of the struct.
template <class Fn>
void PrintTo(const DoubledBuild<Fn>& b, std::ostream* os) {
    *os << b.name;
}
// GoogleTest builds the test name from this string, so the names in a table must be unique and
// made of letters, digits and underscores, as in "x2_SSE2".
template <class Fn>
std::string DoubledBuildName(const testing::TestParamInfo<DoubledBuild<Fn>>& info) {
    return info.param.name;
}

// The a + 1 makes the ends exact with a plain shift: alpha 255 returns c unchanged and alpha 0
// gives 0. Between them it rounds down, so c = 200 with a = 127 gives 200 * 128 >> 8 = 100.
inline u8 Premul(u32 c, u32 a) { return u8((c * (a + 1)) >> 8); }
// Takes a signed 64-bit value because the masked sums can fall below zero before they are clamped.
inline u8 Sat(i64 v) { return u8(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// 65536 pixels: the destination byte runs through 0..255, the source alpha
// through 0..255 (every pair once), with premultiplied source colours.
struct PairRows {
    std::vector<u8> dst, src;
    PairRows() : dst(65536 * 4), src(65536 * 4) {
        for (u32 i = 0; i < 65536; ++i) {
            const u32 b = i & 255, a = i >> 8;
            // XOR with a constant only reorders the 256 values, so each channel still meets every
            // alpha with every destination byte, while the four channels of a pixel differ.
            for (int c = 0; c < 4; ++c) dst[4 * i + c] = u8(b ^ (c * 0x11));
            // Premul keeps each colour at or below its alpha. With that, the over formula stays
            // within a byte: the destination part is at most 255 - a and the source part at most
            // a.
            for (int c = 0; c < 3; ++c) src[4 * i + c] = Premul((b * 7 + c * 85) & 255, a);
            src[4 * i + 3] = u8(a);
        }
    }
};

// --- Premultiply

const KernelBuild<VxPremultiplyBGRA8Fn> kPremultiplyBuilds[] = {
    {"SSE2", &VxPremultiplyBGRA8_SSE2, {eVxSSE2}},
    {"SSSE3", &VxPremultiplyBGRA8_SSSE3, {eVxSSSE3}},
};
class PremultiplyBuilds : public testing::TestWithParam<KernelBuild<VxPremultiplyBGRA8Fn>> {};

TEST_P(PremultiplyBuilds, EveryByteAlphaPairMatchesFormula) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    // The row takes 256 KiB, so it is static to stay off the stack. alignas gives it a 16-byte
    // boundary, which a plain u8 array does not promise.
    alignas(16) static u8 row[65536 * 4];
    for (u32 i = 0; i < 65536; ++i) {
        // Blue runs up, green runs down and red steps by 3. As 3 is odd, red also takes all 256
        // values for each alpha.
        row[4 * i] = u8(i), row[4 * i + 1] = u8(255 - i), row[4 * i + 2] = u8(i * 3);
        row[4 * i + 3] = u8(i >> 8);
    }
    GetParam().fn(row, 65536);
    for (u32 i = 0; i < 65536; ++i) {
        const u32 a = i >> 8;
        // The kernel has overwritten the row, so the input bytes are worked out again from i.
        ASSERT_EQ(row[4 * i], Premul(u8(i), a)) << i;
        ASSERT_EQ(row[4 * i + 1], Premul(u8(255 - i), a)) << i;
        ASSERT_EQ(row[4 * i + 2], Premul(u8(i * 3), a)) << i;
        ASSERT_EQ(row[4 * i + 3], a) << i;
    }
}

TEST_P(PremultiplyBuilds, TouchesOnlyItsRow) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    // The counts are multiples of 4, and 68 leaves 4 pixels over after steps of 8 or 16, so a
    // kernel's shorter last step is run too.
    for (u32 n : {4u, 8u, 68u}) {
        // One buffer ends at a protected page and the other starts right after one, so a read or
        // write beyond either end faults at once instead of passing unseen.
        GuardedBuffer after(n * 4), before(n * 4, GuardedBuffer::Guard::kBefore);
        vxtest::FillPattern(after.data(), n * 4, n);
        std::vector<u8> want(after.data(), after.data() + n * 4);
        std::memcpy(before.data(), want.data(), n * 4);
        VxPremultiplyBGRA8_Ref(want.data(), n);
        GetParam().fn(after.data(), n);
        GetParam().fn(before.data(), n);
        EXPECT_EQ(std::memcmp(after.data(), want.data(), n * 4), 0);
        EXPECT_EQ(std::memcmp(before.data(), want.data(), n * 4), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(All, PremultiplyBuilds, testing::ValuesIn(kPremultiplyBuilds), vxtest::KernelBuildName<VxPremultiplyBGRA8Fn>);

// --- Over, plain and doubled

const DoubledBuild<VxBlendOverBGRA8Fn> kOverBuilds[] = {
    {"SSE2", &VxBlendOverBGRA8_SSE2, {eVxSSE2}, false},        {"SSSE3", &VxBlendOverBGRA8_SSSE3, {eVxSSSE3}, false},
    {"AVX2", &VxBlendOverBGRA8_AVX2, {eVxAVX2}, false},        {"x2_SSE2", &VxBlendOverBGRA8x2_SSE2, {eVxSSE2}, true},
    {"x2_SSSE3", &VxBlendOverBGRA8x2_SSSE3, {eVxSSSE3}, true}, {"x2_AVX2", &VxBlendOverBGRA8x2_AVX2, {eVxAVX2}, true},
};
class OverBuilds : public testing::TestWithParam<DoubledBuild<VxBlendOverBGRA8Fn>> {};

// Alpha 255 leaves d * 1 >> 8 = 0, so the source replaces the destination; alpha 0 leaves d whole.
// For d = 200, s = 50, sa = 128 the result is 100 + 50 = 150. The cast wraps sums above 255,
// unlike the colour blends, which saturate. The alpha byte goes through the same formula.
u8 OverByte(u8 d, u8 s, u8 sa) { return u8(((d * (256u - sa)) >> 8) + s); }

TEST_P(OverBuilds, EveryByteAlphaPairMatchesFormula) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const PairRows rows;
    const bool x2 = GetParam().doubled;
    std::vector<u8> dst(rows.dst.size() * (x2 ? 2 : 1));
    // For a doubled build each destination pixel is written twice, so both results of a source
    // pixel can be checked against the same expected value. Neighbours that differ are covered by
    // the guarded test below.
    for (size_t i = 0; i < dst.size() / 4; ++i) std::memcpy(&dst[4 * i], &rows.dst[4 * (x2 ? i / 2 : i)], 4);
    GetParam().fn(dst.data(), rows.src.data(), 65536);
    for (u32 i = 0; i < (x2 ? 131072u : 65536u); ++i) {
        const u32 si = x2 ? i / 2 : i;
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(dst[4 * i + c], OverByte(rows.dst[4 * si + c], rows.src[4 * si + c], rows.src[4 * si + 3])) << i;
    }
}

TEST_P(OverBuilds, OpaqueSourceReplacesTransparentSourceKeeps) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const u32 n = 8, dn = GetParam().doubled ? 16 : 8;
    std::vector<u8> dst(dn * 4), src(n * 4);
    vxtest::FillPattern(dst.data(), dst.size(), 5);
    const std::vector<u8> keep = dst;
    // src is zero-initialised by the vector, and with s = 0 and sa = 0 the formula reduces to d *
    // 256 >> 8 = d.
    GetParam().fn(dst.data(), src.data(), n);  // all zero: transparent
    EXPECT_EQ(dst, keep);
    // Alpha 255 is enough for replacement whatever the colours are, since no destination byte
    // times 1 reaches 256.
    for (u32 i = 0; i < n; ++i) src[4 * i] = u8(i * 30), src[4 * i + 1] = 7, src[4 * i + 2] = 200, src[4 * i + 3] = 255;
    GetParam().fn(dst.data(), src.data(), n);
    for (u32 i = 0; i < dn; ++i) EXPECT_EQ(std::memcmp(&dst[4 * i], &src[4 * (GetParam().doubled ? i / 2 : i)], 4), 0);
}

TEST_P(OverBuilds, MatchesScalarAndStaysInsideRows) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const bool x2 = GetParam().doubled;
    for (u32 n : {4u, 8u, 12u, 36u, 40u}) {
        const u32 dn = x2 ? 2 * n : n;
        for (auto g : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
            GuardedBuffer dst(dn * 4, g), src(n * 4, g);
            vxtest::FillPattern(dst.data(), dn * 4, n);
            vxtest::FillPattern(src.data(), n * 4, n + 1);  // not premultiplied: the byte addition wraps
            std::vector<u8> want(dst.data(), dst.data() + dn * 4);
            (x2 ? VxBlendOverBGRA8x2_Ref : VxBlendOverBGRA8_Ref)(want.data(), src.data(), n);
            GetParam().fn(dst.data(), src.data(), n);
            EXPECT_EQ(std::memcmp(dst.data(), want.data(), dn * 4), 0) << n;
        }
    }
}

TEST_P(OverBuilds, UnalignedRowsMatchScalar) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const bool x2 = GetParam().doubled;
    const u32 n = 12, dn = x2 ? 24 : 12;
    // The destination starts at off and the source at 8 - off, so the two are mostly misaligned by
    // different amounts, such as 1 and 7. The 8 spare bytes hold the shift, and comparing whole
    // vectors also shows writes just outside the row.
    for (u32 off : {1u, 2u, 4u, 7u}) {
        std::vector<u8> dst(dn * 4 + 8), src(n * 4 + 8);
        vxtest::FillPattern(dst.data(), dst.size(), off);
        vxtest::FillPattern(src.data(), src.size(), off + 1);
        std::vector<u8> want = dst;
        (x2 ? VxBlendOverBGRA8x2_Ref : VxBlendOverBGRA8_Ref)(want.data() + off, src.data() + 8 - off, n);
        GetParam().fn(dst.data() + off, src.data() + 8 - off, n);
        EXPECT_EQ(dst, want) << off;
    }
}

INSTANTIATE_TEST_SUITE_P(All, OverBuilds, testing::ValuesIn(kOverBuilds), DoubledBuildName<VxBlendOverBGRA8Fn>);

// --- Colour row and column blends

const KernelBuild<VxBlendColourBGRA8Fn> kColourBuilds[] = {
    {"SSE2", &VxBlendColourBGRA8_SSE2, {eVxSSE2}},
    {"AVX2", &VxBlendColourBGRA8_AVX2, {eVxAVX2}},
};
class ColourBuilds : public testing::TestWithParam<KernelBuild<VxBlendColourBGRA8Fn>> {};

TEST_P(ColourBuilds, EveryByteAlphaPairMatchesFormula) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    std::vector<u8> row(256 * 4);
    for (u32 a = 0; a < 256; ++a) {
        for (u32 c = 0; c < 256; c += 3) {
            // Premultiplied colours, and once a raw one whose sums saturate.
            for (bool raw : {false, true}) {
                // Raw colours are not scaled by alpha, so sums can pass 255: with a = 0 a
                // destination of 255 plus 200 gives 455, which must become 255 and not wrap.
                const u8 ck[3] = {raw ? u8(c) : Premul(c, a), raw ? u8(255 - c) : Premul(255 - c, a), raw ? u8(200) : Premul(200, a)};
                // Blue sits in the lowest byte and alpha in the highest, which on little-endian
                // x86 is the byte order of a BGRA pixel in memory.
                const u32 colour = ck[0] | (ck[1] << 8) | (ck[2] << 16) | (a << 24);
                // The four bytes of pixel i all hold i, so one call covers all 256 destination
                // values in each channel.
                for (u32 i = 0; i < 256; ++i) row[4 * i] = row[4 * i + 1] = row[4 * i + 2] = row[4 * i + 3] = u8(i);
                GetParam().fn(row.data(), colour, 256);
                for (u32 i = 0; i < 256; ++i) {
                    for (int k = 0; k < 4; ++k) {
                        const u32 add = k < 3 ? ck[k] : a;
                        ASSERT_EQ(row[4 * i + k], Sat(((i * (256 - a)) >> 8) + add)) << a << " " << c << " " << i;
                    }
                }
            }
        }
    }
}

TEST_P(ColourBuilds, StaysInsideRow) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    // A 64-byte line holds 16 pixels: 8 stays below one line, 16 fills it, and 24 and 40 leave 8
    // pixels after the last whole line.
    for (u32 n : {8u, 16u, 24u, 40u}) {  // whole cache lines, and vectors after the last one
        for (auto g : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
            GuardedBuffer dst(n * 4, g);
            vxtest::FillPattern(dst.data(), n * 4, n);
            std::vector<u8> want(dst.data(), dst.data() + n * 4);
            VxBlendColourBGRA8_Ref(want.data(), 0x80406080u, n);
            GetParam().fn(dst.data(), 0x80406080u, n);
            EXPECT_EQ(std::memcmp(dst.data(), want.data(), n * 4), 0);
        }
    }
}

TEST_P(ColourBuilds, UnalignedRowMatchesScalar) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    for (u32 off : {1u, 3u, 4u}) {
        std::vector<u8> dst(16 * 4 + 8);
        vxtest::FillPattern(dst.data(), dst.size(), off);
        std::vector<u8> want = dst;
        VxBlendColourBGRA8_Ref(want.data() + off, 0xC0A08060u, 16);
        GetParam().fn(dst.data() + off, 0xC0A08060u, 16);
        EXPECT_EQ(dst, want) << off;
    }
}

INSTANTIATE_TEST_SUITE_P(All, ColourBuilds, testing::ValuesIn(kColourBuilds), vxtest::KernelBuildName<VxBlendColourBGRA8Fn>);

const KernelBuild<VxBlendColourColumnBGRA8Fn> kColumnBuilds[] = {
    {"SSE2", &VxBlendColourColumnBGRA8_SSE2, {eVxSSE2}},
    {"SSE41", &VxBlendColourColumnBGRA8_SSE41, {eVxSSE41}},
};
class ColumnBuilds : public testing::TestWithParam<KernelBuild<VxBlendColourColumnBGRA8Fn>> {};

TEST_P(ColumnBuilds, EqualsRowBlendForPremultipliedColoursBothStrides) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    constexpr i32 kStride = 12;  // pixels 8 bytes apart, gaps must stay
    std::vector<u8> column(256 * kStride), row(256 * 4);
    for (u32 a = 0; a < 256; ++a) {
        // With premultiplied colours no sum passes 255, so clamping plays no part and the row
        // blend can serve as reference for the column. Raw colours are compared with the column's
        // own scalar function in the next test.
        const u32 colour = Premul(90, a) | (Premul(250, a) << 8) | (Premul(13, a) << 16) | (a << 24);
        for (bool up : {false, true}) {
            for (u32 i = 0; i < column.size(); ++i) column[i] = u8(i * 7);
            const std::vector<u8> before = column;
            // Walking up starts at the last pixel, byte 255 * 12 = 3060, and the negative stride
            // brings the walk back to byte 0.
            u8* first = up ? column.data() + 255 * kStride : column.data();
            GetParam().fn(first, colour, 256, up ? -kStride : kStride);
            // Gathers the untouched pixels in the order the kernel walks them, so that entry n of
            // row matches step n in both directions.
            for (u32 n = 0; n < 256; ++n)
                std::memcpy(&row[4 * n], &before[(first - column.data()) + i64(n) * (up ? -kStride : kStride)], 4);
            VxBlendColourBGRA8_Ref(row.data(), colour, 256);
            for (u32 n = 0; n < 256; ++n) {
                // The i64 cast matters for the negative stride: u32 times i32 is computed unsigned
                // and would give a huge offset instead of a step back.
                const u8* px = first + i64(n) * (up ? -kStride : kStride);
                ASSERT_EQ(std::memcmp(px, &row[4 * n], 4), 0) << a << " " << n;
                // The 8 bytes between pixels must come through unchanged, so a kernel may not
                // store a wider vector over them.
                ASSERT_EQ(std::memcmp(px + 4, &before[(px - column.data()) + 4], kStride - 4), 0);
            }
        }
    }
}

TEST_P(ColumnBuilds, MatchesScalarOnRawColours) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    // The last pixel ends at the protected page (after), the first starts at
    // it (before, walking up with a negative stride from the top).
    constexpr size_t kBytes = 7 * 16 + 4;
    // Eight pixels 16 bytes apart take 7 * 16 + 4 = 116 bytes, with no gap after the last. A load
    // or store wider than 4 bytes there would run into the protected page.
    std::vector<u8> want(kBytes);
    for (auto g : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
        GuardedBuffer buf(kBytes, g);
        // These are mostly not premultiplied. 0x00FFFFFF, for one, adds 255 to each colour while
        // alpha 0 keeps the whole destination, so the sums leave the byte range.
        for (u32 colour : {0x00FFFFFFu, 0x01FF00FFu, 0xFFFFFFFFu, 0x7F808080u, 0x80FF0000u}) {
            vxtest::FillPattern(buf.data(), buf.size(), colour);
            std::memcpy(want.data(), buf.data(), want.size());
            const i32 stride = g == GuardedBuffer::Guard::kAfter ? 16 : -16;
            const size_t first = g == GuardedBuffer::Guard::kAfter ? 0 : 7 * 16;
            VxBlendColourColumnBGRA8_Ref(want.data() + first, colour, 8, stride);
            GetParam().fn(buf.data() + first, colour, 8, stride);
            EXPECT_EQ(std::memcmp(buf.data(), want.data(), want.size()), 0) << std::hex << colour;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, ColumnBuilds, testing::ValuesIn(kColumnBuilds), vxtest::KernelBuildName<VxBlendColourColumnBGRA8Fn>);

// --- Weighted over, plain and doubled

const DoubledBuild<VxBlendOverWeightedBGRA8Fn> kWeightedBuilds[] = {
    {"SSE2", &VxBlendOverWeightedBGRA8_SSE2, {eVxSSE2}, false},
    {"SSE41", &VxBlendOverWeightedBGRA8_SSE41, {eVxSSE41}, false},
    {"x2_SSE2", &VxBlendOverWeightedBGRA8x2_SSE2, {eVxSSE2}, true},
    {"x2_SSE41", &VxBlendOverWeightedBGRA8x2_SSE41, {eVxSSE41}, true},
};
class WeightedBuilds : public testing::TestWithParam<DoubledBuild<VxBlendOverWeightedBGRA8Fn>> {};

TEST_P(WeightedBuilds, EveryByteAlphaPairAndWeightMatchesFormula) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const PairRows rows;
    const bool x2 = GetParam().doubled;
    const u32 dn = x2 ? 131072u : 65536u;
    std::vector<u8> dst(dn * 4);
    // The weight runs from 0 to 256 inclusive, where 256 is full weight: s * 256 >> 8 is s again.
    // The destination is refilled for each weight because the blend works in place.
    for (u32 w = 0; w <= 256; ++w) {
        for (u32 i = 0; i < dn; ++i) std::memcpy(&dst[4 * i], &rows.dst[4 * (x2 ? i / 2 : i)], 4);
        GetParam().fn(dst.data(), rows.src.data(), 65536, u16(w));
        for (u32 i = 0; i < dn; ++i) {
            const u32 si = x2 ? i / 2 : i;
            // t starts from 255, not 256, so weight 0 is not an exact copy: a destination byte of
            // 200 becomes 200 * 255 >> 8 = 199. In exchange, the sum below stays within 65535 for
            // premultiplied sources and fits a 16-bit lane.
            const u32 t = 255 - ((rows.src[4 * si + 3] * w) >> 8);
            for (int c = 0; c < 4; ++c) {
                const u32 want = (rows.src[4 * si + c] * w + rows.dst[4 * si + c] * t) >> 8;
                ASSERT_EQ(dst[4 * i + c], want) << "w " << w << " pixel " << i;
            }
        }
    }
}

TEST_P(WeightedBuilds, MatchesScalarAndStaysInsideRows) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const bool x2 = GetParam().doubled;
    // Above 256 the plain formula no longer describes the result, so the scalar function, which
    // has to wrap in the same way, sets the expected bytes.
    for (u16 w : {u16(0), u16(128), u16(256), u16(300), u16(65535)}) {  // beyond 256 the lanes wrap
        const u32 n = 20, dn = x2 ? 40 : 20;
        for (auto g : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
            GuardedBuffer dst(dn * 4, g), src(n * 4, g);
            vxtest::FillPattern(dst.data(), dn * 4, w);
            vxtest::FillPattern(src.data(), n * 4, w + 9u);
            std::vector<u8> want(dst.data(), dst.data() + dn * 4);
            (x2 ? VxBlendOverWeightedBGRA8x2_Ref : VxBlendOverWeightedBGRA8_Ref)(want.data(), src.data(), n, w);
            GetParam().fn(dst.data(), src.data(), n, w);
            EXPECT_EQ(std::memcmp(dst.data(), want.data(), dn * 4), 0) << w;
        }
    }
}

TEST_P(WeightedBuilds, UnalignedRowsMatchScalar) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const bool x2 = GetParam().doubled;
    const u32 n = 12, dn = x2 ? 24 : 12;
    for (u32 off : {1u, 2u, 4u, 7u}) {
        std::vector<u8> dst(dn * 4 + 8), src(n * 4 + 8);
        vxtest::FillPattern(dst.data(), dst.size(), off);
        vxtest::FillPattern(src.data(), src.size(), off + 1);
        std::vector<u8> want = dst;
        (x2 ? VxBlendOverWeightedBGRA8x2_Ref : VxBlendOverWeightedBGRA8_Ref)(want.data() + off, src.data() + 8 - off, n, 200);
        GetParam().fn(dst.data() + off, src.data() + 8 - off, n, 200);
        EXPECT_EQ(dst, want) << off;
    }
}

INSTANTIATE_TEST_SUITE_P(All, WeightedBuilds, testing::ValuesIn(kWeightedBuilds), DoubledBuildName<VxBlendOverWeightedBGRA8Fn>);

// --- Masked blends: each build in its weight form

enum class MaskKind { kLerp, kToWhite, kBlend };

// Each row sets either fn or white and leaves the other null. The kernels that lerp to white take
// no source row, so their signature differs and needs its own pointer.
struct MaskedBuild {
    const char* name;
    VxMaskedBGRA8Fn fn;                // lerp and blend
    VxLerpMaskedToWhiteBGRA8Fn white;  // lerp to white
    std::vector<EVxCPUFeature> needs;
    MaskKind kind;
    // Tells where the fraction is cut: the float form truncates after multiplying by the
    // difference, the integer form truncates the weight first. With coverage 127, scale 0.3, d = 0
    // and s = 101 the weight is 38.4. The float form gives 3878 >> 8 = 15, the integer form 38 *
    // 101 = 3838 >> 8 = 14. A build must therefore be compared with the reference of its own form.
    bool floatForm;
};
void PrintTo(const MaskedBuild& b, std::ostream* os) { *os << b.name; }

const MaskedBuild kMaskedBuilds[] = {
    {"Lerp_SSE2", &VxLerpMaskedBGRA8_SSE2, nullptr, {eVxSSE2}, MaskKind::kLerp, true},
    {"Lerp_SSE41", &VxLerpMaskedBGRA8_SSE41, nullptr, {eVxSSE41}, MaskKind::kLerp, false},
    {"Lerp_AVX2", &VxLerpMaskedBGRA8_AVX2, nullptr, {eVxAVX2}, MaskKind::kLerp, false},
    {"White_SSE2", nullptr, &VxLerpMaskedToWhiteBGRA8_SSE2, {eVxSSE2}, MaskKind::kToWhite, true},
    {"White_SSE41", nullptr, &VxLerpMaskedToWhiteBGRA8_SSE41, {eVxSSE41}, MaskKind::kToWhite, false},
    {"White_AVX2", nullptr, &VxLerpMaskedToWhiteBGRA8_AVX2, {eVxAVX2}, MaskKind::kToWhite, false},
    {"Blend_SSE2", &VxMaskedBlendBGRA8_SSE2, nullptr, {eVxSSE2}, MaskKind::kBlend, true},
    {"Blend_SSE41", &VxMaskedBlendBGRA8_SSE41, nullptr, {eVxSSE41}, MaskKind::kBlend, false},
    {"Blend_AVX2", &VxMaskedBlendBGRA8_AVX2, nullptr, {eVxAVX2}, MaskKind::kBlend, false},
};

class MaskedBuilds : public testing::TestWithParam<MaskedBuild> {
protected:
    void Run(const MaskedBuild& b, u8* dst, const u8* cov, u32 n, const f32* scale, const u8* src) {
        // A non-null white marks the to-white rows, and src is dropped for them. The other rows
        // have fn set, so neither branch calls a null pointer.
        if (b.white) {
            b.white(dst, cov, n, scale);
        } else {
            b.fn(dst, cov, n, scale, src);
        }
    }
    void RunRef(const MaskedBuild& b, u8* dst, const u8* cov, u32 n, const f32* scale, const u8* src) {
        // Picks the scalar twin by kind and by form. Mixing up the forms would show as differences
        // of one in some bytes.
        switch (b.kind) {
            case MaskKind::kLerp:
                (b.floatForm ? VxLerpMaskedBGRA8_RefFloat : VxLerpMaskedBGRA8_RefInt)(dst, cov, n, scale, src);
                break;
            case MaskKind::kToWhite:
                (b.floatForm ? VxLerpMaskedToWhiteBGRA8_RefFloat : VxLerpMaskedToWhiteBGRA8_RefInt)(dst, cov, n, scale);
                break;
            case MaskKind::kBlend:
                (b.floatForm ? VxMaskedBlendBGRA8_RefFloat : VxMaskedBlendBGRA8_RefInt)(dst, cov, n, scale, src);
                break;
        }
    }
};

// The stated formula with exact 64-bit sums (scales small enough that the
// kernels' 32-bit lanes do not wrap).
u8 MaskedFormula(MaskKind kind, bool floatForm, u8 d, u8 s, u8 m, f32 scale) {
    // Coverage 255 with scale 1 gives 256, the full weight. Coverage 0 still gives one scale's
    // worth and not zero, so only a scale of 0 is sure to leave the colours alone.
    const f32 f = f32(m + 1) * scale;
    // The minus applies to the two lerps alone: they move d towards s or 255, while the blend adds
    // the weighted source to d.
    const i64 diff = kind == MaskKind::kBlend ? s : (kind == MaskKind::kToWhite ? 255 : s) - i64(d);
    const i64 x = floatForm ? i64(std::trunc(f32(diff) * f)) : diff * i64(std::trunc(f));
    // The destination is scaled by 256 to match the weight. A lerp with d = 100, s = 200 and
    // weight 128 gives 12800 + 25600 = 38400, and the shift returns 150.
    const i64 sum = x + 256 * i64(d);
    // One form shifts and then clamps, the other clamps to 16 bits and then shifts. The byte is
    // the same either way: 70000 gives 273, cut to 255, or 65535 >> 8 = 255.
    return floatForm ? Sat(sum >> 8) : u8((sum < 0 ? 0 : (sum > 65535 ? 65535 : sum)) >> 8);
}

TEST_P(MaskedBuilds, EveryCoverageAndByteMatchesFormulaWithFractionalScales) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const MaskedBuild& b = GetParam();
    std::vector<u8> dst(65536 * 4), src(65536 * 4), cov(65536);
    // 1.7 takes the weight up to 435, past the full 256, so the lerps overshoot their target and
    // the clamps at both ends come into play.
    for (f32 s0 : {1.0f, 0.5f, 0.3f, 0.999f, 1.0f / 255.0f, 0.0f, 1.7f}) {
        // The four scales belong to four successive pixels, not to the four channels: pixel i uses
        // scale[i & 3], as the check below does.
        alignas(16) const f32 scale[4] = {s0, s0 * 0.75f, s0, 0.125f};
        for (u32 i = 0; i < 65536; ++i) {
            // Coverage changes once per 256 pixels while the destination bytes run through all
            // their values, so each pairing of the two occurs once per channel.
            cov[i] = u8(i >> 8);
            for (int c = 0; c < 4; ++c) dst[4 * i + c] = u8(i + c * 50), src[4 * i + c] = u8(i * 3 + c * 17 + 5);
        }
        const std::vector<u8> d0 = dst;
        Run(b, dst.data(), cov.data(), 65536, scale, src.data());
        for (u32 i = 0; i < 65536; ++i) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(dst[4 * i + c], MaskedFormula(b.kind, b.floatForm, d0[4 * i + c], src[4 * i + c], cov[i], scale[i & 3]))
                    << "scale " << s0 << " pixel " << i << " byte " << c;
            // The output alpha is 255 whatever went in, so only the three colour bytes follow the
            // formula.
            ASSERT_EQ(dst[4 * i + 3], 255);
        }
    }
}

TEST_P(MaskedBuilds, FullCoverageGivesSourceZeroWeightKeepsDestination) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const MaskedBuild& b = GetParam();
    std::vector<u8> dst(16 * 4), src(16 * 4), cov(16, 255), keep;
    vxtest::FillPattern(dst.data(), dst.size(), 1);
    vxtest::FillPattern(src.data(), src.size(), 2);
    keep = dst;
    alignas(16) const f32 one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 0};
    Run(b, dst.data(), cov.data(), 16, zero, src.data());
    for (u32 i = 0; i < 16; ++i) {
        // Three bytes are compared because alpha is set to 255 even when the weight is zero.
        EXPECT_EQ(std::memcmp(&dst[4 * i], &keep[4 * i], 3), 0);
        EXPECT_EQ(dst[4 * i + 3], 255);
    }
    // The zero-weight run left the colours as they were, so keep still describes the destination
    // that this run starts from.
    Run(b, dst.data(), cov.data(), 16, one, src.data());
    for (u32 i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) {
            // The blend adds the whole source; the lerps arrive at it.
            const u32 want = b.kind == MaskKind::kToWhite ? 255
                             : b.kind == MaskKind::kBlend ? Sat(i64(keep[4 * i + c]) + src[4 * i + c])
                                                          : src[4 * i + c];
            EXPECT_EQ(dst[4 * i + c], want);
        }
}

TEST_P(MaskedBuilds, OddScalesMatchScalarAndStayInsideRows) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const MaskedBuild& b = GetParam();
    const u32 n = 24;  // whole steps of 8 and of 4
    for (f32 s0 : vxtest::EdgeFloats()) {
        // 3.0e9 is beyond the int32 range even at coverage 0, and -s0 turns weights negative. The
        // exact formula above is meant for small scales, so the scalar twin is the judge of these
        // cases.
        alignas(16) const f32 scale[4] = {s0, 0.5f, -s0, 3.0e9f};
        for (auto g : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
            GuardedBuffer dst(n * 4, g), src(n * 4, g), cov(n, g);
            vxtest::FillPattern(dst.data(), n * 4, 1);
            vxtest::FillPattern(src.data(), n * 4, 2);
            vxtest::FillPattern(cov.data(), n, 3);
            std::vector<u8> want(dst.data(), dst.data() + n * 4);
            RunRef(b, want.data(), cov.data(), n, scale, src.data());
            Run(b, dst.data(), cov.data(), n, scale, src.data());
            EXPECT_EQ(std::memcmp(dst.data(), want.data(), n * 4), 0) << "scale " << s0;
        }
    }
}

TEST_P(MaskedBuilds, UnalignedRowsMatchScalar) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const MaskedBuild& b = GetParam();
    alignas(16) const f32 scale[4] = {0.7f, 1.0f, 0.25f, 0.5f};
    // The three rows get different shifts: with off = 1 the destination starts at 1, the coverage
    // at 7 and the source at 2. The 8 spare bytes are enough for the largest shift.
    for (u32 off : {1u, 2u, 3u, 5u}) {
        std::vector<u8> dst(16 * 4 + 8), src(16 * 4 + 8), cov(16 + 8);
        vxtest::FillPattern(dst.data(), dst.size(), off);
        vxtest::FillPattern(src.data(), src.size(), off + 1);
        vxtest::FillPattern(cov.data(), cov.size(), off + 2);
        std::vector<u8> want = dst;
        RunRef(b, want.data() + off, cov.data() + 8 - off, 16, scale, src.data() + off + 1);
        Run(b, dst.data() + off, cov.data() + 8 - off, 16, scale, src.data() + off + 1);
        EXPECT_EQ(dst, want) << off;
    }
}

INSTANTIATE_TEST_SUITE_P(All, MaskedBuilds, testing::ValuesIn(kMaskedBuilds),
                         [](const testing::TestParamInfo<MaskedBuild>& i) { return std::string(i.param.name); });

// --- Selection

TEST(Bgra8CompositeSelection, FollowsTheFeatureOrder) {
    // The feature sets are made up, and the selected pointers are compared without being called,
    // so builds this processor cannot run can still be checked.
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2});
    const CVxCPUInfo ssse3 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3});
    const CVxCPUInfo sse41 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41});
    EXPECT_EQ(SelectBlendColourBGRA8(sse2), &VxBlendColourBGRA8_SSE2);
    // The colour blend has no SSE4.1 build, so a processor with SSE4.1 falls back to SSE2. The
    // over blend below falls back to SSSE3 in the same way.
    EXPECT_EQ(SelectBlendColourBGRA8(sse41), &VxBlendColourBGRA8_SSE2);
    EXPECT_EQ(SelectBlendOverBGRA8(ssse3), &VxBlendOverBGRA8_SSSE3);
    EXPECT_EQ(SelectBlendOverBGRA8(sse41), &VxBlendOverBGRA8_SSSE3);
    EXPECT_EQ(SelectBlendOverBGRA8x2(sse2), &VxBlendOverBGRA8x2_SSE2);
    EXPECT_EQ(SelectPremultiplyBGRA8(ssse3), &VxPremultiplyBGRA8_SSSE3);
    EXPECT_EQ(SelectBlendOverWeightedBGRA8(ssse3), &VxBlendOverWeightedBGRA8_SSE2);
    EXPECT_EQ(SelectBlendOverWeightedBGRA8x2(sse41), &VxBlendOverWeightedBGRA8x2_SSE41);
    EXPECT_EQ(SelectBlendColourColumnBGRA8(sse41), &VxBlendColourColumnBGRA8_SSE41);
    EXPECT_EQ(SelectLerpMaskedBGRA8(ssse3), &VxLerpMaskedBGRA8_SSE2);
    EXPECT_EQ(SelectLerpMaskedToWhiteBGRA8(ssse3), &VxLerpMaskedToWhiteBGRA8_SSE2);
    EXPECT_EQ(SelectMaskedBlendBGRA8(ssse3), &VxMaskedBlendBGRA8_SSE2);
    EXPECT_EQ(SelectLerpMaskedBGRA8(sse41), &VxLerpMaskedBGRA8_SSE41);
    EXPECT_EQ(SelectMaskedBlendBGRA8(sse2), &VxMaskedBlendBGRA8_SSE2);
    // The step follows the masked build selected: 4 pixels for SSE4.1 and 8 for AVX2. The rows
    // given to the masked kernels above, of 16, 24 and 65536 pixels, are multiples of both.
    EXPECT_EQ(SelectMaskedBGRA8Step(sse41), 4u);
    const CVxCPUInfo avx = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
    if (avx.Has(eVxAVX)) {  // a synthetic AVX processor is usable only when this OS saves AVX state
        // AVX without AVX2 brings no masked build of its own, so the choice stays at SSE4.1.
        EXPECT_EQ(SelectLerpMaskedToWhiteBGRA8(avx), &VxLerpMaskedToWhiteBGRA8_SSE41);
        EXPECT_EQ(SelectLerpMaskedBGRA8(avx), &VxLerpMaskedBGRA8_SSE41);
    }
    const CVxCPUInfo avx2 =
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2, eVxXOP, eVxFMA});
    // As with AVX above, the checks are passed over when the feature does not survive FromFeatures
    // on this system.
    if (avx2.Has(eVxAVX2)) {
        EXPECT_EQ(SelectLerpMaskedToWhiteBGRA8(avx2), &VxLerpMaskedToWhiteBGRA8_AVX2);
        EXPECT_EQ(SelectBlendOverBGRA8(avx2), &VxBlendOverBGRA8_AVX2);
        EXPECT_EQ(SelectBlendColourBGRA8(avx2), &VxBlendColourBGRA8_AVX2);
        EXPECT_EQ(SelectBlendOverBGRA8x2(avx2), &VxBlendOverBGRA8x2_AVX2);
        EXPECT_EQ(SelectMaskedBlendBGRA8(avx2), &VxMaskedBlendBGRA8_AVX2);
        EXPECT_EQ(SelectMaskedBGRA8Step(avx2), 8u);
    }
}

TEST(Bgra8CompositeSlots, RunTheSelectedBuild) {
    std::vector<u8> a(32 * 4), b(32 * 4), src(32 * 4);
    vxtest::FillPattern(a.data(), a.size(), 4);
    vxtest::FillPattern(src.data(), src.size(), 5);
    b = a;
    // No feature check guards this test: the unsuffixed names have to work on whatever processor
    // runs it. The colour blend then continues from the over result, which the first comparison
    // has shown to be equal in a and b.
    VxBlendOverBGRA8(a.data(), src.data(), 32);
    VxBlendOverBGRA8_Ref(b.data(), src.data(), 32);
    EXPECT_EQ(a, b);
    VxBlendColourBGRA8(a.data(), 0x40102030u, 32);
    VxBlendColourBGRA8_Ref(b.data(), 0x40102030u, 32);
    EXPECT_EQ(a, b);
}

}  // namespace

// The LUT reader: one small fixture per format and rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LUTTestSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/foundation/crypto/detail/VxProtectionKey.h"
#include "imaging/grading/luts/Vx3DLUT.h"

using Tintora::CVx3DLUT;
using namespace luttest;

namespace {

// The last two arguments swap roles against Parse, which takes pot before dimension and fallback;
// here pot comes last because few cases set it. The size is the string's length, without its
// terminating zero.
bool ParseText(CVx3DLUT& t, const std::string& text, u32 dimension = 0, bool fallback = false, bool pot = false) {
    return t.Parse(text.data(), text.size(), pot, dimension, fallback);
}

// Each row gives a header and whether it must parse. Among these rows the flag is accepted with
// VTX3 but not with VTX2, dimension 2 is refused, and so are a 1D table of one entry and a cube of
// edge 257.
TEST(LUTReaderBinary, PlainAndEncryptedTables) {
    struct {
        const char* magic;
        u32 n, dim, flags;
        bool ok;
    } cases[] = {
        {"VXTX", 4, 1, 0, true},  {"VXTX", 3, 3, 0, true},      {"VTX2", 4, 3, 0, true},  {"VTX3", 8, 1, 0, true},
        {"VTX3", 4, 3, 1, true},  {"VTX2", 4, 3, 1, false},     {"VXTX", 4, 2, 0, false}, {"VXTX", 257, 3, 0, false},
        {"VXTX", 1, 1, 0, false}, {"VTX3", 65536, 3, 0, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.magic) + " " + std::to_string(c.n) + " " + std::to_string(c.dim) + " " + std::to_string(c.flags));
        // Cubes past edge 256 get a body of eight entries while the header still states the full
        // edge: 257^3 entries of 12 bytes would already take about 204 MB, and 65536^3 could not
        // be built at all.
        std::vector<u8> file =
            c.dim == 3 && c.n > 256 ? BinaryTable(c.magic, c.n, c.dim, c.flags, 8) : BinaryTable(c.magic, c.n, c.dim, c.flags);
        // Widening to u64 before the first product matters: 65536 * 65536 is 2^32, which wraps to
        // 0 in 32 bits.
        const u64 count = c.dim == 3 ? u64(c.n) * c.n * c.n : c.n;
        // Copied before the encryption below, so the expected floats come from readable bytes.
        std::vector<u8> plain = file;
        if (c.flags && c.ok) {
            // Encrypts the entries in place and leaves the 40 header bytes readable. The one row
            // that gets here has 4^3 entries, so 64 * 12 = 768 bytes.
            ASSERT_TRUE(VxEncryptProtected(file.data() + 40, count * 12));
        }
        CVx3DLUT t;
        ASSERT_EQ(t.Parse(file.data(), file.size(), false, 0, false), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(t.IsEmpty());
            continue;
        }
        EXPECT_EQ(t.Is3D(), c.dim == 3);
        // Magic, size, dimension and flags take 16 bytes; the other two magics add six domain
        // floats, 24 bytes more.
        const size_t header = std::strcmp(c.magic, "VXTX") == 0 ? 16 : 40;
        for (u64 k = 0; k < count; ++k)
            for (int ch = 0; ch < 3; ++ch) {
                f32 v;
                std::memcpy(&v, plain.data() + header + 12 * k + 4 * ch, 4);
                // The file packs three floats per entry and the table four, hence the two strides:
                // for k = 2, ch = 1 the file offset is header + 28 and the table index is 9.
                // Values are carried over unscaled, so equality is exact.
                ASSERT_EQ(t.GetData()[4 * k + ch], v);
            }
        // The fourth float, which the file lacks, is filled with 1.
        EXPECT_EQ(t.GetData()[3], 1.0f);
        // The fixture's domain maximum is (1, 2, 4), so the third component tells a domain that
        // was read from the default of 1.
        EXPECT_EQ(t.GetDomainMax()[2], header == 40 ? 4.0f : 1.0f);
    }
}

TEST(LUTReaderBinary, RefusesShortAndUnalignedBlocks) {
    std::vector<u8> file = BinaryTable("VXTX", 1000, 1, 0);
    // 1000 entries need 12000 bytes after the header; a single missing byte must be enough for a
    // refusal.
    file.resize(file.size() - 1);
    CVx3DLUT t;
    EXPECT_FALSE(t.Parse(file.data(), file.size(), false, 0, false));
    // A header claiming a huge cube over a tiny file: refused before allocating.
    std::vector<u8> huge = BinaryTable("VXTX", 256, 3, 0, 4);
    EXPECT_FALSE(t.Parse(huge.data(), huge.size(), false, 0, false));
    // 33^3 entries of 12 bytes make 431244 bytes, which leaves 12 over when split into 16-byte
    // blocks, so a flagged table of this size cannot be whole blocks.
    std::vector<u8> odd = BinaryTable("VTX3", 33, 3, 1);
    EXPECT_FALSE(t.Parse(odd.data(), odd.size(), false, 0, false));
    // The caller's dimension.
    std::vector<u8> one = BinaryTable("VXTX", 4, 1, 0), cube = BinaryTable("VXTX", 2, 3, 0);
    // The caller's dimension is not the header's: 1 asks for a 1D table and 2 for a cube, whereas
    // the file marks a cube with 3. Zero accepts either.
    EXPECT_FALSE(t.Parse(one.data(), one.size(), false, 2, false));
    EXPECT_FALSE(t.Parse(cube.data(), cube.size(), false, 1, false));
    // Sixteen bytes or less are text, whatever the first word.
    const char shortText[] = "VXTX 0 0 0 0 0 0";
    // The length of 16 leaves out the array's terminating zero and sits exactly on the limit.
    EXPECT_FALSE(t.Parse(shortText, 16, false, 0, false));
    const std::string triples = "VXTX\n";
    // Even with the fallback on, a lone word without numbers gives no table.
    EXPECT_FALSE(t.Parse(triples.data(), triples.size(), false, 0, true));
}

TEST(LUTReader3LUT, LittleAndBigEndianAgreeAndTheCallerBufferStays) {
    std::vector<u8> little = ThreeLUT(2, false), big = ThreeLUT(2, true);
    // Big-endian words have to be swapped somewhere. This copy shows that the swap doesn't happen
    // in the caller's bytes, and parsing the same buffer a second time into c must give the same
    // table.
    const std::vector<u8> bigCopy = big;
    CVx3DLUT a, b, c;
    ASSERT_TRUE(a.Parse(little.data(), little.size(), false, 0, false));
    ASSERT_TRUE(b.Parse(big.data(), big.size(), false, 0, false));
    ASSERT_TRUE(c.Parse(big.data(), big.size(), false, 0, false));
    EXPECT_EQ(big, bigCopy);
    // The header stores the exponent k = 2, and the edge is 2^k + 1 = 5.
    ASSERT_EQ(a.GetSize(), 5u);
    EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), size_t(a.GetByteSize())), 0);
    EXPECT_EQ(std::memcmp(b.GetData(), c.GetData(), size_t(a.GetByteSize())), 0);
    // File order is blue fastest; the table's red fastest.
    EXPECT_FLOAT_EQ(a.GetEntry(1, 2, 3)[0], 255.0f / 1023);
    // With edge 5 the code step is 1023 / 4 = 255, so entry (1, 2, 3) holds 255, 510 and 765.
    // Three different coordinates make any exchange of axes visible.
    EXPECT_FLOAT_EQ(a.GetEntry(1, 2, 3)[1], 510.0f / 1023);
    EXPECT_FLOAT_EQ(a.GetEntry(1, 2, 3)[2], 765.0f / 1023);
}

TEST(LUTReader3LUT, RedIsMaskedAndSizesAreChecked) {
    // The value 3 sets bits 30 and 31 of every word, just above red's field. Without a mask they
    // would add 3 * 1024 to the red code.
    std::vector<u8> top = ThreeLUT(1, false, 3);
    CVx3DLUT t;
    ASSERT_TRUE(t.Parse(top.data(), top.size(), false, 0, false));
    // The two bits above red's ten are dropped: every entry keeps its own codes.
    ASSERT_EQ(t.GetSize(), 3u);
    for (u32 r = 0; r < 3; ++r)
        for (u32 g = 0; g < 3; ++g)
            for (u32 b = 0; b < 3; ++b) {
                const f32* e = t.GetEntry(r, g, b);
                // The step is 1023 / 2 = 511 after truncation, so the last entry is 1022 / 1023
                // and not quite 1.
                EXPECT_EQ(e[0], f32(r * 511) / 1023.0f) << r << g << b;
                EXPECT_EQ(e[1], f32(g * 511) / 1023.0f) << r << g << b;
                EXPECT_EQ(e[2], f32(b * 511) / 1023.0f) << r << g << b;
            }
    std::vector<u8> k31 = ThreeLUT(1, false);
    // Byte 768 is the low byte of the exponent in a little-endian file, so this declares an edge
    // of 2^31 + 1 over the body of a 3^3 cube.
    k31[768] = 31;
    EXPECT_FALSE(t.Parse(k31.data(), k31.size(), false, 0, false));
    std::vector<u8> k8 = ThreeLUT(1, false);
    // An exponent of 8 means an edge of 257, one more than 256.
    k8[768] = 8;
    EXPECT_FALSE(t.Parse(k8.data(), k8.size(), false, 0, false));
    std::vector<u8> noMarker = ThreeLUT(1, false);
    // Clearing one byte is enough to break the all-ones word at offset 660.
    noMarker[660] = 0;
    EXPECT_FALSE(t.Parse(noMarker.data(), noMarker.size(), false, 0, false));
    std::vector<u8> shortFile = ThreeLUT(3, false);
    // Four bytes are one packed entry, so 728 of the 729 entries remain.
    shortFile.resize(shortFile.size() - 4);
    EXPECT_FALSE(t.Parse(shortFile.data(), shortFile.size(), false, 0, false));
    // With pot set, the edge is raised to the next power of two: 17 becomes 32 and 33 becomes 64.
    // The k = 3 row parses without it and keeps 9.
    for (auto [k, size] : {std::pair<u32, u32>{4, 32}, {5, 64}, {3, 9}}) {
        std::vector<u8> pot = ThreeLUT(k, false);
        ASSERT_TRUE(t.Parse(pot.data(), pot.size(), k != 3, 0, false));
        EXPECT_EQ(t.GetSize(), size);
    }
}

TEST(LUTReaderCube, SizesDomainsAndRanges) {
    std::string oneD = "LUT_1D_SIZE 1024\n";
    for (int i = 0; i < 1024; ++i) oneD += std::to_string(i / 1023.0) + " 0 1\n";
    CVx3DLUT t;
    ASSERT_TRUE(ParseText(t, oneD));
    EXPECT_FALSE(t.Is3D());
    EXPECT_EQ(t.GetSize(), 1024u);
    // The last "0.999" starts the line for i = 1022 (0.999022), as the final line reads 1.000000.
    // Cutting there drops two entries and leaves 1022 of the declared 1024.
    const std::string shortOneD = oneD.substr(0, oneD.rfind("0.999"));
    EXPECT_FALSE(ParseText(t, shortOneD));

    std::string domain = IdentityCubeText(3, "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n");
    ASSERT_TRUE(ParseText(t, domain));
    EXPECT_EQ(t.GetTitle(), "identity");
    // Lookup rewrites p in place. Over the domain 0 to 2, an input of 2 maps to the end of the
    // identity cube and 1 to its middle, 0.5.
    f32 p[3] = {2.0f, 1.0f, 0.0f};
    t.Lookup(p);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[1], 0.5f);

    // One pair of numbers sets the range of all three channels, so the checks look at green and
    // blue. The table is reused, so the earlier 0 to 2 domain must also be replaced.
    ASSERT_TRUE(ParseText(t, IdentityCubeText(3, "LUT_3D_INPUT_RANGE -1 3\n")));
    EXPECT_EQ(t.GetDomainMin()[1], -1.0f);
    EXPECT_EQ(t.GetDomainMax()[2], 3.0f);
    EXPECT_FALSE(ParseText(t, IdentityCubeText(3, "DOMAIN_MID 0 0 0\n")));
    EXPECT_FALSE(ParseText(t, IdentityCubeText(2), 1));
    EXPECT_FALSE(ParseText(t, oneD, 2));
    // One entry per side leaves no interval to interpolate over, and 257 is the first edge past
    // the upper limit.
    EXPECT_FALSE(ParseText(t, "LUT_3D_SIZE 1\n0 0 0\n"));
    EXPECT_FALSE(ParseText(t, "LUT_3D_SIZE 257\n0 0 0\n"));

    // Long words and titles are bounded, not copied.
    const std::string word(100000, 'X');
    EXPECT_FALSE(ParseText(t, "LUT_" + word + " 2\n0 0 0\n"));
    EXPECT_FALSE(ParseText(t, "DOMAIN_" + word + " 0 0 0\n" + IdentityCubeText(2)));
    ASSERT_TRUE(ParseText(t, IdentityCubeText(2, ("TITLE \"" + std::string(5000, 't') + "\"\n").c_str())));
    // The fixture writes its own TITLE line before this one, so the later title wins, and its 5000
    // characters are cut to 1023.
    EXPECT_EQ(t.GetTitle().GetLength(), 1023u);
    ASSERT_TRUE(ParseText(t, IdentityCubeText(2) + "nan inf -inf\n"));  // past the count: ignored
}

// Grading tools write a 1D table and a cube into one file: the 1D lines are
// a shaper applied first, each table over its own input range.
TEST(LUTReaderCube, ATableAndACubeInOneFileApplyTheTableFirst) {
    // Each channel has its own exponent and the cube below mixes channels, so a swapped channel or
    // a skipped stage changes the result. The curve's output runs from 0.1 to 0.9.
    auto oneD = [](f64 x, int c) { return 0.1 + 0.8 * std::pow(x, 1.0 + 0.3 * c); };
    auto cube = [](int c, f64 r, f64 g, f64 b) { return c == 0 ? 0.6 * r + 0.3 * b : c == 1 ? g * g : 0.5 * (b + r * g); };
    struct SCase {
        const char* what;
        bool sizesFirst;  // both size lines before the entries
        f32 lo1, hi1, lo3, hi3;
    } cases[] = {
        {"each size before its lines", false, 0.0f, 1.0f, 0.0f, 1.0f},
        {"both sizes first, own ranges", true, -0.5f, 2.0f, 0.1f, 0.9f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 n1 = 33, n3 = 5;
        char line[128];
        std::string head1 = "LUT_1D_SIZE 33\n", head3 = "LUT_3D_SIZE 5\n", lines1, lines3;
        std::snprintf(line, sizeof line, "LUT_1D_INPUT_RANGE %g %g\n", c.lo1, c.hi1);
        head1 += line;
        std::snprintf(line, sizeof line, "LUT_3D_INPUT_RANGE %g %g\n", c.lo3, c.hi3);
        head3 += line;
        for (u32 i = 0; i < n1; ++i) {
            const f64 x = i / f64(n1 - 1);
            std::snprintf(line, sizeof line, "%.9f %.9f %.9f\n", oneD(x, 0), oneD(x, 1), oneD(x, 2));
            lines1 += line;
        }
        for (u32 b = 0; b < n3; ++b)
            for (u32 g = 0; g < n3; ++g)
                for (u32 r = 0; r < n3; ++r) {
                    const f64 x = r / f64(n3 - 1), y = g / f64(n3 - 1), z = b / f64(n3 - 1);
                    std::snprintf(line, sizeof line, "%.9f %.9f %.9f\n", cube(0, x, y, z), cube(1, x, y, z), cube(2, x, y, z));
                    lines3 += line;
                }
        // When both sizes come first, nothing but the counts separates the two blocks: the first
        // 33 lines belong to the 1D table and the next 125 to the cube.
        const std::string text = c.sizesFirst ? "# shaper and cube\n" + head1 + head3 + lines1 + lines3 : head1 + lines1 + head3 + lines3;
        CVx3DLUT t;
        ASSERT_TRUE(ParseText(t, text));
        ASSERT_TRUE(t.Is3D());
        ASSERT_EQ(t.GetSize(), n3);
        // The cube is the main table, and the shaper hangs off it as its sub-table.
        ASSERT_NE(t.GetSubTable(), nullptr);
        // The reference: the 1D table applied, then the cube, both by linear interpolation.
        auto lerp1 = [&](f64 v, int ch) {
            // In the second case v = 0.5 over -0.5 to 2 gives 0.4 * 32 = 12.8, so entries 12 and
            // 13 are blended with f = 0.8.
            f64 x = (v - c.lo1) / (c.hi1 - c.lo1) * (n1 - 1);
            x = std::clamp(x, 0.0, f64(n1 - 1));
            // Stopping at n1 - 2 keeps entry i + 1 inside the table: at the top end x = 32 gives i
            // = 31 and f = 1.
            const u32 i = std::min(u32(x), n1 - 2);
            const f64 f = x - i;
            // Entries are rounded to f32 before blending because the table under test holds
            // floats; the blend itself stays in f64.
            return f32(oneD(i / f64(n1 - 1), ch)) * (1 - f) + f32(oneD((i + 1) / f64(n1 - 1), ch)) * f;
        };
        auto tri = [&](const f64(&p)[3], int ch) {
            f64 x[3];
            u32 i[3];
            for (int k = 0; k < 3; ++k) {
                x[k] = std::clamp((p[k] - c.lo3) / (c.hi3 - c.lo3) * (n3 - 1), 0.0, f64(n3 - 1));
                i[k] = std::min(u32(x[k]), n3 - 2);
                x[k] -= i[k];
            }
            f64 sum = 0;
            // Each bit of corner picks the lower or upper neighbour on one axis: corner 5 (binary
            // 101) takes the upper red and blue and the lower green, with weight x[0] * (1 - x[1])
            // * x[2]. The eight weights sum to 1.
            for (int corner = 0; corner < 8; ++corner) {
                f64 w = 1, q[3];
                for (int k = 0; k < 3; ++k) {
                    const u32 at = i[k] + ((corner >> k) & 1);
                    w *= (corner >> k) & 1 ? x[k] : 1 - x[k];
                    q[k] = at / f64(n3 - 1);
                }
                sum += w * f32(cube(ch, q[0], q[1], q[2]));
            }
            return sum;
        };
        std::vector<f32> px;
        // The list reaches past both ends of each case's 1D range, from -1 to 2.5, so clamping is
        // compared as well.
        for (f32 v : {-1.0f, -0.5f, 0.0f, 0.13f, 0.37f, 0.5f, 0.71f, 0.99f, 1.0f, 1.6f, 2.5f})
            px.insert(px.end(), {v, 1.0f - v * 0.5f, v * v, 0.25f});
        // Apply works in place, so px keeps the inputs for the reference.
        std::vector<f32> out = px;
        t.Apply(out.data(), out.size() / 4);
        for (size_t k = 0; k < px.size(); k += 4) {
            const f64 shaped[3] = {lerp1(px[k], 0), lerp1(px[k + 1], 1), lerp1(px[k + 2], 2)};
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out[k + ch], tri(shaped, ch), 1e-6) << "pixel " << k / 4 << " channel " << ch;
            // The fourth channel must pass through both stages untouched.
            EXPECT_EQ(out[k + 3], 0.25f);
        }
    }
}

// A refused text table (cube, Truelight, mesh, a look's LUT) says why and on which
// physical line (comments and blank lines count); the column is where the
// offending part starts.
TEST(LUTReaderText, RefusalsNameTheLineAndTheReason) {
    struct SCase {
        const char* what;
        std::string text;
        u32 dimension;
        const char* message;
        // Both count from 1: in "DOMAIN_MID" the offending part starts at column 8. Zero for both
        // goes with a refusal that belongs to the whole table and not to one line, such as a 1D
        // table given to a cube reader.
        u32 line, column;
    } cases[] = {
        {"unknown domain word", "# comment\n\nDOMAIN_MID 0 0 0\n" + IdentityCubeText(2), 0, "Unknown DOMAIN_ keyword (MIN or MAX expected)",
         3, 8},
        {"range with one number", "TITLE \"x\"\r\n\r\n  LUT_3D_INPUT_RANGE 0\r\n" + IdentityCubeText(2), 0,
         "The input range needs two numbers", 3, 21},
        {"cube too large", "# big\nLUT_3D_SIZE 257\n0 0 0\n", 0, "The table size is out of range or larger than the file can hold", 2, 13},
        {"cube for a 1D reader", "\n\nLUT_3D_SIZE 2\n0 0 0\n", 1, "A cube where only a 1D table is accepted", 3, 13},
        {"word among the entries", "LUT_3D_SIZE 2\n0 0 0\n# note\n0 0 1\nbad line\n", 0, "Expected three numbers (a table entry)", 5, 1},
        {"too few entries", "LUT_1D_SIZE 3\n0 0 0\n\n1 1 1\n\n", 0, "The file ends after 2 of 3 table entries", 4, 1},
        {"1D table for a cube reader", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", 2, "A 1D table where only a cube is accepted", 0, 0},
        {"Truelight, unequal widths", "# Truelight Cube v2.1\n# iDims 3\n\n# width 2 3 2\n", 0,
         "Truelight text refused at this line (a bad header value or table row)", 4, 1},
        {"Truelight, bad row", "# Truelight Cube v2.1\n# width 2 2 2\n# Cube\n0 0 0\n0 0 x\n", 0,
         "Truelight text refused at this line (a bad header value or table row)", 5, 1},
        {"look that does not parse", "<?xml version=\"1.0\" ?>\n<look>\n  <LUT>\n    <size>\"2\"</size>\n    < data>\"00\"</data>", 0,
         nullptr, 5, 0},
        {"mesh, too few entries", "3DMESH\nMesh 1 10\n# " + std::string(150, 'x') + "\n0 0 0\n\n1 1 1\n2 2 2\n", 0,
         "The file ends after 3 of 27 mesh entries", 7, 1},
    };
    for (const SCase& c : cases) {
        CVx3DLUT t;
        EXPECT_FALSE(ParseText(t, c.text, c.dimension)) << c.what;
        const CVxError* e = CVxError::GetLastReadError();
        ASSERT_NE(e, nullptr) << c.what;
        // Null: the XML reader's own words, which are its tests' to pin.
        if (c.message) {
            EXPECT_STREQ(e->GetMessage().GetText(), c.message) << c.what;
        }
        EXPECT_FALSE(e->GetMessage().IsEmpty()) << c.what;
        EXPECT_EQ(e->GetLine(), c.line) << c.what;
        // The row without a pinned message leaves its column unchecked too; its 0 is a
        // placeholder.
        if (c.message) {
            EXPECT_EQ(e->GetColumn(), c.column) << c.what;
        }
    }
    // A read that succeeds leaves no reason behind.
    CVx3DLUT t;
    ASSERT_TRUE(ParseText(t, IdentityCubeText(2)));
    // The last case of the loop was a refusal, so null here shows that the successful read cleared
    // it.
    EXPECT_EQ(CVxError::GetLastReadError(), nullptr);
}

TEST(LUTReaderLook, ReadsTheLookLUTOnly) {
    std::string hex;
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c) {
            // Bit c of k is channel c, which makes an identity cube of edge 2 with red changing
            // fastest.
            const f32 v = f32((k >> c) & 1);
            u8 b[4];
            // The text spells each float's bytes in memory order, so on a little-endian machine
            // 1.0 becomes 0000803F.
            std::memcpy(b, &v, 4);
            char two[3];
            for (u8 x : b) {
                std::snprintf(two, sizeof two, "%02X", x);
                hex += two;
            }
            hex += c == 2 ? "\n" : " ";
        }
    const std::string look = "<?xml version=\"1.0\"?>\n<look>\n<LUT>\n<size>\"2\"</size>\n<domainmax>\"2,2,2\"</domainmax>\n<data>\"" +
                             hex + "\"</data>\n</LUT>\n</look>\n";
    CVx3DLUT t;
    ASSERT_TRUE(ParseText(t, look));
    EXPECT_EQ(t.GetSize(), 2u);
    // Entry (1, 0, 1) is k = 5, binary 101.
    EXPECT_EQ(t.GetEntry(1, 0, 1)[0], 1.0f);
    EXPECT_EQ(t.GetEntry(1, 0, 1)[1], 0.0f);
    EXPECT_EQ(t.GetDomainMax()[0], 2.0f);
    const std::string shaders = "<?xml version=\"1.0\"?>\n<look>\n<shaders></shaders><LUT><size>\"2\"</size></LUT></look>";
    EXPECT_FALSE(ParseText(t, shaders, 0, true));
    EXPECT_FALSE(ParseText(t, "<?xml?><look><LUT><data>\"00\"</data></LUT></look>"));
    // The text stops inside a closing tag, which must end in a refusal.
    EXPECT_FALSE(ParseText(t, "<?xml?><look><LUT><size>\"2\"</siz"));
}

// The shaper has four entries, either a straight ramp or its square. std::to_string keeps six
// decimals, so the ramp's 1/3 is written 0.333333 and the reader has to recognise an identity that
// is slightly off.
std::string Truelight(bool identityShaper) {
    std::string s = "# Truelight Cube v2.1\n# iDims 3\n# oDims 3\n# width 2 2 2\n# lutLength 4\n# InputLUT\n";
    for (int i = 0; i < 4; ++i) {
        const double v = identityShaper ? i / 3.0 : (i / 3.0) * (i / 3.0);
        s += std::to_string(v) + " " + std::to_string(v) + " " + std::to_string(v) + "\n";
    }
    s += "# Cube\n";
    for (int k = 0; k < 8; ++k) s += std::to_string(k & 1) + " " + std::to_string((k >> 1) & 1) + " " + std::to_string(k >> 2) + "\n";
    return s + "# End\n";
}

TEST(LUTReaderTruelight, ShaperKeptOrDropped) {
    CVx3DLUT t;
    ASSERT_TRUE(ParseText(t, Truelight(false)));
    ASSERT_TRUE(t.GetSubTable());
    EXPECT_EQ(t.GetSubTable()->GetSize(), 4u);
    // With two entries per side, the entry centres lie at 0.5 / 2 = 0.25 and 1 - 0.25 = 0.75, and
    // the cube's domain shrinks to that span.
    EXPECT_FLOAT_EQ(t.GetDomainMin()[0], 0.25f);
    EXPECT_FLOAT_EQ(t.GetDomainMax()[0], 0.75f);
    // Shaper values land on entry centres: (1 - 1/p) v + 0.5 / p with p = 2.
    EXPECT_FLOAT_EQ(t.GetSubTable()->GetData()[4 * 3], 0.75f);
    f32 p[3] = {1.0f, 0.0f, 1.0f};
    t.LookupChain(p);
    // The chain runs the shaper first: 1 becomes 0.75, which is the top of the cube's domain and
    // so returns 1.
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[2], 1.0f);

    ASSERT_TRUE(ParseText(t, Truelight(true)));
    // A shaper that does nothing is dropped, and the domain then goes back to starting at 0.
    EXPECT_EQ(t.GetSubTable(), nullptr);
    EXPECT_EQ(t.GetDomainMin()[0], 0.0f);
    std::string bad = Truelight(false);
    bad.replace(bad.find("iDims 3"), 7, "iDims 2");
    EXPECT_FALSE(ParseText(t, bad));
    // 200 characters cover the header and the whole shaper but end inside the first cube row.
    EXPECT_FALSE(ParseText(t, Truelight(false).substr(0, 200)));
}

// Writes the input positions on one line, then n^3 rows of integer codes with blue changing
// fastest. At least two positions are needed, since n - 1 is a divisor.
std::string Mesh(const std::vector<u32>& positions, u32 maxCode) {
    std::string s = "3DMESH\n";
    for (u32 v : positions) s += std::to_string(v) + " ";
    s += "\n";
    const u32 n = u32(positions.size());
    for (u32 r = 0; r < n; ++r)
        for (u32 g = 0; g < n; ++g)
            for (u32 b = 0; b < n; ++b)
                s += std::to_string(r * maxCode / (n - 1)) + " " + std::to_string(g * maxCode / (n - 1)) + " " +
                     std::to_string(b * maxCode / (n - 1)) + "\n";
    return s;
}

TEST(LUTReaderMesh, UniformAndShapedPositions) {
    std::vector<u32> uniform;
    // The seventeenth position would be 16 * 64 = 1024 and is held at 1023, the highest code. The
    // reader must still count this spacing as uniform and add no shaper.
    for (u32 i = 0; i < 17; ++i) uniform.push_back(std::min(i * 64, 1023u));
    CVx3DLUT t;
    ASSERT_TRUE(ParseText(t, Mesh(uniform, 4095)));
    EXPECT_EQ(t.GetSize(), 17u);
    EXPECT_EQ(t.GetSubTable(), nullptr);
    EXPECT_FLOAT_EQ(t.GetEntry(16, 0, 8)[0], 1.0f);
    // Codes are truncated: 8 * 4095 / 16 is 2047, not 2047.5. The reader has to work out the
    // divisor 4095 from the text, as the caller doesn't pass it.
    EXPECT_FLOAT_EQ(t.GetEntry(16, 0, 8)[2], f32(8 * 4095 / 16) / 4095.0f);
    EXPECT_EQ(t.GetDomainMin()[0], 0.0f);

    std::vector<u32> shaped = {0, 8, 16, 32, 64, 96, 128, 192, 256, 320, 384, 448, 512, 640, 768, 896, 1023};
    ASSERT_TRUE(ParseText(t, Mesh(shaped, 1023)));
    ASSERT_TRUE(t.GetSubTable());
    // Uneven positions are turned into a shaper with 1024 entries, as many as there are codes from
    // 0 to 1023.
    EXPECT_EQ(t.GetSubTable()->GetSize(), 1024u);
    EXPECT_FLOAT_EQ(t.GetDomainMin()[0], 0.5f / 17);
    EXPECT_FLOAT_EQ(t.GetDomainMax()[0], 1.0f - 0.5f / 17);

    ASSERT_TRUE(ParseText(t, Mesh(uniform, 1023), 0, false, true));
    EXPECT_EQ(t.GetSize(), 32u);
    EXPECT_FALSE(ParseText(t, Mesh(uniform, 1023).substr(0, 500)));
    // The first number is an exponent, as in the 27-entry mesh declared by "Mesh 1 10" above; 9
    // would mean an edge of 513, and no entries follow.
    EXPECT_FALSE(ParseText(t, "3DMESH\nMesh 9 12\n"));
    EXPECT_FALSE(ParseText(t, Mesh(uniform, 1023), 1));
}

TEST(LUTReaderFallback, ColourTransformationTextsBecomeOneDTables) {
    std::string triples;
    // The first two columns rise through 0, 341, 682 and 1023 while the third falls.
    for (int i = 0; i < 4; ++i)
        triples += std::to_string(i * 341) + " " + std::to_string(i * 341) + " " + std::to_string(1023 - i * 341) + "\n";
    std::string table = "LUT: 1 4\n0\n100\n200\n300\n";
    const std::string texts[] = {"GammaDisplay 1.7\n", table,
                                 "Lookup(x, Linear(1, 0@0, 1@1), Linear(1, 0@0, 0.5@1), Linear(1, 1@0, 0@1), Linear(1, 0@0, 1@1))",
                                 triples};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 30));
        CVx3DLUT t;
        ASSERT_TRUE(ParseText(t, text, 0, true));
        EXPECT_FALSE(t.Is3D());
        // Whatever the text holds, the result has 1024 entries; two of these sources list only
        // four values.
        EXPECT_EQ(t.GetSize(), 1024u);
        EXPECT_FALSE(ParseText(t, text, 0, false));
        // The fallback yields 1D tables, so a caller that wants a cube is refused even with it on.
        EXPECT_FALSE(ParseText(t, text, 2, true));
    }
}

TEST(LUTReaderFiles, LoadsRegularFilesUnderTheCap) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/vxlutXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/id.cube";
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string cube = IdentityCubeText(2);
    std::fwrite(cube.data(), 1, cube.size(), f);
    // Closing flushes the buffered text, which has to reach the file before it is loaded.
    std::fclose(f);
    CVx3DLUT t;
    ASSERT_TRUE(t.LoadFromFile(path.c_str(), false, 0, false));
    EXPECT_EQ(t.GetFilename(), path.c_str());
    EXPECT_EQ(t.GetSize(), 2u);
    // A folder is an existing path but not a regular file.
    EXPECT_FALSE(t.LoadFromFile(folder, false, 0, false));
    EXPECT_FALSE(t.LoadFromFile((std::string(folder) + "/missing.cube").c_str(), false, 0, false));
    EXPECT_FALSE(t.LoadFromFile("../../../../etc/passwd", false, 0, true));
    // rmdir removes only empty folders, so the file goes first.
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace

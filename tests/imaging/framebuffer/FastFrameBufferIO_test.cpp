// Memory import and export of the fast frame buffer. Sources are built by
// the packers below (written from the formats' bit layouts, not from the
// kernels) and must read back to the samples a plain model of each format
// predicts, for every format, widths 1 to 67, strides and pointer offsets,
// with the caller's memory against guard pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "support/GuardedBuffer.h"

namespace {

using vxtest::GuardedBuffer;
using Samples = std::vector<u32>;

// ---------------------------------------------------------------- packers

void Put(std::vector<u8>& b, u64 v, int bytes, bool bigEndian) {
    // Output byte i is taken from bit 8 * i upward for little endian, and from the top byte down
    // for big endian: 0x1234 in two bytes becomes 34 12 or 12 34. Bits of v above the requested
    // bytes are dropped silently, so a packer must pass a value that fits.
    for (int i = 0; i < bytes; ++i) b.push_back(u8(v >> (8 * (bigEndian ? bytes - 1 - i : i))));
}

// The 108-bit stream of nine 12-bit samples, cut into the 9-bit fields
// B0 A0 A1 C0 C1 B1 B2 A2 A3 C2 C3 B3 of four words.
void Put12x9(std::vector<u8>& b, const u32* s) {
    u32 field[12] = {};
    // Stream bit i comes from sample i / 12, most significant bit first, and is shifted into field
    // i / 9. With s[0] = 0xFFF and the other samples zero, field 0 becomes 511 and field 1 becomes
    // 448, because only the first three bits of field 1 belong to s[0].
    for (int i = 0; i < 108; ++i) field[i / 9] = field[i / 9] << 1 | ((s[i / 12] >> (11 - i % 12)) & 1);
    // These tables hold the stream positions of the A, B and C fields, one entry per word. A lands
    // in bits 0 to 8, B in bits 10 to 18 and C in bits 20 to 28, so bits 9, 19 and 29 to 31 stay
    // zero. Continuing the example, the first word is 448 | 511 << 10 = 0x7FDC0.
    const int a[4] = {1, 2, 7, 8}, bb[4] = {0, 5, 6, 11}, c[4] = {3, 4, 9, 10};
    for (int k = 0; k < 4; ++k) Put(b, field[a[k]] | field[bb[k]] << 10 | field[c[k]] << 20, 4, false);
}

// Describes how one format packs its samples and how long its memory rows are. RowBytes uses num,
// den and group, MakeSource uses the unit fields. The three must agree: a row length that is not a
// whole number of units leaves the packed row short and fails the size check in MakeSource.
struct SFormat {
    u32 code;
    u32 bits;       // significant bits of the memory samples
    u32 unitBytes;  // packed unit: unitSamples samples in unitBytes bytes
    u32 unitSamples;
    u64 num, den, group;  // memory bytes per pixel num / den, rows in whole groups
    std::function<void(std::vector<u8>&, const u32*)> pack;
};

const auto kRaw16 = [](std::vector<u8>& b, const u32* s) { Put(b, s[0], 2, false); };
const auto kRaw8 = [](std::vector<u8>& b, const u32* s) { Put(b, s[0], 1, false); };
// The first sample takes the low 12 bits, so 0x321 and 0x654 become the bytes 21 43 65. The
// big-endian packer below puts the first sample on top instead.
const auto k12LE = [](std::vector<u8>& b, const u32* s) { Put(b, s[0] | s[1] << 12, 3, false); };
const auto k12BE = [](std::vector<u8>& b, const u32* s) { Put(b, u64(s[0]) << 12 | s[1], 3, true); };
// The samples are widened before shifting because the four together need 56 bits; s[0] << 42 would
// not fit 32-bit arithmetic. The same holds for the 40-bit groups of the ten-bit packers.
const auto k14BE = [](std::vector<u8>& b, const u32* s) { Put(b, u64(s[0]) << 42 | u64(s[1]) << 28 | u64(s[2]) << 14 | s[3], 7, true); };
const auto k10LE = [](std::vector<u8>& b, const u32* s) {
    Put(b, u64(s[0]) | u64(s[1]) << 10 | u64(s[2]) << 20 | u64(s[3]) << 30, 5, false);
};
const auto k10BE = [](std::vector<u8>& b, const u32* s) { Put(b, u64(s[0]) << 30 | u64(s[1]) << 20 | u64(s[2]) << 10 | s[3], 5, true); };
// Fills the word from the top down and leaves bits 0 and 1 clear. The reversed packer exchanges
// the outer two samples, and the low one starts at bit 0 and leaves the top two bits clear.
const auto kWordHigh = [](std::vector<u8>& b, const u32* s) { Put(b, s[0] << 22 | s[1] << 12 | s[2] << 2, 4, false); };
const auto kWordReversed = [](std::vector<u8>& b, const u32* s) { Put(b, s[2] << 22 | s[1] << 12 | s[0] << 2, 4, false); };
const auto kWordLow = [](std::vector<u8>& b, const u32* s) { Put(b, s[0] | s[1] << 10 | s[2] << 20, 4, false); };

// Covers codes 0 to 38 except 5, which converts to float and is checked by YcckToFloat. A new
// entry also needs branches in Model and BufferFor, unless their fallbacks suit it: samples passed
// through unchanged, into a planar buffer.
std::vector<SFormat> Formats() {
    std::vector<SFormat> f = {
        {0, 16, 2, 1, 8, 1, 1, kRaw16},         {1, 16, 2, 1, 2, 1, 1, kRaw16},     {2, 16, 2, 1, 6, 1, 1, kRaw16},
        {3, 16, 2, 1, 8, 1, 1, kRaw16},         {4, 8, 1, 1, 2, 1, 1, kRaw8},       {6, 8, 1, 1, 1, 2, 1, kRaw8},
        {7, 8, 1, 1, 1, 2, 1, kRaw8},           {8, 16, 2, 1, 2, 1, 1, kRaw16},     {9, 12, 16, 9, 16, 9, 16, Put12x9},
        {10, 12, 3, 2, 3, 2, 3, k12LE},         {11, 12, 3, 2, 3, 2, 3, k12BE},     {12, 14, 7, 4, 7, 4, 7, k14BE},
        {13, 10, 5, 4, 5, 4, 5, k10LE},         {14, 10, 5, 4, 5, 4, 5, k10BE},     {26, 10, 5, 4, 5, 2, 5, k10BE},
        {27, 10, 4, 3, 8, 3, 8, kWordLow},      {28, 10, 4, 3, 8, 3, 8, kWordHigh}, {29, 10, 4, 3, 4, 1, 1, kWordHigh},
        {30, 10, 4, 3, 4, 1, 1, kWordHigh},     {31, 10, 4, 3, 4, 1, 1, kWordHigh}, {32, 10, 4, 3, 16, 3, 16, kWordHigh},
        {33, 10, 4, 3, 16, 3, 16, kWordLow},    {34, 10, 4, 3, 4, 3, 4, kWordLow},  {35, 10, 4, 3, 4, 3, 4, kWordHigh},
        {36, 10, 4, 3, 4, 3, 4, kWordReversed}, {37, 12, 3, 2, 3, 2, 3, k12BE},     {38, 16, 2, 1, 2, 1, 1, kRaw16},
    };
    // Codes 15 to 18 spend 5 / 2 bytes, or two memory samples, on a pixel, of which Model keeps
    // one. Codes 19 to 25 spend 5 bytes, or four samples, on a pixel.
    for (u32 c = 15; c <= 18; ++c) f.push_back({c, 10, 5, 4, 5, 2, 5, k10BE});
    for (u32 c = 19; c <= 25; ++c) f.push_back({c, 10, 5, 4, 5, 1, 1, k10BE});
    return f;
}

// Rounds up twice, first to whole bytes and then to whole groups. Five pixels at 5 / 4 bytes give
// (25 + 3) / 4 = 7 bytes, which become 10 with a group of 5. Ten pixels of format 9 need 18 bytes
// and therefore take 32.
u64 RowBytes(const SFormat& f, u64 width) {
    const u64 b = (width * f.num + f.den - 1) / f.den;
    return (b + f.group - 1) / f.group * f.group;
}

// ---------------------------------------------------------------- model

// Companded 12-bit and 16-bit exponent/mantissa codes, from the slope table.
u32 Decode(u32 x) {
    // Bits 9 and up select one of eight segments, and the low nine bits are the position inside
    // it.
    const u32 s = x >> 9;
    // Format 38 samples are 16 bits wide, so codes of 4096 and above do occur in the random data;
    // they decode to 0.
    if (s >= 8) return 0;
    static const u32 slope[8] = {1, 1, 2, 4, 8, 16, 32, 64}, base[8] = {0, 512, 1024, 2048, 4096, 8192, 16384, 32768};
    // Segments with a slope of 4 or more add slope / 2 - 1 to land near the middle of their step.
    // Code 0x0FFF has segment 7: 511 * 64 + 32768 + 31 = 65503, and after the 256 is taken off,
    // 65247. Code 0x0200 gives 512 - 256 = 256.
    const u32 y = (x & 511) * slope[s] + base[s] + (slope[s] >= 4 ? slope[s] / 2 - 1 : 0);
    return y >= 256 ? y - 256 : 0;
}

const u16 kBlack = 4096;

// Buffer samples of one row from the memory samples of that row (zero
// padded past the row), for a buffer row of the given parity.
Samples Model(u32 code, Samples u, bool oddRow) {
    // Value changes come first, then inserted or dropped samples, then reordering, and the steps
    // depend on that order: codes 23 to 25 reach the 4:2:2 step only after being halved, and code
    // 29 is reordered after its fourth samples are in place. The result may be longer than the
    // row; ExpectRows cuts it to the width.
    Samples r;
    if (code == 8)
        for (u32& v : u) v = v > kBlack ? v - kBlack : 0;
    if (code == 37 || code == 38)
        for (u32& v : u) v = Decode(v);
    if (code >= 29 && code <= 31) {  // words carry three samples, then the opaque fourth
        // The bound drops a group cut off at the end. That costs nothing, since the zero padding
        // added by MakeSource lies behind the real samples.
        for (size_t i = 0; i + 3 <= u.size(); i += 3) r.insert(r.end(), {u[i], u[i + 1], u[i + 2], 1023});
        u.swap(r);
        // After the swap, r holds the old input. It must be emptied, because a later branch
        // appends its own result to it.
        r.clear();
    }
    if (code == 2) {
        for (size_t i = 0; i + 3 <= u.size(); i += 3) r.insert(r.end(), {u[i], u[i + 1], u[i + 2], 65535});
        return r;
    }
    if (code == 6 || code == 7) {
        // The memory holds one byte for every two pixels, so each value is followed by a zero in
        // the expected row.
        for (u32 v : u) r.insert(r.end(), {v, 0});
        return r;
    }
    if (code == 4) {
        // Four memory bytes describe two pixels: the first gets samples 0, 1 and 3, the second
        // only sample 2 followed by zeros, and both get an opaque 255. Memory 10 20 30 40 gives 10
        // 20 40 255 and 30 0 0 255.
        for (size_t i = 0; i + 4 <= u.size(); i += 4) r.insert(r.end(), {u[i], u[i + 1], u[i + 3], 255, u[i + 2], 0, 0, 255});
        return r;
    }
    // Halves of every 8 samples: 16, 17 and 24 alternate with the row.
    bool low = false, high = false;
    if (code == 15 || code == 23) low = true;
    if (code == 18 || code == 25) high = true;
    // On even rows codes 16 and 24 keep the low half and code 17 the high half; on odd rows this
    // turns round. The parity is that of the buffer row.
    if (code == 16 || code == 24) (oddRow ? high : low) = true;
    if (code == 17) (oddRow ? low : high) = true;
    if (low || high) {
        // Samples 0 to 3 or 4 to 7 of each group of eight survive. Codes 15 to 18 are finished
        // after this, while 23 to 25 continue with the half-length list.
        for (size_t i = 0; i + 8 <= u.size(); i += 8)
            for (int j = 0; j < 4; ++j) r.push_back(u[i + j + (high ? 4 : 0)]);
        u.swap(r);
        r.clear();
    }
    if (code >= 19 && code <= 22) {
        // Entry j names the memory sample that lands in output position j, so the two pixels
        // become samples 3 0 1 4 and 7 2 5 6. Codes 20 and 22 replace the fourth of each pixel
        // with 65535, although the buffer's type is ten bits.
        const int from[8] = {3, 0, 1, 4, 7, 2, 5, 6};
        for (size_t i = 0; i + 8 <= u.size(); i += 8)
            for (int j = 0; j < 8; ++j) r.push_back((code == 20 || code == 22) && (j == 3 || j == 7) ? 65535 : u[i + from[j]]);
        return r;
    }
    if (code >= 23 && code <= 28) {
        // The same pair expansion as for code 4, with 1023 as the opaque value of ten-bit samples.
        for (size_t i = 0; i + 4 <= u.size(); i += 4) r.insert(r.end(), {u[i], u[i + 1], u[i + 3], 1023, u[i + 2], 0, 0, 1023});
        return r;
    }
    if (code == 29) {
        // Indices 3 and 7 are the inserted opaque values and go unused. Words 1 2 3 and 4 5 6
        // therefore give the pixels 2 1 4 3 and 5 0 0 6.
        for (size_t i = 0; i + 8 <= u.size(); i += 8) r.insert(r.end(), {u[i + 1], u[i], u[i + 4], u[i + 2], u[i + 5], 0, 0, u[i + 6]});
        return r;
    }
    return u;
}

// ---------------------------------------------------------------- buffers

struct SBufferKind {
    // Arguments that ReadSource passes to Describe, plus the channel mask of the read. A planar
    // buffer has one sample per pixel in a row, an interleaved one has four.
    bool planar;
    u32 type, layout, order, mask;
};

SBufferKind BufferFor(u32 code) {
    if (code == 0 || code == 2 || code == 3) return {false, kVxSampleU16, 1, 1, 0};
    if (code == 1) return {true, kVxSampleU16, 15, 33, 0};
    if (code == 4) return {false, kVxSampleU8, 4, 1, 0};
    // The mask 128 directs codes 6 and 7 to plane 1, which is why PlaneOf looks there for them and
    // in plane 0 otherwise.
    if (code == 6) return {true, kVxSampleU8, 9, 25, 128};
    if (code == 7) return {true, kVxSampleU8, 10, 25, 128};
    if (code == 19 || code == 20 || code == 31 || code == 32 || code == 33) return {false, kVxSampleU10, 1, 1, 0};
    if (code == 21 || code == 22 || code == 30) return {false, kVxSampleU10, 3, 1, 0};
    if (code >= 23 && code <= 29) return {false, kVxSampleU10, 4, 1, 0};
    // Catches the planar codes not handled above. Code 8 has to be tested before the range up to
    // 11, or it would get a 12-bit buffer. Codes 37 and 38 need 16 bits because decoding widens
    // their samples.
    const u32 type = code == 8 || code >= 37 ? kVxSampleU16 : code <= 11 ? kVxSampleU12 : code == 12 ? kVxSampleU14 : kVxSampleU10;
    return {true, type, 15, 33, 0};
}

struct SSource {
    std::vector<std::vector<u8>> rows;  // packed bytes of each memory row
    std::vector<Samples> samples;       // the memory samples of each row, zero padded
};

SSource MakeSource(const SFormat& f, u32 width, u32 rows, u32 seed) {
    SSource s;
    std::mt19937 rng(seed);
    const u64 bytes = RowBytes(f, width);
    const u64 units = bytes / f.unitBytes;
    for (u32 r = 0; r < rows; ++r) {
        // The 64 extra zeros keep Model's group loops and the final cut to width inside the
        // vector, even where a row ends in the middle of a group.
        Samples v(units * f.unitSamples + 64, 0);
        // Samples past the width but within the last unit are random too, so a reader that takes
        // too many pixels from the final unit does not find zeros there.
        for (u64 i = 0; i < units * f.unitSamples; ++i) v[i] = rng() & ((1u << f.bits) - 1);
        // A full-scale sample next to a zero exposes bits leaking between neighbours, which random
        // values may hide.
        if (r == 0 && v.size() > 2) v[0] = (1u << f.bits) - 1, v[1] = 0;  // extremes first
        std::vector<u8> b;
        // The packer receives a pointer to the first sample of its unit and reads unitSamples
        // values from there.
        for (u64 k = 0; k < units; ++k) f.pack(b, &v[k * f.unitSamples]);
        EXPECT_EQ(bytes, b.size());
        s.rows.push_back(b);
        s.samples.push_back(v);
    }
    return s;
}

// One row of the buffer as values, width x channels of them.
Samples BufferRow(const CVxFastFrameBuffer& fb, u32 plane, u32 row) {
    // Widening the row number keeps the product out of 32-bit overflow. Only one- and two-byte
    // samples are handled below, so float buffers have to be read through their own pointer.
    const u8* p = fb.PlaneData(plane) + u64(row) * fb.m_uStride;
    const u32 n = fb.m_uWidth * (fb.m_bPlanar ? 1 : 4);
    Samples v(n);
    for (u32 i = 0; i < n; ++i) {
        if (fb.m_uBytesPerSample == 1) {
            v[i] = p[i];
        } else {
            u16 w;
            std::memcpy(&w, p + 2 * i, 2);
            v[i] = w;
        }
    }
    return v;
}

// Must follow BufferFor: a different mask there would make the comparison look at a plane the read
// did not fill.
u32 PlaneOf(const SBufferKind& k) { return k.mask == 128 ? 1 : 0; }

// Reads a source laid out with the given stride and offset (memory ending at
// a guard page, or starting at one) into a new buffer.
bool ReadSource(const SFormat& f, const SSource& s, u32 width, u32 height, u64 stride, u64 offset, bool guardBefore,
                CVxFastFrameBuffer& fb) {
    const SBufferKind k = BufferFor(f.code);
    if (!fb.Describe(width, height, k.planar, k.type, k.layout, k.order, false, false) || !fb.AllocatePlanes()) return false;
    // The pattern makes a sample the reader fails to write differ from an expected zero or opaque
    // value.
    for (u32 p = 0; p < fb.m_uPlanesUsed; ++p) std::memset(fb.PlaneData(p), 0xA5, fb.m_uPlaneBytes);
    const u64 rows = s.rows.size();
    const u64 bytes = rows * stride;
    // With the guard after, the block ends exactly at the last memory row's stride, so for a tight
    // stride one byte read too far faults. With the guard before, a read ahead of the first row
    // faults. The offset shifts the start without adding room at the end.
    GuardedBuffer mem(bytes + offset, guardBefore ? GuardedBuffer::Guard::kBefore : GuardedBuffer::Guard::kAfter);
    // Bytes ahead of the first row and between rows get a pattern, so that samples taken from
    // padding show up as wrong values.
    std::memset(mem.data(), 0x5A, bytes + offset);
    u8* base = mem.data() + offset;
    for (u64 r = 0; r < rows; ++r) std::memcpy(base + r * stride, s.rows[r].data(), s.rows[r].size());
    CVxFastFrameBuffer::CSourceMemory m;
    m.uFormat = f.code;
    m.uChannelMask = k.mask;
    m.pPointer = base;
    m.uStride = u32(stride);
    // Set for all formats, though Model subtracts it only for code 8. The others thereby also show
    // that the field has no effect on them.
    m.uBlackOffset = kBlack;
    return fb.ReadFromMemory(m);
}

void ExpectRows(const SFormat& f, const SSource& s, const CVxFastFrameBuffer& fb, const std::string& what) {
    const SBufferKind k = BufferFor(f.code);
    for (u32 b = 0; b < fb.m_uHeight; ++b) {
        Samples want;
        // Code 7 fills every second buffer row: memory row b / 2 goes to even row b and odd rows
        // are expected to be zero. Three buffer rows therefore need only two memory rows, which is
        // what the callers create.
        if (f.code == 7 && (b & 1)) {
            want.assign(fb.m_uWidth, 0);
        } else {
            want = Model(f.code, s.samples[f.code == 7 ? b / 2 : b], (b & 1) != 0);
            // Model returns whole groups plus padding, so the list is cut to the samples the
            // buffer row really has.
            want.resize(fb.m_uWidth * (k.planar ? 1 : 4));
        }
        // A fatal assertion leaves only this helper; the calling test carries on with its next
        // width or stride.
        ASSERT_EQ(want, BufferRow(fb, PlaneOf(k), b)) << "format " << f.code << " width " << fb.m_uWidth << " row " << b << " " << what;
    }
}

// GoogleTest finds this overload by the argument's type and prints the code in place of the raw
// bytes of the structure.
void PrintTo(const SFormat& f, std::ostream* os) { *os << "format " << f.code; }

class ReadFormats : public testing::TestWithParam<SFormat> {};

// GoogleTest requires unique names made of letters, digits and underscores, so two table entries
// must not share a code.
std::string FormatName(const testing::TestParamInfo<SFormat>& info) { return "Format" + std::to_string(info.param.code); }

TEST_P(ReadFormats, EveryWidthReadsBackThroughATightStride) {
    const SFormat& f = GetParam();
    // Running through all widths up to 67 covers rows shorter than a vector step, exact multiples,
    // and a 64-pixel run with a remainder of up to three pixels.
    for (u32 width = 1; width <= 67; ++width) {
        const u32 height = 3;
        const SSource s = MakeSource(f, width, f.code == 7 ? 2 : height, width * 131 + f.code);
        CVxFastFrameBuffer fb;
        ASSERT_TRUE(ReadSource(f, s, width, height, RowBytes(f, width), 0, false, fb)) << "format " << f.code << " width " << width;
        ExpectRows(f, s, fb, "tight");
    }
}

TEST_P(ReadFormats, StridesAndOffsetsGiveTheSameRows) {
    const SFormat& f = GetParam();
    for (u32 width : {2u, 14u, 64u, 66u}) {
        const u64 row = RowBytes(f, width);
        // Rounds the row up to a multiple of 64. Format 14 at width 14 has a row of 20 bytes,
        // giving the strides 20, 21, 64, 128 and 192. The stride row + 1 moves each following row
        // to another alignment.
        const u64 up = (row + 63) / 64 * 64;
        const SSource s = MakeSource(f, width, f.code == 7 ? 2 : 3, width + 7 * f.code);
        for (u64 stride : {row, row + 1, up, up + 64, up * 3}) {
            for (u64 offset : {0, 1, 17, 32, 63}) {
                CVxFastFrameBuffer fb;
                ASSERT_TRUE(ReadSource(f, s, width, 3, stride, offset, false, fb)) << "stride " << stride;
                ExpectRows(f, s, fb, "stride " + std::to_string(stride) + " offset " + std::to_string(offset));
            }
            // The offset is zero here so that the first sample touches the guard page; anything
            // else would leave room for a read before the row.
            CVxFastFrameBuffer fb;
            ASSERT_TRUE(ReadSource(f, s, width, 3, stride, 0, true, fb));
            ExpectRows(f, s, fb, "guard before, stride " + std::to_string(stride));
        }
    }
}

// Restricts the usable features for a scope, so that the builders choose
// the variants an older processor would get.
class CAllowedFeatures {
public:
    explicit CAllowedFeatures(const char* names) {
        CVxCPUInfo& cpu = CVxCPUInfo::Get();
        // The usable features have to be collected before the restriction is applied, because the
        // destructor can restore only what was recorded here.
        for (u32 k = 0; k < eVxFeatureCount; ++k)
            if (cpu.Has(EVxCPUFeature(k))) m_saved += std::string(CVxCPUInfo::GetFeatureName(k)) + " ";
        cpu.SetAllowedFeatures(names);
    }
    // Restoring in the destructor also covers a test left early by a fatal assertion. The setting
    // belongs to the object shared through CVxCPUInfo::Get, so otherwise the restriction would
    // spill over into later tests.
    ~CAllowedFeatures() { CVxCPUInfo::Get().SetAllowedFeatures(m_saved.c_str()); }

private:
    std::string m_saved;
};

TEST_P(ReadFormats, EveryProcessorKindReadsTheSame) {
    const SFormat& f = GetParam();
    for (const char* names :
         {"SSE SSE2", "SSE SSE2 SSE3 SSSE3", "SSE SSE2 SSE3 SSSE3 SSE4.1 SSE4.2", "SSE SSE2 SSE3 SSSE3 SSE4.1 SSE4.2 AVX"}) {
        // The scope ends with each loop pass. The next pass therefore records the full feature set
        // again and not the one restricted here. The frame buffer is created after this line, so
        // its reads are built under the restriction.
        CAllowedFeatures allowed(names);
        for (u32 width : {5u, 64u, 67u}) {
            const SSource s = MakeSource(f, width, f.code == 7 ? 2 : 3, width * 3 + f.code);
            CVxFastFrameBuffer fb;
            ASSERT_TRUE(ReadSource(f, s, width, 3, RowBytes(f, width), 0, false, fb)) << names;
            ExpectRows(f, s, fb, names);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, ReadFormats, testing::ValuesIn(Formats()), FormatName);

// ---------------------------------------------------------------- named reads

CVxFastFrameBuffer* Planar16(u32 width, u32 height, u32 type) {
    // The caller owns the returned buffer; the tests put it into a unique_ptr at once. The sample
    // type is a parameter, so the buffer need not hold 16-bit samples.
    auto* fb = new CVxFastFrameBuffer(width, height, true, type, 15, 33, false, false);
    fb->AllocatePlanes();
    return fb;
}

TEST(ReadFromMemory, NamedSamples) {
    // Bytes and results are written out by hand, independent of the packers and Model, so a
    // mistake shared by those two would still be noticed. The bytes 21 43 65 read as 0x654321 in
    // little endian give 0x321 and 0x654; read in big endian they give 0x214 and 0x365.
    struct {
        u32 code, type;
        std::vector<u8> bytes;
        Samples want;
    } const kCases[] = {
        {10, kVxSampleU12, {0x21, 0x43, 0x65}, {0x321, 0x654}},
        {11, kVxSampleU12, {0x21, 0x43, 0x65}, {0x214, 0x365}},
        {14, kVxSampleU10, {0xFF, 0xC0, 0, 0, 0}, {1023, 0, 0, 0}},
        {13, kVxSampleU10, {0xFF, 0x03, 0, 0, 0}, {1023, 0, 0, 0}},
        // Black offset 4096 is subtracted: 4095 -> 0, 65535 -> 61439.
        {8, kVxSampleU16, {0xFF, 0x0F, 0xFF, 0xFF, 0x01, 0x10}, {0, 61439, 1}},
        {38, kVxSampleU16, {0, 0, 0x00, 0x02, 0xFF, 0x0F}, {0, 256, 65247}},
    };
    for (const auto& c : kCases) {
        // The width follows from the number of expected samples, and the stride from the number of
        // bytes, so a case must list complete rows.
        std::unique_ptr<CVxFastFrameBuffer> fb(Planar16(u32(c.want.size()), 1, c.type));
        CVxFastFrameBuffer::CSourceMemory m;
        m.uFormat = c.code;
        m.pPointer = c.bytes.data();
        m.uStride = u32(c.bytes.size());
        m.uBlackOffset = 4096;
        ASSERT_TRUE(fb->ReadFromMemory(m)) << c.code;
        EXPECT_EQ(c.want, BufferRow(*fb, 0, 0)) << c.code;
    }
    // A code-29 word: 1023, 0, 1023 and the opaque fourth, then the pair
    // reorder of the 4:2:2 layout.
    CVxFastFrameBuffer fb(2, 1, false, kVxSampleU10, 4, 1, false, false);
    fb.AllocatePlanes();
    // The first word holds 1023, 0, 1023 and the second 5, 6, 7, both from the top bits down.
    const u32 words[2] = {1023u << 22 | 1023u << 2, 5u << 22 | 6u << 12 | 7u << 2};
    CVxFastFrameBuffer::CSourceMemory m;
    m.uFormat = 29;
    m.pPointer = words;
    m.uStride = 8;
    ASSERT_TRUE(fb.ReadFromMemory(m));
    // The first pixel takes 0 and 1023 from the first word, 5 from the second and 1023 from the
    // first again. The second pixel takes 6 and 7 around two zeros, and the inserted opaque values
    // disappear.
    EXPECT_EQ((Samples{0, 1023, 5, 1023, 6, 0, 0, 7}), BufferRow(fb, 0, 0));
}

// The 16-bit codes of format 38 are read as two bytes per pixel: a row of
// width x 2 bytes against a guard page, read exactly (not 16/9 bytes per
// pixel, which would leave the row short of its samples).
TEST(ReadFromMemory, Format38ReadsExactlyItsRows) {
    for (u32 width : {1u, 9u, 64u, 67u}) {
        const u32 height = 4;
        GuardedBuffer mem(u64(width) * 2 * height);
        for (u32 i = 0; i < width * height; ++i) {
            // The value is 0x0FFF, the highest code that does not decode to 0. It gives 65247, as
            // traced in Decode, so a skipped or misread sample stands out in every position.
            const u16 code = u16(0x0E00 + 511);
            std::memcpy(mem.data() + 2 * i, &code, 2);
        }
        std::unique_ptr<CVxFastFrameBuffer> fb(Planar16(width, height, kVxSampleU16));
        CVxFastFrameBuffer::CSourceMemory m;
        m.uFormat = 38;
        m.pPointer = mem.data();
        m.uStride = width * 2;
        ASSERT_TRUE(fb->ReadFromMemory(m));
        for (u32 r = 0; r < height; ++r) EXPECT_EQ(Samples(width, 65247), BufferRow(*fb, 0, r));
    }
    // Nine pixels take 18 bytes in format 38, but 16 in format 9, where nine 12-bit samples share
    // four words.
    EXPECT_EQ(2u * 9, CVxFastFrameBuffer::SourceRowBytes(38, 9, 2, 2));
    EXPECT_EQ(16u, CVxFastFrameBuffer::SourceRowBytes(9, 9, 2, 2));
}

TEST(ReadFromMemory, YcckToFloat) {
    CVxFastFrameBuffer fb(4, 1, false, kVxSampleF32, 1, 1, false, false);
    fb.AllocatePlanes();
    // The four pixels vary the first and last byte while the middle two stay neutral at 128. First
    // byte 0 with last byte 255 gives full colour, first byte 255 gives zero, and last byte 0 also
    // gives zero, so the first byte acts inverted and the last one scales.
    const u8 px[16] = {0, 128, 128, 255, 255, 128, 128, 255, 0, 128, 128, 0, 0, 128, 128, 255};
    CVxFastFrameBuffer::CSourceMemory m;
    m.uFormat = 5;
    m.pPointer = px;
    m.uStride = 16;
    ASSERT_TRUE(fb.ReadFromMemory(m));
    const float* f = reinterpret_cast<const float*>(fb.PlaneData(0));
    // The expected value is the largest float below 1 and is compared exactly, so a change in the
    // order or rounding of the conversion arithmetic will show here. The alpha checked below is
    // exactly 1, whatever the last byte was.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(0.99999994f, f[c]);
    EXPECT_EQ(1.0f, f[3]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(0.0f, f[4 + c]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(0.0f, f[8 + c]);
    EXPECT_EQ(1.0f, f[11]);
}

TEST(ReadFromMemory, BottomUpRowTableAndChannelOrder) {
    const u32 w = 5, h = 3;
    std::vector<u16> mem(w * 4 * h);
    // With 60 samples the largest value is 2184, so all values are distinct and any exchanged row
    // or channel is detected.
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = u16(i * 37 + 1);
    // Bottom-up: memory row 0 is the buffer's last row.
    CVxFastFrameBuffer fb(w, h, false, kVxSampleU16, 1, 1, false, false);
    fb.AllocatePlanes();
    CVxFastFrameBuffer::CSourceMemory m;
    m.uFormat = 3;
    m.uSampleType = kVxSampleU16;
    m.pPointer = mem.data();
    m.uStride = w * 8;
    m.bBottomUp = 1;
    ASSERT_TRUE(fb.ReadFromMemory(m));
    for (u32 r = 0; r < h; ++r) EXPECT_EQ(Samples(mem.begin() + (h - 1 - r) * w * 4, mem.begin() + (h - r) * w * 4), BufferRow(fb, 0, r));
    // A row table with misaligned entries reads the same rows, reordered BGRA.
    const void* table[3] = {reinterpret_cast<const u8*>(mem.data()) + 2 * w * 8, mem.data() + w * 4 + 0, mem.data()};
    CVxFastFrameBuffer::CSourceMemory t;
    t.uFormat = 3;
    t.pRowTable = table;
    t.uChannelOrder = 6;
    ASSERT_TRUE(fb.ReadFromMemory(t));
    for (u32 r = 0; r < h; ++r) {
        const u16* row = static_cast<const u16*>(table[r]);
        Samples want;
        // Channel order 6 makes the first buffer channel come from the third memory sample and the
        // third from the first; the second and fourth stay in place.
        for (u32 p = 0; p < w; ++p) want.insert(want.end(), {row[4 * p + 2], row[4 * p + 1], row[4 * p], row[4 * p + 3]});
        EXPECT_EQ(want, BufferRow(fb, 0, r));
    }
}

TEST(ReadFromMemory, SwappedSamplesAndPartialRows) {
    const u32 w = 3, h = 4;
    std::vector<u8> mem(w * 6 * h);
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = u8(i * 11 + 3);
    CVxFastFrameBuffer fb(w, h, false, kVxSampleU16, 1, 1, false, false);
    fb.AllocatePlanes();
    // Clearing the plane lets the checks on rows 0 and 3 prove that rows outside the range are not
    // written.
    std::memset(fb.PlaneData(0), 0, fb.m_uPlaneBytes);
    CVxFastFrameBuffer::CSourceMemory m;
    m.uFormat = 2;
    m.uSampleType = kVxSampleU16;
    m.bSwapBytes = 1;
    m.pPointer = mem.data();
    m.uStride = w * 6;
    // Both ends of the range are included. The pointer belongs to the first row read, not to
    // buffer row 0, so buffer row 1 takes memory row 0, as the r - 1 below expresses.
    m.uFirstRow = 1;
    m.uLastRow = 2;
    ASSERT_TRUE(fb.ReadFromMemory(m));
    EXPECT_EQ(Samples(w * 4, 0), BufferRow(fb, 0, 0));
    EXPECT_EQ(Samples(w * 4, 0), BufferRow(fb, 0, 3));
    for (u32 r = 1; r <= 2; ++r) {
        Samples want;
        const u8* row = mem.data() + (r - 1) * w * 6;
        for (u32 p = 0; p < w; ++p) {
            // Swapping makes the first byte the high one: the leading bytes 3 and 14 give 3 << 8 |
            // 14 = 782. The missing fourth channel becomes 65535.
            for (int c = 0; c < 3; ++c) want.push_back(u32(row[6 * p + 2 * c]) << 8 | row[6 * p + 2 * c + 1]);
            want.push_back(65535);
        }
        EXPECT_EQ(want, BufferRow(fb, 0, r));
    }
}

TEST(ReadFromMemory, GainsAndLookupTable) {
    const u16 px[8] = {1000, 2000, 3000, 65535, 0, 65535, 100, 200};
    CVxFastFrameBuffer fb(2, 1, false, kVxSampleF32, 1, 1, false, false);
    fb.AllocatePlanes();
    CVxFastFrameBuffer::CSourceMemory m;
    m.uFormat = 3;
    m.uSampleType = kVxSampleU16;
    m.pPointer = px;
    m.uStride = 16;
    // Mode 1 applies one gain per channel. Only the first is changed, so red becomes 2 * 1000 /
    // 65535, about 0.0305, while green and alpha show that the gains left alone act as 1.
    m.uGainMode = 1;
    m.fGains[0] = 2.0f;
    ASSERT_TRUE(fb.ReadFromMemory(m));
    const float* f = reinterpret_cast<const float*>(fb.PlaneData(0));
    EXPECT_NEAR(2.0f * 1000 / 65535, f[0], 1e-6);
    EXPECT_NEAR(2000.0f / 65535, f[1], 1e-6);
    EXPECT_NEAR(1.0f, f[3], 1e-6);
    // A table applied to the memory's 16-bit samples.
    std::vector<u16> table(65536);
    for (u32 i = 0; i < 65536; ++i) table[i] = u16(65535 - i);
    CVxFastFrameBuffer g(2, 1, false, kVxSampleU16, 1, 1, false, false);
    g.AllocatePlanes();
    CVxFastFrameBuffer::CSourceMemory t;
    t.uFormat = 3;
    t.uSampleType = kVxSampleU16;
    t.pPointer = px;
    t.uStride = 16;
    t.pLookupTable = table.data();
    t.uTableSampleType = kVxSampleU16;
    ASSERT_TRUE(g.ReadFromMemory(t));
    Samples want;
    for (u16 v : px) want.push_back(65535u - v);
    EXPECT_EQ(want, BufferRow(g, 0, 0));
}

// ---------------------------------------------------------------- refusals

TEST(ReadFromMemory, RefusalsChangeNothing) {
    const u32 w = 6, h = 4;
    std::vector<u16> mem(w * 4 * h, 7);
    const void* rows[4] = {mem.data(), mem.data(), mem.data(), mem.data()};
    const void* holes[4] = {mem.data(), nullptr, mem.data(), mem.data()};
    std::vector<float> fmem(w * 4 * h, 0.5f);
    // Returns a complete description that each case then alters. A new case should change just
    // what it is meant to test, or the refusal may come from something else; the float case, for
    // instance, also adapts its pointer and stride.
    auto base = [&] {
        CVxFastFrameBuffer::CSourceMemory m;
        m.uFormat = 3;
        m.uSampleType = kVxSampleU16;
        m.pPointer = mem.data();
        m.uStride = w * 8;
        return m;
    };
    std::vector<std::pair<const char*, std::function<void(CVxFastFrameBuffer::CSourceMemory&)>>> cases = {
        {"first > last", [](auto& m) { m.uFirstRow = 3, m.uLastRow = 1; }},
        {"pointer and row table", [&](auto& m) { m.pRowTable = rows; }},
        {"no pointer", [](auto& m) { m.pPointer = nullptr; }},
        {"row table with a null row", [&](auto& m) { m.pPointer = nullptr, m.pRowTable = holes; }},
        {"half width with a row table", [&](auto& m) { m.pPointer = nullptr, m.pRowTable = rows, m.bHalfWidth = 1; }},
        {"table with 8-bit memory", [&](auto& m) { m.uSampleType = kVxSampleU8, m.pLookupTable = mem.data(), m.uTableSampleType = 4; }},
        {"table of 8-bit results", [&](auto& m) { m.pLookupTable = mem.data(), m.uTableSampleType = 1; }},
        {"gains with float memory",
         [&](auto& m) { m.uSampleType = kVxSampleF32, m.pPointer = fmem.data(), m.uStride = w * 16, m.uGainMode = 1; }},
        {"stride smaller than the row", [](auto& m) { m.uStride = w * 8 - 1; }},
        {"channel mask on an interleaved buffer", [](auto& m) { m.uChannelMask = 1; }},
        {"format 8 into an interleaved buffer", [](auto& m) { m.uFormat = 8; }},
        {"format 4 with 16-bit samples", [](auto& m) { m.uFormat = 4; }},
        {"format 1 into an interleaved buffer", [](auto& m) { m.uFormat = 1; }},
        {"gain mode 3", [](auto& m) { m.uGainMode = 3; }},
        {"swap unit 3", [](auto& m) { m.bSwapBytes = 1, m.uSwapUnit = 3; }},
        {"channel order 99", [](auto& m) { m.uChannelOrder = 99; }},
        {"sample type 13", [](auto& m) { m.uSampleType = 13; }},
    };
    // The code is captured by value because the functions run after this loop has ended. Code 39
    // is the first one past the known formats.
    for (u32 code = 39; code <= 255; ++code) cases.push_back({"unknown format", [code](auto& m) { m.uFormat = code; }});
    for (const auto& c : cases) {
        CVxFastFrameBuffer fb(w, h, false, kVxSampleU16, 4, 1, false, false);
        fb.AllocatePlanes();
        // Every byte of the plane is compared afterwards, padding included, so a refusal has to be
        // decided before the first row is written.
        std::memset(fb.PlaneData(0), 0x3C, fb.m_uPlaneBytes);
        CVxFastFrameBuffer::CSourceMemory m = base();
        c.second(m);
        EXPECT_FALSE(fb.ReadFromMemory(m)) << c.first << " format " << m.uFormat;
        for (u64 i = 0; i < fb.m_uPlaneBytes; ++i) ASSERT_EQ(0x3C, fb.PlaneData(0)[i]) << c.first;
    }
    // Bottom-up with a row table: the entries checked are those of the rows
    // that will be read (rows 3 and 2 here, entry 2 null).
    {
        CVxFastFrameBuffer fb(w, h, false, kVxSampleU16, 4, 1, false, false);
        fb.AllocatePlanes();
        std::memset(fb.PlaneData(0), 0x3C, fb.m_uPlaneBytes);
        // With four rows read bottom-up, buffer rows 0 and 1 use entries 3 and 2, and entry 2 is
        // null.
        const void* bottom[4] = {mem.data(), mem.data(), nullptr, mem.data()};
        CVxFastFrameBuffer::CSourceMemory m = base();
        m.pPointer = nullptr;
        m.pRowTable = bottom;
        m.bBottomUp = 1;
        m.uFirstRow = 0;
        m.uLastRow = 1;
        EXPECT_FALSE(fb.ReadFromMemory(m));
        for (u64 i = 0; i < fb.m_uPlaneBytes; ++i) ASSERT_EQ(0x3C, fb.PlaneData(0)[i]);
        // Buffer rows 2 and 3 use entries 1 and 0, which are both set, so the null in entry 2 no
        // longer matters and the read must succeed.
        m.uFirstRow = 2;
        m.uLastRow = 3;  // buffer rows 1 and 0
        EXPECT_TRUE(fb.ReadFromMemory(m));
    }
    // Odd width with half width; a planar buffer asked for interleaved memory.
    CVxFastFrameBuffer odd(5, 2, false, kVxSampleU16, 4, 1, false, false);
    odd.AllocatePlanes();
    CVxFastFrameBuffer::CSourceMemory m = base();
    // Half of five pixels is not a whole number, so the request cannot be met.
    m.bHalfWidth = 1;
    EXPECT_FALSE(odd.ReadFromMemory(m));
    std::unique_ptr<CVxFastFrameBuffer> planar(Planar16(w, h, kVxSampleU16));
    m = base();
    EXPECT_FALSE(planar->ReadFromMemory(m));
    // A buffer without description or planes has to refuse as well, even though the source itself
    // is complete.
    CVxFastFrameBuffer empty;
    EXPECT_FALSE(empty.ReadFromMemory(base()));
}

TEST(ReadFromMemory, OwnPlaneIsAShortcut) {
    CVxFastFrameBuffer fb(8, 2, false, kVxSampleU16, 1, 1, false, false);
    fb.AllocatePlanes();
    std::memset(fb.PlaneData(0), 0x11, fb.m_uPlaneBytes);
    CVxFastFrameBuffer::CSourceMemory m;
    // Source and destination are the same memory here. The read reports success and must leave the
    // plane as it was.
    m.pPointer = fb.PlaneData(0);
    m.uStride = fb.m_uStride;
    EXPECT_TRUE(fb.ReadFromMemory(m));
    for (u64 i = 0; i < fb.m_uPlaneBytes; ++i) ASSERT_EQ(0x11, fb.PlaneData(0)[i]);
}

// ---------------------------------------------------------------- export

CVxFastFrameBuffer* Filled(u32 w, u32 h, u32 type, u32 layout, u32 order, u32 seed) {
    // The caller takes ownership of the buffer. The fixed seed makes its content repeatable, so a
    // failing case can be run again with the same samples.
    auto* fb = new CVxFastFrameBuffer(w, h, false, type, layout, order, false, false);
    fb->AllocatePlanes();
    std::mt19937 rng(seed);
    // For the types between 8 and 16 bits the range is computed from the numeric value of the
    // constant, so renumbering the sample types would change the test data. Float samples ignore
    // the limit and take thousandths from 0 to 1.
    const u32 max = type == kVxSampleU8 ? 255 : type == kVxSampleU16 ? 65535 : (1u << (20 - type)) - 1;
    for (u32 r = 0; r < h; ++r) {
        u8* row = fb->PlaneData(0) + u64(r) * fb->m_uStride;
        for (u32 i = 0; i < w * 4; ++i) {
            if (type == kVxSampleU8) {
                row[i] = u8(rng() & max);
            } else if (type == kVxSampleF32) {
                const float v = float(rng() % 1000) / 999.0f;
                std::memcpy(row + 4 * i, &v, 4);
            } else {
                const u16 v = u16(rng() % (max + 1));
                std::memcpy(row + 2 * i, &v, 2);
            }
        }
    }
    return fb;
}

bool SameRows(const CVxFastFrameBuffer& a, const CVxFastFrameBuffer& b) {
    for (u32 r = 0; r < a.m_uHeight; ++r)
        if (std::memcmp(a.PlaneData(0) + u64(r) * a.m_uStride, b.PlaneData(0) + u64(r) * b.m_uStride, a.m_uRowBytes)) return false;
    return true;
}

// Writes then reads back: export format, import format, swap units.
TEST(WriteToMemory, RoundTripsAreBitExact) {
    struct {
        u32 exportFormat, importFormat, type, memType, layout;
    } const kCases[] = {
        {0, 0, kVxSampleU16, 0, 1},
        {2, 3, kVxSampleU16, kVxSampleU16, 1},
        {2, 3, kVxSampleU8, kVxSampleU8, 1},
        {2, 3, kVxSampleU12, kVxSampleU12, 1},
        {2, 3, kVxSampleU16, kVxSampleU8, 1},
        {0, 0, kVxSampleF32, 0, 1},
        {3, 31, kVxSampleU10, 0, 1},
        {4, 31, kVxSampleU10, 0, 1},
        {1, 2, kVxSampleU16, kVxSampleU16, 1},
        {1, 2, kVxSampleU8, kVxSampleU8, 1},
    };
    for (const auto& c : kCases) {
        for (u32 unit : {0u, 2u, 4u, 5u}) {
            for (bool swap : {false, true}) {
                // A swap unit has no meaning without swapping, so the unswapped case runs once,
                // with unit 0.
                if (!swap && unit) continue;
                for (u32 width : {1u, 7u, 16u, 67u}) {
                    std::unique_ptr<CVxFastFrameBuffer> src(Filled(width, 3, c.type, c.layout, 1, width + unit));
                    // The source is adjusted before export because the comparison at the end is
                    // bit by bit; a random fourth channel would not survive memory that drops it.
                    if (c.exportFormat == 3 || c.exportFormat == 4 || c.importFormat == 2 || c.memType == kVxSampleU8) {
                        // Fourth channels that the memory does not keep read back as the opaque value.
                        for (u32 r = 0; r < 3; ++r) {
                            u8* row = src->PlaneData(0) + u64(r) * src->m_uStride;
                            for (u32 p = 0; p < width; ++p) {
                                if (c.type == kVxSampleU8)
                                    row[4 * p + 3] = 255;
                                else {
                                    // Export formats 3 and 4 go through ten-bit words, which read
                                    // back with 1023, while 16-bit memory without a fourth sample
                                    // reads back with 65535.
                                    const u16 v = c.exportFormat >= 3 ? 1023 : 65535;
                                    std::memcpy(row + 8 * p + 6, &v, 2);
                                }
                            }
                        }
                    }
                    if (c.memType == kVxSampleU8 && c.type == kVxSampleU16) {
                        // 16 -> 8 -> 16 keeps only codes that widen back exactly (the
                        // lowest bit fills the new low bits).
                        for (u32 r = 0; r < 3; ++r) {
                            u16* row = reinterpret_cast<u16*>(src->PlaneData(0) + u64(r) * src->m_uStride);
                            // A high byte of 0x12 becomes 0x1200 and 0x13 becomes 0x13FF. An
                            // opaque 0xFFFF maps to itself, so this step does not disturb the
                            // fourth channels set above.
                            for (u32 i = 0; i < width * 4; ++i) row[i] = u16((row[i] >> 8) << 8 | ((row[i] >> 8) & 1 ? 0xFF : 0));
                        }
                    }
                    // A memory type of 0 stands for the buffer's own type, hence its sample size.
                    const u32 memSample = c.memType ? (c.memType == kVxSampleU8    ? 1
                                                       : c.memType == kVxSampleF32 ? 4
                                                                                   : 2)
                                                    : src->m_uBytesPerSample;
                    // Format 1 stores three samples per pixel, formats 3 and 4 one 32-bit word,
                    // and the others four samples.
                    const u64 rowBytes = c.exportFormat == 1   ? 3ull * width * memSample
                                         : c.exportFormat >= 3 ? 4ull * width
                                                               : 4ull * width * memSample;
                    // Odd widths get one byte of padding, which puts the second row at an odd
                    // address and so exercises unaligned rows.
                    const u64 stride = rowBytes + (width & 1);
                    // Unit 5 means eight bytes; the other values are the byte count itself, and 0
                    // means the sample size. One pixel of three 16-bit samples is 6 bytes, which
                    // does not divide into units of 4, so that export is expected to fail.
                    const u64 unitBytes = unit == 5 ? 8 : unit;
                    if (swap && unitBytes && rowBytes % unitBytes) {
                        // A row that ends inside a swap unit is refused, both ways.
                        GuardedBuffer mem(stride * 3);
                        CVxFastFrameBuffer::CTargetMemory t;
                        t.uFormat = c.exportFormat, t.uSampleType = c.memType, t.bSwapBytes = 1, t.uSwapUnit = unit;
                        t.pPointer = mem.data(), t.uStride = u32(stride);
                        EXPECT_FALSE(src->WriteToMemory(t));
                        continue;
                    }
                    // The block ends with the last row's stride, so for even widths a write past
                    // the last pixel hits the guard page.
                    GuardedBuffer mem(stride * 3);
                    CVxFastFrameBuffer::CTargetMemory t;
                    t.uFormat = c.exportFormat;
                    t.uSampleType = c.memType;
                    t.bSwapBytes = swap;
                    t.uSwapUnit = unit;
                    t.pPointer = mem.data();
                    t.uStride = u32(stride);
                    ASSERT_TRUE(src->WriteToMemory(t)) << "export " << c.exportFormat << " unit " << unit;
                    CVxFastFrameBuffer back(width, 3, false, c.type, c.layout, 1, false, false);
                    back.AllocatePlanes();
                    CVxFastFrameBuffer::CSourceMemory m;
                    m.uFormat = c.importFormat;
                    // The import must use the same memory type, swap and unit as the export, since
                    // the memory carries no description of itself.
                    m.uSampleType = c.memType;
                    m.bSwapBytes = swap;
                    m.uSwapUnit = unit;
                    m.pPointer = mem.data();
                    m.uStride = u32(stride);
                    ASSERT_TRUE(back.ReadFromMemory(m)) << "import " << c.importFormat;
                    EXPECT_TRUE(SameRows(*src, back))
                        << "export " << c.exportFormat << " import " << c.importFormat << " type " << c.type << " memory " << c.memType
                        << " swap " << swap << " unit " << unit << " width " << width;
                }
            }
        }
    }
}

TEST(WriteToMemory, SwapUnitsReverseTheMemoryBytes) {
    std::unique_ptr<CVxFastFrameBuffer> src(Filled(4, 1, kVxSampleU16, 1, 1, 3));
    std::vector<u8> plain(32), swapped(32);
    CVxFastFrameBuffer::CTargetMemory t;
    t.uFormat = 2;
    t.pPointer = plain.data();
    t.uStride = 32;
    ASSERT_TRUE(src->WriteToMemory(t));
    for (u32 unit : {2u, 4u, 5u}) {
        const u32 bytes = unit == 5 ? 8 : unit;
        t.pPointer = swapped.data();
        t.bSwapBytes = 1;
        t.uSwapUnit = unit;
        ASSERT_TRUE(src->WriteToMemory(t));
        // The index mirrors a byte within its unit: for units of 4, byte 1 comes from 0 + 3 - 1 =
        // 2, and byte 4 from 4 + 3 - 0 = 7.
        for (u32 i = 0; i < 32; ++i) EXPECT_EQ(plain[i / bytes * bytes + bytes - 1 - i % bytes], swapped[i]) << unit;
    }
    // Unit 0: the sample size (2 bytes for 16-bit samples).
    t.uSwapUnit = 0;
    ASSERT_TRUE(src->WriteToMemory(t));
    // Flipping the lowest index bit exchanges the two bytes of each sample. The description still
    // has swapping switched on from the loop above.
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(plain[i ^ 1], swapped[i]);
}

TEST(WriteToMemory, FormatsAndRows) {
    std::unique_ptr<CVxFastFrameBuffer> src(Filled(5, 4, kVxSampleU16, 1, 1, 9));
    const u64 row = 5 * 8;
    // Format 2 in the buffer's own type and order into aligned memory: the
    // rows as they are, nothing written between them.
    GuardedBuffer mem(4 * 128);
    std::memset(mem.data(), 0xEE, 4 * 128);
    CVxFastFrameBuffer::CTargetMemory t;
    t.uFormat = 2;
    t.pPointer = mem.data();
    t.uStride = 128;
    ASSERT_TRUE(src->WriteToMemory(t));
    for (u32 r = 0; r < 4; ++r) {
        EXPECT_EQ(0, std::memcmp(mem.data() + 128 * r, src->PlaneData(0) + u64(r) * src->m_uStride, row));
        // A row has 40 significant bytes, so the 88 bytes up to the next row must keep their
        // pattern.
        for (u64 i = row; i < 128; ++i) ASSERT_EQ(0xEE, mem.data()[128 * r + i]);
    }
    // Bottom-up: buffer row 0 into the last memory row.
    t.bBottomUp = 1;
    ASSERT_TRUE(src->WriteToMemory(t));
    for (u32 r = 0; r < 4; ++r) EXPECT_EQ(0, std::memcmp(mem.data() + 128 * (3 - r), src->PlaneData(0) + u64(r) * src->m_uStride, row));
    // Bottom-up with rows 1 to 2 only: two memory rows, against a guard page,
    // row 2 first.
    GuardedBuffer two(2 * row);
    t.pPointer = two.data();
    t.uStride = u32(row);
    t.uFirstRow = 1;
    t.uLastRow = 2;
    ASSERT_TRUE(src->WriteToMemory(t));
    EXPECT_EQ(0, std::memcmp(two.data(), src->PlaneData(0) + 2 * u64(src->m_uStride), row));
    EXPECT_EQ(0, std::memcmp(two.data() + row, src->PlaneData(0) + src->m_uStride, row));
    // Refusals.
    t = CVxFastFrameBuffer::CTargetMemory();
    t.pPointer = mem.data();
    t.uStride = 128;
    for (u32 f : {5u, 6u, 255u}) {
        t.uFormat = f;
        EXPECT_FALSE(src->WriteToMemory(t)) << f;
    }
    t.uFormat = 2;
    t.uFirstRow = 3;
    t.uLastRow = 1;
    EXPECT_FALSE(src->WriteToMemory(t));
    t.uFirstRow = 0;
    t.uLastRow = 0xFFFFFFFF;
    // One byte less than the 40 a row needs. The range begins at row 0 again, so it no longer
    // fails for having its first row after its last.
    t.uStride = u32(row - 1);
    EXPECT_FALSE(src->WriteToMemory(t));
    t.uStride = 128;
    t.pPointer = nullptr;
    EXPECT_FALSE(src->WriteToMemory(t));
}

// Aligned and misaligned memory with padded rows, partial ranges and both
// row orders: each memory row gets exactly its significant bytes (those of
// a tight full export), and nothing else in the memory changes.
TEST(WriteToMemory, RowsTakeExactlyTheirBytes) {
    struct {
        u32 format, type, memType;
        bool swap;
    } const kCases[] = {{0, kVxSampleU16, 0, false},         {0, kVxSampleF32, 0, false},           {2, kVxSampleU16, kVxSampleU8, false},
                        {2, kVxSampleU8, kVxSampleU8, true}, {1, kVxSampleU16, kVxSampleU16, true}, {1, kVxSampleF32, kVxSampleF32, false},
                        {3, kVxSampleU10, 0, true},          {3, kVxSampleU10, 0, false},           {4, kVxSampleU10, 0, false}};
    for (const auto& c : kCases)
        for (u32 width : {1u, 16u, 67u})
            for (u32 offset : {0u, 3u})
                for (bool bottomUp : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "format " << c.format << " type " << c.type << " width " << width << " offset "
                                                      << offset << " bottomUp " << bottomUp);
                    std::unique_ptr<CVxFastFrameBuffer> src(Filled(width, 6, c.type, 1, 1, width + c.format));
                    CVxFastFrameBuffer::CTargetMemory t;
                    t.uFormat = c.format;
                    t.uSampleType = c.memType;
                    t.bSwapBytes = c.swap;
                    const u32 memSample = c.memType ? CVxFastFrameBuffer::BytesPerSample(c.memType) : src->m_uBytesPerSample;
                    const u64 row = c.format == 1 ? 3ull * width * memSample : c.format >= 3 ? 4ull * width : 4ull * width * memSample;
                    // A tight export of all six rows serves as the reference, so this test checks
                    // placement and extent only; the content is covered by the round trips.
                    std::vector<u8> tight(row * 6);
                    t.pPointer = tight.data();
                    t.uStride = u32(row);
                    ASSERT_TRUE(src->WriteToMemory(t));

                    // Leaves at least 64 free bytes after each row. A row of 40 bytes gets a
                    // stride of 128, and one of exactly 64 also gets 128.
                    const u64 stride = (row + 63) / 64 * 64 + 64;
                    // The extra 64 bytes take up the offset and leave a tail behind the last row,
                    // where an overrun would change the pattern.
                    GuardedBuffer memory(stride * 4 + 64, GuardedBuffer::Guard::kBefore);  // page-aligned start
                    std::memset(memory.data(), 0xEE, memory.size());
                    u8* const p = memory.data() + offset;
                    t.pPointer = p;
                    t.uStride = u32(stride);
                    t.bBottomUp = bottomUp;
                    t.uFirstRow = 1;
                    t.uLastRow = 4;
                    ASSERT_TRUE(src->WriteToMemory(t));
                    std::vector<u8> want(memory.size(), 0xEE);
                    for (u32 r = 1; r <= 4; ++r) {
                        // Rows 1 to 4 go to places 0 to 3, or to 3 to 0 when bottom-up, so buffer
                        // row 4 then comes first.
                        const u64 k = bottomUp ? 4 - r : r - 1;
                        std::memcpy(want.data() + offset + k * stride, tight.data() + r * row, row);
                    }
                    // Comparing the whole block checks the rows, the gaps, the bytes before the
                    // offset and the tail in one step.
                    ASSERT_EQ(0, std::memcmp(memory.data(), want.data(), want.size()));
                }
}

TEST(WriteToMemory, TenBitWordsAndChannelOrder) {
    CVxFastFrameBuffer fb(2, 1, false, kVxSampleU10, 1, 1, false, false);
    fb.AllocatePlanes();
    const u16 px[8] = {1023, 0, 1023, 1023, 1, 2, 3, 1023};
    std::memcpy(fb.PlaneData(0), px, 16);
    for (u32 format : {3u, 4u}) {
        u32 words[2] = {};
        CVxFastFrameBuffer::CTargetMemory t;
        t.uFormat = format;
        t.pPointer = words;
        t.uStride = 8;
        ASSERT_TRUE(fb.WriteToMemory(t));
        // The fourth sample has no place in the word and the two lowest bits stay zero. Both
        // formats are expected to give identical words for this buffer.
        EXPECT_EQ(1023u << 22 | 1023u << 2, words[0]);
        EXPECT_EQ(1u << 22 | 2u << 12 | 3u << 2, words[1]);
    }
    // BGRA memory from an RGBA buffer, 8-bit.
    CVxFastFrameBuffer g(1, 1, false, kVxSampleU8, 1, 1, false, false);
    g.AllocatePlanes();
    const u8 rgba[4] = {10, 20, 30, 40};
    std::memcpy(g.PlaneData(0), rgba, 4);
    u8 out[4] = {};
    CVxFastFrameBuffer::CTargetMemory t;
    t.uFormat = 2;
    // Order 6 exchanges the first and third channel on the way out, so 10 20 30 40 is stored as 30
    // 20 10 40.
    t.uChannelOrder = 6;
    t.pPointer = out;
    t.uStride = 4;
    ASSERT_TRUE(g.WriteToMemory(t));
    EXPECT_EQ((std::vector<u8>{30, 20, 10, 40}), std::vector<u8>(out, out + 4));
}

}  // namespace

namespace {

// The export on a baseline processor writes the same bytes.
TEST(WriteToMemory, BaselineProcessorWritesTheSameBytes) {
    struct {
        u32 format, type, memType;
        bool swap;
    } const kCases[] = {{1, kVxSampleU8, kVxSampleU8, false}, {1, kVxSampleU16, kVxSampleU16, true}, {1, kVxSampleF32, kVxSampleF32, true},
                        {3, kVxSampleU10, 0, true},           {4, kVxSampleU10, 0, false},           {2, kVxSampleU16, kVxSampleU16, true}};
    for (const auto& c : kCases) {
        std::unique_ptr<CVxFastFrameBuffer> src(Filled(67, 2, c.type, 1, 6, c.format));
        // Sixteen bytes per pixel is enough for four floats, the largest case. Both vectors start
        // as zeros, so bytes that no export writes compare equal.
        std::vector<u8> want(67 * 16 * 2), got(67 * 16 * 2);
        CVxFastFrameBuffer::CTargetMemory t;
        t.uFormat = c.format;
        t.uSampleType = c.memType;
        t.bSwapBytes = c.swap;
        t.uStride = 67 * 16;
        t.pPointer = want.data();
        ASSERT_TRUE(src->WriteToMemory(t));
        // The reference has to be written before this line, with the processor's full feature set,
        // because the restriction lasts until the end of the loop pass.
        CAllowedFeatures allowed("SSE SSE2");
        t.pPointer = got.data();
        ASSERT_TRUE(src->WriteToMemory(t));
        EXPECT_EQ(want, got) << "format " << c.format << " type " << c.type;
    }
}

}  // namespace

namespace {

TEST(ReadFromMemory, HalfWidthReadsHalfRows) {
    // Memory of w/2 pixels per row against a guard page fills the first half
    // of every buffer row.
    const u32 w = 10, h = 2;
    // Five pixels of 8 bytes make rows of 40 bytes, and the block ends with the second one. A read
    // of the full ten pixels would leave the memory.
    GuardedBuffer mem(u64(w / 2) * 8 * h);
    for (u64 i = 0; i < mem.size(); ++i) mem.data()[i] = u8(i + 1);
    CVxFastFrameBuffer fb(w, h, false, kVxSampleU16, 1, 1, false, false);
    fb.AllocatePlanes();
    CVxFastFrameBuffer::CSourceMemory m;
    m.uFormat = 3;
    m.pPointer = mem.data();
    m.uStride = (w / 2) * 8;
    m.bHalfWidth = 1;
    ASSERT_TRUE(fb.ReadFromMemory(m));
    for (u32 r = 0; r < h; ++r) EXPECT_EQ(0, std::memcmp(fb.PlaneData(0) + u64(r) * fb.m_uStride, mem.data() + r * m.uStride, m.uStride));
}

TEST(ReadFromMemory, GainModeTwoAlternatesRows) {
    // A mosaic plane: even rows take gains 0 and 1 in alternate samples, odd
    // rows gains 2 and 3.
    const u32 w = 4, h = 2;
    std::vector<u16> mem(w * h, 1000);
    CVxFastFrameBuffer fb(w, h, true, kVxSampleF32, 15, 33, false, false);
    fb.AllocatePlanes();
    CVxFastFrameBuffer::CSourceMemory m;
    m.uFormat = 1;
    m.uSampleType = kVxSampleU16;
    m.pPointer = mem.data();
    m.uStride = w * 2;
    m.uGainMode = 2;
    const f32 gains[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    std::memcpy(m.fGains, gains, sizeof gains);
    ASSERT_TRUE(fb.ReadFromMemory(m));
    for (u32 r = 0; r < h; ++r) {
        const float* f = reinterpret_cast<const float*>(fb.PlaneData(0) + u64(r) * fb.m_uStride);
        // The index works for rows 0 and 1 only, which is all this buffer has: row 1, sample 0
        // takes gain 2, giving 3 * 1000 / 65535. More rows would need r & 1.
        for (u32 x = 0; x < w; ++x) EXPECT_NEAR(gains[2 * r + (x & 1)] * 1000.0f / 65535.0f, f[x], 1e-6f) << r << " " << x;
    }
}

TEST(ReadFromMemoryThreaded, SeparateBuffersOnSeveralThreads) {
    const std::vector<SFormat> all = Formats();
    // Copies the entry out of the table. The search result is used without a check, so code 14
    // must remain in Formats.
    const SFormat f = *std::find_if(all.begin(), all.end(), [](const SFormat& x) { return x.code == 14; });
    const SSource s = MakeSource(f, 64, 3, 5);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                CVxFastFrameBuffer fb;
                // Failures are counted in an atomic and checked once after the joins, so a
                // mismatch in one thread does not stop the others.
                if (!ReadSource(f, s, 64, 3, RowBytes(f, 64), 0, false, fb)) ++failures;
                for (u32 b = 0; b < 3; ++b) {
                    Samples want = Model(14, s.samples[b], (b & 1) != 0);
                    want.resize(64);
                    if (want != BufferRow(fb, 0, b)) ++failures;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, failures.load());
}

}  // namespace

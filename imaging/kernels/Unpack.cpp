// Scalar twins of the import unpacking kernels (the reference every build is
// tested against) and the selection of builds.
#include "imaging/kernels/Unpack.h"

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ChannelOrder.h"

// Converts rows of packed samples into plain 8-bit, 16-bit or float samples, and maps format codes
// and processor features to the kernel to run. A kernel's count is in 16-byte units of input,
// whatever the size of the output. GetUnpackRates tells how much a code grows its data, and
// SelectUnpackKernel returns the kernel for the same codes. Kernels that grow the data while
// running forward need separate buffers, while those that run backwards can expand in place. The
// only state is constant tables, so calls do not affect each other.
VX_NAMESPACE_BEGIN

namespace {

// Copying through memcpy allows any alignment; the bytes are taken in the processor's own order.
inline u16 LoadU16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
inline u32 LoadU32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
// Keeps only the low 16 bits of v, so callers must already have the value in range.
inline void StoreU16(u8* p, u32 v) {
    const u16 w = u16(v);
    std::memcpy(p, &w, 2);
}

// The 16-bit words of one unit, through a copy so that in place is safe.
inline void LoadWords(const u8* p, u16 w[8]) { std::memcpy(w, p, 16); }

}  // namespace

const u8 kVxExpandRGBPatternsU8[2][16] = {{0, 1, 2, 0x80, 3, 4, 5, 0x80, 6, 7, 8, 0x80, 9, 10, 11, 0x80},
                                          {4, 5, 6, 0x80, 7, 8, 9, 0x80, 10, 11, 12, 0x80, 13, 14, 15, 0x80}};
const u8 kVxExpandRGBPatternsU16[2][16] = {{0, 1, 2, 3, 4, 5, 0x80, 0x80, 6, 7, 8, 9, 10, 11, 0x80, 0x80},
                                           {4, 5, 6, 7, 8, 9, 0x80, 0x80, 10, 11, 12, 13, 14, 15, 0x80, 0x80}};
const u8 kVxReorder422Pattern[16] = {6, 7, 0, 1, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11, 12, 13};
const u8 kVxPair422PatternsU8[2][16] = {{0, 1, 3, 0x80, 2, 0x80, 0x80, 0x80, 4, 5, 7, 0x80, 6, 0x80, 0x80, 0x80},
                                        {8, 9, 11, 0x80, 10, 0x80, 0x80, 0x80, 12, 13, 15, 0x80, 14, 0x80, 0x80, 0x80}};
const u8 kVxPair422PatternsU16[2][16] = {{0, 1, 2, 3, 6, 7, 0x80, 0x80, 4, 5, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
                                         {8, 9, 10, 11, 14, 15, 0x80, 0x80, 12, 13, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}};
const u8 kVxReorder29Pattern[16] = {2, 3, 0, 1, 8, 9, 4, 5, 10, 11, 0x80, 0x80, 0x80, 0x80, 12, 13};

// Saturates at zero instead of wrapping: with a black level of 64, 100 becomes 36 and 50 becomes
// 0. The level is the first 16-bit word of params.
void VxSubtractBlackU16_Ref(void* out, const void* in, u32 count, const void* params) {
    const u16 black = LoadU16(static_cast<const u8*>(params));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t i = 0; i < 8 * size_t(count); ++i) {
        const u16 v = LoadU16(s + 2 * i);
        StoreU16(d + 2 * i, v > black ? v - black : 0);
    }
}

// Each 16-byte group holds twelve 9-bit fields, three per 32-bit word at bits 0, 10 and 20. Those
// 108 bits are regrouped into nine 12-bit samples, so 16 bytes become 18 and the buffers must not
// overlap.
void VxUnpackBits12x9_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t g = 0; g < count; ++g) {
        u32 A[4], B[4], C[4];
        for (int k = 0; k < 4; ++k) {
            const u32 w = LoadU32(s + 16 * g + 4 * k);
            A[k] = w & 511;
            B[k] = (w >> 10) & 511;
            C[k] = (w >> 20) & 511;
        }
        // Every three samples consume four fields, split 9+3, 6+6 and 3+9 bits. With B[0] = 1 and
        // A[0] = 64 the first sample is 1 << 3 | 1 = 9. The order in which A, B and C appear is
        // part of the format and follows no simple rotation.
        const u32 v[9] = {B[0] << 3 | A[0] >> 6, (A[0] & 63) << 6 | A[1] >> 3, (A[1] & 7) << 9 | C[0],
                          C[1] << 3 | B[1] >> 6, (B[1] & 63) << 6 | B[2] >> 3, (B[2] & 7) << 9 | A[2],
                          A[3] << 3 | C[2] >> 6, (C[2] & 63) << 6 | C[3] >> 3, (C[3] & 7) << 9 | B[3]};
        for (int i = 0; i < 9; ++i) StoreU16(d + 18 * g + 2 * i, v[i]);
    }
}

// Two samples share three bytes, low bits first: 0x21 0x43 0x65 gives 0x321 and 0x654.
void VxUnpack12LE_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // The division rounds down, so bytes that do not complete a triple are left unread; a count
    // that is a multiple of 3 leaves none.
    for (size_t p = 0; p < 16 * size_t(count) / 3; ++p) {
        const u8 b0 = s[3 * p], b1 = s[3 * p + 1], b2 = s[3 * p + 2];
        StoreU16(d + 4 * p, b0 | (b1 & 0x0F) << 8);
        StoreU16(d + 4 * p + 2, b1 >> 4 | b2 << 4);
    }
}

// Same three-byte pairs with the high bits first: 0x12 0x34 0x56 gives 0x123 and 0x456.
void VxUnpack12BE_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t p = 0; p < 16 * size_t(count) / 3; ++p) {
        const u8 b0 = s[3 * p], b1 = s[3 * p + 1], b2 = s[3 * p + 2];
        StoreU16(d + 4 * p, b0 << 4 | b1 >> 4);
        StoreU16(d + 4 * p + 2, (b1 & 0x0F) << 8 | b2);
    }
}

void VxUnpack14BE_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t g = 0; g < 16 * size_t(count) / 7; ++g) {
        u64 v = 0;
        // Seven bytes make one 56-bit big-endian number, which holds four 14-bit samples with the
        // first at the top, hence shifts of 42, 28, 14 and 0.
        for (int i = 0; i < 7; ++i) v = v << 8 | s[7 * g + i];
        for (int i = 0; i < 4; ++i) StoreU16(d + 8 * g + 2 * i, u32(v >> (42 - 14 * i)) & 0x3FFF);
    }
}

void VxUnpack10LE_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t g = 0; g < 16 * size_t(count) / 5; ++g) {
        u64 v = 0;
        // Byte 4 goes in first so that byte 0 ends up lowest; the first sample is then the low 10
        // bits of the 40-bit number.
        for (int i = 4; i >= 0; --i) v = v << 8 | s[5 * g + i];
        for (int i = 0; i < 4; ++i) StoreU16(d + 8 * g + 2 * i, u32(v >> (10 * i)) & 0x3FF);
    }
}

void VxUnpack10BE_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t g = 0; g < 16 * size_t(count) / 5; ++g) {
        u64 v = 0;
        for (int i = 0; i < 5; ++i) v = v << 8 | s[5 * g + i];
        // The first sample sits at the top of the 40 bits, so the shifts run 30, 20, 10, 0,
        // opposite to the little-endian case.
        for (int i = 0; i < 4; ++i) StoreU16(d + 8 * g + 2 * i, u32(v >> (30 - 10 * i)) & 0x3FF);
    }
}

void VxUnpackRGBA10Word_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t i = 0; i < 4 * size_t(count); ++i) {
        // The word is read in native byte order, so any byte swapping has to be done beforehand.
        // Its two lowest bits are dropped.
        const u32 w = LoadU32(s + 4 * i);
        StoreU16(d + 8 * i, (w >> 22) & 0x3FF);
        StoreU16(d + 8 * i + 2, (w >> 12) & 0x3FF);
        StoreU16(d + 8 * i + 4, (w >> 2) & 0x3FF);
        // The fourth sample is full scale for 10 bits, not for 16. Each 4-byte word becomes 8
        // bytes.
        StoreU16(d + 8 * i + 6, 1023);
    }
}

namespace {

// Shared body of the three-sample word formats; the shifts alone decide the output order and which
// two bits of the word are ignored. Four bytes become six, so it cannot run in place.
void UnpackWords3(void* out, const void* in, u32 count, int sh0, int sh1, int sh2) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t i = 0; i < 4 * size_t(count); ++i) {
        const u32 w = LoadU32(s + 4 * i);
        StoreU16(d + 6 * i, (w >> sh0) & 0x3FF);
        StoreU16(d + 6 * i + 2, (w >> sh1) & 0x3FF);
        StoreU16(d + 6 * i + 4, (w >> sh2) & 0x3FF);
    }
}

}  // namespace

void VxUnpackRGB10Word_Ref(void* out, const void* in, u32 count, const void* /*params*/) { UnpackWords3(out, in, count, 22, 12, 2); }
// Same fields as VxUnpackRGB10Word_Ref with the first and third exchanged.
void VxUnpackRGB10WordReversed_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    UnpackWords3(out, in, count, 2, 12, 22);
}
// Fields start at bit 0, so the ignored bits are the top two.
void VxUnpackRGB10WordLow_Ref(void* out, const void* in, u32 count, const void* /*params*/) { UnpackWords3(out, in, count, 0, 10, 20); }

// Expands a 7-bit exponent and 9-bit mantissa to a linear value and subtracts an offset of 256,
// stopping at zero. Input and output have the same size, and each word is read before it is
// written.
void VxDecodeExpMantU16_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t i = 0; i < 8 * size_t(count); ++i) {
        const u32 v = LoadU16(s + 2 * i);
        const u32 e = v >> 9, m = v & 0x1FF;
        u32 r;
        if (e == 0) {
            r = m > 256 ? m - 256 : 0;
        } else {
            // The step doubles with each exponent from 1 (step 1) to 7 (step 64). Exponents above
            // 7 get step 0, which makes the result 0.
            const u32 k = e <= 1 ? 1 : (e <= 7 ? 1u << (e - 1) : 0);
            const u32 round = k / 2 > 1 ? k / 2 - 1 : 0;
            // For e = 3 and m = 100, k is 4 and round is 1, so y = 400 + 2048 + 1 = 2449 and the
            // result is 2193. The largest result, at e = 7 and m = 511, is 65247 and still fits 16
            // bits.
            const u32 y = m * k + (k << 9) + round;
            r = y > 256 ? y - 256 : 0;
        }
        StoreU16(d + 2 * i, r);
    }
}

// ------------------------------------------------------------ widening

void VxExpandRGBToRGBAU8_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // Three units (48 bytes) give 16 whole pixels; one unit gives 5 and leaves its last byte
    // unread. Running forward, pixel 0 writes byte 3, where source pixel 1 begins, so out must not
    // be in.
    for (size_t p = 0; p < 16 * size_t(count) / 3; ++p) {
        d[4 * p] = s[3 * p];
        d[4 * p + 1] = s[3 * p + 1];
        d[4 * p + 2] = s[3 * p + 2];
        d[4 * p + 3] = 0xFF;
    }
}

void VxExpandRGBToRGBAU16_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t p = 0; p < 16 * size_t(count) / 6; ++p) {
        std::memcpy(d + 8 * p, s + 6 * p, 6);
        // Opaque alpha at full 16-bit scale, unlike the 10-bit unpackers' 1023.
        StoreU16(d + 8 * p + 6, 0xFFFF);
    }
}

void VxExpandRGBToRGBAF32_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    const float one = 1.0f;
    // A pixel is 12 bytes here, so three units make four pixels.
    for (size_t p = 0; p < 16 * size_t(count) / 12; ++p) {
        std::memcpy(d + 16 * p, s + 12 * p, 12);
        std::memcpy(d + 16 * p + 12, &one, 4);
    }
}

// Zero-extends without rescaling: 255 stays 255, not 65535.
void VxWidenU8ToU16_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t i = 0; i < 16 * size_t(count); ++i) StoreU16(d + 2 * i, s[i]);
}

void VxTakeLowHalves_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // The write position 8 * u never passes the read position 16 * u, so going forward works in
    // place. In unit 0 source and destination are then the same bytes, which memmove permits.
    for (size_t u = 0; u < count; ++u) std::memmove(d + 8 * u, s + 16 * u, 8);
}

void VxTakeHighHalves_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u) std::memmove(d + 8 * u, s + 16 * u + 8, 8);
}

// The first 16 bytes of params are ORed into the result and the next 16 choose a source byte for
// each output byte. A choice with bit 7 set yields zero before the OR, which is how constant alpha
// can be filled in.
void VxShuffleOrU16_Ref(void* out, const void* in, u32 count, const void* params) {
    const u8* slots = static_cast<const u8*>(params);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u) {
        u8 unit[16];
        // The copy keeps the source intact while its own unit is being overwritten.
        std::memcpy(unit, s + 16 * u, 16);
        for (int i = 0; i < 16; ++i) {
            const u8 p = slots[16 + i];
            d[16 * u + i] = u8(((p & 0x80) ? 0 : unit[p & 15]) | slots[i]);
        }
    }
}

void VxReorder422U16_Ref(void* out, const void* in, u32 count, const void* params) {
    const u8* orMask = static_cast<const u8*>(params);
    // Output word i comes from input word kFrom[i]. Only the OR mask is read from params, so this
    // order must stay in step with kVxReorder422Pattern.
    static const int kFrom[8] = {3, 0, 1, 4, 7, 2, 5, 6};
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u) {
        u16 w[8];
        LoadWords(s + 16 * u, w);
        for (int i = 0; i < 8; ++i) StoreU16(d + 16 * u + 2 * i, w[kFrom[i]] | LoadU16(orMask + 2 * i));
    }
}

// Doubles the data: each 16-byte unit is shuffled twice, by the second and third 16-byte slots of
// params, and both halves get the same OR mask from the first slot.
void VxShuffleOrU8_Ref(void* out, const void* in, u32 count, const void* params) {
    const u8* slots = static_cast<const u8*>(params);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t u = count; u-- > 0;) {  // backwards: in place expands safely
        u8 unit[16];
        std::memcpy(unit, s + 16 * u, 16);
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < 16; ++i) {
                const u8 p = slots[16 * (1 + h) + i];
                d[32 * u + 16 * h + i] = u8(((p & 0x80) ? 0 : unit[p & 15]) | slots[i]);
            }
    }
}

void VxUnpack422U8_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // Backwards, because group q writes from byte 8 * q on, beyond the sources of all earlier
    // groups at 4 * q and below.
    for (size_t q = 4 * size_t(count); q-- > 0;) {
        const u8 a = s[4 * q], b = s[4 * q + 1], c = s[4 * q + 2], e = s[4 * q + 3];
        // Four bytes become two pixels: 10, 20, 30, 40 gives 10, 20, 40, 255 and 30, 0, 0, 255.
        // The second pixel carries only its first sample; its middle two stay zero.
        const u8 px[8] = {a, b, e, 0xFF, c, 0, 0, 0xFF};
        std::memcpy(d + 8 * q, px, 8);
    }
}

void VxUnpack422U16_Ref(void* out, const void* in, u32 count, const void* params) {
    const u8* slots = static_cast<const u8*>(params);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t q = 2 * size_t(count); q-- > 0;) {
        const u16 a = LoadU16(s + 8 * q), b = LoadU16(s + 8 * q + 2), c = LoadU16(s + 8 * q + 4), e = LoadU16(s + 8 * q + 6);
        // The same layout as the 8-bit form, but alpha starts as zero and has to come from the OR
        // mask in params.
        const u16 px[8] = {a, b, e, 0, c, 0, 0, 0};
        const size_t o = 16 * q;
        for (int i = 0; i < 8; ++i) {
            const size_t k = (o + 2 * i) & 15;  // slot lane of this word
            // The AND mask in the second slot clears bits first, then the first slot is ORed in;
            // the other order would let the AND remove the filled constants.
            StoreU16(d + o + 2 * i, (px[i] & LoadU16(slots + 16 + k)) | LoadU16(slots + k));
        }
    }
}

void VxReorderFixed29_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u) {
        u16 w[8];
        LoadWords(s + 16 * u, w);
        // Input words 3 and 7 are dropped and output words 5 and 6 are zero. The order must match
        // kVxReorder29Pattern.
        const u16 r[8] = {w[1], w[0], w[4], w[2], w[5], 0, 0, w[6]};
        std::memcpy(d + 16 * u, r, 16);
    }
}

// ------------------------------------------------------------ selection

PFVxOpKernel SelectSubtractBlack(const CVxCPUInfo& cpu) {
    // Tests run from widest to narrowest, since the first match wins.
    if (cpu.Has(eVxAVX512BW)) return VxSubtractBlackU16_AVX512;
    if (cpu.Has(eVxAVX2)) return VxSubtractBlackU16_AVX2;
    return VxSubtractBlackU16_SSE2;
}

PFVxOpKernel SelectDecodeExpMant(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2)) return VxDecodeExpMantU16_AVX2;
    if (cpu.Has(eVxSSSE3)) return VxDecodeExpMantU16_SSSE3;
    return VxDecodeExpMantU16_SSE2;
}

// Returns null for codes outside 8 to 38, the same codes that GetUnpackRates refuses. Among the
// scalar twins for these codes only black subtraction, code 8, reads params.
PFVxOpKernel SelectUnpackKernel(u32 code, const CVxCPUInfo& cpu) {
    const bool avx2 = cpu.Has(eVxAVX2), ssse3 = cpu.Has(eVxSSSE3);
    switch (code) {
        case 8:
            return SelectSubtractBlack(cpu);
        case 9:
            return VxUnpackBits12x9_SSE2;
        case 10:
            return ssse3 ? VxUnpack12LE_SSSE3 : VxUnpack12LE_SSE2;
        case 11:
        case 37:
            if (avx2) return VxUnpack12BE_AVX2;
            return ssse3 ? VxUnpack12BE_SSSE3 : VxUnpack12BE_SSE2;
        case 12:
            return ssse3 ? VxUnpack14BE_SSSE3 : VxUnpack14BE_SSE2;
        case 13:
            return ssse3 ? VxUnpack10LE_SSSE3 : VxUnpack10LE_SSE2;
        case 29:
        case 30:
        case 31:
            return VxUnpackRGBA10Word_SSE2;
        case 28:
        case 32:
        case 35:
            return VxUnpackRGB10Word_SSE2;
        case 36:
            if (cpu.Has(eVxAVX512F)) return VxUnpackRGB10WordReversed_AVX512;
            if (avx2) return VxUnpackRGB10WordReversed_AVX2;
            return VxUnpackRGB10WordReversed_SSE2;
        case 27:
        case 33:
        case 34:
            return VxUnpackRGB10WordLow_SSE2;
        case 38:
            return SelectDecodeExpMant(cpu);
        default:
            break;
    }
    if (code >= 14 && code <= 26) {
        return ssse3 ? VxUnpack10BE_SSSE3 : VxUnpack10BE_SSE2;
    }
    return nullptr;
}

// Fills in input and output bytes as a ratio, not a granule: code 10 with {3, 4} turns 48 bytes
// into 64, and code 9 with {8, 9} turns 16 into 18. On an unknown code it returns false and leaves
// rates untouched.
bool GetUnpackRates(u32 code, SVxUnpackRates& rates) {
    if (code < 8 || code > 38) return false;
    switch (code) {
        case 8:
        case 38:
            rates = {4, 4};
            return true;
        case 9:
            rates = {8, 9};
            return true;
        case 10:
        case 11:
        case 37:
            rates = {3, 4};
            return true;
        case 12:
            rates = {7, 8};
            return true;
        case 29:
        case 30:
        case 31:
            rates = {2, 4};
            return true;
        default:
            break;
    }
    // Relies on the switch having already returned for 29 to 31, 37 and 38; a new code with
    // another ratio needs its own case above.
    if (code >= 27) {
        rates = {4, 6};  // 27, 28, 32 to 36
        return true;
    }
    rates = {5, 8};  // 13 to 26
    return true;
}

PFVxOpKernel SelectExpandRGBToRGBA(u32 sampleBytes, const CVxCPUInfo& cpu) {
    const bool ssse3 = cpu.Has(eVxSSSE3);
    switch (sampleBytes) {
        case 1:
            // One SSSE3 kernel serves both 1-byte and 2-byte samples, while the SSE2 builds are
            // separate. Any sample size other than 1, 2 or 4 gives null.
            return ssse3 ? VxExpandRGBToRGBA_SSSE3 : VxExpandRGBToRGBAU8_SSE2;
        case 2:
            return ssse3 ? VxExpandRGBToRGBA_SSSE3 : VxExpandRGBToRGBAU16_SSE2;
        case 4:
            return cpu.Has(eVxSSE41) ? VxExpandRGBToRGBAF32_SSE41 : VxExpandRGBToRGBAF32_SSE2;
        default:
            return nullptr;
    }
}

PFVxOpKernel SelectShuffleOrU16(const CVxCPUInfo& cpu) {
    // The fallback's scalar twin has a fixed word order and ignores the pattern in params, so
    // results agree across processors only when that pattern describes the same order.
    if (!cpu.Has(eVxSSSE3)) return VxReorder422U16_SSE2;
    if (cpu.Has(eVxAVX512BW)) return VxShuffleOrU16_AVX512;
    if (cpu.Has(eVxAVX2)) return VxShuffleOrU16_AVX2;
    return VxShuffleOrU16_SSSE3;
}

VX_NAMESPACE_END

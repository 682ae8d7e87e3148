// Scalar twins of the sample-type conversions (the reference every build is
// tested against), the table kernels and the selection of builds.
#include "imaging/kernels/SampleConvert.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/kernels/ScalarLanes.h"

// Converts rows of samples between 8-bit, 16-bit, half and float one sample at a time, and picks
// the kernel to run for a given CPU. The scalar reference kernels read their scales, shifts and
// masks from 16-byte parameter slots through a few small helpers, and none of them is ever
// returned by a selection. The table kernels are different: they are the real choice for
// conversions from half, or from integers to half, when F16C is absent, and they need a table
// address in slot 0. Kernels keep no state between calls.
VX_NAMESPACE_BEGIN

namespace {

// Reads one of the four floats in a slot, repeating every four samples so that each channel gets
// its own value. Slot 1 with i = 6 reads byte 16 + 8 = 24. The copy through memcpy puts no
// alignment demand on params.
inline f32 Lane(const void* params, u32 slot, size_t i) {
    f32 v;
    std::memcpy(&v, static_cast<const u8*>(params) + 16 * slot + 4 * (i & 3), 4);
    return v;
}

inline u64 SlotU64(const void* params, u32 slot) {
    u64 v;
    std::memcpy(&v, static_cast<const u8*>(params) + 16 * slot, 8);
    return v;
}

// Reads just the first of the eight masks in the slot; the scalar code relies on all eight being
// equal.
inline u16 SlotU16(const void* params, u32 slot) {
    u16 v;
    std::memcpy(&v, static_cast<const u8*>(params) + 16 * slot, 2);
    return v;
}

// Widens by k bits and fills the new low bits when v is odd, so full scale stays full scale. From
// 8 to 10 bits, k = 2 and fill = 3: 255 gives 1020 | 3 = 1023, 254 gives 1016, and 0 stays 0. The
// cast drops anything above 16 bits, so v must fit in 16 - k bits.
inline u16 Expand(u16 v, u32 k, u16 fill) { return u16((u32(v) << k) | ((v & 1) ? fill : 0)); }

// The address travels as a 64-bit integer whatever the pointer size. It is not checked, and the
// table stays owned by whoever filled the slot.
inline const void* TableOf(const void* params) {
    const u64 a = SlotU64(params, 0);
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(a));
}

}  // namespace

void VxConvertU8ToF32_Ref(void* out, const void* in, u32 count, const void* params) {
    const u8* s = static_cast<const u8*>(in);
    f32* d = static_cast<f32*>(out);
    // A 16-byte unit holds 16 samples here, 8 when the source is 16-bit or half, and 4 when it is
    // float. The loop bounds in the other kernels follow from that, and the size_t cast keeps the
    // product from wrapping at 32 bits.
    for (size_t i = 0; i < 16 * size_t(count); ++i) d[i] = f32(s[i]) * Lane(params, 0, i);
}

void VxConvertU16ToF32_Ref(void* out, const void* in, u32 count, const void* params) {
    const u16* s = static_cast<const u16*>(in);
    f32* d = static_cast<f32*>(out);
    for (size_t i = 0; i < 8 * size_t(count); ++i) d[i] = f32(s[i]) * Lane(params, 0, i);
}

void VxConvertF32ToU8_Ref(void* out, const void* in, u32 count, const void* params) {
    const f32* s = static_cast<const f32*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t i = 0; i < 4 * size_t(count); ++i) d[i] = VxFloatToU8Lane(s[i], Lane(params, 0, i), Lane(params, 1, i));
}

void VxConvertF32ToU16_Ref(void* out, const void* in, u32 count, const void* params) {
    const f32* s = static_cast<const f32*>(in);
    u16* d = static_cast<u16*>(out);
    for (size_t i = 0; i < 4 * size_t(count); ++i) d[i] = VxFloatToU16Lane(s[i], Lane(params, 0, i), Lane(params, 1, i));
}

void VxConvertU8ToU16_Ref(void* out, const void* in, u32 count, const void* params) {
    const u8* s = static_cast<const u8*>(in);
    u16* d = static_cast<u16*>(out);
    // The shift comes from slot 1 because slot 0 holds the fill masks. The narrowing kernels have
    // no masks and read their shift from slot 0.
    const u32 k = u32(SlotU64(params, 1));
    const u16 fill = SlotU16(params, 0);
    for (size_t i = 0; i < 16 * size_t(count); ++i) d[i] = Expand(s[i], k, fill);
}

void VxWidenU16_Ref(void* out, const void* in, u32 count, const void* params) {
    const u16* s = static_cast<const u16*>(in);
    u16* d = static_cast<u16*>(out);
    const u32 k = u32(SlotU64(params, 1));
    const u16 fill = SlotU16(params, 0);
    for (size_t i = 0; i < 8 * size_t(count); ++i) d[i] = Expand(s[i], k, fill);
}

void VxNarrowU16_Ref(void* out, const void* in, u32 count, const void* params) {
    const u16* s = static_cast<const u16*>(in);
    u16* d = static_cast<u16*>(out);
    const u32 k = u32(SlotU64(params, 0));
    // Drops the low bits without rounding, which undoes the widening exactly: 1023 >> 2 is 255
    // again.
    for (size_t i = 0; i < 8 * size_t(count); ++i) d[i] = u16(s[i] >> k);
}

void VxConvertU16ToU8_Ref(void* out, const void* in, u32 count, const void* params) {
    const u16* s = static_cast<const u16*>(in);
    u8* d = static_cast<u8*>(out);
    const u32 k = u32(SlotU64(params, 0));
    for (size_t i = 0; i < 8 * size_t(count); ++i) {
        const u32 v = u32(s[i]) >> k;
        // A sample above its kind's range would wrap in the cast. With k = 2, 1024 >> 2 is 256,
        // which has to become 255 and not 0.
        d[i] = u8(v > 255 ? 255 : v);
    }
}

// The integer conversion of the builds without F16C. Denormal results are
// rounded once, by adding 0.5 and taking the low bits of the sum, which is
// what the hardware conversion gives; truncating a * 2^37 first would lose
// the bits that decide inputs just above a halfway point.
void VxConvertF32ToF16_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const f32* s = static_cast<const f32*>(in);
    u16* d = static_cast<u16*>(out);
    for (size_t i = 0; i < 4 * size_t(count); ++i) {
        // The lower bound is applied first, with the constant as second operand, the one that the
        // SSE min and max instructions return for NaN. Swapping the two steps would send NaN to
        // the positive end. Infinities become the largest finite half.
        const f32 x = VxMinPs(VxMaxPs(s[i], -65504.0f), 65504.0f);
        const u32 bits = std::bit_cast<u32>(x);
        const u32 sign = (bits & 0x80000000u) >> 16;
        const u32 absBits = bits & 0x7FFFFFFFu;
        const f32 a = std::bit_cast<f32>(absBits);
        u32 magnitude;
        if (a < 6.103515625e-05f) {
            // Below 2^-14 the result is a denormal half, counted in steps of 2^-24, which is also
            // the spacing of floats from 0.5 to 1. An input of 2^-24 gives 0x3F000001, so the
            // magnitude is 1. An input that rounds up to 2^-14 gives 0x400, the smallest normal
            // half, without a special case.
            magnitude = std::bit_cast<u32>(a + 0.5f) - 0x3F000000u;
        } else {
            // Moves the exponent bias from 127 to 15; bits carried above the half's 15 are masked
            // off below. For 1.0, 0x3F800000 becomes 0x87800000, and the shift and mask leave
            // 0x3C00.
            u32 u = absBits + 0x48000000u;
            // Adds just under half of the 13 dropped bits, plus one when the kept value is odd, so
            // ties go to even. A dropped part of 0x1000 reaches 0x1FFF on an even value and does
            // not carry, but reaches 0x2000 on an odd one and does.
            u = u + 0x0FFFu + ((u >> 13) & 1u);
            magnitude = (u >> 13) & 0x7FFFu;
        }
        d[i] = u16(magnitude | sign);
    }
}

void VxConvertF16ToF32_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u16* s = static_cast<const u16*>(in);
    f32* d = static_cast<f32*>(out);
    for (size_t i = 0; i < 8 * size_t(count); ++i) d[i] = HalfToFloat(s[i]);
}

void VxConvertF16ToU8_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u16* s = static_cast<const u16*>(in);
    u8* d = static_cast<u8*>(out);
    // The scale and the upper limit are fixed here because 8-bit output has one maximum. The
    // 16-bit version takes them from params, since its maximum depends on the number of
    // significant bits.
    for (size_t i = 0; i < 8 * size_t(count); ++i) d[i] = VxFloatToU8Lane(HalfToFloat(s[i]), 255.0f, 1.0f);
}

void VxConvertF16ToU16_Ref(void* out, const void* in, u32 count, const void* params) {
    const u16* s = static_cast<const u16*>(in);
    u16* d = static_cast<u16*>(out);
    for (size_t i = 0; i < 8 * size_t(count); ++i) d[i] = VxFloatToU16Lane(HalfToFloat(s[i]), Lane(params, 0, i), Lane(params, 1, i));
}

void VxConvertU8ToF16_Ref(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u16* d = static_cast<u16*>(out);
    // Multiplying by the rounded reciprocal can differ in the last bit from dividing by 255, so a
    // build has to multiply by the same constant to match.
    const f32 scale = f32(1.0 / 255.0);
    for (size_t i = 0; i < 16 * size_t(count); ++i) d[i] = FloatToHalf(f32(s[i]) * scale);
}

void VxConvertU16ToF16_Ref(void* out, const void* in, u32 count, const void* params) {
    const u16* s = static_cast<const u16*>(in);
    u16* d = static_cast<u16*>(out);
    for (size_t i = 0; i < 8 * size_t(count); ++i) d[i] = FloatToHalf(f32(s[i]) * Lane(params, 0, i));
}

// The index is one byte, so the table needs 256 entries to cover every input.
void VxLookupU8ToU16(void* out, const void* in, u32 count, const void* params) {
    const u16* table = static_cast<const u16*>(TableOf(params));
    const u8* s = static_cast<const u8*>(in);
    u16* d = static_cast<u16*>(out);
    for (size_t i = 0; i < 16 * size_t(count); ++i) d[i] = table[s[i]];
}

// Indexes and entries are moved as bytes: the table kernels accept any
// alignment (caller memory on the export and import paths).
void VxLookupU16ToU8(void* out, const void* in, u32 count, const void* params) {
    const u8* table = static_cast<const u8*>(TableOf(params));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t i = 0; i < 8 * size_t(count); ++i) {
        u16 v;
        std::memcpy(&v, s + 2 * i, 2);
        // No bounds check: any 16-bit value can turn up as an index, so the table needs all 65536
        // entries.
        d[i] = table[v];
    }
}

void VxLookupU16ToU16(void* out, const void* in, u32 count, const void* params) {
    const u16* table = static_cast<const u16*>(TableOf(params));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t i = 0; i < 8 * size_t(count); ++i) {
        u16 v;
        std::memcpy(&v, s + 2 * i, 2);
        std::memcpy(d + 2 * i, &table[v], 2);
    }
}

// Four entries are gathered and stored together: one 16-byte store per
// four lookups instead of four 4-byte ones.
void VxLookupU16ToU32(void* out, const void* in, u32 count, const void* params) {
    const u32* table = static_cast<const u32*>(TableOf(params));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // Two groups of four make up one 16-byte source unit, giving 32 bytes of output. As the output
    // is twice the size of the input, out must not be the same buffer as in: the first store would
    // overwrite indexes not yet read.
    for (size_t g = 0; g < 2 * size_t(count); ++g, s += 8, d += 16) {
        u16 v[4];
        std::memcpy(v, s, 8);
        const u32 e[4] = {table[v[0]], table[v[1]], table[v[2]], table[v[3]]};
        std::memcpy(d, e, 16);
    }
}

// ---------------------------------------------------------------- selection

PFVxOpKernel SelectConvertU8ToF32(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512F)) return VxConvertU8ToF32_AVX512;
    if (cpu.Has(eVxAVX2)) return VxConvertU8ToF32_AVX2;
    if (cpu.Has(eVxAVX)) return VxConvertU8ToF32_AVX;
    if (cpu.Has(eVxSSE41)) return VxConvertU8ToF32_SSE41;
    return VxConvertU8ToF32_SSE2;
}

PFVxOpKernel SelectConvertU16ToF32(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512F)) return VxConvertU16ToF32_AVX512;
    if (cpu.Has(eVxAVX2)) return VxConvertU16ToF32_AVX2;
    if (cpu.Has(eVxAVX)) return VxConvertU16ToF32_AVX;
    return VxConvertU16ToF32_SSE2;
}

PFVxOpKernel SelectConvertF32ToU8(const CVxCPUInfo& cpu) {
    // Needs AVX-512BW although the kernel name says only AVX512. A CPU with just the F subset
    // falls through to the AVX2 build.
    if (cpu.Has(eVxAVX512BW)) return VxConvertF32ToU8_AVX512;
    if (cpu.Has(eVxAVX2)) return VxConvertF32ToU8_AVX2;
    if (cpu.Has(eVxAVX)) return VxConvertF32ToU8_AVX;
    return VxConvertF32ToU8_SSE2;
}

PFVxOpKernel SelectConvertF32ToU16(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512BW)) return VxConvertF32ToU16_AVX512;
    if (cpu.Has(eVxAVX2)) return VxConvertF32ToU16_AVX2;
    if (cpu.Has(eVxAVX)) return VxConvertF32ToU16_AVX;
    if (cpu.Has(eVxSSE41)) return VxConvertF32ToU16_SSE41;
    if (cpu.Has(eVxSSSE3)) return VxConvertF32ToU16_SSSE3;
    return VxConvertF32ToU16_SSE2;
}

PFVxOpKernel SelectConvertU8ToU16(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512BW)) return VxConvertU8ToU16_AVX512;
    if (cpu.Has(eVxAVX2)) return VxConvertU8ToU16_AVX2;
    return VxConvertU8ToU16_SSE2;
}

PFVxOpKernel SelectWidenU16(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512BW)) return VxWidenU16_AVX512;
    if (cpu.Has(eVxAVX2)) return VxWidenU16_AVX2;
    return VxWidenU16_SSE2;
}

PFVxOpKernel SelectNarrowU16(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512BW)) return VxNarrowU16_AVX512;
    if (cpu.Has(eVxAVX2)) return VxNarrowU16_AVX2;
    return VxNarrowU16_SSE2;
}

PFVxOpKernel SelectConvertU16ToU8(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512BW)) return VxConvertU16ToU8_AVX512;
    if (cpu.Has(eVxAVX2)) return VxConvertU16ToU8_AVX2;
    return VxConvertU16ToU8_SSE2;
}

// This is the one conversion involving half without a table fallback: a 32-bit float is too wide
// to index a table, so CPUs without F16C get the integer method in SSE4.1 or SSE2.
PFVxOpKernel SelectConvertF32ToF16(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512F)) return VxConvertF32ToF16_AVX512;
    if (cpu.Has(eVxF16C)) return VxConvertF32ToF16_F16C;
    if (cpu.Has(eVxSSE41)) return VxConvertF32ToF16_SSE41;
    return VxConvertF32ToF16_SSE2;
}

PFVxOpKernel SelectConvertF16ToF32(const CVxCPUInfo& cpu) {
    // F16C is tested before anything wider, so a feature set that lacks it gets the table even if
    // it lists AVX-512. The caller then has to put a table address in slot 0, which the direct
    // kernels do not expect.
    if (!cpu.Has(eVxF16C)) return VxLookupU16ToU32;
    if (cpu.Has(eVxAVX512F)) return VxConvertF16ToF32_AVX512;
    return VxConvertF16ToF32_F16C;
}

PFVxOpKernel SelectConvertF16ToU8(const CVxCPUInfo& cpu) {
    if (!cpu.Has(eVxF16C)) return VxLookupU16ToU8;
    if (cpu.Has(eVxAVX512BW)) return VxConvertF16ToU8_AVX512;
    if (cpu.Has(eVxAVX2)) return VxConvertF16ToU8_AVX2;
    return VxConvertF16ToU8_F16C;
}

PFVxOpKernel SelectConvertF16ToU16(const CVxCPUInfo& cpu) {
    // The same table kernel also serves 16-bit to half, so the direction depends entirely on the
    // table's contents.
    if (!cpu.Has(eVxF16C)) return VxLookupU16ToU16;
    if (cpu.Has(eVxAVX512BW)) return VxConvertF16ToU16_AVX512;
    if (cpu.Has(eVxAVX2)) return VxConvertF16ToU16_AVX2;
    return VxConvertF16ToU16_F16C;
}

PFVxOpKernel SelectConvertU8ToF16(const CVxCPUInfo& cpu) {
    // With 8-bit input the table path needs only 256 entries, against 65536 for the 16-bit
    // sources.
    if (!cpu.Has(eVxF16C)) return VxLookupU8ToU16;
    if (cpu.Has(eVxAVX512F)) return VxConvertU8ToF16_AVX512;
    if (cpu.Has(eVxAVX2)) return VxConvertU8ToF16_AVX2;
    return VxConvertU8ToF16_F16C;
}

PFVxOpKernel SelectConvertU16ToF16(const CVxCPUInfo& cpu) {
    if (!cpu.Has(eVxF16C)) return VxLookupU16ToU16;
    if (cpu.Has(eVxAVX512F)) return VxConvertU16ToF16_AVX512;
    if (cpu.Has(eVxAVX2)) return VxConvertU16ToF16_AVX2;
    return VxConvertU16ToF16_F16C;
}

// Compares kernel addresses, so a new table kernel has to be added to this list as well as to a
// selection; otherwise callers would not know that it needs a table.
bool IsSampleTableKernel(PFVxOpKernel kernel) {
    return kernel == VxLookupU8ToU16 || kernel == VxLookupU16ToU8 || kernel == VxLookupU16ToU16 || kernel == VxLookupU16ToU32;
}

VX_NAMESPACE_END

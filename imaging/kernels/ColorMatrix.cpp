// Scalar twins of the colour matrix, lookup, gain/offset and fill kernels,
// the parameter layouts of the matrix builds, the three-channel table
// kernel and the selection of builds.
#include "imaging/kernels/ColorMatrix.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/SampleConvert.h"
#include "imaging/kernels/VxOpKernel.h"

// Computes colour matrices, table lookups, gain and offset, and fills in plain scalar code, writes
// the parameter area that kernels read, and chooses the kernel for a processor. The parameter
// layout depends on the kernel, so a caller selects the kernel first, asks which layout it takes,
// fills params with that layout and then runs rows. The scalar matrices read only the SSE2
// layouts, whichever order of rounding they imitate.
VX_NAMESPACE_BEGIN

namespace {

// Slot and lane address one 32-bit value: slot 2, lane 3 is byte 44. The copy puts no alignment
// demand on params.
inline void PutF(void* params, u32 slot, u32 lane, f32 v) { std::memcpy(static_cast<u8*>(params) + 16 * slot + 4 * lane, &v, 4); }
inline void PutU(void* params, u32 slot, u32 lane, u32 v) { std::memcpy(static_cast<u8*>(params) + 16 * slot + 4 * lane, &v, 4); }

// The order shows in the rounding: products 1e8, 1, -1e8 and 0 add up to 1 with kSSE2 but to 0
// with kPairwise, where the 1 is lost against 1e8.
enum class Sum { kSSE2, kPairwise, kFused };

// Interleaved matrix over the SSE2 layout, with the given order of sums.
void MatrixRGBA(void* out, const void* in, u32 count, const void* params, Sum sum) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    f32 w[4][4];
    u32 keep[4], unit[4];
    for (u32 j = 0; j < 4; ++j) {
        for (u32 k = 0; k < 4; ++k) w[j][k] = VxParamF32(params, j, k);
        keep[j] = VxParamU32(params, 4, j);
        unit[j] = VxParamU32(params, 5, j);
    }
    for (size_t p = 0; p < count; ++p) {
        // The pixel is copied out before its result is stored, so out may equal in.
        u32 src[4];
        std::memcpy(src, s + 16 * p, 16);
        f32 q[4];
        // The alpha lane is masked to zero and receives the bits of 1.0, which turns that column
        // of the matrix into a constant offset. The pixel (0.5, 0.25, 0, 0.7) with row (2, 0, 0,
        // 0.1) and alpha in lane 3 gives 1.1.
        for (u32 k = 0; k < 4; ++k) q[k] = std::bit_cast<f32>((src[k] & keep[k]) | unit[k]);
        u32 res[4];
        for (u32 j = 0; j < 4; ++j) {
            f32 v;
            const f32 p0 = q[0] * w[j][0], p1 = q[1] * w[j][1], p2 = q[2] * w[j][2], p3 = q[3] * w[j][3];
            if (sum == Sum::kSSE2) {
                v = (p0 + p2) + (p1 + p3);
            } else if (sum == Sum::kPairwise) {
                v = (p0 + p1) + (p2 + p3);
            } else {
                v = std::fma(q[3], w[j][3], std::fma(q[2], w[j][2], std::fma(q[1], w[j][1], p0)));
            }
            // Where the mask is clear the source bits pass through untouched, so even a NaN
            // payload in alpha survives.
            res[j] = (std::bit_cast<u32>(v) & keep[j]) | (src[j] & ~keep[j]);
        }
        std::memcpy(d + 16 * p, res, 16);
    }
}

// Planar matrix over the SSE2 layout: e4..e11 in slots 0-7, e0..e3 in 8-11.
void MatrixPlanar(void* out, const void* in, u32 count, const void* params, bool fused, bool twoOutputs) {
    const f32* const* src = static_cast<const f32* const*>(in);
    f32* const* dst = static_cast<f32* const*>(out);
    f32 e[12];
    // Rows 1 and 2 come first in params, so the two-output form needs nothing beyond slot 7. Each
    // slot repeats its element, and lane 0 is enough here.
    for (u32 i = 0; i < 8; ++i) e[4 + i] = VxParamF32(params, i, 0);
    for (u32 i = 0; i < 4; ++i) e[i] = twoOutputs ? 0.0f : VxParamF32(params, 8 + i, 0);
    const u32 first = twoOutputs ? 1 : 0;
    for (size_t i = 0; i < 4 * size_t(count); ++i) {
        const f32 r = src[0][i], g = src[1][i], b = src[2][i];
        f32 v[3];
        for (u32 row = first; row < 3; ++row) {
            const f32* m = e + 4 * row;
            // The fused form rounds four times and the plain one six, so their results can differ
            // in the last bits.
            v[row] = fused ? std::fma(r, m[0], b * m[2]) + std::fma(g, m[1], m[3]) : (r * m[0] + b * m[2]) + (g * m[1] + m[3]);
        }
        // With two outputs, row 1 goes to dst[0] and row 2 to dst[1]; dst[2] is never touched.
        for (u32 row = first; row < 3; ++row) dst[row - first][i] = v[row];
    }
}

void GainOffset(void* out, const void* in, u32 count, const void* params, bool fused) {
    const f32* s = static_cast<const f32*>(in);
    f32* d = static_cast<f32*>(out);
    for (size_t i = 0; i < 4 * size_t(count); ++i) {
        const f32 g = VxParamF32(params, 0, u32(i & 3)), o = VxParamF32(params, 1, u32(i & 3));
        d[i] = fused ? std::fma(s[i], g, o) : s[i] * g + o;
    }
}

// Reads back the address that VxLayOutLookupParams stored. Only the pointer is kept, so the table
// must outlive the use of params.
inline const u32* TableOf(const void* params) {
    u64 a;
    std::memcpy(&a, params, 8);
    return reinterpret_cast<const u32*>(static_cast<uintptr_t>(a));
}

}  // namespace

void VxMatrixRGBA_Ref(void* out, const void* in, u32 count, const void* params) { MatrixRGBA(out, in, count, params, Sum::kSSE2); }
void VxMatrixRGBAPairwise_Ref(void* out, const void* in, u32 count, const void* params) {
    MatrixRGBA(out, in, count, params, Sum::kPairwise);
}
void VxMatrixRGBAFused_Ref(void* out, const void* in, u32 count, const void* params) { MatrixRGBA(out, in, count, params, Sum::kFused); }

void VxLayOutMatrixParams(EVxMatrixLayout layout, const f32 w[4][4], u32 alphaPosition, void* params) {
    // Needs 256 writable bytes; slots that a layout leaves unused stay zero.
    std::memset(params, 0, 256);
    const u32 a = alphaPosition & 3;
    auto row = [&](u32 slot, u32 j) {
        for (u32 k = 0; k < 4; ++k) PutF(params, slot, k, w[j][k]);
    };
    // For alpha position 3 the mask is three lanes of ones and a zero lane, and the unit vector
    // below is (0, 0, 0, 1).
    auto keep = [&](u32 slot) {
        for (u32 k = 0; k < 4; ++k) PutU(params, slot, k, k == a ? 0u : 0xFFFFFFFFu);
    };
    auto unit = [&](u32 slot) {
        for (u32 k = 0; k < 4; ++k) PutF(params, slot, k, k == a ? 1.0f : 0.0f);
    };
    switch (layout) {
        case eVxMatrixLayoutSSE2:
            for (u32 j = 0; j < 4; ++j) row(j, j);
            keep(4);
            unit(5);
            break;
        // Alpha position is ignored here: there is no mask or unit vector, which is why
        // SelectMatrixRGBA offers this kernel only for orders that pass AlphaLastOrder.
        case eVxMatrixLayoutSSE41:
            for (u32 j = 0; j < 3; ++j) row(j, j);
            for (u32 k = 0; k < 4; ++k) PutF(params, 3, k, 1.0f);
            break;
        case eVxMatrixLayoutAVX:
            for (u32 j = 0; j < 3; ++j) {
                // Each row fills two neighbouring slots, giving 32 bytes with the same row in both
                // halves; row 1 takes slots 2 and 3.
                row(2 * j, j);
                row(2 * j + 1, j);
            }
            row(6, 3);
            keep(7);
            unit(8);
            break;
        case eVxMatrixLayoutAVX512:
            for (u32 j = 0; j < 4; ++j) row(j, j);
            keep(4);
            break;
    }
}

// Kernels not named here, the SSE3 one and the scalar twins included, get the SSE2 layout.
EVxMatrixLayout VxMatrixLayoutOf(PFVxOpKernel kernel) {
    if (kernel == VxMatrixRGBA_SSE41) return eVxMatrixLayoutSSE41;
    if (kernel == VxMatrixRGBA_AVX) return eVxMatrixLayoutAVX;
    if (kernel == VxMatrixRGBA_AVX512) return eVxMatrixLayoutAVX512;
    return eVxMatrixLayoutSSE2;
}

void VxMatrixPlanar_Ref(void* out, const void* in, u32 count, const void* params) { MatrixPlanar(out, in, count, params, false, false); }
void VxMatrixPlanarFused_Ref(void* out, const void* in, u32 count, const void* params) {
    MatrixPlanar(out, in, count, params, true, false);
}
void VxMatrixPlanar2_Ref(void* out, const void* in, u32 count, const void* params) { MatrixPlanar(out, in, count, params, false, true); }
void VxMatrixPlanar2Fused_Ref(void* out, const void* in, u32 count, const void* params) {
    MatrixPlanar(out, in, count, params, true, true);
}

void VxLayOutPlanarMatrixParams(bool wide, bool twoOutputs, const f32 e[12], void* params) {
    std::memset(params, 0, 256);
    auto fill = [&](u32 slot, f32 v) {
        for (u32 k = 0; k < 4; ++k) PutF(params, slot, k, v);
    };
    for (u32 i = 0; i < 8; ++i) fill(i, e[4 + i]);
    // Row 0 is not computed in this form, so slots 8 and up stay zero.
    if (twoOutputs) return;
    if (!wide) {
        for (u32 i = 0; i < 4; ++i) fill(8 + i, e[i]);
        return;
    }
    // From slot 9 on this departs from the SSE2 layout: slot 9 holds e0 again instead of e1.
    // Params filled this way therefore cannot be given to the scalar twins.
    fill(8, e[0]);
    fill(9, e[0]);
    fill(10, e[1]);
    fill(11, e[1]);
    fill(12, e[2]);
    fill(13, e[3]);
}

void VxLookupU16ToU32x3(void* out, const void* in, u32 count, const void* params) {
    const u32* table = TableOf(params);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    // Each unit holds two groups of four samples, and output is twice the size of input: 3 units
    // read 48 bytes and write 96. Writing would overtake reading if both shared a buffer.
    for (size_t g = 0; g < 2 * size_t(count); ++g, s += 8, d += 16) {
        u16 v[4];
        std::memcpy(v, s, 8);
        // There is no range check, so the table needs an entry for every sample value that occurs
        // in the first three channels, up to 65536 entries. The fourth sample is not used as an
        // index.
        const u32 e[4] = {table[v[0]], table[v[1]], table[v[2]], 0u};
        std::memcpy(d, e, 16);
    }
}

void VxGainOffsetF32_Ref(void* out, const void* in, u32 count, const void* params) { GainOffset(out, in, count, params, false); }
void VxGainOffsetF32Fused_Ref(void* out, const void* in, u32 count, const void* params) { GainOffset(out, in, count, params, true); }

void VxFillMasked_Ref(void* out, const void* in, u32 count, const void* params) {
    const u8* s = static_cast<const u8*>(in);
    const u8* p = static_cast<const u8*>(params);
    u8* d = static_cast<u8*>(out);
    // Slot 1 selects the bits to keep and slot 0 the bits to set: 0xAB with mask 0x0F and value
    // 0x30 gives 0x3B.
    for (size_t i = 0; i < 16 * size_t(count); ++i) d[i] = u8((s[i] & p[16 + (i & 15)]) | p[i & 15]);
}

void VxFill_Ref(void* out, const void* /*in*/, u32 count, const void* params) {
    u8* d = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u) std::memcpy(d + 16 * u, params, 16);
}

// ---------------------------------------------------------------- selection

namespace {
inline bool AlphaLastOrder(u32 order) { return order >= 1 && order <= 6; }
}  // namespace

PFVxOpKernel SelectMatrixRGBA(const CVxCPUInfo& cpu, u32 sourceOrder, u32 destinationOrder) {
    // With AVX the channel orders play no part, since these two layouts carry the alpha position
    // in their masks.
    if (cpu.Has(eVxAVX)) return cpu.Has(eVxAVX512DQ) ? VxMatrixRGBA_AVX512 : VxMatrixRGBA_AVX;
    if (cpu.Has(eVxSSE41) && AlphaLastOrder(sourceOrder) && AlphaLastOrder(destinationOrder) && !cpu.bXOPFMA4OrRDRANDWithoutAVX)
        return VxMatrixRGBA_SSE41;
    // The SSE2 and SSE3 kernels share a layout but not an order of sums, so this choice can change
    // the last bits of a result.
    if (cpu.Has(eVxSSE3) && !cpu.bSSSE3WithoutSSE4) return VxMatrixRGBA_SSE3;
    return VxMatrixRGBA_SSE2;
}

PFVxOpKernel SelectMatrixPlanar(const CVxCPUInfo& cpu, bool twoOutputs) {
    // Leaving early here means that the FMA kernels are returned only when AVX is present too.
    if (!cpu.Has(eVxAVX)) return twoOutputs ? VxMatrixPlanar2_SSE2 : VxMatrixPlanar_SSE2;
    if (cpu.Has(eVxAVX512F)) return twoOutputs ? VxMatrixPlanar2_AVX512 : VxMatrixPlanar_AVX512;
    if (cpu.Has(eVxFMA)) return twoOutputs ? VxMatrixPlanar2_FMA : VxMatrixPlanar_FMA;
    return twoOutputs ? VxMatrixPlanar2_AVX : VxMatrixPlanar_AVX;
}

PFVxOpKernel SelectLookupU16ToU32(const CVxCPUInfo& cpu, bool threeChannels) {
    // The channel count is not needed for the gather kernels, which take it from the lane enables
    // in params; the scalar ones are separate functions.
    if (cpu.Has(eVxAVX2)) return cpu.Has(eVxAVX512DQ) ? VxLookupU16ToU32_AVX512 : VxLookupU16ToU32_AVX2;
    return threeChannels ? VxLookupU16ToU32x3 : VxLookupU16ToU32;
}

PFVxOpKernel SelectGainOffsetF32(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512F)) return VxGainOffsetF32_AVX512;
    if (cpu.Has(eVxFMA)) return VxGainOffsetF32_FMA;
    if (cpu.Has(eVxAVX)) return VxGainOffsetF32_AVX;
    return VxGainOffsetF32_SSE2;
}

PFVxOpKernel SelectFill(const CVxCPUInfo& cpu, bool masked) {
    if (masked) {
        if (cpu.Has(eVxAVX512F)) return VxFillMasked_AVX512;
        if (cpu.Has(eVxAVX)) return VxFillMasked_AVX;
        return VxFillMasked_SSE2;
    }
    if (cpu.Has(eVxAVX512F)) return VxFill_AVX512;
    // The processor flag rules out only the plain AVX fill; the masked one above does not consult
    // it.
    if (cpu.Has(eVxAVX) && !cpu.bFamily21FMA4Core) return VxFill_AVX;
    return VxFill_SSE2;
}

// Decided by exclusion, so pass it a kernel returned by SelectMatrixPlanar.
bool VxPlanarMatrixIsWide(PFVxOpKernel kernel) { return kernel != VxMatrixPlanar_SSE2 && kernel != VxMatrixPlanar2_SSE2; }

void VxLayOutLookupParams(const void* table, bool threeChannels, void* params) {
    std::memset(params, 0, 256);
    const u64 a = static_cast<u64>(reinterpret_cast<uintptr_t>(table));
    std::memcpy(params, &a, 8);
    // A gather looks at the top bit of each lane's mask, so 0x80000000 is enough to enable it.
    // VxLookupU16ToU32x3 reads only the address and ignores this slot.
    for (u32 k = 0; k < 4; ++k) PutU(params, 1, k, threeChannels && k == 3 ? 0u : 0x80000000u);
}

VX_NAMESPACE_END

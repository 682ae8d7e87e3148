// Builders of the conversion road: sample type, gain/offset, power,
// quantisation, matrix, lookup table and fill; and the quantise kernels.
#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/framebuffer/fast/detail/VxConversionTables.h"
#include "imaging/framebuffer/fast/detail/VxPixelOpBuilders.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/SampleConvert.h"
#include "imaging/kernels/SignedPower.h"

// Builds the recipes that change sample values and holds the two quantise kernels in full.
// Per-channel constants are first moved from channel order to stored position, so a kernel can
// work lane by lane without knowing the order. Conversions on processors without F16C read
// process-wide tables by address, and lookup recipes hold the address of the caller's table. The
// constants and their layout depend on the kernel, so the kernel choice and the slot contents have
// to change together.
VX_NAMESPACE_BEGIN

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

bool ValidType(u32 t) { return t >= 1 && t <= kVxSampleTypeLast; }
// Bits below the 16-bit kind's top: 12 - t for 8-bit results and sources.
u32 ShiftTo8(u32 t) { return 12 - t; }

void SetFloats(Recipe* r, u32 slot, const f32 v[4]) {
    u8 b[16];
    std::memcpy(b, v, 16);
    r->SetParamBytes(slot, b);
}

// slot 0: four floats scale x gain[c].
void SetScale(Recipe* r, f32 scale, const f32* gains) {
    f32 s[4];
    for (u32 c = 0; c < 4; ++c) s[c] = gains ? scale * gains[c] : scale;
    SetFloats(r, 0, s);
}

// Shift-and-fill widening by k bits.
void SetWiden(Recipe* r, u32 k) {
    // For k = 8 the fill mask is 255 and the shift 8, for k = 2 they are 3 and 2; k = 0 gives mask
    // 0 and shift 0, so nothing is filled in.
    r->SetParamU16(0, u16((1u << k) - 1));
    r->SetParamU64(1, k);
    r->SetParamU16(2, 1);
}

// Slot 0 gets the table's address, not its contents; the table lives until the process ends, so
// the recipe has nothing to release. False means that the type has no table or memory ran out, and
// the recipe must then be discarded.
bool SetTable(Recipe* r, EVxConversionTable kind, u32 type, bool unaligned) {
    const void* t = VxConversionTable(kind, type);
    if (!t) return false;
    r->SetParamU64(0, u64(reinterpret_cast<uintptr_t>(t)));
    if (unaligned) r->m_Flags[Recipe::kUnalignedSource] = 1;
    return true;
}

void SetUnits(Recipe* r, u32 in, u32 out) {
    r->m_uInputUnits = in;
    r->m_uOutputUnits = out;
}

// Stored position of each channel of a four-channel order; false otherwise.
bool PositionsOf(u32 order, u32 pos[4]) {
    // Inverts the table row, which lists the channel stored at each position: 2, 1, 0, 3 gives
    // pos[0] = 2 and pos[2] = 0. When false is returned pos is not written and must not be read.
    if (order < 1 || order > 24) return false;
    for (u32 p = 0; p < 4; ++p) pos[ChannelOrderTable[order][p]] = p;
    return true;
}

// The four-channel form of an order: 1 to 24 as they are, the three-channel
// orders 25 to 30 as 1 to 6.
u32 FourChannelOrder(u32 order) {
    // Order 27 becomes 3; a number outside 1 to 30 becomes 0, which PositionsOf then refuses.
    if (order >= 1 && order <= 24) return order;
    if (order >= 25 && order <= 30) return order - 24;
    return 0;
}

// Sample type: fills r, false when the pair has no kernel.
bool BuildSampleType(Recipe* r, u32 s, u32 t, const f32* gains, const CVxCPUInfo& cpu) {
    const bool f16c = cpu.Has(eVxF16C);
    if (s == kVxSampleU8) {
        if (t == kVxSampleF32) {
            SetUnits(r, 2, 8);
            r->m_pKernel = SelectConvertU8ToF32(cpu);
            // Gains are folded into the scale only where an integer source becomes 32-bit float;
            // the other pairs ignore them. A null gains pointer means the plain scale in all four
            // lanes.
            SetScale(r, f32(1.0 / 255.0), gains);
            return true;
        }
        if (t == kVxSampleF16) {
            SetUnits(r, 2, 4);
            r->m_pKernel = SelectConvertU8ToF16(cpu);
            // With F16C slot 0 is left alone and no table is built; without it the conversion
            // depends on the table, so a failed table fails the whole pair.
            return f16c || SetTable(r, eVxTableByteToHalf, 0, true);
        }
        SetUnits(r, 2, 4);
        r->m_pKernel = SelectConvertU8ToU16(cpu);
        // Going to type 10 widens by 12 - 10 = 2 bits, going to type 4 by 8.
        SetWiden(r, ShiftTo8(t));
        return true;
    }
    if (s == kVxSampleF32) {
        if (t == kVxSampleU8) {
            SetUnits(r, 8, 2);
            r->m_pKernel = SelectConvertF32ToU8(cpu);
            r->SetParamFloat(0, 255.0f);
            r->SetParamFloat(1, 1.0f);
            return true;
        }
        if (t == kVxSampleF16) {
            SetUnits(r, 8, 4);
            r->m_pKernel = SelectConvertF32ToF16(cpu);
            return true;
        }
        // The largest code is the scale of this conversion, so a type without a code range has to
        // be refused.
        if (CVxFastFrameBuffer::MaxCodeValue(t) == 0) return false;
        SetUnits(r, 8, 4);
        r->m_pKernel = SelectConvertF32ToU16(cpu);
        r->SetParamFloat(0, f32(CVxFastFrameBuffer::MaxCodeValue(t)));
        r->SetParamFloat(1, 1.0f);
        return true;
    }
    if (s == kVxSampleF16) {
        if (t == kVxSampleU8) {
            SetUnits(r, 4, 2);
            r->m_pKernel = SelectConvertF16ToU8(cpu);
            return f16c || SetTable(r, eVxTableHalfTo8Bit, 0, true);
        }
        if (t == kVxSampleF32) {
            SetUnits(r, 4, 8);
            r->m_pKernel = SelectConvertF16ToF32(cpu);
            // The one table conversion that leaves the unaligned-source flag clear.
            return f16c || SetTable(r, eVxTableHalfToFloat, 0, false);
        }
        if (CVxFastFrameBuffer::MaxCodeValue(t) == 0) return false;
        SetUnits(r, 4, 4);
        r->m_pKernel = SelectConvertF16ToU16(cpu);
        if (!f16c) return SetTable(r, eVxTableHalfToCode, t, true);
        r->SetParamFloat(0, f32(CVxFastFrameBuffer::MaxCodeValue(t)));
        r->SetParamFloat(1, 1.0f);
        return true;
    }
    // 16-bit kinds.
    if (t == kVxSampleU8) {
        // Sources of type U8, F32 and F16 have all returned above, so s is a 16-bit integer kind
        // from here on. Type 10 is shifted down by 2 bits, type 4 by 8.
        SetUnits(r, 4, 2);
        r->m_pKernel = SelectConvertU16ToU8(cpu);
        r->SetParamU64(0, ShiftTo8(s));
        return true;
    }
    if (t == kVxSampleF32 || t == kVxSampleF16) {
        const u32 max = CVxFastFrameBuffer::MaxCodeValue(s);
        // Stops a type without a code range before 1.0 / max would divide by zero.
        if (max == 0) return false;
        if (t == kVxSampleF32) {
            SetUnits(r, 4, 8);
            r->m_pKernel = SelectConvertU16ToF32(cpu);
            SetScale(r, f32(1.0 / max), gains);
            return true;
        }
        SetUnits(r, 4, 4);
        r->m_pKernel = SelectConvertU16ToF16(cpu);
        if (!f16c) return SetTable(r, eVxTableCodeToHalf, s, true);
        r->SetParamFloat(0, f32(1.0 / max));
        return true;
    }
    SetUnits(r, 4, 4);
    // A higher type number means fewer bits: type 4 to type 10 narrows by 6, and the reverse
    // widens by 6. Equal types do not arrive here, because poMakeSampleTypeOp rejects them.
    if (t > s) {  // fewer bits
        r->m_pKernel = SelectNarrowU16(cpu);
        r->SetParamU64(0, t - s);
    } else {
        r->m_pKernel = SelectWidenU16(cpu);
        SetWiden(r, s - t);
    }
    return true;
}

}  // namespace

Recipe* poMakeSampleTypeOp(u32 sourceType, u32 targetType, const f32* gains, const CVxCPUInfo& cpu) {
    if (!ValidType(sourceType) || !ValidType(targetType) || sourceType == targetType) return nullptr;
    Recipe* r = Recipe::Create();
    if (!r) return nullptr;
    // The recipe exists before the pair is known to be supported, and BuildSampleType may have
    // filled part of it, so failure has to delete it here.
    if (!BuildSampleType(r, sourceType, targetType, gains, cpu)) {
        delete r;
        return nullptr;
    }
    return r;
}

Recipe* poMakeGainOffsetOp(u32 order, f32 g0, f32 o0, f32 g1, f32 o1, f32 g2, f32 o2, f32 g3, f32 o3, const CVxCPUInfo& cpu) {
    u32 pos[4];
    if (!PositionsOf(order, pos)) return nullptr;
    Recipe* r = Recipe::Create();
    if (!r) return nullptr;
    const f32 g[4] = {g0, g1, g2, g3}, o[4] = {o0, o1, o2, o3};
    f32 gs[4], os[4];
    for (u32 c = 0; c < 4; ++c) {
        // With a table row of 2, 1, 0, 3 the values g2 and o2 go to lane 0 and g0 and o0 to lane
        // 2, the places where those channels are stored.
        gs[pos[c]] = g[c];
        os[pos[c]] = o[c];
    }
    SetFloats(r, 0, gs);
    SetFloats(r, 1, os);
    SetUnits(r, 8, 8);
    r->m_pKernel = SelectGainOffsetF32(cpu);
    return r;
}

Recipe* poMakePowerOp(u32 order, f32 p0, f32 p1, f32 p2, f32 p3, const CVxCPUInfo& cpu) {
    u32 pos[4];
    if (!PositionsOf(order, pos)) return nullptr;
    Recipe* r = Recipe::Create();
    if (!r) return nullptr;
    const f32 p[4] = {p0, p1, p2, p3};
    f32 ps[4];
    // The exponents are placed by stored position, in the same way as the gains in
    // poMakeGainOffsetOp.
    for (u32 c = 0; c < 4; ++c) ps[pos[c]] = p[c];
    SetFloats(r, 0, ps);
    SetUnits(r, 8, 8);
    r->m_pKernel = SelectPowF32(cpu);
    return r;
}

Recipe* poMakeQuantizeOp(f32 q, const CVxCPUInfo&) {
    Recipe* r = Recipe::Create();
    if (!r) return nullptr;
    // The kernel divides by q, so q must not be 0. The value is stored as given, and one kernel
    // serves every processor.
    r->SetParamFloat(0, q);
    SetUnits(r, 8, 8);
    r->m_pKernel = VxQuantizeFloatRow;
    return r;
}

Recipe* poMakeVideoQuantizeOp(f32 q, const CVxCPUInfo&) {
    Recipe* r = Recipe::Create();
    if (!r) return nullptr;
    r->SetParamFloat(0, q);
    SetUnits(r, 8, 8);
    r->m_pKernel = VxQuantizeVideo10Row;
    return r;
}

// m holds three rows of four in row-major order, with the offsets at m[3], m[7] and m[11], and is
// narrowed to single precision first. The planar form ignores both orders, since its channels are
// not interleaved, and the interleaved form ignores twoRows.
Recipe* poMakeMatrixOp(const f64 m[12], u32 sourceOrder, u32 targetOrder, bool planar, bool twoRows, const CVxCPUInfo& cpu) {
    if (!m) return nullptr;
    f32 e[12];
    for (u32 i = 0; i < 12; ++i) e[i] = f32(m[i]);
    if (planar) {
        Recipe* r = Recipe::Create();
        if (!r) return nullptr;
        r->m_pKernel = SelectMatrixPlanar(cpu, twoRows);
        // The parameter layout follows the kernel that was really selected, not the CPU flags:
        // everything except the two SSE2 kernels takes the wide layout.
        const bool wide = r->m_pKernel != VxMatrixPlanar_SSE2 && r->m_pKernel != VxMatrixPlanar2_SSE2;
        VxLayOutPlanarMatrixParams(wide, twoRows, e, r->m_pParams);
        r->m_Flags[Recipe::kAllPlanes] = 1;
        SetUnits(r, 8, 8);
        return r;
    }
    const u32 so = FourChannelOrder(sourceOrder), to = FourChannelOrder(targetOrder);
    u32 q[4], p[4];
    // An unknown order was mapped to 0 and ends here, before a recipe is allocated.
    if (!PositionsOf(so, q) || !PositionsOf(to, p)) return nullptr;
    Recipe* r = Recipe::Create();
    if (!r) return nullptr;
    // Rows are target positions, columns source positions; the offset goes to
    // the column of the source's fourth channel (which the kernel sets to 1).
    f32 w[4][4] = {};
    // Three rows are filled, so the row of the target's fourth channel stays zero. With source row
    // 0, 1, 2, 3 and target row 2, 1, 0, 3, the first offset e[3] lands in w[2][3].
    for (u32 row = 0; row < 3; ++row)
        for (u32 c = 0; c < 4; ++c) w[p[row]][q[c]] = e[4 * row + c];
    r->m_pKernel = SelectMatrixRGBA(cpu, so, to);
    // Has to follow the kernel selection, because the layout is derived from the kernel pointer;
    // q[3] names the offset column.
    VxLayOutMatrixParams(VxMatrixLayoutOf(r->m_pKernel), w, q[3], r->m_pParams);
    SetUnits(r, 8, 8);
    return r;
}

Recipe* poMakeLookupTableOp(const void* table, u32 entryBytes, bool threeChannels, const CVxCPUInfo& cpu) {
    if (!table || (entryBytes != 1 && entryBytes != 2 && entryBytes != 4)) return nullptr;
    if (threeChannels && entryBytes != 4) return nullptr;
    Recipe* r = Recipe::Create();
    if (!r) return nullptr;
    // Only the address is stored, so the caller's table must stay valid and in place for as long
    // as the recipe can run.
    r->SetParamU64(0, u64(reinterpret_cast<uintptr_t>(table)));
    if (entryBytes == 1) {
        SetUnits(r, 4, 2);
        r->m_pKernel = VxLookupU16ToU8;
        r->m_Flags[Recipe::kUnalignedSource] = 1;
    } else if (entryBytes == 2) {
        SetUnits(r, 4, 4);
        r->m_pKernel = VxLookupU16ToU16;
        r->m_Flags[Recipe::kUnalignedSource] = 1;
    } else {
        SetUnits(r, 4, 8);
        r->m_pKernel = SelectLookupU16ToU32(cpu, threeChannels);
        if (r->m_pKernel == VxLookupU16ToU32_AVX2 || r->m_pKernel == VxLookupU16ToU32_AVX512) {
            // An AVX2 gather loads just the lanes whose mask has its top bit set, so a 0 in the
            // fourth lane leaves that lane out for three-channel tables.
            const u32 lanes[4] = {0x80000000u, 0x80000000u, 0x80000000u, threeChannels ? 0u : 0x80000000u};
            u8 b[16];
            std::memcpy(b, lanes, 16);
            r->SetParamBytes(1, b);
        }
    }
    return r;
}

// Without a mask the result depends on the pattern alone, so the recipe is marked output-only.
// With a mask slot 1 is filled as well and that flag stays clear.
Recipe* poMakeFillOp(const u8 pattern[16], const u8* keepMask, const CVxCPUInfo& cpu) {
    if (!pattern) return nullptr;
    Recipe* r = Recipe::Create();
    if (!r) return nullptr;
    r->SetParamBytes(0, pattern);
    if (keepMask) {
        r->SetParamBytes(1, keepMask);
        r->m_pKernel = SelectFill(cpu, true);
    } else {
        r->m_pKernel = SelectFill(cpu, false);
        r->m_Flags[Recipe::kOutputOnly] = 1;
    }
    return r;
}

// ---------------------------------------------------------------- quantise kernels

namespace {

f32 SlotFloat(const void* params) {
    // Slot 0 lies at the start of the parameter block, where the quantise builders put q; memcpy
    // reads it without assuming alignment or type.
    f32 q;
    std::memcpy(&q, params, 4);
    return q;
}

// floor(x q + 0.5) / q: the product in single precision, the rest in double.
inline f32 Quantize(f32 x, f32 q) { return f32(std::floor(f64(x * q) + 0.5) / f64(q)); }

// floor of two doubles in SSE2: round to an integer by the 2^52 trick, step
// down where that rounded up; values of 2^52 and more (and NaN, inf) are
// integral already and pass.
inline __m128d Floor2(__m128d v) {
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128d big = _mm_set1_pd(4503599627370496.0);
    const __m128d a = _mm_and_pd(v, absMask);
    // The constant needs the sign of v: adding +2^52 to -2.5 would land below 2^52, where doubles
    // still hold halves, and the fraction would survive.
    const __m128d magic = _mm_or_pd(big, _mm_andnot_pd(absMask, v));  // copysign(2^52, v)
    __m128d r = _mm_sub_pd(_mm_add_pd(v, magic), magic);
    // 2.7 rounds to 3, which is above 2.7, so 1 comes off and leaves 2; -2.5 rounds to -2 and
    // steps down to -3. Reassociating the add and subtract before this line would cancel the
    // rounding.
    r = _mm_sub_pd(r, _mm_and_pd(_mm_cmpgt_pd(r, v), _mm_set1_pd(1.0)));
    const __m128d small = _mm_cmplt_pd(a, big);
    return _mm_or_pd(_mm_and_pd(small, r), _mm_andnot_pd(small, v));
}

}  // namespace

void VxQuantizeFloatRow(void* out, const void* in, u32 count, const void* params) {
    const f32 q = SlotFloat(params);
    const f32* s = static_cast<const f32*>(in);
    f32* d = static_cast<f32*>(out);
    const size_t n = 4 * size_t(count);
    const uintptr_t sb = reinterpret_cast<uintptr_t>(s), db = reinterpret_cast<uintptr_t>(d);
    // Compares the two byte ranges of 4 * n bytes. Equal pointers count as overlap, so an in-place
    // row takes the scalar loop, which stores each sample before it reads the next.
    const bool overlap = sb < db + 4 * n && db < sb + 4 * n;
    if (overlap) {
        for (size_t i = 0; i < n; ++i) d[i] = Quantize(s[i], q);
        return;
    }
    const __m128 qv = _mm_set1_ps(q);
    const __m128d qd = _mm_set1_pd(f64(q)), half = _mm_set1_pd(0.5);
    // n is a multiple of 4, so the vector loop needs no remainder loop.
    for (size_t i = 0; i < n; i += 4) {
        const __m128 p = _mm_mul_ps(_mm_loadu_ps(s + i), qv);
        // The product stays in single precision and the add, floor and division run in double, the
        // same split as in Quantize, so that both loops round alike.
        const __m128d lo = _mm_div_pd(Floor2(_mm_add_pd(_mm_cvtps_pd(p), half)), qd);
        // Moves the upper two products down, because the conversion to double reads only the lower
        // two floats.
        const __m128d hi = _mm_div_pd(Floor2(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(p, p)), half)), qd);
        _mm_storeu_ps(d + i, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
}

void VxQuantizeVideo10Row(void* out, const void* in, u32 count, const void* params) {
    const f32 q = SlotFloat(params);
    const f32* s = static_cast<const f32*>(in);
    f32* d = static_cast<f32*>(out);
    for (size_t px = 0; px < size_t(count); ++px) {
        const f32* a = s + 4 * px;
        f32* b = d + 4 * px;
        const f32 c2 = a[2];
        for (u32 k = 0; k < 2; ++k) {
            const f32 v = (224.0f * a[k] + 128.0f) * 4.0f;
            // Negative ties differ from the float kernel: std::round takes -2.5 to -3, where
            // floor(v + 0.5) gives -2.
            const f32 n = std::round(v);  // half away from zero
            b[k] = 0.5f - (940.0f - n) / q;
        }
        b[2] = c2;
    }
}

VX_NAMESPACE_END

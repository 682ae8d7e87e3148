// Scalar twins of the clamp and min/max kernels, and their selection.
#include "imaging/kernels/ClampMinMax.h"

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/kernels/ScalarLanes.h"

// Clamps samples and gathers minima and maxima one value at a time, giving the results the vector
// kernels are measured against, and picks the vector kernel for a sample type and processor. The
// clamps repeat their bounds along the row by masking the sample index, while the min/max pair
// feeds one shared loop through a small pixel reader. The selectors test the widest instruction
// set first and return vector builds, not the scalar functions here.
VX_NAMESPACE_BEGIN

namespace {

template <class T>
T Load(const void* p, u64 i) {
    T v;
    std::memcpy(&v, static_cast<const u8*>(p) + i * sizeof(T), sizeof(T));
    return v;
}
template <class T>
void Store(void* p, u64 i, T v) {
    std::memcpy(static_cast<u8*>(p) + i * sizeof(T), &v, sizeof(T));
}

template <class T>
T ClampInt(T x, T lo, T hi) {
    // The low bound is applied first: x = 4 with lo = 5 and hi = 3 makes m 5, and the result is 3.
    const T m = x > lo ? x : lo;
    return m < hi ? m : hi;
}

f32 ClampFloat(f32 x, f32 lo, f32 hi) { return VxMinPs(VxMaxPs(x, lo), hi); }

}  // namespace

void VxClampU8_Ref(void* out, const void* in, u32 count, const void* params) {
    // Byte 18 of the row takes its low bound from params byte 2 and its high bound from byte 18,
    // as slot 1 starts at 16.
    for (u64 i = 0; i < u64(count) * 16; ++i)
        Store<u8>(out, i, ClampInt(Load<u8>(in, i), Load<u8>(params, i & 15), Load<u8>(params, 16 + (i & 15))));
}

void VxClampU16_Ref(void* out, const void* in, u32 count, const void* params) {
    for (u64 i = 0; i < u64(count) * 8; ++i)
        Store<u16>(out, i, ClampInt(Load<u16>(in, i), Load<u16>(params, i & 7), Load<u16>(params, 8 + (i & 7))));
}

void VxClampF32_Ref(void* out, const void* in, u32 count, const void* params) {
    for (u64 i = 0; i < u64(count) * 4; ++i)
        Store<f32>(out, i, ClampFloat(Load<f32>(in, i), VxParamF32(params, 0, i & 3), VxParamF32(params, 1, i & 3)));
}

void VxClampF16_Ref(void* out, const void* in, u32 count, const void* params) {
    // The index wraps at 4 here, not at 8 as for 16-bit integers, because the bounds are floats
    // and a slot holds only four.
    for (u64 i = 0; i < u64(count) * 8; ++i) {
        const f32 x = HalfToFloat(Load<u16>(in, i));
        Store<u16>(out, i, FloatToHalf(ClampFloat(x, VxParamF32(params, 0, i & 3), VxParamF32(params, 1, i & 3))));
    }
}

namespace {

// pixel(j) gives channel c of input pixel j as a float.
template <class Pixel>
void MinMaxRef(float* acc, u64 pixels, Pixel pixel) {
    // Unsigned, so the row must have at least eight pixels.
    const u64 body = pixels - 8;
    for (u64 j = 0; j < pixels; ++j) {
        // With 12 pixels the body is 4: pixel 3 goes to float 4, pixel 4 to float 8 and pixel 11
        // to float 36. Maxima lie 40 floats higher, so the last one written is float 79.
        const u64 slot = j < body ? 4 * (j & 1) : 8 + 4 * (j - body);
        for (u32 c = 0; c < 4; ++c) {
            const f32 x = pixel(j, c);
            // The accumulator is read before it is written, so the caller must seed it. It stands
            // second in both calls so that a NaN sample leaves it alone.
            acc[slot + c] = VxMinPs(x, acc[slot + c]);
            acc[40 + slot + c] = VxMaxPs(x, acc[40 + slot + c]);
        }
    }
}

}  // namespace

void VxMinMaxF32_Ref(void* out, const void* in, u32 count, const void*) {
    MinMaxRef(static_cast<float*>(out), count, [in](u64 j, u32 c) { return Load<f32>(in, 4 * j + c); });
}

void VxMinMaxF16_Ref(void* out, const void* in, u32 count, const void*) {
    MinMaxRef(static_cast<float*>(out), u64(count) * 2, [in](u64 j, u32 c) { return HalfToFloat(Load<u16>(in, 4 * j + c)); });
}

PFVxOpKernel SelectClamp(u32 type, const CVxCPUInfo& cpu) {
    switch (type) {
        case 2:
            if (cpu.Has(eVxAVX512F)) return VxClampF32_AVX512;
            return cpu.Has(eVxAVX) ? VxClampF32_AVX : VxClampF32_SSE2;
        case 3:
            if (cpu.Has(eVxAVX512F)) return VxClampF16_AVX512;
            return cpu.Has(eVxF16C) ? VxClampF16_F16C : nullptr;
        case 1:
            if (cpu.Has(eVxAVX512BW)) return VxClampU8_AVX512BW;
            return cpu.Has(eVxAVX2) ? VxClampU8_AVX2 : VxClampU8_SSE2;
        // Every type other than 1, 2 and 3 lands here and is clamped as 16-bit integers.
        default:
            if (cpu.Has(eVxAVX512BW)) return VxClampU16_AVX512BW;
            if (cpu.Has(eVxAVX2)) return VxClampU16_AVX2;
            return cpu.Has(eVxSSE41) ? VxClampU16_SSE41 : VxClampU16_SSE2;
    }
}

PFVxOpKernel SelectMinMax(u32 type, const CVxCPUInfo& cpu) {
    if (type == 2) {
        if (cpu.Has(eVxAVX512DQ)) return VxMinMaxF32_AVX512;
        return cpu.Has(eVxAVX) ? VxMinMaxF32_AVX : VxMinMaxF32_SSE2;
    }
    if (type == 3) {
        if (cpu.Has(eVxAVX512DQ)) return VxMinMaxF16_AVX512;
        return cpu.Has(eVxF16C) ? VxMinMaxF16_F16C : nullptr;
    }
    return nullptr;
}

VX_NAMESPACE_END

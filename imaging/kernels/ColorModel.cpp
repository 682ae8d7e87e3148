// Scalar twins of the colour model kernels (exact quotients) and their
// selection.
#include "imaging/kernels/ColorModel.h"

#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

// Provides one-value-at-a-time versions of the colour conversions and picks the kernel to run for
// a target and CPU. SScalar gives the shared RGBToHLS template its arithmetic on plain floats, so
// the same algorithm serves scalar and vector builds. The selector returns vector builds only; the
// scalar ones have to be called by name.
VX_NAMESPACE_BEGIN

namespace {

struct SScalar {
    using F = float;
    using M = bool;
    static constexpr u32 kWidth = 1;
    static F Set(float v) { return v; }
    static F Load(const float* p) { return *p; }
    static void Store(float* p, F v) { *p = v; }
    static F Add(F a, F b) { return a + b; }
    static F Sub(F a, F b) { return a - b; }
    static F Mul(F a, F b) { return a * b; }
    // Returns b when either value is NaN, as the x86 max instruction does.
    static F Max(F a, F b) { return a > b ? a : b; }
    static F Min(F a, F b) { return a < b ? a : b; }
    static F Recip(F a) { return 1.0f / a; }
    static F Floor(F a) { return std::floor(a); }
    static M Greater(F a, F b) { return a > b; }
    static M Equal(F a, F b) { return a == b; }
    static F Blend(F a, F b, M m) { return m ? b : a; }
};

}  // namespace

VX_NAMESPACE_END

#include "imaging/kernels/ColorModel.inc"

VX_NAMESPACE_BEGIN

void VxRGBToHLSPlanes_Ref(void* out, const void* in, u32 count, const void*) { color_model::RGBToHLS<SScalar, true>(out, in, count); }
void VxRGBToHSPlanes_Ref(void* out, const void* in, u32 count, const void*) { color_model::RGBToHLS<SScalar, false>(out, in, count); }

void VxYCCKToRGBAF32_Ref(void* out, const void* in, u32 count, const void*) {
    const u8* s = static_cast<const u8*>(in);
    float* d = static_cast<float*>(out);
    const float c1[4] = {0.0f, 0.34414f, -1.772f, 0.0f}, c2[4] = {-1.402f, 0.71414f, 0.0f, 0.0f};
    // One unit is four pixels; widening count first keeps the product from wrapping at 32 bits.
    for (size_t p = 0; p < 4 * size_t(count); ++p) {
        const float y = float(255 - s[4 * p]), u = float(s[4 * p + 1]) - 128.0f, v = float(s[4 * p + 2]) - 128.0f;
        const float scale = float(s[4 * p + 3]) * 1.5378700e-5f;
        // Results are not clamped: bytes (0, 128, 0, 255) give y = 255 and v = -128, so red is
        // (255 + 179.456) * 0.0039216, about 1.70.
        for (int c = 0; c < 3; ++c) d[4 * p + c] = ((y + u * c1[c]) + v * c2[c]) * scale;
        d[4 * p + 3] = 1.0f;
    }
}

PFVxOpKernel SelectColorModel(i32 target, const CVxCPUInfo& cpu) {
    const bool hls = target == 7;
    if (target == 7 || target == 11) {
        // Tests run from the newest instruction set down and the first hit wins, so the order
        // matters: with AVX tested first, a CPU that also has FMA would get the AVX build. SSE2 is
        // the floor and is returned without a test.
        if (cpu.Has(eVxAVX512F)) return hls ? VxRGBToHLSPlanes_AVX512 : VxRGBToHSPlanes_AVX512;
        if (cpu.Has(eVxFMA)) return hls ? VxRGBToHLSPlanes_FMA : VxRGBToHSPlanes_FMA;
        if (cpu.Has(eVxAVX)) return hls ? VxRGBToHLSPlanes_AVX : VxRGBToHSPlanes_AVX;
        if (cpu.Has(eVxSSE41)) return hls ? VxRGBToHLSPlanes_SSE41 : VxRGBToHSPlanes_SSE41;
        return hls ? VxRGBToHLSPlanes_SSE2 : VxRGBToHSPlanes_SSE2;
    }
    if (target == 1) {
        if (cpu.Has(eVxAVX)) return VxYCCKToRGBAF32_AVX;
        return cpu.Has(eVxSSE41) ? VxYCCKToRGBAF32_SSE41 : VxYCCKToRGBAF32_SSE2;
    }
    return nullptr;
}

VX_NAMESPACE_END

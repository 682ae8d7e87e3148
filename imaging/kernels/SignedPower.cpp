// Scalar twins of the signed power kernels and the selection of builds.
#include "imaging/kernels/SignedPower.h"

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ScalarLanes.h"

// Computes sign(x) * |x|^p one float at a time with the same sequence of operations as the vector
// builds, and picks which build to run. PowRow walks a row and hands each sample with its
// channel's exponent to SignedPow, whose Fused flag decides how every multiply-add rounds. Because
// the aim is bit equality, the order of operations, the operand order of MinPs and MaxPs and the
// use of rcpss all matter; an algebraically equal rewrite can change the last bits.
VX_NAMESPACE_BEGIN

namespace {

// minps / maxps: the second operand unless the first compares strictly.
inline f32 MinPs(f32 a, f32 b) { return a < b ? a : b; }
inline f32 MaxPs(f32 a, f32 b) { return a > b ? a : b; }

// The builds' reciprocal: rcpss gives what rcpps gives per lane.
inline f32 Rcp(f32 x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }

constexpr f32 kA2 = -0.78958028f, kA1 = 16.386665f, kA0 = -64.140999f;
constexpr f32 kB2 = -35.672279f, kB1 = 312.09378f, kB0 = -769.69196f;
constexpr f32 kLog2e = 1.4426950f;
constexpr f32 kC2 = 0.023093348f, kC1 = 20.202066f, kC0 = 1513.9069f;
constexpr f32 kD1 = 233.18420f, kD0 = 4368.2114f;

template <bool Fused>
inline f32 MulAdd(f32 a, f32 b, f32 c) {
    if constexpr (Fused) {
        // One rounding for the whole expression, as a hardware fused multiply-add gives.
        return std::fma(a, b, c);
    } else {
        return a * b + c;
    }
}

template <bool Fused>
f32 SignedPow(f32 x, f32 p) {
    const u32 xBits = std::bit_cast<u32>(x);
    const u32 sign = xBits & 0x80000000u;
    // Zero, denormals and NaN all become 2^-126 here, so the exponent field read below is at least
    // 1 and the logarithm stays finite.
    const f32 a = MaxPs(std::bit_cast<f32>(xBits & 0x7FFFFFFFu), std::bit_cast<f32>(0x00800000u));
    const u32 aBits = std::bit_cast<u32>(a);
    const i32 e = i32((aBits >> 23) & 0xFFu) - 127;
    const f32 m = std::bit_cast<f32>((aBits & 0x807FFFFFu) | 0x3F800000u);
    const f32 w = (2.0f * (m - 1.0f)) * Rcp(m + 1.0f);
    const f32 y = w * w;
    const f32 n1 = MulAdd<Fused>(MulAdd<Fused>(kA2, y, kA1), y, kA0);
    const f32 d1 = MulAdd<Fused>(MulAdd<Fused>(kB2, y, kB1), y, kB0);
    const f32 tail = (w * y) * (n1 * Rcp(d1));
    const f32 l = MulAdd<Fused>(kLog2e, tail, MulAdd<Fused>(kLog2e, w, f32(e)));
    // The clamp keeps n within -127 to 127, so n + 127 fits the exponent field (0 to 254) and
    // cannot spill into the sign bit.
    const f32 t = MinPs(MaxPs(l * p, std::bit_cast<f32>(0xC2FEFFFFu)), std::bit_cast<f32>(0x42FEFFFFu));
    const f32 h = t + 0.5f;
    // Truncation rounds towards zero, so non-positive h needs one less: t = -1.2 gives h = -0.7, n
    // = -1 and f = -0.2. With x = 0 and p = 2, t is clamped to -127.49999, n becomes -127 and the
    // scale is a signed zero.
    const i32 n = VxCvttPs2Dq(h) - (h <= 0.0f ? 1 : 0);
    const f32 f = t - f32(n);
    const f32 g = f * f;
    const f32 pp = MulAdd<Fused>(MulAdd<Fused>(kC2, g, kC1), g, kC0) * f;
    const f32 q = MulAdd<Fused>(kD1, g, kD0);
    const f32 r = MulAdd<Fused>(2.0f * pp, Rcp(q - pp), 1.0f);
    const f32 scale = std::bit_cast<f32>((u32(n + 127) << 23) | sign);
    return r * scale;
}

template <bool Fused>
void PowRow(void* out, const void* in, u32 count, const void* params) {
    f32 p[4];
    std::memcpy(p, params, 16);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (size_t i = 0; i < 4 * size_t(count); ++i) {
        f32 x;
        std::memcpy(&x, s + 4 * i, 4);
        const f32 v = SignedPow<Fused>(x, p[i & 3]);
        std::memcpy(d + 4 * i, &v, 4);
    }
}

}  // namespace

void VxPowF32_Ref(void* out, const void* in, u32 count, const void* params) { PowRow<false>(out, in, count, params); }
void VxPowF32Fused_Ref(void* out, const void* in, u32 count, const void* params) { PowRow<true>(out, in, count, params); }

// Widest first, and AVX2 counts only together with FMA: a processor with AVX2 but no FMA gets the
// AVX build.
PFVxOpKernel SelectPowF32(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX512DQ)) return VxPowF32_AVX512;
    if (cpu.Has(eVxAVX2) && cpu.Has(eVxFMA)) return VxPowF32_AVX2;
    if (cpu.Has(eVxAVX)) return VxPowF32_AVX;
    return VxPowF32_SSE2;
}

VX_NAMESPACE_END

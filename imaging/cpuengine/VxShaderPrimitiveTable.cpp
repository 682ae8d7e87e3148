/*
 * Chooses, from the processor's reported features, which routine runs each shader operation, and
 * writes the choices into a table of function pointers. A register is 32 floats, laid out as eight
 * lanes of four components; the component forms touch only the first float of a lane. The plain
 * C++ routines here define each basic operation, and one array exposes them for the first 57
 * slots. The filler copies a whole SSE or AVX set, overwrites single slots with newer variants,
 * then refreshes the duplicate slots. Slot order ties the shape array, the sets and the filler
 * together, so they must change together.
 */
#include "imaging/cpuengine/detail/VxShaderPrimitiveTable.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {

// A, B and C stand for routines with one, two and three source registers after the destination; T
// stands for one source register plus a texture unit.
constexpr u8 A = eVxShaderShapeDA, B = eVxShaderShapeDAB, C = eVxShaderShapeDABC, T = eVxShaderShapeTex;

// Lanes start four floats apart, so lane 3 begins at float 12 and lane 7 ends at float 31.
inline f32* Lane(f32* r, int i) { return r + 4 * i; }
inline const f32* Lane(const f32* r, int i) { return r + 4 * i; }

// Truncation as the processor's conversion does it: out of range and NaN
// give INT32_MIN instead of undefined behaviour.
inline i32 TruncI32(f32 v) {
    // The lower bound is the next float below -2^31, so -2^31 itself still converts normally. The
    // test is written negated because NaN fails both comparisons and must take the INT32_MIN path
    // too.
    if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<i32>(v);
}
// The lower clamp must come first: it turns NaN into 0 before the upper test. With the operands
// swapped around, NaN would pass through and reach the integer conversion. A negative hi is
// returned as it is, so limits are expected to be zero or more.
inline f32 ClampNaN0(f32 v, f32 hi) {
    v = v > 0.0f ? v : 0.0f;  // NaN becomes 0
    return v < hi ? v : hi;
}
// Same order as ClampNaN0, with 1 as the upper limit, so NaN saturates to 0 and infinity to 1.
inline f32 SatS(f32 v) {
    v = v > 0.0f ? v : 0.0f;
    return v < 1.0f ? v : 1.0f;
}
// When either input is NaN the comparison fails and the second operand is returned, which is also
// how the SSE max and min instructions behave. Operand order therefore matters: MaxS(NaN, 2) is 2,
// but MaxS(2, NaN) is NaN.
inline f32 MaxS(f32 a, f32 b) { return a > b ? a : b; }
inline f32 MinS(f32 a, f32 b) { return a < b ? a : b; }
// Clears the sign bit alone, so -0 becomes +0 and a NaN keeps its payload.
inline f32 AbsS(f32 a) { return std::bit_cast<f32>(std::bit_cast<u32>(a) & 0x7FFFFFFFu); }
// Flips the sign bit instead of subtracting from zero, so that 0 gives -0 and a NaN changes sign
// only.
inline f32 NegS(f32 a) { return std::bit_cast<f32>(std::bit_cast<u32>(a) ^ 0x80000000u); }
// NaN passes through, while zero and negative inputs give -126 instead of minus infinity or NaN.
// That keeps later arithmetic on the result finite.
inline f32 Log2S(f32 a) {
    if (std::isnan(a)) return a;
    if (!(a > 0.0f)) return -126.0f;
    return std::log(a) * 1.4426950216293335f;
}
// A zero or negative base gives 0 whatever the exponent, so PowS(0, 0) is 0 where std::pow would
// return 1. A NaN base is handed on to std::pow.
inline f32 PowS(f32 a, f32 b) {
    if (a > 0.0f || std::isnan(a)) return std::pow(a, b);
    return 0.0f;
}

// The offset counts bytes, not floats or texels; the callers scale by the 16-byte texel size
// first.
inline const f32* Texel(const SVxCPUTextureUnit* t, u32 offset) { return reinterpret_cast<const f32*>(t->data + offset); }
// The arithmetic is unsigned so that an overflow wraps instead of being undefined, and a negative
// pitch still works once the result is read as signed. With ix 3, iy 2, a pitch of 256 and 16-byte
// texels the offset is 512 + 48 = 560.
inline i32 RectOffset(i32 ix, i32 iy, i32 pitch, u32 texel) {
    return static_cast<i32>(static_cast<u32>(iy) * static_cast<u32>(pitch) + texel * static_cast<u32>(ix));
}
// Coordinates are in texels here, not in the 0 to 1 range. They are clamped and then truncated, so
// 2.7 selects texel 2, and negative or NaN coordinates select texel 0.
inline const u8* NearestTexel(const SVxCPUTextureUnit* t, const f32* c, u32 texel) {
    const i32 ix = TruncI32(ClampNaN0(c[0], t->nearestClampW[0]));
    const i32 iy = TruncI32(ClampNaN0(c[1], t->nearestClampH[0]));
    return t->data + static_cast<intptr_t>(RectOffset(ix, iy, t->rowPitch[0], texel));
}
// Reads the coordinates of lane 0 only and does not clamp them, so the caller must pass a position
// that lies inside the texture.
inline const u8* RowStart(const SVxCPUTextureUnit* t, const f32* a, u32 texel) {
    return t->data + static_cast<intptr_t>(RectOffset(TruncI32(a[0]), TruncI32(a[1]), t->rowPitch[0], texel));
}
// Splits a normalised coordinate into a texel index and a blend weight. Texel centres sit at half
// positions, hence the 0.5: s = 0.5 with size 4 gives u = 1.5, so index 1 and weight 0.5. Near the
// left edge u is clamped to 0, which yields the first texel unblended. Callers read texel i and
// texel i + 1, so lim has to leave that neighbour readable.
inline void LinearAxis(f32 s, f32 size, f32 lim, i32* i, f32* f) {
    const f32 u = ClampNaN0(s * size - 0.5f, lim);
    *i = TruncI32(u);
    *f = u - static_cast<f32>(*i);
}
// Returns a exactly when f is 0, provided that b - a is finite; the neighbour is still read and
// multiplied.
inline f32 LerpF(f32 a, f32 b, f32 f) { return a + (b - a) * f; }

}  // namespace

// Gives the argument list of the routine in each slot, indexed by slot number. The table stores
// pointers with their type erased, so an entry that disagrees with its routine would lead to a
// call with the wrong arguments. A new slot needs its shape inserted at the same position as its
// pointer in the sets.
const u8 kVxShaderSlotShape[kVxShaderSlotCount] = {
    T, T,
    T, T,
    T, A,
    A, A,
    A, B,
    B, B,
    B, B,
    A, A,  // 0-15
    C, C,
    C, B,
    B, B,
    B, A,
    A, eVxShaderShapeSwizzle,
    A, A,
    A, eVxShaderShapeMask,
    C,  // 16-30
    T, T,
    A, A,
    A, A,
    A, A,
    B, B,
    B, B,
    B, A,
    A,  // 31-45
    C, C,
    B, B,
    B, B,
    B, A,
    A, B,
    A,  // 46-56
    A, B,
    B, B,
    B, B,
    B, B,
    B, B,
    B, B,
    C, C,
    C, B,
    B, B,
    B, B,
    B,  // 57-77
    A, A,
    A, A,
    A, A,
    A, A,
    A, A,
    A, A,
    A,  // 78-90
    T, T,
    T, T,  // 91-94
    B, B,
    B, B,
    B, B,
    B, B,
    B, C,
    C, C,
    B, B,
    B, B,
    B, B,  // 95-112
    A, A,
    A, A,
    A, A,
    A, A,  // 113-120
};

// ---- scalar reference set ---------------------------------------------------
void VxShaderOpTex1D(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    for (int i = 0; i < 8; ++i) {
        i32 k;
        f32 f;
        LinearAxis(Lane(a, i)[0], t->width[0], t->linearClampW[0], &k, &f);
        const f32* t0 = Texel(t, 16u * static_cast<u32>(k));
        f32* o = Lane(d, i);
        // The texel four floats further on is the right-hand neighbour. Only three channels are
        // filtered; the fourth is set to 1 whatever the texture holds.
        for (int c = 0; c < 3; ++c) o[c] = LerpF(t0[c], t0[c + 4], f);
        o[3] = 1.0f;
    }
}

void VxShaderOpTex2D(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    // In this routine rowPitch holds a shift count, not a byte count as in RectOffset. Masking to
    // five bits keeps the shift of a 32-bit value defined. With shift 8, row 3 and k = 2 the byte
    // offset is 768 + 32 = 800.
    const u32 shift = static_cast<u32>(t->rowPitch[0]) & 31;
    for (int i = 0; i < 8; ++i) {
        i32 k;
        f32 f;
        const f32* c = Lane(a, i);
        LinearAxis(c[0], t->width[0], t->linearClampW[0], &k, &f);
        // Filtering runs along x only; the row is the nearest one, by truncation. It is not
        // clamped, so c[1] must already select an existing row.
        const i32 row = TruncI32(c[1] * t->height[0]);
        const f32* t0 = Texel(t, (static_cast<u32>(row) << shift) + 16u * static_cast<u32>(k));
        f32 r[4];
        for (int j = 0; j < 4; ++j) r[j] = LerpF(t0[j], t0[j + 4], f);
        std::memcpy(Lane(d, i), r, 16);
    }
}

// Trilinear lookup: eight texels around the sample are blended along x, then y, then z.
void VxShaderOpTex3D(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    for (int i = 0; i < 8; ++i) {
        const f32* c = Lane(a, i);
        i32 ix, iy, iz;
        f32 fx, fy, fz;
        LinearAxis(c[0], t->width[0], t->linearClampW[0], &ix, &fx);
        LinearAxis(c[1], t->height[0], t->linearClampH[0], &iy, &fy);
        LinearAxis(c[2], t->depth[0], t->linearClampD[0], &iz, &fz);
        // The texel index is built in floating point, which stays exact only while the values fit
        // in 24 bits. For width 4, 16 texels per slice and ix, iy, iz of 1, 2, 1 the sum is 8 + 16
        // = 24, the index 25 and the byte offset 400.
        const f32 sum = static_cast<f32>(iy) * t->width[0] + static_cast<f32>(iz) * t->widthTimesHeight[0];
        const u32 o = 16u * static_cast<u32>(ix + TruncI32(sum));
        const u32 rp = static_cast<u32>(t->rowPitch3D[0]), sp = static_cast<u32>(t->slicePitch3D[0]);
        f32* out = Lane(d, i);
        for (int k = 0; k < 3; ++k) {
            // The first digit of each name is the row step and the second the slice step: c10 is
            // one row down in the same slice, c01 the same row in the next slice.
            const f32 c00 = LerpF(Texel(t, o)[k], Texel(t, o + 16)[k], fx);
            const f32 c01 = LerpF(Texel(t, o + sp)[k], Texel(t, o + sp + 16)[k], fx);
            const f32 c10 = LerpF(Texel(t, o + rp)[k], Texel(t, o + rp + 16)[k], fx);
            const f32 c11 = LerpF(Texel(t, o + rp + sp)[k], Texel(t, o + rp + sp + 16)[k], fx);
            out[k] = LerpF(LerpF(c00, c10, fy), LerpF(c01, c11, fy), fz);
        }
        out[3] = 1.0f;
    }
}

// Fetches eight consecutive 16-byte texels with one 128-byte copy, starting at lane 0's position.
// Coordinates of lanes 1 to 7 are ignored, so it fits only when the lanes run along one row, one
// texel apart, with all eight texels readable. TexRect handles arbitrary positions.
void VxShaderOpTexRectRow(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    const u8* src = RowStart(t, a, 16);
    std::memcpy(d, src, 128);
}

void VxShaderOpTexRect(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    for (int i = 0; i < 8; ++i) std::memcpy(Lane(d, i), NearestTexel(t, Lane(a, i), 16), 16);
}

// One-channel counterpart of TexRectRow: 32 bytes hold eight neighbouring floats, which are then
// spread to the first component of each lane. The other three components keep their old values.
void VxShaderOpTexRectRow1(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    f32 v[8];
    std::memcpy(v, RowStart(t, a, 4), 32);
    for (int i = 0; i < 8; ++i) Lane(d, i)[0] = v[i];
}

void VxShaderOpTexRect1(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    for (int i = 0; i < 8; ++i) {
        f32 v;
        std::memcpy(&v, NearestTexel(t, Lane(a, i), 4), 4);
        Lane(d, i)[0] = v;
    }
}

// EXPR is written in terms of x, or x, y and z in the wider forms. Inputs are read into locals
// before d[k] is stored, so the destination may be the same register as a source.
#define VX_S1(Name, EXPR)                         \
    void VxShaderOp##Name(f32* d, const f32* a) { \
        for (int k = 0; k < 32; ++k) {            \
            const f32 x = a[k];                   \
            d[k] = (EXPR);                        \
        }                                         \
    }
#define VX_S2(Name, EXPR)                                       \
    void VxShaderOp##Name(f32* d, const f32* a, const f32* b) { \
        for (int k = 0; k < 32; ++k) {                          \
            const f32 x = a[k], y = b[k];                       \
            d[k] = (EXPR);                                      \
        }                                                       \
    }
#define VX_S3(Name, EXPR)                                                     \
    void VxShaderOp##Name(f32* d, const f32* a, const f32* b, const f32* c) { \
        for (int k = 0; k < 32; ++k) {                                        \
            const f32 x = a[k], y = b[k], z = c[k];                           \
            d[k] = (EXPR);                                                    \
        }                                                                     \
    }
// Component forms: one float per lane at a stride of 4 floats.
#define VX_S1C(Name, EXPR)                        \
    void VxShaderOp##Name(f32* d, const f32* a) { \
        for (int k = 0; k < 32; k += 4) {         \
            const f32 x = a[k];                   \
            d[k] = (EXPR);                        \
        }                                         \
    }
#define VX_S2C(Name, EXPR)                                      \
    void VxShaderOp##Name(f32* d, const f32* a, const f32* b) { \
        for (int k = 0; k < 32; k += 4) {                       \
            const f32 x = a[k], y = b[k];                       \
            d[k] = (EXPR);                                      \
        }                                                       \
    }
#define VX_S3C(Name, EXPR)                                                    \
    void VxShaderOp##Name(f32* d, const f32* a, const f32* b, const f32* c) { \
        for (int k = 0; k < 32; k += 4) {                                     \
            const f32 x = a[k], y = b[k], z = c[k];                           \
            d[k] = (EXPR);                                                    \
        }                                                                     \
    }

// Edge cases of the expressions: Lerp uses x as the weight of y, so x = 0.25 gives a quarter of y
// plus three quarters of z. Cmp takes y only for x below zero; -0 and NaN take z. Sge and Slt both
// give 0 when an input is NaN. Fract stays non-negative for negative input: -0.25 gives -0.25 + 1
// = 0.75.
VX_S1(Mov, x)
VX_S1(Abs, AbsS(x))
VX_S1(Sat, SatS(x))
VX_S1(Neg, NegS(x))
VX_S2(Add, x + y)
VX_S2(Sub, x - y)
VX_S2(Mul, x* y)
VX_S2(Max, MaxS(x, y))
VX_S2(Min, MinS(x, y))
VX_S1(Floor, std::floor(x))
VX_S1(Fract, x - std::floor(x))
VX_S3(MulAdd, x* y + z)
VX_S3(Lerp, x* y + (1.0f - x) * z)
VX_S3(Cmp, x < 0.0f ? y : z)
VX_S2(Sge, y <= x ? 1.0f : 0.0f)
VX_S2(Slt, x < y ? 1.0f : 0.0f)

VX_S1C(Mov1, x)
VX_S1C(Abs1, AbsS(x))
VX_S1C(Cos1, std::cos(x))
VX_S1C(Sin1, std::sin(x))
VX_S1C(Sat1, SatS(x))
VX_S1C(Neg1, NegS(x))
VX_S2C(Add1, x + y)
VX_S2C(Sub1, x - y)
VX_S2C(Mul1, x* y)
VX_S2C(Max1, MaxS(x, y))
VX_S2C(Min1, MinS(x, y))
VX_S1C(Floor1, std::floor(x))
VX_S1C(Fract1, x - std::floor(x))
VX_S3C(MulAdd1, x* y + z)
VX_S3C(Cmp1, x < 0.0f ? y : z)
VX_S2C(Sge1, y <= x ? 1.0f : 0.0f)
VX_S2C(Slt1, x < y ? 1.0f : 0.0f)
VX_S1C(Rcp1, 1.0f / x)
VX_S1C(Rsq1, 1.0f / std::sqrt(x))
VX_S2C(Pow1, PowS(x, y))
VX_S1C(Log2_1, Log2S(x))

void VxShaderOpDot3(f32* d, const f32* a, const f32* b) {
    for (int i = 0; i < 8; ++i) {
        const f32* x = Lane(a, i);
        const f32* y = Lane(b, i);
        const f32 s = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
        f32* o = Lane(d, i);
        // The sum is finished before the first store, so d may be one of the sources. The fourth
        // components of the inputs take no part.
        o[0] = o[1] = o[2] = o[3] = s;
    }
}

void VxShaderOpCross(f32* d, const f32* a, const f32* b) {
    for (int i = 0; i < 8; ++i) {
        const f32* x = Lane(a, i);
        const f32* y = Lane(b, i);
        // All three components are computed before any is stored, because each needs source values
        // that an in-place store would already have replaced. The fourth component of d is left as
        // it was.
        const f32 r0 = x[1] * y[2] - x[2] * y[1], r1 = x[2] * y[0] - x[0] * y[2], r2 = x[0] * y[1] - x[1] * y[0];
        f32* o = Lane(d, i);
        o[0] = r0;
        o[1] = r1;
        o[2] = r2;
    }
}

// Uses the first component alone and copies its reciprocal to all four. Zero gives an infinity
// with the sign of that zero.
void VxShaderOpRcpBroadcast(f32* d, const f32* a) {
    for (int i = 0; i < 8; ++i) {
        const f32 v = 1.0f / Lane(a, i)[0];
        f32* o = Lane(d, i);
        o[0] = o[1] = o[2] = o[3] = v;
    }
}
void VxShaderOpRsqBroadcast(f32* d, const f32* a) {
    for (int i = 0; i < 8; ++i) {
        const f32 v = 1.0f / std::sqrt(Lane(a, i)[0]);
        f32* o = Lane(d, i);
        o[0] = o[1] = o[2] = o[3] = v;
    }
}

// Each selector carries its component number in bits 2 and 3, so 0, 4, 8 and 12 pick components 0
// to 3 and other bits are ignored. The lane is copied first so that an in-place swizzle does not
// read components it has just overwritten.
void VxShaderOpSwizzle(f32* d, const f32* a, u32 s0, u32 s1, u32 s2, u32 s3) {
    for (int i = 0; i < 8; ++i) {
        f32 l[4];
        std::memcpy(l, Lane(a, i), 16);
        f32* o = Lane(d, i);
        o[0] = l[(s0 >> 2) & 3];
        o[1] = l[(s1 >> 2) & 3];
        o[2] = l[(s2 >> 2) & 3];
        o[3] = l[(s3 >> 2) & 3];
    }
}

void VxShaderOpSwizzleXXXX(f32* d, const f32* a) {
    for (int i = 0; i < 8; ++i) {
        const f32 v = Lane(a, i)[0];
        f32* o = Lane(d, i);
        o[0] = o[1] = o[2] = o[3] = v;
    }
}
void VxShaderOpSwizzleXYXY(f32* d, const f32* a) {
    for (int i = 0; i < 8; ++i) {
        const f32 x = Lane(a, i)[0], y = Lane(a, i)[1];
        f32* o = Lane(d, i);
        o[0] = x;
        o[1] = y;
        o[2] = x;
        o[3] = y;
    }
}
void VxShaderOpSwizzleZWZW(f32* d, const f32* a) {
    for (int i = 0; i < 8; ++i) {
        const f32 z = Lane(a, i)[2], w = Lane(a, i)[3];
        f32* o = Lane(d, i);
        o[0] = z;
        o[1] = w;
        o[2] = z;
        o[3] = w;
    }
}

void VxShaderOpMaskedMov(f32* d, const f32* a, u32 m) {
    // Bits 4 to 7 of m choose the row of the mask table, so 0x50 uses row 5. Components whose mask
    // word is zero keep the old contents of d.
    const u32* mask = kVxShaderWriteMasks[(m >> 4) & 15];
    for (int k = 0; k < 32; ++k)
        if (mask[k & 3]) d[k] = a[k];
}

void VxShaderOpLerpScalar(f32* d, const f32* a, const f32* b, const f32* c) {
    for (int i = 0; i < 8; ++i) {
        // The two end values come from the first component of b and c, while the weight varies per
        // component of a. Reading them up front and gathering the result in r lets d share storage
        // with any source.
        const f32 y = Lane(b, i)[0], z = Lane(c, i)[0];
        f32 r[4];
        for (int k = 0; k < 4; ++k) {
            const f32 x = Lane(a, i)[k];
            r[k] = x * y + (1.0f - x) * z;
        }
        std::memcpy(Lane(d, i), r, 16);
    }
}

void VxShaderOpDot3To1(f32* d, const f32* a, const f32* b) {
    for (int i = 0; i < 8; ++i) {
        const f32* x = Lane(a, i);
        const f32* y = Lane(b, i);
        Lane(d, i)[0] = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    }
}
void VxShaderOpDot4To1(f32* d, const f32* a, const f32* b) {
    for (int i = 0; i < 8; ++i) {
        const f32* x = Lane(a, i);
        const f32* y = Lane(b, i);
        Lane(d, i)[0] = x[0] * y[0] + x[1] * y[1] + x[2] * y[2] + x[3] * y[3];
    }
}
void VxShaderOpDotHTo1(f32* d, const f32* a, const f32* b) {
    for (int i = 0; i < 8; ++i) {
        const f32* x = Lane(a, i);
        const f32* y = Lane(b, i);
        // Treats the fourth component of a as 1 without reading it, so the operands cannot be
        // swapped. (1, 2, 3) with (4, 5, 6, 7) gives 32 + 7 = 39.
        Lane(d, i)[0] = x[0] * y[0] + x[1] * y[1] + x[2] * y[2] + y[3];
    }
}

// Erases the signature so that routines with different argument lists fit one array. A pointer
// must be cast back to its real type before the call; kVxShaderSlotShape says which type that is.
#define VX_F(f) reinterpret_cast<VxShaderOpFn>(&f)
// Follows the same order as slots 0 to 56, so an index means the same operation here and in a
// filled table. The accumulator slots after them have no entry.
const VxShaderOpFn kVxShaderScalarSet[57] = {
    VX_F(VxShaderOpTex1D),        VX_F(VxShaderOpTex2D),     VX_F(VxShaderOpTex3D),       VX_F(VxShaderOpTexRectRow),
    VX_F(VxShaderOpTexRect),      VX_F(VxShaderOpMov),       VX_F(VxShaderOpAbs),         VX_F(VxShaderOpSat),
    VX_F(VxShaderOpNeg),          VX_F(VxShaderOpAdd),       VX_F(VxShaderOpSub),         VX_F(VxShaderOpMul),
    VX_F(VxShaderOpMax),          VX_F(VxShaderOpMin),       VX_F(VxShaderOpFloor),       VX_F(VxShaderOpFract),
    VX_F(VxShaderOpMulAdd),       VX_F(VxShaderOpLerp),      VX_F(VxShaderOpCmp),         VX_F(VxShaderOpSge),
    VX_F(VxShaderOpSlt),          VX_F(VxShaderOpDot3),      VX_F(VxShaderOpCross),       VX_F(VxShaderOpRcpBroadcast),
    VX_F(VxShaderOpRsqBroadcast), VX_F(VxShaderOpSwizzle),   VX_F(VxShaderOpSwizzleXXXX), VX_F(VxShaderOpSwizzleXYXY),
    VX_F(VxShaderOpSwizzleZWZW),  VX_F(VxShaderOpMaskedMov), VX_F(VxShaderOpLerpScalar),  VX_F(VxShaderOpTexRectRow1),
    VX_F(VxShaderOpTexRect1),     VX_F(VxShaderOpMov1),      VX_F(VxShaderOpAbs1),        VX_F(VxShaderOpCos1),
    VX_F(VxShaderOpSin1),         VX_F(VxShaderOpSat1),      VX_F(VxShaderOpNeg1),        VX_F(VxShaderOpAdd1),
    VX_F(VxShaderOpSub1),         VX_F(VxShaderOpMul1),      VX_F(VxShaderOpMax1),        VX_F(VxShaderOpMin1),
    VX_F(VxShaderOpFloor1),       VX_F(VxShaderOpFract1),    VX_F(VxShaderOpMulAdd1),     VX_F(VxShaderOpCmp1),
    VX_F(VxShaderOpSge1),         VX_F(VxShaderOpSlt1),      VX_F(VxShaderOpDot3To1),     VX_F(VxShaderOpDot4To1),
    VX_F(VxShaderOpDotHTo1),      VX_F(VxShaderOpRcp1),      VX_F(VxShaderOpRsq1),        VX_F(VxShaderOpPow1),
    VX_F(VxShaderOpLog2_1),
};

// ---- the filler -------------------------------------------------------------
#define VX_SET_ENTRIES(sfx)                                                                                                              \
    {                                                                                                                                    \
        VX_F(VxShaderOpTex1D##sfx), VX_F(VxShaderOpTex2D##sfx), VX_F(VxShaderOpTex3D##sfx), VX_F(VxShaderOpTexRectRow##sfx),             \
            VX_F(VxShaderOpTexRect##sfx), VX_F(VxShaderOpMov##sfx), VX_F(VxShaderOpAbs##sfx), VX_F(VxShaderOpSat##sfx),                  \
            VX_F(VxShaderOpNeg##sfx), VX_F(VxShaderOpAdd##sfx), VX_F(VxShaderOpSub##sfx), VX_F(VxShaderOpMul##sfx),                      \
            VX_F(VxShaderOpMax##sfx), VX_F(VxShaderOpMin##sfx), VX_F(VxShaderOpFloor##sfx), VX_F(VxShaderOpFract##sfx),                  \
            VX_F(VxShaderOpMulAdd##sfx), VX_F(VxShaderOpLerp##sfx), VX_F(VxShaderOpCmp##sfx), VX_F(VxShaderOpSge##sfx),                  \
            VX_F(VxShaderOpSlt##sfx), VX_F(VxShaderOpDot3##sfx), VX_F(VxShaderOpCross##sfx), VX_F(VxShaderOpRcpBroadcast##sfx),          \
            VX_F(VxShaderOpRsqBroadcast##sfx), VX_F(VxShaderOpSwizzle##sfx), VX_F(VxShaderOpSwizzleXXXX##sfx),                           \
            VX_F(VxShaderOpSwizzleXYXY##sfx), VX_F(VxShaderOpSwizzleZWZW##sfx), VX_F(VxShaderOpMaskedMov##sfx),                          \
            VX_F(VxShaderOpLerpScalar##sfx), VX_F(VxShaderOpTexRectRow1##sfx), VX_F(VxShaderOpTexRect1##sfx), VX_F(VxShaderOpMov1##sfx), \
            VX_F(VxShaderOpAbs1##sfx), VX_F(VxShaderOpCos1), VX_F(VxShaderOpSin1), VX_F(VxShaderOpSat1##sfx), VX_F(VxShaderOpNeg1##sfx), \
            VX_F(VxShaderOpAdd1##sfx), VX_F(VxShaderOpSub1##sfx), VX_F(VxShaderOpMul1##sfx), VX_F(VxShaderOpMax1##sfx),                  \
            VX_F(VxShaderOpMin1##sfx), VX_F(VxShaderOpFloor1##sfx), VX_F(VxShaderOpFract1##sfx), VX_F(VxShaderOpMulAdd1##sfx),           \
            VX_F(VxShaderOpCmp1##sfx), VX_F(VxShaderOpSge1##sfx), VX_F(VxShaderOpSlt1##sfx), VX_F(VxShaderOpDot3To1##sfx),               \
            VX_F(VxShaderOpDot4To1##sfx), VX_F(VxShaderOpDotHTo1##sfx), VX_F(VxShaderOpRcp1##sfx), VX_F(VxShaderOpRsq1##sfx),            \
            VX_F(VxShaderOpPow1##sfx), VX_F(VxShaderOpLog2_1##sfx), VX_F(VxShaderOpAccStore##sfx), VX_F(VxShaderOpAccAddEnd##sfx),       \
            VX_F(VxShaderOpAccAddBegin##sfx), VX_F(VxShaderOpAccAdd##sfx), VX_F(VxShaderOpAccMulEnd##sfx),                               \
            VX_F(VxShaderOpAccMulBegin##sfx), VX_F(VxShaderOpMul##sfx), VX_F(VxShaderOpAccMul##sfx), VX_F(VxShaderOpAccSubEnd##sfx),     \
            VX_F(VxShaderOpAccSubBegin##sfx), VX_F(VxShaderOpSub##sfx), VX_F(VxShaderOpAccSub##sfx), VX_F(VxShaderOpAccMulAddEnd##sfx),  \
            VX_F(VxShaderOpAccMulAddBegin##sfx), VX_F(VxShaderOpAccMulAdd##sfx), VX_F(VxShaderOpAccMaxEnd##sfx),                         \
            VX_F(VxShaderOpAccMaxBegin##sfx), VX_F(VxShaderOpAccMax##sfx), VX_F(VxShaderOpAccMinEnd##sfx),                               \
            VX_F(VxShaderOpAccMinBegin##sfx), VX_F(VxShaderOpAccMin##sfx), VX_F(VxShaderOpAccSwizzleXYXYBegin##sfx),                     \
            VX_F(VxShaderOpSwizzleXYXY##sfx), VX_F(VxShaderOpAccSwizzleZWZWBegin##sfx), VX_F(VxShaderOpAccBroadcastEnd##sfx),            \
            VX_F(VxShaderOpAccSwizzleXXXXBegin##sfx), VX_F(VxShaderOpAccBroadcast##sfx), VX_F(VxShaderOpAccAbsEnd##sfx),                 \
            VX_F(VxShaderOpAccAbs##sfx), VX_F(VxShaderOpAccSatEnd##sfx), VX_F(VxShaderOpAccSatBegin##sfx), VX_F(VxShaderOpAccSat##sfx),  \
            VX_F(VxShaderOpAccFloorBegin##sfx), VX_F(VxShaderOpAccFloor##sfx), VX_F(VxShaderOpAccTexRectRowBegin##sfx),                  \
            VX_F(VxShaderOpTexRectRow##sfx), VX_F(VxShaderOpAccTexRectBegin##sfx), VX_F(VxShaderOpTexRect##sfx),                         \
            VX_F(VxShaderOpAcc1AddEnd##sfx), VX_F(VxShaderOpAcc1AddBegin##sfx), VX_F(VxShaderOpAcc1Add##sfx),                            \
            VX_F(VxShaderOpAcc1MulEnd##sfx), VX_F(VxShaderOpAcc1MulBegin##sfx), VX_F(VxShaderOpAcc1Mul##sfx),                            \
            VX_F(VxShaderOpAcc1SubEnd##sfx), VX_F(VxShaderOpAcc1SubBegin##sfx), VX_F(VxShaderOpAcc1Sub##sfx),                            \
            VX_F(VxShaderOpAcc1MulAddEnd##sfx), VX_F(VxShaderOpAcc1MulAddBegin##sfx), VX_F(VxShaderOpAcc1MulAdd##sfx),                   \
            VX_F(VxShaderOpAcc1MaxEnd##sfx), VX_F(VxShaderOpAcc1MaxBegin##sfx), VX_F(VxShaderOpAcc1Max##sfx),                            \
            VX_F(VxShaderOpAcc1MinEnd##sfx), VX_F(VxShaderOpAcc1MinBegin##sfx), VX_F(VxShaderOpAcc1Min##sfx),                            \
            VX_F(VxShaderOpAcc1FloorEnd##sfx), VX_F(VxShaderOpAcc1AbsBegin##sfx), VX_SLOT115_##sfx, VX_F(VxShaderOpAcc1SatEnd##sfx),     \
            VX_F(VxShaderOpAcc1SatBegin##sfx), VX_F(VxShaderOpAcc1Sat##sfx), VX_F(VxShaderOpAcc1NegBegin##sfx),                          \
            VX_F(VxShaderOpAcc1Neg##sfx)                                                                                                 \
    }

// The SSE set's component-form abs chain is the vector one (the component
// accumulator lives in the same storage).
#define VX_SLOT115__SSE VX_F(VxShaderOpAccAbs_SSE)
// The names carry a double underscore because the suffix pasted after VX_SLOT115_ itself begins
// with one.
#define VX_SLOT115__AVX VX_F(VxShaderOpAcc1Abs_AVX)

namespace {
// Entries are matched to slots by position alone. A missing one would shift all later slots and
// leave a null pointer at the end without a compile error. Cosine and sine carry no suffix in the
// list, so both sets share the scalar versions.
const VxShaderOpFn kSseSet[kVxShaderSlotCount] = VX_SET_ENTRIES(_SSE);
const VxShaderOpFn kAvxSet[kVxShaderSlotCount] = VX_SET_ENTRIES(_AVX);
}  // namespace

// The table must have room for kVxShaderSlotCount pointers, as a full set is copied over it. The
// roundDown flag becomes 1 only when the plain SSE floor and fract routines stay in place, and 0
// once the SSE4.1 or AVX ones are used.
void VxFillShaderPrimitiveTable(const CVxCPUInfo& cpu, VxShaderOpFn* table, u8* roundDown) {
    using namespace VxShaderOp;
    // A processor with the family flag set takes the SSE branch even though it reports AVX, and
    // can still pick up the SSE4.1 variants there.
    if (cpu.Has(eVxAVX) && !cpu.bFamily21FMA4Core) {
        std::memcpy(table, kAvxSet, sizeof(kAvxSet));
        *roundDown = 0;
        if (cpu.bXOPFMA4OrRDRANDWithoutAVX) {
            table[Dot3To1] = VX_F(VxShaderOpDot3To1Seq_AVX);
            table[Dot4To1] = VX_F(VxShaderOpDot4To1Pair_AVX);
        }
        if (cpu.Has(eVxFMA)) {
            table[Tex1D] = VX_F(VxShaderOpTex1D_FMA);
            table[MulAdd] = VX_F(VxShaderOpMulAdd_FMA);
            table[Lerp] = VX_F(VxShaderOpLerp_FMA);
            table[LerpScalar] = VX_F(VxShaderOpLerpScalar_FMA);
            table[MulAdd1] = VX_F(VxShaderOpMulAdd1_FMA);
            table[Log2_1] = VX_F(VxShaderOpLog2_1_FMA);
            // The Begin, middle and End routines of a chain are replaced together, here and for
            // the component chain below.
            table[AccMulAddEnd] = VX_F(VxShaderOpAccMulAddEnd_FMA);
            table[AccMulAddBegin] = VX_F(VxShaderOpAccMulAddBegin_FMA);
            table[AccMulAdd] = VX_F(VxShaderOpAccMulAdd_FMA);
            table[Acc1MulAddEnd] = VX_F(VxShaderOpAcc1MulAddEnd_FMA);
            table[Acc1MulAddBegin] = VX_F(VxShaderOpAcc1MulAddBegin_FMA);
            table[Acc1MulAdd] = VX_F(VxShaderOpAcc1MulAdd_FMA);
        }
        // FMA4 builds are not written; where they would go, the entries above stay.
        if (cpu.Has(eVxAVX2) && cpu.Has(eVxFMA)) {
            // These need both features, so a processor with AVX2 but no FMA keeps the AVX
            // versions.
            table[Tex2D] = VX_F(VxShaderOpTex2D_AVX2);
            table[Tex3D] = VX_F(VxShaderOpTex3D_AVX2);
            table[Pow1] = VX_F(VxShaderOpPow1_AVX2);
        }
    } else {
        std::memcpy(table, kSseSet, sizeof(kSseSet));
        *roundDown = 1;
        // Each level requires the ones before it, so a processor that reports SSE4.1 without SSSE3
        // is treated as having neither.
        const bool sse3 = cpu.Has(eVxSSE3);
        const bool ssse3 = sse3 && cpu.Has(eVxSSSE3);
        const bool sse41 = ssse3 && cpu.Has(eVxSSE41);
        if (sse3) {
            table[TexRect] = VX_F(VxShaderOpTexRect_SSE3);
            table[TexRectRow1] = VX_F(VxShaderOpTexRectRow1_SSE3);
            table[TexRect1] = VX_F(VxShaderOpTexRect1_SSE3);
            table[AccTexRectBegin] = VX_F(VxShaderOpAccTexRectBegin_SSE3);
            // With the flag set, the four dot products keep their plain SSE versions unless the
            // SSE4.1 block below replaces them.
            if (!cpu.bSSSE3WithoutSSE4) {
                table[Dot3] = VX_F(VxShaderOpDot3_SSE3);
                table[Dot3To1] = VX_F(VxShaderOpDot3To1_SSE3);
                table[Dot4To1] = VX_F(VxShaderOpDot4To1_SSE3);
                table[DotHTo1] = VX_F(VxShaderOpDotHTo1_SSE3);
            }
        }
        if (ssse3) table[Swizzle] = VX_F(VxShaderOpSwizzle_SSSE3);
        if (sse41) {
            *roundDown = 0;
            // This block must follow the SSE3 one: it overwrites TexRect, TexRectRow1, TexRect1
            // and AccTexRectBegin, which were set there.
            table[Tex1D] = VX_F(VxShaderOpTex1D_SSE41);
            table[Tex2D] = VX_F(VxShaderOpTex2D_SSE41);
            table[Tex3D] = VX_F(VxShaderOpTex3D_SSE41);
            table[TexRect] = VX_F(VxShaderOpTexRect_SSE41);
            table[Floor] = VX_F(VxShaderOpFloor_SSE41);
            table[Fract] = VX_F(VxShaderOpFract_SSE41);
            table[MaskedMov] = VX_F(VxShaderOpMaskedMov_SSE41);
            table[TexRectRow1] = VX_F(VxShaderOpTexRectRow1_SSE41);
            table[TexRect1] = VX_F(VxShaderOpTexRect1_SSE41);
            table[Floor1] = VX_F(VxShaderOpFloor1_SSE41);
            table[Fract1] = VX_F(VxShaderOpFract1_SSE41);
            table[Log2_1] = VX_F(VxShaderOpLog2_1_SSE41);
            table[AccFloorBegin] = VX_F(VxShaderOpAccFloorBegin_SSE41);
            table[AccFloor] = VX_F(VxShaderOpAccFloor_SSE41);
            table[AccTexRectBegin] = VX_F(VxShaderOpAccTexRectBegin_SSE41);
            table[Acc1FloorEnd] = VX_F(VxShaderOpAcc1FloorEnd_SSE41);
            // Flagged processors keep whichever dot products the earlier steps left, either SSE3
            // or plain SSE.
            if (!cpu.bXOPFMA4OrRDRANDWithoutAVX) {
                table[Dot3] = VX_F(VxShaderOpDot3_SSE41);
                table[Dot3To1] = VX_F(VxShaderOpDot3To1_SSE41);
                table[Dot4To1] = VX_F(VxShaderOpDot4To1_SSE41);
                table[DotHTo1] = VX_F(VxShaderOpDotHTo1_SSE41);
            }
        }
    }
    table[Cos1] = VX_F(VxShaderOpCos1);
    table[Sin1] = VX_F(VxShaderOpSin1);
    // Copies last, after every replacement.
    table[TexRectRowCopy] = table[TexRectRow];
    // The copied set puts the plain SSE routine in this slot, while TexRect may have become the
    // SSE3 or SSE4.1 one. Copying now makes both slots run the same code. The other pairs follow
    // the same rule, so a later replacement of Mul, for instance, also reaches its duplicate.
    table[TexRectCopy] = table[TexRect];
    table[MulCopy] = table[Mul];
    table[SubCopy] = table[Sub];
    table[SwizzleXYXYCopy] = table[SwizzleXYXY];
}

VX_NAMESPACE_END

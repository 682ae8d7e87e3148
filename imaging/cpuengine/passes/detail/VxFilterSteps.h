#pragma once
// Steps shared by the stylising and filter kernels: offset fetches from the
// loaders' offset registers, the 3x3 neighbourhood and its Sobel
// gradients, and the min/max exchange networks of the medians.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

VX_NAMESPACE_BEGIN

// d = unit `unit` at the lanes' pixels moved by the (dx, dy) pair in .xy
// (half 0) or .zw (half 1) of register off, negated when negate is set.
// t is a temporary other than off; d may be t.
inline void VxFetchOffset(CVxCPUShaderContext& ctx, u32 d, u32 unit, u32 off, u32 half, u32 t, bool negate = false) {
    using namespace VxShaderOp;
    u32 src = off;
    if (half) {
        ctx.Call(SwizzleZWZW, ctx.R(t), ctx.R(off));
        src = t;
    }
    ctx.Call(negate ? Sub : Add, ctx.R(t), ctx.R(kVxCoord), ctx.R(src));
    ctx.Call(TexRect, ctx.R(d), ctx.R(t), ctx.Unit(unit));
}

// Tap i of a one-dimensional filter whose offsets sit three to a register
// from taps on (1, -1, 2, -2, ... in .x .y .z, .w = 0): d = unit at the
// pixel moved by the tap along the row, or along the column when vertical.
inline void VxFetchTap(CVxCPUShaderContext& ctx, u32 d, u32 unit, u32 taps, u32 i, bool vertical, u32 t) {
    using namespace VxShaderOp;
    const u32 k = 4 * (i % 3), zero = 12;
    if (vertical)
        ctx.CallSwizzle(Swizzle, ctx.R(t), ctx.R(taps + i / 3), zero, k, zero, zero);
    else
        ctx.CallSwizzle(Swizzle, ctx.R(t), ctx.R(taps + i / 3), k, zero, zero, zero);
    ctx.Call(Add, ctx.R(t), ctx.R(kVxCoord), ctx.R(t));
    ctx.Call(TexRect, ctx.R(d), ctx.R(t), ctx.Unit(unit));
}

// The 3x3 neighbourhood of unit 0 into grid + 3 (dy + 1) + (dx + 1) from
// eight offsets in four registers from off (two pairs each), listed as
// (dx, dy) in offsets; the centre is fetched at the pixel. t is a temporary.
inline void VxFetch3x3(CVxCPUShaderContext& ctx, u32 grid, u32 off, const i8 (*offsets)[2], u32 t) {
    ctx.Call(VxShaderOp::TexRect, ctx.R(grid + 4), ctx.R(kVxCoord), ctx.Unit(0));
    for (u32 i = 0; i < 8; ++i) VxFetchOffset(ctx, grid + 3 * (offsets[i][1] + 1) + (offsets[i][0] + 1), 0, off + i / 2, i % 2, t);
}

// The eight neighbours of the loaders' ring set: (0, 1), (-1, 1), (-1, 0),
// (-1, -1), (0, -1), (1, -1), (1, 0), (1, 1).
inline constexpr i8 kVxRing3x3[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};

// Sobel gradients of a 3x3 grid (as VxFetch3x3 lays it) per channel into gx
// and gy; t is a temporary.
inline void VxSobel(CVxCPUShaderContext& ctx, u32 gx, u32 gy, u32 grid, u32 t) {
    using namespace VxShaderOp;
    auto g = [&](u32 row, u32 col) { return ctx.R(grid + 3 * row + col); };
    ctx.Call(Add, ctx.R(gx), g(0, 2), g(2, 2));
    ctx.Call(MulAdd, ctx.R(gx), g(1, 2), ctx.R(kVxR2), ctx.R(gx));
    ctx.Call(Add, ctx.R(t), g(0, 0), g(2, 0));
    ctx.Call(MulAdd, ctx.R(t), g(1, 0), ctx.R(kVxR2), ctx.R(t));
    ctx.Call(Sub, ctx.R(gx), ctx.R(gx), ctx.R(t));
    ctx.Call(Add, ctx.R(gy), g(2, 0), g(2, 2));
    ctx.Call(MulAdd, ctx.R(gy), g(2, 1), ctx.R(kVxR2), ctx.R(gy));
    ctx.Call(Add, ctx.R(t), g(0, 0), g(0, 2));
    ctx.Call(MulAdd, ctx.R(t), g(0, 1), ctx.R(kVxR2), ctx.R(t));
    ctx.Call(Sub, ctx.R(gy), ctx.R(gy), ctx.R(t));
}

// One min/max exchange: lo = min(v[lo], v[hi]), hi = max(v[lo], v[hi]).
struct SVxExchange {
    u8 lo, hi;
};
// Median networks: after the exchanges, element `kVxMedian5At` (of 5) or
// `kVxMedian7At` (of 7) holds the median for every order of the inputs.
inline constexpr SVxExchange kVxMedian5Network[] = {{0, 1}, {3, 4}, {0, 3}, {1, 4}, {1, 2}, {2, 3}, {1, 2}};
inline constexpr u32 kVxMedian5At = 2;
inline constexpr SVxExchange kVxMedian7Network[] = {{0, 5}, {0, 3}, {1, 6}, {2, 4}, {0, 1}, {3, 5}, {2, 6},
                                                    {2, 3}, {3, 6}, {4, 5}, {1, 4}, {1, 3}, {3, 4}};
inline constexpr u32 kVxMedian7At = 3;

// Runs a network over v with the given min and max (operand order as
// written: min(v[lo], v[hi]), max(v[lo], v[hi])), skipping results that
// no later exchange or the output reads. Returns v[at].
template <class T, class MinFn, class MaxFn, size_t N>
T VxRunMedianNetwork(T* v, const SVxExchange (&net)[N], u32 at, MinFn mn, MaxFn mx) {
    bool needLo[N], needHi[N];
    bool live[8] = {};
    live[at] = true;
    for (size_t i = N; i-- > 0;) {
        needLo[i] = live[net[i].lo];
        needHi[i] = live[net[i].hi];
        live[net[i].lo] = live[net[i].hi] = needLo[i] || needHi[i];
    }
    for (size_t i = 0; i < N; ++i) {
        const T a = v[net[i].lo], b = v[net[i].hi];
        if (needLo[i]) v[net[i].lo] = mn(a, b);
        if (needHi[i]) v[net[i].hi] = mx(a, b);
    }
    return v[at];
}

VX_NAMESPACE_END

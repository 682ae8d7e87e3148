/*
 * Maps rows of float RGBA pixels through a colour cube by blending four corners of the tetrahedron
 * that holds each colour. The scalar row function scales, clamps, finds the cell and blends one
 * pixel at a time. It also finishes the pixels the AVX2 row function leaves over, so both must
 * keep the same operations in the same order. A selector picks one of them by processor, and a
 * double-precision version reaches the same tetrahedron by sorting the fractions instead of
 * branching.
 */
#include "imaging/gpuengine/cpudevice/detail/VxTetrahedral.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

// NaN gives 0, as the vector max with 0 as second operand.
inline f32 Sat(f32 v) {
    v = v > 0.0f ? v : 0.0f;
    return v < 1.0f ? v : 1.0f;
}

inline f64 SatD(f64 v) {
    v = v > 0.0 ? v : 0.0;
    return v < 1.0 ? v : 1.0;
}

}  // namespace

void VxTetrahedralRow_Scalar(f32* out, const f32* in, u32 count, const f32* cube, u32 n, const f32* scale, const f32* offset) {
    const f32 size = f32(n), top = f32(n - 1);
    const i32 last = i32(n) - 2;
    const u32 dy = n, dz = n * n;
    for (u32 x = 0; x < count; ++x) {
        const f32* s = in + 4 * u64(x);
        f32 f[3];
        u32 base = 0;
        for (u32 k = 0; k < 3; ++k) {
            const f32 v = Sat(s[k] * scale[k] + offset[k]);
            f32 p = v * size - 0.5f;
            p = p > 0.0f ? p : 0.0f;
            p = p < top ? p : top;
            i32 i = i32(p);
            // At p = n - 1 the cell would start on the last texel and its far corners would lie
            // outside the cube. Holding i at n - 2 turns that into a fraction of 1: for n = 33 and
            // v = 1, p is 32, i is 31 and f is 1.
            i = i > last ? last : i;
            f[k] = p - f32(i);
            base += u32(i) * (k == 0 ? 1u : k == 1 ? dy : dz);
        }
        const f32 fx = f[0], fy = f[1], fz = f[2];
        u32 o1, o2;
        f32 a, b, c;
        // o1 steps along the axis with the largest fraction, o2 adds the middle one. Fractions
        // (0.5, 0.2, 0.7) give o1 = dz, o2 = dz + 1 and weights 0.3, 0.2, 0.3, 0.2.
        if (fx > fy) {
            if (fy > fz) {
                o1 = 1, o2 = 1 + dy, a = fx, b = fy, c = fz;
            } else if (fx > fz) {
                o1 = 1, o2 = 1 + dz, a = fx, b = fz, c = fy;
            } else {
                o1 = dz, o2 = dz + 1, a = fz, b = fx, c = fy;
            }
        } else {
            if (fz > fy) {
                o1 = dz, o2 = dz + dy, a = fz, b = fy, c = fx;
            } else if (fz > fx) {
                o1 = dy, o2 = dy + dz, a = fy, b = fz, c = fx;
            } else {
                o1 = dy, o2 = dy + 1, a = fy, b = fx, c = fz;
            }
        }
        const f32 w0 = 1.0f - a, w1 = a - b, w2 = b - c, w3 = c;
        const f32* c0 = cube + 4 * u64(base);
        const f32* c1 = c0 + 4 * u64(o1);
        const f32* c2 = c0 + 4 * u64(o2);
        const f32* c3 = c0 + 4 * u64(1 + dy + dz);
        const f32 alpha = s[3];
        f32 r[3];
        for (u32 k = 0; k < 3; ++k) {
            f32 t = w0 * c0[k];
            t = t + w1 * c1[k];
            t = t + w2 * c2[k];
            r[k] = t + w3 * c3[k];
        }
        // The whole pixel has been read by now, so writing over it in place does no harm.
        f32* d = out + 4 * u64(x);
        d[0] = r[0];
        d[1] = r[1];
        d[2] = r[2];
        d[3] = alpha;
    }
}

VxTetrahedralRowFn VxSelectTetrahedralRow(const CVxCPUInfo& cpu) {
    return cpu.Has(eVxAVX2) ? &VxTetrahedralRow_AVX2 : &VxTetrahedralRow_Scalar;
}

void VxTetrahedralReference(f64 out[3], const f32 in[4], const f32* cube, u32 n, const f32* scale, const f32* offset) {
    f64 f[3];
    u32 idx[3];
    for (u32 k = 0; k < 3; ++k) {
        const f64 v = SatD(f64(in[k]) * scale[k] + offset[k]);
        f64 p = v * n - 0.5;
        p = p > 0.0 ? p : 0.0;
        p = p < f64(n - 1) ? p : f64(n - 1);
        u32 i = u32(p);
        i = i > n - 2 ? n - 2 : i;
        f[k] = p - i;
        idx[k] = i;
    }
    auto texel = [&](u32 dx, u32 dy, u32 dz, u32 k) {
        return f64(cube[4 * (u64(idx[0] + dx) + u64(idx[1] + dy) * n + u64(idx[2] + dz) * n * n) + k]);
    };
    // Barycentric weights of the tetrahedron that holds the point, by sorting.
    u32 order[3] = {0, 1, 2};
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = i + 1; j < 3; ++j)
            if (f[order[j]] > f[order[i]]) {
                const u32 t = order[i];
                order[i] = order[j];
                order[j] = t;
            }
    for (u32 k = 0; k < 3; ++k) {
        // step walks from the cell's base corner along the sorted axes, largest fraction first.
        // Two equal fractions give the corner between them weight 0.
        u32 step[3] = {0, 0, 0};
        f64 v = (1.0 - f[order[0]]) * texel(0, 0, 0, k);
        step[order[0]] = 1;
        v += (f[order[0]] - f[order[1]]) * texel(step[0], step[1], step[2], k);
        step[order[1]] = 1;
        v += (f[order[1]] - f[order[2]]) * texel(step[0], step[1], step[2], k);
        v += f[order[2]] * texel(1, 1, 1, k);
        out[k] = v;
    }
}

}  // namespace Tintora

VX_NAMESPACE_END

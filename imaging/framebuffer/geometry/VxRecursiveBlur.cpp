#include "imaging/framebuffer/geometry/VxRecursiveBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/rasterloom/RlTransientMemory.h"

namespace {

// Lines are filtered kLanes at a time (adjacent columns, or rows gathered
// side by side), so the recursion of one line never waits on itself.
constexpr u32 kLanes = 16;

struct SCoefficients {
    f32 a0, a1, b1, b2, c1, c2;
};

SCoefficients Coefficients(f64 sigma) {
    const f64 w = f64(0.8448f) / sigma;
    const f64 e1 = std::exp(-f64(1.26f) / sigma);
    const f64 e2 = std::exp(-f64(2.52f) / sigma);
    const f32 d = f32(1.0 - 2.0 * e1 * std::cos(w) + e2);
    const f64 s = (f64(0.9629f) * (1.0 - e1 * std::cos(w)) + f64(1.942f) * e1 * std::sin(w)) / f64(d);
    const f64 k = 1.0 / f64(f32(2.0 * s - f64(0.9629f)));
    SCoefficients c;
    c.a0 = f32(f64(0.9629f) * k);
    c.a1 = f32(e1 * (std::sin(w) * f64(f32(f64(1.942f) * k)) - std::cos(w) * f64(c.a0)));
    c.b1 = f32(-2.0 * e1 * std::cos(w));
    c.b2 = f32(e2);
    c.c1 = c.a1 - c.b1 * c.a0;
    c.c2 = -c.b2 * c.a0;
    return c;
}

// Scratch lines of kLanes floats per position: x with two zero positions on
// each side, y+ with two before, y- with two after.
struct SLines {
    f32* x;   // x[(i + 2) * kLanes + lane]
    f32* yp;  // yp[(i + 2) * kLanes + lane]
    f32* ym;  // ym[i * kLanes + lane], zeros at length and length + 1
};

// Both passes over length positions; out[i] = y+[i] + y-[i] into the
// position's lanes of out, which may be x itself.
void FilterLanes(const SCoefficients& c, const SLines& s, u32 length, f32* out) {
    const f32 a0 = c.a0, a1 = c.a1, b1 = c.b1, b2 = c.b2, c1 = c.c1, c2 = c.c2;
    // A shorter line than the last one: its ends must be zero again.
    std::fill(s.x + size_t(length + 2) * kLanes, s.x + size_t(length + 4) * kLanes, 0.0f);
    std::fill(s.ym + size_t(length) * kLanes, s.ym + size_t(length + 2) * kLanes, 0.0f);
    f32* yp = s.yp;
    const f32* x = s.x;
    for (u32 i = 0; i < length; ++i) {
        f32* y = yp + size_t(i + 2) * kLanes;
        const f32* xi = x + size_t(i + 2) * kLanes;
        const f32* x1 = xi - kLanes;
        const f32* y1 = y - kLanes;
        const f32* y2 = y - 2 * kLanes;
        for (u32 l = 0; l < kLanes; ++l) y[l] = a0 * xi[l] + a1 * x1[l] - b1 * y1[l] - b2 * y2[l];
    }
    f32* ym = s.ym;
    for (u32 i = length; i-- > 0;) {
        f32* y = ym + size_t(i) * kLanes;
        const f32* xn = x + size_t(i + 3) * kLanes;
        const f32* x2 = xn + kLanes;
        const f32* y1 = y + kLanes;
        const f32* y2 = y + 2 * kLanes;
        for (u32 l = 0; l < kLanes; ++l) y[l] = c1 * xn[l] + c2 * x2[l] - b1 * y1[l] - b2 * y2[l];
    }
    for (u32 i = 0; i < length; ++i) {
        const f32* p = yp + size_t(i + 2) * kLanes;
        const f32* m = ym + size_t(i) * kLanes;
        f32* o = out + size_t(i) * kLanes;
        for (u32 l = 0; l < kLanes; ++l) o[l] = p[l] + m[l];
    }
}

const f32* Row(const f32* plane, i64 stride, u32 y) {
    return reinterpret_cast<const f32*>(reinterpret_cast<const u8*>(plane) + i64(y) * stride);
}
f32* Row(f32* plane, i64 stride, u32 y) { return reinterpret_cast<f32*>(reinterpret_cast<u8*>(plane) + i64(y) * stride); }

}  // namespace

bool VxRecursiveGaussianBlur(const f32* source, i32 sourceStride, f32* destination, i32 destinationStride, u32 width, u32 height, f64 sigma,
                             u32 passes) {
    if (std::isnan(sigma)) return false;
    if (width == 0 || height == 0 || !source || !destination) return true;
    const u64 rowBytes = u64(width) * 4;
    if (sigma <= 0.0) {
        if (sourceStride == destinationStride && u64(sourceStride) == rowBytes)
            RL_CopyMemory(destination, source, size_t(rowBytes * height));
        else
            for (u32 y = 0; y < height; ++y)
                RL_CopyMemory(Row(destination, destinationStride, y), Row(source, sourceStride, y), size_t(rowBytes));
        return true;
    }
    passes &= kVxBlurRows | kVxBlurColumns;
    if (!passes) return true;
    const SCoefficients c = Coefficients(std::min(sigma, kVxMaxBlurSigma));

    const u64 n = std::max(width, height);
    const u64 floats = (3 * n + 16) * kLanes;
    RL_TransientMemoryBlock block;
    u32 cookie = 0;
    f32* scratch = static_cast<f32*>(RL_AllocateTransientMemoryBlock(size_t(floats * 4), &block, &cookie));
    if (!scratch) return false;
    std::fill(scratch, scratch + floats, 0.0f);
    SLines s;
    s.x = scratch;
    s.yp = s.x + (n + 4) * kLanes;
    s.ym = s.yp + (n + 2) * kLanes;

    if (passes & kVxBlurRows) {
        for (u32 y0 = 0; y0 < height; y0 += kLanes) {
            const u32 rows = std::min(kLanes, height - y0);
            for (u32 r = 0; r < kLanes; ++r) {
                f32* x = s.x + 2 * kLanes + r;
                if (r < rows) {
                    const f32* in = Row(source, sourceStride, y0 + r);
                    for (u32 i = 0; i < width; ++i) x[size_t(i) * kLanes] = in[i];
                } else {
                    for (u32 i = 0; i < width; ++i) x[size_t(i) * kLanes] = 0.0f;
                }
            }
            FilterLanes(c, s, width, s.yp + 2 * kLanes);
            for (u32 r = 0; r < rows; ++r) {
                f32* out = Row(destination, destinationStride, y0 + r);
                const f32* sum = s.yp + 2 * kLanes + r;
                for (u32 i = 0; i < width; ++i) out[i] = sum[size_t(i) * kLanes];
            }
        }
    }
    if (passes & kVxBlurColumns) {
        const bool fromDestination = (passes & kVxBlurRows) != 0;
        const f32* in = fromDestination ? destination : source;
        const i64 inStride = fromDestination ? destinationStride : sourceStride;
        for (u32 x0 = 0; x0 < width; x0 += kLanes) {
            const u32 cols = std::min(kLanes, width - x0);
            for (u32 i = 0; i < height; ++i) {
                const f32* row = Row(in, inStride, i) + x0;
                f32* x = s.x + size_t(i + 2) * kLanes;
                u32 l = 0;
                for (; l < cols; ++l) x[l] = row[l];
                for (; l < kLanes; ++l) x[l] = 0.0f;
            }
            FilterLanes(c, s, height, s.yp + 2 * kLanes);
            for (u32 i = 0; i < height; ++i) {
                f32* row = Row(destination, destinationStride, i) + x0;
                const f32* sum = s.yp + size_t(i + 2) * kLanes;
                for (u32 l = 0; l < cols; ++l) row[l] = sum[l];
            }
        }
    }
    RL_FreeTransientMemoryBlock(&block, cookie);
    return true;
}

// AVX build of the warp row: 256-bit float work, integer work in halves.
#include <cstdint>
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/WarpRowAVX.inc"

// Runs the warp row through the shared AVX code and implements the two translation passes on
// 256-bit registers. Both passes take two pixels at a time and finish an odd pixel with 128-bit
// operations in the same order, so a pixel's value does not depend on which path handled it. The
// taps pass can also stream its output, after bringing it to a 32-byte boundary.
VX_NAMESPACE_BEGIN

void VxWarpRow_AVX(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src) {
    warp_avx::WarpRow(table, dst, dstEnd, block, src);
}

// The translation rows two pixels per register, the SSE2 build's
// operations lane for lane (no fused products: the bits are the same).
void VxTranslateColumns_AVX(f32* sum, const f32* const* rows, const f32* weights, u32 count, u64 n) {
    const __m256 zero = _mm256_setzero_ps();
    // Rounds down to whole registers: n = 12 gives 8, and the last four floats go through the
    // 128-bit loop.
    const u64 whole = n / 8 * 8;
    // With four rows the weights and row pointers are loaded once outside the loop; the order of
    // the sums matches the general branch.
    if (count == 4) {
        const __m256 w0 = _mm256_set1_ps(weights[0]), w1 = _mm256_set1_ps(weights[1]), w2 = _mm256_set1_ps(weights[2]),
                     w3 = _mm256_set1_ps(weights[3]);
        const f32 *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
        for (u64 i = 0; i < whole; i += 8) {
            __m256 a = _mm256_add_ps(zero, _mm256_mul_ps(w0, _mm256_loadu_ps(r0 + i)));
            a = _mm256_add_ps(a, _mm256_mul_ps(w1, _mm256_loadu_ps(r1 + i)));
            a = _mm256_add_ps(a, _mm256_mul_ps(w2, _mm256_loadu_ps(r2 + i)));
            _mm256_storeu_ps(sum + i, _mm256_add_ps(a, _mm256_mul_ps(w3, _mm256_loadu_ps(r3 + i))));
        }
    } else {
        for (u64 i = 0; i < whole; i += 8) {
            __m256 a = zero;
            for (u32 k = 0; k < count; ++k) a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_set1_ps(weights[k]), _mm256_loadu_ps(rows[k] + i)));
            _mm256_storeu_ps(sum + i, a);
        }
    }
    // Steps by one pixel, so n must be a multiple of four or the last store would pass the end of
    // sum.
    for (u64 i = whole; i < n; i += 4) {
        __m128 a = _mm_setzero_ps();
        for (u32 k = 0; k < count; ++k) a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_loadu_ps(rows[k] + i)));
        _mm_storeu_ps(sum + i, a);
    }
    // Clears the upper register halves so that SSE code run afterwards pays no transition penalty.
    _mm256_zeroupper();
}

void VxTranslateTaps_AVX(f32* out, const f32* in, const f32* w, u64 pixels, bool stream) {
    const __m256 w0 = _mm256_set1_ps(w[0]), w1 = _mm256_set1_ps(w[1]), w2 = _mm256_set1_ps(w[2]), w3 = _mm256_set1_ps(w[3]);
    // Reads five pixels from p. At the last pair this ends exactly at input pixel pixels + 2, the
    // last of the pixels + 3 supplied.
    auto two = [&](const f32* p) {
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w0, _mm256_loadu_ps(p)), _mm256_mul_ps(w1, _mm256_loadu_ps(p + 4))),
                             _mm256_add_ps(_mm256_mul_ps(w2, _mm256_loadu_ps(p + 8)), _mm256_mul_ps(w3, _mm256_loadu_ps(p + 12))));
    };
    auto one = [&](u64 x) {
        const f32* p = in + 4 * x;
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm256_castps256_ps128(w0), _mm_loadu_ps(p)),
                                                 _mm_mul_ps(_mm256_castps256_ps128(w1), _mm_loadu_ps(p + 4))),
                                      _mm_add_ps(_mm_mul_ps(_mm256_castps256_ps128(w2), _mm_loadu_ps(p + 8)),
                                                 _mm_mul_ps(_mm256_castps256_ps128(w3), _mm_loadu_ps(p + 12))));
        _mm_storeu_ps(out + 4 * x, sum);
    };
    u64 x = 0;
    if (stream && (reinterpret_cast<uintptr_t>(out) & 15) == 0) {
        // One pixel to a 32-byte boundary, then streaming stores.
        if ((reinterpret_cast<uintptr_t>(out) & 31) && pixels) one(x++);
        // The streaming store faults unless its address is 32-byte aligned; each pair advances 32
        // bytes, so alignment holds once reached.
        for (; x + 2 <= pixels; x += 2) _mm256_stream_ps(out + 4 * x, two(in + 4 * x));
        // Streaming stores are weakly ordered; the fence makes them visible before any later
        // store.
        _mm_sfence();
    }
    // After streaming fewer than two pixels remain, so this loop does nothing then and the line
    // after it writes an odd last pixel.
    for (; x + 2 <= pixels; x += 2) _mm256_storeu_ps(out + 4 * x, two(in + 4 * x));
    if (x < pixels) one(x);
    _mm256_zeroupper();
}

VX_NAMESPACE_END

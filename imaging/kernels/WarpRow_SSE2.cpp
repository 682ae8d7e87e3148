// SSE2 build of the warp row: masked reads for outside taps, row products in
// double precision.
#include <cstdint>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/WarpRowSSE.inc"

// Runs the warp row through the shared SSE code and implements the two translation passes one RGBA
// pixel per register. Each pass keeps a fixed order of sums, because regrouping them would change
// the rounding and so the output bits.
VX_NAMESPACE_BEGIN

void VxWarpRow_SSE2(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src) {
    warp_sse::WarpRow(table, dst, dstEnd, block, src);
}

void VxTranslateColumns_SSE2(f32* sum, const f32* const* rows, const f32* weights, u32 count, u64 n) {
    const __m128 zero = _mm_setzero_ps();
    if (count == 4) {
        const __m128 w0 = _mm_set1_ps(weights[0]), w1 = _mm_set1_ps(weights[1]), w2 = _mm_set1_ps(weights[2]), w3 = _mm_set1_ps(weights[3]);
        const f32 *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
        // One pixel per turn with no scalar tail, so n must be a multiple of four.
        for (u64 i = 0; i < n; i += 4) {
            __m128 a = _mm_add_ps(zero, _mm_mul_ps(w0, _mm_loadu_ps(r0 + i)));
            a = _mm_add_ps(a, _mm_mul_ps(w1, _mm_loadu_ps(r1 + i)));
            a = _mm_add_ps(a, _mm_mul_ps(w2, _mm_loadu_ps(r2 + i)));
            _mm_storeu_ps(sum + i, _mm_add_ps(a, _mm_mul_ps(w3, _mm_loadu_ps(r3 + i))));
        }
        return;
    }
    // Handles the other row counts; a count of zero writes zeros.
    for (u64 i = 0; i < n; i += 4) {
        __m128 a = zero;
        for (u32 k = 0; k < count; ++k) a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_loadu_ps(rows[k] + i)));
        _mm_storeu_ps(sum + i, a);
    }
}

void VxTranslateTaps_SSE2(f32* out, const f32* in, const f32* w, u64 pixels, bool stream) {
    const __m128 w0 = _mm_set1_ps(w[0]), w1 = _mm_set1_ps(w[1]), w2 = _mm_set1_ps(w[2]), w3 = _mm_set1_ps(w[3]);
    // A streaming store faults on an address that is not 16-byte aligned, so such a row uses
    // ordinary stores. Pixels are 16 bytes, so checking the first one covers the row.
    stream = stream && (reinterpret_cast<uintptr_t>(out) & 15) == 0;
    for (u64 x = 0; x < pixels; ++x) {
        const f32* p = in + 4 * x;
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, _mm_loadu_ps(p)), _mm_mul_ps(w1, _mm_loadu_ps(p + 4))),
                                      _mm_add_ps(_mm_mul_ps(w2, _mm_loadu_ps(p + 8)), _mm_mul_ps(w3, _mm_loadu_ps(p + 12))));
        if (stream)
            _mm_stream_ps(out + 4 * x, sum);
        else
            _mm_storeu_ps(out + 4 * x, sum);
    }
    // Orders the streamed pixels before any later store, such as a flag telling another thread
    // that the row is ready.
    if (stream) _mm_sfence();
}

VX_NAMESPACE_END

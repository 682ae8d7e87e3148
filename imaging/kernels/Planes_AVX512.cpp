// AVX-512F plane kernels: two-source lane permutes over eight float pixels,
// and the 512-bit row duplication.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/Planes.h"
#include "imaging/kernels/Planes.inc"

// Gathers channels of eight interleaved float pixels with a single permute over two 64-byte
// registers, and copies one row into two. One permute result carries two planes, one per 256-bit
// half, so a full split needs two permutes and an extraction one. Plane stores are 32 bytes wide
// and aligned.
VX_NAMESPACE_BEGIN

namespace {

template <u32 kPlanes>
void Split(void* out, const void* in, u32 count) {
    float* const* d = static_cast<float* const*>(out);
    const float* s = static_cast<const float*>(in);
    // Indices from 16 up address v1. 0, 4, 8, 12 take channel 0 of pixels 0 to 3 and 16 to 28 that
    // of pixels 4 to 7; the second half does the same for channel 1.
    const __m512i rg = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    // Adding 2 moves the selection to channels 2 and 3; the largest index, 29 + 2 = 31, is still
    // the last float of v1.
    const __m512i ba = _mm512_add_epi32(rg, _mm512_set1_epi32(2));
    for (u32 u = 0, o = 0; u < count; u += 8, s += 32, o += 8) {
        const __m512 v0 = _mm512_load_ps(s), v1 = _mm512_load_ps(s + 16);
        const __m512 x = _mm512_permutex2var_ps(v0, rg, v1);
        _mm256_store_ps(d[0] + o, _mm512_castps512_ps256(x));
        // The detour through double leaves the bits alone: the 64x4 extract belongs to AVX-512F,
        // while the 32x8 form needs AVX-512DQ.
        _mm256_store_ps(d[1] + o, _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)));
        if (kPlanes > 2) {
            const __m512 y = _mm512_permutex2var_ps(v0, ba, v1);
            _mm256_store_ps(d[2] + o, _mm512_castps512_ps256(y));
            if (kPlanes > 3) _mm256_store_ps(d[3] + o, _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(y), 1)));
        }
    }
    _mm256_zeroupper();
}

}  // namespace

void VxSplitPlanes4F32_AVX512(void* out, const void* in, u32 count, const void*) { Split<4>(out, in, count); }
void VxSplitPlanes3F32_AVX512(void* out, const void* in, u32 count, const void*) { Split<3>(out, in, count); }
void VxSplitPlanes2F32_AVX512(void* out, const void* in, u32 count, const void*) { Split<2>(out, in, count); }

void VxExtractChannelF32_AVX512(void* out, const void* in, u32 count, const void* params) {
    // The upper eight indices become 0 and their results are dropped by the cast below. For
    // channel 1 the block has to hold 1, 5, 9 and so on up to 29.
    const __m512i idx = _mm512_zextsi256_si512(_mm256_load_si256(static_cast<const __m256i*>(params)));
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (u32 u = 0; u < count; u += 8, s += 32, d += 8)
        _mm256_store_ps(d, _mm512_castps512_ps256(_mm512_permutex2var_ps(_mm512_load_ps(s), idx, _mm512_load_ps(s + 16))));
    _mm256_zeroupper();
}

void VxDuplicateRow_AVX512(void* out, const void* in, u32 count, const void*) {
    planes::Duplicate<arrange_lanes::S512F>(out, in, count);
    _mm256_zeroupper();
}

VX_NAMESPACE_END

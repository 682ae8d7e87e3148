// AVX members with FMA3: the multiply-adds, lerps, the 1D fetch and log2
// round once where the AVX members round twice.
#include <immintrin.h>

#include <cstdint>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ShaderPrimitives.h"
#include "imaging/kernels/ShaderPrimitivesAVXLanes.h"

VX_NAMESPACE_BEGIN

namespace {
using L = SShaderFma;
}  // namespace

#define VX_SHADER_OP(Name) VxShaderOp##Name##_FMA
#define VX_SHADER_GROUPS (VX_SHADER_MULADDS | VX_SHADER_LOG2)

VX_NAMESPACE_END

#include "imaging/kernels/ShaderPrimitives.inc"

VX_NAMESPACE_BEGIN

void VxShaderOpTex1D_FMA(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    __m256 u = _mm256_fmadd_ps(lanes::Gather(a), _mm256_set1_ps(t->width[0]), _mm256_set1_ps(-0.5f));
    u = _mm256_min_ps(_mm256_max_ps(u, _mm256_setzero_ps()), _mm256_set1_ps(t->linearClampW[0]));
    // Texel indices through general registers rather than a store and eight reloads.
    const __m256i iv = _mm256_cvttps_epi32(u);
    const __m128i ilo = _mm256_castsi256_si128(iv), ihi = _mm256_extractf128_si256(iv, 1);
    const u64 q[4] = {static_cast<u64>(_mm_cvtsi128_si64(ilo)), static_cast<u64>(_mm_extract_epi64(ilo, 1)),
                      static_cast<u64>(_mm_cvtsi128_si64(ihi)), static_cast<u64>(_mm_extract_epi64(ihi, 1))};
    u32 idx[8];
    VX_UNROLL for (int k = 0; k < 4; ++k) {
        idx[2 * k] = static_cast<u32>(q[k]);
        idx[2 * k + 1] = static_cast<u32>(q[k] >> 32);
    }
    const __m256 f = _mm256_sub_ps(u, _mm256_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    // Two lanes per step: lanes 2i and 2i+1 are elements i and 4 + i of the collected order.
    const __m256 fp[4] = {lanes::Pair<0>(f), lanes::Pair<1>(f), lanes::Pair<2>(f), lanes::Pair<3>(f)};
    VX_UNROLL for (int i = 0; i < 4; ++i) {
        const f32* p0 = reinterpret_cast<const f32*>(t->data + 16u * idx[i]);
        const f32* p1 = reinterpret_cast<const f32*>(t->data + 16u * idx[4 + i]);
        const __m256 t0 = _mm256_setr_m128(_mm_loadu_ps(p0), _mm_loadu_ps(p1));
        const __m256 t1 = _mm256_setr_m128(_mm_loadu_ps(p0 + 4), _mm_loadu_ps(p1 + 4));
        L::St(d, i, _mm256_fmadd_ps(_mm256_sub_ps(t1, t0), fp[i], t0));
    }
}

VX_NAMESPACE_END

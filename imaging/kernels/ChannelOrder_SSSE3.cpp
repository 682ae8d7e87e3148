// SSSE3 build of the byte-shuffle operation kernel.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelOrder.h"
#include "imaging/kernels/ChannelOrderRows.inc"

// Rearranges the bytes of 16-byte vectors by one pattern, loaded once from params, which must be
// 16-byte aligned; a pattern byte with its top bit set writes zero.
VX_NAMESPACE_BEGIN

void VxShuffleBytesOp_SSSE3(void* out, const void* in, u32 count, const void* params) {
    const __m128i pattern = _mm_load_si128(static_cast<const __m128i*>(params));
    MapVectors(out, in, count, [pattern](__m128i v) { return _mm_shuffle_epi8(v, pattern); });
}

VX_NAMESPACE_END

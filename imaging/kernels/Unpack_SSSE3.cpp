// SSSE3 builds of the import unpacking kernels.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Unpack.h"
#include "imaging/kernels/UnpackShuffle.inc"

// Puts the SSSE3 kernels behind the common (out, in, count, params) signature. The unpack, decode
// and RGB entries only forward to the shared shuffle code, with the field layout chosen at compile
// time. The two shuffle-or kernels do their work here, taking an OR mask from slot 0 of params and
// byte patterns from the slots after it.
VX_NAMESPACE_BEGIN

using namespace unpack_shuffle;

void VxUnpack12LE_SSSE3(void* out, const void* in, u32 count, const void*) { UnpackFields<k12LE>(out, in, count); }
void VxUnpack12BE_SSSE3(void* out, const void* in, u32 count, const void*) { UnpackFields<k12BE>(out, in, count); }
void VxUnpack14BE_SSSE3(void* out, const void* in, u32 count, const void*) { UnpackFields<k14BE>(out, in, count); }
void VxUnpack10BE_SSSE3(void* out, const void* in, u32 count, const void*) { UnpackFields<k10BE>(out, in, count); }
void VxUnpack10LE_SSSE3(void* out, const void* in, u32 count, const void*) { UnpackFields<k10LE>(out, in, count); }
void VxDecodeExpMantU16_SSSE3(void* out, const void* in, u32 count, const void*) { DecodeExpMantRow(out, in, count); }
void VxExpandRGBToRGBA_SSSE3(void* out, const void* in, u32 count, const void* params) { ExpandRGB(out, in, count, params); }

void VxShuffleOrU16_SSSE3(void* out, const void* in, u32 count, const void* params) {
    const __m128i* p = static_cast<const __m128i*>(params);
    // A pattern byte with its high bit set yields zero, which leaves that output byte entirely to
    // orMask.
    const __m128i orMask = _mm_load_si128(p), pattern = _mm_load_si128(p + 1);
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    // Aligned loads and stores: in, out and params must be 16-byte aligned.
    for (u32 u = 0; u < count; ++u) _mm_store_si128(d + u, _mm_or_si128(_mm_shuffle_epi8(_mm_load_si128(s + u), pattern), orMask));
}

// Each input unit gives two output units, so count 3 reads 48 bytes and writes 96. Running in
// place would overwrite unit 1 before it is read.
void VxShuffleOrU8_SSSE3(void* out, const void* in, u32 count, const void* params) {
    const __m128i* p = static_cast<const __m128i*>(params);
    const __m128i orMask = _mm_load_si128(p), p1 = _mm_load_si128(p + 1), p2 = _mm_load_si128(p + 2);
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    for (u32 u = 0; u < count; ++u) {
        const __m128i v = _mm_load_si128(s + u);
        _mm_store_si128(d + 2 * u, _mm_or_si128(_mm_shuffle_epi8(v, p1), orMask));
        _mm_store_si128(d + 2 * u + 1, _mm_or_si128(_mm_shuffle_epi8(v, p2), orMask));
    }
}

VX_NAMESPACE_END

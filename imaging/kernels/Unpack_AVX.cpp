// AVX builds of the import unpacking kernels: the 128-bit algorithms with
// VEX encodings (AVX has no 256-bit integer instructions).
#include <immintrin.h>

#include <cstring>

#include "imaging/kernels/Unpack.h"
#include "imaging/kernels/UnpackShuffle.inc"

#define VX_UNPACK_BUILD(name) name##_AVX
#include "imaging/kernels/UnpackWords.inc"
#undef VX_UNPACK_BUILD

using namespace unpack_shuffle;

void VxUnpack12BE_AVX(void* out, const void* in, u32 count, const void*) { UnpackFields<k12BE>(out, in, count); }
void VxUnpack14BE_AVX(void* out, const void* in, u32 count, const void*) { UnpackFields<k14BE>(out, in, count); }
void VxUnpack10BE_AVX(void* out, const void* in, u32 count, const void*) { UnpackFields<k10BE>(out, in, count); }
void VxDecodeExpMantU16_AVX(void* out, const void* in, u32 count, const void*) { DecodeExpMantRow(out, in, count); }
void VxUnpack10LE_AVX(void* out, const void* in, u32 count, const void*) { UnpackFields<k10LE>(out, in, count); }

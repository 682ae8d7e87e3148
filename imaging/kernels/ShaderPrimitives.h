#pragma once
// Primitive operations of the CPU shader machine: each call works on the
// 8 lanes (pixels) of 128-byte registers, lane i at byte 16*i, component k
// of a lane at +4*k. Plain declarations only: the per-instruction-set
// translation units include this header.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// One texture unit as the fetch primitives read it (filled by the shader
// context's binder). Field order and sizes are fixed; "x4" fields are four
// equal copies so that they load as one vector.
struct alignas(64) SVxCPUTextureUnit {
    const u8* data;           // texel (0, 0); last row first for a flipped rectangle
    const u8* dataCopy;       // same pointer
    i32 rowPitch[4];          // rectangle: signed bytes per row; 2D: [0] = row shift, [1] = 0
    f32 widthTimesHeight[4];  // 3D
    f32 nearestClampW[4];     // width - 0.501
    f32 nearestClampH[4];     // height - 0.501
    f32 nearestClampD[4];     // depth - 0.501
    f32 width[4];
    f32 height[4];
    f32 depth[4];
    f32 linearClampW[4];  // width - 1.01
    f32 linearClampH[4];  // height - 1.01
    f32 linearClampD[4];  // depth - 1.01
    i32 rowPitch3D[4];    // 3D: bytes per row
    i32 slicePitch3D[4];  // 3D: bytes per slice
    // 3D, filled when the processor has AVX: eight-lane copies.
    f32 widthTimesHeight8[8];
    f32 width8[8];
    f32 height8[8];
    f32 depth8[8];
    f32 linearClampW8[8];
    f32 linearClampH8[8];
    f32 linearClampD8[8];
    i32 rowPitch8[8];
    i32 slicePitch8[8];
    u32 rowBytes;    // 3D: 16 * width
    u32 sliceBytes;  // 3D: 16 * width * height
    u32 target;      // 0x0DE0 1D, 0x0DE1 2D, 0x806F 3D, 0x84F5 rectangle
};

// The accumulator that chained primitives hand from one call to the next.
// It lives per thread (a context runs on one thread at a time); the vector
// form uses all 32 floats, the component form the x float of each lane.
// The default TLS model: initial-exec would keep the shared library from
// loading with dlopen into a process whose threads already run.
extern __thread f32 g_VxShaderAccumulator[32] __attribute__((aligned(64)));

// Write-mask rows: entry m (passed as 16*m) holds all-ones for written components.
extern const u32 kVxShaderWriteMasks[16][4];

// Operand shapes of the primitives (destination first). Register operands
// point at a register, component operands at one component of lane 0.
typedef void (*VxShaderOpFn)();  // table entry; called through its slot's shape
typedef void (*VxShaderOpFnDA)(f32* d, const f32* a);
typedef void (*VxShaderOpFnDAB)(f32* d, const f32* a, const f32* b);
typedef void (*VxShaderOpFnDABC)(f32* d, const f32* a, const f32* b, const f32* c);
typedef void (*VxShaderOpFnTex)(f32* d, const f32* a, const SVxCPUTextureUnit* t);
typedef void (*VxShaderOpFnMask)(f32* d, const f32* a, u32 m);
typedef void (*VxShaderOpFnSwizzle)(f32* d, const f32* a, u32 s0, u32 s1, u32 s2, u32 s3);

// Declares one member of every shape-uniform family for a build suffix.
#define VX_SHADER_DECL_DA(name, sfx) void name##sfx(f32* d, const f32* a);
#define VX_SHADER_DECL_DAB(name, sfx) void name##sfx(f32* d, const f32* a, const f32* b);
#define VX_SHADER_DECL_DABC(name, sfx) void name##sfx(f32* d, const f32* a, const f32* b, const f32* c);
#define VX_SHADER_DECL_TEX(name, sfx) void name##sfx(f32* d, const f32* a, const SVxCPUTextureUnit* t);

// The full set of one build (SSE2 "_SSE" or AVX "_AVX"): every slot but the
// scalar cosine and sine and the five copies.
#define VX_SHADER_DECLARE_SET(sfx)                                                     \
    VX_SHADER_DECL_TEX(VxShaderOpTex1D, sfx)                                           \
    VX_SHADER_DECL_TEX(VxShaderOpTex2D, sfx)                                           \
    VX_SHADER_DECL_TEX(VxShaderOpTex3D, sfx)                                           \
    VX_SHADER_DECL_TEX(VxShaderOpTexRectRow, sfx)                                      \
    VX_SHADER_DECL_TEX(VxShaderOpTexRect, sfx)                                         \
    VX_SHADER_DECL_DA(VxShaderOpMov, sfx)                                              \
    VX_SHADER_DECL_DA(VxShaderOpAbs, sfx)                                              \
    VX_SHADER_DECL_DA(VxShaderOpSat, sfx)                                              \
    VX_SHADER_DECL_DA(VxShaderOpNeg, sfx)                                              \
    VX_SHADER_DECL_DAB(VxShaderOpAdd, sfx)                                             \
    VX_SHADER_DECL_DAB(VxShaderOpSub, sfx)                                             \
    VX_SHADER_DECL_DAB(VxShaderOpMul, sfx)                                             \
    VX_SHADER_DECL_DAB(VxShaderOpMax, sfx)                                             \
    VX_SHADER_DECL_DAB(VxShaderOpMin, sfx)                                             \
    VX_SHADER_DECL_DA(VxShaderOpFloor, sfx)                                            \
    VX_SHADER_DECL_DA(VxShaderOpFract, sfx)                                            \
    VX_SHADER_DECL_DABC(VxShaderOpMulAdd, sfx)                                         \
    VX_SHADER_DECL_DABC(VxShaderOpLerp, sfx)                                           \
    VX_SHADER_DECL_DABC(VxShaderOpCmp, sfx)                                            \
    VX_SHADER_DECL_DAB(VxShaderOpSge, sfx)                                             \
    VX_SHADER_DECL_DAB(VxShaderOpSlt, sfx)                                             \
    VX_SHADER_DECL_DAB(VxShaderOpDot3, sfx)                                            \
    VX_SHADER_DECL_DAB(VxShaderOpCross, sfx)                                           \
    VX_SHADER_DECL_DA(VxShaderOpRcpBroadcast, sfx)                                     \
    VX_SHADER_DECL_DA(VxShaderOpRsqBroadcast, sfx)                                     \
    void VxShaderOpSwizzle##sfx(f32* d, const f32* a, u32 s0, u32 s1, u32 s2, u32 s3); \
    VX_SHADER_DECL_DA(VxShaderOpSwizzleXXXX, sfx)                                      \
    VX_SHADER_DECL_DA(VxShaderOpSwizzleXYXY, sfx)                                      \
    VX_SHADER_DECL_DA(VxShaderOpSwizzleZWZW, sfx)                                      \
    void VxShaderOpMaskedMov##sfx(f32* d, const f32* a, u32 m);                        \
    VX_SHADER_DECL_DABC(VxShaderOpLerpScalar, sfx)                                     \
    VX_SHADER_DECL_TEX(VxShaderOpTexRectRow1, sfx)                                     \
    VX_SHADER_DECL_TEX(VxShaderOpTexRect1, sfx)                                        \
    VX_SHADER_DECL_DA(VxShaderOpMov1, sfx)                                             \
    VX_SHADER_DECL_DA(VxShaderOpAbs1, sfx)                                             \
    VX_SHADER_DECL_DA(VxShaderOpSat1, sfx)                                             \
    VX_SHADER_DECL_DA(VxShaderOpNeg1, sfx)                                             \
    VX_SHADER_DECL_DAB(VxShaderOpAdd1, sfx)                                            \
    VX_SHADER_DECL_DAB(VxShaderOpSub1, sfx)                                            \
    VX_SHADER_DECL_DAB(VxShaderOpMul1, sfx)                                            \
    VX_SHADER_DECL_DAB(VxShaderOpMax1, sfx)                                            \
    VX_SHADER_DECL_DAB(VxShaderOpMin1, sfx)                                            \
    VX_SHADER_DECL_DA(VxShaderOpFloor1, sfx)                                           \
    VX_SHADER_DECL_DA(VxShaderOpFract1, sfx)                                           \
    VX_SHADER_DECL_DABC(VxShaderOpMulAdd1, sfx)                                        \
    VX_SHADER_DECL_DABC(VxShaderOpCmp1, sfx)                                           \
    VX_SHADER_DECL_DAB(VxShaderOpSge1, sfx)                                            \
    VX_SHADER_DECL_DAB(VxShaderOpSlt1, sfx)                                            \
    VX_SHADER_DECL_DAB(VxShaderOpDot3To1, sfx)                                         \
    VX_SHADER_DECL_DAB(VxShaderOpDot4To1, sfx)                                         \
    VX_SHADER_DECL_DAB(VxShaderOpDotHTo1, sfx)                                         \
    VX_SHADER_DECL_DA(VxShaderOpRcp1, sfx)                                             \
    VX_SHADER_DECL_DA(VxShaderOpRsq1, sfx)                                             \
    VX_SHADER_DECL_DAB(VxShaderOpPow1, sfx)                                            \
    VX_SHADER_DECL_DA(VxShaderOpLog2_1, sfx)                                           \
    VX_SHADER_DECL_DA(VxShaderOpAccStore, sfx)                                         \
    VX_SHADER_DECL_DAB(VxShaderOpAccAddEnd, sfx)                                       \
    VX_SHADER_DECL_DAB(VxShaderOpAccAddBegin, sfx)                                     \
    VX_SHADER_DECL_DAB(VxShaderOpAccAdd, sfx)                                          \
    VX_SHADER_DECL_DAB(VxShaderOpAccMulEnd, sfx)                                       \
    VX_SHADER_DECL_DAB(VxShaderOpAccMulBegin, sfx)                                     \
    VX_SHADER_DECL_DAB(VxShaderOpAccMul, sfx)                                          \
    VX_SHADER_DECL_DAB(VxShaderOpAccSubEnd, sfx)                                       \
    VX_SHADER_DECL_DAB(VxShaderOpAccSubBegin, sfx)                                     \
    VX_SHADER_DECL_DAB(VxShaderOpAccSub, sfx)                                          \
    VX_SHADER_DECL_DABC(VxShaderOpAccMulAddEnd, sfx)                                   \
    VX_SHADER_DECL_DABC(VxShaderOpAccMulAddBegin, sfx)                                 \
    VX_SHADER_DECL_DABC(VxShaderOpAccMulAdd, sfx)                                      \
    VX_SHADER_DECL_DAB(VxShaderOpAccMaxEnd, sfx)                                       \
    VX_SHADER_DECL_DAB(VxShaderOpAccMaxBegin, sfx)                                     \
    VX_SHADER_DECL_DAB(VxShaderOpAccMax, sfx)                                          \
    VX_SHADER_DECL_DAB(VxShaderOpAccMinEnd, sfx)                                       \
    VX_SHADER_DECL_DAB(VxShaderOpAccMinBegin, sfx)                                     \
    VX_SHADER_DECL_DAB(VxShaderOpAccMin, sfx)                                          \
    VX_SHADER_DECL_DA(VxShaderOpAccSwizzleXYXYBegin, sfx)                              \
    VX_SHADER_DECL_DA(VxShaderOpAccSwizzleZWZWBegin, sfx)                              \
    VX_SHADER_DECL_DA(VxShaderOpAccBroadcastEnd, sfx)                                  \
    VX_SHADER_DECL_DA(VxShaderOpAccSwizzleXXXXBegin, sfx)                              \
    VX_SHADER_DECL_DA(VxShaderOpAccBroadcast, sfx)                                     \
    VX_SHADER_DECL_DA(VxShaderOpAccAbsEnd, sfx)                                        \
    VX_SHADER_DECL_DA(VxShaderOpAccAbs, sfx)                                           \
    VX_SHADER_DECL_DA(VxShaderOpAccSatEnd, sfx)                                        \
    VX_SHADER_DECL_DA(VxShaderOpAccSatBegin, sfx)                                      \
    VX_SHADER_DECL_DA(VxShaderOpAccSat, sfx)                                           \
    VX_SHADER_DECL_DA(VxShaderOpAccFloorBegin, sfx)                                    \
    VX_SHADER_DECL_DA(VxShaderOpAccFloor, sfx)                                         \
    VX_SHADER_DECL_TEX(VxShaderOpAccTexRectRowBegin, sfx)                              \
    VX_SHADER_DECL_TEX(VxShaderOpAccTexRectBegin, sfx)                                 \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1AddEnd, sfx)                                      \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1AddBegin, sfx)                                    \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1Add, sfx)                                         \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1MulEnd, sfx)                                      \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1MulBegin, sfx)                                    \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1Mul, sfx)                                         \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1SubEnd, sfx)                                      \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1SubBegin, sfx)                                    \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1Sub, sfx)                                         \
    VX_SHADER_DECL_DABC(VxShaderOpAcc1MulAddEnd, sfx)                                  \
    VX_SHADER_DECL_DABC(VxShaderOpAcc1MulAddBegin, sfx)                                \
    VX_SHADER_DECL_DABC(VxShaderOpAcc1MulAdd, sfx)                                     \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1MaxEnd, sfx)                                      \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1MaxBegin, sfx)                                    \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1Max, sfx)                                         \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1MinEnd, sfx)                                      \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1MinBegin, sfx)                                    \
    VX_SHADER_DECL_DAB(VxShaderOpAcc1Min, sfx)                                         \
    VX_SHADER_DECL_DA(VxShaderOpAcc1FloorEnd, sfx)                                     \
    VX_SHADER_DECL_DA(VxShaderOpAcc1AbsBegin, sfx)                                     \
    VX_SHADER_DECL_DA(VxShaderOpAcc1SatEnd, sfx)                                       \
    VX_SHADER_DECL_DA(VxShaderOpAcc1SatBegin, sfx)                                     \
    VX_SHADER_DECL_DA(VxShaderOpAcc1Sat, sfx)                                          \
    VX_SHADER_DECL_DA(VxShaderOpAcc1NegBegin, sfx)                                     \
    VX_SHADER_DECL_DA(VxShaderOpAcc1Neg, sfx)

// SSE2 set. Slot 115 (component-form abs chain) shares slot 85's routine here.
VX_SHADER_DECLARE_SET(_SSE)

// SSE3: horizontal-add dot products; fetches with lddqu / movshdup.
VX_SHADER_DECL_TEX(VxShaderOpTexRect, _SSE3)
VX_SHADER_DECL_TEX(VxShaderOpTexRectRow1, _SSE3)
VX_SHADER_DECL_TEX(VxShaderOpTexRect1, _SSE3)
VX_SHADER_DECL_TEX(VxShaderOpAccTexRectBegin, _SSE3)
VX_SHADER_DECL_DAB(VxShaderOpDot3, _SSE3)
VX_SHADER_DECL_DAB(VxShaderOpDot3To1, _SSE3)
VX_SHADER_DECL_DAB(VxShaderOpDot4To1, _SSE3)
VX_SHADER_DECL_DAB(VxShaderOpDotHTo1, _SSE3)

// SSSE3: table-driven byte-shuffle swizzle.
void VxShaderOpSwizzle_SSSE3(f32* d, const f32* a, u32 s0, u32 s1, u32 s2, u32 s3);

// SSE4.1: true floors, blends, lane insert/extract, 32-bit multiplies, dpps.
VX_SHADER_DECL_TEX(VxShaderOpTex1D, _SSE41)
VX_SHADER_DECL_TEX(VxShaderOpTex2D, _SSE41)
VX_SHADER_DECL_TEX(VxShaderOpTex3D, _SSE41)
VX_SHADER_DECL_TEX(VxShaderOpTexRect, _SSE41)
VX_SHADER_DECL_DA(VxShaderOpFloor, _SSE41)
VX_SHADER_DECL_DA(VxShaderOpFract, _SSE41)
void VxShaderOpMaskedMov_SSE41(f32* d, const f32* a, u32 m);
VX_SHADER_DECL_TEX(VxShaderOpTexRectRow1, _SSE41)
VX_SHADER_DECL_TEX(VxShaderOpTexRect1, _SSE41)
VX_SHADER_DECL_DA(VxShaderOpFloor1, _SSE41)
VX_SHADER_DECL_DA(VxShaderOpFract1, _SSE41)
VX_SHADER_DECL_DA(VxShaderOpLog2_1, _SSE41)
VX_SHADER_DECL_DA(VxShaderOpAccFloorBegin, _SSE41)
VX_SHADER_DECL_DA(VxShaderOpAccFloor, _SSE41)
VX_SHADER_DECL_TEX(VxShaderOpAccTexRectBegin, _SSE41)
VX_SHADER_DECL_DA(VxShaderOpAcc1FloorEnd, _SSE41)
VX_SHADER_DECL_DAB(VxShaderOpDot3, _SSE41)
VX_SHADER_DECL_DAB(VxShaderOpDot3To1, _SSE41)
VX_SHADER_DECL_DAB(VxShaderOpDot4To1, _SSE41)
VX_SHADER_DECL_DAB(VxShaderOpDotHTo1, _SSE41)

// AVX set, plus the shuffle-and-add members of slots 50 and 51.
VX_SHADER_DECLARE_SET(_AVX)
VX_SHADER_DECL_DA(VxShaderOpAcc1Abs, _AVX)
VX_SHADER_DECL_DAB(VxShaderOpDot3To1Seq, _AVX)
VX_SHADER_DECL_DAB(VxShaderOpDot4To1Pair, _AVX)

// AVX with FMA3: one rounding for the multiply-adds.
VX_SHADER_DECL_TEX(VxShaderOpTex1D, _FMA)
VX_SHADER_DECL_DABC(VxShaderOpMulAdd, _FMA)
VX_SHADER_DECL_DABC(VxShaderOpLerp, _FMA)
VX_SHADER_DECL_DABC(VxShaderOpLerpScalar, _FMA)
VX_SHADER_DECL_DABC(VxShaderOpMulAdd1, _FMA)
VX_SHADER_DECL_DA(VxShaderOpLog2_1, _FMA)
VX_SHADER_DECL_DABC(VxShaderOpAccMulAddEnd, _FMA)
VX_SHADER_DECL_DABC(VxShaderOpAccMulAddBegin, _FMA)
VX_SHADER_DECL_DABC(VxShaderOpAccMulAdd, _FMA)
VX_SHADER_DECL_DABC(VxShaderOpAcc1MulAddEnd, _FMA)
VX_SHADER_DECL_DABC(VxShaderOpAcc1MulAddBegin, _FMA)
VX_SHADER_DECL_DABC(VxShaderOpAcc1MulAdd, _FMA)

// AVX2 (installed only together with FMA3, whose instructions they use).
VX_SHADER_DECL_TEX(VxShaderOpTex2D, _AVX2)
VX_SHADER_DECL_TEX(VxShaderOpTex3D, _AVX2)
VX_SHADER_DECL_DAB(VxShaderOpPow1, _AVX2)
// Pow1 on count (at most 3) component pairs in one call, as count Pow1
// calls give: d[k] = a[k] ^ b[k]. Every a and b is read before any d is
// written, so a d may not be an operand of a later pair.
void VxShaderOpPow1Many_AVX2(f32* const* d, const f32* const* a, const f32* const* b, u32 count);

VX_NAMESPACE_END

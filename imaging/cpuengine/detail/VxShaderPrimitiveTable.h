#pragma once
// The 121-slot primitive table of the CPU shader machine: slot numbers,
// the operand shape of every slot, the filler that picks a build per slot
// from a processor description, and the scalar reference set.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ShaderPrimitives.h"

VX_NAMESPACE_BEGIN

inline constexpr u32 kVxShaderSlotCount = 121;

// Slot numbers as the shader kernels call them, each named after the
// operation it holds (VxShaderOpTex2D_SSE and its builds sit in Tex2D). The
// *Copy slots hold the operation of the slot they are named after, filled
// after every other choice.
namespace VxShaderOp {
enum : u32 {
    Tex1D = 0,
    Tex2D,
    Tex3D,
    TexRectRow,
    TexRect,
    Mov,
    Abs,
    Sat,
    Neg,
    Add,
    Sub,
    Mul,
    Max,
    Min,
    Floor,
    Fract,
    MulAdd,
    Lerp,
    Cmp,
    Sge,
    Slt,
    Dot3,
    Cross,
    RcpBroadcast,
    RsqBroadcast,
    Swizzle,
    SwizzleXXXX,
    SwizzleXYXY,
    SwizzleZWZW,
    MaskedMov,
    LerpScalar,
    TexRectRow1,
    TexRect1,
    Mov1,
    Abs1,
    Cos1,
    Sin1,
    Sat1,
    Neg1,
    Add1,
    Sub1,
    Mul1,
    Max1,
    Min1,
    Floor1,
    Fract1,
    MulAdd1,
    Cmp1,
    Sge1,
    Slt1,
    Dot3To1,
    Dot4To1,
    DotHTo1,
    Rcp1,
    Rsq1,
    Pow1,
    Log2_1,
    AccStore,
    AccAddEnd,
    AccAddBegin,
    AccAdd,
    AccMulEnd,
    AccMulBegin,
    MulCopy,
    AccMul,
    AccSubEnd,
    AccSubBegin,
    SubCopy,
    AccSub,
    AccMulAddEnd,
    AccMulAddBegin,
    AccMulAdd,
    AccMaxEnd,
    AccMaxBegin,
    AccMax,
    AccMinEnd,
    AccMinBegin,
    AccMin,
    AccSwizzleXYXYBegin,
    SwizzleXYXYCopy,
    AccSwizzleZWZWBegin,
    AccBroadcastEnd,
    AccSwizzleXXXXBegin,
    AccBroadcast,
    AccAbsEnd,
    AccAbs,
    AccSatEnd,
    AccSatBegin,
    AccSat,
    AccFloorBegin,
    AccFloor,
    AccTexRectRowBegin,
    TexRectRowCopy,
    AccTexRectBegin,
    TexRectCopy,
    Acc1AddEnd,
    Acc1AddBegin,
    Acc1Add,
    Acc1MulEnd,
    Acc1MulBegin,
    Acc1Mul,
    Acc1SubEnd,
    Acc1SubBegin,
    Acc1Sub,
    Acc1MulAddEnd,
    Acc1MulAddBegin,
    Acc1MulAdd,
    Acc1MaxEnd,
    Acc1MaxBegin,
    Acc1Max,
    Acc1MinEnd,
    Acc1MinBegin,
    Acc1Min,
    Acc1FloorEnd,
    Acc1AbsBegin,
    Acc1Abs,
    Acc1SatEnd,
    Acc1SatBegin,
    Acc1Sat,
    Acc1NegBegin,
    Acc1Neg
};
}  // namespace VxShaderOp
static_assert(VxShaderOp::Acc1Neg == kVxShaderSlotCount - 1);

// Operand shape of a slot: which function type its entry has.
enum EVxShaderOpShape : u8 {
    eVxShaderShapeDA = 0,   // (d, a)
    eVxShaderShapeDAB,      // (d, a, b)
    eVxShaderShapeDABC,     // (d, a, b, c)
    eVxShaderShapeTex,      // (d, a, texture unit)
    eVxShaderShapeMask,     // (d, a, 16 * write-mask entry)
    eVxShaderShapeSwizzle,  // (d, a, s0, s1, s2, s3)
};
extern const u8 kVxShaderSlotShape[kVxShaderSlotCount];

// Fills all 121 slots for the given processor and sets *roundDown to 1 when
// the installed floors convert under the current rounding mode (the pass
// runner then rounds toward negative infinity). Pure: reads only cpu.
void VxFillShaderPrimitiveTable(const CVxCPUInfo& cpu, VxShaderOpFn* table, u8* roundDown);

// Scalar reference set of slots 0 to 56: lane by lane in single precision
// with the C library. Only the cosine and sine are installed in the table;
// the rest is what the builds are checked against. Differences from the
// builds: slots 0 and 2 interpolate x, y, z and write w = 1; LG2 is
// logf * (1/ln 2) with NaN for NaN; POW is powf for a > 0 and NaN; CMP and
// SGE use ordered comparisons (NaN selects c, gives 0); FLR is floorf; the
// dot products add left to right; XPD leaves w of the destination alone.
VX_SHADER_DECL_TEX(VxShaderOpTex1D, )
VX_SHADER_DECL_TEX(VxShaderOpTex2D, )
VX_SHADER_DECL_TEX(VxShaderOpTex3D, )
VX_SHADER_DECL_TEX(VxShaderOpTexRectRow, )
VX_SHADER_DECL_TEX(VxShaderOpTexRect, )
VX_SHADER_DECL_DA(VxShaderOpMov, )
VX_SHADER_DECL_DA(VxShaderOpAbs, )
VX_SHADER_DECL_DA(VxShaderOpSat, )
VX_SHADER_DECL_DA(VxShaderOpNeg, )
VX_SHADER_DECL_DAB(VxShaderOpAdd, )
VX_SHADER_DECL_DAB(VxShaderOpSub, )
VX_SHADER_DECL_DAB(VxShaderOpMul, )
VX_SHADER_DECL_DAB(VxShaderOpMax, )
VX_SHADER_DECL_DAB(VxShaderOpMin, )
VX_SHADER_DECL_DA(VxShaderOpFloor, )
VX_SHADER_DECL_DA(VxShaderOpFract, )
VX_SHADER_DECL_DABC(VxShaderOpMulAdd, )
VX_SHADER_DECL_DABC(VxShaderOpLerp, )
VX_SHADER_DECL_DABC(VxShaderOpCmp, )
VX_SHADER_DECL_DAB(VxShaderOpSge, )
VX_SHADER_DECL_DAB(VxShaderOpSlt, )
VX_SHADER_DECL_DAB(VxShaderOpDot3, )
VX_SHADER_DECL_DAB(VxShaderOpCross, )
VX_SHADER_DECL_DA(VxShaderOpRcpBroadcast, )
VX_SHADER_DECL_DA(VxShaderOpRsqBroadcast, )
void VxShaderOpSwizzle(f32* d, const f32* a, u32 s0, u32 s1, u32 s2, u32 s3);
VX_SHADER_DECL_DA(VxShaderOpSwizzleXXXX, )
VX_SHADER_DECL_DA(VxShaderOpSwizzleXYXY, )
VX_SHADER_DECL_DA(VxShaderOpSwizzleZWZW, )
void VxShaderOpMaskedMov(f32* d, const f32* a, u32 m);
VX_SHADER_DECL_DABC(VxShaderOpLerpScalar, )
VX_SHADER_DECL_TEX(VxShaderOpTexRectRow1, )
VX_SHADER_DECL_TEX(VxShaderOpTexRect1, )
VX_SHADER_DECL_DA(VxShaderOpMov1, )
VX_SHADER_DECL_DA(VxShaderOpAbs1, )
VX_SHADER_DECL_DA(VxShaderOpCos1, )
VX_SHADER_DECL_DA(VxShaderOpSin1, )
VX_SHADER_DECL_DA(VxShaderOpSat1, )
VX_SHADER_DECL_DA(VxShaderOpNeg1, )
VX_SHADER_DECL_DAB(VxShaderOpAdd1, )
VX_SHADER_DECL_DAB(VxShaderOpSub1, )
VX_SHADER_DECL_DAB(VxShaderOpMul1, )
VX_SHADER_DECL_DAB(VxShaderOpMax1, )
VX_SHADER_DECL_DAB(VxShaderOpMin1, )
VX_SHADER_DECL_DA(VxShaderOpFloor1, )
VX_SHADER_DECL_DA(VxShaderOpFract1, )
VX_SHADER_DECL_DABC(VxShaderOpMulAdd1, )
VX_SHADER_DECL_DABC(VxShaderOpCmp1, )
VX_SHADER_DECL_DAB(VxShaderOpSge1, )
VX_SHADER_DECL_DAB(VxShaderOpSlt1, )
VX_SHADER_DECL_DAB(VxShaderOpDot3To1, )
VX_SHADER_DECL_DAB(VxShaderOpDot4To1, )
VX_SHADER_DECL_DAB(VxShaderOpDotHTo1, )
VX_SHADER_DECL_DA(VxShaderOpRcp1, )
VX_SHADER_DECL_DA(VxShaderOpRsq1, )
VX_SHADER_DECL_DAB(VxShaderOpPow1, )
VX_SHADER_DECL_DA(VxShaderOpLog2_1, )

// The scalar set in slot order 0 to 56 (for tests and comparisons).
extern const VxShaderOpFn kVxShaderScalarSet[57];

VX_NAMESPACE_END

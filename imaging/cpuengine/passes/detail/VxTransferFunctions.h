#pragma once
// The transfer functions of the shader machine: per-lane curves on one
// component of a register, shared by every pass that encodes or decodes
// light. Each takes a destination and a source component (ctx.C(i, k)),
// which may be the same, and works in the scratch registers R112 to R119:
// it loads its constants there on every call, so a caller keeps nothing
// of its own in them across a call. The odd functions compute on |x| and
// give the result the sign of x (-1 also for NaN).
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"

VX_NAMESPACE_BEGIN

// SMPTE ST 2084: code to cd/m2 (0..10000) and back; light to PQ maps 0 to c1^m2.
void VxPQToLight(CVxCPUShaderContext& ctx, f32* d, const f32* s);
void VxLightToPQ(CVxCPUShaderContext& ctx, f32* d, const f32* s);
// BT.1886 display light (cd/m2, 100 = white) to scene light, and back.
void VxDisplayLightToScene(CVxCPUShaderContext& ctx, f32* d, const f32* s);
void VxSceneToDisplayLight(CVxCPUShaderContext& ctx, f32* d, const f32* s);
void VxSceneToPQ(CVxCPUShaderContext& ctx, f32* d, const f32* s);
void VxPQToScene(CVxCPUShaderContext& ctx, f32* d, const f32* s);
// ACEScct, not odd: its straight segment continues below zero.
void VxLinearToACEScct(CVxCPUShaderContext& ctx, f32* d, const f32* s);
void VxACEScctToLinear(CVxCPUShaderContext& ctx, f32* d, const f32* s);
// BT.2100 hybrid log-gamma OETF and its inverse.
void VxHLGEncode(CVxCPUShaderContext& ctx, f32* d, const f32* s);
void VxHLGDecode(CVxCPUShaderContext& ctx, f32* d, const f32* s);

typedef void (*VxTransferFn)(CVxCPUShaderContext& ctx, f32* d, const f32* s);

VX_NAMESPACE_END

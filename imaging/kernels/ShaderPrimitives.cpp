// Shared data of the shader primitive builds.
#include "imaging/kernels/ShaderPrimitives.h"
#include "imaging/foundation/VxExport.h"

// Defines the per-thread accumulator and the write-mask table that the builds of the shader
// primitives share.
VX_NAMESPACE_BEGIN

__thread f32 g_VxShaderAccumulator[32] __attribute__((aligned(64)));

#define VX_M 0xFFFFFFFFu
// Rows follow the number of written components, not a bit pattern: row 3 writes z alone.
const u32 kVxShaderWriteMasks[16][4] = {
    {0, 0, 0, 0},          {VX_M, 0, 0, 0},       {0, VX_M, 0, 0},       {0, 0, VX_M, 0},
    {0, 0, 0, VX_M},       {VX_M, VX_M, 0, 0},    {VX_M, 0, VX_M, 0},    {VX_M, 0, 0, VX_M},
    {0, VX_M, VX_M, 0},    {0, VX_M, 0, VX_M},    {0, 0, VX_M, VX_M},    {VX_M, VX_M, VX_M, 0},
    {VX_M, VX_M, 0, VX_M}, {VX_M, 0, VX_M, VX_M}, {0, VX_M, VX_M, VX_M}, {VX_M, VX_M, VX_M, VX_M},
};

VX_NAMESPACE_END

#undef VX_M

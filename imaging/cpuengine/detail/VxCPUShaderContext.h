#pragma once
// The CPU shader machine's context: 128 vector registers of 8 RGBA float
// lanes, eight texture units, the primitive table and the state that the
// pass runner keeps while kernels run. About 27 KB; callers build it on
// the stack and reuse it across runs.
#include "imaging/cpuengine/detail/VxShaderPrimitiveTable.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ShaderPrimitives.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
class CVxComplexFrameBuffer;
}
class CVxScriptParser;

// Texture targets as the binder takes them.
inline constexpr u32 kVxTexture1D = 0x0DE0;
inline constexpr u32 kVxTexture2D = 0x0DE1;
inline constexpr u32 kVxTexture3D = 0x806F;
inline constexpr u32 kVxTextureRectangle = 0x84F5;

// Rounding toward negative infinity for as long as the scope lives, when
// active; the previous control word goes to *saved and is restored on
// every way out of the scope.
class CVxRoundDownScope {
public:
    CVxRoundDownScope(bool active, u32* saved);
    ~CVxRoundDownScope();
    CVxRoundDownScope(const CVxRoundDownScope&) = delete;
    CVxRoundDownScope& operator=(const CVxRoundDownScope&) = delete;

private:
    bool m_active;
    u32 m_saved;
};

class CVxCPUShaderContext;
// One kernel call of a pass over the 8-pixel group g of row y; false stops the run.
typedef bool (*VxShaderGroupFn)(CVxCPUShaderContext& ctx, u32 y, u32 g, void* user);

class CVxCPUShaderContext {
public:
    static constexpr u32 kRegisterCount = 128;
    static constexpr u32 kUnitCount = 8;

    CVxCPUShaderContext();
    // The table chosen for another processor (what-if selection in tests).
    explicit CVxCPUShaderContext(const CVxCPUInfo& cpu);
    CVxCPUShaderContext(const CVxCPUShaderContext&) = delete;
    CVxCPUShaderContext& operator=(const CVxCPUShaderContext&) = delete;

    // Fills all 121 slots and the round-down flag (CVxCPUInfo::Get() by default).
    void FillPrimitiveTable();
    void FillPrimitiveTable(const CVxCPUInfo& cpu);

    // Fills unit's record for a rectangle, 1D, 2D or 3D target. Refuses a
    // channel count other than 1 or 4, a unit above 7, unit 0 with a target
    // other than the rectangle, and a 3D texture above 16,777,216 texels; also
    // sizes the fetches would read past: empty textures, a 1D, 2D or 3D axis
    // of one texel along which they interpolate, a 2D width that is not a
    // power of two.
    bool BindTexture(u32 unit, u32 width, u32 height, u32 depth, u32 target, u32 channels, const void* data, u8 flip);

    // Uniform setters: lane 0 from the values, copied to lanes 1 to 7.
    static void SetUniform(f32* reg, f64 v);
    static void SetUniform(f32* reg, f64 x, f64 y);
    static void SetUniform(f32* reg, f64 x, f64 y, f64 z);
    static void SetUniform(f32* reg, f64 x, f64 y, f64 z, f64 w);
    // The interpreter's name.x, .y, .z, .w (0 when missing or without an
    // interpreter) in every lane.
    void SetUniformFromScript(f32* reg, const char* name) const;

    // Runs fn over rows 0..height-1 and groups 0..groups-1 as the pass runner
    // does: rounding toward negative infinity per row when the round-down flag
    // is set, and the unclamped row fetches in slots 4, 32, 93 and 94 for the
    // middle groups of rows 8 <= y < height - 8. Rounding mode and slots are
    // restored on every return, also when fn stops the run (result false).
    bool RunKernelRows(u32 height, u32 groups, VxShaderGroupFn fn, void* user);
    // Puts the row fetches into the four edge-safe fetch slots, or restores them.
    void SetInteriorFetches(bool interior);

    f32* R(u32 i) const { return m_registerTable[i]; }
    f32* C(u32 i, u32 k) const { return m_componentTable[4 * i + k]; }
    SVxCPUTextureUnit* Unit(u32 i) const { return m_unitTable[i]; }
    VxShaderOpFn Slot(u32 s) const { return m_primitives[s]; }
    bool RoundDown() const { return m_roundDown != 0; }

    // Calls through the table in the slot's operand shape.
    void Call(u32 s, f32* d, const f32* a) const { reinterpret_cast<VxShaderOpFnDA>(m_primitives[s])(d, a); }
    void Call(u32 s, f32* d, const f32* a, const f32* b) const { reinterpret_cast<VxShaderOpFnDAB>(m_primitives[s])(d, a, b); }
    void Call(u32 s, f32* d, const f32* a, const f32* b, const f32* c) const {
        reinterpret_cast<VxShaderOpFnDABC>(m_primitives[s])(d, a, b, c);
    }
    void Call(u32 s, f32* d, const f32* a, const SVxCPUTextureUnit* t) const {
        reinterpret_cast<VxShaderOpFnTex>(m_primitives[s])(d, a, t);
    }
    void CallMask(u32 s, f32* d, const f32* a, u32 m) const { reinterpret_cast<VxShaderOpFnMask>(m_primitives[s])(d, a, m); }
    void CallSwizzle(u32 s, f32* d, const f32* a, u32 s0, u32 s1, u32 s2, u32 s3) const {
        reinterpret_cast<VxShaderOpFnSwizzle>(m_primitives[s])(d, a, s0, s1, s2, s3);
    }

    // Fields in their documented order; the pass runner owns most of them.
    u8 m_writeThrough = 0;
    u32 m_savedRoundingState = 0;
    u8 m_roundDown = 0;
    u32 m_lastRow = 0;
    u32 m_sourceChannels = 4;
    u32 m_outputRowAdvance = 0;
    u32 m_sourceRowLength = 0;
    u32 m_outputRowLength = 0;
    f32* m_sourcePixels = nullptr;
    f32* m_intermediateA = nullptr;
    f32* m_intermediateB = nullptr;
    u8 m_sourceTopToBottom = 0;
    u8 m_delayedWrite = 0;
    u8 m_inPlace = 0;
    Tintora::CVxComplexFrameBuffer* m_sourceFrameBuffer = nullptr;
    CVxScriptParser* m_interpreter = nullptr;
    u8 m_noMix = 0;
    f32 m_opacity = 1.0f;
    const f32* m_maskRowData = nullptr;
    u32 m_alphaMode = 0;
    u32 m_maskMode = 0;
    const u8* m_switches = nullptr;
    u32 m_switchValue = 0;
    alignas(64) f32 m_registers[kRegisterCount][32];
    SVxCPUTextureUnit m_units[kUnitCount];
    u8 m_lastPass = 0;
    SVxCPUTextureUnit* m_unitTable[kUnitCount];
    f32* m_registerTable[kRegisterCount];
    f32* m_componentTable[4 * kRegisterCount];
    VxShaderOpFn m_primitives[kVxShaderSlotCount];

private:
    void Init(const CVxCPUInfo& cpu);
    // The edge-safe members of slots 4, 32, 93 and 94 while the row fetches
    // stand in for them.
    VxShaderOpFn m_edgeFetches[4] = {};
    bool m_interior = false;
};

VX_NAMESPACE_END

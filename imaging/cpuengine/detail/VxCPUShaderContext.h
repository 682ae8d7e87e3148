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
class CVxString;
class CVxFastFrameBuffer;
struct SVxShaderPass;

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
// Test hook: called after each pass's loader and unit exchange, before the
// pass's first row (registers and units as the kernel will see them).
typedef void (*VxShaderPassObserverFn)(const CVxCPUShaderContext& ctx, u32 pass, void* user);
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

    // Runs count (at most kMaxPasses) named passes of source into
    // destination, the last one mixed with the source by opacity, alpha mode
    // and mask (one float per pixel, width floats per image row; null for
    // none) unless noMix. Every name is resolved and every texture unit a
    // pass reads is checked before anything is written; false leaves the
    // destination untouched. interpreter and switches may be null (zeros).
    // The caller's textures on units 1 to 7 are kept.
    bool RunPasses(Tintora::CVxComplexFrameBuffer* destination, Tintora::CVxComplexFrameBuffer* source, const CVxString* names, u32 count,
                   CVxScriptParser* interpreter, u8 noMix, f32 opacity, const f32* mask, u32 alphaMode, u32 maskMode, const u8* switches,
                   u32 switchValue);
    // One pass over image rows rowBegin..rowEnd-1 only, without mixing, with
    // the coordinates, interior fetches and rounding of a whole-image run;
    // other rows of destination are not written. Not in place.
    bool RunPassRows(Tintora::CVxComplexFrameBuffer* destination, Tintora::CVxComplexFrameBuffer* source, const CVxString& name,
                     CVxScriptParser* interpreter, const u8* switches, u32 switchValue, u32 rowBegin, u32 rowEnd);
    // The final mix of output row y of the last pass with the source row.
    void MixRowWithSource(f32* row, u32 y);
    // Registers, texture units, switches, interpreter and primitive table
    // from a template context, so this one computes as the template does.
    void CopyStateFrom(const CVxCPUShaderContext& templ);
    void SetPassObserver(VxShaderPassObserverFn fn, void* user) {
        m_observer = fn;
        m_observerUser = user;
    }
    // Channels of the texture bound to record i (0: nothing bound).
    u32 BoundChannels(u32 i) const { return i < kUnitCount ? m_boundChannels[i] : 0; }

    static constexpr u32 kMaxPasses = 5;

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
    struct SRun;
    void Init(const CVxCPUInfo& cpu);
    bool Run(SRun& run);
    // Rows of one pass into target (an intermediate), or for the last pass
    // into the destination.
    void RunRows(SRun& run, u32 pass, f32* target);
    void BindRectangle(u32 record, u32 width, u32 height, u32 channels, const f32* top, i64 pitchBytes);
    // Channels per bound record, so a pass list can be checked against the
    // textures before it runs.
    u8 m_boundChannels[kUnitCount] = {};
    // Image row 0 of the source and the signed floats to the next row, and
    // the mixing scratch rows, while a run goes on.
    const f32* m_sourceTop = nullptr;
    i64 m_sourcePitch = 0;
    f32* m_mixScratchSource = nullptr;
    f32* m_mixScratchMask = nullptr;
    VxShaderPassObserverFn m_observer = nullptr;
    void* m_observerUser = nullptr;
    // The edge-safe members of slots 4, 32, 93 and 94 while the row fetches
    // stand in for them.
    VxShaderOpFn m_edgeFetches[4] = {};
    bool m_interior = false;
};

// RunPasses between fast frame buffers: the source as float RGBA (or one
// channel) top to bottom, converted on a copy unless it is the destination;
// the destination described as float RGBA of the source's size when it does
// not match, its planes written through. False when a conversion, an
// allocation or the run fails.
bool RunCPUShaderOnFastFrameBuffers(CVxCPUShaderContext* ctx, CVxFastFrameBuffer* destination, CVxFastFrameBuffer* source,
                                    const CVxString* names, u32 count, CVxScriptParser* interpreter, u8 noMix, f32 opacity, const f32* mask,
                                    u32 alphaMode, u32 maskMode, const u8* switches, u32 switchValue);

VX_NAMESPACE_END

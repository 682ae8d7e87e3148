#pragma once
// The "ColorCurves" effect: five secondary curves of one layer, turned into
// two lookup tables and applied by the CPU engine's pass.
#include <memory>
#include <mutex>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "platform/mediatypes/MoxColor.h"
#include "platform/strandbase/SbVideoFrame.h"

VX_NAMESPACE_BEGIN

class CVxFrameBuffer;
class CVxScriptParser;
class CVxShaderLookupTable;

namespace Tintora {

class CVxShaderParamStorage;

/// A free empty layer whose shared control block comes from the host's
/// recycling allocator; null when memory runs out. Any thread.
VX_API std::shared_ptr<CVxShaderParamStorage> MakeSharedShaderParamStorage();

/// The colour context of a device render: the frame's colour space and the
/// colour management that picks the effect's converter parameters.
struct SVxHSLDeviceContext {
    moxmediatypes::color::ColorSpace colorSpace;
    moxmediatypes::color::ColorManagementSettings settings;
};

/// The HSL secondary curves of one layer with their script and lookup
/// tables. The caller owns it. Update and the renders of one object must
/// not overlap; Update itself is serialised.
class VX_API CVxHSL {
public:
    // Result codes of the renders.
    static constexpr i32 kOK = 0;
    static constexpr i32 kPassFailed = static_cast<i32>(0xa00f0001u);
    static constexpr i32 kNoMemory = static_cast<i32>(0xa00f000du);
    static constexpr i32 kNoBuffer = static_cast<i32>(0xa00f000fu);

    CVxHSL();
    ~CVxHSL();
    CVxHSL(const CVxHSL&) = delete;
    CVxHSL& operator=(const CVxHSL&) = delete;

    /// Bits 1, 2, 4, 8, 16: HueSat, HueHue, HueLum, LumSat, SatSat active
    /// (enabled by "1" and not flat). Null gives 0. Any thread.
    static i32 GetActiveCurveMask(const CVxShaderParamStorage* layer);

    /// Pushes the layer's parameters into the script, runs it and rebuilds
    /// both tables; call after the curves change, before a render.
    void Update();
    /// Applies the curves to frame in place: 0, or kPassFailed (no CPU
    /// engine installed, or its pass failed; frame unchanged), kNoMemory,
    /// kNoBuffer.
    i32 RenderOnCPU(CVxFrameBuffer& frame);
    /// Applies the curves to a device frame through the render services'
    /// InvokeHSLCurvesKernel: 0 with frame replaced by a new device frame
    /// that holds the result; kPassFailed when frame is not a device frame
    /// with a device; kNoMemory; kNoBuffer when the result frame cannot be
    /// made, no services are set or the kernel fails (frame unchanged
    /// then). context may be null (an unknown colour space, default
    /// settings).
    i32 RenderOnDevice(std::shared_ptr<SB::IVideoFrame>& frame, u8 colorSpaceAware, const SVxHSLDeviceContext* context);

    CVxShaderParamStorage& GetLayer() { return *m_pLayer; }
    const std::shared_ptr<CVxShaderParamStorage>& GetSharedLayer() const { return m_pLayer; }
    CVxScriptParser* GetScriptParser() const { return m_pParser.get(); }
    const CVxShaderLookupTable* GetLookupTable(u32 i) const { return i < 2 ? m_pTables[i].get() : nullptr; }

private:
    void InitScriptParser();
    void InitLookupTables();

    std::shared_ptr<CVxShaderParamStorage> m_pLayer;
    std::unique_ptr<CVxScriptParser> m_pParser;
    std::unique_ptr<CVxShaderLookupTable> m_pTables[2];
    std::mutex m_UpdateLock;
};

}  // namespace Tintora

VX_NAMESPACE_END

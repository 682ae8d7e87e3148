#pragma once
// The frame buffers' way to the CPU shader machine, which lies above them:
// the engine library installs a runner, the debayer and LogC steps call it.
// Without one installed those steps fail.
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxFastFrameBuffer;
class CVxScriptParser;
class CVxString;
namespace Tintora {
class CVxComplexFrameBuffer;
}

class IVxPassRunner {
public:
    virtual ~IVxPassRunner() = default;
    // count named passes of source into destination (the same buffer: in
    // place), uniforms from interpreter (null: none), unmixed. False leaves
    // the destination as it was.
    virtual bool RunPasses(Tintora::CVxComplexFrameBuffer* destination, Tintora::CVxComplexFrameBuffer* source, const CVxString* names,
                           u32 count, CVxScriptParser* interpreter) = 0;
    virtual bool RunPasses(CVxFastFrameBuffer* destination, CVxFastFrameBuffer* source, const CVxString* names, u32 count,
                           CVxScriptParser* interpreter) = 0;
    // The LogC program's uniforms for an exposure index and a colour
    // temperature in kelvin: the fourteen parameters on .x .y .z (and .w
    // withAlpha), else also the white-balance rows and invPrescale.
    virtual void SetAlexaLogCUniforms(CVxScriptParser& interpreter, f64 exposureIndex, u32 kelvin, bool withAlpha, bool preGain) = 0;
};

// Not owned; null removes it. Set once at start-up (any thread after).
void VxSetPassRunner(IVxPassRunner* runner);
IVxPassRunner* VxGetPassRunner();

// "Application.OpenGLBlitter.DeBayerAlgorithm" (default 3): 0 replaces the
// demosaic passes by the grey copy.
inline constexpr const char* kVxDeBayerAlgorithmSetting = "Application.OpenGLBlitter.DeBayerAlgorithm";
u32 VxDeBayerAlgorithm();

// The pattern names by code; codes above 4 count as 0 (no mosaic).
const char* VxMosaicPatternName(u32 pattern);

// The white balance of a mosaic from the properties: gains R, G1, G2, B of
// the clip or format set; false when none differs from 1 by more than 1e-9.
bool VxReadBayerWhiteBalance(const class CVxPropertyList* properties, f64 gains[4]);

VX_NAMESPACE_END

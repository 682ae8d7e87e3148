#pragma once
// Adapting the grading effects to the render colour space: the conversion
// record for a frame, and the colour-space constants written into a
// layer's interpreter after its script ran. Called by the engines inside
// the library: their host colour types are not part of its interface.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxString.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/mediatypes/MoxColor.h"
#include "platform/moxcore/MoxUtility.h"

VX_NAMESPACE_BEGIN

class CVxScriptParser;

// Not colour-space aware: the outputs stay as they are.
void GetEffectColorConverterParams(const moxmediatypes::color::ColorSpace& frame, bool colorSpaceAware,
                                   const moxmediatypes::color::ColorManagementSettings& settings,
                                   std::shared_ptr<KG::ColorConvertParams>& params, moxcore::utility::Guid& key);

// Writes lumaCoeff, the normalised tempTint, oneInLinearSpace.x,
// zeroInLinearSpace.x and the wheels divided by the "WheelsFactor" as the
// effect and the colour management ask for them.
void SetColorSpaceShaderConstants(bool colorSpaceAware, const CVxString& effect, CVxScriptParser* interpreter,
                                  const moxmediatypes::color::ColorSpace& working, const std::shared_ptr<KG::ColorConvertParams>& params);

VX_NAMESPACE_END

#pragma once
// LogC encoding parameters for an exposure index and the built-in
// white-balance tables by colour temperature, for the camera-raw develop step.
// Every field goes to the shader as the variable of the same name.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

/// The LogC encoding parameters of one exposure index and the white-balance
/// matrix of one colour temperature. A plain value; any thread.
struct VX_API SVxAlexaLogCParams {
    f64 wgMatrix[9];  // rows R0, R1, R2, each x, y, z
    f64 cutPointParam;
    f64 blackSignalParam;
    f64 blackOffset;
    f64 linSlope;
    f64 linOffset;
    f64 encodingGain;
    f64 encodingOffset;
    f64 maxValue;
    f64 graySignalRcp;
    f64 maxValueM08;
    f64 negMaxValueM08;
    f64 maxValueM08Rcp;
    f64 maxValueGT1;
    f64 dSqr;

    // Zeroes the LogC fields; the matrix is left as it is.
    SVxAlexaLogCParams();
};

/// Fills the encoding parameters of params for the exposure index. Any
/// thread.
VX_API void ComputeAlexaLogCParameters(SVxAlexaLogCParams& params, f64 exposureIndex);
/// Band 0 to 16 of a colour temperature in kelvin. Any thread.
VX_API u32 GetColorTemperatureBand(u32 kelvin);
/// Fills the white-balance matrix of params for the colour temperature in
/// kelvin. Any thread.
VX_API void GetAlexaWhiteBalanceMatrix(SVxAlexaLogCParams& params, u32 kelvin);
/// The two white-balance factors of the colour temperature in kelvin. Any
/// thread.
VX_API void GetAlexaWhiteBalancePair(u32 kelvin, f64& first, f64& second);

VX_NAMESPACE_END

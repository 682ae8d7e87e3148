#pragma once
// The kernel families of the shader machine. Each family file under passes/
// defines its list; the registry joins them into one table by key.
#include <span>

#include "imaging/cpuengine/detail/VxShaderPassTable.h"

VX_NAMESPACE_BEGIN

typedef std::span<const SVxShaderKernelEntry> (*VxPassFamilyFn)();

std::span<const SVxShaderKernelEntry> VxPassKernelsSimple();
std::span<const SVxShaderKernelEntry> VxPassKernelsConversion();

// Add a family here and to kVxPassFamilies in VxShaderKernelRegistry.cpp.
std::span<const SVxShaderKernelEntry> VxPassKernelsTransfer();
std::span<const SVxShaderKernelEntry> VxPassKernelsPrimary();
std::span<const SVxShaderKernelEntry> VxPassKernelsLUT();
std::span<const SVxShaderKernelEntry> VxPassKernelsQualified();
std::span<const SVxShaderKernelEntry> VxPassKernelsGrading();
std::span<const SVxShaderKernelEntry> VxPassKernelsColorCurves();
std::span<const SVxShaderKernelEntry> VxPassKernelsDebayer();
std::span<const SVxShaderKernelEntry> VxPassKernelsConvolve();
std::span<const SVxShaderKernelEntry> VxPassKernelsBasicCorrection();
std::span<const SVxShaderKernelEntry> VxPassKernelsLook();
std::span<const SVxShaderKernelEntry> VxPassKernelsSecondary();
std::span<const SVxShaderKernelEntry> VxPassKernelsStylise();
std::span<const SVxShaderKernelEntry> VxPassKernelsFilter();

VX_NAMESPACE_END

#pragma once
// The kernel families of the shader machine. Each family file under passes/
// defines its list; the registry joins them into one table by key.
#include <span>

#include "imaging/cpuengine/detail/VxShaderPassTable.h"

VX_NAMESPACE_BEGIN

typedef std::span<const SVxShaderKernelEntry> (*VxPassFamilyFn)();

// Add a family here and to kVxPassFamilies in VxShaderKernelRegistry.cpp.
std::span<const SVxShaderKernelEntry> VxPassKernelsTransfer();
std::span<const SVxShaderKernelEntry> VxPassKernelsPrimary();
std::span<const SVxShaderKernelEntry> VxPassKernelsLUT();
std::span<const SVxShaderKernelEntry> VxPassKernelsPendingSimple();
std::span<const SVxShaderKernelEntry> VxPassKernelsPendingConversion();

// Keys of the two colour-managed "Linearize" variants, outside the 118.
inline constexpr u32 kVxLinearizeToACEScctKey = VxPassKey("Linearize(ACES to ACEScct)");
inline constexpr u32 kVxLinearizeFromACEScctKey = VxPassKey("Linearize(ACEScct to linear)");

VX_NAMESPACE_END

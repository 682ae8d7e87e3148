#pragma once
// The CPU engine library's initialiser.
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

/// Installs the CPU shader machine where the lower libraries reach it: the
/// frame buffers' pass runner (their debayer and LogC steps) and the
/// library's render services (the colour-curves pass of the HSL effect).
/// Without it those steps fail. Idempotent; any thread; call before the
/// first frame is processed.
VX_API void VxInstallCPUShaderMachine();

VX_NAMESPACE_END

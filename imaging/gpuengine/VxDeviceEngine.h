#pragma once
// The device engine's one initialiser.
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

/// Installs the device engine's hooks on the host GPU library: launches
/// then run their rows on the foundation's row-band runner (at least 16,384
/// work items a band; a launch of one band runs on the calling thread),
/// the CPU device's kernels are registered (each computed by the CPU
/// engine's pass of the same job), the device blur is filled in, and the
/// device engine is handed to the render services, so the grading
/// documents' device renders run on it.
/// Idempotent and safe from any thread; the shared library calls it when it
/// loads, tests call it themselves.
VX_API void VxInstallDeviceEngine();

VX_NAMESPACE_END

#pragma once
// How a failed CUDA call of a texture binding is reported: the host's error
// message naming the call, a structured log entry when the host asks for
// one, a trace line on "KG.CUDAError" and an assertion report when the host
// asks for one.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "platform/cuda/CudaDriver.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

void ReportCUDAError(cuda::CUresult result, const char* call, const char* file, i32 line, const char* function);

}  // namespace Tintora

VX_NAMESPACE_END

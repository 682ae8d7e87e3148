#pragma once
// The device address of a host GPU video frame held by interface
// reference (a GPU video frame wrapper or the host's cached device memory).
#include <cstdint>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "platform/picton/PnGPUVideoFrame.h"

VX_NAMESPACE_BEGIN

// The address, or 0 when the holder's object offers no GPU frame memory;
// throws moxcore::config::NullPtrException when it answers with a null
// interface.
u64 GetGPUVideoFrameDeviceMemory(const PN::CachedDeviceMemory* holder);

VX_NAMESPACE_END

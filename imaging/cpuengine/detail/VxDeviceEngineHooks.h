#pragma once
// The device engine lies above the CPU engine: the render services hand
// its engines out through these hooks, which the device engine fills when
// it is installed. Without them device engines cannot be made.
#include "imaging/foundation/VxTypes.h"
#include "imaging/grading/document/VxRenderServices.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

struct SVxDeviceEngineHooks {
    CVxKGCompositingEngine* (*create)(const SVxColorManagementSettings& settings) = nullptr;
    void (*destroy)(CVxKGCompositingEngine* engine) = nullptr;
    // flags: the sequence id; time: the render scale; version: the render
    // flags.
    bool (*render)(CVxKGCompositingEngine* engine, CVxString& program, IVxRenderProvider* provider, void* hostFrame, u32 flags, f64 time,
                   u32 version) = nullptr;
};

// Not owned (a static of the device engine); null removes them. Any thread.
void VxSetDeviceEngineHooks(const SVxDeviceEngineHooks* hooks);
const SVxDeviceEngineHooks* VxGetDeviceEngineHooks();

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// A shading mask the fuzz input owns: released when the input is done,
// whichever check or early return ends it.
#include "imaging/masks/VxShadingMask.h"

namespace vxfuzz {

struct SMaskHolder {
    Tintora::CVxShadingMask* p = nullptr;
    ~SMaskHolder() {
        if (p) p->Release();
    }
};

}  // namespace vxfuzz

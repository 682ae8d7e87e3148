#pragma once
// Shared inside the masks library: change stamps, the test seams and the
// key-time tolerance.
#include <memory>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/grading/curves/VxAnimation.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

constexpr f64 kMaskKeyTolerance = 1e-9;

// Runs a reader that reports through a raw error pointer and hands its
// error to the caller; one made before the reader threw is freed, not lost.
template <class F>
auto VxReadWithError(F&& read, std::unique_ptr<CVxError>& error) {
    CVxError* raw = nullptr;
    try {
        auto* result = read(&raw);
        error.reset(raw);
        return result;
    } catch (...) {
        delete raw;
        throw;
    }
}

// A fresh stamp, larger than every one handed out before.
u64 VxNextMaskChangeStamp();

// Test seams: the next n tessellator creations, or the next n contour
// appends of the XML reader, fail.
void VxFailNextTessellators(u32 count);
bool VxTakeTessellatorFault();
void VxFailNextContourAdds(u32 count);
bool VxTakeContourAddFault();

// The one-key curve a new point copies: value curves (keep-const, flag 0)
// or flag curves (linear, flag 1), the key 0 at time 0.
const CVxAnimation& VxMaskCurvePrototype(bool flagCurve);

// Interior outline samples of one BuildOutline beyond which no interval is
// split further, so hostile tangents cannot cost gigabytes.
constexpr u64 kMaxOutlineSamples = u64(1) << 20;

}  // namespace Tintora

VX_NAMESPACE_END

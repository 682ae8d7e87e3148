// Curve texts, single and multi-curve, read, written, read again and evaluated.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "imaging/grading/curves/VxAnimation.h"

// Feeds the same text to the single-curve parser and then to the three-curve one, whether or not
// the first accepted it. Results are discarded, so what it exercises is that the calls return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const CVxString text(reinterpret_cast<const char*>(data), u32(size));
    CVxAnimation curve;
    if (curve.FromString(text)) {
        CVxAnimation again;
        again.FromString(curve.ToString());
        for (double t : {-1e9, -1.0, 0.0, 0.5, 3.0, 1e9}) (void)again.Evaluate(t);
        // Keeps the key count below the array's 64 entries: 63 keys are reduced, 64 are skipped.
        if (curve.GetKeyCount() < 64) {
            double out[64];
            curve.ReduceKeys(out, 1e-3, true);
        }
    }
    CVxAnimation a, b, c;
    CVxAnimation* curves[] = {&a, &b, &c};
    if (CVxAnimation::FromStringMulti(text, 3, curves)) {
        const CVxAnimation* read[] = {&a, &b, &c};
        (void)CVxAnimation::ToStringMulti(3, read);
        (void)b.Evaluate(1.0);
    }
    return 0;
}

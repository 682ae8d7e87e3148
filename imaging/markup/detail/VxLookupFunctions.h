/*
 * Declares the lookup-function classes that fill table rows, and gives their build code shared
 * helpers for hashing and for the grid. One macro stamps out a nested class per kind, with its
 * channel count and an optional result publisher, so a new kind takes one more line here and a
 * BuildRows definition elsewhere.
 */
#pragma once
// The 14 lookup-function kinds of CVxShaderLookupTable (internal).
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/markup/detail/VxLookupShaping.h"

VX_NAMESPACE_BEGIN

namespace VxLookup {

// A null state turns hashing off, so builders can pass their pointer on unchecked.
inline void HashBytes(moxcore::utility::HashValueMixerState* h, const void* data, size_t size) {
    if (h) moxcore::utility::UpdateHashState(*h, data, size);
}
// A name text with its terminating zero.
inline void HashText(moxcore::utility::HashValueMixerState* h, const char* text) { HashBytes(h, text, std::strlen(text) + 1); }
// Hashes the bytes of the value, so 0.0 and -0.0 mix differently.
inline void HashValue(moxcore::utility::HashValueMixerState* h, f64 v) { HashBytes(h, &v, sizeof v); }
inline void HashFlag(moxcore::utility::HashValueMixerState* h, bool f) {
    const u8 b = f ? 1 : 0;
    HashBytes(h, &b, 1);
}
// Kept at float width: four bytes go in, where HashValue would widen to eight.
inline void HashEntry(moxcore::utility::HashValueMixerState* h, float v) { HashBytes(h, &v, sizeof v); }

// NaN fails the first test and becomes 0.
inline f64 Clamp01(f64 v) { return v > 0.0 ? (v > 1.0 ? 1.0 : v) : 0.0; }
inline f64 GridX(u32 i) { return i * CVxShaderLookupTable::kGridStep; }

}  // namespace VxLookup

// Clone copies through the derived type, so virtual calls on the copy reach the same kind; the new
// heap object is passed out as a plain pointer.
#define VX_LOOKUP_KIND(Name, Channels, Extra)                                                                         \
    class __attribute__((visibility("hidden"))) CVxShaderLookupTable::Name : public CVxShaderLookupTable::CFunction { \
    public:                                                                                                           \
        using CFunction::CFunction;                                                                                   \
        void BuildRows(float* rows, Tintora::CVxMetaDataStorage* layer, CVxString tableName,                          \
                       moxcore::utility::HashValueMixerState* hash) override;                                         \
        CFunction* Clone() const override { return new Name(*this); }                                                 \
        u32 GetChannelCount() const override { return Channels; }                                                     \
        Extra                                                                                                         \
    };

#define VX_PUBLISHES void PublishResults(const float* rows, CVxScriptParser* interpreter) override;

// An empty last argument means that the kind overrides no publisher.
VX_LOOKUP_KIND(CHLSRangeFunction, 3, )
VX_LOOKUP_KIND(CLowMidHighFunction, 3, )
VX_LOOKUP_KIND(CColorCurves1Function, 4, )
VX_LOOKUP_KIND(CColorCurves2Function, 1, )
VX_LOOKUP_KIND(CPrimaryRGBCurvesFunction, 4, )
VX_LOOKUP_KIND(CToneCurvesFunction, 4, )
VX_LOOKUP_KIND(CWheelsFunction, 3, VX_PUBLISHES)
VX_LOOKUP_KIND(CExposureFunction, 4, VX_PUBLISHES)
VX_LOOKUP_KIND(CExposure2Function, 2, VX_PUBLISHES)
VX_LOOKUP_KIND(CExposure3Function, 2, VX_PUBLISHES)
VX_LOOKUP_KIND(CSplitToningFunction, 3, )
VX_LOOKUP_KIND(CFadeFunction, 2, )
VX_LOOKUP_KIND(CContrastFunction, 1, VX_PUBLISHES)
VX_LOOKUP_KIND(CSoftKneeFunction, 1, )

#undef VX_PUBLISHES
#undef VX_LOOKUP_KIND

VX_NAMESPACE_END

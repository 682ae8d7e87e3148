#pragma once
// SRenderQuality: how much a render may cost (resolution reduction, sample
// type policy, a resample request, a quality word and a dirty mark), with a
// one-line text form such as "1,max16f[W50% H50%],best,dirty". Also the
// per-precision lookup-table size of the frame-buffer family.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/VxCropResample.h"

VX_NAMESPACE_BEGIN

/// How much a render may cost: a plain value. FromString returns a record
/// the caller deletes, or null for text it does not read.
struct VX_API SRenderQuality {
    // Sample-type policies.
    static constexpr u32 kPolicyDefault = 0;
    static constexpr u32 kPolicy8 = 1;
    static constexpr u32 kPolicyMax16f = 2;
    static constexpr u32 kPolicy32f = 3;
    static constexpr u32 kPolicyTrans = 4;
    // Quality words.
    static constexpr u32 kQualityDraft = 0;
    static constexpr u32 kQualityNormal = 1;
    static constexpr u32 kQualityBetter = 2;
    static constexpr u32 kQualityBest = 3;
    // Fast-buffer sample types that GetEffectiveLevel speaks.
    static constexpr i32 kType8 = 1;
    static constexpr i32 kType32f = 2;
    static constexpr i32 kType16f = 3;
    static constexpr i32 kType16 = 4;

    u32 resolutionLevel;  // 0..3: reduced by 2 to this power
    u32 sampleTypePolicy;
    SVxResampleDefinition resample;
    u32 quality;
    u8 dirty;

    // A level above 3 becomes 0; a non-empty resample text is parsed (its
    // errors are ignored, the resample keeps what the parse left).
    SRenderQuality(u32 level = 0, u32 policy = kPolicyDefault, const CVxString& resampleText = CVxString(), u32 quality = kQualityNormal,
                   bool dirty = false);
    SRenderQuality(const SRenderQuality&) = default;
    SRenderQuality& operator=(const SRenderQuality&) = default;

    // The resample becomes 100 / 2^level percent both ways (unset at level 0).
    void ApplyResolutionLevel();
    // The sample type a producer should deliver for a requested one.
    i32 GetEffectiveLevel(i32 requested) const;

    // A new descriptor (the caller's), or null when the text is not one.
    static SRenderQuality* FromString(const CVxString& text);
    // Policies above 4 and qualities above 3 have no word and write none.
    void ToString(CVxString& out) const;
};

/// Entries of a per-value lookup table for a frame-format precision index:
/// 256 for 8 bits, 1024 for the 10-bit kinds, 65536 for the 16-bit kinds,
/// 0 otherwise (no table). Pure; any thread.
VX_API u32 GetLookupTableSize(u32 precision);
/// Precision index remapping: 0..6 unchanged, larger values + 4;
/// 0xFFFFFFFF stays. Pure; any thread.
VX_API u32 RemapIndex(u32 index);

VX_NAMESPACE_END

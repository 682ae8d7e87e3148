#pragma once
// CVxAnimation: one keyframed scalar curve. Keys in ascending time order, an
// interpolation mode for values between keys and an extrapolation mode for
// values outside them. Curves travel as one line of text:
//   "<interpolation>,<extrapolation>:<value>[/<in>|<out>][!]@<time>;..."
// and several parallel curves as comma-separated tuples in one such line.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

/// A keyframe curve: keys of (value, time) with their interpolation, text
/// form and evaluation. The caller owns it. One thread at a time per curve;
/// Evaluate on a curve nobody changes may run on several threads.
class VX_API CVxAnimation {
public:
    enum EInterpolation : i32 {
        kLinear = 0,
        kStep = 1,
        kCubic = 2,         // natural cubic spline through all keys
        kHermite = 3,       // tangents set by the caller
        kFiniteDiff = 4,    // automatic tangents: average of the adjacent secants
        kNonOvershoot = 5,  // as kFiniteDiff, clamped so no segment overshoots
        kKeepConst = 6,     // as kFiniteDiff, flat next to an equal neighbour
        kNonOverConst = 7,  // tangents as kNonOvershoot
    };
    enum EExtrapolation : i32 {
        kValue = 0,
        kSlope = 1,
        kRepeat = 2,
        kMirror = 3,
        kOffset = 4,
    };

    struct SKey {
        f64 value;
        f64 time;
        f64 inTangent;  // second derivative at the key in kCubic mode
        f64 outTangent;
        f64 subDiagonal;  // spline solve work values
        f64 diagonal;
        f64 superDiagonal;
        u8 continuous;  // 0: the previous value holds until this key
    };

    /// Maps key times (MapKeyTimes); must be increasing. Implemented by the
    /// caller, who keeps it alive for the call.
    class VX_API IMapper {
    public:
        virtual ~IMapper();
        virtual f64 MapForward(f64 time) = 0;
        virtual f64 MapBackward(f64 time) = 0;
    };

    static constexpr u32 kNone = 0xFFFFFFFFu;
    // Keys are added 100 records at a time.
    static constexpr u32 kGrowBy = 100;

    CVxAnimation();
    CVxAnimation(EInterpolation interpolation, EExtrapolation extrapolation);
    CVxAnimation(const CVxAnimation& other);
    CVxAnimation& operator=(const CVxAnimation& other);
    virtual ~CVxAnimation();

    // ---- keys (indexes must be valid) ----
    u32 GetKeyCount() const { return m_uKeyCount; }
    u32 GetCapacity() const { return m_uCapacity; }
    const SKey& GetKeyRecord(u32 index) const { return m_pKeys[index]; }
    void GetKey(u32 index, f64* value, f64* time = nullptr, f64* inTangent = nullptr, f64* outTangent = nullptr,
                bool* continuous = nullptr) const;
    // Index of the key, or -1 when memory for it cannot be had. A key within
    // 1e-9 of an existing time replaces that key's value and flag.
    i32 SetKey(f64 value, f64 time, bool continuous = true);
    void SetKeyValue(u32 index, f64 value);
    void SetKeyFlag(u32 index, bool continuous);
    // Switches an automatic-tangent mode to kHermite first.
    void SetKeyTangents(u32 index, f64 inTangent, f64 outTangent);
    void DeleteKey(u32 index);
    void DeleteKeysAfter(f64 time);
    void DeleteKeysBefore(f64 time);
    void DeleteAllKeys();
    void MoveKey(u32 index, f64 newTime);
    void MergeKeys(const CVxAnimation& other);
    void ShiftTime(f64 offset);
    void ScaleTime(f64 pivot, f64 factor);
    void MapKeyTimes(IMapper& mapper, bool forward);

    EInterpolation GetInterpolation() const { return m_eInterpolation; }
    EExtrapolation GetExtrapolation() const { return m_eExtrapolation; }
    void SetInterpolation(EInterpolation mode);
    void SetExtrapolation(EExtrapolation mode) { m_eExtrapolation = mode; }

    // ---- queries ----
    // Search mode 0: nearest key (ties to the earlier); 1: first key at or
    // after the time; -1: last key at or before it. kNone for none.
    u32 FindKey(f64 time, i32 mode) const;
    enum EFindMode : i32 { kFindExact = 0, kFindAfter, kFindAtOrAfter, kFindBefore, kFindAtOrBefore };
    static u32 FindKeyIndex(const SKey* keys, u32 count, f64 time, EFindMode mode);
    f64 Evaluate(f64 time) const;

    // Greedy key reduction: output[i] < DBL_MAX marks key i as removable (the
    // error at which it went). The curves are not changed.
    static void ReduceKeys(f64* output, const CVxAnimation* const* curves, u32 curveCount, f64 tolerance, bool onlyContinuous);
    void ReduceKeys(f64* output, f64 tolerance, bool onlyContinuous) const;

    // ---- text form ----
    // False only for a text with more than one ':'; bad items are skipped.
    bool FromString(const CVxString& text);
    CVxString ToString() const;
    static bool FromStringMulti(const CVxString& text, u32 curveCount, CVxAnimation* const* curves);
    static CVxString ToStringMulti(u32 curveCount, const CVxAnimation* const* curves);

    static const char* GetInterpolationName(EInterpolation mode);
    static const char* GetExtrapolationName(EExtrapolation mode);

    // Tangent helpers of the automatic modes; exposed for the grading model.
    void UpdateTangents(u32 index);
    void ClampTangents(u32 index);
    void FlattenTangents(u32 index);
    void SolveSpline() const;

private:
    bool Reserve();
    bool ReserveFor(u64 keys);
    void RefreshAround(u32 index);
    void RefreshAll();
    bool IsAutoTangentMode() const { return m_eInterpolation >= kFiniteDiff && m_eInterpolation <= kNonOverConst; }
    f64 RemovalError(u32 index);
    void RemoveAt(u32 index);

    SKey* m_pKeys = nullptr;
    u32 m_uKeyCount = 0;
    u32 m_uCapacity = 0;
    mutable bool m_bSplineValid = false;
    EInterpolation m_eInterpolation = kFiniteDiff;
    EExtrapolation m_eExtrapolation = kValue;
};

VX_NAMESPACE_END

/*
 * Keeps a mask point in two forms: current values held in fields, and one animation curve for each
 * animated value. StoreKeys carries the fields into the curves and EvaluateAt carries the curves
 * back into the fields, so a field edited without StoreKeys is overwritten by the next evaluation.
 * The inner X curve answers for all curves when a key is looked up by time. The index found there
 * is then applied to the other curves, so their keys must stay in step.
 */
#include <cfloat>
#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/detail/VxMaskInternal.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

using CPointPair = CVxShadingMask::CContour::CPointPair;

// The current values the fourteen value curves key, in curve order.
f64 CPointPair::*const kScalarSlots[2] = {&CPointPair::m_dFalloffExponent, &CPointPair::m_dFalloffWeight};
CVx2Vector CPointPair::*const kVectorSlots[6] = {&CPointPair::m_vInner, &CPointPair::m_vInnerPrevTangent, &CPointPair::m_vInnerNextTangent,
                                                 &CPointPair::m_vOuter, &CPointPair::m_vOuterPrevTangent, &CPointPair::m_vOuterNextTangent};
bool CPointPair::*const kFlagSlots[3] = {&CPointPair::m_bDetached, &CPointPair::m_bSpline, &CPointPair::m_bSmooth};

// NaN fails the first comparison and comes out as 0.
f64 ClampUnit(f64 v) { return v > 0.0 ? (v > 1.0 ? 1.0 : v) : 0.0; }

}  // namespace

namespace {
// One-key curves in the point's modes (value curves, then flag curves). Points copy them, which allocates
// exactly one key slot, instead of growing each curve by a whole step.
}  // namespace

const CVxAnimation& VxMaskCurvePrototype(bool flagCurve) {
    // Both curves are built once, on the first call, and are static, so the returned reference
    // stays valid. Index 0 serves values and index 1 flags.
    static const CVxAnimation* const curves = [] {
        static CVxAnimation made[2];
        for (u32 i = 0; i < 2; ++i) {
            made[i].SetKey(0.0, 0.0, i == 1);
            made[i].SetInterpolation(i == 1 ? CVxAnimation::kLinear : CVxAnimation::kKeepConst);
        }
        return made;
    }();
    return curves[flagCurve ? 1 : 0];
}

namespace {
const CVxAnimation& Prototype(bool flagCurve) { return VxMaskCurvePrototype(flagCurve); }
}  // namespace

CPointPair::CPointPair(const CVx2Vector& position, f64 time) : m_vInner(position), m_vOuter(position) {
    for (u32 i = 0; i < kCurveCount; ++i) {
        CVxAnimation& c = m_aCurves[i];
        c = Prototype(i >= kValueCurveCount);
        // The prototype's key is 0 at time 0, so it is touched only where the point differs from
        // that.
        if (time != 0.0) c.MoveKey(0, time);
        const f64 v = GetCurrentValue(i);
        if (v != 0.0) c.SetKeyValue(0, v);
    }
}

// Replaces the curve with a single key at time 0 that holds the field's present value. The XML
// reader relies on this before it calls EvaluateAt, while the fields still have their starting
// values.
void CPointPair::FillDefault(u32 index) {
    CVxAnimation& c = m_aCurves[index];
    c = Prototype(index >= kValueCurveCount);
    const f64 v = GetCurrentValue(index);
    if (v != 0.0) c.SetKeyValue(0, v);
}

// The vertex pair link is not copied but starts as null, so the copy does not share the original's
// link.
CPointPair::CPointPair(const CPointPair& other)
    : m_vInner(other.m_vInner),
      m_vInnerPrevTangent(other.m_vInnerPrevTangent),
      m_vInnerNextTangent(other.m_vInnerNextTangent),
      m_vOuter(other.m_vOuter),
      m_vOuterPrevTangent(other.m_vOuterPrevTangent),
      m_vOuterNextTangent(other.m_vOuterNextTangent),
      m_dFalloffWeight(other.m_dFalloffWeight),
      m_dFalloffExponent(other.m_dFalloffExponent),
      m_bDetached(other.m_bDetached),
      m_bSpline(other.m_bSpline),
      m_bSmooth(other.m_bSmooth),
      m_bInnerSelected(other.m_bInnerSelected),
      m_bOuterSelected(other.m_bOuterSelected),
      m_pVertexPairLink(nullptr),
      m_bKeyedAtTime(other.m_bKeyedAtTime) {
    for (u32 i = 0; i < kCurveCount; ++i) m_aCurves[i] = other.m_aCurves[i];
}

CPointPair::~CPointPair() = default;

// Counts curve capacity, not keys: 17 curves with one slot each give 1520 + 64 * 17 = 2608.
u64 CPointPair::GetMemorySize() const {
    u64 slots = 0;
    for (const CVxAnimation& c : m_aCurves) slots += c.GetCapacity();
    return 1520 + 64 * slots;
}

// Maps a curve index to its field, so the slot tables must follow the curve order. Index 7 gives
// vector slot 7 / 2 = 3, the outer position, and being odd its y; index 13 gives the falloff
// weight.
f64 CPointPair::GetCurrentValue(u32 index) const {
    if (index < 12) {
        const CVx2Vector& v = this->*kVectorSlots[index / 2];
        return (index & 1) ? v.y : v.x;
    }
    if (index < kValueCurveCount) return this->*kScalarSlots[index - 12];
    return (this->*kFlagSlots[index - kValueCurveCount]) ? 1.0 : 0.0;
}

// The distance test turns a key that is merely near into no key. Strict differs only for a key
// exactly kMaskKeyTolerance away, which it rejects.
u32 CPointPair::FindKeyAt(f64 t, bool strict) const {
    const CVxAnimation& c = m_aCurves[kInnerX];
    const u32 i = c.FindKey(t, 0);
    if (i == CVxAnimation::kNone) return i;
    const f64 d = std::fabs(c.GetKeyRecord(i).time - t);
    return (strict ? d < kMaskKeyTolerance : d <= kMaskKeyTolerance) ? i : CVxAnimation::kNone;
}

void CPointPair::StoreKeys(f64 t) {
    // Storing over an existing key keeps that key's continuous flag; a new key starts continuous.
    // Flag curves get continuous keys either way.
    bool flag = true;
    const u32 at = FindKeyAt(t, false);
    if (at != CVxAnimation::kNone) flag = m_aCurves[kInnerX].GetKeyRecord(at).continuous != 0;
    for (u32 i = 0; i < kCurveCount; ++i) m_aCurves[i].SetKey(GetCurrentValue(i), t, i >= kValueCurveCount ? true : flag);
    m_bKeyedAtTime = true;
}

void CPointPair::EvaluateAt(f64 t) {
    for (u32 k = 0; k < 6; ++k) {
        CVx2Vector& v = this->*kVectorSlots[k];
        v.x = m_aCurves[2 * k].Evaluate(t);
        v.y = m_aCurves[2 * k + 1].Evaluate(t);
    }
    m_dFalloffExponent = ClampUnit(m_aCurves[kFalloffExponent].Evaluate(t));
    m_dFalloffWeight = ClampUnit(m_aCurves[kFalloffWeight].Evaluate(t));
    // Flags are read from curves that can hold values between 0 and 1. At 0.5 a point is already
    // detached and a spline, but not yet smooth.
    m_bDetached = m_aCurves[kDetached].Evaluate(t) > 1e-9;
    m_bSpline = m_aCurves[kSpline].Evaluate(t) > 1e-9;
    m_bSmooth = m_aCurves[kSmooth].Evaluate(t) > 0.999999999;
    // An attached point takes its outer side from the inner one, whatever the outer curves say.
    // The outer curves themselves stay unchanged, so this must follow the evaluation of
    // m_bDetached.
    if (!m_bDetached) {
        m_vOuter = m_vInner;
        m_vOuterPrevTangent = m_vInnerPrevTangent;
        m_vOuterNextTangent = m_vInnerNextTangent;
    }
    m_bKeyedAtTime = FindKeyAt(t, true) != CVxAnimation::kNone;
}

void CPointPair::DeleteKeyAt(f64 t) {
    // The last key is kept, so this call cannot leave a point without keys; ClearKeys can.
    if (m_aCurves[kInnerX].GetKeyCount() < 2) return;
    const u32 at = FindKeyAt(t, true);
    if (at == CVxAnimation::kNone) return;
    for (CVxAnimation& c : m_aCurves)
        if (at < c.GetKeyCount()) c.DeleteKey(at);
}

void CPointPair::MoveKeyAt(f64 from, f64 to) {
    const u32 at = FindKeyAt(from, true);
    if (at == CVxAnimation::kNone) return;
    for (CVxAnimation& c : m_aCurves)
        if (at < c.GetKeyCount()) c.MoveKey(at, to);
}

// Changes the value curves only; keys of the flag curves keep their own continuous setting.
void CPointPair::SetKeyFlagAt(f64 t, u8 flag) {
    const u32 at = FindKeyAt(t, false);
    if (at == CVxAnimation::kNone) return;
    for (u32 i = 0; i < kValueCurveCount; ++i)
        if (at < m_aCurves[i].GetKeyCount()) m_aCurves[i].SetKeyFlag(at, flag != 0);
}

bool CPointPair::HasKeyAt(f64 t, u8* flag) const {
    const u32 at = FindKeyAt(t, false);
    if (at == CVxAnimation::kNone) return false;
    if (flag) *flag = m_aCurves[kInnerX].GetKeyRecord(at).continuous;
    return true;
}

// The flag can add continuity but not remove it: the new key is continuous if the source key is or
// if flag is nonzero.
void CPointPair::CopyKey(const CPointPair& source, f64 from, f64 to, u8 flag) {
    const u32 at = source.FindKeyAt(from, true);
    if (at == CVxAnimation::kNone) return;
    for (u32 i = 0; i < kCurveCount; ++i) {
        const CVxAnimation& s = source.m_aCurves[i];
        if (at >= s.GetKeyCount()) continue;
        const CVxAnimation::SKey& k = s.GetKeyRecord(at);
        m_aCurves[i].SetKey(k.value, to, k.continuous != 0 || flag != 0);
    }
}

void CPointPair::MergeKeys(const CPointPair& source) {
    for (u32 i = 0; i < kCurveCount; ++i) m_aCurves[i].MergeKeys(source.m_aCurves[i]);
}

void CPointPair::DeleteKeysAfter(f64 t) {
    for (CVxAnimation& c : m_aCurves) c.DeleteKeysAfter(t);
}

void CPointPair::DeleteKeysBefore(f64 t) {
    for (CVxAnimation& c : m_aCurves) c.DeleteKeysBefore(t);
}

// The current values survive, and the XML writer falls back to them when no keys are left.
void CPointPair::ClearKeys() {
    for (CVxAnimation& c : m_aCurves) c.DeleteAllKeys();
    m_bKeyedAtTime = false;
}

namespace {
// animatedOnly skips a point whose only key (or none) sits at time 0.
bool SkipsTimeChange(const CVxAnimation& innerX, bool animatedOnly) {
    if (!animatedOnly) return false;
    const u32 n = innerX.GetKeyCount();
    return n == 0 || (n == 1 && std::fabs(innerX.GetKeyRecord(0).time) < kMaskKeyTolerance);
}
}  // namespace

void CPointPair::ShiftKeyTimes(f64 offset, bool animatedOnly) {
    // Decided once from the inner X curve before any curve changes, so all curves move or none
    // does.
    if (SkipsTimeChange(m_aCurves[kInnerX], animatedOnly)) return;
    for (CVxAnimation& c : m_aCurves) c.ShiftTime(offset);
}

void CPointPair::MapKeyTimes(CVxAnimation::IMapper& mapper, bool forward, bool animatedOnly) {
    if (SkipsTimeChange(m_aCurves[kInnerX], animatedOnly)) return;
    for (CVxAnimation& c : m_aCurves) c.MapKeyTimes(mapper, forward);
}

// Without keys the result is DBL_MAX, which loses any search for a minimum, and kind is left
// unwritten. GetLastKeyTime mirrors this with -DBL_MAX.
f64 CPointPair::GetFirstKeyTime(u32* kind) const {
    const CVxAnimation& c = m_aCurves[kInnerX];
    if (c.GetKeyCount() == 0) return DBL_MAX;
    if (kind) *kind = c.GetKeyRecord(0).continuous ? 0 : 1;
    return c.GetKeyRecord(0).time;
}

f64 CPointPair::GetLastKeyTime() const {
    const CVxAnimation& c = m_aCurves[kInnerX];
    return c.GetKeyCount() ? c.GetKeyRecord(c.GetKeyCount() - 1).time : -DBL_MAX;
}

// A result below t means there is no later key. The search starts one tolerance beyond t so that a
// key matched at t is not reported as its own successor.
f64 CPointPair::GetNextKeyTime(f64 t, u32* kind) const {
    const CVxAnimation& c = m_aCurves[kInnerX];
    const u32 i = c.FindKey(t + kMaskKeyTolerance, 1);
    if (i == CVxAnimation::kNone) return t - 1.0;
    if (kind) *kind = c.GetKeyRecord(i).continuous ? 0 : 1;
    return c.GetKeyRecord(i).time;
}

}  // namespace Tintora

VX_NAMESPACE_END

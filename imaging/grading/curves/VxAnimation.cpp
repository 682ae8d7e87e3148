/*
 * Holds a keyframed curve as one malloc'd array of plain keys in time order, evaluates it at any
 * time, edits it, thins it out and converts it to and from text. Edits go through SetKey or the
 * delete methods, which then recompute the neighbours' tangents in the automatic modes or mark the
 * cubic spline stale. Evaluate solves a stale spline on demand, folds times beyond the ends back
 * into the key range and blends the two keys around the time. The text readers set the modes from
 * the header first and then add keys through SetKey, so items may come in any order.
 */
#include "imaging/grading/curves/VxAnimation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/detail/VxLocale.h"

VX_NAMESPACE_BEGIN

namespace {

// Two times closer than this are the same key: SetKey overwrites instead of inserting, and the
// range deletes keep a key that lies this close to their limit.
constexpr f64 kTimeEpsilon = 1e-9;
// Slope extrapolation holds the end value when the end tangent is this steep or steeper.
constexpr f64 kSlopeLimit = 1000000.0;
// Longest number text worth reading; longer tokens are refused, not copied.
constexpr size_t kMaxNumberText = 400;

// The position in the array is the enum value: the name getters index by mode and ReadHeader casts
// the found index back, so order and length must follow the enum.
const char* const kInterpolationNames[] = {"linear",      "step",          "cubic",      "hermite",
                                           "finite-diff", "non-overshoot", "keep-const", "non-over-const"};
const char* const kExtrapolationNames[] = {"value", "slope", "repeat", "mirror", "offset"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A view of the input text; the readers never copy the text they parse.
struct SSpan {
    // The range is half open and not null-terminated, so string functions that look for a
    // terminator must not be used on it.
    const char* begin;
    const char* end;
    size_t Size() const { return size_t(end - begin); }
    bool Empty() const { return begin == end; }
    // Text of nothing but blanks comes back as an empty span, not a null one.
    SSpan Trimmed() const {
        SSpan s = *this;
        while (s.begin < s.end && IsBlank(*s.begin)) ++s.begin;
        while (s.end > s.begin && IsBlank(s.end[-1])) --s.end;
        return s;
    }
    const char* Find(char c) const {
        const void* p = std::memchr(begin, c, Size());
        return p ? static_cast<const char*>(p) : nullptr;
    }
    // Folds only the span's ASCII letters, so the name passed in must already be lower case.
    bool EqualsNoCase(const char* name) const {
        const size_t n = std::strlen(name);
        if (n != Size()) return false;
        for (size_t i = 0; i < n; ++i) {
            char c = begin[i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (c != name[i]) return false;
        }
        return true;
    }
};

// A complete decimal number (no hex, no inf/nan words) within [lo, hi].
bool ParseNumber(SSpan text, f64 lo, f64 hi, f64& out) {
    // On failure out keeps its old value, which lets callers preset a default.
    SSpan t = text.Trimmed();
    if (t.Empty() || t.Size() > kMaxNumberText) return false;
    // The character filter is what keeps out hex digits, "inf" and "nan" before the number reader
    // sees them.
    for (const char* p = t.begin; p < t.end; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+' || *p == 'e' || *p == 'E')) return false;
    f64 v = 0;
    // Written as a negated "inside" test so that a NaN, which fails both comparisons, is refused
    // too.
    if (!VxReadNumber(t.begin, t.end, v) || !(v >= lo && v <= hi)) return false;
    out = v;
    return true;
}

void AppendNumber(CVxString& out, f64 value) {
    CVxString n;
    n.SetNumber(value, 15, false, true);
    out.Append(n);
}

template <class Names, size_t N>
bool LookUpName(SSpan name, const Names (&names)[N], i32& mode) {
    for (size_t i = 0; i < N; ++i)
        if (name.EqualsNoCase(names[i])) {
            mode = i32(i);
            return true;
        }
    return false;
}

// Reads the header (text before the one ':'); names that are unknown leave
// the mode unchanged.
void ReadHeader(SSpan header, i32& interpolation, i32& extrapolation) {
    // Either half may be missing: "cubic" sets only the interpolation, and ",mirror" sets only the
    // extrapolation because the empty first name matches nothing.
    const char* comma = header.Find(',');
    SSpan interp{header.begin, comma ? comma : header.end};
    interp = interp.Trimmed();
    // An accepted second spelling of finite-diff; it is never written back, since the name table
    // has no entry for it.
    if (interp.EqualsNoCase("catmull-rom"))
        interpolation = CVxAnimation::kFiniteDiff;
    else
        LookUpName(interp, kInterpolationNames, interpolation);
    if (comma) {
        SSpan extrap = SSpan{comma + 1, header.end}.Trimmed();
        LookUpName(extrap, kExtrapolationNames, extrapolation);
    }
}

// Splits the text into its optional header and key list; false for a text
// with more than one ':'.
bool SplitText(const CVxString& text, SSpan& header, SSpan& keys, bool& hasHeader) {
    // Without a colon the header is not assigned, so callers look at hasHeader before reading it.
    SSpan all{text.GetText(), text.GetText() + text.GetLength()};
    const char* colon = all.Find(':');
    hasHeader = colon != nullptr;
    if (!colon) {
        keys = all;
        return true;
    }
    if (SSpan{colon + 1, all.end}.Find(':')) return false;
    header = SSpan{all.begin, colon};
    keys = SSpan{colon + 1, all.end};
    return true;
}

// One component "value[/in|out][!]": adds a key to the curve. False when the
// value is not a number (or memory for the key cannot be had).
bool ReadComponent(CVxAnimation& curve, SSpan part, f64 time) {
    // Trimming comes first so that the '!' is found even with blanks after it. "5/1|2!" gives
    // value 5, in tangent 1, out tangent 2 and a key that is not continuous.
    part = part.Trimmed();
    bool continuous = true;
    if (!part.Empty() && part.end[-1] == '!') {
        continuous = false;
        --part.end;
    }
    const char* slash = part.Find('/');
    f64 value = 0.0;
    if (!ParseNumber(SSpan{part.begin, slash ? slash : part.end}, -DBL_MAX, DBL_MAX, value)) return false;
    // SetKey overwrites a key already at this time, so of two items with the same time the later
    // one wins.
    const i32 index = curve.SetKey(value, time, continuous);
    if (index < 0) return false;
    // Tangents are taken only in hermite mode, because SetKeyTangents would switch an automatic
    // mode to hermite. The header must therefore have been applied before the keys are read.
    if (slash && curve.GetInterpolation() == CVxAnimation::kHermite) {
        SSpan rest{slash + 1, part.end};
        const char* bar = rest.Find('|');
        f64 in = 0.0, out = 0.0;
        // Both numbers must parse, otherwise the pair is ignored while the key itself stays.
        if (bar && ParseNumber(SSpan{rest.begin, bar}, -DBL_MAX, DBL_MAX, in) &&
            ParseNumber(SSpan{bar + 1, rest.end}, -DBL_MAX, DBL_MAX, out))
            curve.SetKeyTangents(u32(index), in, out);
    }
    return true;
}

// Walks the ';' items of a key list. The callback gets the value part and
// the item's time; an item without a valid time is skipped unless it is the
// last one and no key has been added yet (a bare constant).
// Keys a key list can add at most: one per item, and every key but a bare
// constant has its '@'.
u64 CountItems(SSpan keys) {
    // Both counts start at 1, one for the item after the last ';' and one for a bare constant
    // without '@'. Taking the smaller keeps odd text from reserving much: ";;;;;" has 6 items but
    // 1 possible '@', giving 1.
    u64 items = 1, ats = 1;
    for (const char* p = keys.begin; p < keys.end; ++p) {
        items += *p == ';';
        ats += *p == '@';
    }
    return std::min(items, ats);
}

// Cuts the list at ';' and each item at its first '@', and hands over only views. "7; ;" yields
// value 7 at time 0, while in "7;8@1" the 7 is dropped because a real item follows it. An
// unreadable time, as in "3@x", is treated like a missing one.
template <class AddItem, class HasKeys>
void ForEachItem(SSpan keys, AddItem addItem, HasKeys hasKeys) {
    const char* p = keys.begin;
    while (p < keys.end) {
        const char* semi = SSpan{p, keys.end}.Find(';');
        SSpan item{p, semi ? semi : keys.end};
        // Moved past the item before any continue, so a skipped item cannot stall the loop; the
        // look-ahead below also starts from here.
        p = semi ? semi + 1 : keys.end;
        if (item.Trimmed().Empty()) continue;
        const char* at = item.Find('@');
        SSpan valuePart{item.begin, at ? at : item.end};
        f64 time = 0.0;
        bool timeOk = at && ParseNumber(SSpan{at + 1, item.end}, -1e9, 1e9, time);
        if (!timeOk) {
            // Nothing but blanks and empty items may follow a bare constant.
            bool last = true;
            for (const char* q = p; q < keys.end; ++q)
                if (!IsBlank(*q) && *q != ';') {
                    last = false;
                    break;
                }
            if (!last || hasKeys()) continue;
            time = 0.0;
        }
        addItem(valuePart, time);
    }
}

// Writes the form ReadComponent parses, with the '!' last because that is where the reader looks
// for it.
void AppendKey(CVxString& out, const CVxAnimation::SKey& key, bool tangents) {
    AppendNumber(out, key.value);
    if (tangents) {
        out.Append('/');
        AppendNumber(out, key.inTangent);
        out.Append('|');
        AppendNumber(out, key.outTangent);
    }
    if (!key.continuous) out.Append('!');
}

void AppendHeader(CVxString& out, const CVxAnimation& curve) {
    out.Append(CVxAnimation::GetInterpolationName(curve.GetInterpolation()));
    out.Append(',');
    out.Append(CVxAnimation::GetExtrapolationName(curve.GetExtrapolation()));
    out.Append(':');
}

// Such a curve is written as a bare number with no header or time, which ForEachItem reads back as
// a key at time 0.
bool IsCompact(const CVxAnimation& curve) {
    return curve.GetKeyCount() == 1 && curve.GetInterpolation() == CVxAnimation::kFiniteDiff &&
           curve.GetExtrapolation() == CVxAnimation::kValue && std::fabs(curve.GetKeyRecord(0).time) < kTimeEpsilon;
}

}  // namespace

CVxAnimation::IMapper::~IMapper() = default;

CVxAnimation::CVxAnimation() = default;

CVxAnimation::CVxAnimation(EInterpolation interpolation, EExtrapolation extrapolation)
    : m_eInterpolation(interpolation), m_eExtrapolation(extrapolation) {}

// The spline flag may be copied with the keys because the solved coefficients are stored inside
// them. The byte copy requires SKey to stay trivially copyable.
CVxAnimation::CVxAnimation(const CVxAnimation& other)
    : m_bSplineValid(other.m_bSplineValid), m_eInterpolation(other.m_eInterpolation), m_eExtrapolation(other.m_eExtrapolation) {
    if (other.m_uKeyCount > 0) {
        m_pKeys = static_cast<SKey*>(std::malloc(sizeof(SKey) * other.m_uKeyCount));
        if (!m_pKeys) throw std::bad_alloc();
        std::memcpy(m_pKeys, other.m_pKeys, sizeof(SKey) * other.m_uKeyCount);
        // The block is an exact fit, so the next inserted key makes Reserve grow it.
        m_uKeyCount = m_uCapacity = other.m_uKeyCount;
    }
}

// The new block is allocated before the old one is freed, so a failed allocation throws with this
// curve unchanged. A block that is already large enough is reused and never shrunk.
CVxAnimation& CVxAnimation::operator=(const CVxAnimation& other) {
    if (this == &other) return *this;
    if (m_uCapacity < other.m_uKeyCount) {
        SKey* keys = static_cast<SKey*>(std::malloc(sizeof(SKey) * other.m_uKeyCount));
        if (!keys) throw std::bad_alloc();
        std::free(m_pKeys);
        m_pKeys = keys;
        m_uCapacity = other.m_uKeyCount;
    }
    if (other.m_uKeyCount > 0) std::memcpy(m_pKeys, other.m_pKeys, sizeof(SKey) * other.m_uKeyCount);
    m_uKeyCount = other.m_uKeyCount;
    m_bSplineValid = other.m_bSplineValid;
    m_eInterpolation = other.m_eInterpolation;
    m_eExtrapolation = other.m_eExtrapolation;
    return *this;
}

CVxAnimation::~CVxAnimation() { std::free(m_pKeys); }

// A mode outside the table gets the finite-diff name instead of an out-of-range read.
const char* CVxAnimation::GetInterpolationName(EInterpolation mode) {
    return (mode >= 0 && mode <= kNonOverConst) ? kInterpolationNames[mode] : "finite-diff";
}

const char* CVxAnimation::GetExtrapolationName(EExtrapolation mode) {
    return (mode >= 0 && mode <= kOffset) ? kExtrapolationNames[mode] : "value";
}

// Guarantees room for one more key. If growing fails, the old block and its keys remain valid.
bool CVxAnimation::Reserve() {
    if (m_uCapacity > m_uKeyCount) return true;
    if (m_uCapacity > 0xFFFFFFFFu - kGrowBy) return false;
    // realloc grows in place where it can, so a long curve loads in linear time.
    SKey* keys = static_cast<SKey*>(std::realloc(m_pKeys, sizeof(SKey) * (size_t(m_uCapacity) + kGrowBy)));
    if (!keys) return false;
    m_pKeys = keys;
    m_uCapacity += kGrowBy;
    return true;
}

// One step to room for the given number of keys, still in whole steps of 100,
// so a long text costs one allocation instead of one per 100 keys.
bool CVxAnimation::ReserveFor(u64 keys) {
    // The result may be ignored, as the text readers do: SetKey still grows the array on its own.
    // With steps of 100, a request for 101 keys becomes (101 + 99) / 100 * 100 = 200.
    if (keys <= m_uCapacity) return true;
    const u64 capacity = (keys + kGrowBy - 1) / kGrowBy * kGrowBy;
    if (capacity > 0x7FFFFFFFu) return false;
    SKey* grown = static_cast<SKey*>(std::realloc(m_pKeys, sizeof(SKey) * size_t(capacity)));
    if (!grown) return false;
    m_pKeys = grown;
    m_uCapacity = u32(capacity);
    return true;
}

// The index is not checked; a null output pointer just skips that field.
void CVxAnimation::GetKey(u32 index, f64* value, f64* time, f64* inTangent, f64* outTangent, bool* continuous) const {
    const SKey& k = m_pKeys[index];
    if (value) *value = k.value;
    if (time) *time = k.time;
    if (inTangent) *inTangent = k.inTangent;
    if (outTangent) *outTangent = k.outTangent;
    if (continuous) *continuous = k.continuous != 0;
}

// Inserts a key in time order or overwrites the one already there, and returns its index, or -1
// for a non-finite time or when there is no room.
i32 CVxAnimation::SetKey(f64 value, f64 time, bool continuous) {
    // A key at a non-finite time would break the time order.
    if (!std::isfinite(time)) return -1;
    u32 index = 0;
    if (m_uKeyCount > 0) {
        const u32 nearest = FindKey(time, 0);
        // The existing key keeps its exact time and, in hermite mode, its tangents; only the flag
        // and the value change.
        if (std::fabs(m_pKeys[nearest].time - time) < kTimeEpsilon) {
            m_pKeys[nearest].continuous = continuous ? 1 : 0;
            SetKeyValue(nearest, value);
            return i32(nearest);
        }
        // The nearest key may lie on either side. With keys at 0 and 10, time 6 finds key 1 and
        // goes in before it, and time 4 finds key 0 and goes in after it, so both land at index 1.
        index = time > m_pKeys[nearest].time ? nearest + 1 : nearest;
    }
    // The count limit keeps the returned index within a signed 32-bit value.
    if (m_uKeyCount >= 0x7FFFFFFFu || !Reserve()) return -1;
    if (index < m_uKeyCount) std::memmove(m_pKeys + index + 1, m_pKeys + index, sizeof(SKey) * (m_uKeyCount - index));
    ++m_uKeyCount;
    SKey& k = m_pKeys[index];
    // Clears the tangents too, so a key added in hermite mode starts flat until its tangents are
    // set.
    std::memset(&k, 0, sizeof(SKey));
    k.time = time;
    k.continuous = continuous ? 1 : 0;
    // Set last, after the count has grown, because the refresh it triggers looks at both
    // neighbours and uses the count to tell whether there is a right one.
    SetKeyValue(index, value);
    return i32(index);
}

// An automatic tangent depends on the key and its direct neighbours, so a change reaches one key
// to either side. A cubic spline depends on all keys at once and is only marked stale. Hermite
// tangents belong to the caller and are left alone.
void CVxAnimation::RefreshAround(u32 index) {
    if (m_eInterpolation == kCubic) {
        m_bSplineValid = false;
    } else if (IsAutoTangentMode()) {
        if (index > 0) UpdateTangents(index - 1);
        UpdateTangents(index);
        if (index + 1 < m_uKeyCount) UpdateTangents(index + 1);
    }
}

void CVxAnimation::RefreshAll() {
    if (m_eInterpolation == kCubic) {
        m_bSplineValid = false;
    } else if (IsAutoTangentMode()) {
        for (u32 i = 0; i < m_uKeyCount; ++i) UpdateTangents(i);
    }
}

void CVxAnimation::SetKeyValue(u32 index, f64 value) {
    m_pKeys[index].value = value;
    RefreshAround(index);
}

// The flag describes the segment that leads into this key, so it also affects the out side of the
// key before; that is why the neighbours are refreshed.
void CVxAnimation::SetKeyFlag(u32 index, bool continuous) {
    m_pKeys[index].continuous = continuous ? 1 : 0;
    RefreshAround(index);
}

void CVxAnimation::SetKeyTangents(u32 index, f64 inTangent, f64 outTangent) {
    // In an automatic mode the next refresh would overwrite the given tangents. After the switch,
    // the other keys keep the tangents last computed for them.
    if (IsAutoTangentMode()) m_eInterpolation = kHermite;
    m_pKeys[index].inTangent = inTangent;
    m_pKeys[index].outTangent = outTangent;
}

// Needs index below the key count, or the unsigned length wraps. Tangents and the spline flag are
// left to the caller.
void CVxAnimation::RemoveAt(u32 index) {
    std::memmove(m_pKeys + index, m_pKeys + index + 1, sizeof(SKey) * (m_uKeyCount - index - 1));
    --m_uKeyCount;
}

void CVxAnimation::DeleteKey(u32 index) {
    RemoveAt(index);
    if (m_eInterpolation == kCubic) {
        m_bSplineValid = false;
    } else if (IsAutoTangentMode()) {
        // After the removal, index names the former right neighbour, so these two calls cover both
        // sides of the gap.
        if (index < m_uKeyCount) UpdateTangents(index);
        if (index > 0) UpdateTangents(index - 1);
    }
}

// Keys at the limit itself stay. Only the new last key lost a neighbour, so it alone needs new
// tangents; the memory is kept for later keys.
void CVxAnimation::DeleteKeysAfter(f64 time) {
    u32 n = m_uKeyCount;
    while (n > 0 && m_pKeys[n - 1].time > time + kTimeEpsilon) --n;
    if (n == m_uKeyCount) return;
    m_uKeyCount = n;
    if (m_eInterpolation == kCubic)
        m_bSplineValid = false;
    else if (IsAutoTangentMode() && n > 0)
        UpdateTangents(n - 1);
}

void CVxAnimation::DeleteKeysBefore(f64 time) {
    u32 n = 0;
    while (n < m_uKeyCount && m_pKeys[n].time < time - kTimeEpsilon) ++n;
    if (n == 0) return;
    // Regions overlap when fewer keys are dropped than remain, hence memmove.
    std::memmove(m_pKeys, m_pKeys + n, sizeof(SKey) * (m_uKeyCount - n));
    m_uKeyCount -= n;
    if (m_eInterpolation == kCubic)
        m_bSplineValid = false;
    else if (IsAutoTangentMode() && m_uKeyCount > 0)
        UpdateTangents(0);
}

// The block and both modes survive, so the curve can be refilled without allocating.
void CVxAnimation::DeleteAllKeys() {
    m_uKeyCount = 0;
    m_bSplineValid = false;
}

void CVxAnimation::MoveKey(u32 index, f64 newTime) {
    // Copied by value because DeleteKey shifts the array under a reference.
    const SKey key = m_pKeys[index];
    DeleteKey(index);
    // The key may land at another index, and it replaces a key already at the new time.
    const i32 added = SetKey(key.value, newTime, key.continuous != 0);
    // Only hermite tangents are restored; in the automatic modes SetKey has just computed new ones
    // for the new place.
    if (added >= 0 && m_eInterpolation == kHermite) {
        m_pKeys[added].inTangent = key.inTangent;
        m_pKeys[added].outTangent = key.outTangent;
    }
}

// Where both curves have a key at the same time, the other curve's key wins. This curve's modes
// stay as they are.
void CVxAnimation::MergeKeys(const CVxAnimation& other) {
    for (u32 i = 0; i < other.m_uKeyCount; ++i) {
        const SKey& k = other.m_pKeys[i];
        const i32 added = SetKey(k.value, k.time, k.continuous != 0);
        if (added >= 0 && m_eInterpolation == kHermite) {
            m_pKeys[added].inTangent = k.inTangent;
            m_pKeys[added].outTangent = k.outTangent;
        }
    }
}

// Tangents and spline depend only on differences between times, which a common offset leaves
// alone, so nothing is refreshed.
void CVxAnimation::ShiftTime(f64 offset) {
    for (u32 i = 0; i < m_uKeyCount; ++i) m_pKeys[i].time += offset;
}

void CVxAnimation::ScaleTime(f64 pivot, f64 factor) {
    // Also keeps the time order: the factor is never below a tiny positive value.
    if (!(factor >= 1e-9)) factor = 1e-9;
    for (u32 i = 0; i < m_uKeyCount; ++i) {
        SKey& k = m_pKeys[i];
        k.time = (k.time - pivot) * factor + pivot;
        // Tangents are value per unit of time: stretching by 2 turns a slope of 1 into 0.5. Finite
        // differences scale the same way, so automatic tangents need no recomputing. Cubic
        // coefficients are second derivatives and do not scale this way, hence the stale flag
        // below.
        k.inTangent /= factor;
        k.outTangent /= factor;
    }
    if (m_eInterpolation == kCubic) m_bSplineValid = false;
}

// Keys are not sorted again, so the mapper must be strictly increasing, or the binary searches and
// the divisions by time differences stop holding.
void CVxAnimation::MapKeyTimes(IMapper& mapper, bool forward) {
    for (u32 i = 0; i < m_uKeyCount; ++i)
        m_pKeys[i].time = forward ? mapper.MapForward(m_pKeys[i].time) : mapper.MapBackward(m_pKeys[i].time);
    // A mapping may stretch the intervals unevenly, so all tangents have to be rebuilt from the
    // new times.
    RefreshAll();
}

void CVxAnimation::SetInterpolation(EInterpolation mode) {
    if (mode == m_eInterpolation) return;
    // The mode is stored before the refresh, which acts on the new mode. Entering cubic must mark
    // the spline stale because the tangent fields still hold another mode's data.
    m_eInterpolation = mode;
    RefreshAll();
}

// Averages the slopes to the left and right neighbours, leaving out a side whose segment is not
// continuous. Values 0, 10, 10 at times 0, 1, 2 give the middle key (10 + 0) / 2 = 5. An end key
// uses its one side, and a key with no usable side gets 0.
void CVxAnimation::UpdateTangents(u32 i) {
    SKey* k = m_pKeys;
    f64 sum = 0.0;
    int count = 0;
    if (i > 0 && k[i].continuous) {
        sum += (k[i].value - k[i - 1].value) / (k[i].time - k[i - 1].time);
        ++count;
    }
    if (i + 1 < m_uKeyCount && k[i + 1].continuous) {
        sum += (k[i + 1].value - k[i].value) / (k[i + 1].time - k[i].time);
        ++count;
    }
    const f64 tangent = count ? sum / count : 0.0;
    k[i].inTangent = k[i].outTangent = tangent;
    if (m_eInterpolation == kNonOvershoot || m_eInterpolation == kNonOverConst)
        ClampTangents(i);
    else if (m_eInterpolation == kKeepConst)
        FlattenTangents(i);
}

// Limits a tangent to between 0 and three times the slope of its segment; a Hermite segment with
// both end tangents in that range does not overshoot its keys. For values 0, 10, 10 at times 0, 1,
// 2 the middle tangent 5 passes the left limit of 30, but the right limit is 0, so both sides
// become 0.
void CVxAnimation::ClampTangents(u32 i) {
    SKey* k = m_pKeys;
    // Remembered before clamping so that a smooth key stays smooth. Copying the second result back
    // cannot break the first limit, since clamping only moves the tangent towards zero.
    const bool equal = std::fabs(k[i].inTangent - k[i].outTangent) < 1e-9;
    auto clamp = [](f64& tangent, f64 s) {
        if (s < 0.0) {
            if (tangent < s)
                tangent = s;
            else if (tangent > 0.0)
                tangent = 0.0;
        } else {
            if (tangent > s)
                tangent = s;
            else if (tangent < 0.0)
                tangent = 0.0;
        }
    };
    if (i > 0 && k[i].continuous) {
        clamp(k[i].inTangent, 3.0 * (k[i].value - k[i - 1].value) / (k[i].time - k[i - 1].time));
        if (equal) k[i].outTangent = k[i].inTangent;
    }
    if (i + 1 < m_uKeyCount && k[i + 1].continuous) {
        clamp(k[i].outTangent, 3.0 * (k[i + 1].value - k[i].value) / (k[i + 1].time - k[i].time));
        if (equal) k[i].inTangent = k[i].outTangent;
    }
}

// Keeps a run of equal values flat. For values 4, 4, 9 at unit spacing the middle key's average of
// 2.5 would bulge the first segment, so its tangent is set to 0.
void CVxAnimation::FlattenTangents(u32 i) {
    SKey* k = m_pKeys;
    const bool equal = std::fabs(k[i].inTangent - k[i].outTangent) < 1e-9;
    if (i > 0 && k[i].continuous && std::fabs(k[i].value - k[i - 1].value) < 1e-9) {
        k[i].inTangent = 0.0;
        if (equal) k[i].outTangent = 0.0;
    } else if (i + 1 < m_uKeyCount && k[i + 1].continuous && std::fabs(k[i].value - k[i + 1].value) < 1e-9) {
        k[i].outTangent = 0.0;
        if (equal) k[i].inTangent = 0.0;
    }
}

// Solves for the second derivative at each key and leaves it in inTangent, which serves as the
// right-hand side until then. It writes to the keys although const, so the first evaluation after
// an edit must not overlap another use of the curve.
void CVxAnimation::SolveSpline() const {
    const u32 n = m_uKeyCount;
    if (n < 3) return;
    SKey* k = m_pKeys;
    // Natural ends: zero second derivative.
    for (u32 e : {0u, n - 1}) {
        k[e].subDiagonal = 0.0;
        k[e].diagonal = 1.0;
        k[e].superDiagonal = 0.0;
        k[e].inTangent = 0.0;
    }
    // Each inner row demands that the slope be continuous at that key. Keys 0, 1, 0 at times 0, 1,
    // 2 give the row 1/6, 2/3, 1/6 with right side -2, and so -3 in the middle.
    for (u32 i = 1; i + 1 < n; ++i) {
        const f64 hl = k[i].time - k[i - 1].time;
        const f64 hr = k[i + 1].time - k[i].time;
        k[i].subDiagonal = hl / 6.0;
        k[i].diagonal = (k[i + 1].time - k[i - 1].time) / 3.0;
        k[i].superDiagonal = hr / 6.0;
        k[i].inTangent = (k[i + 1].value - k[i].value) / hr - (k[i].value - k[i - 1].value) / hl;
    }
    // Clears the lower diagonal from the first row down, then the upper one from the last row up.
    // The order matters: the second pass relies on the lower entries already being zero.
    for (u32 i = 1; i < n; ++i) {
        const f64 m = k[i].subDiagonal / k[i - 1].diagonal;
        k[i].diagonal -= m * k[i - 1].superDiagonal;
        k[i].subDiagonal = 0.0;
        k[i].inTangent -= m * k[i - 1].inTangent;
    }
    for (u32 i = n - 1; i-- > 0;) {
        const f64 m = k[i].superDiagonal / k[i + 1].diagonal;
        k[i].diagonal -= m * k[i + 1].subDiagonal;
        k[i].superDiagonal = 0.0;
        k[i].inTangent -= m * k[i + 1].inTangent;
    }
    for (u32 i = 0; i < n; ++i) k[i].inTangent /= k[i].diagonal;
    m_bSplineValid = true;
}

// Needs keys in time order. The two searches differ only if a key sits exactly at the time: for
// times 0, 5, 10 and a search for 5, upper is 2 and lower is 1, so "after" gives 2, "at or after"
// 1 and "before" 0.
u32 CVxAnimation::FindKeyIndex(const SKey* keys, u32 count, f64 time, EFindMode mode) {
    if (count == 0) return kNone;
    // First key with time > t, and first key with time >= t.
    u32 lo = 0, hi = count;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (keys[mid].time <= time)
            lo = mid + 1;
        else
            hi = mid;
    }
    const u32 upper = lo;
    lo = 0;
    hi = count;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (keys[mid].time < time)
            lo = mid + 1;
        else
            hi = mid;
    }
    const u32 lower = lo;
    switch (mode) {
        case kFindExact:
            return (lower < count && keys[lower].time == time) ? lower : kNone;
        case kFindAfter:
            return upper < count ? upper : kNone;
        case kFindAtOrAfter:
            return lower < count ? lower : kNone;
        case kFindBefore:
            return lower > 0 ? lower - 1 : kNone;
        case kFindAtOrBefore:
            return upper > 0 ? upper - 1 : kNone;
    }
    return kNone;
}

// Mode 0 finds the nearest key, -1 the last at or before the time, and 1 the first at or after it.
// With at least one key and a time that is not NaN, mode 0 always finds one, which SetKey depends
// on.
u32 CVxAnimation::FindKey(f64 time, i32 mode) const {
    const u32 n = m_uKeyCount;
    if (n == 0 || std::isnan(time)) return kNone;
    const f64 first = m_pKeys[0].time, last = m_pKeys[n - 1].time;
    switch (mode) {
        case 0: {
            if (time < first) return 0;
            if (time > last) return n - 1;
            const u32 i = FindKeyIndex(m_pKeys, n, time, kFindAtOrBefore);
            // The comparison is strict, so a time midway between two keys goes to the earlier one.
            if (i + 1 < n && std::fabs(m_pKeys[i + 1].time - time) < std::fabs(time - m_pKeys[i].time)) return i + 1;
            return i;
        }
        case -1:
            if (time < first) return kNone;
            if (time > last) return n - 1;
            return FindKeyIndex(m_pKeys, n, time, kFindAtOrBefore);
        case 1:
            if (time < first) return 0;
            if (time > last) return kNone;
            return FindKeyIndex(m_pKeys, n, time, kFindAtOrAfter);
        default:
            return kNone;
    }
}

// An empty curve is 0 everywhere and a single key is a constant, whatever the modes. Otherwise a
// time outside the keys is either answered at once or folded into the key range and evaluated like
// any other.
f64 CVxAnimation::Evaluate(f64 t) const {
    const u32 n = m_uKeyCount;
    if (n == 0) return 0.0;
    const SKey* k = m_pKeys;
    if (n == 1) return k[0].value;
    if (std::isnan(t)) return t;
    const f64 t0 = k[0].time, tn = k[n - 1].time, p = tn - t0;
    f64 c = 0.0;
    if (t < t0 || t > tn) {
        const bool before = t < t0;
        // Wrapping an infinite time has no meaning; it holds the end value.
        const bool wraps = std::isfinite(t) && (m_eExtrapolation == kRepeat || m_eExtrapolation == kMirror || m_eExtrapolation == kOffset);
        if (m_eExtrapolation == kSlope) {
            // The tangent that is tested is the one that extrapolates.
            const f64 slope = before ? k[0].outTangent : k[n - 1].inTangent;
            const f64 v = before ? k[0].value : k[n - 1].value;
            if (std::fabs(slope) < kSlopeLimit && slope != 0.0) return v + (t - (before ? t0 : tn)) * slope;
            return v;
        }
        if (!wraps) return before ? k[0].value : k[n - 1].value;
        // Odd passes run backwards. With keys from 0 to 10, time 13 has q = 1 and r = 3, which
        // becomes 7; time -3 has q = 0 and reads the curve at 3.
        if (m_eExtrapolation == kMirror) {
            const f64 q = std::trunc((t - t0) / p);
            f64 r = std::fabs(std::fmod(t - t0, p));
            if (std::fmod(q, 2.0) != 0.0) r = p - r;
            t = t0 + r;
        } else {
            // Adds the curve's total rise once per full pass. For a curve from 0 to 4 over times 0
            // to 10, time 23 gives 2 * 4 = 8 plus the value at 3, and time -3 gives -4 plus the
            // value at 7.
            if (m_eExtrapolation == kOffset) c = std::floor((t - t0) / p) * (k[n - 1].value - k[0].value);
            f64 r = std::fmod(t - t0, p);
            // fmod keeps the sign of its first argument, so times before the first key need one
            // period added.
            if (r < 0.0) r += p;
            t = t0 + r;
        }
    }
    const u32 i = FindKey(t, -1);
    if (i == kNone) return k[0].value + c;
    if (i == n - 1) return k[i].value + c;
    const SKey& a = k[i];
    const SKey& b = k[i + 1];
    // A key that is not continuous is a jump: the previous value holds right up to its time, in
    // all modes.
    if (!b.continuous) return a.value + c;
    const f64 h = b.time - a.time;
    const f64 s = (t - a.time) / h;
    switch (m_eInterpolation) {
        case kLinear:
            return (1.0 - s) * a.value + s * b.value + c;
        case kStep:
            return a.value + c;
        case kCubic: {
            // Two keys leave no inner row to solve, so the spline is the straight line between
            // them.
            if (n < 3) return (1.0 - s) * a.value + s * b.value + c;
            if (!m_bSplineValid) SolveSpline();
            const f64 r = 1.0 - s;
            return ((r * r * r - r) * a.inTangent + (s * s * s - s) * b.inTangent) * h * h / 6.0 + r * a.value + s * b.value + c;
        }
        default: {
            // Hermite basis over the segment. Tangents are per unit of time, so they are
            // multiplied by the segment length h to match s, which runs from 0 to 1.
            const f64 s2 = s * s, s3 = s2 * s;
            return (2.0 * s3 - 3.0 * s2 + 1.0) * a.value + (3.0 * s2 - 2.0 * s3) * b.value + (s3 - 2.0 * s2 + s) * h * a.outTangent +
                   (s3 - s2) * h * b.inTangent + c;
        }
    }
}

// Measures how far the curve moves if key i is removed: samples it without the key, puts the key
// back, then samples again and returns the largest difference. The first key and an index past the
// end give DBL_MAX, meaning not removable.
f64 CVxAnimation::RemovalError(u32 i) {
    if (i == 0 || i >= m_uKeyCount) return DBL_MAX;
    const SKey key = m_pKeys[i];
    const f64 prevTime = m_pKeys[i - 1].time;
    const f64 nextTime = i + 1 < m_uKeyCount ? m_pKeys[i + 1].time : 0.0;
    const f64 lo = std::min(key.time, prevTime + 1.0);
    const f64 hi = std::max(key.time, nextTime - 1.0);
    // Doubles the spacing until the span takes about 20 samples. Neighbours at 0 and 100 give a
    // span of 1 to 99, and 99 / 8 is the first quotient below 20, so the step is 8.
    f64 step = 1.0;
    while ((hi - lo + 1.0) / step > 20.0) step *= 2.0;

    f64 times[64];
    u32 count = 0;
    // Capped at half the array so that the second loop, which starts at the key's own time, always
    // has room for that sample.
    for (f64 t = lo; t < key.time - kTimeEpsilon && count < 32; t += step) times[count++] = t;
    for (f64 t = key.time; t <= hi + kTimeEpsilon && count < 64; t += step) times[count++] = t;

    DeleteKey(i);
    f64 reduced[64];
    for (u32 j = 0; j < count; ++j) reduced[j] = Evaluate(times[j]);

    // Put the key back exactly as it was.
    Reserve();
    // The deletion left a free slot, so the Reserve call above returns without allocating and this
    // move stays inside the block.
    std::memmove(m_pKeys + i + 1, m_pKeys + i, sizeof(SKey) * (m_uKeyCount - i));
    m_pKeys[i] = key;
    ++m_uKeyCount;
    if (m_eInterpolation == kCubic) {
        m_bSplineValid = false;
    } else if (IsAutoTangentMode()) {
        // The deletion recomputed the neighbours' tangents without this key, so they are computed
        // again; the key's own came back with the copy.
        UpdateTangents(i - 1);
        if (i + 1 < m_uKeyCount) UpdateTangents(i + 1);
    }

    f64 error = 0.0;
    for (u32 j = 0; j < count; ++j) error = std::max(error, std::fabs(reduced[j] - Evaluate(times[j])));
    return error;
}

// Removes keys greedily, cheapest first, on copies of the curves. Curves are matched by key
// position, and a position's error is the worst over all of them. output needs one entry per key
// of the first curve: DBL_MAX for a key to keep, otherwise the error at which it was removed.
void CVxAnimation::ReduceKeys(f64* output, const CVxAnimation* const* curves, u32 curveCount, f64 tolerance, bool onlyContinuous) {
    if (curveCount == 0 || !curves[0]) return;
    const u32 n = curves[0]->m_uKeyCount;
    if (n == 0) return;
    std::vector<CVxAnimation> copies;
    copies.reserve(curveCount);
    for (u32 c = 0; c < curveCount; ++c) copies.push_back(*curves[c]);

    auto errorAt = [&](u32 position) {
        f64 e = 0.0;
        for (CVxAnimation& copy : copies) e = std::max(e, copy.RemovalError(position));
        return e;
    };
    output[0] = DBL_MAX;
    // Only the first curve's flags decide which keys are exempt. A position missing from a shorter
    // curve also comes out as DBL_MAX and is kept.
    for (u32 i = 1; i < n; ++i) output[i] = (onlyContinuous && !curves[0]->m_pKeys[i].continuous) ? DBL_MAX : errorAt(i);

    // Maps a key's current position in the shrinking copies to its original index, which is how
    // output stays indexed.
    std::vector<u32> positions(n);
    for (u32 i = 0; i < n; ++i) positions[i] = i;
    auto candidate = [&]() {
        u32 best = kNone;
        for (u32 p = 0; p < positions.size(); ++p) {
            const f64 e = output[positions[p]];
            if (e != DBL_MAX && (best == kNone || e < output[positions[best]])) best = p;
        }
        return best;
    };
    // Values 0, 1, 2 at times 0, 1, 2 with tolerance 0.5: the middle key costs 0 and goes. The
    // last key then costs 2 and stays, so output is DBL_MAX, 0, DBL_MAX.
    for (u32 p = candidate(); p != kNone && output[positions[p]] <= tolerance; p = candidate()) {
        for (CVxAnimation& copy : copies)
            if (p < copy.m_uKeyCount) copy.DeleteKey(p);
        positions.erase(positions.begin() + p);
        // Only the two keys beside the gap are measured again. Position 0 is skipped because the
        // first key always stays, and entries at DBL_MAX remain pinned.
        if (p >= 2 && output[positions[p - 1]] != DBL_MAX) output[positions[p - 1]] = errorAt(p - 1);
        if (p < positions.size() && output[positions[p]] != DBL_MAX) output[positions[p]] = errorAt(p);
    }
    for (u32 pos : positions) output[pos] = DBL_MAX;
    for (u32 i = 0; i < n; ++i)
        if (output[i] > tolerance) output[i] = DBL_MAX;
}

void CVxAnimation::ReduceKeys(f64* output, f64 tolerance, bool onlyContinuous) const {
    const CVxAnimation* self = this;
    ReduceKeys(output, &self, 1, tolerance, onlyContinuous);
}

// The old keys go first, so a text with two colons returns false and leaves the curve empty with
// its modes unchanged. Unreadable items are dropped and the result is still true.
bool CVxAnimation::FromString(const CVxString& text) {
    m_uKeyCount = 0;
    m_bSplineValid = false;
    SSpan header{nullptr, nullptr}, keys{nullptr, nullptr};
    bool hasHeader = false;
    if (!SplitText(text, header, keys, hasHeader)) return false;
    if (hasHeader) {
        i32 interpolation = m_eInterpolation, extrapolation = m_eExtrapolation;
        ReadHeader(header, interpolation, extrapolation);
        m_eInterpolation = EInterpolation(interpolation);
        m_eExtrapolation = EExtrapolation(extrapolation);
    }
    ReserveFor(CountItems(keys));
    ForEachItem(
        keys, [&](SSpan value, f64 time) { ReadComponent(*this, value, time); }, [&] { return m_uKeyCount > 0; });
    return true;
}

CVxString CVxAnimation::ToString() const {
    CVxString out;
    if (IsCompact(*this)) {
        AppendNumber(out, m_pKeys[0].value);
        return out;
    }
    AppendHeader(out, *this);
    const bool tangents = m_eInterpolation == kHermite;
    for (u32 i = 0; i < m_uKeyCount; ++i) {
        if (i > 0) out.Append(';');
        AppendKey(out, m_pKeys[i], tangents);
        out.Append('@');
        AppendNumber(out, m_pKeys[i].time);
    }
    return out;
}

// Reads several curves that share key times, such as "1,2,3@0" for three curves. All are emptied
// before the text is checked, so they are empty on failure too.
bool CVxAnimation::FromStringMulti(const CVxString& text, u32 curveCount, CVxAnimation* const* curves) {
    for (u32 c = 0; c < curveCount; ++c) {
        curves[c]->m_uKeyCount = 0;
        curves[c]->m_bSplineValid = false;
    }
    SSpan header{nullptr, nullptr}, keys{nullptr, nullptr};
    bool hasHeader = false;
    if (!SplitText(text, header, keys, hasHeader)) return false;
    if (curveCount == 0) return true;
    if (hasHeader) {
        for (u32 c = 0; c < curveCount; ++c) {
            // Names that are not known leave each curve's own mode.
            i32 ci = curves[c]->m_eInterpolation, ce = curves[c]->m_eExtrapolation;
            ReadHeader(header, ci, ce);
            curves[c]->m_eInterpolation = EInterpolation(ci);
            curves[c]->m_eExtrapolation = EExtrapolation(ce);
        }
    }
    for (u32 c = 0; c < curveCount; ++c) curves[c]->ReserveFor(CountItems(keys));
    ForEachItem(
        keys,
        [&](SSpan value, f64 time) {
            const char* p = value.begin;
            for (u32 c = 0; c < curveCount && p <= value.end; ++c) {
                const char* comma = SSpan{p, value.end}.Find(',');
                SSpan component{p, comma ? comma : value.end};
                // A blank or unreadable component ends the item for the remaining curves:
                // "1,x,3@0" adds a key to the first curve only. The first curve is always filled
                // first, which is why it alone answers whether any key exists.
                if (component.Trimmed().Empty() || !ReadComponent(*curves[c], component, time)) break;
                if (!comma) break;
                p = comma + 1;
            }
        },
        [&] { return curves[0]->m_uKeyCount > 0; });
    return true;
}

// Header, times and the choice of the compact form come from the first curve, so the others are
// expected to have its modes and key times. A curve with too few keys ends the item early, because
// a gap would shift later values to the wrong curve.
CVxString CVxAnimation::ToStringMulti(u32 curveCount, const CVxAnimation* const* curves) {
    CVxString out;
    if (curveCount == 0) return out;
    const CVxAnimation& first = *curves[0];
    if (IsCompact(first)) {
        for (u32 c = 0; c < curveCount && curves[c]->m_uKeyCount > 0; ++c) {
            if (c > 0) out.Append(',');
            AppendNumber(out, curves[c]->m_pKeys[0].value);
        }
        return out;
    }
    AppendHeader(out, first);
    const bool tangents = first.m_eInterpolation == kHermite;
    for (u32 j = 0; j < first.m_uKeyCount; ++j) {
        if (j > 0) out.Append(';');
        for (u32 c = 0; c < curveCount && j < curves[c]->m_uKeyCount; ++c) {
            if (c > 0) out.Append(',');
            AppendKey(out, curves[c]->m_pKeys[j], tangents);
        }
        out.Append('@');
        AppendNumber(out, first.m_pKeys[j].time);
    }
    return out;
}

VX_NAMESPACE_END

/*
 * Keeps eight percentage curves, four per eye, and turns them into pixel edges for the current
 * time. Edits look a key up in the first curve and apply the change at the same index in the
 * others, while the current time and the on-key mark decide what the "at current time" methods do.
 * Undo works by full copies in both directions. The XML form stores the curves alone, so name,
 * current time and mark are not written.
 */
#include "imaging/grading/model/VxFloatingWindow.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/detail/VxXMLValueLine.h"
#include "imaging/storage/VxXMLFile.h"

VX_NAMESPACE_BEGIN

namespace {

constexpr f64 kTolerance = 1e-9;
// In slot order: WriteXML indexes this with the corner number, and FromXML maps the same names
// back to 0-3.
const char* const kCornerTags[4] = {"topleft", "bottomleft", "topright", "bottomright"};

}  // namespace

CVxFloatingWindow::CVxFloatingWindow() {
    AppendClassId(GetClassTypeId());
    m_Name.Format("*fwindow%u", GetUniqueId());
    // The key at time 0 matches the initial current time, which is why the mark can start as set.
    for (CVxAnimation& c : m_aCorners) {
        c.SetInterpolation(CVxAnimation::kFiniteDiff);
        c.SetExtrapolation(CVxAnimation::kValue);
        c.SetKey(0.0, 0.0, false);
    }
}

CVxFloatingWindow::CVxFloatingWindow(const CVxFloatingWindow& other)
    : CVxUniqueObject(other), CVxKeyframeEditorInterface(other), CVxUndoData(other) {
    AppendClassId(GetClassTypeId());
    m_Name.Format("*fwindow%u", GetUniqueId());
    Assign(other);
}

CVxFloatingWindow::~CVxFloatingWindow() = default;

void CVxFloatingWindow::Assign(const CVxFloatingWindow& other) {
    if (&other == this) return;
    m_dCurrentTime = other.m_dCurrentTime;
    m_bOnKey = other.m_bOnKey;
    m_pEditorLink = other.m_pEditorLink;
    for (u32 i = 0; i < kCornerCount; ++i) m_aCorners[i] = other.m_aCorners[i];
}

CVxUndoData* CVxFloatingWindow::GetUndoData() { return new CVxFloatingWindow(*this); }

// Copies out of the snapshot without taking it over, so the same snapshot can be restored again.
// Data of another class is ignored.
void CVxFloatingWindow::RestoreUndoData(CVxUndoData* data) {
    if (!data || !data->IsKindOf(GetClassTypeId())) return;
    Assign(*static_cast<CVxFloatingWindow*>(data));
}

// Counts reserved key slots, not keys in use: eight curves with room for 2 keys each give 776 + 64
// * 16 = 1800.
u64 CVxFloatingWindow::GetMemorySize() const {
    u64 keys = 0;
    for (const CVxAnimation& c : m_aCorners) keys += c.GetCapacity();
    return 776 + 64 * keys;
}

u32 CVxFloatingWindow::KeyAt(f64 t) const {
    const CVxAnimation& first = m_aCorners[0];
    const u32 i = first.FindKey(t, 0);
    // FindKey may return a key that is not at t, so the distance decides. The negated test also
    // turns a NaN time into kNone.
    if (i == CVxAnimation::kNone || !(std::fabs(first.GetKeyRecord(i).time - t) <= kTolerance)) return CVxAnimation::kNone;
    return i;
}

void CVxFloatingWindow::CallEditorLink() {
    if (m_pEditorLink) m_pEditorLink->KeysChanged();
}

bool CVxFloatingWindow::IsAnimated() { return m_aCorners[0].GetKeyCount() > 1; }

f64 CVxFloatingWindow::GetFirstKeyTime(u32*) {
    const CVxAnimation& first = m_aCorners[0];
    return first.GetKeyCount() ? first.GetKeyRecord(0).time : DBL_MAX;
}

// A result below t means there is no later key: with keys at 0 and 10, t = 0 gives 10 and t = 10
// gives 9. The tolerance keeps a key at t itself from being returned again.
f64 CVxFloatingWindow::GetNextKeyTime(f64 t, u32* kind) {
    const CVxAnimation& first = m_aCorners[0];
    for (u32 i = 0; i < first.GetKeyCount(); ++i) {
        const CVxAnimation::SKey& k = first.GetKeyRecord(i);
        if (k.time >= t + kTolerance) {
            if (kind) *kind = k.continuous ? 0 : 1;
            return k.time;
        }
    }
    return t - 1.0;
}

void CVxFloatingWindow::DeleteKeyAt(f64 t) {
    // The last key stays, so the window keeps a value to evaluate.
    if (m_aCorners[0].GetKeyCount() < 2) return;
    const u32 i = KeyAt(t);
    if (i == CVxAnimation::kNone) return;
    // Curves read from XML may differ in key count, so the index is checked against each curve.
    for (CVxAnimation& c : m_aCorners)
        if (i < c.GetKeyCount()) c.DeleteKey(i);
}

void CVxFloatingWindow::MoveKeyAt(f64 from, f64 to) {
    const u32 i = KeyAt(from);
    if (i == CVxAnimation::kNone) return;
    for (CVxAnimation& c : m_aCorners)
        if (i < c.GetKeyCount()) c.MoveKey(i, to);
}

void CVxFloatingWindow::SetCurrentTime(f64 t) {
    if (std::fabs(t - m_dCurrentTime) < kTolerance) return;
    m_dCurrentTime = t;
    m_bOnKey = KeyAt(t) != CVxAnimation::kNone ? 1 : 0;
}

void CVxFloatingWindow::SetCornerValue(u32 corner, f64 value) {
    if (corner >= kCornerCount) return;
    CVxAnimation& c = m_aCorners[corner];
    const u32 i = c.FindKey(m_dCurrentTime, 0);
    // Looks in this corner's own curve. A key already there gets the new value; otherwise a key is
    // added to this curve alone, while ToggleKeyAtCurrentTime is what keys all eight.
    if (i != CVxAnimation::kNone && std::fabs(c.GetKeyRecord(i).time - m_dCurrentTime) <= kTolerance)
        c.SetKeyValue(i, value);
    else
        c.SetKey(value, m_dCurrentTime, false);
}

void CVxFloatingWindow::ToggleKeyAtCurrentTime() {
    if (m_bOnKey) {
        const u32 i = m_aCorners[0].FindKey(m_dCurrentTime, 0);
        if (i != CVxAnimation::kNone) {
            // The new flag comes from the first curve and goes to all, so curves whose flags
            // differed agree afterwards.
            const bool flag = m_aCorners[0].GetKeyRecord(i).continuous == 0;
            for (CVxAnimation& c : m_aCorners)
                if (i < c.GetKeyCount()) c.SetKeyFlag(i, flag);
        }
    } else {
        // Each value is evaluated before its key goes in, so the window keeps its position at this
        // time.
        for (CVxAnimation& c : m_aCorners) c.SetKey(c.Evaluate(m_dCurrentTime), m_dCurrentTime, false);
        m_bOnKey = 1;
    }
    CallEditorLink();
}

void CVxFloatingWindow::DeleteKeyAtCurrentTime() {
    if (m_aCorners[0].GetKeyCount() < 2) return;
    DeleteKeyAt(m_dCurrentTime);
    m_bOnKey = 0;
    CallEditorLink();
}

void CVxFloatingWindow::RemoveAnimation() {
    // Both the first key time and the current values must be read before the keys go. With keys 2
    // at time 10 and 6 at time 20 and the current time 20, a single key 6 at time 10 remains and
    // the mark is cleared.
    const f64 t0 = GetFirstKeyTime(nullptr);
    for (CVxAnimation& c : m_aCorners) {
        const f64 v = c.Evaluate(m_dCurrentTime);
        c.DeleteAllKeys();
        c.SetKey(v, t0, false);
    }
    m_bOnKey = std::fabs(t0 - m_dCurrentTime) <= kTolerance ? 1 : 0;
    CallEditorLink();
}

void CVxFloatingWindow::ShiftKeyTimes(f64 offset) {
    for (CVxAnimation& c : m_aCorners) c.ShiftTime(offset);
}

bool CVxFloatingWindow::GetHeldKeyTime(f64& time) const {
    const CVxAnimation& first = m_aCorners[0];
    const u32 i = first.FindKey(m_dCurrentTime, -1);
    if (i == CVxAnimation::kNone) return false;
    // The flag on a key describes the stretch leading up to it: if the next key is continuous the
    // window is moving now. After the last key it is held.
    if (i + 1 < first.GetKeyCount() && first.GetKeyRecord(i + 1).continuous) return false;
    time = first.GetKeyRecord(i).time;
    return true;
}

bool CVxFloatingWindow::IsActive() const {
    if (m_aCorners[0].GetKeyCount() > 1) return true;
    for (const CVxAnimation& c : m_aCorners)
        if (c.GetKeyCount() && c.GetKeyRecord(0).value > 1e-9) return true;
    return false;
}

void CVxFloatingWindow::Evaluate(i32 width, i32 height, f64 edges[4], f64 factors[2], u8 eye) const {
    const CVxAnimation* c = &m_aCorners[eye ? 4 : 0];
    f64 v[4];
    for (u32 i = 0; i < 4; ++i) v[i] = c[i].Evaluate(m_dCurrentTime);
    const f64 s = f64(width) * 0.01;
    // Pixel centres lie on whole numbers, so the frame's outer border is at -0.5. At width 1920 a
    // value of 5 puts a left corner at 5 * 19.2 - 0.5 = 95.5 and a right one at 95 * 19.2 - 0.5 =
    // 1823.5.
    edges[0] = v[0] * s - 0.5;
    edges[1] = v[1] * s - 0.5;
    edges[2] = (100.0 - v[2]) * s - 0.5;
    edges[3] = (100.0 - v[3]) * s - 0.5;
    // A vertical edge gives 1; the factor grows with the slant.
    const f64 left = std::sin(std::atan2(f64(height), edges[0] - edges[1]));
    const f64 right = std::sin(std::atan2(f64(height), edges[2] - edges[3]));
    // The factor is edge length over height: leaning 1080 pixels over a height of 1080 gives about
    // 1.414. A height of zero or less has no usable sine and gives 0 instead of a division by
    // zero.
    factors[0] = left > 1e-6 ? 1.0 / left : 0.0;
    factors[1] = right > 1e-6 ? 1.0 / right : 0.0;
}

void CVxFloatingWindow::WriteXML(CVxString& out, u32 indent) const {
    const CVxString pad = CVxString::Repeat(' ', indent);
    for (u32 eye = 0; eye < 2; ++eye) {
        const char* tag = eye ? "righteye" : "lefteye";
        out.Append(pad).Append('<').Append(tag).Append(">\n");
        for (u32 k = 0; k < 4; ++k) out.Append(VxMakeXMLValueLine(kCornerTags[k], indent + 2, m_aCorners[eye * 4 + k].ToString()));
        out.Append(pad).Append("</").Append(tag).Append(">\n");
    }
}

CVxFloatingWindow* CVxFloatingWindow::FromXML(CVxXMLFile& r, bool verticalEdges) {
    // The smart pointer frees the window when the reader throws or a curve is refused. Corners
    // without an element keep the constructor's zero key.
    std::unique_ptr<CVxFloatingWindow> w(new CVxFloatingWindow);
    const u32 depth = r.GetDepth();
    bool failed = false;
    for (;;) {
        bool end = false;
        r.NextTag(end);
        if (r.IsEndOfFile()) break;
        if (end) {
            if (r.GetDepth() < depth) break;
            continue;
        }
        const bool right = r.GetTagName().Compare("righteye", 1) == 0;
        if (!right && r.GetTagName().Compare("lefteye", 1) != 0) {
            r.SkipElement();
            continue;
        }
        const u32 eyeDepth = r.GetDepth();
        for (;;) {
            r.NextTag(end);
            if (r.IsEndOfFile()) break;
            if (end) {
                // The depth falls below the eye's own only at its end tag; end tags further in are
                // passed over.
                if (r.GetDepth() < eyeDepth) break;
                continue;
            }
            const CVxString& name = r.GetTagName();
            i32 slot = -1;
            if (name.Compare("topleft", 1) == 0 || name.Compare("left", 1) == 0)
                slot = 0;
            else if (name.Compare("bottomleft", 1) == 0 || name.Compare("top", 1) == 0)
                slot = 1;
            else if (name.Compare("topright", 1) == 0 || name.Compare("right", 1) == 0)
                slot = 2;
            else if (name.Compare("bottomright", 1) == 0 || name.Compare("bottom", 1) == 0)
                slot = 3;
            // A refused curve does not stop the loop, so the reader still moves past the whole
            // element before null is returned.
            if (slot >= 0 && !w->m_aCorners[(right ? 4 : 0) + u32(slot)].FromString(r.GetValue())) failed = true;
            r.SkipElement();
        }
    }
    if (failed) return nullptr;
    if (verticalEdges)
        for (u32 eye = 0; eye < 2; ++eye) {
            // Copying the whole curve makes top and bottom equal at every time, so Evaluate gives
            // a factor of 1.
            w->m_aCorners[eye * 4 + kBottomLeft] = w->m_aCorners[eye * 4 + kTopLeft];
            w->m_aCorners[eye * 4 + kBottomRight] = w->m_aCorners[eye * 4 + kTopRight];
        }
    return w.release();
}

VX_NAMESPACE_END

/*
 * Gives tests a shading mask whose state they can set and read directly, and a factory that makes
 * such masks by kind or from XML. While a factory object lives it is the one registered with
 * IVxShadingMask, and AsTest turns an interface pointer back into the test type for checks. Time
 * edits change the stored keys and are also recorded in lists and counters for later comparison.
 * The body stays unescaped in memory: writing escapes it and reading undoes that, so a round trip
 * gives the same text.
 */
#pragma once
// A small shading mask for the grading's tests: a kind, the "*mask" + id
// name, an empty flag, an opaque body that is written back as it was read,
// and a record of the key-time edits it was asked for. The body is kept
// unescaped and written escaped, as the mask writer does with its texts.
#include <cfloat>
#include <vector>

#include "imaging/foundation/objects/VxUniqueObject.h"
#include "imaging/grading/model/VxShadingMaskInterface.h"
#include "imaging/storage/VxXMLFile.h"

namespace Tintora::testmask {

class CTestShadingMask final : public IVxShadingMask {
public:
    explicit CTestShadingMask(u32 kind) : m_uKind(kind), m_uId(VxNewUniqueId()) { m_Name.Format("*mask%u", m_uId); }

    // The copy goes through the constructor, so it takes a fresh id and name of its own. Keys,
    // body and shape values are carried over, while the records of calls start empty again.
    IVxShadingMask* poCopy() const override {
        auto* c = new CTestShadingMask(m_uKind);
        c->m_bEmpty = m_bEmpty;
        c->m_Body = m_Body;
        c->m_Keys = m_Keys;
        c->m_dMidpoint = m_dMidpoint;
        c->m_dRoundness = m_dRoundness;
        c->m_dFeather = m_dFeather;
        return c;
    }
    u32 GetKind() const override { return m_uKind; }
    const CVxString& GetName() const override { return m_Name; }
    bool IsEmpty() const override { return m_bEmpty; }
    void EvaluateAt(f64 t) override { m_Evaluated.push_back(t); }
    void ShiftKeyTimes(f64 offset, bool) override {
        m_Shifts.push_back(offset);
        for (f64& k : m_Keys) k += offset;
    }
    void MapKeyTimes(CVxAnimation::IMapper& mapper, bool forward, bool) override {
        ++m_uMaps;
        for (f64& k : m_Keys) k = forward ? mapper.MapForward(k) : mapper.MapBackward(k);
    }
    void MakeDataUnique() override { ++m_uUniqueCalls; }
    void NotifyChanged() override { ++m_uNotifyCalls; }
    void WriteXMLBody(CVxString& out, u32 indent, bool) const override {
        if (m_Body.IsEmpty()) return;
        out.Append(CVxString::Repeat(' ', indent));
        out.Append("<body>\"");
        out.Append(m_Body.EscapeXML());
        out.Append("\"</body>\n");
    }
    f64 GetMidpoint() const override { return m_dMidpoint; }
    void SetMidpoint(f64 v) override { m_dMidpoint = v; }
    f64 GetRoundness() const override { return m_dRoundness; }
    void SetRoundness(f64 v) override { m_dRoundness = v; }
    f64 GetFeather() const override { return m_dFeather; }
    void SetFeather(f64 v) override { m_dFeather = v; }

    CVxUndoData* GetUndoData() override { return nullptr; }
    void RestoreUndoData(CVxUndoData*) override {}
    // A single key gives a constant value, so it takes two keys to count as animated.
    bool IsAnimated() override { return m_Keys.size() > 1; }
    f64 GetFirstKeyTime(u32* kind) override {
        // Without keys the result is later than any usable time, so a search for the smallest
        // first key passes over this mask. The kind is left untouched then.
        if (m_Keys.empty()) return DBL_MAX;
        if (kind) *kind = 0;
        return m_Keys.front();
    }
    f64 GetNextKeyTime(f64 t, u32* kind) override {
        // The margin keeps a key at t itself from being found again. With keys 1 and 2, asking
        // from 1 gives 2.
        for (f64 k : m_Keys)
            if (k >= t + 1e-9) {
                if (kind) *kind = 0;
                return k;
            }
        // A result earlier than t tells the caller that no key follows: with a last key at 2,
        // asking from 2 gives 1.
        return t - 1.0;
    }
    void DeleteKeyAt(f64) override {}
    void MoveKeyAt(f64, f64) override {}

    u32 m_uKind;
    u32 m_uId;
    CVxString m_Name;
    bool m_bEmpty = true;
    CVxString m_Body;
    // Must be in ascending order, since the first-key and next-key searches take the first match
    // and nothing here sorts.
    std::vector<f64> m_Keys;
    std::vector<f64> m_Evaluated;
    std::vector<f64> m_Shifts;
    u32 m_uUniqueCalls = 0;
    u32 m_uMaps = 0;
    u32 m_uNotifyCalls = 0;
    f64 m_dMidpoint = 50.0;
    f64 m_dRoundness = 0.0;
    f64 m_dFeather = 50.0;
};

// Registers itself for the lifetime of a test.
class CTestMaskFactory final : public IVxShadingMask::IFactory {
public:
    CTestMaskFactory() { IVxShadingMask::SetFactory(this); }
    ~CTestMaskFactory() { IVxShadingMask::SetFactory(nullptr); }
    // A copy would unregister the factory in its destructor while the original was still in use.
    CTestMaskFactory(const CTestMaskFactory&) = delete;
    CTestMaskFactory& operator=(const CTestMaskFactory&) = delete;

    IVxShadingMask* poCreate(u32 kind) override { return new CTestShadingMask(kind); }
    // Reads <kind> and <body>; the reader is inside the mask element.
    IVxShadingMask* poReadXML(CVxXMLFile& reader, CVxString& error) override {
        u32 kind = 0;
        CVxString body;
        // The depth inside the mask element. An end tag that leaves the reader below it closes the
        // mask; other end tags belong to children and are passed over.
        const u32 depth = reader.GetDepth();
        bool end = false;
        for (;;) {
            reader.NextTag(end);
            if (reader.IsEndOfFile()) {
                error = "unterminated mask";
                return nullptr;
            }
            if (end) {
                if (reader.GetDepth() < depth) break;
                continue;
            }
            if (reader.GetTagName().Compare("kind", 1) == 0)
                reader.GetValue().ToNumber(kind);
            else if (reader.GetTagName().Compare("body", 1) == 0)
                body = reader.GetValue().UnescapeXML();
            else
                reader.SkipElement();
        }
        // Made after the loop has ended well, so the early return on a cut-off file has no mask to
        // free.
        auto* m = new CTestShadingMask(kind);
        m->m_Body = body;
        m->m_bEmpty = body.IsEmpty();
        return m;
    }
};

// The cast is unchecked: pass it a mask that is known to be a CTestShadingMask.
inline CTestShadingMask* AsTest(IVxShadingMask* m) { return static_cast<CTestShadingMask*>(m); }

}  // namespace Tintora::testmask

/*
 * Writes a shading mask as XML text and builds it again from a reader. A mask has one of two
 * forms: type 4 carries three numbers, other masks carry contours, which hold point sets, which
 * hold points. Writing and reading both descend through mask, contour and point. Each reader
 * consumes its own element and stops on its end tag, and the caller then steps to the next
 * sibling. A point that cannot be read is reported and dropped while its contour goes on.
 */
#include <cfloat>
#include <memory>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxNameKey.h"
#include "imaging/foundation/strings/detail/VxLocalization.h"
#include "imaging/foundation/strings/detail/VxXMLValueLine.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/detail/VxMaskInternal.h"
#include "imaging/storage/VxXMLFile.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;
using SPointSet = CContour::SPointSet;

namespace {

constexpr const char* kIncompletePoint = "$$$/Errors/IncompleteMaskPointDefinition=Incomplete mask point definition";

// The element names the readers know, by name key.
enum ETag : u32 {
    kTagName,
    kTagMidpoint,
    kTagRoundness,
    kTagFeather,
    kTagActiveContour,
    kTagWidth,
    kTagHeight,
    kTagContour,
    kTagPositive,
    kTagPoint,
    kTagNextSet,
    kTagInner,
    kTagInnerPrevTangent,
    kTagInnerNextTangent,
    kTagFalloffExponent,
    kTagFalloffWeight,
    kTagDetached,
    kTagOuter,
    kTagOuterPrevTangent,
    kTagOuterNextTangent,
    kTagSpline,
    kTagSmooth,
    kTagFalloff,
    // Sizes the name table and doubles as the result for a name that is not in it.
    kTagCount,
    kUnknown = kTagCount,
};

// Must list the names in the order of ETag, because Classify casts the table index to the enum. A
// missing name would shift the later ones and leave a null last entry.
constexpr const char* kTagNames[kTagCount] = {"name",
                                              "midpoint",
                                              "roundness",
                                              "feather",
                                              "activecontour",
                                              "width",
                                              "height",
                                              "contour",
                                              "positive",
                                              "point",
                                              "nextset",
                                              "inner",
                                              "innerprevtangent",
                                              "innernexttangent",
                                              "falloffexponent",
                                              "falloffweight",
                                              "detached",
                                              "outer",
                                              "outerprevtangent",
                                              "outernexttangent",
                                              "spline",
                                              "smooth",
                                              "falloff"};

// The key recognises a name, a case-blind comparison confirms it.
ETag Classify(CVxXMLFile& r) {
    // The keys are computed once, on the first call. Matching relies on GetTagHash giving the same
    // key as VxNameKey does for the names spelled here.
    static const auto keys = [] {
        struct SKeys {
            u32 k[kTagCount];
        } s{};
        for (u32 i = 0; i < kTagCount; ++i) s.k[i] = VxNameKey(kTagNames[i], kVxToEnd);
        return s;
    }();
    const u32 hash = r.GetTagHash();
    for (u32 i = 0; i < kTagCount; ++i)
        if (keys.k[i] == hash && r.GetTagName().Compare(kTagNames[i], 1) == 0) return ETag(i);
    // Unknown names reach the default case of each reader, which skips the element, so extra
    // elements do not stop the reading.
    return kUnknown;
}

// Lets early returns give up a half-built mask through Release instead of delete. unique_ptr does
// not call it for null.
struct SReleaser {
    void operator()(CVxShadingMask* m) const { m->Release(); }
};
using MaskHolder = std::unique_ptr<CVxShadingMask, SReleaser>;

// Every reader handles one child at a time and leaves the reader on that
// child's end tag, so a child with children of its own cannot move the
// reader to another level.
bool SkipRest(CVxXMLFile& r) { return r.SkipElement(); }

// Moves to the next tag; false at an end tag or the end of the file.
bool NextChild(CVxXMLFile& r) {
    // An end tag and the end of the file look the same to callers, so a file that stops early ends
    // the loops like a closed element does.
    bool end = false;
    r.NextTag(end);
    return !end && !r.IsEndOfFile();
}

// Callers store the number only on true, so unreadable text leaves their default in place.
bool ReadDouble(CVxXMLFile& r, f64& out) { return r.GetValue().ToNumber(out, -DBL_MAX, DBL_MAX); }

// Writes a pair as a curve with a single key at time 0: (3, -2) becomes
// "catmull-rom,value:3,-2@0". %g keeps six significant digits, so 0.12345678 is written as
// 0.123457.
CVxString Fixed2(const CVx2Vector& v) {
    CVxString s;
    s.Format("catmull-rom,value:%g,%g@0", v.x, v.y);
    return s;
}

CVxString Fixed1(f64 v) {
    CVxString s;
    s.Format("catmull-rom,value:%g@0", v);
    return s;
}

// The curve writer leaves out the header of a one-key curve in its default
// modes; a point's curves start in other modes, so the header is always
// written, or the text would not read back the same.
CVxString WithHeader(const CVxAnimation& curve, CVxString text) {
    // A colon ends the header, so text that already contains one is returned unchanged.
    for (u32 i = 0; i < text.GetLength(); ++i)
        if (text.GetText()[i] == ':') return text;
    CVxString full(CVxAnimation::GetInterpolationName(curve.GetInterpolation()));
    full.Append(',').Append(CVxAnimation::GetExtrapolationName(curve.GetExtrapolation())).Append(':').Append(text);
    return full;
}

// Names linear interpolation, the mode that the flag curve prototype has too.
CVxString FixedFlag(bool v) {
    CVxString s;
    s.Format("linear,value:%d@0", v ? 1 : 0);
    return s;
}

}  // namespace

// ---- writing ----

void CVxShadingMask::WriteXML(CVxString& out, u32 indent) {
    // An empty mask adds nothing to the output, not even an empty element.
    if (IsEmpty()) return;
    const CVxString pad = CVxString::Repeat(' ', indent);
    out.Append(pad).Append("<Mask>\n");
    WriteXMLBody(out, indent, true);
    out.Append(pad).Append("</Mask>\n");
}

void CVxShadingMask::WriteXMLBody(CVxString& out, u32 indent, bool withAnimation) const {
    const u32 in = indent + 2;
    // Names are user text: escaped here, unescaped by the reader.
    out.Append(VxMakeXMLValueLineEscaped("name", in, m_pData->m_sName.GetText()));
    // The reader recognises this form by these three elements when no contour is present, so
    // contours, width and height are not written for it.
    if (m_nType == 4) {
        out.Append(VxMakeXMLValueLine("midpoint", in, m_dMidpoint, 15, false));
        out.Append(VxMakeXMLValueLine("roundness", in, m_dRoundness, 15, false));
        out.Append(VxMakeXMLValueLine("feather", in, m_dFeather, 15, false));
        return;
    }
    // Without an active contour the index is -1 and is written as 4294967295. The reader limits it
    // to the last contour, so with three contours index 2 becomes active.
    const i32 active = m_pData->m_pActiveContour ? m_pData->Find(m_pData->m_pActiveContour) : -1;
    out.Append(VxMakeXMLValueLine("activecontour", in, u32(active)));
    out.Append(VxMakeXMLValueLine("width", in, m_dWidth, 15, false));
    out.Append(VxMakeXMLValueLine("height", in, m_dHeight, 15, false));
    for (u32 i = 0; i < m_pData->GetCount(); ++i) m_pData->GetAt(i)->WriteXML(out, in, withAnimation);
}

void CContour::WriteXML(CVxString& out, u32 indent, bool withAnimation) const {
    const CVxString pad = CVxString::Repeat(' ', indent);
    const u32 in = indent + 2;
    out.Append(pad).Append("<contour>\n");
    out.Append(VxMakeXMLValueLine("positive", in, m_bPositive));
    if (!withAnimation) {
        // Without animation only the edit set is written, so the point sets of other times are
        // left out.
        for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) n->pData->WriteXML(out, in, false);
    } else {
        for (auto* s = m_PointSets.GetHead(); s; s = s->pNext) {
            // The element separates sets and does not enclose them: the points after it belong to
            // the set that starts at its time. Two sets, the second starting at 40, give points,
            // nextset 40, points. The first set's start time is not written.
            if (s != m_PointSets.GetHead()) out.Append(VxMakeXMLValueLine("nextset", in, s->pData->m_dStartTime, 15, false));
            for (auto* n = s->pData->m_Points.GetHead(); n; n = n->pNext) n->pData->WriteXML(out, in, true);
        }
    }
    out.Append(pad).Append("</contour>\n");
}

void CPointPair::WriteXML(CVxString& out, u32 indent, bool withAnimation) const {
    const CVxString pad = CVxString::Repeat(' ', indent);
    const u32 in = indent + 2;
    out.Append(pad).Append("<point>\n");
    // A point without keys takes the fixed branch even when animation is wanted, since its curves
    // have nothing to write.
    if (withAnimation && m_aCurves[kInnerX].GetKeyCount() > 0) {
        // The two curves share one element and one header, and a header added here comes from the
        // first curve. Both curves of a pair therefore need the same modes to read back unchanged.
        auto pair = [&](const char* tag, u32 first) {
            const CVxAnimation* curves[2] = {&m_aCurves[first], &m_aCurves[first + 1]};
            out.Append(VxMakeXMLValueLine(tag, in, WithHeader(*curves[0], CVxAnimation::ToStringMulti(2, curves))));
        };
        auto single = [&](const char* tag, u32 curve) {
            out.Append(VxMakeXMLValueLine(tag, in, WithHeader(m_aCurves[curve], m_aCurves[curve].ToString())));
        };
        pair("inner", kInnerX);
        pair("innerprevtangent", kInnerPrevX);
        pair("innernexttangent", kInnerNextX);
        single("falloffexponent", kFalloffExponent);
        single("falloffweight", kFalloffWeight);
        single("detached", kDetached);
        pair("outer", kOuterX);
        pair("outerprevtangent", kOuterPrevX);
        pair("outernexttangent", kOuterNextX);
        single("spline", kSpline);
        single("smooth", kSmooth);
    } else {
        // Each current value becomes a single key at time 0, so the point reads back without
        // animation.
        out.Append(VxMakeXMLValueLine("inner", in, Fixed2(m_vInner)));
        out.Append(VxMakeXMLValueLine("innerprevtangent", in, Fixed2(m_vInnerPrevTangent)));
        out.Append(VxMakeXMLValueLine("innernexttangent", in, Fixed2(m_vInnerNextTangent)));
        out.Append(VxMakeXMLValueLine("falloffexponent", in, Fixed1(m_dFalloffExponent)));
        out.Append(VxMakeXMLValueLine("falloffweight", in, Fixed1(m_dFalloffWeight)));
        // The one unquoted line of the format.
        out.Append(CVxString::Repeat(' ', in)).Append("<detached>").Append(FixedFlag(m_bDetached)).Append("</detached>\n");
        out.Append(VxMakeXMLValueLine("outer", in, Fixed2(m_vOuter)));
        out.Append(VxMakeXMLValueLine("outerprevtangent", in, Fixed2(m_vOuterPrevTangent)));
        out.Append(VxMakeXMLValueLine("outernexttangent", in, Fixed2(m_vOuterNextTangent)));
        out.Append(VxMakeXMLValueLine("spline", in, FixedFlag(m_bSpline)));
        out.Append(VxMakeXMLValueLine("smooth", in, FixedFlag(m_bSmooth)));
    }
    out.Append(pad).Append("</point>\n");
}

// ---- reading ----

CVxShadingMask* CVxShadingMask::ReadXML(CVxXMLFile& r, CVxError** ppError) {
    if (!NextChild(r)) return nullptr;
    CVxString name;
    // These stand for elements that are missing or hold no readable number.
    f64 width = 0.0, height = 0.0, midpoint = 50.0, roundness = 0.0, feather = 50.0;
    u32 active = 0;
    // Set by the presence of a midpoint, roundness or feather element, even if its number is
    // unreadable. It counts only if no contour was read.
    bool parametric = false;
    MaskHolder mask;
    for (;;) {
        f64 d = 0.0;
        switch (Classify(r)) {
            case kTagName:
                name = r.GetValue().UnescapeXML();
                break;
            case kTagMidpoint:
                parametric = true;
                if (ReadDouble(r, d)) midpoint = d;
                break;
            case kTagRoundness:
                parametric = true;
                if (ReadDouble(r, d)) roundness = d;
                break;
            case kTagFeather:
                parametric = true;
                if (ReadDouble(r, d)) feather = d;
                break;
            case kTagWidth:
                if (ReadDouble(r, d)) width = d;
                break;
            case kTagHeight:
                if (ReadDouble(r, d)) height = d;
                break;
            case kTagActiveContour:
                r.GetValue().ToNumber(active, 0u, 0xFFFFFFFFu);
                break;
            case kTagContour: {
                std::unique_ptr<CVxError> error;
                // Each contour gets its own error holder, so a failure in one does not end the
                // loop over the others.
                std::unique_ptr<CContour> contour(VxReadWithError([&](CVxError** e) { return CContour::ReadXML(r, e); }, error));
                if (contour) {
                    if (!mask) {
                        // Created at the first contour that reads well. The contours it starts
                        // with are removed, so that indices count only those from the file.
                        mask.reset(new CVxShadingMask(0));
                        mask->m_pData->DeleteAllContours();
                    }
                    // A contour that does not enter the array is not part of the mask.
                    if (!VxTakeContourAddFault() && mask->m_pData->Add(contour.get()) >= 0) contour.release();
                }
                // Ownership of the error passes to Report, and reading goes on with the next
                // element.
                CVxError::Report(ppError, error.release());
                // The contour reader stands on the contour's end tag.
                if (!NextChild(r)) goto done;
                // Jumps over SkipRest below, because the contour's element is already consumed.
                // The goto above is needed for the same reason: a break would leave only the
                // switch.
                continue;
            }
            default:
                break;
        }
        if (!SkipRest(r) || !NextChild(r)) break;
    }
done:
    if (mask) {
        CData* data = mask->m_pData;
        // No contour was accepted, so the holder releases the mask. The three type 4 numbers are
        // not tried as a fallback.
        if (data->GetCount() == 0) return nullptr;
        data->m_sName = name;
        // The index is resolved only now because the writer puts it before the contours. The check
        // above guarantees a count of at least 1, so the subtraction cannot wrap.
        data->m_pActiveContour = data->GetAt(std::min(active, data->GetCount() - 1));
        mask->m_dWidth = width;
        mask->m_dHeight = height;
        return mask.release();
    }
    if (!parametric) return nullptr;
    auto* m = new CVxShadingMask(4);
    m->m_dMidpoint = midpoint;
    m->m_dRoundness = roundness;
    m->m_dFeather = feather;
    m->m_pData->m_sName = name;
    return m;
}

// Returns null for a contour without children. Otherwise it returns a contour even if none of its
// points could be read.
CContour* CContour::ReadXML(CVxXMLFile& r, CVxError** ppError) {
    if (!NextChild(r)) return nullptr;
    std::unique_ptr<CContour> contour(new CContour);
    // The set that receives the points; it changes at each valid nextset. Relies on a new contour
    // already having its first set.
    SPointSet* filling = contour->m_PointSets.GetHead()->pData;
    // Shared by all points of the contour, which each overwrite it.
    CVxAnimation scratch[2];
    for (;;) {
        switch (Classify(r)) {
            case kTagPositive: {
                u8 b = 0;
                if (r.GetValue().ToBool(b)) contour->m_bPositive = b != 0;
                break;
            }
            case kTagPoint: {
                std::unique_ptr<CVxError> error;
                std::unique_ptr<CPointPair> point(VxReadWithError([&](CVxError** e) { return CPointPair::ReadXML(r, e, scratch); }, error));
                CVxError::Report(ppError, error.release());
                // The list takes over the point. A null point has been reported and is left out.
                if (point) filling->m_Points.AddTail(point.release());
                if (!NextChild(r)) goto done;
                continue;
            }
            case kTagNextSet: {
                f64 d = 0.0;
                if (r.GetValue().ToNumber(d, -DBL_MAX, DBL_MAX)) {
                    // A set starts at least 1 after the one before it: after a set at 40, a
                    // nextset of 40.5 starts at 41. If the number is unreadable, the points that
                    // follow stay in the current set.
                    const f64 t = std::max(d, filling->m_dStartTime + 1.0);
                    // Cuts the finished set back to the time before its successor: with t = 41,
                    // keys after 40 go. This must run before filling moves to the new set.
                    for (auto* n = filling->m_Points.GetHead(); n; n = n->pNext) n->pData->DeleteKeysAfter(t - 1.0);
                    auto* set = new SPointSet;
                    set->m_dStartTime = t;
                    contour->m_PointSets.AddTail(set);
                    filling = set;
                }
                break;
            }
            default:
                break;
        }
        if (!SkipRest(r) || !NextChild(r)) break;
    }
// The widget placement is updated here, once all points are in their sets.
done:
    contour->UpdateWidgetPlacement(false);
    return contour.release();
}

CPointPair* CPointPair::ReadXML(CVxXMLFile& r, CVxError** ppError) {
    CVxAnimation scratch[2];
    return ReadXML(r, ppError, scratch);
}

// Needs two scratch curves, whose old content does not matter. Only the inner position is
// required; without it the result is null and an error is reported.
CPointPair* CPointPair::ReadXML(CVxXMLFile& r, CVxError** ppError, CVxAnimation* scratch) {
    if (!NextChild(r)) return nullptr;
    // The point of (0, 0) at time 0, its curves made only where no element
    // gives them.
    std::unique_ptr<CPointPair> p(new CPointPair(SUnfilled{}));
    // Bit i is set once curve i has been given content, so that the defaults at the end fill only
    // the gaps.
    u32 filled = 0;
    bool innerRead = false, outerRead = false;
    // Text without a header takes its modes from here: from the curve already read if the element
    // is repeated, otherwise from the prototype.
    auto mode = [&](u32 i) -> const CVxAnimation& {
        return (filled >> i) & 1 ? p->m_aCurves[i] : VxMaskCurvePrototype(i >= kValueCurveCount);
    };
    // Curves are read into the scratch curves and then copied, so each keeps
    // exactly its keys instead of a whole growth step per curve.
    auto read = [&](u32 first, u32 count) {
        for (u32 i = 0; i < count; ++i) {
            // Clears what the previous element or point left behind, so its keys do not mix with
            // the new ones.
            scratch[i].DeleteAllKeys();
            scratch[i].SetInterpolation(mode(first + i).GetInterpolation());
            scratch[i].SetExtrapolation(mode(first + i).GetExtrapolation());
        }
        CVxAnimation* curves[2] = {&scratch[0], &scratch[1]};
        const bool ok = count == 2 ? CVxAnimation::FromStringMulti(r.GetValue(), 2, curves) : scratch[0].FromString(r.GetValue());
        for (u32 i = 0; i < count; ++i) {
            // Copied and marked as filled even if parsing failed. Only the inner and outer
            // positions act on the returned result.
            p->m_aCurves[first + i] = scratch[i];
            filled |= 1u << (first + i);
        }
        return ok;
    };
    for (;;) {
        switch (Classify(r)) {
            case kTagInner:
                innerRead = read(kInnerX, 2);
                break;
            case kTagOuter:
                outerRead = read(kOuterX, 2);
                break;
            case kTagInnerPrevTangent:
                read(kInnerPrevX, 2);
                break;
            case kTagInnerNextTangent:
                read(kInnerNextX, 2);
                break;
            case kTagOuterPrevTangent:
                read(kOuterPrevX, 2);
                break;
            case kTagOuterNextTangent:
                read(kOuterNextX, 2);
                break;
            case kTagFalloffWeight:
                read(kFalloffWeight, 1);
                break;
            case kTagFalloffExponent:
                read(kFalloffExponent, 1);
                break;
            case kTagDetached:
                read(kDetached, 1);
                break;
            case kTagSpline:
                read(kSpline, 1);
                break;
            case kTagSmooth:
                read(kSmooth, 1);
                break;
            case kTagFalloff: {
                // The older single curve: its sign was the weight.
                read(kFalloffExponent, 1);
                // A weight curve must exist before keys are set in it, but one already read is
                // kept and not replaced by the default.
                if (!((filled >> kFalloffWeight) & 1)) {
                    p->FillDefault(kFalloffWeight);
                    filled |= 1u << kFalloffWeight;
                }
                CVxAnimation& exponent = p->m_aCurves[kFalloffExponent];
                CVxAnimation& weight = p->m_aCurves[kFalloffWeight];
                for (u32 i = 0; i < exponent.GetKeyCount(); ++i) {
                    // Taken by value on purpose: the next line makes the stored value positive,
                    // and a reference would lose the sign that the weight needs. A key of -0.4
                    // gives exponent 0.4 and weight 1; a key of 0.4 gives weight 0.
                    const CVxAnimation::SKey k = exponent.GetKeyRecord(i);
                    exponent.SetKeyValue(i, k.value < 0.0 ? -k.value : k.value);
                    weight.SetKey(k.value < 0.0 ? 1.0 : 0.0, k.time, k.continuous != 0);
                }
                break;
            }
            default:
                break;
        }
        // Children of a point are value elements; one with children of its
        // own is skipped whole.
        if (!SkipRest(r) || !NextChild(r)) break;
    }
    // Also reached when an inner element was present but could not be parsed.
    if (!innerRead) {
        CVxError::Report(ppError, new CVxError(CVxLocalization::Instance().Translate(kIncompletePoint), CVxError::Error, CVxString()));
        return nullptr;
    }
    // A missing or unreadable outer position follows the inner one, keys included. Setting the
    // bits keeps the loop below from putting a default key in its place.
    if (!outerRead) {
        p->m_aCurves[kOuterX] = p->m_aCurves[kInnerX];
        p->m_aCurves[kOuterY] = p->m_aCurves[kInnerY];
        filled |= (1u << kOuterX) | (1u << kOuterY);
    }
    for (u32 i = 0; i < kCurveCount; ++i)
        if (!((filled >> i) & 1)) p->FillDefault(i);
    // Has to come last: FillDefault takes its values from the fields, and this call overwrites
    // them from the finished curves. It also makes an attached point's outer fields equal the
    // inner ones.
    p->EvaluateAt(0.0);
    return p.release();
}

// The error ends with this call, so the caller learns of a failure only through a null result.
IVxXMLObject* CVxShadingMask::CreateFromXML(CVxXMLFile& reader) {
    std::unique_ptr<CVxError> error;
    return VxReadWithError([&](CVxError** e) { return ReadXML(reader, e); }, error);
}

}  // namespace Tintora

VX_NAMESPACE_END

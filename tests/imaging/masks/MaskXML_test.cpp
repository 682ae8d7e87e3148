/*
 * Checks the XML form of shading masks by writing masks to text, reading text into masks and
 * comparing the two. Read places the reader on the mask element, calls ReadXML and hands over both
 * the mask and its error; Write returns the text at indentation 0. Three outcomes are kept apart:
 * a mask, possibly with an error tree for points that were left out, a null mask when nothing
 * usable was found, and a CVxXMLParseError thrown for broken syntax. The last tests send masks
 * through a storage document and cut a text at each byte.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MaskTestSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/masks/VxMasks.h"
#include "imaging/masks/detail/VxMaskInternal.h"
#include "imaging/storage/VxStorageXMLFile.h"
#include "imaging/storage/VxXMLFile.h"

using namespace Tintora;
using namespace Tintora::masktest;

namespace {

// Reads the mask whose element starts the text.
MaskPtr Read(const std::string& text, std::unique_ptr<CVxError>* error = nullptr) {
    CVxXMLFile r;
    EXPECT_TRUE(r.Open(text.c_str(), false));
    bool end = false;
    // ReadXML expects the reader to stand on the mask's start tag already, so the first tag is
    // consumed here.
    r.NextTag(end);
    // The caller owns the error ReadXML fills in, so it goes to the given unique_ptr or is
    // deleted. A parse error passes through as an exception instead.
    CVxError* raw = nullptr;
    MaskPtr m(CVxShadingMask::ReadXML(r, &raw));
    if (error)
        error->reset(raw);
    else
        delete raw;
    return m;
}

std::string Write(CVxShadingMask& m) {
    CVxString out;
    m.WriteXML(out, 0);
    // The text is copied into the returned std::string before out is destroyed.
    return out.GetText();
}

// Builds the smallest complete point: an inner position with one key at time 0. Everything else
// keeps its default.
std::string Point(const std::string& x, const std::string& y) {
    return "<point>\n<inner>\"catmull-rom,value:" + x + "," + y + "@0\"</inner>\n</point>\n";
}

// Compared byte for byte, so the layout is part of the format. Among the point's values only
// detached is written without quotes.
const char* const kWorkedExample =
    "<Mask>\n"
    "  <name>\"Face\"</name>\n"
    "  <activecontour>\"0\"</activecontour>\n"
    "  <width>\"1920\"</width>\n"
    "  <height>\"1080\"</height>\n"
    "  <contour>\n"
    "    <positive>\"1\"</positive>\n"
    "    <point>\n"
    "      <inner>\"catmull-rom,value:960,540@0\"</inner>\n"
    "      <innerprevtangent>\"catmull-rom,value:0,0@0\"</innerprevtangent>\n"
    "      <innernexttangent>\"catmull-rom,value:0,0@0\"</innernexttangent>\n"
    "      <falloffexponent>\"catmull-rom,value:1@0\"</falloffexponent>\n"
    "      <falloffweight>\"catmull-rom,value:0.5@0\"</falloffweight>\n"
    "      <detached>linear,value:0@0</detached>\n"
    "      <outer>\"catmull-rom,value:960,540@0\"</outer>\n"
    "      <outerprevtangent>\"catmull-rom,value:0,0@0\"</outerprevtangent>\n"
    "      <outernexttangent>\"catmull-rom,value:0,0@0\"</outernexttangent>\n"
    "      <spline>\"linear,value:0@0\"</spline>\n"
    "      <smooth>\"linear,value:0@0\"</smooth>\n"
    "    </point>\n"
    "  </contour>\n"
    "</Mask>\n";

// Three sets with animated points.
MaskPtr ThreeSets() {
    MaskPtr m(new CVxShadingMask(0));
    m->GetData()->m_sName = "Three";
    m->m_dWidth = 1920;
    m->m_dHeight = 1080;
    CContour& c = *m->GetActiveContour();
    for (u32 s = 0; s < 3; ++s) {
        // The first set is the one a new contour already has; the others start at 20 and 40.
        SPointSet* set = s == 0 ? c.m_pEditSet : AddSet(c, 20.0 * s);
        for (u32 i = 0; i < 3; ++i) {
            CPointPair* p = AddPoint(*set, 100.0 * i, 50.0 * s, 20.0 * s);
            // The point is created with its plain position at the set's start, then changed and
            // keyed 10 later. In the second set, point 0 therefore goes from (0, 50) at 20 to
            // (7.25, 50.5) at 30.
            p->m_vInner = CVx2Vector(100.0 * i + 7.25, 50.0 * s + 0.5);
            p->m_dFalloffWeight = 0.25;
            p->StoreKeys(20.0 * s + 10.0);
        }
    }
    return m;
}

}  // namespace

TEST(MaskXML, WorkedAndParametricExamplesByteForByte) {
    CVxShadingMask m(0);
    m.GetData()->m_sName = "Face";
    m.m_dWidth = 1920;
    m.m_dHeight = 1080;
    CPointPair* p = AddPoint(*m.GetActiveContour()->m_pEditSet, 960, 540);
    // Without keys the curves are written in the fixed form with modes, the current value and @0,
    // which the expected text shows.
    p->ClearKeys();
    EXPECT_EQ(Write(m), kWorkedExample);

    CVxShadingMask param(4);
    param.GetData()->m_sName = "Face";
    // A parametric mask writes its three numbers and neither size nor contours.
    EXPECT_EQ(Write(param),
              "<Mask>\n  <name>\"Face\"</name>\n  <midpoint>\"50\"</midpoint>\n  <roundness>\"0\"</roundness>\n"
              "  <feather>\"50\"</feather>\n</Mask>\n");
    // An empty drawn mask writes nothing; a pending preset writes its contours.
    CVxShadingMask empty(0);
    EXPECT_EQ(Write(empty), "");
    // The preset's contours are written although this test never asks for them first. Read back,
    // it is an ordinary drawn mask of type 0.
    CVxShadingMask preset(2);
    EXPECT_NE(Write(preset).find("<contour>"), std::string::npos);
    MaskPtr back = Read(Write(preset));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_nType, 0u);
}

TEST(MaskXML, NumberForms) {
    struct SCase {
        f64 width;
        const char* text;
    } cases[] = {{1920.0, "\"1920\""}, {0.1, "\"0.1\""}, {-0.25, "\"-0.25\""}, {1e-16, "\"0\""}};
    // Widths keep short decimal forms, and a value as small as 1e-16 is written as 0.
    for (const SCase& c : cases) {
        CVxShadingMask m(0);
        m.m_dWidth = c.width;
        // The mask needs a point, since an empty drawn mask would write no text to search.
        AddPoint(*m.GetActiveContour()->m_pEditSet, 0, 0);
        EXPECT_NE(Write(m).find(std::string("<width>") + c.text + "</width>"), std::string::npos) << c.width;
    }
    CVxShadingMask m(0);
    CPointPair* p = AddPoint(*m.GetActiveContour()->m_pEditSet, 1234.5678, 1e6);
    p->ClearKeys();
    // Curve values carry six significant digits, so 1234.5678 becomes 1234.57 and a million turns
    // to exponent form.
    EXPECT_NE(Write(m).find("<inner>\"catmull-rom,value:1234.57,1e+06@0\"</inner>"), std::string::npos);
}

TEST(MaskXML, DetachedUnquotedReadsLikeQuoted) {
    for (const char* line : {"<detached>linear,value:1@0</detached>", "<detached>\"linear,value:1@0\"</detached>"}) {
        // The inner position is there only because a point without one would not be kept; it also
        // shows that a curve may leave out its modes.
        MaskPtr m =
            Read(std::string("<Mask>\n<contour>\n<point>\n<inner>\"1,2@0\"</inner>\n") + line + "\n</point>\n</contour>\n</Mask>\n");
        ASSERT_TRUE(m) << line;
        EXPECT_TRUE(PointAt(*m->GetActiveContour()->m_pEditSet, 0)->m_bDetached) << line;
    }
}

TEST(MaskXML, WriteReadWriteIsIdenticalAndAnimationOffWritesTheEditSet) {
    MaskPtr m = ThreeSets();
    const std::string first = Write(*m);
    EXPECT_NE(first.find("<nextset>\"20\"</nextset>"), std::string::npos);
    EXPECT_NE(first.find("<nextset>\"40\"</nextset>"), std::string::npos);
    MaskPtr back = Read(first);
    ASSERT_TRUE(back);
    EXPECT_EQ(Write(*back), first);
    EXPECT_EQ(back->GetActiveContour()->m_PointSets.GetCount(), 3u);
    // A one-key curve in the default modes keeps its header, so its modes
    // read back as written.
    MaskPtr worked = Read(kWorkedExample);
    ASSERT_TRUE(worked);
    const std::string again = Write(*worked);
    // The catmull-rom header of the input comes back as finite-diff and without a time, so this
    // text differs from the worked example. From here on, writing and reading again must change
    // nothing.
    EXPECT_NE(again.find("<inner>\"finite-diff,value:960,540\"</inner>"), std::string::npos) << again;
    EXPECT_EQ(Write(*Read(again)), again);

    // Time 30 falls between the starts 20 and 40, so the second set becomes the edit set, and its
    // later key sits exactly there.
    m->EvaluateAt(30);
    CVxString body;
    m->WriteXMLBody(body, 0, false);
    const std::string text = body.GetText();
    EXPECT_EQ(text.find("nextset"), std::string::npos);
    size_t points = 0;
    // Searching on from at + 1 keeps the same match from being found twice. Three points means one
    // set was written, not all nine points.
    for (size_t at = text.find("<point>"); at != std::string::npos; at = text.find("<point>", at + 1)) ++points;
    EXPECT_EQ(points, 3u);
    EXPECT_NE(text.find("value:7.25,50.5@0"), std::string::npos) << "the second set's points, fixed form";
}

TEST(MaskXML, ActiveContourAndMaskKind) {
    const std::string two = "<contour>\n" + Point("1", "1") + "</contour>\n<contour>\n" + Point("2", "2") + "</contour>\n";
    // 4294967295 is the largest u32 value. As an index it lies past the end, and the last contour
    // becomes active; with no element at all it is the first.
    MaskPtr last = Read("<Mask>\n<activecontour>\"4294967295\"</activecontour>\n" + two + "</Mask>\n");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->GetActiveContour(), last->GetData()->GetAt(1));
    MaskPtr first = Read("<Mask>\n" + two + "</Mask>\n");
    EXPECT_EQ(first->GetActiveContour(), first->GetData()->GetAt(0));
    // Written without an active contour it says so.
    first->GetData()->m_pActiveContour = nullptr;
    // The same number stands for no active contour when writing, so such a text reads back with
    // its last contour active.
    EXPECT_NE(Write(*first).find("<activecontour>\"4294967295\"</activecontour>"), std::string::npos);

    MaskPtr both = Read("<Mask>\n<midpoint>\"20\"</midpoint>\n<contour>\n" + Point("1", "1") + "</contour>\n</Mask>\n");
    ASSERT_TRUE(both);
    // A contour decides the kind even after a parametric value was read: the type is 0 and the
    // midpoint of 20 is not kept.
    EXPECT_EQ(both->m_nType, 0u);
    EXPECT_EQ(both->m_dMidpoint, 50.0);
    EXPECT_FALSE(Read("<Mask>\n<name>\"x\"</name>\n</Mask>\n"));
    EXPECT_FALSE(Read("<Mask>\n</Mask>\n"));
    // The element alone makes the mask parametric; the unreadable number only leaves the default
    // of 50.
    MaskPtr param = Read("<Mask>\n<midpoint>\"abc\"</midpoint>\n</Mask>\n");
    ASSERT_TRUE(param);
    EXPECT_EQ(param->m_nType, 4u);
    EXPECT_EQ(param->m_dMidpoint, 50.0);
    EXPECT_EQ(param->m_dRoundness, 0.0);
    EXPECT_EQ(param->m_dFeather, 50.0);
    // Values that are not finite numbers leave the defaults.
    MaskPtr odd = Read("<Mask>\n<width>\"nan\"</width>\n<height>\"1e999\"</height>\n<feather>\"inf\"</feather>\n</Mask>\n");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->m_dFeather, 50.0);
}

TEST(MaskXML, OlderFalloffNextSetCapitalsAndEmptyElements) {
    MaskPtr m = Read(
        "<Mask>\n<contour>\n<point>\n<inner>\"1,1@0\"</inner>\n<falloff>\"linear,value:-0.25@0;0.5@10\"</falloff>\n"
        "</point>\n</contour>\n</Mask>\n");
    ASSERT_TRUE(m);
    const CPointPair& p = *PointAt(*m->GetActiveContour()->m_pEditSet, 0);
    const CVxAnimation& e = p.Curve(CPointPair::kFalloffExponent);
    const CVxAnimation& w = p.Curve(CPointPair::kFalloffWeight);
    ASSERT_EQ(e.GetKeyCount(), 2u);
    // The older single value splits in two: its size becomes the exponent and its sign the weight.
    // So -0.25 at 0 gives 0.25 with weight 1, and 0.5 at 10 gives 0.5 with weight 0.
    EXPECT_EQ(e.GetKeyRecord(0).value, 0.25);
    EXPECT_EQ(e.GetKeyRecord(1).value, 0.5);
    ASSERT_EQ(w.GetKeyCount(), 2u);
    EXPECT_EQ(w.GetKeyRecord(0).value, 1.0);
    EXPECT_EQ(w.GetKeyRecord(1).time, 10.0);
    EXPECT_EQ(w.GetKeyRecord(1).value, 0.0);

    MaskPtr sets = Read(
        "<Mask>\n<contour>\n<nextset>\"10\"</nextset>\n<point>\n<inner>\"1,1@10;2,2@12\"</inner>\n</point>\n"
        "<nextset>\"5\"</nextset>\n</contour>\n</Mask>\n");
    ASSERT_TRUE(sets);
    const CContour& c = *sets->GetActiveContour();
    ASSERT_EQ(c.m_PointSets.GetCount(), 3u);
    // A set must start after the one before it. The requested 5 is not later than 10, so the start
    // becomes 10 + 1 = 11.
    EXPECT_EQ(SetAt(c, 2)->m_dStartTime, 11.0);
    const CPointPair& trimmed = *PointAt(*SetAt(c, 1), 0);
    // The set runs from 10 to 11, so the inner key at 12 lies outside and is removed; each curve
    // keeps one key.
    for (u32 i = 0; i < CPointPair::kCurveCount; ++i) EXPECT_EQ(trimmed.Curve(i).GetKeyCount(), 1u) << i;

    // Element names match whatever their case, from the mask down to the inner position.
    MaskPtr caps =
        Read("<MASK>\n<CONTOUR>\n<POSITIVE>\"0\"</POSITIVE>\n<POINT>\n<INNER>\"3,4@0\"</INNER>\n</POINT>\n</CONTOUR>\n</MASK>\n");
    ASSERT_TRUE(caps);
    EXPECT_FALSE(caps->GetActiveContour()->m_bPositive);
    EXPECT_EQ(PointAt(*caps->GetActiveContour()->m_pEditSet, 0)->m_vInner.y, 4.0);

    std::unique_ptr<CVxError> error;
    MaskPtr empties = Read("<Mask>\n<contour>\n</contour>\n<contour>\n<point>\n</point>\n</contour>\n</Mask>\n", &error);
    ASSERT_TRUE(empties);
    // The contour without any element is dropped, while the one with an empty point stays, though
    // without points. An empty point is not an incomplete one, so no error is reported.
    EXPECT_EQ(empties->GetData()->GetCount(), 1u);
    EXPECT_TRUE(empties->GetActiveContour()->m_pEditSet->m_Points.IsEmpty());
    EXPECT_FALSE(error);
}

TEST(MaskXML, IncompletePointsReportedAndNested) {
    // An outer position without an inner one makes the point incomplete.
    const std::string bad = "<point>\n<outer>\"1,1@0\"</outer>\n</point>\n";
    std::unique_ptr<CVxError> error;
    MaskPtr m =
        Read("<Mask>\n<contour>\n" + bad + Point("5", "5") + bad + "</contour>\n<contour>\n" + bad + "</contour>\n</Mask>\n", &error);
    // Incomplete points don't fail the read; they are left out and reported beside the mask.
    ASSERT_TRUE(m);
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage().GetText(), "Incomplete mask point definition");
    EXPECT_EQ(error->GetSeverity(), u32(CVxError::Error));
    EXPECT_EQ(error->GetLine(), 0u);
    // The first contour's second error, then the second contour's first.
    ASSERT_EQ(error->GetChildCount(), 2u);
    EXPECT_EQ(error->GetChild(0)->GetChildCount(), 0u);
    EXPECT_EQ(m->GetData()->GetAt(0)->m_pEditSet->m_Points.GetCount(), 1u);

    CVxXMLFile r;
    ASSERT_TRUE(r.Open(("<Mask>\n<contour>\n" + bad + Point("5", "5") + "</contour>\n</Mask>\n").c_str(), false));
    bool end = false;
    r.NextTag(end);
    // The existing mask serves only as the factory here. An incomplete point doesn't stop this
    // path from returning an object either, and the caller must release it.
    IVxXMLObject* object = m->CreateFromXML(r);
    ASSERT_NE(object, nullptr);
    object->Release();
}

TEST(MaskXML, NamesWithMarkupCharactersReadBackAsWritten) {
    // Type 4 is used because a drawn mask without points would write nothing, not even its name.
    CVxShadingMask m(4);
    m.GetData()->m_sName = "a\"b<c&d>e";
    const std::string text = Write(m);
    // A raw quote inside the name would end the quoted value early, so it must not appear as
    // typed.
    EXPECT_EQ(text.find("a\"b"), std::string::npos);
    MaskPtr back = Read(text);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->GetData()->m_sName.GetText(), "a\"b<c&d>e");
}

TEST(MaskXML, NestedChildrenAreSkippedWhole) {
    const std::string text =
        "<Mask>\n<contour>\n<point>\n<extra>\n<x>\"1\"</x>\n</extra>\n<inner>\"1,2@0\"</inner>\n"
        "<spline>\n<deep>\n<deeper>\"1\"</deeper>\n</deep>\n</spline>\n<smooth>\"1@0\"</smooth>\n</point>\n" +
        Point("3", "4") + "<other>\n<y>\"2\"</y>\n</other>\n</contour>\n<width>\"640\"</width>\n</Mask>\n";
    MaskPtr m = Read(text);
    ASSERT_TRUE(m);
    const SPointSet& set = *m->GetActiveContour()->m_pEditSet;
    ASSERT_EQ(set.m_Points.GetCount(), 2u);
    // The smooth element follows the nested ones, so reading it proves that the skip ended at the
    // right end tag and stayed inside the point.
    EXPECT_TRUE(PointAt(set, 0)->m_bSmooth);
    EXPECT_EQ(PointAt(set, 1)->m_vInner.x, 3.0);
    EXPECT_EQ(m->m_dWidth, 640.0);
    // Deep nesting costs no recursion.
    std::string deep = "<Mask>\n";
    for (int i = 0; i < 10000; ++i) deep += "<n>\n";
    for (int i = 0; i < 10000; ++i) deep += "</n>\n";
    // The contour comes after 10000 nested levels; it is found only if the reader is back at the
    // mask's own level.
    deep += "<contour>\n" + Point("1", "1") + "</contour>\n</Mask>\n";
    EXPECT_TRUE(Read(deep));
}

TEST(MaskXML, ContoursThatDoNotEnterAreDropped) {
    const std::string two = "<Mask>\n<contour>\n" + Point("1", "1") + "</contour>\n<contour>\n" + Point("2", "2") + "</contour>\n</Mask>\n";
    // Makes the next single add fail. The first contour is lost and the second moves up to index
    // 0, which the x of 2 confirms.
    VxFailNextContourAdds(1);
    MaskPtr one = Read(two);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->GetData()->GetCount(), 1u);
    EXPECT_EQ(PointAt(*one->GetActiveContour()->m_pEditSet, 0)->m_vInner.x, 2.0);
    VxFailNextContourAdds(1);
    // With its only contour lost the mask has nothing left, so the result is null.
    EXPECT_FALSE(Read("<Mask>\n<contour>\n" + Point("1", "1") + "</contour>\n</Mask>\n"));
    // Sets the count back to zero, so that no fault is left for later tests.
    VxFailNextContourAdds(0);
}

TEST(MaskXML, StoreRoundTripAndSyntaxErrors) {
    CVxString doc1, doc2;
    {
        CVxStorageXMLFile store(&doc1, "values", false);
        MaskPtr m = ThreeSets();
        // release() gives up the MaskPtr's reference without calling Release, so the store gets a
        // live mask.
        store.SetXMLObject("Layer.Mask", m.release());
        doc1 = store.BuildDocument(false);
    }
    ASSERT_NE(std::string(doc1.GetText()).find("<Mask>"), std::string::npos);
    {
        CVxStorageXMLFile store(&doc2, "values", false);
        // Registered before loading, so that the store can turn the mask element into a mask as it
        // reads.
        VxRegisterMaskXMLObjectFactory(store);
        ASSERT_TRUE(store.LoadFromText(doc1.GetText(), doc1.GetLength()));
        IVxXMLObject* object = store.FindXMLObject("Layer.Mask");
        ASSERT_NE(object, nullptr);
        EXPECT_NE(dynamic_cast<CVxShadingMask*>(object), nullptr);
        EXPECT_STREQ(store.BuildDocument(false).GetText(), doc1.GetText());
    }
    try {
        // The point is never closed, so the contour's end tag, on the fifth line, is the first
        // that doesn't match.
        Read("<Mask>\n<contour>\n<point>\n<inner>\"1,1@0\"</inner>\n</contour>\n");
        FAIL() << "no parse error";
    } catch (const CVxXMLParseError& e) {
        EXPECT_EQ(e.GetLine(), 5u);
    }
}

TEST(MaskXML, AFileCutAtEveryByteFailsCleanly) {
    MaskPtr m = ThreeSets();
    const std::string full = Write(*m);
    u32 errors = 0, masks = 0;
    // Up to the end tag: only the last line feed may go.
    for (size_t n = 0; n + 1 < full.size(); ++n) {
        try {
            // A cut may either throw or return null, for example when little or nothing is left; a
            // mask would mean that an unfinished element was accepted.
            if (Read(full.substr(0, n))) ++masks;
        } catch (const CVxXMLParseError&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 0u);
    EXPECT_EQ(masks, 0u) << "a cut text never closes the mask element";
}

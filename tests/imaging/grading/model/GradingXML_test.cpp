/*
 * Tests the XML form of gradings, layers and keyframes in both directions. Text goes through
 * SReader, which stops on the first start tag, and then into the layer, grading or keyframe
 * reader; writers append to a string that is compared directly or read back. The cases cover
 * number prefixes, escaped names, masks, refused input with its error position, and storage inside
 * a property file. The last tests feed very long or deeply nested documents to show that the work
 * stays linear and free of recursion.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestShadingMask.h"
#include "imaging/foundation/VxError.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxGradingXML.h"
#include "imaging/grading/model/VxKvColorTemplate.h"
#include "imaging/grading/model/detail/VxParameterTag.h"
#include "imaging/storage/VxStorageXMLFile.h"
#include "imaging/storage/VxXMLFile.h"

using namespace Tintora;
using Tintora::testmask::AsTest;
using Tintora::testmask::CTestMaskFactory;

namespace {

// A reader on the first start tag of the text.
struct SReader {
    CVxXMLFile file;
    explicit SReader(const CVxString& text) {
        EXPECT_TRUE(file.Open(text, false));
        bool end = false;
        // The readers under test expect the start tag of their element to be consumed already, so
        // one tag is read here.
        file.NextTag(end);
    }
};

// Returns a new layer that the caller owns, or null if the reader refuses the element. The layer
// outlives the reader, which ends with this call.
CVxShaderParamStorage* ReadLayer(const CVxString& text) {
    SReader r(text);
    return ReadLayerXML(r.file);
}

CVxShaderParamStorage* RoundTrip(CVxShaderParamStorage& layer) {
    CVxString xml;
    WriteLayerXML(layer, xml, 0, true);
    return ReadLayer(xml);
}

// Returns the raw text between the quotes that follow the start tag, with entities left undecoded:
// for Hue in <Hue>"N180"</Hue> it gives N180. The first match in the text wins. Without a closing
// quote the rest of the text is returned.
std::string Param(const CVxString& xml, const char* tag) {
    const std::string s = xml.GetText();
    const std::string open = std::string("<") + tag + ">\"";
    const size_t at = s.find(open);
    if (at == std::string::npos) return "<missing>";
    const size_t from = at + open.size();
    return s.substr(from, s.find('"', from) - from);
}

TEST(GradingXML, IndentationOfANestedGrading) {
    CVxGradingParamStorage g;
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName("Primary");
    l->SetDouble("Gain", 2.0, "1");
    g.AddLayer(l);
    CVxString xml;
    // The second argument is the indentation of the outer element in blanks; nested levels add
    // two, so the parameters end up at ten. The custom name was never set and is written as the
    // effect name.
    g.WriteXML(xml, 4);
    const char* expected =
        "    <Grading>\n"
        "      <selectedlayer>\"0\"</selectedlayer>\n"
        "      <shader>\n"
        "        <name>\"Primary\"</name>\n"
        "        <customname>\"Primary\"</customname>\n"
        "        <visible>\"1\"</visible>\n"
        "        <lockedvisible>\"0\"</lockedvisible>\n"
        "        <opacity>\"1\"</opacity>\n"
        "        <mask>\"0\"</mask>\n"
        "        <vectormask>\"0\"</vectormask>\n"
        "        <linked>\"0\"</linked>\n"
        "        <parameters>\n"
        "          <Gain>\"2\"</Gain>\n"
        "        </parameters>\n"
        "      </shader>\n"
        "    </Grading>\n";
    EXPECT_STREQ(xml.GetText(), expected);
}

TEST(GradingXML, StandardKindsPrefixNeutralAndDefaultNumbers) {
    CVxShaderParamStorage primary;
    primary.SetEffectName("Primary");
    // A number equal to its default is written with a D, and one equal to a neutral default,
    // marked by N in the default text, with an N. gainLow differs from its default of 1 and stays
    // bare.
    primary.SetDouble("gammaLow", 1.0, "1");
    primary.SetDouble("gainLow", 1.25, "1");
    primary.SetDouble("Hue", 180.0, "N180.0");
    primary.SetString("Mode", "soft", "soft");
    primary.SetDouble("GrayOut", 1.0, "0");
    CVxString xml;
    WriteLayerXML(primary, xml, 0, true);
    EXPECT_EQ(Param(xml, "gammaLow"), "D1");
    EXPECT_EQ(Param(xml, "gainLow"), "1.25");
    EXPECT_EQ(Param(xml, "Hue"), "N180");
    EXPECT_EQ(Param(xml, "Mode"), "soft");  // not a number: no prefix
    EXPECT_EQ(Param(xml, "GrayOut"), "<missing>");

    // The same values under another effect name lose the prefixes, so the prefix depends on the
    // kind of effect and not just on the value.
    CVxShaderParamStorage other;
    other.SetEffectName("fxBloom");
    other.SetDouble("gammaLow", 1.0, "1");
    other.SetDouble("Hue", 180.0, "N180.0");
    // Param takes the first match, so text left from the Primary layer could answer for this one.
    xml.Clear();
    WriteLayerXML(other, xml, 0, true);
    EXPECT_EQ(Param(xml, "gammaLow"), "1");
    EXPECT_EQ(Param(xml, "Hue"), "180");
}

// A prefix counts only if a number follows it. D1 gives the value 1 with default text 1, while
// N0.5 gives 0.5 with the bare default N. None and D have no number after the letter and stay
// text, as does 1e999, which overflows a double.
TEST(GradingXML, ReadingParameterPrefixes) {
    std::unique_ptr<CVxShaderParamStorage> l(
        ReadLayer("<shader><name>\"Primary\"</name><parameters>"
                  "<a>\"D1\"</a><b>\"N0.5\"</b><c>\"None\"</c><d>\"2\"</d><e>\"D\"</e><f>\"1e999\"</f>"
                  "</parameters></shader>"));
    ASSERT_NE(l, nullptr);
    struct SCase {
        const char* name;
        bool isDouble;
        double number;
        const char* text;
        const char* def;
    } cases[] = {{"a", true, 1.0, nullptr, "1"}, {"b", true, 0.5, nullptr, "N"}, {"c", false, 0, "None", ""},
                 {"d", true, 2.0, nullptr, ""},  {"e", false, 0, "D", ""},       {"f", false, 0, "1e999", ""}};
    for (const SCase& c : cases) {
        const CVxValue* v = l->FindValue(c.name);
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->IsDouble(), c.isDouble) << c.name;
        if (c.isDouble) {
            EXPECT_EQ(v->GetStoredDouble(), c.number) << c.name;
        }
        if (c.text) {
            EXPECT_STREQ(v->GetStoredText().GetText(), c.text) << c.name;
        }
        EXPECT_STREQ(v->GetDefaultText().GetText(), c.def) << c.name;
    }
}

// A child that does not parse or is out of range leaves the field at its default: mask modes 3 and
// -1 are refused, and opacity x stays 1. Opacity is not capped at 1, so 1.5 is kept. A valid mode
// of 2 also turns the mask on.
TEST(GradingXML, LayerFieldsParseOrKeepTheirValue) {
    struct SCase {
        const char* child;
        u32 maskMode;
        bool maskEnabled;
        float opacity;
        bool visible;
    } cases[] = {
        {"<mask>\"2\"</mask>", 2, true, 1.0f, true},
        {"<mask>\"3\"</mask>", 0, false, 1.0f, true},
        {"<mask>\"-1\"</mask>", 0, false, 1.0f, true},
        {"<opacity>\"1.5\"</opacity>", 0, false, 1.5f, true},
        {"<opacity>\"x\"</opacity>", 0, false, 1.0f, true},
        {"<visible>\"off\"</visible>", 0, false, 1.0f, false},
        {"<visible>\"maybe\"</visible>", 0, false, 1.0f, true},
    };
    for (const SCase& c : cases) {
        std::unique_ptr<CVxShaderParamStorage> l(
            ReadLayer(CVxString("<shader><name>\"Wheels\"</name>") + c.child + "<unknown><deep>\"1\"</deep></unknown></shader>"));
        ASSERT_NE(l, nullptr) << c.child;
        EXPECT_EQ(l->GetMaskMode(), c.maskMode) << c.child;
        EXPECT_EQ(l->IsMaskEnabled(), c.maskEnabled) << c.child;
        EXPECT_EQ(l->GetOpacity(), c.opacity) << c.child;
        EXPECT_EQ(l->IsVisible(), c.visible) << c.child;
    }
    // A shader element without child elements gives null instead of a default layer, and plain
    // text inside it does not count as a child.
    EXPECT_EQ(ReadLayer("<shader></shader>"), nullptr);
    EXPECT_EQ(ReadLayer("<shader>\"text only\"</shader>"), nullptr);
}

// Texts, effect names and parameter names survive characters the dialect
// reserves: quotes and markup in values, blanks and ">" in names.
TEST(GradingXML, WriteThenReadGivesTheSameLayer) {
    CVxShaderParamStorage l;
    l.SetEffectName("fx\"<Odd>&");
    l.SetCustomName("My \"look\" <1> & more");
    l.SetVisible(false);
    l.SetLockedVisible(true);
    l.SetOpacity(0.25f);
    l.SetMaskMode(1);
    l.SetVectorMask(2);
    l.SetDouble("Gain", 1.5, "1");
    l.SetString("a name", "say \"<&>\"", "");
    l.SetString("odd>\tname\r\n", "x", "");
    l.SetString("/slash", "y", "");
    l.SetString("$$dollar", "z", "");
    l.SetString("looks$$_like a blank", "w", "");
    l.SetString("Curve", "2:0@0;1@1", "");
    std::unique_ptr<CVxShaderParamStorage> back(RoundTrip(l));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsSame(l));
    EXPECT_EQ(back->GetCustomName(), l.GetCustomName());
    EXPECT_STREQ(back->FindValue("a name")->GetString().GetText(), "say \"<&>\"");

    // A custom name that was never set does not stay empty over a round trip: the writer puts the
    // effect name in its place and the reader takes that as the custom name.
    CVxShaderParamStorage unnamed;
    unnamed.SetEffectName("Primary");
    back.reset(RoundTrip(unnamed));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->GetCustomName().GetText(), "Primary");

    // Linked is applied through SetLinked.
    CVxShaderParamStorage linked;
    linked.SetEffectName("Wheels");
    linked.SetLinked(true);
    back.reset(RoundTrip(linked));
    EXPECT_TRUE(back->IsLinked());
}

// A blank becomes $$_ and other reserved characters $$x with two hex digits, so > (0x3E) gives
// $$x3E. A slash is escaped only at the start, where it would make an end tag. A dollar is escaped
// when another dollar follows it: in $$$ the first two become $$x24 and the last stays. That keeps
// names which already look like an escape reversible.
TEST(GradingXML, ParameterTagsEncodeWhatATagCannotHold) {
    struct SCase {
        const char* name;
        const char* tag;
    } cases[] = {{"a b", "a$$_b"},
                 {"x>y", "x$$x3Ey"},
                 {"/a/b", "$$x2Fa/b"},
                 {"t\tr\rn\n", "t$$x09r$$x0Dn$$x0A"},
                 {"plain.X", "plain.X"},
                 // a name that holds an escape of its own
                 {"a$$_b", "a$$x24$_b"},
                 {"$$x3E", "$$x24$x3E"},
                 {"$$$", "$$x24$$x24$"},
                 {"a$b$", "a$b$"}};
    for (const SCase& c : cases) {
        EXPECT_STREQ(EncodeParameterTag(c.name).GetText(), c.tag) << c.name;
        EXPECT_STREQ(DecodeParameterTag(c.tag).GetText(), c.name) << c.tag;
    }
    // Malformed escapes stay as they are.
    for (const char* t : {"$$x", "$$xZZ", "$$x00", "$$", "$_"}) EXPECT_STREQ(DecodeParameterTag(t).GetText(), t);
}

TEST(GradingXML, MasksTravelInsideTheLayer) {
    // The factory has to be in place before masks are asked for or read back, since AsTest relies
    // on them being of the test type.
    CTestMaskFactory factory;
    CVxShaderParamStorage l;
    l.SetEffectName("Vignette");
    CVxString xml;
    WriteLayerXML(l, xml, 0, true);
    EXPECT_EQ(std::string(xml.GetText()).find("shadermask"), std::string::npos);  // an empty mask is left out
    // GetShadingMask yields a mask even though none was set on this layer. The empty flag must be
    // cleared too, because the writer leaves out empty masks.
    AsTest(l.GetShadingMask())->m_Body = "ellipse";
    AsTest(l.GetShadingMask())->m_bEmpty = false;
    std::unique_ptr<CVxShaderParamStorage> back(RoundTrip(l));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->GetOwnShadingMask(), nullptr);
    EXPECT_STREQ(AsTest(back->GetOwnShadingMask())->m_Body.GetText(), "ellipse");
}

// Writing only reads: layers without a mask get none, so a grading that
// shares its layers with snapshots on other threads can be written.
TEST(GradingXML, WritingMakesNoMasks) {
    CTestMaskFactory factory;
    CVxGradingParamStorage* g = CreateKvColorGrading(0);
    g->GetLayer(17)->SetDouble("Lift", 0.1, "0");
    // Layer 23 comes from the template with a mask of its own, so GetOwnShadingMask can be used
    // here without a null check.
    AsTest(g->GetLayer(23)->GetOwnShadingMask())->m_Body = "ellipse";
    AsTest(g->GetLayer(23)->GetOwnShadingMask())->m_bEmpty = false;
    CVxString xml;
    g->WriteXML(xml, 0);
    // Appends to the same string, so the text now holds the grading element followed by the
    // keyframe element.
    g->WriteKeyframeXML(xml, 0);
    EXPECT_FALSE(g->HasAnimatedMask());
    // Asks through GetOwnShadingMask because GetShadingMask could create the very mask this loop
    // checks for.
    for (u32 i = 0; i < g->GetLayerCount(); ++i) EXPECT_EQ(g->GetLayer(i)->GetOwnShadingMask() != nullptr, i == 23) << i;
    // The vignette's mask, once in each element.
    const std::string text = xml.GetText();
    size_t masks = 0;
    for (size_t at = text.find("<shadermask>"); at != std::string::npos; at = text.find("<shadermask>", at + 1)) ++masks;
    EXPECT_EQ(masks, 2u);
    EXPECT_NE(text.find("ellipse"), std::string::npos);
    g->Release();
}

TEST(GradingXML, NoOpGradingsAndPlaceholdersAreNotWritten) {
    CVxGradingParamStorage g;
    auto* p = new CVxShaderParamStorage;
    p->SetEffectName("Primary");
    p->SetDouble("Gain", 1.0, "1");
    g.AddLayer(p);
    CVxString xml;
    // A single Primary layer at its default gain changes nothing, so not even an empty Grading
    // element is written.
    g.WriteXML(xml, 0);
    EXPECT_TRUE(xml.IsEmpty());
    // A bloom layer without parameters is enough to make the grading worth writing. The
    // placeholder added after it is dropped from the text while the bloom layer stays.
    auto* bloom = new CVxShaderParamStorage;
    bloom->SetEffectName("fxBloom");
    g.AddLayer(bloom);
    auto* placeholder = new CVxShaderParamStorage;
    placeholder->SetEffectName("__kvcolorplaceholder");
    g.AddLayer(placeholder);
    g.WriteXML(xml, 0);
    EXPECT_NE(std::string(xml.GetText()).find("fxBloom"), std::string::npos);
    EXPECT_EQ(std::string(xml.GetText()).find("placeholder"), std::string::npos);
}

TEST(GradingXML, GradingReader) {
    const char* text =
        "<Grading>\n"
        "  <selectedlayer>\"9\"</selectedlayer>\n"
        "  <shader><name>\"QUORAN.ColorSpace\"</name></shader>\n"
        "  <shader><name>\"Primary\"</name><linked>\"1\"</linked></shader>\n"
        "  <shader><customname>\"no effect\"</customname></shader>\n"
        "  <shader><name>\"__GroupBegin\"</name></shader>\n"
        "</Grading>\n";
    SReader r(text);
    CVxGradingParamStorage factory;
    // The object the method is called on serves just as a maker; the grading comes back as a new
    // object that the test must release.
    IVxXMLObject* obj = factory.CreateFromXML(r.file);
    ASSERT_NE(obj, nullptr);
    auto* g = static_cast<CVxGradingParamStorage*>(obj);
    ASSERT_EQ(g->GetLayerCount(), 3u);  // the colour space and the empty effect dropped, an end added
    EXPECT_STREQ(g->GetLayer(0)->GetEffectName().GetText(), "Primary");
    // The link flag in the text is dropped: once the colour space layer is gone, Primary is the
    // first layer and has no layer before it to link to.
    EXPECT_FALSE(g->GetLayer(0)->IsLinked());
    EXPECT_STREQ(g->GetLayer(2)->GetCustomName().GetText(), "Untitled");
    // Index 9 is clamped before the group end is added, so it becomes 1, the group begin, and not
    // 2.
    EXPECT_EQ(g->GetSelectedLayer(), 1u);  // clamped to the last layer read
    obj->Release();

    // Refusals of gradings and keyframes keep their reason, placed where the
    // element's start tag ends.
    const struct {
        const char* text;
        bool keyframe;
        const char* message;
        u32 line, column;
    } refused[] = {
        {"<Grading></Grading>", false, "Empty <Grading> element", 1, 9},
        {"\n<Grading><shader></shader></Grading>", false, "An empty <shader> element", 2, 9},
        {"<Grading>\n<base>\"1\"</base></Grading>", false, "Backwards compatibility with older VXCPs is currently not implemented.", 2, 1},
        {"\n  <keyframe></keyframe>", true, "Empty <keyframe> tag in grading definition", 2, 12},
        {"<keyframe><shader></shader></keyframe>", true, "An empty <shader> element", 1, 10},
    };
    for (const auto& c : refused) {
        SReader b(c.text);
        if (c.keyframe)
            EXPECT_EQ(CVxGradingParamStorage::poReadKeyframeXML(b.file, nullptr), nullptr) << c.text;
        else
            EXPECT_EQ(factory.CreateFromXML(b.file), nullptr) << c.text;
        // The reason stays readable even if the caller passed no place for an error. This pointer
        // is borrowed and must not be deleted, unlike the error handed out through the second
        // argument of poReadKeyframeXML.
        const CVxError* e = CVxError::GetLastReadError();
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_STREQ(e->GetMessage().GetText(), c.message) << c.text;
        EXPECT_EQ(e->GetLine(), c.line) << c.text;
        EXPECT_EQ(e->GetColumn(), c.column) << c.text;
    }
}

// Fields that do not parse or are out of range keep their defaults: an ease-in of 3.5 falls back
// to 1 while 3 is taken, and time x stays 0. A keyframe without layers is accepted as long as it
// has some child element.
TEST(GradingXML, KeyframeReader) {
    struct SCase {
        const char* text;
        double time, easeIn, easeOut;
        bool tween;
    } cases[] = {
        {"<keyframe><time>\"2.5\"</time><shader><name>\"fxBloom\"</name></shader></keyframe>", 2.5, 1.0, 1.0, true},
        {"<keyframe><easein>\"3.5\"</easein><easeout>\"0.5\"</easeout><tween>\"0\"</tween></keyframe>", 0.0, 1.0, 0.5, false},
        {"<keyframe><easein>\"3\"</easein><time>\"x\"</time></keyframe>", 0.0, 3.0, 1.0, true},
    };
    for (const SCase& c : cases) {
        SReader r(c.text);
        CVxError* error = nullptr;
        std::unique_ptr<CVxGradingParamStorage> g(CVxGradingParamStorage::poReadKeyframeXML(r.file, &error));
        ASSERT_NE(g, nullptr) << c.text;
        // Success leaves the caller's error pointer untouched at null.
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(g->GetTime(), c.time) << c.text;
        EXPECT_EQ(g->GetEaseIn(), c.easeIn) << c.text;
        EXPECT_EQ(g->GetEaseOut(), c.easeOut) << c.text;
        EXPECT_EQ(g->IsTween(), c.tween) << c.text;
    }

    SReader empty("\n  <keyframe></keyframe>");
    CVxError* error = nullptr;
    EXPECT_EQ(CVxGradingParamStorage::poReadKeyframeXML(empty.file, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage().GetText(), "Empty <keyframe> tag in grading definition");
    EXPECT_EQ(error->GetLine(), 2u);
    // Two blanks and the ten characters of <keyframe> put the closing bracket in column 12.
    EXPECT_EQ(error->GetColumn(), 12u);
    EXPECT_EQ(error->GetSeverity(), u32(CVxError::Error));
    // On refusal the error belongs to the caller.
    delete error;

    SReader old("<keyframe><base>\"x\"</base></keyframe>");
    // The pointer still holds the deleted error, so it is cleared; otherwise the null check below
    // could pass on the old address.
    error = nullptr;
    EXPECT_EQ(CVxGradingParamStorage::poReadKeyframeXML(old.file, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage().GetText(), "Backwards compatibility with older VXCPs is currently not implemented.");
    delete error;
}

// A property file keeps a grading as an object and makes it again through
// the grading's factory.
TEST(GradingXML, PropertyFileObject) {
    CVxString document;
    auto* g = new CVxGradingParamStorage;
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName("Primary");
    l->SetDouble("gainLow", 1.25, "1");
    l->SetCustomName("Warm & \"soft\"");
    g->AddLayer(l);
    {
        // This store lives in its own block so that the second one starts from nothing but the
        // text saved in document.
        CVxStorageXMLFile store(&document, "values", false);
        store.SetString("Shot.Name", "A");
        ASSERT_TRUE(store.SetXMLObject("Shot.Grading", g));
        ASSERT_TRUE(store.Save(true));
    }
    // Declared before the store, so it is destroyed after the store that refers to it.
    CVxGradingParamStorage factory;
    CVxStorageXMLFile store(&document, "values", false);
    // Registered under the element name before Load, which needs it to turn the Grading element
    // back into an object.
    store.SetXMLObjectFactory("Grading", &factory);
    ASSERT_TRUE(store.Load()) << document.GetText();
    auto* back = static_cast<CVxGradingParamStorage*>(store.FindXMLObject("Shot.Grading"));
    ASSERT_NE(back, nullptr) << document.GetText();
    ASSERT_EQ(back->GetLayerCount(), 1u);
    EXPECT_STREQ(back->GetLayer(0)->GetCustomName().GetText(), "Warm & \"soft\"");
    EXPECT_EQ(back->GetLayer(0)->FindValue("gainLow")->GetDouble(0), 1.25);
}

// A written grading reads back: the template with two corrections changed,
// hidden, linked and escaped layers added.
TEST(GradingXML, WrittenGradingsReadBackTheSame) {
    CVxGradingParamStorage* g = CreateKvColorGrading(2);
    g->GetLayer(17)->SetDouble("Lift.r", 0.05, "0");
    g->GetLayer(10)->SetDouble("Amount", 0.3, "0");
    auto* look = new CVxShaderParamStorage;
    look->SetEffectName("LUT");
    look->SetString("LUT", "looks/a \"b\" & <c>.cube", "");
    look->SetCustomName("Look <1>");
    g->AddLayer(look);
    auto* linked = new CVxShaderParamStorage;
    linked->SetEffectName("Primary");
    // The blank in the name forces an escaped tag, gain$$_Low, so this layer tests names as well
    // as the link and the opacity.
    linked->SetDouble("gain Low", 1.25, "1");
    linked->SetLinked(true);
    linked->SetOpacity(0.5f);
    g->AddLayer(linked);
    g->SetLayerVisible(13, false);
    g->SetSelectedLayer(17);
    CVxString xml;
    g->WriteXML(xml, 2);
    SReader r(xml);
    CVxGradingParamStorage* back = CVxGradingParamStorage::poReadXML(r.file);
    ASSERT_NE(back, nullptr) << xml.GetText();
    ASSERT_EQ(back->GetLayerCount(), g->GetLayerCount());
    EXPECT_EQ(back->GetSelectedLayer(), 17u);
    for (u32 i = 0; i < g->GetLayerCount(); ++i) {
        EXPECT_TRUE(back->GetLayer(i)->IsSame(*g->GetLayer(i))) << i;
        // Custom names are compared with the effect name as fallback, because a layer written
        // without a custom name comes back carrying its effect name.
        EXPECT_EQ(back->GetLayer(i)->GetCustomName().IsEmpty() ? back->GetLayer(i)->GetEffectName() : back->GetLayer(i)->GetCustomName(),
                  g->GetLayer(i)->GetCustomName().IsEmpty() ? g->GetLayer(i)->GetEffectName() : g->GetLayer(i)->GetCustomName())
            << i;
    }
    back->Release();
    g->Release();
}

// 10^5 layers of one linked run, written and read back in linear time.
TEST(GradingXML, ManyLinkedLayersWriteAndReadBack) {
    CTestMaskFactory factory;
    CVxGradingParamStorage g;
    constexpr u32 kLayers = 100000;
    for (u32 i = 0; i < kLayers; ++i) {
        auto* l = new CVxShaderParamStorage;
        l->SetEffectName("fxBloom");
        // The first layer stays unlinked and heads the run; the other 99999 link back to it.
        l->SetLinked(i > 0);
        g.AddLayer(l);
    }
    AsTest(g.GetLayer(0)->GetShadingMask())->m_Body = "ellipse";
    AsTest(g.GetLayer(0)->GetShadingMask())->m_bEmpty = false;
    CVxString xml;
    g.WriteXML(xml, 0);
    SReader r(xml);
    CVxGradingParamStorage* back = CVxGradingParamStorage::poReadXML(r.file);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetLayerCount(), kLayers);
    EXPECT_TRUE(back->GetLayer(kLayers - 1)->IsLinked());
    IVxShadingMask* mask = back->GetLayer(0)->GetOwnShadingMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_STREQ(AsTest(mask)->m_Body.GetText(), "ellipse");
    // The same pointer, not just an equal body: a linked layer answers with the mask of the head
    // of its run, here 99999 layers back.
    EXPECT_EQ(back->GetLayer(kLayers - 1)->GetShadingMask(), mask);
    back->Release();
}

// 10^5 unmatched ends read and balanced without quadratic work.
TEST(GradingXML, ManyUnmatchedGroupMarkers) {
    std::string doc = "<Grading>\n";
    for (int i = 0; i < 100000; ++i) doc += "<shader><name>\"__GroupEnd\"</name></shader>\n";
    doc += "</Grading>\n";
    SReader r(doc.c_str());
    CVxGradingParamStorage* g = CVxGradingParamStorage::poReadXML(r.file);
    ASSERT_NE(g, nullptr);
    // Balancing gives each of the 100000 ends a begin of its own, which doubles the count. The
    // first layer must then be a begin and the last an end.
    EXPECT_EQ(g->GetLayerCount(), 200000u);
    EXPECT_TRUE(CVxGradingParamStorage::IsGroupBegin(*g->GetLayer(0)));
    EXPECT_TRUE(CVxGradingParamStorage::IsGroupEnd(*g->GetLayer(199999)));
    g->Release();
}

// Deep nesting inside a layer is skipped without recursion; the unclosed
// document is the reader's error.
TEST(GradingXML, DeeplyNestedUnknownElements) {
    std::string deep = "<Grading><shader><name>\"fxBloom\"</name>";
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    SReader r(deep.c_str());
    CVxGradingParamStorage factory;
    // Input that ends inside open elements raises an exception, whereas a well-formed but refused
    // grading returns null. The constructor of SReader has read just the first tag, so the throw
    // comes from this call.
    EXPECT_THROW(factory.CreateFromXML(r.file), CVxXMLParseError);
}

}  // namespace

// The template's own tags: what each declares, and when it is refused.
#include <gtest/gtest.h>

#include <typeinfo>

#include "imaging/foundation/strings/VxNameKey.h"
#include "tests/imaging/markup/TemplateTestSupport.h"
#include "tests/support/LocaleTestSupport.h"

namespace {

// A name of another text with the name key of "SLIDER".
#define kSliderKeyTwin \
    "SLIDERQ\x14"      \
    "W\x8E\xA9"

// Two different texts can share one name key, so a key match alone must not turn a tag into a
// slider: the text has to match as well.
TEST(ShaderTemplateTags, KeyCollisionsAreRefused) {
    const CVxString twin(kSliderKeyTwin);
    // This holds the premise of the test. If the two keys ever stopped matching, the twin would be
    // an ordinary unknown name and the expectation below would pass without touching a collision.
    ASSERT_EQ(VxNameKey(twin.GetText(), twin.GetLength(), true), VxNameKey("SLIDER", kVxToEnd, true));
    STemplateRig rig;
    // The twin comes first, with usable attributes, and declares nothing. The real slider behind
    // it still declares ok, so a refused tag does not end the parse.
    rig.Parse("<" kSliderKeyTwin " name=gain default=2><slider name=ok default=3>");
    EXPECT_EQ(rig.Params(), "ok=3|3");
}

// A row is parsed into a rig of its own, so it cannot inherit parameters from the row before. The
// expected text follows the std::map in Params(), which sorts by bytes: capitals come before small
// letters, so Tab2 stands before va.
struct STagCase {
    const char* text;
    // The part after the bar is empty where a value has no default, as in Tab1=1|, and starts with
    // N where a slider says noop=yes, as in gain=0.25|N0.25.
    const char* params;  // sorted "name=value|default"
};

// Tags that need several names are refused as a whole when one is missing: hwvector with "a,b"
// gives nothing, and the range control without its tolerance name declares none of its other
// names. An extern is split by the count of its default: four numbers give r, g, b and a, three
// give r, g and b, while x.y, which already names a component, takes just the first number.
TEST(ShaderTemplateTags, DeclarationTable) {
    // A colour name may end in a component, which is replaced by X, Y and Z: lift.X and h.z are
    // accepted, a.b is refused. A component left out of the default is filled in, so "0.5, 0.5"
    // ends with c.Z=1. The long digits in the 0.1 row come from single precision: the float
    // nearest to 0.1 prints as 0.100000001490116.
    const STagCase cases[] = {
        {"<slider name=gain>", "gain=1|1"},
        {"<slider name=gain default=abc>", "gain=1|1"},
        {"<slider name=gain default=0.25>", "gain=0.25|0.25"},
        {"<slider name=gain default=0.25 noop=yes>", "gain=0.25|N0.25"},
        {"<HWSlider name=s default=-2>", "s=-2|-2"},
        {"<colorwheel name=lift.X default=\"0.5,2,3\">", "lift.X=0.5|0.5 lift.Y=2|2 lift.Z=3|3"},
        {"<colorwheel name=a.b>", ""},
        {"<hwcolor name=h.z>", "h.X=1|1 h.Y=1|1 h.Z=1|1"},
        {"<printerlights name=pl default=\"5,5,5\">", "pl.X=0|0 pl.Y=0|0 pl.Z=0|0"},
        {"<colorpicker name=c default=\"0.5, 0.5\">", "c.X=0.5|0.5 c.Y=0.5|0.5 c.Z=1|1"},
        {"<colorpicker name=c default=\"0.1, 0.2 ,0.3\">",
         "c.X=0.100000001490116|0.100000001490116 c.Y=0.200000002980232|0.200000002980232 "
         "c.Z=0.300000011920929|0.300000011920929"},
        {"<hwvector name=\"a, b.y, c\" default=\"1,2,3\">", "a.X=1|1 b.y=2|2 c.X=3|3"},
        {"<hwvector name=\"a,b\">", ""},
        {"<extern name=BlackLevel default=\"0,0,0,0\">", "BlackLevel.a=0|0 BlackLevel.b=0|0 BlackLevel.g=0|0 BlackLevel.r=0|0"},
        {"<extern name=E default=\"1,2,3\">", "E.b=3|3 E.g=2|2 E.r=1|1"},
        {"<extern name=x.y default=\"1,2\">", "x.y=1|1"},
        {"<extern name=v default=7>", "v=7|7"},
        {"<checkbox name=on default=yes><checkbox name=off default=Off><checkbox name=n default=0.5>", "n=0.5|0.5 off=0|0 on=1|1"},
        {"<button name=b><gang name=g><dropdown name=__AlphaMask><dropdown name=d default=3>", "d=3|3"},
        {"<curveeditor name=k.r min=-1 max=2 noop=1>", "kMax=2|2 kMin=-1|-1"},
        {"<slider>", "=1|1"},
        {"</slider>", "=1|1"},
        {"<rangecontrol name=hue enable=on range=rng tolerance=tol invert=inv>",
         "hue.X=180|180 hue.Y=0.5|0.5 hue.Z=0.5|0.5 inv=0|0 on.X=1|1 on.Y=1|1 on.Z=1|1 rng.X=0|0 rng.Y=0|0 "
         "rng.Z=0|0 tol.X=0|0 tol.Y=0|0 tol.Z=0|0"},
        {"<rangecontrol name=hue enable=on range=rng invert=inv>", ""},
        {"<rangewheel name=w range=r tolerance=t default=\"1,2,3\">",
         "r.X=0|0 r.Y=0|0 r.Z=0|0 t.X=0|0 t.Y=0|0 t.Z=0|0 w.X=1|1 w.Y=2|2 w.Z=3|3"},
        {"<tabbar tabs=\"A,B,C\">", "Tab1=1| Tab2=0| Tab3=0|"},
        {"<tabbar tabs=\"A,B,C\" default=b>", "Tab1=0| Tab2=1| Tab3=0|"},
        {"<tabbar tabs=\"A,B\" variables=\"va\">", "Tab2=0| va=1|"},
        // Another name is a style tag, not a slider; so is one that only
        // shares the slider's name key (see KeyCollisionsAreRefused).
        {"<SLIDERX name=gain>", ""},
        {"<" kSliderKeyTwin " name=gain>", ""},
    };
    for (const STagCase& c : cases) {
        STemplateRig rig;
        rig.Parse(c.text);
        EXPECT_EQ(rig.Params(), c.params) << c.text;
    }
}

// Under a comma-decimal locale the C library's strtod stops at the point and reads "0.5" as 0, and
// printf writes "0,5". Reading and writing both have to avoid that for these texts to match.
TEST(ShaderTemplateTags, NumbersIgnoreTheProcessLocale) {
    vxtest::ScopedCommaDecimalLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no comma-decimal locale";
    STemplateRig rig;
    // The fractions used here are exact in binary, so a mismatch points to the locale and not to
    // rounding.
    rig.Parse("<colorpicker name=c default=\"0.5, 0.25, 2\"><slider name=s default=0.125><extern name=e default=\"1.5,2,3\">");
    EXPECT_EQ(rig.Params(), "c.X=0.5|0.5 c.Y=0.25|0.25 c.Z=2|2 e.b=3|3 e.g=2|2 e.r=1.5|1.5 s=0.125|0.125");
}

// With no default attribute, a selection already in the layer decides. Tab2 and Tab3 are both set,
// so the first of them stays selected and the later one is cleared, which leaves one tab on.
TEST(ShaderTemplateTags, TabBarKeepsTheFirstSelection) {
    STemplateRig rig;
    rig.layer.SetString("Tab1", "0", "");
    rig.layer.SetString("Tab2", "1", "");
    rig.layer.SetString("Tab3", "1", "");
    rig.Parse("<tabbar tabs=\"A,B,C\">");
    EXPECT_EQ(rig.Value("Tab1"), "0");
    EXPECT_EQ(rig.Value("Tab2"), "1");
    EXPECT_EQ(rig.layer.FindValue("Tab3")->GetDouble(-1.0), 0.0);
}

TEST(ShaderTemplateTags, Textures) {
    STemplateRig rig;
    rig.Parse(
        "<texture name=none default=a.png><texture name=zero unit=0><texture name=x unit=abc></texture>"
        "<texture name=r unit=2 type=RECT interpolate=1 default=img.png>"
        "<texture name=w unit=3 wrap=wrap wrapy=clamp type=2D interpolate=no>"
        "<texture name=d unit=4 type=odd>"
        "<texturelist name=MatrixLUT unit=6 extern=1 default=\"m.cube\">");
    // Seven tags leave four records. A texture needs a unit that reads as a number other than 0,
    // so the tags without a unit, with unit=0 and with unit=abc are dropped.
    EXPECT_EQ(rig.textures.GetCount(), 4u);
    EXPECT_EQ(rig.textures.Find("none"), nullptr);
    EXPECT_EQ(rig.Value("none"), "<none>");

    // The tag says r and the lookup says R: texture names are found without regard to case.
    const auto* r = rig.textures.Find("R");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->unit, 2u);
    EXPECT_EQ(r->target, CVxSimpleTemplateParser::kTextureRectangle);
    // The tag asks for interpolate=1, but the rectangle target still ends with 0.
    EXPECT_EQ(r->interpolate, 0);
    EXPECT_EQ(r->defaultFile, "img.png");
    EXPECT_EQ(rig.Value("r"), "img.png");

    const auto* w = rig.textures.Find("w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->target, CVxSimpleTemplateParser::kTexture2D);
    // The plain wrap attribute sets the three axes to 0, then wrapy=clamp sets Y back to 1, which
    // gives 0, 1, 0. The last number is interpolate=no.
    EXPECT_EQ((std::vector<int>{w->clampX, w->clampY, w->clampZ, w->interpolate}), (std::vector<int>{0, 1, 0, 0}));
    const auto* d = rig.textures.Find("d");
    // An unknown type falls back to the 1D target, and attributes the tag leaves out mean clamped
    // axes and interpolation on.
    EXPECT_EQ(d->target, CVxSimpleTemplateParser::kTexture1D);
    EXPECT_EQ((std::vector<int>{d->clampX, d->clampY, d->clampZ, d->interpolate}), (std::vector<int>{1, 1, 1, 1}));
    const auto* m = rig.textures.Find("matrixlut");
    EXPECT_EQ(m->target, 0u);
    EXPECT_EQ(m->defaultFile, "m.cube");

    // A layer value names the file; a second tag replaces the record.
    STemplateRig again;
    again.layer.SetString("lut", "mine.cube", "");
    again.Parse("<texture name=lut unit=1 default=a><texture name=lut unit=5 default=b>");
    ASSERT_EQ(again.textures.GetCount(), 1u);
    EXPECT_EQ(again.textures.Find("lut")->unit, 5u);
    EXPECT_EQ(again.textures.Find("lut")->defaultFile, "mine.cube");
}

TEST(ShaderTemplateTags, LookupTablesAndPasses) {
    STemplateRig rig;
    // Order matters here. The Wheels lookup comes before its table exists and is lost, and the lut
    // with unit=0 creates none. Then unit=4 creates T, exposure2 is added to it, and the unknown
    // function adds nothing, so one table with one function remains.
    rig.Parse(
        "<lookup lut=T function=Wheels><lut name=T unit=0><lut name=T unit=4>"
        "<lookup lut=t function=exposure2 swizzle=0r variables=v0><lookup lut=T function=nothing>");
    ASSERT_EQ(rig.tables.GetCount(), 1u);
    const CVxShaderLookupTable* t = rig.tables.Find("T");
    ASSERT_EQ(t->GetFunctionCount(), 1u);
    CVxShaderLookupTable::CFunction* expected = CVxShaderLookupTable::CreateFunction(8, "v0");
    // Applying typeid to the objects behind the pointers compares their concrete classes, so the
    // test needs no accessor for the kind of function.
    EXPECT_EQ(typeid(*t->GetFunction(0)), typeid(*expected));
    delete expected;

    struct SPass {
        const char* text;
        const char* passes;
        // The rig starts this value at -1, so the 0.0 in the first row shows that a parse writes
        // it even when no shader tag is present. In the last row MinPixelSize=x does not read as a
        // number and leaves the 3 of the earlier shader.
        f64 minPixelSize;
    } shaders[] = {
        {"", "Effect", 0.0},
        {"<shader name=Blur secondpass=BlurV MinPixelSize=2.5>", "Blur;BlurV", 2.5},
        {"<shader name=Blur passes=\"P1,P2\" secondpass=BlurV>", "P1,P2", 0.0},
        {"<shader name=A MinPixelSize=3><shader name=B MinPixelSize=x>", "B", 3.0},
    };
    for (const SPass& s : shaders) {
        STemplateRig p;
        p.Parse(s.text);
        EXPECT_EQ(p.passes, s.passes) << s.text;
        EXPECT_EQ(p.minPixelSize, s.minPixelSize) << s.text;
    }
}

TEST(ShaderTemplateTags, RefusedTagsDeclareNothing) {
    STemplateRig rig;
    rig.Parse(
        "</texture><lut name=x><colorpicker name=a.b.X><curveeditor name=c.d.e><rangewheel name=w range=r>"
        "<rangecontrol name=h range=r tolerance=t enable=e.f.g>");
    // The range control has usable names for its range and tolerance, yet r and t are not declared
    // either: a refused tag leaves no partial set of parameters behind.
    EXPECT_EQ(rig.Params(), "");
    EXPECT_EQ(rig.textures.GetCount(), 0u);
    EXPECT_EQ(rig.tables.GetCount(), 0u);
}

TEST(ShaderTemplateTags, BuiltInColorSpaceTemplate) {
    const char* text =
        "<texturelist name=\"MatrixLUT\" unit=6 extern=1 default=\"\">\n"
        "<texturelist name=\"BaseLUT\" unit=3 extern=1 default=\"\">\n"
        "<extern name=\"InputCurve\" default=0>\n"
        "<extern name=\"BlackLevel\" default=\"0,0,0,0\">\n"
        "<extern name=\"Exposure\" default=\"1,1,1,1\">\n"
        "<extern name=\"matrixR\" default=\"1,0,0,0\">\n"
        "<extern name=\"matrixG\" default=\"0,1,0,0\">\n"
        "<extern name=\"matrixB\" default=\"0,0,1,0\">\n"
        "<QUORANcript>\n"
        "BlackLevel.x = BlackLevel.x * Exposure.x;\n"
        "BlackLevel.y = BlackLevel.y * Exposure.y;\n"
        "BlackLevel.z = BlackLevel.z * Exposure.z;\n"
        "</QUORANcript>\n";
    STemplateRig rig;
    rig.Parse(text);
    // The extern defaults spread over r, g, b and a, so matrixR with "1,0,0,0" puts its 1 in
    // matrixR.r. The script in the same template addresses components as x, y and z.
    EXPECT_EQ(rig.Params(),
              "BaseLUT=| BlackLevel.a=0|0 BlackLevel.b=0|0 BlackLevel.g=0|0 BlackLevel.r=0|0 Exposure.a=1|1 "
              "Exposure.b=1|1 Exposure.g=1|1 Exposure.r=1|1 InputCurve=0|0 MatrixLUT=| matrixB.a=0|0 matrixB.b=1|1 "
              "matrixB.g=0|0 matrixB.r=0|0 matrixG.a=0|0 matrixG.b=0|0 matrixG.g=1|1 matrixG.r=0|0 matrixR.a=0|0 "
              "matrixR.b=0|0 matrixR.g=0|0 matrixR.r=1|1");
    ASSERT_EQ(rig.textures.GetCount(), 2u);
    EXPECT_EQ(rig.textures.Find("MatrixLUT")->unit, 6u);
    EXPECT_EQ(rig.textures.Find("BaseLUT")->unit, 3u);
    EXPECT_EQ(rig.textures.Find("BaseLUT")->defaultFile, "");
    EXPECT_TRUE(rig.script.IsCompiled());
}

}  // namespace

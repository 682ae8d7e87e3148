/*
 * Feeds correction texts and files to ReadCDL and compares the storage it returns with expected
 * numbers. The reader takes one string that is either the XML itself or a path, so the cases cover
 * both. Good input is flattened by Values() into plain doubles; bad input must give null and leave
 * its reason in CVxError::GetLastReadError(), which the next successful read clears. Cases that
 * need a real file write it into a temporary directory, read it, then remove the file and the
 * directory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#if VX_TEST_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
#endif

#include "imaging/foundation/VxError.h"
#include "imaging/grading/model/VxCDLReader.h"
#include "imaging/grading/model/VxMetaDataStorage.h"

using namespace Tintora;

namespace {

struct SCdl {
    double slope[3], offset[3], power[3], saturation;
};

// Looks up the ten values by name and dereferences each result, so the storage must hold them all.
// The fallback -9 is returned for a value that exists but has no readable number, and no test here
// expects -9, so such a value fails the comparison.
SCdl Values(const CVxShaderParamStorage& l) {
    SCdl v{};
    const char* comps[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        v.slope[i] = l.FindValue(CVxString("slope.") + comps[i])->GetDouble(-9);
        v.offset[i] = l.FindValue(CVxString("offset.") + comps[i])->GetDouble(-9);
        v.power[i] = l.FindValue(CVxString("power.") + comps[i])->GetDouble(-9);
    }
    v.saturation = l.FindValue("saturation")->GetDouble(-9);
    return v;
}

// ReadCDL hands its result to the caller, so it is wrapped at once; a refused read becomes an
// empty pointer that compares equal to nullptr.
std::unique_ptr<CVxShaderParamStorage> Read(const std::string& text) {
    return std::unique_ptr<CVxShaderParamStorage>(ReadCDL(text.c_str()));
}

// The second correction has a saturation of 0.1, so a reader that went on past the first end tag
// would show up in the 0.8 check below.
TEST(CDLReader, ReadsTheFirstCorrection) {
    auto l = Read(
        "<ColorDecisionList>\n"
        " <ColorDecision>\n"
        "  <ColorCorrection id=\"shot1\">\n"
        "   <SOPNode><Description>warm</Description><Slope>1.1 0.9</Slope>"
        "<Offset>0.01 -0.02 0.03</Offset><Power>1 1.2 x</Power></SOPNode>\n"
        "   <SatNode><Saturation>0.8</Saturation></SatNode>\n"
        "  </ColorCorrection>\n"
        "  <ColorCorrection><SatNode><Saturation>0.1</Saturation></SatNode></ColorCorrection>\n"
        " </ColorDecision>\n"
        "</ColorDecisionList>\n");
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->GetEffectName().GetText(), "ASC-Combined");
    // Three each of slope, offset and power plus one saturation make 10, whether or not the text
    // gave them all.
    EXPECT_EQ(l->GetValueCount(), 10u);
    const SCdl v = Values(*l);
    EXPECT_EQ(v.slope[0], 1.1);
    EXPECT_EQ(v.slope[1], 0.9);
    EXPECT_EQ(v.slope[2], 1.0);  // missing: the identity
    EXPECT_EQ(v.offset[1], -0.02);
    EXPECT_EQ(v.power[1], 1.2);
    EXPECT_EQ(v.power[2], 1.0);  // unreadable: the identity
    EXPECT_EQ(v.saturation, 0.8);
    // The lower-case names find the same values that Values() asks for as slope.X and offset.Z.
    // The default text is the identity, 1 for slope and 0 for offset, and not the number that was
    // read.
    EXPECT_STREQ(l->FindValue("slope.x")->GetDefaultText().GetText(), "1");
    EXPECT_STREQ(l->FindValue("offset.z")->GetDefaultText().GetText(), "0");
}

// Tabs, line ends and trailing blanks separate numbers in real files; they
// must not turn a correction into the identity.
TEST(CDLReader, AnyWhitespaceSeparatesNumbers) {
    auto l = Read(
        "<ColorCorrection>\n"
        "  <SOPNode>\n"
        "    <Slope>\n      1.5\t0.5\r\n      2.0\n    </Slope>\n"
        "    <Offset> 0.1  0.2 0.3 </Offset>\n"
        "  </SOPNode>\n"
        "  <SatNode>\n    <Saturation>0.8 </Saturation>\n  </SatNode>\n"
        "</ColorCorrection>");
    ASSERT_NE(l, nullptr);
    const SCdl v = Values(*l);
    EXPECT_EQ(v.slope[0], 1.5);
    EXPECT_EQ(v.slope[1], 0.5);
    EXPECT_EQ(v.slope[2], 2.0);
    EXPECT_EQ(v.offset[2], 0.3);
    EXPECT_EQ(v.saturation, 0.8);
}

TEST(CDLReader, FailuresAndTheIdentity) {
    EXPECT_EQ(Read("no correction here"), nullptr);
    EXPECT_EQ(Read("<ColorCorrection><SatNode>"), nullptr);  // no end tag
    // The element name starts with ColorCorrection but goes on, so matching the tag by its prefix
    // alone would wrongly accept it.
    EXPECT_EQ(Read("<ColorCorrectionCollection></ColorCorrectionCollection>"), nullptr);
    EXPECT_EQ(Read("<ColorCorrection><a></b></ColorCorrection>"), nullptr);
    EXPECT_EQ(Read("/no/such/file.cdl"), nullptr);

    // An empty but closed correction is valid input: it yields a full storage of identity values,
    // unlike the failures above, which yield null.
    auto l = Read("<ColorCorrection></ColorCorrection>");
    ASSERT_NE(l, nullptr);
    const SCdl v = Values(*l);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v.slope[i], 1.0);
        EXPECT_EQ(v.offset[i], 0.0);
        EXPECT_EQ(v.power[i], 1.0);
    }
    EXPECT_EQ(v.saturation, 1.0);
    for (u32 i = 0; i < l->GetValueCount(); ++i) {
        // The fallback -1 equals none of the identity defaults, 0 and 1, so a value without a
        // readable number cannot pass as its default.
        const CVxValue& value = *l->GetValueAt(i);
        EXPECT_EQ(value.GetDouble(-1), value.GetDefaultDouble()) << value.GetName().GetText();
    }
}

// Each refusal keeps its reason; the place is the correction's start in the
// text as given (blank lines before it count).
TEST(CDLReader, RefusalsSayWhereAndWhy) {
    struct SCase {
        const char* what;
        const char* text;
        const char* message;
        const char* file;
        u32 line, column;
    } cases[] = {
        {"no correction", "\n\nno correction here\n", "No <ColorCorrection> element", "", 0, 0},
        {"not closed", "\n\n  <ColorCorrection><SatNode>\n", "The <ColorCorrection> element is not closed", "", 3, 3},
        {"does not parse", "<List>\n <ColorCorrection><a></b></ColorCorrection>", "The <ColorCorrection> element does not parse", "", 2, 2},
        {"missing file", "/no/such/file.cdl", "The CDL file cannot be read", "/no/such/file.cdl", 0, 0},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Read(c.text), nullptr) << c.what;
        const CVxError* e = CVxError::GetLastReadError();
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_STREQ(e->GetMessage().GetText(), c.message) << c.what;
        EXPECT_STREQ(e->GetFile().GetText(), c.file) << c.what;
        EXPECT_EQ(e->GetLine(), c.line) << c.what;
        EXPECT_EQ(e->GetColumn(), c.column) << c.what;
    }
    // A successful read must clear the error of the one before, or a caller would see a stale
    // reason.
    ASSERT_NE(Read("<ColorCorrection></ColorCorrection>"), nullptr);
    EXPECT_EQ(CVxError::GetLastReadError(), nullptr);
}

TEST(CDLReader, AnUpperCaseExtensionIsAFile) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/vxcdlXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/Grade.CDL";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<ColorCorrection id=\"a\"><SOPNode><Slope>2 2 2</Slope></SOPNode></ColorCorrection>\r\n", f);
    std::fclose(f);
    auto l = Read(path);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Values(*l).slope[1], 2.0);
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove(path.c_str());
    rmdir(dir);
}

#if VX_TEST_HAVE_OPENCOLORIO
// The same file through OpenColorIO's reader gives the same numbers.
TEST(CDLReader, AgreesWithOpenColorIO) {
    char dir[] = "/tmp/vxcdlXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/shot.cc";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ColorCorrection id=\"shot\">\n"
        "  <SOPNode>\n"
        "    <Slope>1.06\t0.97 1.02</Slope>\n"
        "    <Offset>\n      -0.011 0.004\n      0.02\n    </Offset>\n"
        "    <Power>0.95 1.0 1.07 </Power>\n"
        "  </SOPNode>\n"
        "  <SatNode>\n    <Saturation>0.85 </Saturation>\n  </SatNode>\n"
        "</ColorCorrection>\n",
        f);
    std::fclose(f);
    std::unique_ptr<CVxShaderParamStorage> ours(ReadCDL(path.c_str()));
    ASSERT_NE(ours, nullptr);
    OCIO_NAMESPACE::ConstCDLTransformRcPtr theirs;
    // OpenColorIO reports a bad file by throwing; catching it here puts its message into the test
    // failure.
    try {
        theirs = OCIO_NAMESPACE::CDLTransform::CreateFromFile(path.c_str(), "");
    } catch (const OCIO_NAMESPACE::Exception& e) {
        FAIL() << e.what();
    }
    double slope[3], offset[3], power[3];
    theirs->getSlope(slope);
    theirs->getOffset(offset);
    theirs->getPower(power);
    const SCdl v = Values(*ours);
    for (int i = 0; i < 3; ++i) {
        // Two independent parsers may round the last digit differently, so the numbers are
        // compared within 1e-12 and not for equality.
        EXPECT_NEAR(v.slope[i], slope[i], 1e-12) << i;
        EXPECT_NEAR(v.offset[i], offset[i], 1e-12) << i;
        EXPECT_NEAR(v.power[i], power[i], 1e-12) << i;
    }
    EXPECT_NEAR(v.saturation, theirs->getSat(), 1e-12);
    std::remove(path.c_str());
    rmdir(dir);
}
#endif

}  // namespace

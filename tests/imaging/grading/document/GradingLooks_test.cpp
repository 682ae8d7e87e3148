/*
 * Checks how grading documents are made from LUT bytes, camera LUT bytes, look text and CDL files,
 * how they are exported as cube or look text, and how parameters 1 and 14 swap files in and out.
 * Inputs are built in memory or written to a temporary folder, go through CGrading, and the result
 * is read back from the layers of the first keyframe. Tests that export create a recording render
 * service first, whose fields choose the baked lattice or make baking fail. Layer pointers point
 * into the document, so they are fetched again after a call that may change its layers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "RecordingRenderServices.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/document/VxLookFile.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"

#if defined(VX_TEST_HAVE_OPENCOLORIO)
#include <OpenColorIO/OpenColorIO.h>
#endif

using namespace Tintora;
using namespace Tintora::doctest;

namespace {

// Keyframe 0 is dereferenced without a check, so the document must already have an animation with
// at least one keyframe.
CVxGradingParamStorage& First(CGrading& g) { return *g.GetAnimation()->GetKeyframe(0); }

// The layers between the Preset group's markers.
std::vector<const CVxShaderParamStorage*> PresetLayers(CGrading& g) {
    // The marker positions are read by parameter number, so the layout is brought up to date
    // before they are asked for.
    g.UpdateParameterLayout();
    std::vector<const CVxShaderParamStorage*> out;
    // Both markers are left out: with markers at layers 9 and 12 the result is layers 10 and 11,
    // and with adjacent markers it is empty. The pointers are borrowed from keyframe 0 and must
    // not be kept across a change of its layers.
    for (u32 i = g.GetParameterLayer(14) + 1; i < g.GetParameterLayer(15); ++i) out.push_back(First(g).GetLayer(i));
    return out;
}

// The one "LUT" layer of the Preset group, or null.
const CVxShaderParamStorage* PresetLUTLayer(CGrading& g) {
    // The first match is returned, so a second "LUT" layer would go unnoticed here.
    for (const CVxShaderParamStorage* l : PresetLayers(g))
        if (l->GetEffectName() == "LUT") return l;
    return nullptr;
}

// ---- LUT gradings ----

TEST(GradingLooks, LUTDataBecomesTheLookOfANewDocument) {
    // The same bytes are loaded separately into a probe table, which gives the expected content
    // hash without relying on the document under test.
    const std::vector<u8> image = CubeImage(3, 0.5f);
    CVx3DLUT probe;
    ASSERT_TRUE(probe.LoadFromMemory(image.data(), image.size(), false, 0, false));
    const std::string hash = probe.GetContentHashText().GetText();

    // Without a name the table is called after its content, "LUT: " plus the hash text. The 32
    // characters checked below are two for each of the 16 hash bytes.
    DocPtr unnamed(CGrading::CreateFromLUTData(image.data(), u32(image.size()), CVxString()));
    ASSERT_NE(unnamed, nullptr);
    ASSERT_EQ(unnamed->GetLUTs().GetCount(), 1u);
    EXPECT_EQ(std::string(unnamed->GetLUTs().GetHead()->pData->GetFilename().GetText()), "LUT: " + hash);
    EXPECT_EQ(hash.size(), 32u);
    EXPECT_EQ(unnamed->GetLUTDependency(), 2u);
    EXPECT_TRUE(unnamed->HaveEmbeddedLUTsChanged());
    EXPECT_TRUE(First(*unnamed).HasKvColorGroup());
    const CVxShaderParamStorage* layer = PresetLUTLayer(*unnamed);
    ASSERT_NE(layer, nullptr);
    // The layer refers to its table by name, so this text has to match the file name of the table
    // in the document's LUT list.
    EXPECT_EQ(std::string(layer->FindValue("LUT")->GetString().GetText()), "LUT: " + hash);

    // The same bytes with a name keep that name, and the dependency value becomes 1 instead of 2.
    DocPtr named(CGrading::CreateFromLUTData(image.data(), u32(image.size()), "Day.cube"));
    ASSERT_NE(named, nullptr);
    EXPECT_STREQ(named->GetLUTs().GetHead()->pData->GetFilename().GetText(), "Day.cube");
    EXPECT_EQ(named->GetLUTDependency(), 1u);

    // A built-in look is kept by its name and holds no table.
    u8 raw[16];
    // The look is registered under the content hash of the image, so the creator can recognise the
    // bytes whatever name is passed with them.
    std::memcpy(raw, probe.GetContentHash(), 16);
    CGrading::AddBuiltInLook("Tintora Night.vtx", raw);
    DocPtr builtIn(CGrading::CreateFromLUTData(image.data(), u32(image.size()), "ignored"));
    // The list of built-in looks is shared by all documents. It is emptied before the first
    // ASSERT, because a failing ASSERT leaves the test at once and would hand the entry on to
    // later tests.
    CGrading::ClearBuiltInLooks();
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(builtIn->GetLUTs().GetCount(), 0u);
    EXPECT_STREQ(PresetLUTLayer(*builtIn)->FindValue("LUT")->GetString().GetText(), "Tintora Night.vtx");

    // Bytes that are no LUT and a null pointer of size 0 both give a null document.
    const u8 junk[8] = {1, 2, 3};
    EXPECT_EQ(CGrading::CreateFromLUTData(junk, sizeof junk, CVxString()), nullptr);
    EXPECT_EQ(CGrading::CreateFromLUTData(nullptr, 0, CVxString()), nullptr);
}

// Builds a camera LUT image: big-endian header fields, then n × n × n samples of three 16-bit
// values from dataOffset on. The defaults give a valid image, which the tests then damage one
// field at a time.
std::vector<u8> CameraLUT(u32 n, u32 dataOffset, u32 code = 1000, f32 scale = 2.0f, f32 offset = 0.25f) {
    // The header is written in place up to byte 25, so dataOffset must be at least 26. Header
    // bytes not set below stay zero.
    std::vector<u8> out(dataOffset, 0);
    auto be32 = [&](size_t at, u32 v) {
        for (u32 b = 0; b < 4; ++b) out[at + b] = u8(v >> (24 - 8 * b));
    };
    // The bits of the float are copied into an integer first, so that be32 can fix the byte order
    // whatever the host uses.
    auto bef = [&](size_t at, f32 f) {
        u32 v;
        std::memcpy(&v, &f, 4);
        be32(at, v);
    };
    be32(0, dataOffset);
    std::memcpy(&out[4], "ALOK", 4);
    be32(12, code);
    bef(16, scale);
    bef(20, offset);
    out[24] = u8(n >> 8);
    out[25] = u8(n);
    // Sample (r, g, b) holds (r, g, b) + 10 × the index, red slowest.
    u32 index = 0;
    // Adding ten times the index makes samples tell their position. For n = 2, (1, 0, 1) has index
    // 5 and holds 51, 50, 51, so a wrong axis order shows up in the values.
    for (u32 r = 0; r < n; ++r)
        for (u32 g = 0; g < n; ++g)
            for (u32 b = 0; b < n; ++b, ++index)
                for (u32 v : {r, g, b}) {
                    // Two bytes are stored, high byte first, so the value must stay below 65536.
                    // For n = 2 the largest is 1 + 70 = 71.
                    const u32 s = v + 10 * index;
                    out.push_back(u8(s >> 8));
                    out.push_back(u8(s));
                }
    return out;
}

f32 LE32F(const u8* p) {
    // Assembling the value byte by byte reads little-endian data correctly on any host, and needs
    // no alignment of p.
    u32 v = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
    f32 f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Converts a 2 × 2 × 2 table and checks the bytes directly, then through the normal loader, and
// last goes through damaged images that must be refused.
TEST(GradingLooks, CameraLUTsConvertToVTX3) {
    const std::vector<u8> two = CameraLUT(2, 29);
    u8* image = nullptr;
    u32 size = 0;
    ASSERT_TRUE(CGrading::CameraLUTToVTX3(two.data(), u32(two.size()), &image, &size));
    // The converter hands over an array that the caller must delete, so it gets an owner before
    // the first ASSERT that could leave the test.
    std::unique_ptr<u8[]> owned(image);
    // 40 bytes of header plus 8 entries of three 4-byte floats, 40 + 96 = 136.
    ASSERT_EQ(size, 136u);
    EXPECT_EQ(std::memcmp(image, "VTX3", 4), 0);
    EXPECT_EQ(image[4], 2);
    EXPECT_EQ(image[8], 3);
    EXPECT_EQ(image[12], 0);
    EXPECT_EQ(LE32F(image + 16), 0.0f);
    EXPECT_EQ(LE32F(image + 28), 1.0f);
    // Entry (r=1, g=0, b=0) comes second (red fastest) from source index 4.
    const u8* e = image + 40 + 12;
    // A sample is divided by the code value, multiplied by the scale and then shifted by the
    // offset: red is 41 / 1000 × 2 + 0.25 = 0.332, green 40 / 1000 × 2 + 0.25 = 0.33.
    EXPECT_FLOAT_EQ(LE32F(e), f32((1 + 40) / 1000.0 * 2.0 + 0.25));
    EXPECT_FLOAT_EQ(LE32F(e + 4), f32((0 + 40) / 1000.0 * 2.0 + 0.25));
    // And it loads as a table whose entry (0, 0, 1) is source index 1.
    CVx3DLUT lut;
    ASSERT_TRUE(lut.LoadFromMemory(image, size, false, 0, false));
    // Source index 1 is (0, 0, 1), whose blue sample is 1 + 10 = 11, giving 11 / 1000 × 2 + 0.25 =
    // 0.272.
    EXPECT_FLOAT_EQ(lut.GetEntry(0, 0, 1)[2], f32((1 + 10) / 1000.0 * 2.0 + 0.25));
    // Code value 0 counts as 1.
    const std::vector<u8> zero = CameraLUT(2, 29, 0, 1.0f, 0.0f);
    u8* z = nullptr;
    ASSERT_TRUE(CGrading::CameraLUTToVTX3(zero.data(), u32(zero.size()), &z, &size));
    std::unique_ptr<u8[]> ownedZ(z);
    // With scale 1 and offset 0 the sample comes through as 41 / 1 = 41, which a float holds
    // exactly.
    EXPECT_EQ(LE32F(z + 40 + 12), 41.0f);

    std::vector<u8> n255 = CameraLUT(2, 29);
    n255[24] = 0;
    n255[25] = 255;
    std::vector<u8> n1 = CameraLUT(2, 29);
    n1[25] = 1;
    std::vector<u8> magic = CameraLUT(2, 29);
    magic[7] = 'X';
    std::vector<u8> offset28 = CameraLUT(2, 29);
    // With the offset at 28 the 77-byte image would still have room for its 48 bytes of samples,
    // so it is the lower limit of 29 that refuses it.
    offset28[3] = 28;
    std::vector<u8> offsetHigh = CameraLUT(2, 29);
    // The offset becomes 77 - 29 = 48, which leaves 29 bytes where the samples need 48.
    offsetHigh[3] = u8(offsetHigh.size() - 29);
    std::vector<u8> hugeOffset = CameraLUT(2, 29);
    // Setting the top byte of the big-endian offset gives 0xFF00001D, far beyond the 77 bytes.
    hugeOffset[0] = 0xFF;
    const std::vector<u8> full = CameraLUT(2, 29);
    // Exactly 29 + 48 = 77 bytes are needed, so 76 must already fail.
    const std::vector<u8> shortData(full.begin(), full.end() - 1);
    struct SCase {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {{"N = 255", n255},
                 {"N = 1", n1},
                 {"wrong magic", magic},
                 {"data offset 28", offset28},
                 {"offset too high", offsetHigh},
                 {"offset past everything", hugeOffset},
                 {"one byte short", shortData},
                 {"29 bytes", std::vector<u8>(full.begin(), full.begin() + 29)}};
    for (const SCase& c : cases) {
        // The outputs start with values other than null and 0, so the checks below prove that a
        // failed call resets them. The pointer is only compared.
        u8* out = reinterpret_cast<u8*>(1);
        u32 outSize = 7;
        EXPECT_FALSE(CGrading::CameraLUTToVTX3(c.bytes.data(), u32(c.bytes.size()), &out, &outSize)) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_EQ(outSize, 0u) << c.what;
        EXPECT_EQ(CGrading::CreateFromCameraLUTData(c.bytes.data(), u32(c.bytes.size())), nullptr) << c.what;
    }
    // Null data is refused even with a size other than 0. The first buffer is still freed by its
    // owner, so image may be reused as an output here.
    EXPECT_FALSE(CGrading::CameraLUTToVTX3(nullptr, 100, &image, &size));

    // Camera data comes without a name, and the dependency value is 2 as for unnamed LUT data.
    DocPtr g(CGrading::CreateFromCameraLUTData(two.data(), u32(two.size())));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetLUTDependency(), 2u);
}

// ---- cube export ----

std::vector<std::string> CRLFLines(const std::string& text) {
    // Splits at CR LF pairs. A last line without one gets a visible mark, so "a\r\nb" gives "a"
    // and "b<no line end>" and fails a comparison, while a text ending in CR LF adds no empty
    // line.
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at) + "<no line end>");
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

TEST(GradingLooks, AnIdentityExportsAsAPlainCube) {
    // Declared before the document and so destroyed after it. It isn't passed on explicitly, yet
    // its fields steer what the export gets.
    testrender::CRecordingServices services;
    DocPtr g(CGrading::Create(3));
    CVxString cube;
    g->ExportCube(cube, 2, 0.0);
    const std::vector<std::string> lines = CRLFLines(cube.GetText());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "LUT_3D_SIZE 2");
    EXPECT_EQ(lines[1], "0.000000 0.000000 0.000000");
    EXPECT_EQ(lines[2], "1.000000 0.000000 0.000000");  // red fastest
    EXPECT_EQ(lines[3], "0.000000 1.000000 0.000000");
    EXPECT_EQ(lines[8], "1.000000 1.000000 1.000000");
    // Every engine made for the export must have been deleted again when it returns.
    EXPECT_EQ(services.enginesMade, services.enginesDeleted);

    // No lattice, no text.
    services.failBakes = true;
    // The string still holds the text of the successful export, so finding it empty proves that a
    // failed export clears it.
    g->ExportCube(cube, 2, 0.0);
    EXPECT_TRUE(cube.IsEmpty());
    services.failBakes = false;
    for (u32 n : {0u, 1u}) {
        g->ExportCube(cube, n, 0.0);
        EXPECT_TRUE(cube.IsEmpty()) << n;
    }
}

// The entries are written exactly as "%.6f" writes them, whatever the value.
TEST(GradingLooks, CubeEntriesAreFormattedAsTheCLibraryFormatsThem) {
    testrender::CRecordingServices services;
    // Picked for the hard cases of "%.6f": signed zeros, values close to half of the last decimal,
    // the largest and smallest magnitudes, infinities and NaN.
    std::vector<f32> values = {0.0f,       -0.0f,         1.0f,
                               -1.0f,      0.5f,          1e-7f,
                               -1e-7f,     4.9999997e-7f, 5e-7f,
                               1.5e-6f,    2.5e-6f,       0.1234565f,
                               0.9999995f, -0.9999995f,   123456.789f,
                               8.5e-7f,    3.4028235e38f, -3.4028235e38f,
                               9.0e15f,    1.0e13f,       1.17549435e-38f,
                               1e-45f,     INFINITY,      -INFINITY,
                               NAN};
    // And a spread of ordinary and awkward values.
    u32 bits = 0x3e800000u;
    for (u32 i = 0; i < 4000; ++i) {
        // Unsigned overflow wraps, so the sequence is the same on each run. Its bit patterns are
        // read as floats to reach all magnitudes.
        bits = bits * 1664525u + 1013904223u;
        f32 f;
        std::memcpy(&f, &bits, 4);
        // Patterns that are infinite or NaN are dropped here; the list above already has one of
        // each kind.
        if (std::isfinite(f)) values.push_back(f);
        values.push_back(f32(i) / 3999.0f);
    }
    while (values.size() % 3) values.push_back(0.25f);
    // The list replaces the baked result. It was padded to whole triples because each cube line
    // takes three values.
    services.lattice = values;
    const u32 n = 17;  // 4913 entries hold every value at least once
    // The list holds at most 25 + 2 × 4000 = 8025 values and the cube has room for 4913 × 3 =
    // 14739.
    ASSERT_GE(u64(n) * n * n * 3, values.size());
    DocPtr g(CGrading::Create(3));
    CVxString cube;
    g->ExportCube(cube, n, 0.0);
    const std::vector<std::string> lines = CRLFLines(cube.GetText());
    ASSERT_EQ(lines.size(), u64(n) * n * n + 1);
    for (size_t e = 0; e * 3 < values.size(); ++e) {
        // The largest float prints 39 digits before the point, so three numbers with signs,
        // decimals and separators fit easily.
        char expected[1200];
        std::snprintf(expected, sizeof expected, "%.6f %.6f %.6f", values[3 * e], values[3 * e + 1], values[3 * e + 2]);
        ASSERT_EQ(lines[1 + e], expected) << "entry " << e;
    }
}

TEST(GradingLooks, AnExportedCubeReadsBackToTheSameValues) {
    testrender::CRecordingServices services;
    DocPtr g(CGrading::Create(3));
    CVxGradingAnimation& a = *g->GetAnimation();
    AddGain(*a.GetKeyframe(0), 0.8);
    // The second keyframe has a clearly different gain. At time 5 a linear blend would give 0.5,
    // so the 0.8 expected below shows that the first keyframe alone is used.
    AddKeyframe(a, 10.0)->GetLayerForWrite(0)->SetDouble("Gain", 0.2, "1");
    // Only the keyframe in force is baked, not the blend towards the next.
    CVxString cube;
    g->ExportCube(cube, 5, 5.0);
    CVx3DLUT lut;
    ASSERT_TRUE(lut.Parse(cube.GetText(), cube.GetLength(), false, 0, false));
    ASSERT_EQ(lut.GetSize(), 5u);
    f64 worst = 0;
    for (u32 b = 0; b < 5; ++b)
        for (u32 gr = 0; gr < 5; ++gr)
            for (u32 r = 0; r < 5; ++r) {
                const f32* e = lut.GetEntry(r, gr, b);
                const u32 in[3] = {r, gr, b};
                // Input steps are quarters, so in = 1 should read 0.8 × 1 / 4 = 0.2. Six decimals
                // in the text cost up to 0.0000005, which the limit of 1e-6 below allows for.
                for (u32 c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(e[c] - f64(f32(0.8 * in[c] / 4))));
            }
    EXPECT_LT(worst, 1e-6);

#if defined(VX_TEST_HAVE_OPENCOLORIO)
    namespace OCIO = OCIO_NAMESPACE;
    // Where OpenColorIO is available, the same text is also read by an independent implementation,
    // which takes it from a file.
    CTempFolder folder;
    const std::string path = folder.Write("export.cube", std::string(cube.GetText()));
    auto file = OCIO::FileTransform::Create();
    file->setSrc(path.c_str());
    file->setInterpolation(OCIO::INTERP_LINEAR);
    // OpenColorIO caches loaded files, so the caches are cleared to make sure that this export is
    // what gets read.
    OCIO::ClearAllCaches();
    OCIO::ConstCPUProcessorRcPtr cpu = OCIO::Config::CreateRaw()->getProcessor(file)->getDefaultCPUProcessor();
    // 0.6 lies between the lattice points 0.5 and 0.75. A gain is linear, so interpolation gives
    // 0.4 + 0.4 × 0.2 = 0.48, the same as 0.8 × 0.6.
    for (f32 x : {0.0f, 0.25f, 0.6f, 1.0f}) {
        f32 p[3] = {x, 1.0f - x, 0.5f};
        cpu->applyRGB(p);
        EXPECT_NEAR(p[0], 0.8f * x, 1e-5f) << x;
        EXPECT_NEAR(p[1], 0.8f * (1.0f - x), 1e-5f) << x;
        EXPECT_NEAR(p[2], 0.4f, 1e-5f) << x;
    }
#endif
}

TEST(GradingLooks, TheLookTextFollowsTheTime) {
    testrender::CRecordingServices services;
    DocPtr g(CGrading::Create(3));
    CVxGradingAnimation& a = *g->GetAnimation();
    AddGain(*a.GetKeyframe(0), 0.8);
    AddKeyframe(a, 10.0)->GetLayerForWrite(0)->SetDouble("Gain", 0.2, "1");
    const std::string early = g->GetLookXMLAt(0.0).GetText();
    EXPECT_NE(early.find("<size>\"8\"</size>"), std::string::npos);
    EXPECT_NE(early.find("0.8"), std::string::npos);
    // Taken after the first request, so an unchanged count after the second one shows that nothing
    // was baked again.
    const u32 bakes = services.bakes;
    EXPECT_EQ(std::string(g->GetLookXMLAt(0.0).GetText()), early);
    EXPECT_EQ(services.bakes, bakes);  // cached at the same time
    EXPECT_NE(std::string(g->GetLookXMLAt(10.0).GetText()).find("0.2"), std::string::npos);
    // A definition in between does not leave its text as the look.
    Definition(*g);
    // The last look asked for was the one at time 10, so this also checks that going back in time
    // doesn't return that text.
    EXPECT_EQ(std::string(g->GetLookXMLAt(0.0).GetText()), early);
}

// ---- creators from looks and CDL ----

const char* kCDL =
    "<ColorDecisionList><ColorDecision><ColorCorrection><SOPNode><Slope>1.1 0.9 1.0</Slope><Offset>0.01 0 0</Offset>"
    "<Power>1 1 1</Power></SOPNode><SatNode><Saturation>0.8</Saturation></SatNode></ColorCorrection></ColorDecision>"
    "</ColorDecisionList>\n";

TEST(GradingLooks, LooksAndCDLFilesBecomeDocuments) {
    testrender::CRecordingServices services;
    GradingPtrForTest plain(new CVxGradingParamStorage);
    AddGain(*plain, 1.5);
    CVxString lookText;
    WriteLookXML(*plain, lookText, nullptr, 0);

    // Starts as true, the opposite of the expected result, so the check below shows that the
    // creator really wrote it.
    bool full = true;
    // The text supplies the look and the path supplies its name: the folder is dropped but the
    // extension stays, giving "Warm Sun.look".
    DocPtr fromLook(CGrading::CreateFromLookXML(lookText, "/looks/Warm Sun.look", &full));
    ASSERT_NE(fromLook, nullptr);
    EXPECT_FALSE(full);
    ASSERT_TRUE(First(*fromLook).HasKvColorGroup());
    bool foundGain = false, foundName = false;
    for (const CVxShaderParamStorage* l : PresetLayers(*fromLook)) {
        foundGain = foundGain || l->GetEffectName() == "Gain";
        foundName = foundName || l->GetCustomName() == "Warm Sun.look";
    }
    EXPECT_TRUE(foundGain);
    EXPECT_TRUE(foundName);

    // A whole graded template is the document's keyframe as it is.
    DocPtr graded(CGrading::Create(3));
    // A value other than the default is set, so that it can be recognised after the trip through
    // the text.
    graded->SetDoubleParameter(4, 2.0);
    CVxString fullText;
    WriteLookXML(First(*graded), fullText, nullptr, 0);
    DocPtr fromFull(CGrading::CreateFromLookXML(fullText, "x.look", &full));
    ASSERT_NE(fromFull, nullptr);
    EXPECT_TRUE(full);
    EXPECT_EQ(fromFull->GetDoubleParameter(4), 2.0);
    EXPECT_EQ(First(*fromFull).GetLayerCount(), 27u);

    // A look without layers gives no document.
    EXPECT_EQ(CGrading::CreateFromLookXML("<look></look>", "x.look", &full), nullptr);

    CTempFolder folder;
    const std::string cdl = folder.Write("shot.cdl", std::string(kCDL));
    DocPtr fromCDL(CGrading::CreateFromCDLFile(cdl.c_str()));
    ASSERT_NE(fromCDL, nullptr);
    bool asc = false;
    // The first slope number in kCDL, 1.1, has to arrive in "slope.x" unchanged.
    for (const CVxShaderParamStorage* l : PresetLayers(*fromCDL))
        if (l->GetEffectName() == "ASC-Combined") asc = l->FindValue("slope.x")->GetDouble(0) == 1.1;
    EXPECT_TRUE(asc);
    EXPECT_EQ(CGrading::CreateFromCDLFile((folder.Path() + "/none.cdl").c_str()), nullptr);
    // A folder is refused in the same way as a missing file.
    EXPECT_EQ(CGrading::CreateFromCDLFile(folder.Path().c_str()), nullptr);
}

// ---- file parameters ----

TEST(GradingLooks, TheInputLUTParameter) {
    CTempFolder folder;
    const std::string lutPath = folder.Write("in.vtx", CubeImage(2, 0.5f));
    const std::string cdlPath = folder.Write("grade.cdl", std::string(kCDL));
    DocPtr g(CGrading::Create(3));
    AddKeyframe(*g->GetAnimation(), 4.0);

    // The second keyframe was added beforehand so that the change can be seen in both. The
    // "NoEmbed:" prefix is cut from the stored path and turns up as "__Embed" being "0".
    ASSERT_EQ(g->SetFileParameter(1, CVxString("NoEmbed:") + lutPath.c_str(), true), 1);
    const CVxShaderParamStorage* input = First(*g).GetLayer(g->GetParameterLayer(1));
    EXPECT_STREQ(input->FindValue("LUT")->GetString().GetText(), lutPath.c_str());
    EXPECT_STREQ(input->FindValue("__Embed")->GetString().GetText(), "0");
    EXPECT_FALSE(g->HaveEmbeddedLUTsChanged());
    CVxString current;
    g->GetFileParameter(current, 1);
    EXPECT_STREQ(current.GetText(), lutPath.c_str());
    // The later keyframe carries the same input layer.
    EXPECT_STREQ(g->GetAnimation()->GetKeyframe(1)->GetLayer(g->GetParameterLayer(1))->FindValue("LUT")->GetString().GetText(),
                 lutPath.c_str());

    // The same file again (here without the prefix): done, only "__Embed" changes.
    EXPECT_EQ(g->SetFileParameter(1, lutPath.c_str(), true), 1);
    input = First(*g).GetLayer(g->GetParameterLayer(1));
    EXPECT_STREQ(input->FindValue("__Embed")->GetString().GetText(), "1");
    // Switching "__Embed" on for the same file doesn't count as a change of the embedded LUTs.
    EXPECT_FALSE(g->HaveEmbeddedLUTsChanged());

    ASSERT_EQ(g->SetFileParameter(1, cdlPath.c_str(), true), 1);
    // The layer is fetched again, since the new file changes its effect from "LUT" to
    // "ASC-Combined". The CDL numbers become layer values, while "LUT" still keeps the path.
    input = First(*g).GetLayer(g->GetParameterLayer(1));
    EXPECT_STREQ(input->GetEffectName().GetText(), "ASC-Combined");
    EXPECT_EQ(input->FindValue("slope.x")->GetDouble(0), 1.1);
    EXPECT_EQ(input->FindValue("saturation")->GetDouble(0), 0.8);
    EXPECT_STREQ(input->FindValue("LUT")->GetString().GetText(), cdlPath.c_str());
    EXPECT_STREQ(input->FindValue("__Embed")->GetString().GetText(), "1");
    EXPECT_TRUE(g->HaveEmbeddedLUTsChanged());

    // Back to a LUT file: a "LUT" layer without the CDL values.
    ASSERT_EQ(g->SetFileParameter(1, lutPath.c_str(), true), 1);
    input = First(*g).GetLayer(g->GetParameterLayer(1));
    EXPECT_STREQ(input->GetEffectName().GetText(), "LUT");
    EXPECT_EQ(input->FindValue("slope.x"), nullptr);
    EXPECT_EQ(input->FindValue("saturation"), nullptr);

    // The path is valid, so the 0 comes from the parameter: 2 doesn't take a file. The next call
    // has the right parameter but a missing file.
    EXPECT_EQ(g->SetFileParameter(2, lutPath.c_str(), true), 0);
    EXPECT_EQ(g->SetFileParameter(1, (folder.Path() + "/missing.cdl").c_str(), true), 0);
}

TEST(GradingLooks, TheCreativeLookParameter) {
    testrender::CRecordingServices services;
    CTempFolder folder;
    GradingPtrForTest look(new CVxGradingParamStorage);
    AddGain(*look, 1.5);
    CVxString lookText;
    WriteLookXML(*look, lookText, nullptr, 0);
    const std::string lookPath = folder.Write("Golden Hour.look", std::string(lookText.GetText()));
    const std::string lutPath = folder.Write("creative.vtx", CubeImage(2, 0.7f));
    DocPtr g(CGrading::Create(3));

    // "*" stands for no look: an empty path is already the state.
    g->EnsureColorGroup();
    const u32 before = First(*g).GetLayerCount();
    EXPECT_EQ(g->SetFileParameter(14, CVxString(), false), 1);
    EXPECT_EQ(First(*g).GetLayerCount(), before);
    // Starts with text in it, so the empty result proves that the getter clears the string.
    CVxString current("x");
    g->GetFileParameter(current, 14);
    EXPECT_TRUE(current.IsEmpty());

    ASSERT_EQ(g->SetFileParameter(14, lookPath.c_str(), false), 1);
    std::vector<const CVxShaderParamStorage*> layers = PresetLayers(*g);
    ASSERT_FALSE(layers.empty());
    bool named = false;
    // Here the layer name loses the extension as well, unlike in CreateFromLookXML, while the
    // parameter itself returns the full path.
    for (const CVxShaderParamStorage* l : layers) named = named || l->GetCustomName() == "Golden Hour";
    EXPECT_TRUE(named);
    g->GetFileParameter(current, 14);
    EXPECT_STREQ(current.GetText(), lookPath.c_str());

    // The same look again (the file name is what counts): done, nothing rebuilt.
    const u32 withLook = First(*g).GetLayerCount();
    const CVxShaderParamStorage* firstLookLayer = layers[0];
    // Nothing was written at this path, yet the call succeeds, because the matching file name ends
    // it early. The unchanged count and the same layer pointer show that no layer was replaced.
    EXPECT_EQ(g->SetFileParameter(14, ("/elsewhere/" + std::string("Golden Hour.look")).c_str(), false), 1);
    EXPECT_EQ(First(*g).GetLayerCount(), withLook);
    EXPECT_EQ(PresetLayers(*g)[0], firstLookLayer);

    ASSERT_EQ(g->SetFileParameter(14, lutPath.c_str(), false), 1);
    const CVxShaderParamStorage* lutLayer = PresetLUTLayer(*g);
    ASSERT_NE(lutLayer, nullptr);
    EXPECT_STREQ(lutLayer->FindValue("LUT")->GetString().GetText(), lutPath.c_str());
    // The LUT takes the place of the look, and its table is the single one in the document.
    ASSERT_EQ(g->GetLUTs().GetCount(), 1u);

    // An empty path removes the look.
    ASSERT_EQ(g->SetFileParameter(14, CVxString(), false), 1);
    EXPECT_TRUE(PresetLayers(*g).empty());

    // Names that must not be read: they fail and load nothing.
    const std::string sub = folder.Write("looks.look", std::string("<look></look>"));
    for (const std::string& p :
         {std::string("../../etc/passwd.look"), folder.Path() + "/none.look", folder.Path(), sub, std::string("../../../../etc/hosts")}) {
        // The group was emptied above, so any layer found after a refused call would have come
        // from that call.
        EXPECT_EQ(g->SetFileParameter(14, p.c_str(), true), 0) << p;
        EXPECT_TRUE(PresetLayers(*g).empty()) << p;
    }
}

}  // namespace

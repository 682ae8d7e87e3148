// Colour transformations: the text formats, tables and curves, and errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "LUTTestSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/luts/VxColorTransformation.h"
#include "imaging/script/VxScriptParser.h"
#include "imaging/storage/VxGlobalSettings.h"

namespace {

// Owns the first share of a new transform and releases it at the end of the scope. A copy would
// release the same share twice, so the helpers take it by reference.
struct STransform {
    CVxColorTransformation* p = new CVxColorTransformation;
    ~STransform() { p->Release(); }
    CVxColorTransformation* operator->() const { return p; }
};

// Turns a 10-bit code into the curve's 0 to 1 position, so code 685 is read at 685 / 1023, about
// 0.67.
f64 At(const STransform& t, u32 channel, f64 code) { return t->GetCurve(channel)->Evaluate(code / 1023.0); }

// The last argument tells Load that the string is the content itself and not a file name.
bool LoadText(const STransform& t, const std::string& text, CVxError** error = nullptr) {
    return t->Load(CVxString(text.c_str()), error, true, true);
}

TEST(ColorTransformationLog, ParametersBuildTheFilmCurve) {
    STransform t;
    // Only the display gamma is given, so the black point 95 and the white point 685 checked below
    // come from the defaults.
    ASSERT_TRUE(LoadText(t, "GammaDisplay 1.7\n"));
    for (u32 c = 0; c < 3; ++c) {
        EXPECT_DOUBLE_EQ(At(t, c, 685), 1.0);
        EXPECT_DOUBLE_EQ(At(t, c, 95), 0.0);
        EXPECT_DOUBLE_EQ(At(t, c, 900), 1.0);  // SoftClip 0: everything above white is white
    }
    // A soft clip bends the curve below white: code 685 no longer reaches 1, and only the top code
    // 1023 does. The text also shows that a name and its value may be joined by "=" or by a space.
    ASSERT_TRUE(LoadText(t, "SoftClip = 50\nReferenceWhite=685"));
    EXPECT_LT(At(t, 0, 685), 1.0);
    EXPECT_DOUBLE_EQ(At(t, 0, 1023), 1.0);

    // The bypass wins over the other parameters, so the curve is the identity whatever gamma and
    // black say.
    ASSERT_TRUE(LoadText(t, "BypassLUT yes\nGammaLog 9\nReferenceBlack 300"));
    for (f64 x : {0.0, 0.3, 1.0}) EXPECT_NEAR(t->GetCurve(1)->Evaluate(x), x, 1e-12);

    // Values that would give an infinite gain are not log parameters.
    for (const char* text : {"ReferenceBlack 685\nReferenceWhite 685", "GammaLog 0", "GammaDisplay 0", "GammaDisplay -1", "Gamma 2"}) {
        // A new object for each text keeps one case from seeing what an earlier one left behind.
        STransform u;
        EXPECT_FALSE(u->ReadLogParameters(text)) << text;
    }
}

TEST(ColorTransformationTables, ChannelTableAndTriples) {
    // One channel of 1024 values feeds all three curves, and the line starting with "#" is
    // skipped.
    std::string table = "# header\nLUT: 1 1024\n";
    for (int i = 0; i < 1024; ++i) table += std::to_string(i) + "\n";
    STransform t;
    ASSERT_TRUE(LoadText(t, table));
    for (u32 c = 0; c < 3; ++c) {
        ASSERT_EQ(t->GetCurve(c)->GetKeyCount(), 1024u);
        EXPECT_DOUBLE_EQ(t->GetCurve(c)->Evaluate(512.0 / 1023), 512.0 / 1023);
    }
    // Three channels of 1024 entries need 3072 values, so two are refused instead of being padded.
    EXPECT_FALSE(LoadText(t, "LUT: 3 1024\n1\n2\n"));

    std::string triples;
    // Row k holds k, 1023 - k and k / 2, parted by a space and a tab to cover both separators.
    // Green at row 10 is 1013, so its key is 1013 / 1023 at time 10 / 1023.
    for (int k = 0; k < 1024; ++k) triples += std::to_string(k) + " " + std::to_string(1023 - k) + "\t" + std::to_string(k / 2) + "\n";
    ASSERT_TRUE(LoadText(t, triples));
    f64 value = 0, time = 0;
    t->GetCurve(1)->GetKey(10, &value, &time);
    EXPECT_DOUBLE_EQ(time, 10.0 / 1023);
    EXPECT_DOUBLE_EQ(value, 1013.0 / 1023);
    // The second row is one value short, which fails the whole text.
    EXPECT_FALSE(LoadText(t, "1 2 3\n4 5\n"));
}

TEST(ColorTransformationLookup, CurveExpressions) {
    STransform t;
    ASSERT_TRUE(LoadText(t,
                         "Lookup(ignored, LinearV(0, 1, 0@0, 1@1), StepV(7, 0, 0@0, 1@0.5), "
                         "Hermite(0, (0, 50, 50)@0, (1, 0, 0)@1), CSpline(2, 0@0, 1@1))"));
    // The four expressions after the ignored name become curves 0 to 3 in the order written, and
    // each key is written as value@time.
    const CVxAnimation* red = t->GetCurve(0);
    EXPECT_EQ(red->GetInterpolation(), CVxAnimation::kLinear);
    EXPECT_EQ(red->GetExtrapolation(), CVxAnimation::kSlope);
    EXPECT_EQ(red->GetKeyCount(), 2u);
    EXPECT_EQ(t->GetCurve(1)->GetInterpolation(), CVxAnimation::kStep);
    // A step curve holds its last key, so 0.4 still gives the 0 set at time 0 and not the 1 set at
    // 0.5.
    EXPECT_EQ(t->GetCurve(1)->Evaluate(0.4), 0.0);
    f64 in = 0, out = 0;
    // A key in brackets carries its value and its two tangents; only the outgoing one is read
    // here.
    t->GetCurve(2)->GetKey(0, nullptr, nullptr, &in, &out);
    EXPECT_NEAR(out, 1.0, 1e-12);  // 50 -> tan(pi/4)
    EXPECT_EQ(t->GetCurve(3)->GetExtrapolation(), CVxAnimation::kRepeat);
    for (const char* bad : {"Lookup(x, Linear(0, (1)@0, 1@1), Linear(0, 0@0), Linear(0, 0@0), Linear(0, 0@0))",
                            "Lookup(x, Cubic(0, 0@0), Linear(0, 0@0), Linear(0, 0@0), Linear(0, 0@0))",
                            "Lookup(x, Linear(5, 0@0), Linear(0, 0@0), Linear(0, 0@0), Linear(0, 0@0))",
                            "Lookup(x, Linear(0, 0@0), Linear(0, 0@0), Linear(0, 0@0)"}) {
        STransform u;
        // The texts fail in turn for a bracketed key with a single number, an unknown curve name,
        // a first number of 5 and a missing closing bracket.
        EXPECT_FALSE(u->ReadLookup(bad)) << bad;
    }
}

TEST(ColorTransformationScript, CompilesExactlyTheSectionBody) {
    STransform t;
    // Text after the closing tag would not compile: only the body is read.
    ASSERT_TRUE(LoadText(t, "<QUORANScript>\nred = in * 0.5;\ngreen = 1 - in;\nblue = in;\n</QUORANScript>\n) trailing"));
    ASSERT_TRUE(t->HasScript());
    // In each line "in" is that channel's own input: red is 0.5 * 0.5, green is 1 - 0.25 and blue
    // passes 1 through.
    f32 px[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    ASSERT_TRUE(t->Apply(px, 1));
    EXPECT_FLOAT_EQ(px[0], 0.25f);
    EXPECT_FLOAT_EQ(px[1], 0.75f);
    EXPECT_FLOAT_EQ(px[2], 1.0f);
    EXPECT_FLOAT_EQ(px[3], 0.0f);  // "alpha" is always declared: a script that never sets it gives 0
    // The opening tag need not match the closing one, and this second spelling of the closing tag
    // is accepted too.
    ASSERT_TRUE(LoadText(t, "<s>red = in; green = in; blue = in * in;</QUORANcript>"));
    // Fill writes three floats for each of three evenly spaced inputs 0, 0.5 and 1. Index 5 is
    // blue at 0.5, so 0.25, and index 8 is blue at 1.
    f32 rgb[9];
    ASSERT_TRUE(t->Fill(rgb, 3));
    EXPECT_FLOAT_EQ(rgb[8], 1.0f);
    EXPECT_FLOAT_EQ(rgb[5], 0.25f);
    // Without a recognised closing tag the body runs to the end of the text.
    EXPECT_FALSE(LoadText(t, "<s>red = in;</Other>"));
    // A closed section with nothing but spaces in it is an error, not an identity.
    EXPECT_FALSE(LoadText(t, "<s>   </QUORANScript>"));

    // A LUT file made of a script becomes a 1D table through it.
    Tintora::CVx3DLUT table;
    const std::string text = "<QUORANScript>red = in; green = in * 0.5; blue = 1 - in;</QUORANScript>";
    ASSERT_TRUE(table.Parse(text.data(), text.size(), false, 0, true));
    // Entries are four floats wide, so this is green of entry 1023. Its value 0.5 shows that the
    // input there was 1.
    EXPECT_FLOAT_EQ(table.GetData()[4 * 1023 + 1], 0.5f);
}

// Sets one global setting while it lives and puts back the old value (or
// removes the key), so a failing assertion leaves later tests unaffected.
class ScopedGlobalSetting {
public:
    ScopedGlobalSetting(const char* name, u64 value) : m_Name(name) {
        // The old value is copied before the set, since the set may change the stored object
        // itself. A null m_pOld afterwards means that the key did not exist.
        if (const CVxValue* old = Settings().FindValueConst(m_Name)) m_pOld = std::make_unique<CVxValue>(*old);
        Settings().SetUInt64(m_Name, value);
    }
    ~ScopedGlobalSetting() {
        if (m_pOld) {
            Settings().SetValue(m_Name, *m_pOld);
            return;
        }
        // Removal works by index, so the name is searched for first. Detaching hands the value to
        // this code, which deletes it, and the loop stops there because the indices no longer
        // hold.
        for (u32 i = 0; const CVxString* name = Settings().GetNameAt(i); ++i)
            if (name->Compare(m_Name, 1) == 0) {
                delete Settings().DetachValueAt(i);
                return;
            }
    }
    // A copy would put the old value back a second time, perhaps over a newer one.
    ScopedGlobalSetting(const ScopedGlobalSetting&) = delete;
    ScopedGlobalSetting& operator=(const ScopedGlobalSetting&) = delete;

private:
    static CVxStorage& Settings() { return *Tintora::CVxGlobalSettings::Instance().GetSettings(); }
    CVxString m_Name;
    std::unique_ptr<CVxValue> m_pOld;
};

TEST(ColorTransformationScript, EndlessLoopsFailUnderTheStepBound) {
    STransform t;
    {
        // The reader passes the setting to the interpreter when it compiles.
        ScopedGlobalSetting bound(CVxScriptParser::kStepLimitSetting, 10000);
        ASSERT_TRUE(LoadText(t, "<QUORANScript>red = in; while (1) { red = red + 1; }</QUORANScript>"));
    }
    // The setting has already been put back here, so these calls can stop only if the compiled
    // script kept the bound itself.
    f32 px[8] = {0.5f, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.5f, 1};
    EXPECT_FALSE(t->Apply(px, 2));
    f32 rgb[6];
    EXPECT_FALSE(t->Fill(rgb, 2));
}

TEST(ColorTransformationFiles, TablesCurvesAndErrors) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/vxctXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    auto write = [&](const char* name, const std::string& text) {
        const std::string path = std::string(folder) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    };
    const std::string cube = write("c.cube", luttest::IdentityCubeText(3));
    // Blue is already 1 in the middle row, which is what the check of curve 2 at 0.5 looks for.
    std::string oneD = "LUT_1D_SIZE 3\n0 0 0\n0.25 0.5 1\n1 1 1\n";
    const std::string curve = write("d.cube", oneD);

    // One transform goes through all the loads, so each load must also drop what the one before
    // left.
    STransform t;
    ASSERT_TRUE(t->Load(cube.c_str(), nullptr, true, false));
    ASSERT_TRUE(t->GetTable());
    // The identity cube returns the first pixel as it was, with its alpha untouched. In the
    // second, 2 clamps to 1 and -1 clamps to 0.
    f32 px[8] = {0.25f, 0.5f, 0.75f, 0.125f, 2.0f, -1.0f, NAN, 1.0f};
    ASSERT_TRUE(t->Apply(px, 2));
    EXPECT_NEAR(px[0], 0.25f, 1e-6f);
    EXPECT_NEAR(px[2], 0.75f, 1e-6f);
    EXPECT_EQ(px[3], 0.125f);
    EXPECT_EQ(px[4], 1.0f);
    EXPECT_EQ(px[5], 0.0f);

    ASSERT_TRUE(t->Load(curve.c_str(), nullptr, true, false));
    EXPECT_EQ(t->GetTable(), nullptr);
    // A 1D file becomes curves keyed at its (resampled) entries.
    EXPECT_GE(t->GetCurve(0)->GetKeyCount(), 128u);
    EXPECT_NEAR(t->GetCurve(2)->Evaluate(0.5), 1.0, 1e-6);

    CVxError* error = nullptr;
    const std::string missing = std::string(folder) + "/none.lut";
    EXPECT_FALSE(t->Load(missing.c_str(), &error, true, false));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetMessage(), ("Lookup table \"" + missing + "\" could not be loaded: file not found.").c_str());
    // The caller owns the error. It is deleted and set to null, so the next check proves that the
    // next call made a new one.
    delete error;
    error = nullptr;
    // A relative name never opens a file from the working folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // c.cube does exist in this folder, so "file not found" can only mean that the relative name
    // was not tried against it.
    ASSERT_EQ(chdir(folder), 0);
    EXPECT_FALSE(t->Load("c.cube", &error, true, false));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->GetMessage().Find("file not found"), -1) << error->GetMessage().GetText();
    delete error;
    error = nullptr;
    // The working folder belongs to the whole process, so it is put back before anything else
    // runs.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_FALSE(LoadText(t, "what is this", &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetMessage(), "Lookup table \"\" could not be loaded: unknown format.");
    delete error;
    // The same reasons are kept for callers that pass no error list.
    const struct {
        const char* what;
        std::string name;
        bool fromMemory;
        std::string message, file;
    } refused[] = {
        {"missing file", missing, false, "Lookup table \"" + missing + "\" could not be loaded: file not found.", missing},
        {"unknown text", "what is this", true, "Lookup table \"\" could not be loaded: unknown format.", ""},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(t->Load(c.name.c_str(), nullptr, true, c.fromMemory)) << c.what;
        // The kept error is only looked at here and not deleted, unlike the ones returned through
        // the parameter.
        const CVxError* kept = CVxError::GetLastReadError();
        ASSERT_NE(kept, nullptr) << c.what;
        EXPECT_EQ(kept->GetMessage(), c.message.c_str()) << c.what;
        EXPECT_EQ(kept->GetFile(), c.file.c_str()) << c.what;
        EXPECT_EQ(kept->GetLine(), 0u) << c.what;
    }
    // Text the table reader refuses and the text forms read leaves no reason.
    STransform channels;
    std::string table = "LUT: 1 1024\n";
    for (int i = 0; i < 1024; ++i) table += std::to_string(i) + "\n";
    // Nor does one with a ">" that the script compiler refused first, read
    // as log parameters, directly or through the LUT reader's fallback.
    for (const std::string& text : {table, std::string("3>\n\nSoftClip 38\n")}) {
        ASSERT_TRUE(channels->Load(text.c_str(), nullptr, true, true)) << text;
        // Several readers may refuse the text before one accepts it; the null shows that a final
        // success wipes their reasons.
        EXPECT_EQ(CVxError::GetLastReadError(), nullptr) << text;
        Tintora::CVx3DLUT lut;
        ASSERT_TRUE(lut.Parse(text.data(), text.size(), false, 1, true)) << text;
        EXPECT_EQ(CVxError::GetLastReadError(), nullptr) << text;
    }
    EXPECT_FALSE(t->Load("what is this", nullptr, true, true));
    // A failed load also removes the old curves, so a transform never keeps answering with its
    // former content.
    EXPECT_EQ(t->GetCurve(0), nullptr);
    // rmdir removes only an empty folder, so both files go first.
    std::remove(cube.c_str());
    std::remove(curve.c_str());
    rmdir(folder);
}

}  // namespace

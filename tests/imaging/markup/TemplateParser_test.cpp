// The template parser object: script sections (plain and protected), how
// declarations meet an existing layer, the script variables it declares,
// and conditional pass lists.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "imaging/foundation/VxError.h"
#include "tests/imaging/markup/TemplateTestSupport.h"

namespace {

// OpenSSL's AES-256-ECB without padding, as an independent encrypter.
std::string OpenSSLEncrypt(const u8 (&key)[32], const std::string& plain) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The buffer has one spare block because EVP_EncryptUpdate may, in general, write up to a
    // block less one byte beyond the input size.
    std::string out(plain.size() + 16, '\0');
    int n = 0, tail = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr), 1);
    // With padding left on, OpenSSL would append a further block, so 16 bytes would become 32 and
    // differ from the library's result. With it off, the input must be a whole number of blocks or
    // the final call fails.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                                int(plain.size())),
              1);
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail), 1);
    EVP_CIPHER_CTX_free(ctx);
    // Cuts the spare block off again, so the returned string has the exact length of the cipher
    // text and can be compared with ==.
    out.resize(size_t(n + tail));
    return out;
}

TEST(TemplateProtection, TestEncrypterMatchesOpenSSLAndTheStandard) {
    // FIPS-197 C.3 first: the OpenSSL side is the one the others are held to.
    u8 stdKey[32];
    for (u32 i = 0; i < 32; ++i) stdKey[i] = u8(i);
    std::string block(16, '\0');
    // Gives the bytes 00, 11, 22 and so on up to ff, since 15 * 0x11 is 0xff.
    for (u32 i = 0; i < 16; ++i) block[i] = char(i * 0x11);
    const u8 expected[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf, 0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    EXPECT_EQ(OpenSSLEncrypt(stdKey, block), std::string(reinterpret_cast<const char*>(expected), 16));

    u8 key[32];
    VxMakeProtectionKey(key);
    for (const char* text : {"", "a=1;", "exactly 16 bytes", "gain.x = gain.x * 2; offset = 0.5 - gain.y;"}) {
        std::string padded = std::string(text) + '\0';
        // Rounds up to whole blocks after the zero byte is added, the way ProtectBody does. The
        // 16-character text is the edge case: 17 bytes with its zero, so (17 + 15) / 16 * 16 gives
        // 32.
        padded.resize((padded.size() + 15) / 16 * 16, '\0');
        EXPECT_EQ(ProtectBody(text), OpenSSLEncrypt(key, padded)) << text;
    }
}

// The first section that yields text becomes the script and later ones are passed over. A section
// that is empty or does not decode does not take that place. A body counts as protected when it
// has an even number of characters and they are all hexadecimal digits; "a=1;" fails that at its
// equals sign. Both spellings of the tag open a section, in any mix of case.
TEST(TemplateParser, ScriptSections) {
    struct SCase {
        std::string text;
        const char* script;
    } cases[] = {
        {"<quorancript>a=1;</quorancript><quorancript>b=2;</quorancript>", "a=1;"},
        // Two hexadecimal bytes are no whole block: dropped, the next section counts.
        {"<quorancript>a0b1</quorancript><quorancript>c=3;</quorancript>", "c=3;"},
        {"<quorancript></quorancript><QUORANSCRIPT>d=4;</QuoranScript>", "d=4;"},
        {"<quorancript>" + ProtectBodyHex("e=5;") + "</quorancript><quorancript>f=6;</quorancript>", "e=5;"},
        {"<quorancript>" + ProtectBodyHex("a longer script of two blocks;") + "</quorancript>", "a longer script of two blocks;"},
        // Odd length or a non-digit: plain text, whatever it looks like.
        {"<quorancript>a0b</quorancript>", "a0b"},
        {"<quorancript>XAAAA</quorancript>", "XAAAA"},
    };
    for (const SCase& c : cases) {
        STemplateRig rig;
        rig.Parse(c.text.c_str());
        EXPECT_EQ(rig.parser.GetScriptText(), c.script) << c.text;
    }

    // The binary text's other form is script text too, never decrypted.
    const std::string bytes = ProtectBody("g=7;");
    CVxString xForm;
    xForm.EncodeBinary(bytes.data(), u32(bytes.size()), false);
    // The check matters for what follows: X is not a hexadecimal digit, so this form falls under
    // the plain text rule and the parser keeps it letter for letter.
    ASSERT_EQ(xForm[0], 'X');
    STemplateRig rig;
    rig.Parse(("<quorancript>" + std::string(xForm.GetText()) + "</quorancript>").c_str());
    EXPECT_EQ(rig.parser.GetScriptText(), xForm);
}

TEST(TemplateParser, ProtectedBodiesFollowTheKeySeedSetting) {
    VxSetProtectionKeySeed(0x1234u);
    const std::string hex = ProtectBodyHex("h=8;");
    STemplateRig same;
    // The seed set above is still in force, so the parser derives the same key that ProtectBodyHex
    // encrypted with.
    same.Parse(("<quorancript>" + hex + "</quorancript>").c_str());
    EXPECT_EQ(same.parser.GetScriptText(), "h=8;");

    // The seed belongs to no rig and outlasts this test. Restoring the default creates the
    // mismatch for the second parse and also gives later tests the key they start from.
    VxSetProtectionKeySeed(kVxDefaultProtectionKeySeed);
    STemplateRig other;
    other.Parse(("<quorancript>" + hex + "</quorancript>").c_str());
    // Only inequality can be checked, because decrypting under a different key gives bytes with no
    // expected text of their own.
    EXPECT_NE(other.parser.GetScriptText(), "h=8;");
}

TEST(TemplateParser, WithoutInterpreterNothingIsKeptOrDeclared) {
    STemplateRig rig;
    // The second argument makes the rig pass a null interpreter. The layer still gets its
    // parameters, while the script text becomes the fixed word "Ignore" and is not compiled.
    rig.Parse("<slider name=gain default=2><quorancript>out = gain;</quorancript>", false);
    EXPECT_EQ(rig.parser.GetScriptText(), "Ignore");
    EXPECT_EQ(rig.Params(), "gain=2|2");
    // The -1.0 is the fallback for an unknown variable. The rig's interpreter was not handed to
    // the parser, so gain was not set in it.
    EXPECT_EQ(rig.script.GetVariableValue("gain.x", -1.0), -1.0);
    EXPECT_FALSE(rig.script.IsCompiled());

    // The next parse with an interpreter takes its script again.
    rig.Parse("<quorancript>out = 1;</quorancript>");
    EXPECT_EQ(rig.parser.GetScriptText(), "out = 1;");
}

TEST(TemplateParser, DeclarationsAgainstTheLayer) {
    STemplateRig twice;
    twice.Parse("<slider name=gain default=2><slider name=gain default=3>");
    // Within one parse the first declaration of a name wins, so the 3 is ignored.
    EXPECT_EQ(twice.Params(), "gain=2|2");
    STemplateRig noop;
    noop.Parse("<slider name=gain default=2><slider name=gain default=3 noop=on>");
    // The repeated tag still has one effect: noop=on marks the existing default as N2, while the
    // number stays that of the first tag.
    EXPECT_EQ(noop.Params(), "gain=2|N2");
    const CVxValue* g = noop.layer.FindValue("gain");
    EXPECT_FALSE(g->IsDefaultDouble());

    STemplateRig kept;
    kept.layer.SetString("gain", "0.7", "");
    kept.Parse(
        "<slider name=gain default=0.25><texture name=lut unit=1 default=a.cube>"
        "<quorancript>out = gain * 2;</quorancript>");
    // A value already in the layer outranks the tag, which supplies the default beside it. The
    // texture had no layer value, so its default file became the value.
    EXPECT_EQ(kept.Params(), "gain=0.7|0.25 lut=a.cube|");
    EXPECT_EQ(kept.layer.FindValue("gain")->GetDefaultDouble(), 0.25);
    EXPECT_DOUBLE_EQ(kept.script.GetVariableValue("gain.x", -1.0), 0.7);
    // Textures become layer parameters but not script variables, so the lookup returns its
    // fallback.
    EXPECT_EQ(kept.script.GetVariableValue("lut.x", -1.0), -1.0);
    ASSERT_TRUE(kept.script.IsCompiled());
    char error[CVxScriptParser::kErrorSize] = {};
    ASSERT_TRUE(kept.script.Execute(error)) << error;
    // The script variable started from the layer's 0.7 and not from the default 0.25: 0.7 * 2 is
    // 1.4, where the default would give 0.5.
    EXPECT_DOUBLE_EQ(kept.script.GetVariableValue("out.x", -1.0), 1.4);

    // What one parse declared first does not hold in the next.
    STemplateRig reused;
    reused.Parse("<slider name=g default=2>");
    Tintora::CVxMetaDataStorage second;
    // The same parser and interpreter meet an empty layer. If the names declared in the first
    // parse were remembered, g would count as a repeat and its 3 would be ignored.
    reused.parser.Parse("<slider name=g default=3>", &second, &reused.textures, &reused.tables, &reused.script, &reused.passes,
                        &reused.minPixelSize);
    EXPECT_EQ(second.FindValue("g")->GetString(), "3");

    // Names the interpreter refuses stay layer parameters only.
    STemplateRig refused;
    // The refused names come before ok, which shows that a refusal by the interpreter does not
    // stop the declarations after it.
    refused.Parse("<slider name=a.b.c default=4><slider name=sin default=5><slider name=ok default=6>");
    EXPECT_EQ(refused.Params(), "a.b.c=4|4 ok=6|6 sin=5|5");
    EXPECT_EQ(refused.script.GetVariableValue("ok.x", -1.0), 6.0);
}

// The comma operator stores 1.0 in the first argument's slot and then returns true. If a condition
// did call this function it would count as true, so the B expected for probe(1) shows that it was
// not run.
bool Probe(f64* a, char*) { return a[0] = 1.0, true; }

// A colon belongs to the nearest open question mark, so "1 ? 0 ? A : B : C" has "0 ? A : B" as its
// first branch and gives B. Small numbers count as zero by size and not by sign: 1e-10 is false,
// -1e-8 is true. Text that does not form a condition gives an empty result.
TEST(TemplateParser, ConditionalText) {
    CVxScriptParser s;
    char e[CVxScriptParser::kErrorSize];
    // With x at 2, "x - 1" is 1 and picks First, and "x - 2" is 0 and picks Second.
    ASSERT_TRUE(s.SetVariable("x", e, 2.0));
    ASSERT_TRUE(s.RegisterFunction("probe", Probe, 1, 1, e));
    struct SCase {
        const char* text;
        const char* result;
    } cases[] = {
        {"1 ? A;B : C", "A;B"},
        {"0 ? A;B : C", "C"},
        {"x - 1 ? First : Second", "First"},
        {"x - 2 ? First : Second", "Second"},
        {"1 ? 0 ? A : B : C", "B"},
        {"0 ? A : 1 ? D : E", "D"},
        {"1 ? x ? P1,P2 : Q : R", "P1,P2"},
        {"1 ? A", ""},
        {"1 ? : B", ""},
        {" ? A : B", ""},
        {"(( ? A : B", ""},
        {"1e-10 ? A : B", "B"},
        {"-1e-8 ? A : B", "A"},
        // A condition that calls a host function is not run: it counts as false.
        {"probe(1) ? A : B", "B"},
        {"A : B", ""},
        {"", ""},
    };
    for (const SCase& c : cases) EXPECT_EQ(EvaluateConditionalText(c.text, &s), c.result) << c.text;
    EXPECT_EQ(EvaluateConditionalText("1 ? A : B", nullptr), "");
}

TEST(TemplateParser, ConditionalNestingCap) {
    CVxScriptParser s;
    // Wraps the text from the inside out, so two levels give "1 ? 1 ? A : B : B". The conditions
    // are all true, so A comes back only if the innermost level is reached.
    auto nested = [](u32 levels) {
        std::string t = "A";
        for (u32 i = 0; i < levels; ++i) t = "1 ? " + t + " : B";
        return t;
    };
    EXPECT_EQ(EvaluateConditionalText(nested(kVxMaxConditionalDepth).c_str(), &s), "A");
    EXPECT_EQ(EvaluateConditionalText(nested(kVxMaxConditionalDepth + 1).c_str(), &s), "");
}

// The reasons a template, its script section or a condition was refused.
TEST(TemplateParser, RefusalsNameTheirPlace) {
    CVxScriptParser compiler;
    char message[CVxScriptParser::kErrorSize] = {};
    u32 at = 0;
    // Compiling the faulty script directly supplies the expected message and offset, so the table
    // below does not have to copy the interpreter's wording.
    ASSERT_FALSE(compiler.Compile("a = 1;\nb = ;", &at, message));
    struct SRefusal {
        std::string text;
        std::string message;  // empty: accepted
        u32 line, column;
        std::string detail;
    };
    // The second script line starts at offset 7, after "a = 1;" and its line break, so an error at
    // offset at lies in column 1 + at - 7. For a protected section the place is the start of its
    // body: one blank and the 13 characters of the tag put it in column 15. Its detail stays
    // empty.
    const SRefusal cases[] = {
        {"<shader name=x>\n  <>", "empty tag", 2, 3, "<>"},
        {"<slider name=a>\n<quorancript>a = 1;\nb = ;</quorancript>", message, 3, 1 + at - 7, std::string("a = 1;\nb = ;").substr(at)},
        {"x\n <quorancript>" + ProtectBodyHex("c = ;") + "</quorancript>", message, 2, 15, ""},
        {"x\n <quorancript>a0b1</quorancript>", "the protected script section does not decode", 2, 15, ""},
        // Only when no later section makes up for it.
        {"<quorancript>a0b1</quorancript><quorancript>c=3;</quorancript>", "", 0, 0, ""},
        {"<if x>A<else>B</if><quorancript>a=1;</quorancript>", "", 0, 0, ""},
    };
    for (const SRefusal& t : cases) {
        STemplateRig rig;
        rig.Parse(t.text.c_str());
        const CVxError* e = CVxError::GetLastReadError();
        if (t.message.empty()) {
            // Accepted rows follow refused ones, so a null error here also shows that a successful
            // parse clears the earlier reason.
            EXPECT_EQ(e, nullptr) << t.text;
            continue;
        }
        ASSERT_NE(e, nullptr) << t.text;
        EXPECT_EQ(e->GetMessage(), t.message.c_str()) << t.text;
        EXPECT_EQ(e->GetLine(), t.line) << t.text;
        EXPECT_EQ(e->GetColumn(), t.column) << t.text;
        EXPECT_EQ(e->GetDetail(), t.detail.c_str()) << t.text;
    }

    CVxScriptParser s;
    struct SCondition {
        const char* text;
        const char* message;
        const char* detail;
    };
    // Errors in the structure quote the whole text, while a condition that does not evaluate is
    // quoted alone and without its outer blanks. An empty second branch is accepted, unlike an
    // empty first one.
    const SCondition conditions[] = {
        {"1 ? A", "no \":\" for the \"?\"", "1 ? A"},
        {"1 ? : B", "empty first branch", "1 ? : B"},
        {" ? A : B", "empty condition", " ? A : B"},
        {"(( ? A : B", "the condition does not evaluate", "(("},
        {"1 ? (( ? A : B : C", "the condition does not evaluate", "(("},  // in the kept branch
        {"1 ? A : B", nullptr, ""},
        {"0 ? A : ", nullptr, ""},
    };
    for (const SCondition& c : conditions) {
        const CVxString result = EvaluateConditionalText(c.text, &s);
        const CVxError* e = CVxError::GetLastReadError();
        if (!c.message) {
            EXPECT_EQ(e, nullptr) << c.text;
            continue;
        }
        EXPECT_TRUE(result.IsEmpty()) << c.text;
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_STREQ(e->GetMessage().GetText(), c.message) << c.text;
        // A bare condition has no place in a template, so its line stays 0.
        EXPECT_EQ(e->GetLine(), 0u) << c.text;
        EXPECT_STREQ(e->GetDetail().GetText(), c.detail) << c.text;
    }
    std::string deep = "A";
    // The loop includes its limit and so builds one level more than the cap allows.
    for (u32 i = 0; i <= kVxMaxConditionalDepth; ++i) deep = "1 ? " + deep + " : B";
    EXPECT_EQ(EvaluateConditionalText(deep.c_str(), &s), "");
    ASSERT_NE(CVxError::GetLastReadError(), nullptr);
    EXPECT_EQ(CVxError::GetLastReadError()->GetMessage(), "conditions nested too deep");
    EXPECT_EQ(EvaluateConditionalText("1 ? A : B", nullptr), "");
    ASSERT_NE(CVxError::GetLastReadError(), nullptr);
    EXPECT_EQ(CVxError::GetLastReadError()->GetMessage(), "no interpreter for the condition");
}

}  // namespace

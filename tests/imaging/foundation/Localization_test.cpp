// Localisation keys, placeholder checks and the dictionary loader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/strings/detail/VxLocalization.h"

// A key string has the form "$$$/path=default". Without a dictionary entry the text after the
// first "=" is returned; a string that lacks the prefix or the "=" comes back unchanged.
TEST(VxLocalization, WithoutDictionaryDefaultsAreUsed) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"$$$/Errors/IncompleteMaskPointDefinition=Incomplete mask point definition", "Incomplete mask point definition"},
        {"$$$/Errors/X=a=b", "a=b"},  // only the first "=" separates
        {"$$$/Errors/Empty=", ""},
        {"$$$/NoDefault", "$$$/NoDefault"},  // nothing else to fall back on
        {"Plain text", "Plain text"},
        {"$$/Almost=key", "$$/Almost=key"},
        {"", ""},
    };
    CVxLocalization loc;
    for (const auto& c : cases) EXPECT_EQ(loc.Translate(c.in), c.out) << c.in;
    // The shared instance must be one object, so two calls have to give the same address.
    EXPECT_EQ(&CVxLocalization::Instance(), &CVxLocalization::Instance());
    EXPECT_EQ(CVxLocalization::Instance().Translate("$$$/a/b=Default"), "Default");
}

TEST(VxLocalization, PlaceholdersMustMatchTheDefault) {
    const struct {
        const char* text;
        const char* placeholders;
    } cases[] = {
        {"no placeholders", ""}, {"100%% sure", ""}, {"%s in %d", "%s %d"}, {"%-5.2f|%lu|%08x", "%-5.2f %lu %08x"}, {"trailing %", "%"},
    };
    // The list holds each format specification in order, separated by spaces. "%%" prints a
    // percent sign and takes no argument, so it is left out, while a lone "%" at the end is
    // listed.
    for (const auto& c : cases) EXPECT_EQ(CVxLocalization::GetPlaceholders(c.text), c.placeholders) << c.text;

    CVxLocalization loc;
    ASSERT_TRUE(loc.SetTranslation("Errors/Missing", "Datei %s fehlt"));
    // Keys are accepted with or without the "$$$/" prefix and name the same entry.
    ASSERT_TRUE(loc.SetTranslation("$$$/Errors/Count", "%d Fehler"));
    ASSERT_TRUE(loc.SetTranslation("Errors/Pct", "100%% sicher"));
    EXPECT_EQ(loc.GetEntryCount(), 3u);
    EXPECT_EQ(loc.Translate("$$$/Errors/Missing=File %s is missing"), "Datei %s fehlt");
    EXPECT_EQ(loc.Translate("$$$/ERRORS/missing=File %s is missing"), "Datei %s fehlt");  // keys ignore case
    // The translation has %s where the default has %d. A caller that formats with it would pass
    // the wrong type of argument, so the default is used instead.
    EXPECT_EQ(loc.Translate("$$$/Errors/Missing=File %d is missing"), "File %d is missing");
    EXPECT_EQ(loc.Translate("$$$/Errors/Missing=File is missing"), "File is missing");
    // A missing placeholder is refused as well: the lists "%d" and "%d %s" must be equal, not
    // merely start alike.
    EXPECT_EQ(loc.Translate("$$$/Errors/Count=%d errors in %s"), "%d errors in %s");
    // Both lists are empty here, because "%%" does not count.
    EXPECT_EQ(loc.Translate("$$$/Errors/Pct=sure"), "100%% sicher");
    EXPECT_TRUE(loc.SetTranslation("Errors/Count", ""));  // removes
    EXPECT_EQ(loc.Translate("$$$/Errors/Count=%d errors"), "%d errors");
    // Nothing remains after the prefix, and an empty key is refused.
    EXPECT_FALSE(loc.SetTranslation("$$$/", "x"));
}

// The text is edited in place, and only a complete key string between two quotes is replaced. In
// the row with three leading quotes the first two form an empty pair, and the third opens the key.
TEST(VxLocalization, TranslateQuotedReplacesKeysAndKeepsQuotes) {
    CVxLocalization loc;
    ASSERT_TRUE(loc.SetTranslation("UI/Hello", "Hallo"));
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<b>\"$$$/UI/Hello=Hello\"</b> \"$$$/UI/World=World\"", "<b>\"Hallo\"</b> \"World\""},
        {"\"plain\" \"$$$/UI/Hello=Hello\"", "\"plain\" \"Hallo\""},
        {"\"$$$/UI/NoEquals\"", "\"$$$/UI/NoEquals\""},
        {"open \"$$$/UI/Hello=Hello", "open \"$$$/UI/Hello=Hello"},  // never closed: left alone
        {"\"\"\"$$$/UI/Hello=Hello\"", "\"\"\"Hallo\""},
        {"", ""},
    };
    for (const auto& c : cases) {
        CVxString text(c.in);
        loc.TranslateQuoted(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(VxLocalization, DictionaryTextFormat) {
    CVxLocalization loc;
    // Covers a UTF-8 byte order mark, both line endings, blank and comment lines, spaces around
    // the "=" and a last line without a line end. Four entry lines give three entries because
    // UI/One occurs twice.
    const char* text =
        "\xEF\xBB\xBF# comment\r\n"
        "\r\n"
        "   ; another comment\n"
        "$$$/UI/One = Eins\r\n"
        "UI/Two=Zwei\\nZeilen\\t\\\\ \\q\n"
        "UI/One=Uno\n"
        "UI/Eq=a=b";
    ASSERT_TRUE(loc.LoadDictionaryText(text));
    EXPECT_EQ(loc.GetEntryCount(), 3u);
    EXPECT_EQ(loc.Translate("$$$/UI/One=One"), "Uno");  // the later entry wins
    EXPECT_EQ(loc.Translate("$$$/UI/Two=Two"), "Zwei\nZeilen\t\\ \\q");
    EXPECT_EQ(loc.Translate("$$$/UI/Eq=x"), "a=b");
}

TEST(VxLocalization, BadDictionaryFailsWithItsLineAndChangesNothing) {
    CVxLocalization loc;
    ASSERT_TRUE(loc.LoadDictionaryText("UI/Keep=Behalten\n"));
    // Lines count from 1 and include comments, and "\r\n" ends one line, not two. In the first row
    // UI/A is valid and comes before the bad line, yet it must not be stored either.
    const struct {
        const char* text;
        u32 line;
    } cases[] = {
        {"UI/A=1\n# c\nno equals sign here\nUI/B=2\n", 3},
        {"UI/A=1\r\n  = empty key\r\n", 2},
        {"$$$/=prefix only\n", 1},
    };
    for (const auto& c : cases) {
        // Reset for each row, because the caller owns the error a failed load returns and deletes
        // it below.
        CVxError* error = nullptr;
        EXPECT_FALSE(loc.LoadDictionaryText(c.text, &error, "de.dict")) << c.text;
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->GetFile(), "de.dict");
        EXPECT_EQ(error->GetLine(), c.line);
        EXPECT_EQ(error->GetSeverity(), u32(CVxError::Error));
        delete error;
        EXPECT_EQ(loc.GetEntryCount(), 1u);
        EXPECT_EQ(loc.Translate("$$$/UI/Keep=Keep"), "Behalten");
    }
    EXPECT_FALSE(loc.LoadDictionaryText("bad"));  // no error wanted: none leaks
}

TEST(VxLocalization, DictionaryFile) {
    // Must be a writable array: mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/vxloc_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/de.dict";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("Errors/Missing=Datei %s fehlt\r\n", f);
    std::fclose(f);

    CVxLocalization loc;
    ASSERT_TRUE(loc.LoadDictionary(path.c_str()));
    EXPECT_EQ(loc.Translate("$$$/Errors/Missing=File %s is missing"), "Datei %s fehlt");

    CVxError* error = nullptr;
    EXPECT_FALSE(loc.LoadDictionary((std::string(folder) + "/none.dict").c_str(), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error->GetFile().GetText()), std::string(folder) + "/none.dict");
    delete error;
    EXPECT_FALSE(loc.LoadDictionary(nullptr));
    EXPECT_FALSE(loc.LoadDictionary(folder));  // a folder is no dictionary
    // The three failed loads above have left the earlier entry alone.
    EXPECT_EQ(loc.GetEntryCount(), 1u);
    loc.ClearDictionary();
    EXPECT_EQ(loc.GetEntryCount(), 0u);
    // The file goes first, since rmdir removes only an empty folder.
    unlink(path.c_str());
    rmdir(folder);
}

// Four readers translate without pause while this thread changes the dictionary 200 times.
TEST(VxLocalizationThreaded, TranslateWhileDictionariesAreSwapped) {
    CVxLocalization loc;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const CVxString s = loc.Translate("$$$/UI/Word=Word %s");
                // The default is a valid answer too, as a reader may run before the first load.
                // Anything else would mean that a reader saw a half-changed entry.
                if (!(s == "Word %s" || s == "Wort %s" || s == "Mot %s")) ++bad;
            }
        });
    for (int i = 0; i < 200; ++i) {
        // Odd rounds load one entry and even rounds two, so both the text and the number of
        // entries keep changing.
        ASSERT_TRUE(loc.LoadDictionaryText(i % 2 ? "UI/Word=Wort %s\n" : "UI/Word=Mot %s\nUI/X=y\n"));
        loc.SetTranslation("UI/Other", "z");
    }
    // Readers loop until this is set, so it must come before the joins.
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad.load(), 0);
}

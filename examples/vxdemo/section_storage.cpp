// Typed settings in the user settings file, and where the global settings'
// folders point.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Demo.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/storage/VxGlobalSettings.h"

// Storage updates the settings through the object the global settings share, saves them, and then
// reads the file through a second, separate object to prove that the values reached the disk. Only
// after that comparison are the folders listed, single ones directly and lists through PrintList.
// A failed save or a mismatch ends the section with 1 before any folder is printed.
static void PrintList(const char* title, const CVxDeletingCompactArray<CVxString>& list) {
    std::printf("  %-16s", title);
    // The first entry continues the title's line; later ones are indented by 18 spaces, the two
    // leading blanks plus the 16-wide title. An empty list still needs its line ended below.
    for (u32 i = 0; i < list.GetCount(); ++i) std::printf("%s%s\n", i ? "                  " : "", list.GetAt(i)->GetText());
    if (!list.GetCount()) std::printf("\n");
}

static int Storage() {
    // main has moved the special folders under the output folder.
    Tintora::CVxGlobalSettings& g = Tintora::CVxGlobalSettings::Instance();
    CVxStorageValidated& settings = *g.GetSettings();

    // Load what an earlier run saved, change it, save, and read it back.
    const bool loaded = settings.Load();
    // Without a stored count the default 0 makes this run 1; with a stored 4 it is run 5.
    const u32 runs = settings.GetOrAddUInt("VxDemo.RunCount", 0) + 1;
    settings.SetUInt("VxDemo.RunCount", runs);
    // Quotes, ampersand and angle brackets are the characters XML must escape, so this string
    // tests the escaping in both directions.
    settings.SetString("VxDemo.Greeting", "values with \"quotes\" & <brackets> survive");
    settings.SetDouble("VxDemo.Scale", 1.25);
    settings.GetOrAddBool("ColorTransforms.EnableFloatLUTs", true);
    if (!settings.Save(true)) {
        std::printf("could not save %s\n", g.GetSettingsFile().GetText());
        return 1;
    }
    // A fresh object has none of the values just set, so what it returns comes from the file.
    CVxStorageXMLFile check(g.GetSettingsFile(), "values", true);
    if (!check.Load() || check.GetUInt("VxDemo.RunCount", 0) != runs ||
        check.GetString("VxDemo.Greeting", "") != settings.GetString("VxDemo.Greeting", "")) {
        std::printf("the saved settings did not read back\n");
        return 1;
    }
    // A failed load isn't an error here: it is reported as "new" and the run goes on with
    // defaults.
    std::printf("settings file %s (%s, run %u, %u keys)\n", g.GetSettingsFile().GetText(), loaded ? "loaded" : "new", runs,
                check.GetCount());
    std::printf("  VxDemo.Greeting = %s\n", check.GetString("VxDemo.Greeting", "").GetText());
    std::printf("  VxDemo.Scale    = %g\n", check.GetDouble("VxDemo.Scale", 0));

    std::printf("folders of the global settings:\n");
    std::printf("  %-16s%s\n", "application", g.GetApplicationFolder().GetText());
    std::printf("  %-16s%s\n", "user", g.GetUserFolder().GetText());
    std::printf("  %-16s%s\n", "settings", g.GetSettingsFolder().GetText());
    std::printf("  %-16s%s\n", "logs", g.GetLogFolder().GetText());
    std::printf("  %-16s%s\n", "engine", g.GetBrandFolder().GetText());
    std::printf("  %-16s%s\n", "looks", g.GetLooksFolder().GetText());
    std::printf("  %-16s%s\n", "project", g.GetProjectFolder().GetText());
    PrintList("LUTs", g.GetLUTFolders());
    PrintList("burn-ins", g.GetBurnInFolders());
    PrintList("scripts", g.GetScriptFolders());
    return 0;
}
VX_DEMO_SECTION("storage", 1, Storage);

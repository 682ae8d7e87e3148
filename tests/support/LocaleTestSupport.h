#pragma once
// A comma-decimal locale for tests that show a conversion ignores the
// process locale: the system's de_DE.UTF-8 when it is installed, else one
// compiled once per process with localedef (from the sources of the
// locales package) into a temporary folder that LOCPATH then points at.
#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vxtest {

class ScopedCommaDecimalLocale {
public:
    // Switches category to the locale while it lives; Active() tells whether
    // it could be made and is in force.
    explicit ScopedCommaDecimalLocale(int category = LC_ALL) : m_category(category) {
        const char* old = std::setlocale(category, nullptr);
        m_saved = old ? old : "C";
        m_active = Switch(category);
    }
    ~ScopedCommaDecimalLocale() { std::setlocale(m_category, m_saved.c_str()); }
    ScopedCommaDecimalLocale(const ScopedCommaDecimalLocale&) = delete;
    ScopedCommaDecimalLocale& operator=(const ScopedCommaDecimalLocale&) = delete;

    bool Active() const { return m_active; }

private:
    struct SCompiled {
        std::string folder;
        ~SCompiled() {
            std::error_code ec;
            if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        }
    };

    static bool Switch(int category) {
        if (std::setlocale(category, "de_DE.UTF-8")) return Decimal() == ',';
        static SCompiled compiled = [] {
            SCompiled c;
            char folder[] = "/tmp/vxlocaleXXXXXX";
            if (!mkdtemp(folder)) return c;
            c.folder = folder;
            const std::string command = "localedef -i de_DE -f UTF-8 " + c.folder + "/de_DE.UTF-8 >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) setenv("LOCPATH", folder, 1);
            return c;
        }();
        return std::setlocale(category, "de_DE.UTF-8") && Decimal() == ',';
    }

    static char Decimal() {
        char probe[8];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        return probe[1];
    }

    int m_category;
    std::string m_saved;
    bool m_active = false;
};

}  // namespace vxtest

// A temporary home for one test: HOME and XDG_CONFIG_HOME point into a fresh folder while the
// object lives, so no test reads or writes the user's own settings, aliases or registration.
#pragma once

#include <map>
#include <optional>
#include <string>

class TestHome {
public:
    TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;
    // Restores HOME and XDG_CONFIG_HOME and removes the folder.
    ~TestHome();

    const std::string& Path() const { return path; }
    // $XDG_CONFIG_HOME (Path() + "/.config").
    std::string ConfigPath() const { return path + "/.config"; }
    // Writes $XDG_CONFIG_HOME/Orvalen/visa.ini: the aliases (resource -> target) and, when
    // given, the vendor library's path.
    void WriteVisaIni(const std::map<std::string, std::string>& aliases,
                      const std::string& libraryPath = "") const;

private:
    std::string path;
    std::optional<std::string> oldHome;
    std::optional<std::string> oldConfigHome;
};

/*
 * Saves HOME and XDG_CONFIG_HOME, then points them at a fresh mkdtemp folder and its .config
 * subfolder. The destructor puts back the saved values, or unsets a variable that was absent
 * before. WriteVisaIni writes an INI file below that config folder.
 */
#include "TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

std::optional<std::string> Variable(const char* name)
{
    // An optional keeps an unset variable apart from an empty one, so Restore can unset the
    // variable instead of setting it to "".
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace

// The initializer list saves the old values before the constructor body overwrites them.
TestHome::TestHome() : oldHome(Variable("HOME")), oldConfigHome(Variable("XDG_CONFIG_HOME"))
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary home in " + pattern);
    path = pattern;
    // The folder is created before XDG_CONFIG_HOME points at it, so code that reads the variable
    // finds an existing directory.
    std::filesystem::create_directories(ConfigPath());
    setenv("HOME", path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", ConfigPath().c_str(), 1);
}

TestHome::~TestHome()
{
    Restore("HOME", oldHome);
    Restore("XDG_CONFIG_HOME", oldConfigHome);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void TestHome::WriteVisaIni(const std::map<std::string, std::string>& aliases,
                            const std::string& libraryPath) const
{
    const std::filesystem::path folder = std::filesystem::path(ConfigPath()) / "Orvalen";
    std::filesystem::create_directories(folder);
    // trunc discards any earlier file, so each call writes the whole file again; std::map writes
    // the aliases sorted by resource.
    std::ofstream file(folder / "visa.ini", std::ios::trunc);
    file << "[Aliases]\n";
    for (const auto& [resource, target] : aliases)
        file << resource << " = " << target << "\n";
    // An empty libraryPath leaves out the [Library] section entirely.
    if (!libraryPath.empty())
        file << "[Library]\nPath = " << libraryPath << "\n";
    // The failbit is sticky, so this check also catches any failed write above.
    if (!file.flush())
        throw std::runtime_error("cannot write " + (folder / "visa.ini").string());
}

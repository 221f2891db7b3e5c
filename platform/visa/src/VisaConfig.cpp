#include "VisaConfig.h"

#include "PrivateProfile.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace visa {

namespace {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    char buffer[4096];
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_dir;
    return {};
}

std::string ConfigFolder()
{
    // A relative XDG_CONFIG_HOME is to be ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return config;
    return HomeFolder() + "/.config";
}

}  // namespace

VisaConfig LoadVisaConfig()
{
    VisaConfig config;
    config.path = ConfigFolder() + "/Orvalen/visa.ini";
    config.aliases = profile::ReadSection(config.path, "Aliases");
    config.libraryPath = profile::ReadString(config.path, "Library", "Path");
    return config;
}

std::string DisplayPath(const std::string& path)
{
    const std::string home = HomeFolder();
    if (!home.empty() && home != "/" && path.compare(0, home.size(), home) == 0 && path.size() > home.size() &&
        path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

}  // namespace visa

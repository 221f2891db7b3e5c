/*
 * Finds the user's configuration folder from the environment, falling back on the password
 * database for the home folder.
 */
#include "SettingsFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace profile {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    // A fixed 16 KiB buffer holds the entry's strings; when the lookup fails, the result is empty.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_dir;
    return {};
}

std::string SettingsFolder()
{
    // A relative XDG_CONFIG_HOME is to be ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return std::string(config) + "/Orvalen";
    return HomeFolder() + "/.config/Orvalen";
}

}  // namespace profile

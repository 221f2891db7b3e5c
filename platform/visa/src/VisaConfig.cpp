/*
 * Reads the visa.ini settings afresh from the settings folder on each call, and shortens paths
 * under the home folder for messages.
 */
#include "VisaConfig.h"

#include "PrivateProfile.h"
#include "SettingsFolder.h"

namespace visa {

VisaConfig LoadVisaConfig()
{
    VisaConfig config;
    config.path = profile::SettingsFolder() + "/visa.ini";
    config.aliases = profile::ReadSection(config.path, "Aliases");
    config.libraryPath = profile::ReadString(config.path, "Library", "Path");
    return config;
}

std::string DisplayPath(const std::string& path)
{
    const std::string home = profile::HomeFolder();
    // With home /home/u, "/home/u/x" becomes "~/x", while "/home/ux" and "/home/u" stay as they
    // are.
    if (!home.empty() && home != "/" && path.compare(0, home.size(), home) == 0 && path.size() > home.size() &&
        path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

}  // namespace visa

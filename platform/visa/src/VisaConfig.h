// $XDG_CONFIG_HOME/Orvalen/visa.ini (default ~/.config/Orvalen/visa.ini), read afresh at each
// open: [Aliases] "resource = target", [Library] Path = a vendor VISA library.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace visa {

struct VisaConfig {
    std::string path;  // where the file is looked for, whether or not it exists
    std::vector<std::pair<std::string, std::string>> aliases;
    std::string libraryPath;
};

VisaConfig LoadVisaConfig();

// `path` for messages, with the home folder written as "~".
std::string DisplayPath(const std::string& path);

}  // namespace visa

// The folder that holds the tool set's own files (visa.ini, classes.ini, Vantrel.conf):
// $XDG_CONFIG_HOME/Orvalen, or ~/.config/Orvalen when that is unset or not absolute.
#pragma once

#include <string>

namespace profile {

std::string SettingsFolder();
// The user's home folder: $HOME, or the password database's entry when that is unset.
std::string HomeFolder();

}  // namespace profile

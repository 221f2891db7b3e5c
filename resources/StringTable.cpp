/*
 * Holds seven fixed id and text pairs and answers lookups by linear search. The returned views
 * point at string literals, so they stay valid for the program's life.
 */
#include "StringTable.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<int, std::string_view>, 7> kStrings{{
    {kStrAboutCommand, "&About downloader..."},
    {kStrSheetCaption, "Orvalen Q880 firmware downloader"},
    {kStrCardDefinitionFile, "FRAMWRITER.INI"},
    {kStrDownloadCaption, "Download Firmware"},
    {kStrDownloadSucceeded, "Congratulations!\nFirmware is successfully upgraded."},
    {kStrDownloadFailed, "Sorry!\nYou are failed to upgrade this firmware.\nReason:%1"},
    {kStrFramWriteError, "Fram write Error!"},
}};

}  // namespace

std::string_view LoadString(int id)
{
    // When no entry matches, find_if yields end(), which maps to an empty view.
    const auto it = std::find_if(kStrings.begin(), kStrings.end(),
                                 [id](const auto& entry) { return entry.first == id; });
    return it == kStrings.end() ? std::string_view() : it->second;
}

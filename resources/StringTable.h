// The tools program's string table: texts looked up by id, as the windows and messages use them.
#pragma once

#include <string_view>

enum StringId : int {
    kStrAboutCommand = 101,
    kStrSheetCaption = 102,
    kStrCardDefinitionFile = 104,
    kStrDownloadCaption = 108,
    kStrDownloadSucceeded = 109,
    kStrDownloadFailed = 110,
    kStrFramWriteError = 111,
};

// The text of `id`; empty for an id the table does not hold.
std::string_view LoadString(int id);

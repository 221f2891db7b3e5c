// The directory of named page files (the Debug setting): $XDG_RUNTIME_DIR/vantrel when that
// variable holds an absolute path, else /tmp/vantrel-<uid>. Fixed file names in a directory
// others can write would let them plant links, so the directory must belong to the user alone.
#pragma once

#include <string>

std::string NamedPageDirectory();

// Opens the directory, creating it with mode 0700 when missing. Refuses (returns -1) a symbolic
// link, a directory owned by someone else, or one that its group or others can write.
// The caller closes the returned descriptor.
int OpenPrivateDirectory(const std::string& path);

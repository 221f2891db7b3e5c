// A temporary directory for test files, removed with everything in it when destroyed.
#pragma once

#include <string>

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return path; }
    // Writes a file below the directory and returns its full path.
    std::string Write(const std::string& name, const std::string& content) const;

private:
    std::string path;
};

// The whole content of an open stream, read from its start.
std::string StreamText(std::FILE* file);

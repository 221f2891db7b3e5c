// A temporary folder removed with its contents when the object ends.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path; }
    // Writes `content` to Path()/name and returns the file's full path.
    std::string Write(const std::string& name, const std::string& content) const;

private:
    std::string path;
};

// The firmware types the downloader page offers, read from config.dat beside the program.
// Each line "<probe flag><loader flag> <image file> ### <caption>"; at most six entries.
#pragma once

#include <string>
#include <vector>

class CFirmwareCatalogue {
public:
    static constexpr std::size_t kMaxEntries = 6;

    virtual ~CFirmwareCatalogue() = default;

    // False when the file cannot be opened; true otherwise, also when no line is an entry.
    bool Load(const std::string& path);

    // The entry's image file name, whether it is a loader image and whether the instrument must
    // answer the download probe. False for an index that names no entry.
    bool GetEntry(std::size_t index, std::string& fileName, bool& isLoader, bool& mustAnswerProbe) const;

    const std::vector<std::string>& EntrySpecs() const { return entrySpecs; }
    const std::vector<std::string>& Captions() const { return captions; }

private:
    std::vector<std::string> entrySpecs;
    std::vector<std::string> captions;
};

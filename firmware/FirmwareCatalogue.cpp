/*
 * Reads the catalogue line by line. It skips blank lines, lines starting with ';' and lines
 * lacking a "###" with text before it. For each entry it keeps the trimmed text before the
 * separator and the caption after it, in two parallel lists. GetEntry splits an entry's text by
 * position into two flag characters and a file name.
 */
#include "FirmwareCatalogue.h"

#include "TextReader.h"

#include <cstdio>
#include <memory>

namespace {

// The catalogue has always been read 99 characters a read; a longer line reads as several.
constexpr std::size_t kReadLength = 99;
constexpr const char* kWhitespace = " \t\n\v\f\r";

std::string TrimRight(const std::string& text)
{
    const auto last = text.find_last_not_of(kWhitespace);
    // A line of nothing but whitespace becomes empty.
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string TrimLeft(const std::string& text)
{
    const auto first = text.find_first_not_of(kWhitespace);
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

bool CFirmwareCatalogue::Load(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rbe"), std::fclose);
    if (!file)
        return false;
    CTextReader reader(file.get());
    std::string_view piece;
    // Reading stops once six entries are kept. Entries are appended without clearing, so a second
    // Load adds to the first.
    while (entrySpecs.size() < kMaxEntries && reader.ReadLine(piece, kReadLength)) {
        const std::string line = TrimLeft(TrimRight(std::string(piece)));
        if (line.empty() || line[0] == ';')
            continue;
        const auto separator = line.find("###");
        if (separator == std::string::npos || separator == 0)
            continue;
        entrySpecs.push_back(TrimRight(line.substr(0, separator)));
        captions.push_back(TrimLeft(line.substr(separator + 3)));
    }
    return true;
}

bool CFirmwareCatalogue::GetEntry(std::size_t index, std::string& fileName, bool& isLoader,
                                  bool& mustAnswerProbe) const
{
    if (index >= entrySpecs.size())
        return false;
    const std::string& entry = entrySpecs[index];
    // For the spec "11 main.hex", both flags are true and the name is "main.hex". For "1" only the
    // probe flag is set and the name is empty.
    mustAnswerProbe = entry.size() > 0 && entry[0] == '1';
    isLoader = entry.size() > 1 && entry[1] == '1';
    fileName = TrimLeft(entry.size() > 2 ? entry.substr(2) : std::string());
    return true;
}

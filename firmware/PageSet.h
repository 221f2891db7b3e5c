// An Intel HEX firmware image cut into sixteen page files, one per programmable 64 KiB flash
// page (00h-0Eh and FFh), each framed so the instrument can program it as a unit. A main image
// also gets its file name, time stamps and checksum on the top page.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class CImageChecksum;

class CPageSet {
public:
    static constexpr int kSlotCount = 16;
    static constexpr int kTopSlot = 15;
    // Longest record line, without its line end, that the page files can carry.
    static constexpr std::size_t kMaxRecordLength = 78;

    CPageSet() = default;
    CPageSet(const CPageSet&) = delete;
    CPageSet& operator=(const CPageSet&) = delete;
    virtual ~CPageSet();

    // Writes the sixteen page files. namedFiles keeps them as temp0.txt..temp15.txt in
    // NamedPageDirectory(); otherwise they are anonymous and vanish when closed. On failure
    // errorText says why; files already made stay open until Release.
    bool Prepare(const std::string& imagePath, bool isLoader, bool namedFiles, std::string& errorText);

    // Closes every open page file, after writing the lines gathered for it.
    void Release();

    std::FILE* PageFile(int slot) const { return pageFile[slot]; }
    int LineCount(int slot) const { return lineCount[slot]; }
    int TotalLines() const { return totalLines; }
    const std::string& FileNameRecord() const { return fileNameRecord; }
    const std::string& TimeStampRecord() const { return timeStampRecord; }
    const std::string& ImageChecksumRecord() const { return imageChecksumRecord; }

private:
    bool CreatePageFiles(bool namedFiles);
    void Append(int slot, std::string_view line, bool counts);
    // Writes the gathered lines to their page file; the lines gathered next are for nextSlot.
    void WritePending(int nextSlot);
    // Writes what is gathered; false with errorText when a page file could not take it.
    bool Flushed(std::string& errorText);
    // checksum is null for a loader image, which has none.
    bool CopyImage(const std::string& imagePath, CImageChecksum* checksum, std::string& errorText);
    bool SelectChecksumPage(int slot, CImageChecksum& checksum);
    bool BuildInformationRecords(const std::string& imagePath, unsigned imageChecksum, std::string& errorText);

    std::array<std::FILE*, kSlotCount> pageFile{};
    std::array<int, kSlotCount> lineCount{};
    // Lines not yet written to the page file of pendingSlot.
    std::vector<char> pendingText;
    std::size_t pendingSize = 0;
    int pendingSlot = -1;
    int totalLines = 0;
    std::string fileNameRecord;
    std::string timeStampRecord;
    std::string imageChecksumRecord;
};

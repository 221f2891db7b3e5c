/*
 * Splits an Intel HEX image into one temporary file per page slot, each framed by its page record
 * and an end record, with the top slot also carrying the information records and the
 * end-of-download record. Lines are gathered in pendingText for the slot being written and go to
 * that slot's file when the slot changes or the buffer fills. For a main image, a CImageChecksum
 * follows pages 08h-0Eh as they are copied, and a page that recurs is read back from its file.
 * Release, also run by the destructor and at each Prepare, writes what is pending and closes the
 * files.
 */
#include "PageSet.h"

#include "ImageChecksum.h"
#include "NamedPageDirectory.h"
#include "TextReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Upper address and checksum of the page record that selects each slot, as the image has them.
constexpr std::array<const char*, CPageSet::kSlotCount> kSlotKeys = {
    "0000FA", "0001F9", "0002F8", "0003F7", "0004F6", "0005F5", "0006F4", "0007F3",
    "0008F2", "0009F1", "000AF0", "000BEF", "000CEE", "000DED", "000EEC", "00FFFB"};

constexpr char kPageRecordPrefix[] = ":02000004";
constexpr char kEndOfFileRecord[] = ":00000001FF";
constexpr char kEndOfDownloadRecord[] = ":0000000FF1";
constexpr std::size_t kInfoRecordDataBytes = 16;
// A loader image is at most 102400 bytes; a main image must be larger.
constexpr long long kLoaderSizeLimit = 102400;
// pendingText holds 262144 bytes; a line that would overflow it first sends the gathered text to
// its file.
constexpr std::size_t kPendingLimit = 256 * 1024;

// The prefix's length is known here, so the comparison needs no library call.
template <std::size_t N>
bool StartsWith(std::string_view line, const char (&prefix)[N])
{
    // N - 1 leaves out the terminating null: ":02000004" has N = 10 and compares 9 characters.
    return line.size() >= N - 1 && std::memcmp(line.data(), prefix, N - 1) == 0;
}

// "0003F7" gives slot 3 and "00FFFB" gives 15; an unknown key gives -1.
int SlotOfKey(std::string_view key)
{
    for (int slot = 0; slot < CPageSet::kSlotCount; ++slot)
        if (key == kSlotKeys[slot])
            return slot;
    return -1;
}

std::string HexByte(unsigned value)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // Only the low byte is written, in lower case: 0x1EF gives "ef".
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// A 16-byte data record; the running sum starts with the length, address and type bytes.
std::string InformationRecord(const char* prefix, unsigned headerSum, const std::vector<std::uint8_t>& data)
{
    // Data is padded with zeros to 16 bytes and cut there, so a longer file name keeps only its
    // first 16 bytes. The check byte is the two's complement of the sum's low byte: a low byte of
    // 34h gives CCh.
    std::string record = prefix;
    unsigned sum = headerSum;
    for (std::size_t i = 0; i < kInfoRecordDataBytes; ++i) {
        const unsigned byte = i < data.size() ? data[i] : 0;
        record += HexByte(byte);
        sum += byte;
    }
    return record + HexByte((0x100 - (sum & 0xFF)) & 0xFF) + "\n";
}

void PutLittleEndian32(std::vector<std::uint8_t>& data, std::uint32_t value)
{
    // Least significant byte first: 12345678h is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::FILE* OpenAnonymousFile()
{
    // The file has no name, and close-on-exec keeps child processes from inheriting it.
    std::FILE* file = std::tmpfile();
    if (file != nullptr)
        fcntl(fileno(file), F_SETFD, FD_CLOEXEC);
    return file;
}

std::FILE* OpenNamedFile(int directory, int slot)
{
    // Slot 3 is written to "temp3.txt"; O_TRUNC empties what an earlier run left, and O_NOFOLLOW
    // refuses a link at that name.
    const std::string name = "temp" + std::to_string(slot) + ".txt";
    const int fd = openat(directory, name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "w+");
    // When fdopen fails, the descriptor is closed here because no FILE owns it.
    if (file == nullptr)
        close(fd);
    return file;
}

}  // namespace

CPageSet::~CPageSet()
{
    Release();
}

void CPageSet::Release()
{
    // What was gathered still goes to its file: after a failed conversion the named page files
    // show every line converted before the failure.
    WritePending(-1);
    // Each pointer is nulled after closing, so a second Release closes nothing again.
    for (std::FILE*& file : pageFile) {
        if (file != nullptr) {
            std::fclose(file);
            file = nullptr;
        }
    }
}

bool CPageSet::Prepare(const std::string& imagePath, bool isLoader, bool namedFiles, std::string& errorText)
{
    // Prepare can run again on the same object, so the files and records of the last run are
    // dropped first.
    Release();
    totalLines = 0;
    fileNameRecord.clear();
    timeStampRecord.clear();
    imageChecksumRecord.clear();

    struct stat status {};
    if (stat(imagePath.c_str(), &status) != 0) {
        errorText = "Problem getting information: " + imagePath;
        return false;
    }
    const long long size = status.st_size;
    // The file size alone tells the two kinds apart, by the 102400-byte limit.
    if (isLoader && size > kLoaderSizeLimit) {
        errorText = "Wrong firmware loader file:\n " + imagePath + " size=" + std::to_string(size);
        return false;
    }
    if (!isLoader && size <= kLoaderSizeLimit) {
        errorText = "Wrong main firmware file: \n" + imagePath + " size=" + std::to_string(size);
        return false;
    }
    if (!CreatePageFiles(namedFiles)) {
        errorText = "Can Not Create Temprory Files";
        return false;
    }
    // The buffer is sized once here; Append copies into it without growing it.
    pendingText.resize(kPendingLimit);

    // A loader download sends only the top page, so only its frame counts toward the progress.
    for (int slot = 0; slot < kTopSlot; ++slot)
        Append(slot, std::string(kPageRecordPrefix) + kSlotKeys[slot] + "\n", !isLoader);
    // The top slot's page record always counts toward the progress.
    Append(kTopSlot, std::string(kPageRecordPrefix) + kSlotKeys[kTopSlot] + "\n", true);

    std::optional<CImageChecksum> checksum;
    if (!isLoader)
        checksum.emplace();
    if (!CopyImage(imagePath, checksum ? &*checksum : nullptr, errorText))
        return false;

    // Slots below the top end with an end-of-file record; the top slot ends instead with the
    // end-of-download record.
    for (int slot = 0; slot < kTopSlot; ++slot)
        Append(slot, std::string(kEndOfFileRecord) + "\n", !isLoader);
    // The information records follow every image line of the top slot and come before its
    // end-of-download record.
    if (checksum && !BuildInformationRecords(imagePath, checksum->Sum(), errorText))
        return false;
    Append(kTopSlot, std::string(kEndOfDownloadRecord) + "\n", true);
    return Flushed(errorText);
}

void CPageSet::WritePending(int nextSlot)
{
    // A pendingSlot of -1 means nothing is gathered. A write error is not checked here but shows
    // later through ferror in Flushed.
    if (pendingSlot >= 0 && pendingSize > 0)
        std::fwrite(pendingText.data(), 1, pendingSize, pageFile[pendingSlot]);
    pendingSize = 0;
    pendingSlot = nextSlot;
}

bool CPageSet::Flushed(std::string& errorText)
{
    WritePending(-1);
    for (std::FILE* file : pageFile) {
        if (std::fflush(file) != 0 || std::ferror(file)) {
            errorText = "Can Not Write Temporary Files";
            return false;
        }
    }
    return true;
}

bool CPageSet::CreatePageFiles(bool namedFiles)
{
    const int directory = namedFiles ? OpenPrivateDirectory(NamedPageDirectory()) : -1;
    if (namedFiles && directory < 0)
        return false;
    bool created = true;
    // The loop stops at the first file that cannot be opened, and Release then closes the ones
    // already opened.
    for (int slot = 0; slot < kSlotCount && created; ++slot) {
        lineCount[slot] = 0;
        pageFile[slot] = namedFiles ? OpenNamedFile(directory, slot) : OpenAnonymousFile();
        created = pageFile[slot] != nullptr;
    }
    if (directory >= 0)
        close(directory);
    if (!created)
        Release();
    return created;
}

void CPageSet::Append(int slot, std::string_view line, bool counts)
{
    // The lines of the page being copied are gathered and written in large pieces: a write call
    // per line costs more than the rest.
    if (slot != pendingSlot || pendingSize + line.size() > kPendingLimit)
        WritePending(slot);
    std::memcpy(pendingText.data() + pendingSize, line.data(), line.size());
    pendingSize += line.size();
    // lineCount counts every line of the slot, while totalLines counts only the lines that add to
    // the progress.
    ++lineCount[slot];
    if (counts)
        ++totalLines;
}

bool CPageSet::CopyImage(const std::string& imagePath, CImageChecksum* checksum, std::string& errorText)
{
    // The "e" mode flag is the glibc extension that opens the file close-on-exec.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> image(std::fopen(imagePath.c_str(), "rbe"), std::fclose);
    if (!image) {
        errorText = "Can Not Open File: " + imagePath;
        return false;
    }
    CTextReader reader(image.get());
    std::string_view line;
    int current = -1;
    while (reader.ReadLine(line, kMaxRecordLength + 1)) {
        // The image's own end-of-file record is not copied, and nothing after it is read; the page
        // files get their own end records.
        if (StartsWith(line, kEndOfFileRecord))
            break;
        // A longer record would reach the instrument cut in two.
        if (line.size() > kMaxRecordLength && line.back() != '\n') {
            errorText = "Record Too Long: " + std::string(line);
            std::string_view rest;
            // The rest of the overlong line is added to the error text.
            reader.ReadLine(rest);
            errorText += rest;
            return false;
        }
        if (StartsWith(line, kPageRecordPrefix)) {
            // Takes the six characters after ":02000004". An unknown key sets current to -1, so
            // the data lines that follow fail as an invalid page.
            current = SlotOfKey(line.substr(9, 6));
            if (checksum && !SelectChecksumPage(current, *checksum)) {
                errorText = "Can Not Read Temporary Files";
                return false;
            }
            continue;
        }
        // A data line before any page record, or after one with an unknown key, stops the
        // conversion.
        if (current < 0) {
            errorText = "Invalid Page Number: " + std::string(line);
            return false;
        }
        // The image's last line may lack its line end; the page file's next line must not join it.
        if (line.back() == '\n')
            Append(current, line, true);
        else
            Append(current, std::string(line) + '\n', true);
        if (checksum)
            checksum->Lay(line);
    }
    if (reader.Failed()) {
        errorText = "Can Not Read File: " + imagePath;
        return false;
    }
    return true;
}

bool CPageSet::SelectChecksumPage(int slot, CImageChecksum& checksum)
{
    checksum.SelectPage(slot);
    // A page taken up again: the records its file holds so far go back into the page image.
    if (!checksum.Counts(slot) || lineCount[slot] == 1)
        return true;
    // Writing the buffer while keeping the same pending slot puts every earlier line in the file
    // before it is read.
    WritePending(pendingSlot);
    std::FILE* file = pageFile[slot];
    std::rewind(file);
    CTextReader reader(file);
    std::string_view line;
    // The page record read back is not laid: its type field is 04h, not 00h.
    while (reader.ReadLine(line, kMaxRecordLength + 1))
        checksum.Lay(line);
    // C streams need a positioning call between a read and a write, and seeking to the end makes
    // the next lines follow the existing ones.
    return !reader.Failed() && std::fseek(file, 0, SEEK_END) == 0;
}

bool CPageSet::BuildInformationRecords(const std::string& imagePath, unsigned imageChecksum, std::string& errorText)
{
    // With no separator, find_last_of returns npos, and npos + 1 is 0, so the whole path is the
    // name.
    const std::string name = imagePath.substr(imagePath.find_last_of("/\\") + 1);
    // 1EFh is the sum of the header bytes 10h + FFh + E0h + 00h.
    fileNameRecord = InformationRecord(":10FFE000", 0x1EF, std::vector<std::uint8_t>(name.begin(), name.end()));

    struct stat status {};
    if (stat(imagePath.c_str(), &status) != 0) {
        errorText = "Problem While Getting Information: " + imagePath;
        return false;
    }
    std::vector<std::uint8_t> times;
    // st_ctime, the file's status-change time, and the current time are each cut to 32 bits.
    PutLittleEndian32(times, static_cast<std::uint32_t>(status.st_ctime));
    PutLittleEndian32(times, static_cast<std::uint32_t>(std::time(nullptr)));
    // 1FFh is the sum of the header bytes 10h + FFh + F0h.
    timeStampRecord = InformationRecord(":10FFF000", 0x1FF, times);
    Append(kTopSlot, fileNameRecord, true);
    Append(kTopSlot, timeStampRecord, true);

    const unsigned low = imageChecksum & 0xFF;
    const unsigned high = imageChecksum >> 8;
    // The header bytes 02h + FFh + FEh sum to 1FFh, which is FFh modulo 256, so the check byte is
    // (1 - high - low) & FFh. A checksum of 1234h gives ":02FFFE003412bb", whose bytes sum to
    // 300h.
    imageChecksumRecord = ":02FFFE00" + HexByte(low) + HexByte(high) + HexByte((1 - high - low) & 0xFF) + "\n";
    Append(kTopSlot, imageChecksumRecord, true);
    return true;
}


/*
 * Builds the soak's surroundings and the reference instrument state every operation starts from.
 * The constructor redirects XDG_RUNTIME_DIR and the working directory into a temporary folder,
 * writes a main image padded past 100 KiB, a loader image and the card file, then runs one
 * simulator through a full main download and a FRAM write and verify of every slot. The page file
 * numbered 15 that this download leaves is then parsed for the information block. Operations take
 * copies of the saved state through StateCopy, and the destructor puts the old working directory
 * back before the folder is removed.
 */
#include "SoakWorld.h"

#include "FirmwareDownloader.h"
#include "FramWriter.h"
#include "SimulatorProcess.h"


#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

// Builds one Intel HEX record; e.g. Record(0x04, 0, {0x00, 0x08}) sums 2 + 0 + 0 + 4 + 0 + 8 =
// 0x0E and gives ":020000040008F2".
std::string Record(unsigned type, unsigned address, const std::vector<unsigned>& data)
{
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    char text[80];
    std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address & 0xFFFF, type);
    std::string line = text;
    for (const unsigned byte : data) {
        std::snprintf(text, sizeof text, "%02X", byte);
        line += text;
        sum += byte;
    }
    // The checksum is the two's complement of the low byte of the sum; the outer mask turns a sum
    // of 0 into "00" rather than "100".
    std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

// An extended linear address record for `page`, then `count` records of 16 bytes at start,
// start+16, and so on; each byte is (page*31 + i*16 + k) & 0xFF, so page 0x08 begins with 0xF8.
std::string DataRecords(unsigned page, unsigned start, int count, const char* lineEnd)
{
    std::string text = Record(0x04, 0, {page >> 8, page & 0xFF}) + lineEnd;
    for (int i = 0; i < count; ++i) {
        std::vector<unsigned> data;
        for (unsigned k = 0; k < 16; ++k)
            data.push_back((page * 31 + static_cast<unsigned>(i) * 16 + k) & 0xFF);
        text += Record(0x00, start + static_cast<unsigned>(i) * 16, data) + lineEnd;
    }
    return text;
}

unsigned HexByte(const std::string& text, std::size_t at)
{
    // std::stoul throws on characters that are not hex digits.
    return static_cast<unsigned>(std::stoul(text.substr(at, 2), nullptr, 16));
}

constexpr const char* kCardFile =
    "; Cards the soak writes\n"
    "[Config]\n"
    "AllCards=QC101A\n"
    "[QC101A]\n"
    "CardInformation={\"QC101A\",101,1,2,0x11,0x12,0x13,0x14,1,2,3,4,\"REV C\",\"Soak relay card\"}\n"
    "NumberOfFunctions=2\n"
    "CardFunction={1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,500,-600,23,24,25,26,27}\n"
    "CardFunction1={0x21,0x22,0x23,0x24,0x25,0x26,0x27,0x28,0x29,0x2A,1,1,1,1,1,1,1,1,7,8,9,10,0x1234,7,1,2,3,4,5}\n"
    "TotalDataParameter=2\n"
    "Offset1=600\n"
    "Data1=1,2,3,4,0x0A,10\n"
    "Offset2=4000\n"
    "Data2=0xFF,0377,-1\n";

}  // namespace

CSoakWorld::CSoakWorld()
{
    // Saved before the change of directory so the destructor can return to it.
    savedDirectory = std::filesystem::current_path().string();
    // Named page files go below the runtime folder; the card file is read from the working one.
    setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
    std::filesystem::current_path(folder.Path());

    // A main image must be larger than 100 KiB: the comment lines after its end record make it so
    // without more records to send.
    std::string main = DataRecords(0x08, 0x1000, 6, "\r\n") + DataRecords(0x0E, 0xFF00, 2, "\r\n")
        + DataRecords(0xFF, 0x8000, 2, "\r\n") + ":00000001FF\r\n";
    // 102400 bytes is 100 KiB; the loop stops on the first size above it.
    while (main.size() <= 102400)
        main += "; padding after the end record, never read\r\n";
    mainImage = folder.Write("SOAKMAIN.HEX", main);
    // The loader image uses bare newlines and the main image CR LF, so both line endings are sent.
    loaderImage = folder.Write("SOAKLDR.HEX", DataRecords(0xFF, 0xC000, 4, "\n") + ":00000001FF\n");
    folder.Write(kCardDefinitionFileName, kCardFile);
    // Runs last because it reads the images and the card file just written.
    PrepareReferenceState();
}

CSoakWorld::~CSoakWorld()
{
    // The folder goes after this, once it is no longer the working directory.
    std::error_code ignored;
    // The error_code form keeps a failure from throwing out of the destructor.
    std::filesystem::current_path(savedDirectory, ignored);
}

int CSoakWorld::CardParameters()
{
    // Matches TotalDataParameter=2 in kCardFile; the two must change together.
    return 2;
}

std::vector<std::string> CSoakWorld::PageFileLines(int slot) const
{
    // A missing file yields no lines, since the first getline already fails.
    std::ifstream file(folder.Path() + "/vantrel/temp" + std::to_string(slot) + ".txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line + "\n");
    return lines;
}

std::string CSoakWorld::StateCopy(const std::string& name) const
{
    const std::string copy = folder.Path() + "/" + name;
    // Overwriting lets a name be reused across operations, each time starting from the reference.
    std::filesystem::copy_file(referenceState, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

void CSoakWorld::PrepareReferenceState()
{
    referenceState = folder.Path() + "/reference.state";
    SimulatorProcess simulator({"--tcp", "0", "--state", referenceState});
    {
        CFirmwareDownloader downloader(simulator.Resource(), mainImage, false, true, true);
        // A pause that returns at once, so the reference download runs without waiting.
        downloader.SetPause([](std::chrono::milliseconds) {});
        if (!downloader.Open() || !downloader.ProbeTarget())
            throw std::runtime_error("reference download: " + downloader.GetErrorText());
        downloader.Start();
        while (!downloader.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (downloader.HasError())
            throw std::runtime_error("reference download: " + downloader.GetErrorText());
    }
    {
        CFramWriter writer(simulator.Resource(), kCardDefinitionFileName, true);
        writer.SetPause([](std::chrono::milliseconds) {});
        for (int slot = 1; slot <= kSoakSlots; ++slot) {
            if (!writer.WriteFram(kSoakCard, slot) || !writer.VerifyFram(kSoakCard, slot))
                throw std::runtime_error("reference FRAM write: " + writer.GetErrorText());
        }
    }
    // A nonzero result from Stop aborts the soak before any operation runs.
    if (simulator.Stop() != 0)
        throw std::runtime_error("the reference simulator did not end cleanly");

    // The information block as the download's top page carried it.
    for (const std::string& line : PageFileLines(15)) {
        // Records of 16 bytes at FFE0 fill bytes 0-15; those at FFF0 fill bytes 16-23 from their
        // first 8 bytes.
        const bool name = line.rfind(":10FFE000", 0) == 0;
        if (!name && line.rfind(":10FFF000", 0) != 0)
            continue;
        for (std::size_t k = 0; k < 16 && (name || k < 8); ++k)
            informationBlock[(name ? 0 : 16) + k] = static_cast<std::uint8_t>(HexByte(line, 9 + 2 * k));
    }
}

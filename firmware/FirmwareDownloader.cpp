/*
 * Runs a firmware download on a worker thread over an instrument session. Start resets the state
 * shared with the caller and starts Work. Work cuts the image into page files, then SendPages
 * writes a start command and each page's records, waiting for a two-byte reply to each record and
 * for two more after each page. The caller polls running, preparing, finished, progress and
 * recordsSent while the worker sets them. Stop clears running, which the worker checks between
 * records, and joins the worker if it ends within about five seconds.
 */
#include "FirmwareDownloader.h"

#include "HexField.h"
#include "TextReader.h"

#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr ViByte kStatusAccepted = 'E';
constexpr ViByte kCodeOk = 0x00;
constexpr std::array<ViByte, 11> kLoaderStart = {0x63, 0x05, 0x0B, 0x90, 0x00, 0x0A, 0xFF, 0xE0, 0x00, 0x0A, 0x6D};
constexpr ViByte kResetAllStart = 'a';
constexpr ViByte kKeepStart = 'b';
constexpr ViByte kProbe = 'n';
// Together with kStopPoll, Stop waits at most five one-second polls for the worker to end.
constexpr int kStopTries = 5;
constexpr std::chrono::milliseconds kStopPoll(1000);
// A page file line shorter than this holds no record.
constexpr std::size_t kShortestRecordLine = 3;
constexpr const char* kCancelText = "User canceled!\nYour firmware maybe not stable now!!!";
constexpr const char* kNoThreadText = "Can Not Start the Download.";

bool Failed(ViStatus status)
{
    return status < VI_SUCCESS;
}

bool Accepted(const std::array<ViByte, 2>& reply)
{
    return reply[0] == kStatusAccepted && reply[1] == kCodeOk;
}

// Masked to one byte, so the text is always two digits, e.g. 15 gives "0F".
std::string HexByteUpper(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

}  // namespace

CFirmwareDownloader::CFirmwareDownloader(std::string resource, std::string imagePath, bool isLoader,
                                         bool resetAll, bool namedFiles)
    : CInstrumentSession(std::move(resource)),
      imagePath(std::move(imagePath)),
      isLoader(isLoader),
      resetAll(resetAll),
      namedFiles(namedFiles)
{
}

// The worker is joined even when Stop could not join it, and only then are the page files it reads
// released.
CFirmwareDownloader::~CFirmwareDownloader()
{
    Stop();
    JoinWorker();
    pages.Release();
}

void CFirmwareDownloader::SetImage(std::string path, bool loader)
{
    imagePath = std::move(path);
    isLoader = loader;
}

// Indexed by the reply's code byte. Code 7 has an empty text, and codes outside 0 to 8 give null,
// which PageError prints as "(null)".
const char* CFirmwareDownloader::ReplyCodeText(int code)
{
    static constexpr std::array<const char*, 9> kTexts = {
        "OK.",
        "checksum error.",
        "Received record is not a new page record.",
        "Flash page out of range 0ffh,08h-0eh",
        "Received record data-type is not '00'.",
        "Erase flash memory timeout error.",
        "Erase flash verify error.",
        "",
        "Try to erase boot area."};
    return code >= 0 && code < static_cast<int>(kTexts.size()) ? kTexts[code] : nullptr;
}

// The probe timeout holds only for this exchange; the previous timeout is restored before any
// return. A timed-out read gives false with no error; true needs two reply bytes that say
// accepted.
bool CFirmwareDownloader::ProbeTarget()
{
    const ViUInt32 previousTimeout = timeoutMs;
    SetTimeout(probeTimeoutMs);
    ViUInt32 count = 0;
    const ViStatus writeStatus = viWrite(instrSession, &kProbe, 1, &count);
    Reply reply{};
    const ViStatus readStatus =
        Failed(writeStatus) ? writeStatus : viRead(instrSession, reply.data(), reply.size(), &count);
    SetTimeout(previousTimeout);
    if (Failed(writeStatus))
        return RecordError(writeStatus);
    // Silence is an answer too: some firmware types are expected not to reply.
    if (readStatus == VI_ERROR_TMO)
        return false;
    if (Failed(readStatus))
        return RecordError(readStatus);
    return count == reply.size() && Accepted(reply);
}

// Cleared first, so bytes a short read leaves unfilled read as zero.
ViStatus CFirmwareDownloader::ReadReply(Reply& reply)
{
    reply = {};
    ViUInt32 count = 0;
    return viRead(instrSession, reply.data(), reply.size(), &count);
}

// A cleared `running` ends the download whatever the status. A failed status is recorded, and
// `running` is cleared with it.
bool CFirmwareDownloader::Continues(ViStatus status)
{
    if (!running)
        return false;
    if (Failed(status))
        return RecordError(status, &running);
    return true;
}

bool CFirmwareDownloader::PageError(const Reply& reply, int slot, const std::string& line)
{
    // A reply 'E' with code 3 on slot 9 gives "(E03:Flash page out of range 0ffh,08h-0eh).\nPage:
    // 09.", followed by the last line sent.
    const char* codeText = ReplyCodeText(reply[1]);
    SetError(std::string("Can Not Handshake with the Target.\n(") + static_cast<char>(reply[0])
                 + HexByteUpper(reply[1]) + ":" + (codeText ? codeText : "(null)") + ").\nPage: "
                 + (slot == CPageSet::kTopSlot ? std::string("FF") : HexByteUpper(slot)) + ".\n" + line,
             &running);
    return false;
}

// The first character is skipped and each following pair of hex digits gives one byte. A colon
// plus 42 digits (43 characters) gives (43 - 1) / 2 = 21 bytes, and an odd last digit is dropped.
bool CFirmwareDownloader::RecordOf(std::string_view line, std::vector<ViByte>& record)
{
    if (line.size() < kShortestRecordLine)
        return false;
    record.resize((line.size() - 1) / 2);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<ViByte>(ParseHexField(line, 1 + 2 * i, 2));
    return true;
}

bool CFirmwareDownloader::Acknowledged(int slot, const std::string& line)
{
    Reply reply{};
    if (!Continues(ReadReply(reply)))
        return false;
    return Accepted(reply) || PageError(reply, slot, line);
}

bool CFirmwareDownloader::SendPages()
{
    ViUInt32 count = 0;
    // A loader image opens with the 11-byte sequence; any other image opens with one byte, chosen
    // by `resetAll`.
    const ViStatus startStatus = isLoader
        ? viWrite(instrSession, kLoaderStart.data(), kLoaderStart.size(), &count)
        : viWrite(instrSession, resetAll ? &kResetAllStart : &kKeepStart, 1, &count);
    if (!Continues(startStatus))
        return false;
    Reply reply{};
    if (!Continues(ReadReply(reply)))
        return false;
    // A refused start shows both reply bytes as characters, the code byte too.
    if (!Accepted(reply)) {
        SetError(std::string("Can Not Handshake with the Target.(") + static_cast<char>(reply[0])
                     + static_cast<char>(reply[1]) + ")",
                 &running);
        return false;
    }

    for (int slot = 0; slot < CPageSet::kSlotCount; ++slot)
        std::rewind(pages.PageFile(slot));
    long long lineNumber = 1;
    long long totalLines = pages.TotalLines();
    std::string_view line;
    std::string lastLine;
    std::vector<ViByte> record;
    // For a loader image the slots below kTopSlot are not sent.
    for (int slot = isLoader ? CPageSet::kTopSlot : 0; slot < CPageSet::kSlotCount; ++slot) {
        if (!running)
            return false;
        // A page of nothing but its frame is left out.
        if (pages.LineCount(slot) <= 2) {
            // Lines of skipped pages are taken out of the total, so the last line sent reaches 100
            // percent. With 3000 lines and one 2-line page skipped, the total is 2998.
            totalLines -= pages.LineCount(slot);
            continue;
        }
        CTextReader reader(pages.PageFile(slot));
        while (reader.ReadLine(line, CPageSet::kMaxRecordLength + 1)) {
            // Copied because the next read may reuse the view's bytes. The page's two closing
            // replies report this line.
            lastLine = line;
            // The total can drop to 0 once every page is skipped, so the division is guarded.
            if (totalLines > 0)
                progress = static_cast<int>(lineNumber * 100 / totalLines);
            ++lineNumber;
            // Nothing sent, so there is no reply to wait for.
            if (!RecordOf(line, record))
                continue;
            if (!Continues(viWrite(instrSession, record.data(), record.size(), &count)))
                return false;
            if (!Acknowledged(slot, lastLine))
                return false;
            ++recordsSent;
        }
        // The instrument answers twice more once it has programmed the page.
        for (int i = 0; i < 2; ++i) {
            if (!Acknowledged(slot, lastLine))
                return false;
        }
    }
    progress = 100;
    return true;
}

void CFirmwareDownloader::Work()
{
    preparing = true;
    std::string prepareError;
    if (pages.Prepare(imagePath, isLoader, namedFiles, prepareError)) {
        preparing = false;
        SendPages();
    } else {
        SetError(prepareError, &running);
    }
    // `workerEnded` is set last, because Stop joins the worker only once it sees that flag.
    running = false;
    finished = true;
    workerEnded = true;
}

void CFirmwareDownloader::Start()
{
    // A previous worker is stopped and joined before the state it shares is reset.
    if (worker.joinable()) {
        Stop();
        JoinWorker();
    }
    running = true;
    finished = false;
    ClearError();
    preparing = true;
    progress = 0;
    recordsSent = 0;
    workerEnded = false;
    try {
        // When no thread can be created, the state is left as if a worker had ended with this
        // error.
        worker = std::thread(&CFirmwareDownloader::Work, this);
    } catch (const std::system_error&) {
        running = false;
        finished = true;
        workerEnded = true;
        SetError(kNoThreadText);
    }
}

void CFirmwareDownloader::Stop()
{
    if (worker.joinable()) {
        running = false;
        for (int tries = 0; tries < kStopTries && !workerEnded; ++tries)
            Wait(kStopPoll);
        // A worker still blocked in a read is joined later, before anything it uses is released.
        if (workerEnded)
            worker.join();
    }
    running = false;
    finished = true;
}

// Stop, then the cancel text in the error state, so a cancelled download reads as failed.
void CFirmwareDownloader::Cancel()
{
    Stop();
    SetError(kCancelText);
}

void CFirmwareDownloader::JoinWorker()
{
    if (worker.joinable())
        worker.join();
}
